// The directory of the label formats of the list's layout: 8 entries a
// page, at most 150, with a preview of the current entry; use, new, edit,
// delete, search and leave.
#include <algorithm>
#include <string>
#include <string_view>

#include "common/listdata/batch.h"
#include "common/listdata/directory.h"
#include "common/listdata/recordentry.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "labeldef/lbdef.h"

namespace labeldef {

namespace {

// Rows 3 to 10 give the eight lines of a page, and the columns hold the letter, a space and the
// padded title, so a change of page size or title width has to be matched here.
constexpr int kDirectoryLeft = 4;
constexpr int kDirectoryRight = 41;
constexpr int kDirectoryTop = 3;
constexpr int kDirectoryBottom = 10;
constexpr int kPreviewDeviceLeft = 45;
constexpr int kPreviewDeviceTop = 3;
constexpr std::size_t kEntryTitleWidth = 30;

// Key-bar choices of bar 31.
enum DirectoryChoice : int {
  kChoiceHelp = kBar31Help, kChoiceUse = kBar31Use, kChoiceNew = kBar31New, kChoiceEdit = kBar31Edit,
  kChoiceDelete = kBar31Delete, kChoiceSearch = kBar31Search, kChoiceQuit = kBar31Quit, kChoiceHome = kBar31Home,
  kChoiceDown = kBar31Down, kChoiceUp = kBar31Up, kChoiceEnd = kBar31End, kChoicePgUp = kBar31PgUp,
  kChoicePgDn = kBar31PgDn,
};

// How the loop ended, for ShowLabelFormatDirectory to act on: with Use the record is already in
// the list entry, New and Edit lead into the editor, and Left sets Prog.LeftDirectory.
enum class DirectoryOutcome { Use, New, Edit, Left };

// The text before a "*" when there is one (and whether there was), in
// upper case; at most 30 characters.
std::string MatchText(std::string_view text, bool& prefix) {
  // The cut comes before the search for the star, so a star past the title length is not seen.
  // "Lab*x" gives "LAB" with prefix true, and "*" alone gives an empty text with prefix true.
  std::string match(text.substr(0, std::min(text.size(), kLabelTitleLength)));
  const std::size_t star = match.find('*');
  prefix = star != std::string::npos;
  if (prefix) match.resize(star);
  return UpperCase(match);
}

// The index counts over all entries and has to lie on the current page, since row and letter both
// come from its distance to PageStart: index 9 with PageStart 7 goes on the third row as letter C.
void DrawEntryLine(const DefinitionHeader& window, int index, bool highlighted) {
  const int row = window.Top + (index - Prog.PageStart);
  const int column = window.Left;
  const char letter = static_cast<char>('A' + (index - Prog.PageStart));
  const std::string title = PadRight(Prog.Entries[static_cast<std::size_t>(index)].Title,
                                     static_cast<int>(kEntryTitleWidth), ' ');
  WriteStringAt(column, row, 14, 5, std::string(1, letter));
  if (!highlighted) {
    WriteStringAt(column + 1, row, 15, 3, " " + title);
    return;
  }
  // The entry the list uses now stands out by its foreground only while the bar is on it; in
  // monochrome mode it looks like the others.
  int foreground = index == Prog.ChosenEntry ? 14 : 15;
  int background = 1;
  if (Keyboard.MonochromeMode) {
    foreground = 0;
    background = 7;
  }
  WriteStringAt(column + 1, row, foreground, background, " " + title);
}

void DrawDirectoryPage(const DefinitionHeader& window) {
  for (int line = 0; line < kDirectoryPageEntries; ++line) {
    const int index = Prog.PageStart + line;
    const int row = window.Top + line;
    if (index < static_cast<int>(Prog.Entries.size())) {
      DrawEntryLine(window, index, false);
    } else {
      // Lines past the last entry are blanked over the full window width, so that nothing of a
      // longer page stays on the screen.
      WriteStringAt(window.Left, row, 15, 3, std::string(static_cast<std::size_t>(window.Right - window.Left + 1), ' '));
    }
  }
}

// Keeps the current entry on the page and the page within the entries.
void KeepCurrentOnPage() {
  // The callers may leave both values out of range, even negative, and this puts them right before
  // anything is drawn. The inner max keeps the clamp bounds valid when there are no entries. With
  // 5 entries End sets PageStart to -3, which becomes 0.
  const int count = static_cast<int>(Prog.Entries.size());
  Prog.CurrentEntryIndex = std::clamp(Prog.CurrentEntryIndex, 0, std::max(0, count - 1));
  Prog.PageStart = std::clamp(Prog.PageStart, 0, std::max(0, count - 1));
  if (Prog.CurrentEntryIndex < Prog.PageStart) Prog.PageStart = Prog.CurrentEntryIndex;
  // Scrolls just far enough to make the current entry the last line: entry 10 with PageStart 0
  // moves the page to 3.
  if (Prog.CurrentEntryIndex > Prog.PageStart + kDirectoryPageEntries - 1) {
    Prog.PageStart = Prog.CurrentEntryIndex - (kDirectoryPageEntries - 1);
  }
}

// Values 1 to 5 follow the order of the choices in the editor's endorsement popup. Any other value
// gives an empty text, for which ShowPreview writes nothing.
std::string_view EndorsementText(std::uint8_t piece) {
  switch (piece) {
    case 1: return "Endorse 1st Pc    ";
    case 2: return "Endorse Last Pc   ";
    case 3: case 'Y': return "Endorse Every Pc ";
    case 4: return "Endorse CR Only  ";
    case 5: return "Endorse 1st/Last ";
    default: return {};
  }
}

// The preview of an entry: its values on the device screen and its label
// with the items in their colours.
void ShowPreview(int index) {
  // The former label goes first, so an index outside the entries leaves no preview standing.
  CloseLabelWindow();
  if (index < 0 || index >= static_cast<int>(Prog.Entries.size())) return;
  FreeScreenFields(Prog.Header, 0);
  if (!LoadLabelFormat(Prog.Header, Prog.Entries[static_cast<std::size_t>(index)].Record)) {
    FreeScreenFields(Prog.Header, 0);
  }
  // A fresh state keeps cells and flags of the entry shown before out of this one. The format has
  // to be read before the geometry is set and the windows are drawn from it.
  Prog.Edit = LabelEditState{};
  Prog.Edit.format = ReadLabelFormat(Prog.Header);
  SetGridGeometry(Prog.Edit);
  ShowDeviceFields();
  OpenLabelWindow();
  const int above = CellScreenRow(1) - 1;
  const std::string_view endorse = EndorsementText(Prog.Edit.format.EndorsePiece);
  if (!endorse.empty()) WriteStringAt(2, above, 15, 1, endorse);
  // Column 20 lies just behind the longest endorsement text, which starts at column 2 and has 18
  // characters.
  if (Prog.Edit.format.DummyLabels == 'Y') WriteStringAt(2 + 18, above, 15, 1, " Print Dummy Labels ");
  LoadFormatItems(false);
  // The fields are needed only until the items are loaded; the rest of Prog.Header stays and is
  // what the editor reads after Edit.
  FreeScreenFields(Prog.Header, 0);
}

void SearchDirectory() {
  std::uint8_t end_key = 0;
  const std::string text = PromptLine("SEARCH DIRECTORY", "Enter Description", "", static_cast<int>(kEntryTitleWidth),
                                      1, end_key);
  if (end_key == kKeyF10) return;
  ShowStatusLine("Searching");
  const int found = FindFormatByTitle(Prog.Entries, text);
  if (found >= 0) {
    Prog.CurrentEntryIndex = found;
    // Puts the found entry on the sixth line where possible, so that its neighbours show: entry 12
    // gives PageStart 7. When nothing matches, the current entry stays.
    Prog.PageStart = std::max(0, found - 5);
  }
  ShowFunctionKeyBar(kDirectoryKeyBar);
}

// F5: the entry is marked deleted in its record; the list loses its format
// when it was that one.
void DeleteEntry(int index) {
  const DirectoryEntry entry = Prog.Entries[static_cast<std::size_t>(index)];
  if (ShowMessage(kDeleteMessage, entry.Title) != 'Y') return;
  bool found = false;
  if (MarkDefinitionDeleted(kLabelHeaderFile, entry.Record, found) != kDosOk) RunError(kRunErrorDiskWrite);
  // The list entry must not go on naming a deleted record, so it is set to -1 and written at once.
  // This comes before the new read, which looks up the chosen entry by that number.
  if (ListDirectory.CurrentEntry.LabelDefinition == entry.Record) {
    ListDirectory.CurrentEntry.LabelDefinition = -1;
    WriteListEntry(ListDirectory.CurrentListNumber);
  }
  ReadFormatDirectory();
}

// Needs at least one entry on entering. Each pass first corrects the position, then redraws what
// changed, then waits for a choice, so the cases below only move the indexes and leave drawing to
// the next pass.
DirectoryOutcome RunDirectoryLoop(const DefinitionHeader& window) {
  // No page or entry has the number -1, so the first pass draws everything; deleting sets both
  // back to it for the same reason.
  int shown_page = -1;
  int shown_current = -1;
  int choice = kChoiceUse;
  for (;;) {
    KeepCurrentOnPage();
    if (Prog.PageStart != shown_page) {
      DrawDirectoryPage(window);
      shown_page = Prog.PageStart;
    }
    for (int line = 0; line < kDirectoryPageEntries; ++line) {
      const int index = Prog.PageStart + line;
      if (index < static_cast<int>(Prog.Entries.size())) DrawEntryLine(window, index, index == Prog.CurrentEntryIndex);
    }
    // The preview reads the file, so it is renewed only for another entry. It runs before the
    // choice is read, so that Prog.Header holds the current entry when Edit is chosen.
    if (Prog.CurrentEntryIndex != shown_current) {
      ShowPreview(Prog.CurrentEntryIndex);
      shown_current = Prog.CurrentEntryIndex;
    }
    ReadFunctionKeyChoice(kDirectoryKeyBar, choice);
    const int count = static_cast<int>(Prog.Entries.size());
    switch (choice) {
      case kChoiceHelp: ShowContextHelp(); break;
      case kChoiceUse:
        Prog.ChosenEntry = Prog.CurrentEntryIndex;
        ListDirectory.CurrentEntry.LabelDefinition =
            static_cast<std::int16_t>(Prog.Entries[static_cast<std::size_t>(Prog.ChosenEntry)].Record);
        return DirectoryOutcome::Use;
      case kChoiceNew:
        if (count >= kMostFormats) {
          ShowMessage(kMostFormatsMessage, " 150");
          choice = kChoiceDelete;
          break;
        }
        return DirectoryOutcome::New;
      case kChoiceEdit: return DirectoryOutcome::Edit;
      case kChoiceDelete:
        CloseLabelWindow();
        DeleteEntry(Prog.CurrentEntryIndex);
        shown_page = shown_current = -1;
        if (Prog.Entries.empty()) return DirectoryOutcome::Left;
        break;
      case kChoiceSearch: SearchDirectory(); break;
      case kChoiceQuit:
        if (ShowMessage(kLeaveMessage, "Label Formats") == 'Y') return DirectoryOutcome::Left;
        break;
      case kChoiceHome: Prog.CurrentEntryIndex = 0; break;
      case kChoiceEnd:
        // The page start may come out negative in a short directory; KeepCurrentOnPage corrects
        // it.
        Prog.CurrentEntryIndex = count - 1;
        Prog.PageStart = count - 1 - 7;
        break;
      case kChoiceDown: ++Prog.CurrentEntryIndex; break;
      case kChoiceUp: --Prog.CurrentEntryIndex; break;
      case kChoicePgUp:
        // A page moves by 7 of its 8 lines, so one entry stays in view: from entries 0 to 7, PgDn
        // goes to 7 to 14.
        Prog.PageStart -= 7;
        Prog.CurrentEntryIndex = std::max(0, Prog.PageStart);
        break;
      case kChoicePgDn:
        if (Prog.PageStart + 7 < count) {
          Prog.PageStart += 7;
          Prog.CurrentEntryIndex = Prog.PageStart;
        }
        break;
      default:
        if (choice >= 'A' && choice <= 'U') {
          // A letter only moves the bar. Letters past the page reach further entries, but not
          // beyond the last: K with PageStart 0 and 9 entries gives index 8.
          Prog.CurrentEntryIndex = std::min(count - 1, Prog.PageStart + (choice - 'A'));
          choice = kChoiceUse;
        }
        break;
    }
    if (choice > kChoicePgDn || choice < kChoiceHelp) choice = kChoiceUse;
  }
}

}  // namespace

// Returns the index of the first match, or -1, ignoring case. With a star only the start of the
// title counts, so "lab*" finds "Label 2"; a title shorter than the text cannot match.
int FindFormatByTitle(const std::vector<DirectoryEntry>& entries, std::string_view text) {
  bool prefix = false;
  const std::string match = MatchText(text, prefix);
  for (std::size_t n = 0; n < entries.size(); ++n) {
    std::string title = UpperCase(entries[n].Title);
    if (prefix && title.size() > match.size()) title.resize(match.size());
    if (title == match) return static_cast<int>(n);
  }
  return -1;
}

// Digits alone are a position in the directory counted from 1, not a record number: "3" gives
// index 2. A number out of range gives -1 and is not tried as a title; adding a star, as in
// "5160*", makes it a title search.
int FindBatchFormat(const std::vector<DirectoryEntry>& entries, std::string_view param) {
  std::string trimmed(param);
  Trim(trimmed);
  const bool numeric = !trimmed.empty() && std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  if (numeric) {
    const long n = TextToInt(trimmed);
    return n >= 1 && n <= static_cast<long>(entries.size()) ? static_cast<int>(n - 1) : -1;
  }
  return FindFormatByTitle(entries, trimmed);
}

// Rebuilds the entries from the header file, keeping undeleted records of the list's layout, and
// resets the chosen entry, the current entry and the page, so indexes taken before the call no
// longer hold.
void ReadFormatDirectory() {
  Prog.Entries.clear();
  Prog.ChosenEntry = -1;
  FixedRecordFile file;
  if (OpenFixedRecordFile(kLabelHeaderFile, kDefinitionHeaderSize, FixedRecordAccess::ReadWriteCreate, file) !=
      kDosOk) {
    RunError(kRunErrorDiskRead);
  }
  std::array<std::uint8_t, kDefinitionHeaderSize> bytes{};
  for (int n = 0; n < file.count && static_cast<int>(Prog.Entries.size()) < kMostFormats; ++n) {
    if (!ReadFixedRecord(file, n, bytes)) break;
    const DefinitionHeader header = DecodeDefinitionHeader(bytes);
    if (header.Deleted != 0 || header.LayoutNumber != ListDirectory.CurrentEntry.LayoutNumber) continue;
    // The size before the push is the index this record is about to get.
    if (n == ListDirectory.CurrentEntry.LabelDefinition) Prog.ChosenEntry = static_cast<int>(Prog.Entries.size());
    Prog.Entries.push_back({ReadLabelFormat(header).Title, n});
  }
  CloseFixedRecordFile(file);
  Prog.CurrentEntryIndex = std::max(0, Prog.ChosenEntry);
  Prog.PageStart = std::max(0, Prog.CurrentEntryIndex - 4);
}

// In a batch run the format comes from the parameter without any screen; otherwise the user
// chooses, and the editor follows where needed.
void ShowLabelFormatDirectory() {
  if (RunFlags.BatchRunActive && Batch.FormatParam == "0") return;
  ReadFormatDirectory();
  if (RunFlags.BatchRunActive) {
    const int found = FindBatchFormat(Prog.Entries, Batch.FormatParam);
    // An unknown format leaves the list's former definition in place; a found one is set in memory
    // only, as the return skips the write below.
    if (found >= 0)
      ListDirectory.CurrentEntry.LabelDefinition =
          static_cast<std::int16_t>(Prog.Entries[static_cast<std::size_t>(found)].Record);
    return;
  }
  // An empty directory skips the loop and goes straight to a new format.
  DirectoryOutcome outcome = DirectoryOutcome::New;
  if (!Prog.Entries.empty()) {
    DefinitionHeader window;
    DefineWindow(window, "Directory of Label Formats", kDirectoryLeft, kDirectoryRight, kDirectoryTop,
                 kDirectoryBottom, 3, 0, 7, 15, 3, false, "LABEL DIRECTORY");
    OpenWindow(window, true);
    OpenDeviceScreen(kPreviewDeviceLeft, kPreviewDeviceTop);
    outcome = RunDirectoryLoop(window);
    CloseLabelWindow();
    CloseDeviceScreen();
    CloseWindow(window);
  }
  if (outcome == DirectoryOutcome::Left) Prog.LeftDirectory = true;
  if (outcome == DirectoryOutcome::New) {
    FreeScreenFields(Prog.Header, 0);
    Prog.Header = ZeroDefinitionHeader();
    Prog.EditedRecord = kNewFormatRecord;
    EditLabelLayoutLoop();
  } else if (outcome == DirectoryOutcome::Edit) {
    Prog.EditedRecord = Prog.Entries[static_cast<std::size_t>(Prog.CurrentEntryIndex)].Record;
    EditLabelLayoutLoop();
  }
  if (!Prog.LeftDirectory) WriteListEntry(ListDirectory.CurrentListNumber);
}

}  // namespace labeldef
