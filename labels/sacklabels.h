// Sack and tray labels, facing slips, the destination line tables they read,
// and the three small printouts of the tools menu: the carrier-route
// distribution, the overflow trays and the label order report.
//
// SackOrd.dat (current directory) keeps the sack label set-up: one record
// of 1,024 bytes, zero-filled when new:
//   0-122    First Class block: content word, post office, mailer
//            (three string[40] of 41 bytes at +0, +41, +82)
//   123-245  Second Class block, 246-368 Third Class block, the same
//   369-493  the sack label format: a 125-byte label definition header
//   494      1 = print the sack number and counts line
// docs/formats/sackord-dat.md gives the bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/output/presortfiles.h"
#include "common/screen/definitions.h"
#include "common/screen/records.h"

namespace labrp {

inline constexpr std::string_view kSackSetupFile = "SackOrd.dat";
inline constexpr std::size_t kSackSetupRecordSize = 1024;
inline constexpr std::size_t kSackSetupTextLength = 40;
inline constexpr std::size_t kSackSetupBlockSize = 123;
inline constexpr std::size_t kSackSetupFormatAt = 369;
inline constexpr std::size_t kSackSetupCountsAt = 494;
inline constexpr int kSackSetupScreen = 21;
inline constexpr int kLabelOrderScreen = 20;
inline constexpr int kLabelOrderKeyBar = 40;

// --- SackOrd.dat ---------------------------------------------------------------------------------
struct SackClassBlock {
  std::string Content;     // the class content word ("3C LTRS")
  std::string PostOffice;  // "CITY ST ZIP"
  std::string Mailer;      // mailer and mailer location
};
struct SackLabelSetup {
  std::array<SackClassBlock, 3> Blocks;  // First, Second, Third Class
  DefinitionHeaderFields Format;         // the sack label format (no ring)
  bool PrintSackCounts = false;
};
[[nodiscard]] std::string EncodeSackLabelSetup(const SackLabelSetup& setup);
// Texts are clamped to their 40 characters; a record shorter than 1,024
// bytes reads as zero-filled beyond its end.
[[nodiscard]] SackLabelSetup DecodeSackLabelSetup(std::string_view bytes);

// --- the set-up screen's checks -----------------------------------------------------------------
struct SackLabelGeometry {
  int slot = 0;
  int lines_per_inch = 6;
  int chars_per_inch = 10;
  int across = 1;
  int gap = 0;
  int width = 35;
  int indentation = 0;
  int lines = 5;
  int margin = 0;
  int device_width = 80;
  bool expanded_four_line = false;  // the device prints expanded four-line labels
};
// The widest label the device takes: min(79, (indentation + device width -
// gap) / across); 21 for 4 lines and 42 otherwise on an expanded four-line
// device.
[[nodiscard]] int RecalcSackLabelLimits(const SackLabelGeometry& g);
// The outcome of a field check: accepted, or the message to show (19, or
// 22 with the device width when the check shows a limit).
struct SetupCheck {
  bool ok = true;
  int message = 0;
  std::string text;
};
// `value` within `lowest`..`highest`, or one of `allowed` when that is not empty.
[[nodiscard]] SetupCheck CheckSetupValue(int value, int lowest, int highest, bool show_limit, int device_width,
                                         std::initializer_list<int> allowed = {});
// Field n (6 .. 20) of the set-up screen checked with the value typed
// (the geometry holds the others); may adjust the geometry (a gap larger
// than its maximum becomes the maximum; 4 lines per inch makes 7 lines and
// no margin; slot 8 becomes 0).
[[nodiscard]] SetupCheck CheckSetupField(int n, int value, SackLabelGeometry& g);
// The post office text ends in a ZIP: a last word of at least 3 characters,
// digits and "-" only.
[[nodiscard]] bool IsValidPostOfficeZip(std::string_view post_office);

// --- the label lines -----------------------------------------------------------------------------
// The class content word of the run (function code 5, 6, 7).
[[nodiscard]] std::string SackLabelContentLine();
// The last word of the line moved to end at column min(39 + its length,
// width), the rest padded with blanks.
[[nodiscard]] std::string AlignLastWord(std::string_view line, int width);
// The city, state and 5-digit ZIP of the current record.
[[nodiscard]] std::string CityStateZipLine();

// A line of a destination line table (31-byte records: text, "/", code).
struct DestinationLine {
  std::string line;
  std::string code;    // as placed under the destination ("00" or a blank in front)
  std::string second;  // the second line of an indexed pair
  bool read = false;
};
// Record n of a table read directly by prefix (OV-BLKTB.B, OV-BLKTB.D).
[[nodiscard]] DestinationLine DirectDestinationLine(std::string_view table, int n);
// Pair n (records 2n - 1 and 2n counted from 1) of an indexed table.
[[nodiscard]] DestinationLine PairedDestinationLine(std::string_view table, int n);

// The destination line tables around sack labels and the distribution
// summary: OV-BLKTB.B and OV-BLKTB.D, for Second and Third Class L.202 or
// L.703 with the index QV.202 or QV.703. A table that cannot be read ends
// the run in the internal error handler.
void OpenBmcTables();
void CloseBmcTables();

// The label of one sack: builds lines 2 to 5 from D and C and places the
// label when the sack counter lies in the sack range; the counter grows.
void BuildSackLabel(std::string_view destination, std::string_view content);
// The five lines BuildSackLabel made last (for the tests).
[[nodiscard]] const std::array<std::string, 5>& LastSackLabel();

// The tools: the set-up screen (false when left with F10 and "Y"), then the
// labels of the sacks FirstSack..LastSack; one facing slip per carrier-route
// package with `facing_slips`.
[[nodiscard]] bool SetUpSackLabels(bool facing_slips);
void PrintSackLabels();
// Tools choices 4 and 17: the label definition saved, set-up and labels per
// destination site with the destination line tables open, the definition
// restored and the device set up again.
void PrintSackLabelsTool(bool facing_slips);

// Sack label state of a run of the program.
struct SackLabelState {
  SackLabelSetup setup;
  SackLabelGeometry geometry;
  bool facing_slips = false;
  std::string class_word;  // 30 characters at most
  std::string walk_prefix;
  long sack_counter = 1;
  // The sack being labelled.
  long sack_pieces = 0;
  long sack_packs = 0;
  int level_code = 0;
  DestinationLine destination;  // the last destination line read for the sack
  // The mixed-states line, read once per run.
  bool mixed_states_read = false;
  std::string mixed_states;
  DefinitionField* city_field = nullptr;
  std::array<std::string, 5> last_label;
  // The destination line tables while open.
  bool tables_open = false;
  std::string city_lines;    // OV-BLKTB.B
  std::string scf_lines;     // OV-BLKTB.D
  std::string state_lines;   // L.202 or L.703
  std::string state_index;   // QV.202 or QV.703
};
inline SackLabelState SackLabels;
void ResetSackLabels();

// --- the three printouts ---------------------------------------------------------------------------
// Tools choice 16: pieces of the carrier-route sacks by 5-digit ZIP code.
void PrintCarrierRouteDocumentation();
void PrintCarrierRouteHeading();
// One record of a carrier-route sack into the rows; false ends the pass.
[[nodiscard]] bool AddCarrierRouteRecord(const SackPointerRecord& record);
// Tools choice 18: sacks and trays below the minimum of their level.
void PrintOverflowTrayDocumentation();
void PrintOverflowHeading();
// Tools choice 2: the order screen (screen 20), then the report on F2.
void EditLabelOrderReport(int copies);
void PrintLabelOrderReport(int copies);

}  // namespace labrp
