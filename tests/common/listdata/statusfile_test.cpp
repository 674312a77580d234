/*
 * Checks the wording of the status file and the line a program adds to it when it ends. The text
 * tests call the formatting functions directly. The others fork a child that takes a program's
 * name, installs the logger, counts its work and ends in a chosen way, after which the parent
 * reads ACUST.INF from the temporary home. What the child changes in global state stays in the
 * child, so the file is the sole result the parent looks at.
 */
#include "common/listdata/statusfile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/listdata/directory.h"
#include "common/listdata/sequence.h"
#include "common/screen/config.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keys.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace {

DosDateTime clock_now{1994, 3, 5, 6, 9, 5, 0, 0};
// Reads clock_now at each call, so a child makes seven minutes pass by setting the minute from 5
// to 12, without waiting.
DosDateTime TestClock() { return clock_now; }

// The lines of a status file as written: CR LF after each.
std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines = SplitLines(ReadHostText(path));
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return lines;
}

// The base path C:ACUST is what leads to the file InfPath names. History is switched on here
// because the logger writes no file without it.
void UseList(std::string_view description) {
  ListDirectory.DirHeader = DirectoryHeader{};
  ListDirectory.DirHeader.HistoryEnabled = 1;
  ListDirectory.CurrentEntry = ListEntry{};
  ListDirectory.CurrentEntry.Description.Set(description);
  ListDirectory.CurrentListNumber = 1;
  ListDirectory.ListBasePath = "C:ACUST";
}

// Times are minutes of the day. 600 to 725 is 125 minutes, so 2 hours 5 minutes; exactly 60 still
// counts as minutes and 61 is the first value shown with an hour. An end before the start means
// midnight was passed: 1430 to 10 is 10 + 1440 - 1430 = 20.
TEST(StatusFileText, ElapsedTime) {
  struct Case {
    int start;
    int end;
    const char* expected;
    const char* note;
  };
  const Case cases[] = {
      {600, 600, " < 1 minute", "no time"},
      {600, 601, " 1 minute", "one minute"},
      {600, 605, " 5 minutes", "minutes"},
      {600, 660, " 60 minutes", "60 minutes stay minutes"},
      {600, 725, "2 hours 5 minutes", "hours and minutes"},
      {600, 720, "2 hours", "whole hours"},
      {600, 661, "1 hour 1 minute", "one of each"},
      {23 * 60 + 50, 10, " 20 minutes", "over midnight"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(ElapsedText(c.start, c.end), c.expected);
  }
  EXPECT_EQ(MinutesOfDay(23, 50), 1430);
}

TEST(StatusFileText, NewFileHasItsHeadings) {
  const StatusFileLines lines = NewStatusFile("CUSTOMERS");
  struct Case {
    int line;
    const char* text;
  };
  const Case cases[] = {
      {1, "              Status file for CUSTOMERS"},
      {2, "Maintenance Sessions"},
      {3, "   Date       Time       Adds   Changed  Deleted  Hidden   Time Spent"},
      {14, "Labels:             # Labels     Sequence"},
      {31, "Reports:           # Reports     Sequence"},
      {37, "Forms:               # Forms     Sequence"},
      {43, "Import:               # Recs   File Imported"},
      {49, "Export:               # Recs     Sequence"},
      {4, ""},
      {55, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(lines[static_cast<std::size_t>(c.line - 1)], c.text);
  }
}

TEST(StatusFileText, RunLinesMoveDownAndTheOldestFallsOff) {
  StatusFileLines lines = NewStatusFile("X");
  EXPECT_FALSE(AddStatusLine(lines, 15, 0, "03/05/94", " 9:05 AM", "", " < 1 minute")) << "0 labels add no line";
  EXPECT_EQ(lines, NewStatusFile("X"));
  // The label section holds five run lines, 15 to 19, so a sixth run pushes out exactly one.
  for (int run = 1; run <= 6; ++run) {
    EXPECT_TRUE(AddStatusLine(lines, 15, run * 1000, "03/05/94", " 9:05 AM", "ZIP \x18", " 5 minutes"));
  }
  // Newest first: runs 6 to 2; run 1 fell off and the presort line 20 is untouched.
  for (int line = 15; line <= 19; ++line) {
    SCOPED_TRACE(line);
    const long count = (6 - (line - 15)) * 1000L;
    const std::string grouped = std::to_string(count / 1000) + ",000";
    // The count is right-aligned in 9 columns and the sequence text fills 24: "ZIP /" and 19
    // blanks. The arrow character 18h is written as a slash.
    EXPECT_EQ(lines[static_cast<std::size_t>(line - 1)],
              "  03/05/94  9:05 AM" + std::string(9 - grouped.size(), ' ') + grouped + " " + "ZIP /" +
                  std::string(19, ' ') + " in " + " 5 minutes");
  }
  EXPECT_EQ(lines[19], "");
}

class StatusFileTest : public ::testing::Test {
 protected:
  // The hook is set before any fork, so the child inherits it and its logger sees the test clock.
  void SetUp() override { Keyboard.ClockTimeHook = TestClock; }
  void TearDown() override {
    Keyboard.ClockTimeHook = nullptr;
    StatusFile.StatusProgramOverride.clear();
  }
  std::string InfPath() const { return home_.Work("ACUST.INF"); }
  TempHome home_;
};

enum class End { Normal, EndProgram, RunTimeError, Terminated };

// The program name selects the section of the file, the count goes to CountStatusRun before any
// extra work, and the note only labels failures.
struct ProgramRun {
  const char* program;
  long count;
  End end;
  const char* note;
};

// A child plays the program: its start-up installs the logger at 9:05,
// its work takes until 9:12, then it ends the way given.
int RunProgram(const ProgramRun& run, void (*work)() = nullptr) {
  std::fflush(nullptr);  // the child must not write the parent's buffers again
  const pid_t pid = fork();
  if (pid == 0) {
    // List, program name and clock must be set before the logger is installed, as the start time
    // is taken there. The written line carries the end time, 9:12, and the difference of 7
    // minutes.
    UseList("CUSTOMERS");
    StatusFile.StatusProgramOverride = run.program;
    clock_now.hour = 9;
    clock_now.minute = 5;
    InstallStatusLogger();
    CountStatusRun(run.count);
    Config.SequenceDescription = "Record Number";
    if (work) work();
    clock_now.minute = 12;
    switch (run.end) {
      case End::Normal: std::exit(0);
      case End::EndProgram: EndProgram(0);
      case End::RunTimeError: RunError(kRunErrorDivisionByZero);
      // If a handler returns from the signal, pause keeps the child from running on as though it
      // had ended normally.
      case End::Terminated: raise(SIGTERM); pause();
    }
    // Ends the child without exit handlers, so it can't return into the parent's test run.
    _exit(99);
  }
  int status = 0;
  // Waiting here makes sure the child has finished with the file before the parent reads it.
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(StatusFileTest, EveryProgramThatEndsWritesItsLineAlsoOnAnError) {
  struct Case {
    ProgramRun run;
    int line;
    const char* count_text;
  };
  const Case cases[] = {
      {{"OV-LABRP.EXE", 1234, End::Normal, "labels, normal end"}, 15, "    1,234"},
      {{"OV-REPT.EXE", 3, End::RunTimeError, "reports, run-time error"}, 32, "        3"},
      {{"OV-FORMS.EXE", 12, End::Terminated, "forms, ended by a signal"}, 38, "       12"},
      {{"OV-TRNSF.EXE", 250, End::EndProgram, "import, chained on"}, 44, "      250"},
      {{"OV-MERGE.EXE", 11, End::Normal, "export: the counter less 1"}, 50, "       10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run.note);
    // Each case starts without a file, so the headings and all 55 lines must come from this one
    // run.
    std::filesystem::remove(InfPath());
    (void)RunProgram(c.run);
    const std::vector<std::string> lines = FileLines(InfPath());
    ASSERT_EQ(lines.size(), 55u);
    EXPECT_EQ(lines[0], "              Status file for CUSTOMERS");
    EXPECT_EQ(lines[static_cast<std::size_t>(c.line - 1)],
              std::string("  03/05/94  9:12 AM") + c.count_text + " Record Number" + std::string(11, ' ') + " in " +
                  " 7 minutes");
  }
}

TEST_F(StatusFileTest, TheLineNamesTheSequenceTheProgramChose) {
  // The definition files' start-up step, then a sequence chosen and shown.
  (void)RunProgram({"OV-REPT.EXE", 0, End::Normal, "reports"}, [] {
    AssignDefinitionFiles();
    CountStatusRun(2);
    CountStatusRun(3);
  });
  std::vector<std::string> lines = FileLines(InfPath());
  ASSERT_EQ(lines.size(), 55u);
  // Column 19 is the end of date and time; the 38 characters after it are count (9), blank,
  // sequence text (24) and " in ".
  EXPECT_EQ(lines[31].substr(19, 38), "        5 Record Number Sequence   in ") << "runs add up";
  (void)RunProgram({"OV-FORMS.EXE", 0, End::Normal, "forms"}, [] {
    AssignDefinitionFiles();
    ResetSequence();
    // The choice is made after ResetSequence and before ShowSequenceName, which puts its name into
    // the line. Descending order shows as a backslash.
    Sequence.UseSortFile = true;
    Sequence.Descending = true;
    ShowSequenceName();
    CountStatusRun(7);
  });
  lines = FileLines(InfPath());
  ASSERT_EQ(lines.size(), 55u);
  EXPECT_EQ(lines[37].substr(19, 38), "        7 User Defined Sequence \\  in ");
}

// Drive and directory are dropped and the name is put in capitals. The 24 characters from column
// 29 are the field that holds the sequence in other sections.
TEST_F(StatusFileTest, ImportLineNamesTheFileAndTheMerge) {
  (void)RunProgram({"OV-TRNSF.EXE", 40, End::Normal, "import"},
                   [] { SetStatusImportText("A:\\DATA\\mailing.txt", ImportMergeKind::Index); });
  const std::vector<std::string> lines = FileLines(InfPath());
  ASSERT_EQ(lines.size(), 55u);
  EXPECT_EQ(lines[43].substr(29, 24), "MAILING.TXT-Index Merge ");
}

// The program's count is 0, yet a line is written because the maintenance counters are set.
// Deletes are left alone and show as 0.
TEST_F(StatusFileTest, MaintenanceLineHasTheFourCounters) {
  (void)RunProgram({"OV-MAINT.EXE", 0, End::Normal, "maintenance"}, [] {
    StatusLog.Adds = 1500;
    StatusLog.Changes = 2;
    StatusLog.Hides = 7;
  });
  const std::vector<std::string> lines = FileLines(InfPath());
  ASSERT_EQ(lines.size(), 55u);
  EXPECT_EQ(lines[3], "  03/05/94  9:12 AM    1,500        2        0        7    7 minutes");
}

TEST_F(StatusFileTest, LaterRunsKeepTheRestOfTheFile) {
  (void)RunProgram({"OV-REPT.EXE", 5, End::Normal, "first report"});
  (void)RunProgram({"OV-LABRP.EXE", 0, End::Normal, "a label run of 0 labels"});
  const std::string after_empty_run = ReadHostText(InfPath());
  (void)RunProgram({"OV-REPT.EXE", 6, End::Normal, "second report"});
  const std::vector<std::string> lines = FileLines(InfPath());
  ASSERT_EQ(lines.size(), 55u);
  EXPECT_NE(lines[31].find("        6 "), std::string::npos);
  EXPECT_NE(lines[32].find("        5 "), std::string::npos);
  EXPECT_EQ(lines[14], "") << "the run of 0 labels added nothing";
  EXPECT_EQ(FileLines(InfPath())[13], "Labels:             # Labels     Sequence");
  EXPECT_NE(after_empty_run.find("        5 "), std::string::npos);
}

// Either switch alone is enough to suppress the file.
TEST_F(StatusFileTest, NoFileWithoutHistory) {
  struct Case {
    bool history_enabled;
    bool history_off;
    const char* note;
  };
  const Case cases[] = {{false, false, "history switched off for the system"}, {true, true, "off for this list"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Static, because a lambda handed over as a plain function pointer can't capture. The child
    // gets the values they have at the fork.
    static bool enabled, off;
    enabled = c.history_enabled;
    off = c.history_off;
    (void)RunProgram({"OV-LABRP.EXE", 10, End::Normal, c.note}, [] {
      // Runs after UseList and after the logger is installed, so a switch changed during the
      // program's work must still count when it ends.
      ListDirectory.DirHeader.HistoryEnabled = enabled ? 1 : 0;
      ListDirectory.CurrentEntry.HistoryOff = off ? 1 : 0;
    });
    EXPECT_FALSE(std::filesystem::exists(InfPath()));
  }
}

TEST_F(StatusFileTest, DamagedFileIsReadWithinItsLimits) {
  // Long lines and more than 55 lines: cut to 80 characters and 55 lines.
  std::string bytes;
  for (int i = 0; i < 70; ++i) bytes += std::string(120, 'x') + "\n";
  {
    // The inner block closes the stream, so all bytes are on disk before the load.
    std::ofstream out(InfPath(), std::ios::binary);
    out << bytes;
  }
  StatusFileLines lines;
  // Starts at -1 so that the 0 checked below must come from the load itself.
  int error = -1;
  EXPECT_TRUE(LoadStatusFile("C:ACUST.INF", "X", lines, error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(lines[54], std::string(80, 'x'));
  ASSERT_EQ(SaveStatusFile("C:ACUST.INF", lines), 0);
  EXPECT_EQ(FileLines(InfPath()).size(), 55u);
}

// With no override the name is that of the running test program, so renaming the test binary
// changes this expectation. An override is put in capitals but gets no extension.
TEST(StatusProgramNameTest, NameOfTheProgramFile) {
  StatusFile.StatusProgramOverride.clear();
  EXPECT_EQ(StatusProgramName(), "LISTDATA_TESTS.EXE");
  StatusFile.StatusProgramOverride = "ov-labrp";
  EXPECT_EQ(StatusProgramName(), "OV-LABRP");
  // No fixture cleans up after a plain TEST, so the global override must be cleared here for the
  // tests that follow.
  StatusFile.StatusProgramOverride.clear();
}

}  // namespace
