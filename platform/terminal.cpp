// The console on Linux: the keyboard buffer and mouse driver the programs
// read, fed either by the controlling terminal or by a headless key file.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/video.h"

namespace {

using Clock = std::chrono::steady_clock;

// A key typed beyond this many is dropped with a beep, see TypeKeyStroke.
constexpr std::size_t kKeyboardBufferKeys = 64;
// One notch of the wheel is passed on as this much mouse motion.
constexpr int kWheelCountsY = 17;
constexpr int kWheelCountsX = 9;
// While a long run only checks for keys, the screen is brought up to date
// at most this often.
constexpr auto kRunRenderInterval = std::chrono::milliseconds(50);

// --- keyboard buffer and mouse driver, shared by both backends -------------
std::deque<KeyStroke> keyboard_buffer;
bool mouse_present = false;
bool mouse_reset = false;     // the driver counts only after a reset
// TerminalWait compares this with an earlier copy, so counts left unread from before don't end a
// new wait at once.
unsigned mouse_reports = 0;   // reports taken, to see new ones during a wait
int mouse_presses[2] = {0, 0};
int mouse_dx = 0;
int mouse_dy = 0;

bool MouseActivity() { return mouse_presses[0] || mouse_presses[1] || mouse_dx || mouse_dy; }
bool MouseArrivedSince(unsigned reports_before) { return mouse_reports != reports_before; }

// --- the backend table ------------------------------------------------------
struct ConsoleBackend {
  const char* name;
  bool (*start)();                    // false: this backend cannot run here
  void (*stop)();
  void (*render)();
  void (*poll_input)();               // takes what has arrived, never waits
  bool (*wait_input)(int timeout_ms); // false: no key can ever come
  void (*beep)();
};

// Null until StartConsole chooses a table, and null again after StopConsole. Functions that go
// through Backend() start the console on first use.
const ConsoleBackend* backend = nullptr;
// Why no more keys can come. In a headless run a non-empty text also stops HeadlessWait from
// typing further keys.
std::string end_reason;

// --- headless -------------------------------------------------------------
std::vector<KeyStroke> script_keys;
std::size_t script_next = 0;
// The run's key position file (ORVENDA_KEY_POSITION, set by the launcher):
// how many keys of the file the programs before this one took, so each
// program of a chain goes on at the key where the last one stopped.
int position_fd = -1;
constexpr std::size_t kPositionDigits = 10;

std::size_t ReadKeyPosition() {
  const char* path = std::getenv("ORVENDA_KEY_POSITION");
  if (path == nullptr || *path == '\0') return 0;
  // Opened once and kept, because WriteKeyPosition uses the same descriptor. Close-on-exec keeps
  // it out of programs started from here.
  if (position_fd < 0) position_fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (position_fd < 0) return 0;
  // One byte longer than the read and zeroed, so the text is terminated even when all ten digits
  // are there. A new, empty file gives 0.
  char text[kPositionDigits + 1] = {};
  ssize_t got = pread(position_fd, text, kPositionDigits, 0);
  return got > 0 ? std::strtoull(text, nullptr, 10) : 0;
}

// Written as each key is typed, so a program killed mid-run leaves the
// position of its last key.
void WriteKeyPosition() {
  if (position_fd < 0) return;
  char text[kPositionDigits + 2];
  // Fixed width lets each write cover the last one completely: key 7 is written as 0000000007. The
  // buffer has room for ten digits, the newline and the terminating zero.
  std::snprintf(text, sizeof text, "%0*zu\n", static_cast<int>(kPositionDigits), script_next);
  (void)!pwrite(position_fd, text, kPositionDigits + 1, 0);
}

// Returns true even when the key file can't be used, because StartConsole has no other backend to
// turn to. The failure is kept in end_reason and shows when the program first waits for a key.
bool HeadlessStart() {
  script_keys.clear();
  script_next = 0;
  end_reason.clear();
  const char* path = std::getenv("ORVENDA_KEYS");
  if (path == nullptr || *path == '\0') return true;
  script_next = ReadKeyPosition();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    end_reason = std::string("Headless run: cannot read the key file ") + path;
    return true;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  if (!ParseKeyScript(text.str(), script_keys, error)) {
    // Drops keys parsed before the error, so a faulty file types nothing at all.
    script_keys.clear();
    end_reason = std::string("Headless run: key file ") + path + ", " + error;
  }
  // A position beyond the end, as from a longer key file, is cut back so the next wait reports
  // that there are no more keys.
  script_next = std::min(script_next, script_keys.size());
  return true;
}

void HeadlessStop() {}
void HeadlessRender() {}
void HeadlessPoll() {}
void HeadlessBeep() {}

// Types one key per wait, and only into an empty buffer, so the script advances at the pace of the
// program's waits. The timeout is ignored. HeadlessPoll does nothing, so a program that only peeks
// gets no script key.
bool HeadlessWait(int) {
  if (!keyboard_buffer.empty()) return true;
  if (!end_reason.empty()) return false;
  if (script_next < script_keys.size()) {
    // The index moves first, so the position saved next already counts this key as taken.
    TypeKeyStroke(script_keys[script_next++]);
    WriteKeyPosition();
    return true;
  }
  end_reason = "Headless run: no more keys";
  return false;
}

constexpr ConsoleBackend kHeadlessBackend = {
    "headless", HeadlessStart, HeadlessStop, HeadlessRender, HeadlessPoll, HeadlessWait, HeadlessBeep,
};

// --- terminal ---------------------------------------------------------------
int tty_fd = -1;
struct termios saved_termios;
struct termios raw_termios;
bool sixteen_colours = false;
KeyDecoder decoder;
// What the terminal is believed to show; BuildScreenUpdate sends only the cells that differ from
// it.
ScreenShadow shadow;
Clock::time_point last_byte_time;
Clock::time_point last_render_time;
// Set in signal handlers and acted on in TerminalRender, since drawing isn't async-signal-safe.
volatile sig_atomic_t redraw_requested = 0;
volatile sig_atomic_t terminal_raw = 0;

// Alternate screen, no autowrap (the last cell of row 25 must not scroll),
// xterm mouse clicks in the SGR form, cursor hidden until placed.
constexpr char kEnterSequence[] = "\x1b[?1049h\x1b[?7l\x1b[?1000h\x1b[?1006h\x1b[?25l\x1b[0m\x1b[2J";
constexpr char kLeaveSequence[] = "\x1b[0m\x1b[?1006l\x1b[?1000l\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?1049l";

// Goes on after short writes and interrupts. Any other error drops the rest silently.
void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Async-signal-safe: write and tcsetattr only.
void LeaveRawMode() {
  // The flag makes repeated calls harmless, for instance a fatal signal after the console was
  // already stopped.
  if (!terminal_raw || tty_fd < 0) return;
  // The size less 1 leaves out the string's terminating zero.
  WriteAll(tty_fd, kLeaveSequence, sizeof kLeaveSequence - 1);
  // TCSAFLUSH throws away unread input, so keys and mouse reports still on their way don't reach
  // the shell as typed text.
  tcsetattr(tty_fd, TCSAFLUSH, &saved_termios);
  terminal_raw = 0;
}

void EnterRawMode() {
  if (terminal_raw || tty_fd < 0) return;
  tcsetattr(tty_fd, TCSAFLUSH, &raw_termios);
  WriteAll(tty_fd, kEnterSequence, sizeof kEnterSequence - 1);
  terminal_raw = 1;
  // The enter sequence has cleared the screen, so the shadow no longer matches it and everything
  // must be drawn again.
  redraw_requested = 1;
}

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction saved_actions[NSIG];
bool handlers_installed = false;
bool exit_restore_registered = false;

// Restores the screen first, then hands the signal to the action saved by InstallHandler, which is
// OnEndSignal when CatchEndSignals ran earlier. The signal is blocked while its handler runs, so
// the raise takes effect on return.
void OnFatalSignal(int sig) {
  LeaveRawMode();
  sigaction(sig, &saved_actions[sig], nullptr);
  raise(sig);
}

void OnStopSignal(int) {
  LeaveRawMode();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &dfl, nullptr);
  raise(SIGTSTP);
  // Continued: back to raw mode and our handler.
  struct sigaction again {};
  again.sa_handler = OnStopSignal;
  sigemptyset(&again.sa_mask);
  sigaction(SIGTSTP, &again, nullptr);
  EnterRawMode();
}

void OnContinueSignal(int) {
  // Another program may have changed the terminal modes in the meantime, so the raw modes are set
  // again, but only if the console was in raw mode.
  if (tty_fd >= 0 && terminal_raw) tcsetattr(tty_fd, TCSAFLUSH, &raw_termios);
  redraw_requested = 1;
}

void OnResizeSignal(int) { redraw_requested = 1; }

void InstallHandler(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Keeps the replaced action, which RemoveSignalHandlers puts back and OnFatalSignal passes its
  // signal to.
  sigaction(sig, &action, &saved_actions[sig]);
}

void InstallSignalHandlers() {
  // A second installation would save our own handlers as the previous ones, and OnFatalSignal
  // would then raise into itself.
  if (handlers_installed) return;
  handlers_installed = true;
  for (int sig : kFatalSignals) InstallHandler(sig, OnFatalSignal);
  InstallHandler(SIGTSTP, OnStopSignal);
  InstallHandler(SIGCONT, OnContinueSignal);
  InstallHandler(SIGWINCH, OnResizeSignal);
}

void RemoveSignalHandlers() {
  if (!handlers_installed) return;
  handlers_installed = false;
  for (int sig : kFatalSignals) sigaction(sig, &saved_actions[sig], nullptr);
  for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) sigaction(sig, &saved_actions[sig], nullptr);
}

bool TerminalHasSixteenColours() {
  const char* colorterm = std::getenv("COLORTERM");
  // Any non-empty COLORTERM is taken as enough colours without asking terminfo.
  if (colorterm != nullptr && *colorterm != '\0') return true;
  int error = 0;
  // With an error pointer setupterm returns on an unknown terminal; with a null one it would print
  // a message and exit the program.
  if (setupterm(nullptr, tty_fd, &error) != 0) return false;  // 0 is OK
  const int colours = tigetnum(const_cast<char*>("colors"));
  // A terminal with 8 colours gives false, as does one without the entry, for which tigetnum
  // returns a negative number.
  return colours >= 16;
}

bool TerminalStart() {
  // Opens the controlling terminal itself, so redirected standard input or output doesn't matter.
  // Without one, StartConsole falls back to headless.
  tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty_fd < 0) return false;
  if (tcgetattr(tty_fd, &saved_termios) != 0) {
    close(tty_fd);
    tty_fd = -1;
    return false;
  }
  // Starts from the current modes, so settings not named below, such as the line speed, stay as
  // they are.
  raw_termios = saved_termios;
  // No signals from Ctrl-C, Ctrl-Z or Ctrl-\, no flow control from Ctrl-S
  // and Ctrl-Q, no Ctrl-V quoting: every key reaches the program.
  raw_termios.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  // No output processing: a newline isn't turned into carriage return and newline, and the screen
  // code places the cursor itself.
  raw_termios.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw_termios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw_termios.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  // Eight bits without parity, so bytes from 80h up arrive unchanged.
  raw_termios.c_cflag |= CS8;
  // With VMIN and VTIME both 0 a read returns at once, with 0 bytes if nothing is there.
  // ReadTerminalBytes depends on this to stop without blocking.
  raw_termios.c_cc[VMIN] = 0;
  raw_termios.c_cc[VTIME] = 0;
  const char* term = std::getenv("TERM");
  decoder = KeyDecoder{};
  decoder.flavor = TerminalFlavorOf(term != nullptr ? term : "");
  sixteen_colours = TerminalHasSixteenColours();
  shadow = ScreenShadow{};
  // The handlers come before raw mode, so a fatal signal arriving once it is on finds a handler
  // that restores the terminal.
  InstallSignalHandlers();
  EnterRawMode();
  mouse_present = true;
  // Restored at exit after the exit procedures registered later (the
  // error screen may still wait for a key). Should something start the
  // terminal again while the program ends, it registers anew.
  if (!exit_restore_registered) {
    exit_restore_registered = true;
    std::atexit([] {
      // Cleared before the stop, so a console started again during exit can register a new
      // restore.
      exit_restore_registered = false;
      StopConsole();
    });
  }
  return true;
}

void TerminalStop() {
  // Must come before the close, since restoring the terminal writes to tty_fd.
  LeaveRawMode();
  RemoveSignalHandlers();
  if (tty_fd >= 0) close(tty_fd);
  tty_fd = -1;
}

void TerminalRender() {
  if (redraw_requested) {
    // Cleared before drawing, so a resize that arrives during the draw is kept for the next one.
    redraw_requested = 0;
    // An invalid shadow makes BuildScreenUpdate send every cell again.
    shadow.valid = false;
    // Two sequences of 4 bytes each: reset the attributes, then clear the screen.
    WriteAll(tty_fd, "\x1b[0m\x1b[2J", 8);
  }
  int row0 = 0, column0 = 0;
  GetBiosCursor(row0, column0);
  const std::string update =
      BuildScreenUpdate(std::span<const std::uint8_t>(VideoSegment(), kVisiblePageBytes), shadow, sixteen_colours,
                        VideoMode() == 7, row0, column0, GetBiosCursorShape());
  if (!update.empty()) WriteAll(tty_fd, update.data(), update.size());
  // TerminalPoll measures its 50 ms pause from here, whoever asked for the drawing.
  last_render_time = Clock::now();
}

void TakeDecoded(const std::vector<DecodedInput>& decoded) {
  for (const DecodedInput& in : decoded) {
    if (!in.is_mouse) {
      TypeKeyStroke(in.key);
      continue;
    }
    // Releases are ignored, because the driver here counts only presses.
    if (!in.mouse.press) continue;
    // Button numbers of xterm's SGR reports: 0 left, 2 right, 64 and 65 the wheel up and down, 66
    // and 67 the wheel sideways. Others, such as the middle button 1, are dropped.
    switch (in.mouse.button) {
      case 0: AddMousePress(0); break;
      case 2: AddMousePress(1); break;
      case 64: AddMouseMotion(0, -kWheelCountsY); break;
      case 65: AddMouseMotion(0, kWheelCountsY); break;
      case 66: AddMouseMotion(-kWheelCountsX, 0); break;
      case 67: AddMouseMotion(kWheelCountsX, 0); break;
      default: break;
    }
  }
}

// Reads what the terminal has sent; false when it has gone away.
bool ReadTerminalBytes() {
  char bytes[256];
  std::vector<DecodedInput> decoded;
  for (;;) {
    ssize_t n = read(tty_fd, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0) return false;
    if (n == 0) break;  // VMIN 0: nothing more for now
    // The decoder keeps an unfinished sequence between calls, so one split over two reads is still
    // recognised.
    FeedKeyDecoder(decoder, std::string_view(bytes, static_cast<std::size_t>(n)), decoded);
    last_byte_time = Clock::now();
    // A short read means the input is used up; only a full 256 bytes is worth another read.
    if (static_cast<std::size_t>(n) < sizeof bytes) break;
  }
  TakeDecoded(decoded);
  return true;
}

// An Escape byte may be the key itself or the start of a longer sequence. It becomes a key only
// when kLoneEscapeDelayMs have passed since the last byte.
void ExpireEscapeIfDue() {
  if (!KeyDecoderPending(decoder)) return;
  if (Clock::now() - last_byte_time < std::chrono::milliseconds(kLoneEscapeDelayMs)) return;
  std::vector<DecodedInput> decoded;
  ExpireKeyDecoder(decoder, decoded);
  TakeDecoded(decoded);
}

void TerminalPoll() {
  struct pollfd p {tty_fd, POLLIN, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) (void)ReadTerminalBytes();
  ExpireEscapeIfDue();
  // Programs that only check for keys still get their screen drawn: a call 20 ms after the last
  // drawing skips it, one after 50 ms draws.
  if (Clock::now() - last_render_time >= kRunRenderInterval) TerminalRender();
}

// Returns true for a key, a new mouse report or the end of the timeout, so the caller must still
// check what arrived. A negative timeout waits without limit; false means the terminal is gone.
bool TerminalWait(int timeout_ms) {
  TerminalRender();
  const unsigned reports_before = mouse_reports;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    if (!keyboard_buffer.empty() || MouseArrivedSince(reports_before)) return true;
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // The remaining time is cut to whole milliseconds, so less than 1 ms left already counts as
      // expired.
      if (left <= 0) return true;
      wait_ms = static_cast<int>(left);
    }
    if (KeyDecoderPending(decoder)) {
      auto esc_left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          last_byte_time + std::chrono::milliseconds(kLoneEscapeDelayMs) - Clock::now())
                          .count();
      // The extra millisecond makes up for the truncation: with 24.6 ms left it waits 25, so the
      // Escape is due on waking. Without it the loop would spin through the last fraction.
      int esc_ms = static_cast<int>(std::max<long long>(esc_left, 0)) + 1;
      wait_ms = wait_ms < 0 ? esc_ms : std::min(wait_ms, esc_ms);
    }
    struct pollfd p {tty_fd, POLLIN, 0};
    int ready = poll(&p, 1, wait_ms);
    // EINTR isn't a failure: a resize signal ends the poll this way, and the redraw below follows
    // at once.
    if (ready < 0 && errno != EINTR) {
      end_reason = "The terminal went away";
      return false;
    }
    if (redraw_requested) TerminalRender();
    if (ready > 0) {
      // After a hangup with input still waiting, that input is read first.
      if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN)) {
        end_reason = "The terminal went away";
        return false;
      }
      if (!ReadTerminalBytes()) {
        end_reason = "The terminal went away";
        return false;
      }
    }
    ExpireEscapeIfDue();
  }
}

void TerminalBeep() { WriteAll(tty_fd, "\a", 1); }

constexpr ConsoleBackend kTerminalBackend = {
    "terminal", TerminalStart, TerminalStop, TerminalRender, TerminalPoll, TerminalWait, TerminalBeep,
};

// ORVENDA_HEADLESS must be exactly 1, while naming a key file is enough by itself.
bool HeadlessWanted() {
  const char* headless = std::getenv("ORVENDA_HEADLESS");
  if (headless != nullptr && std::strcmp(headless, "1") == 0) return true;
  const char* keys = std::getenv("ORVENDA_KEYS");
  return keys != nullptr && *keys != '\0';
}

const ConsoleBackend& Backend() {
  StartConsole();
  return *backend;
}

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

void StartConsole() {
  // Repeated calls do nothing while a backend runs.
  if (backend != nullptr) return;
  end_reason.clear();
  mouse_present = mouse_reset = false;
  // When headless is wanted the terminal isn't even opened, so its modes stay untouched.
  if (!HeadlessWanted() && kTerminalBackend.start()) {
    backend = &kTerminalBackend;
    return;
  }
  kHeadlessBackend.start();
  backend = &kHeadlessBackend;
}

bool ConsoleIsHeadless() { return &Backend() == &kHeadlessBackend; }

namespace {
termios kept_termios{};
bool termios_kept = false;
}  // namespace

// Uses a descriptor of its own, independent of the console's. Call it before the console enters
// raw mode, or the raw modes are what gets kept.
void KeepTerminalModes() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  termios_kept = tcgetattr(fd, &kept_termios) == 0;
  close(fd);
}

void RestoreKeptTerminalModes() {
  // Without modes kept earlier there is nothing to restore, and the terminal is left alone.
  if (!termios_kept) return;
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  // The modes alone wouldn't leave the alternate screen, switch off mouse reports or show the
  // cursor again.
  WriteAll(fd, kLeaveSequence, sizeof kLeaveSequence - 1);
  tcsetattr(fd, TCSAFLUSH, &kept_termios);
  close(fd);
}

// Keys already in keyboard_buffer survive a stop, and so does end_reason until the next start.
void StopConsole() {
  if (backend == nullptr) return;
  backend->stop();
  backend = nullptr;
}

// Takes in waiting input without blocking and leaves the key in the buffer; `key` is unchanged
// when the result is false.
bool PeekKeyStroke(KeyStroke& key) {
  Backend().poll_input();
  if (keyboard_buffer.empty()) return false;
  key = keyboard_buffer.front();
  return true;
}

bool ReadKeyStroke(KeyStroke& key) {
  if (!PeekKeyStroke(key)) return false;
  keyboard_buffer.pop_front();
  return true;
}

bool WaitForConsoleInput(int timeout_ms) { return Backend().wait_input(timeout_ms); }

std::string ConsoleEndReason() { return end_reason; }

void TypeKeyStroke(KeyStroke key) {
  // The new key is the one lost; those already waiting keep their order.
  if (keyboard_buffer.size() >= kKeyboardBufferKeys) {
    ConsoleBeep();  // the BIOS beeps at a full buffer
    return;
  }
  keyboard_buffer.push_back(key);
}

void FlushKeyboardBuffer() { keyboard_buffer.clear(); }

bool ResetMouseDriver() {
  StartConsole();
  mouse_presses[0] = mouse_presses[1] = 0;
  mouse_dx = mouse_dy = 0;
  // Counting begins only if a mouse is present; until then AddMousePress and AddMouseMotion ignore
  // reports.
  mouse_reset = mouse_present;
  return mouse_present;
}

int MouseButtonPresses(int button) {
  if (button < 0 || button > 1) return 0;
  Backend().poll_input();
  // Reading empties the count: after two clicks the first call returns 2 and the next 0.
  return std::exchange(mouse_presses[button], 0);
}

void ReadMouseMotion(int& dx, int& dy) {
  Backend().poll_input();
  dx = std::exchange(mouse_dx, 0);
  dy = std::exchange(mouse_dy, 0);
}

// Doesn't poll, so it sees only what an earlier poll or wait has taken in.
bool MouseActivityPending() { return mouse_reset && MouseActivity(); }

void AddMousePress(int button) {
  if (!mouse_reset || button < 0 || button > 1) return;
  ++mouse_presses[button];
  ++mouse_reports;
}

void AddMouseMotion(int dx, int dy) {
  if (!mouse_reset) return;
  ++mouse_reports;
  // Kept within the range of a signed 16-bit counter, so motion left unread stops at the limit and
  // doesn't wrap round.
  mouse_dx = std::clamp(mouse_dx + dx, -32768, 32767);
  mouse_dy = std::clamp(mouse_dy + dy, -32768, 32767);
}

void SetMouseDriverPresent(bool present) {
  StartConsole();
  mouse_present = present;
  // Making the mouse present again isn't enough to count; ResetMouseDriver must be called first.
  if (!present) mouse_reset = false;
}

void RenderScreen() { Backend().render(); }

void ConsoleBeep() { Backend().beep(); }

std::string AttributeSgr(std::uint8_t attribute, bool sixteen, bool monochrome) {
  // The leading 0 resets everything, so bold, underline or reverse from the cell before can't
  // carry over.
  std::string sgr = "\x1b[0";
  if (monochrome) {
    // MDA: 70h reverse video, colour 1 underlined, bit 3 bright, 00h blank
    // (the caller shows blank cells as spaces).
    const int low = attribute & 0x77;
    if ((attribute & 0x08) != 0) sgr += ";1";
    if (low == 0x70) {
      sgr += ";7";
    } else if ((low & 0x07) == 0x01) {
      sgr += ";4";
    }
    return sgr + "m";
  }
  const int fg = attribute & 0x0F;
  // Attribute 1Eh gives background 1 and foreground 14. With sixteen colours that uses the bases
  // 90 (bright text) and 40.
  const int bg = attribute >> 4;
  if (sixteen) {
    sgr += ';';
    AppendNumber(sgr, ((fg & 8) ? 90 : 30) + AnsiColourOf(fg));
    sgr += ';';
    AppendNumber(sgr, ((bg & 8) ? 100 : 40) + AnsiColourOf(bg));
  } else {
    // With eight colours bold stands in for bright text; a bright background has no substitute and
    // loses its brightness.
    if (fg & 8) sgr += ";1";
    sgr += ';';
    AppendNumber(sgr, 30 + AnsiColourOf(fg));
    sgr += ';';
    AppendNumber(sgr, 40 + AnsiColourOf(bg));
  }
  return sgr + "m";
}

std::string BuildScreenUpdate(std::span<const std::uint8_t> cells, ScreenShadow& state, bool sixteen,
                              bool monochrome, int cursor_row0, int cursor_column0, std::uint16_t cursor_shape) {
  constexpr int kColumns = 80;
  constexpr int kRows = 25;
  std::string out;
  int at_row = -1, at_column = -1;  // where the terminal's cursor stands, -1 unknown
  int attribute_sent = -1;
  // Never more than the shadow can hold. The loop's i + 1 also passes over an odd last byte, as
  // cells are pairs of character and attribute.
  const std::size_t count = std::min<std::size_t>(cells.size(), sizeof state.cells);
  for (std::size_t i = 0; i + 1 < count; i += 2) {
    const std::uint8_t ch = cells[i];
    const std::uint8_t attribute = cells[i + 1];
    if (state.valid && state.cells[i] == ch && state.cells[i + 1] == attribute) continue;
    if (out.empty()) out += "\x1b[?25l";  // no cursor flying over the screen while drawing
    // Byte 162 is cell 81, so row 1 and column 1 from zero, sent as 2;2 because the terminal
    // counts from 1.
    const int row = static_cast<int>(i / 2) / kColumns;
    const int column = static_cast<int>(i / 2) % kColumns;
    // Neighbouring changed cells need no positioning, since printing one moves the cursor to the
    // next.
    if (row != at_row || column != at_column) {
      out += "\x1b[";
      AppendNumber(out, row + 1);
      out += ';';
      AppendNumber(out, column + 1);
      out += 'H';
    }
    if (attribute != attribute_sent) {
      out += AttributeSgr(attribute, sixteen, monochrome);
      attribute_sent = attribute;
    }
    // The mask drops the bright and blink bits, so 00h, 08h, 80h and 88h all show as blank.
    const bool blank = monochrome && (attribute & 0x77) == 0;
    out += blank ? std::string_view(" ") : Cp437Glyph(ch);
    state.cells[i] = ch;
    state.cells[i + 1] = attribute;
    at_row = row;
    at_column = column + 1;
    // Autowrap is off, so after column 80 the cursor doesn't go to the next line; marking the
    // place unknown forces a new positioning.
    if (at_column >= kColumns) at_row = at_column = -1;
  }
  state.valid = true;
  const bool cursor_moved = cursor_row0 != state.cursor_row0 || cursor_column0 != state.cursor_column0;
  const bool shape_changed = cursor_shape != state.cursor_shape;
  // An unchanged screen and cursor send nothing at all.
  if (out.empty() && !cursor_moved && !shape_changed) return out;
  state.cursor_row0 = cursor_row0;
  state.cursor_column0 = cursor_column0;
  state.cursor_shape = cursor_shape;
  // Bit 13 of the shape (start register bit 5) switches the cursor off.
  const bool hidden = (cursor_shape & 0x2000) != 0 || cursor_row0 < 0 || cursor_row0 >= kRows ||
                      cursor_column0 < 0 || cursor_column0 >= kColumns;
  if (hidden) {
    // If cells were drawn, the text already begins with cursor-off, so it is sent here only when
    // nothing was drawn or the shape changed.
    if (out.empty() || shape_changed) out += "\x1b[?25l";
    return out;
  }
  // Drawing moved and hid the cursor, so it is placed and shown again even if the program didn't
  // move it.
  out += "\x1b[";
  AppendNumber(out, cursor_row0 + 1);
  out += ';';
  AppendNumber(out, cursor_column0 + 1);
  out += 'H';
  // A start line of 0-2 is a block (0-7 is SetCursorStyle's block), later
  // start lines an underline; both blink, as the PC's hardware cursor did.
  const int start_line = (cursor_shape >> 8) & 0x1F;
  out += start_line <= 2 ? "\x1b[1 q" : "\x1b[3 q";
  out += "\x1b[?25h";
  return out;
}

bool ReadLineWithoutEcho(std::string& line) {
  line.clear();
  termios kept{};
  // Input from a pipe or file has no echo to switch off and is read as it is.
  const bool terminal = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &kept) == 0;
  if (terminal) {
    termios quiet = kept;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // The newline is still echoed, so what is printed next starts on a fresh line.
    quiet.c_lflag |= ECHONL;
    (void)tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  bool got = false;
  for (;;) {
    char c = 0;
    // One byte at a time, so nothing behind the newline is taken from a later reader.
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got = true;
    if (c == '\n') break;
    line += c;
  }
  if (terminal) (void)tcsetattr(STDIN_FILENO, TCSAFLUSH, &kept);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // An empty line gives true, and so does a last line without a newline; false means input ended
  // before any byte came.
  return got;
}
