// OV-MAIN's floppy work in process: a list backed up over several floppy
// disks (each disk a folder that the test puts into drive A: when the
// program asks for it) and restored into another installation; a layout
// carried to a floppy and read in as a new layout; a cancelled restore.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/listdata/btree.h"
#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/screen/config.h"
#include "common/screen/definitions.h"
#include "main/floppy.h"
#include "tests/common/screen/screen_fixture.h"
#include "tests/support/text_lines.h"

namespace fs = std::filesystem;

namespace {

using namespace ovmain;

constexpr int kCopies = 3;  // the sample list three times over: about 480,000 bytes

// The disks of a run: folders beside the drives; the floppy drive A: holds
// the one the program asked for last.
struct FloppyShelf {
  std::string drive;   // host folder of A:
  std::string shelf;   // host folder of the disks
  int inserted = 1;

  std::string Disk(int n) const { return shelf + "/disk" + std::to_string(n); }
  // Takes the disk out of the drive onto the shelf.
  void TakeOut() const {
    fs::create_directories(Disk(inserted));
    for (const fs::directory_entry& e : fs::directory_iterator(drive)) {
      fs::rename(e.path(), Disk(inserted) + "/" + e.path().filename().string());
    }
  }
  // Puts disk n into the drive (a new, empty one when it is not on the shelf).
  void PutIn(int n) {
    TakeOut();
    inserted = n;
    if (!fs::exists(Disk(n))) return;
    for (const fs::directory_entry& e : fs::directory_iterator(Disk(n))) {
      fs::rename(e.path(), drive + "/" + e.path().filename().string());
    }
  }
};

FloppyShelf* shelf_in_use = nullptr;

// At every wait for a key: a request for the next disk puts in a new one
// (once: the full disk is then out of the drive), a request for backup
// disk n puts in that one.
DosDateTime ChangeDisksAsAsked() {
  const std::string screen = DumpVideoText(VideoSegment(), false);
  if (screen.find("Insert The Next Disk") != std::string::npos && !fs::is_empty(shelf_in_use->drive)) {
    shelf_in_use->PutIn(shelf_in_use->inserted + 1);
  }
  const std::size_t at = screen.find("Insert Backup Disk ");
  if (at != std::string::npos) {
    const int n = std::stoi(screen.substr(at + 19));
    if (n != shelf_in_use->inserted) shelf_in_use->PutIn(n);
  }
  DosDateTime now;
  now.hour = 10;
  return now;
}

class FloppyBackupTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    setenv("ORVENDA_DRIVES_A_CAPACITY_KBYTES", "210", 1);
    Reinstall();
    shelf_.drive = home_->root() + "/a";
    shelf_.shelf = home_->root() + "/shelf";
    shelf_in_use = &shelf_;
  }
  void TearDown() override {
    Keyboard.ClockTimeHook = nullptr;
    Keyboard.ClockOn = false;
    CloseDataFile(ListDatabase.ListDataFile);
    (void)CloseListIndexes();
    CloseListDirectory();
    unsetenv("ORVENDA_DRIVES_A_CAPACITY_KBYTES");
    ScreenTest::TearDown();
  }

  // A fresh installation in C:\ORVENDA from the build's shipped files.
  void Reinstall() {
    CloseListDirectory();
    fs::remove_all(home_->Work(""));
    fs::create_directories(home_->Work(""));
    for (const fs::directory_entry& e : fs::directory_iterator(ORVENDA_SHARE_DIR)) {
      if (e.is_regular_file()) fs::copy_file(e.path(), home_->Work(e.path().filename().string()));
    }
    ReloadSettings();
    InitDosDrives();
    (void)SetCurrentDrive('C');
    (void)ChangeDirectory("C:\\ORVENDA");
    LoadConfiguration();
    ASSERT_EQ(OpenMessageFile(), 0);
    OpenListDirectory();
    ReadDirectoryHeader();
    ReadListEntry(1);  // Demo Test List - Presort
    ASSERT_EQ(ListDirectory.ListDataFileName, "C:0PRESORT");
  }

  void Run(const std::string& keys, void (*work)()) {
    KeysFromFile(keys);
    Keyboard.ClockOn = true;
    Keyboard.ClockShownMinute = 0;
    Keyboard.ClockTimeHook = ChangeDisksAsAsked;
    work();
    Keyboard.ClockTimeHook = nullptr;
    Keyboard.ClockOn = false;
  }

  // Makes the sample list kCopies times as long, its index built anew.
  static void GrowTheList() {
    ASSERT_TRUE(OpenDataFile(ListDatabase.ListDataFile, "C:0PRESORT.DAT", 108));
    const std::uint32_t records = FileLength(ListDatabase.ListDataFile) - 1;
    for (int copy = 1; copy < kCopies; ++copy) {
      for (std::uint32_t n = 1; n <= records; ++n) {
        ReadRecord(ListDatabase.ListDataFile, n, ListDatabase.RecordBuffer);
        (void)AddRecord(ListDatabase.ListDataFile, ListDatabase.RecordBuffer);
      }
    }
    CloseDataFile(ListDatabase.ListDataFile);
    RebuildListIndexes();
  }

  // The index's entries in order.
  static std::vector<std::pair<std::string, std::uint32_t>> IndexEntries() {
    IndexFile index;
    EXPECT_EQ(OpenIndexFile(index, "C:\\ORVENDA\\0PRESORT.ID1", 10, true), IndexStatus::kOk);
    std::vector<std::pair<std::string, std::uint32_t>> entries;
    std::uint32_t record = 0;
    std::string key;
    while (NextIndexEntry(index, record, key) == IndexStatus::kOk) entries.emplace_back(key, record);
    (void)CloseIndexFile(index);
    return entries;
  }

  std::string DataBytes() const { return ReadHostText(home_->Work("0PRESORT.DAT")); }

  FloppyShelf shelf_;
};

// Keys of a backup to drive A: the drive (A is offered), the disk is in
// (message 83), then each next disk (message 147) as it is asked for.
constexpr const char* kBackupKeys = "Return Return Return Return Return Return";
// Keys of a restore: the drive, the restore drive of each file (C offered),
// each next disk (message 160).
constexpr const char* kRestoreKeys = "Return Return Return Return Return Return";

TEST_F(FloppyBackupTest, AListBackedUpOverSeveralDisksRestoresIntoAnotherInstallation) {
  GrowTheList();
  const std::string data = DataBytes();
  const auto index = IndexEntries();
  ASSERT_EQ(index.size(), 1486u * kCopies);
  ASSERT_GT(data.size(), 2u * 210 * 1024) << "the list must need three disks";

  Run(kBackupKeys, [] { BackupOrRestoreList(true); });
  shelf_.TakeOut();
  ASSERT_TRUE(fs::exists(shelf_.Disk(3) + "/3")) << "disk 3 carries its marker";
  EXPECT_FALSE(fs::exists(shelf_.Disk(4)));
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(fs::exists(shelf_.Disk(n) + "/" + std::to_string(n)));
    EXPECT_TRUE(fs::exists(shelf_.Disk(n) + "/0PRESORT.DAT"));
  }
  EXPECT_TRUE(fs::exists(shelf_.Disk(1) + "/ORVND.BKD"));
  EXPECT_TRUE(fs::exists(shelf_.Disk(1) + "/TMPSCR.LAY")) << "the layout travels first";
  // The index of files: the data file and its size (string[14], then 32 bits).
  const std::string bkd = ReadHostText(shelf_.Disk(1) + "/ORVND.BKD");
  ASSERT_EQ(bkd.size(), 380u);
  EXPECT_EQ(bkd.substr(0, 15), std::string("\x0E") + "C:0PRESORT.DAT");
  const std::uint32_t size = static_cast<std::uint8_t>(bkd[15]) | static_cast<std::uint8_t>(bkd[16]) << 8 |
                             static_cast<std::uint8_t>(bkd[17]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(bkd[18])) << 24;
  EXPECT_EQ(size, data.size());
  EXPECT_EQ(bkd[19], 0) << "no second entry";

  // Another installation, whose list of that name is empty and has no files.
  Reinstall();
  for (const char* ext : {".DAT", ".ID1"}) fs::remove(home_->Work(std::string("0PRESORT") + ext));
  ListDirectory.CurrentEntry.RecordCount.Set(0);
  WriteListEntry(1);
  shelf_.PutIn(1);
  Run(kRestoreKeys, [] { BackupOrRestoreList(false); });
  EXPECT_EQ(DataBytes(), data) << "every record as it was";
  EXPECT_EQ(IndexEntries(), index) << "the index built anew holds every key";
  ReadListEntry(1);
  EXPECT_EQ(ListDirectory.CurrentEntry.RecordCount.Value(), 1486u * kCopies);
}

TEST_F(FloppyBackupTest, ACancelledRestoreKeepsTheFileThatWasThere) {
  GrowTheList();
  const std::string data = DataBytes();
  Run(kBackupKeys, [] { BackupOrRestoreList(true); });
  shelf_.TakeOut();
  // A short, different data file stands in the list's place; the restore
  // replaces it, but disk 2 is never given (F10).
  fs::resize_file(home_->Work("0PRESORT.DAT"), 108 * 10);
  const std::string before = DataBytes();
  shelf_.PutIn(1);
  Run("Return Return Y F10", [] { BackupOrRestoreList(false); });
  EXPECT_EQ(DataBytes(), before) << "the only copy on the hard disk is kept";
  EXPECT_FALSE(fs::exists(home_->Work("ORVRESTO.$$$"))) << "the partial copy is gone";
}

TEST_F(FloppyBackupTest, ABackupThatCannotReadItsDataDoesNotSucceed) {
  // The index of files names a data file that is not there.
  fs::remove(home_->Work("0PRESORT.DAT"));
  Run("Return Return Return", [] { BackupOrRestoreList(true); });
  EXPECT_FALSE(fs::exists(home_->root() + "/a/ORVND.BKD")) << "no index of a backup that did not happen";
  EXPECT_EQ(RowBytes(25).find("Backup Complete"), std::string::npos);
}

int DefinitionsIn(const std::string& host_path) {
  return static_cast<int>(fs::file_size(host_path) / kDefinitionHeaderSize);
}

TEST_F(FloppyBackupTest, ALayoutTravelsWithItsDefinitionsAndComesInAsANewLayout) {
  const int layouts = DefinitionsIn(home_->Work("QV86.LAY"));
  const int labels = DefinitionsIn(home_->Work("QV86.LAB"));
  Run("Return Return", [] {
    char drive = 0;
    EXPECT_TRUE(ExportLayoutToFloppy(drive));
    EXPECT_EQ(drive, 'A');
  });
  const std::string disk = home_->root() + "/a";
  ASSERT_EQ(DefinitionsIn(disk + "/TMPSCR.LAY"), 1);
  const int carried_labels = DefinitionsIn(disk + "/TMP.LAB");
  ASSERT_GE(carried_labels, 1) << "label format 4 belongs to layout 6";
  DefinitionHeader carried;
  ASSERT_EQ(LoadScreen(carried, 0, "A:\\TMP.LAB", "A:\\TMPFLD.LAB"), LoadScreenStatus::Loaded);
  EXPECT_EQ(carried.LayoutNumber, -1) << "on the disk a definition belongs to no layout yet";
  FreeScreenFields(carried, 0);

  // Read in again: its title is there already (message 140, Y), and it is
  // given another name.
  Run("Return Return Y Ctrl-Y \"Presort Copy\" Return", [] { ImportLayoutFromFloppy(); });
  ASSERT_EQ(DefinitionsIn(home_->Work("QV86.LAY")), layouts + 1);
  ASSERT_EQ(DefinitionsIn(home_->Work("QV86.LAB")), labels + carried_labels);
  DefinitionHeader layout, label;
  ASSERT_TRUE(LoadListLayout(layout, layouts));
  EXPECT_EQ(layout.Title, "Presort Copy");
  EXPECT_EQ(layout.LayoutNumber, layouts);
  DefinitionHeader original;
  ASSERT_TRUE(LoadListLayout(original, 6));
  EXPECT_EQ(ScreenFieldCount(layout), ScreenFieldCount(original));
  ASSERT_EQ(LoadScreen(label, -labels, "QV86.LAB", "QV86FLD.LAB"), LoadScreenStatus::Loaded);
  EXPECT_EQ(label.LayoutNumber, layouts) << "the label format is bound to the new layout";
  for (DefinitionHeader* d : {&layout, &original, &label}) FreeScreenFields(*d, 0);
}

TEST(BackupIndex, TwentyEntriesOfNameAndSize) {
  std::vector<std::uint8_t> bytes(kBackupIndexSize, 0xEE);
  EncodeBackupIndex({{"C:QV86LKU.003", 1234}, {"C:0PRESORT.DAT", 0x01020304}}, bytes);
  EXPECT_EQ(bytes[0], 13);
  EXPECT_EQ(bytes[14], 0) << "the name field is padded";
  EXPECT_EQ(bytes[15], 0xD2);
  EXPECT_EQ(bytes[16], 0x04);
  EXPECT_EQ(bytes[19], 14);
  EXPECT_EQ(bytes[19 + 15], 0x04);
  EXPECT_EQ(bytes[19 + 18], 0x01);
  EXPECT_EQ(bytes[38], 0) << "entries after the last are zero";
  const std::vector<BackupEntry> back = DecodeBackupIndex(bytes);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].name, "C:0PRESORT.DAT");
  EXPECT_EQ(back[1].size, 0x01020304u);
}

}  // namespace
