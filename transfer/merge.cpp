// Merge and sub-list: the records of the active list (the source) copied,
// byte for byte with their record headers, into the target list of the
// same layout, with the target's index keys; optionally hidden in the
// source afterwards through the record numbers kept in <source>.REC.
#include <algorithm>

#include <fmt/format.h>

#include "common/listdata/btree.h"
#include "common/listdata/chain.h"
#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/listdata/recordentry.h"
#include "common/listdata/sequence.h"
#include "common/screen/config.h"
#include "common/screen/dosservices.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/progress.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "transfer/merge.h"

namespace merge {

namespace {

constexpr int kMergeBar = kBar59;
constexpr int kSourceMissingMessage = kMessage5;
constexpr int kInsertDiskMessage = kMessage83;
constexpr int kEraseDiskMessage = kMessage84;
constexpr int kTableListMessage = kMessage242;

// Choice numbers that ReadFunctionKeyChoice hands back to the loop in MergeOrSublist; a number not
// listed here does nothing, and the key bar is offered again.
enum MergeChoice : int { kMergeChoiceRun = 2, kMergeChoiceSequence = 6, kMergeChoiceLeave = 10 };

// Rows of the progress window below its own counters.
constexpr int kMergedCountRow = 11;
constexpr int kHeadingRow = 1;

constexpr std::string_view kMergeTitle = "  Merge Lists  ";
constexpr std::string_view kSublistTitle = "Create Sub-list";

// The list's entry and file names become the current ones.
void MakeCurrent(const MergeList& list) {
  ListDirectory.CurrentEntry = list.Entry;
  ListDirectory.CurrentListNumber = list.Number;
  SetListPaths(list.Entry);
}

// The entry is lent to the directory's current slot for the write, then the previous entry and
// number are put back. The current list therefore stays the same, and a caller that wants this
// list current calls MakeCurrent afterwards.
void WriteEntry(const MergeList& list) {
  const ListEntry current = ListDirectory.CurrentEntry;
  const int number = ListDirectory.CurrentListNumber;
  ListDirectory.CurrentEntry = list.Entry;
  WriteListEntry(list.Number);
  ListDirectory.CurrentEntry = current;
  ListDirectory.CurrentListNumber = number;
}

// Reading goes through the directory's current slot and leaves it holding the list just read.
// MergeOrSublist reads the source, then the target, and so has to make the source current again.
MergeList ReadEntry(int number) {
  MergeList list;
  ReadListEntry(number);
  list.Number = number;
  list.Entry = ListDirectory.CurrentEntry;
  return list;
}

std::string DataFileNameOf(const ListEntry& entry) { return BuildDataFileName(entry) + std::string(DataFileExtension(entry)); }

std::uint32_t RecordLengthOf(const ListEntry& entry) {
  // A stored length of 0 or less becomes 1 and one beyond the record buffer becomes the buffer's
  // size, so a record of this length fits in RecordBuffer.
  return static_cast<std::uint32_t>(std::clamp<int>(entry.RecordLength, 1, static_cast<int>(kRecordBufferSize)));
}

// The target becomes the active list, its entry and the header written;
// the way back to the main menu after a merge or sub-list.
[[noreturn]] void LeaveWithTargetActive() {
  // The open mark is cleared before the entry is written, and MakeCurrent follows the write
  // because WriteEntry puts the earlier list back into the current slot.
  MergeList& target = MergeRun.Target;
  target.Entry.ListOpen = 0;
  WriteEntry(target);
  MakeCurrent(target);
  ListDirectory.DirHeader.ActiveList = static_cast<std::int16_t>(target.Number);
  WriteDirectoryHeader();
  ClearScreenForNextProgram();
  ChainToProgram("OV-MAIN.EXE");
}

// --- the hide list <source>.REC -------------------------------------------------------

std::string HideListFileName() { return BuildDataFileName(MergeRun.Source.Entry) + ".REC"; }

void FlushHideLine() {
  // An empty line writes nothing, so a run that copied no records leaves an empty hide list, and
  // the last flush after a full line adds no blank one.
  if (MergeRun.HideLine.empty()) return;
  MergeRun.HideLine += "\r\n";
  if (WriteDosFile(MergeRun.HideFile, MergeRun.HideAt, MergeRun.HideLine.data(), MergeRun.HideLine.size()) != kDosOk) {
    // A failed write only sets the flag and the copying goes on. MergeRecords looks at it after
    // the loop, then deletes the hide list and hides nothing.
    MergeRun.HideFailed = true;
  }
  MergeRun.HideAt += MergeRun.HideLine.size();
  MergeRun.HideLine.clear();
}

// Numbers are gathered into lines before they are written. With five-digit numbers each adds 6
// bytes: 40 of them make 240, still within the limit of 242, and the 41st makes 246 and sends the
// line to the file.
void AddHideNumber(std::uint32_t record) {
  MergeRun.HideLine += " " + std::to_string(record);
  if (MergeRun.HideLine.size() > kHideLineLimit) FlushHideLine();
}

// --- the two index sets -----------------------------------------------------------------

// The index files of the list as the working set, its key segments from its
// entry (the layout is the same for both lists).
bool OpenIndexSetOf(const MergeList& list) {
  // The index unit takes its file names from the current entry and paths, so the list is made
  // current just for the opening. Entry, number and paths are put back whether or not it
  // succeeded.
  const ListEntry current = ListDirectory.CurrentEntry;
  const int number = ListDirectory.CurrentListNumber;
  MakeCurrent(list);
  const bool ok = OpenListIndexes() == IndexStatus::kOk;
  ListDirectory.CurrentEntry = current;
  ListDirectory.CurrentListNumber = number;
  SetListPaths(current);
  return ok;
}

// Adds the keys of the record in RecordBuffer to the target's indexes: the
// key builder reads the target's entry (its ZIP key index) meanwhile.
void AddTargetKeys(std::uint32_t record) {
  // Only the entry is exchanged here; the paths stay those of the source. The target's index set
  // must already be the working set, as OpenMergeTarget leaves it.
  const ListEntry current = ListDirectory.CurrentEntry;
  ListDirectory.CurrentEntry = MergeRun.Target.Entry;
  (void)UpdateRecordKeys(record, true);
  ListDirectory.CurrentEntry = current;
}

// The count shown is the target's records before the run plus those copied: 500 before, 120
// processed and 20 of them skipped give 600.
void ShowMergedCount(std::uint32_t processed, std::uint32_t skipped) {
  const DefinitionHeader& window = Progress.ProgressWindow;
  const int row = window.Top + kMergedCountRow;
  WriteStringAt(window.Left + 8, row, window.TextColor, window.TextBackground, "Number In Merged List");
  WriteStringAt(window.Right - 17, row, window.TextColor, window.TextBackground,
                fmt::format("{:>8}", MergeRun.TargetUsedBefore + processed - skipped));
}

bool DiskHoldsFiles(char drive, std::vector<DosDirEntry>& found) {
  // A search that fails gives the same answer as an empty disk, so the caller checks with
  // DiskReadable first.
  found.clear();
  return FindDosFiles(std::string(1, drive) + ":\\*.*", 0, found) == kDosOk && !found.empty();
}

bool DiskReadable(char drive) {
  DiskInfo info;
  // Drives are numbered from 1 here: 'A' or 'a' gives 1, 'B' gives 2.
  return GetDiskInfo(UpperAscii(drive) - 'A' + 1, info);
}

bool IsMergeMode() { return ListDirectory.DirHeader.MergeMode == kMergeInto; }

// False when the operator cancelled: the order stays record number order
// until one is chosen.
bool ChooseMergeSequence() {
  ChooseProcessingSequence();
  // After a cancel the sort file and index order are switched off too, and SequenceChosen goes
  // back to false, so the next attempt to run asks for a sequence again.
  if (Sequence.SequenceChoice == kSequenceCancelled) {
    Sequence.SequenceChoice = kRecordNumberChoice;
    Sequence.SequenceByIndex = false;
    Sequence.UseSortFile = false;
    MergeRun.SequenceChosen = false;
    return false;
  }
  ShowSequenceName();
  MergeRun.SequenceChosen = true;
  return true;
}

// A run that could not start: both lists closed and their open marks
// cleared, so that the main menu does not report them as left open; the
// source stays the active list, nothing having been copied.
[[noreturn]] void LeaveWithSourceActive() {
  (void)SelectIndexSet(MergeSide::None);
  CloseDataFile(ListDatabase.ListDataFile);
  CloseDataFile(MergeRun.Target.Data);
  MergeRun.Target.Entry.ListOpen = 0;
  WriteEntry(MergeRun.Target);
  MergeRun.Source.Entry.ListOpen = 0;
  WriteEntry(MergeRun.Source);
  // Both entries are written before this, since the source has to be the current list when the
  // header is saved and the next program starts.
  MakeCurrent(MergeRun.Source);
  ListDirectory.DirHeader.ActiveList = static_cast<std::int16_t>(MergeRun.Source.Number);
  WriteDirectoryHeader();
  ClearScreenForNextProgram();
  ChainToProgram("OV-MAIN.EXE");
}

}  // namespace

void ResetMergeRun() { MergeRun = MergeRunState{}; }

void SetListPaths(const ListEntry& entry) {
  ListDirectory.ListDataFileName = BuildDataFileName(entry);
  ListDirectory.ListDataExtension = std::string(DataFileExtension(entry));
  // The base path is built from the data file name set two lines above, so that assignment has to
  // come first.
  ListDirectory.ListBasePath = BuildBasePath(ListDirectory.ListDataFileName, Config.NetworkPrefix);
}

bool SelectIndexSet(MergeSide side) {
  if (MergeRun.WorkingSet == side) return true;
  (void)CloseListIndexes();
  // The mark is cleared before the new set is opened. If the opening fails it stays None, and a
  // later call tries again instead of taking the set as open.
  MergeRun.WorkingSet = MergeSide::None;
  if (side == MergeSide::None) return true;
  if (!OpenIndexSetOf(side == MergeSide::Source ? MergeRun.Source : MergeRun.Target)) return false;
  MergeRun.WorkingSet = side;
  return true;
}

// Asks until a disk is usable: an unreadable one is asked for again, an empty one is accepted at
// once, and one with files is accepted only after the operator agrees to erase them.
bool PrepareSublistDisk(char drive) {
  const std::string letter(1, drive);
  for (;;) {
    ShowMessage(kInsertDiskMessage, letter);
    if (Messages.MessageAnsweredF10) {
      // The caller makes the source the active list again.
      ShowStatusLine("Create Sublist Cancelled");
      return false;
    }
    if (!DiskReadable(drive)) continue;
    std::vector<DosDirEntry> found;
    if (!DiskHoldsFiles(drive, found)) return true;
    if (ShowMessage(kEraseDiskMessage, letter) == 'Y') {
      // Only the files found in the root directory are deleted, and the result of each deletion is
      // ignored.
      for (const DosDirEntry& file : found) (void)DeleteDosFile(letter + ":\\" + file.name);
      return true;
    }
    // A disk whose files stay is no sub-list disk: ask for another.
    if (RunFlags.BatchRunActive) return false;
  }
}

bool OpenMergeTarget() {
  MergeList& source = MergeRun.Source;
  MergeList& target = MergeRun.Target;
  OfferPreviousSort(IsMergeMode() ? "Merge File" : "Sublist File");
  if (!LoadListLayout(Screens.RecordScreen, source.Entry.LayoutNumber)) return false;
  // The source's record length serves for both data files, because the records are copied
  // unchanged between lists of one layout.
  const std::uint32_t length = RecordLengthOf(source.Entry);
  const std::string target_file = DataFileNameOf(target.Entry);
  // An existing target is opened as it is and keeps its records; only when it cannot be opened is
  // a new data file made.
  if (!OpenDataFile(target.Data, target_file, length)) {
    const char drive = UpperAscii(target.Entry.DataDrive);
    // Drives A and B are taken as floppies. A disk is asked for only when the entry counts no
    // records, so a target that should already hold some never leads to the offer to erase.
    if (drive < 'C' && target.Entry.RecordCount.Value() == 0 && !PrepareSublistDisk(drive)) return false;
    if (!MakeDataFile(target.Data, target_file, length) || !OpenDataFile(target.Data, target_file, length)) {
      ShowMessage(kMessage134, target_file);
      return false;
    }
  }
  MergeRun.TargetUsedBefore = LiveRecordCount(target.Data);
  if (!SelectIndexSet(MergeSide::Target)) return false;
  MakeCurrent(source);
  if (!OpenDataFile(ListDatabase.ListDataFile, DataFileNameOf(source.Entry), length)) {
    ShowMessage(kSourceMissingMessage);
    return false;
  }
  // Without a sort file the run starts at position 1; with one, the start already set is kept.
  // RangeEnd is the last position, itself included.
  if (!Sequence.UseSortFile) Sequence.RangeStart = 1;
  Sequence.RangeEnd = CountRecordsInSequence();
  return true;
}

int HideListedRecords(std::uint32_t count) {
  std::string text;
  // The whole list is read into memory before anything else is touched, so when it cannot be read
  // the indexes and the source are left as they were.
  if (const int error = ReadWholeDosFile(HideListFileName(), text); error != kDosOk) return error;
  MergeList& source = MergeRun.Source;
  MakeCurrent(source);
  // The target's indexes are closed and the source's opened in their place before the first record
  // is hidden.
  if (!SelectIndexSet(MergeSide::Source)) return kDosAccessDenied;
  if (!ListDatabase.ListDataFile.Open) {
    (void)OpenDataFile(ListDatabase.ListDataFile, DataFileNameOf(source.Entry), RecordLengthOf(source.Entry));
  }
  OpenProgress("Batch Delete Process", static_cast<long>(count));
  const DefinitionHeader& window = Progress.ProgressWindow;
  WriteStringAt(window.Left + 8, window.Top + kHeadingRow, window.TextColor, window.TextBackground,
                "Hiding Source Records");
  long processed = 0;
  long failed = 0;
  const std::uint32_t file_length = FileLength(ListDatabase.ListDataFile);
  std::size_t at = 0;
  while (at < text.size()) {
    // Each run of digits is one record number, and whatever lies between is a separator: " 12 345"
    // followed by a line end gives 12, then 345.
    const std::size_t start = text.find_first_of("0123456789", at);
    if (start == std::string::npos) break;
    std::size_t end = text.find_first_not_of("0123456789", start);
    if (end == std::string::npos) end = text.size();
    // At most nine digits are converted, so the largest value, 999999999, fits in 32 bits. Any
    // further digits of the run are passed over, as the search goes on from its end.
    const std::string digits = text.substr(start, std::min<std::size_t>(end - start, 9));
    at = end;
    const auto record = static_cast<std::uint32_t>(std::stoul(digits));
    ++processed;
    bool hidden = false;
    // Valid record numbers run from 1 to the file length less one. A number outside that range is
    // not read and counts as failed.
    if (record > 0 && record < file_length) {
      ReadRecord(ListDatabase.ListDataFile, record, ListDatabase.RecordBuffer);
      ListDatabase.CurrentRecordNumber = record;
      // SetRecordHidden counts each record it hides in the entry's
      // HiddenCount, so the count grows once per record.
      hidden = SetRecordHidden(true, record);
    }
    if (!hidden) ++failed;
    UpdateProgress(processed, failed, static_cast<long>(count));
  }
  (void)SelectIndexSet(MergeSide::None);
  // The hiding counts in the directory's current entry, while source.Entry is a separate copy.
  // Without this line WriteEntry would store the old hidden count.
  source.Entry.HiddenCount = ListDirectory.CurrentEntry.HiddenCount;
  WriteEntry(source);
  if (!RunFlags.BatchRunActive) {
    ShowStatusLine("Press Any Key To Continue");
    WaitForKey();
  }
  CloseProgress();
  (void)DeleteDosFile(HideListFileName());
  return kDosOk;
}

void MergeRecords() {
  MergeList& target = MergeRun.Target;
  const std::string title(IsMergeMode() ? kMergeTitle : kSublistTitle);
  MergeRun.TargetUsedBefore = LiveRecordCount(target.Data);
  MergeRun.HideAt = 0;
  MergeRun.HideLine.clear();
  // The hide list is created before the first record is copied. If that fails the run ends here,
  // with nothing added to the target.
  if (MergeRun.Hiding && OpenDosFile(HideListFileName(), DosOpenMode::Create, MergeRun.HideFile) != kDosOk) {
    ShowMessage(kMessage134, HideListFileName());
    return;
  }
  // Both ends count, so 1 to 250 gives 250. The test keeps an end below the start from wrapping
  // round: 5 to 3 would otherwise give 4294967295.
  const std::uint32_t total =
      Sequence.RangeEnd >= Sequence.RangeStart ? Sequence.RangeEnd - Sequence.RangeStart + 1 : 0;
  OpenProgress(title + " Progress Display", static_cast<long>(total));
  if (IsMergeMode()) ShowMergedCount(0, 0);
  std::uint32_t processed = 0;
  std::uint32_t skipped = 0;
  bool cancelled = false;
  const std::uint32_t length = target.Data.RecordSize;
  if (BeginSequence()) {
    for (std::uint32_t position = Sequence.RangeStart; position <= Sequence.RangeEnd; ++position) {
      bool skip = false;
      // A true result ends the run before the position is counted. A record that is merely not
      // selected comes back with skip set and still counts as processed.
      if (NextRecordInSequence(position, skip)) break;
      ++processed;
      if (skip) {
        ++skipped;
      } else {
        // The source's record number is kept before the copy is added, and it enters the hide list
        // only after the add has succeeded. No source record is hidden without a copy in the
        // target.
        const std::uint32_t from = ListDatabase.CurrentRecordNumber;
        // Set to true first, so that a false after AddRecord can only come from this add.
        ListDatabase.DataBaseOk = true;
        const std::uint32_t added = AddRecord(target.Data, std::span(ListDatabase.RecordBuffer.data(), length));
        if (!ListDatabase.DataBaseOk) {
          cancelled = true;
          break;
        }
        if (MergeRun.Hiding) AddHideNumber(from);
        AddTargetKeys(added);
      }
      UpdateProgress(static_cast<long>(processed), static_cast<long>(skipped), static_cast<long>(total));
      if (IsMergeMode()) ShowMergedCount(processed, skipped);
      // The check comes after the keys are added, so a stopped run does not leave the last copied
      // record without its index keys.
      if (RunFlags.RunCancelled || CheckWorkDiskSpace()) {
        cancelled = true;
        break;
      }
    }
    EndSequence();
  }
  MergeRun.Processed = processed;
  MergeRun.Skipped = skipped;
  if (MergeRun.Hiding) {
    FlushHideLine();
    (void)CloseDosFile(MergeRun.HideFile);
  }
  // After a stop or a failed hide list the source keeps all its records visible. Records already
  // copied stay in the target and are included in the counts that CloseMergeLists writes.
  if (cancelled || MergeRun.HideFailed) {
    if (MergeRun.Hiding) (void)DeleteDosFile(HideListFileName());
  } else if (MergeRun.Hiding) {
    // The copies are flushed to the target's file before the first source record is hidden.
    FlushDataFile(target.Data);
    (void)HideListedRecords(processed - skipped);
  } else if (!RunFlags.BatchRunActive) {
    ShowStatusLine(title + " Complete -- Press Any Key To Continue");
    WaitForKey();
  }
  CloseProgress();
}

void CloseMergeLists() {
  MergeList& source = MergeRun.Source;
  MergeList& target = MergeRun.Target;
  (void)SelectIndexSet(MergeSide::None);
  // The source's entry is rewritten only in a hiding run, the only kind that marked it open and
  // changed its records. The counts must be taken while the data file is still open.
  if (MergeRun.Hiding && ListDatabase.ListDataFile.Open) {
    const std::uint32_t used = LiveRecordCount(ListDatabase.ListDataFile);
    const std::uint32_t length = FileLength(ListDatabase.ListDataFile);
    source.Entry.RecordCount.Set(used);
    // The file length includes record 0, which is no list record. A length of 101 with 90 in use
    // gives 10 deleted, and the test keeps the unsigned subtraction from going below zero.
    source.Entry.DeletedCount.Set(length > used ? length - 1 - used : 0);
    source.Entry.ListOpen = 0;
    WriteEntry(source);
  } else if (MergeRun.Hiding) {
    source.Entry.ListOpen = 0;
    WriteEntry(source);
  }
  CloseDataFile(ListDatabase.ListDataFile);
  // When the target's data file is not open, its entry keeps the counts it had.
  if (target.Data.Open) {
    const std::uint32_t used = LiveRecordCount(target.Data);
    const std::uint32_t length = FileLength(target.Data);
    target.Entry.RecordCount.Set(used);
    target.Entry.DeletedCount.Set(length > used ? length - 1 - used : 0);
  }
  CloseDataFile(target.Data);
  target.Entry.ListOpen = 0;
  WriteEntry(target);
  MakeCurrent(target);
  ListDirectory.DirHeader.ActiveList = static_cast<std::int16_t>(target.Number);
  WriteDirectoryHeader();
}

void MergeOrSublist() {
  ResetMergeRun();
  const int source_number = ListDirectory.CurrentListNumber;
  const int target_number = ListDirectory.DirHeader.MergeTargetList;
  // The target must be an existing list, numbered 1 to ListCount, and not the source itself. This
  // is checked before any entry is changed.
  if (target_number <= 0 || target_number > ListDirectory.DirHeader.ListCount || target_number == source_number) {
    ShowMessage(kMessage240, std::to_string(target_number));
    LeaveToMain();
  }
  MergeRun.Source = ReadEntry(source_number);
  MergeRun.Target = ReadEntry(target_number);
  MakeCurrent(MergeRun.Source);
  // Records are copied byte for byte with their record headers, which a
  // dBASE table does not have.
  if (MergeRun.Source.Entry.DbaseList != 0 || MergeRun.Target.Entry.DbaseList != 0) {
    ShowMessage(kTableListMessage);
    LeaveToMain();
  }
  // 1. The target is marked open while the run changes it.
  MergeRun.Target.Entry.ListOpen = 1;
  WriteEntry(MergeRun.Target);
  // 2. Room on the target's drive.
  ShowDiskUsageBar(MergeRun.Target.Entry.DataDrive);
  if (CheckWorkDiskSpace()) LeaveWithTargetActive();
  // 3. Hiding in the source.
  Windows.HelpTopicName = "REMOVE";
  if (AnswerIsYes("REMOVE", "Remove (hide) Records In The Source File ?")) {
    MergeRun.Hiding = true;
    MergeRun.Source.Entry.ListOpen = 1;
    WriteEntry(MergeRun.Source);
    // WriteEntry put the earlier copy of the entry back as the current one, so the source is made
    // current again to carry its open mark there too.
    MakeCurrent(MergeRun.Source);
  }
  // 4. and 5. Both lists open, then the run.
  if (!OpenMergeTarget()) LeaveWithSourceActive();
  {
    for (bool done = false; !done;) {
      ShowSequenceName();
      int choice = kMergeChoiceRun;
      ReadFunctionKeyChoice(kMergeBar, choice);
      switch (choice) {
        case kMergeChoiceRun:
          // The question is passed over when a sequence was chosen before or a sort file is in
          // use. On a cancel the break leaves only the switch, and the key bar comes back.
          if (!MergeRun.SequenceChosen && !Sequence.UseSortFile && !ChooseMergeSequence()) break;
          MergeRecords();
          CloseMergeLists();
          done = true;
          break;
        case kMergeChoiceSequence:
          (void)ChooseMergeSequence();
          break;
        case kMergeChoiceLeave:
          // Leaving without a run still closes both lists, clears the open marks and makes the
          // target the active list.
          CloseMergeLists();
          done = true;
          break;
        default:
          break;
      }
    }
  }
  // 6. Back to the main menu with the target as the active list.
  ClearScreenForNextProgram();
  ChainToProgram("OV-MAIN.EXE");
}

}  // namespace merge
