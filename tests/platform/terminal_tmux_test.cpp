// The terminal backend in a real terminal: the fx_keys fixture runs in a
// tmux pane of 80 x 25, keys are sent with send-keys and the screen is read
// back with capture-pane. Skipped when tmux is not installed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"

namespace {

// tmux's path from PATH; empty when it is not installed.
std::string TmuxPath() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(at, end - at) + "/tmux";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return {};
}

std::string ScreenRow(const std::string& screen, int row) {
  std::size_t at = 0;
  for (int r = 1; r < row && at != std::string::npos; ++r) {
    at = screen.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return {};
  return screen.substr(at, screen.find('\n', at) - at);
}

class TmuxPane {
 public:
  explicit TmuxPane(std::string tmux) : tmux_(std::move(tmux)), socket_("orvenda-keys-" + std::to_string(getpid())) {}
  ~TmuxPane() { Tmux({"kill-server"}); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool Start(const std::string& program) {
    int status = -1;
    // The pane gets a clean environment for the console: not headless, no
    // key file, the launcher's video file not shared.
    Tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "keys", "env", "-u", "ORVENDA_HEADLESS", "-u",
          "ORVENDA_KEYS", "-u", "ORVENDA_VIDEO", "-u", "ORVENDA_MONO", program},
         &status);
    return status == 0;
  }
  void Send(const std::string& key) { Tmux({"send-keys", "-t", "keys", key}); }
  std::string Screen() { return Tmux({"capture-pane", "-p", "-t", "keys"}); }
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
    Tmux({"has-session", "-t", "keys"}, &status);
    return status == 0;
  }

 private:
  // tmux's complaints (a server that ended with its pane) are not shown.
  std::string Tmux(std::vector<std::string> args, int* status = nullptr) {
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

TEST(TerminalInTmux, KeysArriveDecodedAndTheFrameShowsAsBoxCharacters) {
  const std::string tmux = TmuxPath();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TmuxPane pane(tmux);
  ASSERT_TRUE(pane.Start(std::string(ORVENDA_TEST_BIN_DIR) + "/fx_keys"));
  ASSERT_TRUE(pane.WaitFor("Keys: 0\n")) << pane.Screen();
  const std::string screen = pane.Screen();
  EXPECT_NE(screen.find("\u2554\u2550\u2550"), std::string::npos) << "double frame corner and lines\n" << screen;
  EXPECT_NE(screen.find("\u2551           Key test           \u2551"), std::string::npos) << screen;

  struct Sent {
    const char* tmux_key;
    const char* shown;  // null: the key is dropped
  } keys[] = {
      {"Up", "48+ Up"},         {"Down", "50+ Down"},       {"Left", "4B+ Left"},
      {"Right", "4D+ Right"},   {"Enter", "0D+ Return"},    {"F2", "3C+ F2"},
      {"F10", "44+ F10"},       {"Escape", "44+ F10"},      {"M-x", "2D+ Alt-X"},
      {"M-a", "1E+ Alt-A"},     {"S-F6", "59+ Shift-F6"},   {"S-F2", "55+ Shift-F2"},
      {"C-F10", "67+ Ctrl-F10"}, {"x", nullptr},             {"M-F3", "6A+ Alt-F3"},
      {"Home", "47+ Home"},
      {"PageDown", "51+ PgDn"}, {"C-c", "51+ PgDn"},        {"C-s", "4B+ Left"},
      {"C-z", "F6+ Ctrl-Z"},    {"BTab", "F5+ Shift-Tab"},  {"C-j", "0A+ Ctrl-Return"},
      {"y", "79  y"},
  };
  int count = 0;
  for (const Sent& k : keys) {
    SCOPED_TRACE(k.tmux_key);
    pane.Send(k.tmux_key);
    if (k.shown == nullptr) {
      // The key after Ctrl-F10 is typed ahead and dropped by the next poll.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_EQ(ScreenRow(pane.Screen(), 4), "Keys: " + std::to_string(count)) << pane.Screen();
      continue;
    }
    ++count;
    // One key at a time, so an Esc is never taken as the prefix of the next.
    ASSERT_TRUE(pane.WaitFor("Keys: " + std::to_string(count) + "\n")) << pane.Screen();
    // Row 6 holds the newest key.
    const std::string row6 = ScreenRow(pane.Screen(), 6);
    EXPECT_EQ(row6.substr(0, std::string(k.shown).size()), k.shown) << pane.Screen();
  }
  pane.Send("q");
  for (int i = 0; i < 100 && pane.Alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(pane.Alive()) << "q ends the fixture";
}

}  // namespace
