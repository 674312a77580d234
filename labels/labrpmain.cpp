// OV-LABRP's start-up, main loop, print run and ways out.
#include <algorithm>
#include <fstream>
#include <string>

#include "common/listdata/batch.h"
#include "common/listdata/chain.h"
#include "common/listdata/datafile.h"
#include "common/listdata/destination.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/listdata/postalfields.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/listdata/selectionsets.h"
#include "common/listdata/sequence.h"
#include "common/listdata/statusfile.h"
#include "common/output/devicenames.h"
#include "common/output/labeldef.h"
#include "common/output/labelrun.h"
#include "common/output/lineitem.h"
#include "common/output/presortlabels.h"
#include "common/output/presortselect.h"
#include "common/output/sackreader.h"
#include "common/screen/config.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "common/screen/progress.h"
#include "common/screen/runstate.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "labels/labrp.h"
#include "labels/postage.h"
#include "labels/summaries.h"

namespace labrp {

namespace {

constexpr int kLeaveMessage = kMessage17;
constexpr int kRestartMessage = kMessage171;
constexpr int kPresortFileMessage = kMessage167;
constexpr std::string_view kEjectsFile = "Ejects";

// Main-loop choices (function keys).
enum MainChoice : int {
  // The values go straight into the switch of LabelOutputMain. 0 is left out because NextChoice
  // uses it for "nothing to do this time", and a number without a case falls to the default and
  // the loop goes round again.
  kChoiceHelp = 1,
  kChoicePrint = 2,
  kChoiceFormat = 3,
  kChoiceCopies = 5,
  kChoiceSequence = 6,
  kChoiceStart = 7,
  kChoiceTools = 8,
  kChoiceLeave = 10,
  kChoiceFormFeed = 11,
};

LabelProgramState& P() { return LabelProgram; }

// Callers change CurrentEntry first and call this before HandOverTo, since nothing after the chain
// runs here.
void WriteActiveEntry() { WriteListEntry(ListDirectory.CurrentListNumber); }

// A presort's <list>.PPF and <list>.SCK must be there; without them the
// presort cannot be printed and its files go.
void AbortOnPresortFileError(bool opened) {
  // Returns only when the file opened. Otherwise the call ends in HandOverTo, so the code after it
  // can rely on the file being there.
  if (opened) return;
  ShowMessage(kPresortFileMessage);
  // Code 20 erases without asking whether to keep the files.
  DisposePresortFiles(20);
  // With the code at 0, the next start of this program takes the list for plain labels, as
  // SetUpLabels enters a presort only for 5 to 7.
  ListDirectory.CurrentEntry.FunctionCode = 0;
  WriteActiveEntry();
  HandOverTo(kMainProgram);
}

// Any error on opening counts as "no", not just a missing file.
[[nodiscard]] bool FileOpens(std::string_view extension) {
  DosFile file;
  const int error = OpenDosFile(ListDirectory.ListBasePath + std::string(extension), DosOpenMode::Read, file);
  (void)CloseDosFile(file);
  return error == kDosOk;
}

// A missing summary is tolerated and replaced by defaults, while a missing pointer file ends the
// program. The summary is read first because the abort path takes the number of postage files to
// erase from it.
void OpenPresortFiles() {
  if (!ReadPresortSummaryFile(ListDirectory.ListBasePath, P().Summary)) {
    P().Summary = PresortSummary{};
    P().Summary.PieceWeight = 1.0;
  }
  AbortOnPresortFileError(FileOpens(kPackPointerFileExtension));
  AbortOnPresortFileError(FileOpens(kSackPointerFileExtension));
  AssignSackPointerFiles(ListDirectory.ListBasePath);
}

// Counts the sacks from the file size alone: whole records only, so a partial record at the end is
// dropped. -1 means the file could not be opened or measured, which the caller tells apart from 0,
// an empty file.
[[nodiscard]] long OrderFileSacks() {
  DosFile file;
  if (OpenDosFile(ListDirectory.ListBasePath + std::string(kSackOrderFileExtension), DosOpenMode::Read, file) !=
      kDosOk) {
    (void)CloseDosFile(file);
    return -1;
  }
  std::uint64_t size = 0;
  const int error = DosFileSize(file, size);
  (void)CloseDosFile(file);
  return error == kDosOk ? static_cast<long>(size / kSackOrderRecordSize) : -1;
}

// The number on the first line of the Ejects file of the data directory.
[[nodiscard]] int EjectsBlankPages() {
  std::string text;
  if (!ReadWholeDosFile(DataDirectoryFile(kEjectsFile), text)) return 0;
  // Without a line end, `end` is npos and the whole text is taken. "3" and "3\r\n9" both give 3,
  // and a negative number gives 0.
  const std::size_t end = text.find_first_of("\r\n");
  return std::max(0, TextToInt(text.substr(0, end)));
}

// The order matters: OpenPresortFiles may leave the program, SetPresortLevelNames needs the
// summary it read, and LoadPresortPrintTables needs the class flags copied in between.
void SetUpPresortRun() {
  LabelProgramState& p = P();
  p.BatchSection = "[PRINT PRESORT]";
  OpenPresortFiles();
  const int code = ListDirectory.CurrentEntry.FunctionCode;
  SetPresortLevelNames(code, p.Summary);
  p.FirstClassRun = PresortPrint.PresortKind.first_class;
  p.SecondClassRun = PresortPrint.PresortKind.second_class;
  p.ThirdClassRun = PresortPrint.PresortKind.third_class;
  p.TrayBased = p.Summary.TrayBased != 0;
  p.ClassTitle = PresortLabels.class_title;
  LoadPresortSelection(ListDirectory.ListBasePath);
  if (!PresortSelect.caption.empty()) {
    WriteStringAt(3, 2, 15, 1, PresortSelect.caption.substr(0, 29));
    p.SelectionCaptionShown = true;
  }
  p.PresortRun = true;
  LabelRun.presort.presort_run = true;
  Sequence.PresortOrder = true;
  p.SequencePending = false;
  p.JobMenu = kPresortMenu;
  LoadPresortPrintTables(p.SecondClassRun, p.ThirdClassRun, p.Summary);
  const long sacks = OrderFileSacks();
  p.SackCount = std::max(0L, sacks);
  // When the count failed, LastSack keeps the kAllSacks that StartUp set before this call, so the
  // run has no upper sack limit.
  if (sacks >= 0) p.LastSack = p.SackCount;
}

void SetUpLabels() {
  LabelProgramState& p = P();
  SetWindowTitle("Label Printing");
  p.JobMenu = kLabelMenu;
  if (!LoadLabelFormat(LabelUnit.ActiveLabelHeader, ListDirectory.CurrentEntry.LabelDefinition)) {
    ShowMessage(kMessage144, "QV86.LAB");
  }
  // The counter takes up where the format's stored number stands; SaveLabelSequenceNumber writes
  // it back on the way out if a sequence item was printed.
  LabelUnit.LabelSequenceCounter = SequenceNextValue(ReadLabelFormat(LabelUnit.ActiveLabelHeader).SequenceNext);
  // The plain section name comes first because SetUpPresortRun replaces it, and the search for the
  // batch section below uses whichever is then set.
  p.BatchSection = "[PRINT LABELS]";
  if (ListDirectory.CurrentEntry.FunctionCode >= 5 && ListDirectory.CurrentEntry.FunctionCode <= 7) SetUpPresortRun();
  if (p.ScriptRun) {
    FindBatchSection(p.BatchSection);
    if (RunFlags.BatchRunActive) SkipSectionLines();
    p.ScriptRun = RunFlags.BatchRunActive;
  }
  LocatePostalFields(Screens.RecordScreen);
  // The county table is needed only when the list has no in-county field of its own.
  if (PostalFields.InCountyField == nullptr) LoadCountyTable();
  PrepareLabelDevice();
  SetRepeatChoice(nullptr, 1);
  // ClassTitle is filled only by SetUpPresortRun, so this must follow it. "Third Class Presort"
  // gives "Third Class Presort Sequence Label ", and an empty title gives "Label ".
  p.JobTitle = p.ClassTitle.empty() ? "Label " : p.ClassTitle + " Sequence Label ";
}

// Resets the state and the units, then loads what the job needs. With no active list or no layout
// it chains back to the main program instead of returning.
void StartUp() {
  LabelProgramState& p = P();
  p = LabelProgramState{};
  InitBatchUnit();
  AssignDefinitionFiles();
  InitSelection();
  InitRecordEntryUnit();
  InitDeviceSelection();
  InitPrintOutput();
  InitLabelRun();
  InitPresortLabels();
  InitPresortSelection();
  InitSackOrder();
  InitDmmDocumentationUnit();
  ResetPostage();
  p.ScriptRun = ListDirectory.DirHeader.ScriptActive != 0;
  p.ReportMode = ListDirectory.DirHeader.ReportMode == 1;
  if (ListDirectory.CurrentListNumber <= 0) HandOverTo(kMainProgram);
  if (!p.ScriptRun) OfferPreviousSort("Label Output");
  if (!LoadListLayout(Screens.RecordScreen, ListDirectory.CurrentEntry.LayoutNumber)) HandOverTo(kMainProgram);
  PresortRange = PresortRangeState{};
  // Must stand before SetUpLabels, which narrows LastSack to the sack count of a presort; setting
  // it later would undo that.
  p.FirstSack = 1;
  p.LastSack = kAllSacks;
  // The file may already be open here. A record length of 0 in the entry is raised to 1 for the
  // open.
  if (!ListDatabase.ListDataFile.Open)
    (void)OpenDataFile(ListDatabase.ListDataFile, ListDirectory.ListDataFileName + ListDirectory.ListDataExtension,
                       static_cast<std::uint32_t>(std::max<int>(ListDirectory.CurrentEntry.RecordLength, 1)));
  if (p.ReportMode) {
    ClearFieldMarks();
    p.JobTitle = std::string(kReportRunTitle);
    p.JobMenu = kReportMenu;
    SetWindowTitle("Line Item Report");
    if (p.ScriptRun) {
      FindBatchSection("[PRINT LABELS]");
      if (RunFlags.BatchRunActive) SkipSectionLines();
      p.ScriptRun = RunFlags.BatchRunActive;
    }
  } else {
    SetUpLabels();
  }
  p.Copies = 1;
  p.StartPack = 0;
  p.StopPack = 0;
  p.StartLabel = 1;
  // Read only after the job is set up, because PresortPieceCount depends on the TrayBased flag and
  // the summary that SetUpPresortRun loads.
  p.EndLabel = p.PresortRun ? PresortPieceCount() : static_cast<long>(CountRecordsInSequence());
  LabelUnit.LabelBlankPages = EjectsBlankPages();
  p.LastRunCancelled = false;
  p.OfferRestart = true;
}

// The run's range handed to the presort engine.
void ApplySackRange() {
  const LabelProgramState& p = P();
  PresortRange.first_sack = p.FirstSack;
  PresortRange.start_pack = p.StartPack;
  PresortRange.last_sack = p.LastSack;
  PresortRange.stop_pack = p.StopPack;
}

void ShowLineOne();

// One pass to one destination. Print calls it once, or once per site when destination entry is
// active, so the results left in the state are those of the last pass.
void RunOnce() {
  LabelProgramState& p = P();
  ApplySackRange();
  if (!AskLabelDestination()) {
    p.RunCancelled = true;
    return;
  }
  RunLabelPrinting(p.JobTitle, p.StartLabel, p.EndLabel, p.Copies);
  ShowListLineAfterRun();
  p.RunCancelled = LabelRunIsCancelled();
  p.RunCompleted = LabelRun.run_completed;
  // A cancelled run printed no further than its last row written whole:
  // the labels of a row that was dropped (a full disk, a cancel inside the
  // row) are printed again from the restart point.
  p.LastLabelPrinted = LabelRun.record_counter - 1;
  // With the record counter at 101 and the last whole row ending at 96, the smaller, 96, is kept.
  // DisposePresortFiles then stores 95, one label earlier, as the restart point that Print offers
  // at the next start.
  if (p.RunCancelled) p.LastLabelPrinted = std::min(p.LastLabelPrinted, LabelRun.last_row_record);
}

void Print() {
  LabelProgramState& p = P();
  RunFlags.RunCancelled = false;
  // A plain run asks for its sequence at the first print only. Giving up here returns with
  // SequencePending still set, so the next print asks again.
  if (p.SequencePending && !p.PresortRun) {
    ChooseProcessingSequence();
    if (Sequence.SequenceChoice < 0) {
      if (p.ScriptRun) BatchError(true, "Illegal Sort Paramter");
      p.RunCancelled = true;
      return;
    }
    ShowSequenceName();
    p.StartLabel = Sequence.RangeStart;
    p.EndLabel = Sequence.RangeEnd;
  }
  if (p.ThirdClassRun) {
    // The totals are zeroed at their present size, and ahead of the site loop, so that they add up
    // over all destinations of one print.
    Sequence.ScfDestinationTotals.assign(Sequence.ScfDestinationTotals.size(), {});
    Sequence.BmcDestinationTotals.assign(Sequence.BmcDestinationTotals.size(), {});
  }
  // Offered at most once per start of the program: the flag goes down whatever the answer, and a
  // script run never gets here with it up.
  if (p.PresortRun && p.Summary.LastCancelledLabel != 0 && p.OfferRestart) {
    if (ShowMessage(kRestartMessage, LongToStrGroupedTrim(p.Summary.LastCancelledLabel, 1)) == 'Y')
      p.StartLabel = p.Summary.LastCancelledLabel;
    p.OfferRestart = false;
  }
  if (DestinationEntryActive()) {
    RestartDestinationSites();
    while (NextDestinationSite() && !LabelRunIsCancelled()) RunOnce();
  } else {
    RunOnce();
  }
  // Also cleared after a cancelled run, so printing again uses the range already chosen.
  p.SequencePending = false;
  p.CountsReady = !p.RunCancelled;
  p.LastRunCancelled = p.RunCancelled;
}

void LeaveProgram() {
  LabelProgramState& p = P();
  if (!p.ScriptRun) {
    if (ShowMessage(kLeaveMessage, "Print") != 'Y') return;
  }
  // Must come before FunctionCode is zeroed: the code decides whether the files are asked about,
  // and a code of 0 would make the call return at once.
  DisposePresortFiles(ListDirectory.CurrentEntry.FunctionCode);
  ListDirectory.CurrentEntry.FunctionCode = 0;
  WriteActiveEntry();
  SaveLabelSequenceNumber();
  HandOverTo(kMainProgram);
}

// Unlike LeaveProgram, this leaves FunctionCode and the presort files alone, so a presort is set
// up as one again on return. The selection is saved because SetUpPresortRun loads it back from the
// list's files.
void EditLabelFormat() {
  LabelProgramState& p = P();
  CloseProgress();
  ListDirectory.DirHeader.NextProgram.Set(kFromLabelProgram);
  WriteActiveEntry();
  SavePresortSelection(ListDirectory.ListBasePath);
  SaveLabelSequenceNumber();
  if (p.ScriptRun) RememberSectionLine();
  HandOverTo(kLabelEditorProgram);
}

void ChooseSequence() {
  LabelProgramState& p = P();
  if (p.PresortRun) {
    SetPresortSelection(p.ScriptRun ? std::string_view(Batch.TextParam) : std::string_view());
    if (!PresortSelect.caption.empty()) {
      // Padded to the full 29 columns so that a short caption wipes out the rest of a longer one
      // shown before.
      WriteStringAt(3, 2, 15, 1, PadRight(PresortSelect.caption, 29, ' ').substr(0, 29));
      p.SelectionCaptionShown = true;
    }
    // The tables are loaded the first time they are needed; a filled Scf table means they are
    // already there.
    if (DestinationEntryActive() && Sequence.ZipTables.Scf.empty()) (void)LoadZipTranslationTables(true);
    return;
  }
  // Tells Print not to ask again. If the choice is given up, the label range stays as it was.
  p.SequencePending = false;
  CloseProgress();
  ChooseProcessingSequence();
  if (Sequence.SequenceChoice >= 0) {
    p.StartLabel = Sequence.RangeStart;
    p.EndLabel = Sequence.RangeEnd;
  }
}

void ChooseStart() {
  LabelProgramState& p = P();
  if (p.PresortRun) {
    ChoosePresortStart();
  } else {
    AskRecordRange();
    p.StartLabel = Sequence.RangeStart;
    p.EndLabel = Sequence.RangeEnd;
  }
  // Print becomes the preset choice the next time NextChoice reads the keys.
  p.NextChoice = kChoicePrint;
}

void ShowLineOne() {
  // A dialog over row 24 gives the list line back without the copies.
  ShowCopies(P().Copies);
  if (LabelUnit.OutputSuppressed) return;
  ShowRepeatState();
  if (!P().SelectionCaptionShown) ShowSequenceName();
}

// Takes the next step from the batch script while one runs, otherwise from the function keys. A
// cancelled run ends the script, and the same call then goes on to the keys.
[[nodiscard]] int NextChoice() {
  LabelProgramState& p = P();
  if (p.ScriptRun) {
    p.OfferRestart = false;
    if (p.RunCancelled) {
      CancelBatchMode();
      p.ScriptRun = false;
    }
  }
  if (p.ScriptRun) {
    const int choice = NextSectionStep();
    // The script may end with this very step; the choice is still carried out and the next call
    // reads the keys.
    p.ScriptRun = RunFlags.BatchRunActive;
    return choice;
  }
  int choice = p.NextChoice == 0 ? kChoicePrint : p.NextChoice;
  p.NextChoice = 0;
  ReadFunctionKeyChoice(p.JobMenu, choice);
  if (CheckBatchRequest(p.BatchSection)) {
    p.ScriptRun = true;
    // The step itself is not read yet: 0 does nothing in the main loop, and the next pass takes
    // the script's first choice.
    return 0;
  }
  return choice;
}

}  // namespace

// The whole row is blanked first: a long job title ("Third Class Presort
// Sequence Label ") takes the run's line past the copies count.
void ShowListLineAfterRun() {
  WriteStringAt(1, 24, 7, 0, std::string(kScreenColumns, ' '));
  ShowListHeader();
  Keyboard.ClockShownMinute = 0;
  ShowLineOne();
}

// Saves nothing itself, so list entry, selection and sequence number must be written before the
// call.
void HandOverTo(std::string_view program) {
  CloseProgress();
  ClearScreenForNextProgram();
  ChainToProgram(program);
}

bool AskLabelDestination() {
  PrepareLabelDevice();
  // Output to none of these three kinds needs no destination, so the run may start at once.
  if (!LabelRun.disk_output && !LabelRun.fixed_length && !LabelRun.jsii_output) return true;
  AskOutputDestination();
  return !RunFlags.RunCancelled && (Destination.DestinationOpen || Destination.TapeDestination);
}

long PresortPieceCount() {
  // With 1000 records in the sequence and 40 deducted pieces, a tray-based run has 960 and any
  // other 1000. The result never falls below 0.
  long pieces = static_cast<long>(CountRecordsInSequence());
  if (P().TrayBased) pieces -= P().Summary.DeductedPieces;
  return std::max(0L, pieces);
}

// The loop has no exit of its own: the program ends when a choice reaches HandOverTo.
void LabelOutputMain() {
  StartUp();
  for (;;) {
    LabelProgramState& p = P();
    RunFlags.RunCancelled = false;
    PrintEngine.LabelRunCancelled = false;
    LabelRun.jsii_output = DeviceNameIs(PrinterTable.CurrentDeviceName, kJsiiDevice);
    ShowLineOne();
    const int choice = NextChoice();
    if (p.JobMenu == kPresortMenu) Windows.HelpTopicName = "43";
    CloseMessageBox();
    // The last run's window, with its result, stays until the next choice.
    CloseProgress();
    // Cleared only after NextChoice, which reads the flag of the previous choice to decide whether
    // the script must stop.
    p.RunCancelled = false;
    switch (choice) {
      case kChoiceHelp: ShowContextHelp(); break;
      case kChoicePrint: Print(); break;
      case kChoiceFormat:
        if (p.ReportMode) SelectFieldsToSkip();
        else EditLabelFormat();
        break;
      case kChoiceCopies: AskCopies(LabelProgram.Copies, true); break;
      case kChoiceSequence: ChooseSequence(); break;
      case kChoiceStart: ChooseStart(); break;
      case kChoiceTools: PresortToolsMenu(); break;
      case kChoiceLeave: LeaveProgram(); break;
      case kChoiceFormFeed: PrintLine("\f"); FinishPrintout(); break;
      default: break;
    }
  }
}

}  // namespace labrp
