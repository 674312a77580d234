// The tools menu of the label program (screen menu 19), the repeat and
// copies prompts and the repeat state on line 23.
#include <string>
#include <vector>

#include "common/listdata/chain.h"
#include "common/listdata/cleanup.h"
#include "common/listdata/directory.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/recordentry.h"
#include "common/output/devicenames.h"
#include "common/output/fieldchanges.h"
#include "common/output/inkjet.h"
#include "common/output/labeldef.h"
#include "common/output/labelrun.h"
#include "common/output/presortselect.h"
#include "common/output/repeatchoice.h"
#include "common/listdata/printertable.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/config.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "labels/labrp.h"
#include "labels/summaries.h"
#include "labels/sacklabels.h"

namespace labrp {

namespace {

// Carries out the choices of the tools menu. PresortToolsMenu reads a choice and calls the
// matching report, prompt or switch, after checking that the run has the presort, mail class or
// output it needs. The small prompts change shared state that later printing uses, such as the
// label format, the sequence counter and the ink-jet message file, and F10 leaves that state as it
// was. MarkLabels also switches between printing labels and writing presort data into the list, so
// it keeps three flags and the screen in step.
constexpr int kAnyCharacterClass = 1;
constexpr int kNeedsPresortMessage = kMessage88;
constexpr int kNoZoneTableMessage = kMessage90;
constexpr int kMarkingWidth = 26;

enum ToolChoice : int {
  // The values are the numbers ChooseFromScreenMenu returns, so they must keep to the order of the
  // menu screen.
  kToolSampleLabels = 1,
  kToolOrderReport = 2,
  kToolRepeats = 3,
  kToolSackLabels = 4,
  kToolDocumentation = 5,
  kToolSackTotals = 6,
  kToolZoneStatement = 7,
  kToolZoneTable = 8,
  kToolSackSummary = 9,
  kToolScfSummary = 10,
  kToolInkjetMessage = 11,
  kToolCleanup = 12,
  kToolPositionMode = 13,
  kToolMarkLabels = 14,
  kToolPausePrinter = 15,
  kToolCrDistribution = 16,
  kToolFacingSlips = 17,
  kToolOverflowTrays = 18,
  kToolFormSequence = 19,
};

// A tool that needs a presort: message 88 with its name in a plain run.
[[nodiscard]] bool PresortNeeded(std::string_view name) {
  if (LabelProgram.PresortRun) return true;
  ShowMessage(kNeedsPresortMessage, name);
  return false;
}

void ZoneTableBuilder() {
  // The selection and the sequence number are saved first because control then passes to another
  // program, which does not share this one's memory.
  SavePresortSelection(ListDirectory.ListBasePath);
  SaveLabelSequenceNumber();
  HandOverTo(kZoneTableProgram);
}

void PausePrinter() {
  if (!PresortNeeded("Pause Printer")) return;
  LabelFormat format = ReadLabelFormat(LabelUnit.ActiveLabelHeader);
  // The format stores the delay plus one, so 11 is shown as 10; a stored 0 and a stored 1 both
  // show as 0.
  const int current = std::max(0, static_cast<int>(format.PauseFactor) - 1);
  std::uint8_t key = 0;
  const std::string text = PromptLine("PAUSE PRINTER", "Printer Pause Delay Factor (0 requires keypress) : ",
                                      std::to_string(current), 3, kAnyCharacterClass, key);
  if (key == kKeyF10) return;
  // Holding the entry to 0 to 254 before adding one keeps the result within a byte: 300 becomes
  // 254 and is stored as 255, and an entry of 0 is stored as 1.
  format.PauseFactor = static_cast<std::uint8_t>(std::clamp(TextToInt(text), 0, 254) + 1);
  WriteLabelFormat(format, LabelUnit.ActiveLabelHeader);
}

void FormSequence() {
  std::uint8_t key = 0;
  const std::string text = PromptLine("FORM SEQUENCE", "Enter Starting Sequence #",
                                      std::to_string(LabelUnit.LabelSequenceCounter), 7, kAnyCharacterClass, key);
  if (key == kKeyF10) return;
  // A negative entry becomes 0.
  LabelUnit.LabelSequenceCounter = std::max(0L, StrToLong(text));
}

}  // namespace

void ShowRepeatState() { ShowRepeatChoice(62); }

void ChooseInkjetMessage() {
  // Does nothing unless the current device is the ink-jet printer that takes message files.
  if (!DeviceNameIs(PrinterTable.CurrentDeviceName, kVideojetDevice)) return;
  std::uint8_t key = 0;
  std::string name = PromptLine("INK-JET MESSAGE", "Enter Name Of Message File:", DataDirectoryFile("*.*"), 40,
                                kAnyCharacterClass, key);
  if (key == kKeyF10) return;
  InkjetOutput.message_file = name.substr(0, 63);
}

void ClearFieldMarks() {
  WalkFieldRing(Screens.RecordScreen.FieldRing, [](DefinitionField* field) {
    // Fields of another Kind keep their mark.
    if (field->Kind == 2) field->SkipMark = false;
    return false;
  });
}

void SetWindowTitle(std::string_view title) {
  const std::string text = " " + std::string(title) + " ";
  // Centres the title, with a blank on each side, on column 41 of the top row: a title of 10
  // characters makes 12 and starts at column 35.
  WriteStringAt(static_cast<int>(41 - text.size() / 2), 1, 15, 1, text);
}

// Line 1 at column 10: " Presort Sequence Insertion " while insertion is
// on, the frame's double line otherwise.
void ShowInsertionState(bool on) {
  if (on) WriteStringAt(10, 1, 143, 4, " Presort Sequence Insertion ");
  if (on) return;
  // The frame line in the colours of the frame beside it.
  const std::uint8_t attribute = SaveScreenRow(1)[(9 - 1) * 2 + 1];
  WriteStringAt(10, 1, attribute & 15, attribute >> 4, std::string(28, '\xCD'));
}

// MARK LABELS: constants for every printed record, or in a presorted run
// the presort data written instead of printing (sequence insertion).
void MarkLabels() {
  LabelProgramState& p = LabelProgram;
  // The same menu choice turns insertion off again, without a question, and lets labels print once
  // more.
  if (p.InsertionOn) {
    p.InsertionOn = false;
    SetSequenceInsertion(false);
    LabelUnit.OutputSuppressed = false;
    ShowInsertionState(false);
    return;
  }
  int choice = 1;
  if (p.PresortRun) {
    // The popup takes one string of items 26 characters wide, the first being its title, so choice
    // 1 is the constant and 2 the insertion. A run without a presort skips it and goes straight to
    // the constant.
    const std::string items = PadRight("Marking Choice", kMarkingWidth, ' ') +
                              PadRight("Enter Constant", kMarkingWidth, ' ') +
                              PadRight("Insert Presort Sequence # ", kMarkingWidth, ' ');
    choice = ChooseFromPopup(items, kMarkingWidth, 1);
    if (choice <= 0) return;
  }
  if (choice == 1) {
    SetSequenceInsertion(false);
    (void)MarkFieldsForChange("Mark fields to be changed on printing", "REPLACE VALUES");
    return;
  }
  // Insertion mode is on while the fields are marked and is taken back if the marking is given up
  // or leaves no field marked.
  SetSequenceInsertion(true);
  p.InsertionOn = MarkFieldsForChange("Select field to receive Presort Data", "MARK LABELS") &&
                  FieldChanges.marks_present;
  if (!p.InsertionOn) SetSequenceInsertion(false);
  // With insertion on the presort data goes into the records in place of printed labels, so output
  // is held back exactly as long as insertion lasts.
  LabelUnit.OutputSuppressed = p.InsertionOn;
  ShowInsertionState(p.InsertionOn);
}

void PresortToolsMenu() {
  LabelProgramState& p = LabelProgram;
  const int choice = ChooseFromScreenMenu(kToolsMenuScreen);
  switch (choice) {
    case kToolSampleLabels:
      if (AskLabelDestination()) PrintSampleLabels();
      break;
    case kToolOrderReport: EditLabelOrderReport(p.Copies); break;
    case kToolRepeats:
      AskRepeats(kRepeatLabelsTitle);
      ShowRepeatState();
      break;
    case kToolSackLabels:
      if (PresortNeeded("Print Sack Labels")) PrintSackLabelsTool(false);
      break;
    case kToolFacingSlips:
      // Facing slips use the sack label tool with its flag set, and the same name in the message.
      if (PresortNeeded("Print Sack Labels")) PrintSackLabelsTool(true);
      break;
    case kToolDocumentation:
      if (PresortNeeded("Print Zip Totals")) PrintPresortDocumentation();
      break;
    case kToolSackTotals:
      if (PresortNeeded("Print Sack Totals")) PrintSackTotalsReport();
      break;
    case kToolSackSummary:
      if (PresortNeeded("Print Sack Totals")) PrintTraySackSummary();
      break;
    case kToolZoneStatement:
      // The zone statement needs a second class run and then a zone table. Without the table the
      // operator can answer Y to go and build it, and nothing is printed this time.
      if (!p.SecondClassRun) {
        ShowMessage(kNeedsPresortMessage, "Print 2nd Class Zone");
      } else if (!PresortPrint.PresortTables.ZonesPresent) {
        if (ShowMessage(kNoZoneTableMessage) == 'Y') ZoneTableBuilder();
      } else {
        PrintZoneStatement();
      }
      break;
    case kToolZoneTable: ZoneTableBuilder(); break;
    case kToolScfSummary:
      if (p.ThirdClassRun) ScfDistributionTool();
      break;
    case kToolInkjetMessage: ChooseInkjetMessage(); break;
    case kToolCleanup: EditCleanupOptions(); break;
    case kToolPositionMode:
      // The switch applies to disk output alone; with any other output the key only clicks.
      if (LabelRun.disk_output) LabelProgram.PositionConstant = !LabelProgram.PositionConstant;
      else Click();
      break;
    case kToolMarkLabels: MarkLabels(); break;
    case kToolPausePrinter: PausePrinter(); break;
    case kToolCrDistribution:
      if (PresortNeeded("CR Distribution")) PrintCarrierRouteDocumentation();
      break;
    case kToolOverflowTrays:
      if (PresortNeeded("Tray-Based Presort")) PrintOverflowTrayDocumentation();
      break;
    case kToolFormSequence: FormSequence(); break;
    // A menu left without a choice ends here and changes nothing.
    default: break;
  }
}

}  // namespace labrp
