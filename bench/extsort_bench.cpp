// The external sort against GNU sort on the same keys under the same memory
// limit: 1,000,000 and 5,000,000 generated records keyed by ZIP code and
// last name, sorted through work files on disk.
//
// Our side reads the records from a file, puts them, gets them back and
// writes them to a file (24-byte records: record number, ZIP, last name).
// GNU sort gets the same keys as text lines (ZIP, last name, record number
// in eight digits, so that equal keys also keep record-number order) with
// LC_ALL=C and -S the same limit, and writes its lines to a file. Both runs
// are checked to give the same order.
//
//   extsort_bench [--memory-mb N] [--records N ...] [--keep]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/gnu_sort.h"
#include "common/listdata/extsort.h"
#include "platform/dos.h"
#include "platform/settings.h"


namespace {

constexpr std::size_t kZipLength = 5;
constexpr std::size_t kNameLength = 15;
constexpr std::size_t kKeyLength = kZipLength + kNameLength;
constexpr std::size_t kRecordLength = 4 + kKeyLength;  // record number, then the key
constexpr std::size_t kLineLength = kKeyLength + 8 + 1;
constexpr std::size_t kIoChunk = 1 << 20;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Surnames as mailing lists have them: a few very common, a long tail.
std::string MakeSurname(std::mt19937_64& random) {
  static constexpr std::array<std::string_view, 24> kCommon = {
      "SMITH", "JOHNSON", "WILLIAMS", "BROWN", "JONES", "GARCIA", "MILLER", "DAVIS",
      "RODRIGUEZ", "MARTINEZ", "HERNANDEZ", "LOPEZ", "GONZALEZ", "WILSON", "ANDERSON", "THOMAS",
      "TAYLOR", "MOORE", "JACKSON", "MARTIN", "LEE", "PEREZ", "THOMPSON", "WHITE"};
  static constexpr std::array<std::string_view, 20> kSyllables = {
      "AN", "BER", "CO", "DEL", "ER", "FIN", "GAR", "HOL", "IN", "KO",
      "LAN", "MAR", "NO", "OS", "PER", "RO", "SON", "TER", "VAN", "WICK"};
  if (random() % 4 == 0) return std::string(kCommon[random() % kCommon.size()]);
  std::string name;
  const int parts = 2 + static_cast<int>(random() % 3);
  for (int i = 0; i < parts; ++i) name += kSyllables[random() % kSyllables.size()];
  return name.substr(0, kNameLength);
}

// Record n (from 1): number little-endian, ZIP, name blank-padded.
void MakeRecord(std::uint32_t n, std::mt19937_64& random, std::uint8_t* record) {
  for (int i = 0; i < 4; ++i) record[i] = static_cast<std::uint8_t>(n >> (8 * i));
  char zip[8];
  std::snprintf(zip, sizeof zip, "%05u", static_cast<unsigned>(random() % 42000) * 2 + 1000);
  std::memcpy(record + 4, zip, kZipLength);
  const std::string name = MakeSurname(random);
  std::memset(record + 4 + kZipLength, ' ', kNameLength);
  std::memcpy(record + 4 + kZipLength, name.data(), name.size());
}

std::uint32_t RecordNumberOf(const std::uint8_t* record) {
  return record[0] | (record[1] << 8) | (record[2] << 16) | (static_cast<std::uint32_t>(record[3]) << 24);
}

struct BenchFiles {
  std::string Root;          // host folder of the data home
  std::string RecordsHost;   // binary input
  std::string LinesHost;     // text input of GNU sort
  std::string SortedHost;    // our output
  std::string LinesOutHost;  // GNU sort's output
  std::string GnuTempHost;
};

void GenerateInput(std::uint32_t count, const BenchFiles& files) {
  std::mt19937_64 random(20240611 + count);
  std::ofstream records(files.RecordsHost, std::ios::binary | std::ios::trunc);
  std::ofstream lines(files.LinesHost, std::ios::binary | std::ios::trunc);
  std::vector<std::uint8_t> record(kRecordLength);
  std::string line(kLineLength, ' ');
  for (std::uint32_t n = 1; n <= count; ++n) {
    MakeRecord(n, random, record.data());
    records.write(reinterpret_cast<const char*>(record.data()), kRecordLength);
    std::memcpy(line.data(), record.data() + 4, kKeyLength);
    std::snprintf(line.data() + kKeyLength, 9, "%08u", n);
    line[kLineLength - 1] = '\n';
    lines.write(line.data(), kLineLength);
  }
}

struct OurResult {
  double Seconds = 0;
  SortStatus Status = SortStatus::kOk;
  int Runs = 0;
};

OurResult RunOurSort(std::uint32_t count, const BenchFiles& files) {
  OurResult result;
  const auto start = Clock::now();
  DosFile in;
  DosFile out;
  if (OpenDosFile("C:\\BENCH\\RECORDS.BIN", DosOpenMode::Read, in) != kDosOk ||
      OpenDosFile("C:\\BENCH\\SORTED.BIN", DosOpenMode::Create, out) != kDosOk) {
    std::fprintf(stderr, "cannot open the bench files under %s\n", files.Root.c_str());
    std::exit(1);
  }
  std::vector<std::uint8_t> buffer(kIoChunk / kRecordLength * kRecordLength);
  const auto input = [&] {
    std::uint64_t offset = 0;
    while (true) {
      std::size_t got = 0;
      if (ReadDosFile(in, offset, buffer.data(), buffer.size(), got) != kDosOk || got == 0) break;
      offset += got;
      for (std::size_t at = 0; at + kRecordLength <= got; at += kRecordLength) {
        if (!PutSortRecord(buffer.data() + at)) return;
      }
    }
  };
  const auto output = [&] {
    std::uint64_t offset = 0;
    std::size_t filled = 0;
    while (GetSortedRecord(buffer.data() + filled)) {
      filled += kRecordLength;
      if (filled + kRecordLength > buffer.size()) {
        if (WriteDosFile(out, offset, buffer.data(), filled) != kDosOk) std::exit(1);
        offset += filled;
        filled = 0;
      }
    }
    if (filled > 0 && WriteDosFile(out, offset, buffer.data(), filled) != kDosOk) std::exit(1);
  };
  result.Status = SortRecordsByKey(count, kRecordLength, "C:\\QVSORT", {4, kKeyLength, false}, input, output);
  result.Runs = SortRunsWritten();
  (void)CloseDosFile(in);
  (void)CloseDosFile(out);
  result.Seconds = SecondsSince(start);
  return result;
}

// GNU sort started without a shell; seconds, or a negative value when it
// could not run or failed.
double RunGnuSort(const BenchFiles& files, std::uint64_t memory_bytes, bool one_thread) {
  std::vector<std::string> args = {"-S" + std::to_string(memory_bytes / 1024) + "K", "-T", files.GnuTempHost,
                                   "-o", files.LinesOutHost};
  if (one_thread) args.push_back("--parallel=1");
  args.push_back(files.LinesHost);
  return TimeGnuSort(args);
}

// Both outputs hold the record numbers in the same order.
bool SameOrder(std::uint32_t count, const BenchFiles& files) {
  std::ifstream ours(files.SortedHost, std::ios::binary);
  std::ifstream theirs(files.LinesOutHost, std::ios::binary);
  std::vector<std::uint8_t> record(kRecordLength);
  std::string line;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!ours.read(reinterpret_cast<char*>(record.data()), kRecordLength) || !std::getline(theirs, line)) {
      return false;
    }
    if (line.size() != kLineLength - 1 ||
        std::strtoul(line.substr(kKeyLength).c_str(), nullptr, 10) != RecordNumberOf(record.data()) ||
        std::memcmp(line.data(), record.data() + 4, kKeyLength) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t memory_mb = 16;
  std::vector<std::uint32_t> counts;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--memory-mb" && i + 1 < argc) {
      memory_mb = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--records" && i + 1 < argc) {
      counts.push_back(static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10)));
    } else if (arg == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: extsort_bench [--memory-mb N] [--records N ...] [--keep]\n");
      return 2;
    }
  }
  if (counts.empty()) counts = {1000000, 5000000};

  char root_template[] = "/tmp/orvenda-bench-XXXXXX";
  if (mkdtemp(root_template) == nullptr) return 1;
  BenchFiles files;
  files.Root = root_template;
  std::filesystem::create_directories(files.Root + "/c/BENCH");
  std::filesystem::create_directories(files.Root + "/c/QVSORT");
  std::filesystem::create_directories(files.Root + "/gnutmp");
  setenv("ORVENDA_HOME", files.Root.c_str(), 1);
  // The program's heap holds the sort's memory and a little more.
  setenv("ORVENDA_MEMORY_HEAP_KBYTES", std::to_string((memory_mb + 1) * 1024).c_str(), 1);
  ReloadSettings();
  InitDosDrives();
  files.RecordsHost = files.Root + "/c/BENCH/RECORDS.BIN";
  files.LinesHost = files.Root + "/c/BENCH/LINES.TXT";
  files.SortedHost = files.Root + "/c/BENCH/SORTED.BIN";
  files.LinesOutHost = files.Root + "/c/BENCH/LINESOUT.TXT";
  files.GnuTempHost = files.Root + "/gnutmp";

  const std::uint64_t memory_bytes = memory_mb << 20;
  ExternalSort.SortMemoryLimit = memory_bytes;
  ExternalSort.SortEmsAllowed = false;  // work files on disk, as GNU sort uses
  std::printf("memory limit %llu MiB, key ZIP + last name (%zu bytes), %zu-byte records, %u cores\n",
              static_cast<unsigned long long>(memory_mb), kKeyLength, kRecordLength,
              std::max(1u, static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN))));
  int failures = 0;
  for (const std::uint32_t count : counts) {
    GenerateInput(count, files);
    const OurResult ours = RunOurSort(count, files);
    const double gnu = RunGnuSort(files, memory_bytes, false);
    const bool same = ours.Status == SortStatus::kOk && gnu >= 0 && SameOrder(count, files);
    const double gnu_one = RunGnuSort(files, memory_bytes, true);
    std::printf("%9u records: extsort %.3f s (%d runs, %s)  GNU sort %.3f s  ratio %.2f  "
                "[GNU sort --parallel=1 %.3f s, ratio %.2f]  %s\n",
                count, ours.Seconds, ours.Runs, std::string(SortStatusText(ours.Status)).c_str(), gnu,
                ours.Seconds > 0 ? gnu / ours.Seconds : 0.0, gnu_one, ours.Seconds > 0 ? gnu_one / ours.Seconds : 0.0,
                same ? "same order" : "ORDER DIFFERS");
    if (!same) ++failures;
  }
  std::printf("ratio = GNU sort time / extsort time (above 1: extsort is faster)\n");
  if (!keep) std::filesystem::remove_all(files.Root);
  return failures == 0 ? 0 : 1;
}
