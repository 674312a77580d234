#include "common/listdata/chain.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/listdata/directory.h"
#include "common/screen/keys.h"
#include "platform/video.h"
#include "tests/support/temp_home.h"

namespace {

using Block = std::array<std::uint8_t, 20>;

// The block as the hand-over table lays it out: length, name, zeros.
Block ExpectedBlock(std::uint8_t length, std::string_view characters) {
  Block b{};
  b[0] = length;
  std::memcpy(b.data() + 1, characters.data(), characters.size());
  return b;
}

TEST(HandOverBlock, LengthNameAndZeros) {
  struct Case {
    std::string_view name;
    Block expected;
    const char* note;
  };
  const Case cases[] = {
      {"OV-LABRP.EXE", ExpectedBlock(12, "OV-LABRP.EXE"), "a program of the suite"},
      {"OV-TRNSF.exe", ExpectedBlock(12, "OV-TRNSF.exe"), "letter case kept"},
      {"", Block{}, "the empty name: 20 zero bytes"},
      {"EXIT", ExpectedBlock(4, "EXIT"), "EXIT: length 4 and 15 zero bytes"},
      {"ABCDEFGHIJKLMN", ExpectedBlock(14, "ABCDEFGHIJKLMN"), "14 characters fit"},
      {"ABCDEFGHIJKLMNO", ExpectedBlock(14, "ABCDEFGHIJKLMN"), "15 characters are cut to 14"},
      {"OV-SOMEVERYLONGNAME.EXE", ExpectedBlock(14, "OV-SOMEVERYLON"), "a long name is cut to 14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(BuildHandOverBlock(c.name), c.expected);
  }
}

// A data home with a QV-DIR.3 and a video segment mapped from a file, so the
// child that chains leaves both where this process can read them.
class ChainDeathTest : public ::testing::Test {
 protected:
  TempHome home;
  std::string video_path;

  void SetUp() override {
    std::vector<std::uint8_t> directory(2 * 188, 0);
    directory[0] = 1;  // ListCount
    directory[2] = 1;  // ActiveList
    directory[80] = 8;
    directory[81] = 16;
    directory[100] = 0x5A;  // a reserved byte, to come back unchanged
    directory[188] = 4;  // entry 1: Description "LIST"
    std::memcpy(directory.data() + 189, "LIST", 4);
    std::ofstream(home.Work("QV-DIR.3"), std::ios::binary)
        .write(reinterpret_cast<const char*>(directory.data()), static_cast<std::streamsize>(directory.size()));
    video_path = home.root() + "/video.seg";
    ASSERT_TRUE(MapVideoSegmentFile(video_path));
    std::memset(VideoSegment(), 0, kVideoSegmentSize);
    VideoSegment()[4019] = 0xEE;  // the block's last byte must become zero
  }
  void TearDown() override { CloseListDirectory(); }

  std::vector<std::uint8_t> DirectoryBytes() const {
    std::ifstream in(home.Work("QV-DIR.3"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Characters of screen row r (1-based) of the segment.
  std::string RowText(int row) const {
    std::string text;
    for (int column = 0; column < 80; ++column) text += static_cast<char>(VideoSegment()[(row - 1) * 160 + column * 2]);
    return text;
  }
};

TEST_F(ChainDeathTest, WritesTheHeaderAndTheBlockAndExitsWithZero) {
  EXPECT_EXIT(
      {
        InitListDirectory();
        ListDirectory.DirHeader.NextProgram.Set("From_Labrp");
        Keyboard.MouseStepX = 20;
        Keyboard.MouseStepY = 30;
        ChainToProgram("OV-LBDEF.EXE");
      },
      ::testing::ExitedWithCode(0), "");

  const std::vector<std::uint8_t> directory = DirectoryBytes();
  ASSERT_EQ(directory.size(), 2u * 188);
  EXPECT_EQ(directory[65], 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(directory.data() + 66), 10), "From_Labrp");
  EXPECT_EQ(directory[80], 20);
  EXPECT_EQ(directory[81], 30);
  EXPECT_EQ(directory[100], 0x5A);
  EXPECT_EQ(directory[189], 'L');  // the entry is not rewritten

  const Block expected = ExpectedBlock(12, "OV-LBDEF.EXE");
  EXPECT_EQ(std::memcmp(VideoSegment() + 4000, expected.data(), expected.size()), 0);
  EXPECT_NE(RowText(25).find("System Processing Information - Please Wait"), std::string::npos);
}

}  // namespace
