// B-tree index files and the page cache every open index file shares.
//
// The tree routines hold no page across a cache call unless they pin it:
// a slot that is not pinned may be given to another page by the next
// GetPage or NewPage. Insertion pins one page while it takes a new one,
// the repair after a removal three (parent, page, neighbour).
#include "common/listdata/btree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/listdata/datafile.h"
#include "common/screen/errorhandler.h"
#include "common/screen/windows.h"
#include "common/screen/strings.h"
#include "platform/dos.h"
#include "platform/settings.h"

namespace {

// --- record 0 ------------------------------------------------------------------------

// The first 12 bytes of record 0, as the data file keeps them.
constexpr std::size_t kHeaderBytes = 12;
// Record and page numbers from FFFFFEh up are not numbers.
constexpr std::uint32_t kFirstNonNumber = 0xFFFFFE;

bool IsPageNumber(const IndexFile& file, std::uint32_t page) { return page >= 1 && page < file.RecordTotal; }

// --- failures ---------------------------------------------------------------------------

IndexStatus Fail(IndexFile& file, IndexStatus status, int io_result, std::uint32_t page, const char* what) {
  file.Failure = IndexFailure{io_result, page, what};
  file.PathDepth = 0;
  file.PathOnEntry = false;
  if (BTree.OnIndexFailure != nullptr) BTree.OnIndexFailure(file);
  return status;
}

IndexStatus Damaged(IndexFile& file, std::uint32_t page, const char* what) {
  return Fail(file, IndexStatus::kDamaged, kIoDamagedIndex, page, what);
}

IndexStatus IoFailed(IndexFile& file, int dos_error, std::uint32_t page, const char* what) {
  return Fail(file, IndexStatus::kIoError, dos_error, page, what);
}

// --- the page cache ----------------------------------------------------------------------

// What the cache knows of a slot, apart from the page it holds: kept small
// and together, so that finding and ordering slots stays in the processor's
// cache while the pages do not.
struct CacheSlot {
  int Owner = -1;  // CacheOwner of the file, -1 free
  std::uint32_t PageNumber = 0;
  bool Updated = false;
  int Pins = 0;
  int Older = -1;  // neighbours in the least-recently-used order
  int Newer = -1;
};

// A slot of the page table: open addressing, linear probing.
struct TableEntry {
  std::uint64_t Key = 0;  // owner and page number
  int Slot = -1;          // -1 empty
};

// The pages of the slots, in one block of zeroed memory: the system gives
// it page by page as slots are first used, so a large cache costs only what
// the program's lists fill. (All zero bytes are an empty IndexPage.)
struct FreeBlock {
  void operator()(IndexPage* pages) const { std::free(pages); }
};
using PageBlock = std::unique_ptr<IndexPage[], FreeBlock>;

struct PageCache {
  std::vector<CacheSlot> Slots;
  PageBlock Pages;  // the page of slot s
  std::vector<TableEntry> Table;
  unsigned TableShift = 64;
  int Oldest = -1;
  int Newest = -1;
  PageCacheCounters Counters;
  std::vector<std::uint8_t> Disk;  // one page in disk form
  std::vector<IndexFile*> Owners;  // open index files by CacheOwner
};

// Never destroyed: exit procedures and the destructors of open files
// (ListIndexFiles among them) may still reach it at the very end.
PageCache& Cache = *new PageCache;

std::uint64_t SlotKey(int owner, std::uint32_t page) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(owner)) << 32) | page;
}

std::size_t TableHome(std::uint64_t key) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> Cache.TableShift);
}

int FindSlot(int owner, std::uint32_t page) {
  const std::uint64_t key = SlotKey(owner, page);
  const std::size_t mask = Cache.Table.size() - 1;
  for (std::size_t at = TableHome(key);; at = (at + 1) & mask) {
    const TableEntry& entry = Cache.Table[at];
    if (entry.Slot < 0) return -1;
    if (entry.Key == key) return entry.Slot;
  }
}

void AddToTable(int s) {
  const std::uint64_t key = SlotKey(Cache.Slots[s].Owner, Cache.Slots[s].PageNumber);
  const std::size_t mask = Cache.Table.size() - 1;
  std::size_t at = TableHome(key);
  while (Cache.Table[at].Slot >= 0) at = (at + 1) & mask;
  Cache.Table[at] = TableEntry{key, s};
}

// Removes slot s from the table, moving later entries of its run back so
// that no search stops short.
void RemoveFromTable(int s) {
  const std::size_t mask = Cache.Table.size() - 1;
  std::size_t at = TableHome(SlotKey(Cache.Slots[s].Owner, Cache.Slots[s].PageNumber));
  while (Cache.Table[at].Slot != s) at = (at + 1) & mask;
  std::size_t hole = at;
  for (std::size_t next = (hole + 1) & mask; Cache.Table[next].Slot >= 0; next = (next + 1) & mask) {
    const std::size_t home = TableHome(Cache.Table[next].Key);
    // The entry may move into the hole when its home does not lie in (hole, next].
    const bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (!stays) {
      Cache.Table[hole] = Cache.Table[next];
      hole = next;
    }
  }
  Cache.Table[hole] = TableEntry{};
}

void Unlink(int s) {
  CacheSlot& slot = Cache.Slots[s];
  if (slot.Older >= 0) Cache.Slots[slot.Older].Newer = slot.Newer; else Cache.Oldest = slot.Newer;
  if (slot.Newer >= 0) Cache.Slots[slot.Newer].Older = slot.Older; else Cache.Newest = slot.Older;
  slot.Older = slot.Newer = -1;
}

// Puts slot s at the most (newest) or the least recently used end.
void MoveToEnd(int s, bool newest) {
  int& end = newest ? Cache.Newest : Cache.Oldest;
  if (end == s) return;
  Unlink(s);
  CacheSlot& slot = Cache.Slots[s];
  (newest ? slot.Older : slot.Newer) = end;
  if (end >= 0) {
    CacheSlot& old_end = Cache.Slots[end];
    (newest ? old_end.Newer : old_end.Older) = s;
  } else {
    (newest ? Cache.Oldest : Cache.Newest) = s;
  }
  end = s;
}

void MakeNewest(int s) { MoveToEnd(s, true); }
void MakeOldest(int s) { MoveToEnd(s, false); }

bool BuildCache(int slot_count) {
  std::size_t table_size = 8;
  unsigned shift = 61;
  while (table_size < static_cast<std::size_t>(slot_count) * 2) {
    table_size *= 2;
    --shift;
  }
  PageBlock pages(static_cast<IndexPage*>(std::calloc(static_cast<std::size_t>(slot_count), sizeof(IndexPage))));
  if (!pages) return false;
  try {
    std::vector<CacheSlot> slots(static_cast<std::size_t>(slot_count));
    std::vector<TableEntry> table(table_size);
    Cache.Slots.swap(slots);
    Cache.Table.swap(table);
  } catch (const std::bad_alloc&) {
    return false;
  }
  Cache.Pages = std::move(pages);
  Cache.TableShift = shift;
  for (int s = 0; s < slot_count; ++s) {
    Cache.Slots[s].Older = s - 1;
    Cache.Slots[s].Newer = s + 1 < slot_count ? s + 1 : -1;
  }
  Cache.Oldest = 0;
  Cache.Newest = slot_count - 1;
  return true;
}

bool EnsureCache() {
  return !Cache.Slots.empty() || BuildCache(PageCacheSlotsFromSettings()) || BuildCache(kPageCacheSlots);
}

IndexFile* OwnerOf(int s) { return Cache.Owners[static_cast<std::size_t>(Cache.Slots[s].Owner)]; }

std::uint8_t* DiskBuffer(const IndexFile& file) {
  if (Cache.Disk.size() < file.RecordSize) Cache.Disk.resize(file.RecordSize);
  return Cache.Disk.data();
}

IndexStatus WritePageRecord(IndexFile& file, std::uint32_t page, const std::uint8_t* bytes) {
  const int status =
      WriteDosFile(file.Handle, static_cast<std::uint64_t>(page) * file.RecordSize, bytes, file.RecordSize);
  if (status != kDosOk) return IoFailed(file, status, page, "page could not be written");
  file.Modified = true;
  return IndexStatus::kOk;
}

// Writes slot s back to its owner when it was changed.
IndexStatus WriteBack(int s) {
  CacheSlot& slot = Cache.Slots[s];
  if (!slot.Updated) return IndexStatus::kOk;
  IndexFile& file = *OwnerOf(s);
  std::uint8_t* bytes = DiskBuffer(file);
  EncodeIndexPage(Cache.Pages[s], file.KeyLength, Bytes(bytes, file.RecordSize));
  const IndexStatus status = WritePageRecord(file, slot.PageNumber, bytes);
  if (status != IndexStatus::kOk) return status;
  slot.Updated = false;
  ++Cache.Counters.Writes;
  return IndexStatus::kOk;
}

void ReleaseSlot(int s) {
  CacheSlot& slot = Cache.Slots[s];
  if (slot.Owner >= 0) RemoveFromTable(s);
  slot.Owner = -1;
  slot.PageNumber = 0;
  slot.Updated = false;
  slot.Pins = 0;
  MakeOldest(s);
}

// The least recently used slot that is not pinned, written back and free.
IndexStatus TakeSlot(IndexFile& file, int& taken) {
  int s = Cache.Oldest;
  while (s >= 0 && Cache.Slots[s].Pins > 0) s = Cache.Slots[s].Newer;
  if (s < 0) return Fail(file, IndexStatus::kIoError, kDosInsufficientMemory, 0, "every cache slot is in use");
  if (Cache.Slots[s].Owner >= 0) {
    IndexFile& owner = *OwnerOf(s);
    const IndexStatus status = WriteBack(s);
    if (status != IndexStatus::kOk) {
      // The owner's failure has been reported; the caller learns it too.
      if (&owner != &file) file.Failure = owner.Failure;
      return status;
    }
    RemoveFromTable(s);
    Cache.Slots[s].Owner = -1;
  }
  taken = s;
  return IndexStatus::kOk;
}

void ClaimSlot(IndexFile& file, int s, std::uint32_t page, bool updated) {
  CacheSlot& slot = Cache.Slots[s];
  slot.Owner = file.CacheOwner;
  slot.PageNumber = page;
  slot.Updated = updated;
  slot.Pins = 0;
  AddToTable(s);
  MakeNewest(s);
}

bool FileIsRegistered(const IndexFile& file) {
  return file.Open && file.CacheOwner >= 0 && static_cast<std::size_t>(file.CacheOwner) < Cache.Owners.size() &&
         Cache.Owners[static_cast<std::size_t>(file.CacheOwner)] == &file;
}

// Changed pages, then the header, then the file committed to the disk.
IndexStatus FlushWholeIndex(IndexFile& file);

// Exit procedure: whatever ends the program, changed pages reach the disk.
// A failure here cannot run the access error (the program is ending
// already), so the handler is left out; each index that could not be
// written gets its line in ERROR.HST, as the access error would have.
void FlushIndexesAtExit() {
  const IndexFailureHandler handler = BTree.OnIndexFailure;
  BTree.OnIndexFailure = nullptr;
  for (IndexFile* file : Cache.Owners) {
    if (file == nullptr || FlushWholeIndex(*file) == IndexStatus::kOk) continue;
    (void)AppendErrorHistoryLine(
        AccessErrorHistoryLine(file->Failure.IoResult, file->Failure.Page, file->Name, Windows.HelpTopicName));
  }
  BTree.OnIndexFailure = handler;
}

bool RegisterFile(IndexFile& file) {
  if (!EnsureCache()) return false;
  RegisterExitProcedure(FlushIndexesAtExit);
  for (std::size_t i = 0; i < Cache.Owners.size(); ++i) {
    if (Cache.Owners[i] == nullptr) {
      Cache.Owners[i] = &file;
      file.CacheOwner = static_cast<int>(i);
      return true;
    }
  }
  Cache.Owners.push_back(&file);
  file.CacheOwner = static_cast<int>(Cache.Owners.size() - 1);
  return true;
}

void UnregisterFile(IndexFile& file) {
  if (FileIsRegistered(file)) Cache.Owners[static_cast<std::size_t>(file.CacheOwner)] = nullptr;
  file.CacheOwner = -1;
}

// --- checking a page read from disk ----------------------------------------------

// Key order of two zero-padded keys, eight bytes at a time: the same order
// as CompareKeys, since the padding sorts before every character and equal
// padded keys are told apart by their lengths.
int CompareKeyRooms(const char* a, std::uint8_t a_size, const char* b, std::uint8_t b_size) {
  const int words = (std::max(a_size, b_size) + 7) / 8;
  for (int w = 0; w < words; ++w) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, a + 8 * w, 8);
    std::memcpy(&y, b + 8 * w, 8);
    if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
  }
  return a_size == b_size ? 0 : (a_size < b_size ? -1 : 1);
}

int CompareEntries(const char* key, std::uint8_t size, std::uint32_t ref, const IndexItem& item,
                   bool duplicates_allowed) {
  const int c = CompareKeyRooms(key, size, item.KeyText.data(), item.KeySize);
  if (c != 0 || !duplicates_allowed || ref == item.RecordRef) return c;
  return ref < item.RecordRef ? -1 : 1;
}

int CompareItems(const IndexItem& a, const IndexItem& b, bool duplicates_allowed) {
  return CompareEntries(a.KeyText.data(), a.KeySize, a.RecordRef, b, duplicates_allowed);
}

// What is wrong with a page just read, or nullptr.
const char* CheckPage(const IndexFile& file, std::uint32_t number, const IndexPage& page) {
  const bool root = number == file.RootPage;
  if (page.ItemCount == 0) return "page holds no items";
  if (!root && page.ItemCount < kPageOrder) return "page below the root holds fewer than 16 items";
  const bool leaf = page.LeftmostChild == 0;
  const auto bad_child = [&](std::uint32_t child) {
    return leaf ? child != 0 : (!IsPageNumber(file, child) || child == number);
  };
  if (!leaf && bad_child(page.LeftmostChild)) return "child page beyond the file";
  for (int i = 0; i < page.ItemCount; ++i) {
    const IndexItem& item = page.Items[i];
    if (bad_child(item.RightChild)) return leaf ? "leaf page with a child page" : "child page beyond the file";
    if (item.RecordRef == 0 || item.RecordRef >= kFirstNonNumber) return "record number out of range";
    if (i > 0 && CompareItems(page.Items[i - 1], item, file.DuplicatesAllowed) >= 0) return "keys out of order";
  }
  return nullptr;
}

// --- getting pages ---------------------------------------------------------------------

// The page in the cache, read from disk when it is not there.
IndexStatus GetPage(IndexFile& file, std::uint32_t number, int& slot_out) {
  if (!IsPageNumber(file, number)) return Damaged(file, number, "page number beyond the file");
  const int hit = FindSlot(file.CacheOwner, number);
  if (hit >= 0) {
    ++Cache.Counters.Hits;
    // A page met again is often no longer in the processor's cache: ask for
    // all of it at once rather than line by line as the search reaches it.
    const char* bytes = reinterpret_cast<const char*>(&Cache.Pages[static_cast<std::size_t>(hit)]);
    for (std::size_t line = 0; line < sizeof(IndexPage); line += 64) __builtin_prefetch(bytes + line);
    MakeNewest(hit);
    slot_out = hit;
    return IndexStatus::kOk;
  }
  int s = -1;
  IndexStatus status = TakeSlot(file, s);
  if (status != IndexStatus::kOk) return status;
  std::uint8_t* bytes = DiskBuffer(file);
  std::size_t got = 0;
  const int read =
      ReadDosFile(file.Handle, static_cast<std::uint64_t>(number) * file.RecordSize, bytes, file.RecordSize, got);
  ++Cache.Counters.Reads;
  if (read != kDosOk) return IoFailed(file, read, number, "page could not be read");
  if (got < file.RecordSize) return Damaged(file, number, "page beyond the end of the file");
  IndexPage& page = Cache.Pages[s];
  if (!DecodeIndexPage(ConstBytes(bytes, file.RecordSize), file.KeyLength, page)) {
    return Damaged(file, number, page.ItemCount > kPageItems ? "item count above 32" : "key longer than the key length");
  }
  if (const char* problem = CheckPage(file, number, page)) return Damaged(file, number, problem);
  ClaimSlot(file, s, number, false);
  slot_out = s;
  return IndexStatus::kOk;
}

// A page of the path `depth` levels below the root: a deeper one means a
// loop in the file.
IndexStatus GetPathPage(IndexFile& file, std::uint32_t number, int depth, int& slot_out) {
  if (depth >= kMaxIndexDepth) return Damaged(file, number, "tree deeper than 7 levels");
  return GetPage(file, number, slot_out);
}

// A new page for the file: a returned page first, else one past the end.
IndexStatus NewPage(IndexFile& file, int& slot_out) {
  int s = -1;
  IndexStatus status = TakeSlot(file, s);
  if (status != IndexStatus::kOk) return status;
  std::uint32_t number = 0;
  if (file.FreeListHead < kFirstNonNumber) {
    number = file.FreeListHead;
    if (!IsPageNumber(file, number) || file.FreeRecordCount == 0) {
      return Damaged(file, 0, "free page list beyond the file");
    }
    std::uint8_t link[3];
    std::size_t got = 0;
    const int read =
        ReadDosFile(file.Handle, static_cast<std::uint64_t>(number) * file.RecordSize, link, sizeof link, got);
    if (read != kDosOk) return IoFailed(file, read, number, "free page could not be read");
    if (got < sizeof link) return Damaged(file, number, "free page beyond the end of the file");
    const std::uint32_t next = GetInt3(ConstBytes(link, 3), 0);
    if (next < kFirstNonNumber ? !IsPageNumber(file, next) || file.FreeRecordCount < 2 : file.FreeRecordCount != 1) {
      return Damaged(file, number, "free page list beyond the file");
    }
    file.FreeListHead = next < kFirstNonNumber ? next : kInt3None;
    --file.FreeRecordCount;
  } else {
    if (file.RecordTotal >= kFirstNonNumber) return Fail(file, IndexStatus::kRefused, kDosDiskFull, 0, "index file is full");
    number = file.RecordTotal++;
  }
  file.Modified = true;
  Cache.Pages[s] = IndexPage{};
  ClaimSlot(file, s, number, true);
  slot_out = s;
  return IndexStatus::kOk;
}

// Frees the page's record (on the free list) and its slot.
IndexStatus ReturnPage(IndexFile& file, int s) {
  const std::uint32_t number = Cache.Slots[s].PageNumber;
  ReleaseSlot(s);
  std::uint8_t* bytes = DiskBuffer(file);
  std::fill_n(bytes, file.RecordSize, std::uint8_t{0});
  PutInt3(Bytes(bytes, file.RecordSize), 0, file.FreeListHead);
  const IndexStatus status = WritePageRecord(file, number, bytes);
  if (status != IndexStatus::kOk) return status;
  file.FreeListHead = number;
  ++file.FreeRecordCount;
  return IndexStatus::kOk;
}

IndexPage& PageIn(int s) { return Cache.Pages[s]; }
void MarkPageUpdated(int s) { Cache.Slots[s].Updated = true; }

// Keeps a slot from being taken while it lives.
struct PinnedSlot {
  int Slot = -1;
  PinnedSlot() = default;
  explicit PinnedSlot(int s) : Slot(s) { ++Cache.Slots[s].Pins; }
  PinnedSlot(const PinnedSlot&) = delete;
  PinnedSlot& operator=(const PinnedSlot&) = delete;
  ~PinnedSlot() { Release(); }
  void Release() {
    if (Slot >= 0 && Cache.Slots[Slot].Pins > 0) --Cache.Slots[Slot].Pins;
    Slot = -1;
  }
};

// --- record 0 and the file ---------------------------------------------------------------

IndexStatus WriteHeader(IndexFile& file) {
  file.StoredRecordTotal = file.RecordTotal;
  std::uint8_t* bytes = DiskBuffer(file);
  std::fill_n(bytes, file.RecordSize, std::uint8_t{0});
  const Bytes out(bytes, file.RecordSize);
  PutInt3(out, 0, file.FreeListHead);
  PutInt3(out, 3, file.FreeRecordCount);
  PutInt3(out, 6, file.StoredRootPage);
  PutInt3(out, 9, file.StoredRecordTotal);
  const int status = WriteDosFile(file.Handle, 0, bytes, file.RecordSize);
  if (status != kDosOk) return IoFailed(file, status, 0, "header could not be written");
  file.Modified = false;
  return IndexStatus::kOk;
}

// What a file needs before a tree operation.
IndexStatus CheckUsable(IndexFile& file) {
  if (!FileIsRegistered(file)) {
    file.Failure = IndexFailure{kDosInvalidHandle, 0, "index file is not open"};
    return IndexStatus::kNotOpen;
  }
  return IndexStatus::kOk;
}

void ClearPath(IndexFile& file) {
  file.PathDepth = 0;
  file.PathOnEntry = false;
}

void ResetIndexFile(IndexFile& file, std::string_view name, int key_length, bool duplicates_allowed) {
  UnregisterFile(file);
  file = IndexFile{};
  file.Name = std::string(name);
  file.KeyLength = static_cast<std::int16_t>(key_length);
  file.DuplicatesAllowed = duplicates_allowed;
  file.RecordSize = IndexRecordSize(key_length);
}

bool ValidKeyLength(int key_length) { return key_length >= 1 && key_length <= kMaxKeyLength; }

// --- the tree ------------------------------------------------------------------------------

std::uint32_t ChildOf(const IndexPage& page, int place) {
  return place == 0 ? page.LeftmostChild : page.Items[place - 1].RightChild;
}

bool IsLeaf(const IndexPage& page) { return page.LeftmostChild == 0; }

// A key to look for, cut to the file's key length and zero-padded.
struct SearchKey {
  std::array<char, kKeyRoom> Text{};
  std::uint8_t Size = 0;
  std::uint32_t Record = 0;

  SearchKey(const IndexFile& file, std::string_view key, std::uint32_t record) : Record(record) {
    Size = static_cast<std::uint8_t>(std::min<std::size_t>(key.size(), static_cast<std::size_t>(file.KeyLength)));
    std::memcpy(Text.data(), key.data(), Size);
  }
  [[nodiscard]] std::string_view Key() const { return {Text.data(), Size}; }
};

struct PagePlace {
  int Right = 0;       // R: the search goes on left of item R + 1
  bool Exact = false;  // item Right + 1 matches
};

// Halving search; an exact match is item Right + 1.
PagePlace SearchPage(const IndexPage& page, const SearchKey& key, bool duplicates_allowed) {
  int left = 1, right = page.ItemCount, k = 0;
  while (left <= right) {
    k = (left + right) / 2;
    const int c = CompareEntries(key.Text.data(), key.Size, key.Record, page.Items[k - 1], duplicates_allowed);
    if (c <= 0) right = k - 1;
    if (c >= 0) left = k + 1;
  }
  return PagePlace{right, left - right > 1};
}

void SetItem(IndexItem& item, const SearchKey& key) {
  item.KeyText = key.Text;
  item.KeySize = key.Size;
  item.RecordRef = key.Record;
  item.RightChild = 0;
}

// Puts `item` after place `after` of the page in slot s. A full page is
// split: `item` becomes the middle item to pass up and `passed` is set.
IndexStatus PutItemInPage(IndexFile& file, int s, int after, IndexItem& item, bool& passed) {
  IndexPage* page = &PageIn(s);
  auto& items = page->Items;
  const int count = page->ItemCount;
  if (count < kPageItems) {
    std::copy_backward(items.begin() + after, items.begin() + count, items.begin() + count + 1);
    items[after] = item;
    ++page->ItemCount;
    MarkPageUpdated(s);
    passed = false;
    return IndexStatus::kOk;
  }
  int n = -1;
  {
    PinnedSlot pin(s);
    const IndexStatus status = NewPage(file, n);
    if (status != IndexStatus::kOk) return status;
  }
  page = &PageIn(s);
  IndexPage& right = PageIn(n);
  IndexItem middle;
  if (after <= kPageOrder) {
    if (after == kPageOrder) {
      middle = item;
    } else {
      middle = items[kPageOrder - 1];
      std::copy_backward(items.begin() + after, items.begin() + kPageOrder - 1, items.begin() + kPageOrder);
      items[after] = item;
    }
    std::copy(items.begin() + kPageOrder, items.end(), right.Items.begin());
  } else {
    // Of the 33 items the 17th goes up: the new page takes items 18 to
    // `after`, the new item, then items after + 1 to 32.
    middle = items[kPageOrder];
    auto out = std::copy(items.begin() + kPageOrder + 1, items.begin() + after, right.Items.begin());
    *out++ = item;
    std::copy(items.begin() + after, items.end(), out);
  }
  page->ItemCount = kPageOrder;
  right.ItemCount = kPageOrder;
  right.LeftmostChild = middle.RightChild;
  middle.RightChild = Cache.Slots[n].PageNumber;
  MarkPageUpdated(s);
  MarkPageUpdated(n);
  item = middle;
  passed = true;
  return IndexStatus::kOk;
}

// The page at `place` of the parent page became too small: it takes items
// from a neighbour or is merged with it. `parent_small` tells whether the
// parent now holds too few items.
IndexStatus RepairSmallPage(IndexFile& file, std::uint32_t parent_number, int place, std::uint32_t page_number,
                            bool& parent_small) {
  parent_small = false;
  int ps = -1, qs = -1, bs = -1;
  // The small page first: it was the last page changed, so it is still in
  // the cache, and pinned it cannot go to the disk with too few items.
  IndexStatus status = GetPage(file, page_number, qs);
  if (status != IndexStatus::kOk) return status;
  PinnedSlot page_pin(qs);
  status = GetPage(file, parent_number, ps);
  if (status != IndexStatus::kOk) return status;
  PinnedSlot parent_pin(ps);
  if (ChildOf(PageIn(ps), place) != page_number) return Damaged(file, parent_number, "page linked twice");
  const bool right_side = place < PageIn(ps).ItemCount;
  const std::uint32_t neighbour_number = ChildOf(PageIn(ps), right_side ? place + 1 : place - 1);
  status = GetPage(file, neighbour_number, bs);
  if (status != IndexStatus::kOk) return status;
  PinnedSlot neighbour_pin(bs);

  if (page_number == parent_number || neighbour_number == page_number || neighbour_number == parent_number) {
    return Damaged(file, parent_number, "page linked twice");
  }
  IndexPage& parent = PageIn(ps);
  IndexPage& page = PageIn(qs);
  IndexPage& neighbour = PageIn(bs);
  const int n = neighbour.ItemCount;
  const int small = page.ItemCount;
  if (n < kPageOrder - 1 || small != kPageOrder - 1) return Damaged(file, neighbour_number, "page sizes out of step");
  const int c = (n - (kPageOrder - 1)) / 2;
  MarkPageUpdated(ps);
  if (right_side) {
    IndexItem separator = parent.Items[place];
    separator.RightChild = neighbour.LeftmostChild;
    page.Items[small] = separator;
    if (c > 0) {
      std::copy_n(neighbour.Items.begin(), c - 1, page.Items.begin() + small + 1);
      page.ItemCount = static_cast<std::uint8_t>(small + c);
      IndexItem up = neighbour.Items[c - 1];
      neighbour.LeftmostChild = up.RightChild;
      up.RightChild = neighbour_number;
      parent.Items[place] = up;
      std::copy(neighbour.Items.begin() + c, neighbour.Items.begin() + n, neighbour.Items.begin());
      neighbour.ItemCount = static_cast<std::uint8_t>(n - c);
      MarkPageUpdated(qs);
      MarkPageUpdated(bs);
      return IndexStatus::kOk;
    }
    std::copy_n(neighbour.Items.begin(), n, page.Items.begin() + small + 1);
    page.ItemCount = static_cast<std::uint8_t>(small + 1 + n);
    std::copy(parent.Items.begin() + place + 1, parent.Items.begin() + parent.ItemCount,
              parent.Items.begin() + place);
    --parent.ItemCount;
    MarkPageUpdated(qs);
    neighbour_pin.Release();
    status = ReturnPage(file, bs);
  } else {
    IndexItem separator = parent.Items[place - 1];
    separator.RightChild = page.LeftmostChild;
    if (c > 0) {
      std::copy_backward(page.Items.begin(), page.Items.begin() + small, page.Items.begin() + small + c);
      page.Items[c - 1] = separator;
      std::copy_n(neighbour.Items.begin() + (n - c + 1), c - 1, page.Items.begin());
      IndexItem up = neighbour.Items[n - c];
      page.LeftmostChild = up.RightChild;
      up.RightChild = page_number;
      parent.Items[place - 1] = up;
      neighbour.ItemCount = static_cast<std::uint8_t>(n - c);
      page.ItemCount = static_cast<std::uint8_t>(small + c);
      MarkPageUpdated(qs);
      MarkPageUpdated(bs);
      return IndexStatus::kOk;
    }
    neighbour.Items[n] = separator;
    std::copy_n(page.Items.begin(), small, neighbour.Items.begin() + n + 1);
    neighbour.ItemCount = static_cast<std::uint8_t>(n + 1 + small);
    --parent.ItemCount;
    MarkPageUpdated(bs);
    page_pin.Release();
    status = ReturnPage(file, qs);
  }
  if (status != IndexStatus::kOk) return status;
  // A merge took the separator out of the parent.
  if (parent.ItemCount > 0) {
    parent_small = parent.ItemCount < kPageOrder;
    return IndexStatus::kOk;
  }
  // Only the root can be left with no items: its one child is the new root.
  const std::uint32_t new_root = parent.LeftmostChild;
  parent_pin.Release();
  status = ReturnPage(file, ps);
  if (status == IndexStatus::kOk) file.RootPage = new_root;
  return status;
}

// Delivers `item` as the path's entry when it lies beyond the last one in
// the walk's direction.
IndexStatus DeliverEntry(IndexFile& file, const IndexItem& item, int direction) {
  if (file.PathOnEntry && CompareItems(item, file.PathEntry, file.DuplicatesAllowed) * direction <= 0) {
    return Damaged(file, file.SearchPath[file.PathDepth - 1].Page, "keys out of order between pages");
  }
  file.PathEntry = item;
  file.PathOnEntry = true;
  return IndexStatus::kOk;
}

// Pushes the pages from `page` down to a leaf, always left (forward) or
// always right (backward).
IndexStatus DescendPath(IndexFile& file, std::uint32_t page, bool forward) {
  while (page != 0) {
    int s = -1;
    const IndexStatus status = GetPathPage(file, page, file.PathDepth, s);
    if (status != IndexStatus::kOk) return status;
    const IndexPage& p = PageIn(s);
    const int place = forward ? 0 : p.ItemCount;
    file.SearchPath[file.PathDepth++] = IndexPathStep{page, static_cast<std::int16_t>(place)};
    page = ChildOf(p, place);
  }
  return IndexStatus::kOk;
}

IndexStatus StepForward(IndexFile& file) {
  std::uint32_t start = file.RootPage;
  if (file.PathDepth > 0) {
    const IndexPathStep& top = file.SearchPath[file.PathDepth - 1];
    int s = -1;
    const IndexStatus status = GetPage(file, top.Page, s);
    if (status != IndexStatus::kOk) return status;
    const IndexPage& page = PageIn(s);
    if (top.Item > page.ItemCount) return Damaged(file, top.Page, "path beyond the page");
    start = ChildOf(page, top.Item);
    // Along a leaf: the next item of the same page.
    if (start == 0 && top.Item < page.ItemCount) {
      ++file.SearchPath[file.PathDepth - 1].Item;
      return DeliverEntry(file, page.Items[top.Item - 1], 1);
    }
  }
  IndexStatus status = DescendPath(file, start, true);
  if (status != IndexStatus::kOk) return status;
  while (file.PathDepth > 0) {
    IndexPathStep& top = file.SearchPath[file.PathDepth - 1];
    int s = -1;
    status = GetPage(file, top.Page, s);
    if (status != IndexStatus::kOk) return status;
    const IndexPage& page = PageIn(s);
    if (top.Item < page.ItemCount) {
      ++top.Item;
      return DeliverEntry(file, page.Items[top.Item - 1], 1);
    }
    --file.PathDepth;
  }
  file.PathOnEntry = false;
  return IndexStatus::kEnd;
}

IndexStatus StepBackward(IndexFile& file) {
  std::uint32_t start = file.RootPage;
  if (file.PathDepth > 0) {
    start = 0;
    if (file.PathOnEntry) {
      IndexPathStep& top = file.SearchPath[file.PathDepth - 1];
      int s = -1;
      const IndexStatus status = GetPage(file, top.Page, s);
      if (status != IndexStatus::kOk) return status;
      const IndexPage& page = PageIn(s);
      if (top.Item < 1 || top.Item > page.ItemCount) return Damaged(file, top.Page, "path beyond the page");
      --top.Item;
      start = ChildOf(page, top.Item);
      // Along a leaf: the item before in the same page.
      if (start == 0 && top.Item >= 1) return DeliverEntry(file, page.Items[top.Item - 1], -1);
    }
  }
  IndexStatus status = DescendPath(file, start, false);
  if (status != IndexStatus::kOk) return status;
  while (file.PathDepth > 0) {
    const IndexPathStep& top = file.SearchPath[file.PathDepth - 1];
    if (top.Item >= 1) {
      int s = -1;
      status = GetPage(file, top.Page, s);
      if (status != IndexStatus::kOk) return status;
      return DeliverEntry(file, PageIn(s).Items[top.Item - 1], -1);
    }
    --file.PathDepth;
  }
  file.PathOnEntry = false;
  return IndexStatus::kEnd;
}

IndexStatus DeliverStep(IndexFile& file, IndexStatus status, std::uint32_t& record, std::string& key) {
  if (status == IndexStatus::kOk) {
    record = file.PathEntry.RecordRef;
    key.assign(file.PathEntry.Key());
  } else {
    ClearPath(file);
  }
  return status;
}

}  // namespace

// --- pages ---------------------------------------------------------------------------------

void EncodeIndexPage(const IndexPage& page, int key_length, Bytes out) {
  const std::size_t item_size = static_cast<std::size_t>(key_length) + 7;
  std::fill(out.begin(), out.begin() + IndexRecordSize(key_length), std::uint8_t{0});
  out[0] = page.ItemCount;
  PutInt3(out, 1, page.LeftmostChild);
  std::size_t at = IndexItemsOffset(key_length);
  for (int i = 0; i < page.ItemCount; ++i, at += item_size) {
    const IndexItem& item = page.Items[i];
    const std::size_t size = std::min<std::size_t>(item.KeySize, static_cast<std::size_t>(key_length));
    PutInt3(out, at, item.RecordRef);
    PutInt3(out, at + 3, item.RightChild);
    out[at + 6] = static_cast<std::uint8_t>(size);
    std::memcpy(&out[at + 7], item.KeyText.data(), size);
  }
}

bool DecodeIndexPage(ConstBytes in, int key_length, IndexPage& page) {
  const std::size_t item_size = static_cast<std::size_t>(key_length) + 7;
  page.ItemCount = in[0];
  page.LeftmostChild = GetInt3(in, 1);
  if (page.ItemCount > kPageItems) return false;
  std::size_t at = IndexItemsOffset(key_length);
  for (int i = 0; i < page.ItemCount; ++i, at += item_size) {
    IndexItem& item = page.Items[i];
    item.RecordRef = GetInt3(in, at);
    item.RightChild = GetInt3(in, at + 3);
    item.KeySize = in[at + 6];
    if (item.KeySize > key_length) return false;
    item.KeyText.fill(0);
    std::memcpy(item.KeyText.data(), &in[at + 7], item.KeySize);
  }
  return true;
}

int CompareKeys(std::string_view key1, std::string_view key2, std::uint32_t ref1, std::uint32_t ref2,
                bool duplicates_allowed) {
  const int c = key1.compare(key2);
  if (c != 0) return c < 0 ? -1 : 1;
  if (!duplicates_allowed || ref1 == ref2) return 0;
  return ref1 < ref2 ? -1 : 1;
}

// --- files -----------------------------------------------------------------------------------

IndexStatus MakeIndexFile(IndexFile& file, std::string_view name, int key_length, bool duplicates_allowed) {
  if (file.Open) (void)CloseIndexFile(file);
  ResetIndexFile(file, name, key_length, duplicates_allowed);
  if (!ValidKeyLength(key_length)) {
    file.Failure = IndexFailure{0, 0, "key length outside 1 to 30"};
    return IndexStatus::kRefused;
  }
  const int status = OpenDosFile(name, DosOpenMode::Create, file.Handle);
  if (status != kDosOk) return IoFailed(file, status, 0, "index file could not be made");
  file.Open = true;
  file.RecordTotal = 1;
  const IndexStatus written =
      RegisterFile(file) ? WriteHeader(file) : IoFailed(file, kDosInsufficientMemory, 0, "no memory for the page cache");
  if (written != IndexStatus::kOk) {
    UnregisterFile(file);
    (void)CloseDosFile(file.Handle);
    file.Open = false;
  }
  return written;
}

IndexStatus OpenIndexFile(IndexFile& file, std::string_view name, int key_length, bool duplicates_allowed) {
  if (FileIsRegistered(file)) return IndexStatus::kOk;
  ResetIndexFile(file, name, key_length, duplicates_allowed);
  if (!ValidKeyLength(key_length)) {
    file.Failure = IndexFailure{0, 0, "key length outside 1 to 30"};
    return IndexStatus::kRefused;
  }
  int status = OpenDosFile(name, DosOpenMode::ReadWrite, file.Handle);
  std::uint64_t size = 0;
  if (status == kDosOk) status = DosFileSize(file.Handle, size);
  if (status != kDosOk) {
    (void)CloseDosFile(file.Handle);
    file.Failure = IndexFailure{status, 0, "index file could not be opened"};
    return IndexStatus::kNotOpen;
  }
  // A file that is there but cut short of its header lost its entries: it
  // is damaged, not missing, so nobody makes an empty one in its place.
  if (size < file.RecordSize) {
    (void)CloseDosFile(file.Handle);
    return Damaged(file, 0, "file shorter than one page");
  }
  std::uint8_t header[kHeaderBytes];
  std::size_t got = 0;
  status = ReadDosFile(file.Handle, 0, header, sizeof header, got);
  if (status == kDosOk && got < sizeof header) status = kDosReadFault;
  file.Open = true;
  file.RecordTotal = static_cast<std::uint32_t>(std::min<std::uint64_t>(size / file.RecordSize, kFirstNonNumber));
  IndexStatus result = IndexStatus::kOk;
  if (status != kDosOk) {
    result = IoFailed(file, status, 0, "header could not be read");
  } else {
    const ConstBytes h(header, sizeof header);
    file.FreeListHead = GetInt3(h, 0);
    file.FreeRecordCount = GetInt3(h, 3);
    file.StoredRootPage = GetInt3(h, 6);
    file.StoredRecordTotal = GetInt3(h, 9);
    file.RootPage = file.StoredRootPage;
    const bool no_free = file.FreeListHead >= kFirstNonNumber;
    if (file.RootPage != 0 && !IsPageNumber(file, file.RootPage)) {
      result = Damaged(file, 0, "root page beyond the file");
    } else if ((!no_free && !IsPageNumber(file, file.FreeListHead)) || file.FreeRecordCount >= file.RecordTotal ||
               no_free != (file.FreeRecordCount == 0)) {
      result = Damaged(file, 0, "free page list beyond the file");
    }
  }
  if (result != IndexStatus::kOk) {
    (void)CloseDosFile(file.Handle);
    file.Open = false;
    return result;
  }
  if (!RegisterFile(file)) {
    (void)CloseDosFile(file.Handle);
    file.Open = false;
    return IoFailed(file, kDosInsufficientMemory, 0, "no memory for the page cache");
  }
  return IndexStatus::kOk;
}

namespace {

// Writes the file's changed pages; `release` also gives up its slots.
IndexStatus WriteFilePages(IndexFile& file, bool release) {
  IndexStatus status = CheckUsable(file);
  if (status != IndexStatus::kOk) return status;
  for (int s = 0; s < static_cast<int>(Cache.Slots.size()); ++s) {
    if (Cache.Slots[s].Owner != file.CacheOwner) continue;
    status = WriteBack(s);
    if (status != IndexStatus::kOk) return status;
    if (release) ReleaseSlot(s);
  }
  if (file.StoredRootPage != file.RootPage) {
    file.StoredRootPage = file.RootPage;
    file.Modified = true;
  }
  return IndexStatus::kOk;
}

IndexStatus FlushWholeIndex(IndexFile& file) {
  IndexStatus status = WriteFilePages(file, false);
  if (status == IndexStatus::kOk && (file.Modified || file.StoredRecordTotal != file.RecordTotal)) {
    status = WriteHeader(file);
  }
  if (status == IndexStatus::kOk) {
    const int committed = FlushDosFile(file.Handle);
    if (committed != kDosOk) status = IoFailed(file, committed, 0, "index file could not be committed");
  }
  return status;
}

}  // namespace

IndexStatus FlushIndexPages(IndexFile& file) { return WriteFilePages(file, true); }

IndexFile::~IndexFile() {
  if (!FileIsRegistered(*this)) return;
  // Closed without CloseIndexFile: its pages still go to the disk, and the
  // cache forgets it, but nothing reports from a destructor.
  const IndexFailureHandler handler = BTree.OnIndexFailure;
  BTree.OnIndexFailure = nullptr;
  (void)CloseIndexFile(*this);
  BTree.OnIndexFailure = handler;
}

IndexStatus CloseIndexFile(IndexFile& file) {
  if (!FileIsRegistered(file)) return IndexStatus::kOk;
  IndexStatus status = FlushIndexPages(file);
  if (status == IndexStatus::kOk && (file.Modified || file.StoredRecordTotal != file.RecordTotal)) {
    status = WriteHeader(file);
  }
  // Pages not written stay behind only when the disk refused them.
  for (int s = 0; s < static_cast<int>(Cache.Slots.size()); ++s) {
    if (Cache.Slots[s].Owner == file.CacheOwner) ReleaseSlot(s);
  }
  UnregisterFile(file);
  const int closed = CloseDosFile(file.Handle);
  file.Open = false;
  ClearPath(file);
  if (status == IndexStatus::kOk && closed != kDosOk) return IoFailed(file, closed, 0, "index file could not be closed");
  return status;
}

IndexStatus FlushAllIndexes() {
  IndexStatus first = IndexStatus::kOk;
  for (IndexFile* file : Cache.Owners) {
    if (file == nullptr) continue;
    const IndexStatus status = FlushWholeIndex(*file);
    if (first == IndexStatus::kOk) first = status;
  }
  return first;
}

// --- entries -----------------------------------------------------------------------------------

IndexStatus InsertIndexEntry(IndexFile& file, std::uint32_t record, std::string_view key) {
  IndexStatus status = CheckUsable(file);
  if (status != IndexStatus::kOk) return status;
  ClearPath(file);
  if (record == 0 || record >= kFirstNonNumber) {
    file.Failure = IndexFailure{0, 0, "record number out of range"};
    return IndexStatus::kRefused;
  }
  const SearchKey search(file, key, record);
  std::array<IndexPathStep, kMaxIndexDepth> path{};
  int depth = 0;
  int full_pages = 0;  // full pages at the bottom of the path
  for (std::uint32_t page = file.RootPage; page != 0;) {
    int s = -1;
    status = GetPathPage(file, page, depth, s);
    if (status != IndexStatus::kOk) return status;
    const IndexPage& p = PageIn(s);
    const PagePlace place = SearchPage(p, search, file.DuplicatesAllowed);
    if (place.Exact) {
      file.Failure = IndexFailure{0, page, "entry exists"};
      return IndexStatus::kDuplicate;
    }
    full_pages = p.ItemCount == kPageItems ? full_pages + 1 : 0;
    path[depth++] = IndexPathStep{page, static_cast<std::int16_t>(place.Right)};
    page = ChildOf(p, place.Right);
  }
  if (depth == kMaxIndexDepth && full_pages == depth) {
    return Fail(file, IndexStatus::kRefused, kDosDiskFull, file.RootPage, "tree would grow beyond 7 levels");
  }
  IndexItem item;
  SetItem(item, search);
  for (int level = depth - 1; level >= 0; --level) {
    int s = -1;
    status = GetPage(file, path[level].Page, s);
    if (status != IndexStatus::kOk) return status;
    bool passed = false;
    status = PutItemInPage(file, s, path[level].Item, item, passed);
    if (status != IndexStatus::kOk || !passed) return status;
  }
  int s = -1;
  status = NewPage(file, s);
  if (status != IndexStatus::kOk) return status;
  IndexPage& root = PageIn(s);
  root.ItemCount = 1;
  root.LeftmostChild = file.RootPage;
  root.Items[0] = item;
  file.RootPage = Cache.Slots[s].PageNumber;
  return IndexStatus::kOk;
}

IndexStatus RemoveIndexEntry(IndexFile& file, std::uint32_t record, std::string_view key) {
  IndexStatus status = CheckUsable(file);
  if (status != IndexStatus::kOk) return status;
  ClearPath(file);
  const SearchKey search(file, key, record);
  std::array<IndexPathStep, kMaxIndexDepth> path{};
  int depth = 0;
  int found_level = -1;
  int found_item = 0;
  std::uint32_t page = file.RootPage;
  while (true) {
    if (page == 0) return IndexStatus::kNotFound;
    int s = -1;
    status = GetPathPage(file, page, depth, s);
    if (status != IndexStatus::kOk) return status;
    const IndexPage& p = PageIn(s);
    if (found_level >= 0) {
      // On the way to the in-order predecessor: always the last subtree.
      path[depth++] = IndexPathStep{page, p.ItemCount};
      if (IsLeaf(p)) break;
      page = ChildOf(p, p.ItemCount);
      continue;
    }
    const PagePlace place = SearchPage(p, search, file.DuplicatesAllowed);
    if (place.Exact) {
      found_level = depth;
      found_item = place.Right + 1;
      if (IsLeaf(p)) {
        path[depth++] = IndexPathStep{page, static_cast<std::int16_t>(found_item)};
        break;
      }
      path[depth++] = IndexPathStep{page, static_cast<std::int16_t>(place.Right)};
      page = ChildOf(p, place.Right);
      continue;
    }
    path[depth++] = IndexPathStep{page, static_cast<std::int16_t>(place.Right)};
    page = ChildOf(p, place.Right);
  }
  int ls = -1;
  status = GetPage(file, path[depth - 1].Page, ls);
  if (status != IndexStatus::kOk) return status;
  IndexPage& leaf = PageIn(ls);
  MarkPageUpdated(ls);
  if (found_level == depth - 1) {
    std::copy(leaf.Items.begin() + found_item, leaf.Items.begin() + leaf.ItemCount,
              leaf.Items.begin() + found_item - 1);
    --leaf.ItemCount;
  } else {
    // The entry is replaced by its in-order predecessor, which keeps the
    // entry's right subtree.
    const IndexItem predecessor = leaf.Items[leaf.ItemCount - 1];
    --leaf.ItemCount;
    PinnedSlot leaf_pin(ls);
    int fs = -1;
    status = GetPage(file, path[found_level].Page, fs);
    if (status != IndexStatus::kOk) return status;
    IndexItem& replaced = PageIn(fs).Items[found_item - 1];
    const std::uint32_t right_child = replaced.RightChild;
    replaced = predecessor;
    replaced.RightChild = right_child;
    MarkPageUpdated(fs);
  }
  const int left_in_leaf = PageIn(ls).ItemCount;
  if (depth == 1) {
    if (left_in_leaf > 0) return IndexStatus::kOk;
    file.RootPage = 0;
    return ReturnPage(file, ls);
  }
  bool small = left_in_leaf < kPageOrder;
  for (int level = depth - 2; level >= 0 && small; --level) {
    status = RepairSmallPage(file, path[level].Page, path[level].Item, path[level + 1].Page, small);
    if (status != IndexStatus::kOk) return status;
  }
  return IndexStatus::kOk;
}

IndexStatus FindIndexEntry(IndexFile& file, std::uint32_t& record, std::string_view key) {
  IndexStatus status = CheckUsable(file);
  if (status != IndexStatus::kOk) return status;
  ClearPath(file);
  const SearchKey search(file, key, 0);
  for (std::uint32_t page = file.RootPage; page != 0;) {
    int s = -1;
    status = GetPathPage(file, page, file.PathDepth, s);
    if (status != IndexStatus::kOk) return status;
    const IndexPage& p = PageIn(s);
    const PagePlace place = SearchPage(p, search, file.DuplicatesAllowed);
    if (place.Exact) {
      file.SearchPath[file.PathDepth++] = IndexPathStep{page, static_cast<std::int16_t>(place.Right + 1)};
      file.PathEntry = p.Items[place.Right];
      file.PathOnEntry = true;
      record = file.PathEntry.RecordRef;
      return IndexStatus::kOk;
    }
    file.SearchPath[file.PathDepth++] = IndexPathStep{page, static_cast<std::int16_t>(place.Right)};
    page = ChildOf(p, place.Right);
  }
  // The path now stands where the key would go, before the next greater
  // entry. (Steps at place 0 are kept: they let PreviousIndexEntry tell
  // "before the first entry" from a cleared path.)
  if (!file.DuplicatesAllowed) return IndexStatus::kNotFound;
  status = StepForward(file);
  if (status == IndexStatus::kEnd) {
    ClearPath(file);
    return IndexStatus::kNotFound;
  }
  if (status != IndexStatus::kOk) return status;
  record = file.PathEntry.RecordRef;
  return file.PathEntry.Key() == search.Key() ? IndexStatus::kOk : IndexStatus::kNotFound;
}

IndexStatus NextIndexEntry(IndexFile& file, std::uint32_t& record, std::string& key) {
  const IndexStatus status = CheckUsable(file);
  if (status != IndexStatus::kOk) return status;
  return DeliverStep(file, StepForward(file), record, key);
}

IndexStatus PreviousIndexEntry(IndexFile& file, std::uint32_t& record, std::string& key) {
  const IndexStatus status = CheckUsable(file);
  if (status != IndexStatus::kOk) return status;
  return DeliverStep(file, StepBackward(file), record, key);
}

void RewindIndexPath(IndexFile& file) { ClearPath(file); }

std::string IndexFailureText(const IndexFile& file) {
  return file.Name + ": page " + std::to_string(file.Failure.Page) + ": " + file.Failure.What;
}

// --- the cache -----------------------------------------------------------------------------------

bool AllocateIndexPageCache(int slot_count) {
  slot_count = std::max(slot_count, kMinPageCacheSlots);
  for (int s = 0; s < static_cast<int>(Cache.Slots.size()); ++s) {
    if (Cache.Slots[s].Owner >= 0 && WriteBack(s) != IndexStatus::kOk) return false;
  }
  std::vector<CacheSlot> old_slots;
  PageBlock old_pages = std::move(Cache.Pages);
  std::vector<TableEntry> old_table;
  old_slots.swap(Cache.Slots);
  old_table.swap(Cache.Table);
  const int old_oldest = Cache.Oldest, old_newest = Cache.Newest;
  const unsigned old_shift = Cache.TableShift;
  if (!BuildCache(slot_count)) {
    Cache.Slots.swap(old_slots);
    Cache.Pages = std::move(old_pages);
    Cache.Table.swap(old_table);
    Cache.Oldest = old_oldest;
    Cache.Newest = old_newest;
    Cache.TableShift = old_shift;
    return false;
  }
  return true;
}

int PageCacheSlotCount() { return static_cast<int>(Cache.Slots.size()); }

int PageCacheSlotsFromSettings() {
  std::string setting = GetSetting("memory", "INDEX_CACHE_KBYTES", "auto");
  Trim(setting);
  std::uint64_t bytes = 0;
  if (UpperCase(setting) == "AUTO" || setting.empty()) {
    bytes = PhysicalMemoryBytes() / 16;
  } else {
    bytes = static_cast<std::uint64_t>(std::max(0L, GetSettingNumber("memory", "INDEX_CACHE_KBYTES", 0))) * 1024;
  }
  const std::uint64_t slots = bytes / sizeof(IndexPage);
  return static_cast<int>(std::clamp<std::uint64_t>(slots, kPageCacheSlots, kMostPageCacheSlots));
}

PageCacheCounters PageCacheStatistics() { return Cache.Counters; }
