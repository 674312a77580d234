// The system settings on a real terminal: a printer slot given another
// printer and port (with the serial port's and the page's set-up on the
// way), a manager password set; a second start of the suite shows the slot
// as it was set and asks for the password. Skips without tmux.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/support/temp_home.h"
#include "tests/support/tmux_pane.h"

namespace {

std::string SuiteScript(const TempHome& home) {
  const std::string script = home.root() + "/run.sh";
  std::ofstream(script) << "#!/bin/sh\n"
                        << "'" << ORVENDA_BIN_DIR << "/orvenda'\n"
                        << "echo \"suite ended: $?\"\n"
                        << "exec sleep 30\n";
  chmod(script.c_str(), 0755);
  return script;
}

TEST(SystemSettingsTerminal, PrinterSlotsPortsAndPasswordsSurviveARestart) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempHome home;
  home.Empty();
  const std::string script = SuiteScript(home);
  {
    TmuxPane pane(tmux, "settings-1");
    ASSERT_TRUE(pane.Start(script, home.root()));
    ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
    pane.Send("F");  // System Settings
    ASSERT_TRUE(pane.WaitFor("Master Password")) << pane.Screen();
    pane.Send("D");  // Printer Set-Up
    ASSERT_TRUE(pane.WaitFor("Printers Activated")) << pane.Screen();
    pane.Send("Down");
    pane.Send("F3");  // assign slot 2
    ASSERT_TRUE(pane.WaitFor("HP LaserJet (PCL 5)")) << pane.Screen();
    pane.Send("E");  // HP LaserJet (PCL 5)
    ASSERT_TRUE(pane.WaitFor("Printer Port")) << pane.Screen();
    pane.Send("E");  // COM 1
    ASSERT_TRUE(pane.WaitFor("Serial Port Settings «")) << pane.Screen();
    pane.Send("F2");
    ASSERT_TRUE(pane.WaitFor("Page Length (lines)")) << pane.Screen();
    pane.Send("F2");
    ASSERT_TRUE(pane.WaitFor("2 HP LaserJet (PCL 5)       COM 1")) << pane.Screen();
    pane.Send("F10");
    ASSERT_TRUE(pane.WaitFor("A-R")) << pane.Screen();
    pane.Send("A");  // Manager Password
    ASSERT_TRUE(pane.WaitFor("Enter New Manager Password")) << pane.Screen();
    pane.Send("secret1", true);
    pane.Send("Enter");
    ASSERT_TRUE(pane.WaitFor("Enter New Password Again")) << pane.Screen();
    pane.Send("secret1", true);
    pane.Send("Enter");
    ASSERT_TRUE(pane.WaitFor("*******")) << "the confirmation shows no password\n" << pane.Screen();
    EXPECT_EQ(pane.Screen().find("SECRET1"), std::string::npos);
    pane.Send("y");
    ASSERT_TRUE(pane.WaitFor("A-R")) << pane.Screen();
    pane.Send("F10");  // the settings are written as the menu is left
    ASSERT_TRUE(pane.WaitFor("A-J")) << pane.Screen();
    pane.Send("F10");
    ASSERT_TRUE(pane.WaitFor("suite ended: 0")) << pane.Screen();
  }
  TmuxPane pane(tmux, "settings-2");
  ASSERT_TRUE(pane.Start(script, home.root()));
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  pane.Send("F");
  ASSERT_TRUE(pane.WaitFor("Master Password")) << pane.Screen();
  pane.Send("D");
  ASSERT_TRUE(pane.WaitFor("Printers Activated")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("2 HP LaserJet (PCL 5)       COM 1"), std::string::npos) << pane.Screen();
  pane.Send("F10");
  ASSERT_TRUE(pane.WaitFor("A-R")) << pane.Screen();
  pane.Send("A");
  ASSERT_TRUE(pane.WaitFor("Enter Manager Password")) << "the password is asked for now\n" << pane.Screen();
}

}  // namespace
