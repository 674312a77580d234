// B-tree index files: <list>.ID1 to <list>.ID3 beside the data file.
//
// Each index maps a key of up to 30 characters to a record number of the
// data file; duplicate keys are allowed and then ordered by record number.
// An index file is a record file like the data file: record 0 holds the
// DataFileHeader (free list of returned pages, root page, record total),
// records 1 and up are pages of up to 32 items:
//   byte 0       ItemCount
//   bytes 1-3    LeftmostChild (Int3, the subtree left of item 1; 0 none)
//   byte 4       not used
//   from byte 5  32 items of KeyLength + 7 bytes: RecordRef (Int3),
//                RightChild (Int3), the key as string[KeyLength]
// With a key length of 30 the items start at byte 4 instead (their 37-byte
// memory form); the record size is 32 x (KeyLength + 7) + 5 either way.
// Bytes the format leaves undefined (byte 4, unused key bytes, items past
// ItemCount) are written as zero, so equal trees give equal files.
//
// Every page but the root holds 16 to 32 items; a tree has at most 7
// levels. One page cache serves every open index file of the program; it
// replaces the least recently used page and writes changed pages back when
// their slot is reused, when the file is flushed or closed, and through
// FlushAllIndexes, which every end of a program runs.
//
// Readers distrust the file: a page read from disk is checked (item count
// against the page, key lengths against the key length, child pages against
// the file's size, key order inside the page, leaf or inner page throughout,
// at least 16 items below the root), a descent deeper than 7 levels is
// refused, and a walk that would step backwards is stopped. A failed check
// gives IndexStatus::kDamaged with the page and the reason in the file's
// Failure, and OnIndexFailure is called: the list programs install the
// list access error there ("Data Base Access Error # ...").
//
// docs/formats/list-idn.md describes the file byte by byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/listdata/directory.h"
#include "common/listdata/fields.h"
#include "common/screen/records.h"
#include "platform/dos.h"

inline constexpr int kPageItems = 32;       // items a page holds
inline constexpr int kPageOrder = 16;       // least items of a page below the root
inline constexpr int kMaxIndexDepth = 7;    // levels of a tree, entries of the search path
inline constexpr int kMaxKeyLength = 30;    // characters of a key
// Pages the cache holds unless told otherwise. The DOS program held 42;
// here the upper levels of three large trees and a good part of their
// leaves fit, and a slot's memory is only taken when it is first used.
inline constexpr int kPageCacheSlots = 16384;
inline constexpr int kMinPageCacheSlots = 4;  // a removal holds three pages at once
// The most slots a cache sized from the machine's memory gets: the pages of
// three indexes of some two million records.
inline constexpr int kMostPageCacheSlots = 1 << 18;

// Size of an item and of a page in their memory form (the disk form of an
// index of key length 30, from byte 4).
inline constexpr std::size_t kIndexItemSize = 37;
inline constexpr std::size_t kIndexPageSize = 1188;

// The I/O result an index page that cannot be right shows in the access
// error, beside the DOS codes and the data file's own.
inline constexpr int kIoDamagedIndex = 110;

// Record size of an index file of the key length: 32 x (key length + 7) + 5.
[[nodiscard]] constexpr std::uint32_t IndexRecordSize(int key_length) {
  return static_cast<std::uint32_t>(kPageItems * (key_length + 7) + 5);
}
// Byte of a page where item 1 starts: 4 for key length 30, else 5.
[[nodiscard]] constexpr std::size_t IndexItemsOffset(int key_length) { return key_length == kMaxKeyLength ? 4 : 5; }

// --- pages -------------------------------------------------------------------------

// Picture of a page in its memory form (and on disk for key length 30).
#pragma pack(push, 1)
struct IndexItemPicture {
  std::uint8_t RecordRef[3];   // +0 Int3, record number in the data file
  std::uint8_t RightChild[3];  // +3 Int3, subtree right of the item, 0 none
  std::uint8_t KeyText[31];    // +6 string[30]
};
struct IndexPagePicture {
  std::uint8_t ItemCount;             // +0
  std::uint8_t LeftmostChild[3];      // +1 Int3, subtree left of item 1, 0 none
  IndexItemPicture Items[kPageItems];  // +4
};
#pragma pack(pop)
static_assert(sizeof(IndexItemPicture) == kIndexItemSize);
static_assert(offsetof(IndexItemPicture, RightChild) == 3);
static_assert(offsetof(IndexItemPicture, KeyText) == 6);
static_assert(sizeof(IndexPagePicture) == kIndexPageSize);
static_assert(offsetof(IndexPagePicture, LeftmostChild) == 1);
static_assert(offsetof(IndexPagePicture, Items) == 4);
static_assert(IndexRecordSize(kMaxKeyLength) == kIndexPageSize + 1);

// Room for a key in memory: the key, then zero bytes to the end, so that
// keys compare eight bytes at a time.
inline constexpr std::size_t kKeyRoom = 32;

struct IndexItem {
  std::array<char, kKeyRoom> KeyText{};    // KeySize characters, zero after them
  std::uint32_t RecordRef = 0;
  std::uint32_t RightChild = 0;
  std::uint8_t KeySize = 0;

  [[nodiscard]] std::string_view Key() const { return {KeyText.data(), KeySize}; }
};

struct IndexPage {
  std::uint8_t ItemCount = 0;
  std::uint32_t LeftmostChild = 0;
  std::array<IndexItem, kPageItems> Items{};  // item n of the page is Items[n - 1]
};

// A page in the disk form of an index of the key length (IndexRecordSize
// bytes). Encode writes every byte of the record.
void EncodeIndexPage(const IndexPage& page, int key_length, Bytes out);
// False (the page unusable) when the item count is above 32 or a key's
// length byte above the key length.
[[nodiscard]] bool DecodeIndexPage(ConstBytes in, int key_length, IndexPage& page);

// Key order: byte values, a proper prefix first; with duplicates allowed
// equal keys are ordered by record number. -1, 0 or 1.
[[nodiscard]] int CompareKeys(std::string_view key1, std::string_view key2, std::uint32_t ref1, std::uint32_t ref2,
                              bool duplicates_allowed);

// --- open index files ------------------------------------------------------------------

enum class IndexStatus : std::uint8_t {
  kOk,
  kNotFound,   // remove: no such entry; find: no entry with the key
  kDuplicate,  // insert: the entry (or, without duplicates, the key) is there already
  kEnd,        // a walk went past the last or before the first entry
  kNotOpen,    // the file could not be opened, or was not open
  kIoError,    // a DOS error reading or writing the file (Failure.IoResult)
  kDamaged,    // the file cannot be right (Failure says where and why)
  kRefused,    // the index definition cannot be kept (key length outside 1 to 30, bad slot)
};

// Where and why an operation failed with kIoError or kDamaged.
struct IndexFailure {
  int IoResult = 0;           // DOS error code, or kIoDamagedIndex
  std::uint32_t Page = 0;     // the page (record) being read or written
  const char* What = "";      // what was wrong, for the error history and tests
};

// One step of the search path: a page and a place in it. Item n (from 1) is
// the entry delivered last when the step is the last one; on the steps
// above it, the walk is inside the subtree right of item n (0: left of
// item 1).
struct IndexPathStep {
  std::uint32_t Page = 0;
  std::int16_t Item = 0;
};

// An open index file. It stays in place while open: the page cache knows
// it by its address (a copy is not open; operations on it say kNotOpen).
// One destroyed while open is closed first.
struct IndexFile {
  IndexFile() = default;
  IndexFile(const IndexFile&) = default;
  IndexFile& operator=(const IndexFile&) = default;
  ~IndexFile();

  // The record-file part, as every data file has it.
  DosFile Handle;
  std::string Name;                        // DOS path as opened; shown in access errors
  bool Open = false;
  std::uint32_t RecordSize = 0;
  std::uint32_t FreeListHead = kInt3None;  // first returned page, FFFFFFh none
  std::uint32_t FreeRecordCount = 0;
  std::uint32_t StoredRootPage = 0;
  std::uint32_t StoredRecordTotal = 0;
  std::uint32_t RecordTotal = 0;           // pages, record 0 included
  bool Modified = false;                   // record 0 to be written
  // The index part.
  bool DuplicatesAllowed = true;
  std::int16_t KeyLength = 0;
  std::uint32_t RootPage = 0;              // 0: empty tree
  std::int16_t PathDepth = 0;              // 0: no current position
  std::array<IndexPathStep, kMaxIndexDepth> SearchPath{};
  // Memory only: whether the path's last step is an entry delivered (else
  // the path stands between two entries, as a find without a match leaves
  // it), and that entry, against which the next step's order is checked.
  bool PathOnEntry = false;
  IndexItem PathEntry;
  int CacheOwner = -1;                     // the file's number in the page cache
  IndexFailure Failure;
};

// Called on every kIoError and kDamaged result with the file concerned;
// none in the core. The list database start-up (InitListDatabase) installs
// ReportIndexAccessError, and OpenListIndexes does when none is set.
using IndexFailureHandler = void (*)(IndexFile& file);

// Creates the file (any old one replaced) with an empty tree and opens it.
// Key length 1 to 30; kRefused otherwise.
[[nodiscard]] IndexStatus MakeIndexFile(IndexFile& file, std::string_view name, int key_length,
                                        bool duplicates_allowed);
// Opens an existing file: RootPage := StoredRootPage, no current position.
// kNotOpen when it cannot be opened (nothing reported: the caller makes a
// new one when it is missing); kDamaged when it is shorter than one record
// or its header cannot be right; kRefused for a key length outside 1 to 30.
[[nodiscard]] IndexStatus OpenIndexFile(IndexFile& file, std::string_view name, int key_length,
                                        bool duplicates_allowed);
// FlushIndexPages, record 0 written, the file closed. Nothing for a closed file.
[[nodiscard]] IndexStatus CloseIndexFile(IndexFile& file);
// Writes the file's changed pages and releases its cache slots;
// StoredRootPage := RootPage.
[[nodiscard]] IndexStatus FlushIndexPages(IndexFile& file);
// Every changed page and record 0 of every open index file written, the
// handles committed; the pages stay in the cache. Every end of a program
// runs it (an exit procedure, so chaining and the access error too).
[[nodiscard]] IndexStatus FlushAllIndexes();

// Keys are cut to KeyLength first. Insert and remove clear the path.
// Insert: kDuplicate when the entry is there (without duplicates: the key).
[[nodiscard]] IndexStatus InsertIndexEntry(IndexFile& file, std::uint32_t record, std::string_view key);
// Removes the entry with the key and (duplicates allowed) the record number.
[[nodiscard]] IndexStatus RemoveIndexEntry(IndexFile& file, std::uint32_t record, std::string_view key);
// kOk and the record number of the first entry with the key (the smallest record number among duplicates),
// the path on it. Otherwise kNotFound: without duplicates the path stands before the next greater entry, so
// NextIndexEntry delivers it; with duplicates the path is on it (`record` its number; none: path cleared) and
// NextIndexEntry delivers the entry after it. Either way PreviousIndexEntry delivers the entry before the key.
[[nodiscard]] IndexStatus FindIndexEntry(IndexFile& file, std::uint32_t& record, std::string_view key);
// One step forward or back. kEnd past the last or before the first entry;
// the path is then cleared, so the next call starts again at the first
// (Next) or last (Previous) entry.
[[nodiscard]] IndexStatus NextIndexEntry(IndexFile& file, std::uint32_t& record, std::string& key);
[[nodiscard]] IndexStatus PreviousIndexEntry(IndexFile& file, std::uint32_t& record, std::string& key);
void RewindIndexPath(IndexFile& file);

// "C:ACUSTOM.ID1: page 17: item count above 32" for a failed operation.
[[nodiscard]] std::string IndexFailureText(const IndexFile& file);

// --- the page cache ----------------------------------------------------------------------

// Gives the cache its number of slots (at least kMinPageCacheSlots); the
// changed pages it held are written first. The cache is made with
// kPageCacheSlots on first use when this is never called. False when the
// memory cannot be had (the old cache is kept).
[[nodiscard]] bool AllocateIndexPageCache(int slot_count);
[[nodiscard]] int PageCacheSlotCount();
// The slots the settings ask for: [memory] INDEX_CACHE_KBYTES, a size in
// KB, or "auto" (the default): a sixteenth of the machine's memory. Never
// fewer than kPageCacheSlots nor more than kMostPageCacheSlots.
[[nodiscard]] int PageCacheSlotsFromSettings();

struct PageCacheCounters {
  std::uint64_t Hits = 0;
  std::uint64_t Reads = 0;   // pages read from disk
  std::uint64_t Writes = 0;  // pages written back
};
[[nodiscard]] PageCacheCounters PageCacheStatistics();

// --- the indexes of the active list ------------------------------------------------------

// The key segment table: for each open index its segments as the key
// builder takes them, and the sum of their lengths.
struct ListIndexKeys {
  std::array<KeySegmentSource, kSegmentsPerIndex> Segments{};
  int SegmentCount = 0;
  int LengthSum = 0;
};
struct KeySegmentTable {
  std::array<ListIndexKeys, kIndexSlots> Indexes{};
  int IndexCount = 0;  // open indexes; index k is Indexes[k - 1]
};

// Key length of an index definition: the sum of its segment lengths minus,
// for every segment that is not field text (street address or Soundex),
// max(4, length - 4). May come out at 0 or below, or above 30: such a
// definition cannot be kept.
[[nodiscard]] int DefinedKeyLength(std::span<const IndexSegment> segments);
// Key length of open index k (from 1).
[[nodiscard]] int IndexKeyLength(int k);

// Fills `table` from the list entry's index definitions and the layout
// (segment field numbers count the layout's input fields from 1). kRefused,
// with `problem` saying why and the table left empty, for a used slot after
// an empty one, a segment naming no field of the layout, or a key length
// outside 1 to 30.
[[nodiscard]] IndexStatus BuildKeySegmentTable(const ListEntry& entry, const DefinitionHeader& layout,
                                               KeySegmentTable& table, std::string& problem);
// Builds ListKeySegments from CurrentEntry and the active layout and opens
// the list's indexes (ListBasePath + ".ID" + digit), making missing ones
// empty. Installs ReportIndexAccessError unless a failure handler is set.
// kRefused, with no index open and ListIndexRefusal saying why, when the
// definitions cannot be kept: the list's records must then not be changed.
[[nodiscard]] IndexStatus OpenListIndexes();
// The unit's state between calls.
struct BTreeState {
  IndexFailureHandler OnIndexFailure = nullptr;

  KeySegmentTable ListKeySegments;
  // The open index files of the active list; index k is ListIndexFiles[k - 1].
  std::array<IndexFile, kIndexSlots> ListIndexFiles;

  std::string ListIndexRefusal;
};
inline BTreeState BTree;
// Closes the list's open indexes; the key segment table is kept.
[[nodiscard]] IndexStatus CloseListIndexes();
// Adds (add true) or removes the entries of the current record (the keys
// BuildIndexKey gives for RecordBuffer) in every open index. The first
// failure is returned; the other indexes are still done.
[[nodiscard]] IndexStatus UpdateRecordKeys(std::uint32_t record, bool add);
// The list access error for a failed index operation: DataBaseIoResult
// takes the failure's code and CheckDataBaseAccess ends the program.
void ReportIndexAccessError(IndexFile& file);
