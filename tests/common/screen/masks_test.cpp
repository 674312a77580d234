/*
 * Checks input masks, where a blank is a typing position and any other character a literal shown
 * between the typed ones, and the sets of characters a field accepts. The mask tests either fill
 * Masks.InputMasks directly or write QV-MASK.TBL and call LoadInputMasks, after which MaskText
 * gives the loaded masks. ApplyInputMask, StripInputMask and MaskLiteralCount are checked against
 * one another, since the shown length must be the field length plus the literals counted. The
 * remaining tests go through the character sets and the encoding of the table into 330 bytes.
 */
#include "common/screen/masks.h"

#include <gtest/gtest.h>

#include "tests/common/screen/screen_fixture.h"

namespace {

class MasksTest : public ScreenTest {
 protected:
  // QV-MASK.TBL: 15 masks of 22 bytes (string[21]) from offset 0.
  void WriteMaskTable(const std::vector<std::pair<int, std::string>>& masks, std::size_t size = 330) {
    std::vector<std::uint8_t> table(330, 0);
    for (const auto& [n, mask] : masks) PutText(table, static_cast<std::size_t>(n) * 22, mask);
    // The texts go into the full 330 bytes first and the cut comes last, so a short table can end
    // in the middle of a mask.
    table.resize(size);
    WriteWorkFile("QV-MASK.TBL", table);
  }
};

// The length counts typing positions, not characters of the mask. In "   -  -    " three blanks
// stand before the first hyphen, so length 3 gives 0 literals and length 4 gives 1.
TEST_F(MasksTest, LiteralsAmongTheFirstPositions) {
  Masks.InputMasks = {};
  Masks.InputMasks[4] = "   -  -    ";
  Masks.InputMasks[3] = "(   )   -    ";
  struct Case {
    int mask, length, literals;
    const char* note;
  };
  const Case cases[] = {
      {4, 9, 2, "all nine positions: both hyphens"},
      {4, 3, 0, "three positions end before the first hyphen"},
      {4, 4, 1, "the fourth position lies behind the first hyphen"},
      {4, 20, 2, "a field longer than the mask"},
      {4, 0, 0, "no positions"},
      {3, 10, 3, "a mask that starts with a literal"},
      {0, 9, 0, "mask 0 is no mask"},
      {15, 9, 0, "a number beyond the table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(MaskLiteralCount(c.mask, c.length), c.literals);
  }
}

TEST_F(MasksTest, ApplyingAndStrippingAMask) {
  Masks.InputMasks = {};
  Masks.InputMasks[2] = "  /  /    ";
  Masks.InputMasks[4] = "   -  -    ";
  struct Case {
    int mask;
    std::string typed;
    int length;
    std::string shown;
    const char* note;
  };
  const Case cases[] = {
      {4, "123456789", 9, "123-45-6789", "a full field"},
      {4, "1234", 9, "123-4 -    ", "a short text is filled with blanks"},
      {2, "123199", 6, "12/31/99", "a date field of six"},
      {0, "abc", 3, "abc", "no mask"},
      {4, "12345678901", 11, "123-45-678901", "positions past the mask go on after it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const std::string shown = ApplyInputMask(c.mask, c.typed, c.length);
    EXPECT_EQ(shown, c.shown);
    // Mask 4 has two literals, so nine positions show as 11 characters and eleven positions as 13.
    EXPECT_EQ(static_cast<int>(shown.size()), c.length + MaskLiteralCount(c.mask, c.length));
    std::string typed = c.typed;
    // Stripping keeps the blanks that filled the field, so "1234" in a field of 9 comes back as
    // nine characters, not four.
    typed.resize(static_cast<std::size_t>(c.length), ' ');
    EXPECT_EQ(StripInputMask(c.mask, shown), typed);
  }
}

TEST_F(MasksTest, LoadingTheTable) {
  WriteMaskTable({{1, "     -    "}, {2, "  /  /    "}, {7, "###"}, {14, "  :  "}});
  EXPECT_EQ(LoadInputMasks(), 0);
  EXPECT_EQ(MaskText(1), "     -    ");
  EXPECT_EQ(MaskText(14), "  :  ");
  EXPECT_EQ(MaskText(7), "$ ") << "mask 7 is always a dollar sign and one position";
  EXPECT_EQ(MaskText(3), "");
}

TEST_F(MasksTest, AMissingOrDamagedTableLeavesMasksEmpty) {
  // No table has been written at this point, so the load fails; mask 7 has its fixed text even
  // then.
  EXPECT_NE(LoadInputMasks(), 0);
  for (int n = 0; n < kMaskCount; ++n) EXPECT_EQ(MaskText(n), n == 7 ? "$ " : "") << n;

  // With 60 bytes, mask 1 (bytes 22 to 43) is whole, mask 2 (bytes 44 to 65) is cut, and mask 3
  // would start at 66, past the end. The load still reports 0.
  WriteMaskTable({{1, "     -    "}, {2, "  /  /    "}, {3, "(   )   -    "}}, 60);
  EXPECT_EQ(LoadInputMasks(), 0);
  EXPECT_EQ(MaskText(1), "     -    ");
  EXPECT_EQ(MaskText(3), "") << "a short file holds only its whole masks";

  std::vector<std::uint8_t> table(330, 0);
  table[22] = 200;  // mask 1's length byte beyond its 21 characters
  std::fill(table.begin() + 23, table.begin() + 44, ' ');
  WriteWorkFile("QV-MASK.TBL", table);
  EXPECT_EQ(LoadInputMasks(), 0);
  EXPECT_EQ(MaskText(1), std::string(21, ' '));
}

// A single damaged byte anywhere in the table: every mask is read within
// its 21 characters, mask 7 stays "$ ", and masks still apply and strip.
TEST_F(MasksTest, EveryByteOfTheTableMayBeDamaged) {
  std::vector<std::uint8_t> whole(330, 0);
  const std::pair<int, std::string> masks[] = {{1, "     -    "}, {2, "  /  /    "}, {3, "(   )   -    "},
                                               {13, std::string(21, ' ')}, {14, "  :  "}};
  for (const auto& [n, mask] : masks) PutText(whole, static_cast<std::size_t>(n) * 22, mask);
  for (std::size_t at = 0; at < whole.size(); ++at) {
    std::vector<std::uint8_t> bytes = whole;
    // Flipping all eight bits guarantees a changed byte: a length of 10 becomes 245, and a blank
    // becomes 0xDF, a literal where a position was.
    bytes[at] ^= 0xFF;
    WriteWorkFile("QV-MASK.TBL", bytes);
    ASSERT_EQ(LoadInputMasks(), 0);
    ASSERT_EQ(MaskText(7), "$ ");
    for (int n = 0; n < kMaskCount; ++n) {
      ASSERT_LE(MaskText(n).size(), 21u) << at;
      // Nine positions plus at most 21 literals bound the shown text at 30 characters.
      const std::string shown = ApplyInputMask(n, "123456789", 9);
      ASSERT_LE(shown.size(), 9u + 21u) << at;
      (void)StripInputMask(n, shown);
      (void)MaskLiteralCount(n, 9);
    }
  }
}

TEST_F(MasksTest, TheCharacterSets) {
  struct Case {
    int set;
    std::string members, others;
    const char* note;
  };
  const Case cases[] = {
      {0, "", "\rDYN a", "no answers"},
      {1, "\rD", "dYN", "Return and D"},
      {2, "DNY", "dny\r", "yes/no: upper case only (callers upper-case first)"},
      {3, " A~\x80\xFF", "\x1F\x01", "class 1: every character from 32"},
      {4, " 09:[\xFF", "-a/", "class 2"},
      {5, " $+,-.09\xFF", "a/", "class 3: money"},
      {6, " -09\xFF", "+.", "class 4"},
      {7, " AZaz\xFF", "09-", "class 5: letters"},
      {8, " ", "a0", "class 6: blank only"},
      {9, "NXYnxy", "A ", "class 7"},
      {10, "APap", "Qq ", "class 8: printer control letters"},
      {11, " ~", "\x7F\x80", "class 9: printable ASCII"},
      {12, " /09", ":-", "class 10: dates"},
      {13, " 09:", "/", "class 11: times"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Where char is signed, 0x80 and 0xFF are negative numbers before the cast; it turns them into
    // the codes 128 and 255.
    for (char m : c.members) EXPECT_TRUE(InCharSet(c.set, static_cast<unsigned char>(m))) << int(m);
    for (char o : c.others) EXPECT_FALSE(InCharSet(c.set, static_cast<unsigned char>(o))) << int(o);
  }
  // 256 codes less the 32 below the blank leave 224. Set 14 lies past the last set, so even 'A' is
  // refused. A class number is two less than its set, so class 5 is set 7.
  EXPECT_EQ(CharSetTable()[3].count(), 224u);
  EXPECT_FALSE(InCharSet(14, 'A'));
  EXPECT_EQ(CharSetOfClass(5), 7);
}

TEST_F(MasksTest, TheTableEncodesByItsPicture) {
  InputMaskTable table;
  table[2] = "  /  /    ";
  table[14] = "$ ";
  std::vector<std::uint8_t> bytes(330);
  EncodeInputMaskTable(table, bytes);
  std::vector<std::uint8_t> expected(330, 0);
  // Masks 2 and 14 start at 2 * 22 = 44 and 14 * 22 = 308. The comparison covers all 330 bytes, so
  // the empty masks must encode as zeros.
  PutText(expected, 44, "  /  /    ");
  PutText(expected, 308, "$ ");
  EXPECT_EQ(bytes, expected);
}

}  // namespace
