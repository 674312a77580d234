// The postal reference tables of a presort, read from the working
// directory at the start of the run.
#include <algorithm>

#include "common/output/sackorder.h"
#include "presort/presort.h"

namespace presort {

namespace {

// This is 1998 bytes, two for each of the 999 prefixes; a longer file is accepted and the bytes
// past this length are ignored.
constexpr std::size_t kPrefixTableBytes = kPrefixEntries * 2;

// Goes out through LeaveWithoutPresort, so the list's earlier presort files stay as they were.
[[noreturn]] void TableMissing(std::string_view name) {
  LeaveWithoutPresort(std::string(name) + " Is Missing Or Damaged");
}

void LoadTable(std::string_view name, PrefixCodes& table) {
  if (!ReadPrefixTable(name, table)) TableMissing(name);
}

}  // namespace

// The length is checked before any entry is stored, so a false return leaves the caller's table
// untouched.
bool ReadPrefixTable(std::string_view name, PrefixCodes& table) {
  std::string bytes;
  if (ReadWholeDosFile(name, bytes) != kDosOk || bytes.size() < kPrefixTableBytes) return false;
  const ConstBytes view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  for (std::size_t i = 0; i < kPrefixEntries; ++i) table[i] = GetI16(view, 2 * i);
  return true;
}

int PrefixEntry(const PrefixCodes& table, int prefix) {
  // Without this check prefix 0 would turn into index -1, which wraps to a huge unsigned value.
  if (prefix < 1 || prefix > static_cast<int>(kPrefixEntries)) return 0;
  return table[static_cast<std::size_t>(prefix - 1)];
}

std::string_view FlatsGroupTableName() {
  if (FirstClass()) return "QV.101";
  return SecondClass() ? "QV.201" : "QV.701";
}

void LoadPresortTables() {
  std::string unique;
  if (ReadWholeDosFile(kUniqueZipTableFile, unique) != kDosOk || unique.size() < kUniqueZipTableBytes) {
    TableMissing(kUniqueZipTableFile);
  }
  std::copy_n(reinterpret_cast<const std::uint8_t*>(unique.data()), kUniqueZipTableBytes,
              SackOrder.UniqueZipTable.begin());
  // The class and the automation flags must be folded by now, as they choose the files below.
  LoadTable("QV.SCF", Bulka.Tables.Scf);
  LoadTable(FirstClass() ? "qv1.804" : "qv23.804", Bulka.Tables.Adc);
  std::string_view partitions = "QV.SD3";
  // Automation is tested before the class, so an automated Second Class presort gets QV.SDT and
  // not QV.SD2.
  if (Automation()) {
    partitions = "QV.SDT";
  } else if (SecondClass()) {
    partitions = "QV.SD2";
  }
  LoadTable(partitions, Bulka.Tables.Partition);
  // PackageTray is filled only when this flag is true, so the flag must be consulted before its
  // entries are used.
  Bulka.Tables.PackageTrayLoaded = PackageOrTrayBased();
  if (Bulka.Tables.PackageTrayLoaded) LoadTable(FirstClass() ? "QVP1.804" : "QVP23.804", Bulka.Tables.PackageTray);
}

}  // namespace presort
