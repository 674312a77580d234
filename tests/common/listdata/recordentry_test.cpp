/*
 * Runs the field editor, the moves between fields and the prompt line on scripted keystrokes, then
 * checks the text, the returned key and the screen. A test queues its keys with KeysFromFile
 * before the call that reads them. Screens captured at the waits are searched afterwards through
 * LastSeenRow and SeenAtSomeWait, while RowBytes and AttrAt read the screen as it stands. The code
 * under test keeps modes and record data in globals such as RecordEntry, ListDirectory and
 * ListDatabase, so one test's settings can reach the next unless they are reset.
 */
#include "common/listdata/recordentry.h"

#include <gtest/gtest.h>

#include "common/listdata/batch.h"
#include "common/listdata/directory.h"
#include "common/listdata/fieldtypes.h"
#include "tests/common/listdata/layout_fixtures.h"
#include "tests/common/screen/screen_fixture.h"
#include "tests/common/screen/wait_snapshots.h"

namespace {

constexpr int kSsnMask = 3;  // "   -  -    "

class RecordEntryTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Insert and autoshift modes live in this header and outlast an edit, so a mode switched on by
    // one test would change the typing in the next.
    ListDirectory.DirHeader = DirectoryHeader{};
    RecordEntry.PasswordEntry = false;
    RecordEntry.EditExtraKeys = false;
    RecordEntry.RecordModified = false;
    RecordEntry.EnteredFromNextField = false;
    Masks.InputMasks = {};
    Masks.InputMasks[2] = "  /  /    ";
    Masks.InputMasks[kSsnMask] = "   -  -    ";
    std::vector<std::uint8_t> file;
    // A message is found by its place in the file, so the unused entries are needed to bring the
    // two real texts to numbers 16 and 28.
    for (int n = 1; n <= 30; ++n) {
      if (n == 16) {
        Append(file, MessageBytes("REQUIRED FIELD", "An Entry Is Required For", "^", "", 1));
      } else if (n == 28) {
        Append(file, MessageBytes("FIELD CHARACTERS", "That Character Is Not Allowed", "", "", 1));
      } else {
        Append(file, MessageBytes("", "unused", "", "", 0));
      }
    }
    WriteWorkFile("QV-ERROR.MSG", file);
    ASSERT_EQ(OpenMessageFile(), 0);
    // Window position (1, 1) falls on screen column 2, row 3. A field at window column 10, row 2
    // is therefore read back at screen column 11, row 4.
    DefineWindow(screen_, "Entry", 2, 79, 3, 20, 3, 14, 5, 15, 1, false, "ENTRY");
    OpenWindow(screen_, true);
    TakeSnapshotsAtWaits();
  }
  void TearDown() override {
    StopSnapshots();
    FreeScreenFields(screen_, 0);
    RecordEntry.PasswordEntry = false;
    // With this left on, later prompts would take their answer from Batch.TextParam and not read
    // the queued keys.
    RunFlags.BatchRunActive = false;
    ScreenTest::TearDown();
  }
  // A text input field at (column, row) of the window.
  static DefinitionField TextField(int length, int char_class = 1, int column = 10, int row = 2) {
    DefinitionField f;
    f.Kind = kInputItem;
    f.Length = static_cast<std::uint8_t>(length);
    f.CharClass = static_cast<std::uint8_t>(char_class);
    f.Column = static_cast<std::uint8_t>(column);
    f.Row = static_cast<std::uint8_t>(row);
    f.Color = 15;
    f.Background = 1;
    return f;
  }
  std::uint8_t Edit(DefinitionField& field, const std::string& keys) {
    // The keys must be queued before EditField starts reading. The false selects editing outside
    // record mode, and the result is the key that ended the field, or 0 when a typed character
    // filled it.
    KeysFromFile(keys);
    return EditField(field, false);
  }
  // The screen row (1-based) the operator saw at the last wait.
  static std::string LastSeenRow(int row) {
    return WaitSnapshots.Screens.empty() ? std::string() : SnapshotRow(WaitSnapshots.Screens.back(), row);
  }
  static bool SeenAtSomeWait(const std::string& text) {
    for (const std::string& s : WaitSnapshots.Screens) {
      if (s.find(text) != std::string::npos) return true;
    }
    return false;
  }
  DefinitionHeader screen_;
};

// Capitals follow a blank, an apostrophe, a hyphen, a bracket, a full stop and a leading Mc. In
// "emcee" the mc stands inside the word, so the next letter stays small.
TEST_F(RecordEntryTest, AutoshiftCapitalisesNames) {
  const struct {
    const char* typed;
    bool autoshift;
    int length;
    const char* expected;
  } cases[] = {
      {"\"mcdonald\"", true, 20, "McDonald"},
      {"\"o'brien\"", true, 20, "O'Brien"},
      {"\"smith-jones jr.\"", true, 20, "Smith-Jones Jr."},
      {"\"(ann) st.louis\"", true, 20, "(Ann) St.Louis"},
      {"\"emcee d'arcy\"", true, 20, "Emcee D'Arcy"},
      {"\"mcdonald\"", false, 20, "mcdonald"},
      {"\"x\"", false, 1, "X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ListDirectory.DirHeader.AutoShift = c.autoshift ? 1 : 0;
    DefinitionField field = TextField(c.length);
    // The one-character case sends no Return: x fills the field, auto-advance ends the edit and
    // the key is 0. It also shows such a field taking a capital with autoshift off.
    field.AutoAdvance = c.length == 1 ? 1 : 0;
    const std::uint8_t key = Edit(field, std::string(c.typed) + (c.length == 1 ? "" : " Return"));
    EXPECT_EQ(field.Text, c.expected);
    EXPECT_EQ(key, c.length == 1 ? 0 : kKeyReturn);
  }
}

TEST_F(RecordEntryTest, MaskLiteralsAreShownAndSteppedOver) {
  DefinitionField field = TextField(9, 2);
  field.Mask = kSsnMask;
  // After 12345 the cursor has passed the second hyphen. Left steps back over that literal to the
  // 5, and 9 overwrites it, giving 12349 stored and 123-49- shown.
  EXPECT_EQ(Edit(field, "\"12345\" Left \"9\" Return"), kKeyReturn);
  EXPECT_EQ(field.Text, "12349") << "Left went back over the hyphen to position 5";
  // The field starts at screen column 11 (window column 10) on row 4,
  // behind the frame's 3-byte glyph and 9 blanks.
  EXPECT_EQ(LastSeenRow(4).substr(12, 11), "123-49-    ");
}

TEST_F(RecordEntryTest, InsertAndOverwrite) {
  const struct {
    bool insert;
    const char* keys;
    const char* expected;
    const char* note;
  } cases[] = {
      {true, "Right \"X\" Return", "AXBCD", "insert inside the text"},
      {false, "Right \"X\" Return", "AXCD", "overwrite"},
      {false, "Ins Right \"X\" Return", "AXBCD", "Ins switches to insert"},
      {true, "Ctrl-Right \"EF\" Return", "ABCDEF", "at the end insert grows the text"},
      {true, "\"12345678\" Return", "12345678", "insert cuts the text at the length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    ListDirectory.DirHeader.InsertMode = c.insert ? 1 : 0;
    // Length 8 leaves four free places after ABCD. Inserting eight digits at the start pushes all
    // four letters past the end, which leaves 12345678.
    DefinitionField field = TextField(8);
    field.Text = "ABCD";
    (void)Edit(field, c.keys);
    EXPECT_EQ(field.Text, c.expected);
  }
}

TEST_F(RecordEntryTest, InsertModeLivesInTheDirectoryHeaderAndShowsOnRow24) {
  ListDirectory.DirHeader.InsertMode = 0;
  DefinitionField field = TextField(8);
  (void)Edit(field, "Ins Ctrl-U Return");
  EXPECT_EQ(ListDirectory.DirHeader.InsertMode, 1) << "kept for the next field and the next program";
  EXPECT_EQ(ListDirectory.DirHeader.AutoShift, 1);
  EXPECT_TRUE(Messages.EditInsertMode);
  // The snapshot before Return: both switched on.
  EXPECT_EQ(LastSeenRow(24).substr(54, 25), "INS Insert   ^UAutoshift ");
  // Before Ins the modes were off.
  ASSERT_FALSE(WaitSnapshots.Screens.empty());
  EXPECT_EQ(SnapshotRow(WaitSnapshots.Screens.front(), 24).substr(54, 25), "INSOverwrite ^UNormShift ");
  // RowBytes counts columns from 1 and substr from 0, so 55 here and 54 above are the same column.
  EXPECT_EQ(RowBytes(24, 55, 25), std::string(25, ' ')) << "ending the edit blanks the indicators";
}

TEST_F(RecordEntryTest, AutoAdvanceEndsAFullFieldInOverwrite) {
  ListDirectory.DirHeader.InsertMode = 0;
  DefinitionField field = TextField(3);
  field.AutoAdvance = 1;
  field.Text = "ABC";
  // ABC already fills the three places, so Ctrl-Right stops on the C. Z replaces it, and filling
  // the last place ends the edit without Return.
  EXPECT_EQ(Edit(field, "Ctrl-Right \"Z\""), 0) << "the last key was a plain character";
  EXPECT_EQ(field.Text, "ABZ");
}

TEST_F(RecordEntryTest, PasswordFieldShowsAsterisks) {
  RecordEntry.PasswordEntry = true;
  DefinitionField field = TextField(10);
  (void)Edit(field, "\"secret\" Return");
  EXPECT_EQ(field.Text, "secret");
  EXPECT_EQ(LastSeenRow(4).substr(12, 10), "******    ");
  EXPECT_FALSE(SeenAtSomeWait("secret"));
  EXPECT_EQ(RowBytes(4, 11, 10), "******    ") << "drawn again with asterisks when left";
}

TEST_F(RecordEntryTest, RefusedCharactersLeaveTheTextAlone) {
  DefinitionField field = TextField(5, 4);  // blank, "-", digits
  (void)Edit(field, "\"1a\" Return \"23\" Return");
  // The 1 is taken, the a brings up message 28, and the first Return just clears that message.
  // Then 23 continues the entry, and 123 is padded to length 5.
  EXPECT_EQ(field.Text, "  123") << "class 4 is stored right-justified";
  EXPECT_TRUE(SeenAtSomeWait("Message No 28"));
  DefinitionField state = TextField(2, 5);
  state.FieldType = FieldTypeCode(FieldType::StateField);
  (void)Edit(state, "\"ny\" Return");
  EXPECT_EQ(state.Text, "NY") << "state fields take capitals";
}

TEST_F(RecordEntryTest, EditingKeys) {
  const struct {
    const char* start;
    const char* keys;
    const char* expected;
  } cases[] = {
      {"ONE TWO THREE", "Ctrl-F Ctrl-F \"X\" Return", "ONE TWO XHREE"},
      {"ONE TWO THREE", "Ctrl-Right Ctrl-A \"X\" Return", "ONE TWO XHREE"},
      {"ONE TWO THREE", "Ctrl-F Ctrl-T Return", "ONE THREE"},
      {"ONE TWO THREE", "Right Right Backspace Del Return", "O TWO THREE"},
      {"ONE TWO THREE", "Ctrl-Y \"NEW\" Return", "NEW"},
      {"ABC", "Ctrl-Right Alt-Q Return", "ABCMACRO "},
  };
  RecordEntry.EditMacros[0] = "MACRO";
  // Overwrite mode makes X replace the T of THREE rather than push it along, so the result shows
  // where the word keys left the cursor.
  ListDirectory.DirHeader.InsertMode = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    DefinitionField field = TextField(20);
    // In the Backspace case two Rights put the cursor on the E. Backspace takes the N before it
    // and Del the E under it, leaving O TWO THREE.
    field.Text = c.start;
    (void)Edit(field, c.keys);
    EXPECT_EQ(field.Text, std::string(c.expected).substr(0, std::string(c.expected).find_last_not_of(' ') + 1));
  }
  RecordEntry.EditMacros[0].clear();
}

TEST_F(RecordEntryTest, LeavingShapesTheText) {
  const struct {
    FieldType type;
    int char_class;
    int length;
    // A std::string can hold the NUL bytes expected of an empty lookup field, where a C string
    // would end at the first. The typed \xFF and B are separate literals because B is a hex digit
    // and would join the escape.
    std::string typed;
    std::string expected;
  } cases[] = {
      {FieldType::CarrierRouteField, 9, 4, "12", "0012"},
      {FieldType::NumericField, 3, 6, " 1 2 ", "    12"},
      {FieldType::DigitsField, 2, 5, "7 ", "    7"},
      {FieldType::TextField, 1, 8, "A\xFF" "B  \x01", "A B"},
      {FieldType::LookUpField, 2, 10, "", std::string(4, '\0')},
      {FieldType::WalkingSequenceField, 3, 7, "12.5", "  12.50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    DefinitionField field = TextField(c.length, c.char_class);
    field.FieldType = FieldTypeCode(c.type);
    // Shaping is called directly, without keys. Numbers lose their blanks and move right, so " 1 2
    // " becomes 12 behind four blanks; a route is filled with zeros, 12 becoming 0012; a walking
    // sequence gets two decimals, 12.5 becoming 12.50.
    EXPECT_EQ(ShapeLeftFieldText(field, c.typed), c.expected);
  }
}

TEST_F(RecordEntryTest, RequiredFieldStopsF2) {
  AppendScreenField(screen_, Label("Name:"));
  DefinitionField name = TextField(10, 1, 10, 1);
  name.Required = 1;
  AppendScreenField(screen_, name);
  AppendScreenField(screen_, Label("City:"));
  AppendScreenField(screen_, TextField(10, 1, 10, 2));
  // Down leaves the required field empty without complaint. The first F2 is refused with message
  // 16 and Return clears it. Joe then goes into Name because the cursor was put back there, and
  // the second F2 ends the screen.
  KeysFromFile("Down \"Ames\" F2 Return \"Joe\" F2");
  EXPECT_EQ(EditScreenFields(screen_, nullptr), kKeyF2);
  EXPECT_TRUE(SeenAtSomeWait("Message No 16"));
  EXPECT_TRUE(SeenAtSomeWait("Name")) << "the message names the field's label";
  EXPECT_EQ(ScreenFieldText(screen_, 2), "Joe");
  EXPECT_EQ(ScreenFieldText(screen_, 4), "Ames");
}

TEST_F(RecordEntryTest, F10CancelsTheScreen) {
  AppendScreenField(screen_, TextField(10, 1, 10, 1));
  KeysFromFile("\"X\" F10");
  EXPECT_EQ(EditScreenFields(screen_, nullptr), kKeyF10);
}

TEST_F(RecordEntryTest, MovesBetweenFields) {
  // Two columns: A (10,1) B (10,2) C (40,1) D (40,2), in that ring order.
  for (int i = 0; i < 4; ++i) {
    DefinitionField f = TextField(5, 1, i < 2 ? 10 : 40, 1 + i % 2);
    f.Text = std::string(1, static_cast<char>('A' + i));
    AppendScreenField(screen_, f);
  }
  DefinitionField* a = ScreenFieldAt(screen_, 1);
  DefinitionField* b = ScreenFieldAt(screen_, 2);
  DefinitionField* c = ScreenFieldAt(screen_, 3);
  DefinitionField* d = ScreenFieldAt(screen_, 4);
  EXPECT_EQ(MoveToField(screen_, a, kKeyReturn, false), b);
  EXPECT_EQ(MoveToField(screen_, b, kKeyUp, false), a);
  EXPECT_EQ(MoveToField(screen_, b, kKeyEnd, false), d);
  EXPECT_EQ(MoveToField(screen_, d, kKeyHome, false), a);
  EXPECT_EQ(MoveToField(screen_, a, kKeyPgDn, false), b) << "next in the same column";
  EXPECT_EQ(MoveToField(screen_, b, kKeyPgDn, false), a) << "round again in the column";
  EXPECT_EQ(MoveToField(screen_, c, kKeyPgUp, false), d);
  c->SkipMark = 1;
  EXPECT_EQ(MoveToField(screen_, b, kKeyDown, true), d) << "record mode passes over skipped fields";
  EXPECT_EQ(MoveToField(screen_, b, kKeyDown, false), c);
  EXPECT_FALSE(RecordEntry.EnteredFromNextField);
  EXPECT_EQ(MoveToField(screen_, b, kKeyLeft, false), a);
  EXPECT_TRUE(RecordEntry.EnteredFromNextField);
  // Without the flag the cursor would start on the A, and Z would give ZBC.
  a->Text = "ABC";
  (void)Edit(*a, "\"Z\" Return");
  EXPECT_EQ(a->Text, "ABCZ") << "arriving from the right starts at the end of the text";
}

TEST_F(RecordEntryTest, PromptLineAsksAndKeepsTheCursorInside) {
  FillPattern();
  const std::vector<std::uint8_t> before = VisiblePage();
  std::uint8_t key = 0;
  const std::string answer = [&] {
    // Two Lefts at the first position change nothing, so B: overwrites the RE of REPORT.TEX. End
    // and Right then push at the other side before Return accepts the answer.
    KeysFromFile("Left Left \"B:\" End Right Return");
    return PromptLine("OUTPUT FILE", "Enter destination filename ", "REPORT.TEX", 30, 1, key);
  }();
  EXPECT_EQ(key, kKeyReturn);
  EXPECT_EQ(answer, "B:PORT.TEX") << "Left at the first position stays in the pop-up";
  EXPECT_NE(SnapshotRow(WaitSnapshots.Screens.front(), 25).find("Enter destination filename  REPORT.TEX"), std::string::npos)
      << WaitSnapshots.Screens.front();
  EXPECT_EQ(VisiblePage(), before) << "the pop-up leaves the screen as it was";

  KeysFromFile("\"X\" F10");
  (void)PromptLine("HELP", "Name:", "", 10, 1, key);
  EXPECT_EQ(key, kKeyF10);
}

TEST_F(RecordEntryTest, PromptLineTakesTheBatchAnswer) {
  const std::vector<std::uint8_t> before = VisiblePage();
  RunFlags.BatchRunActive = true;
  // In a batch run this answer replaces the suggested one, and the key is reported as Return
  // although none was pressed.
  Batch.TextParam = "C:SCRIPTED.TXT";
  std::uint8_t key = 0;
  // No keys: anything shown and waited for would end the run.
  EXPECT_EQ(PromptLine("OUTPUT FILE", "Enter destination filename ", "A:QVTEXT.TEX", 30, 1, key),
            "C:SCRIPTED.TXT");
  EXPECT_EQ(key, kKeyReturn);
  EXPECT_EQ(VisiblePage(), before);
  Batch.TextParam.clear();
}

TEST_F(RecordEntryTest, DatePromptUsesTheDateMask) {
  std::uint8_t key = 0;
  KeysFromFile("\"010294\" Return");
  EXPECT_EQ(PromptLine("DATE", "Date:", "", 6, 10, key), "010294");
  EXPECT_NE(SnapshotRow(WaitSnapshots.Screens.back(), 25).find("Date: 01/02/94"), std::string::npos) << WaitSnapshots.Screens.back();
}

TEST_F(RecordEntryTest, ListHeaderOnRow24) {
  ListDirectory.CurrentEntry.Description.Set("Customers East");
  ShowListHeader();
  EXPECT_NE(RowBytes(24).find("List: Customers East"), std::string::npos) << RowBytes(24);
}

TEST_F(RecordEntryTest, RecordModeDuplicatesFromThePreviousRecord) {
  DefinitionField city = InputField(FieldType::TextField, 11, 10);
  city.Column = 10;
  city.Row = 3;
  // Record positions count from 1, so the field at 11 starts at buffer index 10, in the previous
  // record as in the current one.
  std::memcpy(RecordEntry.PreviousRecord.data() + 10, "SPRINGFLD ", 10);
  ListDatabase.RecordBuffer.fill(' ');
  city.Text = "SH";
  // Right moves past the S of SH. F3 copies from the second place on, so S stays and PRINGFLD
  // replaces the H.
  KeysFromFile("Right F3 Return");
  EXPECT_EQ(EditField(city, true), kKeyReturn);
  EXPECT_EQ(city.Text, "SPRINGFLD") << "the previous record's value from the cursor on";
  EXPECT_TRUE(RecordEntry.RecordModified);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ListDatabase.RecordBuffer.data() + 10), 10), "SPRINGFLD ")
      << "the change reaches the record buffer";
}

TEST_F(RecordEntryTest, CtrlPgDnShiftsTheColumnDown) {
  for (int row = 1; row <= 3; ++row) {
    DefinitionField f = InputField(FieldType::TextField, 11 + (row - 1) * 5, 5);
    f.Column = 10;
    f.Row = static_cast<std::uint8_t>(row);
    f.Text = std::string(1, static_cast<char>('0' + row));
    AppendScreenField(screen_, f);
  }
  DefinitionField* top = ScreenFieldAt(screen_, 1);
  // The shift leaves the cursor in its field and turns 1, 2, 3 into empty, 1, 2.
  EXPECT_EQ(MoveToField(screen_, top, 0x76, true), top);
  EXPECT_EQ(ScreenFieldText(screen_, 1), "");
  EXPECT_EQ(ScreenFieldText(screen_, 2), "1");
  EXPECT_EQ(ScreenFieldText(screen_, 3), "2") << "the bottom value is lost";
  EXPECT_EQ(MoveToField(screen_, top, 0x84, true), top);
  EXPECT_EQ(ScreenFieldText(screen_, 1), "1");
  EXPECT_EQ(ScreenFieldText(screen_, 3), "");
}

TEST_F(RecordEntryTest, RecordScreenShowsTheRecordLineAndTheFields) {
  DefineWindow(Screens.RecordScreen, "", 2, 79, 3, 23, 3, 7, 1, 14, 0, false, "RECORD");
  DefinitionField name = InputField(FieldType::TextField, 11, 12);
  name.Column = 5;
  name.Row = 2;
  name.Color = 15;
  name.Background = 1;
  AppendScreenField(Screens.RecordScreen, name);
  DefinitionField zip = InputField(FieldType::ZipCodeField, 23, 9);
  zip.Mask = kSsnMask;
  zip.Column = 5;
  zip.Row = 3;
  zip.SkipMark = 1;
  AppendScreenField(Screens.RecordScreen, zip);
  ListDatabase.RecordBuffer.fill(' ');
  std::memcpy(ListDatabase.RecordBuffer.data() + 10, "JANE DOE", 8);
  std::memcpy(ListDatabase.RecordBuffer.data() + 22, "123456789", 9);
  // A total of 11 with 2 free records is shown as 10, with the 2 beside Del.
  ListDatabase.ListDataFile.RecordTotal = 11;
  ListDatabase.ListDataFile.FreeRecordCount = 2;
  ListDatabase.CurrentRecordNumber = 5;
  RecordEntry.RecordFlags = RecordScreenFlags{};
  RecordEntry.RecordFlags.City = true;
  ShowRecordScreen(false);
  EXPECT_EQ(RowBytes(2, 2, 20), "       5 of 10 2 Del");
  EXPECT_EQ(RowBytes(2, 58, 4), "City");
  EXPECT_EQ(AttrAt(58, 2), 0x4F) << "a set flag white on red";
  EXPECT_EQ(RowBytes(2, 63, 4), "Vrfy");
  EXPECT_EQ(AttrAt(63, 2), 0x20) << "a clear flag black on green";
  EXPECT_EQ(RowBytes(4, 6, 12), "JANE DOE    ");
  // An attribute is the background times 16 plus the foreground, so Background 1 and Color 15 give
  // 1 * 16 + 15, which is 0x1F.
  EXPECT_EQ(AttrAt(6, 4), 0x1F);
  EXPECT_EQ(RowBytes(5, 6, 11), "123-45-6789");
  EXPECT_EQ(AttrAt(6, 5), 0x50) << "a skipped field black on magenta";
  // This screen is global and TearDown frees just the fields of screen_, so its fields and the
  // file counts must be cleared here.
  FreeScreenFields(Screens.RecordScreen, 0);
  ListDatabase.ListDataFile = DataFile{};
}

}  // namespace
