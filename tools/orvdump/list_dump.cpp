// A list's data file (.DAT) and index files (.ID1 to .ID3), record by record
// from the raw bytes. Neither file names its record size: it comes from the
// header's record total (record 0, offset 9), which the programs keep equal
// to the file's records. A damaged file shows as it lies: free-list links
// outside the file or in a loop, item counts and key lengths beyond their
// fields are named, not followed.
#include <algorithm>
#include <cstddef>
#include <set>
#include <string>

#include <fmt/format.h>

#include "common/listdata/btree.h"
#include "common/listdata/datafile.h"
#include "common/screen/dates.h"
#include "tools/orvdump/orvdump.h"

namespace {

// The extension must be passed in upper case with its dot, since the name is raised to upper case
// before the comparison. The size test refuses a file called just ".DAT", which has no list name
// in front.
bool HasExtension(std::string_view file_name, std::string_view extension) {
  const std::string name = UpperBaseName(file_name);
  return name.size() > extension.size() && name.ends_with(extension);
}

// For links and status values, where the largest 3-byte number means that nothing follows.
std::string Int3Text(std::uint32_t value) {
  return value == kInt3None ? std::string("none (FFFFFFh)") : fmt::format("{}", value);
}

// ReadHeader fills this by position, so the members must stay in the order of the four 3-byte
// numbers on disk.
struct RecordFileHeader {
  std::uint32_t free_head, free_count, root, total;
};

// Record 0's first 12 bytes; all zero for a file shorter than that.
RecordFileHeader ReadHeader(ConstBytes bytes) {
  if (bytes.size() < 12) return {};
  return {GetInt3(bytes, 0), GetInt3(bytes, 3), GetInt3(bytes, 6), GetInt3(bytes, 9)};
}

// Only the free-list head goes through Int3Text; the other three print as plain numbers. The
// root's label is padded to 18 so that its value lines up with the rest.
std::string HeaderText(const RecordFileHeader& h, std::string_view root_name) {
  return fmt::format("record 0: header\n  FreeListHead       {}\n  FreeRecordCount    {}\n  {:<18} {}\n"
                     "  StoredRecordTotal  {}\n",
                     Int3Text(h.free_head), h.free_count, root_name, h.root, h.total);
}

// The record size the header's total gives, or 0 (with the reason in `why`)
// when it cannot be right.
std::size_t RecordSizeOf(ConstBytes bytes, const RecordFileHeader& h, std::string& why) {
  // Tested before the total, so a file too short for any record gets this reason and not one about
  // its record total.
  if (bytes.size() < kMinRecordSize) {
    why = fmt::format("{} bytes: shorter than a header", bytes.size());
    return 0;
  }
  // The zero test must come first, as the other two divide by the total. A file of 1280 bytes with
  // total 10 gives 128 bytes a record, while total 9 is refused because two bytes would be left
  // over.
  if (h.total == 0 || bytes.size() % h.total != 0 || bytes.size() / h.total < kMinRecordSize) {
    why = fmt::format("the header's record total {} does not divide the file's {} bytes into records",
                      h.total, bytes.size());
    return 0;
  }
  return bytes.size() / h.total;
}

// The free list from its head, bounded by the file: "4, 2, end (2 records,
// as counted)".
std::string FreeListText(ConstBytes bytes, std::size_t record_size, const RecordFileHeader& h,
                         std::set<std::uint32_t>& free) {
  // The set serves twice: here it detects a link already visited, and afterwards the caller asks
  // it which records are free. It must come in empty, or old numbers would look like a loop. As
  // each accepted link is new and below the total, the walk ends even in a damaged file.
  std::string text;
  std::uint32_t n = h.free_head;
  while (n != kInt3None) {
    // Record 0 is the header and can never be free, so a link to it is as wrong as one past the
    // end.
    if (n == 0 || n >= h.total) {
      text += fmt::format("{} (outside the file)", n);
      break;
    }
    // With 4 linking to 2 and 2 back to 4 the text reads "4, 2, 4 again (a loop)", and the count
    // stays at 2 records.
    if (!free.insert(n).second) {
      text += fmt::format("{} again (a loop)", n);
      break;
    }
    text += fmt::format("{}, ", n);
    // A free record keeps the next link in its first three bytes. The read stays in the file
    // because n is below the total and the record size is the file size divided by that total.
    n = GetInt3(bytes, n * record_size);
    if (n == kInt3None) text += "end";
  }
  if (h.free_head == kInt3None) text = "empty";
  const std::string count = free.size() == h.free_count ? "as counted"
                                                        : fmt::format("the header counts {}", h.free_count);
  return fmt::format("free list: {} ({} record{}, {})\n", text, free.size(), free.size() == 1 ? "" : "s", count);
}

// The raw word follows the date in hex, so a value that makes no sensible date can still be read.
std::string DosDateValue(std::uint16_t packed) {
  return packed == 0 ? std::string("none") : fmt::format("{} ({:04X}h)", DosDateText(packed), packed);
}

// The record's bytes after its header, trailing blanks and zeros left out.
std::string RecordText(ConstBytes record) {
  // The record must be at least as long as its header, or the unsigned subtraction would wrap.
  std::string text(reinterpret_cast<const char*>(record.data()) + kListRecordHeaderSize,
                   record.size() - kListRecordHeaderSize);
  // The length 2 is needed: without it the string would end at the zero byte and only blanks would
  // be trimmed.
  const std::size_t end = text.find_last_not_of(std::string(" \0", 2));
  text.resize(end == std::string::npos ? 0 : end + 1);
  return QuotedText(text);
}

// A blank shows as 20h, not as a quoted space.
std::string ChangeCodeText(std::uint8_t code) {
  return code > ' ' && code < 0x7F ? fmt::format("'{}'", static_cast<char>(code)) : fmt::format("{:02X}h", code);
}

}  // namespace

// The size is ignored, so a damaged file of any length still reaches the dump, which then says
// what is wrong with it.
bool IsListDataFile(std::string_view file_name, std::size_t) { return HasExtension(file_name, ".DAT"); }

std::string DumpListDataFile(ConstBytes bytes) {
  const RecordFileHeader h = ReadHeader(bytes);
  std::string why;
  // Below 12 bytes the header reads as all zeros, so RecordSizeOf is not asked and `why` stays
  // empty for the message below.
  const std::size_t size = bytes.size() >= 12 ? RecordSizeOf(bytes, h, why) : 0;
  if (size == 0) {
    if (why.empty()) why = fmt::format("{} bytes: shorter than a header", bytes.size());
    std::string text = fmt::format("data file: {}\n", why);
    if (bytes.size() >= 12) text += HeaderText(h, "StoredRootPage");
    return text;
  }
  std::string text = fmt::format("data file: {} bytes, {} records of {} bytes\n", bytes.size(), h.total, size);
  text += HeaderText(h, "StoredRootPage");
  std::set<std::uint32_t> free;
  text += FreeListText(bytes, size, h, free);
  // Starts at 1 because record 0 is the header, already printed.
  for (std::uint32_t n = 1; n < h.total; ++n) {
    const ConstBytes record = bytes.subspan(n * size, size);
    // The same three bytes hold the status of a record in use and the link of a free one. Any
    // value other than the active and hidden marks is therefore read as a link, and the set tells
    // whether the chain really reaches that record.
    const std::uint32_t status = GetInt3(record, 0);
    if (status == kRecordActive || status == kRecordHidden) {
      const ListRecordHeader r = DecodeListRecordHeader(record);
      text += fmt::format("record {}: {}, change {}, added {}, changed {}\n  {}\n", n,
                          status == kRecordActive ? "active" : "hidden", ChangeCodeText(r.ChangeCode),
                          DosDateValue(r.AddedDate), DosDateValue(r.ChangedDate), RecordText(record));
    } else {
      text += fmt::format("record {}: free, next {}{}\n", n, Int3Text(status),
                          free.count(n) != 0 ? "" : "  (not on the free list)");
    }
  }
  return text;
}

bool IsListIndexFile(std::string_view file_name, std::size_t) {
  return HasExtension(file_name, ".ID1") || HasExtension(file_name, ".ID2") || HasExtension(file_name, ".ID3");
}

std::string DumpListIndexFile(ConstBytes bytes) {
  const RecordFileHeader h = ReadHeader(bytes);
  std::string why;
  const std::size_t size = bytes.size() >= 12 ? RecordSizeOf(bytes, h, why) : 0;
  // 32 x (key length + 7) + 5 bytes a page.
  const int key_length = size > 5 && (size - 5) % kPageItems == 0 ? static_cast<int>((size - 5) / kPageItems) - 7 : 0;
  // Key length 0 stands for a page size that fits no key. Pages of 549 bytes give (549 - 5) / 32 -
  // 7 = 10, which passes; 229 bytes give 0 and are refused.
  if (size == 0 || key_length < 1 || key_length > kMaxKeyLength) {
    if (why.empty() && bytes.size() < 12) why = fmt::format("{} bytes: shorter than a header", bytes.size());
    if (why.empty()) why = fmt::format("pages of {} bytes fit no key length from 1 to 30", size);
    std::string text = fmt::format("index file: {}\n", why);
    if (bytes.size() >= 12) text += HeaderText(h, "StoredRootPage");
    return text;
  }
  std::string text = fmt::format("index file: {} bytes, {} records of {} bytes, key length {}\n", bytes.size(),
                                 h.total, size, key_length);
  text += HeaderText(h, "StoredRootPage");
  std::set<std::uint32_t> free;
  // Has to run before the pages are printed: unlike a data record, a page is recognised as free
  // only by being in this set.
  text += FreeListText(bytes, size, h, free);
  const std::size_t first = IndexItemsOffset(key_length);
  const std::size_t item_size = static_cast<std::size_t>(key_length) + 7;
  for (std::uint32_t n = 1; n < h.total; ++n) {
    const ConstBytes page = bytes.subspan(n * size, size);
    if (free.count(n) != 0) {
      text += fmt::format("page {}: free, next {}\n", n, Int3Text(GetInt3(page, 0)));
      continue;
    }
    // A page starts with the item count in byte 0 and the leftmost child in bytes 1-3. Page 0 is
    // the header and cannot be a child, so a leftmost child of 0 marks a leaf.
    const int count = page[0];
    const std::uint32_t leftmost = GetInt3(page, 1);
    text += fmt::format("page {}: {}{}, {} item{}", n, leftmost == 0 ? "leaf" : "inner",
                        n == h.root ? " (root)" : "", count, count == 1 ? "" : "s");
    if (leftmost != 0) text += fmt::format(", leftmost child {}", leftmost);
    if (count > kPageItems) text += fmt::format("  (item count above {}: no item shown)", kPageItems);
    text += '\n';
    // A page has room for kPageItems items; with a larger count the loop prints none, as it would
    // read past the page.
    for (int i = 0; i < count && count <= kPageItems; ++i) {
      // An item is a 3-byte record number, a 3-byte right child, a length byte and the key. With
      // key length 10 an item takes 17 bytes, so the third starts 34 bytes after the first.
      const std::size_t at = first + static_cast<std::size_t>(i) * item_size;
      const std::size_t length = page[at + 6];
      const std::size_t shown = std::min<std::size_t>(length, static_cast<std::size_t>(key_length));
      text += fmt::format("  {:2} {} record {}", i + 1,
                          QuotedText(std::string_view(reinterpret_cast<const char*>(page.data() + at + 7), shown)),
                          GetInt3(page, at));
      if (leftmost != 0) text += fmt::format(" right child {}", GetInt3(page, at + 3));
      if (length > shown) text += fmt::format("  (length byte {} beyond the key length)", length);
      text += '\n';
    }
  }
  return text;
}
