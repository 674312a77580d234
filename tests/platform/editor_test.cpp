/*
 * Drives the editor end to end: a file is written into a temporary home, loaded by its C:\ORVENDA
 * path, edited with scripted keys and then checked as text, exit command or screen cells. The
 * order is initialise, load, prepare, supply the keys, run. The editor, the console and the
 * ORVENDA_KEYS variable are process-wide state, so the fixture sets the editor up and undoes all
 * three after each test.
 */
#include "platform/editor.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/terminal.h"
#include "platform/video.h"
#include "tests/support/temp_home.h"

namespace {

// Binary mode keeps CR LF pairs as they are on disk. A file that cannot be opened gives an empty
// string, so comparing with non-empty text also proves that the file exists.
std::string Slurp(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EditorKitTest : public ::testing::Test {
 protected:
  TempHome home;
  // The process id keeps test processes that run side by side from overwriting each other's key
  // script.
  std::string key_file = ::testing::TempDir() + "orvenda_editor_test_keys." + std::to_string(getpid()) + ".txt";

  // The window spans columns 2 to 79 and rows 2 to 23, which leaves room for the frame. The fifth
  // argument limits the text, here to 65504 bytes.
  void SetUp() override { ASSERT_EQ(EditorInitialise(2, 2, 79, 23, 0xFFE0, nullptr), kEditorOk); }
  void TearDown() override {
    EditorRelease();
    unsetenv("ORVENDA_KEYS");
    StopConsole();
    std::remove(key_file.c_str());
  }
  // The temporary stream closes at the end of its statement, so the script is complete on disk
  // before the console starts again with the variable set. The scripted keys must still arrive
  // after the flush.
  void Keys(const std::string& script) {
    std::ofstream(key_file) << script;
    setenv("ORVENDA_KEYS", key_file.c_str(), 1);
    StopConsole();
    StartConsole();
    FlushKeyboardBuffer();
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(home.Work(name), std::ios::binary) << bytes;
  }
  // Loads the file, runs the keys and gives the exit command.
  int Edit(const std::string& name, const std::string& keys) {
    // EXPECT is needed here because ASSERT can only be used in functions that return void.
    EXPECT_EQ(EditorLoadFile("C:\\ORVENDA\\" + name), kEditorOk);
    EditorPrepare();
    Keys(keys);
    return EditorRun();
  }
};

TEST_F(EditorKitTest, TheTextEndsAtCtrlZAndKeepsItsLineEnds) {
  // The hex escape ends at 'r', which is no hex digit, so the file holds byte 1A followed by
  // "rest". Everything from that byte on must stay out of the text.
  Write("A.TXT", "one\r\ntwo\tx\r\n\x1Arest");
  ASSERT_EQ(EditorLoadFile("C:\\ORVENDA\\A.TXT"), kEditorOk);
  EXPECT_EQ(EditorText(), "one\r\ntwo\tx\r\n");
  EXPECT_FALSE(EditorTextChanged());
  // The letters fill columns 0 to 2 and the tab starts at 3, so offset 4, the 'x', is shown at
  // column 8.
  EXPECT_EQ(EditorDisplayColumn("two\tx", 4), 8) << "a tab reaches the next multiple of 8";
}

TEST_F(EditorKitTest, LoadResults) {
  EXPECT_EQ(EditorLoadFile("C:\\ORVENDA\\NONE.TXT"), kEditorFileNotFound);
  EXPECT_EQ(EditorText(), "") << "a missing file is an empty text";
  EXPECT_EQ(EditorFileName(), "C:\\ORVENDA\\NONE.TXT");
  Write("BIG.TXT", std::string(100, 'x'));
  // One byte less than the 100-byte file, so the load has to be refused.
  ASSERT_EQ(EditorInitialise(2, 2, 79, 23, 99, nullptr), kEditorOk);
  EXPECT_EQ(EditorLoadFile("C:\\ORVENDA\\BIG.TXT"), kEditorBufferTooSmall);
  EXPECT_EQ(EditorInitialise(1, 2, 79, 23, 10, nullptr), kEditorNoMemory) << "the frame needs column 1";
}

// Each row: the file, the keys, the exit command and the text afterwards.
TEST_F(EditorKitTest, CommandKeys) {
  struct Case {
    const char* note;
    const char* before;
    const char* keys;
    int command;
    const char* after;
  };
  // A quoted letter after Ctrl-Q or Ctrl-K completes a two-key command. In the word row, Ctrl-T
  // removes "one ", Ctrl-F moves to "three" and ^QY cuts from there, which leaves "two ". In the
  // copy row the block is "a" and ^QC goes to the end of the text, so the last line becomes "cda".
  const Case cases[] = {
      {"typing inserts; Return keeps the indent", "  ab", "Ctrl-Q \"d\" \"c\" Return \"x\" F2", kEditorSaveAndExit,
       "  abc\r\n  x"},
      {"overtype after Ins", "abc", "Ins \"XY\" F10", kEditorQuit, "XYc"},
      {"^T deletes a word, ^QY the rest", "one two three", "Ctrl-T Ctrl-F Ctrl-Q \"y\" Ctrl-K \"s\"",
       kEditorSaveAndGoOn, "two "},
      {"^Y deletes the line, Backspace joins", "a\r\nb\r\nc", "Ctrl-X Ctrl-Y Backspace Ctrl-K \"x\"",
       kEditorSaveAndExit, "ac"},
      {"a block moved", "ab", "Ctrl-K \"b\" Right Ctrl-K \"k\" End Ctrl-K \"v\" F2", kEditorSaveAndExit, "ba"},
      {"a block copied", "ab\r\ncd", "Ctrl-K \"b\" Right Ctrl-K \"k\" Ctrl-Q \"c\" Ctrl-K \"c\" Ctrl-K \"d\"",
       kEditorSaveAndExit, "ab\r\ncda"},
      {"a block deleted", "hello world", "Ctrl-F Ctrl-K \"t\" Ctrl-K \"y\" F2", kEditorSaveAndExit, "hello "},
      {"find and replace everywhere without asking", "a-b-a", "Ctrl-Q \"a\" \"a\" Return \"zz\" Return \"gn\" Return F2",
       kEditorSaveAndExit, "zz-b-zz"},
      {"find, then the same again", "xa xa xa", "Ctrl-Q \"f\" \"xa\" Return Return Ctrl-L \"!\" F2", kEditorSaveAndExit,
       "xa xa! xa"},
      {"markers", "first\r\nsecond", "End Ctrl-K \"0\" Ctrl-Q \"c\" Ctrl-Q \"0\" \"1\" F2", kEditorSaveAndExit,
       "first1\r\nsecond"},
      {"restore line", "keep", "\"xyz\" Ctrl-Q \"l\" F2", kEditorSaveAndExit, "keep"},
      {"^N breaks the line before the cursor", "ab", "Right Ctrl-N \"Z\" F2", kEditorSaveAndExit, "aZ\r\nb"},
      {"^P types a control character", "", "Ctrl-P Ctrl-L F2", kEditorSaveAndExit, "\x0C"},
      {"help", "", "F1", kEditorHelp, ""},
      {"the keys run out", "x", "\"y\"", kEditorQuitNoKeys, "yx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Each row initialises again without a release in between, so EditorInitialise has to accept
    // an editor that is already set up.
    ASSERT_EQ(EditorInitialise(2, 2, 79, 23, 0xFFE0, nullptr), kEditorOk);
    Write("T.TXT", c.before);
    EXPECT_EQ(Edit("T.TXT", c.keys), c.command);
    // The text is read after EditorRun has returned, so it must outlive the run, even when the
    // command was to quit.
    EXPECT_EQ(EditorText(), c.after);
  }
}

// With room for 4 bytes, "ab" takes two more characters at the start, and "e" and "f" are refused
// while the run goes on. "abc" has one byte free, so Return must insert nothing rather than half a
// line end.
TEST_F(EditorKitTest, AFullBufferRefusesMoreText) {
  ASSERT_EQ(EditorInitialise(2, 2, 79, 23, 4, nullptr), kEditorOk);
  Write("T.TXT", "ab");
  EXPECT_EQ(Edit("T.TXT", "\"cdef\" F2"), kEditorSaveAndExit);
  EXPECT_EQ(EditorText(), "cdab");
  Write("T.TXT", "abc");
  EXPECT_EQ(Edit("T.TXT", "Return F2"), kEditorSaveAndExit);
  EXPECT_EQ(EditorText(), "abc") << "a line end takes two bytes";
}

TEST_F(EditorKitTest, SavingKeepsTheOldFileAsBak) {
  Write("NOTE.TXT", "old\r\n");
  // F2 only returns the command. The text still counts as changed until EditorSaveFile writes it
  // and renames the old content to NOTE.BAK.
  EXPECT_EQ(Edit("NOTE.TXT", "\"new \" F2"), kEditorSaveAndExit);
  EXPECT_TRUE(EditorTextChanged());
  ASSERT_EQ(EditorSaveFile(), kEditorOk);
  EXPECT_FALSE(EditorTextChanged());
  EXPECT_EQ(Slurp(home.Work("NOTE.TXT")), "new old\r\n");
  EXPECT_EQ(Slurp(home.Work("NOTE.BAK")), "old\r\n");
}

TEST_F(EditorKitTest, ASaveIntoAMissingFolderCannotCreate) {
  ASSERT_EQ(EditorLoadFile("C:\\NOWHERE\\X.TXT"), kEditorFileNotFound);
  EXPECT_EQ(EditorSaveFile(), kEditorCannotCreate);
}

TEST_F(EditorKitTest, TheWindowShowsTheTextAndTheBlockInItsColour) {
  Write("T.TXT", "ab\r\ncd");
  EXPECT_EQ(Edit("T.TXT", "Ctrl-K \"b\" Right Ctrl-K \"k\" F10"), kEditorQuit);
  const std::uint8_t* cells = VideoSegment();
  // A cell is a character byte followed by a colour byte, 80 cells to a row, with positions
  // counted from 1. Column 2, row 2 is therefore byte (80 + 1) * 2 = 162.
  auto at = [cells](int column, int row) { return cells + ((row - 1) * 80 + column - 1) * 2; };
  EXPECT_EQ(at(2, 2)[0], 'a');
  EXPECT_EQ(at(2, 2)[1], EditorKit.block_colour);
  // The block end is exclusive: it was marked with the cursor on 'b', so 'b' keeps the text
  // colour.
  EXPECT_EQ(at(3, 2)[1], EditorKit.text_colour);
  EXPECT_EQ(at(2, 3)[0], 'c');
}

TEST_F(EditorKitTest, ColourSwitches) {
  // FF 02 switches to the second colour and FF 03 back to the first, and neither takes up a cell.
  // Three visible characters from column 1 make the result 4, the next free column. The literals
  // are split because 'b' and 'c' are hex digits and would join the escape before them.
  const int end = EditorWriteText(1, 25, "a\xFF\x02" "b\xFF\x03" "c", 0x17, 0x4F);
  EXPECT_EQ(end, 4);
  const std::uint8_t* row = VideoSegment() + 24 * 160;
  EXPECT_EQ(std::string({static_cast<char>(row[0]), static_cast<char>(row[2]), static_cast<char>(row[4])}), "abc");
  EXPECT_EQ(row[1], 0x17);
  EXPECT_EQ(row[3], 0x4F);
  EXPECT_EQ(row[5], 0x17);
}

}  // namespace
