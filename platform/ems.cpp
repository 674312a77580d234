// Expanded memory (interrupt 67h) held in this process.
#include "platform/ems.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "platform/settings.h"

namespace {

// Keeps the books of an expanded memory driver in one process-wide state: a table of handles that
// own their page memory, and a frame that records only which handle and logical page each slot
// shows. Mapping copies no bytes; a frame address is worked out from the slot when asked for, so
// frame access and the byte copies reach the same storage. The driver calls set the state up from
// the settings on first use, look the handle up where they take one, and finish their checks
// before they change the state.
struct FrameSlot {
  int handle = 0;   // 0: nothing mapped
  int logical = 0;
};
using FrameMap = std::array<FrameSlot, kEmmPhysicalPages>;

// The pages lie in one contiguous block, so logical page n starts at n * kEmmPageBytes. The saved
// map is a copy of the whole frame, whichever handles it shows.
struct EmmHandle {
  bool in_use = false;
  int pages = 0;
  std::unique_ptr<std::uint8_t[]> memory;  // pages * kEmmPageBytes
  std::optional<FrameMap> saved_map;
};

struct EmmState {
  bool ready = false;
  int total_pages = 0;
  // Equals the sum of `pages` over the handles in use; allocating and freeing must keep the two in
  // step.
  int used_pages = 0;
  std::array<EmmHandle, kEmmMaxHandles> handles;  // index 0 is the system's
  FrameMap frame;
};

EmmState emm;

void SetUp() {
  if (emm.ready) return;
  emm = EmmState{};
  emm.ready = true;
  const long kbytes = GetSettingNumber("ems", "KBYTES", 8192);
  // Rounds down to whole 16 KiB pages: 8192 gives 512, 100 gives 6, and anything below 16 gives 0,
  // which counts as no driver.
  emm.total_pages = kbytes > 0 ? static_cast<int>(std::min<long>(kbytes / 16, 32767)) : 0;
}

bool Present() {
  SetUp();
  return emm.total_pages > 0;
}

// Null means either no driver or a bad handle, so callers ask Present() again to pick the status.
// Handle 0 is refused, which makes an empty frame slot look up as null.
EmmHandle* FindHandle(int handle) {
  if (!Present() || handle < 1 || handle >= kEmmMaxHandles) return nullptr;
  EmmHandle& entry = emm.handles[handle];
  return entry.in_use ? &entry : nullptr;
}

int CheckRange(const EmmHandle& entry, std::size_t offset, std::size_t count) {
  const std::size_t size = static_cast<std::size_t>(entry.pages) * kEmmPageBytes;
  // Subtracting after the first test keeps offset + count from overflowing. With one page (16384),
  // offset 16380 and count 5 fail because 5 > 4; offset 16384 with count 0 passes.
  if (offset > size || count > size - offset) return kEmmLogicalPageRange;
  return kEmmOk;
}

}  // namespace

int EmmGetStatus() { return Present() ? kEmmOk : kEmmSoftwareFault; }

int EmmGetFrameSegment(std::uint16_t& segment) {
  segment = 0;
  if (!Present()) return kEmmSoftwareFault;
  segment = kEmmFrameSegment;
  return kEmmOk;
}

int EmmGetPageCounts(int& free_pages, int& total_pages) {
  free_pages = total_pages = 0;
  if (!Present()) return kEmmSoftwareFault;
  total_pages = emm.total_pages;
  free_pages = emm.total_pages - emm.used_pages;
  return kEmmOk;
}

int EmmAllocatePages(int pages, int& handle) {
  handle = 0;
  if (!Present()) return kEmmSoftwareFault;
  if (pages <= 0) return kEmmZeroPages;
  // Tested before the free count to tell a request that can never fit from one that cannot fit
  // now: with 512 pages and 500 used, 600 fails here and 20 on the next line.
  if (pages > emm.total_pages) return kEmmTooFewTotalPages;
  if (pages > emm.total_pages - emm.used_pages) return kEmmTooFewFreePages;
  for (int h = 1; h < kEmmMaxHandles; ++h) {
    EmmHandle& entry = emm.handles[h];
    if (entry.in_use) continue;
    // Pages come zeroed, as fresh memory; a host that cannot give them makes
    // the driver report too few pages rather than end the program.
    std::unique_ptr<std::uint8_t[]> memory(new (std::nothrow)
                                               std::uint8_t[static_cast<std::size_t>(pages) * kEmmPageBytes]());
    // Nothing has been recorded yet, so a failed allocation leaves the handle free and the count
    // unchanged.
    if (!memory) return kEmmTooFewFreePages;
    entry = EmmHandle{true, pages, std::move(memory), std::nullopt};
    emm.used_pages += pages;
    handle = h;
    return kEmmOk;
  }
  return kEmmNoMoreHandles;
}

int EmmMapPage(int handle, int logical, int physical) {
  EmmHandle* entry = FindHandle(handle);
  if (!entry) return Present() ? kEmmInvalidHandle : kEmmSoftwareFault;
  if (physical < 0 || physical >= kEmmPhysicalPages) return kEmmPhysicalPageRange;
  // Unmapping needs a valid handle, but clears the slot even if it shows another handle's page.
  if (logical == -1) {
    emm.frame[physical] = FrameSlot{};
    return kEmmOk;
  }
  if (logical < 0 || logical >= entry->pages) return kEmmLogicalPageRange;
  emm.frame[physical] = FrameSlot{handle, logical};
  return kEmmOk;
}

int EmmFreeHandle(int handle) {
  EmmHandle* entry = FindHandle(handle);
  if (!entry) return Present() ? kEmmInvalidHandle : kEmmSoftwareFault;
  if (entry->saved_map) return kEmmMapSaveFault;
  // Must come before the entry is reset, which sets its page count to 0.
  emm.used_pages -= entry->pages;
  *entry = EmmHandle{};
  for (FrameSlot& slot : emm.frame) {
    if (slot.handle == handle) slot = FrameSlot{};
  }
  return kEmmOk;
}

int EmmGetVersion(std::uint8_t& version) {
  version = 0;
  if (!Present()) return kEmmSoftwareFault;
  version = kEmmVersion;
  return kEmmOk;
}

int EmmSaveMap(int handle) {
  EmmHandle* entry = FindHandle(handle);
  if (!entry) return Present() ? kEmmInvalidHandle : kEmmSoftwareFault;
  if (entry->saved_map) return kEmmMapAlreadySaved;
  entry->saved_map = emm.frame;
  return kEmmOk;
}

int EmmRestoreMap(int handle) {
  EmmHandle* entry = FindHandle(handle);
  if (!entry) return Present() ? kEmmInvalidHandle : kEmmSoftwareFault;
  if (!entry->saved_map) return kEmmNoSavedMap;
  emm.frame = *entry->saved_map;
  // A page of a handle freed since the save is no longer shown.
  for (FrameSlot& slot : emm.frame) {
    if (slot.handle && !FindHandle(slot.handle)) slot = FrameSlot{};
  }
  // A save can be restored once; clearing it also lets EmmFreeHandle accept the handle again.
  entry->saved_map.reset();
  return kEmmOk;
}

int EmmGetHandleCount(int& handles) {
  handles = 0;
  if (!Present()) return kEmmSoftwareFault;
  handles = 1;  // the system handle 0
  for (int h = 1; h < kEmmMaxHandles; ++h) handles += emm.handles[h].in_use ? 1 : 0;
  return kEmmOk;
}

int EmmGetHandlePages(int handle, int& pages) {
  pages = 0;
  EmmHandle* entry = FindHandle(handle);
  if (!entry) return Present() ? kEmmInvalidHandle : kEmmSoftwareFault;
  pages = entry->pages;
  return kEmmOk;
}

std::uint8_t* EmmFramePage(int physical) {
  if (!Present() || physical < 0 || physical >= kEmmPhysicalPages) return nullptr;
  const FrameSlot slot = emm.frame[physical];
  EmmHandle* entry = FindHandle(slot.handle);
  if (!entry) return nullptr;
  // Logical page 3 starts at byte 49152. The pointer goes on addressing that page after the slot
  // is remapped, and dangles once the handle is freed.
  return entry->memory.get() + static_cast<std::size_t>(slot.logical) * kEmmPageBytes;
}

int EmmWriteBytes(int handle, std::size_t offset, const void* data, std::size_t count) {
  EmmHandle* entry = FindHandle(handle);
  if (!entry) return Present() ? kEmmInvalidHandle : kEmmSoftwareFault;
  if (const int status = CheckRange(*entry, offset, count); status != kEmmOk) return status;
  // memcpy needs valid pointers even for zero bytes, so an empty copy skips it.
  if (count) std::memcpy(entry->memory.get() + offset, data, count);
  return kEmmOk;
}

int EmmReadBytes(int handle, std::size_t offset, void* data, std::size_t count) {
  EmmHandle* entry = FindHandle(handle);
  if (!entry) return Present() ? kEmmInvalidHandle : kEmmSoftwareFault;
  if (const int status = CheckRange(*entry, offset, count); status != kEmmOk) return status;
  if (count) std::memcpy(data, entry->memory.get() + offset, count);
  return kEmmOk;
}

// Frees all page memory, so earlier frame pointers dangle; `ready` turns false and the next call
// reads the settings.
void ResetEmm() { emm = EmmState{}; }
