// The list directory of a new installation and its two sample entries.
#include "common/listdata/sampleentries.h"

#include "common/listdata/btree.h"

namespace {

ListEntry SampleEntry(char drive, std::string_view description, std::string_view name) {
  ListEntry entry{};
  entry.Description.Set(description);
  entry.DataDrive = drive;
  entry.GroupChar = '0';
  entry.ListName.Set(name);
  entry.CreatedDay = kSampleCreatedDay;
  entry.ReportDefinition = -1;
  entry.FormDefinition = -1;
  entry.FunctionCode = 0;
  entry.RecordCount.Set(0);
  entry.DeletedCount.Set(0);
  entry.HiddenCount.Set(0);
  entry.CityFlag = 1;
  // The word at 159 is 1 in both entries, the one at 161 is 0.
  entry.Reserved159 = {1, 0, 0, 0};
  return entry;
}

void SetSegment(ListEntry& entry, int index, int segment, std::int16_t field, std::uint8_t length,
                std::uint8_t kind) {
  entry.IndexDefinitions[static_cast<std::size_t>(index - 1)][static_cast<std::size_t>(segment - 1)] =
      IndexSegment{field, length, kind};
}

// The sum of the key lengths of the entry's indexes, as the index files are
// built with them.
std::int16_t SumOfKeyLengths(const ListEntry& entry) {
  int sum = 0;
  for (int k = 1; k <= entry.IndexCount; ++k) sum += DefinedKeyLength(entry.IndexDefinitions[static_cast<std::size_t>(k - 1)]);
  return static_cast<std::int16_t>(sum);
}

}  // namespace

DirectoryHeader NewDirectoryHeader() {
  DirectoryHeader header{};
  header.InstalledVersion.Set(kInstalledVersion);
  header.MouseStepX = 8;
  header.MouseStepY = 16;
  return header;
}

ListEntry PresortListEntry(char drive) {
  ListEntry entry = SampleEntry(drive, "Demo Test List - Presort", "PRESORT");
  SetSegment(entry, 1, 1, 12, 5, 0);  // ZIP
  SetSegment(entry, 1, 2, 14, 5, 0);  // carrier route
  entry.LayoutNumber = kPresortLayout;
  entry.LabelDefinition = kPresortLabel;
  entry.RecordCount.Set(1486);
  entry.RecordLength = 108;
  entry.IndexCount = 1;
  entry.TotalKeyLength = SumOfKeyLengths(entry);
  entry.ZipOrderIndex = 1;
  entry.Reserved149 = {1, 0};
  entry.ZipKeyIndex = 1;
  return entry;
}

ListEntry MaintenanceListEntry(char drive) {
  ListEntry entry = SampleEntry(drive, "Demo Test List - Maintenance", "MAINT");
  SetSegment(entry, 1, 1, 6, 15, 0);   // last name
  SetSegment(entry, 1, 2, 4, 10, 0);   // first name
  SetSegment(entry, 2, 1, 2, 15, 0);   // company
  SetSegment(entry, 3, 1, 6, 12, 1);   // the sound of the last name
  SetSegment(entry, 3, 2, 2, 13, 1);   // the sound of the company
  SetSegment(entry, 3, 3, 16, 5, 0);   // ZIP
  entry.LayoutNumber = kMaintenanceLayout;
  entry.LabelDefinition = -1;
  entry.RecordCount.Set(15);
  entry.RecordLength = 167;
  entry.IndexCount = 3;
  entry.TotalKeyLength = SumOfKeyLengths(entry);
  entry.ZipOrderIndex = 0;
  entry.ZipKeyIndex = 0;
  return entry;
}
