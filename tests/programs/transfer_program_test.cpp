// OV-TRNSF run as an operator runs it, into a new list of the
// installation's "Business Contacts Demo" layout, headless through the
// launcher with a key file (OV-MAIN is played by fx_chain_a, which chains
// to OV-TRNSF and ends the run when it comes back).
// The list's data file, index files and counts are checked afterwards; a
// damaged source leaves the list as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/screen/screen_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace fs = std::filesystem;

namespace {

const std::string kLauncher = std::string(ORVENDA_BIN_DIR) + "/orvenda";

// QV-DIR.3 as the list directory format lays it out: 188-byte records,
// the header first.
constexpr std::size_t kRecord = 188;
constexpr std::size_t kListCountAt = 0, kActiveListAt = 2;
constexpr std::size_t kDescriptionAt = 0, kListNameAt = 33, kRecordCountAt = 135, kDeletedCountAt = 138,
                      kRecordLengthAt = 141, kListOpenAt = 147, kHiddenCountAt = 163;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

int Int3(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) << 16 | static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint8_t>(bytes[at + 2]);
}

// Business Contacts Demo: history on (10-byte record header), then
// Account No 6, Company 25, Dept 4, First Name 12, Initial 1, Last Name 16,
// Job Title 14, Address 25, Suite 10, City 16, State 2, Phone 10,
// Customer Since 6, Active 1, Orders 4, ZIP Code 5.
constexpr int kCompanyAt = 17, kLastNameAt = 59, kCityAt = 124, kSinceAt = 152, kZipAt = 163;

class TransferProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(home_.Work(""));
    fs::create_directories(programs_);
    fs::create_symlink(std::string(ORVENDA_TEST_BIN_DIR) + "/fx_chain_a", programs_ + "/ov-main");
    fs::create_symlink(std::string(ORVENDA_BIN_DIR) + "/ov-trnsf", programs_ + "/ov-trnsf");
    ASSERT_EQ(Launch("", "").status, 0);
    // A new, empty list of layout 1 beside the two sample lists, made the
    // active one: a copy of the maintenance list's entry with its own
    // name and no records.
    std::string dir = ReadHostText(home_.Work("QV-DIR.3"));
    ASSERT_GE(dir.size(), 3 * kRecord);
    std::string entry = dir.substr(2 * kRecord, kRecord);
    const std::string description = "Imported Contacts";
    entry.replace(kDescriptionAt, 31, std::string(31, ' '));
    entry[kDescriptionAt] = static_cast<char>(description.size());
    entry.replace(kDescriptionAt + 1, description.size(), description);
    const std::string name = "IMPORT";
    entry.replace(kListNameAt, 8, std::string(8, ' '));
    entry[kListNameAt] = static_cast<char>(name.size());
    entry.replace(kListNameAt + 1, name.size(), name);
    for (std::size_t at : {kRecordCountAt, kDeletedCountAt, kHiddenCountAt}) entry.replace(at, 3, std::string(3, '\0'));
    entry[kListOpenAt] = 0;
    record_length_ = static_cast<std::uint8_t>(entry[kRecordLengthAt]) | static_cast<std::uint8_t>(entry[kRecordLengthAt + 1]) << 8;
    if (dir.size() < 4 * kRecord) dir.resize(4 * kRecord, '\0');
    dir.replace(3 * kRecord, kRecord, entry);
    dir[kListCountAt] = 3, dir[kListCountAt + 1] = 0;
    dir[kActiveListAt] = 3, dir[kActiveListAt + 1] = 0;
    WriteFile(home_.Work("QV-DIR.3"), dir);
  }

  ChildResult Launch(const std::string& keys, const std::string& next = "OV-TRNSF.EXE",
                     const std::string& script = "") {
    ChildRun run;
    run.argv = {kLauncher};
    if (!script.empty()) run.argv.push_back(script);
    run.timeout_s = 300;
    const std::string key_file = home_.root() + "/keys.txt";
    WriteFile(key_file, keys + "\n");
    fs::remove(home_.Work("fxlog.txt"));
    run.env = {{"ORVENDA_HEADLESS", "1"},       {"ORVENDA_PROGRAM_DIR", programs_},
               {"ORVENDA_VIDEO", std::nullopt}, {"ORVENDA_KEYS", key_file},
               {"ORVENDA_HOME", home_.root()},  {"FX_NEXT", next}};
    run.cwd = home_.root();
    ChildResult result = RunChildProgram(run);
    EXPECT_FALSE(result.timed_out);
    return result;
  }

  ChildResult Import(const std::string& keys) { return Launch(keys); }

  // The list as a refused source must leave it: no data file, no names.
  void ExpectListUnchanged() {
    EXPECT_FALSE(fs::exists(home_.Work("0IMPORT.DAT")));
    EXPECT_EQ(Int3(Entry(), kRecordCountAt), 0);
    EXPECT_EQ(Entry()[kListOpenAt], 0);
  }
  void ExpectIndexes() {
    for (const char* index : {"0IMPORT.ID1", "0IMPORT.ID2", "0IMPORT.ID3"}) {
      SCOPED_TRACE(index);
      ASSERT_TRUE(fs::exists(home_.Work(index)));
      EXPECT_GT(fs::file_size(home_.Work(index)), 2000u);
    }
  }

  std::string Entry() const { return ReadHostText(home_.Work("QV-DIR.3")).substr(3 * kRecord, kRecord); }
  std::string DataFile() const { return ReadHostText(home_.Work("0IMPORT.DAT")); }
  std::string Field(const std::string& data, int record, int at, int length) const {
    return data.substr(static_cast<std::size_t>(record * record_length_ + at - 1), static_cast<std::size_t>(length));
  }
  std::string Screen() const {
    const std::string segment = ReadHostText(home_.root() + "/run/video.seg");
    std::vector<std::uint8_t> cells(4096, 0);
    std::copy_n(segment.begin(), std::min<std::size_t>(segment.size(), cells.size()), cells.begin());
    return DumpVideoText(cells.data(), false);
  }

  TempHome home_;
  std::string programs_ = home_.root() + "/programs";
  int record_length_ = 0;
};

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string ContactsCsv(int count) {
  std::string csv;
  for (int i = 1; i <= count; ++i) {
    csv += std::to_string(100000 + i) + ",\"Acme, Inc.\",SAL,Jos\x82,Q,\"M\x81ller " + std::to_string(i) +
           "\",Buyer,12 Main St,,Springfield,IL,2175550100,1/2/1999,Y,3,62701\r\n";
  }
  return csv;
}

TEST_F(TransferProgramRun, DelimitedFileFillsANewListWithItsIndexes) {
  constexpr int kLines = 100000;
  WriteFile(home_.Work("CONTACTS.CSV"), ContactsCsv(kLines));
  // Detect, take the kind, take the layout, start, import all, keep the
  // file, save no
  // transfer format.
  const ChildResult r = Import("H \"CONTACTS.CSV\" Return Return F2 Y Return Return N");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  const std::string data = DataFile();
  ASSERT_EQ(data.size(), static_cast<std::size_t>((kLines + 1) * record_length_));
  EXPECT_EQ(Field(data, 1, kCompanyAt, 25), "Acme, Inc.               ");
  EXPECT_EQ(Field(data, 250, kLastNameAt, 16), "M\x81ller 250      ");
  EXPECT_EQ(Field(data, kLines, kLastNameAt, 16), Padded("M\x81ller 100000", 16));
  EXPECT_EQ(Field(data, 7, kCityAt, 16), "Springfield     ");
  EXPECT_EQ(Field(data, 7, kZipAt, 5), "62701");
  EXPECT_EQ(Field(data, 7, kSinceAt, 6), "990102") << "a month-first date is stored year first";
  const std::string entry = Entry();
  EXPECT_EQ(Int3(entry, kRecordCountAt), kLines);
  EXPECT_EQ(Int3(entry, kDeletedCountAt), 0);
  EXPECT_EQ(entry[kListOpenAt], 0);
  ExpectIndexes();
}

TEST_F(TransferProgramRun, TruncatedFileIsRefusedAndTheListStaysAsItWas) {
  std::string csv = ContactsCsv(20);
  csv.resize(csv.size() - 40);
  WriteFile(home_.Work("CONTACTS.CSV"), csv);
  // The refusal brings the source menu back; F10 there and Y leave.
  const ChildResult r = Import("H \"CONTACTS.CSV\" Return Return Return F10 Y");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  ExpectListUnchanged();
}

// dBASE III, written by a writer of its own from the format's rules (not
// by the suite): version 03h, the record count, header and record lengths,
// 32-byte field descriptions ended by 0Dh, records behind a deletion flag,
// 1Ah at the end. Every tenth record is marked deleted.
constexpr const char* kDbaseWriter = R"(
import struct, sys
fields = [("ACCOUNT", 6), ("COMPANY", 25), ("DEPT", 4), ("FIRST", 12), ("INITIAL", 1), ("LAST", 16)]
rows = int(sys.argv[2])
record_length = 1 + sum(length for _, length in fields)
header_length = 32 + 32 * len(fields) + 1
with open(sys.argv[1], "wb") as out:
    out.write(struct.pack("<BBBBIHH20x", 3, 126, 12, 27, rows, header_length, record_length))
    for name, length in fields:
        out.write(struct.pack("<11sc4xBB14x", name.encode(), b"C", length, 0))
    out.write(b"\r")
    for i in range(1, rows + 1):
        values = [str(200000 + i), "Caf\u00e9 Royal, Ltd.", "ACC", "Fran\u00e7ois", "X", "D\u00fcrer %d" % i]
        out.write(b"*" if i % 10 == 0 else b" ")
        for value, (_, length) in zip(values, fields):
            out.write(value.encode("cp437")[:length].ljust(length, b" "))
    out.write(b"\x1a")
)";

bool WriteDbaseTable(const std::string& path, int rows) {
  if (!fs::exists("/usr/bin/python3")) return false;
  ChildRun run;
  run.argv = {"/usr/bin/python3", "-c", kDbaseWriter, path, std::to_string(rows)};
  return RunChildProgram(run).status == 0;
}

TEST_F(TransferProgramRun, DbaseTableOfAnIndependentWriterFillsANewList) {
  if (!WriteDbaseTable(home_.Work("PEOPLE.DBF"), 500)) GTEST_SKIP() << "python3 is not installed";
  // dBASE II or III, the file, take the layout, start, import all, keep the file, no save.
  const ChildResult r = Import("C \"PEOPLE.DBF\" Return F2 Y Return Return N");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  const std::string data = DataFile();
  // 50 deleted records are passed over.
  ASSERT_EQ(data.size(), static_cast<std::size_t>(451 * record_length_));
  EXPECT_EQ(Field(data, 1, kCompanyAt, 25), Padded("Caf\x82 Royal, Ltd.", 25));
  EXPECT_EQ(Field(data, 9, kLastNameAt, 16), Padded("D\x81rer 9", 16));
  EXPECT_EQ(Field(data, 10, kLastNameAt, 16), Padded("D\x81rer 11", 16));
  EXPECT_EQ(Int3(Entry(), kRecordCountAt), 450);
  ExpectIndexes();
}

TEST_F(TransferProgramRun, TruncatedDbaseTableIsRefused) {
  if (!WriteDbaseTable(home_.Work("PEOPLE.DBF"), 40)) GTEST_SKIP() << "python3 is not installed";
  const std::string whole = ReadHostText(home_.Work("PEOPLE.DBF"));
  WriteFile(home_.Work("PEOPLE.DBF"), whole.substr(0, whole.size() - 100));
  const ChildResult r = Import("C \"PEOPLE.DBF\" Return Return F10 Y");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  ExpectListUnchanged();
}

// Fixed records of 64 bytes: the destination's first six fields one after
// another (Account No 6, Company 25, Dept 4, First Name 12, Initial 1,
// Last Name 16).
std::string FixedRecords(int count) {
  std::string file;
  for (int i = 1; i <= count; ++i) {
    char record[80];
    std::snprintf(record, sizeof record, "%06d%-25s%-4s%-12s%-1s%-16s", 300000 + i, "Gro\xe1" "e Werke", "FIN", "Hans",
                  "K", ("Schmidt " + std::to_string(i)).c_str());
    file += std::string(record, 64);
  }
  return file;
}

TEST_F(TransferProgramRun, FixedLengthFileFillsANewList) {
  WriteFile(home_.Work("PEOPLE.FIX"), FixedRecords(300));
  // Fixed length records, the file, its record length, take the layout,
  // start, import all, keep the file, no save.
  const ChildResult r = Import("B \"PEOPLE.FIX\" Return \"64\" Return F2 Y Return Return N");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  const std::string data = DataFile();
  ASSERT_EQ(data.size(), static_cast<std::size_t>(301 * record_length_));
  EXPECT_EQ(Field(data, 1, kCompanyAt, 25), Padded("Gro\xe1" "e Werke", 25));
  EXPECT_EQ(Field(data, 300, kLastNameAt, 16), Padded("Schmidt 300", 16));
  EXPECT_EQ(Int3(Entry(), kRecordCountAt), 300);
  ExpectIndexes();
}

TEST_F(TransferProgramRun, TruncatedFixedLengthFileIsRefused) {
  WriteFile(home_.Work("PEOPLE.FIX"), FixedRecords(30).substr(0, 30 * 64 - 17));
  const ChildResult r = Import("B \"PEOPLE.FIX\" Return \"64\" Return Return F10 Y");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  ExpectListUnchanged();
}

// A first import saves its transfer format; a batch script then repeats it
// headless through the launcher and the real main menu: [MAIN] hands over
// to OV-TRNSF, whose [IMPORT] section names the file and the saveset.
TEST_F(TransferProgramRun, BatchImportRepeatsASavedTransferFormat) {
  WriteFile(home_.Work("CONTACTS.CSV"), ContactsCsv(40));
  ChildResult r = Import("H \"CONTACTS.CSV\" Return Return F2 Y Return Return Y \"Contacts CSV\" Return");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  ASSERT_EQ(Int3(Entry(), kRecordCountAt), 40);
  const std::string saveset = ReadHostText(home_.Work("QV86.TRN"));
  ASSERT_EQ(saveset.size(), 125u);
  EXPECT_EQ(saveset.substr(1, 32), "Contacts CSV                ->  ");
  EXPECT_EQ(saveset[60], ',') << "the delimiter";
  EXPECT_EQ(saveset[120], 7) << "delimited text";

  WriteFile(home_.Work("CONTACTS.CSV"), ContactsCsv(60));
  WriteFile(home_.root() + "/IMPORT.SCP",
            "[MAIN]\r\nDO TOOLS IMPORT\r\nDO EXIT\r\n[IMPORT]\r\nSET STRIP_HI=N UPPERCASE=Y\r\n"
            "DO IMPORT INPUT=CONTACTS.CSV/A SAVESET=1\r\n");
  fs::remove(programs_ + "/ov-main");
  fs::create_symlink(std::string(ORVENDA_BIN_DIR) + "/ov-main", programs_ + "/ov-main");
  r = Launch("", "", "IMPORT.SCP");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  const std::string data = DataFile();
  ASSERT_EQ(data.size(), static_cast<std::size_t>(101 * record_length_));
  EXPECT_EQ(Field(data, 41, kCompanyAt, 25), Padded("ACME, INC.", 25)) << "clean-up from the script";
  EXPECT_EQ(Field(data, 100, kLastNameAt, 16), Padded("M\x81LLER 60", 16)) << "high bits kept";
  EXPECT_EQ(Int3(Entry(), kRecordCountAt), 100);
}

// The layout editor as an operator uses it: Job Title gets a constant
// (F7), Last Name is cleared (Del) and joined (Alt-J) from the last name
// and, after a blank, the first name, both marked in the input buffer.
// The transfer format saved afterwards keeps the join in its own file,
// and a batch run of that format builds the same names.
TEST_F(TransferProgramRun, EditorJoinsPiecesAndTheSavedFormatKeepsTheJoin) {
  WriteFile(home_.Work("PEOPLE.FIX"), FixedRecords(20));
  std::string keys = "B \"PEOPLE.FIX\" Return \"64\" Return";
  keys += " Down Down Down Down Down Down F7 \"Buyer\" Return";
  keys += " Up Del Alt-J End";
  for (int k = 0; k < 15; ++k) keys += " Left";
  keys += " Return Home";
  for (int k = 0; k < 35; ++k) keys += " Right";
  keys += " Del Del Del Del Space F2";
  keys += " F2 Y Return Return Y \"People Fixed\" Return";
  ChildResult r = Import(keys);
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  std::string data = DataFile();
  ASSERT_EQ(data.size(), static_cast<std::size_t>(21 * record_length_));
  constexpr int kJobTitleAt = 75;
  EXPECT_EQ(Field(data, 3, kLastNameAt, 16), Padded("Schmidt 3 Hans", 16));
  EXPECT_EQ(Field(data, 3, kJobTitleAt, 14), Padded("Buyer", 14));
  EXPECT_EQ(Field(data, 3, kCompanyAt, 25), Padded("Gro\xe1" "e Werke", 25)) << "the other values as mapped";
  const std::string join = ReadHostText(home_.Work("QV86CON.A01"));
  ASSERT_EQ(join.size(), 42u) << "the join head and its two pieces";
  EXPECT_EQ(join[2] | join[3] << 8, kLastNameAt);
  EXPECT_EQ(join[14 + 2], 49);
  EXPECT_EQ(join[28], 1);
  EXPECT_EQ(join[28 + 2], 36);
  const std::string saveset = ReadHostText(home_.Work("QV86.TRN"));
  ASSERT_EQ(saveset.size(), 125u);
  EXPECT_EQ(saveset[78], 1) << "one join";

  WriteFile(home_.Work("PEOPLE.FIX"), FixedRecords(5));
  WriteFile(home_.root() + "/IMPORT.SCP",
            "[MAIN]\r\nDO TOOLS IMPORT\r\nDO EXIT\r\n[IMPORT]\r\nDO IMPORT INPUT=PEOPLE.FIX/A SAVESET=1\r\n");
  fs::remove(programs_ + "/ov-main");
  fs::create_symlink(std::string(ORVENDA_BIN_DIR) + "/ov-main", programs_ + "/ov-main");
  r = Launch("", "", "IMPORT.SCP");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  data = DataFile();
  ASSERT_EQ(data.size(), static_cast<std::size_t>(26 * record_length_));
  EXPECT_EQ(Field(data, 25, kLastNameAt, 16), Padded("Schmidt 5 Hans", 16));
  EXPECT_EQ(Field(data, 25, kJobTitleAt, 14), Padded("Buyer", 14));
}

// A text source without a single line end: message 68, and the source
// menu comes back, where another source is taken.
TEST_F(TransferProgramRun, TextSourceWithoutLineEndsGoesBackToTheSourceMenu) {
  WriteFile(home_.Work("NOEND.TXT"), std::string(300, 'x'));
  ChildResult r = Import("G \"NOEND.TXT\" Return");
  EXPECT_NE(r.status, 0) << "the keys end at the message";
  EXPECT_NE(Screen().find("Message No 68"), std::string::npos) << Screen();
  EXPECT_NE(Screen().find("This File Has No Line Ends"), std::string::npos) << Screen();

  WriteFile(home_.Work("CONTACTS.CSV"), ContactsCsv(12));
  r = Import("G \"NOEND.TXT\" Return Return H \"CONTACTS.CSV\" Return Return F2 Y Return Return N");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  EXPECT_EQ(Int3(Entry(), kRecordCountAt), 12);
  EXPECT_EQ(Field(DataFile(), 12, kCompanyAt, 25), Padded("Acme, Inc.", 25));
}

TEST_F(TransferProgramRun, DirectoryAsTheFileNameIsRefused) {
  fs::create_directories(home_.Work("OLDLISTS"));
  const ChildResult r = Import("G \"OLDLISTS\" Return");
  EXPECT_NE(r.status, 0) << "the keys end at the message";
  EXPECT_NE(Screen().find("Message No 144"), std::string::npos) << Screen();
  EXPECT_NE(Screen().find("OLDLISTS is a directory file"), std::string::npos) << Screen();
  ExpectListUnchanged();
}

// Label images of four lines each. The saved transfer format keeps the
// lines per label, and a run of it reads four-line labels without asking
// (were the question asked, its default of eight lines would halve them).
TEST_F(TransferProgramRun, LabelImageFormatRestoresItsLinesPerLabel) {
  std::string labels;
  for (int i = 1; i <= 10; ++i) {
    labels += "JOHN SMITH " + std::to_string(i) + "\r\nACME SUPPLY\r\n12 MAIN ST\r\nSPRINGFIELD IL 62701\r\n";
  }
  WriteFile(home_.Work("LABELS.TXT"), labels);
  // Label image text, the file, 4 lines a label (item B).
  ChildResult r = Import("K \"LABELS.TXT\" Return B F2 Y Return Return Y \"Label Lines\" Return");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  ASSERT_EQ(Int3(Entry(), kRecordCountAt), 10);
  const std::string saveset = ReadHostText(home_.Work("QV86.TRN"));
  ASSERT_EQ(saveset.size(), 125u);
  EXPECT_EQ(saveset[79], 4) << "lines per label";
  EXPECT_EQ(saveset[120], 10) << "label image text";

  // The format (row A), add to the names there, the file, start, import all.
  r = Import("A Return \"LABELS.TXT\" Return F2 Y Return Return");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  EXPECT_EQ(Int3(Entry(), kRecordCountAt), 20);
  EXPECT_EQ(Field(DataFile(), 20, kCityAt, 16), Padded("SPRINGFIELD", 16));
}

// Contacts of their own company each, "Firm 1" to "Firm n", for merges by
// name (index 1: last and first name) or by company (index 2).
struct Contact {
  Contact(int number) : n(number) {}
  int n = 0;
  std::string last, job = "Buyer", city = "Springfield", phone = "2175550100";
};
std::string ContactLine(const Contact& c) {
  return std::to_string(100000 + c.n) + ",Firm " + std::to_string(c.n) + ",SAL,Jos\x82,Q," +
         (c.last.empty() ? "M\x81ller " + std::to_string(c.n) : c.last) + "," + c.job + ",12 Main St,," + c.city +
         ",IL," + c.phone + ",010299,Y,3,62701\r\n";
}
std::string FirmsCsv(int count) {
  std::string csv;
  for (int i = 1; i <= count; ++i) csv += ContactLine({i});
  return csv;
}

constexpr int kJobTitleAt = 75, kPhoneAt = 142;

class TransferMergeRun : public TransferProgramRun {
 protected:
  // Ten contacts imported by hand, their transfer format saved as the
  // first saveset; later runs are batch runs of that format.
  void SetUp() override {
    TransferProgramRun::SetUp();
    WriteFile(home_.Work("FIRMS.CSV"), FirmsCsv(10));
    const ChildResult r = Import("H \"FIRMS.CSV\" Return Return F2 Y Return Return Y \"Firms\" Return");
    ASSERT_EQ(r.status, 0) << r.err << Screen();
    ASSERT_EQ(Int3(Entry(), kRecordCountAt), 10);
    fs::remove(programs_ + "/ov-main");
    fs::create_symlink(std::string(ORVENDA_BIN_DIR) + "/ov-main", programs_ + "/ov-main");
  }
  // One batch [IMPORT] of CHANGES.CSV through the main menu.
  ChildResult BatchImport(const std::vector<Contact>& changes, const std::string& parameters,
                          const std::string& keys = "") {
    std::string csv;
    for (const Contact& c : changes) csv += ContactLine(c);
    WriteFile(home_.Work("CHANGES.CSV"), csv);
    WriteFile(home_.root() + "/IMPORT.SCP", "[MAIN]\r\nDO TOOLS IMPORT\r\nDO EXIT\r\n[IMPORT]\r\nDO IMPORT " +
                                                parameters + " SAVESET=1\r\n");
    fs::remove(home_.Work("IMPORT.SCP"));  // the copy of the previous run's script
    return Launch(keys, "", "IMPORT.SCP");
  }
  std::size_t Records() const { return DataFile().size() / static_cast<std::size_t>(record_length_); }
};

// Two source records of one key update the same destination record, one
// after the other; an empty source field clears or keeps the field.
TEST_F(TransferMergeRun, MergeOnANameUpdatesTheRecordOfThatName) {
  const struct {
    const char* option;
    const char* city;
    std::size_t records;
    const char* why;
  } cases[] = {
      {"M1C", "", 12, "clear: the second record's empty city clears it; the new name is added"},
      {"M1KN", "Chicago", 11, "keep: the first record's city stays; no new names"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Contact first{3};
    first.job = "";
    first.city = "Chicago";
    Contact second{3};
    second.job = "Chief";
    second.city = "";
    second.phone = "3125550000";
    Contact added{99};
    const ChildResult r = BatchImport({first, second, added}, std::string("INPUT=CHANGES.CSV/") + c.option);
    ASSERT_EQ(r.status, 0) << r.err << Screen();
    const std::string data = DataFile();
    EXPECT_EQ(Records(), c.records);
    EXPECT_EQ(Field(data, 3, kJobTitleAt, 14), Padded("Chief", 14));
    EXPECT_EQ(Field(data, 3, kCityAt, 16), Padded(c.city, 16));
    EXPECT_EQ(Field(data, 3, kPhoneAt, 10), "3125550000");
    EXPECT_EQ(Field(data, 3, kLastNameAt, 16), Padded("M\x81ller 3", 16));
    EXPECT_EQ(data[static_cast<std::size_t>(3 * record_length_ + 3)], 'T') << "the change code";
    EXPECT_EQ(Field(data, 4, kCityAt, 16), Padded("Springfield", 16)) << "other records stay";
    if (c.records == 12) {
      EXPECT_EQ(Field(data, 11, kLastNameAt, 16), Padded("M\x81ller 99", 16));
    }
    EXPECT_EQ(Int3(Entry(), kRecordCountAt), static_cast<int>(c.records) - 1);
    EXPECT_EQ(Entry()[kListOpenAt], 0);
    // Back to the ten names for the next case.
    ASSERT_EQ(BatchImport({}, "INPUT=FIRMS.CSV/O").status, 0);
    ASSERT_EQ(Records(), 11u);
  }
}

// A merge by company that renames the contact moves the name's index entry:
// a later merge by the new name finds the record, one by the old name does
// not.
TEST_F(TransferMergeRun, MergeThatChangesAKeyMovesItsIndexEntry) {
  Contact renamed{4};
  renamed.last = "Neumann";
  ChildResult r = BatchImport({renamed}, "INPUT=CHANGES.CSV/M2C");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  EXPECT_EQ(Field(DataFile(), 4, kLastNameAt, 16), Padded("Neumann", 16));
  Contact by_new_name = renamed;
  by_new_name.job = "Owner";
  Contact by_old_name{4};
  by_old_name.job = "Clerk";
  r = BatchImport({by_new_name, by_old_name}, "INPUT=CHANGES.CSV/M1CN");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  const std::string data = DataFile();
  EXPECT_EQ(Records(), 11u);
  EXPECT_EQ(Field(data, 4, kLastNameAt, 16), Padded("Neumann", 16)) << "the old name is no longer a key";
  EXPECT_EQ(Field(data, 4, kJobTitleAt, 14), Padded("Owner", 14));
  EXPECT_EQ(r.err.find("OV-MAINT"), std::string::npos) << r.err;
}

TEST_F(TransferMergeRun, HideHidesTheMatchesAndNeverAppends) {
  const std::string before = DataFile();
  const ChildResult r = BatchImport({{2}, {5}, {77}}, "INPUT=CHANGES.CSV/H1");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  const std::string data = DataFile();
  ASSERT_EQ(data.size(), before.size());
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    const bool hidden = n == 2 || n == 5;
    EXPECT_EQ(Int3(data, static_cast<std::size_t>(n * record_length_)), hidden ? 0xFFFFFD : 0);
    EXPECT_EQ(Field(data, n, 11, record_length_ - 10), Field(before, n, 11, record_length_ - 10));
  }
  EXPECT_EQ(Int3(Entry(), kHiddenCountAt), 2);
  EXPECT_EQ(Int3(Entry(), kRecordCountAt), 10);
}

TEST_F(TransferMergeRun, BatchRangeTakesTheRecordsOfTheRange) {
  const struct {
    const char* range;
    int first, last;
  } cases[] = {{"5-9", 5, 9}, {"5-11", 5, 10}, {"10", 10, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    const ChildResult r = BatchImport({}, std::string("INPUT=FIRMS.CSV/O RANGE=") + c.range);
    ASSERT_EQ(r.status, 0) << r.err << Screen();
    const std::string data = DataFile();
    ASSERT_EQ(Records(), static_cast<std::size_t>(c.last - c.first + 2));
    for (int n = c.first; n <= c.last; ++n) {
      EXPECT_EQ(Field(data, n - c.first + 1, kLastNameAt, 16), Padded("M\x81ller " + std::to_string(n), 16));
    }
  }
}

// An index that cannot be kept up (here the name index lost its entries)
// is reported at the end, and the program hands over to the maintenance
// program to rebuild it; the records are merged all the same. Nobody
// answers the message in a script: the run goes on without a key (a
// headless run whose keys are gone would end with a non-zero status).
TEST_F(TransferMergeRun, IndexErrorHandsOverToTheMaintenanceProgram) {
  fs::remove(home_.Work("0IMPORT.ID1"));
  Contact renamed{6};
  renamed.last = "Neumann";
  const ChildResult r = BatchImport({renamed}, "INPUT=CHANGES.CSV/M2C");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  EXPECT_NE(r.err.find("OV-MAINT is not installed"), std::string::npos) << r.err;
  EXPECT_EQ(Field(DataFile(), 6, kLastNameAt, 16), Padded("Neumann", 16));
  EXPECT_EQ(Entry()[kListOpenAt], 0);
}

}  // namespace
