/*
 * Lets the operator or a batch script choose the order in which a list's records are walked, then
 * delivers the records one at a time. ChooseProcessingSequence records the choice in the global
 * Sequence and, for a user or postal order, runs an external sort that leaves a file of 4-byte
 * record numbers beside the list. BeginSequence then opens what that choice needs,
 * NextRecordInSequence is called once per position, and EndSequence closes it again; the handles
 * and cursors live in Open. The selection is applied while sorting for a sorted order, but while
 * walking for index and record number order. Both read the current record from
 * ListDatabase.RecordBuffer.
 */
#include "common/listdata/sequence.h"

#include <algorithm>
#include <cstring>

#include "common/listdata/batch.h"
#include "common/listdata/btree.h"
#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/listdata/extsort.h"
#include "common/listdata/fields.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/postalfields.h"
#include "common/listdata/recordentry.h"
#include "common/screen/config.h"
#include "common/screen/dates.h"
#include "common/screen/dosservices.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/progress.h"
#include "common/screen/records.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/windows.h"
#include "platform/dos.h"
#include "platform/ems.h"

namespace {

// Message numbers.
constexpr int kRangeMessage = 9;           // a position outside the sequence
constexpr int kLeaveMessage = 17;          // leave the dialog?
constexpr int kMissingFileMessage = 31;    // an index file that cannot be opened
constexpr int kNothingSelectedMessage = 32;
constexpr int kSortFailedMessage = 126;
constexpr int kPreviousSortMessage = 156;
constexpr int kMemoryMessage = 170;
constexpr int kDirectionScreen = 15;       // ascending (1) or descending (2)

constexpr std::string_view kReturnGlyph = "\x11\xC4\xD9";
constexpr char kArrowUp = '\x18';
constexpr char kArrowDown = '\x19';
constexpr int kLastPresortFunction = 8;
constexpr int kFirstPresortFunction = 5;
// Entries are fetched 400 at a time, so a block takes 1600 bytes of the sort file and always
// starts at a multiple of 400.
constexpr std::size_t kSortFileBlock = 400;  // record numbers read at a time
constexpr std::size_t kSortFileEntryBytes = 4;
constexpr std::size_t kPackPointerBytes = 3;
// The sort's memory leaves this much of the largest free block to the rest.
constexpr std::int64_t kSortMemoryReserve = 6000;
// Memory the translation tables and their count areas take.
constexpr std::int64_t kZipTablesMemory = 12060;
// A sort that would need more runs than this does not use expanded memory; SortMayUseEms compares
// its handle estimate with it.
constexpr int kMostEmsRuns = 250;

// --- what the sequence has open ----------------------------------------------------------

struct OpenSequence {
  // Valid only while IndexOpen is true; EndSequence closes it by that flag.
  IndexFile Index;
  bool IndexOpen = false;
  DosFile SortFile;
  std::uint32_t SortEntries = 0;       // entries of the sort file
  // The cursor of a sorted walk: NextRecordInSequence takes the entry from here and not from the
  // position its caller passes.
  std::uint32_t NextSortEntry = 0;     // from 0
  std::vector<std::uint32_t> Block;    // a block of record numbers
  std::uint32_t BlockFirst = 0;        // entry number of Block[0], from 0
  bool ReaderOpen = false;
  bool DataFileOpened = false;         // BeginSequence opened ListDataFile
};
OpenSequence Open;

// --- small helpers -----------------------------------------------------------------------------

std::string DataFilePath() { return ListDirectory.ListDataFileName + ListDirectory.ListDataExtension; }
// A length of 0 in the directory entry is raised to 1, so the openings below never get a zero
// record length.
std::uint32_t ListRecordLength() {
  return static_cast<std::uint32_t>(std::max<int>(ListDirectory.CurrentEntry.RecordLength, 1));
}

// Opens the file just long enough to read its size. The size is 0 when the opening fails, and the
// file is closed even when reading the size fails.
bool HostFileBytes(std::string_view dos_path, std::uint64_t& size) {
  DosFile file;
  size = 0;
  if (OpenDosFile(dos_path, DosOpenMode::Read, file) != kDosOk) return false;
  const bool ok = DosFileSize(file, size) == kDosOk;
  (void)CloseDosFile(file);
  return ok;
}

// Judges the record in RecordBuffer. Without a selection hook a record passes when RecordIsActive
// says so, so hidden and deleted ones stay out.
bool PassesSelection() {
  return Sequence.SequenceHooks.RecordPassesSelection ? Sequence.SequenceHooks.RecordPassesSelection() : RecordIsActive();
}

// Without a hook there is no dialog to cancel, which counts as an accepted selection; false sends
// the caller back to the menu.
bool RunSelection() { return Sequence.SequenceHooks.RunSelectionDialog ? Sequence.SequenceHooks.RunSelectionDialog() : true; }

// False means the operator left with F10. An empty answer is still true, and AskPosition gives it
// a meaning of its own.
bool Prompt(std::string_view help, std::string_view text, int width, std::string& answer) {
  if (Sequence.SequenceHooks.PromptLine) return Sequence.SequenceHooks.PromptLine(help, text, width, {}, answer);
  std::uint8_t end_key = 0;
  answer = PromptLine(help, text, {}, width, InputClassForType(FieldTypeCode(FieldType::DigitsField)), end_key);
  return end_key != kKeyF10;
}

// The list's index slots that hold an index (first segment names a field),
// in slot order: choice k is slot IndexSlots()[k - 1].
std::vector<int> IndexSlots() {
  std::vector<int> slots;
  for (int slot = 0; slot < kIndexSlots; ++slot) {
    if (ListDirectory.CurrentEntry.IndexDefinitions[slot][0].FieldNumber != 0) slots.push_back(slot + 1);
  }
  return slots;
}

int IndexCount() { return static_cast<int>(IndexSlots().size()); }

std::string IndexFileName(int slot) { return ListDirectory.ListBasePath + ".ID" + std::to_string(slot); }

// Menu choices count the defined indexes without gaps, while slots may have gaps. With slots 1 and
// 3 in use, choice 2 gives slot 3; a choice outside the list gives 0, which callers must test
// before they use the slot as a subscript.
int IndexSlotOfChoice(int choice) {
  const std::vector<int> slots = IndexSlots();
  return choice >= 1 && choice <= static_cast<int>(slots.size()) ? slots[static_cast<std::size_t>(choice - 1)] : 0;
}

// The slot counts from 1 and must not be 0, since it is turned into an array subscript by
// subtracting 1. The key length comes from the slot's own segments, so the definitions in the
// directory entry have to match the index file.
bool OpenSequenceIndex(int slot, IndexFile& file) {
  const auto& segments = ListDirectory.CurrentEntry.IndexDefinitions[static_cast<std::size_t>(slot - 1)];
  const int key_length = DefinedKeyLength(segments);
  return OpenIndexFile(file, IndexFileName(slot), key_length, true) == IndexStatus::kOk;
}

// The texts of the list's index choices, from the record screen.
std::vector<std::string> IndexDescriptions(int width) {
  std::array<IndexKeyDefinition, 3> indexes{};
  for (int i = 0; i < kIndexSlots; ++i) {
    for (int j = 0; j < kSegmentsPerIndex; ++j) {
      indexes[i][j].field_number = ListDirectory.CurrentEntry.IndexDefinitions[i][j].FieldNumber;
      indexes[i][j].kind = ListDirectory.CurrentEntry.IndexDefinitions[i][j].SegmentKind;
    }
  }
  std::vector<std::string> choices = BuildRecordNumberChoices(Screens.RecordScreen, indexes, width);
  // With the record number entry gone, element k - 1 belongs to index choice k, which
  // SequenceMenuEntries and SequenceName rely on.
  if (!choices.empty()) choices.erase(choices.begin());  // "Record Number"
  return choices;
}

// The data file's header counts, from the open file or a short opening.
bool DataFileCounts(std::uint32_t& record_total, std::uint32_t& live) {
  // An open data file is asked directly and left open; otherwise the file is opened for the counts
  // alone and closed again. The total includes record 0, which is never delivered as a list
  // record.
  if (ListDatabase.ListDataFile.Open) {
    record_total = FileLength(ListDatabase.ListDataFile);
    live = LiveRecordCount(ListDatabase.ListDataFile);
    return true;
  }
  DataFile file;
  if (!OpenDataFile(file, DataFilePath(), ListRecordLength())) return false;
  record_total = FileLength(file);
  live = LiveRecordCount(file);
  CloseDataFile(file);
  return true;
}

bool EnsureDataFileOpen() {
  if (ListDatabase.ListDataFile.Open) return true;
  // The flag is set only when the file was opened here. EndSequence closes the data file by it, so
  // a file that the calling program had open already stays open after the walk.
  Open.DataFileOpened = OpenDataFile(ListDatabase.ListDataFile, DataFilePath(), ListRecordLength());
  return Open.DataFileOpened;
}

// Text helpers of the keys.
void ControlsBlank(std::string& text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  }
}

std::string CutOrPad(std::string text, std::size_t length) {
  text.resize(length, ' ');
  return text;
}

// The offset counts from 1. A start outside the buffer gives an empty string and a run over the
// end is cut, so the result can be shorter than asked; the key builder pads it afterwards.
std::string RecordBytes(int offset, int length) {
  if (offset < 1 || length <= 0) return {};
  const std::size_t from = static_cast<std::size_t>(offset - 1);
  if (from >= ListDatabase.RecordBuffer.size()) return {};
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(length), ListDatabase.RecordBuffer.size() - from);
  return std::string(reinterpret_cast<const char*>(ListDatabase.RecordBuffer.data() + from), count);
}

// A delivery address as it sorts: upper case; a first word with a digit or
// "-" (the house number) dropped, else "|" before a post-office box, which
// then sorts after every street.
std::string DeliveryAddressSortText(std::string text) {
  ControlsBlank(text);
  TrimRight(text);
  text = UpperCase(text);
  // The house number is tested before the box. "123 Main St" sorts as "MAIN ST", and "PO Box 12"
  // becomes "|PO BOX 12", which comes after the letters because "|" has a higher code. An address
  // that starts with a number never gets the bar, even when "BOX " follows.
  const std::string first = WordN(text, 1);
  if (first.find_first_of("0123456789-") != std::string::npos) return WordsFrom(text, 2, WordCount(text));
  if (text.find("BOX ") != std::string::npos) return "|" + text;
  return text;
}

// The full-year form of a packed header date, "YYYYMMDD"; blanks for none.
std::string FullDateOfPacked(std::uint16_t packed) {
  if (packed == 0) return std::string(kFullDateKeyLength, ' ');
  DateRecord date;
  DosDateToDate(packed, date);
  char text[16];
  // The remainders hold each part to its own width, so the text is eight characters even for an
  // odd date and fits the buffer. Year first, then month and day, makes text order the same as
  // date order.
  std::snprintf(text, sizeof text, "%04u%02u%02u", static_cast<unsigned>(date.Year) % 10000u,
                static_cast<unsigned>(date.Month) % 100u, static_cast<unsigned>(date.Day) % 100u);
  return text;
}

bool IsDatePseudoField(std::uint8_t type) {
  return type == FieldTypeCode(FieldType::AddedDateField) || type == FieldTypeCode(FieldType::ChangedDateField);
}

// The most positions a field may take on the ruler.
int FieldKeyLength(const DefinitionField& field) {
  const FieldType type = TypeOfField(field);
  if (type == FieldType::RecordNumberField) return kRecordNumberKeyLength;
  if (type == FieldType::LookUpField) return kLookupKeyLength;
  if (IsDatePseudoField(field.FieldType)) return kFullDateKeyLength;
  return std::max<int>(field.Length, 1);
}

void WriteSequenceRowText(int column, std::string_view text) {
  WriteOnPage(column, kSequenceNameRow, 14, 1, CenterString(text, kSequenceNameWidth, ' '));
}

// --- the range -----------------------------------------------------------------------------

// Asks a position until it lies in [low, count] or the operator leaves: the
// number, 0 for an empty answer, -1 for F10.
long AskPosition(std::string_view help, const std::string& text, long low, std::uint32_t count) {
  // The three kinds of answer must stay apart: a typed 0 is refused because low is at least 1, so
  // a returned 0 can only mean Return on an empty line. The message names the highest position
  // allowed before the question is put again.
  while (true) {
    std::string answer;
    if (!Prompt(help, text, 7, answer)) return -1;
    Trim(answer);
    if (answer.empty()) return 0;
    const long value = StrToLong(answer);
    if (value >= low && value <= static_cast<long>(count)) return value;
    ShowMessage(kRangeMessage, LongToStr(static_cast<long>(count)));
  }
}

// --- the user sort run ---------------------------------------------------------------------

enum class SortOutcome { Sorted, Cancelled, Retry };

// Carries the counts and the output file between the two callbacks of the sort, SendRecords and
// WriteSortFile, and back to RunUserSortOnce. FileError holds a DOS error of the files handled
// here, which the sort's own status need not show.
struct UserSortRun {
  std::uint32_t Start = 1;
  std::uint32_t End = 0;
  std::uint32_t Sent = 0;
  std::uint32_t Skipped = 0;
  std::uint32_t Written = 0;
  DosFile File;
  int FileError = 0;
  std::uint32_t KeyLength = 0;
};

// The key of the current record in the chosen sorted order.
std::string SortKeyOfRecord(std::uint32_t record_number) {
  // A ZIP code that does not give three digits leaves the prefix at 0, for which PostalDiscountKey
  // returns its no-key text. Such records are still sorted and written, not dropped.
  if (Sequence.PostalOrder != kNoPostalOrder) {
    const std::string zip = ZipCodeText(3);
    int prefix = 0;
    if (zip.size() == 3 && AllDigits(zip)) {
      prefix = static_cast<int>(StrToLong(zip));
    }
    return PostalDiscountKey(Sequence.ZipTables, Sequence.PostalOrder, prefix);
  }
  return UserSortKeyOfRecord(Sequence.UserSortKey, record_number);
}

// The sort's input step: reads the chosen range in record order, applies the selection and hands
// over each passing record as its number followed by its key. An unreadable data file is noted in
// FileError and the sort is aborted, so that it does not end as an empty but successful one.
void SendRecords(UserSortRun& run) {
  ShowStatusLine("Reading Records");
  if (!OpenRecordReader(DataFilePath(), ListRecordLength())) {
    run.FileError = kDosFileNotFound;
    AbortSort();
    return;
  }
  std::vector<std::uint8_t> record(kSortFileEntryBytes + run.KeyLength);
  const long total = static_cast<long>(run.End - run.Start + 1);
  long read = 0;
  for (std::uint32_t n = run.Start; n <= run.End && !RunFlags.RunCancelled; ++n) {
    if (!ReadRecordBuffered(n, ListDatabase.RecordBuffer)) break;
    // Has to be set before the selection is asked, because the selection judges the current record
    // by RecordBuffer and CurrentRecordNumber together.
    ListDatabase.CurrentRecordNumber = n;
    ++read;
    if (PassesSelection()) {
      PutU32(record, 0, n);
      // The key is brought to exactly KeyLength, since that many bytes are copied and the same
      // buffer serves all records; a shorter key would otherwise keep the tail of the one before.
      const std::string key = CutOrPad(SortKeyOfRecord(n), run.KeyLength);
      std::memcpy(record.data() + kSortFileEntryBytes, key.data(), run.KeyLength);
      // A refused record ends the reading. The reason is then found in the status the sort
      // returns, not here.
      if (!PutSortRecord(record.data())) break;
      ++run.Sent;
    } else {
      ++run.Skipped;
    }
    UpdateProgress(read, static_cast<long>(run.Skipped), total);
  }
  CloseRecordReader();
}

// The sort's output step: draws the records in order and writes only their first four bytes, the
// record number. The keys are not kept, since the order of the entries is all that the walk needs.
void WriteSortFile(UserSortRun& run) {
  // From here on the range counts entries of the sort file, no longer record numbers. If 80
  // records of the range 100 to 500 passed the selection, the range becomes 1 to 80.
  Sequence.RangeStart = 1;
  Sequence.RangeEnd = run.Sent;
  ShowStatusLine("Writing Reference File");
  std::vector<std::uint8_t> record(kSortFileEntryBytes + run.KeyLength);
  std::vector<std::uint8_t> block;
  block.reserve(64 * 1024);
  std::uint64_t offset = 0;
  // Writes the collected entries at the running offset and empties the block. After a failed write
  // nothing more is written, and the sort is aborted so that the loop below does not draw the rest
  // for nothing.
  const auto flush = [&] {
    if (block.empty() || run.FileError != 0) return;
    run.FileError = WriteDosFile(run.File, offset, block.data(), block.size());
    offset += block.size();
    block.clear();
    if (run.FileError != 0) AbortSort();
  };
  while (run.FileError == 0 && GetSortedRecord(record.data())) {
    block.insert(block.end(), record.begin(), record.begin() + kSortFileEntryBytes);
    ++run.Written;
    if (block.size() >= 64 * 1024) flush();
  }
  // The loop writes full 64K blocks of 16384 entries only; this writes the remainder, and for a
  // short list the whole file.
  flush();
  if (run.FileError == 0 && CurrentSortStatus() == SortStatus::kOk) ShowStatusLine("User Sort Complete");
}

// The drive of the work files: the header's sort drive, else the list's
// drive; when that lacks twice the need, the data drive with the most room
// among those that have it. 0 when none has.
char ChooseSortDrive(std::uint64_t need) {
  const char sort_drive = UpCaseChar(ListDirectory.DirHeader.SortDrive);
  const char first =
      sort_drive >= 'A' && sort_drive <= 'Z' ? sort_drive : UpCaseChar(ListDirectory.CurrentEntry.DataDrive);
  const auto room = [](char drive) { return DriveFreeBytes(drive); };
  // A negative room means the drive could not be asked, so it is tested before the cast to
  // unsigned. The preferred drive wins as soon as it has the need, even when another drive has
  // more; the caller passes the need already doubled.
  if (room(first) >= 0 && static_cast<std::uint64_t>(room(first)) >= need) return first;
  std::string candidates;
  for (char c : Config.DataDrives) {
    c = UpCaseChar(c);
    if (c >= 'A' && c <= 'Z') candidates += c;
  }
  // Without configured data drives the letters from C to the last hard disk of the header are
  // tried, or C alone when the header names none.
  if (candidates.empty()) {
    const char last = UpCaseChar(ListDirectory.DirHeader.LastHardDrive) >= 'C' &&
                              UpCaseChar(ListDirectory.DirHeader.LastHardDrive) <= 'Z'
                          ? UpCaseChar(ListDirectory.DirHeader.LastHardDrive)
                          : 'C';
    for (char c = 'C'; c <= last; ++c) candidates += c;
  }
  char best = 0;
  std::int64_t best_room = -1;
  for (char c : candidates) {
    const std::int64_t free_bytes = room(c);
    // Only a larger room replaces the best one, so of two drives with equal room the earlier
    // candidate is kept.
    if (free_bytes >= 0 && static_cast<std::uint64_t>(free_bytes) >= need && free_bytes > best_room) {
      best = c;
      best_room = free_bytes;
    }
  }
  return best;
}

// <drive>:\QVSORT, made when missing; the current directory when it can be
// neither made nor found.
std::string SortWorkDirectory(char drive) {
  const std::string directory = std::string(1, drive) + ":\\QVSORT";
  std::uint8_t attributes = 0;
  // The attribute test keeps a plain file of that name from being taken for the directory. In that
  // case the making fails too and the empty result stands for the current directory.
  if (GetDosAttributes(directory, attributes) == kDosOk && (attributes & kAttrDirectory) != 0) return directory;
  if (MakeDirectory(directory) == kDosOk) return directory;
  return {};
}

// Whether the sort may keep runs in expanded memory: the estimate found it
// usable, the header allows handles and enough of them are free.
bool SortMayUseEms(const SortEstimate& estimate, std::uint32_t count) {
  if (!estimate.EmsUsable || ListDirectory.DirHeader.EmsHandles <= 0 || estimate.RunCapacity == 0) return false;
  // Each run is counted as one handle, with four to spare. With 100000 records and a run capacity
  // of 1000 that is 104 handles, so a header limit of 128 with 20 in use still allows it. A
  // capacity of 0 was turned away above, before the division.
  const std::uint32_t runs_needed = count / estimate.RunCapacity + 4;
  if (runs_needed > kMostEmsRuns) return false;
  int in_use = 0;
  if (EmmGetHandleCount(in_use) != kEmmOk) return false;
  return ListDirectory.DirHeader.EmsHandles - in_use >= static_cast<int>(runs_needed);
}

// Makes the sort file from start to end: create it, ask the range, measure memory and disk, sort
// with the two callbacks. On Sorted the file stays and written holds its entries; on the other
// outcomes it is deleted. Cancelled also marks the sequence as cancelled, while Retry leaves the
// choice to the caller.
SortOutcome RunUserSortOnce(std::uint32_t& written) {
  written = 0;
  const std::string srt = SortOrderFileName();
  UserSortRun run;
  // At least 1, so that the sort never gets an empty key.
  run.KeyLength = static_cast<std::uint32_t>(std::max(Sequence.SortKeyLength, 1));
  if (OpenDosFile(srt, DosOpenMode::Create, run.File) != kDosOk) {
    ShowMessage(kSortFailedMessage, std::string(SortStatusText(SortStatus::kDiskIoError)));
    Sequence.SequenceChoice = kSequenceCancelled;
    return SortOutcome::Cancelled;
  }
  // The common way out once the sort file exists. It closes the file before deleting it, so a
  // half-made order cannot later be offered as a previous sort, and takes the progress display
  // down.
  const auto give_up = [&](SortOutcome outcome) {
    (void)CloseDosFile(run.File);
    (void)DeleteDosFile(srt);
    if (outcome == SortOutcome::Cancelled) Sequence.SequenceChoice = kSequenceCancelled;
    CloseProgress();
    return outcome;
  };

  // The range is one of record numbers: the sort file being made is not
  // the order yet.
  Sequence.UseSortFile = false;
  // With UseSortFile still on, CountRecordsInSequence would find the new file empty, try to delete
  // it and report 0 records.
  AskRecordRange();
  Sequence.UseSortFile = true;
  run.Start = std::max<std::uint32_t>(Sequence.RangeStart, 1);
  run.End = Sequence.RangeEnd;
  // Happens for a list without records, where the range is 1 to 0. The test must come before the
  // count below, whose unsigned subtraction would otherwise wrap once the two are further apart.
  if (run.End < run.Start) {
    const char answer = ShowMessage(kNothingSelectedMessage);
    Sequence.UseSortFile = false;
    return give_up(answer == 'Y' ? SortOutcome::Retry : SortOutcome::Cancelled);
  }
  const std::uint32_t count = run.End - run.Start + 1;
  OpenProgress("Sort / Select Progress Display", static_cast<long>(count));

  // Work space: the largest free block less a reserve, expanded memory only
  // where the header allows it, a work drive with twice the disk need.
  const std::uint64_t saved_limit = ExternalSort.SortMemoryLimit;
  const bool saved_ems = ExternalSort.SortEmsAllowed;
  const std::int64_t largest = MaxAvail() - kSortMemoryReserve;
  // The limit is only ever lowered: the smaller of the caller's limit and the free block less the
  // reserve, and 0 when the reserve is larger than the block.
  ExternalSort.SortMemoryLimit =
      std::min<std::uint64_t>(saved_limit, largest > 0 ? static_cast<std::uint64_t>(largest) : 0);
  const std::uint32_t record_length = kSortFileEntryBytes + run.KeyLength;
  // The first estimate tells whether expanded memory is usable and how large a run is, which
  // SortMayUseEms needs. When expanded memory is then ruled out, the estimate is taken again, so
  // that the choice between memory and disk does not count on it.
  SortEstimate estimate = EstimateSortMemory(count, record_length);
  ExternalSort.SortEmsAllowed = saved_ems && SortMayUseEms(estimate, count);
  if (!ExternalSort.SortEmsAllowed) estimate = EstimateSortMemory(count, record_length);
  const auto restore = [&] {
    ExternalSort.SortMemoryLimit = saved_limit;
    ExternalSort.SortEmsAllowed = saved_ems;
  };

  std::string directory;
  if (!estimate.InMemory) {
    const char drive = ChooseSortDrive(2 * estimate.DiskBytesNeeded);
    if (drive == 0) {
      restore();
      ShowMessage(kSortFailedMessage, "Insufficient Disk Space For Sort");
      return give_up(SortOutcome::Cancelled);
    }
    directory = SortWorkDirectory(drive);
  }
  if (estimate.InMemory) {
    ShowStatusLine("Using Conventional Memory For Sort");
  } else if (ExternalSort.SortEmsAllowed && estimate.EmsPages > 0) {
    ShowStatusLine("Using EMS Memory For Sort");
  } else {
    ShowStatusLine("Performing Sort On Disk: " + (directory.empty() ? std::string(".") : directory));
  }

  // The comparison starts behind the 4-byte record number, at the key. The count is the size of
  // the range and thus the most that can arrive, since the selection may hold records back.
  const SortStatus status = SortRecordsByKey(
      count, record_length, directory, SortKeyOrder{kSortFileEntryBytes, run.KeyLength, Sequence.Descending},
      [&] { SendRecords(run); }, [&] { WriteSortFile(run); });
  restore();

  // Both results are needed: the sort may report success although the data file or the sort file
  // failed. A FileError is shown as a disk error with its own DOS code, which goes before the code
  // of the sort.
  if (status != SortStatus::kOk || run.FileError != 0) {
    std::string text(SortStatusText(status == SortStatus::kOk || run.FileError != 0 ? SortStatus::kDiskIoError
                                                                                     : status));
    const int dos_error = run.FileError != 0 ? run.FileError : ExternalSort.SortDosError;
    if (dos_error != 0) text += " " + std::to_string(dos_error);
    ShowMessage(kSortFailedMessage, text);
    DeleteSortTempFiles(directory);
    return give_up(SortOutcome::Cancelled);
  }
  // The sort went well but no record passed the selection. The operator may choose again, and
  // UseSortFile is switched off because the empty file is deleted.
  if (run.Sent == 0) {
    Sequence.UseSortFile = false;
    return give_up(ShowMessage(kNothingSelectedMessage) == 'Y' ? SortOutcome::Retry : SortOutcome::Cancelled);
  }
  (void)CloseDosFile(run.File);
  CloseProgress();
  written = run.Written;
  return SortOutcome::Sorted;
}

// --- the menu -----------------------------------------------------------------------------

enum class MenuItem { Record, Index, User, Postal };

struct SequenceMenuEntry {
  MenuItem Item;
  int Choice;  // SequenceChoice it gives
  std::string Text;
};

// Builds the menu together with the number each row stands for. With two indexes, 1 and 2 are the
// indexes, 3 the user key and 4 the postal order, which appears only when the record screen has a
// ZIP code field. TakeBatchChoice counts in the same way, so the two must change together.
std::vector<SequenceMenuEntry> SequenceMenuEntries() {
  std::vector<SequenceMenuEntry> entries{{MenuItem::Record, kRecordNumberChoice, "Record Number Sequence"}};
  const std::vector<std::string> descriptions = IndexDescriptions(30);
  const int n = IndexCount();
  for (int k = 1; k <= n; ++k) {
    const std::string description =
        static_cast<std::size_t>(k - 1) < descriptions.size() ? descriptions[k - 1] : "Index " + std::to_string(k);
    entries.push_back({MenuItem::Index, k, description + " Sequence"});
  }
  entries.push_back({MenuItem::User, n + 1, "User Defined Sequence"});
  if (FindFieldByKind(Screens.RecordScreen.FieldRing, FieldTypeCode(FieldType::ZipCodeField)) != nullptr) {
    entries.push_back({MenuItem::Postal, n + 2, "Postal Discount Order"});
  }
  return entries;
}

// Runs at the start of each choice, so an earlier sort file is gone once the menu appears. It also
// undoes what a broken-off choice had set, which lets TakeMenuChoice return for another round
// without cleaning up.
void ClearSortFileChoice() {
  (void)DeleteDosFile(SortOrderFileName());
  Sequence.UseSortFile = false;
  Sequence.SequenceByIndex = false;
  Sequence.PostalOrder = kNoPostalOrder;
  Sequence.Descending = false;
}

void ChoosePostalKey() {
  Sequence.UseSortFile = true;
  Sequence.SortKeyLength = kPostalKeyLength;
  if (PostalFields.ZipField == nullptr) {
    PostalFields.ZipField = FindFieldByKind(Screens.RecordScreen.FieldRing, FieldTypeCode(FieldType::ZipCodeField));
  }
  // The result may be ignored: without the tables PostalDiscountKey treats each code as 0 and
  // orders by the ZIP prefix itself.
  if (!Sequence.ZipTables.Loaded) (void)LoadZipTranslationTables(false);
}

enum class StepResult { Done, Retry };

// Runs the choice made: index, record order or a sort, with the selection
// dialog and the range.
StepResult RunChosenSequence(MenuItem item) {
  if (item == MenuItem::Index) {
    const int slot = IndexSlotOfChoice(Sequence.SequenceChoice);
    // Opened only to learn whether the index file is there before the operator fills in the
    // selection and range. BeginSequence opens the index again for the walk.
    IndexFile probe;
    if (slot == 0 || !OpenSequenceIndex(slot, probe)) {
      ShowMessage(kMissingFileMessage, "ID");
      return StepResult::Retry;
    }
    const bool selected = RunSelection();
    if (selected) AskRecordRange();
    (void)CloseIndexFile(probe);
    return selected ? StepResult::Done : StepResult::Retry;
  }
  if (!RunSelection()) return StepResult::Retry;
  if (item == MenuItem::Record) {
    AskRecordRange();
    return StepResult::Done;
  }
  std::uint32_t written = 0;
  // A cancelled sort counts as Done here: SequenceChoice already says cancelled, and Retry would
  // bring the menu up again.
  return RunUserSortOnce(written) == SortOutcome::Retry ? StepResult::Retry : StepResult::Done;
}

// A batch run: the SORT parameter stands for the menu. False when the step
// cannot run (the sequence is cancelled).
bool TakeBatchChoice(MenuItem& item) {
  std::string text = Batch.SortParam;
  Trim(text);
  text = UpperCase(text);
  ClearSortFileChoice();
  const int n = IndexCount();
  if (text == "SCF" || text == "BMC") {
    item = MenuItem::Postal;
    Sequence.PostalOrder = text == "SCF" ? kScfOrder : kBmcOrder;
    Sequence.SequenceChoice = n + 2;
    ChoosePostalKey();
    return true;
  }
  const long value = StrToLong(text);
  // A minus sign asks for descending order. With two indexes, -2 walks the second index backwards
  // and 3 means the user key.
  Sequence.Descending = value < 0;
  long choice = value < 0 ? -value : value;
  if (choice > n + 2) {
    BatchError(true, "SORT=" + text + " Is Not A Sequence");
    return false;
  }
  // As a number, the place of the postal order means record number order; the postal orders are
  // reached by SCF or BMC only. With two indexes, SORT=4 therefore reads by record number and
  // SORT=5 is refused.
  if (choice == n + 2) choice = kRecordNumberChoice;
  Sequence.SequenceChoice = static_cast<int>(choice);
  if (choice == kRecordNumberChoice) {
    item = MenuItem::Record;
    // Takes back what a minus sign may have set, since record number order runs upwards only.
    Sequence.Descending = false;
  } else if (choice <= n) {
    item = MenuItem::Index;
    Sequence.SequenceByIndex = true;
  } else {
    item = MenuItem::User;
    // No key can be drawn on the screen in a batch run, so the key must have been defined before.
    if (Sequence.UserSortKey.SegmentCount == 0) {
      BatchError(true, "SORT=" + text + " Needs A Defined Sort Key");
      return false;
    }
    Sequence.UseSortFile = true;
    Sequence.SortKeyLength = Sequence.UserSortKey.KeyLength;
  }
  return true;
}

// The operator's menu; false when the operator left the dialog.
bool TakeMenuChoice(bool distribution_report, MenuItem& item, bool& again) {
  // Two results work together: false means the operator confirmed leaving, while true with again
  // set means that nothing was chosen and the menu is to be shown once more.
  again = false;
  ClearSortFileChoice();
  const std::vector<SequenceMenuEntry> entries = SequenceMenuEntries();
  std::size_t width = 24;
  for (const SequenceMenuEntry& entry : entries) width = std::max(width, entry.Text.size() + 2);
  // The popup gets one string cut into pieces of equal width, the first being the title. Padding
  // each text to the width keeps the rows apart, and row 1 is the first entry behind the title.
  std::string items = PadRight("Specify Sequence", static_cast<int>(width), ' ');
  for (const SequenceMenuEntry& entry : entries) items += PadRight(entry.Text, static_cast<int>(width), ' ');
  Windows.HelpTopicName = "SORT TYPE";
  const int row = ChooseFromPopup(items, static_cast<int>(width), 1);
  if (row == 0) {
    if (ShowMessage(kLeaveMessage, "Sort") == 'Y') return false;
    again = true;
    return true;
  }
  const SequenceMenuEntry& entry = entries[static_cast<std::size_t>(row - 1)];
  item = entry.Item;
  // A distribution report does not accept record number order; the beep is the only answer and the
  // menu returns.
  if (item == MenuItem::Record && distribution_report) {
    ShortBeep();
    again = true;
    return true;
  }
  if (item != MenuItem::Record) {
    const int direction = ChooseFromScreenMenu(kDirectionScreen);
    if (direction != 1 && direction != 2) {
      again = true;
      return true;
    }
    Sequence.Descending = direction == 2;
  }
  if (item == MenuItem::Postal) {
    const int order = ChooseFromPopup(PopupText("Discount Order", 15, {"SCF Order", "BMC Order"}), 15, 1);
    if (order == 0) {
      again = true;
      return true;
    }
    Sequence.PostalOrder = order == 1 ? kScfOrder : kBmcOrder;
    ChoosePostalKey();
  } else if (item == MenuItem::User) {
    if (!DefineUserSortKey()) {
      again = true;
      return true;
    }
    Sequence.UseSortFile = true;
    Sequence.SortKeyLength = Sequence.UserSortKey.KeyLength;
  }
  Sequence.SequenceByIndex = item == MenuItem::Index;
  Sequence.SequenceChoice = entry.Choice;
  return true;
}

// --- the user sort key screen --------------------------------------------------------------

constexpr std::string_view kRuler = "                  ----5----10---15---20---25---30---35---+";
// Must be as long as the blanks that open kRuler, so that the first key position stands under the
// first mark. DrawKeyWindow also works out the column of the highlighted run from this length.
constexpr std::string_view kKeyLinePrefix = " Sort Field(s)   >";

std::string FieldLabelOf(const DefinitionHeader& screen, const DefinitionField* field) {
  std::string label = ScreenFieldLabel(screen, FieldIndexInRing(screen.FieldRing, field));
  if (label.size() > kSortFieldLabelLength) label.resize(kSortFieldLabelLength);
  return label;
}

// The 40 positions as the key line shows them: each run the field's label
// (cut or filled with "-"), free positions as dots.
std::string KeyLineText(const SortKeyPositions& positions, const DefinitionHeader& screen) {
  // A run is a stretch of positions that hold the same field pointer. A field labelled CITY over
  // positions 1 to 10 shows as CITY and six dashes, followed by dots for what is free. Two runs of
  // one field that touch are shown as one.
  std::string line(kSortKeyPositions, '.');
  for (int i = 0; i < kSortKeyPositions;) {
    const DefinitionField* field = positions[static_cast<std::size_t>(i)];
    int end = i;
    while (end < kSortKeyPositions && positions[static_cast<std::size_t>(end)] == field) ++end;
    if (field != nullptr) {
      const std::string label = PadRight(FieldLabelOf(screen, field), end - i, '-');
      std::copy(label.begin(), label.end(), line.begin() + i);
    }
    i = end;
  }
  return line;
}

// Puts the field over [start, start + length) (from 1); a field whose
// positions are partly overwritten loses the rest of its run.
void PlaceField(SortKeyPositions& positions, const DefinitionField* field, int start, int length) {
  // The loss is complete: with one field on 1 to 10 and another placed on 8 to 12, positions 1 to
  // 7 become free as well. Other runs of the same field are left alone, so a field may stand in
  // the key twice.
  for (int p = start; p < start + length && p <= kSortKeyPositions; ++p) {
    const DefinitionField* old = positions[static_cast<std::size_t>(p - 1)];
    if (old == nullptr || old == field) continue;
    for (const DefinitionField*& slot : positions) {
      if (slot == old) slot = nullptr;
    }
  }
  for (int p = start; p < start + length && p <= kSortKeyPositions; ++p) positions[static_cast<std::size_t>(p - 1)] = field;
}

// Screen refers to the list's own record screen, and Positions points into its field ring. The
// positions are therefore usable only as long as those fields exist.
struct KeyScreen {
  DefinitionHeader& Screen;
  DefinitionHeader Window;
  SortKeyPositions Positions{};
};

void DrawKeyWindow(KeyScreen& ks, int mark_start = 0, int mark_length = 0) {
  const int left = ks.Window.Left;
  const int top = ks.Window.Top;
  WriteOnPage(left, top, ks.Window.TextColor, ks.Window.TextBackground, kRuler);
  WriteOnPage(left, top + 1, ks.Window.TextColor, ks.Window.TextBackground,
              std::string(kKeyLinePrefix) + KeyLineText(ks.Positions, ks.Screen));
  if (mark_length > 0) {
    const int column = left + static_cast<int>(kKeyLinePrefix.size()) + mark_start - 1;
    // The mark is cut at the last key position, so it cannot run past the ruler.
    const int shown = std::min(mark_length, kSortKeyPositions - mark_start + 1);
    WriteOnPage(column, top + 1, Screens.HighlightColor, Screens.HighlightBackground,
                std::string(static_cast<std::size_t>(shown), '\xDB'));
  }
}

void DrawFieldBar(const DefinitionHeader& screen, const DefinitionField* field, bool highlighted) {
  if (field == nullptr) return;
  const int column = screen.Left + field->Column - 1;
  const int row = screen.Top + field->Row - 1;
  const int width = std::max<int>(TypeOfField(*field) == FieldType::LookUpField ? kLookupKeyLength : field->Length, 1);
  WriteOnPage(column, row, highlighted ? Screens.HighlightColor : screen.TextColor,
              highlighted ? Screens.HighlightBackground : screen.TextBackground,
              std::string(static_cast<std::size_t>(std::min(width, 78)), highlighted ? '\xB1' : '\xB0'));
}

// Tests the last key read by WaitForKey; an ordinary character with the same code does not match.
bool IsKey(std::uint8_t code) { return Keyboard.KeyEvent.Extended && Keyboard.KeyEvent.code == code; }

// Placement of one field: the run moves and changes length until Return
// places it or F10 leaves.
void PlaceFieldInteractively(KeyScreen& ks, const DefinitionField* field) {
  const int most = std::min(FieldKeyLength(*field), kSortKeyPositions);
  // The run starts at the first free position, or at 1 when none is free, and is at first as long
  // as the field and the line allow. For a field of 30 with 21 as the first free position that is
  // 20. Later positions may be taken already; Return then overwrites them.
  int start = 1;
  while (start <= kSortKeyPositions && ks.Positions[static_cast<std::size_t>(start - 1)] != nullptr) ++start;
  if (start > kSortKeyPositions) start = 1;
  int length = std::min(most, kSortKeyPositions - start + 1);
  const std::string saved_help = Windows.HelpTopicName;
  Windows.HelpTopicName = "MOVE SORT INDEX";
  while (true) {
    DrawKeyWindow(ks, start, length);
    ShowStatusLine("F1 Help  F10 Remove  \x1B \x1A Move  DEL=Shorten  INS=Increase  " + std::string(kReturnGlyph) +
                   " Accept   Sort Field Length: " + std::to_string(length));
    WaitForKey();
    if (IsKey(kKeyLeft)) {
      start = std::max(1, start - 1);
    } else if (IsKey(kKeyRight)) {
      // Moves only while the position just behind the run is still on the line, so the end never
      // passes the last position. The same test limits the lengthening below.
      if (start + length <= kSortKeyPositions) ++start;
    } else if (IsKey(kKeyDel)) {
      length = std::max(1, length - 1);
    } else if (IsKey(kKeyIns)) {
      if (length < most && start + length <= kSortKeyPositions) ++length;
    } else if (IsKey(kKeyCtrlY)) {
      // Clears the whole key at once and not just this run; the placement goes on, and F10
      // afterwards does not bring the old fields back.
      ks.Positions.fill(nullptr);
    } else if (IsKey(kKeyReturn)) {
      PlaceField(ks.Positions, field, start, length);
      break;
    } else if (IsKey(kKeyF10)) {
      break;
    } else if (IsKey(kKeyF1)) {
      ShowContextHelp();
    }
  }
  Windows.HelpTopicName = saved_help;
  DrawKeyWindow(ks);
}

}  // namespace

// --- the user sort key ---------------------------------------------------------------------------

SortKeyDefinition BuildSortKeySegments(const SortKeyPositions& positions, const DefinitionHeader& screen) {
  // Turns the runs on the ruler into key segments packed one behind the other. Free positions do
  // not enter the key: a run on 1 to 10 and one on 15 to 19 give key positions 1 and 11 and a key
  // of 15. Runs beyond the most segments are dropped.
  SortKeyDefinition key;
  int position = 1;
  for (int i = 0; i < kSortKeyPositions && key.SegmentCount < kMostSortSegments;) {
    const DefinitionField* field = positions[static_cast<std::size_t>(i)];
    int end = i;
    while (end < kSortKeyPositions && positions[static_cast<std::size_t>(end)] == field) ++end;
    if (field != nullptr) {
      int length = end - i;
      // Touching runs of one field were read as a single run, which can be longer than the field;
      // the cut keeps the segment within it.
      if (!IsDatePseudoField(field->FieldType)) length = std::min(length, FieldKeyLength(*field));
      if (TypeOfField(*field) == FieldType::DateField) length += 2;  // the year's century
      SortKeySegment& segment = key.Segments[static_cast<std::size_t>(key.SegmentCount++)];
      segment.FieldLabel = FieldLabelOf(screen, field);
      segment.KeyPosition = static_cast<std::uint8_t>(position);
      segment.RecordOffset = field->RecordOffset;
      segment.Length = static_cast<std::uint8_t>(length);
      segment.FieldType = field->FieldType;
      segment.FieldLength = field->Length;
      position += length;
    }
    i = end;
  }
  key.KeyLength = position - 1;
  return key;
}

std::string UserSortKeyOfRecord(const SortKeyDefinition& key, std::uint32_t record_number) {
  // Builds the key from RecordBuffer, which must hold the record whose number is passed. It starts
  // as blanks of the full length, and each segment is laid over its own place, so keys of
  // different records line up.
  std::string result(static_cast<std::size_t>(std::max(key.KeyLength, 0)), ' ');
  const ListRecordHeader header = DecodeListRecordHeader(ListDatabase.RecordBuffer);
  for (int s = 0; s < key.SegmentCount; ++s) {
    const SortKeySegment& segment = key.Segments[static_cast<std::size_t>(s)];
    const std::size_t length = segment.Length;
    std::string value;
    const FieldType type = FieldTypeFromCode(segment.FieldType);
    if (type == FieldType::RecordNumberField) {
      value = IntToStrWidth(static_cast<int>(std::min<std::uint32_t>(record_number, INT32_MAX)),
                            static_cast<int>(length));
    } else if (type == FieldType::AddedDateField || type == FieldType::ChangedDateField) {
      value = FullDateOfPacked(type == FieldType::AddedDateField ? header.AddedDate : header.ChangedDate);
    } else if (type == FieldType::DeliveryAddressField) {
      // The whole field is read and cut only afterwards, because the house number falls away
      // first. For 10 positions of "12345 MAIN STREET" this gives "MAIN STREE"; cutting first
      // would leave just "MAIN".
      value = DeliveryAddressSortText(RecordBytes(segment.RecordOffset, segment.FieldLength));
    } else if (type == FieldType::DateField) {
      // Read whole as well, so that the century is put in front before the text is cut to the
      // segment. A segment shortened on the ruler then loses the day first and not the year.
      value = ExpandYymmdd(RecordBytes(segment.RecordOffset, segment.FieldLength));
    } else {
      value = RecordBytes(segment.RecordOffset, static_cast<int>(length));
    }
    value = CutOrPad(std::move(value), length);
    ControlsBlank(value);
    const std::size_t at = static_cast<std::size_t>(std::max(segment.KeyPosition - 1, 0));
    // As many characters are put in as are taken out, so the key keeps its length even when a
    // segment reaches past the end.
    if (at < result.size()) result.replace(at, std::min(length, result.size() - at), value.substr(0, result.size() - at));
  }
  ControlsBlank(result);
  // Upper case throughout makes the order independent of how the text was typed.
  return UpperCase(result);
}

// --- the ZIP translation tables ---------------------------------------------------------------

int ScfCodeOfPrefix(const ZipTranslationTables& tables, int prefix) {
  // The SCF table starts with prefix 1 and the BMC table below with prefix 0. Prefix 606 is thus
  // element 605 here and element 606 there; a prefix outside the table gives -1.
  if (prefix < 1 || prefix > static_cast<int>(kPrefixTableEntries)) return -1;
  return tables.Scf[static_cast<std::size_t>(prefix - 1)];
}

int BmcCodeOfPrefix(const ZipTranslationTables& tables, int prefix) {
  if (prefix < 0 || prefix >= static_cast<int>(kPrefixTableEntries)) return -1;
  return tables.Bmc[static_cast<std::size_t>(prefix)];
}

bool DecodeZipTranslationTable(std::string_view bytes, ZipTranslationTable& table) {
  // A file that is too short is refused and the table left as it was; bytes beyond the expected
  // length are ignored.
  if (bytes.size() < kPrefixTableBytes) return false;
  const ConstBytes raw(reinterpret_cast<const std::uint8_t*>(bytes.data()), kPrefixTableBytes);
  for (std::size_t i = 0; i < kPrefixTableEntries; ++i) table[i] = GetI16(raw, 2 * i);
  return true;
}

bool LoadZipTranslationTables(bool with_counts) {
  const std::int64_t need = with_counts ? kZipTablesMemory : static_cast<std::int64_t>(2 * kPrefixTableBytes);
  // Too little memory gives a message and leaves tables loaded earlier in use. The need is rounded
  // up to whole K and the free memory down, so 12060 bytes are shown as 12K.
  if (MaxAvail() < need) {
    ShowMessage(kMemoryMessage, "SCF/BMC reports need " + IntToStrWidth(static_cast<int>((need + 1023) / 1024), 3) +
                                    "K you have " + IntToStrWidth(static_cast<int>(MaxAvail() / 1024), 3) + "K");
    return Sequence.ZipTables.Loaded;
  }
  std::string scf_bytes;
  std::string bmc_bytes;
  ZipTranslationTables tables;
  tables.Loaded = ReadWholeDosFile(kScfTranslationFile, scf_bytes) == kDosOk &&
                  ReadWholeDosFile(kBmcTranslationFile, bmc_bytes) == kDosOk &&
                  DecodeZipTranslationTable(scf_bytes, tables.Scf) && DecodeZipTranslationTable(bmc_bytes, tables.Bmc);
  // The files are decoded into a local copy and taken over only when both are whole, so a failed
  // load cannot leave one new and one old table. The result can then still be true because of an
  // earlier load.
  if (tables.Loaded) Sequence.ZipTables = tables;
  // The totals start again from zero even when the files could not be read.
  if (with_counts) {
    Sequence.ScfDestinationTotals.assign(kScfCountRows, DestinationCountRow{});
    Sequence.BmcDestinationTotals.assign(kBmcCountRows, DestinationCountRow{});
  }
  return Sequence.ZipTables.Loaded;
}

std::string PostalDiscountKey(const ZipTranslationTables& tables, std::uint8_t order, int prefix) {
  constexpr std::string_view kNoKey = ":::";
  // The BMC order accepts one prefix less, 1 to 998 against 1 to 999 for the SCF order. A prefix
  // outside gets the no-key text, as does a code that does not fit three digits.
  const bool in_table = order == kScfOrder ? prefix > 0 && prefix < 1000 : prefix > 0 && prefix < 999;
  if (!in_table) return std::string(kNoKey);
  int code = 0;
  if (tables.Loaded) code = order == kScfOrder ? ScfCodeOfPrefix(tables, prefix) : BmcCodeOfPrefix(tables, prefix);
  if (code < 0 || code > 999) return std::string(kNoKey);
  // Prefixes with the same code get the same key and so come out together.
  if (code != 0) return IntToStrWidth(code, 3);
  std::string key = IntToStrWidth(prefix, 3);
  // A code of 0, also used while no tables are loaded, orders by the prefix itself. Raising the
  // first character by 10 sets these records apart: 123 becomes ";23", which sorts after the keys
  // that begin with a digit.
  key[0] = static_cast<char>(key[0] + 10);
  return key;
}

// --- the seams' defaults ---------------------------------------------------------------------------

bool RecordIsActive() {
  // In a dBASE list the first byte of a record is its deletion mark, "*" for deleted. Other lists
  // carry the status in the record header.
  if (ListDirectory.CurrentEntry.DbaseList != 0) return ListDatabase.RecordBuffer[0] != '*';
  return DecodeListRecordHeader(ListDatabase.RecordBuffer).RecordStatus == kRecordActive;
}

// --- the interfaces ------------------------------------------------------------------------------------

void ResetSequence() {
  Sequence.SequenceChoice = kRecordNumberChoice;
  Sequence.SequenceByIndex = false;
  Sequence.UseSortFile = false;
  Sequence.Descending = false;
  Sequence.PostalOrder = kNoPostalOrder;
  Sequence.PresortOrder = false;
  Sequence.RangeStart = 1;
  // With the start at 1 this is an empty range for index and record number order, so a range must
  // be set before such a walk. For a sort file an end of 0 means no limit.
  Sequence.RangeEnd = 0;
}

std::string SortOrderFileName() { return ListDirectory.ListBasePath + std::string(kSortOrderExtension); }

void OfferPreviousSort(std::string_view name) {
  const int function = ListDirectory.CurrentEntry.FunctionCode;
  // Functions 5 to 8 and batch runs return before anything is changed, so the sequence and an
  // existing sort file stay as they are.
  if ((function >= kFirstPresortFunction && function <= kLastPresortFunction) || RunFlags.BatchRunActive) return;
  Sequence.UseSortFile = false;
  const std::string srt = SortOrderFileName();
  if (!DosFileExists(srt)) return;
  if (ShowMessage(kPreviousSortMessage, name) == 'Y') {
    Sequence.SequenceChoice = kPreviousSortChoice;
    // Must be set before the count is taken, since CountRecordsInSequence looks at the sort file
    // only with this flag on.
    Sequence.UseSortFile = true;
    Sequence.SequenceByIndex = false;
    Sequence.RangeStart = 1;
    Sequence.RangeEnd = CountRecordsInSequence();
  } else {
    (void)DeleteDosFile(srt);
    Sequence.SequenceChoice = kRecordNumberChoice;
    Sequence.SequenceByIndex = false;
  }
}

std::uint32_t CountRecordsInSequence() {
  std::uint64_t bytes = 0;
  if (Sequence.PresortOrder && Sequence.UseSortFile) {
    return HostFileBytes(ListDirectory.ListBasePath + std::string(kPackPointerExtension), bytes)
               ? static_cast<std::uint32_t>(bytes / kPackPointerBytes)
               : 0;
  }
  if (Sequence.UseSortFile) {
    const std::string srt = SortOrderFileName();
    if (!HostFileBytes(srt, bytes)) {
      // A sort file that cannot be read is given up and the count falls through to the data file.
      // An empty one is also deleted, but there the answer is 0.
      Sequence.UseSortFile = false;
    } else if (bytes / kSortFileEntryBytes == 0) {
      (void)DeleteDosFile(srt);
      Sequence.UseSortFile = false;
      return 0;
    } else {
      return static_cast<std::uint32_t>(bytes / kSortFileEntryBytes);
    }
  }
  std::uint32_t record_total = 0;
  std::uint32_t live = 0;
  if (!DataFileCounts(record_total, live)) return 0;
  if (Sequence.SequenceByIndex) {
    const std::uint32_t hidden = ListDirectory.CurrentEntry.HiddenCount.Value();
    // The comparison keeps the unsigned difference from wrapping when the hidden count is larger
    // than the live one.
    return live > hidden ? live - hidden : 0;
  }
  // Positions in this order are record numbers, so deleted records count too. Record 0 does not: a
  // file length of 501 gives positions 1 to 500.
  return record_total > 0 ? record_total - 1 : 0;
}

void RangeFromBatchText(std::string_view text, std::uint32_t count, std::uint32_t& start, std::uint32_t& end) {
  std::string range(text);
  Trim(range);
  // Whatever cannot be used falls back to the whole list without a message. With 500 records,
  // "100-200" is taken as it stands, "100" and "100-900" both run from 100 to 500, and "600-700"
  // gives 1 to 500.
  start = 1;
  end = count;
  if (UpperCase(range) == "ALL" || range.empty()) return;
  const std::size_t dash = range.find('-');
  const long first = StrToLong(range.substr(0, dash));
  if (first < 1 || first > static_cast<long>(count)) return;
  start = static_cast<std::uint32_t>(first);
  if (dash == std::string::npos) return;
  std::string rest = range.substr(dash + 1);
  Trim(rest);
  if (rest.empty()) return;
  const long last = StrToLong(rest);
  if (last >= static_cast<long>(start) && last <= static_cast<long>(count)) end = static_cast<std::uint32_t>(last);
}

void AskRecordRange() {
  const std::uint32_t count = CountRecordsInSequence();
  // The whole sequence is set first and the answers only narrow it, so leaving the first question
  // keeps everything.
  Sequence.RangeStart = 1;
  Sequence.RangeEnd = count;
  if (RunFlags.BatchRunActive) {
    RangeFromBatchText(Batch.RangeParam, count, Sequence.RangeStart, Sequence.RangeEnd);
    return;
  }
  const std::string count_text = LongToStr(static_cast<long>(count));
  const long start = AskPosition("START NUMBER",
                                 "Enter Start Position (1-" + count_text + " Or Press " + std::string(kReturnGlyph) +
                                     " for Entire List)",
                                 1, count);
  if (start <= 0) return;
  Sequence.RangeStart = static_cast<std::uint32_t>(start);
  const long end = AskPosition("ENDING NUMBER",
                               "Enter End Position (" + LongToStr(start) + "-" + count_text + " Or Press " +
                                   std::string(kReturnGlyph) + " to Read To End)",
                               start, count);
  // F10 at the second question drops the start given before as well, while an empty answer keeps
  // it and reads to the end.
  if (end < 0) {
    Sequence.RangeStart = 1;
    return;
  }
  if (end > 0) Sequence.RangeEnd = static_cast<std::uint32_t>(end);
}

void ChooseProcessingSequence(bool distribution_report) {
  while (true) {
    MenuItem item = MenuItem::Record;
    if (RunFlags.BatchRunActive) {
      if (!TakeBatchChoice(item)) {
        Sequence.SequenceChoice = kSequenceCancelled;
        return;
      }
    } else {
      bool again = false;
      if (!TakeMenuChoice(distribution_report, item, again)) {
        Sequence.SequenceChoice = kSequenceCancelled;
        // Only the operator's leaving cancels the whole run; a batch step that cannot run marks
        // just its sequence as cancelled.
        RunFlags.RunCancelled = true;
        return;
      }
      if (again) continue;
    }
    const StepResult result = RunChosenSequence(item);
    if (result == StepResult::Done) break;
    // A batch script would make the same choice again without end, so a retry cancels the step
    // instead.
    if (RunFlags.BatchRunActive) {
      Sequence.SequenceChoice = kSequenceCancelled;
      return;
    }
  }
  // The loop also ends after a cancelled sort, hence the test before the sequence is noted as
  // chosen.
  if (Sequence.SequenceChoice != kSequenceCancelled) Config.SequenceChosen = true;
}

bool BeginSequence() {
  // Closes what an earlier walk left open, so a sequence can be begun again without an EndSequence
  // between.
  EndSequence();
  if (Sequence.SequenceHooks.BeginSelectionCounts) Sequence.SequenceHooks.BeginSelectionCounts();
  ListDatabase.CurrentRecordNumber = 0;
  if (Sequence.PresortOrder) return true;
  if (Sequence.UseSortFile) {
    if (!EnsureDataFileOpen()) return false;
    std::uint64_t bytes = 0;
    if (OpenDosFile(SortOrderFileName(), DosOpenMode::Read, Open.SortFile) != kDosOk ||
        DosFileSize(Open.SortFile, bytes) != kDosOk) {
      EndSequence();
      return false;
    }
    // The division ignores an incomplete entry at the end of the file.
    Open.SortEntries = static_cast<std::uint32_t>(bytes / kSortFileEntryBytes);
    // The block that holds entry RangeStart, so that it comes first.
    Open.NextSortEntry = std::max<std::uint32_t>(Sequence.RangeStart, 1) - 1;
    // With the start at 1001 the next entry is 1000 and its block begins at 800. The block itself
    // is left empty, which makes the first NextRecordInSequence read it.
    Open.BlockFirst = Open.NextSortEntry / kSortFileBlock * kSortFileBlock;
    Open.Block.clear();
    return true;
  }
  if (Sequence.SequenceByIndex) {
    const int slot = IndexSlotOfChoice(Sequence.SequenceChoice);
    if (slot == 0 || !EnsureDataFileOpen() || !OpenSequenceIndex(slot, Open.Index)) {
      EndSequence();
      return false;
    }
    Open.IndexOpen = true;
    RewindIndexPath(Open.Index);
    std::uint32_t record = 0;
    std::string key;
    // An index cannot be entered at a numbered position, so the entries before the start are
    // stepped over, four of them for a start of 5. They are counted without asking the selection,
    // so the range means index entries and not selected records. If the index ends first, the walk
    // simply finds no record.
    for (std::uint32_t skipped = 1; skipped < Sequence.RangeStart; ++skipped) {
      const IndexStatus status = Sequence.Descending ? PreviousIndexEntry(Open.Index, record, key)
                                            : NextIndexEntry(Open.Index, record, key);
      if (status != IndexStatus::kOk) break;
    }
    return true;
  }
  Open.ReaderOpen = OpenRecordReader(DataFilePath(), ListRecordLength());
  return Open.ReaderOpen;
}

namespace {

// Reads the block of the sort file that holds entry `entry`.
bool ReadSortBlock(std::uint32_t entry) {
  // The entry must lie below SortEntries, or the unsigned subtraction after this wraps. Entry 1000
  // loads 800 to 1199, or fewer at the end of the file.
  Open.BlockFirst = entry / kSortFileBlock * kSortFileBlock;
  const std::uint32_t count = std::min<std::uint32_t>(kSortFileBlock, Open.SortEntries - Open.BlockFirst);
  std::vector<std::uint8_t> bytes(count * kSortFileEntryBytes);
  std::size_t got = 0;
  const int error = ReadDosFile(Open.SortFile, static_cast<std::uint64_t>(Open.BlockFirst) * kSortFileEntryBytes,
                                bytes.data(), bytes.size(), got);
  // A short read ends the program with a disk error, since going on would drop part of the order
  // unnoticed.
  if (error != kDosOk || got != bytes.size()) RunError(kRunErrorDiskRead);
  Open.Block.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) Open.Block[i] = GetU32(bytes, i * kSortFileEntryBytes);
  return count > 0;
}

// Reads record `record` of the data file into the record buffer; false for
// a number the file does not hold (a stale or damaged order).
bool ReadListRecord(std::uint32_t record) {
  if (record == 0 || record >= FileLength(ListDatabase.ListDataFile)) return false;
  ReadRecord(ListDatabase.ListDataFile, record, ListDatabase.RecordBuffer);
  ListDatabase.CurrentRecordNumber = record;
  return true;
}

}  // namespace

bool NextRecordInSequence(std::uint32_t position, bool& skip) {
  // The result is true when the sequence has ended; false with skip set means this position gives
  // no record and the caller goes on to the next. Call it once per position, counting up from
  // RangeStart: sort file and index advance by their own cursor and use the position only to find
  // the end, while record number order reads the position itself.
  skip = false;
  if (RunFlags.RunCancelled) return true;
  // A presorted walk is neither read nor ended here; the caller gets its records and finds the end
  // by itself.
  if (Sequence.PresortOrder) return false;
  if (Sequence.UseSortFile) {
    if (!Open.SortFile.IsOpen() || Open.NextSortEntry >= Open.SortEntries) return true;
    if (Sequence.RangeEnd > 0 && position > Sequence.RangeEnd) return true;
    const std::uint32_t entry = Open.NextSortEntry++;
    if (entry < Open.BlockFirst || entry >= Open.BlockFirst + Open.Block.size()) {
      if (!ReadSortBlock(entry)) return true;
    }
    const std::uint32_t record = Open.Block[entry - Open.BlockFirst];
    // The selection was applied while sorting; a record deleted since a
    // previous sort is passed over.
    skip =
        !ReadListRecord(record) || !IsLiveRecordStatus(DecodeListRecordHeader(ListDatabase.RecordBuffer).RecordStatus);
    // ReadListRecord sets the number only when it succeeds, so it is set here for a skipped record
    // to be named too.
    if (skip) ListDatabase.CurrentRecordNumber = record;
    return false;
  }
  if (position > Sequence.RangeEnd) return true;
  if (Sequence.SequenceByIndex) {
    if (!Open.IndexOpen) return true;
    std::uint32_t record = 0;
    std::string key;
    const IndexStatus status =
        Sequence.Descending ? PreviousIndexEntry(Open.Index, record, key) : NextIndexEntry(Open.Index, record, key);
    if (status != IndexStatus::kOk) return true;
    Sequence.CurrentIndexKey = key;
    // An index entry that points outside the data file costs one position and does not end the
    // walk.
    if (!ReadListRecord(record)) {
      ListDatabase.CurrentRecordNumber = record;
      skip = true;
      return false;
    }
    skip = !PassesSelection();
    return false;
  }
  if (!Open.ReaderOpen || !ReadRecordBuffered(position, ListDatabase.RecordBuffer)) return true;
  ListDatabase.CurrentRecordNumber = position;
  skip = !PassesSelection();
  return false;
}

void EndSequence() {
  // May be called with nothing open: the index, the record reader and the data file are each
  // closed by their own flag, which is then cleared.
  if (Open.IndexOpen) (void)CloseIndexFile(Open.Index);
  Open.IndexOpen = false;
  (void)CloseDosFile(Open.SortFile);
  Open.Block.clear();
  Open.SortEntries = 0;
  Open.NextSortEntry = 0;
  if (Open.ReaderOpen) CloseRecordReader();
  Open.ReaderOpen = false;
  if (Open.DataFileOpened) CloseDataFile(ListDatabase.ListDataFile);
  Open.DataFileOpened = false;
}

std::vector<std::string> SequenceMenuItems() {
  std::vector<std::string> items;
  for (const SequenceMenuEntry& entry : SequenceMenuEntries()) items.push_back(entry.Text);
  return items;
}

std::string SequenceName() {
  const std::string arrow(1, Sequence.Descending ? kArrowDown : kArrowUp);
  // The order of the tests matters: a previous sort and a postal order have UseSortFile on as well
  // and would otherwise be named as a user defined sequence.
  if (Sequence.SequenceChoice == kPreviousSortChoice) return "Previous Sort";
  if (Sequence.PostalOrder != kNoPostalOrder) return {};
  if (Sequence.UseSortFile) return "User Defined Sequence " + arrow;
  if (Sequence.SequenceByIndex) {
    // Two columns are kept free for the blank and the arrow that follow the description.
    const std::vector<std::string> descriptions = IndexDescriptions(kSequenceNameWidth - 2);
    const int k = Sequence.SequenceChoice;
    const std::string description = k >= 1 && static_cast<std::size_t>(k) <= descriptions.size()
                                        ? descriptions[static_cast<std::size_t>(k - 1)]
                                        : "Index " + std::to_string(k);
    return description + " " + arrow;
  }
  return "Record Number Sequence";
}

void ShowSequenceName() {
  if (Sequence.SequenceHooks.ShowSelectionName) {
    Sequence.SequenceHooks.ShowSelectionName();
  } else {
    WriteSequenceRowText(kSelectionNameColumn, "No Selectivity");
  }
  const std::string name = SequenceName();
  // A postal order has no name here, so the row and the stored description keep what they had.
  if (name.empty()) return;
  Config.SequenceDescription = name;
  WriteSequenceRowText(kSequenceNameColumn, name);
}

bool DefineUserSortKey() {
  // Adds the record header fields to the record screen so that they can be placed in the key like
  // ordinary fields. They must be removed again on both ways out, which is why F2 and F10 only
  // leave the loop.
  AddRecordHeaderFields();
  KeyScreen ks{Screens.RecordScreen, {}, {}};
  OpenWindow(ks.Screen, true);
  DrawScreenFields(ks.Screen);
  DefineWindow(ks.Window, "Specify Field(s) To Sequence By", 11, 70, 21, 22, 1, 14, 1, 15, 1, false, "USER SORT");
  OpenWindow(ks.Window, true);
  DrawKeyWindow(ks);
  DefinitionField* field = nullptr;
  // The search starts from the last field of the ring, so that the next one found can be the very
  // first.
  if (ks.Screen.FieldRing != nullptr) field = NextScreenField(ks.Screen, ks.Screen.FieldRing->Prev, true, true);
  if (field != nullptr && field->Kind != kInputItem) field = nullptr;
  bool accepted = false;
  while (true) {
    DrawFieldBar(ks.Screen, field, true);
    ShowStatusLine("F1 Help  F2 Accept  F9 Clear  F10 Cancel  " + std::string(kReturnGlyph) + " Place Field");
    WaitForKey();
    // The highlight is taken off before the key is acted on, so that moving to another field
    // leaves no marked bar behind.
    DrawFieldBar(ks.Screen, field, false);
    if (IsKey(kKeyF2)) {
      accepted = true;
      break;
    }
    if (IsKey(kKeyF10)) break;
    if (IsKey(kKeyF9)) {
      ks.Positions.fill(nullptr);
      DrawKeyWindow(ks);
    } else if (IsKey(kKeyF1)) {
      ShowContextHelp();
    } else if (field != nullptr && IsKey(kKeyReturn)) {
      PlaceFieldInteractively(ks, field);
    } else if (field != nullptr && (IsKey(kKeyDown) || IsKey(kKeyRight) || IsKey(kKeyTab))) {
      field = NextScreenField(ks.Screen, field, true, true);
    } else if (field != nullptr && (IsKey(kKeyUp) || IsKey(kKeyLeft) || IsKey(kKeyShiftTab))) {
      field = NextScreenField(ks.Screen, field, false, true);
    }
  }
  SortKeyDefinition key;
  // Has to happen before the header fields are removed, because the positions point at them. The
  // segments hold copies of what the sort needs.
  if (accepted) key = BuildSortKeySegments(ks.Positions, ks.Screen);
  CloseWindow(ks.Window);
  CloseWindow(ks.Screen);
  RemoveRecordHeaderFields();
  // Accepting an empty ruler counts as cancelling, and a key defined earlier stays in force.
  if (!accepted || key.SegmentCount == 0) return false;
  Sequence.UserSortKey = key;
  Sequence.SortKeyLength = key.KeyLength;
  return true;
}

std::uint32_t RunUserSort() {
  std::uint32_t written = 0;
  // There is no menu to return to here, so a wish to choose again is treated as a cancelled sort
  // too. The key or postal order and its length must already be set in Sequence.
  if (RunUserSortOnce(written) != SortOutcome::Sorted) {
    Sequence.SequenceChoice = kSequenceCancelled;
    return 0;
  }
  return written;
}
