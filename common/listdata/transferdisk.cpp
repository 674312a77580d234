/*
 * Asks for a floppy drive and, for sending, makes sure that its disk can take the transfer.
 * AskDestinationDrive repeats its question until a drive passes or the user cancels; sending goes
 * through CheckTransferDisk, receiving only through the drive class test. Results reach the caller
 * as a letter together with RunFlags.RunCancelled, which has to be tested first.
 */
#include "common/listdata/transferdisk.h"

#include <string>
#include <vector>

#include "common/listdata/recordentry.h"
#include "common/screen/dosservices.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/windows.h"
#include "platform/dos.h"

namespace {

constexpr int kMessageInsertDisk = 83;
constexpr int kMessageEraseDisk = 84;
constexpr int kMessageNotFloppy = 110;
constexpr int kMessageDiskTooFull = 164;

constexpr int kLetters = 5;
constexpr char kCancelledDrive = 'D';

}  // namespace

bool IsFloppyDrive(char drive) {
  char real = 0;
  return DriveClass(drive, real) < kDriveFloppyOldFat;
}

std::uint64_t DiskFreeBytes(char drive) {
  DiskInfo info;
  // Drive A is number 1. A drive that can't be read counts as having no room, so CheckTransferDisk
  // fails it with the message for a full disk.
  if (!GetDiskInfo(UpperAscii(drive) - 'A' + 1, info)) return 0;
  return static_cast<std::uint64_t>(info.free_clusters * info.sectors_per_cluster * info.bytes_per_sector);
}

bool CheckTransferDisk(char drive) {
  const std::string letter(1, UpperAscii(drive));
  if (!IsFloppyDrive(drive)) {
    ShowMessage(kMessageNotFloppy, letter);
    return false;
  }
  std::vector<DosDirEntry> found;
  const std::string all = letter + ":\\*.*";
  if (FindDosFiles(all, 0, found) == kDosOk && !found.empty()) {
    ShowMessage(kMessageEraseDisk, letter);
    if (Messages.MessageAnswer == 'Y') {
      // A file that can't be deleted is passed over; the free space measured next decides whether
      // the disk will do.
      for (const DosDirEntry& file : found) (void)DeleteDosFile(letter + ":\\" + file.name);
    }
  }
  if (DiskFreeBytes(drive) < kTransferDiskMinimumFree) {
    ShowMessage(kMessageDiskTooFull, letter);
    return false;
  }
  return true;
}

char AskDestinationDrive(std::string_view prompt, bool sending) {
  for (;;) {
    std::uint8_t end_key = 0;
    const std::string answer = PromptLine("DESTINATION", prompt, "A", 1, kLetters, end_key);
    if (end_key == kKeyF10 || answer.empty() || answer[0] == ' ') {
      RunFlags.RunCancelled = true;
      return kCancelledDrive;
    }
    const char drive = UpperAscii(answer[0]);
    if (sending) {
      ShowMessage(kMessageInsertDisk, std::string(1, drive));
      if (Messages.MessageAnsweredF10) {
        RunFlags.RunCancelled = true;
        return kCancelledDrive;
      }
      if (CheckTransferDisk(drive)) return drive;
    } else if (IsFloppyDrive(drive)) {
      return drive;
    } else {
      ShowMessage(kMessageNotFloppy, std::string(1, drive));
    }
    // In a batch run one failed drive cancels the run, where otherwise the loop would put the
    // question again.
    if (RunFlags.BatchRunActive) {
      RunFlags.RunCancelled = true;
      return kCancelledDrive;
    }
  }
}
