#include "common/listdata/datafile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/listdata/btree.h"
#include "common/listdata/dbase.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/screen/dates.h"
#include "common/screen/dosservices.h"
#include "common/screen/errorhandler.h"
#include "common/screen/fieldmap.h"
#include "common/screen/numbers.h"
#include "common/screen/progress.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "platform/terminal.h"

namespace {

// The disk usage bar is redrawn each time the appended record number is a
// multiple of this.
constexpr std::uint32_t kDiskBarRecordStep = 1000;

// The unit's work buffer: header records, free-list reads.
std::array<std::uint8_t, kRecordBufferSize> work_buffer{};

std::uint32_t RecordSizeFor(std::uint32_t record_length) { return std::max(record_length, kMinRecordSize); }

// Byte offset of record n; false when n has no place in the file's addressing.
bool RecordOffset(const DataFile& file, std::uint32_t n, std::uint64_t& offset) {
  if (file.Dbase) {
    if (n == 0) return false;
    offset = file.DbaseHeaderLength + std::uint64_t{n - 1} * file.RecordSize;
  } else {
    offset = std::uint64_t{n} * file.RecordSize;
  }
  return true;
}

// Sets the I/O result and, when it is not 0, takes the list access error path.
void Check(const DataFile& file, std::uint32_t record, int result) {
  ListDatabase.DataBaseIoResult = result;
  if (result != 0) CheckDataBaseAccess(file, record);
}

// --- write-behind -------------------------------------------------------------------

// Files that hold records not yet written; the end of the program writes them.
std::vector<DataFile*> files_behind;

bool IsPending(const DataFile& file, std::uint32_t n) {
  return file.PendingCount > 0 && n >= file.PendingFirst && n - file.PendingFirst < file.PendingCount;
}

// Takes the kept records off the file (so that a failure met while writing
// them, which ends the program, does not write them again) and writes them.
int WriteKeptRecords(DataFile& file, std::uint32_t& first) {
  first = file.PendingFirst;
  std::vector<std::uint8_t> bytes;
  bytes.swap(file.PendingBytes);
  const std::size_t size = std::size_t{file.PendingCount} * file.RecordSize;
  file.PendingCount = 0;
  file.PendingFirst = 0;
  std::erase(files_behind, &file);
  if (size == 0) return 0;
  const int result = WriteDosFile(file.Handle, std::uint64_t{first} * file.RecordSize, bytes.data(), size);
  // The block is kept for the next run of additions.
  bytes.clear();
  file.PendingBytes.swap(bytes);
  return result;
}

void WritePendingRecords(DataFile& file) {
  if (file.PendingCount == 0) return;
  std::uint32_t first = 0;
  const int result = WriteKeptRecords(file, first);
  Check(file, first, result);
}

// At the end of the program, also through the access error: the list
// access error cannot run any more, so a failure gets its ERROR.HST line.
void WritePendingRecordsAtExit() {
  const std::vector<DataFile*> files = files_behind;
  for (DataFile* file : files) {
    std::uint32_t first = 0;
    const int result = WriteKeptRecords(*file, first);
    if (result != 0) (void)AppendErrorHistoryLine(AccessErrorHistoryLine(result, first, file->Name, Windows.HelpTopicName));
  }
}

// Keeps record n, appended at the end of the file, when write-behind is on;
// false when it must be written now.
bool KeepAppendedRecord(DataFile& file, std::uint32_t n, ConstBytes buffer) {
  if (!file.WriteBehind || file.Dbase || n == 0) return false;
  const std::size_t size = file.RecordSize;
  if (IsPending(file, n)) {
    std::copy_n(buffer.begin(), size, file.PendingBytes.begin() + std::ptrdiff_t(std::size_t{n - file.PendingFirst} * size));
    return true;
  }
  const bool next = file.PendingCount == 0 ? n == file.PendingFirst : n == file.PendingFirst + file.PendingCount;
  if (!next || n + 1 != file.RecordTotal) return false;
  if ((std::size_t{file.PendingCount} + 1) * size > std::max(kWriteBehindBytes, size)) {
    WritePendingRecords(file);
    file.PendingFirst = n;
  }
  if (file.PendingCount == 0) {
    files_behind.push_back(&file);
    RegisterExitProcedure(WritePendingRecordsAtExit);
  }
  file.PendingBytes.insert(file.PendingBytes.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(size));
  ++file.PendingCount;
  return true;
}

bool ValidRecordLength(std::uint32_t record_length) {
  return record_length >= 1 && record_length <= kRecordBufferSize;
}

// Record 0 as it lies on disk: zeros with the header in front.
void WriteHeaderRecord(DataFile& file) {
  WritePendingRecords(file);
  file.StoredRecordTotal = file.RecordTotal;
  std::fill_n(work_buffer.begin(), file.RecordSize, 0);
  EncodeDataFileHeader({file.FreeListHead, file.FreeRecordCount, file.StoredRootPage, file.StoredRecordTotal},
                       work_buffer);
  Check(file, 0, WriteDosFile(file.Handle, 0, work_buffer.data(), file.RecordSize));
}

// First three bytes of record n: its status (list records) or free link.
std::uint32_t ReadRecordStatus(DataFile& file, std::uint32_t n) {
  std::uint64_t offset = 0;
  if (!RecordOffset(file, n, offset)) Check(file, n, kIoReadPastEnd);
  if (IsPending(file, n)) WritePendingRecords(file);
  std::array<std::uint8_t, 3> status{};
  std::size_t got = 0;
  Check(file, n, ReadDosFile(file.Handle, offset, status.data(), status.size(), got));
  if (got < status.size()) Check(file, n, kIoReadPastEnd);
  return GetInt3(status, 0);
}

// A free-list link names nothing or a record of the file.
bool ValidFreeLink(const DataFile& file, std::uint32_t link) {
  return link == kInt3None || (link >= 1 && link < file.RecordTotal);
}

// The header's free list must agree with the file before anything is taken
// from it: the head inside the file, the count no larger than the records,
// an empty list with a count of 0.
bool HeaderConsistent(const DataFile& file) {
  if (!ValidFreeLink(file, file.FreeListHead)) return false;
  if (file.RecordTotal == 0 || file.FreeRecordCount > file.RecordTotal - 1) return false;
  return (file.FreeListHead == kInt3None) == (file.FreeRecordCount == 0);
}

// Takes the four header fields from record 0 and checks them.
void ReadHeaderRecord(DataFile& file) {
  std::array<std::uint8_t, kMinRecordSize> header_bytes{};
  std::size_t got = 0;
  Check(file, 0, ReadDosFile(file.Handle, 0, header_bytes.data(), header_bytes.size(), got));
  const DataFileHeader header = DecodeDataFileHeader(header_bytes);
  file.FreeListHead = header.FreeListHead;
  file.FreeRecordCount = header.FreeRecordCount;
  file.StoredRootPage = header.StoredRootPage;
  file.StoredRecordTotal = header.StoredRecordTotal;
  if (!HeaderConsistent(file)) Check(file, 0, kIoDamagedFreeList);
}

// Opens a list's data file in the active list's addressing: own format
// with records of max(record length, 12), or the dBASE table.
bool OpenListFile(DataFile& file, std::string_view name, std::uint32_t record_length, bool read_only) {
  WritePendingRecords(file);
  file = DataFile{};
  file.Name = std::string(name);
  if (!ValidRecordLength(record_length)) Check(file, 0, kIoBadRecordLength);
  file.ReadOnly = read_only;
  file.Dbase = ListDirectory.CurrentEntry.DbaseList != 0;
  file.RecordSize = file.Dbase ? record_length : RecordSizeFor(record_length);
  if (file.Dbase)
    file.DbaseHeaderLength = static_cast<std::uint32_t>(std::max<int>(ListDirectory.CurrentEntry.DbaseHeaderLength, 0));
  int result = OpenDosFile(name, read_only ? DosOpenMode::Read : DosOpenMode::ReadWrite, file.Handle);
  std::uint64_t size = 0;
  if (result == 0) result = DosFileSize(file.Handle, size);
  if (result != 0 || size < (file.Dbase ? 1 : file.RecordSize)) {
    (void)CloseDosFile(file.Handle);
    ListDatabase.DataBaseIoResult = result;
    ListDatabase.DataBaseOk = false;
    return false;
  }
  file.Open = true;
  if (file.Dbase) {
    const std::uint64_t header = file.DbaseHeaderLength;
    const std::uint64_t records = size > header ? (size - header) / record_length : 0;
    file.RecordTotal = static_cast<std::uint32_t>(std::min<std::uint64_t>(records + 1, kFirstNonRecord));
  } else {
    file.RecordTotal = static_cast<std::uint32_t>(std::min<std::uint64_t>(size / file.RecordSize, kFirstNonRecord));
    ReadHeaderRecord(file);
  }
  ListDatabase.DataBaseIoResult = 0;
  ListDatabase.DataBaseOk = true;
  return true;
}

bool MakeOwnFormat(DataFile& file, std::string_view name, std::uint32_t record_length) {
  WritePendingRecords(file);
  file = DataFile{};
  file.Name = std::string(name);
  if (!ValidRecordLength(record_length)) Check(file, 0, kIoBadRecordLength);
  file.RecordSize = RecordSizeFor(record_length);
  const int result = OpenDosFile(name, DosOpenMode::Create, file.Handle);
  if (result == kIoCreateRefused) {
    ListDatabase.DataBaseIoResult = result;
    ListDatabase.DataBaseOk = false;
    return false;
  }
  Check(file, 0, result);
  file.Open = true;
  file.FreeListHead = kInt3None;
  file.RecordTotal = 1;
  WriteHeaderRecord(file);
  ListDatabase.DataBaseOk = true;
  return true;
}

}  // namespace

// --- records of the format ------------------------------------------------------

namespace {

// One field list per record for both directions (common/screen/fieldmap.h).
constexpr auto MapDataFileHeader = [](const auto& io, DataFileHeader& h) {
  using P = DataFileHeaderPicture;
  h.FreeListHead = io.Int3(offsetof(P, FreeListHead), h.FreeListHead);
  h.FreeRecordCount = io.Int3(offsetof(P, FreeRecordCount), h.FreeRecordCount);
  h.StoredRootPage = io.Int3(offsetof(P, StoredRootPage), h.StoredRootPage);
  h.StoredRecordTotal = io.Int3(offsetof(P, StoredRecordTotal), h.StoredRecordTotal);
};

constexpr auto MapListRecordHeader = [](const auto& io, ListRecordHeader& h) {
  using P = ListRecordHeaderPicture;
  h.RecordStatus = io.Int3(offsetof(P, RecordStatus), h.RecordStatus);
  h.ChangeCode = io.U8(offsetof(P, ChangeCode), h.ChangeCode);
  h.AddedDate = io.U16(offsetof(P, AddedDate), h.AddedDate);
  h.ChangedDate = io.U16(offsetof(P, ChangedDate), h.ChangedDate);
  h.Reserved = io.U16(offsetof(P, Reserved), h.Reserved);
};

}  // namespace

DataFileHeader DecodeDataFileHeader(ConstBytes bytes) { return DecodeFields<DataFileHeader>(bytes, MapDataFileHeader); }

void EncodeDataFileHeader(const DataFileHeader& header, Bytes bytes) { EncodeFields(header, bytes, MapDataFileHeader); }

ListRecordHeader DecodeListRecordHeader(ConstBytes record) {
  return DecodeFields<ListRecordHeader>(record, MapListRecordHeader);
}

void EncodeListRecordHeader(const ListRecordHeader& header, Bytes record) {
  EncodeFields(header, record, MapListRecordHeader);
}

bool IsLiveRecordStatus(std::uint32_t status) { return status == kRecordActive || status == kRecordHidden; }

// --- start-up ---------------------------------------------------------------------

void InitListDatabase() {
  // Every index file a program opens, not only the list's own, ends in the
  // list access error when it turns out damaged.
  BTree.OnIndexFailure = ReportIndexAccessError;
  ListDatabase.DataBaseOk = true;
  ListDatabase.DataBaseIoResult = 0;
  if (ListDatabase.ListDataFile.Open) (void)CloseDosFile(ListDatabase.ListDataFile.Handle);
  std::erase(files_behind, &ListDatabase.ListDataFile);
  ListDatabase.ListDataFile = DataFile{};
  AllocatePageCache();
  ListDatabase.RecordBuffer.fill(0);
  ListDatabase.CurrentRecordNumber = 0;
}

void AllocatePageCache() {
  // The index page cache is the block that may not be had; the work buffer
  // and the page map are the units' own storage.
  // A cache the memory cannot give falls back to the standard one.
  if (!AllocateIndexPageCache(PageCacheSlotsFromSettings()) && !AllocateIndexPageCache(kPageCacheSlots)) {
    ShowInsufficientMemory();
    EndProgram(0);
  }
}

// --- whole files ------------------------------------------------------------------

std::uint32_t FileLength(const DataFile& file) { return file.RecordTotal; }

std::uint32_t LiveRecordCount(const DataFile& file) {
  return file.RecordTotal == 0 ? 0 : file.RecordTotal - file.FreeRecordCount - 1;
}

bool MakeDataFile(DataFile& file, std::string_view name, std::uint32_t record_length) {
  if (ListDirectory.CurrentEntry.DbaseList != 0) {
    ListDatabase.DataBaseOk = false;
    return false;
  }
  return MakeOwnFormat(file, name, record_length);
}

bool OpenDataFile(DataFile& file, std::string_view name, std::uint32_t record_length) {
  if (file.Open) return true;
  return OpenListFile(file, name, record_length, false);
}

void CloseDataFile(DataFile& file) {
  if (!file.Open) return;
  file.StoredRecordTotal = file.RecordTotal;
  if (file.Dbase) {
    if (!file.ReadOnly) {
      // Last-update date and record count of the table's header.
      std::array<std::uint8_t, 8> stamp{};
      const DosDateTime now = DosNow();
      stamp[0] = static_cast<std::uint8_t>(now.year - 1900);
      stamp[1] = static_cast<std::uint8_t>(now.month);
      stamp[2] = static_cast<std::uint8_t>(now.day);
      PutU32(stamp, 3, file.RecordTotal - 1);
      Check(file, 0, WriteDosFile(file.Handle, 1, stamp.data(), 7));
    }
  } else {
    WritePendingRecords(file);
    if (file.Modified) WriteHeaderRecord(file);
  }
  file.WriteBehind = false;
  file.PendingBytes = {};
  file.Modified = false;
  file.Open = false;
  Check(file, 0, CloseDosFile(file.Handle));
}

void CloseDataFile() { CloseDataFile(ListDatabase.ListDataFile); }

void FlushDataFile(DataFile& file) {
  if (!file.Open) return;
  WritePendingRecords(file);
  if (!file.Dbase && file.Modified) WriteHeaderRecord(file);
  Check(file, 0, FlushDosFile(file.Handle));
}

void BufferAppendedRecords(DataFile& file, bool on) {
  if (!on) WritePendingRecords(file);
  file.WriteBehind = on && file.Open && !file.Dbase && !file.ReadOnly;
  if (!file.WriteBehind) file.PendingBytes = {};
}

// --- records ----------------------------------------------------------------------

void ReadRecord(DataFile& file, std::uint32_t n, Bytes buffer) {
  if (!file.Open) Check(file, n, kDosInvalidHandle);
  if (buffer.size() < file.RecordSize) Check(file, n, kDosInvalidParameter);
  std::uint64_t offset = 0;
  if (n >= file.RecordTotal || !RecordOffset(file, n, offset)) Check(file, n, kIoReadPastEnd);
  if (IsPending(file, n)) WritePendingRecords(file);
  std::size_t got = 0;
  Check(file, n, ReadDosFile(file.Handle, offset, buffer.data(), file.RecordSize, got));
  if (got < file.RecordSize) Check(file, n, kIoReadPastEnd);
  if (buffer.data() == ListDatabase.RecordBuffer.data()) ListDatabase.CurrentRecordNumber = n;
}

void WriteRecord(DataFile& file, std::uint32_t n, ConstBytes buffer) {
  if (!file.Open) Check(file, n, kDosInvalidHandle);
  if (n == 0 && !file.Modified) return;
  if (buffer.size() < file.RecordSize) Check(file, n, kDosInvalidParameter);
  std::uint64_t offset = 0;
  if (n >= file.RecordTotal || !RecordOffset(file, n, offset)) Check(file, n, kIoRecordOutOfRange);
  if (!KeepAppendedRecord(file, n, buffer)) Check(file, n, WriteDosFile(file.Handle, offset, buffer.data(), file.RecordSize));
  if (n != 0) file.Modified = true;
}

std::uint32_t NewRecordNumber(DataFile& file) {
  if (!file.Open) Check(file, 0, kDosInvalidHandle);
  if (!file.Dbase && file.FreeListHead < kFirstNonRecord) {
    const std::uint32_t n = file.FreeListHead;
    if (!HeaderConsistent(file)) Check(file, n, kIoDamagedFreeList);
    const std::uint32_t link = ReadRecordStatus(file, n);
    // A live record at the head would be handed out while still in use, and
    // a link outside the file would send the next addition astray.
    if (IsLiveRecordStatus(link) || !ValidFreeLink(file, link) ||
        (link == kInt3None) != (file.FreeRecordCount == 1)) {
      Check(file, n, kIoDamagedFreeList);
    }
    file.FreeListHead = link;
    file.FreeRecordCount -= 1;
    file.Modified = true;
    WriteHeaderRecord(file);
    return n;
  }
  const std::uint32_t n = file.RecordTotal;
  if (n >= kRecordHidden) Check(file, n, kIoRecordOutOfRange);
  file.RecordTotal += 1;
  file.Modified = true;
  // A long run of additions shows how full the list's drive gets, with
  // the records kept so far on the disk.
  if (n % kDiskBarRecordStep == 0) {
    WritePendingRecords(file);
    ShowDiskUsageBar(DriveOfPath(file.Name));
  }
  if (file.PendingCount == 0) file.PendingFirst = n;
  return n;
}

std::uint32_t AddRecord(DataFile& file, ConstBytes buffer) {
  ListDatabase.DataBaseOk = true;
  const std::uint32_t n = NewRecordNumber(file);
  WriteRecord(file, n, buffer);
  if (buffer.data() == ListDatabase.RecordBuffer.data()) ListDatabase.CurrentRecordNumber = n;
  return n;
}

bool DeleteRecord(DataFile& file, std::uint32_t n) {
  if (!file.Open) Check(file, n, kDosInvalidHandle);
  if (n == 0 || n >= file.RecordTotal) return false;
  // A table list's delete writes dBASE's deletion mark of record n and
  // nothing else, never the record buffer over it.
  if (file.Dbase) return MarkDbfRecordDeleted(file, n);
  if (!IsLiveRecordStatus(ReadRecordStatus(file, n))) return false;
  // The record is marked free on disk first, then linked into the header, so
  // that no moment has a live record on the free list.
  std::fill_n(work_buffer.begin(), file.RecordSize, 0);
  PutInt3(work_buffer, 0, file.FreeListHead);
  WriteRecord(file, n, work_buffer);
  file.FreeListHead = n;
  file.FreeRecordCount += 1;
  WriteHeaderRecord(file);
  return true;
}

// --- hidden records ---------------------------------------------------------------

bool SetRecordHidden(bool hide, std::uint32_t n) {
  DataFile& file = ListDatabase.ListDataFile;
  if (file.Dbase) {
    // Hiding is kept beside the table, apart from dBASE's deletion mark, so
    // a hidden record is never taken for a deleted one.
    if (ListDatabase.RecordBuffer[0] == '*') return false;
    if (DbfRecordHidden(ListDirectory.ListBasePath, n) == hide) return false;
    Check(file, n, SetDbfRecordHidden(ListDirectory.ListBasePath, n, hide));
  } else {
    ListRecordHeader header = DecodeListRecordHeader(ListDatabase.RecordBuffer);
    if (!IsLiveRecordStatus(header.RecordStatus)) return false;
    if ((header.RecordStatus == kRecordHidden) == hide) return false;
    header.RecordStatus = hide ? kRecordHidden : kRecordActive;
    header.ChangeCode = hide ? 'H' : 'M';
    if (LayoutHistoryOn(ActiveLayout())) (void)TodayDosDate(header.ChangedDate);
    EncodeListRecordHeader(header, ListDatabase.RecordBuffer);
    WriteRecord(file, n, ListDatabase.RecordBuffer);
  }
  const std::uint32_t hidden = ListDirectory.CurrentEntry.HiddenCount.Value();
  if (hide) {
    ListDirectory.CurrentEntry.HiddenCount.Set(std::min<std::uint32_t>(hidden + 1, kRecordHidden - 1));
  } else if (hidden > 0) {
    ListDirectory.CurrentEntry.HiddenCount.Set(hidden - 1);
  }
  // Index failures end the program through the index unit's handler.
  (void)UpdateRecordKeys(n, !hide);
  return true;
}

bool IsRecordHidden() {
  if (ListDirectory.CurrentEntry.DbaseList != 0) {
    return DbfRecordStateOf(ListDirectory.ListBasePath, ListDatabase.CurrentRecordNumber, ListDatabase.RecordBuffer) ==
           DbfRecordState::Hidden;
  }
  return GetInt3(ListDatabase.RecordBuffer, 0) == kRecordHidden;
}

// --- files by pattern -------------------------------------------------------------

void DeleteFilesByPattern(std::string_view name) {
  // The directory part keeps its drive and colon or its last "\".
  const std::size_t cut = name.find_last_of(":\\");
  const std::string directory(cut == std::string_view::npos ? std::string_view{} : name.substr(0, cut + 1));
  std::vector<DosDirEntry> found;
  if (FindDosFiles(name, 0, found) != 0) return;
  for (const DosDirEntry& entry : found) (void)DeleteDosFile(directory + entry.name);
}

// --- buffered sequential reader ---------------------------------------------------

namespace {

struct RecordReader {
  DataFile file;
  std::vector<std::uint8_t> buffer;
  std::uint32_t first = 0;  // first record held
  std::uint32_t count = 0;  // records held
};
RecordReader reader;

// Fills the buffer with as many consecutive records as fit, from record n.
bool FillReader(std::uint32_t n) {
  reader.first = n;
  reader.count = 0;
  std::uint64_t offset = 0;
  if (!RecordOffset(reader.file, n, offset)) return false;
  const std::uint32_t size = reader.file.RecordSize;
  const std::uint32_t wanted = std::min<std::uint32_t>(reader.file.RecordTotal - n,
                                                       static_cast<std::uint32_t>(reader.buffer.size() / size));
  std::size_t got = 0;
  Check(reader.file, n, ReadDosFile(reader.file.Handle, offset, reader.buffer.data(), std::size_t{wanted} * size, got));
  reader.count = static_cast<std::uint32_t>(got / size);
  return reader.count > 0;
}

}  // namespace

bool OpenRecordReader(std::string_view name, std::uint32_t record_length) {
  CloseRecordReader();
  if (!OpenListFile(reader.file, name, record_length, true)) return false;
  const std::size_t size = reader.file.RecordSize;
  reader.buffer.assign(std::max(kRecordReaderBytes / size, std::size_t{2}) * size, 0);
  reader.first = 0;
  reader.count = 0;
  return true;
}

bool ReadRecordBuffered(std::uint32_t n, Bytes buffer) {
  if (!reader.file.Open || n >= reader.file.RecordTotal) return false;
  const std::uint32_t size = reader.file.RecordSize;
  if (buffer.size() < size) return false;
  if (n < reader.first || n - reader.first >= reader.count) {
    if (!FillReader(n)) return false;
  }
  std::memcpy(buffer.data(), reader.buffer.data() + std::size_t{n - reader.first} * size, size);
  return true;
}

std::uint32_t RecordReaderTotal() { return reader.file.Open ? reader.file.RecordTotal : 0; }

void CloseRecordReader() {
  if (reader.file.Open) {
    reader.file.Open = false;
    (void)CloseDosFile(reader.file.Handle);
  }
  reader.buffer.clear();
  reader.buffer.shrink_to_fit();
  reader.first = 0;
  reader.count = 0;
}

// --- list access error -------------------------------------------------------------

namespace {

// The error window: rows 23 to 25, white on red.
void ShowAccessErrorScreen(int code, std::string_view file_name, std::uint32_t record) {
  constexpr int kWhite = 15, kRed = 4;
  for (int row = 23; row <= 25; ++row) WriteStringAt(1, row, kWhite, kRed, std::string(kScreenColumns, ' '));
  WriteStringAt(1, 23, kWhite, kRed,
                "Data Base Access Error # " + IntToStrWidth(code, 4) + " ");
  WriteStringAt(1, 24, kWhite, kRed,
                "Accessing File " + std::string(file_name) + " At Rec " + IntToStrWidth(static_cast<int>(record), 8));
  WriteStringAt(1, 25, kWhite, kRed, "Press Return, then run Rebuild Index Function in Maintenance Tools Window");
}

}  // namespace

std::string AccessErrorHistoryLine(int code, std::uint32_t record, std::string_view file_name,
                                   std::string_view help_topic) {
  std::string line = std::string(kProgramVersionText) + " " + IntToStrWidth(code, 4) + " " +
                     LongToStrGrouped(static_cast<long>(record), 10) + " " + std::string(file_name) + " " + std::string(help_topic) +
                     " ACCESS";
  if (line.size() > 60) line.resize(60);
  return line;
}

void CheckDataBaseAccess(const DataFile& file, std::uint32_t record) {
  if (ListDatabase.DataBaseIoResult == 0) return;
  const int code = ListDatabase.DataBaseIoResult;
  ListDatabase.DataBaseOk = false;
  ConsoleBeep();
  ShowAccessErrorScreen(code, file.Name, record);
  WaitForOperatorKey(true);
  (void)AppendErrorHistoryLine(AccessErrorHistoryLine(code, record, file.Name, Windows.HelpTopicName));
  EndProgram(0);
}

void ShowInsufficientMemory() {
  for (int row = 1; row <= kScreenRows; ++row) WriteStringAt(1, row, 7, 0, std::string(kScreenColumns, ' '));
  WriteStringAt(1, 1, 7, 0, kInsufficientMemoryText);
  WriteStringAt(1, 2, 7, 0, kPressAnyKeyToExitText);
  WaitForOperatorKey(false);
}
