// dBASE tables: the headers and records of dBASE III (and, for reading,
// dBASE II) files, for lists kept in a table and for the import and export
// of tables.
//
// dBASE III header (docs/formats/dbase.md):
//   +0  byte   version: 03h, or 83h / 8Bh with a memo file
//   +1  3 bytes year since 1900, month, day of the last update
//   +4  uint32 record count
//   +8  uint16 header length (32 + 32 x fields + 1)
//   +10 uint16 record length (the deletion flag included)
//   +32 one 32-byte descriptor per field, then 0Dh:
//       +0 name (11 bytes, zero-filled), +11 type letter, +12 uint16 the
//       field's offset in the record (the suite's use of the reserved
//       address bytes), +16 length, +17 decimal count
// Record n (from 1) lies at header length + (n - 1) x record length; its
// first byte is "*" for a deleted record, else a blank.
//
// dBASE II header (read only): +0 version 2, +1 uint16 record count, +3
// month, day, year, +6 uint16 record length, from +8 16-byte descriptors
// (name 11, type, length, address 2, decimals) ended by 0Dh; the header is
// always 521 bytes.
//
// A list kept in a table (the list entry's DbaseList) is read and written
// in place through the data file operations (datafile.h), which address
// record n of the table as above. A deleted record carries dBASE's own
// deletion mark, so every dBASE program sees it deleted. Hiding is the
// suite's own: a hidden record stays a live record of the table and is
// marked in the list's hidden-record file <list>.HID, one byte per record
// ("H" hidden), beside the table. A table read by another program thus
// shows its hidden records as the live records they are, and a dBASE PACK
// never loses them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/records.h"
#include "platform/dos.h"

struct DataFile;

inline constexpr std::size_t kDbfPrefixSize = 32;
inline constexpr std::size_t kDbfDescriptorSize = 32;
inline constexpr std::size_t kDbfMaxFields = 128;
// A 32-byte header, 128 descriptors and the terminator.
inline constexpr std::size_t kDbfHeaderBufferSize = kDbfPrefixSize + kDbfMaxFields * kDbfDescriptorSize + 1;
inline constexpr std::size_t kDbfIIHeaderLength = 521;
inline constexpr std::size_t kDbfIIDescriptorSize = 16;
inline constexpr std::size_t kDbfFieldNameLength = 11;
inline constexpr std::size_t kDbfFileNameLength = 64;
inline constexpr std::uint8_t kDbfTerminator = 0x0D;
inline constexpr std::uint8_t kDbfDeletedMark = '*';
inline constexpr std::uint8_t kDbfLiveMark = ' ';
// The hidden-record file of a table list: base path + this extension.
inline constexpr std::string_view kHiddenRecordExtension = ".HID";
inline constexpr std::uint8_t kHiddenRecordMark = 'H';

// Error codes of the unit besides the DOS I/O results.
enum DbfErrorCode : int {
  kDbfShortHeader = 128,        // header shorter than it claims, or sizes that cannot be
  kDbfRecordOutOfRange = 130,   // record number beyond the record count
  kDbfRecordShort = 131,        // record read short
};

#pragma pack(push, 1)
struct DbfHeaderPicture {
  std::uint8_t Version;           //  0 03h, 83h or 8Bh
  std::uint8_t UpdateYear;        //  1 year - 1900
  std::uint8_t UpdateMonth;       //  2
  std::uint8_t UpdateDay;         //  3
  std::uint8_t RecordCount[4];    //  4 uint32
  std::uint8_t HeaderLength[2];   //  8 uint16
  std::uint8_t RecordLength[2];   // 10 uint16
  std::uint8_t Reserved12[20];    // 12
};
struct DbfDescriptorPicture {
  std::uint8_t Name[11];          //  0 zero-filled
  std::uint8_t Type;              // 11 C, N, D, L, M
  std::uint8_t Offset[2];         // 12 uint16 offset in the record
  std::uint8_t Reserved14[2];     // 14
  std::uint8_t Length;            // 16
  std::uint8_t Decimals;          // 17
  std::uint8_t Reserved18[14];    // 18
};
struct DbfIIHeaderPicture {
  std::uint8_t Version;           //  0 02h
  std::uint8_t RecordCount[2];    //  1 uint16
  std::uint8_t UpdateMonth;       //  3
  std::uint8_t UpdateDay;         //  4
  std::uint8_t UpdateYear;        //  5 two digits
  std::uint8_t RecordLength[2];   //  6 uint16
};
struct DbfIIDescriptorPicture {
  std::uint8_t Name[11];          //  0
  std::uint8_t Type;              // 11
  std::uint8_t Length;            // 12
  std::uint8_t Address[2];        // 13
  std::uint8_t Decimals;          // 15
};
#pragma pack(pop)
static_assert(sizeof(DbfHeaderPicture) == kDbfPrefixSize);
static_assert(offsetof(DbfHeaderPicture, RecordCount) == 4);
static_assert(offsetof(DbfHeaderPicture, HeaderLength) == 8);
static_assert(offsetof(DbfHeaderPicture, RecordLength) == 10);
static_assert(sizeof(DbfDescriptorPicture) == kDbfDescriptorSize);
static_assert(offsetof(DbfDescriptorPicture, Type) == 11);
static_assert(offsetof(DbfDescriptorPicture, Offset) == 12);
static_assert(offsetof(DbfDescriptorPicture, Length) == 16);
static_assert(offsetof(DbfDescriptorPicture, Decimals) == 17);
static_assert(sizeof(DbfIIHeaderPicture) == 8);
static_assert(offsetof(DbfIIHeaderPicture, RecordLength) == 6);
static_assert(sizeof(DbfIIDescriptorPicture) == kDbfIIDescriptorSize);
static_assert(offsetof(DbfIIDescriptorPicture, Length) == 12);

// One field of a table: as given for a new table, or as read.
struct DbfField {
  std::string Name;           // at most 11 characters
  char Type = 'C';
  std::uint16_t Offset = 0;   // in the record; the first field at 1, after the deletion flag
  std::uint8_t Length = 0;
  std::uint8_t Decimals = 0;  // always written 0
};
using DbfFieldList = std::vector<DbfField>;

// One open table.
struct DbfHeader {
  std::string FileName;               // DOS path, at most 64 characters
  DosFile File;
  std::array<std::uint8_t, kDbfPrefixSize> Prefix{};  // the first 32 header bytes
  bool DbaseII = false;
  bool Memo = false;
  std::string UpdateDate;             // "MM/DD/YY"
  std::uint32_t RecordCount = 0;
  std::uint16_t HeaderLength = 0;
  std::uint16_t RecordLength = 0;
  std::vector<std::uint8_t> HeaderBuffer;  // the header as read or built (at most 4129 bytes)
};

// The unit's state between calls.
struct DbfState {
  // The unit's error state: 0, a DOS I/O result, or a DbfErrorCode; the OK
  // flag is true when it is 0. Every operation sets both; none shows a
  // message of its own.
  int DbfError = 0;
  bool DbfOk = true;
};
inline DbfState Dbf;

// Unit start-up: no error.
void InitDbfUnit();

// Opens the table and reads up to 4129 header bytes. Version 2 reads the
// dBASE II header (header length 521); any other version the dBASE III one
// (memo flag for 83h and 8Bh). Fewer bytes than the header length, a header
// length below 33 or a record length of 0 give error 128 and close the file.
[[nodiscard]] bool OpenDbfFile(DbfHeader& table, std::string_view name);
void CloseDbfFile(DbfHeader& table);
// The fields of the open table, read from its descriptors up to the
// terminator; names end at their first zero byte. Offsets are counted from
// the lengths (a field that would run past the record length ends the list),
// not taken from the stored bytes, which other programs leave 0.
[[nodiscard]] DbfFieldList DbfFieldsOf(const DbfHeader& table);
// The date text of the open table ("MM/DD/YY").
[[nodiscard]] std::string DbfUpdateDateText(const DbfHeader& table);

// Appends a field: name cut to 11, the type, length 8 for "D" else the one
// given, offset `next_offset` (1 for the first field); `next_offset` ends
// as the record length.
void AddDbfField(DbfFieldList& fields, std::string_view name, int length, char type, int& next_offset);
// The descriptor name of field `number` (from 1): upper case, trailing
// blanks removed, "F_" and the number when empty, every character other
// than 0-9, A-Z and "_" replaced by "_", at most 11.
[[nodiscard]] std::string DbfDescriptorName(std::string_view name, int number);
// Builds a dBASE III header (version 3, today's date, the table's
// RecordCount and RecordLength, the descriptors, the terminator; header
// length 32 + 32 x fields + 1) into the table, creates the file and writes
// the header; the table stays open for the records. An empty field list
// writes nothing (true). More than 128 fields: error 128.
[[nodiscard]] bool WriteDbfHeader(DbfHeader& table, const DbfFieldList& fields);
// Reopens the table's file, sets today's date and the record count (dBASE
// III only) and writes the first 32 header bytes back, then closes it.
[[nodiscard]] bool UpdateDbfHeader(DbfHeader& table, std::uint32_t record_count);
// Reads record n (from 1) into `buffer` (at least RecordLength bytes):
// error 130 for n of 0 or beyond the record count, 131 for a short read.
[[nodiscard]] bool ReadDbfRecord(DbfHeader& table, std::uint32_t n, Bytes buffer);
// Writes record n (from 1, up to RecordCount + 1, which appends) from
// `buffer` and counts an appended record.
[[nodiscard]] bool WriteDbfRecord(DbfHeader& table, std::uint32_t n, ConstBytes buffer);

// --- table lists -----------------------------------------------------------------
// The state of record n of a table list.
enum class DbfRecordState { Live, Hidden, Deleted };

// Writes dBASE's deletion mark into record n of an open table list and
// nothing else: no byte of any other record, no byte of the record's
// fields. False, with nothing written, for a record outside the table or
// one already deleted. The deletion mark outranks a hidden mark.
[[nodiscard]] bool MarkDbfRecordDeleted(DataFile& file, std::uint32_t n);
// The hidden-record file of the table list whose base path is given.
[[nodiscard]] std::string HiddenRecordFileName(std::string_view base_path);
// Whether record n is marked hidden in the list's hidden-record file; a
// missing file or a record past its end is not hidden. The file is read
// once and kept until it changes through SetDbfRecordHidden or
// ForgetHiddenRecordCache.
[[nodiscard]] bool DbfRecordHidden(std::string_view base_path, std::uint32_t n);
// Marks record n hidden or not (the file is made when a first record is
// hidden). Returns the DOS error (0 = done).
[[nodiscard]] int SetDbfRecordHidden(std::string_view base_path, std::uint32_t n, bool hidden);
// Forgets the hidden-record file read last (another program may change it).
void ForgetHiddenRecordCache();
// The state of record n whose bytes are in `record` (the deletion flag
// first).
[[nodiscard]] DbfRecordState DbfRecordStateOf(std::string_view base_path, std::uint32_t n, ConstBytes record);
