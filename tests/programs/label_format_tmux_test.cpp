// The label format program on a real terminal: from the main menu's
// label menu ("Print Labels") a new 3-across format with the address block
// barcode is made on the device screen and the label editor and saved; the
// run goes on to the label printing program (not part of this build) and
// back to the main menu. Skips without tmux.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"
#include "tests/support/tmux_pane.h"

namespace {

TEST(LabelFormatTerminal, NewThreeAcrossFormatWithBarcodeFromTheLabelMenu) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempHome home;
  home.Empty();

  TmuxPane pane(tmux, "ov-lbdef");
  ASSERT_TRUE(pane.Start(std::string(ORVENDA_BIN_DIR) + "/orvenda", home.root()));
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  pane.Send("B");
  ASSERT_TRUE(pane.WaitFor("Demo Test List - Maintenance")) << pane.Screen();
  pane.Send("Enter");  // the presort demonstration list
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  pane.Send("D");
  ASSERT_TRUE(pane.WaitFor("Label Menu")) << pane.Screen();
  pane.Send("Enter");  // Print Labels: the format comes first
  ASSERT_TRUE(pane.WaitFor("Directory of Label Formats")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("A Presort Demo 3-Up"), std::string::npos) << pane.Screen();
  EXPECT_NE(pane.Screen().find("Label Size And Device"), std::string::npos) << pane.Screen();

  pane.Send("F3");  // a new format
  ASSERT_TRUE(pane.WaitFor("Output Choices")) << pane.Screen();
  for (const char* key : {"Enter", "Enter", "Enter", "3", "Enter", "Enter", "3", "0"}) pane.Send(key);
  ASSERT_TRUE(pane.WaitFor("30")) << pane.Screen();
  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("Select Fields To Appear On Labels")) << pane.Screen();
  // First Name, Last Name, Address and City, each placed and locked.
  for (int field = 0; field < 4; ++field) {
    pane.Send("Enter");
    ASSERT_TRUE(pane.WaitFor("Return Locks In Place")) << pane.Screen();
    pane.Send("Enter");
    ASSERT_TRUE(pane.WaitFor("F4 Specials")) << pane.Screen();
  }
  EXPECT_NE(pane.Row(18).find("First Name Last Name_____"), std::string::npos) << pane.Screen();
  EXPECT_NE(pane.Row(19).find("Address__________________"), std::string::npos) << pane.Screen();

  pane.Send("F4");
  ASSERT_TRUE(pane.WaitFor("Special Items")) << pane.Screen();
  pane.Send("I");
  ASSERT_TRUE(pane.WaitFor("Specify Barcode Type")) << pane.Screen();
  pane.Send("Enter");  // Address Block Delivery Point
  // The picture is wider than the text width: it may reach into the gap.
  ASSERT_TRUE(pane.WaitFor("May Be Truncated by  3 char(s)")) << pane.Screen();
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("DP Address Block Barcodes")) << pane.Screen();

  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("Enter Name for Format")) << pane.Screen();
  pane.Send("SHIP 3-UP", true);
  pane.Send("Enter");
  // The saved format goes to the label printing program, which is left.
  ASSERT_TRUE(pane.WaitFor("F2 Print")) << pane.Screen();
  pane.Send("F10");
  ASSERT_TRUE(pane.WaitFor("Do You Wish To Leave Print")) << pane.Screen();
  pane.Send("Y");
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();

  const std::string headers = ReadHostText(home.Work("QV86.LAB"));
  ASSERT_GE(headers.size(), 125u);
  const std::string last = headers.substr(headers.size() - 125);
  EXPECT_EQ(last.substr(1, static_cast<unsigned char>(last[0])), "SHIP 3-UP");
  EXPECT_EQ(static_cast<unsigned char>(last[115]), 3) << "labels across";
  EXPECT_EQ(last[57], 'W') << "address block barcode";
  pane.Send("F10");
}

}  // namespace
