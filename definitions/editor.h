// The report and form definition editor of OV-RPDEF and OV-FMDEF: the page
// set-up screen, the two cell buffers the definition is edited in, the text
// and block commands, the placing of list fields and special items, the
// tools menu and the save.
//
// The cell buffers cover the whole definition (66 lines x 230 columns x 2
// bytes each): the character buffer holds a text-mode screen cell per
// definition cell (character, attribute), so that a row goes to video
// memory unchanged; the code buffer holds a 16-bit code per cell: 0 empty,
// -n a cell of list field n of the layout (RecordScreen), else the
// attribute the cell was written with (black on green: a special item).
// A window of the screen shows a part of them and scrolls with the cursor.
//
// A report has 22 lines: 1..H the page header, T..22 the total area, the
// body between them. A form has FormLength lines and no areas.
//
// Files: editor.cpp (EditDefinition, the main loop), editor_place.cpp
// (placing fields and special items, the tools menu, the save),
// cells.cpp (buffers and display), cells_text.cpp (typing and the editing
// commands), blocks.cpp (block commands, text files in and out),
// pagesetup.cpp (the set-up screen and painting a saved definition).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/output/reportdef.h"
#include "common/screen/definitions.h"

namespace definitions {

inline constexpr int kNewDefinition = -2;        // the record number of a definition not yet saved
inline constexpr int kCellLines = 66;
inline constexpr int kCellColumns = 230;
inline constexpr std::size_t kCellBufferBytes = kCellLines * kCellColumns * 2;  // 30,360
static_assert(kCellBufferBytes == 30360);
inline constexpr int kMaxFormLength = 66;
inline constexpr int kNewHeaderLines = 3;

// Cell attributes (foreground + 16 x background).
[[nodiscard]] constexpr std::uint8_t MakeColorAttribute(int foreground, int background) {
  return static_cast<std::uint8_t>((foreground & 0x0F) + 16 * (background & 0x0F));
}
inline constexpr std::uint8_t kBodyAttribute = MakeColorAttribute(1, 7);     // blue on light grey
inline constexpr std::uint8_t kAreaAttribute = MakeColorAttribute(15, 1);    // white on blue
inline constexpr std::uint8_t kSpecialCellAttribute = MakeColorAttribute(0, 2);  // black on green
inline constexpr std::uint8_t kFieldAttribute = MakeColorAttribute(0, 6);    // black on brown
inline constexpr std::uint8_t kBlockAttribute = MakeColorAttribute(15, 3);   // white on cyan
static_assert(kSpecialCellAttribute == kSpecialAttribute);

// How the editor ended.
enum class EditorEnd { Editing, Saved, LeftWithoutSaving, PageSetUp };

// The edit area: the whole text, or the marked block.
struct EditArea {
  int first_line = 1;
  int last_line = kReportLines;
  int first_column = 1;
  int last_column = 80;
  bool marked = false;
};

struct CellPosition {
  int column = 1;
  int line = 1;
  friend bool operator==(const CellPosition&, const CellPosition&) = default;
};

// One 16-bit code and one screen cell per definition cell.
struct CellBuffers {
  std::array<std::int16_t, kCellLines * kCellColumns> codes{};
  std::array<std::uint8_t, kCellBufferBytes> chars{};  // character, attribute
  [[nodiscard]] static std::size_t Offset(int line, int column) {
    return static_cast<std::size_t>((line - 1) * kCellColumns + (column - 1));
  }
};

// The special item being placed (F4) or the list field being placed (F3).
struct PlacedItem {
  int menu_item = 0;         // 0 for a list field
  std::string text;          // a special item's text
  int width = 1;
  int field = 0;             // the list field's number in the layout
  std::int16_t moved_code = 0;  // the code of a list field being moved (its old cells)
};

struct DefinitionEditorState {
  DefinitionBuild Build = DefinitionBuild::Report;
  // Set by the directory: the definition to edit, kNewDefinition for a new one.
  int Record = kNewDefinition;
  DefinitionHeader Definition;   // the header being edited (the ring only while loading)
  ReportLayout Page;             // its page set-up and kind fields
  std::string Sequence;          // the working sequence number
  bool Quit = false;             // F10 on the set-up screen: leave the program, nothing saved
  EditorEnd End = EditorEnd::Editing;
  bool FirstVisit = true;        // the set-up of a new definition takes the device's values once
  int PageLengthRange = 120;     // the shown page length range (8 on tape, Jetstream, four-line devices)

  // Cells and areas.
  CellBuffers Cells;
  int HeaderLines = kNewHeaderLines;  // H
  int TotalsLine = kReportLines;      // T
  int Width = 80;
  int FormLength = kReportLines;
  EditArea Area;

  // Window: screen columns and rows of the edit window's inner area and the
  // scroll offsets.
  int WindowLeft = 2, WindowTop = 2, WindowRight = 79, WindowBottom = 23;
  int ScrollColumns = 0, ScrollLines = 0;

  // Editing.
  CellPosition Cursor;
  CellPosition Previous;
  bool WordWrap = false;
  bool TypingCode = false;        // the next character is stored as a special item
  bool MoveDownAfterTyping = false;
  bool WrapPending = false;       // the cursor ran past the right edge
  bool TotalAreaMode = false;
  int GraphicsSet = 2;            // 1..6
  bool Clicked = false;           // the last command was refused (tests read it)
  PlacedItem Placing;
  int PickedField = 0;            // the layout field F3 offered last
};
inline DefinitionEditorState Editor;
void ResetDefinitionEditor();
// Unit start: the state reset, page length range 120.
void InitDefinitionEditor();

// --- editor.cpp ------------------------------------------------------------------------
// Page set-up, then the editor, again while the editor asks for the set-up
// (F9). Editor.Record is the definition (kNewDefinition for a new one);
// after a save it holds the record saved and the definition is the list's
// current one (CurrentEntry). Editor.Quit: F10 on the set-up screen.
void EditDefinition();
// Opens the edit window, loads the definition into the cells and runs
// EditDefinitionText.
void SelectFieldsAndEdit();
// The main loop; returns how it ended.
EditorEnd EditDefinitionText();
// One command of the main loop for the key (tests drive the editor so).
void RunEditorKey(std::uint8_t code, bool extended);
[[nodiscard]] bool IsReportBuild();
[[nodiscard]] int LastLine();   // 22 or FormLength

// --- editor_place.cpp -------------------------------------------------------------------
void PlaceListFieldCommand();    // F3
void SpecialItemCommand();       // F4
// Places an item interactively from the cursor (PlacedItem in Editor.Placing).
void PlaceFieldAt(DefinitionField* layout_field, int menu_item, CellPosition at);
void PlaceField();
// Return in PlaceField: writes the item into the cells at the cursor.
bool LockItemInPlace();
EditorEnd SaveDefinitionCommand();  // F2
void ShowDefinitionToolsMenu();     // F8
void ChooseGraphicsCharacters();
void PrintFormGrid();
void MoveTotalLine(bool up);
[[nodiscard]] DefinitionCells CompileCells();

// --- cells.cpp ------------------------------------------------------------------------
[[nodiscard]] std::int16_t CellCode(int line, int column);
[[nodiscard]] std::uint8_t CellChar(int line, int column);
[[nodiscard]] std::uint8_t CellAttribute(int line, int column);
// The empty colour of a line: white on blue in a report's page header and
// total area, blue on light grey elsewhere.
[[nodiscard]] std::uint8_t EmptyAttribute(int line);
[[nodiscard]] bool IsHeaderLine(int line);
[[nodiscard]] bool IsTotalLine(int line);
void ResetEditArea();
void ClearEditLine(int line);
void ClearEditBuffers();
void PutEditCell(int column, int line, std::int16_t code, std::uint8_t character);
// A cell emptied in its area's colour.
void EmptyCell(int column, int line);
[[nodiscard]] bool IsCellOnScreen(int column, int line);
void RedrawMarkedBlock();
void RedrawEditWindow();
void RedrawEditLine(int column, int line);
void ScrollToCursor(int column, int line);
[[nodiscard]] int FieldSpanEnd(int column, int width);
void ScrollToFieldSpan(int column, int line, int width);
[[nodiscard]] int VisibleWidth();
[[nodiscard]] int VisibleHeight();
void SetEditWindow(int left, int top, int right, int bottom);
// Copies line `from` (both buffers, all columns) onto line `to`.
void CopyEditLine(int from, int to);
void WidenFieldForPicture(DefinitionField& layout_field);

// --- cells_text.cpp -------------------------------------------------------------------
[[nodiscard]] int CharAtCell(int line, int column);  // 256 for a non-blank field cell
void TypeCharacter(std::uint8_t c);
void InsertCellAt(int column, int line);
void CursorLeft();
void CursorRight();
void CursorUp();
void CursorDown();
void WordLeft();
void WordRight();
void DeleteAtCursor();
void DeleteLeft();
void DeleteWord();
void InsertLine();
void DeleteLine();
[[nodiscard]] bool LineHasText(int line);
void CenterLine();
void WrapWord(std::uint8_t c);
// A graphics key (Ctrl-Home, Alt-1 ...): true when the key is one.
bool GraphicsKey(std::uint8_t code);
[[nodiscard]] int GraphicsCharacterOfKey(std::uint8_t code);  // 0 for no graphics key
void ShowEditorModes();
// F3's field picker: the chosen layout field, null when cancelled.
DefinitionField* PickLayoutField();
[[nodiscard]] bool InsertModeOn();
void SetInsertMode(bool on);
// A code (20, 21, 23 ...) typed as a special item.
void TypeCode(std::uint8_t code);
// Code c put after the last non-blank character of the line unless the
// line already ends in one (^B, ^J).
[[nodiscard]] bool PutCodeAfterLine(std::uint8_t code);
void ClickRefused();

// --- blocks.cpp -----------------------------------------------------------------------
// Box characters of set 1..6: top-left, horizontal, top-right, vertical,
// bottom-right, bottom-left, bottom T, top T, left T, right T, cross.
[[nodiscard]] const std::array<std::uint8_t, 11>& GraphicsSetCharacters(int set);
void UnmarkBlock();
bool MoveBlockCursor(bool lower_corner);
void MarkBlock();
void DrawBox();
void FillBlock(std::uint8_t c);
void EraseBlock();
void FillBlockWithCharacter();
bool MoveTargetCursor(CellPosition& target);
void CopyOrMoveBlock(bool move);
// The block rectangle copied from (source) to (target) in both buffers.
void CopyBlockCells(const EditArea& source, CellPosition target, bool move);
void RunBlockMenu();
void ShowExtendedCharacterChart();
void ReadTextFileIntoDefinition();
void WriteDefinitionTextFile();
// The text of a line of the area as the text file gets it (fields and
// special items as blanks, trailing blanks removed).
[[nodiscard]] std::string DefinitionLineText(int line);
// Types the text into the definition at the cursor as a text file read
// does; false when it did not all fit.
bool TypeTextIntoDefinition(std::string_view text);

// --- pagesetup.cpp ----------------------------------------------------------------------
void EditDefinitionPageSetup();
void LoadPageDefaults(bool take_device_values);
[[nodiscard]] int CheckPageSetupField(int field, std::string_view text);  // 0 or the message
void SetUpEditWindow();
// Shows the page set-up values of `page` with the device's name (the
// set-up screen or the directory's preview).
void ShowPageSetupValues(const ReportLayout& page);
[[nodiscard]] bool CheckSetChoice(int value, std::initializer_list<int> allowed);
// Paints the definition's ring into the cells (both cleared first) and
// redraws the edit window.
void PaintDefinitionFields(DefinitionHeader& definition);
void PaintNode(const DefinitionField& node);
void ClearLayoutFieldFormats();

}  // namespace definitions
