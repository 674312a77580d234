// The presort's hand-over records: <list>.PRE, .PPF and .SCK.
#include "common/output/presortfiles.h"

#include <algorithm>
#include <bit>

#include "common/screen/fieldmap.h"
#include "platform/dos.h"

namespace {

// One field list per record for both directions (common/screen/fieldmap.h).
constexpr auto MapTier = [](const auto& io, std::size_t at, PresortTierCount& tier) {
  // The current value goes in as the one to write and the result is assigned back, which lets the
  // same line serve both directions. Callers pass only the offset of the sacks; the pieces must
  // follow directly, as with 52 and 56 for CrTier.
  tier.Sacks = io.I32(at, tier.Sacks);
  tier.Pieces = io.I32(at + 4, tier.Pieces);
};

// The reserved bytes 84 to 171, 184 and 207 to 511 are not mapped: decoding ignores them, and
// encoding relies on the zero fill in EncodePresortSummary. A field added to the record needs its
// line here, or it is neither read nor written.
constexpr auto MapPresortSummary = [](const auto& io, PresortSummary& s) {
  using P = PresortSummaryPicture;
  s.MailClass = io.U8(offsetof(P, MailClass), s.MailClass);
  // Takes 9 bytes in the record, a length byte and 8 characters.
  s.PresortDate = io.Text(offsetof(P, PresortDate), kPresortDateLength, s.PresortDate);
  s.PresortedPieces = io.I32(offsetof(P, PresortedPieces), s.PresortedPieces);
  s.NonUspsPieces = io.I32(offsetof(P, NonUspsPieces), s.NonUspsPieces);
  s.MinPack = io.I16(offsetof(P, MinPack), s.MinPack);
  s.MaxPack = io.I16(offsetof(P, MaxPack), s.MaxPack);
  for (std::size_t level = 0; level < kSummarySackLevels; ++level) {
    // Index 0 is sack level 1 and each entry takes 2 bytes, so level 5 has its minimum at 22 + 8 =
    // 30 and its maximum at 32 + 8 = 40.
    s.SackMinimum[level] = io.I16(offsetof(P, SackMinimum) + 2 * level, s.SackMinimum[level]);
    s.SackMaximum[level] = io.I16(offsetof(P, SackMaximum) + 2 * level, s.SackMaximum[level]);
  }
  s.OutputOrder = io.U8(offsetof(P, OutputOrder), s.OutputOrder);
  // The 6-byte real holds fewer digits than a double, so a value written and read back can differ
  // slightly.
  s.PieceWeight = io.Real6(offsetof(P, PieceWeight), s.PieceWeight);
  s.SackType = io.U8(offsetof(P, SackType), s.SackType);
  s.CarrierRouteSortation = io.U8(offsetof(P, CarrierRouteSortation), s.CarrierRouteSortation);
  s.PackageBased = io.U8(offsetof(P, PackageBased), s.PackageBased);
  MapTier(io, offsetof(P, CrTierSacks), s.CrTier);
  MapTier(io, offsetof(P, FiveDigitTierSacks), s.FiveDigitTier);
  MapTier(io, offsetof(P, ThreeDigitTierSacks), s.ThreeDigitTier);
  MapTier(io, offsetof(P, ResidualTierSacks), s.ResidualTier);
  // A 4-byte IEEE single, moved as its bits.
  s.ZipPlus4Share =
      std::bit_cast<float>(io.U32(offsetof(P, ZipPlus4Share), std::bit_cast<std::uint32_t>(s.ZipPlus4Share)));
  s.LastCancelledLabel = io.I32(offsetof(P, LastCancelledLabel), s.LastCancelledLabel);
  s.ZipPlus4Counted = io.U8(offsetof(P, ZipPlus4Counted), s.ZipPlus4Counted);
  s.FlatSize = io.U8(offsetof(P, FlatSize), s.FlatSize);
  s.TwoTier = io.U8(offsetof(P, TwoTier), s.TwoTier);
  s.ZipPlus4NonBarcoded = io.U8(offsetof(P, ZipPlus4NonBarcoded), s.ZipPlus4NonBarcoded);
  s.DocumentedSacks = io.I32(offsetof(P, DocumentedSacks), s.DocumentedSacks);
  s.MailingWeightPounds = io.Real6(offsetof(P, MailingWeightPounds), s.MailingWeightPounds);
  s.MailingCategory = io.U8(offsetof(P, MailingCategory), s.MailingCategory);
  s.TrayBased = io.U8(offsetof(P, TrayBased), s.TrayBased);
  s.DeductedPieces = io.I32(offsetof(P, DeductedPieces), s.DeductedPieces);
  s.DocumentedPieces = io.I32(offsetof(P, DocumentedPieces), s.DocumentedPieces);
  s.LetterOrNews = io.U8(offsetof(P, LetterOrNews), s.LetterOrNews);
  s.PostageFileCount = io.U8(offsetof(P, PostageFileCount), s.PostageFileCount);
};

// The level byte: the pack level in the high nibble, the sack level code in
// the low one.
constexpr auto MapSackPointer = [](const auto& io, SackPointerRecord& r) {
  using P = SackPointerRecordPicture;
  // Pack level 2 with sack level code 11 makes 0x2B, which the next two lines split into 2 and 11
  // again. The masks keep an oversized value out of the other nibble: a pack level of 17 becomes
  // 1. Decoded nibbles are not checked against the enums.
  const std::uint8_t level = io.U8(offsetof(P, LevelByte),
                                   static_cast<std::uint8_t>(((r.PackLevel & 0x0F) << 4) | (r.SackLevelCode & 0x0F)));
  r.PackLevel = static_cast<std::uint8_t>(level >> 4);
  r.SackLevelCode = static_cast<std::uint8_t>(level & 0x0F);
  r.SackRecordCount = io.U8(offsetof(P, SackRecordCount), r.SackRecordCount);
  r.SackPieces = io.I16(offsetof(P, SackPieces), r.SackPieces);
  // Unsigned, unlike the int16 counts around it: the bytes FF FF read as 65535 here but as -1 in
  // SackPieces.
  r.PortionPieces = io.U16(offsetof(P, PortionPieces), r.PortionPieces);
  r.PortionZipPlus4Pieces = io.I16(offsetof(P, PortionZipPlus4Pieces), r.PortionZipPlus4Pieces);
  // Three bytes reach 16,777,215 at most. The index counts pieces, not bytes, so piece 100 lies at
  // byte 300 of the .PPF file.
  r.FirstPiece = io.Int3(offsetof(P, FirstPiece), r.FirstPiece);
  r.ZipKey = io.I32(offsetof(P, ZipKey), r.ZipKey);
};

}  // namespace

void EncodePresortSummary(const PresortSummary& s, Bytes out) {
  // Has to come before the fields are written, since it would wipe them afterwards. The buffer
  // must hold at least 512 bytes.
  std::fill_n(out.begin(), kPresortSummaryRecordSize, std::uint8_t{0});
  EncodeFields(s, out, MapPresortSummary);
}

void DecodePresortSummary(ConstBytes in, PresortSummary& s) { MapPresortSummary(FieldReader{in}, s); }

bool ReadPresortSummaryFile(std::string_view list_base_path, PresortSummary& summary) {
  const std::string name = std::string(list_base_path) + std::string(kPresortSummaryFileExtension);
  ScopedDosFile file;
  if (OpenDosFile(name, DosOpenMode::Read, file.Handle) != kDosOk) return false;
  std::array<std::uint8_t, kPresortSummaryRecordSize> bytes{};
  std::size_t got = 0;
  const int err = ReadDosFile(file.Handle, 0, bytes.data(), bytes.size(), got);
  // A short file can be read without an error, so the byte count is checked as well: 511 bytes
  // give false. Decoding starts only after this test, which is what leaves the caller's summary
  // untouched on failure. Bytes after the first 512 are not read.
  if (err != kDosOk || got < bytes.size()) return false;
  DecodePresortSummary(bytes, summary);
  return true;
}

// Takes the complete file name, whereas ReadPresortSummaryFile takes the base path and appends
// .PRE itself.
int WritePresortSummaryFile(std::string_view dos_path, const PresortSummary& summary) {
  std::array<std::uint8_t, kPresortSummaryRecordSize> bytes{};
  EncodePresortSummary(summary, bytes);
  return WriteWholeDosFile(dos_path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Record 70000 is stored as the bytes 01 11 70, the reverse of the little-endian order used for
// the other integers.
void EncodePackPointer(std::uint32_t list_record, Bytes out) {
  PutInt3(out, offsetof(PackPointerRecordPicture, ListRecord), list_record);
}

std::uint32_t DecodePackPointer(ConstBytes in) { return GetInt3(in, offsetof(PackPointerRecordPicture, ListRecord)); }

// The mapped fields cover all 15 bytes, so no zero fill is needed as it is for the summary.
void EncodeSackPointer(const SackPointerRecord& r, Bytes out) { EncodeFields(r, out, MapSackPointer); }

// Returns the record by value; the count and pieces of the sack are meaningful only in the sack's
// first record.
SackPointerRecord DecodeSackPointer(ConstBytes in) { return DecodeFields<SackPointerRecord>(in, MapSackPointer); }
