// The bytes of a transfer saveset as the saveset files lay them out: the
// 125-byte header of QV86.TRN with the source kind's fields, and the
// 106-byte value records of QV86FLD.TRN.
#include <gtest/gtest.h>

#include <array>

#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"
#include "transfer/parsing.h"
#include "transfer/transfer.h"

namespace {

using namespace transfer;

// Encodes a filled saveset, checks single bytes at fixed offsets, then decodes the same bytes. The
// offsets matter on their own: a round trip alone would still pass if encoder and decoder moved a
// field together.
TEST(TransferSavesets, HeaderKeepsTheSourceSettingsAtTheirOffsets) {
  TransferSpecification saveset;
  saveset.Title = SavesetTitle("Contacts CSV", "Business Contacts Demo");
  saveset.SourceType = kDelimitedText;
  saveset.SourceRecordLength = 1560;
  saveset.Delimiter = ';';
  saveset.JoinCount = 2;
  saveset.SplitCount = 3;
  saveset.LayoutNumber = 5;
  // The two bytes differ, so the checks at 123 and 124 show that the low byte comes first.
  saveset.SourceLayoutNumber = 0x0102;
  std::array<std::uint8_t, kDefinitionHeaderSize> bytes{};
  EncodeDefinitionHeader(HeaderFromSaveset(saveset), bytes);
  EXPECT_EQ(bytes[0], 59) << "27 + 5 + 27 characters";
  std::string source = "Contacts CSV", destination = " Business Contacts Demo";
  // Both names are padded to 27 characters, the destination with its leading blank counted in,
  // which gives the 59 of the length byte.
  source.resize(27, ' ');
  destination.resize(27, ' ');
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 60), source + " ->  " + destination);
  EXPECT_EQ(bytes[60], ';');
  EXPECT_EQ(bytes[70], 0xFF) << "FirstField -1 before saving";
  EXPECT_EQ(bytes[71], 0xFF);
  EXPECT_EQ(bytes[78], 2) << "JoinCount";
  EXPECT_EQ(bytes[79], 0) << "LabelLines only for label image text";
  EXPECT_EQ(bytes[91], 0) << "not deleted";
  // A 16-bit value with its low byte first: 1560 is 0618h, so 18h stands at 115 and 06h at 116.
  EXPECT_EQ(bytes[115] | bytes[116] << 8, 1560);
  EXPECT_EQ(bytes[117] | bytes[118] << 8, 5);
  EXPECT_EQ(bytes[120], kDelimitedText);
  EXPECT_EQ(bytes[122], 3) << "SplitCount";
  EXPECT_EQ(bytes[123], 0x02);
  EXPECT_EQ(bytes[124], 0x01);

  const TransferSpecification back = SavesetFromHeader(DecodeDefinitionHeader(bytes));
  EXPECT_EQ(back.SourceType, kDelimitedText);
  EXPECT_EQ(back.SourceRecordLength, 1560);
  EXPECT_EQ(back.Delimiter, ';');
  EXPECT_EQ(back.SplitCount, 3);
  EXPECT_EQ(back.SourceLayoutNumber, 0x0102);
}

TEST(TransferSavesets, ValueRecordsHoldPositionsInTheirBytes) {
  TransferValue value;
  value.Text = "Last Name";
  value.Length = 16;
  value.Mask = 3;
  value.FieldType = kMonthFirstDateType;
  // 013Bh is 315, more than one byte holds, so a lost high byte would show at offset 85 and again
  // after decoding.
  value.DestinationOffset = 0x013B;
  value.DestinationWidth = 16;
  // An offset of -1 marks a value that is a constant and not taken from the source record. It must
  // come back signed, as -1 and not 65535.
  value.RecordOffset = -1;
  std::array<std::uint8_t, kDefinitionFieldSize> bytes{};
  EncodeDefinitionField(FieldFromValue(value), bytes);
  EXPECT_EQ(bytes[0], 9);
  EXPECT_EQ(bytes[81], 16) << "Length";
  EXPECT_EQ(bytes[82], 3) << "Mask";
  EXPECT_EQ(bytes[83], 200) << "a month-first date";
  EXPECT_EQ(bytes[84], 0x3B);
  EXPECT_EQ(bytes[85], 0x01);
  EXPECT_EQ(bytes[86], 16) << "DestinationWidth";
  EXPECT_EQ(bytes[88], 0xFF) << "a constant";
  EXPECT_EQ(bytes[89], 0xFF);
  EXPECT_EQ(bytes[92], 0) << "the other bytes are 0";
  const TransferValue back = ValueFromField(DecodeDefinitionField(bytes));
  EXPECT_EQ(back.DestinationOffset, 0x013B);
  EXPECT_EQ(back.RecordOffset, -1);
  EXPECT_EQ(back.Text, "Last Name");
}

// Join and split files: a saveset with a piece key names them by the key
// (a letter first), so they never meet the all-digit names that older
// savesets take from their record number.
TEST(TransferSavesets, PieceListFilesAreNamedByKeyOrRecord) {
  TransferSpecification keyed;
  keyed.PieceKey = 1;
  EXPECT_EQ(PieceListFileName(keyed, 7, true, 2), "QV86CON.A02");
  keyed.PieceKey = 36 + 11;
  EXPECT_EQ(PieceListFileName(keyed, 7, false, 5), "QV86TRN.BA5");
  keyed.PieceKey = 26 * 36;
  EXPECT_EQ(PieceListFileName(keyed, 0, false, 1), "QV86TRN.ZZ1");
  const TransferSpecification old;
  EXPECT_EQ(PieceListFileName(old, 7, true, 2), "QV86CON.072");
  EXPECT_EQ(PieceListFileName(old, 42, false, 1), "QV86TRN.421");

  TransferSpecification saveset;
  // 300 does not fit in one byte, so both bytes of the key have to be stored.
  saveset.PieceKey = 300;
  std::array<std::uint8_t, kDefinitionHeaderSize> bytes{};
  EncodeDefinitionHeader(HeaderFromSaveset(saveset), bytes);
  EXPECT_EQ(bytes[80] | bytes[81] << 8, 300);
  EXPECT_EQ(SavesetFromHeader(DecodeDefinitionHeader(bytes)).PieceKey, 300);
}

// The lists written for a saveset come back whole, also when a purge of
// the transfer formats has given the saveset another record number.
TEST(TransferSavesets, PieceListsSurviveARenumbering) {
  TempHome home;
  // Parsing is shared state that the list writer and reader both work on, so it is emptied before,
  // between and after.
  Parsing = ParsingState{};
  // A list is a head and its pieces, each given as flag, start and length. In the file these stand
  // at offsets 0, 2 and 4 of a 14-byte node, the head first.
  Parsing.Joins.push_back({{6, 59, 16}, {{0, 49, 16}, {1, 36, 12}}});
  Parsing.Splits.push_back({{1, 1, 30}, {{4, 47, 12}, {6, 59, 16}}});
  Parsing.Splits.push_back({{0, 79, 40}, {{10, 124, 16}}});
  TransferSpecification saveset;
  // Key 12 gives 11 = 0 * 36 + 11, so the join file ends in AB1 whatever the record number is.
  saveset.PieceKey = 12;
  saveset.JoinCount = 1;
  saveset.SplitCount = 2;
  ASSERT_TRUE(WriteSavesetPieceLists(saveset, 9));
  const std::string join = ReadHostText(home.Work("QV86CON.AB1"));
  ASSERT_EQ(join.size(), 3 * kPieceNodeSize) << "head and two pieces of 14 bytes";
  EXPECT_EQ(join[0], 6);
  EXPECT_EQ(join[2], 59);
  EXPECT_EQ(join[4], 16);
  EXPECT_EQ(join[14 + 2], 49);
  EXPECT_EQ(join[28], 1) << "the second piece comes after a blank";

  // Emptied so that what is found below can only come from the files. Reading under record 3 what
  // was written under record 9 works because the key names the files; the counts in the saveset
  // tell how many lists to expect.
  Parsing = ParsingState{};
  ReadSavesetPieceLists(saveset, 3);
  ASSERT_EQ(Parsing.Joins.size(), 1u);
  ASSERT_EQ(Parsing.Joins[0].Nodes.size(), 2u);
  EXPECT_EQ(Parsing.Joins[0].Nodes[1].Start, 36);
  ASSERT_EQ(Parsing.Splits.size(), 2u);
  EXPECT_EQ(Parsing.Splits[0].Head.Flag, 1);
  EXPECT_EQ(Parsing.Splits[0].Nodes[1].Start, 59);
  EXPECT_EQ(Parsing.Splits[1].Nodes[0].Length, 16);
  Parsing = ParsingState{};
}

}  // namespace
