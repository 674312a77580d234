// Replacing several files of the current folder as one unit: a definition
// pair (QV86.x and QV86FLD.x), or every pair a deleted layout changes
// together with the list directory that points into them.
//
// Each new file is first written in full under a work name (QVUNIT.000,
// QVUNIT.001, ...), each flushed and renamed into place on its own; then
// the journal QVUNIT.JNL names every work file and the file it replaces.
// Writing the journal is the point of no return: before it the old files
// are untouched, after it each work file is renamed over its file, and
// last the journal goes. A run killed at any point leaves either the old
// set (no journal: the work files are removed) or a journal that the next
// start finishes (FinishFileUnit): a reader never sees a new header file
// beside an old field file, or a directory pointing at records not yet
// renumbered.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct FileReplacement {
  std::string name;   // a plain file name in the current folder ("QV86.LAY")
  std::string bytes;  // the whole new file
};

inline constexpr std::string_view kFileUnitJournal = "QVUNIT.JNL";

// Replaces every file of the set; kDosOk (0) when all are in place. A
// failure before the journal is written leaves the old files and no work
// file; a failure after it leaves the journal for the next start.
[[nodiscard]] int ReplaceFilesAsUnit(const std::vector<FileReplacement>& files);

// Finishes a unit a killed run left in the current folder: with a journal,
// every work file still there is renamed over its file and the journal
// removed; without one, work files of a unit that never reached its
// journal are removed. A journal that does not read as one (damaged, or
// naming anything but plain names of this folder) is noted in ERROR.HST
// and removed with the work files; the files stay as they are. Returns
// true when a journal was finished.
bool FinishFileUnit();
