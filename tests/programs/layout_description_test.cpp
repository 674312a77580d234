// The layout description's lines and the type names of screen 1 behind
// the field type menu.
#include "main/layoutdescription.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/listdata/layout.h"
#include "tests/common/screen/screen_fixture.h"

namespace fs = std::filesystem;

namespace {

// Builds small screen layouts in memory and compares the description text made from them line by
// line. Add appends an optional prompt and its input field to layout_, and List makes the list
// entry whose index definitions refer to those fields by number. Both go to
// LayoutDescriptionLines, so the order of the Add calls sets the field numbers that the index and
// the expected lines use. The last test needs no layout and checks how menu entries map to field
// types.
class LayoutDescriptionTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    for (const char* name : {"ORVND.SCR", "ORVNDFLD.SCR", "QV-MASK.TBL"}) {
      // copy_file without options throws when the target exists, so this relies on a data home
      // that does not hold these files yet.
      fs::copy_file(std::string(ORVENDA_SHARE_DIR) + "/" + name, home_->Work(name));
    }
  }
  void TearDown() override {
    // The layout's fields are freed here for every test, before the base class takes down its own
    // state.
    FreeScreenFields(layout_, 0);
    ScreenTest::TearDown();
  }
  // A prompt label (when not empty) and its input field.
  void Add(const std::string& label, FieldType type, int length, int offset, const std::string& text = "") {
    // With an empty label only the input field is added, which the description reports as having
    // no prompt label.
    if (!label.empty()) {
      DefinitionField prompt;
      prompt.Kind = kTextItem;
      prompt.Text = label;
      AppendScreenField(layout_, prompt);
    }
    DefinitionField field;
    field.Kind = kInputItem;
    field.FieldType = FieldTypeCode(type);
    field.Length = static_cast<std::uint8_t>(length);
    field.RecordOffset = static_cast<std::int16_t>(offset);
    field.Text = text;
    DefinitionField* node = AppendScreenField(layout_, field);
    // The table number is set on the node the layout returned, not on the local field it was made
    // from.
    if (type == FieldType::LookUpField) SetFieldLookupTable(*node, 3);
  }
  static ListEntry List(const std::string& description, char group, const std::string& name) {
    ListEntry entry{};
    entry.Description.Set(description);
    entry.DataDrive = 'C';
    entry.GroupChar = group;
    entry.ListName.Set(name);
    return entry;
  }
  static std::string Pad(std::string text, std::size_t width) {
    // Text longer than the width stays whole, because the size never goes below its own length.
    text.resize(std::max(text.size(), width), ' ');
    return text;
  }

  DefinitionHeader layout_;
};

TEST_F(LayoutDescriptionTest, FieldsIndexesAndListsWithCalculatedFields) {
  layout_.Title = "TEST LAYOUT";
  layout_.FunctionKeyExit = 1;
  // The fields fill the record without holes: 1 + 20 = 21, 21 + 30 = 51, 51 + 8 = 59, 59 + 10 =
  // 69, and 69 + 12 - 1 = 80.
  SetLayoutRecordLength(layout_, 80);
  Add("Name :", FieldType::TextField, 20, 1);
  // A lookup field's length prints in two parts, here 4:26 for 30.
  Add("Code", FieldType::LookUpField, 30, 21);
  Add("Amount", FieldType::NumericField, 8, 51);
  Add("Total", FieldType::CalculatedField, 10, 59, "A*2");
  Add("", FieldType::MatchCodeField, 12, 69);
  ListEntry list = List("First List", 'A', "FIRST");
  // Each entry starts with a field number and a length: {3, 8, 0} prints AMOUNT with 8. The second
  // level stays empty and gets no line, so Tertiary follows Primary directly.
  list.IndexDefinitions[0][0] = {1, 5, 0};
  list.IndexDefinitions[0][1] = {3, 8, 0};
  list.IndexDefinitions[2][0] = {2, 4, 0};
  const std::vector<ListEntry> users = {list, List("Second List", '0', "SECOND")};

  EXPECT_EQ(ovmain::LayoutDescriptionTitles(layout_, list),
            (std::vector<std::string>{"{bLayout Description for: {sFirst List{s{b", "{bLayout Name: TEST LAYOUT{b"}));
  const std::vector<std::string> expected = {
      "Depth       Field Name              Start Length    Type       Variable",
      std::string(80, '-'),
      "  1 " + Pad("NAME :", 35) + "    1     20   Text",
      "  2 " + Pad("CODE", 35) + "   21   4:26   Lookup #3",
      Pad("  3 " + Pad("AMOUNT", 35) + "   51      8   Numeric", 74) + "    A",
      Pad("  4 " + Pad("TOTAL", 35) + "   59     10   Calculated", 74) + "    B",
      "     Formula = A*2",
      "  5 " + Pad("< No Prompt Label Specified >", 35) + "   69     12   Match Code",
      "",
      "                    Total Record Length        80",
      "",
      "Fields used in the index:",
      "{s    Index Level        Label                        Length  {s",
      "  Primary            " + Pad("NAME :", 30) + "    5",
      "                     " + Pad("AMOUNT", 30) + "    8",
      "  Tertiary           " + Pad("CODE", 30) + "    4",
      "",
      "Lists that currently use TEST LAYOUT",
      "List Name                    Filename",
      Pad("First List", 30) + "C:AFIRST",
      Pad("Second List", 30) + "C:0SECOND",
  };
  EXPECT_EQ(ovmain::LayoutDescriptionLines(layout_, list, users, 80), expected);
}

TEST_F(LayoutDescriptionTest, WithoutCalculatedFieldsOrIndexes) {
  layout_.Title = "PLAIN";
  SetLayoutRecordLength(layout_, 2);
  Add("State", FieldType::StateField, 2, 1);
  const ListEntry list = List("Plain List", 'P', "PLAIN");
  const std::vector<std::string> lines = ovmain::LayoutDescriptionLines(layout_, list, {}, 40);
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[0], "Depth       Field Name              Start Length    Type");
  EXPECT_EQ(lines[1], std::string(40, '-'));
  EXPECT_EQ(lines[2], "  1 " + Pad("STATE", 35) + "    1      2   State") << "no variable letter";
  EXPECT_EQ(lines[8], "< No Index Values Specified >");
}

// Screen 1 lists types 1 to 11 and 13 to 17 by name, then the two lists.
TEST_F(LayoutDescriptionTest, ScreenOneNamesTheTypesOfItsEntries) {
  // From entry 12 on the type is one more than the entry (12 gives 13, 16 gives 17). Entries 17
  // and 18 give 0, which has no name to compare.
  const struct {
    int entry;
    int type;
    const char* name;
  } cases[] = {
      {1, 1, "Text"},       {4, 4, "State"},          {11, 11, "Carrier Route"}, {12, 13, "In County Flag"},
      {16, 17, "Calculated"}, {17, 0, ""},            {18, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(ovmain::TypeOfScreenOneEntry(c.entry), c.type);
    if (c.type != 0) {
      EXPECT_EQ(FieldTypeName(static_cast<std::uint8_t>(c.type)), c.name);
    }
  }
}

}  // namespace
