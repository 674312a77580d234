/*
 * Checks how a label design moves between the editor's grid, a chain of items and the files
 * QV86.LAB and QV86FLD.LAB. The fixture supplies an empty label of 35 columns by 5 lines and a
 * small field list; the tests place fields, constants and special items on the grid with the
 * editor's own functions. The grid is then turned into items, stored, and compared byte by byte
 * with records built here, or loaded into a second edit state and compared cell by cell. Positions
 * are given as column then row, but grid.At and grid.Set take row then column.
 */
#include "common/output/labeldef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/listdata/directory.h"
#include "tests/common/screen/screen_fixture.h"

namespace {

// Record sizes in bytes. The header's last byte, the label margin, sits at offset 124.
constexpr std::size_t kHeader = 125;
constexpr std::size_t kField = 106;

// A label header laid out from the label record table: Title string[30]
// at 0, SequenceNext string[7] at 34, the piece and barcode bytes 42-60,
// Left 61, Top 62, Right 63, Bottom 64, frame and colours 6, 15, 0, 1, 7 at
// 65-69, FirstField int16 70, PrinterNumber 77, PageTopMargin int16 82,
// PageLines int16 84, HelpName string[19] at 94 (empty), LabelsAcross int16
// 115, LayoutNumber int16 117, LabelGap 120, Indentation 121, CharsPerInch
// 122, LinesPerInch 123, LabelMargin 124.
struct ExpectedLabel {
  std::string title;
  std::string sequence;
  // The defaults describe the label the fixture sets up, so a test names only what differs from
  // it.
  int width = 35;
  int lines = 5;
  // Number of the first item's record in the field file, counted from 0.
  int first_field = 0;
  int slot = 5;
  int across = 1;
  int layout = 0;
  int gap = 0;
  int indentation = 0;
  int cpi = 10;
  int lpi = 6;
  int margin = 1;
};
// Bytes without an assignment stay 0, so the comparison also proves that the store leaves them 0.
std::vector<std::uint8_t> LabelHeaderBytes(const ExpectedLabel& e) {
  std::vector<std::uint8_t> r(kHeader, 0);
  PutText(r, 0, e.title);
  PutText(r, 34, e.sequence);
  // The window's edges are inclusive: width 35 gives columns 2 to 36, and 5 lines give rows 18 to
  // 22.
  r[61] = 2;
  r[62] = static_cast<std::uint8_t>(23 - e.lines);
  r[63] = static_cast<std::uint8_t>(e.width + 1);
  r[64] = 22;
  r[65] = 6;
  r[66] = 15;
  r[67] = 0;
  r[68] = 1;
  r[69] = 7;
  PutWord(r, 70, e.first_field);
  r[77] = static_cast<std::uint8_t>(e.slot);
  PutWord(r, 115, e.across);
  PutWord(r, 117, e.layout);
  r[120] = static_cast<std::uint8_t>(e.gap);
  r[121] = static_cast<std::uint8_t>(e.indentation);
  r[122] = static_cast<std::uint8_t>(e.cpi);
  r[123] = static_cast<std::uint8_t>(e.lpi);
  r[124] = static_cast<std::uint8_t>(e.margin);
  return r;
}

// An item record: Text string[80] at 0, Length 81, Mask 82, FieldType 83,
// Column 84, Row 85, Color 86, Background 87, RecordOffset int16 88, Kind
// 92, byte 96 lookup table, byte 97 PictureWidth, Next int16 98.
struct ExpectedItem {
  std::string text;
  int kind = 0;
  int column = 1;
  int row = 1;
  int length = 0;
  int color = 0;
  int background = 0;
  // Record number of the next item. The items form a ring, so the last one points back to the
  // first.
  int next = 0;
  int record_offset = 0;
  int field_type = 0;
};
// Color and Background together hold the 16-bit code of the grid cell, high byte in Color. List
// field 2 is 0 and 2; the constant "A", -65, is FFh and BFh.
std::vector<std::uint8_t> ItemBytes(const ExpectedItem& e) {
  std::vector<std::uint8_t> r(kField, 0);
  PutText(r, 0, e.text);
  r[81] = static_cast<std::uint8_t>(e.length);
  r[83] = static_cast<std::uint8_t>(e.field_type);
  r[84] = static_cast<std::uint8_t>(e.column);
  r[85] = static_cast<std::uint8_t>(e.row);
  r[86] = static_cast<std::uint8_t>(e.color);
  r[87] = static_cast<std::uint8_t>(e.background);
  PutWord(r, 88, e.record_offset);
  r[92] = static_cast<std::uint8_t>(e.kind);
  PutWord(r, 98, e.next);
  return r;
}

// Holds the three parts a save needs: the edit state with grid and format, the record screen the
// fields come from, and the header that receives the items.
class LabelDefTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    state_.format.Title = "Test Label";
    state_.format.PrinterNumber = 5;
    state_.format.LayoutNumber = 0;
    state_.format.LabelMargin = 1;
    // The label's geometry goes into the format first, because the grid's geometry is worked out
    // from the format. A test that changes the gap afterwards has to call SetGridGeometry again.
    SetLabelGeometry(state_.format, 35, 5);
    SetGridGeometry(state_);
    // The field list: a caption and a 20-character name field, a caption
    // and a 30-character address field.
    AppendScreenField(fields_, Caption("Name:"));
    // Name takes record positions 11 to 30, so the address starts at 31. Captions count in the
    // ring too, which makes the name field number 2 and the address field number 4 in the tests.
    AppendScreenField(fields_, Input(20, 11));
    AppendScreenField(fields_, Caption("Address"));
    AppendScreenField(fields_, Input(30, 31));
  }
  void TearDown() override {
    // The items hang on the headers as chains and have to be freed explicitly. Items() has often
    // emptied header_ by then.
    FreeScreenFields(fields_, 0);
    FreeScreenFields(header_, 0);
    ScreenTest::TearDown();
  }
  static DefinitionField Caption(const std::string& text) {
    DefinitionField f;
    f.Text = text;
    return f;
  }
  static DefinitionField Input(int length, int offset) {
    DefinitionField f;
    f.Kind = kInputItem;
    f.Length = static_cast<std::uint8_t>(length);
    f.FieldType = 1;
    f.RecordOffset = static_cast<std::int16_t>(offset);
    return f;
  }
  // Types one cell after another to the right. A refused character fails the test but leaves only
  // this helper; the calling test runs on.
  void TypeText(int column, int row, const std::string& text) {
    for (std::size_t k = 0; k < text.size(); ++k) {
      ASSERT_EQ(TypeConstantCharacter(state_, {column + static_cast<int>(k), row}, static_cast<std::uint8_t>(text[k])),
                GridEdit::Done);
    }
  }
  // Converts the grid as a save would, but without files. The items are copied out before the
  // chain is freed, so the result stays valid and header_ is empty for the next call.
  std::vector<DefinitionField> Items() {
    std::vector<DefinitionField> items;
    (void)GridToLabelItems(state_, fields_, header_);
    for (int i = 1; i <= ScreenFieldCount(header_); ++i) items.push_back(*ScreenFieldAt(header_, i));
    FreeScreenFields(header_, 0);
    return items;
  }

  LabelEditState state_;
  DefinitionHeader fields_;
  DefinitionHeader header_;
};

TEST_F(LabelDefTest, ConstantSavesAsOneItemWithTheRecordLayout) {
  TypeText(5, 2, "A");
  // The store fills in the record number; the first format of a new file is record 0.
  int record = -1;
  ASSERT_EQ(StoreLabelFormat(state_, header_, fields_, record, true), 0);
  EXPECT_EQ(record, 0);
  EXPECT_TRUE(state_.saved);
  EXPECT_EQ(ListDirectory.CurrentEntry.LabelDefinition, 0);

  ExpectedLabel label;
  label.title = "Test Label";
  // Comparing the whole file also shows that it holds a single 125-byte record and nothing after
  // it.
  EXPECT_EQ(ReadWorkFile("QV86.LAB"), LabelHeaderBytes(label));
  // Constant "A" at row 2, column 5: Kind 0, Length 1, cell code -65 =
  // FFBFh as Color FFh and Background BFh; the ring of one points at itself.
  ExpectedItem a{"A", 0, 5, 2, 1, 0xFF, 0xBF, 0};
  EXPECT_EQ(ReadWorkFile("QV86FLD.LAB"), ItemBytes(a));
}

// Sets the label fields to recognisable values and looks for each at its fixed offset. Strings
// have their length first: "  1,234" puts 7 at 34 and its text from 35, so the digit 1 is at 37.
// For 16-bit values the low byte comes first.
TEST_F(LabelDefTest, KindFieldsLandAtTheirOffsets) {
  LabelFormat& f = state_.format;
  f.SequenceNext = "  1,234";
  f.PackCountPiece = 1;
  f.SackCountPiece = 2;
  f.SackPackNumberPiece = 3;
  f.StackHeight = " 50";
  f.BarcodeWithDeliveryPoint = 'Y';
  f.MarkCharacter = '#';
  f.Special12On = 'Y';
  f.PieceMarkPiece = 2;
  f.EdgeCodeAfter = '2';
  f.Special10On = 'Y';
  f.BarcodeColumn = 12;
  f.BarcodeLine = 1;
  f.BarcodeType = 'W';
  f.EndorsePiece = 5;
  f.PauseFactor = 4;
  f.DummyLabels = 'Y';
  f.PageTopMargin = 3;
  f.PageLines = 60;
  f.LabelsAcross = 3;
  f.LabelGap = 4;
  f.Indentation = 2;
  f.CharsPerInch = 12;
  f.LinesPerInch = 8;
  f.LabelMargin = 2;
  DefinitionHeader header;
  WriteLabelFormat(f, header);
  std::vector<std::uint8_t> bytes(kHeader);
  EncodeDefinitionHeader(header, bytes);

  struct Case {
    std::size_t offset;
    std::uint8_t value;
    const char* note;
  };
  const Case cases[] = {
      {34, 7, "SequenceNext length"},   {35, ' ', "SequenceNext text"}, {37, '1', "SequenceNext text"},
      {42, 1, "PackCountPiece"},        {43, 2, "SackCountPiece"},      {44, 3, "SackPackNumberPiece"},
      {45, 3, "StackHeight length"},    {47, '5', "StackHeight text"},  {49, 'Y', "BarcodeWithDeliveryPoint"},
      {50, '#', "MarkCharacter"},       {51, 'Y', "Special12On"},       {52, 2, "PieceMarkPiece"},
      {53, '2', "EdgeCodeAfter"},       {54, 'Y', "Special10On"},       {55, 12, "BarcodeColumn"},
      {56, 1, "BarcodeLine"},           {57, 'W', "BarcodeType"},       {58, 5, "EndorsePiece"},
      {59, 4, "PauseFactor"},           {60, 'Y', "DummyLabels"},       {82, 3, "PageTopMargin low"},
      {84, 60, "PageLines low"},        {115, 3, "LabelsAcross low"},   {120, 4, "LabelGap"},
      {121, 2, "Indentation"},          {122, 12, "CharsPerInch"},      {123, 8, "LinesPerInch"},
      {124, 2, "LabelMargin"},          {94, 0, "HelpName empty"},      {65, 6, "no frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(bytes[c.offset], c.value);
  }
  // And back.
  const LabelFormat back = ReadLabelFormat(header);
  EXPECT_EQ(back.SequenceNext, "  1,234");
  EXPECT_EQ(back.StackHeight, " 50");
  EXPECT_EQ(back.BarcodeType, 'W');
  EXPECT_EQ(back.PageLines, 60);
  EXPECT_EQ(back.LabelsAcross, 3);
  EXPECT_EQ(LabelWidth(back), 35);
  // The gap is part of the label's width but takes no text: 35 - 4 = 31.
  EXPECT_EQ(LabelTextWidth(back), 31);
  EXPECT_EQ(LabelLines(back), 5);
}

TEST_F(LabelDefTest, ListFieldTakesItsCaptionCutOrPaddedToThePlacedWidth) {
  // The name field (ring position 2) placed 3 wide, the address field
  // (position 4) 12 wide: "Nam" and "Address_____".
  LockFieldIntoGrid(state_, 2, 3, {1, 1});
  LockFieldIntoGrid(state_, 4, 12, {1, 2});
  const std::vector<DefinitionField> items = Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Text, "Nam");
  EXPECT_EQ(items[0].Kind, kInputItem);
  // Length stays the field's full 20 characters in the record, although only 3 columns were
  // placed; the placed width lives in the text alone.
  EXPECT_EQ(items[0].Length, 20);
  EXPECT_EQ(items[0].RecordOffset, 11);
  // Cell code 2, the field's ring position, split into high and low byte.
  EXPECT_EQ(items[0].Color, 0);
  EXPECT_EQ(items[0].Background, 2);
  EXPECT_EQ(items[1].Text, "Address_____");
  EXPECT_EQ(items[1].Row, 2);
  EXPECT_EQ(items[1].Length, 30);
}

// An item is a run of neighbouring filled cells of the same sort, so one empty cell is enough to
// split a constant, and constants typed side by side can't be told apart after a save.
TEST_F(LabelDefTest, RunsOfCellsBecomeItems) {
  struct Case {
    const char* typed;  // typed from column 1 of row 1; '.' leaves the cell empty
    std::vector<std::string> items;
    const char* note;
  };
  const Case cases[] = {
      {"AB.CD", {"AB", "CD"}, "one empty cell separates two constants"},
      {"ABCD", {"ABCD"}, "touching constants are one"},
      {"A..B", {"A", "B"}, "two empty cells"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Each case needs an empty grid, or cells of the case before would join its runs.
    state_.grid.Clear();
    const std::string typed = c.typed;
    for (std::size_t k = 0; k < typed.size(); ++k) {
      // The dot still uses up a column: in "AB.CD" the C goes to column 4.
      if (typed[k] != '.') TypeText(static_cast<int>(k) + 1, 1, std::string(1, typed[k]));
    }
    std::vector<std::string> texts;
    for (const DefinitionField& item : Items()) texts.push_back(item.Text);
    EXPECT_EQ(texts, c.items);
  }
}

TEST_F(LabelDefTest, SackPackNumberStopsBeforeHighSpecialCharacters) {
  // A sack/pack number directly followed by a sequence item (character 228).
  LockSpecialIntoGrid(state_, std::string(1, '\x10') + "SACK#_PACK#", {1, 1});
  // The number before it fills columns 1 to 12, so the two specials touch at 13 and only the high
  // character separates them.
  LockSpecialIntoGrid(state_, std::string(1, '\xE4') + "      1", {13, 1});
  const std::vector<DefinitionField> items = Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Text, std::string(1, '\x10') + "SACK#_PACK#");
  EXPECT_EQ(items[0].Kind, kSpecialItem);
  EXPECT_EQ(items[0].Length, 12);
  EXPECT_EQ(items[1].Text, std::string(1, '\xE4') + "      1");
  EXPECT_EQ(items[1].Column, 13);
  // Other specials run on across high characters.
  state_.grid.Clear();
  LockSpecialIntoGrid(state_, "[########]", {1, 1});
  LockSpecialIntoGrid(state_, std::string(1, '\xE4') + "      1", {11, 1});
  // The record number fills columns 1 to 10 and the sequence item starts at 11. With no empty cell
  // between them the two are saved as one item.
  EXPECT_EQ(Items().size(), 1u);
}

// The field fills columns 1 to 10 and 11 stays blank, so the search answers 12. A width of 23 ends
// at 34 and fits; 24 would need column 35, the last text column, and gets 0, which means no place.
TEST_F(LabelDefTest, FreeSpanLeavesOneBlankAndNeverTakesTheLastTextColumn) {
  LockFieldIntoGrid(state_, 2, 10, {1, 1});
  struct Case {
    int row;
    int width;
    int expected;
    const char* note;
  };
  const Case cases[] = {
      {1, 5, 12, "one blank after the field"},
      {1, 23, 12, "columns 12 to 34: the run ends before the last text column"},
      {1, 24, 0, "too wide for what is left"},
      {2, 34, 1, "an empty row: 34 of 35 columns"},
      {2, 35, 0, "an item of exactly the text width never fits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(FindFreeSpan(state_.grid, 1, c.row, c.width), c.expected);
  }
  // Such an item lands in column 1 of the row after the current one.
  state_.current_row = 1;
  // Width 35 finds no span in any row, so the fallback applies, and current_row moves along with
  // it.
  EXPECT_EQ(ChooseItemPlace(state_, 0, 35), (GridPosition{1, 2}));
  EXPECT_EQ(state_.current_row, 2);
  // A field that remembers its place goes back there.
  RememberPosition(state_, 4, {7, 3});
  // The remembered place wins over the search for a free span.
  EXPECT_EQ(ChooseItemPlace(state_, 4, 5), (GridPosition{7, 3}));
}

TEST_F(LabelDefTest, DeletingInsideASpecialRemovesAllOfIt) {
  LockSpecialIntoGrid(state_, "[########]", {3, 1});
  TypeText(14, 1, "X");
  // Column 7 lies inside the special in columns 3 to 12; all ten cells go, whichever of them is
  // hit.
  EXPECT_EQ(DeleteCellAt(state_, {7, 1}), GridEdit::Done);
  for (int c = 3; c <= 12; ++c) EXPECT_EQ(state_.grid.At(1, c), 0) << c;
  // Removing a special doesn't pull the row left, so the X keeps its column.
  EXPECT_EQ(state_.grid.At(1, 14), ConstantCell('X'));
  // A list field cell only beeps; a constant cell pulls the row left.
  LockFieldIntoGrid(state_, 2, 5, {1, 2});
  EXPECT_EQ(DeleteCellAt(state_, {2, 2}), GridEdit::Beep);
  // Column 13 is empty at this point; deleting it draws the X from 14 to 13.
  EXPECT_EQ(DeleteCellAt(state_, {13, 1}), GridEdit::Done);
  EXPECT_EQ(state_.grid.At(1, 13), ConstantCell('X'));
  EXPECT_EQ(state_.grid.At(1, 14), 0);
}

TEST_F(LabelDefTest, TypingRefusesFieldsBlockedCellsAndSpecials) {
  LockFieldIntoGrid(state_, 2, 5, {1, 1});
  LockSpecialIntoGrid(state_, "[########]", {1, 2});
  // Row 3, column 1, the cell that position {1, 3} addresses below.
  state_.grid.Set(3, 1, kBlockedCell);
  EXPECT_EQ(TypeConstantCharacter(state_, {2, 1}, 'A'), GridEdit::Beep);
  EXPECT_EQ(TypeConstantCharacter(state_, {2, 2}, 'A'), GridEdit::Beep);
  EXPECT_EQ(TypeConstantCharacter(state_, {1, 3}, 'A'), GridEdit::Beep);
  // Both calls use the same empty row, so the column decides: the pin row character is taken in
  // column 1 and answered with a click in column 5.
  EXPECT_EQ(TypeConstantCharacter(state_, {5, 4}, kPinRowChar), GridEdit::Click);
  EXPECT_EQ(TypeConstantCharacter(state_, {1, 4}, kPinRowChar), GridEdit::Done);
}

TEST_F(LabelDefTest, SavedFormatLoadsBackIntoTheSameGrid) {
  LockFieldIntoGrid(state_, 2, 20, {1, 1});
  LockFieldIntoGrid(state_, 4, 30, {1, 2});
  TypeText(1, 3, "ATTN:");
  // The store writes this count as the label's SequenceNext, and the load brings it back into both
  // places.
  state_.start_count = "     17";
  LockSpecialIntoGrid(state_, std::string(1, '\xE4') + "     17", {20, 4});
  // Copied before the store, so the reloaded grid is compared with what was placed.
  const LabelGrid saved = state_.grid;
  int record = -1;
  ASSERT_EQ(StoreLabelFormat(state_, header_, fields_, record, true), 0);

  DefinitionHeader loaded;
  ASSERT_TRUE(LoadLabelFormat(loaded, record));
  // Two list fields, one constant and the sequence item.
  EXPECT_EQ(ScreenFieldCount(loaded), 4);
  LabelEditState again;
  again.format = ReadLabelFormat(loaded);
  EXPECT_EQ(again.format.SequenceNext, "     17");
  EXPECT_EQ(again.format.Title, "Test Label");
  // The grid's geometry must match the loaded format before the items are laid on it, since where
  // they go depends on text width and gap.
  SetGridGeometry(again);
  LoadLabelFormatToGrid(again, loaded, true);
  EXPECT_EQ(again.grid.cells, saved.cells);
  // Loading also records where each list field stands, so the editor can put it back there later.
  EXPECT_EQ(RememberedPosition(again, 4), (GridPosition{1, 2}));
  EXPECT_EQ(again.start_count, "     17");
  FreeScreenFields(loaded, 0);
}

TEST_F(LabelDefTest, GapMarkersDisappearWhenTheGapIsGone) {
  state_.format.LabelGap = 4;
  SetGridGeometry(state_);
  // A separator and a marker in the gap (text width 31), and the form feed
  // mark that sets Special10On.
  LockSpecialIntoGrid(state_, "\xFE\xFE\xFE", {32, 2});
  // With a gap of 4, text ends at column 31 and the gap is columns 32 to 35.
  LockSpecialIntoGrid(state_, "\xDF", {33, 1});
  TypeText(1, 1, "A");
  int record = -1;
  ASSERT_EQ(StoreLabelFormat(state_, header_, fields_, record, true), 0);

  DefinitionHeader loaded;
  ASSERT_TRUE(LoadLabelFormat(loaded, record));
  LabelEditState with_gap;
  with_gap.format = ReadLabelFormat(loaded);
  SetGridGeometry(with_gap);
  LoadLabelFormatToGrid(with_gap, loaded, true);
  EXPECT_TRUE(with_gap.separator_present);
  EXPECT_TRUE(with_gap.marker_present);
  EXPECT_EQ(with_gap.grid.At(2, 32), SpecialCell(0xFE));

  // The device screen took the gap away: the label is its 31 text columns.
  LabelEditState no_gap;
  no_gap.format = ReadLabelFormat(loaded);
  // The format is changed before the geometry is set and the items are laid out, so the load meets
  // items that lie outside the label.
  no_gap.format.LabelGap = 0;
  SetLabelGeometry(no_gap.format, 31, 5);
  // Set by hand, so that the 0 expected after the load must come from the load.
  no_gap.format.Special10On = 'Y';
  SetGridGeometry(no_gap);
  LoadLabelFormatToGrid(no_gap, loaded, true);
  EXPECT_FALSE(no_gap.separator_present);
  EXPECT_FALSE(no_gap.marker_present);
  EXPECT_EQ(no_gap.format.Special10On, 0);
  EXPECT_EQ(no_gap.grid.At(1, 1), ConstantCell('A'));
  // Looks at the grid's full width and not just the 31 columns, so a separator left beyond the
  // label would be found too. Constants and specials have negative codes; a cleared cell is 0.
  for (int c = 1; c <= kLabelGridColumns; ++c) EXPECT_GE(no_gap.grid.At(2, c), 0) << c;
  FreeScreenFields(loaded, 0);
}

TEST_F(LabelDefTest, ZoneAndPrismItemsShowInTheGapWhenLoadedAgain) {
  state_.format.LabelGap = 4;
  SetGridGeometry(state_);  // text width 31, label width 35
  // Placed inside the text on purpose; the load is what moves it to the gap.
  LockSpecialIntoGrid(state_, "Z", {5, 1});
  LockSpecialIntoGrid(state_, "\xF4-ZIP+4/DP-", {1, 3});
  LockSpecialIntoGrid(state_, "[########]", {1, 2});
  int record = -1;
  ASSERT_EQ(StoreLabelFormat(state_, header_, fields_, record, true), 0);

  DefinitionHeader loaded;
  ASSERT_TRUE(LoadLabelFormat(loaded, record));
  LabelEditState again;
  again.format = ReadLabelFormat(loaded);
  SetGridGeometry(again);
  LoadLabelFormatToGrid(again, loaded, true);
  // The zone digit moves to the first gap column; of the PRISM item only
  // the cells beyond the text width are written, from there on.
  EXPECT_EQ(again.grid.At(1, 5), 0);
  EXPECT_EQ(again.grid.At(1, 32), SpecialCell('Z'));
  EXPECT_EQ(again.grid.At(3, 1), 0);
  EXPECT_EQ(again.grid.At(3, 32), SpecialCell(0xF4));
  EXPECT_EQ(again.grid.At(3, 35), SpecialCell('I'));
  // The record number stays where it was placed.
  EXPECT_EQ(again.grid.At(2, 1), SpecialCell('['));
  FreeScreenFields(loaded, 0);
}

TEST_F(LabelDefTest, EmptyGridSavesNothing) {
  int record = -1;
  // Preset to true so the test sees the store take it back. Storing an empty grid still returns 0,
  // so a caller must look at saved to learn whether a format was written.
  state_.saved = true;
  ASSERT_EQ(StoreLabelFormat(state_, header_, fields_, record, true), 0);
  EXPECT_FALSE(state_.saved);
  EXPECT_EQ(LabelFormatCount(), 0);
}

TEST_F(LabelDefTest, BarcodePicturesClearWithoutTheirNeighbours) {
  // An address block barcode right behind a record number, and its
  // reserved line below; a constant after the picture.
  LockSpecialIntoGrid(state_, "[########]", {1, 1});
  // The picture's text is asked for on a copy, so anything the call changes stays out of the state
  // under test.
  LabelEditState probe = state_;
  const std::string picture = SpecialItemText(probe, kPlaceAddressBlockBarcode);
  ASSERT_EQ(picture.size(), kAddressBlockPictureWidth);
  LockSpecialIntoGrid(state_, std::string(1, '\xDE') + picture.substr(1), {1, 3});
  ReserveBarcodeLine(state_, 3);
  // The picture covers columns 1 to 29. With no blank in between, clearing has to stop by the
  // picture's width, not at the end of the run of cells.
  LockSpecialIntoGrid(state_, "[########]", {30, 3});  // touches the picture's end
  state_.format.BarcodeType = 'W';
  ClearBarcodeCells(state_);
  EXPECT_EQ(state_.format.BarcodeType, 0);
  EXPECT_EQ(state_.grid.At(1, 1), SpecialCell('['));
  for (int c = 1; c <= 29; ++c) EXPECT_EQ(state_.grid.At(3, c), 0) << c;
  EXPECT_EQ(state_.grid.At(3, 30), SpecialCell('['));
  // Row 4 is the line reserved below the barcode in row 3; it must be free again over the label's
  // whole width.
  for (int c = 1; c <= 35; ++c) EXPECT_EQ(state_.grid.At(4, c), 0) << c;
}

TEST_F(LabelDefTest, InsertedLineMovesRowsDown) {
  TypeText(1, 1, "A");
  TypeText(1, 5, "Z");
  // Row 1 and all below move down one: A goes to row 2, and Z, already in the fifth and last row,
  // drops out.
  InsertLabelLine(state_, 1);
  EXPECT_EQ(state_.grid.At(1, 1), 0);
  EXPECT_EQ(state_.grid.At(2, 1), ConstantCell('A'));
  EXPECT_EQ(state_.grid.At(5, 1), 0);  // the last row's content is lost
  InsertLabelLine(state_, 1);          // an empty row: nothing moves
  EXPECT_EQ(state_.grid.At(2, 1), ConstantCell('A'));
}

// Comma and dot both count as separators. One letter makes the whole text 0, so "12a" is 0 and not
// 12, and leading zeros don't change the value.
TEST(SequenceNextTest, ReadersIgnoreBlanksAndSeparators) {
  struct Case {
    const char* text;
    long value;
  };
  const Case cases[] = {{"  1,234", 1234}, {"     17", 17}, {"1234567", 1234567}, {"", 0},
                        {"   ", 0},        {"12a", 0},       {"1.234", 1234},     {"0000012", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SequenceNextValue(c.text), c.value);
  }
}

// The field is 7 characters wide. 999,999 just fits with its comma; 1234567 fits only without.
// Eight digits or a negative number give no text at all, so a caller has to handle the empty
// result.
TEST(SequenceNextTest, WritersGroupWhenItFitsAndNeverCut) {
  EXPECT_EQ(SequenceNextText(1234), std::optional<std::string>("  1,234"));
  EXPECT_EQ(SequenceNextText(999999), std::optional<std::string>("999,999"));
  EXPECT_EQ(SequenceNextText(1234567), std::optional<std::string>("1234567"));
  EXPECT_EQ(SequenceNextText(12345678), std::nullopt);
  EXPECT_EQ(SequenceNextText(-1), std::nullopt);
  EXPECT_EQ(StartCountText("42"), "     42");
}

TEST_F(LabelDefTest, DamagedChainLoadsAsFailure) {
  // A header whose first field lies beyond the field file.
  ExpectedLabel label;
  // The field file below holds one record, number 0, so record 9 can't be read and the load must
  // fail rather than return a label without items.
  label.first_field = 9;
  WriteWorkFile("QV86.LAB", LabelHeaderBytes(label));
  WriteWorkFile("QV86FLD.LAB", ItemBytes({"A", 0, 1, 1, 1}));
  DefinitionHeader loaded;
  EXPECT_FALSE(LoadLabelFormat(loaded, 0));
  EXPECT_FALSE(LoadLabelFormat(loaded, 3));  // no such record
  FreeScreenFields(loaded, 0);
}

}  // namespace
