/*
 * Checks the character translation and the 80-byte label blocks used for tape. Single bytes are
 * translated in each direction against fixed tables, then all 128 seven-bit characters make the
 * round trip. The block tests first set the shared set-up values to their defaults and then
 * compare the built blocks by column range, including the fields worked out from label width and
 * line count.
 */
#include "common/output/tapelabels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Both bounds are inclusive, as in a record description, so 0 to 9 gives ten characters; the + 1
// turns the last column into an end iterator.
std::string Text(const TapeLabelBlock& block, std::size_t from, std::size_t to) {
  return {block.begin() + static_cast<long>(from), block.begin() + static_cast<long>(to) + 1};
}

// The translation works in place on the buffer. Only the low seven bits count, so 'A' with the
// high bit set still gives C1h.
TEST(TapeLabels, AsciiToEbcdicFollowsCodePage037WithTheSystemsDifferences) {
  struct Case {
    std::uint8_t ascii;
    std::uint8_t ebcdic;
    const char* note;
  };
  const Case cases[] = {
      {' ', 0x40, "blank"},         {'A', 0xC1, "capital A"},  {'Z', 0xE9, "capital Z"},
      {'a', 0x81, "small a"},       {'0', 0xF0, "digit 0"},    {'9', 0xF9, "digit 9"},
      {'.', 0x4B, "full stop"},     {'$', 0x5B, "dollar"},     {'\r', 0x0D, "carriage return"},
      {'\n', 0x25, "line feed"},    {0x13, 0x34, "DC3"},       {'[', 0xCC, "left bracket"},
      {']', 0xCE, "right bracket"}, {'^', 0x4F, "circumflex"}, {'|', 0x6A, "vertical bar"},
      {0x7F, 0xFF, "DEL"},          {'A' | 0x80, 0xC1, "the high bit is dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::vector<std::uint8_t> buffer = {c.ascii};
    AsciiToEbcdic(buffer);
    EXPECT_EQ(buffer[0], c.ebcdic);
  }
}

// This direction is many to one: 4Fh and 5Fh both become "^", and several codes without a
// counterpart become 7Fh. A round trip is therefore only exact when it starts from ASCII.
TEST(TapeLabels, EbcdicToAsciiFollowsCodePage037WithTheSystemsDifferences) {
  struct Case {
    std::uint8_t ebcdic;
    std::uint8_t ascii;
    const char* note;
  };
  const Case cases[] = {
      {0x40, ' ', "blank"},        {0xC1, 'A', "capital A"},       {0x81, 'a', "small a"},
      {0xF5, '5', "digit 5"},      {0x4F, '^', "cp037 bar"},       {0x5F, '^', "not sign"},
      {0x6A, '|', "broken bar"},   {0x8A, '[', "cp037 guillemet"}, {0xAD, '[', "cp037 Y acute"},
      {0xCC, '[', "this table's ["}, {0xBD, ']', "cp037 diaeresis"}, {0xCE, ']', "this table's ]"},
      {0x9B, '/', "cp037 sign"},   {0xB0, 0x7F, "cp037 ^"},        {0xBA, 0x7F, "cp037 ["},
      {0xBB, 0x7F, "cp037 ]"},     {0x41, 0x7F, "no-break space"}, {0x04, 0x04, "control 04h"},
      {0x1B, 0x1F, "control 1Bh"}, {0x34, 0x13, "control 34h"},    {0x25, '\n', "line feed"},
      {0xFF, 0x7F, "EO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::vector<std::uint8_t> buffer = {c.ebcdic};
    EbcdicToAscii(buffer);
    EXPECT_EQ(buffer[0], c.ascii);
  }
}

TEST(TapeLabels, EverySevenBitCharacterComesBackFromTape) {
  std::vector<std::uint8_t> buffer(128);
  for (int c = 0; c < 128; ++c) buffer[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
  AsciiToEbcdic(buffer);
  // Marking each code as used names the clash directly when two characters share one, which the
  // comparison after the way back would show only as a wrong character.
  std::vector<bool> seen(256, false);
  for (std::uint8_t e : buffer) {
    EXPECT_FALSE(seen[e]) << "two characters share EBCDIC " << int{e};
    seen[e] = true;
  }
  EbcdicToAscii(buffer);
  for (int c = 0; c < 128; ++c) EXPECT_EQ(buffer[static_cast<std::size_t>(c)], c) << "character " << c;
}

TEST(TapeLabels, SetupValues) {
  // The point is dropped, zeros are added on the left and the last three digits are kept: "5"
  // gives "005", while "12.34" becomes "1234" and then "234".
  const std::pair<const char*, const char*> cases[] = {
      {"1.0", "010"}, {"10.0", "100"}, {"5", "005"}, {".5", "005"}, {"", "000"}, {"12.34", "234"},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TapeLabelSequence(text), value);
  }
}

TEST(TapeLabels, SetupBlocksByteByByte) {
  InitTapeSetupLabels();
  // The build functions read set-up values that outlive a test, so these are put back to their
  // defaults before any block is built.
  const TapeLabelBlock vol1 = BuildVol1Block();
  EXPECT_EQ(Text(vol1, 0, 9), "VOL1000001");
  EXPECT_EQ(Text(vol1, 10, 79), std::string(70, ' '));
  EXPECT_EQ(Text(BuildHdr1Block(), 0, 79), "HDR1" + std::string(76, ' '));
  const TapeLabelBlock uhl2 = BuildUhl2Block();
  EXPECT_EQ(Text(uhl2, 0, 68), "UHL200100001000010000100001001005005NN00001F012NNNNDDDDDY      001001");
  EXPECT_EQ(Text(uhl2, 69, 71), "   ");
  EXPECT_EQ(Text(uhl2, 72, 79), "00000001");

  // A 4-line label 30 columns wide outside a presort run.
  const TapeLabelBlock uhl1 = BuildUhl1Block(30, 4, false);
  EXPECT_EQ(Text(uhl1, 0, 11), "UHL1000001H1");
  EXPECT_EQ(Text(uhl1, 12, 14), "030");
  EXPECT_EQ(Text(uhl1, 15, 15), "I");
  EXPECT_EQ(Text(uhl1, 16, 16), "1");
  EXPECT_EQ(Text(uhl1, 17, 17), "4");
  EXPECT_EQ(Text(uhl1, 18, 20), "030");
  // The blocking factor is the number of whole labels in 4,096 bytes: 30 x 4 = 120 goes in 34
  // times.
  EXPECT_EQ(Text(uhl1, 21, 22), "34") << "4,096 div 120";
  EXPECT_EQ(Text(uhl1, 23, 28), "000000");
  EXPECT_EQ(Text(uhl1, 29, 31), "010");
  EXPECT_EQ(Text(uhl1, 32, 33), "HN");
  EXPECT_EQ(Text(uhl1, 34, 51), "001N000000000000DN");
  EXPECT_EQ(Text(uhl1, 52, 54), "100");
  EXPECT_EQ(Text(uhl1, 55, 79), std::string(25, ' '));

  const TapeLabelBlock presort = BuildUhl1Block(35, 10, true);
  EXPECT_EQ(Text(presort, 15, 15), "E");
  EXPECT_EQ(Text(presort, 17, 17), "1") << "a 10-line label gives its first digit";
  // 35 x 10 = 350 bytes a label, which fits 11 times into 4,096.
  EXPECT_EQ(Text(presort, 21, 22), "11");
}

}  // namespace
