// Labels in presort order: the sacks of a presort printed sack by sack and
// pack by pack with a break label before each sack or tray ("Sack 12
// Follows"), the presort specials of a label (sack and pack numbers, the
// pack's endorsement line, level codes, marks in the gap beside a label,
// the edge code block), the pause between packs, and the per-level, Second
// Class zone and Third Class destination counts that the presort
// documentation reads afterwards, with the no-zone report <list>.NZN.
//
// The label run engine (labelrun.h) calls this unit for a presort run:
// PrintPresortSack once per sack, the specials while it formats a label,
// the marks after it. The label program sets the kind of presort
// (SetPresortLevelNames), the restart range (PresortRange) and the tables
// (presortselect.h) before the run.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/output/presortselect.h"
#include "common/screen/definitions.h"

inline constexpr int kSackLevelCount = 16;
inline constexpr int kPackLevelCount = 7;
inline constexpr std::size_t kBreakLabelWidth = 44;
inline constexpr std::size_t kEndorsementTextLength = 60;
inline constexpr std::string_view kNoZoneReportExtension = ".NZN";
inline constexpr int kPrinterPausedMessage = 81;
inline constexpr int kCancelQuestionMessage = 20;

// --- level names -------------------------------------------------------------------------
struct SackLevelName {
  std::string code;  // three letters
  std::string name;  // at most 13 characters
};
// The names and codes of sack levels 0..15 and the codes of pack levels 0..6
// before SetPresortLevelNames adjusts them by the kind of presort.
[[nodiscard]] std::array<SackLevelName, kSackLevelCount> InitialSackLevelNames();
[[nodiscard]] std::array<std::string, kPackLevelCount> InitialPackLevelCodes();
// The unit's state between calls.
struct PresortLevelsState {
  std::array<SackLevelName, kSackLevelCount> SackLevelNames = InitialSackLevelNames();
  std::array<std::string, kPackLevelCount> PackLevelCodes = InitialPackLevelCodes();
};
inline PresortLevelsState PresortLevels;

// --- counts -------------------------------------------------------------------------------
enum SecondClassColumn { kAllPieces = 0, kWithoutZipPlus4 = 1, kWithZipPlus4 = 2 };
// Rate categories of Second Class: 0 none of the others, 1 three-digit,
// 2 five-digit, 3 carrier route.
inline constexpr int kRateCategories = 4;
inline constexpr int kZoneCount = 10;
using CategoryCounts = std::array<std::array<std::int32_t, 3>, kRateCategories>;
struct SecondClassCountSet {
  std::array<CategoryCounts, 2> in_county{};  // [split][category][column]
  CategoryCounts outside{};                   // [category][column]
  std::array<std::array<std::int32_t, kZoneCount>, 2> zone{};  // outside-county [split][zone]
  std::array<std::int32_t, 2> same_scf{};
  std::array<std::int32_t, 2> office_in_county{};
  std::array<std::int32_t, 2> office_outside{};
};

// The first and last sack of a presort run and the packs it starts and
// stops at (0 = from the first pack, and no stop).
struct PresortRangeState {
  long first_sack = 1;
  int start_pack = 0;
  long last_sack = LONG_MAX;
  int stop_pack = 0;
};
inline PresortRangeState PresortRange;

struct PresortLabelState {
  std::string class_title;
  // Counters of a copy, read by the documentation.
  std::array<std::int32_t, kSackLevelCount> SacksByLevel{};
  std::array<std::int32_t, kSackLevelCount> PiecesByLevel{};
  SecondClassCountSet SecondClassCounts;
  // The rate tier (1..4) of each sack level for the destination counts.
  std::array<std::uint8_t, kSackLevelCount> DestinationTier{4, 1, 1, 2, 3, 4, 4, 4, 4, 4, 1, 3, 2, 4, 2, 2};
  bool zone_counting = false;         // Second Class: zone and county counts
  bool destination_counting = false;  // Third Class: destination SCF and BMC counts
  // The sack being printed.
  long portion_pieces = 0;
  long piece_index = 0;   // of the piece within its portion, from 0
  bool opens_bmc_group = false;
  // The marker character of the run ('*' when the format has none).
  char marker = '*';
  // Specials the format holds (scanned at the run's start).
  bool has_edge_code = false;
  // Marks of the label being formatted.
  bool marker_mark = false;   // 223
  bool piece_pair = false;    // 35
  bool separator = false;     // 254
  bool stacker_mark = false;  // 240
  bool edge_mark = false;     // 248
  // The last texts of the endorsement, pieces, sack and separator items.
  std::string last_endorsement;
  std::string last_pieces;
  std::string last_sack;
  std::string last_sack_pack;
  std::string last_separator;
  // <list>.NZN: open in the current copy, its lines so far.
  std::string no_zone_file;
  bool no_zone_open = false;
  std::string no_zone_text;
  bool table_damage_reported = false;
};
inline PresortLabelState PresortLabels;

// Start-up: level names as typed in, counters clear, no report open.
void InitPresortLabels();
// For a presort run of function code 5, 6 or 7: the kind of presort, the
// class title and the level names by it; the counts to gather by class.
void SetPresortLevelNames(int function_code, const PresortSummary& summary);
// One sack of the run; false when the order file ended, the range end was
// passed or the run was cancelled.
[[nodiscard]] bool PrintPresortSack();
// The list record of a piece into the record buffer; false (reported once)
// when the pack pointer file points outside the data file.
[[nodiscard]] bool ReadPieceRecord(std::uint32_t record);
// The endorsement of the current record's pack (up to 60 characters).
[[nodiscard]] std::string EndorsementText(int pack_level);
// The five lines of a break label into the next across position.
void PlaceSackBreakLabel(std::string_view level_name, long pieces);
// The no-zone report under the list's base path.
void OpenNoZoneReport();
void CloseNoZoneReport();
void CountSecondClassPiece();
void CountDestinationPiece();
[[nodiscard]] bool IsUniquePrefix(int prefix);
[[nodiscard]] bool IsOfficeZip(std::int32_t zip);
[[nodiscard]] bool IsOriginScf(int prefix);
// The pack level of a portion in its sack: the high nibble, 0 above 6; a
// carrier-route pack in a sack that is not a carrier-route sack is a
// five-digit pack.
[[nodiscard]] int EffectivePackLevel(int pack_level, int sack_level);

// --- what the label run engine calls in a presort run -------------------------------------
// The run's start: counters clear, the marker character, the specials the
// format holds.
void ClearPresortCounters();
// Each copy: counters clear, the sack files opened from their start, the
// no-zone report of a Second Class run; and closed after it.
void OpenPresortCopy();
void ClosePresortCopy();
// The text of a presort special; true when the item is one (`fixed`: a
// sack/pack number, which never closes up).
[[nodiscard]] bool FillPresortSpecial(const DefinitionField& item, std::string& text, bool& fixed);
// The marks in the gap of the label just formatted at start column s.
void WritePresortGapMarks(int s);
// The edge code block of the row (when the format has an edge code).
void WriteEdgeCodeBlock();
// Before a break label: the marker special of the format marks it too.
void ScanLabelMarkers();
// The endorsement of the current piece's pack into the run state.
void ComputePackEndorsement();
// A marker of '#', '*' or 219 replaces every level code by three of it.
void ReplaceLevelCodes(std::uint8_t mark);
// A stack may end at the current piece: more than 4 pieces of its pack remain.
[[nodiscard]] bool StackBreakAllowed();

// A value taken from a postal table that does not fit its table: reported
// once per run (message 144), never used.
void ReportBadTableValue(std::string_view text);
