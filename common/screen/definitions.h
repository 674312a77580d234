// Definition record files: every definition of the suite (the shipped field
// screens and menus, list layouts, label, report and form definitions,
// selection sets, transfer savesets, titles) is a DefinitionHeader record in
// a header file plus a chain of DefinitionField records in its field file:
//   ORVND.SCR / ORVNDFLD.SCR   screens      QV86.LAY / QV86FLD.LAY   layouts
//   QV86.LAB / QV86FLD.LAB     labels       QV86.RPT / QV86FLD.RPT   reports
//   QV86.FRM / QV86FLD.FRM     forms        QV86.SEL / QV86FLD.SEL   selections
//   QV86.TRN / QV86FLD.TRN     savesets     QV86.TTL / QV86FLD.TTL   titles
// A definition is identified by its header record number (from 0). On disk
// its fields form a circular chain (the last field's Next is FirstField
// again); in memory they form a doubly linked ring of nodes. The header also
// serves as the window record of windows.h.
//
// Reading never trusts the files: length bytes are clamped to their fields,
// a chain is followed for at most as many records as the field file holds
// and never through a record twice, and a damaged screen shows its damage
// ("Corrupted Screen File", "Fatal Error ...") instead of being followed.
// docs/formats/definitions.md describes the pair byte by byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/records.h"
#include "platform/dos.h"

inline constexpr std::size_t kDefinitionHeaderSize = 125;
inline constexpr std::size_t kDefinitionFieldSize = 106;
inline constexpr std::size_t kTitleLength = 60;
inline constexpr std::size_t kHelpNameLength = 19;  // string[19]; at most 16 used
inline constexpr std::size_t kHelpNameUsed = 16;
inline constexpr std::size_t kFieldTextLength = 80;

// Field kinds (DefinitionField::Kind).
enum FieldKind : std::uint8_t {
  kTextItem = 0,     // a label
  kSpecialItem = 1,  // special code item of a label, report or form
  kInputItem = 2,    // input or list field
  kTotalItem = 3,    // total-area item of a report
};

// --- fixed-length record files ------------------------------------------------
// The definition pairs, the message file and the key-bar file are files of
// fixed-length records; `count` is the number of whole records.
struct FixedRecordFile {
  DosFile file;
  std::size_t record_size = 0;
  int count = 0;
};
enum class FixedRecordAccess {
  ReadShipped,      // read only; shipped data files also from the share directory
  ReadWriteCreate,  // read and write, created when missing
};
// Opens the file and counts its records; returns the DOS error (0 = open).
// `existed` tells whether the file was there before.
[[nodiscard]] int OpenFixedRecordFile(std::string_view name, std::size_t record_size, FixedRecordAccess access,
                                      FixedRecordFile& file, bool* existed = nullptr);
void CloseFixedRecordFile(FixedRecordFile& file);
// Reads record n whole into `bytes` (record_size bytes); false for a closed
// file, a number outside the file or a short read.
[[nodiscard]] bool ReadFixedRecord(const FixedRecordFile& file, int n, Bytes bytes);
// Writes record n; the count grows when n is at or past the end.
[[nodiscard]] int WriteFixedRecord(FixedRecordFile& file, int n, ConstBytes bytes);

// --- the record pictures (exact on-disk layout) -----------------------------
// Encode/Decode take their offsets from these; nothing reads a buffer
// through them.
#pragma pack(push, 1)
struct DefinitionHeaderPicture {
  std::uint8_t Title[61];          //   0 string[60]: window title or definition name
  std::uint8_t Left;               //  61 inner area, first column
  std::uint8_t Top;                //  62 inner area, first row
  std::uint8_t Right;              //  63 inner area, last column
  std::uint8_t Bottom;             //  64 inner area, last row
  std::uint8_t FrameStyle;         //  65 0-4 frame styles, 5 or more none
  std::uint8_t FrameColor;         //  66
  std::uint8_t FrameBackground;    //  67
  std::uint8_t TextColor;          //  68
  std::uint8_t TextBackground;     //  69
  std::uint8_t FirstField[2];      //  70 int16: first field record, -1 never saved
  std::uint8_t FieldRing[4];       //  72 memory only: no meaning on disk
  std::uint8_t Shadow;             //  76 non-zero: window shadow
  std::uint8_t PrinterNumber;      //  77 output device entry (labels, reports, forms)
  std::uint8_t KindFields[13];     //  78 kind fields
  std::uint8_t Deleted;            //  91 1 = deleted; every save writes 0
  std::uint8_t FunctionKeyExit;    //  92 F8 and F9 end field editing (screens, layouts)
  std::uint8_t KindByte93;         //  93 kind field
  std::uint8_t HelpName[20];       //  94 string[19], upper case
  std::uint8_t Spare114;           // 114 no common meaning
  std::uint8_t KindWord115[2];     // 115 kind field (layouts: record length)
  std::uint8_t LayoutNumber[2];    // 117 int16: own number (layouts) or the layout's
  std::uint8_t KindFields119[6];   // 119 kind fields (layouts: history at 119)
};

struct DefinitionFieldPicture {
  std::uint8_t Text[81];           //   0 string[80]: label, value, constant, special code
  std::uint8_t Length;             //  81 width of an input field
  std::uint8_t Mask;               //  82 QV-MASK.TBL entry, 0 none
  std::uint8_t FieldType;          //  83 layout field type
  std::uint8_t Column;             //  84 column in the inner area, from 1
  std::uint8_t Row;                //  85 row in the inner area, from 1
  std::uint8_t Color;              //  86
  std::uint8_t Background;         //  87
  std::uint8_t RecordOffset[2];    //  88 int16: value position in the record, or item number
  std::uint8_t SkipMark;           //  90 non-zero: skipped when stepping through fields
  std::uint8_t CharClass;          //  91 allowed characters: CharSetTable entry + 2
  std::uint8_t Kind;               //  92 FieldKind
  std::uint8_t AutoAdvance;        //  93 editing ends when the field is full
  std::uint8_t Required;           //  94 may not be left empty
  std::uint8_t KindFields[3];      //  95 kind fields
  std::uint8_t Next[2];            //  98 int16: next field record of the definition
  std::uint8_t MemoryOnly[6];      // 100 no meaning on disk, never read
};
#pragma pack(pop)

static_assert(sizeof(DefinitionHeaderPicture) == kDefinitionHeaderSize);
static_assert(offsetof(DefinitionHeaderPicture, Left) == 61);
static_assert(offsetof(DefinitionHeaderPicture, FirstField) == 70);
static_assert(offsetof(DefinitionHeaderPicture, Shadow) == 76);
static_assert(offsetof(DefinitionHeaderPicture, KindFields) == 78);
static_assert(offsetof(DefinitionHeaderPicture, Deleted) == 91);
static_assert(offsetof(DefinitionHeaderPicture, HelpName) == 94);
static_assert(offsetof(DefinitionHeaderPicture, KindWord115) == 115);
static_assert(offsetof(DefinitionHeaderPicture, LayoutNumber) == 117);
static_assert(offsetof(DefinitionHeaderPicture, KindFields119) == 119);
static_assert(sizeof(DefinitionFieldPicture) == kDefinitionFieldSize);
static_assert(offsetof(DefinitionFieldPicture, Length) == 81);
static_assert(offsetof(DefinitionFieldPicture, RecordOffset) == 88);
static_assert(offsetof(DefinitionFieldPicture, Kind) == 92);
static_assert(offsetof(DefinitionFieldPicture, KindFields) == 95);
static_assert(offsetof(DefinitionFieldPicture, Next) == 98);

// --- the records in memory --------------------------------------------------
// One field of a definition; in memory also a node of the definition's ring.
struct DefinitionField {
  std::string Text;                 // at most 80 characters
  std::uint8_t Length = 0;
  std::uint8_t Mask = 0;
  std::uint8_t FieldType = 0;
  std::uint8_t Column = 0;
  std::uint8_t Row = 0;
  std::uint8_t Color = 0;
  std::uint8_t Background = 0;
  std::int16_t RecordOffset = 0;
  std::uint8_t SkipMark = 0;
  std::uint8_t CharClass = 0;
  std::uint8_t Kind = kTextItem;
  std::uint8_t AutoAdvance = 0;
  std::uint8_t Required = 0;
  std::array<std::uint8_t, 3> KindFields{};
  std::int16_t NextRecord = 0;      // the on-disk Next: record number of the next field
  // Ring links (memory only).
  DefinitionField* Next = nullptr;
  DefinitionField* Prev = nullptr;
};

// A definition header's values, everything but its ring: what the file
// holds, and the window record the window unit keeps copies of (windows.h).
struct DefinitionHeaderFields {
  std::string Title;                // at most 60 characters
  // Bytes 31 to 60 of the title area as read: kinds with a short title keep
  // fields there (labels, reports, forms, transfers). A longer title covers
  // them, exactly as on disk.
  std::array<std::uint8_t, 30> TitleTail{};
  std::uint8_t Left = 0;
  std::uint8_t Top = 0;
  std::uint8_t Right = 0;
  std::uint8_t Bottom = 0;
  std::uint8_t FrameStyle = 0;
  std::uint8_t FrameColor = 0;
  std::uint8_t FrameBackground = 0;
  std::uint8_t TextColor = 0;
  std::uint8_t TextBackground = 0;
  std::int16_t FirstField = -1;
  std::uint8_t Shadow = 0;
  std::uint8_t PrinterNumber = 0;
  std::array<std::uint8_t, 13> KindFields{};
  std::uint8_t Deleted = 0;
  std::uint8_t FunctionKeyExit = 0;
  std::uint8_t KindByte93 = 0;
  std::string HelpName;             // at most 19 characters
  std::uint8_t Spare114 = 0;
  std::array<std::uint8_t, 2> KindWord115{};
  std::int16_t LayoutNumber = -1;
  std::array<std::uint8_t, 6> KindFields119{};
};

// The ring of a definition's fields. It owns its nodes: they are released
// with it, and when another ring is moved into it. A ring is moved, never
// copied, so no two headers share nodes and none is released twice.
class DefinitionRing {
 public:
  DefinitionRing() = default;
  DefinitionRing(const DefinitionRing&) = delete;
  DefinitionRing& operator=(const DefinitionRing&) = delete;
  DefinitionRing(DefinitionRing&& other) noexcept : first_(other.first_) { other.first_ = nullptr; }
  DefinitionRing& operator=(DefinitionRing&& other) noexcept;
  ~DefinitionRing() { Clear(); }

  // The first node, null for an empty ring; the ring reads as that pointer.
  [[nodiscard]] DefinitionField* First() const { return first_; }
  operator DefinitionField*() const { return first_; }
  DefinitionField* operator->() const { return first_; }

  // A new node holding a copy of `field`, linked in before the first node
  // (that is, as the last item); the first node when the ring was empty.
  DefinitionField* Append(const DefinitionField& field);
  // Unlinks `node`, a node of this ring, and releases it.
  void Remove(DefinitionField* node);
  // Makes `node`, a node of this ring, the first.
  void MakeFirst(DefinitionField* node) { first_ = node; }
  // Releases every node.
  void Clear();

 private:
  DefinitionField* first_ = nullptr;
};

// A definition's header with its ring of fields. Moved, never copied; a copy
// of its values alone is a DefinitionHeaderFields.
struct DefinitionHeader : DefinitionHeaderFields {
  DefinitionRing FieldRing;  // memory only
};

// A header cleared the way the PC cleared a record: every byte zero
// (FirstField and LayoutNumber 0, not -1).
[[nodiscard]] DefinitionHeader ZeroDefinitionHeader();

// Byte images. Encode writes every byte of the record (unused bytes zero,
// memory-only bytes zero); Decode clamps every length byte to its field.
void EncodeDefinitionHeader(const DefinitionHeaderFields& header, Bytes out);
[[nodiscard]] DefinitionHeader DecodeDefinitionHeader(ConstBytes in);
void EncodeDefinitionField(const DefinitionField& field, Bytes out);
[[nodiscard]] DefinitionField DecodeDefinitionField(ConstBytes in);

// --- shared screen state ----------------------------------------------------
// The unit's state between calls.
struct ScreensState {
  // Highlight colours that menus and the record editor use; DrawScreenFields
  // sets them from the window it draws.
  int HighlightColor = 14;
  int HighlightBackground = 1;
  // Set by NextScreenField when a forward step lands on the first node.
  bool FieldRingWrapped = false;
  // Whether the header file existed when SaveScreen opened it.
  bool HeaderFileExisted = false;
  // The list's record screen (its layout definition, QV86.LAY), which the
  // record editor and every dialog over list fields share; the record header
  // fields are added to and removed from it.
  DefinitionHeader RecordScreen;
};
inline ScreensState Screens;

// --- reading and writing a definition ----------------------------------------
enum class LoadScreenStatus {
  Loaded,          // header and ring read
  AlreadyLoaded,   // n > 0 and still in memory: nothing read
  HeaderDamaged,   // header missing or unreadable: "Corrupted Screen File", no fields
  ChainDamaged,    // ring ends in "Fatal Error" items
};

inline constexpr int kLoadedScreenFlags = 101;  // screens 0 to 100

// Reads definition |n| with its field ring into `header`; the ring it held
// is released when anything is read. A positive n is read only when
// its loaded-screen flag is clear, and then sets the flag; definitions above
// 100 are always read. A file that cannot be opened shows message 144
// ("Screen File" / "Field File").
[[nodiscard]] LoadScreenStatus LoadScreen(DefinitionHeader& header, int n, std::string_view header_file,
                                          std::string_view field_file);
// Writes the definition: record R of the header file (R < 0 appends; R
// returns the record used) and its ring into the field file, reusing the
// records of the old chain in order and appending when the ring is longer.
// A new definition (FirstField < 0) is appended and, when its LayoutNumber
// was -1, gets R as its layout number. Deleted is written 0. Returns a DOS
// error code (0 = written); the caller hands a failure to the I/O error check.
[[nodiscard]] int SaveScreen(DefinitionHeader& header, int& record, std::string_view header_file,
                             std::string_view field_file);
// Rewrites only header record `record` of the header file (a sequence
// number written back after a run); the field file is not touched.
[[nodiscard]] int SaveDefinitionHeaderRecord(const DefinitionHeader& header, int record,
                                             std::string_view header_file);
// Marks header record `record` deleted (its Deleted byte 1, nothing else
// changed). Returns a DOS error code; a record the file does not hold
// gives kDosOk with `found` false.
[[nodiscard]] int MarkDefinitionDeleted(std::string_view header_file, int record, bool& found);
// The header's fields from a record image changed in place, keeping its
// ring, its first field and its deleted flag (a kind's fields written
// through their offsets).
void ReplaceHeaderFields(DefinitionHeaderFields& header, ConstBytes record);
// Releases every node of the ring; n > 0 clears loaded-screen flag n.
void FreeScreenFields(DefinitionHeader& header, int n);
// LoadScreen of screen n of ORVND.SCR / ORVNDFLD.SCR, OpenWindow (cleared)
// and DrawScreenFields.
LoadScreenStatus OpenScreenWindow(DefinitionHeader& header, int n);
// What keeps screen n of a screen header file from being read, naming the
// file: "ORVND.SCR Is Empty", "ORVND.SCR Has No Screen 40", "... Cannot Be
// Opened". A screen OpenScreenWindow cannot read shows it in its box.
[[nodiscard]] std::string ScreenFileProblem(std::string_view header_file, int n);
// Hides the cursor and draws every item of the ring in the open window:
// texts in the window's text colours, input items as bars of their display
// width. Also sets the highlight colours.
void DrawScreenFields(DefinitionHeader& header);
// The same for another header's ring shown in a window of its own (the
// record screen under another title).
void DrawScreenFields(DefinitionHeaderFields& window, DefinitionField* ring);

// --- the ring ---------------------------------------------------------------
// A ring is never followed further than this, whatever its links say: the
// longest ring a field file can give (32767 records and the two "Fatal
// Error" items), so a walk that releases or counts the nodes sees them all.
inline constexpr int kMaxRingNodes = 0x7FFF + 2;
// Visits the ring's nodes from `start` once round; `visit` returns true to
// stop there. Returns the node it stopped at, or null. Each node's next link
// is read before the node is visited, so `visit` may release it.
template <typename Visit>
DefinitionField* WalkFieldRing(DefinitionField* start, Visit visit) {
  DefinitionField* node = start;
  for (int steps = 0; node != nullptr && steps < kMaxRingNodes; ++steps) {
    DefinitionField* next = node->Next;
    if (visit(node)) return node;
    node = next;
    if (node == start) break;
  }
  return nullptr;
}
// A new node holding a copy of `field`, linked in before the first node
// (that is, as the last item); the first node when the ring was empty.
DefinitionField* AppendScreenField(DefinitionHeader& header, const DefinitionField& field);
// Unlinks the node from the ring and releases it.
void RemoveScreenField(DefinitionHeader& header, DefinitionField* node);
// Number of nodes of the ring.
[[nodiscard]] int ScreenFieldCount(const DefinitionHeader& header);
// From `node` steps forward or backward to the next Kind 2 node without a
// SkipMark (any Kind 2 node when `all`); FieldRingWrapped is cleared first
// and set when a forward step lands on the first node. A ring without such
// a node gives `node` back after one full turn.
DefinitionField* NextScreenField(DefinitionHeader& header, DefinitionField* node, bool forward, bool all);
// Position of the node counted from `first` (from 1); 0 for no node.
[[nodiscard]] int FieldIndexInRing(const DefinitionField* first, const DefinitionField* node);
// The n-th node from the first (n of 1 or less: the first); null without a ring.
DefinitionField* ScreenFieldAt(const DefinitionHeader& header, int n);
[[nodiscard]] std::string ScreenFieldText(const DefinitionHeader& header, int n);
// Clears the node's text area, stores the text (cut to 80), sets Required
// and, when `char_class` is not 0, CharClass.
void SetScreenFieldText(DefinitionHeader& header, int n, std::string_view text, int char_class, bool required);
// Steps through the input fields from the first until one whose
// RecordOffset is n; after a full turn returns the node reached.
DefinitionField* FindFieldByNumber(DefinitionHeader& header, int n);
// Appends "Fatal Error " + text (column 15, row 10, 14 on 4) and an empty
// input item below it, so a damaged screen still shows its error and has
// one input field; rings the bell.
void AddFatalErrorField(DefinitionHeader& header, std::string_view text);

// --- field labels ------------------------------------------------------------
// Removes trailing characters that are not letters or digits.
void TrimTrailingPunctuation(std::string& text);
// The label of item n (counting all items from 1): the text of the item
// before it without trailing punctuation; when that is empty, "Fld #" and
// the number of the field among the input items.
[[nodiscard]] std::string ScreenFieldLabel(const DefinitionHeader& screen, int n);
// ScreenFieldLabel of that node of RecordScreen, filled with "_" to `width`.
[[nodiscard]] std::string ScreenFieldLabelPadded(const DefinitionField* node, int width);

// One segment of a list index as the choices need it: the field number (the
// field's position among the layout's input fields, from 1; 0 = no
// segment) and the segment kind (255 street address key, other non-zero
// Soundex, 0 the text).
struct IndexKeySegment {
  int field_number = 0;
  int kind = 0;
};
using IndexKeyDefinition = std::array<IndexKeySegment, 3>;
// The choice texts of the processing sequence dialog (each at most 30
// characters): "Record Number", then one per index that has a first segment,
// its segment labels joined with "/" (a street key marked by character 242,
// a Soundex key by character 14), shortened to `width`.
[[nodiscard]] std::vector<std::string> BuildRecordNumberChoices(DefinitionHeader& layout_screen,
                                                                const std::array<IndexKeyDefinition, 3>& indexes,
                                                                int width);

// The record header line of RecordScreen (row 1): "Rec #: " with the record
// number item and, when the layout keeps history (HistoryOn, byte 119 of its
// header), the transaction code and the added and updated dates. Remove
// takes exactly those items out again.
void AddRecordHeaderFields();
void RemoveRecordHeaderFields();

// Field type codes of the record header pseudo fields.
inline constexpr std::uint8_t kRecordNumberFieldType = 250;
inline constexpr std::uint8_t kTransactionFieldType = 249;
inline constexpr std::uint8_t kAddedDateFieldType = 251;
inline constexpr std::uint8_t kUpdatedDateFieldType = 252;

// Clears every loaded-screen flag (screen unit start-up).
void ClearLoadedScreenFlags();
