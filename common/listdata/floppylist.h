// Lists kept on a floppy (data drive A or B): before such a list is used
// its disk must be in the drive. A write test (a file "$$$" made and
// removed) tells whether a disk is there.
#pragma once

#include "common/listdata/directory.h"

enum class FloppyListDisk {
  Ready,   // the disk of the list is in the drive
  Empty,   // a disk for a list without names (or one the operator took as such)
  GaveUp,  // F10 at one of the questions
};

[[nodiscard]] bool IsFloppyListDrive(char drive);
// A list with records needs its own disk: message 85 until the write test
// passes, then <drive>:<group><name>.DAT must be on it (message 86: "Y"
// takes the disk as that of an empty list). A list without records asks
// for a disk (message 83) and offers to erase the files on it.
[[nodiscard]] FloppyListDisk CheckFloppyListDisk(const ListEntry& entry);
// The files on the disk in the drive: message 84 asks whether to erase them.
void PrepareEmptyFloppy(char drive);
