// Direct video output: text, colours, saved rectangles and runs of cells,
// written straight into the text video segment (platform/video.h) exactly as
// the PC's video memory held them: cell (column c, row r), both 1-based, lies
// at byte offset (r - 1) * 160 + (c - 1) * 2, character then attribute.
//
// Runs of cells continue linearly: past column 80 a run goes on at column 1
// of the next row, and a run may start on row 26 (offset 4000, the hand-over
// cells behind the visible page). Nothing is ever written outside the
// 4096-byte segment: cells that would fall outside it are skipped.
//
// Colours are 0 to 15; the attribute is foreground OR background * 16 with no
// masking, so a background of 8 to 15 sets the blink bit and a foreground
// above 15 spills into the background.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kRowBytes = kScreenColumns * 2;
// ShadeRowColumns works on a row buffer standing for screen columns 2 to 79.
constexpr int kShadeRowCells = 78;

// The unit's state between calls.
struct VideoUnitState {
  // The operator's setting for CGA adapters that show snow: when on, every
  // cell (or single byte) is moved alone after waiting for a horizontal
  // retrace. The directory unit sets it from the header each time it reads it.
  bool RetraceWait = false;
};
inline VideoUnitState VideoUnit;

// Attribute byte of a foreground and background colour (no masking).
[[nodiscard]] constexpr std::uint8_t MakeAttribute(int foreground, int background) {
  return static_cast<std::uint8_t>(foreground | (background * 16));
}
// Byte offset of cell (column, row) in the segment; may be outside it.
[[nodiscard]] constexpr int CellOffset(int column, int row) {
  return (row - 1) * kRowBytes + (column - 1) * 2;
}

// Writes the first 80 characters of `text` from (column, row) on, with the
// attribute of the two colours. An empty text writes nothing.
void WriteStringAt(int column, int row, int foreground, int background, std::string_view text);
// Writes the characters of `text` from (column, row) on, keeping attributes.
void WriteCharsAt(int column, int row, std::string_view text);
// Sets the attribute of every cell of the rectangle.
void SetScreenAttr(int column, int row, int width, int height, int foreground, int background);

// A rectangle is stored row after row, `width` cells of two bytes per row,
// nothing between rows: the buffer holds width * height * 2 bytes. A buffer
// shorter than that moves only the cells it holds.
void SaveScreenRect(int column, int row, int width, int height, std::span<std::uint8_t> buffer);
void RestoreScreenRect(int column, int row, int width, int height, std::span<const std::uint8_t> buffer);
// `count` consecutive cells from (column, row); a count of 0 does nothing.
void SaveScreenCells(int column, int row, int count, std::span<std::uint8_t> buffer);
void RestoreScreenCells(int column, int row, int count, std::span<const std::uint8_t> buffer);

// In `row_buffer` (78 cells for screen columns 2 to 79) sets the attribute
// of every cell to `value`, except, while first_row <= row <= last_row, the
// cells of screen column c with first_column < c <= last_column + 1, which
// keep theirs. The definition editor marks blocks with it.
void ShadeRowColumns(std::uint8_t value, int row, int first_row, int last_row, int first_column,
                     int last_column, std::span<std::uint8_t> row_buffer);

// Colours of the cell under the BIOS cursor of page 0.
[[nodiscard]] int BackgroundAtCursor();   // attribute >> 4, blink bit included
[[nodiscard]] int ForegroundAtCursor();   // attribute AND 0Fh
// Moves the cursor to (column, row), then ForegroundAtCursor.
[[nodiscard]] int ForegroundAtPosition(int column, int row);

// Cursor shape: hidden sets the off bits (OR 3000h); visible keeps the top
// two bits and sets scan lines 0-7 (block) or 6-7 (underline).
void SetCursorStyle(bool visible, bool block);
// Cursor row of page 0 as the BIOS gives it (0-based).
[[nodiscard]] int CursorRow();

// Cursor position in screen coordinates (1-based column and row), the one
// way the other units place the cursor.
void GotoXY(int column, int row);
[[nodiscard]] int WhereX();
[[nodiscard]] int WhereY();

// Start-up of the video unit: retrace wait off.
void InitVideoUnit();
