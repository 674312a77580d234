// OV-MERGE, merge, sub-list and export: the records of the active list
// copied into another list of its layout, or written to a file for other
// software. OV-MAIN names the job in MergeMode of the directory header: 0
// merge into MergeTargetList, 1 fill the new sub-list MergeTargetList, 2 to
// 7 export (ASCII, ASCII CR/LF, comma delimited, WordStar merge,
// WordPerfect merge, dBASE III).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/listdata/dbase.h"
#include "common/screen/definitions.h"
#include "platform/dos.h"

namespace merge {

enum ExportKind : int {
  kMergeInto = 0,
  kSubList = 1,
  kAsciiExport = 2,
  kAsciiLinesExport = 3,
  kDelimitedExport = 4,
  kWordStarExport = 5,
  kWordPerfectExport = 6,
  kDbaseExport = 7,
};

inline constexpr int kWordStarRecordLimit = 244;
inline constexpr char kEndOfFile = '\x1A';

// The export's settings and its field list. A chosen layout field carries
// Exported in SkipMark and TrailingBlank in AutoAdvance (bytes this program
// never saves).
struct ExportState {
  int Kind = kAsciiExport;
  bool TabSeparated = false;    // a non-delimited kind written to a ".VP" file
  bool IncludeMasks = false;
  bool LookupNumbers = false;
  bool HasLookupField = false;
  bool FieldNameLine = false;
  std::uint8_t Delimiter = ',';
  std::vector<DefinitionField*> Fields;  // in the order chosen
  std::string FileName;        // the output as named; "TAPE:" for tape
  bool ToTape = false;
  bool Append = false;
  bool Cancelled = false;
  std::uint32_t Written = 0;
  std::uint32_t Skipped = 0;
};
inline ExportState Export;
void ResetExportState();

// --- the record layout ------------------------------------------------------------------
[[nodiscard]] inline bool IsExported(const DefinitionField& field) { return field.SkipMark != 0; }
[[nodiscard]] inline bool HasTrailingBlank(const DefinitionField& field) { return field.AutoAdvance != 0; }
[[nodiscard]] bool IsDelimitedKind(int kind);
[[nodiscard]] bool HasLineEnd(int kind);
// Numeric for the output: character classes 3 and 4, walking sequence and
// calculated fields.
[[nodiscard]] bool IsNumericForExport(const DefinitionField& field);
// The field's width in the output record: its text part (or the lookup
// code), mask literals with masks, the trailing blank, and in delimited
// kinds the delimiter and the quotes.
[[nodiscard]] int ExportFieldWidth(const DefinitionField& field);
// The output record length of the fields chosen (2 for the CR LF).
[[nodiscard]] int OutputRecordLength();
// Appends or removes the field as its Exported mark says.
void ToggleExportField(DefinitionField& field);

// --- values -----------------------------------------------------------------------------
// Digits, signs, points, slashes, control characters and characters from
// 128 on; "0" for nothing left or a lone point.
[[nodiscard]] std::string CleanNumericValue(std::string_view text);
// Letters and digits, at most 15; "-" before a leading digit.
[[nodiscard]] std::string MakeVariableName(std::string_view text);
// The screen caption of a layout field (the text item before it), with
// the header pseudo fields by their own names.
[[nodiscard]] std::string FieldCaption(const DefinitionField& field);
// The bytes of one output record for the record in RecordBuffer (without
// the dBASE block buffering).
[[nodiscard]] std::string WriteExportRecord();
[[nodiscard]] std::string FieldNameHeader();
// The text of <list>.WS: the data file line and the variable lines.
[[nodiscard]] std::string WordStarHeader(std::string_view data_file);
[[nodiscard]] DbfFieldList BuildDbfFieldList();
// A delimited value: doubled quotes inside, enclosed in quotes.
[[nodiscard]] std::string QuoteValue(std::string_view text);
// The stored YYMMDD date as YYYYMMDD with its real century; blanks when
// there is no date.
[[nodiscard]] std::string DbfDateText(std::string_view stored);

// --- the program ------------------------------------------------------------------------
[[noreturn]] void MergeExportMain();
[[noreturn]] void ExportList();
[[nodiscard]] bool AskExportFileName();
[[noreturn]] void RunExport();
void SelectAllExportFields();
void PrintExportLayout();
[[noreturn]] void LeaveToMain();

// Merge and sub-list.
[[noreturn]] void MergeOrSublist();

}  // namespace merge
