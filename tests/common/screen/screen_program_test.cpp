// The screen library in a whole program: fx_screen shows a window with a
// shadow, a yes/no message, a popup and a key bar over a patterned screen,
// then closes the window. It runs in a real terminal (a tmux pane; skipped
// when tmux is not installed) and headless from a key file, where every
// screen it showed is compared with the golden dump
// tests/data/screen/fx_screen.txt (ORVENDA_UPDATE_GOLDEN=1 rewrites it).
// The compiled data files lie in the working directory only, as in an
// installation.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/golden.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"
#include "tests/support/tmux_pane.h"

namespace {

const std::string kFixture = std::string(ORVENDA_TEST_BIN_DIR) + "/fx_screen";

// The compiled message and key-bar files, copied into C:\ORVENDA.
void InstallScreenFiles(const TempHome& home) {
  for (const char* name : {"QV-ERROR.MSG", "OV.MNU", "QV-MASK.TBL", "ORVND.SCR", "ORVNDFLD.SCR"}) {
    std::filesystem::copy_file(std::string(ORVENDA_SHARE_DIR) + "/" + name, home.Work(name),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

TEST(ScreenProgram, HeadlessRunShowsTheScreensOfTheGoldenDump) {
  TempHome home;
  InstallScreenFiles(home);
  {
    std::ofstream keys(home.Work("keys.txt"));
    keys << "# open the window, go on to the question, answer it (Shift-F6 does not),\n"
            "# choose Green, take F5, close the window, see the verdict, end\n"
            "Return\nReturn\nShift-F6 y\nDown Return\nF5\nReturn\nReturn\nq\n";
  }
  ChildRun run;
  run.argv = {kFixture};
  run.cwd = home.Work("");
  run.env = {{"ORVENDA_KEYS", home.Work("keys.txt")},
             {"ORVENDA_VIDEO", home.root() + "/video.seg"},
             {"ORVENDA_MONO", std::nullopt}};
  run.timeout_s = 30;
  const ChildResult result = RunChildProgram(run);
  ASSERT_FALSE(result.timed_out);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string screens = ReadHostText(home.Work("fx_screen.txt"));
  ExpectMatchesGolden(screens, "screen/fx_screen.txt");
  EXPECT_NE(screens.find("Screen restored exactly"), std::string::npos);
}

// Without the message file the question cannot be asked: it answers "N"
// at once (the line on row 25 that says so is pinned by the messages test).
TEST(ScreenProgram, AQuestionWithoutItsMessageFileAnswersNo) {
  TempHome home;
  InstallScreenFiles(home);
  std::filesystem::remove(home.Work("QV-ERROR.MSG"));
  {
    std::ofstream keys(home.Work("keys.txt"));
    keys << "Return Return\n";
  }
  ChildRun run;
  run.argv = {kFixture};
  run.cwd = home.Work("");
  run.env = {{"ORVENDA_KEYS", home.Work("keys.txt")}, {"ORVENDA_VIDEO", home.root() + "/video.seg"}};
  run.timeout_s = 30;
  const ChildResult result = RunChildProgram(run);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 3) << "the keys run out at the popup, not at the question";
  const std::string screens = ReadHostText(home.Work("fx_screen.txt"));
  EXPECT_NE(screens.find("Answer: N"), std::string::npos) << screens;
  EXPECT_EQ(screens.find("Message No 20"), std::string::npos);
}

TEST(ScreenProgram, InATerminalEveryPartShowsAndClosingRestoresTheScreen) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempHome home;
  InstallScreenFiles(home);
  TmuxPane pane(tmux, "screen");
  ASSERT_TRUE(pane.Start(kFixture, home.Work("")));
  ASSERT_TRUE(pane.WaitFor("Press Return to open the window")) << pane.Screen();
  const std::string before = pane.Screen(true);
  const std::string before_text = pane.Screen();
  EXPECT_NE(before_text.find("\u250C\u2500\u2500"), std::string::npos) << "box lines as box characters";

  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("A window with a shadow")) << pane.Screen();
  const std::string open = pane.Screen();
  EXPECT_NE(open.find("\u2554\u2550\u2550"), std::string::npos) << open;
  EXPECT_NE(open.find("\u00BB Screen Test \u00AB"), std::string::npos) << open;
  // The shadow (rows 5 to 13, two columns right of the frame; row 13 below
  // it) changes colours only: its characters stay as they were.
  EXPECT_EQ(LineOfText(open, 13), LineOfText(before_text, 13));
  EXPECT_NE(LineOfText(pane.Screen(true), 13), LineOfText(before, 13)) << "the shadow's colours";

  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Do You Wish To Cancel the screen test ?")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("Message No 20"), std::string::npos);
  pane.Send("S-F6");  // scan code 59h, a "Y" only by accident: no answer
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(pane.Screen().find("Answer:"), std::string::npos) << pane.Screen();
  pane.Send("y", true);
  ASSERT_TRUE(pane.WaitFor("Answer: Y")) << pane.Screen();

  ASSERT_TRUE(pane.WaitFor("Colours")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("Green"), std::string::npos);
  pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Popup: 2")) << pane.Screen();

  ASSERT_TRUE(pane.WaitFor("F5 Pause F9 Display F10 Cancel")) << pane.Screen();
  pane.Send("F5");
  ASSERT_TRUE(pane.WaitFor("Key bar: 5")) << pane.Screen();

  pane.Send("Enter");
  // Every cell comes back as it was, colours included.
  bool restored = false;
  for (int i = 0; i < 300 && !restored; ++i) {
    restored = pane.Screen(true) == before;
    if (!restored) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_TRUE(restored) << "before:\n" << before_text << "after:\n" << pane.Screen();
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Screen restored exactly")) << pane.Screen();
  pane.Send("q", true);
  EXPECT_TRUE(pane.WaitForEnd());
}

}  // namespace
