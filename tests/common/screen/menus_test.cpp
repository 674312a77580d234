/*
 * Drives the popup menu, the vertical menu and the function-key bar on row 25 with scripted keys,
 * then compares the returned choice and the bytes on the screen. SetUp writes OV.MNU with 40
 * key-bar records and opens it, so a bar can be asked for by its number. Keys are supplied with
 * KeysFromFile before a chooser is called, because the chooser waits until a key ends the choice;
 * in batch mode the answers come from a queue instead. The vertical-menu tests need
 * OpenSixItemMenu first. The globals Windows, KeyBars and RunFlags carry help topics, the shown
 * bar and batch mode between calls.
 */
#include "common/screen/menus.h"

#include <gtest/gtest.h>

#include "common/screen/keybar.h"
#include "tests/common/screen/screen_fixture.h"

namespace {

class MenusTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    std::vector<std::uint8_t> file;
    // A record is found by its place in the file, so bars without captions are written too;
    // leaving one out would shift bar 37.
    for (int n = 0; n < 40; ++n) {
      switch (n) {
        case 1:  // captions 4 and 5 empty
          Append(file, KeyBarBytes({{1, " Help"}, {2, " Use"}, {3, " New"}, {6, " Multi"}, {10, " Quit"}}, "GAPS"));
          break;
        case 2:  // nothing beyond choice 10
          Append(file, KeyBarBytes({{1, " Help"}, {2, " Use"}, {10, " Quit"}}));
          break;
        case 37:
          Append(file, KeyBarBytes({{1, " Help "}, {2, " Select "}, {10, " Cancel "}, {11, "Home"}, {12, "\x19"},
                                    {13, "\x18"}, {14, "End"}},
                                   "SELECT"));
          break;
        default:
          Append(file, KeyBarBytes({}));
      }
    }
    std::vector<std::uint8_t> damaged = KeyBarBytes({{1, " Help"}});
    damaged[0] = 200;  // caption length far beyond its 12 characters
    // Replaces record 3 in place: a record takes 221 bytes, so this one starts at byte 663.
    std::copy(damaged.begin(), damaged.end(), file.begin() + 3 * 221);
    WriteWorkFile("OV.MNU", file);
    ASSERT_EQ(OpenKeyBarFile(), 0);
  }
  void TearDown() override {
    // The fields appended to menu_ are released before the base fixture is torn down; tests that
    // add none pass an empty menu here.
    FreeScreenFields(menu_, 0);
    ScreenTest::TearDown();
  }
  // A six-item vertical menu, open on the screen.
  void OpenSixItemMenu() {
    // Columns 30 to 50 and rows 5 to 10 give six rows, one for each item. The item letters appear
    // in column 50, the right edge.
    DefineWindow(menu_, "Menu", 30, 50, 5, 10, 3, 14, 5, 11, 1, false, "SIX");
    for (int row = 1; row <= 6; ++row) {
      DefinitionField item;
      item.Text = "Item " + std::to_string(row);
      item.Column = 2;
      item.Row = static_cast<std::uint8_t>(row);
      AppendScreenField(menu_, item);
    }
    OpenWindow(menu_, true);
    DrawScreenFields(menu_);
  }
  int ChooseFromSix(const std::string& keys) {
    KeysFromFile(keys);
    DefinitionField* item = nullptr;
    // No case expects -1, so a call that leaves the number unset shows up as a failure.
    int number = -1;
    ChooseMenuItem(menu_, item, number);
    if (number > 0) {
      EXPECT_EQ(item, ScreenFieldAt(menu_, number));
    }
    if (number == 0) {
      EXPECT_EQ(item, nullptr);
    }
    return number;
  }
  int ChooseFromBar(int bar, int start, const std::string& keys) {
    KeysFromFile(keys);
    int choice = start;
    ReadFunctionKeyChoice(bar, choice);
    return choice;
  }
  DefinitionHeader menu_;
};

// Four pieces of 20 characters: piece 0 is the title, pieces 1 to 3 are the items. The padding
// matters, since the text is cut by width alone.
const std::string kPopup = std::string("Pick One            ") + "Alpha               " + "Beta                " +
                           "Gamma               ";

TEST_F(MenusTest, PopupTextsAreCutIntoItems) {
  EXPECT_EQ(PopupItemCount(kPopup, 20), 3);
  EXPECT_EQ(PopupItem(kPopup, 20, 0), "Pick One            ");
  EXPECT_EQ(PopupItem(kPopup, 20, 2), "Beta                ");
  EXPECT_EQ(PopupItem(kPopup, 20, 4), "");
  EXPECT_EQ(PopupItemCount(kPopup + "Del", 20), 3) << "a part item is no item";
  // 30 characters in pieces of 6 make five pieces; without the title, four items are left.
  EXPECT_EQ(PopupItemCount("Ports COM 1 COM 2 COM 3 COM 4 ", 6), 4);
  EXPECT_EQ(PopupItem("Ports COM 1 COM 2 COM 3 COM 4 ", 6, 3), "COM 3 ");
}

TEST_F(MenusTest, APopupStandsAboveRow22) {
  DefinitionHeader popup;
  DrawPopupMenu(popup, kPopup, 20);
  // The last item stands on row 21, so three items start at row 19 and the title lands in the
  // frame on row 18. The window is four columns wider than an item: 20 to 43 is 24 columns, with
  // the letter in the last.
  EXPECT_EQ(popup.Top, 19);
  EXPECT_EQ(popup.Bottom, 21);
  EXPECT_EQ(popup.Left, 20);
  EXPECT_EQ(popup.Right, 43);
  EXPECT_EQ(RowBytes(19, 20, 24), "Alpha" + std::string(18, ' ') + "A");
  EXPECT_EQ(RowBytes(21, 20, 5), "Gamma");
  EXPECT_EQ(AttrAt(43, 20), 0x70);  // the letter black on grey
  EXPECT_NE(ScreenLines()[17].find("» Pick One «"), std::string::npos) << ScreenLines()[17];
  CloseWindow(popup);
}

TEST_F(MenusTest, ChoosingFromAPopup) {
  struct Case {
    const char* keys;
    int initial_row;
    int chosen;
    const char* note;
  };
  // A letter within the rows ends the choice without Return, but E, the fifth letter, just moves
  // the bar to row 3 and needs a Return after it.
  const Case cases[] = {
      {"Return", 2, 2, "Return takes the row the bar starts on"},
      {"Down Return", 3, 1, "Down on the last row goes to row 1"},
      {"Up Return", 1, 3, "Up on the first row goes to the last"},
      {"b", 1, 2, "a letter selects its row at once"},
      {"e Return", 1, 3, "a letter beyond the rows moves to the last row"},
      {"End Home F2", 1, 1, "End and Home, then F2"},
      {"F10", 2, 0, "F10 gives 0"},
      {"Return", 7, 1, "an initial row that is no item starts on row 1"},
  };
  FillPattern();
  const std::vector<std::uint8_t> before = VisiblePage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    KeysFromFile(c.keys);
    EXPECT_EQ(ChooseFromPopup(kPopup, 20, c.initial_row), c.chosen);
    EXPECT_EQ(VisiblePage(), before);
    EXPECT_EQ(KeyBars.ShownKeyBar, kNoKeyBar);
  }
}

TEST_F(MenusTest, BatchAnswersComeFromTheQueueUnseen) {
  FillPattern();
  const std::vector<std::uint8_t> before = VisiblePage();
  RunFlags.BatchRunActive = true;
  // One code is used up by each question, even when it is refused: the 9 gives 0 and is gone, so
  // the screen menu after it reads the 3.
  QueueBatchKeys("\x02\x09\x03");
  EXPECT_EQ(ChooseFromPopup(kPopup, 20, 1), 2);
  EXPECT_EQ(ChooseFromPopup(kPopup, 20, 1), 0) << "9 is no item of three";
  EXPECT_EQ(ChooseFromScreenMenu(15), 3);
  EXPECT_EQ(ChooseFromScreenMenu(15), 0) << "an empty queue";
  EXPECT_EQ(VisiblePage(), before);
}

TEST_F(MenusTest, ChoosingFromAVerticalMenu) {
  struct Case {
    const char* keys;
    int number;
    const char* note;
  };
  // Unlike the popup, this menu does not wrap: Up on item 1 and Down on item 6 stay where they
  // are.
  const Case cases[] = {
      {"c", 3, "a letter chooses its item"},
      {"Up Return", 1, "Up on the first item stays"},
      {"Down Down Return", 3, "Down twice"},
      {"End Down Return", 6, "Down on the last item stays"},
      {"End Home Return", 1, "Home"},
      {"g x F10", 0, "letters past the last item are ignored; F10 gives none"},
  };
  // The window stays open through all the cases, yet the bar starts on item 1 in each call: "Up
  // Return" gives 1 although the case before chose item 3.
  OpenSixItemMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(ChooseFromSix(c.keys), c.number);
  }
  EXPECT_EQ(RowBytes(5, 50, 1), "A");
  EXPECT_EQ(RowBytes(10, 50, 1), "F");
  CloseWindow(menu_);
}

TEST_F(MenusTest, TheMenuKeyLineAndItsLetters) {
  OpenSixItemMenu();
  const SavedScreenRow row25 = SaveScreenRow(25);
  // Static, so the lambda can write to them without a capture.
  static std::string seen, seen_bytes;
  DefinitionField* item = nullptr;
  int number = 0;
  // Look at row 25 while the menu waits, through the help key.
  Windows.ShowHelpHook = [] {
    seen = ScreenLines()[24];
    // RowBytes gives one byte per column, so offset 64 is column 65. In the UTF-8 text of
    // ScreenLines the arrows and lines take several bytes, and offsets would not match columns.
    seen_bytes = RowBytes(25);
  };
  KeysFromFile("F1 F10");
  ChooseMenuItem(menu_, item, number);
  EXPECT_NE(seen.find("F1 Help F10 Prev Menu ◄─┘ Select │ Home │ ↑ │ ↓ │ End"), std::string::npos) << seen;
  EXPECT_EQ(seen_bytes.substr(64, 3), "A-F");
  EXPECT_EQ(SaveScreenRow(25), row25) << "row 25 comes back";
  EXPECT_EQ(Windows.HelpTopicName, "SIX");
  CloseWindow(menu_);
}

TEST_F(MenusTest, MovingThePopupBar) {
  const DefinitionHeader three = [] {
    DefinitionHeader w;
    DefineWindow(w, "", 20, 40, 10, 12, 3, 14, 5, 11, 1, false, "");
    return w;
  }();
  // MoveMenuBar gets no window argument, so the number of rows comes from the active area: rows 10
  // to 12 make three.
  ActivateWindowArea(three);
  struct Case {
    int key, row, new_key, new_row;
    const char* note;
  };
  // Key 2 is a selection. B is rewritten to 2 because row 2 exists; E keeps its code, so the
  // caller sees a move to row 3 and no choice.
  const Case cases[] = {
      {11, 3, 11, 1, "Home"}, {12, 3, 12, 1, "Down wraps"}, {12, 1, 12, 2, "Down"}, {13, 1, 13, 3, "Up wraps"},
      {14, 1, 14, 3, "End"},  {'B', 1, 2, 2, "B selects row 2"}, {'E', 1, 'E', 3, "E is past the rows"},
      {2, 2, 2, 2, "select leaves the row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    int key = c.key, row = c.row;
    MoveMenuBar(key, row);
    EXPECT_EQ(key, c.new_key);
    EXPECT_EQ(row, c.new_row);
  }
}

TEST_F(MenusTest, TheKeyBarOnRow25) {
  ShowFunctionKeyBar(37);
  EXPECT_EQ(KeyBars.ShownKeyBar, 37);
  // The literal is split before "End" because the E would otherwise be read as one more
  // hexadecimal digit of the escape.
  const std::string shown = "F1 Help F2 Select F10 Cancel \xB3Home\xB3\x19\xB3\x18\xB3" "End";
  EXPECT_EQ(RowBytes(25, 1, static_cast<int>(shown.size())), shown);
  EXPECT_EQ(AttrAt(1, 25), 0x5E);   // key names yellow on magenta
  EXPECT_EQ(AttrAt(3, 25), 0x1B);   // captions light cyan on blue
  // "F1 Help " fills columns 1 to 8 and "F2" columns 9 and 10, so caption 2 starts in column 11;
  // its width of 8 includes the blanks on both sides.
  EXPECT_EQ(KeyBarCaptionColumn(2), 11);
  EXPECT_EQ(KeyBarCaptionWidth(2), 8);
  EXPECT_EQ(Windows.HelpTopicName, "SELECT");
  // The numeric topic of a bar is its number plus 10: 37 gives 47, and bar 1 gives 11 in the F1
  // test below.
  EXPECT_EQ(Windows.NumericHelpTopic, 47);
  EXPECT_EQ(AttrAt(80, 25), 0x5E);

  ShowFunctionKeyBar(3);
  EXPECT_EQ(RowBytes(25, 1, 16), std::string("F1 Help") + std::string(7, '\0') + "  ")
      << "a damaged length byte reads the caption's 12 characters";
}

TEST_F(MenusTest, ChoosingFromAKeyBar) {
  struct Case {
    int bar, start;
    const char* keys;
    int choice;
    const char* note;
  };
  // Choices 1 to 10 are function keys, 11 to 14 cursor keys. Right and Left move on until they
  // meet a caption, and a start on an empty one falls back downwards, from 5 past 4 to 3.
  const Case cases[] = {
      {1, 3, "Right Return", 6, "Right passes the empty captions 4 and 5"},
      {1, 6, "Left Return", 3, "and so does Left"},
      {1, 10, "Right Return", 10, "Right stops at the highest caption"},
      {1, 2, "F4 F2", 2, "F4 has no caption: a beep, no choice"},
      {1, 5, "Return", 3, "a start without caption moves to the captioned choice below"},
      {1, 0, "Return", 2, "start 0 becomes 2"},
      {2, 2, "Home Down Up End PgDn Return", 2, "no choices past 10: the cursor keys change nothing"},
      {37, 2, "Down", 12, "cursor keys choose 11 to 14 where the bar has them"},
      {1, 2, "q", 'Q', "a letter ends the wait with its code"},
      {1, 2, "Alt-F3", 0, "Alt-F3 starts batch mode"},
      {1, 2, "Alt-F9", 11, "Alt-F9"},
      {1, 2, "Ctrl-J", 2, "Ctrl-J takes the current choice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(ChooseFromBar(c.bar, c.start, c.keys), c.choice);
    EXPECT_EQ(Windows.NumericHelpTopic, 0);
  }
  // Rests on the Ctrl-J case being the last in the table; a case added after it could change the
  // flag.
  EXPECT_TRUE(KeyBars.ChoiceMadeWithCtrlJ);
  KeyBars.KeyBarLetterChoice = false;
  EXPECT_EQ(ChooseFromBar(1, 2, "q F10"), 10) << "letters do not end the wait while the switch is off";
}

TEST_F(MenusTest, F1InAKeyBarOpensItsTopic) {
  static int topic = 0;
  // The topic is read inside the hook, during the wait, because it is back at 0 once a choice is
  // made.
  Windows.ShowHelpHook = [] { topic = Windows.NumericHelpTopic; };
  EXPECT_EQ(ChooseFromBar(1, 2, "F1 F10"), 10);
  EXPECT_EQ(topic, 11);
}

TEST_F(MenusTest, ARecordOutsideTheFileIsAnEmptyBar) {
  // The file holds records 0 to 39, so 200 lies beyond it; captions of a bar read earlier must not
  // remain.
  EXPECT_FALSE(ReadKeyBarRecord(200));
  for (const std::string& caption : KeyBars.CurrentKeyBar.Captions) EXPECT_TRUE(caption.empty());
  ShowFunctionKeyBar(200);
  EXPECT_EQ(RowBytes(25), std::string(80, ' '));
}

// A single damaged byte anywhere in a key-bar record: the bar is read with
// every caption within its 12 characters and shown on row 25 alone.
TEST_F(MenusTest, EveryByteOfAKeyBarRecordMayBeDamaged) {
  // SetUp left OV.MNU open; it is closed before a file with a single record, number 0, takes its
  // place.
  CloseKeyBarFile();
  const std::vector<std::uint8_t> whole =
      KeyBarBytes({{1, " Help "}, {2, " Select "}, {10, " Cancel "}, {11, "Home"}, {12, "\x19"}, {16, "PgDn"}},
                  "SELECT");
  FillPattern();
  const std::vector<std::uint8_t> before = VisiblePage();
  for (std::size_t at = 0; at < whole.size(); ++at) {
    std::vector<std::uint8_t> bytes = whole;
    bytes[at] ^= 0xFF;
    WriteWorkFile("OV.MNU", bytes);
    ASSERT_EQ(OpenKeyBarFile(), 0);
    ASSERT_TRUE(ReadKeyBarRecord(0));
    for (const std::string& caption : KeyBars.CurrentKeyBar.Captions) ASSERT_LE(caption.size(), 12u) << at;
    ASSERT_LE(KeyBars.CurrentKeyBar.HelpName.size(), 12u) << at;
    // Bar 0 is asked for in each round, so the remembered number is cleared first and the new
    // bytes do not pass for a bar already shown.
    KeyBars.ShownKeyBar = kNoKeyBar;
    ShowFunctionKeyBar(0);
    // 24 rows of 80 columns at two bytes each, character and attribute: the whole screen but row
    // 25.
    ASSERT_EQ(std::vector<std::uint8_t>(VideoSegment(), VideoSegment() + 24 * 160),
              std::vector<std::uint8_t>(before.begin(), before.begin() + 24 * 160))
        << at;
    CloseKeyBarFile();
  }
}

TEST_F(MenusTest, KeyBarRecordsEncodeByTheTable) {
  KeyBarRecord bar;
  // Captions counts from 0 and KeyBarBytes from 1, so index 9 is choice 10 and index 15 is choice
  // 16.
  bar.Captions[0] = " Help";
  bar.Captions[9] = " Cancel";
  bar.Captions[15] = "PgDn";
  bar.HelpName = "PAUSE";
  std::vector<std::uint8_t> bytes(221);
  EncodeKeyBarRecord(bar, bytes);
  EXPECT_EQ(bytes, KeyBarBytes({{1, " Help"}, {10, " Cancel"}, {16, "PgDn"}}, "PAUSE"));
}

}  // namespace
