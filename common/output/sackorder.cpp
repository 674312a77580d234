// Writing the sack order file <list>.ORD from the sack file <list>.SCK.
#include "common/output/sackorder.h"

#include <algorithm>
#include <vector>

#include "common/output/presortfiles.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/records.h"
#include "common/screen/runstate.h"
#include "platform/dos.h"

namespace {

// Reduces the sack file to one entry per sack, arranges the entries by the chosen order and writes
// out their record numbers. WriteSackOrderFile drives it: it loads the BMC table when that order
// asks for it, reads the sack file whole and hands the sack heads to the step for that order,
// which appends to a byte string in memory. The order file is written in one call at the very end,
// so an earlier failure leaves it untouched. One constant table of rate groups steers the first
// three orders. Failures travel back in a SackOrderOutcome.
constexpr int kSackFileMessage = 144;
constexpr int kNoRateGroupMessage = 172;
constexpr std::string_view kSackPointerFileText = "Sack Pointer File";
constexpr std::string_view kPauseText = "Sack Ordering";
constexpr int kRateGroups = 4;
constexpr int kLevelCodes = 16;
// Records read between two pause checks.
constexpr int kPauseInterval = 64;

// The rate group of each sack level code (index), one row per mode.
using RateGroupRow = std::array<std::uint8_t, kLevelCodes>;
// Numbers the inner lists from 1 by position; a level in none of them keeps 0, so in the flats row
// level 7 gives 3 and level 6 gives 0.
constexpr RateGroupRow MakeRow(std::initializer_list<std::initializer_list<int>> groups) {
  RateGroupRow row{};
  std::uint8_t group = 1;
  for (const auto& levels : groups) {
    for (int level : levels) row[static_cast<std::size_t>(level)] = group;
    ++group;
  }
  return row;
}
// The mode's numeric value picks the row, so the rows must stay in the order of the SackOrderMode
// enumerators.
constexpr std::array<RateGroupRow, 4> kRateGroups4{
    MakeRow({{1, 2, 10}, {3, 12, 13, 14, 15}, {4, 5, 6, 7}, {0, 8, 9, 11}}),  // package- or tray-based
    MakeRow({{1, 2, 10}, {3}, {4, 5, 7, 12}, {8, 9}}),                        // flats
    MakeRow({{1, 2, 10}, {3, 11, 12, 14, 15}, {4, 5, 7}, {8, 9, 13}}),        // First Class
    MakeRow({{1, 2, 10}, {3, 12, 15}, {4, 6, 11}, {5, 8, 9}}),                // Second and Third Class
};

struct SackHead {
  std::int32_t Record = 0;  // 0-based record number in the sack file
  int LevelCode = 0;
  std::int32_t ZipKey = 0;
};

[[nodiscard]] SackOrderOutcome Failure(SackOrderResult result, std::string text) {
  SackOrderOutcome outcome;
  outcome.Result = result;
  outcome.Text = std::move(text);
  return outcome;
}

// The sack file's first records of every sack, in file order; false when
// reading stopped (F10) or the file is damaged.
[[nodiscard]] bool ReadSackHeads(const SackOrderJob& job, const std::string& bytes, std::vector<SackHead>& heads,
                                 SackOrderOutcome& outcome) {
  // An empty file passes this check and yields no sacks.
  if (bytes.size() % kSackPointerRecordSize != 0) {
    outcome = Failure(SackOrderResult::DamagedSackFile,
                      job.SackFile + ": " + std::to_string(bytes.size()) + " bytes is not a whole number of records");
    return false;
  }
  const std::size_t records = bytes.size() / kSackPointerRecordSize;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t n = 0; n < records; ++n) {
    if (n % kPauseInterval == 0) {
      if (job.SpinnerColumn > 0) ShowSpinner(job.SpinnerColumn, job.SpinnerRow);
      if (CheckPauseKey(kPauseText)) {
        outcome = Failure(SackOrderResult::Cancelled, "Sack ordering cancelled");
        return false;
      }
    }
    const SackPointerRecord r = DecodeSackPointer(ConstBytes(data + n * kSackPointerRecordSize, kSackPointerRecordSize));
    // Only a sack's first record carries a count; the records that continue it hold 0 and must not
    // appear in the order.
    if (r.SackRecordCount == 0) continue;
    heads.push_back({static_cast<std::int32_t>(n), r.SackLevelCode, r.ZipKey});
  }
  return true;
}

[[nodiscard]] bool ReadBmcTable(const std::string& name, std::array<std::int16_t, kBmcOrderTableEntries>& table) {
  std::string bytes;
  // At least 2 * 1000 = 2000 bytes are needed; a longer file is accepted and its tail ignored.
  if (ReadWholeDosFile(name, bytes) != kDosOk || bytes.size() < 2 * kBmcOrderTableEntries) return false;
  const ConstBytes view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  for (std::size_t i = 0; i < kBmcOrderTableEntries; ++i) table[i] = GetI16(view, 2 * i);
  return true;
}

void AppendRecord(std::string& out, std::int32_t value) {
  std::array<std::uint8_t, kSackOrderRecordSize> b{};
  PutI32(b, 0, value);
  out.append(reinterpret_cast<const char*>(b.data()), b.size());
}

void AppendList(std::string& out, const SackOrderList& list) {
  for (const auto& [key, record] : list) AppendRecord(out, record);
}

// Order 1: rate groups 1, 2 and 4 in sack file order, group 3 by its
// 3-digit prefix.
void OrderBySackLevel(const SackOrderJob& job, const std::vector<SackHead>& heads, std::string& out) {
  // One slot more than there are groups, so the group number is the index; slot 0 stays empty.
  std::array<std::vector<std::int32_t>, kRateGroups + 1> in_file_order;
  SackOrderList by_prefix;
  for (const SackHead& sack : heads) {
    int group = SackRateGroup(job.Mode, sack.LevelCode);
    if (group < 1 || group > kRateGroups) {
      ShowMessage(kNoRateGroupMessage, "(" + IntToStrWidth(sack.LevelCode, 2) + ")");
      // Taken as group 4, the sack still gets its place in the file; the message appears once for
      // each such sack.
      group = 4;
    }
    if (group == 3) {
      // 60614 and 60607 both give the key 60600, so sacks of one prefix tie and keep their file
      // order.
      InsertSorted(sack.Record, (sack.ZipKey / 100) * 100, by_prefix);
    } else {
      in_file_order[static_cast<std::size_t>(group)].push_back(sack.Record);
    }
  }
  for (int group = 1; group <= kRateGroups; ++group) {
    if (group == 3) {
      AppendList(out, by_prefix);
      continue;
    }
    for (std::int32_t record : in_file_order[static_cast<std::size_t>(group)]) AppendRecord(out, record);
  }
}

// Order 2: ZIP order; the mixed and residual sacks of group 4 come last.
void OrderByZip(const SackOrderJob& job, const std::vector<SackHead>& heads, std::string& out) {
  SackOrderList list;
  for (const SackHead& sack : heads) {
    const int group = SackRateGroup(job.Mode, sack.LevelCode);
    const int level = sack.LevelCode;
    // The rounded key puts a prefix sack ahead of the full ZIP codes under it: 60600 sorts before
    // 60614.
    std::int32_t key = (sack.ZipKey / 100) * 100;
    // Adding 100000 lifts the key above any five-digit ZIP, 60614 becoming 160614, so these sacks
    // follow the others yet stay in ZIP order among themselves.
    if (group == 4 && (level == 7 || level == 8 || level == 9 || level == 13)) {
      key = sack.ZipKey + 100000;
    } else if (group <= 2) {
      key = sack.ZipKey;
    }
    InsertSorted(sack.Record, key, list);
  }
  AppendList(out, list);
}

std::string BmcReportLine(std::size_t index, std::int32_t zip_key, int value) {
  return IntToStrWidth(static_cast<int>(index), 5) + IntToStrWidth(zip_key, 8) + IntToStrWidth(value, 8) + "\r\n";
}

// Order 3: BMC groups 30 down to 0, each behind its header, the sacks of a
// group in the reverse of their file order.
[[nodiscard]] bool OrderByBmc(const SackOrderJob& job, const std::array<std::int16_t, kBmcOrderTableEntries>& table,
                              const std::vector<SackHead>& heads, std::string& out, SackOrderOutcome& outcome) {
  std::array<std::vector<std::int32_t>, kHighestBmcGroup + 1> groups;
  std::string report;
  for (const SackHead& sack : heads) {
    const int rate_group = SackRateGroup(job.Mode, sack.LevelCode);
    // Group 4 sacks share table entry 0; others use their prefix, so 60614 looks up entry 606. An
    // index outside the table becomes -1 below and is treated like a bad table value.
    const std::int32_t index = rate_group == 4 ? 0 : sack.ZipKey / 100;
    const int value = index >= 0 && index < static_cast<std::int32_t>(kBmcOrderTableEntries)
                          ? table[static_cast<std::size_t>(index)]
                          : -1;
    if (value < 0 || value > kHighestBmcGroup) {
      if (report.empty()) report = " Index    ZIP Code  Table Value\r\n" + std::string(31, '-') + "\r\n";
      report += BmcReportLine(static_cast<std::size_t>(std::max(index, 0)), sack.ZipKey, value);
      ShortBeep();
      ++outcome.BadBmcSacks;
      continue;
    }
    groups[static_cast<std::size_t>(value)].push_back(sack.Record);
  }
  for (int group = kHighestBmcGroup; group >= 0; --group) {
    const auto& records = groups[static_cast<std::size_t>(group)];
    if (records.empty()) continue;
    // Group 0 needs its own code, because -0 is 0 and would read back as record number 0.
    AppendRecord(out, group == 0 ? kBmcGroupZeroHeader : -group);
    for (auto it = records.rbegin(); it != records.rend(); ++it) AppendRecord(out, *it);
  }
  // Written before the order file; if it fails, the caller returns without writing the order file.
  if (!report.empty() && WriteWholeDosFile(job.BmcReportFile, report) != kDosOk) {
    outcome = Failure(SackOrderResult::WriteFailed, job.BmcReportFile + " cannot be written");
    return false;
  }
  return true;
}

}  // namespace

// Returns the table byte itself, not a 0 or 1, so test it for non-zero. Prefix 0 gives 0 whatever
// its table entry holds.
int UniqueZipPrefixFlag(std::int32_t zip) {
  const std::int32_t prefix = zip / 100;
  if (prefix < 1 || prefix > 999) return 0;
  return SackOrder.UniqueZipTable[static_cast<std::size_t>(prefix)];
}

// Zero covers both a code outside 0 to 15 and one the mode's row leaves out. The mode itself is
// not range-checked and must be one of the four enumerators.
int SackRateGroup(SackOrderMode mode, int level_code) {
  if (level_code < 0 || level_code >= kLevelCodes) return 0;
  return kRateGroups4[static_cast<std::size_t>(mode)][static_cast<std::size_t>(level_code)];
}

// The record comes first here but the key comes first in the multimap; both are 32-bit integers,
// so swapped arguments would compile unnoticed.
void InsertSorted(std::int32_t sack_record, std::int32_t key, SackOrderList& list) {
  // A multimap places an equal key after the ones already there.
  list.emplace(key, sack_record);
}

SackOrderOutcome WriteSackOrderFile(const SackOrderJob& job) {
  SackOrderOutcome outcome;
  std::array<std::int16_t, kBmcOrderTableEntries> bmc{};
  const int order = job.OutputOrder >= kSackLevelOrder && job.OutputOrder <= kReverseSackLevelOrder
                        ? job.OutputOrder
                        : kSackLevelOrder;
  if (order == kBmcGroupOrder && !ReadBmcTable(job.BmcTableFile, bmc)) {
    return Failure(SackOrderResult::NoBmcTable, job.BmcTableFile + " is missing or too short");
  }
  std::string bytes;
  if (ReadWholeDosFile(job.SackFile, bytes) != kDosOk) {
    ShowMessage(kSackFileMessage, kSackPointerFileText);
    return Failure(SackOrderResult::NoSackFile, job.SackFile + " cannot be opened");
  }
  std::vector<SackHead> heads;
  if (!ReadSackHeads(job, bytes, heads, outcome)) return outcome;

  std::string out;
  out.reserve(heads.size() * kSackOrderRecordSize + 4 * (kHighestBmcGroup + 1));
  switch (order) {
    case kSackLevelOrder: OrderBySackLevel(job, heads, out); break;
    case kZipCodeOrder: OrderByZip(job, heads, out); break;
    case kBmcGroupOrder:
      if (!OrderByBmc(job, bmc, heads, out, outcome)) return outcome;
      break;
    case kReverseSackLevelOrder:
      for (auto it = heads.rbegin(); it != heads.rend(); ++it) AppendRecord(out, it->Record);
      break;
  }
  if (WriteWholeDosFile(job.OrderFile, out) != kDosOk) {
    return Failure(SackOrderResult::WriteFailed, job.OrderFile + " cannot be written");
  }
  // BadBmcSacks is 0 except in BMC order; 50 heads with 2 bad ones give 48. Group headers are not
  // counted.
  outcome.Sacks = static_cast<int>(heads.size()) - outcome.BadBmcSacks;
  return outcome;
}
