// A presort on a fresh data home for the program tests: synthetic postal
// tables, a list of generated names (layout, data file, list directory),
// a batch script with a [PRESORT] section, and OV-BULKA run headless
// through the launcher with fixture programs standing in for OV-MAIN
// (fx_chain_a, which names OV-BULKA) and OV-LABRP (fx_chain_b).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/launcher_screen.h"
#include "tests/support/presort_list.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace presort_test {

namespace fs = std::filesystem;

inline std::string ReadHostBytes(const std::string& path) { return ReadHostText(path); }

class PresortHome {
 public:
  PresortHome() {
    fs::create_directories(programs_);
    Provide("ov-main", std::string(ORVENDA_TEST_BIN_DIR) + "/fx_chain_a");
    Provide("ov-labrp", std::string(ORVENDA_TEST_BIN_DIR) + "/fx_chain_b");
    Provide("ov-bulka", std::string(ORVENDA_BIN_DIR) + "/ov-bulka");
    WriteTables(PostalTables{});
  }

  TempHome& Home() { return home_; }
  std::string Work(const std::string& name) const { return home_.Work(name); }
  std::string ListFile(const std::string& extension) const { return home_.Work("APRESORT" + extension); }

  void WriteTables(const PostalTables& t) { WritePostalTables(Work(""), t); }

  void WriteList(const std::vector<Name>& names, const ListSetup& setup) {
    EXPECT_TRUE(WritePresortList(Work(""), names, setup));
  }

  void WriteScript(const std::vector<std::string>& set_lines, const std::string& last = "DO CONTINUE") {
    WritePresortScript(Work(""), set_lines, last);
  }

  // The launcher with the key file: OV-MAIN's stand-in names OV-BULKA.
  ChildResult Launch(const std::string& keys = "") {
    const std::string key_file = home_.root() + "/keys.txt";
    std::ofstream(key_file) << keys << "\n";
    fs::remove(Work("fxlog.txt"));
    ChildRun run;
    run.argv = {std::string(ORVENDA_BIN_DIR) + "/orvenda"};
    run.cwd = Work("");
    run.env = {{"ORVENDA_HEADLESS", "1"},   {"ORVENDA_PROGRAM_DIR", programs_}, {"ORVENDA_KEYS", key_file},
               {"ORVENDA_VIDEO", std::nullopt}, {"FX_NEXT", "OV-BULKA.EXE"}};
    run.timeout_s = 240;
    ChildResult result = RunChildProgram(run);
    EXPECT_FALSE(result.timed_out) << "the presort did not end";
    return result;
  }

  // The screen the run left, as 25 lines of text.
  std::vector<std::string> Screen() { return SplitLines(LauncherScreenText(home_.root())); }
  std::string ScreenText() {
    std::string all;
    for (const std::string& line : Screen()) all += line + "\n";
    return all;
  }

  // The programs that ran, in order (from the fixtures' log; ov-bulka
  // itself logs nothing, so it shows as the gap between them).
  std::vector<std::string> FixtureStarts() const {
    std::vector<std::string> starts;
    for (const std::string& line : SplitLines(ReadHostText(Work("fxlog.txt")))) {
      starts.push_back(line.substr(0, line.find(' ')));
    }
    return starts;
  }

  // QV-DIR.3 header's ScriptActive byte and the list entry's function code.
  int ScriptActive() const { return static_cast<unsigned char>(ReadHostText(Work("QV-DIR.3")).at(114)); }
  int FunctionCode() const {
    const std::string bytes = ReadHostText(Work("QV-DIR.3"));
    return static_cast<unsigned char>(bytes.at(188 + 133)) | (static_cast<unsigned char>(bytes.at(188 + 134)) << 8);
  }

 private:
  void Provide(const std::string& program, const std::string& target) {
    fs::create_symlink(target, programs_ + "/" + program);
  }

  TempHome home_;
  std::string programs_ = home_.root() + "/programs";
};

}  // namespace presort_test
