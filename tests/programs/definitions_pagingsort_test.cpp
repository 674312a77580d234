// The paging sort of the definition programs, in process: items sorted in
// memory and through the work file, the status codes, and the work file
// made only when the items do not fit and removed in every case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/screen/dosservices.h"
#include "definitions/pagingsort.h"
#include "tests/support/temp_home.h"

namespace {

using namespace definitions;

// Items of `size` bytes: a 16-bit big-endian key, then the item's input
// position, then filler.
std::vector<std::uint8_t> Item(std::size_t size, int key, int position) {
  std::vector<std::uint8_t> item(size, 0xAA);
  // The high byte goes first so that comparing the bytes with memcmp gives the numeric order: key
  // 300 is stored as 01 2C and sorts after 255, stored as 00 FF. Both key bytes are written
  // whatever the size, so the 1-byte case depends on SortItems refusing it before the input
  // callback runs.
  item[0] = static_cast<std::uint8_t>(key >> 8);
  item[1] = static_cast<std::uint8_t>(key & 0xFF);
  if (size >= 4) {
    item[2] = static_cast<std::uint8_t>(position >> 8);
    item[3] = static_cast<std::uint8_t>(position & 0xFF);
  }
  return item;
}

// Position and filler take no part in the order, so items with equal keys may come back in any
// order among themselves.
bool KeyLess(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 2) < 0; }

struct SortRun {
  int status = -1;
  bool input_called = false;
  bool work_file_seen = false;
  std::vector<std::vector<std::uint8_t>> out;
};

// SortItems drives both callbacks: the first feeds it one item per key, the second drains the
// sorted stream into `run`. The flags record how far it got.
SortRun Sort(std::size_t size, const std::vector<int>& keys, const TempHome& home) {
  SortRun run;
  run.status = SortItems(
      size,
      [&] {
        run.input_called = true;
        for (std::size_t n = 0; n < keys.size(); ++n) {
          const std::vector<std::uint8_t> item = Item(size, keys[n], static_cast<int>(n));
          ReleaseSortItem(item.data());
        }
      },
      KeyLess,
      [&] {
        // The work file has to be looked for here, while the output phase is running, because it
        // is gone once SortItems has returned.
        run.work_file_seen = std::filesystem::exists(home.Work("SOWRK.$$$"));
        std::vector<std::uint8_t> item(size);
        // The end is tested before an item is fetched, so a sort of no items leaves `out` empty.
        while (!SortStreamEnded()) {
          ReturnSortItem(item.data());
          run.out.push_back(item);
        }
      });
  return run;
}

std::vector<int> Keys(const SortRun& run) {
  std::vector<int> keys;
  for (const auto& item : run.out) keys.push_back(item[0] << 8 | item[1]);
  return keys;
}

class PagingSortTest : public ::testing::Test {
 protected:
  // PagingSort is global, so a limit lowered by one test would carry over to the next. It is put
  // back both before and after each test.
  void SetUp() override {
    ResetHeap();
    PagingSort.MemoryLimit = kDefaultPagingSortMemory;
  }
  void TearDown() override { PagingSort.MemoryLimit = kDefaultPagingSortMemory; }
  TempHome home_;
};

TEST_F(PagingSortTest, SortsInMemoryWithoutAWorkFile) {
  std::vector<int> keys;
  // A fixed seed gives the same keys on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int n = 0; n < 500; ++n) keys.push_back(static_cast<int>(random() % 1000));
  const SortRun run = Sort(35, keys, home_);
  ASSERT_EQ(run.status, kPagingSortOk);
  EXPECT_FALSE(run.work_file_seen);
  std::vector<int> expected = keys;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Keys(run), expected);
  // The items come back whole, filler and all.
  for (const auto& item : run.out) EXPECT_EQ(item[34], 0xAA);
}

TEST_F(PagingSortTest, PagesThroughTheWorkFileWhenTheItemsDoNotFit) {
  // Little memory: 3 pages of a few records each for 3000 items of 35 bytes.
  PagingSort.MemoryLimit = 2000 + 70 + 3 * 4 * 128;
  std::vector<int> keys;
  std::mt19937 random(11);
  for (int n = 0; n < 3000; ++n) keys.push_back(static_cast<int>(random() % 5000));
  const SortRun run = Sort(35, keys, home_);
  ASSERT_EQ(run.status, kPagingSortOk);
  EXPECT_TRUE(run.work_file_seen);
  EXPECT_GT(PagingSort.MemoryPages, 2);
  std::vector<int> expected = keys;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Keys(run), expected);
  // Every input item comes back exactly once.
  std::vector<int> positions;
  // The key check cannot tell apart two items with the same key, so one returned twice in place of
  // the other would pass it. The sorted positions must be exactly 0 to 2999.
  for (const auto& item : run.out) positions.push_back(item[2] << 8 | item[3]);
  std::sort(positions.begin(), positions.end());
  for (int n = 0; n < 3000; ++n) ASSERT_EQ(positions[static_cast<std::size_t>(n)], n);
  EXPECT_FALSE(std::filesystem::exists(home_.Work("SOWRK.$$$")));
}

TEST_F(PagingSortTest, StatusCodes) {
  struct Case {
    std::size_t size;
    std::int64_t memory;
    int items;
    int status;
    bool input_called;
    const char* note;
  };
  const Case cases[] = {
      {1, kDefaultPagingSortMemory, 3, kPagingSortItemTooSmall, false, "1-byte items are refused first"},
      {35, 2000, 3, kPagingSortNoMemory, false, "no room for one page"},
      {4, kDefaultPagingSortMemory, kMostSortItems + 1, kPagingSortTooManyItems, true, "more than 32,767 items"},
      {4, kDefaultPagingSortMemory, 0, kPagingSortOk, true, "no items at all"},
      {4, kDefaultPagingSortMemory, 1, kPagingSortOk, true, "one item"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    PagingSort.MemoryLimit = c.memory;
    std::vector<int> keys(static_cast<std::size_t>(c.items), 1);
    const SortRun run = Sort(c.size, keys, home_);
    EXPECT_EQ(run.status, c.status);
    // This separates refusals made before any input is read (item size, memory) from the item
    // count, which is found out while items are being released.
    EXPECT_EQ(run.input_called, c.input_called);
    if (c.status != kPagingSortOk) {
      EXPECT_TRUE(run.out.empty());
    }
  }
}

TEST_F(PagingSortTest, AWorkFileThatCannotBeMadeGivesStatus12) {
  PagingSort.MemoryLimit = 2000 + 70 + 3 * 4 * 128;
  // A file cannot be created under a name that a folder holds. The 400 items take 14,000 bytes,
  // well over the limit, so the sort has to try.
  std::filesystem::create_directory(home_.Work("SOWRK.$$$"));  // a folder in its place
  const SortRun run = Sort(35, std::vector<int>(400, 5), home_);
  EXPECT_EQ(run.status, kPagingSortNoWorkFile);
  EXPECT_TRUE(run.out.empty());
}

}  // namespace
