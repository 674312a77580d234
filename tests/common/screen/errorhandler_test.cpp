/*
 * Tests the chain of exit procedures and the internal error report, which is an error screen plus
 * one line in ERROR.HST. Most cases end a process, so RunChild forks, runs the body in the child
 * and hands back the wait status with the letters the exit procedures wrote to a pipe. In such a
 * child Note finds marker_fd set and writes there; in the test process it appends to a string. The
 * report tests also share files with the child: it maps video.seg as its screen, and once it has
 * ended the parent reads that file and ERROR.HST.
 */
#include "common/screen/errorhandler.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "common/screen/windows.h"
#include "platform/video.h"
#include "tests/support/temp_home.h"

namespace {

// A file that cannot be opened gives an empty string, so a missing ERROR.HST fails the comparisons
// that expect a line.
std::string Slurp(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Exit procedures of the tests note their letter on a pipe (safe from a
// signal handler) or in a string.
int marker_fd = -1;
// Used while marker_fd is negative, that is in the test process itself. A forked child has its own
// copy of this string, so letters added there would not reach the parent.
std::string ran;
void Note(char letter) {
  if (marker_fd >= 0) {
    (void)!write(marker_fd, &letter, 1);
  } else {
    ran += letter;
  }
}
void ProcedureA() { Note('A'); }
void ProcedureB() { Note('B'); }
void ProcedureC() { Note('C'); }
void ProcedureLate() { Note('L'); }
// Adds to the chain while the chain is running, so the new procedure has to be picked up by the
// run already under way.
void ProcedureRegistering() {
  Note('R');
  RegisterExitProcedure(ProcedureLate);
}

// status is the raw value from waitpid, to be taken apart with WIFEXITED, WTERMSIG and the like.
// marks holds the letters in the order the procedures ran.
struct ForkResult {
  int status = 0;
  std::string marks;
};

// Runs `body` in a child process; `body` ends the child its own way, or
// writes a byte to `ready_fd` and waits for `signal_to_send`. The child's
// exit procedures write to a pipe that the result collects.
ForkResult RunChild(const std::function<void(int ready_fd)>& body, int signal_to_send = 0) {
  // marks carries the letters to the parent; ready lets the child say that it is prepared for the
  // signal.
  int marks[2], ready[2];
  EXPECT_EQ(pipe(marks), 0);
  EXPECT_EQ(pipe(ready), 0);
  std::fflush(nullptr);  // the child must not write the parent's buffers again
  const pid_t pid = fork();
  if (pid == 0) {
    close(marks[0]);
    close(ready[0]);
    marker_fd = marks[1];
    // A sanitizer's report of the fault test would be noise here.
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDERR_FILENO);
    body(ready[1]);
    // _exit skips the exit handlers, so a body that comes back adds no letters here and shows up
    // as status 99.
    _exit(99);  // the body should have ended the child
  }
  // The parent has to give up its copies of the write ends. The read loop below stops at end of
  // file, which comes once no process holds the write end; with marks[1] still open here it would
  // block for good.
  close(marks[1]);
  close(ready[1]);
  ForkResult result;
  char byte;
  if (signal_to_send) {
    // Waits until the body has registered its procedures. A signal sent sooner could meet a chain
    // that is shorter or still empty.
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    kill(pid, signal_to_send);
  }
  while (read(marks[0], &byte, 1) == 1) result.marks += byte;
  // Comes after the pipe is drained, so the child cannot hang on a full pipe while the parent
  // waits for its end.
  waitpid(pid, &result.status, 0);
  close(marks[0]);
  close(ready[0]);
  return result;
}

// Runs in the test process, without a fork. The second A adds no entry and B is taken out, which
// leaves A, C, R. From the end: R notes itself and registers L, L runs next, then C and A, giving
// RLCA.
TEST(ExitChain, RunsTheLastRegisteredFirstAndEachOnce) {
  ran.clear();
  RegisterExitProcedure(ProcedureA);
  RegisterExitProcedure(ProcedureB);
  RegisterExitProcedure(ProcedureA);  // already there
  RegisterExitProcedure(ProcedureC);
  RegisterExitProcedure(ProcedureRegistering);
  UnregisterExitProcedure(ProcedureB);
  RunExitProcedures();
  EXPECT_EQ(ran, "RLCA") << "a procedure registered while the chain runs runs next";
  RunExitProcedures();
  EXPECT_EQ(ran, "RLCA") << "the chain is empty afterwards";
}

// std::exit has to run the chain and still keep its code: B was registered last and notes first,
// so the pipe holds BA and the status is 3.
TEST(ExitChain, RunsOnReturnFromMainAndOnStdExit) {
  const ForkResult result = RunChild([](int) {
    RegisterExitProcedure(ProcedureA);
    RegisterExitProcedure(ProcedureB);
    std::exit(3);
  });
  ASSERT_TRUE(WIFEXITED(result.status));
  EXPECT_EQ(WEXITSTATUS(result.status), 3);
  EXPECT_EQ(result.marks, "BA");
}

TEST(ExitChain, RunsWhenTheProgramIsToldToStop) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    const ForkResult result = RunChild(
        [](int ready_fd) {
          RegisterExitProcedure(ProcedureA);
          RegisterExitProcedure(ProcedureB);
          RegisterExitProcedure(ProcedureC);
          (void)!write(ready_fd, "r", 1);
          // If the signal ran the chain but did not end the process, the child would stay in this
          // loop and the parent would block reading the pipe.
          for (;;) pause();
        },
        sig);
    EXPECT_EQ(result.marks, "CBA");
    ASSERT_TRUE(WIFSIGNALED(result.status)) << "the process still ends by the signal";
    EXPECT_EQ(WTERMSIG(result.status), sig);
  }
}

// The chain is A, E, C and starts with C. E ends the program a second time from within the chain:
// the A still left runs, C is not repeated, and code 5 replaces the 0 given to std::exit.
TEST(ExitChain, AnEndInsideAProcedureFinishesTheChain) {
  const ForkResult result = RunChild([](int) {
    RegisterExitProcedure(ProcedureA);
    RegisterExitProcedure([] {
      Note('E');
      EndProgram(5);
    });
    RegisterExitProcedure(ProcedureC);
    std::exit(0);
  });
  ASSERT_TRUE(WIFEXITED(result.status));
  EXPECT_EQ(WEXITSTATUS(result.status), 5);
  EXPECT_EQ(result.marks, "CEA");
}

TEST(ErrorHistory, HexAddressHasFourDigitsEachSide) {
  struct Case {
    std::uint16_t segment, offset;
    const char* text;
  } const cases[] = {
      {0x1A2B, 0x0034, "1A2B:0034"},
      {0, 0, "0000:0000"},
      {0xFFFF, 0xABCD, "FFFF:ABCD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HexAddress(c.segment, c.offset), c.text);
  }
}

// No part is dropped when it is empty, so an empty topic leaves two blanks in a row. The blank in
// front of " 9:05 PM" belongs to the time and follows the separating one.
TEST(ErrorHistory, LineHoldsItsPartsSeparatedByOneBlank) {
  EXPECT_EQ(InternalErrorHistoryLine(204, 0x1A2B, 0x0034, "C:\\DATA\\OV-LABRP.EXE", "SEQUENCE", "03/05/24",
                                     "10:05 AM"),
            "7.35d 204 1A2B:0034 C:\\DATA\\OV-LABRP.EXE SEQUENCE 03/05/24 10:05 AM");
  EXPECT_EQ(InternalErrorHistoryLine(5, 0, 0x10, "C:\\OV-MAIN.EXE", "", "12/31/99", " 9:05 PM"),
            "7.35d 5 0000:0010 C:\\OV-MAIN.EXE  12/31/99  9:05 PM")
      << "an empty help topic leaves its blank";
  const std::string long_path(300, 'P');
  // The path alone has 300 characters; the finished line is cut to 255.
  EXPECT_EQ(InternalErrorHistoryLine(204, 1, 2, long_path, "X", "01/01/01", "1:00 AM").size(), 255u);
}

class InternalErrorReport : public ::testing::Test {
 protected:
  void SetUp() override {
    video_file_ = home_.root() + "/video.seg";
    // Set before RunChild forks, so the child inherits it.
    setenv("ORVENDA_HEADLESS", "1", 1);
  }
  void TearDown() override { unsetenv("ORVENDA_HEADLESS"); }

  // A file shorter than one visible page, or a missing one, gives empty text, which keeps
  // DumpVideoText from reading past the end of the buffer.
  std::string ScreenText() {
    const std::string bytes = Slurp(video_file_);
    if (bytes.size() < kVisiblePageBytes) return {};
    return DumpVideoText(reinterpret_cast<const std::uint8_t*>(bytes.data()), false);
  }

  TempHome home_;
  std::string video_file_;
};

TEST_F(InternalErrorReport, RunTimeErrorShowsTheScreenAndAppendsOneLine) {
  // An existing line tells appending from overwriting. The temporary stream closes at the end of
  // this statement, so the line is in the file before the fork.
  std::ofstream(home_.Work("ERROR.HST"), std::ios::binary) << "earlier line\r\n";
  const std::string video = video_file_;
  const ForkResult result = RunChild([video](int) {
    // Status 98 tells a failed mapping from the run-time error number expected below.
    if (!MapVideoSegmentFile(video)) _exit(98);
    InstallErrorHandler();
    RegisterExitProcedure(ProcedureA);
    Windows.HelpTopicName = "SEQUENCE";
    RunErrorAt(204, 0x1A2B, 0x0034);
  });
  ASSERT_TRUE(WIFEXITED(result.status));
  EXPECT_EQ(WEXITSTATUS(result.status), 204);
  EXPECT_EQ(result.marks, "A") << "the units' procedures run before the report";

  const std::string history = Slurp(home_.Work("ERROR.HST"));
  const std::string prefix = "earlier line\r\n7.35d 204 1A2B:0034 ";
  ASSERT_EQ(history.compare(0, prefix.size(), prefix), 0) << history;
  EXPECT_NE(history.find(" SEQUENCE "), std::string::npos) << history;
  EXPECT_EQ(history.substr(history.size() - 3), "M\r\n") << "ends with the AM/PM time: " << history;
  // The search starts behind the prefix, so the first line end it finds must be the last two bytes
  // of the file; a second added line would put it earlier.
  EXPECT_EQ(history.find("\r\n", prefix.size()), history.size() - 2) << "exactly one line added";

  const std::string screen = ScreenText();
  EXPECT_NE(screen.find("Internal Error # 204 Has Occurred at Address 1A2B:0034 In Program "), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Press Return To Exit Orvenda"), std::string::npos) << screen;
}

TEST_F(InternalErrorReport, NormalEndShowsAndWritesNothing) {
  const std::string video = video_file_;
  const ForkResult result = RunChild([video](int) {
    if (!MapVideoSegmentFile(video)) _exit(98);
    InstallErrorHandler();
    std::exit(0);
  });
  ASSERT_TRUE(WIFEXITED(result.status));
  // Status 0 also rules out the 98 of a failed mapping, so the screen looked at below was mapped.
  EXPECT_EQ(WEXITSTATUS(result.status), 0);
  EXPECT_FALSE(std::filesystem::exists(home_.Work("ERROR.HST")));
  EXPECT_EQ(ScreenText().find("Internal Error"), std::string::npos);
}

TEST_F(InternalErrorReport, ProcessorFaultIsReportedAndStillEndsTheProcess) {
  const std::string video = video_file_;
  const ForkResult result = RunChild([video](int) {
    if (!MapVideoSegmentFile(video)) _exit(98);
    InstallErrorHandler();
    RegisterExitProcedure(ProcedureB);
    raise(SIGFPE);
  });
  // The fault goes on to the handler that was there before: the default
  // action, or a sanitizer's report.
  const bool by_signal = WIFSIGNALED(result.status) && WTERMSIG(result.status) == SIGFPE;
  // A sanitizer's own handler may report the fault and exit with a non-zero status, in which case
  // the process does not die by the signal.
  const bool by_sanitizer = WIFEXITED(result.status) && WEXITSTATUS(result.status) != 0;
  EXPECT_TRUE(by_signal || by_sanitizer) << result.status;
  EXPECT_EQ(result.marks, "B");
  const std::string history = Slurp(home_.Work("ERROR.HST"));
  // rfind with position 0 can match only at the start, so this asks whether the history begins
  // with the text.
  EXPECT_EQ(history.rfind("7.35d 200 ", 0), 0u) << "an arithmetic fault is run-time error 200: " << history;
}

// What nothing caught ends the program through the same report: the units'
// procedures, the error screen, the ERROR.HST line.
// A throw that nothing above catches (the noexcept caller stops it going
// further), the way an uncaught exception reaches std::terminate in main.
void ThrowOutOfMemoryError() { throw std::bad_alloc(); }
void ThrowRuntimeError() { throw std::runtime_error("unexpected"); }
// volatile makes the compiler load the pointer at the call, so it cannot conclude beforehand that
// the called function throws.
void (*volatile throw_it)() = nullptr;
void ThrowUncaught(void (*thrower)()) noexcept {
  throw_it = thrower;
  throw_it();
}

TEST_F(InternalErrorReport, WhatNothingCaughtGoesThroughTheReport) {
  struct Case {
    void (*end)();
    int code;
    // Chooses the expected end: true for death by SIGABRT or a sanitizer's exit, false for a
    // normal exit with `code` as its status. The history line and the screen show `code` either
    // way.
    bool by_abort;
    const char* note;
  };
  const Case cases[] = {
      {[] { ThrowUncaught(ThrowOutOfMemoryError); }, kRunErrorHeapOverflow, false, "std::bad_alloc is heap overflow"},
      {[] { ThrowUncaught(ThrowRuntimeError); }, kRunErrorUnhandledException, false, "another exception"},
      {[] { std::terminate(); }, kRunErrorUnhandledException, false, "std::terminate"},
      {[] { std::abort(); }, kRunErrorUnhandledException, true, "an abort"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The report appends, so a line left by the previous round would be the one the check at the
    // start of the history sees.
    std::filesystem::remove(home_.Work("ERROR.HST"));
    const std::string video = video_file_;
    const ForkResult result = RunChild([video, &c](int) {
      if (!MapVideoSegmentFile(video)) _exit(98);
      InstallErrorHandler();
      RegisterExitProcedure(ProcedureC);
      c.end();
    });
    if (c.by_abort) {
      // The abort goes on to its default action once the report is made.
      const bool by_signal = WIFSIGNALED(result.status) && WTERMSIG(result.status) == SIGABRT;
      const bool by_sanitizer = WIFEXITED(result.status) && WEXITSTATUS(result.status) != 0;
      EXPECT_TRUE(by_signal || by_sanitizer) << result.status;
    } else {
      ASSERT_TRUE(WIFEXITED(result.status)) << result.status;
      EXPECT_EQ(WEXITSTATUS(result.status), c.code);
    }
    EXPECT_EQ(result.marks, "C");
    const std::string history = Slurp(home_.Work("ERROR.HST"));
    EXPECT_EQ(history.rfind("7.35d " + std::to_string(c.code) + " ", 0), 0u) << history;
    EXPECT_NE(ScreenText().find("Internal Error # " + std::to_string(c.code) + " Has Occurred"), std::string::npos)
        << ScreenText();
  }
}

}  // namespace
