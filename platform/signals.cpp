// The end signals handed to one handler of the suite.
#include "platform/signals.h"

#include <signal.h>
#include <ucontext.h>

#include <atomic>

#include "platform/dos.h"

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGFPE, SIGSEGV, SIGBUS, SIGILL, SIGABRT};

// Atomic because OnEndSignal may read it on any thread while CatchEndSignals stores a new one.
// Null means the signal is only passed on.
std::atomic<void (*)(const EndSignal&)> end_handler{nullptr};
// Set by the first end signal and not cleared again.
std::atomic<bool> ending{false};
struct sigaction previous_actions[NSIG];
bool installed[NSIG] = {};

bool IsFault(int sig) { return sig == SIGFPE || sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGABRT; }

const void* FaultingInstruction(void* context) {
  if (!context) return nullptr;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<const void*>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return nullptr;
#endif
}

// Passes the signal on: back to the handler that was there before, raised
// again. A fault raised here stays pending until this handler returns.
void PassOn(int sig) {
  // The old action goes back before the raise; otherwise the raised signal would land in
  // OnEndSignal again.
  sigaction(sig, &previous_actions[sig], nullptr);
  raise(sig);
}

void OnEndSignal(int sig, siginfo_t*, void* context) {
  if (ending.exchange(true)) {
    PassOn(sig);
    return;
  }
  if (auto handler = end_handler.load()) {
    EndSignal info;
    info.signal = sig;
    info.fault = IsFault(sig);
    info.arithmetic = sig == SIGFPE;
    info.aborted = sig == SIGABRT;
    // A request to stop can interrupt any instruction, so only faults carry an offset; for the
    // others it stays 0.
    if (info.fault) info.code_offset = ProgramCodeOffset(FaultingInstruction(context));
    handler(info);
  }
  PassOn(sig);
}

}  // namespace

void CatchEndSignals(void (*on_end)(const EndSignal&)) {
  end_handler.store(on_end);
  for (int sig : kEndSignals) {
    // Installing twice would save OnEndSignal as its own predecessor, and PassOn would then loop
    // back into it.
    if (installed[sig]) continue;
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) continue;
    // sa_handler and sa_sigaction may share storage, so sa_handler counts only without SA_SIGINFO.
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_sigaction = OnEndSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (int held : kEndSignals) sigaddset(&action.sa_mask, held);
    if (sigaction(sig, &action, &previous_actions[sig]) == 0) installed[sig] = true;
  }
}

void HoldEndSignals() {
  sigset_t set;
  sigemptyset(&set);
  // Faults are left unblocked, since one raised by the processor while blocked kills the process
  // without running a handler.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}
