// The presort's work files: fixed-length records through a cache of
// consecutive records, the records the program keeps in them, the file
// names of a run, and the way out when a file fails.
#include <algorithm>
#include <cstdio>

#include "common/listdata/batch.h"
#include "common/listdata/chain.h"
#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/output/presortfiles.h"
#include "common/output/sackorder.h"
#include "common/screen/fieldmap.h"
#include "common/screen/messages.h"
#include "common/screen/runstate.h"
#include "presort/presort.h"

namespace presort {

namespace {

// Bytes of the record cache of one work file.
constexpr std::size_t kCacheBytes = 64 * 1024;

// New hand-over files carry these extensions until the run has finished.
constexpr std::string_view kNewPackPointers = ".$PF";
constexpr std::string_view kNewSacks = ".$CK";
constexpr std::string_view kNewOrder = ".$RD";
constexpr std::string_view kNewSummary = ".$RE";

// --- field lists of the work records (one for both directions) ------------------

constexpr auto MapSortWorkRecord = [](const auto& io, SortWorkRecord& r) {
  using P = SortWorkRecordPicture;
  // Each line hands the present value in and stores what comes back, which lets the same list
  // serve EncodeFields and DecodeFields. The position comes from the Picture type, so a new field
  // needs a place there as well as a line here.
  r.ListRecord = io.Int3(offsetof(P, ListRecord), r.ListRecord);
  r.Partition = io.U8(offsetof(P, Partition), r.Partition);
  r.Zip5 = io.I32(offsetof(P, Zip5), r.Zip5);
  r.RouteCode = io.I16(offsetof(P, RouteCode), r.RouteCode);
  r.ScfCode = io.I16(offsetof(P, ScfCode), r.ScfCode);
  r.AdcCode = io.I16(offsetof(P, AdcCode), r.AdcCode);
  r.Taken = io.U8(offsetof(P, Taken), r.Taken);
  r.ZipPlus4 = io.U8(offsetof(P, ZipPlus4), r.ZipPlus4);
  (void)io.U8(offsetof(P, Spare), 0);
};

constexpr auto MapPackRecord = [](const auto& io, PackRecord& r) {
  using P = PackRecordPicture;
  r.Level = io.U8(offsetof(P, Level), r.Level);
  r.ZipKey = io.I32(offsetof(P, ZipKey), r.ZipKey);
  r.FirstPiece = io.Int3(offsetof(P, FirstPiece), r.FirstPiece);
  r.AdcCode = io.I16(offsetof(P, AdcCode), r.AdcCode);
  r.ScfCode = io.I16(offsetof(P, ScfCode), r.ScfCode);
  r.SubPackCount = io.I16(offsetof(P, SubPackCount), r.SubPackCount);
  r.ZipPlus4Pieces = io.I16(offsetof(P, ZipPlus4Pieces), r.ZipPlus4Pieces);
  r.Pieces = io.I16(offsetof(P, Pieces), r.Pieces);
};

constexpr auto MapResidualRecord = [](const auto& io, ResidualRecord& r) {
  using P = ResidualRecordPicture;
  r.ListRecord = io.Int3(offsetof(P, ListRecord), r.ListRecord);
  r.Zip5 = io.I32(offsetof(P, Zip5), r.Zip5);
  r.AdcCode = io.I16(offsetof(P, AdcCode), r.AdcCode);
  r.ZipPlus4 = io.U8(offsetof(P, ZipPlus4), r.ZipPlus4);
};

// Ends the run through AbandonPresort, so callers carry on without an error result of their own.
// The text reads like "RUN.PCK Cannot Be Read (5)", with the error code in brackets.
[[noreturn]] void WorkFileFailed(const WorkFile& file, std::string_view what, int err) {
  AbandonPresort(kFileErrorMessage, file.Name + " " + std::string(what) + " (" + std::to_string(err) + ")");
}

void FlushCache(WorkFile& file) {
  if (!file.CacheDirty || file.CacheRecords == 0) return;
  // The cached run goes out as one block. The record number is widened to 64 bits before the
  // multiplication, so the file position is not cut to 32 bits.
  const int err = WriteDosFile(file.Handle, static_cast<std::uint64_t>(file.CacheFirst) * file.RecordSize,
                               file.Cache.data(), static_cast<std::size_t>(file.CacheRecords) * file.RecordSize);
  if (err != kDosOk) WorkFileFailed(file, "Cannot Be Written", err);
  // Cleared only after a successful write; until then the cache holds the sole copy of the changed
  // records.
  file.CacheDirty = false;
}

[[nodiscard]] std::uint32_t CacheCapacity(const WorkFile& file) {
  // Whole records that fit the cache: 20-byte records give 65536 / 20 = 3276. A record larger than
  // the cache still gets room for one. RecordSize must be set and not zero.
  return static_cast<std::uint32_t>(std::max<std::size_t>(1, kCacheBytes / file.RecordSize));
}

// Brings record n into the cache (n < Count, or n == Count to append).
std::uint8_t* CachedRecord(WorkFile& file, std::uint32_t n) {
  const std::uint32_t capacity = CacheCapacity(file);
  if (n >= file.CacheFirst && n < file.CacheFirst + file.CacheRecords) {
    return file.Cache.data() + static_cast<std::size_t>(n - file.CacheFirst) * file.RecordSize;
  }
  // Appending directly behind the cached run needs no disk access while there is room. The test
  // against Count matters: a record that already exists in the file has to be read, not given a
  // slot with old bytes in it.
  if (n == file.CacheFirst + file.CacheRecords && file.CacheRecords < capacity && n == file.Count) {
    ++file.CacheRecords;
    return file.Cache.data() + static_cast<std::size_t>(n - file.CacheFirst) * file.RecordSize;
  }
  // Has to happen before CacheFirst moves, because FlushCache works out the file position from it.
  FlushCache(file);
  file.CacheFirst = n;
  // Reads ahead from n to the end of the file or the cache, whichever is nearer: with Count 100
  // and n 90 that is 10 records. For n == Count it is 0 and nothing is read. The inner minimum
  // keeps the unsigned subtraction from wrapping.
  file.CacheRecords = std::min(capacity, file.Count - std::min(file.Count, n));
  if (file.CacheRecords > 0) {
    std::size_t got = 0;
    const std::size_t want = static_cast<std::size_t>(file.CacheRecords) * file.RecordSize;
    const int err = ReadDosFile(file.Handle, static_cast<std::uint64_t>(n) * file.RecordSize, file.Cache.data(), want, got);
    // A short read counts as a failure even when no error is reported, since the rest of the cache
    // would hold bytes of other records.
    if (err != kDosOk || got != want) WorkFileFailed(file, "Cannot Be Read", err != kDosOk ? err : kDosReadFault);
  }
  // An append that could not extend the old run starts a new run of one slot, which
  // WriteWorkRecord then fills.
  if (n == file.Count) file.CacheRecords = 1;
  return file.Cache.data() + static_cast<std::size_t>(n - file.CacheFirst) * file.RecordSize;
}

}  // namespace

// --- work files ---------------------------------------------------------------

void CreateWorkFile(WorkFile& file, std::string_view name, std::size_t record_size) {
  // A file still open in this object is flushed and closed first, while its own record size and
  // cache are in place.
  CloseWorkFile(file);
  file.Name = std::string(name);
  file.RecordSize = record_size;
  file.Count = 0;
  // Uses the RecordSize set above, so that the buffer has a slot for each record CachedRecord may
  // hold.
  file.Cache.assign(CacheCapacity(file) * record_size, 0);
  file.CacheFirst = 0;
  file.CacheRecords = 0;
  file.CacheDirty = false;
  const int err = OpenDosFile(name, DosOpenMode::Create, file.Handle);
  if (err != kDosOk) WorkFileFailed(file, "Cannot Be Created", err);
}

void ReadWorkRecord(WorkFile& file, std::uint32_t n, Bytes out) {
  if (n >= file.Count) WorkFileFailed(file, "Read Past Its End", kDosSeekError);
  const std::uint8_t* record = CachedRecord(file, n);
  // The record is copied out because the pointer into the cache is good only until another record
  // replaces the run. The caller's buffer must hold RecordSize bytes.
  std::copy_n(record, file.RecordSize, out.begin());
}

void WriteWorkRecord(WorkFile& file, std::uint32_t n, ConstBytes in) {
  // Writing at Count appends; anything beyond would leave a gap of undefined records.
  if (n > file.Count) WorkFileFailed(file, "Written Past Its End", kDosSeekError);
  std::uint8_t* record = CachedRecord(file, n);
  std::copy_n(in.begin(), file.RecordSize, record);
  // Set after CachedRecord, which may flush the previous run and clear the flag.
  file.CacheDirty = true;
  // Grows last, because CachedRecord recognises an append by comparing n with the old Count.
  if (n == file.Count) ++file.Count;
}

void AppendWorkRecord(WorkFile& file, ConstBytes in) { WriteWorkRecord(file, file.Count, in); }

// Name and Count survive closing, so EraseWorkFile can still delete the file later.
void CloseWorkFile(WorkFile& file) {
  if (!file.Handle.IsOpen()) return;
  FlushCache(file);
  (void)CloseDosFile(file.Handle);
  file.CacheRecords = 0;
}

void EraseWorkFile(WorkFile& file) {
  if (file.Handle.IsOpen()) {
    // Unwritten records are thrown away rather than flushed. This also keeps a failed write from
    // being tried again when WorkFileFailed leads back here through AbandonPresort and
    // EraseRunFiles.
    file.CacheDirty = false;
    (void)CloseDosFile(file.Handle);
  }
  file.CacheRecords = 0;
  file.Count = 0;
  if (!file.Name.empty()) (void)DeleteDosFile(file.Name);
}

// --- records ---------------------------------------------------------------------

void EncodeSortWorkRecord(const SortWorkRecord& r, Bytes out) { EncodeFields(r, out, MapSortWorkRecord); }

SortWorkRecord DecodeSortWorkRecord(ConstBytes in) { return DecodeFields<SortWorkRecord>(in, MapSortWorkRecord); }

void EncodePackRecord(const PackRecord& r, Bytes out) { EncodeFields(r, out, MapPackRecord); }

PackRecord DecodePackRecord(ConstBytes in) { return DecodeFields<PackRecord>(in, MapPackRecord); }

void EncodeResidualRecord(const ResidualRecord& r, Bytes out) { EncodeFields(r, out, MapResidualRecord); }

ResidualRecord DecodeResidualRecord(ConstBytes in) { return DecodeFields<ResidualRecord>(in, MapResidualRecord); }

// --- names ---------------------------------------------------------------------------

void AssignPresortFileNames(std::string_view base) {
  const std::string b(base);
  Bulka.Files.Base = b;
  Bulka.Files.Work = b + ".$$$";
  Bulka.Files.NonUsps = b + ".NST";
  Bulka.Files.Packs = b + ".PCK";
  Bulka.Files.Left = b + ".LFT";
  Bulka.Files.LeftZip4 = b + ".LZ4";
  Bulka.Files.Aadc = b + ".AAD";
  // These four take the temporary extensions, so the run writes beside the set that FinalName
  // names instead of over it.
  Bulka.Files.PackPointers = b + std::string(kNewPackPointers);
  Bulka.Files.Sacks = b + std::string(kNewSacks);
  Bulka.Files.Order = b + std::string(kNewOrder);
  Bulka.Files.Summary = b + std::string(kNewSummary);
  Bulka.Files.BmcReport = b + std::string(kBmcReportExtension);
}

std::string PartitionSpillName(int partition) {
  char extension[8];
  // Limited to three digits, which fit the buffer: 7 gives ".007" and 1200 gives ".999".
  std::snprintf(extension, sizeof extension, ".%03d", std::clamp(partition, 0, 999));
  return Bulka.Files.Base + extension;
}

std::string FinalName(std::string_view extension) { return Bulka.Files.Base + std::string(extension); }

// --- leaving -----------------------------------------------------------------------------

void EraseRunFiles() {
  // Open handles are closed before the names below are deleted. The second loop also covers files
  // without an entry here, such as Aadc, Order and Summary.
  for (WorkFile* file : {&Bulka.Work.Work, &Bulka.Work.NonUsps, &Bulka.Work.Packs, &Bulka.Work.Left,
                         &Bulka.Work.LeftZip4, &Bulka.Work.PackPointers, &Bulka.Work.Sacks}) {
    EraseWorkFile(*file);
  }
  for (const std::string& name :
       {Bulka.Files.Work, Bulka.Files.NonUsps, Bulka.Files.Packs, Bulka.Files.Left, Bulka.Files.LeftZip4,
        Bulka.Files.Aadc, Bulka.Files.PackPointers, Bulka.Files.Sacks, Bulka.Files.Order, Bulka.Files.Summary}) {
    if (!name.empty()) (void)DeleteDosFile(name);
  }
  // Spill names are not kept in Bulka.Files, so they go by pattern. With an empty base the pattern
  // would match files that do not belong to this run.
  if (!Bulka.Files.Base.empty()) DeleteFilesByPattern(Bulka.Files.Base + ".0??");
}

void EraseHandOverFiles() {
  if (Bulka.Files.Base.empty()) return;
  // The summary goes first: a set without it is no presort to print from.
  for (std::string_view extension : {kPresortSummaryFileExtension, kPackPointerFileExtension,
                                     kSackPointerFileExtension, kSackOrderFileExtension}) {
    (void)DeleteDosFile(FinalName(extension));
  }
}

void LeaveScript() {
  if (RunFlags.BatchRunActive || ListDirectory.DirHeader.ScriptActive != 0) CancelBatchMode();
  Bulka.Run.ScriptRun = false;
}

// Leaves a hand-over set under its final names in place; AbandonPresort erases that too.
void LeaveWithoutPresort(std::string_view text) {
  ShowMessage(kFileErrorMessage, text);
  EraseRunFiles();
  LeaveScript();
  ChainToProgram(kMainProgram);
}

void AbandonPresort(int message, std::string_view text) {
  ShowMessage(message, text);
  // The run's files go before the program chains away, as the names in Bulka.Files are what finds
  // them. WorkFileFailed relies on control not coming back from here.
  EraseRunFiles();
  EraseHandOverFiles();
  LeaveScript();
  ChainToProgram(kMainProgram);
}

}  // namespace presort
