// The terminal backend in a real terminal: the fx_keys fixture runs in a
// tmux pane of 80 x 25, keys are sent with send-keys and the screen is read
// back with capture-pane. Skipped when tmux is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/tmux_pane.h"

namespace {

TEST(TerminalInTmux, KeysArriveDecodedAndTheFrameShowsAsBoxCharacters) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TmuxPane pane(tmux, "keys");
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
      EXPECT_EQ(pane.Row(4), "Keys: " + std::to_string(count)) << pane.Screen();
      continue;
    }
    ++count;
    // One key at a time, so an Esc is never taken as the prefix of the next.
    ASSERT_TRUE(pane.WaitFor("Keys: " + std::to_string(count) + "\n")) << pane.Screen();
    // Row 6 holds the newest key.
    const std::string row6 = pane.Row(6);
    EXPECT_EQ(row6.substr(0, std::string(k.shown).size()), k.shown) << pane.Screen();
  }
  pane.Send("q");
  EXPECT_TRUE(pane.WaitForEnd()) << "q ends the fixture";
}

}  // namespace
