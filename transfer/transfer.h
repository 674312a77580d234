// OV-TRNSF, the list transfer: names from a file of another program (fixed
// records, text lines, delimited text, a dBASE table) into the active list.
// The source readers bring every source record into one InputBuffer of 20
// lines of 78 characters; the transfer values say which piece of it goes to
// which destination field; the run builds one list record per source record
// and appends it with its index keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/listdata/dbase.h"
#include "common/screen/config.h"
#include "common/screen/definitions.h"
#include "platform/dos.h"

namespace transfer {

inline constexpr int kInputLineWidth = 78;
inline constexpr int kInputLines = 20;
inline constexpr std::size_t kInputViewSize = kInputLineWidth * kInputLines;  // 1560
// The buffer holds a whole record of the longest list (3,584 bytes) or
// dBASE table the transfer takes; other sources fill at most its first
// 1,560 bytes, seen as 20 lines of 78.
inline constexpr std::size_t kInputBufferSize = 3584;
inline constexpr int kMostRecordLength = 1560;
inline constexpr int kMostListRecordLength = static_cast<int>(kInputBufferSize);
inline constexpr std::size_t kTextLineLimit = 1024;
inline constexpr std::size_t kTextBlockSize = 16384;
inline constexpr std::uint32_t kSequentialRecordCount = 2147483647;

// Source kinds as the saveset header stores them.
enum SourceKind : int {
  kFixedRecords = 0,
  kOtherList = 1,
  kDbaseTable = 2,
  kFixed284 = 3,
  kFixedDat = 4,
  kFixed256 = 5,
  kTextLines = 6,
  kDelimitedText = 7,
  kTapeRecords = 8,
  kTapeLabelImage = 9,
  kLabelImageText = 10,
  kMergeFile = 11,
  kAddressRecords = 12,
};

[[nodiscard]] constexpr bool IsSequentialKind(int kind) { return kind >= kTextLines && kind <= kMergeFile; }
[[nodiscard]] constexpr bool IsLineShapedKind(int kind) {
  return kind == kDelimitedText || kind == kTapeLabelImage || kind == kLabelImageText || kind == kMergeFile ||
         kind == kAddressRecords;
}

using InputBufferBytes = std::array<std::uint8_t, kInputBufferSize>;

// --- the text reader ------------------------------------------------------------------
// Reads a text file line by line in blocks of 16,384 bytes. A line ends at
// CR, LF or form feed; a CR LF pair (also one split across two blocks)
// ends one line; a ^Z after a line end is passed over.
struct TextReader {
  DosFile File;
  bool Open = false;
  std::vector<std::uint8_t> Block;
  std::size_t Position = 0;
  std::size_t Count = 0;
  std::uint64_t FileOffset = 0;  // of the byte behind the block
  std::uint64_t FileSize = 0;
  bool EndOfFile = false;
  std::uint8_t LastTerminator = 0;
  std::uint32_t LineNumber = 0;  // lines delivered
  bool MergeFile = false;        // ^R ends a field too, ^E a record
  bool RecordEnd = false;        // the ^E behind the last field was read
};
[[nodiscard]] bool OpenTextSource(TextReader& reader, std::string_view name);
void CloseTextSource(TextReader& reader);
// The next line without its terminator. False at the end of the file. A
// line longer than `limit` is delivered whole, so the caller can refuse it.
[[nodiscard]] bool ReadTextLine(TextReader& reader, std::string& line);
// The fields of a word-processor merge file: the ^R characters before the
// first ^E within its first 4096 bytes; 0 when it is no merge file.
[[nodiscard]] int CountMergeFileFields(std::string_view first_block);
// Whether the first block holds a CR or an LF; the reader is positioned at
// the start again.
[[nodiscard]] bool HasLineEnds(TextReader& reader);

// --- delimited lines ------------------------------------------------------------------
// Clears the buffer and puts field k (1 to 20) of the line at the start of
// line k. The delimiter ends a field except between double quotes; a double
// quote toggles the quoted state and is dropped. Fields past the twentieth
// are dropped.
void SplitDelimitedLine(std::string_view line, std::uint8_t delimiter, InputBufferBytes& buffer);
// What is wrong with the line for a delimited source, or empty: a field
// longer than 78 characters, a quote left open.
[[nodiscard]] std::string CheckDelimitedLine(std::string_view line, std::uint8_t delimiter);
[[nodiscard]] int CountDelimitedFields(std::string_view line, std::uint8_t delimiter);

// --- detection ------------------------------------------------------------------------
struct Detection {
  int Kind = -1;          // -1: not detected
  int RecordLength = 0;   // fixed records: the guessed length, 0 unknown
  std::uint8_t Delimiter = 0;
  std::string Text;       // "Delimited by ,", "A Fixed Length CR/LF File", ...
};
// Guesses the kind from the file name and its first block (up to 16,384
// bytes) and the file's size.
[[nodiscard]] Detection DetectSourceKind(std::string_view name, std::string_view first_block,
                                         std::uint64_t file_size);
[[nodiscard]] int GuessRecordLength(std::string_view first_block, std::uint64_t file_size);
[[nodiscard]] std::string DelimiterName(std::uint8_t c);

// --- the open source ------------------------------------------------------------------
inline constexpr std::size_t kAddressRecordLength = 75;
// A 75-byte address record (at the start of the buffer) into its lines:
// 1 the designator and secondary number, 2 the street line (a box number
// moved behind "PO BOX"), 3 and 4 the city and state of the ZIP code from
// the ZIP program, 5 the ZIP code and the 4-character code, 6 the ZIP+4
// add-on, 7 to 10 the one-character codes.
void ConvertAddressRecord(InputBufferBytes& buffer);
inline constexpr int kVariableLabelLines = 12;
inline constexpr std::size_t kMostLabelLineLength = 255;

struct SourceSettings {
  int SourceType = kFixedRecords;
  std::string FileName;
  int SourceRecordLength = 0;  // 0: not yet set
  std::uint8_t Delimiter = 0;
  int LabelLines = 8;          // label image text: lines per label
  bool VariableLabels = false; // "Variable": a blank line ends a label (at most 12 lines)
  int MergeFields = 0;         // merge file: fields per record
  // Tape sources: the length of a label image's lines, the files and
  // blocks passed over before reading, EBCDIC translated to ASCII.
  int TapeLineLength = 133;
  int TapeFilesToSkip = 0;
  int TapeBlocksToSkip = 0;
  bool Ebcdic = false;
};

struct SourceState {
  SourceSettings Settings;
  bool Open = false;
  std::uint32_t RecordCount = 0;
  std::uint32_t NextSequential = 1;  // record number the text reader delivers next
  DosFile File;                      // fixed records
  std::vector<std::uint8_t> Cache;   // whole records from CacheFirst on
  std::uint32_t CacheFirst = 0;
  std::uint32_t CacheRecords = 0;
  DbfHeader Table;
  TextReader Text;
  InputBufferBytes InputBuffer{};
  std::uint32_t RecordsSkipped = 0;
  std::int16_t SourceLayoutNumber = 0;  // a list source's layout
  bool TapeOpen = false;
};

// Opens the source of the settings; false with `problem` saying why in the
// operator's words (missing, empty, damaged or truncated, a line too long).
// Text sources are read through once first, so a damaged file is refused
// before any record reaches the list.
[[nodiscard]] bool OpenTransferSource(SourceState& source, std::string& problem);
void CloseTransferSource(SourceState& source);
// Reads record n (from 1) into the InputBuffer; skipped records advance n.
// False at the end of the source (a sequential source read backwards too).
[[nodiscard]] bool ReadSourceRecord(SourceState& source, std::uint32_t& n);

// --- transfer values and the destination record ---------------------------------------
inline constexpr std::uint8_t kMonthFirstDateType = 200;
inline constexpr std::uint8_t kRecordNumberValueType = 250;

struct TransferValue {
  std::string Text;              // constant (RecordOffset -1) or caption
  std::uint8_t Length = 0;       // source characters; 0 = nothing
  std::uint8_t Mask = 0;
  std::uint8_t FieldType = 0;
  std::int16_t DestinationOffset = 0;
  std::uint8_t DestinationWidth = 0;
  std::int16_t RecordOffset = 0;  // 1-based start in the InputBuffer, -1 constant
};

struct TransferRun {
  std::vector<TransferValue> Values;  // one per input field of the layout, in ring order
  bool ClearWhenEmpty = true;
  bool Cancelled = false;
  bool BackToSourceChoice = false;
  bool DestinationOpen = false;
  bool ListTouched = false;
  bool IndexError = false;
  std::uint32_t RecordsRead = 0;
  std::uint32_t RecordsAdded = 0;
  std::uint32_t RecordsSkipped = 0;  // not selected, or unmatched and not added
  std::uint32_t FirstRecord = 1;
  std::uint32_t LastRecord = 0;
  std::uint32_t ActiveNames = 0;     // used records of the destination less the hidden ones
  DefinitionField* CounterField = nullptr;  // the layout's first counter field
  std::int32_t Counter = 0;
  bool HasMatchCodes = false;
  bool Running = false;              // the loop of the run (not the editor's sample)
  bool SelectionInForce = false;     // "Import Only Selected Names" took a selection set
  bool SourceHistory = false;        // a list source whose layout keeps history

  // Merge and hide: the key is index MergeKey (1 to the list's indexes) or,
  // one more, the record number that the type-250 value gives.
  bool MergeMode = false;
  bool HideMode = false;
  int MergeKey = 0;
  bool AddNewNames = true;
  std::uint32_t MatchedRecord = 0;      // destination record of the current source record, 0 none
  std::uint32_t MergeRecordNumber = 0;  // the type-250 value of the current source record
  std::string LastKey;                  // the last index key looked up and what it found
  std::uint32_t LastKeyRecord = 0;
  std::vector<std::uint8_t> BuiltRecord;  // the record as built, before the merge
  std::vector<std::uint8_t> OldRecord;    // the matched record as it was
  std::array<std::string, 3> OldKeys;     // the matched record's index keys

  // Walking sequence of address records, numbered per carrier route.
  std::string LastCarrierRoute = "NONE";
  int WalkingSequence = 0;
};

// Whether the merge (or hide) matches by the record number.
[[nodiscard]] bool MergesByRecordNumber();
// True unless the merge matches by the record number and no value maps a
// piece of the source to it; then message 162 says so (F10 there asks to
// cancel the transfer).
[[nodiscard]] bool IsRecordNumberMapped();

// First data byte of a destination record: 2 for a dBASE list, 11 when the
// layout keeps history, else 4.
[[nodiscard]] int FirstDataByte();
// One value per input field of the layout, each unmapped.
void CreateTransferValues(DefinitionHeader& layout);
// Maps the values in field order: line k (line-shaped sources), the dBASE
// table's field k, or consecutive pieces of fixed records.
void MapValuesInOrder(const SourceState& source);
// Takes the text of one value from the InputBuffer as the destination
// field gets it (empty when the value maps nothing).
[[nodiscard]] std::string ValueText(const TransferValue& value, const InputBufferBytes& buffer);
// A month-first date to the stored year-month-day text of a field of
// `width` characters.
[[nodiscard]] std::string ReorderMonthFirstDate(std::string text, int width);
// A year-first date (YYMMDD, YYYYMMDD or its parts between separators) in
// the year width of a field of `width` characters.
[[nodiscard]] std::string ReorderYearFirstDate(std::string text, int width);
// Builds the destination record in the record buffer from the InputBuffer;
// in merge mode the matched record with the built one laid over it.
void BuildDestinationRecord(const InputBufferBytes& buffer);
// Finds and loads (into the record buffer) the destination record that the
// built record matches by the merge key; MatchedRecord 0 when none.
void FindMergeTarget();
// Stores the built record: appended, rewritten over its match or, in hide
// mode, the match hidden; the indexes follow.
void WriteDestinationRecord();
// The walking sequence of the next address record of `route` (its first
// 8 characters): 1.00 at each new carrier route, 1.00 more within one;
// width 7, 2 decimals.
[[nodiscard]] std::string NextWalkingSequence(std::string_view route);
// The records a range takes: start 0 means record 1 and no total; a total
// of 0, or one running past the end, reads to the end.
struct TransferRange {
  std::uint32_t First = 1;
  std::uint32_t Last = 0;
};
[[nodiscard]] TransferRange SettleTransferRange(std::uint32_t start, std::uint32_t total, std::uint32_t record_count);
// Clears HasValue (AutoAdvance) of every field of the destination layout.
void ClearFieldValueFlags();

// --- match codes and counters ---------------------------------------------------------
// The items of a match code recipe: the field text read as little-endian
// 16-bit items, at most 40, up to the first 0.
[[nodiscard]] std::vector<std::int16_t> RecipeItems(std::string_view recipe);
// The key of a match code field from the record buffer, at most 80 long:
// n > 0 the character at position n (a blank becomes the directory's match
// space character when one is set); -1 to -5 then f: word 1 to 5 of input
// field f; -6 then f: field f without blanks and vowels; -7 then f: its
// digits; -8 then f: its Soundex code in place of all before.
[[nodiscard]] std::string BuildComputedKey(DefinitionHeader& layout, const DefinitionField& recipe_field);
// Every match code field of the layout gets its key, blank-padded or cut.
void FillComputedFields(DefinitionHeader& layout);
[[nodiscard]] bool LayoutHasFieldType(DefinitionHeader& layout, std::uint8_t type);
[[nodiscard]] DefinitionField* FindCounterField(DefinitionHeader& layout);
// The value right-justified in the field's width; a wider number keeps
// its rightmost digits.
void FillCounterField(const DefinitionField& field, std::int32_t value);

// --- savesets ---------------------------------------------------------------------------
inline constexpr FilePairNames kTransferFiles{"QV86.TRN", "QV86FLD.TRN"};
inline constexpr int kMostSavesets = 150;

// What a saveset header keeps besides its values.
struct TransferSpecification {
  std::string Title;
  int SourceType = kFixedRecords;
  int SourceRecordLength = 0;
  std::uint8_t Delimiter = 0;
  int LabelLines = 0;
  int JoinCount = 0;
  int SplitCount = 0;
  std::int16_t LayoutNumber = 0;
  std::int16_t SourceLayoutNumber = 0;
  // What names its join and split files (1 to 936; 0: a saveset of before
  // the key, whose files carry its record number).
  int PieceKey = 0;
};
struct SavesetEntry {
  std::string Title;
  int Record = 0;  // in QV86.TRN
};
struct SavesetState {
  std::vector<SavesetEntry> Entries;  // of the active list's layout, not deleted
  TransferSpecification Loaded;
  bool IsLoaded = false;
  int Record = -1;                    // the saveset loaded, -1 none
  std::string LayoutTitle;            // the destination layout's own title
};

[[nodiscard]] TransferSpecification SavesetFromHeader(const DefinitionHeader& header);
[[nodiscard]] DefinitionHeader HeaderFromSaveset(const TransferSpecification& saveset);
[[nodiscard]] DefinitionField FieldFromValue(const TransferValue& value);
[[nodiscard]] TransferValue ValueFromField(const DefinitionField& field);
// The source name and the destination layout title, 27 columns each,
// joined by " ->  ".
[[nodiscard]] std::string SavesetTitle(std::string_view source_name, std::string_view layout_title);
void LoadSavesetDirectory();
// The cursor of a pick list of `rows` rows after a key-bar choice: Home,
// Down, Up and End (11 to 14), PgUp and PgDn (15, 16) a page less one.
void MovePickCursor(int choice, int& current, int total, int rows);
// The file of join (`join`) or split list n (1 to 5) of a saveset: "QV86CON."
// or "QV86TRN." and an extension of the saveset's piece key (a letter and
// a digit or letter, so that it never meets the all-digit names of record
// numbers) and n; a saveset without a key uses its record number in two
// digits, a leading blank made 0.
[[nodiscard]] std::string PieceListFileName(const TransferSpecification& saveset, int record, bool join, int n);
// One more than the highest piece key of QV86.TRN's headers (deleted ones
// too), or the first one free when that runs past the last.
[[nodiscard]] int NextPieceKey();
// Writes the join and split lists of the parsing state to the saveset's
// files; reads them back, leaving out (message 43) a list whose file is
// missing or damaged.
[[nodiscard]] bool WriteSavesetPieceLists(const TransferSpecification& saveset, int record);
void ReadSavesetPieceLists(const TransferSpecification& saveset, int record);
// Reads saveset `record`: its settings become the source settings, its
// values the transfer values.
[[nodiscard]] bool LoadSaveset(int record);
// The "Directory of Transfer Formats" (in batch mode the SAVESET value).
void ChooseTransferSaveset();
// Offers to save the transfer just made as a new saveset.
void SaveTransferSpecification();

// --- the program ----------------------------------------------------------------------
// The program's state between calls: the source, the run, the savesets and
// whether the source kind was found by looking at the file (its name and
// delimiter are then not asked again).
struct TransferProgramState {
  SourceState Source;
  TransferRun Run;
  SavesetState Savesets;
  bool Detected = false;
};
inline TransferProgramState Transfer;
// The program's state, the joins and splits, the layout editor and the
// source list back to their start.
void ResetTransferProgram();

[[noreturn]] void ListTransferMain();
void ConfirmCancelTransfer(bool end_program);
[[noreturn]] void EndTransfer();
void AskExistingNamesAction();
// "Import Only Selected Names": the first record and the number of records
// (the batch RANGE), then the selection set (SELECT).
void AskTransferRange();
void RunTransfer();
// The source menu (false when it must come back) and the file name and
// the kind's settings with the source opened (false when the source menu
// must come back).
[[nodiscard]] bool ChooseSourceType();
[[nodiscard]] bool AskSourceParameters();
// A loaded saveset that maps the record number gets its pseudo field
// "Rec #: " on the destination form.
void AddRecordNumberField();

// --- a list as the source -------------------------------------------------------------
// "Select list to Transfer From": the list chosen (its password asked, a
// loaded saveset's source layout and record length checked) becomes the
// source, its layout the source form; the active list stays the active
// list. In batch mode the INPUT text names the list's description. False
// when none was taken.
[[nodiscard]] bool SelectSourceList();
// The source form's field whose caption is `caption`: its start and length.
[[nodiscard]] bool SourceListFieldFor(std::string_view caption, int& start, int& length);
[[nodiscard]] std::string SourceListLayoutTitle();
// Lets the operator pick the source list's field for a destination field
// (shown with `caption`); `record` is the source record shown, paged with
// PgUp and PgDn. `start` and `length` come in as the value's own.
[[nodiscard]] bool PickSourceListField(const DefinitionField& destination, std::string_view caption,
                                       std::uint32_t& record, int& start, int& length);
void ResetSourceList();

// --- the transfer layout editor -------------------------------------------------------
// Shows the destination layout filled from the source and lets the
// operator map its fields; returns when the operator starts the transfer
// (at once in batch mode) or cancels.
void EditTransferSpecification(DefinitionHeader& layout);
// The editor's marks on the destination fields from the values, joins and
// splits: HasValue in AutoAdvance, Joined in SkipMark, JoinHead in Required.
void SyncFieldMarks();
// Every value, join and split cleared; with `reopen` the source settings
// are asked again.
void ClearTransferValues(bool reopen);
void ResetTransferEditor();

}  // namespace transfer
