/*
 * Writes labels, text and inkjet records through the output code to an emulated tape, then
 * compares the blocks in the image file with the expected bytes. The device name selects the
 * record format, label lines go in one at a time, and FinishTapeOutput writes what is still
 * buffered before a test looks at the image. Other tests read the tape back through the project's
 * own reader or check how errors cancel a run. The output code keeps its state in globals, so the
 * fixture resets them around each test. The last test drives stacker lines through a fake modem on
 * a pseudo-terminal.
 */
#include "common/output/tapeoutput.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/listdata/destination.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/output/inkjet.h"
#include "common/output/labelrun.h"
#include "common/output/tapedriver.h"
#include "common/output/tapelabels.h"
#include "common/output/textdestination.h"
#include "common/screen/runstate.h"
#include "platform/serial.h"
#include "platform/tape.h"
#include "tests/common/listdata/printer_fixture.h"
#include "tests/support/aws_image.h"
#include "tests/support/scoped_env.h"
#include "tests/support/text_lines.h"

namespace {

// Puts the destination, tape and run state into a known condition before each test and clears it
// afterwards, because the globals outlive the fixture object.
class TapeOutputTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    InitOutputDestination();
    InitTapeOutput();
    RunFlags.RunCancelled = false;
    RunFlags.BatchRunActive = false;
    // The label size is taken from this header, so one left by an earlier test would change the
    // set-up blocks.
    LabelUnit.ActiveLabelHeader = DefinitionHeader{};
    LabelRun.presort.presort_run = false;
  }
  void TearDown() override {
    // The writer finishes first, while the tape is still open for whatever it holds; only then are
    // the tape and the destination closed and the flags cleared.
    FinishTapeOutput();
    CloseTape();
    CloseOutputDestination();
    Destination.TapeDestination = false;
    RunFlags.BatchRunActive = false;
    RunFlags.RunCancelled = false;
    // Hooks and the text writer are reset so that a later test cannot call into this one's output
    // path.
    LabelUnit.LabelRunHooks = LabelRunHookTable{};
    Destination.WriteTapeText = nullptr;
    PrinterTest::TearDown();
  }
  // The data blocks of the image; fails the test when it is damaged.
  static std::vector<std::optional<std::string>> ImageBlocks() {
    // A block with a value is data and an empty optional is a tape mark. A damaged image fails the
    // test and yields an empty list, so callers check the size before they index.
    auto blocks = ReadAwsImageBlocks(TapeImagePath());
    EXPECT_TRUE(blocks.has_value()) << "the image is damaged";
    return blocks.value_or(std::vector<std::optional<std::string>>{});
  }
  // Everything our reader gives from the start of the tape to the next mark.
  static std::string ReadFileBack(bool ebcdic) {
    // The result stays empty when the tape cannot be opened, which then fails the caller's
    // comparison.
    std::string text;
    if (!OpenTape(4096, kTapeBufferLimit)) return text;
    if (ebcdic) EnableEbcdic();
    std::vector<std::uint8_t> chunk(100);
    for (;;) {
      // The count goes in as the room available and comes back as the bytes delivered, so it is
      // set again for each call. Zero means the tape mark was reached. The 100-byte chunk is
      // smaller than the blocks in the label tests, so one block is handed out over several calls.
      std::size_t count = chunk.size();
      ReadTapeBytes(chunk.data(), count);
      if (count == 0) break;
      text.append(chunk.begin(), chunk.begin() + static_cast<long>(count));
    }
    return text;
  }
  static std::string Line(int label, int line) {
    std::string text = "LABEL " + std::to_string(label) + " LINE " + std::to_string(line);
    // Exactly 80 characters, with label and line number in front, so a lost or swapped line shows
    // in the comparison.
    text.resize(80, '.');
    return text;
  }
};

TEST_F(TapeOutputTest, NineTrackLabelsFillBlocksOfWholeLabels) {
  // Forty labels of 6 lines of 80 characters and CR LF (492 bytes each):
  // 8 labels to a 4,096-byte block.
  PrinterTable.CurrentDeviceName = "9 Track Tape";
  std::string expected;
  for (int label = 1; label <= 40; ++label) {
    for (int line = 1; line <= 6; ++line) {
      // The first argument is the number of lines in a label, which tells the writer when a label
      // is complete.
      WriteTapeLabelLine(6, Line(label, line));
      expected += Line(label, line) + "\r\n";
    }
  }
  FinishTapeOutput();
  EXPECT_FALSE(RunFlags.RunCancelled);
  const auto blocks = ImageBlocks();
  // Eight labels of 492 bytes make 3,936; a ninth would need 4,428 and passes the 4,096 limit.
  // Forty labels therefore fill five blocks evenly.
  ASSERT_EQ(blocks.size(), 7u) << "5 blocks and two tape marks";
  for (int b = 0; b < 5; ++b) {
    ASSERT_TRUE(blocks[b].has_value());
    EXPECT_EQ(blocks[b]->size(), 3936u);
  }
  EXPECT_FALSE(blocks[5].has_value());
  EXPECT_FALSE(blocks[6].has_value());
  EXPECT_EQ(ReadFileBack(false), expected) << "our reader gives the labels back";

  // The outside check comes last, so a machine without the tool reports a skip only after the
  // checks above have run.
  if (const auto files = RunHetmap("-f", TapeImagePath())) {
    EXPECT_NE(files->find("Blocks              : 5"), std::string::npos) << *files;
    EXPECT_NE(files->find("Max Blocksize       : 3936"), std::string::npos) << *files;
  } else {
    GTEST_SKIP() << "hercules (hetmap) is not installed: no peer check of the image";
  }
}

TEST_F(TapeOutputTest, DiconixTapeStartsWithItsSetupBlocksInEbcdic) {
  PrinterTable.CurrentDeviceName = "Diconix/Admark";
  LabelUnit.ActiveLabelHeader.Left = 1;
  LabelUnit.ActiveLabelHeader.Right = 30;
  LabelUnit.ActiveLabelHeader.Top = 1;
  LabelUnit.ActiveLabelHeader.Bottom = 4;
  // EBCDIC: yes; set-up blocks: yes; the three set-up answers as they stand.
  KeysFromFile("Return Return Return Return Return");
  std::string expected;
  for (int label = 1; label <= 3; ++label) {
    for (int line = 1; line <= 4; ++line) {
      // 28 characters and two brackets fill the 30 columns. On this device the lines follow each
      // other without CR LF, so the expected text has none.
      const std::string text = "[" + Line(label, line).substr(0, 28) + "]";
      WriteTapeLabelLine(4, text);
      expected += text;
    }
  }
  FinishTapeOutput();
  ASSERT_FALSE(RunFlags.RunCancelled);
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
  // After the fixed start come width 030, "I1", 4 lines, width 030 again and 34 labels to a block.
  EXPECT_EQ(labels[2].substr(0, 23), "UHL1000001H1030I1403034");
  EXPECT_EQ(labels[3].substr(0, 4), "UHL2");
  EXPECT_FALSE(blocks[4].has_value());
  ASSERT_TRUE(blocks[5].has_value());
  EXPECT_EQ(static_cast<unsigned char>((*blocks[5])[0]), 0xCC) << "\"[\" goes to tape as CCh";

  // Our reader skips the set-up file and gives the labels back in ASCII.
  ASSERT_TRUE(OpenTape(4096, kTapeBufferLimit));
  // The set-up blocks end with a tape mark of their own, so skipping one file puts the reader at
  // the first label.
  SkipTapeFiles(1);
  EnableEbcdic();
  std::string text;
  std::vector<std::uint8_t> chunk(512);
  // The read sits in the loop condition before the comma, and the test uses the count it returns.
  // The step restores the count to the full chunk, otherwise a short read would limit the
  // following ones.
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
  PrinterTable.CurrentDeviceName = "Diconix/Admark";
  LabelUnit.ActiveLabelHeader.Right = 29;
  LabelUnit.ActiveLabelHeader.Bottom = 3;
  KeysFromFile("Return \"N\" Return");  // EBCDIC yes, no set-up blocks
  WriteTapeLabelLine(4, "FIRST");
  FinishTapeOutput();
  // The second run asks nothing and still writes EBCDIC.
  WriteTapeLabelLine(4, "SECOND");
  FinishTapeOutput();
  ASSERT_FALSE(RunFlags.RunCancelled);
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
  RunFlags.BatchRunActive = true;
  Destination.DestinationName = std::string(kTapeDestinationName);
  // The destination is set directly in the globals, which is enough for the text writer to choose
  // the tape.
  Destination.TapeDestination = true;
  std::string expected;
  for (int n = 1; n <= 300; ++n) {
    // A line takes 47 bytes plus its digits: 9 x 48 + 90 x 49 + 201 x 50 = 14,892 in all.
    const std::string line = "LINE " + std::to_string(n) + std::string(40, '-');
    ASSERT_TRUE(WriteTapeOrFileText(line, true));
    expected += line + "\r\n";
  }
  FinishTapeOutput();
  const auto blocks = ImageBlocks();
  std::string data;
  std::size_t data_blocks = 0;
  for (const auto& block : blocks) {
    // Tape marks carry no data and are left out of both the text and the block count.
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
  // Both blocks are larger than the 1,024-byte buffer the reader starts with below.
  ASSERT_EQ(TapeDriverWriteBlock(std::vector<std::uint8_t>(2000, 'A'), end_of_reel), 0);
  ASSERT_EQ(TapeDriverWriteBlock(std::vector<std::uint8_t>(10000, 'B'), end_of_reel), 0);
  ASSERT_EQ(TapeDriverWriteMark(), 0);
  CloseTape();

  // Closing and opening again brings the tape back to its start, so the first read meets the block
  // of 'A'.
  ASSERT_TRUE(OpenTape(1024, 32767));
  // The chunk has room for both blocks together, yet a read stops at the end of a block: 2,000
  // bytes come first and 10,000 with the next call.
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
  // A tape mark ends the file with a count of zero and sets end_of_file, without cancelling the
  // run.
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(TapeUnit.end_of_file);
  EXPECT_FALSE(RunFlags.RunCancelled);
}

TEST_F(TapeOutputTest, NoDriverCancelsTheRunAtTheFirstLabelLine) {
  // The tape device points at a path that does not exist, and the settings are loaded again so
  // that the changed variable takes effect.
  ScopedEnv device("ORVENDA_TAPE_DEVICE", home_->root() + "/no-such-nst0");
  ReloadSettings();
  PrinterTable.CurrentDeviceName = "9 Track Tape";
  // The key answers the message shown when the tape cannot be opened.
  KeysFromFile("Return");
  WriteTapeLabelLine(6, "JOHN SMITH");
  EXPECT_TRUE(RunFlags.RunCancelled);
  EXPECT_TRUE(TapeUnit.cancelled);
  EXPECT_FALSE(TapeOutput.active);
}

TEST_F(TapeOutputTest, ADamagedTapeIsReportedAndCancelsTheRead) {
  {
    std::ofstream image(TapeImagePath(), std::ios::binary);
    // An AWS block header of six bytes, low byte first, announces 9 data bytes, but only 5 follow.
    // The length of 11 is given because the header contains zero bytes, at which a plain literal
    // would end. The enclosing braces close the stream, so the image is on disk before the tape is
    // opened.
    image << std::string("\x09\x00\x00\x00\xA0\x00SHORT", 11);
  }
  KeysFromFile("Return");
  // Opening succeeds on the damaged image; the short block is noticed only at the first read.
  ASSERT_TRUE(OpenTape(4096, kTapeBufferLimit));
  std::vector<std::uint8_t> chunk(64);
  std::size_t count = chunk.size();
  ReadTapeBytes(chunk.data(), count);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(TapeUnit.cancelled);
  EXPECT_TRUE(RunFlags.RunCancelled);
  EXPECT_EQ(TapeErrorText(4), "Tape Read Error After Retry");
}

void WriteHostText(const std::string& path, const std::string& text) {
  // The temporary stream is closed at the end of the statement, so the file is complete when the
  // function returns.
  std::ofstream(path, std::ios::binary) << text;
}

// The inkjet tests share the tape tests' fixture, with every label line's
// stack mark clear.
class InkjetTest : public TapeOutputTest {
 protected:
  void SetUp() override {
    TapeOutputTest::SetUp();
    LabelRun.stack_marks.fill(false);
  }
  // Only the data blocks, with the tape marks dropped, so that indexes and counts refer to records
  // alone.
  static std::vector<std::string> DataBlocks() {
    std::vector<std::string> blocks;
    for (const auto& block : ImageBlocks()) {
      if (block.has_value()) blocks.push_back(*block);
    }
    return blocks;
  }
  // Hides the 80-character version of the base fixture: inkjet lines are short and not padded.
  static std::string Line(int label, int line) {
    return "R" + std::to_string(label) + " L" + std::to_string(line);
  }
};

// A Jetstream header as the record format table lays it out.
std::string ExpectedJetstreamHeader(const std::string& counter9, const std::string& zip, char b21, char b22,
                                    char b23, char b26) {
  std::string h(40, ' ');
  h[0] = '\x1E';
  h[1] = '0';
  h.replace(2, 9, counter9);
  // A ZIP of up to 10 characters stands left-aligned in bytes 11 to 20. A longer one, such as the
  // 12 digits of the third piece below, goes to bytes 28 to 39 and leaves the first field blank.
  if (zip.size() <= 10) h.replace(11, 10, zip + std::string(10 - zip.size(), ' '));
  else h.replace(28, 12, zip);
  h[21] = b21;
  h[22] = b22;
  h[23] = b23;
  h[24] = '0';
  h[25] = '0';
  h[26] = b26;
  return h;
}

std::string JetstreamBody(int label, int lines) {
  std::string body;
  // Each line is introduced by 1Dh and has no line end; the text must match what InkjetTest::Line
  // builds.
  for (int line = 1; line <= lines; ++line) body += "\x1D" + ("R" + std::to_string(label) + " L" + std::to_string(line));
  return body;
}

TEST_F(InkjetTest, JetstreamTapeRecordsOfThreeLabels) {
  PrinterTable.CurrentDeviceName = "Jetstream JETII";
  struct Piece {
    const char* zip;
    bool last_in_sack;
    bool last_in_pack;
    bool stack_mark;
  };
  // The pieces cover the marker bytes. The first has only a stack mark and gets '1' in byte 22.
  // The second has one too but ends its pack, so byte 22 is '0' while bytes 21 and 26 are '1'. The
  // third also ends its sack, which adds byte 23.
  const Piece pieces[3] = {{"62701", false, false, true}, {"62701-1234", false, true, true},
                           {"627011234991", true, true, false}};
  for (int label = 1; label <= 3; ++label) {
    const Piece& p = pieces[label - 1];
    // The mark is set before the label's first line goes out, since the record is built while the
    // lines arrive.
    LabelRun.stack_marks[0] = p.stack_mark;
    for (int line = 1; line <= 4; ++line) {
      WriteJetstreamLabelLine(4, Line(label, line), p.zip, p.last_in_sack, p.last_in_pack);
    }
  }
  FinishTapeOutput();
  ASSERT_FALSE(RunFlags.RunCancelled);
  const std::string expected =
      ExpectedJetstreamHeader("000000001", "62701", '0', '1', '0', '0') + JetstreamBody(1, 4) +
      ExpectedJetstreamHeader("000000002", "62701-1234", '1', '0', '0', '1') + JetstreamBody(2, 4) +
      ExpectedJetstreamHeader("000000003", "627011234991", '1', '0', '1', '1') + JetstreamBody(3, 4);
  const std::vector<std::string> blocks = DataBlocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], expected);
}

TEST_F(InkjetTest, JetstreamSixLineLabelsTakeBlocksOfAtMost3000Bytes) {
  PrinterTable.CurrentDeviceName = "Jetstream JETII";
  const std::string line(100, 'X');
  // 40 + 6 x 101 = 646 bytes a record: four to a 3,000-byte block.
  for (int label = 1; label <= 9; ++label) {
    for (int n = 1; n <= 6; ++n) WriteJetstreamLabelLine(6, line, "62701", false, false);
  }
  FinishTapeOutput();
  const std::vector<std::string> blocks = DataBlocks();
  // Four records take 2,584 bytes and a fifth would make 3,230, so nine labels divide into 4, 4
  // and 1.
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].size(), 4u * 646);
  EXPECT_EQ(blocks[1].size(), 4u * 646);
  EXPECT_EQ(blocks[2].size(), 646u);
}

TEST_F(InkjetTest, JsiiRecordsGoToTheDiskFileAndTheTapeIsNeverOpened) {
  PrinterTable.CurrentDeviceName = "JSII Format Disk";
  Destination.DestinationName = "C:JSII.DAT";
  for (int label = 1; label <= 3; ++label) {
    for (int line = 1; line <= 4; ++line) WriteJetstreamLabelLine(4, Line(label, line), "10028", false, false);
  }
  // The disk file is closed before it is read back. Finishing the tape writer as well shows that
  // this step does not open a tape either.
  CloseOutputDestination();
  FinishTapeOutput();
  EXPECT_FALSE(RunFlags.RunCancelled);
  EXPECT_FALSE(std::filesystem::exists(TapeImagePath())) << "no tape was opened";
  std::string expected;
  for (int label = 1; label <= 3; ++label) {
    expected += ExpectedJetstreamHeader("00000000" + std::to_string(label), "10028", '0', '0', '0', '0') +
                JetstreamBody(label, 4);
  }
  EXPECT_EQ(ReadHostText(home_->Work("JSII.DAT")), expected);
}

// A Videojet record as its table lays it out: the header from line 1, six
// 30-character lines.
std::string ExpectedVideojetRecord(char b0, char b1, const std::string& counter6, const std::string& line1,
                                   const std::vector<std::string>& lines) {
  // A record is 30 header bytes and six lines of 30, all blank until filled.
  std::string r(210, ' ');
  r[0] = b0;
  r[1] = b1;
  r.replace(2, 6, counter6);
  // The first line may have at most 30 characters; a longer one would make the unsigned difference
  // wrap round.
  std::string first = line1 + std::string(30 - line1.size(), ' ');
  r[9] = first[0];
  r[10] = first[2];
  r.replace(13, 16, first.substr(14, 16));
  for (std::size_t i = 0; i < lines.size(); ++i) r.replace(30 + 30 * i, lines[i].size(), lines[i]);
  return r;
}

TEST_F(InkjetTest, VideojetRecordsOfThreeLabels) {
  PrinterTable.CurrentDeviceName = "Videojet VIP";
  const std::string line1 = "A B           0123456789ABCDEF";
  std::string expected;
  for (int label = 1; label <= 3; ++label) {
    const bool last_in_pack = label == 2;
    const bool last_in_sack = label == 3;
    WriteVideojetRecord(false, line1, true, last_in_sack, last_in_pack);
    std::vector<std::string> lines;
    for (int line = 2; line <= 7; ++line) {
      WriteVideojetRecord(false, Line(label, line), true, last_in_sack, last_in_pack);
      lines.push_back(Line(label, line));
    }
    // Byte 0 marks the last piece of a sack and byte 1 the last of a pack. The counter has six
    // digits, so this prefix serves only for labels 1 to 9.
    expected += ExpectedVideojetRecord(last_in_sack ? '1' : '0', last_in_pack ? '1' : '0',
                                       "00000" + std::to_string(label), line1, lines);
  }
  FinishTapeOutput();
  const std::vector<std::string> blocks = DataBlocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], expected);
}

TEST_F(InkjetTest, VideojetBlocksHoldTwelveRecords) {
  PrinterTable.CurrentDeviceName = "Videojet VIP";
  for (int label = 1; label <= 13; ++label) {
    for (int line = 1; line <= 7; ++line) WriteVideojetRecord(false, "X", false, false, false);
  }
  FinishTapeOutput();
  const std::vector<std::string> blocks = DataBlocks();
  ASSERT_EQ(blocks.size(), 2u);
  // Twelve records of 210 bytes make 2,520; the thirteenth is left for a block of its own.
  EXPECT_EQ(blocks[0].size(), 2520u);
  EXPECT_EQ(blocks[1].size(), 210u);
}

TEST_F(InkjetTest, TheMessageFileGoesFirstInGroupsOfThirtyColumnsOncePerRun) {
  PrinterTable.CurrentDeviceName = "Videojet VIP";
  // Message A: 6 lines of 75 characters, three groups; "\" ends message B
  // after one line of 10.
  std::string text;
  std::vector<std::string> a;
  for (int n = 0; n < 6; ++n) {
    a.push_back(std::string(75, static_cast<char>('a' + n)));
    text += a.back() + "\r\n";
  }
  text += "MESSAGE B\r\n\\\r\n";
  WriteHostText(home_->Work("INK.MSG"), text);
  // The name is set before the first label line, because that line is what causes the messages to
  // be sent ahead of it.
  InkjetOutput.message_file = "C:INK.MSG";
  for (int line = 1; line <= 7; ++line) WriteVideojetRecord(false, "L", false, false, false);
  FinishTapeOutput();
  const std::vector<std::string> blocks = DataBlocks();
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_EQ(blocks[0].size(), 5u * 210) << "three records of A, one of B, the label";
  for (int g = 1; g <= 3; ++g) {
    std::vector<std::string> lines;
    // The 75 columns divide into 30, 30 and 15; the short last part stays blank-filled in the
    // record.
    for (const std::string& l : a) lines.push_back(l.substr((g - 1) * 30, 30));
    const std::string expected =
        ExpectedVideojetRecord('A', static_cast<char>('0' + g), "00000" + std::to_string(g), "", lines);
    EXPECT_EQ(blocks[0].substr((g - 1) * 210, 210), expected) << "group " << g;
  }
  EXPECT_EQ(blocks[0].substr(3 * 210, 2), "B1");
  EXPECT_EQ(blocks[0].substr(3 * 210 + 30, 9), "MESSAGE B");
  // Two '0' markers are followed by counter 000005, so the count runs on from the four message
  // records.
  EXPECT_EQ(blocks[0].substr(4 * 210, 8), "00000005") << "the label follows with its own counter";
  EXPECT_TRUE(InkjetOutput.message_file_sent);
}

// The MCS stacker lines on a fake modem: the sack pulse raises both lines,
// the pack pulse DTR, each back to the rest level.
std::vector<std::string> line_calls;
// The fakes share this line state, and each raise or drop is logged in order as the bits it was
// called with.
std::uint8_t line_state = 0;
int FakeGet(int, std::uint8_t& bits) {
  bits = line_state;
  return 0;
}
int FakeRaise(int, std::uint8_t bits) {
  line_state |= bits;
  line_calls.push_back("raise " + std::to_string(bits));
  return 0;
}
int FakeDrop(int, std::uint8_t bits) {
  // The complement is computed as an int, so it is cast back to a byte before the mask is applied.
  line_state &= static_cast<std::uint8_t>(~bits);
  line_calls.push_back("drop " + std::to_string(bits));
  return 0;
}
// Returning at once keeps the test free of real pulse times.
int FakeWait(int, std::uint8_t) { return 0; }
// The functions are matched to the table's members by position: read, raise, drop, wait.
constexpr SerialLineCalls kFakeLines = {FakeGet, FakeRaise, FakeDrop, FakeWait};

TEST_F(InkjetTest, McsSetupSendsTheHeadsAndTheStackerPulsesReachTheLine) {
  int master = -1, slave = -1;
  char name[128];
  // The pseudo-terminal gives COM1 a real device to open. It has no modem lines of its own, so the
  // fakes stand in for them.
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  ScopedEnv com1("ORVENDA_PRINTERS_COM1", name);
  UseSerialLineCalls(&kFakeLines);
  line_calls.clear();
  line_state = 0;
  // Head A number 1 font 7; heads B-D unused; COM1, low at rest, pulse 0.
  std::vector<std::string> table(52, "");
  table[0] = "35";
  table[1] = "1";   // value 1 of head A
  table[5] = "7";   // value 2 of head A
  // Value v of head A is at 1 + (v - 1) x 4, because the four heads' entries for one value stand
  // together: value 3 is at 9 and value 12 at 45. Twelve values for four heads end at 48, just
  // before the port entry.
  for (int v = 3; v <= 12; ++v) table[1 + (v - 1) * 4] = std::to_string(v);
  table[49] = "1";
  table[50] = "N";
  table[51] = "0";
  std::string text;
  for (const std::string& l : table) text += l + "\r\n";
  WriteHostText(home_->Work("MCSIJ.TBL"), text);
  WriteTable({PrinterRecordBytes("Plain", 66, 80, 0, 0)});
  MapSlot(1, 1, kPortCodeLpt1);
  // The job is open before the table is loaded, because loading sends the head set-up to the
  // printer; finishing the job completes the captured output.
  OpenPrintJob(1, false);
  LoadMcsInkjetTable();
  FinishPrintout();
  EXPECT_EQ(line_calls, (std::vector<std::string>{"drop 3"})) << "the stacker lines go to rest at once";
  // The literal is split after \x06 because the digit 7 would otherwise be read as part of the
  // hexadecimal escape.
  EXPECT_EQ(Captured().substr(0, 73),
            "\rCLY\rENY\rTRF\rHEA\rBO3\rWI4\rSL5\rPO6\rDE7\rGA8\rIN9\rRE10\rLO11\rSM12\rSE10\rED10\r\x06" "7\r");
  EXPECT_EQ(PrintEngine.McsHeads[0].id, "10");
  EXPECT_EQ(PrintEngine.McsHeads[0].line_count, 4);
  EXPECT_TRUE(PrintEngine.McsHeads[1].id.empty());
  EXPECT_EQ(PrintEngine.McsLinesPerMessage, 4);

  line_calls.clear();
  LabelRun.presort.first_in_sack = true;
  LabelRun.presort.first_in_pack = true;
  PulseMcsStacker();
  // With both marks set the sack pulse comes first, raising and dropping both lines. The pack
  // pulse then raises bit 1 with bit 2 held low, and the last drop returns both lines to the low
  // rest level.
  EXPECT_EQ(line_calls, (std::vector<std::string>{"raise 3", "drop 3", "raise 1", "drop 2", "drop 3"}));
  // The fixture clears only presort_run at the start of a test, so the piece marks are reset here.
  LabelRun.presort = PresortPieceState{};
  // The port is closed while the fakes are still installed and the pseudo-terminal still exists;
  // after that the normal line calls return and both ends are closed.
  CloseSerialPort(0);
  UseSerialLineCalls(nullptr);
  close(slave);
  close(master);
}

}  // namespace
