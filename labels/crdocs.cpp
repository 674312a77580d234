// The carrier-route distribution (pieces of the carrier-route sacks by
// 5-digit ZIP code), the overflow trays (sacks and trays that stay below
// the minimum of their level) and the label order report (a job sheet for
// a label run with a sample label).
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/listdata/batch.h"
#include "common/listdata/destination.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/listdata/postalfields.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/output/labeldef.h"
#include "common/output/labelrun.h"
#include "common/output/presortlabels.h"
#include "common/output/sackreader.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "labels/labrp.h"
#include "labels/sacklabels.h"
#include "labels/summaries.h"

namespace labrp {

namespace {

// Closes the bold text that "{b" opens. The report lines below that open bold also end it
// themselves, so bold does not run on into the next line.
constexpr char kBoldOff = '\x02';

// Shared by the three reports here. The two sack reports set their own fields back at the start of
// a run, while the order screen and its loaded flag stay, which is how the texts typed in
// EditLabelOrderReport reach PrintLabelOrderReport.
struct ReportState {
  // The carrier-route rows.
  std::string zip;
  // Pieces of the row still open on the print line. Zero also means that there is no row to
  // finish, which CompleteZipRow relies on.
  long zip_pieces = 0;
  long cumulative = 0;
  // The overflow trays.
  long overflow_trays = 0;
  // The label order screen, loaded once: its texts last for the run.
  DefinitionHeader order_screen;
  bool order_screen_loaded = false;
};
ReportState Report;

int LabelSlot() { return ReadLabelFormat(LabelUnit.ActiveLabelHeader).PrinterNumber; }

// Replaces the page headings from index 0 and sets the count to the lines given. Entries past the
// count keep their old text, so code that later reads a heading line by index must know which call
// filled it last.
void HeadingLines(std::initializer_list<std::string> lines) {
  int n = 0;
  for (const std::string& line : lines) PrintEngine.TitleLines[static_cast<std::size_t>(n++)] = line;
  PrintEngine.TitleLineCount = n;
}

// The print job on the directory's output slot (a slot that is the label
// definition's is loaded afresh and set up again at the end).
bool OpenOnOutputDevice(int slot) {
  if (slot == LabelSlot()) ClearSlotJobMark(slot);
  return OpenDocumentJob(slot);
}

// The four section headings, printed now or by the header of a new page
// when fewer than 10 lines are left; later pages say "(Continued)".
void PrintSectionHeading(std::string line1, std::string line2, std::string line3) {
  const std::string rule(line3.size(), '=');
  HeadingLines({line1, line2, line3, rule});
  const int left = PrintEngine.LastBodyLine - PrintEngine.LinePosition + 1;
  // The line the printer stands on counts as free: with a last body line of 60, position 51 leaves
  // 10 lines and prints here, while 52 leaves 9 and starts a new page. "(Continued)" is added
  // after either way, so the first heading goes out without it and later pages carry it.
  if (left < 10) {
    StartNewPage();
  } else {
    for (int n = 0; n < PrintEngine.TitleLineCount; ++n) PrintLine(PrintEngine.TitleLines[static_cast<std::size_t>(n)]);
  }
  PrintEngine.TitleLines[0] += " (Continued)";
}

// Taking at least 1 as the total keeps an empty sack order from dividing by zero. With next_order
// at 50 of 200 the line shows 25%.
void ShowPercentDone() {
  const std::size_t total = std::max<std::size_t>(1, SackOrderRecordCount());
  WriteStringAt(65, 25, 15, 1, LongToStrGrouped(static_cast<long>(SackReader.next_order * 100 / total), 3) + "% Done");
}

// Finishes the row whose ZIP code AddCarrierRouteRecord has already put on the print line. With no
// pieces pending it prints nothing, which covers the call made before the first ZIP code of a
// report. Cumulative is kept, since it runs on through the report.
void CompleteZipRow() {
  ReportState& r = Report;
  if (r.zip_pieces == 0) return;
  PrintText(LongToStrGrouped(r.zip_pieces, 12) + LongToStrGrouped(r.cumulative, 14));
  PrintLine("");
  r.zip_pieces = 0;
}

std::string ListDescriptionLine();
std::string VersionLine();

// The page headings of a sack file report and the files read from their start.
bool StartSackReport(std::string_view title) {
  // These three headings serve for the page header printed at once. PrintSectionHeading replaces
  // them later, so the version and description lines do not come back on the following pages.
  HeadingLines({VersionLine(), std::string(title), ListDescriptionLine()});
  PrintPageHeader();
  // Closing before opening puts the sack pass back at its start, whatever an earlier report left
  // open. The result is handed back instead of ending the report here: the callers skip their sack
  // loop on false but still print the closing lines and end the document.
  CloseSackPointerFiles();
  Report.cumulative = 0;
  return OpenSackPointerFiles();
}

std::string ListDescriptionLine() { return "List Description: " + ListDirectory.CurrentEntry.Description.Text(); }
std::string VersionLine() { return "Orvenda  Version: " + std::string(kProgramVersionText); }

}  // namespace

void PrintCarrierRouteHeading() {
  PrintSectionHeading("Carrier Route ZIP Code Distribution", "", " ZIP Code    Total   Cumulative Total");
}

// One sack pointer record of a carrier-route sack: its pieces join the row
// of its ZIP code. False when its first piece cannot be read (the pass ends).
bool AddCarrierRouteRecord(const SackPointerRecord& record) {
  ReportState& r = Report;
  const bool read = LoadFirstPiece(record);
  const std::string zip = ZipCodeText(5);
  if (zip != r.zip) {
    // The old row is finished before the new ZIP code is printed, since both use the open print
    // line, and before the new pieces are added, so that its cumulative figure stops at its own
    // pieces. Portions of 120 and 30 pieces for one ZIP code and then 50 for the next give the
    // rows 150 / 150 and 50 / 200.
    r.zip = zip;
    CompleteZipRow();
    PrintText(" " + PadRight(zip, 5, ' '));
  }
  r.zip_pieces += record.PortionPieces;
  r.cumulative += record.PortionPieces;
  return read && !RunFlags.RunCancelled;
}

// Makes one pass over the selected sacks and hands the carrier-route ones, record by record, to
// AddCarrierRouteRecord. A row is printed when the ZIP code changes, so the totals are right per
// ZIP code as long as its pieces come one after another; a ZIP code that returns later gets a
// second row.
void PrintCarrierRouteDocumentation() {
  ReportState& r = Report;
  const int slot = ListDirectory.DirHeader.OutputDevice;
  RunFlags.RunCancelled = false;
  if (!OpenOnOutputDevice(slot)) return;
  const bool opened = StartSackReport("CR Documentation");
  // An empty ZIP code makes the first record open a row, and zero pieces keep CompleteZipRow from
  // printing a leftover of an earlier run in front of it.
  r.zip_pieces = 0;
  r.zip.clear();
  PrintLine("");
  ShowStatusLine("Calculating CR Pieces    F10=Cancel      ");
  PrintLine("");
  PrintCarrierRouteHeading();
  bool going = opened;
  while (going) {
    (void)CheckPauseKey("ZipCode Totals");
    if (RunFlags.RunCancelled) break;
    SackPointerRecord sack;
    bool end = false;
    // A failed read and the end of the order both leave the loop here, and the rows gathered so
    // far are still closed and printed below.
    if (!ReadNextSelectedSack(sack, end) || end) break;
    ShowPercentDone();
    const int code = sack.SackLevelCode;
    // These are the levels that IsSackLevelInTier puts in tier 1, the carrier-route sacks. A level
    // added there has to be added here too, or the two documents disagree.
    if (code != 1 && code != 2 && code != 10) continue;
    going = AddCarrierRouteRecord(sack);
    // The sack's own record is portion 0 and the others follow it in the file. A SackRecordCount
    // of 3 therefore reads the records at offsets 1 and 2 from sack_record.
    for (int n = 1; n < sack.SackRecordCount && going; ++n) {
      SackPointerRecord portion;
      if (!ReadSackPortion(SackReader.sack_record + static_cast<std::uint32_t>(n), portion)) {
        RunErrorBecause(100, std::string(kSackPointerFileName) + " Cannot Be Read");
      }
      going = AddCarrierRouteRecord(portion);
    }
  }
  // The loop prints a row when the next ZIP code arrives, so the last row is still open here,
  // after a cancel as well.
  CompleteZipRow();
  PrintLine("");
  // Index 2 is the column heading line of PrintSectionHeading, so the closing rule is as wide as
  // the columns.
  PrintLine(std::string(PrintEngine.TitleLines[2].size(), '-'));
  EndDocumentReport();
  CloseSackPointerFiles();
}

// --- the overflow trays ---------------------------------------------------------------------------

void PrintOverflowHeading() {
  PrintSectionHeading("", "        Tray  ZIP       Number   Cumulative", " Tray   Type  Code      Pieces     Total   ");
}

namespace {

// The code of the sack's pack: a 3-digit prefix above five-digit packs.
std::string OverflowCode(const SackPointerRecord& sack) {
  // The key is cut to a prefix by dividing by 100: 12345 gives "123", and 501 gives "005", or
  // "00501" at pack level 2 or lower. The clamp holds the text to three or five digits whatever
  // the key contains.
  if (sack.PackLevel > 2) return fmt::format("{:03d}", std::clamp(sack.ZipKey / 100, 0, 999));
  return fmt::format("{:05d}", std::clamp(sack.ZipKey, 0, 99999));
}

}  // namespace

// Lists the sacks whose pieces stay below the minimum for their level, with a running total. The
// output is chosen by the user here, unlike the carrier-route report, which goes to the
// directory's output slot. If the sack files do not open, the loop is skipped and the totals line
// shows zero trays.
void PrintOverflowTrayDocumentation() {
  ReportState& r = Report;
  RunFlags.RunCancelled = false;
  if (!ChooseDocumentOutput()) return;
  const bool opened = StartSackReport("OverFlow Tray Documentation");
  r.overflow_trays = 0;
  PrintLine("");
  ShowStatusLine("Printing Overflow Tray Info    F10=Cancel      ");
  PrintLine("");
  long sequence = 0;
  PrintOverflowHeading();
  const PresortSummary& summary = LabelProgram.Summary;
  while (opened) {
    (void)CheckPauseKey("Overflow Totals");
    if (RunFlags.RunCancelled) break;
    SackPointerRecord sack;
    bool end = false;
    if (!ReadNextSelectedSack(sack, end) || end) break;
    // Counted before the minimum is tested, so the number printed is the sack's place in the
    // selected order and not its place in this list; gaps in the numbers are sacks that are not
    // listed.
    ++sequence;
    ShowPercentDone();
    const int code = sack.SackLevelCode;
    const long limit = code == 3 ? summary.SackMinimum[3] : summary.SackMinimum[4];
    if (sack.SackPieces >= limit || code == 8) continue;
    ++r.overflow_trays;
    r.cumulative += sack.SackPieces;
    std::string abbreviation = PadRight(SackLevelAbbreviation(sack.PackLevel), 4, ' ').substr(0, 4);
    PrintLine(PadLeft(LongToStr(sequence), 5, ' ') + "   " + abbreviation + "  " + PadRight(OverflowCode(sack), 5, ' ') +
              PadLeft(IntToStrWidth(sack.SackPieces, 6), 10, ' ') + PadLeft(LongToStr(r.cumulative), 10, ' '));
  }
  PrintLine("");
  PrintLine(std::string(PrintEngine.TitleLines[2].size(), '-'));
  PrintLine("");
  PrintLine(LongToStrGrouped(r.overflow_trays, 10) + " Overflow Trays with" + LongToStrGrouped(r.cumulative, 10) +
            " pieces");
  EndDocumentReport();
  CloseSackPointerFiles();
}

// --- the label order report -------------------------------------------------------------------------

namespace {

// Trailing blanks are cut so that a field holding spaces alone counts as empty in AnyOrderText.
std::string OrderText(int n) {
  std::string text = ScreenFieldText(Report.order_screen, n);
  TrimRight(text);
  return text;
}

// Decides whether a block of the report is printed. One filled field is enough, and the block then
// prints its empty lines too.
bool AnyOrderText(std::initializer_list<int> fields) {
  return std::any_of(fields.begin(), fields.end(), [](int n) { return !OrderText(n).empty(); });
}

// A failed load leaves the flag false, so the next call tries again. After a success the screen is
// not loaded again, as that would replace the texts the user has typed.
void LoadOrderScreen() {
  ReportState& r = Report;
  if (r.order_screen_loaded) return;
  r.order_screen_loaded = LoadScreen(r.order_screen, -kLabelOrderScreen, "ORVND.SCR", "ORVNDFLD.SCR") ==
                          LoadScreenStatus::Loaded;
}

// The sample label: the row cleared (the page line counter kept), the
// definition's placeholders placed, each line printed bold.
void PrintSampleLabel() {
  // The position is saved around both calls of ClearLabelRow. Without this the sample would be
  // printed with a wrong line count, and the page break after it would come at the wrong place.
  const int line = PrintEngine.LinePosition;
  ClearLabelRow();
  PrintEngine.LinePosition = line;
  PlaceSampleFields(1);
  const int from = LabelRun.format.Indentation + 1;
  for (int n = 1; n <= LabelRun.lines; ++n) {
    std::string text(LabelRowLine(n));
    // The length test must come first, because substr throws when its start lies past the end.
    // With an indentation of 4, a line of 3 characters becomes empty, and a line of 10 gives its
    // last 6 characters if the label is at least that wide.
    text = text.size() >= static_cast<std::size_t>(from) ? text.substr(static_cast<std::size_t>(from - 1),
                                                                       static_cast<std::size_t>(LabelRun.width))
                                                          : std::string();
    TrimRight(text);
    PrintLine("  {b" + text + kBoldOff);
  }
  const int after = PrintEngine.LinePosition;
  ClearLabelRow();
  PrintEngine.LinePosition = after;
}

std::string RepeatFieldName() {
  DefinitionField* field = LabelRun.repeat_field;
  return ScreenFieldLabel(Screens.RecordScreen, FieldIndexInRing(Screens.RecordScreen.FieldRing, field));
}

}  // namespace

// Lets the user fill in the order screen and prints the report when the screen is left with F2.
// F10 leaves without printing, but the texts stay in the screen for the next time.
void EditLabelOrderReport(int copies) {
  ReportState& r = Report;
  LoadOrderScreen();
  if (!r.order_screen_loaded) {
    ShowMessage(kMessage144, "ORVND.SCR");
    return;
  }
  OpenWindow(r.order_screen, true);
  DrawScreenFields(r.order_screen);
  WalkFieldRing(r.order_screen.FieldRing, [](DefinitionField* field) {
    if (IsInputField(*field)) DrawRecordField(*field);
    return false;
  });
  ShowFunctionKeyBar(kLabelOrderKeyBar);
  const std::string topic = Windows.HelpTopicName;
  DefinitionField* first = NextScreenField(r.order_screen, r.order_screen.FieldRing, true, false);
  if (first != nullptr && !IsInputField(*first)) first = nullptr;
  // Starting with F10 means that a screen without an input field closes again without printing.
  std::uint8_t key = kKeyF10;
  if (first != nullptr) {
    do {
      key = EditScreenFields(r.order_screen, first);
    } while (key != kKeyF2 && key != kKeyF10);
  }
  CloseWindow(r.order_screen);
  Windows.HelpTopicName = topic;
  if (key == kKeyF2) PrintLabelOrderReport(copies);
}

void PrintLabelOrderReport(int copies) {
  const LabelProgramState& p = LabelProgram;
  LoadOrderScreen();
  RunFlags.RunCancelled = false;
  PrepareLabelDevice();
  const std::string device_name = PrinterTable.CurrentDeviceName;
  // The device name and the label geometry are copied before the document job opens, so the format
  // lines below describe the label device that PrepareLabelDevice set up even if opening the job
  // changes the shared state.
  const LabelRunState geometry = LabelRun;
  const int slot = ListDirectory.DirHeader.OutputDevice;
  if (!OpenOnOutputDevice(slot)) return;
  HeadingLines({"Label Order Report", ListDescriptionLine(), std::string(static_cast<std::size_t>(PrintEngine.PageWidth), '=')});
  PrintPageHeader();
  if (AnyOrderText({3, 5, 7, 9})) {
    PrintLine("Labels Ordered by: ");
    PrintLine("  Name_________{b" + OrderText(3) + kBoldOff);
    PrintLine("  Department___{b" + OrderText(5) + kBoldOff);
    PrintLine("  Address______{b" + OrderText(7) + kBoldOff);
    PrintLine("  City, ST Zip_{b" + OrderText(9) + kBoldOff);
    PrintLine("");
  }
  if (AnyOrderText({12, 13, 14})) {
    PrintLine("Accounting Data:");
    for (int n : {12, 13, 14}) PrintLine("  {b" + OrderText(n) + kBoldOff);
    PrintLine("");
  }
  if (AnyOrderText({16, 17, 18})) {
    PrintLine("Supplies Used:");
    for (int n : {16, 17, 18}) PrintLine("  {b" + OrderText(n) + kBoldOff);
    PrintLine("");
  }
  const LabelFormat& f = geometry.format;
  PrintLine("Label Format: {b" + f.Title + kBoldOff);
  PrintText("  Printer Type: ");
  PrintLine(std::string(1, kBoldOff) + device_name + kBoldOff);
  PrintLine("  Set At " + IntToStrWidth(f.CharsPerInch, 2) + " CPI" + " and " + IntToStrWidth(f.LinesPerInch, 2) + " LPI");
  PrintLine("  " + IntToStrWidth(geometry.across, 1) + " Labels Across");
  if (f.Indentation > 0) PrintLine("  Indent " + IntToStrWidth(f.Indentation, 2) + " Characters");
  PrintLine("  " + IntToStrWidth(geometry.width, 2) + " Characters Wide with Margin of " + IntToStrWidth(f.LabelGap, 2));
  PrintLine("  " + IntToStrWidth(geometry.lines, 1) + " Lines On Label Plus Margin of " + IntToStrWidth(f.LabelMargin, 2));
  PrintLine("");
  if (geometry.repeat_field != nullptr || geometry.repeat_count > 1) {
    PrintLine("  Use Repeat Quantity" + (geometry.repeat_field != nullptr ? " In " + RepeatFieldName() + " Field" : ""));
    PrintLine("");
  }
  // Counts are printed once the run has them ready. More than one copy shows the copies and the
  // labels of one copy; otherwise the number of labels printed is shown.
  if (p.CountsReady) {
    if (copies > 1) {
      PrintLine(IntToStrWidth(copies, 4) + " Copies Requested With " + LongToStrGrouped(geometry.labels_per_copy, 8) +
                " Labels Per Copy");
    } else {
      PrintLine(LongToStrGrouped(geometry.labels_printed, 8) + " Labels Printed");
    }
  }
  PrintLine("");
  PrintLine("Sample Label:");
  PrintSampleLabel();
  FinishPrintout();
  EndLabelPrinter();
  // With the count at zero, a page started while the report closes has no headings to repeat.
  PrintEngine.TitleLineCount = 0;
  EndDocumentReport();
}

}  // namespace labrp
