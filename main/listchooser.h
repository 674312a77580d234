// OV-MAIN's list chooser: the window onto the list directory in which the
// operator picks the active list, starts a new one, views a list's layout,
// changes a list's header or field types and switches its history file;
// in its other modes it picks the list to delete or the list to merge into
// the active one. Also the deletion of a list with its files and of a
// layout no list uses any more, the directory listing and the checks of
// lists kept on a floppy disk.
//
// The file work behind these (the files of a list, the renumbering of
// definitions) is common/listdata/listfiles.h; the passwords are
// common/listdata/passwords.h.
#pragma once

#include <string_view>

#include "common/listdata/listinfo.h"
#include "common/listdata/passwords.h"
#include "common/screen/definitions.h"

namespace ovmain {

enum ChooserMode : int {
  kChooseActiveList = 0,  // "Directory of Defined Lists"
  kChooseListToDelete = 1,  // "Delete List Function"
  kChooseMergeSource = 2,   // "Merge Lists": the active list is the target
};

enum class ListChooserResult {
  Chosen,     // DirHeader.ActiveList is the list chosen (written), CurrentEntry its entry
  NewList,    // the operator asked for a new list (or there is none yet)
  Cancelled,  // nothing chosen; the header and the active entry as they were
};

// The chooser in the main window. A choice passes the list's password
// first (and, merging, the target's layout and record length); it becomes
// the header's ActiveList and the header is written. The header and the
// active entry are read again at the end. In a batch script the list comes
// from the script's CHANGE value (a number or a description, "*" as a
// wildcard) and its PASSWORD value answers the password question.
[[nodiscard]] ListChooserResult ChooseList(int mode);
// The list that was active when the chooser last started: in merge mode
// the target of the merge.
[[nodiscard]] int ChooserTargetList();

// The utility menu's list deletion: the chooser in delete mode, the
// confirmation (message 29), the list's files on drives C and up (a dBASE
// table itself is kept), the entry taken out of the directory, then the
// layout when no list uses it any more. The directory is closed at the end.
void DeleteList();
// When no list uses the layout any more: message 76 asks, and on "Y" the
// definitions of the layout go from every definition file and the layout
// numbers above it move down in every list entry.
void DeleteUnusedLayout(int layout);
// The directory listing on the default output slot, at the page width of
// its device.
void PrintDirectoryListing();

// Lists on drives A and B. Before any function on such a list its disk
// is checked (CheckFloppyListDisk of common/listdata/floppylist.h). False
// when the operator gave up (CancelFloppyList has run then).
[[nodiscard]] bool CheckFloppyListDisk();
// No list is active any more: the header is written, the empty entry
// loaded and the directory closed.
void CancelFloppyList();

}  // namespace ovmain
