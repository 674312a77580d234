// A batch script run across programs, headless through the launcher:
// fx_batch_main plays OV-MAIN and fx_batch_second OV-LABRP and OV-LBDEF
// (tests/fixtures). They log every start, step and hand-over with the list
// directory header's script state (ScriptActive/ScriptLine/SectionLine) to
// batchlog.txt; the messages an end of the run shows are read off the
// screen the run leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace fs = std::filesystem;

namespace {

const std::string kLauncher = std::string(ORVENDA_BIN_DIR) + "/orvenda";
using Lines = std::vector<std::string>;

// QV-DIR.3 offsets of the header's script state.
constexpr std::size_t kScriptActive = 114;
constexpr std::size_t kScriptLine = 115;
constexpr std::size_t kSectionLine = 161;
constexpr std::size_t kRecord = 188;

// A line of the screen's text holding `text`, or empty.
std::string ScreenLineWith(const Lines& screen, const std::string& text) {
  for (const std::string& line : screen) {
    if (line.find(text) != std::string::npos) return line;
  }
  return {};
}

class BatchChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(programs_);
    for (const auto& [program, fixture] : {std::pair{"ov-main", "fx_batch_main"}, {"ov-labrp", "fx_batch_second"},
                                           {"ov-lbdef", "fx_batch_second"}}) {
      fs::create_symlink(std::string(ORVENDA_TEST_BIN_DIR) + "/" + fixture, programs_ + "/" + program);
    }
    fs::copy_file(std::string(ORVENDA_SHARE_DIR) + "/QV-ERROR.MSG", home_.Work("QV-ERROR.MSG"));
    WriteDirectory(0);
  }

  // Header and one list whose label definition is `label_definition`.
  void WriteDirectory(std::int16_t label_definition) {
    std::vector<std::uint8_t> bytes(2 * kRecord, 0);
    bytes[0] = 1;   // ListCount
    bytes[2] = 1;   // ActiveList
    bytes[80] = 8;  // mouse steps
    bytes[81] = 16;
    std::uint8_t* entry = bytes.data() + kRecord;
    entry[0] = 4;
    std::copy_n("LIST", 4, entry + 1);       // Description
    entry[31] = 'C';                          // DataDrive
    entry[32] = 'A';                          // GroupChar
    entry[33] = 7;
    std::copy_n("CUSTOMS", 7, entry + 34);    // ListName
    entry[127] = static_cast<std::uint8_t>(label_definition & 0xFF);  // LabelDefinition
    entry[128] = static_cast<std::uint8_t>((label_definition >> 8) & 0xFF);
    std::ofstream(home_.Work("QV-DIR.3"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void WriteWork(const std::string& name, const std::string& text) {
    std::ofstream(home_.Work(name), std::ios::binary) << text;
  }

  // The launcher with the arguments; `keys` are what the operator types
  // (taken once across the run: each program goes on where the last stopped).
  ChildResult Launch(const std::vector<std::string>& arguments, const std::string& keys = "") {
    const std::string key_file = home_.root() + "/keys.txt";
    std::ofstream(key_file) << keys << "\n";
    ChildRun run;
    run.argv = {kLauncher};
    run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
    run.cwd = home_.Work("");
    run.env = {{"ORVENDA_HEADLESS", "1"},
               {"ORVENDA_PROGRAM_DIR", programs_},
               {"ORVENDA_KEYS", key_file},
               {"ORVENDA_VIDEO", std::nullopt}};
    ChildResult r = RunChildProgram(run);
    EXPECT_FALSE(r.timed_out) << "the run did not end";
    return r;
  }
  Lines Screen() {
    ChildResult r = Launch({"--screen"});
    EXPECT_EQ(r.status, 0) << r.err;
    return SplitLines(r.out);
  }
  Lines Log() const { return SplitLines(ReadHostText(home_.Work("batchlog.txt"))); }
  // The header's ScriptActive/ScriptLine/SectionLine as QV-DIR.3 holds them.
  std::string HeaderState() const {
    const std::string bytes = ReadHostText(home_.Work("QV-DIR.3"));
    if (bytes.size() < kRecord) return "no header";
    auto at = [&](std::size_t i) { return std::to_string(static_cast<unsigned char>(bytes[i])); };
    return at(kScriptActive) + "/" + at(kScriptLine) + "/" + at(kSectionLine);
  }
  // The name the last program left in the hand-over block.
  std::string HandOverName() const {
    const std::string segment = ReadHostText(home_.root() + "/run/video.seg");
    if (segment.size() < 4020) return "no segment";
    return segment.substr(4001, static_cast<unsigned char>(segment[4000]) % 15);
  }

  TempHome home_;
  std::string programs_ = home_.root() + "/programs";
};

TEST_F(BatchChainTest, TheHeadersScriptStateCarriesTheRunAcrossEveryHandOver) {
  WriteWork("WEEKLY.SCP",
            "; weekly labels\r\n"            // 1
            "[MAIN]\r\n"                     // 2
            "DO LABELS\r\n"                  // 3
            "DO EXIT\r\n"                    // 4
            "[PRINT LABELS]\r\n"             // 5
            "DO FORMAT FORMAT=2\r\n"         // 6: edits the format in OV-LBDEF
            "DO PRINT OUTFILE=REP++.TXT\r\n" // 7
            "DO EXIT\r\n");                  // 8
  WriteWork("REP01.TXT", "last week's labels\r\n");
  ChildResult r = Launch({"WEEKLY.SCP"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Lines expected = {
      "ov-main start 0/0/0",
      "ov-main step 3 4",
      "ov-main chain OV-LABRP.EXE 1/3/0",
      "ov-labrp start 1/3/0",
      "ov-labrp step 6 3",
      "ov-labrp chain OV-LBDEF.EXE 1/3/1",  // one line of the section done
      "ov-lbdef start 1/3/1",
      "ov-lbdef chain OV-LABRP.EXE 1/3/1",
      "ov-labrp start 1/3/1",
      "ov-labrp step 7 2",                  // goes on after the line it left at
      "ov-labrp wrote REP02.TXT",           // last week's file stays as it was
      "ov-labrp step 8 10",
      "ov-labrp chain OV-MAIN.EXE 1/3/0",
      "ov-main start 1/3/0",
      "ov-main step 4 10",                  // [MAIN] resumes after line 3
      "ov-main chain EXIT 0/0/0",
  };
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(HeaderState(), "0/0/0");
  EXPECT_EQ(HandOverName(), "EXIT");
  EXPECT_EQ(ReadHostText(home_.Work("REP01.TXT")), "last week's labels\r\n");
  EXPECT_EQ(ReadHostText(home_.Work("REP02.TXT")), "labels\r\n");
  EXPECT_TRUE(fs::exists(home_.Work("WEEKLY.SCP"))) << "a named script stays";
}

struct EndCase {
  std::string script;        // ORVNDA.SCP
  std::int16_t label_definition;
  std::string keys;
  int status;                // of the launcher
  std::string message;       // on the screen the run leaves, empty for none
  std::string handed_over;   // the last hand-over name
  std::string header;        // ScriptActive/ScriptLine/SectionLine at the end
  std::string last_log;      // the log's last line
  bool mark_shown;           // " BATCH MODE " still on row 1
  const char* note;
};

// Twenty double-rule characters (CDh) as the screen text shows them.
std::string DoubleRule() {
  std::string rule;
  for (int i = 0; i < 20; ++i) rule += "\u2550";
  return rule;
}

TEST_F(BatchChainTest, EachEndOfARunShowsWhatEndedIt) {
  std::string long_script = "[MAIN]\r\n";
  for (int i = 0; i < 255; ++i) long_script += "DO MAINT\r\n";
  const EndCase cases[] = {
      {"[MAIN]\r\nDO EXIT\r\n", 0, "", 0, "", "EXIT", "0/0/0", "ov-main chain EXIT 0/0/0", true,
       "EXIT in [MAIN] ends the run"},
      {"[MAIN]\r\nDO MAINT\r\n", 0, "F10", 0, "", "", "0/0/0", "ov-main chain (none) 0/0/0", false,
       "the end of [MAIN]: the menu is the operator's again"},
      {"[MAIN]\r\nREM\r\nREM\r\nDO LABELS\r\n", -1, "", 3, "Line #  4: There is no Active Label Form", "",
       "0/0/0", "ov-main step 4 4", false, "a script error names its line"},
      {"[MAIN]\r\nDO LABELS\r\n", 0, "", 3, "[PRINT LABELS] Not Found", "", "1/2/0", "ov-labrp start 1/2/0",
       false, "the label program's section is missing"},
      {"[MAIN]\r\nDO LABELS\r\n[PRINT LABELS]\r\nDO PRINT\r\n", 0, "", 3, "Normal End of Batch Mode", "",
       "1/2/0", "ov-labrp wrote BTLAB001.001", false, "the section ends before its EXIT"},
      {"[MAIN]\r\nDO LABELS\r\n[PRINT LABELS]\r\nDO PRINT\r\n", 0, "Return F10 F10", 0, "", "", "0/0/0",
       "ov-main chain (none) 0/0/0", false, "after the normal end the run is the operator's"},
      {"[MAIN]\r\nDO PAUSE=\"Load the labels\"\r\nDO EXIT\r\n", 0, "F10 F10", 0, "", "", "0/0/0",
       "ov-main chain (none) 0/0/0", false, "F10 at a PAUSE cancels the run"},
      {long_script, 0, "", 3, "Script Has More Than 255 Lines", "", "0/0/0", "ov-main start 0/0/0", false,
       "a script the line counters cannot follow is refused"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.note);
    fs::remove(home_.Work("batchlog.txt"));
    fs::remove(home_.root() + "/run/video.seg");  // each run on a screen of its own
    WriteDirectory(c.label_definition);
    WriteWork("ORVNDA.SCP", c.script);
    ChildResult r = Launch({"ORVNDA.SCP"}, c.keys);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status != 0) {
      EXPECT_NE(r.err.find("ended with exit status 3"), std::string::npos) << r.err;
    }
    const Lines screen = Screen();
    ASSERT_EQ(screen.size(), 25u);
    if (c.message.empty()) {
      EXPECT_EQ(ScreenLineWith(screen, "Message No"), "");
    } else {
      EXPECT_NE(ScreenLineWith(screen, "Message No 114"), "");
      EXPECT_NE(ScreenLineWith(screen, c.message), "");
      EXPECT_NE(ScreenLineWith(screen, "Batch Mode Has Ended"), "");
    }
    // The " BATCH MODE " mark on row 1 stays up to EXIT; every other end
    // covers it with the double rule.
    EXPECT_EQ(screen[0].find("BATCH MODE") != std::string::npos, c.mark_shown);
    EXPECT_EQ(screen[0].find(DoubleRule()) != std::string::npos, !c.mark_shown);
    EXPECT_EQ(HandOverName(), c.handed_over);
    EXPECT_EQ(HeaderState(), c.header);
    const Lines log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), c.last_log);
  }
}

TEST_F(BatchChainTest, AltF3AtTheMenuStartsTheScript) {
  WriteWork("ORVNDA.SCP", "[MAIN]\r\nDO LABELS\r\nDO EXIT\r\n[PRINT LABELS]\r\nDO EXIT\r\n");
  ChildResult r = Launch({}, "Alt-F3 Return");
  ASSERT_EQ(r.status, 0) << r.err;
  const Lines expected = {
      "ov-main start 0/0/0",
      "ov-main step 2 4",
      "ov-main chain OV-LABRP.EXE 1/2/0",
      "ov-labrp start 1/2/0",
      "ov-labrp step 5 10",
      "ov-labrp chain OV-MAIN.EXE 1/2/0",
      "ov-main start 1/2/0",
      "ov-main step 3 10",
      "ov-main chain EXIT 0/0/0",
  };
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(HandOverName(), "EXIT");
}

}  // namespace
