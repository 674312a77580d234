// orvdump FILE: prints one of the suite's files readably.
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/orvdump/orvdump.h"

namespace {

// The formats told by name come before those told by size alone.
constexpr std::array kFormats = {
    DumpFormat{"list data file", IsListDataFile, DumpListDataFile},
    DumpFormat{"list index file", IsListIndexFile, DumpListIndexFile},
    DumpFormat{"list directory", IsListDirectory, DumpListDirectory},
    DumpFormat{"video segment", IsVideoSegment, DumpVideoSegment},
    DumpFormat{"hand-over block", IsHandOverBlock, DumpHandOverBlock},
};

}  // namespace

// Exit codes: 0 after a dump, 1 for a file that cannot be opened or that no format recognises, 2
// for wrong usage.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvdump FILE\n");
    return 2;
  }
  const std::string path = argv[1];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "orvdump: cannot open %s\n", path.c_str());
    return 1;
  }
  // The whole file is held in memory, since recognition needs its size and the dumps jump between
  // records by offset. Stream-buffer iterators take every byte, where formatted input would skip
  // whitespace.
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The first format that accepts the file wins and no other is tried, so the order of kFormats
  // decides between formats that would both match.
  for (const DumpFormat& format : kFormats) {
    if (!format.recognises(path, bytes.size())) continue;
    const std::string text = format.dump(bytes);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  std::fprintf(stderr, "orvdump: %s: not a format orvdump knows (%zu bytes)\n", path.c_str(), bytes.size());
  return 1;
}
