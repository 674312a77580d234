// The AADC re-sort of package- and tray-based presorts: the residual pieces
// of <list>.LFT and <list>.LZ4 sorted together by ADC code, ZIP and ZIP+4
// flag into <list>.AAD, which then takes the place of <list>.LFT.
#include "common/listdata/extsort.h"
#include "common/screen/messages.h"
#include "common/screen/runstate.h"
#include "presort/presort.h"

namespace presort {

namespace {

constexpr std::uint32_t kSpinnerInterval = 4096;
// The re-sort's counts between calls (ResetAadcSort).
struct AadcSortState {
  std::uint32_t Comparisons = 0;
  std::int64_t Stored = 0;
};
AadcSortState AadcSort;

// A cancel, or a record the sort does not take, ends this file's feed early. FeedResidualToSort
// does not learn of it and goes on, so the outcome has to be read from the sort's status and
// RunCancelled.
void FeedFile(WorkFile& file) {
  std::array<std::uint8_t, kResidualRecordSize> bytes{};
  for (std::uint32_t n = 0; n < file.Count && !RunFlags.RunCancelled; ++n) {
    ReadWorkRecord(file, n, bytes);
    if (!PutSortRecord(bytes.data())) return;
  }
}

// Runs as the sort's input step. Both files must be fed before they are erased, and Work.Left must
// be created anew under the Aadc name before StoreAadcSorted appends to it.
void FeedResidualToSort() {
  FeedFile(Bulka.Work.Left);
  FeedFile(Bulka.Work.LeftZip4);
  EraseWorkFile(Bulka.Work.Left);
  EraseWorkFile(Bulka.Work.LeftZip4);
  CreateWorkFile(Bulka.Work.Left, Bulka.Files.Aadc, kResidualRecordSize);
}

// ADC code, then ZIP, then the ZIP+4 pieces of a ZIP first.
bool CompareAadcKeys(const std::uint8_t* a, const std::uint8_t* b) {
  // After a cancel no record counts as less than another, which spares the decoding for the rest
  // of the sort.
  if (RunFlags.RunCancelled) return false;
  if (++AadcSort.Comparisons % kSpinnerInterval == 0) StatusSpinner();
  const ResidualRecord ra = DecodeResidualRecord(ConstBytes(a, kResidualRecordSize));
  const ResidualRecord rb = DecodeResidualRecord(ConstBytes(b, kResidualRecordSize));
  if (ra.AdcCode != rb.AdcCode) return ra.AdcCode < rb.AdcCode;
  if (ra.Zip5 != rb.Zip5) return ra.Zip5 < rb.Zip5;
  // Two pieces that both have the flag, or both lack it, must compare as equal, so the test needs
  // both sides.
  return ra.ZipPlus4 != 0 && rb.ZipPlus4 == 0;
}

void StoreAadcSorted() {
  std::array<std::uint8_t, kResidualRecordSize> bytes{};
  while (!RunFlags.RunCancelled && GetSortedRecord(bytes.data())) {
    AppendWorkRecord(Bulka.Work.Left, bytes);
    if (++AadcSort.Stored % 10 == 0) StatusSpinner();
    if (AadcSort.Stored % 1024 == 0) (void)CheckPauseKey("AADC Sort");
  }
}

}  // namespace

// With no residual pieces it succeeds at once and leaves the work files as they are.
bool SortResidualByAadc() {
  RunFlags.RunCancelled = false;
  const std::int64_t total = Bulka.PackCount.LeftPieces + Bulka.PackCount.LeftZip4Pieces;
  if (total == 0) return true;
  std::string directory;
  if (!PrepareSortWorkArea(static_cast<std::uint32_t>(total), kResidualRecordSize, directory)) return false;
  AadcSort.Comparisons = 0;
  AadcSort.Stored = 0;
  const SortStatus status = SortRecords(static_cast<std::uint32_t>(total), kResidualRecordSize, directory,
                                        FeedResidualToSort, CompareAadcKeys, StoreAadcSorted);
  if (status != SortStatus::kOk || RunFlags.RunCancelled) {
    if (status != SortStatus::kUserAbort && !RunFlags.RunCancelled)
      ShowMessage(kSortFailedMessage, SortStatusText(status));
    if (!directory.empty()) DeleteSortTempFiles(directory);
    EraseWorkFile(Bulka.Work.Left);
    RunFlags.RunCancelled = true;
    return false;
  }
  // Both kinds now lie in one file, so 300 plain and 200 ZIP+4 pieces become LeftPieces 500 and
  // LeftZip4Pieces 0.
  Bulka.PackCount.LeftPieces = AadcSort.Stored;
  Bulka.PackCount.LeftZip4Pieces = 0;
  return true;
}

void ResetAadcSort() { AadcSort = AadcSortState{}; }

}  // namespace presort
