// The report engine: set-up, the page header, one record's band, group and
// subtotal breaks, totals and the lines sent to the device.
#include "reports/reportengine.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/listdata/datafile.h"
#include "common/listdata/destination.h"
#include "common/listdata/directory.h"
#include "common/listdata/fields.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/listdata/sequence.h"
#include "common/listdata/statusfile.h"
#include "common/output/devicenames.h"
#include "common/output/labelrun.h"
#include "common/output/textdestination.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/progress.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "reports/chapter.h"

namespace {

using namespace report_text;

constexpr int kEmptyListMessage = kMessage26;
// The number mask totals are cut from.
constexpr std::string_view kGroupedMask = "###,###,###,###,###,###,###,###,###,###,###,###,###,###,###,###";
// The mask is 16 groups of three marks with 15 commas between them, 48 + 15 = 63. FormatTotalValue
// cuts from its right end, so the commas stay in step with the units whatever the width.
static_assert(kGroupedMask.size() == 63);

ReportEngineState& E() { return ReportEngine; }


// A negative count gives an empty string instead of wrapping to a huge size.
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(std::max(0, n)), ' '); }


// Total items with a lower Mask are plain text in the totals area: BuildTotalLine copies their
// Text and Accumulate adds nothing for them.
bool IsAccumulator(const DefinitionField& item) { return item.Kind == kTotalItem && item.Mask >= kAccumulatorMask; }

// The band line `row` (1..22), made long enough to hold `end` characters.
std::string& BandLine(int row, std::size_t end) {
  // A row outside the band is drawn to its first or last line, so a bad Row in a definition cannot
  // index past the band.
  std::string& line = E().band[static_cast<std::size_t>(std::clamp(row, 1, kReportLines))];
  if (line.size() < end) line.resize(end, ' ');
  return line;
}

// The lists hold pointers into the field ring, so they are good only as long as that ring is;
// collect again after it changes. total_items keeps ring order, and its index is also the index
// into totals and the snapshots.
void CollectItems() {
  ReportEngineState& e = E();
  e.items.clear();
  e.total_items.clear();
  WalkFieldRing(ReportEngine.header.FieldRing, [&](DefinitionField* item) {
    e.items.push_back(item);
    if (item->Kind == kTotalItem) e.total_items.push_back(item);
    return false;
  });
  e.totals.assign(e.total_items.size(), 0.0);
}

// --- texts of the band ----------------------------------------------------------------------

bool IsNumericType(std::uint8_t type) {
  return type == FieldTypeCode(FieldType::NumericField) || type == FieldTypeCode(FieldType::CalculatedField);
}

std::string ListFileName() {
  std::string name(1, ListDirectory.CurrentEntry.GroupChar);
  name += ListDirectory.CurrentEntry.ListName.Text();
  TrimBlanks(name);
  return name;
}

// The key of a group or subtotal mark: what this record placed to the
// left of the mark on its line, with the left margin (a key of the first
// Column characters alone would lose the value's last M characters).
std::string MarkKey(const DefinitionField& item, int base) {
  // Column counts from 1, so the cut takes in the mark's own column: with base 4 and Column 20 the
  // key is the first 24 characters. The items before the mark must already be placed, which the
  // walk in ring order sees to.
  const int end = base + item.Column;
  std::string& line = BandLine(item.Row, static_cast<std::size_t>(end));
  std::string key = line.substr(0, static_cast<std::size_t>(end));
  TrimBlanks(key);
  return key;
}

// Blanks the same stretch that MarkKey read, so a repeated value prints only once, on the first
// record of its group.
void BlankMarkKey(const DefinitionField& item, int base) {
  const int end = base + item.Column;
  std::string& line = BandLine(item.Row, static_cast<std::size_t>(end));
  std::fill_n(line.begin(), end, ' ');
}

// Each group mark of a record takes the next level, starting from 1. The key is compared with the
// one last kept for that level; an equal key blanks the text, a different one is printed and kept.
void GroupBreak(const DefinitionField& item, int base, int& level) {
  ReportEngineState& e = E();
  const int l = level;
  const std::size_t L = static_cast<std::size_t>(l);
  e.group_key[L] = MarkKey(item, base);
  if (e.group_key[L] == e.group_previous[L]) {
    BlankMarkKey(item, base);
    if (e.chapter_mode && l == 1) ChapterGroupRepeats(e.group_previous[1]);
  } else {
    if (e.chapter_mode && l > 1) ChapterGroupChanges();
    // A change also forgets the deeper levels. Otherwise a deeper value on a line of its own that
    // happens to be the same under the new heading would be taken for a repeat and blanked.
    for (int k = kGroupLevels; k >= l; --k) e.group_previous[static_cast<std::size_t>(k)].clear();
    e.group_previous[L] = e.group_key[L];
  }
  // Marks beyond kGroupLevels all share the deepest level, which keeps the index inside the
  // arrays.
  level = std::min(kGroupLevels, l + 1);
}

// On a new key this only takes a copy of the running totals; PrintSubtotals prints the difference
// between two copies. With 30 in the totals at the first change and 35 at the second, the
// subtotals are 30 and 35 - 30 = 5. The copy holds the totals as they stand when the walk reaches
// the mark, so the order of marks and total items in the ring matters.
void SubtotalBreak(const DefinitionField& item, int base, int& level) {
  ReportEngineState& e = E();
  const int l = level;
  const std::size_t L = static_cast<std::size_t>(l);
  e.subtotal_key[L] = MarkKey(item, base);
  // An empty previous key means that no group is open, so a blank key is kept as one space.
  // Without that, a group with a blank value would look like no group at all.
  if (e.subtotal_key[L].empty()) e.subtotal_key[L] = " ";
  if (e.subtotal_key[L] == e.subtotal_previous[L] && !e.subtotal_previous[L].empty()) {
    BlankMarkKey(item, base);
  } else {
    // The first key of a copy opens a group but closes none, so it sets the starting point and
    // leaves nothing pending.
    if (e.first_time[L]) {
      e.start_snapshot[L] = e.totals;
    } else {
      e.pending[L] = true;
      e.next_snapshot[L] = e.totals;
    }
    e.first_time[L] = false;
    // Forgetting the deeper keys makes every deeper mark of this record break too, so the inner
    // subtotals are closed together with the outer one.
    for (int k = kGroupLevels; k >= l; --k) e.subtotal_previous[static_cast<std::size_t>(k)].clear();
    e.subtotal_previous[L] = e.subtotal_key[L];
  }
  level = std::min(kGroupLevels, l + 1);
}

// Returns the text to place for a special item. Break marks work through their side effects and
// return nothing; the two level counters belong to the caller and run over one record.
std::string SpecialText(const DefinitionField& item, int base, int& group_level, int& subtotal_level) {
  ReportEngineState& e = E();
  switch (static_cast<ReportSpecial>(SpecialCodeOf(item))) {
    case ReportSpecial::VerticalTab: return e.tagged_text ? std::string(1, kVerticalTab) : std::string();
    case ReportSpecial::ChapterControl: return e.tagged_text ? std::string(1, kChapterControl) : std::string();
    case ReportSpecial::GroupBreak: GroupBreak(item, base, group_level); return {};
    case ReportSpecial::LineMarkBlankLines:
    case ReportSpecial::LineMarkSkipEmpty:
    // These marks go into the band as characters and take effect later: PrintSubtotals and
    // OutputReportLine look for them and take them out before the line is sent.
    case ReportSpecial::OverprintMark: return std::string(1, item.Text[0]);
    // Only a request: PrintSubtotals starts the page after it has printed pending subtotals, so
    // records without a break stay on the page.
    case ReportSpecial::PageBreak: e.page_break_after_subtotals = true; return {};
    case ReportSpecial::TabMark: return e.tagged_text ? std::string(1, kTab) : std::string(" ");
    case ReportSpecial::EscapeMark: return {};
    case ReportSpecial::SequenceNumber: {
      std::string text = LongToStrGrouped(e.sequence_number, 9);
      // The number moves on with each formatting, so the repeats of one record get numbers of
      // their own.
      ++e.sequence_number;
      e.sequence_used = true;
      return text;
    }
    case ReportSpecial::TagLine: return e.tagged_text ? item.Text : std::string();
    case ReportSpecial::FileNameMark: return ListFileName();
    case ReportSpecial::RecordNumber: {
      std::string text = "[" + LongToStrGrouped(static_cast<long>(ListDatabase.CurrentRecordNumber), 8) + "]";
      // Takes out the padding of the eight-character number so that the brackets close up on it.
      RemoveBlanks(text);
      return text;
    }
    case ReportSpecial::SubtotalBreak: SubtotalBreak(item, base, subtotal_level); return {};
    default: return {};
  }
}

// A total-area item adds this record's value to its accumulator.
void Accumulate(std::size_t k) {
  ReportEngineState& e = E();
  DefinitionField& item = *e.total_items[k];
  // Set before the accumulator test, so a totals area holding nothing but text still prints at the
  // end of the copy.
  e.totals_present = true;
  if (!IsAccumulator(item)) return;
  double value = 0;
  if (item.Mask == kTotalCountMask) {
    value = 1;
  } else if (item.FieldType == FieldTypeCode(FieldType::BooleanField)) {
    // RecordOffset counts from 1. An offset outside the record buffer reads as a blank and adds 0.
    const int at = item.RecordOffset - 1;
    const char c = at >= 0 && at < static_cast<int>(ListDatabase.RecordBuffer.size()) ? static_cast<char>(ListDatabase.RecordBuffer[static_cast<std::size_t>(at)]) : ' ';
    value = c == 'Y' || c == 'y' ? 1 : 0;
  } else {
    // The field text is fetched through a copy, so the definition's own item stays as it is. The
    // value added is the number read back from that text.
    DefinitionField scratch = item;
    std::string text = GetFieldText(&scratch, false, false, false);
    RemoveBlanks(text);
    value = StrToReal(text);
  }
  e.totals[k] += value;
}

bool PreviousIsEscape(const DefinitionField& item) {
  return item.Prev != nullptr && item.Prev->Kind == kSpecialItem &&
         SpecialCodeOf(*item.Prev) == Code(ReportSpecial::EscapeMark);
}

// After a tab or escape mark the spacing has already been laid down, so CloseUp must not turn the
// blank before the item into another tab.
bool PreviousIsTabOrEscape(const DefinitionField& item) {
  if (item.Prev == nullptr || item.Prev->Kind != kSpecialItem) return false;
  const std::uint8_t c = SpecialCodeOf(*item.Prev);
  return c == Code(ReportSpecial::EscapeMark) || c == Code(ReportSpecial::TabMark);
}

// --- pages ------------------------------------------------------------------------------------

void FeedOutPage() {
  const ReportEngineState& e = E();
  // Tagged text has no pages, so neither the line position nor the page number moves.
  if (e.tagged_text) return;
  if (e.page_lines == 0) {
    // Continuous paper: the next page starts on the next line.
    PrintEngine.LinePosition = 1;
    ++PrintEngine.PageNumber;
    return;
  }
  // A file or tape gets no form feed here: the page is filled with empty lines up to PageLength
  // and the counters are then set by hand for the next one.
  if (e.disk_output || e.tape_output) {
    while (PrintEngine.LinePosition <= PrintEngine.PageLength && !LabelRunIsCancelled()) EmitLabelLine("", true);
    PrintEngine.LinePosition = 1;
    PrintEngine.ColumnPosition = 1;
    ++PrintEngine.PageNumber;
  } else {
    FinishPrintout();
  }
}

// Prints the whole totals area, from its first line to the last report line, with whichever values
// are given: a group's difference or the grand totals.
void PrintTotalLines(const TotalValues& values) {
  const ReportEngineState& e = E();
  for (int line = e.totals_line; line <= kReportLines; ++line) OutputReportLine(BuildTotalLine(values, line));
}

// Values without a counterpart in the earlier set are kept whole, as if the earlier one were 0.
TotalValues Difference(const TotalValues& later, const TotalValues& earlier) {
  TotalValues d = later;
  for (std::size_t k = 0; k < d.size() && k < earlier.size(); ++k) d[k] -= earlier[k];
  return d;
}

void ProgressText(int copy, int copies) {
  WriteStringAt(1, 24, 14, 1,
                "Printing Copy " + IntToStrWidth(copy, 4) + " of" + IntToStrWidth(copies, 4) + "  " +
                    std::string(kReportTitle) + "In Progress");
}

// Groups and subtotals at their start: no keys, no snapshots.
void ResetBreakLevels() {
  ReportEngineState& e = E();
  for (std::size_t L = 0; L <= kGroupLevels; ++L) {
    e.group_key[L].clear();
    e.group_previous[L].clear();
    e.subtotal_key[L].clear();
    e.subtotal_previous[L].clear();
    e.start_snapshot[L].reset();
    e.next_snapshot[L].reset();
    e.first_time[L] = true;
    e.pending[L] = false;
  }
}

// The sequence is opened first; when that fails nothing has been touched and RunReport leaves its
// copy loop. Totals go back to 0 here, so grand totals are those of one copy and not of the whole
// run.
bool BeginCopy() {
  ReportEngineState& e = E();
  if (!BeginSequence()) return false;
  ClearReportBand();
  ZeroReportTotals();
  e.copy_printed = 0;
  e.processed = 0;
  e.skipped = 0;
  // Every copy starts its groups and subtotals as the run does, so that
  // every copy prints alike.
  ResetBreakLevels();
  ShowFunctionKeyBar(kPrintingKeyBar);
  ProgressText(e.copy, e.copies);
  if (e.chapter_mode) BeginChapterCopy();
  return true;
}

// The lambda captures nothing because RunSequenceRange takes a plain function pointer; it reaches
// the run's values through E().
void RunCopy(long first, long last) {
  RunSequenceRange(first, last, [](long processed, bool skip) {
    ReportEngineState& e = E();
    e.processed = processed;
    if (e.chapter_mode) ChapterRecordRead(skip);
    else PrintReportRecord(skip);
  });
}

}  // namespace

// Walks the sequence from first to last, both included, and stops early on a cancel or when
// NextRecordInSequence returns true. A first below 1 starts at 1. Skipped records are passed on
// too, so that the progress display counts them.
void RunSequenceRange(long first, long last, void (*print)(long processed, bool skip)) {
  std::uint32_t position = static_cast<std::uint32_t>(std::max(1L, first));
  while (!LabelRunIsCancelled() && static_cast<long>(position) <= last) {
    bool skip = false;
    if (NextRecordInSequence(position, skip)) break;
    // The processed index is the record's position in the sequence.
    const long processed = static_cast<long>(position) - 1;
    ++position;
    // The index passed on counts from 0: the record at position 1 arrives as 0, and
    // PrintReportRecord adds the 1 back for the progress display.
    print(processed, skip);
  }
}

// --- texts shared with the forms engine ---------------------------------------------------------

std::string ListFieldText(const DefinitionField& item, bool chapter_minus, bool cut) {
  // The length of the item's Text is the room the field has on the layout; it sets both the
  // overflow test and the final cut.
  const std::size_t display = item.Text.size();
  DefinitionField scratch = item;
  // The picture's own characters are taken off the length first, since the mask puts them back:
  // Length 12 with a picture width of 2 fetches 10 characters.
  scratch.Length = static_cast<std::uint8_t>(std::max(0, item.Length - ItemReportPictureWidth(item)));
  std::string text = GetFieldText(&scratch, false, false, false);
  bool masked = true;
  if (IsNumericType(item.FieldType)) {
    bool overflow = false;
    // Numbers lose characters from the left, and only blanks may go. With room for 4, \"  1234\"
    // becomes \"1234\", while \"12345\" would lose a digit and is shown as \"####\" instead of a
    // wrong number.
    while (text.size() > display) {
      overflow = overflow || text.front() != ' ';
      text.erase(0, 1);
    }
    if (overflow) {
      text.assign(display, '#');
      // The display mask is not laid over the overflow signs.
      masked = false;
    } else if (chapter_minus) {
      const std::size_t minus = text.find('-');
      if (minus != std::string::npos) text[minus] = static_cast<char>(kChapterMinus);
    }
  }
  const bool zip = item.FieldType == FieldTypeCode(FieldType::ZipCodeField) ||
                   item.FieldType == FieldTypeCode(FieldType::ZipPlus4Field);
  // A leading ':' or '[' marks a code that is shown as it stands: the sign is dropped and the zip
  // mask left off.
  if (zip && !text.empty() && (text[0] == ':' || text[0] == '[')) {
    text.erase(0, 1);
    masked = false;
  }
  if (masked) text = ApplyDisplayMask(item, text);
  if (item.FieldType == FieldTypeCode(FieldType::WalkingSequenceField) && text.size() > 4) text.resize(4);
  if (cut && text.size() > display) text.resize(display);
  return text;
}

namespace {

// Only ever lengthens, so text already on the line is kept. The end must not be negative.
void Lengthen(std::string& line, int end) {
  if (line.size() < static_cast<std::size_t>(end)) line.resize(static_cast<std::size_t>(end), ' ');
}

// Moves a text to close up on what stands before it on the line.
int CloseUp(std::string& line, const DefinitionField& item, const std::string& text, int base, int p, bool tagged) {
  // The text must not be empty; PlaceItemText has returned before this for an empty one.
  const char first = text[0];
  const bool closing = IsClosingCharacter(first);
  // On plain output ordinary text keeps its layout column. Only text after an escape mark, text
  // starting with a closing character, and tagged text move left.
  if (!PreviousIsEscape(item) && !tagged && !closing) return p;
  Lengthen(line, p);
  auto at = [&](int column) { return column >= 1 ? line[static_cast<std::size_t>(column - 1)] : ' '; };
  while (p > base + 1 && at(p - 1) == ' ') --p;
  // The walk stops just behind the last character. With \"Smith\" in columns 1 to 5 and an item
  // laid out at column 20, \",\" goes to column 6 for \"Smith,\" and \"John\" to column 7 for
  // \"Smith John\". At the start of the record's area no blank is added.
  if (!closing && p != base + 1) ++p;
  // The blank just added is taken back after an opening character, so \"(\" followed by \"John\"
  // gives \"(John\".
  if (p - 2 >= 1 && IsOpeningCharacter(at(p - 2)) && at(p - 1) == ' ') --p;
  // In tagged text a gap of two or more columns on the layout becomes one tab. After an item in
  // columns 1 to 10, one laid out at column 12 keeps its blank and one at column 13 gets the tab.
  // Two text items side by side, tab marks and items after a tab or escape mark are left out.
  if (tagged && p - 1 >= 1 && at(p - 1) == ' ' && !PreviousIsTabOrEscape(item) && item.Prev != nullptr &&
      item.Prev->Column + item.Prev->Length + ItemReportPictureWidth(*item.Prev) + 1 < item.Column &&
      !(item.Kind == kSpecialItem && SpecialCodeOf(item) == Code(ReportSpecial::TabMark)) && item.Column > 1 &&
      (item.Kind != kTextItem || item.Prev->Kind != kTextItem)) {
    line[static_cast<std::size_t>(p - 2)] = kTab;
  }
  return p;
}

}  // namespace

void PlaceItemText(std::string& line, const DefinitionField& item, const std::string& text, int base, int width,
                   bool tagged) {
  if (text.empty()) return;
  int p = base + item.Column;
  Lengthen(line, p);
  // Closing up is tried only when the column before is blank; text that already touches its
  // neighbour stays where it is.
  if (p > base + 1 && line[static_cast<std::size_t>(p - 2)] == ' ') p = CloseUp(line, item, text, base, p, tagged);
  // Measured after closing up, so text that moved left gains room. With base 0, width 80 and
  // column 78, three characters fit and the rest is cut, so no item runs past its record's area.
  const int room = base + width - p + 1;
  if (room <= 0) return;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(room));
  Lengthen(line, p - 1 + static_cast<int>(n));
  line.replace(static_cast<std::size_t>(p - 1), n, text.substr(0, n));
}

// --- characters -------------------------------------------------------------------------------

bool IsClosingCharacter(char c) {
  // Tab, chapter control, '+', '-', '/' and the backslash are also opening characters, so they
  // close up on both sides.
  return c == kTab || c == kChapterControl || std::string_view("!\"%)+,-./:;>?\\]}").find(c) != std::string_view::npos;
}

bool IsOpeningCharacter(char c) {
  return c == kTab || c == kChapterControl || std::string_view("#$(+-/<[\\{").find(c) != std::string_view::npos;
}

// An empty line counts as blank. Code 205 is left out of the ranges, so a line holding it is never
// dropped by the callers.
bool IsBlankOrRuleLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == ' ' || c == '+' || c == '|' || c == 127 || (c >= 128 && c <= 204) || (c >= 206 && c <= 218);
  });
}

// --- the unit -----------------------------------------------------------------------------------

void InitReportEngine() {
  // The fields are freed before the state is replaced, because the header that leads to them is
  // lost with it. The item pointers go at the same time.
  FreeScreenFields(ReportEngine.header, 0);
  ReportEngine = ReportEngineState{};
  InitChapterOutput();
}

// Keeps the number of totals, which CollectItems has set to one for each total item.
void ZeroReportTotals() { std::fill(E().totals.begin(), E().totals.end(), 0.0); }

// Lines are cut to margin plus width, so both must be set before the first call. The record count
// goes to 0, so the next record starts at the left margin.
void ClearReportBand() {
  ReportEngineState& e = E();
  for (std::string& line : e.band) line.assign(static_cast<std::size_t>(e.margin + e.width), ' ');
  e.records_in_band = 0;
}

// --- set-up -------------------------------------------------------------------------------------

void PrepareReportDefinition() {
  // Brings the layout's numbers into range and readies the items, band and break levels.
  // tagged_text must be settled before the call, since it decides whether pages break at all.
  ReportEngineState& e = E();
  e.layout = ReadReportLayout(ReportEngine.header);
  const ReportLayout& r = e.layout;
  e.header_lines = std::clamp<int>(r.HeaderLines, 0, kReportLines);
  // The upper limit is kept at 1 or more even when the header takes every line, since clamp needs
  // a limit that is not below its lower one.
  e.body_depth = std::clamp<int>(r.BodyDepth, 1, kReportLines - e.header_lines > 0 ? kReportLines - e.header_lines : 1);
  e.page_lines = std::clamp<int>(r.PageLines, 0, 255);
  // A totals line of 0 or less means the last report line.
  e.totals_line = r.TotalsLine <= 0 ? kReportLines : std::clamp<int>(r.TotalsLine, 1, kReportLines);
  // Only the low byte counts, so 336 gives 80, and a low byte of 0 gives 1.
  e.width = std::clamp<int>(r.Width & 0xFF, 1, kBandLineLength);
  // The width comes first and the margin gets what is left, so the two together never exceed
  // kBandLineLength.
  e.margin = std::clamp<int>(r.LeftMargin, 0, kBandLineLength - e.width);
  // A page length of 0 is continuous paper: bands are never kept from
  // splitting across pages.
  e.no_page_breaks = e.tagged_text || e.page_lines == 0;
  CollectItems();
  ClearReportBand();
  ResetBreakLevels();
  e.totals_present = false;
  e.cancelled = false;
  e.page_break_after_subtotals = false;
}

// Returns false when the operator cancels the destination or it is not open; RunReport then leaves
// before any printer job is started.
bool SetUpReportOutput() {
  ReportEngineState& e = E();
  e.layout = ReadReportLayout(ReportEngine.header);
  const ReportLayout& r = e.layout;
  SetUpDefinitionOutput(r.PrinterNumber);
  // The device flags are read only after SetUpDefinitionOutput has been called for the layout's
  // printer.
  e.disk_output = LabelRun.disk_output;
  e.tape_output = LabelRun.tape_output;
  e.tagged_text = false;
  e.chapter_mode = false;
  if (e.disk_output) {
    AskOutputDestination();
    if (RunFlags.RunCancelled || !Destination.DestinationOpen) return false;
    // The name is compared in upper case and \".VP\" may stand anywhere in it. Chapter mode needs
    // this and a ChapterOutput other than 0 in the directory header.
    e.tagged_text = UpperCase(Destination.DestinationName).find(".VP") != std::string::npos;
    e.chapter_mode = e.tagged_text && ListDirectory.DirHeader.ChapterOutput != 0;
  }
  PrintEngine.PrinterOutputOff = e.tape_output;
  PrepareReportDefinition();
  PrintEngine.LinePosition = 1;
  ResetChapterEstimate();
  return true;
}

void SendPrintStyle() {
  if (E().disk_output) return;
  SendDefinitionPrintStyle(E().layout);
}

void StartReportPrinter() {
  ReportEngineState& e = E();
  const ReportLayout& r = e.layout;
  LabelRun.lines = e.body_depth;
  // Continuous paper has a length of 0 in the layout, so the job is opened with 255 lines; the
  // bottom margin below then has a valid range.
  const int page_length = e.page_lines > 0 ? e.page_lines : 255;
  const int line_width =
      r.CharsPerInch == 12 ? kBandLineLength : std::max<int>(PrinterTable.CurrentDevice.MaxLineLength, 1);
  // A job already open on this slot is carried on with; another slot, or one without a job, opens
  // a new one.
  if (!SlotJobMarked(r.PrinterNumber) || PrintEngine.JobSlot != r.PrinterNumber) {
    OpenPrintJobSized(r.PrinterNumber, page_length, std::min(e.margin + e.width, line_width), r.TopMarginLines,
                      std::clamp<int>(r.BottomMarginLines, 0, page_length - 1), false);
  }
  PrintEngine.PageNumber = 1;
  SendPrintStyle();
}

// Lays the header items into the title lines by column, then prints them for the first page. Later
// pages reprint the same lines through StartReportPage.
void BuildPageHeader() {
  ReportEngineState& e = E();
  PrintEngine.TitleLineCount = std::min(e.header_lines, kTitleLineCount);
  for (int i = 0; i < kTitleLineCount; ++i) {
    PrintEngine.TitleLines[static_cast<std::size_t>(i)] = Blanks(e.margin + e.width);
  }
  PrintEngine.PageNumberAt = {};
  PrintEngine.DateAt = {};
  PrintEngine.TimeAt = {};
  const bool first_is_header = !e.items.empty() && ItemInHeader(*e.items.front());
  for (DefinitionField* node : e.items) {
    // The header items must stand at the front of the ring; the first item outside the header ends
    // the walk.
    if (!ItemInHeader(*node)) break;
    const int row = node->Row;
    const int column = e.margin + node->Column;
    std::string text;
    if (node->Kind == kSpecialItem) {
      switch (static_cast<ReportSpecial>(SpecialCodeOf(*node))) {
        case ReportSpecial::TabMark:
        case ReportSpecial::EscapeMark: text = " "; break;
        case ReportSpecial::DateMark: PrintEngine.DateAt = {column, row}; break;
        case ReportSpecial::TagLine: if (e.tagged_text) text = node->Text; break;
        case ReportSpecial::FileNameMark: text = ListFileName(); break;
        case ReportSpecial::ListDescription: text = ListDirectory.CurrentEntry.Description.Text(); break;
        case ReportSpecial::PageNumber:
          text = "Page     ";
          // The number starts behind the five characters of \"Page \". Like the date and time,
          // only its place is kept here.
          PrintEngine.PageNumberAt = {column + 5, row};
          break;
        case ReportSpecial::TimeMark: PrintEngine.TimeAt = {column, row}; break;
        default: break;
      }
    } else {
      text = node->Text;
    }
    // Items outside the title rows or columns are dropped, and longer texts are cut at the right
    // edge.
    if (text.empty() || row < 1 || row > kTitleLineCount) continue;
    std::string& line = PrintEngine.TitleLines[static_cast<std::size_t>(row - 1)];
    if (column < 1 || column > static_cast<int>(line.size())) continue;
    const std::size_t n = std::min(text.size(), line.size() - static_cast<std::size_t>(column - 1));
    line.replace(static_cast<std::size_t>(column - 1), n, text.substr(0, n));
  }
  if (!first_is_header) PrintEngine.TitleLineCount = 0;
  // Trimmed only now, since the texts above are placed by column and need lines of full width.
  for (std::string& line : PrintEngine.TitleLines) TrimBlanks(line);
  if (!e.tagged_text) PrintPageHeader();
}

// --- pages ----------------------------------------------------------------------------------------

bool ReportLinesFit(int lines) {
  const ReportEngineState& e = E();
  if (e.no_page_breaks) return true;
  return PrintEngine.LinePosition - 1 + lines <= PrintEngine.LastBodyLine;
}

void StartReportPage() {
  if (E().tagged_text) return;
  FeedOutPage();
  PrintPageHeader();
}

// --- one record ---------------------------------------------------------------------------------

void FormatReportRecord() {
  ReportEngineState& e = E();
  // A further record in the same band would start one width to the right; as PrintSubtotals clears
  // the band after each record, records normally start at the margin.
  const int base = e.margin + e.width * e.records_in_band;
  ++e.records_in_band;
  int group_level = 1;
  int subtotal_level = 1;
  std::size_t total_index = 0;
  for (DefinitionField* node : e.items) {
    const DefinitionField& item = *node;
    std::string text;
    switch (item.Kind) {
      case kInputItem: text = ListFieldText(item, e.chapter_mode, true); break;
      case kSpecialItem: text = SpecialText(item, base, group_level, subtotal_level); break;
      // Total items place nothing in the band. The index runs on for each of them, so it stays in
      // step with total_items.
      case kTotalItem: Accumulate(total_index++); continue;
      default:
        text = item.Text;
        for (char& c : text) {
          if (c == kTabMarkChar) c = e.tagged_text ? kTab : ' ';
        }
        break;
    }
    // Passes 0 because PlaceItemText lengthens the line itself.
    PlaceItemText(BandLine(item.Row, 0), item, text, base, e.width, e.tagged_text);
  }
}

void PrintReportRecord(bool skipped) {
  ReportEngineState& e = E();
  if (skipped) {
    ++e.skipped;
  } else {
    // A count of 0 prints nothing. Every repeat is formatted again and so also adds to the totals
    // again.
    const long repeats = RepeatCountForRecord();
    for (long k = 0; k < repeats && !LabelRunIsCancelled(); ++k) {
      if (e.chapter_mode) FormatChapterRecord();
      else FormatReportRecord();
      PrintSubtotals();
      ++e.printed;
      ++e.copy_printed;
      (void)CheckPauseKey("Report");
    }
    // A cancelled record leaves nothing behind in the band that a later flush could print.
    if (LabelRunIsCancelled()) ClearReportBand();
  }
  if (!LabelRunIsCancelled()) {
    // Progress runs over all copies: in copy 2 of 2 with 100 records, index 4 shows 100 + 4 + 1 =
    // 105 of 200.
    UpdateProgress((e.copy - 1) * e.last_record + e.processed + 1, e.skipped, static_cast<long>(e.copies) * e.last_record);
  }
}

// --- the band to the device -------------------------------------------------------------------------

void PrintSubtotals() {
  // Pending subtotals go out before the band, because they belong to the group that ended just
  // before the record now in it.
  ReportEngineState& e = E();
  const int total_lines = kReportLines - e.totals_line;
  const bool any_pending = std::any_of(e.pending.begin(), e.pending.end(), [](bool p) { return p; });
  if (any_pending) {
    if (!ReportLinesFit(total_lines)) StartReportPage();
    // Deepest level first, so inner subtotals stand above the outer one that includes them.
    for (int l = kGroupLevels; l >= 1; --l) {
      const std::size_t L = static_cast<std::size_t>(l);
      if (!ReportLinesFit(total_lines)) StartReportPage();
      if (!e.pending[L]) continue;
      const TotalValues next = e.next_snapshot[L].value_or(e.totals);
      const TotalValues start = e.start_snapshot[L].value_or(TotalValues(e.totals.size(), 0.0));
      PrintTotalLines(Difference(next, start));
      e.pending[L] = false;
      // The end of this group is the start of the next; without this step the next subtotal would
      // include this group again.
      e.start_snapshot[L] = next;
    }
    if (e.page_break_after_subtotals) StartReportPage();
  }
  if (e.chapter_mode) ChapterBandFlush();
  // The whole body must fit or a new page is started, so a record is not split over two pages.
  if (!e.chapter_mode && !ReportLinesFit(e.body_depth)) StartReportPage();
  const int first = e.header_lines + 1;
  for (int j = first; j < first + e.body_depth && j <= kReportLines; ++j) {
    std::string line = e.band[static_cast<std::size_t>(j)];
    const std::size_t blank_mark = line.find(kLineMarkBlank);
    if (blank_mark != std::string::npos) {
      line.erase(blank_mark, 1);
      while (PrintEngine.LinePosition < j - e.header_lines && !LabelRunIsCancelled()) EmitLabelLine("", true);
    }
    for (std::size_t at = line.find(kChapterControl); at != std::string::npos; at = line.find(kChapterControl, at)) {
      line.erase(at, 1);
      if (e.tagged_text) {
        line.insert(at, kParagraphEnd);
        // Moves past the inserted paragraph end so that the search goes on behind it.
        at += kParagraphEnd.size();
      }
    }
    TrimBlanks(line);
    // A tag that ends in '=' has no value after it, so the line is emptied.
    if (e.tagged_text && line.size() >= 1 && line.front() == '@' && line.back() == '=') line.clear();
    OutputReportLine(line);
  }
  for (int k = 0; k < e.layout.BlankLinesAfter && !LabelRunIsCancelled(); ++k) EmitLabelLine("", true);
  ClearReportBand();
}

// Takes its own copy of the line because the marks are cut out of it. The skip mark is looked for
// only in the last place, so callers pass lines already trimmed.
void OutputReportLine(std::string line) {
  ReportEngineState& e = E();
  const std::size_t overprint = line.find(kOverprint);
  if (overprint != std::string::npos) {
    line.erase(overprint, 1);
    TrimBlanks(line);
    if (IsBlankOrRuleLine(line)) return;
    // Trimming may have shortened the line; it is filled up again to where the mark stood. The
    // carriage return without a new line lets the next line print over this one.
    if (line.size() < overprint) line.resize(overprint, ' ');
    EmitLabelLine(line + "\r", false);
    return;
  }
  if (!line.empty() && line.back() == kLineMarkSkip) {
    line.pop_back();
    TrimBlanks(line);
    if (IsBlankOrRuleLine(line)) return;
  }
  if (e.chapter_mode) {
    WriteChapterLine(line);
    return;
  }
  // Such a line carries its own ending, so no further line end is asked for.
  if (line.ends_with(kParagraphEnd) || line.ends_with("<R>")) {
    EmitLabelLine(line, false);
    return;
  }
  EmitLabelLine(line, true);
}

// --- totals -----------------------------------------------------------------------------------------

std::string BuildTotalLine(const TotalValues& values, int line_number) {
  // Count and sum are remembered as the items of the line are passed, so an average uses the last
  // ones before it in ring order.
  const ReportEngineState& e = E();
  std::string line = Blanks(e.margin + e.width);
  double count = 0;
  double sum = 0;
  std::uint8_t sum_format = kWholeNumberTotal;
  for (std::size_t k = 0; k < e.total_items.size(); ++k) {
    DefinitionField& item = *e.total_items[k];
    if (item.Row != line_number) continue;
    const double value = k < values.size() ? values[k] : 0.0;
    std::string text;
    if (item.Mask < kAccumulatorMask) {
      text = item.Text;
    } else if (item.Mask == kTotalCountMask) {
      count = value;
      text = FormatTotalValue(ItemTotalFormat(item), item.Length, value);
    } else if (item.Mask == kTotalSumMask) {
      sum = value;
      sum_format = ItemTotalFormat(item);
      text = FormatTotalValue(sum_format, ItemTotalWidth(item), value);
    } else {
      // An average takes the format of the sum to its left; without one, a
      // whole number.
      const double average = count > 0 ? sum / count : 0.0;
      // The sum's format is also written back into the average item of the definition in memory.
      item.KindFields[1] = sum_format;
      text = FormatTotalValue(sum_format, item.Length, average);
    }
    const int column = e.margin + item.Column;
    if (text.empty() || column < 1 || column > static_cast<int>(line.size())) continue;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(e.margin + e.width - column + 1));
    line.replace(static_cast<std::size_t>(column - 1), n, text.substr(0, n));
  }
  TrimBlanks(line);
  return line;
}

std::string FormatTotalValue(std::uint8_t format, int width, double value) {
  // The width is held to 1 to 63, the length of the grouped mask, so the cuts below stay inside
  // it.
  const int L = std::clamp(width, 1, static_cast<int>(kGroupedMask.size()));
  std::string mask;
  switch (format) {
    case kWholeNumberTotal: mask.assign(static_cast<std::size_t>(L), '#'); break;
    case kZeroPaddedTotal: mask = "@" + std::string(static_cast<std::size_t>(L - 1), '#'); break;
    case kMoneyTotal: {
      const std::string text = std::string(kGroupedMask) + ".##";
      // The sign and currency mark take two places: width 12 leaves ten characters, giving
      // \"-$###,###.##\".
      mask = "-$" + text.substr(text.size() - static_cast<std::size_t>(std::max(0, L - 2)));
      break;
    }
    case kNoDecimalsTotal: case kOneDecimalTotal: case kTwoDecimalsTotal: case kThreeDecimalsTotal: {
      // The format number less 3 is the length of the fraction part, its point included. Width 10
      // with a three-character fraction keeps seven characters of the grouped mask and gives
      // \"###,###.##\".
      const int keep = std::clamp(L - format + 3, 0, static_cast<int>(kGroupedMask.size()));
      mask = std::string(kGroupedMask.substr(kGroupedMask.size() - static_cast<std::size_t>(keep))) +
             std::string(std::string_view(".###").substr(0, static_cast<std::size_t>(format - 3)));
      // The point left at the end of the result is taken off below, so one more mark makes up for
      // it.
      if (format == kNoDecimalsTotal) mask.insert(0, "#");
      break;
    }
    default: {
      // Other formats write as many decimals as the width and cut the text from the right: 2.5 at
      // width 6 gives \"2.5000\".
      std::string text = fmt::format("{:.{}f}", value, L);
      if (text.size() > static_cast<std::size_t>(L)) text.resize(static_cast<std::size_t>(L));
      return text;
    }
  }
  // A cut of eight characters gives \",###,###\"; the leading comma becomes a digit place.
  if (!mask.empty() && mask[0] == ',') mask[0] = '#';
  std::string text = FormatByMask(mask, value);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// Closes the last group of each level, which no further key change will end, then prints the
// totals of the whole copy.
void PrintGrandTotals() {
  ReportEngineState& e = E();
  if (!ReportLinesFit(kReportLines - e.totals_line)) StartReportPage();
  for (int l = kGroupLevels; l >= 1; --l) {
    const std::size_t L = static_cast<std::size_t>(l);
    if (!ReportLinesFit(kReportLines + 1 - e.totals_line)) StartReportPage();
    // Set only once a level has changed its key in this copy. A level with a single group prints
    // no subtotal, as it would repeat the grand total.
    if (e.next_snapshot[L].has_value()) {
      const TotalValues start = e.start_snapshot[L].value_or(TotalValues(e.totals.size(), 0.0));
      PrintTotalLines(Difference(e.totals, start));
      e.pending[L] = false;
    }
    e.start_snapshot[L].reset();
    e.next_snapshot[L].reset();
  }
  ClearReportBand();
  e.records_in_band = 1;
  PrintTotalLines(e.totals);
}

// --- the run --------------------------------------------------------------------------------------

void RunReport(long first, long last, int copies) {
  ReportEngineState& e = E();
  // The cancel flags are cleared first; one left from an earlier run would end this one before its
  // first record.
  RunFlags.RunCancelled = false;
  PrintEngine.LabelRunCancelled = false;
  PrintEngine.PrintCancelled = false;
  // An open data file gives the count of live records; otherwise the count in the directory entry
  // is used.
  const bool no_records = ListDatabase.ListDataFile.Open ? LiveRecordCount(ListDatabase.ListDataFile) == 0 : ListDirectory.CurrentEntry.RecordCount.Value() == 0;
  if (no_records) {
    ShowMessage(kEmptyListMessage);
    return;
  }
  if (!SetUpReportOutput()) return;
  StartReportPrinter();
  if (LabelRunIsCancelled()) return;
  BuildPageHeader();
  e.copies = std::clamp(copies, 1, kMostCopies);
  // A negative end becomes 0, which keeps the progress total from going negative.
  e.last_record = std::max(0L, last);
  e.printed = 0;
  Progress.ProgressWithRepeats = LabelRun.repeat_field != nullptr || LabelRun.repeat_count > 1;
  OpenProgress(kReportTitle, static_cast<long>(e.copies) * e.last_record);
  for (int copy = 1; copy <= e.copies && !LabelRunIsCancelled(); ++copy) {
    e.copy = copy;
    if (copy > 1 && !e.tagged_text) StartReportPage();
    // No EndSequence is due here, since the sequence was never begun.
    if (!BeginCopy()) break;
    RunCopy(first, last);
    if (LabelRunIsCancelled()) {
      ClearReportBand();
      ShowProgressResult("Report Run Cancelled");
    } else {
      if (e.chapter_mode) FinishChapterCopy();
      // Prints what is still in the band; after ordinary records it is already empty.
      if (e.records_in_band > 0) PrintSubtotals();
      if (copy == e.copies) ShowProgressResult("Report Run Complete");
    }
    if (e.totals_present) {
      // Totals print for a cancelled copy too. The flag is put back afterwards, so the loop still
      // ends and no further copy starts.
      const bool cancelled = RunFlags.RunCancelled;
      RunFlags.RunCancelled = false;  // the grand totals of the copy still print
      PrintGrandTotals();
      RunFlags.RunCancelled = cancelled;
    }
    if (!e.tagged_text && !e.tape_output && !e.disk_output) FinishPrintout();
    EndSequence();
  }
  Progress.ProgressWithRepeats = false;
  if (e.tape_output && LabelUnit.LabelRunHooks.FinishTapeOutput != nullptr) LabelUnit.LabelRunHooks.FinishTapeOutput();
  (void)WriteHeldRows();
  // Comes after WriteHeldRows, so that rows still held are written while the destination is open.
  CloseOutputDestination();
  PrintEngine.PrinterOutputOff = false;
  // Counts every printed repeat in all copies, not the records read.
  CountStatusRun(e.printed);
  EndLabelPrinter();
}
