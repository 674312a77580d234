// The presort documentation with its postage on a real terminal: a Third
// Class presort made by the start-up script AUTO.SCP, then the operator
// takes the label program's tools menu, the mailing category popup and the
// documentation set-up screen, and prints to a disk file. Skips without tmux.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"
#include "tests/support/tmux_pane.h"

namespace fs = std::filesystem;

namespace {

TEST(PostageTerminal, DocumentationSetUpScreenPricesTheMailingAtTheWeightTyped) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempHome home;
  home.Empty();
  fs::create_directories(home.Work(""));
  std::ofstream(home.Work("AUTO.SCP"), std::ios::binary)
      << "[MAIN]\r\nDO LABELS PRESORT=3-NON\r\nDO EXIT\r\n[PRESORT]\r\nDO CONTINUE\r\n[PRINT PRESORT]\r\n";

  TmuxPane pane(tmux, "ov-labrp-postage");
  ASSERT_TRUE(pane.Start(std::string(ORVENDA_BIN_DIR) + "/orvenda", home.root()));
  ASSERT_TRUE(pane.WaitFor("Normal End of Batch Mode", 60)) << pane.Screen();
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("F8 Tools")) << pane.Screen();
  pane.Send("F8");
  ASSERT_TRUE(pane.WaitFor("Presort Documentation")) << pane.Screen();
  for (int i = 0; i < 4; ++i) pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("3rd Class Mailing Category")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("Non-Profit Non-Letter"), std::string::npos);
  // F10 here leaves the documentation: non-letters are never priced as letters.
  pane.Send("F10");
  ASSERT_TRUE(pane.WaitFor("F8 Tools")) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("Output ==>>"), std::string::npos);
  pane.Send("F8");
  ASSERT_TRUE(pane.WaitFor("Presort Documentation")) << pane.Screen();
  for (int i = 0; i < 4; ++i) pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("3rd Class Mailing Category")) << pane.Screen();
  pane.Send("Enter");  // Non-Letter (Flat)
  ASSERT_TRUE(pane.WaitFor("Output ==>>")) << pane.Screen();
  const std::string setup = pane.Screen();
  EXPECT_NE(setup.find("Piece Weight (Ounces)"), std::string::npos) << setup;
  EXPECT_NE(setup.find("1.0000"), std::string::npos) << "the presort's weight" << setup;
  EXPECT_NE(setup.find("F8 Output"), std::string::npos) << setup;
  pane.Send("Down");
  pane.Send("C-y");
  pane.Send("4.5", true);
  pane.Send("F8");  // another output device: the disk file
  ASSERT_TRUE(pane.WaitFor("Select printer for output")) << pane.Screen();
  pane.Send("5", true);
  ASSERT_TRUE(pane.WaitFor("Page Setup")) << pane.Screen();
  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("Output ==>> Disk File")) << pane.Screen();
  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("QVTEXT.TEX")) << pane.Screen();
  for (int i = 0; i < 12; ++i) pane.Send("BSpace");
  pane.Send("C:POSTAGE.TXT", true);
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("F8 Tools", 30)) << pane.Screen();
  const std::string doc = ReadHostText(home.Work("POSTAGE.TXT"));
  EXPECT_NE(doc.find(" Third Class Flat"), std::string::npos);
  EXPECT_NE(doc.find("single piece weight of4.5 oz"), std::string::npos);
  EXPECT_NE(doc.find("Balance due if using lowest rate of"), std::string::npos);
  EXPECT_TRUE(fs::exists(home.Work("0PRESORT.P00")));
  pane.Send("F10");
  ASSERT_TRUE(pane.WaitFor("Do You Wish To Leave Print")) << pane.Screen();
  pane.Send("Y");
}

}  // namespace
