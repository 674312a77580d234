// The line editor, screen field walks, the one-line prompt and the record
// entry screen.
#include "common/listdata/recordentry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/listdata/batch.h"
#include "common/listdata/directory.h"
#include "common/listdata/fields.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/screenfields.h"
#include "common/screen/dates.h"
#include "common/screen/keys.h"
#include "common/screen/masks.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"

namespace {

// ShapeLeftFieldText turns this character into an ordinary blank after its trimming and padding
// are done, so it is not an ordinary blank while those steps run.
constexpr char kHardBlank = '\xFF';
constexpr int kRequiredFieldMessage = 16;
constexpr int kBadCharacterMessage = 28;
constexpr int kModesRow = 24;
constexpr int kModesColumn = 55;
// The mode display fills 3 + 10 + 2 + 10 = 25 cells from column 55 to 79: "INS", its state, "^U"
// and its state. ClearEditModes wipes exactly this width, so a change to one of the texts must
// change it too.
constexpr int kModesWidth = 25;
constexpr int kRecordLineRow = 2;
constexpr int kPromptMask = 2;
constexpr int kPromptDateClass = 10;
// Eight input positions and two literal slashes. The slashes belong to the mask, not to the field
// text, which is why Alt-1 removes them from the date for such a field.
constexpr std::string_view kDateMask = "  /  /    ";

// Extended codes the editor reads beyond those of keys.h.
enum EditorKey : std::uint8_t {
  kKeyCtrlA = 1,
  kKeyCtrlF = 6,
  kKeyCtrlLeft = 0x73,
  kKeyCtrlRight = 0x74,
  kKeyCtrlPgDn = 0x76,
  kKeyCtrlPgUp = 0x84,
  kKeyShiftF7 = 0x5A,
  kKeyCtrlF7 = 0x64,
  kKeyAltF7 = 0x6E,
  kKeyAlt1 = 0x78,
  kKeyAlt0 = 0x81,
};

// Help topics in which F3, F4 and F5 end editing.
constexpr std::string_view kEnterIndexTopic = "ENTER INDEX";
// Several keys in ExtendedKey depend on the current help topic, so renaming a topic also changes
// which keys leave the editor there.
bool InTopic(std::string_view topic) { return Windows.HelpTopicName == topic; }

// The macro of an Alt+letter scan code (Alt-Q 10h is macro 1), 0 for none.
int MacroNumber(std::uint8_t scan) {
  // The ranges are the three letter rows of the keyboard, and the numbers have gaps between them:
  // 10h-19h give 1-10, 1Eh-26h give 15-23, 2Ch-32h give 29-35. MacroKey indexes EditMacros with
  // number - 1, so the table needs at least 35 places.
  const bool letter = (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
                      (scan >= 0x2C && scan <= 0x32);
  return letter ? scan - 15 : 0;
}

bool IsWordGap(char c) { return c == ' ' || c == ',' || c == '.'; }

bool IsLookupField(const DefinitionField& field) { return TypeOfField(field) == FieldType::LookUpField; }

bool IsComputedField(const DefinitionField& field) {
  const FieldType type = TypeOfField(field);
  return type == FieldType::CalculatedField || type == FieldType::MatchCodeField;
}

// Fields whose digits are edited from the left and stored right-justified.
bool LosesBlanks(const DefinitionField& field) {
  return field.CharClass == 3 || field.CharClass == 4 || TypeOfField(field) == FieldType::DigitsField ||
         (IsLookupField(field) && field.CharClass == 2);
}

// Of a lookup field only the leading code is edited; the text after it is shown by DrawRecordField
// but is not part of the input.
int EditLength(const DefinitionField& field) {
  return IsLookupField(field) ? std::min<int>(field.Length, kLookupCodeWidth) : field.Length;
}

// Colours of a field: its own, the window's when it has none.
void FieldColors(const DefinitionField& field, bool editing, int& foreground, int& background) {
  foreground = field.Color;
  background = field.Background;
  // Foreground and background both 0 mean "no colours of its own", so a field cannot ask for black
  // on black.
  if (foreground == 0 && background == 0) {
    foreground = Windows.CurrentWindow.TextColor;
    background = Windows.CurrentWindow.TextBackground;
  }
  // Monochrome overrides both the field's and the window's colours: the field being edited is
  // shown in reverse, the others in plain 7 on 0.
  if (Keyboard.MonochromeMode) {
    foreground = editing ? 0 : 7;
    background = editing ? 7 : 0;
  }
}

// The shown cells of `length` input positions: the text (or its asterisks)
// padded with blanks, the mask's literals in between.
std::string ShownText(const DefinitionField& field, std::string_view text, int length) {
  // The asterisks are made before padding, so they cover just the characters entered, and the mask
  // is applied last, so its literals stay readable in a password field.
  std::string shown = RecordEntry.PasswordEntry ? std::string(text.size(), '*') : std::string(text);
  return ApplyInputMask(field.Mask, PadRight(shown, length, ' '), length);
}

// Screen offset of character position p (from 1): the literals of the mask
// before it count.
int PositionOffset(const DefinitionField& field, int p) { return (p - 1) + MaskLiteralCount(field.Mask, p); }

// One call of EditField.
struct EditState {
  DefinitionField* field = nullptr;
  // Working copy of the field text. Apart from F4 in record mode, keys change this copy, and
  // EditField shapes it into field->Text when editing ends.
  std::string text;
  int length = 0;
  int position = 1;  // from 1; length + 1 after the last position
  int column = 1;    // screen position of position 1
  int row = 1;
  bool record_mode = false;
  // Set by the first accepted character in a ZIP field and kept until this edit ends; from then on
  // each typed letter is made a capital.
  bool forced_capitals = false;
  bool ended = false;
  // The key that ended editing; 0 when a character typed in the last position ended it through
  // AutoAdvance.
  std::uint8_t key = 0;
};

// Set by PromptLine around its EditField calls. A prompt has a single field, so the arrow and Tab
// keys must not end editing there; they stop at the ends of the text instead.
bool editing_in_popup = false;

void DrawEdited(const EditState& s) {
  int fg = 0, bg = 0;
  FieldColors(*s.field, true, fg, bg);
  WriteOnPage(s.column, s.row, fg, bg, ShownText(*s.field, s.text, s.length));
  // The cursor can stand one position after the last one, which for a field at the right edge is
  // off the screen, hence the limit.
  GotoXY(std::min(s.column + PositionOffset(*s.field, s.position), kScreenColumns), s.row);
}

// Both modes live in the directory header, not in EditState, so a change made in one field still
// holds in the next.
bool InsertOn() { return ListDirectory.DirHeader.InsertMode != 0; }
bool AutoShiftOn() { return ListDirectory.DirHeader.AutoShift != 0; }

void ShowCursorShape() { SetCursorStyle(true, !InsertOn()); }

void End(EditState& s, std::uint8_t key) {
  s.ended = true;
  s.key = key;
}

// Outside record mode nothing is marked, because RecordModified speaks for the list record and not
// for the fields of other screens.
void Changed(const EditState& s) {
  if (s.record_mode) RecordEntry.RecordModified = true;
}

// Inserts text at the cursor (macros, the date, the time), cut to the length.
void InsertAtCursor(EditState& s, std::string_view insert) {
  if (insert.empty()) return;
  // A cursor beyond the end of the text is bridged with blanks. With length 5, text "AB" and
  // position 4, inserting "XY" gives head "AB ", an empty tail, the text "AB XY" and position 6,
  // just after the last place.
  std::string head = PadRight(s.text.substr(0, static_cast<std::size_t>(s.position - 1)), s.position - 1, ' ');
  const std::string tail = s.text.size() >= static_cast<std::size_t>(s.position - 1)
                               ? s.text.substr(static_cast<std::size_t>(s.position - 1))
                               : std::string();
  // The text is inserted even in overwrite mode and without the CharAccepted test; what no longer
  // fits is cut off at the right.
  s.text = (head + std::string(insert) + tail).substr(0, static_cast<std::size_t>(s.length));
  TrimRight(s.text);
  // The cursor moves by the full inserted length although trailing blanks were trimmed from the
  // text. After a macro "ST " at position 1 the text is "ST" and the cursor is at 4, so typing
  // goes on after the blank.
  s.position = std::min(s.position + static_cast<int>(insert.size()), s.length + 1);
  Changed(s);
}

// A character passes if the field's class allows it. Two exceptions widen this: a ZIP text that
// begins with ':' or '[' takes any character, and outside record mode '*' and '?' pass in every
// field.
bool CharAccepted(const EditState& s, char c) {
  const FieldType type = TypeOfField(*s.field);
  if (InCharSet(CharSetOfClass(s.field->CharClass), static_cast<unsigned char>(c))) return true;
  if ((type == FieldType::ZipCodeField || type == FieldType::ZipPlus4Field) && !s.text.empty() &&
      (s.text[0] == ':' || s.text[0] == '[')) {
    return true;
  }
  return !s.record_mode && (c == '*' || c == '?');
}

void TypeCharacter(EditState& s, char c) {
  // Capitalising comes before the acceptance test, so the class is asked about the letter that
  // AutoCapital returns, not the one typed.
  c = AutoCapital(s.text, s.position, c, AutoShiftOn(), s.length);
  // This position is reached by typing into the last place of a field without AutoAdvance; further
  // characters are refused, not written over the last one.
  if (s.position > s.length) {
    ShortBeep();
    return;
  }
  if (!CharAccepted(s, c)) {
    ShowMessage(kBadCharacterMessage);
    return;
  }
  const FieldType type = TypeOfField(*s.field);
  if (type == FieldType::ZipCodeField || type == FieldType::ZipPlus4Field) s.forced_capitals = true;
  if (type == FieldType::StateField || type == FieldType::CarrierRouteField || s.forced_capitals) {
    c = UpCaseChar(c);
  }
  const std::size_t at = static_cast<std::size_t>(s.position - 1);
  // A one-character field is overwritten even in insert mode; otherwise its old character would
  // have to be deleted first. In a full field an insertion pushes the last character out.
  if (InsertOn() && s.length > 1 && at < s.text.size()) {
    s.text.insert(at, 1, c);
    if (s.text.size() > static_cast<std::size_t>(s.length)) s.text.resize(static_cast<std::size_t>(s.length));
  } else {
    // Typing beyond the end fills the gap with blanks: text "AB" with the cursor at 5 becomes
    // "AB", two blanks and the new character.
    if (s.text.size() <= at) s.text.resize(at + 1, ' ');
    s.text[at] = c;
  }
  Changed(s);
  // Ending with key 0 sends MoveToField down its default branch, to the next field, and PromptLine
  // reports it as Return.
  if (s.field->AutoAdvance != 0 && s.position == s.length) {
    End(s, 0);
    return;
  }
  ++s.position;
}

void WordLeft(EditState& s) {
  // Starts from the end of the text if the cursor is beyond it, skips gaps to the left, then the
  // word itself. In "New York, NY" from position 11 it passes the blank and the comma, then
  // "York", and stops at 5.
  int p = std::min(s.position, static_cast<int>(s.text.size()) + 1) - 1;
  while (p > 0 && IsWordGap(s.text[static_cast<std::size_t>(p - 1)])) --p;
  while (p > 0 && !IsWordGap(s.text[static_cast<std::size_t>(p - 1)])) --p;
  s.position = p + 1;
}

// The position of the next word's start, or 0 when there is none.
int NextWordStart(const EditState& s) {
  // Leaves the current word, then the gap after it: in "New York" position 1 gives 5. From the
  // last word, or from beyond the text, the result is 0, which callers must test before using it
  // as a position.
  std::size_t p = static_cast<std::size_t>(s.position - 1);
  while (p < s.text.size() && !IsWordGap(s.text[p])) ++p;
  while (p < s.text.size() && IsWordGap(s.text[p])) ++p;
  return p < s.text.size() ? static_cast<int>(p) + 1 : 0;
}

// The field's text in the previous record (F3).
std::string PreviousFieldText(DefinitionField& field) {
  // GetFieldText works on the record buffer, so the previous record is swapped in for the call.
  // Both swaps must stay paired, or the current record would be left in PreviousRecord.
  std::swap(ListDatabase.RecordBuffer, RecordEntry.PreviousRecord);
  std::string text = GetFieldText(&field, false, true, false);
  std::swap(ListDatabase.RecordBuffer, RecordEntry.PreviousRecord);
  return text;
}

// The input fields' texts from the record buffer, as the record screen shows them.
void LoadRecordFieldTexts() {
  // The walk goes on as long as the callback returns false; returning true would stop it at that
  // node.
  WalkFieldRing(Screens.RecordScreen.FieldRing, [](DefinitionField* node) {
    if (!IsInputField(*node)) return false;
    if (IsLookupField(*node)) {
      LookupFieldText(*node);
    } else {
      node->Text = GetFieldText(node, false, false, false);
    }
    return false;
  });
}

// Fields marked to be skipped are counted too; Ctrl-F7 uses the number to refuse a skip mark on a
// screen with a single input field.
int InputFieldCount(DefinitionHeader& screen) {
  int count = 0;
  WalkFieldRing(screen.FieldRing, [&](DefinitionField* node) {
    count += IsInputField(*node) ? 1 : 0;
    return false;
  });
  return count;
}

// With keep_computed the marks of calculated and match code fields stay. The skip selection needs
// this because it does not let the user toggle those fields, so a mark cleared there could not be
// set again.
void ClearSkipMarks(DefinitionHeader& screen, bool keep_computed) {
  WalkFieldRing(screen.FieldRing, [&](DefinitionField* node) {
    if (!(keep_computed && IsComputedField(*node))) node->SkipMark = 0;
    return false;
  });
}

// F4 in record mode: the rest of the record from the previous one, from the
// cursor position of this field on.
void CopyRestOfRecord(EditState& s) {
  TwoToneBeep();
  // The typed text goes into the record buffer first, because the copy below begins at the cursor
  // and the reload would otherwise lose the characters before it.
  s.field->Text = s.text;
  PutFieldText(*s.field);
  // Index from 0 of the cursor's character in the record: RecordOffset 101 with the cursor at 1
  // gives 100, at 4 gives 103. The lower limit keeps an offset of 0 from giving a negative index.
  const int from = std::max(s.field->RecordOffset + s.position - 2, 0);
  // The copy stops at the record's entry length, held within the buffer, and the test below drops
  // a cursor that is already past it.
  const int to = std::clamp(RecordEntry.RecordEntryLength, 0, static_cast<int>(kRecordBufferSize));
  if (from < to) {
    std::copy(RecordEntry.PreviousRecord.begin() + from, RecordEntry.PreviousRecord.begin() + to,
              ListDatabase.RecordBuffer.begin() + from);
  }
  RecordEntry.RecordModified = true;
  ShowRecordScreen(false);
  // ShowRecordScreen has reloaded the field texts from the buffer, so the working copy must be
  // taken anew; with the old one EditField would write the former text back over the copied data
  // at its end.
  s.text = IsLookupField(*s.field) ? s.field->Text.substr(0, kLookupCodeWidth) : s.field->Text;
  TrimRight(s.text);
}

void ShowPreviousRecord() {
  // The display of the previous record leaves the editor's working copy alone, so unsaved typing
  // survives it. The second ShowRecordScreen puts the current record back on the screen before row
  // 25 is restored.
  const SavedScreenRow row25 = SaveScreenRow(25);
  ShowRecordScreen(true);
  ShowStatusLine("Press Any Key To Continue");
  WaitForKey();
  ShowRecordScreen(false);
  RestoreScreenRow(25, row25);
}

bool FunctionKeyExitAllowed(const EditState& s) {
  // Record entry takes the permission from the record screen's definition, other editing from the
  // window that is open.
  return s.record_mode ? Screens.RecordScreen.FunctionKeyExit != 0 : Windows.CurrentWindow.FunctionKeyExit != 0;
}

// The keys that F4 and F6 share outside record mode.
void EndInIndexOrExtra(EditState& s, std::uint8_t key) {
  if (InTopic(kEnterIndexTopic) || RecordEntry.EditExtraKeys) {
    End(s, key);
  } else {
    ShortBeep();
  }
}

// Alt+letter inserts its macro and a blank; any other key beeps.
void MacroKey(EditState& s, std::uint8_t key) {
  const int macro = MacroNumber(key);
  // Keys that are not letters beep, but a letter whose macro is empty does nothing and makes no
  // sound.
  if (macro == 0) {
    ShortBeep();
    return;
  }
  const std::string& text = RecordEntry.EditMacros[static_cast<std::size_t>(macro - 1)];
  if (!text.empty()) InsertAtCursor(s, text.substr(0, kMacroLength) + " ");
}

// The commands of record mode alone; false for a key that is none of them.
bool RecordOnlyKey(EditState& s, std::uint8_t key) {
  // Returning true tells ExtendedKey that the key was used up. False lets it go on to the macros,
  // so a key handled here must not fall through to the default.
  switch (key) {
    case kKeyShiftF1:
      RecordEntry.RecordFlags.City = !RecordEntry.RecordFlags.City;
      ShowRecordScreen(false);
      return true;
    case kKeyShiftF7: ClearSkipMarks(Screens.RecordScreen, false); return true;
    case kKeyCtrlF7:
      // With one input field left to skip there would be no other field to go to, so the mark is
      // refused.
      if (InputFieldCount(Screens.RecordScreen) <= 1) {
        ShortBeep();
      } else {
        s.field->SkipMark = 1;
        End(s, key);
      }
      return true;
    case kKeyAltF7: SelectFieldsToSkip(); return true;
    case kKeyCtrlF10:
      // RecordDone is set before the edit ends, so the caller already finds it when EditField
      // returns.
      RecordEntry.RecordDone = true;
      End(s, key);
      return true;
    case kKeyCtrlPgDn:
    case kKeyCtrlPgUp: End(s, key); return true;
    default: return false;
  }
}

void ExtendedKey(EditState& s, std::uint8_t key) {
  const bool lookup = IsLookupField(*s.field);
  switch (key) {
    case kKeyCtrlA:
    case kKeyShiftTab:
      // Shift-Tab goes back a word until the cursor is at position 1 and leaves the field from
      // there; Ctrl-A stays in the field in either case.
      if (key == kKeyShiftTab && s.position == 1 && !editing_in_popup) {
        End(s, key);
      } else {
        WordLeft(s);
      }
      break;
    case kKeyCtrlF:
    case kKeyTab: {
      const int next = NextWordStart(s);
      if (next > 0) {
        s.position = next;
      } else if (key == kKeyTab && !editing_in_popup) {
        End(s, key);  // no word further on: Tab goes on to the next field
      } else {
        // Reached by Ctrl-F, and by Tab in a prompt, when no further word exists: the cursor goes
        // just after the text, but not beyond the last position.
        s.position = std::min(static_cast<int>(s.text.size()) + 1, s.length);
      }
      break;
    }
    case kKeyBackspace:
      // A character is erased only if there is one directly before the cursor. With text "AB",
      // position 3 erases the "B", while position 5 just moves the cursor back to 4.
      if (s.position > 1 && static_cast<std::size_t>(s.position - 1) <= s.text.size()) {
        s.text.erase(static_cast<std::size_t>(s.position - 2), 1);
        Changed(s);
      }
      if (s.position > 1) --s.position;
      break;
    case kKeyDel:
      if (static_cast<std::size_t>(s.position) <= s.text.size()) {
        s.text.erase(static_cast<std::size_t>(s.position - 1), 1);
        Changed(s);
      }
      break;
    case kKeyCtrlT: {
      const int next = NextWordStart(s);
      const std::size_t from = static_cast<std::size_t>(s.position - 1);
      if (from < s.text.size()) {
        // Deletes up to the start of the next word, gap included, or to the end when there is
        // none: at position 1 "New York" becomes "York".
        s.text.erase(from, next > 0 ? static_cast<std::size_t>(next - 1) - from : std::string::npos);
        Changed(s);
      }
      break;
    }
    case kKeyCtrlY:
      s.text.clear();
      s.position = 1;
      Changed(s);
      break;
    case kKeyLeft:
      if (s.position > 1) {
        --s.position;
      } else if (!editing_in_popup) {
        End(s, key);
      }
      break;
    case kKeyRight:
      // The last position is already the edge for this key, although typing can put the cursor one
      // place further; from either one Right leaves the field.
      if (s.position < s.length) {
        ++s.position;
      } else if (!editing_in_popup) {
        End(s, key);
      }
      break;
    case kKeyCtrlLeft: s.position = 1; break;
    case kKeyCtrlRight: s.position = std::min(static_cast<int>(s.text.size()) + 1, s.length); break;
    case kKeyIns:
      // The header holds the setting and Messages gets a copy, so both must change together.
      ListDirectory.DirHeader.InsertMode = InsertOn() ? 0 : 1;
      Messages.EditInsertMode = InsertOn();
      ShowCursorShape();
      ShowEditModes(s.forced_capitals);
      break;
    case kKeyCtrlU:
      ListDirectory.DirHeader.AutoShift = AutoShiftOn() ? 0 : 1;
      Messages.EditAutoShift = AutoShiftOn();
      ShowEditModes(s.forced_capitals);
      break;
    case kKeyAlt1: {
      std::string today = TodayText(false);
      if (MaskText(s.field->Mask) == kDateMask) std::erase(today, '/');
      InsertAtCursor(s, today);
      break;
    }
    case kKeyAlt0: {
      std::string now = CurrentTimeString();
      TrimLeft(now);
      InsertAtCursor(s, now);
      break;
    }
    case kKeyF1: ShowContextHelp(); break;
    case kKeyAltF1:
      if (TypeOfField(*s.field) == FieldType::StateField) {
        // The topic is put back after the help because InTopic reads it to decide what the
        // following keys do.
        const std::string topic = Windows.HelpTopicName;
        Windows.HelpTopicName = "BAD STATE";
        ShowContextHelp();
        Windows.HelpTopicName = topic;
      } else {
        ShortBeep();
      }
      break;
    // These keys just end the edit. What they mean, be it movement, acceptance or leaving, is
    // decided by the caller from the returned key.
    case kKeyReturn: case kKeyF2: case kKeyF10: case kKeyHome: case kKeyUp: case kKeyPgUp:
    case kKeyEnd: case kKeyDown: case kKeyPgDn: case kKeyAltF3: case kKeyCtrlZ: case kKeyCtrlW:
      End(s, key);
      break;
    case kKeyF3:
      if (s.record_mode) {
        const std::string previous = PreviousFieldText(*s.field);
        // Keeps what stands before the cursor and takes the rest from the previous record: "SMITH"
        // with the cursor at 3 and "SMYTHE" before it gives "SMYTHE". Position 1 copies the whole
        // field.
        s.text = s.text.substr(0, static_cast<std::size_t>(s.position - 1));
        s.text = PadRight(s.text, s.position - 1, ' ') + SubString(previous, s.position, s.length);
        TrimRight(s.text);
        Changed(s);
      }
      // This test is separate from the copy above, so in record mode a lookup field is both filled
      // and left. The beep is for the case where neither happened.
      if (InTopic(kEnterIndexTopic) || InTopic("REPLACE VALUES") || InTopic("DUPE CODE") || lookup ||
          RecordEntry.EditExtraKeys) {
        End(s, key);
      } else if (!s.record_mode) {
        ShortBeep();
      }
      break;
    case kKeyF4:
      if (s.record_mode) {
        CopyRestOfRecord(s);
        // A lookup field is left after the copy as well, so the caller receives F4 and can act on
        // the new code.
        if (lookup) End(s, key);
      } else {
        EndInIndexOrExtra(s, key);
      }
      break;
    case kKeyF5:
      if (InTopic(kEnterIndexTopic) || lookup) {
        End(s, key);
      } else {
        ShortBeep();
      }
      break;
    case kKeyF6:
    case kKeyCtrlP:
      if (s.record_mode) {
        ShowPreviousRecord();
      } else {
        EndInIndexOrExtra(s, key);
      }
      break;
    case kKeyF7:
      if (s.record_mode) {
        // The switch is kept in the field definition itself, so it still holds when the cursor
        // comes back to this field.
        s.field->AutoAdvance = s.field->AutoAdvance != 0 ? 0 : 1;
      } else {
        ShortBeep();
      }
      break;
    case kKeyF8:
    case kKeyF9:
      if (lookup || FunctionKeyExitAllowed(s) || RecordEntry.EditExtraKeys) {
        End(s, key);
      } else {
        ShortBeep();
      }
      break;
    default:
      // Record commands are tried first, then macros, so an Alt+letter code added to RecordOnlyKey
      // would hide its macro during record entry.
      if (!(s.record_mode && RecordOnlyKey(s, key))) MacroKey(s, key);
      break;
  }
}

// --- field walks ------------------------------------------------------------------

DefinitionField* Step(DefinitionHeader& screen, DefinitionField* field, bool forward, bool record_mode) {
  return NextScreenField(screen, field, forward, !record_mode);
}

DefinitionField* FirstInputField(DefinitionHeader& screen, bool record_mode) {
  DefinitionField* first = screen.FieldRing;
  if (first == nullptr) return nullptr;
  // The head of the ring counts as the first field if it takes input. Its skip mark matters only
  // in record mode; the skip selection passes false and can therefore reach a marked field to
  // unmark it.
  if (IsInputField(*first) && (!record_mode || first->SkipMark == 0)) return first;
  return Step(screen, first, true, record_mode);
}

DefinitionField* LastInputField(DefinitionHeader& screen, bool record_mode) {
  DefinitionField* first = screen.FieldRing;
  if (first == nullptr) return nullptr;
  // The ring is closed, so one step back from its head arrives at the last input field.
  return Step(screen, first, false, record_mode);
}

// The previous or next input field in the same screen column; the field
// itself when there is none.
DefinitionField* SameColumnField(DefinitionHeader& screen, DefinitionField* field, bool forward, bool record_mode) {
  DefinitionField* node = field;
  // The walk goes round the ring and normally ends at the starting field. The limit ends it when
  // the steps do not come back there, for instance because they pass over that field.
  for (int steps = 0; steps < kMaxRingNodes; ++steps) {
    node = Step(screen, node, forward, record_mode);
    if (node == nullptr || node == field) return field;
    if (node->Column == field->Column) return node;
  }
  return field;
}

// The input fields below `field` in its column, top to bottom.
std::vector<DefinitionField*> FieldsBelow(DefinitionHeader& screen, DefinitionField* field) {
  std::vector<DefinitionField*> below;
  WalkFieldRing(screen.FieldRing, [&](DefinitionField* node) {
    // Skip marks are not looked at, so ShiftColumnValues moves values through marked fields too.
    if (IsInputField(*node) && node != field && node->Column == field->Column && node->Row > field->Row) {
      below.push_back(node);
    }
    return false;
  });
  // Ring order need not be screen order, and the shift depends on neighbours being truly one below
  // the other.
  std::stable_sort(below.begin(), below.end(),
                   [](const DefinitionField* a, const DefinitionField* b) { return a->Row < b->Row; });
  return below;
}

void ShiftColumnValues(DefinitionHeader& screen, DefinitionField* field, bool down) {
  std::vector<DefinitionField*> column = FieldsBelow(screen, field);
  // With the field itself in front the list is never empty, which the size() - 1 and back() below
  // rely on.
  column.insert(column.begin(), field);
  if (down) {
    // Works from the bottom up so that each value is read before it is overwritten: A, B, C
    // becomes blank, A, B and the lowest value is lost. The other direction runs from the top and
    // gives B, C, blank. With no field below, both just clear this one.
    for (std::size_t i = column.size() - 1; i > 0; --i) column[i]->Text = column[i - 1]->Text;
    field->Text.clear();
  } else {
    for (std::size_t i = 0; i + 1 < column.size(); ++i) column[i]->Text = column[i + 1]->Text;
    column.back()->Text.clear();
  }
  for (DefinitionField* node : column) {
    // Each text goes into the record buffer at once; otherwise the next ShowRecordScreen would
    // reload the old values over the shift.
    PutFieldText(*node);
    DrawRecordField(*node);
  }
  RecordEntry.RecordModified = true;
}

std::string RecordCountText() {
  // The total shown is one less than RecordTotal, so 101 gives " of 100". The test for 0 keeps the
  // unsigned subtraction from wrapping round to a huge number.
  const std::uint32_t total = ListDatabase.ListDataFile.RecordTotal > 0 ? ListDatabase.ListDataFile.RecordTotal - 1 : 0;
  std::string text = " of " + std::to_string(total);
  if (ListDatabase.ListDataFile.FreeRecordCount > 0)
    text += " " + std::to_string(ListDatabase.ListDataFile.FreeRecordCount) + " Del";
  return text;
}

void WriteFlag(int column, std::string_view name, bool set) {
  WriteStringAt(column, kRecordLineRow, set ? 15 : 0, set ? 4 : 2, name);
}

void ShowRecordLine() {
  // Clears columns 1 to 57, up to the first flag, because the deleted count and the dates are not
  // there for every record and old ones would remain.
  WriteStringAt(1, kRecordLineRow, 7, 0, std::string(57, ' '));
  WriteStringAt(2, kRecordLineRow, 14, 0,
                PadLeftBlanks(std::to_string(ListDatabase.CurrentRecordNumber), 8) + RecordCountText());
  if (LayoutHistoryOn(Screens.RecordScreen)) {
    // The dates come from the record buffer, so during the display of the previous record they are
    // that record's, while the number and the flags remain those of the current one.
    const ListRecordHeader header = DecodeListRecordHeader(ListDatabase.RecordBuffer);
    WriteStringAt(33, kRecordLineRow, 14, 0,
                  "Add:" + DosDateText(header.AddedDate) + " Mod:" + DosDateText(header.ChangedDate));
  }
  WriteFlag(58, "City", RecordEntry.RecordFlags.City);
  WriteFlag(63, "Vrfy", RecordEntry.RecordFlags.Verified);
  WriteFlag(68, "Glly", RecordEntry.RecordFlags.Galley);
  WriteFlag(73, "Hid", RecordEntry.RecordFlags.Hidden);
  WriteFlag(77, "Sel", RecordEntry.RecordFlags.Selected);
}

// A field drawn as a bar of its display width (the skip selection).
void DrawSkipBar(const DefinitionField& field, bool current) {
  DrawFieldBar(field, field.SkipMark != 0 ? 5 : 3, current);
}

// A plain function because NextFieldWhere takes a function pointer.
bool NotComputed(const DefinitionField& field) { return !IsComputedField(field); }

}  // namespace

// --- the editor ------------------------------------------------------------------------

void ResetRecordEntry() { RecordEntry = RecordEntryState{}; }

// Clears the flags but leaves the macros and the previous record as they are, unlike
// ResetRecordEntry, which replaces the whole state.
void InitRecordEntryUnit() {
  RecordEntry.RecordModified = false;
  RecordEntry.PasswordEntry = false;
  RecordEntry.EditExtraKeys = false;
  RecordEntry.RecordDone = false;
  RecordEntry.EnteredFromNextField = false;
  RecordEntry.RecordFlags = RecordScreenFlags{};
  // The batch unit's script prompt asks through PromptLine itself.
  BatchScript.BatchPromptHook = nullptr;
}

char AutoCapital(std::string_view text, int position, char c, bool autoshift, int length) {
  // A field of one character gets its capital even with autoshift off, since its only position
  // always begins the text.
  if (!autoshift && length != 1) return c;
  auto at = [&](int p) -> char {  // character p (from 1), a blank beyond the text
    return p >= 1 && static_cast<std::size_t>(p) <= text.size() ? text[static_cast<std::size_t>(p - 1)] : ' ';
  };
  const char before = at(position - 1);
  bool capital = position <= 1;
  // Letters after a blank, quote, parenthesis, hyphen or period begin a new word.
  capital = capital || before == ' ' || before == '"' || before == '(' || before == '-' || before == '.';
  // Names in "Mc": after the text "Mc" the letter at position 3 becomes a capital, as in
  // "McDonald".
  capital = capital || (position >= 3 && before == 'c' && at(position - 2) == 'M');
  // An apostrophe counts only after a capital: "O'b" becomes "O'B", while the "t" of "don't" stays
  // small.
  capital = capital || (position >= 3 && before == '\'' && at(position - 2) >= 'A' && at(position - 2) <= 'Z');
  return capital ? UpCaseChar(c) : c;
}

std::string ShapeLeftFieldText(const DefinitionField& field, std::string text) {
  TrimRight(text);
  RemoveControls(text);
  // An empty text skips the shaping, so a blank field is not filled with zeros or padding blanks.
  if (!text.empty()) {
    const FieldType type = TypeOfField(field);
    const int length = EditLength(field);
    if (type == FieldType::CarrierRouteField) {
      // Carrier routes are filled with zeros on the left to the full length, so "7" in a field of
      // 4 becomes "0007".
      text = PadLeft(text, length, '0');
    } else if (type == FieldType::WalkingSequenceField) {
      FormatMoney(text);
    } else if (LosesBlanks(field)) {
      // Blanks go first, inner ones included, then the text is moved to the right: "1 2" in a
      // field of 5 becomes three blanks and "12". EditField takes the padding off again before the
      // next edit.
      RemoveBlanks(text);
      text = PadLeftBlanks(text, length);
    }
  }
  std::replace(text.begin(), text.end(), kHardBlank, ' ');
  // An empty lookup code is stored as zero bytes, not blanks. EditField turns such a code back
  // into an empty text, and DrawRecordField shows the zeros as blanks.
  if (text.empty() && IsLookupField(field) && EditLength(field) == static_cast<int>(kLookupCodeWidth)) {
    text.assign(kLookupCodeWidth, '\0');
  }
  return text;
}

// Works on a copy of the text until a key ends the edit, then shapes it, stores it and redraws the
// field. There is no cancel: the text goes into field.Text whichever key ended the edit, F10
// included, so a caller that wants to discard it must keep the old one.
std::uint8_t EditField(DefinitionField& field, bool record_mode) {
  EditState s;
  s.field = &field;
  s.record_mode = record_mode;
  s.length = std::max(EditLength(field), 1);
  s.text = IsLookupField(field) ? field.Text.substr(0, kLookupCodeWidth) : field.Text;
  if (s.text.find_first_not_of('\0') == std::string::npos) s.text.clear();
  if (s.text.size() > static_cast<std::size_t>(s.length)) s.text.resize(static_cast<std::size_t>(s.length));
  if (LosesBlanks(field)) RemoveBlanks(s.text);
  // Column 0 means "at the cursor"; other fields are placed relative to the window's origin.
  if (field.Column == 0) {
    s.column = WhereX();
    s.row = WhereY();
  } else {
    s.column = Windows.WindowOriginColumn + field.Column;
    s.row = Windows.WindowOriginRow + field.Row;
  }
  // After Left from the following field the cursor starts behind the text, so that moving left
  // seems continuous. The flag serves one edit and is cleared at once, or every later field would
  // start at its end.
  s.position = RecordEntry.EnteredFromNextField ? std::min(static_cast<int>(s.text.size()) + 1, s.length) : 1;
  RecordEntry.EnteredFromNextField = false;
  Messages.EditInsertMode = InsertOn();
  Messages.EditAutoShift = AutoShiftOn();
  const std::string original = field.Text;

  ShowEditModes(false);
  ShowCursorShape();
  while (!s.ended) {
    DrawEdited(s);
    WaitForKey();
    // Within one edit the flag can only go from off to on, so the mode display is redrawn at most
    // once for it.
    const bool forced_before = s.forced_capitals;
    if (Keyboard.KeyEvent.Extended) {
      ExtendedKey(s, Keyboard.KeyEvent.code);
    } else {
      TypeCharacter(s, static_cast<char>(Keyboard.KeyEvent.code));
    }
    if (s.forced_capitals != forced_before) ShowEditModes(true);
  }

  field.Text = ShapeLeftFieldText(field, s.text);
  // In record mode the field reaches the record buffer here and only when its shaped text differs
  // from the one at the start.
  if (record_mode && field.Text != original) {
    RecordEntry.RecordModified = true;
    PutFieldText(field);
  }
  ClearEditModes();
  SetCursorStyle(false, false);
  if (field.Column == 0) {
    // A field placed at the cursor is drawn where it was edited.
    int fg = 0, bg = 0;
    FieldColors(field, false, fg, bg);
    WriteOnPage(s.column, s.row, fg, bg, ShownText(field, field.Text, s.length));
  } else {
    DrawRecordField(field);
  }
  return s.key;
}

std::uint8_t EditScreenFields(DefinitionHeader& screen, DefinitionField* first) {
  // A starting field that takes no input is replaced by the first input field; a screen without
  // any returns F10, as if the user had left it.
  DefinitionField* field = first != nullptr && IsInputField(*first) ? first : FirstInputField(screen, false);
  if (field == nullptr) return kKeyF10;
  for (;;) {
    const std::uint8_t key = EditField(*field, false);
    // F10 leaves without the check for required fields; F2 is accepted only when all of them are
    // filled.
    if (key == kKeyF10) return key;
    if (key == kKeyF2) {
      DefinitionField* missing = WalkFieldRing(screen.FieldRing, [](DefinitionField* node) {
        // Trims a copy, so blanks alone count as empty while the field's own text is untouched.
        std::string text = node->Text;
        Trim(text);
        return IsInputField(*node) && node->Required != 0 && text.empty();
      });
      if (missing == nullptr) return key;
      ShowMessage(kRequiredFieldMessage, ScreenFieldLabel(screen, FieldIndexInRing(screen.FieldRing, missing)));
      // The edit resumes in the first missing field of the ring, and F2 checks everything again
      // the next time.
      field = missing;
      continue;
    }
    if (RecordEntry.EditExtraKeys && (key == kKeyF6 || key == kKeyF8 || key == kKeyF9)) return key;
    field = MoveToField(screen, field, key, false);
    if (field == nullptr) return kKeyF10;
  }
}

DefinitionField* MoveToField(DefinitionHeader& screen, DefinitionField* field, std::uint8_t key, bool record_mode) {
  if (field == nullptr) return FirstInputField(screen, record_mode);
  switch (key) {
    case kKeyHome: return FirstInputField(screen, record_mode);
    case kKeyEnd: return LastInputField(screen, record_mode);
    // The flag is read by the next EditField, which then puts the cursor at the end of the
    // previous field. Callers that move without editing must clear it, as NextFieldWhere does.
    case kKeyLeft: RecordEntry.EnteredFromNextField = true; return Step(screen, field, false, record_mode);
    case kKeyUp:
    case kKeyShiftTab: return Step(screen, field, false, record_mode);
    case kKeyPgUp: return SameColumnField(screen, field, false, record_mode);
    case kKeyPgDn: return SameColumnField(screen, field, true, record_mode);
    case kKeyCtrlPgDn:
    case kKeyCtrlPgUp:
      // In record entry these keys move the values of the column, not the cursor, so the same
      // field is returned.
      if (record_mode) {
        ShiftColumnValues(screen, field, key == kKeyCtrlPgDn);
        return field;
      }
      return Step(screen, field, true, record_mode);
    // Return, Down, Right, Tab, the 0 of AutoAdvance and all keys not named above go to the next
    // field.
    default: return Step(screen, field, true, record_mode);
  }
}

std::string PromptLine(std::string_view help_name, std::string_view prompt, std::string_view default_text, int width,
                       int char_class, std::uint8_t& end_key) {
  // A batch run gets its parameter as the answer without a window or a key, and neither the
  // default nor the width is applied to it.
  if (RunFlags.BatchRunActive) {
    end_key = kKeyReturn;
    return Batch.TextParam;
  }
  DefinitionField field;
  field.Kind = kInputItem;
  field.CharClass = static_cast<std::uint8_t>(char_class);
  field.Mask = char_class == kPromptDateClass ? kPromptMask : 0;
  // Cells left for the answer: a prompt of 20 characters on 80 columns leaves 57. The mask's
  // literals take cells as well and are subtracted below; at least one position remains.
  const int room = kScreenColumns - 2 - static_cast<int>(prompt.size()) - 1;
  width = std::clamp(width, 1, std::max(room - MaskLiteralCount(field.Mask, width), 1));
  field.Length = static_cast<std::uint8_t>(width);
  // The prompt fills n columns and a blank follows at n + 1, so the answer begins at n + 2.
  field.Column = static_cast<std::uint8_t>(std::min<std::size_t>(prompt.size() + 2, kScreenColumns - 2));
  field.Row = 1;
  field.Color = 14;
  field.Background = 0;
  // A one-character answer is complete with its first accepted key, with no Return needed.
  field.AutoAdvance = width == 1 ? 1 : 0;
  field.Text = std::string(default_text.substr(0, static_cast<std::size_t>(width)));

  DefinitionHeader popup;
  DefineWindow(popup, "", 2, 79, 25, 25, 3, 14, 5, 15, 1, false, help_name);
  OpenWindow(popup, true);
  WriteInTextWindow(1, 1, std::string(prompt) + " ");
  editing_in_popup = true;
  std::uint8_t key = 0;
  for (;;) {
    key = EditField(field, false);
    // Other keys, such as Up or F8, can end EditField too. The loop then edits the same field
    // again with its text kept and the cursor back at position 1.
    if (key == 0 || key == kKeyReturn || key == kKeyF2 || key == kKeyF10 || key == kKeyAltF3 || key == kKeyCtrlZ ||
        key == kKeyCtrlW) {
      break;
    }
  }
  editing_in_popup = false;
  CloseWindow(popup);
  end_key = key == 0 ? static_cast<std::uint8_t>(kKeyReturn) : key;
  // The text comes back even after F10, so callers must look at end_key before using it. It has
  // been shaped by EditField, so digits may carry blanks on the left.
  return field.Text;
}

// --- row 24 and the record screen ---------------------------------------------------------

void ShowEditModes(bool forced_capitals) {
  WriteStringAt(kModesColumn, kModesRow, 14, 5, "INS");
  if (InsertOn()) {
    WriteStringAt(58, kModesRow, 14, 3, " Insert   ");
  } else {
    WriteStringAt(58, kModesRow, 0, 3, "Overwrite ");
  }
  if (forced_capitals) return;
  WriteStringAt(68, kModesRow, 14, 5, "^U");
  if (AutoShiftOn()) {
    WriteStringAt(70, kModesRow, 14, 3, "Autoshift ");
  } else {
    WriteStringAt(70, kModesRow, 0, 3, "NormShift ");
  }
}

void ClearEditModes() { WriteStringAt(kModesColumn, kModesRow, 7, 0, std::string(kModesWidth, ' ')); }

void ShowListHeader() {
  WriteStringAt(1, kModesRow, 11, 0, " List: ");
  // Padded to 30 so that a short description covers a longer one from the list shown before.
  WriteStringAt(8, kModesRow, 14, 0, PadRight(ListDirectory.CurrentEntry.Description.Text(), 30, ' '));
}

void DrawRecordField(const DefinitionField& field) {
  if (!IsInputField(field)) return;
  int fg = 0, bg = 0;
  FieldColors(field, false, fg, bg);
  if (field.SkipMark != 0) {
    // The colours of a skipped field replace its own, but for a lookup field they show only in the
    // part after the code.
    fg = Keyboard.MonochromeMode ? 3 : 0;
    bg = 5;
  }
  const int column = Windows.WindowOriginColumn + std::max<int>(field.Column, 1);
  const int row = Windows.WindowOriginRow + field.Row;
  if (IsLookupField(field)) {
    std::string code = field.Text.substr(0, kLookupCodeWidth);
    std::replace(code.begin(), code.end(), '\0', ' ');
    WriteOnPage(column, row, 15, 3, PadRight(code, kLookupCodeWidth, ' '));
    const int rest = field.Length - static_cast<int>(kLookupCodeWidth);
    // The code takes the first cells and the rest follows from character 5 at column + 4. Both
    // numbers assume a code of 4 characters and must change with kLookupCodeWidth.
    if (rest > 0) WriteOnPage(column + 4, row, fg, bg, PadRight(SubString(field.Text, 5, rest), rest, ' '));
    return;
  }
  WriteOnPage(column, row, fg, bg, ShownText(field, field.Text, field.Length));
}

void ShowRecordScreen(bool previous) {
  if (previous) std::swap(ListDatabase.RecordBuffer, RecordEntry.PreviousRecord);
  // Overwrites the Text of each input field from the record buffer, so text not yet stored with
  // PutFieldText is lost.
  LoadRecordFieldTexts();
  ShowRecordLine();
  WalkFieldRing(Screens.RecordScreen.FieldRing, [](DefinitionField* node) {
    if (IsInputField(*node)) DrawRecordField(*node);
    return false;
  });
  if (previous) {
    // The buffers go back and the texts are loaded again, so the fields hold the current record
    // although the screen still shows the previous one.
    std::swap(ListDatabase.RecordBuffer, RecordEntry.PreviousRecord);
    LoadRecordFieldTexts();
  }
}

void DrawFieldBar(const DefinitionField& field, int background, bool current) {
  // The mask's literals take up cells too: a date of 8 positions with two slashes needs a bar of
  // 10.
  const int width = field.Length + MaskLiteralCount(field.Mask, field.Length);
  const int column = Windows.WindowOriginColumn + field.Column;
  const int row = Windows.WindowOriginRow + field.Row;
  WriteOnPage(column, row, 0, current ? 7 : background, std::string(static_cast<std::size_t>(width), ' '));
  if (current) GotoXY(column, row);
}

DefinitionField* NextFieldWhere(DefinitionHeader& screen, DefinitionField* field, std::uint8_t key,
                                bool (*allowed)(const DefinitionField&)) {
  DefinitionField* next = field;
  for (int steps = 0; steps < kMaxRingNodes; ++steps) {
    next = MoveToField(screen, next, key, false);
    // No edit follows this movement, so the mark that Left leaves would otherwise put the cursor
    // at the end of whichever field is edited next.
    RecordEntry.EnteredFromNextField = false;
    // Ends at an allowed field or after a full round. Home and End give the same field each time,
    // so if that one is not allowed the step limit ends the loop and the cursor stays where it
    // was.
    if (next == nullptr || allowed(*next) || next == field) break;
  }
  return next != nullptr && allowed(*next) ? next : field;
}

void SelectFieldsToSkip() {
  // The record is kept and put back at the end, so the selection changes skip marks but no data.
  const auto saved = ListDatabase.RecordBuffer;
  const SavedScreenRow row25 = SaveScreenRow(25);
  ShowStatusLine("SELECT FIELDS TO SKIP   Return=Mark  F9=Clear  F2=Done");
  auto draw_all = [](const DefinitionField* current) {
    WalkFieldRing(Screens.RecordScreen.FieldRing, [&](DefinitionField* node) {
      if (IsInputField(*node)) DrawSkipBar(*node, node == current);
      return false;
    });
  };
  DefinitionField* field = FirstInputField(Screens.RecordScreen, false);
  if (field != nullptr && IsComputedField(*field)) field = MoveToField(Screens.RecordScreen, field, kKeyDown, false);
  // Without an input field the loop is not entered, since its body uses the field without a test.
  for (bool done = field == nullptr; !done;) {
    draw_all(field);
    if (field != nullptr) DrawSkipBar(*field, true);
    WaitForKey();
    if (!Keyboard.KeyEvent.Extended) continue;
    switch (Keyboard.KeyEvent.code) {
      case kKeyReturn:
      case kKeyF3:
        if (!IsComputedField(*field)) field->SkipMark = field->SkipMark != 0 ? 0 : 1;
        break;
      case kKeyF9: ClearSkipMarks(Screens.RecordScreen, true); break;
      case kKeyF1: ShowContextHelp(); break;
      case kKeyF2:
      case kKeyF10: done = true; break;
      default:
        // The movement keys pass over computed fields.
        field = NextFieldWhere(Screens.RecordScreen, field, Keyboard.KeyEvent.code, NotComputed);
        break;
    }
  }
  ListDatabase.RecordBuffer = saved;
  RestoreScreenRow(25, row25);
  // Draws the field contents over the bars, with the new marks in the skip colour.
  ShowRecordScreen(false);
}
