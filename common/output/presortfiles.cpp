// The presort's hand-over records: <list>.PRE, .PPF and .SCK.
#include "common/output/presortfiles.h"

#include <algorithm>
#include <bit>

#include "platform/dos.h"

namespace {

using SummaryPicture = PresortSummaryPicture;

void PutTier(Bytes b, std::size_t at, const PresortTierCount& tier) {
  PutI32(b, at, tier.Sacks);
  PutI32(b, at + 4, tier.Pieces);
}

PresortTierCount GetTier(ConstBytes b, std::size_t at) { return {GetI32(b, at), GetI32(b, at + 4)}; }

}  // namespace

void EncodePresortSummary(const PresortSummary& s, Bytes out) {
  using P = SummaryPicture;
  std::fill_n(out.begin(), kPresortSummaryRecordSize, std::uint8_t{0});
  PutU8(out, offsetof(P, MailClass), s.MailClass);
  PutPStringZeroed(out, offsetof(P, PresortDate), kPresortDateLength, s.PresortDate);
  PutI32(out, offsetof(P, PresortedPieces), s.PresortedPieces);
  PutI32(out, offsetof(P, NonUspsPieces), s.NonUspsPieces);
  PutI16(out, offsetof(P, MinPack), s.MinPack);
  PutI16(out, offsetof(P, MaxPack), s.MaxPack);
  for (std::size_t level = 0; level < kSummarySackLevels; ++level) {
    PutI16(out, offsetof(P, SackMinimum) + 2 * level, s.SackMinimum[level]);
    PutI16(out, offsetof(P, SackMaximum) + 2 * level, s.SackMaximum[level]);
  }
  PutU8(out, offsetof(P, OutputOrder), s.OutputOrder);
  PutReal6(out, offsetof(P, PieceWeight), s.PieceWeight);
  PutU8(out, offsetof(P, SackType), s.SackType);
  PutU8(out, offsetof(P, CarrierRouteSortation), s.CarrierRouteSortation);
  PutU8(out, offsetof(P, PackageBased), s.PackageBased);
  PutTier(out, offsetof(P, CrTierSacks), s.CrTier);
  PutTier(out, offsetof(P, FiveDigitTierSacks), s.FiveDigitTier);
  PutTier(out, offsetof(P, ThreeDigitTierSacks), s.ThreeDigitTier);
  PutTier(out, offsetof(P, ResidualTierSacks), s.ResidualTier);
  PutU32(out, offsetof(P, ZipPlus4Share), std::bit_cast<std::uint32_t>(s.ZipPlus4Share));
  PutI32(out, offsetof(P, LastCancelledLabel), s.LastCancelledLabel);
  PutU8(out, offsetof(P, ZipPlus4Counted), s.ZipPlus4Counted);
  PutU8(out, offsetof(P, FlatSize), s.FlatSize);
  PutU8(out, offsetof(P, TwoTier), s.TwoTier);
  PutU8(out, offsetof(P, ZipPlus4NonBarcoded), s.ZipPlus4NonBarcoded);
  PutI32(out, offsetof(P, DocumentedSacks), s.DocumentedSacks);
  PutReal6(out, offsetof(P, MailingWeightPounds), s.MailingWeightPounds);
  PutU8(out, offsetof(P, MailingCategory), s.MailingCategory);
  PutU8(out, offsetof(P, TrayBased), s.TrayBased);
  PutI32(out, offsetof(P, DeductedPieces), s.DeductedPieces);
  PutI32(out, offsetof(P, DocumentedPieces), s.DocumentedPieces);
  PutU8(out, offsetof(P, LetterOrNews), s.LetterOrNews);
  PutU8(out, offsetof(P, PostageFileCount), s.PostageFileCount);
}

void DecodePresortSummary(ConstBytes in, PresortSummary& s) {
  using P = SummaryPicture;
  s.MailClass = GetU8(in, offsetof(P, MailClass));
  s.PresortDate = GetPString(in, offsetof(P, PresortDate), kPresortDateLength);
  s.PresortedPieces = GetI32(in, offsetof(P, PresortedPieces));
  s.NonUspsPieces = GetI32(in, offsetof(P, NonUspsPieces));
  s.MinPack = GetI16(in, offsetof(P, MinPack));
  s.MaxPack = GetI16(in, offsetof(P, MaxPack));
  for (std::size_t level = 0; level < kSummarySackLevels; ++level) {
    s.SackMinimum[level] = GetI16(in, offsetof(P, SackMinimum) + 2 * level);
    s.SackMaximum[level] = GetI16(in, offsetof(P, SackMaximum) + 2 * level);
  }
  s.OutputOrder = GetU8(in, offsetof(P, OutputOrder));
  s.PieceWeight = GetReal6(in, offsetof(P, PieceWeight));
  s.SackType = GetU8(in, offsetof(P, SackType));
  s.CarrierRouteSortation = GetU8(in, offsetof(P, CarrierRouteSortation));
  s.PackageBased = GetU8(in, offsetof(P, PackageBased));
  s.CrTier = GetTier(in, offsetof(P, CrTierSacks));
  s.FiveDigitTier = GetTier(in, offsetof(P, FiveDigitTierSacks));
  s.ThreeDigitTier = GetTier(in, offsetof(P, ThreeDigitTierSacks));
  s.ResidualTier = GetTier(in, offsetof(P, ResidualTierSacks));
  s.ZipPlus4Share = std::bit_cast<float>(GetU32(in, offsetof(P, ZipPlus4Share)));
  s.LastCancelledLabel = GetI32(in, offsetof(P, LastCancelledLabel));
  s.ZipPlus4Counted = GetU8(in, offsetof(P, ZipPlus4Counted));
  s.FlatSize = GetU8(in, offsetof(P, FlatSize));
  s.TwoTier = GetU8(in, offsetof(P, TwoTier));
  s.ZipPlus4NonBarcoded = GetU8(in, offsetof(P, ZipPlus4NonBarcoded));
  s.DocumentedSacks = GetI32(in, offsetof(P, DocumentedSacks));
  s.MailingWeightPounds = GetReal6(in, offsetof(P, MailingWeightPounds));
  s.MailingCategory = GetU8(in, offsetof(P, MailingCategory));
  s.TrayBased = GetU8(in, offsetof(P, TrayBased));
  s.DeductedPieces = GetI32(in, offsetof(P, DeductedPieces));
  s.DocumentedPieces = GetI32(in, offsetof(P, DocumentedPieces));
  s.LetterOrNews = GetU8(in, offsetof(P, LetterOrNews));
  s.PostageFileCount = GetU8(in, offsetof(P, PostageFileCount));
}

bool ReadPresortSummaryFile(std::string_view list_base_path, PresortSummary& summary) {
  const std::string name = std::string(list_base_path) + std::string(kPresortSummaryFileExtension);
  DosFile file;
  if (OpenDosFile(name, DosOpenMode::Read, file) != kDosOk) return false;
  std::array<std::uint8_t, kPresortSummaryRecordSize> bytes{};
  std::size_t got = 0;
  const int err = ReadDosFile(file, 0, bytes.data(), bytes.size(), got);
  (void)CloseDosFile(file);
  if (err != kDosOk || got < bytes.size()) return false;
  DecodePresortSummary(bytes, summary);
  return true;
}

int WritePresortSummaryFile(std::string_view dos_path, const PresortSummary& summary) {
  std::array<std::uint8_t, kPresortSummaryRecordSize> bytes{};
  EncodePresortSummary(summary, bytes);
  return WriteWholeDosFile(dos_path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void EncodePackPointer(std::uint32_t list_record, Bytes out) {
  PutInt3(out, offsetof(PackPointerRecordPicture, ListRecord), list_record);
}

std::uint32_t DecodePackPointer(ConstBytes in) { return GetInt3(in, offsetof(PackPointerRecordPicture, ListRecord)); }

void EncodeSackPointer(const SackPointerRecord& r, Bytes out) {
  using P = SackPointerRecordPicture;
  PutU8(out, offsetof(P, LevelByte), static_cast<std::uint8_t>(((r.PackLevel & 0x0F) << 4) | (r.SackLevelCode & 0x0F)));
  PutU8(out, offsetof(P, SackRecordCount), r.SackRecordCount);
  PutI16(out, offsetof(P, SackPieces), r.SackPieces);
  PutU16(out, offsetof(P, PortionPieces), r.PortionPieces);
  PutI16(out, offsetof(P, PortionZipPlus4Pieces), r.PortionZipPlus4Pieces);
  PutInt3(out, offsetof(P, FirstPiece), r.FirstPiece);
  PutI32(out, offsetof(P, ZipKey), r.ZipKey);
}

SackPointerRecord DecodeSackPointer(ConstBytes in) {
  using P = SackPointerRecordPicture;
  SackPointerRecord r;
  const std::uint8_t level = GetU8(in, offsetof(P, LevelByte));
  r.PackLevel = static_cast<std::uint8_t>(level >> 4);
  r.SackLevelCode = static_cast<std::uint8_t>(level & 0x0F);
  r.SackRecordCount = GetU8(in, offsetof(P, SackRecordCount));
  r.SackPieces = GetI16(in, offsetof(P, SackPieces));
  r.PortionPieces = GetU16(in, offsetof(P, PortionPieces));
  r.PortionZipPlus4Pieces = GetI16(in, offsetof(P, PortionZipPlus4Pieces));
  r.FirstPiece = GetInt3(in, offsetof(P, FirstPiece));
  r.ZipKey = GetI32(in, offsetof(P, ZipKey));
  return r;
}
