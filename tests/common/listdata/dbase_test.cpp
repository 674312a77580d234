/*
 * Checks the dBASE table unit against tables whose bytes are put together here from the file
 * format, so that its reader and writer are not merely compared with each other. A test writes a
 * table into the temporary home by its host path, opens or changes it through its DOS name on
 * drive C, and then compares the unit's fields or the raw file bytes. Tests of the list side first
 * call UseAsList, which fills the global list entry and opens the shared data file. The fixture
 * resets those globals before a test and closes the files after it.
 */
#include "common/listdata/dbase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/screen/runstate.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace {

using ByteVector = std::vector<std::uint8_t>;

// Truncates, so a later call with the same name replaces the whole file, as the loop over the
// damaged headers does with BAD.DBF. The stream closes when the function returns, before the unit
// opens the file.
void WriteHostBytes(const std::string& path, const ByteVector& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Converting to unsigned bytes lets a value of 80h or more compare equal to the number in an
// expectation, even where char is signed.
ByteVector ReadHostBytes(const std::string& path) {
  const std::string text = ReadHostText(path);
  return ByteVector(text.begin(), text.end());
}

// Low byte first: 129 is stored as 81h 00h. Neither Put function grows the vector, so the bytes
// written must already exist.
void Put16(ByteVector& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(ByteVector& b, std::size_t at, unsigned v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
unsigned Get16(const ByteVector& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
// The top byte is made unsigned before its shift, since 80h or more moved up by 24 bits would run
// into the sign bit of an int.
unsigned Get32(const ByteVector& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<unsigned>(b[at + 3]) << 24);
}

// The length goes into one byte of the descriptor, so it can be 255 at most. A name needs to stay
// within 10 characters to keep a zero behind it in its 11 bytes.
struct FieldSpec {
  std::string name;
  char type;
  int length;
};

// A dBASE III table as the file format describes it: version 3, the date
// 94-03-05, the record count, header length 32 + 32 x fields + 1, record
// length 1 + the field lengths, the descriptors, 0Dh, the records (a blank
// or "*" flag, then the field texts padded with blanks) and the 1Ah end mark.
ByteVector BuildTable(const std::vector<FieldSpec>& fields, const std::vector<std::vector<std::string>>& records,
                      const std::vector<bool>& deleted = {}) {
  const unsigned header_length = 32 + 32 * static_cast<unsigned>(fields.size()) + 1;
  unsigned record_length = 1;
  for (const FieldSpec& f : fields) record_length += static_cast<unsigned>(f.length);
  // Bytes not set below stay 0. That ends the short names and leaves the field address in each
  // descriptor empty, so the unit cannot take its offsets from there.
  ByteVector b(header_length, 0);
  b[0] = 0x03;
  b[1] = 94;
  b[2] = 3;
  b[3] = 5;
  Put32(b, 4, static_cast<unsigned>(records.size()));
  Put16(b, 8, header_length);
  Put16(b, 10, record_length);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t at = 32 + 32 * i;
    std::copy(fields[i].name.begin(), fields[i].name.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    b[at + 11] = static_cast<std::uint8_t>(fields[i].type);
    b[at + 16] = static_cast<std::uint8_t>(fields[i].length);
  }
  b[header_length - 1] = 0x0D;
  for (std::size_t r = 0; r < records.size(); ++r) {
    // The deleted list may be shorter than the records; those it does not reach are live.
    b.push_back(r < deleted.size() && deleted[r] ? '*' : ' ');
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::string text = records[r][i];
      // Pads a short text and cuts a long one, so each record comes to exactly record_length bytes
      // and RecordAt stays right.
      text.resize(static_cast<std::size_t>(fields[i].length), ' ');
      b.insert(b.end(), text.begin(), text.end());
    }
  }
  b.push_back(0x1A);
  return b;
}

// In a record the flag is byte 0, NAME starts at 1, CITY at 21 and ZIP at 36. The two lengths
// below are written out by hand and must be changed together with this list.
const std::vector<FieldSpec> kFields = {{"NAME", 'C', 20}, {"CITY", 'C', 15}, {"ZIP", 'C', 5}};
constexpr unsigned kHeaderLength = 129;  // 32 + 3 x 32 + 1
constexpr unsigned kRecordLength = 41;   // 1 + 20 + 15 + 5

std::vector<std::vector<std::string>> Customers() {
  return {{"ANNE ARCHER", "ALBANY", "12207"}, {"BOB BAKER", "BOSTON", "02108"}, {"CARL CLARK", "CHICAGO", "60601"}};
}

// Offset of record n (from 1) of the test table.
std::size_t RecordAt(unsigned n) { return kHeaderLength + (n - 1) * kRecordLength; }

// The structural rules of a dBASE III file, checked without the unit: the
// header describes the file, every record has a blank or "*" flag, the
// descriptors end with 0Dh at the header's last byte.
void ExpectValidDbase3(const ByteVector& b, unsigned expected_count) {
  // A fatal failure here leaves this helper but not the test that called it. It keeps the header
  // reads below inside the vector.
  ASSERT_GE(b.size(), 33u);
  EXPECT_EQ(b[0], 0x03);
  const unsigned count = Get32(b, 4);
  const unsigned header = Get16(b, 8);
  const unsigned record = Get16(b, 10);
  EXPECT_EQ(count, expected_count);
  EXPECT_EQ(b[header - 1], 0x0D);
  // Must hold before the flags are read. With four records of 41 bytes the file needs at least 129
  // + 164 = 293 bytes.
  ASSERT_GE(b.size(), header + count * record);
  for (unsigned n = 1; n <= count; ++n) {
    const std::uint8_t flag = b[header + (n - 1) * record];
    EXPECT_TRUE(flag == ' ' || flag == '*') << "record " << n;
  }
  // After the records only the end mark may follow.
  EXPECT_LE(b.size(), header + count * record + 1);
}

// The unit and the list routines work on global state, so SetUp puts the list entry, the shared
// data file and the error fields back to their starting values for each test.
class DbaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunFlags.BatchRunActive = true;  // access errors must not wait for a key
    InitDbfUnit();
    // The tests share the base name C:ACUST although each has a home of its own, so marks
    // remembered from one test would otherwise be taken for those of the next.
    ForgetHiddenRecordCache();
    ListDirectory.CurrentEntry = ListEntry{};
    ListDatabase.ListDataFile = DataFile{};
    ListDatabase.DataBaseIoResult = 0;
    ListDatabase.DataBaseOk = true;
  }
  // Runs after a failed ASSERT too, and before home_ is destroyed, so the files are closed while
  // their directory still exists. Tests use one of the two files, both or neither, so both are
  // closed here.
  void TearDown() override {
    CloseDataFile(ListDatabase.ListDataFile);
    CloseDbfFile(table_);
    RunFlags.BatchRunActive = false;
  }

  // The table as the list entry of a table list names it: C:ACUST.DBF in
  // the current directory (no table directory).
  void UseAsList() {
    // Drive, group letter and list name together spell C:ACUST, the same base as ListBasePath
    // below. The test has to write ACUST.DBF from kFields before calling this, because the lengths
    // entered here are the ones for that field list.
    ListDirectory.CurrentEntry.DataDrive = 'C';
    ListDirectory.CurrentEntry.GroupChar = 'A';
    ListDirectory.CurrentEntry.ListName.Set("CUST");
    ListDirectory.CurrentEntry.DbaseList = 1;
    ListDirectory.CurrentEntry.DbaseHeaderLength = static_cast<std::int16_t>(kHeaderLength);
    ListDirectory.CurrentEntry.RecordLength = static_cast<std::int16_t>(kRecordLength);
    ListDirectory.ListBasePath = "C:ACUST";
    ASSERT_TRUE(OpenDataFile(ListDatabase.ListDataFile, "C:ACUST.DBF", kRecordLength));
  }

  // Declared before table_ and therefore destroyed after it, so the directory outlives the table.
  TempHome home_;
  DbfHeader table_;
};

TEST_F(DbaseTest, OpensATableBuiltFromTheFormat) {
  WriteHostBytes(home_.Work("ACUST.DBF"), BuildTable(kFields, Customers()));
  ASSERT_TRUE(OpenDbfFile(table_, "C:ACUST.DBF"));
  EXPECT_TRUE(Dbf.DbfOk);
  EXPECT_FALSE(table_.DbaseII);
  EXPECT_FALSE(table_.Memo);
  EXPECT_EQ(table_.RecordCount, 3u);
  EXPECT_EQ(table_.HeaderLength, kHeaderLength);
  EXPECT_EQ(table_.RecordLength, kRecordLength);
  // The header holds year, month, day as 94, 3, 5, while the text puts the month first.
  EXPECT_EQ(DbfUpdateDateText(table_), "03/05/94");
  const DbfFieldList fields = DbfFieldsOf(table_);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].Name, "NAME");
  EXPECT_EQ(fields[1].Name, "CITY");
  EXPECT_EQ(fields[2].Name, "ZIP");
  // Offsets come from the lengths (the stored address bytes are 0 here).
  EXPECT_EQ(fields[0].Offset, 1);
  // Offset 1 plus the 20 bytes of NAME gives 21, and 21 plus the 15 of CITY gives 36.
  EXPECT_EQ(fields[1].Offset, 21);
  EXPECT_EQ(fields[2].Offset, 36);
  ByteVector record(kRecordLength);
  ASSERT_TRUE(ReadDbfRecord(table_, 2, record));
  // The flag byte is part of the record as read, hence the blank before the name: 1 + 9
  // characters.
  EXPECT_EQ(std::string(record.begin(), record.begin() + 10), " BOB BAKER");
}

TEST_F(DbaseTest, RecordNumbersOutsideTheTableAndShortRecords) {
  ByteVector bytes = BuildTable(kFields, Customers());
  // The full table has 129 + 3 x 41 + 1 = 253 bytes. Removing 11 leaves 31 of the last record's
  // 41, while the header still claims three records.
  bytes.erase(bytes.end() - 1 - 10, bytes.end());  // no end mark, the last record cut by 10 bytes
  WriteHostBytes(home_.Work("ACUST.DBF"), bytes);
  ASSERT_TRUE(OpenDbfFile(table_, "C:ACUST.DBF"));
  ByteVector record(kRecordLength);
  struct Case {
    unsigned n;
    int error;
    const char* note;
  };
  // The readable record comes last on purpose of the check: after three failures it shows that a
  // successful read sets DbfError back to 0.
  const Case cases[] = {
      {0, kDbfRecordOutOfRange, "there is no record 0"},
      {4, kDbfRecordOutOfRange, "record count + 1"},
      {3, kDbfRecordShort, "the truncated last record"},
      {2, 0, "a whole record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(ReadDbfRecord(table_, c.n, record), c.error == 0);
    EXPECT_EQ(Dbf.DbfError, c.error);
  }
}

TEST_F(DbaseTest, DamagedHeadersAreRefused) {
  struct Case {
    ByteVector bytes;
    const char* note;
  };
  ByteVector claims_more = BuildTable(kFields, {});
  // The file itself has just 130 bytes, the header and the end mark.
  Put16(claims_more, 8, 4000);  // header length beyond the file
  ByteVector no_record_length = BuildTable(kFields, Customers());
  Put16(no_record_length, 10, 0);
  // Version byte 2 selects the dBASE II layout. 300 bytes would be enough for the general minimum
  // of 32, so it is the 521-byte rule that has to refuse this one.
  ByteVector short_ii(300, 0);
  short_ii[0] = 2;
  // ByteVector(20, 3) is twenty bytes of value 3, so its version byte is valid and the length
  // alone is wrong.
  const Case cases[] = {
      {claims_more, "header length beyond the file"},
      {no_record_length, "record length 0"},
      {ByteVector(20, 3), "fewer than 32 bytes"},
      {short_ii, "a dBASE II header shorter than 521 bytes"},
      {ByteVector{}, "an empty file"},
  };
  // The same table_ serves all cases, so a refused open must leave its file closed for the next
  // one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    WriteHostBytes(home_.Work("BAD.DBF"), c.bytes);
    EXPECT_FALSE(OpenDbfFile(table_, "C:BAD.DBF"));
    EXPECT_EQ(Dbf.DbfError, kDbfShortHeader);
    EXPECT_FALSE(table_.File.IsOpen());
  }
}

TEST_F(DbaseTest, ReadsADbaseTwoHeader) {
  // 521 is 8 leading bytes, 32 descriptors of 16 bytes and one closing byte. This header has a
  // fixed size, unlike that of version 3.
  ByteVector b(521, 0);
  b[0] = 2;
  // The count takes two bytes here, not four, and the date that follows is stored month, day,
  // year.
  Put16(b, 1, 2);   // two records
  b[3] = 11;        // month
  b[4] = 30;        // day
  b[5] = 89;        // year
  Put16(b, 6, 11);  // record length
  const std::string name = "NAME";
  std::copy(name.begin(), name.end(), b.begin() + 8);
  b[8 + 11] = 'C';
  b[8 + 12] = 10;  // length
  // A 0Dh where the second descriptor would begin ends the field list, so one field is found.
  b[8 + 16] = 0x0D;
  // Each literal is 11 characters, the flag and a NAME of 10, to match the record length above.
  const std::string records = std::string(" ALPHA     ") + " BETA      ";
  b.insert(b.end(), records.begin(), records.end());
  WriteHostBytes(home_.Work("OLD.DBF"), b);
  ASSERT_TRUE(OpenDbfFile(table_, "C:OLD.DBF"));
  EXPECT_TRUE(table_.DbaseII);
  EXPECT_EQ(table_.HeaderLength, 521);
  EXPECT_EQ(table_.RecordCount, 2u);
  EXPECT_EQ(table_.RecordLength, 11);
  EXPECT_EQ(DbfUpdateDateText(table_), "11/30/89");
  const DbfFieldList fields = DbfFieldsOf(table_);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].Name, "NAME");
  EXPECT_EQ(fields[0].Length, 10);
  ByteVector record(11);
  ASSERT_TRUE(ReadDbfRecord(table_, 2, record));
  EXPECT_EQ(std::string(record.begin(), record.end()), " BETA      ");
}

TEST_F(DbaseTest, NewHeaderFollowsTheFormat) {
  DbfFieldList fields;
  int next = 1;
  // AddDbfField advances next by the length it really uses: 1, 16, 24, 29 and finally 33. A date
  // field is made 8 long although 6 is asked for. Names are upper-cased, blank and hyphen become
  // an underscore, and an empty name becomes F_ with the field's position.
  AddDbfField(fields, "first name", 15, 'C', next);
  AddDbfField(fields, "Born", 6, 'D', next);
  AddDbfField(fields, "ZIP-CODE", 5, 'C', next);
  AddDbfField(fields, "", 4, 'N', next);
  EXPECT_EQ(next, 1 + 15 + 8 + 5 + 4);
  table_.FileName = "C:NEW.DBF";
  table_.RecordCount = 0;
  ASSERT_TRUE(WriteDbfHeader(table_, fields));
  // Closed first so that the host reads the finished file.
  CloseDbfFile(table_);
  const ByteVector b = ReadHostBytes(home_.Work("NEW.DBF"));
  // 32 + 128 + 1 = 161 bytes, with no end mark after the header of a new, empty table.
  ASSERT_EQ(b.size(), 32u + 4 * 32 + 1);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(Get32(b, 4), 0u);
  EXPECT_EQ(Get16(b, 8), 161u);
  EXPECT_EQ(Get16(b, 10), 33u);
  EXPECT_EQ(b[160], 0x0D);
  struct Descriptor {
    std::string name;
    char type;
    unsigned offset;
    unsigned length;
  };
  const Descriptor expected[] = {
      {"FIRST_NAME", 'C', 1, 15}, {"BORN", 'D', 16, 8}, {"ZIP_CODE", 'C', 24, 5}, {"F_4", 'N', 29, 4}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].name);
    const std::size_t at = 32 + 32 * i;
    std::string name(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 11));
    // The stored name fills 11 bytes with zeros after it; cut at the first zero, or keep
    // everything if there is none.
    name.erase(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
    EXPECT_EQ(name, expected[i].name);
    EXPECT_EQ(b[at + 11], expected[i].type);
    // The writer does store each field's record offset in the address bytes, even though opening a
    // table does not depend on them.
    EXPECT_EQ(Get16(b, at + 12), expected[i].offset);
    EXPECT_EQ(b[at + 16], expected[i].length);
    EXPECT_EQ(b[at + 17], 0);
  }
}

TEST_F(DbaseTest, ThreeFieldHeaderIs129Bytes) {
  DbfFieldList fields;
  int next = 1;
  // Using kFields here ties the hand-written lengths 129 and 41 to what the unit computes itself.
  for (const FieldSpec& f : kFields) AddDbfField(fields, f.name, f.length, f.type, next);
  table_.FileName = "C:THREE.DBF";
  ASSERT_TRUE(WriteDbfHeader(table_, fields));
  EXPECT_EQ(table_.HeaderLength, 129);
  EXPECT_EQ(table_.RecordLength, 41);
  // An empty field list writes nothing.
  DbfHeader none;
  none.FileName = "C:NONE.DBF";
  // Success is reported although no file is created, so a true result alone does not prove that a
  // header exists.
  EXPECT_TRUE(WriteDbfHeader(none, {}));
  EXPECT_FALSE(DosFileExists("C:NONE.DBF"));
}

TEST_F(DbaseTest, UpdateSetsCountAndTodaysDate) {
  WriteHostBytes(home_.Work("ACUST.DBF"), BuildTable(kFields, Customers()));
  ASSERT_TRUE(OpenDbfFile(table_, "C:ACUST.DBF"));
  // The table holds three records. The count is written as given, not worked out from the file,
  // and must reach the disk at once because the host reads it while the table is still open.
  ASSERT_TRUE(UpdateDbfHeader(table_, 7));
  const ByteVector b = ReadHostBytes(home_.Work("ACUST.DBF"));
  const DosDateTime now = DosNow();
  EXPECT_EQ(Get32(b, 4), 7u);
  // The year byte counts from 1900, so 2024 is stored as 124.
  EXPECT_EQ(b[1], now.year - 1900);
  EXPECT_EQ(b[2], now.month);
  EXPECT_EQ(b[3], now.day);
  EXPECT_EQ(Get16(b, 8), kHeaderLength);  // the rest of the header as it was
}

TEST_F(DbaseTest, DeleteWritesOnlyTheDeletionMarkOfItsRecord) {
  WriteHostBytes(home_.Work("ACUST.DBF"), BuildTable(kFields, Customers()));
  const ByteVector before = ReadHostBytes(home_.Work("ACUST.DBF"));
  UseAsList();
  // The shared record buffer holds another record, as it does in a run.
  ReadRecord(ListDatabase.ListDataFile, 1, ListDatabase.RecordBuffer);
  ASSERT_TRUE(MarkDbfRecordDeleted(ListDatabase.ListDataFile, 3));
  // False covers both a record already marked and a number outside the table, here 0 and 4 of
  // three records.
  EXPECT_FALSE(MarkDbfRecordDeleted(ListDatabase.ListDataFile, 3)) << "already deleted";
  EXPECT_FALSE(MarkDbfRecordDeleted(ListDatabase.ListDataFile, 0));
  EXPECT_FALSE(MarkDbfRecordDeleted(ListDatabase.ListDataFile, 4));
  FlushDataFile(ListDatabase.ListDataFile);
  ByteVector after = ReadHostBytes(home_.Work("ACUST.DBF"));
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[RecordAt(3)], '*');
  // Record 3 starts at 129 + 2 x 41 = 211. Undoing that one byte lets a comparison of the whole
  // file prove that nothing else changed.
  after[RecordAt(3)] = ' ';
  EXPECT_EQ(after, before) << "no other byte of the table may change";
}

TEST_F(DbaseTest, HidingIsToldApartFromDeleting) {
  WriteHostBytes(home_.Work("ACUST.DBF"), BuildTable(kFields, Customers()));
  const ByteVector before = ReadHostBytes(home_.Work("ACUST.DBF"));
  UseAsList();
  // SetDbfRecordHidden reports success as 0, while MarkDbfRecordDeleted reports it as true.
  ASSERT_EQ(SetDbfRecordHidden(ListDirectory.ListBasePath, 2, true), 0);
  ASSERT_TRUE(MarkDbfRecordDeleted(ListDatabase.ListDataFile, 3));
  ByteVector record(kRecordLength);
  struct Case {
    unsigned n;
    DbfRecordState state;
    const char* note;
  };
  const Case cases[] = {
      {1, DbfRecordState::Live, "untouched"},
      {2, DbfRecordState::Hidden, "hidden: still a live record of the table"},
      {3, DbfRecordState::Deleted, "deleted: dBASE's own mark"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The state depends on the record's own flag byte as well as on its number, so the bytes
    // passed must be those just read for the same n.
    ReadRecord(ListDatabase.ListDataFile, c.n, record);
    EXPECT_EQ(DbfRecordStateOf(ListDirectory.ListBasePath, c.n, record), c.state);
  }
  // Hiding leaves the table's bytes alone; the mark is in ACUST.HID.
  FlushDataFile(ListDatabase.ListDataFile);
  ByteVector after = ReadHostBytes(home_.Work("ACUST.DBF"));
  EXPECT_EQ(after[RecordAt(2)], ' ');
  EXPECT_TRUE(std::filesystem::exists(home_.Work("ACUST.HID")));
  ASSERT_EQ(SetDbfRecordHidden(ListDirectory.ListBasePath, 2, false), 0);
  EXPECT_FALSE(DbfRecordHidden(ListDirectory.ListBasePath, 2));
  EXPECT_FALSE(DbfRecordHidden(ListDirectory.ListBasePath, 99)) << "past the end of the hidden-record file";
  // Only record 3 needs its flag put back; record 2 was hidden and shown again without its byte
  // changing.
  after[RecordAt(3)] = ' ';
  EXPECT_EQ(after, before);
}

// The list routines every program calls reach the table the same way: a
// delete writes only record n's mark, a hide only the hidden-record file.
TEST_F(DbaseTest, ListRoutinesDeleteAndHideATableListRecordApart) {
  WriteHostBytes(home_.Work("ACUST.DBF"), BuildTable(kFields, Customers()));
  const ByteVector before = ReadHostBytes(home_.Work("ACUST.DBF"));
  UseAsList();
  ReadRecord(ListDatabase.ListDataFile, 1, ListDatabase.RecordBuffer);  // the buffer holds another record
  ASSERT_TRUE(DeleteRecord(ListDatabase.ListDataFile, 3));
  EXPECT_FALSE(DeleteRecord(ListDatabase.ListDataFile, 3)) << "a deleted record is not deleted twice";

  ReadRecord(ListDatabase.ListDataFile, 2, ListDatabase.RecordBuffer);
  // IsRecordHidden takes no argument and works on the current record, so the shared buffer and
  // this number have to be set together.
  ListDatabase.CurrentRecordNumber = 2;
  ASSERT_TRUE(SetRecordHidden(true, 2));
  EXPECT_TRUE(IsRecordHidden());
  EXPECT_FALSE(SetRecordHidden(true, 2)) << "already hidden";
  ReadRecord(ListDatabase.ListDataFile, 3, ListDatabase.RecordBuffer);
  ListDatabase.CurrentRecordNumber = 3;
  EXPECT_FALSE(IsRecordHidden()) << "a deleted record is deleted, not hidden";
  EXPECT_FALSE(SetRecordHidden(true, 3)) << "a deleted record cannot be hidden";

  FlushDataFile(ListDatabase.ListDataFile);
  ByteVector after = ReadHostBytes(home_.Work("ACUST.DBF"));
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[RecordAt(3)], '*');
  after[RecordAt(3)] = ' ';
  EXPECT_EQ(after, before) << "hiding leaves the table alone; deleting touches only the mark";
  EXPECT_TRUE(DbfRecordHidden(ListDirectory.ListBasePath, 2));
}

// The table read by an independent reader after the list changed it.
struct PeerView {
  // Stays false when the reader failed, so that an empty result is not mistaken for a table
  // without records.
  bool ran = false;
  std::vector<std::string> live;  // NAME of each live record
  int deleted = 0;
};

PeerView ReadWithDbfread(const std::string& host_path) {
  PeerView view;
  // Prints one "L" line per live record and a final "D" line with the number of deleted ones. The
  // path is passed as an argument, so it needs no quoting inside the script.
  const char* script =
      "import sys, dbfread\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp437', char_decode_errors='strict')\n"
      "for r in t: print('L', r['NAME'])\n"
      "print('D', len(list(t.deleted)))\n";
  ChildRun run;
  run.argv = {"/usr/bin/python3", "-c", script, host_path};
  const ChildResult result = RunChildProgram(run);
  if (result.status != 0) return view;
  view.ran = true;
  for (const std::string& line : SplitLines(result.out)) {
    if (line.rfind("L ", 0) == 0) view.live.push_back(line.substr(2));
    if (line.rfind("D ", 0) == 0) view.deleted = std::stoi(line.substr(2));
  }
  return view;
}

// Asked separately from the real read: a missing module skips the check, while a table that
// dbfread cannot read fails the test.
bool DbfreadInstalled() {
  ChildRun run;
  run.argv = {"/usr/bin/python3", "-c", "import dbfread"};
  return RunChildProgram(run).status == 0;
}

TEST_F(DbaseTest, TableListStaysAValidDbaseThreeTable) {
  WriteHostBytes(home_.Work("ACUST.DBF"), BuildTable(kFields, Customers()));
  UseAsList();
  // Change record 1, hide record 2, delete record 3, add a fourth record.
  ReadRecord(ListDatabase.ListDataFile, 1, ListDatabase.RecordBuffer);
  // Padded to the full 20 bytes of NAME. Without the blanks the last letter of ANNE ARCHER would
  // remain and give "ANNE ADAMSR".
  const std::string changed = "ANNE ADAMS          ";
  std::copy(changed.begin(), changed.end(), ListDatabase.RecordBuffer.begin() + 1);
  WriteRecord(ListDatabase.ListDataFile, 1, ListDatabase.RecordBuffer);
  ASSERT_EQ(SetDbfRecordHidden(ListDirectory.ListBasePath, 2, true), 0);
  ASSERT_TRUE(MarkDbfRecordDeleted(ListDatabase.ListDataFile, 3));
  // Blanks all 41 bytes, which makes the flag that of a live record and clears CITY and ZIP left
  // over from the record before.
  std::fill(ListDatabase.RecordBuffer.begin(), ListDatabase.RecordBuffer.begin() + kRecordLength, ' ');
  const std::string added = "DORA DAY";
  std::copy(added.begin(), added.end(), ListDatabase.RecordBuffer.begin() + 1);
  // Number 4 shows that the place of the deleted record 3 is not used again.
  EXPECT_EQ(AddRecord(ListDatabase.ListDataFile, ListDatabase.RecordBuffer), 4u);
  CloseDataFile(ListDatabase.ListDataFile);

  const ByteVector b = ReadHostBytes(home_.Work("ACUST.DBF"));
  ExpectValidDbase3(b, 4);
  if (!std::filesystem::exists("/usr/bin/python3") || !DbfreadInstalled()) {
    GTEST_SKIP() << "python3-dbfread is not installed: the table was checked by its format rules only";
  }
  const PeerView peer = ReadWithDbfread(home_.Work("ACUST.DBF"));
  ASSERT_TRUE(peer.ran);
  // dbfread ignores the header's record count; it was checked above.
  const std::vector<std::string> expected = {"ANNE ADAMS", "BOB BAKER", "DORA DAY"};
  // BOB BAKER is still listed because hiding is unknown to other readers of the table. CARL CLARK
  // is missing and appears in the deleted count.
  EXPECT_EQ(peer.live, expected);
  EXPECT_EQ(peer.deleted, 1);
}

}  // namespace
