/*
 * Takes the printer ports through their whole path: a mapping string becomes a file, device or
 * spooler target, bytes go in one at a time, and finishing the job settles its delivery. The port
 * tests set ORVENDA_PRINTERS_* variables before the first call on a port, print, finish, then read
 * what arrived at the far end. Ports are plain constants and a job lives behind free functions, so
 * it outlasts single calls. Tests whose job fails therefore end with a successful retry or
 * DiscardPrinterJob, so that later tests do not inherit it.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"
#include "tests/support/text_lines.h"

namespace {

namespace fs = std::filesystem;

// Every byte value once, control codes and CP437 included.
std::string AllByteValues() {
  std::string bytes;
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// Prints the bytes on the port; false at the first byte the port refused.
bool PrintBytes(int port, const std::string& bytes) {
  for (const char c : bytes) {
    // The cast keeps bytes from 80h up in the range 128 to 255 where char is signed. The status
    // must equal kPrinterReady exactly, so one extra bit counts as a refusal; the bytes before it
    // have already been given to the port.
    if (PrintPortByte(port, static_cast<std::uint8_t>(c)) != kPrinterReady) return false;
  }
  return true;
}

// The name is taken relative to the home's root and may contain a folder, which has to exist
// already: opening a stream creates no directories.
std::string WriteScript(const TempHome& home, const std::string& name, const std::string& body) {
  const std::string path = home.root() + "/" + name;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script. Linux refuses to run a file that is still open for writing.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  // Mode 0700 brings the execute bit; a newly created stream file has none, and the spooler starts
  // the script as a program.
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

TEST(SplitSpoolerCommand, SplitsWordsAndQuotesWithoutAShell) {
  struct Case {
    const char* command;
    bool ok;
    std::vector<std::string> argv;
    const char* note;
  };
  const Case cases[] = {
      {"lp -o raw", true, {"lp", "-o", "raw"}, "the default spooler"},
      {"  lpr\t-P  office ", true, {"lpr", "-P", "office"}, "runs of blanks and tabs"},
      {"lp -d 'Office Laser' -t \"Mail run\"", true, {"lp", "-d", "Office Laser", "-t", "Mail run"}, "quotes group"},
      {"lp $HOME;rm *", true, {"lp", "$HOME;rm", "*"}, "shell characters are plain text"},
      {"lp ''", true, {"lp", ""}, "an empty quoted word stays a word"},
      {"", false, {}, "no command"},
      {"lp 'open", false, {}, "an open quote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::vector<std::string> argv;
    EXPECT_EQ(SplitSpoolerCommand(c.command, argv), c.ok);
    // For a refused command the expected list is empty: "lp 'open" must not leave the word lp
    // behind.
    EXPECT_EQ(argv, c.argv);
  }
}

TEST(ParsePrinterMapping, TellsFilesDevicesAndSpoolers) {
  TempHome home;
  // Relative names and the default files are expected in this directory, so "print.out" becomes
  // work + "/print.out".
  const std::string work = home.root() + "/c/ORVENDA";
  const std::string fifo = home.root() + "/printer.fifo";
  // The FIFO has to exist before the mapping is parsed. Its name looks like an ordinary file's, so
  // what is on disk decides, unlike /dev/usb/lp7, where the path is enough.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(home.root() + "/folder");
  // This folder is not created, so no lp can be found and an empty LPT1 mapping falls back to a
  // file. With the machine's own PATH the first case would depend on what is installed.
  ScopedEnv path("PATH", home.root() + "/no-bin");

  struct Case {
    std::string value;
    const char* port;
    PrinterTargetKind kind;
    std::string path;
    std::vector<std::string> argv;
    const char* note;
  };
  const Case cases[] = {
      {"", "LPT1", PrinterTargetKind::File, work + "/LPT1.PRN", {}, "LPT1 without lp: LPT1.PRN here"},
      {"", "LPT3", PrinterTargetKind::File, work + "/LPT3.PRN", {}, "other ports: their own file"},
      {"print.out", "LPT1", PrinterTargetKind::File, work + "/print.out", {}, "a relative file lies here"},
      {"/tmp/x/print.out", "LPT2", PrinterTargetKind::File, "/tmp/x/print.out", {}, "an absolute file"},
      {"/dev/usb/lp7", "LPT1", PrinterTargetKind::Device, "/dev/usb/lp7", {}, "/dev paths are devices, there or not"},
      {"/dev/null", "LPT1", PrinterTargetKind::Device, "/dev/null", {}, "a character device"},
      {fifo, "LPT2", PrinterTargetKind::Device, fifo, {}, "a FIFO is a device"},
      {"|lp -o raw -d shop", "LPT1", PrinterTargetKind::Spooler, "", {"lp", "-o", "raw", "-d", "shop"}, "spooler"},
      {"|", "LPT1", PrinterTargetKind::Invalid, "", {}, "a bar with no command"},
      {home.root() + "/folder", "LPT1", PrinterTargetKind::Invalid, home.root() + "/folder", {}, "a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const PrinterTarget target = ParsePrinterMapping(c.value, c.port);
    EXPECT_EQ(target.kind, c.kind);
    EXPECT_EQ(target.path, c.path);
    EXPECT_EQ(target.argv, c.argv);
    // Holds in both directions: an Invalid target must explain itself, and a usable one must carry
    // no problem text.
    EXPECT_EQ(target.kind == PrinterTargetKind::Invalid, !target.problem.empty());
  }
}

TEST(PrinterPortTarget, DefaultLpt1IsTheSpoolerWhenLpIsOnPath) {
  TempHome home;
  const std::string bin = home.root() + "/bin";
  fs::create_directories(bin);
  (void)WriteScript(home, "bin/lp", "cat >/dev/null\n");
  // PATH holds this folder alone, so the lp that is found is the script above and not one
  // installed on the machine. The test asks for targets and prints nothing.
  ScopedEnv path("PATH", bin);
  // Null leaves the variable unset, so the built-in default is what gets tested, even if the
  // developer's own environment maps LPT1 or PRN.
  ScopedEnv lpt1("ORVENDA_PRINTERS_LPT1", nullptr);
  ScopedEnv prn("ORVENDA_PRINTERS_PRN", nullptr);

  const PrinterTarget lpt1_target = PrinterPortTarget(kPortLpt1);
  EXPECT_EQ(lpt1_target.kind, PrinterTargetKind::Spooler);
  EXPECT_EQ(lpt1_target.argv, (std::vector<std::string>{"lp", "-o", "raw"}));
  EXPECT_EQ(PrinterPortTarget(kPortPrn).argv, lpt1_target.argv) << "PRN is LPT1 unless set";
  EXPECT_EQ(PrinterPortTarget(kPortLpt2).kind, PrinterTargetKind::File) << "only LPT1 defaults to lp";
}

TEST(PrinterPort, FileGetsEveryByteRawAndJobsAppend) {
  TempHome home;
  const std::string out = home.Work("LASER.OUT");
  // The file starts with content, so a port that truncated it on opening would lose "earlier" and
  // fail the comparison.
  std::ofstream(out, std::ios::binary) << "earlier\n";
  ScopedEnv lpt2("ORVENDA_PRINTERS_LPT2", "LASER.OUT");

  EXPECT_EQ(PrinterPortStatus(kPortLpt2), kPrinterReady);
  // The bytes include 00h, 0Ah, 0Dh and 1Ah, so an end at a zero, a line-end conversion or a stop
  // at the DOS end-of-file mark would show.
  ASSERT_TRUE(PrintBytes(kPortLpt2, AllByteValues()));
  ASSERT_EQ(FinishPrinterJob(kPortLpt2), kPrinterReady);
  ASSERT_TRUE(PrintBytes(kPortLpt2, "\r\n\x0c"));
  ASSERT_EQ(FinishPrinterJob(kPortLpt2), kPrinterReady);

  // Two jobs follow the old text without separators: 8 + 256 + 3 = 267 bytes.
  EXPECT_EQ(ReadHostText(out), "earlier\n" + AllByteValues() + "\r\n\x0c");
}

TEST(PrinterPort, PrnSharesLpt1WhenUnsetSoTheOrderHolds) {
  TempHome home;
  // Without an lp on PATH the unset LPT1 prints to LPT1.PRN, which the test can read back.
  ScopedEnv path("PATH", home.root() + "/no-bin");
  ScopedEnv lpt1("ORVENDA_PRINTERS_LPT1", nullptr);
  ScopedEnv prn("ORVENDA_PRINTERS_PRN", nullptr);

  ASSERT_TRUE(PrintBytes(kPortLpt1, "one "));
  ASSERT_TRUE(PrintBytes(kPortPrn, "two "));
  ASSERT_TRUE(PrintBytes(kPortLpt1, "three"));
  // Finishing through PRN also completes what came in as LPT1, because both names feed one job.
  // With two separate jobs "two " could not stand between "one " and "three".
  ASSERT_EQ(FinishPrinterJob(kPortPrn), kPrinterReady);
  EXPECT_EQ(ReadHostText(home.Work("LPT1.PRN")), "one two three");
}

TEST(PrinterPort, FifoDeviceReceivesTheExactBytes) {
  TempHome home;
  const std::string fifo = home.root() + "/lp0";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ScopedEnv lpt1("ORVENDA_PRINTERS_LPT1", fifo);

  // A job larger than one delivery, so the device takes it in several writes.
  std::string job;
  // 40 times 256 gives 10240 bytes.
  for (int i = 0; i < 40; ++i) job += AllByteValues();
  std::string received;
  // O_NONBLOCK lets this open return although nobody writes yet. The reader has to be there before
  // the port is asked for its status, since a FIFO without one counts as not ready.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::thread drain([&] {
    char buffer[4096];
    // The loop ends by count and not at end of file: a read of 0 just means that no writer has the
    // FIFO open at the moment, which is also so before the port opens it. A read of -1 means a
    // writer is there but has sent nothing new.
    while (received.size() < job.size()) {
      const ssize_t n = read(reader, buffer, sizeof buffer);
      if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
      if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_EQ(PrinterPortStatus(kPortLpt1), kPrinterReady) << PrinterPortProblem(kPortLpt1);
  EXPECT_TRUE(PrintBytes(kPortLpt1, job));
  EXPECT_EQ(FinishPrinterJob(kPortLpt1), kPrinterReady) << PrinterPortProblem(kPortLpt1);
  // The thread appends to received without a lock, so the join must come before the comparison,
  // and before the close of the descriptor it reads from.
  drain.join();
  close(reader);
  EXPECT_EQ(received, job);
}

TEST(PrinterPort, TerminalDeviceIsRawSoLineFeedsStayLineFeeds) {
  TempHome home;
  int master = -1;
  int slave = -1;
  char name[128];
  // Null settings leave the terminal at its defaults, where output processing turns a line feed
  // into CR LF. The test keeps its own slave descriptor open, because on Linux reads on the master
  // fail once the last slave descriptor is closed.
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  ScopedEnv lpt3("ORVENDA_PRINTERS_LPT3", name);

  // Ten bytes with two line feeds; a terminal left in its default mode would deliver twelve, with
  // a carriage return added before each line feed.
  const std::string job = "A\nB\r\n\x1b@\t\x7f\xcd";
  ASSERT_TRUE(PrintBytes(kPortLpt3, job));
  ASSERT_EQ(FinishPrinterJob(kPortLpt3), kPrinterReady) << PrinterPortProblem(kPortLpt3);
  std::string received;
  char buffer[256];
  while (received.size() < job.size()) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    received.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(received, job);
  close(slave);
  close(master);
}

TEST(PrinterPort, MissingDeviceIsNotReadyAndTakesNoByte) {
  TempHome home;
  // A path under /dev counts as a device even when it does not exist, so the port reports a fault
  // instead of creating a file of that name.
  ScopedEnv lpt1("ORVENDA_PRINTERS_LPT1", "/dev/orvenda-test-no-printer");

  const std::uint8_t status = PrinterPortStatus(kPortLpt1);
  EXPECT_EQ(status & kPrinterSelected, 0) << "not selected";
  EXPECT_NE(status & kPrinterIoError, 0);
  // The mask tests the time-out bit alone; other status bits may be set beside it.
  EXPECT_NE(PrintPortByte(kPortLpt1, 'x') & kPrinterTimeOut, 0);
  EXPECT_NE(PrinterPortProblem(kPortLpt1).find("/dev/orvenda-test-no-printer"), std::string::npos);
  EXPECT_EQ(FinishPrinterJob(kPortLpt1), kPrinterReady) << "nothing was taken, so nothing is owed";
}

TEST(PrinterPort, FifoWithoutReaderIsNotReadyUntilOneOpens) {
  TempHome home;
  const std::string out = home.root() + "/later.fifo";
  ScopedEnv lpt2("ORVENDA_PRINTERS_LPT2", out);
  ScopedEnv timeout("ORVENDA_PRINTERS_TIMEOUT_MS", "50");

  // A FIFO without a reader is a printer switched off.
  ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
  // A blocking open for writing would hang here until a reader came; a non-blocking one fails at
  // once, which is how a port can tell that nobody listens.
  EXPECT_EQ(PrinterPortStatus(kPortLpt2), kPrinterFailed);
  const int reader = open(out.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Nothing but the reader has changed since the last call, so the status must be found afresh and
  // the earlier failure not remembered.
  EXPECT_EQ(PrinterPortStatus(kPortLpt2), kPrinterReady);
  ASSERT_TRUE(PrintBytes(kPortLpt2, "page one"));
  ASSERT_EQ(FinishPrinterJob(kPortLpt2), kPrinterReady);
  char buffer[64];
  // The bytes wait in the FIFO because the reader has stayed open. As it is non-blocking, a lost
  // job gives -1 here and not a hang.
  const ssize_t n = read(reader, buffer, sizeof buffer);
  close(reader);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "page one");
}

TEST(PrinterPort, SpoolerGetsTheJobOnItsInputWithoutAShell) {
  TempHome home;
  // cat copies its input until end of file, so the script gets no further until the port closes
  // its end of the pipe. The second argument goes to a file of its own for the check below.
  const std::string script = WriteScript(home, "record.sh", "cat > \"$1\"\nprintf '%s\\n' \"$2\" > \"$1.arg\"\n");
  const std::string out = home.root() + "/spooled";
  // The single quotes make one argument of the last part; without them $2 would be just "two".
  ScopedEnv lpt1("ORVENDA_PRINTERS_LPT1", "|" + script + " " + out + " 'two words;*'");

  std::string job;
  // 300 times 256 is 76800 bytes, above the 65536 a Linux pipe holds by default, so the script
  // must be reading while the job is still being written.
  for (int i = 0; i < 300; ++i) job += AllByteValues();  // several deliveries
  ASSERT_TRUE(PrintBytes(kPortLpt1, job)) << PrinterPortProblem(kPortLpt1);
  ASSERT_EQ(FinishPrinterJob(kPortLpt1), kPrinterReady) << PrinterPortProblem(kPortLpt1);
  // Reading the file right away relies on FinishPrinterJob returning after the script has ended,
  // not merely after the last write.
  EXPECT_EQ(ReadHostText(out), job);
  EXPECT_EQ(ReadHostText(out + ".arg"), "two words;*\n") << "the argument reached the program as it stood";
}

TEST(PrinterPort, FailingSpoolerIsReportedAndTheJobKeptForTheRetry) {
  TempHome home;
  const std::string out = home.root() + "/spooled";
  const std::string jammed = home.root() + "/jammed";
  // The script takes its whole input first and fails afterwards while the file named by $2 exists.
  // Since > empties the output on each run, the final comparison shows what the last run alone
  // received.
  const std::string script =
      WriteScript(home, "spool.sh", "cat > \"$1\"\nif [ -e \"$2\" ]; then echo 'no printer ready' >&2; exit 3; fi\n");
  ScopedEnv lpt1("ORVENDA_PRINTERS_LPT1", "|" + script + " " + out + " " + jammed);
  // The mere existence of this file is the switch; its content is not looked at.
  std::ofstream(jammed) << "";

  const std::string job = "Label 1\r\nLabel 2\r\n\x0c";
  ASSERT_TRUE(PrintBytes(kPortLpt1, job));
  EXPECT_EQ(FinishPrinterJob(kPortLpt1), kPrinterFailed);
  // The problem text must carry both the exit status and what the script wrote to its error
  // output.
  EXPECT_NE(PrinterPortProblem(kPortLpt1).find("status 3"), std::string::npos) << PrinterPortProblem(kPortLpt1);
  EXPECT_NE(PrinterPortProblem(kPortLpt1).find("no printer ready"), std::string::npos);

  fs::remove(jammed);
  // Nothing is printed again before this call, so the bytes have to come from the job the port
  // kept.
  ASSERT_EQ(FinishPrinterJob(kPortLpt1), kPrinterReady) << PrinterPortProblem(kPortLpt1);
  EXPECT_EQ(ReadHostText(out), job) << "the retry gave the whole job once";
}

TEST(PrinterPort, SpoolerThatQuitsEarlyIsAFailureNotASignal) {
  TempHome home;
  // The script ends without reading, which breaks the pipe under the writer. With the default
  // action, the resulting SIGPIPE would kill the whole test program.
  const std::string script = WriteScript(home, "quit.sh", "exit 1\n");
  ScopedEnv lpt1("ORVENDA_PRINTERS_LPT1", "|" + script);

  std::string job;
  // 256000 bytes cannot fit in the pipe. How far printing gets before the break depends on timing,
  // so its result is dropped and the failure is checked at the finish.
  for (int i = 0; i < 1000; ++i) job += AllByteValues();  // more than a pipe holds
  (void)PrintBytes(kPortLpt1, job);
  EXPECT_EQ(FinishPrinterJob(kPortLpt1), kPrinterFailed);
  EXPECT_FALSE(PrinterPortProblem(kPortLpt1).empty());
  // Discarding drops the unsent job and must clear the problem text with it.
  DiscardPrinterJob(kPortLpt1);
  EXPECT_EQ(PrinterPortProblem(kPortLpt1), "");
}

TEST(PrinterPort, SpoolerThatCannotStartRefusesTheFirstByte) {
  TempHome home;
  ScopedEnv lpt1("ORVENDA_PRINTERS_LPT1", "|/nonexistent/orvenda-spooler -x");
  // The failed start has to show at the first byte, before the program has handed over a whole
  // job.
  EXPECT_NE(PrintPortByte(kPortLpt1, 'x') & kPrinterTimeOut, 0);
  EXPECT_NE(PrinterPortProblem(kPortLpt1).find("cannot start"), std::string::npos) << PrinterPortProblem(kPortLpt1);
  DiscardPrinterJob(kPortLpt1);
}

}  // namespace
