#include "common/listdata/extsort.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/screen/dosservices.h"
#include "common/screen/errorhandler.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "platform/dos.h"
#include "platform/ems.h"

namespace {

// Runs one handle each; the driver has 254 handles and other units want some.
constexpr int kMaxEmsRuns = 250;
// One entry of a run being sorted on the byte-key path: the first eight key
// bytes as a big-endian number (complemented for a descending key) and the
// record's slot in the run area. Twelve bytes are used, sixteen reserved.
struct KeyEntry {
  std::uint64_t Prefix;
  std::uint32_t Slot;
};
constexpr std::uint64_t kEntryBytes = 16;
// The write buffer takes a sixteenth of the memory, within these bounds.
constexpr std::uint64_t kMinWriteBuffer = 64 * 1024;
constexpr std::uint64_t kMaxWriteBuffer = 4 * 1024 * 1024;
constexpr std::uint64_t kBlockSlack = 64;

// A run written to a work file or to expanded memory.
struct RunPlace {
  int Number = 0;           // STEMP number, from 1 in order of creation
  bool InEms = false;
  int Handle = -1;          // expanded-memory handle
  std::uint64_t Bytes = 0;  // length of the run
};

// Reads one run through its own buffer.
struct RunReader {
  RunPlace Place;
  DosFile File;
  std::uint64_t NextOffset = 0;  // of the run, for the next refill
  std::uint8_t* Buffer = nullptr;
  std::size_t BufferBytes = 0;
  std::size_t Filled = 0;
  std::size_t Position = 0;      // of the current record in the buffer
};

// One node of the merge heap: the current record of an input.
struct HeapNode {
  std::uint64_t Prefix;
  std::uint32_t Input;  // index into the merge's readers, in run order
};

// A block of the program's heap (dosservices.h), so that the sort takes
// its memory where every other unit does and "not enough memory" is a
// status, never a crash. Released explicitly, never at program exit.
template <typename T>
struct HeapArray {
  T* Data = nullptr;
  std::uint32_t Bytes = 0;

  T* get() const { return Data; }
  T& operator[](std::size_t i) const { return Data[i]; }
  explicit operator bool() const { return Data != nullptr; }
};

template <typename T>
bool AllocateArray(HeapArray<T>& array, std::uint64_t count) {
  const std::uint64_t bytes = std::max<std::uint64_t>(count, 1) * sizeof(T);
  if (bytes > UINT32_MAX) return false;
  void* block = nullptr;
  if (!AllocateHugeBlock(block, static_cast<std::uint32_t>(bytes))) return false;
  array.Data = static_cast<T*>(block);
  array.Bytes = static_cast<std::uint32_t>(bytes);
  return true;
}

template <typename T>
void ReleaseArray(HeapArray<T>& array) {
  if (array.Data == nullptr) return;
  void* block = array.Data;
  FreeHugeBlock(block, array.Bytes);
  array = HeapArray<T>{};
}

struct SortEngine {
  bool Active = false;
  SortStatus Status = SortStatus::kOk;
  std::uint32_t Declared = 0;
  std::uint32_t Put = 0;
  std::uint32_t RecordLength = 0;
  std::string Directory;  // with its backslash
  // The order.
  bool ByKey = true;
  SortKeyOrder Key;
  SortLessFunction Less = nullptr;
  // The run area.
  std::uint32_t RunCapacity = 0;
  HeapArray<std::uint8_t> RunArea;
  HeapArray<KeyEntry> Entries;       // byte-key path
  HeapArray<std::uint32_t> Slots;    // less path
  std::uint32_t InRun = 0;
  // Buffers.
  std::uint64_t MemoryBudget = 0;
  HeapArray<std::uint8_t> WriteBuffer;
  std::size_t WriteBufferBytes = 0;
  HeapArray<std::uint8_t> MergeArea;
  std::uint64_t MergeAreaBytes = 0;
  // Runs.
  bool EmsUsable = false;
  std::vector<RunPlace> Runs;  // unmerged runs, in input order
  std::vector<RunPlace> EmsHeld;  // every run whose handle is not yet freed
  int NextRunNumber = 1;
  int RunsWritten = 0;
  int RunsInEms = 0;
  // Output: set once input is over and the records are in order.
  bool OutputPhase = false;
  bool InMemoryOutput = false;
  std::uint32_t NextOut = 0;
  bool MergeReady = false;
  std::vector<RunReader> Readers;
  std::vector<HeapNode> Heap;
};

SortEngine Engine;

// --- small helpers ------------------------------------------------------------------

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

int EmsPagesFor(std::uint64_t bytes) { return static_cast<int>(CeilDiv(bytes, kEmmPageBytes)); }

int FreeEmsPages() {
  int free_pages = 0;
  int total_pages = 0;
  if (EmmGetPageCounts(free_pages, total_pages) != kEmmOk) return 0;
  return free_pages;
}

bool ExpandedMemoryUsable() { return ExternalSort.SortEmsAllowed && EmmGetStatus() == kEmmOk && FreeEmsPages() > 0; }

void Fail(SortStatus status, int dos_error = 0) {
  if (Engine.Status != SortStatus::kOk) return;
  Engine.Status = status;
  if (status == SortStatus::kDiskIoError) ExternalSort.SortDosError = dos_error;
}

// A cancel noticed at a put or a get ends the sort as aborted.
bool Cancelled() {
  if (RunFlags.RunCancelled) Fail(SortStatus::kUserAbort);
  return Engine.Status != SortStatus::kOk;
}

std::string WorkFileName(int number) { return Engine.Directory + "STEMP" + std::to_string(number); }

// The first eight bytes of the key, big-endian, zero-padded; complemented
// for a descending key so that a plain comparison of prefixes orders them.
std::uint64_t KeyPrefix(const std::uint8_t* record) {
  const std::uint8_t* key = record + Engine.Key.Offset;
  std::uint64_t prefix = 0;
  if (Engine.Key.Length >= 8) {
    std::uint8_t bytes[8];
    std::memcpy(bytes, key, 8);
    for (std::uint8_t b : bytes) prefix = (prefix << 8) | b;
  } else {
    for (std::uint32_t i = 0; i < 8; ++i) prefix = (prefix << 8) | (i < Engine.Key.Length ? key[i] : 0);
  }
  return Engine.Key.Descending ? ~prefix : prefix;
}

// The order of two records whose prefixes are equal, by the key bytes after
// the prefix: < 0, 0 or > 0 in sort order.
int CompareKeyRest(const std::uint8_t* a, const std::uint8_t* b) {
  if (Engine.Key.Length <= 8) return 0;
  const int c = std::memcmp(a + Engine.Key.Offset + 8, b + Engine.Key.Offset + 8, Engine.Key.Length - 8);
  return Engine.Key.Descending ? -c : c;
}

// --- the merge plan -----------------------------------------------------------

std::size_t MergeFanIn() { return static_cast<std::size_t>(std::max(2, ExternalSort.SortMergeFanIn)); }

// Neighbouring runs [First, First + Count) of a list merged into one.
struct MergeGroupSpan {
  std::size_t First;
  std::size_t Count;
};

// The merges of one pass over `runs` runs: neighbours only, so that every
// run holds records that were put one after the other and equal records
// keep their order (the earlier run holds the earlier ones); and no more
// merging than it takes to leave at most `fan_in` runs for the final merge.
std::vector<MergeGroupSpan> PlanMergePass(std::size_t runs, std::size_t fan_in) {
  std::vector<MergeGroupSpan> groups;
  std::size_t produced = 0;
  for (std::size_t i = 0; i < runs;) {
    const std::size_t left = produced + (runs - i);
    if (left <= fan_in) break;
    const std::size_t count = std::min({fan_in, left - fan_in + 1, runs - i});
    if (count < 2) break;
    groups.push_back({i, count});
    ++produced;
    i += count;
  }
  return groups;
}

// --- writing runs ---------------------------------------------------------------------

// A run being written: to expanded memory or to a work file, through the
// write buffer.
struct RunWriter {
  RunPlace Place;
  DosFile File;
  std::size_t Buffered = 0;
};

bool OpenRunWriter(std::uint64_t expected_bytes, RunWriter& writer) {
  writer = RunWriter{};
  writer.Place.Number = Engine.NextRunNumber++;
  const int pages = EmsPagesFor(expected_bytes);
  if (Engine.EmsUsable && static_cast<int>(Engine.EmsHeld.size()) < kMaxEmsRuns && pages > 0 &&
      FreeEmsPages() >= pages) {
    int handle = -1;
    if (EmmAllocatePages(pages, handle) != kEmmOk) {
      Fail(SortStatus::kEmsError);
      return false;
    }
    writer.Place.InEms = true;
    writer.Place.Handle = handle;
    Engine.EmsHeld.push_back(writer.Place);
    ++Engine.RunsInEms;
  } else {
    const int error = OpenDosFile(WorkFileName(writer.Place.Number), DosOpenMode::Create, writer.File);
    if (error != kDosOk) {
      Fail(SortStatus::kDiskIoError, error);
      return false;
    }
  }
  ++Engine.RunsWritten;
  return true;
}

bool FlushRunWriter(RunWriter& writer) {
  if (writer.Buffered == 0) return true;
  const std::uint8_t* data = Engine.WriteBuffer.get();
  if (writer.Place.InEms) {
    if (EmmWriteBytes(writer.Place.Handle, writer.Place.Bytes, data, writer.Buffered) != kEmmOk) {
      Fail(SortStatus::kEmsError);
      return false;
    }
  } else {
    const int error = WriteDosFile(writer.File, writer.Place.Bytes, data, writer.Buffered);
    if (error != kDosOk) {
      Fail(SortStatus::kDiskIoError, error);
      return false;
    }
  }
  writer.Place.Bytes += writer.Buffered;
  writer.Buffered = 0;
  return true;
}

bool WriteRunRecord(RunWriter& writer, const std::uint8_t* record) {
  const std::size_t length = Engine.RecordLength;
  if (writer.Buffered + length > Engine.WriteBufferBytes && !FlushRunWriter(writer)) return false;
  std::memcpy(Engine.WriteBuffer.get() + writer.Buffered, record, length);
  writer.Buffered += length;
  return true;
}

// Flushes and closes the run; its place is in `place` either way.
bool CloseRunWriter(RunWriter& writer, RunPlace& place) {
  const bool flushed = FlushRunWriter(writer);
  if (!writer.Place.InEms) {
    (void)CloseDosFile(writer.File);
  } else {
    for (RunPlace& held : Engine.EmsHeld) {
      if (held.Handle == writer.Place.Handle) held.Bytes = writer.Place.Bytes;
    }
  }
  place = writer.Place;
  return flushed;
}

void ReleaseRun(const RunPlace& place) {
  if (place.InEms) {
    const auto held = std::find_if(Engine.EmsHeld.begin(), Engine.EmsHeld.end(),
                                   [&](const RunPlace& p) { return p.Handle == place.Handle; });
    if (held != Engine.EmsHeld.end()) {
      if (EmmFreeHandle(place.Handle) != kEmmOk) Fail(SortStatus::kEmsError);
      Engine.EmsHeld.erase(held);
    }
  } else {
    (void)DeleteDosFile(WorkFileName(place.Number));
  }
}

// --- sorting the run area ----------------------------------------------------------------

const std::uint8_t* SlotRecord(std::uint32_t slot) {
  return Engine.RunArea.get() + static_cast<std::size_t>(slot) * Engine.RecordLength;
}

// Sorts the records of the run area; afterwards record i of the order is
// SortedRecord(i). Equal records keep their slot order.
void SortRunArea() {
  const std::uint32_t n = Engine.InRun;
  if (Engine.ByKey) {
    KeyEntry* entries = Engine.Entries.get();
    std::sort(entries, entries + n, [](const KeyEntry& a, const KeyEntry& b) {
      if (a.Prefix != b.Prefix) return a.Prefix < b.Prefix;
      const int c = CompareKeyRest(SlotRecord(a.Slot), SlotRecord(b.Slot));
      if (c != 0) return c < 0;
      return a.Slot < b.Slot;
    });
  } else {
    std::uint32_t* slots = Engine.Slots.get();
    for (std::uint32_t i = 0; i < n; ++i) slots[i] = i;
    const SortLessFunction less = Engine.Less;
    std::stable_sort(slots, slots + n,
                     [less](std::uint32_t a, std::uint32_t b) { return less(SlotRecord(a), SlotRecord(b)); });
  }
}

const std::uint8_t* SortedRecord(std::uint32_t i) {
  return SlotRecord(Engine.ByKey ? Engine.Entries[i].Slot : Engine.Slots[i]);
}

// Sorts the run area and writes it as the next run.
bool SpillRun() {
  SortRunArea();
  RunWriter writer;
  if (!OpenRunWriter(static_cast<std::uint64_t>(Engine.InRun) * Engine.RecordLength, writer)) return false;
  for (std::uint32_t i = 0; i < Engine.InRun; ++i) {
    if (!WriteRunRecord(writer, SortedRecord(i))) break;
  }
  RunPlace place;
  const bool closed = CloseRunWriter(writer, place);
  Engine.Runs.push_back(place);
  Engine.InRun = 0;
  return closed && Engine.Status == SortStatus::kOk;
}

// --- merging ------------------------------------------------------------------------------

const std::uint8_t* CurrentRecord(const RunReader& reader) { return reader.Buffer + reader.Position; }

bool RefillReader(RunReader& reader) {
  const std::uint64_t left = reader.Place.Bytes - reader.NextOffset;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, reader.BufferBytes));
  reader.Position = 0;
  reader.Filled = 0;
  if (count == 0) return false;
  if (reader.Place.InEms) {
    if (EmmReadBytes(reader.Place.Handle, reader.NextOffset, reader.Buffer, count) != kEmmOk) {
      Fail(SortStatus::kEmsError);
      return false;
    }
  } else {
    std::size_t got = 0;
    const int error = ReadDosFile(reader.File, reader.NextOffset, reader.Buffer, count, got);
    if (error != kDosOk || got != count) {
      Fail(SortStatus::kDiskIoError, error != kDosOk ? error : -1);
      return false;
    }
  }
  reader.NextOffset += count;
  reader.Filled = count;
  return true;
}

// Steps to the next record of the run; false at its end (or on an error).
bool AdvanceReader(RunReader& reader) {
  reader.Position += Engine.RecordLength;
  if (reader.Position + Engine.RecordLength <= reader.Filled) return true;
  return RefillReader(reader);
}

bool HeapLess(const HeapNode& a, const HeapNode& b) {
  const std::uint8_t* ra = CurrentRecord(Engine.Readers[a.Input]);
  const std::uint8_t* rb = CurrentRecord(Engine.Readers[b.Input]);
  if (Engine.ByKey) {
    if (a.Prefix != b.Prefix) return a.Prefix < b.Prefix;
    const int c = CompareKeyRest(ra, rb);
    if (c != 0) return c < 0;
  } else {
    if (Engine.Less(ra, rb)) return true;
    if (Engine.Less(rb, ra)) return false;
  }
  // Equal records: the earlier run first, which holds the earlier records.
  return a.Input < b.Input;
}

void SiftDown(std::size_t i) {
  std::vector<HeapNode>& heap = Engine.Heap;
  const std::size_t n = heap.size();
  const HeapNode node = heap[i];
  while (true) {
    std::size_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && HeapLess(heap[child + 1], heap[child])) ++child;
    if (!HeapLess(heap[child], node)) break;
    heap[i] = heap[child];
    i = child;
  }
  heap[i] = node;
}

HeapNode NodeFor(std::uint32_t input) {
  return HeapNode{Engine.ByKey ? KeyPrefix(CurrentRecord(Engine.Readers[input])) : 0, input};
}

void CloseReaders() {
  for (RunReader& reader : Engine.Readers) {
    (void)CloseDosFile(reader.File);
    ReleaseRun(reader.Place);
  }
  Engine.Readers.clear();
  Engine.Heap.clear();
}

// Opens `count` runs for merging, each with an equal share of the merge
// area, and builds the heap. The readers own the runs from here on.
bool OpenMerge(const RunPlace* runs, std::size_t count) {
  CloseReaders();
  const std::size_t length = Engine.RecordLength;
  const std::size_t share = static_cast<std::size_t>(Engine.MergeAreaBytes / std::max<std::size_t>(count, 1)) /
                            length * length;
  Engine.Readers.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    RunReader& reader = Engine.Readers[i];
    reader.Place = runs[i];
    reader.Buffer = Engine.MergeArea.get() + i * share;
    reader.BufferBytes = share;
  }
  if (share < length) {
    Fail(SortStatus::kInsufficientMemory);
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    RunReader& reader = Engine.Readers[i];
    if (!reader.Place.InEms) {
      const int error = OpenDosFile(WorkFileName(reader.Place.Number), DosOpenMode::Read, reader.File);
      if (error != kDosOk) {
        Fail(SortStatus::kDiskIoError, error);
        return false;
      }
    }
    if (RefillReader(reader)) Engine.Heap.push_back(NodeFor(static_cast<std::uint32_t>(i)));
    if (Engine.Status != SortStatus::kOk) return false;
  }
  for (std::size_t i = Engine.Heap.size() / 2; i-- > 0;) SiftDown(i);
  return true;
}

// The smallest record of the merge, or null when the merge is exhausted.
const std::uint8_t* MergeTop() {
  return Engine.Heap.empty() ? nullptr : CurrentRecord(Engine.Readers[Engine.Heap.front().Input]);
}

// Steps past the smallest record (which the caller has copied).
void MergePop() {
  std::vector<HeapNode>& heap = Engine.Heap;
  const std::uint32_t input = heap.front().Input;
  if (AdvanceReader(Engine.Readers[input])) {
    heap.front() = NodeFor(input);
  } else {
    heap.front() = heap.back();
    heap.pop_back();
  }
  if (!heap.empty()) SiftDown(0);
}

// Merges `count` runs into one new run, which `merged` names once it was
// opened (so that it is released with the others after a failure).
bool MergeGroup(const RunPlace* runs, std::size_t count, std::vector<RunPlace>& merged) {
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i) bytes += runs[i].Bytes;
  if (!OpenMerge(runs, count)) return false;
  RunWriter writer;
  if (!OpenRunWriter(bytes, writer)) return false;
  while (const std::uint8_t* record = MergeTop()) {
    if (Cancelled() || !WriteRunRecord(writer, record)) break;
    MergePop();
  }
  RunPlace place;
  const bool closed = CloseRunWriter(writer, place);
  merged.push_back(place);
  CloseReaders();
  return closed && Engine.Status == SortStatus::kOk;
}

// Intermediate merges until at most SortMergeFanIn runs are left, then the
// final merge opened.
bool PrepareFinalMerge() {
  Engine.MergeReady = true;
  const std::size_t fan_in = MergeFanIn();
  while (Engine.Runs.size() > fan_in) {
    const std::vector<MergeGroupSpan> groups = PlanMergePass(Engine.Runs.size(), fan_in);
    std::vector<RunPlace> next;
    std::size_t i = 0;
    bool merged_all = true;
    for (const MergeGroupSpan& group : groups) {
      while (i < group.First) next.push_back(Engine.Runs[i++]);
      i = group.First + group.Count;
      if (!MergeGroup(Engine.Runs.data() + group.First, group.Count, next)) {
        merged_all = false;
        break;
      }
    }
    while (i < Engine.Runs.size()) next.push_back(Engine.Runs[i++]);
    Engine.Runs = std::move(next);
    if (!merged_all) return false;
  }
  std::vector<RunPlace> last;
  last.swap(Engine.Runs);
  return OpenMerge(last.data(), last.size());
}

// --- the run lifecycle ------------------------------------------------------------------------

void ReleaseEverything() {
  CloseReaders();
  for (const RunPlace& run : Engine.Runs) ReleaseRun(run);
  Engine.Runs.clear();
  for (const RunPlace& held : Engine.EmsHeld) {
    if (EmmFreeHandle(held.Handle) != kEmmOk) Fail(SortStatus::kEmsError);
  }
  Engine.EmsHeld.clear();
  ReleaseArray(Engine.RunArea);
  ReleaseArray(Engine.Entries);
  ReleaseArray(Engine.Slots);
  ReleaseArray(Engine.WriteBuffer);
  ReleaseArray(Engine.MergeArea);
  Engine.Active = false;
}

// Everything input put is in order: in memory, or as runs with the merge
// area in place of the run area.
bool FinishInput() {
  if (Engine.RunsWritten == 0) {
    SortRunArea();
    Engine.InMemoryOutput = true;
    return true;
  }
  if (Engine.InRun > 0 && !SpillRun()) return false;
  ReleaseArray(Engine.RunArea);
  ReleaseArray(Engine.Entries);
  ReleaseArray(Engine.Slots);
  Engine.MergeAreaBytes = std::max<std::uint64_t>(
      Engine.MemoryBudget - std::min<std::uint64_t>(Engine.MemoryBudget, Engine.WriteBufferBytes),
      Engine.RecordLength * 2ull);
  if (!AllocateArray(Engine.MergeArea, Engine.MergeAreaBytes)) {
    Fail(SortStatus::kInsufficientMemory);
    return false;
  }
  return true;
}

char WorkDrive(std::string_view directory) {
  if (directory.empty()) return CurrentDrive();
  const std::string full = FullDosPath(directory);
  return full.size() >= 2 && full[1] == ':' ? UpCaseChar(full[0]) : CurrentDrive();
}

SortStatus RunSort(std::uint32_t count, std::uint32_t record_length, std::string_view work_directory,
                   const SortProcedure& input, const SortProcedure& output) {
  // One sort at a time: a sort started from inside a running one's
  // procedures gets no memory.
  if (Engine.Active) return SortStatus::kInsufficientMemory;
  ReleaseEverything();
  Engine.Status = SortStatus::kOk;
  ExternalSort.SortDosError = 0;
  Engine.Declared = count;
  Engine.Put = 0;
  Engine.RecordLength = record_length;
  Engine.Directory = work_directory.empty() ? std::string() : AddBackslash(work_directory);
  Engine.NextRunNumber = 1;
  Engine.RunsWritten = 0;
  Engine.RunsInEms = 0;
  Engine.InRun = 0;
  Engine.NextOut = 0;
  Engine.OutputPhase = false;
  Engine.InMemoryOutput = false;
  Engine.MergeReady = false;

  if (record_length == 0) return Engine.Status = SortStatus::kInsufficientMemory;
  const SortEstimate estimate = EstimateSortMemory(count, record_length);
  if (estimate.Status != SortStatus::kOk) return Engine.Status = estimate.Status;
  if (!estimate.InMemory) {
    const std::int64_t free_bytes = DriveFreeBytes(WorkDrive(work_directory));
    if (free_bytes < 0 || static_cast<std::uint64_t>(free_bytes) < estimate.DiskBytesNeeded) {
      return Engine.Status = SortStatus::kInsufficientMergeDiskSpace;
    }
  }
  Engine.EmsUsable = estimate.EmsUsable;
  Engine.MemoryBudget = estimate.MemoryUsed;
  Engine.RunCapacity = estimate.RunCapacity;
  Engine.WriteBufferBytes = static_cast<std::size_t>(estimate.WriteBufferBytes);
  const bool allocated =
      (estimate.InMemory || AllocateArray(Engine.WriteBuffer, Engine.WriteBufferBytes)) &&
      AllocateArray(Engine.RunArea, static_cast<std::uint64_t>(Engine.RunCapacity) * record_length) &&
      (Engine.ByKey ? AllocateArray(Engine.Entries, Engine.RunCapacity)
                    : AllocateArray(Engine.Slots, Engine.RunCapacity));
  if (!allocated) {
    ReleaseEverything();
    return Engine.Status = SortStatus::kInsufficientMemory;
  }
  Engine.Active = true;

  if (input) input();
  if (Engine.Status == SortStatus::kOk && Engine.Put > 0 && FinishInput()) {
    Engine.OutputPhase = true;
    if (output) output();
  }
  const SortStatus status = Engine.Status;
  ReleaseEverything();
  // A failing release after a good sort still counts.
  return status == SortStatus::kOk ? Engine.Status : status;
}

}  // namespace

std::string_view SortStatusText(SortStatus status) {
  switch (status) {
    case SortStatus::kOk: return "Successful Sort";
    case SortStatus::kInsufficientMemory: return "Insufficient Memory";
    case SortStatus::kDiskIoError: return "Disk I/O Error";
    case SortStatus::kInsufficientMergeDiskSpace: return "Insufficient Merge Disk Space";
    case SortStatus::kEmsError: return "EMS Error";
    case SortStatus::kUserAbort: return "User Abort";
  }
  return "Unknown Sort Status";
}

std::uint64_t SortMemoryAvailable() {
  const std::int64_t largest = MaxAvail();
  return std::min<std::uint64_t>(
      {ExternalSort.SortMemoryLimit, largest > 0 ? static_cast<std::uint64_t>(largest) : 0, UINT32_MAX - 7});
}

SortEstimate EstimateSortMemory(std::uint32_t count, std::uint32_t record_length) {
  SortEstimate estimate;
  const std::uint64_t length = std::max<std::uint32_t>(record_length, 1);
  const std::uint64_t slot_bytes = length + kEntryBytes;
  // The heap rounds each of the (at most four) blocks up to 8 bytes.
  const std::uint64_t available = SortMemoryAvailable();
  const std::uint64_t budget = available > kBlockSlack ? available - kBlockSlack : 0;
  estimate.EmsUsable = ExpandedMemoryUsable();

  if (static_cast<std::uint64_t>(count) * slot_bytes <= budget) {
    estimate.InMemory = true;
    estimate.RunCapacity = std::max<std::uint32_t>(count, 1);
    estimate.MemoryUsed = estimate.RunCapacity * slot_bytes;
    return estimate;
  }
  // External: a write buffer of whole records, the rest for the run area
  // (and after input for the merge buffers).
  std::uint64_t write = std::clamp(budget / 16, kMinWriteBuffer, kMaxWriteBuffer);
  write = std::min(write, budget / 4) / length * length;
  if (write < length) write = length;
  const std::uint64_t rest = budget > write ? budget - write : 0;
  const std::uint64_t capacity = rest / slot_bytes;
  if (capacity < 2 || rest < 2 * length) {
    estimate.Status = SortStatus::kInsufficientMemory;
    return estimate;
  }
  estimate.RunCapacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(capacity, count));
  estimate.WriteBufferBytes = write;
  estimate.MergeBufferBytes = rest;
  estimate.MemoryUsed = budget;

  // Disk: every record once, plus the largest run an intermediate merge
  // writes before its inputs are deleted; runs that expanded memory can
  // hold are taken off.
  const std::uint64_t runs = CeilDiv(count, estimate.RunCapacity);
  const std::uint64_t run_bytes = estimate.RunCapacity * length;
  const std::uint64_t total = static_cast<std::uint64_t>(count) * length;
  std::vector<std::uint64_t> sizes(runs, run_bytes);
  sizes.back() = total - run_bytes * (runs - 1);
  std::uint64_t largest_merge = 0;
  const std::size_t fan_in = MergeFanIn();
  while (sizes.size() > fan_in) {
    std::vector<std::uint64_t> next;
    std::size_t i = 0;
    for (const MergeGroupSpan& group : PlanMergePass(sizes.size(), fan_in)) {
      while (i < group.First) next.push_back(sizes[i++]);
      std::uint64_t merged = 0;
      for (; i < group.First + group.Count; ++i) merged += sizes[i];
      next.push_back(merged);
      largest_merge = std::max(largest_merge, merged);
    }
    while (i < sizes.size()) next.push_back(sizes[i++]);
    sizes = std::move(next);
  }
  std::uint64_t need = total + largest_merge;
  if (estimate.EmsUsable) {
    int free_pages = FreeEmsPages();
    std::uint64_t held = 0;
    for (std::uint64_t r = 0; r < runs && r < static_cast<std::uint64_t>(kMaxEmsRuns); ++r) {
      const std::uint64_t bytes = r + 1 == runs ? total - run_bytes * (runs - 1) : run_bytes;
      const int pages = EmsPagesFor(bytes);
      if (pages > free_pages) break;
      free_pages -= pages;
      estimate.EmsPages += pages;
      held += bytes;
    }
    need -= std::min(need, held);
  }
  estimate.DiskBytesNeeded = need;
  return estimate;
}

SortStatus SortRecordsByKey(std::uint32_t count, std::uint32_t record_length, std::string_view work_directory,
                            SortKeyOrder key, const SortProcedure& input, const SortProcedure& output) {
  Engine.ByKey = true;
  Engine.Less = nullptr;
  key.Offset = std::min(key.Offset, record_length);
  key.Length = std::min(key.Length, record_length - key.Offset);
  Engine.Key = key;
  return RunSort(count, record_length, work_directory, input, output);
}

SortStatus SortRecords(std::uint32_t count, std::uint32_t record_length, std::string_view work_directory,
                       const SortProcedure& input, SortLessFunction less, const SortProcedure& output) {
  if (less == nullptr) return SortRecordsByKey(count, record_length, work_directory, {0, record_length, false},
                                               input, output);
  Engine.ByKey = false;
  Engine.Less = less;
  Engine.Key = SortKeyOrder{};
  return RunSort(count, record_length, work_directory, input, output);
}

bool PutSortRecord(const std::uint8_t* record) {
  if (!Engine.Active || Engine.OutputPhase || Cancelled()) return false;
  if (Engine.Put >= Engine.Declared) return false;
  if (Engine.InRun == Engine.RunCapacity && !SpillRun()) return false;
  const std::uint32_t slot = Engine.InRun++;
  std::memcpy(Engine.RunArea.get() + static_cast<std::size_t>(slot) * Engine.RecordLength, record,
              Engine.RecordLength);
  if (Engine.ByKey) Engine.Entries[slot] = KeyEntry{KeyPrefix(record), slot};
  ++Engine.Put;
  return true;
}

bool GetSortedRecord(std::uint8_t* record) {
  if (!Engine.Active || !Engine.OutputPhase || Cancelled()) return false;
  if (Engine.InMemoryOutput) {
    if (Engine.NextOut >= Engine.InRun) return false;
    std::memcpy(record, SortedRecord(Engine.NextOut++), Engine.RecordLength);
    return true;
  }
  if (!Engine.MergeReady && !PrepareFinalMerge()) return false;
  const std::uint8_t* top = MergeTop();
  if (top == nullptr) return false;
  std::memcpy(record, top, Engine.RecordLength);
  MergePop();
  return Engine.Status == SortStatus::kOk;
}

void AbortSort() { Fail(SortStatus::kUserAbort); }

SortStatus CurrentSortStatus() { return Engine.Status; }
int SortRunsWritten() { return Engine.RunsWritten; }
int SortRunsInEms() { return Engine.RunsInEms; }

std::int64_t DriveFreeBytes(char drive) {
  std::uint64_t free_bytes = 0;
  if (DriveFreeBytes(UpCaseChar(drive), free_bytes) != kDosOk) return -1;
  return static_cast<std::int64_t>(std::min<std::uint64_t>(free_bytes, INT64_MAX));
}

void DeleteSortTempFiles(std::string_view work_directory) {
  const std::string directory = work_directory.empty() ? std::string() : AddBackslash(work_directory);
  std::vector<DosDirEntry> found;
  if (FindDosFiles(directory + "STEMP*", 0, found) != kDosOk) return;
  for (const DosDirEntry& entry : found) {
    const std::string_view name = entry.name;
    if (name.size() <= 5 || CompareTextNoCase(name.substr(0, 5), "STEMP") != 1) continue;
    if (!AllDigits(name.substr(5))) continue;
    (void)DeleteDosFile(directory + std::string(name));
  }
}

void InitSortEngine() { RegisterExitProcedure(FreeSortEmsHandles); }

void FreeSortEmsHandles() {
  for (const RunPlace& held : Engine.EmsHeld) {
    if (EmmFreeHandle(held.Handle) != kEmmOk) Fail(SortStatus::kEmsError);
  }
  Engine.EmsHeld.clear();
}
