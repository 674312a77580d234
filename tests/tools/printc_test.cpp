// The printer table compiler, run as the build runs it: the records it
// writes checked byte by byte against the 668-byte record table (name at 0,
// control string n at 26 + 11 n, the single bytes 598-609, bar characters
// at 610, 615 and 620), and malformed sources refused with file:line.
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

// Runs orv-printc on printer sources in a temporary directory and compares the resulting file with
// records built by hand. The good source is checked as a whole: PutText, OnAt and OffAt place the
// expected strings in zeroed records, and any stray byte fails the comparison. The malformed
// sources are run over a planted output file, which must survive unchanged while the error names
// the line.
constexpr std::size_t kRecord = 668;
// The 52 strings of 11 bytes end at 26 + 11 * 52 = 598, just where the single bytes begin.
constexpr std::size_t kControl = 26;  // "on" of letter i at 26 + 11 i, its "off" at 26 + 11 (26 + i)

// Writes a length byte and then the characters. The buffer must already reach past the text, and
// bytes behind it in the field keep their zeros.
void PutText(Bytes& b, std::size_t at, const std::string& text) {
  b[at] = static_cast<std::uint8_t>(text.size());
  std::memcpy(b.data() + at + 1, text.data(), text.size());
}
// Takes lower-case letters only: 'k' is letter 10, so its string lies at 26 + 110 = 136.
std::size_t OnAt(char letter) { return kControl + 11 * static_cast<std::size_t>(letter - 'a'); }
// The "off" strings follow all 26 "on" strings: for 'b' that is 26 + 11 * 27 = 323.
std::size_t OffAt(char letter) { return kControl + 11 * (26 + static_cast<std::size_t>(letter - 'a')); }

class PrintcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvenda-printc-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The file name printers.txt is fixed because the expected errors quote it.
  ChildResult Compile(const std::string& source) const {
    std::ofstream(dir_ + "/printers.txt", std::ios::binary) << source;
    ChildRun run;
    run.argv = {std::string(ORVENDA_BIN_DIR) + "/orv-printc", dir_ + "/printers.txt", Output()};
    return RunChildProgram(run);
  }
  std::string Output() const { return dir_ + "/ov-print.tbl"; }
  Bytes OutputBytes() const {
    const std::string text = ReadHostText(Output());
    return Bytes(text.begin(), text.end());
  }

  std::string dir_;
};

TEST_F(PrintcTest, EveryDirectiveLandsAtItsOffset) {
  const ChildResult result = Compile(
      "# two models\n"
      "printer 0 \"Plain\"\n"
      "  page 66 80 3 3\n"
      "\n"
      "printer 1 \"Laser <SP>Test\"\n"
      "  graphics\n"
      "  line-length 137\n"
      "  page 60 96 1 2\n"
      "  form-feed-after-row\n"
      "  expanded-four-line\n"
      "  barcode 11 2 3\n"
      "  bars \"ABCD\" \"<60><34>\" \"wxyz\"\n"
      "  k \"<ESC>E<ESC>(10U\"\n"
      "  b \"<ESC>(s3B\" \"<27>(s0B\"\n"
      "  z \"<NUL><DEL><255>\"\n");
  ASSERT_EQ(result.status, 0) << result.err;

  Bytes plain(kRecord, 0);
  PutText(plain, 0, "Plain");
  // The directive gives length, width, top and bottom margin, but the record keeps the margins
  // first, at 602 and 603.
  plain[604] = 66;
  plain[605] = 80;
  plain[602] = 3;
  plain[603] = 3;
  Bytes laser(kRecord, 0);
  // <SP> adds a second blank to the one already written before it.
  PutText(laser, 0, "Laser  Test");
  laser[598] = 1;    // graphics characters
  laser[599] = 137;  // longest line
  laser[601] = 1;    // form feed after each row
  laser[602] = 1;    // top margin
  laser[603] = 2;    // bottom margin
  laser[604] = 60;   // page length
  laser[605] = 96;   // page width
  laser[606] = 1;    // expanded 4-line labels
  laser[607] = 11;   // barcode method
  laser[608] = 2;
  laser[609] = 3;
  PutText(laser, 610, "ABCD");
  // <60> and <34> are decimal character codes, for "<" and the quotation mark, which otherwise
  // open a name and close the string.
  PutText(laser, 615, "<\"");
  PutText(laser, 620, "wxyz");
  // The literal is split because E is a hex digit and would be read as part of the \x1b escape.
  PutText(laser, OnAt('k'), "\x1b" "E\x1b(10U");
  PutText(laser, OnAt('b'), "\x1b(s3B");
  PutText(laser, OffAt('b'), "\x1b(s0B");
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once.
  PutText(laser, OnAt('z'), std::string("\x00\x7f\xff", 3));
  Bytes expected = plain;
  expected.insert(expected.end(), laser.begin(), laser.end());
  EXPECT_EQ(OutputBytes(), expected);
}

TEST_F(PrintcTest, MalformedSourcesAreRefusedWithTheirLine) {
  struct Case {
    std::string source;
    std::string error;
    const char* note;
  };
  // The lengths are counted after names are replaced: <ESC>(s16.67H<ESC>E is 1 + 8 + 1 + 1 = 11
  // bytes, one more than fits beside the length byte. In the same way a name has room for 25
  // characters and a bar string for 4.
  const Case cases[] = {
      {"printer 0 \"A\"\nprinter 2 \"B\"\n", "printers.txt:2: printer 2 where 1 comes next", "a record number left out"},
      {"  page 66 80 3 3\n", "printers.txt:1: a setting before the first printer line", "no printer yet"},
      {"printer 0 \"A\"\n  page 66 80 3\n", "printers.txt:2: page takes 4 numbers", "a number short"},
      {"printer 0 \"A\"\n  page 300 80 3 3\n", "printers.txt:2: \"300\" is not a number from 0 to 255",
       "a page length a byte cannot hold"},
      {"printer 0 \"A\"\n  k \"<ESC>(s16.67H<ESC>E\"\n", "printers.txt:2: the \"on\" string is 11 bytes",
       "a control string longer than 10"},
      {"printer 0 \"A\"\n  bars \"ABCDE\"\n", "printers.txt:2: a bar character string is 5 bytes", "5 bar characters"},
      {"printer 0 \"A\"\n  k \"<ESCAPE>\"\n", "printers.txt:2: unknown character name <ESCAPE>", "an unknown name"},
      {"printer 0 \"A\"\n  k \"<ESC\"\n", "printers.txt:2: a \"<\" without its \">\"", "an open name"},
      {"printer 0 \"A\"\n  b \"<ESC>E\n", "printers.txt:2: a string without its closing quote", "an open string"},
      {"printer 0 \"A\"\n  bold \"x\"\n", "printers.txt:2: unknown line \"bold\"", "an unknown word"},
      {"printer 0 \"A name longer than twenty-five\"\n", "printers.txt:1: the name is 30 bytes", "a long name"},
      {"# nothing\n", "printers.txt:1: no printers", "an empty table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // With a known table in place, the last check notices if a refused source truncates, replaces
    // or removes it.
    std::ofstream(Output(), std::ios::binary | std::ios::trunc) << "earlier table";
    const ChildResult result = Compile(c.source);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_EQ(ReadHostText(Output()), "earlier table") << "nothing is written";
  }
}

}  // namespace
