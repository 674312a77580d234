// OV-REPT's start-up, main loop, print runs and ways out.
#include <algorithm>
#include <string>
#include <vector>

#include "common/listdata/batch.h"
#include "common/listdata/chain.h"
#include "common/listdata/datafile.h"
#include "common/listdata/destination.h"
#include "common/listdata/directory.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/listdata/selectionsets.h"
#include "common/listdata/sequence.h"
#include "common/output/labeldef.h"
#include "common/output/labelrun.h"
#include "common/output/reportdef.h"
#include "common/screen/config.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/progress.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "platform/dos.h"
#include "reports/chapter.h"
#include "reports/rept.h"
#include "reports/reportengine.h"

namespace rept {

namespace {

constexpr int kReportMenu = kBar44;
constexpr int kGeneratorMenu = kBar58;
constexpr int kLeaveMessage = kMessage17;
constexpr int kChapterSequenceMessage = kMessage157;
constexpr int kMissingDefinitionMessage = kMessage144;
constexpr int kAnyCharacterClass = 1;
constexpr int kRepeatsColumn = 62;
constexpr int kRepeatsRow = 23;

enum MainChoice : int {
  kChoiceHelp = 1,
  kChoicePrint = 2,
  kChoiceEdit = 3,
  kChoiceCopies = 5,
  kChoiceSequence = 6,
  kChoiceRange = 7,
  kChoiceTools = 8,
  kChoiceExit = 10,
};

ReportProgramState& P() { return ReportProgram; }

void WriteActiveEntry() { WriteListEntry(ListDirectory.CurrentListNumber); }

void ShowRepeatState() {
  if (P().RepeatName.empty() && LabelRun.repeat_field == nullptr) {
    WriteStringAt(kRepeatsColumn, kRepeatsRow, 11, 1, "Do Not Use Repeats");
  } else {
    WriteStringAt(kRepeatsColumn, kRepeatsRow, 15, 4, "Use Repeats       ");
  }
}

void SetRangeToSequence() {
  ReportProgramState& p = P();
  p.RangeStart = 1;
  p.RangeEnd = static_cast<long>(CountRecordsInSequence());
  Sequence.RangeStart = 1;
  Sequence.RangeEnd = static_cast<std::uint32_t>(p.RangeEnd);
}

[[noreturn]] void LeaveFor(std::string_view program) {
  CloseProgress();
  ChainToProgram(program);
}

void StartUp() {
  ReportProgramState& p = P();
  p = ReportProgramState{};
  InitBatchUnit();
  AssignDefinitionFiles();
  InitSelection();
  InitRecordEntryUnit();
  InitDeviceSelection();
  InitPrintOutput();
  InitLabelRun();
  InitReportEngine();
  if (ListDirectory.CurrentListNumber <= 0) LeaveFor(kMainProgram);
  if (!LoadListLayout(Screens.RecordScreen, ListDirectory.CurrentEntry.LayoutNumber)) LeaveFor(kMainProgram);
  if (!ListDatabase.ListDataFile.Open) {
    (void)OpenDataFile(ListDatabase.ListDataFile, ListDirectory.ListDataFileName + ListDirectory.ListDataExtension,
                       static_cast<std::uint32_t>(std::max<int>(ListDirectory.CurrentEntry.RecordLength, 1)));
  }
  p.Menu = ListDirectory.DirHeader.ReportMode != 0 ? kGeneratorMenu : kReportMenu;
  if (!LoadReportDefinition(DefinitionBuild::Report, ActiveReportHeader, ListDirectory.CurrentEntry.ReportDefinition)) {
    ShowMessage(kMissingDefinitionMessage, std::string(kReportHeaderFile));
    ListDirectory.CurrentEntry.FunctionCode = 0;
    WriteActiveEntry();
    LeaveFor(kMainProgram);
  }
  ReportEngine.sequence_number = SequenceNextValue(ReadReportLayout(ActiveReportHeader).SequenceNext);
  p.Copies = 1;
  SetRangeToSequence();
  ShowReportCopies();
}

void Print() {
  ReportProgramState& p = P();
  RunFlags.RunCancelled = false;
  if (ListDirectory.DirHeader.ChapterOutput != 0) {
    if (p.FirstPass) {
      ShowMessage(kChapterSequenceMessage);
      p.NextChoice = kChoiceSequence;
      return;
    }
    AskBoldChangesDate();
    ListDirectory.DirHeader.InsertMode = 0;
    Destination.ChapterDestination = true;
    Destination.DestinationName = ChapterFileName();
  } else if (p.FirstPass) {
    ChooseProcessingSequence();
    if (Sequence.SequenceChoice == kSequenceCancelled) {
      p.NextChoice = kChoiceExit;
      return;
    }
    ShowSequenceName();
    p.FirstPass = false;
    p.RangeStart = Sequence.RangeStart;
    p.RangeEnd = Sequence.RangeEnd;
  }
  p.Printed = true;
  RunReport(p.RangeStart, p.RangeEnd, p.Copies);
  Destination.ChapterDestination = false;
  p.NextChoice = kChoiceExit;
}

[[noreturn]] void EditDefinition() {
  SaveReportSequenceNumber();
  WriteActiveEntry();
  LeaveFor(kEditorProgram);
}

void ChooseSequence() {
  ReportProgramState& p = P();
  p.FirstPass = false;
  CloseProgress();
  ChooseProcessingSequence();
  if (Sequence.SequenceChoice != kSequenceCancelled) {
    p.RangeStart = Sequence.RangeStart;
    p.RangeEnd = Sequence.RangeEnd;
  }
}

void ChooseRange() {
  ReportProgramState& p = P();
  AskRecordRange();
  p.RangeStart = Sequence.RangeStart;
  p.RangeEnd = Sequence.RangeEnd;
  p.NextChoice = kChoicePrint;
}

void Exit() {
  ReportProgramState& p = P();
  if (!p.Printed) {
    if (ShowMessage(kLeaveMessage, "Print") != 'Y') return;
  }
  if (Sequence.UseSortFile) (void)DeleteDosFile(SortOrderFileName());
  ListDirectory.CurrentEntry.FunctionCode = 0;
  WriteActiveEntry();
  SaveReportSequenceNumber();
  LeaveFor(kMainProgram);
}

int NextChoice() {
  ReportProgramState& p = P();
  int choice = p.NextChoice == 0 ? kChoicePrint : p.NextChoice;
  p.NextChoice = 0;
  ReadFunctionKeyChoice(p.Menu, choice);
  return choice;
}

// The repeat-count field: a numeric field of the record screen, or none.
void AskRepeats() {
  const std::vector<DefinitionField*> fields = RepeatFieldCandidates();
  constexpr int kWidth = 24;
  std::string items = PadRight("Repeat Records By", kWidth, ' ') + PadRight("No Repeats", kWidth, ' ');
  for (const DefinitionField* field : fields) {
    items += PadRight(RepeatFieldCaption(*field).substr(0, kWidth), kWidth, ' ');
  }
  const std::string topic = Windows.HelpTopicName;
  Windows.HelpTopicName = "REPEATS";
  const int choice = ChooseFromPopup(items, kWidth, 1);
  Windows.HelpTopicName = topic;
  if (choice == 1) {
    SetRepeatChoice(nullptr, 1);
    P().RepeatName.clear();
  } else if (choice >= 2 && choice - 2 < static_cast<int>(fields.size())) {
    DefinitionField* field = fields[static_cast<std::size_t>(choice - 2)];
    SetRepeatChoice(field, 1);
    P().RepeatName = RepeatFieldCaption(*field);
  }
}

}  // namespace

// --- the values asked --------------------------------------------------------------------------

bool CopiesFromAnswer(std::string_view answer, int& copies) {
  std::string digits(answer);
  Trim(digits);
  const long value = StrToLong(digits);
  if (value > kMostCopies) return false;
  copies = static_cast<int>(std::max(1L, value));
  return true;
}

void AskReportCopies() {
  ReportProgramState& p = P();
  WriteStringAt(61, 24, 11, 1, std::string(13, ' '));
  for (;;) {
    std::uint8_t key = 0;
    const std::string answer =
        PromptLine("NUMBER OF COPIES", "Enter Number of Copies ", std::to_string(p.Copies), 4, kAnyCharacterClass, key);
    if (key == kKeyF10) break;
    if (CopiesFromAnswer(answer, p.Copies)) break;
    if (RunFlags.BatchRunActive) {
      p.Copies = kMostCopies;
      break;
    }
    ShowStatusLine("At Most 255 Copies Can Be Printed");
    ShortBeep();
  }
  ShowReportCopies();
}

void ShowReportCopies() {
  const int copies = P().Copies;
  WriteStringAt(61, 24, copies >= 2 ? 15 : 11, copies >= 2 ? 4 : 1, "# Copies:" + IntToStrWidth(copies, 4));
}

void AskBoldChangesDate() {
  WriteStringAt(61, 24, 11, 1, " ");
  Windows.HelpTopicName = "BOLD";
  std::uint8_t key = 0;
  std::string answer = PromptLine("BOLD", "Changed Since (YYMMDD) In Bold:", "", 6, kAnyCharacterClass, key);
  if (key == kKeyF10) answer.clear();
  Trim(answer);
  Chapter.bold_date = answer.substr(0, 8);
  Chapter.bold_changes = !Chapter.bold_date.empty();
}

void ReportToolsMenu() {
  ReportProgramState& p = P();
  const std::string topic = Windows.HelpTopicName;
  Windows.HelpTopicName = "REPORT TOOLS";
  const int choice = ChooseFromPopup(
      "Report Tools Menu                       Use Repeats [Numeric Data Type Required]Show Hidden Records                     ",
      40, 1);
  Windows.HelpTopicName = topic;
  if (choice == 1) {
    AskRepeats();
    ShowRepeatState();
  } else if (choice == 2) {
    p.ShowHidden = !p.ShowHidden;
    SelectionOptions.ShowHiddenRecords = p.ShowHidden;
    if (p.ShowHidden) WriteStringAt(70, 2, 15, 4, "Hidden");
    else WriteStringAt(70, 2, 15, 1, "      ");
  }
}

void SaveReportSequenceNumber() {
  WriteStringAt(1, 2, 15, 1, std::string(kScreenColumns, ' '));
  WriteStringAt(1, 24, 15, 1, std::string(kScreenColumns, ' '));
  if (!ReportEngine.sequence_used) return;
  ReportLayout layout = ReadReportLayout(ActiveReportHeader);
  layout.SequenceNext = ReportSequenceText(ReportEngine.sequence_number);
  WriteReportLayout(layout, ActiveReportHeader);
  const int error = SaveReportDefinitionHeader(DefinitionBuild::Report, ActiveReportHeader, ListDirectory.CurrentEntry.ReportDefinition);
  if (error != kDosOk) RunError(error);
  ReportEngine.sequence_used = false;
}

void ReportOutputMain() {
  StartUp();
  for (;;) {
    ShowRepeatState();
    ShowSequenceName();
    const int choice = NextChoice();
    CloseMessageBox();
    switch (choice) {
      case kChoiceHelp: ShowContextHelp(); break;
      case kChoicePrint: Print(); break;
      case kChoiceEdit: EditDefinition();
      case kChoiceCopies: AskReportCopies(); break;
      case kChoiceSequence: ChooseSequence(); break;
      case kChoiceRange: ChooseRange(); break;
      case kChoiceTools: ReportToolsMenu(); break;
      case kChoiceExit: Exit(); break;
      default: break;
    }
  }
}

}  // namespace rept
