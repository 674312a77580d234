// A headless screen with what the printer table and the print engine need:
// the suite's shipped screen, message and key-bar files and an empty list
// directory in C:\ORVENDA, printer records laid out byte by byte from the
// record table (668 bytes: name at 0, control strings at 26 + 11 n, the
// single bytes 598-609, bar characters at 610, 615 and 620), a fixed clock,
// LPT1 captured in a file, and a pseudo-terminal pair standing in for a
// serial line or a printer device.
#pragma once

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/listdata/directory.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/screen/config.h"
#include "platform/serial.h"
#include "platform/printer.h"
#include "tests/common/screen/screen_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/text_lines.h"

// Record offsets of the printer definition, as the record table gives them.
namespace printer_record {
constexpr std::size_t kSize = 668;
constexpr std::size_t kControl = 26;  // entry n at 26 + 11 n; "off" of letter i is entry 26 + i
constexpr std::size_t kGraphics = 598;
constexpr std::size_t kMaxLine = 599;
constexpr std::size_t kBuiltIn = 600;
constexpr std::size_t kFormFeed = 601;
constexpr std::size_t kTop = 602;
constexpr std::size_t kBottom = 603;
constexpr std::size_t kLength = 604;
constexpr std::size_t kWidth = 605;
constexpr std::size_t kExpanded = 606;
constexpr std::size_t kMethod = 607;
constexpr std::size_t kCount1 = 608;
constexpr std::size_t kCount2 = 609;
constexpr std::size_t kBars = 610;
constexpr std::size_t kBand1 = 615;
constexpr std::size_t kBand2 = 620;
}  // namespace printer_record

inline std::vector<std::uint8_t> PrinterRecordBytes(const std::string& name, int length = 66, int width = 80,
                                                    int top = 0, int bottom = 0) {
  std::vector<std::uint8_t> record(printer_record::kSize, 0);
  PutText(record, 0, name);
  record[printer_record::kLength] = static_cast<std::uint8_t>(length);
  record[printer_record::kWidth] = static_cast<std::uint8_t>(width);
  record[printer_record::kTop] = static_cast<std::uint8_t>(top);
  record[printer_record::kBottom] = static_cast<std::uint8_t>(bottom);
  return record;
}

inline void SetControlBytes(std::vector<std::uint8_t>& record, char letter, const std::string& on,
                            const std::string& off = {}) {
  const std::size_t i = static_cast<std::size_t>(letter - 'a');
  PutText(record, printer_record::kControl + 11 * i, on);
  PutText(record, printer_record::kControl + 11 * (26 + i), off);
}

inline DosDateTime FixedNow() {
  DosDateTime now;
  now.year = 1994;
  now.month = 3;
  now.day = 7;
  now.weekday = 1;  // Monday
  now.hour = 9;
  now.minute = 5;
  return now;
}

class PrinterTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    lpt1_.emplace("ORVENDA_PRINTERS_LPT1", "CAPTURE.PRN");
    for (const char* name : {"QV-ERROR.MSG", "OV.MNU", "ORVND.SCR", "ORVNDFLD.SCR"}) CopyShared(name);
    WriteWorkFile("QV-DIR.3", std::vector<std::uint8_t>(kDirectoryRecordSize, 0));
    CloseListDirectory();
    ListDirectory.DirHeader = DirectoryHeader{};
    Config.PrinterTableFile = {};
    (void)ClosePrinterTable();
    InitDeviceSelection();
    ResetPrintEngine();
    PrinterTable.CurrentDevice = ZeroPrinterDefinition();
    PrinterTable.CurrentDeviceName.clear();
    Keyboard.ClockTimeHook = FixedNow;
    ASSERT_EQ(OpenMessageFile(), 0);
    ASSERT_EQ(OpenKeyBarFile(), 0);
  }
  void TearDown() override {
    (void)ClosePrinterTable();
    CloseListDirectory();
    for (int port = 0; port < kPrinterPortCount; ++port) DiscardPrinterJob(port);
    Keyboard.ClockTimeHook = nullptr;
    PrintEngine.WriteDestinationText = nullptr;
    PrintEngine.PrintToFile = false;
    InitPrintOutput();
    lpt1_.reset();
    ScreenTest::TearDown();
  }

  void CopyShared(const std::string& name) const {
    std::error_code ec;
    std::filesystem::copy_file(std::string(ORVENDA_SHARE_DIR) + "/" + name, home_->Work(name),
                               std::filesystem::copy_options::overwrite_existing, ec);
  }
  static std::vector<std::uint8_t> ShippedTable() {
    std::ifstream in(std::string(ORVENDA_SHARE_DIR) + "/ov-print.tbl", std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void WriteTable(const std::vector<std::vector<std::uint8_t>>& records) const {
    std::vector<std::uint8_t> file;
    for (const auto& record : records) Append(file, record);
    WriteWorkFile("ov-print.tbl", file);
  }
  std::vector<std::uint8_t> TableRecord(int n) const {
    const std::vector<std::uint8_t> file = ReadWorkFile("ov-print.tbl");
    const std::size_t at = static_cast<std::size_t>(n) * printer_record::kSize;
    if (file.size() < at + printer_record::kSize) return {};
    return std::vector<std::uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(at),
                                     file.begin() + static_cast<std::ptrdiff_t>(at + printer_record::kSize));
  }
  // Output slot 1..4 on a model and port.
  static void MapSlot(int slot, int model, int port) {
    ListDirectory.DirHeader.PrinterSlotMap[static_cast<std::size_t>(slot - 1) * 2] = static_cast<std::uint8_t>(model);
    ListDirectory.DirHeader.PrinterSlotMap[static_cast<std::size_t>(slot - 1) * 2 + 1] =
        static_cast<std::uint8_t>(port);
  }
  std::string Captured() const { return ReadHostText(home_->Work("CAPTURE.PRN")); }

  std::optional<ScopedEnv> lpt1_;
};

// A pseudo-terminal pair: a port is mapped to the slave, the test reads
// (and answers at) the master end.
struct PtyLine {
  PtyLine() {
    char path[128];
    if (openpty(&master, &slave, path, nullptr, nullptr) != 0) return;
    name = path;
    termios raw{};
    tcgetattr(master, &raw);
    cfmakeraw(&raw);
    tcsetattr(master, TCSANOW, &raw);
  }
  ~PtyLine() {
    close(slave);
    close(master);
  }
  // What arrives until `count` bytes came or nothing came for `wait_ms`.
  std::string Read(std::size_t count, int wait_ms) const {
    std::string got;
    char buffer[256];
    while (got.size() < count) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, wait_ms) <= 0) break;
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  int master = -1;
  int slave = -1;
  std::string name;
};

// A printer slot on COM 1 or COM 2 over a pseudo-terminal: the slot's model
// and port, its set-up byte and the serial time-out; the port is closed and
// the time-out put back when it goes.
struct SerialSlot {
  SerialSlot(int slot, int model, int port_code, std::uint8_t setup, int timeout_ms)
      : port(port_code - kPortCodeCom1), env(port == 0 ? "ORVENDA_PRINTERS_COM1" : "ORVENDA_PRINTERS_COM2", line.name) {
    ListDirectory.DirHeader.PrinterSlotMap[static_cast<std::size_t>(slot - 1) * 2] = static_cast<std::uint8_t>(model);
    ListDirectory.DirHeader.PrinterSlotMap[static_cast<std::size_t>(slot - 1) * 2 + 1] =
        static_cast<std::uint8_t>(port_code);
    ListDirectory.DirHeader.ComParameters[static_cast<std::size_t>(slot - 1)] = setup;
    SetSerialTimeout(timeout_ms);
  }
  ~SerialSlot() {
    CloseSerialPort(port);
    SetSerialTimeout(1000);
  }
  PtyLine line;
  int port;
  ScopedEnv env;
};
