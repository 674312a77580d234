// Report and form definitions: definitions of the report kind in QV86.RPT /
// QV86FLD.RPT and of the form kind in QV86.FRM / QV86FLD.FRM (the
// definition record pair of definitions.h), and compile-and-save: the
// definition editor's two cell buffers turned into a header and a ring of
// items in print order (row by row, left to right).
//
// Items: Kind 0 a typed text, Kind 1 a special item (its first text
// character is the special code), Kind 2 a list field, Kind 3 an item of a
// report's total area: Mask 255 a list-field total, 254 an average
// ("[Avg]"), 253 a count ("[Total]"), below 250 a text. Byte 94 of an item
// (InHeader) marks the page-header items of a report, byte 95 is the width
// a total prints in, 96 its number format, 97 the mask's literal count.
// The kind fields stand at their offsets in ReportHeaderPicture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/definitions.h"

inline constexpr std::string_view kReportHeaderFile = "QV86.RPT";
inline constexpr std::string_view kReportFieldFile = "QV86FLD.RPT";
inline constexpr std::string_view kFormHeaderFile = "QV86.FRM";
inline constexpr std::string_view kFormFieldFile = "QV86FLD.FRM";

inline constexpr std::size_t kReportTitleLength = 30;
inline constexpr std::size_t kReportPasswordLength = 8;
inline constexpr std::size_t kReportSequenceLength = 9;
inline constexpr int kReportLines = 22;          // lines of a report definition
inline constexpr int kDefinitionLines = 66;      // lines the cell buffers hold (a form's longest)
inline constexpr int kDefinitionColumns = 230;   // columns the cell buffers hold
inline constexpr int kMaxReportWidth = 229;

// Mask of a total-area item (Kind 3).
inline constexpr std::uint8_t kTotalSumMask = 255;
inline constexpr std::uint8_t kTotalAverageMask = 254;
inline constexpr std::uint8_t kTotalCountMask = 253;
inline constexpr std::uint8_t kAccumulatorMask = 250;  // masks from here on are accumulators

// Number formats of totals (TotalFormat).
enum TotalFormatCode : std::uint8_t {
  kNoTotalFormat = 0,
  kWholeNumberTotal = 1,
  kZeroPaddedTotal = 2,
  kMoneyTotal = 3,
  kNoDecimalsTotal = 4,  // 4..7: 0..3 decimals
  kOneDecimalTotal = 5,
  kTwoDecimalsTotal = 6,
  kThreeDecimalsTotal = 7,
};

// Special codes of report and form items (the first character of a Kind 1
// item's text).
enum class ReportSpecial : std::uint8_t {
  VerticalTab = 17,
  ChapterControl = 20,
  GroupBreak = 21,
  LineMarkBlankLines = 23,  // blank lines are printed up to the band line
  LineMarkSkipEmpty = 24,   // the line is left out when it is empty
  PageBreak = 25,
  TabMark = 26,
  EscapeMark = 27,
  OverprintMark = 29,
  SequenceNumber = 35,
  DateMark = 63,
  TagLine = 64,
  FileNameMark = 70,
  ListDescription = 76,
  LongDate = 77,
  PageNumber = 80,
  TimeMark = 84,
  RecordNumber = 91,
  BlankMark = 178,
  BarcodeMark = 221,
  BarcodeRouteMark = 222,
  SubtotalBreak = 228,
};
[[nodiscard]] inline std::uint8_t Code(ReportSpecial s) { return static_cast<std::uint8_t>(s); }

// The cell attributes of the editor's code buffer.
inline constexpr std::int16_t kSpecialAttribute = 0x20;  // black on green
inline constexpr std::int16_t kReportTextAttributes[] = {0x1F, 0x71, 0x09};
inline constexpr std::int16_t kFormTextAttribute = 0x71;  // blue on light grey

// --- the report and form kind fields of the header -------------------------------------
#pragma pack(push, 1)
struct ReportHeaderPicture {
  std::uint8_t Title[31];              //   0 string[30] definition name
  std::uint8_t Password[9];            //  31 string[8], all zero when not used
  std::uint8_t SequenceNext[10];       //  40 string[9] next sequence number
  std::uint8_t Unused50[11];           //  50
  std::uint8_t Left;                   //  61 stored 2
  std::uint8_t Top;                    //  62 stored 2
  std::uint8_t Right;                  //  63 min(79, width + 1)
  std::uint8_t Bottom;                 //  64 min(23, body depth or form length + 1)
  std::uint8_t FrameAndColours[5];     //  65
  std::uint8_t FirstField[2];          //  70 int16
  std::uint8_t FieldRing[4];           //  72 memory only
  std::uint8_t Shadow;                 //  76
  std::uint8_t PrinterNumber;          //  77 output slot 0-11
  std::uint8_t Unused78[4];            //  78
  std::uint8_t HeaderLines[2];         //  82 int16 H: lines 1..H are the page header
  std::uint8_t PageLines[2];           //  84 int16 lines on a page
  std::uint8_t TotalsLine[2];          //  86 int16 T: first line of the total area
  std::uint8_t BottomMarginLines[2];   //  88 int16
  std::uint8_t Unused90[25];           //  90 (Deleted at 91, help name at 94)
  std::uint8_t Width[2];               // 115 int16 report or form width
  std::uint8_t LayoutNumber[2];        // 117 int16 layout of the list
  std::uint8_t TopMarginLines;         // 119
  std::uint8_t BodyDepth;              // 120 report: detail band lines; form: form length
  std::uint8_t LeftMargin;             // 121 blank columns before column 1
  std::uint8_t CharsPerInch;           // 122 10, 12 or 16
  std::uint8_t LinesPerInch;           // 123 line spacing code
  std::uint8_t BlankLinesAfter;        // 124 blank lines after each band or form
};
#pragma pack(pop)
static_assert(sizeof(ReportHeaderPicture) == kDefinitionHeaderSize);
static_assert(offsetof(ReportHeaderPicture, Password) == 31);
static_assert(offsetof(ReportHeaderPicture, SequenceNext) == 40);
static_assert(offsetof(ReportHeaderPicture, Left) == 61);
static_assert(offsetof(ReportHeaderPicture, FirstField) == 70);
static_assert(offsetof(ReportHeaderPicture, PrinterNumber) == 77);
static_assert(offsetof(ReportHeaderPicture, HeaderLines) == 82);
static_assert(offsetof(ReportHeaderPicture, TotalsLine) == 86);
static_assert(offsetof(ReportHeaderPicture, BottomMarginLines) == 88);
static_assert(offsetof(ReportHeaderPicture, Width) == 115);
static_assert(offsetof(ReportHeaderPicture, TopMarginLines) == 119);
static_assert(offsetof(ReportHeaderPicture, BlankLinesAfter) == 124);

// The kind fields as the programs use them.
struct ReportLayout {
  std::string Title;                 // at most 30 characters
  std::array<std::uint8_t, 9> Password{};  // the stored bytes (length byte first), zero when not used
  std::string SequenceNext;          // at most 9 characters
  std::uint8_t Left = 2;
  std::uint8_t Top = 2;
  std::uint8_t Right = 79;
  std::uint8_t Bottom = 23;
  std::uint8_t PrinterNumber = 0;
  std::int16_t HeaderLines = 0;
  std::int16_t PageLines = 66;
  std::int16_t TotalsLine = kReportLines;
  std::int16_t BottomMarginLines = 0;
  std::int16_t Width = 80;
  std::int16_t LayoutNumber = -1;
  std::uint8_t TopMarginLines = 0;
  std::uint8_t BodyDepth = 1;        // forms: FormLength
  std::uint8_t LeftMargin = 0;
  std::uint8_t CharsPerInch = 10;
  std::uint8_t LinesPerInch = 6;
  std::uint8_t BlankLinesAfter = 0;
};
[[nodiscard]] ReportLayout ReadReportLayout(const DefinitionHeader& header);
// Writes the kind fields into the header; the ring, the first field, the
// deleted flag and the window colours are left alone.
void WriteReportLayout(const ReportLayout& layout, DefinitionHeader& header);

// --- item bytes --------------------------------------------------------------------------
[[nodiscard]] inline bool ItemInHeader(const DefinitionField& item) { return item.Required != 0; }
[[nodiscard]] inline std::uint8_t ItemTotalWidth(const DefinitionField& item) { return item.KindFields[0]; }
[[nodiscard]] inline std::uint8_t ItemTotalFormat(const DefinitionField& item) { return item.KindFields[1]; }
[[nodiscard]] inline std::uint8_t ItemReportPictureWidth(const DefinitionField& item) { return item.KindFields[2]; }

// --- the sequence number text -------------------------------------------------------------
// What the output programs store: "," grouped, right-aligned in 8
// characters; a number whose grouped form does not fit goes without
// separators (1000000 is " 1000000"); never longer than 9 characters.
[[nodiscard]] std::string ReportSequenceText(long value);

// --- compile-and-save ---------------------------------------------------------------------
// The definition editor's state that compile reads: one code per cell (0
// empty, -n a cell of layout field n, > 0 the colour attribute of a typed
// character) and one character per cell, lines 1..22 (forms: 1..form
// length, at most 66) and columns 1..230.
struct DefinitionCells {
  std::array<std::array<std::int16_t, kDefinitionColumns>, kDefinitionLines> codes{};
  std::array<std::array<std::uint8_t, kDefinitionColumns>, kDefinitionLines> chars{};
  [[nodiscard]] std::int16_t Code(int row, int column) const;
  [[nodiscard]] std::uint8_t Char(int row, int column) const;
  void Set(int row, int column, std::int16_t code, std::uint8_t c);
  // Typed text from (row, column) in the attribute.
  void PutText(int row, int column, std::string_view text, std::int16_t attribute);
  // A list field n over `width` cells.
  void PutField(int row, int column, int n, int width);
};

enum class DefinitionBuild { Report, Form };

struct CompileInput {
  DefinitionBuild build = DefinitionBuild::Report;
  const DefinitionCells* cells = nullptr;
  const DefinitionHeader* layout = nullptr;  // the list's layout screen
  int header_lines = 0;       // H (reports)
  int totals_line = kReportLines;  // T (reports)
  int width = 80;
  int form_length = 0;        // forms
  std::string sequence;       // the editor's working copy of SequenceNext
};

// Builds the ring of items from the cells into `header` (its ring must be
// empty) and fills the compiled header fields. Returns the number of items.
int CompileDefinition(const CompileInput& input, DefinitionHeader& header);
// Compile, then save the pair when the ring is not empty (over `record`, or
// appended when it is < 0; `record` returns the record used) and release
// the ring. `saved` tells whether anything was written. Returns the DOS
// error of the save (0 also when nothing was saved).
[[nodiscard]] int CompileAndSaveDefinition(const CompileInput& input, DefinitionHeader& header, int& record,
                                           bool& saved);

// --- output ---------------------------------------------------------------------------------
// The definition's output slot: its device loaded and the label engine's
// line writer set for it (the disk file, tape and inkjet flags).
void SetUpDefinitionOutput(int slot);
// The line spacing and pitch codes of a definition's page set-up, to the printer.
void SendDefinitionPrintStyle(const ReportLayout& layout);
// The lines of the grid print that aligns preprinted forms: the numbered
// ruler, then lines 2..`lines` alternating the "|" and "----+" rulers with
// their line numbers over the first two characters; every line `margin`
// blanks and the ruler, cut to margin + width characters.
[[nodiscard]] std::vector<std::string> FormGridLines(int lines, int margin, int width);

// --- reading and saving -------------------------------------------------------------------
// Definition n of the pair with its ring into `header` (the ring it held is
// released first). False when the record is missing or its chain damaged.
[[nodiscard]] bool LoadReportDefinition(DefinitionBuild build, DefinitionHeader& header, int n);
// Rewrites only header record `record` (the sequence number written back).
[[nodiscard]] int SaveReportDefinitionHeader(DefinitionBuild build, const DefinitionHeader& header, int record);
