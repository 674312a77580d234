// What the operator sees around a label run on a real terminal: the device
// box of the label format program for the disk file, the end of a run in
// the progress window, the window gone at the next choice, and the label
// printing program's status rows left behind in no other program. Skips
// without tmux.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/launcher_screen.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"
#include "tests/support/tmux_pane.h"

namespace {

// The screen row (1-based) that holds `text`; 0 when none does.
int RowWith(const std::string& screen, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (LineOfText(screen, row).find(text) != std::string::npos) return row;
  }
  return 0;
}

// The text of a row from the end of a caption to the box's frame.
std::string ValueAfter(const std::string& line, const std::string& caption) {
  const std::size_t at = line.find(caption);
  if (at == std::string::npos) return {};
  std::string rest = line.substr(at + caption.size());
  rest = rest.substr(0, rest.find("\xE2\x95\x91"));  // the frame's double bar
  const std::size_t first = rest.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return rest.substr(first, rest.find_last_not_of(' ') - first + 1);
}

class LabelScreensInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux_ = FindTmux();
    if (tmux_.empty()) GTEST_SKIP() << "tmux is not installed";
    home_.Empty();
  }
  // The main menu's label menu, Print Labels: the format directory.
  void OpenFormatDirectory(TmuxPane& pane) {
    ASSERT_TRUE(pane.Start(std::string(ORVENDA_BIN_DIR) + "/orvenda", home_.root()));
    ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
    pane.Send("D");
    ASSERT_TRUE(pane.WaitFor("Label Menu")) << pane.Screen();
    pane.Send("A");
    ASSERT_TRUE(pane.WaitFor("Directory of Label Formats")) << pane.Screen();
  }
  std::string tmux_;
  TempHome home_;
};

TEST_F(LabelScreensInTmux, TheDiskFileDeviceBoxShowsEachValueBesideItsCaption) {
  TmuxPane pane(tmux_, "lbdef-device");
  OpenFormatDirectory(pane);
  pane.Send("F4");  // the first format's size and device
  ASSERT_TRUE(pane.WaitFor("Output Choices")) << pane.Screen();
  pane.Send("BSpace");
  pane.Send("5", true);
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Output 5  Disk File")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("Force Fix Length File(Y or N)")) << pane.Screen();
  const std::string screen = pane.Screen();
  // The fixed-length answer (pitch 10 of the sample format: N) stands on
  // the question's row, the line spacing on its own.
  const int question = RowWith(screen, "Force Fix Length File(Y or N)");
  const int spacing = RowWith(screen, "LPI(6 or 8)");
  ASSERT_GT(question, 0) << screen;
  ASSERT_GT(spacing, 0) << screen;
  EXPECT_NE(question, spacing) << screen;
  EXPECT_EQ(ValueAfter(LineOfText(screen, question), "Force Fix Length File(Y or N)"), "N") << screen;
  EXPECT_EQ(ValueAfter(LineOfText(screen, spacing), "LPI(6 or 8)"), "6") << screen;
  EXPECT_EQ(screen.find("Characters Per Inch"), std::string::npos) << screen;
}

TEST_F(LabelScreensInTmux, ALabelRunEndsInItsWindowAndLeavesNoStatusRowsBehind) {
  TmuxPane pane(tmux_, "labrp-screens");
  OpenFormatDirectory(pane);
  pane.Send("F2");  // the first format, printed on the text printer's port file
  ASSERT_TRUE(pane.WaitFor("F2 Print")) << pane.Screen();
  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("Specify Sequence")) << pane.Screen();
  pane.Send("A");  // record number sequence
  ASSERT_TRUE(pane.WaitFor("Selection Conditions")) << pane.Screen();
  pane.Send("A");  // every record
  ASSERT_TRUE(pane.WaitFor("Enter Start Position")) << pane.Screen();
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Label  Run Complete", 30)) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("F2 Print")) << pane.Screen();
  // The result stands in the window, above the program's key bar again.
  const std::string after_run = pane.Screen();
  const int result = RowWith(after_run, "Label  Run Complete");
  EXPECT_GT(result, 0);
  EXPECT_LT(result, 22) << after_run;
  EXPECT_NE(after_run.find("Number of Names To Process"), std::string::npos) << after_run;

  // The next choice takes the window away.
  pane.Send("F10");
  ASSERT_TRUE(pane.WaitFor("Do You Wish To Leave Print")) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("Number of Names To Process"), std::string::npos) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("Run Complete"), std::string::npos) << pane.Screen();
  pane.Send("Y");
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  // Nothing of the label printing program's rows 1 and 24 in the main menu.
  const std::string menu = pane.Screen();
  EXPECT_EQ(LineOfText(menu, 24).find("Copies"), std::string::npos) << menu;
  EXPECT_EQ(LineOfText(menu, 1).find("Label Printing"), std::string::npos) << menu;
  pane.Send("J");  // Leave Orvenda
  ASSERT_TRUE(pane.WaitForEnd()) << pane.Screen();
  const std::string left = LauncherScreenText(home_.root());
  EXPECT_EQ(LineOfText(left, 24).find("Copies"), std::string::npos) << left;
}

}  // namespace
