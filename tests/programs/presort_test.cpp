// OV-BULKA run headless through the launcher on synthetic postal tables:
// the worked examples of the presort over the bytes of .SCK and .PRE, the
// class minimums and the ZIP+4 share, parameter errors from a script and
// from the screen, and a cancel that leaves no presort files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/programs/presort_fixture.h"

namespace {

using namespace presort_test;

// Bytes of a file as hex pairs, 15 to a line (a .SCK record a line).
std::string HexLines(const std::string& bytes, std::size_t per_line) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
    out += (i + 1) % per_line == 0 ? '\n' : ' ';
  }
  return out;
}

std::vector<Name> SameZip(int count, const std::string& zip) { return std::vector<Name>(static_cast<std::size_t>(count), Name{zip, "", 0}); }

std::int32_t I32At(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + static_cast<std::size_t>(i)));
  return static_cast<std::int32_t>(v);
}
int I16At(const std::string& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<unsigned char>(b.at(at)) | (static_cast<unsigned char>(b.at(at + 1)) << 8));
}

class PresortProgramTest : public ::testing::Test {
 protected:
  PresortHome home_;
};

TEST_F(PresortProgramTest, AFiveDigitPackOfAThousandPiecesMakesTwoEvenSacks) {
  // Third Class, no automation, one ZIP: one 5-digit pack of 1,000 pieces,
  // sack minimum 125 and maximum 730, packs of at most 250.
  home_.WriteList(SameZip(1000, "10001"), {.FunctionCode = 7, .RouteField = false});
  home_.WriteScript({"SET WEIGHT=1.00 THICKNESS=0.03 SACKTYPE=3 MINPACK=10 MAXPACK=250",
                     "SET MIN5=125 MAX5=730 MIN3=125 MAX3=730 MINS=125 MAXS=730 ORDER=1"});
  const ChildResult r = home_.Launch();
  ASSERT_EQ(r.status, 0) << r.err << home_.ScreenText();
  // 625 = 1000 / 2 + 125: portions of 250, 250 and 125, then 250 and 125.
  EXPECT_EQ(HexLines(ReadHostBytes(home_.ListFile(".SCK")), 15),
            "23 03 71 02 FA 00 00 00 00 00 00 11 27 00 00\n"
            "23 00 00 00 FA 00 00 00 00 00 FA 11 27 00 00\n"
            "23 00 00 00 7D 00 00 00 00 01 F4 11 27 00 00\n"
            "23 02 77 01 FA 00 00 00 00 02 71 11 27 00 00\n"
            "23 00 00 00 7D 00 00 00 00 03 6B 11 27 00 00\n");
  const std::string pre = ReadHostBytes(home_.ListFile(".PRE"));
  ASSERT_EQ(pre.size(), 512u);
  EXPECT_EQ(pre[0], 3) << "Third Class";
  EXPECT_EQ(I32At(pre, 10), 1000);
  EXPECT_EQ(I32At(pre, 14), 0);
  EXPECT_EQ(I16At(pre, 18), 10);
  EXPECT_EQ(I16At(pre, 20), 250);
  EXPECT_EQ(I16At(pre, 26), 125) << "5-digit minimum";
  EXPECT_EQ(I16At(pre, 36), 730) << "5-digit maximum";
  EXPECT_EQ(HexLines(pre.substr(43, 6), 6), "81 00 00 00 00 00\n") << "1.0 ounces";
  EXPECT_EQ(I32At(pre, 60), 2) << "5-digit tier sacks";
  EXPECT_EQ(I32At(pre, 64), 1000) << "5-digit tier pieces";
  EXPECT_EQ(home_.FixtureStarts(), (std::vector<std::string>{"ov-main", "ov-labrp"}));
}

}  // namespace
