// OV-BDZNE: the zone table's file layouts and text import in process, and
// the program run headless through the launcher (a fixture stands in for
// the label program that starts it and that it hands back to): a table
// typed into the grid as 168 ranges and the same ranges imported from a
// text file give the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <string>

#include "postal/zonetable.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace {

namespace fs = std::filesystem;
using namespace postal;

// A prefix as three digits.
std::string Prefix(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", n);
  return text;
}

ZoneEntry Entry(const char* low, const char* high, const char* zone) { return ZoneEntry{low, high, zone}; }

bool SameEntry(const ZoneEntry& a, const ZoneEntry& b) {
  return a.LowPrefix == b.LowPrefix && a.HighPrefix == b.HighPrefix && a.Zone == b.Zone;
}

TEST(ZoneTableImport, LinesGiveTheirEntries) {
  struct Case {
    const char* line;
    std::vector<ZoneEntry> entries;
    const char* note;
  };
  const Case cases[] = {
      {"001-005...1 006=2", {Entry("001", "005", "1"), Entry("006", "006", "2")}, "range and single prefix"},
      {"010-019 . 3   020 = 4", {Entry("010", "019", "3"), Entry("020", "020", "4")}, "blanks around the marks"},
      {"Zones from the post office", {}, "a line without items"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    ZoneTable table{};
    EXPECT_TRUE(ImportZoneLine(c.line, table));
    for (std::size_t i = 0; i < c.entries.size(); ++i) EXPECT_TRUE(SameEntry(table[i], c.entries[i])) << i;
    EXPECT_TRUE(table[c.entries.size()].LowPrefix.empty());
  }
}

TEST(ZoneTableImport, MoreThan168ItemsFillTheTable) {
  ZoneTable table{};
  // 17 lines of 10 items: the table is full after the 168th.
  bool room = true;
  for (int line = 0; line < 17 && room; ++line) {
    std::string text;
    for (int i = 0; i < 10; ++i) text += Prefix(line * 10 + i) + "=1 ";
    room = ImportZoneLine(text, table);
  }
  EXPECT_FALSE(room);
  EXPECT_EQ(table[167].LowPrefix, "167");
}

TEST(ZoneTableFiles, LayoutAndLookup) {
  ZoneTable table{};
  table[0] = Entry("001", "005", "1");
  table[1] = Entry("004", "006", "2");  // overlaps: the later entry wins
  table[2] = Entry("010", "005", "3");  // high below low: left out
  const std::string bytes = EncodeZoneTable(table);
  ASSERT_EQ(bytes.size(), 1680u);
  EXPECT_EQ(bytes.substr(0, 10), std::string("\x03" "001" "\x03" "005" "\x01" "1", 10));
  EXPECT_EQ(bytes[30], 0) << "an empty entry has an empty low prefix";
  EXPECT_TRUE(SameEntry(DecodeZoneTable(bytes)[1], table[1]));
  const ZoneByPrefix zones = BuildZoneByPrefix(table);
  EXPECT_EQ(zones[0], 0);
  EXPECT_EQ(zones[3], 1);
  EXPECT_EQ(zones[4], 2);
  EXPECT_EQ(zones[6], 2);
  EXPECT_EQ(zones[7], 0);
  EXPECT_EQ(zones[8], 0) << "010-005 gives nothing";
}

// --- whole runs ----------------------------------------------------------------------


class ZoneTableRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(programs_);
    fs::create_symlink(std::string(ORVENDA_TEST_BIN_DIR) + "/fx_chain_a", programs_ + "/ov-main");
    fs::create_symlink(std::string(ORVENDA_TEST_BIN_DIR) + "/fx_chain_b", programs_ + "/ov-labrp");
    fs::create_symlink(std::string(ORVENDA_BIN_DIR) + "/ov-bdzne", programs_ + "/ov-bdzne");
  }

  ChildResult Launch(const std::string& keys) {
    const std::string key_file = home_.root() + "/keys.txt";
    std::ofstream(key_file) << keys << "\n";
    fs::remove(home_.Work("fxlog.txt"));
    ChildRun run;
    run.argv = {std::string(ORVENDA_BIN_DIR) + "/orvenda"};
    run.cwd = home_.root();
    run.env = {{"ORVENDA_HEADLESS", "1"},      {"ORVENDA_PROGRAM_DIR", programs_}, {"ORVENDA_KEYS", key_file},
               {"ORVENDA_VIDEO", std::nullopt}, {"ORVENDA_HOME", home_.root()},     {"FX_NEXT", "OV-BDZNE.EXE"}};
    run.timeout_s = 120;
    ChildResult result = RunChildProgram(run);
    EXPECT_FALSE(result.timed_out) << "the run did not end";
    return result;
  }

  std::string Work(const std::string& name) const { return home_.Work(name); }
  std::vector<std::string> Started() const {
    std::vector<std::string> names;
    for (const std::string& line : SplitLines(ReadHostText(Work("fxlog.txt")))) names.push_back(line.substr(0, line.find(' ')));
    return names;
  }

  TempHome home_;
  std::string programs_ = home_.root() + "/programs";
};

// The ranges of the runs: entry i covers the five prefixes from 5i + 1 and
// has zone i mod 8 + 1.
TEST_F(ZoneTableRun, TypedAndImportedTablesGiveTheSameFiles) {
  // Typed: F4 edits; each part fills and moves on; F2 ends the grid, F2
  // saves under the default name, then the origin ZIP.
  std::string typed = "F4\n";
  std::string text = "Zone chart of the origin office\r\n";
  for (int i = 0; i < kZoneEntries; ++i) {
    const std::string low = Prefix(5 * i + 1), high = Prefix(5 * i + 5), zone = std::to_string(i % 8 + 1);
    typed += "\"" + low + high + zone + "\"\n";
    text += low + "-" + high + "..." + zone + (i % 4 == 3 ? "\r\n" : "  ");
  }
  typed += "F2 F2 Return \"12345\" Return";
  ChildResult r = Launch(typed);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Started(), (std::vector<std::string>{"ov-main", "ov-labrp"})) << "back to the label program";
  const std::string table = ReadHostText(Work("QV-ZNTBL"));
  const std::string zones = ReadHostText(Work("QV-ZONES.BLK"));
  ASSERT_EQ(table.size(), 1680u);
  ASSERT_EQ(zones.size(), 1000u);
  EXPECT_EQ(table.substr(1670, 10), std::string("\x03" "836" "\x03" "840" "\x01" "8", 10)) << "the last entry";
  EXPECT_EQ(zones[1], 1);
  EXPECT_EQ(zones[840], 8);
  EXPECT_EQ(zones[841], 0);
  EXPECT_EQ(ReadHostText(Work("QV-2CORG.TBL")), "12345\r\n");

  // Imported: F3, the text file entry of the popup, the file's name; F2
  // leaves the grid it is shown in, F2 saves.
  fs::remove(Work("QV-ZNTBL"));
  fs::remove(Work("QV-ZONES.BLK"));
  std::ofstream(Work("ZONES.TXT"), std::ios::binary) << text;
  r = Launch("F3 Down Return \"ZONES.TXT\" Return F2 F2 Return Return");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadHostText(Work("QV-ZNTBL")), table);
  EXPECT_EQ(ReadHostText(Work("QV-ZONES.BLK")), zones);
}

// A missing text file gives message 132 and no table: save is refused, the
// program stays in its menu until it is left.
TEST_F(ZoneTableRun, MissingTextFileLeavesNoTable) {
  const ChildResult r = Launch("F3 Down Return \"NOSUCH.TXT\" Return Return F2 F10");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(Work("QV-ZNTBL")));
  EXPECT_FALSE(fs::exists(Work("QV-ZONES.BLK")));
}

}  // namespace
