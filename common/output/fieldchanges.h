// Field substitution while labels print: the operator marks fields of the
// list's record screen, with constants typed into them (every printed record
// gets those values) or, in a presort run, with one of seven computed values
// (sequence insertion). After each record's labels the marked fields are
// written into the record and the record is written back.
//
// The marks live here, apart from the screen's field records. A rewritten
// record whose index keys changed has its index entries brought up to date
// when the run ends (FinishFieldChanges), so the walk of a run in index
// order never meets a record twice.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/listdata/btree.h"
#include "common/listdata/datafile.h"
#include "common/screen/definitions.h"

// The computed values of sequence insertion, in the order of F3 to F9.
enum class ComputedValue : std::uint8_t {
  SequenceNumber = 0,
  Endorsement = 1,
  SackMark = 2,
  PackMark = 3,
  SackPackNumber = 4,
  ZipPlus4Dp = 5,
  Zone = 6,
};
inline constexpr int kComputedValueCount = 7;
// The names a marked field shows in its place.
inline constexpr std::array<std::string_view, kComputedValueCount> kComputedValueNames = {
    "Seq #", "Endorsement", "SCK", "PCK", "SCK/PCK #", "ZIP+4 DP", "ZONE"};

inline constexpr int kConstantMarkKeyBar = 19;
inline constexpr int kSequenceMarkKeyBar = 70;

struct FieldMark {
  DefinitionField* field = nullptr;
  bool computed = false;
  ComputedValue kind = ComputedValue::SequenceNumber;
};

struct FieldChangeState {
  std::vector<FieldMark> marks;
  bool marks_present = false;
  bool sequence_mode = false;
  std::uint32_t counter = 1;
  std::uint16_t today = 0;  // packed DOS date
  // The constants as they stand in a record.
  std::array<std::uint8_t, kRecordBufferSize> replacement{};
  // Records rewritten during the run whose keys may have changed: the index
  // keys each had before its first change.
  std::map<std::uint32_t, std::array<std::string, kIndexSlots>> keys_before;
};
inline FieldChangeState FieldChanges;

// Start-up: no marks, counter 1, sequence mode off.
void InitFieldChanges();
// Sequence insertion on (the counter starts at 1) or off; off drops the marks.
void SetSequenceInsertion(bool on);

// The marking dialog over the record screen. In batch mode the marks come
// from the script's variables instead. False when the operator cancelled
// (F10 and "Y"): no marks, and the pending run is not to be started.
[[nodiscard]] bool MarkFieldsForChange(std::string_view window_title, std::string_view help_name);
// Batch marks: every script variable whose value is reference "-" constant;
// the reference is a field number or the start of a field's name.
void MarkFieldsFromScript();
// The same for the given values (reference "-" constant each).
void MarkFieldsFromValues(std::span<const std::string> values);

// The value a computed mark writes into a field of `length` characters.
[[nodiscard]] std::string ComputedFieldValue(ComputedValue kind, int length);
// After a record's labels: the marked fields into RecordBuffer, the change
// code and date when the layout keeps history, the record written back.
void ApplyFieldChanges();
// The end of a run: the index entries of the rewritten records follow
// their new keys.
void FinishFieldChanges();
