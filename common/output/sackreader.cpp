// Reading the sack files in print order.
#include "common/output/sackreader.h"

#include <algorithm>

#include "common/output/labelrun.h"
#include "common/output/presortlabels.h"
#include "common/output/presortselect.h"
#include "common/screen/messages.h"
#include "common/screen/records.h"

namespace {

// Hands out the sacks of a presort in print order together with the pieces they hold.
// OpenSackPointerFiles keeps the sack and order files whole in memory and leaves the pack file
// open; ReadNextSelectedSack then walks the order records, and ReadPortionPieces fetches the
// pieces of one portion from disk. The files, the position and the current BMC group live in
// SackReader, while pieces and sacks passed over are added to the label run's counters. Names must
// be assigned after InitSackOrder, which clears them, and before opening.
ConstBytes BytesOf(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Reads a whole file; false (message 144 with its name) when it cannot be read.
bool ReadSackFile(const std::string& name, std::string_view what, std::string& bytes) {
  if (name.empty() || ReadWholeDosFile(name, bytes) != kDosOk) {
    ShowMessage(kSackFileErrorMessage, what);
    return false;
  }
  return true;
}

// The pieces a sack's portions hold: the pieces the labels count (a
// non-USPS sack's own piece figure is not its piece count).
long PiecesOfSack(std::uint32_t first, int records) {
  long pieces = 0;
  for (int r = 0; r < records; ++r) {
    SackPointerRecord portion;
    if (!ReadSackPortion(first + static_cast<std::uint32_t>(r), portion)) break;
    pieces += portion.PortionPieces;
  }
  return pieces;
}

// A sack passed over before the restart point still counts: its number,
// its level and its pieces.
void CountPassedSack(const SackPointerRecord& sack) {
  PresortPieceState& p = LabelRun.presort;
  PresortLabelState& st = PresortLabels;
  // A sack without pieces of its own takes no sack number, though its portions are still counted
  // below.
  if (sack.SackPieces > 0) {
    ++p.sack_number;
    p.pack_number = 0;
    ++st.SacksByLevel[sack.SackLevelCode & 0x0F];
  }
  for (int r = 0; r < sack.SackRecordCount; ++r) {
    SackPointerRecord portion;
    // The portions are found from SackReader.sack_record, which must already name this sack.
    if (!ReadSackPortion(SackReader.sack_record + static_cast<std::uint32_t>(r), portion)) break;
    const int pack = EffectivePackLevel(portion.PackLevel, sack.SackLevelCode);
    const bool flats_five_digit = PresortPrint.PresortKind.flats && pack == kPackFiveDigit;
    // In a flats presort, pieces in five-digit packs count under the five-digit sack level,
    // whatever level the sack has.
    const int level = flats_five_digit ? int{kSackFiveDigit} : sack.SackLevelCode;
    st.PiecesByLevel[static_cast<std::size_t>(level)] += portion.PortionPieces;
  }
}

}  // namespace

void InitSackOrder() {
  // Closing comes before the reset, which overwrites the state of the open pack file.
  CloseSackPointerFiles();
  SackReader = SackReaderState{};
}

void AssignSackPointerFiles(std::string_view list_base_path) {
  const std::string base(list_base_path);
  SackReader.sack_file = base + std::string(kSackPointerFileExtension);
  SackReader.pack_file = base + std::string(kPackPointerFileExtension);
  SackReader.order_file = base + std::string(kSackOrderFileExtension);
}

bool OpenSackPointerFiles() {
  SackReaderState& r = SackReader;
  // A second call while open succeeds without rewinding; to start again at the first sack, close
  // first.
  if (r.open) return true;
  r.next_order = 0;
  r.bmc_group = 0;
  r.opens_bmc_group = false;
  r.damage_reported = false;
  if (!ReadSackFile(r.sack_file, kSackPointerFileName, r.sacks)) return false;
  std::uint64_t size = 0;
  if (r.pack_file.empty() || OpenDosFile(r.pack_file, DosOpenMode::Read, r.packs) != kDosOk ||
      DosFileSize(r.packs, size) != kDosOk) {
    (void)CloseDosFile(r.packs);
    r.sacks.clear();
    ShowMessage(kSackFileErrorMessage, kPackPointerFileName);
    return false;
  }
  // The division drops an incomplete record at the end, so no portion can reach into it.
  r.pack_records = size / kPackPointerRecordSize;
  if (!ReadSackFile(r.order_file, kSackOrderFileName, r.order)) {
    (void)CloseDosFile(r.packs);
    r.sacks.clear();
    return false;
  }
  r.open = true;
  return true;
}

void CloseSackPointerFiles() {
  SackReaderState& r = SackReader;
  (void)CloseDosFile(r.packs);
  r.sacks.clear();
  r.order.clear();
  r.open = false;
}

std::size_t SackPointerRecordCount() { return SackReader.sacks.size() / kSackPointerRecordSize; }
std::size_t SackOrderRecordCount() { return SackReader.order.size() / kSackOrderRecordSize; }

void ReportSackFileDamage(std::string_view file_name) {
  if (SackReader.damage_reported) return;
  SackReader.damage_reported = true;
  ShowMessage(kSackFileErrorMessage, std::string(file_name) + " Is Damaged");
}

bool ReadSackPortion(std::uint32_t n, SackPointerRecord& portion) {
  if (n >= SackPointerRecordCount()) {
    ReportSackFileDamage(kSackPointerFileName);
    return false;
  }
  portion = DecodeSackPointer(BytesOf(SackReader.sacks).subspan(n * kSackPointerRecordSize, kSackPointerRecordSize));
  return true;
}

bool ReadPortionPieces(const SackPointerRecord& portion, std::vector<std::uint32_t>& records) {
  SackReaderState& r = SackReader;
  records.clear();
  // The sum is made in 64 bits so that a large FirstPiece cannot wrap round. In a file of 100
  // records, 98 with 2 pieces passes and 98 with 3 fails.
  if (static_cast<std::uint64_t>(portion.FirstPiece) + portion.PortionPieces > r.pack_records) {
    ReportSackFileDamage(kPackPointerFileName);
    return false;
  }
  std::string bytes(static_cast<std::size_t>(portion.PortionPieces) * kPackPointerRecordSize, '\0');
  std::size_t got = 0;
  // An empty portion skips the read and succeeds with no records; a short read counts as damage.
  if (!bytes.empty() &&
      (ReadDosFile(r.packs, static_cast<std::uint64_t>(portion.FirstPiece) * kPackPointerRecordSize, bytes.data(),
                   bytes.size(), got) != kDosOk ||
       got != bytes.size())) {
    ReportSackFileDamage(kPackPointerFileName);
    return false;
  }
  const ConstBytes view = BytesOf(bytes);
  records.reserve(portion.PortionPieces);
  for (std::size_t k = 0; k < portion.PortionPieces; ++k) {
    records.push_back(DecodePackPointer(view.subspan(k * kPackPointerRecordSize, kPackPointerRecordSize)));
  }
  return true;
}

bool ReadNextSelectedSack(SackPointerRecord& sack, bool& end) {
  SackReaderState& r = SackReader;
  LabelRunState& run = LabelRun;
  end = false;
  if (!r.open) {
    end = true;
    return false;
  }
  // Cleared once per call, not per sack, so a header whose first sack is passed over still marks
  // the sack finally returned.
  r.opens_bmc_group = false;
  while (true) {
    if (r.next_order >= SackOrderRecordCount()) {
      // True with end set means no sack was delivered, so callers must test end before using it.
      end = true;
      return true;
    }
    const std::int32_t value = GetI32(BytesOf(r.order), r.next_order * kSackOrderRecordSize);
    ++r.next_order;
    if (value < 0) {
      if (value < kBmcGroupZeroHeader) {
        ReportSackFileDamage(kSackOrderFileName);
        continue;
      }
      r.bmc_group = -value == -kBmcGroupZeroHeader ? 0 : -value;
      r.opens_bmc_group = true;
      continue;
    }
    if (!ReadSackPortion(static_cast<std::uint32_t>(value), sack)) continue;
    if (sack.SackRecordCount == 0 ||
        static_cast<std::size_t>(value) + sack.SackRecordCount > SackPointerRecordCount()) {
      // The order file must name a sack's first record, and the sack must
      // lie within the sack file.
      ReportSackFileDamage(sack.SackRecordCount == 0 ? kSackOrderFileName : kSackPointerFileName);
      continue;
    }
    r.sack_record = static_cast<std::uint32_t>(value);
    r.sack_piece_total = PiecesOfSack(r.sack_record, sack.SackRecordCount);
    if (SackPassesPresortSelection(sack)) {
      // A sack wholly before the restart piece S is passed over, counted.
      if (run.range_first > 1 && run.range_first >= run.record_counter + r.sack_piece_total) {
        CountPassedSack(sack);
      } else {
        return true;
      }
    }
    // Both unselected and passed-over sacks advance the counters; for a sack returned above they
    // are left alone.
    run.pieces_skipped += r.sack_piece_total;
    run.record_counter += r.sack_piece_total;
  }
}
