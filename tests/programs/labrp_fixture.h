// The label program's runs through the launcher: a data home installed at
// its first start with OV-MAIN, OV-BULKA and OV-LABRP, batch scripts and key
// files, the files a run leaves and the page headings masked for golden texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/launcher_screen.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace labrp_test {

namespace fs = std::filesystem;

inline const std::string kBin = std::string(ORVENDA_BIN_DIR);

constexpr std::size_t kRecord = 188;
constexpr std::size_t kScriptActiveAt = 114;
constexpr std::size_t kHistoryEnabledAt = 129;
constexpr std::size_t kFunctionCodeAt = 133;
// The label format record of QV86.LAB (125 bytes) and its fields.
constexpr std::size_t kLabelRecord = 125;
constexpr std::size_t kDummyLabelsAt = 60;
constexpr std::size_t kPrinterNumberAt = 77;
constexpr int kSampleFormat = 4;  // the presort list's "Presort 3-Up Numbered"
constexpr int kDiskFileSlot = 5;

inline std::string ReadFile(const std::string& path) { return ReadHostText(path); }
// CR LF lines of a DOS text file.
inline std::vector<std::string> DosLines(const std::string& text) { return DosTextLines(text); }
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
inline std::int32_t Int32At(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}
inline int Word(const std::string& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// A data home the launcher installs at its first start; OV-MAIN, OV-BULKA
// and OV-LABRP are the real programs.
class LabelProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(home_.Work(""));
    fs::create_directories(programs_);
    for (const char* program : {"ov-main", "ov-bulka", "ov-labrp"}) {
      fs::create_symlink(kBin + "/" + program, programs_ + "/" + program);
    }
    const ChildResult r = Launch({}, "F10");
    ASSERT_EQ(r.status, 0) << r.err;
  }

  ChildResult Launch(const std::vector<std::string>& arguments, const std::string& keys = "") {
    ChildRun run;
    run.argv = {kBin + "/orvenda"};
    run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
    const std::string key_file = home_.root() + "/keys.txt";
    WriteFile(key_file, keys + "\n");
    run.env = {{"ORVENDA_HEADLESS", "1"},
               {"ORVENDA_PROGRAM_DIR", programs_},
               {"ORVENDA_VIDEO", std::nullopt},
               {"ORVENDA_KEYS", key_file},
               {"ORVENDA_HOME", home_.root()}};
    run.env.insert(run.env.end(), extra_env_.begin(), extra_env_.end());
    run.cwd = home_.root();
    run.timeout_s = 240;
    ChildResult result = RunChildProgram(run);
    EXPECT_FALSE(result.timed_out);
    return result;
  }

  std::string Work(const std::string& name) const { return home_.Work(name); }
  std::string ScreenText() { return LauncherScreenText(home_.root()); }
  std::string HandOverName() const {
    const std::string segment = ReadFile(home_.root() + "/run/video.seg");
    if (segment.size() < 4020) return "(no segment)";
    return segment.substr(4001, static_cast<std::uint8_t>(segment[4000]));
  }
  // The sample format prints to the disk file slot; with break labels when asked.
  void PrintFormatToDisk(bool break_labels) {
    std::string lab = ReadFile(Work("QV86.LAB"));
    const std::size_t at = kSampleFormat * kLabelRecord;
    ASSERT_GE(lab.size(), at + kLabelRecord);
    lab[at + kPrinterNumberAt] = static_cast<char>(kDiskFileSlot);
    if (break_labels) lab[at + kDummyLabelsAt] = 'Y';
    WriteFile(Work("QV86.LAB"), lab);
  }
  void PatchHeader(std::size_t at, std::uint8_t value) {
    std::string dir = ReadFile(Work("QV-DIR.3"));
    dir[at] = static_cast<char>(value);
    WriteFile(Work("QV-DIR.3"), dir);
  }

  // More settings for every run (a printer port captured in a file).
  decltype(ChildRun::env) extra_env_;
  TempHome home_;
  std::string programs_ = home_.root() + "/programs";
};


// The page headings (date, time and page number on one line), masked so
// the report compares with its golden text on any day.
inline std::string MaskHeadingDates(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    const std::size_t page = line.find("Page ");
    if (page != std::string::npos && line.find('/') < page) {
      const std::size_t first = line.find_first_not_of(' ');
      if (first < page) line.replace(first, page - first, std::string(page - first, '#'));
    }
    out += line;
    at = end;
  }
  return out;
}


}  // namespace labrp_test
