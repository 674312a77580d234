// Label formats: definitions of the label kind in the pair QV86.LAB /
// QV86FLD.LAB (the definition record pair of definitions.h), the special
// codes of label items, and the editor's model of a label, the LabelGrid.
//
// A format is one DefinitionHeader whose kind fields hold the label's
// geometry, output slot and presort options, and a ring of DefinitionField
// items in print order (row by row from the top, left to right), one for
// each run of text: a constant (Kind 0), a special item (Kind 1, whose first
// text character is its special code) or a list field (Kind 2).
//
// The LabelGrid holds one signed code per cell (rows 1-10, columns 1-80):
//   0            empty
//   > 0          a list field: its position in the field list's ring
//   -1 .. -255   constant character c as -c (-176 is a BlockedCell)
//   -256 - c     character c of a special item
// StoreLabelFormat turns the grid into items and saves them;
// LoadLabelFormatToGrid paints saved items back. docs/formats/qv86-lab.md
// describes the two files byte by byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/definitions.h"

inline constexpr std::string_view kLabelHeaderFile = "QV86.LAB";
inline constexpr std::string_view kLabelFieldFile = "QV86FLD.LAB";

inline constexpr int kMaxLabelLines = 10;
inline constexpr int kLabelGridColumns = 80;
inline constexpr int kMaxLabelsAcross = 5;
inline constexpr std::size_t kLabelTitleLength = 30;
inline constexpr std::size_t kSequenceNextLength = 7;
inline constexpr std::size_t kStackHeightLength = 3;

// --- special codes (first character of a special item's text) ----------------------
enum LabelSpecialCode : std::uint8_t {
  kLastCellMark = 18,          // written only into the label's last cell (formats made elsewhere)
  kFormFeedMark = 25,          // a form feed after every row (Special10On)
  kSackPackNumberRight = 16,   // "S" sack " P" pack, right-justified
  kSackPackNumberLeft = 17,    // the same, left-justified
  kZipPlus4Hyphen = 30,        // ZIP+4 and delivery point digits, with hyphen
  kZipPlus4Text = 31,          // the same without hyphen
  kPieceMarkPair = 35,         // "##" at the end of line 1 of a marked piece
  kEndorsementLine = 42,       // the pack's endorsement, '*' filled
  kSackPackNumberAlt = 64,     // older formats: read as kSackPackNumberRight
  kFileNameMark = 70,          // "FILENAME": group character and list name
  kPiecesMark = 80,            // "PCK" pack level code, or "PCS" the pack's piece count
  kSackMark = 83,              // "SCK" sack level code
  kZoneMark = 90,              // "Z" postal zone digit
  kRecordNumber = 91,          // "[########]"
  kBlankMark = 178,            // second line of an address block barcode
  kDeliveryPointCode = 179,    // lower right barcode picture
  kBarcodeMark = 221,          // marker 9Dh + the ZIP text
  kBarcodeRouteMark = 222,     // address block barcode: as 221 plus delivery point digits
  kMarkerSpecial = 223,        // marker in the gap
  kLabelSequence = 228,        // sequence number, blank padded
  kLabelSequenceZeros = 238,   // sequence number, zero padded
  kStackerMark = 240,          // vertical tab in the gap of a marked piece
  kZipPlus4DpMark = 244,       // PRISM: 11-digit ZIP+4 and delivery point
  kEdgeCode = 248,             // edge code block mark
  kSeparatorMark = 254,        // pack and sack level codes in the gap
};

// Control characters of constants.
inline constexpr char kLineFeedModeChar = 16;   // PgUp: the run goes into line-feed mode
inline constexpr char kPinRowChar = 23;         // Ctrl-L, column 1 only: the item keeps its row
inline constexpr char kPinColumnChar = 26;      // Tab: a pin column
inline constexpr char kCompactToggleChar = 27;  // Shift-Tab: toggles the compact flag
// The picture characters the editor places.
inline constexpr std::uint8_t kBlockedCharacter = 176;
inline constexpr std::string_view kRecordNumberPicture = "[########]";
inline constexpr std::string_view kFileNamePicture = "FILENAME";
inline constexpr std::string_view kSackPackPicture = "SACK#_PACK#";
inline constexpr std::size_t kSackPackItemWidth = 12;
inline constexpr std::size_t kDeliveryPointPictureWidth = 30;
inline constexpr std::size_t kAddressBlockPictureWidth = 29;

// --- the label kind fields of the header ---------------------------------------------
// Picture of a label header: the label names at their offsets in the
// 125-byte DefinitionHeader record (the common fields as definitions.h has them).
#pragma pack(push, 1)
struct LabelHeaderPicture {
  std::uint8_t Title[31];               //   0 string[30] format name
  std::uint8_t Unused31[3];             //  31
  std::uint8_t SequenceNext[8];         //  34 string[7] next sequence number, right-justified
  std::uint8_t PackCountPiece;          //  42 1 first, 2 last piece of a pack: "PCK"/"PCS"
  std::uint8_t SackCountPiece;          //  43 1 first, 2 last piece of a sack: "SCK"
  std::uint8_t SackPackNumberPiece;     //  44 1 first, 2 last, 3 every piece in pack
  std::uint8_t StackHeight[4];          //  45 string[3] pieces per stack, right-justified
  std::uint8_t BarcodeWithDeliveryPoint;//  49 'Y': the barcode carries the two DP digits
  std::uint8_t MarkCharacter;           //  50 0, '*', '#', 223, 219
  std::uint8_t Special12On;             //  51 'Y': every line upper case
  std::uint8_t PieceMarkPiece;          //  52 1 first, 2 last piece of a pack is marked
  std::uint8_t EdgeCodeAfter;           //  53 '0'..across: edge code after that label
  std::uint8_t Special10On;             //  54 'Y': a form feed after every row
  std::uint8_t BarcodeColumn;           //  55 lower right barcode: character position
  std::uint8_t BarcodeLine;             //  56 lower right barcode: empty lines before it
  std::uint8_t BarcodeType;             //  57 0, 'Y' lower right, 'W' address block, 'P' PRISM
  std::uint8_t EndorsePiece;            //  58 1 first, 2 last, 3 every, 4 carrier routes, 5 first and last
  std::uint8_t PauseFactor;             //  59 delay + 1; 0 no pause; 1 waits for a key
  std::uint8_t DummyLabels;             //  60 'Y': sack break labels
  std::uint8_t Left;                    //  61 stored 2
  std::uint8_t Top;                     //  62 stored 23 - lines
  std::uint8_t Right;                   //  63 stored width + 1
  std::uint8_t Bottom;                  //  64 stored 22
  std::uint8_t FrameAndColours[5];      //  65 stored 6, 15, 0, 1, 7
  std::uint8_t FirstField[2];           //  70 int16
  std::uint8_t FieldRing[4];            //  72 memory only
  std::uint8_t Shadow;                  //  76
  std::uint8_t PrinterNumber;           //  77 output slot 0-11
  std::uint8_t Unused78[4];             //  78
  std::uint8_t PageTopMargin[2];        //  82 int16 "HP Laser" printers: top margin in lines
  std::uint8_t PageLines[2];            //  84 int16 the same printers: lines on a page
  std::uint8_t Unused86[5];             //  86
  std::uint8_t Deleted;                 //  91
  std::uint8_t Unused92[2];             //  92
  std::uint8_t HelpName[20];            //  94 string[19], stored empty
  std::uint8_t Unused114;               // 114
  std::uint8_t LabelsAcross[2];         // 115 int16 1-5
  std::uint8_t LayoutNumber[2];         // 117 int16 layout of the list
  std::uint8_t Reserved119;             // 119
  std::uint8_t LabelGap;                // 120 blank columns at the right of each label, 0-9
  std::uint8_t Indentation;             // 121 blank columns before the first label
  std::uint8_t CharsPerInch;            // 122 10, 12, 16 (0, 18)
  std::uint8_t LinesPerInch;            // 123 line spacing code 0, 1, 4, 5, 6, 8
  std::uint8_t LabelMargin;             // 124 blank lines after each row
};
#pragma pack(pop)
static_assert(sizeof(LabelHeaderPicture) == kDefinitionHeaderSize);
static_assert(offsetof(LabelHeaderPicture, SequenceNext) == 34);
static_assert(offsetof(LabelHeaderPicture, StackHeight) == 45);
static_assert(offsetof(LabelHeaderPicture, BarcodeWithDeliveryPoint) == 49);
static_assert(offsetof(LabelHeaderPicture, DummyLabels) == 60);
static_assert(offsetof(LabelHeaderPicture, Left) == 61);
static_assert(offsetof(LabelHeaderPicture, FirstField) == 70);
static_assert(offsetof(LabelHeaderPicture, PrinterNumber) == 77);
static_assert(offsetof(LabelHeaderPicture, PageTopMargin) == 82);
static_assert(offsetof(LabelHeaderPicture, PageLines) == 84);
static_assert(offsetof(LabelHeaderPicture, HelpName) == 94);
static_assert(offsetof(LabelHeaderPicture, LabelsAcross) == 115);
static_assert(offsetof(LabelHeaderPicture, LayoutNumber) == 117);
static_assert(offsetof(LabelHeaderPicture, LabelGap) == 120);
static_assert(offsetof(LabelHeaderPicture, LabelMargin) == 124);

// The label kind fields as the programs use them.
struct LabelFormat {
  std::string Title;                 // at most 30 characters
  std::string SequenceNext;          // at most 7 characters
  std::uint8_t PackCountPiece = 0;
  std::uint8_t SackCountPiece = 0;
  std::uint8_t SackPackNumberPiece = 0;
  std::string StackHeight;           // at most 3 characters
  char BarcodeWithDeliveryPoint = 0;
  std::uint8_t MarkCharacter = 0;
  char Special12On = 0;
  std::uint8_t PieceMarkPiece = 0;
  char EdgeCodeAfter = 0;
  char Special10On = 0;
  std::uint8_t BarcodeColumn = 0;
  std::uint8_t BarcodeLine = 0;
  char BarcodeType = 0;
  std::uint8_t EndorsePiece = 0;
  std::uint8_t PauseFactor = 0;
  char DummyLabels = 0;
  std::uint8_t PrinterNumber = 0;
  std::int16_t PageTopMargin = 0;
  std::int16_t PageLines = 0;
  std::int16_t LabelsAcross = 1;
  std::int16_t LayoutNumber = -1;
  std::uint8_t LabelGap = 0;
  std::uint8_t Indentation = 0;
  std::uint8_t CharsPerInch = 10;
  std::uint8_t LinesPerInch = 6;
  std::uint8_t LabelMargin = 0;
  // Geometry as stored in the header's window rectangle.
  std::uint8_t Left = 2;
  std::uint8_t Top = 18;
  std::uint8_t Right = 36;
  std::uint8_t Bottom = 22;
};

// Derived geometry, each clamped to what the grid and a row can hold.
[[nodiscard]] int LabelWidth(const LabelFormat& format);      // Right - Left + 1, 1..80
[[nodiscard]] int LabelLines(const LabelFormat& format);      // Bottom - Top + 1, 1..10
[[nodiscard]] int LabelTextWidth(const LabelFormat& format);  // width - gap, at least 1
[[nodiscard]] int LabelsAcrossCount(const LabelFormat& format);  // 1..5
// Sets Left, Top, Right and Bottom for a label of `width` columns and
// `lines` lines as the editor stores them (Left 2, Top 23 - lines, Right
// width + 1, Bottom 22).
void SetLabelGeometry(LabelFormat& format, int width, int lines);

// The label kind fields of a header (read through the record's bytes, so
// each field comes from its own offset).
[[nodiscard]] LabelFormat ReadLabelFormat(const DefinitionHeaderFields& header);
// Writes the label kind fields into the header, with the stored window
// values: no frame (6), colours 15, 0, 1, 7, no help name. The ring, the
// first field and the deleted flag are left alone.
void WriteLabelFormat(const LabelFormat& format, DefinitionHeaderFields& header);

// --- the sequence number text ----------------------------------------------------------
// The number a stored SequenceNext text stands for: digits only, blanks and
// separators ignored; empty or any other character gives 0.
[[nodiscard]] long SequenceNextValue(std::string_view text);
// The text the label program stores: "," grouped and right-justified in 7
// characters (1234 gives "  1,234"); a number whose grouped form is longer
// is stored without separators (1234567); none for a number that needs
// more than 7 digits or is negative.
[[nodiscard]] std::optional<std::string> SequenceNextText(long value);
// The text the editor stores for a start count: digits right-justified in
// 7 characters with blanks.
[[nodiscard]] std::string StartCountText(std::string_view digits);

// --- items -----------------------------------------------------------------------------
[[nodiscard]] inline std::uint8_t ItemSpecialCode(const DefinitionField& item) {
  return item.Text.empty() ? 0 : static_cast<std::uint8_t>(item.Text[0]);
}
// Grid cell code of the item's first cell (Color high byte, Background low).
[[nodiscard]] std::int16_t ItemCellCode(const DefinitionField& item);
// Byte 96: lookup table number of a LookUpField; byte 97: PictureWidth.
[[nodiscard]] std::uint8_t ItemLookupTable(const DefinitionField& item);
[[nodiscard]] std::uint8_t ItemPictureWidth(const DefinitionField& item);
void SetItemPictureWidth(DefinitionField& item, std::uint8_t width);

// --- reading and saving -----------------------------------------------------------------
// Format n of QV86.LAB / QV86FLD.LAB with its item ring into `header` (the
// ring it held is released first). False when the record is missing or its
// chain is damaged ("Fatal Error" items stand in the ring then).
[[nodiscard]] bool LoadLabelFormat(DefinitionHeader& header, int n);
// Writes the header and its ring: record `record` (< 0 appends; returns the
// record used). Returns the DOS error (0 = written).
[[nodiscard]] int SaveLabelFormat(DefinitionHeader& header, int& record);
// Rewrites only the header record (the sequence number written back after a
// run); the field file is not touched.
[[nodiscard]] int SaveLabelHeader(const DefinitionHeader& header, int record);
// Number of label formats in QV86.LAB (0 when the file is missing).
[[nodiscard]] int LabelFormatCount();

// --- the grid ----------------------------------------------------------------------------
inline constexpr std::int16_t kBlockedCell = -static_cast<std::int16_t>(kBlockedCharacter);
[[nodiscard]] constexpr std::int16_t ConstantCell(std::uint8_t c) { return static_cast<std::int16_t>(-c); }
[[nodiscard]] constexpr std::int16_t SpecialCell(std::uint8_t c) { return static_cast<std::int16_t>(-256 - c); }
[[nodiscard]] constexpr bool IsFieldCell(std::int16_t code) { return code > 0; }
[[nodiscard]] constexpr bool IsConstantCell(std::int16_t code) { return code < 0 && code >= -255; }
[[nodiscard]] constexpr bool IsSpecialCell(std::int16_t code) { return code <= -256; }
// The character of a constant or special cell.
[[nodiscard]] constexpr std::uint8_t CellCharacter(std::int16_t code) {
  return static_cast<std::uint8_t>(IsSpecialCell(code) ? -256 - code : -code);
}

struct GridPosition {
  int column = 0;  // 0 = none
  int row = 0;
  friend bool operator==(const GridPosition&, const GridPosition&) = default;
};

struct LabelGrid {
  std::array<std::array<std::int16_t, kLabelGridColumns>, kMaxLabelLines> cells{};
  int lines = 5;        // rows in use
  int width = 35;       // columns in use (label width)
  int text_width = 35;  // width - gap
  // Cell (row, column), both from 1. Cells outside the grid read 0 and are
  // never written.
  [[nodiscard]] std::int16_t At(int row, int column) const;
  void Set(int row, int column, std::int16_t code);
  void Clear() { cells = {}; }
};

// The editor's working state of one format, from the opening of the editor
// to the save.
struct LabelEditState {
  LabelGrid grid;
  LabelFormat format;
  std::string start_count;          // the sequence start as stored: 7 characters or empty
  int current_row = 1;
  int protected_header_row = 0;     // 1 on "Videojet VIP"
  bool saved = false;
  // Present flags the special menu consults.
  bool piece_mark_pair_present = false;
  bool endorsement_present = false;
  bool marker_present = false;
  bool edge_code_present = false;
  bool separator_present = false;
  // Where each list field of the field list was last placed, by its
  // position in the field list's ring (index 0 unused).
  std::vector<GridPosition> remembered;
};
// The grid's geometry from the format; the grid itself is left as it is.
void SetGridGeometry(LabelEditState& state);
// The remembered place of field n (column 0 when none).
[[nodiscard]] GridPosition RememberedPosition(const LabelEditState& state, int n);
void RememberPosition(LabelEditState& state, int n, GridPosition position);

// The first column of a run of at least `width` empty cells on the row,
// searching from `start`; one blank stays after a used cell and the run
// never takes in the last text column. 0 when there is none.
[[nodiscard]] int FindFreeSpan(const LabelGrid& grid, int start, int row, int width);

// Kinds of item the editor places (PlaceLookupField).
enum LabelItemKind : int {
  kPlaceListField = 0,
  kPlaceConstant = 1,
  kPlaceRecordNumber = 2,
  kPlaceFileName = 3,
  kPlaceEndorsement = 8,
  kPlaceSackPackNumber = 11,
  kPlacePiecesMark = 16,
  kPlaceSackMark = 17,
  kPlaceSequence = 18,
  kPlaceZipPlus4 = 19,
  kPlacePiecesCount = 20,
  kPlaceZone = 21,
  kPlacePrism = 253,
  kPlaceAddressBlockBarcode = 254,
};
// Options of a ZIP+4 item.
struct ZipPlus4Options {
  bool hyphen = true;
  bool check_digit = false;
};
// The width an item of the kind takes when it is placed. A list field takes
// its Length plus its PictureWidth, which is computed here once from its
// mask when still 0.
[[nodiscard]] int LabelItemWidth(const LabelEditState& state, int kind, DefinitionField* field,
                                 ZipPlus4Options zip = {});
// Where a new item goes: a list field that remembers a position starts
// there; otherwise the first row from the current row down where
// FindFreeSpan finds room, else column 1 of the row after the current one.
// The row becomes the current row.
[[nodiscard]] GridPosition ChooseItemPlace(LabelEditState& state, int field_number, int width);
// The text a special item of the kind shows (the picture of the table).
[[nodiscard]] std::string SpecialItemText(const LabelEditState& state, int kind, ZipPlus4Options zip = {},
                                          bool sequence_zeros = false);

// The lower right barcode picture: 30 characters from 179 to 179.
[[nodiscard]] std::string LowerRightBarcodePicture();

// Locking a list field at the cursor: the cells of its old place are
// cleared, another field under the cursor loses its cells from there on,
// then the field's number fills the cells from the cursor (at most `width`,
// not past the text width, stopping at the first cell that is not empty).
// Its remembered position becomes the cursor (not on a protected header row).
void LockFieldIntoGrid(LabelEditState& state, int field_number, int width, GridPosition cursor);
// Locking a special: each character of the text into the cells from the
// cursor as -256 - c, within the label width.
void LockSpecialIntoGrid(LabelEditState& state, std::string_view text, GridPosition cursor);
// The Genicom address block barcode reserves the line below with characters
// 178 over the text width (not on the last line).
void ReserveBarcodeLine(LabelEditState& state, int row);

enum class GridEdit { Done, Beep, Click };
// A typed constant character at the cursor: refused on a list field cell, a
// BlockedCell or a special cell other than the endorsement's (Beep);
// character 23 only in column 1 (Click elsewhere).
[[nodiscard]] GridEdit TypeConstantCharacter(LabelEditState& state, GridPosition cursor, std::uint8_t c);
// Deleting at the cursor: nothing on the protected header row; a special
// goes whole; a list field cell beeps; otherwise the cells to the right
// move one column left (a field that moves keeps its remembered column one
// less) and the last text column empties.
[[nodiscard]] GridEdit DeleteCellAt(LabelEditState& state, GridPosition cursor);
// F9: every constant and special cell cleared (BlockedCells stay), the
// present flags and the header fields from BarcodeWithDeliveryPoint to
// PauseFactor cleared.
void ClearAllSpecials(LabelEditState& state);
// F10 while typing a constant: every constant cell cleared (BlockedCells stay).
void ClearConstantCells(LabelEditState& state);
// Removes a list field from the grid and forgets its place.
void RemoveFieldFromGrid(LabelEditState& state, int field_number);
// The barcode pictures leave the grid (lower right from character 179,
// address block from character 222, PRISM from 244, each over at most its
// picture's width of touching special cells, and every cell of the reserved
// line characters 178); BarcodeType and BarcodeWithDeliveryPoint are cleared.
void ClearBarcodeCells(LabelEditState& state);
// Every cell of the endorsement special ('*' of code 42) is cleared;
// EndorsePiece := 0.
void ClearEndorsementCells(LabelEditState& state);

// Makes room for the piece mark pair: when the row holds something, rows
// from it down move one row down (the last row's content is lost) and the
// row empties.
void InsertLabelLine(LabelEditState& state, int row);

// --- grid and items ----------------------------------------------------------------------
// The grid as a new item ring in scan order (rows 1 to lines, columns 1 to
// the label width). List field captions and their field bytes come from
// `field_list`. `short_sack_pack` is set when a sack/pack number item is
// shorter than 12 characters (message 187; it is stored all the same).
[[nodiscard]] DefinitionField* GridToLabelItems(const LabelEditState& state, const DefinitionHeader& field_list,
                                                DefinitionHeader& into, bool* short_sack_pack = nullptr);
// StoreLabelFormat: the grid becomes the header's ring, SequenceNext the
// start count, Top and Bottom the stored rows; a new format gets
// FirstField -1. A ring with items is saved (over `record`, or appended
// when it is < 0), the ring freed, and `saved` set; an empty grid saves
// nothing and clears `saved`. Returns the DOS error of the save.
[[nodiscard]] int StoreLabelFormat(LabelEditState& state, DefinitionHeader& header, const DefinitionHeader& field_list,
                                   int& record, bool new_format);
// Paints one item into the grid (PaintItemIntoGrid): a sequence item is
// renewed from SequenceNext; a special that belongs in the gap moves to
// the first gap column when the label has a gap.
void PaintItemIntoGrid(LabelEditState& state, DefinitionField& item);
// The loaded ring into the grid (cleared first with `fill`), remembering
// the list fields' places and setting the present flags; gap markers of a
// format whose gap became 0 are dropped and Special10On cleared.
void LoadLabelFormatToGrid(LabelEditState& state, DefinitionHeader& header, bool fill);
