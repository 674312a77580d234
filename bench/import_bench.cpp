// A delimited file of generated names (quotes around fields that hold a
// comma, CP437 letters in some names) imported into a new list with three
// indexes (last name, ZIP, first name) the way OV-TRNSF's run does it: the
// source read through the text reader, each line split into the input
// buffer, the destination record built from the transfer values, appended
// with its index keys. In the same run the sqlite3 shell imports the same
// file (".mode csv", ".import") into a table that has the same indexes.
//
//   import_bench [rows] [cache KB]   (default 1000000; the cache as the
//                                     INDEX_CACHE_KBYTES setting, "auto")
//
// Prints both times and the ratio ours / SQLite (below 1: ours is faster),
// and checks that both hold every row.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/listdata/btree.h"
#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/screen/definitions.h"
#include "platform/dos.h"
#include "platform/settings.h"
#include "transfer/transfer.h"
#include "bench/bench_list.h"

namespace {

using namespace bench;

// The \x escapes are CP437 bytes, so the text reader has letters outside ASCII to handle. A hex
// escape swallows whatever hex digits follow it, which is why each one ends its literal. The
// longest name has 9 letters, within the 15 of the "first" field.
const char* const kFirstNames[] = {"JAMES", "MARY", "JOHN", "PATRICIA", "ROBERT", "JENNIFER", "MICHAEL", "LINDA",
                                   "WILLIAM", "ELIZABETH", "DAVID", "BARBARA", "JOS\x90", "RICHARD", "SUSAN", "ZO\x89"};
const char* const kSyllables[] = {"AN", "BER", "CAR", "DEN", "EL", "FOR", "GAR", "HAM", "IN", "JON", "KEL", "LAN",
                                  "MOR", "NEL", "OS", "PER", "QUIN", "ROB", "SON", "TER", "M\x9A", "VAN", "WIL"};
const char* const kStreets[] = {"MAIN ST", "OAK AVE", "MAPLE DR", "PARK RD", "ELM ST", "CEDAR LN, APT 4"};
const char* const kCities[] = {"SPRINGFIELD", "RIVERSIDE", "FRANKLIN", "GREENVILLE", "BRISTOL", "CLINTON"};
const char* const kStates[] = {"AL", "CA", "FL", "GA", "IL", "MA", "NY", "OH", "TX", "WA"};

// N is deduced from the array reference, so the remainder stays inside whichever table is passed.
// A pointer would not match this template.
template <typename T, std::size_t N>
const char* Pick(std::mt19937& random, T (&table)[N]) {
  return table[random() % N];
}

// Only a comma brings quotes: "12 CEDAR LN, APT 4" is wrapped, "12 ELM ST" is not. A quote
// character inside the text is not doubled, so a table entry holding one would break the row.
std::string CsvField(const std::string& text) {
  return text.find(',') == std::string::npos ? text : "\"" + text + "\"";
}

// The fixed seed gives repeated runs of the program the same rows, so timings can be compared.
// Binary mode keeps the "\r\n" endings as written.
void WriteCsv(const std::string& path, std::size_t rows) {
  std::mt19937 random(1986);
  std::ofstream out(path, std::ios::binary);
  std::string line;
  for (std::size_t n = 0; n < rows; ++n) {
    std::string last;
    // Two or three syllables give last names of 4 to 12 letters, inside the 20 of the "last"
    // field.
    const int syllables = 2 + static_cast<int>(random() % 2);
    for (int i = 0; i < syllables; ++i) last += Pick(random, kSyllables);
    char number[8], zip[8];
    std::snprintf(number, sizeof number, "%u", 1 + static_cast<unsigned>(random() % 9999));
    // The range is 1000 to 98999, and the padding keeps five digits: 1000 becomes "01000". There
    // are at most 98,000 different ZIPs, so a large run has many equal keys in the ZIP index.
    std::snprintf(zip, sizeof zip, "%05u", 1000 + static_cast<unsigned>(random() % 98000));
    // The fields go out in the order of kFields, which the in-order mapping in ImportOurs and the
    // column order of the SQLite table both rely on. Only the street can hold a comma, so only it
    // goes through CsvField.
    line = std::string(Pick(random, kFirstNames)) + "," + last + "," +
           CsvField(std::string(number) + " " + Pick(random, kStreets)) + "," + Pick(random, kCities) + "," +
           Pick(random, kStates) + "," + zip + "\r\n";
    out << line;
  }
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ends the process at once. The work folder stays behind, since only the end of main removes it.
void Fail(const char* what) {
  std::fprintf(stderr, "import_bench: %s\n", what);
  std::exit(1);
}

// The transfer run's loop without its screens.
double ImportOurs(std::size_t& added) {
  using namespace transfer;
  // The clock covers opening the source and creating the files as well as the row loop and the
  // final flushes, so work held back in buffers is still counted.
  const auto start = std::chrono::steady_clock::now();
  ResetTransferProgram();
  Transfer.Source.Settings.SourceType = kDelimitedText;
  // No backslash follows the drive, so the name is taken from the current directory of C:, which
  // main has set to C:\ORVENDA. The list's base path works the same way.
  Transfer.Source.Settings.FileName = "C:PEOPLE.CSV";
  Transfer.Source.Settings.Delimiter = ',';
  Transfer.Source.Settings.SourceRecordLength = kMostRecordLength;
  std::string problem;
  if (!OpenTransferSource(Transfer.Source, problem)) Fail(problem.c_str());
  // The values are made from the record screen, so DescribeList must have run before this.
  CreateTransferValues(Screens.RecordScreen);
  MapValuesInOrder(Transfer.Source);
  if (!MakeDataFile(ListDatabase.ListDataFile, ListDirectory.ListBasePath + ".DAT", kRecordLength)) Fail("data file not made");
  if (OpenListIndexes() != IndexStatus::kOk) Fail("indexes not opened");
  // Appends are buffered only for the loop. Buffering is switched off again before the data file
  // is flushed, inside the timed part.
  BufferAppendedRecords(ListDatabase.ListDataFile, true);
  // n counts source records from 1, while the number for the index keys is the one AddRecord
  // returns.
  std::uint32_t n = 1;
  while (ReadSourceRecord(Transfer.Source, n)) {
    BuildDestinationRecord(Transfer.Source.InputBuffer);
    const std::uint32_t record = AddRecord(ListDatabase.ListDataFile, std::span(ListDatabase.RecordBuffer.data(), kRecordLength));
    if (UpdateRecordKeys(record, true) != IndexStatus::kOk) Fail("keys not added");
    // Counted only after the keys went in, so the total main compares with the row count stands
    // for records that are also indexed.
    ++added;
    ++n;
  }
  BufferAppendedRecords(ListDatabase.ListDataFile, false);
  CloseTransferSource(Transfer.Source);
  FlushDataFile(ListDatabase.ListDataFile);
  if (FlushAllIndexes() != IndexStatus::kOk) Fail("indexes not flushed");
  return SecondsSince(start);
}

// The arguments go to the program as they are, with no shell between, so SQL with blanks and
// quotes arrives whole. argv only points into args, which has to outlive the call.
int RunSqlite(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) Fail("no fork");
  if (child == 0) {
    // execvp returns only when it fails. _exit then ends the child without running exit handlers
    // or writing out stdio buffers copied from the parent; 127 is the shell's usual code for a
    // command that cannot be run.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit code and gives -1, which the caller treats as a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double ImportSqlite(const std::string& db, const std::string& csv) {
  const auto start = std::chrono::steady_clock::now();
  // The shell works through these in order. The indexes exist before the rows, so each row pays
  // for its index entries as on our side, and because the table exists too, the first line of the
  // file is imported as data and not as column names. Starting the shell is part of the time.
  const int status = RunSqlite({"sqlite3", db,
                                "CREATE TABLE list(first TEXT, last TEXT, street TEXT, city TEXT, state TEXT, zip TEXT)",
                                "CREATE INDEX list_last ON list(last)", "CREATE INDEX list_zip ON list(zip)",
                                "CREATE INDEX list_first ON list(first)", ".mode csv", ".import '" + csv + "' list"});
  const double seconds = SecondsSince(start);
  if (status != 0) Fail("sqlite3 .import failed (is the sqlite3 shell installed?)");
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char templ[] = "/tmp/orvenda-import-bench-XXXXXX";
  if (mkdtemp(templ) == nullptr) Fail("no work folder");
  const std::string root = templ;
  std::filesystem::create_directories(root + "/c/ORVENDA");
  // The new home must be in the environment before the settings are reloaded and the drives set
  // up, or they would start from the earlier home. The folder "c" below it serves as drive C:.
  setenv("ORVENDA_HOME", root.c_str(), 1);
  ReloadSettings();
  if (argc > 2 && !PutSetting("memory", "INDEX_CACHE_KBYTES", argv[2])) Fail("setting not written");
  InitDosDrives();
  if (SetCurrentDrive('C') != kDosOk || ChangeDirectory("C:\\ORVENDA") != kDosOk) Fail("no C:\\ORVENDA");
  const std::string csv = root + "/c/ORVENDA/PEOPLE.CSV";
  // Written before either clock starts, so generating the rows counts for neither side.
  WriteCsv(csv, rows);
  InitListDatabase();
  DescribeList();

  std::size_t added = 0;
  const double ours = ImportOurs(added);
  // Read before the indexes are closed, so the figures cover the import alone.
  const PageCacheCounters counters = PageCacheStatistics();
  const int slots = PageCacheSlotCount();
  if (CloseListIndexes() != IndexStatus::kOk) Fail("indexes not closed");
  CloseDataFile(ListDatabase.ListDataFile);
  const double sqlite = ImportSqlite(root + "/bench.sqlite", csv);

  std::printf("%zu rows, 3 indexes, page cache %d slots of %zu bytes (%llu hits, %llu reads, %llu writes)\n", rows,
              slots, sizeof(IndexPage), static_cast<unsigned long long>(counters.Hits),
              static_cast<unsigned long long>(counters.Reads), static_cast<unsigned long long>(counters.Writes));
  std::printf("import  ours %8.3f s   sqlite3 .import %8.3f s   ours/sqlite %5.2f\n", ours, sqlite, ours / sqlite);
  std::printf("records added %zu of %zu\n", added, rows);
  // The overload with an error code does not throw, so a failed clean-up cannot change the result.
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return added == rows ? 0 : 1;
}
