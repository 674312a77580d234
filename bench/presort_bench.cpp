// The presort of a generated 1,000,000-name list (Third Class, DMM M816
// 3-tier package-based automation: code 19) against GNU sort ordering the
// same names by ZIP code.
//
// OV-BULKA runs headless from a batch script on a fresh data home with
// synthetic postal tables; its time covers the whole program: start-up,
// the read of the list, the sort by ZIP (route, walking sequence), packs,
// sacks and trays, the AADC re-sort and the hand-over files. GNU sort gets
// the same names as text lines (ZIP code, tab, record number), sorts them
// stably on the ZIP with LC_ALL=C, started without a shell. The ratio is
// the presort's time over GNU sort's (the presort does far more than sort).
//
//   presort_bench [NAMES]      (default 1000000)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/gnu_sort.h"
#include "platform/dos.h"
#include "platform/settings.h"
#include "tests/support/child_process.h"
#include "tests/support/presort_list.h"


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// GNU sort of the lines file, stable on the first tab-separated field;
// seconds, or a negative value when it could not run or failed.
double RunGnuSort(const std::string& lines, const std::string& sorted, const std::string& temp_dir) {
  return TimeGnuSort({"-s", "-t", "\t", "-k1,1", "-T", temp_dir, "-o", sorted, lines});
}

}  // namespace

int main(int argc, char** argv) {
  const int names = argc > 1 ? std::atoi(argv[1]) : 1000000;
  char pattern[] = "/tmp/orvenda-presort-bench-XXXXXX";
  const std::string root = mkdtemp(pattern);
  setenv("ORVENDA_HOME", root.c_str(), 1);
  for (const char* dir : {"/c/ORVENDA", "/a", "/b", "/gnu"}) fs::create_directories(root + dir);
  ReloadSettings();
  InitDosDrives();
  if (SetCurrentDrive('C') != kDosOk || ChangeDirectory("C:\\ORVENDA") != kDosOk) return 1;
  const std::string work = root + "/c/ORVENDA/";

  std::printf("making a list of %d names ...\n", names);
  const std::vector<presort_test::Name> list = presort_test::GeneratedList(names);
  presort_test::WritePostalTables(work, presort_test::PostalTables{});
  if (!presort_test::WritePresortList(work, list, {.FunctionCode = 19})) return 1;
  presort_test::WritePresortScript(work, {"SET DOCR=Y MINPACK=10 MAXPACK=100 ORDER=1 WEIGHT=1.0 THICKNESS=0.03"});
  std::ofstream(root + "/keys.txt") << "\n";

  const std::string bin = fs::path(ProgramHostDirectory()).parent_path().string() + "/bin";
  ChildRun run;
  run.argv = {bin + "/ov-bulka"};
  run.cwd = work;
  run.env = {{"ORVENDA_HEADLESS", "1"}, {"ORVENDA_KEYS", root + "/keys.txt"}, {"ORVENDA_VIDEO", std::nullopt}};
  run.timeout_s = 3600;
  const auto start = Clock::now();
  const ChildResult result = RunChildProgram(run);
  const double presort_seconds = SecondsSince(start);
  std::error_code ec;
  const auto ppf_bytes = fs::file_size(work + "APRESORT.PPF", ec);
  if (result.status != 0 || ec || ppf_bytes != static_cast<std::uintmax_t>(names) * 3) {
    std::fprintf(stderr, "the presort failed (status %d): %s\n", result.status, result.err.c_str());
    return 1;
  }

  const std::string lines = root + "/gnu/names.txt";
  {
    std::ofstream out(lines, std::ios::binary);
    for (std::size_t i = 0; i < list.size(); ++i) out << list[i].Zip << '\t' << (i + 1) << '\n';
  }
  const double gnu_seconds = RunGnuSort(lines, root + "/gnu/sorted.txt", root + "/gnu");
  if (gnu_seconds < 0) {
    std::fprintf(stderr, "GNU sort could not run\n");
    return 1;
  }
  std::printf("%d names: presort (OV-BULKA, Third Class 3-tier automation) %.3f s  GNU sort by ZIP %.3f s  "
              "ratio %.2f\n",
              names, presort_seconds, gnu_seconds, presort_seconds / gnu_seconds);
  std::printf("ratio = presort time / GNU sort time (the presort also packs, sacks and writes four files)\n");
  if (!std::getenv("ORVENDA_KEEP_BENCH_HOME")) fs::remove_all(root, ec);
  return 0;
}
