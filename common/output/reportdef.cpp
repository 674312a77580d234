// Report and form definitions: the kind fields, the sequence number text and
// compile-and-save of the editor's cell buffers.
#include "common/output/reportdef.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/listdata/fieldtypes.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/output/devicenames.h"
#include "common/output/labelrun.h"
#include "common/screen/masks.h"
#include "common/screen/numbers.h"
#include "common/screen/records.h"
#include "common/screen/strings.h"
#include "platform/dos.h"

namespace {

using Picture = ReportHeaderPicture;
using HeaderBytes = std::array<std::uint8_t, kDefinitionHeaderSize>;

// The code converts between the editor's grid of cells and a stored report or form definition, and
// prepares its printing. CompileDefinition runs a Scan that groups neighbouring cells into items,
// appends them to the header's ring, and then writes the measured sizes into the header.
// CompileAndSaveDefinition wraps this with the save and releases the ring before and after, since
// compiling needs an empty one. The header fields travel through an encoded byte image, so bytes
// that ReportLayout does not cover survive a rewrite. The output helpers load the device, send its
// style codes and build the alignment grid.
constexpr std::size_t kMaxItemText = kFieldTextLength;

bool IsReportTextAttribute(std::int16_t code) {
  return std::find(std::begin(kReportTextAttributes), std::end(kReportTextAttributes), code) !=
         std::end(kReportTextAttributes);
}

bool IsTextAttribute(DefinitionBuild build, std::int16_t code) {
  // Reports accept three text attributes, forms just one; a cell in another attribute ends a text
  // run.
  return build == DefinitionBuild::Report ? IsReportTextAttribute(code) : code == kFormTextAttribute;
}

// The special codes that stand alone in one cell.
bool IsSingleCellSpecial(DefinitionBuild build, std::uint8_t c) {
  // The sets differ by build: 17, for example, stands alone in a report but can start a longer run
  // in a form.
  if (build == DefinitionBuild::Form) return c == 20 || c == 21 || c == 26 || c == 27;
  return c == 17 || c == 20 || c == 21 || (c >= 23 && c <= 27) || c == Code(ReportSpecial::OverprintMark) ||
         c == 228;
}

// Characters that end the run of a longer special item.
bool EndsSpecialRun(std::uint8_t c) { return c == 20 || c == 21 || c == 26 || c == 27; }

// In a report these types take their length from the layout field, however many cells they cover
// on the page. Other types take the cell count.
bool KeepsLayoutLength(std::uint8_t type) {
  return type == FieldTypeCode(FieldType::NumericField) || type == FieldTypeCode(FieldType::BooleanField) ||
         type == FieldTypeCode(FieldType::LookUpField) || type == FieldTypeCode(FieldType::CalculatedField);
}

void SetCellCode(DefinitionField& item, std::int16_t code) {
  // The signed code is split into two bytes: 0x71 gives Color 0 and Background 0x71, while field
  // code -3 is 0xFFFD and gives Color 255 and Background 253.
  const auto word = static_cast<std::uint16_t>(code);
  item.Color = static_cast<std::uint8_t>(word >> 8);
  item.Background = static_cast<std::uint8_t>(word & 0xFF);
}

// Non-blank characters of the mask among its first `cells` characters.
std::uint8_t MaskPictureWidth(int mask, int cells) {
  // A negative cell count is raised to 0 first, because converted to size_t it would become a huge
  // length.
  const std::string_view text = MaskText(mask).substr(0, static_cast<std::size_t>(std::max(0, cells)));
  return static_cast<std::uint8_t>(std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
}

// The label text of the item before layout item n in the layout screen, or
// "?" when that item is not a text (the form build's placeholder).
std::string PrecedingLabel(const DefinitionHeader& layout, int n) {
  const DefinitionField* node = ScreenFieldAt(layout, n);
  // Item 1 has nothing before it in the layout's order, so it gets "?" whatever its Prev points
  // to.
  if (node == nullptr || n <= 1 || node->Prev == nullptr || node->Prev->Kind != kTextItem) return "?";
  std::string label = node->Prev->Text;
  TrimRight(label);
  return label;
}

// One pass over the cells. It only borrows the input and the header, so both must outlive it, and
// rows must be set before Run is called.
struct Scan {
  const CompileInput& in;
  DefinitionHeader& header;
  int rows = 0;
  // Highest row holding a report item above the total area. CompileDefinition subtracts the header
  // lines from it to get the depth of the detail band.
  int last_body_line = 0;
  int items = 0;

  DefinitionField* Append(DefinitionField item) {
    // This count becomes the result of the compile, and zero tells CompileAndSaveDefinition to
    // save nothing.
    ++items;
    return AppendScreenField(header, item);
  }

  // A list field: its cells are the run of the same code from `column`.
  int ListField(int row, int column, std::int16_t code) {
    // PutField stored the layout number negated, so code -5 leads to layout item 5.
    const int n = -code;
    const DefinitionField* source = ScreenFieldAt(*in.layout, n);
    DefinitionField item{};
    item.Column = static_cast<std::uint8_t>(column);
    item.Row = static_cast<std::uint8_t>(row);
    SetCellCode(item, code);
    // The run is counted to its end even when it is longer than the text can be, so the scan
    // resumes behind the whole field. Two copies of one field that touch share the same code and
    // are read as a single item.
    int cells = 1;
    while (column + cells <= in.width && in.cells->Code(row, column + cells) == code) ++cells;
    const bool report = in.build == DefinitionBuild::Report;
    std::string placeholder;
    // If the layout has no such item, the type, mask and offset stay zero and the text is all
    // underscores.
    if (source != nullptr) {
      item.Mask = source->Mask;
      item.FieldType = source->FieldType;
      item.RecordOffset = source->RecordOffset;
      item.KindFields = source->KindFields;  // total width, total format, picture width
      placeholder = report ? PadRight(ScreenFieldLabel(*in.layout, n), source->Length, '_')
                           : PadRight(PrecedingLabel(*in.layout, n), source->Length, '_');
    }
    std::string text;
    for (int i = 0; i < cells && text.size() < kMaxItemText; ++i) {
      // The placeholder is cut or filled to the cells used: the label "Name" over 6 cells becomes
      // "Name__".
      text.push_back(static_cast<std::size_t>(i) < placeholder.size() ? placeholder[static_cast<std::size_t>(i)] : '_');
    }
    item.Text = text;
    const std::uint8_t layout_length = source != nullptr ? source->Length : 0;
    if (report) {
      item.Kind = row < in.totals_line ? kInputItem : kTotalItem;
      // The layout's mask is replaced here, because in the total area Mask says what is
      // accumulated: 255 marks a sum.
      if (item.Kind == kTotalItem) item.Mask = kTotalSumMask;
      if (KeepsLayoutLength(item.FieldType)) {
        item.Length = layout_length;
      } else {
        item.Length = static_cast<std::uint8_t>(cells);
        // The copied picture width belongs to the full layout field, so it is counted again for
        // the cells that the report really shows.
        if (item.Mask != 0 && item.Kind == kInputItem) item.KindFields[2] = MaskPictureWidth(item.Mask, cells);
      }
      if (item.Kind == kInputItem) last_body_line = std::max(last_body_line, row);
    } else {
      item.Kind = kInputItem;
      // In a form only look-up fields keep the layout's length; everything else is as long as its
      // run of cells.
      item.Length = item.FieldType == FieldTypeCode(FieldType::LookUpField) ? layout_length
                                                                            : static_cast<std::uint8_t>(cells);
    }
    Append(item);
    return cells;
  }

  int Special(int row, int column) {
    const bool report = in.build == DefinitionBuild::Report;
    DefinitionField item{};
    item.Column = static_cast<std::uint8_t>(column);
    item.Row = static_cast<std::uint8_t>(row);
    SetCellCode(item, kSpecialAttribute);
    const std::uint8_t first = in.cells->Char(row, column);
    int cells = 1;
    item.Text.push_back(static_cast<char>(first));
    // A single-cell code becomes an item of its own even if the next cell is special too. Other
    // codes collect the cells that follow them.
    if (!IsSingleCellSpecial(in.build, first)) {
      // The run stops at the right edge, at a full text, at a cell with another code, or before a
      // character that must start its own item. Whatever remains is picked up by the next call.
      while (column + cells <= in.width && item.Text.size() < kMaxItemText &&
             in.cells->Code(row, column + cells) == kSpecialAttribute &&
             !EndsSpecialRun(in.cells->Char(row, column + cells))) {
        item.Text.push_back(static_cast<char>(in.cells->Char(row, column + cells)));
        ++cells;
      }
    }
    item.Kind = kSpecialItem;
    // In the total area the item turns into a total: "[Avg]" gets mask 254, and "[Total]" gets
    // mask 253 with the whole number format. Other texts keep Mask 0, which is below the
    // accumulator range.
    if (report && row >= in.totals_line) {
      item.Kind = kTotalItem;
      if (item.Text.starts_with("[A")) item.Mask = kTotalAverageMask;
      if (item.Text.starts_with("[T")) {
        item.Mask = kTotalCountMask;
        item.KindFields[1] = kWholeNumberTotal;
      }
    }
    // Kind must be final by now, since Finish uses it to decide whether the row counts towards the
    // body.
    Finish(item, row);
    return cells;
  }

  int Text(int row, int column) {
    DefinitionField item{};
    item.Column = static_cast<std::uint8_t>(column);
    item.Row = static_cast<std::uint8_t>(row);
    // The item takes the attribute of its first cell; later cells in another accepted attribute
    // still join it.
    SetCellCode(item, in.cells->Code(row, column));
    int cells = 0;
    while (column + cells <= in.width && item.Text.size() < kMaxItemText) {
      const std::int16_t code = in.cells->Code(row, column + cells);
      // Empty cells inside the run become blanks, so "Name" in columns 1-4 and "City" from column
      // 10 make one item with five blanks between them. Empty cells at the end are trimmed from
      // the text but still count as consumed.
      if (code == 0) {
        item.Text.push_back(' ');
      } else if (IsTextAttribute(in.build, code)) {
        item.Text.push_back(static_cast<char>(in.cells->Char(row, column + cells)));
      } else {
        break;
      }
      ++cells;
    }
    TrimRight(item.Text);  // trailing blanks and control characters
    // Typed text on the total lines is stored as a total item too; its Mask stays 0, which marks
    // it as plain text.
    item.Kind = in.build == DefinitionBuild::Report && row >= in.totals_line ? kTotalItem : kTextItem;
    Finish(item, row);
    // At least one cell is reported, even if the first one was not accepted, because Run would
    // otherwise stay on the same column forever.
    return std::max(cells, 1);
  }

  void Finish(DefinitionField& item, int row) {
    const bool report = in.build == DefinitionBuild::Report;
    item.Length = static_cast<std::uint8_t>(item.Text.size());
    // Required serves as the page-header mark that ItemInHeader reads. With 3 header lines, items
    // on rows 1 to 3 get it.
    if (report && row <= in.header_lines) item.Required = 1;
    if (report && row < in.totals_line && item.Kind != kTotalItem) last_body_line = std::max(last_body_line, row);
    Append(item);
  }

  void Run() {
    // Rows from the top and columns from the left give the ring its print order.
    for (int row = 1; row <= rows; ++row) {
      int column = 1;
      while (column <= in.width) {
        const std::int16_t code = in.cells->Code(row, column);
        // Empty cells before an item are skipped here, so an item starts at its first filled cell,
        // and its Column is exact.
        if (code == 0) {
          ++column;
        } else if (code < 0) {
          // Each of the three readers returns the cells it consumed, at least 1, so the column
          // always advances.
          column += ListField(row, column, code);
        } else if (code == kSpecialAttribute) {
          column += Special(row, column);
        } else if (IsTextAttribute(in.build, code) || in.build == DefinitionBuild::Report) {
          column += Text(row, column);
        } else {
          ++column;  // a cell in an attribute the form build does not take
        }
      }
    }
  }
};

}  // namespace

// --- the kind fields ------------------------------------------------------------------------

ReportLayout ReadReportLayout(const DefinitionHeader& header) {
  HeaderBytes b{};
  EncodeDefinitionHeader(header, b);
  ReportLayout r;
  r.Title = GetPString(b, offsetof(Picture, Title), kReportTitleLength);
  // The password is copied as raw bytes with its length byte, not decoded to a string, so writing
  // it back gives the same bytes.
  std::copy_n(b.begin() + offsetof(Picture, Password), r.Password.size(), r.Password.begin());
  r.SequenceNext = GetPString(b, offsetof(Picture, SequenceNext), kReportSequenceLength);
  r.Left = GetU8(b, offsetof(Picture, Left));
  r.Top = GetU8(b, offsetof(Picture, Top));
  r.Right = GetU8(b, offsetof(Picture, Right));
  r.Bottom = GetU8(b, offsetof(Picture, Bottom));
  r.PrinterNumber = GetU8(b, offsetof(Picture, PrinterNumber));
  r.HeaderLines = GetI16(b, offsetof(Picture, HeaderLines));
  r.PageLines = GetI16(b, offsetof(Picture, PageLines));
  r.TotalsLine = GetI16(b, offsetof(Picture, TotalsLine));
  r.BottomMarginLines = GetI16(b, offsetof(Picture, BottomMarginLines));
  r.Width = GetI16(b, offsetof(Picture, Width));
  r.LayoutNumber = GetI16(b, offsetof(Picture, LayoutNumber));
  r.TopMarginLines = GetU8(b, offsetof(Picture, TopMarginLines));
  r.BodyDepth = GetU8(b, offsetof(Picture, BodyDepth));
  r.LeftMargin = GetU8(b, offsetof(Picture, LeftMargin));
  r.CharsPerInch = GetU8(b, offsetof(Picture, CharsPerInch));
  r.LinesPerInch = GetU8(b, offsetof(Picture, LinesPerInch));
  r.BlankLinesAfter = GetU8(b, offsetof(Picture, BlankLinesAfter));
  return r;
}

void WriteReportLayout(const ReportLayout& r, DefinitionHeader& header) {
  HeaderBytes b{};
  // The present header is encoded first, so that the bytes not set below, such as the colours and
  // the first field, go back unchanged.
  EncodeDefinitionHeader(header, b);
  // Everything before Left is cleared, so a shorter title or sequence leaves no remains of the old
  // one, and an unused password is all zero.
  std::fill_n(b.begin(), offsetof(Picture, Left), std::uint8_t{0});
  PutPString(b, offsetof(Picture, Title), kReportTitleLength, r.Title);
  std::copy(r.Password.begin(), r.Password.end(), b.begin() + offsetof(Picture, Password));
  PutPString(b, offsetof(Picture, SequenceNext), kReportSequenceLength, r.SequenceNext);
  PutU8(b, offsetof(Picture, Left), r.Left);
  PutU8(b, offsetof(Picture, Top), r.Top);
  PutU8(b, offsetof(Picture, Right), r.Right);
  PutU8(b, offsetof(Picture, Bottom), r.Bottom);
  PutU8(b, offsetof(Picture, PrinterNumber), r.PrinterNumber);
  PutI16(b, offsetof(Picture, HeaderLines), r.HeaderLines);
  PutI16(b, offsetof(Picture, PageLines), r.PageLines);
  PutI16(b, offsetof(Picture, TotalsLine), r.TotalsLine);
  PutI16(b, offsetof(Picture, BottomMarginLines), r.BottomMarginLines);
  PutI16(b, offsetof(Picture, Width), r.Width);
  PutI16(b, offsetof(Picture, LayoutNumber), r.LayoutNumber);
  PutU8(b, offsetof(Picture, TopMarginLines), r.TopMarginLines);
  PutU8(b, offsetof(Picture, BodyDepth), r.BodyDepth);
  PutU8(b, offsetof(Picture, LeftMargin), r.LeftMargin);
  PutU8(b, offsetof(Picture, CharsPerInch), r.CharsPerInch);
  PutU8(b, offsetof(Picture, LinesPerInch), r.LinesPerInch);
  PutU8(b, offsetof(Picture, BlankLinesAfter), r.BlankLinesAfter);
  ReplaceHeaderFields(header, b);
}

std::string ReportSequenceText(long value) {
  // Negative values count as 0. 1234 gives "   1,234", padded to 8 characters.
  std::string text = LongToStrGrouped(std::max(0L, value), 8);
  // The front is cut and the low digits stay: 1234567890 becomes "234567890".
  if (text.size() > kReportSequenceLength) text = text.substr(text.size() - kReportSequenceLength);
  return text;
}

// --- output -----------------------------------------------------------------------------------

void SetUpDefinitionOutput(int slot) {
  // The device must be loaded before the flags are set, because two of them compare its name. The
  // tape flag depends on the slot number alone.
  LoadOutputDevice(slot);
  LabelRun.disk_output = DeviceNameIs(PrinterTable.CurrentDeviceName, kDiskFileDevice);
  LabelRun.tape_output = slot >= kSlotTape && slot <= kSlotJsiiDisk;
  LabelRun.fixed_length = false;
  LabelRun.jetstream_output = DeviceNameIs(PrinterTable.CurrentDeviceName, kJetstreamDevice) ||
                              DeviceNameIs(PrinterTable.CurrentDeviceName, kJsiiDevice);
}

void SendDefinitionPrintStyle(const ReportLayout& r) {
  // The control character of a printer's control letter.
  const auto control = [](char letter) { return std::string(1, static_cast<char>(letter - 'A' + 1)); };
  // A letter is sent as its place in the alphabet: 'A' is 1 and 'Y' is 25. Spacings 5 and 6 share
  // a code, as do 4 and 8; a value not listed sends nothing.
  switch (r.LinesPerInch) {
    case 1: PrintText(control('Y')); break;
    case 5: case 6: PrintText(control('X')); break;
    case 4: case 8: PrintText(control('N')); break;
    default: break;
  }
  // The engine's pitch is updated together with the code sent, so the two agree. Another value
  // changes neither.
  switch (r.CharsPerInch) {
    case 10: PrintText(control('W')); PrintEngine.PrinterCharsPerInch = 10; break;
    case 12: PrintText(control('A')); PrintEngine.PrinterCharsPerInch = 12; break;
    case 16: PrintText(control('C')); PrintEngine.PrinterCharsPerInch = 16; break;
    default: break;
  }
}

std::vector<std::string> FormGridLines(int lines, int margin, int width) {
  // Each number ends in the column it names: the 0 of "10" stands in column 10, that of "100" in
  // column 100.
  constexpr std::string_view kNumbers =
      "1       10        20        30        40        50        60        70        80        90       100       110"
      "       120       130       140       150";
  constexpr std::size_t kRulerLength = 150;
  std::string bars;
  std::string dashes;
  while (bars.size() < kRulerLength) bars += "    |    |";
  while (dashes.size() < kRulerLength) dashes += "----+----+";
  // Fifteen pieces of ten characters make exactly 150, so this replaces the "+" in column 150 and
  // closes the ruler with a bar.
  dashes.back() = '|';
  const std::size_t length = static_cast<std::size_t>(std::max(0, margin + width));
  const auto ruled = [&](std::string_view ruler) {
    std::string line = std::string(static_cast<std::size_t>(std::max(0, margin)), ' ') + std::string(ruler);
    // Lines are only cut, never filled up, so a width above 150 still ends with the ruler.
    if (line.size() > length) line.resize(length);
    return line;
  };
  std::vector<std::string> grid{ruled(kNumbers)};
  for (int n = 2; n <= lines; ++n) {
    std::string line = ruled(n % 2 == 1 ? bars : dashes);
    const std::string number = fmt::format("{:>2}", n % 100);
    // The number overwrites the first two characters, margin blanks included; the size test covers
    // lines cut to fewer than two.
    for (std::size_t k = 0; k < 2 && k < line.size(); ++k) line[k] = number[k];
    grid.push_back(line);
  }
  return grid;
}

// --- cells ------------------------------------------------------------------------------------

std::int16_t DefinitionCells::Code(int row, int column) const {
  // Rows and columns count from 1. Outside the buffer a cell reads as empty, so callers need no
  // bounds test of their own.
  if (row < 1 || row > kDefinitionLines || column < 1 || column > kDefinitionColumns) return 0;
  return codes[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}
std::uint8_t DefinitionCells::Char(int row, int column) const {
  if (row < 1 || row > kDefinitionLines || column < 1 || column > kDefinitionColumns) return ' ';
  return chars[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}
void DefinitionCells::Set(int row, int column, std::int16_t code, std::uint8_t c) {
  // Writes outside the buffer are dropped, which also clips PutText and PutField at the right
  // edge.
  if (row < 1 || row > kDefinitionLines || column < 1 || column > kDefinitionColumns) return;
  codes[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = code;
  chars[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = c;
}
void DefinitionCells::PutText(int row, int column, std::string_view text, std::int16_t attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    Set(row, column + static_cast<int>(i), attribute, static_cast<std::uint8_t>(text[i]));
  }
}
void DefinitionCells::PutField(int row, int column, int n, int width) {
  // The character is just a blank, because ListField takes its text from the layout and looks only
  // at the code.
  for (int i = 0; i < width; ++i) Set(row, column + i, static_cast<std::int16_t>(-n), ' ');
}

// --- compile-and-save -----------------------------------------------------------------------

int CompileDefinition(const CompileInput& in, DefinitionHeader& header) {
  const bool report = in.build == DefinitionBuild::Report;
  // The limits are adjusted in a local copy, to which Scan refers while it runs; the caller's
  // input stays as it was.
  CompileInput input = in;
  input.width = std::clamp(in.width, 1, kDefinitionColumns);
  // A form has no total area, so its line is put at 67, one past the last row.
  input.totals_line = report ? std::clamp(in.totals_line, 1, kReportLines) : kDefinitionLines + 1;
  Scan scan{input, header};
  scan.rows = report ? kReportLines : std::clamp(in.form_length, 0, kDefinitionLines);
  // Without cells or layout no items are made, but the header fields below are still written.
  if (input.cells != nullptr && input.layout != nullptr) scan.Run();

  // Reading the header first keeps what compile does not set, such as title, password, margins and
  // pitch.
  ReportLayout layout = ReadReportLayout(header);
  layout.SequenceNext = in.sequence.substr(0, kReportSequenceLength);
  layout.Width = static_cast<std::int16_t>(input.width);
  layout.Left = 2;
  layout.Top = 2;
  // With Left at 2, a width of 40 gives Right 41, exactly 40 columns; width 80 is held at 79.
  layout.Right = static_cast<std::uint8_t>(std::min(79, input.width + 1));
  if (report) {
    layout.HeaderLines = static_cast<std::int16_t>(in.header_lines);
    layout.TotalsLine = static_cast<std::int16_t>(input.totals_line);
    // No body line (every item on the header lines or in the total area):
    // the band is one line.
    layout.BodyDepth = static_cast<std::uint8_t>(std::max(1, scan.last_body_line - in.header_lines));
    // The window starts on row 2, so a depth of 5 ends on row 6; deeper bands stop at row 23.
    layout.Bottom = static_cast<std::uint8_t>(std::min(23, layout.BodyDepth + 1));
  } else {
    layout.BodyDepth = static_cast<std::uint8_t>(scan.rows);
    layout.Bottom = static_cast<std::uint8_t>(std::min(23, scan.rows + 1));
  }
  WriteReportLayout(layout, header);
  return scan.items;
}

int CompileAndSaveDefinition(const CompileInput& input, DefinitionHeader& header, int& record, bool& saved) {
  FreeScreenFields(header, 0);
  // A new definition must not carry the first-field number of a record this header held before.
  if (record < 0) header.FirstField = -1;
  saved = false;
  // An empty definition is no error: the result is kDosOk, so a caller has to look at `saved` to
  // know whether a record was written.
  if (CompileDefinition(input, header) == 0) return kDosOk;
  const bool report = input.build == DefinitionBuild::Report;
  const int error = SaveScreen(header, record, report ? kReportHeaderFile : kFormHeaderFile,
                               report ? kReportFieldFile : kFormFieldFile);
  // The ring is released before the error is tested, so it is gone after a failed save too. The
  // header's other fields remain.
  FreeScreenFields(header, 0);
  if (error != kDosOk) return error;
  saved = true;
  return kDosOk;
}

bool LoadReportDefinition(DefinitionBuild build, DefinitionHeader& header, int n) {
  FreeScreenFields(header, 0);
  // The number is negated for LoadScreen, so a negative one would arrive there as positive. The
  // old ring is already released at this point.
  if (n < 0) return false;
  const bool report = build == DefinitionBuild::Report;
  // A negative number is always read from the file (no loaded-screen flag).
  return LoadScreen(header, -n, report ? kReportHeaderFile : kFormHeaderFile,
                    report ? kReportFieldFile : kFormFieldFile) == LoadScreenStatus::Loaded;
}

int SaveReportDefinitionHeader(DefinitionBuild build, const DefinitionHeader& header, int record) {
  // `build` must be the one the definition was loaded with, because it alone selects the file that
  // `record` is written to.
  return SaveDefinitionHeaderRecord(header, record,
                                    build == DefinitionBuild::Report ? kReportHeaderFile : kFormHeaderFile);
}
