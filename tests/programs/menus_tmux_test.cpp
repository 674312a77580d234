// The main program's menus in a real terminal (tmux, 80 x 25): the main
// menu's bar starts on the current choice, the list chooser leaves row 24's
// list header and clock in their colours, and the utility menu's text
// editor edits and saves a file. Skipped without tmux.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"
#include "tests/support/tmux_pane.h"

namespace fs = std::filesystem;

namespace {

const std::string kLauncher = std::string(ORVENDA_BIN_DIR) + "/orvenda";

class MenusInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux_ = FindTmux();
    if (tmux_.empty()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(kLauncher)) GTEST_SKIP() << "orvenda is not built";
    // The first start installs the suite with its sample lists (the presort
    // list active) and leaves at once.
    ASSERT_EQ(InstallSuite(home_, kLauncher).status, 0);
    script_ = home_.root() + "/run.sh";
    std::ofstream(script_) << "#!/bin/sh\nORVENDA_HOME='" << home_.root() << "' exec '" << kLauncher << "'\n";
    fs::permissions(script_, fs::perms::owner_all);
  }

  static void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(700)); }

  TempHome home_;
  std::string tmux_;
  std::string script_;
};

TEST_F(MenusInTmux, MainMenuStartsOnMaintainWithAnActiveList) {
  TmuxPane pane(tmux_, "menus-current");
  ASSERT_TRUE(pane.Start(script_, home_.root()));
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  // Return takes the current choice: maintain the active list.
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("OV-MAINT")) << pane.Screen();
}

TEST_F(MenusInTmux, ListChooserKeepsRow24InItsColours) {
  TmuxPane pane(tmux_, "menus-chooser");
  ASSERT_TRUE(pane.Start(script_, home_.root()));
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  pane.Send("B");
  ASSERT_TRUE(pane.WaitFor("Directory of Defined Lists")) << pane.Screen();
  Pause();
  const std::string row24 = LineOfText(pane.Screen(true), 24);
  EXPECT_NE(row24.find("List: "), std::string::npos) << row24;
  // Dark blue text is the colour a window's shadow leaves.
  EXPECT_EQ(row24.find("\x1b[34m"), std::string::npos) << row24;
  EXPECT_NE(row24.find("\x1b[47m"), std::string::npos) << "the clock's grey box: " << row24;
}

TEST_F(MenusInTmux, TheTextEditorEditsAFileFullScreen) {
  TmuxPane pane(tmux_, "menus-editor");
  ASSERT_TRUE(pane.Start(script_, home_.root()));
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  pane.Send("H");  // Utilities
  ASSERT_TRUE(pane.WaitFor("ZIP+4 And Route Encoding")) << pane.Screen();
  pane.Send("K");  // Edit A Text File
  ASSERT_TRUE(pane.WaitFor("Enter Name Of File To Edit:")) << pane.Screen();
  pane.Send("Home");
  for (int i = 0; i < 16; ++i) pane.Send("DC");
  pane.Send("C:\\ORVENDA\\NOTES.TXT", true);
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("F2 Save & Exit")) << pane.Screen();
  EXPECT_NE(pane.Row(1).find("NOTES.TXT"), std::string::npos) << pane.Screen();
  pane.Send("First line", true);
  pane.Send("Enter");
  pane.Send("Second", true);
  ASSERT_TRUE(pane.WaitFor("Line 2  Col 7")) << pane.Screen();
  EXPECT_NE(pane.Row(2).find("First line"), std::string::npos) << pane.Screen();
  pane.Send("F1");
  ASSERT_TRUE(pane.WaitFor("Press Any Key To Exit Help")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("Begin Block  ^KB"), std::string::npos) << pane.Screen();
  pane.Send("Space");
  ASSERT_TRUE(pane.WaitFor("F2 Save & Exit")) << pane.Screen();
  EXPECT_NE(pane.Row(3).find("Second"), std::string::npos) << "the text is back: " << pane.Screen();
  pane.Send("F10");
  ASSERT_TRUE(pane.WaitFor("File modified. Save it? (Y/N)")) << pane.Screen();
  pane.Send("y");
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  EXPECT_EQ(ReadHostText(home_.Work("NOTES.TXT")), "First line\r\nSecond");
}

}  // namespace
