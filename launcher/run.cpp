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
#include <iostream>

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

bool Headless() {
  const char* headless = std::getenv("ORVENDA_HEADLESS");
  return (headless != nullptr && std::strcmp(headless, "1") == 0) || !isatty(STDIN_FILENO) ||
         !isatty(STDERR_FILENO);
}

// A line the operator is to read before OV-MAIN takes the screen again.
void TellOperator(const std::string& line) {
  SayLine(line);
  if (Headless()) return;
  SayLine("Press Return to continue");
  std::string ignored;
  std::getline(std::cin, ignored);
}

// The launcher's exit status for a program that failed: its own status, or
// 128 + the signal as a shell gives it.
int ReportFailure(std::string_view program, const ProgramEnd& end) {
  std::string name(program);
  if (end.signalled) {
    const char* what = strsignal(end.code);
    SayLine(name + " was stopped by signal " + std::to_string(end.code) + (what ? std::string(" (") + what + ")" : ""));
    return 128 + end.code;
  }
  SayLine(name + " ended with exit status " + std::to_string(end.code));
  return end.code;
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
      TellOperator(program + " is not installed");
      program = kMainProgram;
      arguments.clear();
      continue;
    }
    // A program that ends without naming a successor must not find the
    // last one's name here and run again.
    ClearHandOverBlock();
    ProgramEnd end = StartProgram(path, arguments);
    if (!end.started) {
      SayLine("Cannot start " + program + " (" + path + "): " + std::strerror(end.start_error));
      return 1;
    }
    if (end.signalled || end.code != 0) return ReportFailure(program, end);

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
        TellOperator(next.program + " is not installed");
        program = kMainProgram;
        break;
      case HandOverKind::Unknown:
        TellOperator("\"" + PrintableName(named) + "\" is not a program of the suite");
        program = kMainProgram;
        break;
    }
  }
}
