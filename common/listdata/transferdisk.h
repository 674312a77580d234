// The floppy drive question and the transfer-disk check that every floppy
// transfer shares (layouts and list backups of the main program, the
// definitions of the definition editors). A floppy is a removable drive
// of the drive map (orvenda.ini [drives]); its folder is the disk in it.
#pragma once

#include <cstdint>
#include <string_view>

// Bytes a transfer disk must have free.
inline constexpr std::uint64_t kTransferDiskMinimumFree = 200000;

// Asks for a floppy drive (one letter, "A" by default, help topic
// "DESTINATION") until one passes: sending, the disk is asked for
// (message 83) and must pass CheckTransferDisk; receiving, the drive must
// be a floppy drive (else message 110). Cancelling returns 'D' and sets
// RunCancelled.
[[nodiscard]] char AskDestinationDrive(std::string_view prompt, bool sending);
// A drive that is no floppy gives message 110 and fails. A disk that holds
// files asks (message 84) whether to erase them; "Y" deletes them, any
// other answer keeps them. Then the disk needs more than 199,999 bytes
// free, else message 164.
[[nodiscard]] bool CheckTransferDisk(char drive);
// Whether the drive's class makes it a floppy (classes 0 to 4).
[[nodiscard]] bool IsFloppyDrive(char drive);
// Free bytes of a drive as DOS counts them (clusters x sectors x bytes).
[[nodiscard]] std::uint64_t DiskFreeBytes(char drive);
