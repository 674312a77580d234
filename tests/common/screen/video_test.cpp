/*
 * Draws, saves, restores and queries text cells, then compares the raw bytes of the video segment
 * with expected values. A cell is a character byte followed by its attribute byte, and columns and
 * rows count from 1. The fixture resets the mode and the retrace flag and zeroes the segment
 * before each test, so a test may expect 0 where it wrote nothing. Tests that look for stray
 * writes fill the segment with a pattern and compare snapshots.
 */
#include "common/screen/video.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/video.h"

namespace {

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetVideoMode(3);
    VideoUnit.RetraceWait = false;
    std::memset(VideoSegment(), 0, kVideoSegmentSize);
  }
  void TearDown() override {
    SetVideoMode(3);
    VideoUnit.RetraceWait = false;
  }
  static std::uint8_t At(std::size_t offset) { return VideoSegment()[offset]; }
  // The offset grows by 2 per column and 160 per row: column 1 of row 26 is at 25 * 160 = 4000.
  // AttrAt reads the byte after it.
  static std::uint8_t CharAt(int column, int row) { return At(static_cast<std::size_t>(CellOffset(column, row))); }
  static std::uint8_t AttrAt(int column, int row) {
    return At(static_cast<std::size_t>(CellOffset(column, row)) + 1);
  }
  // Every byte of the segment different, so a misplaced copy shows.
  static void FillPattern() {
    // The multiplier 7 is odd, so the values repeat only after 256 bytes. A copy one row off, 160
    // bytes, lands on values that differ by 1120 mod 256 = 96.
    for (std::size_t i = 0; i < kVideoSegmentSize; ++i) VideoSegment()[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  static std::vector<std::uint8_t> Snapshot() {
    return std::vector<std::uint8_t>(VideoSegment(), VideoSegment() + kVideoSegmentSize);
  }
};

TEST_F(VideoTest, AttributeIsForegroundOrBackgroundTimesSixteen) {
  struct Case {
    int foreground, background;
    std::uint8_t expected;
    const char* note;
  } cases[] = {
      {14, 1, 0x1E, "yellow on blue"},
      {14, 12, 0xCE, "background 12 sets the blink bit"},
      {0, 7, 0x70, "black on grey"},
      {17, 0, 0x11, "a foreground above 15 spills into the background"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Columns 3 to 4 and rows 4 to 5 are coloured, so (5, 4) and (3, 6) are the first cells past
    // the right and bottom edges. For 14 on 12 the attribute is 14 + 12 * 16 = 206, 0xCE.
    SetScreenAttr(3, 4, 2, 2, c.foreground, c.background);
    EXPECT_EQ(AttrAt(3, 4), c.expected);
    EXPECT_EQ(AttrAt(4, 5), c.expected);
    EXPECT_EQ(AttrAt(5, 4), 0) << "outside the rectangle";
    EXPECT_EQ(AttrAt(3, 6), 0) << "outside the rectangle";
  }
  EXPECT_NE(MakeAttribute(14, 12) & 0x80, 0);
}

TEST_F(VideoTest, WriteStringAtShowsTheFirst80CharactersOnly) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('A' + i % 26);
  WriteStringAt(11, 3, 15, 1, text);
  // 70 cells on row 3, then linearly on to row 4 for the last 10.
  EXPECT_EQ(CharAt(11, 3), 'A');
  EXPECT_EQ(AttrAt(11, 3), 0x1F);
  EXPECT_EQ(CharAt(80, 3), static_cast<std::uint8_t>(text[69]));
  EXPECT_EQ(CharAt(1, 4), static_cast<std::uint8_t>(text[70]));
  EXPECT_EQ(CharAt(10, 4), static_cast<std::uint8_t>(text[79]));
  // This cell would hold the 81st character if the text were not cut at 80.
  EXPECT_EQ(CharAt(11, 4), 0);
  EXPECT_EQ(AttrAt(11, 4), 0);
}

TEST_F(VideoTest, EmptyTextAndZeroCountsWriteNothing) {
  FillPattern();
  const auto before = Snapshot();
  WriteStringAt(1, 1, 14, 1, "");
  std::array<std::uint8_t, 4> buffer{};
  // The zeroed buffer differs from the pattern's first bytes, 3, 10, 17 and 24, so a single cell
  // copied in either direction would change the segment or the buffer.
  RestoreScreenCells(1, 1, 0, buffer);
  SaveScreenCells(1, 1, 0, buffer);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{}));
}

TEST_F(VideoTest, WriteCharsAtKeepsTheAttributes) {
  SetScreenAttr(1, 2, 80, 1, 14, 1);
  // The four characters take columns 78, 79 and 80 and then the first cell of row 3, whose
  // attribute is still the 0 from SetUp.
  WriteCharsAt(78, 2, "abcd");
  EXPECT_EQ(CharAt(78, 2), 'a');
  EXPECT_EQ(CharAt(80, 2), 'c');
  EXPECT_EQ(CharAt(1, 3), 'd') << "the run goes on at column 1 of the next row";
  EXPECT_EQ(AttrAt(78, 2), 0x1E);
  EXPECT_EQ(AttrAt(1, 3), 0) << "the attribute of the next row is left alone";
}

TEST_F(VideoTest, MonochromeModeWritesTheSameSegment) {
  SetVideoMode(7);
  WriteStringAt(2, 1, 7, 0, "M");
  EXPECT_EQ(At(2), 'M');
  EXPECT_EQ(At(3), 0x07);
  SetVideoMode(3);
  WriteStringAt(3, 1, 7, 0, "C");
  EXPECT_EQ(At(4), 'C');
}

TEST_F(VideoTest, RowTwentySixIsTheHandOverBlock) {
  const std::array<std::uint8_t, 6> cells = {5, 'O', 'V', '-', 'M', 'A'};
  // Three cells carry six bytes: a length of 5 and the five characters, so text also lands where
  // attributes normally sit. Row 26 starts at 4000, just after the 25 visible rows; 3999 is the
  // last visible attribute.
  RestoreScreenCells(1, 26, 3, cells);
  EXPECT_EQ(At(4000), 5);
  EXPECT_EQ(At(4001), 'O');
  EXPECT_EQ(At(4005), 'A');
  EXPECT_EQ(At(3999), 0);
  std::array<std::uint8_t, 6> back{};
  SaveScreenCells(1, 26, 3, back);
  EXPECT_EQ(back, cells);
}

TEST_F(VideoTest, RunsStopAtTheEndOfTheSegment) {
  // From row 26 column 1 only 48 cells remain in the 4096-byte segment.
  std::vector<std::uint8_t> cells(2 * 60, 0xAB);
  RestoreScreenCells(1, 26, 60, cells);
  EXPECT_EQ(At(kVideoSegmentSize - 1), 0xAB);
  std::vector<std::uint8_t> back(2 * 60, 0);
  SaveScreenCells(1, 26, 60, back);
  EXPECT_EQ(back[95], 0xAB);
  EXPECT_EQ(back[96], 0) << "cells past the segment are not read";
  WriteStringAt(40, 26, 14, 1, std::string(80, 'x'));
  SetScreenAttr(1, 26, 80, 3, 14, 1);
  EXPECT_EQ(At(kVideoSegmentSize - 1), 0x1E);
  // Before the segment: skipped, the rest of the run still lands.
  WriteStringAt(80, 0, 14, 1, "ab");
  // Column 80 of row 0 is offset -2, so 'a' falls before the segment and 'b' lands on offset 0.
  EXPECT_EQ(At(0), 'b');
}

TEST_F(VideoTest, SavedBuffersHoldTheRectangleRowAfterRow) {
  WriteStringAt(5, 7, 14, 1, "abc");
  WriteStringAt(5, 8, 15, 4, "def");
  std::array<std::uint8_t, 12> buffer{};
  SaveScreenRect(5, 7, 3, 2, buffer);
  const std::array<std::uint8_t, 12> expected = {'a', 0x1E, 'b', 0x1E, 'c', 0x1E, 'd', 0x4F, 'e', 0x4F, 'f', 0x4F};
  EXPECT_EQ(buffer, expected);
}

TEST_F(VideoTest, SaveThenRestoreLeavesTheScreenUnchanged) {
  struct Case {
    bool retrace;
    int column, row, width, height;
    const char* note;
  } cases[] = {
      {false, 2, 2, 78, 22, "retrace off, the speed screen area"},
      {true, 2, 2, 78, 22, "retrace on, the speed screen area"},
      {false, 70, 20, 15, 7, "retrace off, past column 80 and into row 26"},
      {true, 70, 20, 15, 7, "retrace on, past column 80 and into row 26"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    VideoUnit.RetraceWait = c.retrace;
    FillPattern();
    const auto before = Snapshot();
    std::vector<std::uint8_t> rect(static_cast<std::size_t>(c.width * c.height * 2));
    std::vector<std::uint8_t> run(2 * 200);
    // Both forms are saved before the wipe: the rectangle row by row, and 200 cells as one linear
    // run. After the wipe to 0x20, a restore that wrote nothing would show in the comparison.
    SaveScreenRect(c.column, c.row, c.width, c.height, rect);
    SaveScreenCells(c.column, c.row, 200, run);
    std::memset(VideoSegment(), 0x20, kVideoSegmentSize);
    RestoreScreenRect(c.column, c.row, c.width, c.height, rect);
    RestoreScreenCells(c.column, c.row, 200, run);
    for (int r = 0; r < c.height; ++r) {
      for (int i = 0; i < c.width * 2; ++i) {
        const std::size_t at = static_cast<std::size_t>(CellOffset(c.column, c.row + r) + i);
        // In the cases starting at (70, 20), the part on row 26 begins at 4000 + 138 = 4138, past
        // the 4096 bytes, so those cells have nothing to compare.
        if (at < kVideoSegmentSize) {
          ASSERT_EQ(At(at), before[at]) << "offset " << at;
        }
      }
    }
    for (int i = 0; i < 400; ++i) {
      const std::size_t at = static_cast<std::size_t>(CellOffset(c.column, c.row) + i);
      ASSERT_EQ(At(at), before[at]) << "offset " << at;
    }
  }
}

TEST_F(VideoTest, BothRetraceFormsWriteTheSameBytes) {
  std::vector<std::uint8_t> results[2];
  for (int retrace = 0; retrace < 2; ++retrace) {
    VideoUnit.RetraceWait = retrace == 1;
    // Cleared for each pass, so the second result cannot inherit bytes from the first.
    std::memset(VideoSegment(), 0, kVideoSegmentSize);
    WriteStringAt(75, 3, 14, 1, "retrace wait");
    WriteCharsAt(1, 10, "chars");
    SetScreenAttr(10, 12, 5, 3, 0, 7);
    results[retrace] = Snapshot();
  }
  EXPECT_EQ(results[0], results[1]);
}

TEST_F(VideoTest, ShadeRowColumnsKeepsTheMarkedBlock) {
  struct Case {
    int row, first_row, last_row, first_column, last_column;
    int kept_from, kept_to;  // screen columns that keep their attribute, 0 none
    const char* note;
  } cases[] = {
      {5, 3, 8, 10, 20, 11, 21, "inside the block rows: columns 11 to 21 keep theirs"},
      {2, 3, 8, 10, 20, 0, 0, "above the block: every cell shaded"},
      {9, 3, 8, 10, 20, 0, 0, "below the block: every cell shaded"},
      {3, 3, 3, 1, 78, 2, 79, "a block over the whole row keeps it all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::array<std::uint8_t, kShadeRowCells * 2> row{};
    row.fill(0x07);
    ShadeRowColumns(0x70, c.row, c.first_row, c.last_row, c.first_column, c.last_column, row);
    for (int i = 0; i < kShadeRowCells; ++i) {
      // The row buffer starts at screen column 2, and the block columns count from there: block
      // columns 10 to 20 are screen columns 11 to 21.
      const int column = i + 2;
      const bool kept = c.kept_from != 0 && column >= c.kept_from && column <= c.kept_to;
      EXPECT_EQ(row[static_cast<std::size_t>(i * 2)], 0x07) << "characters stay, column " << column;
      EXPECT_EQ(row[static_cast<std::size_t>(i * 2 + 1)], kept ? 0x07 : 0x70) << "column " << column;
    }
  }
}

TEST_F(VideoTest, ColourQueriesReadTheCellUnderTheCursor) {
  WriteStringAt(5, 9, 14, 12, "x");
  WriteStringAt(6, 9, 3, 1, "y");
  GotoXY(5, 9);
  EXPECT_EQ(BackgroundAtCursor(), 12) << "the blink bit is part of the background";
  EXPECT_EQ(ForegroundAtCursor(), 14);
  EXPECT_EQ(CursorRow(), 8) << "0-based, as the BIOS gives it";
  // This query moves the cursor to the cell it reads and leaves it there, as WhereX shows, so the
  // queries at (5, 9) come first.
  EXPECT_EQ(ForegroundAtPosition(6, 9), 3);
  EXPECT_EQ(WhereX(), 6);
  EXPECT_EQ(WhereY(), 9);
}

TEST_F(VideoTest, SetCursorStyleSetsTheScanLines) {
  struct Case {
    std::uint16_t before;
    bool visible, block;
    std::uint16_t after;
    const char* note;
  } cases[] = {
      {0x0607, false, false, 0x3607, "hidden: the off bits are set"},
      {0x3607, true, true, 0x0007, "visible block: lines 0 to 7, off bits gone"},
      {0xC00C, true, false, 0xC607, "underline: lines 6 and 7, top two bits kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The high byte holds the first scan line and the off bits, the low byte the last line. Hiding
    // turns 0x0607 into 0x3607 and leaves the lines alone.
    SetBiosCursorShape(c.before);
    SetCursorStyle(c.visible, c.block);
    EXPECT_EQ(GetBiosCursorShape(), c.after);
  }
}

TEST_F(VideoTest, InitVideoUnitSwitchesTheRetraceWaitOff) {
  // SetUp leaves the flag false, so it is set first; otherwise the check would pass without
  // InitVideoUnit doing anything.
  VideoUnit.RetraceWait = true;
  InitVideoUnit();
  EXPECT_FALSE(VideoUnit.RetraceWait);
}

}  // namespace
