// Label formats: the label kind fields, the item ring and the LabelGrid.
#include "common/output/labeldef.h"

#include <algorithm>
#include <cctype>

#include "common/listdata/directory.h"
#include "common/screen/masks.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/records.h"
#include "common/screen/strings.h"

namespace {

using Picture = LabelHeaderPicture;
using HeaderBytes = std::array<std::uint8_t, kDefinitionHeaderSize>;

// The label window as the editor stores it.
constexpr std::uint8_t kLabelLeft = 2;
constexpr std::uint8_t kLabelBottom = 22;
constexpr std::array<std::uint8_t, 5> kLabelFrameAndColours = {6, 15, 0, 1, 7};
constexpr int kShortSackPackMessage = 187;

char AsChar(std::uint8_t b) { return static_cast<char>(b); }
// Codes above 127 are negative where char is signed, so they go through here before they are
// compared or widened: '\xDD' gives 221 and not -35.
std::uint8_t AsByte(char c) { return static_cast<std::uint8_t>(c); }

// Specials that stay where they were placed; every other special belongs in
// the gap. The zone mark and the PRISM item are not among them: placed
// inside the label, they show in the gap once a format with a gap is
// loaded again.
bool StaysInLabel(std::uint8_t code) {
  switch (code) {
    case kSackPackNumberRight: case kSackPackNumberLeft: case kZipPlus4Hyphen: case kZipPlus4Text:
    case kPieceMarkPair: case kEndorsementLine: case kSackPackNumberAlt: case kFileNameMark:
    case kPiecesMark: case kSackMark: case kRecordNumber: case kBlankMark:
    case kDeliveryPointCode: case kBarcodeMark: case kBarcodeRouteMark: case kLabelSequence:
    case kLabelSequenceZeros:
      return true;
    default:
      return false;
  }
}

bool IsSackPackCode(std::uint8_t code) {
  return code == kSackPackNumberRight || code == kSackPackNumberLeft || code == kSackPackNumberAlt;
}

bool IsGapMarker(std::uint8_t code) {
  return code == kFormFeedMark || code == kPieceMarkPair || code == kEndorsementLine || code == kMarkerSpecial ||
         code == kEdgeCode || code == kSeparatorMark;
}

}  // namespace

// --- geometry -------------------------------------------------------------------------

int LabelWidth(const LabelFormat& format) {
  // Both edges count: Left 2 and Right 36 make 35 columns. Edges that make no sense, such as Right
  // before Left, are forced into the grid's range, so callers can use the result as a bound
  // without testing it.
  return std::clamp(static_cast<int>(format.Right) - format.Left + 1, 1, kLabelGridColumns);
}
int LabelLines(const LabelFormat& format) {
  return std::clamp(static_cast<int>(format.Bottom) - format.Top + 1, 1, kMaxLabelLines);
}
// The gap is the right-hand part of the label's width; at least one text column is left even when
// the gap is as wide as the label.
int LabelTextWidth(const LabelFormat& format) { return std::max(1, LabelWidth(format) - format.LabelGap); }
int LabelsAcrossCount(const LabelFormat& format) {
  return std::clamp(static_cast<int>(format.LabelsAcross), 1, kMaxLabelsAcross);
}

// Chooses edges from which LabelWidth and LabelLines give the same numbers back. The left edge and
// the bottom are fixed, so the right edge is width + 1 and the top 23 - lines: 35 by 4 is stored
// as columns 2 to 36, rows 19 to 22.
void SetLabelGeometry(LabelFormat& format, int width, int lines) {
  width = std::clamp(width, 1, kLabelGridColumns);
  lines = std::clamp(lines, 1, kMaxLabelLines);
  format.Left = kLabelLeft;
  format.Right = static_cast<std::uint8_t>(width + 1);
  format.Top = static_cast<std::uint8_t>(23 - lines);
  format.Bottom = kLabelBottom;
}

// --- the kind fields ----------------------------------------------------------------------

LabelFormat ReadLabelFormat(const DefinitionHeaderFields& header) {
  // The label fields lie over the bytes of the general screen header, so the header is encoded
  // first and then read again at the offsets of LabelHeaderPicture. WriteLabelFormat must use the
  // same offsets and lengths.
  HeaderBytes b{};
  EncodeDefinitionHeader(header, b);
  LabelFormat f;
  f.Title = GetPString(b, offsetof(Picture, Title), kLabelTitleLength);
  f.SequenceNext = GetPString(b, offsetof(Picture, SequenceNext), kSequenceNextLength);
  f.PackCountPiece = GetU8(b, offsetof(Picture, PackCountPiece));
  f.SackCountPiece = GetU8(b, offsetof(Picture, SackCountPiece));
  f.SackPackNumberPiece = GetU8(b, offsetof(Picture, SackPackNumberPiece));
  f.StackHeight = GetPString(b, offsetof(Picture, StackHeight), kStackHeightLength);
  f.BarcodeWithDeliveryPoint = AsChar(GetU8(b, offsetof(Picture, BarcodeWithDeliveryPoint)));
  f.MarkCharacter = GetU8(b, offsetof(Picture, MarkCharacter));
  f.Special12On = AsChar(GetU8(b, offsetof(Picture, Special12On)));
  f.PieceMarkPiece = GetU8(b, offsetof(Picture, PieceMarkPiece));
  f.EdgeCodeAfter = AsChar(GetU8(b, offsetof(Picture, EdgeCodeAfter)));
  f.Special10On = AsChar(GetU8(b, offsetof(Picture, Special10On)));
  f.BarcodeColumn = GetU8(b, offsetof(Picture, BarcodeColumn));
  f.BarcodeLine = GetU8(b, offsetof(Picture, BarcodeLine));
  f.BarcodeType = AsChar(GetU8(b, offsetof(Picture, BarcodeType)));
  f.EndorsePiece = GetU8(b, offsetof(Picture, EndorsePiece));
  f.PauseFactor = GetU8(b, offsetof(Picture, PauseFactor));
  f.DummyLabels = AsChar(GetU8(b, offsetof(Picture, DummyLabels)));
  f.Left = GetU8(b, offsetof(Picture, Left));
  f.Top = GetU8(b, offsetof(Picture, Top));
  f.Right = GetU8(b, offsetof(Picture, Right));
  f.Bottom = GetU8(b, offsetof(Picture, Bottom));
  f.PrinterNumber = GetU8(b, offsetof(Picture, PrinterNumber));
  f.PageTopMargin = GetI16(b, offsetof(Picture, PageTopMargin));
  f.PageLines = GetI16(b, offsetof(Picture, PageLines));
  f.LabelsAcross = GetI16(b, offsetof(Picture, LabelsAcross));
  f.LayoutNumber = GetI16(b, offsetof(Picture, LayoutNumber));
  f.LabelGap = GetU8(b, offsetof(Picture, LabelGap));
  f.Indentation = GetU8(b, offsetof(Picture, Indentation));
  f.CharsPerInch = GetU8(b, offsetof(Picture, CharsPerInch));
  f.LinesPerInch = GetU8(b, offsetof(Picture, LinesPerInch));
  f.LabelMargin = GetU8(b, offsetof(Picture, LabelMargin));
  return f;
}

void WriteLabelFormat(const LabelFormat& f, DefinitionHeaderFields& header) {
  HeaderBytes b{};
  // Starting from the encoded header keeps the bytes behind Left that no statement below writes.
  // The title area has to be cleared before the fields in it are put.
  EncodeDefinitionHeader(header, b);
  // The title area is rewritten whole: a label title never reaches the
  // kind fields behind it.
  std::fill_n(b.begin(), offsetof(Picture, Left), std::uint8_t{0});
  PutPString(b, offsetof(Picture, Title), kLabelTitleLength, f.Title);
  PutPString(b, offsetof(Picture, SequenceNext), kSequenceNextLength, f.SequenceNext);
  PutU8(b, offsetof(Picture, PackCountPiece), f.PackCountPiece);
  PutU8(b, offsetof(Picture, SackCountPiece), f.SackCountPiece);
  PutU8(b, offsetof(Picture, SackPackNumberPiece), f.SackPackNumberPiece);
  PutPString(b, offsetof(Picture, StackHeight), kStackHeightLength, f.StackHeight);
  PutU8(b, offsetof(Picture, BarcodeWithDeliveryPoint), AsByte(f.BarcodeWithDeliveryPoint));
  PutU8(b, offsetof(Picture, MarkCharacter), f.MarkCharacter);
  PutU8(b, offsetof(Picture, Special12On), AsByte(f.Special12On));
  PutU8(b, offsetof(Picture, PieceMarkPiece), f.PieceMarkPiece);
  PutU8(b, offsetof(Picture, EdgeCodeAfter), AsByte(f.EdgeCodeAfter));
  PutU8(b, offsetof(Picture, Special10On), AsByte(f.Special10On));
  PutU8(b, offsetof(Picture, BarcodeColumn), f.BarcodeColumn);
  PutU8(b, offsetof(Picture, BarcodeLine), f.BarcodeLine);
  PutU8(b, offsetof(Picture, BarcodeType), AsByte(f.BarcodeType));
  PutU8(b, offsetof(Picture, EndorsePiece), f.EndorsePiece);
  PutU8(b, offsetof(Picture, PauseFactor), f.PauseFactor);
  PutU8(b, offsetof(Picture, DummyLabels), AsByte(f.DummyLabels));
  PutU8(b, offsetof(Picture, Left), f.Left);
  PutU8(b, offsetof(Picture, Top), f.Top);
  PutU8(b, offsetof(Picture, Right), f.Right);
  PutU8(b, offsetof(Picture, Bottom), f.Bottom);
  std::copy(kLabelFrameAndColours.begin(), kLabelFrameAndColours.end(),
            b.begin() + offsetof(Picture, FrameAndColours));
  PutU8(b, offsetof(Picture, PrinterNumber), f.PrinterNumber);
  PutI16(b, offsetof(Picture, PageTopMargin), f.PageTopMargin);
  PutI16(b, offsetof(Picture, PageLines), f.PageLines);
  PutPStringZeroed(b, offsetof(Picture, HelpName), kHelpNameLength, "");
  PutI16(b, offsetof(Picture, LabelsAcross), f.LabelsAcross);
  PutI16(b, offsetof(Picture, LayoutNumber), f.LayoutNumber);
  PutU8(b, offsetof(Picture, LabelGap), f.LabelGap);
  PutU8(b, offsetof(Picture, Indentation), f.Indentation);
  PutU8(b, offsetof(Picture, CharsPerInch), f.CharsPerInch);
  PutU8(b, offsetof(Picture, LinesPerInch), f.LinesPerInch);
  PutU8(b, offsetof(Picture, LabelMargin), f.LabelMargin);

  ReplaceHeaderFields(header, b);
}

// --- sequence numbers ---------------------------------------------------------------------

long SequenceNextValue(std::string_view text) {
  // Reads back grouped text: blanks, commas, periods and zero bytes are passed over, so "12,500"
  // gives 12500. Any other character gives 0, as does text without digits; the caller can't tell
  // these from a real 0.
  long value = 0;
  bool any = false;
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '.' || c == '\0') continue;
    if (c < '0' || c > '9') return 0;
    // Tested before the digit is added: the largest result is 99,999,999 * 10 + 9 = 999,999,999,
    // which fits a 32-bit long. A tenth significant digit gives 0.
    if (value > 99'999'999) return 0;
    value = value * 10 + (c - '0');
    any = true;
  }
  return any ? value : 0;
}

std::optional<std::string> SequenceNextText(long value) {
  if (value < 0) return std::nullopt;
  std::string text = LongToStrGrouped(value, static_cast<int>(kSequenceNextLength));
  if (text.size() > kSequenceNextLength) return std::nullopt;
  return text;
}

std::string StartCountText(std::string_view digits) {
  std::string text(digits);
  Trim(text);
  return PadLeft(text, static_cast<int>(kSequenceNextLength), ' ');
}

// --- items ----------------------------------------------------------------------------------

std::int16_t ItemCellCode(const DefinitionField& item) {
  // The high byte is kept in Color and the low byte in Background, the split GridToLabelItems
  // makes. Field 300 is 012Ch: Color 1, Background 44, and here 1 * 256 + 44 again.
  return static_cast<std::int16_t>((item.Color << 8) | item.Background);
}
std::uint8_t ItemLookupTable(const DefinitionField& item) { return item.KindFields[1]; }
std::uint8_t ItemPictureWidth(const DefinitionField& item) { return item.KindFields[2]; }
void SetItemPictureWidth(DefinitionField& item, std::uint8_t width) { item.KindFields[2] = width; }

// --- files ----------------------------------------------------------------------------------

bool LoadLabelFormat(DefinitionHeader& header, int n) {
  FreeScreenFields(header, 0);
  if (n < 0) return false;
  // A negative number is always read from the file (no loaded-screen flag).
  const LoadScreenStatus status = LoadScreen(header, -n, kLabelHeaderFile, kLabelFieldFile);
  return status == LoadScreenStatus::Loaded;
}

int SaveLabelFormat(DefinitionHeader& header, int& record) {
  return SaveScreen(header, record, kLabelHeaderFile, kLabelFieldFile);
}

int SaveLabelHeader(const DefinitionHeader& header, int record) {
  return SaveDefinitionHeaderRecord(header, record, kLabelHeaderFile);
}

int LabelFormatCount() {
  FixedRecordFile file;
  if (OpenFixedRecordFile(kLabelHeaderFile, kDefinitionHeaderSize, FixedRecordAccess::ReadShipped, file) != kDosOk) {
    return 0;
  }
  const int count = file.count;
  CloseFixedRecordFile(file);
  return count;
}

// --- the grid --------------------------------------------------------------------------------

std::int16_t LabelGrid::At(int row, int column) const {
  // Outside the array a cell reads as free and Set does nothing, so loops may look one cell past
  // an edge. This guards the array only; the label's own lines and width are the caller's to
  // check.
  if (row < 1 || row > kMaxLabelLines || column < 1 || column > kLabelGridColumns) return 0;
  return cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

void LabelGrid::Set(int row, int column, std::int16_t code) {
  if (row < 1 || row > kMaxLabelLines || column < 1 || column > kLabelGridColumns) return;
  cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = code;
}

// To be called again whenever the format's edges or gap change, since the functions that place and
// lock items go by these three values and not by the format.
void SetGridGeometry(LabelEditState& state) {
  state.grid.lines = LabelLines(state.format);
  state.grid.width = LabelWidth(state.format);
  state.grid.text_width = std::min(state.grid.width, LabelTextWidth(state.format));
}

GridPosition RememberedPosition(const LabelEditState& state, int n) {
  // Field numbers start at 1 and index the list directly, leaving entry 0 unused. A position with
  // column 0 means that none is remembered.
  if (n <= 0 || static_cast<std::size_t>(n) >= state.remembered.size()) return {};
  return state.remembered[static_cast<std::size_t>(n)];
}

void RememberPosition(LabelEditState& state, int n, GridPosition position) {
  if (n <= 0) return;
  if (state.remembered.size() <= static_cast<std::size_t>(n)) state.remembered.resize(static_cast<std::size_t>(n) + 1);
  state.remembered[static_cast<std::size_t>(n)] = position;
}

// Looks for the first run of free cells in the row that holds the width, or gives 0. Each pass
// skips used cells, leaves one blank and counts. With columns 1 to 10 used and a text width of 35,
// a search for 20 stops at 11, steps to 12, counts 12 to 34 as 23 cells and returns 12. The last
// text column is not counted.
int FindFreeSpan(const LabelGrid& grid, int start, int row, int width) {
  const int last = grid.text_width;
  width = std::max(1, width);
  int column = std::max(1, start);
  for (;;) {
    while (column < last && grid.At(row, column) != 0) ++column;
    if (column > 1) ++column;  // one blank stays after a used cell
    const int first = column;
    int count = 0;
    while (column < last && grid.At(row, column) == 0) {
      ++count;
      ++column;
    }
    if (count >= width) return first;
    if (column >= last) return 0;
  }
}

int LabelItemWidth(const LabelEditState& state, int kind, DefinitionField* field, ZipPlus4Options zip) {
  const int text_width = state.grid.text_width;
  switch (kind) {
    case kPlaceListField: {
      if (field == nullptr) return 1;
      // The literals of the mask widen the printed field. The count is worked out at the first
      // request and stored in the field itself, which is why the field is not const: 10 characters
      // with 2 literals take 12 columns.
      if (ItemPictureWidth(*field) == 0 && field->Mask != 0) {
        SetItemPictureWidth(*field, static_cast<std::uint8_t>(MaskLiteralCount(field->Mask, field->Length)));
      }
      return std::max(1, field->Length + ItemPictureWidth(*field));
    }
    case kPlaceConstant: case kPlaceZone: return 1;
    case kPlaceRecordNumber: return 10;
    case kPlaceFileName: return 8;
    case kPlaceEndorsement: return text_width;
    case kPlaceSackPackNumber: return static_cast<int>(kSackPackItemWidth);
    case kPlacePiecesMark: case kPlaceSackMark: case kPlacePiecesCount: return 3;
    case kPlaceSequence: return static_cast<int>(kSequenceNextLength);
    // Has to agree with the text SpecialItemText builds: code and eleven characters with the
    // hyphen, code and ten without, and one more for the check digit.
    case kPlaceZipPlus4: return (zip.hyphen ? 12 : 11) + (zip.check_digit ? 1 : 0);
    case kPlacePrism: return 13;
    case kPlaceAddressBlockBarcode: return static_cast<int>(kAddressBlockPictureWidth);
    default: return 1;
  }
}

GridPosition ChooseItemPlace(LabelEditState& state, int field_number, int width) {
  const GridPosition remembered = RememberedPosition(state, field_number);
  // A field that was placed before goes back to its old position whether or not the cells are
  // free; LockFieldIntoGrid deals with what stands there.
  if (field_number > 0 && remembered.column > 0) {
    state.current_row = remembered.row;
    return remembered;
  }
  const int lines = state.grid.lines;
  for (int row = std::max(1, state.current_row); row <= lines; ++row) {
    const int column = FindFreeSpan(state.grid, 1, row, width);
    if (column > 0) {
      state.current_row = row;
      return {column, row};
    }
  }
  // With no room from the current row down, the answer is column 1 of the next row, or of the last
  // row when already there. The item may then meet used cells.
  const int row = std::min(lines, std::max(1, state.current_row) + 1);
  state.current_row = row;
  return {1, row};
}

std::string SpecialItemText(const LabelEditState& state, int kind, ZipPlus4Options zip, bool sequence_zeros) {
  const int text_width = state.grid.text_width;
  switch (kind) {
    case kPlaceRecordNumber: return std::string(kRecordNumberPicture);
    case kPlaceFileName: return std::string(kFileNamePicture);
    case kPlaceEndorsement: return std::string(static_cast<std::size_t>(text_width), AsChar(kEndorsementLine));
    case kPlaceSackPackNumber: return std::string(1, AsChar(kSackPackNumberRight)) + std::string(kSackPackPicture);
    case kPlacePiecesMark: return "PCK";
    case kPlaceSackMark: return "SCK";
    case kPlacePiecesCount: return "PCS";
    case kPlaceZone: return "Z";
    case kPlaceSequence:
      // The code comes first, because PaintItemIntoGrid knows the sequence item by it when the
      // format is loaded and then renews the digits behind it.
      return std::string(1, AsChar(sequence_zeros ? kLabelSequenceZeros : kLabelSequence)) +
             PadRight(state.start_count, static_cast<int>(kSequenceNextLength), ' ');
    case kPlaceZipPlus4: {
      std::string text = zip.hyphen ? std::string(1, AsChar(kZipPlus4Hyphen)) + "_ZIP+4+DP__"
                                    : std::string(1, AsChar(kZipPlus4Text)) + "_ZIP+4+DP_";
      if (zip.check_digit) text += 'C';
      return text;
    }
    case kPlacePrism: return std::string(1, AsChar(kZipPlus4DpMark)) + "-ZIP+4/DP-";
    case kPlaceAddressBlockBarcode: {
      // Bar drawing characters: tall (DDh, DEh) and short (DCh) bars.
      std::string text(1, AsChar(kBarcodeRouteMark));
      constexpr std::string_view kBars = "\xDD\xDC\xDE\xDC";
      while (text.size() < kAddressBlockPictureWidth) text += kBars[(text.size() - 1) % kBars.size()];
      return text;
    }
    default: return {};
  }
}

std::string LowerRightBarcodePicture() {
  std::string text(1, AsChar(kDeliveryPointCode));
  while (text.size() + 1 < kDeliveryPointPictureWidth) text += (text.size() % 2 == 1) ? '\xDD' : '\xDC';
  text += AsChar(kDeliveryPointCode);
  return text;
}

void RemoveFieldFromGrid(LabelEditState& state, int field_number) {
  // Goes over the whole array and not just the label's lines, so cells beyond a label that was
  // made smaller are freed too.
  for (int r = 1; r <= kMaxLabelLines; ++r) {
    for (int c = 1; c <= kLabelGridColumns; ++c) {
      if (state.grid.At(r, c) == field_number) state.grid.Set(r, c, 0);
    }
  }
  RememberPosition(state, field_number, {});
}

// Puts a field at the cursor, one place per field: its old cells are freed, the position is
// remembered, another field under the cursor gives way, and the free cells are then filled up to
// the first used one. The field can thus come out shorter than its width: at column 30 with a text
// width of 35, a width of 10 fills 30 to 35, six cells.
void LockFieldIntoGrid(LabelEditState& state, int field_number, int width, GridPosition cursor) {
  LabelGrid& grid = state.grid;
  if (field_number <= 0 || cursor.row < 1 || cursor.row > grid.lines) return;
  const std::int16_t code = static_cast<std::int16_t>(field_number);
  // Must come first: cells left from the field's old place would stop the fill below.
  RemoveFieldFromGrid(state, field_number);
  if (cursor.row != state.protected_header_row) RememberPosition(state, field_number, cursor);
  const std::int16_t other = grid.At(cursor.row, cursor.column);
  if (IsFieldCell(other)) {
    // Only the cells from the cursor rightwards are freed. What the other field has to the left
    // stays, and so does its remembered position.
    for (int c = cursor.column; c <= grid.width && grid.At(cursor.row, c) == other; ++c) grid.Set(cursor.row, c, 0);
  }
  for (int k = 0; k < width; ++k) {
    const int c = cursor.column + k;
    if (c > grid.text_width || grid.At(cursor.row, c) != 0) break;
    grid.Set(cursor.row, c, code);
  }
}

void LockSpecialIntoGrid(LabelEditState& state, std::string_view text, GridPosition cursor) {
  LabelGrid& grid = state.grid;
  if (cursor.row < 1 || cursor.row > grid.lines) return;
  // Specials overwrite whatever is in the row and may run into the gap; only the label's full
  // width ends them.
  for (std::size_t k = 0; k < text.size(); ++k) {
    const int c = cursor.column + static_cast<int>(k);
    if (c > grid.width) break;
    grid.Set(cursor.row, c, SpecialCell(AsByte(text[k])));
  }
}

void ReserveBarcodeLine(LabelEditState& state, int row) {
  LabelGrid& grid = state.grid;
  if (row >= grid.lines) return;
  // Blank marks hold the row below a barcode, so fields can't be locked into it and typing there
  // beeps; ClearBarcodeCells takes them out again.
  for (int c = 1; c <= grid.text_width; ++c) grid.Set(row + 1, c, SpecialCell(kBlankMark));
}

GridEdit TypeConstantCharacter(LabelEditState& state, GridPosition cursor, std::uint8_t ch) {
  LabelGrid& grid = state.grid;
  const std::int16_t code = grid.At(cursor.row, cursor.column);
  if (IsFieldCell(code) || code == kBlockedCell) return GridEdit::Beep;
  // Endorsement cells are the one special that may be typed over; the constant then replaces that
  // part of the line.
  if (IsSpecialCell(code) && CellCharacter(code) != kEndorsementLine) return GridEdit::Beep;
  if (ch == AsByte(kPinRowChar) && cursor.column != 1) return GridEdit::Click;
  if (cursor.column < 1 || cursor.column > grid.text_width || cursor.row < 1 || cursor.row > grid.lines) {
    return GridEdit::Beep;
  }
  grid.Set(cursor.row, cursor.column, ConstantCell(ch));
  return GridEdit::Done;
}

// What is deleted depends on the cell: a special goes with all the special cells that touch it, a
// field is refused, and a constant or free cell closes up the row from the right. Only the text
// part moves, so the gap stays in place. In the protected header row nothing happens.
GridEdit DeleteCellAt(LabelEditState& state, GridPosition cursor) {
  LabelGrid& grid = state.grid;
  const int row = cursor.row;
  if (row == state.protected_header_row) return GridEdit::Done;
  const std::int16_t code = grid.At(row, cursor.column);
  if (IsSpecialCell(code)) {
    int first = cursor.column;
    while (first > 1 && IsSpecialCell(grid.At(row, first - 1))) --first;
    for (int c = first; c <= grid.width && IsSpecialCell(grid.At(row, c)); ++c) grid.Set(row, c, 0);
    return GridEdit::Done;
  }
  if (IsFieldCell(code)) return GridEdit::Beep;
  // A field covers several cells but its remembered position must move once, so each number is
  // ticked off when first met. A field in columns 10 to 14 moves to 9 to 13, and its position goes
  // from 10 to 9.
  std::vector<bool> moved(state.remembered.size(), false);
  for (int c = cursor.column; c < grid.text_width; ++c) {
    const std::int16_t next = grid.At(row, c + 1);
    grid.Set(row, c, next);
    if (IsFieldCell(next) && static_cast<std::size_t>(next) < moved.size() && !moved[static_cast<std::size_t>(next)]) {
      moved[static_cast<std::size_t>(next)] = true;
      GridPosition p = RememberedPosition(state, next);
      if (p.row == row && p.column > 1) {
        --p.column;
        RememberPosition(state, next, p);
      }
    }
  }
  grid.Set(row, grid.text_width, 0);
  return GridEdit::Done;
}

void ClearAllSpecials(LabelEditState& state) {
  for (auto& row : state.grid.cells) {
    for (auto& cell : row) {
      if (cell != kBlockedCell && cell < 0) cell = 0;
    }
  }
  // The flags and the format's own settings go along with the cells, or a save would keep settings
  // for specials the grid no longer has.
  state.piece_mark_pair_present = state.endorsement_present = state.marker_present = false;
  state.edge_code_present = state.separator_present = false;
  LabelFormat& f = state.format;
  f.BarcodeWithDeliveryPoint = 0;
  f.MarkCharacter = 0;
  f.Special12On = 0;
  f.PieceMarkPiece = 0;
  f.EdgeCodeAfter = 0;
  f.Special10On = 0;
  f.BarcodeColumn = 0;
  f.BarcodeLine = 0;
  f.BarcodeType = 0;
  f.EndorsePiece = 0;
  f.PauseFactor = 0;
}

void ClearConstantCells(LabelEditState& state) {
  for (auto& row : state.grid.cells) {
    for (auto& cell : row) {
      if (cell != kBlockedCell && IsConstantCell(cell)) cell = 0;
    }
  }
}

void ClearBarcodeCells(LabelEditState& state) {
  LabelGrid& grid = state.grid;
  struct Picture {
    std::uint8_t first;
    std::size_t width;
  };
  constexpr std::array<Picture, 3> kPictures = {{{kDeliveryPointCode, kDeliveryPointPictureWidth},
                                                 {kBarcodeRouteMark, kAddressBlockPictureWidth},
                                                 {kZipPlus4DpMark, 11}}};
  for (int r = 1; r <= kMaxLabelLines; ++r) {
    for (int c = 1; c <= kLabelGridColumns; ++c) {
      const std::int16_t code = grid.At(r, c);
      // These marks are cleared wherever they stand, which frees the rows ReserveBarcodeLine held.
      if (code == SpecialCell(kBlankMark)) {
        grid.Set(r, c, 0);
        continue;
      }
      for (const Picture& p : kPictures) {
        if (code != SpecialCell(p.first)) continue;
        // Scanning left to right meets a picture at its first character;
        // the picture is the run of touching special cells from there, at
        // most its own width, so a special right behind it stays.
        for (std::size_t k = 0; k < p.width && IsSpecialCell(grid.At(r, c + static_cast<int>(k))); ++k) {
          grid.Set(r, c + static_cast<int>(k), 0);
        }
      }
    }
  }
  state.format.BarcodeType = 0;
  state.format.BarcodeWithDeliveryPoint = 0;
}

void ClearEndorsementCells(LabelEditState& state) {
  for (auto& row : state.grid.cells) {
    for (auto& cell : row) {
      if (cell == SpecialCell(kEndorsementLine)) cell = 0;
    }
  }
  state.format.EndorsePiece = 0;
  state.endorsement_present = false;
}

void InsertLabelLine(LabelEditState& state, int row) {
  LabelGrid& grid = state.grid;
  if (row < 1 || row > grid.lines) return;
  auto& cells = grid.cells[static_cast<std::size_t>(row - 1)];
  // A row that is already blank is left alone: nothing is pushed down and no line is lost.
  if (std::all_of(cells.begin(), cells.end(), [](std::int16_t c) { return c == 0; })) return;
  for (int r = grid.lines; r > row; --r) {
    grid.cells[static_cast<std::size_t>(r - 1)] = grid.cells[static_cast<std::size_t>(r - 2)];
  }
  cells.fill(0);
  for (std::size_t n = 1; n < state.remembered.size(); ++n) {
    GridPosition& p = state.remembered[n];
    // Remembered positions follow the rows: those above stay, those from the row down move by one,
    // and one on the last line is forgotten with its cells.
    if (p.column == 0 || p.row < row) continue;
    if (p.row >= grid.lines) p = {};
    else ++p.row;
  }
}

// --- grid to items and back --------------------------------------------------------------------

DefinitionField* GridToLabelItems(const LabelEditState& state, const DefinitionHeader& field_list,
                                  DefinitionHeader& into, bool* short_sack_pack) {
  // Walks the rows from left to right and turns each run of like cells into one item, added to the
  // ring in that order. Free cells are skipped and make no item, so column always moves on by at
  // least one.
  const LabelGrid& grid = state.grid;
  if (short_sack_pack != nullptr) *short_sack_pack = false;
  for (int row = 1; row <= grid.lines; ++row) {
    int column = 1;
    while (column <= grid.width) {
      const std::int16_t code = grid.At(row, column);
      if (code == 0) {
        ++column;
        continue;
      }
      DefinitionField item;
      item.Column = static_cast<std::uint8_t>(column);
      item.Row = static_cast<std::uint8_t>(row);
      item.Color = static_cast<std::uint8_t>(static_cast<std::uint16_t>(code) >> 8);
      item.Background = static_cast<std::uint8_t>(static_cast<std::uint16_t>(code) & 0xFF);
      int end = column + 1;
      if (IsFieldCell(code)) {
        while (end <= grid.width && grid.At(row, end) == code) ++end;
        const int run = end - column;
        const DefinitionField* field = ScreenFieldAt(field_list, code);
        item.Kind = kInputItem;
        item.Text = PadRight(ScreenFieldLabel(field_list, code), run, '_');
        if (field != nullptr) {
          // Length is the field's own and not that of the run: a field of 30 locked into 6 cells
          // still carries 30. A number missing from the list gives an item without these values.
          item.Length = field->Length;
          item.Mask = field->Mask;
          item.FieldType = field->FieldType;
          item.RecordOffset = field->RecordOffset;
          item.KindFields[1] = field->KindFields[1];
          item.KindFields[2] = field->KindFields[2];
        }
      } else if (IsSpecialCell(code)) {
        // A sack/pack number ends before the next character of 128 or more, so a special right
        // behind it becomes an item of its own. Other specials take in all the special cells that
        // touch them on the right.
        const bool sack_pack = IsSackPackCode(CellCharacter(code));
        while (end <= grid.width && IsSpecialCell(grid.At(row, end)) &&
               (!sack_pack || CellCharacter(grid.At(row, end)) < 128)) {
          ++end;
        }
        item.Kind = kSpecialItem;
        for (int c = column; c < end; ++c) item.Text += AsChar(CellCharacter(grid.At(row, c)));
        item.Length = static_cast<std::uint8_t>(item.Text.size());
        if (sack_pack && item.Text.size() < kSackPackItemWidth && short_sack_pack != nullptr) *short_sack_pack = true;
      } else {
        while (end <= grid.width && IsConstantCell(grid.At(row, end))) ++end;
        item.Kind = kTextItem;
        for (int c = column; c < end; ++c) item.Text += AsChar(CellCharacter(grid.At(row, c)));
        item.Length = static_cast<std::uint8_t>(item.Text.size());
      }
      AppendScreenField(into, item);
      column = end;
    }
  }
  return into.FieldRing;
}

int StoreLabelFormat(LabelEditState& state, DefinitionHeader& header, const DefinitionHeader& field_list,
                     int& record, bool new_format) {
  FreeScreenFields(header, 0);
  bool short_sack_pack = false;
  (void)GridToLabelItems(state, field_list, header, &short_sack_pack);
  if (short_sack_pack) ShowMessage(kShortSackPackMessage);
  state.format.SequenceNext = state.start_count;
  const int lines = state.grid.lines;
  state.format.Top = static_cast<std::uint8_t>(23 - lines);
  state.format.Bottom = static_cast<std::uint8_t>(state.format.Top + lines - 1);
  WriteLabelFormat(state.format, header);
  if (new_format) header.FirstField = -1;
  // An empty grid writes nothing yet returns kDosOk; the saved flag is what tells the caller that
  // no record was made.
  if (header.FieldRing == nullptr) {
    state.saved = false;
    return kDosOk;
  }
  const int error = SaveLabelFormat(header, record);
  // Freed whether or not the save worked, as the grid still holds everything needed to build them
  // again. After an error the directory entry and the saved flag keep their old values.
  FreeScreenFields(header, 0);
  if (error != kDosOk) return error;
  ListDirectory.CurrentEntry.LabelDefinition = static_cast<std::int16_t>(record);
  state.saved = true;
  return kDosOk;
}

void PaintItemIntoGrid(LabelEditState& state, DefinitionField& item) {
  LabelGrid& grid = state.grid;
  const std::int16_t code = ItemCellCode(item);
  const std::uint8_t special = item.Kind == kSpecialItem ? ItemSpecialCode(item) : 0;
  const int limit = IsFieldCell(code) ? grid.text_width : grid.width;
  if (item.Kind == kSpecialItem && (special == kLabelSequence || special == kLabelSequenceZeros)) {
    // The header's next number counts, not the digits saved in the item; it replaces them in the
    // item's text and becomes the state's start count.
    state.start_count = state.format.SequenceNext;
    item.Text = std::string(1, AsChar(special)) +
                PadRight(state.format.SequenceNext, static_cast<int>(kSequenceNextLength), ' ');
  }
  int column = item.Column;
  const bool moved = item.Kind == kSpecialItem && !StaysInLabel(special) && state.format.LabelGap > 0;
  if (moved) column = grid.text_width + 1;
  const int row = item.Row;
  if (row < 1 || row > grid.lines) return;
  if (moved && special == kLastCellMark) {
    // This mark has one fixed place, the last cell of the last line, and shows only when
    // Special10On is Y. LoadLabelFormatToGrid may set that from an earlier item of the ring, so
    // the order of the items counts.
    if (state.format.Special10On == 'Y') grid.Set(grid.lines, grid.width, SpecialCell(special));
    return;
  }
  for (std::size_t k = 0; k < item.Text.size(); ++k) {
    const int c = column + static_cast<int>(k);
    if (c > limit) break;
    const std::uint8_t ch = AsByte(item.Text[k]);
    if (IsFieldCell(code)) {
      grid.Set(row, c, code);
    } else if (item.Kind == kSpecialItem) {
      if (!moved || c > grid.text_width) grid.Set(row, c, SpecialCell(ch));
    } else {
      grid.Set(row, c, ConstantCell(ch));
    }
  }
}

// Goes once round the ring to bring the grid and the state up to the loaded format. With fill off,
// no cell or position is touched and just the presence flags and Special10On are set.
// SetGridGeometry must have run before, since all the limits come from the grid.
void LoadLabelFormatToGrid(LabelEditState& state, DefinitionHeader& header, bool fill) {
  LabelGrid& grid = state.grid;
  if (fill) grid.Clear();
  DefinitionField* first = header.FieldRing;
  DefinitionField* item = first;
  // The ring closes on itself and ends where it meets its first item again; the step limit ends
  // the walk on a chain that never does.
  for (int steps = 0; item != nullptr && steps < 10000; ++steps) {
    const std::int16_t code = ItemCellCode(*item);
    const int limit = IsFieldCell(code) ? grid.text_width : grid.width;
    const bool inside = item->Column >= 1 && item->Column <= limit && item->Row >= 1 && item->Row <= grid.lines;
    bool dropped = false;
    if (item->Kind == kSpecialItem) {
      const std::uint8_t special = ItemSpecialCode(*item);
      // Without a gap the text takes the full width, so a marker beyond it has no place left on
      // the label. It is not painted, its flag is not set, and Special10On is cleared.
      if (item->Column > grid.text_width && IsGapMarker(special) && state.format.LabelGap == 0) {
        dropped = true;
        state.format.Special10On = 0;
      } else {
        switch (special) {
          case kFormFeedMark: state.format.Special10On = 'Y'; break;
          case kPieceMarkPair: state.piece_mark_pair_present = true; break;
          case kEndorsementLine: state.endorsement_present = true; break;
          case kMarkerSpecial: state.marker_present = true; break;
          case kEdgeCode: state.edge_code_present = true; break;
          case kSeparatorMark: state.separator_present = true; break;
          default: break;
        }
      }
    }
    if (fill && inside && !dropped) {
      PaintItemIntoGrid(state, *item);
      // Only field cells have a number to remember a position under; the protected header row is
      // left out, as in LockFieldIntoGrid.
      if (IsFieldCell(code) && item->Row != state.protected_header_row) {
        RememberPosition(state, code, {item->Column, item->Row});
      }
    }
    item = item->Next;
    if (item == first) break;
  }
}
