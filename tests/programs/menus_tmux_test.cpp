// The main program's menus in a real terminal (tmux, 80 x 25): the main
// menu's bar starts on the current choice, the list chooser leaves row 24's
// list header and clock in their colours, and a system menu choice that is
// not available says so on row 25 until the next key. Skipped without tmux.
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
    fs::remove_all(home_.Work(""));
    const std::string keys = home_.root() + "/keys.txt";
    std::ofstream(keys) << "F10\n";
    ChildRun run;
    run.argv = {kLauncher};
    run.env = {{"ORVENDA_HEADLESS", "1"}, {"ORVENDA_KEYS", keys}, {"ORVENDA_VIDEO", std::nullopt},
               {"ORVENDA_HOME", home_.root()}};
    ASSERT_EQ(RunChildProgram(run).status, 0);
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

TEST_F(MenusInTmux, NotAvailableStaysUntilTheNextKey) {
  TmuxPane pane(tmux_, "menus-system");
  ASSERT_TRUE(pane.Start(script_, home_.root()));
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  pane.Send("H");  // Utilities
  ASSERT_TRUE(pane.WaitFor("ZIP+4 And Route Encoding")) << pane.Screen();
  pane.Send("K");  // Edit A Text File
  ASSERT_TRUE(pane.WaitFor("Not Available In This Release")) << pane.Screen();
  Pause();
  EXPECT_NE(pane.Row(25).find("This Function Is Not Available In This Release"), std::string::npos) << pane.Screen();
  pane.Send("Down");
  ASSERT_TRUE(pane.WaitFor("F1 Help")) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("Not Available"), std::string::npos) << pane.Screen();
  EXPECT_NE(pane.Screen().find("Main Menu"), std::string::npos) << "the menu is back: " << pane.Screen();
}

}  // namespace
