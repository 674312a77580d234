// The program loop: start a program, wait for it, read the hand-over block,
// start the next one.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "launcher/launcher.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace {

constexpr std::string_view kMainProgram = "OV-MAIN";

struct ProgramEnd {
  bool started = false;
  int start_error = 0;   // errno when it could not be started
  bool signalled = false;
  int code = 0;          // exit status, or the signal number
};

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Starts the program with fork and execv (no shell) and waits for it. While
// it runs the launcher ignores the terminal's interrupt and quit signals,
// as a shell does for a program in the foreground; the program gets them
// back at their defaults.
ProgramEnd StartProgram(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  ProgramEnd end;
  // A program killed outright cannot give the terminal back; the launcher
  // keeps the terminal's modes from before the first start to do it then.
  static const bool modes_kept = (KeepTerminalModes(), true);
  (void)modes_kept;
  int report[2];  // the child's errno when execv fails; closed by a successful exec
  if (pipe2(report, O_CLOEXEC) != 0) {
    end.start_error = errno;
    return end;
  }
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  pid_t pid = fork();
  if (pid == 0) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    close(report[0]);
    execv(path.c_str(), argv.data());
    int err = errno;
    (void)!write(report[1], &err, sizeof err);
    _exit(127);
  }
  close(report[1]);
  if (pid < 0) {
    end.start_error = errno;
  } else {
    int err = 0;
    ssize_t got;
    do got = read(report[0], &err, sizeof err);
    while (got < 0 && errno == EINTR);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof err)) {
      end.start_error = err;
    } else {
      end.started = true;
      end.signalled = WIFSIGNALED(status);
      if (end.signalled) RestoreKeptTerminalModes();
      end.code = end.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    }
  }
  close(report[0]);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return end;
}

// --- how a program ended ---------------------------------------------------------
// Before each start the launcher marks the hand-over block's last byte,
// which every block a program writes leaves zero (a name has at most 14
// characters): a block still marked after the end was never written.
constexpr std::size_t kUnwrittenMarkAt = kHandOverOffset + kHandOverSize - 1;
constexpr std::uint8_t kUnwrittenMark = 0xFF;

void PrepareHandOverBlock() {
  // A program that ends without naming a successor must not find the last
  // one's name here and run again.
  ClearHandOverBlock();
  VideoSegment()[kUnwrittenMarkAt] = kUnwrittenMark;
}

bool HandOverBlockWritten() {
  const bool written = VideoSegment()[kUnwrittenMarkAt] != kUnwrittenMark;
  VideoSegment()[kUnwrittenMarkAt] = 0;
  return written;
}

// The error history in the run's current directory (C:\ORVENDA): the
// internal error handler and the list access errors append their line there.
constexpr const char* kErrorHistory = "ERROR.HST";

std::uintmax_t ErrorHistorySize() {
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(kErrorHistory, ec);
  return ec ? 0 : size;
}

// The last line the program appended to ERROR.HST; empty when it added none.
std::string NewErrorHistoryLine(std::uintmax_t size_before) {
  if (ErrorHistorySize() <= size_before) return {};
  std::ifstream in(kErrorHistory, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(size_before));
  std::string last;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (!line.empty()) last = line;
  }
  return PrintableName(last);
}

// The launcher's exit status for a program that failed: its own status, or
// 128 + the signal as a shell gives it.
int ReportFailure(std::string_view program, const ProgramEnd& end, const std::string& error_line) {
  std::string name(program);
  int status = end.code;
  if (end.signalled) {
    const char* what = strsignal(end.code);
    SayLine(name + " was stopped by signal " + std::to_string(end.code) + (what ? std::string(" (") + what + ")" : ""));
    status = 128 + end.code;
  } else {
    SayLine(name + " ended with exit status " + std::to_string(end.code));
  }
  if (!error_line.empty()) SayLine("ERROR.HST: " + error_line);
  return status;
}

}  // namespace

int RunSuite(const std::string& program_dir, const std::vector<std::string>& main_arguments) {
  std::string program(kMainProgram);
  std::vector<std::string> arguments = main_arguments;
  for (;;) {
    std::string path = program_dir + "/" + ExecutableName(program);
    if (!IsExecutableFile(path)) {
      if (program == kMainProgram) {
        SayLine(std::string(kMainProgram) + " is not built yet");
        return 1;
      }
      ShowLauncherMessage(program + " is not installed");
      program = kMainProgram;
      arguments.clear();
      continue;
    }
    PrepareHandOverBlock();
    const std::uintmax_t history_before = ErrorHistorySize();
    ProgramEnd end = StartProgram(path, arguments);
    if (!end.started) {
      SayLine("Cannot start " + program + " (" + path + "): " + std::strerror(end.start_error));
      return 1;
    }
    const std::string error_line = NewErrorHistoryLine(history_before);
    const bool block_written = HandOverBlockWritten();
    if (end.signalled || end.code != 0) return ReportFailure(program, end, error_line);
    // A fatal error ends a program with status 0 as well, after its
    // ERROR.HST line and without a block: scripts and cron jobs must see it.
    if (!block_written && !error_line.empty()) {
      SayLine(program + " ended through its error handler: " + error_line);
      return 1;
    }

    std::string named = ReadHandOverName();
    HandOverTarget next = ClassifyHandOverName(named);
    arguments.clear();
    switch (next.kind) {
      case HandOverKind::EndOfRun:
        return 0;
      case HandOverKind::Suite:
        program = next.program;
        break;
      case HandOverKind::Outside:
        ShowLauncherMessage(next.program + " is not installed");
        program = kMainProgram;
        break;
      case HandOverKind::Unknown:
        ShowLauncherMessage("\"" + PrintableName(named) + "\" is not a program of the suite");
        program = kMainProgram;
        break;
    }
  }
}
