// Sacking and trays: packs bundled into sacks (trays) level by level and
// partition by partition under each level's sack minimum and maximum.
// Packs and pack remainders too small for a sack at one level wait as pack
// nodes and are offered again at the next; what is left at the end makes
// the residual sacks, and non-USPS pieces get sacks of their own. The
// result is <list>.SCK; residual and non-USPS pieces are appended to
// <list>.PPF, and the sack order file follows.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/output/presortfiles.h"
#include "common/output/sackorder.h"
#include "common/screen/dosservices.h"
#include "common/screen/fieldmap.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "presort/presort.h"

namespace presort {

namespace {

constexpr int kMostPortions = 255;  // SackRecordCount is a byte
constexpr std::size_t kSpillRecordSize = 21;
constexpr std::string_view kMemoryText = "The Presort has used all memory";
// Nodes are taken from the program heap in blocks of this many.
constexpr std::size_t kNodesPerBlock = 512;

// --- pack nodes -----------------------------------------------------------------------
struct PackNode {
  std::int32_t ZipKey = 0;
  std::int32_t PackIndex = 0;
  std::int16_t Pieces = 0;
  std::int16_t SubPackCount = 0;
  std::uint8_t Level = 0;
  std::int16_t ScfCode = 0;  // code slot 0
  std::int16_t AdcCode = 0;  // code slot 1
  PackNode* Next = nullptr;
};

#pragma pack(push, 1)
struct PackNodePicture {
  std::uint8_t ZipKey[4];        //  0 int32
  std::uint8_t PackIndex[4];        //  4 int32 record in .PCK
  std::uint8_t Pieces[2];        //  8 int16
  std::uint8_t SubPackCount[2];  // 10 int16
  std::uint8_t Level;            // 12 pack level
  std::uint8_t ScfCode[2];       // 13 int16
  std::uint8_t AdcCode[2];       // 15 int16
  std::uint8_t Next[4];          // 17 link (no meaning on disk)
};
#pragma pack(pop)
static_assert(sizeof(PackNodePicture) == kSpillRecordSize);

// One field list of a spilled node for both directions; its link has no
// meaning on disk and is written as zero.
constexpr auto MapSpilledNode = [](const auto& io, PackNode& n) {
  using P = PackNodePicture;
  n.ZipKey = io.I32(offsetof(P, ZipKey), n.ZipKey);
  n.PackIndex = io.I32(offsetof(P, PackIndex), n.PackIndex);
  n.Pieces = io.I16(offsetof(P, Pieces), n.Pieces);
  n.SubPackCount = io.I16(offsetof(P, SubPackCount), n.SubPackCount);
  n.Level = io.U8(offsetof(P, Level), n.Level);
  n.ScfCode = io.I16(offsetof(P, ScfCode), n.ScfCode);
  n.AdcCode = io.I16(offsetof(P, AdcCode), n.AdcCode);
};

struct NodeList {
  PackNode* Head = nullptr;
  PackNode* Tail = nullptr;
};

// The node pool: blocks from the program heap, so a presort that runs out
// of memory is told so instead of failing.
struct NodePool {
  std::vector<void*> Blocks;
  PackNode* Free = nullptr;
};

// The step under way.
struct SackStep {
  int LevelCode = 0;
  int Limit = 3;               // index of the sack minimum and maximum
  bool Fill = false;
  bool Evenly = false;         // spread evenly even where automation fills
  int MinimumOverride = -1;    // the step's own sack minimum, -1 none
  SackStepCount* Counter = nullptr;
  int Row = 0;                 // the step's row of the status window
  int SackLevel = 0;           // the sacking level (1..4, 7) the step belongs to
};

// The sack being written.
struct SackBuild {
  bool Active = false;
  bool New = true;
  std::uint32_t FirstRecord = 0;
  int Portions = 0;
  int Pieces = 0;   // pieces of the whole sack
  int Added = 0;    // pieces added since it was (re)opened
  int Target = 0;   // the pieces a residual sack was planned for
};

// The sacking stage's state between calls (ResetSackingStage).
struct SackingState {
  NodePool Pool;
  std::array<NodeList, kPartitions + 1> Partitions;
  NodeList Residual;
  int CurrentPartition = 0;
  SackStep Step;
  bool ScfSackMode = false;
  bool Trays = false;
  PrefixCodes FlatsGroups{};
  std::vector<PackRecord> LevelOnePacks;  // the carrier-route packs as they were made
  SackBuild Sack;
  SackBuild OpenSack;  // a sack with room left that the pack's own pieces may fill
};
SackingState Sacking;

[[nodiscard]] PackNode* NewNode() {
  if (Sacking.Pool.Free == nullptr) {
    void* block = nullptr;
    if (!TryGetMem(block, kNodesPerBlock * sizeof(PackNode))) AbandonPresort(kMemoryMessage, kMemoryText);
    Sacking.Pool.Blocks.push_back(block);
    auto* nodes = static_cast<PackNode*>(block);
    for (std::size_t i = 0; i < kNodesPerBlock; ++i) {
      PackNode* node = new (&nodes[i]) PackNode();
      node->Next = Sacking.Pool.Free;
      Sacking.Pool.Free = node;
    }
  }
  PackNode* node = Sacking.Pool.Free;
  Sacking.Pool.Free = node->Next;
  *node = PackNode{};
  return node;
}

void ReleaseNode(PackNode* node) {
  node->Next = Sacking.Pool.Free;
  Sacking.Pool.Free = node;
}

void ReleasePool() {
  for (void*& block : Sacking.Pool.Blocks) FreeMemAndClear(block, kNodesPerBlock * sizeof(PackNode));
  Sacking.Pool.Blocks.clear();
  Sacking.Pool.Free = nullptr;
}


[[nodiscard]] NodeList& Nodes() { return Sacking.Partitions[static_cast<std::size_t>(Sacking.CurrentPartition)]; }

// Ascending ZipKey; a node goes after the nodes of an equal key.
void InsertPackNode(NodeList& list, PackNode* node) {
  node->Next = nullptr;
  if (list.Head == nullptr) {
    list.Head = list.Tail = node;
    return;
  }
  if (node->ZipKey >= list.Tail->ZipKey) {
    list.Tail->Next = node;
    list.Tail = node;
    return;
  }
  if (node->ZipKey < list.Head->ZipKey) {
    node->Next = list.Head;
    list.Head = node;
    return;
  }
  PackNode* at = list.Head;
  while (at->Next != nullptr && at->Next->ZipKey <= node->ZipKey) at = at->Next;
  node->Next = at->Next;
  at->Next = node;
  if (node->Next == nullptr) list.Tail = node;
}

void RemovePackNode(NodeList& list, PackNode* node) {
  PackNode* before = nullptr;
  for (PackNode* at = list.Head; at != nullptr; before = at, at = at->Next) {
    if (at != node) continue;
    (before == nullptr ? list.Head : before->Next) = at->Next;
    if (list.Tail == at) list.Tail = before;
    ReleaseNode(at);
    return;
  }
}

void ClearList(NodeList& list) {
  for (PackNode* at = list.Head; at != nullptr;) {
    PackNode* next = at->Next;
    ReleaseNode(at);
    at = next;
  }
  list = {};
}

// Between levels a partition's nodes wait in its spill file <list>.0NN.
void SpillPartition(int partition) {
  NodeList& list = Sacking.Partitions[static_cast<std::size_t>(partition)];
  if (list.Head == nullptr) return;
  std::string bytes;
  std::array<std::uint8_t, kSpillRecordSize> record{};
  for (PackNode* node = list.Head; node != nullptr; node = node->Next) {
    record.fill(0);
    EncodeFields(*node, record, MapSpilledNode);
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  const std::string name = PartitionSpillName(partition);
  if (const int err = WriteWholeDosFile(name, bytes); err != kDosOk) {
    AbandonPresort(kFileErrorMessage, name + " Cannot Be Written (" + std::to_string(err) + ")");
  }
  ClearList(list);
}

void LoadPartition(int partition) {
  NodeList& list = Sacking.Partitions[static_cast<std::size_t>(partition)];
  const std::string name = PartitionSpillName(partition);
  if (!DosFileExists(name)) return;
  std::string bytes;
  if (const int err = ReadWholeDosFile(name, bytes); err != kDosOk) {
    AbandonPresort(kFileErrorMessage, name + " Cannot Be Read (" + std::to_string(err) + ")");
  }
  (void)DeleteDosFile(name);
  const ConstBytes view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  for (std::size_t at = 0; at + kSpillRecordSize <= bytes.size(); at += kSpillRecordSize) {
    PackNode* node = NewNode();
    MapSpilledNode(FieldReader{view.subspan(at, kSpillRecordSize)}, *node);
    InsertPackNode(list, node);
  }
}

// --- packs of .PCK ---------------------------------------------------------------------
[[nodiscard]] PackRecord ReadPack(std::int32_t index) {
  std::array<std::uint8_t, kPackRecordSize> bytes{};
  ReadWorkRecord(Bulka.Work.Packs, static_cast<std::uint32_t>(index), bytes);
  return DecodePackRecord(bytes);
}

void RewritePack(std::int32_t index, const PackRecord& pack) {
  std::array<std::uint8_t, kPackRecordSize> bytes{};
  EncodePackRecord(pack, bytes);
  WriteWorkRecord(Bulka.Work.Packs, static_cast<std::uint32_t>(index), bytes);
}

[[nodiscard]] int PartitionOfKey(std::int32_t zip_key) {
  return PrefixEntry(Bulka.Tables.Partition, zip_key / 100) & 0xFF;
}

// --- the step under way ---------------------------------------------------------------------
// Which nodes a grouping takes.
enum class MatchKind { Key, Code, Every, FlatsGroup };
struct NodeMatch {
  MatchKind Kind = MatchKind::Key;
  std::int32_t Key = 0;      // Key: ZipKey div Divisor equals it
  std::int32_t Divisor = 1;
  int Code = 0;              // Code: the node's code of Slot; FlatsGroup: the group
  int Slot = 0;              // 0 SCF, 1 ADC
};


[[nodiscard]] int NodeCode(const PackNode& node, int slot) { return slot == 0 ? node.ScfCode : node.AdcCode; }

[[nodiscard]] bool Matches(const PackNode& node, const NodeMatch& match) {
  switch (match.Kind) {
    case MatchKind::Every: return true;
    case MatchKind::Code: return NodeCode(node, match.Slot) == match.Code;
    case MatchKind::FlatsGroup: return PrefixEntry(Sacking.FlatsGroups, node.ZipKey / 100) == match.Code;
    case MatchKind::Key: return node.ZipKey / match.Divisor == match.Key;
  }
  return false;
}

[[nodiscard]] PackNode* NextMatching(PackNode* from, const NodeMatch& match) {
  for (PackNode* node = from; node != nullptr; node = node->Next) {
    if (Matches(*node, match)) return node;
  }
  return nullptr;
}

// The first matching node and the pieces of all of them.
[[nodiscard]] PackNode* CollectPacks(NodeList& list, const NodeMatch& match, std::int64_t& pieces) {
  pieces = 0;
  PackNode* first = nullptr;
  for (PackNode* node = list.Head; node != nullptr; node = node->Next) {
    if (!Matches(*node, match)) continue;
    if (first == nullptr) first = node;
    pieces += node->Pieces;
  }
  return first;
}

[[nodiscard]] int SackMinimum() {
  return Sacking.Step.MinimumOverride >= 0 ? Sacking.Step.MinimumOverride
                                           : Bulka.Params.SackMinimum[static_cast<std::size_t>(Sacking.Step.Limit)];
}
[[nodiscard]] int SackMaximum() {
  return std::max(1, Bulka.Params.SackMaximum[static_cast<std::size_t>(Sacking.Step.Limit)]);
}

void ShowStepCounts() {
  if (Sacking.Step.Counter == nullptr || Sacking.Step.Row == 0) return;
  StatusText(52, Sacking.Step.Row, IntToStrWidth(static_cast<int>(std::min<std::int64_t>(Sacking.Step.Counter->Sacks, 99999)), 5));
  StatusText(58, Sacking.Step.Row, IntToStrWidth(static_cast<int>(std::min<std::int64_t>(Sacking.Step.Counter->Pieces, 9999999)), 7));
}

void BeginStep(SackStep step) {
  if (Sacking.Step.Row != 0) HighlightStatusRow(35, Sacking.Step.Row, 16, false);
  Sacking.Step = step;
  if (Sacking.Step.Row != 0) HighlightStatusRow(35, Sacking.Step.Row, 16, true);
}

// --- writing sacks ----------------------------------------------------------------------------

void StartSack() {
  Sacking.Sack = SackBuild{};
  Sacking.Sack.Active = true;
  Sacking.Sack.FirstRecord = Bulka.Work.Sacks.Count;
}

void ReopenSack(const SackBuild& open) {
  Sacking.Sack = open;
  Sacking.Sack.Active = true;
  Sacking.Sack.New = false;
  Sacking.Sack.Added = 0;
}

[[nodiscard]] bool SackHasRoom() { return Sacking.Sack.Portions < kMostPortions; }

// A pack as the sack writer takes pieces from it.
struct PackInHand {
  std::int32_t ZipKey = 0;
  std::uint8_t Level = 0;
  std::uint32_t PieceCursor = 0;  // index in .PPF of its next piece
  std::int32_t Remaining = 0;
  std::int32_t ZipPlus4 = 0;
  int PortionsWritten = 0;
};

// The pieces of a portion: at most the portion maximum and what the sack
// wants, but never leaving fewer than the pack minimum behind (the rest of
// the pack then goes in whole).
[[nodiscard]] int PortionTake(std::uint8_t pack_level, std::int32_t remaining, int wanted) {
  int portion_maximum = Bulka.Params.MaxPack;
  if (pack_level == kPackResidual && PackageOrTrayBased()) {
    portion_maximum = static_cast<int>(std::lround(6.0 / Bulka.Params.Thickness));
  }
  portion_maximum = std::max(portion_maximum, 1);
  int must_stay = Bulka.PackLimit.Minimum;
  if (FirstClass() && (!Automation() || Bulka.Presort.FlatSize) && pack_level > kPackFiveDigit) must_stay = 50;
  int take = std::min(portion_maximum, wanted);
  if (remaining - take < must_stay) take = remaining;
  return static_cast<int>(std::min<std::int32_t>(take, remaining));
}

void AppendPortion(std::uint8_t pack_level, std::uint32_t first_piece, int pieces, int zip_plus4, std::int32_t zip_key) {
  SackPointerRecord record;
  record.PackLevel = pack_level;
  record.SackLevelCode = static_cast<std::uint8_t>(Sacking.Step.LevelCode);
  record.PortionPieces = static_cast<std::uint16_t>(pieces);
  record.PortionZipPlus4Pieces = static_cast<std::int16_t>(zip_plus4);
  record.FirstPiece = first_piece;
  record.ZipKey = zip_key;
  std::array<std::uint8_t, kSackPointerRecordSize> bytes{};
  EncodeSackPointer(record, bytes);
  AppendWorkRecord(Bulka.Work.Sacks, bytes);
  ++Sacking.Sack.Portions;
  Sacking.Sack.Pieces += pieces;
  Sacking.Sack.Added += pieces;
}

// One portion of the pack into the sack; the pieces it took.
int WriteSackRecord(PackInHand& pack, int wanted) {
  const int take = PortionTake(pack.Level, pack.Remaining, wanted);
  const int zip_plus4 = std::min(pack.ZipPlus4, take);
  pack.ZipPlus4 = std::max(0, pack.ZipPlus4 - take);
  AppendPortion(pack.Level, pack.PieceCursor, take, zip_plus4, pack.ZipKey);
  pack.PieceCursor += static_cast<std::uint32_t>(take);
  pack.Remaining -= take;
  ++pack.PortionsWritten;
  return take;
}

void FinishSack() {
  if (!Sacking.Sack.Active || Sacking.Sack.Portions == 0) {
    Sacking.Sack = SackBuild{};
    return;
  }
  std::array<std::uint8_t, kSackPointerRecordSize> bytes{};
  ReadWorkRecord(Bulka.Work.Sacks, Sacking.Sack.FirstRecord, bytes);
  SackPointerRecord first = DecodeSackPointer(bytes);
  first.SackRecordCount = static_cast<std::uint8_t>(Sacking.Sack.Portions);
  first.SackPieces = static_cast<std::int16_t>(std::min(Sacking.Sack.Pieces, 32767));
  if (first.SackLevelCode == kSackMixedRoute && Sacking.Sack.Portions == 1) first.SackLevelCode = kSackCarrierRoute;
  EncodeSackPointer(first, bytes);
  WriteWorkRecord(Bulka.Work.Sacks, Sacking.Sack.FirstRecord, bytes);
  const auto count = [](SackStepCount* counter) {
    if (counter == nullptr) return;
    if (Sacking.Sack.New) ++counter->Sacks;
    counter->Pieces += Sacking.Sack.Added;
  };
  count(Sacking.Step.Counter);
  if (Sacking.Step.Counter != &Bulka.SackCount.Current) count(&Bulka.SackCount.Current);
  ShowStepCounts();
  Sacking.Sack = SackBuild{};
}

// Takes pieces of the nodes from `cursor` on into the open sack until
// `wanted` is reached; emptied nodes are removed. The pieces taken.
int TakePacksIntoSack(NodeList& list, PackNode*& cursor, const NodeMatch& match, int wanted) {
  int taken = 0;
  while (cursor != nullptr && wanted > 0 && SackHasRoom()) {
    PackNode* node = cursor;
    PackRecord pack = ReadPack(node->PackIndex);
    PackInHand hand;
    hand.ZipKey = node->ZipKey;
    hand.Level = node->Level;
    hand.PieceCursor = pack.FirstPiece;
    hand.Remaining = node->Pieces;
    hand.ZipPlus4 = pack.ZipPlus4Pieces;
    while (wanted > 0 && hand.Remaining > 0 && SackHasRoom()) {
      const int took = WriteSackRecord(hand, wanted);
      wanted -= took;
      taken += took;
    }
    if (hand.Remaining <= 0) {
      PackNode* next = NextMatching(node->Next, match);
      RemovePackNode(list, node);
      cursor = next;
    } else {
      pack.Pieces = static_cast<std::int16_t>(hand.Remaining);
      pack.FirstPiece = hand.PieceCursor;
      pack.ZipPlus4Pieces = static_cast<std::int16_t>(hand.ZipPlus4);
      pack.SubPackCount = static_cast<std::int16_t>(std::max(1, pack.SubPackCount - hand.PortionsWritten));
      RewritePack(node->PackIndex, pack);
      node->Pieces = pack.Pieces;
      node->SubPackCount = pack.SubPackCount;
    }
    if (wanted < Bulka.Params.MinPack) break;
  }
  return taken;
}

// The size of each sack of `total` pieces.
[[nodiscard]] int SackSize(std::int64_t total) {
  const int maximum = SackMaximum();
  if (!Sacking.Step.Evenly && (Sacking.Step.Fill || Automation())) return static_cast<int>(std::min<std::int64_t>(maximum, total));
  std::int64_t n = total / maximum;
  if (static_cast<double>(total % maximum) > 0.1 * maximum || n == 0) ++n;
  return static_cast<int>(std::min<std::int64_t>(maximum, total / n + SackMinimum()));
}

// The pieces the collected nodes (or the pack) must reach for a sack of
// their own.
[[nodiscard]] int CarryMinimum(bool by_code, int code, int pack_code) {
  const int code_level = Sacking.Step.LevelCode;
  const bool carrier_route_level = Sacking.Step.SackLevel == 1 && Bulka.Params.CarrierRouteSortation;
  bool carry = (Automation() && !Bulka.Presort.TwoTier && !Bulka.Presort.TrayBased) ||
               (Bulka.Presort.PackageBased && !carrier_route_level) ||
               (ThirdClass() && !Automation() && code_level < kSackState) || code_level == kSackCarrierRoute ||
               code_level == kSackMixedRoute || code_level == kSackAdc;
  if (by_code && Automation() && !Bulka.Presort.FlatSize && code == pack_code) carry = false;
  return carry ? SackMinimum() : 0;
}

// Package- and tray-based 3-digit packs leave at least 50 pieces for the
// next sack, not a few more than a pack.
[[nodiscard]] int KeepFifty(int take, std::int64_t available) {
  if (!PackageOrTrayBased() || Sacking.Step.SackLevel != 3) return take;
  const std::int64_t rest = available - take;
  if (rest > Bulka.PackLimit.Minimum && rest < 50 && available > 50) return static_cast<int>(available - 50);
  return take;
}

// The pack to offer, or an empty one standing for a run of waiting nodes.
struct OfferedPack {
  bool Empty = true;
  std::int32_t Index = -1;
  PackRecord Record;
};

void MakeWaitingNode(NodeList& list, const OfferedPack& pack, std::int32_t pieces) {
  PackNode* node = NewNode();
  node->ZipKey = pack.Record.ZipKey;
  node->PackIndex = pack.Index;
  node->Pieces = static_cast<std::int16_t>(pieces);
  node->SubPackCount = pack.Record.SubPackCount;
  node->Level = pack.Record.Level;
  node->ScfCode = pack.Record.ScfCode;
  node->AdcCode = pack.Record.AdcCode;
  InsertPackNode(list, node);
}

// Sacks one pack together with the waiting nodes that match it.
void FillSacksFromPacks(NodeList& list, OfferedPack pack, bool collect, const NodeMatch& match) {
  std::int64_t collected = 0;
  PackNode* cursor = collect ? CollectPacks(list, match, collected) : nullptr;
  const std::int32_t pack_pieces = pack.Empty ? 0 : pack.Record.Pieces;
  const std::int64_t total = pack_pieces + collected;
  if (total <= 0) return;
  if (total < SackMinimum()) {
    if (pack_pieces > 0 && match.Kind != MatchKind::Every) MakeWaitingNode(list, pack, pack_pieces);
    return;
  }
  const int size = SackSize(total);
  const bool by_code = match.Kind == MatchKind::Code;
  const int pack_code = pack.Empty ? 0 : (match.Slot == 0 ? pack.Record.ScfCode : pack.Record.AdcCode);
  const int carry_minimum = CarryMinimum(by_code, match.Code, pack_code);
  Sacking.OpenSack = SackBuild{};
  while (collected >= carry_minimum && collected > 0 && cursor != nullptr) {
    const int take = KeepFifty(static_cast<int>(std::min<std::int64_t>(size, collected)), collected);
    StartSack();
    const int taken = TakePacksIntoSack(list, cursor, match, take);
    collected -= taken;
    const bool room = size - Sacking.Sack.Pieces >= Bulka.Params.MinPack;
    const SackBuild finished = Sacking.Sack;
    FinishSack();
    Sacking.OpenSack = room ? finished : SackBuild{};
    if (taken == 0) break;
  }
  if (pack.Empty) return;

  PackInHand hand;
  hand.ZipKey = pack.Record.ZipKey;
  hand.Level = pack.Record.Level;
  hand.PieceCursor = pack.Record.FirstPiece;
  hand.Remaining = pack_pieces;
  hand.ZipPlus4 = pack.Record.ZipPlus4Pieces;
  while ((hand.Remaining >= carry_minimum && hand.Remaining > 0) || (Sacking.OpenSack.Active && hand.Remaining > 0)) {
    if (Sacking.OpenSack.Active) {
      ReopenSack(Sacking.OpenSack);
      Sacking.OpenSack = SackBuild{};
    } else {
      StartSack();
    }
    int want = KeepFifty(size - Sacking.Sack.Pieces, hand.Remaining);
    while (want > 0 && hand.Remaining > 0 && SackHasRoom()) want -= WriteSackRecord(hand, want);
    FinishSack();
  }
  if (hand.Remaining > 0) {
    PackRecord rest = pack.Record;
    rest.SubPackCount = static_cast<std::int16_t>(std::max(1, rest.SubPackCount - hand.PortionsWritten));
    rest.FirstPiece = hand.PieceCursor;
    rest.Pieces = static_cast<std::int16_t>(hand.Remaining);
    rest.ZipPlus4Pieces = static_cast<std::int16_t>(hand.ZipPlus4);
    RewritePack(pack.Index, rest);
    pack.Record = rest;
    MakeWaitingNode(list, pack, hand.Remaining);
  }
}

// --- the steps ------------------------------------------------------------------------------------
[[nodiscard]] NodeMatch KeyMatch(std::int32_t zip_key, std::int32_t divisor) {
  NodeMatch match;
  match.Kind = MatchKind::Key;
  match.Divisor = divisor;
  match.Key = zip_key / divisor;
  return match;
}

[[nodiscard]] NodeMatch CodeMatch(int slot, int code) {
  NodeMatch match;
  match.Kind = MatchKind::Code;
  match.Slot = slot;
  match.Code = code;
  return match;
}

[[nodiscard]] int ThreeDigitLevelCode(std::int32_t zip_key) {
  const bool unique = UniqueZipPrefixFlag(zip_key) != 0;
  if (Automation()) return unique ? kSackThreeDigit : kSackState;
  if (SecondClass() && unique) return kSackAdc;
  return kSackThreeDigit;
}

// Each pack of the partition and level, with the waiting nodes that match
// it (none when divisor is 0).
template <typename MatchOf, typename CodeOf>
void SackEachPack(int level, std::int32_t divisor, MatchOf match_of, CodeOf level_code_of) {
  const PackIndexEntry& range =
      Bulka.PackIndex[static_cast<std::size_t>(Sacking.CurrentPartition)][static_cast<std::size_t>(level)];
  if (range.First < 0) return;
  for (std::int32_t index = range.First; index <= range.Last && !RunFlags.RunCancelled; ++index) {
    OfferedPack pack;
    pack.Record = ReadPack(index);
    if (pack.Record.Level != level || PartitionOfKey(pack.Record.ZipKey) != Sacking.CurrentPartition) continue;
    pack.Empty = false;
    pack.Index = index;
    Sacking.Step.LevelCode = level_code_of(pack.Record.ZipKey);
    FillSacksFromPacks(Nodes(), pack, divisor != 0, match_of(pack.Record));
  }
}

// Runs of waiting nodes with the same ZipKey div `divisor`, each offered
// as an empty pack of that key.
template <typename CodeOf>
void MakeSacksByKeyDivisor(std::int32_t divisor, CodeOf level_code_of) {
  NodeList& list = Nodes();
  PackNode* node = list.Head;
  while (node != nullptr && !RunFlags.RunCancelled) {
    const std::int32_t key = node->ZipKey / divisor;
    OfferedPack pack;
    pack.Record.ZipKey = node->ZipKey;
    Sacking.Step.LevelCode = level_code_of(node->ZipKey);
    FillSacksFromPacks(list, pack, true, KeyMatch(node->ZipKey, divisor));
    node = list.Head;
    while (node != nullptr && node->ZipKey / divisor <= key) node = node->Next;
  }
}

// The same for runs of one code of the slot (nodes of code 0 passed over).
void MakeSacksByCode(int slot) {
  NodeList& list = Nodes();
  std::vector<int> codes;
  for (PackNode* node = list.Head; node != nullptr; node = node->Next) {
    const int code = NodeCode(*node, slot);
    if (code != 0 && std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  for (int code : codes) {
    if (RunFlags.RunCancelled) return;
    OfferedPack pack;
    FillSacksFromPacks(list, pack, true, CodeMatch(slot, code));
  }
}

[[nodiscard]] auto FixedCode(int code) {
  return [code](std::int32_t) { return code; };
}

// The status window rows of the steps.
struct StepRows {
  int ThreeDigit = 11, Scf = 12, LevelFour = 13, MixedFive = 8, MixedFiveScf = 9, Residual = 14, MixedStates = 12;
};
[[nodiscard]] StepRows RowsOfMode() {
  StepRows rows;
  if (!Bulka.Presort.PackageBased && !FirstClass() && !Bulka.Presort.TrayBased) {
    rows.Scf = 9;
    rows.ThreeDigit = 10;
    rows.LevelFour = 11;
    rows.MixedStates = 12;
  }
  return rows;
}

void MakeSacksAtLevel(int level) {
  const StepRows rows = RowsOfMode();
  const auto begin = [level](int code, int limit, bool fill, SackStepCount& counter, int row) {
    SackStep step;
    step.LevelCode = code;
    step.Limit = limit;
    step.Fill = fill;
    step.Counter = &counter;
    step.Row = row;
    step.SackLevel = level;
    BeginStep(step);
  };
  const auto none = [](const PackRecord&) { return NodeMatch{}; };
  switch (level) {
    case 1: {
      begin(kSackCarrierRoute, 1, true, Bulka.SackCount.CarrierRoute, 4);
      SackEachPack(kPackCarrierRoute, 0, none, FixedCode(kSackCarrierRoute));
      begin(kSackMixedRoute, 2, false, Bulka.SackCount.MixedRoute, 5);
      MakeSacksByKeyDivisor(1, FixedCode(kSackMixedRoute));
      if (!SecondClass()) {
        begin(kSackThreeDigitCarrierRoute, 2, false, Bulka.SackCount.ThreeDigitCr, 6);
        if (Bulka.Params.MakeSmall) Sacking.Step.MinimumOverride = Bulka.Params.MinPack;
        MakeSacksByKeyDivisor(100, FixedCode(kSackThreeDigitCarrierRoute));
      }
      break;
    }
    case 2: {
      begin(kSackFiveDigit, 3, false, Bulka.SackCount.FiveDigit, 7);
      SackEachPack(kPackFiveDigit, 1, [](const PackRecord& p) { return KeyMatch(p.ZipKey, 1); },
                   FixedCode(kSackFiveDigit));
      if (!Bulka.Presort.PackageBased && Bulka.Params.CarrierRouteSortation &&
          (SecondClass() || !Bulka.Params.MakeSmall)) {
        MakeSacksByKeyDivisor(1, FixedCode(kSackFiveDigit));
      }
      if (Bulka.Presort.PackageBased && !Bulka.Presort.TwoTier) {
        begin(kSackFiveDigitMixed, 3, false, Bulka.SackCount.MixedFiveDigit, rows.MixedFive);
        MakeSacksByKeyDivisor(100, [](std::int32_t key) {
          return UniqueZipPrefixFlag(key) != 0 ? kSackFlatsAdcGroup : kSackFiveDigitMixed;
        });
        begin(kSackFiveDigitMixedByScf, 3, false, Bulka.SackCount.MixedFiveDigitScf, rows.MixedFiveScf);
        MakeSacksByCode(0);
        begin(kSackFiveDigitMixedByAdc, 6, false, Bulka.SackCount.MixedFiveDigitScf, rows.MixedFiveScf);
        MakeSacksByCode(1);
      }
      break;
    }
    case 3: {
      begin(kSackThreeDigit, 4, false, Bulka.SackCount.ThreeDigit, rows.ThreeDigit);
      SackEachPack(kPackThreeDigit, 100, [](const PackRecord& p) { return KeyMatch(p.ZipKey, 100); },
                   ThreeDigitLevelCode);
      if ((!Bulka.Presort.PackageBased && !Bulka.Presort.TrayBased) || Bulka.Presort.TwoTier) {
        MakeSacksByKeyDivisor(100, [](std::int32_t key) {
          if (Automation()) return UniqueZipPrefixFlag(key) != 0 ? kSackThreeDigit : kSackState;
          return kSackThreeDigit;
        });
      }
      if (PackageOrTrayBased() || Sacking.ScfSackMode) {
        begin(kSackScf, 4, false, Bulka.SackCount.Scf, rows.Scf);
        MakeSacksByCode(0);
      }
      if (Bulka.Presort.PackageBased) {
        begin(kSackMixedAdc, 4, false, Bulka.SackCount.Scf, rows.Scf);
        Sacking.Step.MinimumOverride = 10;
        Sacking.Step.Evenly = true;
        MakeSacksByCode(1);
      }
      break;
    }
    case 7: {
      begin(kSackThreeDigit, 4, false, Bulka.SackCount.ThreeDigit, rows.ThreeDigit);
      MakeSacksByCode(0);
      break;
    }
    default: {
      if (PackageOrTrayBased()) {
        begin(kSackAdc, 4, false, Bulka.SackCount.LevelFour, rows.LevelFour);
        SackEachPack(kPackLevelFour, 1, [](const PackRecord& p) { return CodeMatch(1, p.AdcCode); },
                     FixedCode(kSackAdc));
      } else if (Bulka.Presort.FlatSize) {
        begin(kSackMixedAdc, 5, false, Bulka.SackCount.Scf, rows.LevelFour);
        SackEachPack(kPackLevelFour, 1, [](const PackRecord& p) { return CodeMatch(0, p.ScfCode); },
                     FixedCode(kSackMixedAdc));
        MakeSacksByCode(0);
      } else if (FirstClass()) {
        begin(kSackState, 5, false, Bulka.SackCount.LevelFour, rows.LevelFour);
        MakeSacksByCode(0);
      } else {
        begin(kSackState, 5, false, Bulka.SackCount.LevelFour, rows.LevelFour);
        const PackIndexEntry& range = Bulka.PackIndex[static_cast<std::size_t>(Sacking.CurrentPartition)][4];
        for (std::int32_t index = range.First; range.First >= 0 && index <= range.Last; ++index) {
          OfferedPack pack;
          pack.Record = ReadPack(index);
          if (pack.Record.Level != kPackLevelFour || PartitionOfKey(pack.Record.ZipKey) != Sacking.CurrentPartition) continue;
          pack.Index = index;
          pack.Empty = false;
          MakeWaitingNode(Nodes(), pack, pack.Record.Pieces);
        }
        NodeMatch every;
        every.Kind = MatchKind::Every;
        FillSacksFromPacks(Nodes(), OfferedPack{}, true, every);
      }
      break;
    }
  }
}

// --- the levels --------------------------------------------------------------------------------
void ShowSackLevelNames() {
  StatusText(35, 4, " Carrier Route  ");
  StatusText(35, 5, "  Mixed Route   ");
  if (!SecondClass()) StatusText(35, 6, "  3-Digit CR    ");
  StatusText(35, 7, " Five Digit     ");
  if (Bulka.Presort.PackageBased) {
    StatusText(35, 8, "  MXD 5DG       ");
    StatusText(35, 9, "  MXD 5DG SCF   ");
    StatusText(35, 11, " Three Digit    ");
    StatusText(35, 12, "  3DG  SCF      ");
    StatusText(35, 13, " AADC           ");
    StatusText(35, 14, " Residual Pcs   ");
  } else if (FirstClass() || Bulka.Presort.TrayBased) {
    StatusText(35, 11, " Three Digit    ");
    StatusText(35, 12, " SCF            ");
    StatusText(35, 13,
               Bulka.Presort.FlatSize    ? " ADC            "
               : Bulka.Presort.TrayBased ? " AADC           "
                                         : " Mixed ADC      ");
    StatusText(35, 14, " Residual Pcs   ");
  } else {
    if (Sacking.ScfSackMode) StatusText(35, 9, " SCF            ");
    StatusText(35, 10, " Three Digit    ");
    if (Bulka.Presort.FlatSize) {
      StatusText(35, 11, " SCF            ");
      StatusText(35, 12, " SDC            ");
      StatusText(35, 14, " Residual Pcs   ");
    } else {
      StatusText(35, 11, " State          ");
      StatusText(35, 12, " Mixed States   ");
    }
  }
}

void MoveNodesToResidual(int partition) {
  NodeList& list = Sacking.Partitions[static_cast<std::size_t>(partition)];
  for (PackNode* node = list.Head; node != nullptr;) {
    PackNode* next = node->Next;
    InsertPackNode(Sacking.Residual, node);
    node = next;
  }
  list = {};
}

// Carrier-route sacks below the class minimum are undone: every
// carrier-route pack waits again as a 5-digit node.
void RequeueCarrierRoutePacks() {
  for (int partition = 1; partition <= kPartitions; ++partition) {
    ClearList(Sacking.Partitions[static_cast<std::size_t>(partition)]);
  }
  DeleteFilesByPattern(Bulka.Files.Base + ".0??");
  for (std::size_t index = 0; index < Sacking.LevelOnePacks.size(); ++index) {
    PackRecord pack = Sacking.LevelOnePacks[index];
    pack.Level = kPackFiveDigit;
    RewritePack(static_cast<std::int32_t>(index), pack);
    const int partition = PartitionOfKey(pack.ZipKey);
    if (partition < 1 || partition > kPartitions) continue;
    OfferedPack offered;
    offered.Empty = false;
    offered.Index = static_cast<std::int32_t>(index);
    offered.Record = pack;
    MakeWaitingNode(Sacking.Partitions[static_cast<std::size_t>(partition)], offered, pack.Pieces);
  }
  for (int partition = 1; partition <= kPartitions; ++partition) SpillPartition(partition);
  for (int row = 4; row <= 6; ++row) StatusText(35, row, std::string(31, ' '));
  CreateWorkFile(Bulka.Work.Sacks, Bulka.Files.Sacks, kSackPointerRecordSize);
  Bulka.SackCount.CarrierRoute = Bulka.SackCount.MixedRoute = Bulka.SackCount.ThreeDigitCr = Bulka.SackCount.Current =
      SackStepCount{};
  Bulka.Params.CarrierRouteSortation = false;
}

[[nodiscard]] int SackingClassMinimum() {
  if (FirstClass()) return 500;
  if (SecondClass()) return 6;
  return Bulka.Params.PieceWeight < 4.0 ? 200 : static_cast<int>(800.0 / Bulka.Params.PieceWeight);
}

void MakeSacksAllLevels() {
  DeleteFilesByPattern(Bulka.Files.Base + ".0??");
  Bulka.PackLimit.Minimum = Bulka.Params.MinPack;
  const int class_minimum = SackingClassMinimum();
  std::vector<int> levels;
  if (Bulka.Params.CarrierRouteSortation) levels.push_back(1);
  if (!Bulka.Params.SkipFiveDigit) levels.push_back(2);
  levels.push_back(3);
  if (SecondClass() && !Automation()) levels.push_back(7);
  levels.push_back(4);
  for (int level : levels) {
    if (level == 2 && !Bulka.Presort.PackageBased) {
      const std::int64_t pieces =
          Bulka.SackCount.CarrierRoute.Pieces + Bulka.SackCount.MixedRoute.Pieces + Bulka.SackCount.ThreeDigitCr.Pieces;
      if (pieces > 0 && pieces < class_minimum) {
        ShowMessage(kCarrierRouteMinimumMessage, IntToStrWidth(class_minimum, 3));
        RequeueCarrierRoutePacks();
      }
    }
    if (level == 3 && FirstClass() && !Automation()) Bulka.PackLimit.Minimum = 50;
    for (int partition = 1; partition <= kPartitions && !RunFlags.RunCancelled; ++partition) {
      Sacking.CurrentPartition = partition;
      LoadPartition(partition);
      MakeSacksAtLevel(level);
      if (level == 4) {
        MoveNodesToResidual(partition);
      } else {
        SpillPartition(partition);
      }
      if (CheckPauseKey("Sacking")) break;
    }
    Bulka.PackLimit.Minimum = Bulka.Params.MinPack;
    if (RunFlags.RunCancelled) return;
  }
}

// --- residual sacks -------------------------------------------------------------------------------
// Sacks of `total` pieces spread evenly: n sacks, the first `Extra` of them
// one piece larger than `Size`.
struct ResidualPlan {
  int Size = 1;
  std::int64_t Extra = 0;
  std::int64_t Made = 0;
};

[[nodiscard]] ResidualPlan EvenPlan(std::int64_t total, int maximum) {
  ResidualPlan plan;
  const std::int64_t n = std::max<std::int64_t>(1, total / maximum + (total % maximum > 0 ? 1 : 0));
  plan.Size = static_cast<int>(std::max<std::int64_t>(1, total / n));
  plan.Extra = total - n * plan.Size;
  return plan;
}

[[nodiscard]] ResidualPlan FillPlan(int maximum) {
  ResidualPlan plan;
  plan.Size = maximum;
  return plan;
}

[[nodiscard]] int NextSackSize(ResidualPlan& plan) {
  const int size = plan.Size + (plan.Made < plan.Extra ? 1 : 0);
  ++plan.Made;
  return size;
}

// Residual nodes into sacks by the plan; the last sack, when smaller than
// planned, stays open for the pieces without a pack.
void SackResidualNodes(ResidualPlan& plan, const NodeMatch& match) {
  while (Sacking.Residual.Head != nullptr && !RunFlags.RunCancelled) {
    PackNode* cursor = NextMatching(Sacking.Residual.Head, match);
    if (cursor == nullptr) return;
    StartSack();
    const int size = NextSackSize(plan);
    Sacking.Sack.Target = size;
    const int taken = TakePacksIntoSack(Sacking.Residual, cursor, match, size);
    const bool short_of_plan = Sacking.Sack.Pieces < size && Sacking.Residual.Head == nullptr;
    const SackBuild finished = Sacking.Sack;
    FinishSack();
    Sacking.OpenSack = short_of_plan ? finished : SackBuild{};
    if (taken == 0) return;
  }
}

// Pieces of a residual file (no pack: .LFT, .AAD, .LZ4) into sacks by the
// plan; each portion copies its pieces' record numbers into .PPF.
void SackLeftoverFile(WorkFile& source, ResidualPlan& plan, bool fill_open_sack) {
  std::uint32_t next = 0;
  const std::uint32_t count = source.Count;
  std::array<std::uint8_t, kResidualRecordSize> bytes{};
  if (!fill_open_sack) Sacking.OpenSack = SackBuild{};
  while (next < count && !RunFlags.RunCancelled) {
    if (Sacking.OpenSack.Active) {
      ReopenSack(Sacking.OpenSack);
      Sacking.OpenSack = SackBuild{};
    } else {
      StartSack();
      Sacking.Sack.Target = NextSackSize(plan);
    }
    int want = Sacking.Sack.Target - Sacking.Sack.Pieces;
    while (want > 0 && next < count && SackHasRoom()) {
      const int take = PortionTake(kPackResidual, static_cast<std::int32_t>(count - next), want);
      const std::uint32_t first_piece = static_cast<std::uint32_t>(Bulka.PackCount.PiecesWritten);
      std::int32_t zip_key = 0;
      int zip_plus4 = 0;
      for (int i = 0; i < take; ++i) {
        ReadWorkRecord(source, next++, bytes);
        const ResidualRecord piece = DecodeResidualRecord(bytes);
        if (i == 0) zip_key = piece.Zip5;
        if (piece.ZipPlus4 != 0) ++zip_plus4;
        WritePiecePointer(piece.ListRecord);
      }
      AppendPortion(kPackResidual, first_piece, take, zip_plus4, zip_key);
      want -= take;
    }
    const bool short_of_plan = want > 0 && next >= count;
    const SackBuild finished = Sacking.Sack;
    FinishSack();
    Sacking.OpenSack = short_of_plan ? finished : SackBuild{};
  }
}

void BeginResidualStep(int code, int limit, SackStepCount* counter, int row, bool reset_current) {
  if (reset_current) Bulka.SackCount.Current = SackStepCount{};
  SackStep step;
  step.LevelCode = code;
  step.Limit = limit;
  step.Counter = counter;
  step.Row = row;
  step.SackLevel = 6;
  BeginStep(step);
}

// The flats ADC groups of the residual nodes, each cut into sacks of at
// most the level-5 maximum.
void MakeAdcSacks() {
  if (!ReadPrefixTable(FlatsGroupTableName(), Sacking.FlatsGroups)) {
    AbandonPresort(kFileErrorMessage, std::string(FlatsGroupTableName()) + " Is Missing Or Damaged");
  }
  BeginResidualStep(kSackFlatsAdcGroup, 5, &Bulka.SackCount.FlatsAdc, 12, true);
  while (Sacking.Residual.Head != nullptr && !RunFlags.RunCancelled) {
    NodeMatch match;
    match.Kind = MatchKind::FlatsGroup;
    match.Code = PrefixEntry(Sacking.FlatsGroups, Sacking.Residual.Head->ZipKey / 100);
    std::int64_t left = 0;
    PackNode* cursor = CollectPacks(Sacking.Residual, match, left);
    while (cursor != nullptr && left > 0 && !RunFlags.RunCancelled) {
      StartSack();
      const int taken =
          TakePacksIntoSack(Sacking.Residual, cursor, match, static_cast<int>(std::min<std::int64_t>(SackMaximum(), left)));
      FinishSack();
      left -= taken;
      if (taken == 0) break;
    }
    // Whatever the group still holds is freed with it.
    for (PackNode* node = NextMatching(Sacking.Residual.Head, match); node != nullptr; node = NextMatching(Sacking.Residual.Head, match)) {
      RemovePackNode(Sacking.Residual, node);
    }
  }
}

void MakeResidualSacks() {
  const int maximum = std::max(1, Bulka.Params.SackMaximum[5]);
  NodeMatch every;
  every.Kind = MatchKind::Every;
  Sacking.OpenSack = SackBuild{};
  if (PackageOrTrayBased() && !SortResidualByAadc()) {
    RunFlags.RunCancelled = true;
    return;
  }
  ResidualPlan plan = FillPlan(maximum);
  if (Bulka.Presort.FlatSize) {
    MakeAdcSacks();
  } else {
    int code = kSackMixedStates;
    int row = 12;
    if (PackageOrTrayBased()) {
      code = kSackResidualPieces;
      row = 14;
    } else if (FirstClass()) {
      code = kSackMixedAdc;
      row = 13;
    }
    BeginResidualStep(code, 5, &Bulka.SackCount.Residual, row, true);
    std::int64_t total = 0;
    for (PackNode* node = Sacking.Residual.Head; node != nullptr; node = node->Next) total += node->Pieces;
    if (!PackageOrTrayBased() && !FirstClass()) total += Bulka.PackCount.LeftPieces;
    if (!PackageOrTrayBased() && total > 0) plan = EvenPlan(total, maximum);
    SackResidualNodes(plan, every);
  }
  if (RunFlags.RunCancelled) return;
  if (Bulka.Presort.FlatSize) {
    BeginResidualStep(kSackMixedStates, 5, &Bulka.SackCount.ZipPlus4Residual, 13, true);
    ResidualPlan zip_plus4_plan = FillPlan(maximum);
    SackLeftoverFile(Bulka.Work.LeftZip4, zip_plus4_plan, false);
  }
  if (FirstClass() && !Automation()) {
    BeginResidualStep(kSackFiveDigitMixed, 5, nullptr, 14, true);
    ResidualPlan left_plan = EvenPlan(std::max<std::int64_t>(1, Bulka.Work.Left.Count), maximum);
    SackLeftoverFile(Bulka.Work.Left, left_plan, false);
  } else if (PackageOrTrayBased() || Bulka.Presort.FlatSize) {
    Sacking.Step.LevelCode = kSackMixedStates;
    Sacking.Step.Counter = nullptr;
    ResidualPlan left_plan = FillPlan(maximum);
    SackLeftoverFile(Bulka.Work.Left, left_plan, true);
  } else {
    SackLeftoverFile(Bulka.Work.Left, plan, true);
  }
  if (Bulka.Presort.FlatSize) Bulka.SackCount.Residual = Bulka.SackCount.Current;
}

void MakeNonUspsSacks() {
  const std::int64_t pieces = Bulka.Work.NonUsps.Count;
  if (pieces <= 0) return;
  const int maximum = std::max(1, Bulka.Params.SackMaximum[5]);
  const std::int64_t n = pieces / maximum + (pieces % maximum > 0 ? 1 : 0);
  const std::int64_t size = pieces / n + n + 1;
  std::uint32_t next = 0;
  std::array<std::uint8_t, 3> pointer{};
  for (std::int64_t sack = 0; sack < n; ++sack) {
    SackPointerRecord record;
    record.PackLevel = kPackNonUsps;
    record.SackLevelCode = kSackNonUsps;
    record.SackRecordCount = 1;
    record.SackPieces = static_cast<std::int16_t>(std::min<std::int64_t>(size, 32767));
    record.FirstPiece = static_cast<std::uint32_t>(Bulka.PackCount.PiecesWritten);
    std::int64_t copied = 0;
    while (copied < size && next < Bulka.Work.NonUsps.Count) {
      ReadWorkRecord(Bulka.Work.NonUsps, next++, pointer);
      WritePiecePointer(GetInt3(pointer, 0));
      ++copied;
    }
    record.PortionPieces = static_cast<std::uint16_t>(copied);
    std::array<std::uint8_t, kSackPointerRecordSize> bytes{};
    EncodeSackPointer(record, bytes);
    AppendWorkRecord(Bulka.Work.Sacks, bytes);
  }
  Bulka.SackCount.NonUsps.Sacks = n;
  Bulka.SackCount.NonUsps.Pieces = pieces;
}

[[nodiscard]] SackOrderMode OrderMode() {
  if (PackageOrTrayBased()) return SackOrderMode::PackageOrTrayBased;
  if (Bulka.Presort.FlatSize) return SackOrderMode::Flats;
  if (FirstClass()) return SackOrderMode::FirstClass;
  return SackOrderMode::SecondOrThirdClass;
}

void WriteOrderFile() {
  SackOrderJob job;
  job.SackFile = Bulka.Files.Sacks;
  job.OrderFile = Bulka.Files.Order;
  job.BmcReportFile = Bulka.Files.BmcReport;
  job.OutputOrder = Bulka.Params.OutputOrder;
  job.Mode = OrderMode();
  const SackOrderOutcome outcome = WriteSackOrderFile(job);
  switch (outcome.Result) {
    case SackOrderResult::Written: return;
    case SackOrderResult::Cancelled: RunFlags.RunCancelled = true; return;
    case SackOrderResult::NoSackFile: AbandonPresort(kFileErrorMessage, outcome.Text);
    default: AbandonPresort(kFileErrorMessage, outcome.Text);
  }
}

}  // namespace

void MakeTraysAndSacks() {
  Bulka.SackCount = SackCounters{};
  for (NodeList& list : Sacking.Partitions) list = {};
  Sacking.Residual = {};
  Sacking.Sack = Sacking.OpenSack = SackBuild{};
  Sacking.Step = SackStep{};
  Sacking.ScfSackMode = !Automation() && (SecondClass() || (ThirdClass() && ListDirectory.DirHeader.ThirdClassScfSacks != 0));
  Sacking.Trays = FirstClass() || PackageOrTrayBased();
  StatusText(2, 3, Sacking.Trays ? "        Making Trays         " : "        Making Sacks         ");
  StatusText(35, 3, Sacking.Trays ? "                 Trays  Pieces " : "                 Sacks  Pieces ");
  ShowSackLevelNames();
  Sacking.LevelOnePacks.clear();
  for (std::int32_t index = 0; index < Bulka.PackCount.LevelOnePacks; ++index)
    Sacking.LevelOnePacks.push_back(ReadPack(index));

  MakeSacksAllLevels();
  if (!RunFlags.RunCancelled) {
    StatusText(2, 3, Sacking.Trays ? "          Trays Made          " : "          Sacks Made          ");
    MakeResidualSacks();
  }
  if (!RunFlags.RunCancelled) MakeNonUspsSacks();
  if (Sacking.Step.Row != 0) HighlightStatusRow(35, Sacking.Step.Row, 16, false);
  for (NodeList& list : Sacking.Partitions) ClearList(list);
  ClearList(Sacking.Residual);
  ReleasePool();
  Sacking.LevelOnePacks.clear();
  DeleteFilesByPattern(Bulka.Files.Base + ".0??");
  CloseWorkFile(Bulka.Work.PackPointers);
  CloseWorkFile(Bulka.Work.Sacks);
  if (!RunFlags.RunCancelled) WriteOrderFile();
}

PresortTiers ComputeTiers() {
  const SackCounters& c = Bulka.SackCount;
  const auto sum = [](std::initializer_list<SackStepCount> steps) {
    SackStepCount total;
    for (const SackStepCount& s : steps) {
      total.Sacks += s.Sacks;
      total.Pieces += s.Pieces;
    }
    return total;
  };
  const auto add = [](SackStepCount& to, const SackStepCount& s, int sign) {
    to.Sacks += sign * s.Sacks;
    to.Pieces += sign * s.Pieces;
  };
  PresortTiers tiers;
  tiers.CarrierRoute = sum({c.CarrierRoute, c.MixedRoute, c.ThreeDigitCr});
  tiers.FiveDigit = sum({c.FiveDigit, c.MixedFiveDigit, c.MixedFiveDigitScf});
  tiers.ThreeDigit = c.ThreeDigit;
  if (FirstClass() && !Automation()) {
    add(tiers.ThreeDigit, c.Residual, 1);
    add(tiers.ThreeDigit, c.LevelFour, 1);
    tiers.Residual = sum({c.Current, c.NonUsps});
    return tiers;
  }
  add(tiers.ThreeDigit, c.Scf, 1);
  add(tiers.ThreeDigit, c.FlatsAdc, 1);
  if (PackageOrTrayBased()) {
    tiers.Residual = sum({c.Current, c.NonUsps});
  } else {
    tiers.Residual = sum({c.Residual, c.ZipPlus4Residual, c.NonUsps});
  }
  if (Bulka.Presort.FlatSize) {
    add(tiers.ThreeDigit, c.LevelFour, 1);
    add(tiers.Residual, c.ZipPlus4Residual, -1);
  } else {
    add(tiers.Residual, c.LevelFour, 1);
  }
  return tiers;
}

void ResetSackingStage() {
  ReleasePool();
  Sacking = SackingState{};
}

}  // namespace presort
