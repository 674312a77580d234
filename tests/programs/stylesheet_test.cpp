// The style-sheet tag picker: the tags a style sheet offers, and F7 in the
// definition editor putting the picked tag at the start of the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/listdata/directory.h"
#include "common/output/reportdef.h"
#include "definitions/editor.h"
#include "definitions/stylesheet.h"
#include "tests/common/screen/screen_fixture.h"

namespace definitions {
namespace {

// A style sheet: the format byte, then tag records of 222 bytes from 438.
std::string StyleSheetBytes(const std::vector<std::string>& names) {
  // The zero fill reaches exactly to kFirstTagRecord, so the first record appended below lands
  // where the reader looks for it. With no names the result is a sheet that ends before its first
  // record.
  std::string bytes(kFirstTagRecord, '\0');
  bytes[0] = static_cast<char>(kStyleSheetFormat);
  for (const std::string& name : names) {
    std::string record(kTagRecordSize, '\0');
    // The replaced span and the inserted text have the same length, so the record keeps its
    // kTagRecordSize bytes. A short name such as "first" leaves zero bytes after it.
    record.replace(0, std::min(name.size(), kTagNameBytes), name.substr(0, kTagNameBytes));
    bytes += record;
  }
  return bytes;
}

TEST(StyleSheetTags, GeneratedTagsAndBodyTextAreNotOffered) {
  const struct {
    std::vector<std::string> names;
    std::vector<std::string> tags;
    const char* note;
  } cases[] = {
      {{"subhead", "Z_FOOTER", "Body Text", "headline"}, {"Headline", "Subhead"}, "Z_ and body text left out, sorted"},
      {{"body text", "BODY TEXT", "caption"}, {"Caption"}, "body text in any case"},
      {{"chapter", "", "after the end"}, {"Chapter"}, "an empty name ends the list"},
      {{"a very long tag name"}, {"A very long t"}, "13 characters taken"},
      {{}, {}, "no records"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(StyleSheetTagNames(StyleSheetBytes(c.names)), c.tags);
  }
  // A record cut short by the end of the file is not read.
  std::string cut = StyleSheetBytes({"first", "second"});
  // One byte less makes the record of "second" incomplete while "first" is still whole.
  cut.resize(cut.size() - 1);
  EXPECT_EQ(StyleSheetTagNames(cut), std::vector<std::string>{"First"});
}

class StyleTagCommandTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    InitDefinitionEditor();
    InitStyleSheets();
    Editor.Build = DefinitionBuild::Report;
    ListDirectory.DirHeader.InsertMode = 0;
    Editor.Width = 80;
    Editor.HeaderLines = 3;
    Editor.TotalsLine = kReportLines;
    SetEditWindow(2, 2, 79, 23);
    ClearEditBuffers();
    // The tags are set by hand, after InitStyleSheets, so that no file has to be read. Their order
    // matters: Return takes Body, Right and Return take Headline.
    StyleSheets.Tags = {"Body", "Headline"};
    StyleSheets.Path = "C:\\TYPESET\\NEWS.STY";
    StyleSheets.Loaded = true;
  }
  void TearDown() override {
    ResetDefinitionEditor();
    InitStyleSheets();
    ScreenTest::TearDown();
  }
  // Trailing blanks are cut, so a tag on an otherwise blank line reads "@Body =" without the blank
  // that follows the equals sign. CellChar takes the line first, while PutEditCell and
  // Editor.Cursor take the column first.
  static std::string Line(int line) {
    std::string text;
    for (int c = 1; c <= Editor.Width; ++c) {
      const std::uint8_t ch = CellChar(line, c);
      text.push_back(ch == 0 ? ' ' : static_cast<char>(ch));
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  static void Type(std::string_view text) {
    for (const char c : text) RunEditorKey(static_cast<std::uint8_t>(c), false);
  }
};

TEST_F(StyleTagCommandTest, ThePickedTagReplacesTheTagAtTheStartOfTheLine) {
  Editor.Cursor = {1, 5};
  Type("Breaking news");
  // The keys for the picker are queued before F7 runs, since the pick is made inside that
  // RunEditorKey call.
  KeysFromFile("Return");
  RunEditorKey(kKeyF7, true);
  EXPECT_EQ(Line(5), "@Body = Breaking news");
  KeysFromFile("Right Return");
  RunEditorKey(kKeyF7, true);
  EXPECT_EQ(Line(5), "@Headline = Breaking news") << "the old tag goes";
  KeysFromFile("F10");
  RunEditorKey(kKeyF7, true);
  EXPECT_EQ(Line(5), "@Headline = Breaking news") << "a cancelled pick changes nothing";
  EXPECT_EQ(ListDirectory.DirHeader.InsertMode, 0) << "the insert mode stays as it was";
}

TEST_F(StyleTagCommandTest, ALineStartingWithAListFieldMovesRight) {
  // Two cells of code -3 stand for a list field in columns 1 and 2. "@Body = " is 8 characters
  // long, so the cells must end up in columns 9 and 10.
  PutEditCell(1, 6, -3, ' ');
  PutEditCell(2, 6, -3, ' ');
  Editor.Cursor = {2, 6};
  KeysFromFile("Return");
  RunEditorKey(kKeyF7, true);
  EXPECT_EQ(Line(6), "@Body =");
  EXPECT_EQ(CellCode(6, 9), -3);
  EXPECT_EQ(CellCode(6, 10), -3);
  EXPECT_EQ(Editor.Cursor.column, 9) << "the cursor after the tag";
}

TEST_F(StyleTagCommandTest, AReportTakesTagsOnItsBodyLinesOnly) {
  Editor.Cursor = {1, 2};
  Type("Title");
  // This one Return serves both presses of F7: the refusal on the header line must leave it
  // unread, so that it can pick Body once the definition is a form.
  KeysFromFile("Return");
  RunEditorKey(kKeyF7, true);
  EXPECT_EQ(Line(2), "Title") << "a page header line";
  Editor.Build = DefinitionBuild::Form;
  Editor.FormLength = 10;
  RunEditorKey(kKeyF7, true);
  EXPECT_EQ(Line(2), "@Body = Title") << "a form takes tags on every line";
}

}  // namespace
}  // namespace definitions
