// Match codes built by their recipes from a record of a small layout, and
// the counter field's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/screen/definitions.h"
#include "transfer/transfer.h"

namespace {

using namespace transfer;

// Three input fields: last name at 4 (16), first name at 20 (12), phone at
// 32 (14); a match code field at 46 (20) holds the recipe.
class ComputedFields : public ::testing::Test {
 protected:
  void SetUp() override {
    // Offsets count from 1 and each field starts where the one before it ends, as in 4 + 16 = 20.
    // Type 29 is the match code, type 30 the counter at 66 to 68.
    const struct { int at, length, type; } fields[] = {{4, 16, 1}, {20, 12, 1}, {32, 14, 1}, {46, 20, 29}, {66, 3, 30}};
    for (const auto& f : fields) {
      DefinitionField field;
      field.Kind = kInputItem;
      field.RecordOffset = static_cast<std::int16_t>(f.at);
      field.Length = static_cast<std::uint8_t>(f.length);
      field.FieldType = static_cast<std::uint8_t>(f.type);
      (void)AppendScreenField(layout, field);
    }
    // The record buffer is shared by all tests, so it is blanked before the three texts go in. Put
    // adds no padding of its own.
    ListDatabase.RecordBuffer.fill(' ');
    Put(4, "Van Der Berg");
    Put(20, "Anna Maria");
    Put(32, "(312) 555-0199");
  }
  void TearDown() override {
    FreeScreenFields(layout, 0);
    ListDirectory.DirHeader.MatchSpaceChar = 0;
  }
  static void Put(int at, std::string_view text) { std::copy(text.begin(), text.end(), ListDatabase.RecordBuffer.begin() + (at - 1)); }
  // Packs each item as two bytes, low byte first, the form in which a field's Text holds its
  // recipe. Item 4 becomes 04 00 and item -3 becomes FD FF.
  std::string Key(const std::vector<std::int16_t>& items) {
    DefinitionField recipe;
    for (const std::int16_t item : items) {
      recipe.Text += static_cast<char>(item & 0xFF);
      recipe.Text += static_cast<char>((item >> 8) & 0xFF);
    }
    return BuildComputedKey(layout, recipe);
  }
  DefinitionHeader layout;
};

TEST_F(ComputedFields, RecipesBuildTheirKeys) {
  // A positive item alone is a record position, so 4, 5, 6 give "Van". A negative item works on
  // the field numbered by the item after it: -3, 1 gives "Berg". In the Soundex row, items 4 and 5
  // first give "Va", which -8, 1 replaces with the code of the whole field: V, then 5 for n, 3 for
  // D, 6 for r.
  const struct {
    std::vector<std::int16_t> items;
    const char* key;
    const char* why;
  } cases[] = {
      {{4, 5, 6}, "Van", "record positions"},
      {{-3, 1, -1, 2}, "BergAnna", "third word of field 1, first of field 2"},
      {{-5, 1, -2, 2}, "Maria", "a word beyond the text adds nothing"},
      {{-6, 1}, "VnDrBrg", "no blanks, no vowels"},
      {{-7, 3}, "3125550199", "digits only"},
      {{4, 5, -8, 1}, "V536", "Soundex replaces what came before"},
      {{4, 0, 5}, "V", "the recipe ends at item 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Key(c.items), c.key);
  }
}

TEST_F(ComputedFields, BlankPositionsTakeTheMatchSpaceCharacter) {
  // Position 7 is the blank between "Van" and "Der", position 4 the V. While MatchSpaceChar is 0
  // the blank stays a blank.
  EXPECT_EQ(Key({7, 4}), " V");
  ListDirectory.DirHeader.MatchSpaceChar = '_';
  EXPECT_EQ(Key({7, 4}), "_V");
}

TEST_F(ComputedFields, MatchCodeAndCounterFieldsAreFilled) {
  // This lookup goes by the record offset 46, whereas recipes number the fields 1, 2, 3.
  DefinitionField* match = FindFieldByNumber(layout, 46);
  ASSERT_NE(match, nullptr);
  // The length 8 is needed because the recipe contains zero bytes, at which a plain literal would
  // end. The items are -1, 1, -6, 2, giving "Van" and "nnMr", filled with blanks to the field's 20
  // characters.
  match->Text = std::string("\xFF\xFF\x01\x00\xFA\xFF\x02\x00", 8);  // word 1 of field 1, field 2 without vowels
  FillComputedFields(layout);
  EXPECT_EQ(std::string(ListDatabase.RecordBuffer.begin() + 45, ListDatabase.RecordBuffer.begin() + 65), "VannnMr             ");
  ASSERT_TRUE(LayoutHasFieldType(layout, 30));
  const DefinitionField* counter = FindCounterField(layout);
  ASSERT_NE(counter, nullptr);
  FillCounterField(*counter, 1234);
  EXPECT_EQ(std::string(ListDatabase.RecordBuffer.begin() + 65, ListDatabase.RecordBuffer.begin() + 68), "234") << "the rightmost digits";
  FillCounterField(*counter, 7);
  EXPECT_EQ(std::string(ListDatabase.RecordBuffer.begin() + 65, ListDatabase.RecordBuffer.begin() + 68), "  7");
}

}  // namespace
