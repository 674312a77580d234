// Sack labels, facing slips and the tools' three small printouts of OV-LABRP
// as an operator reaches them: a batch script presorts the sample list
// through OV-MAIN and OV-BULKA, then the script's SACKS or the keys of a key
// file choose the tool; the printer of slot 1 is captured in a file. The
// set-up routines and the label lines are tested in process as well.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "labels/labrp.h"
#include "labels/sacklabels.h"
#include "tests/programs/labrp_fixture.h"
#include "tests/support/golden.h"

namespace {

using namespace labrp_test;

constexpr int kPrinterSlot = 1;

std::string PadTo(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}
constexpr std::size_t kOutputDeviceAt = 143;  // DirectoryHeader: the default output slot

// SackOrd.dat as its record table lays it out: three class blocks of three
// string[40] (content +0, post office +41, mailer +82), the sack label
// format (a label definition header) at 369, the counts flag at 494.
struct SackSetupBytes {
  std::string bytes = std::string(1024, '\0');
  void Text(std::size_t at, const std::string& text) {
    bytes[at] = static_cast<char>(text.size());
    bytes.replace(at + 1, text.size(), text);
  }
  void Format(int slot, int width, int lines, int across, int gap, int margin) {
    constexpr std::size_t f = 369;
    Text(f, "Sack Labels");
    bytes[f + 61] = 2;
    bytes[f + 62] = static_cast<char>(23 - lines);
    bytes[f + 63] = static_cast<char>(width + 1);
    bytes[f + 64] = 22;
    bytes[f + 77] = static_cast<char>(slot);
    bytes[f + 115] = static_cast<char>(across);
    bytes[f + 120] = static_cast<char>(gap);
    bytes[f + 122] = 10;  // characters per inch
    bytes[f + 123] = 6;   // lines per inch
    bytes[f + 124] = static_cast<char>(margin);
  }
};

constexpr std::size_t kThirdClassBlock = 246;

std::string ThirdClassSetup() {
  SackSetupBytes s;
  s.Text(kThirdClassBlock + 41, "SPRINGFIELD IL 62701");
  s.Text(kThirdClassBlock + 82, "ACME MAILERS SPRINGFIELD IL");
  s.Format(kPrinterSlot, 40, 5, 2, 0, 1);
  s.bytes[494] = 1;
  return s.bytes;
}

const char* const kPresortScript =
    "[MAIN]\r\nDO LABELS PRESORT=3-NON\r\nDO EXIT\r\n[PRESORT]\r\nDO CONTINUE\r\n[PRINT PRESORT]\r\n";

class SackLabelRun : public LabelProgramRun {
 protected:
  void SetUp() override {
    LabelProgramRun::SetUp();
    extra_env_ = {{"ORVENDA_PRINTERS_LPT1", "CAPTURE.PRN"}};
    PatchHeader(kOutputDeviceAt, kPrinterSlot);
  }
  std::string Captured() { return ReadFile(Work("CAPTURE.PRN")); }
  // The sample list's Third Class presort, then the tool reached with `keys`
  // (after the script's own `commands`), leaving with the presort files kept.
  ChildResult PresortAndRun(const std::string& commands, const std::string& keys) {
    WriteFile(home_.root() + "/TOOLS.SCP", std::string(kPresortScript) + commands);
    return Launch({"TOOLS.SCP"}, keys.empty() ? "" : "Return\n" + keys + "\nF10\nY\nY\nF10");
  }
};

TEST_F(SackLabelRun, BatchSacksPrintTheSackLabelsOnThePrinterWithTheirCounts) {
  WriteFile(Work("SackOrd.dat"), ThirdClassSetup());
  const ChildResult r = PresortAndRun("DO SACKS\r\nDO EXIT\r\n", "");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  EXPECT_EQ(HandOverName(), "EXIT");
  const std::string labels = Captured();
  // Sack 1: its city, state and ZIP with the ZIP at column 40 of the label,
  // the class word, the post office without its ZIP and the counts.
  EXPECT_NE(labels.find("S# 1  128 PCS 4 PCKS"), std::string::npos);
  ExpectMatchesGolden(labels, "labels/sack-labels-third-class.txt");
  // The accepted set-up is written back with the class's content word.
  const std::string setup = ReadFile(Work("SackOrd.dat"));
  ASSERT_EQ(setup.size(), 1024u);
  EXPECT_EQ(setup.substr(kThirdClassBlock, 8), std::string("\x07") + "3C FLTS");
  EXPECT_EQ(setup.substr(kThirdClassBlock + 41, 21), std::string("\x14") + "SPRINGFIELD IL 62701");
  EXPECT_EQ(setup[369 + 63], 41);
  EXPECT_EQ(setup[494], 1);
}

TEST_F(SackLabelRun, FacingSlipsPrintOnePerCarrierRoutePackageAndLeaveTheSetUpAlone) {
  const std::string stored = ThirdClassSetup();
  WriteFile(Work("SackOrd.dat"), stored);
  const ChildResult r = PresortAndRun("", "F8\nQ\nF2");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  const std::string slips = Captured();
  EXPECT_EQ(slips.find("PCS"), std::string::npos) << "no counts on facing slips";
  ExpectMatchesGolden(slips, "labels/facing-slips-third-class.txt");
  EXPECT_EQ(ReadFile(Work("SackOrd.dat")), stored);
}

TEST_F(SackLabelRun, CarrierRouteDistributionOfTheSamplePresort) {
  const ChildResult r = PresortAndRun("", "F8\nP");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  ExpectMatchesGolden(MaskHeadingDates(Captured()), "labels/cr-distribution-third-class.txt");
}

TEST_F(SackLabelRun, OverflowTraysOfTheSamplePresort) {
  const ChildResult r = PresortAndRun("", "F8\nR\nReturn\nF2");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  const std::string report = MaskHeadingDates(Captured());
  EXPECT_NE(report.find("Overflow Trays with"), std::string::npos);
  ExpectMatchesGolden(report, "labels/overflow-trays-third-class.txt");
}

TEST_F(SackLabelRun, LabelOrderReportWithTheOrdererAndASampleLabel) {
  const ChildResult r = PresortAndRun("", "F8\nB\n\"Jane Operator\"\nReturn\n\"Mail Room\"\nReturn\nF2");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  const std::string report = MaskHeadingDates(Captured());
  EXPECT_NE(report.find("Labels Ordered by: "), std::string::npos);
  EXPECT_EQ(report.find("Accounting Data:"), std::string::npos) << "no accounting notes typed";
  ExpectMatchesGolden(report, "labels/label-order-report.txt", true);
}

// --- in process --------------------------------------------------------------------------

TEST(SackLabelSetupTest, TheRecordReadsByItsOffsets) {
  SackSetupBytes s;
  s.Text(0, "FCM");
  s.Text(41, "BOSTON MA 02101");
  s.Text(123 + 82, "NEWS CO");
  s.Text(kThirdClassBlock + 41, "SPRINGFIELD IL 62701");
  s.Format(5, 44, 6, 3, 1, 2);
  s.bytes[494] = 1;
  const labrp::SackLabelSetup setup = labrp::DecodeSackLabelSetup(s.bytes);
  EXPECT_EQ(setup.Blocks[0].Content, "FCM");
  EXPECT_EQ(setup.Blocks[0].PostOffice, "BOSTON MA 02101");
  EXPECT_EQ(setup.Blocks[1].Mailer, "NEWS CO");
  EXPECT_EQ(setup.Blocks[2].PostOffice, "SPRINGFIELD IL 62701");
  EXPECT_EQ(setup.Format.Right, 45);
  EXPECT_EQ(setup.Format.Top, 17);
  EXPECT_TRUE(setup.PrintSackCounts);
  EXPECT_EQ(labrp::EncodeSackLabelSetup(setup), s.bytes);
  // A short or damaged record: texts clamped, the rest read as zero.
  std::string damaged = s.bytes.substr(0, 100);
  damaged[41] = static_cast<char>(200);
  const labrp::SackLabelSetup cut = labrp::DecodeSackLabelSetup(damaged);
  EXPECT_EQ(cut.Blocks[0].PostOffice.size(), 40u);
  EXPECT_FALSE(cut.PrintSackCounts);
}

TEST(SackLabelSetupTest, FieldChecksFollowTheDevice) {
  struct Case {
    int field, value;
    labrp::SackLabelGeometry g;
    bool ok;
    int message;
  };
  labrp::SackLabelGeometry five_across;
  five_across.across = 5;
  five_across.width = 30;
  five_across.device_width = 132;
  labrp::SackLabelGeometry expanded;
  expanded.expanded_four_line = true;
  expanded.lines = 4;
  const Case cases[] = {
      {12, 0, {}, false, 19},          {12, 5, {}, true, 0},          {10, 12, {}, true, 0},
      {10, 16, {}, false, 19},         {8, 7, {}, false, 19},         {16, 21, {}, true, 0},
      {16, 20, {}, false, 22},         {16, 81, {}, false, 22},       {16, 22, expanded, false, 22},
      {16, 21, expanded, true, 0},     {20, 5, expanded, false, 19},  {20, 8, expanded, true, 0},
      {20, 10, {}, true, 0},           {20, 11, {}, false, 19},       {18, 9, five_across, true, 0},
      {18, 10, {}, false, 22},         {6, 11, {}, true, 0},          {6, 12, {}, false, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "field " << c.field << " value " << c.value);
    labrp::SackLabelGeometry g = c.g;
    const labrp::SetupCheck check = labrp::CheckSetupField(c.field, c.value, g);
    EXPECT_EQ(check.ok, c.ok);
    EXPECT_EQ(check.message, c.message);
    if (c.message == 22) {
      EXPECT_EQ(check.text, c.g.device_width == 132 ? "132" : " 80");
    }
  }
  // Five labels of 30 across a 132-column device leave no gap.
  labrp::SackLabelGeometry g = five_across;
  EXPECT_TRUE(labrp::CheckSetupField(14, 4, g).ok);
  EXPECT_EQ(g.gap, 0);
  // 4 lines per inch: 7 lines and no margin.
  g = {};
  g.margin = 3;
  EXPECT_TRUE(labrp::CheckSetupField(8, 4, g).ok);
  EXPECT_EQ(g.lines, 7);
  EXPECT_EQ(g.margin, 0);
  // The widest label: an expanded device takes 21 for 4 lines, 42 for 8.
  expanded.lines = 8;
  EXPECT_EQ(labrp::RecalcSackLabelLimits(expanded), 42);
  labrp::SackLabelGeometry two;
  two.across = 2;
  two.gap = 2;
  EXPECT_EQ(labrp::RecalcSackLabelLimits(two), 39);
}

TEST(SackLabelSetupTest, ThePostOfficeEndsInAZip) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"SPRINGFIELD IL 62701", true}, {"BOSTON MA 0210", true},   {"BOSTON MA 02101-1234", true},
               {"BOSTON MA 02", false},        {"BOSTON MA 021O1", false}, {"", false},
               {"BOSTON MA", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(labrp::IsValidPostOfficeZip(c.text), c.ok);
  }
}

TEST(SackLabelLinesTest, TheLastWordEndsAtColumnThirtyNinePlusItsLength) {
  EXPECT_EQ(labrp::AlignLastWord("CAMBRIDGE MA 02138", 50), PadTo("CAMBRIDGE MA", 39) + "02138" + std::string(6, ' '));
  EXPECT_EQ(labrp::AlignLastWord("CAMBRIDGE MA 02138", 40), PadTo("CAMBRIDGE MA", 35) + "02138");
  EXPECT_EQ(labrp::AlignLastWord("MIAMI FL 331", 44), PadTo("MIAMI FL", 39) + "331" + std::string(2, ' '));
  // A line too long for the label keeps its last word whole.
  EXPECT_EQ(labrp::AlignLastWord("A VERY LONG DESTINATION NAME 02138", 30), "A VERY LONG DESTINATION  02138");
}

TEST(SackLabelLinesTest, DestinationCodesGetTheirPrefix) {
  auto record = [](const std::string& text) {
    std::string r(31, '\0');
    r[0] = static_cast<char>(text.size());
    r.replace(1, text.size(), text);
    return r;
  };
  const std::string direct = record("SPRINGFIELD MA SCF/4") + record("CAMBRIDGE MA/B") + record("NO CODE");
  EXPECT_EQ(labrp::DirectDestinationLine(direct, 0).line, "SPRINGFIELD MA SCF");
  EXPECT_EQ(labrp::DirectDestinationLine(direct, 0).code, "004");
  EXPECT_EQ(labrp::DirectDestinationLine(direct, 1).code, " B");
  EXPECT_EQ(labrp::DirectDestinationLine(direct, 2).code, "");
  EXPECT_FALSE(labrp::DirectDestinationLine(direct, 3).read);
  const std::string pairs = record("STATE DIST CTR MA/1") + record("STATE MA") + record("ADC NJ 070/ 12 ") + record("AREA");
  const labrp::DestinationLine first = labrp::PairedDestinationLine(pairs, 1);
  EXPECT_EQ(first.line, "STATE DIST CTR MA");
  EXPECT_EQ(first.code, "001");
  EXPECT_EQ(first.second, "STATE MA");
  EXPECT_EQ(labrp::PairedDestinationLine(pairs, 2).code, " 12");
  EXPECT_FALSE(labrp::PairedDestinationLine(pairs, 3).read);
  EXPECT_FALSE(labrp::PairedDestinationLine(pairs, 0).read);
}

}  // namespace
