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
               {"ORVENDA_HOME", home_.root()}, {"FX_NEXT", next.empty() ? "EXIT" : next}};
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
    return Launch(answers + " F8 F2 A A Return " + (file.empty() ? "" : "\"" + file + "\" Return ") + after);
  }

  void PatchDirectory(std::size_t at, std::uint8_t value) {
    std::string dir = ReadBinaryFile(home_.Work("QV-DIR.3"));
    ASSERT_GT(dir.size(), at);
    dir[at] = static_cast<char>(value);
    WriteFile(home_.Work("QV-DIR.3"), dir);
  }

  std::string ScreenText() {
    ChildRun run;
    run.argv = {kBin + "/orvenda", "--screen"};
    run.cwd = home_.root();
    run.env = {{"ORVENDA_VIDEO", std::nullopt}, {"ORVENDA_HOME", home_.root()}};
    return RunChildProgram(run).out;
  }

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
