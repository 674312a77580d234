// The report and form definition editor in process: key sequences run
// through the main loop's command table on the cell buffers, the block
// commands, the total line, painting a saved definition and the compile of
// what the editor leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/listdata/directory.h"
#include "common/output/reportdef.h"
#include "definitions/editor.h"
#include "tests/common/screen/screen_fixture.h"

namespace definitions {
namespace {

// One key of a sequence: a typed character or an extended code.
struct Key {
  std::uint8_t code;
  // Needed because the numbers overlap: 0x77 is the letter w when typed and Ctrl-Home when
  // extended.
  bool extended;
};
Key X(std::uint8_t code) { return {code, true}; }

constexpr std::uint8_t kCtrlA = 1, kCtrlB = 2, kCtrlF = 6, kCtrlO = 15, kCtrlQ = 17;
constexpr std::uint8_t kCtrlHome = 0x77, kCtrlRight = 0x74;

// Keys from a text: characters typed, and "{L}", "{R}", ... for keys.
std::vector<Key> Keys(std::string_view text) {
  static const struct {
    std::string_view name;
    std::uint8_t code;
  } kNames[] = {
      {"L", kKeyLeft},   {"R", kKeyRight},  {"U", kKeyUp},       {"D", kKeyDown},      {"Home", kKeyHome},
      {"End", kKeyEnd},  {"Del", kKeyDel},  {"BS", kKeyBackspace}, {"Ret", kKeyReturn}, {"Ins", kKeyIns},
      {"^A", kCtrlA},    {"^B", kCtrlB},    {"^F", kCtrlF},      {"^J", kKeyCtrlJ},    {"^K", kKeyCtrlK},
      {"^L", kKeyCtrlL}, {"^N", kKeyCtrlN}, {"^O", kCtrlO},      {"^P", kKeyCtrlP},    {"^Q", kCtrlQ},
      {"^T", kKeyCtrlT}, {"^U", kKeyCtrlU}, {"^Y", kKeyCtrlY},   {"Tab", kKeyTab},     {"STab", kKeyShiftTab},
      {"F6", kKeyF6},    {"CHome", kCtrlHome}, {"CRight", kCtrlRight},
  };
  std::vector<Key> keys;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      // A name runs from '{' to the next '}', which must be there, so "{^U}" is four characters
      // but one key. A name that is not in the table adds no key, and a brace itself cannot be
      // typed this way.
      const std::size_t end = text.find('}', i);
      const std::string_view name = text.substr(i + 1, end - i - 1);
      for (const auto& n : kNames) {
        if (n.name == name) keys.push_back(X(n.code));
      }
      i = end;
    } else {
      keys.push_back({static_cast<std::uint8_t>(text[i]), false});
    }
  }
  return keys;
}

// Works on the global Editor and its cell buffers: Run feeds keys to the command table, and
// CellChar and CellCode read back a cell's character and attribute. Mind the argument order: these
// two take line then column, while Editor.Cursor, PutEditCell and the target of CopyBlockCells
// take column then line. EditArea lists first and last line, then first and last column.
// Editor.Clicked is how the tests see that a command was refused.
class DefinitionEditorTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    InitDefinitionEditor();
    Editor.Build = DefinitionBuild::Report;
    StartEditing(80);
  }
  void TearDown() override {
    FreeScreenFields(Screens.RecordScreen, 0);
    ResetDefinitionEditor();
    ScreenTest::TearDown();
  }
  // Leaves Build and FormLength alone, so a test may set them before the call. Insert mode,
  // GraphicsSet, the cursor and the cells are reset, so those must be set up after it.
  void StartEditing(int width) {
    ListDirectory.DirHeader.InsertMode = 0;
    Editor.Width = width;
    Editor.HeaderLines = 3;
    Editor.TotalsLine = kReportLines;
    Editor.GraphicsSet = 2;
    // The window spans columns 2 to 79 at most: width 20 gives columns 2 to 21, all 20 visible,
    // while 80 and 132 show only 78.
    SetEditWindow(2, 2, std::min(79, width + 1), 23);
    ClearEditBuffers();
    Editor.Cursor = {1, 5};
  }
  static void Run(std::string_view keys) {
    for (const Key& k : Keys(keys)) RunEditorKey(k.code, k.extended);
  }
  // The characters of a line, empty cells as blanks, trailing blanks cut.
  static std::string Line(int line) {
    // Because trailing blanks are cut, an untouched line compares equal to "". A test that cares
    // whether a cell is empty or holds a blank has to look at CellCode.
    std::string text;
    for (int c = 1; c <= Editor.Width; ++c) {
      const std::uint8_t ch = CellChar(line, c);
      text.push_back(ch == 0 ? ' ' : static_cast<char>(ch));
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
};

TEST_F(DefinitionEditorTest, KeySequencesEditTheCells) {
  const struct {
    bool insert;
    std::string_view keys;
    std::string_view line5;
    std::string_view line6;
    const char* note;
  } cases[] = {
      {false, "Hello", "Hello", "", "typed text"},
      {false, "abc{L}{L}X", "aXc", "", "overwrite"},
      {true, "ac{L}b", "abc", "", "insert before text"},
      {false, "abcd{Home}{D}{D}{D}{D}{Del}", "bcd", "", "Del closes up"},
      {false, "abc{BS}", "ab", "", "Backspace"},
      {false, "one two three{Home}{D}{D}{D}{D}{R}{R}{R}{R}{^T}", "one three", "", "^T takes the word and its blanks"},
      {false, "top{Ret}next{U}{^Y}", "next", "", "^Y takes the line"},
      {false, "top{^N}", "", "top", "^N opens a line"},
      {true, "abcdef{L}{L}{L}{Ret}", "abc", "def", "Return in insert mode splits the line"},
      {false, "word{Home}{D}{D}{D}{D}{F6}", "                                      word", "", "F6 centres in the width"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    StartEditing(80);
    // Has to follow StartEditing, which switches insert mode off.
    ListDirectory.DirHeader.InsertMode = c.insert ? 1 : 0;
    Run(c.keys);
    EXPECT_EQ(Line(5), c.line5);
    EXPECT_EQ(Line(6), c.line6);
  }
}

TEST_F(DefinitionEditorTest, CodesAreTypedAsOneSpecialCell) {
  // The number in the cell is not the number of the key: ^O is key 15 but is stored as 29. The
  // special attribute tells such a cell from typed text.
  const struct {
    std::string_view keys;
    std::uint8_t code;
    const char* note;
  } cases[] = {
      {"{^P}", 21, "^P group break"},      {"{^O}", 29, "^O overprint"}, {"{Tab}", 26, "Tab"},
      {"{^K}", 17, "^K vertical tab"},     {"{^L}", 23, "^L line at its number"},
      {"{STab}", 27, "Shift-Tab escape"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    StartEditing(80);
    Run(c.keys);
    EXPECT_EQ(CellChar(5, 1), c.code);
    EXPECT_EQ(CellCode(5, 1), kSpecialAttribute);
    EXPECT_EQ(Editor.Cursor.column, 2);
  }
}

TEST_F(DefinitionEditorTest, FormBuildRefusesTheReportOnlyCodes) {
  Editor.Build = DefinitionBuild::Form;
  Editor.FormLength = 10;
  StartEditing(80);
  Run("{^O}{^P}{^K}");
  EXPECT_EQ(CellCode(5, 1), 0);
  EXPECT_TRUE(Editor.Clicked);
}

TEST_F(DefinitionEditorTest, LineEndCodesAreNotRepeated) {
  // "total" fills columns 1 to 5, so the first ^J lands in column 6 and the second must leave
  // column 7 empty.
  Run("total{^J}{^J}");
  EXPECT_EQ(CellChar(5, 6), 24);
  EXPECT_EQ(CellCode(5, 7), 0);
  Editor.Cursor = {1, 8};
  Run("{^B}");  // an empty line gets the chapter mark at column 1
  EXPECT_EQ(CellChar(8, 1), 20);
  EXPECT_EQ((Editor.Cursor == CellPosition{1, 9}), true);
}

TEST_F(DefinitionEditorTest, HeaderAndTotalTextTakeTheirAreaColour) {
  Editor.TotalsLine = 20;
  Editor.Cursor = {1, 1};
  Run("Head");
  Editor.Cursor = {1, 21};
  Run("Sum");
  Editor.Cursor = {1, 10};
  Run("Body");
  EXPECT_EQ(CellCode(1, 1), kAreaAttribute);
  EXPECT_EQ(CellCode(21, 1), kAreaAttribute);
  EXPECT_EQ(CellCode(10, 1), kBodyAttribute);
}

TEST_F(DefinitionEditorTest, InsertAtTheRightEdgeLosesTheLastCharacter) {
  StartEditing(20);
  ListDirectory.DirHeader.InsertMode = 1;
  // The 20 letters fill the line exactly, so the x pushes T over the edge.
  Run("ABCDEFGHIJKLMNOPQRST{Home}{D}{D}{D}{D}x");
  EXPECT_EQ(Line(5), "xABCDEFGHIJKLMNOPQRS");
}

TEST_F(DefinitionEditorTest, WordWrapCarriesTheLastWordToTheNextLine) {
  StartEditing(20);
  // Ten letters, a blank and ten letters need 21 columns, one more than the width, so the whole
  // second word moves down and the blank is left behind.
  Run("{^U}abcdefghij klmnopqrst");
  EXPECT_TRUE(Editor.WordWrap);
  EXPECT_EQ(Line(5), "abcdefghij");
  EXPECT_EQ(Line(6), "klmnopqrst");
}

TEST_F(DefinitionEditorTest, WordWrapCannotBeSwitchedOnInInsertMode) {
  ListDirectory.DirHeader.InsertMode = 1;
  Run("{^U}");
  EXPECT_FALSE(Editor.WordWrap);
}

TEST_F(DefinitionEditorTest, WordMovesAndTheExchangeWithThePreviousPosition) {
  Run("one two{Home}{D}{D}{D}{D}{^F}");
  EXPECT_EQ(Editor.Cursor.column, 5);
  Run("{End}{^Q}");
  EXPECT_EQ((Editor.Cursor == CellPosition{5, 5}), true);
  Run("{^Q}");
  EXPECT_EQ((Editor.Cursor == CellPosition{80, 22}), true);
  Editor.Cursor = {5, 5};
  Run("{^A}");
  EXPECT_EQ(Editor.Cursor.column, 1);
}

TEST_F(DefinitionEditorTest, GraphicsKeysTypeTheChosenSet) {
  Run("{CHome}{CRight}");
  EXPECT_EQ(CellChar(5, 1), 218);
  EXPECT_EQ(CellChar(5, 2), 179);
  EXPECT_EQ((Editor.Cursor == CellPosition{2, 6}), true);  // a vertical line goes on downwards
  Editor.GraphicsSet = 3;
  Run("{CHome}");
  EXPECT_EQ(CellChar(6, 2), 201);
}

TEST_F(DefinitionEditorTest, AListFieldIsOneItem) {
  // A negative attribute marks the cells of a list field, here -2 for field 2. The five cells
  // stand or fall together: typing inside is refused, and Del on the first one clears them all.
  for (int c = 10; c <= 14; ++c) PutEditCell(c, 5, -2, '_');
  Editor.Cursor = {12, 5};
  Run("x");
  EXPECT_TRUE(Editor.Clicked);
  EXPECT_EQ(CellChar(5, 12), '_');
  Editor.Cursor = {10, 5};
  Run("{Del}");
  for (int c = 10; c <= 14; ++c) EXPECT_EQ(CellCode(5, c), 0) << c;
}

TEST_F(DefinitionEditorTest, WritingCharacterZeroEmptiesTheCode) {
  PutEditCell(3, 5, kBodyAttribute, 'a');
  EXPECT_EQ(CellCode(5, 3), kBodyAttribute);
  PutEditCell(3, 5, kBodyAttribute, 0);
  EXPECT_EQ(CellCode(5, 3), 0);
}

TEST_F(DefinitionEditorTest, AWideReportScrollsInStepsOfFifteen) {
  StartEditing(132);
  EXPECT_EQ(VisibleWidth(), 78);
  Editor.Cursor = {79, 5};
  // Column 79 is one past the 78 visible, so a single step of 15 is enough and shows columns 16 to
  // 93. For column 132 the offset stops at 132 - 78 = 54 instead of the next step, 60, so nothing
  // beyond the right edge is shown.
  ScrollToCursor(79, 5);
  EXPECT_EQ(Editor.ScrollColumns, 15);
  ScrollToCursor(132, 5);
  EXPECT_EQ(Editor.ScrollColumns, 132 - 78);
  ScrollToCursor(1, 5);
  EXPECT_EQ(Editor.ScrollColumns, 0);
}

TEST_F(DefinitionEditorTest, AMovedBlockMayOverlapItself) {
  Run("abcdef");
  Editor.Area = EditArea{5, 5, 1, 3, true};
  // Columns 1 to 3 go to 3 to 5, so column 3 is both source and target. Copying from the left in
  // place would overwrite the c before it was read. The two columns left behind become blank, f
  // stays, and the marked area follows the text.
  CopyBlockCells(Editor.Area, {3, 5}, true);
  EXPECT_EQ(Line(5), "  abcf");
  EXPECT_EQ((Editor.Area.first_column == 3 && Editor.Area.last_column == 5 && Editor.Area.marked), true);
}

TEST_F(DefinitionEditorTest, ACopiedBlockOverwritesTheTarget) {
  Run("ab{Ret}xyzw");
  Editor.Area = EditArea{5, 5, 1, 2, true};
  CopyBlockCells(Editor.Area, {2, 6}, false);
  EXPECT_EQ(Line(5), "ab");
  EXPECT_EQ(Line(6), "xabw");
}

TEST_F(DefinitionEditorTest, BoxesInBothLineSets) {
  const struct {
    int set;
    std::string top, middle, bottom;
  } cases[] = {
      {1, " --- ", "|   |", " --- "},
      {2, "\xDA\xC4\xC4\xC4\xBF", "\xB3   \xB3", "\xC0\xC4\xC4\xC4\xD9"},
      {3, "\xC9\xCD\xCD\xCD\xBB", "\xBA   \xBA", "\xC8\xCD\xCD\xCD\xBC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    StartEditing(80);
    Editor.GraphicsSet = c.set;
    Editor.Area = EditArea{5, 7, 1, 5, true};
    DrawBox();
    // Line() would cut the blank corner at the right of set 1, so the five columns are read at
    // their fixed width.
    auto row = [](int line) {
      std::string text;
      for (int col = 1; col <= 5; ++col) text.push_back(static_cast<char>(CellChar(line, col) == 0 ? ' ' : CellChar(line, col)));
      return text;
    };
    EXPECT_EQ(row(5), c.top);
    EXPECT_EQ(row(6), c.middle);
    EXPECT_EQ(row(7), c.bottom);
  }
}

TEST_F(DefinitionEditorTest, MarkingTheWholeTextLeavesNoBlock) {
  Editor.Build = DefinitionBuild::Form;
  Editor.FormLength = 10;
  StartEditing(80);
  // Upper left: Home; lower right: End (the last column of the last line).
  Type({ExtKey(kKeyHome), ExtKey(kKeyReturn), ExtKey(kKeyEnd), ExtKey(kKeyReturn)});
  MarkBlock();
  EXPECT_FALSE(Editor.Area.marked);
  Editor.Build = DefinitionBuild::Report;
  StartEditing(80);
  Type({ExtKey(kKeyReturn), ExtKey(kKeyRight), ExtKey(kKeyDown), ExtKey(kKeyReturn)});
  Editor.Cursor = {4, 6};
  MarkBlock();
  EXPECT_TRUE(Editor.Area.marked);
  EXPECT_EQ(Editor.Area.first_line, 6);
  EXPECT_EQ(Editor.Area.last_line, 7);
  EXPECT_EQ(Editor.Area.first_column, 4);
  EXPECT_EQ(Editor.Area.last_column, 5);
}

TEST_F(DefinitionEditorTest, MarkingIsRefusedOnThePageHeader) {
  Editor.Cursor = {1, 2};
  MarkBlock();
  EXPECT_TRUE(Editor.Clicked);
  EXPECT_FALSE(Editor.Area.marked);
}

TEST_F(DefinitionEditorTest, TheTotalLineMoves) {
  Editor.Cursor = {1, 22};
  Run("Sum");
  MoveTotalLine(true);
  EXPECT_EQ(Editor.TotalsLine, 21);
  EXPECT_EQ(Line(21), "Sum");  // the total area keeps its contents
  Editor.Cursor = {1, 20};
  Run("text");
  MoveTotalLine(true);
  EXPECT_EQ(Editor.TotalsLine, 21) << "a line with text above the total line stops it";
  EXPECT_TRUE(Editor.Clicked);
  MoveTotalLine(false);  // line 22 is empty: no question
  EXPECT_EQ(Editor.TotalsLine, 22);
  EXPECT_EQ(Line(22), "Sum");
}

TEST_F(DefinitionEditorTest, DeletingLineHIsRefusedAndInsertingInTheHeaderGrowsIt) {
  Editor.Cursor = {1, 3};
  Run("{^Y}");
  EXPECT_TRUE(Editor.Clicked);
  Editor.Cursor = {1, 2};
  Run("{^N}");
  EXPECT_EQ(Editor.HeaderLines, 4);
}

TEST_F(DefinitionEditorTest, TheDefinitionFileTextLeavesFieldsOut) {
  Run("Name: ");
  for (int c = 7; c <= 12; ++c) PutEditCell(c, 5, -2, '_');
  Editor.Cursor = {13, 5};
  Run(" end");
  // The six field cells come out as blanks, not underscores, so "end" keeps its column: one typed
  // blank, six for the field and one more typed make eight.
  EXPECT_EQ(DefinitionLineText(5), "Name:        end");
}

TEST_F(DefinitionEditorTest, ReadTextStopsAtTheLastLine) {
  Editor.Cursor = {1, 21};
  EXPECT_FALSE(TypeTextIntoDefinition("one\r\ntwo\r\nthree\r\n"));
  EXPECT_EQ(Line(21), "one");
  EXPECT_EQ(Line(22), "two");
  Editor.Cursor = {1, 5};
  EXPECT_TRUE(TypeTextIntoDefinition("a\tb"));
  EXPECT_EQ(CellChar(5, 2), 26);
  EXPECT_EQ(CellCode(5, 2), kSpecialAttribute);
}

TEST_F(DefinitionEditorTest, CompiledOverprintIsOneItem) {
  Run("Line{^O}");
  // Written directly because Run would give the letters the body attribute. With the special one
  // they adjoin the overprint cell and share its attribute, yet the code in column 5 must still
  // compile to an item of its own.
  for (int c = 6; c <= 9; ++c) PutEditCell(c, 5, kSpecialAttribute, static_cast<std::uint8_t>("PAGE"[c - 6]));
  const DefinitionCells cells = CompileCells();
  DefinitionHeader layout;
  DefinitionHeader header;
  CompileInput input;
  input.cells = &cells;
  input.layout = &layout;
  input.header_lines = Editor.HeaderLines;
  input.width = Editor.Width;
  // An assertion that stops the test, since items 2 and 3 are dereferenced below. They are counted
  // from 1: "Line", the overprint code, "PAGE".
  ASSERT_EQ(CompileDefinition(input, header), 3);
  const DefinitionField* code = ScreenFieldAt(header, 2);
  EXPECT_EQ(code->Kind, kSpecialItem);
  EXPECT_EQ(code->Text, "\x1D");
  EXPECT_EQ(code->Column, 5);
  EXPECT_EQ(ScreenFieldAt(header, 3)->Text, "PAGE");
  FreeScreenFields(header, 0);
}

TEST_F(DefinitionEditorTest, APaintedDefinitionComesBackAsItWasSaved) {
  Editor.Cursor = {1, 2};
  Run("Title");
  Editor.Cursor = {1, 6};
  Run("#");  // stands for the sequence item below
  // Gives the typed # the special attribute, so that it compiles to a special item and not to body
  // text.
  PutEditCell(1, 6, kSpecialAttribute, '#');
  Editor.Page.SequenceNext = "       12";
  const DefinitionCells cells = CompileCells();
  DefinitionHeader layout;
  DefinitionHeader header;
  CompileInput input;
  input.cells = &cells;
  input.layout = &layout;
  input.header_lines = Editor.HeaderLines;
  input.width = Editor.Width;
  (void)CompileDefinition(input, header);
  PaintDefinitionFields(header);
  EXPECT_EQ(Line(2), "Title");
  EXPECT_EQ(CellCode(2, 1), kAreaAttribute);
  // SequenceNext is nine characters wide, seven blanks and "12", and is painted straight after the
  // #. Editor.Sequence takes the same text.
  EXPECT_EQ(Line(6), "#       12") << "the sequence item shows the next number";
  EXPECT_EQ(Editor.Sequence, "       12");
  FreeScreenFields(header, 0);
}

}  // namespace
}  // namespace definitions
