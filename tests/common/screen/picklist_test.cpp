/*
 * Tests a pick list that shows names in columns and lets the user choose one by cursor keys or
 * typing, and the file picker built on it. The lower tests drive MakePickListState and
 * MovePickCursor directly and compare positions. The upper ones queue keys with KeysFromFile
 * before calling PickFromList or PickFile, then check the result and, where needed, the screens
 * recorded at each wait for a key. Names and their width travel through the global Pick, which the
 * fixture resets after each test. Files lie in a temporary home whose folders a and c serve as
 * drives.
 */
#include "common/screen/picklist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/common/screen/screen_fixture.h"
#include "tests/common/screen/wait_snapshots.h"

namespace {

// Adds to the screen fixture the cleanup of the global pick state and a helper that creates files
// on the emulated drives.
class PickListTest : public ScreenTest {
 protected:
  // Pick outlives the test, so names or a narrower width left in it would change the next list.
  // The base class is torn down last because the snapshots and the list belong to the screen it
  // sets up.
  void TearDown() override {
    StopSnapshots();
    Pick.PickNames.clear();
    Pick.PickNameWidth = kPickNameLength;
    ScreenTest::TearDown();
  }
  // The folder is given as a host path below the home, starting with the lower-case drive letter:
  // "c/TOP" is C:\TOP. Folders that exist already are no error, so one folder can be filled by
  // several calls.
  void MakeFile(const std::string& host_dir, const std::string& name) const {
    std::filesystem::create_directories(home_->root() + "/" + host_dir);
    std::ofstream(home_->root() + "/" + host_dir + "/" + name) << "x";
  }
  static std::string JoinedScreen() {
    std::string all;
    for (const std::string& line : ScreenLines()) all += line + "\n";
    return all;
  }
};

// Counting from 1001 keeps the names equally long, so their byte order is also their numeric
// order.
std::vector<std::string> Numbered(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back("NAME" + std::to_string(1000 + i));
  return names;
}

// Item numbers start at 1 and run along the rows. File names take 16 columns each, so items 1 to 5
// start at 3, 19, 35, 51 and 67, and item 6 is back at 3. A page of 65 is 13 rows of 5. Names of
// 16 characters take 20 columns, which puts the fourth at 3 + 3 * 20 = 63.
TEST_F(PickListTest, ColumnsFollowTheLongestName) {
  const PickListState files = MakePickListState(100, kFileNameLength);
  EXPECT_EQ(files.columns, 5);
  EXPECT_EQ(files.page_size, 65);
  const struct {
    int n, column;
  } cases[] = {{1, 3}, {2, 19}, {5, 67}, {6, 3}, {7, 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(PickItemColumn(files, c.n), c.column);
  }
  const PickListState wide = MakePickListState(40, 16);
  EXPECT_EQ(wide.columns, 4);
  EXPECT_EQ(PickItemColumn(wide, 4), 63);
}

// With 4 names a row, Down adds 4 and Up subtracts 4, and the result is held between 1 and 40: 38
// + 4 = 42 becomes 40, and 2 - 4 becomes 1. The 40 names take 10 rows and fit one page, so
// first_of_page has to stay 0.
TEST_F(PickListTest, CursorKeysStayInsideTheList) {
  Pick.PickNames = Numbered(40);
  const struct {
    int start;
    std::uint8_t key;
    int expected;
    const char* note;
  } cases[] = {
      {38, kKeyDown, 40, "Down from 38 of 40 (4 a row) goes to the last"},
      {40, kKeyPgDn, 40, "PgDn on the last page stays on the last"},
      {2, kKeyUp, 1, "Up in the first row goes to the first"},
      {1, kKeyLeft, 1, "Left on the first stays"},
      {40, kKeyRight, 40, "Right on the last stays"},
      {17, kKeyHome, 1, "Home"},
      {3, kKeyEnd, 40, "End"},
      {10, kKeyDown, 14, "Down moves one row"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    PickListState list = MakePickListState(40, 16);
    list.current = c.start;
    // Key codes and typed characters share the one-byte parameter. The last argument is true for
    // the cursor keys in these tests and false for typed characters.
    MovePickCursor(list, c.key, true);
    EXPECT_EQ(list.current, c.expected);
    EXPECT_EQ(list.first_of_page, 0);
  }
}

// The current name counts from 1, but first_of_page counts the names before the page, so 65 means
// that the page starts with name 66.
TEST_F(PickListTest, PagesMoveRowByRowToTheCurrentName) {
  Pick.PickNames = Numbered(200);
  PickListState list = MakePickListState(200, kFileNameLength);  // 65 a page, 5 a row
  MovePickCursor(list, kKeyPgDn, true);
  EXPECT_EQ(list.current, 66);
  EXPECT_EQ(list.first_of_page, 65);
  // Name 130 is the last one on the page of names 66 to 130. Down leads to 135, and the page moves
  // on by one row of 5, not by a whole page, to show names 71 to 135.
  list.current = 130;
  MovePickCursor(list, kKeyDown, true);  // name 135 lies one row below the page
  EXPECT_EQ(list.current, 135);
  EXPECT_EQ(list.first_of_page, 70);
  MovePickCursor(list, kKeyEnd, true);
  EXPECT_EQ(list.current, 200);
  // Name 200 has offset 199. The two checks demand that it lies on the page without fixing where
  // the page starts.
  EXPECT_LE(list.first_of_page, 199);
  EXPECT_GT(list.first_of_page + list.page_size, 199);
  MovePickCursor(list, kKeyHome, true);
  EXPECT_EQ(list.first_of_page, 0);
}

// The search relies on sorted names. For "SX" the S goes to SANDERS; the X then passes the names
// up to SMYTHE, which sort before SX, and stops at TAYLOR, the first one after it.
TEST_F(PickListTest, TypingFindsTheFirstNameWithThePrefix) {
  Pick.PickNames = {"ADAMS", "BROWN", "SANDERS", "SCOTT", "SMALL", "SMITH", "SMYTHE", "TAYLOR", "YOUNG"};
  const int count = static_cast<int>(Pick.PickNames.size());
  const struct {
    int start;
    const char* typed;
    int expected;
    const char* note;
  } cases[] = {
      {1, "SM", 5, "S then M from the top"},
      {1, "smy", 7, "lower case compares as upper case"},
      {8, "S", 3, "a first character below the current one starts again from the top"},
      {1, "Y", 9, "a match on the last name"},
      {1, "SX", 8, "no name has the prefix: the search stops after the S names"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    PickListState list = MakePickListState(count, kFileNameLength);
    list.current = c.start;
    // Each character is a call of its own, as the prefix builds up in list.typed between calls. A
    // fresh list for each case keeps an old prefix out.
    for (const char* p = c.typed; *p; ++p) MovePickCursor(list, static_cast<std::uint8_t>(*p), false);
    EXPECT_EQ(list.current, c.expected);
  }
  // The last name drops the prefix: the next character searches anew.
  PickListState list = MakePickListState(count, kFileNameLength);
  MovePickCursor(list, 'Y', false);
  EXPECT_TRUE(list.typed.empty());
  // With the prefix still in place this would look for "YB". Because it was dropped, B alone finds
  // BROWN, even though the cursor stood on the last name.
  MovePickCursor(list, 'B', false);
  EXPECT_EQ(list.current, 2);
}

TEST_F(PickListTest, ChoosingReturnsTheNameAndRestoresTheScreen) {
  FillPattern();
  // The copy must be taken before the list opens, as it is the reference for the screen restored
  // afterwards.
  const std::vector<std::uint8_t> before = VisiblePage();
  Pick.PickNames = {"ALPHA", "BETA", "GAMMA"};
  Pick.PickNameWidth = kFileNameLength;
  // The cursor goes from 1 to 2, 3 and back to 2. The returned number counts from 1, which leaves
  // 0 free to mean that nothing was chosen.
  KeysFromFile("Right Right Left Return");
  std::string chosen;
  EXPECT_EQ(PickFromList(chosen, "Lists", 3, false), 2);
  EXPECT_EQ(chosen, "BETA");
  EXPECT_EQ(VisiblePage(), before);
}

TEST_F(PickListTest, TheWindowShowsTitleNamesAndStatus) {
  Pick.PickNames = {"ALPHA", "BETA", "GAMMA"};
  Pick.PickNameWidth = kFileNameLength;
  TakeSnapshotsAtWaits();
  KeysFromFile("F10");
  std::string chosen;
  EXPECT_EQ(PickFromList(chosen, "Lists", 3, false), 0);
  EXPECT_TRUE(chosen.empty());
  ASSERT_FALSE(WaitSnapshots.Screens.empty());
  // The last recorded screen is the one shown while waiting for F10, before the window closed.
  std::string shown = WaitSnapshots.Screens.back();
  EXPECT_NE(SnapshotRow(shown, 9).find("Select Choice From Lists (  3 choices)"), std::string::npos) << shown;
  // Position 0 means the row starts with the frame. Frame and blank take columns 1 and 2, so the
  // names start at column 3 and follow 16 columns apart, as PickItemColumn gives them.
  EXPECT_EQ(SnapshotRow(shown, 10).find("\u2551 ALPHA           BETA            GAMMA   "), 0u) << shown;
  EXPECT_NE(SnapshotRow(shown, 25).find("Use Arrow Keys, Mouse or Alpha Keys to Hilite File    F2=Select  F10=Cancel"),
            std::string::npos);

  // Browsing: the title alone, the one-page status.
  TakeSnapshotsAtWaits();
  // Return does not close the list while browsing, so F10 is needed to end the call.
  KeysFromFile("Return F10");
  EXPECT_EQ(PickFromList(chosen, "Lists", 3, true), 0) << "Return chooses nothing while browsing";
  shown = WaitSnapshots.Screens.back();
  EXPECT_NE(SnapshotRow(shown, 9).find(" Lists (  3 choices)"), std::string::npos) << shown;
  EXPECT_EQ(SnapshotRow(shown, 9).find("Select"), std::string::npos) << shown;
  EXPECT_NE(SnapshotRow(shown, 25).find("Press F10 to Return To Menu"), std::string::npos);
  StopSnapshots();
}

// A single match is returned at once, with the path in upper case and without opening a window.
TEST_F(PickListTest, OneFileIsPickedWithoutAList) {
  // The root of a drive: a subdirectory also lists its parent entry.
  MakeFile("a", "ONLY.TXT");
  std::string path = "a:";
  // No keys: a list shown would end the headless run.
  EXPECT_EQ(PickFile(path, false), kPickDone);
  EXPECT_EQ(path, "A:ONLY.TXT");
  EXPECT_TRUE(Pick.PickNames.empty()) << "the array is released";
}

// The list entered from a path with a directory starts with its parent entry, since the point
// sorts before the letters. Return on a directory entry opens it and keeps the pick going; Return
// on a file ends it.
TEST_F(PickListTest, ParentEntryShowsTheParentAndAFileEndsThePick) {
  MakeFile("c/TOP", "A.TXT");
  MakeFile("c/TOP", "B.TXT");
  MakeFile("c/TOP/SUB", "C.TXT");
  MakeFile("c/TOP/SUB", "D.TXT");
  // TOP lists ..\ A.TXT B.TXT SUB\ (in byte order), SUB lists ..\ C.TXT
  // D.TXT: into SUB, back to its parent, then B.TXT. The parent entry is
  // appended to the path, as DOS takes it.
  TakeSnapshotsAtWaits();
  KeysFromFile("End Return Home Return Right Right Return");
  std::string path = "c:\\top\\";
  EXPECT_EQ(PickFile(path, false), kPickDone);
  EXPECT_EQ(path, "C:\\TOP\\SUB\\..\\B.TXT");
  // The screens of the whole pick are searched, because the lists of TOP, SUB and the parent
  // follow one another in a single call.
  const bool parent_shown = std::any_of(WaitSnapshots.Screens.begin(), WaitSnapshots.Screens.end(), [](const std::string& shown) {
    return SnapshotRow(shown, 9).find("Select Choice From C:\\TOP\\SUB\\..\\ (  4 choices)") != std::string::npos;
  });
  EXPECT_TRUE(parent_shown) << "the parent is listed under the path with \"..\\\" appended";
  StopSnapshots();
}

// Each outcome has its own result code. The path is set anew before each call because PickFile
// writes to it.
TEST_F(PickListTest, ResultsForBadPathsEmptyDirectoriesAndF10) {
  std::filesystem::create_directories(home_->root() + "/c/EMPTY");
  // The wildcard leaves out the parent entry, so nothing is found. Without a wildcard an empty
  // directory would still offer its parent.
  std::string path = "C:\\EMPTY\\*.DAT";
  EXPECT_EQ(PickFile(path, false), kPickNoFiles);
  path = "AB:*.*";
  EXPECT_EQ(PickFile(path, false), kPickInvalidPath);
  path = "C:\\..\\..\\";
  EXPECT_EQ(PickFile(path, false), kPickInvalidPath) << "nothing outside the drive";
  // Two files and the parent entry make three choices, so a list opens and F10 can cancel it.
  MakeFile("c/TWO", "A.TXT");
  MakeFile("c/TWO", "B.TXT");
  KeysFromFile("F10");
  path = "C:\\TWO";
  EXPECT_EQ(PickFile(path, false), kPickCancelled);
}

// The rule for a lone entry takes no account of its kind: the directory is returned with its
// closing backslash and is not opened, unlike a directory chosen from a list with Return.
TEST_F(PickListTest, ALoneEntryIsPickedEvenASubdirectory) {
  std::filesystem::create_directories(home_->root() + "/a/ONE");
  std::filesystem::create_directories(home_->root() + "/c/HOLDER/EMPTY");
  // No keys: a list shown would end the headless run.
  std::string path = "A:";
  EXPECT_EQ(PickFile(path, false), kPickDone) << "the root holds only ONE\\";
  EXPECT_EQ(path, "A:ONE\\");
  path = "C:\\HOLDER\\EMPTY";
  EXPECT_EQ(PickFile(path, false), kPickDone) << "EMPTY holds only its parent entry";
  EXPECT_EQ(path, "C:\\HOLDER\\EMPTY\\..\\");
}

// A missing directory counts as an empty result and not as an invalid path; that code is for paths
// that are malformed or leave the drive.
TEST_F(PickListTest, AWildcardInADirectoryThatIsNotThereFindsNoFiles) {
  std::string path = "C:\\MISSING\\*.DAT";
  EXPECT_EQ(PickFile(path, false), kPickNoFiles);
  path = "C:\\MISSING\\";
  EXPECT_EQ(PickFile(path, false), kPickNoFiles);
}

// The list holds at most 512 entries. The parent entry takes one, which leaves 511 files, F1000 to
// F1510.
TEST_F(PickListTest, SixHundredFilesShowFiveHundredTwelve) {
  const std::string dir = home_->root() + "/c/MANY";
  std::filesystem::create_directories(dir);
  for (int i = 0; i < 600; ++i) std::ofstream(dir + "/F" + std::to_string(1000 + i) + ".TXT") << "x";
  TakeSnapshotsAtWaits();
  KeysFromFile("End F10");
  std::string path = "C:\\MANY";
  EXPECT_EQ(PickFile(path, false), kPickCancelled);
  ASSERT_FALSE(WaitSnapshots.Screens.empty());
  const std::string shown = WaitSnapshots.Screens.back();
  EXPECT_NE(SnapshotRow(shown, 9).find("(512 choices)"), std::string::npos) << shown;
  // The parent entry and the first 511 files; End shows the last page.
  EXPECT_NE(SnapshotRow(shown, 22).find("F1509.TXT       F1510.TXT    "), std::string::npos) << shown;
  EXPECT_EQ(shown.find("F1511.TXT"), std::string::npos) << shown;
}

// An existing directory gets *.* added, while an existing file keeps its own name as the mask. The
// split therefore asks the file system, and the entries must be created first.
TEST_F(PickListTest, SplitPickPathCases) {
  std::filesystem::create_directories(home_->root() + "/c/ORVENDA/SUB");
  std::ofstream(home_->Work("LIST.SCP")) << "x";
  const struct {
    const char* typed;
    bool ok;
    const char* mask;
    const char* directory;
    const char* note;
  } cases[] = {
      {"C:", true, "C:*.*", "C:", "a drive lists its current directory"},
      {"", true, "*.*", "", "nothing typed: the current directory"},
      {"C:\\ORVENDA", true, "C:\\ORVENDA\\*.*", "C:\\ORVENDA\\", "an existing directory"},
      {"c:\\orvenda\\sub", true, "C:\\ORVENDA\\SUB\\*.*", "C:\\ORVENDA\\SUB\\", "upper-cased"},
      {"C:\\ORVENDA\\LIST.SCP", true, "C:\\ORVENDA\\LIST.SCP", "C:\\ORVENDA\\", "an existing file"},
      {"C:\\ORVENDA\\*.SCP", true, "C:\\ORVENDA\\*.SCP", "C:\\ORVENDA\\", "a wildcard name"},
      {" C: \\ORVENDA\\ ", true, "C:\\ORVENDA\\*.*", "C:\\ORVENDA\\", "blanks are removed"},
      {"AB:*.*", false, "", "", "two letters before the colon"},
      {"C:\\..\\..\\X", false, "", "", "a path that climbs out of its drive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    std::string mask, directory;
    EXPECT_EQ(SplitPickPath(c.typed, mask, directory), c.ok);
    // The mask and directory are compared just for accepted paths; the empty texts in the refused
    // rows are place holders.
    if (c.ok) {
      EXPECT_EQ(mask, c.mask);
      EXPECT_EQ(directory, c.directory);
    }
  }
  std::string mask, directory;
  // The path has 3 + 80 = 83 characters and is refused for its length alone.
  EXPECT_FALSE(SplitPickPath("C:\\" + std::string(80, 'X'), mask, directory)) << "77 characters or more";
}

// Names must be compared as unsigned bytes: \x82 is 130 and sorts after the letters, but as a
// signed char it would be -126 and come first. The count of 6 limits the sort to the first six
// names, so KEEP stays last.
TEST_F(PickListTest, SortKeepsEqualNamesInOrder) {
  std::vector<std::string> names = {"DELTA", "ALPHA", "\x82TUDE", "BETA", "ALPHA", "CHARLIE", "KEEP"};
  SortNameArray(names, 6);
  const std::vector<std::string> expected = {"ALPHA", "ALPHA", "BETA", "CHARLIE", "DELTA", "\x82TUDE", "KEEP"};
  EXPECT_EQ(names, expected) << "bytes above 127 sort after letters; the seventh name is not sorted";
}

}  // namespace
