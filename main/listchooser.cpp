/*
 * Shows the directory of lists in a window and lets the operator choose one to activate, delete or
 * merge, with side functions for layouts, headers and searching. ChooseList sets up the state,
 * then either the key loop or the batch script picks a list, and both go through the same merge
 * and password checks. A chosen list becomes the active one in the directory header, and the list
 * that was active before stays in target_list. Functions that need another list's entry in
 * CurrentEntry read the active list's entry back afterwards. The rest deletes lists and unused
 * layouts, prints the directory and gives up floppy lists.
 */
#include "main/listchooser.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/listdata/batch.h"
#include "common/listdata/directory.h"
#include "common/listdata/floppylist.h"
#include "common/listdata/layout.h"
#include "common/listdata/listfiles.h"
#include "common/listdata/printengine.h"
#include "common/listdata/recordentry.h"
#include "common/screen/config.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "main/layoutdescription.h"
#include "platform/dos.h"

namespace ovmain {

namespace {

constexpr int kMessageConfirmDelete = 29;
constexpr int kMessageDeleted = 30;
constexpr int kMessageMergeItself = 46;
constexpr int kMessageMergeLayout = 47;
constexpr int kMessageDeleteLayout = 76;

// Matches the chooser window's rows 2 to 22 and the row letters A to U; the three must change
// together.
constexpr int kShownLines = 21;
// One less than the rows shown, so a line of the old page stays in view.
constexpr int kPageStep = 20;
constexpr int kInfoColumn = 38;  // the cursor list's information, right of the descriptions
constexpr int kInfoWidth = 41;

// One row per chooser mode: title, its colours, key bar.
struct ChooserModeEntry {
  std::string_view title;
  int title_foreground;
  int title_background;
  int key_bar;
};
// The mode number is the index here, so the rows must stay in the order of the mode constants'
// values.
constexpr std::array<ChooserModeEntry, 3> kModes = {{
    {"Directory of Defined Lists", 1, 7, 2},
    {"Delete List Function", 15, 4, 62},
    {"Merge Lists", 1, 7, 63},
}};

// Items of 31 characters each, the title first and the history item last, so that the menu can be
// cut short when history is off.
constexpr std::string_view kChangeMenu =
    "Change Header/Layout Menu      Change Header Info             Change Datatype(s) or Masktype Toggle History File ON/OFF     ";
constexpr int kChangeMenuWidth = 31;

// Set anew by each ChooseList call. A merge needs it as the receiving list, and a refused deletion
// uses it to make the old list active again.
int target_list = 0;

// List numbers count from 1. The cursor and top may run out of range while a key is handled;
// KeepInView brings them back before the next painting. A value of 0 in shown forces the
// information to be painted again.
struct Chooser {
  int mode = kChooseActiveList;
  int count = 0;
  int top = 1;
  int cursor = 1;
  int shown = 0;  // the list whose information is shown
  ListEntry target;
  DefinitionHeader window;
};

// Decodes into an entry of its own, so rows can be painted without replacing CurrentEntry. A
// failed read gives an empty entry rather than an error.
ListEntry EntryOf(int n) {
  DirectoryRecordBytes bytes{};
  ListEntry entry{};
  if (ReadDirectoryRecord(n, bytes).ok()) DecodeListEntry(bytes, entry);
  return entry;
}

void KeepInView(Chooser& c) {
  c.cursor = std::clamp(c.cursor, 1, std::max(c.count, 1));
  if (c.cursor < c.top) c.top = c.cursor;
  if (c.cursor >= c.top + kShownLines) c.top = c.cursor - kShownLines + 1;
  c.top = std::clamp(c.top, 1, std::max(c.count - kShownLines + 1, 1));
}

bool Highlighted(const Chooser& c, int n, const ListEntry& entry) {
  if (n == ListDirectory.DirHeader.ActiveList) return true;
  // In a merge the lists sharing the target's layout stand out as candidates. The test for 0 or
  // more keeps lists without a layout from matching each other through their negative number.
  return c.mode == kChooseMergeSource && entry.LayoutNumber == c.target.LayoutNumber && entry.LayoutNumber >= 0;
}

void PaintLines(const Chooser& c) {
  for (int row = 0; row < kShownLines; ++row) {
    const int n = c.top + row;
    const int screen_row = c.window.Top + row;
    if (n > c.count) {
      // Rows past the last list are blanked so that nothing painted there earlier remains.
      WriteStringAt(c.window.Left, screen_row, 15, 1, std::string(kInfoColumn - c.window.Left - 1, ' '));
      continue;
    }
    const ListEntry entry = EntryOf(n);
    WriteStringAt(c.window.Left, screen_row, 14, 5, std::string(1, static_cast<char>('A' + row)));
    const bool cursor = n == c.cursor;
    // The cursor's colours win over the highlight, so the cursor stays visible on the active list
    // too.
    const int foreground = cursor ? 1 : Highlighted(c, n, entry) ? 14 : 15;
    WriteStringAt(c.window.Left + 1, screen_row, foreground, cursor ? 7 : 1,
                  " " + PadRight(entry.Description.Text(), 30, ' ') + " ");
  }
}

// The information of the cursor's list beside the descriptions.
void PaintListInformation(Chooser& c) {
  // The summary is painted only when the cursor has moved to another list or a change has reset
  // shown to 0.
  if (c.shown == c.cursor) return;
  c.shown = c.cursor;
  PaintListSummary(EntryOf(c.cursor), c.cursor, kInfoColumn, c.window.Top, kShownLines, kInfoWidth);
}

// Step 5: the merge checks, then the list's password.
bool MayChoose(const Chooser& c) {
  const ListEntry entry = EntryOf(c.cursor);
  if (c.mode == kChooseMergeSource) {
    if (c.cursor == target_list) {
      ShowMessage(kMessageMergeItself);
      return false;
    }
    // Both the layout and the record length must agree with the target. The password comes after
    // these checks, so it is not asked for a list that cannot be merged anyway.
    if (entry.LayoutNumber != c.target.LayoutNumber || entry.RecordLength != c.target.RecordLength) {
      ShowMessage(kMessageMergeLayout);
      return false;
    }
  }
  return CheckListPassword(entry);
}

// Choice 4: the layout screen; "+" and "-" step through the layouts, "*"
// makes the one shown the list's layout.
void ShowLayoutScreens(const Chooser& c) {
  FixedRecordFile file;
  int layouts = 0;
  // The file is opened only to count its layouts; if that fails, the count stays 0 and the
  // function ends with a beep.
  if (OpenFixedRecordFile(kLayoutFiles.header, kDefinitionHeaderSize, FixedRecordAccess::ReadShipped, file) == kDosOk) {
    layouts = file.count;
    CloseFixedRecordFile(file);
  }
  ListEntry entry = EntryOf(c.cursor);
  // A list without a layout has a negative number and starts at layout 0.
  int n = std::max<int>(entry.LayoutNumber, 0);
  if (layouts == 0) {
    ShortBeep();
    return;
  }
  for (;;) {
    DefinitionHeader layout;
    if (!LoadListLayout(layout, n)) {
      FreeScreenFields(layout, 0);
      ShortBeep();
      return;
    }
    OpenWindow(layout, true);
    DrawScreenFields(layout);
    ShowStatusLine("Press Any Key To Continue");
    WaitForKey();
    CloseWindow(layout);
    FreeScreenFields(layout, 0);
    // Extended keys become a zero character, so that their codes are not taken for "+", "-" or
    // "*"; they end the display like other keys.
    const char key = Keyboard.KeyEvent.Extended ? '\0' : static_cast<char>(Keyboard.KeyEvent.code);
    // At the first or last layout the step is not taken, but the loop goes on and shows the same
    // layout again.
    if (key == '+' && n + 1 < layouts) {
      ++n;
    } else if (key == '-' && n > 0) {
      --n;
    } else if (key == '*') {
      // WriteListEntry stores CurrentEntry, so the cursor's entry is read into it first, changed
      // and written, and then the active list's entry is put back.
      ReadListEntry(c.cursor);
      ListDirectory.CurrentEntry.LayoutNumber = static_cast<std::int16_t>(n);
      WriteListEntry(c.cursor);
      ReadListEntry(ListDirectory.DirHeader.ActiveList);
    } else if (key != '+' && key != '-') {
      break;
    }
  }
  KeyBars.ShownKeyBar = kNoKeyBar;
}

// Runs `use` on the layout of list n (with the list's entry); a short beep
// when the list has no layout that can be read.
template <typename Use>
void WithLayoutOf(int n, Use use) {
  const ListEntry entry = EntryOf(n);
  DefinitionHeader layout;
  if (!LoadListLayout(layout, entry.LayoutNumber)) {
    FreeScreenFields(layout, 0);
    ShortBeep();
    return;
  }
  // The layout lives only for this call, so whatever the callback wants to keep must be saved
  // before it returns.
  use(layout, entry);
  FreeScreenFields(layout, 0);
}

// The lists whose layout is `layout_number`, in directory order.
std::vector<ListEntry> ListsOfLayout(int layout_number) {
  std::vector<ListEntry> lists;
  // Reads every directory record once, so the result includes the list whose layout is being
  // printed.
  for (int n = 1; n <= ListDirectory.DirHeader.ListCount; ++n) {
    const ListEntry entry = EntryOf(n);
    if (entry.LayoutNumber == layout_number) lists.push_back(entry);
  }
  return lists;
}

void PrintLayoutOf(int n) {
  WithLayoutOf(n, [](const DefinitionHeader& layout, const ListEntry& entry) {
    ovmain::PrintLayoutDescription(layout, entry, ListsOfLayout(entry.LayoutNumber));
  });
}

// Choice 7: the header, the field types or the history switch of the list.
void ChangeHeaderOrLayout(Chooser& c) {
  const int items = ListDirectory.DirHeader.HistoryEnabled != 0 ? 3 : 2;
  // The title counts as an item, so two choices take 93 characters of the menu text and three take
  // 124.
  const std::string_view menu = kChangeMenu.substr(0, static_cast<std::size_t>(kChangeMenuWidth * (items + 1)));
  switch (ChooseFromPopup(menu, kChangeMenuWidth, 1)) {
    case 1: {
      // Noted before the check because it decides what follows: with a manager password set,
      // passing that is enough, and without one the list's own password is asked.
      const bool manager = PasswordIsSet(ListDirectory.DirHeader.ManagerPassword);
      if (!CheckManagerPassword()) return;
      ReadListEntry(c.cursor);
      if (!manager && !CheckListPassword()) {
        // CurrentEntry must belong to the active list again on this way out as well.
        ReadListEntry(ListDirectory.DirHeader.ActiveList);
        return;
      }
      const std::string saved_topic = Windows.HelpTopicName;
      Windows.HelpTopicName = "HEADER";
      (void)EditListEntry(true);
      Windows.HelpTopicName = saved_topic;
      ReadListEntry(ListDirectory.DirHeader.ActiveList);
      break;
    }
    case 2:
      WithLayoutOf(c.cursor, [](DefinitionHeader& layout, const ListEntry& entry) {
        ovmain::ChangeFieldTypes(layout, entry.LayoutNumber);
      });
      break;
    case 3:
      if (items < 3) break;
      ReadListEntry(c.cursor);
      ListDirectory.CurrentEntry.HistoryOff = ListDirectory.CurrentEntry.HistoryOff ? 0 : 1;
      WriteListEntry(c.cursor);
      ReadListEntry(ListDirectory.DirHeader.ActiveList);
      break;
    default:
      break;
  }
  // The entry may have changed under an unmoved cursor, so the information is painted anew. The
  // early returns above changed nothing and skip this.
  c.shown = 0;
}

// Choice 8: a description (with "*" as wildcard); the list found goes to
// the cursor with five lines above it.
void SearchDirectory(Chooser& c) {
  std::uint8_t end_key = 0;
  const std::string text = UpperCase(PromptLine("SEARCH DIRECTORY", "Enter Description", "", 30, 1, end_key));
  if (end_key == kKeyF10 || text.empty()) return;
  ShowStatusLine("Searching");
  const int found = SearchListByDescription(text, 1);
  KeyBars.ShownKeyBar = kNoKeyBar;
  if (found == 0) {
    ShortBeep();
    return;
  }
  c.cursor = found;
  // A list found at 20 puts top at 15. Near either end of the directory KeepInView corrects the
  // value afterwards.
  c.top = std::max(found - 5, 1);
}

// The batch step: the script's CHANGE value names the list.
ListChooserResult ChooseFromScript(Chooser& c) {
  std::string value = Batch.FormatParam;
  Trim(value);
  // A value of digits alone is taken as a list number and is not looked up as a description.
  const bool number = !value.empty() && AllDigits(value);
  if (number) {
    // More than six digits stand for 1000000, which is above any 16-bit list count, so the range
    // check refuses them and stol cannot overflow.
    const long n = value.size() > 6 ? 1000000 : std::stol(value);
    if (n < 1 || n > c.count) {
      BatchError(true, "List ID " + value + " exceeds maximum");
      return ListChooserResult::Cancelled;
    }
    c.cursor = static_cast<int>(n);
  } else {
    const int found = SearchListByDescription(value, 1);
    if (found == 0) {
      BatchError(true, value + " Not Found");
      return ListChooserResult::Cancelled;
    }
    c.cursor = found;
  }
  return MayChoose(c) ? ListChooserResult::Chosen : ListChooserResult::Cancelled;
}

ListChooserResult RunChooser(Chooser& c) {
  const ChooserModeEntry& mode = kModes[static_cast<std::size_t>(c.mode)];
  // No shadow: below this window it would fall only on row 24, the list
  // header and the clock.
  DefineWindow(c.window, mode.title, 2, 79, 2, 22, 3, mode.title_foreground, mode.title_background, 15, 1, false,
               Windows.HelpTopicName);
  OpenWindow(c.window, true);
  int choice = 2;
  ListChooserResult result = ListChooserResult::Cancelled;
  for (bool done = false; !done;) {
    KeepInView(c);
    PaintLines(c);
    // While keys are waiting, the information is left as it is, so a held arrow key is not slowed
    // by reading and painting each list. As shown then still differs from the cursor, a later pass
    // catches up.
    if (!KeyWaiting()) PaintListInformation(c);
    choice = 2;
    ReadFunctionKeyChoice(mode.key_bar, choice);
    switch (choice) {
      case 1: ShowContextHelp(); break;
      case 2:
        // A refused list leaves the window open for another choice.
        if (MayChoose(c)) {
          result = ListChooserResult::Chosen;
          done = true;
        }
        break;
      case 3:
        if (c.mode == kChooseActiveList) {
          result = ListChooserResult::NewList;
          done = true;
        }
        break;
      // The operator may have given the list another layout there, so its information is painted
      // again.
      case 4: ShowLayoutScreens(c); c.shown = 0; break;
      case 5: PrintLayoutOf(c.cursor); break;
      case 7: ChangeHeaderOrLayout(c); break;
      case 8: SearchDirectory(c); break;
      case 10: done = true; break;
      case 11: c.cursor = 1; break;
      case 12:
        // At the last line the keys piled up by a held arrow are thrown away. The cursor may step
        // past the end, since KeepInView pulls it back.
        if (c.cursor >= c.count) DropWaitingKeys();
        ++c.cursor;
        break;
      case 13:
        if (c.cursor <= 1) DropWaitingKeys();
        --c.cursor;
        break;
      case 14: c.cursor = c.count; break;
      // Cursor and top move together so that the cursor keeps its screen row: from top 1 and
      // cursor 5, a page down among 50 lists gives 21 and 25.
      case 15: c.cursor -= kPageStep; c.top -= kPageStep; break;
      case 16: c.cursor += kPageStep; c.top += kPageStep; break;
      default:
        // The letter counts rows from the top: with top 5, C picks list 7. Letters on blank rows
        // go to the last list.
        if (choice >= 'A' && choice <= 'U') c.cursor = std::min(c.top + (choice - 'A'), c.count);
        break;
    }
  }
  CloseWindow(c.window);
  KeyBars.ShownKeyBar = kNoKeyBar;
  return result;
}

}  // namespace

ListChooserResult ChooseList(int mode) {
  Chooser c;
  c.mode = std::clamp(mode, 0, static_cast<int>(kModes.size()) - 1);
  c.count = ListDirectory.DirHeader.ListCount;
  target_list = ListDirectory.DirHeader.ActiveList;
  // An empty directory has nothing to show, so choosing an active list turns directly into
  // defining a new one and the other modes are cancelled.
  if (c.count <= 0) return c.mode == kChooseActiveList ? ListChooserResult::NewList : ListChooserResult::Cancelled;
  if (c.mode == kChooseMergeSource) c.target = EntryOf(target_list);
  c.cursor = ListDirectory.DirHeader.ActiveList >= 1 && ListDirectory.DirHeader.ActiveList <= c.count
                 ? ListDirectory.DirHeader.ActiveList
                 : 1;
  // Starts with up to ten lists above the cursor: active list 15 puts top at 5.
  c.top = std::max(c.cursor - 10, 1);

  const ListChooserResult result = RunFlags.BatchRunActive ? ChooseFromScript(c) : RunChooser(c);
  if (result == ListChooserResult::Chosen) {
    ListDirectory.DirHeader.ActiveList = static_cast<std::int16_t>(c.cursor);
    WriteDirectoryHeader();
  }
  // The header and the active entry are read back whatever the outcome, since the functions of the
  // chooser may have changed or replaced them.
  ReadDirectoryHeader();
  ReadListEntry(ListDirectory.DirHeader.ActiveList);
  return result;
}

int ChooserTargetList() { return target_list; }

void DeleteList() {
  const std::string saved_topic = Windows.HelpTopicName;
  Windows.HelpTopicName = "DELETE DIRECT";
  const ListChooserResult result = ChooseList(kChooseListToDelete);
  Windows.HelpTopicName = saved_topic;
  if (result != ListChooserResult::Chosen) return;
  // ChooseList has already made the list to delete the active one. Its entry is copied because the
  // file names, the drive and the layout number are still needed after it has left the directory.
  const int n = ListDirectory.DirHeader.ActiveList;
  const ListEntry entry = ListDirectory.CurrentEntry;
  const std::string base = ListFileBase(entry);
  ShowListInformation(false);
  const bool confirmed = ShowMessage(kMessageConfirmDelete, entry.Description.Text()) == 'Y';
  CloseListInformation();
  const char drive = UpCaseChar(entry.DataDrive);
  if (confirmed) {
    // The entry leaves the directory before its files go, so a run killed
    // on the way leaves no entry whose files are half gone.
    RemoveListEntry(n);
    // For a list on drive A or B only the directory entry goes; the files on the disk are left
    // alone.
    if (drive >= 'C') {
      (void)DeleteListFiles(base);
      ForgetFreeSpace(drive);
    }
    ShowMessage(kMessageDeleted, "LIST HAS BEEN DELETED!");
  } else if (entry.DbaseList != 0) {
    ShowMessage(kMessageDeleted, "dBASE File Has Not Been Deleted");
  }
  if (!confirmed) {
    // The choice was already written to the header as the active list, so a refusal has to write
    // the former one back.
    ListDirectory.DirHeader.ActiveList = static_cast<std::int16_t>(target_list);
    WriteDirectoryHeader();
    ReadListEntry(ListDirectory.DirHeader.ActiveList);
    return;
  }
  ShowPleaseWait();
  // Comes after the entry has been removed, so that the deleted list no longer counts as a user of
  // its layout.
  if (entry.LayoutNumber >= 0) DeleteUnusedLayout(entry.LayoutNumber);
  ReadListEntry(0);
  CloseListDirectory();
}

void DeleteUnusedLayout(int layout) {
  if (layout < 0 || LayoutInUse(layout)) return;
  DefinitionHeader header;
  // The title serves only the question; a layout that cannot be read is still offered for
  // deletion, with an empty title.
  const std::string title = LoadListLayout(header, layout) ? header.Title : std::string{};
  FreeScreenFields(header, 0);
  if (ShowMessage(kMessageDeleteLayout, title) != 'Y') return;
  // Every pair and the directory are rebuilt first and then replace the
  // files as one unit.
  LayoutPurge purge = StartLayoutPurge(layout);
  for (std::string_view kind : kDefinitionKinds) {
    WriteStringAt(30, 12, 15, 4, " Updating " + std::string(kind) + " Files ");
    (void)PurgeLayoutDefinitions(purge, kind);
  }
  WriteStringAt(30, 12, 15, 4, " Updating Directory ");
  RenumberLayoutsAbove(purge);
  FinishLayoutPurge(purge);
}

void PrintDirectoryListing() {
  if (ListDirectory.DirHeader.ListCount <= 0) return;
  OpenPrintJob(ListDirectory.DirHeader.OutputDevice, true);
  const int width = PrintEngine.PageWidth;
  const std::string title = "Directory Listing ";
  // Centres the title by its visible length, without the style markers: a width of 80 and 18
  // characters give 31 blanks. On a narrower page the indent stays 0.
  PrintEngine.TitleLines[0] = std::string(static_cast<std::size_t>(std::max(0, (width - static_cast<int>(title.size())) / 2)), ' ') +
                  "{b" + title + "{b";
  PrintEngine.TitleLineCount = 1;
  for (const std::string& line : DirectoryListingHeadings(width)) {
    // Headings beyond the room in the title array are dropped instead of written past its end.
    if (PrintEngine.TitleLineCount < kTitleLineCount) PrintEngine.TitleLines[static_cast<std::size_t>(PrintEngine.TitleLineCount++)] = line;
  }
  PrintPageHeader();
  for (int n = 1; n <= ListDirectory.DirHeader.ListCount && !PrintEngine.PrintCancelled; ++n) {
    const ListEntry entry = EntryOf(n);
    DefinitionHeader layout;
    // Lists without a layout skip the loading and print an empty title, as do those whose layout
    // cannot be read.
    const std::string layout_title = entry.LayoutNumber >= 0 && LoadListLayout(layout, entry.LayoutNumber) ? layout.Title : "";
    FreeScreenFields(layout, 0);
    for (const std::string& line : DirectoryListingLines(entry, layout_title, DataFileStateText(entry), width)) {
      PrintLine(line);
    }
  }
  FinishPrintout();
}

bool CheckFloppyListDisk() {
  // The leading colons reach the global function that takes an entry; without them the name would
  // find this function, which hides it. Only giving up counts as failure.
  if (::CheckFloppyListDisk(ListDirectory.CurrentEntry) != FloppyListDisk::GaveUp) return true;
  CancelFloppyList();
  return false;
}

void CancelFloppyList() {
  // Active list 0 stands for no list. It is written to the header before the directory is closed,
  // so the list given up does not come back as the active one.
  ListDirectory.DirHeader.ActiveList = 0;
  WriteDirectoryHeader();
  ReadListEntry(0);
  CloseListDirectory();
}

}  // namespace ovmain
