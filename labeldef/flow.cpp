// The program around the label format directory: start, batch choice of a
// format, and the chain to the label printing program or back to the main
// program.
#include <string>
#include <string_view>

#include "common/listdata/batch.h"
#include "common/listdata/chain.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/screen/config.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/windows.h"
#include "labeldef/lbdef.h"
#include "platform/dos.h"

namespace labeldef {

namespace {

constexpr std::string_view kPresortFileExtensions[] = {".SRT", ".TOT", ".PPF", ".SCK", ".PRE"};

[[nodiscard]] bool NextProgramIs(std::string_view name) {
  return UpperCase(ListDirectory.DirHeader.NextProgram.Text()) == UpperCase(name);
}

// Batch mode: the script's section is found again and read on to the step
// that started this program, whose FORMAT (or LABELS) value names the
// format. Returns whether a batch choice was made.
bool TakeBatchFormatChoice() {
  if (ListDirectory.DirHeader.ScriptActive == 0) return false;
  InitBatchUnit();
  const int section_line = ListDirectory.DirHeader.SectionLine;
  if (section_line == 0) {
    FindBatchSection("[MAIN]");
    // OV-MAIN has carried out ScriptLine lines of the script; the label
    // step it chained on is the last of them.
    if (RunFlags.BatchRunActive && ListDirectory.DirHeader.ScriptLine > 0)
      SkipBatchLinesTo(ListDirectory.DirHeader.ScriptLine - 1);
  } else {
    BatchScript.ReportMissingSections = false;
    FindBatchSection("[PRINT PRESORT]");
    BatchScript.ReportMissingSections = true;
    if (!RunFlags.BatchRunActive) {
      EndBatchMode();
      FindBatchSection("[PRINT LABELS]");
    }
    // The section's lines before the one that handed over were done there.
    if (RunFlags.BatchRunActive) SkipBatchLinesTo(Batch.BatchLineNumber + section_line - 1);
  }
  if (!RunFlags.BatchRunActive) return false;
  Batch.FormatParam.clear();
  NextBatchStep();
  if (section_line == 0) {
    // In [MAIN] the format comes with the label step.
    while (RunFlags.BatchRunActive && Batch.FormatParam.empty()) NextBatchStep();
  }
  return true;
}

}  // namespace

void ResetLabelProgram() {
  Prog = LabelProgramState{};
  Prog.Header = ZeroDefinitionHeader();
  Prog.Edit = LabelEditState{};
}

void ErasePresortFiles() {
  if (ListDirectory.ListBasePath.empty()) return;
  for (std::string_view extension : kPresortFileExtensions) {
    const std::string name = ListDirectory.ListBasePath + std::string(extension);
    if (DosFileExists(name)) (void)DeleteDosFile(name);
  }
}

std::string_view NextProgramAfterDirectory() {
  if (NextProgramIs(kMaintenanceProgram)) return kMaintenanceProgram;
  if (NextProgramIs(kFromLabelProgram)) return kLabelProgram;
  if (!Prog.LeftDirectory && !Prog.GivenUp && ListDirectory.CurrentEntry.LabelDefinition >= 0) return kLabelProgram;
  return kMainProgram;
}

void LabelFormatMain() {
  ResetLabelProgram();
  AssignDefinitionFiles();
  InitRecordEntryUnit();
  InitDeviceSelection();
  InitBatchUnit();
  Prog.PresortJob = ListDirectory.CurrentEntry.FunctionCode >= 5 && ListDirectory.CurrentEntry.FunctionCode <= 8;

  if (TakeBatchFormatChoice()) {
    ShowLabelFormatDirectory();
    WriteListEntry(ListDirectory.CurrentListNumber);
    ChainToProgram(kLabelProgram);
  }

  if (ListDirectory.CurrentListNumber <= 0 ||
      !LoadListLayout(Screens.RecordScreen, ListDirectory.CurrentEntry.LayoutNumber)) {
    ChainToProgram(kMainProgram);
  }
  AddRecordHeaderFields();
  Prog.FieldListLoaded = true;
  DefinitionHeader full;
  DefineWindow(full, "", 2, 79, 2, 23, 3, 7, 1, 14, 0, false, "LABEL FORMATS");
  OpenWindow(full, true);
  ShowListHeader();
  ShowLabelFormatDirectory();
  CloseWindow(full);
  RemoveRecordHeaderFields();
  FreeScreenFields(Screens.RecordScreen, 0);
  Prog.FieldListLoaded = false;

  const std::string_view next = NextProgramAfterDirectory();
  if (next == kMainProgram) ErasePresortFiles();
  ChainToProgram(next);
}

}  // namespace labeldef
