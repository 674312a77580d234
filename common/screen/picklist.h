// Pick lists and the file picker.
//
// A pick list shows up to 512 short names (at most 16 characters) in
// columns inside a wide window (columns 2 to 79, rows 10 to 22), scrolls by
// page, moves with the arrow keys or the mouse (which arrives as arrow keys)
// and jumps by typing the first characters of a name. In browsing mode it
// only shows the names. The file picker fills the list from a directory
// (files and subdirectories, sorted by name), walks into subdirectories and
// returns the full DOS path of the file picked. Nothing is searched outside
// the drive map: every path goes through platform/dos.h.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kPickNamesMax = 512;
inline constexpr int kPickNameLength = 16;
inline constexpr int kFileNameLength = 12;  // "FILENAME.EXT"
inline constexpr int kPickPathLength = 60;
inline constexpr int kPickListRows = 13;

// The unit's state between calls.
struct PickState {
  // The name array PickFromList shows: each name at most kPickNameLength
  // characters, at most kPickNamesMax of them. PickNameWidth is the longest
  // name length L that the column layout is built for.
  std::vector<std::string> PickNames;
  int PickNameWidth = kPickNameLength;
};
inline PickState Pick;

// Where the names stand while a pick list is shown.
struct PickListState {
  int left = 2;         // window inner area
  int right = 79;
  int top = 10;
  int name_width = kPickNameLength;  // L
  int columns = 4;      // (right - left) / (L + 2)
  int page_size = 52;   // columns x 13
  int count = 0;
  int current = 1;      // name number, from 1
  int first_of_page = 0;  // names before the page
  std::string typed;    // type-ahead prefix, upper case
};

// The layout of a list of `count` names of width `name_width`.
[[nodiscard]] PickListState MakePickListState(int count, int name_width);
// Screen column of name n of the current page (n from 1):
// (L + 4) x ((n - 1) mod columns) + 3.
[[nodiscard]] int PickItemColumn(const PickListState& list, int n);
// Applies one key to the list: the cursor keys, PgUp/PgDn, Home/End and, for
// a character (not extended), the type-ahead search. Afterwards the current
// name lies between 1 and the count and the page holds it.
void MovePickCursor(PickListState& list, std::uint8_t code, bool extended);

// Shows the first `count` names of PickNames. Choosing mode (browse false):
// returns the number of the chosen name (Return or F2) and leaves it in
// `result`, or 0 for F10. Browsing mode: returns 0 when F10 ends it.
[[nodiscard]] int PickFromList(std::string& result, std::string_view title, int count, bool browse);

// Results of PickFile.
enum PickFileResult : int {
  kPickDone = 0,        // path holds the full name of the file picked
  kPickInvalidPath = 1,
  kPickNoFiles = 2,
  kPickCancelled = 3,
};
// Lets the operator pick a file below `path` (what was typed: a directory,
// "C:", a wildcard name such as "C:\ORVENDA\*.SCP"). A directory holding
// exactly one file picks it at once in choosing mode.
[[nodiscard]] int PickFile(std::string& path, bool browse);
// Splits a typed path into the search mask and the directory part (which
// ends in ":" or "\" or is empty). False for an unusable path: 77
// characters or more, a directory part ending in ":" that is not a drive
// letter and colon, a DOS error other than path not found.
[[nodiscard]] bool SplitPickPath(std::string_view typed, std::string& mask, std::string& directory);

// The sort tree: names in byte order, an equal name after those before it.
using NameSortTree = std::multiset<std::string>;
void InsertNameNode(NameSortTree& tree, const std::string& name);
// Sorts the first `count` names ascending by their bytes; equal names keep
// their order.
void SortNameArray(std::vector<std::string>& names, int count);
