// The item lines and number settings both definition tools read from their
// sources.
#include <gtest/gtest.h>

#include <string>

#include "tools/definitionsource.h"

namespace {

using definition_source::ItemKindOf;
using definition_source::ParseItem;
using definition_source::SettingResult;
using definition_source::SourceItem;
using Kind = SourceItem::Kind;

// Feeds source text to the parser and compares what comes back: whole item lines here, then the
// keys that choose an item's kind, then number settings written into a struct. ParseItem needs
// item.kind set beforehand, because the kind decides how many numbers are read before the value.
// So "1 1 20 x" gives a text the value "20 x", while a field would take 20 as its width.
TEST(DefinitionSource, ItemLinesGivePositionWidthFormatAndValue) {
  struct Case {
    Kind kind;
    std::string line;
    // Longest number accepted, in digits: 123456 is refused with 5 and read with 9.
    std::size_t most_digits;
    bool ok;
    int column, row, width, format;
    std::string value;
    const char* note;
  };
  const Case cases[] = {
      {Kind::Field, " 3 2 20  Name ", 5, true, 3, 2, 20, 0, "Name", "a field's caption is trimmed"},
      {Kind::Total, "5 1 10 2 Amount", 9, true, 5, 1, 10, 2, "Amount", "a total has a width and a format"},
      {Kind::Text, "1 4  Dear  Sir ", 5, true, 1, 4, 0, 0, " Dear  Sir ", "a text keeps all but one blank"},
      {Kind::Special, "2 2 zip4-check ", 5, true, 2, 2, 0, 0, "zip4-check", "a special's name is trimmed"},
      {Kind::Text, "1 1 20 x", 5, true, 1, 1, 0, 0, "20 x", "a text has no width"},
      {Kind::Field, "1 1 Name", 5, false, 0, 0, 0, 0, "", "a field without its width"},
      {Kind::Field, "1 1 5", 5, false, 0, 0, 0, 0, "", "a field without a caption"},
      {Kind::Text, "1 1 ", 5, false, 0, 0, 0, 0, "", "a text without text"},
      {Kind::Text, "1", 5, false, 0, 0, 0, 0, "", "no row"},
      {Kind::Field, "-1 1 5 Name", 5, false, 0, 0, 0, 0, "", "a negative column"},
      {Kind::Total, "1 1 5 0 Amount", 9, false, 0, 0, 0, 0, "", "number format 0"},
      {Kind::Total, "1 1 5 8 Amount", 9, false, 0, 0, 0, 0, "", "number format 8"},
      {Kind::Total, "1 1 5 Amount", 9, false, 0, 0, 0, 0, "", "a total without its format"},
      {Kind::Text, "123456 1 x", 5, false, 0, 0, 0, 0, "", "six digits where five are the most"},
      {Kind::Text, "123456 1 x", 9, true, 123456, 1, 0, 0, "x", "six digits where nine are the most"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    SourceItem item;
    item.kind = c.kind;
    // An ASSERT ends the whole test, so the first row with the wrong outcome keeps the later rows
    // from running.
    ASSERT_EQ(ParseItem(c.line, item, c.most_digits), c.ok);
    // The zeros in the rows of refused lines are not compared; nothing is promised about what a
    // failed parse leaves in the item.
    if (!c.ok) continue;
    EXPECT_EQ(item.column, c.column);
    EXPECT_EQ(item.row, c.row);
    EXPECT_EQ(item.width, c.width);
    EXPECT_EQ(item.format, c.format);
    EXPECT_EQ(item.value, c.value);
  }
}

TEST(DefinitionSource, ItemKeysAreTheFourKinds) {
  EXPECT_EQ(ItemKindOf("field"), Kind::Field);
  EXPECT_EQ(ItemKindOf("total"), Kind::Total);
  EXPECT_EQ(ItemKindOf("text"), Kind::Text);
  EXPECT_EQ(ItemKindOf("special"), Kind::Special);
  // Keys are matched with their case, and a key that is no item gives an empty optional.
  EXPECT_FALSE(ItemKindOf("Field").has_value());
  EXPECT_FALSE(ItemKindOf("size").has_value());
}

struct Sample {
  // The two members start with different values, so a write to the wrong one shows.
  int layout = 0;
  int pitch = 10;
};
// Each row pairs a key with a pointer to member; SetNumber writes through it into the struct it is
// given.
constexpr definition_source::NumberSetting<Sample> kSampleSettings[] = {
    {"layout", &Sample::layout},
    {"pitch", &Sample::pitch},
};

TEST(DefinitionSource, NumberSettingsSetTheirMemberOrSayWhatIsWrong) {
  Sample s;
  EXPECT_EQ(definition_source::SetNumber(kSampleSettings, "pitch", " 12 ", 5, s), SettingResult::Ok);
  EXPECT_EQ(s.pitch, 12);
  EXPECT_EQ(s.layout, 0);
  // The whole value must be a number. A partial read of "1x" that stored its 1 would show in the
  // layout check below.
  EXPECT_EQ(definition_source::SetNumber(kSampleSettings, "layout", "1x", 5, s), SettingResult::BadValue);
  EXPECT_EQ(definition_source::SetNumber(kSampleSettings, "layout", "123456", 5, s), SettingResult::BadValue);
  EXPECT_EQ(s.layout, 0);
  EXPECT_EQ(definition_source::SetNumber(kSampleSettings, "colour", "3", 5, s), SettingResult::UnknownKey);
}

}  // namespace
