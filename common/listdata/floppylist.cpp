/*
 * Gets a usable disk into the floppy drive before a list is worked on. CheckFloppyListDisk goes
 * round a loop: a write probe first, then the erase offer for a list without records, or a look
 * for the list's .DAT file. It ends when a disk is accepted or the operator gives up.
 */
#include "common/listdata/floppylist.h"

#include <string>
#include <vector>

#include "common/listdata/datafile.h"
#include "common/screen/messages.h"
#include "common/screen/strings.h"
#include "platform/dos.h"

namespace {

constexpr int kInsertEmptyDiskMessage = kMessage83;
constexpr int kEraseDiskMessage = kMessage84;
constexpr int kInsertListDiskMessage = kMessage85;
constexpr int kNotListDiskMessage = kMessage86;

// Both steps must succeed: a disk on which the file can be made but not removed fails as well.
bool ProbeDrive(char drive) {
  const std::string name = std::string(1, drive) + ":$$$";
  DosFile file;
  if (OpenDosFile(name, DosOpenMode::Create, file) != kDosOk) return false;
  (void)CloseDosFile(file);
  return DeleteDosFile(name) == kDosOk;
}

// A search that fails counts as a disk without files.
bool DriveHasFiles(char drive) {
  std::vector<DosDirEntry> found;
  return FindDosFiles(std::string(1, drive) + ":*.*", 0, found) == kDosOk && !found.empty();
}

// The answer "D" counts the same as F10.
bool GaveUp(char answer) { return Messages.MessageAnsweredF10 || answer == 'D'; }

}  // namespace

bool IsFloppyListDrive(char drive) {
  const char d = UpCaseChar(drive);
  return d == 'A' || d == 'B';
}

FloppyListDisk CheckFloppyListDisk(const ListEntry& entry) {
  const char drive = UpCaseChar(entry.DataDrive);
  const std::string drive_text(1, drive);
  const bool empty = entry.RecordCount.Value() == 0;
  for (;;) {
    if (!ProbeDrive(drive)) {
      if (GaveUp(ShowMessage(empty ? kInsertEmptyDiskMessage : kInsertListDiskMessage, drive_text))) {
        return FloppyListDisk::GaveUp;
      }
      continue;
    }
    if (empty) {
      PrepareEmptyFloppy(drive);
      return FloppyListDisk::Empty;
    }
    // Drive A, group B and list CLUB look for "A:BCLUB.DAT".
    if (DosFileExists(drive_text + ":" + std::string(1, entry.GroupChar) + entry.ListName.Text() + ".DAT")) {
      return FloppyListDisk::Ready;
    }
    const char answer = ShowMessage(kNotListDiskMessage, "Disk Of This List");
    // Any answer but these goes round again, so a disk changed meanwhile is probed afresh.
    if (GaveUp(answer)) return FloppyListDisk::GaveUp;
    if (answer == 'Y') {
      PrepareEmptyFloppy(drive);
      return FloppyListDisk::Empty;
    }
  }
}

void PrepareEmptyFloppy(char drive) {
  // A disk whose files cannot be erased is not asked about for ever.
  for (int round = 0; round < 3 && DriveHasFiles(drive); ++round) {
    // Only "Y" erases; any other answer leaves the files and ends the questions.
    if (ShowMessage(kEraseDiskMessage, std::string(1, drive)) != 'Y') return;
    DeleteFilesByPattern(std::string(1, drive) + ":*.*");
  }
}
