// Typing and the editing commands of the definition editor, on the edit
// area (the whole text or the marked block).
#include <algorithm>
#include <vector>

#include "common/listdata/directory.h"
#include "common/listdata/recordentry.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "definitions/editor.h"

namespace definitions {

namespace {

// One above the byte range, so no character can be mistaken for it.
constexpr int kNonBlank = 256;
constexpr int kMostHeaderLines = 7;
constexpr int kLastLineMessage = kMessage136;

EditArea& A() { return Editor.Area; }
CellPosition& C() { return Editor.Cursor; }

// A special cell with one of these is a code of one cell, which can be typed over and deleted
// alone; the other special cells form items treated as a whole.
[[nodiscard]] bool IsCodeCharacter(std::uint8_t c) { return (c >= 17 && c <= 27) || c == 228 || c == 29; }
[[nodiscard]] bool IsSpecialCell(int line, int column) { return CellCode(line, column) == kSpecialAttribute; }
[[nodiscard]] bool IsFieldCell(int line, int column) { return CellCode(line, column) < 0; }
// A text cell: a typed character in a text attribute.
[[nodiscard]] bool IsTextCell(int line, int column) {
  const std::int16_t code = CellCode(line, column);
  return code > 0 && code != kSpecialAttribute;
}

struct Cell {
  std::int16_t code = 0;
  std::uint8_t ch = 0;
  std::uint8_t attribute = 0;
};

Cell ReadCell(int line, int column) { return {CellCode(line, column), CellChar(line, column), CellAttribute(line, column)}; }

void WriteCell(int line, int column, const Cell& cell) {
  // An empty cell is made anew rather than copied, so it takes the empty colour of the line it
  // lands on.
  if (cell.code == 0) {
    EmptyCell(column, line);
  } else {
    PutEditCell(column, line, cell.code, cell.ch);
  }
}

// The columns of a run of cells of one item around `column`: a list field
// (the same code) or a special item (special cells that are not codes).
std::pair<int, int> ItemRun(int line, int column) {
  const std::int16_t code = CellCode(line, column);
  auto same = [&](int c) {
    if (c < A().first_column || c > A().last_column || CellCode(line, c) != code) return false;
    return code < 0 || !IsCodeCharacter(CellChar(line, c));
  };
  int first = column, last = column;
  while (same(first - 1)) --first;
  while (same(last + 1)) ++last;
  return {first, last};
}

// Moves the cells of the line from `column` on `count` cells to the left
// within the area; the freed cells at the right are emptied.
void CloseUpLine(int line, int column, int count) {
  // Goes left to right so that each cell is read before it is overwritten. With count 2, column 3
  // and an area to 10, 3 gets 5, 8 gets 10, and 9 and 10 are emptied.
  for (int c = column; c <= A().last_column; ++c) {
    const int from = c + count;
    if (from <= A().last_column) {
      WriteCell(line, c, ReadCell(line, from));
    } else {
      EmptyCell(c, line);
    }
  }
}

// The last line the lines of the cursor's area may move to.
int LineAreaLast(int line) {
  // In a report, header and body lines share one answer: lines move down to the one above the
  // totals, which stay put.
  if (A().marked) return A().last_line;
  if (!IsReportBuild()) return LastLine();
  if (IsTotalLine(line)) return kReportLines;
  return Editor.TotalsLine - 1;
}

void ClearCursorWrap() { Editor.WrapPending = false; }

}  // namespace

void ClickRefused() {
  Editor.Clicked = true;
  Click();
}

bool InsertModeOn() { return ListDirectory.DirHeader.InsertMode != 0; }
void SetInsertMode(bool on) { ListDirectory.DirHeader.InsertMode = on ? 1 : 0; }

// Reduces a cell to what the word and line commands need: empty cells and character 0 read as a
// blank, fields and items as kNonBlank, so a field counts like a word.
int CharAtCell(int line, int column) {
  const std::int16_t code = CellCode(line, column);
  if (code == 0) return ' ';
  const std::uint8_t c = CellChar(line, column);
  if (code < 0 || code == kSpecialAttribute) return IsCodeCharacter(c) ? c : kNonBlank;
  return c == 0 ? ' ' : c;
}

bool LineHasText(int line) {
  for (int c = A().first_column; c <= A().last_column; ++c) {
    if (CharAtCell(line, c) != ' ') return true;
  }
  return false;
}

void InsertCellAt(int column, int line) {
  // Right to left, so no cell is overwritten before it is copied; the cell in the last column is
  // lost.
  for (int c = A().last_column; c > column; --c) WriteCell(line, c, ReadCell(line, c - 1));
  EmptyCell(column, line);
}

// --- cursor ------------------------------------------------------------------------------

void CursorLeft() {
  ClearCursorWrap();
  if (C().column > A().first_column) {
    --C().column;
  } else {
    ClickRefused();
  }
}

void CursorRight() {
  if (C().column < A().last_column) {
    ClearCursorWrap();
    ++C().column;
    return;
  }
  ClickRefused();
  // The cursor can't show a place past the edge, so the flag stands for it: the next typed
  // character goes to the next line.
  if (C().line < A().last_line) Editor.WrapPending = true;
}

void CursorUp() {
  ClearCursorWrap();
  if (C().line > A().first_line) {
    --C().line;
  } else {
    ClickRefused();
  }
}

void CursorDown() {
  ClearCursorWrap();
  if (C().line < A().last_line) {
    ++C().line;
  } else {
    ClickRefused();
  }
}

void WordRight() {
  ClearCursorWrap();
  // Passes the rest of the word under the cursor, then blanks, over line ends if needed. In "ab
  // cd" column 1 leads to 4. The cursor is set only at the end, so a failed search leaves it
  // alone.
  int line = C().line, column = C().column;
  while (column <= A().last_column && CharAtCell(line, column) != ' ') ++column;
  for (;;) {
    while (column <= A().last_column && CharAtCell(line, column) == ' ') ++column;
    if (column <= A().last_column) break;
    if (line >= A().last_line) {
      ClickRefused();
      return;
    }
    ++line;
    column = A().first_column;
  }
  C() = {column, line};
}

void WordLeft() {
  ClearCursorWrap();
  // Starting one column back makes the first letter of a word lead to the word before: in "ab cd"
  // from 4 over the blank at 3 to 1.
  int line = C().line, column = C().column - 1;
  for (;;) {
    while (column >= A().first_column && CharAtCell(line, column) == ' ') --column;
    if (column >= A().first_column) break;
    if (line <= A().first_line) {
      ClickRefused();
      return;
    }
    --line;
    column = A().last_column;
  }
  while (column > A().first_column && CharAtCell(line, column - 1) != ' ') --column;
  C() = {column, line};
}

// --- typing -------------------------------------------------------------------------------

void WrapWord(std::uint8_t c) {
  // Runs from TypeCharacter before c is placed and moves the unfinished word at the line's end
  // down, so that c joins it.
  if (A().last_column - A().first_column < 1 || !Editor.WrapPending) return;
  Editor.WrapPending = false;
  if (C().line >= A().last_line) return;
  const int old_line = C().line;
  C() = {A().first_column, old_line + 1};
  if (c == ' ') return;
  int blank = A().last_column;
  while (blank >= A().first_column && CharAtCell(old_line, blank) != ' ') --blank;
  if (blank < A().first_column || blank == A().last_column) return;  // no word to move
  // In an area of 10 with "one two th" the last blank is 8, so t and h go to the next line and the
  // cursor ends in column 3, where c will follow.
  for (int from = blank + 1; from <= A().last_column; ++from) {
    if (InsertModeOn()) InsertCellAt(C().column, C().line);
    WriteCell(C().line, C().column, ReadCell(old_line, from));
    EmptyCell(from, old_line);
    ++C().column;
  }
  RedrawEditLine(A().first_column, old_line);
}

void TypeCharacter(std::uint8_t c) {
  // The wrap has to be settled before line and column are read below, as it moves the cursor.
  if (Editor.WrapPending) {
    if (Editor.WordWrap) {
      WrapWord(c);
    } else if (C().line < A().last_line) {
      Editor.WrapPending = false;
      C() = {A().first_column, C().line + 1};
    } else {
      Editor.WrapPending = false;
    }
  }
  const int line = C().line, column = C().column;
  // Fields and special items can't be typed into, since that would split them; single codes can be
  // overwritten.
  if (IsFieldCell(line, column) || (IsSpecialCell(line, column) && !IsCodeCharacter(CellChar(line, column)))) {
    ClickRefused();
    return;
  }
  if (InsertModeOn()) {
    const std::int16_t code = CellCode(line, column);
    const bool holds_code = code > 0 && (IsCodeCharacter(CellChar(line, column)) || CellChar(line, column) == '[');
    // The line shifts only where there is something to keep: in the first column, at a code or
    // "[", or at text that follows text or an empty cell. An empty cell elsewhere just takes the
    // character, so what stands further right keeps its column.
    const bool text_after = IsTextCell(line, column) &&
                            (column == A().first_column || IsTextCell(line, column - 1) || CellCode(line, column - 1) == 0);
    if (column == A().first_column || holds_code || text_after) InsertCellAt(column, line);
  }
  std::uint8_t attribute = kBodyAttribute;
  if (Editor.TypingCode) {
    attribute = kSpecialCellAttribute;
  } else if (IsHeaderLine(line) || IsTotalLine(line)) {
    attribute = kAreaAttribute;
  }
  PutEditCell(column, line, attribute, c);
  RedrawEditLine(column, line);
  if (Editor.MoveDownAfterTyping) {
    if (line < A().last_line) {
      ++C().line;
    } else {
      ClickRefused();
    }
  } else if (column < A().last_column) {
    ++C().column;
  } else if (line < A().last_line) {
    // The cursor stays on the last column until another character comes, so a line filled exactly
    // doesn't move on.
    Editor.WrapPending = true;
  }
}

void TypeCode(std::uint8_t code) {
  Editor.TypingCode = true;
  TypeCharacter(code);
  Editor.TypingCode = false;
}

bool PutCodeAfterLine(std::uint8_t code) {
  const int line = C().line;
  int last = A().last_column;
  while (last >= A().first_column && CharAtCell(line, last) == ' ') --last;
  if (last >= A().first_column && CellChar(line, last) == code && IsSpecialCell(line, last)) return false;
  // Text ending in column 12 puts the code in 13; a blank line gets it in the first column, and
  // text up to the edge leaves no room.
  const int column = last < A().first_column ? A().first_column : last + 1;
  if (column > A().last_column) {
    ClickRefused();
    return false;
  }
  PutEditCell(column, line, kSpecialCellAttribute, code);
  RedrawEditLine(column, line);
  return true;
}

// --- deleting -------------------------------------------------------------------------------

void DeleteAtCursor() {
  ClearCursorWrap();
  const int line = C().line, column = C().column;
  if (IsFieldCell(line, column) || (IsSpecialCell(line, column) && !IsCodeCharacter(CellChar(line, column)))) {
    // An item is emptied whole but not closed up, so the cells after it keep their columns; other
    // cells are closed up.
    const auto [first, last] = ItemRun(line, column);
    for (int c = first; c <= last; ++c) EmptyCell(c, line);
  } else {
    CloseUpLine(line, column, 1);
  }
  RedrawEditLine(A().first_column, line);
}

void DeleteLeft() {
  if (C().column <= A().first_column) {
    ClickRefused();
    return;
  }
  CursorLeft();
  DeleteAtCursor();
}

void DeleteWord() {
  ClearCursorWrap();
  const int line = C().line, column = C().column;
  if (!IsTextCell(line, column) || CharAtCell(line, column) == ' ') {
    ClickRefused();
    return;
  }
  int end = column;
  while (end <= A().last_column && IsTextCell(line, end) && CharAtCell(line, end) != ' ') ++end;
  while (end <= A().last_column && CharAtCell(line, end) == ' ') ++end;
  // The blanks after the word go too: in "ab cd" at column 1, end is 4 and three cells are closed
  // up, leaving "cd".
  CloseUpLine(line, column, end - column);
  RedrawEditLine(A().first_column, line);
}

// --- lines ----------------------------------------------------------------------------------

void InsertLine() {
  ClearCursorWrap();
  const int line = C().line;
  const bool header = IsHeaderLine(line) && !A().marked;
  // A new header line raises H, which may reach 7 at most and has to stay above the totals.
  if (header && (Editor.HeaderLines >= kMostHeaderLines || Editor.HeaderLines + 1 >= Editor.TotalsLine)) {
    ClickRefused();
    return;
  }
  const int last = LineAreaLast(line);
  // The last line falls off the end, so ask first if it holds text.
  if (last > line && LineHasText(last)) {
    if (ShowMessage(kLastLineMessage, A().marked ? "Block" : IsTotalLine(line) ? "Total Area" : "Text") != 'Y') return;
  }
  for (int l = last; l > line; --l) {
    for (int c = A().first_column; c <= A().last_column; ++c) WriteCell(l, c, ReadCell(l - 1, c));
  }
  // Has to come before the emptying, because EmptyCell takes its colour from H.
  if (header) ++Editor.HeaderLines;
  // The cells of the lines keep their codes; the empty colours follow H.
  for (int c = A().first_column; c <= A().last_column; ++c) EmptyCell(c, line);
  for (int l = line; l <= last; ++l) {
    for (int c = A().first_column; c <= A().last_column; ++c) {
      if (CellCode(l, c) == 0) EmptyCell(c, l);
    }
  }
  RedrawEditWindow();
}

void DeleteLine() {
  ClearCursorWrap();
  const int line = C().line;
  // Line H, the last of the header, can't be deleted, so deleting header lines never brings H to
  // 0.
  if (IsReportBuild() && !A().marked && line == Editor.HeaderLines) {
    ClickRefused();
    return;
  }
  const bool header = IsHeaderLine(line) && !A().marked;
  const int last = LineAreaLast(line);
  // Top down, so that each line is read before it is overwritten; InsertLine has to go the other
  // way.
  for (int l = line; l < last; ++l) {
    for (int c = A().first_column; c <= A().last_column; ++c) WriteCell(l, c, ReadCell(l + 1, c));
  }
  if (header) --Editor.HeaderLines;
  for (int c = A().first_column; c <= A().last_column; ++c) EmptyCell(c, last);
  for (int l = line; l <= last; ++l) {
    for (int c = A().first_column; c <= A().last_column; ++c) {
      if (CellCode(l, c) == 0) EmptyCell(c, l);
    }
  }
  RedrawEditWindow();
}

void CenterLine() {
  ClearCursorWrap();
  const int line = C().line;
  int first = A().first_column, last = A().last_column;
  while (first <= last && CharAtCell(line, first) == ' ') ++first;
  while (last >= first && CharAtCell(line, last) == ' ') --last;
  if (first > last) return;
  const int area_width = A().last_column - A().first_column + 1;
  const int text_width = last - first + 1;
  if (text_width >= area_width) return;
  // Integer division puts an odd blank on the right: 11 characters in an area of 1 to 80 start at
  // 35, with 34 blanks before and 35 after.
  const int start = (area_width - text_width) / 2 + A().first_column;
  std::vector<Cell> cells;
  for (int c = first; c <= last; ++c) cells.push_back(ReadCell(line, c));
  for (int c = first; c <= last; ++c) EmptyCell(c, line);
  for (int i = 0; i < text_width; ++i) WriteCell(line, start + i, cells[static_cast<std::size_t>(i)]);
  RedrawEditLine(A().first_column, line);
}

// --- graphics keys -----------------------------------------------------------------------------

namespace {

// The values are indexes into a row of kGraphicsSets, so the order must match it.
enum BoxPart { kTopLeft, kHorizontal, kTopRight, kVertical, kBottomRight, kBottomLeft, kBottomT, kTopT, kLeftT, kRightT, kCross };

struct GraphicsKeyEntry {
  std::uint8_t scan;
  int part;            // a box part of the set, or -1 for a fixed character
  std::uint8_t fixed;
  bool then_down;
};

constexpr GraphicsKeyEntry kGraphicsKeys[] = {
    {0x77, kTopLeft, 0, false},     // Ctrl-Home
    {0x73, kHorizontal, 0, false},  // Ctrl-Left
    {0x84, kTopRight, 0, true},     // Ctrl-PgUp
    {0x74, kVertical, 0, true},     // Ctrl-Right
    {0x75, kBottomLeft, 0, false},  // Ctrl-End
    {0x76, kBottomRight, 0, false}, // Ctrl-PgDn
    {0x78, kTopT, 0, true},         // Alt-1
    {0x79, kBottomT, 0, false},     // Alt-2
    {0x7A, kLeftT, 0, false},       // Alt-3
    {0x7B, kRightT, 0, false},      // Alt-4
    {0x7C, kCross, 0, false},       // Alt-5
    {0x7D, -1, 176, false},         // Alt-6 .. Alt-8: the shades
    {0x7E, -1, 177, false},
    {0x7F, -1, 178, false},
    {0x80, -1, 248, false},         // Alt-9: the degree sign
    {0x81, -1, 155, false},         // Alt-0: the cent sign
};

const GraphicsKeyEntry* FindGraphicsKey(std::uint8_t code) {
  for (const GraphicsKeyEntry& e : kGraphicsKeys) {
    if (e.scan == code) return &e;
  }
  return nullptr;
}

}  // namespace

// 0 says the key is no graphics key; FillBlockWithCharacter relies on that to go on waiting.
int GraphicsCharacterOfKey(std::uint8_t code) {
  const GraphicsKeyEntry* e = FindGraphicsKey(code);
  if (e == nullptr) return 0;
  if (e->part < 0) return e->fixed;
  return GraphicsSetCharacters(Editor.GraphicsSet)[static_cast<std::size_t>(e->part)];
}

bool GraphicsKey(std::uint8_t code) {
  const GraphicsKeyEntry* e = FindGraphicsKey(code);
  if (e == nullptr) return false;
  // Set for one character and cleared again, so ordinary typing goes right. The answer is true
  // even if TypeCharacter refuses, since the key was a graphics key.
  Editor.MoveDownAfterTyping = e->then_down;
  TypeCharacter(static_cast<std::uint8_t>(GraphicsCharacterOfKey(code)));
  Editor.MoveDownAfterTyping = false;
  return true;
}

// --- modes ---------------------------------------------------------------------------------------

void ShowEditorModes() {
  WriteOnPage(55, 24, 14, 1, "INS");
  WriteOnPage(58, 24, 15, 1, InsertModeOn() ? " Insert  " : "Overwrite");
  WriteOnPage(58, 1, 14, 1, "^U");
  WriteOnPage(60, 1, 15, 1, Editor.WordWrap ? " Word Wrap On " : " Word Wrap Off");
}

// --- the layout's fields ------------------------------------------------------------------------

DefinitionField* PickLayoutField() {
  // Runs the choice of a field on the record layout's own window. The result points into the
  // layout's ring and is no copy; null means no fields or a cancel.
  DefinitionHeader& layout = Screens.RecordScreen;
  if (layout.FieldRing == nullptr) {
    ClickRefused();
    return nullptr;
  }
  const std::string saved_title = layout.Title;
  // The title is borrowed for this window and put back as soon as it is drawn, since the layout is
  // shared.
  if (IsReportBuild()) layout.Title = "Select Fields To Appear In Report";
  OpenWindow(layout, true);
  DrawScreenFields(layout);
  layout.Title = saved_title;
  DefinitionField* current = ScreenFieldAt(layout, Editor.PickedField);
  // The last choice is offered again if it still names an input field; otherwise the search starts
  // at the ring's last field so that stepping on reaches the first.
  if (Editor.PickedField < 1 || current == nullptr || current->Kind != kInputItem) {
    current = NextScreenField(layout, layout.FieldRing->Prev, true, true);
  }
  DefinitionField* chosen = nullptr;
  for (;;) {
    const int width = std::max(1, static_cast<int>(current->Length));
    WriteOnPage(layout.Left - 1 + current->Column, layout.Top - 1 + current->Row, Screens.HighlightColor,
                Screens.HighlightBackground,
                ScreenFieldLabelPadded(current, width).substr(0, static_cast<std::size_t>(width)));
    int choice = 2;
    ReadFunctionKeyChoice(kBar37, choice);
    DrawScreenFields(layout);
    if (choice == kBar37Select) {
      chosen = current;
      Editor.PickedField = FieldIndexInRing(layout.FieldRing, current);
      break;
    }
    if (choice == kBar37Cancel) break;
    if (choice == kBar37Help) {
      ShowContextHelp();
      continue;
    }
    constexpr std::uint8_t kMoveKeys[] = {kKeyHome, kKeyDown, kKeyUp, kKeyEnd};
    if (choice >= 11 && choice <= 14) {
      // Choices 11 to 14 stand for Home, Down, Up and End in that order, so 12 moves down.
      current = MoveToField(layout, current, kMoveKeys[choice - 11], false);
    }
  }
  CloseWindow(layout);
  return chosen;
}

}  // namespace definitions
