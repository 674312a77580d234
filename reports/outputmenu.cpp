// The start-up, prompts and ways out the report and forms programs share.
#include "reports/outputmenu.h"

#include <algorithm>
#include <vector>

#include "common/listdata/batch.h"
#include "common/listdata/chain.h"
#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/listdata/selectionsets.h"
#include "common/listdata/sequence.h"
#include "common/output/labelrun.h"
#include "common/output/repeatchoice.h"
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
#include "reports/reportengine.h"

namespace output_menu {

namespace {

// Holds the menu loop, prompts and exits that work on an OutputMenuState owned by the calling
// program. StartOutputProgram must come first, as it resets that state, prepares the units and
// opens the list. RunOutputMenu then repeats a choice and its action until an action leaves
// through LeaveFor. Sequence keeps its own copy of the record range, and the prompts here copy it
// back into the state.
constexpr int kLeaveMessage = kMessage17;
constexpr int kAnyCharacterClass = 1;
constexpr int kRepeatsColumn = 62;

}  // namespace

void WriteActiveEntry() { WriteListEntry(ListDirectory.CurrentListNumber); }

[[noreturn]] void LeaveFor(std::string_view program) {
  CloseProgress();
  ChainToProgram(program);
}

void StartOutputProgram(OutputMenuState& state) {
  // The state starts from its defaults, so callers set their menu and copies after this call.
  // Without a current list or its layout the program goes back to the main program.
  state = OutputMenuState{};
  InitBatchUnit();
  AssignDefinitionFiles();
  InitSelection();
  InitRecordEntryUnit();
  InitDeviceSelection();
  InitPrintOutput();
  InitLabelRun();
  if (ListDirectory.CurrentListNumber <= 0) LeaveFor(kMainProgram);
  if (!LoadListLayout(Screens.RecordScreen, ListDirectory.CurrentEntry.LayoutNumber)) LeaveFor(kMainProgram);
  if (!ListDatabase.ListDataFile.Open) {
    (void)OpenDataFile(ListDatabase.ListDataFile, ListDirectory.ListDataFileName + ListDirectory.ListDataExtension,
                       static_cast<std::uint32_t>(std::max<int>(ListDirectory.CurrentEntry.RecordLength, 1)));
  }
}

// The loop has no exit of its own: it ends when an action chains to another program. An Exit
// action that returns simply brings the menu back.
void RunOutputMenu(OutputMenuState& state, const OutputMenuActions& actions) {
  for (;;) {
    ShowRepeatState(state);
    ShowSequenceName();
    const int choice = NextChoice(state);
    CloseMessageBox();
    // The last run's window, with its result, stays until the next choice.
    CloseProgress();
    switch (choice) {
      case kChoiceHelp: ShowContextHelp(); break;
      case kChoicePrint: actions.Print(); break;
      case kChoiceEdit: actions.Edit(); break;
      case kChoiceCopies: AskCopies(state); break;
      case kChoiceSequence: ChooseSequence(state); break;
      case kChoiceRange: ChooseRange(state); break;
      case kChoiceTools: actions.Tools(); break;
      case kChoiceExit: actions.Exit(); break;
      default: break;
    }
  }
}

// Both copies of the range are set, because ChooseRange later takes over whatever Sequence holds.
void SetRangeToSequence(OutputMenuState& state) {
  state.RangeStart = 1;
  state.RangeEnd = static_cast<long>(CountRecordsInSequence());
  Sequence.RangeStart = 1;
  Sequence.RangeEnd = static_cast<std::uint32_t>(state.RangeEnd);
}

// The suggestion is used up by one call: after a run that suggested Exit, the following call falls
// back to Print. It is the preset choice, which the key read may replace.
int NextChoice(OutputMenuState& state) {
  int choice = state.NextChoice == 0 ? kChoicePrint : state.NextChoice;
  state.NextChoice = 0;
  ReadFunctionKeyChoice(state.Menu, choice);
  return choice;
}

void ShowRepeatState(const OutputMenuState&) { ShowRepeatChoice(kRepeatsColumn); }

void AskRepeats(OutputMenuState& state, std::string_view title) {
  ::AskRepeats(title);
  const DefinitionField* field = LabelRun.repeat_field;
  // The name is emptied when no repeat field is set, so a caption from an earlier choice does not
  // linger.
  state.RepeatName = field != nullptr ? RepeatFieldCaption(*field) : std::string();
}

void ChooseSequence(OutputMenuState& state) {
  // Opening this prompt, even to cancel it, keeps Print from asking for a first sequence. A cancel
  // leaves the range as it was.
  state.FirstPass = false;
  CloseProgress();
  ChooseProcessingSequence();
  if (Sequence.SequenceChoice != kSequenceCancelled) {
    state.RangeStart = Sequence.RangeStart;
    state.RangeEnd = Sequence.RangeEnd;
  }
}

void ChooseRange(OutputMenuState& state) {
  AskRecordRange();
  state.RangeStart = Sequence.RangeStart;
  state.RangeEnd = Sequence.RangeEnd;
  state.NextChoice = kChoicePrint;
}

// On a cancel neither FirstPass nor the range is touched; the caller decides whether to go on with
// the sequence in force.
bool ChooseFirstSequence(OutputMenuState& state) {
  ChooseProcessingSequence();
  if (Sequence.SequenceChoice == kSequenceCancelled) return false;
  ShowSequenceName();
  state.FirstPass = false;
  state.RangeStart = Sequence.RangeStart;
  state.RangeEnd = Sequence.RangeEnd;
  return true;
}

// Answers below 1 are raised and those above kMostCopies refused: "0" gives 1, while "300" returns
// false and leaves copies unchanged.
bool CopiesFromAnswer(std::string_view answer, int& copies) {
  std::string digits(answer);
  Trim(digits);
  const long value = StrToLong(digits);
  if (value > kMostCopies) return false;
  copies = static_cast<int>(std::max(1L, value));
  return true;
}

void AskCopies(OutputMenuState& state) {
  WriteStringAt(61, 24, 11, 1, std::string(13, ' '));
  for (;;) {
    std::uint8_t key = 0;
    const std::string answer = PromptLine("NUMBER OF COPIES", "Enter Number of Copies ", std::to_string(state.Copies), 4,
                                          kAnyCharacterClass, key);
    if (key == kKeyF10) break;
    if (CopiesFromAnswer(answer, state.Copies)) break;
    // A batch run takes the largest number allowed instead of being asked again, which would keep
    // the loop going with nobody to answer.
    if (RunFlags.BatchRunActive) {
      state.Copies = kMostCopies;
      break;
    }
    ShowStatusLine("At Most 255 Copies Can Be Printed");
    ShortBeep();
  }
  ShowCopies(state);
}

void ShowCopies(const OutputMenuState& state) {
  const int copies = state.Copies;
  // The caption is 9 characters plus a number 4 wide, the 13 columns that AskCopies blanks
  // beforehand.
  WriteStringAt(61, 24, copies >= 2 ? 15 : 11, copies >= 2 ? 4 : 1, "# Copies:" + IntToStrWidth(copies, 4));
}

// Any answer but 'Y' keeps the program running with nothing changed. The question is passed over
// once a run has been printed.
bool ReadyToLeave(const OutputMenuState& state) {
  if (!state.Printed && ShowMessage(kLeaveMessage, "Print") != 'Y') return false;
  if (Sequence.UseSortFile) (void)DeleteDosFile(SortOrderFileName());
  ListDirectory.CurrentEntry.FunctionCode = 0;
  WriteActiveEntry();
  return true;
}

void WriteSequenceNext(DefinitionBuild build, DefinitionHeader& header, int record, long number) {
  // The layout is read back from the header first, so that changing SequenceNext leaves its other
  // values as they were. A failed save ends in RunError.
  ReportLayout layout = ReadReportLayout(header);
  layout.SequenceNext = ReportSequenceText(number);
  WriteReportLayout(layout, header);
  const int error = SaveReportDefinitionHeader(build, header, record);
  if (error != kDosOk) RunError(error);
}

}  // namespace output_menu
