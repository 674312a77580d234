// Pick lists and the file picker.
#include "common/screen/picklist.h"

#include <algorithm>
#include <cstdint>

#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "platform/dos.h"

namespace {

// PickFromList saves this row before it shows its own status text and puts it back at the end, so
// the caller's line survives the list.
constexpr int kStatusRow = 25;
constexpr int kListLeft = 2, kListRight = 79, kListTop = 10, kListBottom = 22;
constexpr int kLongestTypedPath = 77;

constexpr std::string_view kChooseStatus =
    "Use Arrow Keys, Mouse or Alpha Keys to Hilite File    F2=Select  F10=Cancel";
constexpr std::string_view kScrollStatus = "Use PgUp or PgDn Keys To Scroll - F10 When Done";
constexpr std::string_view kReturnStatus = "Press F10 to Return To Menu";

// Colours: names yellow on cyan, the current one yellow on blue, the
// type-ahead position grey on blue.
constexpr int kNameColor = 14, kNameBackground = 3;
constexpr int kCurrentBackground = 1;
constexpr int kTypedColor = 7;

// With high below low the result is low, where std::clamp would be undefined: Clamp(5, 1, 0) gives
// 1.
int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

// The page holds names first_of_page + 1 to first_of_page + page_size.
void KeepCurrentOnPage(PickListState& list) {
  // The key handling may leave current at any value, even below 1, and relies on this line to
  // bring it back into range. An empty list keeps 1.
  list.current = list.count > 0 ? Clamp(list.current, 1, list.count) : 1;
  // The page start moves by whole rows, so it stays a multiple of columns and the names keep their
  // screen columns. With 4 columns and a page of 52, going to name 53 moves the start from 0 to 4,
  // and the page then holds names 5 to 56.
  while (list.current <= list.first_of_page && list.first_of_page > 0) {
    list.first_of_page = std::max(list.first_of_page - list.columns, 0);
  }
  while (list.current > list.first_of_page + list.page_size) list.first_of_page += list.columns;
}

// Past the end of the name this gives a zero character, which sorts below any character typed, so
// the search treats a short name as coming before a longer one with the same start.
char UpperAt(const std::string& name, std::size_t at) {
  return at < name.size() ? UpCaseChar(name[at]) : '\0';
}

// The prefix must already be in upper case, since only the name is converted. An empty prefix
// matches every name.
bool MatchesPrefix(const std::string& name, const std::string& prefix) {
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (UpperAt(name, i) != prefix[i]) return false;
  }
  return true;
}

// The reference points into Pick.PickNames and is good only until that vector changes. A number
// out of range gives an empty string instead of an access outside the vector.
const std::string& NameAt(int n) {
  static const std::string none;
  return n >= 1 && n <= static_cast<int>(Pick.PickNames.size()) ? Pick.PickNames[static_cast<std::size_t>(n - 1)]
                                                                : none;
}

// The search only walks forward, so it counts on names in ascending order. With ADAM, BAKER, BELL
// and CARL and the cursor on ADAM, "b" stops at BAKER and keeps the prefix "B"; "e" then compares
// second letters, moves on to BELL and keeps "BE".
void TypeAhead(PickListState& list, char typed) {
  const char c = UpCaseChar(typed);
  if (list.count <= 0) return;
  if (static_cast<int>(list.typed.size()) >= list.name_width) list.typed.clear();
  const std::size_t at = list.typed.size();
  // A new prefix starts again from the first name when the current one already begins with this
  // letter or a later one, because the names wanted may lie further up.
  if (at == 0 && static_cast<unsigned char>(UpperAt(NameAt(list.current), 0)) >= static_cast<unsigned char>(c)) {
    list.current = 1;
  }
  // The bytes are compared unsigned, so characters above 127 sort after the letters, as they do in
  // SortNameArray. The prefix test ends the walk at the first name outside the group that matched
  // so far.
  while (list.current < list.count &&
         static_cast<unsigned char>(UpperAt(NameAt(list.current), at)) < static_cast<unsigned char>(c) &&
         MatchesPrefix(NameAt(list.current), list.typed)) {
    ++list.current;
  }
  const std::string grown = list.typed + c;
  if (MatchesPrefix(NameAt(list.current), grown) && list.current < list.count) {
    list.typed = grown;
  } else {
    list.typed.clear();
  }
}

// n counts from 1 within the page. With 4 columns from row 10, name 4 is still on row 10, name 5
// is on row 11 and name 52 is on row 22, the last row of the window.
int PageRow(const PickListState& list, int n) { return list.top + (n - 1) / std::max(list.columns, 1); }

void DrawPage(const PickListState& list) {
  ClearTextWindow();
  const int last = std::min(list.count - list.first_of_page, list.page_size);
  for (int n = 1; n <= last; ++n) {
    WriteOnPage(PickItemColumn(list, n), PageRow(list, n), kNameColor, kNameBackground,
                NameAt(list.first_of_page + n));
  }
}

// The cell width L + 2 from one column before the name.
void ColorCurrent(const PickListState& list, int background) {
  const int n = list.current - list.first_of_page;
  // An empty list still has current at 1, so without the test of count a bar would appear where no
  // name stands.
  if (n < 1 || n > list.page_size || list.count <= 0) return;
  SetScreenAttr(PickItemColumn(list, n) - 1, PageRow(list, n), list.name_width + 2, 1, kNameColor, background);
}

void MarkTypedPosition(const PickListState& list) {
  const int n = list.current - list.first_of_page;
  if (list.typed.empty() || n < 1 || n > list.page_size) return;
  // The mark stands on the cell after the matched characters: with "BE" typed it is the third
  // letter. The prefix is never longer than the name width, so the mark stays within the cells
  // ColorCurrent paints, and its next call wipes it.
  const int column = PickItemColumn(list, n) + static_cast<int>(list.typed.size());
  if (column <= kScreenColumns) SetScreenAttr(column, PageRow(list, n), 1, 1, kTypedColor, kCurrentBackground);
}

std::string ListTitle(std::string_view title, int count, bool browse) {
  std::string text = browse ? std::string(title) : "Select Choice From " + std::string(title);
  text += " (" + IntToStrWidth(count, 3) + " choices)";
  // The cut comes last, so a long title loses its count before its own text.
  return text.substr(0, kPickPathLength);
}

bool IsDirectoryEntry(const std::string& entry) { return !entry.empty() && entry.back() == '\\'; }

// The entries of a search, as the list shows them. A directory that is not
// there holds no entries, as DOS finds none in it; false for a path the
// search refuses (a drive that is not there, a path that climbs out of its
// drive).
bool ReadPickEntries(const std::string& mask) {
  std::vector<DosDirEntry> found;
  const int status = FindDosFiles(mask, kAttrDirectory | kAttrArchive, found);
  if (status == kDosPathNotFound || status == kDosFileNotFound) return true;
  if (status != kDosOk) return false;
  bool beeped = false;
  for (const DosDirEntry& entry : found) {
    if (entry.name == ".") continue;
    std::string name = UpperCase(entry.name);
    // A host name that no DOS name can hold is not shown.
    if (static_cast<int>(name.size()) > kFileNameLength) continue;
    if (entry.attributes & kAttrDirectory) name += '\\';
    if (name == ".\\") continue;
    // Names past the limit are dropped with one beep. The sort comes later in PickFile, so the
    // order of the search decides which ones are kept.
    if (static_cast<int>(Pick.PickNames.size()) >= kPickNamesMax) {
      if (!beeped) ShortBeep();
      beeped = true;
      break;
    }
    Pick.PickNames.push_back(name);
  }
  return true;
}

}  // namespace

PickListState MakePickListState(int count, int name_width) {
  PickListState list;
  list.left = kListLeft;
  list.right = kListRight;
  list.top = kListTop;
  list.name_width = Clamp(name_width, 1, kPickNameLength);
  // A width of 16 gives 77 / 18 = 4 columns and a page of 52 names; the file picker's width of 12
  // gives 77 / 14 = 5 columns and 65 names.
  list.columns = std::max((list.right - list.left) / (list.name_width + 2), 1);
  list.page_size = list.columns * kPickListRows;
  list.count = std::max(count, 0);
  return list;
}

int PickItemColumn(const PickListState& list, int n) {
  // For a width of 16 the columns are 3, 23, 43 and 63; for 12 they are 3, 19, 35, 51 and 67.
  return (list.name_width + 4) * ((n - 1) % std::max(list.columns, 1)) + 3;
}

void MovePickCursor(PickListState& list, std::uint8_t code, bool extended) {
  if (!extended) {
    TypeAhead(list, static_cast<char>(code));
    KeepCurrentOnPage(list);
    return;
  }
  // A cursor key ends the type-ahead, so the next character starts a new prefix from wherever the
  // cursor now stands.
  list.typed.clear();
  // The cases do not check the range of current; KeepCurrentOnPage below does. Up from name 2 in 4
  // columns gives -2 and ends on name 1. PgDn from name 10 of 60 gives 62 and ends on name 60.
  switch (code) {
    case kKeyHome:
      list.first_of_page = 0;
      list.current = 1;
      break;
    case kKeyEnd: list.current = list.count; break;
    case kKeyLeft: --list.current; break;
    case kKeyRight: ++list.current; break;
    case kKeyUp: list.current -= list.columns; break;
    case kKeyDown: list.current += list.columns; break;
    case kKeyPgUp:
      list.first_of_page = std::max(list.first_of_page - list.page_size, 0);
      list.current -= list.page_size;
      break;
    case kKeyPgDn:
      // The last page stays: the current name goes to the last name.
      if (list.first_of_page + list.page_size < list.count) list.first_of_page += list.page_size;
      list.current += list.page_size;
      break;
    default: break;
  }
  KeepCurrentOnPage(list);
}

int PickFromList(std::string& result, std::string_view title, int count, bool browse) {
  // The caller's count may exceed the names actually held, so it is cut to them before the layout
  // and the title use it.
  count = Clamp(count, 0, std::min(static_cast<int>(Pick.PickNames.size()), kPickNamesMax));
  const SavedScreenRow row25 = SaveScreenRow(kStatusRow);
  PickListState list = MakePickListState(count, Pick.PickNameWidth);
  if (!browse) {
    ShowStatusLine(kChooseStatus);
  } else {
    ShowStatusLine(count > list.page_size ? kScrollStatus : kReturnStatus);
  }
  DefinitionHeader window;
  DefineWindow(window, ListTitle(title, count, browse), kListLeft, kListRight, kListTop, kListBottom, 3, 14, 5, 15,
               3, false, "");
  OpenWindow(window, true);
  SetCursorStyle(false, false);

  int chosen = 0;
  // No page starts at -1, so the first pass draws the list. After that the names are written again
  // only when the page start has moved.
  int drawn_page = -1;
  for (bool done = false; !done;) {
    if (drawn_page != list.first_of_page) {
      DrawPage(list);
      drawn_page = list.first_of_page;
    }
    if (!browse) ColorCurrent(list, kCurrentBackground);
    MarkTypedPosition(list);
    WaitForKey();
    // The highlight has to go before the key is applied, while current and first_of_page still
    // tell where it was painted.
    if (!browse) ColorCurrent(list, kNameBackground);
    const std::uint8_t code = Keyboard.KeyEvent.code;
    const bool extended = Keyboard.KeyEvent.Extended;
    // When browsing, or with no names, Return and F2 are swallowed here, so F10 is the only way
    // out.
    if (extended && (code == kKeyReturn || code == kKeyF2)) {
      if (!browse && count > 0) {
        chosen = list.current;
        done = true;
      }
      continue;
    }
    if (extended && code == kKeyF10) break;
    MovePickCursor(list, code, extended);
  }
  result = chosen > 0 ? NameAt(chosen) : std::string();
  CloseWindow(window);
  RestoreScreenRow(kStatusRow, row25);
  return chosen;
}

int PickFile(std::string& path, bool browse) {
  // The list is shared with PickFromList's other callers: names they put there are lost, and the
  // array is left empty with the width back at its default.
  Pick.PickNames.clear();
  Pick.PickNameWidth = kFileNameLength;
  int result = kPickCancelled;
  // Each round searches the path as it then stands. From "C:\ORVENDA" the choice "DATA\" makes the
  // path "C:\ORVENDA\DATA\", whose final backslash leads SplitPickPath straight to "*.*". After
  // F10 the path keeps the last directory entered.
  for (;;) {
    Pick.PickNames.clear();
    SetCursorStyle(false, false);
    std::string mask, directory;
    if (!SplitPickPath(path, mask, directory)) {
      result = kPickInvalidPath;
      break;
    }
    if (!ReadPickEntries(mask)) {
      result = kPickInvalidPath;
      break;
    }
    if (Pick.PickNames.empty()) {
      result = kPickNoFiles;
      break;
    }
    // A lone entry is picked at once, a subdirectory as well as a file.
    if (Pick.PickNames.size() == 1 && !browse) {
      path = directory + Pick.PickNames[0];
      result = kPickDone;
      break;
    }
    // TypeAhead needs this order. The parent entry comes before names that begin with a letter or
    // digit, as "." is the lower byte.
    SortNameArray(Pick.PickNames, static_cast<int>(Pick.PickNames.size()));
    std::string entry;
    // Browsing always ends here, since PickFromList never returns a name number in that mode.
    if (PickFromList(entry, directory, static_cast<int>(Pick.PickNames.size()), browse) == 0) {
      result = kPickCancelled;
      break;
    }
    // A subdirectory is shown next; the parent entry "..\" is appended to
    // the directory as it stands.
    path = directory + entry;
    if (!IsDirectoryEntry(entry)) {
      result = kPickDone;
      break;
    }
  }
  Pick.PickNames.clear();
  Pick.PickNames.shrink_to_fit();
  Pick.PickNameWidth = kPickNameLength;
  return result;
}

bool SplitPickPath(std::string_view typed, std::string& mask, std::string& directory) {
  std::string text(typed);
  RemoveBlanks(text);
  text = UpperCase(text);
  mask.clear();
  directory.clear();
  // A text ending this way is taken as a directory without asking DOS: "C:" gives "C:*.*", and an
  // empty text gives "*.*" with an empty directory.
  if (text.empty() || text.back() == ':' || text.back() == '\\') {
    directory = text;
    mask = text + "*.*";
    return true;
  }
  if (static_cast<int>(text.size()) >= kLongestTypedPath) return false;
  std::uint8_t attributes = 0;
  const int status = GetDosAttributes(text, attributes);
  const std::size_t cut = text.find_last_of(":\\");
  // The separator is kept, so directory + name is a usable path: "C:\ORVENDA\*.SCP" gives
  // "C:\ORVENDA\".
  const std::string up_to_last = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
  if (status == kDosOk && (attributes & kAttrDirectory)) {
    mask = text + "\\*.*";
    directory = text + "\\";
    return true;
  }
  if (status == kDosOk) {
    mask = text;
    directory = up_to_last;
    return true;
  }
  // A wildcard name is no file: DOS answers "path not found" for it (the
  // drive map answers "file not found" when its directory exists).
  if (status == kDosPathNotFound || status == kDosFileNotFound) {
    // "C:*.SCP" passes with "C:", while "AB:X" is refused because "AB:" has three characters.
    if (!up_to_last.empty() && up_to_last.back() == ':' && up_to_last.size() != 2) return false;
    mask = text;
    directory = up_to_last;
    return true;
  }
  return false;
}

void InsertNameNode(NameSortTree& tree, const std::string& name) {
  // A multiset inserts at the upper end of a run of equal names.
  tree.insert(name);
}

void SortNameArray(std::vector<std::string>& names, int count) {
  count = Clamp(count, 0, static_cast<int>(names.size()));
  NameSortTree tree;
  for (int i = 0; i < count; ++i) InsertNameNode(tree, names[static_cast<std::size_t>(i)]);
  // The tree holds copies, so the array can be overwritten from its start. Names after the first
  // count stay where they were.
  std::copy(tree.begin(), tree.end(), names.begin());
}
