// The main program's flow: start screen, batch start and resume, the main
// menu loop, the checks before a list function and the end of a run.
#include <array>
#include <string>

#include "common/listdata/batch.h"
#include "common/listdata/chain.h"
#include "common/listdata/directory.h"
#include "common/listdata/floppylist.h"
#include "common/listdata/layout.h"
#include "common/listdata/listinfo.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/screen/dates.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "main/listchooser.h"
#include "main/codingproduct.h"
#include "main/mainmenu.h"
#include "platform/dos.h"

namespace ovmain {

namespace {


// Messages of the main flow.
constexpr int kMessageEmptyList = 5;
constexpr int kMessageNoLayout = 14;
constexpr int kMessageNoActiveList = 23;
constexpr int kMessageEmptyTheList = 34;
constexpr int kMessageFilesLeftOpen = 39;
constexpr int kMessageNoDataFile = 57;

// The output device line of the start screen.
constexpr int kDeviceColumn = 44;
constexpr int kDeviceRow = 21;

// --- the choices ------------------------------------------------------------------

void ShowHelpIndex() {
  Windows.HelpTopicName = "INDEX";
  ShowContextHelp();
}

// Passing kChoiceMaintainList lets a list without records through, so that its first records can
// be entered. The help topic is set before the chain, because control goes to the other program
// there.
void MaintainActiveList() {
  if (!CheckActiveList(kChoiceMaintainList)) return;
  Windows.HelpTopicName = "MAINTAIN LIST FUNCTION";
  ChainToProgram("OV-MAINT.EXE");
}

void OpenLabelMenu() {
  // A script has nobody to pick a label format, so a negative definition number ends the choice
  // here, before the list checks.
  if (RunFlags.BatchRunActive && ListDirectory.CurrentEntry.LabelDefinition < 0) {
    BatchError(true, "There is no Active Label Format");
    return;
  }
  if (CheckActiveList(kChoiceLabels)) RunLabelMenu();
}

void OpenPrintMenu() {
  if (CheckActiveList(kChoicePrint)) RunPrintMenu();
}

void ShowActiveListInformation() {
  // Only an active list is needed here. CheckActiveList would also refuse a list that has no
  // layout, no records or no data file, and such a list can still be shown.
  if (ListDirectory.DirHeader.ActiveList <= 0) {
    ShowMessage(kMessageNoActiveList);
    return;
  }
  ShowListInformation(true);
}

void DoNothing() {}

struct MainMenuEntry {
  int choice;
  void (*Run)();
};
// Choice 10 (leave) ends the loop before this table is asked.
constexpr std::array<MainMenuEntry, 9> kMainMenuEntries{{
    {kChoiceHelpIndex, ShowHelpIndex},
    {kChoiceChooseList, RunListChoice},
    {kChoiceMaintainList, MaintainActiveList},
    {kChoiceLabels, OpenLabelMenu},
    {kChoicePrint, OpenPrintMenu},
    {kChoiceSystem, RunSystemMenu},
    {kChoiceNothing, DoNothing},
    {kChoiceUtilities, RunUtilityMenu},
    {kChoiceListInformation, ShowActiveListInformation},
}};
// The choices 1 to 9 need one row each. A choice added before kChoiceLeave moves it up from 10 and
// stops the build here until the table has its row.
static_assert(kMainMenuEntries.size() == kChoiceLeave - 1);

// A number without a row does nothing, so a script step such as 12 just brings the loop round to
// the next choice.
void CarryOutChoice(int choice) {
  for (const MainMenuEntry& entry : kMainMenuEntries) {
    if (entry.choice == choice) {
      entry.Run();
      return;
    }
  }
}

// The next choice: the script's next [MAIN] step while one runs (an empty
// step chooses nothing), else the operator's; F10 at the menu leaves.
int NextMainChoice() {
  if (RunFlags.BatchRunActive) {
    const int key = NextMainStep();
    return key == 0 ? int{kChoiceNothing} : key;
  }
  // The bar starts on the current choice: maintain the active list, or
  // choose one after a failed check.
  const int chosen = ChooseFromScreenMenu(kMainMenuScreen, MainMenu.CurrentMainChoice);
  // This is asked before the menu's answer is looked at: a 0 in chosen would otherwise count as
  // leaving and end the run instead of starting the script.
  if (CheckBatchRequest(kMainSection)) {
    // Alt-F3 at the menu started a script: its first step comes next.
    ListDirectory.DirHeader.ScriptActive = 1;
    // Flag and line are set together, as EndMainRun clears them together.
    ListDirectory.DirHeader.ScriptLine = static_cast<std::uint8_t>(Batch.BatchLineNumber);
    return kChoiceNothing;
  }
  return chosen == 0 ? int{kChoiceLeave} : chosen;
}

// Each ChainToProgram call leaves the program, so the lines after the first one run only when a
// script was active. The script flag and line are cleared before the chain, so a finished script
// does not still count as running.
[[noreturn]] void EndMainRun() {
  // A list behind a password or on a floppy is never left active for the
  // next run.
  if (ListDirectory.DirHeader.ActiveList > 0 &&
      (ListDirectory.CurrentEntry.ListPassword.length > 0 || IsFloppyListDrive(ListDirectory.CurrentEntry.DataDrive))) {
    ListDirectory.DirHeader.ActiveList = 0;
  }
  if (ListDirectory.DirHeader.ScriptActive == 0) ChainToProgram("");
  ListDirectory.DirHeader.ScriptActive = 0;
  ListDirectory.DirHeader.ScriptLine = 0;
  ChainToProgram("EXIT");
}

// --- the list checks ------------------------------------------------------------------

std::string ActiveDataFileName() {
  return BuildDataFileName(ListDirectory.CurrentEntry) + std::string(DataFileExtension(ListDirectory.CurrentEntry));
}

// Any error on opening counts as a failure, not just a missing file. The file is closed again at
// once, since only the answer matters.
bool DataFileOpens(const std::string& name) {
  DosFile file;
  if (OpenDosFile(name, DosOpenMode::Read, file) != kDosOk) return false;
  (void)CloseDosFile(file);
  return true;
}

// Clearing ListOpen and writing the entry comes last and makes the report appear once for each
// time the files were left open; without the write the next run would report the same list again.
void ReportFilesLeftOpen() {
  ShowMessage(kMessageFilesLeftOpen, ListDirectory.CurrentEntry.Description.Text());
  (void)AppendErrorHistoryLine(
      FilesLeftOpenLine(ListDirectory.CurrentEntry.Description.Text(), TodayText(true), CurrentTimeString()));
  ListDirectory.CurrentEntry.ListOpen = 0;
  WriteListEntry(ListDirectory.DirHeader.ActiveList);
}

}  // namespace

// --- the body -------------------------------------------------------------------------

void ShowDefaultOutputDevice() {
  // Device 0 stands for no choice yet and becomes device 1. The name is padded to 25 columns so
  // that a shorter one wipes out the rest of a longer one.
  if (ListDirectory.DirHeader.OutputDevice == 0) ListDirectory.DirHeader.OutputDevice = 1;
  LoadOutputDevice(ListDirectory.DirHeader.OutputDevice);
  WriteStringAt(kDeviceColumn, kDeviceRow, 15, 0, PadRight(PrinterTable.CurrentDeviceName, 25, ' '));
}

void RunMainProgram(std::string_view argument) {
  BatchProgramSetup setup;
  setup.MainMenuProgram = true;
  InitBatchUnit(setup);
  InitRecordEntryUnit();
  InitDeviceSelection();
  InitPrintOutput();
  InitCodingParameters();
  Batch.Section = "MAIN";
  DropWaitingKeys();
  ListDirectory.DirHeader.NextProgram.Set("");

  // The screen image covers rows 2 to 22 and the device name goes on row 21, so the image must be
  // drawn first or it would wipe the name out.
  ShowStartScreen();
  ShowDefaultOutputDevice();
  StartMainScript(argument);

  MainMenu.CurrentMainChoice =
      ListDirectory.DirHeader.ActiveList > 0 ? int{kChoiceMaintainList} : int{kChoiceChooseList};
  for (;;) {
    ShowListHeader();
    const int choice = NextMainChoice();
    if (choice == kChoiceLeave) break;
    // The choice is stored before it is carried out, because a failed list check moves
    // CurrentMainChoice to where the operator should go next. Storing it afterwards would undo
    // that move.
    MainMenu.CurrentMainChoice = choice;
    CarryOutChoice(choice);
  }
  EndMainRun();
}

// The tests run from the entry's own fields to the disk, and each relies on the ones before it:
// the data file's name, for example, means something only once a list is known to be active.
bool CheckActiveList(int function) {
  if (ListDirectory.DirHeader.ActiveList <= 0) {
    ShowMessage(kMessageNoActiveList);
    MainMenu.CurrentMainChoice = kChoiceChooseList;
    return false;
  }
  if (ListDirectory.CurrentEntry.LayoutNumber < 0) {
    if (ShowMessage(kMessageNoLayout) == 'Y') ChainToProgram("OV-DBILD.EXE");
    MainMenu.CurrentMainChoice = kChoiceChooseList;
    return false;
  }
  const bool floppy = IsFloppyListDrive(ListDirectory.CurrentEntry.DataDrive);
  // A floppy list with a count of 0 is not refused here, as its disk is checked only further down.
  if (ListDirectory.CurrentEntry.RecordCount.Value() == 0 && !floppy && function != kChoiceMaintainList) {
    ShowMessage(kMessageEmptyList);
    MainMenu.CurrentMainChoice = kChoiceMaintainList;
    return false;
  }
  // Files left open are reported and the flag cleared, but the function still goes on.
  if (ListDirectory.CurrentEntry.ListOpen != 0) ReportFilesLeftOpen();
  if (floppy && !CheckFloppyListDisk()) return false;
  // With a count of 0 the data file is not opened at all, which lets maintenance into a list that
  // has no file yet.
  if (ListDirectory.CurrentEntry.RecordCount.Value() == 0) return true;

  const std::string data_file = ActiveDataFileName();
  if (DataFileOpens(data_file)) return true;
  if (function != kChoiceMaintainList) {
    ShowMessage(kMessageNoDataFile, data_file);
    return false;
  }
  // Maintenance may start the list again from nothing.
  if (ShowMessage(kMessageEmptyTheList, data_file) != 'Y') return false;
  // The three counts go to 0 together and are written to the entry, so the next check passes on
  // the zero count without asking about the data file again.
  ListDirectory.CurrentEntry.RecordCount.Set(0);
  ListDirectory.CurrentEntry.HiddenCount.Set(0);
  ListDirectory.CurrentEntry.DeletedCount.Set(0);
  WriteListEntry(ListDirectory.DirHeader.ActiveList);
  return true;
}

// For a list described as CUSTOMERS the line reads: version text, two blanks, "Files Left Open
// CUSTOMERS", two blanks, the date, two blanks, the time.
std::string FilesLeftOpenLine(std::string_view description, std::string_view weekday_and_date,
                              std::string_view time_text) {
  std::string line(kProgramVersionText);
  line += "  Files Left Open ";
  line += description;
  line += "  ";
  line += weekday_and_date;
  line += "  ";
  line += time_text;
  return line;
}

// The layout is loaded into a header of its own and its fields are freed on both ways out, after a
// failed load too. The walk's result is turned into a bool before the fields are freed, so no
// pointer into the ring outlives them.
bool LayoutHasZip4Field() {
  DefinitionHeader layout;
  if (!LoadListLayout(layout, ListDirectory.CurrentEntry.LayoutNumber)) {
    FreeScreenFields(layout, 0);
    return false;
  }
  const bool found = WalkFieldRing(layout.FieldRing, [](DefinitionField* field) {
                       return IsInputField(*field) && TypeOfField(*field) == FieldType::ZipPlus4Field;
                     }) != nullptr;
  FreeScreenFields(layout, 0);
  return found;
}

}  // namespace ovmain
