/*
 * Checks message boxes built from the records of QV-ERROR.MSG: the text with its parameter filled
 * in, the place of the box, the keys that answer, and the result left in Messages. SetUp writes 20
 * records and opens the file; a test then supplies keys before ShowMessage, which waits for an
 * answer unless the answer set is 0. A message that waits closes its own box, while one with set 0
 * leaves it open until CloseMessageBox or the next message. The answer and the flags are shared
 * globals, so several tests check that nothing stale survives from an earlier message.
 * CheckPauseKey is tested for pausing and cancelling a run.
 */
#include "common/screen/messages.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/common/screen/screen_fixture.h"

namespace {

class MessagesTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    std::vector<std::uint8_t> file;
    Append(file, MessageBytes("CANCEL", "Do You Wish To Cancel ^ ?", "", "Y = Cancel    N = Continue", 2));  // 1
    Append(file, MessageBytes("", "Working On ^", "", "", 0));                                               // 2
    Append(file, MessageBytes("NOTE", "Saved: ^", "", "Press Return", 1));                                   // 3
    Append(file, MessageBytes("", "A damaged answer set", "", "", 99));                                      // 4
    std::vector<std::uint8_t> damaged = MessageBytes("", "Long", "", "", 1);
    // The help name takes bytes 0 to 19 (a length byte and 19 characters), so byte 20 is the
    // length of the first line. Three lines of 51 bytes and the answer set at byte 173 complete
    // the 174 bytes.
    damaged[20] = 255;  // a length byte far beyond the 50 characters of a line
    Append(file, damaged);                                                                                   // 5
    // Message numbers count from 1 in the order of appending, so these fillers are needed to put
    // the last question at 20.
    for (int n = 6; n < 20; ++n) Append(file, MessageBytes("", "unused", "", "", 1));
    Append(file, MessageBytes("CANCEL", "Cancel ^ ?", "", "(Y or N)", 2));                                   // 20
    WriteWorkFile("QV-ERROR.MSG", file);
    ASSERT_EQ(OpenMessageFile(), 0);
  }
};

TEST_F(MessagesTest, TheParameterReplacesTheFirstCaret) {
  struct Case {
    std::string line, parameter, shown;
    const char* note;
  };
  // The parameter is cut before it goes in and the whole line afterwards: 20 letters and 40 more
  // would make 60, so 30 of the parameter remain.
  const Case cases[] = {
      {"Cannot Open ^", "QV-DIR.3", "Cannot Open QV-DIR.3", "one caret"},
      {"^ and ^", "X", "X and ^", "only the first caret"},
      {"No caret", "X", "No caret", "no caret: the line as it stands"},
      {"[^]", std::string(45, 'p'), "[" + std::string(40, 'p') + "]", "the parameter is cut to 40"},
      {std::string(20, 'a') + "^", std::string(40, 'b'), std::string(20, 'a') + std::string(30, 'b'),
       "the line is cut to 50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(FillMessageLine(c.line, c.parameter), c.shown);
  }
}

TEST_F(MessagesTest, TheBoxAvoidsTheCursor) {
  struct Case {
    int cursor_row;  // 1-based screen row
    int top;
  };
  for (const Case& c : {Case{1, 19}, Case{5, 19}, Case{18, 19}, Case{19, 10}, Case{20, 10}, Case{25, 10}}) {
    SCOPED_TRACE(c.cursor_row);
    // The function counts rows from 0, the table from 1. The low box has its text on rows 19 to
    // 21, so a cursor on row 18 leaves it there and one on row 19 moves it up to row 10.
    EXPECT_EQ(MessageBoxTopRow(c.cursor_row - 1), c.top);
  }
}

TEST_F(MessagesTest, OnlyMeantKeysAnswer) {
  struct Case {
    int set;
    std::uint8_t code;
    bool extended;
    bool answers;
    const char* note;
  };
  // The extended flag tells a scan code from a typed character: 0x59 is "Y" when typed but
  // Shift-F6 when extended. The last case shows that an unknown set accepts nothing here; it is
  // ShowMessage that still lets Return end such a wait.
  const Case cases[] = {
      {2, 'y', false, true, "a typed y"},
      {2, 'N', false, true, "a typed N"},
      {2, 0x44, true, true, "F10"},
      {2, 0x59, true, false, "Shift-F6 has the scan code of Y and is no answer"},
      {2, 0x4E, true, false, "the extended code of N is no answer"},
      {2, 'x', false, false, "a letter outside the set"},
      {1, 13, true, true, "Return answers set 1"},
      {1, 0x44, true, true, "F10 answers set 1"},
      {1, 'y', false, false, "set 1 is not a yes/no set"},
      {0, 13, true, false, "set 0 does not wait for anything"},
      {99, 13, true, false, "a set the table does not have"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(KeyAnswersMessage(c.set, c.code, c.extended), c.answers);
  }
}

TEST_F(MessagesTest, AYesNoQuestionIsAnsweredInItsBox) {
  FillPattern();
  const std::vector<std::uint8_t> before = VisiblePage();
  SetBiosCursor(4, 0);  // row 5: the box stands on rows 19 to 21
  // Shift-F6 carries the scan code of "Y": were it taken, the answer would
  // be "Y"; it is passed over like the "x", and "n" answers.
  KeysFromFile("Shift-F6 x n");
  ShowMessage(1, "Label Printing");
  // The typed n is stored in upper case, so callers compare with 'N' and 'Y' alone.
  EXPECT_EQ(Messages.MessageAnswer, 'N');
  EXPECT_FALSE(Messages.MessageAnsweredF10);
  EXPECT_EQ(VisiblePage(), before) << "the box and row 25 are gone again";
  EXPECT_FALSE(Messages.MessageBoxOpen);
}

TEST_F(MessagesTest, TheBoxShowsTitleAndCentredLines) {
  SetBiosCursor(19, 0);  // row 20: the box stands on rows 10 to 12
  ShowMessage(2, "Sacks");
  ASSERT_TRUE(Messages.MessageBoxOpen) << "a message without answers stays on screen";
  const std::vector<std::string> lines = ScreenLines();
  const std::string corner = std::string(8, ' ') + "╔═══";
  // Index 8 is row 9, the frame above the first text row; eight blanks put its corner in column 9.
  EXPECT_EQ(lines[8].compare(0, corner.size(), corner), 0) << lines[8];
  EXPECT_NE(lines[8].find("» Message No 2 «"), std::string::npos) << lines[8];
  // Columns 10 to 70 (61 wide): centred in 59 columns from column 10.
  const std::string text = "Working On Sacks";
  // The text has 16 characters, so (59 - 16) / 2 = 21 blanks go before it and the odd one falls
  // behind.
  const std::string centred = std::string((59 - text.size()) / 2, ' ') + text;
  EXPECT_EQ(RowBytes(10, 10, static_cast<int>(centred.size())), centred);
  EXPECT_EQ(AttrAt(20, 10), 0x4F);  // white on red
  EXPECT_EQ(AttrAt(9, 9), 0x40);    // frame black on red
  CloseMessageBox();
  EXPECT_FALSE(Messages.MessageBoxOpen);
  // This test fills in no pattern, so the page that comes back holds zero bytes, not blanks.
  EXPECT_EQ(RowBytes(10, 10, 10), std::string(10, '\0'));
}

TEST_F(MessagesTest, F10AnswersNoAndIsFlagged) {
  KeysFromFile("F10");
  ShowMessage(1, "Sort");
  EXPECT_EQ(Messages.MessageAnswer, 'N');
  EXPECT_TRUE(Messages.MessageAnsweredF10);
  // An answer by Return must clear the F10 flag that the question before has set.
  KeysFromFile("Return");
  ShowMessage(3, "x");
  EXPECT_EQ(Messages.MessageAnswer, 13);
  EXPECT_FALSE(Messages.MessageAnsweredF10);
}

TEST_F(MessagesTest, F1OpensTheMessagesHelpTopic) {
  static int topic_seen = 0;
  topic_seen = 0;
  Windows.ShowHelpHook = [] { topic_seen = Windows.NumericHelpTopic; };
  KeysFromFile("F1 n");
  ShowMessage(1, "x");
  // The topic is 300 plus the message number during the wait and 0 after it. F1 does not answer
  // the question, so the n is still needed.
  EXPECT_EQ(topic_seen, 301);
  EXPECT_EQ(Windows.NumericHelpTopic, 0);
  EXPECT_EQ(Messages.MessageAnswer, 'N');
}

TEST_F(MessagesTest, ANextMessageRemovesAWaitingBox) {
  FillPattern();
  const std::vector<std::uint8_t> before = VisiblePage();
  // Message 2 has no answers and stays open. Message 3 must take that box away as well, or it
  // would still stand after message 3 has closed its own.
  ShowMessage(2, "one");
  KeysFromFile("Return");
  ShowMessage(3, "two");
  EXPECT_FALSE(Messages.MessageBoxOpen);
  EXPECT_EQ(VisiblePage(), before);
  EXPECT_EQ(OpenWindowCount(), 0);
}

TEST_F(MessagesTest, AMessageThatCannotBeShownAnswersNo) {
  // A real Y is produced first, so the N after message 40 must have been set by the failed call.
  KeysFromFile("y");
  ShowMessage(1, "x");
  ASSERT_EQ(Messages.MessageAnswer, 'Y');
  ShowMessage(40, "beyond the file");
  EXPECT_EQ(Messages.MessageAnswer, 'N') << "never the stale Y of the question before";
  EXPECT_NE(ScreenLines()[24].find("Message 40 Is Not In QV-ERROR.MSG"), std::string::npos) << ScreenLines()[24];

  // SetUp opened the file, so it is closed before it is removed.
  CloseMessageFile();
  std::filesystem::remove(home_->Work("QV-ERROR.MSG"));
  EXPECT_NE(OpenMessageFile(), 0);
  Messages.MessageAnswer = 'Y';
  ShowMessage(1, "x");
  EXPECT_EQ(Messages.MessageAnswer, 'N');
  EXPECT_EQ(OpenWindowCount(), 0);
  EXPECT_NE(ScreenLines()[24].find("Message 1 Cannot Be Shown: QV-ERROR.MSG Not Found"), std::string::npos);
}

TEST_F(MessagesTest, DamagedRecordsAreReadWithinTheirFields) {
  MessageRecord m;
  ASSERT_TRUE(ReadMessage(5, m));
  // The length byte says 255, but the line is held to the 50 characters of its field.
  EXPECT_EQ(m.Lines[0].size(), 50u);
  KeysFromFile("Return");
  ShowMessage(4, "x");  // answer set 99: Return still ends the wait
  EXPECT_EQ(Messages.MessageAnswer, 13);
}

// A single damaged byte anywhere in a message record: the message is read
// within its fields and shown, a key ends its wait (whatever the answer
// set became), and the box leaves the screen as it was.
TEST_F(MessagesTest, EveryByteOfAMessageRecordMayBeDamaged) {
  std::vector<std::uint8_t> whole;
  Append(whole, MessageBytes("CANCEL", "Do You Wish To Cancel ^ ?", "", "Y = Cancel    N = Continue", 2));
  Append(whole, MessageBytes("", "Working On ^", "", "", 0));
  Append(whole, MessageBytes("NOTE", "Saved: ^", "", "Press Return", 1));
  // F10 answers every set a message may come to have: Return-or-F10,
  // yes/no, and a set beyond the table (read as Return-or-F10).
  std::string keys;
  // One key at most is used for each message shown: 522 damaged bytes times 3 messages gives 1566
  // keys. Message 2 does not wait while its set is 0, so some are left over.
  for (std::size_t i = 0; i < 3 * whole.size(); ++i) keys += "F10 ";
  KeysFromFile(keys);
  FillPattern();
  const std::vector<std::uint8_t> before = VisiblePage();
  for (std::size_t at = 0; at < whole.size(); ++at) {
    std::vector<std::uint8_t> bytes = whole;
    bytes[at] ^= 0xFF;
    // Closed before the file is rewritten and opened again, so that the damaged bytes are the ones
    // read.
    CloseMessageFile();
    WriteWorkFile("QV-ERROR.MSG", bytes);
    ASSERT_EQ(OpenMessageFile(), 0);
    for (int n = 1; n <= 3; ++n) {
      MessageRecord m;
      ASSERT_TRUE(ReadMessage(n, m));
      ASSERT_LE(m.HelpName.size(), 19u);
      for (const std::string& line : m.Lines) ASSERT_LE(line.size(), 50u);
      ShowMessage(n, "the damaged file");
      // Needed for message 2, whose box stays open while its set is 0; a message that waited has
      // already closed its box.
      CloseMessageBox();
      ASSERT_EQ(OpenWindowCount(), 0) << at;
      ASSERT_EQ(std::vector<std::uint8_t>(VideoSegment(), VideoSegment() + 24 * 160),
                std::vector<std::uint8_t>(before.begin(), before.begin() + 24 * 160))
          << at << " message " << n;
      ASSERT_NE(Messages.MessageAnswer, 'Y') << "F10 never means yes";
    }
  }
}

TEST_F(MessagesTest, ThePauseCheck) {
  struct Case {
    const char* keys;
    bool cancelled;
    bool display_off;
    const char* note;
  };
  // F5 pauses and waits for more keys, while F9 switches the display and returns. An N after F10
  // goes on at once, with no second F5.
  const Case cases[] = {
      {"F9", false, true, "F9 switches the progress display without pausing"},
      {"F5 F5", false, false, "F5 pauses, F5 goes on"},
      {"F5 F10 n", false, false, "F5, F10, then N goes on"},
      {"F5 F10 y", true, false, "F5, F10, then Y cancels"},
      {"F10 y", true, false, "F10 asks, Y cancels"},
      {"a", false, false, "a character is ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Both flags outlive the call; without the reset, the F9 case would leave the display off for
    // the case after it.
    RunFlags.RunCancelled = false;
    Messages.ProgressDisplayOff = false;
    KeysFromFile(c.keys);
    // The first key arrives at the first wait: give the check one.
    ASSERT_TRUE(WaitForConsoleInput(0));
    EXPECT_EQ(CheckPauseKey("Label Printing"), c.cancelled);
    EXPECT_EQ(Messages.ProgressDisplayOff, c.display_off);
  }
  RunFlags.RunCancelled = false;
}

TEST_F(MessagesTest, StatusLinesForgetTheKeyBar) {
  // A number other than kNoKeyBar is set first, so the check below shows that the call itself
  // clears it.
  KeyBars.ShownKeyBar = 9;
  ShowPleaseWait();
  EXPECT_EQ(KeyBars.ShownKeyBar, kNoKeyBar);
  const std::string text = "System Processing Information - Please Wait";
  // The 43 characters leave 37 columns, 18 of them before the text, so it starts in column 19.
  EXPECT_EQ(RowBytes(25, 1 + (80 - static_cast<int>(text.size())) / 2, static_cast<int>(text.size())), text);
  EXPECT_EQ(AttrAt(1, 25), 0x1E);
}

TEST_F(MessagesTest, RecordsEncodeByTheTable) {
  MessageRecord m;
  m.HelpName = "DIRECTORY";
  m.Lines = {"The List Directory ^ Cannot Be Opened", "", "Press Return To Continue"};
  m.AnswerSet = 1;
  std::vector<std::uint8_t> bytes(174);
  EncodeMessageRecord(m, bytes);
  // All 174 bytes are compared, so the unused rest of each text field must match too.
  EXPECT_EQ(bytes, MessageBytes("DIRECTORY", "The List Directory ^ Cannot Be Opened", "", "Press Return To Continue", 1));
}

}  // namespace
