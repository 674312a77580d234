// The definition editor's two cell buffers, the edit area and the window
// that shows a part of them.
#include <algorithm>
#include <vector>

#include "common/screen/masks.h"
#include "common/screen/video.h"
#include "definitions/editor.h"

namespace definitions {

namespace {

constexpr int kScrollStep = 15;

[[nodiscard]] bool InCells(int line, int column) {
  return line >= 1 && line <= kCellLines && column >= 1 && column <= kCellColumns;
}

[[nodiscard]] bool InBlock(int line, int column) {
  const EditArea& a = Editor.Area;
  return a.marked && line >= a.first_line && line <= a.last_line && column >= a.first_column &&
         column <= a.last_column;
}

[[nodiscard]] int ScreenRowOf(int line) { return Editor.WindowTop + line - Editor.ScrollLines - 1; }
[[nodiscard]] int ScreenColumnOf(int column) { return Editor.WindowLeft + column - Editor.ScrollColumns - 1; }

}  // namespace

std::int16_t CellCode(int line, int column) {
  return InCells(line, column) ? Editor.Cells.codes[CellBuffers::Offset(line, column)] : 0;
}

std::uint8_t CellChar(int line, int column) {
  // chars holds a character and its attribute side by side, so a cell starts at twice its offset
  // in codes.
  return InCells(line, column) ? Editor.Cells.chars[2 * CellBuffers::Offset(line, column)] : 0;
}

std::uint8_t CellAttribute(int line, int column) {
  return InCells(line, column) ? Editor.Cells.chars[2 * CellBuffers::Offset(line, column) + 1] : kBodyAttribute;
}

bool IsHeaderLine(int line) { return IsReportBuild() && line <= Editor.HeaderLines; }
bool IsTotalLine(int line) { return IsReportBuild() && line >= Editor.TotalsLine; }

std::uint8_t EmptyAttribute(int line) {
  return IsHeaderLine(line) || IsTotalLine(line) ? kAreaAttribute : kBodyAttribute;
}

void ResetEditArea() {
  Editor.Area = EditArea{1, LastLine(), 1, std::clamp(Editor.Width, 1, kCellColumns), false};
}

void EmptyCell(int column, int line) {
  if (!InCells(line, column)) return;
  const std::size_t at = CellBuffers::Offset(line, column);
  Editor.Cells.codes[at] = 0;
  // A report keeps 0 here and other definitions a blank; CharAtCell and RedrawEditLine treat both
  // as a blank.
  Editor.Cells.chars[2 * at] = IsReportBuild() ? 0 : ' ';
  Editor.Cells.chars[2 * at + 1] = EmptyAttribute(line);
}

void ClearEditLine(int line) {
  for (int c = Editor.Area.first_column; c <= Editor.Area.last_column; ++c) EmptyCell(c, line);
}

void ClearEditBuffers() {
  // Must come first: ClearEditLine works on the area's columns, and a block still marked would
  // leave the rest without its empty characters and colours.
  ResetEditArea();
  Editor.ScrollColumns = Editor.ScrollLines = 0;
  Editor.Cells.codes.fill(0);
  Editor.Cells.chars.fill(0);
  for (int line = 1; line <= LastLine(); ++line) ClearEditLine(line);
}

// The sign of the code picks the colour: below 0 the field colour, above 0 its low byte as
// attribute, 0 the empty colour of the line.
void PutEditCell(int column, int line, std::int16_t code, std::uint8_t character) {
  if (!InCells(line, column)) return;
  const std::size_t at = CellBuffers::Offset(line, column);
  Editor.Cells.chars[2 * at] = character;
  if (code < 0) {
    Editor.Cells.chars[2 * at + 1] = kFieldAttribute;
  } else if (code > 0) {
    auto attribute = static_cast<std::uint8_t>(code);
    // Only the shown colour is changed; the stored code stays kBodyAttribute, so the text can take
    // another colour when rewritten on another line.
    if (attribute == kBodyAttribute && (IsHeaderLine(line) || IsTotalLine(line))) attribute = kAreaAttribute;
    Editor.Cells.chars[2 * at + 1] = attribute;
  } else {
    Editor.Cells.chars[2 * at + 1] = EmptyAttribute(line);
  }
  // Character 0 forces code 0, so a cell without a character counts as empty whatever code was
  // asked for.
  Editor.Cells.codes[at] = character == 0 ? std::int16_t{0} : code;
}

void CopyEditLine(int from, int to) {
  if (!InCells(from, 1) || !InCells(to, 1) || from == to) return;
  auto& codes = Editor.Cells.codes;
  auto& chars = Editor.Cells.chars;
  std::copy_n(codes.begin() + static_cast<std::ptrdiff_t>(CellBuffers::Offset(from, 1)), kCellColumns,
              codes.begin() + static_cast<std::ptrdiff_t>(CellBuffers::Offset(to, 1)));
  std::copy_n(chars.begin() + static_cast<std::ptrdiff_t>(2 * CellBuffers::Offset(from, 1)), 2 * kCellColumns,
              chars.begin() + static_cast<std::ptrdiff_t>(2 * CellBuffers::Offset(to, 1)));
}

// --- the window -------------------------------------------------------------------------

void SetEditWindow(int left, int top, int right, int bottom) {
  // Left and top go first, since they are the lower limits for right and bottom and so keep the
  // window at least one cell.
  Editor.WindowLeft = std::clamp(left, 1, kScreenColumns);
  Editor.WindowTop = std::clamp(top, 1, kScreenRows);
  Editor.WindowRight = std::clamp(right, Editor.WindowLeft, kScreenColumns);
  Editor.WindowBottom = std::clamp(bottom, Editor.WindowTop, kScreenRows);
}

int VisibleWidth() { return std::min(Editor.WindowRight - Editor.WindowLeft + 1, std::max(1, Editor.Width)); }
int VisibleHeight() { return std::min(Editor.WindowBottom - Editor.WindowTop + 1, LastLine()); }

bool IsCellOnScreen(int column, int line) {
  return line > Editor.ScrollLines && line <= Editor.ScrollLines + VisibleHeight() && column > Editor.ScrollColumns &&
         column <= Editor.ScrollColumns + VisibleWidth();
}

void RedrawEditLine(int column, int line) {
  if (line <= Editor.ScrollLines || line > Editor.ScrollLines + VisibleHeight()) return;
  const int first = std::max(column, Editor.ScrollColumns + 1);
  const int last = Editor.ScrollColumns + VisibleWidth();
  if (first > last) return;
  std::vector<std::uint8_t> row;
  row.reserve(static_cast<std::size_t>(2 * (last - first + 1)));
  for (int c = first; c <= last; ++c) {
    const std::uint8_t ch = CellChar(line, c);
    row.push_back(ch == 0 ? ' ' : ch);
    // The block colour is laid over the cell while drawing and isn't stored, so unmarking needs
    // only a new redraw.
    row.push_back(InBlock(line, c) ? kBlockAttribute : CellAttribute(line, c));
  }
  RestoreScreenCells(ScreenColumnOf(first), ScreenRowOf(line), last - first + 1, row);
}

void RedrawEditWindow() {
  for (int line = Editor.ScrollLines + 1; line <= Editor.ScrollLines + VisibleHeight(); ++line) {
    RedrawEditLine(1, line);
  }
}

void RedrawMarkedBlock() {
  if (!Editor.Area.marked) return;
  for (int line = Editor.Area.first_line; line <= Editor.Area.last_line; ++line) {
    RedrawEditLine(Editor.Area.first_column, line);
  }
}

namespace {

// Scrolls so that columns [first, last] and the line are visible, in
// steps of `step` columns; true when the window moved.
bool ScrollToSpan(int first, int last, int line, int step) {
  const int old_columns = Editor.ScrollColumns, old_lines = Editor.ScrollLines;
  const int height = VisibleHeight();
  const int width = VisibleWidth();
  // The furthest scroll, with the last column at the right edge: Width 132 in a window of 80 gives
  // 52.
  const int most = std::max(0, Editor.Width - width);
  // ScrollToFieldSpan passes 0 or less for a field wider than the window; a step of 0 would keep
  // the loops below from ending.
  step = std::max(1, step);
  while (line <= Editor.ScrollLines) --Editor.ScrollLines;
  while (line > Editor.ScrollLines + height) ++Editor.ScrollLines;
  // With 80 columns visible, a last column of 95 and a step of 15, one step brings it in. The
  // leftward loop comes after, so the start of a span too wide for the window wins.
  while (last > Editor.ScrollColumns + width && Editor.ScrollColumns < most) {
    Editor.ScrollColumns = std::min(most, Editor.ScrollColumns + step);
  }
  while (first <= Editor.ScrollColumns) Editor.ScrollColumns = std::max(0, Editor.ScrollColumns - step);
  Editor.ScrollLines = std::max(0, Editor.ScrollLines);
  return Editor.ScrollColumns != old_columns || Editor.ScrollLines != old_lines;
}

}  // namespace

void ScrollToCursor(int column, int line) {
  if (ScrollToSpan(column, column, line, kScrollStep)) RedrawEditWindow();
}

// Stops one column short of Width: column 70 and width 20 on a Width of 80 end at 79, not 89.
int FieldSpanEnd(int column, int width) { return std::min(column + width - 1, std::max(1, Editor.Width - 1)); }

void ScrollToFieldSpan(int column, int line, int width) {
  // A wide field needs smaller steps, or one step could push its start off the left edge: 80
  // visible and width 75 give 6.
  const int step = std::min(kScrollStep, VisibleWidth() - width + 1);
  // In the last column the capped end lies before the field's start; the max keeps the span at
  // least one column.
  if (ScrollToSpan(column, std::max(column, FieldSpanEnd(column, width)), line, step)) RedrawEditWindow();
}

void WidenFieldForPicture(DefinitionField& field) {
  if (field.Mask == 0 || ItemReportPictureWidth(field) != 0) return;
  const std::string_view mask = MaskText(field.Mask);
  int width = 0;
  // Counts the mask's non-blank characters, and each one counted moves the limit one further. With
  // Length 6 and mask "  /  /  ", the slashes at 3 and 6 give 2.
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] != ' ' && static_cast<int>(i) + 1 <= width + field.Length) ++width;
  }
  field.KindFields[2] = static_cast<std::uint8_t>(width);
}

}  // namespace definitions
