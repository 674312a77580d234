// The transfer layout editor: the destination layout filled from the
// current source record, where the operator says for each destination
// field where its value comes from: a piece of the input buffer picked in
// the buffer browser or typed as a start and a length (a line or field
// number for line-shaped sources), a constant, a join of several pieces or
// a word of a split. After every change the destination record is built
// again and shown, so the operator sees the result on real data and can
// page through the source.
#include <algorithm>
#include <optional>

#include "common/listdata/cleanup.h"
#include "common/listdata/directory.h"
#include "common/listdata/fields.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/recordentry.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/masks.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "transfer/parsing.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {

constexpr int kEditorBar = 45;
constexpr int kBrowserBar = 46;
constexpr int kSplitBar = 49;
// The bar of the transfer input box (52 is the coding settings' bar).
constexpr int kInputBoxBar = 130;
constexpr int kJoinBar = 68;

constexpr int kEntryErrorMessage = kMessage67;
constexpr int kStartTransferMessage = kMessage95;
constexpr int kAlreadyMappedMessage = kMessage96;
constexpr int kTableFullMessage = kMessage97;
constexpr int kClearAllMessage = kMessage98;
constexpr int kClearAndAskMessage = kMessage99;
constexpr int kNoValuesMessage = kMessage143;

constexpr int kToolsWidth = 31;
constexpr int kDateFormatWidth = 27;
constexpr int kSplitMarkColor = 13;
constexpr char kSplitMarkChar = static_cast<char>(176);
constexpr char kControlShown = static_cast<char>(176);

// Alt letters and keys the key unit leaves without a name of its own.
constexpr std::uint8_t kKeyAltS = 0x1F, kKeyAltD = 0x20, kKeyAltF = 0x21, kKeyAltJ = 0x24, kKeyAltL = 0x26,
                       kKeyAltC = 0x2E, kKeyCtrlLeft = 0x73, kKeyCtrlRight = 0x74, kKeyCtrlPgDn = 0x76,
                       kKeyCtrlPgUp = 0x84;
// ^F and ^A move a word on and back in the input buffer.
constexpr std::uint8_t kCtrlF = 6, kCtrlA = 1;

// No choice has the value 0, which EditorChoiceOf gives for keys that the main loop handles by
// themselves.
enum EditorChoice : int {
  kChoiceHelp = 1, kChoiceFinish = 2, kChoicePick = 3, kChoicePosition = 4, kChoiceConstant = 7, kChoiceTools = 8,
  kChoiceCancel = 10, kChoicePreviousRecord = 15, kChoiceNextRecord = 16,
};
// The values follow the order of the lines in the menu of ChooseTransferTool, whose answer is
// compared with them; a new tool must be added at the same place in both.
enum TransferTool : int {
  kToolJoin = 1, kToolSplit, kToolRecordLength, kToolClearAll, kToolFilter, kToolConstant, kToolFileType,
};

// What the editor keeps between its calls.
struct EditorState {
  // Points into the field ring of the form and owns nothing. It is nullptr until
  // EditTransferSpecification places the cursor.
  DefinitionField* Current = nullptr;
  std::uint32_t Record = 1;     // the source record shown
  // Counted from 1 and moved on by BrowseInputBuffer after each piece taken, so mapping field
  // after field walks through the record.
  int DefaultStart = 1;         // where the next pick starts
  bool ShowControls = false;    // control characters shown as 176 in the browser
  // Enter repeats the last way of entry, which is either picking (F3) or typing the position (F4);
  // other choices do not change it.
  int LastEntryChoice = kChoicePick;
};
EditorState Editor;

// The helpers below all work on this form, while EditTransferSpecification creates the values from
// the layout it is given. Both must have the same input fields in the same order, as values are
// found by that order.
DefinitionHeader& Form() { return Screens.RecordScreen; }

// --- fields and their values --------------------------------------------------------------

std::vector<DefinitionField*> InputFields() {
  std::vector<DefinitionField*> fields;
  WalkFieldRing(Form().FieldRing, [&fields](DefinitionField* node) {
    if (IsInputField(*node)) fields.push_back(node);
    return false;
  });
  return fields;
}

// 1-based number of the field among the layout's input fields, 0 for none:
// the value of the field is the value at that place.
int FieldOrdinal(const DefinitionField* field) {
  // The same ordinal is stored in joins and splits as the name of a destination field, so it holds
  // only as long as the layout's input fields stay as they are.
  const std::vector<DefinitionField*> fields = InputFields();
  const auto at = std::find(fields.begin(), fields.end(), field);
  return at == fields.end() ? 0 : static_cast<int>(at - fields.begin()) + 1;
}

// The result points into Transfer.Run.Values and must be fetched again once the values are created
// anew. It is nullptr for a field that is no input field or has no value at its place.
TransferValue* ValueOf(const DefinitionField* field) {
  const int n = FieldOrdinal(field);
  if (n < 1 || static_cast<std::size_t>(n) > Transfer.Run.Values.size()) return nullptr;
  return &Transfer.Run.Values[static_cast<std::size_t>(n - 1)];
}

// The editor's marks on the destination fields, in memory only: HasValue
// (the auto-advance byte), Joined (the skip mark) and JoinHead (the
// required byte).
bool HasValue(const DefinitionField& field) { return field.AutoAdvance != 0; }
// Fields filled by a split carry this mark too, not only the heads of joins.
bool IsJoined(const DefinitionField& field) { return field.SkipMark != 0; }

bool IsType(const DefinitionField& field, FieldType type) { return field.FieldType == FieldTypeCode(type); }

// Field length plus the literals of its mask; a lookup field shows 4.
int DisplayWidth(const DefinitionField& field) {
  if (IsType(field, FieldType::LookUpField)) return 4;
  // A field of 5 with a mask of 2 literals gives 7, so a piece picked for it may take in the
  // punctuation of the source.
  return field.Length + (field.Mask != 0 ? MaskLiteralCount(field.Mask, field.Length) : 0);
}

// The lower bound of 1 matters: ClearTransferValues sets the length to 0, and the browser clamps
// positions to 0 up to the length minus 1, a range that must not be empty.
int RecordLength() { return std::clamp(Transfer.Source.Settings.SourceRecordLength, 1, static_cast<int>(kInputBufferSize)); }
// What the browser shows of the record: 20 lines of 78 at most.
int ViewLength() { return std::min(RecordLength(), static_cast<int>(kInputViewSize)); }

bool IsFieldNumberKind(int kind) { return kind == kDelimitedText || kind == kMergeFile; }
bool IsLineNumberKind(int kind) { return kind == kTapeLabelImage || kind == kLabelImageText; }

}  // namespace

// Rebuilds all marks from the values, joins and splits, which are the real data. It has to run
// after each change to these, since the cursor colour, the refusals of mapped fields and
// HasAnyValue go by the marks alone.
void SyncFieldMarks() {
  const std::vector<DefinitionField*> fields = InputFields();
  for (std::size_t k = 0; k < fields.size(); ++k) {
    // A length above 0 is what makes a value count as mapped, for a constant as well as for a
    // piece of the buffer.
    fields[k]->AutoAdvance = k < Transfer.Run.Values.size() && Transfer.Run.Values[k].Length > 0 ? 1 : 0;
    fields[k]->SkipMark = 0;
    fields[k]->Required = 0;
  }
  // Ordinals count from 1, and one outside the layout gives nullptr and is passed over.
  const auto field_of = [&fields](int ordinal) -> DefinitionField* {
    return ordinal >= 1 && static_cast<std::size_t>(ordinal) <= fields.size() ? fields[static_cast<std::size_t>(ordinal - 1)]
                                                                               : nullptr;
  };
  // The Flag of a piece node changes its meaning with its place. In a join the head holds the
  // destination's ordinal and the nodes tell whether a blank goes before the piece; in a split the
  // nodes hold the destination ordinals and the head tells whether words come from the end.
  for (const PieceList& join : Parsing.Joins) {
    if (DefinitionField* head = field_of(join.Head.Flag)) head->SkipMark = head->Required = 1;
  }
  for (const PieceList& split : Parsing.Splits) {
    for (const PieceNode& node : split.Nodes) {
      if (DefinitionField* field = field_of(node.Flag)) field->SkipMark = 1;
    }
  }
}

namespace {

// --- showing ---------------------------------------------------------------------------------

// Every input field shows the built record, high bits cleared; a match
// code field shows the key built for it.
void ShowRecordInForm() {
  WalkFieldRing(Form().FieldRing, [](DefinitionField* field) {
    if (!IsInputField(*field)) return false;
    // The record number does not come from the record buffer, so it is shown from the run's own
    // number, or blank when there is none.
    if (field->FieldType == kRecordNumberValueType) {
      // The record number the built record would be merged into.
      field->Text = Transfer.Run.MergeRecordNumber > 0 ? std::to_string(Transfer.Run.MergeRecordNumber) : "";
      DrawRecordField(*field);
      return false;
    }
    field->Text = GetFieldText(field, true, false, false);
    // Clearing the high bit turns the byte C1 into 41, the letter A. Only the text on the screen
    // is changed, not the record.
    for (char& c : field->Text) c = static_cast<char>(static_cast<std::uint8_t>(c) & 0x7F);
    DrawRecordField(*field);
    return false;
  });
}

void ShowCurrentField() {
  const DefinitionField* field = Editor.Current;
  if (field == nullptr) return;
  // Colour 2 marks a joined or split field, 14 one with a value of its own and 15 an empty one. A
  // calculated field does not take colour 2, so it shows only whether it has a value.
  const int fg = IsJoined(*field) && !IsType(*field, FieldType::CalculatedField) ? 2 : HasValue(*field) ? 14 : 15;
  const int width = IsType(*field, FieldType::LookUpField) ? 4 : field->Length;
  WriteOnPage(Windows.WindowOriginColumn + std::max<int>(field->Column, 1), Windows.WindowOriginRow + field->Row, fg, 0,
              PadRight(field->Text.substr(0, static_cast<std::size_t>(width)), width, ' '));
}

void ShowSourceRecordNumber() {
  // The padding to 30 wipes out the end of a longer number shown before.
  WriteStringAt(2, 2, 15, 0, PadRight("Source Record " + LongToStrGroupedTrim(static_cast<long>(Editor.Record), 10), 30, ' '));
}

// Builds the destination record from the input buffer and shows it.
void RefreshForm() {
  // The order counts: computed fields take their bytes from the record that has just been built,
  // and the form can be drawn only when they are filled in.
  BuildDestinationRecord(Transfer.Source.InputBuffer);
  FillComputedFields(Form());
  SyncFieldMarks();
  ShowRecordInForm();
  ShowSourceRecordNumber();
}

// Reads source record n; a record that is not there leaves the buffer and
// the record shown as they were.
bool ReadRecordShown(std::uint32_t n) {
  // The whole buffer is copied because a read that fails may already have changed it.
  const InputBufferBytes kept = Transfer.Source.InputBuffer;
  std::uint32_t at = n;
  // Only sources that are not sequential are checked against RecordCount; the end of a sequential
  // one shows itself by a read that fails. The tests come first, so a number out of range is never
  // asked of the source.
  if (n == 0 || (!IsSequentialKind(Transfer.Source.Settings.SourceType) && n > Transfer.Source.RecordCount) ||
      !ReadSourceRecord(Transfer.Source, at)) {
    Transfer.Source.InputBuffer = kept;
    return false;
  }
  Editor.Record = at;
  return true;
}

// Back to source record 1: a sequential source that was read from is
// opened again.
void RewindSource() {
  // A sequential source cannot step back, so once something has been read the way to record 1 is
  // to open it anew. Other sources are reopened only when they are closed.
  if (!Transfer.Source.Open || (IsSequentialKind(Transfer.Source.Settings.SourceType) && Transfer.Source.NextSequential > 1)) {
    std::string problem;
    if (!OpenTransferSource(Transfer.Source, problem)) ShowMessage(kMessage142, problem);
  }
  Editor.Record = 1;
  // A failed read puts the former buffer back, which may belong to another source or record
  // length. Blanks take its place, so the form shows an empty record.
  if (!ReadRecordShown(1)) Transfer.Source.InputBuffer.fill(' ');
  RefreshForm();
}

// Gives false when there is no such record or the source cannot go back; the callers then beep.
// Only the buffer changes here, and the form follows with the next RefreshForm.
bool StepRecord(bool forward) {
  const bool sequential = IsSequentialKind(Transfer.Source.Settings.SourceType);
  if (!forward && (sequential || Editor.Record <= 1)) return false;
  return ReadRecordShown(forward ? Editor.Record + 1 : Editor.Record - 1);
}

// --- small dialogs ----------------------------------------------------------------------------

// A prompt; nullopt for F10.
std::optional<std::string> Ask(std::string_view help, std::string_view text, std::string_view default_text, int width) {
  std::uint8_t end_key = 0;
  std::string answer = PromptLine(help, text, default_text, width, 1, end_key);
  // F10 is kept apart from an empty answer, which comes back as an empty string.
  if (end_key == kKeyF10) return std::nullopt;
  Trim(answer);
  return answer;
}

// The month-first question of a date field: 200 for MO/DA/YR, else the
// field's own type.
std::uint8_t AskDateFormat(const DefinitionField& field) {
  if (!IsType(field, FieldType::DateField)) return field.FieldType;
  const std::string menu = PopupText("Date Format In Source File", kDateFormatWidth, {"MO/DA/YR", "YR/MO/DA"});
  Windows.HelpTopicName = "DATE TRANSFER";
  // Anything but the first line keeps the field's own type, so leaving the popup without a choice
  // does the same as YR/MO/DA.
  return ChooseFromPopup(menu, kDateFormatWidth, 1) == 1 ? kMonthFirstDateType : field.FieldType;
}

// The value of a destination field taken from the input buffer.
void SetPieceValue(DefinitionField& field, int start, int length) {
  TransferValue* value = ValueOf(&field);
  if (value == nullptr) return;
  // A start of 1 or more is a place in the input buffer; -1 is kept for constants and 0 for no
  // value.
  value->RecordOffset = static_cast<std::int16_t>(start);
  // The length is stored in one byte, so it is held to 0-255 before the cast instead of wrapping
  // around.
  value->Length = static_cast<std::uint8_t>(std::clamp(length, 0, 255));
  value->DestinationWidth = field.Length;
  value->DestinationOffset = field.RecordOffset;
  value->FieldType = AskDateFormat(field);
  if (!IsType(field, FieldType::CalculatedField)) value->Mask = field.Mask;
  // The mark is set at once, so HasValue is right even before the next SyncFieldMarks.
  field.AutoAdvance = value->Length > 0 ? 1 : 0;
}

// Length 0 is what makes the value unmapped, and offset 0 removes the -1 of a constant. The
// value's text is left alone, and joins and splits are not touched; ClearTransferValue sees to
// those.
void UnmapValue(DefinitionField& field) {
  if (TransferValue* value = ValueOf(&field)) {
    value->Length = 0;
    value->DestinationWidth = 0;
    value->RecordOffset = 0;
  }
  field.AutoAdvance = 0;
}

// The transfer input box: a start and a length of 4 digits each, placed
// below the field (above it from row 20 on). False for F10.
bool EditTransferInputBox(const DefinitionField* near, int& start, int& length) {
  // This place is used when no field is given, as for the source of a split.
  int row = 10, column = 28;
  if (near != nullptr) {
    const int field_row = Windows.WindowOriginRow + near->Row;
    // The box is 4 rows high. For a field on row 20 it covers rows 16-19 and ends just above the
    // field; for one on row 19 it starts at row 22.
    row = field_row >= 20 ? field_row - 4 : field_row + 3;
    // Column 54 is the furthest start, where the box of 25 columns ends at column 78.
    column = std::min(Windows.WindowOriginColumn + near->Column + 2, 54);
  }
  DefinitionHeader box;
  DefineWindow(box, "Enter Transfer Values", column, column + 24, row, row + 3, 1, 14, 1, 15, 1, true,
               "TRANSFER INPUT");
  OpenWindow(box, true);
  WriteInTextWindow(1, 1, " Start Position");
  WriteInTextWindow(1, 2, " Field Length");
  std::array<DefinitionField, 2> inputs;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    inputs[k].Kind = kInputItem;
    inputs[k].Column = 18;
    inputs[k].Row = static_cast<std::uint8_t>(k + 1);
    inputs[k].Length = 4;
    inputs[k].CharClass = 4;
    inputs[k].Color = 14;
    inputs[k].Background = 0;
    inputs[k].Text = PadLeftBlanks(std::to_string(k == 0 ? start : length), 4);
    DrawRecordField(inputs[k]);
  }
  ShowFunctionKeyBar(kInputBoxBar);
  std::size_t at = 0;
  std::uint8_t key = 0;
  for (;;) {
    key = EditField(inputs[at], false);
    if (key == kKeyF10 || key == kKeyF2) break;
    // Enter accepts the box only from the length; from the start position it moves on to the
    // length. F2 accepts from either.
    if (key == kKeyReturn && at == 1) break;
    at = key == kKeyUp || key == kKeyShiftTab ? 0 : key == kKeyDown || key == kKeyReturn || key == kKeyTab ? 1 : at;
  }
  CloseWindow(box);
  if (key == kKeyF10) return false;
  // The caller's values are written only after F10 is ruled out, so a cancelled box leaves them as
  // they were.
  start = static_cast<int>(TextToInt(inputs[0].Text));
  length = static_cast<int>(TextToInt(inputs[1].Text));
  return true;
}

// A line or field number of a line-shaped source: its start, 0 for F10.
int AskLineNumber(std::string_view what) {
  for (;;) {
    const auto answer = Ask("RELATIVE OFFSET", "Enter " + std::string(what) + " Number :", "", 2);
    if (!answer) return 0;
    const long n = TextToInt(*answer);
    if (n >= 1 && n <= kInputLines) return static_cast<int>((n - 1) * kInputLineWidth + 1);
    ShowMessage(kEntryErrorMessage, "Field Number Must be Between 1-" + std::to_string(kInputLines));
  }
}

// A start and length typed into the input box, checked against the record:
// false for F10; both 0 are given back as they are.
bool AskStartAndLength(const DefinitionField* near, int most_length, int& start, int& length) {
  const int record = RecordLength();
  for (;;) {
    // After a refused entry the box opens again with the numbers just typed, as start and length
    // still hold them.
    if (!EditTransferInputBox(near, start, length)) return false;
    // Two zeros mean no piece at all: EditRelativeOffset removes the value, and EnterSplitSource
    // reports that no source was given.
    if (start == 0 && length == 0) return true;
    if (start < 1 || start > record) {
      ShowMessage(kEntryErrorMessage, "Starting Position Must be Between 1-" + std::to_string(record));
      continue;
    }
    // The last position is start + length - 1 and may equal the record length: in a record of 100
    // a piece from 96 can have 5 characters, not 6.
    if (length < 1 || length > most_length || start + length - 1 > record) {
      ShowMessage(kEntryErrorMessage,
                  "Field Length Must Be Less Than " + std::to_string(std::min(most_length, record - start + 1)));
      continue;
    }
    return true;
  }
}

// --- the input buffer browser -----------------------------------------------------------------

struct Pick {
  // When neither Taken nor Finished is set, the operator left with F10. Start, counted from 1, and
  // Length are filled in only for a piece that was taken.
  bool Taken = false;
  bool AfterBlank = false;  // join mode: Space or F4
  bool Finished = false;    // join mode: F2
  int Start = 0;
  int Length = 0;
};

// Position counts from 0 here and is shown from 1: position 160 with length 5 reads 161 and 165,
// or field 3 for the kinds shown by field. Both forms add 27 characters before the length, which
// keeps it under the Len heading.
std::string BrowserHead(const DefinitionField& field, int position, int length) {
  const int kind = Transfer.Source.Settings.SourceType;
  const TransferValue* value = ValueOf(&field);
  std::string head = PadRight(value != nullptr ? value->Text.substr(0, 30) : "", 38, ' ');
  head += PadLeftBlanks(LongToStrGroupedTrim(static_cast<long>(Editor.Record), 10), 6);
  if (kind == kDelimitedText || kind == kMergeFile || kind == kAddressRecords) {
    head += PadLeftBlanks(std::to_string(position / kInputLineWidth + 1), 12) + std::string(15, ' ');
  } else {
    head += PadLeftBlanks(std::to_string(position + 1), 12) + PadLeftBlanks(std::to_string(position + length), 9);
    head += std::string(6, ' ');
  }
  head += PadLeftBlanks(std::to_string(length), 3);
  return head;
}

void ShowInputBuffer(const DefinitionField& field, int position, int length) {
  const int kind = Transfer.Source.Settings.SourceType;
  const int record = ViewLength();
  WriteInTextWindow(1, 1,
                    kind == kDelimitedText || kind == kMergeFile || kind == kAddressRecords
                        ? "Field                                 Rec #        Field               Len"
                        : "Field                                 Rec #        Start      End      Len");
  WriteInTextWindow(1, 2, PadRight(BrowserHead(field, position, length), kInputLineWidth, ' '));
  // Rounded up, so the last line may be partly filled: 100 characters need 2 lines of 78. The rows
  // after it are still written, as blanks.
  const int lines = std::min((record + kInputLineWidth - 1) / kInputLineWidth, kInputLines);
  for (int line = 0; line < kInputLines; ++line) {
    std::string text(kInputLineWidth, ' ');
    for (int col = 0; col < kInputLineWidth && line < lines; ++col) {
      const int at = line * kInputLineWidth + col;
      if (at >= record) break;
      const auto c = Transfer.Source.InputBuffer[static_cast<std::size_t>(at)];
      // A zero byte is a blank in either mode; only the other codes below 32 change with F3. The
      // input buffer itself stays as it is.
      text[static_cast<std::size_t>(col)] = c == 0 ? ' ' : c < 32 ? (Editor.ShowControls ? kControlShown : ' ')
                                                                   : static_cast<char>(c);
    }
    const int row = Windows.WindowOriginRow + 3 + line;
    const int left = Windows.WindowOriginColumn + 1;
    WriteOnPage(left, row, 15, 1, text);
    // The marked piece in reverse.
    const int from = std::max(position, line * kInputLineWidth);
    // The marked piece is cut to each line in turn, so one that runs over a line end is marked on
    // both. From position 75 with length 6 it covers columns 75-77 of the first line and 0-2 of
    // the second.
    const int to = std::min(position + length, (line + 1) * kInputLineWidth);
    if (line < lines && from < to) {
      WriteOnPage(left + from - line * kInputLineWidth, row, 0, 7,
                  text.substr(static_cast<std::size_t>(from - line * kInputLineWidth), static_cast<std::size_t>(to - from)));
    }
  }
  GotoXY(Windows.WindowOriginColumn + 1 + position % kInputLineWidth, Windows.WindowOriginRow + 3 + position / kInputLineWidth);
}

// Other punctuation, such as a hyphen or an apostrophe, belongs to the word.
bool IsWordGap(std::uint8_t c) { return c == ' ' || c == ',' || c == '.' || c == 0; }

// Skips the rest of the word and then the gap: in "JOHN SMITH" position 0 leads to 5. Without a
// further word it stops on the last position of the record.
int NextWord(int position, int record) {
  auto byte = [](int at) { return Transfer.Source.InputBuffer[static_cast<std::size_t>(at)]; };
  int at = position;
  while (at < record - 1 && !IsWordGap(byte(at))) ++at;
  while (at < record - 1 && IsWordGap(byte(at))) ++at;
  return at;
}

// The first step back leaves the start of the present word, so from 5 in "JOHN SMITH" the cursor
// goes to 0. From inside a word, such as 7, it goes to that word's start, 5.
int PreviousWord(int position) {
  auto byte = [](int at) { return Transfer.Source.InputBuffer[static_cast<std::size_t>(at)]; };
  int at = position;
  if (at > 0) --at;
  while (at > 0 && IsWordGap(byte(at))) --at;
  while (at > 0 && !IsWordGap(byte(at - 1))) --at;
  return at;
}

// Lets the operator mark a piece of the input buffer for `field`.
Pick BrowseInputBuffer(DefinitionField& field, bool join_mode) {
  Pick pick;
  const int record = ViewLength();
  const bool sequential = IsSequentialKind(Transfer.Source.Settings.SourceType);
  const TransferValue* value = ValueOf(&field);
  // From here on position counts from 0, while DefaultStart, the stored offsets and Pick.Start
  // count from 1.
  int position = Editor.DefaultStart - 1;
  int length = DisplayWidth(field);
  // A piece mapped before is shown again for correction. In a join the marking goes on from the
  // default start instead, and the offset test leaves out constants, whose offset is -1.
  if (!join_mode && value != nullptr && value->Length > 0 && value->RecordOffset > 0) {
    position = value->RecordOffset - 1;
    length = value->Length;
  }
  const int most_length = IsType(field, FieldType::CarrierRouteField) ? 5 : std::max(DisplayWidth(field), 1);
  // The stored start may lie beyond the part of the record that can be viewed, so it is brought
  // back inside before anything is drawn.
  position = std::clamp(position, 0, record - 1);
  length = std::clamp(length, 1, most_length);

  DefinitionHeader window;
  // The frame stands around 22 rows of 78: two head lines and 20 lines.
  DefineWindow(window, join_mode ? "Joining Input Data Buffer : " : "Input Data Buffer : ", 2, 79, 2, 23, 1, 14, 1, 15, 1,
               false, "INPUT BUFFER");
  OpenWindow(window, true);
  ShowFunctionKeyBar(join_mode ? kJoinBar : kBrowserBar);
  for (bool done = false; !done;) {
    ShowInputBuffer(field, position, length);
    SetCursorStyle(true, false);
    WaitForKey();
    const KeyEventRecord key = Keyboard.KeyEvent;
    // Plain characters and extended keys are told apart first, as their codes overlap. Space takes
    // a piece only in join mode.
    if (!key.Extended) {
      if (key.code == '-' || key.code == '+') {
        if ((key.code == '-' && sequential) || !StepRecord(key.code == '+')) ShortBeep();
      } else if (key.code == ' ' && join_mode) {
        pick.Taken = pick.AfterBlank = true;
        done = true;
      } else if (key.code == kCtrlF) {
        position = NextWord(position, record);
      } else if (key.code == kCtrlA) {
        position = PreviousWord(position);
      } else {
        ShortBeep();
      }
      continue;
    }
    switch (key.code) {
      case kKeyPgUp:
      case kKeyPgDn:
        if (!StepRecord(key.code == kKeyPgDn)) ShortBeep();
        break;
      case kKeyCtrlPgUp:
        // Jumps to either end are refused for a sequential source, which is read forward only.
        if (sequential || !ReadRecordShown(1)) ShortBeep();
        break;
      case kKeyCtrlPgDn:
        if (sequential || !ReadRecordShown(Transfer.Source.RecordCount)) ShortBeep();
        break;
      case kKeyIns:
        // The length may grow past the end of the record here; the piece is cut when it is taken.
        if (length < most_length) ++length;
        else ShortBeep();
        break;
      case kKeyDel:
        if (length > 1) --length;
        break;
      case kKeyHome: position = 0; break;
      case kKeyEnd: position = record - 1; break;
      case kKeyUp:
        if (position >= kInputLineWidth) position -= kInputLineWidth;
        break;
      case kKeyDown:
        // The cursor goes down only when the record reaches the same column of the next line.
        if (position + kInputLineWidth < record) position += kInputLineWidth;
        break;
      case kKeyLeft:
        if (position > 0) --position;
        break;
      case kKeyRight:
        if (position < record - 1) ++position;
        break;
      case kKeyTab:
      case kKeyCtrlRight: position = NextWord(position, record); break;
      case kKeyShiftTab:
      case kKeyCtrlLeft: position = PreviousWord(position); break;
      case kKeyF3: Editor.ShowControls = !Editor.ShowControls; break;
      case kKeyF5: {
        if (sequential) {
          ShortBeep();
          break;
        }
        const auto answer = Ask("JUMP RECORD", "Record to jump to:", "", 5);
        // A negative number is raised to 0, which ReadRecordShown refuses, so it ends in a beep
        // instead of becoming a huge unsigned number.
        if (answer && !ReadRecordShown(static_cast<std::uint32_t>(std::max<long>(TextToInt(*answer), 0)))) ShortBeep();
        ShowFunctionKeyBar(join_mode ? kJoinBar : kBrowserBar);
        break;
      }
      case kKeyF1: ShowContextHelp(); break;
      case kKeyReturn:
        pick.Taken = true;
        done = true;
        break;
      case kKeyF2:
        // In join mode F2 ends the join without taking the piece marked now, while Enter takes it
        // and goes on. Outside a join both keys take the piece.
        if (join_mode) pick.Finished = true;
        else pick.Taken = true;
        done = true;
        break;
      case kKeyF4:
        if (join_mode) {
          pick.Taken = pick.AfterBlank = true;
          done = true;
        } else {
          ShortBeep();
        }
        break;
      case kKeyF10: done = true; break;
      default: ShortBeep(); break;
    }
  }
  SetCursorStyle(false, false);
  CloseWindow(window);
  if (pick.Taken) {
    pick.Start = position + 1;
    // Cut at the end of the view: at position 97 of 100 a length of 5 becomes start 98 and length
    // 3.
    pick.Length = std::min(length, record - position);
    if (IsLineShapedKind(Transfer.Source.Settings.SourceType)) {
      // Line-shaped sources go on with the next line: after a pick anywhere on the first line of
      // 78 the next one starts at 79.
      Editor.DefaultStart = std::min((position / kInputLineWidth + 1) * kInputLineWidth + 1, record);
    } else {
      // Other sources go on right behind the piece: positions 1-10 taken, the next pick starts at
      // 11.
      Editor.DefaultStart = std::min(position + pick.Length + 1, record);
    }
  }
  return pick;
}

// --- the editor's actions ---------------------------------------------------------------------

void ClearTransferValue(DefinitionField& field);

void EnterConstantValue(DefinitionField& field) {
  TransferValue* value = ValueOf(&field);
  if (value == nullptr) return;
  ShowStatusLine("Enter Constant Value or F10 to Cancel");
  // An earlier constant is offered for change; any other value starts with an empty field.
  field.Text = value->RecordOffset == -1 && value->Length > 0 ? value->Text : "";
  const std::uint8_t kept_advance = field.AutoAdvance;
  // The editor uses the auto-advance byte as its HasValue mark. It is cleared while the field is
  // typed in, so the mark does not act as a setting of the entry, and put back afterwards.
  field.AutoAdvance = 0;
  const std::uint8_t key = EditField(field, false);
  field.AutoAdvance = kept_advance;
  std::string text = field.Text;
  TrimRight(text);
  // F10 and an empty entry both leave the field without a value, even when it held a constant
  // before.
  if (key == kKeyF10 || text.empty()) {
    UnmapValue(field);
  } else {
    value->RecordOffset = -1;
    value->Text = text;
    // For a constant this is the width of the field, and DestinationWidth below holds the length
    // of the text; SetPieceValue stores the field's width in DestinationWidth instead. It must be
    // above 0, or the constant would not count as mapped.
    value->Length = IsType(field, FieldType::LookUpField) ? 4 : field.Length;
    value->DestinationWidth = static_cast<std::uint8_t>(text.size());
    value->DestinationOffset = field.RecordOffset;
    value->FieldType = field.FieldType;
    field.AutoAdvance = 1;
  }
  ShowFunctionKeyBar(kEditorBar);
}

void PickPiece(DefinitionField& field) {
  const TransferValue* value = ValueOf(&field);
  // A field filled by a join or split takes no piece of its own until that is cleared.
  if (value == nullptr || IsJoined(field)) {
    ShortBeep();
    return;
  }
  if (value->RecordOffset == -1 && value->Length > 0) {
    EnterConstantValue(field);
    return;
  }
  if (Transfer.Source.Settings.SourceType == kOtherList) {
    int start = value->Length > 0 ? value->RecordOffset : 0;
    int length = value->Length;
    const std::string caption = value->Text;
    // Leaving the list without a choice keeps the former value, since the clearing comes only
    // after this.
    if (!PickSourceListField(field, caption, Editor.Record, start, length)) return;
    // Both lists keep dates alike: no question of their order.
    ClearTransferValue(field);
    if (TransferValue* taken = ValueOf(&field)) {
      taken->RecordOffset = static_cast<std::int16_t>(start);
      taken->Length = static_cast<std::uint8_t>(length);
      taken->DestinationWidth = field.Length;
      taken->DestinationOffset = field.RecordOffset;
      taken->FieldType = field.FieldType;
      taken->Mask = field.Mask;
    }
    return;
  }
  const Pick pick = BrowseInputBuffer(field, false);
  if (pick.Taken) SetPieceValue(field, pick.Start, pick.Length);
}

void EditRelativeOffset(DefinitionField& field) {
  TransferValue* value = ValueOf(&field);
  // A constant has no position to edit and is refused here; PickPiece opens it for typing instead.
  if (value == nullptr || IsJoined(field) || (value->RecordOffset == -1 && value->Length > 0)) {
    ShortBeep();
    return;
  }
  const int kind = Transfer.Source.Settings.SourceType;
  if (IsFieldNumberKind(kind) || IsLineNumberKind(kind)) {
    const int start = AskLineNumber(IsFieldNumberKind(kind) ? "Relative Field" : "Line");
    // The piece starts at the head of the line and is no longer than the line, so it cannot run
    // into the next one.
    if (start > 0) SetPieceValue(field, start, std::min(DisplayWidth(field), kInputLineWidth));
    return;
  }
  int start = value->Length > 0 ? value->RecordOffset : 0;
  int length = value->Length;
  if (!AskStartAndLength(&field, DisplayWidth(field), start, length)) return;
  // Zeros in both places are the operator's way to take the value away.
  if (start == 0 && length == 0) UnmapValue(field);
  else SetPieceValue(field, start, length);
}

void ClearTransferValue(DefinitionField& field) {
  // Joins and splits know their fields by number, so the ordinal is needed to find those that
  // belong to this field.
  const int ordinal = FieldOrdinal(&field);
  UnmapValue(field);
  std::erase_if(Parsing.Joins, [ordinal](const PieceList& join) { return join.Head.Flag == ordinal; });
  std::erase_if(Parsing.Splits, [ordinal](const PieceList& split) {
    return !split.Nodes.empty() && split.Nodes.back().Flag == ordinal;
  });
  // The marks are worked out anew at the end, since removing a join or split also changes the
  // marks of the fields it filled.
  SyncFieldMarks();
}

}  // namespace

// Values, joins and splits go together, as joins and splits name fields by their place among the
// values. With reopen the source is closed and its settings are asked again; reading the first
// record is left to RewindSource, which the caller runs next.
void ClearTransferValues(bool reopen) {
  if (reopen) CloseTransferSource(Transfer.Source);
  CreateTransferValues(Form());
  Parsing.Joins.clear();
  Parsing.Splits.clear();
  SyncFieldMarks();
  Editor.DefaultStart = 1;
  if (reopen) {
    Editor.Record = 1;
    Transfer.Source.Settings.SourceRecordLength = 0;
    // When the source settings are refused the operator goes back to choosing the source type, and
    // so on until both are given or the transfer is cancelled.
    while (!AskSourceParameters() && !Transfer.Run.Cancelled) {
      while (!ChooseSourceType() && !Transfer.Run.Cancelled) {
      }
    }
  }
}

namespace {

// A join: pieces of the buffer one after another into one field.
void AddJoinFields(DefinitionField& field) {
  // Only a free field can become the head of a join, so a field never has a value and a join at
  // once.
  if (HasValue(field) || IsJoined(field)) {
    ShowMessage(kAlreadyMappedMessage);
    return;
  }
  if (static_cast<int>(Parsing.Joins.size()) >= kMostPieceLists) {
    ShowMessage(kTableFullMessage, "Join");
    return;
  }
  PieceList join;
  // The head describes the destination: its ordinal, its place in the record and its width. The
  // nodes added below are the source pieces, in the order they are picked.
  join.Head = {static_cast<std::int16_t>(FieldOrdinal(&field)), field.RecordOffset, field.Length};
  for (;;) {
    const Pick pick = BrowseInputBuffer(field, true);
    // The value's own length stays 0, as the field is to be filled by the join alone.
    if (TransferValue* value = ValueOf(&field)) value->Length = 0;
    if (pick.Taken) {
      join.Nodes.push_back({static_cast<std::int16_t>(pick.AfterBlank ? 1 : 0), static_cast<std::int16_t>(pick.Start),
                            static_cast<std::int16_t>(pick.Length)});
      // The unfinished join is put in the table just long enough to build and show the record with
      // the pieces so far. It is taken out again, so that F10 leaves nothing behind.
      Parsing.Joins.push_back(join);
      RefreshForm();
      Parsing.Joins.pop_back();
      continue;
    }
    // Only F2 with at least one piece keeps the join. Otherwise SyncFieldMarks below also removes
    // the mark that the trial showing had set.
    if (pick.Finished && !join.Nodes.empty()) Parsing.Joins.push_back(join);
    break;
  }
  SyncFieldMarks();
}

// The source piece of a split; false when none was given.
bool EnterSplitSource(PieceNode& head) {
  const int kind = Transfer.Source.Settings.SourceType;
  int start = 0, length = 0;
  if (IsFieldNumberKind(kind)) {
    start = AskLineNumber("Field");
    // For sources with field numbers the piece is the whole line of that field, so no length is
    // asked.
    length = start > 0 ? kInputLineWidth : 0;
  } else if (!AskStartAndLength(nullptr, std::min(80, RecordLength()), start, length)) {
    start = length = 0;
  }
  head.Start = static_cast<std::int16_t>(start);
  head.Length = static_cast<std::int16_t>(length);
  // F10 and two zeros both end up with length 0, which the caller takes as giving up the split.
  return length > 0;
}

void DrawSplitMark(const DefinitionField& field) {
  WriteOnPage(Windows.WindowOriginColumn + std::max<int>(field.Column, 1), Windows.WindowOriginRow + field.Row,
              kSplitMarkColor, 0, std::string(static_cast<std::size_t>(std::max<int>(field.Length, 1)), kSplitMarkChar));
}

// The split editor: the operator marks the destination fields in order,
// then names the source piece and whether words come from its end.
void EditSplitFields() {
  if (static_cast<int>(Parsing.Splits.size()) >= kMostPieceLists) {
    ShowMessage(kTableFullMessage, "Split");
    return;
  }
  PieceList split;
  // Runs parallel to split.Nodes: the same fields in the same order, kept as pointers so their
  // marks can be drawn and taken back.
  std::vector<DefinitionField*> marked;
  // Clears just the marks set in this round. Fields that were joined or split before cannot be in
  // the list, as marking refuses them.
  const auto free_marks = [&]() {
    for (DefinitionField* field : marked) field->SkipMark = 0;
    marked.clear();
    split.Nodes.clear();
    ShowRecordInForm();
  };
  ShowStatusLine("Mark The Fields To Split Into (F3), Then F2");
  ShowFunctionKeyBar(kSplitBar);
  DefinitionField* at = Editor.Current;
  for (;;) {
    // Drawn again on each turn, because DrawRecordField paints over the mark when the cursor
    // leaves a field.
    for (DefinitionField* field : marked) DrawSplitMark(*field);
    if (at != nullptr && std::find(marked.begin(), marked.end(), at) == marked.end()) {
      WriteOnPage(Windows.WindowOriginColumn + std::max<int>(at->Column, 1), Windows.WindowOriginRow + at->Row, 0, 7,
                  PadRight(at->Text.substr(0, at->Length), at->Length, ' '));
    }
    WaitForKey();
    const KeyEventRecord key = Keyboard.KeyEvent;
    if (!key.Extended) continue;
    if (at != nullptr) DrawRecordField(*at);
    switch (key.code) {
      case kKeyF1: ShowContextHelp(); break;
      case kKeyF3:
      case kKeyReturn:
        if (at == nullptr || std::find(marked.begin(), marked.end(), at) != marked.end()) {
          ShortBeep();
        } else if (HasValue(*at) || IsJoined(*at)) {
          ShowMessage(kAlreadyMappedMessage);
        } else {
          at->SkipMark = 1;
          marked.push_back(at);
          // The order of marking is the order of the nodes, so it is kept as pressed and not
          // sorted by the layout.
          split.Nodes.push_back({static_cast<std::int16_t>(FieldOrdinal(at)), at->RecordOffset, at->Length});
          at = MoveToField(Form(), at, kKeyDown, false);
        }
        break;
      case kKeyF2:
        if (split.Nodes.empty()) {
          ShortBeep();
          break;
        }
        // Without a source the marks are given up and the split editor ends; the operator has to
        // start the split again.
        if (EnterSplitSource(split.Head)) {
          const auto answer = Ask("GET WORDS", "Get words from end of field ?", "Y", 1);
          // Only Y sets the flag. F10 at this question counts as no, and the split is still added.
          split.Head.Flag = static_cast<std::int16_t>(answer && UpperCase(*answer) == "Y" ? 1 : 0);
          Parsing.Splits.push_back(split);
        } else {
          free_marks();
        }
        SyncFieldMarks();
        return;
      // F5 drops the marks and stays in the split editor, while F10 drops them and leaves it.
      case kKeyF5: free_marks(); break;
      case kKeyF10:
        free_marks();
        SyncFieldMarks();
        return;
      default:
        at = MoveToField(Form(), at, key.code, false);
        break;
    }
  }
}

// Goes by the marks on the fields, so these must be up to date; RefreshForm renews them after each
// action of the main loop.
bool HasAnyValue() {
  const std::vector<DefinitionField*> fields = InputFields();
  return std::any_of(fields.begin(), fields.end(),
                     [](const DefinitionField* field) { return HasValue(*field) || IsJoined(*field); });
}

// A new record length means new values: the source settings are asked
// again (not for a saveset's or a list's fixed length).
void ChangeRecordLength() {
  if (Transfer.Savesets.IsLoaded || Transfer.Source.Settings.SourceType == kOtherList) {
    ShortBeep();
  } else if (ShowMessage(kClearAndAskMessage) == 'Y') {
    ClearTransferValues(true);
    RewindSource();
  }
}

void ChooseTransferTool(DefinitionField& field) {
  const std::string menu =
      PopupText("Transfer Tools", kToolsWidth,
                {"Join Fields            [Alt-J]", "Split Fields           [Alt-S]", "Change Record Length   [Alt-L]",
                 "Clear All Transfer Values", "Filter Records         [Alt-F]", "Enter Constant         [Alt-C]",
                 "Change File Type"});
  Windows.HelpTopicName = "TRANSFORM/IMPORT";
  const int choice = ChooseFromPopup(menu, kToolsWidth, kToolJoin);
  switch (choice) {
    case kToolJoin: AddJoinFields(field); break;
    case kToolSplit: EditSplitFields(); break;
    case kToolRecordLength: ChangeRecordLength(); break;
    case kToolClearAll:
      // The source stays open here with its settings, and only the mapping is lost.
      if (ShowMessage(kClearAllMessage) == 'Y') ClearTransferValues(false);
      break;
    case kToolFilter: EditCleanupOptions(); break;
    case kToolConstant: EnterConstantValue(field); break;
    case kToolFileType:
      if (ShowMessage(kClearAndAskMessage) == 'Y') {
        CloseTransferSource(Transfer.Source);
        ClearTransferValues(false);
        // Settings are asked only after a type was chosen, and a refusal of either starts again
        // with the type. Cancelling ends the loop.
        while (!Transfer.Run.Cancelled && !(ChooseSourceType() && AskSourceParameters())) {
        }
        RewindSource();
      }
      break;
    default: break;
  }
}

// Finishing: true when the editor ends.
bool FinishEditing() {
  if (!HasAnyValue()) {
    // Even a Y does not end the editor from here: the main loop leaves when it finds
    // Transfer.Run.Cancelled set.
    if (ShowMessage(kNoValuesMessage) == 'Y') ConfirmCancelTransfer(true);
    return false;
  }
  if (!IsRecordNumberMapped()) return false;
  // A batch run has nobody to answer the question, so the transfer starts without it.
  if (RunFlags.BatchRunActive) return true;
  return ShowMessage(kStartTransferMessage, ListDirectory.CurrentEntry.Description.Text()) == 'Y';
}

bool IsPassedOver(const DefinitionField* field) {
  // With address records as the source the cursor does not stop on a walking sequence field.
  return field != nullptr && Transfer.Source.Settings.SourceType == kAddressRecords &&
         IsType(*field, FieldType::WalkingSequenceField);
}

DefinitionField* MoveCursor(DefinitionField* from, std::uint8_t key) {
  DefinitionField* to = MoveToField(Form(), from, key, false);
  // The guard ends the search in a layout where each field reached is one to pass over; otherwise
  // the loop would never stop.
  for (int guard = 0; IsPassedOver(to) && guard < kMaxRingNodes; ++guard) {
    // The search goes on in the direction of the key. End counts as upward, since it lands on the
    // last field and the next candidate lies before it; Home goes downward for the same reason.
    to = MoveToField(Form(), to, key == kKeyUp || key == kKeyShiftTab || key == kKeyLeft || key == kKeyEnd ? kKeyUp : kKeyDown, false);
  }
  return to;
}

// The choice of key bar 45 a key makes: 0 for none, a cursor key's own
// code above 100 so the caller moves the cursor.
int EditorChoiceOf(const KeyEventRecord& key) {
  // Keys that give 0, the cursor keys among them, are sorted out by EditTransferSpecification from
  // the key code itself.
  if (!key.Extended) return 0;
  switch (key.code) {
    case kKeyF1: return kChoiceHelp;
    case kKeyF2: return kChoiceFinish;
    case kKeyF3: return kChoicePick;
    case kKeyF4: return kChoicePosition;
    case kKeyF7:
    case kKeyAltC: return kChoiceConstant;
    case kKeyF8: return kChoiceTools;
    case kKeyF10: return kChoiceCancel;
    case kKeyPgUp: return kChoicePreviousRecord;
    case kKeyPgDn: return kChoiceNextRecord;
    case kKeyReturn: return Editor.LastEntryChoice;
    default: return 0;
  }
}

}  // namespace

// Also drops the pointer to the current field, which must not outlive the layout it points into.
void ResetTransferEditor() { Editor = EditorState{}; }

void EditTransferSpecification(DefinitionHeader& layout) {
  // A loaded saveset brings its own values, which must not be replaced. Otherwise the values are
  // created fresh and mapped in order as a first proposal.
  if (!Transfer.Savesets.IsLoaded) {
    CreateTransferValues(layout);
    MapValuesInOrder(Transfer.Source);
  }
  Editor.Current = MoveCursor(nullptr, kKeyHome);
  Editor.DefaultStart = 1;
  // Reads the first record and shows the form, so the values must be in place before this.
  RewindSource();
  // A script finishes at once; one that cannot leaves the rest to the operator.
  if (RunFlags.BatchRunActive && IsRecordNumberMapped()) return;
  ShowFunctionKeyBar(kEditorBar);
  for (;;) {
    ShowCurrentField();
    WaitForKey();
    const KeyEventRecord key = Keyboard.KeyEvent;
    DefinitionField* field = Editor.Current;
    const int choice = EditorChoiceOf(key);
    // Puts the field back in its normal look before the key acts, since the cursor may move on or
    // a window may open.
    if (field != nullptr) DrawRecordField(*field);
    if (choice == 0) {
      if (!key.Extended) continue;
      switch (key.code) {
        case kKeyAltD:
        case kKeyDel:
          if (field != nullptr) ClearTransferValue(*field);
          break;
        case kKeyAltJ:
          if (field != nullptr) AddJoinFields(*field);
          break;
        case kKeyAltS: EditSplitFields(); break;
        case kKeyAltF: EditCleanupOptions(); break;
        case kKeyAltL: ChangeRecordLength(); break;
        case kKeyHome:
        case kKeyEnd:
        case kKeyUp:
        case kKeyDown:
        case kKeyLeft:
        case kKeyRight:
        case kKeyTab:
        case kKeyShiftTab:
          // Moving the cursor changes no value, so the loop goes on without building the record
          // again.
          Editor.Current = MoveCursor(field, key.code);
          continue;
        default:
          ShortBeep();
          continue;
      }
    } else {
      switch (choice) {
        case kChoiceHelp: ShowContextHelp(); continue;
        case kChoiceFinish:
          if (FinishEditing()) return;
          break;
        case kChoicePick:
          Editor.LastEntryChoice = kChoicePick;
          if (field != nullptr) PickPiece(*field);
          break;
        case kChoicePosition:
          Editor.LastEntryChoice = kChoicePosition;
          if (field != nullptr) EditRelativeOffset(*field);
          break;
        case kChoiceConstant:
          if (field == nullptr) break;
          // A constant may be entered in an empty field or in place of another constant. A joined
          // field or one mapped to a piece has to be cleared first.
          if (const TransferValue* value = ValueOf(field);
              IsJoined(*field) || (value != nullptr && value->Length > 0 && value->RecordOffset != -1)) {
            ShortBeep();
          } else {
            EnterConstantValue(*field);
          }
          break;
        case kChoiceTools:
          if (field != nullptr) ChooseTransferTool(*field);
          break;
        case kChoiceCancel: ConfirmCancelTransfer(true); break;
        case kChoicePreviousRecord:
        case kChoiceNextRecord:
          if (!StepRecord(choice == kChoiceNextRecord)) ShortBeep();
          break;
        default: break;
      }
    }
    // The actions above report a cancelled transfer only through this flag. It is tested before
    // RefreshForm, so no record is built for a transfer that was given up.
    if (Transfer.Run.Cancelled) return;
    // The dialogs and the browser put up key bars of their own, so the editor's bar is shown again
    // after each action.
    ShowFunctionKeyBar(kEditorBar);
    RefreshForm();
  }
}

}  // namespace transfer
