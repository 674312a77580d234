// Selection criteria and their evaluation: a criterion compares one field of
// the current record (RecordBuffer) with a value by one of nineteen
// operators; a ring of criteria decides whether a record is selected.
//
// A criterion is a record of the definition field shape (106 bytes, a node
// of the selection set's ring in memory, a record of QV86FLD.SEL on disk),
// made from a copy of the layout field it was made on, with these fields:
//   Text          the comparison value in upper case; the number of
//                 characters for operators 12 and 13, the table file name
//                 for 15 and 16
//   Length        CompareLength: the position of the first "*" of the
//                 value, else the field's length (4 for a lookup field)
//   Mask          the operator, 1 to 19
//   FieldType     the layout field's type, or a record header pseudo field
//                 (249-252)
//   RecordOffset  the layout field's place in the record: identifies it
//   SkipMark      Multi: also true when a following field of the same
//                 length holds it
//   AutoAdvance   (byte 93) 1: joined to the next criterion with OR, 0: AND
//   KindFields[1] (byte 96) the layout field's lookup table number
// A range (operator 7) is two consecutive nodes: the first holds the lower
// value and the connector, the second the upper value.
//
// Evaluation goes through the criteria in ring order: a criterion joined
// with OR that holds ends it with true, one joined with AND that fails ends
// it with false, otherwise the next one decides; the last one's result is
// the result. So each connector joins a criterion to everything after it:
// A OR B AND C is A OR (B AND C).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/screen/definitions.h"

using SelectionCriterion = DefinitionField;

enum SelectionOperator : std::uint8_t {
  kSelectEqual = 1,
  kSelectLess = 2,
  kSelectGreater = 3,
  kSelectNotEqual = 4,
  kSelectLessOrEqual = 5,
  kSelectGreaterOrEqual = 6,
  kSelectRange = 7,
  kSelectContains = 8,
  kSelectWithout = 9,
  kSelectHasData = 10,
  kSelectEmpty = 11,
  kSelectLongerThan = 12,
  kSelectShorterThan = 13,
  kSelectSoundsLike = 14,
  kSelectInTable = 15,
  kSelectNotInTable = 16,
  kSelectIncludeHidden = 17,
  kSelectValidUspsZip = 18,
  kSelectNonUsps = 19,
};
inline constexpr int kSelectionOperatorCount = 19;

// What the criteria editor asks for with an operator.
enum class SelectionValueKind : std::uint8_t {
  InField,    // typed into the field itself
  Count,      // a number of characters
  TableFile,  // the table file name
  None,
};

struct SelectionOperatorEntry {
  SelectionOperator Operator;
  std::string_view Display;    // as lists and summaries show it, before the value
  std::string_view Shortcuts;  // the criteria editor's one-key choices
  SelectionValueKind Value;
};
// Indexed by operator - 1.
extern const std::array<SelectionOperatorEntry, kSelectionOperatorCount> kSelectionOperators;
// The entry of an operator, null outside 1 to 19.
[[nodiscard]] const SelectionOperatorEntry* FindSelectionOperator(int op);
// The operator a shortcut key chooses (either case), 0 for none.
[[nodiscard]] int OperatorOfShortcut(char key);

inline constexpr std::size_t kTableItemLength = 20;
// Criteria and table items the program holds at most.
inline constexpr int kMostCriteria = 1000;
inline constexpr int kMostTableItems = 10000;
inline constexpr int kSelectionMemoryMessage = 170;
// The USPS prefix table: 999 16-bit entries, entry n - 1 for prefix n.
inline constexpr std::string_view kUspsPrefixTableFile = "QV.SDT";

// True when the current record passes the ring (true for no ring). Fields
// are read from RecordBuffer; Multi and the ZIP code test use the active
// layout (ActiveLayout()).
[[nodiscard]] bool EvaluateCriteria(const SelectionCriterion* ring);
// Appends a criterion on `layout_field` to the set's ring (value upper-cased,
// CompareLength as above); the node, or null after message 170 "Selection
// Sets have used all memory" when the set holds kMostCriteria nodes.
SelectionCriterion* NewCriterion(DefinitionHeader& set, const DefinitionField& layout_field, int op,
                                 std::string_view value, bool multi, bool or_connector);
// A range: the lower and the upper node.
SelectionCriterion* NewRangeCriterion(DefinitionHeader& set, const DefinitionField& layout_field,
                                      std::string_view low, std::string_view high, bool multi, bool or_connector);
// The display line of a criterion of the set: the field's label (or
// "[Field nnn]") padded with "_" to 15, the operator with its value,
// " Multi", and " or" / " and" unless it is the last criterion.
[[nodiscard]] std::string CriterionText(const DefinitionHeader& set, const SelectionCriterion* criterion);
// The criterion after `criterion` in the set (a range counts as one); null
// after the last.
[[nodiscard]] const SelectionCriterion* NextCriterion(const DefinitionHeader& set, const SelectionCriterion* criterion);

// The table set: read from the file named by the ring's first criterion
// with operator 15 or 16 (a missing file: a short beep and an empty table);
// every blank-separated word of it, upper-cased, is an item; "LOW-HIGH" is a
// range. Loaded when first needed, kept until EmptyTableSet.
void LoadTableSet(const SelectionCriterion* ring);
void EmptyTableSet();
// Whether the text matches an item (an item matches the text's first
// characters, as many as it has; a range holds when those characters are
// not below the low part nor above the high part); negated when !wanted.
[[nodiscard]] bool InTableSet(std::string_view text, bool wanted);
// The current record's ZIP code (the layout's first ZIP field) is five
// digits whose 3-digit prefix QV.SDT marks as in use. QV.SDT is read once;
// a missing or short table ends the program through the run-time error
// handler.
[[nodiscard]] bool IsValidUspsZip();
void ReleaseUspsPrefixTable();
// The record header's added (251) or changed (252) date as year-month-day
// digits ("940305"); six blanks for no date.
[[nodiscard]] std::string SelectionDateText(std::uint8_t field_type);
