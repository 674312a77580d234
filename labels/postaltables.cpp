// The postal tables of a presorted run: the ADC group table and its
// destination line file, the endorsement table, and for Second Class the
// zone, unique-prefix and origin tables; the county ZIP list of label runs.
#include <algorithm>
#include <string>

#include "common/listdata/postalfields.h"
#include "common/listdata/sequence.h"
#include "common/output/presortlabels.h"
#include "common/output/presortselect.h"
#include "common/output/sackorder.h"
#include "common/screen/config.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/records.h"
#include "labels/labrp.h"
#include "platform/dos.h"

namespace labrp {

namespace {

// Fills the tables a presorted run prints from, held in the shared PresortPrint, SackOrder and
// PostalFields, out of small data files. LoadPresortPrintTables is the entry for a presort: it
// loads what the mail class needs, then the endorsement and ADC group tables, and last overrides
// some groups for flat-size mail. PresortPrint.PresortKind must be set before it runs, because it
// picks the ADC files. A file that is missing or short leaves neutral values, and the run goes on.
// LoadCountyTable works on its own and fills the county list through ParseCountyTable.
constexpr std::size_t kPrefixTableBytes = 1998;
constexpr std::size_t kZoneTableBytes = 1000;
constexpr std::string_view kZoneTableFile = "QV-ZONES.BLK";
constexpr std::string_view kUniquePrefixFile = "QV.UNQ";
constexpr std::string_view kOriginFile = "QV-2CORG.TBL";
constexpr std::string_view kCountyFile = "QV-CNTY.TBL";
constexpr std::string_view kEndorsementFile = "ENDORSE.SCF";
// Flat-size presorts send prefixes 090-098 (overseas military) and 340 to
// the ADC group of their own.
constexpr int kFlatsMilitaryGroup = 14;

// A prefix table, zero-filled first; false when the file is missing or short.
bool ReadPrefixCodeTable(std::string_view name, PrefixCodeTable& table) {
  // Callers ignore the result, so zeros must already stand in every entry when the read fails.
  table.fill(0);
  std::string bytes;
  if (ReadWholeDosFile(name, bytes) != kDosOk || bytes.size() < kPrefixTableBytes) return false;
  const ConstBytes view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  // Entry i is the 16-bit value at byte 2 * i and belongs to prefix i + 1: prefix 340 is entry
  // 339, at bytes 678 and 679.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = GetI16(view, 2 * i);
  return true;
}

struct GroupTableChoice {
  std::string_view table;
  std::string_view lines;
};

// Package and tray runs are tested first, so for them only first_class still matters; the last
// pair serves whatever is neither First nor Second Class.
GroupTableChoice AdcGroupTableOf(const PresortRunKind& kind) {
  if (kind.package_based || kind.tray_based) {
    return kind.first_class ? GroupTableChoice{"QV1.804", "QVL1.804"} : GroupTableChoice{"QV23.804", "QVL23.804"};
  }
  if (kind.first_class) return {"QV.101", "qv_122.63e"};
  if (kind.second_class) return {"QV.201", "qv_122.63f"};
  return {"QV.701", "qv_122.63g"};
}

void LoadZoneAndUniqueTables() {
  std::string zones;
  PresortPrint.PresortTables.ZoneByPrefix.fill(0);
  // The flag tells a loaded table from the zeros left by a failed read; bytes past the first 1000
  // are ignored.
  PresortPrint.PresortTables.ZonesPresent =
      ReadWholeDosFile(kZoneTableFile, zones) == kDosOk && zones.size() >= kZoneTableBytes;
  if (PresortPrint.PresortTables.ZonesPresent) {
    std::copy_n(reinterpret_cast<const std::uint8_t*>(zones.data()), kZoneTableBytes,
                PresortPrint.PresortTables.ZoneByPrefix.begin());
  }
  std::string unique;
  if (ReadWholeDosFile(kUniquePrefixFile, unique) != kDosOk || unique.size() < SackOrder.UniqueZipTable.size()) {
    // No prefix counts as unique; the run goes on.
    ShowMessage(kMessage144, "UNIQUE 3-DIGIT");
    SackOrder.UniqueZipTable.fill(0);
    return;
  }
  std::copy_n(reinterpret_cast<const std::uint8_t*>(unique.data()), SackOrder.UniqueZipTable.size(),
              SackOrder.UniqueZipTable.begin());
}

// Origin ZIP 0 and SCF -1 mean no origin is known; they stand when the file cannot be read or its
// first line gives no positive number.
void LoadSecondClassOrigin() {
  PresortPrint.PresortTables.OriginZip = 0;
  PresortPrint.PresortTables.OriginScf = -1;
  OpenNoZoneReport();
  std::string text;
  if (ReadWholeDosFile(DataDirectoryFile(kOriginFile), text) != kDosOk) return;
  // At most five characters of the first line count, so "12345-6789" gives 12345; without a line
  // end, npos loses to 5 in the min.
  const std::string first = text.substr(0, std::min(text.find_first_of("\r\n"), std::size_t{5}));
  PresortPrint.PresortTables.OriginZip = static_cast<std::int32_t>(std::clamp(StrToLong(first), 0L, 99999L));
  if (PresortPrint.PresortTables.OriginZip > 0) {
    // Dividing by 100 leaves the 3-digit prefix: 12345 gives 123.
    PresortPrint.PresortTables.OriginScf =
        ScfCodeOfPrefix(Sequence.ZipTables, PresortPrint.PresortTables.OriginZip / 100);
  }
}

}  // namespace

void LoadPresortPrintTables(bool second_class, bool third_class, const PresortSummary& summary) {
  // Cleared for every class, since only the Second Class branch loads it and values of an earlier
  // run would otherwise remain.
  SackOrder.UniqueZipTable.fill(0);
  if (second_class) {
    (void)LoadZipTranslationTables(false);
    // Runs after the ZIP translation load because it looks up the origin's SCF in
    // Sequence.ZipTables.
    LoadSecondClassOrigin();
    LoadZoneAndUniqueTables();
  } else if (third_class) {
    (void)LoadZipTranslationTables(true);
  }
  (void)ReadPrefixCodeTable(kEndorsementFile, PresortPrint.PresortTables.EndorsementScf);
  const GroupTableChoice choice = AdcGroupTableOf(PresortPrint.PresortKind);
  (void)ReadPrefixCodeTable(choice.table, PresortPrint.PresortTables.AdcGroup);
  PresortPrint.PresortTables.DestinationLineFile = std::string(choice.lines);
  // Must follow the read of AdcGroup, which overwrites the whole table.
  if (summary.FlatSize != 0) {
    for (int prefix : {90, 91, 92, 93, 94, 95, 96, 97, 98, 340}) {
      PresortPrint.PresortTables.AdcGroup[static_cast<std::size_t>(prefix - 1)] = kFlatsMilitaryGroup;
    }
  }
}

// Reads one ZIP or ZIP prefix from the first five characters of each line, keeping the numbers as
// written and widening Lowest and Highest to span every ZIP they cover.
CountyZipList ParseCountyTable(std::string_view text) {
  CountyZipList list;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line holding only the DOS end-of-file character ends the list.
    if (line == "\x1A") break;
    std::string entry = line.substr(0, 5);
    while (!entry.empty() && entry.back() == ' ') entry.pop_back();
    const long number = std::clamp(StrToLong(entry), 0L, 99999L);
    const std::size_t digits = entry.size();
    // Lines beyond the capacity of Entries are dropped, and they no longer widen the range either.
    if (static_cast<std::size_t>(list.Count) >= list.Entries.size()) break;
    list.Entries[static_cast<std::size_t>(list.Count)] = static_cast<std::int32_t>(number);
    ++list.Count;
    // The entry's length decides how many ZIPs it covers: "945" spans 94500 to 94599, "9450" spans
    // 94500 to 94509, and "94501" is itself alone.
    const long low = digits <= 3 ? number * 100 : digits == 4 ? number * 10 : number;
    // A zero entry stays in the list and its count but must not pull Lowest down to 0.
    if (low <= 0) continue;
    const long high = digits <= 3 ? low + 99 : digits == 4 ? low + 9 : low;
    list.Lowest = static_cast<std::int32_t>(std::min<long>(list.Lowest, low));
    list.Highest = static_cast<std::int32_t>(std::max<long>(list.Highest, high));
  }
  return list;
}

void LoadCountyTable() {
  // Emptied before the read, so an unreadable file leaves no entries from an earlier list.
  PostalFields.CountyZips = CountyZipList{};
  PostalFields.CountyZips.Count = 0;
  std::string text;
  if (ReadWholeDosFile(DataDirectoryFile(kCountyFile), text) != kDosOk) return;
  PostalFields.CountyZips = ParseCountyTable(text);
}

}  // namespace labrp
