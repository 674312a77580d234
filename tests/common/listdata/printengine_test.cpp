/*
 * Sends print jobs through the engine and compares the exact bytes that reach a captured printer
 * port, a destination writer or a pseudo-terminal. A test opens a job on a slot, which picks a
 * printer model and a port, prints text and finishes the job. The engine's global state tracks
 * page, line and column, turns brace letters into the model's control strings, and breaks pages.
 * Later tests make the operator cancel or the device fail; their answers are queued before the
 * call that raises the question.
 */
#include "common/listdata/printengine.h"

#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/serial.h"
#include "tests/common/listdata/printer_fixture.h"

namespace {

namespace pr = printer_record;

const std::string kEsc = "\x1b";
// n must not be negative, as the cast would turn it into an enormous count.
std::string Feeds(int n) { return std::string(static_cast<std::size_t>(n), '\n'); }
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

class PrintEngineTest : public PrinterTest {
 protected:
  // The base set-up runs first. The order of the records in WriteTable gives the model numbers,
  // from 0: Plain, Test Printer, Auto CR, MCS. Slot 1 is then mapped to model 1, and tests that
  // need another model map slots of their own.
  void SetUp() override {
    PrinterTest::SetUp();
    // Model 1: a printer whose control strings name their letter.
    std::vector<std::uint8_t> model = PrinterRecordBytes("Test Printer", 20, 40, 2, 3);
    SetControlBytes(model, 'k', "<init>");
    SetControlBytes(model, 'b', "<b+>", "<b->");
    SetControlBytes(model, 'n', "<n+>", "<n->");
    SetControlBytes(model, 'a', "<a+>", "<a->");
    SetControlBytes(model, 'z', "<z+>", "<z->");
    std::vector<std::uint8_t> restores = PrinterRecordBytes("Auto CR Printer", 20, 40, 0, 0);
    std::vector<std::uint8_t> mcs = PrinterRecordBytes("MCS Inkjet", 66, 80, 0, 0);
    WriteTable({PrinterRecordBytes("Plain", 66, 80, 0, 0), model, restores, mcs});
    MapSlot(1, 1, kPortCodeLpt1);
  }
};

TEST_F(PrintEngineTest, TestPageWithHeadingTitlesAndAPageBreak) {
  OpenPrintJob(1, true);
  PrintEngine.TitleLines[0] = "{bCustomer List{b";
  PrintEngine.TitleLineCount = 1;
  PrintPageHeader();
  for (int i = 1; i <= 14; ++i) PrintLine("Line " + std::to_string(i));
  FinishPrintout();

  // Page 20 lines, width 40, top margin 2, bottom margin 3: the body ends
  // with line 17. The heading: the date line from column (35 div 2) - 13 = 4,
  // "Page 1" ending in column 40.
  const std::string date = "Monday 03/07/94     9:05 AM";  // four blanks, then " 9:05 AM"
  // Line one of the heading fills the 40 columns: three blanks, the 27 characters of the date in
  // columns 4 to 30, then 35 - 4 - 27 = 4 blanks, and "Page 1" in columns 35 to 40.
  const auto heading = [&](int page) {
    const std::string page_text = "Page " + std::to_string(page);
    return Feeds(2) + Blanks(3) + date + Blanks(35 - 4 - static_cast<int>(date.size())) + page_text + "\r\n" +
           "<b+>Customer List<b->\r\n";
  };
  std::string expected = "<init>" + heading(1);
  // Lines 5 to 17 hold the body: 13 lines, then CR and feeds to line 20 + 1.
  for (int i = 1; i <= 13; ++i) expected += "Line " + std::to_string(i) + "\r\n";
  expected += "\r" + Feeds(3) + heading(2) + "Line 14\r\n";
  // The end of the job feeds out the page from line 6.
  expected += "\r" + Feeds(20 - 6 + 1);
  EXPECT_EQ(Captured(), expected);
  // Feeding out the last page counts as reaching a new one: two pages were printed, and the number
  // stands at 3 with the line back at 1.
  EXPECT_EQ(PrintEngine.PageNumber, 3);
  EXPECT_EQ(PrintEngine.LinePosition, 1);
}

TEST_F(PrintEngineTest, PageOf66WithMarginsBreaksAfterLine60) {
  OpenPrintJobSized(1, 66, 80, 3, 6, false);
  PrintEngine.TitleLines[0] = "Title";
  PrintEngine.TitleLineCount = 1;
  PrintPageHeader();
  for (int i = 0; i < 56; ++i) PrintLine("x");
  EXPECT_EQ(PrintEngine.LinePosition, 61) << "3 blank lines, the title, 56 body lines: line 60 was the last";
  PrintLine("y");
  FinishPrintout();
  const std::string body = [] {
    std::string lines;
    for (int i = 0; i < 56; ++i) lines += "x\r\n";
    return lines;
  }();
  EXPECT_EQ(Captured(), "<init>" + Feeds(3) + "Title\r\n" + body + "\r" + Feeds(6) + Feeds(3) + "Title\r\ny\r\n" +
                            "\r" + Feeds(66 - 6 + 1));
}

TEST_F(PrintEngineTest, ControlLettersToggleAndPitchLettersDoNot) {
  OpenPrintJob(1, false);
  // A control character works like the brace form of the letter with that number: 01h is {a, 02h
  // is {b and 0Eh is {n. Letters are accepted in either case.
  PrintText("{A{a\x01");       // pitch 12 three times: always "on"
  // The literal is split before the 3 because "\x023" would be read as one longer hex escape.
  PrintText("{b1{B2\x02" "3"); // bold on, off, on
  PrintText("{n\x0e");         // 8 lines per inch twice
  PrintText("{}{");            // no letter; a lead-in at the end sends nothing
  EXPECT_EQ(PrintEngine.PrinterCharsPerInch, 12);
  EXPECT_EQ(PrintEngine.PrinterLinesPerInch, 8);
  EXPECT_EQ(PrintEngine.ColumnPosition, 4) << "control strings take no columns";
  // With PassThrough on, braces and control characters go to the printer as they are, without
  // being looked up or toggling bold.
  PrintEngine.PassThrough = true;
  PrintText("{b\x02");
  PrintEngine.PassThrough = false;
  FinishPrintout();
  EXPECT_EQ(Captured(), "<init><a+><a+><a+><b+>1<b->2<b+>3<n+><n+>{b\x02\r");
}

// Tabs are sent as blanks, since the engine keeps the column itself: after "abc" the next column
// is 4, and five blanks lead to 9. ColumnPosition names the next free column, hence 10 once X is
// printed. The backspaces at column 1 send nothing.
TEST_F(PrintEngineTest, TabsMoveToTheNextColumnOfEight) {
  OpenPrintJob(1, false);
  PrintText("abc\tX");
  EXPECT_EQ(PrintEngine.ColumnPosition, 10) << "X at column 9";
  PrintText("\r\tY");
  EXPECT_EQ(PrintEngine.ColumnPosition, 10) << "a tab at column 1 also goes to 9";
  PrintText("\r\b\bZ");
  EXPECT_EQ(PrintEngine.ColumnPosition, 2) << "backspace stops at column 1";
  FinishPrintout();
  EXPECT_EQ(Captured(), "<init>abc" + Blanks(5) + "X\r" + Blanks(8) + "Y\rZ\r");
}

TEST_F(PrintEngineTest, SecondJobOnTheSameSlotSkipsTheInitialisation) {
  OpenPrintJob(1, false);
  PrintText("{b");
  FinishPrintout();
  OpenPrintJob(1, false);
  // Bold was left on by the first job, so the same letter now sends the "off" string: toggle
  // states belong to the slot's printer and outlast a job.
  PrintText("{b");
  FinishPrintout();
  EXPECT_EQ(Captured(), "<init><b+><b->") << "the toggles went on from the first job";
  // Clearing the mark makes the next job start as the first one did, with the initialisation
  // string.
  ClearSlotJobMark(1);
  OpenPrintJob(1, false);
  FinishPrintout();
  EXPECT_EQ(Captured(), "<init><b+><b-><init>");
}

// The destination file of the tests: what the engine hands the writer,
// which counts lines as the destination unit does.
std::string destination_file;
// The collected text sits in a namespace-scope string because this hook has no state of its own,
// so a test has to clear it first. Without the line count here, the engine's position would stand
// still.
void WriteTestDestination(std::string_view text, bool line_end) {
  destination_file.append(text);
  if (line_end) {
    destination_file.append("\r\n");
    ++PrintEngine.LinePosition;
  }
}

TEST_F(PrintEngineTest, FileOutputDropsControlCodesAndHasNoPageBreaks) {
  destination_file.clear();
  PrintEngine.WriteDestinationText = WriteTestDestination;
  OpenPrintJob(5, true);
  // The switch to file output is made after the job is opened and before anything is printed, so
  // the heading goes through the writer as well. It is taken back by hand after the job.
  PrintEngine.PrintToFile = true;
  PrintPageHeader();
  PrintLine("{b}Bold");
  // A line feed at column 1 ends an empty line, so two blank lines come before the text. 07h is
  // dropped, and the next PrintText goes on in the same line until PrintLine("") ends it.
  PrintText("\n\ntwo empty lines before me\x07");
  PrintText(" and after me");
  PrintLine("");
  for (int i = 0; i < 100; ++i) PrintLine("row");
  FinishPrintout();
  PrintEngine.PrintToFile = false;
  std::string rows;
  for (int i = 0; i < 100; ++i) rows += "row\r\n";
  // The disk slot's 172 columns: the date from column (167 div 2) - 13 = 70,
  // "Page 1" from column 167.
  const std::string heading = Blanks(69) + "Monday 03/07/94     9:05 AM" + Blanks(70) + "Page 1\r\n";
  const std::string& file = destination_file;
  EXPECT_EQ(file.substr(0, heading.size()), heading);
  EXPECT_EQ(file.substr(heading.size()), "Bold\r\n\r\n\r\ntwo empty lines before me and after me\r\n" + rows);
  EXPECT_EQ(PrintEngine.PageNumber, 1) << "no page breaks in a file";
}

TEST_F(PrintEngineTest, CleanFileTextRemovesLeadInPairsAndControls) {
  struct Case {
    std::string text;
    std::string clean;
  };
  // A brace takes the letter after it along, and a closing brace right behind that pair goes too,
  // while the one in "a}b" stays. Bytes from 80h up are text and not controls, so CDh is kept.
  const Case cases[] = {
      {"{b}Bold", "Bold"},
      {"{bBold{b", "Bold"},
      {"a}b", "a}b"},
      {"tab\there\r\n", "tabhere"},
      {"end{", "end"},
      {"\xcd\xcd rule", "\xcd\xcd rule"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CleanFileText(c.text), c.clean);
  }
}

TEST_F(PrintEngineTest, ModelsThatReturnTheCarriagePadBackAfterLineFeeds) {
  MapSlot(2, 2, kPortCodeLpt1);
  OpenPrintJob(2, false);
  PrintText("abcd");
  SkipToLine(4);
  PrintText("e");
  FinishPrintout();
  // After the end's CR the column to go back to is 1.
  EXPECT_EQ(Captured(), "abcd" + Feeds(4) + "\r" + Blanks(4) + "e\r" + Feeds(20 - 5 + 1) + "\r");
}

TEST_F(PrintEngineTest, EscDuringAPrintoutAsksAndYesCancelsTheRest) {
  OpenPrintJob(1, false);
  PrintLine("before");
  // The answer is queued as a key file, and the Esc that raises the question is typed separately.
  // The keyboard is looked at after a line has gone out, so the line being printed still arrives
  // whole.
  KeysFromFile("y");
  TypeKeyStroke(KeyStroke{27, 1});
  PrintLine("asked after this line");
  EXPECT_TRUE(PrintEngine.PrintCancelled);
  EXPECT_TRUE(RunFlags.RunCancelled);
  PrintLine("dropped");
  PrintText("{b");
  FinishPrintout();
  EXPECT_FALSE(PrintEngine.PrintCancelled) << "cleared at the end of the job";
  // After the cancel nothing more is sent, not even the control string or the feeds that end a
  // job.
  EXPECT_EQ(Captured(), "<init>before\r\nasked after this line\r\n");
}

TEST_F(PrintEngineTest, F10AnsweredNoGoesOnPrinting) {
  OpenPrintJob(1, false);
  KeysFromFile("n");
  TypeKeyStroke(ExtendedKey(kKeyF10));
  PrintLine("one");
  EXPECT_FALSE(PrintEngine.PrintCancelled);
  PrintLine("two");
  FinishPrintout();
  // The 16 characters are 6 for "<init>" and 5 for each printed line; the feeds at the end of the
  // job are left out of the comparison.
  EXPECT_EQ(Captured().substr(0, 16), "<init>one\r\ntwo\r\n");
}

TEST_F(PrintEngineTest, LabelCancelModeAnswersInTheLabelEnginesFlag) {
  // In this mode a Yes sets LabelRunCancelled and leaves PrintCancelled alone, so whoever prints
  // labels has to look at that flag. RunCancelled is set in both modes.
  PrintEngine.LabelCancelMode = true;
  OpenPrintJob(1, false);
  KeysFromFile("Y");
  TypeKeyStroke(KeyStroke{27, 1});
  PrintLine("label");
  EXPECT_TRUE(PrintEngine.LabelRunCancelled);
  EXPECT_FALSE(PrintEngine.PrintCancelled);
  EXPECT_TRUE(RunFlags.RunCancelled);
  FinishPrintout();
}

TEST_F(PrintEngineTest, PrinterNotReadyAsksAndF10YesCancels) {
  ScopedEnv missing("ORVENDA_PRINTERS_LPT1", "/dev/orvenda-test-no-printer");
  // The pattern gives row 25 a known content, so a prompt that left something behind would show in
  // the comparison.
  FillPattern();
  const std::string row25 = RowBytes(25);
  // The keys must be ready before the job is opened, because opening already reaches for the
  // printer and asks there.
  KeysFromFile("F10 y");
  OpenPrintJob(1, false);
  EXPECT_TRUE(PrintEngine.PrintCancelled);
  EXPECT_EQ(RowBytes(25), row25) << "the prompt row is put back";
  PrintLine("never sent");
  FinishPrintout();
  EXPECT_FALSE(PrintEngine.PrintCancelled);
}

TEST_F(PrintEngineTest, SpoolerFailingAtTheEndOfTheJobAsksBeforeTheJobIsDropped) {
  const std::string script = home_->root() + "/spool.sh";
  // The script reads its whole input before it fails, so the printing itself meets no error and
  // the failure comes to light when the job is closed.
  std::ofstream(script) << "#!/bin/sh\ncat >/dev/null\nexit 2\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  ScopedEnv spooler("ORVENDA_PRINTERS_LPT1", "|" + script);
  // Return tries again (and fails again), F10 and Y give the job up.
  KeysFromFile("Return F10 y");
  OpenPrintJob(1, false);
  PrintLine("page");
  FinishPrintout();
  // Finishing the job clears PrintCancelled but leaves RunCancelled set, so the caller can still
  // see that the run was given up.
  EXPECT_TRUE(RunFlags.RunCancelled);
  EXPECT_FALSE(PrintEngine.PrintCancelled);
  EXPECT_EQ(PrinterPortProblem(kPortLpt1), "") << "the job was given up, not left behind";
}

TEST_F(PrintEngineTest, SerialSlotRunsAt19200WithTheDivisorAndSendsRawBytes) {
  // Baud code 0: 110 to the BIOS, 19,200 here.
  SerialSlot com1(3, 1, kPortCodeCom1, 0x03, 1000);
  const PtyLine& line = com1.line;
  ASSERT_FALSE(line.name.empty());
  OpenPrintJob(3, false);
  PrintLine("{bX");
  SerialLineSettings settings;
  ASSERT_TRUE(GetSerialLineSettings(0, settings));
  EXPECT_EQ(settings, (SerialLineSettings{19200, 8, SerialParity::None, 2}));
  const std::string expected = "<init><b+>X\r\n";
  // Both numbers limit the read: it waits for this many bytes, for up to 1000 ms.
  EXPECT_EQ(line.Read(expected.size(), 1000), expected);
}

TEST_F(PrintEngineTest, MissingSerialDeviceAsksInsteadOfLooping) {
  ScopedEnv com1("ORVENDA_PRINTERS_COM1", "/dev/orvenda-test-no-port");
  MapSlot(3, 1, kPortCodeCom1);
  KeysFromFile("F10 y");
  OpenPrintJob(3, false);
  EXPECT_TRUE(PrintEngine.PrintCancelled);
  FinishPrintout();
  // The serial port is closed by hand, so that a later test on COM1 opens it afresh.
  CloseSerialPort(0);
}

TEST_F(PrintEngineTest, SerialLineThatTakesNothingEndsInTheNotReadyQuestion) {
  SerialSlot com1(3, 1, kPortCodeCom1, 0xE3, 20);
  const PtyLine& line = com1.line;
  ASSERT_FALSE(line.name.empty());
  OpenPrintJob(3, false);
  // The initialisation is read off before the line is stopped, so what is read at the end can come
  // from later output alone.
  EXPECT_EQ(line.Read(6, 1000), "<init>");
  // The line stops taking bytes (XOFF held): ten time-outs, then the
  // question; Return waits once more, F10 and Y give up.
  ASSERT_EQ(tcflow(line.slave, TCOOFF), 0);
  KeysFromFile("Return F10 y");
  PrintLine("never taken");
  EXPECT_TRUE(PrintEngine.PrintCancelled);
  EXPECT_TRUE(RunFlags.RunCancelled);
  // Output is let go again before the job ends, so that bytes still being sent would reach the
  // reader and fail the last check.
  ASSERT_EQ(tcflow(line.slave, TCOON), 0);
  FinishPrintout();
  EXPECT_EQ(line.Read(100, 100), "") << "nothing after the cancel";
}

TEST_F(PrintEngineTest, InkjetThatNeverAcknowledgesEndsInTheNotReadyQuestion) {
  SerialSlot com2(4, 3, kPortCodeCom2, 0xE3, 20);
  const PtyLine& line = com2.line;
  ASSERT_FALSE(line.name.empty());
  OpenPrintJob(4, false);
  PrintEngine.McsLinesPerMessage = 1;
  // A head entry gives the number of lines it takes and its code. With one line for one message, a
  // PrintLine call completes a message: "ED1A", CR, the text, FF.
  PrintEngine.McsHeads[0] = {1, "1A"};
  PrintLine("FIRST");  // the first message after the set-up is not acknowledged
  ASSERT_EQ(write(line.master, "x", 1), 1);  // a stray byte is no acknowledgement
  // The second waits for a "B" that never comes: the question, Return to
  // wait again, then F10 and Y.
  KeysFromFile("Return F10 y");
  PrintLine("SECOND");
  EXPECT_TRUE(PrintEngine.PrintCancelled);
  EXPECT_TRUE(RunFlags.RunCancelled);
  PrintLine("THIRD");
  FinishPrintout();
  // "SECOND" is in the output because a message is sent first and its acknowledgement awaited
  // afterwards; the cancel therefore comes too late for it.
  EXPECT_EQ(line.Read(1000, 100), "ED1A\rFIRST\fED1A\rSECOND\f") << "the third was dropped";
}

TEST_F(PrintEngineTest, McsMessagesGoHeadByHeadAndWaitForTheAcknowledgement) {
  SerialSlot com2(4, 3, kPortCodeCom2, 0xE3, 50);
  const PtyLine& line = com2.line;
  ASSERT_FALSE(line.name.empty());
  // The set-up file is written before the job is opened. Its line goes out ahead of the first
  // message, ended by CR alone.
  WriteWorkFile("FOXJET.CFG", {'C', 'L', 'Y', '\r', '\n'});
  OpenPrintJob(4, false);
  // Three lines make a message, shared out in order: two for the first head, none for the second,
  // which is passed over, and one for the third.
  PrintEngine.McsLinesPerMessage = 3;
  PrintEngine.McsHeads[0] = {2, "1A"};
  PrintEngine.McsHeads[1] = {0, ""};
  PrintEngine.McsHeads[2] = {1, "3C"};
  PrintLine("JOHN SMITH");
  PrintLine("12 MAIN ST");
  PrintLine("\x9d" "12345-6789 ZIP");  // the first message after the set-up: no wait
  // The answer is queued before the message it belongs to is sent. The stray x is skipped, and a
  // small b counts as well.
  ASSERT_EQ(write(line.master, "xb", 2), 2);  // the acknowledgement of the second message
  PrintLine("MARY JONES");
  // A line that starts with 9Dh is sent as its digits. Here it is the second line of head 1A and
  // follows the name; in the first message it was the sole line of head 3C and went out without
  // "ED3C" before it.
  PrintLine("\x9d" "98765");
  PrintLine("5 ELM ST");
  const std::string got = line.Read(1000, 100);
  EXPECT_EQ(got,
            "CLY\r"
            "ED1A\rJOHN SMITH\n12 MAIN ST\f"
            "123456789\f"
            "ED1A\rMARY JONES\n98765\f"
            "ED3C\r5 ELM ST\f");
  FinishPrintout();
}

}  // namespace
