/*
 * Checks the services that stand in for DOS: drive classes, file attributes, disk space, expanded
 * memory, the heap and the shared buffers. Drives, capacities and memory sizes come from
 * environment variables, which a test sets for its own duration before it asks the service. The
 * heap and the buffers are state of the whole program, so the heap tests reset it on both sides
 * and the buffer test runs the exit procedures itself. Failures are mostly expected as return
 * values; a bad heap pointer instead ends the program.
 */
#include "common/screen/dosservices.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/screen/errorhandler.h"
#include "platform/ems.h"
#include "tests/support/ems_test_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;


TEST(DriveClass, ClassifiesEveryKindOfDrive) {
  ScopedEnv a_size("ORVENDA_DRIVES_A_CAPACITY_KBYTES", "360");
  ScopedEnv b_size("ORVENDA_DRIVES_B_CAPACITY_KBYTES", "100");
  // D stands for a folder of C, so its class is its own but the real drive reported for it is C.
  ScopedEnv d("ORVENDA_DRIVES_D", "c/LISTS");
  ScopedEnv e("ORVENDA_DRIVES_E", "cdrom");
  ScopedEnv cdrom("ORVENDA_DRIVES_CDROM", "E");
  // F is listed as removable and has a capacity below, which together make it a floppy although
  // its letter is neither A nor B.
  ScopedEnv removable("ORVENDA_DRIVES_REMOVABLE", "ABF");
  ScopedEnv f("ORVENDA_DRIVES_F", "f");
  ScopedEnv f_size("ORVENDA_DRIVES_F_CAPACITY_KBYTES", "1200");
  TempHome home;
  struct Case {
    char letter;
    int drive_class;
    char real;
    const char* note;
  } const cases[] = {
      {'A', kDriveFloppy360, 'A', "360 KB floppy"},
      {'b', kDriveFloppyOther, 'B', "odd capacity, lower-case letter"},
      {'C', kDriveHardDisk, 'C', "hard disk"},
      {'D', kDriveSubstituted, 'C', "a folder of C: standing as D:"},
      {'E', kDriveCdrom, 'E', "named in CDROM"},
      {'F', kDriveFloppy1200, 'F', "1.2 MB floppy"},
      {'Q', kDriveNone, 'Q', "unmapped letter"},
      {'1', kDriveNone, '1', "not a letter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    // Filled by the call with the drive behind the letter, in upper case. A letter that stands for
    // no drive comes back as itself.
    char real = 0;
    EXPECT_EQ(DriveClass(c.letter, real), c.drive_class);
    EXPECT_EQ(real, c.real);
  }
  EXPECT_TRUE(CdromInstalled());
  EXPECT_TRUE(IsCdromDrive('e'));
  EXPECT_FALSE(IsCdromDrive('C'));
}

TEST(DriveClass, DefaultFloppiesAreBelowFiveAsTransfersNeed) {
  TempHome home;
  char real = 0;
  EXPECT_EQ(DriveClass('A', real), kDriveFloppy1440);
  EXPECT_EQ(DriveClass('B', real), kDriveFloppy1440);
  EXPECT_FALSE(CdromInstalled());
  EXPECT_EQ(DosVersion(), 0x0616);
}

// Compares two calls that differ on directories: FileAttributes succeeds for one, while
// FileExistsByAttr says no because it is not a file. Names match in either case, and a missing
// folder gives another status than a missing file in a folder that exists.
TEST(FileExistsByAttr, OnlyFilesCount) {
  TempHome home;
  std::ofstream(home.Work("QV-DIR.3")) << "x";
  struct Case {
    const char* name;
    bool exists;
    int status;
  } const cases[] = {
      {"QV-DIR.3", true, kDosOk},
      {"qv-dir.3", true, kDosOk},
      {"", false, kDosFileNotFound},
      {"C:\\ORVENDA", false, kDosOk},
      {"NOSUCH.DAT", false, kDosFileNotFound},
      {"NOSUCH\\X.DAT", false, kDosPathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileExistsByAttr(c.name), c.exists);
    std::uint8_t attributes = 0;
    EXPECT_EQ(FileAttributes(c.name, attributes), c.status);
  }
}

TEST(GetDiskInfo, CountsClustersOfTheDrive) {
  // 4 KB are 4096 bytes, or 8 clusters of one 512-byte sector. The file of 1000 bytes leaves 3096,
  // and 3096 / 512 is rounded down to 6.
  ScopedEnv b_size("ORVENDA_DRIVES_B_CAPACITY_KBYTES", "4");
  TempHome home;
  std::ofstream(home.root() + "/b/DATA", std::ios::binary) << std::string(1000, 'x');
  DiskInfo info;
  // Drives are numbered from 1 for A, so 2 is B and 17 is Q, while 0 means the current drive. 27
  // is past Z and is refused.
  ASSERT_TRUE(GetDiskInfo(2, info));
  EXPECT_EQ(info.bytes_per_sector, 512);
  EXPECT_EQ(info.sectors_per_cluster, 1);
  EXPECT_EQ(info.total_clusters, 8);
  EXPECT_EQ(info.free_clusters, 6) << "3096 bytes free: six whole sectors";
  ASSERT_TRUE(GetDiskInfo(0, info)) << "the current drive";
  EXPECT_GT(info.total_clusters, 0);
  EXPECT_FALSE(GetDiskInfo(17, info)) << "Q: is not mapped";
  EXPECT_FALSE(GetDiskInfo(27, info));
  // Taking away the folder that stands for A: has the effect of an empty floppy drive.
  fs::remove_all(home.root() + "/a");
  EXPECT_FALSE(GetDiskInfo(1, info)) << "no disk in A:";
}

using EmsServices = EmsTestBase;

TEST_F(EmsServices, ErrorsComeBackAsTheirValues) {
  // With no expanded memory the calls still return: counts and handles give -1, the frame segment
  // and the version give 0.
  UseKBytes("0");
  EXPECT_FALSE(EmsPresent());
  EXPECT_EQ(EmsPagesAvailable(), -1);
  EXPECT_EQ(EmsTotalPages(), -1);
  EXPECT_EQ(EmsFrameSegment(), 0);
  EXPECT_EQ(EmsAllocatePages(1), -1);
  EXPECT_EQ(EmsVersion(), 0);
  EXPECT_EQ(EmsActiveHandles(), -1);
  EXPECT_EQ(EmsHandlePages(1), -1);
  EXPECT_FALSE(EmsFreeHandle(1));
}

TEST_F(EmsServices, PagesOfAHandleAreMappedAndReleased) {
  // A page has 16 KB, so 256 KB make 16 pages. Ten go to the handle, which is why a request for
  // seven fails whole and leaves the six untouched.
  UseKBytes("256");  // 16 pages
  ASSERT_TRUE(EmsPresent());
  EXPECT_EQ(EmsTotalPages(), 16);
  EXPECT_EQ(EmsVersion(), 0x40);
  EXPECT_NE(EmsFrameSegment(), 0);
  const int handle = EmsAllocatePages(10);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(EmsAllocatePages(7), -1) << "six pages are left";
  EXPECT_EQ(EmsPagesAvailable(), 6);
  EXPECT_EQ(EmsHandlePages(handle), 10);
  // The count is one higher than the single handle allocated here.
  EXPECT_EQ(EmsActiveHandles(), 2);
  ASSERT_TRUE(EmsMapPage(handle, 9, 3));
  // Marks logical page 9 through frame slot 3. Mapping page 0 into the same slot hides the mark,
  // and restoring the saved map brings it back.
  EmsFramePage(3)[0] = 0x5A;
  ASSERT_TRUE(EmsSaveMap(handle));
  ASSERT_TRUE(EmsMapPage(handle, 0, 3));
  EXPECT_EQ(EmsFramePage(3)[0], 0);
  ASSERT_TRUE(EmsRestoreMap(handle));
  EXPECT_EQ(EmsFramePage(3)[0], 0x5A) << "the saved map shows page 9 again";
  // The handle's ten pages are numbered 0 to 9, so 10 is the first one out of range.
  EXPECT_FALSE(EmsMapPage(handle, 10, 0));
  ASSERT_TRUE(EmsFreeHandle(handle));
  EXPECT_EQ(EmsPagesAvailable(), 16);
  EXPECT_FALSE(EmsFreeHandle(handle));
}

class HeapTest : public ::testing::Test {
 protected:
  // The size is set by the member initializer before the body resets the heap to it. On the way
  // out the body of the destructor runs before the members go, so that reset still sees 256 KB.
  HeapTest() : size_("ORVENDA_MEMORY_HEAP_KBYTES", "256") { ResetHeap(); }
  ~HeapTest() override { ResetHeap(); }
  TempHome home_;
  ScopedEnv size_;
};

TEST_F(HeapTest, HugeBlocksAreMadeUpToEightBytes) {
  const std::int64_t all = MemAvail();
  EXPECT_EQ(all, 256 * 1024);
  void* block = nullptr;
  ASSERT_TRUE(AllocateHugeBlock(block, 100000));
  EXPECT_EQ(MemAvail(), all - 100000);
  void* odd = nullptr;
  ASSERT_TRUE(AllocateHugeBlock(odd, 100001));
  // 100001 is rounded up to 100008, which with the first 100000 makes 200008. The release below
  // passes the size asked for and not the rounded one.
  EXPECT_EQ(MemAvail(), all - 200008);
  EXPECT_EQ(static_cast<std::uint8_t*>(odd) - static_cast<std::uint8_t*>(block), 100000)
      << "contiguous, one after the other";
  std::fill_n(static_cast<std::uint8_t*>(odd), 100001, 0xEE);  // every byte is ours
  FreeHugeBlock(odd, 100001);
  EXPECT_EQ(odd, nullptr);
  FreeHugeBlock(block, 100000);
  EXPECT_EQ(MemAvail(), all);
  EXPECT_EQ(MaxAvail(), all);
}

TEST_F(HeapTest, TryGetMemFailsWithoutEndingTheProgram) {
  void* block = nullptr;
  // The request is larger than the whole heap of 256 KB. It must leave the pointer null, so
  // callers can test either the result or the pointer.
  EXPECT_FALSE(TryGetMem(block, 300 * 1024));
  EXPECT_EQ(block, nullptr);
  ASSERT_TRUE(TryGetMem(block, 1000));
  EXPECT_EQ(MemAvail(), 256 * 1024 - 1000);
  FreeMemAndClear(block, 1000);
  EXPECT_EQ(block, nullptr);
  FreeMemAndClear(block, 1000);  // a cleared pointer is left alone
  EXPECT_EQ(MemAvail(), 256 * 1024);
}

TEST_F(HeapTest, ReleasedBlocksAreReusedFirstFitFromTheirUpperPart) {
  void *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
  ASSERT_TRUE(AllocateHugeBlock(a, 800));
  ASSERT_TRUE(AllocateHugeBlock(b, 800));
  ASSERT_TRUE(AllocateHugeBlock(c, 800));
  void* const a_at = a;
  // Releasing a block clears its pointer, so the addresses are kept here for the comparisons
  // below.
  void* const b_at = b;
  FreeHugeBlock(b, 800);
  ASSERT_TRUE(AllocateHugeBlock(d, 200));
  // B covers bytes 800 to 1600. The 200 bytes are cut from its upper end and start at 1400, so the
  // rest of the hole stays at its old address.
  EXPECT_EQ(d, static_cast<std::uint8_t*>(b_at) + 600) << "the upper part of the released block";
  FreeHugeBlock(d, 200);
  FreeHugeBlock(a, 800);
  EXPECT_EQ(MaxAvail(), 256 * 1024 - 2400) << "the top is still above C";
  // The hole left by A and B is exactly 1600 bytes. Had they stayed two blocks of 800, the request
  // would have been met above C.
  ASSERT_TRUE(AllocateHugeBlock(d, 1600));
  EXPECT_EQ(d, a_at) << "A and B merged into one free block";
  FreeHugeBlock(d, 1600);
  FreeHugeBlock(c, 800);
  EXPECT_EQ(MaxAvail(), 256 * 1024) << "everything merged back into the top";
}

TEST_F(HeapTest, ABadPointerEndsTheProgramWithError204) {
  void* block = nullptr;
  ASSERT_TRUE(AllocateHugeBlock(block, 64));
  void* misaligned = static_cast<std::uint8_t*>(block) + 4;
  int outside_object = 0;
  void* outside = &outside_object;
  // EXPECT_EXIT runs the call in a child process, so the heap and the pointers here are unchanged
  // afterwards and the block can still be used.
  EXPECT_EXIT(FreeHugeBlock(misaligned, 8), ::testing::ExitedWithCode(204), "");
  EXPECT_EXIT(FreeHugeBlock(outside, 8), ::testing::ExitedWithCode(204), "");
  void* above = nullptr;
  ASSERT_TRUE(AllocateHugeBlock(above, 64));  // keeps the released block off the top
  // The release sets block to null, and a second copy of the address is needed to release it
  // twice.
  void* again = block;
  FreeHugeBlock(block, 64);
  EXPECT_EXIT(FreeHugeBlock(again, 64), ::testing::ExitedWithCode(204), "") << "released twice";
  void* past_top = static_cast<std::uint8_t*>(above) + 64;
  EXPECT_EXIT(FreeHugeBlock(past_top, 8), ::testing::ExitedWithCode(204), "") << "above the heap's top";
}

TEST(SharedBuffers, LayoutBuffersComeAndGoWithTheProgram) {
  AllocateLayoutBuffers();
  ASSERT_EQ(Buffers.LabelRowLines.size(), 10u);
  ASSERT_EQ(Buffers.PageLineBuffer.size(), 66u);
  EXPECT_EQ(sizeof(LayoutLine), 231u);
  EXPECT_EQ(Buffers.PageLineCount, 66);
  // Called directly, so the release that belongs to the end of the program can be observed while
  // the test is still running.
  RunExitProcedures();
  EXPECT_TRUE(Buffers.LabelRowLines.empty());
  EXPECT_TRUE(Buffers.PageLineBuffer.empty());

  // Both values are spoiled first, to show that AllocateWorkBuffer resets the delimiter and
  // empties the pieces and does not rely on a fresh start.
  Buffers.DelimitedLineDelimiter = ';';
  Buffers.DelimitedLinePieces[3] = "left over";
  AllocateWorkBuffer();
  EXPECT_EQ(Buffers.DelimitedLineDelimiter, ',');
  EXPECT_TRUE(Buffers.DelimitedLinePieces[3].empty());
}

}  // namespace
