// Serial ports COM1 to COM4 (BIOS interrupt 14h and the 8250 UART's
// divisor, line control and modem control registers) on Linux terminals.
//
// Each port maps, in the [printers] section of orvenda.ini (keys COM1 to
// COM4; ORVENDA_PRINTERS_COM1 and so on override them), to a serial device,
// /dev/ttyS0 to /dev/ttyS3 when unset. The device runs raw (no translation
// of any byte) with the speed, parity, data and stop bits set here. DTR and
// RTS are the modem control register's bits 0 and 1; the modem status bits
// (CTS, DSR, ring, carrier) come from the line states. termios has no
// DTR/DSR flow control: waiting for DSR is WaitForModemStatus.
//
// The line-state calls go through a table of functions (SerialLineCalls):
// pseudo-terminals refuse them, so tests put a fake in its place.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kSerialPortCount = 4;

// Line status (register AH of the BIOS calls).
enum SerialLineStatusBits : std::uint8_t {
  kSerialDataReady = 0x01,
  kSerialOverrun = 0x02,
  kSerialParityError = 0x04,
  kSerialFramingError = 0x08,
  kSerialBreak = 0x10,
  kSerialTransmitHoldingEmpty = 0x20,
  kSerialTransmitterEmpty = 0x40,
  kSerialTimeOut = 0x80,
};
// Modem control register bits (3FCh, 2FCh) and modem status bits (AL).
enum SerialModemBits : std::uint8_t {
  kModemDtr = 0x01,
  kModemRts = 0x02,
  kModemCts = 0x10,
  kModemDsr = 0x20,
  kModemRing = 0x40,
  kModemCarrier = 0x80,
};

enum class SerialParity : std::uint8_t { None, Odd, Even };
struct SerialLineSettings {
  int baud = 9600;
  int data_bits = 8;  // 5 to 8
  SerialParity parity = SerialParity::None;
  int stop_bits = 1;  // 1 or 2
  friend bool operator==(const SerialLineSettings&, const SerialLineSettings&) = default;
};

// The BIOS serial initialisation byte: bits 7-5 baud (110, 150, 300, 600,
// 1200, 2400, 4800, 9600), bits 4-3 parity (x0 none, 01 odd, 11 even),
// bit 2 two stop bits, bits 1-0 data bits (00 five to 11 eight).
[[nodiscard]] SerialLineSettings DecodeSerialInitByte(std::uint8_t setup);

// Function 00h: opens the port when needed and sets it up from the
// initialisation byte. Returns line status << 8 | modem status; a port that
// cannot be opened answers kSerialTimeOut in the line status.
[[nodiscard]] std::uint16_t InitializeSerialPort(int port, std::uint8_t setup);
// The UART programmed directly (divisor latch and line control register):
// any speed the BIOS byte cannot name, 19,200 and 38,400 baud among them.
[[nodiscard]] std::uint16_t SetSerialLineSettings(int port, const SerialLineSettings& settings);
// The settings in force on the port (what SetSerialLineSettings or
// InitializeSerialPort gave it); false when the port is not open.
[[nodiscard]] bool GetSerialLineSettings(int port, SerialLineSettings& settings);
// Function 01h: sends one byte; the line status, with kSerialTimeOut when
// the port did not take it in time.
[[nodiscard]] std::uint8_t SendSerialByte(int port, std::uint8_t byte);
// Function 02h: receives one byte, waiting up to the time-out: line status
// << 8 | byte, kSerialTimeOut set when none came.
[[nodiscard]] std::uint16_t ReceiveSerialByte(int port);
// Function 03h: line status << 8 | modem status, without waiting.
[[nodiscard]] std::uint16_t SerialPortStatus(int port);
// Writes the modem control register: DTR and RTS raised where the value has
// their bits, dropped where it has not. False when the device refuses.
[[nodiscard]] bool WriteModemControl(int port, std::uint8_t value);
// Waits until the modem status bits `bits` are all set (`set`) or all clear,
// at most `timeout_ms` (negative: no limit). False on time-out or when the
// device cannot tell.
[[nodiscard]] bool WaitForModemStatus(int port, std::uint8_t bits, bool set, int timeout_ms);
void CloseSerialPort(int port);
// Text of the port's last failure, empty when none.
[[nodiscard]] std::string SerialPortProblem(int port);
// How long sends and receives wait, in milliseconds (default 1000, the
// setting [printers] SERIAL_TIMEOUT_MS).
void SetSerialTimeout(int timeout_ms);

// The line-state calls on an open descriptor, in the bits above (DTR, RTS
// in; CTS, DSR, ring, carrier, DTR, RTS out). Each returns 0 or an errno.
struct SerialLineCalls {
  int (*get)(int fd, std::uint8_t& bits);        // TIOCMGET
  int (*raise)(int fd, std::uint8_t bits);       // TIOCMBIS
  int (*drop)(int fd, std::uint8_t bits);        // TIOCMBIC
  int (*wait_change)(int fd, std::uint8_t bits); // TIOCMIWAIT: until one of the bits changes
};
// nullptr puts the real calls back.
void UseSerialLineCalls(const SerialLineCalls* calls);
