// OV-DISTR, the distribution report: how many records of the active list
// fall under each value of a key, in the order of a processing sequence,
// with subtotals per break level and a grand total.
//
// The key is the start of the index key, the fields of a user-defined sort,
// or, in the SCF and BMC orders, the name of the SCF or BMC that serves the
// record's 3-digit ZIP prefix: OV-BLKTB.D (31-byte records, record n the
// text for prefix n, the name before its first "/") and M122_63S.TBL (a
// text file, line n the name of BMC n).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/listdata/sequence.h"

namespace postal {

inline constexpr std::string_view kScfNameFile = "OV-BLKTB.D";
inline constexpr std::string_view kBmcNameFile = "M122_63S.TBL";
inline constexpr int kScfNameRecordSize = 31;
inline constexpr int kPostalNameWidth = 30;
inline constexpr int kMostBreakLevels = kMostSortSegments;
inline constexpr int kMostDistributionKey = 80;

// One break level: where its part of the key starts (from 0) and how wide
// its own field is, and the records counted under its current part.
struct BreakLevel {
  int Start = 0;
  int Width = 0;
  long Count = 0;
};

// The report's settings (kept for "Print Report Again") and its running
// state.
struct DistributionState {
  bool Reported = false;  // a report was printed in this run of the program
  int Slot = 0;
  std::uint8_t PostalOrder = kNoPostalOrder;
  bool UserSort = false;
  int KeyWidth = 0;
  // Levels 1 to LevelCount (index 0 unused).
  std::array<BreakLevel, kMostBreakLevels + 1> Levels{};
  int LevelCount = 0;
  std::string BreakHeader;
  bool Subtotals = false;
  bool SingleColumn = false;
  int ColumnWidth = 20;
  int PageWidth = 80;
  char Separator = '|';
  std::vector<std::string> Heading;

  // The run.
  std::string PreviousKey;
  long KeyCount = 0;
  long RecordCount = 0;
  std::string Line;  // key entries collected for the next line
  std::vector<std::string> BmcNames;
};
inline DistributionState Distribution;

// The program body: menu 61 (help, the report, leave) until leave, then
// back to OV-MAIN.
[[noreturn]] void DistributionMain();
// One report run (the questions, the count and the printout).
void PrintDistributionReport();
// The levels and the break header of the chosen order and key width.
void BuildBreakLevels();
// The key of the record in RecordBuffer (cut to the key width, or 30 in the
// postal orders).
[[nodiscard]] std::string MakeDistributionKey();
// Part i of a key: its first (start + width of level i) characters.
[[nodiscard]] std::string LevelPart(std::string_view key, int level);
// Adds a key entry to the line (and prints the line when the next column
// would not fit).
void PrintKeyLine(std::string_view key, long count);
// The subtotals that `key` (the new one) closes, with the count of the key
// before it.
void PrintDistributionSubtotals(std::string_view key);
// "\" at the start of every level from the last down to level 2 that the
// key reaches.
[[nodiscard]] std::string InsertBackslashes(std::string_view key);
// The heading: title, rule, column header, rule.
void MakeReportHeading();
// Opens the name table of the postal order and sets the column width and
// the heading.
void OpenNameTable();
// The SCF name of a prefix from OV-BLKTB.D (empty when it has none).
[[nodiscard]] std::string ReadTableName(int prefix);
// Reads M122_63S.TBL into Distribution.BmcNames (line n is BMC n).
void LoadBmcNames();
// The header of a user sort: the field labels, each without trailing "_",
// joined by "\".
[[nodiscard]] std::string SortFieldHeader(const SortKeyDefinition& key);

}  // namespace postal
