/*
 * Checks how a page of DOS text cells becomes terminal escape sequences, and how the headless
 * console hands scripted keys and mouse counts to a program. The screen tests keep one page and
 * one shadow per test; an update sends what differs from the last one, so the calls inside a test
 * build on one another. The headless tests set ORVENDA_KEYS before the first wait, because the key
 * script is found through it. From then on a wait types the next key if none is pending, and a
 * read takes it out.
 */
#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/cp437.h"

namespace {

TEST(TerminalColours, DosColourBitsZeroAndTwoSwap) {
  // DOS: 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey.
  // ANSI: 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white.
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int dos = 0; dos < 16; ++dos) {
    SCOPED_TRACE(dos);
    // The mask leaves the bright bit out of the result: 12 gives expected[4] = 1, the same as 4.
    EXPECT_EQ(AnsiColourOf(dos), expected[dos & 7]);
  }
}

TEST(TerminalColours, AttributeSgr) {
  struct Case {
    std::uint8_t attribute;
    // With `sixteen` false a bright foreground becomes bold plus a 3x code, so 0xCE turns from
    // 93;101 into 1;33;41. With `mono` true no colour codes are expected, just bold, reverse or
    // underline.
    bool sixteen, mono;
    const char* sgr;
    const char* note;
  } cases[] = {
      {0x1E, true, false, "\x1b[0;93;44m", "yellow on blue"},
      {0x1E, false, false, "\x1b[0;1;33;44m", "8 colours: bold stands for bright"},
      {0xCE, true, false, "\x1b[0;93;101m", "blink bit: bright background"},
      {0xCE, false, false, "\x1b[0;1;33;41m", "8 colours lose the bright background"},
      {0x70, true, false, "\x1b[0;30;47m", "black on grey"},
      {0x4F, true, false, "\x1b[0;97;41m", "white on red"},
      {0x07, true, true, "\x1b[0m", "mode 7 normal"},
      {0x0F, true, true, "\x1b[0;1m", "mode 7 bright"},
      {0x70, true, true, "\x1b[0;7m", "mode 7 reverse"},
      {0x01, true, true, "\x1b[0;4m", "mode 7 underline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(AttributeSgr(c.attribute, c.sixteen, c.mono), c.sgr);
  }
}

class ScreenUpdateTest : public ::testing::Test {
 protected:
  // 25 rows of 80 cells, two bytes each: the character, then its attribute. Row r, column c (from
  // 0) starts at byte (r * 80 + c) * 2.
  std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(4000);
  ScreenShadow shadow;
  void SetUp() override {
    for (std::size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
  }
  std::string Update(int row0 = 0, int column0 = 0, std::uint16_t shape = 0x0607) {
    return BuildScreenUpdate(cells, shadow, true, false, row0, column0, shape);
  }
  // Blank cells sent (the cursor shape sequence "CSI n q" holds a blank too).
  static int Blanks(const std::string& text) { return Count(text, " ") - Count(text, " q"); }
  // Counts matches that do not overlap. `what` must not be empty, or the search would never move
  // on.
  static int Count(const std::string& text, std::string_view what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
  }
};

TEST_F(ScreenUpdateTest, OnlyChangedCellsAreSent) {
  const std::string first = Update();
  EXPECT_EQ(Blanks(first), 2000) << "the first update draws every cell";
  EXPECT_TRUE(Update().empty()) << "nothing changed, nothing sent";

  // Byte 328 is row 2, column 4 from 0, which the terminal addresses as 3;5. The next cell has the
  // same attribute, so its glyph needs neither a move nor a colour of its own.
  cells[(2 * 80 + 4) * 2] = 0xC9;
  cells[(2 * 80 + 4) * 2 + 1] = 0x1E;
  cells[(2 * 80 + 5) * 2] = 0xCD;
  cells[(2 * 80 + 5) * 2 + 1] = 0x1E;
  const std::string second = Update();
  EXPECT_NE(second.find("\x1b[3;5H\x1b[0;93;44m\u2554\u2550"), std::string::npos)
      << "one move, one colour, two neighbouring glyphs";
  EXPECT_EQ(Count(second, "H"), 2) << "one move to the cells, one back to the cursor";
  EXPECT_EQ(Blanks(second), 0);
}

TEST_F(ScreenUpdateTest, ControlCodeBytesShowAsGlyphs) {
  // Takes the full first draw out of the way, so that the next update holds just the three changed
  // cells.
  Update();
  cells[0] = 0x01;
  cells[2] = 0x1A;
  cells[4] = 0x7F;
  const std::string update = Update();
  EXPECT_NE(update.find("\u263A\u2192\u2302"), std::string::npos);
  for (char c : update) {
    // A plain char may be signed, and the bytes of a UTF-8 glyph would then be negative and fail
    // the comparison with 0x20.
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b >= 0x20 || b == 0x1B) << "no raw control byte reaches the terminal: " << int(b);
  }
}

TEST_F(ScreenUpdateTest, TheCursorFollowsTheBiosCursor) {
  Update(0, 0, 0x0607);
  const std::string moved = Update(9, 19, 0x0607);
  EXPECT_NE(moved.find("\x1b[10;20H"), std::string::npos);
  // The shape is the same as in the call before, yet a cursor move is expected to bring the show
  // and shape sequences along.
  EXPECT_NE(moved.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(moved.find("\x1b[3 q"), std::string::npos) << "lines 6-7: underline";
  const std::string block = Update(9, 19, 0x0007);
  EXPECT_NE(block.find("\x1b[1 q"), std::string::npos) << "lines 0-7: block";
  // Only the first-line byte changes, from 00h to 36h. The show sequence must be absent too, as it
  // could undo the hiding.
  const std::string hidden = Update(9, 19, 0x3607);
  EXPECT_NE(hidden.find("\x1b[?25l"), std::string::npos);
  EXPECT_EQ(hidden.find("\x1b[?25h"), std::string::npos);
}

TEST_F(ScreenUpdateTest, MonochromeBlankCellsShowNothing) {
  // No escape sequence checked here contains an X, so finding one would mean that the cell's
  // character was sent.
  cells[0] = 'X';
  cells[1] = 0x00;
  const std::string update = BuildScreenUpdate(cells, shadow, true, true, 0, 0, 0x0607);
  EXPECT_EQ(update.find('X'), std::string::npos);
}

// The headless console, started afresh for each test from the environment.
class HeadlessConsoleTest : public ::testing::Test {
 protected:
  // ctest runs each case in its own process, several at once: one key file per process.
  std::string key_file = ::testing::TempDir() + "orvenda_terminal_test_keys." + std::to_string(getpid()) + ".txt";
  void StartWithKeys(const std::string& script) {
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the console starts. The stop below is needed because a console still running from before
    // would not start afresh.
    std::ofstream(key_file) << script;
    setenv("ORVENDA_KEYS", key_file.c_str(), 1);
    StopConsole();
    StartConsole();
    FlushKeyboardBuffer();
  }
  void TearDown() override {
    unsetenv("ORVENDA_KEYS");
    StopConsole();
    // A test that never wrote the key file makes this fail, which is harmless as the result is
    // ignored.
    std::remove(key_file.c_str());
  }
};

TEST_F(HeadlessConsoleTest, KeysAreTypedOneAtATimeWhenTheProgramWaits) {
  StartWithKeys("F2 \"ok\"\n");
  ASSERT_TRUE(ConsoleIsHeadless());
  KeyStroke key;
  EXPECT_FALSE(PeekKeyStroke(key)) << "nothing typed before the first wait";
  ASSERT_TRUE(WaitForConsoleInput(-1));
  ASSERT_TRUE(ReadKeyStroke(key));
  EXPECT_EQ(key, ExtendedKey(0x3C));
  ASSERT_TRUE(WaitForConsoleInput(-1));
  // This second wait must not type the 'k' behind the pending 'o'; the failed peek after the next
  // read proves it.
  ASSERT_TRUE(WaitForConsoleInput(-1)) << "a key already waiting ends the wait at once";
  ASSERT_TRUE(ReadKeyStroke(key));
  EXPECT_EQ(key, CharacterKey('o'));
  EXPECT_FALSE(PeekKeyStroke(key));
  ASSERT_TRUE(WaitForConsoleInput(-1));
  ASSERT_TRUE(ReadKeyStroke(key));
  EXPECT_EQ(key, CharacterKey('k'));
  EXPECT_FALSE(WaitForConsoleInput(-1));
  EXPECT_EQ(ConsoleEndReason(), "Headless run: no more keys");
}

TEST_F(HeadlessConsoleTest, ABadKeyFileEndsTheRunWithItsLine) {
  StartWithKeys("F2\nShift-F13\n");
  EXPECT_FALSE(WaitForConsoleInput(-1)) << "no key of a bad file is typed";
  EXPECT_EQ(ConsoleEndReason(), "Headless run: key file " + key_file + ", line 2: unknown key name \"Shift-F13\"");
}

TEST_F(HeadlessConsoleTest, AMissingKeyFileEndsTheRun) {
  setenv("ORVENDA_KEYS", "/nonexistent/keys.txt", 1);
  StopConsole();
  // There is no StartConsole call before this, so the wait itself has to come up with the failure
  // and its reason.
  EXPECT_FALSE(WaitForConsoleInput(-1));
  EXPECT_EQ(ConsoleEndReason(), "Headless run: cannot read the key file /nonexistent/keys.txt");
}

TEST_F(HeadlessConsoleTest, TheKeyboardBufferHoldsSixtyFourKeys) {
  StartWithKeys("");
  // Six keys more than fit; the surplus is dropped without blocking the caller.
  for (int i = 0; i < 70; ++i) TypeKeyStroke(CharacterKey(static_cast<std::uint8_t>('0' + i % 10)));
  int read = 0;
  KeyStroke key;
  while (ReadKeyStroke(key)) ++read;
  EXPECT_EQ(read, 64);
}

TEST_F(HeadlessConsoleTest, TheMouseCountsOnlyAfterAReset) {
  StartWithKeys("");
  EXPECT_FALSE(ResetMouseDriver()) << "no mouse headless";
  SetMouseDriverPresent(true);
  AddMousePress(0);
  EXPECT_FALSE(MouseActivityPending()) << "the driver was not reset yet";
  ASSERT_TRUE(ResetMouseDriver());
  AddMousePress(0);
  AddMousePress(0);
  AddMouseMotion(5, -3);
  EXPECT_TRUE(MouseActivityPending());
  // Two and not three: the press made before the reset is not carried over.
  EXPECT_EQ(MouseButtonPresses(0), 2);
  EXPECT_EQ(MouseButtonPresses(0), 0) << "the count clears when read";
  int dx = 0, dy = 0;
  ReadMouseMotion(dx, dy);
  EXPECT_EQ(dx, 5);
  EXPECT_EQ(dy, -3);
  // Turns false once both the button count and the motion have been read.
  EXPECT_FALSE(MouseActivityPending());
}

}  // namespace
