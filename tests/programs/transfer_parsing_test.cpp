// Address parsing of the transfer on real-world lines: names split into
// first and last name with prefixes and generational suffixes, city lines
// in their common forms ("CITY ST 12345-6789", commas, a ZIP alone on the
// last label line, a country line), and joins of several pieces. The ZIP
// program is not loaded here, so states come from the two-letter codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/listdata/datafile.h"
#include "transfer/parsing.h"

namespace {

using namespace transfer;

// Lines count from 1 and lie kInputLineWidth bytes apart. Both zero bytes and blanks are cut from
// the end, so an untouched line and a blank one read alike.
std::string Line(const InputBufferBytes& buffer, int k) {
  std::string text(reinterpret_cast<const char*>(buffer.data()) + (k - 1) * kInputLineWidth, kInputLineWidth);
  while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
  return text;
}

class TransferParsing : public ::testing::Test {
 protected:
  // The words are parted by blanks, by CR LF and by a bare LF, and all eight must be found
  // whichever of these follows them.
  void SetUp() override { LoadSuffixTableFrom("JR SR II III\r\nIV MD PHD ESQUIRE\n"); }
  // Parsing is shared state: joins and splits left in it would be applied again by a later test.
  void TearDown() override { Parsing = ParsingState{}; }
};

TEST_F(TransferParsing, SuffixTableWordsAreUpperCaseAndCutToSix) {
  EXPECT_TRUE(IsNameSuffix("jr"));
  EXPECT_TRUE(IsNameSuffix("Esquire")) << "cut to ESQUIR on both sides";
  EXPECT_FALSE(IsNameSuffix("SMITH"));
  EXPECT_EQ(Parsing.Suffixes.size(), 8u);
}

// One row for SplitWords. The size of fields is also the number of fields asked for. With from_end
// the last words fill the last fields and the rest gathers in the first, so "John Q. Public" in
// two fields gives "John Q." and "Public"; without it, the split works from the front.
struct NameCase {
  const char* text;
  bool from_end;
  std::vector<std::string> fields;
  const char* why;
};

TEST_F(TransferParsing, NamesSplitIntoTheirFields) {
  const NameCase cases[] = {
      {"John Smith", true, {"John", "Smith"}, "first and last"},
      {"John Q. Public", true, {"John Q.", "Public"}, "the rest goes first"},
      {"Martin Luther King Jr", true, {"Martin Luther", "King Jr"}, "a suffix stays with the surname"},
      {"Henry Ford II,", true, {"Henry", "Ford II"}, "a trailing comma goes"},
      {"Jane Doe MD", true, {"Jane", "Doe MD"}, "a degree from the table"},
      {"Mary  Ellen   Jones", true, {"Mary", "Ellen", "Jones"}, "three fields, blanks folded"},
      {"Van Buren Martin", false, {"Van Buren", "Martin"}, "a prefix keeps its surname"},
      {"MC DONALD, RONALD", false, {"MC DONALD", "RONALD"}, "a comma is a blank"},
      {"St John Paul", false, {"St John", "Paul"}, "ST is a prefix"},
      {"Smith, John", false, {"Smith", "John"}, "last name first"},
      {"Cher", true, {"", "Cher"}, "one word fills the last field"},
      {"ZIP 62701-1234", true, {"ZIP", "627011234"}, "a ZIP+4 loses its hyphen"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(SplitWords(c.text, c.fields.size(), c.from_end), c.fields) << c.text;
  }
}

// One row for SplitCityStateZip, where found tells whether a ZIP was recognised, not whether the
// line was split completely. "Anytown 12345" is found although it has no state, and its city keeps
// the whole text. Four digits, as in "BOSTON MA 0210", are no ZIP, so state and ZIP stay empty.
struct CityCase {
  const char* text;
  bool found;
  const char* city;
  const char* state;
  const char* zip;
};

TEST_F(TransferParsing, CityStateZipOfASplit) {
  const CityCase cases[] = {
      {"SPRINGFIELD IL 62701-1234", true, "SPRINGFIELD", "IL", "627011234"},
      {"Springfield, IL 62701", true, "Springfield", "IL", "62701"},
      {"NEW YORK NY 10001", true, "NEW YORK", "NY", "10001"},
      {"SALT LAKE CITY  UT  84101", true, "SALT LAKE CITY", "UT", "84101"},
      {"Anytown 12345", true, "Anytown 12345", "", "12345"},
      {"PARIS FRANCE", false, "PARIS FRANCE", "", ""},
      {"BOSTON MA 0210", false, "BOSTON MA 0210", "", ""},
  };
  for (const CityCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A new result for each row keeps a state or ZIP of the row before from showing up in a row
    // that expects none.
    CityStateZip parsed;
    EXPECT_EQ(SplitCityStateZip(c.text, parsed), c.found);
    EXPECT_EQ(parsed.City, c.city);
    EXPECT_EQ(parsed.State, c.state);
    EXPECT_EQ(parsed.Zip, c.zip);
  }
}

struct LabelCase {
  std::vector<std::string> lines;
  std::vector<std::string> want;  // lines 1 to 6 of a 4-line label
  const char* why;
};

TEST_F(TransferParsing, LabelImagesIntoNameAddressAndCityLines) {
  const LabelCase cases[] = {
      {{"JOHN SMITH", "ACME CORP", "12 MAIN ST", "SPRINGFIELD IL 62701-1234"},
       {"JOHN SMITH", "ACME CORP", "12 MAIN ST", "SPRINGFIELD", "IL", "62701-1234"},
       "four full lines"},
      {{"JOHN SMITH", "12 MAIN ST", "SPRINGFIELD, IL 62701", ""},
       {"JOHN SMITH", "", "12 MAIN ST", "SPRINGFIELD", "IL", "62701"},
       "a blank line at the end"},
      {{"MARY JONES", "PO BOX 7", "CHICAGO IL 60601", "USA"},
       {"MARY JONES", "", "PO BOX 7", "CHICAGO", "IL", "60601"},
       "a country line goes"},
      {{"ANN LEE", "5 ELM ST", "DENVER CO", "80202"},
       {"ANN LEE", "", "5 ELM ST", "DENVER", "CO", "80202"},
       "a ZIP alone takes city and state from the line above"},
      {{"OCCUPANT", "LONDON SW1A 1AA", "", ""},
       {"OCCUPANT", "", "", "LONDON SW1A 1AA", "", ""},
       "no ZIP: the line stays as the city line"},
      {{"", "", "", ""}, {"", "", "", "", "", ""}, "an empty label"},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.why);
    InputBufferBytes buffer{};
    ParseLabelImage(c.lines, 4, buffer);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(Line(buffer, k), c.want[static_cast<std::size_t>(k - 1)]) << "line " << k;
  }
}

TEST_F(TransferParsing, JoinedPiecesAndSplitsWriteTheRecord) {
  InputBufferBytes buffer{};
  // Writes no end mark, so the zero-filled buffer has to supply the bytes after the text.
  const auto put = [&buffer](int line, std::string_view text) {
    std::copy(text.begin(), text.end(), buffer.begin() + (line - 1) * kInputLineWidth);
  };
  // The blanks at the end must not reach the joined name, which has a single blank between "JOHN"
  // and "Q".
  put(1, "JOHN   ");
  put(2, "Q");
  put(3, "PUBLIC");
  put(4, "123-45");
  put(5, "6789");
  ListDatabase.RecordBuffer.fill(' ');
  // Three pieces after a blank; two pieces joined directly.
  Parsing.Joins.push_back({{1, 11, 20}, {{1, 1, 10}, {1, 79, 10}, {1, 157, 10}}});
  Parsing.Joins.push_back({{2, 31, 12}, {{0, 235, 6}, {0, 313, 4}}});
  // A split from the end of a piece of one word: the word goes to the last
  // field, the first stays empty.
  Parsing.Splits.push_back({{1, 157, 20}, {{3, 51, 10}, {4, 61, 10}}});
  SplitFieldsApply(buffer);
  JoinFieldsApply(buffer);
  // The substr offsets count from 0, so 10 is record position 11.
  const std::string record(ListDatabase.RecordBuffer.begin(), ListDatabase.RecordBuffer.begin() + 70);
  EXPECT_EQ(record.substr(10, 20), "JOHN Q PUBLIC       ");
  EXPECT_EQ(record.substr(30, 12), "123-456789  ");
  EXPECT_EQ(record.substr(50, 10), "          ");
  EXPECT_EQ(record.substr(60, 10), "PUBLIC    ");
}

// Separators are optional, and a missing leading zero is supplied: "70405" reads as 07 04 05. A
// width of 6 drops the century. A width of 8 adds one to a two-digit year, 05 becoming 2005 and 80
// becoming 1980. An empty text stays empty.
TEST(TransferDates, MonthFirstDatesTakeTheStoredOrderOfTheirField) {
  const struct {
    const char* text;
    int width;
    const char* stored;
  } cases[] = {
      {"123199", 6, "991231"},     {"12/31/1999", 6, "991231"}, {"12/31/1999", 8, "19991231"},
      {"070405", 8, "20050704"},   {"70405", 6, "050704"},      {"7/04/2005", 8, "20050704"},
      {"010180", 8, "19800101"},   {"", 6, ""},                 {"3/5/91", 6, "910305"},
      {"3/5/1991", 8, "19910305"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReorderMonthFirstDate(c.text, c.width), c.stored);
  }
}

// The order of the parts already fits, so only the year's width changes: "991231" gains its
// century for a width of 8, "19991231" loses it for 6. One-digit months and days are filled up,
// "2005/7/4" giving "20050704".
TEST(TransferDates, YearFirstDatesTakeTheYearWidthOfTheirField) {
  const struct {
    const char* text;
    int width;
    const char* stored;
  } cases[] = {
      {"19991231", 6, "991231"}, {"1999-12-31", 6, "991231"}, {"991231", 8, "19991231"},
      {"050704", 6, "050704"},   {"2005/7/4", 8, "20050704"},  {"", 6, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReorderYearFirstDate(c.text, c.width), c.stored);
  }
}

}  // namespace
