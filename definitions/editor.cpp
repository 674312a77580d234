// The definition editor: EditDefinition (the page set-up and the editor in
// turn) and the editor's main loop with its table of commands.
#include <algorithm>
#include <fmt/format.h>

#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "definitions/editor.h"
#include "definitions/stylesheet.h"

namespace definitions {

namespace {

constexpr int kEditorKeyBar = kBar43;
constexpr int kLeaveMessage = kMessage17;
constexpr int kSetUpAgainMessage = kMessage80;
constexpr int kEmptyDefinitionMessage = kMessage100;
constexpr int kWordWrapMessage = kMessage138;

// Extended codes of the Alt letters of the block commands.
constexpr std::uint8_t kKeyAltB = 0x30, kKeyAltC = 0x2E, kKeyAltM = 0x32, kKeyAltD = 0x20, kKeyAltR = 0x13;
// Each value is the letter's place in the alphabet (A is 1, Q is 17). RunEditorKey compares them
// only for keys that arrive flagged as extended; the same number without the flag is refused.
constexpr std::uint8_t kKeyCtrlA = 1, kKeyCtrlB = 2, kKeyCtrlF = 6, kKeyCtrlO = 15, kKeyCtrlQ = 17;

// A reference into the editor state, so assigning to C() moves the real cursor. Its initialiser is
// {column, line}, as are the arguments of PutEditCell, EmptyCell and RedrawEditLine, while
// CellCode, CellChar and CharAtCell take the line first.
CellPosition& C() { return Editor.Cursor; }
EditArea& A() { return Editor.Area; }

DefinitionHeader EditWindow;

void ShowTotalAreaPrompt() {
  const std::string prompt = std::string(" Move Total Line ") + '\x18' + " or " + '\x19' + " , " + "\x11\xC4\xD9" +
                             " to Quit";
  // Padded to the screen width so the prompt replaces whatever row 24 held. EditDefinitionText
  // draws the plain edge there again on the first pass after the mode ends.
  WriteOnPage(1, 24, 15, 1, PadRight(prompt, kScreenColumns, ' '));
}

void ShowCursorStatus() {
  WriteOnPage(3, 1, 14, 1, fmt::format("Column {:3}   Line {:2}", C().column, C().line));
}

// Return: the cursor to the left edge of the next line; in insert mode the
// line is split there.
void ReturnKey() {
  // Copied before the cursor moves: C() is a reference, and the split below still needs the old
  // line and column.
  const int line = C().line, column = C().column;
  if (line >= A().last_line) {
    C().column = A().first_column;
    return;
  }
  if (!InsertModeOn()) {
    C() = {A().first_column, line + 1};
    return;
  }
  // InsertLine takes no position and works from the cursor, so the cursor must already be on the
  // next line.
  C() = {A().first_column, line + 1};
  Editor.Clicked = false;
  InsertLine();
  if (Editor.Clicked || LineHasText(line + 1)) return;  // refused, or the insert was not confirmed
  int to = A().first_column;
  // Moves the tail of the line: with the cursor at column 5 and an area of columns 1 to 80, cells
  // 5..80 go to 1..76. Cells with code 0 are not copied because the new line is already blank, and
  // the codes travel with the characters, so list field cells stay fields.
  for (int c = column; c <= A().last_column; ++c, ++to) {
    const std::int16_t code = CellCode(line, c);
    if (code != 0) PutEditCell(to, line + 1, code, CellChar(line, c));
    EmptyCell(c, line);
  }
  RedrawEditLine(A().first_column, line);
  RedrawEditLine(A().first_column, line + 1);
}

void ScrollWindowLines(int delta) {
  // The greatest offset that still fills the window: with 22 rows visible, a 66-line form scrolls
  // by at most 44. When everything fits this is 0 and scrolling either way is refused.
  const int most = std::max(0, LastLine() - VisibleHeight());
  const int lines = std::clamp(Editor.ScrollLines + delta, 0, most);
  if (lines == Editor.ScrollLines) {
    ClickRefused();
    return;
  }
  Editor.ScrollLines = lines;
  C().line = std::clamp(C().line, Editor.ScrollLines + 1, Editor.ScrollLines + VisibleHeight());
  C().line = std::clamp(C().line, A().first_line, A().last_line);
  RedrawEditWindow();
}

// Moves only the cursor; ScrollToCursor brings the window after it on the next pass of the main
// loop. A step shorter than a page stops at the area's edge without a click, which comes only when
// the line doesn't change.
void PageKey(int direction) {
  const int line = std::clamp(C().line + direction * VisibleHeight(), A().first_line, A().last_line);
  if (line == C().line) ClickRefused();
  C().line = line;
}

// ^B: a chapter mark at the end of the line, then the next line.
void ChapterMark() {
  if (IsHeaderLine(C().line) || IsTotalLine(C().line)) {
    ClickRefused();
    return;
  }
  (void)PutCodeAfterLine(Code(ReportSpecial::ChapterControl));
  // The cursor goes on whether or not a mark was put, since the result above is dropped; on the
  // last line it stays where it is.
  if (C().line < A().last_line) C() = {A().first_column, C().line + 1};
}

// Two questions in turn, the second asked only when the first isn't answered with Y. Going back to
// the set-up ends the main loop, and SelectFieldsAndEdit then rebuilds the cells from the stored
// record, or leaves them empty for a new definition.
void F9Command() {
  if (ShowMessage(kSetUpAgainMessage, "Definition") == 'Y') {
    Editor.End = EditorEnd::PageSetUp;
    return;
  }
  if (ShowMessage(kEmptyDefinitionMessage) != 'Y') return;
  // Set before the buffers are cleared, because the colour of an empty cell depends on whether its
  // line belongs to the page header.
  if (IsReportBuild()) Editor.HeaderLines = kNewHeaderLines;
  ClearEditBuffers();
  C() = {1, 1};
  RedrawEditWindow();
}

void TotalAreaKey(std::uint8_t code, bool extended) {
  if (!extended) {
    ClickRefused();
    return;
  }
  switch (code) {
    // F2 and F10 only leave the mode here: nothing is saved and Editor.End stays at Editing.
    case kKeyReturn: case kKeyF2: case kKeyF10: Editor.TotalAreaMode = false; break;
    case kKeyUp: MoveTotalLine(true); break;
    case kKeyDown: MoveTotalLine(false); break;
    default: ClickRefused(); break;
  }
}

// The start of a line as text: a list field's cell reads as a null.
std::string LineStart(int line, int length) {
  std::string text;
  for (int c = A().first_column; c < A().first_column + length && c <= A().last_column; ++c) {
    const int ch = CharAtCell(line, c);
    // CharAtCell gives 256 for a field cell, which doesn't fit a char. The null keeps one
    // character per cell, so an offset in the text is also a cell count, and it can't match "@" or
    // "= ".
    text.push_back(ch > 255 ? '\0' : static_cast<char>(ch));
  }
  return text;
}

// F7: a style-sheet tag at the start of the line ("@" + tag + " = "), over
// the tag already there. A report takes tags on its body lines only.
void StyleTagCommand() {
  constexpr int kTagSearchLength = 20;
  const int line = C().line;
  if (IsReportBuild() && (IsHeaderLine(line) || IsTotalLine(line))) {
    ClickRefused();
    return;
  }
  if (!StyleSheets.Loaded) ChooseStyleSheet();
  // Checked again because the choice may have ended without a sheet loaded.
  if (!StyleSheets.Loaded) return;
  const std::string tag = PickStyleTag();
  if (tag.empty()) return;
  C() = {A().first_column, line};
  const std::string start = LineStart(line, kTagSearchLength);
  const std::size_t equals = start.find("= ");
  // "@H1 = Text" has "= " at offset 4, so 6 cells are deleted and "Text" remains. The cursor was
  // set to the left edge first, since DeleteAtCursor works there. An end mark beyond the searched
  // cells isn't found, and the new tag then goes in front of the old text.
  if (start.starts_with('@') && equals != std::string::npos) {
    for (std::size_t k = 0; k < equals + 2; ++k) DeleteAtCursor();
  }
  // Inserted cell by cell: what the line holds moves right, list fields too.
  const std::string text = "@" + tag + " = ";
  int column = A().first_column;
  for (const char c : text) {
    InsertCellAt(column, line);
    PutEditCell(column, line, kBodyAttribute, static_cast<std::uint8_t>(c));
    ++column;
  }
  RedrawEditLine(A().first_column, line);
  // After the loop the column is one past the tag, which may lie outside the area.
  C() = {std::min(column, A().last_column), line};
}

// A code typed as a special item; `reports_only` codes click in the form build.
void CodeKey(ReportSpecial code, bool reports_only) {
  if (reports_only && !IsReportBuild()) {
    ClickRefused();
    return;
  }
  TypeCode(Code(code));
}

}  // namespace

bool IsReportBuild() { return Editor.Build == DefinitionBuild::Report; }

int LastLine() {
  // The clamp keeps line numbers inside the cell buffers; a form length of 0 counts as one line.
  return IsReportBuild() ? kReportLines : std::clamp(Editor.FormLength, 1, kMaxFormLength);
}

void ResetDefinitionEditor() {
  // The field ring is released while the header still points to it; the assignment below
  // overwrites that header. Build is carried across because it was chosen before the reset.
  FreeScreenFields(Editor.Definition, 0);
  const DefinitionBuild build = Editor.Build;
  Editor = DefinitionEditorState{};
  Editor.Build = build;
  Editor.Definition = ZeroDefinitionHeader();
}

void InitDefinitionEditor() {
  ResetDefinitionEditor();
  Editor.PageLengthRange = 120;
}

void EditDefinition() {
  Editor.Quit = false;
  FreeScreenFields(Editor.Definition, 0);
  Editor.Definition = ZeroDefinitionHeader();
  Editor.FirstVisit = Editor.Record < 0;
  // A record that can't be loaded is edited as a new definition, with FirstVisit set as for any
  // other new one.
  if (Editor.Record >= 0 && !LoadReportDefinition(Editor.Build, Editor.Definition, Editor.Record)) {
    Editor.Definition = ZeroDefinitionHeader();
    Editor.Record = kNewDefinition;
    Editor.FirstVisit = true;
  }
  // Only the header's values are needed from here on. SelectFieldsAndEdit loads the record a
  // second time to get the fields for the cells.
  FreeScreenFields(Editor.Definition, 0);
  if (Editor.Record < 0) Editor.Definition.FirstField = -1;
  Editor.Page = ReadReportLayout(Editor.Definition);
  Editor.Sequence = Editor.Page.SequenceNext;
  do {
    // Reset on each round, or an earlier PageSetUp would still be there. Quitting from the set-up
    // leaves Editing, which RunDefinitionEditor reports as not saved.
    Editor.End = EditorEnd::Editing;
    EditDefinitionPageSetup();
    if (Editor.Quit) break;
    SelectFieldsAndEdit();
  } while (Editor.End == EditorEnd::PageSetUp);
}

void SelectFieldsAndEdit() {
  // The text starts on row 2, so a form of 10 lines ends on row 11, and one longer than 22 lines
  // has to scroll.
  const int bottom = IsReportBuild() ? 23 : std::min(23, Editor.FormLength + 1);
  SetEditWindow(2, 2, std::min(79, Editor.Width + 1), bottom);
  DefineWindow(EditWindow, "", Editor.WindowLeft, Editor.WindowRight, Editor.WindowTop, Editor.WindowBottom, 3, 7, 1,
               1, 7, false, IsReportBuild() ? "REPORT DEF" : "FORM DEF");
  OpenWindow(EditWindow, true);
  Editor.HeaderLines = IsReportBuild() ? kNewHeaderLines : 0;
  Editor.TotalsLine = kReportLines;
  ClearEditBuffers();
  if (Editor.Record >= 0) {
    DefinitionHeader stored;
    if (LoadReportDefinition(Editor.Build, stored, Editor.Record)) {
      const ReportLayout kept = ReadReportLayout(stored);
      if (IsReportBuild()) {
        // At most one line less than the report has, so a line is always left for the total area.
        Editor.HeaderLines = std::clamp<int>(kept.HeaderLines, 0, kReportLines - 1);
        Editor.TotalsLine = kept.TotalsLine >= 1 && kept.TotalsLine <= kReportLines ? kept.TotalsLine : kReportLines;
        if (Editor.TotalsLine <= Editor.HeaderLines) Editor.TotalsLine = kReportLines;
      }
      PaintDefinitionFields(stored);
      if (!IsReportBuild()) {
        WalkFieldRing(stored.FieldRing, [](DefinitionField* node) {
          // Two header bytes joined into the signed cell code: 255 and 253 make 65533, which is -3
          // in 16 bits and so means list field 3. Codes of zero or more aren't list fields.
          const std::int16_t code = static_cast<std::int16_t>(node->Color * 256 + node->Background);
          if (code < 0) {
            if (DefinitionField* field = ScreenFieldAt(Screens.RecordScreen, -code)) WidenFieldForPicture(*field);
          }
          return false;
        });
      }
    }
    // Outside the load check, so the local header's ring is released after a failed load too.
    FreeScreenFields(stored, 0);
  }
  ResetEditArea();
  C() = {1, IsReportBuild() ? std::min(Editor.HeaderLines + 1, kReportLines) : 1};
  RedrawEditWindow();
  Editor.End = EditDefinitionText();
  CloseWindow(EditWindow);
}

EditorEnd EditDefinitionText() {
  Editor.End = EditorEnd::Editing;
  Editor.TotalAreaMode = false;
  while (Editor.End == EditorEnd::Editing) {
    ShowFunctionKeyBar(kEditorKeyBar);
    // Row 1 is the window's top edge again after a placing or block prompt.
    WriteOnPage(Editor.WindowLeft - 1, 1, 7, 1,
                "\xC9" + std::string(static_cast<std::size_t>(Editor.WindowRight - Editor.WindowLeft + 1), '\xCD') + "\xBB");
    if (Editor.TotalAreaMode) {
      ShowTotalAreaPrompt();
      SetCursorStyle(false, false);
    } else {
      WriteOnPage(1, 24, 7, 1, std::string(kScreenColumns, '\xCD'));
      ShowEditorModes();
      SetCursorStyle(true, !InsertModeOn());
    }
    // Must come before GotoXY, which uses the scroll offsets this may change. With the left edge
    // at 2 and 30 columns scrolled off, column 100 is shown at screen column 71.
    ScrollToCursor(C().column, C().line);
    ShowCursorStatus();
    GotoXY(Editor.WindowLeft + C().column - Editor.ScrollColumns - 1, Editor.WindowTop + C().line - Editor.ScrollLines - 1);
    WaitForKey();
    const KeyEventRecord key = Keyboard.KeyEvent;
    // An event without a key is dropped here, so it doesn't reach RunEditorKey and overwrite the
    // remembered position.
    if (key.code == 0 && !key.Extended) continue;
    RunEditorKey(key.code, key.Extended);
  }
  SetCursorStyle(true, false);
  return Editor.End;
}

void RunEditorKey(std::uint8_t code, bool extended) {
  Editor.Clicked = false;
  if (Editor.TotalAreaMode) {
    TotalAreaKey(code, extended);
    return;
  }
  // ^Q goes back to the position before the last command: neither ^P nor
  // ^Q itself move the remembered position.
  if (!(extended && (code == kKeyCtrlP || code == kKeyCtrlQ))) Editor.Previous = C();
  if (!extended) {
    if (code >= 32 && code <= 254) {
      TypeCharacter(code);
    } else {
      ClickRefused();
    }
    return;
  }
  // Tried before the table, so a graphics key never reaches the switch.
  if (GraphicsKey(code)) return;
  switch (code) {
    case kKeyCtrlA: WordLeft(); break;
    case kKeyCtrlF: WordRight(); break;
    case kKeyCtrlB: ChapterMark(); break;
    case kKeyBackspace: DeleteLeft(); break;
    case kKeyDel: DeleteAtCursor(); break;
    case kKeyTab: CodeKey(ReportSpecial::TabMark, false); break;
    case kKeyCtrlJ: (void)PutCodeAfterLine(Code(ReportSpecial::LineMarkSkipEmpty)); break;
    case kKeyReturn: ReturnKey(); break;
    case kKeyCtrlN: InsertLine(); break;
    case kKeyCtrlY: DeleteLine(); break;
    case kKeyCtrlO: CodeKey(ReportSpecial::OverprintMark, true); break;
    // A swap, so a second ^Q returns to where the first one started.
    case kKeyCtrlQ: std::swap(C(), Editor.Previous); break;
    case kKeyCtrlT: DeleteWord(); break;
    case kKeyCtrlU:
      // Word wrap can't be switched in either direction while insert mode is on; the message is
      // shown instead.
      if (InsertModeOn()) {
        ShowMessage(kWordWrapMessage);
      } else {
        Editor.WordWrap = !Editor.WordWrap;
      }
      break;
    case kKeyIns: SetInsertMode(!InsertModeOn()); break;
    case kKeyCtrlK: CodeKey(ReportSpecial::VerticalTab, true); break;
    case kKeyCtrlL: CodeKey(ReportSpecial::LineMarkBlankLines, false); break;
    case kKeyCtrlP: CodeKey(ReportSpecial::GroupBreak, true); break;
    case kKeyShiftTab: CodeKey(ReportSpecial::EscapeMark, false); break;
    case kKeyCtrlZ: ScrollWindowLines(1); break;
    case kKeyCtrlW: ScrollWindowLines(-1); break;
    case kKeyLeft: CursorLeft(); break;
    case kKeyRight: CursorRight(); break;
    case kKeyUp: CursorUp(); break;
    case kKeyDown: CursorDown(); break;
    case kKeyPgUp: PageKey(-1); break;
    case kKeyPgDn: PageKey(1); break;
    case kKeyHome: C() = {A().first_column, A().first_line}; Editor.WrapPending = false; break;
    case kKeyEnd: C() = {A().last_column, A().last_line}; Editor.WrapPending = false; break;
    case kKeyAltB: MarkBlock(); break;
    case kKeyAltC: CopyOrMoveBlock(false); break;
    case kKeyAltM: CopyOrMoveBlock(true); break;
    case kKeyAltD: EraseBlock(); break;
    case kKeyAltR: RunBlockMenu(); break;
    case kKeyF1: ShowContextHelp(); break;
    // The save's result becomes the loop's state: the editor stays open only if it returns
    // Editing.
    case kKeyF2: Editor.End = SaveDefinitionCommand(); break;
    case kKeyF3: PlaceListFieldCommand(); break;
    case kKeyF4: SpecialItemCommand(); break;
    case kKeyF5: ShowExtendedCharacterChart(); break;
    case kKeyF6: CenterLine(); break;
    case kKeyF7: StyleTagCommand(); break;
    case kKeyF8: ShowDefinitionToolsMenu(); break;
    case kKeyF9: F9Command(); break;
    case kKeyF10:
      if (ShowMessage(kLeaveMessage, "This Definition") == 'Y') Editor.End = EditorEnd::LeftWithoutSaving;
      break;
    default: ClickRefused(); break;
  }
}

}  // namespace definitions
