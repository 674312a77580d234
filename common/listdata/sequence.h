// The processing sequence: the order in which a program walks the active
// list for output (labels, reports, forms, merge, export, distribution
// reports), the range of positions in that order, and the reading of the
// records one by one with the selection applied.
//
// Orders: record number order; one of the list's indexes (<list>.ID1 to
// .ID3) ascending or descending; a user-defined sort over up to five fields;
// the postal discount order (SCF or BMC of the 3-digit ZIP prefix). The two
// sorted orders run the external sort (extsort.h) over the range and the
// selection and leave the order in <list>.SRT, a file of 32-bit
// little-endian record numbers without a header, which a later run can
// reuse ("Previous Sort"). docs/formats/sort-order-file.md describes it.
//
// Equal sort keys keep record-number order, and dates in sort keys compare
// by their full year.
//
// The selection unit is reached through SequenceHooks (its dialog, its
// test of a record, its counters and its name on the status row), each with
// a sound default while that unit has not installed itself; the one-line
// prompt goes through a hook too, so that tests can answer it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/definitions.h"

inline constexpr std::string_view kSortOrderExtension = ".SRT";
inline constexpr std::string_view kPackPointerExtension = ".PPF";
inline constexpr std::string_view kScfTranslationFile = "QVXLATE.SCF";
inline constexpr std::string_view kBmcTranslationFile = "QVXLATE.BMC";

// --- the sequence state -----------------------------------------------------------
// SequenceChoice: 0 record number order; 1 to n index n of the list; n + 1
// user-defined sort; n + 2 postal discount order; 10 previous sort; -1
// cancelled.
inline constexpr int kRecordNumberChoice = 0;
inline constexpr int kPreviousSortChoice = 10;
inline constexpr int kSequenceCancelled = -1;

enum PostalOrderKind : std::uint8_t { kNoPostalOrder = 0, kScfOrder = 1, kBmcOrder = 2 };


// The row the selection and sequence names stand on, and their columns.
inline constexpr int kSequenceNameRow = 23;
inline constexpr int kSelectionNameColumn = 2;
inline constexpr int kSequenceNameColumn = 32;
inline constexpr int kSequenceNameWidth = 29;

// --- the user sort key ---------------------------------------------------------------
inline constexpr int kMostSortSegments = 5;
inline constexpr int kSortKeyPositions = 40;
inline constexpr std::size_t kSortFieldLabelLength = 10;
// The record number pseudo field's place in the key, and a lookup field's
// (its code).
inline constexpr int kRecordNumberKeyLength = 8;
inline constexpr int kLookupKeyLength = 4;
// A date's place in the key: four-digit year, month, day ("19991231").
inline constexpr int kFullDateKeyLength = 8;

struct SortKeySegment {
  std::string FieldLabel;         // string[10]
  std::uint8_t KeyPosition = 1;   // where the segment starts in the key, from 1
  std::int16_t RecordOffset = 0;  // the field's position in the record, from 1
  std::uint8_t Length = 0;        // characters the segment takes in the key
  std::uint8_t FieldType = 0;     // FieldType, or a pseudo field 249-252
  std::uint8_t FieldLength = 0;   // the whole field (a delivery address is read whole)
};
struct SortKeyDefinition {
  std::array<SortKeySegment, kMostSortSegments> Segments{};
  int SegmentCount = 0;
  int KeyLength = 0;  // the sum of the segment lengths
};
inline constexpr int kPostalKeyLength = 3;

// The 40 key positions of the definition screen: which field each holds
// (null: none).
using SortKeyPositions = std::array<const DefinitionField*, kSortKeyPositions>;
// Reads the positions from left to right: each run of positions holding one
// field becomes a segment (at most 5; further runs are ignored) whose length
// is the run, but not more than the field's length (record number 8, lookup
// 4) except for the two date pseudo fields; the segments are packed one
// after the other. A date field takes two characters more in the key than
// on the ruler: its year is written with four digits.
[[nodiscard]] SortKeyDefinition BuildSortKeySegments(const SortKeyPositions& positions,
                                                     const DefinitionHeader& screen);
// The key of the record in RecordBuffer (record number n) under the user
// key: record number right-aligned; dates as "YYYYMMDD"; a delivery address
// upper-cased without its house number, "|" in front of a post-office box;
// any other field its bytes, date fields with the year in four digits.
// Each value is cut or blank-padded to its segment; the key is upper-cased
// and control characters become blanks.
[[nodiscard]] std::string UserSortKeyOfRecord(const SortKeyDefinition& key, std::uint32_t record_number);

// --- the ZIP translation tables -------------------------------------------------------
// One record of 999 16-bit codes each. QVXLATE.SCF holds entry n - 1 for
// prefix n, like every prefix table; QVXLATE.BMC holds entry n for prefix n
// (prefixes 0 to 998).
inline constexpr std::size_t kPrefixTableEntries = 999;
inline constexpr std::size_t kPrefixTableBytes = kPrefixTableEntries * 2;
using ZipTranslationTable = std::array<std::int16_t, kPrefixTableEntries>;
struct ZipTranslationTables {
  ZipTranslationTable Scf{};
  ZipTranslationTable Bmc{};
  bool Loaded = false;  // both read
};
// The count areas the distribution totals of Third Class runs use: 473
// rows (SCF codes) and 31 rows (BMC codes) of four 32-bit counts, zeroed
// by LoadZipTranslationTables when asked.
inline constexpr std::size_t kScfCountRows = 473;
inline constexpr std::size_t kBmcCountRows = 31;
using DestinationCountRow = std::array<std::int32_t, 4>;

// The code of a prefix (-1 when the prefix has none in the table's shape:
// SCF 1 to 999, BMC 0 to 998).
[[nodiscard]] int ScfCodeOfPrefix(const ZipTranslationTables& tables, int prefix);
[[nodiscard]] int BmcCodeOfPrefix(const ZipTranslationTables& tables, int prefix);
// A table from the bytes of its file (at least 1998 bytes, little-endian);
// false for a shorter file.
[[nodiscard]] bool DecodeZipTranslationTable(std::string_view bytes, ZipTranslationTable& table);
// Reads both files from the current directory; the loaded flag is set only
// when both were read. `with_counts` also makes the zeroed count areas.
// Returns the flag.
bool LoadZipTranslationTables(bool with_counts);
// The 3-character key of the postal discount order for ZIP prefix p: the
// table's code right-aligned; a code of 0 becomes p itself with its first
// character raised by 10 (so that such prefixes sort after every code);
// ":::" for a prefix outside the table or a code that is not 0 to 999.
// Without tables every prefix gets the code-0 form.
[[nodiscard]] std::string PostalDiscountKey(const ZipTranslationTables& tables, std::uint8_t order, int prefix);

// --- the seams ---------------------------------------------------------------------------
// The selection unit and the one-line prompt, called through these. A null
// hook takes the default noted.
struct SequenceHookTable {
  // The selection dialog; false when cancelled. Default: no selection.
  bool (*RunSelectionDialog)() = nullptr;
  // Whether the record in RecordBuffer passes the selection in force.
  // Default: an active record passes; hidden and deleted records do not.
  bool (*RecordPassesSelection)() = nullptr;
  // Clears the selection's sample and output counters (a sequence begins).
  void (*BeginSelectionCounts)() = nullptr;
  // Writes the selection name on the status row. Default: "No Selectivity".
  void (*ShowSelectionName)() = nullptr;
  // The one-line prompt: help name, text, input width, default; false for
  // F10. Default: PromptLine of the record entry unit.
  bool (*PromptLine)(std::string_view help_name, std::string_view text, int width, std::string_view default_text,
                     std::string& answer) = nullptr;
};
// The default test of RecordPassesSelection.
[[nodiscard]] bool RecordIsActive();

// The unit's state between calls.
struct SequenceState {
  int SequenceChoice = kRecordNumberChoice;
  bool SequenceByIndex = false;  // the order is index SequenceChoice
  bool UseSortFile = false;      // the order comes from <list>.SRT
  bool Descending = false;
  std::uint8_t PostalOrder = kNoPostalOrder;
  // Set by the label program when labels follow a presort: the order is the
  // pack pointer file <list>.PPF, which the label engine reads itself.
  bool PresortOrder = false;
  // Positions in the chosen order, from 1.
  std::uint32_t RangeStart = 1;
  std::uint32_t RangeEnd = 0;
  // The record last read is CurrentRecordNumber (datafile.h); in index
  // order its key is CurrentIndexKey (the distribution report counts by it).
  std::string CurrentIndexKey;

  // The key last defined in this run (a batch run sorts by it too).
  SortKeyDefinition UserSortKey;
  // Bytes of the sort key of the chosen order: the user key's, or 3 for the
  // postal discount order.
  int SortKeyLength = 0;

  // Read by LoadZipTranslationTables, with the count areas when asked.
  ZipTranslationTables ZipTables;
  std::vector<DestinationCountRow> ScfDestinationTotals;
  std::vector<DestinationCountRow> BmcDestinationTotals;

  // Set by the higher layers.
  SequenceHookTable SequenceHooks;
};
inline SequenceState Sequence;

// --- the interfaces -------------------------------------------------------------------------
// Program start: record number order, all flags clear.
void ResetSequence();
// Offers to reuse <list>.SRT (message 156 with `name`), except for a
// presort function code (5 to 8) or in a batch run. Y: the previous sort
// (choice 10) with the count; N: the file is deleted, record number order.
void OfferPreviousSort(std::string_view name);
// Menu, selection dialog, range and, for the sorted orders, the sort;
// SequenceChoice -1 when cancelled. `distribution_report`: choosing record
// number order only beeps.
void ChooseProcessingSequence(bool distribution_report = false);
// Records of the chosen order (also the default RangeEnd): entries of the
// pack pointer or sort file, live records minus hidden ones in index order,
// every record slot of the data file in record number order.
[[nodiscard]] std::uint32_t CountRecordsInSequence();
// Asks the range (or takes RANGE of a batch step): RangeStart and RangeEnd.
void AskRecordRange();
// The range from the batch RANGE text and the count: "ALL" is 1 to count;
// "a-b", "a-" or "a"; a start outside 1..count gives 1 to count; an end
// above the count or below the start gives the count.
void RangeFromBatchText(std::string_view text, std::uint32_t count, std::uint32_t& start, std::uint32_t& end);
// Opens what the order reads (index, sort file, record reader) and clears
// the selection counters; false when it cannot be opened.
bool BeginSequence();
// Reads the record of `position` (the caller counts from RangeStart):
// true at the end of the sequence; otherwise the record is in RecordBuffer,
// CurrentRecordNumber is set and `skip` tells that it failed the selection.
// In presort order nothing is read and the sequence goes on.
[[nodiscard]] bool NextRecordInSequence(std::uint32_t position, bool& skip);
void EndSequence();
// The selection name and the sequence name on the status row.
void ShowSequenceName();
// The items of the sequence menu: "Record Number Sequence", each index's
// description + " Sequence", "User Defined Sequence" and, when the layout
// has a ZIP field, "Postal Discount Order".
[[nodiscard]] std::vector<std::string> SequenceMenuItems();
// The name of the chosen sequence as ShowSequenceName writes it (empty for
// the postal discount order, which keeps the last text).
[[nodiscard]] std::string SequenceName();
// The user sort key definition screen ("Specify Field(s) To Sequence By");
// false when cancelled or the key is empty.
bool DefineUserSortKey();
// The sorted orders: sorts the range through the selection into <list>.SRT.
// The number of records written; 0 and SequenceChoice -1 when cancelled,
// failed or empty.
std::uint32_t RunUserSort();
// The host of the sort: the data file name and base path of the active list.
[[nodiscard]] std::string SortOrderFileName();
