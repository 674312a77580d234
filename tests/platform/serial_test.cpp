/*
 * Exercises the serial ports over a pseudo-terminal: setup bytes in the BIOS layout, line
 * settings, bytes in both directions and modem lines. The fixture maps COM1 to the slave end
 * through the environment, and tests inspect the slave's settings or talk through the master. As a
 * pseudo-terminal has no modem lines, two tests swap in fake line calls, whose global state and
 * call log they reset first. Status words carry the line status in the high byte and the modem
 * status in the low byte.
 */
#include "platform/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

namespace {

// A pseudo-terminal pair standing in for a serial line: the port is mapped
// to the slave; the test talks to the master end.
class SerialPair : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(master_, &raw);
    // Raw mode turns off echo and line editing, so a byte written to the master does not come back
    // and is not held until a line feed.
    cfmakeraw(&raw);
    tcsetattr(master_, TCSANOW, &raw);
    com1_.emplace("ORVENDA_PRINTERS_COM1", name);
    // Keeps short the wait for a byte that will not come, as at the end of the two-way test.
    SetSerialTimeout(200);
  }
  void TearDown() override {
    CloseSerialPort(0);
    // Null puts the real line calls back; otherwise the fakes would stay in place for the next
    // test. The port is closed first, while its terminal still exists.
    UseSerialLineCalls(nullptr);
    close(slave_);
    close(master_);
  }
  // Settings belong to the terminal and not to a descriptor, so the fixture's own slave descriptor
  // shows what the port has set.
  termios SlaveSettings() const {
    termios tio{};
    tcgetattr(slave_, &tio);
    return tio;
  }
  // May return fewer bytes than asked after a second of silence, or more if one read brings them;
  // the caller's comparison catches both.
  std::string ReadMaster(std::size_t count) const {
    std::string got;
    char buffer[256];
    while (got.size() < count) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) break;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  TempHome home_;
  int master_ = -1;
  int slave_ = -1;
  // Optional because the slave's name is known only after openpty.
  std::optional<ScopedEnv> com1_;
};

TEST(DecodeSerialInitByte, ReadsTheBiosLayout) {
  struct Case {
    std::uint8_t setup;
    SerialLineSettings expected;
    const char* note;
  };
  // The bits from the top are three for speed, two for parity, one for stop bits and two for data
  // bits. E3h is 111 00 0 11: code 7 for 9600, no parity, one stop bit, eight data bits.
  const Case cases[] = {
      {0xE3, {9600, 8, SerialParity::None, 1}, "9600 8N1"},
      {0xBA, {2400, 7, SerialParity::Even, 1}, "2400 7E1: parity bits 11"},
      {0x4F, {300, 8, SerialParity::Odd, 2}, "300 8O2: parity bits 01, two stop bits"},
      {0x93, {1200, 8, SerialParity::None, 1}, "1200, parity bits 10 count as none"},
      {0x03, {110, 8, SerialParity::None, 1}, "code 0 is 110 baud to the BIOS"},
      {0x20, {150, 5, SerialParity::None, 1}, "code 1 is 150 baud; data bits 00 are five"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(DecodeSerialInitByte(c.setup), c.expected);
  }
}

TEST_F(SerialPair, InitialisationSetsSpeedParityDataAndStopBits) {
  // A pseudo-terminal keeps the speed and the stop bits it is given; it
  // always reports 8 data bits and no parity, so those are read back from
  // the port's own record.
  (void)InitializeSerialPort(0, 0xBE);  // 2400, even parity, two stop bits, 7 data bits
  termios tio = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B2400));
  EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u) << "bytes go out untranslated";
  EXPECT_EQ(tio.c_lflag & ICANON, 0u);
  SerialLineSettings now;
  ASSERT_TRUE(GetSerialLineSettings(0, now));
  EXPECT_EQ(now, (SerialLineSettings{2400, 7, SerialParity::Even, 2}));

  (void)SetSerialLineSettings(0, {38400, 8, SerialParity::None, 1});
  // tio is a copy, so it has to be fetched again. The setup byte's speed codes end at 9600, which
  // is why 38400 goes in through the settings record.
  tio = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B38400));
  EXPECT_EQ(tio.c_cflag & CSTOPB, 0u);
  ASSERT_TRUE(GetSerialLineSettings(0, now));
  EXPECT_EQ(now, (SerialLineSettings{38400, 8, SerialParity::None, 1}));
}

TEST_F(SerialPair, BytesTravelBothWaysUnchanged) {
  (void)InitializeSerialPort(0, 0xE3);
  // The string ends at the zero in the literal and so holds 8 characters. Taking 9 bytes from
  // data() adds the terminating zero, and 00h is sent as well.
  const std::string out = "ED1\r\n\x06\x33\xff\x00";
  for (const char c : std::string(out.data(), 9)) {
    EXPECT_EQ(SendSerialByte(0, static_cast<std::uint8_t>(c)) & kSerialTimeOut, 0);
  }
  EXPECT_EQ(ReadMaster(9), std::string(out.data(), 9));

  EXPECT_EQ((SerialPortStatus(0) >> 8) & kSerialDataReady, 0) << "nothing waiting yet";
  ASSERT_EQ(write(master_, "B", 1), 1);
  // Waits until the byte has crossed to the slave; asked too early, the status would still show
  // nothing waiting.
  pollfd p{slave_, POLLIN, 0};
  (void)poll(&p, 1, 1000);
  EXPECT_NE((SerialPortStatus(0) >> 8) & kSerialDataReady, 0);
  const std::uint16_t got = ReceiveSerialByte(0);
  EXPECT_EQ(got & 0xFF, 'B');
  EXPECT_EQ((got >> 8) & kSerialTimeOut, 0);
  EXPECT_NE((ReceiveSerialByte(0) >> 8) & kSerialTimeOut, 0) << "no second byte: time-out";
}

// Line states kept in memory, as a UART's would be.
std::uint8_t fake_lines = 0;
std::vector<std::string> fake_calls;
// Counts down the FakeGet calls until DSR rises; 0 leaves the lines alone.
int fake_gets_until_dsr = 0;

int FakeGet(int, std::uint8_t& bits) {
  // Set to 3, the first two calls report DSR low, and the third raises it and reports it at once.
  if (fake_gets_until_dsr > 0 && --fake_gets_until_dsr == 0) fake_lines |= kModemDsr;
  bits = fake_lines;
  return 0;
}
int FakeRaise(int, std::uint8_t bits) {
  fake_lines |= bits;
  fake_calls.push_back("raise " + std::to_string(bits));
  return 0;
}
int FakeDrop(int, std::uint8_t bits) {
  fake_lines &= static_cast<std::uint8_t>(~bits);
  fake_calls.push_back("drop " + std::to_string(bits));
  return 0;
}
int FakeWaitChange(int, std::uint8_t) {
  fake_calls.push_back("wait");
  return 0;
}
constexpr SerialLineCalls kFakeLines = {FakeGet, FakeRaise, FakeDrop, FakeWaitChange};

TEST_F(SerialPair, ModemControlPulsesDtrAndRts) {
  fake_lines = 0;
  fake_calls.clear();
  UseSerialLineCalls(&kFakeLines);
  (void)InitializeSerialPort(0, 0xE3);

  ASSERT_TRUE(WriteModemControl(0, kModemDtr | kModemRts));  // sack pulse level 3
  ASSERT_TRUE(WriteModemControl(0, 0));                      // rest level 0
  ASSERT_TRUE(WriteModemControl(0, kModemDtr));              // pack pulse level 1
  // Bits to set go into one raise and the remaining ones into one drop, and an empty half makes no
  // call. The last write, DTR alone, drops RTS (2) although it is already low. Initialisation must
  // leave no raise or drop in the log.
  EXPECT_EQ(fake_calls, (std::vector<std::string>{"raise 3", "drop 3", "raise 1", "drop 2"}));
  EXPECT_EQ(fake_lines, kModemDtr);
}

TEST_F(SerialPair, DsrWaitsEndWhenTheLineRisesOrTimeOut) {
  fake_lines = kModemCts;
  fake_calls.clear();
  UseSerialLineCalls(&kFakeLines);
  (void)InitializeSerialPort(0, 0xE3);

  // Set after the initialisation, so that a look at the lines during setup cannot use up the
  // countdown. Three looks then leave two waits between them.
  fake_gets_until_dsr = 3;
  EXPECT_TRUE(WaitForModemStatus(0, kModemDsr, true, -1));
  EXPECT_EQ(fake_calls, (std::vector<std::string>{"wait", "wait"})) << "slept in the driver between looks";
  EXPECT_EQ(SerialPortStatus(0) & 0xFF, kModemCts | kModemDsr);
  // Carrier is already low, so waiting for it to be low succeeds even with no time allowed.
  EXPECT_TRUE(WaitForModemStatus(0, kModemCarrier, false, 0));
  EXPECT_FALSE(WaitForModemStatus(0, kModemCarrier, true, 30)) << "time-out";
}

TEST_F(SerialPair, PseudoTerminalRefusingLineStatesIsAReportedFailure) {
  (void)InitializeSerialPort(0, 0xE3);
  EXPECT_FALSE(WriteModemControl(0, kModemDtr));
  EXPECT_NE(SerialPortProblem(0).find("COM1"), std::string::npos);
  EXPECT_EQ(SerialPortStatus(0) & 0xFF, 0) << "no modem status from a pty";
}

TEST(SerialPort, MissingDeviceAnswersTimeOut) {
  TempHome home;
  ScopedEnv com2("ORVENDA_PRINTERS_COM2", "/dev/orvenda-test-no-port");
  // Initialisation answers with a status word, hence the shift; sending answers with the line
  // status byte alone.
  EXPECT_NE((InitializeSerialPort(1, 0xE3) >> 8) & kSerialTimeOut, 0);
  EXPECT_NE(SendSerialByte(1, 'x') & kSerialTimeOut, 0);
  EXPECT_NE(SerialPortProblem(1).find("/dev/orvenda-test-no-port"), std::string::npos);
  CloseSerialPort(1);
}

}  // namespace
