// Serial ports (BIOS interrupt 14h, the 8250 UART) on termios. See serial.h.
#include "platform/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/settings.h"

namespace {

// Keeps one descriptor per port and answers sends, receives and status queries with BIOS-style
// status values. Calls that need the device go through OpenedPort, which checks the port number
// and opens the device on first use. Opening does not set speed or format; that takes
// InitializeSerialPort or SetSerialLineSettings. The descriptor is non-blocking, so waits are made
// with poll against a time limit, while modem lines go through the table in line_calls. The shared
// state has no lock, so callers must not use it from several threads at once.
constexpr std::array<const char*, kSerialPortCount> kPortNames = {"COM1", "COM2", "COM3", "COM4"};
constexpr std::array<const char*, kSerialPortCount> kDefaultDevices = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2",
                                                                       "/dev/ttyS3"};
// The speeds of the BIOS byte's baud code.
constexpr std::array<int, 8> kBiosBaud = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
constexpr int kDefaultTimeoutMs = 1000;
constexpr auto kModemPollStep = std::chrono::milliseconds(10);

// An fd of -1 marks a closed port. The settings are stored only once the device has accepted them.
struct SerialPortState {
  int fd = -1;
  SerialLineSettings settings;
  std::string problem;
};

std::array<SerialPortState, kSerialPortCount> ports;
int timeout_ms = -1;  // -1: not read from the settings yet

// The setting is read on first use and then cached, so later changes to it go unseen until
// SetSerialTimeout is given a negative value, which makes the next call read it again.
int TimeoutMs() {
  if (timeout_ms < 0) {
    timeout_ms = static_cast<int>(GetSettingNumber("printers", "SERIAL_TIMEOUT_MS", kDefaultTimeoutMs));
  }
  return timeout_ms;
}

// --- the real line-state calls ---------------------------------------------------

int ToTiocm(std::uint8_t bits) {
  int out = 0;
  if (bits & kModemDtr) out |= TIOCM_DTR;
  if (bits & kModemRts) out |= TIOCM_RTS;
  if (bits & kModemCts) out |= TIOCM_CTS;
  if (bits & kModemDsr) out |= TIOCM_DSR;
  if (bits & kModemRing) out |= TIOCM_RI;
  if (bits & kModemCarrier) out |= TIOCM_CD;
  return out;
}

std::uint8_t FromTiocm(int lines) {
  std::uint8_t out = 0;
  if (lines & TIOCM_DTR) out |= kModemDtr;
  if (lines & TIOCM_RTS) out |= kModemRts;
  if (lines & TIOCM_CTS) out |= kModemCts;
  if (lines & TIOCM_DSR) out |= kModemDsr;
  if (lines & TIOCM_RI) out |= kModemRing;
  if (lines & TIOCM_CD) out |= kModemCarrier;
  return out;
}

int RealGet(int fd, std::uint8_t& bits) {
  int lines = 0;
  if (ioctl(fd, TIOCMGET, &lines) != 0) return errno;
  bits = FromTiocm(lines);
  return 0;
}
int RealRaise(int fd, std::uint8_t bits) {
  const int lines = ToTiocm(bits);
  return ioctl(fd, TIOCMBIS, &lines) == 0 ? 0 : errno;
}
int RealDrop(int fd, std::uint8_t bits) {
  const int lines = ToTiocm(bits);
  return ioctl(fd, TIOCMBIC, &lines) == 0 ? 0 : errno;
}
// TIOCMIWAIT takes its mask by value, unlike the raise and drop calls, which pass a pointer.
int RealWaitChange(int fd, std::uint8_t bits) {
  return ioctl(fd, TIOCMIWAIT, ToTiocm(bits)) == 0 ? 0 : errno;
}

constexpr SerialLineCalls kRealLineCalls = {RealGet, RealRaise, RealDrop, RealWaitChange};
const SerialLineCalls* line_calls = &kRealLineCalls;

// --- termios ---------------------------------------------------------------------------

speed_t SpeedCode(int baud) {
  switch (baud) {
    case 110: return B110;
    case 150: return B150;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    // B0 would tell the driver to hang up, so here it marks an unknown speed, which ApplySettings
    // refuses.
    default: return B0;
  }
}

tcflag_t SizeFlag(int data_bits) {
  switch (data_bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

bool Fail(SerialPortState& s, int port, const std::string& what) {
  s.problem = std::string(kPortNames[port]) + ": " + what;
  return false;
}

bool OpenPort(SerialPortState& s, int port) {
  if (s.fd >= 0) return true;
  std::string device = GetSetting("printers", kPortNames[port]);
  if (device.empty()) device = kDefaultDevices[port];
  // O_NONBLOCK keeps open from waiting for a carrier and lets SendSerialByte enforce its own
  // deadline; O_NOCTTY keeps the device from becoming the controlling terminal.
  s.fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (s.fd < 0) return Fail(s, port, device + ": " + std::strerror(errno));
  if (!isatty(s.fd)) {
    close(s.fd);
    s.fd = -1;
    return Fail(s, port, device + ": not a serial device");
  }
  s.problem.clear();
  return true;
}

bool ApplySettings(SerialPortState& s, int port, const SerialLineSettings& settings) {
  termios tio{};
  if (tcgetattr(s.fd, &tio) != 0) return Fail(s, port, std::strerror(errno));
  cfmakeraw(&tio);
  // cfmakeraw leaves CS8 set, and adding CS7 to it would still mean eight bits, so the old format
  // bits are cleared first.
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= SizeFlag(settings.data_bits) | CLOCAL | CREAD;
  if (settings.parity != SerialParity::None) tio.c_cflag |= PARENB;
  if (settings.parity == SerialParity::Odd) tio.c_cflag |= PARODD;
  if (settings.stop_bits == 2) tio.c_cflag |= CSTOPB;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With both zero, a read returns at once with whatever is there; waiting is left to poll.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = SpeedCode(settings.baud);
  if (speed == B0) return Fail(s, port, "no such speed: " + std::to_string(settings.baud));
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  if (tcsetattr(s.fd, TCSANOW, &tio) != 0) return Fail(s, port, std::strerror(errno));
  s.settings = settings;
  return true;
}

SerialPortState* OpenedPort(int port) {
  if (port < 0 || port >= kSerialPortCount) return nullptr;
  SerialPortState& s = ports[port];
  return OpenPort(s, port) ? &s : nullptr;
}

bool WaitReady(int fd, short events, int wait_ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = poll(&p, 1, wait_ms);
    if (n < 0 && errno == EINTR) continue;
    // A hang-up or error alone also wakes poll, so the requested event itself must be present.
    return n > 0 && (p.revents & events) != 0;
  }
}

std::uint8_t LineStatus(const SerialPortState& s) {
  std::uint8_t status = 0;
  if (WaitReady(s.fd, POLLIN, 0)) status |= kSerialDataReady;
  // Both transmit bits follow from the driver having room for output: with a byte waiting as well,
  // the status is 0x01 + 0x20 + 0x40 = 0x61.
  if (WaitReady(s.fd, POLLOUT, 0)) status |= kSerialTransmitHoldingEmpty | kSerialTransmitterEmpty;
  return status;
}

std::uint8_t ModemStatus(const SerialPortState& s) {
  std::uint8_t bits = 0;
  if (line_calls->get(s.fd, bits) != 0) return 0;
  return static_cast<std::uint8_t>(bits & (kModemCts | kModemDsr | kModemRing | kModemCarrier));
}

std::uint16_t FullStatus(const SerialPortState& s) {
  return static_cast<std::uint16_t>(LineStatus(s) << 8 | ModemStatus(s));
}

constexpr std::uint16_t kPortMissing = kSerialTimeOut << 8;

}  // namespace

// For example 0xFA, binary 11111010: baud code 7 is 9600, parity code 3 is even, bit 2 is clear
// for one stop bit, and 5 + 2 gives 7 data bits.
SerialLineSettings DecodeSerialInitByte(std::uint8_t setup) {
  SerialLineSettings settings;
  settings.baud = kBiosBaud[setup >> 5];
  const int parity = (setup >> 3) & 3;
  settings.parity = parity == 1 ? SerialParity::Odd : parity == 3 ? SerialParity::Even : SerialParity::None;
  settings.stop_bits = (setup & 0x04) ? 2 : 1;
  settings.data_bits = 5 + (setup & 0x03);
  return settings;
}

std::uint16_t InitializeSerialPort(int port, std::uint8_t setup) {
  return SetSerialLineSettings(port, DecodeSerialInitByte(setup));
}

std::uint16_t SetSerialLineSettings(int port, const SerialLineSettings& settings) {
  SerialPortState* s = OpenedPort(port);
  if (s == nullptr || !ApplySettings(*s, port, settings)) return kPortMissing;
  return FullStatus(*s);
}

bool GetSerialLineSettings(int port, SerialLineSettings& settings) {
  if (port < 0 || port >= kSerialPortCount || ports[port].fd < 0) return false;
  settings = ports[port].settings;
  return true;
}

// The write is tried before the clock is looked at, so even a zero time-out gets one attempt. When
// the output queue is full (EAGAIN), the loop polls only for what remains of the deadline. Success
// means the byte was queued, not that it has left the line.
std::uint8_t SendSerialByte(int port, std::uint8_t byte) {
  SerialPortState* s = OpenedPort(port);
  if (s == nullptr) return kSerialTimeOut;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs());
  for (;;) {
    const ssize_t n = write(s->fd, &byte, 1);
    if (n == 1) return LineStatus(*s);
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      Fail(*s, port, std::strerror(errno));
      return kSerialTimeOut;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !WaitReady(s->fd, POLLOUT, static_cast<int>(left.count()))) {
      return static_cast<std::uint8_t>(LineStatus(*s) | kSerialTimeOut);
    }
  }
}

std::uint16_t ReceiveSerialByte(int port) {
  SerialPortState* s = OpenedPort(port);
  if (s == nullptr) return kPortMissing;
  if (WaitReady(s->fd, POLLIN, TimeoutMs())) {
    std::uint8_t byte = 0;
    // The status is taken after the read, so data ready means a further byte is waiting: 0x41 with
    // nothing behind it and room to send gives 0x6041.
    if (read(s->fd, &byte, 1) == 1) return static_cast<std::uint16_t>(LineStatus(*s) << 8 | byte);
  }
  return static_cast<std::uint16_t>((LineStatus(*s) | kSerialTimeOut) << 8);
}

std::uint16_t SerialPortStatus(int port) {
  SerialPortState* s = OpenedPort(port);
  return s == nullptr ? kPortMissing : FullStatus(*s);
}

bool WriteModemControl(int port, std::uint8_t value) {
  SerialPortState* s = OpenedPort(port);
  if (s == nullptr) return false;
  // Other bits of the value are ignored: 0x09 raises DTR and drops RTS. If raising fails, nothing
  // is dropped.
  const std::uint8_t raise = value & (kModemDtr | kModemRts);
  const std::uint8_t drop = static_cast<std::uint8_t>(~value & (kModemDtr | kModemRts));
  int err = raise != 0 ? line_calls->raise(s->fd, raise) : 0;
  if (err == 0 && drop != 0) err = line_calls->drop(s->fd, drop);
  if (err != 0) return Fail(*s, port, std::string("modem control lines: ") + std::strerror(err));
  return true;
}

bool WaitForModemStatus(int port, std::uint8_t bits, bool set, int wait_ms) {
  SerialPortState* s = OpenedPort(port);
  if (s == nullptr) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms < 0 ? 0 : wait_ms);
  for (;;) {
    std::uint8_t lines = 0;
    if (const int err = line_calls->get(s->fd, lines); err != 0) {
      return Fail(*s, port, std::string("modem status lines: ") + std::strerror(err));
    }
    const std::uint8_t wanted = set ? bits : 0;
    if ((lines & bits) == wanted) return true;
    if (wait_ms < 0) {
      // No limit: sleep in the driver until one of the lines changes.
      if (const int err = line_calls->wait_change(s->fd, bits); err != 0 && err != EINTR) {
        return Fail(*s, port, std::string("modem status lines: ") + std::strerror(err));
      }
      continue;
    }
    // The lines are read before the deadline is checked, so a wait of 0 still tests them once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kModemPollStep);
  }
}

void CloseSerialPort(int port) {
  if (port < 0 || port >= kSerialPortCount) return;
  if (ports[port].fd >= 0) close(ports[port].fd);
  // fd must go back to -1 with the rest, or a later call would use a closed descriptor number that
  // may by then belong to another file.
  ports[port] = SerialPortState{};
}

std::string SerialPortProblem(int port) {
  if (port < 0 || port >= kSerialPortCount) return "no such serial port";
  return ports[port].problem;
}

void SetSerialTimeout(int wait_ms) { timeout_ms = wait_ms; }

// The table is kept by pointer, so it must stay alive until another one replaces it.
void UseSerialLineCalls(const SerialLineCalls* calls) { line_calls = calls != nullptr ? calls : &kRealLineCalls; }
