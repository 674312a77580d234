// Child output drawn into a screen rectangle, and children started without
// a shell in a pseudo-terminal.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/process.h"
#include "platform/video.h"

namespace {

using Cells = std::array<std::uint8_t, kVisiblePageBytes>;

// Rows and columns are 0-based and to0 is included. A cell is a character byte followed by its
// attribute, 80 cells to a row, so row 21, column 10 starts at (21 * 80 + 10) * 2 = 3380.
std::string RowText(const Cells& cells, int row0, int from0, int to0) {
  std::string text;
  for (int column = from0; column <= to0; ++column) text += static_cast<char>(cells[(row0 * 80 + column) * 2]);
  return text;
}

// Columns 10 to 19, rows 21 and 22 (0-based), attribute 30h.
OutputWindow TwoRowWindow() {
  OutputWindow w;
  w.WindowLeft = 10;
  w.WindowTop = 21;
  w.WindowRight = 19;
  w.WindowBottom = 22;
  w.WindowAttribute = 0x30;
  // The cursor starts at the left of the bottom row, where the first line feed already has to
  // scroll.
  w.CursorColumn = 10;
  w.CursorRow = 22;
  return w;
}

void Write(OutputWindow& w, Cells& cells, std::string_view text) {
  for (unsigned char c : text) WindowedWriteChar(w, cells, c);
}

TEST(WindowedWriteChar, LineOnTheBottomRowScrollsOnlyTheRectangle) {
  Cells cells{};
  cells[(20 * 80 + 10) * 2] = 'X';  // above the rectangle
  OutputWindow w = TwoRowWindow();
  // "abc" lands on row 22, CR goes back to column 10, and LF on the bottom row moves the text up
  // to row 21 and blanks row 22 in the window's attribute.
  Write(w, cells, "abc\r\n");
  EXPECT_EQ(RowText(cells, 21, 10, 12), "abc");
  EXPECT_EQ(RowText(cells, 22, 10, 12), "   ");
  EXPECT_EQ(cells[(22 * 80 + 10) * 2 + 1], 0x30);
  EXPECT_EQ(cells[(20 * 80 + 10) * 2], 'X');
  EXPECT_EQ(w.CursorRow, 22);
  EXPECT_EQ(w.CursorColumn, 10);
}

TEST(WindowedWriteChar, LongLineWrapsAtTheLeftEdge) {
  Cells cells{};
  OutputWindow w = TwoRowWindow();
  w.CursorRow = 21;
  // Columns 10 to 19 take the ten digits; A and B go on at column 10 of the next row.
  Write(w, cells, "0123456789AB");
  EXPECT_EQ(RowText(cells, 21, 10, 19), "0123456789");
  EXPECT_EQ(RowText(cells, 22, 10, 11), "AB");
  EXPECT_EQ(cells[(21 * 80 + 20) * 2], 0);  // right of the rectangle untouched
}

TEST(WindowedWriteChar, BackspaceTabAndBell) {
  Cells cells{};
  OutputWindow w = TwoRowWindow();
  // At the left edge a backspace stays put, and the bell takes no cell.
  Write(w, cells, "\b\a");
  EXPECT_EQ(w.CursorColumn, 10);
  Write(w, cells, "abc\t");
  EXPECT_EQ(w.CursorColumn, 18);  // offset 3: five blanks
  Write(w, cells, "\b");
  EXPECT_EQ(w.CursorColumn, 17);
  OutputWindow at_start = TwoRowWindow();
  at_start.WindowRight = 40;
  Write(at_start, cells, "\t");
  EXPECT_EQ(at_start.CursorColumn, 18);  // a tab at a multiple of 8 gives 8 blanks
}

TEST(ExecInWindow, InvalidRectangleRunsNothing) {
  int status = 0;
  // Columns and rows count from 1 here, so a left edge of 0 is invalid; in the next call the left
  // edge 10 lies beyond the right edge 9.
  EXPECT_EQ(ExecInWindow({"/bin/true"}, 0, 1, 10, 2, 0x30, &status), kExecBadRectangle);
  EXPECT_EQ(ExecInWindow({"/bin/true"}, 10, 1, 9, 2, 0x30, &status), kExecBadRectangle);
  EXPECT_EQ(status, -1);
}

TEST(ExecInWindow, ChildOutputLandsInTheRectangleAndItsStatusComesBack) {
  SetBiosCursor(0, 0);
  int status = -1;
  // The argument is one word for echo: no shell splits or expands it.
  ASSERT_EQ(ExecInWindow({"/bin/echo", "one;$HOME"}, 3, 23, 78, 24, 0x30, &status), kExecStarted);
  EXPECT_EQ(status, 0);
  Cells cells;
  std::copy_n(VideoSegment(), cells.size(), cells.begin());
  // The 1-based corner 3, 23 is column 2, row 22 in the cell array. Output starts there although
  // the BIOS cursor was set to 0, 0.
  EXPECT_EQ(RowText(cells, 22, 2, 10), "one;$HOME");
  EXPECT_EQ(cells[(22 * 80 + 2) * 2 + 1], 0x30);
  // A child that fails has still been started: the return value tells of the start, status of the
  // exit code.
  EXPECT_EQ(ExecInWindow({"/bin/false"}, 3, 23, 78, 24, 0x30, &status), kExecStarted);
  EXPECT_EQ(status, 1);
}

TEST(ExecInWindow, MissingProgramGivesTheDosErrorOfTheStart) {
  int status = 0;
  // 2 is the DOS code for a file not found.
  EXPECT_EQ(ExecInWindow({"/nonexistent/lha"}, 3, 23, 78, 24, 0x30, &status), 2);
  EXPECT_EQ(status, -1);
}

}  // namespace
