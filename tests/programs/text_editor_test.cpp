// The text editor's front end around the editor kit: its exit commands,
// its save errors and its row 25.
#include "main/texteditor.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "platform/editor.h"
#include "tests/common/screen/screen_fixture.h"

namespace {

class TextEditorTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The edit window ends at row 23, which leaves row 25 free for the messages and the status
    // line the tests read.
    ASSERT_EQ(EditorInitialise(2, 2, 79, 23, 0xFFE0, nullptr), kEditorOk);
  }
  void TearDown() override {
    EditorRelease();
    ScreenTest::TearDown();
  }
};

TEST_F(TextEditorTest, ASaveErrorWhenGoingOnKeepsTheEditOpenAfterAKey) {
  ASSERT_EQ(EditorLoadFile("C:\\NOWHERE\\X.TXT"), kEditorFileNotFound);
  // The key is queued first because the error message waits for one inside HandleEditorExit. A
  // result of false means that editing goes on, true that the editor may be left.
  KeysFromFile("Space");
  EXPECT_FALSE(ovmain::HandleEditorExit(kEditorSaveAndGoOn));
  EXPECT_FALSE(KeyWaiting()) << "the key that closed the message was read";
  EXPECT_NE(RowBytes(25).find("F2 Save & Exit"), std::string::npos) << "the status line is back";
}

TEST_F(TextEditorTest, ExitCommands) {
  ASSERT_EQ(EditorLoadFile("C:\\ORVENDA\\NEW.TXT"), kEditorFileNotFound);
  // No key is queued here, so a question about saving would find no answer.
  EXPECT_TRUE(ovmain::HandleEditorExit(kEditorQuit)) << "unchanged: nothing asked";
  EXPECT_FALSE(ovmain::HandleEditorExit(99)) << "an unknown command goes on editing";
  EXPECT_TRUE(ovmain::HandleEditorExit(kEditorSaveAndExit));
  EXPECT_TRUE(DosFileExists("C:\\ORVENDA\\NEW.TXT"));
  EXPECT_EQ(ReadWorkFile("NEW.TXT").size(), 0u) << "an empty text saved as an empty file";
}

TEST_F(TextEditorTest, RowTwentyFive) {
  ovmain::ShowEditorError("Unknown read error");
  // The text is centred: 18 characters in 80 columns leave 31 blanks on each side. The message
  // further down starts at column 1 instead, with 29 characters and 51 blanks.
  EXPECT_EQ(RowBytes(25), std::string(31, ' ') + "Unknown read error" + std::string(31, ' '));
  EXPECT_EQ(AttrAt(1, 25), 0x4F);
  ovmain::ShowEditorMessage(true, "Unable to close output file X");
  EXPECT_EQ(RowBytes(25), "Unable to close output file X" + std::string(51, ' '));
  EXPECT_EQ(AttrAt(80, 25), 0x4F);
  ovmain::ShowEditorStatusLine();
  EXPECT_EQ(RowBytes(25, 1, 36), " F1 Help   F2 Save & Exit   F10 Quit");
  // Column 2 holds the F of "F1", column 4 the blank after it.
  EXPECT_NE(AttrAt(2, 25), AttrAt(4, 25)) << "the key names stand out";
  EXPECT_EQ(RowBytes(25, 65, 1), " ");
  // Only the fixed characters of the clock are compared, as its digits change with the time of the
  // run.
  EXPECT_EQ(RowBytes(25, 68, 1), ":") << "the clock at column 65";
  EXPECT_EQ(RowBytes(25, 72, 7), "       ") << "no keyboard locks known";
}

}  // namespace
