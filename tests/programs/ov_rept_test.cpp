// OV-REPT and OV-FORMS as an operator uses them: run headless through the
// launcher on a fresh installation with its sample lists and sample
// report, a fixture standing in for OV-MAIN that names the program, a key
// file answering the program's menus and prompts. Definitions beyond the
// sample (reports and forms) are compiled
// from their cells by orv-reportdefs (the editor's compile-and-save) into
// the installation. Printouts go to disk files and are compared with
// golden texts under tests/data/reports (ORVENDA_UPDATE_GOLDEN=1 rewrites
// them).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/launcher_screen.h"
#include "tests/support/golden.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = std::string(ORVENDA_BIN_DIR);
constexpr std::size_t kRecord = 188;
constexpr std::size_t kActiveListAt = 2;
constexpr std::size_t kChapterOutputAt = 105;
constexpr std::size_t kHistoryEnabledAt = 129;
constexpr std::size_t kReportRecord = 125;
constexpr std::size_t kSequenceNextAt = 40;
constexpr std::size_t kStatusFormsLine = 36;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// CR LF lines of a DOS text file.
std::vector<std::string> DosLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", at)) {
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The maintenance list's contacts numbered from the definition's sequence
// number, with their orders and a money total.
constexpr const char* kNumberedContacts =
    "[Numbered Contacts]\n"
    "list = 0MAINT\n"
    "layout = 1\n"
    "slot = 5\n"
    "width = 60\n"
    "header = 1\n"
    "totals = 22\n"
    "page = 0\n"
    "sequence = 999998\n"
    "text = 1 1 Number     Company                      Orders\n"
    "special = 1 2 #\n"
    "field = 12 2 25 Company\n"
    "field = 41 2 4 Orders\n"
    "special = 1 22 [Total]\n"
    "total = 37 22 11 3 Orders\n";

// A chapter of the maintenance list: one paragraph a contact, grouped by
// department, on a page of 6 typeset lines.
constexpr const char* kContactChapter =
    "[Contact Chapter]\n"
    "list = 0MAINT\n"
    "layout = 1\n"
    "slot = 5\n"
    "width = 70\n"
    "header = 0\n"
    "totals = 22\n"
    "page = 6\n"
    "text = 1 1 @dept = \n"
    "field = 10 1 4 Dept\n"
    "special = 14 1 group\n"
    "text = 1 2 @op no = \n"
    "field = 10 2 6 Account No\n"
    "text = 1 3 @body = \n"
    "field = 10 3 25 Company\n";

// A letter to each contact of the maintenance list on a form of 8 lines
// after a top margin line and before a blank line, numbered from the
// definition's sequence number, with the ZIP code's barcode items.
constexpr const char* kNumberedLetter =
    "[Numbered Letter]\n"
    "list = 0MAINT\n"
    "layout = 1\n"
    "slot = 5\n"
    "width = 60\n"
    "form = 8\n"
    "top = 1\n"
    "blanks = 1\n"
    "sequence = 999998\n"
    "text = 1 1 Letter No.\n"
    "special = 12 1 #\n"
    "text = 40 1 Account\n"
    "field = 48 1 6 Account No\n"
    "field = 5 3 25 Company\n"
    "field = 5 4 25 Address\n"
    "field = 5 5 5 ZIP Code\n"
    "special = 5 6 route-barcode\n"
    "text = 5 8 Dear Customer, thank you for your orders.\n";

// A card for each member of the presort list, ended by a form feed: the
// route barcode takes the delivery point digits behind a full ZIP+4.
constexpr const char* kRouteCards =
    "[Route Cards [FF]]\n"
    "list = 0PRESORT\n"
    "layout = 6\n"
    "slot = 5\n"
    "width = 40\n"
    "form = 3\n"
    "field = 1 1 10 First Name\n"
    "field = 12 1 14 Last Name\n"
    "field = 1 2 25 Address\n"
    "special = 1 3 route-barcode\n";

// A form named as a file with a drive and the .VP extension: tagged text
// to that file by default, a tab between the fields.
constexpr const char* kTaggedCards =
    "[C:CARDS.VP]\n"
    "list = 0MAINT\n"
    "layout = 1\n"
    "slot = 5\n"
    "width = 60\n"
    "form = 2\n"
    "text = 1 1 @name = \n"
    "field = 10 1 25 Company\n"
    "special = 36 1 tab\n"
    "field = 37 1 6 Account No\n";

class ReportProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(programs_);
    fs::create_symlink(std::string(ORVENDA_TEST_BIN_DIR) + "/fx_chain_a", programs_ + "/ov-main");
    fs::create_symlink(kBin + "/ov-rept", programs_ + "/ov-rept");
    fs::create_symlink(kBin + "/ov-forms", programs_ + "/ov-forms");
    // The first start installs the suite: the stand-in for OV-MAIN ends at once.
    const ChildResult r = Launch("", "");
    ASSERT_EQ(r.status, 0) << r.err;
  }

  ChildResult Launch(const std::string& keys, const std::string& next = "OV-REPT.EXE") {
    const std::string key_file = home_.root() + "/keys.txt";
    WriteFile(key_file, keys + "\n");
    fs::remove(home_.Work("fxlog.txt"));
    ChildRun run;
    run.argv = {kBin + "/orvenda"};
    run.cwd = home_.root();
    run.env = {{"ORVENDA_HEADLESS", "1"},      {"ORVENDA_PROGRAM_DIR", programs_},
               {"ORVENDA_KEYS", key_file},     {"ORVENDA_VIDEO", std::nullopt},
               {"ORVENDA_HOME", home_.root()}, {"FX_NEXT", next.empty() ? "EXIT" : next}};
    run.timeout_s = 120;
    ChildResult result = RunChildProgram(run);
    EXPECT_FALSE(result.timed_out) << "the run did not end";
    return result;
  }

  // Adds report definitions to the installation as the editor saves them.
  void AddDefinitions(const std::string& source) {
    const std::string path = home_.root() + "/reports.txt";
    WriteFile(path, source);
    ChildRun run;
    run.argv = {kBin + "/orv-reportdefs", path, home_.Work("")};
    run.cwd = home_.root();
    const ChildResult r = RunChildProgram(run);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
  }

  void PatchDirectory(std::size_t at, std::uint8_t value) {
    std::string dir = ReadBinaryFile(home_.Work("QV-DIR.3"));
    ASSERT_GT(dir.size(), at);
    dir[at] = static_cast<char>(value);
    WriteFile(home_.Work("QV-DIR.3"), dir);
  }

  std::string SequenceNext(int record, const char* file = "QV86.RPT") const {
    const std::string rpt = ReadBinaryFile(home_.Work(file));
    const std::size_t at = static_cast<std::size_t>(record) * kReportRecord + kSequenceNextAt;
    if (rpt.size() < at + 10) return "(no record)";
    return rpt.substr(at + 1, static_cast<std::uint8_t>(rpt[at]));
  }

  std::string ScreenText() { return LauncherScreenText(home_.root()); }

  int MainStarts() const { return static_cast<int>(SplitLines(ReadHostText(home_.Work("fxlog.txt"))).size()); }

  TempHome home_;
  std::string programs_ = home_.root() + "/programs";
};

// The sample report of the presort list in ZIP order over positions 130 to
// 200: a line for each state, names by city, subtotals by city and by
// state, the grand total, page breaks with the page header.
TEST_F(ReportProgramRun, SampleReportWithTwoSubtotalLevelsMatchesItsGoldenText) {
  PatchDirectory(kHistoryEnabledAt, 1);
  const ChildResult r = Launch("F2 B A A \"130\" Return \"200\" Return \"C:REPORT.TXT\" Return F10");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  EXPECT_EQ(MainStarts(), 2) << "back to the main menu";
  ExpectMatchesGolden(ReadBinaryFile(home_.Work("REPORT.TXT")), "reports/names-by-state.txt");
  EXPECT_EQ(SequenceNext(0), "       1") << "no sequence item printed: SequenceNext stays";
  // The reports block of the list's status file: the records printed and
  // the sequence.
  const std::vector<std::string> status = DosLines(ReadBinaryFile(home_.Work("0PRESORT.INF")));
  ASSERT_GE(status.size(), 32u);
  EXPECT_EQ(status[30].substr(0, 8), "Reports:");
  EXPECT_NE(status[31].find("       71 ZIP+4"), std::string::npos) << status[31];
}

// Leaving before anything was printed asks first; the question stays on
// the screen while it waits.
TEST_F(ReportProgramRun, LeavingWithoutPrintingAsksFirst) {
  const ChildResult r = Launch("F10");
  EXPECT_NE(r.status, 0) << "the keys ran out at the question";
  EXPECT_NE(ScreenText().find("Do You Wish To Leave Print ?"), std::string::npos) << ScreenText();
  const ChildResult again = Launch("F10 N F10 Y");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(MainStarts(), 2);
}

// Sequence numbers run on over a million and are written back without
// separators, which no longer fit in the field.
TEST_F(ReportProgramRun, SequenceNumbersFromAMillionAreWrittenBackWithoutSeparators) {
  AddDefinitions(kNumberedContacts);
  PatchDirectory(kActiveListAt, 2);
  const ChildResult r = Launch("F2 A A Return \"C:REPORT.TXT\" Return F10");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  const std::vector<std::string> lines = DosLines(ReadBinaryFile(home_.Work("REPORT.TXT")));
  ASSERT_GE(lines.size(), 17u);
  EXPECT_EQ(lines[1].substr(0, 9), "  999,998");
  EXPECT_EQ(lines[15].substr(0, 9), "1,000,012");
  EXPECT_EQ(SequenceNext(1), " 1000013");
}

// Three copies print three whole reports, each with its grand totals.
TEST_F(ReportProgramRun, ThreeCopiesEachEndWithTheirTotals) {
  AddDefinitions(kNumberedContacts);
  PatchDirectory(kActiveListAt, 2);
  const ChildResult r = Launch("F5 \"3\" Return F2 A A Return \"C:REPORT.TXT\" Return F10");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  const std::string text = ReadBinaryFile(home_.Work("REPORT.TXT"));
  EXPECT_EQ(CountOf(text, "Alder Creek Supply Co"), 3u);
  EXPECT_EQ(CountOf(text, "\r\n     15                               $1,919.00\r\n"), 3u) << text;
  EXPECT_EQ(CountOf(text, "Number     Company"), 3u) << "each copy under its page header";
  EXPECT_EQ(CountOf(text, "  999,998"), 1u) << "the numbers go on from copy to copy";
}

// The repeats of the report tools are chosen on the record screen as a
// label run's are: F7 there gives a fixed count, and each record prints
// that many times; row 23 names the count.
TEST_F(ReportProgramRun, AFixedRepeatCountFromTheRecordScreenPrintsEachRecordSoOften) {
  AddDefinitions(kNumberedContacts);
  PatchDirectory(kActiveListAt, 2);
  const ChildResult r = Launch("F8 A F7 \"3\" Return F2 A A Return \"C:REPORT.TXT\" Return");
  EXPECT_NE(r.status, 0) << "the keys run out at the menu";
  const std::string screen = ScreenText();
  EXPECT_NE(LineOfText(screen, 23).find("Use      3 Repeats"), std::string::npos) << screen;
  const std::string text = ReadBinaryFile(home_.Work("REPORT.TXT"));
  EXPECT_EQ(CountOf(text, "Alder Creek Supply Co"), 3u) << text.substr(0, 600);
}

// The repeat window of each program names what it prints.
TEST_F(ReportProgramRun, TheRepeatWindowNamesWhatTheProgramPrints) {
  const struct {
    const char* definitions;
    const char* program;
    const char* keys;
    const char* title;
  } cases[] = {
      {kNumberedContacts, "OV-REPT.EXE", "F8 A", "Repeat Report Lines By"},
      {kNumberedLetter, "OV-FORMS.EXE", "F8 Down Return", "Repeat Forms By"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    AddDefinitions(c.definitions);
    PatchDirectory(kActiveListAt, 2);
    const ChildResult r = Launch(c.keys, c.program);
    EXPECT_NE(r.status, 0) << "the keys run out in the window";
    const std::string screen = ScreenText();
    EXPECT_NE(screen.find(c.title), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Repeat Labels By"), std::string::npos) << screen;
  }
}

// Chapter output: the sequence first, then the chapter file with its tag
// lines, paragraph ends, the footer of a group that runs over the page and
// the closing tags.
TEST_F(ReportProgramRun, ChapterOutputWritesTheTagLines) {
  AddDefinitions(kContactChapter);
  PatchDirectory(kActiveListAt, 2);
  PatchDirectory(kChapterOutputAt, 1);
  // Print without a sequence: message 157, then F6 chooses one.
  const ChildResult r = Launch("F2 Return F6 A A Return F2 Return Return F10");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  ExpectMatchesGolden(ReadBinaryFile(home_.Work("0MAINT.VP")), "reports/contact-chapter.vp");
}

}  // namespace

namespace {

// Three copies of a numbered form: each record's form in every copy, the
// numbers running on from copy to copy past a million, and the next number
// written back without separators.
TEST_F(ReportProgramRun, NumberedFormPrintsThreeCopiesAndWritesTheNextNumberBack) {
  AddDefinitions(kNumberedLetter);
  PatchDirectory(kActiveListAt, 2);
  PatchDirectory(kHistoryEnabledAt, 1);
  const ChildResult r = Launch("F5 \"3\" Return F2 A A Return \"C:LETTER.TXT\" Return F10", "OV-FORMS.EXE");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  EXPECT_EQ(MainStarts(), 2) << "back to the main menu";
  const std::string text = ReadBinaryFile(home_.Work("LETTER.TXT"));
  ExpectMatchesGolden(text, "reports/numbered-letter.txt");
  EXPECT_EQ(DosLines(text).size(), 3u * 15u * 10u) << "every form fed out to its page of 10 lines";
  EXPECT_EQ(SequenceNext(0, "QV86.FRM"), " 1000043");
  // The forms block of the list's status file: the forms printed and the sequence.
  const std::vector<std::string> status = DosLines(ReadBinaryFile(home_.Work("0MAINT.INF")));
  ASSERT_GT(status.size(), kStatusFormsLine + 1);
  EXPECT_EQ(status[kStatusFormsLine].substr(0, 6), "Forms:") << status[kStatusFormsLine];
  EXPECT_NE(status[kStatusFormsLine + 1].find("       45 "), std::string::npos) << status[kStatusFormsLine + 1];
}

// Every form of a form whose name holds [FF] ends with a form feed instead
// of the blank lines to the page length; the route barcode item prints the
// ZIP+4 and the delivery point (the marker is a blank on a disk file).
TEST_F(ReportProgramRun, FormFeedFormsEndEachFormWithAFormFeed) {
  AddDefinitions(kRouteCards);
  const ChildResult r = Launch("F2 A A Return \"C:ROUTES.TXT\" Return F10", "OV-FORMS.EXE");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  const std::string text = ReadBinaryFile(home_.Work("ROUTES.TXT"));
  const std::size_t forms = CountOf(text, "\f");
  EXPECT_GT(forms, 100u);
  EXPECT_EQ(CountOf(text, "\r\n"), 3 * forms) << "three lines a form, no padding";
  std::size_t with_route = 0;
  for (const std::string& line : DosLines(text)) {
    const std::string route = line.substr(line.find_first_not_of('\f') == std::string::npos ? 0 : line.find_first_not_of('\f'));
    if (route.size() == 13 && route[0] == ' ' && route[6] == '-') ++with_route;
  }
  EXPECT_GT(with_route, 0u) << "a full ZIP+4 takes its two delivery point digits:\n" << text.substr(0, 400);
}

// The tools menu prints one alignment form with the definition's own
// texts in place of the record's.
TEST_F(ReportProgramRun, AlignmentFormShowsTheDefinitionsTexts) {
  AddDefinitions(kNumberedLetter);
  PatchDirectory(kActiveListAt, 2);
  const ChildResult r = Launch("F8 Return \"C:SAMPLE.TXT\" Return F10 Y", "OV-FORMS.EXE");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  ExpectMatchesGolden(ReadBinaryFile(home_.Work("SAMPLE.TXT")), "reports/letter-alignment.txt");
  EXPECT_EQ(SequenceNext(0, "QV86.FRM"), " 999,998") << "the alignment form uses no number";
}

// A form whose name is a file name with a drive and .VP writes tagged text
// to that file when the destination's default is taken: no page feed, the
// tab mark as a tab.
TEST_F(ReportProgramRun, AFormNamedAsAVpFileWritesTaggedTextThere) {
  AddDefinitions(kTaggedCards);
  PatchDirectory(kActiveListAt, 2);
  const ChildResult r = Launch("F2 A A Return Return F10", "OV-FORMS.EXE");
  ASSERT_EQ(r.status, 0) << r.err << ScreenText();
  const std::vector<std::string> lines = DosLines(ReadBinaryFile(home_.Work("CARDS.VP")));
  ASSERT_EQ(lines.size(), 2u * 15u) << "two lines a form, nothing fed out";
  EXPECT_EQ(lines[0], "@name =\tAlder Creek Supply Co\t100101") << "a field apart from the text before it is tabbed";
  EXPECT_EQ(lines[1], "");
}

}  // namespace
