// OV-LABRP as an operator uses it: batch scripts from OV-MAIN through the
// label program (and the presort) on a freshly installed data home with the
// sample lists, and the program's own routines in process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/output/presortfiles.h"
#include "labels/labrp.h"
#include "tests/support/golden.h"
#include "tests/programs/labrp_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace labrp_test;

// Tests the label program by whole batch runs and, at the end, by direct calls to its parsing and
// text routines. A batch test writes a script into the home, starts the launcher with the script's
// name and then reads the files the run left: printed text goes against golden files, and the
// directory and presort records are read at fixed offsets. Changes to the format or the directory
// header come before Launch, since the run reads them from disk. The exit status is asserted
// first, because the files mean little after a failed run.
TEST_F(LabelProgramRun, BatchLabelsPrintEveryLiveRecordToTheOutfileAndComeBack) {
  PrintFormatToDisk(false);
  PatchHeader(kHistoryEnabledAt, 1);
  WriteFile(home_.root() + "/WEEKLY.SCP",
            "[MAIN]\r\nDO LABELS=1\r\nDO EXIT\r\n[PRINT LABELS]\r\nDO PRINT OUTFILE=LABELS.TXT\r\nDO EXIT\r\n");
  const ChildResult r = Launch({"WEEKLY.SCP"});
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  EXPECT_EQ(HandOverName(), "EXIT") << "back through OV-MAIN's EXIT";
  const std::string labels = ReadFile(Work("LABELS.TXT"));
  ExpectMatchesGolden(labels, "labels/sample-3up.txt");
  const std::string dir = ReadFile(Work("QV-DIR.3"));
  EXPECT_EQ(dir[kScriptActiveAt], 0);
  // Record 0 of the directory is its header, so the first list's entry starts at 188 and its
  // function code is at 188 + 133 = 321.
  EXPECT_EQ(Word(dir, kRecord + kFunctionCodeAt), 0);
  // The status file has the run's line in the labels block.
  const std::vector<std::string> status = DosLines(ReadFile(Work("0PRESORT.INF")));
  ASSERT_GE(status.size(), 15u);
  EXPECT_NE(status[14].find("1,486"), std::string::npos) << status[14];
}

TEST_F(LabelProgramRun, BatchPresortPrintsLabelsInSackOrderWithBreakLabels) {
  PrintFormatToDisk(true);
  WriteFile(home_.root() + "/WEEKLY.SCP",
            "[MAIN]\r\nDO LABELS PRESORT=3-NON\r\nDO EXIT\r\n[PRESORT]\r\nDO CONTINUE\r\n"
            "[PRINT PRESORT]\r\nDO PRINT OUTFILE=PRESORT.TXT\r\nDO EXIT\r\n");
  const ChildResult r = Launch({"WEEKLY.SCP"});
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  EXPECT_EQ(HandOverName(), "EXIT");
  const std::string labels = ReadFile(Work("PRESORT.TXT"));
  EXPECT_NE(labels.find("Sack 1 Follows"), std::string::npos);
  ExpectMatchesGolden(labels, "labels/sample-third-class.txt");
  // EXIT without SAVE keeps the presort files, with no restart point.
  const std::string pre = ReadFile(Work("0PRESORT.PRE"));
  // The fixed offsets read from this record here and in later tests rely on its full size.
  ASSERT_EQ(pre.size(), 512u);
  EXPECT_EQ(Int32At(pre, 176), 0);
  EXPECT_TRUE(fs::exists(Work("0PRESORT.PPF")));
  EXPECT_EQ(Word(ReadFile(Work("QV-DIR.3")), kRecord + kFunctionCodeAt), 0);
}

TEST_F(LabelProgramRun, LeavingWithSaveNoErasesThePresortFilesByName) {
  WriteFile(home_.root() + "/WEEKLY.SCP",
            "[MAIN]\r\nDO LABELS PRESORT=3-NON\r\nDO EXIT\r\n[PRESORT]\r\nDO CONTINUE\r\n"
            "[PRINT PRESORT]\r\nDO EXIT SAVE=N\r\n");
  // The script makes no documentation, so the statement file is planted here to show that it is
  // erased too. The second file shares the prefix of the list's name and would go if the erasing
  // matched only the start of names.
  WriteFile(Work("0PRESORT.P00"), "postage\r\n");
  WriteFile(Work("0PRESORTX.PRE"), "another list's\r\n");
  const ChildResult r = Launch({"WEEKLY.SCP"});
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  for (const char* extension : {".PRE", ".PPF", ".SCK", ".ORD", ".PSL", ".P00"}) {
    EXPECT_FALSE(fs::exists(Work(std::string("0PRESORT") + extension))) << extension;
  }
  EXPECT_TRUE(fs::exists(Work("0PRESORTX.PRE")));
}

// Tenths of a cent of a priced amount ("26.800", "1,234.56").
long MillsOf(std::string text) {
  // Commas go first because stol stops at them: "1,234.56" becomes 1234 and "56".
  std::erase(text, ',');
  const std::size_t point = text.find('.');
  std::string whole = text.substr(0, point), fraction = point == std::string::npos ? "" : text.substr(point + 1);
  // Pads or cuts the fraction to three digits, so "56" counts as 560 and the result is 1,234,560.
  // An amount without a point gets "000".
  fraction.resize(3, '0');
  const bool negative = !whole.empty() && whole[0] == '-';
  // The sign is taken off first so that the fraction adds to the size of the amount: "-1.250"
  // gives 1000 + 250 and then -1250, not -750. The whole part needs at least one digit, as stol
  // throws on an empty string.
  const long value = std::stol(negative ? whole.substr(1) : whole) * 1000 + std::stol(fraction);
  return negative ? -value : value;
}
std::string LastWord(const std::string& line) {
  // Trailing spaces are passed over before the last word is looked for, so "0.176   203.808  "
  // gives "203.808". A blank line gives an empty string, which MillsOf cannot take.
  const std::size_t end = line.find_last_not_of(' ');
  const std::size_t start = line.find_last_of(' ', end);
  return line.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// The postage lines of a documentation between the rate heading and the
// rule under them: each line's charge, and the total below the rule.
void ExpectTotalIsTheSumOfTheLines(const std::string& doc) {
  std::vector<std::string> lines = SplitLines(doc);
  for (std::string& line : lines) {
    // A CR left on the line would become part of the last word: the fraction "34\r" already has
    // three characters, would get no padding and would count as 34 instead of 340.
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  std::size_t at = 0;
  while (at < lines.size() && lines[at].find("Piece    Base Rate        Cost") == std::string::npos &&
         lines[at].find("Piece   Discount Rate        Cost") == std::string::npos) {
    ++at;
  }
  // Without a heading the search ends at lines.size() and fails here. The check also covers the
  // first line the sum reads, two below the heading.
  ASSERT_LT(at + 2, lines.size()) << "no postage lines";
  long sum = 0;
  int priced = 0;
  // Starts past the heading and the line under it and ends at the first rule. Every line between
  // has to end in an amount, since MillsOf throws on a word without digits.
  for (at += 2; at < lines.size() && !lines[at].starts_with("-----"); ++at) {
    sum += MillsOf(LastWord(lines[at]));
    ++priced;
  }
  // Fails when no rule was found or nothing follows it, before the total is read.
  ASSERT_LT(at + 1, lines.size());
  EXPECT_GT(priced, 0);
  const long total = MillsOf(LastWord(lines[at + 1]));
  // Rounds tenths of a cent to the nearest cent, halves up: 203,808 + 5 = 203,813, and dividing
  // and multiplying by 10 gives 203,810, or 203.81. This holds for sums that are not negative.
  EXPECT_EQ(total, (sum + 5) / 10 * 10) << "the total is the sum of the lines to the cent: " << lines[at + 1];
}

// A statement file's date line (12) masked.
std::string MaskStatementDate(std::string text) {
  std::size_t at = 0;
  for (int line = 1; line < 12 && at != std::string::npos; ++line) at = text.find("\r\n", at) + 2;
  const std::size_t end = text.find("\r\n", at);
  if (end != std::string::npos) text.replace(at, end - at, "MMDDYY");
  return text;
}

TEST_F(LabelProgramRun, BatchDocumentationOfEachClassMatchesItsGoldenText) {
  struct Case {
    char mail_class;
    const char* golden;
    const char* statement;  // the .P00 golden, none for Second Class
  } cases[] = {{'1', "labels/documentation-first-class.txt", "labels/postage-first-class.P00"},
               {'2', "labels/documentation-second-class.txt", nullptr},
               {'3', "labels/documentation-third-class.txt", "labels/postage-third-class.P00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    // The class digit completes the presort choice, such as 1-NON. The script documents twice in
    // one run, so that a second statement file has to be made beside the first.
    WriteFile(home_.root() + "/DOC.SCP", std::string("[MAIN]\r\nDO LABELS PRESORT=") + c.mail_class +
                                             "-NON\r\nDO EXIT\r\n[PRESORT]\r\nDO CONTINUE\r\n"
                                             "[PRINT PRESORT]\r\nDO DOCUMENT OUTPUT=5 OUTFILE=DOC.TXT/O\r\n"
                                             "DO DOCUMENT OUTPUT=5 OUTFILE=DOC2.TXT/O\r\nDO EXIT\r\n");
    // All classes share one data home. A .P00 left by First Class would fail the Second Class
    // check that there is none. Removing a name that does not exist is no error.
    for (const char* name : {"DOC.SCP", "0PRESORT.P00", "0PRESORT.P01"}) fs::remove(Work(name));
    const ChildResult r = Launch({"DOC.SCP"});
    ASSERT_EQ(r.status, 0) << r.err << ScreenText();
    EXPECT_EQ(HandOverName(), "EXIT");
    const std::string doc = ReadFile(Work("DOC.TXT"));
    ASSERT_FALSE(doc.empty());
    ExpectMatchesGolden(MaskHeadingDates(doc), c.golden);
    // The highest sack documented; a statement file for each documentation,
    // the second never over the first.
    const std::string pre = ReadFile(Work("0PRESORT.PRE"));
    ASSERT_EQ(pre.size(), 512u);
    EXPECT_GT(Int32At(pre, 185), 0);
    // Second Class writes no statement, so its count stays 0, and the sum of the lines and the
    // statement checks are passed over.
    if (c.statement == nullptr) {
      EXPECT_EQ(pre[206], 0);
      EXPECT_FALSE(fs::exists(Work("0PRESORT.P00")));
      continue;
    }
    ExpectTotalIsTheSumOfTheLines(doc);
    EXPECT_EQ(pre[206], 2);
    const std::string statement = ReadFile(Work("0PRESORT.P00"));
    const std::vector<std::string> lines = DosLines(statement);
    ASSERT_GT(lines.size(), 23u);
    // After 23 fixed lines each rate takes two, so a statement with one rate has 25 lines.
    EXPECT_EQ((lines.size() - 23) % 2, 0u) << "code and pieces pairs";
    ExpectMatchesGolden(MaskStatementDate(statement), c.statement);
    // Both documentations cover the same presort, so the two statements are equal byte for byte.
    EXPECT_EQ(ReadFile(Work("0PRESORT.P01")), statement);
    // The 1,486 pieces of the full label run less 8 are 1,478.
    EXPECT_EQ(Int32At(pre, 201), 1478) << "the documented pieces: all but the 8 non-USPS";
  }
}

TEST_F(LabelProgramRun, BatchTotalsAndSummaryOfEachClassMatchTheirGoldenTexts) {
  for (const char mail_class : {'1', '2', '3'}) {
    SCOPED_TRACE(mail_class);
    // One run writes both reports, so the totals and the summary come from the same presort.
    WriteFile(home_.root() + "/SUM.SCP", std::string("[MAIN]\r\nDO LABELS PRESORT=") + mail_class +
                                             "-NON\r\nDO EXIT\r\n[PRESORT]\r\nDO CONTINUE\r\n"
                                             "[PRINT PRESORT]\r\nDO TOTALS OUTPUT=5 OUTFILE=TOT.TXT/O\r\n"
                                             "DO SUMMARY OUTPUT=5 SHOW=Y OUTFILE=SUM.TXT/O\r\nDO EXIT\r\n");
    fs::remove(Work("SUM.SCP"));
    const ChildResult r = Launch({"SUM.SCP"});
    ASSERT_EQ(r.status, 0) << r.err << ScreenText();
    const std::string name = std::string(mail_class == '1' ? "first" : mail_class == '2' ? "second" : "third");
    ExpectMatchesGolden(MaskHeadingDates(ReadFile(Work("TOT.TXT"))), "labels/totals-" + name + "-class.txt");
    ExpectMatchesGolden(MaskHeadingDates(ReadFile(Work("SUM.TXT"))), "labels/summary-" + name + "-class.txt");
  }
}

// Each destination site's documentation writes a statement file of its
// own, with the SCF entry rate codes: sites 021 and 100 give .P00 and .P01.
TEST_F(LabelProgramRun, EachSiteOfAnScfSiteListGetsItsOwnStatementFile) {
  WriteFile(Work("OVDEST.SCF"), "021 100\r\n");
  WriteFile(home_.root() + "/SITES.SCP", "[MAIN]\r\nDO LABELS PRESORT=3-NON\r\nDO EXIT\r\n[PRESORT]\r\nDO CONTINUE\r\n"
                                           "[PRINT PRESORT]\r\nDO PRESEL=S\r\nDO DOCUMENT OUTPUT=5 OUTFILE=SITES.TXT/O\r\n"
                                           "DO EXIT\r\n");
  const ChildResult r = Launch({"SITES.SCP"});
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  const std::vector<std::string> first = DosLines(ReadFile(Work("0PRESORT.P00")));
  const std::vector<std::string> second = DosLines(ReadFile(Work("0PRESORT.P01")));
  // 23 fixed lines and one pair, so each site has a single rate: its code is at index 23 and its
  // pieces at index 24.
  ASSERT_EQ(first.size(), 25u);
  ASSERT_EQ(second.size(), 25u);
  EXPECT_EQ(first[23], "-20") << "CR walk sequence (row 10) with SCF entry";
  EXPECT_EQ(first[24], "128") << "the CR pieces of 021";
  EXPECT_EQ(second[23], "-20");
  EXPECT_EQ(second[24], "257") << "the CR pieces of 100";
  // Two sites give exactly two files, in step with the count of 2 in the presort record.
  EXPECT_FALSE(fs::exists(Work("0PRESORT.P02")));
  EXPECT_EQ(ReadFile(Work("0PRESORT.PRE"))[206], 2);
  EXPECT_NE(ReadFile(Work("SITES.TXT")).find(" Totals                        Piece   Discount Rate        Cost"),
            std::string::npos);
}

// CATEGORY=POST prices First Class postcards; they pay the 1-ounce rate
// whatever weight the script gives, with no extra ounces.
TEST_F(LabelProgramRun, PostcardsArePricedAtTheWeightTheyAreResetTo) {
  WriteFile(home_.root() + "/CARDS.SCP", "[MAIN]\r\nDO LABELS PRESORT=1-NON\r\nDO EXIT\r\n[PRESORT]\r\nDO CONTINUE\r\n"
                                           "[PRINT PRESORT]\r\nDO DOCUMENT OUTPUT=5 CATEGORY=POST WEIGHT=2.5 "
                                           "OUTFILE=CARDS.TXT/O\r\nDO EXIT\r\n");
  const ChildResult r = Launch({"CARDS.SCP"});
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  const std::string doc = ReadFile(Work("CARDS.TXT"));
  EXPECT_NE(doc.find(" Mailing cost based on the post card rate"), std::string::npos);
  // 1,158 pieces at 0.176 are 203.808. The 0.00 is the part for extra ounces, which stays zero
  // although the script gives a weight of 2.5.
  EXPECT_NE(doc.find(" Presort                    1,158 0.176+0.00=0.176   203.808"), std::string::npos) << doc;
  EXPECT_EQ(doc.find("+0.46="), std::string::npos) << "no extra ounces";
  const std::vector<std::string> statement = DosLines(ReadFile(Work("0PRESORT.P00")));
  ASSERT_GT(statement.size(), 23u);
  EXPECT_EQ(statement[22], "D ");
  EXPECT_EQ(ReadFile(Work("0PRESORT.PRE"))[195], 1) << "the mailing category";
}

// Tools choice 10 has no batch command: the presort by script, then the
// operator's keys (the tools menu, the disk file slot, the page set-up and
// the file name) after the script's end.
TEST_F(LabelProgramRun, ToolsChoiceTenPrintsTheScfAndBmcDistributionSummary) {
  WriteFile(home_.root() + "/SCF.SCP", "[MAIN]\r\nDO LABELS PRESORT=3-NON\r\nDO EXIT\r\n[PRESORT]\r\nDO CONTINUE\r\n"
                                         "[PRINT PRESORT]\r\n");
  // The script ends without an EXIT, so the keys take over in the label program. Nine Downs move
  // from the first tools choice to the tenth, and 5 is the disk file slot. A change in the order
  // of that menu breaks this key list.
  const ChildResult r = Launch({"SCF.SCP"}, "Return F8 Down Down Down Down Down Down Down Down Down Return 5 F2 "
                                            "\"C:SCFSUMRY.TXT\" Return F10 Y Y F10 Y");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  ExpectMatchesGolden(MaskHeadingDates(ReadFile(Work("SCFSUMRY.TXT"))), "labels/scf-summary-third-class.txt");
}

// --- in process ------------------------------------------------------------------

TEST(LabelProgramTest, SackEntriesTakeASackAndAPack) {
  // A blank entry is empty but not valid, which keeps it apart from a bad one. A sack alone gets
  // pack 0, while a colon with nothing after it is refused, and so is a number past the 32-bit
  // range.
  struct Case {
    const char* text;
    bool empty, valid;
    long sack;
    int pack;
  } cases[] = {
      {"", true, false, 0, 0},      {"  ", true, false, 0, 0},    {"12", false, true, 12, 0},
      {"12:3", false, true, 12, 3}, {" 7 ", false, true, 7, 0},   {"12:", false, false, 0, 0},
      {"a", false, false, 0, 0},    {"1:2:3", false, false, 0, 0}, {"99999999999", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const labrp::SackEntry e = labrp::ParseSackEntry(c.text);
    EXPECT_EQ(e.empty, c.empty);
    EXPECT_EQ(e.valid, c.valid);
    // The numbers of a refused entry are not compared, so the parser may leave anything in them.
    if (c.valid) {
      EXPECT_EQ(e.sack, c.sack);
      EXPECT_EQ(e.pack, c.pack);
    }
  }
}

TEST(LabelProgramTest, CountyLinesSetTheRangeByTheirLength) {
  // A short line stands for all ZIP codes that start with it: 021 covers 02100 to 02199, and the
  // two longer lines fall inside that range. The blank fourth line is counted too.
  const CountyZipList list = labrp::ParseCountyTable("021\r\n0214\r\n02138\r\n\r\n");
  EXPECT_EQ(list.Count, 4);
  EXPECT_EQ(list.Lowest, 2100);
  EXPECT_EQ(list.Highest, 2199);
  // 2150 is covered by the three-digit line alone; 2200 is the first code past the range.
  EXPECT_TRUE(ZipInCountyList(list, 2150));
  EXPECT_FALSE(ZipInCountyList(list, 2200));
}

TEST(LabelProgramTest, ZoneFileLinesFollowTheCounts) {
  // The counts differ from one another, so a value written to the wrong line or column shows up.
  SecondClassCountSet c;
  c.office_outside = {5, 6};
  c.same_scf = {7, 8};
  c.zone[0][1] = 1;
  c.zone[0][2] = 2;
  c.zone[1][8] = 9;
  c.outside[0][kWithoutZipPlus4] = 11;
  c.outside[0][kWithZipPlus4] = 12;
  c.outside[3][kAllPieces] = 13;
  c.in_county[0][2][kAllPieces] = 20;
  c.in_county[1][2][kAllPieces] = 30;
  c.office_in_county = {2, 3};
  PresortSummary s;
  s.PieceWeight = 2.0;
  const std::vector<std::string> lines = DosLines(labrp::SecondClassZoneFileText(c, s, "12/27/26"));
  ASSERT_EQ(lines.size(), 69u);  // 25 head lines, the 44 lines from A = 26
  EXPECT_EQ(lines[0], "ORVNDAPSVARS");
  EXPECT_EQ(lines[15], "1");
  // The date is written without its slashes.
  EXPECT_EQ(lines[16], "122726");
  // The piece weight in pounds: 2.0 ounces / 16 = 0.1250.
  EXPECT_EQ(lines[18], "0.1250");
  EXPECT_EQ(lines[24], "1");
  EXPECT_EQ(lines[25], "5 6");    // A: outside delivery office
  EXPECT_EQ(lines[26], "7 8");    // same SCF
  // Zones 1 and 2 share a line, so 1 + 2 = 3. The zones after them take one line each, which puts
  // zone 8 six lines further on.
  EXPECT_EQ(lines[27], "3 0");    // zones 1 and 2
  EXPECT_EQ(lines[33], "0 9");    // zone 8
  EXPECT_EQ(lines[34], "11 11");  // category 0 without ZIP+4
  EXPECT_EQ(lines[35], "12 12");  // kind 1 line holds the ZIP+4 count
  EXPECT_EQ(lines[36], "");
  EXPECT_EQ(lines[46], "13 13");  // outside carrier route
  // 5 + 6 = 11 for the delivery office and 7 + 8 = 15 for the same SCF.
  EXPECT_EQ(lines[49], "11 15");  // office and same-SCF sums
  EXPECT_EQ(lines[50], "2 3");
  // The office pieces come off their own split: 30 - 3 = 27 for split 1 and 20 - 2 = 18 for split
  // 0.
  EXPECT_EQ(lines[51], "27 18");  // in-county split 1 then split 0, less the office pieces
}

}  // namespace
