// Layouts on floppy disks and the backup of a list: utility choices 5, 6,
// 12 and 13. A layout travels as d:TMPSCR.LAY / d:TMPFLD.LAY with the
// definitions of its kinds beside it (d:TMP.RPT / d:TMPFLD.RPT, ...); a
// list's lookup tables and data file go to a series of floppies, with the
// index of files ORVND.BKD and the disk markers \1, \2, ... in their roots.
// A restored list's indexes are built anew from its records, since index
// files are not backed up.
#include "main/floppy.h"

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/listdata/btree.h"
#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/listdata/recordentry.h"
#include "common/listdata/transferdisk.h"
#include "common/screen/config.h"
#include "common/screen/definitions.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/records.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "platform/dos.h"

namespace ovmain {

namespace {

constexpr int kMessageNoLayout = 14;
constexpr int kMessageDiskFull = 60;
constexpr int kMessageInsertDisk = 83;
constexpr int kMessageNotOnCDrive = 125;
constexpr int kMessageCannotCreate = 134;
constexpr int kMessageLayoutTitleExists = 140;
constexpr int kMessageFileError = 144;
constexpr int kMessageNextDisk = 147;
constexpr int kMessageInsertBackupDisk = 160;
constexpr int kMessageWrongBackupDisk = 161;
constexpr int kMessageReplaceFile = 166;

constexpr int kAnyCharacter = 1;
constexpr int kLetters = 5;

// The kinds of definition that travel with a layout, in this order.
constexpr std::array<std::string_view, 5> kTravellingKinds = {"RPT", "LAB", "FRM", "SEL", "TRN"};

constexpr std::string_view kBackupIndexFile = "ORVND.BKD";
constexpr std::size_t kCopyBufferSize = 32255;
constexpr std::size_t kRetryReadSize = 512;

// Gives "C:" without a backslash. A name joined to it directly is relative to the current
// directory of that drive, whereas OnDisk names a file in the root.
std::string Drive(char drive) { return std::string(1, drive) + ":"; }
std::string OnDisk(char drive, std::string_view name) { return Drive(drive) + "\\" + std::string(name); }

// A script run does not wait, as nobody needs the time to read the line.
void ShowForTwoSeconds(std::string_view text) {
  ShowStatusLine(text);
  if (!RunFlags.BatchRunActive) std::this_thread::sleep_for(std::chrono::seconds(2));
}

// Keeps only the drive of the pattern and looks for the found names in its root, so the pattern
// must name files in a root directory, as those made by OnDisk do. Files that cannot be found or
// deleted are passed over.
void DeleteMatching(std::string_view pattern) {
  std::vector<DosDirEntry> found;
  if (FindDosFiles(pattern, 0, found) != kDosOk) return;
  const std::size_t colon = pattern.find(':');
  const std::string drive = colon == std::string_view::npos ? std::string() : std::string(pattern.substr(0, colon + 1));
  for (const DosDirEntry& file : found) (void)DeleteDosFile(drive + "\\" + file.name);
}

// Number of definition headers a header file holds; 0 when it cannot be read.
int DefinitionCount(std::string_view header_file) {
  DosFile file;
  if (OpenDosFile(header_file, DosOpenMode::Read, file) != kDosOk) return 0;
  std::uint64_t size = 0;
  // The error is kept rather than returned at once, so the file is closed first.
  const int err = DosFileSize(file, size);
  (void)CloseDosFile(file);
  // The division drops an incomplete header at the end of the file.
  return err == kDosOk ? static_cast<int>(size / kDefinitionHeaderSize) : 0;
}

// Appends the definition as a new one of the pair with the layout number
// given (-1 on a transfer disk). False when it could not be written.
bool AppendDefinition(DefinitionHeader& definition, std::int16_t layout_number, std::string_view header_file,
                      std::string_view field_file) {
  // The definition was loaded from another pair of files, so its link to its first field does not
  // hold in this one.
  definition.FirstField = -1;
  definition.LayoutNumber = layout_number < 0 ? std::int16_t{-1} : layout_number;
  // Record -1 asks SaveScreen for a new record; the number it was given comes back in this
  // variable and is needed for the second write below.
  int record = -1;
  if (SaveScreen(definition, record, header_file, field_file) != kDosOk) return false;
  // A new definition with layout number -1 is given its own record number;
  // on a transfer disk it keeps -1, its layout is not yet known.
  if (layout_number < 0) {
    definition.LayoutNumber = -1;
    if (SaveDefinitionHeaderRecord(definition, record, header_file) != kDosOk) return false;
  }
  return true;
}

// Copies every live definition of one pair whose layout number is `from`
// (any number when `from` is kAnyLayout) to another pair, bound to `to`.
constexpr int kAnyLayout = -2;
bool CopyDefinitions(std::string_view from_header, std::string_view from_fields, int from, std::string_view to_header,
                     std::string_view to_fields, std::int16_t to) {
  const int count = DefinitionCount(from_header);
  for (int n = 0; n < count; ++n) {
    DefinitionHeader definition;
    const LoadScreenStatus status = LoadScreen(definition, -n, from_header, from_fields);
    // A header that does not load, is deleted or belongs to another layout is skipped and does not
    // fail the copy; only an unsuccessful write ends it.
    const bool wanted = status == LoadScreenStatus::Loaded && definition.Deleted == 0 &&
                        (from == kAnyLayout || definition.LayoutNumber == from);
    const bool written = !wanted || AppendDefinition(definition, to, to_header, to_fields);
    // The fields are freed before the result is looked at, so an early return does not leave them
    // behind.
    FreeScreenFields(definition, 0);
    if (!written) return false;
  }
  return true;
}

// For the kind "RPT" the suite's pair is QV86.RPT and QV86FLD.RPT in the current directory, and
// the disk's pair is TMP.RPT and TMPFLD.RPT in the root of the floppy.
std::string OwnHeaderFile(std::string_view kind) { return "QV86." + std::string(kind); }
std::string OwnFieldFile(std::string_view kind) { return "QV86FLD." + std::string(kind); }
std::string DiskHeaderFile(char drive, std::string_view kind) { return OnDisk(drive, "TMP." + std::string(kind)); }
std::string DiskFieldFile(char drive, std::string_view kind) { return OnDisk(drive, "TMPFLD." + std::string(kind)); }

// --- the backup index ------------------------------------------------------------

struct BackupRun {
  bool backup = true;
  char drive = 'A';
  // Number of the disk in use, counted on across the entries because one disk may hold the end of
  // one file and the start of the next. It is also the name of that disk's marker file.
  int disk = 1;
  // While false, AskForBackupDisk looks at the disk already in the drive before it asks for one.
  bool asked_before = false;
};

// Returns true once the disk in the drive bears the marker for run.disk. The first call tests
// without asking; later calls ask first, since a change of disk is due. For disk 2 in drive A it
// shows "2 in Drive A" and then looks for A:\2.
bool AskForBackupDisk(BackupRun& run) {
  for (;;) {
    if (run.asked_before) {
      ShowMessage(kMessageInsertBackupDisk, fmt::format("{} in Drive {}", run.disk, run.drive));
      if (Messages.MessageAnsweredF10) return false;
    }
    run.asked_before = true;
    if (DosFileExists(OnDisk(run.drive, std::to_string(run.disk)))) return true;
    ShowMessage(kMessageWrongBackupDisk, std::to_string(run.disk));
    // In a script run a wrong disk ends the search, as the loop would otherwise find the same disk
    // again and again.
    if (Messages.MessageAnsweredF10 || RunFlags.BatchRunActive) return false;
  }
}

// The marker is an empty file; its name alone carries the number, such as B:\3 for the third disk
// in drive B.
bool CreateDiskMarker(const BackupRun& run) {
  return WriteWholeDosFile(OnDisk(run.drive, std::to_string(run.disk)), "") == kDosOk;
}

// The files of the list that a backup carries: its lookup tables, then its
// data file.
std::vector<BackupEntry> CollectBackupEntries(DefinitionHeader& layout) {
  std::vector<BackupEntry> entries;
  (void)WalkFieldRing(layout.FieldRing, [&](DefinitionField* field) {
    if (IsInputField(*field) && TypeOfField(*field) == FieldType::LookUpField) {
      // Table 7 on data drive C becomes "C:QV86LKU.007". The size stays 0 here and is filled in by
      // BackupOrRestoreList before the index is written.
      entries.push_back({fmt::format("{}QV86LKU.{:03}", Drive(Config.DataDrive[0]), FieldLookupTable(*field)), 0});
    }
    return false;
  });
  entries.push_back({ListDirectory.ListDataFileName + ".DAT", 0});
  return entries;
}

// --- copying one file -----------------------------------------------------------

struct CopyProgress {
  DefinitionHeader window;
  std::uint32_t size = 0;
  // Bytes copied of the whole file, over all its disks. The position within the part on one disk
  // is counted separately by BackupFile and RestoreFile.
  std::uint32_t done = 0;
};

void OpenCopyWindow(CopyProgress& progress, std::string_view verb, std::string_view from, std::string_view to) {
  DefineWindow(progress.window, "", 3, 78, 9, 13, 3, 14, 5, 15, 1, true, "");
  OpenWindow(progress.window, true);
  ShowStatusLine("Transfer in Progress -- Press ESC to cancel");
  WriteInTextWindow(2, 1, std::string(verb) + std::string(from) + "   to " + std::string(to));
  WriteInTextWindow(2, 3, fmt::format("         File size    : {:8}", progress.size));
  WriteInTextWindow(2, 4, "         Transferring : ");
}

// Column 26 is the first one after the "Transferring" label, which starts at column 2 and is 24
// characters long; changing that label means changing this column.
void ShowCopied(const CopyProgress& progress) { WriteInTextWindow(26, 4, fmt::format("{:8}", progress.done)); }

// DOS sets this bit again when a file is written, so a cleared bit marks a file unchanged since
// its copy. The other attributes are kept, and a failure here does not spoil the copy.
void ClearArchiveBit(std::string_view path) {
  std::uint8_t attributes = 0;
  if (GetDosAttributes(path, attributes) == kDosOk) (void)SetDosAttributes(path, attributes & ~kAttrArchive);
}

// Reads the next block of the source; a failed read is tried once more on
// the file opened anew, 512 bytes at the position. False when the data
// cannot be read: the copy then fails rather than carry zeros in their place.
bool ReadBlock(DosFile& source, std::string_view name, std::uint64_t position, std::vector<std::uint8_t>& block,
               std::size_t wanted, std::size_t& got) {
  // Success may still bring no bytes at all: BackupFile takes that as an error, RestoreFile as the
  // end of the part on this disk.
  if (ReadDosFile(source, position, block.data(), wanted, got) == kDosOk) return true;
  (void)CloseDosFile(source);
  if (OpenDosFile(name, DosOpenMode::Read, source) != kDosOk) return false;
  // The shorter block needs no special care from the callers, because they advance by got and ask
  // for a full block again the next time.
  return ReadDosFile(source, position, block.data(), std::min(wanted, kRetryReadSize), got) == kDosOk;
}

// Creates the file written (named as `shown` to the operator) and opens
// the file read; a failure beeps and says which.
bool OpenCopyFiles(const std::string& written, const std::string& shown, const std::string& read, DosFile& target,
                   DosFile& source) {
  // The file written is opened first. When the second open fails this one stays open, and the
  // caller closes both in either case.
  if (OpenDosFile(written, DosOpenMode::Create, target) != kDosOk) {
    TwoToneBeep();
    ShowMessage(kMessageCannotCreate, shown);
    return false;
  }
  if (OpenDosFile(read, DosOpenMode::Read, source) != kDosOk) {
    TwoToneBeep();
    ShowMessage(kMessageFileError, read);
    return false;
  }
  return true;
}

// Between blocks F5 pauses and Esc (F10) asks to cancel; false when the
// copy is cancelled, else the size of the next block.
bool NextBlockWanted(const CopyProgress& progress, std::size_t& wanted) {
  if (CheckPauseKey("BACKUP/RESTORE")) return false;
  // A file of 70000 bytes goes in blocks of 32255, 32255 and 5490. The callers' loops run only
  // while done is below size, so the result is at least 1.
  wanted = std::min<std::size_t>(kCopyBufferSize, progress.size - progress.done);
  return true;
}

// The backup copy of one entry; false when the run is to end.
bool BackupFile(BackupRun& run, const BackupEntry& entry) {
  // Cuts off the drive and its colon: "C:LIST.DAT" on drive A becomes "A:\LIST.DAT".
  // BackupOrRestoreList has checked that the name is long enough and has its colon there.
  const std::string destination = OnDisk(run.drive, entry.name.substr(2));
  CopyProgress progress;
  progress.size = entry.size;
  OpenCopyWindow(progress, "Backing up   : ", entry.name, destination);
  DosFile source, target;
  bool ok = OpenCopyFiles(destination, destination, entry.name, target, source);
  if (ok) {
    std::vector<std::uint8_t> block(kCopyBufferSize);
    // Write position in the part on the present disk. It starts again at 0 on a new disk, while
    // progress.done goes on through the source.
    std::uint64_t written_here = 0;
    while (ok && progress.done < progress.size) {
      std::size_t wanted = 0, got = 0;
      if (!NextBlockWanted(progress, wanted)) {
        ok = false;
        break;
      }
      // No data before the size noted in the index is reached means that the source has become
      // shorter, so the backup would not match its index.
      if (!ReadBlock(source, entry.name, progress.done, block, wanted, got) || got == 0) {
        ShowMessage(kMessageFileError, "Cannot Read " + entry.name);
        ok = false;
        break;
      }
      // Space is tested before the write, so a block is not split between disks: with 20000 bytes
      // free, a block of 32255 goes to the next disk whole.
      if (DiskFreeBytes(run.drive) < got) {
        // The next disk takes the rest of the file.
        (void)CloseDosFile(target);
        ++run.disk;
        // Repeats until CheckTransferDisk accepts the disk. F10, or an unaccepted disk in a script
        // run, sets RunCancelled, which the test after the loop turns into the end of the copy.
        for (;;) {
          ShowMessage(kMessageNextDisk, std::string(1, run.drive));
          if (Messages.MessageAnsweredF10) {
            RunFlags.RunCancelled = true;
            break;
          }
          if (CheckTransferDisk(run.drive)) break;
          if (RunFlags.BatchRunActive) {
            RunFlags.RunCancelled = true;
            break;
          }
        }
        // The rest of the file goes under the same name on the new disk, and the marker is written
        // with the number just raised, which is what AskForBackupDisk looks for on a restore.
        if (RunFlags.RunCancelled || OpenDosFile(destination, DosOpenMode::Create, target) != kDosOk ||
            !CreateDiskMarker(run)) {
          if (!RunFlags.RunCancelled) ShowMessage(kMessageCannotCreate, destination);
          ok = false;
          break;
        }
        written_here = 0;
      }
      if (WriteDosFile(target, written_here, block.data(), got) != kDosOk) {
        ShowMessage(kMessageCannotCreate, destination);
        ok = false;
        break;
      }
      written_here += got;
      progress.done += static_cast<std::uint32_t>(got);
      ShowCopied(progress);
    }
  }
  (void)CloseDosFile(source);
  // The flush brings out write errors that have not shown yet. A target that was never opened
  // counts as flushed here because ok is already false then.
  const bool flushed = !target.IsOpen() || FlushDosFile(target) == kDosOk;
  (void)CloseDosFile(target);
  CloseWindow(progress.window);
  if (ok && !flushed) ShowMessage(kMessageCannotCreate, destination);
  // The archive bit goes only after the whole file has reached the disks; a file whose backup
  // failed still counts as not backed up.
  if (ok && flushed) ClearArchiveBit(entry.name);
  return ok && flushed;
}

// The restore of one entry; false when the run is to end. The copy is
// written beside the destination and takes its place only when whole, so
// a cancelled restore leaves the file that was there.
bool RestoreFile(BackupRun& run, const BackupEntry& entry) {
  std::uint8_t end_key = 0;
  const std::string answer =
      PromptLine("RESTORE DRIVE", "Enter Drive To Restore To", entry.name.substr(0, 1), 1, kLetters, end_key);
  if (end_key == kKeyF10) {
    RunFlags.RunCancelled = true;
    return false;
  }
  // A blank answer means the drive the file was backed up from.
  const char to_drive = answer.empty() || answer[0] == ' ' ? entry.name[0] : UpperAscii(answer[0]);
  const std::string bare = entry.name.substr(2);
  const std::string source_name = OnDisk(run.drive, bare);
  const std::string destination = Drive(to_drive) + bare;
  if (DosFileExists(destination)) {
    ShowMessage(kMessageReplaceFile, destination);
    // Keeping the present file counts as success, so the run goes on with the next entry.
    if (Messages.MessageAnswer != 'Y') return true;
  }
  // The work file lies on the destination's own drive, so that a rename can put it in place
  // without copying again.
  const std::string work = Drive(to_drive) + "ORVRESTO.$$$";
  CopyProgress progress;
  progress.size = entry.size;
  OpenCopyWindow(progress, "Restoring    : ", source_name, destination);
  DosFile source, target;
  bool ok = OpenCopyFiles(work, destination, source_name, target, source);
  if (ok) {
    std::vector<std::uint8_t> block(kCopyBufferSize);
    // Read position on the present disk. If disk 1 holds 64510 bytes of a file of 70000, reading
    // goes on at 0 on disk 2 while progress.done stays at 64510.
    std::uint64_t read_here = 0;
    while (ok && progress.done < progress.size) {
      std::size_t wanted = 0, got = 0;
      if (!NextBlockWanted(progress, wanted)) {
        ok = false;
        break;
      }
      if (!ReadBlock(source, source_name, read_here, block, wanted, got)) {
        ShowMessage(kMessageFileError, "Cannot Read " + source_name);
        ok = false;
        break;
      }
      if (got == 0) {
        // This disk's part has ended: the rest is on the next disk.
        (void)CloseDosFile(source);
        ++run.disk;
        // The reopened name is the same on every disk; only the marker tells the disks apart, so
        // the check for it has to come first.
        if (!AskForBackupDisk(run) || OpenDosFile(source_name, DosOpenMode::Read, source) != kDosOk) {
          // After F10 the operator knows why the copy ends, so the message is left out.
          if (!Messages.MessageAnsweredF10) ShowMessage(kMessageFileError, source_name);
          ok = false;
          break;
        }
        read_here = 0;
        continue;
      }
      // The target is one undivided file, so it is written at the overall count and not at the
      // position on the disk.
      const int err = WriteDosFile(target, progress.done, block.data(), got);
      if (err == kDosDiskFull) {
        ShowMessage(kMessageDiskFull, "1%");
        ok = false;
        break;
      }
      if (err != kDosOk) {
        ShowMessage(kMessageCannotCreate, destination);
        ok = false;
        break;
      }
      read_here += got;
      progress.done += static_cast<std::uint32_t>(got);
      ShowCopied(progress);
    }
  }
  (void)CloseDosFile(source);
  const bool flushed = target.IsOpen() && FlushDosFile(target) == kDosOk;
  (void)CloseDosFile(target);
  CloseWindow(progress.window);
  // The rename comes after the flush and the close, so the old file gives way only to a complete
  // new one.
  if (ok && flushed && RenameDosFileOver(work, destination) == kDosOk) {
    ClearArchiveBit(destination);
    return true;
  }
  (void)DeleteDosFile(work);
  // If ok still holds, the flush or the rename failed and nothing has been shown yet; the other
  // failures have given their own message.
  if (ok) ShowMessage(kMessageCannotCreate, destination);
  RunFlags.RunCancelled = true;
  return false;
}

}  // namespace

// --- the backup index record --------------------------------------------------------

void EncodeBackupIndex(const std::vector<BackupEntry>& entries, Bytes out) {
  // Clearing everything first leaves the unused slots with empty names, and DecodeBackupIndex
  // stops at the first of these.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  for (std::size_t i = 0; i < entries.size() && i < kBackupIndexEntries; ++i) {
    const std::size_t at = i * kBackupEntrySize;
    PutPString(out, at, kBackupNameLength, entries[i].name);
    // The name field takes one byte more than its longest text, for the length byte in front, and
    // the size follows directly after it.
    PutU32(out, at + kBackupNameLength + 1, entries[i].size);
  }
}

// Reads up to the first empty name. The input must hold a full index of kBackupIndexSize bytes;
// the restore checks this before it calls.
std::vector<BackupEntry> DecodeBackupIndex(ConstBytes in) {
  std::vector<BackupEntry> entries;
  for (std::size_t i = 0; i < kBackupIndexEntries; ++i) {
    const std::size_t at = i * kBackupEntrySize;
    BackupEntry entry{GetPString(in, at, kBackupNameLength), GetU32(in, at + kBackupNameLength + 1)};
    if (entry.name.empty()) break;
    entries.push_back(entry);
  }
  return entries;
}

// Closes the list's files, since they may have been replaced on disk, deletes the three index
// files and enters the key of each live record anew. The layout is loaded before anything is
// deleted, so a layout that cannot be read leaves the old index files where they are.
void RebuildListIndexes() {
  CloseDataFile(ListDatabase.ListDataFile);
  (void)CloseListIndexes();
  if (!LoadListLayout(Screens.RecordScreen, ListDirectory.CurrentEntry.LayoutNumber)) return;
  for (int k = 1; k <= 3; ++k) (void)DeleteDosFile(ListDirectory.ListBasePath + ".ID" + std::to_string(k));
  const std::string data_file = ListDirectory.ListDataFileName + ListDirectory.ListDataExtension;
  if (!OpenDataFile(ListDatabase.ListDataFile, data_file, static_cast<std::uint32_t>(ListDirectory.CurrentEntry.RecordLength))) {
    ShowMessage(kMessageFileError, "Cannot Open " + data_file);
    return;
  }
  if (OpenListIndexes() == IndexStatus::kOk) {
    ShowStatusLine("Building The Indexes Of The Restored List - Please Wait");
    std::uint32_t live = 0;
    // Record 0 is left out, and the length is an exclusive bound: a length of 5 means records 1 to
    // 4.
    for (std::uint32_t n = 1; n < FileLength(ListDatabase.ListDataFile); ++n) {
      ReadRecord(ListDatabase.ListDataFile, n, ListDatabase.RecordBuffer);
      if (!IsLiveRecordStatus(DecodeListRecordHeader(ListDatabase.RecordBuffer).RecordStatus)) continue;
      ++live;
      (void)UpdateRecordKeys(n, true);
    }
    (void)CloseListIndexes();
    // The count in the directory may belong to the list as it was before the restore, so the
    // number of live records just read takes its place and is written out.
    ListDirectory.CurrentEntry.RecordCount.Set(live);
    WriteListEntry(ListDirectory.CurrentListNumber);
  } else {
    ShowMessage(kMessageFileError, BTree.ListIndexRefusal);
  }
  CloseDataFile(ListDatabase.ListDataFile);
}


// --- layouts ------------------------------------------------------------------------------

bool ExportLayoutToFloppy(char& drive) {
  if (ListDirectory.CurrentEntry.LayoutNumber < 0) {
    ShowMessage(kMessageNoLayout);
    return false;
  }
  drive = AskDestinationDrive("Enter Floppy drive letter to receive data (ESC to abort):", true);
  if (RunFlags.RunCancelled) return false;
  ShowStatusLine("Transferring Layout Data - Please Wait");
  // AppendDefinition adds to a file that exists, so an older layout left on the disk would stay in
  // record 0, the one ImportLayoutFromFloppy reads.
  DeleteMatching(OnDisk(drive, "TMP???.LAY"));
  DefinitionHeader layout;
  // Layout number -1 marks a definition that is not bound to a layout yet; the import gives it a
  // number.
  bool ok = LoadListLayout(layout, ListDirectory.CurrentEntry.LayoutNumber) &&
            AppendDefinition(layout, -1, OnDisk(drive, "TMPSCR.LAY"), OnDisk(drive, "TMPFLD.LAY"));
  FreeScreenFields(layout, 0);
  for (std::string_view kind : kTravellingKinds) {
    if (!ok) break;
    // Done before the test for the suite's own files, so a kind this list does not have leaves no
    // older definitions on the disk for an import to pick up. The DOS pattern matches TMP.RPT as
    // well as TMPFLD.RPT.
    DeleteMatching(OnDisk(drive, "TMP???." + std::string(kind)));
    if (!DosFileExists(OwnHeaderFile(kind)) || !DosFileExists(OwnFieldFile(kind))) continue;
    ok = CopyDefinitions(OwnHeaderFile(kind), OwnFieldFile(kind), ListDirectory.CurrentEntry.LayoutNumber,
                         DiskHeaderFile(drive, kind), DiskFieldFile(drive, kind), -1);
  }
  if (!ok) ShowMessage(kMessageCannotCreate, OnDisk(drive, "TMPSCR.LAY"));
  return ok;
}

void ImportLayoutFromFloppy() {
  RunFlags.RunCancelled = false;
  const char drive = AskDestinationDrive("Enter Floppy drive letter to import layout from (ESC to abort):", false);
  if (RunFlags.RunCancelled) return;
  const std::string layout_file = OnDisk(drive, "TMPSCR.LAY");
  // Asks for the disk until one with a layout is in the drive. F10 ends the import, and a script
  // run ends at the first disk without one.
  for (;;) {
    ShowMessage(kMessageInsertDisk, std::string(1, drive));
    if (Messages.MessageAnsweredF10) return;
    ShowPleaseWait();
    if (DosFileExists(layout_file)) break;
    ShowMessage(kMessageFileError, "No Layout On The Disk In Drive " + std::string(1, drive));
    if (RunFlags.BatchRunActive) return;
  }
  DefinitionHeader layout;
  if (LoadScreen(layout, 0, layout_file, OnDisk(drive, "TMPFLD.LAY")) != LoadScreenStatus::Loaded) {
    FreeScreenFields(layout, 0);
    ShowMessage(kMessageFileError, "The Layout On Drive " + std::string(1, drive) + " Is Damaged");
    return;
  }
  const FilePairNames own = kLayoutFiles;
  const int count = DefinitionCount(own.header);
  for (int n = 0; n < count; ++n) {
    DefinitionHeader other;
    // Titles are compared without regard to case, and deleted layouts do not count.
    const bool same = LoadScreen(other, -n, own.header, own.fields) == LoadScreenStatus::Loaded &&
                      other.Deleted == 0 && CompareTextNoCase(other.Title, layout.Title) == kCompareEqual;
    FreeScreenFields(other, 0);
    if (!same) continue;
    ShowMessage(kMessageLayoutTitleExists, layout.Title);
    if (Messages.MessageAnswer != 'Y') {
      FreeScreenFields(layout, 0);
      return;
    }
    // One "Y" settles the matter, even if further layouts bear the same title. The operator can
    // still give another name in the prompt that follows.
    break;
  }
  std::string name;
  for (;;) {
    std::uint8_t end_key = 0;
    name = PromptLine("NEW LAYOUT", "Enter Name For Layout (F10=Cancel)", layout.Title, 30, kAnyCharacter, end_key);
    Trim(name);
    if (end_key == kKeyF10) {
      FreeScreenFields(layout, 0);
      return;
    }
    if (!name.empty()) break;
    if (RunFlags.BatchRunActive) return;
  }
  layout.Title = name;
  // The link and the layout number come from the disk's files; -1 in both, with record -1, makes
  // SaveScreen store the layout as a new one.
  layout.FirstField = -1;
  layout.LayoutNumber = -1;
  int record = -1;
  const bool saved = SaveScreen(layout, record, own.header, own.fields) == kDosOk;
  FreeScreenFields(layout, 0);
  if (!saved) {
    ShowMessage(kMessageCannotCreate, own.header);
    return;
  }
  // A layout's number is the record it was saved in, so it is known only now. This is why the
  // layout is saved before its definitions, which are bound to this number.
  const std::int16_t number = static_cast<std::int16_t>(record);
  for (std::string_view kind : kTravellingKinds) {
    if (!DosFileExists(DiskHeaderFile(drive, kind))) continue;
    // The definitions on the disk bear -1, so they are taken whatever their number; kAnyLayout is
    // -2 to keep it apart from that value.
    if (!CopyDefinitions(DiskHeaderFile(drive, kind), DiskFieldFile(drive, kind), kAnyLayout, OwnHeaderFile(kind),
                         OwnFieldFile(kind), number)) {
      ShowMessage(kMessageCannotCreate, OwnHeaderFile(kind));
      return;
    }
  }
}

// --- backup and restore ------------------------------------------------------------------

void BackupOrRestoreList(bool backup) {
  RunFlags.RunCancelled = false;
  // Drive letters below "C" are the floppy drives, so a list whose data lies on one of them is
  // refused.
  if (ListDirectory.CurrentEntry.DataDrive < 'C') {
    ShowMessage(kMessageNotOnCDrive, "BACKUP/RESTORE");
    return;
  }
  BackupRun run;
  run.backup = backup;
  std::vector<BackupEntry> entries;
  if (backup) {
    // The export also asks for the floppy drive and leaves it in run.drive, so the layout, the
    // index and marker 1 all go onto the first disk.
    if (!ExportLayoutToFloppy(run.drive)) {
      ShowForTwoSeconds("BACKUP CANCELLED");
      return;
    }
    DefinitionHeader layout;
    if (!LoadListLayout(layout, ListDirectory.CurrentEntry.LayoutNumber)) {
      FreeScreenFields(layout, 0);
      ShowMessage(kMessageNoLayout);
      return;
    }
    entries = CollectBackupEntries(layout);
    FreeScreenFields(layout, 0);
    // The sizes must be known before the index is written, as it goes onto the first disk ahead of
    // the data. On a restore the size tells when a file is whole and when more is to come from
    // another disk.
    for (BackupEntry& entry : entries) {
      DosFile file;
      std::uint64_t size = 0;
      const bool sized = OpenDosFile(entry.name, DosOpenMode::Read, file) == kDosOk && DosFileSize(file, size) == kDosOk;
      (void)CloseDosFile(file);
      // The index holds a size in 32 bits, so 4294967295 bytes is the largest file accepted.
      if (!sized || size > 0xFFFFFFFFu) {
        ShowMessage(kMessageFileError, entry.name);
        return;
      }
      entry.size = static_cast<std::uint32_t>(size);
    }
    std::array<std::uint8_t, kBackupIndexSize> index{};
    EncodeBackupIndex(entries, index);
    const std::string index_file = OnDisk(run.drive, kBackupIndexFile);
    if (WriteWholeDosFile(index_file, std::string(index.begin(), index.end())) != kDosOk || !CreateDiskMarker(run)) {
      ShowMessage(kMessageCannotCreate, index_file);
      return;
    }
  } else {
    std::uint8_t end_key = 0;
    const std::string answer = PromptLine("BACKUP DRIVE", "Enter Floppy drive to import data from (ESC to abort): ",
                                          "A", 1, kLetters, end_key);
    if (end_key == kKeyF10 || answer.empty() || answer[0] == ' ') return;
    run.drive = UpperAscii(answer[0]);
    // The marker of disk 1 is checked before the index is read, because the index stands on that
    // disk only.
    if (!AskForBackupDisk(run)) return;
    std::string bytes;
    const std::string index_file = OnDisk(run.drive, kBackupIndexFile);
    if (ReadWholeDosFile(index_file, bytes) != kDosOk || bytes.size() < kBackupIndexSize) {
      ShowMessage(kMessageCannotCreate, index_file);
      return;
    }
    entries = DecodeBackupIndex(ConstBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), kBackupIndexSize));
  }
  // The entries are restored in the order of the index, which is the order they were written in,
  // so the disks are asked for in rising order. The first entry that fails ends the run.
  for (const BackupEntry& entry : entries) {
    // A name from the disk must be a plain "D:NAME.EXT" (no folder to climb into).
    if (entry.name.size() < 3 || entry.name[1] != ':' || entry.name.find_first_of("\\/") != std::string::npos) {
      ShowMessage(kMessageFileError, "Damaged " + std::string(kBackupIndexFile) + ": " + entry.name);
      return;
    }
    const bool copied = backup ? BackupFile(run, entry) : RestoreFile(run, entry);
    if (!copied) {
      ShowForTwoSeconds("BACKUP/RESTORE ABORTED");
      return;
    }
  }
  // Waits until the last entry is through, because the keys are taken from the restored data file.
  if (!backup) RebuildListIndexes();
  ShowForTwoSeconds(backup ? "Backup Complete" : "Restore Complete");
}

}  // namespace ovmain
