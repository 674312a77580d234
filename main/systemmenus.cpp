// The system menu of the main program (main-menu choice 6): passwords,
// date and time, printers, page set-up, data drives, the serial port, the
// name-split character, switches, sort resources and the start of a batch
// script. The settings live in the directory header and reach QV-DIR.3
// when the menu is left. Also the head-less set-up of the master password.
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/listdata/batch.h"
#include "common/listdata/directory.h"
#include "common/listdata/passwords.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/screen/config.h"
#include "common/screen/dates.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/records.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "main/codingproduct.h"
#include "main/mainmenu.h"
#include "platform/dos.h"
#include "platform/settings.h"
#include "platform/terminal.h"

namespace ovmain {

namespace {

constexpr int kSystemMenuScreen = 16;

constexpr int kMessageBadDate = 52;
constexpr int kMessageBadTime = 53;
constexpr int kMessageFileError = 144;

// Input classes of the one-line prompts.
constexpr int kAnyCharacter = 1;
constexpr int kMoney = 3;
constexpr int kWholeNumber = 4;
constexpr int kLetters = 5;

// The widest answer of the date prompt: MM/DD/YYYY.
constexpr int kDateWidth = 10;
// Eight columns hold the longest usual answer, such as "12:30 PM".
constexpr int kTimeWidth = 8;

// The values are also the row numbers of the menu and the keys a script gives. ShowSwitches works
// out a screen row from them, so they must stay in step with the menu screen.
enum SystemChoice : int {
  kManagerPassword = 1,
  kSetDate = 2,
  kSetTime = 3,
  kPrinterSetUp = 4,
  kPageSetUp = 5,
  kDataDrives = 6,
  kSerialPort = 7,
  kIndexReverse = 8,
  kRetraceWait = 9,
  kHistoryFiles = 10,
  kCodingProduct = 11,
  kMaxTraySize = 12,
  kEmsHandles = 13,
  kSortDrive = 14,
  kMatchReplace = 15,
  kBatchScript = 16,
  kThirdClassScfSacks = 17,
  kMasterPassword = 18,
};

// The switches of the system menu: the header byte each one turns on and
// off, shown " YES " or " NO  " at column 28 of its own menu row.
struct SystemSwitch {
  int choice;
  // A pointer to the member, so one loop can show and another turn over any of the header bytes.
  std::uint8_t DirectoryHeader::*field;
};
constexpr std::array<SystemSwitch, 3> kSwitches{{
    {kRetraceWait, &DirectoryHeader::RetraceWait},
    {kHistoryFiles, &DirectoryHeader::HistoryEnabled},
    {kThirdClassScfSacks, &DirectoryHeader::ThirdClassScfSacks},
}};
constexpr int kSwitchColumn = 28;

// Rows and columns count from 1, hence the two subtractions: in a menu with Left 10 and Top 5,
// switch 9 is written at column 10 + 28 - 1 = 37, row 5 + 9 - 1 = 13.
void ShowSwitches(const DefinitionHeader& menu) {
  for (const SystemSwitch& s : kSwitches) {
    const bool on = ListDirectory.DirHeader.*s.field != 0;
    WriteStringAt(menu.Left + kSwitchColumn - 1, menu.Top + s.choice - 1, on ? 15 : 14, on ? 1 : 4,
                  on ? " YES " : " NO  ");
  }
}

// True when the choice was a switch (now turned over).
bool ToggleSwitch(int choice) {
  for (const SystemSwitch& s : kSwitches) {
    if (s.choice != choice) continue;
    // Any value other than 0 counts as on and turns to 0; 0 turns to 1. Only the header in memory
    // changes here, and RunSystemMenu writes it at the end.
    ListDirectory.DirHeader.*s.field = ListDirectory.DirHeader.*s.field != 0 ? 0 : 1;
    // The video unit follows the retrace switch at once.
    if (choice == kRetraceWait) VideoUnit.RetraceWait = ListDirectory.DirHeader.RetraceWait != 0;
    return true;
  }
  return false;
}

std::string Trimmed(std::string_view text) {
  std::string out(text);
  Trim(out);
  return out;
}

// One prompt line; false when it was left with F10.
bool AskLine(std::string_view help, std::string_view prompt, std::string_view default_text, int width,
             int char_class, std::string& answer) {
  // The answer is filled in even when F10 ended the prompt, so a caller must look at the result
  // before using it.
  std::uint8_t end_key = 0;
  answer = PromptLine(help, prompt, default_text, width, char_class, end_key);
  return end_key != kKeyF10;
}

// The whole number of a text, or `fallback` when it holds none.
int WholeNumber(std::string_view text, int fallback) {
  // The number must take up the whole trimmed text: " 07 " gives 7, while "12a", "+5", an empty
  // text and a number too large for int all give the fallback. A minus sign is accepted, so
  // callers test the range themselves.
  const std::string trimmed = Trimmed(text);
  int value = 0;
  const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  return ec == std::errc() && end == trimmed.data() + trimmed.size() ? value : fallback;
}

// "SET DATE": the suite's clock takes the date; the time of day goes on.
void SetDate() {
  for (;;) {
    std::string answer;
    if (!AskLine("SET DATE", "Enter Current Date (Use Form MO/DA/YR)", TodayText(false), kDateWidth, kAnyCharacter,
                 answer)) {
      return;
    }
    DateRecord date;
    if (ParseCurrentDate(answer, date)) {
      // Starting from the present moment keeps the time of day, as only year, month and day are
      // replaced. A date the clock refuses gets the same message as one that cannot be read.
      DosDateTime wanted = DosNow();
      wanted.year = date.Year;
      wanted.month = date.Month;
      wanted.day = date.Day;
      if (SetDosDateTime(wanted)) return;
    }
    ShowMessage(kMessageBadDate);
    // A script gets a single try; only an operator is asked again.
    if (RunFlags.BatchRunActive) return;
  }
}

// "SET TIME": the suite's clock takes the time of day, seconds from 0.
void SetTime() {
  for (;;) {
    std::string answer;
    if (!AskLine("SET TIME", "Enter Current Time (Use Form HR:MN am/pm)", CurrentTimeString(), kTimeWidth,
                 kAnyCharacter, answer)) {
      return;
    }
    int hour = 0, minute = 0;
    if (ParseTimeOfDay(answer, hour, minute)) {
      // The date is taken from the clock as it stands, and only the time fields are replaced.
      DosDateTime wanted = DosNow();
      wanted.hour = hour;
      wanted.minute = minute;
      wanted.second = 0;
      if (SetDosDateTime(wanted)) {
        UpdateClock();
        return;
      }
    }
    ShowMessage(kMessageBadTime);
    if (RunFlags.BatchRunActive) return;
  }
}

void SetUpPrinters() { (void)ConfigurePrinters(0); }

// The page set-up belongs to the device chosen as default in the header, so changing the default
// device changes which set-up this choice edits.
void SetUpDefaultPage() { EditDevicePageSetup(ListDirectory.DirHeader.OutputDevice); }

// "INDEX REVERSE": one key that is no letter, digit, blank, money sign or
// character 255 becomes the name-split character.
void SetIndexReverse() {
  std::string answer;
  // The test for an empty answer must come before answer[0] is read. F10 and an empty answer both
  // leave the old character in place.
  if (!AskLine("INDEX REVERSE", "Press Key To Identify Index Reverse", "", 1, kAnyCharacter, answer) ||
      answer.empty()) {
    return;
  }
  if (!IsIndexReverseKey(answer[0])) {
    ShortBeep();
    return;
  }
  ListDirectory.DirHeader.NameSplitChar = answer[0];
}

// The coding product's run parameters, while the product is there.
void CodingProductOptions() {
  if (DetectCodingProduct()) {
    EditCodingParameters();
  } else {
    ShortBeep();
  }
}

// The header keeps the size as a Pascal real, so it is decoded for the prompt and encoded again
// for storing. A size of 0 shows as an empty prompt. An empty or unreadable answer beeps and keeps
// the old size, while "0" is accepted and stored.
void SetMaxTraySize() {
  const double current = DecodePascalReal(ListDirectory.DirHeader.MaxTraySize);
  std::string answer;
  if (!AskLine("MAX TRAY SIZE", "Enter Tray Size (inches):", current > 0 ? FormatTraySize(current) : "", 6, kMoney,
               answer)) {
    return;
  }
  double inches = 0;
  if (ParseTraySize(answer, inches)) {
    ListDirectory.DirHeader.MaxTraySize = EncodePascalReal(inches);
  } else {
    ShortBeep();
  }
}

void SetEmsHandles() {
  std::string answer;
  if (!AskLine("EMS HANDLES", "Maximum EMS Handles Available For User Sorts:",
               std::to_string(ListDirectory.DirHeader.EmsHandles), 3, kWholeNumber, answer)) {
    return;
  }
  // The fallback of -1 lets one test refuse both unreadable and negative answers. The prompt takes
  // three characters, so the largest value is 999, which fits the 16-bit field.
  const int handles = WholeNumber(answer, -1);
  if (handles < 0) {
    ShortBeep();
    return;
  }
  ListDirectory.DirHeader.EmsHandles = static_cast<std::int16_t>(handles);
}

void SetSortDrive() {
  std::string answer;
  // A stored character up to the blank means that no drive is set, and the prompt then starts
  // empty.
  const std::string current =
      ListDirectory.DirHeader.SortDrive > ' ' ? std::string(1, ListDirectory.DirHeader.SortDrive) : std::string();
  if (!AskLine("SORT DRIVE", "Enter Drive Letter To Perform User Sorts", current, 1, kLetters, answer) ||
      answer.empty() || answer[0] == ' ') {
    return;
  }
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  ListDirectory.DirHeader.SortDrive = static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
}

void SetMatchReplace() {
  std::string answer;
  const std::string current = ListDirectory.DirHeader.MatchSpaceChar != 0
                                  ? std::string(1, ListDirectory.DirHeader.MatchSpaceChar)
                                  : std::string();
  if (!AskLine("MATCH REPLACE", "Enter Character to replace space in Match Codes :", current, 1, kAnyCharacter,
               answer)) {
    return;
  }
  // An empty or blank answer stores 0, which stands for no replacement character and shows as an
  // empty prompt next time. Only F10 keeps the old character.
  ListDirectory.DirHeader.MatchSpaceChar = answer.empty() || answer[0] == ' ' ? '\0' : answer[0];
}

// True when a script now runs (the menu is left then).
bool StartBatchScript() {
  PromptBatchScript(kMainSection);
  // The flag tells whether a script really started; when the operator gave none, the menu stays
  // open.
  if (!RunFlags.BatchRunActive) return false;
  ListDirectory.DirHeader.ScriptActive = 1;
  ListDirectory.DirHeader.ScriptLine = static_cast<std::uint8_t>(Batch.BatchLineNumber);
  return true;
}

struct SystemAction {
  int choice;
  void (*Run)();
};
// The 14 rows here, the three switches and the batch script choice make up the 18 choices.
// RunSystemMenu deals with those other four before it looks here, so a row for one of them would
// not be reached.
constexpr std::array<SystemAction, 14> kSystemActions{{
    {kManagerPassword, ChangeManagerPassword},
    {kSetDate, SetDate},
    {kSetTime, SetTime},
    {kPrinterSetUp, SetUpPrinters},
    {kPageSetUp, SetUpDefaultPage},
    {kDataDrives, EditDataDrives},
    {kSerialPort, ConfigureComPort},
    {kIndexReverse, SetIndexReverse},
    {kCodingProduct, CodingProductOptions},
    {kMaxTraySize, SetMaxTraySize},
    {kEmsHandles, SetEmsHandles},
    {kSortDrive, SetSortDrive},
    {kMatchReplace, SetMatchReplace},
    {kMasterPassword, ChangeMasterPassword},
}};

}  // namespace

// Dashes become slashes first, so "3-7-95" is split as "3/7/95": month 3, day 7 and year 95, which
// the two-digit window turns into 1995. The caller's date is written only after every test has
// passed and is untouched on failure.
bool ParseCurrentDate(std::string_view text, DateRecord& date) {
  std::string typed(Trimmed(text));
  for (char& c : typed) {
    if (c == '-') c = '/';
  }
  const std::size_t first = typed.find('/');
  // Without a first separator the second one is set to npos as well, so the one test below covers
  // both.
  const std::size_t second = first == std::string::npos ? first : typed.find('/', first + 1);
  if (second == std::string::npos) return false;
  // An unreadable month or day becomes 0 here and is left to IsValidDate to refuse.
  const int month = WholeNumber(std::string_view(typed).substr(0, first), 0);
  const int day = WholeNumber(std::string_view(typed).substr(first + 1, second - first - 1), 0);
  const std::string_view year_text = std::string_view(typed).substr(second + 1);
  int year = WholeNumber(year_text, -1);
  if (year < 0) return false;
  // The length of the text decides, not its value: "05" goes through the window and becomes 2005,
  // "2005" stands as typed, and three digits are refused.
  if (year_text.size() <= 2) {
    year = FullYearOfTwoDigits(year);
  } else if (year_text.size() != 4) {
    return false;
  }
  if (!IsValidDate(month, day, year)) return false;
  date = DateRecord{};
  date.Year = static_cast<std::uint16_t>(year);
  date.Month = static_cast<std::uint16_t>(month);
  date.Day = static_cast<std::uint16_t>(day);
  return true;
}

// "2:45 pm" gives hours 2 and minutes 45, then 2 % 12 + 12 = 14. The remainder turns 12 into 0,
// which makes 12:30 into 0:30 and 12:30 PM into 12:30. Hour and minute are set only on success.
bool ParseTimeOfDay(std::string_view text, int& hour, int& minute) {
  const std::string upper = UpperCase(text);
  const std::size_t colon = upper.find(':');
  if (colon == std::string::npos) return false;
  const int hours = WholeNumber(std::string_view(upper).substr(0, colon), -1);
  // At most two characters after the colon are read and then trimmed: "9:5 PM" gives minute 5, but
  // "9:5PM" reads "5P" and fails.
  const int minutes = WholeNumber(std::string_view(upper).substr(colon + 1, 2), -1);
  if (hours < 0 || hours > 12 || minutes < 0 || minutes >= 60) return false;
  hour = hours % 12 + (upper.find("PM") != std::string::npos ? 12 : 0);
  minute = minutes;
  return true;
}

bool IsIndexReverseKey(char key) {
  // Where char is signed, character 255 would be -1 and never equal 255; the cast also keeps the
  // argument of isalnum in its valid range.
  const unsigned char c = static_cast<unsigned char>(key);
  return !(std::isalnum(c) || c == ' ' || c == 255 || std::string_view("$+,-.").find(key) != std::string_view::npos);
}

// The general format drops trailing zeros, so 12.50 shows as "12.5" and 12.0 as "12".
std::string FormatTraySize(double inches) { return fmt::format("{:g}", inches); }

// The whole trimmed text must be a number of at least 0. On false, inches may already have been
// changed, as with "12x" or "-1", so it counts only together with true.
bool ParseTraySize(std::string_view text, double& inches) {
  const std::string trimmed = Trimmed(text);
  if (trimmed.empty()) return false;
  const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), inches);
  return ec == std::errc() && end == trimmed.data() + trimmed.size() && inches >= 0;
}

// Changing into the directory is itself the test, so on success the current directory is the one
// on that drive and the caller has to go back. A directory that cannot be entered is made and then
// tried once more.
bool ReachDataDirectory(char drive) {
  const std::string path = std::string(1, drive) + ":" + Config.DataDirectory;
  if (!DriveExists(drive)) return false;
  if (ChangeDirectory(path) == kDosOk) return true;
  return MakeDirectory(path) == kDosOk && ChangeDirectory(path) == kDosOk;
}

// The first drive that fails ends the check; directories already made on the drives before it
// stay. An empty list counts as failed.
bool ReachDataDirectories(std::string_view drives) {
  if (drives.empty()) return false;
  for (char drive : drives) {
    if (!ReachDataDirectory(drive)) return false;
  }
  return true;
}

void EditDataDrives() {
  Windows.HelpTopicName = "LAST DRIVE";
  if (!Config.DataDrives.empty()) {
    for (;;) {
      std::string answer;
      if (!AskLine("USER HARD DISKS", "Enter Drive List (e.g., CDE)", Config.DataDrives, 16, kLetters, answer)) break;
      std::string drives;
      // Blanks are dropped and letters raised, so "c d e" becomes "CDE" before the drives are
      // tried.
      for (char c : answer) {
        if (c != ' ') drives += UpperAscii(c);
      }
      if (ReachDataDirectories(drives)) {
        // A failed write is reported, but the prompt is not shown again, because the drives
        // themselves were reached.
        if (RewriteConfiguration(drives) != kDosOk) ShowMessage(kMessageFileError, "Cannot Write ORVNDA.CFG");
        break;
      }
      ShortBeep();
      if (RunFlags.BatchRunActive) break;
    }
  } else {
    for (;;) {
      std::string answer;
      const std::string current =
          ListDirectory.DirHeader.LastHardDrive > ' ' ? std::string(1, ListDirectory.DirHeader.LastHardDrive) : "";
      // Unlike the drive list above, an empty or blank answer leaves the prompt here and keeps the
      // old drive.
      if (!AskLine("LAST DRIVE", "Enter Letter of Last Drive", current, 1, kLetters, answer) || answer.empty() ||
          answer[0] == ' ') {
        break;
      }
      const char drive = UpperAscii(answer[0]);
      if (ReachDataDirectory(drive)) {
        // The header keeps the drive for later runs, while DefaultDataDrive makes it count at once
        // in this one; both must change together.
        ListDirectory.DirHeader.LastHardDrive = drive;
        ListDirectory.DefaultDataDrive = drive;
        break;
      }
      ShortBeep();
      if (RunFlags.BatchRunActive) break;
    }
  }
  // Back to the configured data directory.
  (void)ChangeDirectory(DataDirectoryPath());
}

void RunSystemMenu() {
  DefinitionHeader menu;
  // Fixed once at the start, because choice 16 can start a script while the menu is open. The
  // window must still be closed then, although BatchRunActive has become true.
  const bool shown = !RunFlags.BatchRunActive;
  if (shown) (void)OpenScreenWindow(menu, -kSystemMenuScreen);
  int last = 1;
  for (;;) {
    int choice = 0;
    if (shown) {
      // The switches are drawn again before each choice, so one that was just turned over shows
      // its new state.
      ShowSwitches(menu);
      DefinitionField* item = nullptr;
      ChooseMenuItem(menu, item, choice, last);
      if (choice != 0) last = choice;
    } else {
      choice = NextBatchKey();
    }
    if (choice == 0) break;
    // The switches have no row in the action table and are dealt with first; the menu then stays
    // open.
    if (ToggleSwitch(choice)) continue;
    if (choice == kBatchScript) {
      // Once a script runs, the menu is left, so that the main loop can take the script's next
      // step.
      if (StartBatchScript()) break;
      continue;
    }
    for (const SystemAction& action : kSystemActions) {
      if (action.choice == choice) action.Run();
    }
  }
  if (shown) {
    // The window goes first, since the device name below is written on the start screen underneath
    // it.
    CloseWindow(menu);
    FreeScreenFields(menu, 0);
    // The printer set-up may have chosen another default device.
    ShowDefaultOutputDevice();
  }
  // The settings reach the file when the menu is left.
  WriteDirectoryHeader();
  CloseListDirectory();
}

int SetMasterPasswordFromInput() {
  // main calls this before the common start-up, so the settings have to be loaded here.
  LoadSettings();
  std::string first, second;
  std::fputs("New master password (six digits): ", stderr);
  const bool got_first = ReadLineWithoutEcho(first);
  std::fputs("The same again: ", stderr);
  // The second answer is read only when the first one came, so one test below covers input that
  // ends early at either question.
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
    // This result leaves the switch for the message below, which also makes sure the function
    // returns 1 in the end.
    case MasterPasswordChange::kNotStored:
      break;
  }
  std::fprintf(stderr, "orvenda: %s cannot be written; nothing was changed\n", OrvendaSettingsPath().c_str());
  return 1;
}

}  // namespace ovmain
