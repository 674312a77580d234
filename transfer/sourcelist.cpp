// The source of a list-to-list transfer: another list of the directory,
// chosen in "Select list to Transfer From" without becoming the active
// list (the active list stays the one that receives the names and the
// counts), its layout shown as the source form, its fields picked for the
// destination's fields.
#include <algorithm>

#include "common/listdata/batch.h"
#include "common/listdata/chain.h"
#include "common/listdata/directory.h"
#include "common/listdata/floppylist.h"
#include "common/listdata/layout.h"
#include "common/listdata/listfiles.h"
#include "common/listdata/listinfo.h"
#include "common/listdata/passwords.h"
#include "common/listdata/recordentry.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {

constexpr int kListPickBar = 48;
constexpr int kFieldPickBar = 50;
// Each row has a letter from A to U, 21 in all. A change here also touches the 'A' to 'U' test in
// SelectSourceList and the window's rows 2 to 22.
constexpr int kPickRows = 21;
// The highlighted list's information beside the descriptions.
constexpr int kInfoColumn = 38;
constexpr int kInfoWidth = 41;
constexpr int kMinimumListRecord = 12;
constexpr int kEmptyListMessage = kMessage5;
constexpr int kNoLayoutMessage = kMessage14;
constexpr int kNoListMessage = kMessage23;

// SelectSourceList and PickSourceListField switch on these codes. Help is the lowest and PgDn the
// highest, and both loops test against that range, so a new code must stay between them.
enum PickChoice : int {
  kChoiceHelp = 1, kChoiceSelect = 2, kChoiceView = 4, kChoiceQuit = 10, kChoiceHome = 11, kChoiceDown = 12, kChoiceUp = 13,
  kChoiceEnd = 14, kChoicePgUp = 15, kChoicePgDn = 16,
};

// LastTaken points at a field inside Form's ring, so it has a meaning only while that same Form
// stays loaded. The field functions test FormLoaded before they touch Form or LastTaken.
struct SourceListState {
  DefinitionHeader Form;
  bool FormLoaded = false;
  // Keeps the title as loaded, since TakeSourceList puts a prefix on the one in Form.
  std::string LayoutTitle;
  const DefinitionField* LastTaken = nullptr;
};
SourceListState SourceList;

struct ListChoice {
  int Number = 0;
  ListEntry Entry{};
};

// Numbers run from 1, so list n stands at index n - 1. Reading stops at the first directory record
// that fails, and the lists read before it are still offered.
std::vector<ListChoice> ReadListChoices() {
  std::vector<ListChoice> lists;
  for (int n = 1; n <= ListDirectory.DirHeader.ListCount; ++n) {
    DirectoryRecordBytes bytes{};
    if (!ReadDirectoryRecord(n, bytes).ok()) break;
    ListChoice choice;
    choice.Number = n;
    DecodeListEntry(bytes, choice.Entry);
    lists.push_back(choice);
  }
  return lists;
}

// A stored length below 12 counts as 12: an entry with 8 gives 12, one with 300 gives 300. The
// test against the loaded saveset and the opening of the data file both use this raised length.
int ListRecordLength(const ListEntry& entry) { return std::max<int>(entry.RecordLength, kMinimumListRecord); }

// A list without a layout: on "Y" the layout builder describes it, with
// the list made the active one for it (no transfer is made then).
void OfferLayoutBuilder(const ListChoice& list) {
  if (ShowMessage(kNoLayoutMessage) != 'Y') return;
  ListDirectory.DirHeader.ActiveList = static_cast<std::int16_t>(list.Number);
  ChainToProgram("ov-bild.exe");
}

// Whether the list may be the source; each refusal has its message. A
// list without names has nothing to give, on a floppy as on a hard disk;
// a list on a floppy needs its disk in the drive. Giving up there leaves
// the active list as it is: it receives the names.
bool CheckSourceListReady(const ListChoice& list) {
  const ListEntry& entry = list.Entry;
  // The active list receives the names, so it cannot be its own source.
  if (list.Number == ListDirectory.CurrentListNumber) {
    ShowMessage(kMessage46);
    return false;
  }
  // With a saveset loaded, the list must match it in both layout number and record length; a match
  // in one of them is refused.
  if (Transfer.Savesets.IsLoaded && (entry.LayoutNumber != Transfer.Savesets.Loaded.SourceLayoutNumber ||
                            ListRecordLength(entry) != Transfer.Savesets.Loaded.SourceRecordLength)) {
    ShowMessage(kMessage47);
    return false;
  }
  // A negative number means the list has no layout. The list is refused even after a "Y", because
  // the builder takes over and no transfer follows.
  if (entry.LayoutNumber < 0) {
    OfferLayoutBuilder(list);
    return false;
  }
  if (entry.RecordCount.Value() == 0) {
    ShowMessage(kEmptyListMessage);
    return false;
  }
  if (IsFloppyListDrive(entry.DataDrive)) {
    const FloppyListDisk disk = CheckFloppyListDisk(entry);
    // Of the states that are not Ready, Empty alone gets its message here; the rest just refuse
    // the list.
    if (disk == FloppyListDisk::Empty) ShowMessage(kEmptyListMessage);
    if (disk != FloppyListDisk::Ready) return false;
  }
  // The password comes last, so it is asked only for a list that has passed the other tests. A
  // batch run does not ask for it.
  return RunFlags.BatchRunActive || CheckListPassword(entry);
}

// The list's layout screen until a key.
void ViewListLayout(const ListEntry& entry) {
  DefinitionHeader form;
  if (entry.LayoutNumber < 0 || !LoadListLayout(form, entry.LayoutNumber)) {
    FreeScreenFields(form, 0);
    ShowMessage(kMessage47);
    return;
  }
  OpenWindow(form, true);
  DrawScreenFields(form);
  ShowStatusLine("Press Any Key to Continue");
  WaitForKey();
  CloseWindow(form);
  FreeScreenFields(form, 0);
}

// Takes the list as the source: its data file, record length and layout.
bool TakeSourceList(const ListChoice& list) {
  const ListEntry& entry = list.Entry;
  // The earlier source form is given up before the new layout is known to load. A failure here
  // therefore does not bring the former source back.
  FreeScreenFields(SourceList.Form, 0);
  SourceList.FormLoaded = LoadListLayout(SourceList.Form, entry.LayoutNumber);
  if (!SourceList.FormLoaded) {
    ShowMessage(kNoLayoutMessage);
    return false;
  }
  SourceList.LayoutTitle = SourceList.Form.Title;
  SourceList.Form.Title = "Source File Layout: " + SourceList.Form.Title;
  // The old pointer led into the ring just freed.
  SourceList.LastTaken = nullptr;
  // The source kind is not set here: OpenTransferSource goes by the SourceType already in
  // Settings.
  Transfer.Source.Settings.FileName = BuildDataFileName(entry) + ".DAT";
  Transfer.Source.Settings.SourceRecordLength = ListRecordLength(entry);
  Transfer.Source.SourceLayoutNumber = entry.LayoutNumber;
  std::string problem;
  if (!OpenTransferSource(Transfer.Source, problem)) {
    ShowMessage(kMessage57, Transfer.Source.Settings.FileName);
    return false;
  }
  return true;
}

// Row `row` of the pick list: its letter and the list's description (the
// counts are in the information beside).
void DrawListLine(int top, int row, const ListChoice& list, bool current) {
  // The cursor row is black on grey. Otherwise 12 marks the active list, which would be refused,
  // 14 a list with the loaded saveset's layout number, and 15 the rest. The active list's colour
  // wins when both apply.
  const int fg = current ? 0 : list.Number == ListDirectory.CurrentListNumber ? 12
                             : Transfer.Savesets.IsLoaded && list.Entry.LayoutNumber == Transfer.Savesets.Loaded.SourceLayoutNumber ? 14
                                                                                                                : 15;
  const std::string text = std::string(1, static_cast<char>('A' + row)) + " " + list.Entry.Description.Text();
  // Padding to 38 - 5 = 33 columns wipes what a longer description left in the row when the list
  // scrolls.
  WriteStringAt(3, top + row, fg, current ? 7 : 1, PadRight(text, kInfoColumn - 5, ' '));
}

}  // namespace

// A batch run finds the list by its description and has one try. Otherwise the user picks from a
// window until a list is taken or Quit is chosen. True means that the layout is loaded and the
// data file is open.
bool SelectSourceList() {
  const std::vector<ListChoice> lists = ReadListChoices();
  if (RunFlags.BatchRunActive) {
    std::string name = Batch.TextParam;
    Trim(name);
    const int n = SearchListByDescription(UpperCase(name), 1);
    // The number found must also be among the lists read above, so a search without a result ends
    // in the message as well.
    const auto found = std::find_if(lists.begin(), lists.end(), [n](const ListChoice& l) { return l.Number == n; });
    if (found == lists.end()) {
      ShowMessage(kNoListMessage);
      return false;
    }
    return CheckSourceListReady(*found) && TakeSourceList(*found);
  }
  if (lists.empty()) {
    ShowMessage(kNoListMessage);
    return false;
  }
  DefinitionHeader window;
  // No shadow: it would fall off the screen's right edge.
  DefineWindow(window, "Select list to Transfer From", 2, 79, 2, 22, 3, 14, 1, 15, 1, false, "SOURCE LIST");
  OpenWindow(window, true);
  const int total = static_cast<int>(lists.size());
  const int top = window.Top;  // the 21 rows of lists fill the window
  // A value of -1 in shown matches no list and so forces the information to be painted.
  int current = 0, first = 0, choice = kChoiceSelect, shown = -1;
  bool taken = false;
  for (bool done = false; !done;) {
    // The cursor is brought into range first, then the window scrolls just far enough to hold it.
    // With 30 lists, first at 0 and current at 25, first becomes 25 - 21 + 1 = 5.
    current = std::clamp(current, 0, total - 1);
    if (current < first) first = current;
    if (current >= first + kPickRows) first = current - kPickRows + 1;
    for (int row = 0; row < kPickRows; ++row) {
      if (first + row < total) {
        DrawListLine(top, row, lists[static_cast<std::size_t>(first + row)], first + row == current);
      } else {
        WriteStringAt(3, top + row, 15, 1, std::string(kInfoColumn - 5, ' '));
      }
    }
    // While keys are waiting the information is left unpainted, so a held arrow key moves without
    // delay. As shown keeps its old value, the painting is made up for once the keys stop.
    if (shown != current && !KeyWaiting()) {
      const ListChoice& list = lists[static_cast<std::size_t>(current)];
      PaintListSummary(list.Entry, list.Number, kInfoColumn, top, kPickRows, kInfoWidth);
      shown = current;
    }
    ReadFunctionKeyChoice(kListPickBar, choice);
    if (choice >= 'A' && choice <= 'U') {
      // A letter names a row on the screen, not a list number: with first at 5, C gives index 7.
      // Letters on blank rows fall on the last list. The letter also selects at once.
      current = std::min(total - 1, first + (choice - 'A'));
      choice = kChoiceSelect;
    }
    switch (choice) {
      case kChoiceHelp: ShowContextHelp(); break;
      case kChoiceSelect:
        if (CheckSourceListReady(lists[static_cast<std::size_t>(current)]) &&
            TakeSourceList(lists[static_cast<std::size_t>(current)])) {
          taken = done = true;
        } else {
          // After a refusal the cursor goes to the top visible row, and the information is painted
          // again.
          current = first;
          shown = -1;
        }
        break;
      case kChoiceView:
        ViewListLayout(lists[static_cast<std::size_t>(current)].Entry);
        shown = -1;
        break;
      case kChoiceQuit: done = true; break;
      default: MovePickCursor(choice, current, total, kPickRows); break;
    }
    // The choice goes back into ReadFunctionKeyChoice on the next pass, so a code outside the
    // known range is replaced by Select first.
    if (choice > kChoicePgDn || choice < kChoiceHelp) choice = kChoiceSelect;
  }
  CloseWindow(window);
  return taken;
}

std::string SourceListLayoutTitle() { return SourceList.LayoutTitle; }

// Finds the source field whose label equals the caption, upper and lower case alike. Without a
// match, start and length keep their values.
bool SourceListFieldFor(std::string_view caption, int& start, int& length) {
  if (!SourceList.FormLoaded) return false;
  int n = 0;
  bool found = false;
  WalkFieldRing(SourceList.Form.FieldRing, [&](DefinitionField* field) {
    // Counts the fields that take no input too, since ScreenFieldLabel is asked by the position in
    // the whole ring.
    ++n;
    if (IsInputField(*field) && UpperCase(ScreenFieldLabel(SourceList.Form, n)) == UpperCase(std::string(caption))) {
      start = field->RecordOffset;
      length = field->Length;
      found = true;
      return true;
    }
    return false;
  });
  return found;
}

namespace {

// A field counts as used when a value of the run starts at its offset. Values of length 0 are
// unassigned and are passed over, and the lengths need not agree.
bool IsUsed(const DefinitionField& field) {
  return std::any_of(Transfer.Run.Values.begin(), Transfer.Run.Values.end(), [&field](const TransferValue& value) {
    return value.Length > 0 && value.RecordOffset == field.RecordOffset;
  });
}

// The source form with the current source record in its fields.
void ShowSourceForm(const DefinitionField& destination, int destination_length, const DefinitionField* at) {
  WalkFieldRing(SourceList.Form.FieldRing, [&](DefinitionField* field) {
    if (!IsInputField(*field)) return false;
    // Record offsets count from 1, so offset 5 reads from index 4. An offset of 0 is taken as 1,
    // which keeps the subtraction from going below zero.
    const std::size_t from = static_cast<std::size_t>(std::max<int>(field->RecordOffset, 1) - 1);
    std::string text;
    for (std::size_t k = 0; k < field->Length && from + k < kInputBufferSize; ++k) {
      // The high bit is dropped and control codes become blanks, so raw record bytes cannot upset
      // the screen.
      const auto c = static_cast<std::uint8_t>(Transfer.Source.InputBuffer[from + k] & 0x7F);
      text += c < 32 ? ' ' : static_cast<char>(c);
    }
    const int fg = field == at ? 0 : IsUsed(*field) ? 2 : 15;
    // A background of 4 warns that the source field is longer than the destination: 30 characters
    // for a field of 20, for example.
    const int bg = field == at ? 7 : field->Length > destination_length ? 4 : 0;
    WriteOnPage(Windows.WindowOriginColumn + std::max<int>(field->Column, 1), Windows.WindowOriginRow + field->Row, fg, bg,
                text);
    return false;
  });
  (void)destination;
}

}  // namespace

// On entry start and length describe the present pick, a length of 0 meaning none. They change
// only when a field is selected. The record number follows the paging and stays changed after
// Quit.
bool PickSourceListField(const DefinitionField& destination, std::string_view caption, std::uint32_t& record,
                         int& start, int& length) {
  if (!SourceList.FormLoaded) return false;
  OpenWindow(SourceList.Form, true);
  DrawScreenFields(SourceList.Form);
  WriteStringAt(2, 2, 15, 0,
                "Destination Field :" + PadRight(std::string(caption.substr(0, 20)), 20, ' ') + " Length :" +
                    PadLeftBlanks(std::to_string(destination.Length), 3));
  // The cursor starts on the field already taken, else after the last one.
  DefinitionField* at = nullptr;
  WalkFieldRing(SourceList.Form.FieldRing, [&](DefinitionField* field) {
    if (IsInputField(*field) && field->RecordOffset == start && length > 0) {
      at = field;
      return true;
    }
    return false;
  });
  if (at == nullptr) {
    // LastTaken is still null at the first pick after a list was taken.
    at = MoveToField(SourceList.Form, const_cast<DefinitionField*>(SourceList.LastTaken), kKeyDown, false);
  }
  int choice = kChoiceSelect;
  bool taken = false;
  for (bool done = false; !done;) {
    ShowSourceForm(destination, destination.Length, at);
    ReadFunctionKeyChoice(kFieldPickBar, choice);
    switch (choice) {
      case kChoiceHelp: ShowContextHelp(); break;
      case kChoiceSelect:
        // Without a field under the cursor, Select closes the form with nothing taken.
        if (at != nullptr) {
          start = at->RecordOffset;
          length = std::min<int>(at->Length, 255);
          SourceList.LastTaken = at;
          taken = true;
        }
        done = true;
        break;
      case kChoiceQuit: done = true; break;
      case kChoiceHome: at = MoveToField(SourceList.Form, at, kKeyHome, false); break;
      case kChoiceEnd: at = MoveToField(SourceList.Form, at, kKeyEnd, false); break;
      case kChoiceDown: at = MoveToField(SourceList.Form, at, kKeyDown, false); break;
      case kChoiceUp: at = MoveToField(SourceList.Form, at, kKeyUp, false); break;
      case kChoicePgUp:
      case kChoicePgDn: {
        // A failed read may already have overwritten the buffer: when the records ahead are all
        // deleted, ReadSourceRecord loads them one after another before it runs past the end. The
        // copy puts the displayed record back.
        const InputBufferBytes kept = Transfer.Source.InputBuffer;
        // PgUp on record 1 gives 0, which the next line refuses.
        std::uint32_t n = choice == kChoicePgDn ? record + 1 : record - 1;
        if (n == 0 || n > Transfer.Source.RecordCount || !ReadSourceRecord(Transfer.Source, n)) {
          Transfer.Source.InputBuffer = kept;
          ShortBeep();
        } else {
          // ReadSourceRecord may have raised n past deleted records, so the number it ended on is
          // kept, not the one asked for.
          record = n;
        }
        break;
      }
      default: break;
    }
    if (choice > kChoicePgDn || choice < kChoiceHelp) choice = kChoiceSelect;
  }
  CloseWindow(SourceList.Form);
  return taken;
}

// The fields are freed before the state is replaced, because the replacement drops Form and with
// it the way to its ring.
void ResetSourceList() {
  FreeScreenFields(SourceList.Form, 0);
  SourceList = SourceListState{};
}

}  // namespace transfer
