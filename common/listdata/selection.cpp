/*
 * Decides whether the current list record meets a set of selection criteria, and builds and words
 * those criteria. A criterion is a copy of a layout field linked into a ring, with the operator,
 * value and connector stored in members of that field. EvaluateCriteria walks the ring; for each
 * criterion the record's text and the value are brought into one form and compared, or the record
 * is checked against a table file or the USPS prefixes. Table words and prefixes are read at first
 * need and kept between records, so a changed table criterion needs EmptyTableSet before the next
 * evaluation.
 */
#include "common/listdata/selection.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/listdata/fields.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/screen/dates.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/records.h"
#include "common/screen/strings.h"
#include "platform/dos.h"

// FindSelectionOperator takes the entry at operator code minus 1, so the entries must stand in
// code order from 1 without gaps. Each character of the third column is a key of its own: both "="
// and "A" choose the first operator. Wildcards are applied just to the InField kind.
const std::array<SelectionOperatorEntry, kSelectionOperatorCount> kSelectionOperators = {{
    {kSelectEqual, "  =   (", "=A", SelectionValueKind::InField},
    {kSelectLess, "  <   (", "<B", SelectionValueKind::InField},
    {kSelectGreater, "  >   (", ">C", SelectionValueKind::InField},
    {kSelectNotEqual, "  <>  (", "/D", SelectionValueKind::InField},
    {kSelectLessOrEqual, "  <=  (", "{E", SelectionValueKind::InField},
    {kSelectGreaterOrEqual, "  >=  (", "}F", SelectionValueKind::InField},
    {kSelectRange, " From (", "RG", SelectionValueKind::InField},
    {kSelectContains, "  contains (", "H", SelectionValueKind::InField},
    {kSelectWithout, "  without (", "I", SelectionValueKind::InField},
    {kSelectHasData, "  Contains data ", "J", SelectionValueKind::None},
    {kSelectEmpty, "  Field is empty", "0K", SelectionValueKind::None},
    {kSelectLongerThan, "  longer than (", "L", SelectionValueKind::Count},
    {kSelectShorterThan, "  Shorter than (", "M", SelectionValueKind::Count},
    {kSelectSoundsLike, "  Sounds Like (", "N", SelectionValueKind::InField},
    {kSelectInTable, "  In the Table set (", "", SelectionValueKind::TableFile},
    {kSelectNotInTable, "  Not In the Table set (", "", SelectionValueKind::TableFile},
    {kSelectIncludeHidden, "Include Hidden Records", "", SelectionValueKind::None},
    {kSelectValidUspsZip, "Include All Valid USPS ZIP Codes", "", SelectionValueKind::None},
    {kSelectNonUsps, "Include Non-USPS Records", "", SelectionValueKind::None},
}};

namespace {

constexpr std::string_view kThruText = " Thru (";
constexpr std::string_view kCriteriaMemoryText = "Selection Sets have used all memory";
constexpr std::string_view kTableMemoryText = "Table Set has used all memory";
constexpr int kLabelWidth = 15;
constexpr int kRecordNumberWidth = 8;
constexpr std::size_t kZipDigits = 5;
// One entry for each three-digit ZIP prefix from 001 to 999; 000 has none, so prefix p is at index
// p - 1.
constexpr std::size_t kPrefixEntries = 999;

std::vector<std::string> table_items;
// Tells a set that was read and came out empty from one not read yet; without it a bad table file
// would be tried again, with a beep, for every record.
bool table_loaded = false;
std::optional<std::vector<std::uint16_t>> usps_prefixes;

// Members of the field descriptor serve a second purpose in a criterion: Mask holds the operator,
// AutoAdvance the "or" connector, SkipMark the Multi mark and Text the value.
int OperatorOf(const SelectionCriterion& c) { return c.Mask; }
bool JoinedByOr(const SelectionCriterion& c) { return c.AutoAdvance != 0; }
bool ValueInField(int op) {
  const SelectionOperatorEntry* entry = FindSelectionOperator(op);
  return entry != nullptr && entry->Value == SelectionValueKind::InField;
}
bool IsDateType(std::uint8_t type) {
  const FieldType t = FieldTypeFromCode(type);
  return t == FieldType::DateField || t == FieldType::AddedDateField || t == FieldType::ChangedDateField;
}
bool IsNumericType(std::uint8_t type) {
  const FieldType t = FieldTypeFromCode(type);
  return t == FieldType::NumericField || t == FieldType::CalculatedField;
}

// The upper node of a range that starts at `node`; the node itself for a
// range whose upper node is missing (the ring ends there).
const SelectionCriterion* RangeUpper(const SelectionCriterion* first, const SelectionCriterion* node) {
  const SelectionCriterion* next = node->Next;
  return next != nullptr && next != first ? next : node;
}

// The node after a criterion (a range's two nodes count as one); null at the end.
const SelectionCriterion* AfterCriterion(const SelectionCriterion* first, const SelectionCriterion* node) {
  const SelectionCriterion* next = node->Next;
  // Steps over the upper node, which carries the range operator too and would otherwise be
  // evaluated as a range of its own.
  if (OperatorOf(*node) == kSelectRange && next != nullptr && next != first) next = next->Next;
  return next == nullptr || next == first ? nullptr : next;
}

// --- what is compared ------------------------------------------------------------

// The record's text of the field the descriptor names, as selection compares
// it: upper case, dates year first, record numbers right-aligned.
std::string RecordTextFor(const SelectionCriterion& descriptor) {
  const FieldType type = FieldTypeFromCode(descriptor.FieldType);
  std::string text;
  if (type == FieldType::RecordNumberField) {
    // With equal widths, comparing characters gives the order of the numbers: 9 comes before 10
    // because the blank in front of the 9 sorts below "1". CompareTexts pads the value to the same
    // width.
    text = PadLeftBlanks(std::to_string(ListDatabase.CurrentRecordNumber), kRecordNumberWidth);
  } else if (type == FieldType::AddedDateField || type == FieldType::ChangedDateField) {
    text = SelectionDateText(descriptor.FieldType);
    // If the date comes back as blanks the text becomes empty, which is what the "empty" and
    // "contains data" operators test.
    TrimRight(text);
  } else {
    // GetFieldText wants a field it may change, so it gets a copy and the criterion stays as it
    // is.
    DefinitionField field = descriptor;
    text = GetFieldText(&field, false, true, false);
    // Shown month-day-year; compared year first.
    if (type == FieldType::DateField && text.size() == 6) text = text.substr(4, 2) + text.substr(0, 4);
  }
  return UpperCase(text);
}

struct ComparedPair {
  std::string field;
  std::string value;
};

// Field text and value of one node, with the wildcards applied: the field
// text ends in "*" where the value does, and takes the value's "?".
ComparedPair CompareTexts(const SelectionCriterion& node) {
  ComparedPair pair{RecordTextFor(node), node.Text};
  const FieldType type = FieldTypeFromCode(node.FieldType);
  if (type == FieldType::RecordNumberField) {
    std::string value = pair.value;
    Trim(value);
    pair.value = PadLeftBlanks(value, kRecordNumberWidth);
  }
  // For the other kinds the value is a count or a file name, or is not used, so "*" and "?" in it
  // must not alter the field text.
  if (!ValueInField(OperatorOf(node))) return pair;
  // This must come before the search for the star, because the star's position decides how much of
  // the field text is kept.
  if (type == FieldType::CarrierRouteField && pair.value.find('*') != std::string::npos) RemoveBlanks(pair.value);
  // Value "SMI*" against "SMITH": the star is at 3, the field text becomes "SMI*" and the two are
  // equal. "SM" becomes "SM*" and stays different.
  if (const std::size_t star = pair.value.find('*'); star != std::string::npos) {
    pair.field = pair.field.substr(0, star) + "*";
  }
  for (std::size_t i = 0; i < pair.value.size(); ++i) {
    if (pair.value[i] != '?') continue;
    if (pair.field.size() <= i) pair.field.resize(i + 1, ' ');
    pair.field[i] = '?';
  }
  // Two-digit years compare by full year (80-99 are 19yy, 00-79 20yy).
  if (IsDateType(node.FieldType) && OperatorOf(node) <= kSelectRange) {
    pair.field = ExpandYymmdd(pair.field);
    pair.value = ExpandYymmdd(pair.value);
  }
  return pair;
}

// <0, 0, >0: by number for numeric and calculated fields, else by
// character codes (a text that is equal as far as it goes is the smaller).
int ComparePair(const ComparedPair& pair, std::uint8_t type) {
  // As characters "9" would be greater than "10"; as numbers it is less.
  if (IsNumericType(type)) {
    const double f = StrToReal(pair.field);
    const double v = StrToReal(pair.value);
    return f < v ? -1 : f > v ? 1 : 0;
  }
  return pair.field.compare(pair.value);
}

// A table list's "*" is dBASE's deletion mark, not a hidden mark: the data
// file unit tells the two apart.
bool RecordIsHidden() { return IsRecordHidden(); }

// Whether `node` holds on the field it names (`upper` is a range's upper node).
bool NodeHolds(const SelectionCriterion* ring, const SelectionCriterion& node, const SelectionCriterion& upper) {
  const int op = OperatorOf(node);
  const std::uint8_t type = node.FieldType;
  // These three look at the record as a whole and are answered before any field text is fetched.
  switch (op) {
    case kSelectIncludeHidden: return RecordIsHidden();
    case kSelectValidUspsZip: return IsValidUspsZip();
    case kSelectNonUsps: return !IsValidUspsZip();
    default: break;
  }
  const ComparedPair pair = CompareTexts(node);
  switch (op) {
    case kSelectEqual: return ComparePair(pair, type) == 0;
    case kSelectLess: return ComparePair(pair, type) < 0;
    case kSelectGreater: return ComparePair(pair, type) > 0;
    case kSelectNotEqual: return ComparePair(pair, type) != 0;
    case kSelectLessOrEqual: return ComparePair(pair, type) <= 0;
    case kSelectGreaterOrEqual: return ComparePair(pair, type) >= 0;
    // Both ends belong to the range. The field text is built anew for the upper value because each
    // value's wildcards reshape it: from "A*" thru "C*" takes in "CAT", which is compared as "C*"
    // both times.
    case kSelectRange: return ComparePair(pair, type) >= 0 && ComparePair(CompareTexts(upper), type) <= 0;
    case kSelectContains: return pair.field.find(pair.value) != std::string::npos;
    case kSelectWithout: return pair.field.find(pair.value) == std::string::npos;
    case kSelectHasData: return !pair.field.empty();
    case kSelectEmpty: return pair.field.empty();
    case kSelectLongerThan: return static_cast<long>(pair.field.size()) > StrToLong(node.Text);
    case kSelectShorterThan: return static_cast<long>(pair.field.size()) < StrToLong(node.Text);
    case kSelectSoundsLike: return Soundex(pair.field) == Soundex(pair.value);
    case kSelectInTable:
    case kSelectNotInTable:
      // The file is read when the first record reaches a table operator, and the same set then
      // serves the following records.
      if (!table_loaded) LoadTableSet(ring);
      return InTableSet(pair.field, op == kSelectInTable);
    default: return false;
  }
}

// The same criterion on another field of the record.
SelectionCriterion OnField(const SelectionCriterion& node, const DefinitionField& field) {
  // Only the place in the record changes; operator, value and field type stay those of the
  // original criterion.
  SelectionCriterion moved = node;
  moved.RecordOffset = field.RecordOffset;
  moved.KindFields[1] = field.KindFields[1];
  return moved;
}

// The active layout's input field a criterion was made on.
const DefinitionField* LayoutFieldOf(const SelectionCriterion& node) {
  // For the types from ChangeCodeField up no layout field is looked for, so Multi adds nothing to
  // them.
  if (node.FieldType >= FieldTypeCode(FieldType::ChangeCodeField)) return nullptr;
  return WalkFieldRing(ActiveLayout().FieldRing, [&](DefinitionField* field) {
    return IsInputField(*field) && field->RecordOffset == node.RecordOffset;
  });
}

// A criterion, with Multi: also true when a following input field of the
// layout (not above it, of the same length) holds it.
bool CriterionHolds(const SelectionCriterion* ring, const SelectionCriterion& node, const SelectionCriterion& upper) {
  // One field that holds is enough, for the negative operators too: "<>" with Multi is true as
  // soon as one of the fields differs. The search runs from the criterion's own field to the end
  // of the ring and does not wrap round to earlier fields. Both ends of a range move to the same
  // field.
  if (NodeHolds(ring, node, upper)) return true;
  if (node.SkipMark == 0) return false;
  const DefinitionField* own = LayoutFieldOf(node);
  if (own == nullptr) return false;
  const DefinitionField* first = ActiveLayout().FieldRing;
  for (const DefinitionField* field = own->Next; field != nullptr && field != first; field = field->Next) {
    if (!IsInputField(*field) || field->Length != own->Length || field->Row < own->Row) continue;
    if (NodeHolds(ring, OnField(node, *field), OnField(upper, *field))) return true;
  }
  return false;
}

// The label of the layout field a criterion names: the text item before it,
// or "[Field nnn]" with its number among the input fields.
std::string CriterionLabel(const SelectionCriterion& node) {
  const DefinitionHeader& layout = ActiveLayout();
  int number = 0;
  const DefinitionField* field = WalkFieldRing(layout.FieldRing, [&](DefinitionField* f) {
    if (!IsInputField(*f)) return false;
    // From type code 249 up the offset alone does not settle the match; the type must agree as
    // well.
    ++number;
    return f->RecordOffset == node.RecordOffset && (node.FieldType < 249 || f->FieldType == node.FieldType);
  });
  // After a search without result the counter stands at the number of input fields and would name
  // the last one.
  if (field == nullptr) number = 0;
  std::string label;
  // The first field of the ring is left out because nothing on the layout stands before it.
  if (field != nullptr && field != layout.FieldRing && field->Prev != nullptr && !IsInputField(*field->Prev)) {
    label = field->Prev->Text;
    TrimTrailingPunctuation(label);
  }
  if (label.empty()) label = "[Field " + IntToStrWidth(number, 3) + "]";
  return label;
}

// Splits the table file into upper-case words, matching the upper-case record text, each cut to
// kTableItemLength. CR and LF both end a line, so a CR LF pair merely adds an empty line without
// words. Once the limit is reached the message comes a single time and further words are dropped.
std::vector<std::string> TableWords(std::string_view bytes) {
  std::vector<std::string> words;
  std::string line;
  bool full = false;
  auto take_line = [&] {
    ControlsToBlanks(line);
    for (int n = 1, count = WordCount(line); n <= count; ++n) {
      if (static_cast<int>(words.size()) >= kMostTableItems) {
        if (!full) ShowMessage(kSelectionMemoryMessage, kTableMemoryText);
        full = true;
        break;
      }
      words.push_back(UpperCase(WordN(line, n)).substr(0, kTableItemLength));
    }
    line.clear();
  };
  for (char c : bytes) {
    if (c == '\n' || c == '\r') {
      take_line();
    } else {
      line += c;
    }
  }
  // Takes the last line when the file does not end with a line break.
  take_line();
  return words;
}

const std::vector<std::uint16_t>& UspsPrefixes() {
  // Read once and kept until ReleaseUspsPrefixTable. Entry i is the 16-bit word at byte i * 2, so
  // a file under 1998 bytes is treated as a disk read error.
  if (!usps_prefixes) {
    std::string bytes;
    const int error = ReadWholeDosFile(kUspsPrefixTableFile, bytes);
    if (error != kDosOk) RunError(error);
    if (bytes.size() < kPrefixEntries * 2) RunError(kRunErrorDiskRead);
    std::vector<std::uint16_t> entries(kPrefixEntries);
    const ConstBytes raw(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    for (std::size_t i = 0; i < kPrefixEntries; ++i) entries[i] = GetU16(raw, i * 2);
    usps_prefixes = std::move(entries);
  }
  return *usps_prefixes;
}

}  // namespace

const SelectionOperatorEntry* FindSelectionOperator(int op) {
  if (op < 1 || op > kSelectionOperatorCount) return nullptr;
  return &kSelectionOperators[static_cast<std::size_t>(op) - 1];
}

// Returns 0 for a key that chooses nothing. Entries with an empty shortcut text cannot be reached
// by a key.
int OperatorOfShortcut(char key) {
  const char upper = UpCaseChar(key);
  for (const SelectionOperatorEntry& entry : kSelectionOperators) {
    if (entry.Shortcuts.find(upper) != std::string_view::npos) return entry.Operator;
  }
  return 0;
}

// Each connector belongs to the criterion before it, and the walk stops as soon as one decides: a
// true one followed by "or" accepts, a false one followed by "and" refuses. So "A and B or C"
// means A and (B or C): with A false the record is refused even if C holds. An empty ring accepts
// every record, and kMaxRingNodes bounds the walk.
bool EvaluateCriteria(const SelectionCriterion* ring) {
  bool holds = true;
  int criteria = 0;
  for (const SelectionCriterion* node = ring; node != nullptr && criteria < kMaxRingNodes; ++criteria) {
    const SelectionCriterion& upper = OperatorOf(*node) == kSelectRange ? *RangeUpper(ring, node) : *node;
    holds = CriterionHolds(ring, *node, upper);
    if (JoinedByOr(*node) && holds) return true;
    if (!JoinedByOr(*node) && !holds) return false;
    node = AfterCriterion(ring, node);
  }
  return holds;
}

SelectionCriterion* NewCriterion(DefinitionHeader& set, const DefinitionField& layout_field, int op,
                                 std::string_view value, bool multi, bool or_connector) {
  if (ScreenFieldCount(set) >= kMostCriteria) {
    ShowMessage(kSelectionMemoryMessage, kCriteriaMemoryText);
    return nullptr;
  }
  SelectionCriterion node = layout_field;
  // The copied links still point into the layout's ring and are cleared before the node joins the
  // set.
  node.Next = node.Prev = nullptr;
  node.NextRecord = 0;
  node.Text = UpperCase(value.substr(0, kFieldTextLength));
  node.Mask = static_cast<std::uint8_t>(op);
  const std::size_t star = node.Text.find('*');
  if (ValueInField(op) && star != std::string::npos) {
    // The length runs up to and including the star: 4 for "SMI*".
    node.Length = static_cast<std::uint8_t>(star + 1);
  } else if (FieldTypeFromCode(layout_field.FieldType) == FieldType::LookUpField) {
    node.Length = 4;
  }
  node.SkipMark = multi ? 1 : 0;
  node.AutoAdvance = or_connector ? 1 : 0;
  return AppendScreenField(set, node);
}

SelectionCriterion* NewRangeCriterion(DefinitionHeader& set, const DefinitionField& layout_field,
                                      std::string_view low, std::string_view high, bool multi, bool or_connector) {
  // Room for both nodes is checked before either is added, so a full set never keeps a lower end
  // alone. The two must be added one after the other, since RangeUpper takes the node that
  // follows.
  if (ScreenFieldCount(set) + 2 > kMostCriteria) {
    ShowMessage(kSelectionMemoryMessage, kCriteriaMemoryText);
    return nullptr;
  }
  SelectionCriterion* lower = NewCriterion(set, layout_field, kSelectRange, low, multi, or_connector);
  (void)NewCriterion(set, layout_field, kSelectRange, high, multi, or_connector);
  return lower;
}

const SelectionCriterion* NextCriterion(const DefinitionHeader& set, const SelectionCriterion* criterion) {
  if (criterion == nullptr) return nullptr;
  return AfterCriterion(set.FieldRing, criterion);
}

// For a label "City", the equal operator and the value "DALLAS" the text is "City", eleven
// underscores and "  =   (DALLAS)". The connector is stored in the last criterion too but shown
// only when another follows.
std::string CriterionText(const DefinitionHeader& set, const SelectionCriterion* criterion) {
  if (criterion == nullptr) return {};
  const int op = OperatorOf(*criterion);
  const SelectionOperatorEntry* entry = FindSelectionOperator(op);
  std::string text = PadRight(CriterionLabel(*criterion), kLabelWidth, '_');
  if (entry != nullptr) {
    text += entry->Display;
    if (op == kSelectRange) {
      text += criterion->Text + ")" + std::string(kThruText) + RangeUpper(set.FieldRing, criterion)->Text + ")";
    } else if (entry->Value != SelectionValueKind::None) {
      text += criterion->Text + ")";
    }
  }
  if (criterion->SkipMark != 0) text += " Multi";
  if (NextCriterion(set, criterion) != nullptr) text += JoinedByOr(*criterion) ? " or" : " and";
  return text;
}

void EmptyTableSet() {
  table_items.clear();
  table_loaded = false;
}

void LoadTableSet(const SelectionCriterion* ring) {
  EmptyTableSet();
  // Set before the file is read, so a missing file gives one beep and an empty set: no record is
  // then in the table and every record is "not in" it.
  table_loaded = true;
  const SelectionCriterion* named = WalkFieldRing(const_cast<SelectionCriterion*>(ring), [](DefinitionField* node) {
    return node->Mask == kSelectInTable || node->Mask == kSelectNotInTable;
  });
  if (named == nullptr) return;
  std::string bytes;
  if (named->Text.empty() || ReadWholeDosFile(named->Text, bytes) != kDosOk) {
    ShortBeep();
    return;
  }
  table_items = TableWords(bytes);
}

// An item matches by its beginning: "752" takes in "75201". An item with a dash is a range whose
// ends are each compared over their own length: "750-759" takes in "75301" because "753" lies
// between them. With `wanted` false the answer is reversed.
bool InTableSet(std::string_view text, bool wanted) {
  const auto starts = [&](std::size_t n) { return text.substr(0, std::min(n, text.size())); };
  const bool found = std::any_of(table_items.begin(), table_items.end(), [&](const std::string& item) {
    const std::size_t dash = item.find('-');
    if (dash == std::string::npos) return starts(item.size()) == item;
    const std::string_view low = std::string_view(item).substr(0, dash);
    const std::string_view high = std::string_view(item).substr(dash + 1);
    return starts(low.size()) >= low && starts(high.size()) <= high;
  });
  return found == wanted;
}

// Looks at the first ZIP field of the active layout. A layout without one, or a text that does not
// start with five digits, gives false, so the Non-USPS operator then holds.
bool IsValidUspsZip() {
  DefinitionField* zip = WalkFieldRing(ActiveLayout().FieldRing, [](DefinitionField* field) {
    const FieldType type = TypeOfField(*field);
    return IsInputField(*field) && (type == FieldType::ZipCodeField || type == FieldType::ZipPlus4Field);
  });
  if (zip == nullptr) return false;
  const std::string text = GetFieldText(zip, false, false, false);
  if (text.size() < kZipDigits) return false;
  int zip5 = 0;
  for (std::size_t i = 0; i < kZipDigits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    zip5 = zip5 * 10 + (text[i] - '0');
  }
  // 75201 gives prefix 752, found at index 751. Prefix 0 is refused first, as it would index
  // before the table.
  const int prefix = zip5 / 100;
  if (prefix < 1) return false;
  return UspsPrefixes()[static_cast<std::size_t>(prefix) - 1] != 0;
}

void ReleaseUspsPrefixTable() { usps_prefixes.reset(); }

// Both dates come from the record's header, not from a layout field; every type other than the
// changed date gives the added date.
std::string SelectionDateText(std::uint8_t field_type) {
  const ListRecordHeader header = DecodeListRecordHeader(ListDatabase.RecordBuffer);
  const FieldType type = FieldTypeFromCode(field_type);
  return DosDateYymmddText(type == FieldType::ChangedDateField ? header.ChangedDate : header.AddedDate);
}
