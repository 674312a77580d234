#include "common/output/tapeoutput.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/listdata/destination.h"
#include "common/listdata/printertable.h"
#include "common/output/labelrun.h"
#include "common/output/tapedriver.h"
#include "common/output/tapelabels.h"
#include "common/output/textdestination.h"
#include "common/screen/runstate.h"
#include "platform/tape.h"
#include "tests/common/listdata/printer_fixture.h"
#include "tests/support/aws_image.h"

namespace {

class TapeOutputTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    InitOutputDestination();
    InitTapeOutput();
    RunCancelled = false;
    BatchRunActive = false;
    ActiveLabelHeader = DefinitionHeader{};
    LabelRun.presort.presort_run = false;
  }
  void TearDown() override {
    FinishTapeOutput();
    CloseTape();
    CloseOutputDestination();
    Destination.TapeDestination = false;
    BatchRunActive = false;
    RunCancelled = false;
    LabelRunHooks = LabelRunHookTable{};
    Destination.WriteTapeText = nullptr;
    PrinterTest::TearDown();
  }
  // The data blocks of the image; fails the test when it is damaged.
  static std::vector<std::optional<std::string>> ImageBlocks() {
    auto blocks = ReadAwsImageBlocks(TapeImagePath());
    EXPECT_TRUE(blocks.has_value()) << "the image is damaged";
    return blocks.value_or(std::vector<std::optional<std::string>>{});
  }
  // Everything our reader gives from the start of the tape to the next mark.
  static std::string ReadFileBack(bool ebcdic) {
    std::string text;
    if (!OpenTape(4096, kTapeBufferLimit)) return text;
    if (ebcdic) EnableEbcdic();
    std::vector<std::uint8_t> chunk(100);
    for (;;) {
      std::size_t count = chunk.size();
      ReadTapeBytes(chunk.data(), count);
      if (count == 0) break;
      text.append(chunk.begin(), chunk.begin() + static_cast<long>(count));
    }
    return text;
  }
  static std::string Line(int label, int line) {
    std::string text = "LABEL " + std::to_string(label) + " LINE " + std::to_string(line);
    text.resize(80, '.');
    return text;
  }
};

TEST_F(TapeOutputTest, NineTrackLabelsFillBlocksOfWholeLabels) {
  // Forty labels of 6 lines of 80 characters and CR LF (492 bytes each):
  // 8 labels to a 4,096-byte block.
  CurrentDeviceName = "9 Track Tape";
  std::string expected;
  for (int label = 1; label <= 40; ++label) {
    for (int line = 1; line <= 6; ++line) {
      WriteTapeLabelLine(6, Line(label, line));
      expected += Line(label, line) + "\r\n";
    }
  }
  FinishTapeOutput();
  EXPECT_FALSE(RunCancelled);
  const auto blocks = ImageBlocks();
  ASSERT_EQ(blocks.size(), 7u) << "5 blocks and two tape marks";
  for (int b = 0; b < 5; ++b) {
    ASSERT_TRUE(blocks[b].has_value());
    EXPECT_EQ(blocks[b]->size(), 3936u);
  }
  EXPECT_FALSE(blocks[5].has_value());
  EXPECT_FALSE(blocks[6].has_value());
  EXPECT_EQ(ReadFileBack(false), expected) << "our reader gives the labels back";

  if (const auto files = RunHetmap("-f", TapeImagePath())) {
    EXPECT_NE(files->find("Blocks              : 5"), std::string::npos) << *files;
    EXPECT_NE(files->find("Max Blocksize       : 3936"), std::string::npos) << *files;
  } else {
    GTEST_SKIP() << "hercules (hetmap) is not installed: no peer check of the image";
  }
}

TEST_F(TapeOutputTest, DiconixTapeStartsWithItsSetupBlocksInEbcdic) {
  CurrentDeviceName = "Diconix/Admark";
  ActiveLabelHeader.Left = 1;
  ActiveLabelHeader.Right = 30;
  ActiveLabelHeader.Top = 1;
  ActiveLabelHeader.Bottom = 4;
  // EBCDIC: yes; set-up blocks: yes; the three set-up answers as they stand.
  KeysFromFile("Return Return Return Return Return");
  std::string expected;
  for (int label = 1; label <= 3; ++label) {
    for (int line = 1; line <= 4; ++line) {
      const std::string text = "[" + Line(label, line).substr(0, 28) + "]";
      WriteTapeLabelLine(4, text);
      expected += text;
    }
  }
  FinishTapeOutput();
  ASSERT_FALSE(RunCancelled);
  const auto blocks = ImageBlocks();
  ASSERT_EQ(blocks.size(), 8u) << "VOL1 HDR1 UHL1 UHL2, a mark, the labels, two marks";
  std::vector<std::string> labels;
  for (int b = 0; b < 4; ++b) {
    ASSERT_TRUE(blocks[b].has_value());
    ASSERT_EQ(blocks[b]->size(), 80u);
    std::vector<std::uint8_t> bytes(blocks[b]->begin(), blocks[b]->end());
    if (b == 0) {
      EXPECT_EQ(bytes[0], 0xE5) << "EBCDIC V";
    }
    EbcdicToAscii(bytes);
    labels.emplace_back(bytes.begin(), bytes.end());
  }
  EXPECT_EQ(labels[0].substr(0, 10), "VOL1000001");
  EXPECT_EQ(labels[1].substr(0, 4), "HDR1");
  EXPECT_EQ(labels[2].substr(0, 23), "UHL1000001H1030I1403034");
  EXPECT_EQ(labels[3].substr(0, 4), "UHL2");
  EXPECT_FALSE(blocks[4].has_value());
  ASSERT_TRUE(blocks[5].has_value());
  EXPECT_EQ(static_cast<unsigned char>((*blocks[5])[0]), 0xCC) << "\"[\" goes to tape as CCh";

  // Our reader skips the set-up file and gives the labels back in ASCII.
  ASSERT_TRUE(OpenTape(4096, kTapeBufferLimit));
  SkipTapeFiles(1);
  EnableEbcdic();
  std::string text;
  std::vector<std::uint8_t> chunk(512);
  for (std::size_t count = chunk.size(); ReadTapeBytes(chunk.data(), count), count > 0; count = chunk.size()) {
    text.append(chunk.begin(), chunk.begin() + static_cast<long>(count));
  }
  CloseTape();
  EXPECT_EQ(text, expected);

  if (const auto map = RunHetmap("-d", TapeImagePath())) {
    EXPECT_NE(map->find("vol=000001"), std::string::npos) << *map;
  } else {
    GTEST_SKIP() << "hercules (hetmap) is not installed: no peer check of the image";
  }
}

TEST_F(TapeOutputTest, TheSetupQuestionsAreAskedOnceAndHoldForEveryRun) {
  CurrentDeviceName = "Diconix/Admark";
  ActiveLabelHeader.Right = 29;
  ActiveLabelHeader.Bottom = 3;
  KeysFromFile("Return \"N\" Return");  // EBCDIC yes, no set-up blocks
  WriteTapeLabelLine(4, "FIRST");
  FinishTapeOutput();
  // The second run asks nothing and still writes EBCDIC.
  WriteTapeLabelLine(4, "SECOND");
  FinishTapeOutput();
  ASSERT_FALSE(RunCancelled);
  const auto blocks = ImageBlocks();
  ASSERT_GE(blocks.size(), 1u);
  ASSERT_TRUE(blocks[0].has_value());
  std::vector<std::uint8_t> bytes(blocks[0]->begin(), blocks[0]->end());
  EbcdicToAscii(bytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "SECOND");
}

TEST_F(TapeOutputTest, TextToTapeIsPackedWithoutFillerInTheBlockSizeAsked) {
  // The destination "TAPE:" sends each line to the tape writer; the block
  // size is asked at the first line end (the batch default here).
  BatchRunActive = true;
  Destination.DestinationName = std::string(kTapeDestinationName);
  Destination.TapeDestination = true;
  std::string expected;
  for (int n = 1; n <= 300; ++n) {
    const std::string line = "LINE " + std::to_string(n) + std::string(40, '-');
    ASSERT_TRUE(WriteTapeOrFileText(line, true));
    expected += line + "\r\n";
  }
  FinishTapeOutput();
  const auto blocks = ImageBlocks();
  std::string data;
  std::size_t data_blocks = 0;
  for (const auto& block : blocks) {
    if (!block) continue;
    EXPECT_LE(block->size(), static_cast<std::size_t>(kDefaultTapeBlockSize));
    EXPECT_EQ(block->substr(block->size() - 2), "\r\n") << "lines never span blocks";
    data += *block;
    ++data_blocks;
  }
  EXPECT_EQ(data, expected);
  EXPECT_EQ(data_blocks, 2u) << "14,892 bytes of text in blocks of 8,192";
  EXPECT_EQ(ReadFileBack(false), expected);
}

TEST_F(TapeOutputTest, TheReaderGrowsItsBufferUntilTheBlockFits) {
  ASSERT_TRUE(OpenTape(1024, kTapeBufferLimit));
  bool end_of_reel = false;
  ASSERT_EQ(TapeDriverWriteBlock(std::vector<std::uint8_t>(2000, 'A'), end_of_reel), 0);
  ASSERT_EQ(TapeDriverWriteBlock(std::vector<std::uint8_t>(10000, 'B'), end_of_reel), 0);
  ASSERT_EQ(TapeDriverWriteMark(), 0);
  CloseTape();

  ASSERT_TRUE(OpenTape(1024, 32767));
  std::vector<std::uint8_t> chunk(20000);
  std::size_t count = chunk.size();
  ReadTapeBytes(chunk.data(), count);
  EXPECT_EQ(count, 2000u);
  EXPECT_EQ(TapeUnit.capacity, 4096u) << "a 2,000-byte block sets the capacity to 4,096";
  count = chunk.size();
  ReadTapeBytes(chunk.data(), count);
  EXPECT_EQ(count, 10000u);
  EXPECT_EQ(chunk[9999], 'B');
  EXPECT_EQ(TapeUnit.capacity, 16384u) << "8,192 and then 16,384";
  count = chunk.size();
  ReadTapeBytes(chunk.data(), count);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(TapeUnit.end_of_file);
  EXPECT_FALSE(RunCancelled);
}

TEST_F(TapeOutputTest, NoDriverCancelsTheRunAtTheFirstLabelLine) {
  ScopedEnv device("ORVENDA_TAPE_DEVICE", home_->root() + "/no-such-nst0");
  ReloadSettings();
  CurrentDeviceName = "9 Track Tape";
  KeysFromFile("Return");
  WriteTapeLabelLine(6, "JOHN SMITH");
  EXPECT_TRUE(RunCancelled);
  EXPECT_TRUE(TapeUnit.cancelled);
  EXPECT_FALSE(TapeOutput.active);
}

TEST_F(TapeOutputTest, ADamagedTapeIsReportedAndCancelsTheRead) {
  {
    std::ofstream image(TapeImagePath(), std::ios::binary);
    image << std::string("\x09\x00\x00\x00\xA0\x00SHORT", 11);
  }
  KeysFromFile("Return");
  ASSERT_TRUE(OpenTape(4096, kTapeBufferLimit));
  std::vector<std::uint8_t> chunk(64);
  std::size_t count = chunk.size();
  ReadTapeBytes(chunk.data(), count);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(TapeUnit.cancelled);
  EXPECT_TRUE(RunCancelled);
  EXPECT_EQ(TapeErrorText(4), "Tape Read Error After Retry");
}

}  // namespace
