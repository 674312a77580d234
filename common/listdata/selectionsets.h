// Selection sets, sampling and the selection dialog.
//
// Before a list is walked for output the operator chooses no selection, a
// saved set of the list's layout, several saved sets joined with AND/OR, or
// a new set typed on the list's record screen. A set holds criteria
// (selection.h) and may add sampling (every Nth record, all but every Nth,
// a random 1 of N) and a most number of records output. Sets are
// definition records of QV86.SEL (header) and QV86FLD.SEL (criteria).
//
// Kind fields of a set's header:
//   +31  int32  OutputLimit     most records output, 0 none
//   +60  byte   IncludesHidden  "Y" when a criterion includes hidden records
//   +117 int16  LayoutNumber    the layout the set belongs to
//   +120 int16  SampleEvery     N; negative: random 1 of -N
//   +122 byte   SampleAllBut    1: all but every Nth
//   +123 byte   SamplingOn      1: sampling applies
//   +124 byte   LimitsOn        1: sampling or a limit was set
// The set's name is its Title, at most 30 characters, so the kind fields
// at 31 to 60 lie behind it. docs/formats/selection-sets.md has the bytes.
//
// The entry point of every program that walks a list for output is
// RunSelectionDialog (the processing sequence calls it through its hooks,
// which InitSelection installs); RecordPassesSelection then decides for
// each record read whether it is output.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/config.h"
#include "common/screen/definitions.h"

inline constexpr FilePairNames kSelectionFiles{"QV86.SEL", "QV86FLD.SEL"};
inline constexpr int kMostSelectionSets = 150;
inline constexpr int kMostJoinedSets = 20;
inline constexpr std::int32_t kNoOutputLimit = 0x7FFFFFFF;
inline constexpr std::size_t kSelectionNameLength = 30;
inline constexpr std::string_view kNoSelectivityText = "No Selectivity";
inline constexpr std::string_view kTemporarySetName = "Temporary Selection Set";
inline constexpr std::string_view kMultipleSetName = "Multiple";

// --- kind fields of a set's header -----------------------------------------------------
[[nodiscard]] std::int32_t SelectionOutputLimit(const DefinitionHeader& set);
void SetSelectionOutputLimit(DefinitionHeader& set, std::int32_t limit);
[[nodiscard]] bool SelectionIncludesHidden(const DefinitionHeader& set);
void SetSelectionIncludesHidden(DefinitionHeader& set, bool on);
[[nodiscard]] std::int16_t SelectionSampleEvery(const DefinitionHeader& set);
[[nodiscard]] bool SelectionSampleAllBut(const DefinitionHeader& set);
[[nodiscard]] bool SelectionSamplingOn(const DefinitionHeader& set);
[[nodiscard]] bool SelectionLimitsOn(const DefinitionHeader& set);
// Sampling of a set: every Nth (all_but false), all but every Nth, or a
// random 1 of N (random true: SampleEvery becomes -N). N of 0 turns the
// sampling off. Any sampling sets LimitsOn.
void SetSelectionSampling(DefinitionHeader& set, int n, bool all_but, bool random);

// --- the selection in force ------------------------------------------------------------
enum class SetConnector : std::uint8_t { Or = 2, And = 3 };  // the choices of screen 11

struct JoinedSet {
  DefinitionHeader Set;                    // header and criteria ring
  int Record = -1;                         // in QV86.SEL
  SetConnector Connector = SetConnector::Or;  // joins it to the sets before it
};

struct SelectionState {
  bool Active = false;                     // criteria, several sets or limits in force
  DefinitionHeader Set;                    // the current set: header and criteria ring
  int SetRecord = -1;                      // its record in QV86.SEL, -1 none
  std::string Name;                        // what ShowSelectionName writes
  bool SelectHidden = false;               // hidden records pass
  std::int32_t Limit = kNoOutputLimit;     // records output at most
  std::int32_t SampleCounter = 0;
  std::int32_t OutputCounter = 0;
  std::vector<JoinedSet> Joined;           // two or more sets chosen together
};
inline SelectionState Selection;
// The unit's state between calls.
struct SelectionOptionsState {
  // The report program's tools toggle: hidden records pass too.
  bool ShowHiddenRecords = false;
  // The pseudo-random generator of random sampling; RunSelectionDialog seeds
  // it from the time of day, tests with a fixed seed.
  std::minstd_rand SamplingRandom{1};
};
inline SelectionOptionsState SelectionOptions;
void SeedSelectionRandom(std::uint32_t seed);

// Unit start-up: the set files are QV86.SEL / QV86FLD.SEL by their plain
// names (shown on status row 23), no selection, and the processing
// sequence's selection hooks lead here.
void InitSelection();
// Frees the rings, forgets the sets and the limits, empties the table set.
void ClearSelection();
// Sample and output counters back to 0 (a sequence begins); the hidden
// marks of a table list are read afresh.
void ResetSelectionCounters();
// Makes the set the selection in force: SelectHidden from IncludesHidden,
// the limit from OutputLimit (0 or less: none). Takes over the ring.
void UseSelectionSet(DefinitionHeader&& set, int record, std::string_view name);
// Makes two or more sets the selection in force ("Multiple"): the first
// set's connector is not used; SelectHidden when any set includes hidden
// records.
void UseJoinedSets(std::vector<JoinedSet>&& sets);

// Whether the current record (RecordBuffer, CurrentRecordNumber) is output:
// its status (an active record passes; a hidden one only with SelectHidden
// or ShowHiddenRecords; a deleted one never), then the criteria, the
// sampling and the limit.
[[nodiscard]] bool RecordPassesSelection();
// The sampling step alone, for a record that passed the criteria.
[[nodiscard]] bool SampleRecord();
// The selection name or "No Selectivity", centred in 29 columns at column
// 2 of row 23.
void ShowSelectionName();

// --- the set files ---------------------------------------------------------------------
struct SelectionSetEntry {
  std::string Name;
  int Record = 0;
};
// The sets of a layout that are not deleted, in name order (equal names in
// record order), at most 150. QV86.SEL is made when missing.
[[nodiscard]] std::vector<SelectionSetEntry> ReadSelectionDirectory(int layout_number);
// Reads set `record` with its criteria; false when it cannot be read whole.
[[nodiscard]] bool LoadSelectionSet(int record, DefinitionHeader& set);
// Writes the set (record < 0 appends; `record` then names the record used).
// No criteria: message 133 and nothing written (false). A file error ends
// the program through the run-time error handler.
[[nodiscard]] bool SaveSelectionSet(DefinitionHeader& set, int& record);
// Marks the set deleted; false when it cannot be read.
[[nodiscard]] bool DeleteSelectionSet(int record);
// The set of the directory whose upper-cased name equals the text (only
// the part before a "*" of the text compared with the name's start); -1 when
// none. Index into `sets`.
[[nodiscard]] int SearchSelectionSets(const std::vector<SelectionSetEntry>& sets, std::string_view text);
// The batch choice of a set: "0" or empty none; a number n the nth set of
// the directory (none when there are fewer); any other text searched as
// above. The directory index, -1 for none.
[[nodiscard]] int BatchSelectionChoice(const std::vector<SelectionSetEntry>& sets, std::string_view value);

// --- the dialog ------------------------------------------------------------------------
// The selection dialog of every program that walks a list for output:
// clears the previous selection, adds the record header pseudo fields to
// the list's record screen (RecordScreen), runs the directory of sets
// (again after a set was saved from the criteria editor), removes the pseudo
// fields, loads the chosen set and puts the selection in force; the random
// generator is seeded from the time of day. In a batch script the set comes
// from the SELECT value instead. False when the operator cancelled
// (RunCancelled is set then).
[[nodiscard]] bool RunSelectionDialog();
// The criteria of the selection in force, on the screen ("Selection
// Criteria Specification") or printed on the default output slot.
void ShowSelectionSummary(bool on_printer);
// The summary lines of a set after the title lines: limit, sampling and
// one line per criterion, each after 8 blanks.
[[nodiscard]] std::vector<std::string> SelectionSummaryLines(const DefinitionHeader& set);
