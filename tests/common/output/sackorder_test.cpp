// The sack order file <list>.ORD written from a sack file laid out byte by
// byte: the four output orders, BMC groups with their headers, a bad BMC
// table value, a level without a rate group, and the rate group table.
#include "common/output/sackorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/screen/runstate.h"
#include "tests/common/screen/screen_fixture.h"

namespace {

// One .SCK record: level byte, record count, sack pieces, portion pieces,
// ZIP+4 pieces, first piece (Int3, high byte first), ZIP key.
std::vector<std::uint8_t> SackRecord(std::uint8_t level_byte, int count, int zip_key) {
  std::vector<std::uint8_t> r(15, 0);
  r[0] = level_byte;
  r[1] = static_cast<std::uint8_t>(count);
  PutWord(r, 2, count > 0 ? 10 * count : 0);
  PutWord(r, 4, 10);
  PutBigEndian3(r, 8, 0);
  for (int i = 0; i < 4; ++i) r[11 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(zip_key >> (8 * i));
  return r;
}

std::vector<std::int32_t> OrderValues(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int32_t> values;
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    values.push_back(static_cast<std::int32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                               (static_cast<std::uint32_t>(bytes[at + 3]) << 24)));
  }
  return values;
}

class SackOrderTest : public ScreenTest {
 protected:
  // A Second or Third Class sack file of six sacks in seven records:
  //   0  5-digit (pack 2, code 3)    ZIP key 10005   rate group 2
  //   1  3-digit (pack 3, code 4)    ZIP key 10000   rate group 3, two records
  //   3  carrier route (code 1)      ZIP key 10003   rate group 1
  //   4  mixed states (code 8)       ZIP key 10201   rate group 4
  //   5  non-USPS (code 9)           ZIP key 0       rate group 4
  //   6  SCF (pack 4, code 6)        ZIP key 10100   rate group 3
  void WriteSecondClassSacks() {
    std::vector<std::uint8_t> file;
    for (const auto& r : {SackRecord(0x23, 1, 10005), SackRecord(0x34, 2, 10000), SackRecord(0x34, 0, 10000),
                          SackRecord(0x11, 1, 10003), SackRecord(0x68, 1, 10201), SackRecord(0x09, 1, 0),
                          SackRecord(0x46, 1, 10100)}) {
      Append(file, r);
    }
    WriteWorkFile("ALIST.SCK", file);
  }
  // ov-blktb.bmc with the given entries, all others 0.
  void WriteBmcTable(std::initializer_list<std::pair<int, int>> entries) {
    std::vector<std::uint8_t> table(2000, 0);
    for (const auto& [index, value] : entries) PutWord(table, static_cast<std::size_t>(2 * index), value);
    WriteWorkFile("ov-blktb.bmc", table);
  }
  SackOrderOutcome Write(int order, SackOrderMode mode = SackOrderMode::SecondOrThirdClass) {
    SackOrderJob job;
    job.SackFile = "ALIST.SCK";
    job.OrderFile = "ALIST.ORD";
    job.BmcReportFile = "ALIST.bmc";
    job.OutputOrder = order;
    job.Mode = mode;
    return WriteSackOrderFile(job);
  }
  std::vector<std::int32_t> Order() const { return OrderValues(ReadWorkFile("ALIST.ORD")); }
};

TEST_F(SackOrderTest, EachOutputOrderListsEverySackOnce) {
  WriteSecondClassSacks();
  WriteBmcTable({{0, 0}, {100, 30}, {101, 5}});
  struct Case {
    int order;
    std::vector<std::int32_t> expected;
    const char* note;
  };
  const Case cases[] = {
      {1, {3, 0, 1, 6, 4, 5}, "rate groups 1, 2, 3 (by 3-digit prefix), 4"},
      {2, {1, 3, 0, 6, 5, 4}, "ZIP order: 10000, 10003, 10005, 10100, then the mixed sacks keyed 100,000 + ZIP"},
      {3, {-30, 3, 1, 0, -5, 6, -31, 5, 4}, "BMC groups 30 down to 0, each in reverse file order"},
      {4, {6, 5, 4, 3, 1, 0}, "the reverse of the sack file"},
      {7, {3, 0, 1, 6, 4, 5}, "an order outside 1 to 4 is sack level order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const SackOrderOutcome outcome = Write(c.order);
    ASSERT_EQ(outcome.Result, SackOrderResult::Written) << outcome.Text;
    EXPECT_EQ(outcome.Sacks, 6);
    EXPECT_EQ(Order(), c.expected);
  }
}

TEST_F(SackOrderTest, ASackWithABadBmcValueIsLeftOutAndReported) {
  WriteSecondClassSacks();
  WriteBmcTable({{0, 0}, {100, 30}, {101, 31}});
  const SackOrderOutcome outcome = Write(3);
  ASSERT_EQ(outcome.Result, SackOrderResult::Written) << outcome.Text;
  EXPECT_EQ(outcome.BadBmcSacks, 1);
  EXPECT_EQ(Order(), (std::vector<std::int32_t>{-30, 3, 1, 0, -31, 5, 4}));
  const std::vector<std::uint8_t> report = ReadWorkFile("ALIST.bmc");
  EXPECT_EQ(std::string(report.begin(), report.end()),
            " Index    ZIP Code  Table Value\r\n"
            "-------------------------------\r\n"
            "  101   10100      31\r\n");
}

TEST_F(SackOrderTest, WithoutBadValuesNoReportIsMade) {
  WriteSecondClassSacks();
  WriteBmcTable({{100, 1}, {101, 2}});
  ASSERT_EQ(Write(3).Result, SackOrderResult::Written);
  EXPECT_TRUE(ReadWorkFile("ALIST.bmc").empty());
  EXPECT_EQ(Order(), (std::vector<std::int32_t>{-2, 6, -1, 3, 1, 0, -31, 5, 4}));
}

TEST_F(SackOrderTest, ALevelWithoutARateGroupIsOrderedWithGroupFour) {
  // First Class: level code 0 is in no rate group; 8 is in group 4, 4 in 3.
  std::vector<std::uint8_t> file;
  for (const auto& r : {SackRecord(0x60, 1, 10001), SackRecord(0x34, 1, 10000), SackRecord(0x68, 1, 10200)}) {
    Append(file, r);
  }
  WriteWorkFile("ALIST.SCK", file);
  ASSERT_EQ(Write(1, SackOrderMode::FirstClass).Result, SackOrderResult::Written);
  EXPECT_EQ(Order(), (std::vector<std::int32_t>{1, 0, 2}));
  // No message file here: the status line names message 172.
  EXPECT_NE(RowBytes(25).find("Message 172"), std::string::npos) << RowBytes(25);
}

TEST_F(SackOrderTest, FilesThatCannotServeAreRefusedAndNothingIsWritten) {
  WriteBmcTable({});
  EXPECT_EQ(Write(1).Result, SackOrderResult::NoSackFile);
  WriteWorkFile("ALIST.SCK", std::vector<std::uint8_t>(16, 0));
  EXPECT_EQ(Write(1).Result, SackOrderResult::DamagedSackFile);
  WriteSecondClassSacks();
  WriteWorkFile("ov-blktb.bmc", std::vector<std::uint8_t>(1999, 0));
  EXPECT_EQ(Write(3).Result, SackOrderResult::NoBmcTable);
  EXPECT_TRUE(ReadWorkFile("ALIST.ORD").empty());
}

TEST_F(SackOrderTest, F10WhileReadingCancelsTheOrderFile) {
  WriteSecondClassSacks();
  // F10 waits in the keyboard buffer; message 20 is answered "Y".
  std::filesystem::copy_file(std::string(ORVENDA_SHARE_DIR) + "/QV-ERROR.MSG", home_->Work("QV-ERROR.MSG"));
  ASSERT_EQ(OpenMessageFile(), 0);
  KeysFromFile("Y");
  Type({ExtKey(kKeyF10)});
  const SackOrderOutcome outcome = Write(1);
  EXPECT_EQ(outcome.Result, SackOrderResult::Cancelled);
  EXPECT_TRUE(RunFlags.RunCancelled);
  EXPECT_TRUE(ReadWorkFile("ALIST.ORD").empty());
  RunFlags.RunCancelled = false;
}

TEST(SackRateGroupTest, EachLevelHasAtMostOneGroupAndTheTableMatchesItsRows) {
  struct Row {
    SackOrderMode mode;
    std::vector<std::vector<int>> groups;  // levels of groups 1 to 4
  };
  const Row rows[] = {
      {SackOrderMode::PackageOrTrayBased, {{1, 2, 10}, {3, 12, 13, 14, 15}, {4, 5, 6, 7}, {0, 8, 9, 11}}},
      {SackOrderMode::Flats, {{1, 2, 10}, {3}, {4, 5, 7, 12}, {8, 9}}},
      {SackOrderMode::FirstClass, {{1, 2, 10}, {3, 11, 12, 14, 15}, {4, 5, 7}, {8, 9, 13}}},
      {SackOrderMode::SecondOrThirdClass, {{1, 2, 10}, {3, 12, 15}, {4, 6, 11}, {5, 8, 9}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.mode));
    std::set<int> listed;
    for (std::size_t g = 0; g < row.groups.size(); ++g) {
      for (int level : row.groups[g]) {
        EXPECT_TRUE(listed.insert(level).second) << "level " << level << " twice";
        EXPECT_EQ(SackRateGroup(row.mode, level), static_cast<int>(g + 1)) << "level " << level;
      }
    }
    for (int level = 0; level < 16; ++level) {
      if (!listed.count(level)) {
        EXPECT_EQ(SackRateGroup(row.mode, level), 0) << "level " << level;
      }
    }
    EXPECT_EQ(SackRateGroup(row.mode, 16), 0);
    EXPECT_EQ(SackRateGroup(row.mode, -1), 0);
  }
}

TEST(SackOrderListTest, EqualKeysKeepTheirInsertionOrder) {
  SackOrderList list;
  InsertSorted(7, 200, list);
  InsertSorted(3, 100, list);
  InsertSorted(9, 200, list);
  InsertSorted(1, 200, list);
  std::vector<std::int32_t> records;
  for (const auto& [key, record] : list) records.push_back(record);
  EXPECT_EQ(records, (std::vector<std::int32_t>{3, 7, 9, 1}));
}

TEST(UniqueZipPrefixFlagTest, OnlyPrefixesOneTo999HaveAFlag) {
  SackOrder.UniqueZipTable.fill(0);
  SackOrder.UniqueZipTable[5] = 1;
  SackOrder.UniqueZipTable[0] = 1;
  SackOrder.UniqueZipTable[999] = 1;
  EXPECT_EQ(UniqueZipPrefixFlag(501), 1);
  EXPECT_EQ(UniqueZipPrefixFlag(99950), 1);
  EXPECT_EQ(UniqueZipPrefixFlag(12), 0) << "prefix 0";
  EXPECT_EQ(UniqueZipPrefixFlag(100000), 0) << "prefix 1000";
  EXPECT_EQ(UniqueZipPrefixFlag(-500), 0);
  SackOrder.UniqueZipTable.fill(0);
}

}  // namespace
