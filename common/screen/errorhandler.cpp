// Exit procedures, run-time errors, the internal error screen and ERROR.HST.
#include "common/screen/errorhandler.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <vector>

#include "common/screen/dates.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "platform/dos.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace {

// The C library's registrations (atexit, the terminate handler, the signal
// handlers) cannot be undone, so whether they were made outlives every reset
// of the unit's state.
bool hooks_installed = false;
// Set from the signal handler while the chain runs there: nothing may wait
// then. Only the handler writes it, so it stays beside the handler.
volatile bool ending_by_signal = false;

[[noreturn]] void EndFromInsideTheChain(int exit_code) {
  RunExitProcedures();
  StopConsole();
  std::fflush(nullptr);
  std::_Exit(exit_code);
}

void OnEndSignal(const EndSignal& info) {
  ending_by_signal = true;
  // An abort after the terminate handler keeps the error that one noted.
  if (info.fault && !(info.aborted && RunTimeError.code != 0)) {
    RunTimeError.code = info.arithmetic ? kRunErrorDivisionByZero
                        : info.aborted  ? kRunErrorUnhandledException
                                        : kRunErrorGeneralProtection;
    RunTimeError.segment = static_cast<std::uint16_t>(info.code_offset >> 16);
    RunTimeError.offset = static_cast<std::uint16_t>(info.code_offset & 0xFFFF);
    RunTimeError.address_set = true;
  }
  RunExitProcedures();
}

void RunChainAtExit() {
  // A late request to stop must not cut the chain short.
  HoldEndSignals();
  RunExitProcedures();
}

// The run-time error of an exception nothing caught: running out of memory
// is heap overflow, anything else an unhandled exception.
int UncaughtExceptionError() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return kRunErrorUnhandledException;
  try {
    std::rethrow_exception(current);
  } catch (const std::bad_alloc&) {
    return kRunErrorHeapOverflow;
  } catch (...) {
    return kRunErrorUnhandledException;
  }
}

// std::terminate (an exception nothing caught, a throw from a noexcept
// routine): the chain runs, the internal error report among it.
[[noreturn]] void OnTerminate() {
  const std::uint32_t at = ProgramCodeOffset(__builtin_return_address(0));
  RunTimeError = RunTimeErrorState{UncaughtExceptionError(), static_cast<std::uint16_t>(at >> 16),
                                   static_cast<std::uint16_t>(at & 0xFFFF), true, {}};
  HoldEndSignals();
  EndFromInsideTheChain(RunTimeError.code);
}

void InstallChainHooks() {
  if (hooks_installed) return;
  hooks_installed = true;
  std::atexit(RunChainAtExit);
  std::set_terminate(OnTerminate);
  CatchEndSignals(OnEndSignal);
}

constexpr int kErrorForeground = 15;  // white
constexpr int kErrorBackground = 4;   // red
constexpr int kErrorFirstRow = 20;

// The text lines as the console window of rows 20 to 25 shows them: long
// lines wrap at column 80, and when more rows are written than the window
// has, the top ones scroll away.
std::vector<std::string> WindowRows(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    std::size_t at = 0;
    do {
      rows.push_back(line.substr(at, kScreenColumns));
      at += kScreenColumns;
    } while (at < line.size());
  }
  constexpr std::size_t kWindowRows = kScreenRows - kErrorFirstRow + 1;
  if (rows.size() > kWindowRows) rows.erase(rows.begin(), rows.end() - kWindowRows);
  return rows;
}

void ShowInternalErrorScreen(const std::string& program_path) {
  ConsoleBeep();
  const std::string blank(kScreenColumns, ' ');
  for (int row = kErrorFirstRow; row <= kScreenRows; ++row) {
    WriteStringAt(1, row, kErrorForeground, kErrorBackground, blank);
  }
  std::string first = "Internal Error # " + std::to_string(RunTimeError.code) + " Has Occurred at Address " +
                      HexAddress(RunTimeError.segment, RunTimeError.offset);
  if (!program_path.empty()) first += " In Program " + program_path;
  const std::vector<std::string> lines = {
      first,
      "                 You Will Not Be Able To Continue Processing.",
      "                 Make Note of Error # and Address And Function.",
      // A known cause stands where the operator is asked to note what led
      // to the error.
      RunTimeError.cause.empty() ? std::string("      Make Note as thoroughly as possible Of Any Activities Preceding Error")
                                 : CenterString(RunTimeError.cause.substr(0, kScreenColumns), kScreenColumns, ' '),
      "                        Press Return To Exit Orvenda ",
  };
  int row = kErrorFirstRow;
  for (const std::string& text : WindowRows(lines)) {
    WriteStringAt(1, row++, kErrorForeground, kErrorBackground, text);
  }
}

void ClearAboveStatusRow() {
  const std::string blank(kScreenColumns, ' ');
  for (int row = 1; row < kScreenRows; ++row) WriteStringAt(1, row, kErrorForeground, 0, blank);
}

}  // namespace

// --- the operator at an end ------------------------------------------------------

bool OperatorCanAnswer() { return !RunFlags.BatchRunActive && !ending_by_signal && !ConsoleIsHeadless(); }

void WaitForOperatorKey(bool return_only) {
  if (!OperatorCanAnswer()) return;
  RenderScreen();
  while (WaitForConsoleInput(-1)) {
    KeyStroke key;
    while (ReadKeyStroke(key)) {
      if (!return_only || key.ascii == '\r') return;
    }
  }
}

// --- the exit procedure chain --------------------------------------------------

void RegisterExitProcedure(ExitProcedure procedure) {
  InstallChainHooks();
  if (!procedure) return;
  for (std::size_t i = 0; i < ExitChain.Length; ++i) {
    if (ExitChain.Procedures[i] == procedure) return;
  }
  if (ExitChain.Length == kMaxExitProcedures) {
    std::fputs("orvenda: too many exit procedures\n", stderr);
    return;
  }
  ExitChain.Procedures[ExitChain.Length++] = procedure;
}

void ResetExitChain() { ExitChain = ExitChainState{}; }

void UnregisterExitProcedure(ExitProcedure procedure) {
  for (std::size_t i = 0; i < ExitChain.Length; ++i) {
    if (ExitChain.Procedures[i] != procedure) continue;
    for (std::size_t j = i + 1; j < ExitChain.Length; ++j) ExitChain.Procedures[j - 1] = ExitChain.Procedures[j];
    --ExitChain.Length;
    return;
  }
}

void RunExitProcedures() {
  const bool outermost = !ExitChain.Running;
  ExitChain.Running = true;
  while (ExitChain.Length > 0) {
    // Off the chain before it runs: each procedure runs once, even when it
    // ends the program itself.
    const ExitProcedure procedure = ExitChain.Procedures[--ExitChain.Length];
    procedure();
  }
  if (outermost) ExitChain.Running = false;
}

void EndProgram(int exit_code) {
  if (ExitChain.Running) EndFromInsideTheChain(exit_code);
  std::exit(exit_code);
}

// --- run-time errors -------------------------------------------------------------

void RunErrorAt(int code, std::uint16_t segment, std::uint16_t offset) {
  RunTimeError = RunTimeErrorState{code, segment, offset, true, {}};
  EndProgram(code);
}

void RunError(int code) {
  const std::uint32_t at = ProgramCodeOffset(__builtin_return_address(0));
  RunErrorAt(code, static_cast<std::uint16_t>(at >> 16), static_cast<std::uint16_t>(at & 0xFFFF));
}

void RunErrorBecause(int code, std::string_view cause) {
  const std::uint32_t at = ProgramCodeOffset(__builtin_return_address(0));
  RunTimeError = RunTimeErrorState{code, static_cast<std::uint16_t>(at >> 16), static_cast<std::uint16_t>(at & 0xFFFF),
                                   true, std::string(cause)};
  EndProgram(code);
}

// --- the internal error report --------------------------------------------------

void InstallErrorHandler() {
  Windows.HelpTopicName.clear();
  RegisterExitProcedure(ReportInternalError);
}

void ReportInternalError() {
  std::string program_path = RunningProgramPath();
  if (program_path.size() > 40) program_path.resize(40);
  if (RunTimeError.code != 0) {
    ShowInternalErrorScreen(program_path);
    if (OperatorCanAnswer()) {
      WaitForOperatorKey(true);
      ClearAboveStatusRow();
    }
    // Unanswered, the report stays on the screen the run leaves behind.
    RenderScreen();
    // A failing write ends the report: there is no second one.
    (void)AppendErrorHistory();
  }
  RunTimeError.address_set = false;
  RunTimeError.cause.clear();
}

int AppendErrorHistory() {
  const int error = AppendErrorHistoryLine(
      InternalErrorHistoryLine(RunTimeError.code, RunTimeError.segment, RunTimeError.offset, RunningProgramPath(),
                               Windows.HelpTopicName, TodayText(false), CurrentTimeString()));
  if (error != 0 || RunTimeError.cause.empty()) return error;
  // The cause the program knew goes on the line below: the version and the text.
  return AppendErrorHistoryLine(std::string(kProgramVersionText) + "  " + RunTimeError.cause);
}

std::string InternalErrorHistoryLine(int code, std::uint16_t segment, std::uint16_t offset,
                                     std::string_view program_path, std::string_view help_topic,
                                     std::string_view date_text, std::string_view time_text) {
  std::string line = std::string(kProgramVersionText) + " " + std::to_string(code) + " " +
                     HexAddress(segment, offset) + " " + std::string(program_path) + " " + std::string(help_topic) +
                     " " + std::string(date_text) + " " + std::string(time_text);
  if (line.size() > 255) line.resize(255);
  return line;
}

int AppendErrorHistoryLine(std::string_view line) {
  std::string bytes(line);
  bytes += "\r\n";
  return AppendDosFile(kErrorHistoryFile, bytes);
}

std::string HexAddress(std::uint16_t segment, std::uint16_t offset) {
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
  return text;
}

std::string RunningProgramPath() {
  const std::string host = ProgramHostPath();
  const std::string dos = HostToDosPath(host);
  return dos.empty() ? host : dos;
}
