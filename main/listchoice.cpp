// Main-menu choice 2: choosing the active list or defining a new one.
#include "common/listdata/chain.h"
#include "common/listdata/directory.h"
#include "common/listdata/floppylist.h"
#include "common/listdata/listinfo.h"
#include "common/screen/dates.h"
#include "common/screen/keybar.h"
#include "common/screen/windows.h"
#include "main/listchooser.h"
#include "main/mainmenu.h"

namespace ovmain {

namespace {

constexpr int kListEntryKeyBar = 3;

std::uint16_t TodayDayNumber() {
  std::uint16_t packed = 0;
  (void)TodayDosDate(packed);
  DateRecord today;
  DosDateToDate(packed, today);
  return DateToDayNumber(today);
}

// The entry dialog for a new list; an accepted entry becomes the last list
// of the directory and the active one, and the layout builder describes
// its layout next.
void DefineNewList() {
  Windows.HelpTopicName = "HEADER";
  ShowFunctionKeyBar(kListEntryKeyBar);
  if (!EditListEntry(false)) return;
  ListDirectory.DirHeader.ListCount = static_cast<std::int16_t>(ListDirectory.DirHeader.ListCount + 1);
  ListDirectory.DirHeader.ActiveList = ListDirectory.DirHeader.ListCount;
  ListDirectory.CurrentEntry.LayoutNumber = -1;
  ListDirectory.CurrentEntry.LabelDefinition = -1;
  ListDirectory.CurrentEntry.ReportDefinition = -1;
  ListDirectory.CurrentEntry.FormDefinition = -1;
  ListDirectory.CurrentEntry.FunctionCode = -1;
  ListDirectory.CurrentEntry.CreatedDay = TodayDayNumber();
  WriteListEntry(ListDirectory.DirHeader.ActiveList);
  ChainToProgram("OV-DBILD.EXE");
}

}  // namespace

void RunListChoice() {
  const ListChooserResult result = ChooseList(kChooseActiveList);
  if (result == ListChooserResult::NewList) {
    DefineNewList();
    return;
  }
  if (result != ListChooserResult::Chosen || ListDirectory.DirHeader.ActiveList <= 0) return;
  if (ListDirectory.CurrentEntry.LayoutNumber < 0) ChainToProgram("OV-DBILD.EXE");
  if (IsFloppyListDrive(ListDirectory.CurrentEntry.DataDrive)) (void)CheckFloppyListDisk();
}

}  // namespace ovmain
