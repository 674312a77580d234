// OV-BULKA, the presort: the program's own state and the routines its
// source files share.
//
// The run: parameters (parameters.cpp), the sort of the list by ZIP into
// the work file <list>.$$$ (sortstage.cpp), packs by level into <list>.PPF
// and the work file <list>.PCK (packs.cpp), sacks and trays by level into
// <list>.SCK (sacks.cpp, aadc.cpp), then the sack order file <list>.ORD and
// the summary <list>.PRE (presortmain.cpp). The hand-over files are written
// under work names and put in place only when the run has finished, so a
// run that stops never leaves part of a set beside an earlier complete one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/definitions.h"
#include "common/screen/records.h"
#include "platform/dos.h"

namespace presort {

// --- messages, key bars and screens of the program --------------------------------
enum PresortMessage : int {
  kLeaveMessage = 17,           // "Do You Wish To Leave ^ ?"
  kNoDataMessage = 26,
  kNoPiecesMessage = 32,
  kNoZipFieldMessage = 50,
  kEntryErrorMessage = 67,
  kOutOfOrderMessage = 111,
  kZipPlus4ShareMessage = 117,
  kSortFailedMessage = 126,
  kCarrierRouteMinimumMessage = 129,
  kFileErrorMessage = 144,
  kClassMinimumMessage = 151,
  kMemoryMessage = 170,
  kPackageMinimumMessage = 173,
  kLimitMessage = 179,
};
inline constexpr int kEndMenuKeyBar = 54;
inline constexpr int kParameterKeyBar = 56;
inline constexpr int kParameterScreen = 17;
inline constexpr std::string_view kMainProgram = "OV-MAIN.EXE";
inline constexpr std::string_view kLabelProgram = "OV-LABRP.EXE";

// --- the presort type --------------------------------------------------------------
// The function code 5 to 22 of the active list entry, folded to the class
// code 5 (First), 6 (Second) or 7 (Third Class) and the automation flags.
struct PresortType {
  int ClassCode = 7;
  bool PackageBased = false;
  bool TrayBased = false;
  bool TwoTier = false;
  bool ZipPlus4NonBarcoded = false;
  bool FlatSize = false;
};
// Codes outside 5..22 give Third Class without automation.
[[nodiscard]] PresortType FoldPresortTypeCode(int code);

// --- the run parameters --------------------------------------------------------------
inline constexpr int kSackLimitLevels = 6;  // 1..5 from the operator, 6 derived
struct PresortParameters {
  double PieceWeight = 1.0;      // ounces
  bool LetterSize = true;
  bool SkipFiveDigit = false;    // no 5-digit packs
  double Thickness = 0.03;       // inches
  bool HighToLow = false;
  int SackType = 1;              // 0 or 1 trays, 2 No 2 sacks, 3 No 3 sacks
  bool CarrierRouteSortation = false;
  bool MakeSmall = false;
  int MinPack = 0;
  int MaxPack = 0;
  // Index 1..6 (0 unused): 1 carrier route, 2 mixed route and 3-digit
  // carrier route, 3 five-digit, 4 three-digit and SCF/ADC, 5 state/ADC,
  // 6 five-digit mixed by ADC.
  std::array<int, kSackLimitLevels + 1> SackMinimum{};
  std::array<int, kSackLimitLevels + 1> SackMaximum{};
  int OutputOrder = 1;
  int OriginPrefix = 0;
  int OriginScf = 0;
  bool ZipPlus4Counted = false;  // automation was asked for
  bool Validated = false;
};

// Program start: weight 1.0, thickness 0.03, MinPack 0, not validated.
void ResetPresortParameters();
// Automation is dropped: LetterSize for the class, every automation flag
// and the 5-digit skip cleared.
void DropAutomation();

// --- the run state -------------------------------------------------------------------
struct PresortRunState {
  bool ScriptRun = false;
  bool Cancelled = false;
  bool Resort = true;
  bool BackToParameters = false;
  bool NeedsSort = true;
  bool ZipPlus4Asked = false;     // "Y" to the ZIP+4 question in the last packing run
  std::int64_t PresortedPieces = 0;
  std::int64_t NonUspsPieces = 0;
  std::int64_t ZipPlus4Pieces = 0;
  double ZipPlus4Share = 0.0;
  bool BelowMinimum = false;
  std::uint8_t PassParity = 0;    // a work record is free while Taken equals it
  bool PackedSinceSort = false;   // the work file has been packed since it was made
  bool LayoutHasZipPlus4 = false;
  // Whether the last packing run took every piece of the work file (so a
  // flip of the parity frees them all again).
  bool LastPackingComplete = true;
};

// The layout's fields the presort reads (null when the layout has none).
struct PresortFields {
  DefinitionField* Zip = nullptr;
  DefinitionField* Route = nullptr;
  DefinitionField* WalkSequence = nullptr;
};
// The first field of the active layout with the type, or null.
[[nodiscard]] DefinitionField* FindFieldByType(std::uint8_t type);

// --- files --------------------------------------------------------------------------------
struct PresortFileNames {
  std::string Base;       // the list's base path, "C:ACUSTOMS"
  std::string Work;       // .$$$ sorted work records
  std::string NonUsps;    // .NST
  std::string Packs;      // .PCK
  std::string Left;       // .LFT
  std::string LeftZip4;   // .LZ4
  std::string Aadc;       // .AAD
  std::string PackPointers;  // new .PPF, put in place at the end
  std::string Sacks;         // new .SCK
  std::string Order;         // new .ORD
  std::string Summary;       // new .PRE
  std::string BmcReport;     // .bmc
};
// The work and hand-over file names of the list `base`.
void AssignPresortFileNames(std::string_view base);
// <list>.0NN, the spill file of a partition.
[[nodiscard]] std::string PartitionSpillName(int partition);
// The final name of a hand-over file: the list's base and its extension.
[[nodiscard]] std::string FinalName(std::string_view extension);

// A file of fixed-length records with a cache of consecutive records, for
// the work files: sequential runs read and write whole blocks.
struct WorkFile {
  std::string Name;
  DosFile Handle;
  std::size_t RecordSize = 0;
  std::uint32_t Count = 0;
  std::vector<std::uint8_t> Cache;
  std::uint32_t CacheFirst = 0;
  std::uint32_t CacheRecords = 0;
  bool CacheDirty = false;
};
// New and empty (an old file of the name is replaced).
void CreateWorkFile(WorkFile& file, std::string_view name, std::size_t record_size);
// Record n (< Count) into `out`.
void ReadWorkRecord(WorkFile& file, std::uint32_t n, Bytes out);
// Record n (<= Count: n == Count appends).
void WriteWorkRecord(WorkFile& file, std::uint32_t n, ConstBytes in);
void AppendWorkRecord(WorkFile& file, ConstBytes in);
// Writes what the cache holds and closes; the file stays.
void CloseWorkFile(WorkFile& file);
// Closes and deletes.
void EraseWorkFile(WorkFile& file);
[[nodiscard]] inline bool WorkFileOpen(const WorkFile& file) { return file.Handle.IsOpen(); }

// A file or memory failure the run cannot go on from: the message names it,
// the run is cancelled (its files and the list's hand-over set erased), a
// running script ends, and the program returns to OV-MAIN.
[[noreturn]] void AbandonPresort(int message, std::string_view text);
// A presort that cannot start (no presort function, no list, no layout, a
// missing postal table): message 144 with the text, a running script ends,
// back to OV-MAIN; the list's presort files stay as they were.
[[noreturn]] void LeaveWithoutPresort(std::string_view text);
// Erases the new hand-over files and every work file of the run.
void EraseRunFiles();
// Erases the list's hand-over set (.PRE first, then .PPF, .SCK, .ORD): a
// cancelled presort leaves none.
void EraseHandOverFiles();
// Ends a running script: batch mode off and the header's script state cleared.
void LeaveScript();

// --- the postal tables -----------------------------------------------------------------
inline constexpr std::size_t kPrefixEntries = 999;
using PrefixCodes = std::array<std::int16_t, kPrefixEntries>;  // entry n - 1 for prefix n
struct PresortTables {
  PrefixCodes Scf{};
  PrefixCodes Adc{};
  PrefixCodes Partition{};
  PrefixCodes PackageTray{};
  bool PackageTrayLoaded = false;
};
// The entry of a 3-digit prefix, 0 outside 1..999.
[[nodiscard]] int PrefixEntry(const PrefixCodes& table, int prefix);
// Reads QV.UNQ, QV.SCF, the ADC, partition and (package- or tray-based)
// package/tray tables for the presort type. A missing or short table ends
// the run (AbandonPresort).
void LoadPresortTables();
// Reads a prefix table (1998 bytes); false when missing or short.
[[nodiscard]] bool ReadPrefixTable(std::string_view name, PrefixCodes& table);
// The flats ADC group table of the class (QV.101, QV.201, QV.701).
[[nodiscard]] std::string_view FlatsGroupTableName();

// --- work records ---------------------------------------------------------------------------
inline constexpr std::size_t kSortWorkRecordSize = 17;
#pragma pack(push, 1)
struct SortWorkRecordPicture {
  std::uint8_t ListRecord[3];  //  0 Int3 list record number
  std::uint8_t Partition;      //  3 1..60
  std::uint8_t Zip5[4];        //  4 int32
  std::uint8_t RouteCode[2];   //  8 int16
  std::uint8_t ScfCode[2];     // 10 int16
  std::uint8_t AdcCode[2];     // 12 int16
  std::uint8_t Taken;          // 14 pass parity mark
  std::uint8_t ZipPlus4;       // 15 1 for a ZIP+4 piece
  std::uint8_t Spare;          // 16 0
};
#pragma pack(pop)
static_assert(sizeof(SortWorkRecordPicture) == kSortWorkRecordSize);
static_assert(offsetof(SortWorkRecordPicture, Zip5) == 4);
static_assert(offsetof(SortWorkRecordPicture, Taken) == 14);

struct SortWorkRecord {
  std::uint32_t ListRecord = 0;
  std::uint8_t Partition = 0;
  std::int32_t Zip5 = 0;
  std::int16_t RouteCode = 0;
  std::int16_t ScfCode = 0;
  std::int16_t AdcCode = 0;
  std::uint8_t Taken = 0;
  std::uint8_t ZipPlus4 = 0;
};
void EncodeSortWorkRecord(const SortWorkRecord& r, Bytes out);
[[nodiscard]] SortWorkRecord DecodeSortWorkRecord(ConstBytes in);

inline constexpr std::size_t kPackRecordSize = 18;
#pragma pack(push, 1)
struct PackRecordPicture {
  std::uint8_t Level;              //  0 pack level 1..4
  std::uint8_t ZipKey[4];          //  1 int32
  std::uint8_t FirstPiece[3];      //  5 Int3 index in .PPF
  std::uint8_t AdcCode[2];         //  8 int16
  std::uint8_t ScfCode[2];         // 10 int16
  std::uint8_t SubPackCount[2];    // 12 int16
  std::uint8_t ZipPlus4Pieces[2];  // 14 int16
  std::uint8_t Pieces[2];          // 16 int16
};
#pragma pack(pop)
static_assert(sizeof(PackRecordPicture) == kPackRecordSize);
static_assert(offsetof(PackRecordPicture, FirstPiece) == 5);
static_assert(offsetof(PackRecordPicture, Pieces) == 16);

struct PackRecord {
  std::uint8_t Level = 0;
  std::int32_t ZipKey = 0;
  std::uint32_t FirstPiece = 0;
  std::int16_t AdcCode = 0;
  std::int16_t ScfCode = 0;
  std::int16_t SubPackCount = 0;
  std::int16_t ZipPlus4Pieces = 0;
  std::int16_t Pieces = 0;
};
void EncodePackRecord(const PackRecord& r, Bytes out);
[[nodiscard]] PackRecord DecodePackRecord(ConstBytes in);
// A pack holds at most this many pieces (its count is 16 bits); a larger
// group is made into several packs of the same key.
inline constexpr int kMostPackPieces = 32767;
// The highest pack and sack maximum the parameters take: a portion or sack
// may run up to a pack minimum over its maximum, and stays within 16 bits.
inline constexpr int kHighestLimit = 30000;

inline constexpr std::size_t kResidualRecordSize = 10;
#pragma pack(push, 1)
struct ResidualRecordPicture {
  std::uint8_t ListRecord[3];  // 0 Int3
  std::uint8_t Zip5[4];        // 3 int32
  std::uint8_t AdcCode[2];     // 7 int16
  std::uint8_t ZipPlus4;       // 9 byte
};
#pragma pack(pop)
static_assert(sizeof(ResidualRecordPicture) == kResidualRecordSize);

struct ResidualRecord {
  std::uint32_t ListRecord = 0;
  std::int32_t Zip5 = 0;
  std::int16_t AdcCode = 0;
  std::uint8_t ZipPlus4 = 0;
};
void EncodeResidualRecord(const ResidualRecord& r, Bytes out);
[[nodiscard]] ResidualRecord DecodeResidualRecord(ConstBytes in);

// The open work files of a packing run.
struct PresortWorkFiles {
  WorkFile Work;          // .$$$
  WorkFile NonUsps;       // .NST
  WorkFile Packs;         // .PCK
  WorkFile Left;          // .LFT (then .AAD)
  WorkFile LeftZip4;      // .LZ4
  WorkFile PackPointers;  // .PPF
  WorkFile Sacks;         // .SCK
};

// --- the sort stage (sortstage.cpp) --------------------------------------------------
inline constexpr std::size_t kSortKeySize = 15;
[[nodiscard]] std::int16_t ParseRouteCode(std::string_view text);
void RunPresortSort();
// The stage's state back to its start (ResetPresortState).
void ResetSortStage();
// The class minimums and the ZIP+4 share after the sort.
void CheckClassMinimums();
// Picks memory, EMS or a disk directory for a sort; false after message 126
// when no drive has room. `directory` is empty for a sort in memory.
[[nodiscard]] bool PrepareSortWorkArea(std::uint32_t records, std::uint32_t key_length, std::string& directory);
// The class minimum in pieces: First Class 500, else 200 under 4 ounces,
// else 800 / weight.
[[nodiscard]] int ClassMinimumPieces();
// First Class under 500 pieces, Third Class under 200 pieces and 50 pounds.
[[nodiscard]] bool UnderClassMinimum(std::int64_t pieces);
// Message 117 with the share as a percentage; true when answered "Y".
[[nodiscard]] bool AskZipPlus4Share(double share);

// --- packs (packs.cpp) -----------------------------------------------------------------
inline constexpr int kPartitions = 60;
inline constexpr int kPackLevels = 4;
struct PackIndexEntry {
  std::int32_t First = -1;
  std::int32_t Last = 0;
};
using PackIndexTable = std::array<std::array<PackIndexEntry, kPackLevels + 1>, kPartitions + 1>;
void ClearPackIndexTable();
struct PackCounters {
  std::int64_t LevelPieces = 0;        // pieces packed at the current level
  std::int64_t LevelZipPlus4Pieces = 0;
  std::int64_t PiecesWritten = 0;      // entries of .PPF
  std::int64_t Packs = 0;              // records of .PCK
  std::int64_t SubPacks = 0;
  std::int64_t LeftPieces = 0;         // .LFT (.AAD after the re-sort)
  std::int64_t LeftZip4Pieces = 0;     // .LZ4
  std::int64_t CarrierRoutePieces = 0;
  std::int64_t CarrierRouteZipPlus4 = 0;
  std::int32_t LevelOnePacks = 0;      // packs made at level 1 (the first ones of .PCK)
};
// The pack size limits of the pass under way (the operator's are in Params;
// some passes use others).
struct PackLimits {
  int Minimum = 0;
  int Maximum = 0;
};
// The pass driver of one packing run: the pack levels with the minimum
// checks between them, then the sacking stage. True when the run went
// through to the end (every piece packed or residual, the sacks made).
[[nodiscard]] bool MakeAllPacks();
void MakePacksAtLevel(int level);
// The passes' state back to its start (ResetPresortState).
void ResetPackPasses();
// The highest prefix (999 down to 1) whose entry in the table is `code`,
// 0 for none; FindPrefixForAdc for the ADC table.
[[nodiscard]] int FindPrefixForCode(const PrefixCodes& table, int code);
[[nodiscard]] int FindPrefixForAdc(int code);
// Appends one list record number to .PPF.
void WritePiecePointer(std::uint32_t list_record);

// --- sacks (sacks.cpp, aadc.cpp) --------------------------------------------------------
struct SackStepCount {
  std::int64_t Sacks = 0;
  std::int64_t Pieces = 0;
};
struct SackCounters {
  SackStepCount CarrierRoute, MixedRoute, ThreeDigitCr, FiveDigit, MixedFiveDigit, MixedFiveDigitScf,
      ThreeDigit, Scf, LevelFour, FlatsAdc, ZipPlus4Residual, Residual, NonUsps, Current;
};
void MakeTraysAndSacks();
// The stage's state back to its start, its node pool given back
// (ResetPresortState).
void ResetSackingStage();
// Re-sorts the residual pieces by ADC into .AAD; false when the sort failed
// or was cancelled.
[[nodiscard]] bool SortResidualByAadc();
void ResetAadcSort();
// The tiers of .PRE from the sack counters.
struct PresortTiers {
  SackStepCount CarrierRoute, FiveDigit, ThreeDigit, Residual;
};
[[nodiscard]] PresortTiers ComputeTiers();

// --- what the program keeps --------------------------------------------------------------
// Every part of the run the program's units share, in one place; the
// stages' own working state stays in their source files. ResetPresortState
// puts all of it back to its start.
struct PresortState {
  PresortType Presort;
  PresortParameters Params;
  PresortRunState Run;
  PresortFields Fields;
  PresortFileNames Files;
  PresortTables Tables;
  PresortWorkFiles Work;
  PackIndexTable PackIndex;
  PackCounters PackCount;
  PackLimits PackLimit;
  SackCounters SackCount;
};
inline PresortState Bulka;

[[nodiscard]] inline bool Automation() {
  return Bulka.Presort.PackageBased || Bulka.Presort.TrayBased || Bulka.Presort.FlatSize;
}
[[nodiscard]] inline bool FirstClass() { return Bulka.Presort.ClassCode == 5; }
[[nodiscard]] inline bool SecondClass() { return Bulka.Presort.ClassCode == 6; }
[[nodiscard]] inline bool ThirdClass() { return Bulka.Presort.ClassCode == 7; }
[[nodiscard]] inline bool PackageOrTrayBased() { return Bulka.Presort.PackageBased || Bulka.Presort.TrayBased; }

// --- the status window (statuswindow.cpp) -----------------------------------------------
void OpenStatusWindow();
void CloseStatusWindow();
[[nodiscard]] bool StatusWindowOpen();
void StatusLine(int row, std::string_view text);
void StatusText(int column, int row, std::string_view text);
void HighlightStatusRow(int column, int row, int width, bool on);
void StatusSpinner();
void ShowPackRows();
// Closed, and back to its start (ResetPresortState).
void ResetStatusWindow();

// --- parameters (parameters.cpp) -----------------------------------------------------------
// The parameter screen; F10 + "Y" sets Run.Cancelled.
void EditPresortParameters();
// The batch variable lists of the class (automation renames and disables a
// few), set up at the start of a script run.
void SetPresortBatchVariables();
// The screen's ring given back and its values cleared (ResetPresortState).
void ResetParameterScreen();

// --- the run (presortmain.cpp) ------------------------------------------------------------------
// Program start: Bulka as it starts (parameters as
// ResetPresortParameters leaves them, no file names, no work file open,
// no table loaded, every count and the pack index cleared, each stage's
// own state back to its start). The work files must be closed.
void ResetPresortState();
[[noreturn]] void PresortMain();
void WritePresortSummary();

}  // namespace presort
