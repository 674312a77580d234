// The report engine: a user-defined report of the active list.
//
// For every record of the processing sequence the detail band is filled
// from the report definition (reportdef.h: the header and its ring of
// items, row by row and left to right, so the page-header items come first
// and the total-area items last), repeated group values are left blank,
// subtotals print when a subtotal key changes, and every copy ends with its
// grand totals. The page header goes to the printer output engine as its
// title lines, with the page number, date and time filled in on every page.
//
// Lines reach the device through the label engine's line writer
// (EmitLabelLine): a printer, the disk file, tape or an inkjet system.
// Disk output to a name holding ".VP" is tagged text: tabs, vertical tabs
// and tag lines are written as characters, and there are no page headers
// or page ejects. Tagged text while the list directory's ChapterOutput flag
// is set is chapter output (chapter.h).
//
// Accumulators: the engine keeps one value per total-area item that sums
// (masks 253 to 255) beside the ring, in ring order; a snapshot is a copy of
// those values at a group change.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/output/reportdef.h"
#include "common/screen/definitions.h"

inline constexpr int kGroupLevels = 10;
inline constexpr int kBandLineLength = 230;
inline constexpr int kMostCopies = 255;
inline constexpr std::string_view kReportTitle = "Report ";

using TotalValues = std::vector<double>;

// The engine's values between calls (copied whole where a record is
// formatted only to count its lines, chapter.cpp).
struct ReportEngineValues {
  // --- the definition as read at the start of a run
  ReportLayout layout;
  int header_lines = 0;  // H
  int body_depth = 1;    // B
  int page_lines = 66;
  int totals_line = kReportLines;  // T
  int width = 80;        // W
  int margin = 0;        // M
  // The items of the ring in ring order, and the total-area items with an
  // accumulator among them.
  std::vector<DefinitionField*> items;
  std::vector<DefinitionField*> total_items;  // Kind 3, every mask
  TotalValues totals;                          // one per total item (0 for texts)

  // --- the output
  bool disk_output = false;
  bool tape_output = false;
  bool tagged_text = false;
  bool chapter_mode = false;
  bool no_page_breaks = false;

  // --- the band: lines 1..22 (index 0 unused), each M + W blanks at start
  std::array<std::string, kReportLines + 1> band;
  int records_in_band = 0;

  // --- groups and subtotals, levels 1..10 (index 0 unused)
  std::array<std::string, kGroupLevels + 1> group_key;
  std::array<std::string, kGroupLevels + 1> group_previous;
  std::array<std::string, kGroupLevels + 1> subtotal_key;
  std::array<std::string, kGroupLevels + 1> subtotal_previous;
  std::array<std::optional<TotalValues>, kGroupLevels + 1> start_snapshot;
  std::array<std::optional<TotalValues>, kGroupLevels + 1> next_snapshot;
  std::array<bool, kGroupLevels + 1> first_time{};
  std::array<bool, kGroupLevels + 1> pending{};

  bool totals_present = false;
  bool page_break_after_subtotals = false;
  // Chapter mode only: a group heading's line is written at the group break.
  bool in_look_ahead = false;

  // --- counters
  long sequence_number = 0;
  bool sequence_used = false;
  long printed = 0;         // records printed in the run (all copies)
  long copy_printed = 0;    // records printed in this copy
  long processed = 0;
  long skipped = 0;
  int copy = 1;
  int copies = 1;
  long last_record = 0;
  bool cancelled = false;
};
struct ReportEngineState : ReportEngineValues {
  // The report definition of the run with its ring (loaded by the report
  // program).
  DefinitionHeader header;
};
inline ReportEngineState ReportEngine;

// Unit start: every flag off, no snapshot, no definition read (a ring
// still held is released).
void InitReportEngine();

// The whole run over the positions first..last of the processing sequence
// (copies 1 to 255). The sequence number and the printed count stay in
// ReportEngine for the caller.
void RunReport(long first, long last, int copies);

// --- the steps of a run (for the chapter output and the tests) ------------------------------
// Output slot and engine state for a run; false when the destination was
// not given.
[[nodiscard]] bool SetUpReportOutput();
// The definition's values, items and accumulators, the band cleared and
// every group and subtotal level at its start (part of the set-up).
void PrepareReportDefinition();
void StartReportPrinter();
void SendPrintStyle();
void BuildPageHeader();
void PrintReportRecord(bool skipped);
void FormatReportRecord();
void PrintSubtotals();
void PrintGrandTotals();
[[nodiscard]] std::string BuildTotalLine(const TotalValues& values, int line);
[[nodiscard]] std::string FormatTotalValue(std::uint8_t format, int width, double value);
void OutputReportLine(std::string line);
// Every accumulator to 0 (the start of a copy).
void ZeroReportTotals();
// The band lines back to M + W blanks, no record in it.
void ClearReportBand();
// A new page: the rest of the page fed out (empty lines on disk, tape and
// inkjet output) and the page header, unless the output is tagged text.
void StartReportPage();
// Whether a block of `lines` lines still fits on the page.
[[nodiscard]] bool ReportLinesFit(int lines);

// --- texts ---------------------------------------------------------------------------------
// The characters the report and form definitions hold for their marks, and
// what the engines write for them.
namespace report_text {
inline constexpr char kTab = '\t';
inline constexpr char kVerticalTab = '\x0B';
inline constexpr char kChapterControl = '\x14';
inline constexpr char kTabMarkChar = '\x1A';
inline constexpr char kLineMarkBlank = '\x17';
inline constexpr char kLineMarkSkip = '\x18';
inline constexpr char kOverprint = '\x1D';
inline constexpr std::string_view kParagraphEnd = "\x8D\x8A";
// Trailing blanks go; control characters stay (the line marks are some).
inline void TrimBlanks(std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
}
// A special item's code: the first character of its text.
[[nodiscard]] inline std::uint8_t SpecialCodeOf(const DefinitionField& item) {
  return item.Text.empty() ? 0 : static_cast<std::uint8_t>(item.Text[0]);
}
}  // namespace report_text

// The records at positions first..last (from 1) of the processing sequence
// to `print` with their processed index (position - 1) and whether they are
// only skipped, until the run is cancelled or the sequence ends: the copy
// loop of the report and the forms engine.
void RunSequenceRange(long first, long last, void (*print)(long processed, bool skip));

// A list field's text as the report and form engines place it: a numeric
// or calculated value wider than its cells is "#" filled, a ZIP text
// starting ":" or "[" loses that character and its mask, a walking
// sequence keeps 4 characters. `chapter_minus` writes a minus sign as the
// chapter's minus character; `cut` cuts the text to the cells placed.
[[nodiscard]] std::string ListFieldText(const DefinitionField& item, bool chapter_minus, bool cut);
// Puts a text at column base + Column of the line (made long enough): a
// closing character, a text after an escape mark and, in tagged text, any
// text closes up on what stands before it when the cell before is blank
// (tagged text puts a tab there); at most base + width - target + 1
// characters are copied.
void PlaceItemText(std::string& line, const DefinitionField& item, const std::string& text, int base, int width,
                   bool tagged);
// Closing characters move close to what stands before them; opening
// characters keep what follows close.
[[nodiscard]] bool IsClosingCharacter(char c);
[[nodiscard]] bool IsOpeningCharacter(char c);
// A line of blanks and rule characters only ("+", "|", 127, 128..204 and
// 206..218).
[[nodiscard]] bool IsBlankOrRuleLine(std::string_view line);
