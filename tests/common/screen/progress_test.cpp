/*
 * Drives the progress display on a headless screen and checks what lands in video memory:
 * counters, bar, times and key hints. A test opens a run with a total, calls UpdateProgress with
 * the processed count, the bypassed count and the total, then reads cells back by column and row.
 * Time comes from two variables the tests set, so elapsed and completion times are exact. The disk
 * tests build on the same fixture: ShowDiskUsageBar stores the free share that CheckWorkDiskSpace
 * then judges.
 */
#include "common/screen/progress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/settings.h"
#include "tests/common/screen/screen_fixture.h"
#include "tests/common/screen/wait_snapshots.h"
#include "tests/support/scoped_env.h"

namespace {

// The time of day the progress unit reads.
int clock_hour = 10;
int clock_minute = 0;
DosDateTime TestClock() {
  DosDateTime now;
  now.hour = clock_hour;
  now.minute = clock_minute;
  return now;
}

class ProgressTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The two variables outlive a test, so a time set in one would otherwise carry over to the
    // next.
    clock_hour = 10;
    clock_minute = 0;
    Keyboard.ClockTimeHook = TestClock;
    InitProgressUnit();
  }
  void TearDown() override {
    CloseProgress();
    Keyboard.ClockTimeHook = nullptr;
    StopSnapshots();
    ScreenTest::TearDown();
  }
  // Screen text of row r from column c, `length` cells, as CP437 bytes.
  static std::string At(int column, int row, int length) { return RowBytes(row, column, length); }
  // Counts the cells with CP437 code DFh in row 20. A full bar is 50 cells, so one cell stands for
  // 2 percent; the 55 columns scanned also catch a bar that runs too long.
  static int BarCells() {
    int cells = 0;
    for (int c = 15; c <= 69; ++c) cells += VideoSegment()[CellOffset(c, 20)] == 0xDF ? 1 : 0;
    return cells;
  }
  void WriteDiskMessages() {
    std::vector<std::uint8_t> file;
    // A record's place in the file is its message number, so the unused numbers need filler
    // records of the same size.
    for (int n = 1; n <= 60; ++n) {
      switch (n) {
        case 20: Append(file, MessageBytes("CANCEL", "Do You Wish To Cancel ^ ?", "", "", 2)); break;
        case 58: Append(file, MessageBytes("DISK SPACE", "The Work Disk Is Almost Full", "Free Space Is ^ Percent", "", 2)); break;
        case 59: Append(file, MessageBytes("DISK SPACE", "Nearly Out Of Space", "Free Space Is ^ Percent", "", 2)); break;
        case 60: Append(file, MessageBytes("DISK FULL", "The Disk Is Full", "Less Than ^ Percent", "", 1)); break;
        default: Append(file, MessageBytes("", "unused", "", "", 0)); break;
      }
    }
    WriteWorkFile("QV-ERROR.MSG", file);
    ASSERT_EQ(OpenMessageFile(), 0);
  }
};

TEST_F(ProgressTest, OpenDrawsTheFixedParts) {
  OpenProgress("Sorting List", 12345);
  EXPECT_TRUE(Progress.ProgressOpen);
  const std::vector<std::string> lines = ScreenLines();
  EXPECT_NE(lines[3].find("Sorting List"), std::string::npos) << lines[3];
  EXPECT_EQ(At(19, 8, 26), "Number of Names To Process");
  EXPECT_EQ(At(50, 8, 10), "    12,345");
  EXPECT_EQ(At(19, 10, 22), "Processing Name Number");
  EXPECT_EQ(At(19, 12, 21), "Number Names Bypassed");
  EXPECT_EQ(At(19, 14, 20), "Total Names Included");
  EXPECT_EQ(At(11, 19, 59), "   0...10...20...30...40...50...60...70...80...90..100 %   ");
  EXPECT_EQ(At(11, 21, 59), "  Elapsed Time: 0:00  Estimated Completion Time: ?         ");
  EXPECT_EQ(At(1, 25, 80).find("Press F10 to Cancel"), 30u);
  EXPECT_EQ(AttrAt(19, 8), 0x71) << "labels blue on grey";
  CloseProgress();
  EXPECT_FALSE(Progress.ProgressOpen);
}

TEST_F(ProgressTest, UpdateIntervalFollowsTheTotal) {
  const struct {
    long total;
    // The cases agree with total / 50, cut to a whole number and held at 1000: 49999 / 50 gives
    // 999, while 1000000 / 50 would give 20000.
    long interval;
  } cases[] = {{30, 0}, {1000, 20}, {49999, 999}, {1000000, 1000}, {-1, 0}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    OpenProgress("Run", c.total);
    EXPECT_EQ(Progress.ProgressUpdateInterval, c.interval);
  }
}

TEST_F(ProgressTest, BarAndTimesAreRedrawnAtTheInterval) {
  OpenProgress("Run", 1000000);
  // The interval counts calls, not names: the same 100,000 is passed each time, and the thousandth
  // call redraws. A tenth of the total is then 5 of 50 cells.
  for (int call = 1; call < 1000; ++call) UpdateProgress(100000, 0, 1000000);
  EXPECT_EQ(BarCells(), 0) << "999 calls: not yet";
  UpdateProgress(100000, 0, 1000000);
  EXPECT_EQ(BarCells(), 5);
  EXPECT_EQ(At(50, 10, 10), "   100,000");

  OpenProgress("Run", 30);
  UpdateProgress(3, 0, 30);
  EXPECT_EQ(BarCells(), 5) << "a total of 30 updates on every call";
}

TEST_F(ProgressTest, CompletionTimeFromTheRateSoFar) {
  OpenProgress("Run", 1000);
  // Six minutes for 500 of 1000 means twelve for the whole run, so 10:00 becomes 10:12. The
  // interval for a total of 1000 is 20, so the 20 calls below reach one redraw.
  clock_minute = 6;
  for (int call = 0; call < 20; ++call) UpdateProgress(500, 100, 1000);
  EXPECT_EQ(BarCells(), 25);
  EXPECT_EQ(At(26, 21, 5), "00:06");
  EXPECT_EQ(At(59, 21, 8), "10:12 AM");
  EXPECT_EQ(At(50, 14, 10), "       400") << "included = processed - bypassed";
  EXPECT_EQ(At(26, 22, 28), "Press F9 to Suppress Display");
}

TEST_F(ProgressTest, ElapsedTimeCountsAcrossMidnight) {
  clock_hour = 23;
  clock_minute = 50;
  OpenProgress("Run", 100);
  // Minute 10 of the day less minute 1430 is -1420, and a day of 1440 added gives 20. Half done in
  // 20 minutes makes 40 in all, and 23:50 plus 40 minutes is 0:30.
  clock_hour = 0;
  clock_minute = 10;
  UpdateProgressEstimate(50, 100);
  EXPECT_EQ(At(26, 21, 5), "00:20");
  EXPECT_EQ(At(59, 21, 8), "12:30 AM");
}

TEST_F(ProgressTest, UnknownTotalShowsNoBar) {
  OpenProgress("Transfer", kUnknownTotal);
  EXPECT_EQ(At(50, 8, 10), " *Unknown*");
  clock_minute = 3;
  UpdateProgress(77, 0, kUnknownTotal);
  EXPECT_EQ(BarCells(), 0);
  EXPECT_EQ(At(59, 21, 7), "Unknown");
}

TEST_F(ProgressTest, TotalOfZeroAndOverrunsStayInTheWindow) {
  OpenProgress("Empty", 0);
  clock_minute = 5;
  UpdateProgress(0, 0, 0);
  UpdateProgress(3, 0, 0);
  EXPECT_EQ(BarCells(), 0) << "nothing to divide by";
  EXPECT_EQ(At(60, 21, 1), "?");
  OpenProgress("Two passes", 10);
  Progress.ProgressMultiplier = 1;
  UpdateProgress(40, 0, 10);
  EXPECT_EQ(BarCells(), 50) << "more done than the total: a full bar, never more";
  EXPECT_EQ(RowBytes(20, 70, 1), "\xBA") << "the frame beside the bar is untouched";
}

TEST_F(ProgressTest, F9TwiceBringsTheCountersBack) {
  OpenProgress("Run", 30);
  Type({ExtKey(kKeyF9)});
  UpdateProgress(1, 0, 30);
  EXPECT_TRUE(Messages.ProgressDisplayOff);
  // The call that reads F9 still shows its own count, so 1 stays on the screen while 2 is not
  // written. Keys are read with the display off too, or the second F9 could not bring it back.
  UpdateProgress(2, 0, 30);
  EXPECT_EQ(At(50, 10, 10), "         1") << "the display is off";
  EXPECT_EQ(At(26, 22, 28), " Press F9 to Enable Display ");
  Type({ExtKey(kKeyF9)});
  UpdateProgress(3, 0, 30);
  EXPECT_FALSE(Messages.ProgressDisplayOff);
  UpdateProgress(4, 0, 30);
  EXPECT_EQ(At(50, 10, 10), "         4");
  EXPECT_EQ(At(26, 22, 28), "Press F9 to Suppress Display");
}

TEST_F(ProgressTest, F10AsksAndCancelsTheRun) {
  // A question without its message file is answered N at once, so the file has to be open before
  // F10 is read.
  WriteDiskMessages();
  KeysFromFile("y");
  OpenProgress("Export", 30);
  EXPECT_FALSE(RunFlags.RunCancelled);
  Type({ExtKey(kKeyF10)});
  UpdateProgress(1, 0, 30);
  EXPECT_TRUE(RunFlags.RunCancelled);
  OpenProgress("Export", 30);
  EXPECT_FALSE(RunFlags.RunCancelled) << "a new run starts uncancelled";
}

TEST_F(ProgressTest, F5PausesTheRunUntilF5) {
  OpenProgress("Export", 30);
  // The pause text is looked for in screens saved at each wait, so the snapshots must be on before
  // UpdateProgress runs. The typed F5 starts the pause; the one from the key file ends it.
  TakeSnapshotsAtWaits();
  KeysFromFile("F5");
  Type({ExtKey(kKeyF5)});
  UpdateProgress(1, 0, 30);
  EXPECT_FALSE(RunFlags.RunCancelled);
  bool paused = false;
  for (const std::string& seen : WaitSnapshots.Screens) {
    paused = paused || SnapshotRow(seen, 25).find("Export Paused - Press F5 to Continue") != std::string::npos;
  }
  EXPECT_TRUE(paused) << "the run waited with the pause on row 25";
}

class DiskSpaceTest : public ProgressTest {
 protected:
  // Drive A holds 100 KB; `used_kbytes` of it are taken by a file.
  void FillDriveA(int used_kbytes) {
    // The setting stays in force until TearDown, so later calls in one test only change the fill.
    // With a capacity of 100 KB, kilobytes used equal percent used.
    if (!capacity_) capacity_ = std::make_unique<ScopedEnv>("ORVENDA_DRIVES_A_CAPACITY_KBYTES", "100");
    ReloadSettings();
    InitDosDrives();
    (void)SetCurrentDrive('C');
    (void)ChangeDirectory("C:\\ORVENDA");
    // Opening truncates the file, so each call replaces the earlier fill instead of adding to it.
    std::ofstream(home_->root() + "/a/FILL.DAT") << std::string(static_cast<std::size_t>(used_kbytes) * 1024, 'x');
  }
  void TearDown() override {
    // Before the base removes the home: reloading later would write a new
    // orvenda.ini into a home that is gone, and leave it behind.
    capacity_.reset();
    ReloadSettings();
    ProgressTest::TearDown();
  }
  static int ColouredCells(std::uint8_t attribute) {
    int cells = 0;
    for (int c = 1; c <= 80; ++c) cells += AttrAt(c, 1) == attribute ? 1 : 0;
    return cells;
  }
  std::unique_ptr<ScopedEnv> capacity_;
};

TEST_F(DiskSpaceTest, UsageBarColours) {
  const struct {
    int used_kbytes;
    std::uint8_t attribute;
    int cells;
    const char* note;
  } cases[] = {
      {95, 0x41, 76, "95 percent full: red"},
      {80, 0x61, 64, "20 percent free: brown"},
      {50, 0x21, 40, "half full: green"},
      {0, 0x21, 0, "empty: nothing coloured"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    // Row 1 is 80 cells of 2 bytes. Clearing it keeps the colours of the previous case out of the
    // count.
    std::memset(VideoSegment(), 0, 160);
    FillDriveA(c.used_kbytes);
    ShowDiskUsageBar('a');
    EXPECT_NEAR(Progress.WorkDiskFreeShare, 100.0 - c.used_kbytes, 0.001);
    EXPECT_EQ(ColouredCells(c.attribute), c.cells);
    EXPECT_EQ(ColouredCells(0), 80 - c.cells);
  }
}

TEST_F(DiskSpaceTest, AlmostFullWarnsOnce) {
  WriteDiskMessages();
  FillDriveA(95);
  // Leaves a free share of 5, which is below 8 but not below 3, so message 58 applies.
  ShowDiskUsageBar('A');
  TakeSnapshotsAtWaits();
  KeysFromFile("y");
  EXPECT_FALSE(CheckWorkDiskSpace());
  ASSERT_FALSE(WaitSnapshots.Screens.empty());
  EXPECT_NE(WaitSnapshots.Screens.back().find("Message No 58"), std::string::npos) << WaitSnapshots.Screens.back();
  EXPECT_NE(WaitSnapshots.Screens.back().find("Free Space Is   5 Percent"), std::string::npos) << WaitSnapshots.Screens.back();
  // No keys left: a second warning would end the run.
  EXPECT_FALSE(CheckWorkDiskSpace());
  EXPECT_TRUE(Progress.WarnedBelow8Percent);
}

TEST_F(DiskSpaceTest, AnswersOtherThanYesStopTheRun) {
  WriteDiskMessages();
  Progress.WorkDiskFreeShare = 2.4;
  KeysFromFile("n");
  // True means stop. An N records no warning, so the next check asks again and can be given the Y.
  EXPECT_TRUE(CheckWorkDiskSpace()) << "message 59 answered N";
  EXPECT_FALSE(Progress.WarnedBelow3Percent);
  KeysFromFile("y");
  EXPECT_FALSE(CheckWorkDiskSpace());
  EXPECT_TRUE(Progress.WarnedBelow3Percent);
  EXPECT_TRUE(Progress.WarnedBelow8Percent) << "a Y below 3 percent records both warnings";
  Progress.WorkDiskFreeShare = 0;
  TakeSnapshotsAtWaits();
  KeysFromFile("Return");
  EXPECT_TRUE(CheckWorkDiskSpace()) << "a full disk always stops";
  EXPECT_NE(WaitSnapshots.Screens.back().find("Message No 60"), std::string::npos);
  EXPECT_EQ(FreeShareText(7.6), "  8");
}

TEST_F(DiskSpaceTest, AnUnreadableDriveCountsAsFull) {
  // A share of 0 is the value at which CheckWorkDiskSpace stops the run, so a failed reading ends
  // on the stopping side.
  ShowDiskUsageBar('Q');
  EXPECT_EQ(Progress.WorkDiskFreeShare, 0.0);
}

}  // namespace
