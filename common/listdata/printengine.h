// The printer output engine: every page-oriented printout of the suite
// (reports, forms, labels, presort documentation, distribution reports,
// the selection listing) goes through it.
//
// A job is opened on an output slot (printertable.h). The engine keeps the
// page, line and column position, prints the page heading (date, time, page
// number) and the caller's title lines, breaks pages by counting lines,
// turns the control letters of the text into the printer model's control
// strings, and sends each byte to the slot's port: a parallel printer, a
// serial port (19,200 and 38,400 baud through the divisor), DOS printer
// output, or the open destination file. It asks the operator when the
// printer is not ready and lets a printout be cancelled with Esc or F10.
// Models whose name holds "MCS" get the inkjet message protocol instead of
// pages.
//
// Control letters in printed text: a byte 01h-1Ah is the letter a-z; "{"
// followed by a letter (either case, or its control character) is the same
// letter. Each use of a letter toggles between its "on" and "off" strings,
// except n, x, a and w, which always send "on" (line spacing 8 and 6 lines
// per inch, pitch 12 and 10). k is the printer's initialisation, sent when
// a job first opens its slot.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/listdata/printertable.h"

inline constexpr int kTitleLineCount = 10;

// Where the heading fills in page number, date and time: a column and a
// title line (1-10); 0 = none. The caller sets them.
struct HeadingPlaceholder {
  int column = 0;
  int line = 0;
};

inline constexpr int kMcsBufferLines = 20;
inline constexpr int kMcsHeads = 4;
struct McsHeadLayout {
  int line_count = 0;
  std::string id;  // string[2]; empty: the head is not used
};

// The engine's state between calls.
struct PrintEngineState {
  // --- the job
  int PageLength = 66;
  int PageWidth = 80;
  int TopMargin = 0;
  int LastBodyLine = 66;  // page length - bottom margin
  bool PageNumberHeading = false;
  std::uint16_t PageNumber = 1;
  int LinePosition = 1;    // from 1
  int ColumnPosition = 1;  // from 1

  // Title lines 1-10 (index 0 is line 1), printed under the heading of every
  // page; emptied when a job starts, filled by the caller.
  std::array<std::string, kTitleLineCount> TitleLines;
  int TitleLineCount = 0;

  HeadingPlaceholder PageNumberAt;  // the page number, 4 characters right-justified
  HeadingPlaceholder DateAt;        // today's date, MM/DD/YY
  HeadingPlaceholder TimeAt;        // the time of day

  // Rules for the caller's lines and boxes: CDh and C4h when the device
  // prints the box characters, else "=" and "-".
  char RuleDouble = '=';
  char RuleSingle = '-';

  // One toggle per control letter; all off when a job starts.
  std::array<std::uint8_t, 26> ControlState{};
  // Lines and characters per inch the printer was last set to (the label
  // engine and the barcode drawing read them; the label start sets the pitch).
  int PrinterLinesPerInch = 6;
  int PrinterCharsPerInch = 10;

  // While set, every byte goes to the device untouched: no control letters,
  // no position counting (raw barcode and graphics output).
  bool PassThrough = false;
  // Set while a destination file is open: text goes there instead of the device.
  bool PrintToFile = false;
  // While set nothing is output at all (a counting pass).
  bool PrinterOutputOff = false;
  // The running printout is cancelled; stays set until FinishPrintout or the
  // next job.
  bool PrintCancelled = false;
  // The label engine takes the cancel answer in LabelRunCancelled instead.
  bool LabelCancelMode = false;
  bool LabelRunCancelled = false;

  // Port and model of the job (port codes of printertable.h).
  int JobSlot = -1;
  int JobPort = 0;
  int JobModel = 0;

  // --- MCS inkjet messages, set by the label run's MCS set-up
  int McsLinesPerMessage = 1;
  std::array<McsHeadLayout, kMcsHeads> McsHeads;

  // --- the destination file
  // The destination file unit installs its line writer here while a text
  // destination is open (PrintToFile): the text, then CR LF when `line_end`.
  void (*WriteDestinationText)(std::string_view text, bool line_end) = nullptr;

  // --- kept between calls by the engine -----------------------------------------
  std::array<bool, kOutputSlotCount> SlotMarks{};  // the slot whose device is loaded
  // The job's private copy of the device's control strings.
  std::array<std::string, kControlStrings> ControlStrings;
  bool FinishingPage = false;   // SkipToLine feeds past the body to the page end
  bool PrintingHeader = false;  // the heading's own lines never start a page
  bool McsDevice = false;
  bool McsAcknowledgeOff = false;
  bool McsAfterSerialInit = false;
  std::array<std::string, kMcsBufferLines> McsBuffer;
  int McsCurrentLine = 1;
};
inline PrintEngineState PrintEngine;

// --- interfaces -------------------------------------------------------------------------------
// Everything back to its start-up value: the state above, the slot marks,
// the loaded control strings and the MCS buffer (tests, a program's start).
void ResetPrintEngine();
// Unit start-up: no slot marked, every flag clear, MCS line 1.
void InitPrintOutput();
// Opens a job on a slot with its device's geometry (the device is loaded
// unless the slot is marked from the job before).
void OpenPrintJob(int slot, bool page_numbers);
// The same with the caller's geometry.
void OpenPrintJobSized(int slot, int page_length, int page_width, int top_margin, int bottom_margin,
                       bool page_numbers);
// The slot is no longer marked: its next job loads and initialises the
// device again (the destination file unit clears the disk-file slot so).
void ClearSlotJobMark(int slot);
[[nodiscard]] bool SlotJobMarked(int slot);

// Text without a line end; a new page first when the body is full.
void PrintText(std::string_view text);
// Text and CR LF (on an MCS device: one line of the message buffer).
void PrintLine(std::string_view text);
// Blanks up to `column`; at or past it, CR and column - 1 blanks.
void PadToColumn(int column);
// Line feeds down to line n of the page (see the .cpp).
void SkipToLine(int n);
void PrintPageHeader();
void StartNewPage();
// The end of a job: the rest of the page fed out, the port's job delivered
// (a printer that cannot take it gets the not-ready question), positions
// back to line 1, column 1.
void FinishPrintout();

// Esc or F10 waiting in the keyboard buffer: asks whether to cancel.
void PollPrintCancel();
void AskCancelPrintout();
void ReportPrinterNotReady();
// The text centred on row 25 in black on grey with the bell, until a key is
// waiting (not read); the row is put back.
void ShowPrinterPrompt(std::string_view text);

// The lower layer, for the label engine and the barcode drawing.
void SendText(std::string_view text);
void SendToPrinter(std::string_view text);
[[nodiscard]] bool OutputByte(std::uint8_t byte);
// The text a destination file receives for `text`: every "{" with the
// character after it (and a "}" right behind such a pair) and every
// character below 20h removed.
[[nodiscard]] std::string CleanFileText(std::string_view text);
