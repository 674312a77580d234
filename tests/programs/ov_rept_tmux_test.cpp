// OV-REPT on a real terminal: from OV-MAIN's print menu the report
// generator is chosen with Ctrl-J (print at once) for the sample list and
// its sample report; the program's key bar, copies and repeats show, the
// report is printed in ZIP order over a range to a disk file, and leaving
// goes back to the main menu. OV-FORMS from the main menu with a form
// defined first. Skips without tmux.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/golden.h"
#include "tests/support/temp_home.h"
#include "tests/support/tmux_pane.h"

namespace {

bool WaitForFileText(const std::string& path, const std::string& text) {
  for (int i = 0; i < 300; ++i) {
    if (ReadBinaryFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return false;
}

// The suite started in the pane on a fresh installation.
::testing::AssertionResult StartSuite(TmuxPane& pane, const TempHome& home) {
  home.Empty();
  const std::string script = home.root() + "/run.sh";
  std::ofstream(script) << "#!/bin/sh\n'" << ORVENDA_BIN_DIR << "/orvenda'\nexec sleep 30\n";
  chmod(script.c_str(), 0755);
  if (!pane.Start(script, home.root())) return ::testing::AssertionFailure() << "tmux did not start";
  return ::testing::AssertionSuccess();
}

TEST(ReportProgramTerminal, TheReportGeneratorPrintsTheSampleReportFromTheMainMenu) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempHome home;
  TmuxPane pane(tmux, "ov-rept");
  ASSERT_TRUE(StartSuite(pane, home));
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  pane.Send("E");  // Print Reports And Forms
  ASSERT_TRUE(pane.WaitFor("Print Menu")) << pane.Screen();
  pane.Send("Down");  // Report Generator
  pane.Send("C-j");   // at once: the list has a report
  ASSERT_TRUE(pane.WaitFor("F6 Seq")) << pane.Screen();
  EXPECT_NE(pane.Row(25).find("F1 Help F2 Print F3 Edit F5 Copies F6 Seq F7 Range F8 Tools F10 Exit"), std::string::npos)
      << pane.Screen();
  EXPECT_NE(pane.Row(23).find("Do Not Use Repeats"), std::string::npos) << pane.Screen();
  EXPECT_NE(pane.Row(24).find("# Copies:   1"), std::string::npos) << pane.Screen();

  pane.Send("F2");  // the first print asks the sequence
  ASSERT_TRUE(pane.WaitFor("Specify Sequence")) << pane.Screen();
  pane.Send("B");  // ZIP+4 and carrier route
  pane.Send("A");  // ascending
  ASSERT_TRUE(pane.WaitFor("Selection Conditions")) << pane.Screen();
  pane.Send("A");  // no selectivity
  ASSERT_TRUE(pane.WaitFor("Enter Start Position")) << pane.Screen();
  pane.Send("130", true);
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Enter End Position")) << pane.Screen();
  pane.Send("200", true);
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Enter destination filename")) << pane.Screen();
  pane.Send("C:REPORT.TXT", true);
  pane.Send("Enter");
  const std::string report = home.Work("REPORT.TXT");
  ASSERT_TRUE(WaitForFileText(report, "       Names      71")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("F10 Exit")) << pane.Screen();
  ExpectMatchesGolden(ReadBinaryFile(report), "reports/names-by-state.txt");

  pane.Send("F10");  // printed: leaves without asking
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  EXPECT_NE(pane.Row(24).find("List: Demo Test List - Presort"), std::string::npos) << pane.Screen();
}

// OV-FORMS, as a new operator meets it: the list has no form yet, so the
// main menu's User Defined Forms opens the form editor; the operator sets
// the page up for the disk file, types a greeting, places a list field and
// a sequence number, saves the form, and the forms program prints three
// records to a file; leaving writes the next sequence number back and goes
// to the main menu.
TEST(FormsProgramTerminal, ANewFormIsDefinedAndPrintedFromTheMainMenu) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempHome home;
  TmuxPane pane(tmux, "ov-forms");
  ASSERT_TRUE(StartSuite(pane, home));
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  pane.Send("E");  // Print Reports And Forms
  ASSERT_TRUE(pane.WaitFor("Print Menu")) << pane.Screen();
  pane.Send("Down");
  pane.Send("Down");  // User Defined Forms
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Output Choices")) << pane.Screen();
  pane.Send("5");  // the output device: the disk file
  pane.Send("Down");
  ASSERT_TRUE(pane.WaitFor("Form Page Set-Up")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("Disk File")) << pane.Screen();
  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("F7 Tag")) << pane.Screen();
  pane.Send("Dear Member", true);
  pane.Send("Enter");
  pane.Send("F3");  // a list field: the first of the layout
  ASSERT_TRUE(pane.WaitFor("Presort Demo Layout")) << pane.Screen();
  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("Return Locks In Place")) << pane.Screen();
  pane.Send("Enter");
  pane.Send("Down");
  pane.Send("F4");  // the sequence number
  ASSERT_TRUE(pane.WaitFor("Special Items")) << pane.Screen();
  pane.Send("G");
  ASSERT_TRUE(pane.WaitFor("Enter Starting Count")) << pane.Screen();
  pane.Send("500", true);
  ASSERT_TRUE(pane.WaitFor("Enter Starting Count 500")) << "the count takes digits\n" << pane.Screen();
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Return Locks In Place")) << pane.Screen();
  pane.Send("Enter");
  pane.Send("F2");  // save
  ASSERT_TRUE(pane.WaitFor("Enter Name for Format")) << pane.Screen();
  pane.Send("Member Letter", true);
  pane.Send("Enter");

  // The forms program, started by the save.
  ASSERT_TRUE(pane.WaitFor("F8 Tools")) << pane.Screen();
  EXPECT_NE(pane.Row(25).find("F1 Help F2 Print F3 Edit F5 Copies F6 Seq F7 Range F8 Tools F10 Exit"), std::string::npos)
      << pane.Screen();
  EXPECT_NE(pane.Row(24).find("# Copies:   1"), std::string::npos) << pane.Screen();
  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("Specify Sequence")) << pane.Screen();
  pane.Send("A");  // record number
  ASSERT_TRUE(pane.WaitFor("Selection Conditions")) << pane.Screen();
  pane.Send("A");  // no selectivity
  ASSERT_TRUE(pane.WaitFor("Enter Start Position")) << pane.Screen();
  pane.Send("1", true);
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Enter End Position")) << pane.Screen();
  pane.Send("3", true);
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Enter destination filename")) << pane.Screen();
  pane.Send("C:LETTER.TXT", true);
  pane.Send("Enter");
  const std::string letters = home.Work("LETTER.TXT");
  ASSERT_TRUE(WaitForFileText(letters, "      502")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("F10 Exit")) << pane.Screen();
  const std::string text = ReadBinaryFile(letters);
  EXPECT_NE(text.find("Dear Member\r\nHelen\r\n      500"), std::string::npos) << text.substr(0, 300);
  EXPECT_EQ(pane.Row(24).find("In Progress"), std::string::npos) << "the run's caption goes\n" << pane.Screen();

  pane.Send("F10");  // printed: leaves without asking
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  EXPECT_NE(pane.Row(24).find("List: Demo Test List - Presort"), std::string::npos) << pane.Screen();
  EXPECT_EQ(pane.Row(24).find("rogress"), std::string::npos) << pane.Screen();
  const std::string frm = ReadBinaryFile(home.Work("QV86.FRM"));
  ASSERT_GE(frm.size(), 50u);
  EXPECT_EQ(frm.substr(41, static_cast<std::uint8_t>(frm[40])), "     503") << "the next number written back";
}

}  // namespace
