// The zone table builder: its menu, the grid editor, the text file import
// and the files it writes.
#include "postal/zonetable.h"

#include <algorithm>
#include <fstream>

#include "common/listdata/batch.h"
#include "common/listdata/chain.h"
#include "common/listdata/recordentry.h"
#include "common/screen/config.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/picklist.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "platform/dos.h"

namespace postal {

namespace {

// Builds a table of ZIP prefix ranges with a zone for each, by hand in a grid, from a saved table
// or from a text file. ZoneTableMain runs the menu, and its choices share ZoneBuilder: the table,
// its last file name and the Present flag, without which nothing is saved. A successful read goes
// straight on to the grid editor. Saving writes both the table itself and a lookup with one zone
// byte per prefix, then asks for the origin ZIP and moves on to the label program.
constexpr int kZoneMenu = kBar74;
constexpr int kCannotOpenMessage = kMessage132;
constexpr int kFileErrorMessage = kMessage144;
constexpr int kCancelMessage = kMessage20;
constexpr int kZoneEditHelpTopic = 231;
constexpr int kAnyTextClass = 1;
constexpr int kDigitsClass = 4;
constexpr std::string_view kLabelProgram = "OV-LABRP.EXE";
constexpr std::string_view kGridTitle = "Zone Table Definition";
constexpr std::size_t kLongestTextLine = 255;

enum ZoneChoice : int { kChoiceHelp = 1, kChoiceSave = 2, kChoiceRead = 3, kChoiceEdit = 4, kChoiceLeave = 10 };

std::string Cut(std::string_view text, std::size_t length) { return std::string(text.substr(0, std::min(text.size(), length))); }

// Writes a length byte and then the text, so the field takes length + 1 bytes. Bytes after a
// shorter text stay as they are, which are zeros in the fresh buffer of EncodeZoneTable.
void PutString(std::string& bytes, std::size_t at, std::string_view text, std::size_t length) {
  const std::string cut = Cut(text, length);
  bytes[at] = static_cast<char>(cut.size());
  std::copy(cut.begin(), cut.end(), bytes.begin() + static_cast<long>(at + 1));
}

// The stored length is capped by the field size and by the bytes left, so a short file yields
// shorter or empty texts instead of a read past its end.
std::string GetString(std::string_view bytes, std::size_t at, std::size_t length) {
  if (at >= bytes.size()) return {};
  const std::size_t n = std::min<std::size_t>(static_cast<std::uint8_t>(bytes[at]), length);
  return std::string(bytes.substr(at + 1, std::min(n, bytes.size() - at - 1)));
}

// The test for an empty text matters because a blank zone or prefix must not pass as a number.
bool IsDigits(std::string_view text) {
  return !text.empty() && AllDigits(text);
}

// The blank-separated words of a text.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find(' ', start), text.size());
    words.emplace_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

// An empty LowPrefix is what marks an entry as free, so gaps left by editing are filled before the
// entries behind them. Gives -1 when the table is full.
int FreeEntry(const ZoneTable& table) {
  for (int i = 0; i < kZoneEntries; ++i) {
    if (table[static_cast<std::size_t>(i)].LowPrefix.empty()) return i;
  }
  return -1;
}

// Returns a reference, so the editor changes the table itself through it.
std::string& PartText(ZoneEntry& entry, int part) {
  return part == kLowPart ? entry.LowPrefix : part == kHighPart ? entry.HighPrefix : entry.Zone;
}

void DrawEntry(int entry) {
  const ZoneEntry& e = ZoneBuilder.Table[static_cast<std::size_t>(entry)];
  int column = 0;
  int row = 0;
  ZoneCellPosition(entry, kLowPart, column, row);
  WriteStringAt(column, row, 15, 1, PadRight(e.LowPrefix, 3, ' ') + "-" + PadRight(e.HighPrefix, 3, ' ') + " ");
  // Drawn second because the range text above ends with a blank in this very column and would wipe
  // out the zone.
  WriteStringAt(column + 7, row, 14, 1, PadRight(e.Zone, 1, ' '));
}

// A file the operator names is written beside the old one and renamed over
// it; any failure is shown and reported.
bool WriteZoneFile(std::string_view name, std::string_view bytes) {
  const int err = WriteWholeDosFile(name, bytes);
  if (err == kDosOk) return true;
  ShowMessage(kFileErrorMessage, std::string(name) + " Not Written (" + std::to_string(err) + ")");
  return false;
}

}  // namespace

// An entry takes ten bytes: the low prefix at offset 0, the high one at 4 and the zone at 8, each
// behind its length byte. The range 005 to 010 in zone 2 is stored as 3, "005", 3, "010", 1, "2".
std::string EncodeZoneTable(const ZoneTable& table) {
  std::string bytes(kZoneTableSize, '\0');
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::size_t at = i * kZoneEntrySize;
    PutString(bytes, at, table[i].LowPrefix, 3);
    PutString(bytes, at + 4, table[i].HighPrefix, 3);
    PutString(bytes, at + 8, table[i].Zone, 1);
  }
  return bytes;
}

ZoneTable DecodeZoneTable(std::string_view bytes) {
  ZoneTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::size_t at = i * kZoneEntrySize;
    table[i].LowPrefix = GetString(bytes, at, 3);
    table[i].HighPrefix = GetString(bytes, at + 4, 3);
    table[i].Zone = GetString(bytes, at + 8, 1);
  }
  return table;
}

// Prefixes that no entry covers stay 0, and so do those whose zone is not a digit. Where ranges
// overlap, the later entry wins.
ZoneByPrefix BuildZoneByPrefix(const ZoneTable& table) {
  ZoneByPrefix zones{};
  for (const ZoneEntry& e : table) {
    // The bounds are compared as text, which agrees with number order when both have three digits:
    // "005" to "010" fills 5 through 10.
    if (e.LowPrefix.empty() || e.HighPrefix.empty() || e.LowPrefix > e.HighPrefix) continue;
    if (!IsDigits(e.LowPrefix) || !IsDigits(e.HighPrefix)) continue;
    const long low = StrToLong(e.LowPrefix);
    // The cap keeps the loop below inside the array.
    const long high = std::min<long>(StrToLong(e.HighPrefix), kZoneByPrefixSize - 1);
    const auto zone = static_cast<std::uint8_t>(IsDigits(e.Zone) ? StrToLong(e.Zone) : 0);
    for (long p = low; p <= high; ++p) zones[static_cast<std::size_t>(p)] = zone;
  }
  return zones;
}

// Despite its name it leaves repeats of the character alone and removes the blanks around them.
// For '.', "005-010 . . . 2" becomes "005-010...2", which ImportZoneLine can then take as a single
// word.
std::string SqueezeRepeats(std::string_view line, char character, char blank) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == blank) {
      // A blank that stands before the character (after any more blanks) goes.
      const std::size_t next = line.find_first_not_of(blank, i);
      if (next != std::string_view::npos && line[next] == character) continue;
      // Nothing is added for a dropped blank, so `out` still ends with the character and the rest
      // of a run of blanks goes too.
      if (!out.empty() && out.back() == character) continue;
    }
    out += c;
  }
  return out;
}

// A line may hold several entries: "005-010...2 011=3" gives 005 to 010 in zone 2 and 011 to 011
// in zone 3. False means that the table is full, which tells the caller to stop reading.
bool ImportZoneLine(std::string_view line, ZoneTable& table) {
  std::string text = SqueezeRepeats(SqueezeRepeats(line.substr(0, std::min(line.size(), kLongestTextLine)), '.'), '=');
  for (char& c : text) {
    if (c == '\t') c = ' ';
  }
  for (const std::string& item : Words(text)) {
    // Words without a dot or equals sign, such as those of a heading, are passed over.
    if (item.find_first_of(".=") == std::string::npos) continue;
    std::string spaced = item;
    std::replace(spaced.begin(), spaced.end(), '.', ' ');
    std::replace(spaced.begin(), spaced.end(), '=', ' ');
    const std::vector<std::string> words = Words(spaced);
    // A range and a zone are both needed. Whether they are digits is not checked here;
    // BuildZoneByPrefix passes over ranges that are not.
    if (words.size() < 2) continue;
    const int free = FreeEntry(table);
    if (free < 0) return false;
    ZoneEntry& e = table[static_cast<std::size_t>(free)];
    const std::size_t dash = words[0].find('-');
    e.LowPrefix = Cut(words[0].substr(0, dash), 3);
    e.HighPrefix = dash == std::string::npos ? e.LowPrefix : Cut(words[0].substr(dash + 1), 3);
    e.Zone = Cut(words[1], 1);
    // A word such as "-010=2" has no low prefix. Clearing the entry keeps leftover text out of a
    // slot that still counts as free.
    if (e.LowPrefix.empty()) e = ZoneEntry{};
  }
  return FreeEntry(table) >= 0;
}

// Entries run down the rows first and then to the next column, 9 characters further right. Entry 0
// has its parts at columns 2, 6 and 9 of row 2; entry kZoneGridRows starts at column 11 of the
// same row.
void ZoneCellPosition(int entry, int part, int& column, int& row) {
  column = (entry / kZoneGridRows) * 9 + 2 + (part == kLowPart ? 0 : part == kHighPart ? 4 : 7);
  row = entry % kZoneGridRows + 2;
}

void ShowZoneGrid() {
  for (int c = 0; c < kZoneGridColumns; ++c) WriteStringAt(c * 9 + 2, 1, 11, 1, "Low-Hi Z");
  for (int i = 0; i < kZoneEntries; ++i) DrawEntry(i);
}

// `name` is both the proposed answer and the result. F10 at the prompt leaves it unchanged, while
// cancelling the file list clears it.
bool AskFileName(std::string_view prompt, std::string& name) {
  for (;;) {
    std::uint8_t ending = 0;
    std::string answer = PromptLine("ZONE FILE", prompt, name, 50, kAnyTextClass, ending);
    if (ending == kKeyF10) return false;
    Trim(answer);
    const bool wildcard = answer.find_first_of("?*") != std::string::npos;
    // An empty answer, a wildcard or a path ending in ":" or "\" names no single file, so it goes
    // to the file list instead.
    if (!answer.empty() && !wildcard && answer.back() != ':' && answer.back() != '\\') {
      name = answer;
      return true;
    }
    ShowStatusLine("Reading & Sorting Directory - Please Wait");
    std::string path = answer;
    const int result = PickFile(path, false);
    if (result == kPickDone) {
      name = path;
      return true;
    }
    if (result == kPickCancelled) {
      name.clear();
      return false;
    }
    ShowMessage(kFileErrorMessage, result == kPickInvalidPath ? "INVALID PATH NAME" : "NO FILES FOUND");
    // Without this a batch run would go round the loop again after a failed search.
    if (RunFlags.BatchRunActive) return false;
  }
}

bool LoadZoneTable(std::string_view name) {
  // Cleared before reading, so a failed read leaves an empty table and not the previous one.
  ZoneBuilder.Table = ZoneTable{};
  std::string bytes;
  if (ReadWholeDosFile(name, bytes) != kDosOk) {
    ShowMessage(kCannotOpenMessage, name);
    return false;
  }
  ZoneBuilder.Table = DecodeZoneTable(bytes);
  return true;
}

// True means that the file could be read, not that it held any entries. Once the table is full the
// rest of the text is ignored.
bool ImportZoneTextFile(std::string_view name) {
  ZoneBuilder.Table = ZoneTable{};
  std::string text;
  if (ReadWholeDosFile(name, text) != kDosOk) {
    ShowMessage(kCannotOpenMessage, name);
    return false;
  }
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!ImportZoneLine(line, ZoneBuilder.Table)) break;
    at = end + 1;
  }
  return true;
}

void ReadZoneMenu() {
  Windows.HelpTopicName = "ZONE READ";
  const std::string items = PadRight("Zone Type", 24, ' ') + PadRight("Read a Saved Zone", 24, ' ') +
                            PadRight("Read a Text File Zone", 24, ' ');
  const int row = ChooseFromPopup(items, 24, 1);
  bool read = false;
  if (row == 1) {
    std::string name = ZoneBuilder.TableName;
    if (AskFileName("Enter Zone Table Name", name)) {
      read = LoadZoneTable(name);
      // The name is taken over after a successful read, because SaveZoneTable proposes it as the
      // file to write. A text file's name is not kept, so saving cannot propose to overwrite the
      // source.
      if (read) ZoneBuilder.TableName = name;
    }
  } else if (row == 2) {
    Windows.HelpTopicName = "ZONE TEXT FILE";
    std::string name;
    if (AskFileName("Enter Zone Text File", name)) read = ImportZoneTextFile(name);
  } else {
    return;
  }
  // Once a row is chosen, anything short of a successful read empties the table, including F10 at
  // the file name. Leaving the popup without a choice has returned above and keeps it.
  ZoneBuilder.Present = read;
  if (!read) {
    ZoneBuilder.Table = ZoneTable{};
    return;
  }
  EditZoneTable();
}

void EditZoneTable() {
  // Edits go directly into the shared table, so this copy is what F10 restores.
  const ZoneTable before = ZoneBuilder.Table;
  DefinitionHeader window;
  DefineWindow(window, kGridTitle, 1, 80, 1, 23, 0, 15, 1, 15, 1, false, "ZONE EDIT");
  OpenWindow(window, true);
  Windows.NumericHelpTopic = kZoneEditHelpTopic;
  ShowZoneGrid();
  int entry = 0;
  int part = kLowPart;
  bool done = false;
  while (!done) {
    ZoneEntry& e = ZoneBuilder.Table[static_cast<std::size_t>(entry)];
    DefinitionField field;
    field.Text = PartText(e, part);
    field.Length = part == kZonePart ? 1 : 3;
    field.CharClass = part == kZonePart ? kAnyTextClass : kDigitsClass;
    field.AutoAdvance = 1;
    field.Color = part == kZonePart ? 14 : 15;
    field.Background = 1;
    int column = 0;
    int row = 0;
    ZoneCellPosition(entry, part, column, row);
    GotoXY(column, row);
    const std::uint8_t key = EditField(field, false);
    std::string text = field.Text;
    Trim(text);
    if (text != PartText(e, part)) {
      PartText(e, part) = text;
      // The first real change makes the table savable; merely looking through the grid does not.
      ZoneBuilder.Present = true;
    }
    const bool up = key == kKeyUp || key == kKeyPgUp || key == kKeyHome;
    // The range is checked when the cursor goes forward from the high prefix. Moving up or
    // cancelling passes, so the operator can go back and correct the low prefix.
    if (part == kHighPart && !up && key != kKeyF10) {
      // An empty high prefix means a single one: low 011 becomes the range 011 to 011.
      if (e.HighPrefix.empty()) e.HighPrefix = e.LowPrefix;
      if (!e.LowPrefix.empty() && e.HighPrefix < e.LowPrefix) {
        ShortBeep();
        DrawEntry(entry);
        part = kLowPart;
        // Skips the key handling below, so even F2 does not close the grid from here while the
        // range is reversed.
        continue;
      }
    }
    DrawEntry(entry);
    switch (key) {
      case kKeyHome: entry = 0; part = kLowPart; break;
      case kKeyEnd: entry = kZoneEntries - 1; part = kLowPart; break;
      case kKeyUp:
        if (part > kLowPart) {
          --part;
        } else if (entry > 0) {
          --entry;
          part = kZonePart;
        }
        break;
      // A page is one grid column, so this moves sideways in the same row. From the first column
      // the limit leads to entry 0 instead.
      case kKeyPgUp: entry = std::max(0, entry - kZoneGridRows); break;
      case kKeyPgDn: entry = std::min(kZoneEntries - 1, entry + kZoneGridRows); break;
      case kKeyF2: done = true; break;
      case kKeyF10:
        // Any answer but Y returns to the grid with the edits kept.
        if (ShowMessage(kCancelMessage, kGridTitle) == 'Y') {
          ZoneBuilder.Table = before;
          done = true;
        }
        break;
      default:
        // Down, Return, Tab or a filled field: the next part.
        if (part < kZonePart) {
          ++part;
        } else if (entry < kZoneEntries - 1) {
          ++entry;
          part = kLowPart;
        }
        break;
    }
  }
  // Ends the grid's own help topic, so it does not carry over to the menu.
  Windows.NumericHelpTopic = 0;
  CloseWindow(window);
}

bool SaveZoneTable() {
  ShowPleaseWait();
  const ZoneByPrefix zones = BuildZoneByPrefix(ZoneBuilder.Table);
  std::uint8_t ending = 0;
  std::string name = PromptLine("ZONE FILE", "Save As ", ZoneBuilder.TableName, 50, kAnyTextClass, ending);
  if (ending == kKeyF10) return false;
  Trim(name);
  // Up to this point nothing has been written, so F10 or an empty name leaves both files as they
  // were.
  if (name.empty()) return false;
  ZoneBuilder.TableName = name;
  // The array goes out as raw bytes, so the byte at position p is the zone of prefix p.
  const bool blocks = WriteZoneFile(kZoneByPrefixFile, std::string_view(reinterpret_cast<const char*>(zones.data()), zones.size()));
  const bool table = WriteZoneFile(name, EncodeZoneTable(ZoneBuilder.Table));
  // Both writes are tried even if the first fails. If either did, the result is false and the menu
  // stays open for another attempt.
  return blocks && table;
}

void AskOriginZip() {
  const std::string path = DataDirectoryFile(kOriginZipFile);
  std::string text;
  std::string current;
  // The first line of the stored file, cut to 5 characters, is proposed as the answer. If the file
  // cannot be read the field starts empty.
  if (ReadWholeDosFile(path, text) == kDosOk) current = Cut(text.substr(0, text.find_first_of("\r\n")), 5);
  for (;;) {
    std::uint8_t ending = 0;
    std::string zip = PromptLine("ORIGIN ZIP", "Enter Your Origin Post Office ZIP Code: ", current, 5, kDigitsClass, ending);
    if (ending == kKeyF10) return;
    Trim(zip);
    // The length check is needed because the field also accepts shorter answers.
    if (zip.size() == 5 && IsDigits(zip)) {
      (void)WriteZoneFile(path, zip + "\r\n");
      return;
    }
    ShortBeep();
    if (RunFlags.BatchRunActive) return;
  }
}

void ZoneTableMain() {
  InitRecordEntryUnit();
  ZoneBuilder = ZoneBuilderState{};
  int choice = kChoiceEdit;
  for (;;) {
    ReadFunctionKeyChoice(kZoneMenu, choice);
    if (choice == kChoiceLeave) break;
    if (choice == kChoiceHelp) {
      ShowContextHelp();
    } else if (choice == kChoiceSave) {
      // Present is set by a successful read or by an edit, so a builder that was just started has
      // nothing to save.
      if (!ZoneBuilder.Present) {
        ShortBeep();
      } else if (SaveZoneTable()) {
        AskOriginZip();
        // A complete save ends the program's work, whether or not an origin ZIP was then entered.
        break;
      }
    } else if (choice == kChoiceRead) {
      ReadZoneMenu();
    } else if (choice == kChoiceEdit) {
      EditZoneTable();
    }
  }
  ChainToProgram(kLabelProgram);
}

}  // namespace postal
