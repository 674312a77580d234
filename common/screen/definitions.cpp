// Definition record files: the header/field record pair, reading a
// definition into its ring, writing it back, and the ring operations.
#include "common/screen/definitions.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "common/screen/config.h"
#include "common/screen/fieldmap.h"
#include "common/screen/keys.h"
#include "common/screen/masks.h"
#include "common/screen/messages.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "platform/dos.h"

namespace {

using HeaderPicture = DefinitionHeaderPicture;
using FieldPicture = DefinitionFieldPicture;

constexpr std::size_t kTitleTailAt = 31;  // title bytes 31..60 hold kind fields of short titles

// One bit per screen number, set by LoadScreen and cleared by FreeScreenFields or
// ClearLoadedScreenFlags. Bit 0 stays unused, since screen 0 is not tracked.
std::bitset<kLoadedScreenFlags> loaded_screens;
// The record header items AddRecordHeaderFields put on RecordScreen.
std::vector<DefinitionField*> record_header_items;

// The configured name wins when there is one. It is looked up on each call, so a changed setting
// applies to the next screen opened.
std::string_view ScreenHeaderFile() {
  return Config.ScreenFiles.header.empty() ? kScreenFiles.header : Config.ScreenFiles.header;
}
std::string_view ScreenFieldFile() {
  return Config.ScreenFiles.fields.empty() ? kScreenFiles.fields : Config.ScreenFiles.fields;
}

// The header of a screen that could not be read. It keeps the title the
// operator is told, in a box of its own so the title can be seen.
DefinitionHeader CorruptedScreenHeader() {
  // The ring stays empty here; OpenScreenWindow relies on that to decide whether to add its
  // explaining line.
  DefinitionHeader h = ZeroDefinitionHeader();
  h.Title = "Corrupted Screen File";
  h.Left = 20;
  h.Right = 60;
  h.Top = 11;
  h.Bottom = 12;
  h.FrameStyle = 3;
  h.FrameColor = 15;
  h.FrameBackground = 4;
  h.TextColor = 15;
  h.TextBackground = 4;
  return h;
}

// Reads the chain from FirstField into the ring. A chain that leaves the
// file, comes back to a record other than FirstField or cannot be read ends
// in the "Fatal Error" items: it is never followed further.
LoadScreenStatus ReadFieldChain(DefinitionHeader& header, const FixedRecordFile& fields) {
  constexpr std::string_view kCorrupted = " List is Corrupted";
  const int first = header.FirstField;
  // With an empty or unopened field file the count is 0, so any FirstField fails here.
  if (first < 0 || first >= fields.count) {
    AddFatalErrorField(header, kCorrupted);
    return LoadScreenStatus::ChainDamaged;
  }
  // One mark per record in the file. A record can be read once at most, which bounds the loop
  // whatever the links say.
  std::vector<bool> visited(static_cast<std::size_t>(fields.count), false);
  std::array<std::uint8_t, kDefinitionFieldSize> bytes{};
  int record = first;
  for (;;) {
    if (!ReadFixedRecord(fields, record, bytes)) {
      AddFatalErrorField(header, kCorrupted);
      return LoadScreenStatus::ChainDamaged;
    }
    visited[static_cast<std::size_t>(record)] = true;
    const DefinitionField* node = AppendScreenField(header, DecodeDefinitionField(bytes));
    const int next = node->NextRecord;
    // This test must come before the one on visited, because the first record is marked too and a
    // sound chain closes on it. A chain of one record names itself.
    if (next == first) return LoadScreenStatus::Loaded;
    // A chain 5, 6, 7 that leads back to 6 stops here. The fields read so far stay in the ring,
    // followed by the error items.
    if (next < 0 || next >= fields.count || visited[static_cast<std::size_t>(next)]) {
      AddFatalErrorField(header, kCorrupted);
      return LoadScreenStatus::ChainDamaged;
    }
    record = next;
  }
}

// Lets visitors be written without a return value. They cannot end the walk early, so
// InputItemNumber and InputFieldAt keep their own state to ignore later nodes.
template <typename Visit>
void ForEachNode(const DefinitionHeader& header, Visit visit) {
  WalkFieldRing(header.FieldRing, [&visit](DefinitionField* node) {
    visit(node);
    return false;
  });
}

// Number of input items from the first node up to and including `target`.
int InputItemNumber(const DefinitionHeader& screen, const DefinitionField* target) {
  int number = 0;
  bool done = false;
  ForEachNode(screen, [&](const DefinitionField* node) {
    if (done) return;
    // Counting comes before the comparison so that an input target includes itself; for a text
    // target the result is the number of input items ahead of it.
    if (node->Kind == kInputItem) ++number;
    if (node == target) done = true;
  });
  return number;
}

// Input field n of a screen, counting its input fields from 1; null when
// there is none.
const DefinitionField* InputFieldAt(const DefinitionHeader& screen, int n) {
  const DefinitionField* found = nullptr;
  int seen = 0;
  ForEachNode(screen, [&](const DefinitionField* node) {
    // The order of the conditions matters: seen grows for input items alone, and stops growing
    // once a match is held. An n of 0 or less matches nothing.
    if (found == nullptr && node->Kind == kInputItem && ++seen == n) found = node;
  });
  return found;
}

void DrawInputBar(int column, int row, int foreground, const DefinitionField& field) {
  const int length = field.Length;
  auto bar = [&](int at, int cells, int background) {
    // Lengths may come in at zero or below, as the second part of a lookup field shorter than four
    // cells does; converted to size_t, a negative one would ask for an enormous string.
    if (cells > 0) WriteOnPage(at, row, foreground, background, std::string(static_cast<std::size_t>(cells), ' '));
  };
  switch (field.FieldType) {
    case 16:  // lookup field: four code cells, then the looked-up text
      // A lookup field of length 10 gets four cells at its column and six more from column + 4;
      // one of length 3 gets just the three.
      bar(column, std::min(length, 4), 3);
      bar(column + 4, length - 4, 7);
      break;
    case 17:  // calculated field
      bar(column, length, 5);
      break;
    default:
      // The mask's literal characters take up cells on the screen but are not part of Length, so
      // they are added to the bar.
      bar(column, length + MaskLiteralCount(field.Mask, length), 3);
      break;
  }
}

// Column and row count from 1 inside the window, not on the screen; DrawScreenFields adds the
// window's position. Both are cut to a byte.
DefinitionField TextItem(std::string_view text, int column, int row) {
  DefinitionField f;
  f.Text = std::string(text);
  f.Column = static_cast<std::uint8_t>(column);
  f.Row = static_cast<std::uint8_t>(row);
  f.Kind = kTextItem;
  return f;
}

DefinitionField InputItem(int column, int row, int field_type, int length, int mask, int char_class,
                          int record_offset) {
  DefinitionField f;
  f.Column = static_cast<std::uint8_t>(column);
  f.Row = static_cast<std::uint8_t>(row);
  f.Kind = kInputItem;
  f.FieldType = static_cast<std::uint8_t>(field_type);
  f.Length = static_cast<std::uint8_t>(length);
  f.Mask = static_cast<std::uint8_t>(mask);
  f.CharClass = static_cast<std::uint8_t>(char_class);
  f.RecordOffset = static_cast<std::int16_t>(record_offset);
  return f;
}

}  // namespace

// --- fixed-length record files ----------------------------------------------------

int OpenFixedRecordFile(std::string_view name, std::size_t record_size, FixedRecordAccess access, FixedRecordFile& f,
                   bool* existed) {
  // Starting from an empty record means that a failed open leaves a count of 0, which makes
  // ReadFixedRecord refuse every number.
  f = FixedRecordFile{};
  f.record_size = record_size;
  const bool writable = access == FixedRecordAccess::ReadWriteCreate;
  int error = writable ? OpenDosFile(name, DosOpenMode::ReadWrite, f.file) : OpenShippedDataFile(name, f.file);
  // Recorded before the create attempt below, whose success would hide that the first open had
  // failed.
  if (existed != nullptr) *existed = error == kDosOk;
  if (error != kDosOk && writable) error = OpenDosFile(name, DosOpenMode::Create, f.file);
  if (error != kDosOk) return error;
  std::uint64_t size = 0;
  error = DosFileSize(f.file, size);
  if (error != kDosOk) {
    (void)CloseDosFile(f.file);
    return error;
  }
  // A partial record at the end is not counted: 250 bytes in records of 100 make 2. The cap
  // matches the signed 16-bit record numbers that the definitions store for their links.
  f.count = static_cast<int>(std::min<std::uint64_t>(size / record_size, 0x7FFF));
  return kDosOk;
}

void CloseFixedRecordFile(FixedRecordFile& f) {
  (void)CloseDosFile(f.file);
  // Callers that still need the count must copy it before closing, as ScreenFileProblem does.
  f.count = 0;
}

bool ReadFixedRecord(const FixedRecordFile& f, int n, Bytes bytes) {
  // The buffer may be larger than a record, but not smaller; just record_size bytes are filled.
  if (!f.file.IsOpen() || n < 0 || n >= f.count || bytes.size() < f.record_size) return false;
  std::size_t got = 0;
  const int error = ReadDosFile(f.file, static_cast<std::uint64_t>(n) * f.record_size, bytes.data(), f.record_size, got);
  // A short read is a failure too, so a caller does not decode a half-filled buffer.
  return error == kDosOk && got == f.record_size;
}

// The size of the buffer decides how much is written, so it must be exactly one record or the next
// record is overwritten. The record number is not checked and must not be negative.
int WriteFixedRecord(FixedRecordFile& f, int n, ConstBytes bytes) {
  const int error = WriteDosFile(f.file, static_cast<std::uint64_t>(n) * f.record_size, bytes.data(), bytes.size());
  // The count follows the writes, which lets SaveScreen use it as the next free record: with 10
  // records, writing number 10 makes it 11, and writing number 3 leaves it alone.
  if (error == kDosOk && n >= f.count) f.count = n + 1;
  return error;
}

// --- records -------------------------------------------------------------------

DefinitionHeader ZeroDefinitionHeader() {
  DefinitionHeader h;
  // To SaveScreen, 0 is a real record number: once the field file has records, a header saved with
  // this value rewrites the chain that starts at record 0. A new chain needs a negative
  // FirstField.
  h.FirstField = 0;
  h.LayoutNumber = 0;
  return h;
}

namespace {

// One field list per record for both directions (common/screen/fieldmap.h).
// The title's tail comes first: the title's text is written over it.
constexpr auto MapDefinitionHeader = [](const auto& io, DefinitionHeaderFields& h) {
  using P = HeaderPicture;
  io.Raw(kTitleTailAt, h.TitleTail);
  h.Title = io.Text(offsetof(P, Title), kTitleLength, h.Title);
  h.Left = io.U8(offsetof(P, Left), h.Left);
  h.Top = io.U8(offsetof(P, Top), h.Top);
  h.Right = io.U8(offsetof(P, Right), h.Right);
  h.Bottom = io.U8(offsetof(P, Bottom), h.Bottom);
  h.FrameStyle = io.U8(offsetof(P, FrameStyle), h.FrameStyle);
  h.FrameColor = io.U8(offsetof(P, FrameColor), h.FrameColor);
  h.FrameBackground = io.U8(offsetof(P, FrameBackground), h.FrameBackground);
  h.TextColor = io.U8(offsetof(P, TextColor), h.TextColor);
  h.TextBackground = io.U8(offsetof(P, TextBackground), h.TextBackground);
  // Signed, so a negative value survives in the file. ReadFieldChain takes it as damage,
  // SaveScreen as a request for a new chain.
  h.FirstField = io.I16(offsetof(P, FirstField), h.FirstField);
  h.Shadow = io.U8(offsetof(P, Shadow), h.Shadow);
  h.PrinterNumber = io.U8(offsetof(P, PrinterNumber), h.PrinterNumber);
  // Raw bytes are carried without interpretation, so a header that is read and written back, as in
  // MarkDefinitionDeleted, keeps them.
  io.Raw(offsetof(P, KindFields), h.KindFields);
  h.Deleted = io.U8(offsetof(P, Deleted), h.Deleted);
  h.FunctionKeyExit = io.U8(offsetof(P, FunctionKeyExit), h.FunctionKeyExit);
  h.KindByte93 = io.U8(offsetof(P, KindByte93), h.KindByte93);
  h.HelpName = io.Text(offsetof(P, HelpName), kHelpNameLength, h.HelpName);
  h.Spare114 = io.U8(offsetof(P, Spare114), h.Spare114);
  io.Raw(offsetof(P, KindWord115), h.KindWord115);
  h.LayoutNumber = io.I16(offsetof(P, LayoutNumber), h.LayoutNumber);
  // AddRecordHeaderFields reads the first of these bytes as the switch for its history items.
  io.Raw(offsetof(P, KindFields119), h.KindFields119);
};

constexpr auto MapDefinitionField = [](const auto& io, DefinitionField& f) {
  using P = FieldPicture;
  f.Text = io.Text(offsetof(P, Text), kFieldTextLength, f.Text);
  f.Length = io.U8(offsetof(P, Length), f.Length);
  f.Mask = io.U8(offsetof(P, Mask), f.Mask);
  f.FieldType = io.U8(offsetof(P, FieldType), f.FieldType);
  f.Column = io.U8(offsetof(P, Column), f.Column);
  f.Row = io.U8(offsetof(P, Row), f.Row);
  f.Color = io.U8(offsetof(P, Color), f.Color);
  f.Background = io.U8(offsetof(P, Background), f.Background);
  f.RecordOffset = io.I16(offsetof(P, RecordOffset), f.RecordOffset);
  f.SkipMark = io.U8(offsetof(P, SkipMark), f.SkipMark);
  f.CharClass = io.U8(offsetof(P, CharClass), f.CharClass);
  f.Kind = io.U8(offsetof(P, Kind), f.Kind);
  f.AutoAdvance = io.U8(offsetof(P, AutoAdvance), f.AutoAdvance);
  f.Required = io.U8(offsetof(P, Required), f.Required);
  io.Raw(offsetof(P, KindFields), f.KindFields);
  // This is the link in the file, a record number. The Next and Prev pointers of the ring exist in
  // memory alone and are set by DefinitionRing.
  f.NextRecord = io.I16(offsetof(P, Next), f.NextRecord);
};

}  // namespace

void EncodeDefinitionHeader(const DefinitionHeaderFields& h, Bytes out) {
  // The buffer must hold at least kDefinitionHeaderSize bytes. Bytes that the mapping does not
  // touch are written as zero.
  std::fill_n(out.begin(), kDefinitionHeaderSize, std::uint8_t{0});
  EncodeFields(h, out, MapDefinitionHeader);
}

DefinitionHeader DecodeDefinitionHeader(ConstBytes in) {
  DefinitionHeader header;
  // Fills the stored fields alone; the ring of the returned header is empty until ReadFieldChain
  // appends to it.
  static_cast<DefinitionHeaderFields&>(header) = DecodeFields<DefinitionHeaderFields>(in, MapDefinitionHeader);
  return header;
}

void EncodeDefinitionField(const DefinitionField& f, Bytes out) {
  // SaveScreen encodes node after node into one buffer, so it is cleared to keep bytes of the
  // previous field out of the next record.
  std::fill_n(out.begin(), kDefinitionFieldSize, std::uint8_t{0});
  EncodeFields(f, out, MapDefinitionField);
}

DefinitionField DecodeDefinitionField(ConstBytes in) { return DecodeFields<DefinitionField>(in, MapDefinitionField); }

// --- reading and writing ---------------------------------------------------------

std::string ScreenFileProblem(std::string_view header_file, int n) {
  // LoadScreen reports no cause, so the file is opened again and the possible causes are tried in
  // turn: no file, no records, number too high, and last a record that is there but fails to read.
  const std::string name = UpperCase(FileNamePart(header_file));
  FixedRecordFile headers;
  if (OpenFixedRecordFile(header_file, kDefinitionHeaderSize, FixedRecordAccess::ReadShipped, headers) != kDosOk) {
    return name + " Cannot Be Opened";
  }
  const int count = headers.count;
  CloseFixedRecordFile(headers);
  if (count == 0) return name + " Is Empty";
  // Records count from 0, so a file of 10 ends with screen 9 and has no screen 10.
  if (n >= count) return name + " Has No Screen " + std::to_string(n);
  return name + " Screen " + std::to_string(n) + " Cannot Be Read";
}

LoadScreenStatus LoadScreen(DefinitionHeader& header, int n, std::string_view header_file,
                            std::string_view field_file) {
  // Positive numbers below the limit are loaded once, and a repeated call returns with the header
  // untouched. A negative n reads the same record as its positive twin but bypasses the flags, so
  // it loads each time, as does 0.
  if (n > 0 && n < kLoadedScreenFlags) {
    if (loaded_screens.test(static_cast<std::size_t>(n))) return LoadScreenStatus::AlreadyLoaded;
    // Set before anything is read, so a damaged screen counts as loaded too. FreeScreenFields with
    // the same number makes it loadable again.
    loaded_screens.set(static_cast<std::size_t>(n));
  }
  const int number = std::abs(n);

  FixedRecordFile headers, fields;
  // If the message returns, loading goes on with a closed file: the header read then fails and the
  // result is HeaderDamaged. A closed field file has count 0 and ends as ChainDamaged.
  if (OpenFixedRecordFile(header_file, kDefinitionHeaderSize, FixedRecordAccess::ReadShipped, headers) != kDosOk) {
    ShowMessage(144, "Screen File");
  }
  if (OpenFixedRecordFile(field_file, kDefinitionFieldSize, FixedRecordAccess::ReadShipped, fields) != kDosOk) {
    ShowMessage(144, "Field File");
  }

  LoadScreenStatus status;
  std::array<std::uint8_t, kDefinitionHeaderSize> bytes{};
  if (!ReadFixedRecord(headers, number, bytes)) {
    header = CorruptedScreenHeader();
    status = LoadScreenStatus::HeaderDamaged;
  } else {
    // Assigning a fresh header frees the nodes of the ring it held before, so pointers into the
    // old ring are invalid from here on.
    header = DecodeDefinitionHeader(bytes);
    status = ReadFieldChain(header, fields);
  }
  CloseFixedRecordFile(headers);
  CloseFixedRecordFile(fields);
  return status;
}

int SaveScreen(DefinitionHeader& header, int& record, std::string_view header_file, std::string_view field_file) {
  // Taken at the start because LayoutNumber may be replaced below. A layout marked -1 gets its own
  // header record number when its chain is new.
  const bool new_layout = header.LayoutNumber == -1;
  FixedRecordFile fields, headers;
  int error = OpenFixedRecordFile(field_file, kDefinitionFieldSize, FixedRecordAccess::ReadWriteCreate, fields);
  if (error == kDosOk) {
    error = OpenFixedRecordFile(header_file, kDefinitionHeaderSize, FixedRecordAccess::ReadWriteCreate, headers,
                                &Screens.HeaderFileExisted);
  }
  if (error != kDosOk) {
    CloseFixedRecordFile(fields);
    return error;
  }
  // A negative record asks for a new one at the end of the file; the caller gets the chosen number
  // back through the reference.
  if (record < 0) record = headers.count;
  // Saving brings back a definition that MarkDefinitionDeleted had flagged.
  header.Deleted = 0;

  // An existing chain is rewritten in its own records, in order, until the
  // old chain ends; from there on records are appended. A chain that points
  // outside the file or back into records already written is damaged: its
  // rest is not trusted and the new records are appended instead.
  bool reuse_old_chain = header.FirstField >= 0 && header.FirstField < fields.count;
  if (!reuse_old_chain) {
    header.FirstField = static_cast<std::int16_t>(fields.count);
    if (new_layout) header.LayoutNumber = static_cast<std::int16_t>(record);
  }
  const int first = header.FirstField;
  // Covers the records present at the start. Appended ones lie beyond its end, hence the bounds
  // tests in already_written and below.
  std::vector<bool> written(static_cast<std::size_t>(fields.count), false);
  auto already_written = [&](int r) { return r < static_cast<int>(written.size()) && written[static_cast<std::size_t>(r)]; };

  std::array<std::uint8_t, kDefinitionFieldSize> bytes{};
  int position = first;
  // With 20 records on file and an old chain 5, 9, 12, four nodes go to 5, 9, 12 and 20, and
  // record 20 points back to 5. Two nodes go to 5 and 9, and record 12 is left behind outside the
  // chain. An empty ring writes the header alone.
  DefinitionField* node = header.FieldRing;
  while (node != nullptr && error == kDosOk) {
    const bool last = node->Next == header.FieldRing || node->Next == nullptr;
    // While old records are reused the next free one is the count itself. While appending,
    // position equals the count and this record is not written yet, so the one after it is meant:
    // at 20 of 20 the next is 21.
    int following = fields.count > position ? fields.count : position + 1;  // next record at the end
    if (!last && reuse_old_chain) {
      std::array<std::uint8_t, kDefinitionFieldSize> old{};
      // The old link must be read before this record is overwritten below. An unreadable record is
      // treated like the end of the old chain.
      const int old_next = ReadFixedRecord(fields, position, old) ? DecodeDefinitionField(old).NextRecord : first;
      // The comparison with position is needed because the current record is marked as written
      // further down; without it a record linked to itself would be reused at once.
      if (old_next == first || old_next < 0 || old_next >= fields.count || old_next == position ||
          already_written(old_next)) {
        reuse_old_chain = false;
      } else {
        following = old_next;
      }
    }
    if (position < static_cast<int>(written.size())) written[static_cast<std::size_t>(position)] = true;
    // The last record points to the first, which is the one ending ReadFieldChain accepts as
    // sound.
    node->NextRecord = static_cast<std::int16_t>(last ? first : following);
    EncodeDefinitionField(*node, bytes);
    error = WriteFixedRecord(fields, position, bytes);
    position = following;
    node = last ? nullptr : node->Next;
  }
  // The header goes last and just after every field was written, so a failed field write leaves
  // the old header record as it was.
  if (error == kDosOk) {
    std::array<std::uint8_t, kDefinitionHeaderSize> head{};
    EncodeDefinitionHeader(header, head);
    error = WriteFixedRecord(headers, record, head);
  }
  CloseFixedRecordFile(fields);
  CloseFixedRecordFile(headers);
  return error;
}

void FreeScreenFields(DefinitionHeader& header, int n) {
  // Frees the fields but keeps the rest of the header. The number must be the one given to
  // LoadScreen, or the flag stays set and the next load returns with an empty ring.
  header.FieldRing.Clear();
  if (n > 0 && n < kLoadedScreenFlags) loaded_screens.reset(static_cast<std::size_t>(n));
}

// Forgets what was loaded without freeing any ring; the next LoadScreen replaces the header and
// frees its old nodes then.
void ClearLoadedScreenFlags() { loaded_screens.reset(); }

LoadScreenStatus OpenScreenWindow(DefinitionHeader& header, int n) {
  // A result of AlreadyLoaded is not an error here: the window is opened and drawn from the ring
  // already in memory.
  const LoadScreenStatus status = LoadScreen(header, n, ScreenHeaderFile(), ScreenFieldFile());
  // The box of a screen that could not be read says which file is at fault
  // and how, so the operator is not left before an empty window.
  if (status == LoadScreenStatus::HeaderDamaged && header.FieldRing == nullptr) {
    DefinitionField note = TextItem(ScreenFileProblem(ScreenHeaderFile(), std::abs(n)), 2, 1);
    note.Color = header.TextColor;
    note.Background = header.TextBackground;
    AppendScreenField(header, note);
  }
  OpenWindow(header, true);
  DrawScreenFields(header);
  return status;
}

void DrawScreenFields(DefinitionHeader& header) { DrawScreenFields(header, header.FieldRing); }

void DrawScreenFields(DefinitionHeaderFields& header, DefinitionField* ring) {
  SetCursorStyle(false, false);
  // The colors are changed in the caller's header and stay changed after drawing. A background of
  // 7 becomes black on 7, and any other becomes 7 on black.
  if (Keyboard.MonochromeMode) {
    if (header.TextBackground == 7) {
      header.TextColor = 0;
    } else {
      header.TextColor = 7;
      header.TextBackground = 0;
    }
    Screens.HighlightColor = 0;
    Screens.HighlightBackground = 7;
  } else {
    Screens.HighlightColor = 14;
    // Picks a highlight background that differs from the text background: 1 on black, black on
    // everything else.
    Screens.HighlightBackground = header.TextBackground == 0 ? 1 : 0;
  }
  WalkFieldRing(ring, [&](const DefinitionField* node) {
    // Both positions count from 1, so one is taken off: with Left 20, column 2 lands on screen
    // column 21.
    const int column = header.Left - 1 + node->Column;
    const int row = header.Top - 1 + node->Row;
    if (node->Kind == kTextItem) {
      WriteOnPage(column, row, header.TextColor, header.TextBackground, node->Text);
    } else {
      DrawInputBar(column, row, header.TextColor, *node);
    }
    return false;
  });
}

// --- the ring ------------------------------------------------------------------------

DefinitionRing& DefinitionRing::operator=(DefinitionRing&& other) noexcept {
  // Without this test, moving a ring onto itself would free its nodes in Clear.
  if (this != &other) {
    Clear();
    first_ = other.first_;
    // The source gives up its nodes, so that exactly one ring owns them and they are freed once.
    other.first_ = nullptr;
  }
  return *this;
}

// Stores a copy, whose Next and Prev are replaced whatever the argument held. The returned pointer
// belongs to the ring and stays valid until Remove or Clear.
DefinitionField* DefinitionRing::Append(const DefinitionField& field) {
  auto node = std::make_unique<DefinitionField>(field);
  if (first_ == nullptr) {
    node->Next = node.get();
    node->Prev = node.get();
    first_ = node.get();
  } else {
    // In a closed ring the node before the first is the last, so appending needs no walk.
    DefinitionField* last = first_->Prev;
    node->Prev = last;
    node->Next = first_;
    last->Next = node.get();
    first_->Prev = node.get();
  }
  return node.release();
}

// The node must belong to this ring, which is not checked. It is freed on return, after its
// neighbours have been joined, so the caller must drop its pointer.
void DefinitionRing::Remove(DefinitionField* node) {
  if (node == nullptr || first_ == nullptr) return;
  const std::unique_ptr<DefinitionField> owned(node);
  if (node->Next == node) {
    first_ = nullptr;
  } else {
    node->Prev->Next = node->Next;
    node->Next->Prev = node->Prev;
    // Removing the first node moves the start of the ring on, which shifts the numbers
    // ScreenFieldAt uses.
    if (first_ == node) first_ = node->Next;
  }
}

void DefinitionRing::Clear() {
  // Each node is freed inside the callback, so WalkFieldRing must have taken the link to the next
  // node before calling it.
  WalkFieldRing(first_, [](DefinitionField* node) {
    const std::unique_ptr<DefinitionField> owned(node);
    return false;
  });
  first_ = nullptr;
}

DefinitionField* AppendScreenField(DefinitionHeader& header, const DefinitionField& field) {
  return header.FieldRing.Append(field);
}

void RemoveScreenField(DefinitionHeader& header, DefinitionField* node) { header.FieldRing.Remove(node); }

int ScreenFieldCount(const DefinitionHeader& header) {
  int count = 0;
  ForEachNode(header, [&](const DefinitionField*) { ++count; });
  return count;
}

// The node must be in this header's ring. FieldRingWrapped describes the latest call alone, so
// callers must read it before moving again.
DefinitionField* NextScreenField(DefinitionHeader& header, DefinitionField* node, bool forward, bool all) {
  Screens.FieldRingWrapped = false;
  if (node == nullptr) return nullptr;
  DefinitionField* at = node;
  // One round at most, ending on the starting node itself, so a ring without a suitable input item
  // cannot loop forever.
  const int limit = ScreenFieldCount(header);
  for (int step = 0; step < limit; ++step) {
    at = forward ? at->Next : at->Prev;
    // Set on stepping onto the first node, even when that is a text item and the search goes on
    // past it. Backward moves leave it false.
    if (forward && at == header.FieldRing) Screens.FieldRingWrapped = true;
    if (at->Kind == kInputItem && (all || at->SkipMark == 0)) return at;
  }
  // Nothing suitable was found, so the caller stays where it was; that node may be a text item or
  // one with a skip mark.
  return node;
}

int FieldIndexInRing(const DefinitionField* first, const DefinitionField* node) {
  if (first == nullptr || node == nullptr) return 0;
  int index = 1;
  // Counts from 1 over text and input items alike, the numbering ScreenFieldAt expects; 0 means
  // not found.
  for (const DefinitionField* at = first; at != node; at = at->Next) {
    ++index;
    if (at->Next == first || at->Next == nullptr) return 0;  // not in this ring
  }
  return index;
}

DefinitionField* ScreenFieldAt(const DefinitionHeader& header, int n) {
  DefinitionField* node = header.FieldRing;
  if (node == nullptr) return nullptr;
  // Numbers past the end go round: in a ring of 5, n = 7 gives node 2. Anything below 1 gives the
  // first node, so null comes back for an empty ring alone.
  for (int i = 1; i < n; ++i) node = node->Next;
  return node;
}

std::string ScreenFieldText(const DefinitionHeader& header, int n) {
  const DefinitionField* node = ScreenFieldAt(header, n);
  return node != nullptr ? node->Text : std::string();
}

void SetScreenFieldText(DefinitionHeader& header, int n, std::string_view text, int char_class, bool required) {
  DefinitionField* node = ScreenFieldAt(header, n);
  if (node == nullptr) return;
  node->Text = std::string(text.substr(0, kFieldTextLength));
  node->Required = required ? 1 : 0;
  // A class of 0 means leave the present one, so this function cannot reset a class to 0.
  if (char_class != 0) node->CharClass = static_cast<std::uint8_t>(char_class);
}

DefinitionField* FindFieldByNumber(DefinitionHeader& header, int n) {
  DefinitionField* node = header.FieldRing;
  if (node == nullptr) return nullptr;
  // The first node is looked at last, when the search wraps. Without a match the result is the
  // first input item, not null, so a caller unsure of the number must compare RecordOffset itself.
  do {
    node = NextScreenField(header, node, true, true);
  } while (node->RecordOffset != n && !Screens.FieldRingWrapped);
  return node;
}

void AddFatalErrorField(DefinitionHeader& header, std::string_view text) {
  DefinitionField message = TextItem(std::string("Fatal Error ") + std::string(text), 15, 10);
  message.Color = 14;
  message.Background = 4;
  AppendScreenField(header, message);
  // Gives the ring an input item even when no field could be read, so NextScreenField has
  // somewhere to stop.
  DefinitionField input = InputItem(15, 11, 0, 1, 0, 0, 0);
  input.Color = 1;
  input.Background = 1;
  AppendScreenField(header, input);
  ShortBeep();
}

// --- field labels --------------------------------------------------------------------

void TrimTrailingPunctuation(std::string& text) {
  while (!text.empty() && std::isalnum(static_cast<unsigned char>(text.back())) == 0) text.pop_back();
}

std::string ScreenFieldLabel(const DefinitionHeader& screen, int n) {
  const DefinitionField* node = ScreenFieldAt(screen, n);
  if (node == nullptr) return {};
  // An input item is named by the item just before it: "Rec #: " becomes "Rec". The ring is
  // closed, so Prev is set even for the first node, which takes the text of the last.
  std::string label = node->Prev->Text;
  TrimTrailingPunctuation(label);
  // Reached when the text before holds no letter or digit; the number counts input items, not ring
  // positions.
  if (label.empty()) label = "Fld #" + std::to_string(InputItemNumber(screen, node));
  return label;
}

std::string ScreenFieldLabelPadded(const DefinitionField* node, int width) {
  // The node must be in RecordScreen's ring. For any other, the index is 0 and the label of the
  // first node comes back.
  return PadRight(ScreenFieldLabel(Screens.RecordScreen, FieldIndexInRing(Screens.RecordScreen.FieldRing, node)), width,
                  '_');
}

std::vector<std::string> BuildRecordNumberChoices(DefinitionHeader& layout_screen,
                                                  const std::array<IndexKeyDefinition, 3>& indexes, int width) {
  constexpr std::size_t kChoiceLength = 30;
  std::vector<std::string> choices{"Record Number"};
  for (const IndexKeyDefinition& index : indexes) {
    // An index without a first field is unused and adds no choice, so a position in the result
    // need not match the index number.
    if (index[0].field_number == 0) continue;
    std::vector<std::string> parts;
    for (const IndexKeySegment& segment : index) {
      if (segment.field_number == 0) continue;
      // Segments number the input fields alone, while ScreenFieldLabel counts all nodes, so the
      // node is found first and then turned into its ring position.
      const DefinitionField* node = InputFieldAt(layout_screen, segment.field_number);
      std::string part;
      if (segment.kind == 255) {
        part = "\xF2 ";
      } else if (segment.kind != 0) {
        part = "\x0E ";
      }
      part += node != nullptr ? ScreenFieldLabel(layout_screen, FieldIndexInRing(layout_screen.FieldRing, node))
                              : "Fld #" + std::to_string(segment.field_number);
      parts.push_back(std::move(part));
    }
    auto joined_length = [&] {
      // One slash between each two parts. The first segment has a field number, so there is at
      // least one part and the subtraction cannot wrap.
      std::size_t length = parts.size() - 1;
      for (const std::string& p : parts) length += p.size();
      return length;
    };
    // Shorten the later parts first; stop when nothing can give way.
    while (joined_length() > static_cast<std::size_t>(std::max(width, 0))) {
      bool shortened = false;
      // Each round takes one character from every part still above its minimum, last part first.
      // Parts of 12 and 10 with width 20 go from 23 to 21 to 19, so the result may end below the
      // width.
      for (std::size_t i = parts.size(); i-- > 0;) {
        const std::size_t keep = i == 0 ? 8 : 6;
        if (parts[i].size() > keep) {
          parts[i].pop_back();
          shortened = true;
        }
      }
      if (!shortened) break;
    }
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : "/") + p;
    // The limit of 30 holds whatever width was asked for, and also when the minimum part lengths
    // kept the text longer.
    choices.push_back(text.substr(0, kChoiceLength));
  }
  return choices;
}

void AddRecordHeaderFields() {
  // Clears the items of an earlier call, so repeated calls do not pile up duplicates.
  RemoveRecordHeaderFields();
  const bool history = Screens.RecordScreen.KindFields119[0] != 0;  // HistoryOn
  std::vector<DefinitionField> items{TextItem("Rec #: ", 2, 1), InputItem(10, 1, kRecordNumberFieldType, 8, 0, 3, 0)};
  if (history) {
    items.push_back(TextItem("Transaction: ", 20, 1));
    items.push_back(InputItem(32, 1, kTransactionFieldType, 1, 0, 0, 4));
    items.push_back(TextItem("Added: ", 43, 1));
    items.push_back(InputItem(50, 1, kAddedDateFieldType, 6, 2, 2, 5));
    items.push_back(TextItem("Updtd: ", 63, 1));
    items.push_back(InputItem(70, 1, kUpdatedDateFieldType, 6, 2, 2, 7));
  }
  // The pointers are kept so that exactly these nodes can be removed later.
  // RemoveRecordHeaderFields must run before RecordScreen's ring is cleared or replaced, or the
  // list would point at freed nodes.
  for (const DefinitionField& item : items)
    record_header_items.push_back(AppendScreenField(Screens.RecordScreen, item));
}

void RemoveRecordHeaderFields() {
  for (DefinitionField* node : record_header_items) RemoveScreenField(Screens.RecordScreen, node);
  record_header_items.clear();
}

// Writes the header alone, at a record number that must not be negative. FirstField is stored as
// it stands, so it must already name the chain in the field file.
int SaveDefinitionHeaderRecord(const DefinitionHeader& header, int record, std::string_view header_file) {
  FixedRecordFile file;
  int error = OpenFixedRecordFile(header_file, kDefinitionHeaderSize, FixedRecordAccess::ReadWriteCreate, file);
  if (error != kDosOk) return error;
  std::array<std::uint8_t, kDefinitionHeaderSize> bytes{};
  EncodeDefinitionHeader(header, bytes);
  error = WriteFixedRecord(file, record, bytes);
  CloseFixedRecordFile(file);
  return error;
}

int MarkDefinitionDeleted(std::string_view header_file, int record, bool& found) {
  found = false;
  FixedRecordFile file;
  int error = OpenFixedRecordFile(header_file, kDefinitionHeaderSize, FixedRecordAccess::ReadWriteCreate, file);
  if (error != kDosOk) return error;
  std::array<std::uint8_t, kDefinitionHeaderSize> bytes{};
  // A record that cannot be read leaves found false while the result is still kDosOk, so callers
  // need to look at both.
  if (ReadFixedRecord(file, record, bytes)) {
    DefinitionHeader header = DecodeDefinitionHeader(bytes);
    // Just the flag changes: the record keeps its place, so other record numbers stay valid, and
    // its field chain is left in the field file.
    header.Deleted = 1;
    EncodeDefinitionHeader(header, bytes);
    error = WriteFixedRecord(file, record, bytes);
    found = true;
  }
  CloseFixedRecordFile(file);
  return error;
}

void ReplaceHeaderFields(DefinitionHeaderFields& header, ConstBytes record) {
  // These two describe the definition being replaced, not the incoming record: its chain in the
  // field file and its deleted state stay its own.
  const std::int16_t first = header.FirstField;
  const std::uint8_t deleted = header.Deleted;
  // Assigns the stored fields alone; a ring belonging to the caller's header is not touched.
  header = DecodeDefinitionHeader(record);
  header.FirstField = first;
  header.Deleted = deleted;
}
