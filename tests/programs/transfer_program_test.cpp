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
constexpr int kCompanyAt = 17, kLastNameAt = 59, kCityAt = 124, kZipAt = 163;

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

  ChildResult Launch(const std::string& keys, const std::string& next = "OV-TRNSF.EXE") {
    ChildRun run;
    run.argv = {kLauncher};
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

std::string ContactsCsv(int count) {
  std::string csv;
  for (int i = 1; i <= count; ++i) {
    csv += std::to_string(100000 + i) + ",\"Acme, Inc.\",SAL,Jos\x82,Q,\"M\x81ller " + std::to_string(i) +
           "\",Buyer,12 Main St,,Springfield,IL,2175550100,010299,Y,3,62701\r\n";
  }
  return csv;
}

TEST_F(TransferProgramRun, DelimitedFileFillsANewListWithItsIndexes) {
  WriteFile(home_.Work("CONTACTS.CSV"), ContactsCsv(250));
  const ChildResult r = Import("H \"CONTACTS.CSV\" Return Return F2 Y Return");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  const std::string data = DataFile();
  ASSERT_EQ(data.size(), static_cast<std::size_t>(251 * record_length_));
  EXPECT_EQ(Field(data, 1, kCompanyAt, 25), "Acme, Inc.               ");
  EXPECT_EQ(Field(data, 250, kLastNameAt, 16), "M\x81ller 250      ");
  EXPECT_EQ(Field(data, 7, kCityAt, 16), "Springfield     ");
  EXPECT_EQ(Field(data, 7, kZipAt, 5), "62701");
  const std::string entry = Entry();
  EXPECT_EQ(Int3(entry, kRecordCountAt), 250);
  EXPECT_EQ(Int3(entry, kDeletedCountAt), 0);
  EXPECT_EQ(entry[kListOpenAt], 0);
  for (const char* index : {"0IMPORT.ID1", "0IMPORT.ID2", "0IMPORT.ID3"}) {
    SCOPED_TRACE(index);
    EXPECT_GT(fs::file_size(home_.Work(index)), 2000u);
  }
}

TEST_F(TransferProgramRun, TruncatedFileIsRefusedAndTheListStaysAsItWas) {
  std::string csv = ContactsCsv(20);
  csv.resize(csv.size() - 40);
  WriteFile(home_.Work("CONTACTS.CSV"), csv);
  // The refusal brings the source menu back; F10 there and Y leave.
  const ChildResult r = Import("H \"CONTACTS.CSV\" Return Return Return F10 Y");
  ASSERT_EQ(r.status, 0) << r.err << Screen();
  EXPECT_FALSE(fs::exists(home_.Work("0IMPORT.DAT")));
  EXPECT_EQ(Int3(Entry(), kRecordCountAt), 0);
}

}  // namespace
