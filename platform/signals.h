// The signals that end a program: the operator's or the system's request to
// stop (SIGTERM, SIGINT, SIGHUP), the faults of the processor (SIGFPE,
// SIGSEGV, SIGBUS, SIGILL), the run-time errors of the PC, and an abort
// (SIGABRT: std::abort, a failed assertion, the C++ library giving up). One handler of
// the suite sees each, once; then the signal goes on to the handler that was
// there before (the terminal's restore, a sanitizer) or its default action,
// so the process still ends by the signal.
#pragma once

#include <cstdint>

struct EndSignal {
  int signal = 0;
  bool fault = false;               // a processor fault rather than a request to stop
  bool arithmetic = false;          // SIGFPE
  bool aborted = false;             // SIGABRT
  std::uint32_t code_offset = 0;    // ProgramCodeOffset of the faulting instruction
};

// Installs `on_end` for the end signals (signals already ignored, as under
// nohup, stay ignored). The handler runs with every end signal held back; a
// second end signal while it runs, or a fault inside it, ends the process at
// once. Calling it again replaces the handler.
void CatchEndSignals(void (*on_end)(const EndSignal&));
// Holds the end signals back in this thread from now on: a program ending
// normally finishes its exit procedures before a late signal can end it.
void HoldEndSignals();
