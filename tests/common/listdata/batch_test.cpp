/*
 * Runs small batch scripts through the script engine and checks the key bytes it queues, the Batch
 * fields it fills, the directory fields that carry a run from one program to the next, and what
 * appears on screen. A typical test writes a script into the fixture's work directory, sets up the
 * unit with InitBatchUnit, positions it with FindBatchSection or a start call, and then steps
 * through the DO lines. The engine keeps its state in globals (Batch, RunFlags, BatchScript,
 * ListDirectory), so the fixture resets the directory before a test, and loops over cases close
 * the script before the next case. The parser tests near the middle need neither screen nor script
 * file.
 */
#include "common/listdata/batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/listdata/directory.h"
#include "common/listdata/recordentry.h"
#include "common/screen/strings.h"
#include "tests/common/screen/screen_fixture.h"

namespace {

// A KeyStroke pairs the character with its scan code. Return has both; F10 and Alt-F3 have no
// character and are built from the scan code by ExtKey.
constexpr KeyStroke kReturn{0x0D, 0x1C};
constexpr KeyStroke kF10 = ExtKey(0x44);
constexpr KeyStroke kAltF3 = ExtKey(0x6A);

// Turns bytes into text such as "08 05", so that a failed comparison shows control bytes readably.
// Empty input gives an empty string.
std::string Hex(std::string_view bytes) {
  std::string out;
  // The unsigned type matters for bytes from 80h up: as a signed char they would be widened to a
  // negative int and print as more than two digits.
  for (unsigned char c : bytes) {
    // Room for a blank, two digits and the closing zero byte, the longest piece written per input
    // byte.
    char two[4];
    std::snprintf(two, sizeof two, "%s%02X", out.empty() ? "" : " ", c);
    out += two;
  }
  return out;
}

// The batch state a case names, as text.
std::string ParameterText(std::string_view name) {
  // Each entry is a function, so the field is read when the case asks for it and not when the
  // table is built. One-character fields become strings of length 1 and flags become "Y" or "N",
  // which lets a case compare every kind of field as text.
  const std::vector<std::pair<std::string_view, std::function<std::string()>>> fields = {
      {"Section", [] { return Batch.Section; }},
      {"SelectParam", [] { return Batch.SelectParam; }},
      {"RangeParam", [] { return Batch.RangeParam; }},
      {"FormatParam", [] { return Batch.FormatParam; }},
      {"SortParam", [] { return Batch.SortParam; }},
      {"TextParam", [] { return Batch.TextParam; }},
      {"OptionParam", [] { return Batch.OptionParam; }},
      {"CategoryParam", [] { return Batch.CategoryParam; }},
      {"WeightParam", [] { return Batch.WeightParam; }},
      {"CostParam", [] { return std::string(1, Batch.CostParam); }},
      {"BreaksParam", [] { return std::string(1, Batch.BreaksParam); }},
      {"PsFormParam", [] { return std::string(1, Batch.PsFormParam); }},
      {"OutputParam", [] { return std::string(1, Batch.OutputParam); }},
      {"ShowParam", [] { return std::string(1, Batch.ShowParam); }},
      {"SaveParam", [] { return std::string(1, Batch.SaveParam); }},
      {"SavesetParam", [] { return Batch.SavesetParam; }},
      {"OutputName", [] { return Batch.OutputName; }},
      {"OutputFile", [] { return Batch.OutputFile; }},
      {"NumberPattern", [] { return Batch.NumberPattern; }},
      {"NumberedOutput", [] { return std::string(Batch.NumberedOutput ? "Y" : "N"); }},
      {"OverwriteOutput", [] { return std::string(Batch.OverwriteOutput ? "Y" : "N"); }},
      {"InputOverwrite", [] { return std::string(Batch.InputOverwrite ? "Y" : "N"); }},
      {"ExportLayout", [] { return Batch.ExportLayout; }},
      {"LayoutInUse", [] { return Batch.LayoutInUse; }},
      {"HeadParam", [] { return std::string(Batch.HeadParam ? "Y" : "N"); }},
      {"DelimParam", [] { return std::string(1, Batch.DelimParam); }},
      {"LookParam", [] { return std::string(1, Batch.LookParam); }},
      {"MasksParam", [] { return std::string(1, Batch.MasksParam); }},
  };
  for (const auto& [field, text] : fields) {
    if (field == name) return text();
  }
  // A misspelt field name fails the test by itself. Without this, a case that expects an empty
  // value would pass on the empty string returned below.
  ADD_FAILURE() << "no batch field " << name;
  return {};
}

using Expected = std::vector<std::pair<std::string_view, std::string>>;

// Fixture for the tests that need a screen, a work directory and an active list. Its helpers write
// scripts, step through a section and read the screen back as text or bytes.
class BatchTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Directory and entry go back to zero values first, then get the few fields the expected
    // results depend on: list 1 gives the 001 in BTLAB001.001, output device 2 gives the default
    // OutputParam "2", and the base path gives C:ACUSTOMS.P00.
    ListDirectory.DirHeader = DirectoryHeader{};
    ListDirectory.CurrentEntry = ListEntry{};
    ListDirectory.DirHeader.ActiveList = 1;
    ListDirectory.DirHeader.OutputDevice = 2;
    ListDirectory.ListBasePath = "C:ACUSTOMS";
    // The patched message file is opened before the unit starts, so that messages raised later in
    // the test come from it.
    InstallMessagesThatStay();
    InitBatchUnit();
  }
  void TearDown() override {
    // The script is closed and the global prompt hook removed while the fixture is still up; a
    // hook left behind would answer the prompts of later tests.
    EndBatchMode();
    BatchScript.BatchPromptHook = nullptr;
    ScreenTest::TearDown();
  }

  // The suite's own message file, with the batch and selection messages
  // made to stay on screen instead of waiting, so a test reads them there.
  void InstallMessagesThatStay() {
    std::ifstream in(std::string(ORVENDA_SHARE_DIR) + "/QV-ERROR.MSG", std::ios::binary);
    ASSERT_TRUE(in) << "QV-ERROR.MSG is built into " << ORVENDA_SHARE_DIR;
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    for (int n : {114, 170, 190}) {
      // Message records are 174 bytes long and counted from 1, and the byte changed is the last of
      // the record. For message 114 that is 113 * 174 + 173 = 19835.
      const std::size_t answer = static_cast<std::size_t>(n - 1) * 174 + 173;
      // Guards the write below: a shorter message file stops here instead of being written past
      // its end.
      ASSERT_LT(answer, file.size());
      file[answer] = 0;
    }
    WriteWorkFile("QV-ERROR.MSG", file);
    ASSERT_EQ(OpenMessageFile(), 0);
  }

  // Binary mode keeps line ends as the test wrote them, which matters because scripts here use
  // both CR LF and LF alone. The stream closes at the end of the statement, so the file is
  // complete before the engine opens it. Tests also use this for output files, not just scripts.
  void WriteScript(const std::string& text, const std::string& name = "ORVNDA.SCP") {
    std::ofstream(home_->Work(name), std::ios::binary) << text;
  }
  bool WorkFileExists(const std::string& name) const { return std::filesystem::exists(home_->Work(name)); }
  std::string ReadWorkText(const std::string& name) const {
    std::ifstream in(home_->Work(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  // A script of the section and its lines; each DO line is stepped to.
  void RunSectionSteps(const std::string& section, const std::string& lines, const BatchProgramSetup& setup) {
    WriteScript(section + "\r\n" + lines + "\r\n");
    // The program's setup has to be in place before the section is looked up, since the setup
    // decides which sections and commands are known.
    InitBatchUnit(setup);
    FindBatchSection(section);
    // A failed ASSERT leaves this helper alone; the checks the caller makes afterwards still run.
    ASSERT_TRUE(RunFlags.BatchRunActive);
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
      // One step per DO line, so "DO SELECT=3\nDO PRINT" makes two steps and leaves the keys of
      // PRINT in the queue. Other lines are not stepped to, because a step reads past them on its
      // way to the next DO.
      if (line.starts_with("DO")) NextBatchStep();
    }
  }
  // The last step's keys and the named parameters; the script is closed.
  static void ExpectStepResult(const std::string& keys, const Expected& parameters) {
    // Both sides go through Hex so that a difference is legible. Only the fields a case names are
    // compared; a value the case leaves out may be anything.
    EXPECT_EQ(Hex(QueuedBatchKeys()), Hex(keys));
    for (const auto& [field, value] : parameters) EXPECT_EQ(ParameterText(field), value) << field;
    EndBatchMode();
  }

  // Joins the screen rows with line feeds. A text that runs over the end of a row is therefore not
  // found by OnScreen.
  static std::string ScreenText() {
    std::string text;
    for (const std::string& line : ScreenLines()) text += line + "\n";
    return text;
  }
  static bool OnScreen(std::string_view text) { return ScreenText().find(text) != std::string::npos; }
  // The 20 cells of row 1 from column 30, where batch mode shows its mark. BatchModeMark is 4 + 12
  // + 4 = 20 bytes and PlainRule is 20 bytes too, so both compare against exactly this stretch.
  static std::string MarkCells() { return RowBytes(1, 30, 20); }
  static std::string BatchModeMark() { return "\xF0\xF0\xF0\xF0 BATCH MODE \xF0\xF0\xF0\xF0"; }
  static std::string PlainRule() { return std::string(20, '\xCD'); }
};

// --- DO lines: the keys they queue and the parameters they leave -----------------

struct StepCase {
  std::string section;
  std::string lines;      // the section's lines; every DO line is one step
  // Passed on as MainMenuProgram. The same line can queue other keys by it: DO LABELS
  // PRESORT=3-TRAY gives 04 04 03 in the main menu program and 03 elsewhere.
  bool main_menu;
  std::string keys;       // the last step's queued keys
  // Field names as ParameterText knows them, with the value expected after the last step.
  Expected parameters;
  const char* note;
};

// Table test of the default section list. A case builds a one-section script, steps through it and
// checks the last step.
TEST_F(BatchTest, DoLinesQueueMenuKeysAndSetParameters) {
  // For LABELS in [MAIN] the first byte is the command, the second the class digit plus one (01
  // without a presort) and the third the word number of the presort type. So 3-TRAY gives 04 04
  // 03, and 1-BOGUS stops after 04 02. An IMPORT with /M queues 03, the count (1 if absent), 01
  // with C or 02 without, then N with the N flag or Y without: /M3CN gives 03 03 01 N, plain /M
  // gives 03 01 02 Y.
  const StepCase cases[] = {
      {"[PRINT LABELS]", "DO FORMAT FORMAT=2", false, "\x03", {{"FormatParam", "2"}}, "FORMAT"},
      {"[PRINT LABELS]", "DO FORMAT", false, "\x03", {{"FormatParam", "0"}}, "FORMAT's default"},
      {"[PRINT LABELS]", "DO EJECT", false, "\x0B", {}, "EJECT"},
      {"[PRINT LABELS]", "DO DOCUMENT OUTPUT=3, CATEGORY=BASIC COST=Y WEIGHT=1.25", false, "\x08\x05",
       {{"OutputName", "BTDOC"}, {"OutputParam", "3"}, {"CategoryParam", "BASIC"}, {"CostParam", "Y"},
        {"WeightParam", "1.25"}, {"BreaksParam", "Y"}, {"PsFormParam", "N"}, {"OutputFile", "BTDOC001.000"}},
       "DOCUMENT with its parameters, a comma between them"},
      {"[PRINT LABELS]", "DO DOCUMENT", false, "\x08\x05",
       {{"OutputParam", "2"}, {"CategoryParam", ""}, {"CostParam", "N"}, {"WeightParam", "1.00"}},
       "DOCUMENT's defaults: the list's documentation slot (0: the output slot)"},
      {"[PRINT LABELS]", "DO PRINT OUTFILE=REP++.TXT/O", false, "\x02",
       {{"OutputName", "BTLAB"}, {"OutputFile", "REP00.TXT"}, {"NumberPattern", "   ++    "},
        {"NumberedOutput", "Y"}, {"OverwriteOutput", "Y"}},
       "a numbered output file to overwrite"},
      {"[PRINT LABELS]", "DO PRINT SELECT=2 RANGE=10-20 SORT=1", false, "\x02",
       {{"SelectParam", "2"}, {"RangeParam", "10-20"}, {"SortParam", "1"}}, "PRINT's selection, range and sort"},
      {"[PRINT LABELS]", "DO PRINT OUTFILE=PRESORT.TXT", false, "\x02",
       {{"SortParam", "0"}, {"OutputFile", "PRESORT.TXT"}, {"NumberedOutput", "N"}, {"OverwriteOutput", "N"}},
       "SORT inside the OUTFILE value is no SORT keyword"},
      {"[PRINT LABELS]", "DO PRINT SORT=\"\" SORT=4", false, "\x02", {{"SortParam", "4"}},
       "an empty value counts as not given"},
      {"[PRINT LABELS]", "DO PRINT SORTED=4", false, "\x02", {{"SortParam", "0"}}, "SORTED is not SORT"},
      {"[PRINT LABELS]", "DO SELECT=3\nDO PRINT", false, "\x02", {{"SelectParam", "3"}},
       "PRINT keeps the selection DO SELECT made"},
      {"[PRINT LABELS]", "DO SACKS", false, "\x08\x04", {{"OutputName", "BTSAC"}}, "SACKS"},
      {"[PRINT LABELS]", "DO PRESEL PRESEL=ABC", false, "\x06", {{"TextParam", "ABC"}}, "PRESEL"},
      {"[PRINT LABELS]", "DO SUMMARY SHOW=Y", false, "\x08\x09",
       {{"OutputName", "BTSUM"}, {"ShowParam", "Y"}, {"OutputParam", "2"}}, "SUMMARY"},
      {"[PRINT LABELS]", "DO TOTALS OUTPUT=1", false, "\x08\x06", {{"OutputName", "BTTOT"}, {"OutputParam", "1"}},
       "TOTALS"},
      {"[PRINT LABELS]", "DO EXIT SAVE=N", false, "\x0A", {{"SaveParam", "N"}}, "EXIT"},
      {"[PRINT LABELS]", "DO 3541", false, "\x08\x07", {{"OutputName", "BTPS2"}}, "3541"},
      {"[PRINT LABELS]", "DO LABELS", false, "", {}, "a command the section does not know queues nothing"},
      {"[PRINT PRESORT]", "DO PRINT SORT=5", false, "\x02", {{"SortParam", ""}, {"OutputName", "BTLAB"}},
       "a presorted run reads no SORT"},
      {"[MAIN]", "DO LABELS", true, "\x04\x01", {{"FormatParam", "0"}}, "labels without a presort"},
      {"[MAIN]", "DO LABELS=5 PRESORT=3-TRAY", true, "\x04\x04\x03", {{"FormatParam", "5"}},
       "the command word carries the format; Third Class tray presort"},
      {"[MAIN]", "DO LABELS PRESORT=2", true, "\x04\x03\x01", {}, "Second Class, no type"},
      {"[MAIN]", "DO LABELS PRESORT=1-BOGUS", true, "\x04\x02", {}, "a presort type not in the list"},
      {"[MAIN]", "DO LABELS PRESORT=X", true, "\x04", {}, "no class digit"},
      {"[MAIN]", "DO LABELS OUTFILE=PRESORT.TXT", true, "\x04\x01", {}, "PRESORT inside a value is no PRESORT"},
      {"[MAIN]", "DO LABELS PRESORT=3-TRAY", false, "\x03", {}, "another program than the main menu"},
      {"[MAIN]", "DO MAINT", true, "\x03", {}, "MAINT"},
      {"[MAIN]", "DO TOOLS IMPORT", true, "\x08\x07", {}, "TOOLS: the word number of the tool"},
      {"[MAIN]", "DO TOOLS RTX", true, "\x08\x0E", {}, "the last tool"},
      {"[MAIN]", "DO TOOLS BOGUS", true, "\x08", {}, "an unknown tool adds nothing"},
      {"[MAIN]", "DO CHANGE CHANGE=2 PASSWORD=SECRET", true, "\x02",
       {{"FormatParam", "2"}, {"TextParam", "SECRET"}}, "CHANGE"},
      {"[MAIN]", "DO EXIT", true, "\x0A", {}, "EXIT of [MAIN]"},
      {"[PRESORT]", "DO CONTINUE", false, "\x02", {}, "CONTINUE"},
      {"[PRESORT]", "DO SELECT SELECT=4 RANGE=1-9", false, "", {{"SelectParam", "4"}, {"RangeParam", "1-9"}},
       "the presort's SELECT takes a range too"},
      {"[RTX]", "DO CODE", false, "Y", {{"OutputParam", "2"}, {"OutputName", "BTOUT"}}, "any command of [RTX]"},
      {"[RTX]", "DO CODE PRINT3553=N OUTFILE=RTX.OUT", false, "N", {{"OutputFile", "RTX.OUT"}}, "no 3553 form"},
      {"[IMPORT]", "DO IMPORT INPUT=C:\\DATA\\A.TXT / O SAVESET=4", false, "\x02",
       {{"TextParam", "C:\\DATA\\A.TXT"}, {"InputOverwrite", "Y"}, {"SavesetParam", "4"}, {"OptionParam", "O"}},
       "overwrite"},
      {"[IMPORT]", "DO IMPORT INPUT=A.TXT/A", false, "\x01", {{"InputOverwrite", "N"}}, "append"},
      {"[IMPORT]", "DO IMPORT INPUT=A.TXT/M3CN", false, std::string("\x03\x03\x01N", 4), {}, "merge, all flags"},
      {"[IMPORT]", "DO IMPORT INPUT=A.TXT/M", false, std::string("\x03\x01\x02Y", 4), {}, "merge, defaults"},
      {"[IMPORT]", "DO IMPORT INPUT=A.TXT/MCN", false, std::string("\x03\x01\x01N", 4), {}, "merge flags without a count"},
      {"[IMPORT]", "DO IMPORT INPUT=A.TXT/H2", false, "\x04\x02", {}, "header lines"},
      {"[IMPORT]", "DO IMPORT INPUT=A.TXT/H", false, "\x04\x01", {}, "header lines, at least 1"},
      {"[IMPORT]", "DO IMPORT INPUT=A.TXT", false, "", {{"TextParam", "A.TXT"}, {"SavesetParam", "0"}},
       "no option"},
      {"[PRINT LABELS]", "DO RANGE=5-9\nDO SELECT", false, "", {{"SelectParam", "0"}, {"RangeParam", "5-9"}},
       "SELECT and RANGE work in every section"},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.note);
    // The designated field sets the program kind and leaves the rest of the setup at its defaults,
    // so these cases run with the standard sections.
    RunSectionSteps(c.section, c.lines, {.MainMenuProgram = c.main_menu});
    ExpectStepResult(c.keys, c.parameters);
  }
}

// --- the merge program's build -----------------------------------------------------

const BatchProgramSetup kMergeSetup{.Sections = MergeBatchSections(), .MergeProgram = true};

// The same kind of table for the merge program's own section list. Its cases need no program flag,
// as one setup serves them all.
TEST_F(BatchTest, MergeProgramSectionsQueueTheirKeys) {
  struct Case {
    std::string section;
    std::string lines;
    std::string keys;
    Expected parameters;
    const char* note;
  };
  // A delimiter code is decimal: <124> is "|" and <9> a tab, while <X9> falls back to the comma.
  // With no file named, the name is BTEXP, the list number 001 and the extension 000. In the
  // AUTODUPE cases the last three bytes are 01 01 01 by default; AUTODUPE=3 turns the first into
  // 03 and PRIORITY=1 the second into 02.
  const Case cases[] = {
      {"[EXPORT]", "DO EXPORT=CUST.ASC DELIM=<124>", "\x02",
       {{"OutputFile", "CUST.ASC"}, {"DelimParam", "|"}, {"OutputName", "BTEXP"}, {"HeadParam", "N"},
        {"MasksParam", "Y"}, {"LookParam", "N"}, {"SortParam", "0"}, {"LayoutInUse", "BTLAYOUT"}},
       "EXPORT=name names the output file; a code in angle brackets is its character"},
      {"[EXPORT]", "DO EXPORT DELIM=<9> HEAD=Y MASKS=N LOOK=Y SORT=2 RANGE=3-7", "\x02",
       {{"OutputFile", "BTEXP001.000"}, {"DelimParam", "\t"}, {"HeadParam", "Y"}, {"MasksParam", "N"},
        {"LookParam", "Y"}, {"SortParam", "2"}, {"RangeParam", "3-7"}},
       "no file named: the numbered BTEXP name; a tab delimiter"},
      {"[EXPORT]", "DO EXPORT OUTFILE=X.CSV DELIM=<X9>", "\x02", {{"OutputFile", "X.CSV"}, {"DelimParam", ","}},
       "not digits between the brackets: the default"},
      {"[EXPORT]", "DO LAYOUT=MINE\nDO EXPORT=A.TXT", "\x02", {{"ExportLayout", "MINE"}, {"LayoutInUse", "MINE"}},
       "EXPORT takes the layout LAYOUT named"},
      {"[EXPORT]", "DO LAYOUT", "\x07", {{"ExportLayout", "BTLAYOUT"}}, "LAYOUT's default"},
      {"[MAINT]", "DO TOOLS AUTODUPE=3 PRIORITY=1", "\x08\x10\x01\x03\x02\x01", {}, "AUTODUPE, CODE at its default"},
      {"[MAINT]", "DO TOOLS AUTODUPE", "\x08\x10\x01\x01\x01\x01", {}, "AUTODUPE's defaults"},
      {"[MAINT]", "DO TOOLS REINDEX", "\x08\x02", {}, "a tool of the list"},
      {"[MAINT]", "DO TOOLS GLOBAL", "\x08\x11", {}, "the last tool"},
      {"[MAINT]", "DO TOOLS FIND/REPLACE", "\x08\x07", {}, "find and replace"},
      {"[MAINT]", "DO TOOLS REDEFINE", "\x08\x02", {}, "REDEFINE"},
      {"[MAINT]", "DO REBUILD", "\x08\x02", {}, "REBUILD"},
      {"[MAINT]", "DO EXIT", "\x0A", {}, "EXIT"},
      {"[REBUILD]", "DO REDEFINE", "\x03", {}, "the rebuild's REDEFINE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    RunSectionSteps(c.section, c.lines, kMergeSetup);
    ExpectStepResult(c.keys, c.parameters);
  }
}

// The merge program differs from the others in two ways checked here: a section that is not found
// brings no message, and a header line has to match exactly.
TEST_F(BatchTest, MergeProgramMissesASectionWithoutAMessage) {
  WriteScript("[EXPORT] \r\nDO EXPORT\r\n[EXPORT]\r\nDO LAYOUT\r\n");
  InitBatchUnit(kMergeSetup);
  FindBatchSection("[MAINT]");
  EXPECT_FALSE(RunFlags.BatchRunActive);
  EXPECT_FALSE(OnScreen("Message No"));
  EXPECT_EQ(Batch.BatchLineNumber, 0);
  // Section lines are not trimmed: "[EXPORT] " is not the section.
  EndBatchMode();
  FindBatchSection("[EXPORT]");
  EXPECT_TRUE(RunFlags.BatchRunActive);
  // The other programs are more lenient: a later test finds "  [print labels]  " from a name
  // without brackets.
  EXPECT_EQ(Batch.BatchLineNumber, 3);
}

TEST_F(BatchTest, MergeProgramKeepsRowOneAsItFoundIt) {
  // 15 characters of text and 65 blanks make the full 80 columns, so the comparisons below cover
  // the whole row.
  const std::string row1 = "  Export File  " + std::string(65, ' ');
  WriteStringAt(1, 1, 14, 4, row1);
  InitBatchUnit(kMergeSetup);
  // There is no script file yet, so this start must fail without touching the row. The second
  // start, once a script exists, draws the mark over it.
  StartBatchMode();
  EXPECT_FALSE(RunFlags.BatchRunActive);
  EXPECT_EQ(RowBytes(1, 1, 80), row1) << "no script: the row put back, no rule drawn";
  WriteScript("[EXPORT]\r\nDO EXPORT\r\n");
  StartBatchMode();
  EXPECT_EQ(MarkCells(), BatchModeMark());
  // Ending by an error has to restore the saved row, where the other programs would draw the plain
  // rule.
  BatchError(false, "Test");
  EXPECT_EQ(RowBytes(1, 1, 80), row1) << "a script error puts the row back";
}

// The statement list is part of the program's setup and decides both which statements are accepted
// and which postage file is the default.
TEST_F(BatchTest, PostalFormStatementsComeFromTheProgramsList) {
  struct Case {
    std::string statements;
    std::string line;
    std::string keys;
    Expected parameters;
    const char* note;
  };
  // With the list "R N S T", N is word 2 and queues 02. S is word 3 and adds a rate byte, 01 for
  // CORRECT by default; T with NEITHER gives 04 03. A list of four statements leads to the .P00
  // file, one of two to .2C0. The byte for an unlisted statement is built with a length because a
  // plain "\0" literal would turn into an empty string. The letters "<" and "D" are 3Ch and 44h,
  // the scan codes of F2 and F10.
  const Case cases[] = {
      {"R N S T", "DO STATEMENT=N", "\x02", {{"OptionParam", "N"}}, "the statement's word number"},
      {"R N S T", "DO STATEMENT=S", "\x03\x01", {{"OptionParam", "CORRECT"}}, "statement 3 asks the rate"},
      {"R N S T", "DO STATEMENT=T RATE=NEITHER", "\x04\x03", {}, "statement 4 with a rate"},
      {"R N S T", "DO STATEMENT=Q", std::string(1, '\0'), {}, "a statement not in the list queues 00h"},
      {"R N S T", "DO STATEMENT", "\x01", {{"OptionParam", "R"}}, "the default statement R"},
      {"R N S T", "DO GETPOSTAL", "=\x01", {{"TextParam", "C:ACUSTOMS.P00"}, {"OutputName", "BTPSF"}},
       "the list's postage file"},
      {"R N", "DO GETPOSTAL", "=\x01", {{"TextParam", "C:ACUSTOMS.2C0"}, {"OutputName", "BT2PS"}},
       "the second-class zone file"},
      {"R N", "DO GETPOSTAL GETPOSTAL=X.P03", "=\x01", {{"TextParam", "X.P03"}}, "a named postage file"},
      {"R N", "DO PRINT", "<", {{"OutputName", "BTPSF"}, {"OutputParam", "2"}}, "PRINT is F2"},
      {"R N", "DO EXIT", "D", {}, "EXIT is F10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    RunSectionSteps("[PRINT PSFORM]", c.line, {.StatementList = c.statements});
    ExpectStepResult(c.keys, c.parameters);
  }
}

// Plain tests without the fixture: a line is parsed in memory and one value asked of it. The
// fallback "dflt" shows up wherever the keyword has no usable value.
TEST(BatchParameterValue, KeywordsAreNamesOfWordsAndValuesAreCut) {
  struct Case {
    std::string line;
    std::string keyword;
    std::string expected;
    const char* note;
  };
  // Ten characters more than a value may hold, so the cut to 40 is visible in the result.
  const std::string fifty(50, 'x');
  const Case cases[] = {
      {"DO PAUSE=\"Hello, World\"", "PAUSE", "HELLO, WORLD", "a quoted value keeps commas and blanks"},
      {"DO PAUSE=Hello,World", "PAUSE", "HELLO", "without quotes a comma ends the value"},
      {"do print  sort = 2", "SORT", "2", "upper case; blanks around = go"},
      {"DO LABELS=3", "LABELS", "3", "the command word counts"},
      {"DO PRINT OUTFILE=PRESORT.TXT", "SORT", "dflt", "never text inside a value"},
      {"DO PRINT OUTFILE=PRESORT.TXT", "PRESORT", "dflt", "nor its beginning"},
      {"DO PRINT OUTFILE=PRESORT.TXT", "OUTFILE", "PRESORT.TXT", "the keyword itself"},
      {"DO PRINT SORT=", "SORT", "dflt", "an empty value gives the default"},
      {"DO PRINT SORT=\"\" SORT=2", "SORT", "2", "an empty value counts as not given"},
      {"DO PRINT SORT", "SORT", "dflt", "a keyword without = has no value"},
      {"DO PAUSE=\"SORT=3\"", "SORT", "dflt", "a keyword quoted inside a value"},
      {"DO PRINT INPUT=A / O", "INPUT", "A/O", "blanks around / go"},
      {"DO PAUSE=" + fifty, "PAUSE", std::string(40, 'X'), "values are cut to 40"},
      {"DO PAUSE=\"open quote", "PAUSE", "OPEN QUOTE", "an unclosed quote runs to the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The line goes through ParseBatchStep first, so these cases cover upper-casing, the removal
    // of blanks and the split into words together with the lookup.
    EXPECT_EQ(BatchParameterValue(ParseBatchStep(c.line), c.keyword, "dflt"), c.expected);
  }
}

TEST(BatchParameterValue, NormalisedLine) {
  // Outside quotes the blanks around "=" and "/" go and a comma becomes a blank. The blanks on
  // either side of the comma stay, which is why three stand between B and C. Inside quotes just
  // the letter case changes.
  EXPECT_EQ(NormalizeBatchLine("do print a = b , c / d \"x = y, z\""), "DO PRINT A=B   C/D \"X = Y, Z\"");
  const BatchStep step = ParseBatchStep("DO PAUSE=\"A B\" X=1");
  EXPECT_EQ(step.Command, "PAUSE");
  // The words are DO, PAUSE="A B" and X=1. A quoted blank does not split a word, and the quotes
  // remain in it; Command is the second word up to its "=".
  ASSERT_EQ(step.Words.size(), 3u);
  EXPECT_EQ(step.Words[1], "PAUSE=\"A B\"");
}

// Words are counted from 1 and the first one containing the text wins: TIER is found in 2TIER, the
// fourth word, before 3TIER. A result of 0 means no match.
TEST(BatchWordNumber, PartOfAWordIsEnough) {
  EXPECT_EQ(BatchWordNumber("TRAY", "NON ZIP4 TRAY 2TIER 3TIER FLAT"), 3);
  EXPECT_EQ(BatchWordNumber("TIER", "NON ZIP4 TRAY 2TIER 3TIER FLAT"), 4);
  EXPECT_EQ(BatchWordNumber("BOX", "NON ZIP4 TRAY"), 0);
  // An empty text would be part of any word, so it is treated as no match on purpose; otherwise an
  // omitted option would choose the first word.
  EXPECT_EQ(BatchWordNumber("", "NON ZIP4 TRAY"), 0);
}

// --- SET lines and variables ----------------------------------------------------------

TEST_F(BatchTest, SetLinesGiveTheProgramsVariablesValues) {
  // Two SET lines, one before each DO, let the test see when a SET takes effect.
  WriteScript(
      "[IMPORT]\n"
      "SET UPPERCASE=Y STRIP_HI=N\n"
      "DO IMPORT INPUT=A.TXT\n"
      "SET BOGUS=1 STRIP_LEAD=T FILTER=\n"
      "DO IMPORT INPUT=B.TXT\n");
  // The setup supplies the names and the defaults. In the checks below 3 answers to UPPERCASE, 8
  // to STRIP_HI, 5 to FILTER and 2 to STRIP_LEAD.
  InitBatchUnit({.VariableNames = kTransferVariableNames, .VariableDefaults = kTransferVariableDefaults});
  StartBatchMode();
  EXPECT_EQ(BatchVariableText(3), "");
  FindBatchSection("[IMPORT]");
  // One step reads the SET line and goes on to the DO line behind it, so the values are in place
  // when the command runs.
  NextBatchStep();
  EXPECT_EQ(BatchVariableText(3), "Y");
  EXPECT_TRUE(BatchVariableIsYes(3));
  EXPECT_EQ(BatchVariableText(8), "N");
  EXPECT_FALSE(BatchVariableIsYes(8));
  EXPECT_EQ(BatchVariableText(5), "") << "the SET after the DO has not been read yet";
  NextBatchStep();
  EXPECT_EQ(BatchVariableText(5), "\x7F") << "an empty value takes the default";
  // STRIP_LEAD gets its value although the unknown name BOGUS stands before it on the line: an
  // unknown name does not stop the rest. T counts as yes, like Y.
  EXPECT_EQ(BatchVariableText(2), "T");
  EXPECT_TRUE(BatchVariableIsYes(2));
  EXPECT_EQ(BatchVariableText(0), "");
  EXPECT_EQ(BatchVariableText(10), "");

  // Starting again has to drop the values of the earlier run, or a script without SET lines would
  // inherit them.
  StartBatchMode();
  EXPECT_EQ(BatchVariableText(3), "") << "a new start empties the variables";
}

TEST_F(BatchTest, PresortVariablesHaveTheirDefaults) {
  InitBatchUnit({.VariableNames = kPresortVariableNames, .VariableDefaults = kPresortVariableDefaults});
  // Names and defaults pair up word for word, so a name added to one list needs a word in the
  // other.
  EXPECT_EQ(WordCount(kPresortVariableNames), WordCount(kPresortVariableDefaults));
  // Called directly with a parsed SET line, without a script. A quoted empty value takes the
  // default (WEIGHT 1.00, MIN3 125), while a given one such as SORT=Y is kept.
  SetBatchVariables(ParseBatchStep("SET WEIGHT=\"\" MIN3=\"\" SORT=Y"));
  EXPECT_EQ(BatchVariableText(1), "1.00");
  EXPECT_EQ(BatchVariableText(16), "125");
  EXPECT_EQ(BatchVariableText(22), "Y");
}

// --- sections and the ends of a run -----------------------------------------------------

TEST_F(BatchTest, FindsItsSectionAndCountsLinesFromTheTop) {
  WriteScript("; weekly labels\n[MAIN]\nDO LABELS\n  [print labels]  \nDO SELECT=2\nDO PRINT\n");
  StartBatchMode();
  EXPECT_TRUE(RunFlags.BatchRunActive);
  EXPECT_EQ(MarkCells(), BatchModeMark());
  EXPECT_EQ(AttrAt(30, 1), MakeAttribute(14, 1));
  // A leftover from an earlier section. Finding a section must put the parameters back to their
  // defaults, here "0" for the selection and "ALL" for the range.
  Batch.SelectParam = "9";
  FindBatchSection("PRINT LABELS");
  EXPECT_TRUE(RunFlags.BatchRunActive);
  EXPECT_EQ(Batch.Section, "[PRINT LABELS]");
  EXPECT_EQ(Batch.BatchLineNumber, 4);
  EXPECT_EQ(Batch.SelectParam, "0");
  EXPECT_EQ(Batch.RangeParam, "ALL");
  NextBatchStep();
  EXPECT_EQ(Batch.BatchLineNumber, 5);
  NextBatchStep();
  EXPECT_EQ(Batch.BatchLineNumber, 6);
  EXPECT_EQ(Hex(QueuedBatchKeys()), "02");
}

// With no script file in the work directory the start leaves batch mode off and row 1 shows the
// plain rule in its usual colours.
TEST_F(BatchTest, AMissingScriptIsNoBatchMode) {
  StartBatchMode();
  EXPECT_FALSE(RunFlags.BatchRunActive);
  EXPECT_EQ(MarkCells(), PlainRule());
  EXPECT_EQ(AttrAt(30, 1), MakeAttribute(15, 1));
}

TEST_F(BatchTest, AMissingSectionIsAScriptError) {
  WriteScript("[MAIN]\nDO LABELS\nDO EXIT\n");
  // The three hand-over fields are given values other than 0 so that the checks below prove the
  // error clears them. If they stayed, the next program start would try to resume a run that has
  // ended.
  ListDirectory.DirHeader.ScriptActive = 1;
  ListDirectory.DirHeader.ScriptLine = 2;
  ListDirectory.DirHeader.SectionLine = 1;
  FindBatchSection("[PRINT LABELS]");
  EXPECT_FALSE(RunFlags.BatchRunActive);
  EXPECT_FALSE(BatchScriptOpen());
  EXPECT_EQ(BatchScript.BatchEndReason, BatchEnd::Error);
  EXPECT_TRUE(OnScreen("Message No 114"));
  EXPECT_TRUE(OnScreen("[PRINT LABELS] Not Found"));
  EXPECT_EQ(ListDirectory.DirHeader.ScriptActive, 0);
  EXPECT_EQ(ListDirectory.DirHeader.ScriptLine, 0);
  EXPECT_EQ(ListDirectory.DirHeader.SectionLine, 0);
  EXPECT_EQ(MarkCells(), PlainRule());
  EXPECT_EQ(Batch.BatchLineNumber, 0);
}

TEST_F(BatchTest, AMissingSectionCanGoUnreported) {
  WriteScript("[MAIN]\nDO EXIT\n");
  // Same miss as in the test before, but with the report switched off: the run still does not
  // start, and no message comes up.
  BatchScript.ReportMissingSections = false;
  FindBatchSection("[PRINT PRESORT]");
  EXPECT_FALSE(RunFlags.BatchRunActive);
  EXPECT_FALSE(OnScreen("Message No"));
}

TEST_F(BatchTest, TheNextSectionHeaderEndsTheSteps) {
  WriteScript("[PRINT LABELS]\nDO PRINT\n[PRESORT]\nDO CONTINUE\n");
  FindBatchSection("[PRINT LABELS]");
  NextBatchStep();
  EXPECT_TRUE(RunFlags.BatchRunActive);
  NextBatchStep();
  EXPECT_FALSE(RunFlags.BatchRunActive);
  EXPECT_EQ(BatchScript.BatchEndReason, BatchEnd::SectionEnd);
  EXPECT_FALSE(BatchKeysQueued());
}

TEST_F(BatchTest, ASectionThatEndsBeforeItsExitIsTheNormalEnd) {
  WriteScript("REM labels only\n[PRINT LABELS]\nDO PRINT\n");
  ListDirectory.DirHeader.ScriptActive = 1;
  ListDirectory.DirHeader.ScriptLine = 5;
  FindBatchSection("[PRINT LABELS]");
  // NextSectionStep returns the queued key itself, unlike NextBatchStep, and it is the call that
  // reports the end: the second one finds no DO line, returns 0 and shows the closing message.
  EXPECT_EQ(NextSectionStep(), 0x02);
  EXPECT_FALSE(OnScreen("Message No"));
  EXPECT_EQ(NextSectionStep(), 0);
  EXPECT_FALSE(RunFlags.BatchRunActive);
  EXPECT_TRUE(OnScreen("Message No 114"));
  EXPECT_TRUE(OnScreen("Normal End of Batch Mode"));
  EXPECT_TRUE(OnScreen("Batch Mode Has Ended"));
  // A normal end names no script line, which sets it apart on screen from an error that uses the
  // same message number.
  EXPECT_FALSE(OnScreen("Line #"));
  EXPECT_FALSE(OnScreen("Error")) << "a normal end is no error";
  EXPECT_EQ(ListDirectory.DirHeader.ScriptActive, 0);
  EXPECT_EQ(ListDirectory.DirHeader.ScriptLine, 0);
}

TEST_F(BatchTest, ScriptErrorsNameTheLine) {
  WriteScript("[MAIN]\n\nDO LABELS\n");
  FindBatchSection("[MAIN]");
  NextBatchStep();
  BatchError(true, "There is no Active Label Format");
  EXPECT_TRUE(OnScreen("Line #  3: There is no Active Label"));  // cut to 40 characters
  // "Line #  3: " takes 11 characters and the text up to "Label" 24 more, 35 in all. The cut at 40
  // leaves " Form" of the last word.
  EXPECT_FALSE(OnScreen("Label Format"));
  EXPECT_FALSE(RunFlags.BatchRunActive);
  EXPECT_EQ(Batch.BatchLineNumber, 0);
}

// The limits are checked when the script starts, so an oversized script is turned away before its
// first step and not halfway through a run.
TEST_F(BatchTest, AScriptTheLineCountersCannotFollowIsRefusedAtItsStart) {
  struct Case {
    int lines;
    std::string extra;  // appended after the DO lines
    bool runs;
    std::string message;
    const char* note;
  };
  const Case cases[] = {
      {255, "", true, "", "255 lines fit the one-byte counters"},
      {255, "\n\n   \n", true, "", "blank lines at the end do not count"},
      {256, "", false, "Script Has More Than 255 Lines", "256 lines do not"},
      {3, "DO PAUSE=" + std::string(250, 'x') + "\n", false, "Line #  4: Line Longer Than 255 Charact",
       "a line longer than 255 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Takes away the message of the case before; the check for no message would otherwise find it
    // still on screen.
    CloseMessageBox();
    std::string text = "[MAIN]\n";
    for (int i = 2; i <= c.lines; ++i) text += "DO MAINT\n";
    WriteScript(text + c.extra);
    ListDirectory.DirHeader.ScriptActive = 1;
    StartBatchMode();
    EXPECT_EQ(RunFlags.BatchRunActive, c.runs);
    if (c.runs) {
      // An accepted script has to pass the lookup as well, as each program finds its section anew.
      FindBatchSection("[MAIN]");
      EXPECT_TRUE(RunFlags.BatchRunActive);
      EXPECT_FALSE(OnScreen("Message No"));
    } else {
      EXPECT_TRUE(OnScreen("Message No 114"));
      EXPECT_TRUE(OnScreen(c.message)) << ScreenText();
      EXPECT_EQ(ListDirectory.DirHeader.ScriptActive, 0);
      EXPECT_EQ(MarkCells(), PlainRule());
      FindBatchSection("[MAIN]");  // a program's own start refuses it the same way
      EXPECT_FALSE(RunFlags.BatchRunActive);
    }
    EndBatchMode();
  }
}

// --- hand-overs -----------------------------------------------------------------------

TEST_F(BatchTest, MainResumesAfterTheLineItLeftAt) {
  // [MAIN] starts on line 5; OV-MAIN left after line 8 and resumes at line 9.
  WriteScript("REM 1\nREM 2\nREM 3\nREM 4\n[MAIN]\nDO MAINT\nDO MAINT\nDO LABELS\nDO CHANGE\nDO EXIT\n");
  // These fields stand for what the program left in the directory before it handed over.
  // ScriptActive tells StartMainScript, given no name, to resume the run, and ScriptLine tells it
  // where.
  ListDirectory.DirHeader.ScriptActive = 1;
  ListDirectory.DirHeader.ScriptLine = 8;
  InitBatchUnit({.MainMenuProgram = true});
  StartMainScript("");
  EXPECT_TRUE(RunFlags.BatchRunActive);
  EXPECT_EQ(Batch.BatchLineNumber, 8);
  EXPECT_EQ(NextMainStep(), 0x02);
  EXPECT_EQ(ListDirectory.DirHeader.ScriptActive, 1);
  EXPECT_EQ(ListDirectory.DirHeader.ScriptLine, 9);
  EXPECT_EQ(NextMainStep(), 0x0A);
  EXPECT_EQ(ListDirectory.DirHeader.ScriptLine, 10);
  EXPECT_EQ(NextMainStep(), 0) << "the end of [MAIN]";
  EXPECT_FALSE(RunFlags.BatchRunActive);
  EXPECT_EQ(ListDirectory.DirHeader.ScriptActive, 0);
  EXPECT_EQ(ListDirectory.DirHeader.ScriptLine, 0);
  EXPECT_EQ(MarkCells(), PlainRule());
  EXPECT_FALSE(OnScreen("Message No")) << "the end of [MAIN] is no error";
}

TEST_F(BatchTest, ASectionLeftInTheMiddleGoesOnWhereItWas) {
  WriteScript("[MAIN]\nDO LABELS\n[PRINT LABELS]\nDO FORMAT\nDO PRINT\nDO EXIT\n");
  FindBatchSection("[PRINT LABELS]");
  // Nothing was remembered yet, so this skips no line and the first step is DO FORMAT.
  SkipSectionLines();
  EXPECT_EQ(NextSectionStep(), 0x03);
  RememberSectionLine();
  EXPECT_EQ(ListDirectory.DirHeader.SectionLine, 1);

  // The next start of the program.
  InitBatchUnit();
  FindBatchSection("[PRINT LABELS]");
  // Skips the remembered line and sets the field back to 0. If it kept its value, a later start of
  // the program would skip the same line once more.
  SkipSectionLines();
  EXPECT_EQ(ListDirectory.DirHeader.SectionLine, 0);
  EXPECT_EQ(NextSectionStep(), 0x02);
  EXPECT_EQ(NextSectionStep(), 0x0A);
}

// Covers the three ways OV-MAIN can begin without a run to resume. The first case has both files
// present to show which one wins.
TEST_F(BatchTest, MainStartsANamedScriptOrAutoScp) {
  const std::string script = "[MAIN]\nDO EXIT\n";
  struct Case {
    std::string argument;
    bool weekly;  // WEEKLY.SCP exists
    bool autoscp;
    bool runs;
    bool autoscp_left;
    const char* note;
  };
  const Case cases[] = {
      {"C:\\ORVENDA\\WEEKLY.SCP", true, true, true, true, "a named script runs and stays; AUTO.SCP is ignored"},
      {"", false, true, true, false, "AUTO.SCP runs once and goes"},
      {"", false, false, false, false, "neither: no script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The scripts of the case before are removed, since a leftover ORVNDA.SCP or AUTO.SCP would
    // change which one is started.
    std::filesystem::remove(home_->Work("ORVNDA.SCP"));
    std::filesystem::remove(home_->Work("WEEKLY.SCP"));
    std::filesystem::remove(home_->Work("AUTO.SCP"));
    if (c.weekly) WriteScript(script, "WEEKLY.SCP");
    // Its text differs from the named script, so the content check below can tell which file was
    // taken.
    if (c.autoscp) WriteScript("[MAIN]\nDO MAINT\n", "AUTO.SCP");
    ListDirectory.DirHeader.ScriptActive = 0;
    InitBatchUnit({.MainMenuProgram = true});
    StartMainScript(c.argument);
    EXPECT_EQ(RunFlags.BatchRunActive, c.runs);
    EXPECT_EQ(ListDirectory.DirHeader.ScriptActive, c.runs ? 1 : 0);
    EXPECT_EQ(WorkFileExists("AUTO.SCP"), c.autoscp_left);
    if (c.weekly) {
      EXPECT_TRUE(WorkFileExists("WEEKLY.SCP"));
      // The named script is copied to ORVNDA.SCP, the name under which the other programs find the
      // run; the source file stays in place.
      EXPECT_EQ(ReadWorkText("ORVNDA.SCP"), script);
    }
    EndBatchMode();
  }
}

TEST_F(BatchTest, LoadReplacesTheScriptAndAMissingFileIsSaid) {
  WriteScript("[MAIN]\nDO LOAD LOAD=NEXT.SCP\nDO EXIT\n");
  WriteScript("REM next\n[MAIN]\nDO MAINT\n", "NEXT.SCP");
  InitBatchUnit({.MainMenuProgram = true});
  FindBatchSection("[MAIN]");
  // A line number of the old script means nothing in the new one, so LOAD must set it back to 0.
  // The value 2 here makes that visible.
  ListDirectory.DirHeader.ScriptLine = 2;
  NextBatchStep();
  EXPECT_TRUE(RunFlags.BatchRunActive);
  EXPECT_EQ(Batch.BatchLineNumber, 2) << "positioned at [MAIN] of the new script";
  EXPECT_EQ(ListDirectory.DirHeader.ScriptLine, 0);
  // LOAD queues no key of its own; it takes one more step to reach DO MAINT of the new script.
  NextBatchStep();
  EXPECT_EQ(Hex(QueuedBatchKeys()), "03");

  // The name is given in lower case and shown in capitals, and it is message 190 that reports it,
  // not the script error 114.
  LoadBatchScript("missing.scp", "[MAIN]");
  EXPECT_TRUE(OnScreen("Message No 190"));
  EXPECT_TRUE(OnScreen("MISSING.SCP Not Found"));
}

TEST_F(BatchTest, LoadingTheScriptFileItselfCopiesNothing) {
  WriteScript("[MAIN]\nDO MAINT\n");
  // Lower case and a directory before the name must not hide that this is ORVNDA.SCP. The content
  // check below would show a file emptied by a copy onto itself.
  LoadBatchScript("c:\\orvenda\\orvnda.scp", "[MAIN]");
  EXPECT_TRUE(RunFlags.BatchRunActive);
  EXPECT_EQ(ReadWorkText("ORVNDA.SCP"), "[MAIN]\nDO MAINT\n");
}

// A script that loads one already used in the run would go round without end, so the second LOAD
// of the same name is an error.
TEST_F(BatchTest, ALoadThatWouldRepeatAScriptOfTheRunIsRefused) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;  // name, text
    std::string started;                                     // the script the run starts with
    std::string refused;                                     // the script named in the message
    int line;                                                 // the refused LOAD's line
    const char* note;
  };
  const Case cases[] = {
      {{{"ORVNDA.SCP", "[MAIN]\nDO LOAD=ORVNDA.SCP\nDO MAINT\n"}}, "", "ORVNDA.SCP", 2, "the script file itself"},
      {{{"SELF.SCP", "[MAIN]\nDO MAINT\nDO LOAD=SELF.SCP\n"}}, "SELF.SCP", "SELF.SCP", 3, "a script that loads itself"},
      {{{"COPY.SCP", "[MAIN]\nDO LOAD=COPY2.SCP\n"}, {"COPY2.SCP", "[MAIN]\nDO LOAD=COPY2.SCP\n"}},
       "COPY.SCP", "COPY2.SCP", 2, "a copy of the running script"},
      {{{"A.SCP", "[MAIN]\nDO LOAD=B.SCP\n"}, {"B.SCP", "REM b\n[MAIN]\nDO LOAD=A.SCP\n"}},
       "A.SCP", "A.SCP", 3, "two scripts that load each other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    for (const auto& [name, text] : c.files) WriteScript(text, name);
    InitBatchUnit({.MainMenuProgram = true});
    // A fresh directory keeps ScriptActive at 0 for the cases that start a named script; the one
    // without a name turns it on itself.
    ListDirectory.DirHeader = DirectoryHeader{};
    if (c.started.empty()) {
      ListDirectory.DirHeader.ScriptActive = 1;  // a run that goes on after a hand-over
      StartMainScript("");
    } else {
      StartMainScript(c.started);
    }
    ASSERT_TRUE(RunFlags.BatchRunActive);
    // Never more steps than the scripts have lines: a run that loops stays
    // in batch mode.
    for (int step = 0; step < 6 && RunFlags.BatchRunActive; ++step) NextBatchStep();
    EXPECT_FALSE(RunFlags.BatchRunActive);
    EXPECT_EQ(BatchScript.BatchEndReason, BatchEnd::Error);
    EXPECT_EQ(ListDirectory.DirHeader.ScriptActive, 0);
    EXPECT_TRUE(OnScreen("Message No 114"));
    // The longest message just fits the 40 characters a script error may show: 11 for the line
    // number, 10 for ORVNDA.SCP and 19 for the rest.
    EXPECT_TRUE(OnScreen("Line #  " + std::to_string(c.line) + ": " + c.refused + " Is Already Running"))
        << ScreenText();
    EndBatchMode();
  }
}

TEST_F(BatchTest, F10EndsTheRunAtAnyStep) {
  WriteScript("[MAIN]\nDO MAINT\nDO MAINT\nDO MAINT\n");
  InitBatchUnit({.MainMenuProgram = true});
  ListDirectory.DirHeader.ScriptActive = 1;
  FindBatchSection("[MAIN]");
  // Each step looks at the keyboard for F10. An ordinary key must neither end the run nor be
  // swallowed, as it may be meant for the program.
  Type({CharKey('x')});
  NextBatchStep();
  EXPECT_TRUE(RunFlags.BatchRunActive) << "another key waiting leaves the run going";
  EXPECT_EQ(Hex(QueuedBatchKeys()), "03");
  EXPECT_TRUE(KeyWaiting()) << "and stays in the buffer";
  // The x would stand in front of the F10 in the buffer, so it is cleared first.
  FlushKeyboardBuffer();
  Type({kF10});
  NextBatchStep();
  EXPECT_FALSE(RunFlags.BatchRunActive);
  EXPECT_EQ(BatchScript.BatchEndReason, BatchEnd::Cancelled);
  EXPECT_FALSE(BatchKeysQueued());
  EXPECT_EQ(ListDirectory.DirHeader.ScriptActive, 0);
  // An F10 left in the buffer would go on to act on the menu after the run has ended.
  EXPECT_FALSE(KeyWaiting()) << "the F10 is taken";
  EXPECT_EQ(MarkCells(), PlainRule());
  EndBatchMode();
}

// --- PAUSE and DELAY --------------------------------------------------------------------

TEST_F(BatchTest, PauseWaitsForAKeyAndF10EndsTheRun) {
  struct Case {
    KeyStroke key;
    bool goes_on;
    const char* note;
  };
  const Case cases[] = {
      {CharKey('x'), true, "any key goes on"},
      {kF10, false, "F10 ends batch mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Fills the screen with a pattern so that any cell the pause box fails to restore shows up.
    FillPattern();
    const std::vector<std::uint8_t> before = VisiblePage();
    WriteScript("[MAIN]\nDO PAUSE=\"Insert labels, then go on\"\nDO MAINT\n");
    ListDirectory.DirHeader.ScriptActive = 1;
    FindBatchSection("[MAIN]");
    // The key is typed ahead, because the next step waits inside PAUSE until one arrives.
    Type({c.key});
    NextBatchStep();
    EXPECT_EQ(RunFlags.BatchRunActive, c.goes_on);
    EXPECT_FALSE(BatchKeysQueued());
    const std::vector<std::uint8_t> after = VisiblePage();
    // A row is 80 cells of 2 bytes, 160 in all, so rows 9 to 12 are bytes 1280 to 1919. Row 1 is
    // left out, as the batch mark changes it.
    EXPECT_TRUE(std::equal(before.begin() + 8 * 160, before.begin() + 12 * 160, after.begin() + 8 * 160))
        << "rows 9 to 12 come back";
    if (c.goes_on) {
      NextBatchStep();
      EXPECT_EQ(Hex(QueuedBatchKeys()), "03");
    } else {
      EXPECT_EQ(BatchScript.BatchEndReason, BatchEnd::Cancelled);
      EXPECT_EQ(ListDirectory.DirHeader.ScriptActive, 0);
      EXPECT_EQ(MarkCells(), PlainRule());
    }
    EndBatchMode();
  }
}

TEST_F(BatchTest, DelayCountsDownUntilAKey) {
  struct Case {
    std::string line;
    std::vector<KeyStroke> keys;
    bool goes_on;
    const char* note;
  };
  // The long delays have their key typed ahead and must end at once; if the key were not noticed,
  // the test would wait out the whole count. A delay of 0 must return without a key.
  const Case cases[] = {
      {"DO DELAY=0", {}, true, "no delay"},
      {"DO DELAY=600", {CharKey(' ')}, true, "a key ends the delay"},
      {"DO DELAY=600", {kF10}, false, "F10 ends batch mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The countdown uses row 25, so a known line is put there to check that it returns when the
    // delay is over or broken off.
    WriteStringAt(1, 25, 7, 0, std::string(80, '-'));
    WriteScript("[MAIN]\n" + c.line + "\nDO MAINT\n");
    FindBatchSection("[MAIN]");
    for (KeyStroke k : c.keys) TypeKeyStroke(k);
    NextBatchStep();
    EXPECT_EQ(RunFlags.BatchRunActive, c.goes_on);
    EXPECT_EQ(RowBytes(25), std::string(80, '-')) << "row 25 comes back";
    EndBatchMode();
  }
}

// --- Alt-F3 ---------------------------------------------------------------------------

TEST_F(BatchTest, AltF3AsksForTheScriptAndStartsIt) {
  struct Case {
    std::vector<KeyStroke> keys;  // after Alt-F3
    bool runs;
    std::string script;           // what ORVNDA.SCP holds afterwards
    const char* note;
  };
  const std::string own = "[MAIN]\nDO MAINT\n";
  const std::string weekly = "[MAIN]\nDO EXIT\n";
  const Case cases[] = {
      {{kReturn}, true, own, "Return takes ORVNDA.SCP"},
      {{kF10}, false, own, "F10 starts nothing"},
      {{KeyStroke{0x1A, 0x2C}}, false, own, "Ctrl-Z ends the prompt without a name"},
      {{CharKey('w'), CharKey('e'), CharKey('e'), CharKey('k'), CharKey('l'), CharKey('y'), CharKey('.'),
        CharKey('s'), CharKey('c'), CharKey('p'), kReturn},
       true, weekly, "a named script is copied over ORVNDA.SCP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Written anew for every case, because the last one copies WEEKLY.SCP over it.
    WriteScript(own);
    WriteScript(weekly, "WEEKLY.SCP");
    InitBatchUnit({.MainMenuProgram = true});
    InitRecordEntryUnit();
    // Alt-F3 and the answer go into the buffer together. WaitForKey takes just the first, as a
    // menu would, and the prompt opened by CheckBatchRequest reads the rest.
    Type({kAltF3});
    for (KeyStroke k : c.keys) TypeKeyStroke(k);
    WaitForKey();  // the menu sees Alt-F3
    EXPECT_TRUE(Keyboard.KeyEvent.Extended && Keyboard.KeyEvent.code == kKeyAltF3);
    EXPECT_EQ(CheckBatchRequest("[MAIN]"), c.runs);
    EXPECT_EQ(RunFlags.BatchRunActive, c.runs);
    EXPECT_EQ(ReadWorkText("ORVNDA.SCP"), c.script);
    if (c.runs) {
      // The section comes from the argument of CheckBatchRequest: the program that saw the key
      // goes on in its own section.
      EXPECT_EQ(Batch.Section, "[MAIN]");
    }
    EndBatchMode();
  }
}

TEST_F(BatchTest, AnInstalledScriptPromptAsksForTheName) {
  WriteScript("[PRINT LABELS]\nDO PRINT\n");
  // The hook replaces the built-in prompt. The lambda captures nothing and runs its checks while
  // CheckBatchRequest is waiting for the answer.
  BatchScript.BatchPromptHook = [](std::string_view help, std::string_view prompt, std::string_view default_text,
                                   int width, bool& accepted) {
    EXPECT_EQ(help, "BATCH FILE");
    EXPECT_EQ(prompt, "Enter Batch Script Filename: ");
    EXPECT_EQ(default_text, "ORVNDA.SCP");
    EXPECT_EQ(width, 40);
    EXPECT_FALSE(RunFlags.BatchRunActive) << "the prompt asks the operator, not the script";
    accepted = true;
    return std::string("orvnda.scp");
  };
  // Stands for the state after Alt-F3. CheckBatchRequest has to turn the flag off before it asks,
  // which the hook checks, and on again once the script has started.
  RunFlags.BatchRunActive = true;  // Alt-F3
  EXPECT_TRUE(CheckBatchRequest("[PRINT LABELS]"));
  EXPECT_EQ(NextSectionStep(), 0x02);
}

// --- numbered output files -----------------------------------------------------------------

TEST_F(BatchTest, NumberedOutputFilesAdvanceAndNeverReuseAFile) {
  // Before the first call of NextBatchOutputFile the name ends in 000 or 00; that call moves it to
  // the first free number, so it comes before each destination.
  struct Case {
    std::string line;
    std::vector<std::string> files;  // written by three destinations: two in one run, one in the next
    const char* note;
  };
  const Case cases[] = {
      {"DO PRINT", {"BTLAB001.001", "BTLAB001.002", "BTLAB001.003"}, "OutputName, list number, running number"},
      {"DO PRINT OUTFILE=REP++.TXT", {"REP01.TXT", "REP02.TXT", "REP03.TXT"}, "a numbered OUTFILE"},
      {"DO PRINT OUTFILE=REP++.TXT/O", {"REP01.TXT", "REP02.TXT", "REP03.TXT"}, "overwriting never reuses one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Output files of earlier cases are removed, as two cases use the same REP names and would
    // otherwise start at a higher number.
    for (const auto& entry : std::filesystem::directory_iterator(home_->Work(""))) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("BTLAB") || name.starts_with("REP")) std::filesystem::remove(entry.path());
    }
    std::vector<std::string> written;
    // The first run writes two files and the second one. The third number shows that a later run
    // goes on behind the files already there, even where /O allows overwriting.
    for (int run = 0; run < 2; ++run) {
      WriteScript("[PRINT LABELS]\n" + c.line + "\n");
      InitBatchUnit();
      FindBatchSection("[PRINT LABELS]");
      NextBatchStep();
      for (int destination = 0; destination < (run == 0 ? 2 : 1); ++destination) {
        ASSERT_TRUE(NextBatchOutputFile());
        written.push_back(Batch.OutputFile);
        // Creating the file marks its number as used for the run that follows.
        WriteScript("labels\n", Batch.OutputFile);  // the destination file is created
      }
      EndBatchMode();
    }
    EXPECT_EQ(written, c.files);
  }
}

TEST_F(BatchTest, UsedUpOutputNumbersAreAScriptError) {
  for (char d = '1'; d <= '9'; ++d) WriteScript("x", std::string("REP") + d + ".TXT");
  WriteScript("[PRINT LABELS]\nDO PRINT OUTFILE=REP+.TXT\n");
  FindBatchSection("[PRINT LABELS]");
  NextBatchStep();
  EXPECT_FALSE(NextBatchOutputFile());
  EXPECT_TRUE(OnScreen("Line #  2: No Free Output File Number"));
  EXPECT_FALSE(RunFlags.BatchRunActive);
}

TEST_F(BatchTest, AnUnnumberedOutputFileStaysAsNamed) {
  WriteScript("[PRINT LABELS]\nDO PRINT OUTFILE=LABELS.TXT\n");
  FindBatchSection("[PRINT LABELS]");
  NextBatchStep();
  EXPECT_FALSE(Batch.NumberedOutput);
  // Without a + in the name there is nothing to advance: the call succeeds and leaves the name
  // alone.
  EXPECT_TRUE(NextBatchOutputFile());
  EXPECT_EQ(Batch.OutputFile, "LABELS.TXT");
}

}  // namespace
