// The paging sort: pages in memory, the work file behind them, an
// iterative quicksort that reaches every item through the page table.
#include "definitions/pagingsort.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/screen/dosservices.h"

namespace definitions {

namespace {

// The largest page the memory is cut into, so that p pages cover it.
constexpr std::int64_t kLargestPage = 65534;
// Bytes held back from the sort, on top of room for two items.
constexpr std::int64_t kMemoryReserve = 2000;
// ItemAt may have to keep the pages of two other items in place while it loads one more, so with
// three pages there is always one it can replace.
constexpr int kMinimumPages = 3;

// The state is one global object, so an input, output or less routine must not start a second sort
// while one runs.
PagingSortState& S() { return PagingSort; }

std::size_t PageBytes() { return static_cast<std::size_t>(S().RecordsPerPage) * kSortRecordBytes; }

std::uint8_t* MemoryPage(int n) { return S().Memory.data() + static_cast<std::size_t>(n) * PageBytes(); }

std::uint64_t FileOffsetOfPage(int logical) {
  return static_cast<std::uint64_t>(logical) * PageBytes();
}

// Writes to the place of the logical page the memory page holds now, so PageHolds may be changed
// only after this call.
bool WritePage(int memory_page) {
  const int logical = S().PageHolds[static_cast<std::size_t>(memory_page)];
  if (WriteDosFile(S().WorkFile, FileOffsetOfPage(logical), MemoryPage(memory_page), PageBytes()) != kDosOk) {
    S().Status = kPagingSortWriteError;
    return false;
  }
  S().PageChanged[static_cast<std::size_t>(memory_page)] = false;
  return true;
}

// The table is updated after a good read. A read of 0 bytes counts as an error too.
bool ReadPage(int memory_page, int logical) {
  std::size_t got = 0;
  if (ReadDosFile(S().WorkFile, FileOffsetOfPage(logical), MemoryPage(memory_page), PageBytes(), got) != kDosOk ||
      got == 0) {
    S().Status = kPagingSortReadError;
    return false;
  }
  S().PageHolds[static_cast<std::size_t>(memory_page)] = logical;
  S().PageChanged[static_cast<std::size_t>(memory_page)] = false;
  return true;
}

int LogicalPageOf(int item) { return item / S().ItemsPerPage; }

// The memory page that holds logical page `logical`, -1 when none does.
int ResidentPage(int logical) {
  const auto& holds = S().PageHolds;
  const auto found = std::find(holds.begin(), holds.end(), logical);
  return found == holds.end() ? -1 : static_cast<int>(found - holds.begin());
}

// Item i in memory, the pages of items a and b left where they are. On an
// error the pivot buffer stands in, so a caller never touches freed bytes.
std::uint8_t* ItemAt(int i, int keep_a, int keep_b) {
  if (S().Status != kPagingSortOk) return S().Pivot.data();
  const int logical = LogicalPageOf(i);
  int page = ResidentPage(logical);
  if (page < 0) {
    const int page_a = keep_a >= 0 ? LogicalPageOf(keep_a) : -1;
    const int page_b = keep_b >= 0 ? LogicalPageOf(keep_b) : -1;
    for (int n = 0; n < S().MemoryPages; ++n) {
      const int holds = S().PageHolds[static_cast<std::size_t>(n)];
      // Takes the first page that holds neither a nor b; there is no record of which page was used
      // last.
      if (holds != page_a && holds != page_b) {
        page = n;
        break;
      }
    }
    // A changed page is written before it is overwritten, or the swaps made in it would be lost.
    // An unchanged one can simply be dropped.
    if (S().PageChanged[static_cast<std::size_t>(page)] && !WritePage(page)) return S().Pivot.data();
    if (!ReadPage(page, logical)) return S().Pivot.data();
  }
  // Example: with 10 items to a page, item 37 is item 7 of logical page 3. The pointer is good
  // until a later ItemAt call replaces that page.
  return MemoryPage(page) + static_cast<std::size_t>(i % S().ItemsPerPage) * S().ItemSize;
}

void MarkChanged(int i) {
  const int page = ResidentPage(LogicalPageOf(i));
  if (page >= 0) S().PageChanged[static_cast<std::size_t>(page)] = true;
}

// Each fetch names the other item as one to keep, so both pages are in memory together when the
// bytes are copied. The status is tested before the copy because failed fetches return the pivot
// buffer.
void SwapItems(int i, int j) {
  std::uint8_t* a = ItemAt(i, j, -1);
  std::memcpy(S().Swap.data(), a, S().ItemSize);
  std::uint8_t* b = ItemAt(j, i, -1);
  a = ItemAt(i, j, -1);
  if (S().Status != kPagingSortOk) return;
  std::memcpy(a, b, S().ItemSize);
  std::memcpy(b, S().Swap.data(), S().ItemSize);
  MarkChanged(i);
  MarkChanged(j);
}

void QuickSort() {
  if (S().Count < 2) return;
  std::vector<std::pair<int, int>> stack;
  stack.reserve(kSortStackPlaces);
  stack.emplace_back(0, S().Count - 1);
  while (!stack.empty() && S().Status == kPagingSortOk) {
    auto [left, right] = stack.back();
    stack.pop_back();
    while (left < right && S().Status == kPagingSortOk) {
      int i = left;
      int j = right;
      // The pivot is copied out because its page may be replaced, and the item itself swapped
      // away, while the scans run.
      std::memcpy(S().Pivot.data(), ItemAt((left + right) / 2, -1, -1), S().ItemSize);
      do {
        while (S().Status == kPagingSortOk && S().Less(ItemAt(i, j, -1), S().Pivot.data())) ++i;
        while (S().Status == kPagingSortOk && S().Less(S().Pivot.data(), ItemAt(j, i, -1))) --j;
        if (i <= j) {
          SwapItems(i, j);
          ++i;
          --j;
        }
      } while (i <= j && S().Status == kPagingSortOk);
      // The larger part waits on the stack, the smaller one goes on, so the
      // stack never holds more than log2(32767) pairs.
      if (j - left < right - i) {
        if (i < right) stack.emplace_back(i, right);
        right = j;
      } else {
        if (left < j) stack.emplace_back(left, j);
        left = i;
      }
    }
  }
}

// Can be called again at no cost: the flag makes a second call do nothing. The file is closed
// before it is deleted.
void CloseWorkFile() {
  if (!S().WorkFileOpen) return;
  (void)CloseDosFile(S().WorkFile);
  (void)DeleteDosFile(kSortWorkFile);
  S().WorkFileOpen = false;
}

// The first overflow: the work file is made and every memory page but the
// last goes to it.
bool StartWorkFile() {
  if (OpenDosFile(kSortWorkFile, DosOpenMode::Create, S().WorkFile) != kDosOk) {
    S().Status = kPagingSortNoWorkFile;
    return false;
  }
  S().WorkFileOpen = true;
  for (int n = 0; n < S().MemoryPages - 1; ++n) {
    if (!WritePage(n)) return false;
  }
  return true;
}

}  // namespace

void ResetPagingSort() {
  // Comes before the state is replaced, which would lose the handle of an open work file. The
  // memory limit is the one setting that survives.
  CloseWorkFile();
  const std::int64_t limit = PagingSort.MemoryLimit;
  PagingSort = PagingSortState{};
  PagingSort.MemoryLimit = limit;
}

int SortItems(std::size_t item_size, const SortItemRoutine& input, const SortLessTest& less,
              const SortItemRoutine& output) {
  ResetPagingSort();
  // From here on the caller gets a status without the input routine having been called, if the
  // item is too small or no item fits in a page.
  if (item_size < 2) return kPagingSortItemTooSmall;
  const auto size = static_cast<std::int64_t>(item_size);
  // Example for 20-byte items with the default limit and enough free memory: m is 4194304 - 40 -
  // 2000 = 4192264, which gives 64 pages of 511 records, rounded down to 508. A page then has
  // 65024 bytes and holds 3251 items.
  const std::int64_t m = std::min(S().MemoryLimit, MaxAvail()) - 2 * size - kMemoryReserve;
  const int pages = std::max<int>(kMinimumPages, static_cast<int>(m / kLargestPage + 1));
  int records = m > 0 ? static_cast<int>(m / static_cast<std::int64_t>(kSortRecordBytes)) / pages : 0;
  if (records > 20) records -= records % 4;
  const std::int64_t page_bytes = static_cast<std::int64_t>(records) * static_cast<std::int64_t>(kSortRecordBytes);
  const std::int64_t per_page = page_bytes / size;
  // Catches both too little memory, where records is 0, and an item larger than a page.
  // ItemsPerPage is a divisor later and must not be 0.
  if (per_page <= 0) return kPagingSortNoMemory;

  S().ItemSize = item_size;
  S().MemoryPages = pages;
  S().RecordsPerPage = records;
  S().ItemsPerPage = static_cast<int>(per_page);
  S().Memory.assign(static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_bytes), 0);
  S().PageHolds.resize(static_cast<std::size_t>(pages));
  // At the start memory page n holds logical page n, so items that fit are filled in and sorted
  // without a work file.
  for (int n = 0; n < pages; ++n) S().PageHolds[static_cast<std::size_t>(n)] = n;
  S().PageChanged.assign(static_cast<std::size_t>(pages), false);
  S().Pivot.assign(item_size, 0);
  S().Swap.assign(item_size, 0);
  S().Less = less;

  input();
  if (S().Status == kPagingSortOk) {
    std::fill(S().PageChanged.begin(), S().PageChanged.end(), true);
    QuickSort();
    if (S().Status == kPagingSortOk) output();
  }
  // Read after the output routine, so that a page error while items are handed back is reported
  // too.
  const int status = S().Status;
  CloseWorkFile();
  S().Memory.clear();
  S().Memory.shrink_to_fit();
  return status;
}

void ReleaseSortItem(const std::uint8_t* item) {
  if (S().Status != kPagingSortOk) return;
  // A further item is refused and the status set, so the sort fails as a whole instead of
  // returning part of the items.
  if (S().Count >= kMostSortItems) {
    S().Status = kPagingSortTooManyItems;
    return;
  }
  const int slot = S().Count % S().ItemsPerPage;
  const int logical = S().Count / S().ItemsPerPage;
  if (slot == 0 && logical >= S().MemoryPages) {
    // Every memory page is full: the last one goes to its place in the
    // file and takes the next logical page.
    if (logical == S().MemoryPages && !StartWorkFile()) return;
    const int last = S().MemoryPages - 1;
    if (!WritePage(last)) return;
    S().PageHolds[static_cast<std::size_t>(last)] = logical;
  }
  // Once the items overflow, the last memory page takes each new one, while the pages before it
  // keep their first contents.
  const int page = std::min(logical, S().MemoryPages - 1);
  std::memcpy(MemoryPage(page) + static_cast<std::size_t>(slot) * S().ItemSize, item, S().ItemSize);
  S().PageChanged[static_cast<std::size_t>(page)] = true;
  ++S().Count;
}

void ReturnSortItem(std::uint8_t* item) {
  // At the end or after an error the caller's buffer is left untouched, so the output routine has
  // to ask SortStreamEnded before using it.
  if (SortStreamEnded()) return;
  const std::uint8_t* from = ItemAt(S().Returned, -1, -1);
  if (S().Status != kPagingSortOk) return;
  std::memcpy(item, from, S().ItemSize);
  ++S().Returned;
}

// A failed sort also counts as ended, which stops an output loop that waits for this test.
bool SortStreamEnded() { return S().Status != kPagingSortOk || S().Returned >= S().Count; }

}  // namespace definitions
