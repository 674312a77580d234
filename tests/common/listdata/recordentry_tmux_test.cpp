// The record entry screen in a real terminal: fx_record_entry runs in a
// tmux pane, the keys an operator types go in with send-keys and the screen
// is read back with capture-pane. Skipped when tmux is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/temp_home.h"
#include "tests/support/tmux_pane.h"

namespace {

// A server name no other run can hold: a fixture left behind by a test
// that died keeps its server, and process numbers come round again.
std::string UniquePaneName() {
  return "entry-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

TEST(RecordEntryInTmux, MasksInsertOvertypeAutoshiftAndPassword) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempHome home;
  TmuxPane pane(tmux, UniquePaneName());
  ASSERT_TRUE(pane.Start(std::string(ORVENDA_TEST_BIN_DIR) + "/fx_record_entry", home.Work("")));
  ASSERT_TRUE(pane.WaitFor("Record Entry")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("Overwrite")) << "the edit modes on row 24\n" << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("       1 of 1")) << "the record line\n" << pane.Screen();

  // Each key is seen on the screen before the next goes in.
  pane.Send("mcdonald", true);
  ASSERT_TRUE(pane.WaitFor("McDonald")) << "autoshift\n" << pane.Screen();
  pane.Send("Enter");
  pane.Send("o'brien", true);
  ASSERT_TRUE(pane.WaitFor("O'Brien")) << "autoshift after an apostrophe\n" << pane.Screen();
  pane.Send("Enter");
  pane.Send("123456789", true);
  ASSERT_TRUE(pane.WaitFor("123-45-6789")) << "the mask's literals\n" << pane.Screen();
  pane.Send("Enter");
  pane.Send("X", true);
  ASSERT_TRUE(pane.WaitFor("XBCDEF")) << "overtype\n" << pane.Screen();
  pane.Send("IC");  // Insert
  ASSERT_TRUE(pane.WaitFor(" Insert ")) << pane.Screen();
  pane.Send("Y", true);
  ASSERT_TRUE(pane.WaitFor("XYBCDEF")) << "insert\n" << pane.Screen();
  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("Password:")) << pane.Screen();
  pane.Send("secret", true);
  ASSERT_TRUE(pane.WaitFor("Password: ******")) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("secret"), std::string::npos) << "typed characters are not echoed";
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Record: McDonald|O'Brien|123456789|XYBCDEF modified, password of 6"))
      << "the record buffer holds the edits\n"
      << pane.Screen();
  pane.Send("q", true);
  EXPECT_TRUE(pane.WaitForEnd());
}

}  // namespace
