// The orvenda launcher, run as a program on a fresh data home with fixture
// programs standing in for the suite's (tests/fixtures): fx_chain_a plays
// OV-MAIN and names FX_NEXT on its first start, the empty name after.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"
#include "tests/support/tmux_pane.h"

namespace fs = std::filesystem;

namespace {

const std::string kLauncher = std::string(ORVENDA_BIN_DIR) + "/orvenda";

// One line of fxlog.txt: the name a fixture was started as and what it saw.
struct Start {
  std::string program;
  std::string cwd;
  std::string video;
  std::string args;
};

// Makes missing parent directories and replaces an existing file. Binary mode keeps CR LF and zero
// bytes as given, which the segment and script tests depend on.
void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the launcher as a child process against a private home and a program directory of links to
// fixtures. Provide chooses what stands behind a program name, Launch runs the launcher and
// returns its status and output, and Starts reads the log the fixtures wrote, so a test sees which
// programs ran, in what order and with which settings.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(programs_); }

  // Puts fixture `fixture` into the program directory as `program`.
  void Provide(const std::string& program, const std::string& fixture) {
    // A link and not a copy: the fixture runs under the program's name, which the log then shows.
    // The link must not exist yet, since create_symlink throws otherwise, so a test that swaps a
    // fixture removes the old link first.
    fs::create_symlink(std::string(ORVENDA_TEST_BIN_DIR) + "/" + fixture, programs_ + "/" + program);
  }
  void ProvideChain() {
    Provide("ov-main", "fx_chain_a");
    Provide("ov-bulka", "fx_chain_b");
  }

  // The launcher's path goes before and the arguments after whatever argv the caller gave. The
  // default settings go to the front of env, so an entry from the caller for the same name, such
  // as FX_NEXT, comes after the default. A run that times out is recorded as a failure here, and
  // its result is still returned.
  ChildResult Launch(std::vector<std::string> arguments, ChildRun run = {}) {
    run.argv.insert(run.argv.begin(), kLauncher);
    run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
    run.env.insert(run.env.begin(), {{"ORVENDA_HEADLESS", "1"},
                                     {"ORVENDA_PROGRAM_DIR", programs_},
                                     {"ORVENDA_VIDEO", std::nullopt},
                                     {"FX_NEXT", std::nullopt}});
    ChildResult r = RunChildProgram(run);
    EXPECT_FALSE(r.timed_out) << "the launcher did not end";
    return r;
  }
  ChildResult LaunchNaming(const std::string& next) {
    ChildRun run;
    run.env = {{"FX_NEXT", next}};
    return Launch({}, run);
  }

  // A start is one log line, cut apart at three markers of 5, 7 and 6 characters. In "ov-main
  // cwd=/w video=/v args=" they stand at 7, 14 and 23, so the directory is the 14 - 7 - 5 = 2
  // characters from 12. A line without all three markers is skipped.
  std::vector<Start> Starts() const {
    std::vector<Start> starts;
    for (const std::string& line : SplitLines(ReadHostText(home_.Work("fxlog.txt")))) {
      std::size_t cwd = line.find(" cwd="), video = line.find(" video="), args = line.find(" args=");
      if (cwd == std::string::npos || video == std::string::npos || args == std::string::npos) continue;
      starts.push_back({line.substr(0, cwd), line.substr(cwd + 5, video - cwd - 5),
                        line.substr(video + 7, args - video - 7), line.substr(args + 6)});
    }
    return starts;
  }
  std::vector<std::string> Started() const {
    std::vector<std::string> names;
    for (const Start& s : Starts()) names.push_back(s.program);
    return names;
  }

  TempHome home_;
  std::string programs_ = home_.root() + "/programs";
};

using Names = std::vector<std::string>;

TEST_F(LauncherTest, FollowsTheNamesInTheHandOverBlock) {
  struct Case {
    std::string next;
    Names started;
    std::string line;  // the launcher's line, empty for none
    const char* note;
  };
  // A usable name is followed, the empty name and EXIT end the run, and the other names are
  // reported on stderr before OV-MAIN starts again. On that second start the fixture names
  // nothing, so the run ends with status 0 even after a bad name. The last name has 15 characters,
  // one more than the block keeps.
  const Case cases[] = {
      {"Ov-BuLkA.exe", {"ov-main", "ov-bulka"}, "", "any letter case, with .EXE; OV-BULKA ends with EXIT"},
      {"ov-bulka", {"ov-main", "ov-bulka"}, "", "without .EXE"},
      {"", {"ov-main"}, "", "the empty name ends the run"},
      {"EXIT", {"ov-main"}, "", "EXIT ends the run"},
      {"OV-MAINT.EXE", {"ov-main", "ov-main"}, "OV-MAINT is not installed", "outside program, then OV-MAIN"},
      {"ov-bild.exe", {"ov-main", "ov-main"}, "OV-BILD is not installed", "outside program in lower case"},
      {"OV-LABRP.EXE", {"ov-main", "ov-main"}, "OV-LABRP is not installed", "suite program not built"},
      {"OV-FOO.EXE", {"ov-main", "ov-main"}, "\"OV-FOO.EXE\" is not a program of the suite", "unknown name"},
      {"C:\\OV-BULKA", {"ov-main", "ov-main"}, "\"C:\\OV-BULKA\" is not a program of the suite",
       "a path is no program name"},
      {"../ov-bulka", {"ov-main", "ov-main"}, "\"../ov-bulka\" is not a program of the suite",
       "a host path is no program name"},
      {"ORVENDA", {"ov-main", "ov-main"}, "\"ORVENDA\" is not a program of the suite", "not the launcher itself"},
      {"OV-BULKA.EXE.EX", {"ov-main", "ov-main"}, "\"OV-BULKA.EXE.E\" is not a program of the suite",
       "cut to 14 characters by the block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The log grows across runs in the same home, so it is removed before each case. The links
    // stay, so they are made only for the first case.
    fs::remove(home_.Work("fxlog.txt"));
    if (!fs::exists(programs_ + "/ov-main")) ProvideChain();
    ChildResult r = LaunchNaming(c.next);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Started(), c.started);
    EXPECT_EQ(r.err, c.line.empty() ? "" : c.line + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(LauncherTest, ProgramsRunInTheWorkDirectoryOnOneVideoSegment) {
  ProvideChain();
  ChildResult r = Launch({});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Start> starts = Starts();
  ASSERT_EQ(starts.size(), 2u);
  for (const Start& s : starts) {
    SCOPED_TRACE(s.program);
    EXPECT_TRUE(fs::equivalent(s.cwd, home_.Work(""))) << s.cwd;
    EXPECT_TRUE(fs::path(s.video).is_absolute()) << s.video;
    EXPECT_EQ(s.video, starts[0].video);
  }
  // The screen the last program left is what --screen shows.
  ChildResult screen = Launch({"--screen"});
  // This second launch is given no segment name and finds the segment that the first run left
  // behind.
  ASSERT_EQ(screen.status, 0) << screen.err;
  std::vector<std::string> lines = SplitLines(screen.out);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "BYE" + std::string(77, ' '));
}

TEST_F(LauncherTest, UsesTheSegmentFileNamedInOrvendaVideo) {
  ProvideChain();
  fs::create_directories(home_.root() + "/screens");
  ChildRun run;
  run.cwd = home_.root() + "/screens";
  run.env = {{"ORVENDA_VIDEO", "relative.seg"}};  // the programs run elsewhere: passed on absolute
  ChildResult r = Launch({}, run);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string file = home_.root() + "/screens/relative.seg";
  for (const Start& s : Starts()) EXPECT_EQ(s.video, file);
  std::string bytes = ReadHostText(file);
  ASSERT_EQ(bytes.size(), 4096u);
  // Row 26 starts at 25 * 160 = 4000. The block there holds a length byte, 4, then EXIT, and zeros
  // up to 20 bytes. The literal is split after the escape because E is a hex digit and would be
  // taken into it.
  EXPECT_EQ(bytes.substr(4000, 20), std::string("\x04" "EXIT", 5) + std::string(15, '\0'));
}

TEST_F(LauncherTest, ASecondRunDoesNotShareTheFirstRunsSegment) {
  ProvideChain();
  fs::create_directories(home_.root() + "/run");
  const std::string shared = home_.root() + "/run/video.seg";
  // A flock belongs to the open file, and a child that inherited the descriptor would share the
  // lock. O_CLOEXEC keeps it out of the launcher, which so meets the lock as a stranger's. Closing
  // the descriptor releases it.
  int held = open(shared.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0) << "the test stands in for a run in progress";
  ChildResult r = Launch({});
  close(held);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Start> starts = Starts();
  ASSERT_EQ(starts.size(), 2u);
  // With the usual file locked the run picks another, and both of its programs get that same one.
  EXPECT_NE(starts[0].video, shared);
  EXPECT_EQ(starts[1].video, starts[0].video);
  EXPECT_FALSE(fs::exists(starts[0].video)) << "a run's own segment file goes at its end";
}

TEST_F(LauncherTest, AProgramThatFailsEndsTheRun) {
  struct Case {
    std::string bulka;
    int status;
    std::string line;
    const char* note;
  };
  // A program killed by a signal gives 128 plus the signal number, 134 for abort; an exit status
  // is passed on as it is. In both cases the run stops there, even when the program had named a
  // successor.
  const Case cases[] = {
      {"fx_die", 128 + 6, "OV-BULKA was stopped by signal 6", "dies by abort without a block"},
      {"fx_fail", 3, "OV-BULKA ended with exit status 3", "names OV-BULKA, then fails: the name is not followed"},
  };
  Provide("ov-main", "fx_chain_a");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    fs::remove(home_.Work("fxlog.txt"));
    fs::remove(programs_ + "/ov-bulka");
    Provide("ov-bulka", c.bulka);
    ChildResult r = Launch({});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(Started(), Names({"ov-main", "ov-bulka"})) << "never started again";
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
  }
}

// fx_silent ends normally without writing a block: had the launcher left
// the block that started it in place, it would start again.
TEST_F(LauncherTest, ClearsTheBlockBeforeEachStart) {
  Provide("ov-main", "fx_chain_a");
  Provide("ov-bulka", "fx_silent");
  ChildResult r = Launch({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Started(), Names({"ov-main", "ov-bulka"}));
}

TEST_F(LauncherTest, MissingMainProgramEndsTheRun) {
  // SetUp made the program directory but nothing was provided, so OV-MAIN itself is missing.
  // Unlike a missing successor, this ends the run with a failure status.
  ChildResult r = Launch({});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err, "OV-MAIN is not built yet\n");
  EXPECT_TRUE(Started().empty());
}

TEST_F(LauncherTest, MakesTheWorkDirectoryOnFirstStart) {
  ProvideChain();
  fs::remove_all(home_.Work(""));
  ChildResult r = Launch({});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_directory(home_.Work("")));
  EXPECT_EQ(Started(), Names({"ov-main", "ov-bulka"}));
}

// A work directory without a list directory is a new installation: the
// build's files arrive. Later starts keep the operator's list directory and
// bring the suite's compiled texts up to date and add the tables a newer
// build ships; the operator's files stay as they are.
TEST_F(LauncherTest, InstallsIntoAnEmptyWorkDirectoryAndLaterRefreshesOnlyTheTexts) {
  ProvideChain();
  // The starting state the installation depends on: a work directory is there, QV-DIR.3 is not.
  ASSERT_TRUE(fs::is_directory(home_.Work("")));
  ASSERT_FALSE(fs::exists(home_.Work("QV-DIR.3")));
  ChildResult r = Launch({});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(home_.Work("QV-DIR.3")));
  EXPECT_TRUE(fs::exists(home_.Work("0PRESORT.DAT")));
  const std::string shipped_messages = ReadText(std::string(ORVENDA_SHARE_DIR) + "/QV-ERROR.MSG");
  EXPECT_EQ(ReadText(home_.Work("QV-ERROR.MSG")), shipped_messages);

  // The second start meets three kinds of files: texts that must be replaced, tables and report
  // files that are gone and must return, and the operator's files that must stay changed or
  // deleted.
  WriteText(home_.Work("QV-ERROR.MSG"), "stale");
  WriteText(home_.Work("qv.hlp"), "stale");
  fs::remove(home_.Work("ov-rate.tbl"));  // an installation older than the rate table
  fs::remove(home_.Work("QV86.RPT"));
  fs::remove(home_.Work("QV86FLD.RPT"));
  fs::remove(home_.Work("0MAINT.DAT"));  // the operator deleted a sample list
  WriteText(home_.Work("ov-print.tbl"), "the operator's printers");
  std::string directory = ReadText(home_.Work("QV-DIR.3"));
  directory[2] = 0;  // the operator left no list active
  WriteText(home_.Work("QV-DIR.3"), directory);
  r = Launch({});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(home_.Work("QV-ERROR.MSG")), shipped_messages);
  EXPECT_EQ(ReadText(home_.Work("qv.hlp")), ReadText(std::string(ORVENDA_SHARE_DIR) + "/qv.hlp"));
  EXPECT_EQ(ReadText(home_.Work("ov-rate.tbl")), ReadText(std::string(ORVENDA_SHARE_DIR) + "/ov-rate.tbl"));
  EXPECT_TRUE(fs::exists(home_.Work("QV86.RPT")) && fs::exists(home_.Work("QV86FLD.RPT")));
  EXPECT_FALSE(fs::exists(home_.Work("0MAINT.DAT"))) << "a deleted sample list stays deleted";
  EXPECT_EQ(ReadText(home_.Work("ov-print.tbl")), "the operator's printers");
  EXPECT_EQ(ReadText(home_.Work("QV-DIR.3")), directory) << "the list directory is the operator's";
}

TEST_F(LauncherTest, PassesTheBatchScriptToMainOnItsFirstStartOnly) {
  const std::string jobs = home_.root() + "/jobs";
  WriteText(jobs + "/WEEKLY.SCP", "[MAIN]\nDO 4\n");
  WriteText(home_.Work("DAILY.SCP"), "[MAIN]\n");
  WriteText(home_.root() + "/a/RUNS/MONTH.SCP", "[MAIN]\n");
  struct Case {
    std::string cwd;
    std::string argument;
    std::string passed;
    const char* note;
  };
  // The script is looked for beside the starting directory, then in the work directory. A file
  // that already lies on a drive is passed by its DOS path; one outside the drives is copied into
  // C:\ORVENDA and passed from there. The name keeps the case it was typed in, so daily.scp
  // reaches OV-MAIN in lower case although the file is DAILY.SCP.
  const Case cases[] = {
      {jobs, "WEEKLY.SCP", "C:\\ORVENDA\\WEEKLY.SCP", "beside the start, outside every drive: copied in"},
      {jobs, "daily.scp", "C:\\ORVENDA\\daily.scp", "not beside the start: in C:\\ORVENDA"},
      {home_.root() + "/a/RUNS", "MONTH.SCP", "A:\\RUNS\\MONTH.SCP", "beside the start, on drive A"},
      {home_.root(), "a/RUNS/MONTH.SCP", "A:\\RUNS\\MONTH.SCP", "a relative path"},
      {jobs, home_.root() + "/a/RUNS/MONTH.SCP", "A:\\RUNS\\MONTH.SCP", "an absolute path"},
  };
  Provide("ov-main", "fx_chain_a");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    fs::remove(home_.Work("fxlog.txt"));
    ChildRun run;
    run.cwd = c.cwd;
    run.env = {{"FX_NEXT", "OV-MAINT.EXE"}};  // so OV-MAIN starts a second time
    ChildResult r = Launch({c.argument}, run);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Start> starts = Starts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].args, c.passed);
    EXPECT_EQ(starts[1].args, "") << "a restart of OV-MAIN resumes from the list directory";
  }
  EXPECT_EQ(ReadHostText(home_.Work("WEEKLY.SCP")), "[MAIN]\nDO 4\n");
}

TEST_F(LauncherTest, RefusesABatchScriptItCannotPassOn) {
  Provide("ov-main", "fx_chain_a");
  const std::string jobs = home_.root() + "/jobs";
  WriteText(jobs + "/WEEKLY.SCP", "[MAIN]\nDO 4\n");
  WriteText(home_.Work("WEEKLY.SCP"), "[MAIN]\nDO 2\n");
  WriteText(home_.root() + "/ETC.SCP", "[MAIN]\n");  // above drive C
  struct Case {
    std::string argument;
    std::string line;
    const char* note;
  };
  // In the second case WEEKLY.SCP is in both places with different contents, DO 4 and DO 2, so
  // copying would lose the one in C:\ORVENDA. The third names a file that exists on the host, so
  // the refusal comes from the limit of the drive and not from a missing file.
  const Case cases[] = {
      {"NONE.SCP", "Batch script NONE.SCP not found", "nowhere"},
      {"WEEKLY.SCP", "C:\\ORVENDA\\WEEKLY.SCP already exists and differs from", "never copied over another"},
      {"..\\..\\ETC.SCP", "Batch script ..\\..\\ETC.SCP not found", "no climbing out of drive C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    ChildRun run;
    run.cwd = jobs;
    ChildResult r = Launch({c.argument}, run);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    EXPECT_TRUE(Started().empty());
  }
  EXPECT_EQ(ReadHostText(home_.Work("WEEKLY.SCP")), "[MAIN]\nDO 2\n");
}

// The screen rows of a segment file as --screen shows them.
std::vector<std::string> ScreenRows(const std::string& segment_file) {
  std::string cells = ReadHostText(segment_file);
  // 25 rows of 80 two-byte cells are 4000 bytes. The resize drops the block behind them and pads a
  // short file with zeros, so the indexing below stays inside the string.
  cells.resize(4000, '\0');
  std::vector<std::string> rows;
  for (int row = 0; row < 25; ++row) {
    std::string text;
    for (int column = 0; column < 80; ++column) {
      // The character is the even byte of the cell: row 11, column 0 is at (11 * 80 + 0) * 2 =
      // 1760. A zero byte shows as a blank.
      char c = cells[static_cast<std::size_t>((row * 80 + column) * 2)];
      text += c == '\0' ? ' ' : c;
    }
    rows.push_back(text);
  }
  return rows;
}

// Looks inside one row at a time; a text that wraps on to the next row is not found.
bool RowsHold(const std::vector<std::string>& rows, const std::string& text) {
  for (const std::string& row : rows) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

// Keys are taken once across the whole run: OV-BULKA goes on at the key
// where OV-MAIN stopped, whether the run ends through the keys or by
// running out of them.
TEST_F(LauncherTest, HeadlessKeysAreTakenOnceAcrossTheChain) {
  struct Case {
    std::string keys;
    int status;
    std::string keylog;
    const char* note;
  };
  // One fixture plays both programs, and keylog.txt shows which of them took which key. After n
  // the run goes on in OV-BULKA, which gets b and not a again; x ends it with status 0. Without an
  // x the keys run out there and the launcher returns 3.
  const Case cases[] = {
      {"a n\nb x\n", 0, "ov-main a\nov-main n\nov-bulka b\nov-bulka x\n", "the second program goes on at 'b'"},
      {"a n b\n", 3, "ov-main a\nov-main n\nov-bulka b\n", "out of keys in the second program"},
  };
  Provide("ov-main", "fx_key_chain");
  Provide("ov-bulka", "fx_key_chain");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    fs::remove(home_.Work("fxlog.txt"));
    fs::remove(home_.Work("keylog.txt"));
    WriteText(home_.root() + "/keys.txt", c.keys);
    ChildRun run;
    run.env = {{"ORVENDA_KEYS", home_.root() + "/keys.txt"}};
    ChildResult r = Launch({}, run);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(ReadHostText(home_.Work("keylog.txt")), c.keylog);
    EXPECT_EQ(Started(), Names({"ov-main", "ov-bulka"}));
    for (const fs::directory_entry& left : fs::directory_iterator(home_.root() + "/run")) {
      EXPECT_FALSE(left.path().filename().string().starts_with("keys-")) << "the run's key position goes at its end";
    }
  }
}

// A new run starts from a cleared page; the programs of one run hand the
// screen on (fx_chain_b's "BYE" is still there after it).
TEST_F(LauncherTest, ANewRunStartsFromAClearedPage) {
  ProvideChain();
  const std::string file = home_.root() + "/video.seg";
  std::string stale(4096, '\0');
  // 22 * 160 = 3520 is the first byte of row 23. The literal is split before the 8, which the
  // escape in front of it would otherwise swallow. The block behind the page is given an old EXIT
  // as well.
  stale.replace(22 * 160, 6, std::string("Q\x07V\x07" "8\x07", 6));  // row 23 of an earlier run
  stale.replace(4000, 5, std::string("\x04" "EXIT", 5));
  WriteText(file, stale);
  ChildRun run;
  run.env = {{"ORVENDA_VIDEO", file}};
  ChildResult r = Launch({}, run);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string cells = ReadHostText(file);
  ASSERT_EQ(cells.size(), 4096u);
  EXPECT_EQ(cells.substr(0, 6), std::string("B\0Y\0E\0", 6)) << "what the run's own program left";
  // 6 + 3994 = 4000 covers the whole visible page. The block behind it is left out, since the run
  // writes names there itself.
  EXPECT_EQ(cells.substr(6, 3994), std::string(3994, '\0')) << "nothing of the earlier run";
}

TEST_F(LauncherTest, ShowsItsOwnMessagesInsideTheScreen) {
  ProvideChain();
  const std::string file = home_.root() + "/video.seg";
  ChildRun run;
  // The missing OV-MAINT makes the launcher speak. Its message goes to two places, the cells of
  // the segment and stderr, and the run goes on to OV-MAIN without waiting for a key.
  run.env = {{"ORVENDA_VIDEO", file}, {"FX_NEXT", "OV-MAINT.EXE"}};
  ChildResult r = Launch({}, run);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Started(), Names({"ov-main", "ov-main"}));
  std::vector<std::string> rows = ScreenRows(file);
  EXPECT_TRUE(RowsHold(rows, "OV-MAINT is not installed")) << ReadHostText(file);
  EXPECT_FALSE(RowsHold(rows, "Press Any Key")) << "nobody answers a headless run";
  EXPECT_EQ(r.err, "OV-MAINT is not installed\n") << "the log of an unattended run";
}

// On a terminal the message stands in the suite's screen until a key is
// pressed; nothing is written under the shell's old output.
TEST_F(LauncherTest, OnATerminalTheMessageWaitsForAKeyInsideTheScreen) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "no tmux";
  ProvideChain();
  // Here tmux starts the launcher and not Launch, so the settings are put into the test's own
  // environment, and this test does not ask for a headless run.
  ScopedEnv program_dir("ORVENDA_PROGRAM_DIR", programs_);
  ScopedEnv next("FX_NEXT", "OV-MAINT.EXE");
  const std::string wrapper = home_.root() + "/run-launcher.sh";
  // The echo shows the launcher's exit status on the plain terminal, and the sleep keeps the pane
  // open long enough to read it.
  WriteText(wrapper, "#!/bin/sh\n" + kLauncher + "\necho launcher-ended-$?\nsleep 30\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  TmuxPane pane(tmux, "launcher-message");
  ASSERT_TRUE(pane.Start(wrapper));
  ASSERT_TRUE(pane.WaitFor("Press Any Key To Continue")) << pane.Screen();
  EXPECT_NE(pane.Row(12).find("OV-MAINT is not installed"), std::string::npos) << pane.Screen();
  EXPECT_NE(pane.Row(10).find("Orvenda"), std::string::npos) << pane.Screen();
  EXPECT_EQ(Started(), Names({"ov-main"})) << "OV-MAIN waits for the key";
  pane.Send("q");
  ASSERT_TRUE(pane.WaitFor("launcher-ended-0")) << pane.Screen();
  EXPECT_EQ(Started(), Names({"ov-main", "ov-main"}));
  EXPECT_EQ(pane.Screen().find("is not installed"), std::string::npos) << "never on the plain terminal";
}

// A fatal list access error ends the program with status 0, its ERROR.HST
// line and no block; a run-time error with the error's code.
TEST_F(LauncherTest, ARunEndedThroughTheErrorHandlerIsReportedAsFailed) {
  struct Case {
    std::string end;
    int status;
    std::string line;
    const char* note;
  };
  // A list access error exits with 0 like a normal end, so the status alone cannot tell them
  // apart; the launcher reports it all the same and returns 1. A run-time error keeps its own
  // code, 200, and its ERROR.HST line is quoted after the status. The chain case comes last, after
  // two failed runs in the same home, and still expects an empty stderr.
  const Case cases[] = {
      {"access", 1, "OV-BULKA ended through its error handler: ", "list access error, exit code 0"},
      {"error", 200, "OV-BULKA ended with exit status 200\nERROR.HST: 7.35d 200 ", "run-time error"},
      {"chain", 0, "", "a normal end names OV-MAIN, which ends the run"},
  };
  Provide("ov-main", "fx_chain_a");
  Provide("ov-bulka", "fx_list_program");
  // An error from before the run, written once; the check for C:\OLD after each case makes sure
  // that it is not quoted.
  WriteText(home_.Work("ERROR.HST"), "7.35d 100 0000:0000 C:\\OLD\\OV-MAIN.EXE  01/02/99 10:00AM\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    fs::remove(home_.Work("fxlog.txt"));
    ChildRun run;
    run.env = {{"FX_END", c.end}};
    ChildResult r = Launch({}, run);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.line.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.err.find("C:\\OLD"), std::string::npos) << "an earlier run's line is not this run's error";
  }
}

TEST_F(LauncherTest, OneRunAtATimeWritesAnInstallation) {
  ProvideChain();
  const std::string lock = home_.Work(".orvenda.lock");
  const std::string file = home_.root() + "/video.seg";
  std::string screen(4096, '\0');
  screen[0] = 'R';  // the running one's screen
  WriteText(file, screen);
  // The number 4242 only feeds the message. What marks a run in progress is the flock taken below:
  // after the close the file still says 4242, and the next run takes it over.
  WriteText(lock, "4242\n");
  int held = open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0) << "the test stands in for a run in progress";
  ChildRun run;
  run.env = {{"ORVENDA_VIDEO", file}};
  ChildResult r = Launch({}, run);
  close(held);
  // A refused run must change nothing: no program starts, the first cell still holds R and no list
  // directory appears.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Orvenda is already running on C:\\ORVENDA (process 4242)"), std::string::npos) << r.err;
  EXPECT_TRUE(Started().empty());
  EXPECT_EQ(ReadHostText(file), screen) << "the running one's screen is left alone";
  EXPECT_FALSE(fs::exists(home_.Work("QV-DIR.3"))) << "nothing installed";

  // The lock file of a run that was killed names a process nobody holds
  // the lock for: taken over.
  r = Launch({}, run);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Started(), Names({"ov-main", "ov-bulka"}));
  EXPECT_FALSE(fs::exists(lock)) << "the run's lock goes at its end";
}

TEST_F(LauncherTest, RefusesSuiteFilesAndFilesThatAreNotTextAsScripts) {
  Provide("ov-main", "fx_chain_a");
  const std::string jobs = home_.root() + "/jobs";
  WriteText(jobs + "/ERROR.HST", "[MAIN]\r\n");
  WriteText(jobs + "/AUTO.SCP", "[MAIN]\r\n");
  // The length is given because a string built from the literal alone would end at the first zero
  // byte: 1 + 3 + 3 + 3 = 10. The literal is split since the E would join the escape before it.
  WriteText(jobs + "/BINARY.SCP", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10));
  WriteText(jobs + "/HUGE.SCP", std::string(70000, 'x'));
  // 8 + 6 + 1 + 3 = 18 bytes: two lines, Ctrl-Z and three zero bytes. The zeros stand after the
  // end of the text, so they do not make the file a binary one.
  WriteText(jobs + "/ENDS.SCP", std::string("[MAIN]\r\nDO 4\r\n\x1A\0\0\0", 18));
  struct Case {
    std::string argument;
    std::string line;  // empty: accepted
    const char* note;
  };
  // ERROR.HST, AUTO.SCP and /etc/hostname are refused for their names, BINARY.SCP for its bytes
  // and HUGE.SCP for its size, as 70000 bytes exceed 255 * 255 = 65025. The first two hold plain
  // script text, so only the name can be the reason.
  const Case cases[] = {
      {"ERROR.HST", "Batch script ERROR.HST: the name must end in .SCP", "OV-MAIN would not run it"},
      {"AUTO.SCP", "the name of one of the suite's own files", "would run again at every start"},
      {"BINARY.SCP", "Batch script BINARY.SCP is not a text file", "not text"},
      {"HUGE.SCP", "larger than 255 lines of 255 characters", "no script is this large"},
      {"/etc/hostname", "the name must end in .SCP", "a system file"},
      {"ENDS.SCP", "", "what follows Ctrl-Z is no part of the script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    fs::remove(home_.Work("fxlog.txt"));
    ChildRun run;
    run.cwd = jobs;
    ChildResult r = Launch({c.argument}, run);
    // Takes the last part of the path, so for /etc/hostname it looks for hostname in C:\ORVENDA.
    const std::string copy = home_.Work(fs::path(c.argument).filename().string());
    if (c.line.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(fs::exists(copy));
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    EXPECT_TRUE(Started().empty());
    EXPECT_FALSE(fs::exists(copy)) << "nothing copied into C:\\ORVENDA";
  }
  ASSERT_FALSE(fs::exists(home_.Work("ERROR.HST")));
}

TEST_F(LauncherTest, ScreenPrintsTheSegmentAsText) {
  std::string cells(4096, '\0');
  // All 2000 cells get a grey attribute and a zero character, which --screen has to print as a
  // blank.
  for (int i = 0; i < 2000; ++i) cells[i * 2 + 1] = 0x07;
  cells.replace(0, 10, std::string("H\x1E" "e\x07l\x07l\x07o\x07", 10));
  // 3998 is the character byte of the last cell, column 80 of row 25, so Z ends the last line.
  cells[3998] = 'Z';
  const std::string file = home_.root() + "/screen.seg";
  WriteText(file, cells);
  ChildRun run;
  run.env = {{"ORVENDA_VIDEO", file}};

  ChildResult text = Launch({"--screen"}, run);
  ASSERT_EQ(text.status, 0) << text.err;
  std::vector<std::string> lines = SplitLines(text.out);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "Hello" + std::string(75, ' '));
  EXPECT_EQ(lines[24], std::string(79, ' ') + "Z");

  run.env = {{"ORVENDA_VIDEO", file}};
  ChildResult both = Launch({"--screen", "--attributes"}, run);
  ASSERT_EQ(both.status, 0) << both.err;
  lines = SplitLines(both.out);
  ASSERT_EQ(lines.size(), 50u);
  std::string grey;
  for (int i = 0; i < 80; ++i) grey += "07";
  // The attribute rows follow the 25 text rows, each cell as two hex digits, 160 per row. Only the
  // first cell differs: H has 1E, the other 79 have 07.
  EXPECT_EQ(lines[25], "1E" + grey.substr(2));
  EXPECT_EQ(lines[49], grey);
  EXPECT_EQ(ReadHostText(file), cells) << "showing the screen changes nothing";

  run.env = {{"ORVENDA_VIDEO", home_.root() + "/none.seg"}};
  ChildResult missing = Launch({"--screen"}, run);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("No screen to show"), std::string::npos);
  // Asking for a missing screen must not create the file as a side effect.
  EXPECT_FALSE(fs::exists(home_.root() + "/none.seg"));
}

TEST_F(LauncherTest, RefusesUnknownArguments) {
  ProvideChain();
  // --attributes counts only together with --screen, a run takes one script at most, and --screen
  // takes none. Status 2 keeps these usage errors apart from a refused script, which gives 1.
  const std::vector<std::string> cases[] = {
      {"--attributes"}, {"--bogus"}, {"ONE.SCP", "TWO.SCP"}, {"--screen", "ONE.SCP"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.front());
    ChildResult r = Launch(arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Usage: orvenda"), std::string::npos);
    EXPECT_TRUE(Started().empty());
  }
}

}  // namespace
