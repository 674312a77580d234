/*
 * Tests the panel that describes a list and the dialog that makes or changes its entry, using the
 * shipped screen files. SetUp writes a directory of two lists that both use layout 0, and the
 * tests steer the panel by creating a data file or changing the entry in memory. Panel tests
 * search the screen text for the expected words. Dialog tests hand typed keys and a function to
 * RunWithKeys; the function reports through its return value, and the test then reads the
 * directory file again to see what was stored.
 */
#include "common/listdata/listinfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/listdata/directory.h"
#include "common/listdata/passwords.h"
#include "common/screen/config.h"
#include "common/screen/definitions.h"
#include "common/screen/masks.h"
#include "tests/common/listdata/keyed_child.h"
#include "tests/common/listdata/layout_fixtures.h"
#include "common/screen/strings.h"
#include "tests/common/screen/screen_fixture.h"
#include "tests/support/text_lines.h"

namespace {

// The shipped screen, message, key-bar and mask files of the build in the
// test's C:\ORVENDA, a directory of two lists and a layout.
class ListInfoTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    for (const char* name : {"ORVND.SCR", "ORVNDFLD.SCR", "QV-ERROR.MSG", "OV.MNU", "QV-MASK.TBL"}) {
      std::filesystem::copy_file(std::string(ORVENDA_SHARE_DIR) + "/" + name, home_->Work(name),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    // ListInfo outlives a test, so the panel's screen is dropped here and has to be loaded from
    // this home's files. The fields are freed before the header is replaced, since the header
    // holds the only way to them.
    ListDirectory.InfoScreenLoaded = false;
    FreeScreenFields(ListInfo.ListInfoScreen, 0);
    ListInfo.ListInfoScreen = DefinitionHeader{};
    WriteLayout();
    std::ofstream(home_->Work("QV-DIR.3"), std::ios::binary) << std::string(188, '\0');
    ListDirectory.DirHeader = DirectoryHeader{};
    ListDirectory.DirHeader.HistoryEnabled = 1;
    ListDirectory.DirHeader.LastHardDrive = 'C';
    ListDirectory.DefaultDataDrive = 'C';
    // List 1 has its data on C as ACUST.DAT, list 2 on B as PROSP.DAT. The drive letter is what
    // makes the panel treat the second as a floppy list.
    AddList("Customers", 'C', 'A', "CUST");
    AddList("Prospects", 'B', 'P', "ROSP");
    WriteDirectoryHeader();
  }
  void TearDown() override {
    CloseListInformation();
    CloseListDirectory();
    ScreenTest::TearDown();
  }

  void AddList(const std::string& description, char drive, char group, const std::string& name) {
    ListDirectory.CurrentEntry = ListEntry{};
    ListDirectory.CurrentEntry.Description.Set(description);
    ListDirectory.CurrentEntry.DataDrive = drive;
    ListDirectory.CurrentEntry.GroupChar = group;
    ListDirectory.CurrentEntry.ListName.Set(name);
    ListDirectory.CurrentEntry.LayoutNumber = 0;
    ListDirectory.CurrentEntry.LabelDefinition = -1;
    ListDirectory.CurrentEntry.RecordLength = 100;
    ListDirectory.CurrentEntry.IndexCount = 1;
    ListDirectory.CurrentEntry.TotalKeyLength = 10;
    ListDirectory.CurrentEntry.RecordCount.Set(1234);
    ListDirectory.CurrentEntry.DeletedCount.Set(5);
    ListDirectory.CurrentEntry.IndexDefinitions[0][0] = {1, 10, 0};
    // The raised count is the number of the record written next. The header itself is not saved
    // here, so a caller has to follow with WriteDirectoryHeader.
    ListDirectory.DirHeader.ListCount += 1;
    WriteListEntry(ListDirectory.DirHeader.ListCount);
  }

  void WriteLayout() {
    DefinitionHeader layout = ZeroDefinitionHeader();
    layout.FirstField = -1;
    layout.LayoutNumber = -1;
    layout.Title = "Customer Layout";
    // The input fields lie end to end in the record: the name takes 30 characters from position
    // 11, so the city starts at 41.
    for (const DefinitionField& f : {Label("Name"), InputField(FieldType::TextField, 11, 30), Label("City"),
                                     InputField(FieldType::TextField, 41, 20)}) {
      AppendScreenField(layout, f);
    }
    int record = -1;
    ASSERT_EQ(SaveScreen(layout, record, "QV86.LAY", "QV86FLD.LAY"), 0);
    FreeScreenFields(layout, 0);
  }

  // The line ends keep a search from matching text that runs over from one screen line to the
  // next.
  static std::string Screen() {
    std::string text;
    for (const std::string& line : ScreenLines()) text += line + "\n";
    return text;
  }
};

TEST_F(ListInfoTest, PanelOfAListOnTheHardDisk) {
  std::ofstream(home_->Work("ACUST.DAT")) << "x";
  // C:ACUST.DAT is the file just created, under its DOS name. Clearing its attributes also clears
  // the archive bit, which would otherwise bring up the backup warning that must be absent below.
  ASSERT_EQ(SetDosAttributes("C:ACUST.DAT", 0), 0);
  SelectList(1);
  EXPECT_EQ(ListInfo.ShownListNumber, 1);
  const std::string screen = Screen();
  for (const char* text : {"C:ACUST.DAT", "CUSTOMERS", "CUSTOMER LAYOUT", "Record Length     >   100  List ID > 1",
                           "Number Of Records >      1,234", "Records Deleted   >          5", "Names Available   > ",
                           "Drive Free >", "Mem Free >", "Indexes Defined", "Name", "Active Label Name   None",
                           "   ON    ", "Not Needed"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(screen.find(text), std::string::npos);
  }
  EXPECT_EQ(screen.find("Backup Is Not Current"), std::string::npos);
  EXPECT_EQ(screen.find("List Is Not Present"), std::string::npos);
}

// The text depends on the file that the entry names, not on the entry alone. A missing file is
// reported first; the archive bit, which DOS sets on writing and a backup clears, means the backup
// is behind; with the bit clear there is nothing to say.
TEST_F(ListInfoTest, StateOfTheDataFile) {
  ReadListEntry(1);
  EXPECT_EQ(DataFileStateText(ListDirectory.CurrentEntry), " List Is Not Present ");
  std::ofstream(home_->Work("ACUST.DAT")) << "x";
  ASSERT_EQ(SetDosAttributes("C:ACUST.DAT", kAttrArchive), 0);
  EXPECT_EQ(DataFileStateText(ListDirectory.CurrentEntry), "Backup Is Not Current");
  ASSERT_EQ(SetDosAttributes("C:ACUST.DAT", 0), 0);
  EXPECT_EQ(DataFileStateText(ListDirectory.CurrentEntry), "");
  ListDirectory.CurrentEntry.LayoutNumber = -1;
  EXPECT_EQ(DataFileStateText(ListDirectory.CurrentEntry), "") << "no layout: nothing to say";
}

// For a floppy list the panel leaves out the figures that depend on free space, besides showing
// its own state text.
TEST_F(ListInfoTest, FloppyListShowsNoNamesAvailable) {
  SelectList(2);
  const std::string screen = Screen();
  EXPECT_NE(screen.find("  Floppy Disk List   "), std::string::npos);
  EXPECT_NE(screen.find("B:PROSP.DAT"), std::string::npos);
  EXPECT_EQ(screen.find("Names Available"), std::string::npos);
  EXPECT_EQ(screen.find("Drive Free"), std::string::npos);
}

// The changes are made to CurrentEntry and never written. ShowListInformation draws the entry as
// it stands in memory, so no record has to be saved first.
TEST_F(ListInfoTest, HistoryPasswordAndLayoutTexts) {
  ReadListEntry(1);
  StorePassword(ListDirectory.CurrentEntry.ListPassword, "TUV");
  ListDirectory.CurrentEntry.HistoryOff = 1;
  ShowListInformation(false);
  std::string screen = Screen();
  EXPECT_NE(screen.find("   OFF   "), std::string::npos);
  EXPECT_NE(screen.find("**********"), std::string::npos) << "a password shows as asterisks";
  CloseListInformation();
  // HistoryOff in a list only turns the panel's text to OFF; with history disabled in the
  // directory header the whole line goes.
  ListDirectory.DirHeader.HistoryEnabled = 0;
  ListDirectory.CurrentEntry.LayoutNumber = -1;
  ShowListInformation(false);
  screen = Screen();
  EXPECT_NE(screen.find(" Layout Not Defined  "), std::string::npos);
  EXPECT_EQ(screen.find("History File"), std::string::npos);
}

TEST_F(ListInfoTest, NamesAvailableFromFreeSpace) {
  ListEntry entry{};
  entry.RecordLength = 100;
  entry.IndexCount = 2;
  entry.TotalKeyLength = 30;
  // The divisions drop the remainder: 100000 / 188 is 531 and 100000 / 144 is 694, and the 5
  // deleted records are added to both. The low figure counts the index share twice, 88 bytes
  // against 44.
  entry.DeletedCount.Set(5);
  // low: 5 + 100000 / (100 + 28 + 60); high: 5 + 100000 / (100 + 14 + 30)
  EXPECT_EQ(NamesAvailableText(entry, 100000), "536-699");
  entry.RecordLength = 0;
  EXPECT_EQ(NamesAvailableText(entry, 100000), "");
}

// Each case gives the message number and the field at fault, both 0 when the entry is accepted.
// The two bad dBASE entries are copies of the good one with a single member changed, so that
// member alone explains the refusal.
TEST_F(ListInfoTest, ChecksOfTheEntryDialog) {
  std::ofstream(home_->Work("ZTAKEN.ID1")) << "x";
  std::filesystem::create_directories(home_->root() + "/c/TABLES");
  std::ofstream(home_->root() + "/c/TABLES/TMEMBERS.DBF") << "x";
  auto fields = [](std::string description, char group, std::string name) {
    ListEntryFields f;
    f.Description = std::move(description);
    f.Drive = 'C';
    f.Group = group;
    f.ListName = std::move(name);
    return f;
  };
  ListEntryFields dbase = fields("Members", 'T', "MEMBERS");
  dbase.Dbase = true;
  dbase.DbaseDirectory = "\\TABLES\\";
  ListEntryFields missing_table = dbase;
  missing_table.ListName = "NOTHERE";
  ListEntryFields climbing = dbase;
  climbing.DbaseDirectory = "\\..\\..\\";
  struct Case {
    ListEntryFields f;
    bool modify;
    // Number of the list that is left out of the comparison, so that a changed entry does not
    // collide with itself; 0 for a new one.
    int skip;
    int message;
    int field;
    const char* note;
  };
  const Case cases[] = {
      {fields("New List", 'N', "EWLIST"), false, 0, 0, 0, "a new list"},
      {fields("customers", 'N', "EWLIST"), false, 0, kMessageDescriptionUsed, kInfoDescription,
       "the description of list 1 in another case"},
      {fields("Other", 'A', "CUST"), false, 0, kMessageEntryUsed, kInfoGroup, "the file name of list 1"},
      {fields("Other", 'Z', "TAKEN"), false, 0, kMessageEntryUsed, kInfoGroup, "a file ZTAKEN.??? exists"},
      {fields("Other", 'A', "CU.ST"), false, 0, kMessageNameCharacter, kInfoGroup, "a dot in the name"},
      {fields("Other", ' ', "CUST"), false, 0, kMessageNameCharacter, kInfoGroup, "no group character"},
      {fields("Customers", 'A', "CUST"), true, 1, 0, 0, "list 1 changed: itself does not count"},
      {fields("Prospects", 'A', "CUST"), true, 1, kMessageDescriptionUsed, kInfoDescription, "list 2's description"},
      {dbase, false, 0, 0, 0, "a table that exists"},
      {missing_table, false, 0, kMessageDbaseTable, kInfoDbaseDirectory, "no such table"},
      {climbing, false, 0, kMessageDbaseTable, kInfoDbaseDirectory, "a directory that climbs out of the drive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const ListEntryCheck check = CheckListEntry(c.f, c.modify, c.skip);
    EXPECT_EQ(check.message, c.message);
    EXPECT_EQ(check.field, c.field);
  }
}

// For a new entry the dialog only fills CurrentEntry, and the caller stores it: count, record,
// then header. The count starts from the header that SetUp left in memory, 2, so the entry becomes
// record 3.
int NewEntryAccepted() {
  InitScreenUnit();
  if (!EditListEntry(false)) return 1;
  ListDirectory.DirHeader.ListCount += 1;
  WriteListEntry(ListDirectory.DirHeader.ListCount);
  WriteDirectoryHeader();
  return 0;
}

// Nothing is written after the dialog here: when an existing entry is changed, EditListEntry
// stores the record itself.
int EntryChanged() {
  InitScreenUnit();
  ReadDirectoryHeader();
  ReadListEntry(3);
  return EditListEntry(true) ? 0 : 1;
}

// The result is turned round, since here a dialog that returns false is the success.
int EntryCancelled() {
  InitScreenUnit();
  ReadDirectoryHeader();
  ReadListEntry(3);
  return EditListEntry(true) ? 1 : 0;
}

// The steps build on each other: list 3 is made, changed twice and then left alone by F10. The
// name and the password are typed in small letters but checked in capitals.
TEST_F(ListInfoTest, EntryDialogMakesAndChangesAnEntry) {
  const std::string keys = home_->root() + "/keys.txt";
  // A new list: description, the default drive C, group A, name PPLES, no
  // dBASE directory, a password typed hidden, F2. The description of list 1
  // is refused first (message 92, Return), emptied and typed again.
  ASSERT_EQ(RunWithKeys(keys,
                        "\"CUSTOMERS\" Return Return \"A\" Return \"pples\" Return Return \"tuv\" Return F2 "
                        "Return Ctrl-Y \"Apples\" F2",
                        NewEntryAccepted),
            0);
  ReadDirectoryHeader();
  ASSERT_EQ(ListDirectory.DirHeader.ListCount, 3);
  ReadListEntry(3);
  EXPECT_EQ(ListDirectory.CurrentEntry.Description.Text(), "Apples");
  EXPECT_EQ(ListDirectory.CurrentEntry.DataDrive, 'C');
  EXPECT_EQ(ListDirectory.CurrentEntry.GroupChar, 'A');
  EXPECT_EQ(ListDirectory.CurrentEntry.ListName.Text(), "PPLES");
  EXPECT_EQ(ListDirectory.CurrentEntry.LayoutNumber, -1);
  EXPECT_TRUE(PasswordMatches(ListDirectory.CurrentEntry.ListPassword, "TUV"));
  // The stored password must not be readable in the file.
  EXPECT_EQ(ReadHostText(home_->Work("QV-DIR.3")).find("TUV"), std::string::npos);

  // Changed: a new description; the password field left alone keeps it.
  ASSERT_EQ(RunWithKeys(keys, "\"APPLE TREES\" F2", EntryChanged), 0);
  ReadListEntry(3);
  EXPECT_EQ(TrimChar(ListDirectory.CurrentEntry.Description.Text(), 'T', ' '), "APPLE TREES");
  EXPECT_TRUE(PasswordMatches(ListDirectory.CurrentEntry.ListPassword, "TUV"));

  // Changed again: the password field emptied removes the password. Fields
  // in order: description, drive, password (group, name and the dBASE
  // fields cannot be changed).
  ASSERT_EQ(RunWithKeys(keys, "Return Return Ctrl-Y F2", EntryChanged), 0);
  ReadListEntry(3);
  EXPECT_FALSE(PasswordIsSet(ListDirectory.CurrentEntry.ListPassword));

  // F10 writes nothing.
  ASSERT_EQ(RunWithKeys(keys, "\"GONE\" F10", EntryCancelled), 0);
  ReadListEntry(3);
  EXPECT_EQ(TrimChar(ListDirectory.CurrentEntry.Description.Text(), 'T', ' '), "APPLE TREES");
}

}  // namespace
