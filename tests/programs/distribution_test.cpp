// OV-DISTR run headless through the launcher on a fresh installation with
// its sample lists: a fixture stands in for OV-MAIN and names OV-DISTR, the
// key file answers the report's questions, and the printout on LPT1 (a
// file) is compared with its golden text under tests/data/distribution
// (ORVENDA_UPDATE_GOLDEN=1 rewrites them).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/golden.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace {

namespace fs = std::filesystem;

class DistributionRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(programs_);
    fs::create_symlink(std::string(ORVENDA_TEST_BIN_DIR) + "/fx_chain_a", programs_ + "/ov-main");
    fs::create_symlink(std::string(ORVENDA_BIN_DIR) + "/ov-distr", programs_ + "/ov-distr");
  }

  ChildResult Launch(const std::string& keys) {
    const std::string key_file = home_.root() + "/keys.txt";
    std::ofstream(key_file) << keys << "\n";
    fs::remove(Printer());
    fs::remove(home_.Work("fxlog.txt"));
    ChildRun run;
    run.argv = {std::string(ORVENDA_BIN_DIR) + "/orvenda"};
    run.cwd = home_.root();
    run.env = {{"ORVENDA_HEADLESS", "1"},        {"ORVENDA_PROGRAM_DIR", programs_},
               {"ORVENDA_KEYS", key_file},       {"ORVENDA_VIDEO", std::nullopt},
               {"ORVENDA_HOME", home_.root()},   {"ORVENDA_PRINTERS_LPT1", Printer()},
               {"FX_NEXT", "OV-DISTR.EXE"}};
    run.timeout_s = 120;
    ChildResult result = RunChildProgram(run);
    EXPECT_FALSE(result.timed_out) << "the run did not end";
    return result;
  }

  std::string Printer() const { return home_.root() + "/lpt1.txt"; }
  std::string Printout() const { return ReadHostText(Printer()); }
  // The programs that ran, from the fixture's log: OV-MAIN's stand-in
  // twice means OV-DISTR handed back to the main menu.
  int MainStarts() const { return static_cast<int>(SplitLines(ReadHostText(home_.Work("fxlog.txt"))).size()); }

  TempHome home_;
  std::string programs_ = home_.root() + "/programs";
};

struct ReportCase {
  const char* keys;
  const char* golden;
  const char* note;
};

// The sample presort list (1,486 names): its index 1 is the ZIP and the
// carrier route; the postal orders sort by the QVXLATE tables and name the
// SCF or BMC from OV-BLKTB.D and M122_63S.TBL.
const ReportCase kReports[] = {
    // index order, ascending, no selection, the whole list, printer 1, 3
    // characters, single column
    {"F2 B A A Return 1 \"3 \" Return Y F10", "distribution/zip-prefix.txt", "ZIP prefixes"},
    // the whole key: ZIP and route as two levels, with subtotals, columns
    {"F2 B A A Return 1 Return Y F10", "distribution/zip-route-subtotals.txt", "ZIP and route"},
    // postal discount order: SCF (the first item of the popup)
    {"F2 D A Return A Return 1 F10", "distribution/scf.txt", "SCF order"},
    {"F2 D A Down Return A Return 1 F10", "distribution/bmc.txt", "BMC order"},
};

TEST_F(DistributionRun, ReportsMatchTheirGoldenTexts) {
  for (const ReportCase& c : kReports) {
    SCOPED_TRACE(c.note);
    const ChildResult r = Launch(c.keys);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(MainStarts(), 2) << "back to the main menu";
    ExpectMatchesGolden(Printout(), c.golden);
  }
}

// Every record is counted once: the total line holds the list's size.
TEST_F(DistributionRun, TotalCountsEveryRecord) {
  const ChildResult r = Launch(kReports[0].keys);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = Printout();
  // "Total" padded to the key width + 6, then the count 8 wide.
  EXPECT_NE(text.find("\r\nTotal       1,486"), std::string::npos) << text;
}

// F10 at the width question ends the run without printing; leaving the
// menu hands back to OV-MAIN.
TEST_F(DistributionRun, F10AtTheWidthQuestionPrintsNothing) {
  const ChildResult r = Launch("F2 B A A Return 1 F10 F10");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(MainStarts(), 2);
  EXPECT_TRUE(Printout().find("Distribution Report") == std::string::npos);
}

}  // namespace
