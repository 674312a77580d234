// Tape images for tests: the blocks of an AWS image read straight from its
// headers (a tape mark is an empty entry), and Debian's hercules tools
// (`hetmap`) as the independent reader when installed.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

inline constexpr const char* kHetmapPath = "/usr/bin/hetmap";

// nullopt: the image ends inside a header or block.
inline std::optional<std::vector<std::optional<std::string>>> ReadAwsImageBlocks(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::optional<std::string>> blocks;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (at + 6 > bytes.size()) return std::nullopt;
    const auto length = static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
    const auto flags = static_cast<unsigned char>(bytes[at + 4]);
    at += 6;
    if (flags == 0x40) {
      blocks.emplace_back(std::nullopt);
      continue;
    }
    if (flags != 0xA0 || at + length > bytes.size()) return std::nullopt;
    blocks.emplace_back(bytes.substr(at, length));
    at += length;
  }
  return blocks;
}

// hetmap's output with the options; nullopt when hetmap is not installed or failed.
inline std::optional<std::string> RunHetmap(const std::string& option, const std::string& image) {
  if (!std::filesystem::exists(kHetmapPath)) return std::nullopt;
  const ChildResult result = RunChildProgram({{kHetmapPath, option, image}, {}, {}, 30});
  if (result.status != 0) return std::nullopt;
  return result.out;
}
