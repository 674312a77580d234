// OV-MERGE as an operator uses it: run headless through the launcher on a
// fresh installation, a fixture standing in for OV-MAIN that names
// OV-MERGE after the job was set in QV-DIR.3 (MergeMode, the active list),
// and a key file answering the prompts. Every export of the maintenance
// list is read back by a reader of its own: Python's csv module, dbfread
// where it is installed, offsets for the fixed-length records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/launcher_screen.h"
#include "tests/support/golden.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"
#include "transfer/merge.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = std::string(ORVENDA_BIN_DIR);
constexpr std::size_t kActiveListAt = 2;
constexpr std::size_t kMergeModeAt = 120;
constexpr int kMaintenanceList = 2;
constexpr std::size_t kScriptActiveAt = 114;
constexpr std::size_t kMergeTargetAt = 127;
constexpr std::size_t kRecordCountAt = 135;
constexpr std::size_t kDeletedCountAt = 138;
constexpr std::size_t kListOpenAt = 147;
constexpr std::size_t kHiddenCountAt = 163;

// The contacts of the maintenance list in record order.
const std::vector<std::string> kCompanies = {
    "Alder Creek Supply Co", "Bayside Office Products", "Cardinal Printing Inc", "Delta Valley Seed Co",
    "Evergreen Data Services", "Fulton Street Hardware", "Granite State Insurance", "Harbor Light Marine",
    "Ironwood Furniture", "Juniper Travel Group", "Keystone Paper Mills", "Lakeshore Bakery",
    "Meridian Consulting", "Northfield Dairy Farms", "Oak Hollow Nurseries"};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs a Python reader over a file; its lines of output.
std::vector<std::string> PythonLines(const std::string& script, const std::string& path, int& status) {
  ChildRun run;
  run.argv = {"/usr/bin/python3", "-c", script, path};
  const ChildResult r = RunChildProgram(run);
  status = r.status;
  std::vector<std::string> lines = SplitLines(r.out);
  if (status != 0) lines.push_back(r.err);
  return lines;
}

// Each row as its fields joined by "|".
constexpr const char* kCsvReader =
    "import csv, sys\n"
    "data = open(sys.argv[1], 'rb').read().decode('cp437')\n"
    "assert data.endswith('\\x1a'), 'no end-of-file mark'\n"
    "for row in csv.reader(data[:-1].splitlines()):\n"
    "    print('|'.join(row))\n";

constexpr const char* kDbfReader =
    "import sys\n"
    "from dbfread import DBF\n"
    "t = DBF(sys.argv[1], encoding='cp437', char_decode_errors='strict')\n"
    "print('|'.join(f.name + ':' + f.type + ':' + str(f.length) for f in t.fields))\n"
    "for r in t:\n"
    "    print('|'.join(str(v) for v in r.values()))\n";

bool HasDbfread() {
  ChildRun run;
  run.argv = {"/usr/bin/python3", "-c", "import dbfread"};
  return RunChildProgram(run).status == 0;
}

class MergeProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(programs_);
    fs::create_symlink(std::string(ORVENDA_TEST_BIN_DIR) + "/fx_chain_a", programs_ + "/ov-main");
    fs::create_symlink(kBin + "/ov-merge", programs_ + "/ov-merge");
    fs::create_symlink(kBin + "/ov-trnsf", programs_ + "/ov-trnsf");
    const ChildResult r = Launch("", "");
    ASSERT_EQ(r.status, 0) << r.err;
    PatchDirectory(kActiveListAt, kMaintenanceList);
  }

  ChildResult Launch(const std::string& keys, const std::string& next = "OV-MERGE.EXE") {
    const std::string key_file = home_.root() + "/keys.txt";
    WriteFile(key_file, keys + "\n");
    fs::remove(home_.Work("fxlog.txt"));
    ChildRun run;
    run.argv = {kBin + "/orvenda"};
    run.cwd = home_.root();
    run.env = {{"ORVENDA_HEADLESS", "1"},      {"ORVENDA_PROGRAM_DIR", programs_},
               {"ORVENDA_KEYS", key_file},     {"ORVENDA_VIDEO", std::nullopt},
               {"ORVENDA_HOME", home_.root()}, {"FX_NEXT", next.empty() ? "EXIT" : next},
               // Drive D is a large removable drive: its free share never
               // asks the work-disk questions, whatever the host's disk holds.
               {"ORVENDA_DRIVES_D", "d"},      {"ORVENDA_DRIVES_REMOVABLE", "ABD"},
               {"ORVENDA_DRIVES_D_CAPACITY_KBYTES", "65536"},
               // A small floppy in drive B: an export of the list needs two disks.
               {"ORVENDA_DRIVES_B_CAPACITY_KBYTES", "2"}};
    run.timeout_s = 120;
    ChildResult result = RunChildProgram(run);
    EXPECT_FALSE(result.timed_out) << "the run did not end";
    return result;
  }

  // An export of every field of the maintenance list in record number
  // order to the file named; `answers` answer the prompts before the field
  // screen, `after` those after the file name.
  ChildResult ExportAll(int kind, const std::string& answers, const std::string& file, const std::string& after) {
    PatchDirectory(kMergeModeAt, static_cast<std::uint8_t>(kind));
    return Launch(answers + " F8 F2 A A Return F2 " + (file.empty() ? "" : "\"" + file + "\" Return ") + after);
  }

  void PatchDirectory(std::size_t at, std::uint8_t value) {
    std::string dir = ReadBinaryFile(home_.Work("QV-DIR.3"));
    ASSERT_GT(dir.size(), at);
    dir[at] = static_cast<char>(value);
    WriteFile(home_.Work("QV-DIR.3"), dir);
  }

  // Directory records are 188 bytes; a list entry's counts are 3-byte
  // big-endian numbers.
  static constexpr std::size_t kRecord = 188;
  std::string Directory() const { return ReadBinaryFile(home_.Work("QV-DIR.3")); }
  std::uint32_t EntryCount(int list, std::size_t at) const {
    const std::string dir = Directory();
    const std::size_t base = static_cast<std::size_t>(list) * kRecord + at;
    if (dir.size() < base + 3) return 0xFFFFFFFF;
    return (static_cast<std::uint8_t>(dir[base]) << 16) | (static_cast<std::uint8_t>(dir[base + 1]) << 8) |
           static_cast<std::uint8_t>(dir[base + 2]);
  }
  int ActiveList() const { return static_cast<std::uint8_t>(Directory()[kActiveListAt]); }
  // List 3: the maintenance list's entry as a new, empty list "0SUB" on
  // drive D, the target of the next merge or sub-list.
  void AddTargetList() {
    std::string dir = Directory();
    ASSERT_GE(dir.size(), 3 * kRecord);
    std::string entry = dir.substr(2 * kRecord, kRecord);
    const std::string description = "Contacts Sub-List";
    entry[0] = static_cast<char>(description.size());
    entry.replace(1, 30, (description + std::string(30, ' ')).substr(0, 30));
    entry[31] = 'D';
    entry[33] = 3;
    entry.replace(34, 7, "SUB    ");
    for (std::size_t at : {kRecordCountAt, kDeletedCountAt, kHiddenCountAt}) entry.replace(at, 3, std::string(3, '\0'));
    dir.resize(4 * kRecord, '\0');
    dir.replace(3 * kRecord, kRecord, entry);
    dir[0] = 3;
    dir[kMergeTargetAt] = 3;
    WriteFile(home_.Work("QV-DIR.3"), dir);
  }

  std::string ScreenText() { return LauncherScreenText(home_.root()); }

  int MainStarts() const { return static_cast<int>(SplitLines(ReadHostText(home_.Work("fxlog.txt"))).size()); }

  TempHome home_;
  std::string programs_ = home_.root() + "/programs";
};

std::vector<std::string> Split(const std::string& line, char c) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (std::size_t end = line.find(c); end != std::string::npos; end = line.find(c, at)) {
    parts.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  parts.push_back(line.substr(at));
  return parts;
}

std::size_t ColumnOf(const std::vector<std::string>& names, const std::string& name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return names.size();
}

// A comma-delimited export with its field-name line read by the csv module.
TEST_F(MergeProgramRun, CommaDelimitedExportIsReadByPythonsCsvModule) {
  const ChildResult r = ExportAll(merge::kDelimitedExport, "Return Return", "C:CONTACTS.CSV", "Y Return");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  EXPECT_EQ(MainStarts(), 2) << "back to the main menu";
  int status = 0;
  const std::vector<std::string> rows = PythonLines(kCsvReader, home_.Work("CONTACTS.CSV"), status);
  ASSERT_EQ(status, 0) << rows.back();
  ASSERT_EQ(rows.size(), kCompanies.size() + 1);
  const std::vector<std::string> names = Split(rows[0], '|');
  const std::size_t company = ColumnOf(names, "Company");
  const std::size_t orders = ColumnOf(names, "Orders");
  ASSERT_LT(company, names.size()) << rows[0];
  ASSERT_LT(orders, names.size()) << rows[0];
  for (std::size_t n = 0; n < kCompanies.size(); ++n) {
    const std::vector<std::string> fields = Split(rows[n + 1], '|');
    ASSERT_EQ(fields.size(), names.size()) << rows[n + 1];
    EXPECT_EQ(fields[company], kCompanies[n]);
    EXPECT_FALSE(fields[orders].empty());
    EXPECT_EQ(fields[orders].find_first_not_of("0123456789"), std::string::npos) << fields[orders];
  }
}

// ASCII CR/LF: fixed records as long as the output length, each field at
// its offset.
TEST_F(MergeProgramRun, FixedLengthExportHoldsEachFieldAtItsOffset) {
  const ChildResult r = ExportAll(merge::kAsciiLinesExport, "Return", "C:CONTACTS.ASC", "Return");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  const std::string text = ReadBinaryFile(home_.Work("CONTACTS.ASC"));
  ASSERT_FALSE(text.empty());
  const std::size_t record = text.find("\r\n") + 2;
  ASSERT_EQ(text.size() % record, 0u);
  ASSERT_EQ(text.size() / record, kCompanies.size());
  // Company follows Account No (6) after the record header fields; it is
  // found in the first record and then at the same offset in every record.
  const std::size_t at = text.find(kCompanies[0]);
  ASSERT_LT(at, record);
  for (std::size_t n = 0; n < kCompanies.size(); ++n) {
    EXPECT_EQ(text.substr(n * record + at, 25), (kCompanies[n] + std::string(25, ' ')).substr(0, 25));
    EXPECT_EQ(text.substr(n * record + record - 2, 2), "\r\n");
  }
}

// dBASE III: the header's record length is every record's length, dates
// carry their century; read by dbfread when it is installed.
TEST_F(MergeProgramRun, DbaseExportIsReadByDbfread) {
  const ChildResult r = ExportAll(merge::kDbaseExport, "Return", "C:CONTACTS.DBF", "Return");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  const std::string table = ReadBinaryFile(home_.Work("CONTACTS.DBF"));
  ASSERT_GT(table.size(), 32u);
  EXPECT_EQ(table[0], 3);
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<std::uint8_t>(table[at]) | (static_cast<std::uint8_t>(table[at + 1]) << 8));
  };
  const std::size_t count = u16(4);
  const std::size_t header = u16(8);
  const std::size_t length = u16(10);
  EXPECT_EQ(count, kCompanies.size());
  EXPECT_GE(table.size(), header + count * length);
  EXPECT_LE(table.size(), header + count * length + 1) << "at most the end-of-file mark after the records";
  // Every record starts with its deletion flag.
  for (std::size_t n = 0; n < count; ++n) EXPECT_EQ(table[header + n * length], ' ');
  if (!HasDbfread()) {
    GTEST_SKIP() << "python3-dbfread is not installed: the table was checked by offsets only";
  }
  int status = 0;
  const std::vector<std::string> rows = PythonLines(kDbfReader, home_.Work("CONTACTS.DBF"), status);
  ASSERT_EQ(status, 0) << rows.back();
  ASSERT_EQ(rows.size(), count + 1);
  const std::vector<std::string> fields = Split(rows[0], '|');
  EXPECT_NE(rows[0].find("COMPANY:C:25"), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("CUSTOMER_SI:D:8"), std::string::npos) << rows[0];
  const std::size_t company = ColumnOf(Split(rows[0], '|'), "COMPANY:C:25");
  for (std::size_t n = 0; n < count; ++n) EXPECT_EQ(Split(rows[n + 1], '|')[company], kCompanies[n]);
  // The sample dates lie in 1980 to 1991: dbfread gives them as dates.
  EXPECT_NE(rows[1].find("-"), std::string::npos);
}

// WordStar merge: the control file names the data file and its variables;
// the data file's records start with the record number.
TEST_F(MergeProgramRun, WordStarExportWritesTheControlAndDataFiles) {
  const ChildResult r = ExportAll(merge::kWordStarExport, "Return", "", "N Return");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  const std::string control = ReadBinaryFile(home_.Work("0MAINT.WS"));
  EXPECT_EQ(control.substr(0, 14), ".DF C:0MAINT.M") << control;
  EXPECT_NE(control.find(".RV RECNUM,"), std::string::npos) << control;
  EXPECT_NE(control.find("Company"), std::string::npos) << control;
  EXPECT_EQ(control.back(), '\x1A');
  int status = 0;
  const std::vector<std::string> rows = PythonLines(kCsvReader, home_.Work("0MAINT.MRG"), status);
  ASSERT_EQ(status, 0) << rows.back();
  ASSERT_EQ(rows.size(), kCompanies.size());
  EXPECT_EQ(Split(rows[0], '|')[0], "       1");
  EXPECT_NE(rows[4].find("|" + kCompanies[4] + "|"), std::string::npos) << rows[4];
  // A second run asks before the files are replaced: N leaves them and
  // the field screen comes back; Y replaces them.
  const std::string before = ReadBinaryFile(home_.Work("0MAINT.MRG"));
  ASSERT_EQ(ExportAll(merge::kWordStarExport, "Return", "", "N F10 Y").status, 0) << ScreenText();
  EXPECT_EQ(MainStarts(), 2);
  EXPECT_EQ(ReadBinaryFile(home_.Work("0MAINT.MRG")), before);
  ASSERT_EQ(ExportAll(merge::kWordStarExport, "Return", "", "Y Y Y Return").status, 0) << ScreenText();
  EXPECT_EQ(ReadBinaryFile(home_.Work("0MAINT.MRG")).substr(0, 8), "\"Account") << "the field-name line first";
}

// Appending to a comma-delimited file writes the records before its
// end-of-file mark, so that a reader sees them all.
TEST_F(MergeProgramRun, AppendingGoesBeforeTheEndOfFileMark) {
  ASSERT_EQ(ExportAll(merge::kDelimitedExport, "Return Return", "C:TWICE1.CSV", "N Return").status, 0) << ScreenText();
  ASSERT_TRUE(fs::exists(home_.Work("TWICE1.CSV")));
  const ChildResult r = ExportAll(merge::kDelimitedExport, "Return Return", "C:TWICE1.CSV", "C N Return");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  int status = 0;
  const std::vector<std::string> rows = PythonLines(kCsvReader, home_.Work("TWICE1.CSV"), status);
  ASSERT_EQ(status, 0) << rows.back();
  EXPECT_EQ(rows.size(), 2 * kCompanies.size());
  const std::string text = ReadBinaryFile(home_.Work("TWICE1.CSV"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\x1A'), 1);
}

// Tab-separated text for desktop publishing and WordPerfect merge records.
TEST_F(MergeProgramRun, VpFileIsTabSeparatedAndWordPerfectRecordsEndWithTheirMarks) {
  ASSERT_EQ(ExportAll(merge::kAsciiExport, "Return", "C:CONTACTS.VP", "Return").status, 0) << ScreenText();
  const std::vector<std::string> lines = SplitLines(ReadBinaryFile(home_.Work("CONTACTS.VP")));
  ASSERT_GE(lines.size(), kCompanies.size());
  EXPECT_NE(lines[2].find("\t" + kCompanies[2] + "\t"), std::string::npos) << lines[2];
  ASSERT_EQ(ExportAll(merge::kWordPerfectExport, "Return", "C:CONTACTS.WP", "Return").status, 0) << ScreenText();
  const std::string wp = ReadBinaryFile(home_.Work("CONTACTS.WP"));
  EXPECT_NE(wp.find(kCompanies[0] + "\x12\r\n"), std::string::npos);
  EXPECT_EQ(std::count(wp.begin(), wp.end(), '\x05'), static_cast<long>(kCompanies.size()));
}

// A job the program does not know goes back to the main menu.
TEST_F(MergeProgramRun, UnknownJobGoesBackToTheMainMenu) {
  PatchDirectory(kMergeModeAt, 9);
  const ChildResult r = Launch("Return");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  EXPECT_EQ(MainStarts(), 2);
}

// A sub-list of every record, then a merge of the maintenance list into it
// with the copied records hidden in the source: the counts in QV-DIR.3,
// the target as the active list, the hide list gone.
TEST_F(MergeProgramRun, SubListThenMergeWithHidingGiveTheExpectedCounts) {
  AddTargetList();
  PatchDirectory(kMergeModeAt, merge::kSubList);
  // No hiding; run: record number order, no selection, the whole list; the
  // completion key.
  ChildResult r = Launch("Return F2 A A Return Return");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  EXPECT_EQ(MainStarts(), 2);
  EXPECT_EQ(EntryCount(3, kRecordCountAt), kCompanies.size());
  EXPECT_EQ(ActiveList(), 3) << "the sub-list is the active list";
  const std::string sub = ReadBinaryFile(home_.root() + "/d/0SUB.DAT");
  const std::string source = ReadBinaryFile(home_.Work("0MAINT.DAT"));
  ASSERT_EQ(sub.size(), source.size());
  const std::size_t length = source.size() / (kCompanies.size() + 1);
  EXPECT_EQ(sub.substr(length), source.substr(length)) << "records copied byte for byte with their headers";
  EXPECT_TRUE(fs::exists(home_.root() + "/d/0SUB.ID1"));

  PatchDirectory(kActiveListAt, kMaintenanceList);
  PatchDirectory(kMergeModeAt, merge::kMergeInto);
  r = Launch("Y F2 A A Return Return");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  EXPECT_EQ(EntryCount(3, kRecordCountAt), 2 * kCompanies.size());
  EXPECT_EQ(EntryCount(2, kHiddenCountAt), kCompanies.size()) << "hidden once per record";
  EXPECT_EQ(EntryCount(2, kRecordCountAt), kCompanies.size());
  EXPECT_EQ(EntryCount(2, kDeletedCountAt), 0u);
  EXPECT_EQ(static_cast<int>(Directory()[2 * kRecord + kListOpenAt]), 0);
  EXPECT_EQ(static_cast<int>(Directory()[3 * kRecord + kListOpenAt]), 0);
  EXPECT_FALSE(fs::exists(home_.Work("0MAINT.REC")));
  EXPECT_EQ(ActiveList(), 3);
  const std::string hidden = ReadBinaryFile(home_.Work("0MAINT.DAT"));
  for (std::size_t n = 1; n <= kCompanies.size(); ++n) {
    EXPECT_EQ(hidden.substr(n * length, 3), "\xFF\xFF\xFD") << "record " << n << " is hidden";
  }

  // Hidden records are not selected: a second merge copies nothing.
  PatchDirectory(kActiveListAt, kMaintenanceList);
  r = Launch("N F2 A A Return Return");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  EXPECT_EQ(EntryCount(3, kRecordCountAt), 2 * kCompanies.size());
  EXPECT_EQ(EntryCount(2, kHiddenCountAt), kCompanies.size());
}

// A sub-list of the positions 3 to 7 of the sequence.
TEST_F(MergeProgramRun, SubListOfARangeHoldsThoseRecords) {
  AddTargetList();
  PatchDirectory(kMergeModeAt, merge::kSubList);
  const ChildResult r = Launch("Return F2 A A \"3\" Return \"7\" Return Return");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  EXPECT_EQ(EntryCount(3, kRecordCountAt), 5u);
  const std::string sub = ReadBinaryFile(home_.root() + "/d/0SUB.DAT");
  EXPECT_NE(sub.find(kCompanies[2]), std::string::npos);
  EXPECT_NE(sub.find(kCompanies[6]), std::string::npos);
  EXPECT_EQ(sub.find(kCompanies[7]), std::string::npos);
}

// F10 on the merge's key bar closes both lists: nothing copied, no open
// marks left, the target active.
TEST_F(MergeProgramRun, LeavingTheMergeKeyBarCopiesNothing) {
  AddTargetList();
  PatchDirectory(kMergeModeAt, merge::kSubList);
  const ChildResult r = Launch("Return F10");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  EXPECT_EQ(EntryCount(3, kRecordCountAt), 0u);
  EXPECT_EQ(static_cast<int>(Directory()[3 * kRecord + kListOpenAt]), 0);
  EXPECT_EQ(ActiveList(), 3);
}

// A batch script exports the fields M1 to M3 name, with the field-name
// line and a delimiter given by its code.
TEST_F(MergeProgramRun, BatchScriptExportsTheFieldsItNames) {
  WriteFile(home_.Work("ORVNDA.SCP"),
            "[MAIN]\r\nDO EXIT\r\n[EXPORT]\r\nSET M1=COMPANY M2=1 M3=~REC+\r\n"
            "DO EXPORT=C:BATCH.TXT DELIM=<124> HEAD=Y\r\n");
  PatchDirectory(kScriptActiveAt, 1);
  PatchDirectory(kMergeModeAt, merge::kDelimitedExport);
  const ChildResult r = Launch("");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  EXPECT_EQ(MainStarts(), 2);
  const std::vector<std::string> lines = SplitLines(ReadBinaryFile(home_.Work("BATCH.TXT")));
  ASSERT_GE(lines.size(), kCompanies.size() + 1);
  // Numbers are written cleaned and without quotes; the record number's
  // trailing blank follows it.
  EXPECT_EQ(lines[0], "\"Company\"|\"Account No\"|\"Rec #\"\r");
  EXPECT_EQ(lines[1], "\"" + kCompanies[0] + "\"|100101|1 \r");
}

// Export then import: the comma-delimited export of every field, imported
// by the transfer program into an empty list of the same layout, gives the
// same records (their fields; the record headers carry the import's dates).
TEST_F(MergeProgramRun, ExportThenImportGivesTheSameRecords) {
  ASSERT_EQ(ExportAll(merge::kDelimitedExport, "Return Return", "C:ROUNDTRP.CSV", "N Return").status, 0) << ScreenText();
  AddTargetList();
  PatchDirectory(kActiveListAt, 3);
  // Detect the kind, the file, take the kind, take the layout, start,
  // import all, keep the file, save no transfer format.
  const ChildResult r = Launch("H \"ROUNDTRP.CSV\" Return Return F2 Y Return Return N", "OV-TRNSF.EXE");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  const std::string source = ReadBinaryFile(home_.Work("0MAINT.DAT"));
  const std::string copy = ReadBinaryFile(home_.root() + "/d/0SUB.DAT");
  ASSERT_EQ(copy.size(), source.size());
  const std::size_t length = source.size() / (kCompanies.size() + 1);
  // Customer Since (6 bytes after the header and 141 bytes of fields) is
  // written month first, as its mask shows it, and read back in that order:
  // it is stored year first again.
  constexpr std::size_t kSinceAt = 10 + 141;
  for (std::size_t n = 1; n <= kCompanies.size(); ++n) {
    SCOPED_TRACE("record " + std::to_string(n));
    const std::string a = copy.substr(n * length, length);
    const std::string b = source.substr(n * length, length);
    EXPECT_EQ(a.substr(10), b.substr(10));
    EXPECT_EQ(a.substr(kSinceAt, 6), b.substr(kSinceAt, 6)) << "year, month, day";
  }
}

// An export to a floppy that holds less than the list goes on on the next
// disk under the same name; each disk's file ends with ^Z.
TEST_F(MergeProgramRun, FloppyExportGoesOnOnTheNextDisk) {
  // The disks needed, the next disk, erase what it holds, the completion key.
  const ChildResult r = ExportAll(merge::kAsciiLinesExport, "Return", "B:CONTACTS.ASC", "Return Return Y Return");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  const std::string text = ReadBinaryFile(home_.root() + "/b/CONTACTS.ASC");
  ASSERT_FALSE(text.empty());
  const std::size_t record = text.find("\r\n") + 2;
  ASSERT_EQ(text.size() % record, 0u) << "the last disk's file ends after its last record";
  const std::size_t on_last = text.size() / record;
  EXPECT_LT(on_last, kCompanies.size());
  EXPECT_NE(text.find(kCompanies.back()), std::string::npos) << "the last disk holds the last records";
  EXPECT_EQ(text.find(kCompanies.front()), std::string::npos);
}

TEST(ExportValues, QuotesAreDoubledAndNumbersCleaned) {
  EXPECT_EQ(merge::QuoteValue("Say \"Hi\", Bob"), "\"Say \"\"Hi\"\", Bob\"");
  EXPECT_EQ(merge::CleanNumericValue("$1,234.50"), "1234.50");
  EXPECT_EQ(merge::CleanNumericValue(" . "), "0");
  EXPECT_EQ(merge::CleanNumericValue("-12"), "-12");
  EXPECT_EQ(merge::MakeVariableName("1st Zip-Code #"), "-1stZipCode");
  EXPECT_EQ(merge::DbfDateText("910305"), "19910305");
  EXPECT_EQ(merge::DbfDateText("040229"), "20040229");
  EXPECT_EQ(merge::DbfDateText("      "), "        ");
}

}  // namespace
