// The transfer's source readers and detection on small files written here:
// CSV with quotes, commas and CP437 bytes, a dBASE III table whose bytes
// are laid out by hand from the format, fixed records, and damaged or
// truncated files of each kind, which are refused before reading.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "common/listdata/dbase.h"
#include "tests/support/temp_home.h"
#include "transfer/transfer.h"

namespace {

using namespace transfer;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Line(const InputBufferBytes& buffer, int k) {
  std::string text(reinterpret_cast<const char*>(buffer.data()) + (k - 1) * kInputLineWidth, kInputLineWidth);
  while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
  return text;
}

// A dBASE III table: 32-byte prefix, 32 bytes per field descriptor, the
// 0Dh terminator, then records behind a deletion flag, 1Ah at the end.
std::string DbaseTable(const std::vector<std::pair<std::string, int>>& fields,
                       const std::vector<std::pair<char, std::vector<std::string>>>& records, int counted = -1) {
  const int header = 32 + 32 * static_cast<int>(fields.size()) + 1;
  int length = 1;
  for (const auto& f : fields) length += f.second;
  std::string bytes(32, '\0');
  bytes[0] = 3;
  bytes[1] = 126, bytes[2] = 12, bytes[3] = 27;
  const std::uint32_t count = counted < 0 ? static_cast<std::uint32_t>(records.size()) : static_cast<std::uint32_t>(counted);
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(4 + i)] = static_cast<char>((count >> (8 * i)) & 0xFF);
  bytes[8] = static_cast<char>(header & 0xFF), bytes[9] = static_cast<char>(header >> 8);
  bytes[10] = static_cast<char>(length & 0xFF), bytes[11] = static_cast<char>(length >> 8);
  for (const auto& [name, width] : fields) {
    std::string d(32, '\0');
    std::memcpy(d.data(), name.data(), name.size());
    d[11] = 'C';
    d[16] = static_cast<char>(width);
    bytes += d;
  }
  bytes += '\x0D';
  for (const auto& [flag, values] : records) {
    bytes += flag;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::string v = values[i];
      v.resize(static_cast<std::size_t>(fields[i].second), ' ');
      bytes += v;
    }
  }
  bytes += '\x1A';
  return bytes;
}

class TransferSources : public ::testing::Test {
 protected:
  void SetUp() override { InitDbfUnit(); }
  void TearDown() override { CloseTransferSource(source); }
  bool Open(int kind, const std::string& name, int length = 0, std::uint8_t delimiter = 0) {
    source = SourceState{};
    source.Settings.SourceType = kind;
    source.Settings.FileName = "C:\\ORVENDA\\" + name;
    source.Settings.SourceRecordLength = length;
    source.Settings.Delimiter = delimiter;
    return OpenTransferSource(source, problem);
  }
  TempHome home;
  SourceState source;
  std::string problem;
};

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
  EXPECT_EQ(Line(source.InputBuffer, 2), "12 Stra\xE1" "e");
  EXPECT_EQ(Line(source.InputBuffer, 3), "BERLIN");
  n = 2;  // the empty line is passed over
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(Line(source.InputBuffer, 1), "Doe");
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
  SplitDelimitedLine(line, ',', buffer);
  EXPECT_EQ(Line(buffer, 20), "f20");
  SplitDelimitedLine(std::string(90, 'x'), ',', buffer);
  EXPECT_EQ(Line(buffer, 1).size(), 78u);
  EXPECT_EQ(Line(buffer, 2), "");
}

TEST_F(TransferSources, CrLfSplitAcrossBlocksGivesNoEmptyLine) {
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
  EXPECT_EQ(CountMergeFileFields(file), 3);
  EXPECT_EQ(CountMergeFileFields("no merge marks\r\n"), 0);
  WriteFile(home.Work("LETTER.SF"), file);
  source = SourceState{};
  source.Settings.SourceType = kMergeFile;
  source.Settings.FileName = "C:\\ORVENDA\\LETTER.SF";
  source.Settings.MergeFields = 3;
  source.Settings.SourceRecordLength = 3 * kInputLineWidth;
  ASSERT_TRUE(OpenTransferSource(source, problem)) << problem;
  std::uint32_t n = 1;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(Line(source.InputBuffer, 1), "John Smith");
  EXPECT_EQ(Line(source.InputBuffer, 3), "Springfield IL 62701");
  n = 2;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(Line(source.InputBuffer, 1), "Mary Jones");
  EXPECT_EQ(Line(source.InputBuffer, 2), "") << "a short record ends at its ^E";
  n = 3;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(Line(source.InputBuffer, 1), "Ann Lee");
  EXPECT_EQ(Line(source.InputBuffer, 2), "5 Elm St");
  n = 4;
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
  EXPECT_EQ(Line(source.InputBuffer, 12), "SPRINGFIELD");
  EXPECT_EQ(Line(source.InputBuffer, 13), "IL");
  EXPECT_EQ(Line(source.InputBuffer, 14), "62701-1234");
  n = 2;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(Line(source.InputBuffer, 1), "ANN LEE");
  EXPECT_EQ(Line(source.InputBuffer, 2), "ACME CORP");
  EXPECT_EQ(Line(source.InputBuffer, 12), "DENVER");
  n = 3;
  EXPECT_FALSE(ReadSourceRecord(source, n));
}

TEST_F(TransferSources, FixedRecordsAndTheirDamage) {
  WriteFile(home.Work("FIXED.DAT"), "ALPHA     12345\r\nBETA      67890\r\n\x1A");
  ASSERT_TRUE(Open(kFixedRecords, "FIXED.DAT", 17)) << problem;
  EXPECT_EQ(source.RecordCount, 2u);
  std::uint32_t n = 2;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.InputBuffer.data()), 15), "BETA      67890");
  n = 3;
  EXPECT_FALSE(ReadSourceRecord(source, n));
  WriteFile(home.Work("FIXED.DAT"), "ALPHA     12345\r\nBETA      678");
  EXPECT_FALSE(Open(kFixedRecords, "FIXED.DAT", 17));
  EXPECT_EQ(problem, "Not whole records of 17 bytes: truncated?");
}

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
  EXPECT_EQ(source.Settings.SourceRecordLength, 21);
  std::uint32_t n = 1;
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.InputBuffer.data()), 20), "Ann Lee     OSLO    ");
  n = 2;  // the deleted record is passed over
  ASSERT_TRUE(ReadSourceRecord(source, n));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.InputBuffer.data()), 12), "Bo \x94stby    ");
}

TEST_F(TransferSources, TruncatedOrDamagedDbaseTablesAreRefused) {
  std::string table = DbaseTable({{"NAME", 12}}, {{' ', {"A"}}, {' ', {"B"}}, {' ', {"C"}}});
  WriteFile(home.Work("CUT.DBF"), table.substr(0, table.size() - 10));
  EXPECT_FALSE(Open(kDbaseTable, "CUT.DBF"));
  EXPECT_EQ(problem, "Truncated: 3 records counted, 2 there");
  table[32 + 16] = 40;  // a field wider than the record
  WriteFile(home.Work("BAD.DBF"), table);
  EXPECT_FALSE(Open(kDbaseTable, "BAD.DBF"));
  EXPECT_EQ(problem, "Its field descriptions are damaged");
}

TEST(TransferDetection, KindsFromTheFirstBlock) {
  std::string csv, text, fixed;
  for (int i = 0; i < 20; ++i) {
    csv += "Name " + std::to_string(i) + ",Street,City,ST,12345\r\n";
    text += "Name " + std::to_string(i) + "   Street   City\r\n";
    fixed += "NAME" + std::to_string(10000 + i) + "  STREET ADDRESS ";
  }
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
  EXPECT_EQ(DelimiterName(9), "<TAB> ASCII 9");
}

}  // namespace
