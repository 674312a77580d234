// The label print run engine.
#include "common/output/labelrun.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

#include "common/listdata/datafile.h"
#include "common/listdata/destination.h"
#include "common/listdata/directory.h"
#include "common/listdata/fieldtext.h"
#include "common/listdata/fields.h"
#include "common/listdata/cleanup.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/postalfields.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/listdata/sequence.h"
#include "common/listdata/statusfile.h"
#include "common/output/barcode.h"
#include "common/output/devicenames.h"
#include "common/output/fieldchanges.h"
#include "common/output/lineitem.h"
#include "common/output/presortlabels.h"
#include "common/output/repeatchoice.h"
#include "common/output/tapeoutput.h"
#include "common/output/textdestination.h"
#include "common/screen/config.h"
#include "common/screen/dosservices.h"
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

namespace {

// Control characters of the printer's control letters (a = 1 ... z = 26).
constexpr char Control(char letter) { return static_cast<char>(letter - 'A' + 1); }

// A first character that needs no blank before it, and characters that an
// item attaches to.
constexpr std::string_view kNoBlankBefore = "\x10\"#)+,-./:;\\]}\xB0";
constexpr std::string_view kAttachAfter = "\x10#(+-/[\\{\xB0";

// A character set as a table of 256 marks: looked up for every item placed.
using CharacterSet = std::array<bool, 256>;
// The index goes through unsigned char because the characters above 127, such as \xB0, are
// negative where char is signed and would index before the table. InSet converts the same way, so
// both sides agree.
constexpr CharacterSet MakeCharacterSet(std::string_view characters) {
  CharacterSet set{};
  for (char c : characters) set[static_cast<unsigned char>(c)] = true;
  return set;
}
constexpr CharacterSet kNoBlankBeforeSet = MakeCharacterSet(kNoBlankBefore);
constexpr CharacterSet kAttachAfterSet = MakeCharacterSet(kAttachAfter);

bool InSet(const CharacterSet& set, char c) { return set[static_cast<unsigned char>(c)]; }

// Row lines are counted from 1, and each keeps its length in cell 0 with the text from cell 1 on,
// so a column number is also the index. Nothing is checked here: the caller keeps n within 1 to
// kMaxLabelLines, and InitLabelRun must have sized the buffer.
LayoutLine& RowLine(int n) { return Buffers.LabelRowLines[static_cast<std::size_t>(n - 1)]; }

// A row or column outside the line reads as a blank. The placing code relies on this when it looks
// one or two cells left of an item without testing for the edge first.
char CellAt(int n, int column) {
  if (n < 1 || n > kMaxLabelLines || column < 1 || column > kLabelLineChars) return ' ';
  const LayoutLine& line = RowLine(n);
  return column <= line[0] ? static_cast<char>(line[static_cast<std::size_t>(column)]) : ' ';
}

bool BlankAt(int n, int column) { return CellAt(n, column) == ' '; }

// Blanks the cells from one column to another, both included, after cutting the range to the line
// width. The length in cell 0 stays as it is, so the blanked cells still belong to the line.
void BlankCells(int n, int from, int to) {
  LabelRunState& run = LabelRun;
  if (n < 1 || n > kMaxLabelLines) return;
  from = std::max(1, from);
  to = std::min(to, std::min(run.line_width, kLabelLineChars));
  LayoutLine& line = RowLine(n);
  for (int c = from; c <= to; ++c) line[static_cast<std::size_t>(c)] = ' ';
}

// Copies and blank fills of a few bytes as fixed-size moves (overlapping
// at the end): the string instructions a copy of unknown length would be
// given cost more than the copy of a field's few bytes.
void CopyBytes(std::uint8_t* to, const char* from, std::size_t n) {
  // With 20 bytes the loop moves bytes 0 to 15 and the closing move takes bytes 4 to 19, so 12
  // bytes are written twice with the same values. With exactly 16 the loop does not run. The
  // overlap needs the source and the target to be separate memory.
  if (n >= 16) {
    for (std::size_t k = 0; k + 16 < n; k += 16) std::memcpy(to + k, from + k, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (std::size_t k = 0; k < n; ++k) to[k] = static_cast<std::uint8_t>(from[k]);
  }
}
constexpr std::array<char, 16> kSixteenBlanks = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                                 ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
// Below 16 the count fits in the table of blanks, so CopyBytes never reads past its end. From 16
// on the same overlapping closing move is used as in CopyBytes.
void FillBlanks(std::uint8_t* to, std::size_t n) {
  if (n >= 16) {
    for (std::size_t k = 0; k + 16 < n; k += 16) std::memcpy(to + k, kSixteenBlanks.data(), 16);
    std::memcpy(to + n - 16, kSixteenBlanks.data(), 16);
  } else {
    CopyBytes(to, kSixteenBlanks.data(), n);
  }
}

// Writes the text at column c (from 1) of a row line, cut at the line
// width; the line's length grows to cover it.
void PutRowCells(LayoutLine& line, int column, std::string_view text) {
  const int limit = std::min(LabelRun.line_width, kLabelLineChars);
  if (column < 1 || column > limit) return;
  // Counts the cells left up to and including the limit. With a limit of 40 and a start in column
  // 38, three characters fit, in columns 38, 39 and 40, and the rest of the text is dropped.
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(limit - column + 1));
  if (count == 0) return;
  CopyBytes(line.data() + column, text.data(), count);
  const int last = column + static_cast<int>(count) - 1;
  if (last > line[0]) line[0] = static_cast<std::uint8_t>(last);
}

// The items form a closed ring whose last item points back to the first. Returning null there
// gives the placing code an end to test for, so it does not take the label's first item for the
// neighbour of its last. PreviousItem does the same at the other end.
DefinitionField* NextItem(DefinitionField* item) {
  DefinitionField* next = item->Next;
  return next == LabelUnit.ActiveLabelHeader.FieldRing ? nullptr : next;
}
DefinitionField* PreviousItem(DefinitionField* item) {
  return item == LabelUnit.ActiveLabelHeader.FieldRing ? nullptr : item->Prev;
}

FieldType TypeOf(const DefinitionField& item) { return FieldTypeFromCode(item.FieldType); }

// --- the checks between labels -------------------------------------------------------------
// The pause key check and the progress window cost more than a label on a
// disk file. They run for the first label of a run, then after
// kCallsPerCheck labels or kCheckInterval, whichever comes first: a fast
// run spends little on them and a slow device still answers F10 at once.
using CheckClock = std::chrono::steady_clock;
constexpr long kCallsPerClockLook = 8;
constexpr auto kCheckInterval = std::chrono::milliseconds(50);

// Counts the call and tells whether the check is to run now. The clock is read only on calls whose
// count is a multiple of 8, so the calls between them cost an increment and a remainder. When a
// check is due, both the count and the time start over, so an early check on a slow device also
// delays the next one by count. Each kind of check keeps its own pace record, so one does not use
// up the other's turn.
bool CheckIsDue(LabelCheckPace& pace) {
  ++pace.calls;
  if (pace.calls < kCallsPerCheck &&
      (pace.calls % kCallsPerClockLook != 0 || CheckClock::now() - pace.last < kCheckInterval)) {
    return false;
  }
  pace.calls = 0;
  pace.last = CheckClock::now();
  return true;
}

void PauseCheck() {
  if (CheckIsDue(LabelRun.pause_pace)) (void)CheckPauseKey("Label");
}

// The progress window's counts; `force` shows them now.
void ShowRunProgress(bool force) {
  const LabelRunState& run = LabelRun;
  // Remembers that the window was passed over. The end of a copy looks at this flag and forces one
  // last update, as the final records would otherwise be missing from the counts shown.
  LabelRun.progress_behind = !force && !CheckIsDue(LabelRun.progress_pace);
  if (LabelRun.progress_behind) return;
  // Finished copies count in full: with 100 labels per copy, the 20th record of copy 3 shows as
  // 220.
  UpdateProgress(run.labels_per_copy * (run.copy - 1) + run.records_done, run.pieces_skipped, Progress.ProgressTotal);
}

// --- the record source --------------------------------------------------------------------------

bool BeginRecords() {
  return LabelUnit.LabelRunHooks.BeginRecords != nullptr ? LabelUnit.LabelRunHooks.BeginRecords() : BeginSequence();
}
// Returns true when there are no more records, which ends the loop in RunPlainCopy. A record to be
// passed over is reported through skip instead, with a result of false. An installed hook replaces
// the built-in sequence; the three record functions choose separately, so a set of hooks has to be
// installed together to work on one source.
bool NextRecord(std::uint32_t position, bool& skip) {
  return LabelUnit.LabelRunHooks.NextRecord != nullptr ? LabelUnit.LabelRunHooks.NextRecord(position, skip)
                                                       : NextRecordInSequence(position, skip);
}
void EndRecords() {
  if (LabelUnit.LabelRunHooks.EndRecords != nullptr) LabelUnit.LabelRunHooks.EndRecords();
  else EndSequence();
}

// --- item texts ---------------------------------------------------------------------------------

std::string_view ListFieldText(DefinitionField& item, std::string& buffer) {
  // The view may point into buffer or at text held elsewhere, so the result is good only while
  // both stay unchanged. That is why the text is copied into buffer before the mask is put in, and
  // only when it is not there already.
  std::string_view text = FieldTextView(&item, true, buffer);
  const FieldType type = TypeOf(item);
  // A leading ':' or '[' of a ZIP code is a mark and not part of the printed code. When one is
  // found the display mask is not applied either, because the two cases exclude each other.
  if ((type == FieldType::ZipCodeField || type == FieldType::ZipPlus4Field) && !text.empty() &&
      (text[0] == ':' || text[0] == '[')) {
    text.remove_prefix(1);
  } else if (item.Mask != 0) {
    if (text.data() != buffer.data()) buffer.assign(text);
    InsertDisplayMask(item, buffer);
    text = buffer;
  }
  if (type == FieldType::WalkingSequenceField && text.size() > 4) text = text.substr(0, 4);
  // The clean-up acts on the field's text only, never on the control
  // characters the engine puts into the line.
  if (Cleanup.Wanted) {
    // The text is copied into a string of its own before the result is assigned, since it may be a
    // view of the very buffer that receives the result.
    buffer = CleanFieldText(std::string(text), item.FieldType);
    text = buffer;
  }
  return text;
}

// Each call uses up one number, so a label with two sequence items prints two successive numbers.
// At a width of 7, the number 42 prints as 0000042 with zeros and as five blanks and 42 without. A
// counter below zero prints as 0.
std::string SequenceText(bool zeros) {
  std::string digits = std::to_string(std::max(0L, LabelUnit.LabelSequenceCounter));
  ++LabelUnit.LabelSequenceCounter;
  LabelUnit.SequencePrinted = true;
  // A number of more than 7 digits prints whole rather than cut.
  if (digits.size() >= kSequenceNextLength) return digits;
  return PadLeft(digits, static_cast<int>(kSequenceNextLength), zeros ? '0' : ' ');
}

// Puts the marker character in front of the ZIP text. FlushLabelRow later finds that marker in the
// finished line and hands the line to the barcode drawing, so the marker is what ties the two
// steps together. Delivery point digits are added only to a full ten-character ZIP+4.
void ZipMarkText(bool with_dp, std::string& text) {
  ZipCodeTextInto(10, LabelRun.zip_text);
  text.assign(1, kBarcodeMarker);
  text += LabelRun.zip_text;
  if (with_dp && LabelRun.zip_text.size() == 10) text += DeliveryPointDigits();
}

void SpecialItemOutput(DefinitionField& item, LabelItemOutput& out) {
  LabelRunState& run = LabelRun;
  const std::uint8_t code = ItemSpecialCode(item);
  // In a presort run the presort code gets the item first, and only the items it does not take
  // fall through to the switch. Codes without a case, and cases that find nothing to print, leave
  // the buffer as it was handed in.
  if (run.presort.presort_run && FillPresortSpecial(item, out.buffer, out.fixed)) {
    return;
  }
  switch (code) {
    case kZipPlus4Hyphen:
    case kZipPlus4Text: {
      // The text code drops the hyphen and the hyphen code keeps it. A 'C' at the end of the
      // item's definition adds the check digit, which ZipCheckDigit works out past any hyphen; for
      // a ZIP of unsuitable length the added character is a blank.
      out.buffer = ZipPlus4WithDp(code == kZipPlus4Text);
      if (!item.Text.empty() && item.Text.back() == 'C') out.buffer += ZipCheckDigit(out.buffer);
      run.last_zip_plus4_text = out.buffer;
      break;
    }
    case kFileNameMark:
      out.buffer = std::string(1, ListDirectory.CurrentEntry.GroupChar) + ListDirectory.CurrentEntry.ListName.Text();
      break;
    case kZoneMark: {
      const std::string zip = ZipCodeText(3);
      // The first three characters of the ZIP choose the zone. The range test before the table is
      // read keeps the index within the thousand prefixes, 0 to 999.
      const int prefix = static_cast<int>(StrToLong(zip));
      if (LabelUnit.LabelRunHooks.ZoneDigit != nullptr) {
        out.buffer = LabelUnit.LabelRunHooks.ZoneDigit(prefix);
      } else if (PresortPrint.PresortTables.ZonesPresent && prefix >= 0 && prefix <= 999) {
        // The zone table of a Second Class run: a byte that is no zone digit prints nothing.
        const int zone = PresortPrint.PresortTables.ZoneByPrefix[static_cast<std::size_t>(prefix)];
        if (zone >= 1 && zone <= 9) out.buffer = std::string(1, static_cast<char>('0' + zone));
      }
      run.last_zone_text = out.buffer;
      break;
    }
    case kRecordNumber: out.buffer = "[" + std::to_string(ListDatabase.CurrentRecordNumber) + "]"; break;
    case kBlankMark: out.buffer = " "; break;
    case kDeliveryPointCode: {
      const int method = PrinterTable.CurrentDevice.BarcodeMethod;
      if (method >= 12 && method != 13) {
        out.pinned = true;
        // This call also leaves the raw ZIP text in LabelRun.zip_text, which the next line
        // examines. The two must stay in this order, or the test for a leading ':' or '[' would
        // look at the ZIP of an earlier item or label.
        const std::string text = ZipPlus4WithDp(false);
        const bool plain = LabelRun.zip_text.empty() || (LabelRun.zip_text[0] != ':' && LabelRun.zip_text[0] != '[');
        if (plain && (text.size() == 5 || text.size() == 10 || text.size() == 12)) out.buffer = text;
      }
      break;
    }
    case kBarcodeMark:
    case kBarcodeRouteMark:
      ZipMarkText(code == kBarcodeRouteMark, out.buffer);
      // A pinned item is put on its defined row whatever was squeezed above it, so the bars keep a
      // constant height on the label.
      out.pinned = true;
      run.row_has_barcode = true;
      break;
    case kLabelSequence: out.buffer = SequenceText(false); break;
    case kLabelSequenceZeros: out.buffer = SequenceText(true); break;
    case kZipPlus4DpMark: out.buffer = ZipPlus4WithDp(true); break;
    default: break;
  }
}

// Carries the closing-up state from one item to the next within a single label. FormatLabel starts
// each label with a fresh one and switches closing up on again at the first item whose row differs
// from off_row, so switching it off lasts for the rest of that row at most.
struct CompactState {
  bool on = true;
  int off_row = -1;       // the row where it was last switched off
  int pinned_column = 0;  // 0 none
  int pinned_row = 0;
};

// Turns a constant's text into what goes into the line and takes out the control characters on the
// way. These change the state for this item and for the later items of the row. The order of items
// in the ring therefore matters: a pin or toggle has no effect on items already placed.
void ConstantOutput(const DefinitionField& item, int s, CompactState& compact, LabelItemOutput& out) {
  LabelRunState& run = LabelRun;
  std::string_view text = item.Text;
  if (text.substr(0, 2) == "{K") {
    // Sent to the printer at once, and not a second time with the line.
    if (!run.disk_output && !run.tape_output && !run.fixed_length) PrintText("{K");
    text.remove_prefix(2);
  }
  // The character counts only when it is the constant's whole text. Line-feed mode then stays on
  // for the labels that follow, until RunLabelPrinting resets it at the start of the next run.
  if (text.size() == 1 && text[0] == kLineFeedModeChar) {
    run.line_feed_mode = true;
    out.buffer.assign(1, '\x12');
    return;
  }
  std::string& result = out.buffer;
  for (char c : text) {
    if (c == kPinRowChar) {
      out.pinned = true;
    } else if (c == kCompactToggleChar) {
      compact.on = !compact.on;
      compact.off_row = item.Row;
    } else if (c == kPinColumnChar) {
      // The pin takes up one cell in the line, a blank or the Jetstream's own character. The
      // pinned column is that of the item itself, wherever in its text the pin stands, and
      // CloseUpItem lets no later item of the row move left past it.
      result += run.jetstream_output ? '\x1F' : ' ';
      compact.on = false;
      compact.off_row = item.Row;
      compact.pinned_column = s + item.Column;
      compact.pinned_row = item.Row;
    } else {
      result += c;
    }
  }
}

// --- placing an item ------------------------------------------------------------------------------

int DefinedLength(const DefinitionField& item) { return static_cast<int>(item.Text.size()); }

// The column after the last cell of columns from to `to` that is not a
// blank, or `from` when all are: the blanks are passed eight at a time.
int EndOfText(const LayoutLine& cells, int from, int to) {
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020ULL;
  int end = to + 1;
  if constexpr (std::endian::native == std::endian::little) {
    while (end - from >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, cells.data() + end - 8, 8);
      const std::uint64_t differing = word ^ kEightBlanks;
      // The last cell that is not a blank is the word's highest such byte.
      if (differing != 0) return end - std::countl_zero(differing) / 8;
      end -= 8;
    }
  }
  while (end > from && cells[static_cast<std::size_t>(end - 1)] == ' ') --end;
  return end;
}

// The column an item reaches moving left while the cell before it is blank
// and the cell is right of `lower`: the line's cells read in place.
int MoveLeftOverBlanks(int line, int c, int lower) {
  if (line < 1 || line > kMaxLabelLines) return std::min(c, lower + 1);
  const LayoutLine& cells = RowLine(line);
  // Cells past the line's length and past its room are blank.
  if (c - 1 <= lower) return c;
  // The last cell with text in columns lower + 1 to c - 1 (cells past the
  // line's length are blank); the item stops right of it.
  const int from = std::max(lower + 1, 1);
  const int to = std::min({c - 1, static_cast<int>(cells[0]), kLabelLineChars});
  if (to < from) return lower + 1;
  // With lower at 1, an item in column 20 and text ending in column 11, the result is 12, directly
  // against the text; SettleItemColumn adds the blank between them. When the whole stretch is
  // blank the item goes to lower + 1.
  const int end = EndOfText(cells, from, to);
  return end == from ? lower + 1 : end;
}

// Decides whether an item may slide left, and how far. It returns the column unchanged for items
// that must hold their place: those behind a wide gap in the layout, those at or before a pinned
// column, and the carrier route and walking sequence fields.
int CloseUpItem(int line, int c, int s, DefinitionField& item, const CompactState& compact) {
  const DefinitionField* prev = PreviousItem(&item);
  // The difference is the number of blank columns between the two items as defined. With the
  // previous item in columns 1 to 10, an item in column 12 has a gap of 1 and may close up, while
  // one in column 13 has a gap of 2. A gap of two or more is kept as part of the layout.
  if (prev != nullptr && prev->Row == item.Row &&
      item.Column - (prev->Column + DefinedLength(*prev) - 1) - 1 > 1) {
    return c;
  }
  const bool pinned_here = compact.pinned_column > 0 && compact.pinned_row == item.Row;
  if (pinned_here && c <= compact.pinned_column) return c;
  if (item.Kind == kInputItem &&
      (TypeOf(item) == FieldType::CarrierRouteField || TypeOf(item) == FieldType::WalkingSequenceField)) {
    return c;
  }
  const int lower = pinned_here ? std::max(s + 1, compact.pinned_column) : s + 1;
  return MoveLeftOverBlanks(line, c, lower);
}

// Used when the text before the item has run into the item's place. The item moves right until a
// blank separates it from that text, then everything from its column to the label's right edge is
// blanked so that no remains of the longer text show behind it.
int MakeRoomForItem(int line, int c, int s, std::string_view text, DefinitionField& item) {
  LabelRunState& run = LabelRun;
  const int right_edge = s + run.width;
  const DefinitionField* next = NextItem(&item);
  const int length = static_cast<int>(text.size());
  if ((next == nullptr || next->Row != item.Row || next->Kind != kInputItem) && !text.empty() &&
      !InSet(kNoBlankBeforeSet, text[0])) {
    while (true) {
      // With earlier text up to column 14 and an item defined in column 12, the search stops at
      // 16, where columns 15 and 16 are both blank. It ends sooner behind a character that
      // attaches, or once the text would cross the right edge; that last test also guarantees that
      // the loop ends.
      if (BlankAt(line, c - 1) && BlankAt(line, c)) break;
      if (InSet(kAttachAfterSet, CellAt(line, c - 1))) break;
      if (c + length > right_edge) break;
      ++c;
    }
  }
  BlankCells(line, c, right_edge);
  return c;
}

// The column of an item that closes up or makes room.
int SettleItemColumn(int line, int c, int s, std::string_view text, DefinitionField& item,
                     const CompactState& compact) {
  // The cell before the item chooses the direction: if it is filled the item has been run into and
  // may need to move right, and if it is blank the item may close up to the left.
  if (!BlankAt(line, c - 1)) return MakeRoomForItem(line, c, s, text, item);
  const int start = c;
  c = CloseUpItem(line, c, s, item, compact);
  if (c == start) return c;
  // One blank stays between the item and the text before it, unless the
  // item starts with punctuation that attaches; an item behind "#", "(" and
  // the like attaches to it.
  const char first = text.empty() ? ' ' : text[0];
  if (!BlankAt(line, c - 1) && !InSet(kNoBlankBeforeSet, first)) ++c;
  // Takes the separating blank back when the text before it ends in an attaching character. If '#'
  // stands in column 11, closing up gives 12, the line above makes it 13, and this one returns it
  // to 12. The last condition keeps the item from being pulled onto the label's first column.
  if (BlankAt(line, c - 1) && InSet(kAttachAfterSet, CellAt(line, c - 2)) && c - 1 > s + 1) --c;
  return c;
}

// Writes one item's text into the row, choosing the line first, then the column, then the length.
// FormatLabel calls it only for items with text, and this is what makes squeezing work: a line
// whose items are all empty never becomes last_row_written and is closed up by the next item below
// it.
void PlaceItemText(DefinitionField& item, LabelItemOutput& out, int s, CompactState& compact) {
  LabelRunState& run = LabelRun;
  int target = item.Row - run.lines_squeezed;
  // A pinned item ends the squeezing so far. The count returns to zero, so the items below it are
  // also placed by their defined rows until another empty line is met.
  if (out.pinned) {
    run.lines_squeezed = 0;
    run.last_row_written = item.Row - 1;
    target = item.Row;
  } else if (run.squeeze) {
    while (run.last_row_written + 1 < target) {
      --target;
      ++run.lines_squeezed;
    }
  }
  if (target < 1 || target > run.lines) return;
  int c = s + item.Column;
  if (!out.fixed && item.Column != 1 && compact.on) c = SettleItemColumn(target, c, s, out.text, item, compact);
  int length = static_cast<int>(out.text.size());
  if (compact.on) {
    // The clip is a column within the label, and the text may fill the cells up to it. With s at
    // 0, a clip of 30 and the item in column 25, six characters remain. An item moved beyond the
    // clip gives zero or less and is not written.
    length = std::min(length, out.clip + s - c + 1);
  } else if (item.Kind == kInputItem) {
    // With closing up off, the next item stays at its defined column, so a long field is cut in
    // front of it. Only input fields are cut this way; constants and specials keep their full
    // text.
    const DefinitionField* next = NextItem(&item);
    if (next != nullptr && next->Row == item.Row && next->Column > item.Column &&
        next->Column < item.Column + length) {
      length = next->Column - item.Column;
    }
  }
  if (length > 0) PutRowCells(RowLine(target), c, out.text.substr(0, static_cast<std::size_t>(length)));
  run.last_row_written = target;
}

// The width an item takes in a fixed-length record, mask characters included: a field of 10 with 2
// mask literals takes 12. FormatLabel pads to this width, so an item begins at the same offset in
// each record however short the texts before it are.
int DisplayWidth(const DefinitionField& item) {
  return item.Length + (item.Mask != 0 ? MaskLiteralCount(item.Mask, item.Length) : 0);
}

// --- printing lines -------------------------------------------------------------------------------

void PadToLineWidth(std::string& text) {
  const auto width = static_cast<std::size_t>(LabelRun.line_width);
  if (text.size() < width) text.resize(width, ' ');
}

// The pending bar line of the bar-pair methods, padded, as a line of its own.

bool PrintPendingBarLine() {
  if (Barcode.PendingBarLine.empty()) return false;
  // The text is taken out of the shared bar line before it is sent, so the same bars are not
  // printed again by the next call. A result of true tells FlushLabelRow that the bars have used
  // up this line of the row.
  LabelRun.pending_line.swap(Barcode.PendingBarLine);
  Barcode.PendingBarLine.clear();
  PadToLineWidth(LabelRun.pending_line);
  EmitLabelLine(LabelRun.pending_line, true);
  return true;
}

// The steps depend on their order. Trimming comes first because it also removes trailing control
// characters and would take off the code that ends expanded print. In line-feed mode the line is
// sent with its own line feed and without the normal line end.
void PrintRowLine(std::string& line) {
  LabelRunState& run = LabelRun;
  if (run.squeeze && !run.fixed_lines) {
    // Trailing blanks go (and, but in line-feed mode, control characters).
    std::size_t end = line.size();
    if (run.line_feed_mode) {
      while (end > 0 && line[end - 1] == ' ') --end;
    } else {
      end = TrimmedLength(line);
    }
    line.resize(end);
  }
  if (run.format.Special12On == 'Y') line = UpperCase(line);
  if (run.expanded_four_line) line = std::string(1, Control('N')) + line + std::string(1, Control('O'));
  if (run.line_feed_mode) EmitLabelLine(line + "\n", false);
  else EmitLabelLine(line, true);
}

void PrintEmptyLines(int n, bool padded) {
  const std::string blanks(padded ? static_cast<std::size_t>(std::max(0, LabelRun.line_width)) : 0, ' ');
  for (int k = 0; k < n && !LabelRunIsCancelled(); ++k) EmitLabelLine(blanks, true);
}

// The lower right barcode below a one-across label.
void PrintLowerRightBarcode() {
  LabelRunState& run = LabelRun;
  std::string zip = ZipCodeText(10);
  if (run.format.BarcodeWithDeliveryPoint == 'Y' && zip.size() == 10) zip += DeliveryPointDigits();
  PrintEmptyLines(run.format.BarcodeLine, false);
  PrintEngine.LinePosition = 1;
  // The column is a count of leading blanks, so a BarcodeColumn of 30 puts the marker in column
  // 31.
  const std::string line = std::string(run.format.BarcodeColumn, ' ') + kBarcodeMarker + zip;
  if (!PrintBarcodeLine(line)) PrintPendingBarLine();
}

// Moves from the end of one row of labels to the start of the next, in one of three ways: a form
// feed, the line-feed mode's own ending, or the margin's number of empty lines. The line pitch
// correction below comes on top of whichever was used.
void SendRowEnd() {
  LabelRunState& run = LabelRun;
  if (run.form_feed_per_row) {
    EmitLabelLine("\f\r", false);
    if (run.presort.row_marked_piece && run.expanded_four_line && run.presort.presort_run) {
      EmitLabelLine(std::string(1, Control('D')), false);
    }
  } else if (run.line_feed_mode) {
    EmitLabelLine(std::string(1, Control('E')) + "\f", false);
  } else {
    PrintEmptyLines(run.format.LabelMargin, !run.squeeze || run.fixed_lines);
  }
  if (run.format.LinesPerInch == 5) {
    // FlushLabelRow raises rows_printed only after this call, so the count is odd for the second,
    // fourth and later even rows. At 4 lines per inch each of those gets one more empty line.
    EmitLabelLine(std::string(1, Control('D')), false);
  } else if (run.format.LinesPerInch == 4 && run.rows_printed % 2 == 1) {
    EmitLabelLine("", true);
  }
}

// A row of disk labels is built whole in the text unit and handed on
// complete (textdestination.h): the row check before it made room for the
// whole row, and a row never splits across two disks. A cancelled row is
// dropped.
void BeginDiskRow() { LabelRun.collecting_row = LabelRun.disk_output; }
void EndDiskRow() {
  if (!LabelRun.collecting_row) return;
  LabelRun.collecting_row = false;
  if (LabelRunIsCancelled()) DropRowText();
  else (void)EndRowText();
}
// The items have already been added by FormatLabel without line ends, so the one line end here
// closes the record. All the labels standing side by side in a row make up one record.
void EndFixedLengthRecord() {
  AddRowText("", true);
  if (LabelRunIsCancelled()) DropRowText();
  else (void)EndRowText();
}

// The rows held for the destination file are written before it closes.
void CloseLabelDestination() {
  (void)WriteHeldRows();
  CloseOutputDestination();
}

// --- bars on a file or device that is not a printer ------------------------------------------------
// The barcode drawing writes through the label line path; the column is
// counted (LabelRun.file_column) as the printer engine counts it.

void FileText(std::string_view text) {
  EmitLabelLine(text, false);
  for (char c : text) LabelRun.file_column = c == '\r' ? 1 : LabelRun.file_column + 1;
}
void FileLine(std::string_view text) {
  EmitLabelLine(text, true);
  LabelRun.file_column = 1;
}
// Moves to a column with blanks, or starts the line again when the column is not ahead. From
// column 5, going to 9 writes four blanks; going to 3 writes a carriage return and two blanks, so
// that bars can be drawn over the same line.
void FilePadTo(int column) {
  if (LabelRun.file_column < column) FileText(std::string(static_cast<std::size_t>(column - LabelRun.file_column), ' '));
  else FileText("\r" + std::string(static_cast<std::size_t>(std::max(0, column - 1)), ' '));
}
void FileRaw(bool) {}

constexpr BarcodeOutput kFileBarcodeSink{FileText, FileLine, FilePadTo, FileRaw, FileLine};

}  // namespace

// --- the state -------------------------------------------------------------------------------------

bool LabelRunIsCancelled() {
  return RunFlags.RunCancelled || PrintEngine.LabelRunCancelled || Destination.DestinationWriteFailed;
}

// Must run before anything touches the label row, since the row functions index a buffer that is
// sized here. Lines already present are not blanked; ClearLabelRow does that before a row is
// filled.
void InitLabelRun() {
  LabelRun = LabelRunState{};
  if (Buffers.LabelRowLines.size() < static_cast<std::size_t>(kLabelRowLines)) {
    Buffers.LabelRowLines.assign(static_cast<std::size_t>(kLabelRowLines), LayoutLine{});
  }
  LoadBarSize();
  InitTapeOutput();
  InitFieldChanges();
  InitLineItemReport();
}

// The result points into the shared row buffer, so it shows later changes to the line and has to
// be used before the row is cleared. A line number out of range, or a buffer not yet sized, gives
// an empty text.
std::string_view LabelRowLine(int n) {
  if (n < 1 || n > kMaxLabelLines || Buffers.LabelRowLines.size() < static_cast<std::size_t>(n)) return {};
  const LayoutLine& line = RowLine(n);
  return {reinterpret_cast<const char*>(line.data() + 1), line[0]};
}

void PutLabelRowText(int n, int column, std::string_view text) {
  // An item is clipped to the row: the line width, at most 230 columns.
  if (n >= 1 && n <= kMaxLabelLines) PutRowCells(RowLine(n), column, text);
}

// --- device and printer ---------------------------------------------------------------------------

void PrepareLabelDevice() {
  LabelRunState& run = LabelRun;
  run.format = ReadLabelFormat(LabelUnit.ActiveLabelHeader);
  const LabelFormat& f = run.format;
  LoadOutputDevice(f.PrinterNumber);
  const std::string& name = PrinterTable.CurrentDeviceName;
  run.disk_output = DeviceNameIs(name, kDiskFileDevice);
  run.tape_output = DeviceNameIs(name, kTapeDevice) || DeviceNameIs(name, kJetstreamDevice) || DeviceNameIs(name, kVideojetDevice) ||
                    DeviceNameIs(name, kDiconixDevice) || DeviceNameIs(name, kJsiiDevice);
  run.jsii_output = DeviceNameIs(name, kJsiiDevice);
  run.jetstream_output = DeviceNameIs(name, kJetstreamDevice) || run.jsii_output;
  run.fixed_length = DeviceNameIs(name, kFixedLengthDevice);
  // Set on each run, also for a printer, because the file sink of an earlier disk or tape run
  // would otherwise stay in place.
  Barcode.BarcodeSink = (run.disk_output || run.tape_output || run.fixed_length) ? kFileBarcodeSink : BarcodeOutput{};
  run.mcs_inkjet = f.PrinterNumber >= kSlotFirstPrinter && f.PrinterNumber <= kSlotLastPrinter &&
                   SlotPrinterOf(ListDirectory.DirHeader, f.PrinterNumber).model == kModelMcsInkjet;
  if (run.disk_output && DosFileExists(DataDirectoryFile(kFixedLabelFile))) run.squeeze = false;
  run.fixed_lines = run.mcs_inkjet || run.tape_output;
  // These two lines override the general rule above and must follow it: Jetstream at 10 characters
  // per inch has its lines trimmed, and a disk file at 12 keeps them at full length.
  if (run.jetstream_output && f.CharsPerInch == 10) run.fixed_lines = false;
  if (run.disk_output && f.CharsPerInch == 12) run.fixed_lines = true;
  run.form_feed_per_row = PrinterTable.CurrentDevice.FormFeedAfterRow != 0 || f.Special10On == 'Y';
  run.lines = LabelLines(f);
  run.expanded_four_line = PrinterTable.CurrentDevice.ExpandedFourLineLabels != 0 && run.lines == 4;
  run.hp_laser = name.find("HP Laser") != std::string::npos;
  run.genicom_without_firmware = DeviceNameIs(name, kGenicomAnsi) && ListDirectory.DirHeader.PostnetFirmware == 0;
  run.across = LabelsAcrossCount(f);
  run.width = LabelWidth(f);
  run.text_width = LabelTextWidth(f);
  const int device_width = f.CharsPerInch == 12 ? kLabelLineChars : PrinterTable.CurrentDevice.MaxLineLength;
  // With an indentation of 2 and four labels of 35 columns the row needs 142 columns. The device
  // or the line buffer may allow less, and then the text of the rightmost labels is cut.
  run.line_width = std::min({device_width, f.Indentation + run.across * run.width, kLabelLineChars});
  int n = run.across;
  if (f.EdgeCodeAfter >= '1' && f.EdgeCodeAfter <= '9') n = f.EdgeCodeAfter - '0';
  // Places the edge code in the gap behind label n. With no indentation, four labels of 35 columns
  // and a gap of 3, that is 140 - 3 + 2, column 139. A digit in EdgeCodeAfter picks an earlier
  // label than the last.
  run.edge_code_column = std::min(run.line_width, f.Indentation + n * run.width - f.LabelGap + 2);
  // A stack height of zero or less means no stacks. The limit is then set out of reach, so the
  // counting in PrintRecordLabels needs no special case.
  run.stack_limit = SequenceNextValue(f.StackHeight) > 0 ? SequenceNextValue(f.StackHeight) : kNoStackLimit;
  run.presort.level_code_line = 2;
  if (f.MarkCharacter == '#' || f.MarkCharacter == '*' || f.MarkCharacter == 219) {
    ReplaceLevelCodes(f.MarkCharacter);
  }
}

// Opens the job and sends the settings for line and character pitch. PrepareLabelDevice must have
// run. Disk, tape and fixed-length output return before any control code is sent, as such codes
// would end up in the data.
void StartLabelPrinter() {
  LabelRunState& run = LabelRun;
  const LabelFormat& f = run.format;
  OpenPrintJobSized(f.PrinterNumber, 255, run.line_width, 0, 0, false);
  if (run.disk_output || run.tape_output || run.fixed_length) return;
  if (run.hp_laser) {
    // Pass-through is on only while the escape sequences are sent and is switched off again before
    // anything else is printed.
    PrintEngine.PassThrough = true;
    if (f.PageTopMargin > 0) PrintText("\x1B&l" + std::to_string(f.PageTopMargin) + "E");
    if (f.PageLines > 0) PrintText("\x1B&l" + std::to_string(f.PageLines) + "F");
    PrintEngine.PassThrough = false;
  }
  if (run.mcs_inkjet) {
    if (LabelUnit.LabelRunHooks.LoadMcsInkjetTable != nullptr) LabelUnit.LabelRunHooks.LoadMcsInkjetTable();
    return;
  }
  switch (f.LinesPerInch) {
    case 1: PrintText(std::string(1, Control('Y'))); break;
    case 5: case 6: PrintText(std::string(1, Control('X'))); break;
    case 4: case 8:
      PrintText(std::string(1, Control('N')));
      if (run.genicom_without_firmware) run.presort.level_code_line = 3;
      break;
    default: break;
  }
  switch (f.CharsPerInch) {
    case 10: PrintText(std::string(1, Control('W'))); PrintEngine.PrinterCharsPerInch = 10; break;
    case 12: PrintText(std::string(1, Control('A'))); PrintEngine.PrinterCharsPerInch = 12; break;
    case 16: PrintText(std::string(1, Control('C'))); PrintEngine.PrinterCharsPerInch = 16; break;
    default: break;
  }
}

// Leaves early for the same outputs as StartLabelPrinter, so only a device that was given settings
// is reset. Files are closed separately, through CloseLabelDestination.
void EndLabelPrinter() {
  LabelRunState& run = LabelRun;
  if (run.disk_output || run.tape_output || run.fixed_length) return;
  PrintText(std::string(1, Control('R')));
  if (run.hp_laser) {
    PrintEngine.PassThrough = true;
    PrintText("\x1B" "9");
    PrintEngine.PassThrough = false;
  }
  // The job goes to the port whole (the row end left the line counter at 1,
  // so nothing is fed).
  FinishPrintout();
}

// --- the row ------------------------------------------------------------------------------------------

void ClearLabelRow() {
  LabelRunState& run = LabelRun;
  const int width = std::min(run.line_width, kLabelLineChars);
  // Cells past the line width are never read or written.
  for (int n = 1; n <= kMaxLabelLines; ++n) {
    LayoutLine& line = RowLine(n);
    line[0] = static_cast<std::uint8_t>(width);
    FillBlanks(line.data() + 1, static_cast<std::size_t>(std::max(0, width)));
  }
  run.position = 0;
  run.edge_marks.fill(' ');
  run.stack_marks.fill(false);
  run.presort.row_marked_piece = false;
  run.row_has_barcode = false;
  DropRowText();
  PrintEngine.LinePosition = 1;
}

// Builds one label in the next free place of the row and prints nothing itself. The caller sends
// the row with FlushLabelRow once position reaches across; called with a full row, it returns
// without placing the label.
void FormatLabel() {
  LabelRunState& run = LabelRun;
  if (run.position >= run.across) return;
  // The number of columns before this label. With no indentation and labels 35 wide, the third
  // label has s = 70 and its first column is 71.
  const int s = run.format.Indentation + run.width * run.position;
  ++run.position;
  run.last_row_written = 1;
  run.lines_squeezed = 0;
  if (run.presort.presort_run && LabelUnit.LabelRunHooks.PulseMcsStacker != nullptr &&
      (run.presort.first_in_sack || run.presort.first_in_pack)) {
    LabelUnit.LabelRunHooks.PulseMcsStacker();
  }
  CompactState compact;
  DefinitionField* first = LabelUnit.ActiveLabelHeader.FieldRing;
  DefinitionField* item = first;
  // The walk ends when it comes back to the first item. The step limit covers a ring that does not
  // lead back there, which would otherwise loop without end.
  for (int steps = 0; item != nullptr && steps < kMaxRingNodes; ++steps) {
    if (item->Row != compact.off_row) compact.on = true;
    LabelItemOutput& out = LabelRun.item_output;
    switch (item->Kind) {
      case kInputItem:
        out.Reset(run.text_width);
        out.text = ListFieldText(*item, out.buffer);
        break;
      case kSpecialItem:
        out.Reset(run.width);
        SpecialItemOutput(*item, out);
        out.text = out.buffer;
        break;
      default:
        out.Reset(run.width);
        ConstantOutput(*item, s, compact, out);
        out.text = out.buffer;
        break;
    }
    out.text = out.text.substr(0, kLabelTextLimit);
    // A fixed-length record takes the items one after another and ignores rows and columns. An
    // empty item is added too, as blanks, because leaving it out would shift all the fields behind
    // it.
    if (run.fixed_length) {
      if (!LabelUnit.CalculationPass) AddRowText(PadRight(out.text, DisplayWidth(*item), ' '), false);
    } else if (!out.text.empty()) {
      PlaceItemText(*item, out, s, compact);
    }
    item = item->Next;
    if (item == first) break;
  }
  if (run.presort.presort_run) WritePresortGapMarks(s);
}

// Puts ready-made text into the row in place of the label's own items. It sends a full row before
// and after placing, so the caller need not watch the position; a row that is only partly filled
// is still left for a later flush.
void PlaceLabelInRow(const std::array<std::string, 5>& lines, bool markers) {
  LabelRunState& run = LabelRun;
  if (run.position >= run.across) FlushLabelRow();
  const int s = run.format.Indentation + run.width * run.position;
  ++run.position;
  for (int n = 0; n < 5 && n < run.lines; ++n) {
    const std::string_view text = std::string_view(lines[static_cast<std::size_t>(n)]).substr(0, 44);
    PutLabelRowText(n + 1, s + 1, text.substr(0, static_cast<std::size_t>(std::max(0, run.width))));
  }
  if (markers && run.presort.presort_run) {
    ScanLabelMarkers();
    WritePresortGapMarks(s);
  }
  if (run.position >= run.across) FlushLabelRow();
}

// Sends the finished row to the device and clears it for the next one. The disk space check comes
// first, then the edge codes are written into the row, then its lines go out one by one followed
// by the row end.
void FlushLabelRow() {
  LabelRunState& run = LabelRun;
  // Nothing is sent in these passes, but the row still counts as done, so last_row_record moves on
  // as it would in a real run.
  if (LabelUnit.CalculationPass || LabelUnit.OutputSuppressed) {
    run.last_row_record = run.record_counter;
    ClearLabelRow();
    return;
  }
  if ((run.disk_output || run.fixed_length) && Destination.DestinationOpen) {
    // The room for a whole row, with two more bytes for each label on each line. Four labels of 35
    // columns and 6 lines need 4 * 37 * 6, or 888 bytes.
    const std::uint64_t needed = static_cast<std::uint64_t>(run.across) * static_cast<std::uint64_t>(run.width + 2) *
                                 static_cast<std::uint64_t>(run.lines);
    // The rows held count as written: they go first when the row would not
    // fit beside them.
    if (Destination.DestinationFreeBytes < HeldRowBytes() + needed) (void)WriteHeldRows();
    // Tested again because writing the held rows changes what is free and may have closed the
    // destination. The old file is closed before the disk is changed.
    if (Destination.DestinationOpen && Destination.DestinationFreeBytes < needed) {
      CloseLabelDestination();
      ChangeOutputDisk(needed);
    }
  }
  if (run.fixed_length) {
    EndFixedLengthRecord();
    // Only a row that went out whole moves this on. After a cancel it still names the record
    // reached by the last complete row.
    if (!LabelRunIsCancelled()) run.last_row_record = run.record_counter;
    ClearLabelRow();
    return;
  }
  if (run.presort.presort_run) WriteEdgeCodeBlock();
  BeginDiskRow();
  if (run.form_feed_per_row) PrintEmptyLines(run.format.LabelMargin, false);
  std::string& line = LabelRun.row_line;
  const bool trim_rows = run.squeeze && !run.fixed_lines && !run.line_feed_mode;
  // Lines printed as they stand in the row (no upper case, no expanded
  // print codes) once trimmed.
  const bool plain_lines = trim_rows && run.format.Special12On != 'Y' && !run.expanded_four_line;
  for (int n = 1; n <= run.lines && !LabelRunIsCancelled(); ++n) {
    // Trailing blanks would go before the line is printed: they are not
    // copied. Most lines hold no marker: they are looked at once.
    std::string_view cells = LabelRowLine(n);
    if (trim_rows) cells = cells.substr(0, TrimmedLength(cells));
    const bool marked = cells.find(kBarcodeMarker) != std::string_view::npos;
    // The shortcut is taken only when nothing would alter the line. A waiting bar line rules it
    // out, because it has to be printed in place of this line's text.
    if (!marked && plain_lines && Barcode.PendingBarLine.empty()) {
      // A line of text as it stands in the row: straight to the destination.
      EmitLabelLine(cells, true);
      continue;
    }
    // A marked line ends in one of three ways: the bars are drawn at once, they come back as a
    // pending line that is printed instead, or neither happens and the line is printed as text
    // with the marker and its digits dealt with by BlankBarcodeMarkers.
    const bool drawn = marked && PrintBarcodeLine(cells);
    if (PrintPendingBarLine()) continue;
    if (drawn) {
      const bool skip_next = run.genicom_without_firmware && (PrintEngine.PrinterLinesPerInch == 8 || n >= 3) && n < run.lines;
      // Passes over the next line of the row, whose text is then not printed. The test of n above
      // keeps this from happening on the last line.
      if (skip_next) ++n;
      continue;
    }
    line.assign(cells);
    if (marked) BlankBarcodeMarkers(line, PrinterTable.CurrentDevice.BarcodeMethod);
    PrintRowLine(line);
  }
  if (run.format.BarcodeType == 'Y' && PrinterTable.CurrentDevice.BarcodeMethod >= 1 &&
      PrinterTable.CurrentDevice.BarcodeMethod <= 11 && !LabelRunIsCancelled()) {
    PrintLowerRightBarcode();
  }
  // Comes before EndDiskRow so that the empty margin lines are collected with the row and written
  // together with it.
  if (!LabelRunIsCancelled()) SendRowEnd();
  EndDiskRow();
  ++run.rows_printed;
  if (!LabelRunIsCancelled()) run.last_row_record = run.record_counter;
  ClearLabelRow();
  PauseCheck();
}

// The label lines, row ends and file bars all go out through here, so the choice of device is made
// in one place. A tape device uses its hook when one is installed and otherwise gets plain text.
// The hooks receive no line end flag and so see each piece of text as a line.
void EmitLabelLine(std::string_view text, bool line_end) {
  LabelRunState& run = LabelRun;
  if (LabelRunIsCancelled()) return;
  if (run.tape_output) {
    const std::string& name = PrinterTable.CurrentDeviceName;
    if (DeviceNameIs(name, kTapeDevice) || DeviceNameIs(name, kDiconixDevice)) {
      if (LabelUnit.LabelRunHooks.WriteTapeLabelLine != nullptr) {
        LabelUnit.LabelRunHooks.WriteTapeLabelLine(run.lines, text);
        return;
      }
    } else if (run.jetstream_output) {
      if (LabelUnit.LabelRunHooks.WriteJetstreamLabelLine != nullptr) {
        // The very last label of the last copy does not report the end of a sack or pack, since
        // nothing follows that would have to be separated from it.
        const bool last = run.copy == run.copies && run.records_done == run.labels_per_copy;
        std::string zip = ZipCodeText(10);
        if (zip.size() == 10) zip += DeliveryPointDigits();
        LabelUnit.LabelRunHooks.WriteJetstreamLabelLine(run.lines, text, zip, !last && run.presort.last_in_sack,
                                                        !last && run.presort.last_in_pack);
        return;
      }
    } else if (LabelUnit.LabelRunHooks.WriteVideojetRecord != nullptr) {
      LabelUnit.LabelRunHooks.WriteVideojetRecord(false, text, run.presort.presort_run, run.presort.last_in_sack,
                                                  run.presort.last_in_pack);
      return;
    }
    (void)WriteTapeOrFileText(text, line_end);
    return;
  }
  if (run.disk_output || run.fixed_length) {
    if (LabelRun.collecting_row) AddRowText(text, line_end);
    else (void)WriteTapeOrFileText(text, line_end);
    return;
  }
  if (line_end) PrintLine(text);
  else PrintText(text);
}

// --- the run --------------------------------------------------------------------------------------------

void SetRepeatChoice(DefinitionField* field, long count) {
  LabelRun.repeat_field = field;
  LabelRun.repeat_count = std::max(1L, count);
}

std::vector<DefinitionField*> RepeatFieldCandidates() {
  std::vector<DefinitionField*> fields;
  WalkFieldRing(Screens.RecordScreen.FieldRing, [&](DefinitionField* field) {
    if (CanHoldRepeatCount(*field)) fields.push_back(field);
    return false;
  });
  return fields;
}

// Takes the text in front of the field on the screen as its name. If that neighbour is itself an
// input field, or has only blanks, the record offset is used, as in "Field At 57".
std::string RepeatFieldCaption(const DefinitionField& field) {
  std::string caption = field.Prev != nullptr && !IsInputField(*field.Prev) ? field.Prev->Text : std::string();
  Trim(caption);
  return caption.empty() ? "Field At " + std::to_string(field.RecordOffset) : caption;
}

// Reads the leading whole number of the field: "1,200" gives 1200, "$5.00" gives 5 because the
// point ends it, and "3 4" gives 3. An empty field, a zero or text without a number gives 1, so a
// record is not lost for want of a count.
long RepeatCountForRecord() {
  const LabelRunState& run = LabelRun;
  if (run.repeat_count > 1) return run.repeat_count;
  if (run.repeat_field == nullptr) return 1;
  std::string text = GetFieldText(run.repeat_field, false, false, false);
  long value = 0;
  bool digits = false;
  for (char c : text) {
    if (c == ',' || c == '$' || (c == ' ' && !digits)) continue;
    if (c < '0' || c > '9') break;
    digits = true;
    // Further digits are ignored once the value has nine of them. It can thus reach 999,999,999 at
    // most, which fits a 32-bit long.
    if (value < 100'000'000) value = value * 10 + (c - '0');
  }
  return std::max(1L, value);
}

// Handles one record of a plain or presort run: skips it, reports it, or prints as many labels as
// it calls for. The record counter goes up only at the end, so a row flushed in between is noted
// under the present record's number.
void PrintRecordLabels() {
  LabelRunState& run = LabelRun;
  ++run.records_done;
  if (run.skip_current) {
    ++run.pieces_skipped;
  } else if (run.report_run) {
    if (LabelUnit.LabelRunHooks.PrintLineItem != nullptr) {
      LabelUnit.LabelRunHooks.PrintLineItem(ListDatabase.CurrentRecordNumber);
    } else {
      PrintLineItem(ListDatabase.CurrentRecordNumber, "");
    }
  } else if (!LabelUnit.CalculationPass) {
    const bool every_piece = run.format.EndorsePiece == 3 || run.format.EndorsePiece == 'Y';
    if (run.presort.presort_run && (run.presort.first_in_pack || (every_piece && run.presort.endorsement.empty()))) {
      ComputePackEndorsement();
    }
    const long repeats = RepeatCountForRecord();
    for (long k = 0; k < repeats && !LabelRunIsCancelled(); ++k) {
      // With a limit of 500, the 500th label gets the mark and counting starts again. The mark is
      // set before FormatLabel, while position still points at the place this label will take. The
      // counter returns to zero even where no mark was allowed.
      if (++run.stack_counter >= run.stack_limit) {
        // In presort order a stack ends only where more than 4 pieces of
        // the pack remain.
        if (run.position < run.across && (!run.presort.presort_run || StackBreakAllowed())) {
          run.stack_marks[static_cast<std::size_t>(run.position)] = true;
        }
        run.stack_counter = 0;
      }
      FormatLabel();
      if (run.position >= run.across) FlushLabelRow();
      ++run.labels_printed;
      PauseCheck();
    }
  }
  if (!run.skip_current) {
    if (LabelUnit.LabelRunHooks.ApplyFieldChanges != nullptr) LabelUnit.LabelRunHooks.ApplyFieldChanges();
    else ApplyFieldChanges();
  }
  ShowRunProgress(false);
  // Drops the labels already placed in a row that will not be printed, so they cannot come out
  // with a later run.
  if (LabelRunIsCancelled()) ClearLabelRow();
  ++run.record_counter;
}

namespace {

// An open data file is asked for its own count; the directory entry's stored count serves when the
// file is closed.
long LiveRecords() {
  if (ListDatabase.ListDataFile.Open) return static_cast<long>(LiveRecordCount(ListDatabase.ListDataFile));
  return static_cast<long>(ListDirectory.CurrentEntry.RecordCount.Value());
}

void StartReport() {
  if (LabelUnit.LabelRunHooks.StartLineItemReport != nullptr) {
    LabelUnit.LabelRunHooks.StartLineItemReport("Line Item Report for: " +
                                                ListDirectory.CurrentEntry.Description.Text());
    return;
  }
  OpenPrintJob(LabelRun.format.PrinterNumber, true);
  BuildLineItemHeadings(std::string(kLineItemTitle) + ListDirectory.CurrentEntry.Description.Text(), kLineItemFirstHeading);
  PrintPageHeader();
}

// Runs through the sequence once. The record counter moves only for records that are not skipped,
// so first and last count usable records and not positions: for a range of 3 to 5, two usable
// records are read and passed over and the next three are printed.
void RunPlainCopy(long first, long last) {
  LabelRunState& run = LabelRun;
  // A source that cannot start cancels the whole run, not just this copy, and EndRecords is not
  // called for it.
  if (!BeginRecords()) {
    RunFlags.RunCancelled = true;
    return;
  }
  std::uint32_t position = Sequence.RangeStart > 0 ? Sequence.RangeStart : 1;
  while (!LabelRunIsCancelled() && run.record_counter <= last) {
    bool skip = false;
    if (NextRecord(position, skip)) break;
    ++position;
    if (skip) {
      ++run.pieces_skipped;
      ShowRunProgress(false);
      continue;
    }
    run.skip_current = run.record_counter < first;
    PrintRecordLabels();
    run.skip_current = false;
  }
  if (LabelRun.progress_behind && !LabelRunIsCancelled()) ShowRunProgress(true);
  EndRecords();
}

}  // namespace

// Prints the range the given number of times. The device is prepared first, then the counters are
// reset and the job opened; each copy clears the row, goes through its records and flushes what is
// left. The closing steps after the loop also run when the run was cancelled.
void RunLabelPrinting(std::string_view title_in, long first, long last, int copies) {
  LabelRunState& run = LabelRun;
  PrepareLabelDevice();
  const std::string title(title_in.substr(0, kRunTitleLength));
  if (run.presort.presort_run) ClearPresortCounters();
  RunFlags.RunCancelled = false;
  PrintEngine.LabelRunCancelled = false;
  run.stack_counter = 0;
  run.pieces_printed = 0;
  run.pieces_skipped = 0;
  run.labels_printed = 0;
  run.run_completed = false;
  run.line_feed_mode = false;
  run.rows_printed = 0;
  // Until a row is complete this names the record before the range: 100 for a run that starts at
  // 101.
  run.last_row_record = std::max(1L, first) - 1;
  LabelRun.pause_pace = {};
  LabelRun.progress_pace = {};
  LabelRun.progress_behind = false;
  first = std::max(1L, first);
  run.range_first = first;
  run.range_last = last;
  copies = std::max(1, copies);
  run.copies = copies;
  run.labels_per_copy = std::max(0L, last - first + 1);
  if (LiveRecords() == 0) {
    ShowMessage(kNoLiveRecordsMessage);
    return;
  }
  run.report_run = title == kReportRunTitle;
  PrintEngine.LabelCancelMode = true;
  if (run.report_run) StartReport();
  else StartLabelPrinter();
  {
    // A presort run counts its pieces from the first: the window's total is
    // the last piece of each copy.
    const long per_copy = run.presort.presort_run ? std::max(0L, last) : run.labels_per_copy;
    OpenProgress(title, static_cast<long>(copies) * per_copy);
    // The window hears from the run once in kCallsPerCheck records: its bar
    // and times are redrawn after as many fewer calls.
    Progress.ProgressUpdateInterval /= kCallsPerCheck;
  }
  for (int copy = 1; copy <= copies && !LabelRunIsCancelled(); ++copy) {
    run.copy = copy;
    run.record_counter = 1;
    run.records_done = 0;
    run.pieces_skipped = 0;
    if (run.presort.presort_run) OpenPresortCopy();
    if (run.report_run) {
      if (LabelUnit.LabelRunHooks.BeginReportCopy != nullptr) LabelUnit.LabelRunHooks.BeginReportCopy(copy, copies);
    } else {
      ClearLabelRow();
    }
    ShowFunctionKeyBar(kPrintingKeyBar);
    WriteStringAt(1, 24, 14, 1,
                  "Printing Copy " + IntToStrWidth(copy, 4) + " of" + IntToStrWidth(copies, 4) + "  " + title +
                      " In Progress");
    if (run.presort.presort_run) {
      while (!LabelRunIsCancelled() && PrintPresortSack()) {
      }
      if (LabelRun.progress_behind && !LabelRunIsCancelled()) ShowRunProgress(true);
    } else {
      RunPlainCopy(first, last);
    }
    if (LabelRunIsCancelled()) {
      ErrorBuzz();
      ClearLabelRow();
      ShowProgressResult(title + " Run Cancelled");
      CloseLabelDestination();
    } else {
      // The last row of a copy is often only partly filled. Printing it here also makes the next
      // copy start on a row of its own.
      if (run.position > 0) FlushLabelRow();
      if (copy == copies) {
        ShowProgressResult(title + " Run Complete");
        run.run_completed = true;
      } else if (run.report_run) {
        if (LabelUnit.LabelRunHooks.FinishReportCopy != nullptr) LabelUnit.LabelRunHooks.FinishReportCopy();
        else FinishPrintout();
      } else if (!run.tape_output) {
        // Blank pages separate one copy from the next and are not added after the last.
        for (int k = 0; k < LabelUnit.LabelBlankPages; ++k) EmitLabelLine("\f\r", false);
      }
    }
    if (run.presort.presort_run) ClosePresortCopy();
  }
  if (run.report_run) FinishPrintout();
  else EndLabelPrinter();
  CloseLabelDestination();
  // The labels printed go into the list's status line at the program's end.
  CountStatusRun(run.labels_printed);
  FinishFieldChanges();
  if (run.tape_output && LabelUnit.LabelRunHooks.FinishTapeOutput != nullptr)
    LabelUnit.LabelRunHooks.FinishTapeOutput();
  PrintEngine.LabelCancelMode = false;
}

// --- alignment labels -------------------------------------------------------------------------------------

void PlaceSampleFields(int p) {
  LabelRunState& run = LabelRun;
  DefinitionField* first = LabelUnit.ActiveLabelHeader.FieldRing;
  DefinitionField* item = first;
  for (int steps = 0; item != nullptr && steps < kMaxRingNodes; ++steps) {
    std::string text = item->Text;
    for (char& c : text) {
      const auto b = static_cast<unsigned char>(c);
      // Characters above 127 of specials show as '*'; control characters
      // of specials and constants would reach the printer as its control
      // letters, so they show as '*' and blanks.
      if (item->Kind == kSpecialItem && (b > 127 || b < 32)) c = '*';
      else if (item->Kind != kSpecialItem && b < 32) c = ' ';
    }
    if (!text.empty()) PutLabelRowText(item->Row, run.format.Indentation + run.width * (p - 1) + item->Column, text);
    item = item->Next;
    if (item == first) break;
  }
}

void PrintSampleLabels() {
  LabelRunState& run = LabelRun;
  RunFlags.RunCancelled = false;
  PrintEngine.LabelRunCancelled = false;
  PrepareLabelDevice();
  // The shared record buffer is overwritten, so whatever reads a field from it during the sample
  // finds nines. The record that was there is gone afterwards and must be read again before it is
  // used.
  ListDatabase.RecordBuffer.fill('9');
  StartLabelPrinter();
  ClearLabelRow();
  for (int p = 1; p <= run.across; ++p) PlaceSampleFields(p);
  run.position = run.across;
  FlushLabelRow();
  EndLabelPrinter();
  CloseLabelDestination();
}

// --- address routines --------------------------------------------------------------------------------------

std::string LastNumberDigits(std::string_view word) {
  std::string group;
  for (char c : word) {
    if (c >= '0' && c <= '9') group += c;
    else if (c == '-') group.clear();
  }
  return group;
}

namespace {

// The first and the last word of a text (words stand between blanks) and
// how many there are: 0, 1, 2, or 3 for three and more.
struct WordEnds {
  std::string_view first;
  std::string_view last;
  int count = 0;
};
// The results are views of the given text and last only as long as it does. For "123 MAIN ST 4"
// the first word is "123", the last is "4" and the count is 3. With a single word, first and last
// are the same.
WordEnds FirstAndLastWords(std::string_view text) {
  WordEnds words;
  const std::size_t first_at = text.find_first_not_of(' ');
  if (first_at == std::string_view::npos) return words;
  const std::size_t last_end = text.find_last_not_of(' ') + 1;
  std::size_t first_end = text.find(' ', first_at);
  if (first_end == std::string_view::npos || first_end > last_end) first_end = last_end;
  words.first = text.substr(first_at, first_end - first_at);
  words.count = 1;
  if (first_end == last_end) {
    words.last = words.first;
    return words;
  }
  const std::size_t last_at = text.find_last_of(' ', last_end - 1) + 1;
  words.last = text.substr(last_at, last_end - last_at);
  const std::string_view between = text.substr(first_end, last_at - first_end);
  words.count = between.find_first_not_of(' ') == std::string_view::npos ? 2 : 3;
  return words;
}

// What the delivery point needs of LastNumberDigits: how many digits the
// last group has and its last two.
struct NumberTail {
  std::size_t count = 0;
  char before_last = '0';
  char last = '0';
};
// Follows the same rules as LastNumberDigits but keeps only the two latest digits, so no string is
// built. A group of one digit leaves before_last at '0'.
NumberTail LastNumberTail(std::string_view word) {
  NumberTail tail;
  for (char c : word) {
    if (c >= '0' && c <= '9') {
      tail.before_last = tail.last;
      tail.last = c;
      ++tail.count;
    } else if (c == '-') {
      tail = {};
    }
  }
  return tail;
}

bool IsWordIgnoringCase(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (UpCaseChar(word[k]) != upper[k]) return false;
  }
  return true;
}

}  // namespace

// Gives two digits in every case. A delivery point field of exactly two characters is used as it
// stands; otherwise the digits come from the delivery address, and "99" is returned when that has
// no number.
std::string DeliveryPointDigits() {
  if (DefinitionField* dp = PostalFields.DeliveryPointField; dp != nullptr) {
    const std::string_view text = FieldTextView(dp, false, LabelRun.address_text);
    if (text.size() == 2) return std::string(text);
  }
  NumberTail digits;
  if (DefinitionField* address = PostalFields.DeliveryAddressField; address != nullptr) {
    const WordEnds words = FirstAndLastWords(FieldTextView(address, false, LabelRun.address_text));
    digits = LastNumberTail(words.first);
    const bool rural = IsWordIgnoringCase(words.first, "RR") || IsWordIgnoringCase(words.first, "HC") ||
                       IsWordIgnoringCase(words.first, "SR");
    // In "1234 MAIN ST" the first word supplies 34. "PO BOX 57" has no digits in its first word,
    // so the last gives 57, and "BOX 7" gives 07. With "123 MAIN" the last word is tried too, but
    // has no digits, so 23 stays.
    if (digits.count == 0 || (!rural && words.count <= 2)) {
      // The last word has the box or route number; a last word without
      // digits leaves the first word's.
      const NumberTail last = LastNumberTail(words.last);
      if (last.count > 0) digits = last;
    }
  }
  if (digits.count == 0) return "99";
  if (digits.count == 1) return {'0', digits.last};
  return {digits.before_last, digits.last};
}

std::string DeliveryPointPair() { return DeliveryPointDigits(); }

std::string ZipPlus4WithDp(bool drop_hyphen) {
  std::string zip;
  ZipCodeTextInto(10, LabelRun.zip_text);
  for (char c : LabelRun.zip_text) {
    if (static_cast<unsigned char>(c) > ' ') zip += c;
  }
  if (zip.size() == 10) zip += DeliveryPointPair();
  if (drop_hyphen && zip.size() >= 6 && zip[5] == '-') zip.erase(5, 1);
  return zip;
}

// Works for 5, 9 or 11 digits, that is a ZIP, a ZIP+4 or one with its delivery point, counted
// after hyphens are removed. Anything else gives a blank instead of a digit.
char ZipCheckDigit(std::string_view zip) {
  std::string digits;
  for (char c : zip) {
    if (c != '-') digits += c;
  }
  const std::size_t n = digits.size();
  const bool all_digits = AllDigits(digits);
  if (!all_digits || (n != 5 && n != 9 && n != 11)) return ' ';
  return PostnetCheckCharacter(digits);
}
