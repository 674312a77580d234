// The directory of predefined definitions: the pick file choos.$$$, the
// rows with their letters, the preview of the definition under the bar,
// passwords, delete, search, the display options (all layouts, sort by
// name) and the copy to and from a floppy.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "common/listdata/directory.h"
#include "common/listdata/passwords.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "definitions/defprogram.h"
#include "definitions/pagingsort.h"
#include "platform/dos.h"

namespace definitions {

namespace {

constexpr int kWindowLeft = 3;
constexpr int kWindowRight = 36;
constexpr int kWindowTop = 2;
constexpr int kPreviewTop = 10;
constexpr int kPreviewBottom = 23;
// The mark takes columns 65 to 77 of row 24, one row below the backdrop, so closing the windows
// does not remove it and it has to be blanked separately.
constexpr int kAllFormatsColumn = 65;
constexpr int kAllFormatsRow = 24;
constexpr std::string_view kAllFormats = " ALL FORMATS ";
constexpr int kDisplayOptionsWidth = 20;
constexpr int kSearchRow = 6;  // a found entry is shown as the sixth row

// Colours of the rows.
constexpr int kCurrentColor = 14;
constexpr int kOtherLayoutColor = 8;
constexpr int kBarColor = 11;
constexpr int kBarOtherLayoutColor = 3;
constexpr int kBarBackground = 0;
constexpr int kTextColor = 15;
constexpr int kTextBackground = 1;

// Key-bar choices of bar 42.
enum DirectoryChoice : int {
  // The values stay in one run up to kChoicePgDn because the directory loop tests that range. Row
  // letters arrive as character codes from 65 up and so fall outside it.
  kChoiceHelp = kBar42Help, kChoiceUse = kBar42Use, kChoiceNew = kBar42New, kChoiceEdit = kBar42Edit,
  kChoiceDelete = kBar42Del, kChoiceToFloppy = kBar42Send, kChoiceFromFloppy = kBar42Get,
  kChoiceSearch = kBar42Find, kChoiceOptions = kBar42View, kChoiceLeave = kBar42Quit,
  kChoiceHome = 11, kChoiceDown = 12, kChoiceUp = 13, kChoiceEnd = 14, kChoicePgUp = 15, kChoicePgDn = 16,
};

using HeaderBytes = std::array<std::uint8_t, kDefinitionHeaderSize>;

// --- choos.$$$ -----------------------------------------------------------------------
void WriteChoiceFile(const std::vector<ChoiceRecord>& choices) {
  // The list is joined into one string and written in a single call, 4 bytes an entry: five
  // entries make 20 bytes. Program.Count is not touched here, so a caller that changes the number
  // of entries must set it too.
  std::string bytes;
  for (const ChoiceRecord& choice : choices) {
    const ChoiceBytes b = EncodeChoice(choice);
    bytes.append(b.begin(), b.end());
  }
  if (WriteWholeDosFile(kChoiceFile, bytes) != kDosOk) RunError(kRunErrorDiskWrite);
}

// Header record n of the definition file, decoded; false when it is not there.
bool ReadHeaderRecord(int record, DefinitionHeader& header) {
  // The file is opened and closed for each record, so no handle stays open between calls. A failed
  // open is a run error, while a record that cannot be read only gives false and leaves `header`
  // as it was.
  FixedRecordFile file;
  if (OpenFixedRecordFile(HeaderFileName(), kDefinitionHeaderSize, FixedRecordAccess::ReadWriteCreate, file) != kDosOk) {
    RunError(kRunErrorDiskRead);
  }
  HeaderBytes bytes{};
  const bool read = ReadFixedRecord(file, record, bytes);
  CloseFixedRecordFile(file);
  if (read) header = DecodeDefinitionHeader(bytes);
  return read;
}

// The cut to kReportTitleLength is what lets a title fit the name part of a sort item, where
// FeedTitlesToSort copies it without a check of its own.
std::string TitleOf(const DefinitionHeader& header) {
  std::string title = ReadReportLayout(header).Title;
  if (title.size() > kReportTitleLength) title.resize(kReportTitleLength);
  return title;
}

// --- the rows ----------------------------------------------------------------------------
void KeepCurrentInView() {
  // The keys may push Current and Top past either end; they are brought back here before anything
  // is drawn. With an empty list both become 1, not 0.
  Program.Current = std::clamp(Program.Current, 1, std::max(1, Program.Count));
  Program.Top = std::clamp(Program.Top, 1, std::max(1, Program.Count));
  if (Program.Current < Program.Top) Program.Top = Program.Current;
  // Scrolls just far enough to put the bar on the last row: with 7 rows, Top 1 and Current 9, Top
  // becomes 3 and rows 3 to 9 show.
  if (Program.Current > Program.Top + Program.Rows - 1) Program.Top = Program.Current - Program.Rows + 1;
}

// The current mark wins over the other-layout mark, and its colour is the same with or without the
// bar, so on that row only the background tells where the bar is.
int RowColor(const ChoiceRecord& choice, bool bar) {
  if (choice.Current != 0) return kCurrentColor;
  if (choice.OtherLayout != 0) return bar ? kBarOtherLayoutColor : kOtherLayoutColor;
  return bar ? kBarColor : kTextColor;
}

// Entry n must lie on the shown page, as both the row and the letter come from its distance to
// Top: entry 5 with Top 3 is the third row, letter C. Padding to the window's width wipes what a
// longer title left there.
void ShowChoiceLine(int n, bool bar) {
  const int row = Program.Window.Top + (n - Program.Top);
  const int width = Program.Window.Right - Program.Window.Left + 1;
  const ChoiceRecord choice = ReadChoice(n);
  const std::string letter(1, static_cast<char>('A' + (n - Program.Top)));
  const std::string text = PadRight(letter + " " + ReadChoiceTitle(n), width, ' ');
  WriteStringAt(Program.Window.Left, row, RowColor(choice, bar), bar ? kBarBackground : kTextBackground, text);
}

// --- the preview ---------------------------------------------------------------------------
void ClosePreview() {
  // Closes in the reverse order of opening. The two flags let it be called when neither window, or
  // only the area, is open.
  if (Program.PreviewWindowOpen) {
    CloseWindow(Program.PreviewWindow);
    Program.PreviewWindowOpen = false;
  }
  if (Program.PreviewAreaOpen) {
    CloseWindow(Program.PreviewArea);
    FreeScreenFields(Program.PreviewArea, 0);
    Program.PreviewAreaOpen = false;
  }
}

// The area stays open while the bar moves from one definition to the next; only the window below
// it is replaced for each preview.
void OpenPreviewArea() {
  if (Program.PreviewAreaOpen) return;
  FreeScreenFields(Program.PreviewArea, 0);
  (void)OpenScreenWindow(Program.PreviewArea, ReportBuild() ? kReportPreviewScreen : kFormPreviewScreen);
  Program.PreviewAreaOpen = true;
}

std::string Number(int value) { return std::to_string(value); }

// The page set-up values of the definition in the preview area's input
// items, in their order.
void ShowPreviewValues(const ReportLayout& page, bool password_set) {
  // Loading the device is needed only for its name, but it also makes that device the current one
  // in PrinterTable.
  LoadOutputDevice(page.PrinterNumber);
  std::vector<std::string> values = {PrinterTable.CurrentDeviceName, Number(page.LinesPerInch),
                                     Number(page.CharsPerInch)};
  // The order of the values must follow the input items of the preview screen, since they are
  // matched by position alone. The password itself is not shown, only whether there is one.
  if (ReportBuild()) {
    values.insert(values.end(), {Number(page.PageLines), Number(page.Width), Number(page.LeftMargin),
                                 Number(page.BlankLinesAfter), Number(page.TopMarginLines),
                                 Number(page.BottomMarginLines), password_set ? "********" : "NOT USED"});
  } else {
    values.insert(values.end(), {Number(page.BodyDepth), Number(page.Width), Number(page.LeftMargin),
                                 Number(page.BlankLinesAfter), Number(page.TopMarginLines)});
  }
  std::string sequence = page.SequenceNext;
  Trim(sequence);
  values.push_back(sequence);
  // `next` moves on only at an input item, so fixed texts on the screen take no value. The loop
  // ends with whichever runs out first, the items or the values.
  std::size_t next = 0;
  const int count = ScreenFieldCount(Program.PreviewArea);
  for (int n = 1; n <= count && next < values.size(); ++n) {
    DefinitionField* node = ScreenFieldAt(Program.PreviewArea, n);
    if (node == nullptr || node->Kind != kInputItem) continue;
    // A value longer than its item is cut, so it cannot run over the text beside it.
    node->Text = values[next++].substr(0, node->Length);
    DrawRecordField(*node);
  }
}

// The items of the definition in the preview window, each in its cell
// colours (a list field black on brown, the sequence number with the next
// number).
void PaintPreviewItems(const DefinitionHeader& definition, const ReportLayout& page) {
  if (definition.FieldRing == nullptr) return;
  const DefinitionField* node = definition.FieldRing;
  const int width = Program.PreviewWindow.Right - Program.PreviewWindow.Left + 1;
  // The items form a ring, so the walk ends on coming back to the first one. The counter ends it
  // after 10000 items should the links never lead back there.
  int guard = 0;
  do {
    // The two colour bytes are joined into one signed word. With the top bit set it is negative
    // and the item keeps black on brown; otherwise the low byte is a screen attribute: 0x1E gives
    // foreground 14 on background 1.
    const auto code = static_cast<std::int16_t>(node->Color << 8 | node->Background);
    int foreground = 0, background = 6;
    if (code >= 0) {
      foreground = code & 0x0F;
      background = (code >> 4) & 0x0F;
      if (code == 0x2F) foreground = 1, background = 7;  // the old special colour, white on green
    }
    std::string text = node->Text;
    // The item's text holds a code in its first byte, not something to print, so it is replaced by
    // "#" and the trimmed next number.
    if (node->Kind == kSpecialItem && !text.empty() && static_cast<std::uint8_t>(text[0]) == Code(ReportSpecial::SequenceNumber)) {
      std::string next = page.SequenceNext;
      Trim(next);
      text = "#" + next;
    }
    const int column = node->Column;
    const int row = Program.PreviewWindow.Top + node->Row - 1;
    if (column >= 1 && column <= width && row <= Program.PreviewWindow.Bottom) {
      // Cuts the text at the window's right edge: in a window 20 wide, an item in column 18 keeps
      // 3 characters. The column test above keeps this length at 1 or more.
      text = text.substr(0, static_cast<std::size_t>(width - column + 1));
      WriteStringAt(Program.PreviewWindow.Left + column - 1, row, foreground, background, text);
    }
    node = node->Next;
  } while (node != nullptr && node != definition.FieldRing && ++guard < 10000);
}

bool IsUnlocked(int record) {
  return std::find(Program.Unlocked.begin(), Program.Unlocked.end(), record) != Program.Unlocked.end();
}

// The first byte of the stored password is its length, so zero means that none is set.
bool PasswordSet(const ReportLayout& page) { return page.Password[0] != 0; }

// The length byte is held to 8, so a larger value in the file cannot stretch the view further. The
// view points into `page` and is valid only as long as that is.
std::string_view StoredPassword(const ReportLayout& page) {
  return {reinterpret_cast<const char*>(page.Password.data() + 1), std::min<std::size_t>(page.Password[0], 8)};
}

// --- the loop ----------------------------------------------------------------------------
void ShowAllFormatsMark() {
  // The blank text is as long as the mark, so switching off clears exactly the cells that were
  // written.
  if (Program.AllLayouts) {
    WriteStringAt(kAllFormatsColumn, kAllFormatsRow, 15, 12, kAllFormats);
  } else {
    WriteStringAt(kAllFormatsColumn, kAllFormatsRow, 7, 0, std::string(kAllFormats.size(), ' '));
  }
}

void SearchDirectory() {
  std::uint8_t end_key = 0;
  const std::string text =
      PromptLine("SEARCH DIRECTORY", "Enter Description", "", static_cast<int>(kReportTitleLength), 1, end_key);
  if (end_key == kKeyF10) return;
  ShowStatusLine("Searching");
  const int found = FindChoiceByTitle(text);
  // When nothing matches, the bar and the page stay where they were.
  if (found > 0) {
    Program.Current = found;
    // Entry 10 gives Top 5 and so stands on the sixth row; entry 3 gives Top 1 and stands on the
    // third. Both builds show at least six rows, so KeepCurrentInView does not scroll again.
    Program.Top = std::max(1, found - (kSearchRow - 1));
  }
  ShowFunctionKeyBar(kDirectoryKeyBar);
}

// Makes the record the bar's entry when it is listed.
void MoveBarTo(int record) {
  // Only Current is set; Top follows in KeepCurrentInView on the next pass of the loop. A record
  // that is not listed leaves the bar where it was.
  for (int n = 1; n <= Program.Count; ++n) {
    if (ReadChoice(n).Record == record) {
      Program.Current = n;
      return;
    }
  }
}

void DisplayOptions() {
  const std::string items = PopupText("Display Options", kDisplayOptionsWidth,
                                      {Program.AllLayouts ? "Compatible Formats" : "Include All Formats", "Sort Listing"});
  const int item = ChooseFromPopup(items, kDisplayOptionsWidth, 1);
  if (item == 1) {
    // The record number is kept because the entry's position changes with the rebuild. For an
    // empty list kNoDefinition is used, which matches no listed record.
    const int record = Program.Count > 0 ? ReadChoice(Program.Current).Record : kNoDefinition;
    // The switch must be turned before the rebuild, which reads it to decide which layouts to
    // list. The rebuild also goes back to record order, so an earlier sort by name is lost.
    Program.AllLayouts = !Program.AllLayouts;
    BuildChoiceList();
    MoveBarTo(record);
    ShowAllFormatsMark();
  } else if (item == 2 && Program.Count > 2) {
    const int record = ReadChoice(Program.Current).Record;
    // Sorting changes the order but not the number of entries, so Count still holds and only the
    // bar has to find its record again.
    if (SortChoiceList()) MoveBarTo(record);
  }
}

// An accepted record goes into Unlocked, so previewing a protected definition and then using it
// asks once. A refusal is not remembered, and the next step that needs the password asks again.
bool AskPassword(int record) {
  if (IsUnlocked(record)) return true;
  const bool accepted = ReportBuild() ? AskDefinitionPassword(record) : AcceptWithoutPassword(record);
  if (accepted) Program.Unlocked.push_back(record);
  return accepted;
}

DirectoryAction RunDirectoryLoop(int& edit_record) {
  // -1 is no possible Top, so the first pass paints the whole page. The cases below set it again,
  // together with LastPreviewed = 0, when the entries behind the numbers may have changed.
  int shown_top = -1;
  int choice = kChoiceUse;
  Program.LastPreviewed = 0;
  for (;;) {
    KeepCurrentInView();
    if (Program.Top != shown_top) {
      ShowChoiceLines();
      shown_top = Program.Top;
    }
    // All visible rows are drawn again on each pass, which takes the bar off the row it has left.
    for (int n = Program.Top; n <= std::min(Program.Count, Program.Top + Program.Rows - 1); ++n) {
      ShowChoiceLine(n, n == Program.Current);
    }
    // The entry counts as previewed even when its password was refused; otherwise the preview
    // would ask again after each key.
    if (Program.Current != Program.LastPreviewed) {
      PreviewDefinition(Program.Current);
      Program.LastPreviewed = Program.Current;
    }
    ReadFunctionKeyChoice(kDirectoryKeyBar, choice);
    const int record = ReadChoice(Program.Current).Record;
    switch (choice) {
      case kChoiceHelp: ShowContextHelp(); break;
      case kChoiceUse:
        if (AskPassword(record)) {
          SetListDefinition(record);
          return DirectoryAction::Use;
        }
        break;
      case kChoiceNew:
        edit_record = kNewDefinitionRecord;
        return DirectoryAction::New;
      case kChoiceEdit:
        if (AskPassword(record)) {
          edit_record = record;
          return DirectoryAction::Edit;
        }
        break;
      case kChoiceDelete:
        if (AskPassword(record)) {
          // The preview goes first because the definition it shows may be gone afterwards. The
          // resets below bring it back, also when the operator answers no.
          ClosePreview();
          DeleteDefinition(Program.Current);
          shown_top = -1;
          Program.LastPreviewed = 0;
          // With the last entry gone there is nothing left for the bar to stand on, so the program
          // leaves as if the operator had quit.
          if (Program.Count == 0) {
            Program.Quit = true;
            return DirectoryAction::Leave;
          }
        }
        break;
      case kChoiceToFloppy:
        if (AskPassword(record)) ExportDefinitionToFloppy(KindText(), record);
        ShowFunctionKeyBar(kDirectoryKeyBar);
        break;
      case kChoiceFromFloppy: {
        int added = kNoDefinition;
        if (ImportDefinitionFromFloppy(KindText(), added)) {
          BuildChoiceList();
          // The rebuild puts the bar on the list's current definition; this moves it to the one
          // just read in.
          MoveBarTo(added);
          shown_top = -1;
          Program.LastPreviewed = 0;
        }
        ShowFunctionKeyBar(kDirectoryKeyBar);
        break;
      }
      case kChoiceSearch: SearchDirectory(); break;
      case kChoiceOptions:
        DisplayOptions();
        shown_top = -1;
        Program.LastPreviewed = 0;
        break;
      case kChoiceLeave:
        if (ShowMessage(kLeaveMessage, ReportBuild() ? "Report Definitions" : "Form Definitions") == 'Y') {
          Program.Quit = true;
          return DirectoryAction::Leave;
        }
        break;
      case kChoiceHome: Program.Current = Program.Top = 1; break;
      case kChoiceDown: ++Program.Current; break;
      case kChoiceUp: --Program.Current; break;
      case kChoiceEnd:
        Program.Current = Program.Count;
        // Puts the last entry on the last row: 10 entries in 7 rows give Top 4. A short list gives
        // zero or less, which KeepCurrentInView raises to 1.
        Program.Top = Program.Count - Program.Rows + 1;
        break;
      case kChoicePgUp:
        // Both may go below 1 near the start: Top 3 and Current 5 become -4 and -2, and
        // KeepCurrentInView sets both to 1.
        Program.Top -= Program.Rows;
        Program.Current -= Program.Rows;
        break;
      case kChoicePgDn:
        // Pages only when a further page exists. With 10 entries, 7 rows, Top 1 and Current 5, Top
        // becomes 8 and the bar, which would land on 12, stops at 10.
        if (Program.Top + Program.Rows <= Program.Count) {
          Program.Top += Program.Rows;
          Program.Current = std::min(Program.Count, Program.Current + Program.Rows);
        }
        break;
      default:
        // A letter only moves the bar: C with Top 4 goes to entry 6. The choice is then set to
        // Use, but the switch is already past, so nothing is used until the operator confirms it.
        if (choice >= 'A' && choice <= 'U') {
          Program.Current = std::min(Program.Count, Program.Top + (choice - 'A'));
          choice = kChoiceUse;
        }
        break;
    }
    // `choice` is handed to the next key read as well, so a value outside the bar and cursor range
    // is replaced by Use first.
    if (choice < kChoiceHelp || choice > kChoicePgDn) choice = kChoiceUse;
  }
}

}  // namespace

// The record number is stored low byte first: 300 is 0x012C and becomes 2C 01. DecodeChoice must
// keep the same order.
ChoiceBytes EncodeChoice(const ChoiceRecord& choice) {
  const auto word = static_cast<std::uint16_t>(choice.Record);
  return {static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8), choice.OtherLayout,
          choice.Current};
}

// The cast back to 16 bits restores the sign, so FF FF is read as -1 and not as 65535.
ChoiceRecord DecodeChoice(const ChoiceBytes& bytes) {
  return {static_cast<std::int16_t>(bytes[0] | bytes[1] << 8), bytes[2], bytes[3]};
}

void BuildChoiceList() {
  FixedRecordFile file;
  if (OpenFixedRecordFile(HeaderFileName(), kDefinitionHeaderSize, FixedRecordAccess::ReadWriteCreate, file) != kDosOk) {
    RunError(kRunErrorDiskRead);
  }
  std::vector<ChoiceRecord> choices;
  int position = 0;
  HeaderBytes bytes{};
  for (int n = 0; n < file.count && n <= kMostSortItems; ++n) {
    if (!ReadFixedRecord(file, n, bytes)) {
      // The file is closed before the run error is raised, as nothing after that call would close
      // it.
      CloseFixedRecordFile(file);
      RunError(kRunErrorDiskRead);
    }
    const DefinitionHeader header = DecodeDefinitionHeader(bytes);
    const bool other = header.LayoutNumber != ListDirectory.CurrentEntry.LayoutNumber;
    // Deleted headers stay in the file and are passed over here, so n remains the true record
    // number while the entry's place in the list can be lower.
    if (header.Deleted != 0 || (other && !Program.AllLayouts)) continue;
    const bool current = n == ListDefinition();
    choices.push_back({static_cast<std::int16_t>(n), static_cast<std::uint8_t>(other ? 1 : 0),
                       static_cast<std::uint8_t>(current ? 1 : 0)});
    // The position counts from 1, so 0 stands for no current definition in the list. That is also
    // the case when the current one belongs to another layout and only the list's own are shown.
    if (current) position = static_cast<int>(choices.size());
  }
  CloseFixedRecordFile(file);
  WriteChoiceFile(choices);
  Program.Count = static_cast<int>(choices.size());
  // Places the current definition near the middle: position 9 with 7 rows gives Top 6, the fourth
  // row. When the whole list fits the window it starts at 1 instead.
  Program.Top = position - Program.Rows / 2;
  if (Program.Top < 1 || Program.Count <= Program.Rows) Program.Top = 1;
  Program.Current = position > 0 ? position : Program.Top;
}

ChoiceRecord ReadChoice(int n) {
  // An entry outside the list, any entry of an empty one included, gives kNoDefinition instead of
  // an error; callers test for a negative record.
  if (n < 1 || n > Program.Count) return {static_cast<std::int16_t>(kNoDefinition), 0, 0};
  FixedRecordFile file;
  if (OpenFixedRecordFile(kChoiceFile, kChoiceRecordSize, FixedRecordAccess::ReadWriteCreate, file) != kDosOk) {
    RunError(kRunErrorDiskRead);
  }
  ChoiceBytes bytes{};
  // Entries count from 1 but the records of the file from 0, hence n - 1. A listed entry that
  // cannot be read is a run error, unlike one outside the list.
  const bool read = ReadFixedRecord(file, n - 1, bytes);
  CloseFixedRecordFile(file);
  if (!read) RunError(kRunErrorDiskRead);
  return DecodeChoice(bytes);
}

std::string ReadChoiceTitle(int n) {
  DefinitionHeader header;
  const ChoiceRecord choice = ReadChoice(n);
  if (choice.Record < 0 || !ReadHeaderRecord(choice.Record, header)) return {};
  return TitleOf(header);
}

void ShowChoiceLines() {
  const int width = Program.Window.Right - Program.Window.Left + 1;
  for (int line = 0; line < Program.Rows; ++line) {
    const int n = Program.Top + line;
    if (n <= Program.Count) {
      // Rows are drawn without the bar here; the loop adds it right afterwards.
      ShowChoiceLine(n, false);
    } else {
      // Lines after the last entry are blanked, or titles from a longer page would remain there.
      WriteStringAt(Program.Window.Left, Program.Window.Top + line, kTextColor, kTextBackground,
                    std::string(static_cast<std::size_t>(width), ' '));
    }
  }
}

void PreviewDefinition(int n) {
  const ChoiceRecord choice = ReadChoice(n);
  if (choice.Record < 0) return;
  if (Program.PreviewWindowOpen) {
    CloseWindow(Program.PreviewWindow);
    Program.PreviewWindowOpen = false;
  }
  DefinitionHeader definition;
  // The fields are freed on this path too, as a failed load may already have attached some.
  if (!LoadReportDefinition(Program.Build, definition, choice.Record)) {
    FreeScreenFields(definition, 0);
    return;
  }
  const ReportLayout page = ReadReportLayout(definition);
  OpenPreviewArea();
  ShowPreviewValues(page, PasswordSet(page));
  // A protected definition is shown only to whom gives its password.
  const bool shown = !ReportBuild() || !PasswordSet(page) || AskPassword(choice.Record);
  int totals = page.TotalsLine;
  if (totals < 1 || totals > kReportLines) totals = kReportLines;
  (void)totals;
  // A report's header lines come on top of its body lines, while a form has only its body.
  const int lines = ReportBuild() ? page.HeaderLines + page.BodyDepth : page.BodyDepth;
  // The window starts in column 2, so a width of 60 ends in column 61. Widths under 20 are drawn
  // as 20, and a width of 132 is cut at column 79.
  const int right = std::min(79, std::max<int>(page.Width, 20) + 1);
  // 5 lines take rows 10 to 14; 40 lines would run off the screen and stop at row 23. Zero lines
  // still give a window of one row.
  const int bottom = std::clamp(lines + kPreviewTop - 1, kPreviewTop, kPreviewBottom);
  DefineWindow(Program.PreviewWindow, "", 2, right, kPreviewTop, bottom, 5, 7, 1, 1, 7, false, "");
  OpenWindow(Program.PreviewWindow, true);
  Program.PreviewWindowOpen = true;
  if (shown) {
    PaintPreviewItems(definition, page);
  } else {
    WriteStringAt(3, kPreviewTop, 15, 4, " Protected By A Password ");
  }
  // The items can be freed only now, because PaintPreviewItems walks the ring of this definition.
  FreeScreenFields(definition, 0);
  ShowFunctionKeyBar(kDirectoryKeyBar);
}

void DeleteDefinition(int n) {
  const ChoiceRecord choice = ReadChoice(n);
  if (choice.Record < 0) return;
  if (ShowMessage(kDeleteMessage, ReadChoiceTitle(n)) != 'Y') return;
  FixedRecordFile file;
  if (OpenFixedRecordFile(HeaderFileName(), kDefinitionHeaderSize, FixedRecordAccess::ReadWriteCreate, file) != kDosOk) {
    RunError(kRunErrorDiskWrite);
  }
  HeaderBytes bytes{};
  // The whole record is read first so that only the Deleted byte changes. It stays in its place,
  // and the numbers by which lists refer to the other definitions remain valid.
  if (ReadFixedRecord(file, choice.Record, bytes)) {
    bytes[offsetof(DefinitionHeaderPicture, Deleted)] = 1;
    if (WriteFixedRecord(file, choice.Record, bytes) != kDosOk) {
      CloseFixedRecordFile(file);
      RunError(kRunErrorDiskWrite);
    }
  }
  CloseFixedRecordFile(file);
  // The list must not go on pointing at a deleted definition, so its entry is cleared and written
  // at once.
  if (ListDefinition() == choice.Record) {
    SetListDefinition(kNoDefinition);
    WriteListEntry(ListDirectory.CurrentListNumber);
  }
  // Sets Count, Top and Current afresh, so the entry number n no longer means the same definition
  // after this call.
  BuildChoiceList();
}

int FindChoiceByTitle(std::string_view text) {
  std::string match(text.substr(0, std::min(text.size(), kReportTitleLength)));
  const std::size_t star = match.find('*');
  const bool prefix = star != std::string::npos;
  // Whatever follows the star is dropped. "inv*" becomes INV and finds "Invoice summary", whose
  // title is cut to INV below; "inv" alone finds only a title of just those letters. A lone star
  // matches the first entry.
  if (prefix) match.resize(star);
  match = UpperCase(match);
  // The search runs in display order, so with equal titles the uppermost is found, and sorting the
  // list can change which one that is.
  for (int n = 1; n <= Program.Count; ++n) {
    std::string title = UpperCase(ReadChoiceTitle(n));
    if (prefix && title.size() > match.size()) title.resize(match.size());
    if (title == match) return n;
  }
  return 0;
}

bool AskDefinitionPassword(int record) {
  DefinitionHeader header;
  // A header that cannot be read counts as accepted, the same as a definition without a password.
  if (!ReadHeaderRecord(record, header)) return true;
  const ReportLayout page = ReadReportLayout(header);
  if (!PasswordSet(page)) return true;
  const std::string stored(StoredPassword(page));
  return AskPasswordThreeTimes(static_cast<int>(kReportPasswordLength), [&](std::string_view typed) {
    // The manager's password is compared only when one is set, so an unset one takes no part in
    // the test.
    return StoredPasswordMatches(stored, typed) ||
           (PasswordIsSet(ListDirectory.DirHeader.ManagerPassword) && PasswordMatches(ListDirectory.DirHeader.ManagerPassword, typed)) ||
           MasterPasswordMatches(typed);
  });
}

bool AcceptWithoutPassword(int /*record*/) { return true; }

// --- sorting by name ------------------------------------------------------------------------
void FeedTitlesToSort() {
  for (int n = 1; n <= Program.Count; ++n) {
    // Byte 0 holds the title's length, bytes 1 to 30 the title and bytes 31 to 34 the entry. The
    // item starts as zeros, so the space after a short title is defined.
    std::array<std::uint8_t, kSortItemSize> item{};
    const std::string title = ReadChoiceTitle(n);
    item[0] = static_cast<std::uint8_t>(title.size());
    std::memcpy(item.data() + 1, title.data(), title.size());
    const ChoiceBytes entry = EncodeChoice(ReadChoice(n));
    std::memcpy(item.data() + 1 + kReportTitleLength, entry.data(), entry.size());
    ReleaseSortItem(item.data());
  }
}

// Compares without regard to case, and by the length byte, so the padding takes no part. A title
// that is the beginning of another sorts before it.
bool TitleLess(const std::uint8_t* a, const std::uint8_t* b) {
  const std::string_view left(reinterpret_cast<const char*>(a + 1), std::min<std::size_t>(a[0], kReportTitleLength));
  const std::string_view right(reinterpret_cast<const char*>(b + 1), std::min<std::size_t>(b[0], kReportTitleLength));
  return UpperCase(left) < UpperCase(right);
}

void WriteSortedChoices() {
  std::vector<ChoiceRecord> choices;
  std::array<std::uint8_t, kSortItemSize> item{};
  // Each entry is taken whole from its item, so the layout and current flags move with the record;
  // the title has served its purpose and is dropped.
  while (!SortStreamEnded()) {
    ReturnSortItem(item.data());
    ChoiceBytes entry{};
    std::memcpy(entry.data(), item.data() + 1 + kReportTitleLength, entry.size());
    choices.push_back(DecodeChoice(entry));
  }
  // choos.$$$ is replaced only after the last item is back. FeedTitlesToSort reads its entries
  // from the same file, so writing earlier would destroy the input.
  WriteChoiceFile(choices);
}

bool SortChoiceList() {
  // SortItems takes the three steps as callbacks: the first hands in the items, the second orders
  // them, the third collects them.
  return SortItems(kSortItemSize, FeedTitlesToSort, TitleLess, WriteSortedChoices) == kPagingSortOk;
}

DirectoryAction ChooseDefinition(int& edit_record) {
  edit_record = kNewDefinitionRecord;
  // Rows must be set before the list is built, because BuildChoiceList uses it to place the
  // current definition on the page.
  Program.Rows = ReportBuild() ? kReportRows : kFormRows;
  BuildChoiceList();
  // With nothing to choose from, the operator goes straight to a new definition; `edit_record`
  // already holds kNewDefinitionRecord.
  if (Program.Count == 0) {
    OpenPreviewArea();
    ClosePreview();
    (void)DeleteDosFile(kChoiceFile);
    return DirectoryAction::New;
  }
  // The backdrop opens before the directory window and closes after it, so that it lies underneath
  // throughout.
  DefineWindow(Program.Backdrop, "", 1, 80, 1, kPreviewBottom, 5, 7, 0, 7, 0, false, "");
  OpenWindow(Program.Backdrop, true);
  DefineWindow(Program.Window, ReportBuild() ? "Directory of PreDefined Reports" : "Directory of PreDefined Forms",
               kWindowLeft, kWindowRight, kWindowTop, kWindowTop + Program.Rows - 1, 1, 15, 1, kTextColor,
               kTextBackground, false, ReportBuild() ? "REPORT DIRECTORY" : "FORM DIRECTORY");
  OpenWindow(Program.Window, true);
  ShowAllFormatsMark();
  const DirectoryAction action = RunDirectoryLoop(edit_record);
  ClosePreview();
  CloseWindow(Program.Window);
  CloseWindow(Program.Backdrop);
  (void)DeleteDosFile(kChoiceFile);
  // The wider listing holds for this visit only. The flag must be cleared before the call below,
  // which then blanks the mark.
  Program.AllLayouts = false;
  ShowAllFormatsMark();
  return action;
}

}  // namespace definitions
