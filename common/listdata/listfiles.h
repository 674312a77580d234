// The list manager's work on whole lists and layouts: the files that belong
// to a list and their deletion, taking an entry out of the directory, the
// purge of a layout's definitions with the renumbering of every
// definition and list entry, the search of the directory by description,
// and the lines of the directory listing. OV-MAIN's list chooser drives
// them (main/listchooser.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/listdata/directory.h"
#include "common/screen/fileunit.h"

// --- the files of a list -------------------------------------------------------------
// Extensions of the files that belong to a list, as DOS wildcards of the
// extension part: the data and index files, the status and sort files, the
// presort's hand-over and work files, the postage statement files (.Pnn)
// and the second-class zone file, the sack order report, the hidden-record
// file of a table list. A dBASE table itself never belongs to the list.
extern const std::array<std::string_view, 32> kListFileExtensions;

// The DOS path of the list's files without extension: drive, ":", for a
// table list the table's directory, group character and list name (the
// whole name, never cut).
[[nodiscard]] std::string ListFileBase(const ListEntry& entry);
// The files of the directory of `base` whose name is exactly the base's
// name part (any letter case) and whose extension matches one of the
// list's extensions, as DOS paths. Nothing for a base whose name holds a
// wildcard or no name at all.
[[nodiscard]] std::vector<std::string> FindListFiles(std::string_view base);
// Deletes those files; the number deleted.
int DeleteListFiles(std::string_view base);

// --- the directory ---------------------------------------------------------------------
// Takes entry n out: the entries after it move down one record each,
// ListCount goes down by 1, ActiveList becomes 0 and the header is written.
// The file keeps its length (the last record stays behind ListCount). The
// directory is rewritten whole and renamed into place, so a kill leaves
// the old directory or the new one.
void RemoveListEntry(int n);
// Whether any list of the directory uses the layout.
[[nodiscard]] bool LayoutInUse(int layout);
// The first list from `from` on whose upper-cased description equals the
// text; with a "*" in the text only the characters before it are compared
// with the description's start. 0 when none.
[[nodiscard]] int SearchListByDescription(std::string_view text, int from);

// --- definitions of a layout ---------------------------------------------------------------
// Kinds purged when a layout goes, in this order.
inline constexpr std::array<std::string_view, 7> kDefinitionKinds = {"LAY", "LAB", "RPT", "FRM", "SEL", "TRN", "TTL"};
// Deleting a layout changes every definition pair and the directory
// together, so all of it is built in memory first and replaces the files
// as one unit (fileunit.h): a run killed at any point leaves the old set
// or the new one, never a directory whose layout numbers name records not
// yet renumbered.
struct LayoutPurge {
  int layout = -1;
  std::vector<DirectoryRecordBytes> directory;  // QV-DIR.3 as it will be
  std::vector<FileReplacement> files;           // the rebuilt pairs
};
// Reads the directory for a purge of the layout.
[[nodiscard]] LayoutPurge StartLayoutPurge(int layout);
// Rebuilds QV86.<kind> / QV86FLD.<kind> without the definitions of the
// layout: "LAY" drops that layout itself; the other kinds drop every
// definition whose header names it and lower the layout numbers above it
// by 1 (a layout's own number too). Every list entry's definition number
// of the kind is lowered by the definitions dropped before it (one that
// was dropped becomes none). False, nothing planned, when the pair cannot
// be opened.
bool PurgeLayoutDefinitions(LayoutPurge& purge, std::string_view kind);
// Every list whose LayoutNumber is above the layout gets it lowered by 1.
void RenumberLayoutsAbove(LayoutPurge& purge);
// Writes the rebuilt pairs and the directory as one unit; a failed write
// keeps the old files (or leaves a journal the next start finishes) and
// ends the program through the run-time error handler.
void FinishLayoutPurge(LayoutPurge& purge);

// --- the directory listing ---------------------------------------------------------------
// The heading lines of the listing for a page width (without the title).
[[nodiscard]] std::vector<std::string> DirectoryListingHeadings(int width);
// The two lines of a list: its header line and its layout line.
[[nodiscard]] std::array<std::string, 2> DirectoryListingLines(const ListEntry& entry, std::string_view layout_title,
                                                               std::string_view state, int width);
