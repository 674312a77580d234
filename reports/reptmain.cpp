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
#include "common/output/repeatchoice.h"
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
#include "reports/outputmenu.h"
#include "reports/rept.h"
#include "reports/reportengine.h"

namespace rept {

namespace {

using namespace output_menu;

constexpr int kReportMenu = kBar44;
constexpr int kGeneratorMenu = kBar58;
constexpr int kChapterSequenceMessage = kMessage157;
constexpr int kMissingDefinitionMessage = kMessage144;
constexpr int kAnyCharacterClass = 1;

ReportProgramState& P() { return ReportProgram; }

// Loads the report definition before anything reads its layout: the sequence number comes from
// SequenceNext in the loaded header. The menu is picked by ReportMode, the generator bar for any
// value but 0.
void StartUp() {
  ReportProgramState& p = P();
  StartOutputProgram(p);
  InitReportEngine();
  p.Menu = ListDirectory.DirHeader.ReportMode != 0 ? kGeneratorMenu : kReportMenu;
  // With no definition to run, FunctionCode is cleared and written to the active entry before the
  // chain, because LeaveFor does not come back here.
  if (!LoadReportDefinition(DefinitionBuild::Report, ReportEngine.header, ListDirectory.CurrentEntry.ReportDefinition)) {
    ShowMessage(kMissingDefinitionMessage, std::string(kReportHeaderFile));
    ListDirectory.CurrentEntry.FunctionCode = 0;
    WriteActiveEntry();
    LeaveFor(kMainProgram);
  }
  ReportEngine.sequence_number = SequenceNextValue(ReadReportLayout(ReportEngine.header).SequenceNext);
  p.Copies = 1;
  SetRangeToSequence(p);
  ShowReportCopies();
}

void Print() {
  ReportProgramState& p = P();
  RunFlags.RunCancelled = false;
  if (ListDirectory.DirHeader.ChapterOutput != 0) {
    // Chapter output cannot start on the first pass. The user gets a message, the next choice
    // becomes the sequence, and Printed stays as it was because the run never began.
    if (p.FirstPass) {
      ShowMessage(kChapterSequenceMessage);
      p.NextChoice = kChoiceSequence;
      return;
    }
    AskBoldChangesDate();
    ListDirectory.DirHeader.InsertMode = 0;
    Destination.ChapterDestination = true;
    Destination.DestinationName = ChapterFileName();
  } else if (p.FirstPass && !ChooseFirstSequence(p)) {
    p.NextChoice = kChoiceExit;
    return;
  }
  p.Printed = true;
  RunReport(p.RangeStart, p.RangeEnd, p.Copies);
  // The flag holds for this one run; left on, it would mark the next destination as a chapter too.
  Destination.ChapterDestination = false;
  p.NextChoice = kChoiceExit;
}

[[noreturn]] void EditDefinition() {
  SaveReportSequenceNumber();
  WriteActiveEntry();
  LeaveFor(kEditorProgram);
}

// When ReadyToLeave says no, the function simply returns and the menu loop goes on. The sequence
// number is written before the chain, since it is held in this program's memory.
void Exit() {
  if (!ReadyToLeave(P())) return;
  SaveReportSequenceNumber();
  LeaveFor(kMainProgram);
}

}  // namespace

// --- the values asked --------------------------------------------------------------------------

void AskReportCopies() { AskCopies(P()); }

void ShowReportCopies() { ShowCopies(P()); }

void AskBoldChangesDate() {
  WriteStringAt(61, 24, 11, 1, " ");
  Windows.HelpTopicName = "BOLD";
  std::uint8_t key = 0;
  std::string answer = PromptLine("BOLD", "Changed Since (YYMMDD) In Bold:", "", 6, kAnyCharacterClass, key);
  // F10 counts as an empty answer, and an empty date turns bold_changes off, so a date from an
  // earlier print does not linger.
  if (key == kKeyF10) answer.clear();
  Trim(answer);
  Chapter.bold_date = answer.substr(0, 8);
  Chapter.bold_changes = !Chapter.bold_date.empty();
}

void ReportToolsMenu() {
  ReportProgramState& p = P();
  const std::string topic = Windows.HelpTopicName;
  Windows.HelpTopicName = "REPORT TOOLS";
  // The popup text is cut into cells of 40 characters: the title, then choice 1 (repeats) and
  // choice 2 (hidden records). A changed text must be padded to 40 again or the later cells shift.
  const int choice = ChooseFromPopup(
      "Report Tools Menu                       Use Repeats [Numeric Data Type Required]Show Hidden Records                     ",
      40, 1);
  Windows.HelpTopicName = topic;
  if (choice == 1) {
    AskRepeats(p, kRepeatReportLinesTitle);
    ShowRepeatState(p);
  } else if (choice == 2) {
    p.ShowHidden = !p.ShowHidden;
    // The engine-wide option follows the program's own flag; both change together so that screen
    // and record selection agree.
    SelectionOptions.ShowHiddenRecords = p.ShowHidden;
    if (p.ShowHidden) WriteStringAt(70, 2, 15, 4, "Hidden");
    else WriteStringAt(70, 2, 15, 1, "      ");
  }
}

void SaveReportSequenceNumber() {
  WriteStringAt(1, 2, 15, 1, std::string(kScreenColumns, ' '));
  WriteStringAt(1, 24, 15, 1, std::string(kScreenColumns, ' '));
  if (!ReportEngine.sequence_used) return;
  WriteSequenceNext(DefinitionBuild::Report, ReportEngine.header, ListDirectory.CurrentEntry.ReportDefinition,
                    ReportEngine.sequence_number);
  // Clearing the flag makes a second call write nothing until another run prints a sequence
  // number.
  ReportEngine.sequence_used = false;
}

// The menu calls these handlers in bar order. Print and Exit return to its loop, while
// EditDefinition leaves the program.
void ReportOutputMain() {
  StartUp();
  RunOutputMenu(P(), {Print, EditDefinition, ReportToolsMenu, Exit});
}

}  // namespace rept
