// OV-LABRP's body: one of three jobs for the active list (labels, the line
// item report, the labels of a presorted mailing in presort order), a loop
// over the job's function-key bar, and the ways out, each a chain to the
// next program with the hand-over files left as that program needs them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/listdata/postalfields.h"
#include "common/output/presortfiles.h"
#include "common/output/presortlabels.h"

namespace labrp {

inline constexpr std::string_view kMainProgram = "OV-MAIN.EXE";
inline constexpr std::string_view kLabelEditorProgram = "OV-LBDEF.EXE";
inline constexpr std::string_view kPostageFormProgram = "OV-PSFRM.EXE";
inline constexpr std::string_view kZoneStatementProgram = "OV-3541.EXE";
inline constexpr std::string_view kZoneTableProgram = "OV-BDZNE.EXE";
inline constexpr std::string_view kFromLabelProgram = "From_Labrp";
inline constexpr long kAllSacks = 2147483647;

// Function-key bars of the main loop.
inline constexpr int kLabelMenu = 33;
inline constexpr int kReportMenu = 41;
inline constexpr int kPresortMenu = 57;
inline constexpr int kToolsMenuScreen = 19;

// The program's run state, for one start of the program.
struct LabelProgramState {
  int JobMenu = kLabelMenu;
  std::string JobTitle;
  std::string ClassTitle;
  std::string BatchSection = "[PRINT LABELS]";
  bool ReportMode = false;
  bool PresortRun = false;
  bool FirstClassRun = false;
  bool SecondClassRun = false;
  bool ThirdClassRun = false;
  bool TrayBased = false;
  PresortSummary Summary;
  long StartLabel = 1;
  long EndLabel = 0;
  long FirstSack = 1;
  int StartPack = 0;
  long LastSack = kAllSacks;
  int StopPack = 0;
  long SackCount = 0;
  int Copies = 1;
  bool OfferRestart = true;
  bool RunCancelled = false;
  bool LastRunCancelled = false;
  bool RunCompleted = false;
  long LastLabelPrinted = 0;
  bool CountsReady = false;
  bool SequencePending = true;
  bool ScriptRun = false;
  bool SelectionCaptionShown = false;
  bool InsertionOn = false;
  int NextChoice = 0;
  bool PositionConstant = false;
};
inline LabelProgramState LabelProgram;

// The program body: never returns (every way out is a chain).
[[noreturn]] void LabelOutputMain();
// Every way out: the program's status rows (the title on row 1, the copies
// and the list line on row 24) are cleared, so that the next program does
// not find them, and the program chains to `program`.
[[noreturn]] void HandOverTo(std::string_view program);

// Before a label run to a disk file: the destination asked (or the batch
// script's OUTFILE taken) and opened; false when cancelled.
[[nodiscard]] bool AskLabelDestination();

// The pieces a presorted run prints: the pack pointer file's, less the
// pieces a tray-based presort deducted.
[[nodiscard]] long PresortPieceCount();

// A sack entry of the restart prompts: "12" or "12:3" (sack 12, pack 3).
struct SackEntry {
  bool empty = true;
  bool valid = false;
  long sack = 0;
  int pack = 0;
};
[[nodiscard]] SackEntry ParseSackEntry(std::string_view text);

// The restart prompts of a presorted run (main choice 7).
void ChoosePresortStart();
void AskSackRange();

// The next sequence number written back into the label format when a run
// printed a sequence item.
void SaveLabelSequenceNumber();
// Keeps or erases the presort's hand-over files as the program ends;
// `function_code` 20 always erases.
void DisposePresortFiles(int function_code);
// The presort's hand-over files of the list, by exact names.
void ErasePresortFiles(std::string_view list_base_path, int postage_files, bool second_class);

// The postal tables of a presorted run (the class flags of PresortKind must
// be set): translation, zone, unique-prefix and origin tables by class, the
// endorsement table, the ADC group table and its destination line file.
void LoadPresortPrintTables(bool second_class, bool third_class, const PresortSummary& summary);
// QV-CNTY.TBL of the data directory into the county ZIP list.
void LoadCountyTable();
// The county list from the text of QV-CNTY.TBL (lines past the room are left out).
[[nodiscard]] CountyZipList ParseCountyTable(std::string_view text);

// The line item report starts with no field left out.
void ClearFieldMarks();
// The job's title on row 1.
void SetWindowTitle(std::string_view title);

// The tools of the second menu (screen menu 19).
void PresortToolsMenu();

// The message file of a Videojet inkjet system.
void ChooseInkjetMessage();
// The presort documentation by DMM section, and the Second Class zone
// statement (the zone file written, then the outside statement program).
void PrintPresortDocumentation();
void PrintZoneStatement();
// The text of <list>.2C0 for the counts, the summary's presort kind and
// weight, and today's date ("MM/DD/YY").
[[nodiscard]] std::string SecondClassZoneFileText(const SecondClassCountSet& counts, const PresortSummary& summary,
                                                  std::string_view date);
// The documentation's rate tiers: 1 carrier route, 2 five-digit, 3 three-digit
// (3/5 for flat-size mail), 4 residual; which sack levels each holds.
[[nodiscard]] bool IsSackLevelInTier(int tier, int level);
[[nodiscard]] std::string TierName(int tier);
// A count with thousands commas right-justified in `width`, "-" for 0;
// added to column total `column` (1..7) when that is not 0.
[[nodiscard]] std::string FormatCount(long value, int width, int column);
// The DMM section of an automation presort ("DMM M823 ..."), empty otherwise.
[[nodiscard]] std::string DmmSectionTitle();
// "5DG     ", "AADC    " ...: the short name of a pack level.
[[nodiscard]] std::string SackLevelAbbreviation(int pack_level);
// The destination of a sack by its level code, from its first piece in the
// record buffer (20 characters).
[[nodiscard]] std::string DescribePackDestination(int code);

// Writes <list>.2C0 from the Second Class counts; false when a write failed.
[[nodiscard]] bool WriteSecondClassZoneFile();

// The repeat state on line 23 ("Do Not Use Repeats", "Use n Repeats").
void ShowRepeatState();
// After a run: its "Printing Copy" line on row 24 gives way to the list
// line, the clock and the program's own texts again.
void ShowListLineAfterRun();

}  // namespace labrp
