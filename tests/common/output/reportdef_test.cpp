/*
 * Lays items on a character grid and checks what the definition compiler makes of them: the item
 * list, the layout values in the header and the bytes of the saved file pair. The fixture owns an
 * entry layout with three input fields, an empty cell grid and a compile input that points at
 * both, so a test places text or field cells and then compiles. Compiled items are copied out
 * before they are compared. The last two tests need no fixture and check the grouped sequence text
 * and the ruler lines of the form grid print.
 */
#include "common/output/reportdef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/screen/screen_fixture.h"

namespace {

// Size of QV86.RPT when it holds one layout record; the last byte checked below is at offset 124.
constexpr std::size_t kHeader = 125;
// Text in this attribute compiles to plain text items, while kSpecialAttribute makes the same
// cells special or total items.
constexpr std::uint8_t kTextBlue = 0x1F;

class ReportDefTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The layout: "Name:" and a 30-character text field (item 2), "Amount"
    // and a 10-character numeric field (item 4), "Paid" and a masked text
    // field of 8 (item 6, mask 3).
    AppendScreenField(layout_, Caption("Name:"));
    AppendScreenField(layout_, Input(30, 11, 1, 0));
    AppendScreenField(layout_, Caption("Amount"));
    AppendScreenField(layout_, Input(10, 41, 3, 0));
    AppendScreenField(layout_, Caption("Code"));
    AppendScreenField(layout_, Input(8, 51, 1, 0));
    input_.cells = &cells_;
    input_.layout = &layout_;
    input_.header_lines = 2;
    input_.totals_line = 10;
    input_.width = 80;
    input_.sequence = "    1,000";
  }
  void TearDown() override {
    FreeScreenFields(layout_, 0);
    FreeScreenFields(header_, 0);
    ScreenTest::TearDown();
  }
  static DefinitionField Caption(const std::string& text) {
    DefinitionField f;
    f.Text = text;
    return f;
  }
  static DefinitionField Input(int length, int offset, int type, int mask) {
    DefinitionField f;
    f.Kind = kInputItem;
    f.Length = static_cast<std::uint8_t>(length);
    f.FieldType = static_cast<std::uint8_t>(type);
    f.Mask = static_cast<std::uint8_t>(mask);
    f.RecordOffset = static_cast<std::int16_t>(offset);
    f.KindFields = {12, 3, 0};  // total width 12, money format
    return f;
  }
  std::vector<DefinitionField> Compile() {
    // Emptying the header first keeps items of an earlier compile out of the result.
    FreeScreenFields(header_, 0);
    (void)CompileDefinition(input_, header_);
    std::vector<DefinitionField> items;
    // Items are numbered from 1 and copied by value, so the returned vector stays usable after the
    // header's own items are freed.
    for (int i = 1; i <= ScreenFieldCount(header_); ++i) items.push_back(*ScreenFieldAt(header_, i));
    return items;
  }

  DefinitionHeader layout_;
  DefinitionHeader header_;
  DefinitionCells cells_;
  CompileInput input_;
};

TEST_F(ReportDefTest, TextFieldKeepsThePlacedWidthNumericTheLayoutLength) {
  // The arguments are line, column, layout item number and placed width. Item 2 is the
  // 30-character text field and item 4 the 10-character numeric one.
  cells_.PutField(3, 1, 2, 12);
  cells_.PutField(4, 1, 4, 12);
  const auto items = Compile();
  ASSERT_EQ(items.size(), 2U);
  EXPECT_EQ(items[0].Kind, kInputItem);
  EXPECT_EQ(items[0].Length, 12);
  // The caption before the field loses its colon and is filled with underscores to the placed
  // width: "Name" and 8 underscores make 12.
  EXPECT_EQ(items[0].Text, "Name________");
  EXPECT_EQ(items[0].Color, 0xFF);
  EXPECT_EQ(items[0].Background, 0xFE);  // cell code -2
  EXPECT_EQ(items[1].Length, 10);
  // The numeric field shows 12 characters on the page although its Length stays 10.
  EXPECT_EQ(items[1].Text.size(), 12U);
}

TEST_F(ReportDefTest, HeaderLineItemsAreMarkedAndTheBandStartsBelow) {
  cells_.PutText(2, 5, "Line two", kTextBlue);
  cells_.PutText(3, 5, "Body", kTextBlue);
  cells_.PutField(3, 20, 2, 10);
  const auto items = Compile();
  ASSERT_EQ(items.size(), 3U);
  EXPECT_TRUE(ItemInHeader(items[0]));
  EXPECT_FALSE(ItemInHeader(items[1]));
  EXPECT_FALSE(ItemInHeader(items[2]));
  const ReportLayout layout = ReadReportLayout(header_);
  EXPECT_EQ(layout.HeaderLines, 2);
  EXPECT_EQ(layout.TotalsLine, 10);
  EXPECT_EQ(layout.BodyDepth, 1);  // last body line 3 - H
  // Bottom is one more than the body depth, here 1 + 1, and Right is the width of 80 less 1, so
  // both count from 0.
  EXPECT_EQ(layout.Bottom, 2);
  EXPECT_EQ(layout.Right, 79);
  EXPECT_EQ(layout.SequenceNext, "    1,000");
}

TEST_F(ReportDefTest, TotalAreaTakesSumsAveragesCountsAndLabels) {
  cells_.PutField(3, 1, 4, 10);
  cells_.PutText(10, 1, "Totals", kTextBlue);
  cells_.PutField(10, 10, 4, 10);
  cells_.PutText(10, 25, "[Avg]", kSpecialAttribute);
  cells_.PutText(10, 35, "[Total]", kSpecialAttribute);
  const auto items = Compile();
  ASSERT_EQ(items.size(), 5U);
  EXPECT_EQ(items[1].Kind, kTotalItem);
  // A plain label in the total area has mask 0; a placed field becomes a sum, and the bracketed
  // words choose average or count.
  EXPECT_EQ(items[1].Mask, 0);
  EXPECT_EQ(items[1].Text, "Totals");
  EXPECT_EQ(items[2].Kind, kTotalItem);
  EXPECT_EQ(items[2].Mask, kTotalSumMask);
  // The total width is the 12 from the layout field's KindFields, not the placed width of 10.
  EXPECT_EQ(ItemTotalWidth(items[2]), 12);
  EXPECT_EQ(items[3].Mask, kTotalAverageMask);
  EXPECT_EQ(items[3].Text, "[Avg]");
  EXPECT_EQ(items[4].Mask, kTotalCountMask);
  EXPECT_EQ(ItemTotalFormat(items[4]), kWholeNumberTotal);
}

TEST_F(ReportDefTest, SingleCellSpecialsStandAloneAndLongerOnesRun) {
  cells_.PutText(3, 1, "\x15", kSpecialAttribute);   // group break
  cells_.PutText(3, 2, "#SEQ\x1A", kSpecialAttribute); // a run ends at a tab mark
  const auto items = Compile();
  ASSERT_EQ(items.size(), 3U);
  EXPECT_EQ(items[0].Text, "\x15");
  // The run starts in column 2 and its four characters fill columns 2 to 5, which puts the tab
  // mark, an item of its own, in column 6.
  EXPECT_EQ(items[1].Text, "#SEQ");
  EXPECT_EQ(items[2].Text, "\x1A");
  EXPECT_EQ(items[2].Column, 6);
}

TEST_F(ReportDefTest, KindFieldsLandAtTheirOffsets) {
  cells_.PutText(3, 1, "x", kTextBlue);
  ReportLayout layout;
  layout.Title = "Sales";
  layout.PrinterNumber = 5;
  layout.PageLines = 60;
  layout.BottomMarginLines = 3;
  layout.TopMarginLines = 2;
  layout.LeftMargin = 4;
  layout.CharsPerInch = 12;
  layout.LinesPerInch = 8;
  layout.BlankLinesAfter = 1;
  layout.LayoutNumber = 0;
  // The page settings must be in the header before the compile; line counts and width are added
  // from the compile input.
  WriteReportLayout(layout, header_);
  int record = -1;
  bool saved = false;
  ASSERT_EQ(CompileAndSaveDefinition(input_, header_, record, saved), 0);
  EXPECT_TRUE(saved);
  EXPECT_EQ(record, 0);
  const std::vector<std::uint8_t> b = ReadWorkFile("QV86.RPT");
  ASSERT_EQ(b.size(), kHeader);
  std::vector<std::uint8_t> title(31, 0);
  PutText(title, 0, "Sales");
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 31), title);
  // The sequence text is stored with its length in front: 9 at offset 40, then four blanks and
  // "1,000".
  EXPECT_EQ(b[40], 9);
  EXPECT_EQ(std::string(b.begin() + 41, b.begin() + 50), "    1,000");
  EXPECT_EQ(b[61], 2);
  EXPECT_EQ(b[62], 2);
  EXPECT_EQ(b[63], 79);
  EXPECT_EQ(b[64], 2);
  EXPECT_EQ(b[77], 5);
  // Words are stored low byte first; the shift binds tighter than the or, so this reads 2 + 0 x
  // 256.
  EXPECT_EQ(b[82] | b[83] << 8, 2);
  EXPECT_EQ(b[84] | b[85] << 8, 60);
  EXPECT_EQ(b[86] | b[87] << 8, 10);
  EXPECT_EQ(b[88] | b[89] << 8, 3);
  EXPECT_EQ(b[115] | b[116] << 8, 80);
  EXPECT_EQ(b[119], 2);
  EXPECT_EQ(b[120], 1);
  EXPECT_EQ(b[121], 4);
  EXPECT_EQ(b[122], 12);
  EXPECT_EQ(b[123], 8);
  EXPECT_EQ(b[124], 1);
  const std::vector<std::uint8_t> f = ReadWorkFile("QV86FLD.RPT");
  // One text item gives one 106-byte record, with the length-prefixed text at its start and the
  // kind at offset 92.
  ASSERT_EQ(f.size(), 106U);
  EXPECT_EQ(f[0], 1);
  EXPECT_EQ(f[1], 'x');
  EXPECT_EQ(f[92], kTextItem);
}

TEST_F(ReportDefTest, AnEmptiedDefinitionLeavesTheOldPairUntouched) {
  cells_.PutText(3, 1, "x", kTextBlue);
  int record = -1;
  bool saved = false;
  ASSERT_EQ(CompileAndSaveDefinition(input_, header_, record, saved), 0);
  const auto before = ReadWorkFile("QV86FLD.RPT");
  // With no cells left the call still returns 0. The flag is true from the first save, so the
  // check below shows that the second call clears it.
  cells_ = {};
  ASSERT_EQ(CompileAndSaveDefinition(input_, header_, record, saved), 0);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadWorkFile("QV86FLD.RPT"), before);
}

TEST_F(ReportDefTest, FormBuildTakesThePrecedingLabelAndNoTotalArea) {
  input_.build = DefinitionBuild::Form;
  input_.form_length = 12;
  cells_.PutField(11, 1, 2, 6);
  cells_.PutText(11, 10, "[Total]", kSpecialAttribute);
  const auto items = Compile();
  ASSERT_EQ(items.size(), 2U);
  EXPECT_EQ(items[0].Kind, kInputItem);
  // A form keeps the colon of the caption: 5 characters and one underscore fill the placed width
  // of 6.
  EXPECT_EQ(items[0].Text, "Name:_");
  EXPECT_EQ(items[1].Kind, kSpecialItem);
  const ReportLayout layout = ReadReportLayout(header_);
  EXPECT_EQ(layout.BodyDepth, 12);
  EXPECT_EQ(layout.Bottom, 13);
}

// Below a million the number gets its comma and is right-aligned in 8. From a million on the comma
// is dropped, and nine digits make the text longer than 8 rather than lose one.
TEST(ReportSequenceTextTest, GroupedInEightAndNeverCutFromAMillionOn) {
  EXPECT_EQ(ReportSequenceText(1234), "   1,234");
  EXPECT_EQ(ReportSequenceText(999999), " 999,999");
  EXPECT_EQ(ReportSequenceText(1000000), " 1000000");
  EXPECT_EQ(ReportSequenceText(123456789), "123456789");
}

}  // namespace

// The grid print of a form: the numbered ruler, then the "|" ruler on odd
// and the "----+" ruler on even lines with their numbers, after the margin
// and cut to margin + width.
TEST(FormGridLines, RulersAlternateUnderTheNumberedRuler) {
  // Four lines, a margin of 2 and a width of 20 give rows of 22 characters, with the line number
  // standing in the margin.
  const std::vector<std::string> grid = FormGridLines(4, 2, 20);
  ASSERT_EQ(grid.size(), 4u);
  EXPECT_EQ(grid[0], "  1       10        20");
  EXPECT_EQ(grid[1], " 2----+----+----+----+");
  EXPECT_EQ(grid[2], " 3    |    |    |    |");
  EXPECT_EQ(grid[3], " 4----+----+----+----+");
  const std::vector<std::string> wide = FormGridLines(2, 0, 229);
  EXPECT_EQ(wide[0].size(), 150u) << "the rulers end at column 150";
  // Column 150 would carry a "+" as a multiple of 5, but the ruler closes with "|" there. Without
  // a margin the line number overwrites the first two ruler columns.
  EXPECT_EQ(wide[1].substr(146), "---|");
  EXPECT_EQ(wide[1].substr(0, 5), " 2--+");
}
