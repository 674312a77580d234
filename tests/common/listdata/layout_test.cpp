/*
 * Checks the rules for field types, how a field of a layout takes on a new type, and how layouts
 * travel to bytes and files and back. The fixture tests share one header with two text fields, 5
 * and 6 wide, so that a type change meets a width that fits or one that does not. Fields hang on a
 * header as a ring built by AppendScreenField, and the ring has to be given back with
 * FreeScreenFields. The file test saves a layout first, then loads it.
 */
#include "common/listdata/layout.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "common/listdata/fieldtypes.h"
#include "common/screen/masks.h"
#include "tests/common/listdata/layout_fixtures.h"
#include "tests/support/temp_home.h"

namespace {

// Entry i has to carry type code i + 1, so index 0 holds code 1. A rule inserted in the middle
// would shift the later ones and fail here.
TEST(FieldTypeTableTest, EveryTypeHasItsRuleInItsPlace) {
  std::set<std::uint8_t> classes;
  for (std::size_t i = 0; i < kFieldTypeRules.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const FieldTypeRule& rule = kFieldTypeRules[i];
    EXPECT_EQ(FieldTypeCode(rule.Type), i + 1);
    EXPECT_LE(rule.MinWidth, rule.MaxWidth);
    EXPECT_LE(rule.InputClass, 11);
    // A type with a width rule or built only says why it refuses.
    if (rule.BuiltOnly || rule.MinWidth > 0 || rule.MaxWidth < 255) {
      EXPECT_FALSE(rule.WidthMessage.empty());
    }
  }
}

// Codes 0, 31, 249 and 250 are here because they too must get an answer, class 0. Types 16 and 17,
// which the width rules refuse as built, share that class.
TEST(FieldTypeTableTest, InputClassesOfTheTypes) {
  struct Case {
    int type, input_class;
  } cases[] = {{1, 1},  {2, 5},  {3, 3},  {4, 5},  {5, 2},  {6, 2},  {7, 2},  {8, 3},  {9, 2},  {10, 7},
               {11, 1}, {12, 3}, {13, 7}, {14, 7}, {15, 1}, {16, 0}, {17, 0}, {18, 1}, {28, 1}, {29, 1},
               {30, 3}, {0, 0},  {31, 0}, {249, 0}, {250, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(InputClassForType(static_cast<std::uint8_t>(c.type)), c.input_class);
  }
}

TEST(FieldTypeTableTest, WidthRules) {
  struct Case {
    int type, length;
    // Says that the layout has a counter field besides this one. The two rows for type 30 differ
    // in nothing else of their input.
    bool other_counter;
    std::string refusal;  // empty: fits
  } cases[] = {
      {1, 1, false, ""},
      {1, 200, false, ""},
      {4, 2, false, ""},
      {4, 5, false, "State fields must be 2 characters wide"},
      {5, 5, false, ""},
      {5, 9, false, "ZIP Code fields must be 5 characters wide"},
      {6, 9, false, ""},
      {6, 10, false, ""},
      {6, 11, false, "ZIP+4 fields must be 9 or 10 characters"},
      {7, 6, false, ""},
      {7, 8, false, "Date fields must be 6 characters wide"},
      {10, 1, false, ""},
      {10, 2, false, "Boolean fields must be 1 character wide"},
      {11, 4, false, ""},
      {11, 5, false, ""},
      {11, 6, false, "CR fields must be 4 or 5 characters wide"},
      {16, 24, false, "Look Up fields must be built"},
      {17, 10, false, "Math fields must be built"},
      {29, 40, false, ""},
      {29, 41, false, "Match Fields must be less than 40 characters"},
      {30, 6, false, ""},
      {30, 6, true, "Only 1 Counter field is allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " width " + std::to_string(c.length));
    const auto type = static_cast<std::uint8_t>(c.type);
    const auto length = static_cast<std::uint8_t>(c.length);
    EXPECT_EQ(FieldWidthRefusal(length, type, c.other_counter), c.refusal);
    EXPECT_EQ(FieldWidthFits(length, type, c.other_counter), c.refusal.empty());
  }
  // Type 0 breaks the pairing tested above: it does not fit, yet gives no text. A caller that only
  // tests the text for being empty would take it for a fit.
  EXPECT_FALSE(FieldWidthFits(5, 0, false));
  EXPECT_TRUE(FieldWidthRefusal(5, 0, false).empty());
}

class LayoutFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both fields share position 11, which plays no part in these tests; the widths do. The
    // pointers lead into the layout's ring, so they are good only until TearDown frees it.
    text_ = AppendScreenField(layout_, InputField(FieldType::TextField, 11, 5));
    date_ = AppendScreenField(layout_, InputField(FieldType::TextField, 11, 6));
  }
  void TearDown() override { FreeScreenFields(layout_, 0); }
  TempHome home_;
  DefinitionHeader layout_;
  DefinitionField* text_ = nullptr;
  DefinitionField* date_ = nullptr;
};

// A state field must be 2 wide and text_ is 5. The refusal has to leave the field whole, its type
// and its input class both as they were.
TEST_F(LayoutFieldTest, ChangingToATypeOfAnotherWidthKeepsTheOldType) {
  EXPECT_FALSE(ChangeFieldType(layout_, *text_, FieldTypeCode(FieldType::StateField)));
  EXPECT_EQ(text_->FieldType, FieldTypeCode(FieldType::TextField));
  EXPECT_EQ(text_->CharClass, 1);
}

TEST_F(LayoutFieldTest, ChangingToDateSetsItsMaskAndClass) {
  ASSERT_TRUE(ChangeFieldType(layout_, *date_, FieldTypeCode(FieldType::DateField)));
  EXPECT_EQ(date_->FieldType, FieldTypeCode(FieldType::DateField));
  EXPECT_EQ(date_->Mask, kDateFieldMask);
  EXPECT_EQ(date_->CharClass, 2);
}

TEST_F(LayoutFieldTest, OnlyOneCounterField) {
  // The search for another counter has to leave out the field being changed, or text_ would block
  // itself below.
  ASSERT_TRUE(ChangeFieldType(layout_, *text_, FieldTypeCode(FieldType::CounterField)));
  // The counter itself may be changed again; a second one may not be made.
  EXPECT_TRUE(CheckFieldWidthForType(layout_, *text_, FieldTypeCode(FieldType::CounterField)));
  EXPECT_FALSE(ChangeFieldType(layout_, *date_, FieldTypeCode(FieldType::CounterField)));
  EXPECT_EQ(date_->FieldType, FieldTypeCode(FieldType::TextField));
}

TEST_F(LayoutFieldTest, TypeZeroIsRefused) {
  EXPECT_FALSE(ChangeFieldType(layout_, *text_, 0));
}

// Pins the byte positions of the stored records. Numbers lie low byte first: length 0x0123 becomes
// 0x23 at 115 and 0x01 at 116, and layout number 7 becomes 7 and 0 at 117 and 118.
TEST(LayoutKindFieldsTest, LieAtTheirHeaderAndFieldOffsets) {
  DefinitionHeader layout = ZeroDefinitionHeader();
  SetLayoutRecordLength(layout, 0x0123);
  SetLayoutHistoryOn(layout, true);
  layout.LayoutNumber = 7;
  layout.FunctionKeyExit = 1;
  std::array<std::uint8_t, kDefinitionHeaderSize> header{};
  EncodeDefinitionHeader(layout, header);
  EXPECT_EQ(header[92], 1);
  EXPECT_EQ(header[115], 0x23);
  EXPECT_EQ(header[116], 0x01);
  EXPECT_EQ(header[117], 7);
  EXPECT_EQ(header[118], 0);
  EXPECT_EQ(header[119], 1);
  const DefinitionHeader back = DecodeDefinitionHeader(header);
  EXPECT_EQ(LayoutRecordLength(back), 0x0123);
  EXPECT_TRUE(LayoutHistoryOn(back));

  DefinitionField field;
  SetFieldLookupTable(field, 12);
  std::array<std::uint8_t, kDefinitionFieldSize> bytes{};
  EncodeDefinitionField(field, bytes);
  EXPECT_EQ(bytes[96], 12);
  EXPECT_EQ(FieldLookupTable(DecodeDefinitionField(bytes)), 12);
}

TEST(LoadListLayoutTest, ReadsTheLayoutFromItsFilePair) {
  TempHome home;
  DefinitionHeader saved = ZeroDefinitionHeader();
  saved.Title = "CUSTOMERS";
  saved.LayoutNumber = -1;
  saved.FirstField = -1;
  SetLayoutRecordLength(saved, 60);
  DefinitionField label;
  label.Text = "Name:";
  AppendScreenField(saved, label);
  DefinitionField name = InputField(FieldType::TextField, 11, 30);
  AppendScreenField(saved, name);
  int record = -1;
  ASSERT_EQ(SaveScreen(saved, record, "QV86.LAY", "QV86FLD.LAY"), 0);
  ASSERT_EQ(record, 0);
  FreeScreenFields(saved, 0);

  DefinitionHeader layout;
  // Read whatever the loaded-screen flag of screen 0 says, and twice over.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(LoadListLayout(layout, 0));
    EXPECT_EQ(layout.Title, "CUSTOMERS");
    EXPECT_EQ(LayoutRecordLength(layout), 60);
    // The second pass loads over a header that already has its fields. The count must stay 2;
    // fields added to the old ring would make it 4.
    EXPECT_EQ(ScreenFieldCount(layout), 2);
    ASSERT_NE(layout.FieldRing, nullptr);
    EXPECT_EQ(layout.FieldRing->Next->RecordOffset, 11);
  }
  // One layout is saved, so 0 is the only number that loads: 5 lies past the end, and -1 is no
  // record.
  EXPECT_FALSE(LoadListLayout(layout, 5));
  EXPECT_FALSE(LoadListLayout(layout, -1));
  FreeScreenFields(layout, 0);
}

TEST(FieldTypeNameTest, FixedNames) {
  EXPECT_EQ(FieldTypeName(12), "Walking Sequence");
  EXPECT_EQ(FieldTypeName(18), "Delivery Address    ");
  EXPECT_EQ(FieldTypeName(27), "Congressional Dist  ");
  EXPECT_EQ(FieldTypeName(28), "PR Urban Name       ");
  EXPECT_EQ(FieldTypeName(29), "Match Code");
  EXPECT_EQ(FieldTypeName(30), "Counter Field");
  EXPECT_EQ(FieldTypeName(0), "");
}

}  // namespace
