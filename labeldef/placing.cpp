// Placing one item on the label: where it starts, its width and text, and
// the keys that move, type, widen, narrow, lock or abandon it.
#include <algorithm>
#include <string>
#include <string_view>

#include "common/listdata/batch.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/recordentry.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "labeldef/lbdef.h"

namespace labeldef {

namespace {

// Used two ways in PlaceLookupField: as the length of a field that prints its table reference
// number, and as the amount taken off the width when the table value is printed instead.
constexpr int kLookupCodeWidth = 4;
constexpr int kHighlightColor = 15;
constexpr int kHighlightBackground = 5;

LabelEditState& E() { return Prog.Edit; }

// Every kind but the list field and the constant counts as special, so a newly added kind is
// locked through LockSpecialIntoGrid without a change here.
[[nodiscard]] bool IsSpecialKind(int kind) { return kind != kPlaceListField && kind != kPlaceConstant; }

std::string KeyLine(int kind) {
  std::vector<std::string_view> phrases;
  if (kind == kPlaceListField) {
    phrases = {"Arrows Move Field", "Return Locks In Place", "F10 Removes Field"};
  } else if (kind == kPlaceConstant) {
    phrases = {"Type In Value", "Return Locks", "F9 Clears All Specials", "F10 Clears Constants"};
  } else {
    phrases = {"Return Locks In Place", "F9 Clears All Specials", "F10 Clears Field"};
  }
  std::string line;
  for (std::string_view p : phrases) {
    if (!line.empty()) line += ' ';
    line += "\xBA ";
    line += p;
  }
  return line;
}

// Any warning still open is closed first, so the placing loop can call this on each pass without
// stacking windows. The window sits two rows above the label's first row, but not higher than
// screen row 1.
void OpenWarning(std::string_view text, int overflow) {
  CloseWarningWindow();
  const int top = std::max(1, CellScreenRow(1) - 2);
  DefineWindow(Prog.WarningWindow, "", 2, 70, top, top + 1, 6, 15, 4, 15, 4, false, "trunc");
  OpenWindow(Prog.WarningWindow, true);
  Prog.WarningOpen = true;
  char count[8];
  // The clamp to 99 keeps the count at two characters, which the %2d format pads but would not
  // cut.
  std::snprintf(count, sizeof count, "%2d", std::clamp(overflow, 0, 99));
  WriteStringAt(2, top, 15, 4, "Warning: " + std::string(text.substr(0, 20)));
  WriteStringAt(2, top + 1, 15, 4, "May Be Truncated by " + std::string(count) + " char(s)");
}

// The item's cells from the cursor shown highlighted (or shown as the grid
// holds them again).
void ShowItemAt(GridPosition cursor, std::string_view shown, int width, bool on) {
  // Cells from the cursor to the end of the text area, the cursor's own included: with a text
  // width of 40 and the cursor in column 35 there are 6, so an item 10 wide shows only its first 6
  // characters.
  const int room = TextWidth() - cursor.column + 1;
  const int cells = std::max(1, std::min(width, room));
  for (int k = 0; k < cells; ++k) {
    const int c = cursor.column + k;
    if (!on) {
      // Nothing is saved when the highlight is drawn; taking it off redraws the same cells from
      // the grid. The caller must therefore pass the same cursor and width as when it was drawn.
      ShowGridCell(cursor.row, c);
      continue;
    }
    const char ch = k < static_cast<int>(shown.size()) ? shown[static_cast<std::size_t>(k)] : ' ';
    WriteStringAt(CellScreenColumn(c), CellScreenRow(cursor.row), kHighlightColor, kHighlightBackground,
                  std::string(1, ch));
  }
}

// The Genicom printers without POSTNET firmware draw the address block
// barcode over two lines.
bool ReservesSecondLine(int row) {
  // The last line is refused in every case because no line follows it. Row 1 is allowed only at 8
  // lines per inch.
  return Prog.GenicomBarcode && (E().format.LinesPerInch == 8 || row != 1) && row < LabelLinesNow();
}

// Turns a control key into the character stored on the label. 0 means the key is none of these,
// and PlaceLabelItem goes on to its own key handling.
std::uint8_t ConstantForKey(std::uint8_t code) {
  switch (code) {
    case kKeyTab: return static_cast<std::uint8_t>(kPinColumnChar);
    case kKeyPgUp: return static_cast<std::uint8_t>(kLineFeedModeChar);
    case kKeyShiftTab: return static_cast<std::uint8_t>(kCompactToggleChar);
    case kKeyCtrlL: return static_cast<std::uint8_t>(kPinRowChar);
    default: return 0;
  }
}

void TypeAt(GridPosition& cursor, std::uint8_t ch) {
  // On Beep or Click the cursor stays where it is and no cell is redrawn; it steps right only
  // after an accepted character.
  const GridEdit result = TypeConstantCharacter(E(), cursor, ch);
  if (result == GridEdit::Beep) {
    ShortBeep();
    return;
  }
  if (result == GridEdit::Click) {
    Click();
    return;
  }
  ShowGridCell(cursor.row, cursor.column);
  // In the last text column the character is still accepted, but the cursor stays there and the
  // beep marks the end of the line.
  if (cursor.column < TextWidth()) {
    ++cursor.column;
  } else {
    ShortBeep();
  }
}

// The window "SEQUENCE NUMBER": the starting count of the labels' sequence
// numbers, 7 digits.
std::string AskStartingCount(const std::string& current, std::uint8_t& key) {
  // A batch run opens no window: the script's text value is the answer and Return the key, so the
  // caller checks it just like typed input.
  if (RunFlags.BatchRunActive) {
    key = kKeyReturn;
    return Batch.TextParam;
  }
  DefinitionHeader window;
  DefineWindow(window, "SEQUENCE NUMBER", 24, 56, 10, 10, 3, 14, 5, 15, 1, true, "SEQUENCE NUMBER");
  OpenWindow(window, true);
  WriteInTextWindow(2, 1, "Enter Starting Count");
  DefinitionField field;
  field.Kind = kInputItem;
  field.Column = 24;
  field.Row = 1;
  field.Length = static_cast<std::uint8_t>(kSequenceNextLength);
  field.CharClass = 4;
  field.Text = current;
  key = EditField(field, false);
  CloseWindow(window);
  return field.Text;
}

}  // namespace

void CloseWarningWindow() {
  // The open flag makes a second call harmless, so callers need not know whether a warning is
  // showing.
  if (!Prog.WarningOpen) return;
  CloseWindow(Prog.WarningWindow);
  Prog.WarningOpen = false;
}

// Prepares any kind of item, not just lookup fields: it settles width and text, asks what the kind
// needs, lets ChooseItemPlace pick the start and hands over to PlaceLabelItem. False means that a
// question or the placing itself was abandoned, or that kind 0 came without a field.
bool PlaceLookupField(int kind, DefinitionField* field, ZipPlus4Options zip, bool sequence_zeros,
                      std::uint8_t sack_pack_code) {
  LabelEditState& e = E();
  int width = LabelItemWidth(e, kind, field, zip);
  std::string text;
  const std::uint8_t saved_length = field != nullptr ? field->Length : 0;
  bool restore_length = false;
  if (kind == kPlaceListField) {
    if (field == nullptr) return false;
    if (field->FieldType == FieldTypeCode(FieldType::LookUpField)) {
      Windows.HelpTopicName = "LOOKUP PRINT";
      constexpr int kWidth = 32;
      // Each line is padded to the popup's width of 32, so the joined string can be cut into equal
      // lines.
      const std::string items = PadRight("Select Lookup Table Print Mode", kWidth, ' ') +
                                PadRight("Print Lookup Table Value", kWidth, ' ') +
                                PadRight("Print Table Reference Number", kWidth, ' ');
      const int mode = ChooseFromPopup(items, kWidth, 1);
      if (mode == 0) return false;
      if (mode == 2) {
        // This changes the list field itself, and restore_length stays false, so the new length
        // and type remain after the placing.
        field->Length = kLookupCodeWidth;
        field->FieldType = FieldTypeCode(FieldType::NumericField);
        width = kLookupCodeWidth;
      } else {
        // A width of 30 becomes 26, and the floor of 1 keeps a very narrow field visible.
        width = std::max(1, width - kLookupCodeWidth);
        restore_length = true;
      }
    }
    text = PadRight(ScreenFieldLabel(Screens.RecordScreen, FieldIndexInRing(Screens.RecordScreen.FieldRing, field)),
                    width, '_');
  } else if (kind == kPlaceSequence) {
    std::string digits = e.start_count;
    Trim(digits);
    std::uint8_t key = 0;
    std::string answer = AskStartingCount(digits, key);
    Trim(answer);
    // Only a positive whole number passes: an empty answer, "12A" and "000" are all refused. A
    // refusal also clears the stored starting count.
    const bool digits_only = !answer.empty() && std::all_of(answer.begin(), answer.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
    if (key == kKeyF10 || !digits_only || TextToInt(answer) <= 0) {
      e.start_count.clear();
      return false;
    }
    // The count is stored before the item text is built, because SpecialItemText works from the
    // same edit state.
    e.start_count = StartCountText(answer.substr(0, kSequenceNextLength));
    // A constant has no branch here: its text stays empty, since it is typed straight into the
    // grid.
    text = SpecialItemText(e, kind, zip, sequence_zeros);
  } else if (kind != kPlaceConstant) {
    text = SpecialItemText(e, kind, zip, sequence_zeros);
    if (kind == kPlaceSackPackNumber && !text.empty()) text[0] = static_cast<char>(sack_pack_code);
  }
  const int number = kind == kPlaceListField ? FieldIndexInRing(Screens.RecordScreen.FieldRing, field) : 0;
  const GridPosition start = ChooseItemPlace(e, number, width);
  const bool placed = PlaceLabelItem(kind, start, field, width, text);
  if (restore_length && field != nullptr) field->Length = saved_length;
  return placed;
}

// Runs the key loop for one item until Return locks it (true) or F10 abandons it (false). List
// fields and special items are only highlighted until Return, while constant characters enter the
// grid as they are typed.
bool PlaceLabelItem(int kind, GridPosition start, DefinitionField* field, int width, std::string text) {
  LabelEditState& e = E();
  LabelGrid& grid = e.grid;
  const int number = kind == kPlaceListField ? FieldIndexInRing(Screens.RecordScreen.FieldRing, field) : 0;
  GridPosition cursor = start;
  // The start is forced onto the grid before the first cell is read, so column 0 becomes column 1.
  cursor.row = std::clamp(cursor.row, 1, grid.lines);
  cursor.column = std::clamp(cursor.column, 1, grid.text_width);
  // A start cell that already holds this field's number means the field is being moved, not placed
  // anew.
  const bool moving = kind == kPlaceListField && IsFieldCell(grid.At(cursor.row, cursor.column)) &&
                      grid.At(cursor.row, cursor.column) == number;
  if (moving) {
    // Read before the removal and written back after it, so that taking the field off the grid
    // does not cost its remembered position.
    const GridPosition kept = RememberedPosition(e, number);
    RemoveFieldFromGrid(e, number);
    RememberPosition(e, number, kept);
    ShowGridRow(cursor.row);
  }
  // The widest a list field can be made with Ins: its length plus its picture characters.
  const int display_width = kind == kPlaceListField && field != nullptr
                                ? std::max(1, field->Length + ItemPictureWidth(*field))
                                : grid.text_width;
  ShowStatusLine(KeyLine(kind));
  SetCursorStyle(true, true);
  for (;;) {
    // Rebuilt on each pass because Ins and Del change the width.
    if (kind == kPlaceListField) text = PadRight(ScreenFieldLabel(Screens.RecordScreen, number), width, '_');
    if (kind == kPlaceEndorsement) text = std::string(static_cast<std::size_t>(width), static_cast<char>(kEndorsementLine));
    const int shown_width = kind == kPlaceConstant ? 1 : width;
    const std::string shown = kind == kPlaceConstant ? std::string(1, ' ') : text;
    // Characters that would run past the text area: width 10 at column 35 of 40 has room for 6,
    // giving an overflow of 4.
    const int overflow = shown_width - (grid.text_width - cursor.column + 1);
    if (kind != kPlaceConstant && overflow > 0) {
      OpenWarning(text, overflow);
    } else {
      CloseWarningWindow();
    }
    // A constant's highlight is a blank, so it is drawn only on an empty cell; elsewhere it would
    // hide the character under the cursor.
    if (kind != kPlaceConstant || grid.At(cursor.row, cursor.column) == 0) ShowItemAt(cursor, shown, shown_width, true);
    GotoXY(CellScreenColumn(cursor.column), CellScreenRow(cursor.row));
    WaitForKey();
    const KeyEventRecord key = Keyboard.KeyEvent;
    // The highlight comes off before the key is acted on, while cursor and width still match what
    // was drawn.
    ShowItemAt(cursor, shown, shown_width, false);
    if (!key.Extended) {
      if (kind == kPlaceConstant && key.code >= 32 && key.code <= 126) {
        TypeAt(cursor, key.code);
      } else {
        ShortBeep();
      }
      continue;
    }
    // Tested before the switch and for every kind, so these control characters can also be entered
    // while a field or special item is being placed.
    if (const std::uint8_t control = ConstantForKey(key.code); control != 0) {
      TypeAt(cursor, control);
      continue;
    }
    switch (key.code) {
      case kKeyLeft: cursor.column = std::max(1, cursor.column - 1); break;
      case kKeyRight: cursor.column = std::min(grid.text_width, cursor.column + 1); break;
      case kKeyUp: cursor.row = std::max(1, cursor.row - 1); break;
      case kKeyDown: cursor.row = std::min(grid.lines, cursor.row + 1); break;
      case kKeyBackspace:
        // Steps left first and deletes the cell it lands on; in column 1 nothing happens.
        if (cursor.column > 1) {
          --cursor.column;
          if (DeleteCellAt(e, cursor) == GridEdit::Beep) ShortBeep();
          ShowGridRow(cursor.row);
        }
        break;
      case kKeyDel:
        // Del narrows a list field or endorsement, down to 1 column. For the other kinds it
        // deletes the grid cell under the cursor.
        if (kind == kPlaceListField || kind == kPlaceEndorsement) {
          width = std::max(1, width - 1);
        } else {
          if (DeleteCellAt(e, cursor) == GridEdit::Beep) ShortBeep();
          ShowGridRow(cursor.row);
        }
        break;
      case kKeyIns:
        if (kind == kPlaceListField) width = std::min(display_width, width + 1);
        if (kind == kPlaceEndorsement) width = std::min(grid.text_width, width + 1);
        break;
      case kKeyF1: ShowContextHelp(); break;
      case kKeyF9:
        // F9 clears the specials already on the label, but the current item stays in hand and the
        // loop goes on.
        ClearAllSpecials(e);
        ShowWholeGrid();
        ShowBarcodeStatus();
        break;
      case kKeyF10:
        CloseWarningWindow();
        // Other special items need no clearing here, since they are not written into the grid
        // before Return.
        if (kind == kPlaceConstant) ClearConstantCells(e);
        if (kind == kPlaceListField) RemoveFieldFromGrid(e, number);
        ShowWholeGrid();
        SetCursorStyle(false, false);
        return false;
      case kKeyReturn: case kKeyCtrlJ: {
        CloseWarningWindow();
        // Constants have no branch because TypeAt has already put their characters into the grid.
        if (kind == kPlaceListField) {
          LockFieldIntoGrid(e, number, width, cursor);
        } else if (IsSpecialKind(kind)) {
          LockSpecialIntoGrid(e, text, cursor);
          // The line below is reserved only after the barcode is locked, and from the row where it
          // finally stands.
          if (kind == kPlaceAddressBlockBarcode && ReservesSecondLine(cursor.row)) ReserveBarcodeLine(e, cursor.row);
          if (kind == kPlaceEndorsement) e.endorsement_present = true;
        }
        ShowWholeGrid();
        SetCursorStyle(false, false);
        return true;
      }
      default: break;
    }
  }
}

// With fill the format is loaded into the editor's own grid and shown from there. Without it the
// items are painted straight from the format's ring.
void LoadFormatItems(bool fill) {
  LabelEditState& e = E();
  if (fill) {
    LoadLabelFormatToGrid(e, Prog.Header, true);
    ShowWholeGrid();
    return;
  }
  // The preview: each item's text at its place in its colours.
  LabelEditState scratch = e;
  // The preview loads into a copy of the edit state, not into the one the editor works on.
  LoadLabelFormatToGrid(scratch, Prog.Header, false);
  WalkFieldRing(Prog.Header.FieldRing, [&](DefinitionField* item) {
    const std::int16_t code = ItemCellCode(*item);
    // List fields must stay within the text width, while other items may use the full grid width.
    const int limit = IsFieldCell(code) ? e.grid.text_width : e.grid.width;
    // An item that starts outside the grid is not painted; one that merely runs over the edge is
    // cut on the next line, to 6 characters from column 35 with a limit of 40.
    if (item->Row < 1 || item->Row > e.grid.lines || item->Column < 1 || item->Column > limit) return false;
    std::string text = item->Text.substr(0, static_cast<std::size_t>(limit - item->Column + 1));
    int fg = kSpecialColor, bg = kSpecialBackground;
    if (item->Kind == kInputItem) {
      fg = kFieldColor;
      bg = kFieldBackground;
    } else if (item->Kind == kTextItem) {
      fg = kConstantColor;
      bg = kConstantBackground;
    }
    WriteStringAt(CellScreenColumn(item->Column), CellScreenRow(item->Row), fg, bg, text);
    return false;
  });
}

}  // namespace labeldef
