// OV-LBDEF, the label format program: the program's own state and the
// routines its source files share.
//
// The run: the directory of the list layout's label formats with a preview
// of the current one (directory.cpp), the size and device screen
// (device.cpp), the label editor with the list's record screen beside the
// label and the special menu (editor.cpp), the placing of one item on the
// label grid (placing.cpp) and the chain to the label printing program or
// back to the main program (flow.cpp). The label grid and the format
// records are the label format routines of common/output/labeldef.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/output/labeldef.h"
#include "common/screen/definitions.h"
#include "common/screen/keybar.h"
#include "common/screen/messages.h"

namespace labeldef {

// --- messages, key bars and screens of the program --------------------------------
inline constexpr int kLeaveMessage = kMessage17;         // "Do You Wish To Leave ^ ?"
inline constexpr int kGapNeededMessage = kMessage18;
inline constexpr int kBadValueMessage = kMessage19;
inline constexpr int kEmptyLabelMessage = kMessage21;
inline constexpr int kLongestLineMessage = kMessage22;
inline constexpr int kPresortOnlyMessage = kMessage54;
inline constexpr int kNoPresortMarksMessage = kMessage78;
inline constexpr int kClearLabelMessage = kMessage80;
inline constexpr int kDummyLabelsMessage = kMessage82;
inline constexpr int kExpandedLabelsMessage = kMessage94;
inline constexpr int kDeleteMessage = kMessage127;
inline constexpr int kMostFormatsMessage = kMessage128;
inline constexpr int kEditorKeyBar = kBar29;
inline constexpr int kDeviceKeyBar = kBar30;
inline constexpr int kDirectoryKeyBar = kBar31;
inline constexpr int kDeviceScreen = 6;
inline constexpr int kSpecialMenuScreen = 7;
inline constexpr int kMcsSetupScreen = 43;

inline constexpr std::string_view kMainProgram = "OV-MAIN.EXE";
inline constexpr std::string_view kLabelProgram = "OV-LABRP.EXE";
inline constexpr std::string_view kMaintenanceProgram = "OV-MAINT.EXE";
inline constexpr std::string_view kFromLabelProgram = "From_Labrp";

inline constexpr int kMostFormats = 150;
inline constexpr int kDirectoryPageEntries = 8;
inline constexpr int kNewFormatRecord = -2;

// Colours of the label window's cells.
inline constexpr int kFieldColor = 0, kFieldBackground = 3;
inline constexpr int kConstantColor = 15, kConstantBackground = 2;
inline constexpr int kSpecialColor = 0, kSpecialBackground = 2;
inline constexpr int kGapColor = 15, kGapBackground = 4;

// --- the program's state --------------------------------------------------------------
struct DirectoryEntry {
  std::string Title;
  int Record = 0;
};

struct LabelProgramState {
  // The format in memory: its header record and, while editing, the grid
  // with the label kind fields as the editor works on them.
  DefinitionHeader Header;
  LabelEditState Edit;
  int EditedRecord = kNewFormatRecord;
  bool PresortJob = false;       // FunctionCode 5 to 8
  bool PresortMarks = true;      // off once message 78 was answered Y
  bool GenicomBarcode = false;   // "Genicom ANSI 3.64 Mode" without POSTNET firmware
  bool GivenUp = false;          // the operator abandoned the format
  bool LeftDirectory = false;    // F10 confirmed in the directory, or the last format deleted
  bool F9Return = false;         // the dimension screens come again after F9
  bool PresortWarned = false;    // message 54 shown in this editor run
  bool ComingBackFromF9 = false;
  // The directory.
  std::vector<DirectoryEntry> Entries;
  int ChosenEntry = -1;          // index of the list's format, -1 none
  int CurrentEntryIndex = 0;
  int PageStart = 0;
  // Screens.
  DefinitionHeader DeviceScreen;
  bool DeviceScreenLoaded = false;
  DefinitionHeader LabelWindow;
  bool LabelWindowOpen = false;
  DefinitionHeader FieldListWindow;
  bool FieldListLoaded = false;
  DefinitionHeader WarningWindow;
  bool WarningOpen = false;
  // The screen cells under the status row, put back when it is removed.
  std::vector<std::uint8_t> StatusRowCells;
  int StatusRow = 0;
};
inline LabelProgramState Prog;
void ResetLabelProgram();

// --- flow.cpp ---------------------------------------------------------------------------
[[noreturn]] void LabelFormatMain();
// Deletes the active list's .SRT, .TOT, .PPF, .SCK and .PRE files.
void ErasePresortFiles();
// The program the run chains to (see flow.cpp).
[[nodiscard]] std::string_view NextProgramAfterDirectory();

// --- directory.cpp ------------------------------------------------------------------------
void ShowLabelFormatDirectory();
// Reads the directory of the list layout's formats from QV86.LAB.
void ReadFormatDirectory();
// The entry a batch FORMAT value names: a number 1 to the entry count, or a
// title (the text before a "*" compared with the titles' beginnings, else
// the whole title), both in upper case. -1 when none.
[[nodiscard]] int FindBatchFormat(const std::vector<DirectoryEntry>& entries, std::string_view param);
// The first entry whose title matches the text (the part before a "*"
// compared with the beginning of each title, else the whole title), in
// upper case; -1 when none.
[[nodiscard]] int FindFormatByTitle(const std::vector<DirectoryEntry>& entries, std::string_view text);

// --- device.cpp --------------------------------------------------------------------------
// Field numbers of the device screen (screen 6, every node counted).
enum DeviceField : int {
  kSlotField = 2, kSpacingCaption = 3, kSpacingField = 4, kPitchCaption = 5, kPitchField = 6, kAcrossField = 8,
  kIndentationField = 10, kWidthField = 12, kGapField = 14, kLinesField = 16, kMarginField = 18,
};
// A device screen value against the limits of the loaded device and the
// format's other values; a good value goes into the format in memory
// (line spacing code 4 also sets 7 lines and no margin). A refused value
// names its message: 19, or 22 (the longest line) for the indentation and
// the gap, whose bad indentation becomes the largest allowed.
struct DeviceValueCheck {
  bool good = true;
  int message = 0;
};
[[nodiscard]] DeviceValueCheck CheckDeviceField(int field, const std::string& text);
void ApplyDeviceLimits(bool new_format);
void EditLabelDimensions(bool new_format);
void OpenDeviceScreen(int left, int top);
void CloseDeviceScreen();
void ShowDeviceFields();
// Opens the label window for the format in memory with its status row,
// the gap columns coloured.
void OpenLabelWindow();
void CloseLabelWindow();
void ShowBarcodeStatus();
void RemoveBarcodeStatus();
void MoveLabelFrame(int screen_row);
// Shows grid cell (row, column) in the label window.
void ShowGridCell(int row, int column);
void ShowGridRow(int row);
void ShowWholeGrid();
// The screen column and row of grid cell (row, column).
[[nodiscard]] int CellScreenColumn(int column);
[[nodiscard]] int CellScreenRow(int row);
void PlaceMarkerText(int column, int row, std::string_view text, int gap_needed);
[[nodiscard]] int AskPieceMark();
void AskSeparatorMark();
void AskMarkerCharacter();
void AskBarcodeType();
void ProtectVideojetHeaderRow();
// The special menu's marker and status choices (4 to 7, 10 and 12 to 15).
void PlaceMarkerChoice(int choice);
[[nodiscard]] int TextWidth();
[[nodiscard]] int LabelWidthNow();
[[nodiscard]] int LabelLinesNow();

// --- editor.cpp ---------------------------------------------------------------------------
void EditLabelLayoutLoop();
void SelectLabelFields();
void EditLabelFormat();

// --- placing.cpp -----------------------------------------------------------------------------
// Places a new item of the kind (LabelItemKind); `field` is the list field
// for kind 0. Returns false when the operator abandoned it.
bool PlaceLookupField(int kind, DefinitionField* field, ZipPlus4Options zip = {}, bool sequence_zeros = false,
                      std::uint8_t sack_pack_code = kSackPackNumberRight);
bool PlaceLabelItem(int kind, GridPosition start, DefinitionField* field, int width, std::string text);
// The items of the format's ring painted in their colours (and, with
// fill, written into the grid).
void LoadFormatItems(bool fill);
void CloseWarningWindow();

}  // namespace labeldef
