// The paging sort: a sort of fixed-size items in pages of the free memory
// that spills pages to the work file SOWRK.$$$ when the items do not fit.
// The caller hands every item in from its input routine
// (ReleaseSortItem), names the order with a "less" test, and takes the
// items back in order in its output routine (ReturnSortItem until
// SortStreamEnded). The definition directory sorts its pick list by name
// with it.
//
// Pages: p pages in memory (at least 3) of b x 128 bytes, each holding
// k = page bytes / item size items; item i lies in logical page i / k. The
// work file holds logical page n in 128-byte records from n x b. Every
// item access goes through the page table, so the quicksort works the
// same in memory and on the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace definitions {

inline constexpr std::string_view kSortWorkFile = "SOWRK.$$$";
inline constexpr int kMostSortItems = 32767;
inline constexpr std::size_t kSortRecordBytes = 128;
inline constexpr int kSortStackPlaces = 20;

enum PagingSortStatus : int {
  kPagingSortOk = 0,
  kPagingSortNoMemory = 3,
  kPagingSortItemTooSmall = 8,
  kPagingSortTooManyItems = 9,
  kPagingSortWriteError = 10,
  kPagingSortReadError = 11,
  kPagingSortNoWorkFile = 12,
};

// The memory one sort may take: the smaller of this limit and the heap's
// largest free block (tests set it low to make the sort page).
inline constexpr std::int64_t kDefaultPagingSortMemory = 4 << 20;

struct PagingSortState {
  std::int64_t MemoryLimit = kDefaultPagingSortMemory;
  std::size_t ItemSize = 0;
  int MemoryPages = 0;          // p
  int RecordsPerPage = 0;       // b
  int ItemsPerPage = 0;         // k
  std::vector<std::uint8_t> Memory;          // the p pages
  std::vector<int> PageHolds;                // logical page held by memory page n
  std::vector<bool> PageChanged;
  std::vector<std::uint8_t> Pivot, Swap;
  int Count = 0;                // items held
  int Returned = 0;             // items given back
  int FillPage = 0;             // memory page the next released item goes to
  bool WorkFileOpen = false;
  DosFile WorkFile;
  int Status = kPagingSortOk;
  std::function<bool(const std::uint8_t*, const std::uint8_t*)> Less;
};
inline PagingSortState PagingSort;
void ResetPagingSort();

using SortItemRoutine = std::function<void()>;
using SortLessTest = std::function<bool(const std::uint8_t* a, const std::uint8_t* b)>;

// Sorts the items the input routine releases and hands them to the output
// routine in order. Returns the status (PagingSortStatus).
[[nodiscard]] int SortItems(std::size_t item_size, const SortItemRoutine& input, const SortLessTest& less,
                            const SortItemRoutine& output);
// Called by the input routine for each item (ItemSize bytes).
void ReleaseSortItem(const std::uint8_t* item);
// Called by the output routine: copies the next item in sorted order.
void ReturnSortItem(std::uint8_t* item);
// True once every item was returned or the sort failed.
[[nodiscard]] bool SortStreamEnded();

}  // namespace definitions
