// The utility menu of the main program (main-menu choice 8): list
// deletion, sub-lists, merging, the directory listing, import, export,
// browsing a directory, sending files, editing a text file and ZIP+4
// encoding. Jobs another
// program does are left in the directory and handed over by chaining.
#include <array>
#include <string>
#include <string_view>

#include "common/listdata/batch.h"
#include "common/listdata/chain.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/listdata/listinfo.h"
#include "common/listdata/recordentry.h"
#include "common/screen/config.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/picklist.h"
#include "common/screen/runstate.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "main/floppy.h"
#include "main/listchooser.h"
#include "main/mainmenu.h"
#include "main/texteditor.h"
#include "platform/dos.h"

namespace ovmain {

namespace {

constexpr int kUtilityMenuScreen = 14;
constexpr std::string_view kNotAvailable = "This Function Is Not Available In This Release";

constexpr int kMessageNoActiveList = 23;
constexpr int kMessageFileError = 144;
constexpr int kMessageNoEncodingFields = 168;
constexpr int kListEntryKeyBar = 3;

constexpr std::string_view kMergeProgram = "OV-MERGE.EXE";
constexpr std::string_view kCodingConfiguration = "QPCONFIG.DAT";

// Jobs of the merge program (MergeMode).
constexpr std::uint8_t kMergeIntoTarget = 0;
// Export choices 1 to 6 are stored as modes 2 to 7, so modes 0 and 1 stay reserved for these two
// merge jobs.
constexpr std::uint8_t kMergeIntoSubList = 1;

// The export menu; choice n is MergeMode n + 1.
constexpr int kExportMenuWidth = 20;
// Each entry must be padded to exactly kExportMenuWidth characters, since the texts are joined
// without separators. The first is the title, so "ASCII File" is choice 1.
constexpr std::string_view kExportMenu =
    "Export Format       "
    "ASCII File          "
    "ASCII CR/LF File    "
    "Comma Delimited     "
    "WordStar Merge      "
    "WordPerfect Merge   "
    "dBASE File          ";
// In the order of the menu and indexed by choice - 1; a change to one list has to be made in the
// other too.
constexpr std::array<std::string_view, 6> kExportHelpTopics{
    "EXPORT ASCII FILE",           "EXPORT ASCII CR/LF FILE",       "EXPORT COMMA DELIMITED FILE",
    "EXPORT WORDSTAR MERGE FILE", "EXPORT WORDPERFECT MERGE FILE", "EXPORT dBASE FILE"};

// The values are the numbers ChooseFromScreenMenu returns, so they must match the menu screen.
enum UtilityChoice : int {
  kDeleteList = 1,
  kCreateSubList = 2,
  kMergeWithActive = 3,
  kDirectoryListing = 4,
  kLayoutTransferIn = 5,
  kLayoutTransferOut = 6,
  kFileReformation = 7,
  kExportList = 8,
  kBrowseDirectory = 9,
  kSendReceive = 10,
  kEditTextFile = 11,
  kBackupList = 12,
  kRestoreList = 13,
  kZipEncoding = 14,
};

// The status line says so until the next key (which only dismisses it); a
// script goes on at once.
void ShowNotAvailable() {
  ShowStatusLine(kNotAvailable);
  if (!RunFlags.BatchRunActive) WaitForKey();
}

// Does not come back, so callers must have set the merge mode, the target and the active list in
// ListDirectory before this call.
[[noreturn]] void ChainWithHelp(std::string_view help, std::string_view program) {
  Windows.HelpTopicName = std::string(help);
  ChainToProgram(program);
}

void DeleteAList() {
  // An empty directory ends the job silently, before the password is asked for.
  if (ListDirectory.DirHeader.ListCount > 0 && CheckManagerPassword()) DeleteList();
}

void ListTheDirectory() {
  if (ListDirectory.DirHeader.ListCount > 0) PrintDirectoryListing();
}

// A new list that takes the active list's layout and definitions; the
// merge program fills it from the active list.
void CreateSubList() {
  if (!CheckActiveList(kChoiceLabels)) return;
  const int source = ListDirectory.DirHeader.ActiveList;
  // Kept as a copy because CurrentEntry is about to become the new list's entry.
  const ListEntry source_entry = ListDirectory.CurrentEntry;
  Windows.HelpTopicName = "HEADER INFO";
  ShowFunctionKeyBar(kListEntryKeyBar);
  if (!EditListEntry(false)) {
    // On a cancelled entry only CurrentEntry has to be put back; the list count has not been
    // raised yet.
    ReadListEntry(source);
    return;
  }
  CopySubListDefinitions(source_entry, ListDirectory.CurrentEntry);
  // Raised before the write because the new count is also the new list's number: with 12 lists the
  // sub-list is written as entry 13 and becomes merge target 13.
  ListDirectory.DirHeader.ListCount = static_cast<std::int16_t>(ListDirectory.DirHeader.ListCount + 1);
  WriteListEntry(ListDirectory.DirHeader.ListCount);
  ListDirectory.DirHeader.MergeMode = kMergeIntoSubList;
  ListDirectory.DirHeader.MergeTargetList = ListDirectory.DirHeader.ListCount;
  // The merge reads from the active list and writes to the target, so the source is made active
  // again and its entry reloaded.
  ListDirectory.DirHeader.ActiveList = static_cast<std::int16_t>(source);
  ReadListEntry(source);
  ChainWithHelp("CREATE SUB-LIST FUNCTION", kMergeProgram);
}

// The active list is the target; the chooser picks the list merged into it.
void MergeWithActiveList() {
  if (!CheckActiveList(kChoiceMaintainList)) return;
  const int target = ListDirectory.DirHeader.ActiveList;
  Windows.HelpTopicName = "MERGE";
  // ChooseList leaves its pick in ActiveList, which is why the target's number was saved first.
  // With list 3 active and list 5 picked, 5 stays active as the source and 3 becomes the target.
  // Picking the target itself is refused, and the last check then applies to the picked list.
  if (ChooseList(kChooseMergeSource) == ListChooserResult::Chosen && ListDirectory.DirHeader.ActiveList > 0 &&
      ListDirectory.DirHeader.ActiveList != target && CheckActiveList(kChoiceMaintainList)) {
    ListDirectory.DirHeader.MergeMode = kMergeIntoTarget;
    ListDirectory.DirHeader.MergeTargetList = static_cast<std::int16_t>(target);
    ChainWithHelp("MERGE WITH ACTIVE LIST", kMergeProgram);
  }
  // Reached only when no merge starts, as the chaining does not return. The chooser may have moved
  // the active list, so the old one is restored in memory and in the written header.
  ListDirectory.DirHeader.ActiveList = static_cast<std::int16_t>(target);
  ReadListEntry(target);
  WriteDirectoryHeader();
}

// Import into the active list, empty or not.
void ReformFile() {
  if (!CheckActiveList(kChoiceMaintainList)) return;
  ChainWithHelp("FILE REFORMATION FUNCTION", "OV-TRNSF.exe");
}

void ExportList() {
  int choice = 0;
  if (RunFlags.BatchRunActive) {
    choice = ExportChoiceOfScriptWord(Batch.TextParam);
    if (choice == 0) {
      BatchError(true, "Invalid EXPORT syntax: " + Batch.TextParam);
      return;
    }
  } else {
    Windows.HelpTopicName = "EXPORT MENU";
    choice = ChooseFromPopup(kExportMenu, kExportMenuWidth, 1);
  }
  // A popup left without a choice ends here before the active list is checked.
  if (choice <= 0 || !CheckActiveList(kChoiceLabels)) return;
  // Choice 3, comma delimited, becomes mode 4 and takes help topic index 2.
  ListDirectory.DirHeader.MergeMode = static_cast<std::uint8_t>(choice + 1);
  ChainWithHelp(kExportHelpTopics[static_cast<std::size_t>(choice - 1)], kMergeProgram);
}

void TransferLayoutIn() { ImportLayoutFromFloppy(); }

void TransferLayoutOut() {
  // Only an active list is needed here, not records in it, since the job exports the layout alone.
  if (ListDirectory.DirHeader.ActiveList <= 0) {
    ShowMessage(kMessageNoActiveList);
    return;
  }
  // Clears a cancel left over from an earlier job before the export begins.
  RunFlags.RunCancelled = false;
  char drive = 0;
  (void)ExportLayoutToFloppy(drive);
}

// A restore may fill an empty list; a backup needs records.
void BackupActiveList() {
  if (CheckActiveList(kChoiceLabels)) BackupOrRestoreList(true);
}

void RestoreActiveList() {
  if (CheckActiveList(kChoiceMaintainList)) BackupOrRestoreList(false);
}

void BrowseDirectory() { PickFileToEdit(false); }

void EditATextFile() { PickFileToEdit(true); }

void SendReceiveFiles() { ChainWithHelp("SEND/RECEIVE FILES", "OV-SEND.EXE"); }

// ZIP+4 and carrier-route encoding by the coding product, through the sort.
void EncodeZipPlus4() {
  if (!CheckActiveList(kChoiceLabels)) return;
  std::string found;
  // Only whether the file is on the path matters; the location returned in `found` is not used.
  // Without it the job ends with a beep and no message.
  if (!FindOnPath(kCodingConfiguration, found)) {
    ShortBeep();
    return;
  }
  if (!LayoutHasEncodingFields()) {
    ShowMessage(kMessageNoEncodingFields);
    return;
  }
  ChainWithHelp("ZIP+4/CR ENCODE FUNCTION", "OV-SORT.EXE");
}

struct UtilityAction {
  int choice;
  void (*Run)();
};
// Searched by choice number and not by position, so the order is free: choice 12, the backup,
// stands seventh.
constexpr std::array<UtilityAction, 14> kUtilityActions{{
    {kDeleteList, DeleteAList},
    {kCreateSubList, CreateSubList},
    {kMergeWithActive, MergeWithActiveList},
    {kDirectoryListing, ListTheDirectory},
    {kLayoutTransferIn, TransferLayoutIn},
    {kLayoutTransferOut, TransferLayoutOut},
    {kBackupList, BackupActiveList},
    {kRestoreList, RestoreActiveList},
    {kFileReformation, ReformFile},
    {kExportList, ExportList},
    {kBrowseDirectory, BrowseDirectory},
    {kSendReceive, SendReceiveFiles},
    {kEditTextFile, EditATextFile},
    {kZipEncoding, EncodeZipPlus4},
}};

}  // namespace

// Copies field by field instead of assigning the whole entry, so that what was entered for the new
// list in EditListEntry is kept. A definition added to ListEntry that sub-lists should share needs
// a line here.
void CopySubListDefinitions(const ListEntry& source, ListEntry& sub_list) {
  sub_list.LayoutNumber = source.LayoutNumber;
  sub_list.LabelDefinition = source.LabelDefinition;
  sub_list.ReportDefinition = source.ReportDefinition;
  sub_list.IndexDefinitions = source.IndexDefinitions;
  sub_list.RecordLength = source.RecordLength;
  sub_list.TotalKeyLength = source.TotalKeyLength;
  sub_list.IndexCount = source.IndexCount;
  sub_list.ZipOrderIndex = source.ZipOrderIndex;
  sub_list.ZipKeyIndex = source.ZipKeyIndex;
  sub_list.VerifyFlag = source.VerifyFlag;
  sub_list.Reserved149 = source.Reserved149;
  sub_list.Reserved152 = source.Reserved152;
  // These two are not inherited; the sub-list starts with -1 in both whatever the source holds.
  sub_list.FunctionCode = -1;
  sub_list.FormDefinition = -1;
}

// The words stand in the order of the export menu, so "DELIM" gives 3, the same as picking Comma
// Delimited. A result of 0 means the word is not in the list, and ExportList reports it as a
// syntax error.
int ExportChoiceOfScriptWord(std::string_view word) {
  return BatchWordNumber(word, "ASCII CR/LF DELIM WS WP DBASE");
}

// Needs an address field, a city field and a ZIP field of either type among the input fields of
// the active list's layout. One missing kind is enough for false, as is a layout that cannot be
// loaded. The layout's fields are freed on both ways out.
bool LayoutHasEncodingFields() {
  DefinitionHeader layout;
  if (!LoadListLayout(layout, ListDirectory.CurrentEntry.LayoutNumber)) {
    FreeScreenFields(layout, 0);
    return false;
  }
  bool address = false, city = false, zip = false;
  (void)WalkFieldRing(layout.FieldRing, [&](DefinitionField* field) {
    if (!IsInputField(*field)) return false;
    switch (TypeOfField(*field)) {
      case FieldType::DeliveryAddressField: address = true; break;
      case FieldType::CityField: city = true; break;
      case FieldType::ZipCodeField:
      case FieldType::ZipPlus4Field: zip = true; break;
      default: break;
    }
    return false;
  });
  FreeScreenFields(layout, 0);
  return address && city && zip;
}

// Serves two menu choices: with `edit` the picked or new file goes to the text editor, without it
// the directory is only browsed. The prompt repeats after an error until a pick succeeds or is
// cancelled, or F10 is pressed.
void PickFileToEdit(bool edit) {
  const std::string_view prompt = edit ? "Enter Name Of File To Edit:" : "Enter Path Name:";
  std::string typed = DataDirectoryPath() + "\\*.*";
  for (;;) {
    std::uint8_t end_key = 0;
    typed = PromptLine("FILE NAME", prompt, typed, 50, 1, end_key);
    if (end_key == kKeyF10) return;
    ShowStatusLine("Reading & Sorting Directory - Please Wait");
    // PickFile gets a copy, so after an error the prompt offers again what was typed.
    std::string path = typed;
    const int result = PickFile(path, !edit);
    if (!edit) {
      if (result == kPickInvalidPath) {
        ShowMessage(kMessageFileError, "INVALID PATH NAME");
      } else if (result == kPickNoFiles) {
        ShowMessage(kMessageFileError, "NO FILES FOUND");
      } else {
        return;
      }
      // A script has nobody to correct the name, so the job ends instead of asking again.
      if (RunFlags.BatchRunActive) return;
      continue;
    }
    if (result == kPickCancelled) return;
    // The order of the two tests matters: FileCanBeCreated deletes the file it makes, so it must
    // not run for a file that was picked from the directory.
    if (result != kPickDone && !ovmain::FileCanBeCreated(path)) {
      // A name that matches no file is a new one and must be creatable.
      ShowMessage(kMessageFileError, "Cannot Create File");
      if (RunFlags.BatchRunActive) return;
      continue;
    }
    SetCursorStyle(true, false);
    ovmain::EditTextFile(path);
    return;
  }
}

void RunUtilityMenu() {
  const int choice = ChooseFromScreenMenu(kUtilityMenuScreen);
  if (choice == 0) return;
  for (const UtilityAction& action : kUtilityActions) {
    if (action.choice == choice) {
      action.Run();
      return;
    }
  }
  // Reached only by a choice that has no entry in the table.
  ShowNotAvailable();
}

}  // namespace ovmain
