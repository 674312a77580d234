// OV-MAIN, the main menu: whole runs through the launcher on a fresh data
// home (headless, driven by batch scripts or key files), the installation
// a first start makes, and the checks and codes of the menus in process.
//
// Programs the main menu chains to are played by fx_dir_snapshot, which
// keeps a copy of QV-DIR.3 as it was handed over and goes back to OV-MAIN.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/listdata/btree.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/listdata/passwords.h"
#include "common/screen/definitions.h"
#include "common/screen/records.h"
#include "main/mainmenu.h"
#include "main/presortwindow.h"
#include "platform/settings.h"
#include "tests/common/screen/screen_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace fs = std::filesystem;

namespace {

using namespace ovmain;

const std::string kLauncher = std::string(ORVENDA_BIN_DIR) + "/orvenda";
const std::string kMainProgram = std::string(ORVENDA_BIN_DIR) + "/ov-main";
const std::string kSnapshot = std::string(ORVENDA_TEST_BIN_DIR) + "/fx_dir_snapshot";

std::string ReadFile(const std::string& path) { return ReadHostText(path); }
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Offsets of QV-DIR.3 records as the list directory's format lays them out.
constexpr std::size_t kRecord = 188;
constexpr std::size_t kScriptActiveAt = 114;
constexpr std::size_t kScriptLineAt = 115;
constexpr std::size_t kActiveListAt = 2;
constexpr std::size_t kNextProgramAt = 65;
constexpr std::size_t kReportModeAt = 84;
constexpr std::size_t kPasswordAt = 41;
constexpr std::size_t kFunctionCodeAt = 133;

int Word(const std::string& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}
std::string Text(const std::string& bytes, std::size_t at) {
  return bytes.substr(at + 1, static_cast<std::uint8_t>(bytes[at]));
}

// A data home without C:\ORVENDA, so the launcher's first start installs
// the suite; the programs stand in a folder of their own: OV-MAIN itself,
// the snapshot fixture for the programs it chains to.
class MainProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(home_.Work(""));
    fs::create_directories(programs_);
    fs::create_symlink(kMainProgram, programs_ + "/ov-main");
    for (const char* program : {"ov-bulka", "ov-labrp", "ov-lbdef", "ov-merge", "ov-trnsf"}) {
      fs::create_symlink(kSnapshot, programs_ + "/" + program);
    }
  }

  // A run of the suite; with keys the run ends at the program the main menu
  // chains to (every start of OV-MAIN would read the key file afresh), a
  // script run goes back to OV-MAIN from there.
  ChildResult Launch(const std::vector<std::string>& arguments, const std::string& keys = "F10") {
    ChildRun run;
    run.argv = {kLauncher};
    run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
    const std::string key_file = home_.root() + "/keys.txt";
    WriteFile(key_file, keys + "\n");
    run.env = {{"ORVENDA_HEADLESS", "1"},
               {"ORVENDA_PROGRAM_DIR", programs_},
               {"ORVENDA_VIDEO", std::nullopt},
               {"ORVENDA_KEYS", key_file},
               {"ORVENDA_HOME", home_.root()}};
    if (!keys.empty()) run.env.push_back({"FX_SNAPSHOT_NEXT", ""});
    run.cwd = start_dir_;
    ChildResult result = RunChildProgram(run);
    EXPECT_FALSE(result.timed_out);
    return result;
  }
  // Installs the suite (the first start) and stops at the main menu.
  void Install() {
    const ChildResult r = Launch({});
    ASSERT_EQ(r.status, 0) << r.err;
  }

  std::string Work(const std::string& name) const { return home_.Work(name); }
  std::string Directory() const { return ReadFile(Work("QV-DIR.3")); }
  std::string Entry(int n) const { return Directory().substr(static_cast<std::size_t>(n) * kRecord, kRecord); }
  void PatchDirectory(std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    std::string dir = Directory();
    for (std::uint8_t b : bytes) dir[at++] = static_cast<char>(b);
    WriteFile(Work("QV-DIR.3"), dir);
  }
  std::string HandOverName() const {
    const std::string segment = ReadFile(home_.root() + "/run/video.seg");
    if (segment.size() < 4020) return "(no segment)";
    return segment.substr(4001, static_cast<std::uint8_t>(segment[4000]));
  }
  std::string ScreenText() const {
    const std::string segment = ReadFile(home_.root() + "/run/video.seg");
    std::vector<std::uint8_t> cells(4096, 0);
    std::copy_n(segment.begin(), std::min<std::size_t>(segment.size(), cells.size()), cells.begin());
    return DumpVideoText(cells.data(), false);
  }
  // The characters of `count` cells from a column and row (from 1) of the
  // screen the run left.
  std::string ScreenCells(int column, int row, int count) const {
    const std::string segment = ReadFile(home_.root() + "/run/video.seg");
    std::string text;
    for (int i = 0; i < count; ++i) {
      const std::size_t at = static_cast<std::size_t>(((row - 1) * 80 + column - 1 + i) * 2);
      text += at < segment.size() ? segment[at] : '\0';
    }
    return text;
  }
  std::vector<std::string> Started() const {
    std::vector<std::string> names;
    for (const std::string& line : SplitLines(ReadFile(Work("fxlog.txt")))) names.push_back(line.substr(0, line.find(' ')));
    return names;
  }
  // What the program chained to was handed: its n-th copy of QV-DIR.3.
  std::string Snapshot(const std::string& program, int n) const {
    return ReadFile(Work(program + "-" + std::to_string(n) + ".DIR"));
  }

  TempHome home_;
  std::string programs_ = home_.root() + "/programs";
  std::string start_dir_ = home_.root();
};

// --- the first start --------------------------------------------------------------

// A QV-DIR.3 record as the list directory format lays it out, built byte by
// byte from the values a new installation puts there.
struct EntryBytes {
  std::string bytes = std::string(kRecord, '\0');
  void Put(std::size_t at, std::initializer_list<int> values) {
    for (int v : values) bytes[at++] = static_cast<char>(v);
  }
  void PutText(std::size_t at, std::string_view text) {
    bytes[at] = static_cast<char>(text.size());
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at) + 1);
  }
};

std::string ExpectedPresortEntry() {
  EntryBytes e;
  e.PutText(0, "Demo Test List - Presort");
  e.Put(31, {'C', '0'});
  e.PutText(33, "PRESORT");
  e.Put(52, {0xA5, 0x82});                          // created day 33445
  e.Put(87, {12, 0, 5, 0, 14, 0, 5, 0});            // index 1: (12, 5, 0), (14, 5, 0)
  e.Put(123, {6, 0});                               // layout 6
  e.Put(127, {4, 0, 0, 0, 0xFF, 0xFF, 0, 0});  // label 4, report 0, no form, function 0
  e.Put(135, {0x00, 0x05, 0xCE, 0, 0, 0});          // 1,486 records, none deleted
  // Record length, key length (ZIP 5 + route 5, the key of its index), indexes.
  e.Put(141, {108, 0, 10, 0, 1, 0});
  e.Put(148, {1, 1});                               // ZIP order index, byte 149
  e.Put(159, {1, 0, 0, 0});                         // the words at 159 and 161
  e.Put(171, {1, 1});                               // city flag, ZIP key index
  return e.bytes;
}

std::string ExpectedMaintenanceEntry() {
  EntryBytes e;
  e.PutText(0, "Demo Test List - Maintenance");
  e.Put(31, {'C', '0'});
  e.PutText(33, "MAINT");
  e.Put(52, {0xA5, 0x82});
  e.Put(87, {6, 0, 15, 0, 4, 0, 10, 0});              // index 1: (6, 15, 0), (4, 10, 0)
  e.Put(99, {2, 0, 15, 0});                           // index 2: (2, 15, 0)
  e.Put(111, {6, 0, 12, 1, 2, 0, 13, 1, 16, 0, 5, 0});  // index 3: (6, 12, 1), (2, 13, 1), (16, 5, 0)
  e.Put(123, {1, 0});
  e.Put(127, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0});
  e.Put(135, {0x00, 0x00, 0x0F, 0, 0, 0});
  e.Put(141, {167, 0, 53, 0, 3, 0});
  e.Put(159, {1, 0, 0, 0});
  e.Put(171, {1, 0});
  return e.bytes;
}

std::string ExpectedDirectoryHeader() {
  EntryBytes e;
  e.Put(0, {2, 0, 1, 0});  // two lists, the first active
  e.PutText(46, "7.35d");
  e.Put(80, {8, 16});      // mouse steps
  e.Put(109, {'B', 'C'});  // the last floppy and hard drives of the data home
  return e.bytes;
}

TEST_F(MainProgramRun, FirstStartInstallsTheSuiteWithTheSampleLists) {
  fs::remove(programs_ + "/ov-main");  // the set-up alone
  const ChildResult r = Launch({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "OV-MAIN is not built yet\n");

  const std::string dir = Directory();
  ASSERT_EQ(dir.size(), 3 * kRecord);
  EXPECT_EQ(dir.substr(0, kRecord), ExpectedDirectoryHeader());
  EXPECT_EQ(dir.substr(kRecord, kRecord), ExpectedPresortEntry());
  EXPECT_EQ(dir.substr(2 * kRecord, kRecord), ExpectedMaintenanceEntry());

  // Every other file of the build's share folder arrives as it is.
  int copied = 0;
  for (const fs::directory_entry& file : fs::directory_iterator(ORVENDA_SHARE_DIR)) {
    const std::string name = file.path().filename().string();
    if (name == "QV-DIR.3" || name.starts_with(".")) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(Work(name)), ReadFile(file.path().string()));
    ++copied;
  }
  EXPECT_GE(copied, 18);
  EXPECT_EQ(ReadFile(Work("ORVNDA.CFG")), "C:\r\n\\ORVENDA\r\nC\r\n");
}

// The coding product's resident interface is never there; when both of its
// programs are, the start screen says it could not be installed.
std::string CenteredIn20(const std::string& text) {
  const std::size_t left = (20 - text.size()) / 2;
  return std::string(left, ' ') + text + std::string(20 - left - text.size(), ' ');
}

TEST_F(MainProgramRun, AnEmptyStartScreenImageIsNamedOnTheErrorScreenAndInTheHistory) {
  Install();
  WriteFile(Work("QV-CMPTR.SCR"), "");
  fs::remove(Work("ERROR.HST"));
  const std::string key_file = home_.root() + "/keys.txt";
  WriteFile(key_file, "F10\n");
  ChildRun run;
  run.argv = {kMainProgram};
  run.env = {{"ORVENDA_HEADLESS", "1"},
             {"ORVENDA_VIDEO", std::nullopt},
             {"ORVENDA_KEYS", key_file},
             {"ORVENDA_HOME", home_.root()}};
  run.cwd = Work("");
  const ChildResult r = RunChildProgram(run);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 100) << "the program ends through the error handler";
  const std::vector<std::string> lines = SplitLines(ReadFile(Work("ERROR.HST")));
  ASSERT_EQ(lines.size(), 2u) << ReadFile(Work("ERROR.HST"));
  EXPECT_EQ(lines[0].substr(0, 10), "7.35d 100 ");
  EXPECT_EQ(lines[1], "7.35d  QV-CMPTR.SCR Is Empty: The Start Screen Needs 4000 Bytes, It Holds 0\r");
}


TEST_F(MainProgramRun, StartScreenTellsACodingProductThatDidNotInstall) {
  Install();
  struct Case {
    std::vector<std::string> programs;
    bool unable;
    const char* note;
  };
  const Case cases[] = {
      {{}, false, "no coding product"},
      {{"QP.EXE"}, false, "one of its programs alone"},
      {{"QP.EXE", "QPCSYSDT.EXE"}, true, "both programs, no resident interface"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    for (const char* name : {"QP.EXE", "QPCSYSDT.EXE"}) fs::remove(Work(name));
    for (const std::string& name : c.programs) WriteFile(Work(name), "MZ");
    const ChildResult r = Launch({}, "");
    EXPECT_EQ(r.status, 3);  // the keys ran out at the main menu
    EXPECT_EQ(ScreenCells(49, 3, 13), "Version 7.35d");
    EXPECT_EQ(ScreenCells(10, 19, 20) == CenteredIn20("Unable To Install"), c.unable) << ScreenText();
    EXPECT_EQ(ScreenCells(10, 20, 20) == CenteredIn20("Rutex"), c.unable) << ScreenText();
  }
}

TEST_F(MainProgramRun, SampleListsHoldTheirRecordsLayoutsLabelAndIndexes) {
  Install();
  struct ListFiles {
    std::string name;
    int layout;
    int record_length;
    int records;
    int indexes;
  };
  const ListFiles lists[] = {{"0PRESORT", 6, 108, 1486, 1}, {"0MAINT", 1, 167, 15, 3}};
  const std::string layouts = ReadFile(Work("QV86.LAY"));
  int entry_number = 0;
  for (const ListFiles& list : lists) {
    SCOPED_TRACE(list.name);
    int key_lengths = 0;
    // Layout header: record length at 115, own number at 117.
    const std::string layout = layouts.substr(static_cast<std::size_t>(list.layout) * 125, 125);
    EXPECT_EQ(Word(layout, 115), list.record_length);
    EXPECT_EQ(Word(layout, 117), list.layout);
    // Data file: record 0 with an empty free list, then the records.
    const std::string data = ReadFile(Work(list.name + ".DAT"));
    ASSERT_EQ(data.size(), static_cast<std::size_t>((list.records + 1) * list.record_length));
    EXPECT_EQ(data.substr(0, 6), std::string("\xFF\xFF\xFF\0\0\0", 6));
    for (int n = 1; n <= list.records; ++n) {
      ASSERT_EQ(data.substr(static_cast<std::size_t>(n * list.record_length), 3), std::string(3, '\0')) << n;
    }
    // Each index holds one entry a record, in key order.
    for (int k = 1; k <= list.indexes; ++k) {
      std::string host = Work(list.name + ".ID" + std::to_string(k));
      ASSERT_TRUE(fs::exists(host)) << k;
      IndexFile index;
      std::uint32_t record = 0;
      std::string key;
      std::string previous;
      int count = 0;
      std::set<std::uint32_t> records;
      // The key length is the page size's: 32 x (key length + 7) + 5.
      const std::string bytes = ReadFile(host);
      std::uint32_t page_size = 0;
      for (int length = 1; length <= 30; ++length) {
        if (bytes.size() % IndexRecordSize(length) == 0) page_size = IndexRecordSize(length);
      }
      ASSERT_NE(page_size, 0u);
      key_lengths += static_cast<int>((page_size - 5) / 32 - 7);
      ASSERT_EQ(OpenIndexFile(index, "C:\\ORVENDA\\" + list.name + ".ID" + std::to_string(k),
                              static_cast<int>((page_size - 5) / 32 - 7), true),
                IndexStatus::kOk);
      while (NextIndexEntry(index, record, key) == IndexStatus::kOk) {
        EXPECT_LE(previous, key);
        previous = key;
        records.insert(record);
        ++count;
      }
      (void)CloseIndexFile(index);
      EXPECT_EQ(count, list.records) << "index " << k;
      EXPECT_EQ(static_cast<int>(records.size()), list.records) << "index " << k;
    }
    // The directory entry's total key length (offset 143) is that of its indexes.
    EXPECT_EQ(Word(Entry(++entry_number), 143), key_lengths);
  }
  // Label format 4 belongs to layout 6 and prints name, address, city,
  // state and ZIP+4: list fields of layout 6 by their record positions.
  DefinitionHeader label;
  ASSERT_EQ(LoadScreen(label, -4, "QV86.LAB", "QV86FLD.LAB"), LoadScreenStatus::Loaded);
  EXPECT_EQ(label.LayoutNumber, 6);
  std::vector<int> positions;
  WalkFieldRing(label.FieldRing, [&positions](DefinitionField* item) {
    if (item->Kind == kInputItem) positions.push_back(item->RecordOffset);
    return false;
  });
  FreeScreenFields(label, 0);
  DefinitionHeader layout;
  ASSERT_TRUE(LoadListLayout(layout, 6));
  std::vector<int> wanted;  // first and last name, address, city, state, ZIP+4
  int field = 0;
  WalkFieldRing(layout.FieldRing, [&](DefinitionField* node) {
    if (node->Kind != kInputItem) return false;
    ++field;
    if (field <= 5 || field == 12) wanted.push_back(node->RecordOffset);
    return false;
  });
  FreeScreenFields(layout, 0);
  EXPECT_EQ(positions, wanted);
}

// The presort list is spread so that a presort reaches every level: a
// carrier route of 125 names, a ZIP of 125 whose routes are all smaller, a
// 3-digit prefix of 125 whose ZIPs are smaller, a state of 125 whose
// prefixes are smaller, a residual over many prefixes, names outside the
// USPS, most of them with ZIP+4.
TEST_F(MainProgramRun, PresortSampleReachesEverySackLevel) {
  Install();
  DefinitionHeader layout;
  ASSERT_TRUE(LoadListLayout(layout, 6));
  std::map<int, DefinitionField> fields;
  int n = 0;
  WalkFieldRing(layout.FieldRing, [&](DefinitionField* node) {
    if (node->Kind == kInputItem) fields[++n] = *node;
    return false;
  });
  FreeScreenFields(layout, 0);
  ASSERT_EQ(n, 14);
  EXPECT_EQ(fields[12].FieldType, FieldTypeCode(FieldType::ZipPlus4Field));
  EXPECT_EQ(fields[14].FieldType, FieldTypeCode(FieldType::CarrierRouteField));
  auto value = [&fields](const std::string& record, int k) {
    return record.substr(static_cast<std::size_t>(fields[k].RecordOffset - 1), fields[k].Length);
  };

  const std::string data = ReadFile(Work("0PRESORT.DAT"));
  std::map<std::string, int> by_route, by_zip, by_prefix, by_state;
  std::map<std::string, std::set<std::string>> routes_of_zip, zips_of_prefix, prefixes_of_state;
  int foreign = 0, zip4 = 0;
  for (std::size_t at = 108; at + 108 <= data.size(); at += 108) {
    const std::string record = data.substr(at, 108);
    const std::string zip = value(record, 12);
    const std::string zip5 = zip.substr(0, 5);
    if (zip5.find_first_not_of("0123456789") != std::string::npos) {
      ++foreign;
      continue;
    }
    if (zip[5] == '-') ++zip4;
    const std::string route = zip5 + value(record, 14);
    const std::string prefix = zip5.substr(0, 3);
    const std::string state = value(record, 5);
    ++by_route[route];
    ++by_zip[zip5];
    ++by_prefix[prefix];
    ++by_state[state];
    routes_of_zip[zip5].insert(route);
    zips_of_prefix[prefix].insert(zip5);
    prefixes_of_state[state].insert(prefix);
  }
  auto all_below = [](const std::set<std::string>& parts, std::map<std::string, int>& counts) {
    return std::all_of(parts.begin(), parts.end(), [&counts](const std::string& p) { return counts[p] < 125; });
  };
  auto any_level = [&](std::map<std::string, int>& counts, std::map<std::string, std::set<std::string>>& parts,
                       std::map<std::string, int>& part_counts) {
    return std::any_of(counts.begin(), counts.end(), [&](const auto& c) {
      return c.second >= 125 && all_below(parts[c.first], part_counts);
    });
  };
  EXPECT_TRUE(std::any_of(by_route.begin(), by_route.end(), [](const auto& c) { return c.second >= 125; }));
  EXPECT_TRUE(any_level(by_zip, routes_of_zip, by_route)) << "5-digit";
  EXPECT_TRUE(any_level(by_prefix, zips_of_prefix, by_zip)) << "3-digit";
  EXPECT_TRUE(any_level(by_state, prefixes_of_state, by_prefix)) << "state";
  EXPECT_GE(by_prefix.size(), 60u);
  EXPECT_GT(foreign, 0);
  const int usps = 1486 - foreign;
  EXPECT_GT(zip4 * 100, usps * 60);
  EXPECT_LT(zip4 * 100, usps * 90);
}

// --- batch scripts ----------------------------------------------------------------

// [MAIN] starts on line 5 of the script; each presort hands over to the
// presort program, and OV-MAIN resumes [MAIN] after the line it left.
constexpr const char* kWeeklyScript =
    "; weekly presort of the demonstration list\r\n"
    "; two presorts, then the end of the run\r\n"
    "\r\n"
    "; ----\r\n"
    "[MAIN]\r\n"
    "DO CHANGE=1\r\n"
    "SET NOTHING=1\r\n"
    "DO LABELS PRESORT=3-NON\r\n"
    "DO LABELS PRESORT=2-TRAY\r\n"
    "DO EXIT\r\n";

TEST_F(MainProgramRun, WeeklyScriptStartsPresortsAndEndsWithExit) {
  Install();
  WriteFile(start_dir_ + "/WEEKLY.SCP", kWeeklyScript);
  WriteFile(Work("AUTO.SCP"), "[MAIN]\r\nDO MAINT\r\n");
  fs::remove(Work("fxlog.txt"));
  const ChildResult r = Launch({"WEEKLY.SCP"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Started(), (std::vector<std::string>{"ov-bulka", "ov-bulka"}));

  // The first presort: Third Class without automation, left after line 8.
  const std::string first = Snapshot("ov-bulka", 1);
  ASSERT_EQ(first.size(), 3 * kRecord);
  EXPECT_EQ(Word(first, kRecord + kFunctionCodeAt), 7);
  EXPECT_EQ(Text(first, kNextProgramAt), "ov-lbdef.exe");
  EXPECT_EQ(first[kReportModeAt], 0);
  EXPECT_EQ(first[kScriptActiveAt], 1);
  EXPECT_EQ(first[kScriptLineAt], 8);
  // The second: resumed at line 9, Second Class tray-based letters.
  const std::string second = Snapshot("ov-bulka", 2);
  EXPECT_EQ(Word(second, kRecord + kFunctionCodeAt), 12);
  EXPECT_EQ(second[kScriptLineAt], 9);

  // EXIT ends the run: both script bytes 0, "EXIT" in the hand-over block.
  const std::string dir = Directory();
  EXPECT_EQ(dir[kScriptActiveAt], 0);
  EXPECT_EQ(dir[kScriptLineAt], 0);
  EXPECT_EQ(HandOverName(), "EXIT");
  // The named script became ORVNDA.SCP and stays; AUTO.SCP is left alone.
  EXPECT_EQ(ReadFile(Work("ORVNDA.SCP")), kWeeklyScript);
  EXPECT_TRUE(fs::exists(start_dir_ + "/WEEKLY.SCP"));
  EXPECT_TRUE(fs::exists(Work("AUTO.SCP")));
}

// The same road with the presort program itself: [MAIN] chooses the sample
// list and starts a Third Class presort, [PRESORT] takes the parameters as
// they stand; the presort leaves the list's hand-over files and names the
// label program, and OV-MAIN, started again, goes on after the line it left
// and ends the run.
TEST_F(MainProgramRun, ScriptPresortLeavesThePresortFiles) {
  const std::string presort = std::string(ORVENDA_BIN_DIR) + "/ov-bulka";
  if (!fs::exists(presort)) GTEST_SKIP() << "ov-bulka is not built";
  Install();
  fs::remove(programs_ + "/ov-bulka");
  fs::create_symlink(presort, programs_ + "/ov-bulka");
  WriteFile(start_dir_ + "/WEEKLY.SCP",
            "[MAIN]\r\nDO CHANGE=1\r\nDO LABELS PRESORT=3-NON\r\nDO EXIT\r\n[PRESORT]\r\nDO CONTINUE\r\n");
  fs::remove(Work("fxlog.txt"));
  const ChildResult r = Launch({"WEEKLY.SCP"}, "");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();

  const std::string pre = ReadFile(Work("0PRESORT.PRE"));
  ASSERT_EQ(pre.size(), 512u);
  EXPECT_EQ(pre[0], 3) << "Third Class";
  // One pack pointer (a 3-byte record number) for every piece presorted.
  std::uint32_t pieces = 0;
  for (int i = 3; i >= 0; --i) pieces = pieces << 8 | static_cast<std::uint8_t>(pre[static_cast<std::size_t>(10 + i)]);
  EXPECT_GT(pieces, 1400u);
  EXPECT_GE(ReadFile(Work("0PRESORT.PPF")).size(), static_cast<std::size_t>(3 * pieces));
  const std::size_t sack_records = ReadFile(Work("0PRESORT.SCK")).size();
  EXPECT_GT(sack_records, 0u);
  EXPECT_EQ(sack_records % 15, 0u);
  EXPECT_GT(ReadFile(Work("0PRESORT.ORD")).size(), 0u);

  // The label program was named next; the presort's code folded back to
  // the class.
  EXPECT_EQ(Started(), (std::vector<std::string>{"ov-labrp"}));
  EXPECT_EQ(Word(Snapshot("ov-labrp", 1), kRecord + kFunctionCodeAt), 7);
  const std::string dir = Directory();
  EXPECT_EQ(dir[kScriptActiveAt], 0);
  EXPECT_EQ(dir[kScriptLineAt], 0);
  EXPECT_EQ(HandOverName(), "EXIT");
}

TEST_F(MainProgramRun, AutoScriptRunsOnceAndIsDeleted) {
  Install();
  PatchDirectory(kActiveListAt, {2, 0});
  const std::string script = "[MAIN]\r\nDO CHANGE=1\r\nDO LABELS PRESORT=1-NON\r\nDO EXIT\r\n";
  WriteFile(Work("AUTO.SCP"), script);
  fs::remove(Work("fxlog.txt"));
  const ChildResult r = Launch({}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(Work("AUTO.SCP")));
  EXPECT_EQ(ReadFile(Work("ORVNDA.SCP")), script);
  EXPECT_EQ(Started(), (std::vector<std::string>{"ov-bulka"}));
  const std::string handed = Snapshot("ov-bulka", 1);
  EXPECT_EQ(Word(handed, kActiveListAt), 1);
  EXPECT_EQ(Word(handed, kRecord + kFunctionCodeAt), 5);
  EXPECT_EQ(HandOverName(), "EXIT");
  EXPECT_EQ(Directory()[kScriptActiveAt], 0);
}

TEST_F(MainProgramRun, ScriptLabelStepsPrintAtOnceOrFromTheSavedPresort) {
  Install();
  struct Case {
    const char* step;
    int mail_class_pre;
    const char* program;
    int function_code;
    const char* note;
  };
  const Case cases[] = {
      {"DO LABELS=4", 0, "ov-labrp", 0, "a format number prints at once"},
      {"DO LABELS", 0, "ov-lbdef", 0, "without one the label editor comes first"},
      {"DO LABELS=SAVED", 1, "ov-labrp", 5, "the saved First Class presort"},
      {"DO LABELS=SAVED PRESORT=2-NON", 0, "ov-bulka", 6, "no saved presort: a new one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    for (const char* name : {"0PRESORT.PRE", "fxlog.txt", "ov-labrp-1.DIR", "ov-lbdef-1.DIR", "ov-bulka-1.DIR"}) {
      fs::remove(Work(name));
    }
    if (c.mail_class_pre != 0) {
      std::string pre(512, '\0');
      pre[0] = static_cast<char>(c.mail_class_pre);
      WriteFile(Work("0PRESORT.PRE"), pre);
    }
    WriteFile(Work("STEP.SCP"), std::string("[MAIN]\r\n") + c.step + "\r\nDO EXIT\r\n");
    const ChildResult r = Launch({"STEP.SCP"}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Started(), (std::vector<std::string>{c.program}));
    EXPECT_EQ(Word(Snapshot(c.program, 1), kRecord + kFunctionCodeAt), c.function_code);
    EXPECT_EQ(HandOverName(), "EXIT");
  }
}

// --- the label, presort and print menus through the keys ------------------------------

struct MenuRun {
  const char* keys;          // from the main menu on
  int active_list;
  int mail_class_pre;        // 0: no <list>.PRE
  const char* program;       // the program chained to, played by the snapshot
  int function_code;
  const char* next_program;  // NextProgram handed over
  const char* note;
};

TEST_F(MainProgramRun, MenusStoreTheJobAndChain) {
  Install();
  const MenuRun cases[] = {
      {"D Return", 1, 0, "ov-lbdef", 0, "OV-LABRP.EXE", "print labels: the label editor first"},
      {"D Ctrl-J", 1, 0, "ov-labrp", 0, "OV-LABRP.EXE", "Ctrl-J confirms printing at once"},
      {"D C C", 1, 0, "ov-bulka", 12, "ov-lbdef.exe", "Second Class tray-based letters"},
      {"D B A", 2, 0, "ov-bulka", 5, "ov-lbdef.exe", "First Class without automation needs no ZIP+4 field"},
      {"D D F", 1, 0, "ov-bulka", 22, "ov-lbdef.exe", "Third Class flats, DMM M823"},
      {"D Y", 1, 3, "ov-labrp", 7, "", "printing from the previous Third Class presort"},
      {"D N Return", 1, 3, "ov-lbdef", 0, "OV-LABRP.EXE", "the previous presort declined"},
  };
  for (const MenuRun& c : cases) {
    SCOPED_TRACE(c.note);
    for (const fs::directory_entry& f : fs::directory_iterator(Work(""))) {
      if (f.path().extension() == ".DIR" || f.path().extension() == ".PRE") fs::remove(f.path());
    }
    fs::remove(Work("fxlog.txt"));
    PatchDirectory(kActiveListAt, {static_cast<std::uint8_t>(c.active_list), 0});
    if (c.mail_class_pre != 0) {
      std::string pre(512, '\0');
      pre[0] = static_cast<char>(c.mail_class_pre);
      WriteFile(Work("0PRESORT.PRE"), pre);
    }
    const ChildResult r = Launch({}, c.keys);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Started(), (std::vector<std::string>{c.program}));
    const std::string handed = Snapshot(c.program, 1);
    ASSERT_EQ(handed.size(), 3 * kRecord);
    EXPECT_EQ(Word(handed, static_cast<std::size_t>(c.active_list) * kRecord + kFunctionCodeAt), c.function_code);
    EXPECT_EQ(Text(handed, kNextProgramAt), c.next_program);
    EXPECT_EQ(handed[kReportModeAt], 0);
  }
}

// The utility menu hands its jobs over: export with its merge mode and
// import; ZIP+4 encoding without the coding product's configuration only
// beeps.
TEST_F(MainProgramRun, UtilitiesHandTheirJobsToOtherPrograms) {
  Install();
  constexpr std::size_t kMergeModeAt = 120;
  struct Case {
    const char* keys;
    const char* program;
    int merge_mode;
    const char* note;
  };
  const Case cases[] = {
      {"H H C", "ov-merge", 4, "export comma delimited"},
      {"H H E", "ov-merge", 6, "export WordPerfect merge"},
      {"H G", "ov-trnsf", -1, "file reformation"},
      {"H N", "", -1, "no coding product: a beep, no hand-over"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    fs::remove(Work("fxlog.txt"));
    const ChildResult r = Launch({}, std::string(c.keys) + " F10");
    ASSERT_EQ(r.status, 0) << r.err << ScreenText();
    if (*c.program == '\0') {
      EXPECT_TRUE(Started().empty());
      continue;
    }
    EXPECT_EQ(Started(), (std::vector<std::string>{c.program}));
    if (c.merge_mode >= 0) {
      EXPECT_EQ(Snapshot(c.program, 1)[kMergeModeAt], c.merge_mode);
    }
  }
}

// Utility choice 11: the file name prompt, then the editor on that file.
TEST_F(MainProgramRun, TextEditorEditsNewAndExistingFiles) {
  Install();
  std::string erase = " Home";
  for (int i = 0; i < 16; ++i) erase += " Del";
  struct Case {
    const char* file;
    const char* before;  // null: no such file
    const char* keys;
    const char* after;
    const char* backup;  // null: no NAME.BAK
    const char* note;
  };
  const Case cases[] = {
      {"NEW.TXT", nullptr, "\"hello\" Return \"world\" F2", "hello\r\nworld", nullptr, "a new file"},
      {"OLD.TXT", "old\r\n", "Ctrl-Q \"c\" \"x\" F10 \"y\"", "old\r\nx", "old\r\n",
       "a changed file asked about and saved with a backup"},
      {"SAME.TXT", "same", "F1 Space F10", "same", nullptr, "quitting an unchanged file asks nothing"},
      {"KEEP.TXT", "keep", "\"x\" F10 \"n\"", "keep", nullptr, "changes not saved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    if (c.before != nullptr) WriteFile(Work(c.file), c.before);
    const ChildResult r =
        Launch({}, "H K" + erase + " \"" + c.file + "\" Return " + c.keys + " F10");
    ASSERT_EQ(r.status, 0) << r.err << ScreenText();
    EXPECT_EQ(ReadFile(Work(c.file)), c.after);
    const std::string backup = Work(std::string(c.file).substr(0, std::string(c.file).find('.')) + ".BAK");
    EXPECT_EQ(fs::exists(backup), c.backup != nullptr);
    if (c.backup != nullptr) {
      EXPECT_EQ(ReadFile(backup), c.backup);
    }
  }
}

// The list chooser's Chg, "Change Datatype(s) or Masktype", on the presort
// list's layout (layout 6): its first field, First Name, is a text field of
// 10 characters without a mask.
TEST_F(MainProgramRun, FieldTypesAndMasksOfALayoutChangeAndAreSaved) {
  Install();
  struct Case {
    const char* keys;
    int type;
    int char_class;
    int mask;
    const char* note;
  };
  const Case cases[] = {
      {"F3 \"d\" Return F10", 1, 1, 0, "a State field must be 2 wide: message 159, nothing changed"},
      {"F3 \"b\" F10 \"y\"", 1, 1, 0, "a change given up with F10 and message 20"},
      {"F3 \"b\" F2", 2, 5, 0, "Alpha, with its input class, saved"},
      {"F4 Down Return F2", 2, 5, 2, "mask 2 picked and saved"},
      {"F4 F10 Down Up F3 \"r\" \"g\" F2", 24, 1, 2, "a ZIP+4 coder type from its list; F10 keeps the mask"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const ChildResult r = Launch({}, std::string("B F7 \"b\" ") + c.keys + " F10 F10");
    ASSERT_EQ(r.status, 0) << r.err << ScreenText();
    DefinitionHeader layout;
    ASSERT_TRUE(LoadListLayout(layout, 6));
    const DefinitionField* first =
        WalkFieldRing(layout.FieldRing, [](DefinitionField* node) { return node->Kind == kInputItem; });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->FieldType, c.type);
    EXPECT_EQ(first->CharClass, c.char_class);
    EXPECT_EQ(first->Mask, c.mask);
    FreeScreenFields(layout, 0);
  }
}

TEST_F(MainProgramRun, AutomationPresortWithoutZipPlus4FieldGivesMessage191) {
  Install();
  PatchDirectory(kActiveListAt, {2, 0});  // the maintenance list: a 5-digit ZIP only
  fs::remove(Work("fxlog.txt"));
  const ChildResult r = Launch({}, "D B B");
  EXPECT_EQ(r.status, 3);  // the keys ran out at the message
  EXPECT_NE(ScreenText().find("Message No 191"), std::string::npos) << ScreenText();
  EXPECT_FALSE(fs::exists(Work("fxlog.txt")));
}

TEST_F(MainProgramRun, PreviousPresortWindowShowsTheSummary) {
  Install();
  std::string pre(512, '\0');
  pre[0] = 3;
  pre.replace(1, 9, std::string("\x08") + "07/27/91");
  pre[10] = static_cast<char>(0x78);  // 1,400 pieces
  pre[11] = static_cast<char>(0x05);
  pre[14] = 8;                        // 8 non-USPS
  pre.replace(43, 6, std::string("\x81\0\0\0\0\0", 6));  // 1.0 ounce
  pre[18] = 10;                                          // packs of 10 to 250
  pre[20] = static_cast<char>(250);
  pre[22] = 125;                                         // 5-digit sacks (level 3) of 125 to 730
  pre[26] = 125;
  pre.replace(36, 2, "\xDA\x02");
  pre[42] = 2;                                           // ZIP code order
  pre[51] = 1;                                           // package-based
  pre.replace(60, 8, std::string("\x03\0\0\0\x9D\x01\0\0", 8));  // 3 five-digit sacks, 413 pieces
  pre.replace(172, 4, std::string("\0\0\x40\x3F", 4));  // 0.75 ZIP+4
  pre[182] = 1;                                          // two tiers
  WriteFile(Work("0PRESORT.PRE"), pre);
  const ChildResult r = Launch({}, "D");
  EXPECT_EQ(r.status, 3);
  const std::string screen = ScreenText();
  for (const char* text : {"Previous Presort Data", "Third Class  Presort ordered on 07/27/91",
                           "Records in output :      1400", "Non USPS records  :         8",
                           "Piece weight      :    1.0000", "2-Tier Pack-Based Automation",
                           "Min   Max        Level     Sacks      Pcs", "Pack Size        10   250",
                           "5 Digit         125   730", "5 Digit :     3       413",
                           "Output: ZIP Code Order        Percent ZIP+4: 75.0", "Message No 7"}) {
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
  }
}

TEST_F(MainProgramRun, ListWithPasswordIsNotLeftActive) {
  Install();
  PatchDirectory(kRecord + kPasswordAt, {3, 'A', 'B', 'C'});
  const ChildResult r = Launch({}, "F10");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Word(Directory(), kActiveListAt), 0);
  EXPECT_EQ(HandOverName(), "");
}

// --- the system menu ----------------------------------------------------------------

// The history switch turned on and a manager password set from the system
// menu: the header keeps both when the menu is left, the password as a
// digest only; a second start asks for it before a new one.
TEST_F(MainProgramRun, SystemMenuSetsTheHistorySwitchAndTheManagerPassword) {
  Install();
  constexpr std::size_t kHistoryAt = 129;
  constexpr std::size_t kManagerPasswordAt = 52;
  ChildResult r = Launch({}, "F J A \"abc\" Return \"abc\" Return Y F10 F10");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  std::string dir = Directory();
  EXPECT_EQ(dir[kHistoryAt], 1);
  EXPECT_EQ(static_cast<std::uint8_t>(dir[kManagerPasswordAt]), 10) << "a digest fills the field";
  EXPECT_EQ(static_cast<std::uint8_t>(dir[kManagerPasswordAt + 1]), 0x01);
  EXPECT_EQ(dir.find("ABC"), std::string::npos) << "no password in the clear";

  // Turned off again; a wrong current password keeps the one set.
  r = Launch({}, "F J A \"xyz\" Return Return F10 F10");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  const std::string after = Directory();
  EXPECT_EQ(after[kHistoryAt], 0);
  EXPECT_EQ(after.substr(kManagerPasswordAt, 11), dir.substr(kManagerPasswordAt, 11));
}

// The master password: set in the system menu (choice R), asked twice and
// hidden, then changed only by who gives the current one; set head-less
// from standard input. Only its digest reaches orvenda.ini.
TEST_F(MainProgramRun, MasterPasswordIsSetInTheSystemMenuAndFromStandardInput) {
  Install();
  const std::string ini = home_.root() + "/orvenda.ini";
  ChildResult r = Launch({}, "F R \"135790\" Return \"135790\" Return F10 F10");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  ReloadSettings();
  EXPECT_TRUE(MasterPasswordMatches("135790"));
  EXPECT_EQ(ReadFile(ini).find("135790"), std::string::npos) << "never in the clear";

  struct Case {
    const char* keys;
    const char* note;
  };
  // Each refusal's message is answered with Return; F10 then leaves the
  // question, the menu and the suite.
  const Case kept[] = {
      {"F R \"000000\" Return Return F10 F10", "a wrong current master password"},
      {"F R \"135790\" Return \"2468\" Return \"2468\" Return Return F10 F10 F10", "not six digits"},
      {"F R \"135790\" Return \"111111\" Return \"222222\" Return Return F10 F10 F10", "two different answers"},
  };
  for (const Case& c : kept) {
    SCOPED_TRACE(c.note);
    r = Launch({}, c.keys);
    EXPECT_EQ(r.status, 0) << r.err << ScreenText();
    ReloadSettings();
    EXPECT_TRUE(MasterPasswordMatches("135790"));
  }

  // Head-less: the launcher has OV-MAIN read it twice from standard input.
  const auto set_from_input = [&](const std::string& lines) {
    ChildRun run;
    run.argv = {"/bin/sh", "-c", "printf '" + lines + "' | \"$0\" --set-master-password", kLauncher};
    run.env = {{"ORVENDA_HOME", home_.root()}, {"ORVENDA_PROGRAM_DIR", programs_}};
    return RunChildProgram(run);
  };
  r = set_from_input("246801\\n246801\\n");
  EXPECT_EQ(r.status, 0) << r.err;
  ReloadSettings();
  EXPECT_TRUE(MasterPasswordMatches("246801"));
  EXPECT_FALSE(MasterPasswordMatches("135790"));
  EXPECT_EQ(ReadFile(ini).find("246801"), std::string::npos) << "never in the clear";
  for (const char* refused : {"111111\\n222222\\n", "12345\\n12345\\n", "111111\\n"}) {
    SCOPED_TRACE(refused);
    r = set_from_input(refused);
    EXPECT_EQ(r.status, 1) << r.err;
    ReloadSettings();
    EXPECT_TRUE(MasterPasswordMatches("246801"));
  }
}

// The settings screens change the printer slot, the serial port, the
// index reverse key, the tray size, the sort drive and the suite's date,
// and all of it is there at the next start; the host clock is left alone.
TEST_F(MainProgramRun, SystemSettingsSurviveARestart) {
  Install();
  // D: printer set-up, F3 assigns model B on port A (LPT 1) to slot 1, F2
  // accepts its page set-up and F2 makes slot 1 the default. G: COM 2 at
  // 9600 baud (row 1, F3, item 8), F2 stores it. H: "~". L: 12.5 inches.
  // N: drive D (one-character answers end at once). B: the date 03/15/2031.
  const std::string keys =
      "F D F3 B A F2 F2 "
      "G B F3 H F2 "
      "H \"~\" L \"12.5\" Return N \"d\" "
      "B Ctrl-Y \"03/15/2031\" Return F10 F10";
  ChildResult r = Launch({}, keys);
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  const std::string dir = Directory();
  EXPECT_EQ(dir[131], 1) << "slot 1: model record 1";
  EXPECT_EQ(dir[132], 0) << "slot 1: LPT 1";
  EXPECT_EQ(dir[143], 1) << "slot 1 is the default output";
  EXPECT_EQ(dir[145], 1) << "COM 2";
  EXPECT_EQ(static_cast<std::uint8_t>(dir[146]) >> 5, 7) << "9600 baud";
  EXPECT_EQ(dir[144], '~');
  EXPECT_EQ(dir[159], 'D');
  EXPECT_DOUBLE_EQ(GetReal6(ConstBytes(reinterpret_cast<const std::uint8_t*>(dir.data()), dir.size()), 151), 12.5);
  ReloadSettings();
  const long offset = GetSettingNumber("clock", "OFFSET_SECONDS", 0);
  EXPECT_GT(offset, 24L * 3600 * 365) << "the suite's clock runs ahead";

  // A second start keeps every setting.
  r = Launch({}, "F10");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Directory().substr(131, 30), dir.substr(131, 30));
}

TEST(SystemSettings, DatesTakeTwoOrFourDigitYears) {
  struct Case {
    const char* text;
    bool valid;
    int year, month, day;
  };
  const Case cases[] = {
      {"03/15/27", true, 2027, 3, 15},   {"03-15-2027", true, 2027, 3, 15}, {"12/31/1999", true, 1999, 12, 31},
      {"2/29/2028", true, 2028, 2, 29},  {"02/29/2027", false, 0, 0, 0},    {"13/01/27", false, 0, 0, 0},
      {"03/15/202", false, 0, 0, 0},     {"03/15", false, 0, 0, 0},         {"ab/cd/ef", false, 0, 0, 0},
      {"06/06/2079", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DateRecord date;
    ASSERT_EQ(ParseCurrentDate(c.text, date), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(date.Year, c.year);
    EXPECT_EQ(date.Month, c.month);
    EXPECT_EQ(date.Day, c.day);
  }
}

TEST(SystemSettings, TimeOfDayReadsAmAndPm) {
  struct Case {
    const char* text;
    bool valid;
    int hour, minute;
  };
  const Case cases[] = {
      {"1:15 pm", true, 13, 15}, {"12:30", true, 0, 30},   {"12:30 PM", true, 12, 30}, {"9:05am", true, 9, 5},
      {"13:15", false, 0, 0},    {"1:60", false, 0, 0},    {"115", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int hour = -1, minute = -1;
    ASSERT_EQ(ParseTimeOfDay(c.text, hour, minute), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(hour, c.hour);
    EXPECT_EQ(minute, c.minute);
  }
}

TEST(SystemSettings, IndexReverseKeyIsNoLetterDigitOrMoneySign) {
  for (char c : std::string("-aZ5 $+,.\xFF")) EXPECT_FALSE(IsIndexReverseKey(c)) << c;
  for (char c : std::string("~^/*")) EXPECT_TRUE(IsIndexReverseKey(c)) << c;
}

TEST(Utilities, ExportWordsOfAScript) {
  EXPECT_EQ(ExportChoiceOfScriptWord("ASCII"), 1);
  EXPECT_EQ(ExportChoiceOfScriptWord("CR/LF"), 2);
  EXPECT_EQ(ExportChoiceOfScriptWord("DBASE"), 6);
  EXPECT_EQ(ExportChoiceOfScriptWord("LOTUS"), 0);
}

// --- the status line of every list program ------------------------------------------

// A list program started in the suite's way (the common start-up) writes
// its line into the active list's <list>.INF at its end, whatever the end;
// OV-MAIN, which has no block of its own, leaves the file alone.
TEST_F(MainProgramRun, EveryListProgramWritesItsStatusLineAtItsEnd) {
  Install();
  PatchDirectory(129, {1});  // HistoryEnabled
  const ChildResult main_run = Launch({}, "F10");
  ASSERT_EQ(main_run.status, 0) << main_run.err;
  EXPECT_FALSE(fs::exists(Work("0PRESORT.INF"))) << "the main menu writes no line";

  struct Case {
    const char* program;
    const char* end;
    const char* count;
    int line;
    const char* count_text;
    const char* note;
  };
  const Case cases[] = {
      {"ov-labrp", "chain", "1486", 15, "    1,486", "labels, chained back to the main menu"},
      {"ov-rept", "error", "3", 32, "        3", "reports, ended by a run-time error"},
      {"ov-forms", "signal", "12", 38, "       12", "forms, ended by a signal"},
      {"ov-merge", "chain", "11", 50, "       10", "an export counts one less"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // A copy, not a link: the program knows itself by its file's own name.
    const std::string copy = programs_ + "/" + c.program;
    fs::remove(copy);
    fs::copy_file(std::string(ORVENDA_TEST_BIN_DIR) + "/fx_list_program", copy);
    ChildRun run;
    run.argv = {copy};
    run.env = {{"ORVENDA_HEADLESS", "1"},       {"ORVENDA_HOME", home_.root()},
               {"ORVENDA_VIDEO", std::nullopt}, {"FX_RUN_COUNT", c.count},
               {"FX_END", c.end}};
    run.cwd = Work("");
    const ChildResult r = RunChildProgram(run);
    ASSERT_FALSE(r.timed_out);
    const std::vector<std::string> lines = SplitLines(ReadFile(Work("0PRESORT.INF")));
    ASSERT_EQ(lines.size(), 55u);
    EXPECT_EQ(lines[0], "              Status file for Demo Test List - Presort\r");
    const std::string& line = lines[static_cast<std::size_t>(c.line - 1)];
    // "  MM/DD/YY HH:MM AM", the count, the sequence, " in ", the time spent.
    ASSERT_GE(line.size(), 19u + 9 + 1 + 24 + 4) << line;
    EXPECT_EQ(line.substr(19, 9), c.count_text) << line;
    // The sequence the definition files' start-up step sets.
    EXPECT_EQ(line.substr(28, 29), " Record Number Sequence   in ") << line;
  }
}

// --- in process: the list checks, the codes, the summary ------------------------------

class ActiveListCheck : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    HistoryFile = home_->Work("ERROR.HST");
  }
  // A directory with one list and, when asked, its data file.
  void MakeList(int active, int layout, std::uint32_t records, bool open, bool data_file) {
    DirectoryHeader header{};
    header.ListCount = 1;
    header.ActiveList = static_cast<std::int16_t>(active);
    ListEntry entry{};
    entry.Description.Set("Customers");
    entry.DataDrive = 'C';
    entry.GroupChar = 'A';
    entry.ListName.Set("CUSTOM");
    entry.LayoutNumber = static_cast<std::int16_t>(layout);
    entry.RecordCount.Set(records);
    entry.HiddenCount.Set(records > 0 ? 1 : 0);
    entry.DeletedCount.Set(records > 0 ? 2 : 0);
    entry.RecordLength = 40;
    entry.ListOpen = open ? 1 : 0;
    std::vector<std::uint8_t> file(2 * kDirectoryRecordSize, 0);
    EncodeDirectoryHeader(header, Bytes(file.data(), kDirectoryRecordSize));
    EncodeListEntry(entry, Bytes(file.data() + kDirectoryRecordSize, kDirectoryRecordSize));
    WriteWorkFile("QV-DIR.3", file);
    if (data_file) WriteWorkFile("ACUSTOM.DAT", std::vector<std::uint8_t>(80, 0));
    CloseListDirectory();
    ReadDirectoryHeader();
    ReadListEntry(ListDirectory.DirHeader.ActiveList);
  }
  std::string HistoryFile;
};

TEST_F(ActiveListCheck, GuardsEveryListFunction) {
  struct Case {
    int active, layout;
    std::uint32_t records;
    bool open, data_file;
    int function;
    bool passes;
    int message;  // shown last (0: none)
    int choice;   // the main-menu choice afterwards
    const char* note;
  };
  const Case cases[] = {
      {0, 0, 5, false, true, kChoicePrint, false, 23, kChoiceChooseList, "no active list"},
      {1, -1, 5, false, true, kChoicePrint, false, 14, kChoiceChooseList, "no layout, not described now"},
      {1, 0, 0, false, false, kChoicePrint, false, 5, kChoiceMaintainList, "an empty list cannot print"},
      {1, 0, 0, false, false, kChoiceLabels, false, 5, kChoiceMaintainList, "nor make labels"},
      {1, 0, 0, false, false, kChoiceMaintainList, true, 0, kChoiceMaintainList, "but may be maintained"},
      {1, 0, 5, false, true, kChoicePrint, true, 0, kChoicePrint, "all is well"},
      {1, 0, 5, true, true, kChoicePrint, true, 39, kChoicePrint, "files left open: reported, then on"},
      {1, 0, 5, false, false, kChoicePrint, false, 57, kChoicePrint, "the data file is missing"},
      {1, 0, 5, false, false, kChoiceMaintainList, false, 34, kChoiceMaintainList,
       "maintenance offers to start again; not accepted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::filesystem::remove(home_->Work("ACUSTOM.DAT"));
    std::filesystem::remove(HistoryFile);
    MakeList(c.active, c.layout, c.records, c.open, c.data_file);
    ShowStatusText("");
    MainMenu.CurrentMainChoice = c.function;
    EXPECT_EQ(CheckActiveList(c.function), c.passes);
    EXPECT_EQ(MainMenu.CurrentMainChoice, c.choice);
    // Without a message file each message names itself on row 25 and
    // counts as answered "N".
    const std::string row25 = RowBytes(25);
    if (c.message != 0) {
      EXPECT_NE(row25.find("Message " + std::to_string(c.message) + " "), std::string::npos) << row25;
    } else {
      EXPECT_EQ(row25.find("Message"), std::string::npos) << row25;
    }
  }
}

TEST_F(ActiveListCheck, FilesLeftOpenAreReportedInTheHistoryAndCleared) {
  MakeList(1, 0, 5, true, true);
  ASSERT_TRUE(CheckActiveList(kChoicePrint));
  const std::vector<std::string> lines = SplitLines(ReadHostText(HistoryFile));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("7.35d  Files Left Open Customers  ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("M\r")) << lines[0];
  // The mark is gone from the file too.
  const std::vector<std::uint8_t> dir = ReadWorkFile("QV-DIR.3");
  EXPECT_EQ(dir[kDirectoryRecordSize + 147], 0);
  EXPECT_EQ(FilesLeftOpenLine("Customers", "Tuesday 03/01/94", " 9:05 AM"),
            "7.35d  Files Left Open Customers  Tuesday 03/01/94   9:05 AM");
}

TEST_F(ActiveListCheck, MaintenanceMayStartAMissingListAgain) {
  std::vector<std::uint8_t> messages;
  for (int n = 1; n <= 34; ++n) {
    Append(messages, n == 34 ? MessageBytes("DATA FILE", "The Data File ^ Cannot Be Opened", "Start Again ?", "", 2)
                             : MessageBytes("", "", "", "", 1));
  }
  WriteWorkFile("QV-ERROR.MSG", messages);
  ASSERT_EQ(OpenMessageFile(), 0);
  MakeList(1, 0, 5, false, false);
  KeysFromFile("y");
  EXPECT_TRUE(CheckActiveList(kChoiceMaintainList));
  EXPECT_EQ(ListDirectory.CurrentEntry.RecordCount.Value(), 0u);
  const std::vector<std::uint8_t> dir = ReadWorkFile("QV-DIR.3");
  const std::size_t at = kDirectoryRecordSize;
  EXPECT_EQ(std::vector<std::uint8_t>(dir.begin() + at + 135, dir.begin() + at + 141),
            std::vector<std::uint8_t>(6, 0));  // records and deleted
  EXPECT_EQ(std::vector<std::uint8_t>(dir.begin() + at + 163, dir.begin() + at + 166),
            std::vector<std::uint8_t>(3, 0));  // hidden
}

// The postal forms of the print menu: the program that chains ends the
// process, so each choice runs in a child of the test.
TEST_F(ActiveListCheck, PostalFormsStartOnThePresortClass) {
  for (const char* name : {"ORVND.SCR", "ORVNDFLD.SCR", "OV.MNU"}) {
    std::filesystem::copy_file(std::string(ORVENDA_SHARE_DIR) + "/" + name, home_->Work(name));
  }
  ASSERT_EQ(OpenKeyBarFile(), 0);
  struct Case {
    int mail_class;  // of <list>.PRE, 0 for none
    std::int16_t function_code;
    const char* program;
    const char* note;
  };
  const Case cases[] = {
      {0, 5, "OV-PSFRM.EXE", "no presort: the first entry, PS 3600"},
      {2, 6, "OV-3541.EXE", "a Second Class presort: PS 3541"},
      {3, 7, "OV-PSFRM.EXE", "a Third Class presort: PS 3602"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    MakeList(1, 0, 5, false, true);
    std::filesystem::remove(home_->Work("ACUSTOM.PRE"));
    if (c.mail_class != 0) {
      std::vector<std::uint8_t> pre(512, 0);
      pre[0] = static_cast<std::uint8_t>(c.mail_class);
      WriteWorkFile("ACUSTOM.PRE", pre);
    }
    KeysFromFile("E Return");  // Postal Facsimile Forms, then the entry the menu starts on
    EXPECT_EXIT(RunPrintMenu(), ::testing::ExitedWithCode(0), "");
    const std::vector<std::uint8_t> dir = ReadWorkFile("QV-DIR.3");
    ASSERT_EQ(dir.size(), 2 * kDirectoryRecordSize);
    const std::size_t entry = kDirectoryRecordSize;
    EXPECT_EQ(dir[entry + 133] | dir[entry + 134] << 8, c.function_code);
    EXPECT_EQ(std::string(dir.begin() + 66, dir.begin() + 66 + dir[65]), c.program);
  }
}

TEST(PresortFunctionCode, IsThreeTimesKindPlusClassPlusOne) {
  struct Case {
    int kind, mail_class, code;
    const char* note;
  };
  const Case cases[] = {
      {kNonAutomation, 1, 5, "First Class, no automation"},
      {kNonAutomation, 2, 6, ""},
      {kNonAutomation, 3, 7, ""},
      {kZipPlus4PackBased, 1, 8, "DMM M813"},
      {kZipPlus4PackBased, 3, 10, ""},
      {kTrayBasedLetters, 1, 11, "DMM M814"},
      {kTrayBasedLetters, 2, 12, "Second Class tray-based letters"},
      {kTwoTierLetters, 1, 14, "DMM M815"},
      {kTwoTierLetters, 3, 16, ""},
      {kThreeTierLetters, 2, 18, "DMM M816"},
      {kFlatSizeBarcoded, 1, 20, "DMM M823"},
      {kFlatSizeBarcoded, 3, 22, "Third Class flats"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(PresortFunctionCode(c.kind, c.mail_class), c.code);
  }
}

TEST(PresortWindow, ShowsTheShareAndTheOrderByName) {
  PresortSummary s;
  s.ZipPlus4Share = 0.7504f;
  EXPECT_EQ(ZipPlus4Percent(s), "75.0");
  // A list that is all ZIP+4 stores 1 + 0.0005.
  s.ZipPlus4Share = 1.0005f;
  EXPECT_EQ(ZipPlus4Percent(s), "100.0");
  for (float damaged : {std::nanf(""), -0.5f, 7.0f, 1.01f}) {
    s.ZipPlus4Share = damaged;
    EXPECT_EQ(ZipPlus4Percent(s), "0.0") << damaged;
  }
  EXPECT_EQ(OutputOrderName(4), "Reverse Sack Level Order");
  EXPECT_EQ(OutputOrderName(0), "");
  EXPECT_EQ(MailClassName(2), "Second Class");
  EXPECT_EQ(MailClassName(4), "");
}

TEST(PresortWindow, AutomationLineFollowsTheFlags) {
  struct Case {
    bool tray, package, non_barcoded, two_tier, flat;
    std::string_view line;
  };
  const Case cases[] = {
      {false, false, false, false, false, ""},
      {true, false, false, false, false, " Tray-Based ZIP+4 Automation "},
      {false, true, true, true, false, " Pack-Based ZIP+4 Automation "},
      {false, true, false, true, false, " 2-Tier Pack-Based Automation "},
      {false, true, false, false, false, " 3-Tier Pack-Based Automation "},
      {false, false, false, false, true, " Barcoded Flat Automation "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    PresortSummary s;
    s.TrayBased = c.tray;
    s.PackageBased = c.package;
    s.ZipPlus4NonBarcoded = c.non_barcoded;
    s.TwoTier = c.two_tier;
    s.FlatSize = c.flat;
    EXPECT_EQ(AutomationLine(s), c.line);
  }
}

}  // namespace
