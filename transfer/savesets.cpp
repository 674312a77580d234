// Transfer savesets: a source kind with its settings and every destination
// field's transfer value, kept as definition records of QV86.TRN (header)
// and QV86FLD.TRN (one value record each) so that a transfer into lists of
// one layout can be repeated. The directory offers the savesets of the
// active list's layout; a batch script picks one by its number.
#include <algorithm>
#include <cstdio>

#include "common/listdata/batch.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/listdata/recordentry.h"
#include "common/screen/definitions.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "transfer/parsing.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {

constexpr int kDirectoryKeyBar = 47;
// ChooseTransferSaveset offers the letters A to U for picking a visible line, which is 21 letters;
// a change here needs the same change in that range test.
constexpr int kDirectoryRows = 21;
constexpr int kSaveMessage = kMessage33;
constexpr int kDeleteMessage = kMessage127;
constexpr int kTooManyMessage = kMessage128;
constexpr int kBatchMessage = kMessage190;
constexpr int kSourceNameWidth = 27;
constexpr int kViewPageLines = 17;

// Values below 17 are key bar choices. A typed letter arrives as its character code, 'A' being 65,
// so it can't clash with these and falls to the default case in ChooseTransferSaveset.
enum DirectoryChoice : int {
  kChoiceHelp = 1, kChoiceUse = 2, kChoiceNew = 3, kChoiceView = 4, kChoiceDelete = 6, kChoiceQuit = 10,
  kChoiceHome = 11, kChoiceDown = 12, kChoiceUp = 13, kChoiceEnd = 14, kChoicePgUp = 15, kChoicePgDn = 16,
};

// Kind field places of a saveset header.
constexpr std::size_t kDelimiterTail = 29;   // offset 60, the last byte of the title area
constexpr std::size_t kJoinCountAt = 0;      // offset 78
constexpr std::size_t kLabelLinesAt = 1;     // offset 79
constexpr std::size_t kPieceKeyAt = 2;       // offset 80, 16-bit
constexpr int kPieceKeyLetters = 26, kPieceKeyDigits = 36;
// 26 letters times 36 letters or digits gives 936 keys, numbered from 1. Key 0 is kept to mean
// that the files are named by record number instead.
constexpr int kMostPieceKey = kPieceKeyLetters * kPieceKeyDigits;
constexpr int kPieceFileMessage = kMessage43;
// These three index KindFields119, whose first byte lies at offset 119, so index 1 is offset 120.
// The places above index KindFields, which begins at offset 78.
constexpr std::size_t kSourceTypeAt = 1;     // offset 120
constexpr std::size_t kSplitCountAt = 3;     // offset 122
constexpr std::size_t kSourceLayoutAt = 4;   // offset 123, 16-bit

// Joins two bytes, low one first, into a signed 16-bit value: 0x2C and 0x01 give 300, 0xFF and
// 0xFF give -1. PutWord and the byte splitting in HeaderFromSaveset are its counterparts.
std::int16_t Word(std::uint8_t low, std::uint8_t high) {
  return static_cast<std::int16_t>(low | high << 8);
}

// Brings text to exactly the given width, filling with blanks on the right or cutting the excess.
std::string PadCut(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace

// --- the header and its values ---------------------------------------------------------

TransferSpecification SavesetFromHeader(const DefinitionHeader& header) {
  TransferSpecification saveset;
  saveset.Title = header.Title;
  saveset.SourceType = header.KindFields119[kSourceTypeAt];
  saveset.SourceRecordLength = Word(header.KindWord115[0], header.KindWord115[1]);
  saveset.Delimiter = header.TitleTail[kDelimiterTail];
  saveset.LabelLines = header.KindFields[kLabelLinesAt];
  saveset.JoinCount = header.KindFields[kJoinCountAt];
  saveset.SplitCount = header.KindFields119[kSplitCountAt];
  saveset.LayoutNumber = header.LayoutNumber;
  saveset.SourceLayoutNumber = Word(header.KindFields119[kSourceLayoutAt], header.KindFields119[kSourceLayoutAt + 1]);
  saveset.PieceKey = Word(header.KindFields[kPieceKeyAt], header.KindFields[kPieceKeyAt + 1]);
  // NextPieceKey uses this value as an index into a table of kMostPieceKey + 1 flags, so it must
  // lie in 0 to 936. Anything outside becomes 0, which selects names made from the record number.
  if (saveset.PieceKey < 0 || saveset.PieceKey > kMostPieceKey) saveset.PieceKey = 0;
  // The counts say how many files ReadSavesetPieceLists tries to open. A stored byte can be as
  // high as 255, hence the limit.
  saveset.JoinCount = std::clamp(saveset.JoinCount, 0, kMostPieceLists);
  saveset.SplitCount = std::clamp(saveset.SplitCount, 0, kMostPieceLists);
  return saveset;
}

// The reverse of SavesetFromHeader; both must use the same places and byte order. It starts from a
// zeroed header, so bytes not set here keep the values of ZeroDefinitionHeader.
DefinitionHeader HeaderFromSaveset(const TransferSpecification& saveset) {
  DefinitionHeader header = ZeroDefinitionHeader();
  // The title gets 59 characters, just what SavesetTitle builds: 27 for the source, 5 for the
  // arrow and 27 for the layout.
  header.Title = saveset.Title.substr(0, 59);
  header.FirstField = -1;
  // Only delimited text has a delimiter; other kinds store 0. LoadSaveset makes the same test
  // before using the byte, so that this 0 does not replace the delimiter in the current settings.
  header.TitleTail[kDelimiterTail] = saveset.SourceType == kDelimitedText ? saveset.Delimiter : 0;
  header.KindFields[kJoinCountAt] = static_cast<std::uint8_t>(saveset.JoinCount);
  header.KindFields[kLabelLinesAt] = saveset.SourceType == kLabelImageText ? static_cast<std::uint8_t>(saveset.LabelLines) : 0;
  header.KindFields[kPieceKeyAt] = static_cast<std::uint8_t>(saveset.PieceKey & 0xFF);
  header.KindFields[kPieceKeyAt + 1] = static_cast<std::uint8_t>((saveset.PieceKey >> 8) & 0xFF);
  // Low byte first, as Word expects: a record length of 300 is stored as 0x2C, 0x01.
  header.KindWord115 = {static_cast<std::uint8_t>(saveset.SourceRecordLength & 0xFF),
                        static_cast<std::uint8_t>((saveset.SourceRecordLength >> 8) & 0xFF)};
  header.LayoutNumber = saveset.LayoutNumber;
  header.KindFields119[kSourceTypeAt] = static_cast<std::uint8_t>(saveset.SourceType);
  header.KindFields119[kSplitCountAt] = static_cast<std::uint8_t>(saveset.SplitCount);
  header.KindFields119[kSourceLayoutAt] = static_cast<std::uint8_t>(saveset.SourceLayoutNumber & 0xFF);
  header.KindFields119[kSourceLayoutAt + 1] = static_cast<std::uint8_t>((saveset.SourceLayoutNumber >> 8) & 0xFF);
  return header;
}

// A value record: Text, Length, Mask and FieldType as they are, the
// destination position in bytes 84-85, its width in byte 86, the source
// start in bytes 88-89; every other byte 0.
DefinitionField FieldFromValue(const TransferValue& value) {
  DefinitionField field;
  field.Kind = 0;
  field.Text = value.Text.substr(0, 80);
  field.Length = value.Length;
  field.Mask = value.Mask;
  field.FieldType = value.FieldType;
  // The screen field's Column and Row bytes serve as one 16-bit number here. A destination
  // position of 300 becomes Column 44 and Row 1, and ValueFromField joins them again as 44 + 1 *
  // 256.
  field.Column = static_cast<std::uint8_t>(value.DestinationOffset & 0xFF);
  field.Row = static_cast<std::uint8_t>((value.DestinationOffset >> 8) & 0xFF);
  field.Color = value.DestinationWidth;
  field.RecordOffset = value.RecordOffset;
  return field;
}

// Undoes FieldFromValue member by member, so a change in one of the two needs the matching change
// in the other.
TransferValue ValueFromField(const DefinitionField& field) {
  TransferValue value;
  value.Text = field.Text;
  value.Length = field.Length;
  value.Mask = field.Mask;
  value.FieldType = field.FieldType;
  value.DestinationOffset = Word(field.Column, field.Row);
  value.DestinationWidth = field.Color;
  value.RecordOffset = field.RecordOffset;
  return value;
}

// Both names are padded to a fixed width, so the arrows line up in the directory. The blank put
// before the layout title counts towards its 27 characters, which leaves room for 26 of the title.
std::string SavesetTitle(std::string_view source_name, std::string_view layout_title) {
  return PadCut(std::string(source_name), kSourceNameWidth) + " ->  " +
         PadCut(" " + std::string(layout_title), kSourceNameWidth);
}

// --- join and split files ---------------------------------------------------------------

std::string PieceListFileName(const TransferSpecification& saveset, int record, bool join, int n) {
  std::string extension;
  if (saveset.PieceKey >= 1 && saveset.PieceKey <= kMostPieceKey) {
    // Counting from 0 lets the division pick the letter and the remainder the second character.
    // Key 38 becomes 37, thus letter 1 (B) and remainder 1, group B1; key 936 becomes 935, thus 25
    // and 35, group ZZ.
    const int key = saveset.PieceKey - 1;
    extension += static_cast<char>('A' + key / kPieceKeyDigits);
    const int second = key % kPieceKeyDigits;
    extension += static_cast<char>(second < 10 ? '0' + second : 'A' + second - 10);
  } else {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%2d", std::clamp(record, 0, 99));
    extension = digits;
    // The format pads a one-digit record with a blank, which is turned into a 0 to keep the
    // extension free of blanks.
    if (extension[0] == ' ') extension[0] = '0';
  }
  // One character is left for the list number in a three-character extension, so n is held to a
  // single digit.
  extension += static_cast<char>('0' + std::clamp(n, 0, 9));
  return std::string(join ? "QV86CON." : "QV86TRN.") + extension;
}

// Finds a key for the files of a new saveset by reading the headers of all layouts, since the file
// names are shared by them all. Deleted headers count as well, so a deleted saveset's key stays
// taken. Returns 0 when no key is left.
int NextPieceKey() {
  std::vector<bool> used(kMostPieceKey + 1, false);
  int highest = 0;
  FixedRecordFile file;
  if (OpenFixedRecordFile(kTransferFiles.header, kDefinitionHeaderSize, FixedRecordAccess::ReadWriteCreate, file) ==
      kDosOk) {
    std::array<std::uint8_t, kDefinitionHeaderSize> bytes{};
    for (int n = 0; n < file.count; ++n) {
      if (!ReadFixedRecord(file, n, bytes)) break;
      const int key = SavesetFromHeader(DecodeDefinitionHeader(bytes)).PieceKey;
      // Headers without a key mark entry 0, which the search below does not look at because it
      // starts at 1.
      used[static_cast<std::size_t>(key)] = true;
      highest = std::max(highest, key);
    }
    CloseFixedRecordFile(file);
  }
  // Going past the highest key comes first: with keys 1, 2 and 5 in use the result is 6, not 3.
  // Gaps are filled, lowest first, only once key 936 has been given out.
  if (highest < kMostPieceKey) return highest + 1;
  for (int key = 1; key <= kMostPieceKey; ++key) {
    if (!used[static_cast<std::size_t>(key)]) return key;
  }
  return 0;
}

namespace {

void PutWord(std::string& bytes, std::int16_t value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}

// A piece list as its file holds it: 14-byte nodes, the head first; the
// links are rebuilt on reading and written as 0.
std::string PieceListBytes(const PieceList& list) {
  std::string bytes;
  // Runs one step beyond the node count because step 0 is the head. A list of two nodes therefore
  // makes three records, 42 bytes.
  for (std::size_t k = 0; k <= list.Nodes.size(); ++k) {
    const PieceNode& node = k == 0 ? list.Head : list.Nodes[k - 1];
    PutWord(bytes, node.Flag);
    PutWord(bytes, node.Start);
    PutWord(bytes, node.Length);
    // Three words take 6 bytes of the node; the remaining 8 hold the links and are filled with
    // zeros to keep the record size.
    bytes.append(kPieceNodeSize - 6, '\0');
  }
  return bytes;
}

// Reads what PieceListBytes wrote. The file must hold whole nodes and at least a head and one
// more, so 28 or 42 bytes pass while 14 or 30 are refused. On refusal the caller's list is left as
// it was.
bool PieceListOfBytes(std::string_view bytes, PieceList& list) {
  if (bytes.size() < 2 * kPieceNodeSize || bytes.size() % kPieceNodeSize != 0) return false;
  list = PieceList{};
  for (std::size_t at = 0; at < bytes.size(); at += kPieceNodeSize) {
    const auto word = [&](std::size_t k) {
      return Word(static_cast<std::uint8_t>(bytes[at + k]), static_cast<std::uint8_t>(bytes[at + k + 1]));
    };
    const PieceNode node{word(0), word(2), word(4)};
    if (at == 0) list.Head = node;
    else list.Nodes.push_back(node);
  }
  return true;
}

}  // namespace

// Writes the splits and then the joins, numbering each kind from 1. It stops at the first failed
// write and returns false; files written before that stay on disk. The record number matters only
// when the saveset has no key.
bool WriteSavesetPieceLists(const TransferSpecification& saveset, int record) {
  for (const bool join : {false, true}) {
    const std::vector<PieceList>& lists = join ? Parsing.Joins : Parsing.Splits;
    // The same limit is applied to the counts in SaveTransferSpecification, so the header counts
    // exactly the files written here.
    for (std::size_t k = 0; k < lists.size() && k < static_cast<std::size_t>(kMostPieceLists); ++k) {
      const std::string name = PieceListFileName(saveset, record, join, static_cast<int>(k) + 1);
      if (WriteWholeDosFile(name, PieceListBytes(lists[k])) != kDosOk) return false;
    }
  }
  return true;
}

// Replaces the current joins and splits with those of the saveset. The lists are cleared first, so
// a saveset with none leaves none behind from an earlier choice.
void ReadSavesetPieceLists(const TransferSpecification& saveset, int record) {
  Parsing.Joins.clear();
  Parsing.Splits.clear();
  for (const bool join : {false, true}) {
    std::vector<PieceList>& lists = join ? Parsing.Joins : Parsing.Splits;
    const int count = join ? saveset.JoinCount : saveset.SplitCount;
    for (int n = 1; n <= count; ++n) {
      const std::string name = PieceListFileName(saveset, record, join, n);
      std::string bytes;
      PieceList list;
      if (ReadWholeDosFile(name, bytes) != kDosOk || !PieceListOfBytes(bytes, list)) {
        ShowMessage(kPieceFileMessage, name);
        // A file that can't be read or has the wrong size is reported and left out, and the rest
        // are still loaded. Parsing can then hold fewer lists than the saveset's counts, and later
        // ones move up a place.
        continue;
      }
      lists.push_back(std::move(list));
    }
  }
}

// --- the directory ------------------------------------------------------------------------

void MovePickCursor(int choice, int& current, int total, int rows) {
  switch (choice) {
    case kChoiceHome: current = 0; break;
    case kChoiceEnd: current = total - 1; break;
    case kChoiceDown: ++current; break;
    case kChoiceUp: --current; break;
    // A page is one line less than the window shows, so with 21 rows the cursor moves 20 entries.
    case kChoicePgUp: current -= rows - 1; break;
    case kChoicePgDn: current += rows - 1; break;
    default: break;
  }
}

void LoadSavesetDirectory() {
  Transfer.Savesets.Entries.clear();
  FixedRecordFile file;
  if (OpenFixedRecordFile(kTransferFiles.header, kDefinitionHeaderSize, FixedRecordAccess::ReadWriteCreate, file) !=
      kDosOk) {
    ShowMessage(kMessage144, std::string(kTransferFiles.header));
    return;
  }
  std::array<std::uint8_t, kDefinitionHeaderSize> bytes{};
  for (int n = 0; n < file.count && static_cast<int>(Transfer.Savesets.Entries.size()) < kMostSavesets; ++n) {
    if (!ReadFixedRecord(file, n, bytes)) break;
    const DefinitionHeader header = DecodeDefinitionHeader(bytes);
    // Deleted headers and those of other layouts are passed over, so an entry's place in the
    // directory differs from its record number.
    if (header.Deleted != 0 || header.LayoutNumber != ListDirectory.CurrentEntry.LayoutNumber) continue;
    // The record number n is kept with the title because loading, deleting and the list's
    // TransferFormat all go by record, not by place in the directory.
    Transfer.Savesets.Entries.push_back({header.Title, n});
  }
  CloseFixedRecordFile(file);
}

// Makes a stored saveset the current one: its values, source settings, joins and splits replace
// those in Transfer and Parsing. When the record can't be loaded or is deleted it returns false
// before changing any of them.
bool LoadSaveset(int record) {
  DefinitionHeader header;
  const LoadScreenStatus status = LoadScreen(header, -record, kTransferFiles.header, kTransferFiles.fields);
  if (status != LoadScreenStatus::Loaded || header.Deleted != 0) {
    FreeScreenFields(header, 0);
    return false;
  }
  Transfer.Savesets.Loaded = SavesetFromHeader(header);
  Transfer.Run.Values.clear();
  // The values are copied out of the field ring while it still exists; FreeScreenFields below
  // gives the ring up.
  WalkFieldRing(header.FieldRing, [](DefinitionField* node) {
    Transfer.Run.Values.push_back(ValueFromField(*node));
    return false;
  });
  FreeScreenFields(header, 0);
  const TransferSpecification& saveset = Transfer.Savesets.Loaded;
  Transfer.Source.Settings.SourceType = saveset.SourceType;
  Transfer.Source.Settings.SourceRecordLength = saveset.SourceRecordLength;
  if (saveset.SourceType == kDelimitedText) Transfer.Source.Settings.Delimiter = saveset.Delimiter;
  Transfer.Savesets.Record = record;
  Transfer.Savesets.IsLoaded = true;
  ReadSavesetPieceLists(saveset, record);
  return true;
}

namespace {

// The record is marked, not removed, so the records behind it keep their numbers. The directory is
// then read again, which makes the entries shorter and may leave the caller's cursor past the end.
void DeleteSaveset(int record) {
  bool found = false;
  if (MarkDefinitionDeleted(kTransferFiles.header, record, found) != kDosOk) RunError(kRunErrorDiskWrite);
  LoadSavesetDirectory();
}

std::string ValueLine(const TransferValue& value) {
  char line[80];
  // A source start of -1 marks a value that does not come from the source record, and the column
  // shows a word in place of a position.
  const std::string start = value.RecordOffset == -1 ? "Constant" : std::to_string(value.RecordOffset);
  std::snprintf(line, sizeof line, "%-25.25s%12s%10d%12d", value.Text.c_str(), start.c_str(), value.Length,
                value.DestinationOffset);
  return line;
}

// Lists the mapped values of a saveset, 17 lines a page.
void ViewSaveset(int record) {
  // LoadSaveset writes straight into the current transfer state, and looking at a saveset must not
  // select it. All it changes is copied first and put back once the lines are built.
  const std::vector<TransferValue> kept = Transfer.Run.Values;
  const TransferSpecification kept_saveset = Transfer.Savesets.Loaded;
  const SourceSettings kept_settings = Transfer.Source.Settings;
  const bool kept_loaded = Transfer.Savesets.IsLoaded;
  const int kept_record = Transfer.Savesets.Record;
  const ParsingState kept_parsing = Parsing;
  // Nothing needs putting back here, because a failed LoadSaveset has not touched the state.
  if (!LoadSaveset(record)) return;
  Parsing = kept_parsing;
  std::vector<std::string> lines;
  for (const TransferValue& value : Transfer.Run.Values) {
    // A length of 0 means that the destination field has no source mapped to it, so it gets no
    // line.
    if (value.Length > 0) lines.push_back(ValueLine(value));
  }
  Transfer.Run.Values = kept;
  Transfer.Savesets.Loaded = kept_saveset;
  Transfer.Source.Settings = kept_settings;
  Transfer.Savesets.IsLoaded = kept_loaded;
  Transfer.Savesets.Record = kept_record;
  DefinitionHeader window;
  DefineWindow(window, "Transfer Format", 1, 80, 2, 23, 1, 14, 1, 15, 1, false, "TRANSFER DIR");
  OpenWindow(window, true);
  std::size_t at = 0;
  // The loop body runs at least once, so a saveset without mapped values still shows its headings
  // and waits for a key. With 20 lines the first page shows 17 and the second 3; F10 leaves early.
  do {
    ClearTextWindow();
    WriteInTextWindow(1, 1, "Transfer Field             Source Position  Length  Destination Position");
    int row = 3;
    for (int k = 0; k < kViewPageLines && at < lines.size(); ++k, ++at) WriteInTextWindow(1, row++, lines[at]);
    const bool more = at < lines.size();
    WriteInTextWindow(1, 21, more ? "More.....   Press Any Key To Continue" : "Press Any Key To Continue");
    WaitForKey();
    if (Keyboard.KeyEvent.Extended && Keyboard.KeyEvent.code == kKeyF10) break;
  } while (at < lines.size());
  CloseWindow(window);
}

void DrawDirectoryLine(int row, int index, bool current) {
  const SavesetEntry& entry = Transfer.Savesets.Entries[static_cast<std::size_t>(index)];
  // The cursor line is black on grey. Of the others, the saveset noted in the active list's entry
  // stands out in colour 12 against 15.
  const int fg = current ? 0 : (entry.Record == ListDirectory.CurrentEntry.TransferFormat ? 12 : 15);
  const int bg = current ? 7 : 1;
  // The letter follows the row in the window, not the entry, so it changes as the directory
  // scrolls.
  std::string text = std::string(1, static_cast<char>('A' + row)) + " " + entry.Title;
  WriteStringAt(3, 3 + row, fg, bg, PadCut(text, 66));
}

}  // namespace

// Lets the user, or a batch script, pick a saveset of the active list's layout. The outcome is in
// Transfer.Savesets: IsLoaded is true only if one was loaded, and stays false after New, Quit or
// an empty directory.
void ChooseTransferSaveset() {
  Transfer.Savesets.IsLoaded = false;
  Transfer.Savesets.Record = -1;
  LoadSavesetDirectory();
  const int count = static_cast<int>(Transfer.Savesets.Entries.size());
  if (RunFlags.BatchRunActive) {
    std::string value = Batch.SavesetParam;
    Trim(value);
    const long n = TextToInt(value);
    // Batch numbers count from 1 in directory order, so entry n - 1 is loaded. A blank or 0 gets
    // its own message, and either error ends batch mode before the message is shown.
    if (value.empty() || value == "0") {
      CancelBatchMode();
      ShowMessage(kBatchMessage, "Invalid Transfer SaveSet");
    } else if (n >= 1 && n <= count) {
      (void)LoadSaveset(Transfer.Savesets.Entries[static_cast<std::size_t>(n - 1)].Record);
    } else {
      CancelBatchMode();
      ShowMessage(kBatchMessage, "Saveset value (" + value + ") out of range");
    }
    return;
  }
  if (count == 0) return;
  DefinitionHeader window;
  DefineWindow(window, "Directory of Transfer Formats", 2, 71, 2, 24, 3, 14, 1, 15, 1, true, "TRANSFER DIR");
  OpenWindow(window, true);
  int current = 0, first = 0;
  for (const SavesetEntry& entry : Transfer.Savesets.Entries) {
    // Starts the cursor on the saveset noted in the list's entry. The address difference gives the
    // entry's index; without a match the cursor stays on the first.
    if (entry.Record == ListDirectory.CurrentEntry.TransferFormat) current = static_cast<int>(&entry - Transfer.Savesets.Entries.data());
  }
  int choice = kChoiceUse;
  for (bool done = false; !done;) {
    // Counted afresh on each pass, since a deletion reloads the entries. Deleting the last one
    // left closes the window.
    const int total = static_cast<int>(Transfer.Savesets.Entries.size());
    if (total == 0) break;
    current = std::clamp(current, 0, total - 1);
    // Scrolls just far enough to show the cursor. With the window starting at entry 0, moving to
    // entry 21 makes it start at entry 1, with the cursor on the bottom line.
    if (current < first) first = current;
    if (current >= first + kDirectoryRows) first = current - kDirectoryRows + 1;
    ClearTextWindow();
    for (int row = 0; row < kDirectoryRows && first + row < total; ++row) {
      DrawDirectoryLine(row, first + row, first + row == current);
    }
    ReadFunctionKeyChoice(kDirectoryKeyBar, choice);
    const int record = Transfer.Savesets.Entries[static_cast<std::size_t>(current)].Record;
    switch (choice) {
      case kChoiceHelp: ShowContextHelp(); break;
      case kChoiceUse:
        (void)LoadSaveset(record);
        done = true;
        break;
      case kChoiceNew:
        if (total >= kMostSavesets) {
          ShowMessage(kTooManyMessage, " 150");
          // The choice is handed back to the key bar on the next pass, so a full directory leads
          // the user to Delete.
          choice = kChoiceDelete;
          break;
        }
        done = true;
        break;
      case kChoiceView: ViewSaveset(record); break;
      case kChoiceDelete:
        if (ShowMessage(kDeleteMessage, Transfer.Savesets.Entries[static_cast<std::size_t>(current)].Title.substr(0, 30)) == 'Y') {
          DeleteSaveset(record);
        }
        break;
      case kChoiceQuit: done = true; break;
      case kChoiceHome:
      case kChoiceDown:
      case kChoiceUp:
      case kChoiceEnd:
      case kChoicePgUp:
      case kChoicePgDn: MovePickCursor(choice, current, total, kDirectoryRows); break;
      default:
        if (choice >= 'A' && choice <= 'U') {
          // The letter counts from the first visible entry: with the window starting at entry 5, C
          // picks entry 7.
          current = std::min(total - 1, first + (choice - 'A'));
          (void)LoadSaveset(Transfer.Savesets.Entries[static_cast<std::size_t>(current)].Record);
          done = true;
        }
        break;
    }
    // Keeps the value passed to the next key bar call within the named choices, falling back to
    // Use.
    if (choice > kChoicePgDn || choice < kChoiceHelp) choice = kChoiceUse;
  }
  CloseWindow(window);
}

// Stores the current mapping as a new saveset after asking the user. The header and value records
// go through SaveScreen, the joins and splits into files of their own, and the list's entry then
// notes the new record.
void SaveTransferSpecification() {
  if (ShowMessage(kSaveMessage, "Transfer Specification") != 'Y') return;
  // A list source is named by its layout.
  std::string name = Transfer.Source.Settings.SourceType == kOtherList ? " " + SourceListLayoutTitle() + "\x1b" : "";
  // Asks again until the name has something besides blanks; F10 gives up with nothing saved. A
  // list source already has a name and skips the question.
  while (name.empty()) {
    std::uint8_t end_key = 0;
    name = PromptLine("LAYOUT NAME", "Enter Name Describing Source Format : ", "", kSourceNameWidth, 1, end_key);
    if (end_key == kKeyF10) return;
    Trim(name);
  }
  TransferSpecification saveset;
  saveset.Title = SavesetTitle(name, Transfer.Savesets.LayoutTitle);
  saveset.SourceType = Transfer.Source.Settings.SourceType;
  saveset.SourceRecordLength = Transfer.Source.Settings.SourceRecordLength;
  saveset.Delimiter = Transfer.Source.Settings.Delimiter;
  saveset.LabelLines = Transfer.Source.Settings.LabelLines;
  saveset.LayoutNumber = ListDirectory.CurrentEntry.LayoutNumber;
  saveset.SourceLayoutNumber = Transfer.Source.SourceLayoutNumber;
  // List-to-list savesets keep their joins and splits too.
  saveset.JoinCount = static_cast<int>(std::min<std::size_t>(Parsing.Joins.size(), kMostPieceLists));
  saveset.SplitCount = static_cast<int>(std::min<std::size_t>(Parsing.Splits.size(), kMostPieceLists));
  // Taken before the header is built, since the key is stored in it. A result of 0 makes the files
  // go by record number.
  saveset.PieceKey = NextPieceKey();
  DefinitionHeader header = HeaderFromSaveset(saveset);
  for (const TransferValue& value : Transfer.Run.Values) (void)AppendScreenField(header, FieldFromValue(value));
  // Keyed join and split files go first, so that no saveset ever names
  // files that are not there yet.
  int record = -1;
  const bool keyed = saveset.PieceKey != 0;
  if (keyed && !WriteSavesetPieceLists(saveset, record)) RunError(kRunErrorDiskWrite);
  const int status = SaveScreen(header, record, kTransferFiles.header, kTransferFiles.fields);
  FreeScreenFields(header, 0);
  // Without a key the file names contain the record number, which is known only after SaveScreen
  // has set it, so in this case the files have to follow the header.
  if (status != kDosOk || (!keyed && !WriteSavesetPieceLists(saveset, record))) RunError(kRunErrorDiskWrite);
  // The entry holds the record number in a single byte, hence the limit of 255.
  ListDirectory.CurrentEntry.TransferFormat = static_cast<std::uint8_t>(std::clamp(record, 0, 255));
}

}  // namespace transfer
