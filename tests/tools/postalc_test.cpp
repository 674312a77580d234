// The postal table compiler, run as the build runs it, and the sample
// tables it compiled for the build: sizes, entry places and refused
// sources.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/text_lines.h"

namespace {

namespace fs = std::filesystem;

// Runs orv-postalc as a child process on small sources in a temporary directory and checks the
// bytes of the table it writes, then checks the tables in the share directory for size and against
// one another. Compile writes the source, starts the program and returns its status and messages;
// the test then reads the file at Output(). WordAt reads table entries as signed 16-bit numbers,
// low byte first. Where tables start at prefix 1, prefix n lies at byte 2 (n - 1); where they
// start at 0, it lies at 2 n.
int WordAt(const std::string& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<unsigned char>(b.at(at)) | (static_cast<unsigned char>(b.at(at + 1)) << 8));
}

class PostalcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/orvenda-postalc-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The kind may be several words, such as {"record", "125"}; they go before the source and output
  // paths. Each call reuses the same two paths, so a test has to read its table before it compiles
  // again.
  ChildResult Compile(std::vector<std::string> kind, const std::string& text) const {
    const std::string source = dir_ + "/source.txt";
    // The unnamed stream closes at the end of this statement, so the whole source is on disk
    // before the child opens it.
    std::ofstream(source, std::ios::binary) << text;
    ChildRun run;
    run.argv = {std::string(ORVENDA_BIN_DIR) + "/orv-postalc"};
    run.argv.insert(run.argv.end(), kind.begin(), kind.end());
    run.argv.push_back(source);
    run.argv.push_back(Output());
    return RunChildProgram(run);
  }
  std::string Output() const { return dir_ + "/table"; }

  std::string dir_;
};

TEST_F(PostalcTest, PrefixTablesHoldEntryNMinusOneForPrefixN) {
  // Prefix 3 is covered by the range and again by its own line, which shows that the last rule
  // wins; "=" stores the prefix number itself.
  const ChildResult r = Compile({"prefix"}, "# comment\n001-003 7   # the first three\n500 =\n003 9\n999 -2\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string table = ReadHostText(Output());
  // 999 entries of two bytes each; there is no entry for prefix 0.
  ASSERT_EQ(table.size(), 1998u);
  EXPECT_EQ(WordAt(table, 0), 7) << "prefix 1";
  EXPECT_EQ(WordAt(table, 2), 7) << "prefix 2";
  EXPECT_EQ(WordAt(table, 4), 9) << "prefix 3: the later rule";
  EXPECT_EQ(WordAt(table, 6), 0) << "prefix 4: no rule";
  EXPECT_EQ(WordAt(table, 2 * 499), 500) << "prefix 500 is its own code";
  EXPECT_EQ(WordAt(table, 2 * 998), -2) << "prefix 999";
}

TEST_F(PostalcTest, ByPrefixFlagAndRecordKinds) {
  // A failed compile must end the test here, since the checks below would otherwise read a missing
  // or earlier table.
  ASSERT_EQ(Compile({"byprefix"}, "000 30\n999 4\n").status, 0);
  std::string table = ReadHostText(Output());
  // This kind has an entry for prefix 0 too, so 1000 words, with prefix 999 at byte 1998.
  ASSERT_EQ(table.size(), 2000u);
  EXPECT_EQ(WordAt(table, 0), 30);
  EXPECT_EQ(WordAt(table, 2 * 999), 4);
  // From zero: prefixes 0 to 998; a rule naming 999 leaves no entry for it.
  ASSERT_EQ(Compile({"fromzero"}, "000 30\n100 4\n995-999 26\n").status, 0);
  table = ReadHostText(Output());
  ASSERT_EQ(table.size(), 1998u);
  EXPECT_EQ(WordAt(table, 0), 30) << "prefix 0";
  EXPECT_EQ(WordAt(table, 2 * 100), 4) << "prefix 100";
  EXPECT_EQ(WordAt(table, 2 * 998), 26) << "prefix 998";
  ASSERT_EQ(Compile({"flags"}, "005 1\n202-205 1\n").status, 0);
  table = ReadHostText(Output());
  // Flags take one byte for each prefix, so the prefix is the offset. 204 lies inside the range
  // 202-205 and 206 just beyond it.
  ASSERT_EQ(table.size(), 1000u);
  EXPECT_EQ(table[5], 1);
  EXPECT_EQ(table[204], 1);
  EXPECT_EQ(table[206], 0);
  // The record kind takes its length as a second word; its rules then name byte offsets, here 0 to
  // 124.
  ASSERT_EQ(Compile({"record", "125"}, "0 1\n124 255\n").status, 0);
  table = ReadHostText(Output());
  ASSERT_EQ(table.size(), 125u);
  EXPECT_EQ(static_cast<unsigned char>(table[0]), 1);
  // Plain char may be signed, and 255 would then compare as -1.
  EXPECT_EQ(static_cast<unsigned char>(table[124]), 255);
}

// ov-rate.tbl: record c, row r, rate k at 180 c + 18 (r - 1) + 6 k, each a
// 6-byte real (1.0 = 81 00 00 00 00 00).
TEST_F(PostalcTest, RateSourcesGiveTwelveRecordsOfTenRowsOfThreeReals) {
  ASSERT_EQ(Compile({"rates"}, "# rates\n0 1 1 0 0.5\n11 10 0 2.0 1.000000  # last\n").status, 0);
  const std::string table = ReadHostText(Output());
  ASSERT_EQ(table.size(), 2160u);
  auto real = [&](std::size_t at) { return table.substr(at, 6); };
  // The length is given because a string built from the literal alone would stop at its first zero
  // byte.
  EXPECT_EQ(real(0), std::string("\x81\0\0\0\0\0", 6));
  EXPECT_EQ(real(6), std::string(6, '\0'));
  EXPECT_EQ(real(12), std::string("\x80\0\0\0\0\0", 6)) << "0.5";
  EXPECT_EQ(real(11 * 180 + 9 * 18 + 6), std::string("\x82\0\0\0\0\0", 6)) << "2.0";
  EXPECT_EQ(real(11 * 180 + 9 * 18 + 12), std::string("\x81\0\0\0\0\0", 6));
  // The search starts after the 18 bytes of category 0, row 1. The last row begins at 11 * 180 + 9
  // * 18 = 2142, but its first rate is 0, so the first byte set is at 2148.
  EXPECT_EQ(table.find_first_not_of('\0', 18), 11u * 180 + 9 * 18 + 6) << "rows not named are 0";
}

TEST_F(PostalcTest, AMalformedSourceIsRefusedWithItsLineAndNothingIsWritten) {
  struct Case {
    std::vector<std::string> kind;
    std::string text;
    std::string error;
  };
  // Each error begins with the colon after the file name. The first case has its fault on the
  // second line, so it also proves that lines are counted.
  const Case cases[] = {
      {{"prefix"}, "001 1\n000 5\n", ":2: \"000\" lies outside 1-999"},
      {{"prefix"}, "1000 5\n", ":1: \"1000\" lies outside 1-999"},
      {{"prefix"}, "010-005 5\n", ":1: \"010-005\" lies outside 1-999"},
      {{"prefix"}, "010\n", ":1: a range and a value are needed"},
      {{"prefix"}, "0x1 4\n", ":1: \"0x1\" is not a number or a range"},
      {{"prefix"}, "010 4a\n", ":1: \"4a\" is not a number"},
      {{"prefix"}, "010 40000\n", ":1: the value 40000 does not fit (-32768 to 32767)"},
      {{"flags"}, "010 256\n", ":1: the value 256 does not fit (0 to 255)"},
      {{"record", "125"}, "125 1\n", ":1: \"125\" lies outside 0-124"},
      {{"record", "125"}, "3 =\n", ":1: \"=\" is for tables only"},
      {{"rates"}, "12 1 0 0 0\n", ":1: the category lies outside 0-11"},
      {{"rates"}, "0 11 0 0 0\n", ":1: the row lies outside 1-10"},
      {{"rates"}, "0 1 0.1234567 0 0\n", ":1: \"0.1234567\" is not a rate in dollars"},
      {{"rates"}, "0 1 -1 0 0\n", ":1: \"-1\" is not a rate in dollars"},
      {{"rates"}, "0 1 0.2 0\n", ":1: a category, a row and three rates are needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Removing any table left by an earlier case makes the check for absence speak for this run
    // alone.
    fs::remove(Output());
    const ChildResult r = Compile(c.kind, c.text);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("source.txt" + c.error), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Output()));
  }
}

// Every table the presort opens is shipped, in its size.
TEST(ShippedPostalTablesTest, EveryTableIsThereInItsSize) {
  struct Table {
    const char* name;
    std::size_t size;
  };
  // 1998 bytes are 999 words, 2000 are 1000 words, and 2160 is 12 categories of 10 rows of 18
  // bytes.
  const Table tables[] = {{"QV.UNQ", 1000},   {"QV.SCF", 1998},    {"qv1.804", 1998},      {"qv23.804", 1998},
                          {"QV.SDT", 1998},   {"QV.SD2", 1998},    {"QV.SD3", 1998},       {"QVP1.804", 1998},
                          {"QVP23.804", 1998}, {"QV.101", 1998},   {"QV.201", 1998},       {"QV.701", 1998},
                          {"ov-blktb.bmc", 2000}, {"QV122.63C", 125}, {"QVXLATE.SCF", 1998},
                          {"QVXLATE.BMC", 1998}, {"ov-rate.tbl", 2160}};
  for (const Table& t : tables) {
    SCOPED_TRACE(t.name);
    const std::string bytes = ReadHostText(std::string(ORVENDA_SHARE_DIR) + "/" + t.name);
    EXPECT_EQ(bytes.size(), t.size);
  }
  // The sample partitions: prefix 100 is in use; 001 and 213 are not, so
  // their pieces are non-USPS.
  const std::string partitions = ReadHostText(std::string(ORVENDA_SHARE_DIR) + "/QV.SDT");
  // The size has to hold before entries are read, because WordAt throws when it goes past the end.
  ASSERT_EQ(partitions.size(), 1998u);
  EXPECT_NE(WordAt(partitions, 2 * 99), 0) << "prefix 100";
  EXPECT_EQ(WordAt(partitions, 2 * 0), 0) << "prefix 1";
  EXPECT_EQ(WordAt(partitions, 2 * 212), 0) << "prefix 213, not in use";
  // The translation tables: an SCF number of 1 to 472 for every prefix in
  // use, 0 for the others; the BMC of prefix n at entry n, as ov-blktb.bmc
  // gives it.
  const std::string scf = ReadHostText(std::string(ORVENDA_SHARE_DIR) + "/QVXLATE.SCF");
  const std::string bmc = ReadHostText(std::string(ORVENDA_SHARE_DIR) + "/QVXLATE.BMC");
  const std::string bmc_groups = ReadHostText(std::string(ORVENDA_SHARE_DIR) + "/ov-blktb.bmc");
  ASSERT_EQ(scf.size(), 1998u);
  ASSERT_EQ(bmc.size(), 1998u);
  ASSERT_EQ(bmc_groups.size(), 2000u);
  for (std::size_t prefix = 1; prefix <= 999; ++prefix) {
    SCOPED_TRACE(prefix);
    const int code = WordAt(scf, 2 * (prefix - 1));
    // The partition table decides which prefixes are in use: a zero there demands a zero SCF
    // number, and anything else a number in range.
    if (WordAt(partitions, 2 * (prefix - 1)) == 0) {
      EXPECT_EQ(code, 0);
    } else {
      EXPECT_GE(code, 1);
      EXPECT_LE(code, 472);
    }
  }
  // Both tables start at prefix 0 here, but QVXLATE.BMC has one entry fewer, so the comparison
  // stops at 998 and entry 999 of ov-blktb.bmc is not compared.
  for (std::size_t prefix = 0; prefix <= 998; ++prefix) EXPECT_EQ(WordAt(bmc, 2 * prefix), WordAt(bmc_groups, 2 * prefix));
}

}  // namespace
