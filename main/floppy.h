// Layouts on floppy disks and the backup of a list on floppies (utility
// menu choices 5, 6, 12 and 13).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/screen/records.h"

namespace ovmain {

// ORVND.BKD on the first backup disk: one record of 20 entries, each a
// file name (string[14]) and its size (32 bits); entries after the last
// are zero.
inline constexpr std::size_t kBackupIndexEntries = 20;
inline constexpr std::size_t kBackupNameLength = 14;
inline constexpr std::size_t kBackupEntrySize = kBackupNameLength + 1 + 4;
inline constexpr std::size_t kBackupIndexSize = kBackupIndexEntries * kBackupEntrySize;
static_assert(kBackupIndexSize == 380);

struct BackupEntry {
  std::string name;        // "C:0PRESORT.DAT", "C:QV86LKU.003"
  std::uint32_t size = 0;
};
void EncodeBackupIndex(const std::vector<BackupEntry>& entries, Bytes out);
[[nodiscard]] std::vector<BackupEntry> DecodeBackupIndex(ConstBytes in);

// Writes the active list's layout and the definitions bound to it to a
// floppy; `drive` is the drive used. False when cancelled or not written.
bool ExportLayoutToFloppy(char& drive);
// Reads a layout and its definitions from a floppy as a new layout.
void ImportLayoutFromFloppy();
// Backs up the active list's lookup tables and data file to floppies
// (with its layout first), or restores them; a restored list's indexes
// are built anew from its records.
void BackupOrRestoreList(bool backup);
// Builds the active list's indexes anew from its records and stores its
// record count (index files are not backed up).
void RebuildListIndexes();

}  // namespace ovmain
