// The list chosen as the source of a transfer, on a real terminal: the
// pick list shows the highlighted list's information beside the
// descriptions and follows the cursor. Skips without tmux.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"
#include "tests/support/tmux_pane.h"

namespace {

// The column where the information starts, right of the descriptions.
constexpr std::size_t kInfoColumn = 37;

std::string InfoOf(const std::string& screen, int row) {
  const std::string line = LineOfText(screen, row);
  return line.size() > kInfoColumn ? line.substr(kInfoColumn) : std::string{};
}

TEST(TransferSourceListTerminal, TheHighlightedListsInformationStandsBesideTheChoice) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempHome home;
  home.Empty();

  TmuxPane pane(tmux, "transfer-source-list");
  ASSERT_TRUE(pane.Start(std::string(ORVENDA_BIN_DIR) + "/orvenda", home.root()));
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  pane.Send("H");
  ASSERT_TRUE(pane.WaitFor("Utility Menu")) << pane.Screen();
  pane.Send("G");
  ASSERT_TRUE(pane.WaitFor("Import From")) << pane.Screen();
  pane.Send("A");  // another list
  ASSERT_TRUE(pane.WaitFor("There are already names in Active List")) << pane.Screen();
  pane.Send("A");  // add the names
  ASSERT_TRUE(pane.WaitFor("Select list to Transfer From")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("List ID")) << pane.Screen();

  // The cursor starts on the first list, the active one: its description
  // on the left, its file, layout and counts on the right of the same rows.
  std::string screen = pane.Screen();
  EXPECT_NE(LineOfText(screen, 2).find("A Demo Test List - Presort"), std::string::npos) << screen;
  EXPECT_NE(LineOfText(screen, 3).find("B Demo Test List - Maintenance"), std::string::npos) << screen;
  EXPECT_NE(InfoOf(screen, 2).find("C:0PRESORT.DAT"), std::string::npos) << screen;
  // 21 rows of lists and the frame below them, above the list line and the
  // key bar (the frame once fell under the key bar).
  EXPECT_EQ(LineOfText(screen, 23).rfind("\u255a", 0), 0u) << screen;
  EXPECT_NE(screen.find("Layout  PRESORT DEMO LAYOUT"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Records      1,486"), std::string::npos) << screen;

  // Down: the information is the second list's.
  pane.Send("Down");
  ASSERT_TRUE(pane.WaitFor("C:0MAINT.DAT")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("List ID        2")) << pane.Screen();
  screen = pane.Screen();
  EXPECT_NE(screen.find("Layout  BUSINESS CONTACTS DEMO"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Records         15"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("PRESORT DEMO LAYOUT"), std::string::npos) << "the first list's lines are gone\n" << screen;
  EXPECT_NE(LineOfText(screen, 3).find("B Demo Test List - Maintenance"), std::string::npos) << screen;

  // Leaving goes back to the source menu; leaving that ends the transfer.
  pane.Send("F10");
  ASSERT_TRUE(pane.WaitFor("Import From")) << pane.Screen();
  pane.Send("F10");
  ASSERT_TRUE(pane.WaitFor("Do You Wish To Leave Transfer")) << pane.Screen();
  pane.Send("Y");
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
}

}  // namespace
