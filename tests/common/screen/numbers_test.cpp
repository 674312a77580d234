/*
 * Checks number formatting and parsing, Soundex codes, proper-case capitalisation and the screen
 * title against tables of expected results. Rows hold the actual value, the expected value and a
 * note, and go to CheckAll or CheckTable. The capitalisation tests share a word table that
 * ProperCase loads on first use and then keeps, so their fixture frees it before and after each
 * test and works in a temporary home directory. The title test draws into the video segment and
 * reads characters and attributes back from it.
 */
#include "common/screen/numbers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/screen/config.h"
#include "common/screen/keys.h"
#include "common/screen/video.h"
#include "platform/video.h"
#include "tests/common/screen/case_table.h"
#include "tests/support/temp_home.h"

namespace {

// FormatMoney edits its argument in place. Taking the text by value gives it a copy to edit, so a
// table row can pass a literal and use the result as an expression.
std::string Money(std::string field) {
  FormatMoney(field);
  return field;
}

std::string Padded(int width, std::string field) {
  PadNumericField(width, field);
  return field;
}

// The characters of row `row` (1-based) of the video segment, columns
// `column` to `column` + width - 1.
std::string ScreenText(int column, int row, int width) {
  // The bytes stay in the screen's code page and are not converted to UTF-8, so expected texts
  // must spell line-drawing characters as single bytes such as \xCD.
  std::string text;
  for (int c = column; c < column + width; ++c) text += static_cast<char>(VideoSegment()[CellOffset(c, row)]);
  return text;
}

// A cell is two bytes, the character first and its attribute after it, hence the + 1.
std::uint8_t ScreenAttr(int column, int row) { return VideoSegment()[CellOffset(column, row) + 1]; }

}  // namespace

// In these rows the result is as long as the mask, even on overflow, where digit positions turn
// into stars. Columns built from one mask therefore stay aligned whatever the value.
TEST(PictureMask, FillsDigitsSeparatorsAndSigns) {
  // With "$##,###.##" and 12.5 the digits 12.50 fill the last five of ten positions, the currency
  // sign lands directly before them and four blanks remain. The row with 0.125 is a true tie,
  // because that value is exact in binary: rounding to even would give 0.12 instead of 0.13.
  CheckAll({
      {FormatByMask("###,###.##", 1234.5), "  1,234.50", "blank fill"},
      {FormatByMask("$##,###.##", 1234.5), " $1,234.50", "floating currency sign"},
      {FormatByMask("***,***.##", 1234.5), "**1,234.50", "star fill"},
      {FormatByMask("@@@@@@", 42), "000042", "zero fill"},
      {FormatByMask("####.##", 12345), "****.**", "too big: stars, the point stays"},
      {FormatByMask("####.##", -12.5), " -12.50", "floating minus"},
      {FormatByMask("#,###.", 1234), "1,234.", "grouped whole number, final point left for the caller"},
      {FormatByMask("#,###.", 123), "  123.", "a separator left of the number turns into fill"},
      {FormatByMask("###,###.##", 12.5), "     12.50", "separator in the leading fill"},
      {FormatByMask("$##,###.##", 12.5), "    $12.50", "the currency sign floats past the separator"},
      {FormatByMask("###,###.##", -12.5), "    -12.50", "the minus floats past the separator"},
      {FormatByMask("$###.##", -5), " -$5.00", "minus before the currency sign"},
      {FormatByMask("***,***.##", -1234.5), "**1,234.50", "star fill shows no sign"},
      {FormatByMask("@@@@", -7), "0007", "zero fill shows no sign"},
      {FormatByMask("+###", -5), "-  5", "the picture's + takes the sign"},
      {FormatByMask("+###", 5), "+  5", "+ for a positive number"},
      {FormatByMask("###-", 5), "  5 ", "the picture's - is a blank when positive"},
      {FormatByMask("###-", -5), "  5-", "and a minus when negative"},
      {FormatByMask("$###", 123), "$123", "the currency sign is a digit position"},
      {FormatByMask("$###", 1234), "****", "no room left for the currency sign: overflow"},
      {FormatByMask("+##", -123), "-**", "overflow keeps the sign"},
      {FormatByMask("##.##", 0.125), " 0.13", "halves round away from zero"},
      {FormatByMask("##.##", 0), " 0.00", "zero"},
      {FormatByMask("#.###,##", 1234.5), "1.234,50", "the last separator is the decimal point"},
  });
}

TEST(PictureMask, TextAroundTheRunStays) {
  // Text outside the picture is copied unchanged, and a mask without picture characters comes back
  // as it is, so the value 5 leaves no trace in "No picture".
  CheckAll({
      {FormatByMask("Total: ###.## USD", 5), "Total:   5.00 USD", "prefix and suffix kept"},
      {FormatByMask("No picture", 5), "No picture", "no run: the mask itself"},
      {FormatByMask("(##) ##", 12), "(12) ##", "only the first run is the picture"},
      {FormatByMask("", 5), "", "empty mask"},
  });
}

TEST(PictureMask, ReportTotalMasks) {
  // Report totals cut their masks from the right end of this one and append
  // the decimal point and decimals.
  const std::string grouped = "###,###,###,###,###,###,###,###,###,###,###,###,###,###,###,###";
  // The last 9 characters of the long mask are "#,###,###", which with the point give ten
  // positions for "1,234,567.". For money, the last 10 characters of the mask with decimals are
  // "###,###.##"; the added "-$" makes twelve positions, and the sign stays in the first one while
  // the currency sign floats.
  CheckAll({
      {FormatByMask(grouped.substr(grouped.size() - 9) + ".", 1234567), "1,234,567.", "whole number, 0 decimals"},
      {FormatByMask(grouped.substr(grouped.size() - 7) + ".#", 1234.56), "  1,234.6", "one decimal"},
      {FormatByMask("-$" + (grouped + ".##").substr(grouped.size() + 3 - 10), 1234.5), "   $1,234.50", "money"},
      {FormatByMask("-$" + (grouped + ".##").substr(grouped.size() + 3 - 10), -1234.5), "-  $1,234.50",
       "negative money: the picture's minus"},
  });
  // The full-length mask must also keep its width for a small value: the 3 added to the size are
  // the point and two decimals.
  EXPECT_EQ(FormatByMask(grouped + ".##", 1).size(), grouped.size() + 3);
}

// The results fit a mask of four whole digits, a point and two decimals. 1234.50 fills all seven
// characters, and 12345 needs a fifth whole digit and overflows. A zero amount gives an empty
// text, not 0.00, so a caller must accept an empty field as a result.
TEST(Numbers, MoneyFields) {
  CheckAll({
      {Money("12.5"), "  12.50", "two decimals in seven characters"},
      {Money("0"), "", "0 gives an empty text"},
      {Money("0.00"), "", "0.00 as well"},
      {Money(""), "", "empty stays empty"},
      {Money("   "), "", "blanks only"},
      {Money("12345"), "****.**", "too big for the mask"},
      {Money(" 1 2 "), "  12.00", "blanks removed first"},
      {Money("$1,234.5"), "1234.50", "currency sign and separators ignored"},
      {Money(".50"), "   0.50", "cents without the leading zero"},
  });
}

// Blanks are removed first, then the text is filled up to the width in front of its trailing
// digits. Last, a blank directly before a final digit turns into 0: "5" in width 3 becomes "  5"
// and then " 05". "1 2" in width 4 keeps its blanks, since a digit precedes the 2.
TEST(Numbers, PadNumericField) {
  CheckAll({
      {Padded(2, "5"), "05", "blank before a final digit becomes 0"},
      {Padded(6, "AB12"), "AB  12", "blanks go before the trailing digits"},
      {Padded(4, "1 2"), "  12", "blanks removed first"},
      {Padded(3, "123456"), "123456", "longer text unchanged"},
      {Padded(4, "AB"), "AB  ", "no trailing digits: blanks at the end"},
      {Padded(3, "5"), " 05", "only the blank next to the digit"},
  });
}

// A width is a minimum here, and digits are never cut to meet it. Grouped output gives up its
// separators first: 1,234,567 needs 9 characters, so width 8 gets the 7 plain digits with one
// blank before them.
TEST(Numbers, IntegersInWidths) {
  // The smallest long is written as -2147483647L - 1 because 2147483648 does not fit a 32-bit
  // long, and the minus would be applied only after that. FormatRealGrouped adds 2 to the width it
  // is given: 1234.5 with width 7 fills 9 characters.
  CheckAll({
      {IntToStrWidth(42, 5), "   42", "right-aligned"},
      {IntToStrWidth(-32768, 3), "-32768", "longer when the number needs it"},
      {IntToStrWidth(0, 0), "0", "width 0"},
      {FormatLong(-2147483647L - 1), "-2147483648", "smallest long"},
      {LongToStr(987654321), "987654321", "no separators"},
      {LongToStrGrouped(1234567, 12), "   1,234,567", "grouped, right-aligned"},
      {LongToStrGrouped(999, 5), "  999", "no separator needed"},
      {LongToStrGrouped(1000, 5), "1,000", "exactly fits"},
      {LongToStrGrouped(-123, 6), "  -123", "no separator after the minus"},
      {LongToStrGrouped(-123456, 8), "-123,456", "minus then groups"},
      {LongToStrGrouped(0, 3), "  0", "zero"},
      {LongToStrGrouped(1234567, 8), " 1234567", "grouping does not fit: no separators rather than cut"},
      {LongToStrGrouped(123456789, 4), "123456789", "digits do not fit either: never cut"},
      {LongToStrGroupedTrim(1234, 10), "1,234", "blanks removed"},
      {FormatRealGrouped(1234.5, 7, 1), "  1,234.5", "grouped, right-aligned in width + 2"},
      {FormatRealGrouped(0.25, 7, 4), "   0.2500", "piece weight"},
      {FormatRealGrouped(-1234567, 10, 0), "  -1,234,567", "negative whole number"},
      {FormatRealGrouped(12.345678, 5, 2), "  12.35", "rounded"},
  });
  // The mixed signs matter: compared as unsigned numbers, -5 would be the larger one and both
  // results would swap.
  EXPECT_EQ(MinLong(-5, 3), -5);
  EXPECT_EQ(MaxLong(-5, 3), 3);
}

// The unit changes above 1,000,000 bytes, but the division uses powers of 1024. So 1000000 / 1024
// = 976.6 shows as 977 Kb, and 1500000000 / 1048576 = 1430.5 shows as 1,430.5 Mb. Zero has no unit
// at all.
TEST(Numbers, DiskSpaceTexts) {
  CheckAll({
      {ByteCountText(500000), "   488 Kb", "below a million: kilobytes"},
      {ByteCountText(2097152), "   2.0 Mb", "above a million: megabytes with one decimal"},
      {ByteCountText(1000000), "   977 Kb", "a million is not above it"},
      {ByteCountText(1500000000), "1,430.5 Mb", "grouped megabytes"},
      {ByteCountText(0), "0", "nothing"},
  });
  TempHome home;
  std::string text = DiskSpaceText('C', true);
  // The amount of free space depends on the machine running the test, so just the form of the text
  // is checked.
  EXPECT_TRUE(text == "0" || text.ends_with(" Mb") || text.ends_with(" Kb")) << text;
  EXPECT_EQ(DiskSpaceText('Q', true), "0") << "an unmapped drive";
}

// Text that is no number, or is out of range, gives 0, the same value as an empty text. The return
// value alone does not tell a caller which of them it was.
TEST(Numbers, TextsToNumbers) {
  // In the last row the 5 is character 81, behind 80 blanks, so it is cut off before the blanks
  // are removed and an empty text remains.
  CheckTable<long>({
      {StrToLong("$1,234"), 1234, "currency sign and separator"},
      {StrToLong(""), 0, "empty"},
      {StrToLong("12A"), 0, "not a number"},
      {StrToLong("12.50"), 1250, "the point is dropped, not honoured"},
      {StrToLong("-42"), -42, "negative"},
      {StrToLong(" 1 000 "), 1000, "blanks removed"},
      {StrToLong("\t7\r"), 7, "controls removed"},
      {StrToLong("1E3"), 1000, "real form"},
      {StrToLong("99999999999999999999"), 0, "beyond a long"},
      {StrToLong(std::string(80, ' ') + "5"), 0, "only the first 80 characters count"},
  });
  // Unlike StrToLong, StrToReal keeps the decimal point: "$1,234.56" gives 1234.56, where dropping
  // the point would give 123456.
  CheckTable<double>({
      {StrToReal("12."), 12.0, "final point"},
      {StrToReal("$1,234.56"), 1234.56, "currency sign and separator"},
      {StrToReal("abc"), 0, "not a number"},
      {StrToReal(""), 0, "empty"},
      {StrToReal("-0.5"), -0.5, "negative fraction"},
      {StrToReal(".5"), 0.5, "no digit before the point"},
      {StrToReal("1.2.3"), 0, "two points"},
      {StrToReal("1e999"), 0, "out of range"},
  });
  // The range is that of a signed 16-bit integer. 40000 gives 0 and does not wrap round to 40000 -
  // 65536 = -25536.
  CheckAll({
      {TextToInt("1,234"), 1234, "separator"},
      {TextToInt("$12.50"), 1250, "point removed"},
      {TextToInt("32767"), 32767, "largest"},
      {TextToInt("40000"), 0, "beyond 16 bits"},
      {TextToInt("-5"), -5, "negative"},
      {TextToInt("x"), 0, "not a number"},
      {TextToInt(""), 0, "empty"},
  });
}

// The byte order is fixed whatever the order of the host: 0x012345 is stored as 01 23 45. Reading
// the same bytes back checks that both directions agree.
TEST(Numbers, Int24IsMostSignificantByteFirst) {
  std::vector<std::uint8_t> b(3);
  PutInt24(0x012345, b);
  EXPECT_EQ(b, (std::vector<std::uint8_t>{0x01, 0x23, 0x45}));
  EXPECT_EQ(GetInt24(b), 0x012345u);
}

// These codes differ on purpose from textbook Soundex, which gives P236 for Pfister and T522 for
// Tymczak. Here the f of Pfister is coded although P has the same code, and in Tymczak c, z and k
// all have code 2 and count once despite the vowel, leaving 52 and a filling 0.
TEST(Soundex, Codes) {
  // The literals with \x82 and \x90 are split in two because a hex escape takes in the hex digits
  // that follow it; unsplit, the c of "clair" or the 246 would become part of the escape.
  CheckAll({
      {Soundex("Robert"), "R163", "the classic"},
      {Soundex("A"), "A000", "one letter"},
      {Soundex(""), "0000", "empty name"},
      {Soundex("Pfister"), "P123", "the first letter never suppresses the next code"},
      {Soundex("Tymczak"), "T520", "a vowel does not separate equal codes"},
      {Soundex("Ashcraft"), "A261", "h between equal codes"},
      {Soundex("robert"), "R163", "first letter upper-cased"},
      {Soundex("Lee"), "L000", "no codes"},
      {Soundex("O'Brien"), "O165", "punctuation has no code"},
      {Soundex("\x82" "clair"), "\x90" "246", "international upper case of the first letter"},
      {Soundex("Washington"), "W252", "at most three codes"},
  });
}

// Each line is stored with one blank before and one after it, so neighbouring words are two blanks
// apart and a word with its blanks can be told from a part of a longer word.
TEST(CapsTable, BuiltFromLinesWithBlanksAround) {
  CheckAll({
      {BuildCapsTable("iii\r\njr\r\n"), " iii  jr ", "CR LF lines"},
      {BuildCapsTable("iii\njr"), " iii  jr ", "LF lines, last line without an end"},
      {BuildCapsTable("po\r\n\x1A" "junk\r\n"), " po ", "Ctrl-Z ends the file"},
      {BuildCapsTable(""), "", "empty file"},
      {BuildCapsTable("a\n\nb\n"), " a    b ", "an empty line adds two blanks"},
  });
  std::string many;
  // Each line adds 6 characters, " abcd ", so 300 lines make 1800, more than the table holds.
  // After 170 whole entries, 1020 characters, there is room for 5 more, and the closing blank of
  // the next entry is lost.
  for (int i = 0; i < 300; ++i) many += "abcd\r\n";
  std::string table = BuildCapsTable(many);
  // This must stop the test on failure, because substr(1020) throws when the table is shorter than
  // that.
  ASSERT_EQ(table.size(), kCapsTableSize);
  EXPECT_EQ(table.substr(1020), " abcd") << "the last line that does not fit is cut";
}

// Gives each test its own home directory, an unloaded word table and a counter in place of the
// missing-table beep.
class ProperCaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A table loaded by an earlier test would otherwise stay in use, and the file this test writes
    // would not be read.
    FreeCapsTable();
    LoadConfiguration();
    SetCapsTableMissingSignal(&ProperCaseTest::CountMissing);
    missing = 0;
  }
  // The signal goes back to ShortBeep so that later tests do not count into this fixture, and the
  // freed table leaves them nothing from this test's directory.
  void TearDown() override {
    FreeCapsTable();
    SetCapsTableMissingSignal(ShortBeep);
  }
  void WriteTable(const std::string& text) {
    // Binary mode keeps CR LF and LF exactly as given. The temporary stream closes at the end of
    // the statement, so the file is complete before ProperCase can read it.
    std::ofstream(home.Work("ovcaps.tbl"), std::ios::binary) << text;
  }
  static std::string Proper(std::string text, bool all_capitals = false) {
    ProperCase(text, all_capitals);
    return text;
  }
  static void CountMissing() { ++missing; }

  // Static because CountMissing is installed as a plain function and has no object to count in. It
  // therefore outlives a test, and SetUp has to reset it.
  static inline int missing = 0;
  TempHome home;
};

TEST_F(ProperCaseTest, NamesAndAddresses) {
  // The table must exist before the first Proper call, which loads it.
  WriteTable("iii\r\npo\r\nusa\r\n");
  // Letters after a number stay capital as in 10A and 12B, unless they form an ordinal ending:
  // 21ST gives 21st, and 3D counts as an ordinal too. "IIIRD" shows that the table word iii needs
  // a delimiter after it.
  CheckAll({
      {Proper("JOHN MCDONALD III"), "John McDonald III", "table word in capitals, Mc name"},
      {Proper("10A MAIN ST"), "10A Main St", "number with a letter"},
      {Proper("mcdonald"), "McDonald", "mc"},
      {Proper("o'brien"), "O'Brien", "apostrophe second"},
      {Proper("21ST STREET"), "21st Street", "ordinal st"},
      {Proper("2ND AVE"), "2nd Ave", "ordinal nd"},
      {Proper("4TH FLOOR"), "4th Floor", "ordinal th"},
      {Proper("3D FLOOR"), "3d Floor", "short ordinal d"},
      {Proper("APT 12B"), "Apt 12B", "unit letter"},
      {Proper("SMITH^JOHN"), "Smith^John", "the name-split character delimits"},
      {Proper("MARY-ANNE SMITH-JONES"), "Mary-Anne Smith-Jones", "hyphens delimit"},
      {Proper("P.O. BOX 12"), "P.O. Box 12", "initials"},
      {Proper("PO BOX 7, USA"), "PO Box 7, USA", "table words"},
      {Proper("IIIRD"), "Iiird", "a table word matches only whole"},
      {Proper("MC"), "Mc", "mc alone has no third letter"},
      {Proper(""), "", "empty text"},
      {Proper("john mcdonald", true), "JOHN MCDONALD", "all capitals"},
  });
  EXPECT_EQ(missing, 0);
}

// No table is written here. The failed load is remembered like a successful one, so the second
// call gives no further signal, and the Mc rule works without the table.
TEST_F(ProperCaseTest, MissingTableBeepsOnceAndStillCapitalises) {
  EXPECT_EQ(Proper("JOHN SMITH III"), "John Smith Iii");
  EXPECT_EQ(Proper("MCDONALD"), "McDonald");
  EXPECT_EQ(missing, 1) << "loaded at most once per run";
}

TEST_F(ProperCaseTest, TableIsReadOnceUntilFreed) {
  WriteTable("iii\n");
  EXPECT_EQ(Proper("III"), "III");
  // This replaces the file on disk, but the words in memory still hold iii, so JR is treated as an
  // ordinary name until the table is freed.
  WriteTable("jr\n");
  EXPECT_EQ(Proper("JR III"), "Jr III") << "the loaded table stays for the run";
  FreeCapsTable();
  EXPECT_EQ(Proper("JR III"), "JR Iii") << "freed: loaded anew";
}

TEST_F(ProperCaseTest, TableInTheConfiguredDataDirectory) {
  // The directory has to exist first, since opening an output stream does not create it.
  ASSERT_EQ(MakeDirectory("C:\\DATA"), kDosOk);
  std::ofstream(home.root() + "/c/DATA/ovcaps.tbl", std::ios::binary) << "ii\r\n";
  std::ofstream(home.Work("ORVNDA.CFG"), std::ios::binary) << "C:\r\n\\DATA\r\nC\r\n";
  // SetUp loaded the configuration before this file existed, so it must be loaded again before the
  // first Proper call looks for the table.
  LoadConfiguration();
  EXPECT_EQ(Proper("LOUIS II"), "Louis II");
  EXPECT_EQ(missing, 0);
  // The configuration is held in memory for the whole process. Removing the file and loading again
  // keeps the C:\DATA setting from reaching later tests.
  std::filesystem::remove(home.Work("ORVNDA.CFG"));
  LoadConfiguration();
}

// On an 80-column row, 20 characters leave 60, so the title starts at column 30 with 29 columns
// before it and 31 after it.
TEST(ScreenTitle, CentredBetweenDoubleRules) {
  WriteStringAt(2, 9, 7, 1, "old work area text");
  ShowScreenTitle("LIST MANAGER");
  // 3 rules + blank + 12 + blank + 3 rules = 20 characters from column 30.
  const std::string rules(3, '\xCD');
  EXPECT_EQ(ScreenText(30, 2, 20), rules + " LIST MANAGER " + rules);
  EXPECT_EQ(ScreenAttr(30, 2), MakeAttribute(14, 5));
  EXPECT_EQ(ScreenText(2, 9, 18), std::string(18, ' ')) << "work area cleared";
  EXPECT_EQ(ScreenAttr(2, 9), 0);

  // The first title cleared the work area, so it needs new text before the exception for MAIN MENU
  // can be seen.
  WriteStringAt(2, 9, 7, 1, "kept");
  ShowScreenTitle("MAIN MENU");
  EXPECT_EQ(ScreenText(2, 9, 4), "kept") << "the main menu keeps the work area";

  ShowScreenTitle("");
  // Columns 25 to 54 cover the place of the earlier titles, so a leftover character from them
  // would show up here.
  EXPECT_EQ(ScreenText(25, 2, 30), std::string(30, '\xDB'));
  EXPECT_EQ(ScreenAttr(25, 2), MakeAttribute(7, 7));
}
