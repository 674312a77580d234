// Batch scripts: the programs of the suite run without an operator.
//
// The script is always the text file ORVNDA.SCP in the current directory;
// while it is open the suite is in batch mode (BatchRunActive). OV-MAIN
// copies a named ".SCP" file, AUTO.SCP or a file chosen with Alt-F3 over it.
// Each program runs its own bracketed section ("[MAIN]", "[PRINT LABELS]",
// "[PRESORT]" ...): it finds the section, then asks for the next step
// wherever it would wait at a menu. A step is one DO line; its command
// becomes a short string of menu keys in the key unit's batch queue (one
// byte per menu choice, keys.h) and parameter values in `Batch` that the
// program reads instead of prompting. SET lines give values to the
// program's named variables.
//
// Script lines: DOS text of at most 255 characters. A line whose first
// character is "[" starts a section; other lines begin with a word: "DO",
// "SET", anything else is skipped. A DO or SET line is upper-cased; blanks
// before and after "=" and "/" are removed and "," becomes a blank, except
// inside double quotes. Parameters are words KEYWORD=value, the command
// word included (DO LABELS=3 gives LABELS the value 3); a value that begins
// with a double quote runs to the next one and may hold blanks and commas.
// A keyword is only ever the name part of a word, never text inside another
// word or value (OUTFILE=PRESORT.TXT sets neither SORT nor PRESORT); a
// keyword given with an empty value counts as not given. Values are cut to
// 40 characters.
//
// Only the header's script state survives a hand-over (one byte each, so a
// script is at most 255 lines long): ScriptActive, ScriptLine (the [MAIN]
// line OV-MAIN resumes after) and SectionLine (the lines of a section done
// before its program handed over in the middle of it).
//
// A script run ends with EXIT in [MAIN] (OV-MAIN chains with "EXIT"), at the
// end of [MAIN] (the BATCH MODE mark is covered and the menus go on for the
// operator), at a script error (message 114 with the line number), when a
// program's section ends before its EXIT command ("Normal End of Batch
// Mode", message 114) or when the operator cancels (F10 at a PAUSE or a
// DELAY). Every end but EXIT clears the header's script state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/windows.h"

inline constexpr std::string_view kBatchScriptFile = "ORVNDA.SCP";
inline constexpr std::string_view kAutoScriptFile = "AUTO.SCP";
// The script line counters are bytes.
inline constexpr int kMostScriptLines = 255;
inline constexpr std::size_t kMostScriptLineLength = 255;
inline constexpr std::size_t kBatchValueLength = 40;
inline constexpr int kMostBatchVariables = 52;

inline constexpr int kBatchScriptErrorMessage = 114;
inline constexpr int kBatchFileMessage = 190;
inline constexpr std::string_view kNormalEndOfBatchText = "Normal End of Batch Mode";

// --- the batch state ------------------------------------------------------------
// What the last DO lines left for the program to read. The menu keys of the
// last step (QueuedKeys) are the key unit's batch queue (keys.h).
struct BatchParameters {
  std::string Section;              // the section found last, "[PRINT LABELS]"
  std::string SelectParam = "0";    // SELECT; "0" when a section is found
  std::string RangeParam = "ALL";   // RANGE; "ALL" when a section is found
  std::string FormatParam;          // FORMAT, LABELS, CHANGE
  std::string SortParam;            // SORT
  std::string PresortParam;         // PRESORT
  std::string TextParam;            // PRESEL, PASSWORD, INPUT, GETPOSTAL: every one-line prompt's answer
  std::string OptionParam;          // STATEMENT, RATE, the INPUT option
  std::string CategoryParam;        // CATEGORY
  std::string WeightParam;          // WEIGHT
  char CostParam = 'N';             // COST
  char BreaksParam = 'Y';           // BREAKS
  char PsFormParam = 'N';           // PSFORM
  char OutputParam = '0';           // OUTPUT: output slot digit
  char ShowParam = 'N';             // SHOW
  char SaveParam = 'Y';             // SAVE
  std::string SavesetParam;         // SAVESET
  std::string OutputName = "BTOUT"; // default output name of the last command
  std::string OutputFile;           // output file name (SetBatchOutfile)
  std::string NumberPattern;        // blanks, "+" where the running number of OutputFile stands
  bool NumberedOutput = false;
  bool OverwriteOutput = false;     // an existing output file is overwritten (/O), else appended to
  bool InputOverwrite = false;      // [IMPORT] INPUT option O
  int BatchLineNumber = 0;          // last script line read, counted from the top (0-255)

  // The merge program's [EXPORT] section.
  std::string ExportLayout = "BTLAYOUT";  // LAYOUT: the name of the export layout
  std::string LayoutInUse;          // the layout name taken for the current export
  bool HeadParam = false;           // HEAD=Y: the field-name line
  char DelimParam = ',';            // DELIM
  char LookParam = 'N';             // LOOK: lookup table numbers
  char MasksParam = 'Y';            // MASKS: mask characters
};
inline BatchParameters Batch;

// How the last script run ended (kBatchRunning while one runs or none ran).
enum class BatchEnd {
  Running,
  SectionEnd,  // a section header or the end of the file was reached
  Error,       // BatchError: a script error, a missing section, a refused script
  Cancelled,   // F10 at PAUSE or DELAY, or CancelBatchMode
};

inline constexpr std::string_view kTransferVariableNames =
    "STRIP_SPACE STRIP_LEAD UPPERCASE MIXEDCASE FILTER WITH_SPACE STRIP_CTRL STRIP_HI STRIP_LEAD0";
inline constexpr std::string_view kTransferVariableDefaults = "N N N N \x7F N Y Y N";
inline constexpr std::string_view kPresortVariableNames =
    "WEIGHT LETTER THICKNESS LOWHI SACKTYPE DOCR MAKESMALL MINPACK MAXPACK MINCR MAXCR MINCR3 MAXCR3 "
    "MIN5 MAX5 MIN3 MAX3 MINS MAXS ORDER ORIGIN SORT CONTINUE";
inline constexpr std::string_view kPresortVariableDefaults =
    "1.00 N 0.03 L 1 N Y 10 250 125 730 125 730 125 730 125 730 125 730 1 0 N N";

// --- one DO line --------------------------------------------------------------------
struct BatchStep {
  std::string Line;                // normalised
  std::vector<std::string> Words;  // blank-separated; a quoted part stays in its word
  std::string Command;             // the second word, cut before "="
};
// The commands of one section: `Run` handles every DO line of the section
// that is not PAUSE or DELAY (SELECT and RANGE have already set their
// parameters when it runs).
struct BatchSectionCommands {
  std::string_view Section;
  void (*Run)(const BatchStep& step);
};
// The sections every program but the merge program knows.
[[nodiscard]] std::span<const BatchSectionCommands> StandardBatchSections();
// The merge program's sections: [MAINT], [REBUILD] and [EXPORT].
[[nodiscard]] std::span<const BatchSectionCommands> MergeBatchSections();

// What a program tells the unit at its start.
struct BatchProgramSetup {
  bool MainMenuProgram = false;         // OV-MAIN: LABELS queues the presort choice
  std::string_view VariableNames{};     // the program's variables (none by default)
  std::string_view VariableDefaults{};
  std::string_view StatementList{};     // [PRINT PSFORM]: the postal form program's statements
  std::span<const BatchSectionCommands> Sections{};  // empty: StandardBatchSections()
  // The merge program's build of the unit (MergeBatchSections): a value
  // "<" digits ">" is the character of that code (anything else between the
  // brackets gives the keyword's default); sections are matched upper-cased
  // but not trimmed, and a missing one ends batch mode without a message;
  // row 1 is saved before the BATCH MODE mark and put back when the script
  // is missing or a script error ends the run.
  bool MergeProgram = false;
};

// --- the unit ----------------------------------------------------------------------
// Program start: not in batch mode, the script closed, the key queue empty,
// missing sections reported, OutputName "BTOUT", the program's variables.
void InitBatchUnit(const BatchProgramSetup& setup = {});
// Opens ORVNDA.SCP from its top. When it is there and fit to run: batch
// mode on, the variables emptied, " BATCH MODE " on row 1. When it is
// missing: batch mode off and the plain double rule there. A script longer
// than kMostScriptLines lines, or with a line longer than 255 characters, is
// refused with a script error. I/O errors other than a missing file end the
// program through the run-time error handler.
void StartBatchMode();
// Reads on from the current line (opening the script first when it is
// closed) until a line, upper-cased and trimmed, equals the section ("MAIN"
// and "[MAIN]" both name [MAIN]). Found: batch mode on, Section set,
// SelectParam "0", RangeParam "ALL". Not found: batch mode off and, when
// ReportMissingSections, the script error "[NAME] Not Found".
void FindBatchSection(std::string_view section);
// The next step of the section: SET lines set variables and reading goes
// on; a DO line is carried out and ends the step; other lines are skipped;
// a line starting with "[" or the end of the file ends batch mode
// (BatchEndReason SectionEnd). The step's keys are in the key unit's queue.
void NextBatchStep();
// Ends the run with a script error: batch mode off, the script closed, the
// header's ScriptActive, ScriptLine and SectionLine cleared, message 114
// with "Line #nnn: " + text when `with_line_number`, else the text, the
// BATCH MODE mark covered, BatchLineNumber 0.
void BatchError(bool with_line_number, std::string_view text);
// The operator ended the run: batch mode off, the script closed, the
// header's script state cleared, the mark covered.
void CancelBatchMode();
// `name` becomes the script: copied over ORVNDA.SCP (nothing is copied when
// it names ORVNDA.SCP itself); message 190 with name + " Not Found" when it
// cannot be read. Then ScriptLine and SectionLine are cleared, batch mode
// starts and the section is searched.
void LoadBatchScript(std::string_view name, std::string_view section);
// Alt-F3: asks "Enter Batch Script Filename: " (default ORVNDA.SCP) and
// starts that script at the section; F10 at the prompt starts nothing.
void PromptBatchScript(std::string_view section);
// The one-line prompt PromptBatchScript asks with (help name, prompt,
// default, width; `accepted` false when left with F10); while none is set,
// the record entry unit's PromptLine asks.
using BatchPromptLine = std::string (*)(std::string_view help_name, std::string_view prompt,
                                        std::string_view default_text, int width, bool& accepted);
// The open script: ORVNDA.SCP is read whole when it is opened (it is at
// most 255 lines of 255 characters); `next` is the index of the line to
// read next.
struct OpenBatchScript {
  bool open = false;
  std::vector<std::string> lines;
  std::size_t next = 0;
  int section_line = 0;  // BatchLineNumber of the section header found last
};
// What InitBatchUnit was told.
struct BatchProgramProfile {
  bool main_menu = false;
  bool merge_program = false;
  std::string statement_list;
  std::span<const BatchSectionCommands> sections;
};
// The unit's state between calls.
struct BatchScriptState {
  BatchEnd BatchEndReason = BatchEnd::Running;

  // Whether a section that FindBatchSection cannot find is reported (message
  // 114); on after InitBatchUnit.
  bool ReportMissingSections = true;

  // The program's variables: blank-separated names and default values (the
  // presort program replaces single words at run time).
  std::string BatchVariableNames;
  std::string BatchVariableDefaults;

  BatchPromptLine BatchPromptHook = nullptr;

  // --- kept between calls by the script routines -------------------------------
  OpenBatchScript Script;
  // The texts of the scripts that became the script since this run of
  // scripts started (a named script, AUTO.SCP or one chosen with Alt-F3): a
  // LOAD that would bring one back would run the same lines for ever.
  std::vector<std::string> RunScripts;
  BatchProgramProfile Profile;
  std::vector<std::string> Variables;  // the values the script gave the variables
  // Row 1 as the merge program found it before the BATCH MODE mark.
  SavedScreenRow SavedRow1{};
  bool Row1Saved = false;
};
inline BatchScriptState BatchScript;
// The key unit sets BatchRunActive at Alt-F3 while no script is open; a
// program calls this after each of its menus: when the operator asked so,
// PromptBatchScript(section). True when a script now runs.
bool CheckBatchRequest(std::string_view section);
// Closes the script (batch mode off); the header is left alone.
void EndBatchMode();
[[nodiscard]] bool BatchScriptOpen();

// " BATCH MODE " centred in 20 characters F0h at column 30 of row 1 (yellow
// on blue), and the 20 characters CDh (white on blue) that cover it.
void ShowBatchModeMark();
void CoverBatchModeMark();

// --- steps as the programs take them ------------------------------------------------
// OV-MAIN's start: an argument naming a ".SCP" file makes it the script;
// without one AUTO.SCP does (and is deleted once copied). Either sets
// ScriptActive. Otherwise a script left running by the last program
// resumes after [MAIN] line ScriptLine. ScriptLine then holds the counter.
void StartMainScript(std::string_view argument);
// OV-MAIN's menu step: NextBatchStep, ScriptActive and ScriptLine updated,
// the mark covered when the script ended. The first queued key (taken off
// the queue), 0 when none or when the script ended.
[[nodiscard]] int NextMainStep();
// A section program's menu step: NextBatchStep; when the section ended
// there, the script error "Normal End of Batch Mode" ends the script run.
// The first queued key (taken off the queue), 0 when none or at the end.
[[nodiscard]] int NextSectionStep();
// Before a section program hands over in the middle of its section:
// SectionLine := the section's lines done so far.
void RememberSectionLine();
// After FindBatchSection at a program's start: the section's first
// SectionLine lines (done before a hand-over) are read and skipped, and
// SectionLine := 0.
void SkipSectionLines();
// Reads and skips lines until BatchLineNumber reaches `line` or the script ends.
void SkipBatchLinesTo(int line);

// --- lines, parameters, variables --------------------------------------------------
[[nodiscard]] std::string NormalizeBatchLine(std::string_view line);
[[nodiscard]] BatchStep ParseBatchStep(std::string_view line);
// The value of `keyword` in the step (see above); `fallback` when it is not
// given or empty.
[[nodiscard]] std::string BatchParameterValue(const BatchStep& step, std::string_view keyword,
                                              std::string_view fallback);
// The number (from 1) of the blank-separated word of `list` in which
// `value` first occurs (a part of a word is enough); 0 when it does not.
[[nodiscard]] int BatchWordNumber(std::string_view value, std::string_view list);
// The value of variable n (from 1), empty when unset; whether it is "Y" or "T".
[[nodiscard]] std::string BatchVariableText(int n);
[[nodiscard]] bool BatchVariableIsYes(int n);
// A SET line (normalised): each NAME=value word sets the variable whose
// name holds NAME first, to the value or, when that is empty, the default.
void SetBatchVariables(const BatchStep& step);

// --- output files -------------------------------------------------------------------
// OUTFILE=name[/option]: the name (a "+" makes it numbered: NumberPattern
// has "+" there and the name "0"); without OUTFILE: OutputName + the active
// list number (3 digits) + "." + the first free 3-digit number. Option "O"
// sets OverwriteOutput.
void SetBatchOutfile(const BatchStep& step);
// Before a numbered output file is opened: the number under the "+" of
// NumberPattern goes up by 1, and on past every number whose file exists,
// so each destination (and each run) gets a file of its own. False, after
// the script error, when the numbers of the pattern are used up.
[[nodiscard]] bool NextBatchOutputFile();
