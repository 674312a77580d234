#include "common/listdata/printengine.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "common/listdata/directory.h"
#include "common/listdata/printertable.h"
#include "common/screen/dates.h"
#include "common/screen/keys.h"
#include "common/screen/runstate.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "platform/dos.h"
#include "platform/printer.h"
#include "platform/serial.h"
#include "platform/terminal.h"

namespace {

constexpr std::uint8_t kLeadIn = '{';
constexpr int kTabWidth = 8;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kFf = 0x0C;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kInitialiseLetter = 0x0B;  // control character of "k"
constexpr std::uint8_t kBarcodeMarker = 0x9D;
constexpr std::string_view kNotReadyText = "Printer Is Not Ready - Correct then Press Any Key or Press F10 to Cancel";
constexpr std::string_view kCancelQuestion = "Do You Want To Cancel Printout? (Respond Y Or N)";
constexpr std::string_view kMcsDebugFile = "FOXJET.DBG";
constexpr std::string_view kMcsSetupFile = "FOXJET.CFG";
constexpr std::size_t kMcsLineLength = 80;
// Serial time-outs in a row (each the port's time-out, [printers]
// SERIAL_TIMEOUT_MS) before the operator is told the device is not ready.
constexpr int kTimeOutsBeforeNotReady = 10;
// Bytes other than the acknowledgement that count as one time-out.
constexpr int kChatterBytesPerTimeOut = 256;

// Letters that set a pitch or line spacing: always their "on" string.
constexpr int kLetterA = 0;
constexpr int kLetterN = 13;
constexpr int kLetterW = 22;
constexpr int kLetterX = 23;

DosDateTime Now() { return Keyboard.ClockTimeHook != nullptr ? Keyboard.ClockTimeHook() : DosNow(); }

std::string DateText(const DosDateTime& now) {
  DateRecord date{};
  date.Year = static_cast<std::uint16_t>(now.year);
  date.Month = static_cast<std::uint16_t>(now.month);
  date.Day = static_cast<std::uint16_t>(now.day);
  return DateToText(date);
}

bool IsSerialPort(int port) { return port == kPortCodeCom1 || port == kPortCodeCom2; }
int SerialPortOf(int port) { return port - kPortCodeCom1; }

// The platform port of a parallel or DOS port code.
int PrinterPortOf(int port) { return port == kPortCodeDos ? kPortPrn : port; }
bool IsPrinterPort(int port) { return port <= kPortCodeLpt3 || port == kPortCodeDos; }

bool Cancelled() { return PrintEngine.PrintCancelled || (PrintEngine.LabelCancelMode && PrintEngine.LabelRunCancelled); }

// After a serial time-out: a look for Esc or F10, as the BIOS loop did;
// once the port has timed out kTimeOutsBeforeNotReady times in a row, or
// cannot be opened at all, the not-ready question (which waits for a key,
// so an unattended run ends there instead of spinning).
void WaitAfterSerialTimeOut(int port, int& time_outs) {
  if (SerialPortProblem(port).empty() && ++time_outs < kTimeOutsBeforeNotReady) {
    PollPrintCancel();
    return;
  }
  time_outs = 0;
  ReportPrinterNotReady();
}

// --- the serial port of a job ------------------------------------------------------------

void InitialiseSerialSlot(int slot) {
  const std::uint8_t setup = ListDirectory.DirHeader.ComParameters[static_cast<std::size_t>(slot - 1)];
  const int port = SerialPortOf(PrintEngine.JobPort);
  (void)InitializeSerialPort(port, setup);
  // Baud codes 0 and 1 are 110 and 150 baud to the BIOS; the UART divisor
  // makes them 19,200 and 38,400 (divisor 6 and 3 of 115,200), with 8 data
  // bits, 2 stop bits and no parity.
  const int code = setup >> 5;
  if (code <= 1) (void)SetSerialLineSettings(port, {code == 0 ? 19200 : 38400, 8, SerialParity::None, 2});
  PrintEngine.McsAfterSerialInit = true;
}

// --- control letters ------------------------------------------------------------------------

bool SendControlString(const std::string& text) {
  for (const char c : text) {
    if (!OutputByte(static_cast<std::uint8_t>(c))) return false;
  }
  return true;
}

bool SendControlCode(int index) {
  const std::size_t i = static_cast<std::size_t>(index);
  switch (index) {
    case kLetterN: PrintEngine.PrinterLinesPerInch = 8; return SendControlString(PrintEngine.ControlStrings[i]);
    case kLetterX: PrintEngine.PrinterLinesPerInch = 6; return SendControlString(PrintEngine.ControlStrings[i]);
    case kLetterA: PrintEngine.PrinterCharsPerInch = 12; return SendControlString(PrintEngine.ControlStrings[i]);
    case kLetterW: PrintEngine.PrinterCharsPerInch = 10; return SendControlString(PrintEngine.ControlStrings[i]);
    default: break;
  }
  PrintEngine.ControlState[i] ^= 1;
  return SendControlString(PrintEngine.ControlStrings[PrintEngine.ControlState[i] != 0 ? i : i + kControlLetters]);
}

// --- MCS inkjet messages -------------------------------------------------------------------

std::string BarcodeDigits(std::string_view line) {
  std::string digits;
  for (const char c : line.substr(0, 20)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

// The inkjet answers each message with "B". One that stays silent through
// kTimeOutsBeforeNotReady receive time-outs (or chatters that many blocks
// of other bytes) is reported not ready: any key waits again, F10 offers to
// cancel. So no run, headless or not, waits for it forever.
void WaitForMcsAcknowledge() {
  if (!IsSerialPort(PrintEngine.JobPort)) return;
  const int port = SerialPortOf(PrintEngine.JobPort);
  int time_outs = 0;
  int other_bytes = 0;
  while (!Cancelled()) {
    const std::uint16_t got = ReceiveSerialByte(port);
    if (((got >> 8) & kSerialTimeOut) == 0) {
      if (std::toupper(got & 0xFF) == 'B') return;
      if (++other_bytes % kChatterBytesPerTimeOut != 0) continue;
    }
    WaitAfterSerialTimeOut(port, time_outs);
  }
}

void SendMcsMessage() {
  int next = 0;
  for (const McsHeadLayout& head : PrintEngine.McsHeads) {
    if (head.id.empty()) continue;
    bool heading_sent = false;
    for (int k = 0; k < head.line_count && next < kMcsBufferLines; ++k) {
      std::string line = PrintEngine.McsBuffer[static_cast<std::size_t>(next++)];
      const bool barcode = line.find(static_cast<char>(kBarcodeMarker)) != std::string::npos;
      if (barcode) {
        line = BarcodeDigits(line);
      } else if (!heading_sent) {
        SendText("ED" + head.id + "\r");
        heading_sent = true;
      }
      SendText(line + (k + 1 == head.line_count ? "\f" : "\n"));
    }
  }
  if (!PrintEngine.McsAcknowledgeOff && !PrintEngine.McsAfterSerialInit) WaitForMcsAcknowledge();
  PrintEngine.McsAfterSerialInit = false;
  PrintEngine.McsBuffer.fill({});
  PrintEngine.McsCurrentLine = 1;
}

void BufferMcsLine(std::string_view text) {
  const std::size_t at = static_cast<std::size_t>(std::clamp(PrintEngine.McsCurrentLine, 1, kMcsBufferLines) - 1);
  PrintEngine.McsBuffer[at] = std::string(text.substr(0, kMcsLineLength));
  if (PrintEngine.McsCurrentLine < std::min(PrintEngine.McsLinesPerMessage, kMcsBufferLines)) {
    ++PrintEngine.McsCurrentLine;
    return;
  }
  SendMcsMessage();
}

void SendMcsSetupFile() {
  PrintEngine.McsAcknowledgeOff = DosFileExists(kMcsDebugFile);
  std::string setup;
  if (ReadWholeDosFile(kMcsSetupFile, setup) != kDosOk) return;
  setup.erase(std::remove(setup.begin(), setup.end(), static_cast<char>(kLf)), setup.end());
  SendText(setup);
}

// --- one job ------------------------------------------------------------------------------------

void StartPrintJob(int slot, int page_length, int page_width, int top_margin, int bottom_margin, bool numbers) {
  PrintEngine.PassThrough = false;
  RunFlags.RunCancelled = false;
  PrintEngine.PrintCancelled = false;
  PrintEngine.PageLength = page_length;
  PrintEngine.PageWidth = page_width;
  PrintEngine.TopMargin = top_margin;
  PrintEngine.LastBodyLine = page_length - bottom_margin;
  PrintEngine.PageNumberHeading = numbers;
  PrintEngine.PageNumber = 1;
  PrintEngine.PrinterLinesPerInch = 6;
  PrintEngine.ColumnPosition = 1;
  PrintEngine.LinePosition = 1;
  PrintEngine.TitleLines.fill({});
  PrintEngine.TitleLineCount = 0;
  PrintEngine.RuleDouble = PrinterTable.CurrentDevice.GraphicsCharacters != 0 ? '\xCD' : '=';
  PrintEngine.RuleSingle = PrinterTable.CurrentDevice.GraphicsCharacters != 0 ? '\xC4' : '-';

  if (slot >= 0 && slot < kOutputSlotCount && PrintEngine.SlotMarks[static_cast<std::size_t>(slot)]) return;
  PrintEngine.SlotMarks.fill(false);
  if (slot >= 0 && slot < kOutputSlotCount) PrintEngine.SlotMarks[static_cast<std::size_t>(slot)] = true;
  PrintEngine.JobSlot = slot;
  PrintEngine.JobModel = 0;
  PrintEngine.JobPort = kPortCodeDisk;  // slots 5-11 write files or devices of their own
  PrintEngine.McsDevice = false;
  if (slot < kSlotDefaultPrinter || slot > kSlotLastPrinter) return;

  const SlotPrinter printer = SlotPrinterOf(ListDirectory.DirHeader, slot);
  PrintEngine.JobModel = printer.model;
  PrintEngine.JobPort = printer.port <= kPortCodeDos ? printer.port : kPortCodeLpt1;
  if (IsSerialPort(PrintEngine.JobPort)) InitialiseSerialSlot(std::max(slot, 1));

  for (int i = 0; i < kControlStrings; ++i) {
    PrintEngine.ControlStrings[static_cast<std::size_t>(i)] =
        PrinterTable.CurrentDevice.ControlCodeTable[static_cast<std::size_t>(i)].Text();
  }
  PrintEngine.ControlState.fill(0);
  SendText(std::string(1, static_cast<char>(kInitialiseLetter)));

  PrintEngine.McsDevice = PrinterTable.CurrentDeviceName.find("MCS") != std::string::npos;
  if (PrintEngine.McsDevice) SendMcsSetupFile();
}

// A port that failed to take the job's end: the not-ready question until it
// takes it or the operator cancels (then the rest is dropped).
void FinishPortJob() {
  if (!IsPrinterPort(PrintEngine.JobPort) || PrintEngine.JobSlot < kSlotDefaultPrinter || PrintEngine.JobSlot > kSlotLastPrinter) return;
  const int port = PrinterPortOf(PrintEngine.JobPort);
  for (;;) {
    if (FinishPrinterJob(port) == kPrinterReady) return;
    if (!PrintEngine.PrintCancelled) ReportPrinterNotReady();
    if (PrintEngine.PrintCancelled || (PrintEngine.LabelCancelMode && PrintEngine.LabelRunCancelled)) {
      DiscardPrinterJob(port);
      return;
    }
  }
}

// Parallel and DOS ports: the status test (not for models without status
// lines), then the byte. A port that failed (missing device, spooler that
// quit) asks the operator even where the status test is skipped, so a
// printout never loops silently.
bool OutputToPrinterPort(std::uint8_t byte) {
  const int port = PrinterPortOf(PrintEngine.JobPort);
  for (;;) {
    if (PrintEngine.JobPort != kPortCodeDos && !ModelSkipsStatusTest(PrintEngine.JobModel)) {
      std::uint8_t status = PrinterPortStatus(port);
      while ((status & kPrinterSelected) == 0 || (status & kPrinterOutOfPaper) != 0) {
        ReportPrinterNotReady();
        if (Cancelled()) return false;
        status = PrinterPortStatus(port);
      }
    }
    const std::uint8_t result = PrintPortByte(port, byte);
    if ((result & kPrinterTimeOut) == 0) return true;
    if ((result & kPrinterIoError) != 0) {
      ReportPrinterNotReady();
    } else {
      PollPrintCancel();
    }
    if (Cancelled()) return false;
  }
}

// A time-out polls for cancel and sends again; a port that cannot be
// opened, or one that keeps refusing the byte, asks the operator instead
// of looping unseen.
bool OutputToSerialPort(std::uint8_t byte) {
  const int port = SerialPortOf(PrintEngine.JobPort);
  int time_outs = 0;
  while ((SendSerialByte(port, byte) & kSerialTimeOut) != 0) {
    WaitAfterSerialTimeOut(port, time_outs);
    if (Cancelled()) return false;
  }
  return true;
}

void WriteToDestination(std::string_view text, bool line_end) {
  if (PrintEngine.WriteDestinationText != nullptr) PrintEngine.WriteDestinationText(text, line_end);
}

// Text for a destination file: leading line feeds are empty lines, then the
// cleaned text with or without a line end. The line counter stays: files
// have no page breaks.
void SendTextToFile(std::string_view text) {
  while (!text.empty() && static_cast<std::uint8_t>(text.front()) == kLf) {
    WriteToDestination({}, true);
    text.remove_prefix(1);
  }
  if (text.empty()) return;
  const bool line_end = static_cast<std::uint8_t>(text.back()) == kLf;
  const std::string clean = CleanFileText(text);
  WriteToDestination(clean, line_end);
  if (line_end) {
    PrintEngine.ColumnPosition = 1;
  } else {
    PrintEngine.ColumnPosition += static_cast<int>(clean.size());
  }
}

// Files have no pages, whatever line count the destination keeps.
void StartPageIfFull() {
  if (PrintEngine.LinePosition > PrintEngine.LastBodyLine && !PrintEngine.PrintingHeader && !PrintEngine.PrintToFile) StartNewPage();
}

std::string Blanks(int count) { return std::string(static_cast<std::size_t>(std::max(0, count)), ' '); }

// Writes `value` over the title line at `column` (1-based), the line padded
// with blanks when shorter.
void OverwriteTitle(const HeadingPlaceholder& at, std::string_view value) {
  if (at.column <= 0 || at.line < 1 || at.line > kTitleLineCount) return;
  std::string& line = PrintEngine.TitleLines[static_cast<std::size_t>(at.line - 1)];
  const std::size_t from = static_cast<std::size_t>(at.column - 1);
  if (from >= 255) return;
  value = value.substr(0, 255 - from);
  if (line.size() < from + value.size()) line.resize(from + value.size(), ' ');
  line.replace(from, value.size(), value);
}

std::string_view CutToPage(std::string_view text, int column) {
  return text.substr(0, static_cast<std::size_t>(std::max(0, PrintEngine.PageWidth - column)));
}

}  // namespace

std::string CleanFileText(std::string_view text) {
  std::string clean;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t c = static_cast<std::uint8_t>(text[i]);
    if (c == kLeadIn) {
      i += 1;  // the letter goes with its lead-in
      if (i + 1 < text.size() && text[i + 1] == '}') ++i;
      continue;
    }
    if (c < 0x20) continue;
    clean += static_cast<char>(c);
  }
  return clean;
}

void InitPrintOutput() {
  PrintEngine.SlotMarks.fill(false);
  PrintEngine.PassThrough = false;
  PrintEngine.PrintToFile = false;
  PrintEngine.PrinterOutputOff = false;
  PrintEngine.PrintCancelled = false;
  PrintEngine.LabelCancelMode = false;
  PrintEngine.LabelRunCancelled = false;
  PrintEngine.JobSlot = -1;
  PrintEngine.McsBuffer.fill({});
  PrintEngine.McsCurrentLine = 1;
  PrintEngine.McsAfterSerialInit = false;
}

void ResetPrintEngine() {
  PrintEngine = PrintEngineState{};
  InitPrintOutput();
}

void OpenPrintJob(int slot, bool page_numbers) {
  if (!SlotJobMarked(slot)) LoadOutputDevice(slot);
  StartPrintJob(slot, PrinterTable.CurrentDevice.PageLength, PrinterTable.CurrentDevice.PageWidth,
                PrinterTable.CurrentDevice.TopMargin, PrinterTable.CurrentDevice.BottomMargin, page_numbers);
}

void OpenPrintJobSized(int slot, int page_length, int page_width, int top_margin, int bottom_margin,
                       bool page_numbers) {
  if (!SlotJobMarked(slot)) LoadOutputDevice(slot);
  StartPrintJob(slot, page_length, page_width, top_margin, bottom_margin, page_numbers);
}

void ClearSlotJobMark(int slot) {
  if (slot >= 0 && slot < kOutputSlotCount) PrintEngine.SlotMarks[static_cast<std::size_t>(slot)] = false;
}

bool SlotJobMarked(int slot) { return slot >= 0 && slot < kOutputSlotCount && PrintEngine.SlotMarks[static_cast<std::size_t>(slot)]; }

// --- sending ---------------------------------------------------------------------------------

bool OutputByte(std::uint8_t byte) {
  if (PrintEngine.PrintCancelled) return true;  // dropped
  if (PrintEngine.JobPort == kPortCodeDisk) {
    WriteToDestination(std::string_view(reinterpret_cast<const char*>(&byte), 1), false);
    return true;
  }
  if (IsSerialPort(PrintEngine.JobPort)) return OutputToSerialPort(byte);
  return OutputToPrinterPort(byte);
}

void SendToPrinter(std::string_view text) {
  if (PrintEngine.PrintCancelled) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t c = static_cast<std::uint8_t>(text[i]);
    bool sent = true;
    if (PrintEngine.PassThrough) {
      sent = OutputByte(c);
    } else if (c == kCr) {
      PrintEngine.ColumnPosition = 1;
      sent = OutputByte(c);
    } else if (c == kLf) {
      ++PrintEngine.LinePosition;
      sent = OutputByte(c);
    } else if (c == kFf) {
      ++PrintEngine.PageNumber;
      PrintEngine.LinePosition = 1;
      sent = OutputByte(c);
    } else if (c == kBackspace) {
      if (PrintEngine.ColumnPosition > 1) {
        --PrintEngine.ColumnPosition;
        sent = OutputByte(c);
      }
    } else if (c == kTab) {
      do {
        ++PrintEngine.ColumnPosition;
        sent = OutputByte(' ');
      } while (sent && PrintEngine.ColumnPosition % kTabWidth != 1);
    } else if (c <= 0x1A) {
      if (c != 0) sent = SendControlCode(c - 1);
    } else if (c == kLeadIn) {
      if (i + 1 < text.size()) {
        const int letter = (static_cast<std::uint8_t>(text[++i]) | 0x60) - 'a';
        if (letter >= 0 && letter < kControlLetters) sent = SendControlCode(letter);
      }
    } else {
      ++PrintEngine.ColumnPosition;
      sent = OutputByte(c);
    }
    if (!sent || PrintEngine.PrintCancelled) return;
  }
}

void SendText(std::string_view text) {
  if (PrintEngine.PrinterOutputOff) return;
  if (PrintEngine.PrintToFile) {
    SendTextToFile(text);
    return;
  }
  SendToPrinter(text);
}

// --- pages ----------------------------------------------------------------------------------------

void PrintText(std::string_view text) {
  StartPageIfFull();
  SendText(text);
  PollPrintCancel();
}

void PrintLine(std::string_view text) {
  if (PrintEngine.McsDevice && !PrintEngine.PrintToFile) {
    BufferMcsLine(text);
    return;
  }
  StartPageIfFull();
  std::string line(text);
  line += "\r\n";
  SendText(line);
  PollPrintCancel();
}

void PadToColumn(int column) {
  if (PrintEngine.ColumnPosition < column) {
    SendText(Blanks(column - PrintEngine.ColumnPosition));
  } else {
    SendText("\r" + Blanks(column - 1));
  }
}

// Sends n - LinePosition + 1 line feeds when that is at least 1 and less
// than a page; a line below the body is only reached while a page is being
// finished. Models that return the carriage with each line feed are padded
// back to the column.
void SkipToLine(int n) {
  if (n > PrintEngine.LastBodyLine && !PrintEngine.FinishingPage) return;
  const int feeds = n - PrintEngine.LinePosition + 1;
  if (feeds < 1 || feeds >= PrintEngine.PageLength) return;
  const int column = PrintEngine.ColumnPosition;
  SendText(std::string(static_cast<std::size_t>(feeds), static_cast<char>(kLf)));
  if (ModelRestoresColumn(PrintEngine.JobModel)) PadToColumn(column);
}

void PrintPageHeader() {
  PrintEngine.PrintingHeader = true;
  SkipToLine(PrintEngine.TopMargin);
  const DosDateTime now = Now();
  const std::string time_text = TimeString(now.hour, now.minute);
  OverwriteTitle(PrintEngine.PageNumberAt, fmt::format("{:>4}", PrintEngine.PageNumber));
  OverwriteTitle(PrintEngine.DateAt, CutToPage(DateText(now), PrintEngine.DateAt.column));
  OverwriteTitle(PrintEngine.TimeAt, CutToPage(time_text, PrintEngine.TimeAt.column));
  if (PrintEngine.PageNumberHeading) {
    const std::string p = std::to_string(PrintEngine.PageNumber);
    const int page_at = PrintEngine.PageWidth - static_cast<int>(p.size()) - 4;
    if (PrintEngine.PageWidth > 35) {
      PadToColumn((page_at / 2) - 13);
      PrintText(std::string(WeekdayName(now.weekday)) + " " + DateText(now) + "    " + time_text);
    }
    PadToColumn(page_at);
    PrintLine("Page " + p);
  }
  for (int i = 0; i < std::min(PrintEngine.TitleLineCount, kTitleLineCount); ++i) PrintLine(PrintEngine.TitleLines[static_cast<std::size_t>(i)]);
  PrintEngine.PrintingHeader = false;
}

void StartNewPage() {
  if (PrintEngine.LinePosition >= 2 && PrintEngine.LinePosition <= PrintEngine.PageLength) {
    SendText("\r");
    PrintEngine.FinishingPage = true;
    SkipToLine(PrintEngine.PageLength);
    PrintEngine.FinishingPage = false;
  }
  ++PrintEngine.PageNumber;
  PrintEngine.LinePosition = 1;
  PrintPageHeader();
}

void FinishPrintout() {
  if (PrintEngine.ColumnPosition > 1 || (PrintEngine.LinePosition >= 2 && PrintEngine.LinePosition <= PrintEngine.PageLength)) {
    SendText("\r");
    PrintEngine.FinishingPage = true;
    SkipToLine(PrintEngine.PageLength);
    PrintEngine.FinishingPage = false;
    ++PrintEngine.PageNumber;
  }
  FinishPortJob();
  PrintEngine.ColumnPosition = 1;
  PrintEngine.LinePosition = 1;
  PrintEngine.PrintCancelled = false;
}

// --- the operator ----------------------------------------------------------------------------------

void ShowPrinterPrompt(std::string_view text) {
  const SavedScreenRow saved = SaveScreenRow(kScreenRows);
  text = text.substr(0, kScreenColumns);
  WriteStringAt(1, kScreenRows, 0, 7, std::string(kScreenColumns, ' '));
  WriteStringAt(40 - static_cast<int>(text.size()) / 2, kScreenRows, 0, 7, text);
  ConsoleBeep();
  while (!KeyWaiting()) WaitForInput();
  RestoreScreenRow(kScreenRows, saved);
}

void AskCancelPrintout() {
  bool cancel = RunFlags.RunCancelled;  // answered Y before in this job
  while (!cancel) {
    ShowPrinterPrompt(kCancelQuestion);
    const KeyEventRecord key = ReadKeyboardKey();
    if (key.Extended) continue;
    const int answer = std::toupper(key.code);
    if (answer == 'N') return;
    cancel = answer == 'Y';
  }
  if (PrintEngine.LabelCancelMode) {
    PrintEngine.LabelRunCancelled = true;
  } else {
    PrintEngine.PrintCancelled = true;
  }
  RunFlags.RunCancelled = true;
}

void PollPrintCancel() {
  if (Cancelled()) return;
  KeyStroke key;
  if (!PeekKeyStroke(key)) return;
  const bool esc = key.ascii == 27;
  const bool f10 = key.ascii == 0 && key.scan == kKeyF10;
  if (!esc && !f10) return;
  DropWaitingKeys();
  AskCancelPrintout();
}

void ReportPrinterNotReady() {
  ShowPrinterPrompt(kNotReadyText);
  const KeyEventRecord key = ReadKeyboardKey();
  if (key.Extended && key.code == kKeyF10) AskCancelPrintout();
}
