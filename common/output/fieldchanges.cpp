/*
 * Lets an operator or a batch script mark fields of the record screen and then writes a constant
 * or a computed value into those fields of one record after another. Marking borrows
 * ListDatabase.RecordBuffer as a blank form: the typed constants land there, are copied to
 * FieldChanges.replacement, and the caller's record is put back. ApplyFieldChanges then alters and
 * writes the current record, noting its old index keys when they change. The index files keep the
 * old keys until FinishFieldChanges moves the entries, so it has to follow the last
 * ApplyFieldChanges. The sequence mode decides which kind of mark is applied and has to be set
 * before marking.
 */
#include "common/output/fieldchanges.h"

#include <algorithm>
#include <cctype>

#include "common/listdata/batch.h"
#include "common/listdata/fields.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/recordentry.h"
#include "common/listdata/screenfields.h"
#include "common/output/labelrun.h"
#include "common/output/presortlabels.h"
#include "common/output/presortselect.h"
#include "common/screen/dates.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"

namespace {

constexpr int kCancelMarkingMessage = kMessage37;
constexpr std::uint8_t kNoCodeCalculation = 0;  // byte 97 of a calculated field: nothing to keep

// Look-up fields are refused in sequence mode only; a constant can go into one, and CopyConstant
// then writes just its code.
[[nodiscard]] bool CannotBeMarked(const DefinitionField& field, bool sequence_mode) {
  const FieldType type = TypeOfField(field);
  if (type == FieldType::CalculatedField && field.KindFields[2] == kNoCodeCalculation) return true;
  if (type == FieldType::MatchCodeField) return true;
  return sequence_mode && type == FieldType::LookUpField;
}

// The pointer leads into the marks vector, so it is stale after the next SetMark, which erases and
// appends.
FieldMark* MarkOf(DefinitionField* field) {
  auto it = std::find_if(FieldChanges.marks.begin(), FieldChanges.marks.end(),
                         [&](const FieldMark& m) { return m.field == field; });
  return it == FieldChanges.marks.end() ? nullptr : &*it;
}

// Dropping the old mark first keeps at most one mark for a field. Marking a field again moves it
// to the end of the list, which is the order ApplyFieldChanges writes in.
void SetMark(DefinitionField* field, bool on, bool computed, ComputedValue kind) {
  std::vector<FieldMark>& marks = FieldChanges.marks;
  std::erase_if(marks, [&](const FieldMark& m) { return m.field == field; });
  if (on) marks.push_back({field, computed, kind});
}

// The screen's skip marks for the dialog; the old ones come back after it.
std::vector<std::uint8_t> SetDialogSkipMarks(bool sequence_mode) {
  // Holds one value for every node of the ring, input field or not, because RestoreSkipMarks
  // matches values to nodes by position alone. The ring must not change in between.
  std::vector<std::uint8_t> before;
  WalkFieldRing(Screens.RecordScreen.FieldRing, [&](DefinitionField* node) {
    before.push_back(node->SkipMark);
    if (IsInputField(*node)) node->SkipMark = CannotBeMarked(*node, sequence_mode) ? 1 : 0;
    return false;
  });
  return before;
}

void RestoreSkipMarks(const std::vector<std::uint8_t>& before) {
  std::size_t i = 0;
  WalkFieldRing(Screens.RecordScreen.FieldRing, [&](DefinitionField* node) {
    if (i < before.size()) node->SkipMark = before[i++];
    return false;
  });
}

void ClearRecordValues() {
  // The whole buffer is blanked before the header bytes are zeroed; the other way round the blanks
  // would overwrite the header.
  std::fill(ListDatabase.RecordBuffer.begin(), ListDatabase.RecordBuffer.end(), std::uint8_t{' '});
  std::fill_n(ListDatabase.RecordBuffer.begin(), kListRecordHeaderSize, std::uint8_t{0});
}

// A field as the dialog shows it: a computed mark's name in its place.
void DrawMarkedField(DefinitionField& field, bool current) {
  const FieldMark* mark = MarkOf(&field);
  // The computed value's name stands in field.Text only while the field is drawn. The real text is
  // put back at the end, so the name never reaches the record.
  std::string saved = field.Text;
  if (mark != nullptr && mark->computed) {
    field.Text = PadRight(kComputedValueNames[static_cast<std::size_t>(mark->kind)], field.Length, ' ');
  }
  DrawRecordField(field);
  if (current) {
    const int column = Windows.WindowOriginColumn + std::max<int>(field.Column, 1);
    const int row = Windows.WindowOriginRow + field.Row;
    WriteOnPage(column, row, 0, 7, PadRight(field.Text.substr(0, field.Length), field.Length, ' '));
  }
  field.Text = saved;
}

void DrawAllFields(DefinitionField* current) {
  WalkFieldRing(Screens.RecordScreen.FieldRing, [&](DefinitionField* node) {
    if (IsInputField(*node)) DrawMarkedField(*node, node == current);
    return false;
  });
}

// The next field a movement key reaches, passing over fields that cannot be marked.
DefinitionField* NextMarkableField(DefinitionField* field, std::uint8_t key) {
  return NextFieldWhere(Screens.RecordScreen, field, key, [](const DefinitionField& next) { return next.SkipMark == 0; });
}

// Null when no input field can be marked; MarkFieldsForChange then runs no dialog and ends as done
// without marks. Relies on the skip marks set by SetDialogSkipMarks.
DefinitionField* FirstMarkableField() {
  return WalkFieldRing(Screens.RecordScreen.FieldRing,
                       [](DefinitionField* node) { return IsInputField(*node) && node->SkipMark == 0; });
}

[[nodiscard]] bool CancelConfirmed() {
  return ShowMessage(kCancelMarkingMessage) == 'Y';
}

enum class DialogEnd { Done, Cancelled };

// After every key that ends the editing of a field, its mark is worked out afresh: text marks it,
// and clearing the text unmarks it unless F3 forced it. So F3 on an empty field means "write
// blanks", and a second F3 there takes the mark away again.
DialogEnd RunConstantDialog(DefinitionField* field) {
  const bool extra_keys = RecordEntry.EditExtraKeys;
  RecordEntry.EditExtraKeys = true;
  DialogEnd end = DialogEnd::Done;
  // Fields F3 marked: written even when left empty (as blanks).
  std::vector<DefinitionField*> forced;
  for (;;) {
    DrawAllFields(field);
    const std::uint8_t key = EditField(*field, false);
    PutFieldText(*field);
    std::string text = field->Text;
    Trim(text);
    const auto at = std::find(forced.begin(), forced.end(), field);
    // Taken before the list changes, since both F3 tests below need the old state; otherwise a
    // field just removed would be added again at once.
    const bool was_forced = at != forced.end();
    if (key == kKeyF3 && was_forced) forced.erase(at);
    if (key == kKeyF3 && !was_forced) forced.push_back(field);
    const bool is_forced = std::find(forced.begin(), forced.end(), field) != forced.end();
    SetMark(field, !text.empty() || is_forced, false, ComputedValue::SequenceNumber);
    if (key == kKeyF2) break;
    if (key == kKeyF10) {
      if (CancelConfirmed()) {
        end = DialogEnd::Cancelled;
        break;
      }
      continue;
    }
    if (key == kKeyF1) {
      ShowContextHelp();
      continue;
    }
    if (key != kKeyF3) field = NextMarkableField(field, key);
  }
  // Both ways out of the loop are breaks, so the caller's setting comes back after a cancel too.
  RecordEntry.EditExtraKeys = extra_keys;
  return end;
}

DialogEnd RunSequenceDialog(DefinitionField* field) {
  for (;;) {
    DrawAllFields(field);
    WaitForKey();
    if (!Keyboard.KeyEvent.Extended) continue;
    const std::uint8_t key = Keyboard.KeyEvent.code;
    if (key >= kKeyF3 && key <= kKeyF9) {
      // The distance from F3 is the value's number: F3 gives 0, F5 gives 2. ComputedValue and
      // kComputedValueNames therefore have to stay in the order of the keys.
      const auto kind = static_cast<ComputedValue>(key - kKeyF3);
      const FieldMark* mark = MarkOf(field);
      // The same key again removes the mark, while another key replaces the field's kind.
      SetMark(field, mark == nullptr || mark->kind != kind, true, kind);
    } else if (key == kKeyF1) {
      ShowContextHelp();
    } else if (key == kKeyF2) {
      return DialogEnd::Done;
    } else if (key == kKeyF10) {
      if (CancelConfirmed()) return DialogEnd::Cancelled;
    } else {
      field = NextMarkableField(field, key);
    }
  }
}

// Step 5 of the marking: the constants kept and the marks in force.
void EndMarking() {
  // Must run while RecordBuffer still holds the typed constants, before the caller's record is
  // restored. Without marks the old replacement stays, but marks_present keeps ApplyFieldChanges
  // from using it.
  FieldChanges.marks_present = !FieldChanges.marks.empty();
  if (FieldChanges.marks_present) FieldChanges.replacement = ListDatabase.RecordBuffer;
}

// A reference of digits counts input fields from 1, so "0" finds nothing. Other text is matched
// without regard to case against the start of the labels, and the first match in ring order wins:
// "zip" finds "ZIP CODE". Null when nothing fits.
[[nodiscard]] DefinitionField* FieldByReference(std::string_view reference) {
  std::string ref(reference);
  Trim(ref);
  if (ref.empty()) return nullptr;
  const bool number = AllDigits(ref);
  // Six digits at most keep std::stoi within the range of int; a longer number would make it
  // throw.
  const int wanted = number ? std::stoi(ref.substr(0, 6)) : 0;
  const std::string prefix = UpperCase(ref);
  int item = 0;
  int input = 0;
  return WalkFieldRing(Screens.RecordScreen.FieldRing, [&](DefinitionField* node) {
    // Counts every node, since labels are looked up by ring position, while input counts only the
    // fields a number can refer to.
    ++item;
    if (!IsInputField(*node)) return false;
    ++input;
    if (number) return input == wanted;
    return UpperCase(ScreenFieldLabel(Screens.RecordScreen, item)).starts_with(prefix);
  });
}

[[nodiscard]] int MarkedWidth(const DefinitionField& field, bool computed) {
  if (!computed && TypeOfField(field) == FieldType::LookUpField) return static_cast<int>(kLookupCodeWidth);
  return field.Length;
}

// RecordOffset counts from 1. A field that starts inside the record header is left alone, and one
// that runs past the buffer is cut: with Length 5 and 3 bytes left, 3 are written. Shorter values
// are filled with blanks, so nothing of the old value remains.
void PutIntoRecord(const DefinitionField& field, std::string_view value) {
  const int offset = field.RecordOffset - 1;
  const int length = std::min<int>(field.Length, static_cast<int>(kRecordBufferSize) - offset);
  if (offset < static_cast<int>(kListRecordHeaderSize) || length <= 0) return;
  const std::string text = PadRight(value.substr(0, static_cast<std::size_t>(length)), length, ' ');
  std::copy(text.begin(), text.end(), ListDatabase.RecordBuffer.begin() + offset);
}

// Copies from the same offset of the replacement record. For a look-up field only the code's width
// is copied, and the bytes behind it stay as they are.
void CopyConstant(const DefinitionField& field) {
  const int offset = field.RecordOffset - 1;
  const int length = std::min(MarkedWidth(field, false), static_cast<int>(kRecordBufferSize) - offset);
  if (offset < static_cast<int>(kListRecordHeaderSize) || length <= 0) return;
  std::copy_n(FieldChanges.replacement.begin() + offset, length, ListDatabase.RecordBuffer.begin() + offset);
}

// Built from the record now in RecordBuffer, so the right record has to be loaded first. Slots
// past IndexCount stay empty and compare equal.
std::array<std::string, kIndexSlots> CurrentIndexKeys() {
  std::array<std::string, kIndexSlots> keys;
  for (int k = 1; k <= BTree.ListKeySegments.IndexCount && k <= kIndexSlots; ++k) {
    keys[static_cast<std::size_t>(k - 1)] = BuildIndexKey(k);
  }
  return keys;
}

}  // namespace

void InitFieldChanges() { FieldChanges = {}; }

// Either way the numbering starts again at 1. Switching off also drops the marks, so
// ApplyFieldChanges does nothing until fields are marked again.
void SetSequenceInsertion(bool on) {
  FieldChanges.sequence_mode = on;
  FieldChanges.counter = 1;
  if (!on) {
    FieldChanges.marks.clear();
    FieldChanges.marks_present = false;
  }
}

// False only after a confirmed cancel; ending with F2 and no marks returns true. In a batch run no
// window opens and the marks come from the script variables.
bool MarkFieldsForChange(std::string_view window_title, std::string_view help_name) {
  FieldChangeState& fc = FieldChanges;
  const bool sequence_mode = fc.sequence_mode;
  const auto skip_marks = SetDialogSkipMarks(sequence_mode);
  const auto saved_record = ListDatabase.RecordBuffer;
  fc.marks.clear();
  fc.marks_present = false;
  ClearRecordValues();
  (void)TodayDosDate(fc.today);
  if (RunFlags.BatchRunActive) {
    MarkFieldsFromScript();
    ListDatabase.RecordBuffer = saved_record;
    RestoreSkipMarks(skip_marks);
    return true;
  }
  // Reloads the texts from the blanked buffer, so that the form does not open with the last
  // record's values.
  WalkFieldRing(Screens.RecordScreen.FieldRing, [](DefinitionField* node) {
    if (IsInputField(*node)) node->Text = GetFieldText(node, false, true, false);
    return false;
  });
  const std::string topic = Windows.HelpTopicName;
  Windows.HelpTopicName = std::string(help_name);
  DefinitionHeaderFields window = Screens.RecordScreen;  // the ring stays RecordScreen's
  window.Title = std::string(window_title);
  OpenWindow(window, true);
  DrawScreenFields(window, Screens.RecordScreen.FieldRing);
  ShowFunctionKeyBar(sequence_mode ? kSequenceMarkKeyBar : kConstantMarkKeyBar);
  DialogEnd end = DialogEnd::Done;
  if (DefinitionField* first = FirstMarkableField(); first != nullptr) {
    end = sequence_mode ? RunSequenceDialog(first) : RunConstantDialog(first);
  }
  // Cleared before EndMarking, which then finds no marks and leaves marks_present false.
  if (end == DialogEnd::Cancelled) fc.marks.clear();
  EndMarking();
  CloseWindow(window);
  Windows.HelpTopicName = topic;
  ListDatabase.RecordBuffer = saved_record;
  RestoreSkipMarks(skip_marks);
  return end == DialogEnd::Done;
}

void MarkFieldsFromScript() {
  std::vector<std::string> values;
  for (int n = 1; n <= kMostBatchVariables; ++n) values.push_back(BatchVariableText(n));
  MarkFieldsFromValues(values);
}

// Each value is split at its first hyphen: "3-A-12" puts "A-12" into the third input field.
// Nothing after the hyphen still marks the field, which is then written as blanks; a value without
// a hyphen, or starting with one, is passed over. The record buffer must have been cleared before,
// as EndMarking keeps all of it.
void MarkFieldsFromValues(std::span<const std::string> values) {
  for (const std::string& value : values) {
    const std::size_t dash = value.find('-');
    if (dash == std::string::npos || dash == 0) continue;
    DefinitionField* field = FieldByReference(std::string_view(value).substr(0, dash));
    if (field == nullptr || CannotBeMarked(*field, false)) continue;
    field->Text = value.substr(dash + 1);
    PutFieldText(*field);
    SetMark(field, true, false, ComputedValue::SequenceNumber);
  }
  EndMarking();
}

// A counter of 42 in a field of 6 gives four blanks and "42", or with destination letter B "B",
// three blanks and "42". The other kinds return the text last left by the label run, unpadded;
// PutIntoRecord fits it to the field.
std::string ComputedFieldValue(ComputedValue kind, int length) {
  const PresortLabelState& labels = PresortLabels;
  switch (kind) {
    case ComputedValue::SequenceNumber: {
      const std::string number = std::to_string(FieldChanges.counter);
      if (DestinationEntryActive() && length > 1) {
        return std::string(1, PresortSelect.destination_letter) + PadLeft(number, length - 1, ' ');
      }
      return PadLeft(number, length, ' ');
    }
    case ComputedValue::Endorsement: return labels.last_endorsement;
    case ComputedValue::SackMark: return labels.last_sack;
    case ComputedValue::PackMark: return labels.last_pieces;
    case ComputedValue::SackPackNumber: return labels.last_sack_pack;
    case ComputedValue::ZipPlus4Dp: return LabelRun.last_zip_plus4_text;
    case ComputedValue::Zone: return LabelRun.last_zone_text;
  }
  return {};
}

void ApplyFieldChanges() {
  FieldChangeState& fc = FieldChanges;
  if (!fc.marks_present || !ListDatabase.ListDataFile.Open) return;
  // Has to be taken before any field is written, because the keys come from the buffer being
  // changed.
  const auto keys_before = CurrentIndexKeys();
  for (const FieldMark& mark : fc.marks) {
    if (fc.sequence_mode && mark.computed) {
      PutIntoRecord(*mark.field, ComputedFieldValue(mark.kind, mark.field->Length));
    } else if (!fc.sequence_mode && !mark.computed) {
      CopyConstant(*mark.field);
    }
  }
  // Once a record, not once a mark: two sequence fields of the same record get the same number.
  if (fc.sequence_mode) ++fc.counter;
  if (!ListDatabase.ListDataFile.Dbase && LayoutHistoryOn(ActiveLayout())) {
    ListRecordHeader header = DecodeListRecordHeader(ListDatabase.RecordBuffer);
    header.ChangeCode = 'M';
    header.ChangedDate = fc.today;
    EncodeListRecordHeader(header, ListDatabase.RecordBuffer);
  }
  WriteRecord(ListDatabase.ListDataFile, ListDatabase.CurrentRecordNumber, ListDatabase.RecordBuffer);
  // An entry already there is not overwritten, so a record changed twice keeps the keys from
  // before its first change, which are the ones still in the index files.
  if (CurrentIndexKeys() != keys_before) fc.keys_before.emplace(ListDatabase.CurrentRecordNumber, keys_before);
}

void FinishFieldChanges() {
  FieldChangeState& fc = FieldChanges;
  if (fc.keys_before.empty()) return;
  const auto saved_record = ListDatabase.RecordBuffer;
  const std::uint32_t saved_number = ListDatabase.CurrentRecordNumber;
  for (const auto& [record, before] : fc.keys_before) {
    // The new keys come from the record as it now stands in the file, so several changes to one
    // record end in a single move for each index.
    ReadRecord(ListDatabase.ListDataFile, record, ListDatabase.RecordBuffer);
    ListDatabase.CurrentRecordNumber = record;
    const auto after = CurrentIndexKeys();
    for (int k = 1; k <= BTree.ListKeySegments.IndexCount && k <= kIndexSlots; ++k) {
      const auto i = static_cast<std::size_t>(k - 1);
      // An index whose key came out the same is not touched.
      if (after[i] == before[i]) continue;
      IndexFile& file = BTree.ListIndexFiles[i];
      // Failures end the program through the index unit's handler.
      (void)RemoveIndexEntry(file, record, before[i]);
      (void)InsertIndexEntry(file, record, after[i]);
    }
  }
  fc.keys_before.clear();
  ListDatabase.RecordBuffer = saved_record;
  ListDatabase.CurrentRecordNumber = saved_number;
}
