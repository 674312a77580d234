// Placing list fields and special items, the total line, the tools menu
// and the save of the definition editor.
#include <algorithm>
#include <fmt/format.h>

#include "common/listdata/destination.h"
#include "common/listdata/directory.h"
#include "common/listdata/printengine.h"
#include "common/output/labelrun.h"
#include "common/screen/runstate.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/masks.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "definitions/editor.h"
#include "platform/dos.h"

namespace definitions {

namespace {

// Puts list fields and special items on the editor's grid of cells, moves the report's total line
// and turns the grid into a saved definition. A command fills Editor.Placing, PlaceField runs the
// key loop that moves and sizes the item, and LockItemInPlace writes it into the cells on Return.
// A list field's cells carry its layout number negated, a special item's cells carry
// kSpecialAttribute, and an empty cell has code 0. Total widths and formats are kept on the layout
// fields, so they must be set before SaveDefinitionCommand compiles the cells together with that
// layout.
constexpr int kEmptyDefinitionMessage = kMessage21;
constexpr int kNoGraphicsMessage = kMessage101;
constexpr int kClearSpecialsMessage = kMessage103;
constexpr int kLastLineMessage = kMessage136;
constexpr int kReportSpecialMenu = 23;
constexpr int kFormToolsMenu = 25;
constexpr int kGraphicsSetMenu = 26;
constexpr int kFormSpecialMenu = 28;
constexpr int kMostTotalWidth = 15;

// Returns a reference, so an assignment through it moves the editor's one shared cursor.
CellPosition& C() { return Editor.Cursor; }

// Where a special item may stand (report build).
enum AreaMask : unsigned { kBody = 1, kHeader = 2, kTotal = 4, kAnywhere = 7 };

struct SpecialItemEntry {
  std::string_view text;
  int width;
  unsigned areas;
};

// Report build, menu screen 23: items 1..13.
constexpr SpecialItemEntry kReportSpecials[] = {
    {"[########]", 10, kBody},
    {"FILENAME", 8, kBody | kHeader},
    {"\x1B", 1, kBody},
    {"\x15", 1, kBody},
    {"\xE4", 1, kBody},
    {"\x19", 1, kBody},
    {"#", 10, kBody},
    {"Page     ", 9, kHeader},
    {"?\?/?\?/?\?", 8, kHeader},
    {"List Description              ", 30, kHeader},
    {"[Avg]   ", 8, kTotal},
    {"[Total] ", 8, kTotal},
    {"Time    ", 8, kHeader},
};
// Form build, menu screen 28: items 1..9.
constexpr SpecialItemEntry kFormSpecials[] = {
    {"[########]", 10, kAnywhere},
    {"FILENAME", 8, kAnywhere},
    {"\x1B", 1, kAnywhere},
    {"?\?/?\?/?\?", 8, kAnywhere},
    {"List Description______________", 30, kAnywhere},
    {"Time_", 5, kAnywhere},
    {"#", 10, kAnywhere},
    {"Month Day, Year____", 19, kAnywhere},
    // The route barcode mark and a sample of bars: the bars print where
    // the sample stands.
    {"\xDE\xDD\xDD\xDE\xDD\xDE\xDE\xDD\xDD\xDE\xDD\xDE", 12, kAnywhere},
};
// These are 1-based menu positions. The count "#" stands seventh in both tables, so one constant
// serves both builds; 11 to 13 exist in the report table alone, as the form table ends at 9.
constexpr int kSequenceItem = 7;
constexpr int kAverageItem = 11;
constexpr int kCountItem = 12;
constexpr int kTimeItem = 13;

// Gives a single bit in a report and all three in a form, to be tested against an entry's areas.
// On a body line "[Avg]   " gives 4 & 1 = 0 and is refused, while FILENAME gives 3 & 1 = 1 and may
// stand there.
[[nodiscard]] unsigned AreaOfLine(int line) {
  if (!IsReportBuild()) return kAnywhere;
  if (IsHeaderLine(line)) return kHeader;
  if (IsTotalLine(line)) return kTotal;
  return kBody;
}

// The field types that may be picked for the total area; other types are refused there before
// placing starts.
[[nodiscard]] bool IsTotalType(std::uint8_t type) {
  return type == FieldTypeCode(FieldType::NumericField) || type == FieldTypeCode(FieldType::DigitsField) ||
         type == FieldTypeCode(FieldType::BooleanField) || type == FieldTypeCode(FieldType::CalculatedField);
}

// Layout fields count from 1, so 0 or a negative number gives null, and callers test for that
// before using the field.
DefinitionField* LayoutField(int n) { return n > 0 ? ScreenFieldAt(Screens.RecordScreen, n) : nullptr; }

// Zero in the first two entries means "not chosen yet": PlaceField then sets a default width and
// asks for the format again.
void ClearTotalFormats(DefinitionField& field) {
  field.KindFields[0] = 0;  // total width
  field.KindFields[1] = 0;  // total format
  field.KindFields[2] = 0;  // picture width
}

// The lines an item being placed may move over: its own area.
std::pair<int, int> PlacingLines(int line) {
  if (!IsReportBuild()) return {1, LastLine()};
  if (IsHeaderLine(line)) return {1, Editor.HeaderLines};
  if (IsTotalLine(line)) return {Editor.TotalsLine, kReportLines};
  return {Editor.HeaderLines + 1, Editor.TotalsLine - 1};
}

// Brings the text to the item's current width, so the highlight and the cells written at lock time
// agree. A special text is padded with blanks or cut; a list field shows its layout label.
std::string ItemText() {
  const PlacedItem& p = Editor.Placing;
  if (p.menu_item != 0) return PadRight(p.text, p.width, ' ').substr(0, static_cast<std::size_t>(p.width));
  return ScreenFieldLabelPadded(LayoutField(p.field), p.width).substr(0, static_cast<std::size_t>(p.width));
}

void ShowItemHighlighted() {
  const std::string text = ItemText();
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    const int column = C().column + i;
    // The part of the item beyond the form's width or outside the scrolled window is left undrawn.
    // Cells are 1-based, so column 12 with 10 columns scrolled off lands at WindowLeft + 1.
    if (column > Editor.Width || !IsCellOnScreen(column, C().line)) continue;
    WriteOnPage(Editor.WindowLeft + column - Editor.ScrollColumns - 1,
                Editor.WindowTop + C().line - Editor.ScrollLines - 1, Screens.HighlightColor,
                Screens.HighlightBackground, std::string(1, text[static_cast<std::size_t>(i)]));
  }
}

void ShowPlacingPrompt(bool list_field) {
  const std::string prompt = std::string("Arrows Move Field \xBA Return Locks In Place \xBA") +
                             (list_field ? " F10 Removes Field" : " F10 Clear Special Field(s)");
  WriteOnPage(1, 1, 14, 1, PadRight(prompt, kScreenColumns, ' '));
}

void ShowTotalKeyHelp() {
  const std::string help = std::string("\x1A Right\xBA\x1B Left\xBA") + "DEL Shorten\xBA" + "INS Lengthen\xBA" +
                           "\x11\xC4\xD9 Lock In Place\xBA" + "F10 Remove";
  WriteOnPage(1, 24, 15, 1, PadRight(help, kScreenColumns, ' '));
}

// Every special item of the definition removed.
void ClearSpecialItems() {
  for (int line = 1; line <= LastLine(); ++line) {
    for (int c = 1; c <= Editor.Width; ++c) {
      // Tests the code and not the character, so list fields whose label happens to look like a
      // special item stay.
      if (CellCode(line, c) == kSpecialAttribute) EmptyCell(c, line);
    }
  }
  RedrawEditWindow();
}

int AskTotalFormat() {
  Windows.HelpTopicName = "PICK FORM";
  const std::string items = PopupText("Formula Formats", 17,
                                      {"Whole #", "Padded with 0's", "Money Format", "0 Decimal", "1 Decimal",
                                       "2 Decimal", "3 Decimal"});
  // A result below 1 becomes 1, "Whole #", because a stored format of 0 would count as not chosen.
  return std::max(1, ChooseFromPopup(items, 17, 1));
}

bool AskYesNo(std::string_view help, std::string_view prompt) {
  std::uint8_t key = 0;
  const std::string answer = PromptLine(help, prompt, "N", 1, 7, key);
  // The offered answer is N and F10 counts as no, so just pressing Return never confirms.
  return key != kKeyF10 && UpperCase(answer) == "Y";
}

}  // namespace

// --- F3: list fields --------------------------------------------------------------------

void PlaceListFieldCommand() {
  const int line = C().line;
  if (IsReportBuild() && IsHeaderLine(line)) {
    ClickRefused();
    return;
  }
  const std::int16_t code = CellCode(line, C().column);
  // A negative code means the cursor is on a placed list field, which is picked up to be moved.
  // The run of cells with the same code around the cursor is the item: with code -3 in columns 10
  // to 17 and the cursor at 14, first becomes 10 and last 17.
  if (code < 0) {
    int first = C().column;
    while (first > 1 && CellCode(line, first - 1) == code) --first;
    int last = C().column;
    while (last < Editor.Width && CellCode(line, last + 1) == code) ++last;
    DefinitionField* field = LayoutField(-code);
    if (field == nullptr) {
      ClickRefused();
      return;
    }
    // The cursor goes to the item's first cell because placing draws and locks from the cursor to
    // the right.
    C().column = first;
    if (IsTotalLine(line)) ClearTotalFormats(*field);
    // The old cells are emptied before placing starts, so the field does not stand twice. It also
    // means that F10 during placing removes the field: there is nothing left to undo.
    for (int c = first; c <= last; ++c) EmptyCell(c, line);
    RedrawEditLine(first, line);
    PlaceFieldAt(field, 0, C());
    return;
  }
  DefinitionField* field = PickLayoutField();
  if (field == nullptr) return;
  if (IsTotalLine(line)) {
    // This test is needed for a newly picked field alone, as a field lifted from the total area
    // passed it when it was first placed.
    if (!IsTotalType(field->FieldType)) {
      ClickRefused();
      return;
    }
    ClearTotalFormats(*field);
  }
  PlaceFieldAt(field, 0, C());
}

// --- F4: special items ----------------------------------------------------------------------

void SpecialItemCommand() {
  const bool report = IsReportBuild();
  const int item = ChooseFromScreenMenu(report ? kReportSpecialMenu : kFormSpecialMenu);
  const int count = report ? static_cast<int>(std::size(kReportSpecials)) : static_cast<int>(std::size(kFormSpecials));
  // Leaving the menu without a valid choice ends here, before the table is indexed.
  if (item < 1 || item > count) return;
  const SpecialItemEntry& entry = report ? kReportSpecials[item - 1] : kFormSpecials[item - 1];
  if ((entry.areas & AreaOfLine(C().line)) == 0) {
    ClickRefused();
    return;
  }
  // The fresh PlacedItem clears what the last placing left, so a nonzero menu_item is what marks
  // this one as a special item.
  Editor.Placing = PlacedItem{};
  Editor.Placing.menu_item = item;
  Editor.Placing.text = std::string(entry.text);
  Editor.Placing.width = entry.width;
  if (item == kSequenceItem) {
    std::uint8_t key = 0;
    std::string start = Editor.Sequence;
    // The kept sequence text may hold commas and blanks, which are taken out so the prompt offers
    // plain digits to edit.
    start.erase(std::remove_if(start.begin(), start.end(), [](char c) { return c == ',' || c == ' '; }), start.end());
    // Digits (class 5 takes letters only).
    constexpr int kDigitsClass = 4;
    const std::string answer = PromptLine("SEQUENCE NUMBER", "Enter Starting Count", start, 9, kDigitsClass, key);
    if (key == kKeyF10) return;
    const long number = StrToLong(answer);
    // Zero, or an answer that gives no positive number, turns the sequence off and places nothing.
    // F10 above leaves the old sequence as it was.
    if (number <= 0) {
      Editor.Sequence.clear();
      return;
    }
    Editor.Sequence = ReportSequenceText(number);
    // Fills the item's ten columns: a start of 25 gives "#", seven blanks and "25". Nine digits,
    // the most the prompt takes, still fit.
    Editor.Placing.text = "#" + PadLeft(std::to_string(number), 9, ' ');
  }
  PlaceFieldAt(nullptr, item, C());
}

// --- placing ---------------------------------------------------------------------------------

void PlaceFieldAt(DefinitionField* layout_field, int menu_item, CellPosition at) {
  C() = at;
  if (menu_item == 0) {
    if (layout_field == nullptr) return;
    Editor.Placing = PlacedItem{};
    Editor.Placing.field = FieldIndexInRing(Screens.RecordScreen.FieldRing, layout_field);
    const bool lookup = layout_field->FieldType == FieldTypeCode(FieldType::LookUpField);
    const std::uint8_t length = layout_field->Length;
    // A look-up field is placed four characters shorter. The layout field itself is changed for
    // the time of placing, because PlaceField takes the limit for INS from its Length; the real
    // length is put back afterwards, or the layout would stay altered.
    if (lookup) layout_field->Length = static_cast<std::uint8_t>(std::max(0, length - 4));
    // The literals of the mask take columns besides the data. A field of length 10 whose mask has
    // 2 literals is 12 columns wide.
    layout_field->KindFields[2] = static_cast<std::uint8_t>(MaskLiteralCount(layout_field->Mask, layout_field->Length));
    Editor.Placing.width = layout_field->KindFields[2] + layout_field->Length;
    PlaceField();
    layout_field->Length = length;
    return;
  }
  PlaceField();
}

// Runs until Return locks the item or F10 ends placing. Whether the item is a total is settled
// once at the start, which holds because the line limits keep it inside the area it began in.
void PlaceField() {
  PlacedItem& p = Editor.Placing;
  const bool list_field = p.menu_item == 0;
  DefinitionField* field = LayoutField(p.field);
  const bool total = IsTotalLine(C().line);
  if (list_field && field == nullptr) return;
  if (list_field && total) {
    // A width already held by the field is kept; 0 takes the default of 7 for a Boolean and 13 for
    // the other types. The format is handled alike, by asking when it is 0.
    if (field->KindFields[0] == 0) {
      field->KindFields[0] = field->FieldType == FieldTypeCode(FieldType::BooleanField) ? 7 : 13;
    }
    p.width = field->KindFields[0];
    if (field->KindFields[1] == 0) field->KindFields[1] = static_cast<std::uint8_t>(AskTotalFormat());
  }
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  p.width = std::clamp(p.width, 1, std::max(1, Editor.Width));
  const auto [top, bottom] = PlacingLines(C().line);
  ShowPlacingPrompt(list_field);
  for (;;) {
    if (total) ShowTotalKeyHelp();
    // Scrolling comes before drawing, since both the highlight and the screen cursor are worked
    // out from the scroll position.
    ScrollToFieldSpan(C().column, C().line, p.width);
    ShowItemHighlighted();
    GotoXY(Editor.WindowLeft + C().column - Editor.ScrollColumns - 1,
           Editor.WindowTop + C().line - Editor.ScrollLines - 1);
    WaitForKey();
    const KeyEventRecord key = Keyboard.KeyEvent;
    // Draws the line from its cells again, which wipes the highlight. It must happen before the
    // key moves the cursor, or the highlight would stay behind on the old line.
    RedrawEditLine(1, C().line);
    // Plain characters are refused; the keys handled below must arrive with Extended set.
    if (!key.Extended) {
      ClickRefused();
      continue;
    }
    bool done = false;
    switch (key.code) {
      case kKeyLeft: case kKeyBackspace:
        if (C().column > 1) --C().column; else ClickRefused();
        break;
      case kKeyRight:
        // Tests the item's last column, not its first: at column 71 with width 10 in a form 80
        // wide it already touches the edge and stays.
        if (C().column + p.width - 1 < Editor.Width) ++C().column; else ClickRefused();
        break;
      case kKeyUp:
        if (C().line > top) --C().line; else ClickRefused();
        break;
      case kKeyDown:
        if (C().line < bottom) ++C().line; else ClickRefused();
        break;
      case kKeyIns: {
        // A total may grow to 15 columns, whatever the field's length. A list field elsewhere
        // stops at its data plus mask literals, so INS there can just undo earlier DELs.
        const int most = total ? kMostTotalWidth : list_field ? field->Length + field->KindFields[2] : p.width;
        const bool sizable = list_field || p.menu_item == kAverageItem || p.menu_item == kCountItem;
        // The new last column would be column + width, so width 10 at column 70 may still grow
        // when the form is 80 wide.
        if (!sizable || p.width >= most || C().column + p.width > Editor.Width) {
          ClickRefused();
          break;
        }
        ++p.width;
        // The text is cut anew from a full 15-character string, so letters lost to DEL come back:
        // "[Av" grows to "[Avg".
        if (p.menu_item == kAverageItem) p.text = std::string("[Avg]          ").substr(0, static_cast<std::size_t>(p.width));
        if (p.menu_item == kCountItem) p.text = std::string("[Total]        ").substr(0, static_cast<std::size_t>(p.width));
        break;
      }
      case kKeyDel: {
        // The time item can be shortened but not lengthened again, as INS leaves it out.
        const bool sizable = list_field || (p.menu_item >= kAverageItem && p.menu_item <= kTimeItem);
        if (!sizable || p.width <= 1) {
          ClickRefused();
          break;
        }
        --p.width;
        if (!list_field && static_cast<int>(p.text.size()) > p.width) p.text.resize(static_cast<std::size_t>(p.width));
        break;
      }
      case kKeyReturn:
        done = LockItemInPlace();
        break;
      case kKeyF10:
        // For a special item, F10 offers to clear all special items in the definition. Whatever
        // the answer, placing ends and the current item is not put down.
        if (!list_field) {
          if (ShowMessage(kClearSpecialsMessage) == 'Y') ClearSpecialItems();
        }
        done = true;
        break;
      case kKeyF1: ShowContextHelp(); break;
      default: ClickRefused(); break;
    }
    if (done) break;
  }
  RedrawEditWindow();
}

// Writes the item into the cells from the cursor rightwards. It returns true on its various paths,
// so Return ends placing even when another field cut the item short.
bool LockItemInPlace() {
  PlacedItem& p = Editor.Placing;
  const int line = C().line;
  if (p.menu_item != 0) {
    const std::string text = ItemText();
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
      const int column = C().column + i;
      if (column > Editor.Width) break;
      // A special item does not overwrite a list field: it stops at the first such cell, and the
      // characters written before it stay.
      if (CellCode(line, column) < 0) {
        ClickRefused();
        break;
      }
      PutEditCell(column, line, kSpecialAttribute, static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]));
    }
    RedrawEditLine(1, line);
    return true;
  }
  DefinitionField* field = LayoutField(p.field);
  if (field == nullptr) return true;
  // Keeps the width the operator set with INS and DEL, since the layout field is where a total's
  // width is stored.
  if (IsTotalLine(line)) field->KindFields[0] = static_cast<std::uint8_t>(p.width);
  if (p.moved_code != 0) {
    for (int l = 1; l <= LastLine(); ++l) {
      for (int c = 1; c <= Editor.Width; ++c) {
        if (CellCode(l, c) == p.moved_code) EmptyCell(c, l);
      }
    }
  }
  const std::string placeholder = ItemText();
  const auto code = static_cast<std::int16_t>(-p.field);
  for (int i = 0; i < static_cast<int>(placeholder.size()); ++i) {
    const int column = C().column + i;
    if (column > Editor.Width) break;
    const std::int16_t there = CellCode(line, column);
    // Stops at another list field. Empty cells, special items and cells of the same field are
    // overwritten.
    if (there < 0 && there != code) break;
    PutEditCell(column, line, code, static_cast<std::uint8_t>(placeholder[static_cast<std::size_t>(i)]));
  }
  RedrawEditLine(1, line);
  return true;
}

// --- the total line ----------------------------------------------------------------------------

namespace {

// Looks at all kCellColumns and not just the form's width, because a line is copied or emptied
// over its full length.
bool LineHoldsAnything(int line) {
  for (int c = 1; c <= kCellColumns; ++c) {
    if (CellCode(line, c) != 0) return true;
  }
  return false;
}

// The empty cells of every line take the colour of their area again.
void RecolourEmptyCells() {
  for (int line = 1; line <= LastLine(); ++line) {
    for (int c = 1; c <= Editor.Width; ++c) {
      if (CellCode(line, c) == 0) EmptyCell(c, line);
    }
  }
}

}  // namespace

void MoveTotalLine(bool up) {
  int& t = Editor.TotalsLine;
  if (up) {
    if (t <= Editor.HeaderLines + 1 || LineHoldsAnything(t - 1)) {
      ClickRefused();
      return;
    }
    --t;
    // Copies from the top down, so each line is read before it is overwritten. The last line is
    // left as a duplicate and is emptied next.
    for (int line = t; line < kReportLines; ++line) CopyEditLine(line + 1, line);
    for (int c = 1; c <= kCellColumns; ++c) EmptyCell(c, kReportLines);
  } else {
    if (t >= kReportLines) {
      ClickRefused();
      return;
    }
    // Moving down pushes the last line off the report, so the operator must agree when it holds
    // something.
    if (LineHoldsAnything(kReportLines)) {
      if (ShowMessage(kLastLineMessage, "Total Area") != 'Y') return;
    }
    for (int line = kReportLines; line > t; --line) CopyEditLine(line - 1, line);
    for (int c = 1; c <= kCellColumns; ++c) EmptyCell(c, t);
    ++t;
  }
  // Must follow the change of TotalsLine, because the moved border puts some empty cells into
  // another area.
  RecolourEmptyCells();
  C().line = std::clamp(t, 1, kReportLines);
  RedrawEditWindow();
}

// --- F8: the tools menu -----------------------------------------------------------------------

void ChooseGraphicsCharacters() {
  // The device must be loaded first, as CurrentDevice is read next and has to describe this page's
  // printer.
  LoadOutputDevice(Editor.Page.PrinterNumber);
  if (PrinterTable.CurrentDevice.GraphicsCharacters == 0) {
    ShowMessage(kNoGraphicsMessage);
    Editor.GraphicsSet = 1;
    return;
  }
  const int set = ChooseFromScreenMenu(kGraphicsSetMenu, Editor.GraphicsSet);
  // A choice outside 1 to 6 keeps the present set.
  if (set >= 1 && set <= 6) Editor.GraphicsSet = set;
}

void ShowDefinitionToolsMenu() {
  int choice = 0;
  // A report build with ReportMode 0 gets the form tools, so its first choice prints the grid
  // instead of changing the total area.
  bool report_tools = IsReportBuild() && ListDirectory.DirHeader.ReportMode != 0;
  if (IsReportBuild()) {
    Windows.HelpTopicName = report_tools ? "REPORT DEF TOOLS" : "FORM DEF TOOLS";
    choice = ChooseFromPopup(report_tools ? PopupText("Report Definition Tools Menu", 30,
                                                      {"Alter Report Total Area", "Select Graphics Character Type"})
                                          : PopupText("Form Definition Tools Menu", 30,
                                                      {"Print Grid On Form", "Select Graphics Character Type"}),
                             30, 1);
  } else {
    choice = ChooseFromScreenMenu(kFormToolsMenu);
  }
  if (choice == 1) {
    if (report_tools) {
      Editor.TotalAreaMode = true;
      C().line = Editor.TotalsLine;
    } else {
      PrintFormGrid();
    }
  } else if (choice == 2) {
    ChooseGraphicsCharacters();
  }
}

// --- F2: save -----------------------------------------------------------------------------------

DefinitionCells CompileCells() {
  DefinitionCells cells;
  for (int line = 1; line <= std::min(LastLine(), kDefinitionLines); ++line) {
    for (int c = 1; c <= kCellColumns; ++c) cells.Set(line, c, CellCode(line, c), CellChar(line, c));
  }
  return cells;
}

EditorEnd SaveDefinitionCommand() {
  bool new_definition = Editor.Record < 0;
  // Any answer but Y, F10 included, goes on as a new definition with an empty title, so that the
  // old record is kept and a name must be typed.
  if (!new_definition && !AskYesNo("OVERWRITE OLD", "Overwrite Old Format (Y or N)")) {
    new_definition = true;
    Editor.Page.Title.clear();
  }
  for (;;) {
    std::uint8_t key = 0;
    std::string name = PromptLine("FORMAT NAME", "Enter Name for Format (Or Press F10 To Edit)", Editor.Page.Title,
                                  static_cast<int>(kReportTitleLength), 1, key);
    if (key == kKeyF10) return EditorEnd::Editing;
    Trim(name);
    if (!name.empty()) {
      Editor.Page.Title = name.substr(0, kReportTitleLength);
      break;
    }
  }
  Editor.Page.LayoutNumber = ListDirectory.CurrentEntry.LayoutNumber;
  DefinitionHeader& header = Editor.Definition;
  // The fields from the last load or save are dropped, because compiling builds them afresh from
  // the cells.
  FreeScreenFields(header, 0);
  if (new_definition) header.FirstField = -1;
  WriteReportLayout(Editor.Page, header);
  header.LayoutNumber = ListDirectory.CurrentEntry.LayoutNumber;
  const DefinitionCells cells = CompileCells();
  CompileInput input;
  input.build = Editor.Build;
  input.cells = &cells;
  input.layout = &Screens.RecordScreen;
  input.header_lines = Editor.HeaderLines;
  input.totals_line = Editor.TotalsLine;
  input.width = Editor.Width;
  input.form_length = Editor.FormLength;
  input.sequence = Editor.Sequence;
  // Goes in as the record to overwrite, or -1 for a new one, and comes back as the record number
  // to remember.
  int record = new_definition ? -1 : Editor.Record;
  bool saved = false;
  if (CompileAndSaveDefinition(input, header, record, saved) != kDosOk) RunError(kRunErrorDiskWrite);
  // Success from DOS with saved still false means the definition was empty. Y leaves the editor
  // without saving; another answer returns to editing.
  if (!saved) {
    return ShowMessage(kEmptyDefinitionMessage, "Definition") == 'Y' ? EditorEnd::LeftWithoutSaving : EditorEnd::Editing;
  }
  Editor.Record = record;
  Editor.Page = ReadReportLayout(header);
  if (IsReportBuild()) {
    ListDirectory.CurrentEntry.ReportDefinition = static_cast<std::int16_t>(record);
  } else {
    ListDirectory.CurrentEntry.FormDefinition = static_cast<std::int16_t>(record);
  }
  return EditorEnd::Saved;
}

void PrintFormGrid() {
  const ReportLayout& page = Editor.Page;
  // Clears cancels left by an earlier run, since RunCancelled is tested below to see whether the
  // operator backed out.
  RunFlags.RunCancelled = false;
  PrintEngine.LabelRunCancelled = false;
  PrintEngine.PrintCancelled = false;
  SetUpDefinitionOutput(page.PrinterNumber);
  if (LabelRun.disk_output) {
    AskOutputDestination();
    if (RunFlags.RunCancelled || !Destination.DestinationOpen) return;
  }
  // The margin is added to the form: a margin of 5 and a width of 80 open a job 85 wide.
  const int width = page.LeftMargin + Editor.Width;
  OpenPrintJobSized(page.PrinterNumber, 255, width, 0, 0, false);
  if (!LabelRun.disk_output && !LabelRun.tape_output) SendDefinitionPrintStyle(page);
  for (const std::string& line : FormGridLines(LastLine(), page.LeftMargin, Editor.Width)) EmitLabelLine(line, true);
  for (int k = 0; k < page.BlankLinesAfter; ++k) EmitLabelLine("", true);
  if (!LabelRun.disk_output && !LabelRun.tape_output) FinishPrintout();
  CloseOutputDestination();
  EndLabelPrinter();
}

}  // namespace definitions
