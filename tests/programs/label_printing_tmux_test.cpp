// The label printing program on a real terminal: the sample list's Third
// Class presort printed 3 across to a file on a small floppy, cancelled when
// the disk is full halfway, the restart offered at the next start and taken,
// and the program left keeping the presort files. Skips without tmux.
#include <gtest/gtest.h>

#include <cstdint>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"
#include "tests/support/tmux_pane.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLabelRecord = 125;  // a label format record of QV86.LAB
constexpr std::size_t kPrinterNumberAt = 77;
constexpr std::size_t kDemoFormat = 4;  // "Presort Demo 3-Up", 3 across
constexpr char kDiskFileSlot = 5;
constexpr std::size_t kLastCancelledLabelAt = 176;  // of the 512-byte .PRE
constexpr long kSamplePieces = 1486;

std::int32_t Int32At(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

// The labels of a file of 3-across labels 35 columns wide: rows of five
// lines and a blank one, a label wherever its first line holds text.
long LabelsIn(const std::string& text) {
  const std::vector<std::string> lines = DosTextLines(text);
  long count = 0;
  for (std::size_t row = 0; row < lines.size(); row += 6) {
    for (std::size_t at = 0; at < 3; ++at) {
      const std::string part = lines[row].size() > at * 35 ? lines[row].substr(at * 35, 35) : std::string();
      if (part.find_first_not_of(' ') != std::string::npos) ++count;
    }
  }
  return count;
}

// The run has ended when its file stops growing and the program's key bar
// is back.
bool WaitForRunEnd(TmuxPane& pane, const std::string& path) {
  std::uintmax_t last = 0;
  for (int tries = 0; tries < 600; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error && size > 0 && size == last && pane.Screen().find("F2 Print") != std::string::npos) return true;
    last = error ? 0 : size;
  }
  return false;
}

TEST(LabelPrintingTerminal, CancelledHalfwayThenRestartedFromTheOfferedLabel) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempHome home;
  home.Empty();
  // Drive B: is a floppy of 64 KB: about half the labels fit on it.
  ScopedEnv floppy("ORVENDA_DRIVES_B_CAPACITY_KBYTES", "64");

  TmuxPane pane(tmux, "ov-labrp");
  ASSERT_TRUE(pane.Start(std::string(ORVENDA_BIN_DIR) + "/orvenda", home.root()));
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();
  // The demonstration format prints to the disk file slot.
  std::string formats = ReadHostText(home.Work("QV86.LAB"));
  ASSERT_GE(formats.size(), (kDemoFormat + 1) * kLabelRecord);
  formats[kDemoFormat * kLabelRecord + kPrinterNumberAt] = kDiskFileSlot;
  std::ofstream(home.Work("QV86.LAB"), std::ios::binary | std::ios::trunc) << formats;

  // Labels And Presort, Third Class, without automation, every record.
  pane.Send("D");
  ASSERT_TRUE(pane.WaitFor("Label Menu")) << pane.Screen();
  pane.Send("D");
  ASSERT_TRUE(pane.WaitFor("Third Class Presort Menu")) << pane.Screen();
  pane.Send("A");
  ASSERT_TRUE(pane.WaitFor("Selection Conditions")) << pane.Screen();
  pane.Send("A");
  ASSERT_TRUE(pane.WaitFor("Presort Parameters")) << pane.Screen();
  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("Already In Zip")) << pane.Screen();
  pane.Send("Enter");
  // The status display takes keys once the sacking is done and its keys show.
  ASSERT_TRUE(pane.WaitFor("F6 Re-Sort", 60)) << pane.Screen();
  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("Directory of Label Formats")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("Output 5  Disk File")) << pane.Screen();
  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("F2 Print")) << pane.Screen();

  // Printed to the floppy until it is full; F10 there cancels the run.
  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("Enter destination filename")) << pane.Screen();
  pane.Send("B:LABELS.TXT", true);
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("The Disk In Drive B: Is Full", 30)) << pane.Screen();
  pane.Send("F10");
  // The run's key bar gives way to the program's again.
  ASSERT_TRUE(pane.WaitFor("F2 Print")) << pane.Screen();
  pane.Send("F10");
  ASSERT_TRUE(pane.WaitFor("Do You Wish To Leave Print")) << pane.Screen();
  pane.Send("Y");
  ASSERT_TRUE(pane.WaitFor("Keep The Presort Files For Another Run")) << pane.Screen();
  pane.Send("Y");
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();

  const std::string first_part = ReadHostText(home.root() + "/b/LABELS.TXT");
  EXPECT_LE(first_part.size(), 64u * 1024u);
  const long first_labels = LabelsIn(first_part);
  EXPECT_GT(first_labels, kSamplePieces / 4) << "about half the labels went to the floppy";
  EXPECT_LT(first_labels, kSamplePieces * 3 / 4);
  EXPECT_EQ(first_labels % 3, 0) << "whole rows only: the row the disk had no room for is dropped";
  const long cancelled_at = Int32At(ReadHostText(home.Work("0PRESORT.PRE")), kLastCancelledLabelAt);
  ASSERT_GT(cancelled_at, 0) << "the restart point is kept in the presort summary";
  EXPECT_LE(cancelled_at, first_labels) << "no label is lost: the restart is at or before the last label written";

  // The next start offers the presort and then the restart at that label.
  pane.Send("D");
  ASSERT_TRUE(pane.WaitFor("Previous Presort Data")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("Print Labels From This Presort")) << pane.Screen();
  pane.Send("Y");
  ASSERT_TRUE(pane.WaitFor("F2 Print")) << pane.Screen();
  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("The Last Run Was Cancelled At Label " + std::to_string(cancelled_at))) << pane.Screen();
  pane.Send("Y");
  ASSERT_TRUE(pane.WaitFor("Enter destination filename")) << pane.Screen();
  pane.Send("C:REST.TXT  ", true);
  pane.Send("Enter");
  ASSERT_TRUE(WaitForRunEnd(pane, home.Work("REST.TXT"))) << pane.Screen();
  // Row 24 gives the run's "Printing Copy ... In Progress" line back whole:
  // nothing of it stays beside the copies count.
  const std::string row24 = pane.Row(24);
  EXPECT_NE(row24.find("# Copies:   1"), std::string::npos) << row24;
  EXPECT_EQ(row24.find("Progress"), std::string::npos) << row24;
  EXPECT_EQ(row24.find_first_not_of(' ', row24.find("# Copies:   1") + 13), std::string::npos) << row24;
  pane.Send("F10");
  ASSERT_TRUE(pane.WaitFor("Do You Wish To Leave Print")) << pane.Screen();
  pane.Send("Y");
  ASSERT_TRUE(pane.WaitFor("Keep The Presort Files For Another Run")) << pane.Screen();
  pane.Send("Y");
  ASSERT_TRUE(pane.WaitFor("Main Menu")) << pane.Screen();

  // The rest of the mailing from the restart label on, and the presort
  // files kept with the restart point cleared by the complete run.
  const long rest_labels = LabelsIn(ReadHostText(home.Work("REST.TXT")));
  EXPECT_EQ(rest_labels, kSamplePieces - cancelled_at + 1);
  for (const char* extension : {".PRE", ".PPF", ".SCK", ".ORD"}) {
    EXPECT_TRUE(fs::exists(home.Work(std::string("0PRESORT") + extension))) << extension;
  }
  EXPECT_EQ(Int32At(ReadHostText(home.Work("0PRESORT.PRE")), kLastCancelledLabelAt), 0);
  pane.Send("J");
}

}  // namespace
