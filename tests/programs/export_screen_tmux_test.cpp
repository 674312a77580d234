// The export's layout screen on a real terminal (monochrome, where colour
// alone shows nothing): a mark for every field before any is chosen, the
// delimiter beside the list line rather than over it, and the main menu
// drawn on a clean screen after the export program hands back. Skips
// without tmux.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"
#include "tests/support/tmux_pane.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLightShade = "\xE2\x96\x91";  // the placeholder cell, CP437 B0h

TEST(ExportScreenTerminal, FieldsShowPlaceholdersAndTheMainMenuComesBackClean) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempHome home;
  home.Empty();

  TmuxPane pane(tmux, "export-screen");
  // The pane starts programs without ORVENDA_MONO: a script sets it.
  const std::string script = home.root() + "/mono.sh";
  std::ofstream(script) << "#!/bin/sh\nORVENDA_MONO=1 exec " << ORVENDA_BIN_DIR << "/orvenda\n";
  fs::permissions(script, fs::perms::owner_all);
  ASSERT_TRUE(pane.Start(script, home.root()));
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  pane.Send("H");
  ASSERT_TRUE(pane.WaitFor("Utility Menu")) << pane.Screen();
  pane.Send("H");
  ASSERT_TRUE(pane.WaitFor("Export Format")) << pane.Screen();
  pane.Send("C");  // comma delimited
  ASSERT_TRUE(pane.WaitFor("Include mask characters")) << pane.Screen();
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Enter delimiter character")) << pane.Screen();
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("F3 Field")) << pane.Screen();

  const std::string screen = pane.Screen();
  // Every field of the layout is there to be chosen: First Name is 10 wide.
  std::string ten;
  for (int n = 0; n < 10; ++n) ten += kLightShade;
  const std::string first_name = LineOfText(screen, 4);
  EXPECT_NE(first_name.find("First Name :"), std::string::npos) << screen;
  EXPECT_NE(first_name.find(ten), std::string::npos) << screen;
  // The delimiter on row 2, the list line on row 24 whole.
  EXPECT_NE(LineOfText(screen, 2).find("Field Delimiter: ,"), std::string::npos) << screen;
  EXPECT_NE(LineOfText(screen, 24).find("List: Demo Test List - Presort"), std::string::npos) << screen;
  EXPECT_EQ(LineOfText(screen, 24).find("Delimiter"), std::string::npos) << screen;

  // A chosen field turns into its bar of "*".
  pane.Send("F3");
  ASSERT_TRUE(pane.WaitFor("**********")) << pane.Screen();

  pane.Send("F10");
  ASSERT_TRUE(pane.WaitFor("Do You Wish To Leave Export File")) << pane.Screen();
  pane.Send("Y");
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  // Nothing of the export's window or status row around the main menu.
  const std::string menu = pane.Screen();
  EXPECT_EQ(menu.find("Presort Demo Layout"), std::string::npos) << menu;
  EXPECT_EQ(LineOfText(menu, 24).find("Output Length"), std::string::npos) << menu;
  EXPECT_EQ(LineOfText(menu, 1).find_first_not_of(' '), std::string::npos) << menu;
}

}  // namespace
