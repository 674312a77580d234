// The report engine's routines in process: the number formats of totals,
// the copies the report program takes, the line rules of chapter output,
// and the chapter look-ahead over records that form one item, with the
// lines captured at the tape writer's seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/listdata/datafile.h"
#include "common/listdata/printertable.h"
#include "common/output/devicenames.h"
#include "common/output/labelrun.h"
#include "common/output/reportdef.h"
#include "reports/chapter.h"
#include "reports/reportengine.h"
#include "reports/rept.h"
#include "tests/common/screen/screen_fixture.h"

namespace {

struct FormatCase {
  int format;
  int width;
  double value;
  const char* expected;
  const char* note;
};

// The total formats: whole number, padded with 0's, money, 0 to 3
// decimals, and none (fixed point with as many decimals as the width).
const FormatCase kFormats[] = {
    {1, 6, 1234, "  1234", "whole number"},
    {1, 6, 1234.6, "  1235", "whole number rounds"},
    {1, 3, 12345, "***", "whole number too wide"},
    {2, 6, 42, "000042", "padded with 0's"},
    {3, 10, 1234.5, " $1,234.50", "money"},
    {3, 10, -12.5, "-   $12.50", "money, negative: the sign in its own place"},
    {4, 8, 12345, "  12,345", "0 decimals, grouped, the point dropped"},
    {4, 8, 1234567, "1234,567", "0 decimals: the digit put in front is not grouped"},
    {4, 5, 123, "  123", "0 decimals"},
    {5, 8, 1234.56, " 1,234.6", "1 decimal"},
    {6, 8, 1234.5, "1,234.50", "2 decimals"},
    {7, 9, 12.3456, "   12.346", "3 decimals"},
    {0, 5, 12.5, "12.50", "no format: cut to the width"},
};

TEST(ReportTotalsTest, TotalFormatsFollowTheirTable) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(FormatTotalValue(static_cast<std::uint8_t>(c.format), c.width, c.value), c.expected);
  }
}

TEST(ReportCopiesTest, CopiesAreOneTo255) {
  struct Case {
    const char* answer;
    bool taken;
    int copies;
  } cases[] = {{"", true, 1}, {"0", true, 1}, {"-3", true, 1}, {"3", true, 3}, {" 255", true, 255}, {"256", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    int copies = 0;
    EXPECT_EQ(rept::CopiesFromAnswer(c.answer, copies), c.taken);
    if (c.taken) {
      EXPECT_EQ(copies, c.copies);
    }
  }
}

struct RuleCase {
  const char* line;
  const char* expected;
  const char* note;
};

const RuleCase kRules[] = {
    {"", "", "an empty line stays"},
    {"<I><D>", "<I><D>", "only codes: left alone"},
    {"@head = Text\t\t", "@head = Text", "trailing tabs go"},
    {"Text\t\t\vMore", "Text\vMore", "tabs before the vertical tab go"},
    {"<B> bold", "<B>bold", "a blank after > goes"},
    {"x <I><D>y", "x y", "the first <I><D> goes"},
    {"\t\t<I>Includes:one", "\tIncludes:<I>\tone", "includes"},
    {"\t\t<I>Note:two", "\tNote:<I>\ttwo", "notes"},
    {"a\t{b", "ab", "a brace goes with the tab before it"},
    {"a}b", "\tab", "a closing brace puts a tab in front"},
    {"a~b", "a b", "a tilde is a blank"},
    {"Total 12\x81" "50 due", "Total <B>12.50<D> due", "the minus sign of a number"},
};

TEST(ChapterRulesTest, LinesAreRewrittenByTheRules) {
  for (const RuleCase& c : kRules) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(ApplyChapterLineRules(c.line), c.expected);
  }
}

// The chapter engine over records whose first 11 characters of data make
// the item key; lines reach a capture at the tape writer's seam.
class ChapterLookAheadTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Lines().clear();
    InitLabelRun();
    InitReportEngine();
    // A sequence number, the record's first 11 characters, and a count in
    // the total area.
    AppendScreenField(ReportEngine.header, Special("#", 1, 1));
    DefinitionField key;
    key.Kind = kInputItem;
    key.Text = std::string(11, '_');
    key.Length = 11;
    key.RecordOffset = 11;
    key.Column = 12;
    key.Row = 1;
    AppendScreenField(ReportEngine.header, key);
    DefinitionField count = Special("[Total]", 1, kReportLines);
    count.Kind = kTotalItem;
    count.Mask = kTotalCountMask;
    count.Length = 7;
    count.KindFields[1] = kWholeNumberTotal;
    AppendScreenField(ReportEngine.header, count);
    ReportLayout layout;
    layout.HeaderLines = 0;
    layout.BodyDepth = 1;
    layout.TotalsLine = kReportLines;
    layout.Width = 40;
    layout.PageLines = 66;
    WriteReportLayout(layout, ReportEngine.header);
    PrepareReportDefinition();
    ReportEngine.tagged_text = true;
    ReportEngine.chapter_mode = true;
    ReportEngine.no_page_breaks = true;
    ReportEngine.sequence_number = 1;
    ReportEngine.last_record = 4;
    LabelRun.tape_output = true;
    PrinterTable.CurrentDeviceName = std::string(kTapeDevice);
    LabelUnit.LabelRunHooks.WriteTapeLabelLine = [](int, std::string_view line) { Lines().emplace_back(line); };
    BeginChapterCopy();
  }
  void TearDown() override {
    LabelUnit.LabelRunHooks = LabelRunHookTable{};
    LabelRun = LabelRunState{};
    FreeScreenFields(ReportEngine.header, 0);
    ReportEngine = ReportEngineState{};
    ScreenTest::TearDown();
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static DefinitionField Special(const std::string& text, int column, int row) {
    DefinitionField f;
    f.Kind = kSpecialItem;
    f.Text = text;
    f.Length = static_cast<std::uint8_t>(text.size());
    f.Column = static_cast<std::uint8_t>(column);
    f.Row = static_cast<std::uint8_t>(row);
    return f;
  }
  // A record whose data starts with the key, given to the engine as read.
  static void Read(const std::string& key, std::uint32_t number) {
    ListDatabase.RecordBuffer.fill(' ');
    std::fill_n(ListDatabase.RecordBuffer.begin(), kListRecordHeaderSize, std::uint8_t{0});
    std::copy(key.begin(), key.end(), ListDatabase.RecordBuffer.begin() + kListRecordHeaderSize);
    ListDatabase.CurrentRecordNumber = number;
    ChapterRecordRead(false);
  }
};

// Three records of one item and a fourth of another: the first two go the
// continuing path (each formats the next record to count its lines), the
// third and fourth start new paragraphs. Each record is numbered and
// counted once.
TEST_F(ChapterLookAheadTest, ContinuingRecordsAreNumberedAndCountedOnce) {
  Read("SAME ITEM 1", 1);
  Read("SAME ITEM 1", 2);
  EXPECT_FALSE(Chapter.count_this_band) << "the first record continued into the second";
  EXPECT_FALSE(Chapter.new_paragraph);
  Read("SAME ITEM 1", 3);
  EXPECT_FALSE(Chapter.count_this_band);
  Read("OTHER ITEM2", 4);
  EXPECT_TRUE(Chapter.count_this_band) << "the third record ended its item";
  EXPECT_TRUE(Chapter.new_paragraph);
  FinishChapterCopy();
  PrintGrandTotals();
  const std::vector<std::string> expected = {
      "        1\tSAME ITEM 1", "        2\tSAME ITEM 1", "        3\tSAME ITEM 1", "        4\tOTHER ITEM2",
      "@line tag = ",          "@NEW PAGE = ",          "      4",
  };
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(ReportEngine.sequence_number, 5);
  EXPECT_EQ(ReportEngine.printed, 4);
}

// A group mark behind a field, with a left margin of 3: the key is all the
// record placed before the mark, margin included, so values that differ
// only in their last characters are different groups.
TEST_F(ChapterLookAheadTest, GroupKeysIncludeTheLeftMargin) {
  FreeScreenFields(ReportEngine.header, 0);
  DefinitionField code;
  code.Kind = kInputItem;
  code.Text = "____";
  code.Length = 4;
  code.RecordOffset = 11;
  code.Column = 1;
  code.Row = 1;
  AppendScreenField(ReportEngine.header, code);
  AppendScreenField(ReportEngine.header, Special("\x15", 5, 1));
  DefinitionField rest = code;
  rest.Text = "___";
  rest.Length = 3;
  rest.RecordOffset = 15;
  rest.Column = 7;
  AppendScreenField(ReportEngine.header, rest);
  ReportLayout layout;
  layout.HeaderLines = 0;
  layout.BodyDepth = 1;
  layout.TotalsLine = kReportLines;
  layout.Width = 20;
  layout.LeftMargin = 3;
  layout.PageLines = 0;
  WriteReportLayout(layout, ReportEngine.header);
  PrepareReportDefinition();
  ReportEngine.tagged_text = false;
  ReportEngine.chapter_mode = false;
  for (const char* data : {"ABCD111", "ABCE222", "ABCE333"}) {
    ListDatabase.RecordBuffer.fill(' ');
    std::fill_n(ListDatabase.RecordBuffer.begin(), kListRecordHeaderSize, std::uint8_t{0});
    std::copy_n(data, 7, ListDatabase.RecordBuffer.begin() + kListRecordHeaderSize);
    PrintReportRecord(false);
  }
  const std::vector<std::string> expected = {"   ABCD  111", "   ABCE  222", "         333"};
  EXPECT_EQ(Lines(), expected);
}

}  // namespace
