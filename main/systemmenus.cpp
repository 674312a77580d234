// The utility and system menus of the main program (main-menu choices 8
// and 6). Built so far: the list deletion and the directory listing of
// the utility menu; the new manager and master passwords and the three
// switches of the system menu. Every other choice says on the status line
// that it is not available until the operator presses a key; then the menu
// comes back. Also the head-less set-up of the master password.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/listdata/directory.h"
#include "common/listdata/passwords.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/runstate.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "main/listchooser.h"
#include "main/mainmenu.h"
#include "platform/settings.h"
#include "platform/terminal.h"

namespace {

constexpr int kUtilityMenuScreen = 14;
constexpr int kSystemMenuScreen = 16;
constexpr std::string_view kNotAvailable = "This Function Is Not Available In This Release";

enum UtilityChoice : int { kDeleteList = 1, kDirectoryListing = 4 };
enum SystemChoice : int {
  kManagerPassword = 1,
  kRetraceWait = 9,
  kHistoryFiles = 10,
  kThirdClassScfSacks = 17,
  kMasterPassword = 18,
};

// The switches of the system menu: the header byte each one turns on and
// off, shown " YES " or " NO  " at column 28 of its own menu row.
struct SystemSwitch {
  int choice;
  std::uint8_t DirectoryHeader::*field;
};
constexpr std::array<SystemSwitch, 3> kSwitches{{
    {kRetraceWait, &DirectoryHeader::RetraceWait},
    {kHistoryFiles, &DirectoryHeader::HistoryEnabled},
    {kThirdClassScfSacks, &DirectoryHeader::ThirdClassScfSacks},
}};
constexpr int kSwitchColumn = 28;

void ShowSwitches(const DefinitionHeader& menu) {
  for (const SystemSwitch& s : kSwitches) {
    const bool on = DirHeader.*s.field != 0;
    WriteStringAt(menu.Left + kSwitchColumn - 1, menu.Top + s.choice - 1, on ? 15 : 14, on ? 1 : 4,
                  on ? " YES " : " NO  ");
  }
}

// True when the choice was a switch (now turned over).
bool ToggleSwitch(int choice) {
  for (const SystemSwitch& s : kSwitches) {
    if (s.choice != choice) continue;
    DirHeader.*s.field = DirHeader.*s.field != 0 ? 0 : 1;
    // The video unit follows the retrace switch at once.
    if (choice == kRetraceWait) RetraceWait = DirHeader.RetraceWait != 0;
    return true;
  }
  return false;
}

// The status line says so until the next key (which only dismisses it); a
// script goes on at once.
void ShowNotAvailable() {
  ShowStatusLine(kNotAvailable);
  if (!BatchRunActive) WaitForKey();
}

}  // namespace

void RunUtilityMenu() {
  switch (ChooseFromScreenMenu(kUtilityMenuScreen)) {
    case 0:
      return;
    case kDeleteList:
      if (DirHeader.ListCount > 0 && CheckManagerPassword()) DeleteList();
      return;
    case kDirectoryListing:
      if (DirHeader.ListCount > 0) PrintDirectoryListing();
      return;
    default:
      ShowNotAvailable();
      return;
  }
}

void RunSystemMenu() {
  DefinitionHeader menu;
  const bool shown = !BatchRunActive;
  if (shown) (void)OpenScreenWindow(menu, -kSystemMenuScreen);
  for (;;) {
    int choice = 0;
    if (shown) {
      ShowSwitches(menu);
      DefinitionField* item = nullptr;
      ChooseMenuItem(menu, item, choice);
    } else {
      choice = NextBatchKey();
    }
    if (choice == 0) break;
    if (ToggleSwitch(choice)) continue;
    if (choice == kManagerPassword) {
      ChangeManagerPassword();
    } else if (choice == kMasterPassword) {
      ChangeMasterPassword();
    } else {
      ShowNotAvailable();
    }
  }
  if (shown) {
    CloseWindow(menu);
    FreeScreenFields(menu, 0);
  }
  // The settings reach the file when the menu is left.
  WriteDirectoryHeader();
  CloseListDirectory();
}

int SetMasterPasswordFromInput() {
  LoadSettings();
  std::string first, second;
  std::fputs("New master password (six digits): ", stderr);
  const bool got_first = ReadLineWithoutEcho(first);
  std::fputs("The same again: ", stderr);
  const bool got_second = got_first && ReadLineWithoutEcho(second);
  if (!got_second) {
    std::fputs("orvenda: the master password must be given twice; nothing was changed\n", stderr);
    return 1;
  }
  switch (ChangeMasterPasswordTo(first, second)) {
    case MasterPasswordChange::kStored:
      std::fprintf(stderr, "orvenda: master password stored in %s\n", OrvendaSettingsPath().c_str());
      return 0;
    case MasterPasswordChange::kDifferent:
      std::fputs("orvenda: the two answers differ; nothing was changed\n", stderr);
      return 1;
    case MasterPasswordChange::kNotSixDigits:
      std::fputs("orvenda: the master password is six digits; nothing was changed\n", stderr);
      return 1;
    case MasterPasswordChange::kNotStored:
      break;
  }
  std::fprintf(stderr, "orvenda: %s cannot be written; nothing was changed\n", OrvendaSettingsPath().c_str());
  return 1;
}
