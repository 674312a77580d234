// The report definition directory on a real terminal: from the main
// menu's print menu ("Report Generator") the directory shows the sample
// list's report with its page set-up and its items, the display options
// widen it to every layout, and leaving goes back to the main menu. Skips
// without tmux.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"
#include "tests/support/tmux_pane.h"

namespace fs = std::filesystem;

namespace {

TEST(DefinitionDirectoryTerminal, TheSampleReportIsShownWithItsPageSetUpAndTheDirectoryIsLeft) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempHome home;
  home.Empty();

  TmuxPane pane(tmux, "ov-rpdef");
  ASSERT_TRUE(pane.Start(std::string(ORVENDA_BIN_DIR) + "/orvenda", home.root()));
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  pane.Send("E");
  ASSERT_TRUE(pane.WaitFor("Print Menu")) << pane.Screen();
  pane.Send("B");  // Report Generator: the directory comes first
  ASSERT_TRUE(pane.WaitFor("Directory of PreDefined Reports")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("Report Page Set-Up")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("A Names By State And City"), std::string::npos) << pane.Screen();
  EXPECT_NE(pane.Screen().find("Page Length 66"), std::string::npos) << pane.Screen();
  EXPECT_NE(pane.Screen().find("F6 Send"), std::string::npos) << pane.Screen();
  // The preview paints the report's page header below the directory.
  EXPECT_NE(pane.Row(11).find("State"), std::string::npos) << pane.Screen();

  pane.Send("F9");
  ASSERT_TRUE(pane.WaitFor("Include All Formats")) << pane.Screen();
  pane.Send("A");
  ASSERT_TRUE(pane.WaitFor("ALL FORMATS")) << pane.Screen();

  pane.Send("F10");
  ASSERT_TRUE(pane.WaitFor("Do You Wish To Leave")) << pane.Screen();
  pane.Send("Y");
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("ALL FORMATS"), std::string::npos) << pane.Screen();
  EXPECT_FALSE(fs::exists(home.Work("choos.$$$")));
}

}  // namespace
