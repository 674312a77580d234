/*
 * Runs the tape driver against an AWS image file in a temporary home: blocks and tape marks are
 * written, the tape is repositioned and read back, and in places the raw file is compared. The
 * fixture names the image through the environment and reloads the settings before a test opens the
 * drive. The open tape and its position live behind free functions, so each test follows the order
 * open, write or read, close. Calls return 0 on success; length, too-long and end-of-reel come
 * back through references.
 */
#include "platform/tape.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> ReadImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteImage(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Truncating matters because the damaged-image test reuses one path. The stream closes on
  // return, so the driver then finds the whole image.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class TapeDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::make_unique<TempHome>();
    image_ = home_->root() + "/REEL.AWS";
    env_.emplace("ORVENDA_TAPE_IMAGE", image_);
    ReloadSettings();
  }
  void TearDown() override {
    (void)TapeDriverClose();
    // The tape is closed first, while its image is still configured; then the variable goes, and
    // the reload keeps it from reaching later tests.
    env_.reset();
    ReloadSettings();
  }
  std::unique_ptr<TempHome> home_;
  std::optional<ScopedEnv> env_;
  std::string image_;
};

TEST_F(TapeDriverTest, BlocksAndTapeMarksStandBehindAwsHeaders) {
  ASSERT_TRUE(TapeDriverLoaded());
  ASSERT_EQ(TapeDriverOpen(4096), 0);
  // Starts as true so that the check below proves the call cleared it.
  bool end_of_reel = true;
  ASSERT_EQ(TapeDriverWriteBlock(Bytes("ABC"), end_of_reel), 0);
  EXPECT_FALSE(end_of_reel);
  ASSERT_EQ(TapeDriverWriteBlock(Bytes("DE"), end_of_reel), 0);
  ASSERT_EQ(TapeDriverWriteMark(), 0);
  ASSERT_EQ(TapeDriverWriteMark(), 0);
  (void)TapeDriverClose();
  // Lengths of this block and the one before, little-endian; A0h a whole
  // block, 40h a tape mark.
  const std::vector<std::uint8_t> expected = {0x03, 0x00, 0x00, 0x00, 0xA0, 0x00, 'A',  'B',  'C',
                                              0x02, 0x00, 0x03, 0x00, 0xA0, 0x00, 'D',  'E',
                                              0x00, 0x00, 0x02, 0x00, 0x40, 0x00,
                                              0x00, 0x00, 0x00, 0x00, 0x40, 0x00};
  // Four 6-byte headers and 5 data bytes make 29. The first mark gives 2 as the length before it,
  // from "DE"; the second gives 0, because a mark carries no data.
  EXPECT_EQ(ReadImage(image_), expected);
}

TEST_F(TapeDriverTest, ReadsBackBlocksMarksAndTooLongBlocks) {
  ASSERT_EQ(TapeDriverOpen(4096), 0);
  bool end_of_reel = false;
  ASSERT_EQ(TapeDriverWriteBlock(Bytes("HELLO"), end_of_reel), 0);
  ASSERT_EQ(TapeDriverWriteMark(), 0);
  ASSERT_EQ(TapeDriverWriteBlock(Bytes("NEXT FILE"), end_of_reel), 0);
  ASSERT_EQ(TapeDriverRewind(), 0);

  std::vector<std::uint8_t> buffer(3);
  // 99 is a value the read has to overwrite with 0.
  std::size_t length = 99;
  bool too_long = false;
  ASSERT_EQ(TapeDriverReadBlock(buffer, length, too_long), 0);
  EXPECT_TRUE(too_long) << "5 bytes do not fit a buffer of 3";
  EXPECT_EQ(length, 0u);
  // The too-long read has still moved past the block, so one step back is needed to read it again
  // into a larger buffer.
  ASSERT_EQ(TapeDriverBackBlock(), 0);
  buffer.resize(16);
  ASSERT_EQ(TapeDriverReadBlock(buffer, length, too_long), 0);
  EXPECT_FALSE(too_long);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(length)), "HELLO");
  ASSERT_EQ(TapeDriverReadBlock(buffer, length, too_long), 0);
  EXPECT_EQ(length, 0u) << "a tape mark reads as 0 bytes";

  ASSERT_EQ(TapeDriverRewind(), 0);
  // Skipping a file passes HELLO and its tape mark, so the next read starts with the following
  // file.
  ASSERT_EQ(TapeDriverSkipFile(), 0);
  ASSERT_EQ(TapeDriverReadBlock(buffer, length, too_long), 0);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(length)), "NEXT FILE");
  ASSERT_EQ(TapeDriverReadBlock(buffer, length, too_long), 0);
  EXPECT_EQ(length, 0u) << "the end of the recorded tape reads as a tape mark";

  ASSERT_EQ(TapeDriverRewind(), 0);
  // A tape mark counts as a block here: the two skips pass HELLO and the mark, leaving the 9 bytes
  // of NEXT FILE.
  ASSERT_EQ(TapeDriverSkipBlock(), 0);
  ASSERT_EQ(TapeDriverSkipBlock(), 0);
  ASSERT_EQ(TapeDriverReadBlock(buffer, length, too_long), 0);
  EXPECT_EQ(length, 9u);
}

TEST_F(TapeDriverTest, WritingInTheMiddleEndsTheTapeThere) {
  ASSERT_EQ(TapeDriverOpen(4096), 0);
  bool end_of_reel = false;
  ASSERT_EQ(TapeDriverWriteBlock(Bytes("OLD ONE"), end_of_reel), 0);
  ASSERT_EQ(TapeDriverWriteBlock(Bytes("OLD TWO"), end_of_reel), 0);
  ASSERT_EQ(TapeDriverRewind(), 0);
  ASSERT_EQ(TapeDriverWriteBlock(Bytes("NEW"), end_of_reel), 0);
  (void)TapeDriverClose();
  // The two old blocks took 2 * (6 + 7) = 26 bytes. Writing at the start cuts off the rest,
  // leaving one header and 3 data bytes.
  EXPECT_EQ(ReadImage(image_).size(), 6u + 3u);
}

TEST_F(TapeDriverTest, DamagedImagesGiveReadErrors) {
  struct Case {
    std::vector<std::uint8_t> image;
    const char* note;
  };
  // The fifth byte holds the flags: 80h starts a block and 20h ends it, so A0h is a block in one
  // piece. The first case announces 5 bytes but has 2.
  const Case cases[] = {
      {{0x05, 0x00, 0x00, 0x00, 0xA0, 0x00, 'A', 'B'}, "block shorter than its header says"},
      {{0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 'A', 'B'}, "no start-of-block flag"},
      {{0x02, 0x00, 0x00, 0x00, 0x80, 0x00, 'A', 'B'}, "first segment without the rest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    WriteImage(image_, c.image);
    // Opening succeeds even with a damaged image; the fault shows at the read, as code 4.
    ASSERT_EQ(TapeDriverOpen(4096), 0);
    std::vector<std::uint8_t> buffer(64);
    std::size_t length = 0;
    bool too_long = false;
    EXPECT_EQ(TapeDriverReadBlock(buffer, length, too_long), 4);
    (void)TapeDriverClose();
  }
}

TEST_F(TapeDriverTest, AFullReelIsSignalledAfterTheBlock) {
  ScopedEnv capacity("ORVENDA_TAPE_CAPACITY_KBYTES", "1");
  // The capacity must be in force before the tape is opened.
  ReloadSettings();
  ASSERT_EQ(TapeDriverOpen(4096), 0);
  bool end_of_reel = false;
  ASSERT_EQ(TapeDriverWriteBlock(std::vector<std::uint8_t>(600, 'X'), end_of_reel), 0);
  EXPECT_FALSE(end_of_reel);
  // With headers the first block makes 606 bytes, below 1024, and the second brings the tape to
  // 1212. The call still returns 0, so the crossing block counts as written.
  ASSERT_EQ(TapeDriverWriteBlock(std::vector<std::uint8_t>(600, 'Y'), end_of_reel), 0);
  EXPECT_TRUE(end_of_reel);
}

TEST_F(TapeDriverTest, AMissingDriveIsNoDriver) {
  // A configured device takes precedence over the image the fixture has set: when it is missing,
  // the driver does not fall back to the image, and the image path is empty.
  ScopedEnv device("ORVENDA_TAPE_DEVICE", home_->root() + "/no-such-nst0");
  ReloadSettings();
  EXPECT_FALSE(TapeDriverLoaded());
  EXPECT_EQ(TapeImagePath(), "");
}

}  // namespace
