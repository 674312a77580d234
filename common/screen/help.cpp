/*
 * Shows a file of compressed topics in a text window and lets the reader page, follow
 * cross-references and go back. InitHelpUnit installs ShowHelp as a hook; ShowHelp opens window
 * and file, picks a first topic and runs HelpTopicLoop. For each topic the loop decodes the text
 * into the HelpFile's Buffer, has PaginateHelpTopic list its pages and references, and redraws
 * before each command it waits for. ShowHelpPage walks the same bytes again, so both must agree on
 * how many bytes each code takes. The back stack lives in HelpUnit and therefore outlasts one
 * opening of the window.
 */
#include "common/screen/help.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "common/screen/keycommands.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/picklist.h"
#include "common/screen/records.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"

namespace {

// --- the help window --------------------------------------------------------
constexpr int kHelpLeft = 10;
constexpr int kHelpRight = 70;
constexpr int kHelpTop = 4;
constexpr int kHelpBottom = 20;
// The topic name in the top frame: centred in 18 columns between two "-".
constexpr int kTopicNameColumn = 36;
constexpr int kTopicNameWidth = 18;
// Counted from the right frame column: 71 - 14 puts the mark at column 57, and its 11 rules run to
// column 67. The longest mark, PgUp/PgDn, needs 9 of them.
constexpr int kPageMarkFromRight = 14;
constexpr int kPageMarkRules = 11;
// Columns 53 to 67 take in the whole span of the page mark, so a topic of one page wipes a mark
// left by a longer topic.
constexpr int kPageMarkEraseColumn = 53;
constexpr int kPageMarkEraseRules = 15;
constexpr int kPageMarkMinimumWidth = 17;
constexpr std::uint8_t kDoubleRule = 205;

// The commands of the help loop.
enum HelpCommand : std::uint8_t {
  // Each value is the last byte of its records in kHelpCommandTable. The count that opens a record
  // includes this byte, so a plain key has 2 and an extended key 3.
  kHelpLineUp = 2,
  kHelpLineDown,
  kHelpPageUp,
  kHelpPageDown,
  kHelpPrevious,
  kHelpNext,
  kHelpFollow,
  kHelpBack,
  kHelpFirstPage,
  kHelpLastPage,
  kHelpIndex,
  kHelpLeave,
};

// Keys of the help loop (count, keys, command); extended keys are 0 and
// the scan code; Ctrl-Q R and Ctrl-Q C are WordStar's first and last page.
constexpr std::uint8_t kHelpCommandTable[] = {
    3, 0, kKeyUp,    kHelpLineUp,   2, 5,  kHelpLineUp,   2, 23, kHelpLineUp,
    3, 0, kKeyDown,  kHelpLineDown, 2, 24, kHelpLineDown, 2, 26, kHelpLineDown,
    3, 0, kKeyPgUp,  kHelpPageUp,   2, 18, kHelpPageUp,
    3, 0, kKeyPgDn,  kHelpPageDown, 2, 3,  kHelpPageDown,
    3, 0, kKeyLeft,  kHelpPrevious, 2, 19, kHelpPrevious,
    3, 0, kKeyRight, kHelpNext,     2, 4,  kHelpNext,
    2, 13, kHelpFollow,
    3, 0, kKeyAltF1, kHelpBack,
    3, 0, kKeyHome,  kHelpFirstPage, 3, 17, 18, kHelpFirstPage,
    3, 0, kKeyEnd,   kHelpLastPage,  3, 17, 3,  kHelpLastPage,
    3, 0, kKeyF1,    kHelpIndex,
    2, 27, kHelpLeave,
    0,
};

// File position of the table entry for topic n, counted from 1. The names come before the table:
// with 10 topics and 17-byte name records, topic 3 lies 170 bytes and two entries past the header.
int TopicTableAt(const HelpFile& help, int n) {
  return static_cast<int>(kHelpHeaderSize) + help.Header.NameLength * help.Header.TopicCount +
         (n - 1) * static_cast<int>(kHelpTableEntrySize);
}

// First byte after the names and the topic table, where the index begins. It is computed in 64
// bits because OpenHelpFile calls it on header numbers not yet checked against the file size, and
// the sum must not wrap.
std::uint64_t IndexAt(const HelpFile& help) {
  return kHelpHeaderSize + static_cast<std::uint64_t>(help.Header.TopicCount) *
                               (static_cast<std::uint64_t>(help.Header.NameLength) + kHelpTableEntrySize);
}

// The names and the index, read once per opening.
void ReadHelpNames(HelpFile& help) {
  if (help.NamesRead) return;
  // Set before the reads, so a failed read is not repeated at every lookup. If the names cannot be
  // read both lists stay empty: ReadHelpTopicName then gives an empty name and FindHelpTopicByName
  // the general topic.
  help.NamesRead = true;
  std::vector<std::uint8_t> block;
  const std::size_t name_bytes = static_cast<std::size_t>(help.Header.TopicCount) * help.Header.NameLength;
  if (!ReadHelpBlock(help, block, kHelpHeaderSize, name_bytes)) return;
  const std::size_t name_length = static_cast<std::size_t>(help.Header.NameLength);
  for (int n = 0; n < help.Header.TopicCount; ++n) {
    const ConstBytes record(block.data() + static_cast<std::size_t>(n) * name_length, name_length);
    // A record is a length byte and up to name_length - 1 characters, so 17 bytes hold a name of
    // at most 16.
    help.Names.push_back(GetPString(record, 0, name_length - 1));
  }
  const std::size_t index_bytes = static_cast<std::size_t>(help.Header.HelpIndexCount) * 2;
  if (index_bytes == 0 || !ReadHelpBlock(help, block, IndexAt(help), index_bytes)) return;
  for (int i = 0; i < help.Header.HelpIndexCount; ++i) {
    const int topic = GetU16(block, static_cast<std::size_t>(i) * 2);
    // Numbers outside the topic range are dropped, because PickHelpIndexTopic uses topic - 1 as a
    // subscript into Names without a check. Names has one entry per topic here, since a failed
    // name read has already returned.
    if (topic >= 1 && topic <= help.Header.TopicCount) help.Index.push_back(topic);
  }
}

// The decompressed text of the topic read last, with its end byte.
std::span<const std::uint8_t> HelpText(const HelpFile& help) { return help.Buffer; }

// The emphasis opened last decides the colour, and its code is itself the subscript into
// Attributes. With kHelpEmphasis1 and then kHelpEmphasis3 open, depth is 2 and codes[1], the
// latter, is used.
std::uint8_t EmphasisAttribute(const HelpFile& help, const HelpEmphasis& emphasis) {
  if (emphasis.depth == 0) return help.Attributes[0];
  return help.Attributes[emphasis.codes[static_cast<std::size_t>(emphasis.depth - 1)]];
}

int TextRows(const HelpFile& help) { return std::max(help.RowsPlusOne - help.FirstRow, 1); }

// The width from the header is cut to the columns that remain right of FirstColumn, but never
// falls below 1, so the line buffer in ShowHelpPage has at least one cell.
int TextWidth(const HelpFile& help) {
  const int room = kScreenColumns - help.FirstColumn;
  return std::clamp(help.Header.IndexWidth, 1, std::max(room, 1));
}

// Writes a line as runs of equal attribute, since one WriteOnPage call takes a single colour pair.
// Attributes 0x70, 0x70, 0x71 make two calls, the second with foreground 1 on background 7.
void WriteCells(int column, int row, const std::vector<std::pair<std::uint8_t, std::uint8_t>>& cells) {
  std::size_t i = 0;
  while (i < cells.size()) {
    std::size_t j = i;
    std::string run;
    while (j < cells.size() && cells[j].second == cells[i].second) run += static_cast<char>(cells[j++].first);
    WriteOnPage(column + static_cast<int>(i), row, cells[i].second & 0x0F, cells[i].second >> 4, run);
    i = j;
  }
}

// Draws one page of the topic read last; `selected` is the index of the
// selected cross-reference or -1.
void ShowHelpPage(const HelpFile& help, const HelpTopicPages& layout, int page, int selected) {
  const std::span<const std::uint8_t> text = HelpText(help);
  const int width = TextWidth(help);
  const int rows = TextRows(help);
  const std::uint8_t normal = help.Attributes[0];
  for (int r = 0; r < rows; ++r) {
    // One column wider than the text, because flush writes from FirstColumn + 1 and the first
    // column is a margin.
    WriteOnPage(help.FirstColumn, help.FirstRow + r, normal & 0x0F, normal >> 4, std::string(static_cast<std::size_t>(width + 1), ' '));
  }
  const HelpPage& start = layout.pages[static_cast<std::size_t>(page)];
  const std::size_t end = static_cast<std::size_t>(page) + 1 < layout.pages.size()
                              ? layout.pages[static_cast<std::size_t>(page) + 1].start
                              : text.size();
  // Starts with the emphases that were open when PaginateHelpTopic began this page, so a
  // highlighted passage keeps its colour across a page change without rereading earlier pages.
  HelpEmphasis emphasis = start.emphasis;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> line(static_cast<std::size_t>(width), {' ', normal});
  int column = 0, row = 0;
  bool in_reference = false;
  int reference = -1;
  auto flush = [&] {
    if (row < rows) WriteCells(help.FirstColumn + 1, help.FirstRow + row, line);
    std::fill(line.begin(), line.end(), std::pair<std::uint8_t, std::uint8_t>{' ', normal});
    column = 0;
    ++row;
  };
  std::size_t at = start.start;
  while (at < end && at < text.size()) {
    const std::uint8_t c = text[at];
    if (c == kHelpEnd || c == kHelpPageBreak) break;
    switch (c) {
      case kHelpEmphasis1:
      case kHelpEmphasis2:
      case kHelpEmphasis3:
        ToggleHelpEmphasis(emphasis, c);
        break;
      case kHelpCrossTarget:
        // Steps over the two bytes of the target number; the ++at below steps over the code
        // itself.
        at += 2;
        break;
      case kHelpCrossText:
        in_reference = !in_reference;
        if (in_reference) {
          // The reference is recognised by the byte position of its opening code. Without a match
          // it stays -1, and the text gets the colour of an unselected reference.
          reference = -1;
          for (std::size_t r = 0; r < layout.references.size(); ++r) {
            if (layout.references[r].position == at) reference = static_cast<int>(r);
          }
        }
        break;
      case kHelpLineEnd:
        flush();
        break;
      default: {
        std::uint8_t attribute = EmphasisAttribute(help, emphasis);
        if (in_reference) attribute = help.Attributes[reference >= 0 && reference == selected ? 5 : 4];
        // Characters beyond the width are cut off, not wrapped, which keeps the line count equal
        // to the one in PaginateHelpTopic.
        if (column < width) line[static_cast<std::size_t>(column)] = {c, attribute};
        ++column;
        break;
      }
    }
    ++at;
  }
  // A last line without a line-end code is still in the buffer and must be written here.
  if (column > 0) flush();
}

void ShowTopicFrame(HelpFile& help, int topic, const HelpTopicPages& layout, int page) {
  const int frame_left = kHelpLeft - 1;
  const int frame_right = kHelpRight + 1;
  std::string name = ReadHelpTopicName(help, topic).substr(0, kTopicNameWidth);
  // A name of 7 letters gets 5 blanks before it and 6 after; with the two dashes the result is 20
  // characters for any name, so it covers the name shown before.
  const std::size_t pad = (kTopicNameWidth - name.size()) / 2;
  std::string framed = "-" + std::string(pad, ' ') + name;
  framed += std::string(static_cast<std::size_t>(kTopicNameWidth) + 1 - framed.size(), ' ') + "-";
  WriteOnPage(frame_left + kTopicNameColumn - 1, kHelpTop - 1, 11, 7, framed);
  const int pages = static_cast<int>(layout.pages.size());
  if (pages > 1 && kHelpRight - kHelpLeft + 1 >= kPageMarkMinimumWidth) {
    const int column = frame_right - kPageMarkFromRight;
    // The rules go first so that a shorter mark, such as PgUp after PgUp/PgDn, leaves no letters
    // of the old one.
    WriteOnPage(column, kHelpBottom + 1, 0, 7, std::string(kPageMarkRules, static_cast<char>(kDoubleRule)));
    std::string mark;
    if (page > 0) mark = "PgUp";
    if (page > 0 && page + 1 < pages) mark += "/";
    if (page + 1 < pages) mark += "PgDn";
    WriteOnPage(column, kHelpBottom + 1, 0, 7, mark);
  } else {
    WriteOnPage(kPageMarkEraseColumn, kHelpBottom + 1, 0, 7,
                std::string(kPageMarkEraseRules, static_cast<char>(kDoubleRule)));
  }
}

// The cross-references of a page, as indexes into the list.
std::vector<int> ReferencesOnPage(const HelpTopicPages& layout, int page) {
  std::vector<int> on_page;
  for (std::size_t r = 0; r < layout.references.size(); ++r) {
    if (layout.references[r].page == page) on_page.push_back(static_cast<int>(r));
  }
  return on_page;
}

// Down (step +1) or Up (-1) to a cross-reference on another line, then
// along that line towards the old column.
int MoveBetweenLines(const HelpTopicPages& layout, const std::vector<int>& on_page, int selected, int step) {
  const int count = static_cast<int>(on_page.size());
  const auto at = std::find(on_page.begin(), on_page.end(), selected);
  if (count == 0 || at == on_page.end()) return selected;
  int i = static_cast<int>(at - on_page.begin());
  const HelpCrossReference& old = layout.references[static_cast<std::size_t>(selected)];
  auto ref = [&](int k) -> const HelpCrossReference& {
    return layout.references[static_cast<std::size_t>(on_page[static_cast<std::size_t>(k)])];
  };
  // The search wraps round the page. When all references share one line it would never end, so
  // after a full round the selection is returned unchanged.
  int steps = 0;
  do {
    i = (i + step + count) % count;
    if (++steps > count) return selected;
  } while (ref(i).line == old.line);
  const int line = ref(i).line;
  // Going down from column 30 to a line with references at columns 3 and 28: 3 is left of 30, so
  // the loop moves on to 28 and stops, as the line has no more. Going up works the same way from
  // the right end of the line.
  for (;;) {
    const bool keep_going = step > 0 ? ref(i).column < old.column : ref(i).column > old.column;
    const int next = i + step;
    if (!keep_going || next < 0 || next >= count || ref(next).line != line) break;
    i = next;
  }
  return on_page[static_cast<std::size_t>(i)];
}

// Moves to the neighbour in reading order and wraps at both ends: with three references, -1 from
// the first gives (0 - 1 + 3) % 3 = 2, the last. Adding count keeps the left side of % from going
// negative.
int StepOnPage(const std::vector<int>& on_page, int selected, int step) {
  const int count = static_cast<int>(on_page.size());
  if (count == 0) return selected;
  const auto at = std::find(on_page.begin(), on_page.end(), selected);
  const int i = at == on_page.end() ? 0 : static_cast<int>(at - on_page.begin());
  return on_page[static_cast<std::size_t>((i + step + count) % count)];
}

// The help index as a pick list: the chosen topic, or 0.
int PickHelpIndexTopic(HelpFile& help) {
  ReadHelpNames(help);
  if (help.Index.empty()) return 0;
  // Pick is shared state, so the caller's names and width are set aside here and put back once the
  // list returns.
  const std::vector<std::string> saved_names = Pick.PickNames;
  const int saved_width = Pick.PickNameWidth;
  Pick.PickNames.clear();
  for (int topic : help.Index)
    Pick.PickNames.push_back(help.Names[static_cast<std::size_t>(topic - 1)].substr(0, kPickNameLength));
  Pick.PickNameWidth = kPickNameLength;
  std::string chosen;
  const int n = PickFromList(chosen, "Help Index", static_cast<int>(Pick.PickNames.size()), false);
  Pick.PickNames = saved_names;
  Pick.PickNameWidth = saved_width;
  // The list counts from 1 in the order of Index. A result outside it becomes 0, which
  // HelpTopicLoop takes as no choice.
  return n >= 1 && n <= static_cast<int>(help.Index.size()) ? help.Index[static_cast<std::size_t>(n - 1)] : 0;
}

}  // namespace

// --- the header -------------------------------------------------------------

void EncodeHelpFileHeader(const HelpFileHeader& header, std::span<std::uint8_t> out) {
  // out must hold at least kHelpHeaderSize bytes. Zeroing them first gives a fixed value to bytes
  // no field covers and to the rest of a Magic shorter than 4 characters.
  std::fill_n(out.begin(), kHelpHeaderSize, std::uint8_t{0});
  for (std::size_t i = 0; i < 4 && i < header.Magic.size(); ++i) out[i] = static_cast<std::uint8_t>(header.Magic[i]);
  // Positions come from HelpFileHeaderPicture, the layout in the file, and not from
  // HelpFileHeader. DecodeHelpFileHeader uses the same offsets and sizes, so the two functions
  // must change together.
  PutU16(out, offsetof(HelpFileHeaderPicture, TopicCount), static_cast<std::uint16_t>(header.TopicCount));
  PutU16(out, offsetof(HelpFileHeaderPicture, LargestTopic), static_cast<std::uint16_t>(header.LargestTopic));
  PutU16(out, offsetof(HelpFileHeaderPicture, HelpIndexCount), static_cast<std::uint16_t>(header.HelpIndexCount));
  PutU8(out, offsetof(HelpFileHeaderPicture, NameLength), static_cast<std::uint8_t>(header.NameLength));
  PutU8(out, offsetof(HelpFileHeaderPicture, IndexWidth), static_cast<std::uint8_t>(header.IndexWidth));
  std::copy(header.CommonChars.begin(), header.CommonChars.end(),
            out.begin() + offsetof(HelpFileHeaderPicture, CommonChars));
}

// in must hold kHelpHeaderSize bytes. The values are taken as they are; OpenHelpFile judges them
// afterwards.
HelpFileHeader DecodeHelpFileHeader(std::span<const std::uint8_t> in) {
  HelpFileHeader header;
  header.Magic.assign(reinterpret_cast<const char*>(in.data()), 4);
  header.TopicCount = GetU16(in, offsetof(HelpFileHeaderPicture, TopicCount));
  header.LargestTopic = GetU16(in, offsetof(HelpFileHeaderPicture, LargestTopic));
  header.HelpIndexCount = GetU16(in, offsetof(HelpFileHeaderPicture, HelpIndexCount));
  header.NameLength = GetU8(in, offsetof(HelpFileHeaderPicture, NameLength));
  header.IndexWidth = GetU8(in, offsetof(HelpFileHeaderPicture, IndexWidth));
  std::copy_n(in.begin() + offsetof(HelpFileHeaderPicture, CommonChars), kHelpCommonChars, header.CommonChars.begin());
  return header;
}

// --- the file -----------------------------------------------------------------

int OpenHelpFile(std::string_view name, int left, int top, int bottom_plus_one, HelpFile& help) {
  help = HelpFile{};
  help.FirstColumn = left;
  help.FirstRow = top;
  help.RowsPlusOne = bottom_plus_one;
  int error = OpenShippedDataFile(name, help.File);
  if (error != kDosOk) return error == kDosFileNotFound || error == kDosPathNotFound ? kHelpNotFound : error;
  std::uint8_t bytes[kHelpHeaderSize];
  std::size_t got = 0;
  // Each step runs only while error is still kDosOk, so the first failure is the one returned, and
  // the file is closed in one place below.
  error = DosFileSize(help.File, help.FileSize);
  if (error == kDosOk) error = ReadDosFile(help.File, 0, bytes, kHelpHeaderSize, got);
  if (error == kDosOk && got < kHelpHeaderSize) error = kHelpHeaderShort;
  if (error == kDosOk) {
    help.Header = DecodeHelpFileHeader(bytes);
    // The names, the table and the index must lie in the file, and a topic
    // name record holds at least its length byte.
    const bool fits = IndexAt(help) + static_cast<std::uint64_t>(help.Header.HelpIndexCount) * 2 <= help.FileSize;
    if (help.Header.Magic != kHelpMagic || help.Header.NameLength < 2 || help.Header.LargestTopic == 0 || !fits) {
      error = kHelpNotHelpFile;
    }
  }
  if (error == kDosOk) {
    try {
      // Reserved with one byte more for the end mark. A lack of memory thus shows at opening, and
      // ReadHelpTopic can fill the buffer later without a new allocation.
      help.Buffer.reserve(static_cast<std::size_t>(help.Header.LargestTopic) + 1);
    } catch (const std::bad_alloc&) {
      error = kHelpNoMemory;
    }
  }
  if (error != kDosOk) CloseHelpFile(help);
  return error;
}

// ShowHelp calls this after a failed opening too, when OpenHelpFile may already have done so.
// NamesRead is cleared together with the lists, or a later lookup would take the empty lists for
// the names of the file.
void CloseHelpFile(HelpFile& help) {
  (void)CloseDosFile(help.File);
  help.Buffer.clear();
  help.Buffer.shrink_to_fit();
  help.Names.clear();
  help.Index.clear();
  help.NamesRead = false;
}

bool ReadHelpBlock(HelpFile& help, std::vector<std::uint8_t>& buffer, std::uint64_t position, std::size_t size) {
  buffer.clear();
  // Comparing with FileSize - position avoids a wrap in position + size: in a file of 1000 bytes,
  // 20 bytes at 990 are refused because only 10 remain. The position test must come first, or the
  // subtraction itself could wrap.
  if (!help.File.IsOpen() || position > help.FileSize || size > help.FileSize - position) return false;
  try {
    buffer.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::size_t got = 0;
  if (size == 0) return true;
  // A short read counts as a failure; the buffer may then be partly filled and must not be used.
  return ReadDosFile(help.File, position, buffer.data(), size, got) == kDosOk && got == size;
}

std::string ReadHelpTopicName(HelpFile& help, int n) {
  ReadHelpNames(help);
  if (n < 1 || n > static_cast<int>(help.Names.size())) return {};
  return help.Names[static_cast<std::size_t>(n - 1)];
}

int FindHelpTopicByName(HelpFile& help, std::string_view name) {
  ReadHelpNames(help);
  // Window help names are kept to 16 characters; a longer name set by a
  // program is looked up as a window would hold it.
  name = name.substr(0, static_cast<std::size_t>(help.Header.NameLength - 1));
  for (std::size_t n = 0; n < help.Names.size(); ++n) {
    // Records without a name are skipped, so an empty name leads to the general topic and not to
    // the first nameless one. Among equal names the lowest topic number wins.
    if (!help.Names[n].empty() && CompareTextNoCase(help.Names[n], name) == kCompareEqual) {
      return static_cast<int>(n) + 1;
    }
  }
  return kGeneralHelpTopic;
}

bool ReadHelpTopic(HelpFile& help, int n) {
  // Cleared first, so that after a failure HelpText holds nothing of the previous topic.
  help.Buffer.clear();
  if (n < 1 || n > help.Header.TopicCount) return false;
  std::vector<std::uint8_t> entry;
  if (!ReadHelpBlock(help, entry, static_cast<std::uint64_t>(TopicTableAt(help, n)), kHelpTableEntrySize)) {
    return false;
  }
  const std::uint32_t offset = GetU32(entry, 0);
  const std::uint16_t length = GetU16(entry, 4);
  if (offset == kHelpNoText || length == 0) return false;
  std::vector<std::uint8_t> compressed;
  if (!ReadHelpBlock(help, compressed, offset, length)) return false;
  // The decoder may fill LargestTopic bytes while the buffer has one more, so the end byte always
  // fits. A topic of 300 decoded bytes leaves 301, with kHelpEnd at subscript 300.
  help.Buffer.assign(static_cast<std::size_t>(help.Header.LargestTopic) + 1, kHelpEnd);
  const std::size_t written =
      DecodeHelpText(help.Header.CommonChars, compressed,
                     std::span<std::uint8_t>(help.Buffer.data(), static_cast<std::size_t>(help.Header.LargestTopic)));
  help.Buffer.resize(written + 1);
  help.Buffer[written] = kHelpEnd;
  return true;
}

// --- compression ------------------------------------------------------------

namespace {

// NextHelpNibble: the codes of a compressed text, low half of each byte first.
struct HelpNibbleReader {
  std::span<const std::uint8_t> source;
  std::size_t nibble = 0;
  // nibble counts half bytes, two to each source byte. NextHelpNibble does not test for the end,
  // so More must be true before each call.
  [[nodiscard]] bool More() const { return nibble < source.size() * 2; }
  std::uint8_t NextHelpNibble() {
    const std::uint8_t byte = source[nibble / 2];
    const std::uint8_t code = nibble % 2 == 0 ? byte & 0x0F : byte >> 4;
    ++nibble;
    return code;
  }
};

}  // namespace

// A code below kHelpCommonChars is a subscript into the common characters and costs half a byte.
// Otherwise it is the escape, followed by the low and high half of the character: 15, 1, 4 gives 1
// + 16 * 4 = 65, the letter A. Decoding stops when the source ends or destination is full.
std::size_t DecodeHelpText(const std::array<std::uint8_t, kHelpCommonChars>& common,
                           std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
  HelpNibbleReader reader{source};
  std::size_t written = 0;
  while (reader.More() && written < destination.size()) {
    const std::uint8_t code = reader.NextHelpNibble();
    if (code < kHelpCommonChars) {
      destination[written++] = common[code];
      continue;
    }
    if (!reader.More()) break;
    const std::uint8_t low = reader.NextHelpNibble();
    if (!reader.More()) break;
    const std::uint8_t high = reader.NextHelpNibble();
    destination[written++] = static_cast<std::uint8_t>(low + 16 * high);
  }
  return written;
}

std::vector<std::uint8_t> EncodeHelpText(const std::array<std::uint8_t, kHelpCommonChars>& common,
                                         std::span<const std::uint8_t> text) {
  std::vector<std::uint8_t> codes;
  for (std::uint8_t c : text) {
    const auto at = std::find(common.begin(), common.end(), c);
    if (at != common.end()) {
      codes.push_back(static_cast<std::uint8_t>(at - common.begin()));
    } else {
      codes.push_back(15);
      codes.push_back(c & 0x0F);
      codes.push_back(c >> 4);
    }
  }
  // An odd code count leaves a half byte: fill it with the escape, which
  // then has no value after it and ends the decoding.
  if (codes.size() % 2 != 0) codes.push_back(15);
  std::vector<std::uint8_t> bytes;
  // The first code of a pair goes into the low half, as HelpNibbleReader expects: 2, 15, 1, 4
  // become the bytes 0xF2 and 0x41.
  for (std::size_t i = 0; i < codes.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(codes[i] | codes[i + 1] << 4));
  return bytes;
}

// --- pages ----------------------------------------------------------------------

void ToggleHelpEmphasis(HelpEmphasis& emphasis, std::uint8_t code) {
  // A code that is already open is closed wherever it stands, and those opened after it move down:
  // with 1, 2, 3 open, another 2 leaves 1, 3.
  for (int i = emphasis.depth - 1; i >= 0; --i) {
    if (emphasis.codes[static_cast<std::size_t>(i)] != code) continue;
    std::copy(emphasis.codes.begin() + i + 1, emphasis.codes.begin() + emphasis.depth, emphasis.codes.begin() + i);
    --emphasis.depth;
    return;
  }
  // When kHelpEmphasisDepth codes are open, a further one is ignored.
  if (emphasis.depth < kHelpEmphasisDepth) emphasis.codes[static_cast<std::size_t>(emphasis.depth++)] = code;
}

// Finds page starts and cross-references in one pass over the decoded text. The result has at
// least one page even for an empty text; HelpTopicLoop relies on this when it limits the page
// number to 0 through pages - 1.
HelpTopicPages PaginateHelpTopic(std::span<const std::uint8_t> text, int lines_per_page) {
  HelpTopicPages layout;
  lines_per_page = std::max(lines_per_page, 1);
  HelpEmphasis emphasis;
  layout.pages.push_back({0, emphasis});
  int line = 0, column = 0;
  bool in_reference = false;
  auto new_page = [&](std::size_t start) {
    line = 0;
    column = 0;
    // The entry copies the emphasis as it stands now, for ShowHelpPage to start from. Once there
    // are kHelpPagesMax pages, no entry is added.
    if (static_cast<int>(layout.pages.size()) < kHelpPagesMax) layout.pages.push_back({start, emphasis});
  };
  auto page_empty = [&] { return line == 0 && column == 0; };
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::uint8_t c = text[at];
    if (c == kHelpEnd) break;
    switch (c) {
      case kHelpLineEnd:
        column = 0;
        // The window of ShowHelp has rows 4 to 20, so 17 lines: the seventeenth line end brings
        // line to 17, and the next page starts at the byte after it.
        if (++line >= lines_per_page) new_page(at + 1);
        break;
      case kHelpPageBreak:
        // A break at the very start of a page is ignored.
        if (page_empty()) {
          // The page start moves past the break, because ShowHelpPage stops at a break code and
          // would draw the page empty.
          if (layout.pages.back().start == at) layout.pages.back().start = at + 1;
        } else {
          new_page(at + 1);
        }
        break;
      case kHelpEmphasis1:
      case kHelpEmphasis2:
      case kHelpEmphasis3:
        ToggleHelpEmphasis(emphasis, c);
        break;
      case kHelpCrossTarget:
        // A text that ends inside the two number bytes ends the layout with what was found so far.
        if (at + 2 >= text.size()) return layout;
        // References beyond kHelpCrossReferencesMax are not recorded and cannot be selected, but
        // their number bytes are still skipped below.
        if (static_cast<int>(layout.references.size()) < kHelpCrossReferencesMax) {
          HelpCrossReference r;
          r.page = static_cast<int>(layout.pages.size()) - 1;
          r.line = line;
          r.column = column;
          // With the target code at byte 40, the number is in bytes 41 (low) and 42 (high), and
          // byte 43 is where ShowHelpPage looks for the code that opens the text.
          r.position = at + 3;
          r.target = text[at + 1] | text[at + 2] << 8;
          layout.references.push_back(r);
        }
        at += 2;
        break;
      case kHelpCrossText:
        in_reference = !in_reference;
        // The length is the number of columns between the two text codes: from column 10 to 15 it
        // is 5. It is set only while still 0, so a later pair without its own target does not
        // change it.
        if (!in_reference && !layout.references.empty() && layout.references.back().length == 0) {
          layout.references.back().length = column - layout.references.back().column;
        }
        break;
      default:
        ++column;
        break;
    }
  }
  // A page that starts at the end of the text holds nothing: drop it.
  while (layout.pages.size() > 1) {
    const std::size_t start = layout.pages.back().start;
    if (start < text.size() && text[start] != kHelpEnd) break;
    layout.pages.pop_back();
  }
  return layout;
}

// --- the back stack -------------------------------------------------------------

void PushHelpPosition(HelpBackStack& stack, const HelpPosition& position) {
  // top is the slot to write next. In a full ring it holds the oldest position, which is
  // overwritten while count stays at kDepth.
  stack.ring[static_cast<std::size_t>(stack.top)] = position;
  stack.top = (stack.top + 1) % HelpBackStack::kDepth;
  stack.count = std::min(stack.count + 1, HelpBackStack::kDepth);
}

bool PopHelpPosition(HelpBackStack& stack, HelpPosition& position) {
  if (stack.count == 0) return false;
  // Adding kDepth - 1 steps back one slot without going negative, so from slot 0 it reaches the
  // last one.
  stack.top = (stack.top + HelpBackStack::kDepth - 1) % HelpBackStack::kDepth;
  position = stack.ring[static_cast<std::size_t>(stack.top)];
  --stack.count;
  return true;
}

void ResetHelpUnit() { HelpUnit = HelpUnitState{}; }

// Packs a key into 16 bits: an extended key goes into the high byte with 0 below it, so code 59
// becomes 0x3B00, and any other key keeps its code.
std::uint16_t ReadHelpKeyboardKey() {
  const KeyEventRecord key = ReadKeyboardKey();
  return key.Extended ? static_cast<std::uint16_t>(key.code << 8) : key.code;
}

// --- the loop -----------------------------------------------------------------

// Returns false only when the first topic cannot be read; a topic that
// cannot be read when followed ends the loop.
bool HelpTopicLoop(HelpFile& help, int topic, int page, int selected) {
  bool first = true;
  for (;;) {
    if (!ReadHelpTopic(help, topic)) return !first;
    first = false;
    // Kept in Windows so that ShowHelp can start at this topic next time when no other is asked
    // for.
    Windows.LastShownHelpTopic = topic;
    const HelpTopicPages layout = PaginateHelpTopic(HelpText(help), TextRows(help));
    const int pages = static_cast<int>(layout.pages.size());
    page = std::clamp(page, 0, pages - 1);
    bool reload = false;
    while (!reload) {
      const std::vector<int> on_page = ReferencesOnPage(layout, page);
      // After a page change or with a new topic the selection is not on this page, so the first
      // reference takes over, or -1 if there is none. A selection brought back by Alt-F1 is found
      // on its page and stays.
      if (std::find(on_page.begin(), on_page.end(), selected) == on_page.end()) {
        selected = on_page.empty() ? -1 : on_page.front();
      }
      ShowTopicFrame(help, topic, layout, page);
      ShowHelpPage(help, layout, page, selected);
      std::uint16_t last_key = 0;
      const HelpPosition here{topic, page, selected};
      switch (ReadCommandKey(kHelpCommandTable, HelpUnit.KeyReader, last_key)) {
        case kHelpLineUp: selected = MoveBetweenLines(layout, on_page, selected, -1); break;
        case kHelpLineDown: selected = MoveBetweenLines(layout, on_page, selected, +1); break;
        case kHelpPrevious: selected = StepOnPage(on_page, selected, -1); break;
        case kHelpNext: selected = StepOnPage(on_page, selected, +1); break;
        case kHelpPageUp: page = std::max(page - 1, 0); break;
        case kHelpPageDown: page = std::min(page + 1, pages - 1); break;
        case kHelpFirstPage: page = 0; break;
        case kHelpLastPage: page = pages - 1; break;
        case kHelpFollow:
          if (selected < 0) break;
          PushHelpPosition(HelpUnit.Back, here);
          // The number is not checked here: ReadHelpTopic refuses one outside the topic range, and
          // the loop then ends.
          topic = layout.references[static_cast<std::size_t>(selected)].target;
          page = 0;
          selected = -1;
          reload = true;
          break;
        case kHelpBack: {
          HelpPosition back;
          if (!PopHelpPosition(HelpUnit.Back, back)) break;
          topic = back.topic;
          page = back.page;
          selected = back.selected;
          reload = true;
          break;
        }
        case kHelpIndex: {
          const int chosen = PickHelpIndexTopic(help);
          // Leaves the switch, not the loop, so the same topic is drawn again.
          if (chosen == 0) break;
          PushHelpPosition(HelpUnit.Back, here);
          topic = chosen;
          page = 0;
          selected = -1;
          reload = true;
          break;
        }
        case kHelpLeave:
          // The position being left is pushed as well, so Alt-F1 in the next opening of help
          // returns to it.
          PushHelpPosition(HelpUnit.Back, here);
          return true;
        default:
          break;
      }
    }
  }
}

bool ShowHelpTopic(HelpFile& help, int topic) { return HelpTopicLoop(help, topic, 0, -1); }

void ShowHelp() {
  // Saved before anything is drawn and restored last, after the window is closed.
  const SavedScreenRow row25 = SaveScreenRow(25);
  DefinitionHeader window;
  DefineWindow(window, "Orvenda Help" + std::string(22, ' '), kHelpLeft, kHelpRight, kHelpTop, kHelpBottom, 3, 0, 7,
               1, 7, true, kHelpWindowName);
  HelpFile help;
  const int opened = OpenHelpFile(kHelpFileName, kHelpLeft, kHelpTop, kHelpBottom + 1, help);
  OpenWindow(window, true);
  ShowStatusText(
      "F1-Index  Alt-F1 Prev Help \x18\x19\x1A\x1B-Pick topic  <\xC4\xD9-Go to topic  Esc-Exit Help");
  if (opened != kHelpOpened) {
    // Without its file the window says so, rather than flashing empty.
    WriteOnPage(kHelpLeft + 1, kHelpTop + 1, 1, 7, "The Help File " + std::string(kHelpFileName) + " Cannot Be Read");
    WriteOnPage(kHelpLeft + 1, kHelpTop + 3, 1, 7, "Press Any Key To Continue");
    (void)HelpUnit.KeyReader();
  } else {
    // A number other than 0 comes first, then a name, then the topic shown last. The name HELP, in
    // any case, counts as no name.
    int topic = Windows.NumericHelpTopic;
    const bool named = !Windows.HelpTopicName.empty() && CompareTextNoCase(Windows.HelpTopicName, "HELP") != kCompareEqual;
    if (topic == 0) topic = named ? FindHelpTopicByName(help, Windows.HelpTopicName) : Windows.LastShownHelpTopic;
    // The fallbacks run only when no topic could be shown: first the one found by name, then the
    // general topic.
    if (!ShowHelpTopic(help, topic)) {
      const int by_name = FindHelpTopicByName(help, Windows.HelpTopicName);
      if (!ShowHelpTopic(help, by_name)) (void)ShowHelpTopic(help, kGeneralHelpTopic);
    }
  }
  CloseHelpFile(help);
  CloseWindow(window);
  RestoreScreenRow(25, row25);
}

// Calling this again also empties the back stack, so Alt-F1 does nothing until a new position is
// pushed.
void InitHelpUnit() {
  ResetHelpUnit();
  Windows.ShowHelpHook = ShowHelp;
}
