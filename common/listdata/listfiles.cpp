/*
 * Finds and deletes the files of a list, removes entries from the list directory, and purges a
 * layout with the definitions made for it. Searches read the directory record by record; removals
 * change an image in memory, which then replaces the file. A layout purge starts with
 * StartLayoutPurge, takes PurgeLayoutDefinitions once for each kind and RenumberLayoutsAbove once,
 * and ends with FinishLayoutPurge; until then the files on disk stay as they were. The last part
 * formats the directory listing.
 */
#include "common/listdata/listfiles.h"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "common/screen/dates.h"
#include "common/screen/definitions.h"
#include "common/screen/errorhandler.h"
#include "common/screen/fileunit.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "platform/dos.h"

// DeleteListFiles removes whatever matches here, so a new pattern widens what is deleted, and an
// extension that no pattern covers stays on the disk.
const std::array<std::string_view, 32> kListFileExtensions = {
    // data, indexes, status, sort order and the list's own reports
    "DAT", "ID?", "INF", "SRT", "ASC", "RTX", "CAS", "DST", "NZN", "3D?", "HID",
    // presort hand-over files, presort selection, postage statements (.Pnn)
    "PRE", "PPF", "SCK", "ORD", "PS?", "P??", "2C0", "BMC", "AAD",
    // presort work files and leftovers
    "$$$", "NST", "PCK", "LFT", "LZ4", "IST", "0??", "5DG", "TOT", "CPK", "CPP", "XXX"};

namespace {

// The list entry's definition number of a kind, as a reference to read and
// change; the transfer saveset is a byte.
struct DefinitionRef {
  // At most one of the two pointers is set. With neither, Get gives -1 and Set does nothing.
  std::int16_t* number = nullptr;
  std::uint8_t* byte = nullptr;
  // A byte marked as "none" comes back as 255, not as -1.
  [[nodiscard]] int Get() const { return number ? *number : byte ? static_cast<int>(*byte) : -1; }
  void Set(int value) const {
    if (number) *number = static_cast<std::int16_t>(value);
    // A byte has no "none": a value no saveset directory reaches stands for it.
    if (byte) *byte = static_cast<std::uint8_t>(value < 0 ? 0xFF : value);
  }
};

// "LAY" has no reference here: the layout number of an entry is changed by RenumberLayoutsAbove.
DefinitionRef RefOfKind(ListEntry& entry, std::string_view kind) {
  if (kind == "LAB") return {&entry.LabelDefinition, nullptr};
  if (kind == "RPT") return {&entry.ReportDefinition, nullptr};
  if (kind == "FRM") return {&entry.FormDefinition, nullptr};
  if (kind == "SEL") return {&entry.SelectionSet, nullptr};
  if (kind == "TRN") return {nullptr, &entry.TransferFormat};
  if (kind == "TTL") return {&entry.TitleDefinition, nullptr};
  return {};
}

// Reads, changes and writes back every entry of the directory.
void ForEachListEntry(const std::function<bool(ListEntry&)>& change) {
  // Entries count from 1, since record 0 is the directory header.
  for (int n = 1; n <= ListDirectory.DirHeader.ListCount; ++n) {
    DirectoryRecordBytes bytes{};
    if (const DirectoryStatus status = ReadDirectoryRecord(n, bytes); !status.ok()) {
      (void)AppendErrorHistoryLine(status.text);
      RunError(kRunErrorDiskRead);
    }
    ListEntry entry{};
    DecodeListEntry(bytes, entry);
    // A callback that answers false only looks: nothing is written for that entry.
    if (!change(entry)) continue;
    EncodeListEntry(entry, bytes);
    if (const DirectoryStatus status = WriteDirectoryRecord(n, bytes); !status.ok()) {
      (void)AppendErrorHistoryLine(status.text);
      RunError(kRunErrorDiskWrite);
    }
  }
}

// "C:\LISTS\BCLUB" gives "BCLUB".
std::string NamePart(std::string_view base) {
  const std::size_t cut = base.find_last_of(":\\");
  return std::string(cut == std::string_view::npos ? base : base.substr(cut + 1));
}

// Keeps the separator, so a file name can be put straight behind it: "C:\LISTS\BCLUB" gives
// "C:\LISTS\". Without a separator it is empty, which means the current directory.
std::string DirectoryOf(std::string_view base) {
  const std::size_t cut = base.find_last_of(":\\");
  return std::string(cut == std::string_view::npos ? std::string_view{} : base.substr(0, cut + 1));
}

// The stub "X." makes file names of both the pattern and the extension, the form the wildcard
// match works on: "X.PS1" matches "X.PS?".
bool ExtensionBelongs(std::string_view extension) {
  const std::string name = "X." + std::string(extension);
  return std::any_of(kListFileExtensions.begin(), kListFileExtensions.end(), [&name](std::string_view pattern) {
    return MatchDosWildcard("X." + std::string(pattern), name);
  });
}

// One definition file pair as records.
struct DefinitionPair {
  // A header's FirstField and a field's NextRecord are indexes from 0 into `fields`.
  std::vector<std::array<std::uint8_t, kDefinitionHeaderSize>> headers;
  std::vector<std::array<std::uint8_t, kDefinitionFieldSize>> fields;
};

template <std::size_t N>
std::vector<std::array<std::uint8_t, N>> SplitRecords(const std::string& bytes) {
  // The division drops an incomplete record at the end: 250 bytes at N = 100 give 2 records.
  std::vector<std::array<std::uint8_t, N>> records(bytes.size() / N);
  for (std::size_t i = 0; i < records.size(); ++i) std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * N), N, records[i].begin());
  return records;
}

template <std::size_t N>
std::string JoinRecords(const std::vector<std::array<std::uint8_t, N>>& records) {
  std::string bytes;
  bytes.reserve(records.size() * N);
  for (const auto& record : records) bytes.append(reinterpret_cast<const char*>(record.data()), N);
  return bytes;
}

// The records of a definition's chain from `first`, followed while they
// stay in the file and do not come round to a record already taken.
std::vector<int> ChainRecords(const DefinitionPair& pair, int first) {
  // A ring 4, 5, 6 and back to 4 gives {4, 5, 6}; a first record of -1 gives an empty chain.
  std::vector<int> chain;
  if (first < 0 || first >= static_cast<int>(pair.fields.size())) return chain;
  // Ends a damaged chain that runs back into its middle, which the test against `first` alone
  // would follow for ever.
  std::vector<bool> seen(pair.fields.size(), false);
  for (int r = first; r >= 0 && r < static_cast<int>(pair.fields.size()) && !seen[static_cast<std::size_t>(r)];) {
    seen[static_cast<std::size_t>(r)] = true;
    chain.push_back(r);
    r = DecodeDefinitionField(pair.fields[static_cast<std::size_t>(r)]).NextRecord;
    if (r == first) break;
  }
  return chain;
}

// The whole list directory as records: the header, the entries and any
// record left behind ListCount. A directory that cannot be read whole ends
// the program through the run-time error handler.
std::vector<DirectoryRecordBytes> ReadDirectoryImage() {
  std::string bytes;
  if (const int err = ReadWholeDosFile(kListDirectoryFile, bytes); err != kDosOk || bytes.size() < kDirectoryRecordSize) {
    (void)AppendErrorHistoryLine(std::string(kListDirectoryFile) + " cannot be read whole");
    RunError(kRunErrorDiskRead);
  }
  std::vector<DirectoryRecordBytes> image = SplitRecords<kDirectoryRecordSize>(bytes);
  // One more than ListCount, for the header record. The max keeps a negative count from becoming a
  // huge unsigned size.
  const std::size_t count = static_cast<std::size_t>(std::max<int>(ListDirectory.DirHeader.ListCount, 0)) + 1;
  // A file shorter than its count is filled with zero records: with ListCount 5 and 4 records
  // read, the image grows to 6. Longer files keep their extra records.
  if (image.size() < count) image.resize(count, DirectoryRecordBytes{});
  return image;
}

// Changes the entries 1 to ListCount of the image; `change` answers
// whether it changed the entry.
void ForEachImageEntry(std::vector<DirectoryRecordBytes>& image, const std::function<bool(ListEntry&)>& change) {
  // Record 0 and the records behind ListCount are passed by.
  for (std::size_t n = 1;
       n < image.size() && n <= static_cast<std::size_t>(std::max<int>(ListDirectory.DirHeader.ListCount, 0)); ++n) {
    ListEntry entry{};
    DecodeListEntry(image[n], entry);
    // Changes the image only; the disk sees it when the image is handed to ReplaceAsUnit.
    if (change(entry)) EncodeListEntry(entry, image[n]);
  }
}

// The records are copied into the replacement here, so the image must be final by now.
FileReplacement DirectoryReplacement(const std::vector<DirectoryRecordBytes>& image) {
  return {std::string(kListDirectoryFile), JoinRecords(image)};
}

// The files of the set take their places as one unit (the directory's
// handle is closed first, so later records go to the new file).
void ReplaceAsUnit(const std::vector<FileReplacement>& files) {
  // `files` must not be empty, since the error line below names its first file.
  CloseListDirectory();
  if (const int err = ReplaceFilesAsUnit(files); err != kDosOk) {
    (void)AppendErrorHistoryLine(fmt::format("{}: {}", files.front().name, DosErrorText(err)));
    RunError(kRunErrorDiskWrite);
  }
}

std::string Cut(std::string_view text, std::size_t width) { return PadRight(text, static_cast<int>(width), ' '); }

}  // namespace

// --- the files of a list -------------------------------------------------------------

std::string ListFileBase(const ListEntry& entry) { return BuildDataFileName(entry); }

std::vector<std::string> FindListFiles(std::string_view base) {
  std::vector<std::string> files;
  const std::string name = UpperCase(NamePart(base));
  // An empty name would equal the part before the dot in a name such as ".DAT". A base with
  // wildcards is refused rather than widened, because DeleteListFiles deletes what is returned.
  if (name.empty() || name.find_first_of("*?") != std::string::npos) return files;
  const std::string directory = DirectoryOf(base);
  std::vector<DosDirEntry> found;
  // A search that fails looks the same to the caller as a list without files.
  if (FindDosFiles(directory + "*.*", 0, found) != kDosOk) return files;
  for (const DosDirEntry& entry : found) {
    const std::size_t dot = entry.name.find_last_of('.');
    // The whole name must be equal, so the list BCLUB does not take in BCLUB2.DAT.
    if (dot == std::string::npos || UpperCase(entry.name.substr(0, dot)) != name) continue;
    if (ExtensionBelongs(entry.name.substr(dot + 1))) files.push_back(directory + entry.name);
  }
  return files;
}

int DeleteListFiles(std::string_view base) {
  int deleted = 0;
  for (const std::string& file : FindListFiles(base)) {
    // A file that cannot be deleted is left out of the count and the rest are still tried, so a
    // count below the number found tells that files remain.
    if (DeleteDosFile(file) == kDosOk) ++deleted;
  }
  return deleted;
}

// --- the directory ---------------------------------------------------------------------

void RemoveListEntry(int n) {
  // Read before ListCount goes down, because the image is sized by that count.
  std::vector<DirectoryRecordBytes> image = ReadDirectoryImage();
  const int count = ListDirectory.DirHeader.ListCount;
  // A number outside the directory removes nothing, yet the active list is still cleared and the
  // file rewritten.
  if (n >= 1 && n <= count) {
    // With 5 entries and n = 3, entry 4 moves to 3 and 5 to 4. Record 5 keeps its old bytes but
    // now lies behind ListCount.
    for (int k = n + 1; k <= count && static_cast<std::size_t>(k) < image.size(); ++k) image[static_cast<std::size_t>(k - 1)] = image[static_cast<std::size_t>(k)];
    ListDirectory.DirHeader.ListCount = static_cast<std::int16_t>(count - 1);
  }
  // The entries above n have new numbers, so the old active number could name another list.
  ListDirectory.DirHeader.ActiveList = 0;
  // Must follow both changes to DirHeader so that record 0 carries them.
  image[0] = DirectoryHeaderRecord();
  ReplaceAsUnit({DirectoryReplacement(image)});
}

bool LayoutInUse(int layout) {
  bool used = false;
  // The callback answers false, so the directory is only read.
  ForEachListEntry([&](ListEntry& entry) {
    used = used || entry.LayoutNumber == layout;
    return false;
  });
  return used;
}

int SearchListByDescription(std::string_view text, int from) {
  // Upper case on both sides makes the search blind to case.
  const std::string wanted = UpperCase(text);
  const std::size_t star = wanted.find('*');
  // Text behind the "*" is ignored: "CLUB*" finds any description that begins with CLUB, and "*"
  // alone finds entry `from` itself. Without a star the whole description must be equal.
  const std::string key = star == std::string::npos ? wanted : wanted.substr(0, star);
  int found = 0;
  int n = 0;
  ForEachListEntry([&](ListEntry& entry) {
    ++n;
    // `from` is included in the search; once there is a hit, later entries are read but not
    // compared.
    if (found != 0 || n < from) return false;
    std::string description = UpperCase(entry.Description.Text());
    if (star != std::string::npos) description = description.substr(0, key.size());
    if (description == key) found = n;
    return false;
  });
  return found;
}

// --- definitions of a layout ---------------------------------------------------------------

LayoutPurge StartLayoutPurge(int layout) {
  LayoutPurge purge;
  purge.layout = layout;
  // FinishLayoutPurge writes this copy over the directory file, so a directory change saved in
  // between would be lost.
  purge.directory = ReadDirectoryImage();
  return purge;
}

// Copies the definitions of one kind into a new file pair without those of the purged layout, and
// corrects the numbers in the directory image. Call it once per kind: the disk still holds the old
// pair, so a second call would shift the entries' numbers again.
bool PurgeLayoutDefinitions(LayoutPurge& purge, std::string_view kind) {
  const int layout = purge.layout;
  const std::string header_name = "QV86." + std::string(kind);
  const std::string field_name = "QV86FLD." + std::string(kind);
  std::string header_bytes, field_bytes;
  // False leaves the purge as it was: nothing has been queued and no entry changed.
  if (ReadWholeDosFile(header_name, header_bytes) != kDosOk || ReadWholeDosFile(field_name, field_bytes) != kDosOk)
    return false;
  DefinitionPair old_pair{SplitRecords<kDefinitionHeaderSize>(header_bytes), SplitRecords<kDefinitionFieldSize>(field_bytes)};
  DefinitionPair new_pair;
  const bool layouts = kind == "LAY";
  // new_number[i]: the record definition i has in the new file, -1 dropped.
  std::vector<int> new_number(old_pair.headers.size(), -1);
  for (std::size_t i = 0; i < old_pair.headers.size(); ++i) {
    DefinitionHeader header = DecodeDefinitionHeader(old_pair.headers[i]);
    // A layout is known by its position in the header file, the other kinds by the layout number
    // in their header.
    const bool drop = layouts ? static_cast<int>(i) == layout : header.LayoutNumber == layout;
    if (drop) continue;
    // The layouts behind the purged one move up a record: with layout 3 gone, a definition of
    // layout 5 now belongs to 4.
    if (header.LayoutNumber > layout) header.LayoutNumber = static_cast<std::int16_t>(header.LayoutNumber - 1);
    // Only fields reached through a kept chain are copied, so records that no definition uses
    // disappear from the new file.
    const std::vector<int> chain = ChainRecords(old_pair, header.FirstField);
    const int first = static_cast<int>(new_pair.fields.size());
    for (std::size_t k = 0; k < chain.size(); ++k) {
      DefinitionField field = DecodeDefinitionField(old_pair.fields[static_cast<std::size_t>(chain[k])]);
      // The fields of a chain now stand side by side and the last points back to the first: three
      // fields from record 10 get 11, 12 and 10.
      field.NextRecord = static_cast<std::int16_t>(k + 1 < chain.size() ? first + static_cast<int>(k) + 1 : first);
      std::array<std::uint8_t, kDefinitionFieldSize> bytes{};
      EncodeDefinitionField(field, bytes);
      new_pair.fields.push_back(bytes);
    }
    header.FirstField = static_cast<std::int16_t>(chain.empty() ? -1 : first);
    // Encode writes Deleted as it stands; a deleted definition stays deleted.
    std::array<std::uint8_t, kDefinitionHeaderSize> bytes{};
    EncodeDefinitionHeader(header, bytes);
    // Taken before the push, when the size is the index the header is about to get.
    new_number[i] = static_cast<int>(new_pair.headers.size());
    new_pair.headers.push_back(bytes);
  }

  purge.files.push_back({header_name, JoinRecords(new_pair.headers)});
  purge.files.push_back({field_name, JoinRecords(new_pair.fields)});
  // A layout's new place concerns the entries' LayoutNumber, which RenumberLayoutsAbove handles.
  if (!layouts) {
    ForEachImageEntry(purge.directory, [&](ListEntry& entry) {
      const DefinitionRef ref = RefOfKind(entry, kind);
      const int number = ref.Get();
      // Leaves entries without a definition, with a number beyond the file, or whose number stays
      // the same.
      if (number < 0 || number >= static_cast<int>(new_number.size()) || new_number[static_cast<std::size_t>(number)] == number)
        return false;
      // If definitions 1 and 3 of 0 to 4 are dropped, the map is 0, -1, 1, -1, 2: an entry using 4
      // now uses 2, and one using 3 has none.
      ref.Set(new_number[static_cast<std::size_t>(number)]);
      return true;
    });
  }
  return true;
}

void RenumberLayoutsAbove(LayoutPurge& purge) {
  ForEachImageEntry(purge.directory, [layout = purge.layout](ListEntry& entry) {
    // Entries without a layout have a negative number and stay so. An entry still on the purged
    // layout also keeps its number, which then names the layout that moved into its place;
    // LayoutInUse finds such entries beforehand.
    if (entry.LayoutNumber <= layout) return false;
    entry.LayoutNumber = static_cast<std::int16_t>(entry.LayoutNumber - 1);
    return true;
  });
}

void FinishLayoutPurge(LayoutPurge& purge) {
  // The directory goes last in the journal: its layout and definition
  // numbers name records of the new pairs.
  purge.files.push_back(DirectoryReplacement(purge.directory));
  // Definition pairs and directory go in together, so that no entry is left pointing into a pair
  // of the other numbering.
  ReplaceAsUnit(purge.files);
  // Empties the purge; another one has to begin with StartLayoutPurge.
  purge = LayoutPurge{};
}

// --- the directory listing ---------------------------------------------------------------

std::vector<std::string> DirectoryListingHeadings(int width) {
  std::vector<std::string> lines;
  // The top line exists only from width 80 up, so a narrower listing has two heading lines instead
  // of three.
  if (width == 80) lines.push_back(std::string(53, ' ') + "Number of Names   Record");
  if (width > 80) lines.push_back(std::string(53, ' ') + "Number of Names   Record   Date");
  std::string columns = "List Description              Drive  Grp  List Name  Active ";
  if (width >= 80) columns += "  Deleted  Length";
  if (width > 118) columns += "  Created  Author";
  lines.push_back(columns);
  lines.push_back("   Layout Name                  Compatibility Index");
  return lines;
}

std::array<std::string, 2> DirectoryListingLines(const ListEntry& entry, std::string_view layout_title,
                                                 std::string_view state, int width) {
  // With numbers that fit their columns this part is 58 characters long, and 75 with the deleted
  // count and record length.
  std::string first = Cut(entry.Description.Text(), 30) + "  " + std::string(1, entry.DataDrive) + "     " +
                      std::string(1, entry.GroupChar) + "   " + Cut(entry.ListName.Text(), 7) + " " +
                      IntToStrWidth(static_cast<int>(entry.RecordCount.Value()), 8);
  if (width >= 80) {
    first += IntToStrWidth(static_cast<int>(entry.DeletedCount.Value()), 8) + "     " + IntToStrWidth(entry.RecordLength, 4);
  }
  if (width > 87) {
    // Fills the 75 characters to 79, so that the date starts at the same column in each line.
    first = PadRight(first, 79, ' ');
    DateRecord created;
    DayNumberToDate(static_cast<std::uint16_t>(entry.CreatedDay), created);
    first += entry.CreatedDay > 0 ? DateToText(created) + " " : std::string("?\?/?\?/?\? ");
  }
  if (width > 118) first += Cut(entry.Author.Text(), 30);
  std::string second;
  // Without a layout, the title and state passed in are not used.
  if (entry.LayoutNumber < 0) {
    second = "   <No Layout Defined>";
  } else {
    // The layout number follows at a fixed column, behind 39 characters of indented title.
    second = PadRight("   " + std::string(layout_title), 39, ' ') + IntToStrWidth(entry.LayoutNumber, 3);
    if (!state.empty()) {
      // Trim works in place and a view cannot be changed, so it gets a copy.
      std::string text(state);
      Trim(text);
      second += "  " + text;
    }
  }
  return {first, second};
}
