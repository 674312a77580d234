/*
 * Checks the string routines against tables of cases: a row holds the result of a call, the value
 * wanted and a note, and CheckAll goes through the rows. Positions count from 1, and 0 is often
 * taken as 1 or returned for not found; SearchBuffer differs and gives offsets from 0. Several
 * cases pin the limit of 255 characters. The name-split character is a setting kept between calls,
 * so the test that changes it puts it back.
 */
#include "common/screen/strings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/common/screen/case_table.h"

namespace {

// Restores the default name-split character after a test that changes it.
struct NameSplitGuard {
  // Sets the default and not the value found before, so it suits tests that start from ^.
  ~NameSplitGuard() { SetNameSplitCharacter('^'); }
};

}  // namespace

TEST(Strings, WidthsAndFilling) {
  // CenterString, PadLeft and PadRight cut a longer text to the width, while PadLeftWith returns
  // it whole. Of the three fill characters around AB in width 5, one goes left and two go right. A
  // width of 300 yields 255 characters: the A and 254 blanks.
  CheckAll({
      {CenterString("AB", 5, '*'), "*AB**", "the odd fill character goes right"},
      {CenterString("ABCDEF", 4, '*'), "ABCD", "too long: the first width characters"},
      {CenterString("", 3, '-'), "---", "empty text"},
      {PadLeft("12345", 3, '0'), "345", "too long: the rightmost characters"},
      {PadLeft("7", 3, '0'), "007", "filled on the left"},
      {PadRight("ABCDE", 3, ' '), "ABC", "cut on the right"},
      {PadRight("A", 3, '.'), "A..", "filled on the right"},
      {PadRight("A", 300, ' '), std::string(255, ' ').replace(0, 1, "A"), "width beyond 255"},
      {RepeatString("AB", 3), "ABABAB", "three copies"},
      {RepeatString("AB", 0), "", "n = 0"},
      {RepeatString("", 5), "", "empty text"},
      {Spaces(3), "   ", "three blanks"},
      {Spaces(200), std::string(80, ' '), "at most 80"},
      {PadLeftWith("42", 5, '0'), "00042", "filled in front"},
      {PadLeftWith("123456", 3, '0'), "123456", "a longer text stays whole"},
      {PadLeftBlanks("7", 3), "  7", "blanks in front"},
  });
  // 63 copies of 4 make 252; a 64th would reach 256, so it is left out whole and not cut to three
  // characters.
  EXPECT_EQ(RepeatString("ABCD", 100).size(), 252u) << "only whole copies that fit in 255";
  EXPECT_EQ(RepeatString("ABCD", 100).substr(248), "ABCD");
}

TEST(Strings, JustifyByMode) {
  // The mode picks both the side that is filled and the end that is cut: mode 1 keeps ABCDE of
  // ABCDEFG, mode 2 keeps CDEFG.
  CheckAll({
      {JustifyString("AB", '.', 5, 1), "AB...", "mode 1 pads right"},
      {JustifyString("AB", '.', 5, 2), "...AB", "mode 2 pads left"},
      {JustifyString("AB", '.', 5, 3), ".AB..", "mode 3 centres"},
      {JustifyString("AB", '.', 5, 0), "AB", "mode 0 leaves the text"},
      {JustifyString("ABCDEFG", '.', 5, 1), "ABCDE", "mode 1 cuts"},
      {JustifyString("ABCDEFG", '.', 5, 2), "CDEFG", "mode 2 keeps the right end"},
  });
}

TEST(Strings, CuttingAndInserting) {
  // InsertPadded and OverlayAt take the new text first and the target second. Position 6 in ABC
  // leaves 4 and 5 empty, so two fill characters come before XY; position 4 joins on directly. An
  // insert into a full 255 characters pushes the last one out, which leaves 254 of the A's.
  CheckAll({
      {DeleteChars("ABCDEF", 2, 3), "AEF", "three from position 2"},
      {DeleteChars("ABCDEF", 0, 1), "BCDEF", "position 0 counts as 1"},
      {DeleteChars("ABCDEF", 5, 10), "ABCD", "count beyond the end"},
      {DeleteChars("ABC", 4, 1), "ABC", "position past the end"},
      {InsertPadded("XY", "ABC", 2, '.'), "AXYBC", "inside"},
      {InsertPadded("XY", "ABC", 4, '.'), "ABCXY", "right after the end"},
      {InsertPadded("XY", "ABC", 6, '.'), "ABC..XY", "beyond the end: fill first"},
      {OverlayAt("XY", "ABCD", 2, '.'), "AXYD", "inside"},
      {OverlayAt("XYZ", "ABCD", 3, '.'), "ABXYZ", "runs past the end: grows"},
      {OverlayAt("XY", "AB", 5, '.'), "AB..XY", "beyond the end: fill first"},
      {SubString("ABCDEF", 3, 2), "CD", "two from 3"},
      {SubString("ABCDEF", 5, 9), "EF", "count beyond the end"},
      {SubString("ABC", 4, 1), "", "position past the end"},
      {SubString("ABC", 0, 2), "AB", "position 0 counts as 1"},
      {InsertPadded("X", std::string(255, 'A'), 1, ' '), "X" + std::string(254, 'A'), "cut at 255"},
  });
}

TEST(Strings, DeleteWordsKeepsBlanksAsDefined) {
  // A word goes together with the blanks after it, and the blanks before it stay. So removing the
  // last word leaves a blank at the end, and in the last case the three blanks after AA vanish
  // while the two in front remain.
  CheckAll({
      {DeleteWords("AA BB CC", 2, 1), "AA CC", "the middle word and its blank"},
      {DeleteWords("AA BB CC", 3, 1), "AA BB ", "the last word: the blank before it stays"},
      {DeleteWords("AA BB CC", 1, 1), "BB CC", "the first word"},
      {DeleteWords("AA BB CC", 4, 1), "AA BB CC", "no word 4: unchanged"},
      {DeleteWords("AA BB CC", 2, 0), "AA BB CC", "count 0 removes nothing"},
      {DeleteWords("AA BB CC", 2, 5), "AA ", "count beyond the words"},
      {DeleteWords("  AA   BB", 1, 1), "  BB", "leading blanks stay, following ones go"},
  });
}

TEST(Strings, CaseAndCleaning) {
  // UpperCase passes these codes through, unlike UpCaseChar, which turns 82h into 90h.
  const std::string accented = "\x82\x87";  // e acute, c cedilla
  CheckAll({
      {LowerCase("AbC-Z1"), "abc-z1", "letters only"},
      {UpperCase("aBc-z1" + accented), "ABC-Z1" + accented, "accented letters unchanged"},
      {UpperCase("mixed Case"), "MIXED CASE", "copy in upper case"},
      {NormalizeSpaces("  A   B  ", 1), "A B", "one blank between words"},
      {NormalizeSpaces("  A   B  ", 0), "AB", "n = 0 joins them"},
      {NormalizeSpaces("A B C", 2), "A  B  C", "two blanks"},
      {NormalizeSpaces("    ", 1), "", "only blanks"},
      {TrimChar("00120", 'L', '0'), "120", "leading"},
      {TrimChar("00120", 'T', '0'), "0012", "trailing"},
      {TrimChar("00120", 'B', '0'), "12", "any other mode: both"},
      {TrimChar("00120", 'l', '0'), "120", "mode letters in either case"},
      {TrimChar("000", 'L', '0'), "", "all trimmed"},
  });

  struct InPlace {
    void (*routine)(std::string&);
    std::string text;
    std::string want;
    const char* note;
  };
  // RemoveBlanks drops codes up to 32 and so the blank itself; RemoveControls stops at 31 and
  // keeps it. StripHighBits turns C1h into 41h, the letter A.
  const InPlace cases[] = {
      {TrimRight, "AB \t\r ", "AB", "trailing tab and carriage return go too"},
      {TrimRight, " AB", " AB", "leading blanks stay"},
      {TrimLeft, " \x01 AB ", "AB ", "leading controls and blanks"},
      {Trim, "\t AB C \n", "AB C", "both ends"},
      {RemoveBlanks, " A\tB C ", "ABC", "every code up to 32"},
      {RemoveControls, " A\tB\x1F", " AB", "codes below 32 only"},
      {ControlsToBlanks, "A\tB\r", "A B ", "controls become blanks"},
      {UpperCaseNoControls, "ab\tc", "AB C", "upper case and blanks"},
      {StripHighBits, "\xC1\x42", "AB", "bit 7 cleared"},
  };
  for (const InPlace& c : cases) {
    SCOPED_TRACE(c.note);
    // Works on a copy, because the table is const and the routine writes to its argument.
    std::string text = c.text;
    c.routine(text);
    EXPECT_EQ(text, c.want);
  }
}

TEST(Strings, BlankSeparatedWords) {
  // AB starts at 3, CD at 6 and EFG at 10, with one blank at the end. WordsFrom stops after the
  // last word asked for, but when too few words follow it runs to the end of the text and takes
  // that blank along.
  const std::string text = "  AB CD  EFG ";
  CheckAll({
      {WordN(text, 1), "AB", "first"},
      {WordN(text, 3), "EFG", "last"},
      {WordN(text, 4), "", "none"},
      {WordN(text, 0), "", "0 gives nothing"},
      {WordsFrom(text, 2, 2), "CD  EFG", "blanks between as they stand"},
      {WordsFrom(text, 2, 9), "CD  EFG ", "fewer words follow: to the end of the text"},
      {WordsFrom(text, 4, 1), "", "word k does not exist"},
      {WordsFrom(text, 1, 0), "", "count 0"},
  });
  // Word 0 is treated differently here: WordStart takes it as word 1 and gives 3, where WordN
  // returns an empty text.
  CheckAll({
      {WordCount(text), 3, "three words"},
      {WordCount("    "), 0, "blanks only"},
      {WordStart(text, 1), 3, "first word"},
      {WordStart(text, 3), 10, "third word"},
      {WordStart(text, 4), 0, "no fourth word"},
      {WordStart(text, 0), 3, "0 counts as 1"},
  });
  // Blanks belong to the word that follows them: positions 1 and 2 count to AB, position 5 to CD.
  // Blanks with no word after them give 0.
  const std::string two = "  AB CD";
  for (int p = 1; p <= 4; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(WordIndexAt(two, p), 1);
  }
  for (int p = 5; p <= 7; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(WordIndexAt(two, p), 2);
  }
  CheckAll({
      {WordIndexAt(two, 8), 0, "past the end"},
      {WordIndexAt(two, 0), 0, "position 0"},
      {WordIndexAt("AB   ", 4), 0, "in the blanks after the last word"},
  });
}

TEST(Strings, DelimitedWordsSplitNames) {
  NameSplitGuard guard;
  // The comma and the blank after it part SMITH and JOHN only once, so word 2 is JOHN and not
  // empty, and it starts at 8.
  const std::string name = "SMITH, JOHN^JR.";
  CheckAll({
      {DelimitedWordN(name, 1), "SMITH", "before the comma"},
      {DelimitedWordN(name, 2), "JOHN", "before the name-split character"},
      {DelimitedWordN(name, 3), "JR", "the full stop ends it"},
      {DelimitedWordN(name, 4), "", "none"},
      {DelimitedWordN(name, 0), "", "0 gives nothing"},
      {DelimitedWordN("(A)B", 1), "A)B", "closing brackets do not delimit"},
      {DelimitedWordN("A&B<C/D[E-F\"G%H", 8), "H", "every delimiter"},
      {DelimitedWordN("O'BRIEN", 1), "O'BRIEN", "the apostrophe stays in the word"},
  });
  CheckAll({
      {DelimitedWordCount(name), 3, "three words"},
      {DelimitedWordCount("(A)B"), 1, "one word"},
      {DelimitedWordStart(name, 2), 8, "JOHN"},
      {DelimitedWordStart(name, 5), 0, "none"},
  });
  // With ~ as the split character, ^ is an ordinary part of a word, so JOHN^JR stays together up
  // to the full stop.
  SetNameSplitCharacter('~');
  EXPECT_EQ(DelimitedWordN(name, 2), "JOHN^JR");
  EXPECT_EQ(DelimitedWordN("SMITH~JOHN", 2), "JOHN");
  SetNameSplitCharacter(' ');
  EXPECT_EQ(NameSplitCharacter(), '^') << "a blank stands for ^";
  SetNameSplitCharacter('\0');
  EXPECT_EQ(NameSplitCharacter(), '^') << "0 stands for ^";
}

TEST(Strings, SearchingAndScanning) {
  // LastPos accepts a match only if its end is inside the limit: AB at 7 covers 7 and 8, so limit
  // 7 falls back to the one at 4. ScanForSet looks for the first member in mode M and the first
  // non-member in mode X.
  CheckAll({
      {PosFrom("AB", "xABxAB", 1), 2, "first"},
      {PosFrom("AB", "xABxAB", 3), 5, "at or after start"},
      {PosFrom("AB", "xABxAB", 6), 0, "none after"},
      {PosFrom("AB", "xABxAB", 0), 2, "start 0 counts as 1"},
      {PosFrom("", "xAB", 1), 0, "empty pattern"},
      {LastPos("AB", "ABxABxAB", 0), 7, "whole text"},
      {LastPos("AB", "ABxABxAB", 7), 4, "the last one must lie wholly within the limit"},
      {LastPos("AB", "ABxABxAB", 99), 7, "limit beyond the text"},
      {LastPos("AB", "xxx", 0), 0, "none"},
      {ScanForSet("  AB", " ", 'X', 1), 3, "first character not in the set"},
      {ScanForSet("  AB", "B", 'M', 1), 4, "first member"},
      {ScanForSet("  AB", "B", 'm', 1), 4, "mode letter either case"},
      {ScanForSet("ABAB", "B", 'M', 3), 4, "from start on"},
      {ScanForSet("AB", "", 'M', 1), 0, "empty set"},
      {ScanForSet("", "A", 'M', 1), 0, "empty text"},
      {ScanForSet("AB", "A", 'M', 3), 0, "start past the end"},
      {ScanForSet("AAA", "A", 'M', 0), 1, "start 0 counts as 1"},
  });
}

TEST(Strings, TranslateAndRanges) {
  // The pairs are applied one after another to the whole text, the last pair first. From BA to CB,
  // A becomes B and gives BB, then B becomes C and gives CC. From AB to BC the steps are AC and
  // then BC, so neither change touches the other's result.
  CheckAll({
      {TranslateChars("ABCA", "AB", "xy"), "xyCx", "pair by pair"},
      {TranslateChars("AB", "AB", "BC"), "BC", "the last pair first: B->C, then A->B"},
      {TranslateChars("AB", "BA", "CB"), "CC", "A->B first, then B->C also changes the B it made"},
      {TranslateChars("AB", "AB", "x"), "xB", "a pair without a partner is left out"},
      {CharRange('A', 'D'), "ABCD", "ascending"},
      {CharRange('D', 'A'), "DCBA", "descending"},
      {CharRange('A', 'A'), "A", "one character"},
  });
  // Codes 0 to 255 are 256 characters, one more than the result holds. The one reached last is
  // dropped: 255 going up, 0 going down.
  std::string all = CharRange('\0', '\xFF');
  ASSERT_EQ(all.size(), 255u);
  EXPECT_EQ(static_cast<unsigned char>(all.back()), 254);
  std::string down = CharRange('\xFF', '\0');
  ASSERT_EQ(down.size(), 255u);
  EXPECT_EQ(static_cast<unsigned char>(down.front()), 255);
  EXPECT_EQ(static_cast<unsigned char>(down.back()), 1);
}

TEST(Strings, Cp437UpperCase) {
  struct Case {
    unsigned char from;
    unsigned char to;
    const char* note;
  };
  // Where CP437 has a capital with the same accent, that is the result, such as 129 to 154; where
  // it has none, the plain letter stands in, such as 131 to A.
  const Case cases[] = {
      {'a', 'A', "ASCII"},          {'z', 'Z', "ASCII"},          {'A', 'A', "capital"},
      {'1', '1', "digit"},          {129, 154, "u umlaut"},       {130, 144, "e acute"},
      {132, 142, "a umlaut"},       {134, 143, "a ring"},         {135, 128, "c cedilla"},
      {145, 146, "ae"},             {148, 153, "o umlaut"},       {164, 165, "n tilde"},
      {131, 'A', "a circumflex"},   {133, 'A', "a grave"},        {160, 'A', "a acute"},
      {166, 'A', "ordinal a"},      {136, 'E', "e circumflex"},   {137, 'E', "e umlaut"},
      {138, 'E', "e grave"},        {139, 'I', "i umlaut"},       {140, 'I', "i circumflex"},
      {141, 'I', "i grave"},        {161, 'I', "i acute"},        {147, 'O', "o circumflex"},
      {149, 'O', "o grave"},        {162, 'O', "o acute"},        {167, 'O', "ordinal o"},
      {150, 'U', "u circumflex"},   {151, 'U', "u grave"},        {163, 'U', "u acute"},
      {152, 'Y', "y umlaut"},       {142, 142, "capital stays"},  {153, 153, "capital stays"},
      {155, 155, "cent sign"},      {159, 159, "florin"},         {165, 165, "capital n tilde"},
      {168, 168, "past the range"}, {255, 255, "last code"},      {128, 128, "capital c cedilla"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(static_cast<unsigned char>(UpCaseChar(static_cast<char>(c.from))), c.to);
  }
}

TEST(Strings, Comparisons) {
  // CompareBytes takes bytes as unsigned: 80h is 128 and ranks above A at 65, where a signed char
  // would make it -128 and turn the result round.
  CheckAll({
      {CompareTextNoCase("abc", "ABCD"), kCompareLess, "a prefix is less"},
      {CompareTextNoCase("ABC", "abc"), kCompareEqual, "case does not count"},
      {CompareTextNoCase("abd", "ABC"), kCompareGreater, "greater"},
      {CompareTextNoCase("\x82", "\x90"), kCompareEqual, "e acute compares as its capital"},
      {CompareTextNoCase("\x85", "a"), kCompareEqual, "a grave compares as A"},
      {CompareTextNoCase("", ""), kCompareEqual, "empty texts"},
      {CompareBytes("ABC", "ABD", 2), kCompareEqual, "only count bytes"},
      {CompareBytes("ABC", "ABD", 3), kCompareLess, "less"},
      {CompareBytes("\x80", "A", 1), kCompareGreater, "unsigned bytes"},
      {CompareBytes("AB", "ABC", 3), kCompareLess, "shorter side is less"},
  });
}

TEST(Strings, SearchBufferGivesOffsets) {
  // The blanks in the patterns make them match whole words, so ii is not found inside iii. Since 0
  // is a valid offset, a miss needs its own value. The texts with a zero byte are built with a
  // length, because a plain literal would end at the zero.
  const std::string buffer = " jr  iii  sr ";
  CheckAll({
      {SearchBuffer(buffer, " iii "), 4, "offset from 0"},
      {SearchBuffer(buffer, " jr "), 0, "at the start"},
      {SearchBuffer(buffer, " ii "), kSearchNone, "none"},
      {SearchBuffer(buffer, ""), kSearchNone, "empty pattern"},
      {SearchBuffer("ab", "abc"), kSearchNone, "pattern longer than the buffer"},
      {SearchBuffer(std::string("a\0b", 3), std::string("\0b", 2)), 1, "bytes, zero included"},
  });
}

TEST(Strings, FileNameParts) {
  // Only a dot after the last backslash starts an extension. DirectoryPart keeps the backslash of
  // a root and AddBackslash leaves A: alone, because in DOS a drive with only its colon means the
  // current directory there, not the root.
  CheckAll({
      {ForceExtension("QVTEXT.TEX", "BAK"), "QVTEXT.BAK", "replaces"},
      {ForceExtension("QVTEXT", "BAK"), "QVTEXT.BAK", "adds"},
      {ForceExtension("C:\\DIR.X\\FILE", "BAK"), "C:\\DIR.X\\FILE.BAK", "a dot in a directory is no extension"},
      {ForceExtension("A.B.C", "D"), "A.B.D", "the last dot"},
      {FileExtension("LIST.DAT"), "DAT", "three characters"},
      {FileExtension("LIST.DATA"), "DAT", "at most three"},
      {FileExtension("C:\\A.B\\LIST"), "", "none"},
      {FileNamePart("C:\\ORVENDA\\QV-DIR.3"), "QV-DIR.3", "after the backslash"},
      {FileNamePart("A:QVTEXT.TEX"), "QVTEXT.TEX", "after the colon"},
      {FileNamePart("QV-DIR.3"), "QV-DIR.3", "no directory"},
      {DirectoryPart("C:\\"), "C:\\", "the root stays"},
      {DirectoryPart("C:\\DIR\\F.TXT"), "C:\\DIR", "the backslash goes"},
      {DirectoryPart("C:\\F.TXT"), "C:\\", "root of a drive"},
      {DirectoryPart("A:F.TXT"), "A:", "the colon stays"},
      {DirectoryPart("F.TXT"), "", "neither"},
      {AddBackslash("C:\\ORVENDA"), "C:\\ORVENDA\\", "added"},
      {AddBackslash("C:\\"), "C:\\", "already there"},
      {AddBackslash("A:"), "A:", "drive only"},
      {AddBackslash(""), "", "the current directory stays empty"},
  });
  int dot = 0;
  EXPECT_TRUE(HasExtension("C:\\ORVENDA\\LIST.DAT", dot));
  // The directory with its backslash takes 11 positions and LIST 4 more, so the dot is at 16.
  EXPECT_EQ(dot, 16);
  EXPECT_FALSE(HasExtension("C:\\OR.VENDA\\LIST"));
}
