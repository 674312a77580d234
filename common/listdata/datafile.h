// List data files: <list>.DAT, a file of fixed-length records with a free
// list in record 0. A dBASE list is reached through the same
// operations, addressed in its table (header length + (n - 1) x record length).
//
// Record n of an own-format file lies at byte n x record size, the record
// size being the list's record length but at least 12 bytes. Record 0 is the
// DataFileHeader; every live list record starts with the 10-byte
// ListRecordHeader. A free record holds the link to the next free record in
// bytes 0-2 and zeros from byte 10 on.
//
// Every taking from or giving to the free list reaches record 0 on disk at
// once, in the order that keeps a program killed at any point from leaving a
// live record on the free list: a record taken is first unlinked in the
// header, then written; a record given back is first written as free, then
// linked in the header. A record lost in between is neither live nor handed
// out again.
//
// File errors are fatal list access errors ("Data Base Access Error # ..."):
// the operator is told, ERROR.HST gets a line and the program ends with exit
// code 0. Open failures are not errors: the routine says false and the
// caller decides.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/records.h"
#include "platform/dos.h"

// The largest record length; the shared record buffer and the work buffer
// have this size.
inline constexpr std::size_t kRecordBufferSize = 3584;
// Records are at least this long, so that record 0 holds the header.
inline constexpr std::uint32_t kMinRecordSize = 12;

// RecordStatus of a live record; any other value marks a free record and is
// its free-list link.
inline constexpr std::uint32_t kRecordActive = 0;
inline constexpr std::uint32_t kRecordHidden = 0xFFFFFD;
// FreeListHead of an empty free list (kInt3None, FFFFFFh). Values of FFFFFEh
// and up are not record numbers.
inline constexpr std::uint32_t kFirstNonRecord = 0xFFFFFE;

// I/O results beside the DOS error codes of platform/dos.h.
inline constexpr int kIoCreateRefused = 241;    // creation refused: MakeDataFile says false, no message
inline constexpr int kIoReadPastEnd = 100;      // a record beyond the end of the file, or read short
inline constexpr int kIoRecordOutOfRange = 102; // a record number outside the file asked to be written
inline constexpr int kIoDamagedFreeList = 103;  // header or free-list link that cannot be right
inline constexpr int kIoBadRecordLength = 104;  // record length outside 1..3584

// --- record 0 -----------------------------------------------------------------

// Picture of record 0's first 12 bytes (the rest of record 0 is zero).
#pragma pack(push, 1)
struct DataFileHeaderPicture {
  std::uint8_t FreeListHead[3];       // +0  Int3, first free record, FFFFFFh none
  std::uint8_t FreeRecordCount[3];    // +3  Int3, records on the free list
  std::uint8_t StoredRootPage[3];     // +6  Int3, root page of an index file
  std::uint8_t StoredRecordTotal[3];  // +9  Int3, RecordTotal when last written
};
#pragma pack(pop)
static_assert(sizeof(DataFileHeaderPicture) == 12);
static_assert(offsetof(DataFileHeaderPicture, FreeRecordCount) == 3);
static_assert(offsetof(DataFileHeaderPicture, StoredRootPage) == 6);
static_assert(offsetof(DataFileHeaderPicture, StoredRecordTotal) == 9);

struct DataFileHeader {
  std::uint32_t FreeListHead = kInt3None;
  std::uint32_t FreeRecordCount = 0;
  std::uint32_t StoredRootPage = 0;
  std::uint32_t StoredRecordTotal = 0;
};

// Reads the first 12 bytes; the bytes must hold at least 12.
DataFileHeader DecodeDataFileHeader(ConstBytes bytes);
// Writes the first 12 bytes of `bytes`; the rest is left alone.
void EncodeDataFileHeader(const DataFileHeader& header, Bytes bytes);

// --- list record header ---------------------------------------------------------

#pragma pack(push, 1)
struct ListRecordHeaderPicture {
  std::uint8_t RecordStatus[3];  // +0 Int3: 0 active, FFFFFDh hidden, else free-list link
  std::uint8_t ChangeCode;       // +3 "H" after hiding, "M" after unhiding or a change
  std::uint8_t AddedDate[2];     // +4 packed DOS date the record was added
  std::uint8_t ChangedDate[2];   // +6 packed DOS date of the last change
  std::uint8_t Reserved[2];      // +8
};
#pragma pack(pop)
static_assert(sizeof(ListRecordHeaderPicture) == 10);
static_assert(offsetof(ListRecordHeaderPicture, ChangeCode) == 3);
static_assert(offsetof(ListRecordHeaderPicture, AddedDate) == 4);
static_assert(offsetof(ListRecordHeaderPicture, ChangedDate) == 6);

inline constexpr std::size_t kListRecordHeaderSize = sizeof(ListRecordHeaderPicture);

struct ListRecordHeader {
  std::uint32_t RecordStatus = kRecordActive;
  std::uint8_t ChangeCode = 0;
  std::uint16_t AddedDate = 0;
  std::uint16_t ChangedDate = 0;
  std::uint16_t Reserved = 0;
};

ListRecordHeader DecodeListRecordHeader(ConstBytes record);
void EncodeListRecordHeader(const ListRecordHeader& header, Bytes record);

// A live record (active or hidden): its status is 0 or FFFFFDh.
[[nodiscard]] bool IsLiveRecordStatus(std::uint32_t status);

// --- open files -------------------------------------------------------------------

// One per open data file.
struct DataFile {
  DosFile Handle;
  std::string Name;                        // DOS path as opened; shown in access errors
  bool Open = false;
  bool Dbase = false;                      // dBASE table addressing
  bool ReadOnly = false;
  std::uint32_t RecordSize = 0;            // bytes per record (dBASE: the list record length)
  std::uint32_t DbaseHeaderLength = 0;     // offset of dBASE record 1
  std::uint32_t FreeListHead = kInt3None;  // first free record, FFFFFFh none
  std::uint32_t FreeRecordCount = 0;
  std::uint32_t StoredRootPage = 0;
  std::uint32_t StoredRecordTotal = 0;
  std::uint32_t RecordTotal = 0;           // records in the file, record 0 included
  bool Modified = false;
  // Write-behind of a long run of additions (BufferAppendedRecords): the
  // PendingCount records from PendingFirst on, appended at the end of the
  // file and not yet written, in PendingBytes.
  bool WriteBehind = false;
  std::uint32_t PendingFirst = 0;
  std::uint32_t PendingCount = 0;
  std::vector<std::uint8_t> PendingBytes;
};

// The unit's state between calls.
struct ListDatabaseState {
  // The program's data file of the active list; chaining closes it.
  DataFile ListDataFile;

  // The program's current list record, shared by every list routine.
  std::array<std::uint8_t, kRecordBufferSize> RecordBuffer{};
  // Number of the record last read into (or added from) RecordBuffer; the
  // record number pseudo field shows it.
  std::uint32_t CurrentRecordNumber = 0;

  // Error state: the last I/O result (0 = none) and the OK flag the operations
  // set; callers test it after open, create, add and the index operations.
  int DataBaseIoResult = 0;
  bool DataBaseOk = true;
};
inline ListDatabaseState ListDatabase;

// --- start-up ---------------------------------------------------------------------

inline constexpr std::string_view kInsufficientMemoryText = "Insufficient memory available to run Orvenda";
inline constexpr std::string_view kPressAnyKeyToExitText = "            Press any key to exit";

// Unit start-up and the unit's reset: the list access error installed as the failure handler of
// every index file (OnIndexFailure), OK true, error 0, ListDataFile cleared
// and closed, AllocatePageCache, RecordBuffer zero. The addressing of the data file
// (own format or dBASE) follows the active list entry when it is opened.
void InitListDatabase();
// Makes the index page cache (42 slots); when its memory cannot be had,
// shows the insufficient-memory screen and ends the program with exit code 0.
void AllocatePageCache();
// The insufficient-memory screen (cleared screen, the two lines, a wait for
// a key unless a batch or headless run). Used by AllocatePageCache.
void ShowInsufficientMemory();

// --- whole files ------------------------------------------------------------------

[[nodiscard]] std::uint32_t FileLength(const DataFile& file);       // RecordTotal
[[nodiscard]] std::uint32_t LiveRecordCount(const DataFile& file);  // RecordTotal - FreeRecordCount - 1

// Creates a list data file of max(record_length, 12)-byte records with an
// empty free list (RecordTotal 1). For a dBASE list: false, nothing done.
// Creation refused with I/O result 241: false; any other error is a list
// access error.
[[nodiscard]] bool MakeDataFile(DataFile& file, std::string_view name, std::uint32_t record_length);
// Opens a list data file (nothing when already open). False, with nothing
// reported, when it cannot be opened or is shorter than one record. A
// header that cannot be right (free list beyond the file, more free records
// than records) is a list access error.
[[nodiscard]] bool OpenDataFile(DataFile& file, std::string_view name, std::uint32_t record_length);
// Writes record 0 when modified (own format) or the table's date and count
// (dBASE), then closes. Nothing for a closed file.
void CloseDataFile(DataFile& file);
// Closes the program's list data file (ListDataFile).
void CloseDataFile();
// Writes record 0 (own format, when modified) and commits the handle.
void FlushDataFile(DataFile& file);
// Write-behind for a long run of additions to an own-format file: with
// `on`, records appended at the end of the file are kept and written in
// blocks of up to kWriteBehindBytes. They are written before a read of one
// of them, before record 0 is written, every 1000th addition (the disk
// usage bar), by FlushDataFile, CloseDataFile, switching it off, and at the
// end of the program; a failed write is a list access error.
inline constexpr std::size_t kWriteBehindBytes = 65536;
void BufferAppendedRecords(DataFile& file, bool on);

// --- records ----------------------------------------------------------------------

// One record, RecordSize bytes, into or from `buffer` (which must hold them).
// Reading a record beyond the end is a list access error. Writing any record
// other than 0 marks the file modified; record 0 is written only when the
// file is marked modified. Writing beyond RecordTotal - 1 is refused as a
// list access error (records are added through AddRecord).
void ReadRecord(DataFile& file, std::uint32_t n, Bytes buffer);
void WriteRecord(DataFile& file, std::uint32_t n, ConstBytes buffer);
// A record number for a new record: the head of the free list (own format),
// else RecordTotal (and RecordTotal grows). The free-list change is in
// record 0 on disk before the number is returned.
[[nodiscard]] std::uint32_t NewRecordNumber(DataFile& file);
// OK true, n := NewRecordNumber, the record written. Returns n.
std::uint32_t AddRecord(DataFile& file, ConstBytes buffer);
// Gives record n back to the free list (own format), record 0 written at
// once; dBASE: the record buffer's first byte becomes "*" and it is written
// as record n. False, with nothing changed, for record 0, a number beyond
// the file, or a record that is already free.
[[nodiscard]] bool DeleteRecord(DataFile& file, std::uint32_t n);

// --- hidden records (current record buffer, active list) ---------------------------

// Hides (hide true) or unhides record n of ListDataFile, whose contents are
// in RecordBuffer. False when nothing was done: a free record, or one
// already in the asked state. Otherwise the record is written, the list
// entry's HiddenCount follows, the record's index keys are removed on
// hiding and added again on unhiding.
[[nodiscard]] bool SetRecordHidden(bool hide, std::uint32_t n);
// The current record (RecordBuffer) is hidden.
[[nodiscard]] bool IsRecordHidden();

// --- files by pattern -------------------------------------------------------------

// Deletes every file matching a DOS wildcard name ("C:ACUSTOMS.*").
void DeleteFilesByPattern(std::string_view name);

// --- buffered sequential reader ---------------------------------------------------

// One reader per program for long sequential runs: the data file opened
// read-only, up to 32000 bytes of consecutive records per read.
inline constexpr std::size_t kRecordReaderBytes = 32000;
// Opens the reader on a list data file (addressing as OpenDataFile). False
// when the file cannot be opened.
[[nodiscard]] bool OpenRecordReader(std::string_view name, std::uint32_t record_length);
// Copies record n into `buffer`; false (buffer unchanged) past the end.
[[nodiscard]] bool ReadRecordBuffered(std::uint32_t n, Bytes buffer);
// Records the reader's file holds (record 0 included; dBASE: records + 1).
[[nodiscard]] std::uint32_t RecordReaderTotal();
void CloseRecordReader();

// --- list access error -------------------------------------------------------------

// Called after every file operation: when DataBaseIoResult is not 0, shows
// the access error screen (rows 23-25, white on red), waits for Return
// (not in a batch or headless run), appends the ERROR.HST line (through
// AppendErrorHistoryLine, the build's version text first) and ends the
// program with exit code 0.
void CheckDataBaseAccess(const DataFile& file, std::uint32_t record);
// The ERROR.HST line of an access error (without CR LF), cut to 60.
[[nodiscard]] std::string AccessErrorHistoryLine(int code, std::uint32_t record, std::string_view file_name,
                                                 std::string_view help_topic);
