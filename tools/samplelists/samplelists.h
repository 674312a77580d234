// orv-samplelists: the files a new installation starts from, made at build
// time from the tables in data/samplelists: the list directory QV-DIR.3 with
// the two demonstration lists, their data and index files, the layouts
// (QV86.LAY / QV86FLD.LAY) and label formats (QV86.LAB / QV86FLD.LAB),
// ORVNDA.CFG and the start screen QV-CMPTR.SCR.
//
// The lists are written with the suite's own list routines (data file,
// field values, index keys, definition records), on a drive C: that the
// tool maps to the output folder, so the programs read exactly what they
// would have written themselves.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/listdata/directory.h"
#include "common/listdata/sampleentries.h"
#include "common/listdata/fieldtypes.h"
#include "common/screen/definitions.h"

// --- the tables ------------------------------------------------------------------
struct Place {
  std::string Zip;    // five digits, or a foreign postcode
  std::string State;  // two letters
  std::string City;
};
// One line of the mailing plan: names for a ZIP code, dealt over routes.
struct PlanLine {
  std::string Zip;
  std::vector<std::string> Routes;
  int Names = 0;
};
struct SampleTables {
  std::vector<std::string> FirstNames, LastNames, Streets, StreetTypes, Companies, JobTitles;
  std::vector<Place> Places, Foreign;
  std::vector<PlanLine> Plan;
  int ResidualNames = 0;
  int ForeignNames = 0;
};
// Reads the tables of `folder`; false with `problem` ("file:line: what").
[[nodiscard]] bool ReadSampleTables(const std::string& folder, SampleTables& tables, std::string& problem);
// "C001-C004" as its four routes; a single route as itself; empty when the
// text is neither.
[[nodiscard]] std::vector<std::string> ExpandRouteRange(std::string_view text);

// --- the sample values -------------------------------------------------------------
// A fixed pseudo-random sequence (a 32-bit linear congruential generator),
// so the same tables always make the same lists.
struct SampleSequence {
  std::uint32_t State = 1;
};
[[nodiscard]] std::uint32_t NextSample(SampleSequence& sequence);
// 0 .. n - 1 (0 for n below 1).
[[nodiscard]] int SampleBelow(SampleSequence& sequence, int n);
template <typename T>
[[nodiscard]] const T& PickSample(SampleSequence& sequence, const std::vector<T>& items) {
  return items[static_cast<std::size_t>(SampleBelow(sequence, static_cast<int>(items.size())))];
}

// The field values of one list record, in layout order (shown form: dates
// MMDDYY).
using SampleRecord = std::vector<std::string>;
[[nodiscard]] std::vector<SampleRecord> MakePresortRecords(const SampleTables& tables);
[[nodiscard]] std::vector<SampleRecord> MakeMaintenanceRecords(const SampleTables& tables);

// --- layouts and label formats --------------------------------------------------------
struct SampleField {
  std::string_view Caption;
  FieldType Type;
  std::uint8_t Length;
};
struct SampleLayout {
  std::string_view Title;
  bool HistoryOn;
  std::span<const SampleField> Fields;
};
// The layouts of QV86.LAY in record order; the presort list uses record 6,
// the maintenance list record 1.
[[nodiscard]] std::span<const SampleLayout> SampleLayouts();
// (kPresortLayout, kMaintenanceLayout and kPresortLabel: sampleentries.h)
// The record length of a layout: the 10-byte record header and its fields.
[[nodiscard]] int SampleRecordLength(const SampleLayout& layout);
// The layout as a definition: header and a ring of prompt labels and input
// fields (the caller frees the ring).
[[nodiscard]] DefinitionHeader BuildLayoutDefinition(const SampleLayout& layout);

// One list field on a label: input field n (from 1) of the layout at a
// column and row of the label.
struct SampleLabelItem {
  int Field;
  int Column;
  int Row;
};
struct SampleLabel {
  std::string_view Title;
  int Layout;
  int Width;       // columns
  int Lines;
  int Across;
  int Gap;         // blank columns at each label's right end
  std::span<const SampleLabelItem> Items;
};
// The label formats of QV86.LAB in record order.
[[nodiscard]] std::span<const SampleLabel> SampleLabels();
// The format as a definition of the label kind.
[[nodiscard]] DefinitionHeader BuildLabelDefinition(const SampleLabel& label, const DefinitionHeader& layout);

// --- writing an installation's files ----------------------------------------------------
// Writes every file into `folder` (made when missing), each through a new
// name renamed over the old one; `start_screen` is the source of
// QV-CMPTR.SCR. False with `problem` on an error.
[[nodiscard]] bool WriteSampleInstallation(const SampleTables& tables, const std::string& start_screen,
                                           const std::string& folder, std::string& problem);

// --- the start screen --------------------------------------------------------------------
inline constexpr std::size_t kStartScreenSize = 4000;
// Compiles start-screen.txt into the 4000-byte image; false with `problem`.
[[nodiscard]] bool CompileStartScreen(const std::string& source, std::vector<std::uint8_t>& image,
                                      std::string& problem);
