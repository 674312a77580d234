// Golden files of the output tests under tests/data/: a byte stream is
// compared with its golden file, shown as escaped text on a mismatch (so
// gtest prints a readable diff). ORVENDA_UPDATE_GOLDEN=1 rewrites the
// golden files from what the test produced; the change is then a reviewed
// diff.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The bytes as text: printable ASCII as it is (a backslash doubled), every
// other byte as \xNN, and a line break after each LF.
inline std::string EscapeBytes(const std::string& bytes) {
  std::string out;
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '\\') {
      out += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      out += ch;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
      if (b == '\n') out += '\n';
    }
  }
  return out;
}

inline std::string ReadBinaryFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool UpdatingGoldenFiles() {
  const char* update = std::getenv("ORVENDA_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

// `name` is relative to tests/data. `escaped` keeps the golden file as the
// escaped text (for streams of control and graphics bytes); otherwise it
// holds the bytes themselves.
inline void ExpectMatchesGolden(const std::string& actual, const std::string& name, bool escaped = false) {
  const std::string path = std::string(ORVENDA_TEST_DATA) + "/" + name;
  const std::string stored = escaped ? EscapeBytes(actual) : actual;
  if (UpdatingGoldenFiles()) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << stored;
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing; run with ORVENDA_UPDATE_GOLDEN=1";
  const std::string golden = ReadBinaryFile(path);
  EXPECT_EQ(escaped ? golden : EscapeBytes(golden), EscapeBytes(actual)) << "golden file " << name;
}
