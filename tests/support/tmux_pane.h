// A tmux pane of 80 x 25 for terminal tests: a program started in it with a
// clean console environment (not headless, no key file, no shared video
// file), keys sent with send-keys, the screen read with capture-pane. Tests
// skip when FindTmux finds no tmux.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

// tmux's path from PATH; empty when it is not installed.
inline std::string FindTmux() {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(at, end - at) + "/tmux";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return {};
}

// The first start of the launcher on the data home, headless: it installs
// the suite with its sample lists and leaves at once (F10).
inline ChildResult InstallSuite(const TempHome& home, const std::string& launcher) {
  std::filesystem::remove_all(home.Work(""));
  const std::string keys = home.root() + "/keys.txt";
  std::ofstream(keys) << "F10\n";
  ChildRun run;
  run.argv = {launcher};
  run.env = {{"ORVENDA_HEADLESS", "1"}, {"ORVENDA_KEYS", keys}, {"ORVENDA_VIDEO", std::nullopt},
             {"ORVENDA_HOME", home.root()}};
  return RunChildProgram(run);
}

class TmuxPane {
 public:
  // `name` keeps the server of one test apart from another's.
  TmuxPane(std::string tmux, const std::string& name)
      : tmux_(std::move(tmux)), socket_("orvenda-" + name + "-" + std::to_string(getpid())) {}
  ~TmuxPane() { Run({"kill-server"}); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Starts the program in the pane, in `cwd` (empty: the test's own).
  bool Start(const std::string& program, const std::string& cwd = {}) {
    std::vector<std::string> args = {"new-session", "-d", "-x", "80", "-y", "25", "-s", "pane"};
    if (!cwd.empty()) args.insert(args.end(), {"-c", cwd});
    args.insert(args.end(), {"env", "-u", "ORVENDA_HEADLESS", "-u", "ORVENDA_KEYS", "-u", "ORVENDA_VIDEO", "-u",
                             "ORVENDA_MONO", program});
    int status = -1;
    Run(args, &status);
    return status == 0;
  }
  // A tmux key name ("Enter", "F2", "IC", "M-x") or, with `literal`, text
  // typed as it stands.
  void Send(const std::string& keys, bool literal = false) {
    if (literal) {
      Run({"send-keys", "-t", "pane", "-l", keys});
    } else {
      Run({"send-keys", "-t", "pane", keys});
    }
  }
  // The screen as text, one line a row; with `colours`, with the escape
  // sequences of the cells' colours.
  std::string Screen(bool colours = false) {
    if (colours) return Run({"capture-pane", "-p", "-e", "-t", "pane"});
    return Run({"capture-pane", "-p", "-t", "pane"});
  }
  // Row r (1-based) of the screen.
  std::string Row(int row) { return LineOfText(Screen(), row); }
  // Waits until the screen holds `text`; false after `seconds`.
  bool WaitFor(const std::string& text, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }
  bool Alive() {
    int status = -1;
    Run({"has-session", "-t", "pane"}, &status);
    return status == 0;
  }
  // Waits up to 3 s for the program (and with it the pane) to end.
  bool WaitForEnd() {
    for (int i = 0; i < 100 && Alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return !Alive();
  }

 private:
  // tmux's complaints (a server that ended with its pane) are not shown.
  std::string Run(const std::vector<std::string>& args, int* status = nullptr) {
    ChildRun run;
    run.argv = {tmux_, "-L", socket_, "-f", "/dev/null"};
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    run.timeout_s = 20;
    const ChildResult result = RunChildProgram(run);
    if (status != nullptr) *status = result.status;
    return result.out;
  }
  std::string tmux_;
  std::string socket_;
};
