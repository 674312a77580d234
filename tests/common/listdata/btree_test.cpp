/*
 * Tests the B-tree index files in three ways: byte by byte against files built here from the
 * format, step by step against an ordered std::set, and by running the operations over damaged
 * files. Since changed pages may still sit in the shared page cache, a test closes, flushes or
 * ends its program before the bytes on disk are read. PageRecord and its companions build expected
 * files, while WalkPage reads real ones without help from the index code. The last tests cover how
 * a list's index definitions become key lengths, segment tables and record keys.
 */
#include "common/listdata/btree.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/listdata/fields.h"
#include "common/screen/definitions.h"
#include "tests/support/table_bytes.h"
#include "tests/support/temp_home.h"

namespace {

using ByteVector = std::vector<std::uint8_t>;
using Entry = std::pair<std::string, std::uint32_t>;  // key, record number
using Model = std::set<Entry>;                        // equal keys ordered by record number

// A file that cannot be opened gives an empty vector, just as an empty file does; CheckTreeFile
// then answers "no header".
ByteVector ReadHostBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteVector(std::istreambuf_iterator<char>(in), {});
}

// Truncating first matters for the shortened files: without it the tail of the longer file would
// stay on disk.
void WriteHostBytes(const std::string& path, const ByteVector& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// --- the file format, built from its description and not from the code ------------------

std::size_t RecordSizeFor(int key_length) { return 32 * (static_cast<std::size_t>(key_length) + 7) + 5; }

// The bytes 01 02 03 give 0x010203. There is no bounds check, so the caller must keep at + 2
// inside the vector.
std::uint32_t BigEndian3(const ByteVector& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 16) | (std::uint32_t{b[at + 1]} << 8) | b[at + 2];
}

// One slot of a page. right_child is the page holding the entries that sort after this item and
// before the next one; in a leaf it is 0. The entries before the first item hang off the page's
// leftmost child instead.
struct PageItem {
  std::uint32_t record;
  std::uint32_t right_child;
  std::string key;
};

// Record 0: free list head, free count, root page, record total; the rest zero.
ByteVector HeaderRecord(int key_length, std::uint32_t free_head, std::uint32_t free_count, std::uint32_t root,
                        std::uint32_t total) {
  // The tests compare whole files, so the zeros after byte 11 are part of what is expected.
  ByteVector b(RecordSizeFor(key_length), 0);
  PutBigEndian3(b, 0, free_head);
  PutBigEndian3(b, 3, free_count);
  PutBigEndian3(b, 6, root);
  PutBigEndian3(b, 9, total);
  return b;
}

// A page: count, leftmost child, then the items from byte 5 (byte 4 with a
// key length of 30), each record (3), right child (3), key as string[KL].
ByteVector PageRecord(int key_length, std::uint32_t leftmost, const std::vector<PageItem>& items) {
  // Slots past the item count stay zero. Comparing whole pages therefore also demands that the
  // index code leaves no remains of moved or removed items there.
  ByteVector b(RecordSizeFor(key_length), 0);
  b[0] = static_cast<std::uint8_t>(items.size());
  PutBigEndian3(b, 1, leftmost);
  // With a key length of 30 an item takes 37 bytes, so 32 items from byte 4 end at byte 1188 of a
  // record of 1189. With a key length of 5 they take 12 bytes each and fill the record exactly: 5
  // + 384 = 389.
  std::size_t at = key_length == 30 ? 4 : 5;
  for (const PageItem& item : items) {
    PutBigEndian3(b, at, item.record);
    PutBigEndian3(b, at + 3, item.right_child);
    // The length byte holds the true length of the key; the rest of its field stays zero, so
    // shorter keys are padded with zeros and not with blanks.
    b[at + 6] = static_cast<std::uint8_t>(item.key.size());
    std::copy(item.key.begin(), item.key.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 7));
    at += static_cast<std::size_t>(key_length) + 7;
  }
  return b;
}

// A returned page: the free-list link in bytes 0-2.
ByteVector FreePageRecord(int key_length, std::uint32_t link) {
  // Apart from the link the page is zero, so a comparison fails if a returned page keeps its old
  // items.
  ByteVector b(RecordSizeFor(key_length), 0);
  PutBigEndian3(b, 0, link);
  return b;
}

// Records are all of one size within a file, so the position in the list is the page number: the
// header is 0 and the first page 1.
ByteVector Concat(const std::vector<ByteVector>& records) {
  ByteVector all;
  for (const ByteVector& r : records) all.insert(all.end(), r.begin(), r.end());
  return all;
}

// Leaf items for the keys, each with its record number.
std::vector<PageItem> LeafItems(const std::vector<Entry>& entries) {
  // The right child is 0 throughout, which together with a leftmost child of 0 is how a leaf looks
  // on disk.
  std::vector<PageItem> items;
  for (const auto& [key, record] : entries) items.push_back({record, 0, key});
  return items;
}

// A tree of two leaves: header, leaf pages 1 and 2, root page 3 with the
// one separator between them.
ByteVector TwoLeafFile(int key_length, const std::vector<Entry>& left, const Entry& separator,
                       const std::vector<Entry>& right) {
  // The total of 4 counts the header as well as the three pages. In the root, the leftmost child
  // is page 1 and the separator's right child is page 2. A free list head of 0xFFFFFF stands for
  // an empty list.
  return Concat({HeaderRecord(key_length, 0xFFFFFF, 0, 3, 4), PageRecord(key_length, 0, LeafItems(left)),
                 PageRecord(key_length, 0, LeafItems(right)),
                 PageRecord(key_length, 1, {{separator.second, 2, separator.first}})});
}

// Reads a tree file on its own terms and checks the B-tree's shape: every
// page but the root 16 to 32 items, leaves all at one depth, keys ascending
// in order. Gives the entries in order.
struct TreeCheck {
  // Complete only while problem is empty, because the walk stops at the first problem it meets.
  std::vector<Entry> entries;
  std::string problem;
  // Set by the first leaf reached; -1 until then, and still -1 for an empty tree.
  int leaf_depth = -1;
};

// Visits a page in key order: child 0, item 0, child 1, item 1 and so on, so that entries grows in
// the order a correct tree sorts them. It recurses for inner pages and returns at once when a
// problem is already noted.
void WalkPage(const ByteVector& file, int key_length, std::uint32_t page, int depth, bool root, TreeCheck& check) {
  const std::size_t size = RecordSizeFor(key_length);
  if (!check.problem.empty()) return;
  // The depth limit ends the walk when a child number leads back to a page above it. The second
  // test makes sure that the whole page lies inside the file before it is copied.
  if (depth > 7 || (page + 1) * size > file.size()) {
    check.problem = "page " + std::to_string(page) + " out of reach";
    return;
  }
  const ByteVector p(file.begin() + static_cast<std::ptrdiff_t>(page * size),
                     file.begin() + static_cast<std::ptrdiff_t>((page + 1) * size));
  const int count = p[0];
  // A root may shrink to a single item, but not to none: a tree without entries has root number 0
  // and no page to visit.
  if (count > 32 || count < (root ? 1 : 16)) {
    check.problem = "page " + std::to_string(page) + " holds " + std::to_string(count) + " items";
    return;
  }
  const std::size_t first = key_length == 30 ? 4 : 5;
  const auto item_at = [&](int i) { return first + static_cast<std::size_t>(i) * (key_length + 7); };
  // Place 0 is the leftmost child in bytes 1-3; place n is the right child of item n - 1, stored 3
  // bytes into that item.
  const auto child = [&](int place) { return place == 0 ? BigEndian3(p, 1) : BigEndian3(p, item_at(place - 1) + 3); };
  // A leaf is known by its leftmost child being 0, since page 0 is the header and cannot be a
  // child.
  const bool leaf = child(0) == 0;
  if (leaf) {
    if (check.leaf_depth >= 0 && check.leaf_depth != depth) check.problem = "leaves at different depths";
    check.leaf_depth = depth;
  }
  // A page of count items has count + 1 children, so the loop runs one place further than the
  // items; the break below leaves after the last child.
  for (int place = 0; place <= count && check.problem.empty(); ++place) {
    if (!leaf) WalkPage(file, key_length, child(place), depth + 1, false, check);
    if (place == count) break;
    const std::size_t at = item_at(place);
    const Entry entry{std::string(reinterpret_cast<const char*>(&p[at + 7]), p[at + 6]), BigEndian3(p, at)};
    // The comparison is strict and covers key and record number: equal keys must rise by record
    // number, and the same pair twice counts as out of order. As entries is shared by the whole
    // walk, this also checks the order across pages.
    if (!check.entries.empty() && !(check.entries.back() < entry)) check.problem = "keys out of order";
    check.entries.push_back(entry);
  }
}

TreeCheck CheckTreeFile(const ByteVector& file, int key_length) {
  TreeCheck check;
  if (file.size() < RecordSizeFor(key_length)) {
    check.problem = "no header";
    return check;
  }
  const std::uint32_t root = BigEndian3(file, 6);
  // Root number 0 means an empty tree, which passes with no entries and no problem.
  if (root != 0) WalkPage(file, key_length, root, 0, true, check);
  return check;
}

// --- fixture ------------------------------------------------------------------------------

int failures_reported = 0;
// Stands in as the failure handler, so that a damaged file lets the test go on and look at the
// returned status.
void CountFailure(IndexFile&) { ++failures_reported; }

// Each test gets its own temporary home and index file, while the page cache, the handler in BTree
// and failures_reported are global and are set anew in SetUp. The ASSERT checks in Make, Insert
// and Remove end just that helper, so a long loop has to ask HasFatalFailure itself.
class IndexFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BTree.OnIndexFailure = CountFailure;
    failures_reported = 0;
    ASSERT_TRUE(AllocateIndexPageCache(kPageCacheSlots));
  }
  // Closing while CountFailure is still installed means that a failure during the close is counted
  // too. A test that has already closed its file passes through here as well, so the status is
  // ignored.
  void TearDown() override {
    (void)CloseIndexFile(file_);
    BTree.OnIndexFailure = nullptr;
  }

  // Drive C: of the program maps to the work directory of the temporary home, so "C:" + name here
  // and home_.Work(name_) in CloseAndRead are the same file. Several tests call this repeatedly
  // with one name and rely on starting from an empty index again.
  void Make(int key_length, bool duplicates = true, const std::string& name = "TEST.ID1") {
    name_ = name;
    ASSERT_EQ(MakeIndexFile(file_, "C:" + name, key_length, duplicates), IndexStatus::kOk);
  }
  void Insert(const std::string& key, std::uint32_t record) {
    ASSERT_EQ(InsertIndexEntry(file_, record, key), IndexStatus::kOk) << key << " " << record;
  }
  void Remove(const std::string& key, std::uint32_t record) {
    ASSERT_EQ(RemoveIndexEntry(file_, record, key), IndexStatus::kOk) << key << " " << record;
  }
  // The close comes first because it writes the changed pages and the header; read earlier, the
  // file could still lack them.
  ByteVector CloseAndRead() {
    EXPECT_EQ(CloseIndexFile(file_), IndexStatus::kOk);
    return ReadHostBytes(home_.Work(name_));
  }
  // Every entry by NextIndexEntry from the start.
  std::vector<Entry> WalkForward() {
    std::vector<Entry> out;
    // Without the rewind the walk would go on from wherever the last find or step stood.
    RewindIndexPath(file_);
    std::uint32_t record = 0;
    std::string key;
    while (NextIndexEntry(file_, record, key) == IndexStatus::kOk) out.emplace_back(key, record);
    return out;
  }

  // Declared before file_, so that file_ is destroyed first, while its directory still exists.
  TempHome home_;
  IndexFile file_;
  std::string name_;
};

// Keys K010 to K330 in steps of 10, record n for key K(10n).
std::string TenKey(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "K%03d", n * 10);
  return text;
}
std::vector<Entry> TenEntries(int from, int to) {
  std::vector<Entry> out;
  for (int n = from; n <= to; ++n) out.emplace_back(TenKey(n), static_cast<std::uint32_t>(n));
  return out;
}

// --- the file format ------------------------------------------------------------------------

TEST_F(IndexFileTest, NewFileIsHeaderOnly) {
  Make(5);
  EXPECT_EQ(CloseAndRead(), HeaderRecord(5, 0xFFFFFF, 0, 0, 1));
}

// The 33rd key no longer fits into a page of 32 and splits it: 16 items stay in page 1, 16 move to
// the new page 2, and the middle one goes into a new root, page 3.
TEST_F(IndexFileTest, ThirtyThreeAscendingKeysSplitTheRoot) {
  Make(5);
  for (int n = 1; n <= 33; ++n) Insert(TenKey(n), static_cast<std::uint32_t>(n));
  // Root (page 3) holds the 17th key; page 1 keys 1-16, page 2 keys 18-33.
  EXPECT_EQ(CloseAndRead(), TwoLeafFile(5, TenEntries(1, 16), {TenKey(17), 17}, TenEntries(18, 33)));
}

TEST_F(IndexFileTest, ItemsStartAtByteFourOnlyForKeyLengthThirty) {
  const struct {
    int key_length;
    std::size_t item_offset;
  } cases[] = {{30, 4}, {29, 5}, {1, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key_length);
    Make(c.key_length);
    // Three different bytes in the record number show both where it is stored and that its high
    // byte comes first. The key "AB" is cut to "A" for a key length of 1, hence the different
    // length byte expected below.
    Insert("AB", 0x010203);
    const ByteVector bytes = CloseAndRead();
    ASSERT_EQ(bytes.size(), 2 * RecordSizeFor(c.key_length));
    const std::size_t at = RecordSizeFor(c.key_length) + c.item_offset;
    EXPECT_EQ(bytes[at], 0x01);
    EXPECT_EQ(bytes[at + 2], 0x03);
    EXPECT_EQ(bytes[at + 6], c.key_length == 1 ? 1 : 2);
    EXPECT_EQ(bytes[at + 7], 'A');
  }
}

TEST_F(IndexFileTest, StreetKeyLengthFourGivesRecordsOf357Bytes) {
  // A street segment of length 20 adds just 4 characters to the key, and 32 * (4 + 7) + 5 = 357.
  // One entry then makes a file of two records, the header and a single leaf.
  const IndexSegment street[] = {{1, 20, 255}};
  EXPECT_EQ(DefinedKeyLength(street), 4);
  EXPECT_EQ(IndexRecordSize(4), 357u);
  Make(4);
  Insert("MAIN ST N", 1);
  EXPECT_EQ(CloseAndRead().size(), 2u * 357);
}

// A full root (even keys 2 to 64) takes one more key after item R: of the
// 33 keys the 17th goes up, the first 16 stay, the last 16 go to page 2.
TEST_F(IndexFileTest, FullPageSplitsAroundTheSeventeenthOfThirtyThree) {
  // The old keys are B102 to B164, and the new one is B(101 + 2R). For R = 5 it is B111, sixth in
  // order, so the 17th of the 33 is the old 16th item, B132. For R = 17 it is B135, and the old
  // 17th item, B134, is the middle.
  const struct {
    int after;  // R: items of the full page before the new key
    const char* note;
  } cases[] = {{0, "new key first"},          {5, "middle is item 16"},
               {15, "new key is item 16"},    {16, "new key is the middle"},
               {17, "middle is item 17"},     {20, "new key inside the new page"},
               {32, "new key last"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    Make(4);
    std::vector<Entry> all;
    for (int n = 1; n <= 32; ++n) {
      const std::string key = "B" + std::to_string(100 + 2 * n);
      Insert(key, static_cast<std::uint32_t>(2 * n));
      all.emplace_back(key, 2 * n);
    }
    const std::string key = "B" + std::to_string(100 + 2 * c.after + 1);
    Insert(key, static_cast<std::uint32_t>(2 * c.after + 1));
    all.emplace_back(key, 2 * c.after + 1);
    // Sorting the entries by key gives the expected pages directly: indexes 0-15 stay, index 16
    // goes up and 17-32 make the new page.
    std::sort(all.begin(), all.end());
    const std::vector<Entry> left(all.begin(), all.begin() + 16), right(all.begin() + 17, all.end());
    EXPECT_EQ(CloseAndRead(), TwoLeafFile(4, left, all[16], right));
  }
}

// Removals from the two-leaf tree of keys K010 to K330 (page 1 K010-K160,
// root K170, page 2 K180-K330).
TEST_F(IndexFileTest, SmallLeafBorrowsFromItsRightNeighbour) {
  Make(5);
  // Ascending inserts after the split all land in the right leaf, so it grows from 16 to 20 items
  // while page 1 stays at the minimum of 16. Removing K010 then leaves page 1 one short, at 15.
  for (int n = 1; n <= 37; ++n) Insert(TenKey(n), static_cast<std::uint32_t>(n));  // page 2: 20 items
  Remove(TenKey(1), 1);
  // (20 - 15) div 2 = 2: the separator and one item come across, the next
  // item goes up; 17 and 18 items.
  EXPECT_EQ(CloseAndRead(), TwoLeafFile(5, TenEntries(2, 18), {TenKey(19), 19}, TenEntries(20, 37)));
}

TEST_F(IndexFileTest, SmallLeafBorrowsFromItsLeftNeighbour) {
  Make(5);
  for (int n = 1; n <= 33; ++n) Insert(TenKey(n), static_cast<std::uint32_t>(n));
  const std::vector<Entry> extra = {{"K011", 101}, {"K012", 102}, {"K013", 103}, {"K014", 104}};
  // These four sort between K010 and K020 and fill page 1 up to 20 items, giving the left
  // neighbour something to lend. After the removal page 2 has 15, so again (20 - 15) div 2 = 2
  // entries move: K170 and K160 come across, and K150 becomes the separator.
  for (const auto& [key, record] : extra) Insert(key, record);  // page 1: 20 items
  Remove(TenKey(33), 33);
  std::vector<Entry> left = {TenEntries(1, 1)[0]};
  left.insert(left.end(), extra.begin(), extra.end());
  const std::vector<Entry> rest = TenEntries(2, 14);
  left.insert(left.end(), rest.begin(), rest.end());  // 18 items
  EXPECT_EQ(CloseAndRead(), TwoLeafFile(5, left, {TenKey(15), 15}, TenEntries(16, 32)));
}

// A merge leaves one page of 32: the neighbour and the emptied root go to
// the free list (root page 3 first in it, then page 2).
TEST_F(IndexFileTest, SmallLeafMergesAndTheRootGoes) {
  const struct {
    int removed;
    const char* note;
  } cases[] = {{1, "leaf merges with its right neighbour"},
               {33, "leaf merges into its left neighbour"},
               {17, "root entry replaced by its predecessor, then a merge"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    Make(5);
    for (int n = 1; n <= 33; ++n) Insert(TenKey(n), static_cast<std::uint32_t>(n));
    Remove(TenKey(c.removed), static_cast<std::uint32_t>(c.removed));
    std::vector<Entry> left = TenEntries(1, 33);
    left.erase(left.begin() + (c.removed - 1));
    // The header reads: free list starts at page 3, two free pages, root is page 1, four records
    // in total. Page 3 links to page 2, and page 2 ends the list with 0xFFFFFF. The file does not
    // shrink.
    const ByteVector expected = Concat({HeaderRecord(5, 3, 2, 1, 4), PageRecord(5, 0, LeafItems(left)),
                                        FreePageRecord(5, 0xFFFFFF), FreePageRecord(5, 2)});
    EXPECT_EQ(CloseAndRead(), expected);
  }
}

TEST_F(IndexFileTest, ReturnedPagesAreUsedAgainBeforeTheFileGrows) {
  Make(5);
  for (int n = 1; n <= 33; ++n) Insert(TenKey(n), static_cast<std::uint32_t>(n));
  Remove(TenKey(1), 1);              // pages 3 and 2 returned
  Insert(TenKey(1), 1);              // the leaf of 32 splits: page 3 taken, then page 2 for the root
  const ByteVector bytes = CloseAndRead();
  // Still the header and three pages: both new pages came off the free list.
  EXPECT_EQ(bytes.size(), 4 * RecordSizeFor(5));
  EXPECT_EQ(BigEndian3(bytes, 0), 0xFFFFFFu);  // free list empty again
  EXPECT_EQ(BigEndian3(bytes, 3), 0u);
  EXPECT_EQ(BigEndian3(bytes, 6), 2u);          // root
  const TreeCheck check = CheckTreeFile(bytes, 5);
  EXPECT_EQ(check.problem, "");
  EXPECT_EQ(check.entries, TenEntries(1, 33));
}

// --- entries and walks --------------------------------------------------------------------------

TEST_F(IndexFileTest, DuplicateKeysAreOrderedByRecordNumber) {
  Make(10);
  Insert("SMITH", 7);
  Insert("SMITH", 3);
  Insert("JONES", 9);
  EXPECT_EQ(WalkForward(), (std::vector<Entry>{{"JONES", 9}, {"SMITH", 3}, {"SMITH", 7}}));
  std::uint32_t record = 0;
  // A find on a duplicated key delivers the entry with the lowest record number, and the next step
  // goes to its neighbour with the same key.
  EXPECT_EQ(FindIndexEntry(file_, record, "SMITH"), IndexStatus::kOk);
  EXPECT_EQ(record, 3u);
  std::string key;
  EXPECT_EQ(NextIndexEntry(file_, record, key), IndexStatus::kOk);
  EXPECT_EQ(record, 7u);
  EXPECT_EQ(InsertIndexEntry(file_, 7, "SMITH"), IndexStatus::kDuplicate);
  // With duplicates allowed an entry is named by key and record number together, so a known key
  // with a wrong number is not found.
  EXPECT_EQ(RemoveIndexEntry(file_, 8, "SMITH"), IndexStatus::kNotFound);
  Remove("SMITH", 3);
  EXPECT_EQ(FindIndexEntry(file_, record, "SMITH"), IndexStatus::kOk);
  EXPECT_EQ(record, 7u);
}

TEST_F(IndexFileTest, WithoutDuplicatesAKeyIsTakenOnce) {
  Make(10, false);
  Insert("SMITH", 7);
  EXPECT_EQ(InsertIndexEntry(file_, 3, "SMITH"), IndexStatus::kDuplicate);
  // The record number does not name the entry to remove.
  Remove("SMITH", 99);
  EXPECT_EQ(WalkForward(), std::vector<Entry>{});
}

// Insert, find and remove cut the key in the same way. If one of them did not, an entry stored
// under a long key could not be found or removed by that key.
TEST_F(IndexFileTest, KeysAreCutToTheKeyLength) {
  Make(5);
  Insert("ABCDEFGH", 4);
  std::uint32_t record = 0;
  EXPECT_EQ(FindIndexEntry(file_, record, "ABCDEXYZ"), IndexStatus::kOk);
  EXPECT_EQ(record, 4u);
  EXPECT_EQ(WalkForward(), (std::vector<Entry>{{"ABCDE", 4}}));
  Remove("ABCDE!", 4);
}

TEST_F(IndexFileTest, WalksEndAndStartAgain) {
  Make(5);
  for (int n = 1; n <= 40; ++n) Insert(TenKey(n), static_cast<std::uint32_t>(n));
  std::uint32_t record = 0;
  std::string key;
  ASSERT_EQ(FindIndexEntry(file_, record, TenKey(40)), IndexStatus::kOk);
  // Reaching the end clears the path, so the following step starts over at the first entry.
  // Backwards it works the same way: the step before the first entry gives kEnd, and the one after
  // that delivers the last entry.
  EXPECT_EQ(NextIndexEntry(file_, record, key), IndexStatus::kEnd);
  EXPECT_EQ(NextIndexEntry(file_, record, key), IndexStatus::kOk);
  EXPECT_EQ(record, 1u);
  EXPECT_EQ(PreviousIndexEntry(file_, record, key), IndexStatus::kEnd);
  EXPECT_EQ(PreviousIndexEntry(file_, record, key), IndexStatus::kOk);
  EXPECT_EQ(record, 40u);
  EXPECT_EQ(PreviousIndexEntry(file_, record, key), IndexStatus::kOk);
  EXPECT_EQ(key, TenKey(39));
  EXPECT_EQ(NextIndexEntry(file_, record, key), IndexStatus::kOk);
  EXPECT_EQ(key, TenKey(40));
  // A change clears the path: the walk starts again.
  Insert("K999", 99);
  EXPECT_EQ(NextIndexEntry(file_, record, key), IndexStatus::kOk);
  EXPECT_EQ(record, 1u);
}

// Where a failed find leaves the path depends on the kind of index. For K155 without duplicates it
// stands before K160, so the next step delivers 16. With duplicates it stands on K160 itself, so
// the next step passes it and delivers 17. The step back gives 15 in both.
TEST_F(IndexFileTest, FindWithoutAMatchStandsBeforeTheNextGreaterKey) {
  const struct {
    bool duplicates;
    const char* searched;
    IndexStatus found;
    std::uint32_t next;      // what NextIndexEntry delivers after the find, 0 = end
    std::uint32_t previous;  // what PreviousIndexEntry delivers after the find, 0 = start
    const char* note;
  } cases[] = {
      {false, "K155", IndexStatus::kNotFound, 16, 15, "between two leaf keys"},
      {false, "K165", IndexStatus::kNotFound, 17, 16, "before the root key"},
      {false, "K005", IndexStatus::kNotFound, 1, 0, "before the first key"},
      {false, "K999", IndexStatus::kNotFound, 0, 40, "after the last key"},
      {false, "K170", IndexStatus::kOk, 18, 16, "the root key itself"},
      // With duplicates the find delivers the next greater entry itself.
      {true, "K155", IndexStatus::kNotFound, 17, 15, "on the next greater entry"},
      {true, "K170", IndexStatus::kOk, 18, 16, "on the match"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    // A step moves the path, so the two directions each need a fresh find, here on a freshly made
    // file.
    for (const bool forward : {true, false}) {
      Make(5, c.duplicates);
      for (int n = 1; n <= 40; ++n) Insert(TenKey(n), static_cast<std::uint32_t>(n));
      std::uint32_t record = 0;
      std::string key;
      EXPECT_EQ(FindIndexEntry(file_, record, c.searched), c.found);
      const IndexStatus step =
          forward ? NextIndexEntry(file_, record, key) : PreviousIndexEntry(file_, record, key);
      const std::uint32_t expected = forward ? c.next : c.previous;
      // Record numbers here start at 1, which leaves 0 free to mean that the walk ends.
      if (expected == 0) {
        EXPECT_EQ(step, IndexStatus::kEnd);
      } else {
        EXPECT_EQ(step, IndexStatus::kOk);
        EXPECT_EQ(record, expected) << (forward ? "next" : "previous");
      }
      ASSERT_EQ(CloseIndexFile(file_), IndexStatus::kOk);
    }
  }
}

// --- the model test ----------------------------------------------------------------------------

// Where the model's walk stands: cleared, on an entry, or before an entry.
struct ModelPath {
  // kBefore is the state after a failed find in an index without duplicates. The entry has not
  // been delivered yet, so a step forward gives the entry itself, where kOnEntry would give the
  // one after it.
  enum { kCleared, kOnEntry, kBefore } state = kCleared;
  // Not to be read while the state is kCleared. With kBefore it may be model.end(), when the
  // searched key lies above all entries. Erasing an entry makes its iterator invalid, which is why
  // the test clears the state after changes.
  Model::const_iterator at;
};

struct ModelStep {
  IndexStatus status;
  std::optional<Entry> entry;
};

// The model of NextIndexEntry: it moves the path and gives the expected status and entry. At the
// end it clears the path, so the call after that begins at the first entry again.
ModelStep ModelNext(const Model& model, ModelPath& path) {
  Model::const_iterator it = path.state == ModelPath::kCleared  ? model.begin()
                             : path.state == ModelPath::kOnEntry ? std::next(path.at)
                                                                 : path.at;
  if (it == model.end()) {
    path.state = ModelPath::kCleared;
    return {IndexStatus::kEnd, std::nullopt};
  }
  path = {ModelPath::kOnEntry, it};
  return {IndexStatus::kOk, *it};
}

ModelStep ModelPrevious(const Model& model, ModelPath& path) {
  // The entry before the path is the same for kOnEntry and kBefore, so both step back from at. A
  // cleared path steps back from the end and so delivers the last entry; in an empty model begin
  // and end are equal and the answer is kEnd.
  Model::const_iterator it = path.state == ModelPath::kCleared ? model.end() : path.at;
  if (it == model.begin()) {
    path.state = ModelPath::kCleared;
    return {IndexStatus::kEnd, std::nullopt};
  }
  --it;
  path = {ModelPath::kOnEntry, it};
  return {IndexStatus::kOk, *it};
}

// One parameter set of the model test. A smaller cache_slots makes pages leave the cache more
// often between operations.
struct ModelRun {
  int key_length;
  bool duplicates;
  int cache_slots;
  int operations;
  unsigned seed;
  const char* note;
};

class IndexModelTest : public IndexFileTest, public ::testing::WithParamInterface<ModelRun> {};

TEST_P(IndexModelTest, MatchesAnOrderedSetOfEntries) {
  const ModelRun run = GetParam();
  // Replaces the cache that SetUp allocated. It comes before Make, while no file of this test is
  // open.
  ASSERT_TRUE(AllocateIndexPageCache(run.cache_slots));
  Make(run.key_length, run.duplicates);
  std::mt19937 random(run.seed);
  // The number sequence of std::mt19937 is fixed by the C++ standard, but the results of
  // std::uniform_int_distribution are not. Taking the remainder directly lets a seed repeat the
  // same run with another standard library.
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Short keys over three letters: many equal keys, prefixes and keys cut
  // to the key length.
  const auto random_key = [&] {
    // Lengths run from 1 to the key length plus 2: with a key length of 4, keys of 5 or 6 letters
    // get cut.
    std::string key(static_cast<std::size_t>(1 + pick(run.key_length + 2)), 'A');
    for (char& ch : key) ch = static_cast<char>('A' + pick(3));
    return key;
  };
  // The model holds keys as the index stores them, so keys must pass through here before they are
  // compared with or put into the model.
  const auto cut = [&](const std::string& key) { return key.substr(0, static_cast<std::size_t>(run.key_length)); };
  Model model;
  ModelPath model_path;
  std::uint32_t record = 0;
  std::string key;

  // An ASSERT inside a lambda leaves just the lambda, so the loop over the operations asks
  // HasFatalFailure afterwards. At kEnd there is no entry to expect, and key and record are not
  // looked at.
  const auto check_step = [&](bool forward) {
    const ModelStep expected = forward ? ModelNext(model, model_path) : ModelPrevious(model, model_path);
    const IndexStatus got = forward ? NextIndexEntry(file_, record, key) : PreviousIndexEntry(file_, record, key);
    ASSERT_EQ(got, expected.status);
    if (expected.entry) {
      ASSERT_EQ(key, expected.entry->first);
      ASSERT_EQ(record, expected.entry->second);
    }
  };
  // Checks the file on disk while the index stays open, hence the flush first. Afterwards both
  // paths are cleared together, so that the model and the index start their next walk from the
  // same place.
  const auto check_file = [&] {
    ASSERT_EQ(FlushAllIndexes(), IndexStatus::kOk);  // pages and record 0
    const TreeCheck check = CheckTreeFile(ReadHostBytes(home_.Work(name_)), run.key_length);
    ASSERT_EQ(check.problem, "");
    ASSERT_TRUE(std::equal(check.entries.begin(), check.entries.end(), model.begin(), model.end()));
    model_path.state = ModelPath::kCleared;
    RewindIndexPath(file_);
  };

  for (int op = 0; op < run.operations; ++op) {
    SCOPED_TRACE(op);
    // Of 100 operations about 45 insert, 30 remove, 10 find and 15 walk, so the tree tends to grow
    // while removals still cause borrows and merges.
    const int what = pick(100);
    if (what < 45) {
      const std::string k = random_key();
      const std::uint32_t r = static_cast<std::uint32_t>(1 + pick(400));
      // With duplicates an insert is refused only for the same key and record number; without them
      // the key alone decides, whatever the number.
      const bool taken = run.duplicates ? model.count({cut(k), r}) > 0
                                        : std::any_of(model.begin(), model.end(), [&](const Entry& e) {
                                            return e.first == cut(k);
                                          });
      ASSERT_EQ(InsertIndexEntry(file_, r, k), taken ? IndexStatus::kDuplicate : IndexStatus::kOk);
      if (!taken) model.insert({cut(k), r});
      // Done for refused inserts too: the index is expected to forget its path even when nothing
      // was added.
      model_path.state = ModelPath::kCleared;
    } else if (what < 75) {
      Entry victim{random_key(), static_cast<std::uint32_t>(1 + pick(400))};
      // Seven times in ten an existing entry is chosen. Random victims alone would often miss, and
      // the tree would seldom shrink enough to need repairs.
      if (!model.empty() && pick(10) < 7) victim = *std::next(model.begin(), pick(static_cast<int>(model.size())));
      auto it = model.find({cut(victim.first), victim.second});
      if (!run.duplicates) {
        // Without duplicates the index goes by the key and ignores the record number, so the model
        // looks for the key alone.
        it = std::find_if(model.begin(), model.end(), [&](const Entry& e) { return e.first == cut(victim.first); });
      }
      ASSERT_EQ(RemoveIndexEntry(file_, victim.second, victim.first),
                it == model.end() ? IndexStatus::kNotFound : IndexStatus::kOk);
      if (it != model.end()) model.erase(it);
      model_path.state = ModelPath::kCleared;
    } else if (what < 85) {
      const std::string k = cut(random_key());
      // Record numbers start at 1, so {k, 0} sorts before each entry with key k. The result is the
      // one with the lowest number or, if there is none, the next greater entry.
      const auto lower = model.lower_bound({k, 0});
      const bool match = lower != model.end() && lower->first == k;
      ASSERT_EQ(FindIndexEntry(file_, record, k), match ? IndexStatus::kOk : IndexStatus::kNotFound);
      if (match) {
        ASSERT_EQ(record, lower->second);
      }
      // The four outcomes of a find: a match stands on the entry; with duplicates a miss stands on
      // the next greater entry, or clears the path if there is none; without duplicates a miss
      // stands before the next greater entry, which may be the end.
      if (match || (run.duplicates && lower != model.end())) {
        model_path = {ModelPath::kOnEntry, lower};
      } else if (run.duplicates) {
        model_path.state = ModelPath::kCleared;
      } else {
        model_path = {ModelPath::kBefore, lower};
      }
    } else {
      const int steps = 1 + pick(40);
      // Two steps in three go forward, so a walk of up to 40 steps turns round repeatedly and also
      // crosses the ends.
      for (int i = 0; i < steps; ++i) check_step(pick(3) != 0);
    }
    if (op % 2500 == 2499) check_file();
    if (HasFatalFailure()) return;
  }
  check_file();
  ASSERT_EQ(CloseIndexFile(file_), IndexStatus::kOk);

  // Reopened, the file walks the same both ways.
  ASSERT_EQ(OpenIndexFile(file_, "C:" + name_, run.key_length, run.duplicates), IndexStatus::kOk);
  model_path.state = ModelPath::kCleared;
  // One step more than there are entries, so the walk also meets kEnd. That clears the path, and
  // the backward walk below can start from the last entry.
  for (std::size_t i = 0; i <= model.size(); ++i) check_step(true);
  for (std::size_t i = 0; i <= model.size(); ++i) check_step(false);
}

// The three runs pair the smallest cache with duplicates, a small cache with unique keys, and the
// full cache with a key length of 30, where the items start one byte earlier.
INSTANTIATE_TEST_SUITE_P(
    Runs, IndexModelTest,
    ::testing::Values(ModelRun{4, true, kMinPageCacheSlots, 30000, 20240501u, "duplicates, smallest cache"},
                      ModelRun{6, false, 7, 20000, 77u, "unique keys, small cache"},
                      ModelRun{30, true, kPageCacheSlots, 10000, 5u, "key length 30"}),
    [](const ::testing::TestParamInfo<ModelRun>& info) {
      // Test names must be unique within the suite. Operations and seed are not part of the name,
      // so a new run that differs in nothing else needs a longer name here.
      return "KeyLength" + std::to_string(info.param.key_length) + (info.param.duplicates ? "Duplicates" : "Unique") +
             "Cache" + std::to_string(info.param.cache_slots);
    });

// A deep tree emptied again through the smallest cache: every repair may
// find its pages pushed out of the cache between its steps.
TEST_F(IndexFileTest, DeepTreeEmptiesThroughTheSmallestCache) {
  ASSERT_TRUE(AllocateIndexPageCache(kMinPageCacheSlots));
  Make(4);
  // Two levels hold at most 33 * 33 - 1 = 1088 entries, so 12000 need at least three. Repairs can
  // then pass from a leaf to the page above it and on to the root.
  std::vector<std::uint32_t> records(12000);
  for (std::uint32_t n = 0; n < records.size(); ++n) records[n] = n + 1;
  std::mt19937 random(9);
  std::shuffle(records.begin(), records.end(), random);
  // About 12 records share each of the 997 keys, so the order within a key, and often the choice
  // of the child page, rests on the record number.
  const auto key_of = [](std::uint32_t n) { return std::to_string(n % 997); };
  for (const std::uint32_t n : records) Insert(key_of(n), n);
  std::shuffle(records.begin(), records.end(), random);
  for (std::size_t i = 0; i < records.size(); ++i) {
    Remove(key_of(records[i]), records[i]);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(WalkForward(), std::vector<Entry>{});
  // Every page is back on the free list; the tree is empty.
  const ByteVector bytes = CloseAndRead();
  // The total includes the header, so total - 1 pages must be free. Together with the unchanged
  // file size this shows that no page was lost during the repairs.
  const std::uint32_t total = BigEndian3(bytes, 9);
  EXPECT_EQ(bytes.size(), total * RecordSizeFor(4));
  EXPECT_EQ(BigEndian3(bytes, 3), total - 1);
  EXPECT_EQ(BigEndian3(bytes, 6), 0u);
}

// --- damaged files -----------------------------------------------------------------------------

// Runs every operation over a file that may be damaged. Each must end with a
// status; walks are bounded by the number of entries the file can hold.
std::vector<IndexStatus> ExerciseDamagedFile(IndexFile& file, const std::string& name, int key_length) {
  std::vector<IndexStatus> seen;
  const IndexStatus opened = OpenIndexFile(file, name, key_length, true);
  seen.push_back(opened);
  if (opened != IndexStatus::kOk) return seen;
  std::uint32_t record = 0;
  std::string key;
  int steps = 0;
  IndexStatus status;
  while ((status = NextIndexEntry(file, record, key)) == IndexStatus::kOk && ++steps < 200) {
  }
  seen.push_back(status);
  EXPECT_LT(steps, 200);
  steps = 0;
  while ((status = PreviousIndexEntry(file, record, key)) == IndexStatus::kOk && ++steps < 200) {
  }
  seen.push_back(status);
  EXPECT_LT(steps, 200);
  seen.push_back(FindIndexEntry(file, record, TenKey(5)));
  // On the undamaged file of 33 keys these three changes reach the repairs: K055 brings page 1 to
  // 17 items, removing K200 leaves page 2 with 15 and makes it borrow, and removing K170 brings it
  // to 15 again, this time for a merge (16 + 1 + 15 = 32).
  seen.push_back(InsertIndexEntry(file, 50, "K055"));
  seen.push_back(RemoveIndexEntry(file, 20, TenKey(20)));
  seen.push_back(RemoveIndexEntry(file, 17, TenKey(17)));
  seen.push_back(CloseIndexFile(file));
  return seen;
}

// It is enough for one operation to report the damage, since some faults show only when a certain
// page or the free list is used.
bool SawDamage(const std::vector<IndexStatus>& seen) {
  return std::find(seen.begin(), seen.end(), IndexStatus::kDamaged) != seen.end();
}

TEST_F(IndexFileTest, DamagedPagesGiveAStatusAndTheHandler) {
  constexpr std::size_t kPage = 389;  // key length 5
  // Each case changes one byte of the two-leaf file; root page 3 has page 1 on its left and page 2
  // on its right. Offsets read as page start, then 5 bytes before the items, then 12 bytes per
  // item. So 1 * kPage + 5 + 12 + 7 + 1 is the second character of page 1's second key, turning
  // K020 into K920.
  const struct {
    std::size_t offset;
    std::uint8_t value;
    const char* note;
  } cases[] = {
      {3 * kPage + 3, 99, "root's left child beyond the file"},
      {3 * kPage + 3, 3, "root is its own child"},
      {3 * kPage + 5 + 5, 7, "root's right child beyond the file"},
      {1 * kPage + 0, 40, "item count above 32"},
      {1 * kPage + 0, 5, "item count below 16"},
      {2 * kPage + 0, 0, "page with no items"},
      {1 * kPage + 3, 3, "leaf pointing back at the root"},
      {1 * kPage + 5 + 12 + 6, 9, "key length byte above the key length"},
      {1 * kPage + 5 + 12 + 7 + 1, '9', "keys out of order in a page"},
      {3 * kPage + 3, 2, "both root children the same page"},
      {8, 9, "root beyond the file"},
      {2, 50, "free list beyond the file"},
      {5, 1, "free count without a free list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    Make(5);
    for (int n = 1; n <= 33; ++n) Insert(TenKey(n), static_cast<std::uint32_t>(n));
    ByteVector bytes = CloseAndRead();
    // Guards the table: an offset outside the file would otherwise write past the vector.
    ASSERT_LT(c.offset, bytes.size());
    bytes[c.offset] = c.value;
    WriteHostBytes(home_.Work(name_), bytes);
    failures_reported = 0;
    const std::vector<IndexStatus> seen = ExerciseDamagedFile(file_, "C:" + name_, 5);
    EXPECT_TRUE(SawDamage(seen));
    EXPECT_GE(failures_reported, 1);
    // The description of the failure must still be there after ExerciseDamagedFile has closed the
    // file.
    EXPECT_NE(file_.Failure.What, std::string());
  }
}

// In a list program a damaged index ends in the list access error: the
// operator is told which file and page, and ERROR.HST gets the line. The
// list database start-up installs it for every index file, not only the
// list's own.
TEST_F(IndexFileTest, DamagedIndexEndsInTheListAccessError) {
  Make(5);
  for (int n = 1; n <= 33; ++n) Insert(TenKey(n), static_cast<std::uint32_t>(n));
  ByteVector bytes = CloseAndRead();
  bytes[RecordSizeFor(5)] = 40;  // page 1: item count above 32
  WriteHostBytes(home_.Work(name_), bytes);
  // Removes an older history, so that the line found below can only come from this run.
  std::filesystem::remove(home_.Work("ERROR.HST"));
  // Set in the parent, because the child process of EXPECT_EXIT inherits the environment.
  setenv("ORVENDA_HEADLESS", "1", 1);
  // The statement runs in a child process, so ending the program and replacing the handler there
  // do not touch this test. Exit code 0 must come from the error path; if that path returns, the
  // child ends with 3 and the test fails.
  EXPECT_EXIT(
      {
        BTree.OnIndexFailure = nullptr;
        InitListDatabase();
        IndexFile f;
        std::uint32_t record = 0;
        if (OpenIndexFile(f, "C:" + name_, 5, true) == IndexStatus::kOk) (void)FindIndexEntry(f, record, "K010");
        std::_Exit(3);  // not reached when the error path ran
      },
      ::testing::ExitedWithCode(0), "");
  unsetenv("ORVENDA_HEADLESS");
  const ByteVector history = ReadHostBytes(home_.Work("ERROR.HST"));
  const std::string line(history.begin(), history.end());
  // The file was read in binary mode, so the CR LF at the end of the line checked below is what
  // stands on disk.
  EXPECT_NE(line.find("  110          1 C:TEST.ID1 "), std::string::npos) << line;
  EXPECT_NE(line.find(" ACCESS\r\n"), std::string::npos) << line;
}

TEST_F(IndexFileTest, TruncatedFileIsDamaged) {
  Make(5);
  for (int n = 1; n <= 200; ++n) Insert(TenKey(n), static_cast<std::uint32_t>(n));
  const ByteVector whole = CloseAndRead();
  const std::size_t page = RecordSizeFor(5);
  // Half of 389 is 194 in whole numbers, so the sizes are 0, 194, 388, 582 and so on. Except for 0
  // the cuts fall inside a record, and 388 is one byte short of a full header.
  for (std::size_t size = 0; size < whole.size(); size += page / 2) {
    SCOPED_TRACE(size);
    WriteHostBytes(home_.Work(name_), ByteVector(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
    const std::vector<IndexStatus> seen = ExerciseDamagedFile(file_, "C:" + name_, 5);
    // Cut short of its header the file is damaged too, never taken for a
    // missing one that may be made again empty.
    EXPECT_TRUE(SawDamage(seen));
  }
}

// Every byte the reader takes in: record 0's header and, on each page, the
// item count, the leftmost child and the items up to the count (the bytes
// of unused item slots carry nothing).
TEST_F(IndexFileTest, EveryByteOfAFileMayBeDamaged) {
  Make(5);
  for (int n = 1; n <= 33; ++n) Insert(TenKey(n), static_cast<std::uint32_t>(n));
  const ByteVector whole = CloseAndRead();
  const std::size_t page_size = RecordSizeFor(5);
  // Uses the item counts of the undamaged file. Leaves of 16 items have 5 + 16 * 12 = 197 bytes in
  // use and the root with one item has 17, which with the 12 header bytes makes 423 places to
  // change.
  const auto in_use = [&](std::size_t at) {
    const std::size_t page = at / page_size, offset = at % page_size;
    if (page == 0) return offset < 12;
    return offset < 5 + std::size_t{whole[page * page_size]} * (5 + 7);
  };
  for (std::size_t at = 0; at < whole.size(); ++at) {
    if (!in_use(at)) continue;
    // 0x01 gives a near value, such as the neighbouring page number or a count one off; 0xFF
    // inverts the byte and gives a distant one.
    for (const std::uint8_t flip : {0x01, 0xFF}) {
      // Starts from the whole file again, so exactly one byte is wrong at a time. The statuses are
      // not compared, because some changes, such as another record number in an item, still leave
      // a well-formed tree. What counts is that the operations return and the walks stay bounded.
      ByteVector bytes = whole;
      bytes[at] ^= flip;
      WriteHostBytes(home_.Work(name_), bytes);
      (void)ExerciseDamagedFile(file_, "C:" + name_, 5);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(IndexFileTest, FileOpenedWithAnotherKeyLengthIsNotTrusted) {
  Make(5);
  for (int n = 1; n <= 33; ++n) Insert(TenKey(n), static_cast<std::uint32_t>(n));
  ASSERT_EQ(CloseIndexFile(file_), IndexStatus::kOk);
  // With a key length of 9 a record takes 32 * 16 + 5 = 517 bytes. Root page 3 would then end at
  // byte 2068, but the file has just 4 * 389 = 1556.
  EXPECT_TRUE(SawDamage(ExerciseDamagedFile(file_, "C:" + name_, 9)));
}

// The refusal must come before the file system is touched, by both calls: no file may be left
// behind.
TEST_F(IndexFileTest, KeyLengthsOutsideOneToThirtyAreRefused) {
  for (const int key_length : {0, -3, 31, 250}) {
    SCOPED_TRACE(key_length);
    EXPECT_EQ(MakeIndexFile(file_, "C:BAD.ID1", key_length, true), IndexStatus::kRefused);
    EXPECT_EQ(OpenIndexFile(file_, "C:BAD.ID1", key_length, true), IndexStatus::kRefused);
  }
  EXPECT_FALSE(std::filesystem::exists(home_.Work("BAD.ID1")));
}

TEST_F(IndexFileTest, OperationsOnAClosedFileSayNotOpen) {
  std::uint32_t record = 0;
  std::string key;
  EXPECT_EQ(InsertIndexEntry(file_, 1, "A"), IndexStatus::kNotOpen);
  EXPECT_EQ(NextIndexEntry(file_, record, key), IndexStatus::kNotOpen);
  // A missing file is not damage: opening it gives kNotOpen, and the failure handler stays out of
  // it.
  EXPECT_EQ(OpenIndexFile(file_, "C:NONE.ID1", 5, true), IndexStatus::kNotOpen);
  EXPECT_EQ(failures_reported, 0);
}

// --- several files, one cache ----------------------------------------------------------------

TEST_F(IndexFileTest, FilesSharingASmallCacheKeepTheirOwnPages) {
  ASSERT_TRUE(AllocateIndexPageCache(kMinPageCacheSlots));
  std::array<IndexFile, 3> files;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(MakeIndexFile(files[i], "C:SHARE.ID" + std::to_string(i + 1), 4 + i, true), IndexStatus::kOk);
  }
  for (int n = 1; n <= 500; ++n) {
    for (int i = 0; i < 3; ++i) {
      // 997 is prime and n stays below it, so the 500 keys of a file are all different, though not
      // in ascending order.
      const std::string key = std::to_string((n * (7 + i)) % 997);
      ASSERT_EQ(InsertIndexEntry(files[i], static_cast<std::uint32_t>(n), key), IndexStatus::kOk);
    }
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(CloseIndexFile(files[i]), IndexStatus::kOk);
    const TreeCheck check = CheckTreeFile(ReadHostBytes(home_.Work("SHARE.ID" + std::to_string(i + 1))), 4 + i);
    EXPECT_EQ(check.problem, "");
    EXPECT_EQ(check.entries.size(), 500u);
  }
  EXPECT_GT(PageCacheStatistics().Writes, 0u);
}

// The destructor of an open IndexFile must write its pages and header. The copy is destroyed
// before the original and must not disturb it, as the 99 entries found on disk show.
TEST_F(IndexFileTest, FileDestroyedWhileOpenIsClosedFirst) {
  {
    IndexFile local;
    ASSERT_EQ(MakeIndexFile(local, "C:LOCAL.ID1", 5, true), IndexStatus::kOk);
    for (int n = 1; n <= 99; ++n) {
      ASSERT_EQ(InsertIndexEntry(local, static_cast<std::uint32_t>(n), TenKey(n)), IndexStatus::kOk);
    }
    // A copy is not the open file.
    IndexFile copy = local;
    EXPECT_EQ(InsertIndexEntry(copy, 999, "X"), IndexStatus::kNotOpen);
  }
  // Called after both objects are gone, it must still succeed.
  EXPECT_EQ(FlushAllIndexes(), IndexStatus::kOk);
  const TreeCheck check = CheckTreeFile(ReadHostBytes(home_.Work("LOCAL.ID1")), 5);
  EXPECT_EQ(check.problem, "");
  EXPECT_EQ(check.entries, TenEntries(1, 99));
}

// --- the end of a program -----------------------------------------------------------------------

// A program that ends without closing its index still leaves every entry
// in the file: by std::exit (as chaining and the access error end) or by a
// termination signal.
TEST_F(IndexFileTest, ChangedPagesReachTheDiskWhenTheProgramEnds) {
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "exit");
    std::fflush(nullptr);  // the child must not write the parent's buffers again
    // The child works on its own copy of the page cache, so its entries can reach the parent only
    // through the file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      IndexFile file;
      // _exit skips the exit handlers, which suits a child that has already failed. The normal end
      // below uses std::exit because those handlers are part of what is tested.
      if (MakeIndexFile(file, "C:ENDING.ID1", 6, true) != IndexStatus::kOk) _exit(3);
      for (int n = 1; n <= 1000; ++n) {
        // 7919 and 1000 have no common factor, so the remainders for n = 1 to 1000 are all
        // different: 919, 838, 757 and so on. On the second pass the file must have been made
        // empty again, or these inserts would be refused as duplicates.
        if (InsertIndexEntry(file, static_cast<std::uint32_t>(n), std::to_string(n * 7919 % 1000)) !=
            IndexStatus::kOk) {
          _exit(4);
        }
      }
      if (by_signal) raise(SIGTERM);
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Either way of ending is accepted for both passes, since the content of the file is what
    // matters. Codes 3 and 4 are the child's own failures and are told apart first.
    ASSERT_TRUE(WIFEXITED(status) || WIFSIGNALED(status));
    if (WIFEXITED(status)) {
      ASSERT_NE(WEXITSTATUS(status), 3) << "the child could not make the file";
      ASSERT_NE(WEXITSTATUS(status), 4) << "the child could not insert";
    }
    const TreeCheck check = CheckTreeFile(ReadHostBytes(home_.Work("ENDING.ID1")), 6);
    EXPECT_EQ(check.problem, "");
    EXPECT_EQ(check.entries.size(), 1000u);
  }
}

// --- the indexes of a list ----------------------------------------------------------------------

IndexSegment Segment(int field, int length, int kind) {
  return IndexSegment{static_cast<std::int16_t>(field), static_cast<std::uint8_t>(length),
                      static_cast<std::uint8_t>(kind)};
}

// Text counts with its full length, while a Soundex segment of 20 gives 4, one of 6 gives 2 and
// one of 2 gives -2. In the mixed case that is 5 + 4 + 8 = 17. The negative result is handed on as
// it is; refusing it is left to BuildKeySegmentTable.
TEST(ListIndexKeyLength, SegmentsOtherThanTextGiveUpRoom) {
  const struct {
    std::vector<IndexSegment> segments;
    int expected;
    const char* note;
  } cases[] = {
      {{Segment(1, 20, 0)}, 20, "field text"},
      {{Segment(1, 20, 1)}, 4, "Soundex of 20"},
      {{Segment(1, 6, 1)}, 2, "Soundex of 6"},
      {{Segment(1, 20, 255)}, 4, "street address of 20"},
      {{Segment(1, 5, 0), Segment(2, 20, 1), Segment(3, 8, 0)}, 17, "text, Soundex, text"},
      {{Segment(1, 5, 0), Segment(0, 20, 0), Segment(3, 8, 0)}, 13, "an empty segment counts nothing"},
      {{Segment(1, 2, 1)}, -2, "Soundex of 2 falls below zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(DefinedKeyLength(c.segments), c.expected);
  }
}

// A layout ring built by hand: label, field, label, field ...
class ListIndexesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const struct {
      // Offsets count from 1 and the fields follow each other without gaps: 11 + 20 = 31, 31 + 15
      // = 46, 46 + 30 = 76.
      int offset, length;
    } fields[] = {{11, 20}, {31, 15}, {46, 30}, {76, 5}};  // last, first, street, ZIP
    for (const auto& f : fields) {
      DefinitionField label;
      label.Kind = kTextItem;
      label.Text = "Label";
      AppendScreenField(layout_, label);
      DefinitionField input;
      input.Kind = kInputItem;
      input.Length = static_cast<std::uint8_t>(f.length);
      input.FieldType = 1;
      input.RecordOffset = static_cast<std::int16_t>(f.offset);
      AppendScreenField(layout_, input);
    }
    entry_ = ListEntry{};
  }
  // Slots count from 1, the array from 0. Segments beyond those given keep their old values, so a
  // loop over several definitions has to reset entry_ first.
  void Define(int slot, std::vector<IndexSegment> segments) {
    for (std::size_t j = 0; j < segments.size(); ++j) entry_.IndexDefinitions[slot - 1][j] = segments[j];
  }

  DefinitionHeader layout_;
  ListEntry entry_;
};

TEST_F(ListIndexesTest, SegmentTableFollowsTheLayout) {
  Define(1, {Segment(1, 20, 0)});
  Define(2, {Segment(4, 5, 0), Segment(1, 4, 0)});
  Define(3, {Segment(3, 20, 255), Segment(2, 15, 1)});
  KeySegmentTable table;
  std::string problem;
  ASSERT_EQ(BuildKeySegmentTable(entry_, layout_, table, problem), IndexStatus::kOk) << problem;
  ASSERT_EQ(table.IndexCount, 3);
  const ListIndexKeys& zip = table.Indexes[1];
  ASSERT_EQ(zip.SegmentCount, 2);
  EXPECT_EQ(zip.Segments[0].RecordPosition, 76);
  EXPECT_EQ(zip.Segments[1].RecordPosition, 11);
  // Key positions count from 1 as well: the ZIP takes characters 1 to 5, so the last name starts
  // at 6, and the sum is 5 + 4 = 9.
  EXPECT_EQ(zip.Segments[1].KeyPosition, 6);
  EXPECT_EQ(zip.LengthSum, 9);
  EXPECT_EQ(table.Indexes[2].Segments[1].Kind, 1);
  // IndexKeyLength reads the global table, so the new one is put in place for the three checks and
  // the old one restored after them.
  const KeySegmentTable saved = BTree.ListKeySegments;
  BTree.ListKeySegments = table;
  EXPECT_EQ(IndexKeyLength(1), 20);
  EXPECT_EQ(IndexKeyLength(2), 9);
  // The street address and the Soundex code give 4 characters each, although the segments are
  // defined with 20 and 15.
  EXPECT_EQ(IndexKeyLength(3), 4 + 4);
  BTree.ListKeySegments = saved;
}

TEST_F(ListIndexesTest, DefinitionsThatCannotBeKeptAreRefused) {
  const struct {
    int slot;
    std::vector<IndexSegment> segments;
    const char* note;
  } cases[] = {
      {1, {Segment(1, 2, 1)}, "Soundex of 2: key length below zero"},
      {1, {Segment(1, 4, 1)}, "Soundex of 4: key length 0"},
      {1, {Segment(1, 20, 0), Segment(2, 15, 0)}, "35 characters"},
      {2, {Segment(1, 20, 0)}, "slot 2 used after an empty slot 1"},
      {1, {Segment(9, 5, 0)}, "field 9 not in the layout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    entry_ = ListEntry{};
    Define(c.slot, c.segments);
    KeySegmentTable table;
    std::string problem;
    EXPECT_EQ(BuildKeySegmentTable(entry_, layout_, table, problem), IndexStatus::kRefused);
    EXPECT_NE(problem, "");
    // A refusal leaves no half-built table behind, and problem says why.
    EXPECT_EQ(table.IndexCount, 0);
  }
}

TEST_F(ListIndexesTest, RecordKeysFollowTheRecord) {
  TempHome home;
  // The directory entry, the base path and the record screen's fields are program-wide, so they
  // are kept here and put back at the end for the tests that follow.
  const ListEntry saved_entry = ListDirectory.CurrentEntry;
  const std::string saved_base = ListDirectory.ListBasePath;
  BTree.OnIndexFailure = CountFailure;
  failures_reported = 0;
  Define(1, {Segment(1, 20, 0)});
  Define(2, {Segment(4, 5, 0)});
  ListDirectory.CurrentEntry = entry_;
  // Swapping lends the ring built in SetUp to the record screen and parks the screen's own ring in
  // layout_. The second swap at the end undoes it before layout_ is destroyed.
  std::swap(Screens.RecordScreen.FieldRing, layout_.FieldRing);
  ListDirectory.ListBasePath = "C:ATEST";

  ASSERT_EQ(OpenListIndexes(), IndexStatus::kOk);
  // Missing index files are made on opening. They hold just their header: 32 * 27 + 5 = 869 bytes
  // for a key length of 20 and 389 for 5. Slot 3 has no definition and gets no file.
  EXPECT_EQ(std::filesystem::file_size(home.Work("ATEST.ID1")), RecordSizeFor(20));
  EXPECT_EQ(std::filesystem::file_size(home.Work("ATEST.ID2")), RecordSizeFor(5));
  EXPECT_FALSE(std::filesystem::exists(home.Work("ATEST.ID3")));
  std::fill(ListDatabase.RecordBuffer.begin(), ListDatabase.RecordBuffer.end(), ' ');
  const std::string last = "SMITH", zip = "12345";
  // Field offset 11 counts from 1, so the last name begins at buffer index 10; likewise the ZIP at
  // offset 76 begins at index 75.
  std::copy(last.begin(), last.end(), ListDatabase.RecordBuffer.begin() + 10);
  std::copy(zip.begin(), zip.end(), ListDatabase.RecordBuffer.begin() + 75);
  ASSERT_EQ(UpdateRecordKeys(5, true), IndexStatus::kOk);
  std::uint32_t record = 0;
  EXPECT_EQ(FindIndexEntry(BTree.ListIndexFiles[0], record, BuildIndexKey(1)), IndexStatus::kOk);
  EXPECT_EQ(record, 5u);
  EXPECT_EQ(FindIndexEntry(BTree.ListIndexFiles[1], record, "12345"), IndexStatus::kOk);
  EXPECT_EQ(record, 5u);
  // The keys to take out are built from the record buffer, so it must still hold the record as it
  // was when its keys were added.
  ASSERT_EQ(UpdateRecordKeys(5, false), IndexStatus::kOk);
  EXPECT_EQ(FindIndexEntry(BTree.ListIndexFiles[1], record, "12345"), IndexStatus::kNotFound);
  EXPECT_EQ(CloseListIndexes(), IndexStatus::kOk);

  // An index cut short of its header is damaged, not missing: it is
  // reported and left as it is, never made again empty.
  std::filesystem::resize_file(home.Work("ATEST.ID2"), 100);
  // 100 bytes are fewer than the 389 of a header. The unchanged size below proves that opening did
  // not make the file anew, which would have lost its entries without notice.
  EXPECT_EQ(OpenListIndexes(), IndexStatus::kDamaged);
  EXPECT_EQ(failures_reported, 1);
  EXPECT_EQ(std::filesystem::file_size(home.Work("ATEST.ID2")), 100u);
  EXPECT_EQ(CloseListIndexes(), IndexStatus::kOk);
  failures_reported = 0;
  std::filesystem::remove(home.Work("ATEST.ID2"));

  // A definition that cannot be kept opens nothing.
  ListDirectory.CurrentEntry.IndexDefinitions[2][0] = Segment(2, 3, 1);
  EXPECT_EQ(OpenListIndexes(), IndexStatus::kRefused);
  EXPECT_NE(BTree.ListIndexRefusal, "");
  // Index 1 is well defined, yet it stays closed too: the definitions are checked as a whole
  // before a file is opened. The refusal is told through ListIndexRefusal and not through the
  // failure handler.
  EXPECT_FALSE(BTree.ListIndexFiles[0].Open);
  EXPECT_EQ(failures_reported, 0);

  ListDirectory.CurrentEntry = saved_entry;
  std::swap(Screens.RecordScreen.FieldRing, layout_.FieldRing);
  ListDirectory.ListBasePath = saved_base;
  // Opening filled this global table from the test's definitions; it is emptied so that they do
  // not outlast the test.
  BTree.ListKeySegments = KeySegmentTable{};
  BTree.OnIndexFailure = nullptr;
}

}  // namespace
