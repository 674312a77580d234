// The external sort: fixed-length records handed over one by one, sorted in
// memory when they fit, else in runs written to expanded memory or to work
// files and merged back in order.
//
// The caller declares how many records of which length it will hand over,
// names a work directory and supplies an input procedure (which calls
// PutSortRecord for each record), an order and an output procedure (which
// calls GetSortedRecord until it says false). The order is either a byte key
// inside the record (SortRecordsByKey: the fast path, unsigned bytes,
// ascending or descending) or the caller's less function (SortRecords).
//
// Equal records come back in the order they were put: the sort is stable,
// in memory and across runs alike, so a caller that puts its records in
// record-number order gets equal keys in record-number order.
//
// Runs are sorted as compact arrays of {key prefix, slot} entries (the
// records themselves are not moved), written through a large buffer and
// merged with a heap of up to SortMergeFanIn runs at a time. Run k is the
// work file "STEMP" + k in the work directory, or an expanded-memory handle
// when expanded memory is usable and has room for it. docs/formats/
// sort-work-files.md describes the work files.
//
// One sort at a time (the engine's state is the program's). Every buffer is
// released and every handle freed when SortRecords returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

enum class SortStatus : std::uint8_t {
  kOk = 0,
  kInsufficientMemory = 1,
  kDiskIoError = 2,
  kInsufficientMergeDiskSpace = 3,
  kEmsError = 4,
  kUserAbort = 5,
};

// "Successful Sort", "Insufficient Memory", "Disk I/O Error",
// "Insufficient Merge Disk Space", "EMS Error", "User Abort".
[[nodiscard]] std::string_view SortStatusText(SortStatus status);

// --- unit settings ------------------------------------------------------------
// The memory one sort may use (run area, entries and buffers together) is
// the smaller of this limit and the largest free block of the program's
// heap (MaxAvail, dosservices.h), which the sort's blocks are taken from.
// Tests and the benchmark set it low to force work files.
inline constexpr std::uint64_t kDefaultSortMemoryLimit = 64ull << 20;
// Runs merged at once; at least 2.
inline constexpr int kDefaultMergeFanIn = 16;

// The unit's state between calls.
struct ExternalSortState {
  std::uint64_t SortMemoryLimit = kDefaultSortMemoryLimit;
  // Runs may go to expanded memory (when the driver is there and has pages).
  bool SortEmsAllowed = true;

  int SortMergeFanIn = kDefaultMergeFanIn;

  // The DOS error of the last disk error (-1 for a short transfer, 0 none);
  // goes with status 2 into the caller's message.
  int SortDosError = 0;
};
inline ExternalSortState ExternalSort;

// --- the procedures ---------------------------------------------------------------
using SortProcedure = std::function<void()>;
// True when record a sorts before record b.
using SortLessFunction = bool (*)(const std::uint8_t* a, const std::uint8_t* b);

// A byte key inside the record: `Length` bytes from `Offset`, compared as
// unsigned bytes; descending reverses the order of different keys only
// (equal keys keep the order they were put in).
struct SortKeyOrder {
  std::uint32_t Offset = 0;
  std::uint32_t Length = 0;
  bool Descending = false;
};

// The smaller of SortMemoryLimit and the heap's largest free block.
[[nodiscard]] std::uint64_t SortMemoryAvailable();

// --- the estimate -----------------------------------------------------------------
struct SortEstimate {
  SortStatus Status = SortStatus::kOk;  // kInsufficientMemory when nothing fits
  std::uint64_t MemoryUsed = 0;         // bytes the sort takes at most
  std::uint64_t DiskBytesNeeded = 0;    // work-file bytes at the fullest moment
  std::uint32_t RunCapacity = 0;        // records of one run (all of them in memory)
  std::uint64_t MergeBufferBytes = 0;   // all merge input buffers together
  std::uint64_t WriteBufferBytes = 0;   // buffer of the run and merge output
  std::int32_t EmsPages = 0;            // expanded-memory pages runs could take
  bool EmsUsable = false;
  bool InMemory = false;                // no run is written anywhere
};
// The work space of `count` records of `record_length` bytes under the
// current settings. The byte-key path and the less path need the same
// space give or take a few bytes an entry; the estimate covers both.
[[nodiscard]] SortEstimate EstimateSortMemory(std::uint32_t count, std::uint32_t record_length);

// --- running a sort ------------------------------------------------------------------
// Estimates (status 1 when memory is too small), checks that the work
// directory's drive has the disk space the estimate needs unless the sort
// runs in memory (status 3), runs `input` once and, when at least one record
// was put, sorts and runs `output` once. The work files of the sort are
// deleted before it returns, whatever the status. A sort started while
// another runs (from its procedures) is refused with status 1.
[[nodiscard]] SortStatus SortRecordsByKey(std::uint32_t count, std::uint32_t record_length,
                                          std::string_view work_directory, SortKeyOrder key,
                                          const SortProcedure& input, const SortProcedure& output);
// The same with the caller's order; a null `less` orders whole records as
// unsigned bytes.
[[nodiscard]] SortStatus SortRecords(std::uint32_t count, std::uint32_t record_length,
                                     std::string_view work_directory, const SortProcedure& input,
                                     SortLessFunction less, const SortProcedure& output);

// Hands one record (record_length bytes) to the running sort. False when
// the status is not 0, when the declared count has been put already, when
// no sort runs, or when RunCancelled is set (status 5).
[[nodiscard]] bool PutSortRecord(const std::uint8_t* record);
// The next record in order into `record` (record_length bytes). False at the
// end, on an error, or when RunCancelled is set (status 5).
[[nodiscard]] bool GetSortedRecord(std::uint8_t* record);
// Ends the running sort with status 5 at the next put or get.
void AbortSort();
// Status of the running (or last) sort.
[[nodiscard]] SortStatus CurrentSortStatus();
// Runs written by the running (or last) sort, 0 for a sort in memory, and
// how many of them went to expanded memory.
[[nodiscard]] int SortRunsWritten();
[[nodiscard]] int SortRunsInEms();

// --- helpers ------------------------------------------------------------------------
// Bytes free on the drive (either case), -1 for an invalid drive.
[[nodiscard]] std::int64_t DriveFreeBytes(char drive);
// Deletes the sort work files STEMPn of the directory (errors ignored):
// callers run it after a failed sort.
void DeleteSortTempFiles(std::string_view work_directory);
// Start-up: chains FreeSortEmsHandles on the exit procedures.
void InitSortEngine();
// Exit procedure: releases any expanded-memory handle a sort still holds.
void FreeSortEmsHandles();
