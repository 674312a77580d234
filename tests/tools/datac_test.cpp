// The data compiler, run as the build runs it, and the files it compiled
// for the build: each checked byte by byte against the record layouts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/screen/registry.h"
#include "tests/support/child_process.h"
#include "tests/support/table_bytes.h"
#include "tests/support/text_lines.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened comes back from ReadHostText as an empty string, so a missing
// output shows up here as an empty vector and fails the comparison or size check that follows.
// Characters above 0x7F convert to their unsigned byte value, so 0xB3 stays 0xB3 whether or not
// char is signed.
Bytes ReadBytes(const std::string& path) {
  const std::string text = ReadHostText(path);
  return Bytes(text.begin(), text.end());
}

// Here `at` is the offset of the length byte and `field` the capacity without it. Clamping to
// `field` keeps a bad length byte from pulling the neighbouring field into the text. The caller
// must have checked that the record lies within the file, as b[at] is not range-checked.
std::string TextAt(const Bytes& b, std::size_t at, std::size_t field) {
  return std::string(reinterpret_cast<const char*>(b.data() + at + 1), std::min<std::size_t>(b[at], field));
}
// The cast to int16_t restores the sign: bytes FF FF give -1 rather than 65535, which lets the
// chain walk below notice a negative record number.
int WordAt(const Bytes& b, std::size_t at) { return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8)); }

// Runs the real compiler as a child process in a folder of its own. A test writes its source with
// Source, passes the returned path to Compile, checks the exit status, and then reads the result
// back with Output, which depends on the out1 and out2 names that Compile puts on the command
// line.
class DatacTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/orvenda-datac-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Source(const std::string& name, const std::string& text) const {
    const std::string path = dir_ + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the compiler is started on it. Binary mode keeps the bytes as the test spelled
    // them, so line counts and UTF-8 sequences are exact.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // The arguments are the kind, the source and then the output paths. Pass 2 for "screens", which
  // writes the headers to out1 and the fields to out2; the other kinds used here write one file.
  ChildResult Compile(const std::string& kind, const std::string& source, int outputs = 1) const {
    ChildRun run;
    run.argv = {std::string(ORVENDA_BIN_DIR) + "/orv-datac", kind, source, dir_ + "/out1"};
    if (outputs == 2) run.argv.push_back(dir_ + "/out2");
    return RunChildProgram(run);
  }
  Bytes Output(int n = 1) const { return ReadBytes(dir_ + "/out" + std::to_string(n)); }

  std::string dir_;
};

// --- what the compiler writes ---------------------------------------------------

TEST_F(DatacTest, MessagesAreRecordsOf174Bytes) {
  // Numbers 1 and 3 are left out to show how gaps are filled. The empty second line of message 2
  // must keep its place, and its third line has blanks on both sides to show which of them
  // survive.
  const std::string source = Source("m.txt",
                                    "# two messages and a gap\n"
                                    "2 yesno \"CANCEL\"\n"
                                    "  | Cancel ^ ?\n"
                                    "  |\n"
                                    "  |   (Y or N)   \n"
                                    "4 none\n"
                                    "  | Working: ^ │\n");
  const ChildResult r = Compile("messages", source);
  ASSERT_EQ(r.status, 0) << r.err;
  // Record n - 1; help name string[19] at 0, lines string[50] at 20, 71,
  // 122, answer set at 173.
  Bytes expected(4 * 174, 0);
  // Message n sits in record n - 1, so the missing message 1 is record 0. A filler carries its
  // notice on the second line, at 71, with answer set 1. Since the buffer starts as zeros, the
  // comparison also requires unused bytes after a string to be zero.
  PutText(expected, 0 * 174 + 71, "This Message Number Is Not In Use");
  expected[0 * 174 + 173] = 1;
  PutText(expected, 1 * 174 + 0, "CANCEL");
  PutText(expected, 1 * 174 + 20, "Cancel ^ ?");
  // One blank after the bar is a separator and is dropped: of the three in the source two remain,
  // and the trailing blanks are trimmed.
  PutText(expected, 1 * 174 + 122, "  (Y or N)");
  // The answer words map to numbers: yesno gives 2 here, and none gives 0 for message 4.
  expected[1 * 174 + 173] = 2;
  PutText(expected, 2 * 174 + 71, "This Message Number Is Not In Use");
  expected[2 * 174 + 173] = 1;
  // The source holds the line-drawing character in UTF-8, three bytes long; the compiled record
  // holds its single code page 437 byte, B3.
  PutText(expected, 3 * 174 + 20, "Working: ^ \xB3");
  expected[3 * 174 + 173] = 0;
  EXPECT_EQ(Output(), expected);
}

TEST_F(DatacTest, KeyBarsAreRecordsOf221Bytes) {
  // The captions cover blanks that must survive inside quotation marks, the last choice, 16, and
  // doubled quotation marks that stand for one.
  const std::string source = Source("k.txt",
                                    "bar 1 \"PAUSE\"\n"
                                    "  5 \" Pause \"\n"
                                    "  16 \"PgDn\"\n"
                                    "bar 3\n"
                                    "  1 \"\"\"Help\"\"\"\n");
  const ChildResult r = Compile("keybars", source);
  ASSERT_EQ(r.status, 0) << r.err;
  // Caption k at (k - 1) * 13 (string[12]), help name at 208.
  Bytes expected(4 * 221, 0);
  // Unlike messages, a bar's number is its record index directly: bar 1 starts at 221 and bar 3 at
  // 663. Records 0 and 2 have no source and stay zero, without a filler text. Choice 5 of bar 1
  // lies at 221 + 4 * 13 = 273.
  PutText(expected, 221 + 4 * 13, " Pause ");
  PutText(expected, 221 + 15 * 13, "PgDn");
  PutText(expected, 221 + 208, "PAUSE");
  PutText(expected, 3 * 221 + 0, "\"Help\"");
  EXPECT_EQ(Output(), expected);
}

TEST_F(DatacTest, TheMaskTableIsOneRecordOf330Bytes) {
  const ChildResult r = Compile("masks", Source("t.txt", "2 \"  /  /    \"\n7 \"$ \"\n14 \"   -  -    \"\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  // The table has 15 slots of 22 bytes, a length byte and 21 characters, and mask n is at n * 22.
  // Slot 14 therefore starts at 308 and ends at 330. Slot 0 and the masks the source omits stay
  // zero.
  Bytes expected(330, 0);
  PutText(expected, 2 * 22, "  /  /    ");
  PutText(expected, 7 * 22, "$ ");
  PutText(expected, 14 * 22, "   -  -    ");
  EXPECT_EQ(Output(), expected);
}

TEST_F(DatacTest, ScreensAreHeadersAndOneChainEach) {
  // Starting at screen 1 leaves screen 0 as a gap, so this one source checks the filler screen as
  // well as a real one. The options on the field line are there to give each optional field byte a
  // value that can be told from zero.
  const std::string source = Source("s.txt",
                                    "screen 1\n"
                                    "  title \"Two\"\n"
                                    "  area 10 5 40 8\n"
                                    "  frame 1 11/1\n"
                                    "  colors 15/0\n"
                                    "  shadow\n"
                                    "  help \"two items\"\n"
                                    "  text 2 1 \"Name:\"\n"
                                    "  field 8 1 20 mask=4 type=18 class=1 number=31 skip auto required colors=3/0\n");
  const ChildResult r = Compile("screens", source, 2);
  ASSERT_EQ(r.status, 0) << r.err;
  // Header (125 bytes): Title string[60] at 0, Left 61, Top 62, Right 63,
  // Bottom 64, FrameStyle 65, FrameColor 66, FrameBackground 67, TextColor
  // 68, TextBackground 69, FirstField 70, Shadow 76, HelpName string[19] at
  // 94, LayoutNumber 117.
  Bytes headers(2 * 125, 0);
  // Screen 0 gets a complete one-row box and its own field record 0, so it can be followed like a
  // real screen.
  PutText(headers, 0, "Screen Not In Use");
  headers[61] = 20, headers[62] = 11, headers[63] = 60, headers[64] = 11;
  headers[65] = 3, headers[66] = 15, headers[67] = 4, headers[68] = 15, headers[69] = 4;
  PutWord(headers, 70, 0);
  PutWord(headers, 117, -1);
  PutText(headers, 125 + 0, "Two");
  headers[125 + 61] = 10, headers[125 + 62] = 5, headers[125 + 63] = 40, headers[125 + 64] = 8;
  headers[125 + 65] = 1, headers[125 + 66] = 11, headers[125 + 67] = 1, headers[125 + 68] = 15, headers[125 + 69] = 0;
  // The field file is shared by the screens. Record 0 belongs to the filler, so the first item of
  // screen 1 is record 1.
  PutWord(headers, 125 + 70, 1);
  headers[125 + 76] = 1;
  // The source gives the help name in lower case; the compiler stores it in capitals.
  PutText(headers, 125 + 94, "TWO ITEMS");
  PutWord(headers, 125 + 117, -1);
  EXPECT_EQ(Output(1), headers);

  // Fields (106 bytes): Text string[80] at 0, Length 81, Mask 82, FieldType
  // 83, Column 84, Row 85, Color 86, Background 87, RecordOffset 88,
  // SkipMark 90, CharClass 91, Kind 92, AutoAdvance 93, Required 94, Next 98.
  Bytes fields(3 * 106, 0);
  PutText(fields, 0, "This screen number is not in use");
  fields[84] = 2, fields[85] = 1;
  // A chain is a ring: its last item points back to the first. The filler's single item points to
  // itself, and screen 1 runs 1, 2, 1.
  PutWord(fields, 98, 0);
  PutText(fields, 106, "Name:");
  fields[106 + 84] = 2, fields[106 + 85] = 1;
  PutWord(fields, 106 + 98, 2);
  const std::size_t f = 2 * 106;
  fields[f + 81] = 20, fields[f + 82] = 4, fields[f + 83] = 18, fields[f + 84] = 8, fields[f + 85] = 1;
  fields[f + 86] = 3, fields[f + 87] = 0;
  // The number= option lands in RecordOffset.
  PutWord(fields, f + 88, 31);
  fields[f + 90] = 1, fields[f + 91] = 1, fields[f + 92] = 2, fields[f + 93] = 1, fields[f + 94] = 1;
  PutWord(fields, f + 98, 1);
  EXPECT_EQ(Output(2), fields);
}

TEST_F(DatacTest, MalformedSourcesAreRefusedWithFileAndLine) {
  struct Case {
    const char* kind;
    std::string text;
    int line;
    const char* says;
  };
  const Case cases[] = {
      {"messages", "1 return\n  | ok\n\n3 yesno\n  | " + std::string(51, 'x') + "\n", 5, "50"},
      {"messages", "5 return\n  | a\n4 return\n  | b\n", 3, "must ascend"},
      {"messages", "  | orphan\n", 1, "before the first message"},
      {"messages", "1 maybe\n  | a\n", 1, "answer"},
      {"messages", "1 return\n  | a\n  | b\n  | c\n  | d\n", 5, "three lines"},
      {"messages", "# x\n7 return\n", 2, "no text line"},
      {"messages", "1 return \"A HELP NAME TOO LONG\"\n  | a\n", 1, "help name"},
      {"messages", "1 return\n  | \xE2\x82\xAC\n", 2, "code page 437"},
      {"keybars", "bar 1\n  17 \"x\"\n", 2, "choice 1 to 16"},
      {"keybars", "  1 \"x\"\n", 1, "before the first"},
      {"keybars", "bar 1\n  1 \"thirteen chars\"\n", 2, "1 to 12"},
      {"keybars", "bar 1\n  1 \"a\"\n  1 \"b\"\n", 3, "already"},
      {"keybars", "bar 1\n  1 \"open\n", 2, "closing quotation mark"},
      {"masks", "0 \"  \"\n", 1, "1 to 14"},
      {"masks", "7 \"$$\"\n", 1, "mask 7"},
      {"masks", "3 \"  \"\n3 \" \"\n", 2, "twice"},
      {"screens", "area 1 1 2 2\n", 1, "before the first"},
      {"screens", "screen 1\n  text 1 1 \"a\"\n", 2, "after the \"area\" line"},
      {"screens", "screen 1\n  area 10 5 20 6\n  text 8 1 \"too long\"\n", 3, "right edge"},
      {"screens", "screen 1\n  area 10 5 20 6\n  field 1 3 2\n", 3, "row"},
      {"screens", "screen 1\n  area 10 5 9 6\n", 2, "right column"},
      {"screens", "screen 1\n  area 1 1 5 5\n  field 1 1 2 color=3\n", 3, "unknown field option"},
      {"screens", "screen 1\n  area 1 1 5 5\n  blink\n", 3, "unknown directive"},
      {"screens", "screen 2\n  area 1 1 5 5\n  text 1 1 \"a\"\nscreen 2\n", 4, "defined twice"},
      {"screens", "screen 3\n  area 1 1 5 5\n  text 1 1 \"a\"\nscreen 2\n", 4, "must ascend"},
      {"screens", "screen 1\n  area 1 1 5 5\n", 1, "no items"},
      {"screens", "screen 1\n  title \"x\"\n", 1, "no \"area\" line"},
      {"help", "  | orphan\n", 1, "before the first topic"},
      {"help", "topic 3 \"HELP\"\n  | see {NOWHERE|there}\n", 2, "no topic \"NOWHERE\""},
      {"help", "topic 3\n  | " + std::string(60, 'x') + "\n", 2, "holds 59"},
      {"help", "topic 3\n  | {3|open\n", 2, "{TOPIC|text}"},
      {"help", "topic 3\ntopic 3\n", 2, "given twice"},
      {"help", "topic 4\n  | a\n", 0, "topic 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Clearing the output first ties the final check to this case, so a file left by an earlier
    // one cannot fail it.
    fs::remove(dir_ + "/out1");
    const std::string source = Source("bad.txt", c.text);
    const ChildResult r = Compile(c.kind, source, std::string(c.kind) == "screens" ? 2 : 1);
    EXPECT_EQ(r.status, 1);
    const std::string where = c.line == 0 ? source + ": " : source + ":" + std::to_string(c.line) + ": ";
    // Searching backwards from position 0 can match only at the start, so the file and line must
    // open the error output.
    EXPECT_EQ(r.err.rfind(where, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ + "/out1")) << "nothing is written for a refused source";
  }
}

// --- what the build shipped ----------------------------------------------------------

const std::string kShare = ORVENDA_SHARE_DIR;

// The registry the code names its messages by (common/screen/registry.h,
// written from the same sources) and the compiled file agree: every message
// the code can name has its text, its answer and a place for the caller's
// text, and every other number says it is not in use.
TEST(ShippedData, EveryMessageTheProgramsNameHasItsText) {
  const Bytes file = ReadBytes(kShare + "/QV-ERROR.MSG");
  // An empty file would pass the remainder test below, because 0 % 174 is 0, so emptiness is ruled
  // out first.
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(file.size() % 174, 0u);
  const auto text_at = [&file](std::size_t at) {
    return TextAt(file, at + 20, 50) + TextAt(file, at + 71, 50) + TextAt(file, at + 122, 50);
  };
  // The record count is compared with the last registry entry, which relies on the registry ending
  // with its highest number.
  ASSERT_EQ(file.size() / 174, static_cast<std::size_t>(kRegisteredMessages.back().Number));
  std::set<int> registered;
  for (const RegisteredMessage& m : kRegisteredMessages) {
    SCOPED_TRACE(m.Number);
    registered.insert(m.Number);
    const std::size_t at = static_cast<std::size_t>(m.Number - 1) * 174;
    const std::string text = text_at(at);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("Not In Use"), std::string::npos);
    EXPECT_EQ(file[at + 173], m.AnswerSet);
    // The caret marks the place for the caller's text, so it must be present exactly when the
    // registry says the message takes one.
    EXPECT_EQ(text.find('^') != std::string::npos, m.TakesText);
  }
  // The second pass goes by record instead of by registry entry, to reach the gaps too. There it
  // expects the filler notice, and in used and unused records alike it bounds the answer set to
  // 0..2 and the three length bytes to 50.
  for (std::size_t at = 0; at < file.size(); at += 174) {
    const int number = static_cast<int>(at / 174) + 1;
    if (registered.count(number) == 0) {
      EXPECT_NE(text_at(at).find("Not In Use"), std::string::npos) << number;
    }
    EXPECT_LE(file[at + 173], 2) << "message " << number;
    for (std::size_t field : {20u, 71u, 122u}) EXPECT_LE(file[at + field], 50) << number;
  }
}

TEST(ShippedData, KeyBarsHaveTheChoicesTheirCallersTake) {
  const Bytes file = ReadBytes(kShare + "/OV.MNU");
  ASSERT_EQ(file.size() % 221, 0u);
  struct Named {
    int bar;
    std::vector<int> choices;
  };
  // The lists hold the choices that must have a caption; a caption on some other choice is not
  // noticed here and does not count towards the width.
  const Named named[] = {
      {9, {5, 9, 10}},
      {20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {21, {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {30, {1, 2, 10}},
      {36, {1, 2, 3, 4, 5, 10, 11, 12, 13, 14}},
      {37, {1, 2, 10, 11, 12, 13, 14}},
      {38, {1, 2, 3, 10, 11, 12, 13, 14}},
      {39, {1, 2, 3, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const Named& b : named) {
    SCOPED_TRACE(b.bar);
    const std::size_t record = static_cast<std::size_t>(b.bar) * 221;
    ASSERT_LT(record, file.size());
    std::size_t width = 0;
    for (int k : b.choices) {
      const std::string caption = TextAt(file, record + static_cast<std::size_t>(k - 1) * 13, 12);
      EXPECT_FALSE(caption.empty()) << "choice " << k;
      // A caption takes extra columns beside its text: two for choices 1 to 9, three for 10 and
      // one above that. A four-letter caption thus adds 6, 7 or 5 to the row's 80.
      width += caption.size() + (k <= 9 ? 2 : k == 10 ? 3 : 1);
    }
    EXPECT_LE(width, 80u) << "the bar fits on row 25";
  }
}

TEST(ShippedData, ScreensAreWholeChains) {
  const Bytes headers = ReadBytes(kShare + "/ORVND.SCR");
  const Bytes fields = ReadBytes(kShare + "/ORVNDFLD.SCR");
  ASSERT_EQ(headers.size() % 125, 0u);
  ASSERT_EQ(fields.size() % 106, 0u);
  const int field_count = static_cast<int>(fields.size() / 106);
  struct Named {
    int screen;
    int items;
    int input_items;
  };
  // These are the expected counts of items and input items, so adding or removing an item on one
  // of these screens means changing its row here.
  const Named named[] = {{5, 14, 7}, {10, 19, 0}, {11, 3, 0}, {15, 2, 0},
                         {32, 7, 0}, {33, 8, 4},  {34, 8, 4}, {37, 18, 9}};
  for (const Named& s : named) {
    SCOPED_TRACE(s.screen);
    const std::size_t h = static_cast<std::size_t>(s.screen) * 125;
    ASSERT_LT(h, headers.size());
    const int first = WordAt(headers, h + 70);
    int record = first, items = 0, inputs = 0;
    // The walk ends on returning to the first record. Testing after the body counts a one-item
    // ring, whose next record is itself, as one item.
    do {
      ASSERT_GE(record, 0);
      ASSERT_LT(record, field_count);
      const std::size_t f = static_cast<std::size_t>(record) * 106;
      ++items;
      if (fields[f + 92] == 2) {
        ++inputs;
        // Input items fit in the inner area.
        EXPECT_LE(fields[f + 84] + fields[f + 81] - 1, headers[h + 63] - headers[h + 61] + 1);
      }
      // Rows count from 1 inside the area, so the last one allowed is bottom - top + 1: top 5 and
      // bottom 8 give four rows.
      EXPECT_LE(fields[f + 85], headers[h + 64] - headers[h + 62] + 1);
      record = WordAt(fields, f + 98);
      // A damaged chain may loop without coming back to its first record. More steps than there
      // are field records proves that, and the assertion then stops the walk instead of letting it
      // run forever.
      ASSERT_LE(items, field_count);
    } while (record != first);
    EXPECT_EQ(items, s.items);
    EXPECT_EQ(inputs, s.input_items);
  }
}

// qv.hlp: the header the help window checks, the general topic 3 and an
// index of named topics.
TEST(ShippedData, TheHelpFile) {
  const Bytes b = ReadBytes(kShare + "/qv.hlp");
  ASSERT_GE(b.size(), 28u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "TPH2");
  const int topics = WordAt(b, 4);
  const int name_length = b[10];
  EXPECT_EQ(name_length, 17);
  EXPECT_GT(WordAt(b, 8), 10) << "the index lists the topics";
  // After the 28-byte header come the topic names, name_length bytes for each topic, and then the
  // table of 6-byte entries. Both count topics from 1, so topic 3 has index 2: its name is at 28 +
  // 2 * 17 = 62 and its entry at table + 12.
  const std::size_t table = 28 + static_cast<std::size_t>(topics) * name_length;
  ASSERT_GT(topics, 3);
  EXPECT_EQ(TextAt(b, 28 + 2 * name_length, 16), "HELP");
  const std::size_t entry3 = table + 2 * 6;
  // An entry is a four-byte offset, low byte first, and a two-byte length. The top byte is made
  // unsigned before the shift, since shifting a value of 128 or more by 24 would not fit a signed
  // int.
  const std::uint32_t offset = b[entry3] | b[entry3 + 1] << 8 | b[entry3 + 2] << 16 | static_cast<std::uint32_t>(b[entry3 + 3]) << 24;
  // Comparing with size + 1 allows the topic's data to end exactly at the end of the file.
  EXPECT_LT(offset + static_cast<std::uint32_t>(WordAt(b, entry3 + 4)), b.size() + 1);
}

TEST(ShippedData, TheMaskTable) {
  const Bytes file = ReadBytes(kShare + "/QV-MASK.TBL");
  ASSERT_EQ(file.size(), 330u);
  EXPECT_EQ(TextAt(file, 0, 21), "") << "mask 0 is no mask";
  EXPECT_EQ(TextAt(file, 2 * 22, 21), "  /  /    ") << "the date mask of date fields";
  EXPECT_EQ(TextAt(file, 7 * 22, 21), "$ ");
}

}  // namespace

// A program's own message file joins the main one; a number both define is
// refused with the second file's name and line.
TEST_F(DatacTest, FurtherSourcesJoinTheMainOneAndMayNotRepeatANumber) {
  const std::string main_source = Source("m.txt", "3 return\n  | Three\n");
  // The numbers lie on both sides of the main file's 3, so the ascending order demanded within one
  // source does not hold across sources.
  const std::string more = Source("m-more.txt", "1 return\n  | One\n5 return\n  | Five\n");
  ChildRun run;
  run.argv = {std::string(ORVENDA_BIN_DIR) + "/orv-datac", "messages", main_source, dir_ + "/out1", more};
  ChildResult r = RunChildProgram(run);
  ASSERT_EQ(r.status, 0) << r.err;
  // Messages 1, 3 and 5 give five records, as the gaps at 2 and 4 take up space too.
  EXPECT_EQ(Output().size(), 5u * 174u);  // records 1 to 5

  const std::string twice = Source("m-twice.txt", "3 return\n  | Again\n");
  // Only the last argument changes; the main source with message 3 and the output path stay as
  // they were, so the repeated number is what gets refused.
  run.argv.back() = twice;
  r = RunChildProgram(run);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("m-twice.txt:1: message 3 is defined twice"), std::string::npos) << r.err;
}
