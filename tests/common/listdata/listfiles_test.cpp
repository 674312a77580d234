/*
 * Tests how lists are found, listed, removed and renumbered, on real files in a temporary home.
 * Helpers build the state: MakeDirectory writes list records to QV-DIR.3, and SaveDefinition
 * appends to a pair of header and field files. Most results are read back from the disk, so a
 * change made only in memory does not pass. A layout purge runs in steps that share one
 * LayoutPurge: start, drop the definitions of each kind, renumber the lists, and finish, which
 * does the writing. ListDirectory is global, so SetUp clears its header for each test.
 */
#include "common/listdata/listfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/screen/definitions.h"
#include "common/screen/errorhandler.h"
#include "common/screen/runstate.h"
#include "tests/common/listdata/layout_fixtures.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace {

std::set<std::string> FilesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

class ListFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunFlags.BatchRunActive = true;
    // Record 0 is the directory header and a record has 188 bytes, so list n starts at n * 188.
    // One zeroed record makes room for the header before list 1 is written.
    std::ofstream(home_.Work("QV-DIR.3"), std::ios::binary) << std::string(188, '\0');
    ListDirectory.DirHeader = DirectoryHeader{};
  }
  void TearDown() override {
    CloseListDirectory();
    RunFlags.BatchRunActive = false;
  }

  // Lists 1 to n, each with its own layout number and label definition.
  void MakeDirectory(const std::vector<std::pair<std::string, int>>& lists) {
    for (const auto& [description, layout] : lists) {
      ListDirectory.CurrentEntry = ListEntry{};
      ListDirectory.CurrentEntry.Description.Set(description);
      ListDirectory.CurrentEntry.DataDrive = 'C';
      ListDirectory.CurrentEntry.GroupChar = description[0];
      ListDirectory.CurrentEntry.ListName.Set("LIST");
      ListDirectory.CurrentEntry.LayoutNumber = static_cast<std::int16_t>(layout);
      ListDirectory.CurrentEntry.LabelDefinition = -1;
      ListDirectory.CurrentEntry.SelectionSet = -1;
      // The count goes up before the write because the new count is also the number of the new
      // record. The header follows once, after the loop, with the final count.
      ListDirectory.DirHeader.ListCount += 1;
      WriteListEntry(ListDirectory.DirHeader.ListCount);
    }
    WriteDirectoryHeader();
  }

  // The description of record n of QV-DIR.3 as it lies in the file.
  std::string DescriptionOnDisk(int n) const {
    const std::string bytes = ReadHostText(home_.Work("QV-DIR.3"));
    const std::size_t at = static_cast<std::size_t>(n) * 188;
    // The record opens with the description's length byte, then its characters: for record 2 the
    // length is at 376 and the text starts at 377. The cast keeps a length above 127 from turning
    // negative.
    return bytes.substr(at + 1, static_cast<unsigned char>(bytes[at]));
  }
  int Int16OnDisk(int n, std::size_t offset) const {
    const std::string bytes = ReadHostText(home_.Work("QV-DIR.3"));
    const std::size_t at = static_cast<std::size_t>(n) * 188 + offset;
    // Joins the low byte and the high byte, then narrows to 16 bits to get the sign back: FF FF is
    // 65535 as an int and becomes -1, the mark for none.
    return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
  }

  // Appends a definition with a field naming it, for `layout`.
  void SaveDefinition(std::string_view kind, const std::string& title, int layout) {
    DefinitionHeader header = ZeroDefinitionHeader();
    header.FirstField = -1;
    header.Title = title;
    header.LayoutNumber = static_cast<std::int16_t>(layout);
    AppendScreenField(header, Label(title + " field 1"));
    AppendScreenField(header, Label(title + " field 2"));
    int record = -1;
    // The kind is the extension of both files, so LAB means QV86.LAB and QV86FLD.LAB. With record
    // at -1 the definition is appended, so its number is its place in the order of the calls.
    ASSERT_EQ(SaveScreen(header, record, "QV86." + std::string(kind), "QV86FLD." + std::string(kind)), 0);
    FreeScreenFields(header, 0);
  }

  // Titles of the definitions of a pair and the texts of their chains.
  std::vector<std::string> Definitions(std::string_view kind) {
    std::vector<std::string> shown;
    FixedRecordFile file;
    // Opened only to learn the number of records; a kind without files gives an empty result. The
    // file is closed again before LoadScreen works on the pair by name.
    if (OpenFixedRecordFile("QV86." + std::string(kind), kDefinitionHeaderSize, FixedRecordAccess::ReadShipped, file) != 0)
      return shown;
    const int count = file.count;
    CloseFixedRecordFile(file);
    for (int n = 0; n < count; ++n) {
      DefinitionHeader header;
      // LoadScreen gets the record number negated: definition 2 is asked for as -2.
      EXPECT_EQ(LoadScreen(header, -n, "QV86." + std::string(kind), "QV86FLD." + std::string(kind)),
                LoadScreenStatus::Loaded);
      std::string line = header.Title + " L" + std::to_string(header.LayoutNumber) + ":";
      (void)WalkFieldRing(header.FieldRing, [&line](DefinitionField* f) {
        line += " " + f->Text;
        return false;
      });
      shown.push_back(line);
      FreeScreenFields(header, 0);
    }
    return shown;
  }

  TempHome home_;
};

// The extension decides as well as the name: ACUST.DBF and ACUST.TXT are not list files, and
// ACUSTX.DAT only begins like one. Case does not count, since acust.bmc has to be found too.
TEST_F(ListFilesTest, ListFilesAreFoundByTheirExactName) {
  const std::vector<std::string> own = {"ACUST.DAT", "ACUST.ID1", "ACUST.ID3", "ACUST.INF", "ACUST.P03", "ACUST.2C0",
                                        "acust.bmc", "ACUST.AAD", "ACUST.HID", "ACUST.PSL", "ACUST.PRE", "ACUST.SRT",
                                        "ACUST.NZN", "ACUST.3D5", "ACUST.LFT", "ACUST.$$$"};
  const std::vector<std::string> others = {"ACUST.DBF", "ACUST.TXT", "ACUSTX.DAT", "ACUS.DAT", "BCUST.DAT", "ACUST"};
  for (const std::string& name : own) std::ofstream(home_.Work(name)) << "x";
  for (const std::string& name : others) std::ofstream(home_.Work(name)) << "x";
  std::vector<std::string> found = FindListFiles("C:ACUST");
  EXPECT_EQ(found.size(), own.size());
  EXPECT_EQ(FindListFiles("C:A*"), std::vector<std::string>{}) << "a wildcard in the name finds nothing";
  EXPECT_EQ(FindListFiles("C:ACUS?"), std::vector<std::string>{});
  EXPECT_EQ(DeleteListFiles("C:ACUST"), static_cast<int>(own.size()));
  // SetUp put QV-DIR.3 in the same folder, so it is among the files that must survive.
  std::set<std::string> expected(others.begin(), others.end());
  expected.insert("QV-DIR.3");
  EXPECT_EQ(FilesIn(home_.root() + "/c/ORVENDA"), expected);
}

// For a list with DbaseList set, the Author field holds the directory of the table. The base is
// drive, directory, group and name joined: C:, \TABLES\, T and MEMBERS. Of the four files the
// three made for the list go, and the .DBF stays.
TEST_F(ListFilesTest, TableListKeepsItsTable) {
  const std::string tables = home_.root() + "/c/TABLES";
  std::filesystem::create_directories(tables);
  for (const char* name : {"TMEMBERS.DBF", "TMEMBERS.HID", "TMEMBERS.INF", "TMEMBERS.ID1"}) std::ofstream(tables + "/" + name) << "x";
  ListEntry entry{};
  entry.DataDrive = 'C';
  entry.GroupChar = 'T';
  entry.ListName.Set("MEMBERS");
  entry.Author.Set("\\TABLES\\");
  entry.DbaseList = 1;
  EXPECT_EQ(ListFileBase(entry), "C:\\TABLES\\TMEMBERS") << "the whole path, not cut to 14 characters";
  EXPECT_EQ(DeleteListFiles(ListFileBase(entry)), 3);
  EXPECT_EQ(FilesIn(tables), std::set<std::string>{"TMEMBERS.DBF"});
}

// Records 3 to 5 each move down one place and the count drops to 4. Record 5 is not cleared, so
// FIVE stands there twice; only ListCount tells that the last copy is no list. The active list was
// the one removed, so it becomes 0.
TEST_F(ListFilesTest, DeletingList2Of5MovesTheOthersDown) {
  MakeDirectory({{"ONE", 0}, {"TWO", 0}, {"THREE", 0}, {"FOUR", 0}, {"FIVE", 0}});
  ListDirectory.DirHeader.ActiveList = 2;
  RemoveListEntry(2);
  EXPECT_EQ(ListDirectory.DirHeader.ListCount, 4);
  EXPECT_EQ(ListDirectory.DirHeader.ActiveList, 0);
  EXPECT_EQ(Int16OnDisk(0, 0), 4) << "ListCount in record 0";
  EXPECT_EQ(Int16OnDisk(0, 2), 0) << "ActiveList in record 0";
  const char* expected[] = {"ONE", "THREE", "FOUR", "FIVE", "FIVE"};
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(DescriptionOnDisk(n), expected[n - 1]);
  }
  EXPECT_EQ(std::filesystem::file_size(home_.Work("QV-DIR.3")), 6u * 188) << "the file keeps its length";
}

TEST_F(ListFilesTest, DeletingALayoutRenumbersLayoutsAndDefinitions) {
  // Six layouts 0 to 5; layout 3 has lost its last list.
  for (int layout = 0; layout < 6; ++layout) SaveDefinition("LAY", "LAYOUT " + std::to_string(layout), -1);
  SaveDefinition("LAB", "LABEL A", 2);
  SaveDefinition("LAB", "LABEL B", 3);
  SaveDefinition("LAB", "LABEL C", 5);
  SaveDefinition("LAB", "LABEL D", 3);
  SaveDefinition("LAB", "LABEL E", 4);
  MakeDirectory({{"ON TWO", 2}, {"ON FOUR", 4}, {"ON FIVE", 5}});
  // MakeDirectory leaves the lists without a label, so they get one here. A label is named by its
  // place in the file, counted from 0: list 2 takes 4, LABEL E.
  for (auto [n, label] : {std::pair{1, 0}, std::pair{2, 4}, std::pair{3, 2}}) {
    ReadListEntry(n);
    ListDirectory.CurrentEntry.LabelDefinition = static_cast<std::int16_t>(label);
    WriteListEntry(n);
  }
  ReadListEntry(1);
  ListDirectory.CurrentEntry.SelectionSet = 3;  // a label of layout 3 is not what this names: other kind
  WriteListEntry(1);

  ASSERT_FALSE(LayoutInUse(3));
  ASSERT_TRUE(LayoutInUse(4));
  // The purge gathers what has to change. PurgeLayoutDefinitions returns whether the kind has
  // files at all, which here is so for LAY and LAB only.
  LayoutPurge purge = StartLayoutPurge(3);
  for (std::string_view kind : kDefinitionKinds) {
    SCOPED_TRACE(kind);
    const bool exists = kind == "LAY" || kind == "LAB";
    EXPECT_EQ(PurgeLayoutDefinitions(purge, kind), exists);
  }
  RenumberLayoutsAbove(purge);
  EXPECT_EQ(Int16OnDisk(2, 123), 4) << "nothing is written before the purge is finished";
  FinishLayoutPurge(purge);

  // The layouts were saved with LayoutNumber -1 and come back with their place in the file: LAYOUT
  // 4 has moved up to place 3 and reads L3.
  const std::vector<std::string> layouts = {
      "LAYOUT 0 L0: LAYOUT 0 field 1 LAYOUT 0 field 2", "LAYOUT 1 L1: LAYOUT 1 field 1 LAYOUT 1 field 2",
      "LAYOUT 2 L2: LAYOUT 2 field 1 LAYOUT 2 field 2", "LAYOUT 4 L3: LAYOUT 4 field 1 LAYOUT 4 field 2",
      "LAYOUT 5 L4: LAYOUT 5 field 1 LAYOUT 5 field 2"};
  EXPECT_EQ(Definitions("LAY"), layouts);
  const std::vector<std::string> labels = {"LABEL A L2: LABEL A field 1 LABEL A field 2",
                                           "LABEL C L4: LABEL C field 1 LABEL C field 2",
                                           "LABEL E L3: LABEL E field 1 LABEL E field 2"};
  EXPECT_EQ(Definitions("LAB"), labels);
  EXPECT_EQ(std::filesystem::file_size(home_.Work("QV86FLD.LAB")), 6u * 106) << "the dropped chains are gone";
  // Layouts 4 and 5 became 3 and 4; label 4 (E) became 2; label 2 (C) 1.
  struct Case {
    int list;
    int layout;
    int label;
  };
  // A label's new number is its old one less the dropped ones before it. B and D, at 1 and 3, are
  // gone, so E goes from 4 to 2.
  for (const Case& c : {Case{1, 2, 0}, Case{2, 3, 2}, Case{3, 4, 1}}) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(Int16OnDisk(c.list, 123), c.layout) << "LayoutNumber";
    EXPECT_EQ(Int16OnDisk(c.list, 127), c.label) << "LabelDefinition";
  }
  EXPECT_EQ(Int16OnDisk(1, 167), 3) << "a kind without files is left alone";
  EXPECT_FALSE(std::filesystem::exists(home_.Work("QV86.SEL"))) << "no pair is made for a kind that has none";
}

// The list uses layout 0 but names label 0, which belongs to layout 1 and is dropped with it. KEPT
// then moves to place 0, so a number left unchanged would silently name the wrong label; it has to
// become -1.
TEST_F(ListFilesTest, ListPointingAtADroppedDefinitionHasNone) {
  SaveDefinition("LAB", "GONE", 1);
  SaveDefinition("LAB", "KEPT", 0);
  MakeDirectory({{"ODD", 0}});
  ReadListEntry(1);
  ListDirectory.CurrentEntry.LabelDefinition = 0;
  WriteListEntry(1);
  LayoutPurge purge = StartLayoutPurge(1);
  ASSERT_TRUE(PurgeLayoutDefinitions(purge, "LAB"));
  FinishLayoutPurge(purge);
  EXPECT_EQ(Int16OnDisk(1, 127), -1);
}

// The header, field and directory files must change together or not at all. Their old contents are
// kept here to compare after a purge that fails halfway.
TEST_F(ListFilesTest, FailedRebuildKeepsTheOldPair) {
  SaveDefinition("LAB", "GONE", 1);
  SaveDefinition("LAB", "KEPT", 0);
  MakeDirectory({{"ODD", 0}});
  const std::string headers = ReadHostText(home_.Work("QV86.LAB"));
  const std::string fields = ReadHostText(home_.Work("QV86FLD.LAB"));
  const std::string directory = ReadHostText(home_.Work("QV-DIR.3"));
  auto purge_label = [] {
    LayoutPurge purge = StartLayoutPurge(1);
    (void)PurgeLayoutDefinitions(purge, "LAB");
    FinishLayoutPurge(purge);
  };
  // The second new file (the new field file) cannot be written: its work
  // name is taken by a folder.
  std::filesystem::create_directory(home_.Work("QVUNIT.001"));
  // The failed write ends the program with an exit code, so the purge runs in a child process of
  // the death test. The files it leaves are then examined from here.
  EXPECT_EXIT(purge_label(), ::testing::ExitedWithCode(kRunErrorDiskWrite), "");
  EXPECT_EQ(ReadHostText(home_.Work("QV86.LAB")), headers);
  EXPECT_EQ(ReadHostText(home_.Work("QV86FLD.LAB")), fields) << "the header file was not replaced alone";
  EXPECT_EQ(ReadHostText(home_.Work("QV-DIR.3")), directory);
  EXPECT_FALSE(std::filesystem::exists(home_.Work("QVUNIT.000")));
  EXPECT_FALSE(std::filesystem::exists(home_.Work(std::string(kFileUnitJournal))));

  // With the folder out of the way the same purge must succeed, which shows that the failed one
  // left nothing to block it.
  std::filesystem::remove(home_.Work("QVUNIT.001"));
  purge_label();
  EXPECT_EQ(Definitions("LAB"), std::vector<std::string>{"KEPT L0: KEPT field 1 KEPT field 2"});
  for (const char* left : {"QVUNIT.000", "QVUNIT.001", "QVUNIT.002", "QVUNIT.JNL"}) {
    EXPECT_FALSE(std::filesystem::exists(home_.Work(left))) << left;
  }
}

// Case is ignored, a star at the end stands for any rest, and 0 means not found. Without the star
// the whole description must match, so BOSTON alone finds nothing. The search starts at record
// `from` itself: BOSTON* from 3 gives 3, not 2.
TEST_F(ListFilesTest, SearchByDescription) {
  MakeDirectory({{"Albany Customers", 0}, {"Boston Customers", 0}, {"Boston Prospects", 0}});
  struct Case {
    const char* text;
    int from;
    int found;
  };
  const Case cases[] = {{"BOSTON CUSTOMERS", 1, 2}, {"boston*", 1, 2}, {"BOSTON*", 3, 3}, {"BOSTON", 1, 0},
                        {"*", 1, 1},               {"CHICAGO*", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SearchListByDescription(c.text, c.from), c.found);
  }
}

TEST_F(ListFilesTest, DirectoryListingAtItsWidths) {
  ListEntry entry{};
  entry.Description.Set("Boston Customers");
  entry.DataDrive = 'C';
  entry.GroupChar = 'B';
  entry.ListName.Set("OSTON");
  entry.RecordCount.Set(12345);
  entry.DeletedCount.Set(7);
  entry.RecordLength = 250;
  entry.LayoutNumber = 3;
  entry.Author.Set("J. SMITH");
  const std::string first40 = "Boston Customers                C     B   OSTON      12345";
  struct Case {
    int width;
    std::string first;
    const char* note;
  };
  const std::string with_counts = first40 + "       7      250";
  // Each wider row begins with the narrower one and adds columns. The padding to 79 characters
  // puts the date in column 80, and the entry has no date set, so question marks show. They are
  // written with a backslash because two of them before a slash form a trigraph. The author is
  // filled with blanks to 30 characters.
  const Case cases[] = {
      {40, first40, "narrow: no deleted count or length"},
      {80, with_counts, "80: deleted count and record length"},
      {88, with_counts + std::string(79 - with_counts.size(), ' ') + "?\?/?\?/?\? ", "wider than 87: the date at 80"},
      {132, with_counts + std::string(79 - with_counts.size(), ' ') + "?\?/?\?/?\? " + "J. SMITH" + std::string(22, ' '),
       "wider than 118: the author"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const auto lines = DirectoryListingLines(entry, "CUSTOMERS", "Backup Is Not Current", c.width);
    EXPECT_EQ(lines[0], c.first);
    EXPECT_EQ(lines[1], "   CUSTOMERS" + std::string(27, ' ') + "  3  Backup Is Not Current");
  }
  entry.LayoutNumber = -1;
  EXPECT_EQ(DirectoryListingLines(entry, "", "", 80)[1], "   <No Layout Defined>");
  EXPECT_EQ(DirectoryListingHeadings(80).size(), 3u);
  EXPECT_EQ(DirectoryListingHeadings(40).size(), 2u);
  EXPECT_EQ(DirectoryListingHeadings(132)[1],
            "List Description              Drive  Grp  List Name  Active   Deleted  Length  Created  Author");
}

}  // namespace
