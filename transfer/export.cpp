// The export's output record: the width of each chosen field, the value of
// each field as the kind writes it, the field-name line, the WordStar
// control file and the dBASE field list.
#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "common/listdata/cleanup.h"
#include "common/listdata/datafile.h"
#include "common/listdata/fields.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/selection.h"
#include "common/screen/dates.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "transfer/merge.h"

namespace merge {

namespace {

constexpr int kVariableNameLength = 15;
constexpr std::size_t kWordStarLineLimit = 78;
constexpr std::size_t kDbfNameLength = 11;

bool IsType(const DefinitionField& field, FieldType type) { return field.FieldType == FieldTypeCode(type); }

// Runs the display mask over a filler text as long as the field and counts how much it grew. If a
// 10-character field comes back 14 long, its mask adds 4 characters.
int MaskLiterals(const DefinitionField& field) {
  if (field.Mask == 0) return 0;
  const std::string filled(field.Length, 'X');
  return static_cast<int>(ApplyDisplayMask(field, filled).size() - filled.size());
}

// The field's width before the delimiter, the quotes and the blank.
int BaseWidth(const DefinitionField& field) {
  int width = field.Length;
  if (IsType(field, FieldType::LookUpField)) {
    // The field's length covers the lookup code and its text together, so the width is one part or
    // the other, never both.
    width = Export.LookupNumbers ? static_cast<int>(kLookupCodeWidth) : field.Length - static_cast<int>(kLookupCodeWidth);
  }
  if (Export.IncludeMasks) width += MaskLiterals(field);
  return width;
}

// Takes off blanks at the end only; leading and inner blanks are part of the value.
std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The field's text before the kind shapes it.
std::string FieldValue(DefinitionField& field) {
  switch (field.FieldType) {
    case FieldTypeCode(FieldType::RecordNumberField):
      return fmt::format("{:>8}", ListDatabase.CurrentRecordNumber);
    case FieldTypeCode(FieldType::AddedDateField):
    case FieldTypeCode(FieldType::ChangedDateField):
      return SelectionDateText(field.FieldType);
    default:
      break;
  }
  const bool lookup_code = IsType(field, FieldType::LookUpField) && Export.LookupNumbers;
  std::string text = GetFieldText(&field, false, lookup_code, Export.IncludeMasks);
  // The mask is applied before the blanks are trimmed, so padding at the end of the masked text
  // goes too. Kinds with fixed columns get their padding back in FixedWidth.
  if (Export.IncludeMasks) text = TrimRight(ApplyDisplayMask(field, text));
  return TrimRight(text);
}

std::string StoredText(const DefinitionField& field) {
  // Offsets count from 1, so offset 1 is byte 0 of the record buffer. A field with no offset has
  // no stored bytes and gives an empty text, which DbfDateText turns into blanks.
  if (field.RecordOffset < 1) return {};
  const auto at = static_cast<std::size_t>(field.RecordOffset - 1);
  // Cuts the length at the end of the buffer, so a field that runs past it gives a shorter text.
  const std::size_t length = std::min<std::size_t>(field.Length, ListDatabase.RecordBuffer.size() - at);
  return std::string(reinterpret_cast<const char*>(ListDatabase.RecordBuffer.data()) + at, length);
}

std::string Cleaned(std::string text, const DefinitionField& field) {
  if (Cleanup.Wanted) text = CleanFieldText(std::move(text), field.FieldType);
  return text;
}

// Pads or cuts to exactly the width: "ABC" becomes "ABC  " at 5 and "AB" at 2. A negative width
// counts as 0.
std::string FixedWidth(std::string text, int width) {
  text.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return text;
}

// Caption text: trailing punctuation and blanks removed.
std::string CaptionName(std::string text) {
  // The cast matters because ispunct is undefined for negative char values, which bytes above 127
  // can be. Every punctuation mark at the end goes, so "Name: " gives "Name" and "Rec #" gives
  // "Rec".
  while (!text.empty() && (text.back() == ' ' || std::ispunct(static_cast<unsigned char>(text.back())) != 0)) {
    text.pop_back();
  }
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string{} : text.substr(first);
}

}  // namespace

void ResetExportState() {
  // The chosen and trailing-blank marks live in the layout's fields, not in Export. They must be
  // cleared while Export.Fields still lists the fields, so this comes before Export is replaced,
  // and the pointers must still be valid here.
  for (DefinitionField* field : Export.Fields) {
    field->SkipMark = 0;
    field->AutoAdvance = 0;
  }
  Export = ExportState{};
}

bool IsDelimitedKind(int kind) { return kind == kDelimitedExport || kind == kWordStarExport; }

// The kinds whose records end in CR/LF. OutputRecordLength counts those two bytes and WriteOutput
// cuts them off again for tape, so both depend on this answer matching what WriteExportRecord
// appends.
bool HasLineEnd(int kind) { return kind == kAsciiLinesExport || IsDelimitedKind(kind); }

// In the delimited kinds a numeric field is written without quotes and goes through
// CleanNumericValue instead of the clean-up options. ExportFieldWidth relies on the same test for
// its width.
bool IsNumericForExport(const DefinitionField& field) {
  return field.CharClass == 3 || field.CharClass == 4 || IsType(field, FieldType::WalkingSequenceField) ||
         IsType(field, FieldType::CalculatedField);
}

// Leaves out delimiter and quotes. The printed layout uses this width, while the record length
// uses ExportFieldWidth.
int ExportValueWidth(const DefinitionField& field) { return BaseWidth(field) + (HasTrailingBlank(field) ? 1 : 0); }

int ExportFieldWidth(const DefinitionField& field) {
  int width = ExportValueWidth(field);
  // A numeric field adds 1 for its delimiter, any other adds 3 for the delimiter and two quotes. A
  // 10-wide field thus counts as 11 or 13.
  if (IsDelimitedKind(Export.Kind)) width += IsNumericForExport(field) ? 1 : 3;
  return width;
}

int OutputRecordLength() {
  // Starts with the CR/LF: fields of 10, 5 and 3 in the ASCII lines kind give 2 + 18 = 20.
  int length = HasLineEnd(Export.Kind) ? 2 : 0;
  for (const DefinitionField* field : Export.Fields) length += ExportFieldWidth(*field);
  return length;
}

void ToggleExportField(DefinitionField& field) {
  // Brings the list into line with the field's mark; it does not change the mark. Callers set
  // SkipMark first. A field is listed once at most, and a new one goes to the end, so the output
  // order is the order of choosing.
  auto at = std::find(Export.Fields.begin(), Export.Fields.end(), &field);
  if (IsExported(field)) {
    if (at == Export.Fields.end()) Export.Fields.push_back(&field);
  } else if (at != Export.Fields.end()) {
    Export.Fields.erase(at);
  }
}

std::string CleanNumericValue(std::string_view text) {
  std::string kept;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Of the printable ASCII characters only the digits and + - . / are kept, so "$1,234.50"
    // becomes "1234.50". Control characters below 32 and bytes above 127 pass through.
    const bool dropped = c == ' ' || (c >= 33 && c <= 42) || c == 44 || (c >= 58 && c <= 127);
    if (!dropped) kept.push_back(ch);
  }
  // The value stands without quotes, so an empty text or a lone point becomes 0 rather than
  // leaving a gap between delimiters.
  if (kept.empty() || kept == ".") return "0";
  return kept;
}

std::string MakeVariableName(std::string_view text) {
  std::string name;
  for (const char ch : text) {
    if (std::isalnum(static_cast<unsigned char>(ch)) != 0 && name.size() < kVariableNameLength) name.push_back(ch);
  }
  // A name may not begin with a digit here: "2nd Phone" becomes "-2ndPhone". The second cut keeps
  // a name of 15 characters at 15 once the dash is in front.
  if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0])) != 0) name = ("-" + name).substr(0, 15);
  return name;
}

std::string FieldCaption(const DefinitionField& field) {
  switch (field.FieldType) {
    case FieldTypeCode(FieldType::AddedDateField):
      return "Date Add";
    case FieldTypeCode(FieldType::ChangedDateField):
      return "Date Update";
    case FieldTypeCode(FieldType::RecordNumberField):
      return "Rec #";
    case FieldTypeCode(FieldType::ChangeCodeField):
      return "Transaction";
    default:
      break;
  }
  // The caption is the text item just before the field in the layout ring. A field linked to
  // itself, or one that follows something other than text, has none, and callers must handle the
  // empty result.
  if (field.Prev == nullptr || field.Prev == &field || field.Prev->Kind != kTextItem) return {};
  return CaptionName(field.Prev->Text);
}

std::string QuoteValue(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // A quote inside the value is doubled so that a reader does not take it for the closing one:
    // 5" pipe is written as "5"" pipe".
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string DbfDateText(std::string_view stored) {
  // Anything that does not start with six digits gives eight blanks, so the date column keeps its
  // width for empty or damaged dates.
  if (stored.size() < 6 || !AllDigits(stored.substr(0, 6))) {
    return std::string(8, ' ');
  }
  const int year = FullYearOfTwoDigits((stored[0] - '0') * 10 + (stored[1] - '0'));
  // Only the two-digit year is widened; "990131" gives the four-digit year for 99 followed by
  // "0131".
  return fmt::format("{:04}{}", year, stored.substr(2, 4));
}

std::string WriteExportRecord() {
  std::string out;
  const int kind = Export.Kind;
  // The first byte of a dBASE record is its deletion flag, so a hidden record is exported as a
  // deleted one.
  if (kind == kDbaseExport) out.push_back(IsRecordHidden() ? '*' : ' ');
  // This number is the value for RECNUM, the first variable WordStarHeader names.
  if (kind == kWordStarExport) out += fmt::format("{:>8}", ListDatabase.CurrentRecordNumber);
  bool first = true;
  for (DefinitionField* field : Export.Fields) {
    std::string value = FieldValue(*field);
    // Tested before the kinds, so tab-separated output takes the values as they are, with no
    // quotes, clean-up or padding.
    if (Export.TabSeparated) {
      if (!first) out.push_back('\t');
      out += value;
    } else if (IsDelimitedKind(kind)) {
      // In WordStar output even the first chosen field follows something, the record number, so it
      // needs a delimiter too.
      if (!first || kind == kWordStarExport) out.push_back(static_cast<char>(Export.Delimiter));
      if (IsNumericForExport(*field)) {
        out += CleanNumericValue(value);
      } else {
        value = Cleaned(std::move(value), *field);
        // An empty value is written as a quoted blank, so the field still holds a character.
        out += QuoteValue(value.empty() ? " " : value);
      }
    } else if (kind == kWordPerfectExport) {
      out += Cleaned(std::move(value), *field);
      out += "\x12\r\n";
    } else if (kind == kDbaseExport && IsType(*field, FieldType::DateField)) {
      // A dBASE date is always 8 wide, so the record keeps the length
      // its header declares; no blank follows it.
      out += DbfDateText(StoredText(*field));
      first = false;
      continue;
    } else {
      out += FixedWidth(Cleaned(std::move(value), *field), BaseWidth(*field));
    }
    // The date branch above leaves the loop early and so skips this blank.
    if (HasTrailingBlank(*field)) out.push_back(' ');
    first = false;
  }
  if (HasLineEnd(kind) || (Export.TabSeparated && kind != kWordPerfectExport)) out += "\r\n";
  if (kind == kWordPerfectExport) out += "\x05\x0C";
  return out;
}

std::string FieldNameHeader() {
  std::string line;
  bool first = true;
  for (const DefinitionField* field : Export.Fields) {
    if (!first) line.push_back(static_cast<char>(Export.Delimiter));
    const std::string name = FieldCaption(*field);
    // Captions are quoted for numeric fields as well, and a field without one gets a blank, so the
    // line has one entry for each chosen field.
    line += QuoteValue(name.empty() ? " " : name);
    first = false;
  }
  return line + "\r\n";
}

std::string WordStarHeader(std::string_view data_file) {
  std::string text = ".DF " + std::string(data_file) + "\r\n";
  std::string line = ".RV RECNUM";
  // Variables are matched to values by position, so this loop must follow the same order as
  // WriteExportRecord: record number first, then Export.Fields.
  for (const DefinitionField* field : Export.Fields) {
    // The caption is cut to 15 before its blanks are removed, so "Customer Account Number" gives
    // "CustomerAccoun", not a full 15 letters.
    const std::string name = MakeVariableName(FieldCaption(*field).substr(0, 15));
    if (line.size() + name.size() > kWordStarLineLimit) {
      // A long list is split between names: the full line is stored and a new .RV begins with the
      // name that did not fit, without a comma.
      text += line + "\r\n";
      line = ".RV " + name;
    } else {
      line += "," + name;
    }
  }
  // The last .RV line is still pending when the loop ends, so it is added here.
  return text + line + "\r\n" + kEndOfFile;
}

DbfFieldList BuildDbfFieldList() {
  DbfFieldList fields;
  // Fields start at offset 1 because byte 0 of the record holds the deletion flag.
  int next = 1;
  for (const DefinitionField* field : Export.Fields) {
    std::string name = UpperCase(CaptionName(FieldCaption(*field)).substr(0, kDbfNameLength));
    // Only dates and booleans get a type of their own; numeric fields go out as character fields.
    const char type = IsType(*field, FieldType::DateField) ? 'D' : IsType(*field, FieldType::BooleanField) ? 'L' : 'C';
    // The trailing blank belongs to the field, so each record is as long as
    // the header declares.
    const int width = BaseWidth(*field) + (HasTrailingBlank(*field) ? 1 : 0);
    AddDbfField(fields, DbfDescriptorName(name, static_cast<int>(fields.size()) + 1), width, type, next);
  }
  return fields;
}

std::vector<std::string> ExportLayoutHeading(std::string_view description) {
  // The column titles are spaced to stand over the columns that ExportLayoutLines formats, so a
  // change to one needs the same change in the other.
  return {"Export Record Layout For: " + std::string(description),
          std::string(80, '='),
          "",
          "                               Start      End     Field",
          "          Field Name          Position  Position  Length",
          std::string(56, '-')};
}

std::vector<std::string> ExportLayoutLines() {
  std::vector<std::string> lines;
  // Positions count from 1 and both ends are included: widths 10 and 5 give 1 to 10 and 11 to 15,
  // and a CR/LF then takes 16 to 17.
  int start = 1;
  for (const DefinitionField* field : Export.Fields) {
    const int width = ExportValueWidth(*field);
    // The caption is padded or cut to 30 characters so that a long one cannot push the numbers out
    // of line.
    lines.push_back(fmt::format("{:<30.30}{:>7}   {:>7}     {:>4}", FieldCaption(*field), start, start + width - 1,
                                width));
    start += width;
  }
  if (HasLineEnd(Export.Kind)) {
    lines.push_back(fmt::format("{:<30}{:>7}   {:>7}        2", "End of Record CR/LF characters", start, start + 1));
  }
  lines.emplace_back();
  if (IsDelimitedKind(Export.Kind) || Export.TabSeparated) {
    lines.emplace_back("  **** Please Note ****");
    lines.emplace_back("    Record Length is Variable");
    lines.emplace_back("    All Start/End/Length values represent maximums");
  } else {
    lines.push_back(fmt::format("              Record Length     {:>5}", OutputRecordLength()));
  }
  lines.emplace_back();
  return lines;
}

}  // namespace merge
