// The indexes of the active list: the key segment table built from the
// list entry and its layout, the .ID1 to .ID3 files opened or made, the
// record keys kept in step, and the list access error for a failed index.
#include <string>

#include "common/listdata/btree.h"
#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/listdata/fields.h"
#include "common/listdata/layout.h"

namespace {

// Field numbers count from 1, so 0 marks an empty segment; a slot whose first segment is empty
// counts as an empty index slot.
bool SegmentUsed(const IndexSegment& segment) { return segment.FieldNumber != 0; }

// Input field n of the layout (counting its input fields from 1), or null.
const DefinitionField* LayoutInputField(const DefinitionHeader& layout, int n) {
  // Walks the ring once, stopping back at its first node or at a null link. Text items are passed
  // without being counted: in a ring of text, input, text, input, n = 2 gives the fourth node.
  const DefinitionField* first = layout.FieldRing;
  if (first == nullptr || n < 1) return nullptr;
  int seen = 0;
  const DefinitionField* node = first;
  do {
    if (node->Kind == kInputItem && ++seen == n) return node;
    node = node->Next;
  } while (node != nullptr && node != first);
  return nullptr;
}

// These fields do count in the numbering of LayoutInputField, but BuildKeySegmentTable rejects
// them as parts of a key.
bool IsPseudoField(const DefinitionField& field) {
  return field.FieldType == kRecordNumberFieldType || field.FieldType == kAddedDateFieldType ||
         field.FieldType == kUpdatedDateFieldType;
}

// Clears the half-built table, so IndexCount is 0 after a refusal and the loops over the list's
// indexes do nothing.
IndexStatus Refuse(KeySegmentTable& table, std::string& problem, std::string text) {
  table = KeySegmentTable{};
  problem = std::move(text);
  return IndexStatus::kRefused;
}

}  // namespace

int DefinedKeyLength(std::span<const IndexSegment> segments) {
  int length = 0;
  for (const IndexSegment& segment : segments) {
    if (!SegmentUsed(segment)) continue;
    length += segment.SegmentLength;
    // A street or Soundex segment adds at most 4 to the key, however long its field part is:
    // length 10 gives 10 - 6 = 4, length 6 gives 6 - 4 = 2.
    if (segment.SegmentKind != 0) length -= std::max(4, segment.SegmentLength - 4);
  }
  return length;
}

// Gives for a built table what DefinedKeyLength gives for the entry's definition; the two
// reductions must stay alike, or the length checked differs from the length the file is opened
// with. An index outside 1 to IndexCount has length 0.
int IndexKeyLength(int k) {
  if (k < 1 || k > BTree.ListKeySegments.IndexCount) return 0;
  const ListIndexKeys& index = BTree.ListKeySegments.Indexes[static_cast<std::size_t>(k - 1)];
  int length = index.LengthSum;
  for (int i = 0; i < index.SegmentCount; ++i) {
    const KeySegmentSource& segment = index.Segments[static_cast<std::size_t>(i)];
    if (segment.Kind != 0) length -= std::max(4, segment.Length - 4);
  }
  return length;
}

// Copies the used slots into the table one after another. Slots must be filled from the first on
// without a gap, because the position in the table is also the number in the .ID file name.
IndexStatus BuildKeySegmentTable(const ListEntry& entry, const DefinitionHeader& layout, KeySegmentTable& table,
                                 std::string& problem) {
  table = KeySegmentTable{};
  problem.clear();
  bool gap = false;
  for (int slot = 1; slot <= kIndexSlots; ++slot) {
    const auto& definition = entry.IndexDefinitions[static_cast<std::size_t>(slot - 1)];
    const std::string name = "Index " + std::to_string(slot);
    if (!SegmentUsed(definition[0])) {
      gap = true;
      continue;
    }
    if (gap) return Refuse(table, problem, name + " follows an empty index slot");
    const int key_length = DefinedKeyLength(definition);
    if (key_length < 1 || key_length > kMaxKeyLength) {
      return Refuse(table, problem, name + " has a key length of " + std::to_string(key_length) + ", not 1 to 30");
    }
    // IndexCount goes up only after the whole slot has passed, so until then this points at the
    // entry being filled.
    ListIndexKeys& keys = table.Indexes[static_cast<std::size_t>(table.IndexCount)];
    int position = 1;
    for (const IndexSegment& segment : definition) {
      if (!SegmentUsed(segment)) continue;
      const DefinitionField* field = LayoutInputField(layout, segment.FieldNumber);
      if (field == nullptr || IsPseudoField(*field)) {
        return Refuse(table, problem, name + " names field " + std::to_string(segment.FieldNumber) +
                                          ", which the layout does not have");
      }
      const int length = segment.SegmentLength;
      // RecordOffset counts from 1: a segment of 10 at offset 1 takes the first 10 bytes, hence
      // the - 1 before the comparison with the buffer size.
      if (field->RecordOffset < 1 || field->RecordOffset - 1 + length > static_cast<int>(kRecordBufferSize)) {
        return Refuse(table, problem, name + " takes field " + std::to_string(segment.FieldNumber) +
                                          " beyond the record");
      }
      // Below 4 the reduction would exceed the segment itself: length 3 would add 3 - 4 = -1 to
      // the key.
      if (segment.SegmentKind != 0 && length < 4) {
        return Refuse(table, problem, name + " has a street or Soundex segment shorter than 4");
      }
      // Positions also count from 1 and use the full segment lengths: segments of 5 and 3 get
      // positions 1 and 6, and LengthSum becomes 8.
      keys.Segments[static_cast<std::size_t>(keys.SegmentCount++)] =
          KeySegmentSource{field->RecordOffset, position, length, segment.SegmentKind};
      position += length;
      keys.LengthSum += length;
    }
    ++table.IndexCount;
  }
  return IndexStatus::kOk;
}

// Needs the current entry, the active layout and ListBasePath in place. It stops at the first
// index that fails; files opened before it stay in ListIndexFiles until CloseListIndexes.
IndexStatus OpenListIndexes() {
  std::string problem;
  const IndexStatus built =
      BuildKeySegmentTable(ListDirectory.CurrentEntry, ActiveLayout(), BTree.ListKeySegments, problem);
  // Stored on success too, where it is empty and so wipes the reason of an earlier refusal.
  BTree.ListIndexRefusal = problem;
  if (built != IndexStatus::kOk) return built;
  if (BTree.OnIndexFailure == nullptr) BTree.OnIndexFailure = ReportIndexAccessError;
  for (int k = 1; k <= BTree.ListKeySegments.IndexCount; ++k) {
    IndexFile& file = BTree.ListIndexFiles[static_cast<std::size_t>(k - 1)];
    const std::string name = ListDirectory.ListBasePath + ".ID" + std::to_string(k);
    IndexStatus status = OpenIndexFile(file, name, IndexKeyLength(k), true);
    // A new file is made only when the old one could not be opened; with another failure the
    // existing file is left as it is and the status goes to the caller.
    if (status == IndexStatus::kNotOpen) status = MakeIndexFile(file, name, IndexKeyLength(k), true);
    if (status != IndexStatus::kOk) return status;
  }
  return IndexStatus::kOk;
}

// Goes on after a failure so that the remaining files are still closed, and reports the first
// failure.
IndexStatus CloseListIndexes() {
  IndexStatus first = IndexStatus::kOk;
  for (IndexFile& file : BTree.ListIndexFiles) {
    const IndexStatus status = CloseIndexFile(file);
    if (first == IndexStatus::kOk) first = status;
  }
  return first;
}

IndexStatus UpdateRecordKeys(std::uint32_t record, bool add) {
  IndexStatus first = IndexStatus::kOk;
  for (int k = 1; k <= BTree.ListKeySegments.IndexCount; ++k) {
    IndexFile& file = BTree.ListIndexFiles[static_cast<std::size_t>(k - 1)];
    // The record number is not passed on here, so the data BuildIndexKey reads must already be
    // that of this record; for a removal it must still hold the values the entry was inserted
    // with, or a different key is looked for.
    const std::string key = BuildIndexKey(k);
    const IndexStatus status = add ? InsertIndexEntry(file, record, key) : RemoveIndexEntry(file, record, key);
    if (first == IndexStatus::kOk) first = status;
  }
  return first;
}

void ReportIndexAccessError(IndexFile& file) {
  // CheckDataBaseAccess takes a DataFile, so a temporary one carries the index file's name. A
  // failure without an I/O code is given kIoDamagedIndex, since a result of 0 would not tell it
  // from success.
  DataFile shown;
  shown.Name = file.Name;
  ListDatabase.DataBaseIoResult = file.Failure.IoResult != 0 ? file.Failure.IoResult : kIoDamagedIndex;
  CheckDataBaseAccess(shown, file.Failure.Page);
}
