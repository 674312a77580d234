// Definition record files: the header/field record pair, reading a
// definition into its ring, writing it back, and the ring operations.
#include "common/screen/definitions.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstdlib>

#include "common/screen/config.h"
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

std::bitset<kLoadedScreenFlags> loaded_screens;
// The record header items AddRecordHeaderFields put on RecordScreen.
std::vector<DefinitionField*> record_header_items;

std::string_view ScreenHeaderFile() { return Config.ScreenFiles.header.empty() ? kScreenFiles.header : Config.ScreenFiles.header; }
std::string_view ScreenFieldFile() { return Config.ScreenFiles.fields.empty() ? kScreenFiles.fields : Config.ScreenFiles.fields; }

// The header of a screen that could not be read. It keeps the title the
// operator is told, in a box of its own so the title can be seen.
DefinitionHeader CorruptedScreenHeader() {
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
  if (first < 0 || first >= fields.count) {
    AddFatalErrorField(header, kCorrupted);
    return LoadScreenStatus::ChainDamaged;
  }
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
    if (next == first) return LoadScreenStatus::Loaded;
    if (next < 0 || next >= fields.count || visited[static_cast<std::size_t>(next)]) {
      AddFatalErrorField(header, kCorrupted);
      return LoadScreenStatus::ChainDamaged;
    }
    record = next;
  }
}

template <typename Visit>
void ForEachNode(const DefinitionHeader& header, Visit visit) {
  DefinitionField* node = header.FieldRing;
  if (node == nullptr) return;
  do {
    DefinitionField* next = node->Next;
    visit(node);
    node = next;
  } while (node != header.FieldRing && node != nullptr);
}

// Number of input items from the first node up to and including `target`.
int InputItemNumber(const DefinitionHeader& screen, const DefinitionField* target) {
  int number = 0;
  bool done = false;
  ForEachNode(screen, [&](const DefinitionField* node) {
    if (done) return;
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
    if (found == nullptr && node->Kind == kInputItem && ++seen == n) found = node;
  });
  return found;
}

void DrawInputBar(int column, int row, int foreground, const DefinitionField& field) {
  const int length = field.Length;
  auto bar = [&](int at, int cells, int background) {
    if (cells > 0) WriteOnPage(at, row, foreground, background, std::string(static_cast<std::size_t>(cells), ' '));
  };
  switch (field.FieldType) {
    case 16:  // lookup field: four code cells, then the looked-up text
      bar(column, std::min(length, 4), 3);
      bar(column + 4, length - 4, 7);
      break;
    case 17:  // calculated field
      bar(column, length, 5);
      break;
    default:
      bar(column, length + MaskLiteralCount(field.Mask, length), 3);
      break;
  }
}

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
  f = FixedRecordFile{};
  f.record_size = record_size;
  const bool writable = access == FixedRecordAccess::ReadWriteCreate;
  int error = writable ? OpenDosFile(name, DosOpenMode::ReadWrite, f.file) : OpenShippedDataFile(name, f.file);
  if (existed != nullptr) *existed = error == kDosOk;
  if (error != kDosOk && writable) error = OpenDosFile(name, DosOpenMode::Create, f.file);
  if (error != kDosOk) return error;
  std::uint64_t size = 0;
  error = DosFileSize(f.file, size);
  if (error != kDosOk) {
    CloseDosFile(f.file);
    return error;
  }
  f.count = static_cast<int>(std::min<std::uint64_t>(size / record_size, 0x7FFF));
  return kDosOk;
}

void CloseFixedRecordFile(FixedRecordFile& f) {
  CloseDosFile(f.file);
  f.count = 0;
}

bool ReadFixedRecord(const FixedRecordFile& f, int n, Bytes bytes) {
  if (!f.file.IsOpen() || n < 0 || n >= f.count || bytes.size() < f.record_size) return false;
  std::size_t got = 0;
  const int error = ReadDosFile(f.file, static_cast<std::uint64_t>(n) * f.record_size, bytes.data(), f.record_size, got);
  return error == kDosOk && got == f.record_size;
}

int WriteFixedRecord(FixedRecordFile& f, int n, ConstBytes bytes) {
  const int error = WriteDosFile(f.file, static_cast<std::uint64_t>(n) * f.record_size, bytes.data(), bytes.size());
  if (error == kDosOk && n >= f.count) f.count = n + 1;
  return error;
}

// --- records -------------------------------------------------------------------

DefinitionHeader ZeroDefinitionHeader() {
  DefinitionHeader h;
  h.FirstField = 0;
  h.LayoutNumber = 0;
  return h;
}

void EncodeDefinitionHeader(const DefinitionHeader& h, Bytes out) {
  std::fill_n(out.begin(), kDefinitionHeaderSize, std::uint8_t{0});
  std::copy(h.TitleTail.begin(), h.TitleTail.end(), out.begin() + kTitleTailAt);
  PutPString(out, offsetof(HeaderPicture, Title), kTitleLength, h.Title);
  PutU8(out, offsetof(HeaderPicture, Left), h.Left);
  PutU8(out, offsetof(HeaderPicture, Top), h.Top);
  PutU8(out, offsetof(HeaderPicture, Right), h.Right);
  PutU8(out, offsetof(HeaderPicture, Bottom), h.Bottom);
  PutU8(out, offsetof(HeaderPicture, FrameStyle), h.FrameStyle);
  PutU8(out, offsetof(HeaderPicture, FrameColor), h.FrameColor);
  PutU8(out, offsetof(HeaderPicture, FrameBackground), h.FrameBackground);
  PutU8(out, offsetof(HeaderPicture, TextColor), h.TextColor);
  PutU8(out, offsetof(HeaderPicture, TextBackground), h.TextBackground);
  PutI16(out, offsetof(HeaderPicture, FirstField), h.FirstField);
  PutU8(out, offsetof(HeaderPicture, Shadow), h.Shadow);
  PutU8(out, offsetof(HeaderPicture, PrinterNumber), h.PrinterNumber);
  std::copy(h.KindFields.begin(), h.KindFields.end(), out.begin() + offsetof(HeaderPicture, KindFields));
  PutU8(out, offsetof(HeaderPicture, Deleted), h.Deleted);
  PutU8(out, offsetof(HeaderPicture, FunctionKeyExit), h.FunctionKeyExit);
  PutU8(out, offsetof(HeaderPicture, KindByte93), h.KindByte93);
  PutPString(out, offsetof(HeaderPicture, HelpName), kHelpNameLength, h.HelpName);
  PutU8(out, offsetof(HeaderPicture, Spare114), h.Spare114);
  std::copy(h.KindWord115.begin(), h.KindWord115.end(), out.begin() + offsetof(HeaderPicture, KindWord115));
  PutI16(out, offsetof(HeaderPicture, LayoutNumber), h.LayoutNumber);
  std::copy(h.KindFields119.begin(), h.KindFields119.end(), out.begin() + offsetof(HeaderPicture, KindFields119));
}

DefinitionHeader DecodeDefinitionHeader(ConstBytes in) {
  DefinitionHeader h;
  h.Title = GetPString(in, offsetof(HeaderPicture, Title), kTitleLength);
  std::copy_n(in.begin() + kTitleTailAt, h.TitleTail.size(), h.TitleTail.begin());
  h.Left = GetU8(in, offsetof(HeaderPicture, Left));
  h.Top = GetU8(in, offsetof(HeaderPicture, Top));
  h.Right = GetU8(in, offsetof(HeaderPicture, Right));
  h.Bottom = GetU8(in, offsetof(HeaderPicture, Bottom));
  h.FrameStyle = GetU8(in, offsetof(HeaderPicture, FrameStyle));
  h.FrameColor = GetU8(in, offsetof(HeaderPicture, FrameColor));
  h.FrameBackground = GetU8(in, offsetof(HeaderPicture, FrameBackground));
  h.TextColor = GetU8(in, offsetof(HeaderPicture, TextColor));
  h.TextBackground = GetU8(in, offsetof(HeaderPicture, TextBackground));
  h.FirstField = GetI16(in, offsetof(HeaderPicture, FirstField));
  h.Shadow = GetU8(in, offsetof(HeaderPicture, Shadow));
  h.PrinterNumber = GetU8(in, offsetof(HeaderPicture, PrinterNumber));
  std::copy_n(in.begin() + offsetof(HeaderPicture, KindFields), h.KindFields.size(), h.KindFields.begin());
  h.Deleted = GetU8(in, offsetof(HeaderPicture, Deleted));
  h.FunctionKeyExit = GetU8(in, offsetof(HeaderPicture, FunctionKeyExit));
  h.KindByte93 = GetU8(in, offsetof(HeaderPicture, KindByte93));
  h.HelpName = GetPString(in, offsetof(HeaderPicture, HelpName), kHelpNameLength);
  h.Spare114 = GetU8(in, offsetof(HeaderPicture, Spare114));
  std::copy_n(in.begin() + offsetof(HeaderPicture, KindWord115), h.KindWord115.size(), h.KindWord115.begin());
  h.LayoutNumber = GetI16(in, offsetof(HeaderPicture, LayoutNumber));
  std::copy_n(in.begin() + offsetof(HeaderPicture, KindFields119), h.KindFields119.size(), h.KindFields119.begin());
  return h;
}

void EncodeDefinitionField(const DefinitionField& f, Bytes out) {
  std::fill_n(out.begin(), kDefinitionFieldSize, std::uint8_t{0});
  PutPString(out, offsetof(FieldPicture, Text), kFieldTextLength, f.Text);
  PutU8(out, offsetof(FieldPicture, Length), f.Length);
  PutU8(out, offsetof(FieldPicture, Mask), f.Mask);
  PutU8(out, offsetof(FieldPicture, FieldType), f.FieldType);
  PutU8(out, offsetof(FieldPicture, Column), f.Column);
  PutU8(out, offsetof(FieldPicture, Row), f.Row);
  PutU8(out, offsetof(FieldPicture, Color), f.Color);
  PutU8(out, offsetof(FieldPicture, Background), f.Background);
  PutI16(out, offsetof(FieldPicture, RecordOffset), f.RecordOffset);
  PutU8(out, offsetof(FieldPicture, SkipMark), f.SkipMark);
  PutU8(out, offsetof(FieldPicture, CharClass), f.CharClass);
  PutU8(out, offsetof(FieldPicture, Kind), f.Kind);
  PutU8(out, offsetof(FieldPicture, AutoAdvance), f.AutoAdvance);
  PutU8(out, offsetof(FieldPicture, Required), f.Required);
  std::copy(f.KindFields.begin(), f.KindFields.end(), out.begin() + offsetof(FieldPicture, KindFields));
  PutI16(out, offsetof(FieldPicture, Next), f.NextRecord);
}

DefinitionField DecodeDefinitionField(ConstBytes in) {
  DefinitionField f;
  f.Text = GetPString(in, offsetof(FieldPicture, Text), kFieldTextLength);
  f.Length = GetU8(in, offsetof(FieldPicture, Length));
  f.Mask = GetU8(in, offsetof(FieldPicture, Mask));
  f.FieldType = GetU8(in, offsetof(FieldPicture, FieldType));
  f.Column = GetU8(in, offsetof(FieldPicture, Column));
  f.Row = GetU8(in, offsetof(FieldPicture, Row));
  f.Color = GetU8(in, offsetof(FieldPicture, Color));
  f.Background = GetU8(in, offsetof(FieldPicture, Background));
  f.RecordOffset = GetI16(in, offsetof(FieldPicture, RecordOffset));
  f.SkipMark = GetU8(in, offsetof(FieldPicture, SkipMark));
  f.CharClass = GetU8(in, offsetof(FieldPicture, CharClass));
  f.Kind = GetU8(in, offsetof(FieldPicture, Kind));
  f.AutoAdvance = GetU8(in, offsetof(FieldPicture, AutoAdvance));
  f.Required = GetU8(in, offsetof(FieldPicture, Required));
  std::copy_n(in.begin() + offsetof(FieldPicture, KindFields), f.KindFields.size(), f.KindFields.begin());
  f.NextRecord = GetI16(in, offsetof(FieldPicture, Next));
  return f;
}

// --- reading and writing ---------------------------------------------------------

std::string ScreenFileProblem(std::string_view header_file, int n) {
  const std::string name = UpperCase(FileNamePart(header_file));
  FixedRecordFile headers;
  if (OpenFixedRecordFile(header_file, kDefinitionHeaderSize, FixedRecordAccess::ReadShipped, headers) != kDosOk) {
    return name + " Cannot Be Opened";
  }
  const int count = headers.count;
  CloseFixedRecordFile(headers);
  if (count == 0) return name + " Is Empty";
  if (n >= count) return name + " Has No Screen " + std::to_string(n);
  return name + " Screen " + std::to_string(n) + " Cannot Be Read";
}

LoadScreenStatus LoadScreen(DefinitionHeader& header, int n, std::string_view header_file,
                            std::string_view field_file) {
  if (n > 0 && n < kLoadedScreenFlags) {
    if (loaded_screens.test(static_cast<std::size_t>(n))) return LoadScreenStatus::AlreadyLoaded;
    loaded_screens.set(static_cast<std::size_t>(n));
  }
  const int number = std::abs(n);

  FixedRecordFile headers, fields;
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
    header = DecodeDefinitionHeader(bytes);
    header.FieldRing = nullptr;
    status = ReadFieldChain(header, fields);
  }
  CloseFixedRecordFile(headers);
  CloseFixedRecordFile(fields);
  return status;
}

int SaveScreen(DefinitionHeader& header, int& record, std::string_view header_file, std::string_view field_file) {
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
  if (record < 0) record = headers.count;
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
  std::vector<bool> written(static_cast<std::size_t>(fields.count), false);
  auto already_written = [&](int r) { return r < static_cast<int>(written.size()) && written[static_cast<std::size_t>(r)]; };

  std::array<std::uint8_t, kDefinitionFieldSize> bytes{};
  int position = first;
  DefinitionField* node = header.FieldRing;
  while (node != nullptr && error == kDosOk) {
    const bool last = node->Next == header.FieldRing || node->Next == nullptr;
    int following = fields.count > position ? fields.count : position + 1;  // next record at the end
    if (!last && reuse_old_chain) {
      std::array<std::uint8_t, kDefinitionFieldSize> old{};
      const int old_next = ReadFixedRecord(fields, position, old) ? DecodeDefinitionField(old).NextRecord : first;
      if (old_next == first || old_next < 0 || old_next >= fields.count || old_next == position ||
          already_written(old_next)) {
        reuse_old_chain = false;
      } else {
        following = old_next;
      }
    }
    if (position < static_cast<int>(written.size())) written[static_cast<std::size_t>(position)] = true;
    node->NextRecord = static_cast<std::int16_t>(last ? first : following);
    EncodeDefinitionField(*node, bytes);
    error = WriteFixedRecord(fields, position, bytes);
    position = following;
    node = last ? nullptr : node->Next;
  }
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
  ForEachNode(header, [](DefinitionField* node) { delete node; });
  header.FieldRing = nullptr;
  if (n > 0 && n < kLoadedScreenFlags) loaded_screens.reset(static_cast<std::size_t>(n));
}

void ClearLoadedScreenFlags() { loaded_screens.reset(); }

LoadScreenStatus OpenScreenWindow(DefinitionHeader& header, int n) {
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

void DrawScreenFields(DefinitionHeader& header) {
  SetCursorStyle(false, false);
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
    Screens.HighlightBackground = header.TextBackground == 0 ? 1 : 0;
  }
  ForEachNode(header, [&](const DefinitionField* node) {
    const int column = header.Left - 1 + node->Column;
    const int row = header.Top - 1 + node->Row;
    if (node->Kind == kTextItem) {
      WriteOnPage(column, row, header.TextColor, header.TextBackground, node->Text);
    } else {
      DrawInputBar(column, row, header.TextColor, *node);
    }
  });
}

// --- the ring ------------------------------------------------------------------------

DefinitionField* AppendScreenField(DefinitionHeader& header, const DefinitionField& field) {
  auto* node = new DefinitionField(field);
  DefinitionField* first = header.FieldRing;
  if (first == nullptr) {
    node->Next = node;
    node->Prev = node;
    header.FieldRing = node;
  } else {
    DefinitionField* last = first->Prev;
    node->Prev = last;
    node->Next = first;
    last->Next = node;
    first->Prev = node;
  }
  return node;
}

void RemoveScreenField(DefinitionHeader& header, DefinitionField* node) {
  if (node == nullptr || header.FieldRing == nullptr) return;
  if (node->Next == node) {
    header.FieldRing = nullptr;
  } else {
    node->Prev->Next = node->Next;
    node->Next->Prev = node->Prev;
    if (header.FieldRing == node) header.FieldRing = node->Next;
  }
  delete node;
}

int ScreenFieldCount(const DefinitionHeader& header) {
  int count = 0;
  ForEachNode(header, [&](const DefinitionField*) { ++count; });
  return count;
}

DefinitionField* NextScreenField(DefinitionHeader& header, DefinitionField* node, bool forward, bool all) {
  Screens.FieldRingWrapped = false;
  if (node == nullptr) return nullptr;
  DefinitionField* at = node;
  const int limit = ScreenFieldCount(header);
  for (int step = 0; step < limit; ++step) {
    at = forward ? at->Next : at->Prev;
    if (forward && at == header.FieldRing) Screens.FieldRingWrapped = true;
    if (at->Kind == kInputItem && (all || at->SkipMark == 0)) return at;
  }
  return node;
}

int FieldIndexInRing(const DefinitionField* first, const DefinitionField* node) {
  if (first == nullptr || node == nullptr) return 0;
  int index = 1;
  for (const DefinitionField* at = first; at != node; at = at->Next) {
    ++index;
    if (at->Next == first || at->Next == nullptr) return 0;  // not in this ring
  }
  return index;
}

DefinitionField* ScreenFieldAt(const DefinitionHeader& header, int n) {
  DefinitionField* node = header.FieldRing;
  if (node == nullptr) return nullptr;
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
  if (char_class != 0) node->CharClass = static_cast<std::uint8_t>(char_class);
}

DefinitionField* FindFieldByNumber(DefinitionHeader& header, int n) {
  DefinitionField* node = header.FieldRing;
  if (node == nullptr) return nullptr;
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
  std::string label = node->Prev->Text;
  TrimTrailingPunctuation(label);
  if (label.empty()) label = "Fld #" + std::to_string(InputItemNumber(screen, node));
  return label;
}

std::string ScreenFieldLabelPadded(const DefinitionField* node, int width) {
  return PadRight(ScreenFieldLabel(Screens.RecordScreen, FieldIndexInRing(Screens.RecordScreen.FieldRing, node)), width,
                  '_');
}

std::vector<std::string> BuildRecordNumberChoices(DefinitionHeader& layout_screen,
                                                  const std::array<IndexKeyDefinition, 3>& indexes, int width) {
  constexpr std::size_t kChoiceLength = 30;
  std::vector<std::string> choices{"Record Number"};
  for (const IndexKeyDefinition& index : indexes) {
    if (index[0].field_number == 0) continue;
    std::vector<std::string> parts;
    for (const IndexKeySegment& segment : index) {
      if (segment.field_number == 0) continue;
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
      std::size_t length = parts.size() - 1;
      for (const std::string& p : parts) length += p.size();
      return length;
    };
    // Shorten the later parts first; stop when nothing can give way.
    while (joined_length() > static_cast<std::size_t>(std::max(width, 0))) {
      bool shortened = false;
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
    choices.push_back(text.substr(0, kChoiceLength));
  }
  return choices;
}

void AddRecordHeaderFields() {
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
  for (const DefinitionField& item : items)
    record_header_items.push_back(AppendScreenField(Screens.RecordScreen, item));
}

void RemoveRecordHeaderFields() {
  for (DefinitionField* node : record_header_items) RemoveScreenField(Screens.RecordScreen, node);
  record_header_items.clear();
}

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
  if (ReadFixedRecord(file, record, bytes)) {
    DefinitionHeader header = DecodeDefinitionHeader(bytes);
    header.Deleted = 1;
    EncodeDefinitionHeader(header, bytes);
    error = WriteFixedRecord(file, record, bytes);
    found = true;
  }
  CloseFixedRecordFile(file);
  return error;
}

void ReplaceHeaderFields(DefinitionHeader& header, ConstBytes record) {
  DefinitionField* ring = header.FieldRing;
  const std::int16_t first = header.FirstField;
  const std::uint8_t deleted = header.Deleted;
  header = DecodeDefinitionHeader(record);
  header.FieldRing = ring;
  header.FirstField = first;
  header.Deleted = deleted;
}
