// The transfer's source readers and detection on small files written here:
// CSV with quotes, commas and CP437 bytes, a dBASE III table whose bytes
// are laid out by hand from the format, fixed records, and damaged or
// truncated files of each kind, which are refused before reading.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <fstream>
#include <string>

#include "common/listdata/dbase.h"
#include "platform/settings.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"
#include "transfer/transfer.h"

namespace {

using namespace transfer;

// Binary mode keeps CR, LF and 1Ah as given, and truncation lets a test write the same name twice.
// The stream is a temporary, so the file is closed and its bytes are written out before the next
// statement opens it.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Gives the text in slot k of the input buffer, counted from 1, so slot 3 starts two widths in.
// Trailing NULs and blanks are cut, as readers may pad with either, but leading blanks stay and
// would fail a comparison.
std::string Line(const InputBufferBytes& buffer, int k) {
  std::string text(reinterpret_cast<const char*>(buffer.data()) + (k - 1) * kInputLineWidth, kInputLineWidth);
  while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
  return text;
}

// A dBASE III table: 32-byte prefix, 32 bytes per field descriptor, the
// 0Dh terminator, then records behind a deletion flag, 1Ah at the end.
std::string DbaseTable(const std::vector<std::pair<std::string, int>>& fields,
                       const std::vector<std::pair<char, std::vector<std::string>>>& records, int counted = -1) {
  // The header grows with the fields: one field gives 32 + 32 + 1 = 65 bytes, two give 97.
  const int header = 32 + 32 * static_cast<int>(fields.size()) + 1;
  // Starts at 1 for the deletion flag, which counts as part of the record: widths 12 and 8 make a
  // record of 21.
  int length = 1;
  for (const auto& f : fields) length += f.second;
  std::string bytes(32, '\0');
  bytes[0] = 3;
  // The date of the last update as year since 1900, month and day.
  bytes[1] = 126, bytes[2] = 12, bytes[3] = 27;
  const std::uint32_t count = counted < 0 ? static_cast<std::uint32_t>(records.size()) : static_cast<std::uint32_t>(counted);
  // The record count is 32 bits with the low byte first; header and record length follow as 16-bit
  // values in the same order.
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(4 + i)] = static_cast<char>((count >> (8 * i)) & 0xFF);
  bytes[8] = static_cast<char>(header & 0xFF), bytes[9] = static_cast<char>(header >> 8);
  bytes[10] = static_cast<char>(length & 0xFF), bytes[11] = static_cast<char>(length >> 8);
  for (const auto& [name, width] : fields) {
    std::string d(32, '\0');
    // The descriptor is zero-filled, so a name of up to 10 characters keeps its closing NUL ahead
    // of the type byte at 11.
    std::memcpy(d.data(), name.data(), name.size());
    d[11] = 'C';
    d[16] = static_cast<char>(width);
    bytes += d;
  }
  bytes += '\x0D';
  for (const auto& [flag, values] : records) {
    bytes += flag;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Every record needs one value for each field. Values are padded or cut to the field width,
      // so the record length given in the header holds.
      std::string v = values[i];
      v.resize(static_cast<std::size_t>(fields[i].second), ' ');
      bytes += v;
    }
  }
  bytes += '\x1A';
  return bytes;
}

// Gives each test its own home directory and one source. The home is a member, so it exists before
// SetUp and outlives TearDown, which closes the source while its directory is still there.
class TransferSources : public ::testing::Test {
 protected:
  void SetUp() override { InitDbfUnit(); }
  void TearDown() override { CloseTransferSource(source); }
  bool Open(int kind, const std::string& name, int length = 0, std::uint8_t delimiter = 0) {
    // Starts from a fresh state, so no counts or settings of an earlier opening carry over. Kinds
    // that need further settings, such as merge fields or label lines, fill in the source
    // themselves.
    source = SourceState{};
    source.Settings.SourceType = kind;
    // Files are written through home.Work and opened by their DOS path; the test home makes both
    // name the same file.
    source.Settings.FileName = "C:\\ORVENDA\\" + name;
    source.Settings.SourceRecordLength = length;
    source.Settings.Delimiter = delimiter;
    return OpenTransferSource(source, problem);
  }
  TempHome home;
  SourceState source;
  std::string problem;
};

// The last line has no line end but is accepted, as it has the same three fields as the others; a
// last line with fewer fields is refused, as the damaged sources show.
TEST_F(TransferSources, DelimitedLinesKeepQuotedCommasAndCp437Bytes) {
  WriteFile(home.Work("NAMES.CSV"),
            "\"M\x81ller, Hans\",\"12 Stra\xE1" "e\",BERLIN\r\n"
            "\r\n"
            "Doe,\"\"\"Johnny\"\" J\",\"\"\r\n"
            "Last,Line,No End");
  ASSERT_TRUE(Open(kDelimitedText, "NAMES.CSV", kMostRecordLength, ',')) << problem;
  std::uint32_t n = 1;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(Line(source.InputBuffer, 1), "M\x81ller, Hans");
  // The literal is split because the e would otherwise be read as a further hex digit of the
  // escape.
  EXPECT_EQ(Line(source.InputBuffer, 2), "12 Stra\xE1" "e");
  EXPECT_EQ(Line(source.InputBuffer, 3), "BERLIN");
  n = 2;  // the empty line is passed over
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(Line(source.InputBuffer, 1), "Doe");
  // The doubled quotes inside the field are dropped altogether, not turned into single ones.
  EXPECT_EQ(Line(source.InputBuffer, 2), "Johnny J");
  n = 3;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(Line(source.InputBuffer, 3), "No End");
  n = 4;
  EXPECT_FALSE(ReadSourceRecord(source, n));
}

TEST_F(TransferSources, SplitKeepsTwentyFieldsOfAtMost78) {
  std::string line;
  for (int k = 1; k <= 25; ++k) line += "f" + std::to_string(k) + (k < 25 ? "," : "");
  InputBufferBytes buffer{};
  // Fields 21 to 25 are dropped, and field 20 holds its own text only, not the rest of the line.
  SplitDelimitedLine(line, ',', buffer);
  EXPECT_EQ(Line(buffer, 20), "f20");
  SplitDelimitedLine(std::string(90, 'x'), ',', buffer);
  EXPECT_EQ(Line(buffer, 1).size(), 78u);
  // Slot 2 held f2 from the first call, so this also shows that a split clears what the buffer
  // held before.
  EXPECT_EQ(Line(buffer, 2), "");
}

TEST_F(TransferSources, CrLfSplitAcrossBlocksGivesNoEmptyLine) {
  // One byte short of a block, so the CR is the last byte of the first block and the LF the first
  // of the second. A reader that forgot the CR at the block's end would take the LF for an empty
  // line.
  std::string text(kTextBlockSize - 1, 'a');
  text += "\r\nsecond\r\n";
  WriteFile(home.Work("LONG.TXT"), text);
  TextReader reader;
  ASSERT_TRUE(OpenTextSource(reader, "C:\\ORVENDA\\LONG.TXT"));
  std::string line;
  ASSERT_TRUE(ReadTextLine(reader, line));
  EXPECT_EQ(line.size(), kTextBlockSize - 1);
  ASSERT_TRUE(ReadTextLine(reader, line));
  EXPECT_EQ(line, "second");
  EXPECT_FALSE(ReadTextLine(reader, line));
  CloseTextSource(reader);
}

// Each row breaks one rule, and the message must name the right line. The long texts are one past
// their limits: 79 characters against 78 and 1,025 against 1,024. In the second row the last line
// has two fields where the others have three, and no line end.
TEST_F(TransferSources, DamagedTextSourcesAreRefusedAtOpening) {
  struct Case {
    std::string bytes;
    int kind;
    std::string fault;
  } cases[] = {
      {"a,b,c\r\n\"open,quote\r\n", kDelimitedText, "Line 2: a quote is left open"},
      {"a,b,c\r\nd,e,f\r\ng,h", kDelimitedText, "Line 3 is cut short: truncated"},
      {"a," + std::string(79, 'x') + "\r\n", kDelimitedText, "Line 1: field 2 is over 78 long"},
      {"ok\r\n" + std::string(1025, 'y') + "\r\n", kTextLines, "Line 2 is over 1,024 characters"},
      {"\r\n\r\n", kTextLines, "The file is empty"},
      {"Ann\x12\r\nLee\x12\r\n\x05\r\nBob\x12\r\nRay", kMergeFile,
       "The last record has no record end (^E): truncated?"},
      {"Ann\x12\r\n" + std::string(79, 'z') + "\x12\r\n\x05\r\n", kMergeFile, "Line 2 is over 78 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    WriteFile(home.Work("BAD.TXT"), c.bytes);
    // Text lines are opened with the 1,024 that their row exceeds by one; the other kinds get the
    // greatest record length. The comma matters only to the delimited rows.
    EXPECT_FALSE(Open(c.kind, "BAD.TXT", c.kind == kTextLines ? 1024 : kMostRecordLength, ','));
    EXPECT_EQ(problem, c.fault);
  }
}

// A secondary merge file as the word processor writes it: each field ends
// with ^R and a line end, each record with ^E; a record may stop short of
// the counted fields.
TEST_F(TransferSources, MergeFileRecordsEndAtTheirRecordMark) {
  const std::string file =
      "John Smith\x12\r\n12 Main St\x12\r\nSpringfield IL 62701\x12\r\n\x05\x0C"
      "  Mary Jones  \x12\r\n\x05\r\n"
      "Ann Lee\x12\r\n5 Elm St\x12\r\nDenver CO 80202\x12\r\n\x05\r\n\x1A";
  // The three records hold 3, 1 and 3 fields. The count is the 3 of a full record, neither the 1
  // of the short one nor the 7 of the whole file.
  EXPECT_EQ(CountMergeFileFields(file), 3);
  EXPECT_EQ(CountMergeFileFields("no merge marks\r\n"), 0);
  WriteFile(home.Work("LETTER.SF"), file);
  source = SourceState{};
  source.Settings.SourceType = kMergeFile;
  source.Settings.FileName = "C:\\ORVENDA\\LETTER.SF";
  source.Settings.MergeFields = 3;
  // Each field takes one line of the input buffer, so the record length is the number of fields
  // times the line width.
  source.Settings.SourceRecordLength = 3 * kInputLineWidth;
  ASSERT_TRUE(OpenTransferSource(source, problem)) << problem;
  std::uint32_t n = 1;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(Line(source.InputBuffer, 1), "John Smith");
  EXPECT_EQ(Line(source.InputBuffer, 3), "Springfield IL 62701");
  n = 2;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  // Line cuts trailing blanks only, so the leading ones were removed by the reader. The form feed
  // behind the first ^E is not part of the name either.
  EXPECT_EQ(Line(source.InputBuffer, 1), "Mary Jones");
  // The first record had 12 Main St here, so the buffer must be cleared between records.
  EXPECT_EQ(Line(source.InputBuffer, 2), "") << "a short record ends at its ^E";
  n = 3;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(Line(source.InputBuffer, 1), "Ann Lee");
  EXPECT_EQ(Line(source.InputBuffer, 2), "5 Elm St");
  n = 4;
  // The line end and 1Ah behind the last ^E make no fourth record.
  EXPECT_FALSE(ReadSourceRecord(source, n));
}

// Label images of the "Variable" kind: blank lines between labels, as
// many as come, give no empty label.
TEST_F(TransferSources, VariableLabelImagesSplitAtBlankLines) {
  WriteFile(home.Work("LABELS.TXT"),
            "\r\nJOHN SMITH\r\n12 MAIN ST\r\nSPRINGFIELD IL 62701-1234\r\n\r\n\r\n"
            "  ANN LEE\r\nACME CORP\r\n5 ELM ST\r\nDENVER, CO 80202\r\nUSA\r\n");
  source = SourceState{};
  source.Settings.SourceType = kLabelImageText;
  source.Settings.FileName = "C:\\ORVENDA\\LABELS.TXT";
  source.Settings.VariableLabels = true;
  source.Settings.LabelLines = kVariableLabelLines;
  ASSERT_TRUE(OpenTransferSource(source, problem)) << problem;
  std::uint32_t n = 1;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(Line(source.InputBuffer, 1), "JOHN SMITH");
  EXPECT_EQ(Line(source.InputBuffer, 11), "12 MAIN ST");
  // The last line of the label is taken apart: SPRINGFIELD IL 62701-1234 fills three slots.
  EXPECT_EQ(Line(source.InputBuffer, 12), "SPRINGFIELD");
  EXPECT_EQ(Line(source.InputBuffer, 13), "IL");
  EXPECT_EQ(Line(source.InputBuffer, 14), "62701-1234");
  n = 2;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(Line(source.InputBuffer, 1), "ANN LEE");
  EXPECT_EQ(Line(source.InputBuffer, 2), "ACME CORP");
  // The city is found although a country line follows it, and its comma is dropped.
  EXPECT_EQ(Line(source.InputBuffer, 12), "DENVER");
  n = 3;
  EXPECT_FALSE(ReadSourceRecord(source, n));
}

TEST_F(TransferSources, FixedRecordsAndTheirDamage) {
  WriteFile(home.Work("FIXED.DAT"), "ALPHA     12345\r\nBETA      67890\r\n\x1A");
  // The record length of 17 counts the line end: 15 characters of data, CR and LF.
  ASSERT_TRUE(Open(kFixedRecords, "FIXED.DAT", 17)) << problem;
  // The file has 35 bytes, 2 * 17 and the closing 1Ah, which is not taken for the start of a third
  // record.
  EXPECT_EQ(source.RecordCount, 2u);
  std::uint32_t n = 2;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.InputBuffer.data()), 15), "BETA      67890");
  n = 3;
  EXPECT_FALSE(ReadSourceRecord(source, n));
  // The second record has 13 of its 17 bytes. The file is refused as a whole, not read up to the
  // damage.
  WriteFile(home.Work("FIXED.DAT"), "ALPHA     12345\r\nBETA      678");
  EXPECT_FALSE(Open(kFixedRecords, "FIXED.DAT", 17));
  EXPECT_EQ(problem, "Not whole records of 17 bytes: truncated?");
}

// The last byte of each 4-byte record is its flag: Y passes the record over, N and n do not. Asked
// for record 2, the reader moves n on to 3, so the caller must go on from the n it gets back.
TEST_F(TransferSources, SkipFlagOfDatRecords) {
  WriteFile(home.Work("FLAGS.DAT"), "oneN" "twoY" "thrn");
  ASSERT_TRUE(Open(kFixedDat, "FLAGS.DAT", 4)) << problem;
  std::uint32_t n = 2;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(source.RecordsSkipped, 1u);
}

TEST_F(TransferSources, DbaseTableWrittenByHand) {
  WriteFile(home.Work("PEOPLE.DBF"),
            DbaseTable({{"NAME", 12}, {"CITY", 8}},
                       {{' ', {"Ann Lee", "OSLO"}}, {'*', {"Gone", "X"}}, {' ', {"Bo \x94stby", "BERGEN"}}}));
  ASSERT_TRUE(Open(kDbaseTable, "PEOPLE.DBF")) << problem;
  // Open was given length 0; the 21 comes from the table's own header, 1 + 12 + 8.
  EXPECT_EQ(source.Settings.SourceRecordLength, 21);
  std::uint32_t n = 1;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  // The deletion flag is left out of the buffer, so the first field starts at byte 0 and 20 bytes
  // of data remain.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.InputBuffer.data()), 20), "Ann Lee     OSLO    ");
  n = 2;  // the deleted record is passed over
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.InputBuffer.data()), 12), "Bo \x94stby    ");
}

TEST_F(TransferSources, TruncatedOrDamagedDbaseTablesAreRefused) {
  std::string table = DbaseTable({{"NAME", 12}}, {{' ', {"A"}}, {' ', {"B"}}, {' ', {"C"}}});
  // The table is 65 + 3 * 13 + 1 = 105 bytes. Without the last 10, 30 bytes of records remain,
  // which is two whole records of 13 and a part.
  WriteFile(home.Work("CUT.DBF"), table.substr(0, table.size() - 10));
  EXPECT_FALSE(Open(kDbaseTable, "CUT.DBF"));
  EXPECT_EQ(problem, "Truncated: 3 records counted, 2 there");
  // The first descriptor starts at 32 and keeps its width at 16. The uncut table is used, so only
  // the widths are at fault: 40 does not fit a record of 13 bytes.
  table[32 + 16] = 40;  // a field wider than the record
  WriteFile(home.Work("BAD.DBF"), table);
  EXPECT_FALSE(Open(kDbaseTable, "BAD.DBF"));
  EXPECT_EQ(problem, "Its field descriptions are damaged");
}

// dBASE II: a 521-byte header (version 2, 16-bit record count, date,
// 16-bit record length, 16-byte field descriptions ended by 0Dh), then the
// records behind their deletion flag.
TEST_F(TransferSources, DbaseIITableIsRead) {
  // The header has this size however many fields there are: 8 + 32 * 16 + 1. The records therefore
  // start at 521, not behind the 0Dh.
  std::string bytes(521, '\0');
  bytes[0] = 2;
  bytes[1] = 3, bytes[2] = 0;
  bytes[3] = 12, bytes[4] = 31, bytes[5] = 86;
  // The record length counts the deletion flag: 1 + 10 + 8.
  bytes[6] = 19, bytes[7] = 0;
  const std::pair<const char*, int> fields[] = {{"NAME", 10}, {"ZIP", 8}};
  // Field addresses count from the start of the record, where the flag takes byte 0: NAME is at 1
  // and ZIP at 11.
  int address = 1;
  for (std::size_t k = 0; k < 2; ++k) {
    char* d = bytes.data() + 8 + 16 * k;
    std::memcpy(d, fields[k].first, std::strlen(fields[k].first));
    d[11] = 'C';
    d[12] = static_cast<char>(fields[k].second);
    d[13] = static_cast<char>(address);
    address += fields[k].second;
  }
  bytes[8 + 32] = '\x0D';
  bytes += " Ann Lee   0123456 ";
  bytes += "*Gone      99999   ";
  bytes += " Bo        55555   ";
  bytes += '\x1A';
  WriteFile(home.Work("OLD.DBF"), bytes);
  ASSERT_TRUE(Open(kDbaseTable, "OLD.DBF")) << problem;
  EXPECT_EQ(source.RecordCount, 3u);
  std::uint32_t n = 1;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.InputBuffer.data()), 18), "Ann Lee   0123456 ");
  n = 2;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.InputBuffer.data()), 10), "Bo        ");
}

// Another list's data file: record 0 is its header; a record whose 3-byte
// status is not 0 (deleted, hidden) is passed over. Records of the longest
// list, 3,584 bytes, fit the buffer; longer ones are refused.
TEST_F(TransferSources, ListSourceSkipsItsHeaderAndDeletedRecords) {
  constexpr int kLength = 3584;
  // The header record is filled with a byte that no name contains, so taking it for record 1 would
  // fail the comparison below.
  std::string file(kLength, '\xEE');
  for (const auto& [status, name] : {std::pair{0, "LIVE ONE"}, std::pair{1, "DELETED"}, std::pair{0, "LIVE TWO"}}) {
    std::string record(kLength, ' ');
    // The record is made of blanks, and a blank in the status bytes is not 0, so all three are
    // set.
    record[0] = record[1] = '\0';
    record[2] = static_cast<char>(status);
    record.replace(3, std::strlen(name), name);
    // Marks the last byte, to show that the longest record is not cut on its way into the buffer.
    record[kLength - 1] = 'Z';
    file += record;
  }
  WriteFile(home.Work("OTHER.DAT"), file);
  ASSERT_TRUE(Open(kOtherList, "OTHER.DAT", kLength)) << problem;
  // The file has four records; the header is not counted.
  EXPECT_EQ(source.RecordCount, 3u);
  std::uint32_t n = 1;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.InputBuffer.data()) + 3, 8), "LIVE ONE");
  EXPECT_EQ(source.InputBuffer[kLength - 1], 'Z') << "the whole record is in the buffer";
  n = 2;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.InputBuffer.data()) + 3, 8), "LIVE TWO");
  EXPECT_EQ(source.RecordsSkipped, 1u);

  // Two whole records of 3,585 bytes, so the length itself is the reason for refusal and not a cut
  // record.
  WriteFile(home.Work("LONG.DAT"), std::string(2 * (kLength + 1), ' '));
  EXPECT_FALSE(Open(kOtherList, "LONG.DAT", kLength + 1));
  EXPECT_EQ(problem, "Records of 3585 bytes are too long: 3,584 at most");
}

// 75-byte address records behind a header record become lines: the
// secondary unit, the street line, the ZIP's city and state (empty without
// the ZIP program), the ZIP code with its 4-character code, the add-on and
// the one-character codes.
TEST_F(TransferSources, AddressRecordsBecomeLines) {
  const auto record = [](std::string_view zip, std::string_view plus4, std::string_view number,
                         std::string_view pre, std::string_view street, std::string_view suffix,
                         std::string_view post, std::string_view unit, std::string_view code,
                         std::string_view designator, std::string_view flags) {
    // The widths add up to 75, with 8 blanks at the end.
    std::string r;
    const auto add = [&r](std::string_view text, std::size_t width) {
      std::string piece(text);
      piece.resize(width, ' ');
      r += piece;
    };
    add(zip, 5), add(plus4, 4), add(number, 10), add(pre, 2), add(street, 22), add(suffix, 4), add(post, 2);
    add(unit, 6), add(code, 4), add(designator, 4), add(flags, 4), add("", 8);
    return r;
  };
  WriteFile(home.Work("ADDR.DAT"),
            std::string(75, '\0') + record("62701", "1234", "0000000123", "N", "MAIN", "ST", "E", "000012", "C001",
                                          "APT", "ABCD") +
                record("10001", "", "0000004417", "", "PO BOX", "", "", "000000", "", "", ""));
  // 780 is the length of the record as lines in the buffer; the records in the file stay 75 bytes.
  ASSERT_TRUE(Open(kAddressRecords, "ADDR.DAT", 780)) << problem;
  EXPECT_EQ(source.RecordCount, 2u);
  std::uint32_t n = 1;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  // The designator comes before the unit number, whose leading zeros are dropped: APT and 000012
  // give APT 12.
  EXPECT_EQ(Line(source.InputBuffer, 1), "APT 12");
  EXPECT_EQ(Line(source.InputBuffer, 2), "123 N MAIN ST E");
  EXPECT_EQ(Line(source.InputBuffer, 5), "62701C001");
  EXPECT_EQ(Line(source.InputBuffer, 6), "1234");
  EXPECT_EQ(Line(source.InputBuffer, 7), "A");
  EXPECT_EQ(Line(source.InputBuffer, 10), "D");
  n = 2;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(Line(source.InputBuffer, 2), "PO BOX 4417") << "the box number behind PO BOX";
  // A unit of zeros without a designator gives an empty line, and nothing of APT 12 is left from
  // the record before.
  EXPECT_EQ(Line(source.InputBuffer, 1), "");
}

// An AWS tape image as tape emulators write it: each block behind its
// length and the previous block's length (16-bit little-endian) and the
// flags A0h 00h; a tape mark is 00 00, the previous length and 40h 00h.
std::string AwsImage(const std::vector<std::string>& blocks) {
  std::string image;
  std::size_t previous = 0;
  const auto header = [&image, &previous](std::size_t length, char flag) {
    image += {static_cast<char>(length & 0xFF), static_cast<char>(length >> 8), static_cast<char>(previous & 0xFF),
              static_cast<char>(previous >> 8), flag, '\0'};
    // Set for marks too, so the block behind a mark names a previous length of 0.
    previous = length;
  };
  for (const std::string& block : blocks) {
    if (block.empty()) {
      header(0, '\x40');
      continue;
    }
    header(block.size(), '\xA0');
    image += block;
  }
  return image;
}

class TransferTapeSources : public TransferSources {
 protected:
  void SetUp() override {
    TransferSources::SetUp();
    // Set only after the base SetUp, and followed by a reload so that the settings take up the new
    // path.
    env_.emplace("ORVENDA_TAPE_IMAGE", home.root() + "/REEL.AWS");
    ReloadSettings();
  }
  void TearDown() override {
    TransferSources::TearDown();
    // The variable is put back before the reload; the other way round, the next test would still
    // see this reel.
    env_.reset();
    ReloadSettings();
  }
  std::optional<ScopedEnv> env_;
};

// Fixed records of 12 bytes, three to a block and cut across blocks, after
// a first tape file that is passed over.
TEST_F(TransferTapeSources, FixedRecordsFromTape) {
  WriteFile(home.root() + "/REEL.AWS",
            AwsImage({"SKIPPED FILE", "", "ANN LEE  01 BO SUND  02 CY", " DORE  03 ", "", ""}));
  source = SourceState{};
  source.Settings.SourceType = kTapeRecords;
  source.Settings.SourceRecordLength = 12;
  // Skipping one file moves past the first tape mark. SKIPPED FILE is itself 12 bytes long and
  // would otherwise come out as the first record.
  source.Settings.TapeFilesToSkip = 1;
  ASSERT_TRUE(OpenTransferSource(source, problem)) << problem;
  std::vector<std::string> records;
  for (std::uint32_t n = 1; ReadSourceRecord(source, n); ++n) {
    records.emplace_back(reinterpret_cast<const char*>(source.InputBuffer.data()), 12);
  }
  // The third record is joined from two blocks: CY ends the first, and the 10 bytes of the second
  // complete its 12.
  EXPECT_EQ(records, (std::vector<std::string>{"ANN LEE  01 ", "BO SUND  02 ", "CY DORE  03"  " "}));
}

// A tape label image: lines of the line length, three to a label, parsed
// into names, address and city line.
TEST_F(TransferTapeSources, LabelImageFromTape) {
  const auto line = [](std::string text) {
    text.resize(20, ' ');
    return text;
  };
  WriteFile(home.root() + "/REEL.AWS",
            AwsImage({line("ANN LEE") + line("12 OAK ST") + line("SPRINGFIELD IL 62701"), line("BO SUND"), "", ""}));
  source = SourceState{};
  source.Settings.SourceType = kTapeLabelImage;
  source.Settings.TapeLineLength = 20;
  source.Settings.LabelLines = 3;
  // Three label lines become five slots, as the city line is parted into city, state and ZIP.
  source.Settings.SourceRecordLength = 5 * kInputLineWidth;
  ASSERT_TRUE(OpenTransferSource(source, problem)) << problem;
  std::uint32_t n = 1;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(Line(source.InputBuffer, 1), "ANN LEE");
  EXPECT_EQ(Line(source.InputBuffer, 2), "12 OAK ST");
  EXPECT_EQ(Line(source.InputBuffer, 3), "SPRINGFIELD");
  EXPECT_EQ(Line(source.InputBuffer, 4), "IL");
  EXPECT_EQ(Line(source.InputBuffer, 5), "62701");
  // The second label has one of its three lines when the mark comes, so it is dropped and not
  // filled up with blanks.
  n = 2;
  EXPECT_FALSE(ReadSourceRecord(source, n)) << "a label cut short by the tape mark";
}

TEST(TransferDetection, KindsFromTheFirstBlock) {
  std::string csv, text, fixed;
  for (int i = 0; i < 20; ++i) {
    csv += "Name " + std::to_string(i) + ",Street,City,ST,12345\r\n";
    text += "Name " + std::to_string(i) + "   Street   City\r\n";
    // Counting from 10000 keeps five digits in each record, so the pattern repeats every 4 + 5 +
    // 17 = 26 bytes, the probable length expected below.
    fixed += "NAME" + std::to_string(10000 + i) + "  STREET ADDRESS ";
  }
  // The first row has an empty block, so its kind comes from the name alone. The others share one
  // name and are told apart by their bytes: commas, line ends without a delimiter, a repeating
  // length, or merge marks.
  struct Case {
    std::string name, block;
    int kind;
    std::string text;
  } cases[] = {
      {"C:A.DBF", "", kDbaseTable, "dBASE File"},
      {"C:A.TXT", csv, kDelimitedText, "Delimited by ,"},
      {"C:A.TXT", text, kTextLines, "A Fixed Length CR/LF File"},
      {"C:A.TXT", fixed, kFixedRecords, "Fixed Length, Probable Length:   26"},
      {"C:A.TXT", "x\x12y\x12\x05z", kMergeFile, "A Word Perfect Merge File"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Detection found = DetectSourceKind(c.name, c.block, c.block.size());
    EXPECT_EQ(found.Kind, c.kind);
    EXPECT_EQ(found.Text, c.text);
  }
  // A tab would not show on the screen, so it is given by name and code, where a comma is shown as
  // itself.
  EXPECT_EQ(DelimiterName(9), "<TAB> ASCII 9");
}

}  // namespace
