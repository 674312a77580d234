#include "common/listdata/datafile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/listdata/btree.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/screen/dates.h"
#include "common/screen/errorhandler.h"
#include "common/screen/runstate.h"
#include "common/screen/progress.h"
#include "platform/dos.h"
#include "platform/settings.h"
#include "platform/video.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

namespace {

using ByteVector = std::vector<std::uint8_t>;

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

ByteVector Bytes(const std::string& text) { return ByteVector(text.begin(), text.end()); }

// The first bytes of record n of a file of `size`-byte records, as on disk.
ByteVector RecordOnDisk(const std::string& path, std::uint32_t n, std::size_t size, std::size_t count) {
  const std::string all = ReadHostFile(path);
  if (all.size() < n * size + count) return {};
  return Bytes(all.substr(n * size, count));
}

// Int3 of three bytes, read independently of the code under test.
std::uint32_t Int3At(const ByteVector& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 16) | (std::uint32_t{b[at + 1]} << 8) | b[at + 2];
}

// A list record of the test layout: a live header, then a text.
ByteVector LiveRecord(std::size_t size, const std::string& text) {
  ByteVector record(size, ' ');
  std::fill_n(record.begin(), 10, 0);
  std::copy(text.begin(), text.end(), record.begin() + 10);
  return record;
}

class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ListDirectory.CurrentEntry = ListEntry{};
    ListDatabase.ListDataFile = DataFile{};
    RunFlags.BatchRunActive = false;
    ListDatabase.DataBaseIoResult = 0;
    ListDatabase.DataBaseOk = true;
  }
  void TearDown() override { CloseDataFile(file_); }

  std::string Host() const { return home_.Work("CTEST.DAT"); }
  void Make(std::uint32_t record_length) { ASSERT_TRUE(MakeDataFile(file_, "CTEST.DAT", record_length)); }
  std::uint32_t Add(const std::string& text) { return AddRecord(file_, LiveRecord(file_.RecordSize, text)); }

  TempHome home_;
  DataFile file_;
};

TEST_F(DataFileTest, NewFileHasOnlyItsHeader) {
  Make(40);
  EXPECT_EQ(FileLength(file_), 1u);
  EXPECT_EQ(file_.FreeListHead, 0xFFFFFFu);
  EXPECT_EQ(LiveRecordCount(file_), 0u);
  // Record 0: FreeListHead FFFFFFh, FreeRecordCount 0, StoredRootPage 0,
  // StoredRecordTotal 1 (each 3 bytes, most significant first), zeros after.
  ByteVector expected(40, 0);
  expected[0] = expected[1] = expected[2] = 0xFF;
  expected[11] = 0x01;
  EXPECT_EQ(Bytes(ReadHostFile(Host())), expected);
}

TEST_F(DataFileTest, ShortRecordLengthStillGivesTwelveByteRecords) {
  Make(8);
  EXPECT_EQ(file_.RecordSize, 12u);
  EXPECT_EQ(Add("AB"), 1u);
  EXPECT_EQ(std::filesystem::file_size(Host()), 24u);
}

// Every 1000th appended record redraws the disk usage bar on row 1 for the
// list's drive: here drive A of 100 KB, about a fifth used by the list.
TEST_F(DataFileTest, EveryThousandthAdditionRedrawsTheDiskUsageBar) {
  auto capacity = std::make_unique<ScopedEnv>("ORVENDA_DRIVES_A_CAPACITY_KBYTES", "100");
  ReloadSettings();
  InitDosDrives();
  std::uint8_t* page = VideoSegment();
  const auto first_cell_attribute = [page] { return page[1]; };
  std::memset(page, 0, 160);
  ASSERT_TRUE(MakeDataFile(file_, "A:CTEST.DAT", 20));
  for (int n = 1; n < 1000; ++n) (void)AddRecord(file_, LiveRecord(file_.RecordSize, "X"));
  EXPECT_EQ(first_cell_attribute(), 0) << "not before the 1000th record";
  EXPECT_EQ(AddRecord(file_, LiveRecord(file_.RecordSize, "X")), 1000u);
  EXPECT_EQ(first_cell_attribute(), 0x21) << "the used share in green";
  EXPECT_NEAR(Progress.WorkDiskFreeShare, 80.0, 2.0);
  CloseDataFile(file_);
  capacity.reset();
  ReloadSettings();
  InitDosDrives();
}

TEST_F(DataFileTest, RecordsReadBackAfterChangeAndReopen) {
  Make(30);
  EXPECT_EQ(Add("FIRST"), 1u);
  EXPECT_EQ(Add("SECOND"), 2u);
  EXPECT_EQ(Add("THIRD"), 3u);
  WriteRecord(file_, 2, LiveRecord(30, "CHANGED"));
  CloseDataFile(file_);
  ASSERT_TRUE(OpenDataFile(file_, "CTEST.DAT", 30));
  EXPECT_EQ(FileLength(file_), 4u);
  EXPECT_EQ(LiveRecordCount(file_), 3u);
  ByteVector buffer(30);
  ReadRecord(file_, 2, buffer);
  EXPECT_EQ(buffer, LiveRecord(30, "CHANGED"));
  ReadRecord(file_, 3, buffer);
  EXPECT_EQ(buffer, LiveRecord(30, "THIRD"));
  // The header on disk counts the records (StoredRecordTotal 4).
  EXPECT_EQ(RecordOnDisk(Host(), 0, 30, 12), (ByteVector{0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 4}));
}

TEST_F(DataFileTest, FlushWritesTheHeaderWithoutClosing) {
  Make(20);
  Add("A");
  Add("B");
  // Appending changes only the record count, which reaches record 0 when
  // the file is flushed or closed.
  EXPECT_EQ(RecordOnDisk(Host(), 0, 20, 12)[11], 1);
  FlushDataFile(file_);
  EXPECT_EQ(RecordOnDisk(Host(), 0, 20, 12)[11], 3);
  EXPECT_TRUE(file_.Open);
}

TEST_F(DataFileTest, OpenRefusesMissingAndShortFiles) {
  EXPECT_FALSE(OpenDataFile(file_, "NONE.DAT", 30));
  EXPECT_FALSE(ListDatabase.DataBaseOk);
  WriteHostFile(home_.Work("SHORT.DAT"), std::string(20, '\0'));
  EXPECT_FALSE(OpenDataFile(file_, "SHORT.DAT", 30));
}

TEST_F(DataFileTest, FreeListIsReusedLastFreedFirst) {
  Make(20);
  for (int i = 1; i <= 10; ++i) Add("R" + std::to_string(i));
  ASSERT_TRUE(DeleteRecord(file_, 5));
  ASSERT_TRUE(DeleteRecord(file_, 9));
  EXPECT_EQ(file_.FreeListHead, 9u);
  EXPECT_EQ(file_.FreeRecordCount, 2u);
  EXPECT_EQ(LiveRecordCount(file_), 8u);
  // On disk at once, without a close: header 00 00 09 / 00 00 02; record 9
  // links to 5, record 5 ends the list, both zero from byte 10.
  EXPECT_EQ(RecordOnDisk(Host(), 0, 20, 6), (ByteVector{0, 0, 9, 0, 0, 2}));
  const ByteVector nine = RecordOnDisk(Host(), 9, 20, 20);
  const ByteVector five = RecordOnDisk(Host(), 5, 20, 20);
  EXPECT_EQ(Int3At(nine, 0), 5u);
  EXPECT_EQ(Int3At(five, 0), 0xFFFFFFu);
  EXPECT_EQ(ByteVector(nine.begin() + 10, nine.end()), ByteVector(10, 0));

  EXPECT_EQ(Add("NEW1"), 9u);
  // Taking from the free list reaches the disk before the record is used.
  EXPECT_EQ(RecordOnDisk(Host(), 0, 20, 6), (ByteVector{0, 0, 5, 0, 0, 1}));
  EXPECT_EQ(Add("NEW2"), 5u);
  EXPECT_EQ(RecordOnDisk(Host(), 0, 20, 6), (ByteVector{0xFF, 0xFF, 0xFF, 0, 0, 0}));
  EXPECT_EQ(Add("NEW3"), 11u);
}

TEST_F(DataFileTest, DeletingAFreeRecordIsRefused) {
  Make(20);
  for (int i = 1; i <= 4; ++i) Add("R");
  ASSERT_TRUE(DeleteRecord(file_, 2));
  const std::string before = ReadHostFile(Host());
  struct Case {
    std::uint32_t n;
    const char* note;
  } cases[] = {{2, "already free"}, {0, "the header"}, {5, "beyond the end"}, {900, "far beyond"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_FALSE(DeleteRecord(file_, c.n));
  }
  EXPECT_EQ(ReadHostFile(Host()), before);
  EXPECT_EQ(file_.FreeRecordCount, 1u);
  // Freed twice it would be handed out twice; once, only once.
  EXPECT_EQ(Add("A"), 2u);
  EXPECT_EQ(Add("B"), 5u);
}

TEST_F(DataFileTest, HiddenRecordsAreLiveAndCanBeDeleted) {
  Make(20);
  ByteVector hidden = LiveRecord(20, "HIDE");
  hidden[0] = 0xFF, hidden[1] = 0xFF, hidden[2] = 0xFD;
  const std::uint32_t n = AddRecord(file_, hidden);
  EXPECT_TRUE(DeleteRecord(file_, n));
  EXPECT_EQ(file_.FreeListHead, n);
}

// Hiding works on the current record (RecordBuffer) of the program's data
// file and keeps the list's indexes and hidden count in step.
class HiddenRecordTest : public DataFileTest {
 protected:
  void SetUp() override {
    DataFileTest::SetUp();
    ASSERT_TRUE(MakeDataFile(ListDatabase.ListDataFile, "CTEST.DAT", 30));
    ASSERT_EQ(MakeIndexFile(BTree.ListIndexFiles[0], "CTEST.ID1", 10, true), IndexStatus::kOk);
    BTree.ListKeySegments = KeySegmentTable{};
    BTree.ListKeySegments.IndexCount = 1;
    BTree.ListKeySegments.Indexes[0].Segments[0] = KeySegmentSource{11, 1, 10, 0};
    BTree.ListKeySegments.Indexes[0].SegmentCount = 1;
    BTree.ListKeySegments.Indexes[0].LengthSum = 10;
    SetLayoutHistoryOn(ActiveLayout(), true);
    for (const char* name : {"ADAMS", "BAKER", "CLARK"}) {
      const ByteVector record = LiveRecord(30, name);
      std::copy(record.begin(), record.end(), ListDatabase.RecordBuffer.begin());
      const std::uint32_t n = AddRecord(ListDatabase.ListDataFile, ListDatabase.RecordBuffer);
      ASSERT_EQ(UpdateRecordKeys(n, true), IndexStatus::kOk);
    }
  }
  void TearDown() override {
    (void)CloseIndexFile(BTree.ListIndexFiles[0]);
    BTree.ListKeySegments = KeySegmentTable{};
    SetLayoutHistoryOn(ActiveLayout(), false);
    CloseDataFile();
    DataFileTest::TearDown();
  }
  // Whether the index finds the name, and at which record.
  std::uint32_t Indexed(const std::string& name) {
    std::uint32_t record = 0;
    const std::string key = name + std::string(10 - name.size(), ' ');
    return FindIndexEntry(BTree.ListIndexFiles[0], record, key) == IndexStatus::kOk ? record : 0;
  }
  void Current(std::uint32_t n) { ReadRecord(ListDatabase.ListDataFile, n, ListDatabase.RecordBuffer); }
};

TEST_F(HiddenRecordTest, HideAndUnhideKeepStatusCountsAndKeys) {
  std::uint16_t today = 0;
  (void)TodayDosDate(today);
  ListDirectory.CurrentEntry.HiddenCount.Set(0);
  Current(2);
  ASSERT_TRUE(SetRecordHidden(true, 2));
  EXPECT_TRUE(IsRecordHidden());
  EXPECT_EQ(ListDirectory.CurrentEntry.HiddenCount.Value(), 1u);
  EXPECT_EQ(Indexed("BAKER"), 0u);
  EXPECT_EQ(Indexed("CLARK"), 3u);
  ByteVector header = RecordOnDisk(Host(), 2, 30, 10);
  EXPECT_EQ(Int3At(header, 0), 0xFFFFFDu);
  EXPECT_EQ(header[3], 'H');
  EXPECT_EQ(header[6] | (header[7] << 8), today);

  EXPECT_FALSE(SetRecordHidden(true, 2)) << "hiding a hidden record";
  EXPECT_EQ(ListDirectory.CurrentEntry.HiddenCount.Value(), 1u);

  Current(2);
  ASSERT_TRUE(SetRecordHidden(false, 2));
  EXPECT_FALSE(IsRecordHidden());
  EXPECT_EQ(ListDirectory.CurrentEntry.HiddenCount.Value(), 0u);
  EXPECT_EQ(Indexed("BAKER"), 2u);
  header = RecordOnDisk(Host(), 2, 30, 10);
  EXPECT_EQ(Int3At(header, 0), 0u);
  EXPECT_EQ(header[3], 'M');
  EXPECT_FALSE(SetRecordHidden(false, 2)) << "unhiding an active record";
}

TEST_F(HiddenRecordTest, FreeRecordIsLeftAlone) {
  Current(3);
  ASSERT_EQ(UpdateRecordKeys(3, false), IndexStatus::kOk);
  ASSERT_TRUE(DeleteRecord(ListDatabase.ListDataFile, 3));
  Current(3);
  const std::string before = ReadHostFile(Host());
  EXPECT_FALSE(SetRecordHidden(true, 3));
  EXPECT_FALSE(SetRecordHidden(false, 3));
  EXPECT_EQ(ReadHostFile(Host()), before);
  EXPECT_EQ(ListDirectory.CurrentEntry.HiddenCount.Value(), 0u);
}

TEST(ListRecordHeaderTest, EncodesTheTableLayout) {
  // Hidden, change code H, added 5 March 1994 ((94 - 80) * 512 + 3 * 32 + 5
  // = 1C65h), changed 1 January 1995 (1E21h), little-endian dates.
  ListRecordHeader header;
  header.RecordStatus = 0xFFFFFD;
  header.ChangeCode = 'H';
  header.AddedDate = 0x1C65;
  header.ChangedDate = 0x1E21;
  ByteVector record(10, 0xAA);
  EncodeListRecordHeader(header, record);
  EXPECT_EQ(record, (ByteVector{0xFF, 0xFF, 0xFD, 'H', 0x65, 0x1C, 0x21, 0x1E, 0, 0}));
  const ListRecordHeader back = DecodeListRecordHeader(record);
  EXPECT_EQ(back.RecordStatus, 0xFFFFFDu);
  EXPECT_EQ(back.AddedDate, 0x1C65);
}

TEST(DataFileHeaderTest, EncodesTheTableLayout) {
  ByteVector record(12, 0xAA);
  EncodeDataFileHeader({0x000102, 0x000003, 0x0A0B0C, 0x123456}, record);
  EXPECT_EQ(record, (ByteVector{0, 1, 2, 0, 0, 3, 0x0A, 0x0B, 0x0C, 0x12, 0x34, 0x56}));
}

TEST_F(DataFileTest, BlockReaderWalksRecordsAndStopsAtTheEnd) {
  Make(100);
  // More records than one 32000-byte block holds.
  for (int i = 1; i <= 700; ++i) Add("REC" + std::to_string(i));
  CloseDataFile(file_);
  ASSERT_TRUE(OpenRecordReader("CTEST.DAT", 100));
  EXPECT_EQ(RecordReaderTotal(), 701u);
  ByteVector buffer(100);
  for (std::uint32_t n : {1u, 2u, 319u, 320u, 321u, 700u, 640u, 5u}) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(ReadRecordBuffered(n, buffer));
    EXPECT_EQ(buffer, LiveRecord(100, "REC" + std::to_string(n)));
  }
  const ByteVector before = buffer;
  EXPECT_FALSE(ReadRecordBuffered(701, buffer));
  EXPECT_FALSE(ReadRecordBuffered(5000, buffer));
  EXPECT_EQ(buffer, before);
  CloseRecordReader();
  EXPECT_FALSE(ReadRecordBuffered(1, buffer));
}

TEST_F(DataFileTest, DbaseTableCountsRecordsBehindItsHeader) {
  // Header length 194, record length 50, 4,194 bytes: 80 records.
  std::string table(4194, ' ');
  table[0] = 3;
  table[194 + 50 * 2] = '*';  // record 3 deleted
  WriteHostFile(home_.Work("DTABLE.DBF"), table);
  ListDirectory.CurrentEntry.DbaseList = 1;
  ListDirectory.CurrentEntry.DbaseHeaderLength = 194;
  ASSERT_TRUE(OpenDataFile(file_, "DTABLE.DBF", 50));
  EXPECT_EQ(FileLength(file_), 81u);
  EXPECT_EQ(LiveRecordCount(file_), 80u);
  EXPECT_FALSE(MakeDataFile(file_, "OTHER.DAT", 50));
  ListDatabase.RecordBuffer.fill(' ');
  EXPECT_TRUE(DeleteRecord(file_, 7));
  EXPECT_FALSE(DeleteRecord(file_, 3));
  CloseDataFile(file_);
  const std::string after = ReadHostFile(home_.Work("DTABLE.DBF"));
  EXPECT_EQ(after[194 + 50 * 6], '*');
  // The close stamps the record count (80) into bytes 4-7.
  EXPECT_EQ(static_cast<unsigned char>(after[4]), 80);
  EXPECT_EQ(after[5], 0);
}

TEST_F(DataFileTest, DeleteFilesByPatternTakesOnlyMatchingNames) {
  for (const char* name : {"ALIST.DAT", "ALIST.ID1", "ALIST.INF", "BLIST.DAT"}) WriteHostFile(home_.Work(name), "x");
  DeleteFilesByPattern("C:ALIST.*");
  EXPECT_FALSE(std::filesystem::exists(home_.Work("ALIST.DAT")));
  EXPECT_FALSE(std::filesystem::exists(home_.Work("ALIST.ID1")));
  EXPECT_FALSE(std::filesystem::exists(home_.Work("ALIST.INF")));
  EXPECT_TRUE(std::filesystem::exists(home_.Work("BLIST.DAT")));
}

TEST(AccessErrorLineTest, HoldsVersionCodeRecordFileAndTopic) {
  EXPECT_EQ(AccessErrorHistoryLine(100, 1234567, "C:ACUSTOMS.DAT", "RECORD EDIT"),
            std::string(kProgramVersionText) + "  100  1,234,567 C:ACUSTOMS.DAT RECORD EDIT ACCESS");
  EXPECT_EQ(AccessErrorHistoryLine(5, 0, std::string(70, 'X'), "").size(), 60u);
}

// --- damaged files: the access error path ----------------------------------------

// Builds a file of `records` 20-byte live records after record 0, then lets
// `damage` change its bytes.
struct DamageCase {
  const char* note;
  std::function<void(std::string& bytes)> damage;
  std::function<void(DataFile& file)> act;
  int code;
  std::uint32_t record;
};

std::string BuildFile(int records) {
  std::string bytes(20, '\0');
  bytes[0] = bytes[1] = bytes[2] = '\xFF';
  for (int i = 1; i <= records; ++i) {
    const ByteVector record = LiveRecord(20, "R" + std::to_string(i));
    bytes.append(record.begin(), record.end());
  }
  return bytes;
}

void SetInt3(std::string& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<char>(value >> 16);
  bytes[at + 1] = static_cast<char>(value >> 8);
  bytes[at + 2] = static_cast<char>(value);
}

TEST_F(DataFileTest, DamagedFilesEndThroughTheAccessErrorWithAHistoryLine) {
  const std::string video = home_.root() + "/video.seg";
  ASSERT_TRUE(MapVideoSegmentFile(video));
  const auto open = [](DataFile& f) { (void)OpenDataFile(f, "CTEST.DAT", 20); };
  const auto open_and_add = [](DataFile& f) {
    if (OpenDataFile(f, "CTEST.DAT", 20)) (void)AddRecord(f, LiveRecord(20, "NEW"));
  };
  const auto open_and_read = [](std::uint32_t n) {
    return [n](DataFile& f) {
      ByteVector buffer(20);
      if (OpenDataFile(f, "CTEST.DAT", 20)) ReadRecord(f, n, buffer);
    };
  };
  const DamageCase cases[] = {
      {"free list head beyond the file", [](std::string& b) { SetInt3(b, 0, 40), SetInt3(b, 3, 1); }, open, 103, 0},
      {"more free records than records", [](std::string& b) { SetInt3(b, 0, 2), SetInt3(b, 3, 9); }, open, 103, 0},
      {"free list head without a count", [](std::string& b) { SetInt3(b, 0, 2); }, open, 103, 0},
      {"free list head on a live record", [](std::string& b) { SetInt3(b, 0, 3), SetInt3(b, 3, 1); }, open_and_add,
       103, 3},
      {"free link out of the file",
       [](std::string& b) { SetInt3(b, 0, 2), SetInt3(b, 3, 2), SetInt3(b, 40, 77); }, open_and_add, 103, 2},
      {"record beyond the end", [](std::string&) {}, open_and_read(4), 100, 4},
      {"last record cut short", [](std::string& b) { b.resize(b.size() - 7); }, open_and_read(3), 100, 3},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.note);
    std::string bytes = BuildFile(3);
    c.damage(bytes);
    WriteHostFile(Host(), bytes);
    std::filesystem::remove(home_.Work("ERROR.HST"));
    setenv("ORVENDA_HEADLESS", "1", 1);
    EXPECT_EXIT(
        {
          DataFile f;
          c.act(f);
          std::_Exit(3);  // not reached when the error path ran
        },
        ::testing::ExitedWithCode(0), "");
    const std::string history = ReadHostFile(home_.Work("ERROR.HST"));
    char code[8];
    std::snprintf(code, sizeof code, "%4d", c.code);
    char record[16];
    std::snprintf(record, sizeof record, "%10u", c.record);
    EXPECT_EQ(history, std::string(kProgramVersionText) + " " + code + " " + record + " CTEST.DAT  ACCESS\r\n");
    const std::string screen = DumpVideoText(VideoSegment(), false);
    EXPECT_NE(screen.find(std::string("Data Base Access Error # ") + code), std::string::npos) << screen;
    EXPECT_NE(screen.find("Accessing File CTEST.DAT At Rec " + std::string(record).substr(2)), std::string::npos);
    EXPECT_NE(screen.find("Press Return, then run Rebuild Index Function in Maintenance Tools Window"),
              std::string::npos);
  }
}

TEST_F(DataFileTest, BatchRunDoesNotWaitOnTheAccessError) {
  WriteHostFile(Host(), BuildFile(1));
  unsetenv("ORVENDA_HEADLESS");
  EXPECT_EXIT(
      {
        RunFlags.BatchRunActive = true;
        DataFile f;
        ByteVector buffer(20);
        if (OpenDataFile(f, "CTEST.DAT", 20)) ReadRecord(f, 9, buffer);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_NE(ReadHostFile(home_.Work("ERROR.HST")).find(" ACCESS\r\n"), std::string::npos);
}

// A single damaged byte anywhere in a data file: a program that opens it,
// reads every record, adds one, deletes one and closes it either finishes
// or ends through the access error with its ERROR.HST line; it never
// crashes, trips the sanitizers or hangs. Each damaged copy runs in a child
// of its own, since the access error ends the program.
TEST_F(DataFileTest, EveryByteOfADataFileMayBeDamaged) {
  // Records 2 and 4 freed: the free list runs 4, 2.
  std::string whole = BuildFile(5);
  SetInt3(whole, 0, 4);
  SetInt3(whole, 3, 2);
  SetInt3(whole, 2 * 20, 0xFFFFFF);
  std::fill(whole.begin() + 2 * 20 + 10, whole.begin() + 3 * 20, '\0');
  SetInt3(whole, 4 * 20, 2);
  std::fill(whole.begin() + 4 * 20 + 10, whole.begin() + 5 * 20, '\0');
  setenv("ORVENDA_HEADLESS", "1", 1);
  constexpr int kFinished = 3;
  // The children run a batch at a time, each in a folder of its own
  // (C:\ORVENDA\Snnn) with its own copy and its own ERROR.HST.
  constexpr std::size_t kBatch = 16;
  const auto folder = [&](std::size_t at) { return "S" + std::to_string(at); };
  int finished = 0, refused = 0;
  for (std::size_t first = 0; first < whole.size(); first += kBatch) {
    std::vector<std::pair<std::size_t, pid_t>> children;
    for (std::size_t at = first; at < std::min(first + kBatch, whole.size()); ++at) {
      std::string bytes = whole;
      bytes[at] = static_cast<char>(bytes[at] ^ 0xFF);
      std::filesystem::create_directories(home_.Work(folder(at)));
      WriteHostFile(home_.Work(folder(at) + "/CTEST.DAT"), bytes);
      std::fflush(nullptr);  // the child must not write the parent's buffers again
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        alarm(10);  // a hang ends by SIGALRM, which the parent reports
        if (ChangeDirectory("C:\\ORVENDA\\" + folder(at)) != kDosOk) std::_Exit(95);
        DataFile f;
        ByteVector buffer(20);
        if (OpenDataFile(f, "CTEST.DAT", 20)) {
          for (std::uint32_t n = 1; n < f.RecordTotal; ++n) ReadRecord(f, n, buffer);
          const std::uint32_t added = AddRecord(f, LiveRecord(20, "NEW"));
          (void)DeleteRecord(f, added);
          (void)DeleteRecord(f, 3);
          CloseDataFile(f);
        }
        std::_Exit(kFinished);
      }
      children.emplace_back(at, child);
    }
    for (const auto& [at, child] : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << "byte " << at << ": ended by signal " << WTERMSIG(status);
      const int code = WEXITSTATUS(status);
      ASSERT_TRUE(code == 0 || code == kFinished) << "byte " << at << ": exit status " << code;
      const std::string history = ReadHostFile(home_.Work(folder(at) + "/ERROR.HST"));
      if (code == 0) {
        ++refused;
        EXPECT_NE(history.find(" CTEST.DAT "), std::string::npos) << "byte " << at;
        EXPECT_EQ(history.substr(history.size() - 9), " ACCESS\r\n") << "byte " << at;
      } else {
        ++finished;
        EXPECT_EQ(history, "") << "byte " << at;
      }
    }
  }
  unsetenv("ORVENDA_HEADLESS");
  EXPECT_GT(refused, 0) << "damage to the header and the free list is found";
  EXPECT_GT(finished, 0) << "damage to a record's text is no file error";
}

// --- write-behind of a long run of additions ---------------------------------------

// The same additions, changes, reads and deletions give the same file
// whether the added records are kept and written in blocks or written at
// once: records past one block (64 KB) and past a disk bar step (1000), a
// change and a read of records still kept, a deletion and a reuse of the
// freed record in the middle of the run.
TEST_F(DataFileTest, WriteBehindGivesTheBytesOfWritingAtOnce) {
  const auto run = [this](const std::string& name, bool behind) {
    DataFile f;
    EXPECT_TRUE(MakeDataFile(f, name, 70));
    BufferAppendedRecords(f, behind);
    ByteVector buffer(70);
    for (int i = 1; i <= 2500; ++i) {
      (void)AddRecord(f, LiveRecord(70, "NAME " + std::to_string(i)));
      if (i == 1500) {
        ReadRecord(f, 1499, buffer);
        EXPECT_EQ(buffer, LiveRecord(70, "NAME 1499")) << "a kept record reads back";
        WriteRecord(f, 1498, LiveRecord(70, "CHANGED"));
      }
      if (i == 2000) {
        EXPECT_TRUE(DeleteRecord(f, 1990));
        EXPECT_EQ(AddRecord(f, LiveRecord(70, "REUSED")), 1990u);
      }
    }
    ReadRecord(f, 2499, buffer);
    EXPECT_EQ(buffer, LiveRecord(70, "NAME 2499"));
    CloseDataFile(f);
    return ReadHostFile(home_.Work(name));
  };
  const std::string through = run("THROUGH.DAT", false);
  const std::string behind = run("BEHIND.DAT", true);
  ASSERT_EQ(through.size(), 2501u * 70);
  EXPECT_TRUE(behind == through) << "the files differ";
}

// Kept records are not on the disk until a flush (or a read of one of
// them, or the end of the run) writes them.
TEST_F(DataFileTest, WriteBehindKeepsAddedRecordsUntilAFlush) {
  Make(20);
  BufferAppendedRecords(file_, true);
  for (int i = 1; i <= 10; ++i) Add("R" + std::to_string(i));
  EXPECT_EQ(std::filesystem::file_size(Host()), 20u) << "only the header is written";
  FlushDataFile(file_);
  EXPECT_EQ(std::filesystem::file_size(Host()), 11u * 20);
  EXPECT_EQ(RecordOnDisk(Host(), 10, 20, 20), LiveRecord(20, "R10"));
  EXPECT_EQ(RecordOnDisk(Host(), 0, 20, 12)[11], 11) << "the header counts them";
  Add("R11");
  BufferAppendedRecords(file_, false);
  EXPECT_EQ(RecordOnDisk(Host(), 11, 20, 20), LiveRecord(20, "R11")) << "switching it off writes them";
  Add("R12");
  EXPECT_EQ(std::filesystem::file_size(Host()), 13u * 20) << "without it a record is written at once";
}

// Records kept when a program ends (here through EndProgram, as the list
// access error ends it) reach the file; a kept block that cannot be written
// is a list access error at its first record, never a quiet success.
TEST_F(DataFileTest, WriteBehindWritesAtTheEndAndReportsAFailedWrite) {
  setenv("ORVENDA_HEADLESS", "1", 1);
  EXPECT_EXIT(
      {
        DataFile f;
        if (!MakeDataFile(f, "CTEST.DAT", 20)) std::_Exit(4);
        BufferAppendedRecords(f, true);
        for (int i = 1; i <= 30; ++i) (void)AddRecord(f, LiveRecord(20, "END" + std::to_string(i)));
        EndProgram(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(std::filesystem::file_size(Host()), 31u * 20);
  EXPECT_EQ(RecordOnDisk(Host(), 30, 20, 20), LiveRecord(20, "END30"));

  // Drive A holds 4 KB: 100 records of 100 bytes do not fit.
  auto capacity = std::make_unique<ScopedEnv>("ORVENDA_DRIVES_A_CAPACITY_KBYTES", "4");
  ReloadSettings();
  InitDosDrives();
  EXPECT_EXIT(
      {
        DataFile f;
        if (!MakeDataFile(f, "A:CTEST.DAT", 100)) std::_Exit(4);
        BufferAppendedRecords(f, true);
        for (int i = 1; i <= 100; ++i) (void)AddRecord(f, LiveRecord(100, "FULL"));
        CloseDataFile(f);
        std::_Exit(3);  // not reached when the failure is reported
      },
      ::testing::ExitedWithCode(0), "");
  char line[64];
  std::snprintf(line, sizeof line, " %4d %10u A:CTEST.DAT", kDosDiskFull, 1u);
  EXPECT_NE(ReadHostFile(home_.Work("ERROR.HST")).find(line), std::string::npos) << ReadHostFile(home_.Work("ERROR.HST"));
  unsetenv("ORVENDA_HEADLESS");
  capacity.reset();
  ReloadSettings();
  InitDosDrives();
}

// --- a program killed at any point ---------------------------------------------

// Reads the file's free list independently and checks it: every link inside
// the file, no record twice, no live record on it, as long as its count.
// Returns the set of live records.
std::set<std::uint32_t> CheckFreeListOnDisk(const std::string& path, std::size_t size) {
  const ByteVector all = Bytes(ReadHostFile(path));
  const std::uint32_t total = static_cast<std::uint32_t>(all.size() / size);
  std::set<std::uint32_t> live;
  for (std::uint32_t n = 1; n < total; ++n) {
    const std::uint32_t status = Int3At(all, n * size);
    if (status == 0 || status == 0xFFFFFD) live.insert(n);
  }
  const std::uint32_t head = Int3At(all, 0);
  const std::uint32_t count = Int3At(all, 3);
  std::set<std::uint32_t> seen;
  std::uint32_t n = head;
  while (n != 0xFFFFFF) {
    EXPECT_TRUE(n >= 1 && n < total) << "link " << n << " outside the file of " << total;
    if (!(n >= 1 && n < total)) break;
    EXPECT_TRUE(seen.insert(n).second) << "record " << n << " twice on the free list";
    EXPECT_FALSE(live.count(n)) << "live record " << n << " on the free list";
    if (seen.size() > count) break;
    n = Int3At(all, n * size);
  }
  EXPECT_EQ(seen.size(), count) << "free list length against its count";
  return live;
}

// The child: adds and deletes records for ever, writing to the journal
// after each finished step.
[[noreturn]] void ChurnRecords(const std::string& journal_path, unsigned seed, int ready_pipe) {
  // One write per line, so a kill never leaves half a number behind.
  const int journal = open(journal_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (journal < 0) std::_Exit(90);
  const auto note = [journal](char what, std::uint32_t n) {
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%c %u\n", what, n);
    if (write(journal, line, static_cast<std::size_t>(length)) != length) std::_Exit(93);
  };
  DataFile f;
  if (!OpenDataFile(f, "CTEST.DAT", 24)) std::_Exit(91);
  std::vector<std::uint32_t> live;
  ByteVector buffer(24);
  for (std::uint32_t n = 1; n < f.RecordTotal; ++n) {
    ReadRecord(f, n, buffer);
    if (IsLiveRecordStatus(Int3At(buffer, 0))) live.push_back(n);
  }
  if (write(ready_pipe, "R", 1) != 1) std::_Exit(94);
  std::mt19937 random(seed);
  for (std::uint64_t step = 0;; ++step) {
    if (live.empty() || random() % 100 < 55) {
      const std::uint32_t n = AddRecord(f, LiveRecord(24, "S" + std::to_string(step)));
      note('A', n);
      live.push_back(n);
    } else {
      const std::size_t pick = random() % live.size();
      const std::uint32_t n = live[pick];
      if (!DeleteRecord(f, n)) std::_Exit(92);
      note('D', n);
      live[pick] = live.back();
      live.pop_back();
    }
  }
}

TEST_F(DataFileTest, KilledProgramNeverLeavesALiveRecordFreeNorHandsOneOutTwice) {
  Make(24);
  for (int i = 1; i <= 50; ++i) Add("SEED");
  CloseDataFile(file_);
  setenv("ORVENDA_HEADLESS", "1", 1);
  const std::string journal = home_.root() + "/journal.txt";
  std::mt19937 random(20240611);
  int steps = 0;
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    std::set<std::uint32_t> live = CheckFreeListOnDisk(Host(), 24);
    if (HasFailure()) return;
    std::filesystem::remove(journal);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(nullptr);  // the child must not write the parent's buffers again
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) ChurnRecords(journal, static_cast<unsigned>(round), ready[1]);
    // Killed at a random moment once it is changing records.
    char signal_byte = 0;
    EXPECT_EQ(read(ready[0], &signal_byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    usleep(200 + random() % 15000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with status " << WEXITSTATUS(status);
    // Every number handed out while the child ran was free when it got it.
    std::ifstream in(journal);
    char what = 0;
    std::uint32_t n = 0;
    while (in >> what >> n) {
      ++steps;
      if (what == 'A') {
        EXPECT_TRUE(live.insert(n).second) << "record " << n << " handed out while live";
      } else {
        EXPECT_EQ(live.erase(n), 1u) << "record " << n << " deleted while not live";
      }
    }
  }
  EXPECT_GT(steps, 1000) << "the children hardly changed anything";
  const std::set<std::uint32_t> live = CheckFreeListOnDisk(Host(), 24);
  // And the file still opens and takes records.
  ASSERT_TRUE(OpenDataFile(file_, "CTEST.DAT", 24));
  const std::uint32_t n = Add("AFTER");
  EXPECT_FALSE(live.count(n));
}

}  // namespace
