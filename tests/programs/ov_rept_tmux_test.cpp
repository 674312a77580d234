// OV-REPT on a real terminal: from OV-MAIN's print menu the report
// generator is chosen with Ctrl-J (print at once) for the sample list and
// its sample report; the program's key bar, copies and repeats show, the
// report is printed in ZIP order over a range to a disk file, and leaving
// goes back to the main menu. Skips without tmux.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/golden.h"
#include "tests/support/temp_home.h"
#include "tests/support/tmux_pane.h"

namespace fs = std::filesystem;

namespace {

bool WaitForFileText(const std::string& path, const std::string& text) {
  for (int i = 0; i < 300; ++i) {
    if (ReadBinaryFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return false;
}

TEST(ReportProgramTerminal, TheReportGeneratorPrintsTheSampleReportFromTheMainMenu) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempHome home;
  for (const fs::directory_entry& entry : fs::directory_iterator(home.root())) fs::remove_all(entry.path());
  const std::string script = home.root() + "/run.sh";
  std::ofstream(script) << "#!/bin/sh\n'" << ORVENDA_BIN_DIR << "/orvenda'\nexec sleep 30\n";
  chmod(script.c_str(), 0755);

  TmuxPane pane(tmux, "ov-rept");
  ASSERT_TRUE(pane.Start(script, home.root()));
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

}  // namespace
