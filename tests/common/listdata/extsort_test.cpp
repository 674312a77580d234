/*
 * Runs the external sort on small numbered records and compares the order of the numbers with that
 * of a stable sort in memory. A sort takes two callbacks: the input puts records, the output gets
 * them back in order, and between them runs may go to expanded memory or to work files. The
 * settings in ExternalSort, a limit on memory, the merge fan-in and the use of expanded memory,
 * steer a test towards one of these paths. They are global, as are the heap, the expanded memory
 * and the cancel flag, so the fixture resets them around each test. The remaining tests provoke
 * failures and check the status, the callbacks that ran and the files left over.
 */
#include "common/listdata/extsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/screen/dosservices.h"
#include "common/screen/runstate.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/settings.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;

// Test records: a 4-byte record number (little-endian), then a key.
constexpr std::uint32_t kKeyLength = 6;
constexpr std::uint32_t kRecordLength = 4 + kKeyLength;
using Record = std::vector<std::uint8_t>;

// The number is stored low byte first, so 300 becomes 2C 01 00 00. A key shorter than six
// characters keeps the blanks of the initial fill, a longer one is cut.
Record MakeRecord(std::uint32_t number, const std::string& key) {
  Record record(kRecordLength, ' ');
  for (int i = 0; i < 4; ++i) record[i] = static_cast<std::uint8_t>(number >> (8 * i));
  std::copy_n(key.begin(), std::min<std::size_t>(key.size(), kKeyLength), record.begin() + 4);
  return record;
}

std::uint32_t NumberOf(const Record& record) {
  // The top byte is widened to unsigned before the shift, because a value of 128 or more shifted
  // by 24 does not fit a signed int.
  return record[0] | (record[1] << 8) | (record[2] << 16) | (static_cast<std::uint32_t>(record[3]) << 24);
}

std::string KeyOf(const Record& record) { return std::string(record.begin() + 4, record.end()); }

// Records 1..count with keys drawn from few values, so that equal keys are
// everywhere and their order is tested too.
std::vector<Record> RandomRecords(std::uint32_t count, unsigned seed, int distinct_keys) {
  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing case
  // gives the same records again.
  std::mt19937 random(seed);
  std::vector<Record> records;
  for (std::uint32_t n = 1; n <= count; ++n) {
    const int k = static_cast<int>(random() % static_cast<unsigned>(distinct_keys));
    char key[16];
    // Fills the six key characters exactly: k = 1 gives B07919 and k = 13 gives N02947. 7919
    // shares no factor with 100000, so different k below that never give the same key.
    std::snprintf(key, sizeof key, "%c%05d", 'A' + k % 26, k * 7919 % 100000);
    records.push_back(MakeRecord(n, key));
  }
  return records;
}

// The order the sort must give: by key (descending when asked), equal keys
// in the order put.
std::vector<std::uint32_t> ExpectedOrder(std::vector<Record> records, bool descending) {
  // Descending order swaps the operands. Reversing an ascending result would also reverse records
  // with equal keys, which must stay in the order they were put.
  std::stable_sort(records.begin(), records.end(), [descending](const Record& a, const Record& b) {
    return descending ? KeyOf(b) < KeyOf(a) : KeyOf(a) < KeyOf(b);
  });
  std::vector<std::uint32_t> order;
  for (const Record& r : records) order.push_back(NumberOf(r));
  return order;
}

// Compares the key bytes after the record number. Equal keys are less in neither direction, so the
// sort itself has to keep their order.
bool LessByKey(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a + 4, b + 4, kKeyLength) < 0; }
// The arguments change places; negating the result would call equal keys less than each other,
// which is no valid ordering.
bool LessByKeyDescending(const std::uint8_t* a, const std::uint8_t* b) { return LessByKey(b, a); }

// What one call of Sort left behind, gathered so that a test can check the result after the sort
// has given back its memory and files.
struct SortRun {
  SortStatus Status = SortStatus::kOk;
  std::vector<std::uint32_t> Order;
  int Runs = 0;
  int EmsRuns = 0;
  bool InputCalled = false;
  bool OutputCalled = false;
  int Refused = 0;  // puts that said false
};

class ExternalSortTest : public ::testing::Test {
 protected:
  // Expanded memory starts switched off, so runs go to disk unless a test asks for it. The work
  // folder is made here because the sort reports a missing one as an error.
  void SetUp() override {
    RunFlags.RunCancelled = false;
    ExternalSort.SortMemoryLimit = kDefaultSortMemoryLimit;
    ExternalSort.SortMergeFanIn = kDefaultMergeFanIn;
    ExternalSort.SortEmsAllowed = false;
    ResetEmm();
    ResetHeap();
    fs::create_directories(home_.root() + "/c/QVSORT");
  }
  // Puts the globals back for whatever runs next in the process, with expanded memory allowed
  // again.
  void TearDown() override {
    ExternalSort.SortMemoryLimit = kDefaultSortMemoryLimit;
    ExternalSort.SortMergeFanIn = kDefaultMergeFanIn;
    ExternalSort.SortEmsAllowed = true;
    RunFlags.RunCancelled = false;
    ResetEmm();
    ResetHeap();
  }

  // The smallest memory limit that gives runs of `records` records.
  static void LimitRunsTo(std::uint32_t records) {
    // Searches by halving for the lowest limit whose run capacity reaches the wanted size, which
    // relies on capacity not shrinking as the limit grows. The estimate is asked about 100,000,000
    // records, so the runs wanted here are a small part of the input.
    std::uint64_t low = 1, high = 1ull << 30;
    while (low < high) {
      ExternalSort.SortMemoryLimit = (low + high) / 2;
      const SortEstimate estimate = EstimateSortMemory(100000000, kRecordLength);
      if (estimate.Status == SortStatus::kOk && estimate.RunCapacity >= records) {
        high = ExternalSort.SortMemoryLimit;
      } else {
        low = ExternalSort.SortMemoryLimit + 1;
      }
    }
    // The last limit tried need not be the one found, so it is set once more. The check that
    // follows wants the exact capacity, as tests count runs from it.
    ExternalSort.SortMemoryLimit = low;
    ASSERT_EQ(EstimateSortMemory(100000000, kRecordLength).RunCapacity, records);
  }

  // Drive B: with the capacity and a QVSORT folder, for the rest of the test.
  void UseFloppyOfKBytes(const char* kbytes) {
    // The variable has to be set before the settings are loaded again, and the drives are rebuilt
    // after that. It is held in a member so that it lasts until the test object goes.
    floppy_.emplace("ORVENDA_DRIVES_B_CAPACITY_KBYTES", kbytes);
    ReloadSettings();
    ResetDosDrives();
    InitDosDrives();
    fs::create_directories(home_.root() + "/b/QVSORT");
  }

  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home_.root() + "/c/QVSORT")) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives names in no fixed order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Puts every record, gets them back; `during_input` and `during_output`
  // run after the given number of records.
  SortRun Sort(const std::vector<Record>& records, bool descending = false, bool with_less = false,
               std::uint32_t declared = 0, std::function<void(std::size_t)> during_input = nullptr,
               std::function<void(std::size_t)> during_output = nullptr) {
    SortRun run;
    const auto input = [&] {
      run.InputCalled = true;
      // Goes on after a refused put, so Refused counts each record turned away and not just the
      // first.
      for (std::size_t i = 0; i < records.size(); ++i) {
        if (during_input) during_input(i);
        if (!PutSortRecord(records[i].data())) ++run.Refused;
      }
    };
    const auto output = [&] {
      run.OutputCalled = true;
      Record record(kRecordLength);
      // The hook runs when the record has been fetched but not yet added, so it receives the
      // number of records before it: 0 for the first.
      while (GetSortedRecord(record.data())) {
        if (during_output) during_output(run.Order.size());
        run.Order.push_back(NumberOf(record));
      }
    };
    // A declared count of zero means the number of records given. Tests pass another count to put
    // more or fewer records than were announced.
    const std::uint32_t count = declared ? declared : static_cast<std::uint32_t>(records.size());
    if (with_less) {
      run.Status = SortRecords(count, kRecordLength, "C:\\QVSORT", input,
                               descending ? LessByKeyDescending : LessByKey, output);
    } else {
      // The key is described by its offset, 4, its length and its direction. This is the other way
      // to give the order, besides a comparison function.
      run.Status = SortRecordsByKey(count, kRecordLength, "C:\\QVSORT", {4, kKeyLength, descending}, input, output);
    }
    run.Runs = SortRunsWritten();
    run.EmsRuns = SortRunsInEms();
    return run;
  }

  TempHome home_;
  std::optional<ScopedEnv> floppy_;
};

TEST_F(ExternalSortTest, RecordsThatFitSortInMemoryWithoutWorkFiles) {
  const std::vector<Record> records = RandomRecords(500, 1, 40);
  std::vector<std::string> files_during_output;
  const SortRun run = Sort(records, false, false, 0, nullptr, [&](std::size_t i) {
    // Looked at when the first record comes out, because work files are deleted by the time the
    // sort returns.
    if (i == 0) files_during_output = WorkFiles();
  });
  EXPECT_EQ(run.Status, SortStatus::kOk);
  EXPECT_EQ(run.Runs, 0);
  EXPECT_TRUE(files_during_output.empty());
  EXPECT_EQ(run.Order, ExpectedOrder(records, false));
}

// The three places a run can be kept give one and the same order, for both
// ways of giving the order and both directions.
TEST_F(ExternalSortTest, MemoryEmsAndDiskGiveTheSameOrder) {
  const std::vector<Record> records = RandomRecords(5000, 7, 300);
  struct Case {
    const char* place;
    bool descending;
    bool with_less;
  };
  const Case cases[] = {
      {"memory", false, false}, {"ems", false, false}, {"disk", false, false},
      {"memory", true, false},  {"ems", true, false},  {"disk", true, false},
      {"memory", true, true},   {"ems", true, true},   {"disk", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.place) + (c.descending ? " descending" : " ascending") +
                 (c.with_less ? " by less" : " by key"));
    const std::string place = c.place;
    ResetEmm();
    ExternalSort.SortMemoryLimit = kDefaultSortMemoryLimit;
    ExternalSort.SortEmsAllowed = place == "ems";
    // 5000 records in runs of 700 make seven full runs and one of 100, so the lower bound of 7
    // further down holds.
    if (place != "memory") LimitRunsTo(700);
    std::vector<std::string> files_during_output;
    const SortRun run = Sort(records, c.descending, c.with_less, 0, nullptr, [&](std::size_t i) {
      if (i == 0) files_during_output = WorkFiles();
    });
    EXPECT_EQ(run.Status, SortStatus::kOk);
    EXPECT_EQ(run.Order, ExpectedOrder(records, c.descending));
    if (place == "memory") {
      EXPECT_EQ(run.Runs, 0);
    } else {
      EXPECT_GE(run.Runs, 7);
    }
    if (place == "ems") {
      // Equal counts mean that no run went to disk, which the empty work folder confirms.
      EXPECT_EQ(run.EmsRuns, run.Runs);
      EXPECT_TRUE(files_during_output.empty());
    } else {
      EXPECT_EQ(run.EmsRuns, 0);
    }
    if (place == "disk") {
      EXPECT_FALSE(files_during_output.empty());
      EXPECT_EQ(files_during_output.front().rfind("STEMP", 0), 0u);
    }
    EXPECT_TRUE(WorkFiles().empty()) << "work files are deleted at the end";
  }
}

// Equal keys come back in the order put (record-number order), whatever the
// direction and however many merge passes the records go through.
TEST_F(ExternalSortTest, EqualKeysKeepRecordNumberOrder) {
  std::vector<Record> records;
  for (std::uint32_t n = 1; n <= 3000; ++n) records.push_back(MakeRecord(n, n % 3 == 0 ? "BBBBBB" : "AAAAAA"));
  struct Case {
    std::uint32_t run_records;
    int fan_in;
    bool descending;
    const char* note;
  };
  // A run size of 100000 holds the 3000 records at once. Runs of 250 make twelve: a fan-in of 16
  // merges them in one go, while 2 or 3 needs merges in between, where the order of equal keys
  // could get lost.
  const Case cases[] = {
      {100000, 16, false, "in memory"},
      {100000, 16, true, "in memory, descending"},
      {250, 16, false, "one merge"},
      {250, 2, false, "several merge passes"},
      {250, 3, true, "several merge passes, descending"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    LimitRunsTo(c.run_records);
    ExternalSort.SortMergeFanIn = c.fan_in;
    const SortRun run = Sort(records, c.descending);
    ASSERT_EQ(run.Status, SortStatus::kOk);
    ASSERT_EQ(run.Order.size(), records.size());
    const std::string first = c.descending ? "BBBBBB" : "AAAAAA";
    std::uint32_t previous = 0;
    bool in_first_key = true;
    for (std::uint32_t number : run.Order) {
      // Records are numbered from 1, so number n is at index n - 1.
      const bool first_key = KeyOf(records[number - 1]) == first;
      // The key may change once, from the first value to the second. The numbers then start low
      // again, ascending 1, 2, 4, 5 and later 3, 6, 9, so the previous number is reset.
      if (first_key != in_first_key) {
        ASSERT_TRUE(in_first_key) << "the keys come in order";
        in_first_key = false;
        previous = 0;
      }
      ASSERT_GT(number, previous) << "equal keys in record-number order";
      previous = number;
    }
  }
}

TEST_F(ExternalSortTest, ManyRunsMergeInSeveralPasses) {
  const std::vector<Record> records = RandomRecords(4000, 3, 4000);
  for (int fan_in : {2, 3, 5}) {
    SCOPED_TRACE(fan_in);
    LimitRunsTo(150);
    ExternalSort.SortMergeFanIn = fan_in;
    const SortRun run = Sort(records);
    EXPECT_EQ(run.Status, SortStatus::kOk);
    EXPECT_EQ(run.Order, ExpectedOrder(records, false));
    // 4000 records in runs of 150 make 27 runs; a higher count can only come from merges that
    // wrote runs of their own.
    EXPECT_GT(run.Runs, 27) << "merged runs are written as runs too";
    EXPECT_TRUE(WorkFiles().empty());
  }
}

// Ten records are put into a sort announced for seven. The last three are refused, but this is no
// error: the status stays good and the first seven come out sorted.
TEST_F(ExternalSortTest, ExtraRecordsAreRefused) {
  const std::vector<Record> records = RandomRecords(10, 4, 5);
  const SortRun run = Sort(records, false, false, 7);
  EXPECT_EQ(run.Status, SortStatus::kOk);
  EXPECT_EQ(run.Refused, 3);
  const std::vector<Record> first_seven(records.begin(), records.begin() + 7);
  EXPECT_EQ(run.Order, ExpectedOrder(first_seven, false));
}

TEST_F(ExternalSortTest, ASortInsideASortIsRefused) {
  const std::vector<Record> records = RandomRecords(20, 15, 5);
  SortStatus inner = SortStatus::kOk;
  const SortRun run = Sort(records, false, false, 0, [&](std::size_t i) {
    // Started from inside the input callback, after three records were put. The refusal must leave
    // those three and the rest of the outer sort untouched.
    if (i == 3) inner = SortRecordsByKey(5, kRecordLength, "C:\\QVSORT", {4, kKeyLength, false}, [] {}, [] {});
  });
  EXPECT_EQ(inner, SortStatus::kInsufficientMemory);
  EXPECT_EQ(run.Status, SortStatus::kOk) << "the running sort goes on";
  EXPECT_EQ(run.Order, ExpectedOrder(records, false));
}

// The count of 100 is just an announcement. With nothing put, the output callback is not called at
// all, so a caller cannot rely on it for closing work.
TEST_F(ExternalSortTest, NoRecordPutMeansNoOutput) {
  const SortRun run = Sort({}, false, false, 100);
  EXPECT_EQ(run.Status, SortStatus::kOk);
  EXPECT_TRUE(run.InputCalled);
  EXPECT_FALSE(run.OutputCalled);
}

TEST_F(ExternalSortTest, TooLittleMemoryIsStatusOne) {
  // Room for three records of 10 bytes is not enough to sort with. The sort finds this out before
  // it calls the input.
  ExternalSort.SortMemoryLimit = 30;
  const SortRun run = Sort(RandomRecords(100, 5, 10));
  EXPECT_EQ(run.Status, SortStatus::kInsufficientMemory);
  EXPECT_FALSE(run.InputCalled);
  EXPECT_EQ(SortStatusText(run.Status), "Insufficient Memory");
}

// The sort's blocks come from the program's heap: what other units hold
// there is not the sort's.
TEST_F(ExternalSortTest, MemoryIsWhatTheHeapHasLeft) {
  const ScopedEnv heap("ORVENDA_MEMORY_HEAP_KBYTES", "256");
  ReloadSettings();
  ResetHeap();
  void* held = nullptr;
  // Holding 250 KB of a 256 KB heap leaves at most 6 KB for the sort, whatever its own limit
  // allows. The records take 20,000 bytes, more than three times that.
  ASSERT_TRUE(AllocateHugeBlock(held, 250 * 1024));
  EXPECT_LE(SortMemoryAvailable(), 6u * 1024);
  const std::vector<Record> records = RandomRecords(2000, 6, 100);
  const SortRun run = Sort(records);
  EXPECT_EQ(run.Status, SortStatus::kOk);
  EXPECT_GT(run.Runs, 2) << "2000 records do not fit in 6 KB";
  EXPECT_EQ(run.Order, ExpectedOrder(records, false));
  FreeHugeBlock(held, 250 * 1024);
  // The largest free block is the whole heap again, so nothing of the sort's is left in it.
  EXPECT_EQ(MaxAvail(), 256 * 1024) << "the sort gave its blocks back";
  ASSERT_TRUE(AllocateHugeBlock(held, 256 * 1024 - 64));
  EXPECT_EQ(Sort(records).Status, SortStatus::kInsufficientMemory);
  FreeHugeBlock(held, 256 * 1024 - 64);
}

// Expanded memory that holds only some runs: the rest go to disk, the order
// is the same.
TEST_F(ExternalSortTest, TooLittleExpandedMemorySendsTheRestToDisk) {
  ScopedEnv ems("ORVENDA_EMS_KBYTES", "48");  // three pages
  ReloadSettings();
  ResetEmm();
  ExternalSort.SortEmsAllowed = true;
  LimitRunsTo(1000);  // runs of 10,000 bytes: one page each
  const std::vector<Record> records = RandomRecords(8000, 9, 500);
  const SortEstimate estimate = EstimateSortMemory(8000, kRecordLength);
  EXPECT_TRUE(estimate.EmsUsable);
  EXPECT_EQ(estimate.EmsPages, 3);
  EXPECT_EQ(estimate.DiskBytesNeeded, 5u * 10000) << "the runs that expanded memory takes need no disk";
  const SortRun run = Sort(records);
  EXPECT_EQ(run.Status, SortStatus::kOk);
  EXPECT_EQ(run.Order, ExpectedOrder(records, false));
  EXPECT_EQ(run.EmsRuns, 3);
  // Eight runs of 1000 and no more: three in expanded memory, five on disk, and no merged run in
  // between.
  EXPECT_EQ(run.Runs, 8);
  int handles = 0;
  ASSERT_EQ(EmmGetHandleCount(handles), kEmmOk);
  EXPECT_EQ(handles, 1) << "only the system's handle is left";
}

// An allocation the driver refuses although it has the pages (no handle
// left) is an EMS error.
TEST_F(ExternalSortTest, RefusedExpandedMemoryIsStatusFour) {
  ExternalSort.SortEmsAllowed = true;
  LimitRunsTo(500);
  std::vector<int> taken;
  // Takes one page per handle until the driver refuses, and remembers the handles so that they can
  // be freed at the end.
  for (int handle = 0; EmmAllocatePages(1, handle) == kEmmOk;) taken.push_back(handle);
  const SortRun run = Sort(RandomRecords(2000, 10, 50));
  EXPECT_EQ(run.Status, SortStatus::kEmsError);
  EXPECT_FALSE(run.OutputCalled);
  EXPECT_EQ(SortStatusText(run.Status), "EMS Error");
  for (int handle : taken) EXPECT_EQ(EmmFreeHandle(handle), kEmmOk);
}

// 1000 records need 10,000 bytes and the disk holds 8 KB. The room is checked before the input is
// called, so no work is lost on a sort that cannot finish.
TEST_F(ExternalSortTest, WorkDriveWithoutRoomIsStatusThree) {
  UseFloppyOfKBytes("8");
  LimitRunsTo(200);
  bool input_called = false;
  const SortStatus status = SortRecordsByKey(1000, kRecordLength, "B:\\QVSORT", {4, kKeyLength, false},
                                             [&] { input_called = true; }, [] {});
  EXPECT_EQ(status, SortStatus::kInsufficientMergeDiskSpace);
  EXPECT_FALSE(input_called);
  EXPECT_EQ(SortStatusText(status), "Insufficient Merge Disk Space");
}

// The disk fills while the runs are written (another file took the room
// after the check): a disk I/O error with DOS error 39, no file left behind.
TEST_F(ExternalSortTest, DiskFullWhileWritingIsStatusTwo) {
  UseFloppyOfKBytes("64");
  LimitRunsTo(300);
  const std::vector<Record> records = RandomRecords(3000, 11, 100);
  bool output_called = false;
  const SortStatus status = SortRecordsByKey(
      3000, kRecordLength, "B:\\QVSORT", {4, kKeyLength, false},
      [&] {
        // Written from the input callback, when the check for room has already passed: 30,000
        // bytes were needed and 64 KB were free. The filler leaves about 4 KB, enough for one run
        // of 3,000 bytes but not for two. It lies outside the work folder, which must be empty at
        // the end.
        ASSERT_EQ(WriteWholeDosFile("B:FILLER.DAT", std::string(60 * 1024, 'x')), kDosOk);
        for (const Record& r : records) {
          if (!PutSortRecord(r.data())) break;
        }
      },
      [&] { output_called = true; });
  EXPECT_EQ(status, SortStatus::kDiskIoError);
  EXPECT_EQ(ExternalSort.SortDosError, kDosDiskFull);
  EXPECT_FALSE(output_called);
  EXPECT_TRUE(fs::is_empty(home_.root() + "/b/QVSORT"));
}

TEST_F(ExternalSortTest, MissingWorkDirectoryIsStatusTwo) {
  LimitRunsTo(100);
  std::vector<Record> records = RandomRecords(500, 12, 20);
  bool refused = false;
  const SortStatus status = SortRecordsByKey(500, kRecordLength, "C:\\NOSUCH", {4, kKeyLength, false}, [&] {
    // Once a put has been refused the condition is already true, so no further record is offered.
    for (const Record& r : records) refused = refused || !PutSortRecord(r.data());
  }, [] {});
  EXPECT_EQ(status, SortStatus::kDiskIoError);
  // The missing folder is noticed when a run is to be written, not at the start, so the input has
  // already begun and learns of it through a refused put.
  EXPECT_EQ(ExternalSort.SortDosError, kDosPathNotFound);
  EXPECT_TRUE(refused);
}

TEST_F(ExternalSortTest, CancelWhilePuttingIsUserAbort) {
  LimitRunsTo(200);
  const SortRun run = Sort(RandomRecords(1000, 13, 30), false, false, 0, [](std::size_t i) {
    // The flag is set just before the put at index 700, so the puts 700 to 999 are refused, which
    // makes 300.
    if (i == 700) RunFlags.RunCancelled = true;
  });
  EXPECT_EQ(run.Status, SortStatus::kUserAbort);
  EXPECT_EQ(run.Refused, 300);
  EXPECT_FALSE(run.OutputCalled);
  EXPECT_TRUE(WorkFiles().empty());
  EXPECT_EQ(SortStatusText(run.Status), "User Abort");
}

TEST_F(ExternalSortTest, AbortWhileGettingEndsTheOutput) {
  LimitRunsTo(200);
  const SortRun run = Sort(RandomRecords(1000, 14, 30), false, false, 0, nullptr, [](std::size_t i) {
    // The eleventh record has been fetched when the hook sees 10, so it is still counted. The next
    // get returns false and ends the loop with 11 records.
    if (i == 10) AbortSort();
  });
  EXPECT_EQ(run.Status, SortStatus::kUserAbort);
  EXPECT_EQ(run.Order.size(), 11u);
  EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(ExternalSortTest, DiskNeedCoversEveryRecordAndTheLargestIntermediateMerge) {
  LimitRunsTo(100);
  ExternalSort.SortMergeFanIn = 4;
  // 1000 records of 10 bytes in runs of 100: ten runs; runs 1-4 are merged
  // first (4,000 bytes), then 5-8, which leaves four for the final merge.
  const SortEstimate estimate = EstimateSortMemory(1000, kRecordLength);
  ASSERT_EQ(estimate.Status, SortStatus::kOk);
  EXPECT_FALSE(estimate.InMemory);
  EXPECT_EQ(estimate.RunCapacity, 100u);
  // The records take 10,000 bytes; the first merge writes another 4,000 while the four runs it
  // reads still take up their room.
  EXPECT_EQ(estimate.DiskBytesNeeded, 10000u + 4000u);
  // 50 records fit in one run of 100, so no work files are needed.
  const SortEstimate small = EstimateSortMemory(50, kRecordLength);
  EXPECT_TRUE(small.InMemory);
  EXPECT_EQ(small.DiskBytesNeeded, 0u);
}

TEST_F(ExternalSortTest, DeleteSortTempFilesTakesOnlyNumberedWorkFiles) {
  for (const char* name : {"STEMP1", "STEMP12", "STEMP250", "STEMPX", "STEMP1.BAK", "KEEP.DAT"}) {
    std::ofstream(home_.root() + "/c/QVSORT/" + name) << "x";
  }
  DeleteSortTempFiles("C:\\QVSORT");
  // Only names made of STEMP and digits are deleted. A letter in place of the digits or an
  // extension keeps a file, since it may belong to someone else.
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"KEEP.DAT", "STEMP1.BAK", "STEMPX"}));
}

// -1 tells an invalid drive from a full one, which has 0 bytes free. The drive letter may be given
// in lower case.
TEST_F(ExternalSortTest, DriveFreeBytesOfAnInvalidDriveIsMinusOne) {
  EXPECT_EQ(DriveFreeBytes('Q'), -1);
  EXPECT_GT(DriveFreeBytes('c'), 0);
}

}  // namespace
