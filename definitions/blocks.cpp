// The block commands of the definition editor: mark, unmark, erase, fill,
// box, move and copy, the extended-character chart, and text files read
// into and written from the definition.
#include <algorithm>
#include <fmt/format.h>
#include <vector>

#include "common/listdata/destination.h"
#include "common/listdata/printengine.h"
#include "common/listdata/recordentry.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "definitions/editor.h"
#include "platform/dos.h"

namespace definitions {

namespace {

constexpr int kCannotOpenMessage = kMessage132;
constexpr int kCannotWriteMessage = kMessage134;
constexpr int kEraseMessage = kMessage135;
constexpr int kNotAllReadMessage = kMessage139;
constexpr int kBlockMenu = 29;

// Each row is one graphics set. The positions follow BoxPart in cells_text.cpp, and DrawBox uses 0
// to 5 for corners and sides, so a change of order must be made in all three places.
constexpr std::array<std::array<std::uint8_t, 11>, 6> kGraphicsSets = {{
    {32, 45, 32, 124, 32, 32, 124, 124, 45, 45, 43},
    {218, 196, 191, 179, 217, 192, 193, 194, 195, 180, 197},
    {201, 205, 187, 186, 188, 200, 202, 203, 204, 185, 206},
    {213, 205, 184, 179, 190, 212, 207, 209, 198, 181, 216},
    {214, 196, 183, 186, 189, 211, 208, 210, 199, 182, 215},
    {219, 219, 219, 219, 219, 219, 222, 221, 220, 220, 223},
}};

CellPosition& C() { return Editor.Cursor; }
EditArea& A() { return Editor.Area; }

const std::string kReturnSymbol = "\x11\xC4\xD9";

void ShowBlockPrompt(std::string_view text) { WriteOnPage(1, 1, 14, 1, PadRight(text, kScreenColumns, ' ')); }

// The lines a block may cover: not the total area, and a block that starts
// on the page header stays above line H.
std::pair<int, int> BlockLines(int start_line) {
  if (!IsReportBuild()) return {1, LastLine()};
  if (start_line <= Editor.HeaderLines) return {1, std::max(1, Editor.HeaderLines - 1)};
  return {Editor.HeaderLines + 1, Editor.TotalsLine - 1};
}

// A block that covers the whole text counts as none.
void DropWholeTextBlock() {
  // ResetEditArea sets these same bounds again with marked off, so the area stays as it is but
  // commands that test for a marked block find none.
  if (A().first_line == 1 && A().last_line == LastLine() && A().first_column == 1 && A().last_column == Editor.Width) {
    ResetEditArea();
  }
}

bool BlockAllowedOnLine(int line) { return !IsReportBuild() || (!IsHeaderLine(line) && !IsTotalLine(line)); }

struct SavedCell {
  std::int16_t code;
  std::uint8_t ch;
  std::uint8_t attribute;
};

}  // namespace

// Sets count from 1. The clamp keeps the index inside the table: 0 gives the first set, 9 the
// sixth.
const std::array<std::uint8_t, 11>& GraphicsSetCharacters(int set) {
  return kGraphicsSets[static_cast<std::size_t>(std::clamp(set, 1, 6) - 1)];
}

// Widens the edit area back to the whole text, so the typing and line commands reach all of it
// again. The block colour is applied while drawing, hence the redraw.
void UnmarkBlock() {
  ResetEditArea();
  RedrawEditWindow();
}

// Runs the key loop for one corner: true on Return, false on F10. For the lower corner the area
// grows from its fixed upper left corner along with the cursor, so MarkBlock must have set the
// area before that pass.
bool MoveBlockCursor(bool lower_corner) {
  const CellPosition anchor = C();
  // The limits come from the line the pass starts on and stay fixed, so a block in a report body
  // can't be drawn into the header or the totals.
  const auto [top, bottom] = BlockLines(lower_corner ? A().first_line : C().line);
  ShowBlockPrompt("Move Cursor then Press " + kReturnSymbol +
                  (lower_corner ? " to Mark Lower Right Corner" : " to Mark Upper Left Corner"));
  for (;;) {
    if (lower_corner) {
      A().last_line = std::max(C().line, A().first_line);
      A().last_column = std::max(C().column, A().first_column);
      RedrawEditWindow();
    }
    ScrollToCursor(C().column, C().line);
    // Turns a text position into a screen position: with WindowLeft 1 and 15 columns scrolled,
    // column 20 lands on screen column 5. It must follow the scroll, which may change the offsets.
    GotoXY(Editor.WindowLeft + C().column - Editor.ScrollColumns - 1,
           Editor.WindowTop + C().line - Editor.ScrollLines - 1);
    WaitForKey();
    const KeyEventRecord key = Keyboard.KeyEvent;
    if (!key.Extended) continue;
    const int first_column = lower_corner ? A().first_column : 1;
    const int first_line = lower_corner ? A().first_line : top;
    switch (key.code) {
      case kKeyReturn: return true;
      case kKeyF10: C() = anchor; return false;
      case kKeyHome: C() = {first_column, first_line}; break;
      case kKeyEnd: C() = {Editor.Width, bottom}; break;
      case kKeyUp: if (C().line > first_line) --C().line; else ClickRefused(); break;
      case kKeyDown: if (C().line < bottom) ++C().line; else ClickRefused(); break;
      case kKeyLeft: if (C().column > first_column) --C().column; else ClickRefused(); break;
      case kKeyRight: if (C().column < Editor.Width) ++C().column; else ClickRefused(); break;
      default: break;
    }
  }
}

// Marks in two passes, upper left and then lower right corner. Cancelling either one leaves no
// block, even if one was marked before, because the old block is dropped first.
void MarkBlock() {
  if (!BlockAllowedOnLine(C().line)) {
    ClickRefused();
    return;
  }
  if (A().marked) UnmarkBlock();
  if (!MoveBlockCursor(false)) {
    UnmarkBlock();
    return;
  }
  A() = EditArea{C().line, C().line, C().column, C().column, true};
  RedrawEditWindow();
  if (!MoveBlockCursor(true)) {
    UnmarkBlock();
    return;
  }
  C() = {A().first_column, A().first_line};
  // After this the block may be gone although Return was pressed, so a caller has to look at
  // marked.
  DropWholeTextBlock();
  RedrawEditWindow();
}

void FillBlock(std::uint8_t c) {
  if (!A().marked) return;
  for (int line = A().first_line; line <= A().last_line; ++line) {
    for (int column = A().first_column; column <= A().last_column; ++column) {
      // Fields and special items in the block are overwritten as well. A fill with ' ' leaves text
      // cells holding a blank, not the code 0 cells EmptyCell makes.
      PutEditCell(column, line, kBodyAttribute, c);
    }
  }
  RedrawEditWindow();
}

void EraseBlock() {
  if (!A().marked) {
    ClickRefused();
    return;
  }
  if (ShowMessage(kEraseMessage) == 'Y') FillBlock(' ');
}

void DrawBox() {
  if (!A().marked) {
    ClickRefused();
    return;
  }
  const auto& set = GraphicsSetCharacters(Editor.GraphicsSet);
  const EditArea b = A();
  // Sides first, corners last: the runs also cover the corner cells, which the last four writes
  // replace. In a block of one line the bottom corners are written over the top ones.
  for (int column = b.first_column; column <= b.last_column; ++column) {
    PutEditCell(column, b.first_line, kBodyAttribute, set[1]);
    PutEditCell(column, b.last_line, kBodyAttribute, set[1]);
  }
  for (int line = b.first_line; line <= b.last_line; ++line) {
    PutEditCell(b.first_column, line, kBodyAttribute, set[3]);
    PutEditCell(b.last_column, line, kBodyAttribute, set[3]);
  }
  PutEditCell(b.first_column, b.first_line, kBodyAttribute, set[0]);
  PutEditCell(b.last_column, b.first_line, kBodyAttribute, set[2]);
  PutEditCell(b.last_column, b.last_line, kBodyAttribute, set[4]);
  PutEditCell(b.first_column, b.last_line, kBodyAttribute, set[5]);
  RedrawEditWindow();
}

void ShowExtendedCharacterChart() {
  DefinitionHeader chart;
  DefineWindow(chart, "Available Extended Characters (ALT key with keypad)", 4, 77, 4, 20, 1, 15, 1, 14, 1, true,
               "EXTENDED CHARS");
  OpenWindow(chart, true);
  for (int code = 128; code <= 255; ++code) {
    const int column = (code - 128) / 16;
    const int row = (code - 128) % 16;
    // Eight columns of sixteen codes, nine cells apart: 200 is 72 past 128, so column 4 and row 8,
    // written at 38, 9.
    WriteInTextWindow(2 + column * 9, 1 + row, fmt::format("{:3} ", code) + static_cast<char>(code));
  }
  WaitForKey();
  CloseWindow(chart);
}

void FillBlockWithCharacter() {
  if (!A().marked) {
    ClickRefused();
    return;
  }
  const SavedScreenRow row = SaveScreenRow(25);
  WriteOnPage(1, 25, 14, 1, PadRight("Type character with which to fill block (F10=Cancel) \xB1", kScreenColumns, ' '));
  DefinitionHeader chart;
  DefineWindow(chart, "Available Extended Characters (ALT key with keypad)", 4, 77, 4, 20, 1, 15, 1, 14, 1, true,
               "EXTENDED CHARS");
  OpenWindow(chart, true);
  for (int code = 128; code <= 255; ++code) {
    WriteInTextWindow(2 + (code - 128) / 16 * 9, 1 + (code - 128) % 16, fmt::format("{:3} ", code) + static_cast<char>(code));
  }
  int fill = 0;
  for (;;) {
    WaitForKey();
    const KeyEventRecord key = Keyboard.KeyEvent;
    if (key.Extended && key.code == kKeyF10) break;
    if (!key.Extended && key.code >= 32) {
      fill = key.code;
      break;
    }
    if (key.Extended) {
      fill = GraphicsCharacterOfKey(key.code);
      if (fill != 0) break;
    }
  }
  CloseWindow(chart);
  RestoreScreenRow(25, row);
  if (fill != 0) FillBlock(static_cast<std::uint8_t>(fill));
}

// --- move and copy ---------------------------------------------------------------------------

bool MoveTargetCursor(CellPosition& target) {
  const int width = A().last_column - A().first_column + 1;
  const int height = A().last_line - A().first_line + 1;
  const auto [top, bottom] = BlockLines(A().first_line);
  const int last_top = bottom - height + 1;
  const int last_left = Editor.Width - width + 1;
  ShowBlockPrompt("Move Cursor To Mark Upper Left Corner of New Location Then Press " + kReturnSymbol);
  target = {A().first_column, A().first_line};
  for (;;) {
    ScrollToFieldSpan(target.column, target.line, width);
    GotoXY(Editor.WindowLeft + target.column - Editor.ScrollColumns - 1,
           Editor.WindowTop + target.line - Editor.ScrollLines - 1);
    WaitForKey();
    const KeyEventRecord key = Keyboard.KeyEvent;
    if (!key.Extended) continue;
    int column = target.column, line = target.line;
    switch (key.code) {
      case kKeyReturn: return true;
      case kKeyF10: return false;
      case kKeyShiftTab: case 1: column -= width; break;
      case kKeyTab: case 6: column += width; break;
      case kKeyPgUp: line -= VisibleHeight(); break;
      case kKeyPgDn: line += VisibleHeight(); break;
      case kKeyUp: --line; break;
      case kKeyDown: ++line; break;
      case kKeyLeft: --column; break;
      case kKeyRight: ++column; break;
      case kKeyHome: column = 1; line = top; break;
      case kKeyEnd: column = last_left; line = last_top; break;
      default: break;
    }
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires. A key that changes nothing, at an edge or unknown here, ends in a click.
    const CellPosition moved{std::clamp(column, 1, std::max(1, last_left)), std::clamp(line, top, std::max(top, last_top))};
    if (moved == target) ClickRefused();
    target = moved;
  }
}

// Works in two passes so that source and target may overlap. Moving columns 5 to 8 two to the
// right empties 7 and 8 while saving and fills them again while writing; emptying later would wipe
// the new cells.
void CopyBlockCells(const EditArea& source, CellPosition target, bool move) {
  std::vector<SavedCell> saved;
  for (int line = source.first_line; line <= source.last_line; ++line) {
    for (int column = source.first_column; column <= source.last_column; ++column) {
      saved.push_back({CellCode(line, column), CellChar(line, column), CellAttribute(line, column)});
      if (move) EmptyCell(column, line);
    }
  }
  std::size_t i = 0;
  for (int line = source.first_line; line <= source.last_line; ++line) {
    for (int column = source.first_column; column <= source.last_column; ++column, ++i) {
      const int to_line = target.line + line - source.first_line;
      const int to_column = target.column + column - source.first_column;
      // Empty cells are emptied at the target, which gives them its line's empty colour; other
      // cells get their colour from the code in PutEditCell.
      if (saved[i].code == 0) {
        EmptyCell(to_column, to_line);
      } else {
        PutEditCell(to_column, to_line, saved[i].code, saved[i].ch);
      }
    }
  }
  // source is Editor.Area itself when CopyOrMoveBlock calls, so the area must not change earlier;
  // the new value is complete before it is assigned.
  A() = EditArea{target.line, target.line + source.last_line - source.first_line, target.column,
                 target.column + source.last_column - source.first_column, true};
}

void CopyOrMoveBlock(bool move) {
  if (!A().marked) {
    MarkBlock();
    // Still unmarked after a refusal, a cancel or a block over the whole text, which MarkBlock
    // drops.
    if (!A().marked) return;
  }
  CellPosition target;
  if (!MoveTargetCursor(target)) {
    RedrawEditWindow();
    return;
  }
  CopyBlockCells(A(), target, move);
  C() = target;
  RedrawEditWindow();
}

// --- the block menu -------------------------------------------------------------------------------

void RunBlockMenu() {
  const int item = ChooseFromScreenMenu(kBlockMenu);
  switch (item) {
    case 1: MarkBlock(); break;
    case 2: UnmarkBlock(); break;
    case 3: EraseBlock(); break;
    case 4: DrawBox(); break;
    case 5: ReadTextFileIntoDefinition(); break;
    case 6: WriteDefinitionTextFile(); break;
    case 7: FillBlockWithCharacter(); break;
    case 8: CopyOrMoveBlock(true); break;
    case 9: CopyOrMoveBlock(false); break;
    default: return;
  }
  // The cursor commands test against the area's edges, so the cursor has to stand inside a marked
  // block.
  if (A().marked && (C().line < A().first_line || C().line > A().last_line || C().column < A().first_column ||
                     C().column > A().last_column)) {
    C() = {A().first_column, A().first_line};
  }
}

// --- text files ---------------------------------------------------------------------------------

bool TypeTextIntoDefinition(std::string_view text) {
  const int start_column = C().column;
  bool tag_line = false;   // the line started with "@": its tag is a special item
  bool after_equals = false;
  int column_in_line = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c == '\n') {
      // Text remains after the area's last line: false, unless this line feed was the final
      // character.
      if (C().line >= A().last_line) return i + 1 >= text.size();
      ++C().line;
      C().column = start_column;
      // Left set, it would make the test below drop the whole next line.
      Editor.WrapPending = false;
      tag_line = after_equals = false;
      column_in_line = 0;
      continue;
    }
    if (c == '\r') {
      C().column = start_column;
      Editor.WrapPending = false;
      column_in_line = 0;
      continue;
    }
    // Counts the characters of the file line, with tabs and dropped ones, so the "@" test and the
    // limit of 18 don't depend on the start column.
    ++column_in_line;
    if (column_in_line == 1) tag_line = c == '@';
    if (c == '\t') {
      TypeCode(Code(ReportSpecial::TabMark));
      continue;
    }
    // Of the control characters, 17 to 27 go on as code characters; the others are dropped, tab
    // having been turned into its mark above.
    if (c < 32 && !((c >= 17 && c <= 27))) continue;
    if (Editor.WrapPending) {
      // A line longer than the area: its rest is dropped.
      continue;
    }
    // In "@NAME=x" the cells from "@" through "=" are typed as special cells and the x as text;
    // the "=" still counts because after_equals is set below, after it is typed.
    const bool tag_cell = tag_line && !after_equals && column_in_line <= 18;
    if ((c >= 17 && c <= 27) || tag_cell) {
      TypeCode(c);
    } else {
      TypeCharacter(c);
    }
    if (tag_line && c == '=') after_equals = true;
    if (tag_line && after_equals && c == ' ') tag_line = false;
  }
  return true;
}

void ReadTextFileIntoDefinition() {
  for (;;) {
    std::uint8_t key = 0;
    std::string name = PromptLine("BLOCK COMMANDS", "Enter Name Of Text File To Read", "", 40, 1, key);
    Trim(name);
    if (key == kKeyF10 || name.empty()) return;
    std::string bytes;
    if (ReadWholeDosFile(name, bytes) != kDosOk) {
      ShowMessage(kCannotOpenMessage, name);
      continue;
    }
    std::uint8_t wkey = 0;
    const std::string wordstar =
        PromptLine("WORDSTAR INPUT", "Is This A Wordstar DOCUMENT MODE File? (Y or N)", "N", 1, 7, wkey);
    if (wkey == kKeyF10) return;
    if (UpperCase(wordstar) == "Y") {
      // Clears the top bit, which WordStar documents set on some characters: 0xE1 becomes 0x61,
      // the letter a.
      for (char& c : bytes) c = static_cast<char>(static_cast<std::uint8_t>(c) & 0x7F);
    }
    if (!TypeTextIntoDefinition(bytes)) ShowMessage(kNotAllReadMessage);
    RedrawEditWindow();
    return;
  }
}

std::string DefinitionLineText(int line) {
  std::string text;
  for (int c = A().first_column; c <= A().last_column; ++c) {
    const std::int16_t code = CellCode(line, c);
    const std::uint8_t ch = CellChar(line, c);
    // Fields, special items and empty cells become blanks, so the text after them keeps its
    // column. Trailing blanks are cut below.
    text.push_back(code > 0 && code != kSpecialAttribute && ch != 0 ? static_cast<char>(ch) : ' ');
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void WriteDefinitionTextFile() {
  for (;;) {
    std::uint8_t key = 0;
    std::string name = PromptLine("BLOCK COMMANDS", "Enter Name Of Text File To Write", "", 30, 1, key);
    Trim(name);
    if (key == kKeyF10 || name.empty()) return;
    if (UpperCase(name) == "LST:") {
      OpenPrintJob(Editor.Page.PrinterNumber, false);
      for (int line = A().first_line; line <= A().last_line; ++line) PrintLine(DefinitionLineText(line));
      FinishPrintout();
      return;
    }
    std::string text;
    for (int line = A().first_line; line <= A().last_line; ++line) text += DefinitionLineText(line) + "\r\n";
    bool append = false;
    if (DosFileExists(name)) {
      const int choice = ChooseExistingFileAction();
      if (choice == kExistingFileCancel) return;
      if (choice == kExistingFileRename) continue;
      append = choice == kExistingFileAppend;
    }
    // A failed write asks for another name instead of ending the command.
    if ((append ? AppendDosFile(name, text) : WriteWholeDosFile(name, text)) != kDosOk) {
      ShowMessage(kCannotWriteMessage, name);
      continue;
    }
    return;
  }
}

}  // namespace definitions
