/*
 * Runs a batch script by turning its DO lines into key bytes queued for the program's menus and
 * into parameter values left in Batch. The whole file is read and checked at once, then a cursor
 * moves forward through its lines: FindBatchSection puts it just after a section header, and
 * NextBatchStep reads on to the next DO, whose handler is chosen by the current section.
 * InitBatchUnit must run first, because it sets the profile that handlers and parsing depend on
 * and sizes the variable table. Errors, cancelling and section ends all pass through StopBatchRun.
 * ListDirectory.DirHeader holds the script position from which StartMainScript can take up the
 * [MAIN] section again.
 */
#include "common/listdata/batch.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <thread>

#include "common/listdata/directory.h"
#include "common/listdata/recordentry.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "platform/dos.h"
#include "platform/terminal.h"

namespace {

constexpr std::string_view kScriptRepeatText = " Is Already Running";

constexpr char kDosEndOfFile = '\x1A';
constexpr int kMarkColumn = 30;
constexpr int kMarkRow = 1;
constexpr int kMarkWidth = 20;
constexpr std::string_view kBatchModeText = " BATCH MODE ";
constexpr std::string_view kScriptTooLongText = "Script Has More Than 255 Lines";
constexpr std::string_view kLineTooLongText = "Line Longer Than 255 Characters";
constexpr std::string_view kOutputNumbersUsedText = "No Free Output File Number";
constexpr std::string_view kOutputNameTooLongText = "Output File Name Too Long";
constexpr std::size_t kOutputFileLength = 80;

// Missing is left for the caller to report or ignore. Refused means BatchError has already ended
// the run and told the operator, so a caller must neither report it again nor go on to look for a
// section.
enum class ScriptOpening { Opened, Missing, Refused };

// DOS text: lines end at CR LF, LF or CR; a Ctrl-Z ends the file; blank
// lines at the end do not count.
std::vector<std::string> SplitScriptText(std::string_view bytes) {
  // With no Ctrl-Z the find gives npos and the whole text is kept.
  bytes = bytes.substr(0, bytes.find(kDosEndOfFile));
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      // CR LF is one line end. Without this step "A\r\nB" would give an empty line between A and
      // B, and every later line number in an error message would be too high.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  // Only blank lines at the end go, so they do not count toward the line limit. Blank lines
  // between others stay, which keeps Batch.BatchLineNumber equal to the line's place in the file.
  while (!lines.empty()) {
    std::string last = lines.back();
    Trim(last);
    if (!last.empty()) break;
    lines.pop_back();
  }
  return lines;
}

// Batch.BatchLineNumber and section_line are left as they are; the callers that need a zero line
// number set it themselves.
void CloseScript() {
  BatchScript.Script.open = false;
  BatchScript.Script.lines.clear();
  BatchScript.Script.next = 0;
}

// Opens ORVNDA.SCP at its top. A script the one-byte counters cannot follow
// is refused with a script error, before any of it runs.
ScriptOpening OpenScriptFile() {
  CloseScript();
  std::string bytes;
  const int error = ReadWholeDosFile(kBatchScriptFile, bytes);
  if (error == kDosFileNotFound || error == kDosPathNotFound) return ScriptOpening::Missing;
  // A file or path that is not there is an ordinary answer, handled above; any other failure
  // counts as a disk read error.
  if (error != kDosOk) RunError(kRunErrorDiskRead);
  std::vector<std::string> lines = SplitScriptText(bytes);
  Batch.BatchLineNumber = 0;
  // DirHeader keeps script positions in single bytes, so a longer script would have line numbers
  // that wrap when StartMainScript or NextMainStep stores them.
  if (lines.size() > static_cast<std::size_t>(kMostScriptLines)) {
    BatchError(false, kScriptTooLongText);
    return ScriptOpening::Refused;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].size() > kMostScriptLineLength) {
      Batch.BatchLineNumber = static_cast<int>(i) + 1;
      BatchError(true, kLineTooLongText);
      return ScriptOpening::Refused;
    }
  }
  // The lines are stored only after every check has passed, so a refused script is never marked
  // open.
  BatchScript.Script.lines = std::move(lines);
  BatchScript.Script.open = true;
  return ScriptOpening::Opened;
}

// The cursor and Batch.BatchLineNumber advance together here, so after a read the number is that
// of the line just returned, counted from 1. At the end of the script, or with none open, it
// returns false and leaves `line` alone.
bool ReadScriptLine(std::string& line) {
  if (!BatchScript.Script.open || BatchScript.Script.next >= BatchScript.Script.lines.size()) return false;
  line = BatchScript.Script.lines[BatchScript.Script.next++];
  ++Batch.BatchLineNumber;
  return true;
}

// These are the fields StartMainScript and SkipSectionLines resume from. Clearing them keeps a run
// that failed or was cancelled from being taken up again.
void ClearHeaderScriptState() {
  ListDirectory.DirHeader.ScriptActive = 0;
  ListDirectory.DirHeader.ScriptLine = 0;
  ListDirectory.DirHeader.SectionLine = 0;
}

// Queued keys go too, so nothing left from a half-done step reaches the menus after the run is
// over. The header's resume fields are not cleared here; BatchError and CancelBatchMode do that
// themselves.
void StopBatchRun(BatchEnd reason) {
  CloseScript();
  RunFlags.BatchRunActive = false;
  ClearBatchKeys();
  BatchScript.BatchEndReason = reason;
}

std::string Cut(std::string text, std::size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

// "[MAIN]" for "MAIN" or "[main]".
std::string SectionName(std::string_view section) {
  std::string name = UpperCase(section);
  Trim(name);
  if (!name.starts_with('[')) name = "[" + name + "]";
  return name;
}

// Both names are compared as full paths in upper case, so the script is recognised with or without
// its drive and directory. A name that gives no full path is never a match.
[[nodiscard]] bool IsTheScriptFile(std::string_view name) {
  const std::string full = UpperCase(FullDosPath(name));
  return !full.empty() && full == UpperCase(FullDosPath(kBatchScriptFile));
}

// --- parameters -------------------------------------------------------------------

// The value of a word from just after its "=": a quoted value runs to the
// next double quote.
std::string WordValue(std::string_view word, std::size_t from) {
  // The min keeps substr from throwing when nothing follows the "=". A value with no closing quote
  // runs to the end of the word. For OUTFILE="A B.TXT" and from 8, the result is A B.TXT without
  // its quotes.
  std::string_view value = word.substr(std::min(from, word.size()));
  if (value.starts_with('"')) {
    value.remove_prefix(1);
    value = value.substr(0, value.find('"'));
  }
  return std::string(value);
}

// The first non-empty value of `keyword`, uncut; the keyword is the name
// part of a word (the command word counts), never text inside a value.
std::optional<std::string> KeywordValue(const BatchStep& step, std::string_view keyword) {
  // Word 0 is the DO or SET itself, so the search starts at 1. An empty value does not end it:
  // SAVE="" SAVE=N gives N.
  for (std::size_t i = 1; i < step.Words.size(); ++i) {
    const std::string& word = step.Words[i];
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos || std::string_view(word).substr(0, equals) != keyword) continue;
    std::string value = WordValue(word, equals + 1);
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

// "<124>" is "|"; anything but a code of 1 to 255 between the brackets
// gives the fallback.
std::string CharacterOfCode(std::string_view value, std::string_view fallback) {
  // The caller has checked that the value has its brackets and at least one character between
  // them. The limit of three digits keeps stoi within range; "<300>" passes that test but fails
  // the range check below and gives the fallback.
  const std::string_view digits = value.substr(1, value.size() - 2);
  if (digits.empty() || digits.size() > 3 || !AllDigits(digits)) {
    return std::string(fallback);
  }
  const int code = std::stoi(std::string(digits));
  if (code < 1 || code > 255) return std::string(fallback);
  return std::string(1, static_cast<char>(code));
}

// Only the first character of a value counts, so OUTPUT=12 gives '1'. The fallback is handed over
// as a one-character view, which is what comes back when the keyword is absent.
char ParameterChar(const BatchStep& step, std::string_view keyword, char fallback) {
  const std::string value = BatchParameterValue(step, keyword, std::string_view(&fallback, 1));
  return value.empty() ? fallback : value.front();
}

// The output slot as the one-character parameter holds it.
char SlotDigit(int slot) { return static_cast<char>('0' + std::clamp(slot, 0, 11)); }
// Slots 10 and 11 come out as ':' and ';', the two characters after '9', so a reader gets the slot
// back by subtracting '0', not by testing for a decimal digit.
char OutputDeviceDigit() { return SlotDigit(ListDirectory.DirHeader.OutputDevice); }
// A document device of 0 in the current entry stands for none set, and the list's output device is
// used instead.
char DocumentDeviceDigit() {
  return SlotDigit(ListDirectory.CurrentEntry.DocumentDevice != 0 ? ListDirectory.CurrentEntry.DocumentDevice
                                                                  : ListDirectory.DirHeader.OutputDevice);
}

// SELECT and RANGE as the output commands read them: a command that names
// neither keeps what DO SELECT / DO RANGE set before it.
void ReadSelectAndRange(const BatchStep& step) {
  Batch.SelectParam = BatchParameterValue(step, "SELECT", Batch.SelectParam);
  Batch.RangeParam = BatchParameterValue(step, "RANGE", Batch.RangeParam);
}

void QueueKeyBytes(std::initializer_list<int> bytes) {
  std::string keys;
  for (int b : bytes) keys += static_cast<char>(b);
  QueueBatchKeys(keys);
}

// --- PAUSE and DELAY -----------------------------------------------------------------
constexpr int kPauseTop = 9;
constexpr int kPauseRows = 4;
constexpr int kPauseColumn = 3;
constexpr int kPauseWidth = 74;
constexpr std::string_view kPausedText = "Batch Processing Paused -  Press Any Key To Continue";
constexpr std::string_view kDelayedText = "Batch Processing Delayed : ";
constexpr int kDelayCountColumn = 60;
constexpr int kMostDelaySeconds = 9999;
// The poll time and kDelayPollsPerSecond belong together: 20 polls of 50 ms make the one second
// that RunDelay counts down by. Change one and the other has to follow.
constexpr auto kDelayPoll = std::chrono::milliseconds(50);
constexpr int kDelayPollsPerSecond = 20;

[[nodiscard]] bool KeyIsF10() { return Keyboard.KeyEvent.Extended && Keyboard.KeyEvent.code == kKeyF10; }

// The box covers rows 9 to 12, which are saved at full width and put back afterwards. The fixed
// text stands on row 10 and the script's own text, if it gives one, on row 11.
void RunPause(const BatchStep& step) {
  const std::string text = BatchParameterValue(step, "PAUSE", "");
  std::array<std::uint8_t, kPauseRows * kRowBytes> saved{};
  SaveScreenRect(1, kPauseTop, kScreenColumns, kPauseRows, saved);
  for (int row = 0; row < kPauseRows; ++row) {
    std::string line(kPauseWidth, ' ');
    if (row == 1) line = CenterString(kPausedText, kPauseWidth, ' ');
    if (row == 2) line = CenterString(text, kPauseWidth, ' ');
    WriteStringAt(kPauseColumn, kPauseTop + row, 14, 1, line);
  }
  WaitForKey();
  // F10 is looked for straight after the wait, while Keyboard.KeyEvent still holds the key that
  // ended it. The cancelling itself waits until the screen is restored, since CancelBatchMode
  // writes on the screen as well.
  const bool cancelled = KeyIsF10();
  RestoreScreenRect(1, kPauseTop, kScreenColumns, kPauseRows, saved);
  ClearBatchKeys();
  if (cancelled) CancelBatchMode();
}

// Waits up to a second for a key; true when one is waiting.
[[nodiscard]] bool KeyWithinASecond() {
  // The key is only noticed, not taken, so the caller has to read it. The check after the loop
  // catches one that came during the last sleep.
  for (int poll = 0; poll < kDelayPollsPerSecond; ++poll) {
    if (KeyWaiting()) return true;
    std::this_thread::sleep_for(kDelayPoll);
  }
  return KeyWaiting();
}

void RunDelay(const BatchStep& step) {
  const long asked = StrToLong(BatchParameterValue(step, "DELAY", "1"));
  // A delay of 0 or less falls straight through the loop, and the upper bound keeps the count
  // within the four columns written for it.
  const int seconds = static_cast<int>(std::clamp<long>(asked, 0, kMostDelaySeconds));
  const SavedScreenRow row25 = SaveScreenRow(kScreenRows);
  ShowStatusText(kDelayedText);
  bool cancelled = false;
  for (int left = seconds; left > 0; --left) {
    WriteStringAt(kDelayCountColumn, kScreenRows, 14, 1, IntToStrWidth(left, 4));
    if (KeyWithinASecond()) {
      // Taking the key keeps it from reaching the program as input and must come before KeyIsF10,
      // which looks at the event just read. Any key ends the delay, but only F10 ends the run.
      PollKey();
      cancelled = KeyIsF10();
      break;
    }
  }
  RestoreScreenRow(kScreenRows, row25);
  if (cancelled) CancelBatchMode();
}

// --- the commands of the sections ------------------------------------------------------

// Output and print commands of the label program's sections: the menu keys
// and, for "out" commands, the default output name (SetBatchOutfile runs).
struct PrintCommand {
  std::string_view Command;
  std::string_view Keys;
  std::string_view OutputName;  // empty: no output file
};
// DOCUMENT, SACKS, SUMMARY, TOTALS and 3541 share the first byte 8 and differ in the second, which
// picks the entry below it. A changed menu order in the label program needs the same change here.
constexpr std::array<PrintCommand, 10> kPrintCommands = {{
    {"FORMAT", "\x03", ""},
    {"EJECT", "\x0B", ""},
    {"DOCUMENT", "\x08\x05", "BTDOC"},
    {"PRINT", "\x02", "BTLAB"},
    {"SACKS", "\x08\x04", "BTSAC"},
    {"PRESEL", "\x06", ""},
    {"SUMMARY", "\x08\x09", "BTSUM"},
    {"TOTALS", "\x08\x06", "BTTOT"},
    {"EXIT", "\x0A", ""},
    {"3541", "\x08\x07", ""},
}};

void RunPrintSection(const BatchStep& step) {
  const auto found = std::find_if(kPrintCommands.begin(), kPrintCommands.end(),
                                  [&](const PrintCommand& c) { return c.Command == step.Command; });
  if (found == kPrintCommands.end()) return;
  // The keys go in before SetBatchOutfile runs. If that refuses the output name, BatchError stops
  // the run and empties the queue, so the print command is not carried out without its file.
  QueueBatchKeys(found->Keys);
  if (!found->OutputName.empty()) {
    // SetBatchOutfile builds its numbered default from this name, so it has to be set first: BTLAB
    // with active list 7 starts at BTLAB007.000.
    Batch.OutputName = std::string(found->OutputName);
    SetBatchOutfile(step);
  }
  const std::string& command = step.Command;
  if (command == "FORMAT") {
    Batch.FormatParam = BatchParameterValue(step, "FORMAT", "0");
  } else if (command == "DOCUMENT") {
    Batch.OutputParam = ParameterChar(step, "OUTPUT", DocumentDeviceDigit());
    Batch.CategoryParam = BatchParameterValue(step, "CATEGORY", "");
    Batch.CostParam = ParameterChar(step, "COST", 'N');
    Batch.WeightParam = BatchParameterValue(step, "WEIGHT", "1.00");
    Batch.BreaksParam = ParameterChar(step, "BREAKS", 'Y');
    Batch.PsFormParam = ParameterChar(step, "PSFORM", 'N');
  } else if (command == "PRINT") {
    // [PRINT PRESORT] shares this handler, but its PRINT leaves the selection, range and sort
    // parameters untouched.
    if (Batch.Section == "[PRINT LABELS]") {
      ReadSelectAndRange(step);
      Batch.SortParam = BatchParameterValue(step, "SORT", "0");
    }
  } else if (command == "PRESEL") {
    Batch.TextParam = BatchParameterValue(step, "PRESEL", "");
  } else if (command == "SUMMARY") {
    Batch.OutputParam = ParameterChar(step, "OUTPUT", DocumentDeviceDigit());
    Batch.ShowParam = ParameterChar(step, "SHOW", 'N');
  } else if (command == "TOTALS") {
    Batch.OutputParam = ParameterChar(step, "OUTPUT", DocumentDeviceDigit());
  } else if (command == "EXIT") {
    Batch.SaveParam = ParameterChar(step, "SAVE", 'Y');
  } else if (command == "3541") {
    Batch.OutputName = "BTPS2";
  }
}

constexpr std::string_view kRateList = "CORRECT LOWEST NEITHER";
constexpr std::string_view kTwoClassStatements = "R N";

// A statement's key byte is its place in the profile's statement list, so the order of that list
// must follow the menu. With the list "R N", STATEMENT=N queues byte 2.
void RunPsformSection(const BatchStep& step) {
  const std::string& command = step.Command;
  if (command == "STATEMENT") {
    Batch.OptionParam = BatchParameterValue(step, "STATEMENT", "R");
    const int statement = BatchWordNumber(Batch.OptionParam, BatchScript.Profile.statement_list);
    std::string keys(1, static_cast<char>(statement));
    if (statement == 3 || statement == 4) {
      // Statements 3 and 4 need a second key for the rate: statement 3 with RATE=LOWEST queues the
      // bytes 3 and 2. From here OptionParam holds the rate and no longer the statement.
      Batch.OptionParam = BatchParameterValue(step, "RATE", "CORRECT");
      keys += static_cast<char>(BatchWordNumber(Batch.OptionParam, kRateList));
    }
    QueueBatchKeys(keys);
  } else if (command == "GETPOSTAL") {
    // There is no separate flag for second class. The exact text of the statement list tells, so a
    // program whose list differs from "R N" by even a blank gets the other file extension and
    // output name.
    const bool second_class = BatchScript.Profile.statement_list == kTwoClassStatements;
    QueueKeyBytes({kBatchKeyF3, 0x01});
    Batch.TextParam = BatchParameterValue(step, "GETPOSTAL",
                                          ForceExtension(ListDirectory.ListBasePath, second_class ? "2C0" : "P00"));
    Batch.OutputName = second_class ? "BT2PS" : "BTPSF";
  } else if (command == "PRINT") {
    QueueKeyBytes({kBatchKeyF2});
    Batch.OutputName = "BTPSF";
    SetBatchOutfile(step);
    Batch.OutputParam = ParameterChar(step, "OUTPUT", OutputDeviceDigit());
  } else if (command == "EXIT") {
    QueueKeyBytes({kBatchKeyF10});
  }
}

// A word's place is its key byte: NON is 1, 3TIER is 5 and FLAT is 6.
constexpr std::string_view kPresortTypes = "NON ZIP4 TRAY 2TIER 3TIER FLAT";
// The X words hold the places of entries that scripts cannot choose by name, so that each real
// word's number is its menu entry: SUBLIST is 2, IMPORT 7 and RTX 14. Removing an X would shift
// all entries after it.
constexpr std::string_view kToolsList = "X SUBLIST JOIN X X X IMPORT EXPORT X X X BACKUP RESTORE RTX";

// LABELS: the label menu, then the presort class (1-3) and type.
std::string LabelsKeys(const BatchStep& step) {
  // PRESORT=3-3TIER gives the bytes 4, 4 and 5: the label menu, class 3 plus one, then the type's
  // place in kPresortTypes. PRESORT=1 gives 4, 2, 1, and no PRESORT gives 4, 1. An unknown class
  // adds nothing after the first byte, and an unknown type leaves out the last one.
  std::string keys = "\x04";
  const std::string presort = BatchParameterValue(step, "PRESORT", "");
  if (presort.empty()) {
    keys += '\x01';
  } else if (presort[0] >= '1' && presort[0] <= '3') {
    keys += static_cast<char>(presort[0] - '0' + 1);
    const std::size_t dash = presort.find('-');
    if (dash == std::string::npos) {
      keys += '\x01';
    } else if (const int type = BatchWordNumber(presort.substr(dash + 1), kPresortTypes); type != 0) {
      keys += static_cast<char>(type);
    }
  }
  return keys;
}

// Declared ahead because a LOAD step has to reach the code further down that replaces and restarts
// the script.
void LoadScriptOfStep(std::string_view name);

void RunMainSection(const BatchStep& step) {
  const std::string& command = step.Command;
  if (command == "LOAD") {
    LoadScriptOfStep(BatchParameterValue(step, "LOAD", ""));
  } else if (command == "MAINT") {
    QueueKeyBytes({0x03});
  } else if (command == "LABELS") {
    Batch.FormatParam = BatchParameterValue(step, "LABELS", "0");
    // Only a program with the main menu takes presort class and type keys; the others have a
    // single key for labels.
    QueueBatchKeys(BatchScript.Profile.main_menu ? LabelsKeys(step) : std::string("\x03"));
  } else if (command == "TOOLS") {
    std::string tool = step.Words.size() > 2 ? step.Words[2] : std::string();
    // DO TOOLS names the tool in its third word, and any "=value" after the name is dropped before
    // the lookup. A tool not in the list gets only the key for the tools menu.
    tool = tool.substr(0, tool.find('='));
    const int number = BatchWordNumber(tool, kToolsList);
    std::string keys = "\x08";
    if (number != 0) keys += static_cast<char>(number);
    QueueBatchKeys(keys);
  } else if (command == "CHANGE") {
    QueueKeyBytes({0x02});
    Batch.FormatParam = BatchParameterValue(step, "CHANGE", "0");
    Batch.TextParam = BatchParameterValue(step, "PASSWORD", "");
  } else if (command == "EXIT") {
    QueueKeyBytes({0x0A});
  }
}

void RunPresortSection(const BatchStep& step) {
  if (step.Command == "CONTINUE") {
    QueueKeyBytes({0x02});
  } else if (step.Command == "SELECT") {
    Batch.RangeParam = BatchParameterValue(step, "RANGE", Batch.RangeParam);
  }
}

// RunDoLine has stored DO SELECT and DO RANGE before it calls the section. Handlers that treat
// whatever command they get as their one action use this test to return early, or such a line
// would start that action.
[[nodiscard]] bool IsSelectOrRange(const BatchStep& step) { return step.Command == "SELECT" || step.Command == "RANGE"; }

// The coding product's program runs [RTX]: every command asks whether to
// print the 3553 form.
void RunRtxSection(const BatchStep& step) {
  if (IsSelectOrRange(step)) return;
  const char print3553 = ParameterChar(step, "PRINT3553", 'Y');
  QueueBatchKeys(print3553 == 'N' ? "N" : "Y");
  ReadSelectAndRange(step);
  SetBatchOutfile(step);
  Batch.OutputParam = ParameterChar(step, "OUTPUT", OutputDeviceDigit());
}

// The digit after the option letter, at least 1.
char OptionCount(std::string_view option) {
  // The result is a byte with the value of the count, not its digit character: "M3" gives 3, while
  // "M" and "M0" both give 1.
  const int digit = option.size() > 1 && option[1] >= '0' && option[1] <= '9' ? option[1] - '0' : 0;
  return static_cast<char>(std::max(1, digit));
}

// INPUT=file/option: O overwrite, A append, M merge (count, C, N), H header lines.
std::string ImportOptionKeys(std::string_view option) {
  if (option.empty()) return {};
  // The flags follow the letter, with or without the count between.
  const std::string_view flags = option.substr(1);
  switch (option[0]) {
    case 'O': return "\x02";
    case 'A': return "\x01";
    case 'M': {
      // M2CN becomes the bytes 3, 2, 1 and the letter N. A bare M gets a count of 1, then 2
      // because C is missing, then Y because N is missing.
      std::string keys = "\x03";
      keys += OptionCount(option);
      keys += flags.find('C') != std::string_view::npos ? '\x01' : '\x02';
      keys += flags.find('N') != std::string_view::npos ? 'N' : 'Y';
      return keys;
    }
    case 'H': return std::string("\x04") + OptionCount(option);
    default: return {};
  }
}

void RunImportSection(const BatchStep& step) {
  if (IsSelectOrRange(step)) return;
  Batch.SavesetParam = BatchParameterValue(step, "SAVESET", "0");
  ReadSelectAndRange(step);
  const std::string input = BatchParameterValue(step, "INPUT", "");
  const std::size_t slash = input.find('/');
  // INPUT=NAMES.TXT/M2CN splits at the first slash, into the file name here and the option M2CN
  // below. With no slash the whole value is the file name and no option keys are queued.
  Batch.TextParam = input.substr(0, slash);
  const std::string option = slash == std::string::npos ? std::string() : input.substr(slash + 1);
  if (slash != std::string::npos) Batch.OptionParam = option;
  Batch.InputOverwrite = option.starts_with('O');
  QueueBatchKeys(ImportOptionKeys(option));
}

// RunDoLine compares these names with Batch.Section exactly, so they must be in upper case with
// their brackets, as SectionName makes them. The two print sections share a handler that tells
// them apart by Batch.Section.
constexpr std::array<BatchSectionCommands, 7> kStandardSections = {{
    {"[PRINT LABELS]", RunPrintSection},
    {"[PRINT PRESORT]", RunPrintSection},
    {"[PRINT PSFORM]", RunPsformSection},
    {"[MAIN]", RunMainSection},
    {"[PRESORT]", RunPresortSection},
    {"[RTX]", RunRtxSection},
    {"[IMPORT]", RunImportSection},
}};

// --- the merge program's sections ---------------------------------------------------------
constexpr std::string_view kMaintToolsList = "X REINDEX X X X X FIND/REPLACE X X X X X X X X X GLOBAL";

void RunMaintSection(const BatchStep& step) {
  const std::string& command = step.Command;
  if (command == "TOOLS") {
    std::string tool = step.Words.size() > 2 ? step.Words[2] : std::string();
    tool = tool.substr(0, tool.find('='));
    std::string keys = "\x08";
    // As in kToolsList, the X words only hold places: REINDEX is 2, FIND/REPLACE 7 and GLOBAL 17.
    // A name that is not listed adds no key here.
    if (const int number = tool.empty() ? 0 : BatchWordNumber(tool, kMaintToolsList); number != 0) {
      keys += static_cast<char>(number);
    }
    if (tool == "REDEFINE") keys += '\x02';
    // AUTODUPE and REDEFINE are not in the list, so their keys are built by hand. DO TOOLS
    // AUTODUPE=3 PRIORITY=1 gives 8, 16, 1, 3, 2, 1: the menu path, then the dupe number, a
    // priority other than 0, and no CODE. A dupe value that does not start with 1 to 9 counts as
    // 1.
    if (tool == "AUTODUPE") {
      keys += "\x10\x01";
      const std::string dupe = BatchParameterValue(step, "AUTODUPE", "0");
      const char digit = dupe.empty() ? '0' : dupe[0];
      keys += digit >= '1' && digit <= '9' ? static_cast<char>(digit - '0') : '\x01';
      keys += BatchParameterValue(step, "PRIORITY", "0") != "0" ? '\x02' : '\x01';
      keys += BatchParameterValue(step, "CODE", "N") != "N" ? '\x02' : '\x01';
    }
    QueueBatchKeys(keys);
  } else if (command == "REBUILD" || command == "REDEFINE") {
    QueueKeyBytes({0x08, 0x02});
  } else if (command == "EXIT") {
    QueueKeyBytes({0x0A});
  }
}

void RunRebuildSection(const BatchStep& step) {
  if (step.Command == "REDEFINE") QueueKeyBytes({0x03});
}

// EXPORT=name names the output file: the line is read again with OUTFILE
// in place of the first EXPORT when it names no OUTFILE itself.
void RunExportSection(const BatchStep& step) {
  if (step.Command == "EXPORT") {
    Batch.OutputName = "BTEXP";
    BatchStep named = step;
    // DO EXPORT=NAMES.TXT HEAD=Y is read again as DO OUTFILE=NAMES.TXT HEAD=Y. A bare DO EXPORT
    // becomes an OUTFILE without a value, which leads to a numbered BTEXP name. Only the output
    // file comes from this second reading; the other parameters still come from `step`.
    if (!KeywordValue(step, "OUTFILE")) {
      std::string line = step.Line;
      if (const std::size_t at = line.find("EXPORT"); at != std::string::npos) line.replace(at, 6, "OUTFILE");
      named = ParseBatchStep(line);
    }
    SetBatchOutfile(named);
    // The layout comes from an earlier DO LAYOUT, so a script has to put that line before its
    // EXPORT.
    Batch.LayoutInUse = Batch.ExportLayout;
    Batch.HeadParam = ParameterChar(step, "HEAD", 'N') == 'Y';
    // NormalizeBatchLine turns an unquoted comma into a blank, so DELIM=, has no value and falls
    // back to the comma all the same. In the merge program, DELIM=<124> gives "|".
    Batch.DelimParam = ParameterChar(step, "DELIM", ',');
    Batch.LookParam = ParameterChar(step, "LOOK", 'N');
    Batch.MasksParam = ParameterChar(step, "MASKS", 'Y');
    ReadSelectAndRange(step);
    Batch.SortParam = BatchParameterValue(step, "SORT", "0");
    QueueKeyBytes({0x02});
  } else if (step.Command == "LAYOUT") {
    Batch.ExportLayout = BatchParameterValue(step, "LAYOUT", "BTLAYOUT");
    QueueKeyBytes({0x07});
  }
}

constexpr std::array<BatchSectionCommands, 3> kMergeSections = {{
    {"[MAINT]", RunMaintSection},
    {"[REBUILD]", RunRebuildSection},
    {"[EXPORT]", RunExportSection},
}};

// PAUSE and DELAY work in any section and never reach its handler. SELECT and RANGE are stored
// first and then passed on as well, because RunPresortSection reads a RANGE given on a SELECT
// line. A section that is not in the table does nothing more with the step.
void RunDoLine(const BatchStep& step) {
  if (step.Command == "PAUSE") {
    RunPause(step);
  } else if (step.Command == "DELAY") {
    RunDelay(step);
  } else {
    if (step.Command == "SELECT") Batch.SelectParam = BatchParameterValue(step, "SELECT", "0");
    if (step.Command == "RANGE") Batch.RangeParam = BatchParameterValue(step, "RANGE", "ALL");
    const auto sections = BatchScript.Profile.sections.empty() ? StandardBatchSections() : BatchScript.Profile.sections;
    for (const BatchSectionCommands& section : sections) {
      if (section.Section == Batch.Section) {
        section.Run(step);
        break;
      }
    }
  }
}

// --- the script name prompt -------------------------------------------------------------
constexpr std::string_view kScriptPromptText = "Enter Batch Script Filename: ";
constexpr std::string_view kScriptHelpName = "BATCH FILE";
constexpr int kScriptNameWidth = 40;
constexpr int kAnyCharacterClass = 1;

// A hook, when one is set, replaces the prompt on the screen and decides for itself whether the
// name is accepted. Otherwise only Return and F2 accept; any other end key drops the request.
std::string AskScriptName(bool& accepted) {
  if (BatchScript.BatchPromptHook != nullptr) {
    return BatchScript.BatchPromptHook(kScriptHelpName, kScriptPromptText, kBatchScriptFile, kScriptNameWidth,
                                       accepted);
  }
  std::uint8_t end_key = 0;
  std::string name = PromptLine(kScriptHelpName, kScriptPromptText, kBatchScriptFile, kScriptNameWidth,
                                kAnyCharacterClass, end_key);
  accepted = end_key == kKeyReturn || end_key == kKeyF2;
  return name;
}

}  // namespace

// --- the unit ---------------------------------------------------------------------------

std::span<const BatchSectionCommands> StandardBatchSections() { return kStandardSections; }

std::span<const BatchSectionCommands> MergeBatchSections() { return kMergeSections; }

// Brings the unit back to its starting state: no script, default parameters, no queued keys. An
// empty section table in the setup means the standard one.
void InitBatchUnit(const BatchProgramSetup& setup) {
  CloseScript();
  Batch = BatchParameters{};
  RunFlags.BatchRunActive = false;
  BatchScript.BatchEndReason = BatchEnd::Running;
  ClearBatchKeys();
  BatchScript.ReportMissingSections = true;
  BatchScript.Profile.main_menu = setup.MainMenuProgram;
  BatchScript.Profile.merge_program = setup.MergeProgram;
  BatchScript.Row1Saved = false;
  BatchScript.Profile.statement_list = std::string(setup.StatementList);
  BatchScript.Profile.sections = setup.Sections.empty() ? StandardBatchSections() : setup.Sections;
  BatchScript.BatchVariableNames = std::string(setup.VariableNames);
  BatchScript.BatchVariableDefaults = std::string(setup.VariableDefaults);
  // The table gets one slot per variable name, up to the limit, and its size is the bound that
  // BatchVariableText and SetBatchVariables check against. Names past the limit therefore have no
  // effect.
  BatchScript.Variables.assign(static_cast<std::size_t>(std::min(WordCount(BatchScript.BatchVariableNames), kMostBatchVariables)),
                   {});
  BatchScript.Script.section_line = 0;
}

bool BatchScriptOpen() { return BatchScript.Script.open; }

void ShowBatchModeMark() {
  WriteStringAt(kMarkColumn, kMarkRow, 14, 1, CenterString(kBatchModeText, kMarkWidth, '\xF0'));
}

void CoverBatchModeMark() { WriteStringAt(kMarkColumn, kMarkRow, 15, 1, std::string(kMarkWidth, '\xCD')); }

namespace {

// The merge program keeps row 1 as it found it.
void SaveRowOne() {
  // Has to run before ShowBatchModeMark, or the saved row would already contain the mark and
  // restoring it would bring the mark back.
  if (!BatchScript.Profile.merge_program) return;
  BatchScript.SavedRow1 = SaveScreenRow(kMarkRow);
  BatchScript.Row1Saved = true;
}

void CoverOrRestoreMark() {
  // BatchError can arrive before a row was ever saved, for example when the first script is
  // refused on opening. Row1Saved then keeps an unset row from being written to the screen.
  if (BatchScript.Profile.merge_program && BatchScript.Row1Saved) {
    RestoreScreenRow(kMarkRow, BatchScript.SavedRow1);
  } else {
    CoverBatchModeMark();
  }
}

ScriptOpening StartBatchModeFor() {
  const ScriptOpening opening = OpenScriptFile();
  switch (opening) {
    case ScriptOpening::Opened:
      RunFlags.BatchRunActive = true;
      BatchScript.BatchEndReason = BatchEnd::Running;
      // Values are emptied but the slots stay, so each run starts without the variables of the one
      // before.
      std::fill(BatchScript.Variables.begin(), BatchScript.Variables.end(), std::string());
      SaveRowOne();
      ShowBatchModeMark();
      break;
    case ScriptOpening::Missing:
      RunFlags.BatchRunActive = false;
      SaveRowOne();
      CoverOrRestoreMark();
      break;
    case ScriptOpening::Refused:
      break;  // the script error has ended batch mode
  }
  return opening;
}

// `file` (upper case) is copied over ORVNDA.SCP; message 190 when it
// cannot be read.
[[nodiscard]] bool BecomeTheScript(const std::string& file) {
  std::string bytes;
  if (file.empty() || ReadWholeDosFile(file, bytes) != kDosOk) {
    ShowMessage(kBatchFileMessage, file + " Not Found");
    return false;
  }
  // The new text has been read in full by now, so a file that cannot be read leaves the script in
  // use as it was.
  CloseScript();
  if (WriteWholeDosFile(kBatchScriptFile, bytes) != kDosOk) RunError(kRunErrorDiskWrite);
  // The text is kept so that ScriptIsInTheRun can recognise this script later in the run, whatever
  // name it is loaded under.
  BatchScript.RunScripts.push_back(std::move(bytes));
  return true;
}

// Whether `file` (upper case) is a script this run already holds: the
// script itself under any of its names, the text the script now has (a
// copy of it, or the file it was loaded from), or one loaded before in
// this run. A file that cannot be read is left to the load to report.
[[nodiscard]] bool ScriptIsInTheRun(const std::string& file) {
  // Text is compared as well as names, because loading overwrites the script file. When A.SCP has
  // been loaded and then loads B.SCP, a DO LOAD=A.SCP in B finds A's text in RunScripts and is
  // refused, so two scripts cannot load each other for ever. Two different files with equal text
  // count as one script.
  if (IsTheScriptFile(file)) return true;
  std::string bytes;
  if (file.empty() || ReadWholeDosFile(file, bytes) != kDosOk) return false;
  std::string running;
  if (ReadWholeDosFile(kBatchScriptFile, running) == kDosOk && running == bytes) return true;
  return std::find(BatchScript.RunScripts.begin(), BatchScript.RunScripts.end(), bytes) != BatchScript.RunScripts.end();
}

// DO LOAD=file: the file becomes the script and runs from its [MAIN]
// section, unless it is one the run already holds.
void LoadScriptOfStep(std::string_view name) {
  std::string file = UpperCase(name);
  Trim(file);
  if (ScriptIsInTheRun(file)) {
    BatchError(true, file + std::string(kScriptRepeatText));
    return;
  }
  LoadBatchScript(file, "[MAIN]");
}

// The operator's F10 waiting in the keyboard buffer: taken, and true. Other
// keys stay where they are.
[[nodiscard]] bool TakeWaitingF10() {
  KeyStroke key;
  if (!PeekKeyStroke(key) || key.ascii != 0 || key.scan != kKeyF10) return false;
  return ReadKeyStroke(key);
}

// A script run starts afresh at `section`.
void StartScriptAt(std::string_view section) {
  ListDirectory.DirHeader.ScriptLine = 0;
  ListDirectory.DirHeader.SectionLine = 0;
  // A missing script still goes on to FindBatchSection, which tries the file again and reports it
  // where the program wants that. A refused one has already had its message.
  if (StartBatchModeFor() != ScriptOpening::Refused) FindBatchSection(section);
}

}  // namespace

void StartBatchMode() { (void)StartBatchModeFor(); }

// The search runs forward from the cursor, and only a newly opened script is searched from its
// top. In a script already open, a section that lies above the present line is not found.
void FindBatchSection(std::string_view section) {
  const std::string name = SectionName(section);
  if (!BatchScript.Script.open) {
    const ScriptOpening opening = OpenScriptFile();
    if (opening == ScriptOpening::Refused) return;
    if (opening == ScriptOpening::Missing) {
      RunFlags.BatchRunActive = false;
      if (BatchScript.Profile.merge_program) {
        Batch.BatchLineNumber = 0;
      } else if (BatchScript.ReportMissingSections) {
        BatchError(false, std::string(kBatchScriptFile) + " Not Found");
      }
      return;
    }
  }
  std::string line;
  while (ReadScriptLine(line)) {
    std::string text = UpperCase(line);
    // The merge program wants the header to fill the line exactly; in the others blanks around it
    // do not matter.
    if (!BatchScript.Profile.merge_program) Trim(text);
    if (text != name) continue;
    RunFlags.BatchRunActive = true;
    BatchScript.BatchEndReason = BatchEnd::Running;
    Batch.Section = name;
    // Each section starts with these defaults, so a selection made by DO SELECT or DO RANGE in one
    // section does not carry over into the next.
    Batch.SelectParam = "0";
    Batch.RangeParam = "ALL";
    // The header's line number is the base that RememberSectionLine and SkipSectionLines count
    // from.
    BatchScript.Script.section_line = Batch.BatchLineNumber;
    return;
  }
  // The end of the script was reached without a match. The run is over in either case; the merge
  // program ends quietly, and the others report it when ReportMissingSections is set.
  StopBatchRun(BatchEnd::SectionEnd);
  if (BatchScript.Profile.merge_program) {
    Batch.BatchLineNumber = 0;
    return;
  }
  if (BatchScript.ReportMissingSections) BatchError(false, name + " Not Found");
}

// One call carries out at most one DO line. Afterwards the caller must look at
// RunFlags.BatchRunActive, since the step may have cancelled, failed or run off the end of its
// section.
void NextBatchStep() {
  // F10 from the operator ends the run at any step, so a script that loops
  // can always be stopped.
  if (RunFlags.BatchRunActive && TakeWaitingF10()) {
    CancelBatchMode();
    return;
  }
  if (!BatchScript.Script.open) {
    if (OpenScriptFile() != ScriptOpening::Opened) {
      RunFlags.BatchRunActive = false;
      return;
    }
    RunFlags.BatchRunActive = true;
  }
  // Keys the last step queued but the program did not use must not run ahead of those of the next
  // step.
  ClearBatchKeys();
  std::string line;
  while (ReadScriptLine(line)) {
    std::string start = line;
    TrimLeft(start);
    // The next section's header ends this one, even when it is indented.
    if (start.starts_with('[')) break;
    const BatchStep step = ParseBatchStep(line);
    if (step.Words.empty()) continue;
    // SET lines take effect at once and reading goes on, so several may stand before a DO. A line
    // that starts with any other word is passed over.
    if (step.Words[0] == "SET") {
      SetBatchVariables(step);
    } else if (step.Words[0] == "DO") {
      // The step may have closed this script or put another in its place, so nothing more is read
      // here; the next call goes on from wherever the cursor then is.
      RunDoLine(step);
      return;
    }
  }
  StopBatchRun(BatchEnd::SectionEnd);
}

void BatchError(bool with_line_number, std::string_view text) {
  std::string shown(text);
  // The number has to go into the text now, because it is reset to zero before the message is
  // shown.
  if (with_line_number) shown = "Line #" + IntToStrWidth(Batch.BatchLineNumber, 3) + ": " + shown;
  StopBatchRun(BatchEnd::Error);
  ClearHeaderScriptState();
  Batch.BatchLineNumber = 0;
  // The mark goes first, so the message is read with batch mode over.
  CoverOrRestoreMark();
  ShowMessage(kBatchScriptErrorMessage, Cut(std::move(shown), kMessageParameterLength));
}

// Ends the run at the operator's wish and so shows no message. The reason Cancelled also keeps
// NextSectionStep from reporting a normal end.
void CancelBatchMode() {
  StopBatchRun(BatchEnd::Cancelled);
  ClearHeaderScriptState();
  CoverBatchModeMark();
  Batch.BatchLineNumber = 0;
}

// Unlike StopBatchRun, this leaves the end reason as it is, and like it the header fields, so a
// position stored there remains for StartMainScript to resume from.
void EndBatchMode() {
  CloseScript();
  RunFlags.BatchRunActive = false;
  ClearBatchKeys();
}

void LoadBatchScript(std::string_view name, std::string_view section) {
  std::string file = UpperCase(name);
  Trim(file);
  // ORVNDA.SCP named directly needs no copying over itself. When another file cannot be read,
  // BecomeTheScript has shown the message and nothing is restarted. Scripts the run already holds
  // are not turned away here; that is the work of LoadScriptOfStep.
  if (!IsTheScriptFile(file) && !BecomeTheScript(file)) return;
  StartScriptAt(section);
}

void PromptBatchScript(std::string_view section) {
  // The request is no script yet: prompts ask the operator, not the queue.
  RunFlags.BatchRunActive = false;
  bool accepted = false;
  std::string name = AskScriptName(accepted);
  RunFlags.BatchRunActive = false;  // Alt-F3 again at the prompt asks for nothing more
  if (!accepted) return;
  name = UpperCase(name);
  Trim(name);
  // A request from the operator begins a new run, so scripts loaded earlier may be loaded again.
  BatchScript.RunScripts.clear();
  if (!IsTheScriptFile(name)) {
    LoadBatchScript(name, section);
    return;
  }
  if (!DosFileExists(kBatchScriptFile)) {
    ShowMessage(kBatchFileMessage, std::string(kBatchScriptFile) + " Not Found");
    return;
  }
  StartScriptAt(section);
}

// The run flag set while no script is open is the sign of a request, and it brings up the prompt.
// After that, only a flag that is set together with an open script counts as a run.
bool CheckBatchRequest(std::string_view section) {
  if (RunFlags.BatchRunActive && !BatchScript.Script.open) PromptBatchScript(section);
  return RunFlags.BatchRunActive && BatchScript.Script.open;
}

// --- steps as the programs take them -------------------------------------------------

void StartMainScript(std::string_view argument) {
  const std::string named = UpperCase(argument);
  bool loaded = false;
  BatchScript.RunScripts.clear();
  // Three sources are tried in order: an argument that contains ".SCP", then AUTO.SCP, then a
  // script still marked active in the header. An argument without ".SCP" is ignored.
  if (named.find(".SCP") != std::string::npos) {
    LoadBatchScript(named, "[MAIN]");
    loaded = true;
  } else if (ListDirectory.DirHeader.ScriptActive == 0 && DosFileExists(kAutoScriptFile)) {
    // AUTO.SCP goes once it has become the script, so it runs once; it
    // never replaces a script that is running across a hand-over.
    if (BecomeTheScript(std::string(kAutoScriptFile))) {
      (void)DeleteDosFile(kAutoScriptFile);
      StartScriptAt("[MAIN]");
    }
    loaded = true;
  }
  if (loaded) {
    ListDirectory.DirHeader.ScriptActive = RunFlags.BatchRunActive ? 1 : 0;
  } else if (ListDirectory.DirHeader.ScriptActive != 0) {
    FindBatchSection("[MAIN]");
    if (RunFlags.BatchRunActive) SkipBatchLinesTo(ListDirectory.DirHeader.ScriptLine);
    ListDirectory.DirHeader.ScriptActive = RunFlags.BatchRunActive ? 1 : 0;
  }
  ListDirectory.DirHeader.ScriptLine = static_cast<std::uint8_t>(RunFlags.BatchRunActive ? Batch.BatchLineNumber : 0);
}

// The position goes into the header after each step, so that StartMainScript can continue from it.
// A result of 0 means the run is over; for [MAIN] its normal end brings no message.
int NextMainStep() {
  NextBatchStep();
  ListDirectory.DirHeader.ScriptActive = RunFlags.BatchRunActive ? 1 : 0;
  ListDirectory.DirHeader.ScriptLine = static_cast<std::uint8_t>(RunFlags.BatchRunActive ? Batch.BatchLineNumber : 0);
  if (!RunFlags.BatchRunActive) {
    CoverBatchModeMark();
    return 0;
  }
  return NextBatchKey();
}

int NextSectionStep() {
  NextBatchStep();
  if (!RunFlags.BatchRunActive) {
    // Only a section that ran to its end is reported here. After an error the operator has already
    // had a message, and after a cancel none is wanted.
    if (BatchScript.BatchEndReason == BatchEnd::SectionEnd) BatchError(false, kNormalEndOfBatchText);
    return 0;
  }
  return NextBatchKey();
}

void RememberSectionLine() {
  ListDirectory.DirHeader.SectionLine =
      static_cast<std::uint8_t>(std::clamp(Batch.BatchLineNumber - BatchScript.Script.section_line, 0, kMostScriptLines));
}

void SkipSectionLines() {
  SkipBatchLinesTo(BatchScript.Script.section_line + ListDirectory.DirHeader.SectionLine);
  ListDirectory.DirHeader.SectionLine = 0;
}

void SkipBatchLinesTo(int line) {
  std::string ignored;
  // Moves forward only: a target at or before the present line does nothing, and one past the end
  // stops at the last line.
  while (Batch.BatchLineNumber < line && ReadScriptLine(ignored)) {
  }
}

// --- lines, parameters, variables ------------------------------------------------------

std::string NormalizeBatchLine(std::string_view line) {
  // Quoted text is put in upper case as well, since this comes before the quotes are looked at;
  // the quotes protect only blanks, commas, tabs and the blanks around "=" and "/".
  std::string text = UpperCase(line);
  std::string out;
  bool quoted = false;
  bool after_joiner = false;  // blanks after "=" or "/" go
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      after_joiner = false;
      out += c;
      continue;
    }
    if (quoted) {
      out += c;
      continue;
    }
    if (c == ',' || c == '\t') c = ' ';
    if (c == ' ') {
      if (!after_joiner) out += c;
      continue;
    }
    // Blanks before the joiner are taken back out of the result, and those after it are skipped by
    // the flag. So OUTFILE = NAMES.TXT / O becomes OUTFILE=NAMES.TXT/O and stays one word.
    if (c == '=' || c == '/') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      after_joiner = true;
    } else {
      after_joiner = false;
    }
    out += c;
  }
  return out;
}

BatchStep ParseBatchStep(std::string_view line) {
  BatchStep step;
  step.Line = NormalizeBatchLine(line);
  std::string word;
  bool quoted = false;
  for (char c : step.Line) {
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) {
      // Blanks may still stand in runs after normalizing, so empty words are dropped here. Quotes
      // remain part of the word and come off later in WordValue.
      if (!word.empty()) step.Words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) step.Words.push_back(std::move(word));
  // For DO PRESEL=TEXT the command is PRESEL. A line of a single word has an empty command, which
  // matches no handler.
  if (step.Words.size() > 1) step.Command = step.Words[1].substr(0, step.Words[1].find('='));
  return step;
}

std::string BatchParameterValue(const BatchStep& step, std::string_view keyword, std::string_view fallback) {
  std::optional<std::string> value = KeywordValue(step, keyword);
  // Codes in brackets are read only by the merge program; elsewhere "<124>" is ordinary text. The
  // size test leaves out "<>", which has nothing to decode.
  if (value && BatchScript.Profile.merge_program && value->size() > 2 && value->front() == '<' && value->back() == '>') {
    return CharacterOfCode(*value, fallback);
  }
  // Only a value from the script is cut to length; the fallback comes back whole.
  return value ? Cut(std::move(*value), kBatchValueLength) : std::string(fallback);
}

int BatchWordNumber(std::string_view value, std::string_view list) {
  // The value is looked for as text within the list, so part of a word stands for that word: LOW
  // in "CORRECT LOWEST NEITHER" gives 2. A value that does not occur gives 0.
  const int at = PosFrom(value, list, 1);
  return at == 0 ? 0 : WordIndexAt(list, at);
}

std::string BatchVariableText(int n) {
  // Variables are numbered from 1. A number outside the table gives an empty text, which
  // BatchVariableIsYes reads as no.
  if (n < 1 || static_cast<std::size_t>(n) > BatchScript.Variables.size()) return {};
  return BatchScript.Variables[static_cast<std::size_t>(n) - 1];
}

bool BatchVariableIsYes(int n) {
  const std::string value = BatchVariableText(n);
  return value == "Y" || value == "T";
}

void SetBatchVariables(const BatchStep& step) {
  for (std::size_t i = 1; i < step.Words.size(); ++i) {
    const std::string& word = step.Words[i];
    const std::size_t equals = word.find('=');
    const int n = BatchWordNumber(word.substr(0, equals), BatchScript.BatchVariableNames);
    if (n < 1 || static_cast<std::size_t>(n) > BatchScript.Variables.size()) continue;
    std::string value = equals == std::string::npos ? std::string() : WordValue(word, equals + 1);
    // A variable named without a value takes the default at its own place, so the lists of names
    // and defaults must keep the same order.
    if (value.empty()) value = WordN(BatchScript.BatchVariableDefaults, n);
    BatchScript.Variables[static_cast<std::size_t>(n) - 1] = Cut(std::move(value), kBatchValueLength);
  }
}

// --- output files ------------------------------------------------------------------------

void SetBatchOutfile(const BatchStep& step) {
  // All three are reset first, so an overwrite or numbering choice from an earlier step does not
  // carry over.
  Batch.OutputFile.clear();
  Batch.NumberedOutput = false;
  Batch.OverwriteOutput = false;
  // The name is read uncut, unlike other parameters, so one that is too long is refused below;
  // shortened, it could point to a different file.
  if (std::optional<std::string> outfile = KeywordValue(step, "OUTFILE")) {
    std::string name = std::move(*outfile);
    char option = 0;
    if (const std::size_t slash = name.find('/'); slash != std::string::npos) {
      if (slash + 1 < name.size()) option = UpCaseChar(name[slash + 1]);
      name.resize(slash);
    }
    if (name.size() > kOutputFileLength) {
      BatchError(true, kOutputNameTooLongText);
      return;
    }
    Batch.NumberPattern.clear();
    if (name.find('+') != std::string::npos) {
      Batch.NumberedOutput = true;
      // The pattern keeps a "+" at each digit's place and blanks elsewhere, position by position
      // with the name. LIST++.TXT/O gives the name LIST00.TXT, digits at places 4 and 5 counted
      // from 0, and overwriting switched on.
      Batch.NumberPattern = name;
      for (char& c : Batch.NumberPattern) c = c == '+' ? '+' : ' ';
      std::replace(name.begin(), name.end(), '+', '0');
    }
    Batch.OutputFile = name;
    Batch.OverwriteOutput = option == 'O';
    return;
  }
  Batch.NumberedOutput = true;
  const std::string stem = fmt::format("{}{:03d}.", Batch.OutputName, ListDirectory.DirHeader.ActiveList);
  int n = 0;
  while (n < 999 && DosFileExists(fmt::format("{}{:03d}", stem, n))) ++n;
  Batch.OutputFile = fmt::format("{}{:03d}", stem, n);
  // BTLAB007. is nine characters, so nine blanks come first and the three plus signs fall on the
  // digits of the extension.
  Batch.NumberPattern = std::string(stem.size(), ' ') + "+++";
}

bool NextBatchOutputFile() {
  // A fixed name has no successor: true is returned and the name stays as it is.
  if (!Batch.NumberedOutput) return true;
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < Batch.NumberPattern.size() && i < Batch.OutputFile.size(); ++i) {
    if (Batch.NumberPattern[i] == '+') positions.push_back(i);
  }
  if (positions.empty()) return true;
  long number = 0;
  long most = 1;
  // The present number is read from the marked places, and `most` becomes ten to the power of
  // their count. LIST09.TXT with two places gives 9 and 100, so the next name tried is LIST10.TXT,
  // and the count stops at 99 without wrapping to 00.
  for (std::size_t at : positions) {
    const char c = Batch.OutputFile[at];
    number = number * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
    most *= 10;
  }
  // Numbers whose file is already there are passed by: a numbered output
  // never lands on an earlier run's file.
  for (++number; number < most; ++number) {
    long rest = number;
    // Digits are written from the last marked place backwards, so the number keeps its leading
    // zeros and the places need not stand side by side.
    for (auto at = positions.rbegin(); at != positions.rend(); ++at) {
      Batch.OutputFile[*at] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
    if (!DosFileExists(Batch.OutputFile)) return true;
  }
  BatchError(true, kOutputNumbersUsedText);
  return false;
}
