/*
 * Reads and writes dBASE tables: header, field descriptors, single records, deletion marks and a
 * side file of hidden marks. The table routines work on a DbfHeader and leave their result in Dbf;
 * a table must be opened or its header written first, since record positions come from the lengths
 * held there. Appending raises the record count in memory, and UpdateDbfHeader later puts a count
 * on disk. MarkDbfRecordDeleted instead works on a DataFile and treats I/O errors as fatal list
 * access errors. The hidden marks share one cache and leave Dbf alone.
 */
#include "common/listdata/dbase.h"

#include <algorithm>
#include <cstdio>

#include "common/listdata/datafile.h"
#include "common/screen/strings.h"

namespace {

// Code 0 counts as success and clears an earlier error, so UpdateDbfHeader can pass its final code
// here whatever the outcome.
bool Fail(int code) {
  Dbf.DbfError = code;
  Dbf.DbfOk = code == 0;
  return Dbf.DbfOk;
}

bool Succeed() { return Fail(0); }

// A failure while a table is being opened closes it.
bool FailAndClose(DbfHeader& table, int code) {
  CloseDbfFile(table);
  return Fail(code);
}

std::string TwoDigits(int value) {
  char text[4];
  // The double remainder keeps negative values within 0..99: 2024 gives "24", -1 gives "99".
  std::snprintf(text, sizeof text, "%02d", ((value % 100) + 100) % 100);
  return text;
}

std::string DateText(int month, int day, int year) { return TwoDigits(month) + "/" + TwoDigits(day) + "/" + TwoDigits(year); }

// Today as the three bytes of a dBASE III header.
void StampToday(Bytes prefix) {
  const DosDateTime now = DosNow();
  // The year byte counts from 1900, so 2024 is stored as 124; the clamp keeps the value within one
  // byte.
  prefix[offsetof(DbfHeaderPicture, UpdateYear)] = static_cast<std::uint8_t>(std::clamp(now.year - 1900, 0, 255));
  prefix[offsetof(DbfHeaderPicture, UpdateMonth)] = static_cast<std::uint8_t>(now.month);
  prefix[offsetof(DbfHeaderPicture, UpdateDay)] = static_cast<std::uint8_t>(now.day);
}

// A name that fills its whole field has no zero byte, so the end of the span ends it as well.
std::string DescriptorText(ConstBytes bytes) {
  std::string name;
  for (std::uint8_t c : bytes) {
    if (c == 0) break;
    name += static_cast<char>(c);
  }
  return name;
}

// Reads the header fields of a dBASE II or III header from the buffer read.
bool DecodeHeader(DbfHeader& table, std::size_t got) {
  const ConstBytes b = table.HeaderBuffer;
  const std::uint8_t version = b[0];
  if (version == 2) {
    table.DbaseII = true;
    // The buffer was zero-filled before the read, so without this test a file cut short would
    // yield zeros as if they were header values.
    if (got < kDbfIIHeaderLength) return false;
    table.RecordCount = GetU16(b, offsetof(DbfIIHeaderPicture, RecordCount));
    table.RecordLength = GetU16(b, offsetof(DbfIIHeaderPicture, RecordLength));
    table.HeaderLength = static_cast<std::uint16_t>(kDbfIIHeaderLength);
    table.UpdateDate = DateText(b[offsetof(DbfIIHeaderPicture, UpdateMonth)], b[offsetof(DbfIIHeaderPicture, UpdateDay)],
                                b[offsetof(DbfIIHeaderPicture, UpdateYear)]);
  } else {
    // Any version byte other than 2 is decoded with the dBASE III layout.
    table.Memo = version == 0x83 || version == 0x8B;
    if (got < kDbfPrefixSize) return false;
    table.RecordCount = GetU32(b, offsetof(DbfHeaderPicture, RecordCount));
    table.HeaderLength = GetU16(b, offsetof(DbfHeaderPicture, HeaderLength));
    table.RecordLength = GetU16(b, offsetof(DbfHeaderPicture, RecordLength));
    table.UpdateDate = DateText(b[offsetof(DbfHeaderPicture, UpdateMonth)], b[offsetof(DbfHeaderPicture, UpdateDay)],
                                b[offsetof(DbfHeaderPicture, UpdateYear)] + 1900);
    // The header needs room for the prefix and at least the terminator, and must have been read
    // whole; one longer than the read buffer is therefore refused too.
    if (table.HeaderLength < kDbfPrefixSize + 1 || got < table.HeaderLength) return false;
  }
  return table.RecordLength > 0;
}

// With a header of 97 bytes and records of 19, record 3 lies at 97 + 2 x 19 = 135. The record
// number must be at least 1, because n - 1 would wrap for 0; the product is taken in 64 bits so
// that large tables do not overflow.
std::uint64_t RecordPosition(const DbfHeader& table, std::uint32_t n) {
  return table.HeaderLength + std::uint64_t{n - 1} * table.RecordLength;
}

}  // namespace

void InitDbfUnit() { (void)Succeed(); }

// The old handle is closed before the table is reset, since the reset overwrites it. On failure
// the file is closed again and Dbf holds the code.
bool OpenDbfFile(DbfHeader& table, std::string_view name) {
  CloseDbfFile(table);
  table = DbfHeader{};
  table.FileName = std::string(name.substr(0, kDbfFileNameLength));
  int error = OpenDosFile(table.FileName, DosOpenMode::ReadWrite, table.File);
  // A table on a read-only medium is still read.
  if (error != kDosOk) error = OpenDosFile(table.FileName, DosOpenMode::Read, table.File);
  if (error != kDosOk) return FailAndClose(table, error);
  table.HeaderBuffer.assign(kDbfHeaderBufferSize, 0);
  std::size_t got = 0;
  // The header length is unknown until the header is read, so a full buffer is asked for. A
  // smaller file is no error here; DecodeHeader judges by the count actually read.
  error = ReadDosFile(table.File, 0, table.HeaderBuffer.data(), table.HeaderBuffer.size(), got);
  if (error != kDosOk) return FailAndClose(table, error);
  if (got == 0 || !DecodeHeader(table, got)) return FailAndClose(table, kDbfShortHeader);
  std::copy_n(table.HeaderBuffer.begin(), std::min(got, kDbfPrefixSize), table.Prefix.begin());
  // Record data read along with the header is cut off, so that DbfFieldsOf cannot take it for
  // descriptors.
  table.HeaderBuffer.resize(std::min<std::size_t>(got, table.HeaderLength));
  return Succeed();
}

// The close result is dropped and Dbf stays as it was, so a caller's own error code survives.
void CloseDbfFile(DbfHeader& table) { (void)CloseDosFile(table.File); }

// Offsets are summed from the field lengths and not taken from the descriptors. They start at 1
// because byte 0 of a record is the deletion mark: lengths 10 and 8 give offsets 1 and 11.
DbfFieldList DbfFieldsOf(const DbfHeader& table) {
  DbfFieldList fields;
  const ConstBytes b = table.HeaderBuffer;
  const std::size_t first = table.DbaseII ? sizeof(DbfIIHeaderPicture) : kDbfPrefixSize;
  const std::size_t step = table.DbaseII ? kDbfIIDescriptorSize : kDbfDescriptorSize;
  const std::size_t length_at = table.DbaseII ? offsetof(DbfIIDescriptorPicture, Length) : offsetof(DbfDescriptorPicture, Length);
  const std::size_t decimals_at =
      table.DbaseII ? offsetof(DbfIIDescriptorPicture, Decimals) : offsetof(DbfDescriptorPicture, Decimals);
  std::uint32_t offset = 1;
  for (std::size_t at = first; at + step <= b.size() && b[at] != kDbfTerminator && fields.size() < kDbfMaxFields;
       at += step) {
    DbfField field;
    field.Name = DescriptorText(b.subspan(at, kDbfFieldNameLength));
    field.Type = static_cast<char>(b[at + offsetof(DbfDescriptorPicture, Type)]);
    field.Length = b[at + length_at];
    field.Decimals = b[at + decimals_at];
    // A field reaching past the record ends the list, so the returned fields lie within
    // RecordLength. In a 20-byte record, a field at offset 15 fits with length 5 but not with 6.
    if (offset + field.Length > table.RecordLength) break;
    field.Offset = static_cast<std::uint16_t>(offset);
    offset += field.Length;
    fields.push_back(std::move(field));
  }
  return fields;
}

std::string DbfUpdateDateText(const DbfHeader& table) { return table.UpdateDate; }

// The caller carries next_offset from field to field. It advances by the stored length, not the
// one asked for: a 'D' field given length 3 at offset 11 is stored with 8 and moves it to 19.
void AddDbfField(DbfFieldList& fields, std::string_view name, int length, char type, int& next_offset) {
  DbfField field;
  field.Name = std::string(name.substr(0, kDbfFieldNameLength));
  field.Type = type;
  field.Length = static_cast<std::uint8_t>(type == 'D' ? 8 : std::clamp(length, 0, 255));
  field.Offset = static_cast<std::uint16_t>(std::clamp(next_offset, 0, 0xFFFF));
  next_offset += field.Length;
  fields.push_back(std::move(field));
}

// Trailing spaces go first, so they do not turn into underscores: "Zip code" becomes "ZIP_CODE",
// and a blank name with number 3 becomes "F_3".
std::string DbfDescriptorName(std::string_view name, int number) {
  std::string text = UpperCase(name.substr(0, kDbfFieldNameLength));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) text = "F_" + std::to_string(number);
  for (char& c : text) {
    const bool kept = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!kept) c = '_';
  }
  return text.substr(0, kDbfFieldNameLength);
}

// FileName and RecordCount must be set beforehand, as both are used as they stand. An empty field
// list succeeds with table and file untouched. After success the table is open, ready for
// WriteDbfRecord.
bool WriteDbfHeader(DbfHeader& table, const DbfFieldList& fields) {
  if (fields.empty()) return Succeed();
  if (fields.size() > kDbfMaxFields) return Fail(kDbfShortHeader);
  std::uint32_t record_length = 1;
  // The record reaches to the furthest field end, so field order and gaps do not matter. Fields at
  // 1 (length 10) and 11 (length 8) make 19 bytes, deletion mark included.
  for (const DbfField& field : fields) record_length = std::max<std::uint32_t>(record_length, field.Offset + field.Length);
  if (record_length > 0xFFFF) return Fail(kDbfShortHeader);
  table.DbaseII = false;
  table.Memo = false;
  table.RecordLength = static_cast<std::uint16_t>(record_length);
  // The extra byte is the terminator; two fields give 32 + 2 x 32 + 1 = 97.
  table.HeaderLength = static_cast<std::uint16_t>(kDbfPrefixSize + kDbfDescriptorSize * fields.size() + 1);
  table.HeaderBuffer.assign(table.HeaderLength, 0);
  Bytes b = table.HeaderBuffer;
  b[offsetof(DbfHeaderPicture, Version)] = 3;
  StampToday(b);
  PutU32(b, offsetof(DbfHeaderPicture, RecordCount), table.RecordCount);
  PutU16(b, offsetof(DbfHeaderPicture, HeaderLength), table.HeaderLength);
  PutU16(b, offsetof(DbfHeaderPicture, RecordLength), table.RecordLength);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t at = kDbfPrefixSize + i * kDbfDescriptorSize;
    const std::string name = DbfDescriptorName(fields[i].Name, static_cast<int>(i + 1));
    std::copy(name.begin(), name.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    b[at + offsetof(DbfDescriptorPicture, Type)] = static_cast<std::uint8_t>(fields[i].Type);
    PutU16(b, at + offsetof(DbfDescriptorPicture, Offset), fields[i].Offset);
    b[at + offsetof(DbfDescriptorPicture, Length)] = fields[i].Length;
    b[at + offsetof(DbfDescriptorPicture, Decimals)] = 0;
  }
  b[table.HeaderLength - 1] = kDbfTerminator;
  std::copy_n(table.HeaderBuffer.begin(), kDbfPrefixSize, table.Prefix.begin());
  table.UpdateDate = DateText(b[offsetof(DbfHeaderPicture, UpdateMonth)], b[offsetof(DbfHeaderPicture, UpdateDay)],
                              b[offsetof(DbfHeaderPicture, UpdateYear)] + 1900);

  // The header is complete in memory by now, so a field list refused above has not touched the
  // file on disk.
  CloseDbfFile(table);
  int error = OpenDosFile(table.FileName, DosOpenMode::Create, table.File);
  if (error == kDosOk) error = WriteDosFile(table.File, 0, table.HeaderBuffer.data(), table.HeaderBuffer.size());
  if (error != kDosOk) return FailAndClose(table, error);
  return Succeed();
}

// Works through a handle of its own and leaves the table closed, so it must be opened again before
// further record access. A dBASE II header is not rewritten, and the call still succeeds.
bool UpdateDbfHeader(DbfHeader& table, std::uint32_t record_count) {
  CloseDbfFile(table);
  DosFile file;
  int error = OpenDosFile(table.FileName, DosOpenMode::ReadWrite, file);
  std::array<std::uint8_t, kDbfPrefixSize> prefix{};
  std::size_t got = 0;
  if (error == kDosOk) error = ReadDosFile(file, 0, prefix.data(), prefix.size(), got);
  // After an empty read the version byte is only the initial zero, hence the test of got first. A
  // short read is accepted for version 2 because nothing is written back.
  if (error == kDosOk && (got == 0 || (prefix[0] != 2 && got < prefix.size()))) error = kDbfShortHeader;
  if (error == kDosOk && prefix[0] != 2) {
    StampToday(prefix);
    PutU32(prefix, offsetof(DbfHeaderPicture, RecordCount), record_count);
    error = WriteDosFile(file, 0, prefix.data(), prefix.size());
    if (error == kDosOk) {
      // The copies in memory change only once the write has succeeded, so they do not run ahead of
      // the file.
      table.RecordCount = record_count;
      table.Prefix = prefix;
      std::copy_n(prefix.begin(), std::min(prefix.size(), table.HeaderBuffer.size()), table.HeaderBuffer.begin());
      table.UpdateDate = DateText(prefix[offsetof(DbfHeaderPicture, UpdateMonth)],
                                  prefix[offsetof(DbfHeaderPicture, UpdateDay)],
                                  prefix[offsetof(DbfHeaderPicture, UpdateYear)] + 1900);
    }
  }
  const int close_error = CloseDosFile(file);
  // The first error is the one reported; a close error counts only when the steps before it went
  // well.
  return Fail(error != kDosOk ? error : close_error);
}

// The limit is the count in memory, so records just appended can be read before the header is
// updated. After a short read the buffer may already be partly overwritten.
bool ReadDbfRecord(DbfHeader& table, std::uint32_t n, Bytes buffer) {
  if (n == 0 || n > table.RecordCount) return Fail(kDbfRecordOutOfRange);
  if (buffer.size() < table.RecordLength) return Fail(kDbfRecordShort);
  std::size_t got = 0;
  const int error = ReadDosFile(table.File, RecordPosition(table, n), buffer.data(), table.RecordLength, got);
  if (error != kDosOk) return Fail(error);
  if (got < table.RecordLength) return Fail(kDbfRecordShort);
  return Succeed();
}

bool WriteDbfRecord(DbfHeader& table, std::uint32_t n, ConstBytes buffer) {
  // One past the last record is allowed and appends: with 10 records, 1 to 11 are accepted. The
  // sum is taken in 64 bits so that a full count does not wrap to 0.
  if (n == 0 || n > std::uint64_t{table.RecordCount} + 1) return Fail(kDbfRecordOutOfRange);
  if (buffer.size() < table.RecordLength) return Fail(kDbfRecordShort);
  const int error = WriteDosFile(table.File, RecordPosition(table, n), buffer.data(), table.RecordLength);
  if (error != kDosOk) return Fail(error);
  // The count grows only after the record is written; the header on disk keeps the old one until
  // UpdateDbfHeader.
  if (n == table.RecordCount + 1) ++table.RecordCount;
  return Succeed();
}

// --- table lists -----------------------------------------------------------------

bool MarkDbfRecordDeleted(DataFile& file, std::uint32_t n) {
  // RecordTotal includes record 0, so a table of 10 records has 11 and accepts 1 to 10.
  if (!file.Open || !file.Dbase || n == 0 || n >= file.RecordTotal) return false;
  const std::uint64_t offset = file.DbaseHeaderLength + std::uint64_t{n - 1} * file.RecordSize;
  std::uint8_t mark = 0;
  std::size_t got = 0;
  ListDatabase.DataBaseIoResult = ReadDosFile(file.Handle, offset, &mark, 1, got);
  if (ListDatabase.DataBaseIoResult == kDosOk && got < 1) ListDatabase.DataBaseIoResult = kIoReadPastEnd;
  // Ends the program on an error, so the mark tested below was really read.
  CheckDataBaseAccess(file, n);
  if (mark == kDbfDeletedMark) return false;
  mark = kDbfDeletedMark;
  ListDatabase.DataBaseIoResult = WriteDosFile(file.Handle, offset, &mark, 1);
  CheckDataBaseAccess(file, n);
  file.Modified = true;
  return true;
}

std::string HiddenRecordFileName(std::string_view base_path) {
  return std::string(base_path) + std::string(kHiddenRecordExtension);
}

namespace {

// The hidden-record file of the table list last asked about, read once:
// a selection run asks for every record of the table.
struct HiddenRecordCache {
  std::string base_path;
  // One byte per record, record 1 at index 0.
  std::string marks;
  // Tells "read and found empty" from "not read yet", so a table without a hidden-record file is
  // not looked up on disk again for each record.
  bool loaded = false;
};
HiddenRecordCache hidden_cache;

const std::string& HiddenMarks(std::string_view base_path) {
  if (!hidden_cache.loaded || hidden_cache.base_path != base_path) {
    hidden_cache.base_path = std::string(base_path);
    hidden_cache.marks.clear();
    const std::string name = HiddenRecordFileName(base_path);
    // A missing or unreadable file leaves no marks, so its records count as not hidden. That
    // result is cached as well.
    if (DosFileExists(name) && ReadWholeDosFile(name, hidden_cache.marks) != kDosOk) hidden_cache.marks.clear();
    hidden_cache.loaded = true;
  }
  return hidden_cache.marks;
}

}  // namespace

void ForgetHiddenRecordCache() { hidden_cache = HiddenRecordCache{}; }

bool DbfRecordHidden(std::string_view base_path, std::uint32_t n) {
  if (n == 0) return false;
  const std::string& marks = HiddenMarks(base_path);
  // The file may be shorter than the table: with 3 marks, record 4 is not hidden. The cast is
  // needed because char may be signed.
  return n - 1 < marks.size() && static_cast<std::uint8_t>(marks[n - 1]) == kHiddenRecordMark;
}

int SetDbfRecordHidden(std::string_view base_path, std::uint32_t n, bool hidden) {
  if (n == 0) return kDosInvalidParameter;
  const std::string name = HiddenRecordFileName(base_path);
  const bool exists = DosFileExists(name);
  // Dropped before the file changes, so the next question reads the new marks.
  ForgetHiddenRecordCache();
  // Without a file no record is hidden, so unhiding need not create one.
  if (!exists && !hidden) return kDosOk;
  DosFile file;
  int error = OpenDosFile(name, exists ? DosOpenMode::ReadWrite : DosOpenMode::Create, file);
  if (error != kDosOk) return error;
  const std::uint8_t mark = hidden ? kHiddenRecordMark : kDbfLiveMark;
  error = WriteDosFile(file, n - 1, &mark, 1);
  const int close_error = CloseDosFile(file);
  return error != kDosOk ? error : close_error;
}

// The deletion mark takes precedence over a hidden mark, and a deleted record needs no look at the
// hidden-record file.
DbfRecordState DbfRecordStateOf(std::string_view base_path, std::uint32_t n, ConstBytes record) {
  if (!record.empty() && record[0] == kDbfDeletedMark) return DbfRecordState::Deleted;
  return DbfRecordHidden(base_path, n) ? DbfRecordState::Hidden : DbfRecordState::Live;
}
