// The exit procedure chain, run-time errors, the internal error screen and
// the error history file ERROR.HST.
//
// Units register exit procedures at start-up; at every end of the program
// (return from main, std::exit, EndProgram, a run-time error, SIGTERM,
// SIGINT, SIGHUP, a processor fault, an abort, an exception nothing caught
// or std::terminate; running out of memory is heap overflow 203) they run
// once each, the last
// registered first. The internal error report is registered first by
// InstallErrorHandler, so it runs after all the others.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The version text of the build, first on every ERROR.HST line.
inline constexpr std::string_view kProgramVersionText = "7.35d";
// The error history file, in the current directory.
inline constexpr std::string_view kErrorHistoryFile = "ERROR.HST";

// Run-time error codes the suite raises itself.
enum RunTimeErrorCode : int {
  kRunErrorDiskRead = 100,
  kRunErrorDiskWrite = 101,
  kRunErrorDivisionByZero = 200,
  kRunErrorRangeCheck = 201,
  kRunErrorHeapOverflow = 203,
  kRunErrorInvalidPointer = 204,
  kRunErrorGeneralProtection = 216,
  // An exception nothing caught, std::terminate or an abort.
  kRunErrorUnhandledException = 217,
};

// --- the exit procedure chain --------------------------------------------------
using ExitProcedure = void (*)();
// A fixed table, so that the chain can run from a signal handler without
// taking memory.
inline constexpr std::size_t kMaxExitProcedures = 128;
struct ExitChainState {
  std::array<ExitProcedure, kMaxExitProcedures> Procedures{};
  std::size_t Length = 0;
  // Set while the chain runs: an end asked for from inside an exit procedure
  // finishes the chain itself (std::exit must not be entered twice).
  bool Running = false;
};
inline ExitChainState ExitChain;
// Drops every procedure of the chain without running it (tests).
void ResetExitChain();
// Adds a procedure to the chain; it runs before every procedure registered
// earlier. A procedure already in the chain is not added twice.
void RegisterExitProcedure(ExitProcedure procedure);
// Takes a procedure off the chain (it then does not run).
void UnregisterExitProcedure(ExitProcedure procedure);
// Runs and removes every procedure of the chain, the last registered first.
// A procedure that registers another one gets it run too.
void RunExitProcedures();
// Ends the program with `exit_code` after the chain has run.
[[noreturn]] void EndProgram(int exit_code);

// --- run-time errors -------------------------------------------------------------
// The error that is ending the program: its code (0 for a normal end) and
// the address of the failing code, as segment and offset.
struct RunTimeErrorState {
  int code = 0;
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  bool address_set = false;
  // What the program knew of the cause ("QV-CMPTR.SCR Is Empty"): shown on
  // the error screen and written to ERROR.HST below the error's line.
  std::string cause;
};
inline RunTimeErrorState RunTimeError;

// Ends the program with run-time error `code` at the caller's address: the
// chain runs (the internal error report among it) and the exit code is
// `code`.
[[noreturn]] void RunError(int code);
[[noreturn]] void RunErrorAt(int code, std::uint16_t segment, std::uint16_t offset);
// RunError with the cause the program found, naming the file and what is
// wrong with it.
[[noreturn]] void RunErrorBecause(int code, std::string_view cause);

// --- the operator at an end -------------------------------------------------------
// Nobody answers in a batch run, without a terminal, or while the chain runs
// from a signal handler (nothing may wait there).
[[nodiscard]] bool OperatorCanAnswer();
// The wait of the screens that end a program (internal error, list access
// error, insufficient memory): the screen drawn, then Return (any key when
// `return_only` is false); other keys are read and dropped. Returns at once
// when nobody can answer.
void WaitForOperatorKey(bool return_only);

// --- the internal error report --------------------------------------------------
// Start-up: clears the current help topic name, chains ReportInternalError
// and catches the end signals, so their exit procedures run too.
void InstallErrorHandler();
// Exit procedure: after a run-time error, the red internal error screen on
// rows 20 to 25 (waiting for Return unless a batch script runs or there is
// no terminal), then the ERROR.HST line. A normal end shows and writes
// nothing.
void ReportInternalError();
// Appends the internal-error line of the current error to ERROR.HST.
[[nodiscard]] int AppendErrorHistory();
// The internal-error line (no CR LF), cut to 255 characters.
[[nodiscard]] std::string InternalErrorHistoryLine(int code, std::uint16_t segment, std::uint16_t offset,
                                                   std::string_view program_path, std::string_view help_topic,
                                                   std::string_view date_text, std::string_view time_text);
// Appends one line and CR LF to ERROR.HST, creating the file when missing;
// the DOS error of the write (every writer of the file goes through here).
[[nodiscard]] int AppendErrorHistoryLine(std::string_view line);
// "1A2B:0034": four upper-case hexadecimal digits each.
[[nodiscard]] std::string HexAddress(std::uint16_t segment, std::uint16_t offset);
// The running program as DOS names it: its DOS path when it lies on a
// drive, else its host path.
[[nodiscard]] std::string RunningProgramPath();
