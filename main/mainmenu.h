// OV-MAIN: where a working run of the suite starts and where every other
// program returns. The body shows the start screen, starts or resumes a
// batch script, runs the main menu, checks the active list before a list
// function, and hands every larger job to another program by chaining,
// leaving the job in the list directory: the function code in the active
// list entry, the report mode and the program to continue with in the
// directory header.
#pragma once

#include <string>
#include <string_view>

#include "common/listdata/directory.h"
#include "common/screen/dates.h"

namespace ovmain {

// --- the main menu --------------------------------------------------------------
// Screens of ORVND.SCR the main program opens as menus.
inline constexpr int kMainMenuScreen = 12;
inline constexpr int kPrintMenuScreen = 13;

// Main-menu choices.
enum MainMenuChoice : int {
  kChoiceHelpIndex = 1,
  kChoiceChooseList = 2,
  kChoiceMaintainList = 3,
  kChoiceLabels = 4,
  kChoicePrint = 5,
  kChoiceSystem = 6,
  kChoiceNothing = 7,
  kChoiceUtilities = 8,
  kChoiceListInformation = 9,
  kChoiceLeave = 10,
};

// The unit's state between calls.
struct MainMenuState {
  // The choice the menu loop stands on: 3 at the start when a list is active,
  // else 2; the list checks move it to where the operator should go next.
  int CurrentMainChoice = kChoiceChooseList;
};
inline MainMenuState MainMenu;

// The body of OV-MAIN after the common start-up; `argument` is the first
// command-line argument (a batch script name, or empty). Never returns: the
// run ends by chaining.
[[noreturn]] void RunMainProgram(std::string_view argument);

// `ov-main --set-master-password` (also `orvenda --set-master-password`):
// the head-less set-up of the master password, read twice from standard
// input (not echoed on a terminal) and stored as its digest in orvenda.ini.
// Returns the exit status: 0 stored, 1 refused, with a line on stderr.
inline constexpr std::string_view kSetMasterPasswordOption = "--set-master-password";
[[nodiscard]] int SetMasterPasswordFromInput();

// The [MAIN] section of a batch script.
inline constexpr std::string_view kMainSection = "[MAIN]";

// The default output device's name on the start screen, loaded afresh.
void ShowDefaultOutputDevice();

// The start screen QV-CMPTR.SCR with the version and the coding product's
// state. A missing image ends the program through the run-time error path.
void ShowStartScreen();
// The coding product's resident interface: a handler on interrupts 60h to
// 67h behind the signature "RUTX API" that answers function 0 with 1234h.
// Found only where orvenda.ini [coding] RESIDENT is 1.
[[nodiscard]] bool DetectCodingProduct();

// --- checks before a list function -------------------------------------------------
// The guards of the list functions (3 maintain, 4 labels, 5 print): an
// active list with a layout, records (except for maintenance), files not
// left open (reported in ERROR.HST and cleared), a floppy list's disk, a
// data file that opens. False when the function may not run; the current
// choice then says where to go. May chain to the layout builder.
[[nodiscard]] bool CheckActiveList(int function);
// The ERROR.HST line of a list whose files were left open.
[[nodiscard]] std::string FilesLeftOpenLine(std::string_view description, std::string_view weekday_and_date,
                                            std::string_view time_text);
// Whether the active list's layout has a ZIP+4 field.
[[nodiscard]] bool LayoutHasZip4Field();

// --- label, presort and print menus ---------------------------------------------------
// Presort kinds in the order of the presort menu.
enum PresortKind : int {
  kNonAutomation = 1,
  kZipPlus4PackBased = 2,   // DMM M813
  kTrayBasedLetters = 3,    // DMM M814
  kTwoTierLetters = 4,      // DMM M815
  kThreeTierLetters = 5,    // DMM M816
  kFlatSizeBarcoded = 6,    // DMM M823
};
// The function code of a presort: 3 x kind + class + 1 (class 1 First, 2
// Second, 3 Third Class), 5 to 22.
[[nodiscard]] constexpr int PresortFunctionCode(int kind, int mail_class) { return 3 * kind + mail_class + 1; }

// Main-menu choice 4: the previous presort, then the label menu and the
// presort menus. Returns when the operator backs out.
void RunLabelMenu();
// Main-menu choice 5.
void RunPrintMenu();
// Stores the presort job in the active list and chains to the presort.
[[noreturn]] void StartPresort(int kind, int mail_class);

// Main-menu choice 2: the list chooser; a new list is described in the list
// entry dialog and its layout by the layout builder, to which a chosen list
// without layout goes as well.
void RunListChoice();

// --- menus of other parts of the main program ---------------------------------------
// Main-menu choice 6: the system settings; the header is written and the
// directory closed when the menu is left.
void RunSystemMenu();
// Main-menu choice 8.
void RunUtilityMenu();

// --- the utilities ------------------------------------------------------------------
// What a sub-list takes from the list it is made from: layout, label and
// report definitions, indexes, lengths, the ZIP indexes, the verify flag
// and the reserved bytes 149, 150 and 152; no function, no form.
void CopySubListDefinitions(const ListEntry& source, ListEntry& sub_list);
// The export menu choice (1-6) of a script's EXPORT word, 0 for none.
[[nodiscard]] int ExportChoiceOfScriptWord(std::string_view word);
// Whether the active list's layout has a delivery address, a city and a
// ZIP code (or ZIP+4) field: the coding product needs all three.
[[nodiscard]] bool LayoutHasEncodingFields();
// Asks for a path (prefilled with the data directory and "*.*") and shows
// the file picker; browsing (edit false) a bad path or no match says so and
// asks again.
void PickFileToEdit(bool edit);

// --- the system settings ------------------------------------------------------------
// The SET DATE answer: month, day and year split by "/" or "-"; a two-digit
// year goes through the 1980-2079 window, a four-digit one stands.
[[nodiscard]] bool ParseCurrentDate(std::string_view text, DateRecord& date);
// The SET TIME answer "HR:MN" with "PM" anywhere adding 12 hours: hours above
// 12 or minutes from 60 fail; 12:30 is half past midnight, 12:30 PM noon.
[[nodiscard]] bool ParseTimeOfDay(std::string_view text, int& hour, int& minute);
// Letters, digits, blanks, "$+,-." and character 255 cannot split names.
[[nodiscard]] bool IsIndexReverseKey(char key);
// The tray size as the prompt shows and reads it (inches, not negative).
[[nodiscard]] std::string FormatTraySize(double inches);
[[nodiscard]] bool ParseTraySize(std::string_view text, double& inches);
// The data drives setting: with a drive list in ORVNDA.CFG the list is
// asked and, once every drive's data directory is reached (made when
// missing), written back (the fourth line kept); otherwise the last hard
// drive is asked. The current directory returns to the data directory.
void EditDataDrives();
// The data directory on a drive is reached, made when missing.
[[nodiscard]] bool ReachDataDirectory(char drive);

}  // namespace ovmain
