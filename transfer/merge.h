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

#include "common/listdata/datafile.h"
#include "common/listdata/dbase.h"
#include "common/listdata/directory.h"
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
// The field's width without the delimiter and the quotes: its text part
// (or the lookup code), mask literals with masks, the trailing blank.
[[nodiscard]] int ExportValueWidth(const DefinitionField& field);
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
// The six heading lines of the printed export layout, and its body: one
// line per field with its start, end and width, the record end, the
// record length or the note that it varies.
[[nodiscard]] std::vector<std::string> ExportLayoutHeading(std::string_view description);
[[nodiscard]] std::vector<std::string> ExportLayoutLines();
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
// A one-character prompt answered "Y" (default "N"; F10 is no).
[[nodiscard]] bool AnswerIsYes(std::string_view help, std::string_view text);

// --- merge and sub-list -----------------------------------------------------------------
// A line of <source>.REC is written once it has grown past this length.
inline constexpr std::size_t kHideLineLimit = 242;

// One of the two lists of a run: its directory entry and, for the target,
// its open data file (the source's is the program's list data file).
struct MergeList {
  ListEntry Entry{};
  int Number = 0;
  DataFile Data;
};
// Which list's index files are the working set (the index unit's open set).
enum class MergeSide { None, Source, Target };

// The merge unit's state for one run.
struct MergeRunState {
  MergeList Source;
  MergeList Target;
  MergeSide WorkingSet = MergeSide::None;
  bool Hiding = false;             // copied records are hidden in the source
  bool SequenceChosen = false;
  std::uint32_t TargetUsedBefore = 0;
  std::uint32_t Processed = 0;     // records of the sequence read
  std::uint32_t Skipped = 0;       // of those, not selected
  // <source>.REC while it is written.
  DosFile HideFile;
  std::uint64_t HideAt = 0;
  std::string HideLine;
  bool HideFailed = false;
};
inline MergeRunState MergeRun;
void ResetMergeRun();

// The list's data file name, its extension and the base path of its other
// files become the current ones.
void SetListPaths(const ListEntry& entry);
// Makes the list's index files the index unit's open set (the other's are
// closed first); None closes them. False when they cannot be opened.
[[nodiscard]] bool SelectIndexSet(MergeSide side);
// Merge (MergeMode 0) or sub-list (1) into MergeTargetList; ends by
// chaining to OV-MAIN with the target as the active list.
[[noreturn]] void MergeOrSublist();
// Opens or creates the target's data and index files and opens the
// source's data file, counting the sequence; false on cancel or failure.
[[nodiscard]] bool OpenMergeTarget();
// A target on a floppy without records: a disk is asked for (message 83)
// and a disk holding files offered for erasing (message 84). False on F10.
[[nodiscard]] bool PrepareSublistDisk(char drive);
// The copy loop over the sequence, with the hiding after it.
void MergeRecords();
// Closes both lists and writes their counts; the target becomes the
// active list.
void CloseMergeLists();
// Hides the source records named in <source>.REC (count: the number of
// records for the progress window) and erases the file. The DOS error of
// opening it, else 0.
int HideListedRecords(std::uint32_t count);

}  // namespace merge
