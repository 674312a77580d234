// A test page through the print engine and the shipped printer table to
// every kind of port a printer slot can have: a file, a device (a FIFO on
// LPT 3, a pseudo-terminal as the DOS printer), a spooler command that
// records its input, and a serial line. Each port receives exactly the
// bytes of the model's golden file under tests/data/printer/ (regenerate
// with ORVENDA_UPDATE_GOLDEN=1 and review the diff). A missing device and
// a failing spooler end an unattended run at the not-ready question, and
// the spooler's job is kept, not lost.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "platform/video.h"
#include "tests/common/listdata/keyed_child.h"
#include "tests/common/listdata/printer_fixture.h"
#include "tests/support/golden.h"

namespace {

constexpr std::string_view kNotReady = "Printer Is Not Ready - Correct then Press Any Key or Press F10 to Cancel";

// The page: the heading with date, time and page number, two title lines,
// each kind of control letter, a tab, rules and box characters.
void PrintTestPage(int slot) {
  OpenPrintJob(slot, true);
  PrintEngine.TitleLines[0] = "Orvenda Printer Test Page";
  PrintEngine.TitleLines[1] = std::string(40, PrintEngine.RuleDouble);
  PrintEngine.TitleLineCount = 2;
  PrintPageHeader();
  PrintLine("Normal text, 10 characters per inch");
  PrintLine("{bBold{b, {uunderlined{u and {iitalic{i text");
  PrintLine("{a12 characters per inch{w, then 10 again");
  PrintLine("{n8 lines per inch{x, then 6 again");
  PrintLine("Name\tStreet\tCity");
  PrintLine(std::string(40, PrintEngine.RuleSingle));
  PrintLine("\xC9\xCD\xCD\xBB \xDA\xC4\xC4\xBF CP437 box characters");
  FinishPrintout();
}

struct ShippedModel {
  int model;
  const char* golden;
};
// Generic text, Epson ESC/P dot matrix, HP LaserJet PCL.
constexpr ShippedModel kModels[] = {
    {0, "printer/testpage-standard-text.txt"},
    {1, "printer/testpage-epson-escp.txt"},
    {4, "printer/testpage-hp-laserjet-pcl.txt"},
};

std::string RecordingSpooler(const std::string& dir, const std::string& body) {
  const std::string path = dir + "/spool.sh";
  std::ofstream(path) << "#!/bin/sh\n" << body;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

class PrinterPortsTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    CopyShared("ov-print.tbl");
  }
  // Slot 1 on the model and port, as a fresh job (the device initialised).
  static void UseSlot(int model, int port) {
    ClearSlotJobMark(1);
    MapSlot(1, model, port);
  }

  std::string ToFile(int model) {
    ScopedEnv lpt2("ORVENDA_PRINTERS_LPT2", "TESTPAGE.PRN");
    std::remove(home_->Work("TESTPAGE.PRN").c_str());
    UseSlot(model, kPortCodeLpt2);
    PrintTestPage(1);
    return ReadHostText(home_->Work("TESTPAGE.PRN"));
  }
  std::string ToFifo(int model) {
    const std::string fifo = home_->root() + "/lpt3.fifo";
    std::remove(fifo.c_str());
    if (mkfifo(fifo.c_str(), 0600) != 0) return "mkfifo failed";
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ScopedEnv lpt3("ORVENDA_PRINTERS_LPT3", fifo);
    UseSlot(model, kPortCodeLpt3);
    PrintTestPage(1);  // a page fits the FIFO's buffer
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    close(reader);
    return got;
  }
  std::string ToDosPrinterOnATerminal(int model) {
    PtyLine device;
    ScopedEnv prn("ORVENDA_PRINTERS_PRN", device.name);
    UseSlot(model, kPortCodeDos);
    PrintTestPage(1);
    return device.Read(1 << 20, 100);
  }
  std::string ToSpooler(int model) {
    const std::string out = home_->root() + "/spooled.prn";
    const std::string script = RecordingSpooler(home_->root(), "cat > \"$1\"\n");
    ScopedEnv lpt1("ORVENDA_PRINTERS_LPT1", "|" + script + " " + out);
    UseSlot(model, kPortCodeLpt1);
    PrintTestPage(1);
    return ReadHostText(out);
  }
  std::string ToSerialLine(int model) {
    ClearSlotJobMark(1);
    SerialSlot com1(1, model, kPortCodeCom1, 0xE3, 1000);  // 9600 baud, no parity, 8 data bits, 1 stop bit
    PrintTestPage(1);
    CloseSerialPort(0);
    return com1.line.Read(1 << 20, 100);
  }
};

TEST_F(PrinterPortsTest, TestPageReachesEveryKindOfPortByteForByte) {
  for (const ShippedModel& m : kModels) {
    SCOPED_TRACE(m.golden);
    const std::string page = ToFile(m.model);
    ExpectMatchesGolden(page, m.golden, true);
    EXPECT_EQ(EscapeBytes(ToFifo(m.model)), EscapeBytes(page)) << "a FIFO device on LPT 3";
    EXPECT_EQ(EscapeBytes(ToDosPrinterOnATerminal(m.model)), EscapeBytes(page)) << "a terminal device as PRN";
    EXPECT_EQ(EscapeBytes(ToSpooler(m.model)), EscapeBytes(page)) << "a spooler command on LPT 1";
    EXPECT_EQ(EscapeBytes(ToSerialLine(m.model)), EscapeBytes(page)) << "a serial line on COM 1";
  }
}

TEST_F(PrinterPortsTest, TestPageCarriesTheModelsOwnControlStrings) {
  // The commands as the printers' manuals give them.
  struct Case {
    int model;
    std::string bytes;
    const char* note;
  };
  const Case cases[] = {
      {1, "\x1b@\x1bt\x01", "ESC/P: initialise, graphics character table"},
      {1, "\x1b" "EBold\x1b" "F", "ESC/P: emphasized on and off"},
      {1, "\x1b-\x01underlined\x1b-\x00", "ESC/P: underline on and off"},
      {1, "\x1b" "4italic\x1b" "5", "ESC/P: italic on and off"},
      {1, "\x12\x1bM12 characters per inch\x12\x1bP", "ESC/P: elite, then pica"},
      {1, "\x1b" "08 lines per inch\x1b" "2", "ESC/P: 1/8 inch, then 1/6 inch spacing"},
      {4, "\x1b" "E\x1b(10U", "PCL: reset, PC-8 symbol set"},
      {4, "\x1b(s3BBold\x1b(s0B", "PCL: stroke weight bold, then medium"},
      {4, "\x1b&d0Dunderlined\x1b&d@", "PCL: underline on and off"},
      {4, "\x1b(s12H12 characters per inch\x1b(s10H", "PCL: pitch 12, then 10"},
      {4, "\x1b&l8D8 lines per inch\x1b&l6D", "PCL: 8, then 6 lines per inch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_NE(ToFile(c.model).find(c.bytes), std::string::npos);
  }
  const std::string text = ToFile(0);
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << "the text printer gets no escape sequences";
  EXPECT_NE(text.find("Bold, underlined and italic text\r\n"), std::string::npos);
  EXPECT_NE(text.find(std::string(40, '=')), std::string::npos) << "no box characters: rules of = and -";
  EXPECT_NE(ToFile(1).find(std::string(40, '\xCD')), std::string::npos) << "box characters for the Epson";
}

// --- unattended runs that meet a printer fault ----------------------------------------

std::string child_home;
std::string child_stderr_path;

// The child's screen is a file the test reads after it ended.
std::string ChildVideoFile() { return child_home + "/video.seg"; }

int PrintTestPageUnattended() {
  if (!MapVideoSegmentFile(ChildVideoFile())) return 90;
  PrintTestPage(1);
  return 0;  // not reached: the not-ready question waits for a key
}

// Runs the test page in a headless child without keys; its exit status,
// with its standard error in `errors` and its screen's row 25 in `row25`.
int RunUnattended(const std::string& home, std::string& errors, std::string& row25) {
  child_home = home;
  const std::string errors_path = home + "/stderr.txt";
  std::fflush(stderr);
  const int saved = dup(2);
  const int file = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(file, 2);
  close(file);
  const int status = RunWithKeys(home + "/nokeys.txt", "", PrintTestPageUnattended);
  dup2(saved, 2);
  close(saved);
  errors = ReadHostText(errors_path);
  const std::string video = ReadHostText(ChildVideoFile());
  row25.clear();
  for (int column = 0; column < 80 && video.size() >= 4000; ++column) row25 += video[(24 * 80 + column) * 2];
  return status;
}

TEST_F(PrinterPortsTest, MissingDeviceStopsAnUnattendedRunAtTheNotReadyQuestion) {
  ScopedEnv lpt1("ORVENDA_PRINTERS_LPT1", "/dev/orvenda-test-no-printer");
  UseSlot(1, kPortCodeLpt1);
  std::string errors;
  std::string row25;
  EXPECT_NE(RunUnattended(home_->root(), errors, row25), 0);
  EXPECT_NE(row25.find(kNotReady), std::string::npos) << row25;
  EXPECT_NE(errors.find("no more keys"), std::string::npos) << errors;
  EXPECT_FALSE(std::filesystem::exists(home_->Work("LPT1.UNSENT"))) << "the device took no byte";
}

TEST_F(PrinterPortsTest, FailingSpoolerStopsAnUnattendedRunAndKeepsTheJob) {
  const std::string script =
      RecordingSpooler(home_->root(), "cat > /dev/null\necho 'lp: printer jammed' >&2\nexit 1\n");
  ScopedEnv lpt1("ORVENDA_PRINTERS_LPT1", "|" + script);
  UseSlot(1, kPortCodeLpt1);
  std::string errors;
  std::string row25;
  EXPECT_NE(RunUnattended(home_->root(), errors, row25), 0);
  EXPECT_NE(row25.find(kNotReady), std::string::npos) << row25;
  EXPECT_NE(errors.find("ended with status 1: lp: printer jammed"), std::string::npos) << errors;
  EXPECT_NE(errors.find("LPT1.UNSENT"), std::string::npos) << errors;
  EXPECT_EQ(EscapeBytes(ReadHostText(home_->Work("LPT1.UNSENT"))),
            ReadBinaryFile(std::string(ORVENDA_TEST_DATA) + "/" + kModels[1].golden))
      << "the whole page, as the Epson takes it";
}

}  // namespace
