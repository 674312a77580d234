// The source readers of the transfer: fixed records through a record cache,
// text lines and delimited text through the text reader, dBASE tables
// through the dBASE unit, and the detection of a file's kind.
#include <algorithm>
#include <array>
#include <cstdio>

#include "common/output/tapedriver.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "common/screen/zipkey.h"
#include "transfer/parsing.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {

constexpr std::uint8_t kCr = 13, kLf = 10, kFormFeed = 12, kCtrlZ = 26, kQuote = '"';
constexpr std::uint8_t kFieldEnd = 18, kRecordEnd = 5;  // ^R and ^E of a merge file
constexpr std::size_t kRecordCacheBytes = 32767;

// --- the text reader ---------------------------------------------------------------------

bool FillBlock(TextReader& reader) {
  // Emptying the block first makes a failed refill look like the end: Position and Count are both
  // 0, and PeekByte returns -1.
  reader.Position = 0;
  reader.Count = 0;
  if (reader.FileOffset >= reader.FileSize) return false;
  std::size_t got = 0;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kTextBlockSize, reader.FileSize - reader.FileOffset));
  // A read error ends the text just as the end of the file does; callers cannot tell the two
  // apart.
  if (ReadDosFile(reader.File, reader.FileOffset, reader.Block.data(), want, got) != kDosOk || got == 0) return false;
  reader.Count = got;
  // FileOffset is where the next block starts, so it runs ahead of the byte at Position.
  reader.FileOffset += got;
  return true;
}

// The byte at the reader's position, refilling the block; -1 at the end.
int PeekByte(TextReader& reader) {
  if (reader.Position >= reader.Count && !FillBlock(reader)) return -1;
  return reader.Block[reader.Position];
}

// A form feed ends a line too, so a page break does not become part of the text.
bool IsLineEnd(std::uint8_t c) { return c == kCr || c == kLf || c == kFormFeed; }
bool IsMergeLineEnd(std::uint8_t c) { return IsLineEnd(c) || c == kFieldEnd; }

// A dot in a directory name does not count: "C:\A.B\NAMES" has no extension, while "names.dbf"
// gives "DBF".
std::string FileExtension(std::string_view name) {
  const std::size_t slash = name.find_last_of("\\:/");
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return UpperCase(name.substr(dot + 1));
}

// --- fixed records ---------------------------------------------------------------------------

// Bytes of one record in the file: a 75-byte address record becomes ten
// lines of the input buffer.
std::size_t FileRecordLength(const SourceState& source) {
  return source.Settings.SourceType == kAddressRecords ? kAddressRecordLength
                                                       : static_cast<std::size_t>(source.Settings.SourceRecordLength);
}

// List and address files begin with a record that is no name, so their record 1 lies one record
// length into the file. In the other kinds record 1 lies at offset 0. OpenFixedSource takes the
// same leading record off the count.
std::uint32_t FileRecordOf(const SourceState& source, std::uint32_t n) {
  return source.Settings.SourceType == kOtherList || source.Settings.SourceType == kAddressRecords ? n : n - 1;
}

// Copies record n into the InputBuffer through the cache; false when the
// file holds no such record.
bool ReadCachedRecord(SourceState& source, std::uint32_t n) {
  const std::size_t length = FileRecordLength(source);
  // The cache holds CacheRecords records from number CacheFirst on; with 0 records every number
  // misses. A miss reads from n onward, so forward reading seldom goes to the file, but a step
  // back before CacheFirst fills the cache anew.
  if (n < source.CacheFirst || n >= source.CacheFirst + source.CacheRecords) {
    const std::size_t fit = std::max<std::size_t>(source.Cache.size() / length, 1);
    std::size_t got = 0;
    if (ReadDosFile(source.File, static_cast<std::uint64_t>(FileRecordOf(source, n)) * length, source.Cache.data(),
                    fit * length, got) != kDosOk) {
      got = 0;
    }
    source.CacheFirst = n;
    // A piece of a record at the end is left out: 1,000 bytes of 284-byte records count as 3.
    source.CacheRecords = static_cast<std::uint32_t>(got / length);
    if (source.CacheRecords == 0) return false;
  }
  const std::size_t from = static_cast<std::size_t>(n - source.CacheFirst) * length;
  // Blanks stand behind a record shorter than the buffer, so nothing of the previous record shows
  // through. A longer one is cut at the buffer's size.
  source.InputBuffer.fill(' ');
  std::copy_n(source.Cache.begin() + static_cast<std::ptrdiff_t>(from), std::min(length, kInputBufferSize),
              source.InputBuffer.begin());
  return true;
}

bool OpenFixedSource(SourceState& source, std::string& problem) {
  const std::string& name = source.Settings.FileName;
  const int length = static_cast<int>(FileRecordLength(source));
  // Another list may have longer records than a plain file, so the limit depends on the kind.
  const int most = source.Settings.SourceType == kOtherList ? kMostListRecordLength : kMostRecordLength;
  if (length < 1 || length > most) {
    problem = "Records of " + std::to_string(length) + " bytes are too long: " + LongToStrGroupedTrim(most, 10) + " at most";
    return false;
  }
  // A failure from here on leaves the file open; OpenTransferSource closes it through
  // CloseTransferSource.
  if (OpenDosFile(name, DosOpenMode::Read, source.File) != kDosOk) {
    problem = "It cannot be opened";
    return false;
  }
  std::uint64_t size = 0;
  if (DosFileSize(source.File, size) != kDosOk || size == 0) {
    problem = "The file is empty";
    return false;
  }
  // A DOS end-of-file byte behind the last record is no part of it.
  std::uint64_t records_bytes = size;
  // With 284-byte records, 2,841 bytes leave a remainder of 1. If that last byte is ^Z, 2,840
  // bytes remain, which is 10 whole records. A different last byte leaves the size as it is, and
  // the next test refuses the file.
  if (size % static_cast<std::uint64_t>(length) == 1) {
    std::uint8_t last = 0;
    std::size_t got = 0;
    if (ReadDosFile(source.File, size - 1, &last, 1, got) == kDosOk && got == 1 && last == kCtrlZ) --records_bytes;
  }
  if (records_bytes % static_cast<std::uint64_t>(length) != 0) {
    problem = "Not whole records of " + std::to_string(length) + " bytes: truncated?";
    return false;
  }
  std::uint64_t count = records_bytes / static_cast<std::uint64_t>(length);
  if (source.Settings.SourceType == kOtherList || source.Settings.SourceType == kAddressRecords) --count;
  if (count == 0) {
    problem = "It holds no records";
    return false;
  }
  source.RecordCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kSequentialRecordCount));
  // The cache takes as many whole records as fit, and at least one: 115 records of 284 bytes make
  // 32,660. ReadCachedRecord works out its count from this size, so it must stay a multiple of the
  // record length.
  source.Cache.assign(std::max<std::size_t>(kRecordCacheBytes / static_cast<std::size_t>(length), 1) *
                          static_cast<std::size_t>(length),
                      0);
  // An empty cache makes the first read go to the file.
  source.CacheFirst = 0;
  source.CacheRecords = 0;
  return true;
}

// --- dBASE tables ---------------------------------------------------------------------------

bool OpenDbaseSource(SourceState& source, std::string& problem) {
  const std::string& name = source.Settings.FileName;
  if (name.size() > 64) {
    problem = "A dBASE file name is at most 64 long";
    return false;
  }
  if (!OpenDbfFile(source.Table, name)) {
    problem = "No dBASE file, or its header is damaged";
    return false;
  }
  const DbfFieldList fields = DbfFieldsOf(source.Table);
  // Byte 0 of a record is the deletion flag, so the fields start at 1. Two fields of 20 and 10 end
  // at 31, which must not exceed the table's record length.
  int next = 1;
  for (const DbfField& field : fields) next = std::max(next, field.Offset + field.Length);
  std::uint64_t size = 0;
  (void)DosFileSize(source.Table.File, size);
  // The product is worked out in 64 bits, since a large count times the record length can pass 32
  // bits. Bytes beyond the needed size are accepted.
  const std::uint64_t needed =
      source.Table.HeaderLength + static_cast<std::uint64_t>(source.Table.RecordCount) * source.Table.RecordLength;
  // The order of these tests matters. As next is at least 1, a record length of 0 is caught as
  // damaged before the truncation message divides by it.
  if (source.Table.RecordLength > kMostListRecordLength + 1) {
    problem = "Its records of " + std::to_string(source.Table.RecordLength) + " bytes are too long: 3,585 at most";
  } else if (fields.empty() || next > source.Table.RecordLength) {
    problem = "Its field descriptions are damaged";
  } else if (size < needed) {
    problem = "Truncated: " + std::to_string(source.Table.RecordCount) + " records counted, " +
              std::to_string(size < source.Table.HeaderLength ? 0 : (size - source.Table.HeaderLength) / source.Table.RecordLength) +
              " there";
  } else if (source.Table.RecordCount == 0) {
    problem = "It holds no records";
  }
  // An empty problem is what says that the table passed, so the caller must hand in an empty
  // string, as OpenTransferSource does.
  if (!problem.empty()) {
    CloseDbfFile(source.Table);
    return false;
  }
  // This length includes the deletion flag, which ReadSourceRecord leaves out of the InputBuffer.
  source.Settings.SourceRecordLength = source.Table.RecordLength;
  source.RecordCount = source.Table.RecordCount;
  return true;
}

// --- text sources ---------------------------------------------------------------------------

// Reads the file through once: every line must fit its buffer, and every
// line of a delimited file must be whole.
bool CheckTextSource(SourceState& source, std::string& problem) {
  // The check has a reader of its own. OpenTransferSource opens source.Text afterwards, so the
  // transfer starts at the first line again.
  TextReader reader;
  if (!OpenTextSource(reader, source.Settings.FileName)) {
    problem = "It cannot be opened";
    return false;
  }
  reader.MergeFile = source.Settings.SourceType == kMergeFile;
  std::string line, previous;
  bool any = false;
  bool record_open = false;
  int previous_fields = 0;
  while (ReadTextLine(reader, line)) {
    const std::string where = "Line " + std::to_string(reader.LineNumber);
    const int kind = source.Settings.SourceType;
    if (line.size() > kTextLineLimit) {
      problem = where + " is over 1,024 characters";
    } else if ((kind == kLabelImageText || kind == kMergeFile) && line.size() > kInputLineWidth) {
      // These lines go into input lines of that width and would lose their end.
      problem = where + " is over 78 characters";
    } else if (source.Settings.SourceType == kDelimitedText) {
      const std::string fault = CheckDelimitedLine(line, source.Settings.Delimiter);
      if (!fault.empty()) problem = where + ": " + fault;
      // A last line cut short without its line end is a truncated file.
      const int fields = CountDelimitedFields(line, source.Settings.Delimiter);
      // After a line of 8 fields, a last line with 5 fields and no line end is refused. With all 8
      // fields it passes, as a missing line end alone is no fault.
      if (problem.empty() && reader.EndOfFile && reader.LastTerminator == 0 && previous_fields > 0 &&
          fields < previous_fields) {
        problem = where + " is cut short: truncated";
      }
      if (!line.empty()) previous_fields = fields;
    }
    if (!problem.empty()) break;
    any = any || !line.empty();
    if (reader.MergeFile) {
      // A record is open from its first text until a ^E. ReadTextLine sets RecordEnd but does not
      // clear it, so it is cleared here for the next line.
      record_open = !reader.RecordEnd && (record_open || !line.empty());
      reader.RecordEnd = false;
    }
  }
  if (problem.empty() && record_open) problem = "The last record has no record end (^E): truncated?";
  CloseTextSource(reader);
  // A file of nothing but blank lines counts as empty too.
  if (problem.empty() && !any) problem = "The file is empty";
  return problem.empty();
}

// One label of a label image text file: a fixed number of lines, or with
// "Variable" the lines up to the first blank line after text.
bool ReadLabelImage(SourceState& source) {
  const bool variable = source.Settings.VariableLabels;
  const int most = variable ? kVariableLabelLines : source.Settings.LabelLines;
  std::vector<std::string> lines;
  std::string line;
  while (static_cast<int>(lines.size()) < most) {
    if (!ReadTextLine(source.Text, line)) break;
    Trim(line);
    // Blank lines before a variable label are passed over, and the first one after text ends it
    // and is used up. The lines "", "A", "B", "" give one label of A and B. With a fixed number of
    // lines, blank ones count and are kept.
    if (variable && line.empty()) {
      if (lines.empty()) continue;
      break;
    }
    lines.push_back(line);
  }
  // A last label with fewer lines than expected is still given, unlike a label from tape.
  if (lines.empty()) return false;
  ParseLabelImage(lines, most, source.InputBuffer);
  return true;
}

// One record of a merge file: its fields, each ended by ^R, up to the
// counted number or the ^E; fields past the twentieth are dropped.
bool ReadMergeRecord(SourceState& source) {
  source.InputBuffer.fill(0);
  // Cleared first, since a ^E of the record before would stop the loop at once.
  source.Text.RecordEnd = false;
  std::string field;
  int k = 0;
  while (k < source.Settings.MergeFields && !source.Text.RecordEnd) {
    if (!ReadTextLine(source.Text, field)) break;
    Trim(field);
    // Fields beyond the input lines are still read, which keeps the reader in step with the
    // records; they are just not stored.
    if (k < kInputLines) {
      std::copy_n(field.begin(), std::min<std::size_t>(field.size(), kInputLineWidth),
                  source.InputBuffer.begin() + static_cast<std::ptrdiff_t>(k * kInputLineWidth));
    }
    ++k;
  }
  return k > 0 || source.Text.RecordEnd;
}

// --- tapes ---------------------------------------------------------------------------------

constexpr std::uint16_t kTapeBlockLength = 32767;

bool OpenTapeSource(SourceState& source, std::string& problem) {
  const SourceSettings& settings = source.Settings;
  if (settings.SourceType == kTapeRecords &&
      (settings.SourceRecordLength < 1 || settings.SourceRecordLength > kMostRecordLength)) {
    problem = "Record length must be 1 to 1560";
    return false;
  }
  if (!OpenTape(kTapeBlockLength, kTapeBlockLength)) {
    problem = "The tape cannot be read";
    return false;
  }
  // Set before the tape is positioned, so that a failure below still gets the tape rewound and
  // closed by CloseTransferSource.
  source.TapeOpen = true;
  RewindTape();
  if (settings.TapeFilesToSkip > 0) SkipTapeFiles(settings.TapeFilesToSkip);
  // Files are skipped before blocks, so the blocks are counted within the file reached. None of
  // these steps is tested by itself; the cancelled flag is looked at once after them all.
  if (settings.TapeBlocksToSkip > 0) SkipTapeBlocks(settings.TapeBlocksToSkip);
  if (settings.Ebcdic) EnableEbcdic();
  if (TapeUnit.cancelled) {
    problem = "The tape cannot be positioned";
    return false;
  }
  // The number of records on a tape is not known beforehand. The end shows when a read comes up
  // short.
  source.RecordCount = kSequentialRecordCount;
  return true;
}

// Up to `length` bytes of the tape; fewer at a tape mark.
std::size_t ReadTapePiece(std::uint8_t* destination, std::size_t length) {
  std::size_t got = 0;
  while (got < length && !TapeUnit.cancelled) {
    std::size_t count = length - got;
    // The count goes in as the bytes wanted and comes back as the bytes got; 0 ends the loop.
    ReadTapeBytes(destination + got, count);
    if (count == 0) break;
    got += count;
  }
  return got;
}

bool ReadTapeRecord(SourceState& source) {
  source.InputBuffer.fill(' ');
  if (source.Settings.SourceType == kTapeRecords) {
    const std::size_t length = static_cast<std::size_t>(source.Settings.SourceRecordLength);
    // A short record at the end is not given. The length fits the buffer because OpenTapeSource
    // has checked it.
    return ReadTapePiece(source.InputBuffer.data(), length) == length;
  }
  // A label image: lines of the line length, grouped per label.
  const std::size_t line_length = static_cast<std::size_t>(std::clamp(source.Settings.TapeLineLength, 1, 255));
  std::vector<std::string> lines;
  std::string line(line_length, ' ');
  for (int k = 0; k < source.Settings.LabelLines; ++k) {
    const std::size_t got = ReadTapePiece(reinterpret_cast<std::uint8_t*>(line.data()), line_length);
    if (got < line_length) break;
    // Trimming works on a copy: the next read writes line_length bytes into line, which must keep
    // its full size.
    std::string text = line;
    Trim(text);
    lines.push_back(text);
  }
  // An incomplete label at the end of the tape is dropped.
  if (static_cast<int>(lines.size()) < source.Settings.LabelLines) return false;
  ParseLabelImage(lines, source.Settings.LabelLines, source.InputBuffer);
  return true;
}

bool ReadTextRecord(SourceState& source) {
  // Serves the kinds that are read in sequence. A call gives the next record, and ReadSourceRecord
  // keeps the count.
  if (source.Settings.SourceType == kTapeRecords || source.Settings.SourceType == kTapeLabelImage) {
    return ReadTapeRecord(source);
  }
  if (source.Settings.SourceType == kLabelImageText) return ReadLabelImage(source);
  if (source.Settings.SourceType == kMergeFile) return ReadMergeRecord(source);
  std::string line;
  // Empty lines are no records, so record numbers count the lines with something in them.
  do {
    if (!ReadTextLine(source.Text, line)) return false;
  } while (line.empty());
  if (source.Settings.SourceType == kDelimitedText) {
    SplitDelimitedLine(line, source.Settings.Delimiter, source.InputBuffer);
    return true;
  }
  source.InputBuffer.fill(' ');
  // The shortest of line, record length and buffer wins. A line of 60 characters for a record of
  // 100 leaves 40 blanks. The length is held at 0 or more because a negative one would become huge
  // as an unsigned number.
  const std::size_t length = std::min<std::size_t>(
      {line.size(), static_cast<std::size_t>(std::max(source.Settings.SourceRecordLength, 0)), kInputBufferSize});
  std::copy_n(line.begin(), length, source.InputBuffer.begin());
  return true;
}

// Runs of blanks folded to one, leading blanks dropped.
std::string FoldBlanks(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // For example, "  12   MAIN " becomes "12 MAIN". Since no two blanks are ever put side by
    // side, at most one is left to take off the end.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string WithoutLeadingZeros(std::string text) {
  // "0000001204" gives "1204", and a field of zeros and blanks alone gives an empty string, so no
  // lone 0 is printed.
  const std::size_t first = text.find_first_not_of("0 ");
  return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

void ConvertAddressRecord(InputBufferBytes& buffer) {
  // The record is copied out first, because its converted lines are written over the same buffer.
  const std::string record(reinterpret_cast<const char*>(buffer.data()), kAddressRecordLength);
  // Columns count from 1 and include both ends: bytes(6, 9) takes 4 characters from index 5.
  const auto bytes = [&record](int from, int to) { return record.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1)); };
  buffer.fill(0);
  const auto put = [&buffer](int line, int column, std::string_view text) {
    const std::size_t at = static_cast<std::size_t>((line - 1) * kInputLineWidth + column - 1);
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), kInputLineWidth - static_cast<std::size_t>(column - 1)),
                buffer.begin() + static_cast<std::ptrdiff_t>(at));
  };
  const std::string zip = bytes(1, 5);
  put(5, 1, zip);
  put(6, 1, bytes(6, 9));
  put(5, 6, bytes(56, 59));
  // City and state are looked up by the ZIP instead of being read from the record.
  put(3, 1, UpperCase(CityForZip(zip)));
  put(4, 1, StateForZip(zip));
  put(1, 1, FoldBlanks(bytes(60, 63) + " " + WithoutLeadingZeros(bytes(50, 55))));
  // Number in columns 1-10, pre-direction from 12, street from 15, suffix
  // from 38, post-direction from 43 of a 56-column line.
  std::string street(56, ' ');
  // Replaces as many characters as it puts in, so the line keeps its 56 columns. Columns 11, 14,
  // 37 and 42 stay blank and keep the parts apart until FoldBlanks closes the gaps: "0000001204",
  // "N", "MAIN" and "ST" give "1204 N MAIN ST".
  const auto place = [&street](int column, const std::string& text) { street.replace(static_cast<std::size_t>(column - 1), text.size(), text); };
  place(1, WithoutLeadingZeros(bytes(10, 19)));
  place(12, bytes(20, 21));
  place(15, bytes(22, 43));
  place(38, bytes(44, 47));
  place(43, bytes(48, 49));
  std::string line2 = FoldBlanks(street);
  const std::size_t box = line2.find("PO BOX");
  // A number standing before the box is moved behind it: "123 PO BOX" becomes "PO BOX 123". A line
  // that already begins with PO BOX stays as it is.
  if (box != std::string::npos && box > 0) {
    std::string rest = line2;
    const std::string first = TakeFirstWord(rest);
    const std::string second = TakeFirstWord(rest);
    const std::string third = TakeFirstWord(rest);
    line2 = FoldBlanks(second + " " + third + " " + first + " " + rest);
  }
  put(2, 1, line2);
  for (int k = 0; k < 4; ++k) put(7 + k, 1, bytes(64 + k, 64 + k));
}

namespace {

bool SkippedByFlag(const SourceState& source) {
  // The flag is the last byte of the record. The index needs a record length of at least 1, which
  // OpenFixedSource has checked.
  const std::uint8_t last = source.InputBuffer[static_cast<std::size_t>(source.Settings.SourceRecordLength - 1)];
  return last == 'T' || last == 'Y' || last == 't' || last == 'y';
}

}  // namespace

bool OpenTextSource(TextReader& reader, std::string_view name) {
  // Everything in the reader starts anew, MergeFile included, so a caller has to set that after
  // opening.
  reader = TextReader{};
  if (OpenDosFile(name, DosOpenMode::Read, reader.File) != kDosOk) return false;
  if (DosFileSize(reader.File, reader.FileSize) != kDosOk) {
    (void)CloseDosFile(reader.File);
    return false;
  }
  reader.Block.assign(kTextBlockSize, 0);
  reader.Open = true;
  return true;
}

void CloseTextSource(TextReader& reader) {
  // May be called for a reader that was never opened or is closed already; the Open flag guards
  // the file.
  if (reader.Open) (void)CloseDosFile(reader.File);
  reader.Open = false;
  reader.Block.clear();
}

bool ReadTextLine(TextReader& reader, std::string& line) {
  line.clear();
  if (!reader.Open || reader.EndOfFile) return false;
  // With no byte left there is no line, not even an empty one. A file ending in CR LF therefore
  // gives no extra line.
  if (PeekByte(reader) < 0) {
    reader.EndOfFile = true;
    return false;
  }
  // Stays 0 when the file ends before a line end is found, which is how CheckTextSource notices a
  // last line cut short.
  reader.LastTerminator = 0;
  for (;;) {
    // A line may run over several blocks: a pass adds the text up to a line end or the end of the
    // block, and the next pass refills it.
    if (reader.Position >= reader.Count && !FillBlock(reader)) break;
    const std::uint8_t* from = reader.Block.data() + reader.Position;
    const std::uint8_t* to = reader.Block.data() + reader.Count;
    const std::uint8_t* end = reader.MergeFile ? std::find_if(from, to, IsMergeLineEnd) : std::find_if(from, to, IsLineEnd);
    // Beyond the limit only the length counts: the caller refuses the line.
    if (line.size() <= kTextLineLimit) line.append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(end - from));
    else line.resize(line.size() + static_cast<std::size_t>(end - from), ' ');
    reader.Position = static_cast<std::size_t>(end - reader.Block.data());
    if (end != to) {
      reader.LastTerminator = *end;
      ++reader.Position;
      break;
    }
  }
  // A ^R followed by CR is one end, not a field and then an empty line. Passing the ending on as
  // CR lets the next step take the LF as well.
  if (reader.MergeFile && reader.LastTerminator == kFieldEnd && PeekByte(reader) == kCr) {
    ++reader.Position;
    reader.LastTerminator = kCr;
  }
  // CR LF counts as one line end, also when a block ends between the two, because PeekByte refills
  // the block.
  if (reader.LastTerminator == kCr && PeekByte(reader) == kLf) ++reader.Position;
  // A ^Z behind the last line end is stepped over, so it does not come back as a line of its own.
  if (reader.LastTerminator != 0 && PeekByte(reader) == kCtrlZ) ++reader.Position;
  if (reader.MergeFile && PeekByte(reader) == kRecordEnd) {
    reader.RecordEnd = true;
    ++reader.Position;
    // A DOS end-of-file mark behind the last record ends the file.
    for (int c = PeekByte(reader); c == kLf || c == kFormFeed || c == kCr || c == kCtrlZ; c = PeekByte(reader)) {
      ++reader.Position;
    }
  }
  // A ^Z at the very end of the file ends it, as DOS editors wrote it.
  if (!line.empty() && static_cast<std::uint8_t>(line.back()) == kCtrlZ && reader.LastTerminator == 0) line.pop_back();
  ++reader.LineNumber;
  // The end is noted along with the last line, not on the call after it; CheckTextSource needs
  // both facts at the same time.
  if (PeekByte(reader) < 0) reader.EndOfFile = true;
  return true;
}

bool HasLineEnds(TextReader& reader) {
  // Looks at the first block of an open reader and leaves it set to the start of the file, so the
  // reading that follows misses nothing.
  reader.FileOffset = 0;
  reader.EndOfFile = false;
  reader.LineNumber = 0;
  const bool filled = FillBlock(reader);
  const bool found = filled && std::any_of(reader.Block.begin(), reader.Block.begin() + static_cast<std::ptrdiff_t>(reader.Count),
                                           [](std::uint8_t c) { return c == kCr || c == kLf; });
  reader.FileOffset = 0;
  // Dropping the block makes the next read fetch it again from offset 0.
  reader.Position = reader.Count = 0;
  return found;
}

namespace {

struct DelimitedWalk {
  // There is one field more than there are separators, so an empty line counts as one field.
  int Fields = 1;
  bool QuoteOpen = false;
};

// Walks the fields of a delimited line: `take` gets each character that
// belongs to a field with the field's number (from 0).
template <typename Take>
DelimitedWalk WalkDelimitedLine(std::string_view line, std::uint8_t delimiter, Take take) {
  DelimitedWalk walk;
  for (const char ch : line) {
    const auto c = static_cast<std::uint8_t>(ch);
    // Quotes switch the state and are not passed on. A delimiter inside them is plain text: with a
    // comma as delimiter, "SMITH, JR",42 gives the two fields SMITH, JR and 42. A doubled quote
    // switches twice and leaves nothing in the field.
    if (c == kQuote) {
      walk.QuoteOpen = !walk.QuoteOpen;
    } else if (c == delimiter && !walk.QuoteOpen) {
      ++walk.Fields;
    } else {
      take(walk.Fields - 1, c);
    }
  }
  return walk;
}

}  // namespace

void SplitDelimitedLine(std::string_view line, std::uint8_t delimiter, InputBufferBytes& buffer) {
  // Zeros fill what the fields leave free. Fields past the last input line and characters past a
  // line's width are dropped.
  buffer.fill(0);
  std::array<int, kInputLines> lengths{};
  (void)WalkDelimitedLine(line, delimiter, [&](int field, std::uint8_t c) {
    if (field >= kInputLines) return;
    int& length = lengths[static_cast<std::size_t>(field)];
    if (length < kInputLineWidth) buffer[static_cast<std::size_t>(field * kInputLineWidth + length++)] = c;
  });
}

int CountDelimitedFields(std::string_view line, std::uint8_t delimiter) {
  return WalkDelimitedLine(line, delimiter, [](int, std::uint8_t) {}).Fields;
}

std::string CheckDelimitedLine(std::string_view line, std::uint8_t delimiter) {
  std::array<int, kInputLines> lengths{};
  int long_field = 0;
  const DelimitedWalk walk = WalkDelimitedLine(line, delimiter, [&](int field, std::uint8_t) {
    // Reports the first field that is too long, numbered from 1. Fields beyond the input lines are
    // not measured, as SplitDelimitedLine drops them.
    if (field < kInputLines && ++lengths[static_cast<std::size_t>(field)] > kInputLineWidth && long_field == 0) {
      long_field = field + 1;
    }
  });
  if (long_field > 0) return "field " + std::to_string(long_field) + " is over 78 long";
  // An open quote hides the delimiters after it, so the fields behind it would run together.
  if (walk.QuoteOpen) return "a quote is left open";
  return {};
}

int CountMergeFileFields(std::string_view block) {
  // Counts the ^R up to the first ^E, which takes the first record as the pattern for the rest.
  // Without a ^E in the first 4,096 bytes the result is 0.
  const std::string_view head = block.substr(0, 4096);
  const std::size_t record_end = head.find(static_cast<char>(kRecordEnd));
  if (record_end == std::string_view::npos) return 0;
  return static_cast<int>(std::count(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(record_end),
                                     static_cast<char>(kFieldEnd)));
}

// --- detection ---------------------------------------------------------------------------------

int GuessRecordLength(std::string_view block, std::uint64_t file_size) {
  // Starts of runs of 5 digits.
  std::vector<std::size_t> runs;
  int digits = 0;
  for (std::size_t i = 0; i < block.size(); ++i) {
    digits = block[i] >= '0' && block[i] <= '9' ? digits + 1 : 0;
    // A longer run of digits gives several starts: nine digits from position 10 on give 10 to 14.
    if (digits >= 5) runs.push_back(i - 4);
  }
  const auto first_from = [&runs](std::size_t at) {
    return std::find_if(runs.begin(), runs.end(), [at](std::size_t r) { return r >= at; });
  };
  auto anchor = first_from(1);
  while (anchor != runs.end()) {
    // The guess is that five digits, such as a ZIP, recur at the same place in the next record.
    // Starts at 60 and 344 are 284 apart; in a file of 28,400 bytes that divides evenly, so 284 is
    // returned. Starts less than 21 bytes away are passed over.
    for (auto candidate = first_from(*anchor + 21); candidate != runs.end(); ++candidate) {
      const std::size_t distance = *candidate - *anchor;
      if (distance > 0 && file_size % distance == 0) return static_cast<int>(distance);
    }
    // When no distance from this anchor fits, a start 10 to 19 bytes further on is tried as the
    // new anchor. Without one there the search gives up with 0.
    const auto next = first_from(*anchor + 10);
    const auto limit = first_from(*anchor + 20);
    if (next == runs.end() || next >= limit) return 0;
    anchor = next;
  }
  return 0;
}

std::string DelimiterName(std::uint8_t c) {
  char text[24];
  // Codes that do not show on the screen are named by their number, and the rest stand for
  // themselves.
  if (c == 9) {
    std::snprintf(text, sizeof text, "<TAB> ASCII %d", c);
  } else if (c < 32 || c >= 128) {
    std::snprintf(text, sizeof text, " ASCII %2d", c);
  } else {
    text[0] = static_cast<char>(c);
    text[1] = 0;
  }
  return text;
}

Detection DetectSourceKind(std::string_view name, std::string_view block, std::uint64_t file_size) {
  // The tests run from the surest sign to the weakest, and the first that fits decides: extension,
  // merge codes, missing line ends, delimiter, short lines. Moving one changes the answer for
  // files that fit several.
  Detection found;
  if (FileExtension(name) == "DBF") {
    found.Kind = kDbaseTable;
    found.Text = "dBASE File";
    return found;
  }
  if (block.empty()) return found;
  int pairs = 0;
  for (std::size_t at = block.find("\r\n"); at != std::string_view::npos && pairs < 12; at = block.find("\r\n", at + 1)) {
    ++pairs;
  }
  const std::string_view sample = block.substr(0, 2048);
  const std::string_view merge_area = block.substr(1, std::min<std::size_t>(block.size(), 1000));
  // The ^E must come after the first ^R; either code alone is not enough for a merge file.
  const std::size_t ctrl_r = merge_area.find('\x12');
  if (ctrl_r != std::string_view::npos && merge_area.find('\x05', ctrl_r) != std::string_view::npos) {
    found.Kind = kMergeFile;
    found.Text = "A Word Perfect Merge File";
    return found;
  }
  // Twelve CR LF pairs in the block make it a text of lines. With fewer it is taken as fixed
  // records.
  if (pairs < 12) {
    found.Kind = kFixedRecords;
    found.RecordLength = GuessRecordLength(block, file_size);
    char length[8];
    std::snprintf(length, sizeof length, "%4d", found.RecordLength);
    found.Text = found.RecordLength > 0 ? "Fixed Length, Probable Length: " + std::string(length)
                                        : "Fixed Length, Rec Length Unknown";
    return found;
  }
  // Slot 0 is never counted up, so a top of 0 further down means that no character was counted at
  // all.
  std::array<std::uint32_t, 129> counts{};
  std::size_t looked = 0;
  for (const char ch : sample) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (c == 255) break;
    ++looked;
    const bool ordinary = c == ' ' || c == '"' || c == '$' || c == '(' || c == ')' || c == '*' || c == '-' ||
                          c == '.' || c == '=' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                          (c >= 'a' && c <= 'z');
    // Letters, digits and common address signs are left out, as they would outnumber a delimiter.
    // CR and LF are counted, so a delimiter has to occur more often than the line ends: 200 commas
    // in 40 lines pass, 10 commas do not.
    if (c < 128 && !ordinary && c >= 1) ++counts[c];
  }
  // The most frequent character; an equal count keeps the earlier code.
  std::uint8_t top = 0;
  for (int c = 1; c <= 128; ++c) {
    if (counts[static_cast<std::size_t>(c)] > counts[top]) top = static_cast<std::uint8_t>(c);
  }
  if (top != 0 && top != kLf && top != kCr) {
    found.Kind = kDelimitedText;
    found.Delimiter = top;
    found.Text = "Delimited by " + DelimiterName(top);
    return found;
  }
  const std::size_t n = looked + 1;
  // The sample divided by the number of line ends is about the length of a line: 2,049 / 60 gives
  // 34, below 50, so it is a label image. A sample of 1,000 or less is too small for this test.
  if (top != 0 && counts[5] == 0 && counts[18] == 0 && n > 1000 && n / counts[top] < 50) {
    found.Kind = kLabelImageText;
    found.Text = "A Label Image";
    return found;
  }
  found.Kind = kTextLines;
  found.Text = "A Fixed Length CR/LF File";
  return found;
}

// --- the open source ---------------------------------------------------------------------------

bool OpenTransferSource(SourceState& source, std::string& problem) {
  // A source still open is released first, so the same state can be opened again with new
  // settings.
  CloseTransferSource(source);
  problem.clear();
  source.RecordsSkipped = 0;
  source.NextSequential = 1;
  bool opened = false;
  switch (source.Settings.SourceType) {
    case kDbaseTable:
      opened = OpenDbaseSource(source, problem);
      break;
    case kTextLines:
    case kDelimitedText:
    case kLabelImageText:
    case kMergeFile:
      opened = CheckTextSource(source, problem) && OpenTextSource(source.Text, source.Settings.FileName);
      // Has to follow OpenTextSource, which resets the reader and this flag with it.
      source.Text.MergeFile = source.Settings.SourceType == kMergeFile;
      // The lines are not counted, so this number stands for an unknown count and reading itself
      // finds the end.
      if (opened) source.RecordCount = kSequentialRecordCount;
      else if (problem.empty()) problem = "It cannot be opened";
      break;
    case kTapeRecords:
    case kTapeLabelImage:
      opened = OpenTapeSource(source, problem);
      break;
    case kFixedRecords:
    case kFixed284:
    case kFixedDat:
    case kFixed256:
    case kOtherList:
    case kAddressRecords:
      opened = OpenFixedSource(source, problem);
      break;
    default:
      problem = "This kind cannot be read yet";
      break;
  }
  source.Open = opened;
  // Releases what a half-finished opening left behind, such as an open file or tape.
  if (!opened) CloseTransferSource(source);
  return opened;
}

void CloseTransferSource(SourceState& source) {
  // Works for a source in any state, open, half open or closed, since both the start and the
  // failure path of OpenTransferSource call it. The settings are kept.
  if (source.TapeOpen) {
    RewindTape();
    CloseTape();
    source.TapeOpen = false;
  }
  (void)CloseDosFile(source.File);
  if (source.Table.File.IsOpen()) CloseDbfFile(source.Table);
  CloseTextSource(source.Text);
  source.Cache.clear();
  source.CacheRecords = 0;
  source.Open = false;
}

// On return n is the record actually read, which lies beyond the one asked for when deleted or
// flagged records come between. A caller stepping through the source must go on from the returned
// n.
bool ReadSourceRecord(SourceState& source, std::uint32_t& n) {
  if (!source.Open || n == 0) return false;
  const int kind = source.Settings.SourceType;
  // A continue below means that this record is passed over: it raises both the number and the
  // count of skipped records.
  for (;; ++n, ++source.RecordsSkipped) {
    if (IsSequentialKind(kind)) {
      // Records before n are read and dropped; a text source never goes back.
      if (n < source.NextSequential) return false;
      // With NextSequential at 1 and n at 4, three records are read and dropped here, and the
      // fourth is read below.
      while (source.NextSequential < n) {
        if (!ReadTextRecord(source)) return false;
        ++source.NextSequential;
      }
      if (!ReadTextRecord(source)) return false;
      ++source.NextSequential;
      return true;
    }
    if (n > source.RecordCount) return false;
    if (kind == kDbaseTable) {
      source.InputBuffer.fill(' ');
      // One byte more than the InputBuffer, for the deletion flag in front of the fields.
      std::array<std::uint8_t, kInputBufferSize + 1> record{};
      if (!ReadDbfRecord(source.Table, n, record)) return false;
      // dBASE marks a deleted record with an asterisk in its first byte.
      if (record[0] == '*') continue;
      // The deletion flag is no part of the fields: field 1 starts at byte 1.
      std::copy_n(record.begin() + 1, std::min<std::size_t>(source.Table.RecordLength - 1u, kInputBufferSize),
                  source.InputBuffer.begin());
      return true;
    }
    if (!ReadCachedRecord(source, n)) return false;
    if (kind == kAddressRecords) {
      ConvertAddressRecord(source.InputBuffer);
      return true;
    }
    // A list record whose 3-byte status is not 0 is deleted or hidden.
    if (kind == kOtherList && (source.InputBuffer[0] | source.InputBuffer[1] | source.InputBuffer[2]) != 0) continue;
    if (kind == kFixed284 || kind == kFixedDat || kind == kFixed256) {
      // A ^Z where a record should begin is the end of the data, even if the file size counts
      // further records.
      if (source.InputBuffer[0] == kCtrlZ) return false;
      if (kind == kFixed256) {
        // The high bit is taken off the first 255 bytes.
        for (std::size_t i = 0; i < 255; ++i) source.InputBuffer[i] &= 0x7F;
      }
      // Tested after the ^Z check, so padding behind the data is not counted as skipped records.
      if (SkippedByFlag(source)) continue;
    }
    return true;
  }
}

}  // namespace transfer
