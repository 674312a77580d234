// QV-DIR.3, field by field from the raw bytes, so a damaged record shows as
// it lies on disk (a length byte beyond its field is named, not hidden).
#include <cstddef>
#include <string>

#include <fmt/format.h>

#include "common/listdata/directory.h"
#include "common/screen/dates.h"
#include "tools/orvdump/orvdump.h"

namespace {

// Secret: a password field, shown only as set or empty (it holds a digest,
// and a dump goes into bug reports).
enum class Kind { Int16, Int32, Byte, Char, Text, Secret, Int3, Real, Bytes, Reserved, Indexes, DayNumber };

// The offset comes from the picture struct through offsetof, but the size is a literal, so a field
// whose width changes there needs its size changed here as well. For a text field the size
// includes the length byte: 31 bytes hold a string of up to 30 characters.
struct FieldRow {
  const char* name;
  std::size_t offset;
  std::size_t size;
  Kind kind;
};

using H = DirectoryHeaderPicture;
using E = ListEntryPicture;

// Record 0 only. The rows follow each other without a gap or overlap, reserved stretches included,
// and add up to 188 bytes; a row added or widened must take its bytes from a reserved neighbour,
// or some bytes would show twice or not at all.
constexpr FieldRow kHeaderRows[] = {
    {"ListCount", offsetof(H, ListCount), 2, Kind::Int16},
    {"ActiveList", offsetof(H, ActiveList), 2, Kind::Int16},
    {"reserved", offsetof(H, Reserved4), 42, Kind::Reserved},
    {"InstalledVersion", offsetof(H, InstalledVersion), 6, Kind::Text},
    {"ManagerPassword", offsetof(H, ManagerPassword), 11, Kind::Secret},
    {"AutoShift", offsetof(H, AutoShift), 1, Kind::Byte},
    {"InsertMode", offsetof(H, InsertMode), 1, Kind::Byte},
    {"NextProgram", offsetof(H, NextProgram), 15, Kind::Text},
    {"MouseStepX", offsetof(H, MouseStepX), 1, Kind::Byte},
    {"MouseStepY", offsetof(H, MouseStepY), 1, Kind::Byte},
    {"reserved", offsetof(H, Reserved82), 2, Kind::Reserved},
    {"ReportMode", offsetof(H, ReportMode), 1, Kind::Byte},
    {"reserved", offsetof(H, Reserved85), 20, Kind::Reserved},
    {"ChapterOutput", offsetof(H, ChapterOutput), 1, Kind::Byte},
    {"PostnetFirmware", offsetof(H, PostnetFirmware), 1, Kind::Byte},
    {"Series3000Printer", offsetof(H, Series3000Printer), 1, Kind::Byte},
    {"reserved", offsetof(H, Reserved108), 1, Kind::Reserved},
    {"LastFloppyDrive", offsetof(H, LastFloppyDrive), 1, Kind::Char},
    {"LastHardDrive", offsetof(H, LastHardDrive), 1, Kind::Char},
    {"reserved", offsetof(H, Reserved111), 3, Kind::Reserved},
    {"ScriptActive", offsetof(H, ScriptActive), 1, Kind::Byte},
    {"ScriptLine", offsetof(H, ScriptLine), 1, Kind::Byte},
    {"reserved", offsetof(H, Reserved116), 4, Kind::Reserved},
    {"MergeMode", offsetof(H, MergeMode), 1, Kind::Byte},
    {"reserved", offsetof(H, Reserved121), 5, Kind::Reserved},
    {"MonochromeMode", offsetof(H, MonochromeMode), 1, Kind::Byte},
    {"MergeTargetList", offsetof(H, MergeTargetList), 2, Kind::Int16},
    {"HistoryEnabled", offsetof(H, HistoryEnabled), 1, Kind::Byte},
    {"reserved", offsetof(H, Reserved130), 1, Kind::Reserved},
    {"PrinterSlotMap", offsetof(H, PrinterSlotMap), 8, Kind::Bytes},
    {"ComParameters", offsetof(H, ComParameters), 4, Kind::Bytes},
    {"OutputDevice", offsetof(H, OutputDevice), 1, Kind::Byte},
    {"NameSplitChar", offsetof(H, NameSplitChar), 1, Kind::Char},
    {"ComPort", offsetof(H, ComPort), 1, Kind::Byte},
    {"ComPortParameters", offsetof(H, ComPortParameters), 1, Kind::Byte},
    {"RetraceWait", offsetof(H, RetraceWait), 1, Kind::Byte},
    {"reserved", offsetof(H, Reserved148), 2, Kind::Reserved},
    {"BandType", offsetof(H, BandType), 1, Kind::Byte},
    {"MaxTraySize", offsetof(H, MaxTraySize), 6, Kind::Real},
    {"EmsHandles", offsetof(H, EmsHandles), 2, Kind::Int16},
    {"SortDrive", offsetof(H, SortDrive), 1, Kind::Char},
    {"MatchSpaceChar", offsetof(H, MatchSpaceChar), 1, Kind::Char},
    {"SectionLine", offsetof(H, SectionLine), 1, Kind::Byte},
    {"OriginZip3", offsetof(H, OriginZip3), 2, Kind::Int16},
    {"ThirdClassScfSacks", offsetof(H, ThirdClassScfSacks), 1, Kind::Byte},
    {"reserved", offsetof(H, Reserved165), 23, Kind::Reserved},
};

// Every record after the first. These rows also run without a gap and add up to 188 bytes, so a
// nonzero byte anywhere in an entry turns up in the dump, apart from what the password row hides.
constexpr FieldRow kEntryRows[] = {
    {"Description", offsetof(E, Description), 31, Kind::Text},
    {"DataDrive", offsetof(E, DataDrive), 1, Kind::Char},
    {"GroupChar", offsetof(E, GroupChar), 1, Kind::Char},
    {"ListName", offsetof(E, ListName), 8, Kind::Text},
    {"ListPassword", offsetof(E, ListPassword), 11, Kind::Secret},
    {"CreatedDay", offsetof(E, CreatedDay), 2, Kind::DayNumber},
    {"Author", offsetof(E, Author), 31, Kind::Text},
    {"reserved", offsetof(E, Reserved85), 2, Kind::Reserved},
    {"IndexDefinitions", offsetof(E, IndexDefinitions), 36, Kind::Indexes},
    {"LayoutNumber", offsetof(E, LayoutNumber), 2, Kind::Int16},
    {"reserved", offsetof(E, Reserved125), 2, Kind::Reserved},
    {"LabelDefinition", offsetof(E, LabelDefinition), 2, Kind::Int16},
    {"ReportDefinition", offsetof(E, ReportDefinition), 2, Kind::Int16},
    {"FormDefinition", offsetof(E, FormDefinition), 2, Kind::Int16},
    {"FunctionCode", offsetof(E, FunctionCode), 2, Kind::Int16},
    {"RecordCount", offsetof(E, RecordCount), 3, Kind::Int3},
    {"DeletedCount", offsetof(E, DeletedCount), 3, Kind::Int3},
    {"RecordLength", offsetof(E, RecordLength), 2, Kind::Int16},
    {"TotalKeyLength", offsetof(E, TotalKeyLength), 2, Kind::Int16},
    {"IndexCount", offsetof(E, IndexCount), 2, Kind::Int16},
    {"ListOpen", offsetof(E, ListOpen), 1, Kind::Byte},
    {"ZipOrderIndex", offsetof(E, ZipOrderIndex), 1, Kind::Byte},
    {"reserved", offsetof(E, Reserved149), 2, Kind::Reserved},
    {"VerifyFlag", offsetof(E, VerifyFlag), 1, Kind::Byte},
    {"reserved", offsetof(E, Reserved152), 5, Kind::Reserved},
    {"TitleDefinition", offsetof(E, TitleDefinition), 2, Kind::Int16},
    {"reserved", offsetof(E, Reserved159), 4, Kind::Reserved},
    {"HiddenCount", offsetof(E, HiddenCount), 3, Kind::Int3},
    {"reserved", offsetof(E, Reserved166), 1, Kind::Reserved},
    {"SelectionSet", offsetof(E, SelectionSet), 2, Kind::Int16},
    {"TransferFormat", offsetof(E, TransferFormat), 1, Kind::Byte},
    {"HistoryOff", offsetof(E, HistoryOff), 1, Kind::Byte},
    {"CityFlag", offsetof(E, CityFlag), 1, Kind::Byte},
    {"ZipKeyIndex", offsetof(E, ZipKeyIndex), 1, Kind::Byte},
    {"DbaseList", offsetof(E, DbaseList), 1, Kind::Byte},
    {"DbaseHeaderLength", offsetof(E, DbaseHeaderLength), 2, Kind::Int16},
    {"DocumentDevice", offsetof(E, DocumentDevice), 1, Kind::Byte},
    {"CounterValue", offsetof(E, CounterValue), 4, Kind::Int32},
    {"reserved", offsetof(E, Reserved181), 7, Kind::Reserved},
};

// A blank counts as unprintable here, since ' ' between quotes is easy to misread: 41h gives 'A',
// while 20h and 00h give "20h" and "00h".
std::string CharText(std::uint8_t c) {
  if (c > ' ' && c < 0x7F) return fmt::format("'{}'", static_cast<char>(c));
  return fmt::format("{:02X}h", c);
}

// The field is a length byte followed by its characters, so it must be at least one byte long. The
// length is cut to the capacity before any character is read, which keeps the view inside the
// field. A 31-byte field with length byte 40 shows its 30 characters and then "(length byte 40
// beyond string[30])".
std::string TextValue(ConstBytes field) {
  const std::size_t capacity = field.size() - 1;
  const std::size_t length = field[0];
  const std::size_t shown = std::min(length, capacity);
  std::string text = QuotedText(std::string_view(reinterpret_cast<const char*>(field.data() + 1), shown));
  if (length > capacity) text += fmt::format("  (length byte {} beyond string[{}])", length, capacity);
  return text;
}

// Each segment takes 4 bytes: the field number in bytes 0-1, the length in byte 2 and the kind in
// byte 3. The segments of one index lie side by side before the next index starts, and the 36-byte
// field has room for nine. Indexes and segments are numbered from 1 in the text.
std::string IndexValue(ConstBytes field) {
  std::string text;
  for (int index = 0; index < kIndexSlots; ++index) {
    for (int segment = 0; segment < kSegmentsPerIndex; ++segment) {
      const std::size_t at = 4 * (kSegmentsPerIndex * index + segment);
      const int field_number = GetI16(field, at);
      // Field number 0 marks an unused segment. The scan goes on after it, so a used segment
      // behind a gap still shows.
      if (field_number == 0) continue;
      const int kind = field[at + 3];
      // Only 0 and 255 are told apart by value; each other kind byte prints as soundex.
      const std::string kind_text = kind == 0 ? "text" : kind == 255 ? "street key" : "soundex";
      text += fmt::format("{}index {} segment {}: field {}, length {}, {}", text.empty() ? "" : "; ", index + 1,
                          segment + 1, field_number, field[at + 2], kind_text);
    }
  }
  // Text stays empty only when every segment had field number 0.
  return text.empty() ? "none" : text;
}

// The value of one row, or an empty text for reserved bytes that are all 0.
std::string RowValue(ConstBytes field, Kind kind) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point out a
  // new Kind missing here. Each case returns; the return after the switch serves a value outside
  // the enumeration.
  switch (kind) {
    case Kind::Int16: return fmt::format("{}", GetI16(field, 0));
    case Kind::Int32: return fmt::format("{}", GetI32(field, 0));
    case Kind::Byte: return fmt::format("{}", field[0]);
    case Kind::Char: return CharText(field[0]);
    case Kind::Text: return TextValue(field);
    // Only whether the first byte is zero reaches the output, never a byte of the field itself.
    case Kind::Secret: return field[0] == 0 ? "(empty)" : "(set)";
    case Kind::Int3: {
      // The largest 3-byte value stands for "none" and would otherwise print as the count
      // 16777215.
      const std::uint32_t value = GetInt3(field, 0);
      return value == kInt3None ? std::string("none (FFFFFFh)") : fmt::format("{}", value);
    }
    // {:g} rounds to six significant digits, so the six raw bytes stand beside the number for an
    // exact comparison.
    case Kind::Real: return fmt::format("{:g}  ({})", DecodePascalReal(field), HexBytes(field));
    case Kind::Bytes: return HexBytes(field);
    case Kind::Reserved:
      // An empty result is the signal on which DumpRecord leaves the row out; a single nonzero
      // byte brings out the whole stretch in hex.
      return std::all_of(field.begin(), field.end(), [](std::uint8_t b) { return b == 0; }) ? std::string()
                                                                                           : HexBytes(field);
    case Kind::Indexes: return IndexValue(field);
    case Kind::DayNumber: {
      const std::uint16_t day = GetU16(field, 0);
      // Day 0 means that no date was stored, so it is answered before the conversion to a calendar
      // date.
      if (day == 0) return "0 (no date)";
      DateRecord date;
      DayNumberToDate(day, date);
      return fmt::format("{} ({})", day, DateToText(date));
    }
  }
  return {};
}

// N is deduced from the array, so one routine serves both tables although they differ in length.
// The record must reach to the end of the last row, because subspan does not check its range;
// DumpListDirectory passes whole records only.
template <std::size_t N>
std::string DumpRecord(ConstBytes record, const FieldRow (&rows)[N]) {
  std::string text;
  for (const FieldRow& row : rows) {
    const std::string value = RowValue(record.subspan(row.offset, row.size), row.kind);
    // Only reserved rows can vanish. Every other field prints even when it is zero, so two dumps
    // can be compared line by line.
    if (row.kind == Kind::Reserved && value.empty()) continue;
    // The longest name, ThirdClassScfSacks, has 18 characters; a width of 19 keeps the values in
    // one column.
    text += fmt::format("  {:3} {:<19} {}\n", row.offset, row.name, value);
  }
  return text;
}

}  // namespace

// The name alone is enough, so a directory cut to an odd length is still dumped. Under another
// name the size must be a whole number of records; the size > 0 test is needed because 0 % n is 0
// and an empty file would match.
bool IsListDirectory(std::string_view file_name, std::size_t size) {
  return UpperBaseName(file_name) == kListDirectoryFile || (size > 0 && size % kDirectoryRecordSize == 0);
}

// Works for any length, even one below a single record: then no record is printed, only the
// heading and the note on the partial record.
std::string DumpListDirectory(ConstBytes bytes) {
  const std::size_t records = bytes.size() / kDirectoryRecordSize;
  const std::size_t rest = bytes.size() % kDirectoryRecordSize;
  std::string text = fmt::format("{}: {} bytes, {} records of {} bytes\n", kListDirectoryFile, bytes.size(),
                                 records, kDirectoryRecordSize);
  // ListCount is the first field of record 0, so it can be read at the start of the file, but only
  // once a whole header is present.
  const int list_count = records > 0 ? GetI16(bytes, 0) : 0;
  for (std::size_t n = 0; n < records; ++n) {
    const ConstBytes record = bytes.subspan(n * kDirectoryRecordSize, kDirectoryRecordSize);
    if (n == 0) {
      text += "record 0: DirectoryHeader\n" + DumpRecord(record, kHeaderRows);
    } else {
      // Record 0 is the header, so list n lies in record n and no shift by one is needed. With
      // ListCount 2 and four records, records 1 and 2 are listed and record 3 is marked as beyond
      // the count.
      const bool listed = static_cast<int>(n) <= list_count;
      text += fmt::format("record {}: ListEntry{}\n", n, listed ? "" : " (beyond ListCount)");
      text += DumpRecord(record, kEntryRows);
    }
  }
  // Records are numbered from 0, so the count of whole records is also the number of the one cut
  // off: after records 0 to 2 the rest belongs to record 3.
  if (rest != 0)
    text += fmt::format("file ends {} bytes into record {} (a partial record)\n", rest, records);
  // Four records hold three entries, so a ListCount of 5 is reported; a count that is too low
  // shows through the marks on the entries instead. The cast keeps the comparison signed, and the
  // records > 0 test keeps a file without a header from printing records - 1, which would wrap
  // around.
  if (list_count > static_cast<int>(records) - 1 && records > 0)
    text += fmt::format("ListCount {} but the file holds {} list entries\n", list_count, records - 1);
  return text;
}
