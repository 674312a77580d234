// OV-FORMS's start-up, main loop, tools and ways out.
#include <string>

#include "common/listdata/destination.h"
#include "common/listdata/directory.h"
#include "common/listdata/recordentry.h"
#include "common/listdata/sequence.h"
#include "common/output/labeldef.h"
#include "common/output/labelrun.h"
#include "common/output/repeatchoice.h"
#include "common/output/reportdef.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "reports/forms.h"
#include "reports/outputmenu.h"

namespace forms {

namespace {

using namespace output_menu;

// Runs the forms program around the shared output menu. StartUp loads the form definition and its
// next sequence number, then RunOutputMenu calls Print, EditDefinition, FormToolsMenu or Exit as
// chosen. The menu's range and copies live in FormsProgram, the definition and the running number
// in FormsEngine. Both ways out of the menu save the number before chaining to the next program.
constexpr int kFormsMenu = kBar44;
constexpr int kFormToolsScreen = 24;
constexpr int kMissingDefinitionMessage = kMessage144;
constexpr int kAnyCharacterClass = 1;
constexpr int kSequenceWidth = 9;

enum FormTool : int { kToolSampleForm = 1, kToolRepeats = 2, kToolSequence = 3 };

OutputMenuState& P() { return FormsProgram; }

void StartUp() {
  OutputMenuState& p = P();
  StartOutputProgram(p);
  ResetFormsEngine();
  p.Menu = kFormsMenu;
  // The engine has been reset just before, so the definition loads into an empty header. LeaveFor
  // does not return, so the lines below can count on a loaded definition.
  if (!LoadReportDefinition(DefinitionBuild::Form, FormsEngine.header, ListDirectory.CurrentEntry.FormDefinition)) {
    ShowMessage(kMissingDefinitionMessage, std::string(kFormHeaderFile));
    ListDirectory.CurrentEntry.FunctionCode = 0;
    WriteActiveEntry();
    LeaveFor(kMainProgram);
  }
  FormsEngine.sequence_number = SequenceNextValue(ReadReportLayout(FormsEngine.header).SequenceNext);
  SetUpFormOutput();
  p.Copies = 1;
  SetRangeToSequence(p);
  ShowCopies(p);
}

void Print() {
  OutputMenuState& p = P();
  // Cleared before the sequence is chosen, so that an earlier cancel does not count against this
  // run. The range is read after that choice, which may change it.
  RunFlags.RunCancelled = false;
  // A cancelled choice of the first sequence prints in the sequence then
  // in force.
  if (p.FirstPass && !ChooseFirstSequence(p)) p.FirstPass = false;
  RunForms(p.RangeStart, p.RangeEnd, p.Copies);
  if (!LabelRunIsCancelled()) p.Printed = true;
  p.NextChoice = kChoiceExit;
}

[[noreturn]] void EditDefinition() {
  // Saved before the editor takes over, so that the definition on disk already holds the number
  // reached.
  SaveFormSequenceNumber();
  WriteActiveEntry();
  LeaveFor(kFormEditorProgram);
}

void Exit() {
  if (!ReadyToLeave(P())) return;
  SaveFormSequenceNumber();
  LeaveFor(kMainProgram);
}

void AskStartingSequence() {
  std::string current = std::to_string(FormsEngine.sequence_number);
  std::uint8_t key = 0;
  const std::string answer =
      PromptLine("FORM SEQUENCE", "Enter Starting Sequence #", current, kSequenceWidth, kAnyCharacterClass, key);
  if (key == kKeyF10) return;
  // Changes the number in memory only. It reaches the definition file once a form has printed a
  // sequence number; F10 keeps the old one.
  FormsEngine.sequence_number = SequenceNextValue(answer);
}

}  // namespace

void FormToolsMenu() {
  const std::string topic = Windows.HelpTopicName;
  Windows.HelpTopicName = "FORM TOOLS";
  const int choice = ChooseFromScreenMenu(kFormToolsScreen);
  Windows.HelpTopicName = topic;
  switch (choice) {
    case kToolSampleForm: PrintSampleForm(); break;
    case kToolRepeats:
      AskRepeats(P(), kRepeatFormsTitle);
      if (!P().RepeatName.empty()) WriteStringAt(61, 23, 15, 4, "Use Repeats       ");
      break;
    case kToolSequence: AskStartingSequence(); break;
    default: break;
  }
}

void SaveFormSequenceNumber() {
  // The status areas from column 61, and on row 24 what a run left there.
  WriteStringAt(61, 23, 15, 1, std::string(kScreenColumns - 60, ' '));
  WriteStringAt(1, 24, 15, 1, std::string(kScreenColumns, ' '));
  if (!FormsEngine.sequence_used) return;
  // The stored number is the next one to print: after a last form numbered 120 it is 121. Clearing
  // the flag keeps a second call from writing it again.
  WriteSequenceNext(DefinitionBuild::Form, FormsEngine.header, ListDirectory.CurrentEntry.FormDefinition,
                    FormsEngine.sequence_number);
  FormsEngine.sequence_used = false;
}

void FormsOutputMain() {
  StartUp();
  RunOutputMenu(P(), {Print, EditDefinition, FormToolsMenu, Exit});
}

}  // namespace forms
