// Printer ports LPT1 to LPT3 (BIOS interrupt 17h) and PRN (DOS interrupt
// 21h function 05h) on Linux.
//
// Each port maps, in the [printers] section of orvenda.ini (keys LPT1, LPT2,
// LPT3, PRN; ORVENDA_PRINTERS_LPT1 and so on override them), to
//   - a file: the bytes are appended to it; a relative name lies in the
//     suite's current directory (C:\ORVENDA);
//   - a device: a character device, FIFO or socket ("/dev/usb/lp0"), opened
//     write-only. Every path under /dev/ counts as a device, so a printer
//     that is not there is reported, never replaced by a new file;
//   - a spooler command: "|lp -o raw". The words after the bar are the
//     argument vector (quotes group words; nothing else is interpreted) of a
//     program started without a shell, one process per job, the job's bytes
//     on its standard input. A job is held until the spooler has taken it
//     and ended with status 0, so a failing spooler can be given it again.
// Unset: LPT1 is "|lp -o raw" when lp is on PATH, else the file LPT1.PRN;
// LPT2 and LPT3 are the files LPT2.PRN and LPT3.PRN; PRN is LPT1.
//
// Bytes go out raw: control codes and CP437 are never translated (a
// terminal device is switched to raw mode). Nothing is lost silently: bytes
// that could not be delivered stay with the port, its status reports "not
// selected" with the I/O error bit until they are delivered or the job is
// discarded, and FinishPrinterJob reports a spooler that failed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kPrinterPortCount = 4;
enum PrinterPort : int { kPortLpt1 = 0, kPortLpt2 = 1, kPortLpt3 = 2, kPortPrn = 3 };

// BIOS printer status bits (interrupt 17h, register AH).
enum PrinterStatusBits : std::uint8_t {
  kPrinterTimeOut = 0x01,
  kPrinterIoError = 0x08,
  kPrinterSelected = 0x10,
  kPrinterOutOfPaper = 0x20,
  kPrinterAcknowledge = 0x40,
  kPrinterNotBusy = 0x80,
};
inline constexpr std::uint8_t kPrinterReady = kPrinterSelected | kPrinterNotBusy;
// What a port reports while its device is missing or its bytes could not be
// delivered: not selected, I/O error.
inline constexpr std::uint8_t kPrinterFailed = kPrinterIoError;

// Where a port's bytes go.
enum class PrinterTargetKind { File, Device, Spooler, Invalid };
struct PrinterTarget {
  PrinterTargetKind kind = PrinterTargetKind::Invalid;
  std::string path;               // host path of a file or device
  std::vector<std::string> argv;  // spooler command
  std::string problem;            // why an Invalid mapping is invalid
};

// The argument vector of a spooler setting (the text after "|"): words
// split at blanks and tabs; '...' and "..." group words and lose their
// quotes. False (and no words) for an empty command or an open quote.
[[nodiscard]] bool SplitSpoolerCommand(std::string_view command, std::vector<std::string>& argv);
// The mapping of a setting value; `port_name` ("LPT1") gives the default
// for an empty value.
[[nodiscard]] PrinterTarget ParsePrinterMapping(std::string_view value, std::string_view port_name);
// The mapping of a port as the settings give it now (PRN unset: LPT1's).
[[nodiscard]] PrinterTarget PrinterPortTarget(int port);

// Function 02h: the port's status. A port whose device is missing or whose
// bytes are still waiting after a failed delivery tries once more first.
[[nodiscard]] std::uint8_t PrinterPortStatus(int port);
// Function 00h: prints one byte. kPrinterReady when the port took it;
// kPrinterTimeOut (with kPrinterIoError when the port has failed) when it
// did not, and then the byte is not taken.
[[nodiscard]] std::uint8_t PrintPortByte(int port, std::uint8_t byte);
// The end of a job: every byte reaches its file or device, a spooler gets
// the end of its input and is waited for. kPrinterReady when all was
// delivered; else the failure status, and the job stays with the port: a
// later call delivers it again (a spooler is started anew with the whole
// job), DiscardPrinterJob drops it.
[[nodiscard]] std::uint8_t FinishPrinterJob(int port);
// Drops what the port still holds (a cancelled printout) and closes it.
void DiscardPrinterJob(int port);
// Text of the port's last failure ("LPT1 (/dev/usb/lp0): No such device"),
// empty when none.
[[nodiscard]] std::string PrinterPortProblem(int port);
// Finishes every port's job (the programs' exit step; also registered to
// run at exit on first use).
void CloseAllPrinterPorts();
