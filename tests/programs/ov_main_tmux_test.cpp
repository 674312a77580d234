// OV-MAIN on a real terminal: a first start from an empty data home in a
// tmux pane shows the start screen and the main menu; a sample list is
// chosen, the label menu opened and left, then opened again for a Third
// Class presort, which OV-BULKA runs, leaving the list's presort files; the
// suite is left with F10 and the terminal is back in its normal mode
// afterwards. Skips without tmux.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_home.h"
#include "tests/support/tmux_pane.h"

namespace fs = std::filesystem;

namespace {

TEST(MainProgramTerminal, FirstStartReachesTheMainMenuAndLeavesTheTerminalAsItWas) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempHome home;
  home.Empty();

  // The launcher in a shell that reports, once the suite has ended, its
  // status and the terminal's line modes.
  const std::string script = home.root() + "/run.sh";
  std::ofstream(script) << "#!/bin/sh\n"
                        << "'" << ORVENDA_BIN_DIR << "/orvenda'\n"
                        << "echo \"suite ended: $?\"\n"
                        << "stty -a | tr ' ;' '\\n\\n' | grep -x -e icanon -e -icanon -e echo -e -echo | tr '\\n' ' '\n"
                        << "echo\n"
                        << "exec sleep 30\n";
  chmod(script.c_str(), 0755);

  TmuxPane pane(tmux, "ov-main");
  ASSERT_TRUE(pane.Start(script, home.root()));
  ASSERT_TRUE(pane.WaitFor("Version 7.35d")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("Choose Or Define A List"), std::string::npos) << pane.Screen();

  pane.Send("B");  // Choose Or Define A List
  ASSERT_TRUE(pane.WaitFor("Demo Test List - Maintenance")) << pane.Screen();
  pane.Send("Enter");  // the active list, Demo Test List - Presort
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  EXPECT_NE(pane.Row(24).find("List: Demo Test List - Presort"), std::string::npos) << pane.Screen();

  pane.Send("D");  // Labels And Presort
  ASSERT_TRUE(pane.WaitFor("Label Menu")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("Third Class PreSort"), std::string::npos);
  EXPECT_NE(pane.Row(24).find("Ctrl-J or Ctrl-Return"), std::string::npos) << pane.Screen();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("Label Menu"), std::string::npos) << pane.Screen();

  // A Third Class presort without automation: the presort program takes
  // the parameters as they stand and no selection, sorts, packs and sacks
  // the list, and leaves its files; it then names the label format program,
  // whose directory of formats comes up.
  pane.Send("D");
  ASSERT_TRUE(pane.WaitFor("Label Menu")) << pane.Screen();
  pane.Send("D");  // Third Class PreSort
  ASSERT_TRUE(pane.WaitFor("Third Class Presort Menu")) << pane.Screen();
  pane.Send("A");  // Non-Automation Compatible
  ASSERT_TRUE(pane.WaitFor("Selection Conditions")) << pane.Screen();
  pane.Send("A");  // No Selectivity
  ASSERT_TRUE(pane.WaitFor("Presort Parameters")) << pane.Screen();
  // Row 23 shows the selection name in its field, with nothing left of it
  // from the set files' names shown at start-up.
  EXPECT_EQ(pane.Row(23).rfind("Q", 0), std::string::npos) << pane.Screen();
  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("Already In Zip")) << pane.Screen();
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Sacks Made")) << pane.Screen();  // the work is done
  EXPECT_NE(pane.Screen().find("Total Pieces Processed       :     1,486"), std::string::npos) << pane.Screen();
  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("Directory of Label Formats")) << pane.Screen();
  for (const char* extension : {".PRE", ".PPF", ".SCK", ".ORD"}) {
    EXPECT_TRUE(fs::exists(home.Work(std::string("0PRESORT") + extension))) << extension;
  }
  // The list's format is used: the label printing program shows its
  // presort menu; leaving it keeps the presort files, and the run comes
  // back to the main menu.
  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("F7 Start")) << pane.Screen();
  pane.Send("F10");
  ASSERT_TRUE(pane.WaitFor("Do You Wish To Leave Print")) << pane.Screen();
  pane.Send("Y");
  ASSERT_TRUE(pane.WaitFor("Keep The Presort Files")) << pane.Screen();
  pane.Send("Y");
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  EXPECT_EQ(pane.Row(23).find_first_not_of(' '), std::string::npos) << "row 23 is the main screen's again\n"
                                                                       << pane.Screen();
  EXPECT_EQ(pane.Row(1).find("Label Printing"), std::string::npos) << "the label program's title went\n"
                                                                      << pane.Screen();

  pane.Send("F10");
  ASSERT_TRUE(pane.WaitFor("suite ended: 0")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("icanon echo")) << pane.Screen();
  EXPECT_TRUE(fs::exists(home.Work("QV-DIR.3")));
}

}  // namespace
