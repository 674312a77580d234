/*
 * Checks the video segment: 4000 bytes of visible page followed by a 20-byte block through which
 * one program names the next. The tests write through the hand-over functions or straight into the
 * cells, then compare raw bytes, the mapped file or the text dump. The segment belongs to the
 * process, not to the fixture, so a test first fills the bytes it relies on. Mapping a file puts
 * that file behind the same address, which is how a second process comes to see the same cells.
 */
#include "platform/video.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/text_lines.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A hand-over block as the chaining protocol lays it out: length byte,
// name characters, zeros up to 20 bytes.
Bytes Block(std::uint8_t length, std::string_view characters) {
  // The length byte and the characters are independent, so a case can claim 200 with 19 characters
  // behind it. More than 19 characters would overrun the 20-byte block.
  Bytes block(20, 0);
  block[0] = length;
  std::memcpy(block.data() + 1, characters.data(), characters.size());
  return block;
}

// Returns a copy, so later writes to the segment do not change a value already taken.
Bytes SegmentBytes(std::size_t offset, std::size_t count) {
  const std::uint8_t* cells = VideoSegment();
  return Bytes(cells + offset, cells + offset + count);
}

// Reads through ordinary file access rather than the mapping, so it shows what another reader of
// the file would get. A file that cannot be opened gives an empty result.
Bytes HostFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/orvenda-video-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code form keeps a failed clean-up from throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(VideoTest, HandOverBlockHoldsLengthNameAndZeros) {
  struct Case {
    std::string_view name;
    Bytes expected;
    const char* note;
  };
  const Case cases[] = {
      {"OV-LABRP.EXE", Block(12, "OV-LABRP.EXE"), "a suite program"},
      {"OV-TRNSF.exe", Block(12, "OV-TRNSF.exe"), "letter case kept as written"},
      {"ABCDEFGHIJKLMN", Block(14, "ABCDEFGHIJKLMN"), "14 characters fit"},
      {"ABCDEFGHIJKLMNOPQ", Block(14, "ABCDEFGHIJKLMN"), "15 or more are cut to 14"},
      {"", Bytes(20, 0), "the empty name is 20 zero bytes"},
      {"EXIT", Bytes{0x04, 'E', 'X', 'I', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "EXIT"},
  };
  std::uint8_t* cells = VideoSegment();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Covers bytes 3990 to 4029, which is the block at 4000 to 4019 and ten bytes on either side.
    // Leftover AAh inside the block shows missing zero fill; a changed byte at 3999 or 4020 shows
    // a write out of bounds.
    std::memset(cells + 3990, 0xAA, 40);  // an earlier longer name must not show through
    WriteHandOverName(c.name);
    EXPECT_EQ(SegmentBytes(kHandOverOffset, 20), c.expected);
    EXPECT_EQ(cells[3999], 0xAA) << "last byte of the visible page";
    EXPECT_EQ(cells[4020], 0xAA) << "first byte after the block";
  }
}

TEST_F(VideoTest, ReadHandOverNameClampsTheLengthByte) {
  struct Case {
    Bytes block;
    std::string expected;
    const char* note;
  };
  const Case cases[] = {
      {Block(12, "Ov-BuLkA.exe"), "Ov-BuLkA.exe", "as written"},
      {Block(200, "ABCDEFGHIJKLMNOPQRS"), "ABCDEFGHIJKLMN", "length 200 is read as 14"},
      {Block(15, "ABCDEFGHIJKLMNO"), "ABCDEFGHIJKLMN", "length 15 is read as 14"},
      {Block(0, "JUNK"), "", "length 0 with bytes behind it"},
      {Block(3, "OV-MAIN"), "OV-", "only the length's characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Copied in raw because WriteHandOverName cuts the length to 14 and could not produce the
    // oversized lengths tested here.
    std::memcpy(VideoSegment() + kHandOverOffset, c.block.data(), c.block.size());
    EXPECT_EQ(ReadHandOverName(), c.expected);
  }
}

TEST_F(VideoTest, ClearHandOverBlockZeroesOnlyTheBlock) {
  std::uint8_t* cells = VideoSegment();
  // Nonzero filler makes the clearing visible, and the neighbours at 3999 and 4020 must keep it.
  std::memset(cells + 3990, 0x55, 40);
  ClearHandOverBlock();
  EXPECT_EQ(SegmentBytes(kHandOverOffset, 20), Bytes(20, 0));
  EXPECT_EQ(cells[3999], 0x55);
  EXPECT_EQ(cells[4020], 0x55);
  EXPECT_EQ(ReadHandOverName(), "");
}

TEST_F(VideoTest, MappedFileIsTheSegment) {
  // Taken before the first mapping, so the comparison covers the change from the unmapped segment
  // to a mapped one.
  std::uint8_t* before = VideoSegment();
  ASSERT_TRUE(MapVideoSegmentFile(Path("new.seg")));
  EXPECT_EQ(VideoSegment(), before) << "pointers handed out earlier stay valid";
  EXPECT_EQ(HostFileBytes(Path("new.seg")), Bytes(4096, 0)) << "a new file is 4096 zero bytes";

  VideoSegment()[0] = 'H';
  WriteHandOverName("OV-MAIN.EXE");
  // No flush or unmap comes before this read: writes to the segment must reach the file by
  // themselves.
  Bytes file = HostFileBytes(Path("new.seg"));
  ASSERT_EQ(file.size(), 4096u);
  EXPECT_EQ(file[0], 'H');
  EXPECT_EQ(Bytes(file.begin() + 4000, file.begin() + 4020), Block(11, "OV-MAIN.EXE"));

  // A short file keeps its bytes and grows to the segment's size.
  std::ofstream(Path("short.seg"), std::ios::binary) << "ABCDEFGHIJ";
  // Mapping a second file replaces the first at the same address; the segment now shows the new
  // file's bytes, not the 'H' written before.
  ASSERT_TRUE(MapVideoSegmentFile(Path("short.seg")));
  EXPECT_EQ(VideoSegment(), before);
  EXPECT_EQ(SegmentBytes(0, 10), Bytes({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}));
  EXPECT_EQ(VideoSegment()[10], 0);
  EXPECT_EQ(fs::file_size(Path("short.seg")), 4096u);
  // The first file is no longer written.
  VideoSegment()[0] = 'X';
  // Still the 'H' from before the switch, although byte 0 of the segment is now 'X'.
  EXPECT_EQ(HostFileBytes(Path("new.seg"))[0], 'H');
}

TEST_F(VideoTest, UnmappableFileIsRefusedAndTheSegmentStays) {
  ASSERT_TRUE(MapVideoSegmentFile(Path("good.seg")));
  std::uint8_t* before = VideoSegment();
  // Two kinds of refusal: a path that exists but is a directory, and a file whose parent
  // directories do not exist and are not created.
  fs::create_directory(Path("a-directory"));
  EXPECT_FALSE(MapVideoSegmentFile(Path("a-directory")));
  EXPECT_FALSE(MapVideoSegmentFile(Path("missing/dir/x.seg")));
  EXPECT_EQ(VideoSegment(), before);
  // An unchanged pointer alone would not prove that the old mapping survived, so this write has to
  // arrive in good.seg.
  VideoSegment()[2] = 'k';
  EXPECT_EQ(HostFileBytes(Path("good.seg"))[2], 'k');
}

// A second process that finds the file through ORVENDA_VIDEO sees what this
// one wrote, and this one sees its cells and its hand-over block.
TEST_F(VideoTest, TwoProcessesShareTheSegmentFile) {
  ASSERT_TRUE(MapVideoSegmentFile(Path("shared.seg")));
  std::uint8_t* cells = VideoSegment();
  const std::string hello = "HELLO";
  // Characters go to the even offsets; the attribute bytes between them stay as they are.
  for (std::size_t i = 0; i < hello.size(); ++i) cells[i * 2] = static_cast<std::uint8_t>(hello[i]);
  ClearHandOverBlock();

  struct Case {
    std::optional<std::string> mono;
    std::string expected_out;
    const char* note;
  };
  const Case cases[] = {
      {std::nullopt, "row1=HELLO mode=3\n", "colour by default"},
      {"1", "row1=HELLO mode=7\n", "ORVENDA_MONO=1 is mode 7"},
      {"0", "row1=HELLO mode=3\n", "ORVENDA_MONO=0 is colour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Row 2 starts at byte 160. Blanking its first cell means that a 'P' left by the case before
    // cannot pass for this child's output.
    cells[160] = ' ';
    ChildRun run;
    run.argv = {std::string(ORVENDA_TEST_BIN_DIR) + "/fx_video_peer", "Ov-BuLkA.exe"};
    run.env = {{"ORVENDA_VIDEO", Path("shared.seg")}, {"ORVENDA_MONO", c.mono}};
    ChildResult r = RunChildProgram(run);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.expected_out);
    // Both strings are built with an explicit length of 7, because the zero attribute bytes
    // between the letters would otherwise end them early.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cells + 160), 7), std::string("P\0E\0E\0R", 7));
    EXPECT_EQ(ReadHandOverName(), "Ov-BuLkA.exe");
  }
}

TEST_F(VideoTest, DumpShowsTwentyFiveLinesOfEightyCharacters) {
  Bytes cells(4096, 0);
  // Sets the attributes alone. The characters stay zero, which the dump must show as blanks.
  for (std::size_t i = 0; i < 2000; ++i) cells[i * 2 + 1] = 0x07;
  const std::string hello = "Hello";
  for (std::size_t i = 0; i < hello.size(); ++i) cells[i * 2] = static_cast<std::uint8_t>(hello[i]);
  cells[1] = 0x1E;
  cells[6 * 2] = 0xC9;      // top left corner of a double frame
  cells[7 * 2] = 0x01;      // the smiley
  cells[3998] = 'Z';        // row 25, column 80
  cells[3999] = 0x4F;
  cells[4001] = 'X';        // the hand-over block is not part of the page

  std::vector<std::string> text = SplitLines(DumpVideoText(cells.data(), false));
  ASSERT_EQ(text.size(), 25u);
  // Five letters, the zero cell 5 as a blank, and two glyphs make 8 columns; 72 blanks fill the
  // row to 80.
  EXPECT_EQ(text[0], "Hello \u2554\u263A" + std::string(72, ' '));
  EXPECT_EQ(text[1], std::string(80, ' ')) << "zero bytes show as blanks";
  EXPECT_EQ(text[24], std::string(79, ' ') + "Z");

  // With true, 25 attribute rows follow the 25 text rows, two hex digits per cell and so 160 per
  // row.
  std::vector<std::string> both = SplitLines(DumpVideoText(cells.data(), true));
  ASSERT_EQ(both.size(), 50u);
  EXPECT_EQ(std::vector<std::string>(both.begin(), both.begin() + 25), text);
  std::string plain_row;
  for (int i = 0; i < 80; ++i) plain_row += "07";
  EXPECT_EQ(both[25], "1E" + plain_row.substr(2));
  EXPECT_EQ(both[26], plain_row);
  // 158 digits cover the first 79 cells; the last two are the 4Fh stored at byte 3999.
  EXPECT_EQ(both[49], plain_row.substr(0, 158) + "4F");
}

}  // namespace
