// Writing the files of a new installation with the suite's own routines,
// on a drive C: mapped to a staging folder beside the output.
#include <cstdlib>
#include <utility>
#include <filesystem>
#include <fstream>

#include "common/listdata/btree.h"
#include "common/listdata/datafile.h"
#include "common/listdata/fields.h"
#include "common/listdata/layout.h"
#include "common/screen/config.h"
#include "common/screen/dates.h"
#include "common/screen/errorhandler.h"
#include "platform/dos.h"
#include "platform/settings.h"
#include "tools/definitionsource.h"
#include "tools/samplelists/samplelists.h"

namespace fs = std::filesystem;

namespace {

// Builds all files of the installation in a staging folder mapped as drive C:, then renames the
// finished ones into the output folder. WriteSampleInstallation prepares the folders and the
// drive, and WriteEverything runs the writers: definitions, the two lists, the directory, the
// configuration and the start screen. The list writers share the globals ListDirectory,
// ListDatabase and Screens with the suite's routines, so one list must be finished before the next
// begins. A failure travels back as false with its text in problem.
constexpr char kTargetDrive = 'C';

bool Fail(std::string& problem, std::string text) {
  problem = std::move(text);
  return false;
}

// Drive C: is the staging folder, its root the current directory; the
// settings live in a home of their own that is removed afterwards.
void MapStagingDrive(const fs::path& staging, const fs::path& home) {
  // The variables are set before the settings are reloaded and the drives set up, so both calls
  // run with the staging values in place. The last argument 1 replaces values inherited from the
  // build.
  setenv("ORVENDA_HOME", home.c_str(), 1);
  setenv("ORVENDA_DRIVES_C", staging.c_str(), 1);
  setenv("ORVENDA_HEADLESS", "1", 1);
  ReloadSettings();
  InitDosDrives();
  (void)SetCurrentDrive(kTargetDrive);
  (void)ChangeDirectory("C:\\");
  // Comes last, when drive and directory already point at the staging folder.
  LoadConfiguration();
}

bool SaveDefinitions(std::vector<DefinitionHeader>& definitions, const FilePairNames& files, std::string& problem) {
  for (std::size_t n = 0; n < definitions.size(); ++n) {
    int record = -1;
    // The record number goes in as -1 and must come back as n, because definitions are found by
    // position: the third one (n = 2) has to land in record 2.
    if (SaveScreen(definitions[n], record, files.header, files.fields) != 0 || record != static_cast<int>(n)) {
      return Fail(problem, std::string(files.header) + ": definition " + std::to_string(n) + " cannot be written");
    }
  }
  return true;
}

// The packed date the records of a layout with history were added on.
std::uint16_t SampleAddedDate() {
  // A fixed day instead of today's date, so repeated builds stamp the same bytes.
  DateRecord date;
  DayNumberToDate(kSampleCreatedDay, date);
  return DateToDosDate(date);
}

// Fills one list from empty: publishes the entry in the globals, makes the data file, opens the
// indexes, appends each record with its keys and closes both. The layout passed in must be the one
// held in Screens.RecordScreen, as WriteSampleList arranges.
bool WriteSampleRecords(const ListEntry& entry, DefinitionHeader& layout, const std::vector<SampleRecord>& records,
                        std::string& problem) {
  // The entry gives the file name and that gives the base path. All three are set before
  // OpenListIndexes, which takes no arguments.
  ListDirectory.CurrentEntry = entry;
  ListDirectory.ListDataFileName = BuildDataFileName(entry);
  ListDirectory.ListBasePath = BuildBasePath(ListDirectory.ListDataFileName, "");
  const std::uint32_t length = static_cast<std::uint32_t>(entry.RecordLength);
  // The length sizes both the data file and the slice of the buffer stored for each record, so
  // entry and layout must agree before anything is created.
  if (static_cast<int>(length) != LayoutRecordLength(layout)) {
    return Fail(problem, entry.Description.Text() + ": the entry's record length is not the layout's");
  }
  if (!MakeDataFile(ListDatabase.ListDataFile, ListDirectory.ListBasePath + ".DAT", length)) {
    return Fail(problem, ListDirectory.ListBasePath + ".DAT cannot be made");
  }
  if (OpenListIndexes() != IndexStatus::kOk)
    return Fail(problem, entry.Description.Text() + ": " + BTree.ListIndexRefusal);
  ListRecordHeader record_header;
  if (LayoutHistoryOn(layout)) record_header.AddedDate = record_header.ChangedDate = SampleAddedDate();
  for (const SampleRecord& values : records) {
    // The buffer is reused for each record. Clearing it keeps out bytes of the previous one, and
    // has to precede the header, which it would wipe.
    std::fill(ListDatabase.RecordBuffer.begin(), ListDatabase.RecordBuffer.end(), std::uint8_t{0});
    EncodeListRecordHeader(record_header, ListDatabase.RecordBuffer);
    std::size_t k = 0;
    WalkFieldRing(layout.FieldRing, [&](DefinitionField* node) {
      if (!IsInputField(*node)) return false;
      // A missing value becomes empty text while k goes on counting input fields, so the check
      // after the walk catches too few as well as too many: 13 values for 14 fields give k = 14.
      node->Text = k < values.size() ? values[k] : std::string();
      PutFieldText(*node);
      ++k;
      return false;
    });
    if (k != values.size()) return Fail(problem, entry.Description.Text() + ": a record does not fit the layout");
    // The record is added first because its number is needed for the index keys.
    const std::uint32_t n = AddRecord(ListDatabase.ListDataFile, std::span(ListDatabase.RecordBuffer.data(), length));
    if (UpdateRecordKeys(n, true) != IndexStatus::kOk) return Fail(problem, "the index keys cannot be written");
  }
  if (CloseListIndexes() != IndexStatus::kOk) return Fail(problem, "the indexes cannot be closed");
  CloseDataFile(ListDatabase.ListDataFile);
  // The directory entry carries a preset record count, so a change to the tables that makes more
  // or fewer names has to stop here.
  if (static_cast<std::uint32_t>(records.size()) != entry.RecordCount.Value()) {
    return Fail(problem, entry.Description.Text() + ": the tables make " + std::to_string(records.size()) +
                             " names, the entry says " + std::to_string(entry.RecordCount.Value()));
  }
  return true;
}

// The list's units find the layout as the record screen while its list is
// written; the layout comes back afterwards.
bool WriteSampleList(const ListEntry& entry, DefinitionHeader& layout, const std::vector<SampleRecord>& records,
                     std::string& problem) {
  Screens.RecordScreen = std::move(layout);
  const bool ok = WriteSampleRecords(entry, Screens.RecordScreen, records, problem);
  // Runs after a failure too, so WriteEverything gets the field ring back and can free it.
  layout = std::move(Screens.RecordScreen);
  return ok;
}

bool WriteDirectory(std::string& problem) {
  DirectoryHeader header = NewDirectoryHeader();
  header.ListCount = 2;
  header.ActiveList = 1;
  // Three records of equal size: the header in record 0, then the two lists in 1 and 2. ListCount
  // leaves out the header, hence 2.
  std::string bytes(3 * kDirectoryRecordSize, '\0');
  auto record = [&bytes](int n) {
    return Bytes(reinterpret_cast<std::uint8_t*>(bytes.data()) + n * kDirectoryRecordSize, kDirectoryRecordSize);
  };
  EncodeDirectoryHeader(header, record(0));
  EncodeListEntry(PresortListEntry(kTargetDrive), record(1));
  EncodeListEntry(MaintenanceListEntry(kTargetDrive), record(2));
  if (WriteWholeDosFile("C:\\QV-DIR.3", bytes) != kDosOk) return Fail(problem, "QV-DIR.3 cannot be written");
  return true;
}

// Binary mode keeps the bytes unchanged, and the flush comes before the result is taken so that a
// failed write of buffered data is noticed.
bool WriteHostFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

bool WriteEverything(const SampleTables& tables, const std::string& start_screen, const fs::path& staging,
                     std::string& problem) {
  std::vector<DefinitionHeader> layouts;
  for (const SampleLayout& layout : SampleLayouts()) layouts.push_back(BuildLayoutDefinition(layout));
  std::vector<DefinitionHeader> labels;
  for (const SampleLabel& label : SampleLabels()) {
    // Labels are built from finished layouts, which is why the layouts come first.
    labels.push_back(BuildLabelDefinition(label, layouts[static_cast<std::size_t>(label.Layout)]));
  }
  // The chain stops at the first failure but does not return, so the rings below are freed on
  // either outcome.
  bool ok = SaveDefinitions(layouts, kLayoutFiles, problem) && SaveDefinitions(labels, kLabelFiles, problem) &&
            WriteSampleList(PresortListEntry(kTargetDrive), layouts[kPresortLayout], MakePresortRecords(tables),
                            problem) &&
            WriteSampleList(MaintenanceListEntry(kTargetDrive), layouts[kMaintenanceLayout],
                            MakeMaintenanceRecords(tables), problem) &&
            WriteDirectory(problem);
  for (DefinitionHeader& d : layouts) FreeScreenFields(d, 0);
  for (DefinitionHeader& d : labels) FreeScreenFields(d, 0);
  Screens.RecordScreen = DefinitionHeader{};
  if (!ok) return false;

  const std::string config = FormatConfiguration("C:", "\\ORVENDA", "C", nullptr);
  if (!WriteHostFile(staging / "ORVNDA.CFG", config)) return Fail(problem, "ORVNDA.CFG cannot be written");
  std::vector<std::uint8_t> image;
  if (!CompileStartScreen(start_screen, image, problem)) return false;
  const std::string image_bytes(image.begin(), image.end());
  if (!WriteHostFile(staging / "QV-CMPTR.SCR", image_bytes)) return Fail(problem, "QV-CMPTR.SCR cannot be written");
  return true;
}

}  // namespace

bool WriteSampleInstallation(const SampleTables& tables, const std::string& start_screen, const std::string& folder,
                             std::string& problem) {
  std::error_code ec;
  const fs::path out = fs::absolute(folder, ec);
  // Staging lies inside the output folder, which keeps the renames within one directory tree.
  const fs::path staging = out / ".samplelists-new";
  const fs::path home = out / ".samplelists-home";
  // Leftovers of an interrupted run would otherwise be moved into the output with the new files.
  fs::remove_all(staging, ec);
  fs::remove_all(home, ec);
  fs::create_directories(staging, ec);
  fs::create_directories(home, ec);
  if (ec) return Fail(problem, staging.string() + ": " + ec.message());

  // The suite's list routines end the program on a file error; the tool
  // then fails (definition_source::FailTool).
  RegisterExitProcedure(definition_source::FailTool);
  MapStagingDrive(staging, home);
  bool ok = WriteEverything(tables, start_screen, staging, problem);
  // Every file is complete: each goes over its old copy by a rename.
  for (const fs::directory_entry& file : fs::directory_iterator(staging, ec)) {
    // After a failed write nothing is renamed and the old files in the output folder stay as they
    // were.
    if (!ok) break;
    fs::rename(file.path(), out / file.path().filename(), ec);
    if (ec) ok = Fail(problem, file.path().string() + ": " + ec.message());
  }
  fs::remove_all(staging, ec);
  fs::remove_all(home, ec);
  UnregisterExitProcedure(definition_source::FailTool);
  return ok;
}
