// A list of generated names and addresses with three indexes (last name,
// ZIP, first name): built record by record through the list data file and
// its index files, then walked in ZIP order reading every record. The same
// job runs in SQLite (default settings, one transaction, the same rows and
// indexes made before the rows, then SELECT ... ORDER BY zip).
//
//   listdb_bench [records] [cache slots] [ours]   (default 1000000, the suite's
//                                                 cache; "ours" skips SQLite)
//
// Prints the time of each stage, the ratio SQLite / ours (above 1: ours is
// faster), and a check that both walks met the records in the same order.
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/listdata/btree.h"
#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/screen/definitions.h"
#include "platform/dos.h"
#include "platform/settings.h"
#include "bench/bench_list.h"

namespace {

using namespace bench;

// The values stand in the order of kFields. The same index picks the position in our record and
// the column in SQLite, so the order must not change on one side alone.
struct Person {
  std::array<std::string, kFields.size()> values;
};

const char* const kFirstNames[] = {
    "JAMES",  "MARY",    "JOHN",    "PATRICIA", "ROBERT", "JENNIFER", "MICHAEL", "LINDA",   "WILLIAM", "ELIZABETH",
    "DAVID",  "BARBARA", "RICHARD", "SUSAN",    "JOSEPH", "JESSICA",  "THOMAS",  "SARAH",   "CHARLES", "KAREN",
    "DANIEL", "NANCY",   "MATTHEW", "LISA",     "ANTHONY", "BETTY",   "MARK",    "HELEN",   "DONALD",  "SANDRA",
    "STEVEN", "DONNA",   "PAUL",    "CAROL",    "ANDREW", "RUTH",     "JOSHUA",  "SHARON",  "KENNETH", "MICHELLE"};
// These tables hold plain ASCII only, so the same bytes serve as record text and as SQLite's UTF-8
// text.
const char* const kSyllables[] = {"AN", "BER", "CAR", "DEN", "EL", "FOR", "GAR", "HAM", "IN", "JON",
                                  "KEL", "LAN", "MOR", "NEL", "OS", "PER", "QUIN", "ROB", "SON", "TER",
                                  "UL", "VAN", "WIL", "YOR", "ZEL", "ST", "MAC", "TON"};
const char* const kStreets[] = {"MAIN ST", "OAK AVE", "MAPLE DR", "PARK RD", "ELM ST", "CEDAR LN", "PINE CT",
                                "LAKE BLVD", "HILL ST", "RIVER RD"};
const char* const kCities[] = {"SPRINGFIELD", "RIVERSIDE", "FRANKLIN", "GREENVILLE", "BRISTOL", "CLINTON",
                               "FAIRVIEW", "SALEM", "MADISON", "GEORGETOWN"};
const char* const kStates[] = {"AL", "CA", "FL", "GA", "IL", "MA", "NY", "OH", "TX", "WA"};

template <typename T, std::size_t N>
const char* Pick(std::mt19937& random, T (&table)[N]) {
  return table[random() % N];
}

// The people are made once and held in memory, so both builds store the same rows and neither pays
// for generating them. The fixed seed repeats the data from run to run.
std::vector<Person> GeneratePeople(std::size_t count) {
  std::mt19937 random(1986);
  std::vector<Person> people(count);
  for (Person& p : people) {
    std::string last;
    const int syllables = 2 + static_cast<int>(random() % 2);
    for (int i = 0; i < syllables; ++i) last += Pick(random, kSyllables);
    char number[8], zip[8];
    std::snprintf(number, sizeof number, "%u", 1 + static_cast<unsigned>(random() % 9999));
    // At 1,000,000 records the 98,000 possible ZIPs are shared by about ten records each. Both
    // walks therefore have to put records with equal ZIPs in the same order for the hashes to
    // agree.
    std::snprintf(zip, sizeof zip, "%05u", 1000 + static_cast<unsigned>(random() % 98000));
    // A braced list is evaluated from left to right, so the random draws come in a fixed order.
    p.values = {Pick(random, kFirstNames), last, std::string(number) + " " + Pick(random, kStreets),
                Pick(random, kCities), Pick(random, kStates), zip};
  }
  return people;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Order check of a walk: a running hash of the record numbers met.
struct WalkResult {
  std::size_t records = 0;
  // Only equality between the two walks matters, so both have to start from the same value.
  std::uint64_t order_hash = 1469598103934665603ull;
  // Adds up bytes from the records read. It does not depend on the order but shows that both walks
  // saw the same contents.
  std::uint64_t byte_sum = 0;
  // Multiplying after each XOR makes the result depend on the order: the same numbers met in
  // another sequence give, in practice, another hash. The unsigned product simply wraps at 64
  // bits.
  void Meet(std::uint64_t record) { order_hash = (order_hash ^ record) * 1099511628211ull; ++records; }
};

void Fail(const char* what) {
  std::fprintf(stderr, "listdb_bench: %s\n", what);
  std::exit(1);
}

// --- ours -----------------------------------------------------------------------------------

void FillRecordBuffer(const Person& p) {
  // The buffer is shared by all records, so it is blanked first. Otherwise "SALEM" after
  // "SPRINGFIELD" would be stored as "SALEMGFIELD". The header is then set back to binary zeros.
  std::fill(ListDatabase.RecordBuffer.begin(), ListDatabase.RecordBuffer.begin() + kRecordLength, std::uint8_t{' '});
  std::fill_n(ListDatabase.RecordBuffer.begin(), kListRecordHeaderSize, std::uint8_t{0});
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    const std::string& v = p.values[i];
    // Positions count from 1, so "last" at 26 starts at index 25. The length is not checked here:
    // a value longer than its field would overwrite the next one. The generated values stay well
    // within theirs.
    std::copy(v.begin(), v.end(), ListDatabase.RecordBuffer.begin() + (kFields[i].position - 1));
  }
}

// Needs the layout and index definitions from DescribeList, and a page cache allocated before the
// indexes are opened.
double BuildOurs(const std::vector<Person>& people) {
  const auto start = std::chrono::steady_clock::now();
  if (!MakeDataFile(ListDatabase.ListDataFile, ListDirectory.ListBasePath + ".DAT", kRecordLength))
    Fail("data file not made");
  if (OpenListIndexes() != IndexStatus::kOk) Fail("indexes not opened");
  for (const Person& p : people) {
    FillRecordBuffer(p);
    // The number returned ties the index entries to the record. WalkOurs meets the same number
    // again, and it has to equal the id SQLite stores for that person.
    const std::uint32_t n = AddRecord(ListDatabase.ListDataFile, ListDatabase.RecordBuffer);
    if (UpdateRecordKeys(n, true) != IndexStatus::kOk) Fail("keys not added");
  }
  // On the disk, as SQLite's commit leaves its file.
  FlushDataFile(ListDatabase.ListDataFile);
  // Both flushes are inside the timed part, so pages still in the cache count towards the build.
  if (FlushAllIndexes() != IndexStatus::kOk) Fail("indexes not flushed");
  return SecondsSince(start);
}

double WalkOurs(WalkResult& walk) {
  const auto start = std::chrono::steady_clock::now();
  // Entry 1 is the ZIP index, the second of kIndexFields. Changing the order there would make this
  // walk follow another field than SQLite's ORDER BY.
  IndexFile& zip_index = BTree.ListIndexFiles[1];
  // The walk starts from the first entry wherever the build left the index path.
  RewindIndexPath(zip_index);
  std::uint32_t record = 0;
  std::string key;
  // Any status but kOk ends the loop, an error as well as the end of the index. A walk cut short
  // shows up in main as a record count that is too low.
  while (NextIndexEntry(zip_index, record, key) == IndexStatus::kOk) {
    // The whole record is fetched by number. Records lie in the order they were generated, so
    // walking by ZIP jumps about in the data file.
    ReadRecord(ListDatabase.ListDataFile, record, ListDatabase.RecordBuffer);
    walk.Meet(record);
    // Adds the first byte of the ZIP and of the last name: "01234" and "BERSON" give 48 + 66 =
    // 114.
    walk.byte_sum +=
        ListDatabase.RecordBuffer[kFields[5].position - 1] + ListDatabase.RecordBuffer[kFields[1].position - 1];
  }
  return SecondsSince(start);
}

// --- SQLite ---------------------------------------------------------------------------------

void Exec(sqlite3* db, const char* sql) {
  // SQLite may leave the message null, so "?" is printed in its place.
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "listdb_bench: %s: %s\n", sql, error ? error : "?");
    std::exit(1);
  }
}

// The id column is an INTEGER PRIMARY KEY, which SQLite uses as the row's own key, so it needs no
// separate index and the three below match ours.
double BuildSqlite(sqlite3* db, const std::vector<Person>& people) {
  const auto start = std::chrono::steady_clock::now();
  Exec(db,
       "CREATE TABLE list(id INTEGER PRIMARY KEY, first TEXT, last TEXT, street TEXT, city TEXT, state TEXT, "
       "zip TEXT)");
  Exec(db, "CREATE INDEX list_last ON list(last)");
  Exec(db, "CREATE INDEX list_zip ON list(zip)");
  Exec(db, "CREATE INDEX list_first ON list(first)");
  // One transaction for all rows. Without it each insert would commit by itself and wait for the
  // disk.
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO list VALUES(?,?,?,?,?,?,?)", -1, &insert, nullptr) != SQLITE_OK) {
    Fail("insert not prepared");
  }
  std::int64_t id = 0;
  for (const Person& p : people) {
    // Ids count up from 1 in the order of the people, to match our record numbers.
    sqlite3_bind_int64(insert, 1, ++id);
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      // Parameters count from 1 and the first is the id, so field 0 goes to parameter 2.
      // SQLITE_STATIC means SQLite does not copy the text: the strings must stay unchanged until
      // the step is done, which holds because people is constant and outlives the statement.
      sqlite3_bind_text(insert, static_cast<int>(i + 2), p.values[i].c_str(), static_cast<int>(p.values[i].size()),
                        SQLITE_STATIC);
    }
    if (sqlite3_step(insert) != SQLITE_DONE) Fail("insert failed");
    // A statement that has been stepped must be reset before new values can be bound. Old bindings
    // survive the reset, but the next round replaces all seven.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  // The commit is timed, as the flushes are in BuildOurs.
  Exec(db, "COMMIT");
  return SecondsSince(start);
}

double WalkSqlite(sqlite3* db, WalkResult& walk) {
  const auto start = std::chrono::steady_clock::now();
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT id, first, last, street, city, state, zip FROM list ORDER BY zip", -1, &select,
                         nullptr) != SQLITE_OK) {
    Fail("select not prepared");
  }
  // An error ends the loop just as the last row does; the record count in main tells them apart.
  while (sqlite3_step(select) == SQLITE_ROW) {
    walk.Meet(static_cast<std::uint64_t>(sqlite3_column_int64(select, 0)));
    // Result columns count from 0 with the id first, so the ZIP is 6 and the last name 2. The
    // pointers are good only until the next step, and the bytes are used before that.
    const unsigned char* zip = sqlite3_column_text(select, 6);
    const unsigned char* last = sqlite3_column_text(select, 2);
    // Fetches the remaining text columns as well, so that SQLite delivers whole rows, as
    // ReadRecord does on our side.
    for (int c = 1; c <= 5; ++c) (void)sqlite3_column_text(select, c);
    walk.byte_sum += zip[0] + last[0];
  }
  sqlite3_finalize(select);
  return SecondsSince(start);
}

// --- the run ---------------------------------------------------------------------------------

std::string MakeWorkHome() {
  char templ[] = "/tmp/orvenda-bench-XXXXXX";
  if (mkdtemp(templ) == nullptr) Fail("no work folder");
  const std::string root = templ;
  std::filesystem::create_directories(root + "/c/ORVENDA");
  // The environment is set before the reload and the drive set-up, which have to find the new
  // home. "C:" names without a backslash then depend on the directory change below.
  setenv("ORVENDA_HOME", root.c_str(), 1);
  ReloadSettings();
  InitDosDrives();
  if (SetCurrentDrive('C') != kDosOk || ChangeDirectory("C:\\ORVENDA") != kDosOk) Fail("no C:\\ORVENDA");
  return root;
}

// The ratio is SQLite's time over ours: 6 s against 3 s prints 2.00. The import benchmark prints
// its ratio the other way round.
void PrintLine(const char* stage, double ours, double sqlite) {
  std::printf("%-6s  ours %8.3f s   sqlite %8.3f s   sqlite/ours %6.2f\n", stage, ours, sqlite, sqlite / ours);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const int slots = argc > 2 ? std::atoi(argv[2]) : kPageCacheSlots;
  const std::string root = MakeWorkHome();
  InitListDatabase();
  // Comes before BuildOurs opens the indexes, so their pages go through a cache of the requested
  // size.
  if (!AllocateIndexPageCache(slots)) Fail("no page cache");
  DescribeList();
  const std::vector<Person> people = GeneratePeople(count);

  WalkResult ours_walk, sqlite_walk;
  const double ours_build = BuildOurs(people);
  const double ours_scan = WalkOurs(ours_walk);
  // Taken after the walk and before the close, so the counts cover build and walk together but not
  // the closing writes.
  const PageCacheCounters counters = PageCacheStatistics();
  if (CloseListIndexes() != IndexStatus::kOk) Fail("indexes not closed");
  CloseDataFile(ListDatabase.ListDataFile);

  // The word is looked for only in third place, so a slot count must be given before it. This path
  // returns 0 without an order check, as there is no second walk to compare with.
  if (argc > 3 && std::string(argv[3]) == "ours") {
    std::printf("build %.3f s, walk %.3f s; page cache %d slots (%llu hits, %llu reads, %llu writes)\n", ours_build,
                ours_scan, PageCacheSlotCount(), static_cast<unsigned long long>(counters.Hits),
                static_cast<unsigned long long>(counters.Reads), static_cast<unsigned long long>(counters.Writes));
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open((root + "/bench.sqlite").c_str(), &db) != SQLITE_OK) Fail("sqlite database not opened");
  const double sqlite_build = BuildSqlite(db, people);
  const double sqlite_scan = WalkSqlite(db, sqlite_walk);
  sqlite3_close(db);

  std::printf("%zu records, 3 indexes, page cache %d slots (%llu hits, %llu reads, %llu writes); SQLite %s\n", count,
              PageCacheSlotCount(), static_cast<unsigned long long>(counters.Hits),
              static_cast<unsigned long long>(counters.Reads), static_cast<unsigned long long>(counters.Writes),
              sqlite3_libversion());
  PrintLine("build", ours_build, sqlite_build);
  PrintLine("walk", ours_scan, sqlite_scan);
  PrintLine("total", ours_build + ours_scan, sqlite_build + sqlite_scan);
  // The counts catch a walk that ended early, the hash a different order and the byte sum
  // different contents. The exit code follows from all of them together.
  const bool same = ours_walk.records == count && sqlite_walk.records == count &&
                    ours_walk.order_hash == sqlite_walk.order_hash && ours_walk.byte_sum == sqlite_walk.byte_sum;
  std::printf("walks met %zu and %zu records, %s\n", ours_walk.records, sqlite_walk.records,
              same ? "in the same order" : "NOT IN THE SAME ORDER");
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return same ? 0 : 1;
}
