// DOS, drive, expanded memory and large-block services.
#include "common/screen/dosservices.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/screen/errorhandler.h"
#include "common/screen/keys.h"
#include "common/screen/strings.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/settings.h"

namespace {

char UpperLetter(char letter) {
  return (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
}

bool IsLetter(char letter) { return letter >= 'A' && letter <= 'Z'; }

// Resolves links and dot segments in the existing part of the path, so two drives' roots can be
// compared as text. A failure gives an empty path, which SubstitutedFor takes as no answer.
std::filesystem::path CanonicalRoot(char letter) {
  std::error_code ec;
  auto path = std::filesystem::weakly_canonical(DriveHostRoot(letter), ec);
  return ec ? std::filesystem::path() : path;
}

// The drive whose folder holds `letter`'s folder (the nearest one), or 0.
char SubstitutedFor(char letter) {
  // Compares this root with every other existing drive's. With C on /d/c and E on /d/c/work, E
  // relative to C is "work", so E counts as substituted for C; C relative to E is "..", so the
  // reverse does not hold.
  const auto root = CanonicalRoot(letter);
  if (root.empty()) return 0;
  char best = 0;
  std::size_t best_length = 0;
  for (char other = 'A'; other <= 'Z'; ++other) {
    if (other == letter || !DriveExists(other)) continue;
    const auto other_root = CanonicalRoot(other);
    if (other_root.empty()) continue;
    const auto rel = root.lexically_relative(other_root);
    // An empty result means the paths share no base, and a leading ".." means the folder lies
    // outside. Equal folders give ".", which passes.
    if (rel.empty() || *rel.begin() == "..") continue;
    const std::size_t length = other_root.native().size();
    // The longest enclosing root is the nearest one. The strict comparison keeps the lowest drive
    // letter when two drives share the same folder.
    if (length > best_length) {
      best = other;
      best_length = length;
    }
  }
  return best;
}

// Whole kilobytes are compared, so 1,474,560 bytes gives 1440. An unlisted capacity, zero
// included, falls to the default.
int FloppyClassOfCapacity(std::uint64_t capacity_bytes) {
  switch (capacity_bytes / 1024) {
    case 360: return kDriveFloppy360;
    case 720: return kDriveFloppy720;
    case 1200: return kDriveFloppy1200;
    case 1440: return kDriveFloppy1440;
    default: return kDriveFloppyOther;
  }
}

// --- the heap -------------------------------------------------------------------------

constexpr std::size_t kHeapGrain = 8;

struct FreeBlock {
  std::size_t offset;
  std::size_t size;
};

// One contiguous area: blocks are cut from below top, and the space from top up to size has no
// block in it. Offsets and block sizes are multiples of kHeapGrain. No size is stored with a
// block, so whoever releases it must supply it.
struct Heap {
  bool ready = false;
  std::unique_ptr<std::uint8_t, decltype(&std::free)> memory{nullptr, &std::free};
  std::size_t size = 0;
  std::size_t top = 0;                 // bytes below are blocks or free blocks
  std::vector<FreeBlock> free_blocks;  // in address order, never touching the top
};

Heap heap;

// Allocates the area on first use. `ready` is set before the attempt, so a failed allocation is
// not retried until ResetHeap; size then stays 0 and every request fails. A setting of zero or
// less has the same effect.
Heap& TheHeap() {
  if (!heap.ready) {
    heap.ready = true;
    const long kbytes = GetSettingNumber("memory", "HEAP_KBYTES", 16384);
    const std::size_t bytes = kbytes > 0 ? static_cast<std::size_t>(kbytes) * 1024 : 0;
    // Untouched pages of a large allocation cost the host nothing.
    heap.memory.reset(bytes ? static_cast<std::uint8_t*>(std::malloc(bytes)) : nullptr);
    heap.size = heap.memory ? bytes : 0;
  }
  return heap;
}

// Rounds up to the grain with a minimum of one: 0 and 8 give 8, 9 gives 16. A zero-byte request
// therefore still gets a block of its own.
std::size_t RoundUp(std::size_t size) { return (std::max<std::size_t>(size, 1) + kHeapGrain - 1) / kHeapGrain * kHeapGrain; }

// First fit in address order, then the space above top. Null when neither has room.
void* TakeBlock(std::size_t size) {
  Heap& h = TheHeap();
  const std::size_t need = RoundUp(size);
  for (auto it = h.free_blocks.begin(); it != h.free_blocks.end(); ++it) {
    if (it->size < need) continue;
    // The block gives up its upper part; the lower part stays free.
    it->size -= need;
    // With a free block at offset 64 of size 40 and a need of 16, 24 bytes stay free at 64 and the
    // caller gets offset 88. The entry's own offset never moves, so the list stays in address
    // order.
    const std::size_t offset = it->offset + it->size;
    if (it->size == 0) h.free_blocks.erase(it);
    return h.memory.get() + offset;
  }
  // Top never exceeds size, so the subtraction cannot wrap. Without memory both are 0, and the
  // request ends here before any pointer arithmetic.
  if (need > h.size - h.top) return nullptr;
  void* block = h.memory.get() + h.top;
  h.top += need;
  return block;
}

// Returns a block to the heap; false when the pointer cannot be one.
bool ReturnBlock(void* pointer, std::size_t size) {
  // The size must round to the same value as the one the block was taken with. All checks come
  // before the first change, so a refused pointer leaves the heap as it was.
  Heap& h = TheHeap();
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  const auto base = reinterpret_cast<std::uintptr_t>(h.memory.get());
  if (!h.memory || address < base || address >= base + h.top) return false;
  const std::size_t offset = address - base;
  const std::size_t need = RoundUp(size);
  // The offset is already known to be below top, so the subtraction cannot wrap.
  if (offset % kHeapGrain != 0 || need > h.top - offset) return false;
  auto next = std::lower_bound(h.free_blocks.begin(), h.free_blocks.end(), offset,
                               [](const FreeBlock& block, std::size_t at) { return block.offset < at; });
  // Catches a block released twice, whose offset is already in the list, and one that runs into
  // the next free block.
  if (next != h.free_blocks.end() && next->offset < offset + need) return false;
  // Catches a block lying inside a lower free block, as after a second release once the first was
  // merged downwards.
  if (next != h.free_blocks.begin() && std::prev(next)->offset + std::prev(next)->size > offset) return false;
  next = h.free_blocks.insert(next, FreeBlock{offset, need});
  // Merge with the free neighbours.
  if (auto after = std::next(next); after != h.free_blocks.end() && next->offset + next->size == after->offset) {
    next->size += after->size;
    h.free_blocks.erase(after);
  }
  // The upper neighbour is merged first, since erasing it leaves `next` valid. Returning 16 to 32
  // between free blocks 0 to 16 and 32 to 48 thus ends as one block of 48 bytes.
  if (next != h.free_blocks.begin()) {
    auto before = std::prev(next);
    if (before->offset + before->size == next->offset) {
      before->size += next->size;
      h.free_blocks.erase(next);
    }
  }
  // A free block at the top goes back to the top.
  if (!h.free_blocks.empty() && h.free_blocks.back().offset + h.free_blocks.back().size == h.top) {
    // One step is enough: the merge has already joined adjacent free blocks, so no other can touch
    // the new top.
    h.top = h.free_blocks.back().offset;
    h.free_blocks.pop_back();
  }
  return true;
}

}  // namespace

// --- DOS and drives ----------------------------------------------------------------

int DosVersion() { return 6 * 256 + 22; }

bool CdromInstalled() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (DriveIsCdrom(letter)) return true;
  }
  return false;
}

// A path without a drive prefix, or shorter than two characters, belongs to the current drive.
char DriveOfPath(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return UpCaseChar(path[0]);
  return CurrentDrive();
}

bool IsCdromDrive(char letter) {
  letter = UpperLetter(letter);
  return IsLetter(letter) && DriveIsCdrom(letter);
}

// The order of tests decides: a CD-ROM drive is reported as such even when its folder lies inside
// another drive's, and substitution is tested before the floppy classes. `real_letter` differs
// from the upper-cased letter only for a substituted drive.
int DriveClass(char letter, char& real_letter) {
  letter = UpperLetter(letter);
  real_letter = letter;
  if (!IsLetter(letter) || !DriveExists(letter)) return kDriveNone;
  if (DriveIsCdrom(letter)) return kDriveCdrom;
  if (const char real = SubstitutedFor(letter)) {
    real_letter = real;
    return kDriveSubstituted;
  }
  if (DriveIsRemovable(letter)) return FloppyClassOfCapacity(DriveCapacityBytes(letter));
  return kDriveHardDisk;
}

int FileAttributes(std::string_view name, std::uint8_t& attributes) {
  attributes = 0;
  if (name.empty()) return kDosFileNotFound;
  return GetDosAttributes(name, attributes);
}

// Directories and volume labels do not count as files, and an error of any kind reads as "does not
// exist".
bool FileExistsByAttr(std::string_view name) {
  std::uint8_t attributes = 0;
  return FileAttributes(name, attributes) == kDosOk && (attributes & (kAttrDirectory | kAttrVolume)) == 0;
}

// Drive 0 is the current drive, 1 is A and 26 is Z. On failure `info` is left in its cleared
// state.
bool GetDiskInfo(int drive, DiskInfo& info) {
  info = DiskInfo{};
  if (drive < 0 || drive > 26) return false;
  const char letter = drive == 0 ? CurrentDrive() : static_cast<char>('A' + drive - 1);
  std::uint64_t free_bytes = 0, total_bytes = 0;
  if (DriveFreeBytes(letter, free_bytes) != kDosOk || DriveTotalBytes(letter, total_bytes) != kDosOk) return false;
  // Floppies count in sectors, hard disks in 4 KB clusters.
  const std::int64_t cluster_sectors = DriveCapacityBytes(letter) ? 1 : 8;
  const std::int64_t cluster_bytes = 512 * cluster_sectors;
  info.bytes_per_sector = 512;
  info.sectors_per_cluster = cluster_sectors;
  // Division drops a partial cluster: 10,000 free bytes are 2 clusters of 4096 bytes, or 19 of
  // 512.
  info.free_clusters = static_cast<std::int64_t>(free_bytes) / cluster_bytes;
  info.total_clusters = static_cast<std::int64_t>(total_bytes) / cluster_bytes;
  return true;
}

void InitDosUnit() {
  Keyboard.FreeMemoryKBytesHook = [] { return static_cast<long>(MemAvail() / 1024); };
  // Half-written work files of a run that was killed are of no use.
  (void)RemoveStaleWorkFilesOfDrives();
}

// --- expanded memory ------------------------------------------------------------------

bool EmsPresent() { return EmmGetStatus() == kEmmOk; }

// Returns -1 on failure, so that 0 still means no page is free.
int EmsPagesAvailable() {
  int free_pages = 0, total_pages = 0;
  return EmmGetPageCounts(free_pages, total_pages) == kEmmOk ? free_pages : -1;
}

int EmsTotalPages() {
  int free_pages = 0, total_pages = 0;
  return EmmGetPageCounts(free_pages, total_pages) == kEmmOk ? total_pages : -1;
}

std::uint16_t EmsFrameSegment() {
  std::uint16_t segment = 0;
  return EmmGetFrameSegment(segment) == kEmmOk ? segment : 0;
}

int EmsAllocatePages(int pages) {
  int handle = 0;
  return EmmAllocatePages(pages, handle) == kEmmOk ? handle : -1;
}

bool EmsMapPage(int handle, int logical_page, int physical_page) {
  return EmmMapPage(handle, logical_page, physical_page) == kEmmOk;
}

bool EmsFreeHandle(int handle) { return EmmFreeHandle(handle) == kEmmOk; }

int EmsVersion() {
  std::uint8_t version = 0;
  return EmmGetVersion(version) == kEmmOk ? version : 0;
}

bool EmsSaveMap(int handle) { return EmmSaveMap(handle) == kEmmOk; }
bool EmsRestoreMap(int handle) { return EmmRestoreMap(handle) == kEmmOk; }

int EmsActiveHandles() {
  int handles = 0;
  return EmmGetHandleCount(handles) == kEmmOk ? handles : -1;
}

int EmsHandlePages(int handle) {
  int pages = 0;
  return EmmGetHandlePages(handle, pages) == kEmmOk ? pages : -1;
}

std::uint8_t* EmsFramePage(int physical_page) { return EmmFramePage(physical_page); }

// --- the heap -------------------------------------------------------------------------

std::int64_t MemAvail() {
  // Sums the space above top and all free blocks, so a single request of this size can fail when
  // the space is split. With 100 KB above top and free blocks of 8 and 24 KB this gives 132 KB,
  // MaxAvail 100 KB.
  Heap& h = TheHeap();
  std::size_t total = h.size - h.top;
  for (const FreeBlock& block : h.free_blocks) total += block.size;
  return static_cast<std::int64_t>(total);
}

std::int64_t MaxAvail() {
  Heap& h = TheHeap();
  std::size_t largest = h.size - h.top;
  for (const FreeBlock& block : h.free_blocks) largest = std::max(largest, block.size);
  return static_cast<std::int64_t>(largest);
}

bool TryGetMem(void*& pointer, std::size_t size) {
  pointer = TakeBlock(size);
  return pointer != nullptr;
}

// A null pointer is ignored here, whereas FreeHugeBlock passes it to ReturnBlock, which refuses it
// and so leads to the run error.
void FreeMemAndClear(void*& pointer, std::size_t size) {
  if (!pointer) return;
  if (!ReturnBlock(pointer, size)) RunError(kRunErrorInvalidPointer);
  pointer = nullptr;
}

// Draws on the same heap as TryGetMem; only the size type differs.
bool AllocateHugeBlock(void*& pointer, std::uint32_t size) {
  pointer = TakeBlock(size);
  return pointer != nullptr;
}

void FreeHugeBlock(void*& pointer, std::uint32_t size) {
  if (!ReturnBlock(pointer, size)) RunError(kRunErrorInvalidPointer);
  pointer = nullptr;
}

// Releases the whole area, so pointers handed out earlier must not be used again. The next use
// reads the setting anew and allocates afresh.
void ResetHeap() { heap = Heap{}; }

// --- shared buffers ---------------------------------------------------------------------

void AllocateWorkBuffer() {
  Buffers.DelimitedLineDelimiter = ',';
  for (std::string& piece : Buffers.DelimitedLinePieces) piece.clear();
}

void AllocateLayoutBuffers() {
  Buffers.LabelRowLines.assign(kLabelRowLines, LayoutLine{});
  Buffers.PageLineBuffer.assign(kPageBufferLines, LayoutLine{});
  Buffers.PageLineCount = kPageBufferLines;
  // Registered here so the buffers are also released at exit.
  RegisterExitProcedure(FreeLayoutBuffers);
}

void FreeLayoutBuffers() {
  Buffers.LabelRowLines = {};
  Buffers.PageLineBuffer = {};
}
