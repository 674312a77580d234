// The forms engine: set-up, one record's form on the page, the page to the
// device and the alignment form.
#include <algorithm>

#include "common/listdata/datafile.h"
#include "common/listdata/destination.h"
#include "common/listdata/directory.h"
#include "common/listdata/fields.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/postalfields.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/listdata/sequence.h"
#include "common/listdata/statusfile.h"
#include "common/output/barcode.h"
#include "common/output/labelrun.h"
#include "common/output/textdestination.h"
#include "common/screen/dates.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/masks.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/progress.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "platform/dos.h"
#include "reports/forms.h"
#include "reports/reportengine.h"

namespace forms {

namespace {

using namespace report_text;

// Prints forms by way of a page held in memory. RunForms and PrintSampleForm call SetUpFormOutput,
// which turns the definition into sizes, items and output flags, and then StartFormPrinter, which
// depends on those values. FormatFormRecord or PaintSampleForm places the texts on the page,
// FlushFormPage sends its rows through OutputFormLine, and EjectForm closes the form. The state is
// shared in FormsEngine, while PrintEngine.LinePosition tells how far down the page the output
// stands.
constexpr int kEmptyListMessage = kMessage26;
constexpr char kEscapeMark = '\x1B';
constexpr std::size_t kZipMarkLength = 10;
constexpr int kPairedBarMethod = 8;

FormsEngineState& E() { return FormsEngine; }

bool NameHolds(std::string_view part) { return UpperCase(E().layout.Title).find(part) != std::string::npos; }

// A row outside 1 to form_length is clamped to the nearest line, not refused, so callers test the
// row first. ClearFormPage must have sized the page before.
std::string& PageLine(int row) {
  FormsEngineState& e = E();
  return e.page[static_cast<std::size_t>(std::clamp(row, 1, e.form_length))];
}

// The barcode item: the marker and the ZIP text of the record, 10 characters at most.
std::string ZipMark(bool with_route) {
  // Without a ZIP field the text is the marker alone. "12345-6789" gives 11 characters with the
  // marker, the length tested below; "12345" gives 6 and gets no delivery point digits.
  const FormsEngineState& e = E();
  std::string zip;
  if (e.zip_field != nullptr) zip = ApplyDisplayMask(*e.zip_field, GetFieldText(e.zip_field, false, false, false));
  std::string text = std::string(1, kBarcodeMarker) + zip.substr(0, kZipMarkLength);
  if (!with_route) return text;
  TrimBlanks(text);
  // A full ZIP+4 with its hyphen takes the two delivery point digits.
  if (text.size() == kZipMarkLength + 1) text += DeliveryPointDigits();
  return text;
}

// Finds a tag with no text after it: "@Body =" qualifies, "@Body = Dear Sir" does not. Trailing
// blanks must be trimmed first, or "=" is not the last character.
bool IsTaggedParagraphTag(const std::string& line) {
  return E().tagged_text && !line.empty() && line.front() == '@' && line.back() == '=';
}

bool IsFloppyDrive(char drive) { return drive == 'A' || drive == 'B'; }

void ShowCopyProgress() {
  const FormsEngineState& e = E();
  WriteStringAt(1, 24, 14, 1,
                "Printing Copy " + IntToStrWidth(e.copy, 4) + " of" + IntToStrWidth(e.copies, 4) + "  " +
                    std::string(kFormsTitle) + "In Progress");
}

void RunCopy(long first, long last) {
  RunSequenceRange(first, last, [](long processed, bool skip) {
    E().processed = processed;
    PrintFormRecord(skip);
  });
}

void ClearRunFlags() {
  RunFlags.RunCancelled = false;
  PrintEngine.LabelRunCancelled = false;
  PrintEngine.PrintCancelled = false;
  E().forms_on_page = 0;
}

// Held rows are written before the destination is closed, while they still have somewhere to go. A
// null tape hook is passed over.
void EndFormOutput() {
  const FormsEngineState& e = E();
  if (e.tape_output && LabelUnit.LabelRunHooks.FinishTapeOutput != nullptr) LabelUnit.LabelRunHooks.FinishTapeOutput();
  (void)WriteHeldRows();
  CloseOutputDestination();
  PrintEngine.PrinterOutputOff = false;
  EndLabelPrinter();
}

}  // namespace

// --- the unit ---------------------------------------------------------------------------------------

void ResetFormsEngine() {
  // The ring is released first because the header being replaced holds the pointer to it. The
  // items and the two barcode fields point into that ring without owning it, so they are cleared
  // along with it.
  FreeScreenFields(FormsEngine.header, 0);
  FormsEngine = FormsEngineState{};
  FormsEngine.header = ZeroDefinitionHeader();
}

// --- set-up -----------------------------------------------------------------------------------------

void SetUpFormOutput() {
  FormsEngineState& e = E();
  e.layout = ReadReportLayout(e.header);
  const ReportLayout& r = e.layout;
  e.form_length = std::clamp<int>(r.BodyDepth, 1, kDefinitionLines);
  // Only the low byte of Width counts: 336 gives 80, while 256 gives 0 and is raised to 1. The
  // margin is then limited so that margin plus width stays within kBandLineLength.
  e.width = std::clamp<int>(r.Width & 0xFF, 1, kBandLineLength);
  e.margin = std::clamp<int>(r.LeftMargin, 0, kBandLineLength - e.width);
  e.items.clear();
  WalkFieldRing(e.header.FieldRing, [&](DefinitionField* item) {
    e.items.push_back(item);
    return false;
  });
  LocatePostalFields(Screens.RecordScreen);
  e.zip_field = e.header.FieldRing != nullptr ? FindFieldByKind(e.header.FieldRing, FieldTypeCode(FieldType::ZipCodeField)) : nullptr;
  e.delivery_field = e.header.FieldRing != nullptr ? FindFieldByKind(e.header.FieldRing, FieldTypeCode(FieldType::DeliveryAddressField)) : nullptr;
  // Set after LocatePostalFields has gone through the record screen, so that a delivery address
  // field on the form itself is the one in force.
  if (e.delivery_field != nullptr) PostalFields.DeliveryAddressField = e.delivery_field;
  SetUpDefinitionOutput(r.PrinterNumber);
  e.disk_output = LabelRun.disk_output;
  e.tape_output = LabelRun.tape_output;
  e.tagged_text = e.disk_output && (NameHolds("[VP]") || NameHolds(".VP"));
  e.form_feed = NameHolds("[FF]");
  PrintEngine.PrinterOutputOff = e.tape_output;
  PrintEngine.LinePosition = 1;
  ClearFormPage();
}

bool StartFormPrinter() {
  const FormsEngineState& e = E();
  const ReportLayout& r = e.layout;
  // A form named as a file with a drive is that file's default, its
  // extension kept (tagged text goes to a .VP file).
  const bool named_file = r.Title.size() >= 2 && r.Title[1] == ':';
  if (named_file) Destination.DestinationName = CleanDestinationName(r.Title);
  if (e.disk_output) {
    // The setting is raised for the prompt alone and put back before the answer is tested, so a
    // cancelled prompt leaves it unchanged.
    const bool chapter = Destination.ChapterDestination;
    Destination.ChapterDestination = chapter || named_file;
    AskOutputDestination();
    Destination.ChapterDestination = chapter;
    if (RunFlags.RunCancelled || !Destination.DestinationOpen) return false;
  }
  LabelRun.lines = e.form_length;
  // For example, 3 blank lines after, a top margin of 3 and a form of 60 lines make a page of 66.
  const int page_length = r.BlankLinesAfter + r.TopMarginLines + e.form_length;
  const int line_width =
      r.CharsPerInch == 12 ? kBandLineLength : std::max<int>(PrinterTable.CurrentDevice.MaxLineLength, 1);
  OpenPrintJobSized(r.PrinterNumber, page_length, std::min(e.margin + e.width, line_width), r.TopMarginLines,
                    r.BlankLinesAfter, false);
  PrintEngine.TitleLineCount = 0;
  PrintEngine.PageNumber = 1;
  if (!e.disk_output) SendDefinitionPrintStyle(r);
  return !LabelRunIsCancelled();
}

void ClearFormPage() {
  FormsEngineState& e = E();
  e.page.assign(static_cast<std::size_t>(e.form_length + 1), std::string(static_cast<std::size_t>(e.margin + e.width), ' '));
  e.forms_on_page = 0;
}

// --- one record -------------------------------------------------------------------------------------

std::string FormSpecialText(const DefinitionField& item) {
  FormsEngineState& e = E();
  const std::uint8_t code = SpecialCodeOf(item);
  const DosDateTime now = DosNow();
  switch (static_cast<ReportSpecial>(code)) {
    case ReportSpecial::VerticalTab: return e.tagged_text ? std::string(1, kVerticalTab) : std::string();
    case ReportSpecial::ChapterControl: return e.tagged_text ? std::string(1, kChapterControl) : std::string();
    case ReportSpecial::LineMarkBlankLines:
    case ReportSpecial::LineMarkSkipEmpty: return std::string(1, static_cast<char>(code));
    case ReportSpecial::TabMark: return e.tagged_text ? std::string(1, kTab) : std::string(" ");
    case ReportSpecial::SequenceNumber: {
      // The number held is printed and then counted on, so a second such item, a repeat or a
      // further copy takes a new number. Starting at 100, 50 records in 2 copies with one such
      // item and no repeats print 100 to 199.
      std::string text = LongToStrGrouped(e.sequence_number, 9);
      ++e.sequence_number;
      e.sequence_used = true;
      return text;
    }
    case ReportSpecial::DateMark: return TodayText(false);
    case ReportSpecial::TagLine: return item.Text;
    case ReportSpecial::FileNameMark: {
      std::string name(1, ListDirectory.CurrentEntry.GroupChar);
      name += ListDirectory.CurrentEntry.ListName.Text();
      TrimBlanks(name);
      return name;
    }
    case ReportSpecial::ListDescription: return ListDirectory.CurrentEntry.Description.Text();
    case ReportSpecial::LongDate: {
      DateRecord today;
      today.Year = static_cast<std::uint16_t>(now.year);
      today.Month = static_cast<std::uint16_t>(now.month);
      today.Day = static_cast<std::uint16_t>(now.day);
      return LongDateText(today);
    }
    case ReportSpecial::TimeMark: {
      std::string text = TimeString(now.hour, now.minute);
      Trim(text);
      return text;
    }
    case ReportSpecial::RecordNumber: {
      std::string text = "[" + LongToStrGrouped(static_cast<long>(ListDatabase.CurrentRecordNumber), 8) + "]";
      RemoveBlanks(text);
      return text;
    }
    case ReportSpecial::BlankMark: return " ";
    case ReportSpecial::BarcodeMark: return ZipMark(false);
    case ReportSpecial::BarcodeRouteMark: return ZipMark(true);
    default: return {};
  }
}

void FormatFormRecord() {
  FormsEngineState& e = E();
  const int base = e.margin + e.width * e.forms_on_page;
  ++e.forms_on_page;
  for (DefinitionField* node : e.items) {
    const DefinitionField& item = *node;
    // PageLine would move such an item to the first or last line, so it is left out here. Coming
    // before FormSpecialText, the test also keeps a sequence item off the form from using up a
    // number.
    if (item.Row < 1 || item.Row > e.form_length) continue;
    std::string text;
    switch (item.Kind) {
      case kInputItem: text = ListFieldText(item, false, false); break;
      case kSpecialItem: text = FormSpecialText(item); break;
      case kTextItem:
        text = item.Text;
        for (char& c : text) {
          if (c == kTabMarkChar) c = e.tagged_text ? kTab : ' ';
        }
        break;
      default: continue;
    }
    PlaceItemText(PageLine(item.Row), item, text, base, e.width, e.tagged_text);
  }
}

// Repeats are formatted anew because FlushFormPage empties the page and sequence numbers must move
// on. A repeat count of 0 prints nothing, yet the record is not counted as skipped. After a cancel
// the progress is not updated.
void PrintFormRecord(bool skipped) {
  FormsEngineState& e = E();
  if (skipped) {
    ++e.skipped;
  } else {
    const long repeats = RepeatCountForRecord();
    for (long k = 0; k < repeats && !LabelRunIsCancelled(); ++k) {
      FormatFormRecord();
      FlushFormPage();
      ++e.printed;
      ++e.copy_printed;
      (void)CheckPauseKey("Form");
    }
  }
  if (!LabelRunIsCancelled()) {
    // Progress runs on over the copies: with 2 copies up to record 100 the total is 200, and the
    // second copy starts from 100.
    UpdateProgress((e.copy - 1) * e.last_record + e.processed + 1, e.skipped, static_cast<long>(e.copies) * e.last_record);
  }
}

// --- the page to the device -------------------------------------------------------------------------

void FlushFormPage() {
  FormsEngineState& e = E();
  const int top = e.layout.TopMarginLines;
  while (PrintEngine.LinePosition <= top && !LabelRunIsCancelled()) EmitLabelLine("", true);
  if (e.disk_output && Destination.DestinationOpen && IsFloppyDrive(Destination.DestinationDrive)) {
    // Room is checked before the form's rows go out, so that a disk change does not fall among
    // them. A form of 66 lines and width 80 asks for 66 * 82 = 5412 bytes, two extra for each
    // line.
    const std::uint64_t needed = static_cast<std::uint64_t>(e.form_length) * static_cast<std::uint64_t>(e.width + 2);
    if (Destination.DestinationFreeBytes < needed) {
      CloseOutputDestination();
      ChangeOutputDisk(needed);
    }
  }
  const int method = PrinterTable.CurrentDevice.BarcodeMethod;
  for (int j = 1; j <= e.form_length && !LabelRunIsCancelled(); ++j) {
    std::string line = e.page[static_cast<std::size_t>(j)];
    if (line.find(kBarcodeMarker) != std::string::npos) {
      // True means the row has been dealt with as bars and must not go out again as text.
      // Otherwise its markers are blanked and it continues as an ordinary row.
      if (PrintBarcodeLine(line)) {
        // The bars take the next line too.
        if (method == kPairedBarMethod || j + 1 > 2) ++j;
        continue;
      }
      BlankBarcodeMarkers(line, method);
    }
    const std::size_t blank_mark = line.find(kLineMarkBlank);
    if (blank_mark != std::string::npos) {
      line.erase(blank_mark, 1);
      while (PrintEngine.LinePosition < top + j && !LabelRunIsCancelled()) EmitLabelLine("", true);
    }
    // After an insertion the search resumes behind the new text, so that it is not searched
    // itself. After a plain erase the index stays, because the next character has moved into that
    // place.
    for (std::size_t at = line.find(kChapterControl); at != std::string::npos; at = line.find(kChapterControl, at)) {
      line.erase(at, 1);
      if (e.disk_output) {
        line.insert(at, kParagraphEnd);
        at += kParagraphEnd.size();
      }
    }
    TrimBlanks(line);
    if (IsTaggedParagraphTag(line)) line.clear();
    OutputFormLine(line);
  }
  EjectForm();
  ClearFormPage();
}

// A row ending in kLineMarkSkip is dropped when only blanks or a rule remain. LinePosition then
// stays where it is, so the rows below move up. A marked row that is kept loses the mark and its
// control characters.
void OutputFormLine(std::string line) {
  if (!line.empty() && line.back() == kLineMarkSkip) {
    line.pop_back();
    TrimBlanks(line);
    std::erase_if(line, [](char c) { return static_cast<unsigned char>(c) < ' '; });
    if (IsTaggedParagraphTag(line)) line.clear();
    if (line.empty() || IsBlankOrRuleLine(line)) return;
  }
  if (line.ends_with(kParagraphEnd)) {
    if (line == kParagraphEnd) return;  // nothing but the paragraph end
    EmitLabelLine(line, false);
    return;
  }
  EmitLabelLine(line, true);
}

void EjectForm() {
  const FormsEngineState& e = E();
  if (e.form_feed) {
    EmitLabelLine("\f", false);
  } else if (!e.tagged_text) {
    if (e.disk_output || e.tape_output) {
      while (PrintEngine.LinePosition <= PrintEngine.PageLength && !LabelRunIsCancelled()) EmitLabelLine("", true);
    } else {
      FinishPrintout();
    }
  }
  PrintEngine.LinePosition = 1;
  PrintEngine.ColumnPosition = 1;
}

// --- the alignment form -----------------------------------------------------------------------------

void PaintSampleForm() {
  // Works from the definition's own texts, not FormSpecialText, so an alignment form uses up no
  // sequence numbers.
  FormsEngineState& e = E();
  const int base = e.margin + e.width * e.forms_on_page;
  ++e.forms_on_page;
  for (const DefinitionField* node : e.items) {
    if (node->Row < 1 || node->Row > e.form_length || node->Text.empty()) continue;
    std::string text = node->Text;
    if (node->Kind == kSpecialItem && SpecialCodeOf(*node) == static_cast<std::uint8_t>(kEscapeMark)) text = "<";
    if (text.front() == kTab) {
      for (char& c : text) {
        if (static_cast<unsigned char>(c) > 127) c = '*';
      }
    }
    const int at = base + node->Column;
    // Text is cut at the form's right edge: with margin 5 and width 40, an item in column 38 gets
    // at = 43 and room for 3 characters.
    const int room = base + e.width - at + 1;
    if (at < 1 || room <= 0) continue;
    std::string& line = PageLine(node->Row);
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(room));
    if (line.size() < static_cast<std::size_t>(at - 1) + n) line.resize(static_cast<std::size_t>(at - 1) + n, ' ');
    line.replace(static_cast<std::size_t>(at - 1), n, text.substr(0, n));
  }
}

void PrintSampleForm() {
  ClearRunFlags();
  SetUpFormOutput();
  if (!StartFormPrinter()) return;
  ClearFormPage();
  PaintSampleForm();
  FlushFormPage();
  EndFormOutput();
}

// --- the run ----------------------------------------------------------------------------------------

void RunForms(long first, long last, int copies) {
  FormsEngineState& e = E();
  ClearRunFlags();
  // With the data file closed, the count in the directory entry decides. The check comes before
  // the output is set up, so returning needs no clean-up.
  const bool no_records = ListDatabase.ListDataFile.Open ? LiveRecordCount(ListDatabase.ListDataFile) == 0
                                                         : ListDirectory.CurrentEntry.RecordCount.Value() == 0;
  if (no_records) {
    ShowMessage(kEmptyListMessage);
    return;
  }
  SetUpFormOutput();
  if (!StartFormPrinter()) return;
  e.copies = std::clamp(copies, 1, kMostCopies);
  e.last_record = std::max(0L, last);
  e.printed = 0;
  Progress.ProgressWithRepeats = LabelRun.repeat_field != nullptr || LabelRun.repeat_count > 1;
  OpenProgress(kFormsTitle, static_cast<long>(e.copies) * e.last_record);
  for (int copy = 1; copy <= e.copies && !LabelRunIsCancelled(); ++copy) {
    e.copy = copy;
    // A sequence that does not begin ends the run but still passes through the closing steps
    // below. One that has begun is ended, cancelled or not.
    if (!BeginSequence()) break;
    ClearFormPage();
    e.copy_printed = 0;
    e.processed = 0;
    e.skipped = 0;
    ShowFunctionKeyBar(kPrintingKeyBar);
    ShowCopyProgress();
    RunCopy(first, last);
    if (LabelRunIsCancelled()) {
      ClearFormPage();
      ShowProgressResult("Form Run Cancelled");
    } else {
      if (e.forms_on_page > 0) FlushFormPage();
      if (copy == e.copies) ShowProgressResult("Form Run Complete");
    }
    EndSequence();
  }
  Progress.ProgressWithRepeats = false;
  // The copy caption goes with the run; the copies shown from column 61 stay.
  WriteStringAt(1, 24, 15, 1, std::string(60, ' '));
  EndFormOutput();
  CountStatusRun(e.printed);
}

}  // namespace forms
