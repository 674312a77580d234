/*
 * Tests how typed keys, mouse events and hot keys become the code and the Extended flag in
 * Keyboard.KeyEvent, along with the status line, clock, spinner and batch queue. The fixture
 * starts a headless console with a cleared screen; a test adds input and calls PollKey, which
 * leaves code 0 when there is nothing to deliver. A hot key runs its whole dialogue inside that
 * one call, so the answers must be typed beforehand. The last tests fork, because waiting for a
 * key ends the process when the key file has no more.
 */
#include "common/screen/keys.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/screen/errorhandler.h"
#include "common/screen/runstate.h"
#include "common/screen/video.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace {

// An ASCII value of 0 marks an extended key, which is known by its scan code alone.
constexpr KeyStroke Ext(std::uint8_t scan) { return KeyStroke{0, scan}; }
constexpr KeyStroke Chr(std::uint8_t ascii, std::uint8_t scan = 0) { return KeyStroke{ascii, scan}; }

// A headless console with an empty key file: keys come only from TypeKey.
class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORVENDA_HEADLESS", "1", 1);
    unsetenv("ORVENDA_KEYS");
    // Stopped first, so that the console starts anew under the environment just set.
    StopConsole();
    StartConsole();
    FlushKeyboardBuffer();
    std::memset(VideoSegment(), 0, kVideoSegmentSize);
    // Keyboard and RunFlags are globals, so whatever a test leaves in them would reach the next
    // one.
    Keyboard.KeyEvent = {};
    Keyboard.MousePresent = false;
    Keyboard.MouseSumX = Keyboard.MouseSumY = 0;
    // The movement that makes one key: 8 units across, 16 up or down. Home in the speed screen
    // goes back to the same values.
    Keyboard.MouseStepX = 8;
    Keyboard.MouseStepY = 16;
    Keyboard.FlushArmed = Keyboard.KeepTypeAhead = false;
    Keyboard.ClockOn = false;
    RunFlags.BatchRunActive = false;
    Keyboard.MonochromeMode = false;
    ClearBatchKeys();
  }
  void TearDown() override {
    StopConsole();
    Keyboard.ClockTimeHook = nullptr;
    Keyboard.FreeMemoryKBytesHook = nullptr;
    RunFlags.BatchRunActive = false;
    unsetenv("ORVENDA_HEADLESS");
  }
  static void Type(std::initializer_list<KeyStroke> keys) {
    for (KeyStroke k : keys) TypeKeyStroke(k);
  }
  // The driver has to be announced before InitMouse, which sets MousePresent from what it finds.
  static void WithMouse() {
    SetMouseDriverPresent(true);
    InitMouse();
    ASSERT_TRUE(Keyboard.MousePresent);
  }
  // A copy of the characters and their attributes, so comparing two of them also notices a changed
  // colour.
  static std::vector<std::uint8_t> Screen() {
    return std::vector<std::uint8_t>(VideoSegment(), VideoSegment() + kVisiblePageBytes);
  }
  // Columns and rows count from 1. A cell is a character byte followed by its attribute, and this
  // picks out the characters.
  static std::string RowText(int row, int column, int length) {
    std::string text;
    for (int c = column; c < column + length; ++c) text += static_cast<char>(VideoSegment()[CellOffset(c, row)]);
    return text;
  }
};

// Extended marks a command key as opposed to text, so Return and Tab have it too although their
// codes are the ASCII 13 and 9. Control characters are turned into editing keys: 05h arrives as
// Up, 48h, as if the arrow had been pressed.
TEST_F(KeysTest, KeysArriveAsTheEditorsReadThem) {
  struct Case {
    KeyStroke typed;
    std::uint8_t code;
    bool extended;
    const char* note;
  } cases[] = {
      {Chr('a'), 0x61, false, "a letter"},
      {Chr(0x82), 0x82, false, "a CP437 letter"},
      {Chr(0x0D, 0x1C), 13, true, "Return"},
      {Chr(0x09, 0x0F), 9, true, "Tab"},
      {Chr(0x08, 0x0E), 8, true, "Backspace"},
      {Chr(0x0E, 0x31), 14, true, "Ctrl-N"},
      {Chr(0x0A, 0x1C), 10, true, "Ctrl-Return"},
      {Chr(0x1B, 0x01), 0x44, true, "Esc is F10"},
      {Chr(0x03), 0x51, true, "Ctrl-C is PgDn"},
      {Chr(0x04), 0x4D, true, "Ctrl-D is Right"},
      {Chr(0x05), 0x48, true, "Ctrl-E is Up"},
      {Chr(0x07), 0x53, true, "Ctrl-G is Del"},
      {Chr(0x0B), 251, true, "Ctrl-K"},
      {Chr(0x0C), 248, true, "Ctrl-L"},
      {Chr(0x10), 252, true, "Ctrl-P"},
      {Chr(0x12), 0x49, true, "Ctrl-R is PgUp"},
      {Chr(0x13), 0x4B, true, "Ctrl-S is Left"},
      {Chr(0x14), 249, true, "Ctrl-T"},
      {Chr(0x15), 253, true, "Ctrl-U"},
      {Chr(0x16), 0x52, true, "Ctrl-V is Ins"},
      {Chr(0x17), 247, true, "Ctrl-W"},
      {Chr(0x18), 0x50, true, "Ctrl-X is Down"},
      {Chr(0x19), 255, true, "Ctrl-Y"},
      {Chr(0x1A), 246, true, "Ctrl-Z"},
      {Chr(0x01), 1, true, "Ctrl-A unchanged"},
      {Chr(0x06), 6, true, "Ctrl-F unchanged"},
      {Chr(0x11), 17, true, "Ctrl-Q unchanged"},
      {Chr(0x1F), 31, true, "character 31 unchanged"},
      {Ext(0x0F), 245, true, "Shift-Tab"},
      {Ext(0x3C), 0x3C, true, "F2"},
      {Ext(0x59), 0x59, true, "Shift-F6"},
      {Ext(0x2D), 0x2D, true, "Alt-X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    Type({c.typed});
    PollKey();
    EXPECT_EQ(Keyboard.KeyEvent.code, c.code);
    EXPECT_EQ(Keyboard.KeyEvent.Extended, c.extended);
  }
}

TEST_F(KeysTest, NoKeyGivesCodeZeroAtOnce) {
  // Starts from an old key, to show that a poll without input clears both fields.
  Keyboard.KeyEvent = {0x44, true};
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 0);
  EXPECT_FALSE(Keyboard.KeyEvent.Extended);
  EXPECT_FALSE(KeyWaiting());
  Type({Chr('x')});
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting()) << "looking reads nothing";
}

// Unlike the hot keys that open a dialogue, this one sets its flag and is still delivered as a
// key.
TEST_F(KeysTest, AltF3RequestsBatchModeAndIsDelivered) {
  Type({Ext(0x6A)});
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 0x6A);
  EXPECT_TRUE(Keyboard.KeyEvent.Extended);
  EXPECT_TRUE(RunFlags.BatchRunActive);
}

TEST_F(KeysTest, MouseButtonsAreReturnAndF10) {
  WithMouse();
  AddMousePress(0);
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 13);
  EXPECT_TRUE(Keyboard.KeyEvent.Extended);
  AddMousePress(1);
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 0x44);
  EXPECT_TRUE(Keyboard.KeyEvent.Extended);
  // A click and a movement in one poll: the movement, tested last, wins.
  AddMousePress(0);
  // 17 is past the vertical step of 16, enough for one Down.
  AddMouseMotion(0, 17);
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 0x50);
}

// Movement adds up in a sum, and a poll takes one step out of it in each direction. 20 units at a
// step of 8 give Right twice, leaving 12 and then 4, which is too little for a third.
TEST_F(KeysTest, MouseMovementIsCountedInSteps) {
  WithMouse();
  AddMouseMotion(20, 0);
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 0x4D);
  EXPECT_EQ(Keyboard.MouseSumX, 12);
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 0x4D) << "the rest gives another Right without new movement";
  EXPECT_EQ(Keyboard.MouseSumX, 4);
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 0);
  AddMouseMotion(0, -40);
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 0x48);
  EXPECT_EQ(Keyboard.MouseSumY, -24);
  // Across, 4 - 13 = -9 gives one Left and leaves -1. In the same poll the vertical sum is still
  // -24, so its Up replaces the Left in KeyEvent.
  AddMouseMotion(-13, 0);
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 0x48) << "vertical is tested after horizontal";
  EXPECT_EQ(Keyboard.MouseSumX, -1);
}

// Ctrl-F10 arms the flush; the next poll empties the buffer, finds no key and disarms it again.
TEST_F(KeysTest, CtrlF10DropsTheKeysTypedAfterIt) {
  Type({Ext(0x67)});
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 0x67);
  EXPECT_TRUE(Keyboard.FlushArmed);
  Type({Chr('a'), Chr('b'), Chr('c')});
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 0);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_FALSE(Keyboard.FlushArmed);
}

TEST_F(KeysTest, KeepTypeAheadKeepsThem) {
  Type({Ext(0x67)});
  PollKey();
  // Calls off the armed flush for one poll. That poll clears both flags, so the setting does not
  // carry over to a later Ctrl-F10.
  Keyboard.KeepTypeAhead = true;
  Type({Chr('a'), Chr('b')});
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 'a');
  EXPECT_FALSE(Keyboard.FlushArmed);
  EXPECT_FALSE(Keyboard.KeepTypeAhead);
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 'b');
}

// With a mouse the same key opens the speed screen; without one there is nothing to set and it
// counts as F10.
TEST_F(KeysTest, AltF10WithoutAMouseIsF10) {
  Type({Ext(0x71)});
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 0x44);
  EXPECT_TRUE(Keyboard.KeyEvent.Extended);
}

TEST_F(KeysTest, MouseSpeedScreenChangesTheStepsAndRestoresTheScreen) {
  WithMouse();
  // Marks the first row, the last row and one between them, so a row that is not put back shows up
  // in the comparison.
  WriteStringAt(1, 1, 7, 0, std::string(80, 'S'));
  WriteStringAt(1, 25, 7, 0, std::string(80, 'b'));
  WriteStringAt(5, 10, 7, 0, "under the speed screen");
  const auto before = Screen();
  // Left twice (slower), Down once, an unknown key, then F10.
  Type({Ext(0x71), Ext(0x4B), Ext(0x4B), Ext(0x50), Chr('q'), Ext(0x3B), Ext(0x44)});
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 0) << "the hot key delivers nothing";
  // Each Left adds 1 to the horizontal step, 8 + 2 = 10, and Down makes the vertical one 17. A
  // larger step needs more movement for a key. The q and F1 change nothing.
  EXPECT_EQ(Keyboard.MouseStepX, 10);
  EXPECT_EQ(Keyboard.MouseStepY, 17);
  EXPECT_FALSE(Keyboard.MouseSpeedScreenOpen);
  EXPECT_EQ(Screen(), before);
  // Home goes back to 8 and 16; Alt-F10 inside the screen closes it as F10.
  Type({Ext(0x71), Ext(0x47), Ext(0x71)});
  PollKey();
  EXPECT_EQ(Keyboard.MouseStepX, 8);
  EXPECT_EQ(Keyboard.MouseStepY, 16);
  EXPECT_EQ(Screen(), before);
}

TEST_F(KeysTest, MouseStepsStayBetweenOneAndFifty) {
  WithMouse();
  Keyboard.MouseStepX = 50;
  Keyboard.MouseStepY = 1;
  // Left would raise the 50 and Up would lower the 1; both steps are already at their limit and
  // stay.
  Type({Ext(0x71), Ext(0x4B), Ext(0x48), Ext(0x44)});
  PollKey();
  EXPECT_EQ(Keyboard.MouseStepX, 50);
  EXPECT_EQ(Keyboard.MouseStepY, 1);
}

TEST_F(KeysTest, AltF8AsksForMonochromeModeOnRow25) {
  WriteStringAt(1, 25, 14, 1, std::string(80, 'k'));
  const auto before = Screen();
  // The question passes over x and F1 and takes y as yes. The second round answers with a capital
  // N, so either case is accepted.
  Type({Ext(0x6F), Chr('x'), Ext(0x3B), Chr('y')});
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 0);
  EXPECT_TRUE(Keyboard.MonochromeMode);
  EXPECT_EQ(Screen(), before) << "row 25 restored";
  Type({Ext(0x6F), Chr('N')});
  PollKey();
  EXPECT_FALSE(Keyboard.MonochromeMode);
}

TEST_F(KeysTest, AltF1ShowsFreeMemoryUntilAKey) {
  Keyboard.FreeMemoryKBytesHook = [] { return 412L; };
  const auto before = Screen();
  // The z closes the display and is used up by it; the n stays in the buffer for the next poll.
  Type({Ext(0x68), Chr('z'), Chr('n')});
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 0);
  EXPECT_EQ(Screen(), before);
  PollKey();
  EXPECT_EQ(Keyboard.KeyEvent.code, 'n') << "only the one key ends the hot key";
}

TEST_F(KeysTest, StatusTextIsCentredYellowOnBlue) {
  ShowStatusText("Searching");
  // 80 columns less 9 characters leave 71, with 35 blanks on the left, so the text starts at
  // column 36.
  EXPECT_EQ(RowText(25, 36, 9), "Searching");
  // Background 1, blue, in the high half and foreground 14, yellow, in the low half.
  EXPECT_EQ(VideoSegment()[CellOffset(36, 25) + 1], 0x1E);
  EXPECT_EQ(VideoSegment()[CellOffset(1, 25) + 1], 0x1E) << "the whole line is coloured";
  EXPECT_EQ(RowText(25, 1, 35), std::string(35, ' '));
  ShowStatusText(std::string(90, 'x'));
  EXPECT_EQ(RowText(25, 1, 80), std::string(80, 'x'));
  EXPECT_EQ(VideoSegment()[CellOffset(1, 26)], 0) << "cut to 80: the hand-over block is untouched";
}

TEST_F(KeysTest, TheClockShowsEachNewMinuteAndCountsIdleMinutes) {
  // Static, so the hook below can read it without a capture and the test can move the time on.
  static DosDateTime now;
  now = DosDateTime{};
  now.hour = 9;
  now.minute = 5;
  Keyboard.ClockTimeHook = [] { return now; };
  Keyboard.ClockOn = true;
  // 0 stands for nothing shown yet, so the first poll draws the time and counts a minute.
  Keyboard.ClockShownMinute = 0;
  Keyboard.IdleMinutes = 0;
  PollKey();
  EXPECT_EQ(RowText(24, 46, 8), " 9:05 AM");
  EXPECT_EQ(VideoSegment()[CellOffset(46, 24) + 1], 0x70);
  EXPECT_EQ(Keyboard.IdleMinutes, 1);
  // Overwrites the clock, so that drawing it again would be noticed.
  WriteStringAt(46, 24, 0, 7, "--------");
  PollKey();
  EXPECT_EQ(RowText(24, 46, 8), "--------") << "same minute: not drawn again";
  // Nine new minutes bring 9:05 to 9:14 and the idle count from 1 to 10.
  for (int i = 0; i < 9; ++i) {
    ++now.minute;
    PollKey();
  }
  EXPECT_EQ(Keyboard.IdleMinutes, 10);
  EXPECT_EQ(RowText(24, 46, 8), " 9:14 AM");
  // 10:05 and 11:04 share the sum of hour and minute; both are shown.
  now.hour = 10;
  now.minute = 5;
  PollKey();
  now.hour = 11;
  now.minute = 4;
  PollKey();
  EXPECT_EQ(RowText(24, 46, 8), "11:04 AM");
  Keyboard.ClockShownMinute = 0;
  WriteStringAt(46, 24, 0, 7, "--------");
  PollKey();
  EXPECT_EQ(RowText(24, 46, 8), "11:04 AM") << "a cleared memory redraws the time";
}

TEST_F(KeysTest, TheSpinnerTurnsAtTheSamePlaceWithEitherRetraceForm) {
  for (bool retrace : {false, true}) {
    SCOPED_TRACE(retrace);
    VideoUnit.RetraceWait = retrace;
    std::string shown;
    for (int i = 0; i < 5; ++i) {
      // The sign is drawn one column left of the position given, and the cell at the position
      // itself stays empty.
      ShowSpinner(10, 5);
      shown += static_cast<char>(VideoSegment()[CellOffset(9, 5)]);
      EXPECT_EQ(VideoSegment()[CellOffset(9, 5) + 1], 0x1E);
      EXPECT_EQ(VideoSegment()[CellOffset(10, 5)], 0);
    }
    EXPECT_EQ(shown.size(), 5u);
    // The spinner keeps its phase between calls, so the first sign is not known. The nine
    // characters contain a run of five from each of the four possible starts.
    EXPECT_NE(std::string("\\|/-\\|/-\\").find(shown), std::string::npos) << shown;
  }
  VideoUnit.RetraceWait = false;
}

TEST_F(KeysTest, TheBatchQueueGivesItsKeysInTurn) {
  EXPECT_FALSE(BatchKeysQueued());
  EXPECT_EQ(NextBatchKey(), 0);
  QueueBatchKeys("\x08\x05");
  EXPECT_EQ(QueuedBatchKeys(), "\x08\x05");
  EXPECT_EQ(NextBatchKey(), 8);
  EXPECT_EQ(NextBatchKey(), 5);
  EXPECT_EQ(NextBatchKey(), 0);
  // 25 keys are cut to kBatchKeysMax. They are not used up here, yet the next queueing yields its
  // own 2 first: QueueBatchKeys replaces what is queued and does not append.
  QueueBatchKeys(std::string(25, '\x01'));
  EXPECT_EQ(QueuedBatchKeys().size(), kBatchKeysMax);
  // A popup of 3 items takes 2, refuses 7 (but takes it off), then the
  // queue is empty.
  QueueBatchKeys("\x02\x07");
  EXPECT_EQ(NextBatchChoice(3), 2);
  EXPECT_EQ(NextBatchChoice(3), 0);
  EXPECT_FALSE(BatchKeysQueued());
  EXPECT_EQ(NextBatchChoice(3), 0);
  // The characters '<' and 'D' are 3Ch and 44h, the scan codes of F2 and F10.
  QueueBatchKeys("<D");
  EXPECT_EQ(NextBatchKey(), kBatchKeyF2);
  EXPECT_EQ(NextBatchKey(), kBatchKeyF10);
}

// Runs WaitForKey `waits` times in a forked child with the given key file;
// the child reports the codes on stdout, and so does its exit procedure.
struct ChildEnd {
  // Stays -1 if the pipes cannot be made. Otherwise it is the exit code, or 128 plus the signal
  // number.
  int status = -1;
  std::string out, err;
};

ChildEnd RunWaitsInChild(const std::string& key_file, int waits) {
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  std::fflush(nullptr);  // the child must not write the parent's buffers again
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    setenv("ORVENDA_KEYS", key_file.c_str(), 1);
    // The console from SetUp was started without a key file. It is stopped after the variable is
    // set, so that the waits below run with the new file.
    StopConsole();
    RegisterExitProcedure([] {
      std::printf("| exit procedures ran");
      std::fflush(stdout);
    });
    for (int i = 0; i < waits; ++i) {
      WaitForKey();
      std::printf("%02X%s ", Keyboard.KeyEvent.code, Keyboard.KeyEvent.Extended ? "x" : "");
      // Flushed every time, because the child may end inside the next WaitForKey.
      std::fflush(stdout);
    }
    // Reached if there were keys for all the waits. _exit skips the exit procedures, so their text
    // is then missing and the status is 0.
    _exit(0);
  }
  // With a write end still open in the parent, drain would never see the end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  ChildEnd end;
  auto drain = [](int fd, std::string& to) {
    char buf[512];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) to.append(buf, static_cast<std::size_t>(n));
    close(fd);
  };
  drain(out_pipe[0], end.out);
  // Read after stdout has closed, so the child's error text has to fit into the pipe's buffer.
  drain(err_pipe[0], end.err);
  int status = 0;
  waitpid(pid, &status, 0);
  end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return end;
}

TEST_F(KeysTest, AHeadlessRunEndsWhenItsKeysRunOut) {
  const std::string key_file = ::testing::TempDir() + "orvenda_keys_test.keys";
  std::ofstream(key_file) << "F2 Return\n\"y\" Esc\n";
  // Ten waits for four keys: the fifth finds none and ends the child. Esc is reported as 44x
  // because it arrives as F10.
  const ChildEnd end = RunWaitsInChild(key_file, 10);
  EXPECT_EQ(end.out, "3Cx 0Dx 79 44x | exit procedures ran") << "four keys, then the end";
  EXPECT_EQ(end.err, "Headless run: no more keys\n");
  EXPECT_NE(end.status, 0);
  std::remove(key_file.c_str());
}

TEST_F(KeysTest, ABadKeyFileEndsTheRunBeforeAnyKey) {
  const std::string key_file = ::testing::TempDir() + "orvenda_keys_test_bad.keys";
  std::ofstream(key_file) << "F2\nAlt-F13\n";
  const ChildEnd end = RunWaitsInChild(key_file, 3);
  // No code is printed, not even for the valid F2 on the first line: the file is checked as a
  // whole before a key is delivered.
  EXPECT_EQ(end.out, "| exit procedures ran");
  EXPECT_NE(end.err.find("line 2: unknown key name \"Alt-F13\""), std::string::npos) << end.err;
  EXPECT_NE(end.status, 0);
  std::remove(key_file.c_str());
}

}  // namespace
