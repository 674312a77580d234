// The postage of a presorted mailing: the weight rules, the rate table's
// bytes, the pricing of a line to the tenth of a cent and the head of the
// postage statement file.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/output/presortselect.h"
#include "labels/postage.h"
#include "tests/support/text_lines.h"

namespace {

using namespace labrp;

// Weights are whole ten-thousandths of an ounce, so Oz(3.3067) is 33067. The added 0.5 makes the
// cast round to the nearest unit; plain truncation could lose a unit when the decimal has no exact
// binary form. It rounds correctly only for weights of zero or more.
constexpr std::int64_t Oz(double ounces) { return static_cast<std::int64_t>(ounces * 10000.0 + 0.5); }

std::vector<std::string> DosLines(const std::string& text) {
  // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
  // function returning a vector. After a failure the text is still split and the caller's checks
  // go on.
  EXPECT_TRUE(text.ends_with("\r\n")) << "every line ends with CR LF";
  return DosTextLines(text);
}

TEST(PostageTest, ExtraOuncesAreTheWholeOuncesAboveTheFirst) {
  // A started ounce counts as a whole one: 2.5 ounces is charged as 3, so 2 are extra, and 1.0001
  // already has 1. Below one ounce the result stays 0 and doesn't go negative.
  struct Case {
    double ounces;
    int extra;
  } cases[] = {{1.0, 0}, {0.5, 0}, {1.0001, 1}, {2.0, 1}, {2.5, 2}, {3.0, 2}, {3.0001, 3}, {12.9999, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ounces);
    EXPECT_EQ(ExtraOunces(Oz(c.ounces)), c.extra);
  }
}

TEST(PostageTest, PiecesAboveTheBreakWeightPayThePoundRate) {
  // The break weight itself still counts as below, so the cases sit one ten-thousandth of an ounce
  // apart on either side. At 3.32 ounces the non-profit flat gives both answers, depending only on
  // flat_size.
  struct Case {
    int category;
    bool flat_size;
    double ounces;
    bool above;
    const char* note;
  } cases[] = {
      {kThirdClassFlat, false, 3.3067, false, "at the break"},
      {kThirdClassFlat, false, 3.3068, true, ""},
      {kNonProfitFlat, false, 3.32, false, "non-profit break 3.3363"},
      {kNonProfitFlat, true, 3.32, true, "flat-size presort: 3.3067"},
      {kNonProfitFlat, false, 3.3363, false, ""},
      {kNonProfitFlat, false, 3.3364, true, ""},
      {kNonProfitAutomationFlat, true, 3.31, true, ""},
      {kThirdClassLetter, false, 5.0, false, "letters have no break"},
      {kNonProfitLetter, false, 5.0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.category) + " " + std::to_string(c.ounces) + " " + c.note);
    EXPECT_EQ(AboveBreak(c.category, c.flat_size, Oz(c.ounces)), c.above);
  }
}

TEST(PostageTest, TheLowestRateIsRoundedHalfUpToThreeDecimals) {
  struct Case {
    Micros rate;
    Mills shown;
  } cases[] = {{123'400, 123}, {123'499, 123}, {123'500, 124}, {124'000, 124}, {999'500, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // The rate goes in as a numerator over kRateDenominator, so the half-up step works on
    // integers: 123'499 millionths of a dollar gives 123 mills and 123'500 gives 124.
    EXPECT_EQ(RoundLowestRate(static_cast<std::int64_t>(RateOfMicros(c.rate).value), kRateDenominator), c.shown);
  }
  // The width is a minimum: the text needs five characters and isn't cut to four.
  EXPECT_EQ(MillsText(124, 4, 3), "0.124");
}

TEST(PostageTest, TheDropOffMinimumIsAtMost200AndNeverDividesByZero) {
  // The results fit 800 divided by the ounces, fraction dropped and capped at 200: 5.0 gives 160,
  // 3.2 would give 250 and is held at 200, and 1000.0 gives 0. Zero and negative weights get the
  // cap.
  struct Case {
    double ounces;
    long minimum;
  } cases[] = {{3.2, 200}, {4.0, 200}, {5.0, 160}, {8.0, 100}, {1000.0, 0}, {0.0, 200}, {-2.0, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ounces);
    EXPECT_EQ(DropOffMinimum(c.ounces), c.minimum);
  }
}

TEST(PostageTest, AWeightThatIsNoPositiveNumberIsOneOunce) {
  // Blanks around the number are accepted, but text that is only partly a number, such as "1.2.3",
  // falls back to 10'000 units, the same as empty text.
  struct Case {
    const char* text;
    std::int64_t weight;
  } cases[] = {{"3.5", 35'000}, {" 2.25 ", 22'500}, {"1.00005", 10'000}, {"0", 10'000},
               {"-1", 10'000},  {"", 10'000},       {"abc", 10'000},     {"1.2.3", 10'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WeightFromText(c.text), c.weight);
  }
  EXPECT_EQ(WeightText(35'000), "3.5000");
}

TEST(PostageTest, RateCategoryLettersFollowTheCategoryAndTheBreak) {
  // The letter is padded to two characters. Category 4 with both flags set gives "A ", so a
  // package or tray is decided before the break; category 0 changes from A to B when that flag is
  // off.
  struct Case {
    int category;
    bool package_or_tray, above;
    const char* letter;
  } cases[] = {{0, true, false, "A "},  {0, false, false, "B "},  {2, false, true, "D1"}, {4, true, true, "A "},
               {1, false, false, "D "}, {3, false, false, "C2"},  {5, false, true, "D3"}, {9, false, false, "C1"},
               {10, false, true, "D2"}, {11, false, false, "C1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    EXPECT_EQ(RateCategoryLetterFor(c.category, c.package_or_tray, c.above), c.letter);
  }
}

TEST(PostageTest, RateRowsAreThreeSixByteRealsInDollars) {
  // Row 1 of a record: 0.233, 0.23, 0.233; row 2: 1.0 and two zeros.
  const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b(kRateRecordSize, 0);
    const std::uint8_t row1[18] = {0x7e, 0xdf, 0x4f, 0x8d, 0x97, 0x6e, 0x7e, 0x52, 0xb8,
                                   0x1e, 0x85, 0x6b, 0x7e, 0xdf, 0x4f, 0x8d, 0x97, 0x6e};
    std::copy(std::begin(row1), std::end(row1), b.begin());
    // Three reals of six bytes fill 18 bytes, so offset 18 is the first byte of row 2. The other
    // bytes of that row stay zero, and its first rate reads back as 1.0.
    b[18] = 0x81;
    return b;
  }();
  const RateRecord record = DecodeRateRecord(bytes);
  EXPECT_EQ(record[0].RateA, 233'000);
  EXPECT_EQ(record[0].RateB, 230'000);
  EXPECT_EQ(record[0].RateC, 233'000);
  EXPECT_EQ(record[1].RateA, 1'000'000);
  EXPECT_EQ(record[1].RateB, 0);
  // Filled with 0xFF so that a byte the encoder fails to write shows up in the comparison; in a
  // zeroed buffer a skipped zero would go unnoticed.
  std::vector<std::uint8_t> out(kRateRecordSize, 0xFF);
  EncodeRateRecord(record, out);
  EXPECT_EQ(out, bytes);
}

// Pricing reads its rates and flags from the shared Postage and PresortSelect and adds to
// Postage.Total. Both are reset before each test, so no rate, flag or total carries over from the
// one before.
class PriceLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPostage();
    PresortSelect = PresortSelectionState{};
  }
};

TEST_F(PriceLineTest, FirstClassLinesAddAnOunceRateForEachExtraOunce) {
  // Rows count from 1 and the array from 0. At 2.5 ounces the base is the third rate, 0.300, plus
  // 2 x 0.23 for the extra ounces: 0.760 a piece, 76.000 for 100. With one extra ounce or none the
  // base is the first rate.
  Postage.Rates[4] = {268'000, 230'000, 300'000};  // row 5
  struct Case {
    double ounces;
    Mills charge;  // 100 pieces
    const char* text;
  } cases[] = {
      {1.0, 26'800, "         100 0.268+0.00=0.268    26.800"},
      {2.0, 49'800, "         100 0.268+0.23=0.498    49.800"},
      {2.5, 76'000, "         100 0.300+0.46=0.760    76.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ounces);
    // PriceLine adds to the running total, so it is cleared for each case to compare one charge
    // alone.
    Postage.Total = 0;
    EXPECT_EQ(PriceLine(false, 5, 100, Oz(c.ounces), false), c.text);
    EXPECT_EQ(Postage.Total, c.charge);
  }
}

TEST_F(PriceLineTest, ThirdClassPiecesPayTheMinimumOrAboveTheBreakThePoundRate) {
  // Row 4: 0.677 a pound, 0.047 a piece, minimum 0.198.
  Postage.Rates[3] = {677'000, 47'000, 198'000};
  // Letters of 3.0 ounces: the minimum.
  EXPECT_EQ(PriceLine(false, 4, 1000, Oz(3.0), true), "       1,000      0.1980     198.000");
  EXPECT_EQ(Postage.Total, 198'000);
  // Non-letters of 3.5 ounces above the break: 0.047 + 3.5 / 16 x 0.677 =
  // 0.195093750 a piece, below the minimum, so the minimum still holds.
  Postage.Total = 0;
  // The test sets this flag itself, and it stays set for the 6-ounce line below.
  Postage.AboveBreak = true;
  EXPECT_EQ(PriceLine(false, 4, 1000, Oz(3.5), true), "       1,000      0.1980     198.000");
  // Of 6 ounces: 0.047 + 0.375 x 0.677 = 0.300875 a piece; 3 pieces are
  // 0.902625, rounded half up to 0.903.
  Postage.Total = 0;
  EXPECT_EQ(PriceLine(false, 4, 3, Oz(6.0), true), "           3      0.3009       0.903");
  EXPECT_EQ(Postage.Total, 903);
}

TEST_F(PriceLineTest, EntryLinesTakeTheirDiscountAndCode) {
  // Against the 0.131 minimum, the three lines below come out 0.017, 0.012 and 0.022 lower.
  Postage.Rates[0] = {398'000, 22'000, 131'000};  // row 1
  Postage.StatementOpen = true;
  PresortSelect.scf_entry = true;
  PresortSelect.sites = {10};
  EXPECT_EQ(PriceLine(true, 1, 10, Oz(1.0), true), "          10      0.1140       1.140");
  // Cleared first, so that the next line is priced with bmc_entry alone.
  PresortSelect.scf_entry = false;
  PresortSelect.bmc_entry = true;
  EXPECT_EQ(PriceLine(true, 1, 10, Oz(1.0), true), "          10      0.1190       1.190");
  // bmc_entry is still set here, yet the line gets its own price and code, so DduLine takes
  // precedence.
  Postage.DduLine = true;
  EXPECT_EQ(PriceLine(true, 1, 10, Oz(1.0), true), "          10      0.1090       1.090");
  // Each priced line appends two statement lines, its code and then its piece count, in call
  // order.
  EXPECT_EQ(Postage.StatementText, "-11\r\n10\r\n -1\r\n10\r\n-21\r\n10\r\n");
  // The total isn't cleared between the calls, so it holds the sum, 3'420 mills or 3.420 dollars.
  EXPECT_EQ(Postage.Total, 1'140 + 1'190 + 1'090);
}

TEST_F(PriceLineTest, LinesOfNoChargeWriteNoStatementLines) {
  // The statement is open from the start, so the empty text below comes from the zero charge: row
  // 3 has no rate until it is set further down.
  Postage.StatementOpen = true;
  (void)PriceLine(false, 3, 50, Oz(1.0), false);
  EXPECT_EQ(Postage.StatementText, "");
  Postage.Rates[2] = {264'000, 230'000, 264'000};
  (void)PriceLine(false, 3, 50, Oz(1.0), false);
  EXPECT_EQ(Postage.StatementText, " 3\r\n50\r\n");
}

TEST(PostageTest, AmountsPrintFromTenthsOfACentRoundedHalfUp) {
  // Halves round away from zero, also for negative amounts: -60'215 mills is -60.215 and prints as
  // -60.22. An amount wider than the field is printed in full.
  struct Case {
    Mills mills;
    int width, decimals;
    const char* plain;
    const char* grouped;
  } cases[] = {{4'365, 9, 2, "     4.37", "     4.37"},      {4'364, 9, 2, "     4.36", "     4.36"},
               {1'234'565, 9, 2, "  1234.57", " 1,234.57"}, {-60'215, 9, 2, "   -60.22", "   -60.22"},
               {123'456'789'000, 9, 2, "123456789.00", "123,456,789.00"}, {0, 4, 3, "0.000", "0.000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mills);
    EXPECT_EQ(MillsText(c.mills, c.width, c.decimals), c.plain);
    EXPECT_EQ(GroupedMillsText(c.mills, c.width, c.decimals), c.grouped);
  }
}

TEST(PostageStatementTest, TheHeadHas23LinesAndEachFileItsOwnNumber) {
  const std::vector<std::string> lines =
      DosLines(PostageStatementHead("12/27/26", kThirdClassFlat, "3.5", 12, " Sack", "C2"));
  // ASSERT stops the test here on a wrong count, before the indexing below could run past the end.
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[0], "ORVNDAPSVARS");
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)], "") << i;
  EXPECT_EQ(lines[11], "122726");
  EXPECT_EQ(lines[12], "2");
  EXPECT_EQ(lines[18], "  3.5000");
  // The container name brings its own leading blank, hence the two blanks, and a count of 12 adds
  // the plural s.
  EXPECT_EQ(lines[19], "12  Sacks");
  EXPECT_EQ(lines[22], "C2");
  EXPECT_EQ(DosLines(PostageStatementHead("12/27/26", kNonProfitAutomationFlat, "1", 1, " Tray", "C1"))[12], "3");
  EXPECT_EQ(DosLines(PostageStatementHead("12/27/26", kFirstClassPostcard, "1", 1, " Tray", "D "))[12], "1");
  EXPECT_EQ(PostageFileExtension(0), ".P00");
  EXPECT_EQ(PostageFileExtension(7), ".P07");
  EXPECT_EQ(PostageFileExtension(42), ".P42");
}

}  // namespace
