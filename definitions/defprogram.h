// OV-RPDEF and OV-FMDEF, the report and form definition programs (one
// program built twice): the program body, the directory of the definitions
// of the active list's layout, and the floppy transfer of a definition.
//
// The directory (directory.cpp) keeps the definitions it shows in the pick
// file choos.$$$ (4-byte records in display order: the header's record
// number, an other-layout flag and a current flag), rebuilt whenever the
// directory changes and deleted at the end. From it the operator uses,
// creates, edits, deletes and copies definitions, searches by name, widens
// it to every layout's definitions and sorts it by name (the paging sort,
// pagingsort.h). A report definition's password (a digest, never the
// text) guards every step that opens or changes it, its preview too.
// flow.cpp is the program body around it and the chain on; floppy.cpp
// the copy to and from a floppy (FMT.<ext> / FMTFLD.<ext>).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/output/reportdef.h"
#include "common/screen/definitions.h"
#include "common/screen/keybar.h"
#include "common/screen/messages.h"

namespace definitions {

inline constexpr std::string_view kMainProgram = "OV-MAIN.EXE";
inline constexpr std::string_view kReportProgram = "OV-REPT.EXE";
inline constexpr std::string_view kFormsProgram = "OV-FORMS.EXE";
inline constexpr std::string_view kMaintenanceProgram = "OV-MAINT.EXE";

inline constexpr std::string_view kChoiceFile = "choos.$$$";
inline constexpr std::size_t kChoiceRecordSize = 4;
inline constexpr std::size_t kSortItemSize = 35;  // the name (string[30]) and the 4-byte entry
inline constexpr int kReportRows = 7;
inline constexpr int kFormRows = 6;
inline constexpr int kNoDefinition = -1;
inline constexpr int kNewDefinitionRecord = -2;

inline constexpr int kDirectoryKeyBar = kBar42;
inline constexpr int kLeaveMessage = kMessage17;
inline constexpr int kDeleteMessage = kMessage127;
inline constexpr int kTransferDiskMessage = kMessage86;
inline constexpr int kReportPreviewScreen = 27;
inline constexpr int kFormPreviewScreen = 22;

// The directory's result.
enum class DirectoryAction : int { None = 0, Use = 2, New = 3, Edit = 4, Leave = 10 };

// One record of choos.$$$.
struct ChoiceRecord {
  std::int16_t Record = 0;       // header record in the definition file
  std::uint8_t OtherLayout = 0;  // 1: a definition of another layout than the list's
  std::uint8_t Current = 0;      // 1: the list's current definition
  friend bool operator==(const ChoiceRecord&, const ChoiceRecord&) = default;
};
using ChoiceBytes = std::array<std::uint8_t, kChoiceRecordSize>;
[[nodiscard]] ChoiceBytes EncodeChoice(const ChoiceRecord& choice);
[[nodiscard]] ChoiceRecord DecodeChoice(const ChoiceBytes& bytes);

// --- the program's state --------------------------------------------------------------
struct DefinitionProgramState {
  DefinitionBuild Build = DefinitionBuild::Report;
  // The directory: entries count from 1 in display order.
  int Count = 0;
  int Top = 1;            // first entry shown
  int Current = 1;        // the entry under the bar
  int Rows = kReportRows;
  bool AllLayouts = false;
  int LastPreviewed = 0;
  DirectoryAction Action = DirectoryAction::None;
  bool Quit = false;      // the operator left: the list entry is not written
  // Definitions whose password was given in this run: they are not asked
  // for again.
  std::vector<int> Unlocked;
  DefinitionHeader Backdrop;      // the screen behind the directory, cleared
  DefinitionHeader Window;
  DefinitionHeader PreviewArea;   // the page set-up values beside the directory
  bool PreviewAreaOpen = false;
  DefinitionHeader PreviewWindow; // the definition painted below
  bool PreviewWindowOpen = false;
};
inline DefinitionProgramState Program;
void ResetDefinitionProgram();

[[nodiscard]] inline bool ReportBuild() { return Program.Build == DefinitionBuild::Report; }
[[nodiscard]] std::string_view HeaderFileName();
[[nodiscard]] std::string_view FieldFileName();
// "RPT" or "FRM": the floppy files' extension.
[[nodiscard]] std::string_view KindText();
// The list's current definition of the build (ReportDefinition or
// FormDefinition of the list entry).
[[nodiscard]] int ListDefinition();
void SetListDefinition(int record);

// --- flow.cpp ---------------------------------------------------------------------------
[[noreturn]] void ReportDefinitionMain();
[[noreturn]] void FormDefinitionMain();
// The program the run chains to at its end.
[[nodiscard]] std::string_view NextProgramAfterRun(bool quit, bool left_without_saving);

// --- editflow.cpp: the definition editor of a new or chosen definition -------------------
struct EditOutcome {
  bool quit = false;                 // F10 on the page set-up: the program leaves, nothing saved
  bool left_without_saving = false;  // the editor was left without a save
};
void StartDefinitionEditor(DefinitionBuild build);
// Edits definition `record` (kNewDefinitionRecord for a new one); a saved
// definition becomes the list's current one.
EditOutcome RunDefinitionEditor(int record);

// --- directory.cpp ----------------------------------------------------------------------
// The directory loop; returns the action. "Use" makes the chosen
// definition the list's current one; New and Edit leave the record number
// for the editor in `edit_record` (kNewDefinitionRecord for a new one).
DirectoryAction ChooseDefinition(int& edit_record);
// Rewrites choos.$$$ from the header file.
void BuildChoiceList();
// Entry n (from 1) of choos.$$$.
[[nodiscard]] ChoiceRecord ReadChoice(int n);
// The name of entry n (the first 30 characters of its title).
[[nodiscard]] std::string ReadChoiceTitle(int n);
void ShowChoiceLines();
void PreviewDefinition(int n);
void DeleteDefinition(int n);
// The entry whose name matches the text: the part before a "*" compared
// with the beginning of each name, else the whole name; 0 when none.
[[nodiscard]] int FindChoiceByTitle(std::string_view text);
// Report build: the definition's password (three tries; its own, the
// manager's or the master password). Form build: AcceptWithoutPassword.
[[nodiscard]] bool AskDefinitionPassword(int record);
[[nodiscard]] bool AcceptWithoutPassword(int record);
// Sorts choos.$$$ by name; false (the file as it was) when the sort failed.
bool SortChoiceList();
void FeedTitlesToSort();
[[nodiscard]] bool TitleLess(const std::uint8_t* a, const std::uint8_t* b);
void WriteSortedChoices();

// --- floppy.cpp -------------------------------------------------------------------------
inline constexpr std::string_view kFloppyHeaderStem = "FMT.";
inline constexpr std::string_view kFloppyFieldStem = "FMTFLD.";
// Copies definition `record` to FMT.<kind> / FMTFLD.<kind> of a floppy.
void ExportDefinitionToFloppy(std::string_view kind, int record);
// Reads the definition of a floppy into the local pair, bound to the list's
// layout; true when one was added (`added` is its record number).
bool ImportDefinitionFromFloppy(std::string_view kind, int& added);
// The imported definition's list fields mapped onto the list's layout
// (RecordScreen).
void RemapImportedFields(DefinitionHeader& definition);
void RemapImportedField(DefinitionField& node);
// The stored password of a header as the floppy gets it: a digest; a
// password kept as text by an older version is turned into one.
void DigestPasswordForTransfer(DefinitionHeader& definition);

}  // namespace definitions
