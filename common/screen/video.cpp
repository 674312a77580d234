// Direct video output on the shared text segment.
#include "common/screen/video.h"

#include <algorithm>
#include <cstring>

#include "platform/video.h"

namespace {

constexpr int kSegmentBytes = static_cast<int>(kVideoSegmentSize);

// The segment of the current mode. Mode 7 (monochrome, B000h on the PC) and
// the colour modes (B800h) share the one mapped segment here; the mode is
// still asked once per call as the PC routines did.
std::uint8_t* CurrentSegment() {
  (void)VideoMode();
  return VideoSegment();
}

// The horizontal retrace of a CGA (status port 3DAh, bit 0): there is no
// snow to avoid on a terminal, so the wait is empty; the single-cell path
// that calls it stays, so both forms move the same bytes.
void WaitForRetrace() {}

// Bytes [offset, offset + length) clipped to the segment: returns the first
// byte inside it and shortens `length` and `skipped` accordingly.
struct Span {
  int first = 0;    // segment offset of the first byte moved
  int skipped = 0;  // bytes of the run before the segment start
  int length = 0;   // bytes moved
};

Span ClipToSegment(int offset, int length) {
  Span s;
  if (length <= 0) return s;
  int end = std::min(offset + length, kSegmentBytes);
  int begin = std::max(offset, 0);
  if (begin >= end) return s;
  s.first = begin;
  s.skipped = begin - offset;
  s.length = end - begin;
  return s;
}

// Cells of a run that the buffer can hold (at most `wanted`).
int CellsInBuffer(std::size_t bytes, int wanted) {
  return static_cast<int>(std::min<std::size_t>(bytes / 2, static_cast<std::size_t>(std::max(wanted, 0))));
}

// Moves `length` bytes of whole cells: one block with the retrace wait off,
// else one cell at a time, each after its retrace.
void MoveCellBytes(std::uint8_t* to, const std::uint8_t* from, int length) {
  if (!VideoUnit.RetraceWait) {
    std::memcpy(to, from, static_cast<std::size_t>(length));
    return;
  }
  for (int i = 0; i < length; i += 2) {
    WaitForRetrace();
    std::memcpy(to + i, from + i, static_cast<std::size_t>(std::min(2, length - i)));
  }
}

void CopyCellsOut(int offset, int cells, std::uint8_t* to) {
  Span s = ClipToSegment(offset, cells * 2);
  MoveCellBytes(to + s.skipped, CurrentSegment() + s.first, s.length);
}

void CopyCellsIn(int offset, int cells, const std::uint8_t* from) {
  Span s = ClipToSegment(offset, cells * 2);
  MoveCellBytes(CurrentSegment() + s.first, from + s.skipped, s.length);
}

// Walks the rows of a rectangle whose buffer holds `width` cells per row,
// handing each row's screen offset, cell count and buffer offset to `move`.
template <typename Move>
void ForEachRectRow(int column, int row, int width, int height, std::size_t buffer_bytes, Move move) {
  if (width <= 0 || height <= 0) return;
  for (int r = 0; r < height; ++r) {
    std::size_t at = static_cast<std::size_t>(r) * static_cast<std::size_t>(width) * 2;
    if (at >= buffer_bytes) return;
    move(CellOffset(column, row + r), CellsInBuffer(buffer_bytes - at, width), at);
  }
}

// Sets one byte of every cell of a run (0 = character, 1 = attribute); the
// byte comes from `pick(i)` for the run's i-th cell.
template <typename Pick>
void SetCellBytes(int offset, int cells, int which, Pick pick) {
  std::uint8_t* video = CurrentSegment();
  for (int i = 0; i < cells; ++i) {
    int at = offset + i * 2 + which;
    if (at < 0) continue;
    if (at >= kSegmentBytes) break;
    if (VideoUnit.RetraceWait) WaitForRetrace();
    video[at] = pick(i);
  }
}

int AttributeAtCursor() {
  int row0 = 0, column0 = 0;
  GetBiosCursor(row0, column0);
  int at = CellOffset(column0 + 1, row0 + 1) + 1;
  if (at < 0 || at >= kSegmentBytes) return 0;
  return CurrentSegment()[at];
}

}  // namespace

void WriteStringAt(int column, int row, int foreground, int background, std::string_view text) {
  if (text.empty()) return;
  text = text.substr(0, kScreenColumns);
  const std::uint8_t attribute = MakeAttribute(foreground, background);
  const int offset = CellOffset(column, row);
  const int cells = static_cast<int>(text.size());
  if (!VideoUnit.RetraceWait) {
    // One block: fill the clipped run in the segment directly.
    std::uint8_t* video = CurrentSegment();
    Span s = ClipToSegment(offset, cells * 2);
    for (int i = 0; i < s.length; ++i) {
      int byte_in_run = s.skipped + i;
      video[s.first + i] = (byte_in_run % 2 == 0)
                               ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(byte_in_run / 2)])
                               : attribute;
    }
    return;
  }
  SetCellBytes(offset, cells, 0, [&](int i) { return static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]); });
  SetCellBytes(offset, cells, 1, [&](int) { return attribute; });
}

void WriteCharsAt(int column, int row, std::string_view text) {
  SetCellBytes(CellOffset(column, row), static_cast<int>(text.size()), 0,
               [&](int i) { return static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]); });
}

void SetScreenAttr(int column, int row, int width, int height, int foreground, int background) {
  const std::uint8_t attribute = MakeAttribute(foreground, background);
  for (int r = 0; r < height; ++r) {
    SetCellBytes(CellOffset(column, row + r), width, 1, [&](int) { return attribute; });
  }
}

void SaveScreenRect(int column, int row, int width, int height, std::span<std::uint8_t> buffer) {
  ForEachRectRow(column, row, width, height, buffer.size(), [&](int offset, int cells, std::size_t at) {
    CopyCellsOut(offset, cells, buffer.data() + at);
  });
}

void RestoreScreenRect(int column, int row, int width, int height, std::span<const std::uint8_t> buffer) {
  ForEachRectRow(column, row, width, height, buffer.size(), [&](int offset, int cells, std::size_t at) {
    CopyCellsIn(offset, cells, buffer.data() + at);
  });
}

void SaveScreenCells(int column, int row, int count, std::span<std::uint8_t> buffer) {
  if (count <= 0) return;
  CopyCellsOut(CellOffset(column, row), CellsInBuffer(buffer.size(), count), buffer.data());
}

void RestoreScreenCells(int column, int row, int count, std::span<const std::uint8_t> buffer) {
  if (count <= 0) return;
  CopyCellsIn(CellOffset(column, row), CellsInBuffer(buffer.size(), count), buffer.data());
}

void ShadeRowColumns(std::uint8_t value, int row, int first_row, int last_row, int first_column,
                     int last_column, std::span<std::uint8_t> row_buffer) {
  const bool row_in_block = first_row <= row && row <= last_row;
  const int cells = std::min<int>(kShadeRowCells, static_cast<int>(row_buffer.size() / 2));
  for (int i = 0; i < cells; ++i) {
    const int c = i + 2;  // the buffer starts at screen column 2
    if (row_in_block && first_column < c && c <= last_column + 1) continue;
    row_buffer[static_cast<std::size_t>(i) * 2 + 1] = value;
  }
}

int BackgroundAtCursor() { return AttributeAtCursor() >> 4; }

int ForegroundAtCursor() { return AttributeAtCursor() & 0x0F; }

int ForegroundAtPosition(int column, int row) {
  GotoXY(column, row);
  return ForegroundAtCursor();
}

void SetCursorStyle(bool visible, bool block) {
  std::uint16_t shape = GetBiosCursorShape();
  if (!visible) {
    shape |= 0x3000;
  } else {
    shape &= 0xC000;
    shape |= block ? 0x0007 : 0x0607;
  }
  SetBiosCursorShape(shape);
}

int CursorRow() {
  int row0 = 0, column0 = 0;
  GetBiosCursor(row0, column0);
  return row0;
}

void GotoXY(int column, int row) { SetBiosCursor(row - 1, column - 1); }

int WhereX() {
  int row0 = 0, column0 = 0;
  GetBiosCursor(row0, column0);
  return column0 + 1;
}

int WhereY() { return CursorRow() + 1; }

void InitVideoUnit() { VideoUnit = VideoUnitState{}; }
