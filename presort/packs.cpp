// Pack sortation: one pass over the sorted work file per pack level,
// bundling runs of pieces that belong together into packs. Each pack's
// pieces go to <list>.PPF and its record to <list>.PCK; pieces that join no
// pack at the last level go to the residual files <list>.LFT and .LZ4.
#include <algorithm>
#include <cmath>

#include "common/listdata/directory.h"
#include "common/output/presortfiles.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "presort/presort.h"

namespace presort {

namespace {

constexpr std::string_view kPauseText = "Pack Sortation";
// Groups between two pause checks.
constexpr int kPauseInterval = 64;

// How the pass of one level groups pieces.
struct LevelModes {
  int Level = 0;
  bool ZipPlus4OnlyPacks = false;  // pieces that are not ZIP+4 start no pack
  bool ZipKeyPacks = false;        // same 5-digit ZIP, counted piece by piece
  bool AdcPacks = false;           // level-4 groups are ADC groups
  bool ScfPacks = false;           // level-4 groups are SCF groups
};
// The packing passes' state between calls (ResetPackPasses).
struct PackPassState {
  LevelModes Modes;
  bool ThreeDigitPass = false;
  int GroupsSincePause = 0;
};
PackPassState PackPass;

[[nodiscard]] std::uint32_t LastIndex() { return Bulka.Work.Work.Count - 1; }

[[nodiscard]] SortWorkRecord ReadPiece(std::uint32_t index) {
  std::array<std::uint8_t, kSortWorkRecordSize> bytes{};
  ReadWorkRecord(Bulka.Work.Work, index, bytes);
  return DecodeSortWorkRecord(bytes);
}

[[nodiscard]] bool IsFree(const SortWorkRecord& piece) { return piece.Taken == Bulka.Run.PassParity; }

// Marks the piece taken: its byte flips and the record is rewritten.
void TakePiece(std::uint32_t index, SortWorkRecord& piece) {
  piece.Taken = static_cast<std::uint8_t>(piece.Taken ^ 1);
  std::array<std::uint8_t, kSortWorkRecordSize> bytes{};
  EncodeSortWorkRecord(piece, bytes);
  WriteWorkRecord(Bulka.Work.Work, index, bytes);
}

[[nodiscard]] bool SameGroup(const SortWorkRecord& first, const SortWorkRecord& other) {
  switch (PackPass.Modes.Level) {
    case 1: return other.RouteCode == first.RouteCode && other.Zip5 == first.Zip5;
    case 2:
      if (other.Zip5 != first.Zip5) return false;
      return !PackageOrTrayBased() || Bulka.Presort.ZipPlus4NonBarcoded || other.ZipPlus4 != 0;
    case 3: return other.Zip5 / 100 == first.Zip5 / 100;
    default:
      if (Bulka.Presort.FlatSize) return other.ScfCode == first.ScfCode;
      if (PackPass.Modes.AdcPacks) return other.AdcCode == first.AdcCode;
      return other.Partition == first.Partition;
  }
}

// Pieces of another code inside an ADC or SCF range stay for their own group.
[[nodiscard]] bool OtherCodeInRange(const SortWorkRecord& first, const SortWorkRecord& piece) {
  return (PackPass.Modes.ScfPacks && piece.ScfCode != first.ScfCode) || (PackPass.Modes.AdcPacks && piece.AdcCode != first.AdcCode);
}

void WriteResidualPiece(const SortWorkRecord& piece, int adc_code) {
  ResidualRecord residual;
  residual.ListRecord = piece.ListRecord;
  residual.Zip5 = piece.Zip5;
  residual.AdcCode = static_cast<std::int16_t>(adc_code);
  const bool zip_plus4_file = Automation() && piece.ZipPlus4 != 0;
  residual.ZipPlus4 = zip_plus4_file ? 1 : 0;
  std::array<std::uint8_t, kResidualRecordSize> bytes{};
  EncodeResidualRecord(residual, bytes);
  if (zip_plus4_file) {
    AppendWorkRecord(Bulka.Work.LeftZip4, bytes);
    ++Bulka.PackCount.LeftZip4Pieces;
  } else {
    AppendWorkRecord(Bulka.Work.Left, bytes);
    ++Bulka.PackCount.LeftPieces;
  }
}

struct GroupCount {
  std::int64_t Count = 1;
  std::uint32_t Next = 0;  // the index after the group's run
};

// The free pieces of the group that starts at `start` (a free piece).
[[nodiscard]] GroupCount CountGroup(std::uint32_t start, const SortWorkRecord& first) {
  const std::uint32_t last = LastIndex();
  int step = std::max(1, Bulka.PackLimit.Minimum - 1);
  if (PackPass.Modes.Level >= kPackThreeDigit || PackPass.Modes.ZipKeyPacks ||
      (Bulka.Presort.TrayBased && Bulka.Params.CarrierRouteSortation && PackPass.Modes.Level > kPackCarrierRoute)) {
    step = 1;
  }
  const auto in_group = [&first](const SortWorkRecord& piece) {
    return PackPass.Modes.ZipKeyPacks ? piece.Zip5 == first.Zip5 : SameGroup(first, piece);
  };
  std::uint32_t good = start + 1;  // pieces start .. good - 1 are members
  if (step > 1) {
    // Probing ahead MinPack - 1 pieces at a time: a block taken by an
    // earlier level is at least MinPack long, so no probe jumps over one.
    std::uint32_t probe = start + static_cast<std::uint32_t>(step);
    if (probe > last) return {1, start + 1};
    SortWorkRecord piece = ReadPiece(probe);
    if (IsFree(piece)) {
      if (!in_group(piece)) return {1, start + 1};  // fewer than MinPack in the group
      while (IsFree(piece) && in_group(piece) && probe < last) {
        good = probe;
        probe = std::min(probe + static_cast<std::uint32_t>(step), last);
        piece = ReadPiece(probe);
      }
    }
  }
  GroupCount group;
  group.Count = good - start;
  int limit = 0;
  // The run of an SCF or ADC group reaches to the highest prefix of the code
  // (an SCF code names one of its prefixes, not always the highest).
  if (PackPass.Modes.ScfPacks) limit = std::max<int>(first.ScfCode, FindPrefixForCode(Bulka.Tables.Scf, first.ScfCode));
  if (PackPass.Modes.AdcPacks) limit = FindPrefixForAdc(first.AdcCode);
  std::uint32_t index = good;
  for (; index <= last; ++index) {
    const SortWorkRecord piece = ReadPiece(index);
    bool counts = IsFree(piece);
    if (PackPass.Modes.ScfPacks || PackPass.Modes.AdcPacks) {
      if (piece.Zip5 / 100 > limit) break;
      counts = counts && SameGroup(first, piece);
    } else if (PackPass.Modes.ZipKeyPacks) {
      if (piece.Zip5 != first.Zip5) break;
      counts = counts && SameGroup(first, piece);
    } else if (!SameGroup(first, piece)) {
      break;
    }
    if (counts) ++group.Count;
    if ((index & 0x3FF) == 0) StatusSpinner();
  }
  group.Next = index;
  return group;
}

void WritePackRecord(const SortWorkRecord& first, std::uint32_t first_piece, int level, int pieces, int zip_plus4) {
  Bulka.PackCount.LevelPieces += pieces;
  Bulka.PackCount.LevelZipPlus4Pieces += zip_plus4;
  PackRecord pack;
  pack.Level = static_cast<std::uint8_t>(level);
  pack.ZipKey = level == kPackThreeDigit ? (first.Zip5 / 100) * 100 : first.Zip5;
  pack.FirstPiece = first_piece;
  pack.AdcCode = first.AdcCode;
  pack.ScfCode = first.ScfCode;
  pack.ZipPlus4Pieces = static_cast<std::int16_t>(zip_plus4);
  pack.Pieces = static_cast<std::int16_t>(pieces);
  int divisor = std::max(1, Bulka.PackLimit.Maximum);
  int remainder_needed = Bulka.PackLimit.Minimum;
  if (Bulka.Presort.TrayBased) {
    remainder_needed = 10;
  } else if (PackPass.ThreeDigitPass) {
    divisor = std::max(1, Bulka.Params.MaxPack);
    remainder_needed = Bulka.Params.MinPack;
  }
  int sub_packs = pieces / divisor;
  if (pieces % divisor >= remainder_needed) ++sub_packs;
  pack.SubPackCount = static_cast<std::int16_t>(std::max(sub_packs, 1));
  Bulka.PackCount.SubPacks += pack.SubPackCount;
  StatusText(25, 3 + level,
             IntToStrWidth(static_cast<int>(std::min<std::int64_t>(Bulka.PackCount.SubPacks, 999999)), 6));
  std::array<std::uint8_t, kPackRecordSize> bytes{};
  EncodePackRecord(pack, bytes);
  const auto index = static_cast<std::int32_t>(Bulka.Work.Packs.Count);
  AppendWorkRecord(Bulka.Work.Packs, bytes);
  ++Bulka.PackCount.Packs;
  if (level == kPackCarrierRoute) ++Bulka.PackCount.LevelOnePacks;
  const int partition = first.Partition;
  if (partition >= 1 && partition <= kPartitions) {
    PackIndexEntry& entry = Bulka.PackIndex[static_cast<std::size_t>(partition)][static_cast<std::size_t>(level)];
    if (entry.First == -1) entry.First = index;
    entry.Last = index;
  }
}

// Takes `count` free pieces of the group at `start`: their pointers, then
// the pack record. Returns the index after the last piece taken.
std::uint32_t WritePack(std::uint32_t start, SortWorkRecord first, std::int64_t count) {
  const std::uint32_t last = LastIndex();
  const int pieces = static_cast<int>(std::min<std::int64_t>(count, kMostPackPieces));
  const std::uint32_t first_piece = static_cast<std::uint32_t>(Bulka.PackCount.PiecesWritten);
  // A 3-digit pack lists its ZIP+4 pieces first.
  std::vector<std::uint32_t> zip_plus4_pieces, other_pieces;
  const auto pointer = [&](const SortWorkRecord& piece) {
    if (PackPass.Modes.Level != kPackThreeDigit) {
      WritePiecePointer(piece.ListRecord);
    } else {
      (piece.ZipPlus4 != 0 ? zip_plus4_pieces : other_pieces).push_back(piece.ListRecord);
    }
  };
  TakePiece(start, first);
  pointer(first);
  int taken = 1;
  int zip_count = first.ZipPlus4 != 0 ? 1 : 0;
  std::uint32_t index = start;
  while (taken < pieces && index < last) {
    ++index;
    SortWorkRecord piece = ReadPiece(index);
    if (!IsFree(piece) || OtherCodeInRange(first, piece)) continue;
    if (PackPass.Modes.ZipKeyPacks && !Bulka.Presort.ZipPlus4NonBarcoded && piece.ZipPlus4 == 0) continue;
    TakePiece(index, piece);
    pointer(piece);
    ++taken;
    if (piece.ZipPlus4 != 0) ++zip_count;
    if (taken % 10 == 0) StatusSpinner();
  }
  for (std::uint32_t record : zip_plus4_pieces) WritePiecePointer(record);
  for (std::uint32_t record : other_pieces) WritePiecePointer(record);
  WritePackRecord(first, first_piece, PackPass.Modes.Level, taken, zip_count);
  return index + 1;
}

// The free pieces of a group too small for a pack become residual pieces.
void SweepGroupToResidual(std::uint32_t start, const SortWorkRecord& first, std::int64_t count) {
  const std::uint32_t last = LastIndex();
  std::int64_t swept = 0;
  for (std::uint32_t index = start; index <= last && swept < count; ++index) {
    SortWorkRecord piece = ReadPiece(index);
    if (!IsFree(piece) || OtherCodeInRange(first, piece)) continue;
    TakePiece(index, piece);
    WriteResidualPiece(piece, PrefixEntry(Bulka.Tables.Adc, piece.Zip5 / 100));
    ++swept;
  }
}

// Every free piece from `start` to the end becomes a residual piece.
void SweepRestToResidual(std::uint32_t start) {
  const std::uint32_t count = Bulka.Work.Work.Count;
  for (std::uint32_t index = start; index < count; ++index) {
    SortWorkRecord piece = ReadPiece(index);
    if (!IsFree(piece)) continue;
    TakePiece(index, piece);
    const int prefix = piece.Zip5 / 100;
    WriteResidualPiece(piece, Bulka.Tables.PackageTrayLoaded ? PrefixEntry(Bulka.Tables.PackageTray, prefix)
                                                             : PrefixEntry(Bulka.Tables.Adc, prefix));
  }
}

void SetLevelModes(int level) {
  PackPass.Modes = LevelModes{};
  PackPass.Modes.Level = level;
  PackPass.Modes.ZipPlus4OnlyPacks =
      level == kPackFiveDigit && PackageOrTrayBased() && !Bulka.Presort.ZipPlus4NonBarcoded;
  const bool zip_key_index = ListDirectory.CurrentEntry.ZipKeyIndex != 0 &&
                             ListDirectory.CurrentEntry.ZipOrderIndex == ListDirectory.CurrentEntry.ZipKeyIndex;
  PackPass.Modes.ZipKeyPacks =
      level == kPackFiveDigit && Bulka.Presort.PackageBased && (Bulka.Params.CarrierRouteSortation || zip_key_index);
  PackPass.Modes.AdcPacks = level == kPackLevelFour && PackageOrTrayBased();
  PackPass.Modes.ScfPacks = level == kPackLevelFour && Bulka.Presort.FlatSize;
}

// Pieces to pass over before a pack can start.
[[nodiscard]] bool PassedOver(const SortWorkRecord& piece) {
  return (PackPass.Modes.Level == kPackCarrierRoute && piece.RouteCode == -1) || (PackPass.Modes.ZipPlus4OnlyPacks && piece.ZipPlus4 == 0) ||
         !IsFree(piece);
}

[[nodiscard]] bool SweepsRestAtEnd(int level) {
  return level == kPackLevelFour || Bulka.Run.BelowMinimum ||
         (FirstClass() && !Bulka.Presort.FlatSize && level == kPackThreeDigit);
}

void HighlightLevelRow(int level, bool on) { HighlightStatusRow(2, 3 + level, 15, on); }

}  // namespace

void ClearPackIndexTable() {
  for (auto& partition : Bulka.PackIndex) partition.fill(PackIndexEntry{});
}

int FindPrefixForCode(const PrefixCodes& table, int code) {
  for (int prefix = static_cast<int>(kPrefixEntries); prefix >= 1; --prefix) {
    if (PrefixEntry(table, prefix) == code) return prefix;
  }
  return 0;
}

int FindPrefixForAdc(int code) { return FindPrefixForCode(Bulka.Tables.Adc, code); }

void WritePiecePointer(std::uint32_t list_record) {
  std::array<std::uint8_t, 3> bytes{};
  PutInt3(bytes, 0, list_record);
  AppendWorkRecord(Bulka.Work.PackPointers, bytes);
  ++Bulka.PackCount.PiecesWritten;
}

void MakePacksAtLevel(int level) {
  SetLevelModes(level);
  PackPass.ThreeDigitPass = level == kPackThreeDigit;
  if (Bulka.Work.Work.Count == 0) return;
  const std::uint32_t last = LastIndex();
  std::uint32_t index = 0;
  if (!Bulka.Run.BelowMinimum) {
    const std::uint32_t min_pack = static_cast<std::uint32_t>(std::max(Bulka.PackLimit.Minimum, 1));
    for (;;) {
      SortWorkRecord piece = ReadPiece(index);
      while (!IsFree(piece) && index < last) piece = ReadPiece(++index);
      if (!IsFree(piece)) return;
      while (PassedOver(piece) && index < last) piece = ReadPiece(++index);
      if (!IsFree(piece)) break;
      if (level == kPackCarrierRoute && (piece.RouteCode == -1 || index == last)) return;
      if (PackPass.Modes.ZipPlus4OnlyPacks && piece.ZipPlus4 == 0) return;
      const std::uint32_t start = index;
      GroupCount group{1, index + 1};
      if (index < last) group = CountGroup(index, piece);
      std::uint32_t next = group.Next;
      if (group.Count >= Bulka.PackLimit.Minimum) {
        const std::uint32_t after = WritePack(start, piece, group.Count);
        // A group larger than one pack holds is made into several.
        if (group.Count > kMostPackPieces) next = after;
      } else if (index < last &&
                 (level == kPackLevelFour || (FirstClass() && !Automation() && level == kPackThreeDigit))) {
        SweepGroupToResidual(start, piece, group.Count);
      }
      index = (PackPass.Modes.ScfPacks || PackPass.Modes.AdcPacks) ? start : std::max(next, start + 1);
      if (index > last) break;
      if (++PackPass.GroupsSincePause % kPauseInterval == 0 && CheckPauseKey(kPauseText)) return;
      if (index + min_pack - 1 > last) break;
    }
  }
  if (SweepsRestAtEnd(level)) SweepRestToResidual(index);
}

bool MakeAllPacks() {
  const int class_minimum = ClassMinimumPieces();
  RunFlags.RunCancelled = false;
  Bulka.PackLimit.Minimum = Bulka.Params.MinPack;
  Bulka.PackLimit.Maximum = Bulka.Params.MaxPack;
  Bulka.PackCount.CarrierRoutePieces = 0;
  Bulka.PackCount.CarrierRouteZipPlus4 = 0;
  if (Bulka.Params.CarrierRouteSortation) {
    Bulka.PackCount.LevelPieces = 0;
    Bulka.PackCount.LevelZipPlus4Pieces = 0;
    HighlightLevelRow(1, true);
    MakePacksAtLevel(kPackCarrierRoute);
    HighlightLevelRow(1, false);
    Bulka.PackCount.CarrierRoutePieces = Bulka.PackCount.LevelPieces;
    Bulka.PackCount.CarrierRouteZipPlus4 = Bulka.PackCount.LevelZipPlus4Pieces;
    if (RunFlags.RunCancelled) return false;
  }
  const std::int64_t remaining = Bulka.Run.PresortedPieces - Bulka.PackCount.CarrierRoutePieces;
  Bulka.Run.BelowMinimum = UnderClassMinimum(remaining);
  if (Automation() && Bulka.Run.BelowMinimum) DropAutomation();
  if (Automation() && remaining > 0 && !Bulka.Run.BelowMinimum) {
    Bulka.Run.ZipPlus4Share = static_cast<double>(Bulka.Run.ZipPlus4Pieces - Bulka.PackCount.CarrierRouteZipPlus4) /
                                  static_cast<double>(remaining) +
                              0.0005;
    if (Bulka.Run.ZipPlus4Share < 0.85) {
      if (!AskZipPlus4Share(Bulka.Run.ZipPlus4Share)) {
        // The run cannot go on with automation and was not allowed to go
        // on without it: it is cancelled, as after the sort.
        RunFlags.RunCancelled = true;
        return false;
      }
      Bulka.Run.ZipPlus4Asked = true;
      DropAutomation();
      StatusText(2, 7, " State         ");
      if (ThirdClass()) {
        for (int level = 3; level <= 5; ++level) {
          Bulka.Params.SackMinimum[static_cast<std::size_t>(level)] =
              Bulka.Params.PieceWeight <= 1.92 ? 125 : static_cast<int>(std::lround(240.0 / Bulka.Params.PieceWeight));
          Bulka.Params.SackMaximum[static_cast<std::size_t>(level)] =
              static_cast<int>(std::lround(720.0 / Bulka.Params.PieceWeight));
        }
        Bulka.Params.SackType = 3;
      } else if (SecondClass()) {
        for (int level = 3; level <= 5; ++level) {
          Bulka.Params.SackMinimum[static_cast<std::size_t>(level)] = 24;
          Bulka.Params.SackMaximum[static_cast<std::size_t>(level)] =
              static_cast<int>(std::lround(1120.0 / Bulka.Params.PieceWeight));
        }
      }
      Bulka.Params.SackMinimum[6] = 10;
      Bulka.Params.SackMaximum[6] = Bulka.Params.SackMaximum[3];
    }
  }
  if (Bulka.Presort.PackageBased && Bulka.PackCount.CarrierRoutePieces > 0 &&
      Bulka.PackCount.CarrierRoutePieces < class_minimum) {
    ShowMessage(kPackageMinimumMessage, IntToStrWidth(class_minimum, 3));
    RunFlags.RunCancelled = true;
    return false;
  }
  if (!Bulka.Params.SkipFiveDigit && !Bulka.Run.BelowMinimum) {
    if (Bulka.Presort.TrayBased) {
      Bulka.PackLimit.Minimum = Bulka.Params.SackMinimum[3];
      Bulka.PackLimit.Maximum = Bulka.Params.SackMaximum[3];
    }
    HighlightLevelRow(2, true);
    MakePacksAtLevel(kPackFiveDigit);
    HighlightLevelRow(2, false);
    Bulka.PackLimit.Minimum = Bulka.Params.MinPack;
    Bulka.PackLimit.Maximum = Bulka.Params.MaxPack;
    if (RunFlags.RunCancelled) return false;
  }
  // Below the First Class minimum no 3-digit packs are made, but the pass
  // still runs: it puts every piece left into the residual files.
  {
    if (FirstClass() || PackageOrTrayBased()) Bulka.PackLimit.Minimum = 50;
    if (Bulka.PackLimit.Minimum > Bulka.PackLimit.Maximum) Bulka.PackLimit.Maximum = Bulka.PackLimit.Minimum + 1;
    HighlightLevelRow(3, true);
    MakePacksAtLevel(kPackThreeDigit);
    HighlightLevelRow(3, false);
    Bulka.PackLimit.Minimum = Bulka.Params.MinPack;
    Bulka.PackLimit.Maximum = Bulka.Params.MaxPack;
    if (RunFlags.RunCancelled) return false;
  }
  if (!(FirstClass() && !Automation())) {
    HighlightLevelRow(4, true);
    MakePacksAtLevel(kPackLevelFour);
    HighlightLevelRow(4, false);
    if (RunFlags.RunCancelled) return false;
  }
  StatusText(2, 3, "     Packs Made      ");
  MakeTraysAndSacks();
  return !RunFlags.RunCancelled;
}

void ResetPackPasses() { PackPass = PackPassState{}; }

}  // namespace presort
