// orv-labeldefs, run as the build runs it, on a folder holding one layout:
// the label format it adds, checked byte by byte against the record tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/text_lines.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Sizes of the two fixed records, the same for layout and label files. The fixture writes one
// layout with them, the tool turns a source into label files beside it, and the tests read those
// back by offset: a header file of 125 bytes and a field file of 4 x 106 = 424.
constexpr std::size_t kHeader = 125;
constexpr std::size_t kField = 106;

// Stores a length byte and then the characters, with no terminator. Nothing is checked: the text
// must be at most 255 characters and end inside the record.
void PutText(Bytes& b, std::size_t at, const std::string& text) {
  b[at] = static_cast<std::uint8_t>(text.size());
  std::memcpy(b.data() + at + 1, text.data(), text.size());
}
// Low byte first; a negative value is stored as its two's complement.
void PutWord(Bytes& b, std::size_t at, int value) {
  b[at] = static_cast<std::uint8_t>(value & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}
std::string TextAt(const Bytes& b, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(b.data() + at + 1), b[at]);
}
// The cast to 16 bits brings the sign back: FFh FFh reads as -1, not 65535.
int WordAt(const Bytes& b, std::size_t at) { return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8)); }

// A field record: Text at 0, Length 81, FieldType 83, RecordOffset 88, Kind
// 92, Next 98.
Bytes FieldRecord(const std::string& text, int kind, int length, int type, int offset, int next) {
  // Bytes not set below stay zero.
  Bytes r(kField, 0);
  PutText(r, 0, text);
  r[81] = static_cast<std::uint8_t>(length);
  r[83] = static_cast<std::uint8_t>(type);
  PutWord(r, 88, offset);
  r[92] = static_cast<std::uint8_t>(kind);
  PutWord(r, 98, next);
  return r;
}

class LabelDefsToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/orvenda-labeldefs-XXXXXX";
    dir_ = mkdtemp(pattern);
    // Layout 0: "Name :" and a 20-character text field at 11, "Zip :" and a
    // 5-character ZIP field at 31.
    Bytes header(kHeader, 0);
    PutText(header, 0, "Test Layout");
    PutWord(header, 70, 0);
    PutWord(header, 115, 35);
    PutWord(header, 117, 0);
    Write("QV86.LAY", header);
    Bytes fields;
    // The last argument is the number of the next record, and the fourth leads back to 0, so the
    // records form a ring. The captions have kind 0 and their own text; the data fields have kind
    // 2, no text and an offset, the second starting where the first ends (11 + 20 = 31).
    for (const Bytes& r : {FieldRecord("Name :", 0, 6, 0, 0, 1), FieldRecord("", 2, 20, 1, 11, 2),
                           FieldRecord("Zip :", 0, 5, 0, 0, 3), FieldRecord("", 2, 5, 5, 31, 0)}) {
      fields.insert(fields.end(), r.begin(), r.end());
    }
    Write("QV86FLD.LAY", fields);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const Bytes& bytes) const {
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before a child process reads it.
    std::ofstream(dir_ + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              static_cast<std::streamsize>(bytes.size()));
  }
  Bytes Read(const std::string& name) const {
    const std::string text = ReadHostText(dir_ + "/" + name);
    return Bytes(text.begin(), text.end());
  }
  // The source goes into the same folder as the data files. Only labels.txt is replaced here, so a
  // second call in one test meets the files the first one left.
  ChildResult Run(const std::string& source) const {
    const std::string path = dir_ + "/labels.txt";
    std::ofstream(path, std::ios::binary) << source;
    ChildRun run;
    run.argv = {std::string(ORVENDA_BIN_DIR) + "/orv-labeldefs", path, dir_};
    return RunChildProgram(run);
  }

  std::string dir_;
};

const char* const kSource =
    "# a test format\n"
    "[Test 1-Up]\n"
    "layout = 0\n"
    "slot = 5\n"
    "size = 30 x 3\n"
    "margin = 2\n"
    "sequence = 5\n"
    "field = 1 1 12 Name\n"
    "text = 1 2 ZIP\n"
    "field = 5 2 5 Zip\n"
    "special = 1 3 record-number\n";

TEST_F(LabelDefsToolTest, AddsTheFormatAsTheEditorSavesIt) {
  const ChildResult result = Run(kSource);
  ASSERT_EQ(result.status, 0) << result.err;
  const Bytes lab = Read("QV86.LAB");
  ASSERT_EQ(lab.size(), kHeader);
  EXPECT_EQ(TextAt(lab, 0), "Test 1-Up");
  EXPECT_EQ(TextAt(lab, 34), "      5");
  // These four bytes fit a label of 30 x 3: columns 2 to 31 and rows 20 to 22, both ends counted.
  EXPECT_EQ(lab[61], 2);
  EXPECT_EQ(lab[62], 20);  // 23 - 3 lines
  EXPECT_EQ(lab[63], 31);  // width 30 + 1
  EXPECT_EQ(lab[64], 22);
  EXPECT_EQ(WordAt(lab, 70), 0);
  EXPECT_EQ(lab[77], 5);
  EXPECT_EQ(WordAt(lab, 115), 1);
  EXPECT_EQ(WordAt(lab, 117), 0);
  EXPECT_EQ(lab[124], 2);

  const Bytes fld = Read("QV86FLD.LAB");
  ASSERT_EQ(fld.size(), 4 * kField);
  struct Item {
    std::string text;
    int kind, column, row, length, color, background, offset;
  };
  // In scan order; the list fields' grid codes are their places in the
  // layout ring (2 and 4).
  const Item expected[] = {
      {"Name________", 2, 1, 1, 20, 0x00, 0x02, 11},
      {"ZIP", 0, 1, 2, 3, 0xFF, 0xA6, 0},  // -'Z' = FFA6h
      {"Zip__", 2, 5, 2, 5, 0x00, 0x04, 31},
      {"[########]", 1, 1, 3, 10, 0xFE, 0xA5, 0},  // -256 - '[' = FEA5h
  };
  for (std::size_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(expected[n].text);
    // Cuts out record n, bytes n * 106 up to (n + 1) * 106.
    const Bytes r(fld.begin() + static_cast<std::ptrdiff_t>(n * kField),
                  fld.begin() + static_cast<std::ptrdiff_t>((n + 1) * kField));
    EXPECT_EQ(TextAt(r, 0), expected[n].text);
    EXPECT_EQ(r[92], expected[n].kind);
    EXPECT_EQ(r[84], expected[n].column);
    EXPECT_EQ(r[85], expected[n].row);
    EXPECT_EQ(r[81], expected[n].length);
    // The grid code is split with its high byte here and its low byte in the next one, the reverse
    // of the order WordAt reads: FFA6h is FFh, then A6h.
    EXPECT_EQ(r[86], expected[n].color);
    EXPECT_EQ(r[87], expected[n].background);
    EXPECT_EQ(WordAt(r, 88), expected[n].offset);
    // The saved fields form a ring as well: 1, 2, 3 and back to 0.
    EXPECT_EQ(WordAt(r, 98), static_cast<int>((n + 1) % 4));
  }

  // A second run writes the format over itself: the same bytes.
  ASSERT_EQ(Run(kSource).status, 0);
  // The header file keeps its single record, so a format with a known title is replaced and not
  // appended. Comparing whole files also covers the bytes not checked one by one above.
  EXPECT_EQ(Read("QV86.LAB"), lab);
  EXPECT_EQ(Read("QV86FLD.LAB"), fld);
}

TEST_F(LabelDefsToolTest, BadSourcesFailAndLeaveTheFilesAlone) {
  // A good run first, so that there is a label file which a failing run could damage.
  ASSERT_EQ(Run(kSource).status, 0);
  const Bytes lab = Read("QV86.LAB");
  struct Case {
    std::string source;
    std::string message;
  };
  // Each source has one mistake to be named in the message. "total" is an item kind the shared
  // reader knows, yet this tool must refuse it as a setting.
  const Case cases[] = {
      {"[X]\nlayout = 0\nfield = 1 1 5 Phone\n", "has no field Phone"},
      {"[X]\nlayout = 9\nfield = 1 1 5 Name\n", "layout 9 cannot be read"},
      {"[X]\nsize = 30 x 3\nfield = 1 9 5 Name\n", "outside the label"},
      {"[X]\nspecial = 1 1 rainbow\n", "unknown special rainbow"},
      {"layout = 0\n", "before the first [TITLE]"},
      {"[X]\ncolour = 3\n", "unknown setting colour"},
      {"[X]\ntotal = 1 1 5 1 Name\n", "unknown setting total"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const ChildResult result = Run(c.source);
    EXPECT_EQ(result.status, 1);
    // Only part of the message is compared, so the text around it may change.
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(Read("QV86.LAB"), lab);
  }
}

}  // namespace
