// The program body of the report and form definition programs: the
// layout of the list, the directory, the editor for a new or chosen
// definition, and the chain to the output program, the list maintenance
// program or back to the main program.
#include <string>
#include <string_view>

#include "common/listdata/chain.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/output/labelrun.h"
#include "common/screen/config.h"
#include "common/screen/strings.h"
#include "definitions/defprogram.h"
#include "definitions/pagingsort.h"
#include "platform/dos.h"

namespace definitions {

namespace {

// Both names go through UpperCase, so the case in which the directory header stores the program
// name does not matter.
[[nodiscard]] bool NextProgramIs(std::string_view name) {
  return UpperCase(ListDirectory.DirHeader.NextProgram.Text()) == UpperCase(name);
}

// Ends by chaining to another program on both paths, so nothing after a ChainToProgram call may be
// relied on to run.
[[noreturn]] void DefinitionProgramMain(DefinitionBuild build) {
  ResetDefinitionProgram();
  // Set after the reset, which replaces the whole Program state and would wipe the build again.
  Program.Build = build;
  AssignDefinitionFiles();
  InitRecordEntryUnit();
  InitDeviceSelection();
  // The form grid print.
  InitPrintOutput();
  InitLabelRun();
  // Work files of a run that was killed.
  (void)DeleteDosFile(kChoiceFile);
  (void)DeleteDosFile(kSortWorkFile);
  // The list number is tested first, so no layout is looked up for a list number of zero or below.
  // Without a list or its layout there is nothing to define, and control goes back to the main
  // program before the editor starts.
  if (ListDirectory.CurrentListNumber <= 0 ||
      !LoadListLayout(Screens.RecordScreen, ListDirectory.CurrentEntry.LayoutNumber)) {
    ChainToProgram(kMainProgram);
  }
  StartDefinitionEditor(build);

  int edit_record = kNewDefinitionRecord;
  const DirectoryAction action = ChooseDefinition(edit_record);
  bool quit = action == DirectoryAction::Leave;
  bool left_without_saving = false;
  // Other actions skip the editor and go on with the definition number the list entry holds.
  if (action == DirectoryAction::New || action == DirectoryAction::Edit) {
    const EditOutcome outcome = RunDefinitionEditor(edit_record);
    quit = outcome.quit;
    left_without_saving = outcome.left_without_saving;
  }
  // Quitting leaves the list entry on disk as it was. Otherwise it is written before the chain, so
  // that a definition number set with SetListDefinition outlives this program.
  if (!quit) WriteListEntry(ListDirectory.CurrentListNumber);
  FreeScreenFields(Screens.RecordScreen, 0);
  ChainToProgram(NextProgramAfterRun(quit, left_without_saving));
}

}  // namespace

void ResetDefinitionProgram() {
  Program = DefinitionProgramState{};
  Program.Backdrop = ZeroDefinitionHeader();
  Program.Window = ZeroDefinitionHeader();
  Program.PreviewArea = ZeroDefinitionHeader();
  Program.PreviewWindow = ZeroDefinitionHeader();
}

std::string_view HeaderFileName() { return ReportBuild() ? kReportHeaderFile : kFormHeaderFile; }
std::string_view FieldFileName() { return ReportBuild() ? kReportFieldFile : kFormFieldFile; }
std::string_view KindText() { return ReportBuild() ? "RPT" : "FRM"; }

int ListDefinition() { return ReportBuild() ? ListDirectory.CurrentEntry.ReportDefinition : ListDirectory.CurrentEntry.FormDefinition; }

// The conditional picks the member itself, not a copy, so the assignment lands in the current list
// entry in memory. It reaches the disk with WriteListEntry.
void SetListDefinition(int record) {
  (ReportBuild() ? ListDirectory.CurrentEntry.ReportDefinition : ListDirectory.CurrentEntry.FormDefinition) = static_cast<std::int16_t>(record);
}

// The order of the tests matters: a waiting maintenance program wins even over a quit. A form left
// without saving goes to the main program, while a report left the same way still goes to the
// report program if the list has a definition number of 0 or more.
std::string_view NextProgramAfterRun(bool quit, bool left_without_saving) {
  if (NextProgramIs(kMaintenanceProgram)) return kMaintenanceProgram;
  if (quit || (!ReportBuild() && left_without_saving) || ListDefinition() < 0) return kMainProgram;
  return ReportBuild() ? kReportProgram : kFormsProgram;
}

void ReportDefinitionMain() { DefinitionProgramMain(DefinitionBuild::Report); }
void FormDefinitionMain() { DefinitionProgramMain(DefinitionBuild::Form); }

}  // namespace definitions
