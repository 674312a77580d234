/*
 * Opens and closes windows and compares the cells, colours and window state before, during and
 * after. A window's left, right, top and bottom name its inner area; a frame lies one cell outside
 * that, and the shadow falls beyond the frame. Opening saves what the window covers and closing
 * puts it back, so nested windows close in the reverse order of opening.
 */
#include "common/screen/windows.h"

#include <gtest/gtest.h>

#include "tests/common/screen/screen_fixture.h"

namespace {

class WindowsTest : public ScreenTest {};

// Frame 15 on 1 and text 14 on 1 are fixed here, giving attributes 0x1F and 0x1E. The edges come
// as left, right, top, bottom, and DefineWindow takes the title before them.
DefinitionHeader Window(int left, int right, int top, int bottom, int style, bool shadow,
                        const std::string& help = "", const std::string& title = "") {
  DefinitionHeader w;
  DefineWindow(w, title, left, right, top, bottom, style, 15, 1, 14, 1, shadow, help);
  return w;
}

TEST_F(WindowsTest, OpeningAndClosingLeavesEveryCellAsItWas) {
  struct Case {
    int left, right, top, bottom, style;
    bool shadow;
    const char* note;
  };
  const Case cases[] = {
      {10, 30, 5, 8, 3, true, "framed with a shadow"},
      {10, 30, 5, 8, 5, true, "no frame with a shadow: its outer shadow column comes back too"},
      {10, 30, 5, 8, 5, false, "no frame, no shadow: the inner area only"},
      {70, 79, 20, 24, 0, true, "frame and shadow past the page's right and bottom edges"},
      {1, 80, 1, 25, 3, true, "frame and shadow wholly around the page"},
      {2, 79, 2, 23, 4, false, "blank frame of the full-screen window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Repainted for each case. The EXPECT_NE below proves that the window was drawn, without which
    // the comparison after closing would say nothing.
    FillPattern();
    const std::vector<std::uint8_t> before = VisiblePage();
    const DefinitionHeader w = Window(c.left, c.right, c.top, c.bottom, c.style, c.shadow);
    OpenWindow(w, true);
    EXPECT_NE(VisiblePage(), before);
    CloseWindow(w);
    EXPECT_EQ(VisiblePage(), before);
    EXPECT_EQ(OpenWindowCount(), 0);
  }
}

TEST_F(WindowsTest, NestedWindowsCloseInStackOrder) {
  FillPattern();
  const std::vector<std::uint8_t> before = VisiblePage();
  const DefinitionHeader outer = Window(5, 60, 3, 20, 3, true);
  const DefinitionHeader inner = Window(20, 40, 8, 12, 1, true);
  OpenWindow(outer, true);
  const std::vector<std::uint8_t> with_outer = VisiblePage();
  OpenWindow(inner, true);
  // Both edges count: 40 - 20 + 1 = 21 columns and 12 - 8 + 1 = 5 rows. Closing the inner window
  // brings back the outer one's sizes as well as its cells: 60 - 5 + 1 = 56 columns from origin 5
  // - 1 = 4.
  EXPECT_EQ(Windows.WindowWidth, 21);
  EXPECT_EQ(Windows.WindowHeight, 5);
  CloseWindow(inner);
  EXPECT_EQ(VisiblePage(), with_outer);
  EXPECT_EQ(Windows.WindowWidth, 56);
  EXPECT_EQ(Windows.WindowOriginColumn, 4);
  CloseWindow(outer);
  EXPECT_EQ(VisiblePage(), before);
}

TEST_F(WindowsTest, FrameAndTitleAsTheScreenShowsThem) {
  const DefinitionHeader w = Window(10, 29, 5, 6, 0, false, "", "PRINTERS");
  OpenWindow(w, true);
  const std::vector<std::string> lines = ScreenLines();
  // Width 20; the title is 175, blank, PRINTERS, blank, 174 (12 characters)
  // from position 1 + (20 div 2 - 12 div 2) = 5 of the top line.
  const std::string blank8(8, ' '), blank50(50, ' ');
  // The frame is at columns 9 and 30, so a row is 8 blanks, 22 window cells and 50 blanks. The
  // index counts from 0: 3 is screen row 4, one above Top, and 6 is row 7, one below Bottom.
  EXPECT_EQ(lines[3], blank8 + "┌────» PRINTERS «────┐" + blank50);
  EXPECT_EQ(lines[4], blank8 + "│" + std::string(20, ' ') + "│" + blank50);
  EXPECT_EQ(lines[6], blank8 + "└────────────────────┘" + blank50);
  EXPECT_EQ(AttrAt(9, 4), 0x1F);    // frame 15 on 1
  EXPECT_EQ(AttrAt(10, 5), 0x1E);   // text 14 on 1
}

TEST_F(WindowsTest, FrameStylesUseTheirCharacters) {
  struct Case {
    int style;
    std::string top, side, bottom;  // CP437: corner, horizontal x 3, corner
  };
  const Case cases[] = {
      {0, "\xDA\xC4\xC4\xC4\xBF", "\xB3", "\xC0\xC4\xC4\xC4\xD9"},
      {1, "\xD6\xC4\xC4\xC4\xB7", "\xBA", "\xD3\xC4\xC4\xC4\xBD"},
      {2, "\xD5\xCD\xCD\xCD\xB8", "\xB3", "\xD4\xCD\xCD\xCD\xBE"},
      {3, "\xC9\xCD\xCD\xCD\xBB", "\xBA", "\xC8\xCD\xCD\xCD\xBC"},
      {4, "     ", " ", "     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    FillPattern();
    // The inner area is three cells of row 3, so the frame spans columns 2 to 6 and rows 2 to 4.
    // The pattern underneath makes the blank frame of style 4 visible as spaces.
    const DefinitionHeader w = Window(3, 5, 3, 3, c.style, false);
    OpenWindow(w, false);
    EXPECT_EQ(RowBytes(2, 2, 5), c.top);
    EXPECT_EQ(RowBytes(3, 2, 1), c.side);
    EXPECT_EQ(RowBytes(3, 6, 1), c.side);
    EXPECT_EQ(RowBytes(4, 2, 5), c.bottom);
    CloseWindow(w);
  }
}

TEST_F(WindowsTest, WindowsReachingRow23HaveNoBottomEdge) {
  for (int bottom : {23, 24}) {
    SCOPED_TRACE(bottom);
    FillPattern();
    // The bottom edge would fall on row 24 or 25, and that row must stay as it was. With Bottom at
    // 22 the edge is drawn, its left corner at column 9 of row 23.
    const std::string row_below = RowBytes(bottom + 1);
    const DefinitionHeader w = Window(10, 30, 20, bottom, 3, false);
    OpenWindow(w, true);
    EXPECT_EQ(RowBytes(bottom + 1), row_below);
    CloseWindow(w);
  }
  const DefinitionHeader w = Window(10, 30, 20, 22, 3, false);
  OpenWindow(w, true);
  EXPECT_EQ(RowBytes(23, 9, 1), "\xC8");
  CloseWindow(w);
}

TEST_F(WindowsTest, ShadowColoursAttributesOnly) {
  FillPattern();
  const std::vector<std::uint8_t> before = VisiblePage();
  const DefinitionHeader w = Window(10, 30, 5, 8, 3, true);
  OpenWindow(w, true);
  // Row Bottom + 2 from column Left for width + 1 cells; columns Right + 2
  // and Right + 3 from row Top to Bottom + 2.
  for (int column = 10; column <= 31; ++column) EXPECT_EQ(AttrAt(column, 10), 0x01) << column;
  for (int row = 5; row <= 10; ++row) {
    EXPECT_EQ(AttrAt(32, row), 0x01) << row;
    EXPECT_EQ(AttrAt(33, row), 0x01) << row;
  }
  for (int column = 10; column <= 33; ++column) {
    // CellOffset points at the character byte, so this proves that the shadow recolours without
    // replacing the text underneath.
    EXPECT_EQ(VideoSegment()[CellOffset(column, 10)], before[static_cast<std::size_t>(CellOffset(column, 10))]);
  }
  EXPECT_NE(AttrAt(34, 6), 0x01);
  CloseWindow(w);
}

TEST_F(WindowsTest, MonochromeTurnsTextColoursGrey) {
  Keyboard.MonochromeMode = true;
  DefinitionHeader colour;
  DefineWindow(colour, "", 10, 20, 5, 6, 3, 15, 1, 14, 1, false, "");
  OpenWindow(colour, true);
  // 14 on 1 becomes 7 on 0, while the 0 on 7 of the second window stays as it is, 0x70.
  EXPECT_EQ(AttrAt(12, 5), 0x07);
  CloseWindow(colour);
  DefinitionHeader grey;
  DefineWindow(grey, "", 10, 20, 5, 6, 3, 15, 1, 0, 7, false, "");
  OpenWindow(grey, true);
  EXPECT_EQ(AttrAt(12, 5), 0x70);
  CloseWindow(grey);
  EXPECT_EQ(colour.TextColor, 14);  // the caller's record is not changed
}

TEST_F(WindowsTest, HelpTopicFollowsTheWindows) {
  Windows.HelpTopicName = "BASE";
  const DefinitionHeader alpha = Window(5, 60, 3, 20, 3, false, "alpha");
  const DefinitionHeader unnamed = Window(10, 50, 5, 10, 3, false, "");
  const DefinitionHeader help = Window(10, 70, 4, 20, 3, true, "HELPWIN");
  OpenWindow(alpha, true);
  EXPECT_EQ(Windows.HelpTopicName, "ALPHA");
  // A value other than 0, so that the reset by the next OpenWindow shows.
  Windows.LastShownHelpTopic = 42;
  OpenWindow(unnamed, true);
  EXPECT_EQ(Windows.HelpTopicName, "ALPHA") << "a window without a help name keeps the topic below it";
  EXPECT_EQ(Windows.LastShownHelpTopic, 0);
  OpenWindow(help, true);
  EXPECT_EQ(Windows.HelpTopicName, "ALPHA") << "the help window leaves the topic alone";
  CloseWindow(help);
  CloseWindow(unnamed);
  EXPECT_EQ(Windows.HelpTopicName, "ALPHA");
  CloseWindow(alpha);
  // One saved name, not one per window: after both closed, the topic is the
  // one that was current when the inner window opened.
  EXPECT_EQ(Windows.HelpTopicName, "ALPHA");
}

TEST_F(WindowsTest, DefineWindowClearsAndCutsTheRecord) {
  DefinitionHeader w;
  // Filled with junk first, so the zeros below come from DefineWindow. The help name is
  // upper-cased and cut to 16 characters, the last being the blank after WINDOW.
  w.KindFields.fill(0xEE);
  w.FirstField = 12;
  DefineWindow(w, std::string(70, 'T'), 11, 69, 5, 21, 1, 1, 7, 0, 1, false, "progress window name");
  EXPECT_EQ(w.Title, std::string(60, 'T'));
  EXPECT_EQ(w.HelpName, "PROGRESS WINDOW ");
  EXPECT_EQ(w.KindFields[0], 0);
  EXPECT_EQ(w.FirstField, 0);
  EXPECT_EQ(w.Left, 11);
  EXPECT_EQ(w.Right, 69);
  EXPECT_EQ(w.Top, 5);
  EXPECT_EQ(w.Bottom, 21);
}

TEST_F(WindowsTest, CenteredLineAndTheConsoleClipToTheWindow) {
  const DefinitionHeader w = Window(11, 30, 5, 7, 3, false);
  OpenWindow(w, true);
  WriteCenteredLine(2, "ABCD");
  // Centred in width 20 - 2 = 18: 7 blanks before the text.
  EXPECT_EQ(RowBytes(6, 11, 20), std::string(7, ' ') + "ABCD" + std::string(9, ' '));
  // Window column 15 is screen column 11 + 14 = 25, which leaves six cells up to column 30; column
  // 31 still shows the frame. Row 4 lies below the three-row window, so that write is dropped and
  // the bottom frame stays.
  WriteInTextWindow(15, 3, "overflowing text");
  EXPECT_EQ(RowBytes(7, 25, 7), "overfl\xBA");
  WriteInTextWindow(1, 4, "outside");
  EXPECT_EQ(RowBytes(8, 11, 7), std::string(7, '\xCD'));
  CloseWindow(w);
}

}  // namespace
