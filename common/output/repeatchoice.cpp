// The repeat choice on the list's record screen.
#include "common/output/repeatchoice.h"

#include <string>
#include <vector>

#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/recordentry.h"
#include "common/listdata/screenfields.h"
#include "common/output/labelrun.h"
#include "common/screen/definitions.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"

namespace {

// The code lets the user choose what sets how often an item prints: a field of the record or a
// fixed count. AskRepeats shows the record screen with the possible fields lit and lets keys move
// among them; without such fields it goes directly to AskRepeatCount. Both paths hand the result
// to SetRepeatChoice, and ShowRepeatChoice later reads it back from LabelRun for the status text.
constexpr int kAnyCharacterClass = 1;
constexpr int kCandidateBackground = 2;  // green: apart from the screen's own cyan bars

}  // namespace

bool CanHoldRepeatCount(const DefinitionField& field) {
  const FieldType type = TypeOfField(field);
  return IsInputField(field) && (type == FieldType::NumericField || type == FieldType::DigitsField ||
                                 type == FieldType::CalculatedField);
}

namespace {

void DrawCandidates(const std::vector<DefinitionField*>& fields, const DefinitionField* current) {
  for (const DefinitionField* field : fields) {
    // The current field is left out here and drawn last with the flag set, so exactly one bar
    // carries it.
    if (field != current) DrawFieldBar(*field, kCandidateBackground, false);
  }
  if (current != nullptr) DrawFieldBar(*current, kCandidateBackground, true);
}

// Only calculated fields keep the skip marks they had.
void KeepCalculatedSkipMarks() {
  WalkFieldRing(Screens.RecordScreen.FieldRing, [](DefinitionField* field) {
    if (IsInputField(*field) && TypeOfField(*field) != FieldType::CalculatedField) field->SkipMark = 0;
    return false;
  });
}

}  // namespace

void ShowRepeatChoice(int column) {
  constexpr int kRow = 23;
  const LabelRunState& run = LabelRun;
  if (run.repeat_count > 1) {
    // With the number at width 6 this text is 18 characters, as are the two below, so a new choice
    // fully overwrites the old one.
    WriteStringAt(column, kRow, 15, 4, "Use " + LongToStrGrouped(run.repeat_count, 6) + " Repeats");
  } else if (run.repeat_field != nullptr) {
    WriteStringAt(column, kRow, 15, 4, "Use Repeats       ");
  } else {
    WriteStringAt(column, kRow, 11, 1, "Do Not Use Repeats");
  }
}

void AskRepeatCount() {
  std::uint8_t key = 0;
  const std::string text =
      PromptLine(kRepeatsHelp, kRepeatCountPrompt, std::to_string(LabelRun.repeat_count), 6, kAnyCharacterClass, key);
  // F10 leaves both count and field untouched.
  if (key == kKeyF10) return;
  SetRepeatChoice(LabelRun.repeat_field, StrToLong(text));
}

void AskRepeats(std::string_view title) {
  const std::vector<DefinitionField*> fields = RepeatFieldCandidates();
  if (fields.empty()) {
    AskRepeatCount();
    return;
  }
  const std::string topic = Windows.HelpTopicName;
  Windows.HelpTopicName = std::string(kRepeatsHelp);
  // Only this copy gets the new title; the shared record screen keeps its own.
  DefinitionHeaderFields window = Screens.RecordScreen;  // the ring stays the record screen's
  window.Title = std::string(title);
  OpenWindow(window, true);
  DrawScreenFields(window, Screens.RecordScreen.FieldRing);
  ShowStatusLine("Return/F2 Use The Lit Field   F7 Fixed Count   F9 No Field   F1 Help   F10 Exit");
  DefinitionField* field = LabelRun.repeat_field;
  // A remembered field that cannot hold a count gives way to the first candidate, which exists
  // because the empty list returned above.
  if (field == nullptr || !CanHoldRepeatCount(*field)) field = fields.front();
  for (bool done = false; !done;) {
    DrawCandidates(fields, field);
    WaitForKey();
    if (!Keyboard.KeyEvent.Extended) continue;
    switch (const std::uint8_t key = Keyboard.KeyEvent.code) {
      case kKeyReturn:
      case kKeyF2:
        // The count goes back to 1 because a count above 1 would win over the field.
        SetRepeatChoice(field, 1);
        done = true;
        break;
      case kKeyF7:
        // The window closes afterwards even if the count prompt was left with F10.
        AskRepeatCount();
        done = true;
        break;
      case kKeyF9:
        // Only the field is dropped; the count is passed on as it was.
        SetRepeatChoice(nullptr, LabelRun.repeat_count);
        done = true;
        break;
      case kKeyF1: ShowContextHelp(); break;
      case kKeyF10: done = true; break;
      // Other keys are treated as movement, with the same test as the candidates, so the cursor
      // stays on usable fields.
      default: field = NextFieldWhere(Screens.RecordScreen, field, key, CanHoldRepeatCount); break;
    }
  }
  CloseWindow(window);
  Windows.HelpTopicName = topic;
  KeepCalculatedSkipMarks();
}
