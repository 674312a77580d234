/*
 * Paints the information panel of a list, condenses the same facts into a few rows for other
 * screens, and runs the dialog that creates or changes a list entry. Panel and dialog share the
 * window in ListInfo.ListInfoScreen and the entry in ListDirectory.CurrentEntry, and panel_open
 * tells whether the window stands. What the operator types stays in the panel's fields until it is
 * gathered, checked against the drive, the files and the directory, and then copied into the
 * current entry. A changed entry is written to the directory here, while a new one is left in
 * memory for the caller.
 */
#include "common/listdata/listinfo.h"

#include <algorithm>
#include <array>
#include <map>

#include "common/listdata/dbase.h"
#include "common/listdata/floppylist.h"
#include "common/listdata/layout.h"
#include "common/listdata/passwords.h"
#include "common/listdata/recordentry.h"
#include "common/screen/config.h"
#include "common/screen/dosservices.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "platform/dos.h"

namespace {

constexpr int kMessageRequired = 16;
constexpr int kMessageFileError = 144;
constexpr int kProtectedColor = 7;
constexpr int kEditableColor = 11;
constexpr int kWarnForeground = 14;
constexpr int kWarnBackground = 4;
// What the password field holds while a password is set: the field keeps
// the password as long as the operator leaves this text alone.
constexpr std::string_view kPasswordShown = "**********";
// TakeFields compares the normalized password with this text and clears it on a match, so the
// panel's "Not Needed" caption does not become a password.
constexpr std::string_view kNoPasswordText = "NOT NEEDED";

bool panel_open = false;
// Free bytes by upper-case drive letter. A drive whose query failed is kept with 0, so it is not
// asked again until ForgetFreeSpace.
std::map<char, std::uint64_t> free_space;

// Panel rows (inside the window) of the lines below the header fields.
constexpr int kPathRow = 1;
// Shares its row with the layout name, since PaintPanel writes either this warning or the layout
// lines.
constexpr int kNoLayoutRow = 8;
constexpr int kLayoutRow = 8;
// Up to five statistics lines fill rows 10 to 14 and up to three index lines rows 15 to 17, so a
// further line in either block would run into the next one.
constexpr int kStatisticsRow = 10;
constexpr int kIndexRow = 15;
constexpr int kLabelRow = 18;
constexpr int kHistoryRow = 19;
constexpr int kCaptionColumn = 2;
constexpr int kValueColumn = 22;

// Column and row count from 1 inside the window: with Left at 10, column 2 lands on screen column
// 11.
void WriteAt(int column, int row, int foreground, int background, std::string_view text) {
  WriteOnPage(ListInfo.ListInfoScreen.Left + column - 1, ListInfo.ListInfoScreen.Top + row - 1, foreground, background,
              text);
}

DefinitionField* PanelField(int n) { return ScreenFieldAt(ListInfo.ListInfoScreen, n); }

std::string PanelFieldText(int n) {
  const DefinitionField* field = PanelField(n);
  std::string text = field != nullptr ? field->Text : std::string{};
  Trim(text);
  return text;
}

void DrawPanelField(const DefinitionField& field, bool hidden) {
  // Whether the text is hidden travels through this shared flag, not as an argument, so the former
  // value has to be put back after drawing.
  const bool was_hidden = RecordEntry.PasswordEntry;
  RecordEntry.PasswordEntry = hidden;
  DrawRecordField(field);
  RecordEntry.PasswordEntry = was_hidden;
}

// The panel's screen, opened afresh (its window and fields).
void OpenPanel() {
  // A window that already stands is cleared and reused; opening it again would put a second one on
  // the screen while CloseListInformation closes one.
  if (panel_open) {
    ClearTextWindow();
    DrawScreenFields(ListInfo.ListInfoScreen);
    return;
  }
  FreeScreenFields(ListInfo.ListInfoScreen, 0);
  (void)OpenScreenWindow(ListInfo.ListInfoScreen, -kListInfoScreen);
  ListDirectory.InfoScreenLoaded = true;
  panel_open = true;
  (void)WalkFieldRing(ListInfo.ListInfoScreen.FieldRing, [](DefinitionField* node) {
    if (IsInputField(*node)) {
      node->Color = kEditableColor;
      node->Background = ListInfo.ListInfoScreen.TextBackground;
    }
    // False keeps the walk going, so the colors reach the input fields of the whole ring.
    return false;
  });
}

// Serves the group character as well; a blank, which stands for "not set", becomes an empty field
// text.
std::string DriveText(char drive) { return drive > ' ' ? std::string(1, drive) : std::string{}; }

void FillHeaderFields(const ListEntry& entry, bool editing) {
  SetPanelFieldText(kInfoDescription, UpperCase(entry.Description.Text()));
  SetPanelFieldText(kInfoDrive, DriveText(entry.DataDrive));
  SetPanelFieldText(kInfoGroup, DriveText(entry.GroupChar));
  SetPanelFieldText(kInfoListName, UpperCase(entry.ListName.Text()));
  SetPanelFieldText(kInfoDbaseDirectory, entry.Author.Text());
  SetPanelFieldText(kInfoDbaseFlag, entry.DbaseList ? "Y" : "N");
  std::string password;
  // The stored password is not shown, just a fixed row of asterisks that TakeFields recognizes
  // later. In the dialog a missing password leaves the field empty, so the operator does not have
  // to delete a caption first.
  if (PasswordIsSet(entry.ListPassword)) {
    password = std::string(kPasswordShown);
  } else if (!editing && entry.LayoutNumber >= 0) {
    password = "Not Needed";
  }
  SetPanelFieldText(kInfoPassword, password);
}

// Drops the segment lengths, as BuildRecordNumberChoices takes just the field number and kind of a
// segment.
std::array<IndexKeyDefinition, 3> IndexKeys(const ListEntry& entry) {
  std::array<IndexKeyDefinition, 3> keys{};
  for (int i = 0; i < kIndexSlots; ++i) {
    for (int j = 0; j < kSegmentsPerIndex; ++j) {
      const IndexSegment& segment = entry.IndexDefinitions[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      keys[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = {segment.FieldNumber, segment.SegmentKind};
    }
  }
  return keys;
}

void PaintLayoutLines(ListEntry& entry, int number) {
  DefinitionHeader layout;
  // If the layout cannot be loaded the panel is still painted, with an empty layout name and
  // "None" for the indexes.
  const bool loaded = LoadListLayout(layout, entry.LayoutNumber);
  WriteAt(kCaptionColumn, kLayoutRow, 15, ListInfo.ListInfoScreen.TextBackground, "Layout Name         ");
  WriteAt(kValueColumn, kLayoutRow, 14, ListInfo.ListInfoScreen.TextBackground, UpperCase(loaded ? layout.Title : ""));

  WriteAt(kCaptionColumn, kStatisticsRow, 15, ListInfo.ListInfoScreen.TextBackground, "List Statistics     ");
  int row = kStatisticsRow;
  // Moves down one row per line written, so a line that is left out leaves no hole among the
  // statistics.
  auto value = [&row](const std::string& text) {
    WriteAt(kValueColumn, row++, 14, ListInfo.ListInfoScreen.TextBackground, text);
  };
  value("Record Length     > " + IntToStrWidth(entry.RecordLength, 5) + "  List ID > " + std::to_string(number));
  std::string records = "Number Of Records > " + LongToStrGrouped(static_cast<long>(entry.RecordCount.Value()), 10);
  if (entry.HiddenCount.Value() > 0) records += " (" + std::to_string(entry.HiddenCount.Value()) + " Hid)";
  value(records);
  value("Records Deleted   > " + LongToStrGrouped(static_cast<long>(entry.DeletedCount.Value()), 10));
  const char drive = UpCaseChar(entry.DataDrive);
  // Drives A and B, and a blank drive, are not asked for their free space.
  if (drive >= 'C') {
    const std::uint64_t free = RememberedFreeSpace(drive);
    if (entry.RecordLength > 0) value("Names Available   > " + NamesAvailableText(entry, free));
    value("Drive Free >" + ByteCountText(free) + " \xB3 Mem Free >" + FreeMemoryText() + "k");
  }

  WriteAt(kCaptionColumn, kIndexRow, 15, ListInfo.ListInfoScreen.TextBackground, "Indexes Defined     ");
  const std::vector<std::string> indexes = loaded ? IndexDescriptions(entry, layout) : std::vector<std::string>{};
  if (indexes.empty()) {
    WriteAt(kValueColumn, kIndexRow, 14, ListInfo.ListInfoScreen.TextBackground, "None");
  }
  for (std::size_t i = 0; i < indexes.size() && i < 3; ++i) {
    WriteAt(kValueColumn, kIndexRow + static_cast<int>(i), 14, ListInfo.ListInfoScreen.TextBackground, indexes[i]);
  }
  // The index descriptions are built from this layout's fields, so the fields may be freed only
  // after that.
  FreeScreenFields(layout, 0);

  WriteAt(kCaptionColumn, kLabelRow, 15, ListInfo.ListInfoScreen.TextBackground, "Active Label Name   ");
  std::string label = entry.LabelDefinition >= 0 ? LabelDefinitionTitle(entry.LabelDefinition) : std::string{};
  // An empty title means that the label definition could not be read or has no name; the entry
  // then loses its label, which is why it is passed as changeable.
  if (label.empty()) {
    entry.LabelDefinition = -1;  // in memory only
    label = "None";
  }
  WriteAt(kValueColumn, kLabelRow, 14, ListInfo.ListInfoScreen.TextBackground, label);

  WriteAt(kCaptionColumn, kHistoryRow, 15, ListInfo.ListInfoScreen.TextBackground, "History File        ");
  // History runs only when both the directory's switch and the list's own allow it; the texts
  // below tell which of the two is off, the directory's taking precedence.
  if (ListDirectory.DirHeader.HistoryEnabled != 0 && entry.HistoryOff == 0) {
    WriteAt(kValueColumn, kHistoryRow, 15, 1, "   ON    ");
  } else {
    WriteAt(kValueColumn, kHistoryRow, kWarnForeground, kWarnBackground,
            ListDirectory.DirHeader.HistoryEnabled == 0 ? " ALL OFF " : "   OFF   ");
  }
}

void PaintPanel(ListEntry& entry, int number, bool editing) {
  OpenPanel();
  const std::string path = UpperCase(BuildDataFileName(entry) + std::string(DataFileExtension(entry)));
  WriteAt(11, kPathRow, 15, ListInfo.ListInfoScreen.TextBackground, path);
  if (const std::string state = DataFileStateText(entry); !state.empty()) {
    WriteAt(52, kPathRow, kWarnForeground, kWarnBackground, state);
  }
  FillHeaderFields(entry, editing);
  // Without a layout there is no record length or index to describe, so a warning replaces the
  // whole lower part.
  if (entry.LayoutNumber < 0) {
    WriteAt(kCaptionColumn, kNoLayoutRow, kWarnForeground, kWarnBackground, " Layout Not Defined  ");
  } else {
    PaintLayoutLines(entry, number);
  }
}

// --- the dialog ----------------------------------------------------------------------------

ListEntryFields TakeFields() {
  ListEntryFields f;
  f.Description = PanelFieldText(kInfoDescription).substr(0, 30);
  const std::string drive = UpperCase(PanelFieldText(kInfoDrive));
  // An empty drive or group becomes a blank, which CheckListEntry turns down: a blank is neither a
  // letter from A to Z nor a file name character.
  f.Drive = drive.empty() ? ' ' : drive[0];
  const std::string group = UpperCase(PanelFieldText(kInfoGroup));
  f.Group = group.empty() ? ' ' : group[0];
  std::string name = UpperCase(PanelFieldText(kInfoListName));
  RemoveBlanks(name);
  // The group character precedes the name in the file name, so 7 characters here fill the 8 of a
  // DOS name.
  f.ListName = name.substr(0, 7);
  f.DbaseDirectory = PanelFieldText(kInfoDbaseDirectory).substr(0, 30);
  if (!f.DbaseDirectory.empty() && f.DbaseDirectory[0] == '\\') f.DbaseDirectory = UpperCase(f.DbaseDirectory);
  const DefinitionField* password = PanelField(kInfoPassword);
  // Compared with the field's raw text before any normalizing. When it matches, ApplyFields skips
  // StorePassword, and the asterisks now taken into Password are not used.
  f.PasswordUnchanged = password != nullptr && password->Text == kPasswordShown;
  f.Password = NormalizePassword(PanelFieldText(kInfoPassword)).substr(0, kPasswordFieldLength);
  if (f.Password == kNoPasswordText) f.Password.clear();
  f.Dbase = UpperCase(PanelFieldText(kInfoDbaseFlag)) == "Y";
  return f;
}

// The field editing of the dialog: the password field is typed hidden.
std::uint8_t EditPanelFields(DefinitionField* first) {
  DefinitionField* field = first;
  DefinitionField* password = PanelField(kInfoPassword);
  for (;;) {
    // With no field to edit the dialog ends as if F10 had been pressed, so nothing is saved.
    if (field == nullptr) return kKeyF10;
    RecordEntry.PasswordEntry = field == password;
    const std::uint8_t key = EditField(*field, false);
    RecordEntry.PasswordEntry = false;
    DrawPanelField(*field, field == password);
    if (key == kKeyF10) return key;
    if (key == kKeyF2) {
      // F2 accepts only when no required input field is blank. Protected fields are text items and
      // are passed over, so a field the operator cannot reach does not block the way out.
      DefinitionField* missing = WalkFieldRing(ListInfo.ListInfoScreen.FieldRing, [](DefinitionField* node) {
        std::string text = node->Text;
        Trim(text);
        return IsInputField(*node) && node->Required != 0 && text.empty();
      });
      if (missing == nullptr) return key;
      ShowMessage(kMessageRequired, ScreenFieldLabel(ListInfo.ListInfoScreen,
                                                     FieldIndexInRing(ListInfo.ListInfoScreen.FieldRing, missing)));
      // Editing resumes at the first blank field the walk found, whichever field F2 was pressed
      // in.
      field = missing;
      continue;
    }
    field = MoveToField(ListInfo.ListInfoScreen, field, key, false);
  }
}

// True when a part between separators is exactly ".." or when a colon occurs, since the drive
// comes from its own field. "\A\..\B" splits into "", "A", ".." and "B" and is refused, while
// "A..B" is a single part and passes.
bool DirectoryClimbs(std::string_view directory) {
  std::string parts(directory);
  std::replace(parts.begin(), parts.end(), '/', '\\');
  // The <= lets an empty part after a closing separator be looked at too; without another
  // separator, end is the text's length and at then passes it, which ends the loop.
  for (std::size_t at = 0; at <= parts.size();) {
    const std::size_t end = std::min(parts.find('\\', at), parts.size());
    if (parts.substr(at, end - at) == "..") return true;
    at = end + 1;
  }
  return directory.find(':') != std::string_view::npos;
}

void ApplyFields(const ListEntryFields& f, bool modify) {
  ListDirectory.CurrentEntry.Description.Set(f.Description);
  ListDirectory.CurrentEntry.DataDrive = f.Drive;
  // Group, name, directory and dBASE flag are set for a new list only; the dialog protects these
  // fields when an entry is modified.
  if (!modify) {
    ListDirectory.CurrentEntry.GroupChar = f.Group;
    ListDirectory.CurrentEntry.ListName.Set(f.ListName);
    ListDirectory.CurrentEntry.Author.Set(f.DbaseDirectory);
    ListDirectory.CurrentEntry.DbaseList = f.Dbase ? 1 : 0;
  }
  if (!f.PasswordUnchanged) StorePassword(ListDirectory.CurrentEntry.ListPassword, f.Password);
  if (!modify && f.Dbase) {
    // A table list is addressed by its table's header.
    DbfHeader table;
    // BuildDataFileName works from the current entry, so drive, directory and name must have been
    // set above. If the table cannot be opened, the lengths and the count keep the values of the
    // fresh entry.
    if (OpenDbfFile(table, BuildDataFileName(ListDirectory.CurrentEntry) + ".DBF")) {
      ListDirectory.CurrentEntry.DbaseHeaderLength = static_cast<std::int16_t>(table.HeaderLength);
      ListDirectory.CurrentEntry.RecordLength = static_cast<std::int16_t>(table.RecordLength);
      // Capped one below kInt3None, so that a large table's count is not taken for that special
      // value.
      ListDirectory.CurrentEntry.RecordCount.Set(std::min<std::uint32_t>(table.RecordCount, kInt3None - 1));
      CloseDbfFile(table);
    }
  }
}

}  // namespace

// --- the panel -----------------------------------------------------------------------------

void SelectList(int n) {
  // The panel is painted from the current entry and number, so the entry has to be read before it
  // is shown.
  ReadListEntry(n);
  ListInfo.ShownListNumber = n;
  ShowListInformation(false);
}

void ShowListInformation(bool wait) {
  PaintPanel(ListDirectory.CurrentEntry, ListDirectory.CurrentListNumber, false);
  // Without waiting, the window stays open for further lines and has to be closed with
  // CloseListInformation.
  if (!wait) return;
  ShowStatusLine("Press Any Key To Continue");
  WaitForKey();
  CloseListInformation();
}

void CloseListInformation() {
  // Lets callers close without asking first; a second call does nothing.
  if (!panel_open) return;
  CloseWindow(ListInfo.ListInfoScreen);
  panel_open = false;
}

bool ListInformationOpen() { return panel_open; }

void PaintListSummary(const ListEntry& entry, int number, int column, int top, int rows, int width) {
  // The file's state and a missing layout stand out as on the full panel.
  struct Line {
    std::string text;
    int foreground = 11;
    int background = 1;
  };
  std::vector<Line> lines;
  lines.push_back({UpperCase(BuildDataFileName(entry) + std::string(DataFileExtension(entry)))});
  if (const std::string state = DataFileStateText(entry); !state.empty()) lines.push_back({state, 14, 4});
  if (entry.LayoutNumber < 0) {
    lines.push_back({" Layout Not Defined  ", 14, 4});
  } else {
    DefinitionHeader layout;
    lines.push_back({"Layout  " + UpperCase(LoadListLayout(layout, entry.LayoutNumber) ? layout.Title : std::string{})});
    FreeScreenFields(layout, 0);
    lines.push_back({"Records " + LongToStrGrouped(static_cast<long>(entry.RecordCount.Value()), 10) + "  Deleted " +
                     LongToStrGrouped(static_cast<long>(entry.DeletedCount.Value()), 8)});
    if (entry.HiddenCount.Value() > 0)
      lines.push_back({"Hidden  " + LongToStrGrouped(static_cast<long>(entry.HiddenCount.Value()), 10)});
    lines.push_back({"Length  " + IntToStrWidth(entry.RecordLength, 10) + "  List ID " + IntToStrWidth(number, 8)});
  }
  // Without a password an empty line is still added, so the history line below keeps its place.
  lines.push_back({PasswordIsSet(entry.ListPassword) ? "Password Protected" : ""});
  if (ListDirectory.DirHeader.HistoryEnabled != 0)
    lines.push_back({entry.HistoryOff ? "History File OFF" : "History File ON"});
  // Paints exactly the given number of rows: surplus lines are dropped, and missing ones are
  // blanked so nothing of the list shown before remains.
  for (int row = 0; row < rows; ++row) {
    const Line line = row < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(row)] : Line{};
    // The state texts keep their own width; the rest of the row is the panel's.
    WriteStringAt(column, top + row, 11, 1, std::string(static_cast<std::size_t>(width), ' '));
    WriteStringAt(column, top + row, line.foreground, line.background, line.text.substr(0, static_cast<std::size_t>(width)));
  }
}

std::uint64_t RememberedFreeSpace(char drive) {
  drive = UpCaseChar(drive);
  if (const auto found = free_space.find(drive); found != free_space.end()) return found->second;
  std::uint64_t bytes = 0;
  // A failed query counts as no free space, and that 0 is remembered like a real answer.
  if (DriveFreeBytes(drive, bytes) != kDosOk) bytes = 0;
  free_space[drive] = bytes;
  return bytes;
}

// To be called when the space on a drive may have changed; the next RememberedFreeSpace then asks
// the drive again.
void ForgetFreeSpace(char drive) { free_space.erase(UpCaseChar(drive)); }

std::string NamesAvailableText(const ListEntry& entry, std::uint64_t free_bytes) {
  if (entry.RecordLength <= 0) return {};
  const std::uint64_t deleted = entry.DeletedCount.Value();
  // The low figure assumes the larger index cost per record, the high figure half of it. With
  // length 100, one index, key length 20, 5 deleted records and 1,000,000 bytes free, a record
  // takes 154 or 127 bytes, which gives "6498-7879".
  const std::int64_t most = entry.RecordLength + 14LL * entry.IndexCount + 2LL * entry.TotalKeyLength;
  const std::int64_t least = entry.RecordLength + 7LL * entry.IndexCount + entry.TotalKeyLength;
  const std::uint64_t low = deleted + (most > 0 ? free_bytes / static_cast<std::uint64_t>(most) : 0);
  const std::uint64_t high = deleted + (least > 0 ? free_bytes / static_cast<std::uint64_t>(least) : 0);
  return std::to_string(low) + "-" + std::to_string(high);
}

std::string DataFileStateText(const ListEntry& entry) {
  // The order matters: a list without a layout has its own warning on the panel, and a floppy list
  // is answered before its drive is touched.
  if (entry.LayoutNumber < 0) return {};
  if (IsFloppyListDrive(entry.DataDrive)) return "  Floppy Disk List   ";
  const std::string name = BuildDataFileName(entry) + std::string(DataFileExtension(entry));
  std::uint8_t attributes = 0;
  if (FileAttributes(name, attributes) != kDosOk || !FileExistsByAttr(name)) return " List Is Not Present ";
  // DOS sets the archive attribute when a file is written and backup programs clear it, so a set
  // bit means changes since the last backup.
  if ((attributes & kAttrArchive) != 0) return "Backup Is Not Current";
  return {};
}

std::string LabelDefinitionTitle(int n) {
  if (n < 0) return {};
  FixedRecordFile file;
  // A name from the configuration takes precedence over the built-in one.
  const std::string_view name = Config.LabelFiles.header.empty() ? kLabelFiles.header : Config.LabelFiles.header;
  if (OpenFixedRecordFile(name, kDefinitionHeaderSize, FixedRecordAccess::ReadShipped, file) != kDosOk) return {};
  std::array<std::uint8_t, kDefinitionHeaderSize> bytes{};
  std::string title;
  // A record that cannot be read leaves the title empty, the same result as a file that cannot be
  // opened, and the file is closed either way.
  if (ReadFixedRecord(file, n, bytes)) title = DecodeDefinitionHeader(bytes).Title;
  CloseFixedRecordFile(file);
  return title.substr(0, 30);
}

std::vector<std::string> IndexDescriptions(const ListEntry& entry, DefinitionHeader& layout) {
  // Index slots are filled from the first on, so an empty first segment means that the list has no
  // indexes.
  if (entry.IndexDefinitions[0][0].FieldNumber == 0) return {};
  std::vector<std::string> choices = BuildRecordNumberChoices(layout, IndexKeys(entry), 30);
  if (!choices.empty()) choices.erase(choices.begin());  // "Record Number"
  return choices;
}

void WritePanelText(int column, int row, std::string_view text) {
  WriteAt(column, row, 14, 1, text.substr(0, 60));
}

void SetPanelFieldText(int n, std::string_view text) {
  DefinitionField* field = PanelField(n);
  if (field == nullptr) return;
  // The text is stored even while the panel is closed; it is drawn only when the window stands.
  // The drawing here is not hidden, so a password field needs DrawPanelField afterwards.
  field->Text = std::string(text.substr(0, kFieldTextLength));
  if (panel_open) DrawPanelField(*field, false);
}

void SetPanelFieldProtected(int n, bool protect) {
  DefinitionField* field = PanelField(n);
  if (field == nullptr) return;
  // Protection works by turning the input field into a text item, which editing and the check for
  // required fields pass over; the color shows the operator the difference.
  field->Kind = protect ? kTextItem : kInputItem;
  field->Color = static_cast<std::uint8_t>(protect ? kProtectedColor : kEditableColor);
  if (panel_open) DrawPanelField(*field, false);
}

std::string FreeMemoryText() { return std::to_string(std::max<std::int64_t>(MemAvail(), 0) / 1024); }

// --- the entry dialog ----------------------------------------------------------------------

bool IsFileNameCharacter(char c) {
  // The unsigned code keeps characters above 127 from turning negative and being refused along
  // with the blank and the control characters.
  const auto code = static_cast<unsigned char>(c);
  if (code < 33) return false;
  return std::string_view("\"*+,./;<=>?[\\]|").find(c) == std::string_view::npos;
}

// Returns the first objection with its message, parameter and the field to go back to. Expects
// fields from TakeFields, whose drive, group and name are already in upper case. skip is the
// number of the list being modified, so it does not clash with itself; 0 skips none, as lists
// count from 1.
ListEntryCheck CheckListEntry(const ListEntryFields& f, bool modify, int skip) {
  const std::string file_name = std::string(1, f.Group) + f.ListName;
  if (f.Drive < 'A' || f.Drive > 'Z' || !DriveExists(f.Drive)) {
    return {kMessageFileError, "Drive " + std::string(1, f.Drive) + ": Is Not Available", kInfoDrive};
  }
  if (!std::all_of(file_name.begin(), file_name.end(), IsFileNameCharacter)) {
    return {kMessageNameCharacter, "", kInfoGroup};
  }
  const std::string drive_part = std::string(1, f.Drive) + ":";
  if (!modify && f.Dbase) {
    const std::string table = drive_part + f.DbaseDirectory + file_name + ".DBF";
    // Whether the table exists is checked from drive C on; for A and B only the directory text is.
    if (DirectoryClimbs(f.DbaseDirectory) || (f.Drive >= 'C' && !FileExistsByAttr(table))) {
      return {kMessageDbaseTable, table, kInfoDbaseDirectory};
    }
  }
  if (!modify && !f.Dbase && f.Drive >= 'C') {
    std::vector<DosDirEntry> found;
    // The wildcard extension makes a file left over from another list bar the name too, not just a
    // data file.
    if (FindDosFiles(drive_part + file_name + ".???", 0, found) == kDosOk && !found.empty()) {
      return {kMessageEntryUsed, "File Name", kInfoGroup};
    }
  }
  const std::string description = UpperCase(f.Description);
  for (int n = 1; n <= ListDirectory.DirHeader.ListCount; ++n) {
    if (n == skip) continue;
    DirectoryRecordBytes bytes{};
    if (!ReadDirectoryRecord(n, bytes).ok()) break;
    ListEntry other;
    DecodeListEntry(bytes, other);
    // Descriptions must differ in more than letter case, for table lists as well as others.
    if (UpperCase(other.Description.Text()) == description) return {kMessageDescriptionUsed, "List Description", kInfoDescription};
    const std::string other_name = std::string(1, other.GroupChar) + other.ListName.Text();
    // The drive is not compared, so a name used on C is refused on D as well. Table lists are left
    // out on both sides, since their files lie in the table's directory.
    if (!f.Dbase && other.DbaseList == 0 && UpperCase(other_name) == file_name) {
      return {kMessageEntryUsed, "File Name", kInfoGroup};
    }
  }
  return {};
}

bool EditListEntry(bool modify) {
  if (!modify) {
    ListDirectory.CurrentEntry = ListEntry{};
    ListDirectory.CurrentEntry.DataDrive = ListDirectory.DefaultDataDrive;
    // A new list has no layout yet, which makes the panel show its warning instead of statistics.
    ListDirectory.CurrentEntry.LayoutNumber = -1;
  }
  PaintPanel(ListDirectory.CurrentEntry, modify ? ListDirectory.CurrentListNumber : 0, true);
  // Must follow PaintPanel, because opening the window loads the fields afresh and would undo the
  // protection.
  for (int n : {kInfoGroup, kInfoListName, kInfoDbaseDirectory, kInfoDbaseFlag}) SetPanelFieldProtected(n, modify);
  for (int n : {kInfoDescription, kInfoDrive, kInfoPassword}) SetPanelFieldProtected(n, false);
  // The field was just drawn openly by SetPanelFieldProtected, so it is drawn once more as hidden.
  DrawPanelField(*PanelField(kInfoPassword), true);
  DefinitionField* first = PanelField(kInfoDescription);
  bool accepted = false;
  for (;;) {
    if (EditPanelFields(first) == kKeyF10) {
      // A new entry has overwritten the current one in memory, so leaving with F10 brings back the
      // active list's entry from the directory.
      ReadListEntry(ListDirectory.DirHeader.ActiveList);
      break;
    }
    const ListEntryFields fields = TakeFields();
    const ListEntryCheck check = CheckListEntry(fields, modify, modify ? ListDirectory.CurrentListNumber : 0);
    if (!check.ok()) {
      ShowMessage(check.message, check.parameter);
      first = PanelField(check.field);
      // The field complained about may be protected while modifying; editing then starts at the
      // description, as the operator could not enter the other.
      if (first == nullptr || !IsInputField(*first)) first = PanelField(kInfoDescription);
      continue;
    }
    ApplyFields(fields, modify);
    // A new entry is not written here: it stays in CurrentEntry, and the true result tells the
    // caller that it is ready to be added.
    if (modify) WriteListEntry(ListDirectory.CurrentListNumber);
    accepted = true;
    break;
  }
  // Both ways out of the loop come through here, so the protection is lifted and the window closed
  // after F10 as well.
  for (int n : {kInfoGroup, kInfoListName, kInfoDbaseDirectory, kInfoDbaseFlag}) SetPanelFieldProtected(n, false);
  CloseListInformation();
  return accepted;
}
