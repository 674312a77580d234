// Printer ports (BIOS interrupt 17h, DOS function 05h) on files, devices
// and spooler commands. See printer.h.
#include "platform/printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/dos.h"
#include "platform/settings.h"

extern char** environ;

namespace {

constexpr std::array<const char*, kPrinterPortCount> kPortNames = {"LPT1", "LPT2", "LPT3", "PRN"};
// Bytes gathered before they are handed to the file, device or spooler.
constexpr std::size_t kDeliveryChunk = 4096;
// How long a device or spooler may refuse bytes before the port reports a
// time-out, as the BIOS gives up on a busy printer.
constexpr long kDefaultWriteTimeoutMs = 2000;
// How long the end of a job waits for the spooler to finish.
constexpr auto kSpoolerWaitLimit = std::chrono::seconds(120);
constexpr std::size_t kSpoolerSaidKept = 200;

struct PortState {
  bool active = false;       // a job is under way; its target is resolved
  PrinterTarget target;
  int fd = -1;               // the file, the device, or the spooler's input
  pid_t spooler = -1;
  int spooler_output = -1;   // the spooler's standard output and error
  std::string spooler_said;  // the end of what it wrote there
  // Bytes taken and not yet delivered; for a spooler the whole job, of
  // which `sent` bytes went to the running spooler process.
  std::string held;
  std::size_t sent = 0;
  bool failed = false;
  std::string problem;
};

std::array<PortState, kPrinterPortCount> ports;
bool exit_step_registered = false;

std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

long WriteTimeoutMs() { return GetSettingNumber("printers", "TIMEOUT_MS", kDefaultWriteTimeoutMs); }

// The host directory of the suite's current directory (C:\ORVENDA when
// started by the launcher), else the process's own.
std::filesystem::path CurrentHostDirectory() {
  const char drive = CurrentDrive();
  std::string host;
  if (TranslateDosPath(std::string(1, drive) + ":" + CurrentDirectory(drive), host) == kDosOk) return host;
  std::error_code ec;
  return std::filesystem::current_path(ec);
}

bool ExecutableOnPath(const std::string& name) {
  for (const std::string& dir : HostSearchPath()) {
    const std::string candidate = dir + "/" + name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

int ResolvePort(int port) {
  if (port < 0 || port >= kPrinterPortCount) return -1;
  if (port == kPortPrn && Trim(GetSetting("printers", "PRN")).empty()) return kPortLpt1;
  return port;
}

// --- writing without SIGPIPE -------------------------------------------------
// A device or spooler that went away makes write() fail with EPIPE; the
// signal that comes with it is held back and taken away here, so it never
// ends the program.
ssize_t WriteHoldingSigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipe_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigset_t old_mask;
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  const ssize_t written = write(fd, data, size);
  const int err = errno;
  if (written < 0 && err == EPIPE && !was_pending) {
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = err;
  return written;
}

// Writes all bytes to a non-blocking descriptor, waiting at most `timeout_ms`
// for it to take more. Returns 0 or the errno; `written` counts what went.
int WriteWithTimeout(int fd, std::string_view bytes, long timeout_ms, std::size_t& written) {
  written = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (written < bytes.size()) {
    const ssize_t n = WriteHoldingSigpipe(fd, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return errno;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd wait{fd, POLLOUT, 0};
    if (poll(&wait, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return errno;
  }
  return 0;
}

// --- failures ----------------------------------------------------------------------

void CloseTarget(PortState& s) {
  if (s.fd >= 0) close(s.fd);
  s.fd = -1;
}

bool Fail(PortState& s, int port, const std::string& what) {
  CloseTarget(s);
  s.failed = true;
  std::string where = s.target.kind == PrinterTargetKind::Spooler
                          ? (s.target.argv.empty() ? std::string("spooler") : s.target.argv.front())
                          : s.target.path;
  s.problem = std::string(kPortNames[port]) + (where.empty() ? "" : " (" + where + ")") + ": " + what;
  return false;
}

// --- the spooler -------------------------------------------------------------------

void DrainSpoolerOutput(PortState& s) {
  if (s.spooler_output < 0) return;
  char buffer[512];
  for (;;) {
    const ssize_t n = read(s.spooler_output, buffer, sizeof buffer);
    if (n <= 0) break;
    s.spooler_said.append(buffer, static_cast<std::size_t>(n));
    if (s.spooler_said.size() > kSpoolerSaidKept) s.spooler_said.erase(0, s.spooler_said.size() - kSpoolerSaidKept);
  }
}

// Waits for the spooler to end (killing it after `limit`); its exit status,
// or -1 when it was killed or could not be waited for.
int ReapSpooler(PortState& s, std::chrono::milliseconds limit) {
  int exit_status = -1;
  if (s.spooler > 0) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      DrainSpoolerOutput(s);
      int status = 0;
      const pid_t done = waitpid(s.spooler, &status, WNOHANG);
      if (done == s.spooler) {
        exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (done < 0 && errno != EINTR) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(s.spooler, SIGKILL);
        while (waitpid(s.spooler, &status, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  DrainSpoolerOutput(s);
  if (s.spooler_output >= 0) close(s.spooler_output);
  s.spooler_output = -1;
  s.spooler = -1;
  return exit_status;
}

void StopSpooler(PortState& s) {
  CloseTarget(s);
  if (s.spooler > 0) kill(s.spooler, SIGTERM);
  (void)ReapSpooler(s, std::chrono::milliseconds(2000));
}

std::string SpoolerSaid(const PortState& s) {
  std::string said = Trim(s.spooler_said);
  if (const auto nl = said.rfind('\n'); nl != std::string::npos) said = said.substr(nl + 1);
  return said.empty() ? std::string() : ": " + said;
}

bool StartSpooler(PortState& s, int port) {
  int input[2];
  int output[2];
  if (pipe2(input, O_CLOEXEC) != 0) return Fail(s, port, std::strerror(errno));
  if (pipe2(output, O_CLOEXEC) != 0) {
    close(input[0]);
    close(input[1]);
    return Fail(s, port, std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, output[1], 2);
  std::vector<char*> argv;
  for (std::string& word : s.target.argv) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  const int err = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  if (err != 0) {
    close(input[1]);
    close(output[0]);
    return Fail(s, port, "cannot start the spooler: " + std::string(std::strerror(err)));
  }
  fcntl(input[1], F_SETFL, fcntl(input[1], F_GETFL) | O_NONBLOCK);
  fcntl(output[0], F_SETFL, fcntl(output[0], F_GETFL) | O_NONBLOCK);
  s.fd = input[1];
  s.spooler = child;
  s.spooler_output = output[0];
  s.spooler_said.clear();
  s.sent = 0;
  return true;
}

// --- opening and delivering -----------------------------------------------------------

bool OpenTarget(PortState& s, int port) {
  if (s.fd >= 0) return true;
  switch (s.target.kind) {
    case PrinterTargetKind::Invalid:
      return Fail(s, port, s.target.problem);
    case PrinterTargetKind::File:
      s.fd = open(s.target.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (s.fd < 0) return Fail(s, port, std::strerror(errno));
      return true;
    case PrinterTargetKind::Device:
      // Non-blocking, so a FIFO without a reader or a printer that takes
      // nothing reports instead of hanging the program.
      s.fd = open(s.target.path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (s.fd < 0) return Fail(s, port, std::strerror(errno));
      if (isatty(s.fd)) {
        termios raw{};
        if (tcgetattr(s.fd, &raw) == 0) {
          cfmakeraw(&raw);
          (void)tcsetattr(s.fd, TCSANOW, &raw);
        }
      }
      return true;
    case PrinterTargetKind::Spooler:
      return StartSpooler(s, port);
  }
  return false;
}

std::size_t Undelivered(const PortState& s) {
  return s.target.kind == PrinterTargetKind::Spooler ? s.held.size() - s.sent : s.held.size();
}

// Hands every held byte on. False (the port failed, the bytes kept) when
// the target refused them.
bool Deliver(PortState& s, int port) {
  if (s.failed && s.target.kind == PrinterTargetKind::Spooler) {
    // The last spooler took part of the job and failed: the next one gets
    // the whole job.
    StopSpooler(s);
    s.sent = 0;
  }
  if (!OpenTarget(s, port)) return false;
  const std::size_t from = s.target.kind == PrinterTargetKind::Spooler ? s.sent : 0;
  std::size_t written = 0;
  const long timeout_ms = s.target.kind == PrinterTargetKind::File ? 0 : WriteTimeoutMs();
  int err = 0;
  if (s.target.kind == PrinterTargetKind::File) {
    while (written < s.held.size() - from) {
      const ssize_t n = write(s.fd, s.held.data() + from + written, s.held.size() - from - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        err = n < 0 ? errno : ENOSPC;
        break;
      }
      written += static_cast<std::size_t>(n);
    }
  } else {
    err = WriteWithTimeout(s.fd, std::string_view(s.held).substr(from), timeout_ms, written);
  }
  if (s.target.kind == PrinterTargetKind::Spooler) {
    s.sent += written;
    DrainSpoolerOutput(s);
  } else {
    s.held.erase(0, written);
  }
  if (err == 0) {
    s.failed = false;
    s.problem.clear();
    return true;
  }
  if (s.target.kind == PrinterTargetKind::Spooler && err == EPIPE) {
    StopSpooler(s);
    return Fail(s, port, "the spooler ended before it took the job" + SpoolerSaid(s));
  }
  if (err == ETIMEDOUT) return Fail(s, port, "time-out: the printer takes no data");
  return Fail(s, port, std::strerror(err));
}

PortState& Activate(int port) {
  PortState& s = ports[port];
  if (!s.active) {
    if (!exit_step_registered) {
      std::atexit(CloseAllPrinterPorts);
      exit_step_registered = true;
    }
    s = PortState{};
    s.active = true;
    s.target = PrinterPortTarget(port);
  }
  return s;
}

std::uint8_t DeviceLineStatus(PortState& s) {
  int raw = 0;
  if (ioctl(s.fd, LPGETSTATUS, &raw) != 0) return kPrinterReady;  // no status lines: a FIFO, a tty
  // The parallel port's status register: busy, acknowledge and error are
  // active low; the BIOS turns acknowledge and error round.
  return static_cast<std::uint8_t>(((raw & 0xF8) ^ 0x48) & ~kPrinterTimeOut);
}

bool AppendHostBytes(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  return close(fd) == 0 && written == bytes.size();
}

void ResetPort(PortState& s) {
  if (s.target.kind == PrinterTargetKind::Spooler) StopSpooler(s);
  CloseTarget(s);
  s = PortState{};
}

}  // namespace

bool SplitSpoolerCommand(std::string_view command, std::vector<std::string>& argv) {
  argv.clear();
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (const char c : command) {
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) argv.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quote != 0) {
    argv.clear();
    return false;
  }
  if (in_word) argv.push_back(std::move(word));
  return !argv.empty();
}

PrinterTarget ParsePrinterMapping(std::string_view value, std::string_view port_name) {
  PrinterTarget target;
  const std::string text = Trim(value);
  if (text.empty()) {
    if (port_name == "LPT1" && ExecutableOnPath("lp")) {
      target.kind = PrinterTargetKind::Spooler;
      target.argv = {"lp", "-o", "raw"};
      return target;
    }
    target.kind = PrinterTargetKind::File;
    target.path = (CurrentHostDirectory() / (std::string(port_name) + ".PRN")).string();
    return target;
  }
  if (text.front() == '|') {
    if (!SplitSpoolerCommand(std::string_view(text).substr(1), target.argv)) {
      target.problem = "the spooler command \"" + text + "\" names no program or has an open quote";
      return target;
    }
    target.kind = PrinterTargetKind::Spooler;
    return target;
  }
  std::filesystem::path path(text);
  if (path.is_relative()) path = CurrentHostDirectory() / path;
  target.path = path.string();
  struct stat info {};
  const bool exists = stat(target.path.c_str(), &info) == 0;
  if (text.starts_with("/dev/") || (exists && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))) {
    target.kind = PrinterTargetKind::Device;
  } else if (exists && S_ISDIR(info.st_mode)) {
    target.problem = "is a directory";
  } else {
    target.kind = PrinterTargetKind::File;
  }
  return target;
}

PrinterTarget PrinterPortTarget(int port) {
  const int real = ResolvePort(port);
  if (real < 0) return PrinterTarget{PrinterTargetKind::Invalid, {}, {}, "no such printer port"};
  return ParsePrinterMapping(GetSetting("printers", kPortNames[real]), kPortNames[real]);
}

std::uint8_t PrinterPortStatus(int port) {
  const int real = ResolvePort(port);
  if (real < 0) return kPrinterFailed;
  PortState& s = Activate(real);
  if (s.failed && !Deliver(s, real)) return kPrinterFailed;
  if (s.target.kind == PrinterTargetKind::Device) {
    if (!OpenTarget(s, real)) return kPrinterFailed;
    return DeviceLineStatus(s);
  }
  return s.target.kind == PrinterTargetKind::Invalid ? kPrinterFailed : kPrinterReady;
}

std::uint8_t PrintPortByte(int port, std::uint8_t byte) {
  const int real = ResolvePort(port);
  if (real < 0) return kPrinterTimeOut | kPrinterFailed;
  PortState& s = Activate(real);
  // The first byte of a job opens the target, so a missing device or a
  // spooler that cannot start is reported before any byte is taken.
  if ((s.failed || s.fd < 0) && !Deliver(s, real)) return kPrinterTimeOut | kPrinterFailed;
  s.held.push_back(static_cast<char>(byte));
  // A failed delivery keeps the bytes; the next status or byte reports it.
  if (Undelivered(s) >= kDeliveryChunk) (void)Deliver(s, real);
  return kPrinterReady;
}

std::uint8_t FinishPrinterJob(int port) {
  const int real = ResolvePort(port);
  if (real < 0) return kPrinterFailed;
  PortState& s = ports[real];
  if (!s.active) return kPrinterReady;
  if (s.held.empty() && s.spooler <= 0) {
    // Nothing was taken (a port that failed before its first byte owes nothing).
    ResetPort(s);
    return kPrinterReady;
  }
  if ((Undelivered(s) > 0 || s.failed) && !Deliver(s, real)) return kPrinterFailed;
  if (s.target.kind == PrinterTargetKind::Spooler && s.spooler > 0) {
    CloseTarget(s);  // the end of the spooler's input
    const int status = ReapSpooler(s, kSpoolerWaitLimit);
    if (status != 0) {
      const std::string how = status < 0 ? std::string("was stopped") : "ended with status " + std::to_string(status);
      Fail(s, real, "the spooler " + how + SpoolerSaid(s));
      return kPrinterFailed;
    }
  }
  ResetPort(s);
  return kPrinterReady;
}

void DiscardPrinterJob(int port) {
  const int real = ResolvePort(port);
  if (real < 0) return;
  ResetPort(ports[real]);
}

std::string PrinterPortProblem(int port) {
  const int real = ResolvePort(port);
  if (real < 0) return "no such printer port";
  return ports[real].problem;
}

void CloseAllPrinterPorts() {
  for (int port = 0; port < kPrinterPortCount; ++port) {
    PortState& s = ports[port];
    if (!s.active) continue;
    if (FinishPrinterJob(port) == kPrinterReady) continue;
    // The program ends with a job no one took: keep it beside the suite's
    // files rather than lose it.
    const std::string rescue = (CurrentHostDirectory() / (std::string(kPortNames[port]) + ".UNSENT")).string();
    std::string report = "orvenda: " + s.problem;
    if (!s.held.empty() && AppendHostBytes(rescue, s.held)) report += ": the job was kept in " + rescue;
    std::fprintf(stderr, "%s\n", report.c_str());
    ResetPort(s);
  }
}
