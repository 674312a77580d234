// The postage section of the presort documentation and the postage
// statement variables file <list>.Pnn.
#include "labels/postage.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "common/listdata/batch.h"
#include "common/listdata/directory.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/output/labeldef.h"
#include "common/output/presortselect.h"
#include "common/screen/dates.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "labels/labrp.h"
#include "labels/summaries.h"
#include "platform/dos.h"

namespace labrp {

namespace {

// Weights are whole numbers in this scale, so 1.5 ounces is 15,000 and the break weights below are
// 3.3067 and 3.3363 ounces. Comparisons against them are exact, with no floating point drift.
constexpr std::int64_t kWeightScale = 10'000;  // ten-thousandths of an ounce
constexpr std::int64_t kOunce = kWeightScale;
// Above these weights a Third Class piece pays the pound rate.
constexpr std::int64_t kBreakWeight = 33'067;
constexpr std::int64_t kNonProfitBreakWeight = 33'363;
// Entry discounts off the minimum per piece and off the pound rate.
constexpr Micros kDduPieceDiscount = 22'000, kDduPoundDiscount = 104'000;
// Micros are millionths of a dollar: 17,000 takes 0.017 off each piece and 81,000 takes 0.081 off
// each pound.
constexpr Micros kScfPieceDiscount = 17'000, kScfPoundDiscount = 81'000;
constexpr Micros kBmcPieceDiscount = 12'000, kBmcPoundDiscount = 58'000;
// Row numbers count from 1, as Row() expects, and not from 0 like the array behind it.
constexpr int kSinglePieceRow = 7;
constexpr int kBasicLevelRow = 6;
constexpr int kWalkSequenceRow = 10;
constexpr int kFatalIoError = 101;
// The lowest rate before any line: 9999.0.
constexpr std::int64_t kNoLowestRate = 9999;

const std::string kRule(70, '-');
const std::string kBaseHeading = "                               Piece    Base Rate        Cost";
const std::string kDiscountHeading = " Totals                        Piece   Discount Rate        Cost";

// Divides and rounds halves away from zero, working on magnitudes so both signs round alike: 5 / 2
// gives (10 + 2) / 4 = 3 and -5 / 2 gives -3. The denominator must not be zero.
__int128 RoundedQuotient(__int128 numerator, __int128 denominator) {
  const bool negative = (numerator < 0) != (denominator < 0);
  const __int128 n = numerator < 0 ? -numerator : numerator;
  const __int128 d = denominator < 0 ? -denominator : denominator;
  const __int128 q = (2 * n + d) / (2 * d);
  return negative ? -q : q;
}

// Builds the digits from the low end, since the standard library has no to_string for __int128.
// Zero is answered first because the loop would leave it empty.
std::string Int128Text(__int128 value) {
  if (value == 0) return "0";
  std::string digits;
  const bool negative = value < 0;
  if (negative) value = -value;
  while (value > 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  }
  return negative ? "-" + digits : digits;
}

PresortSummary& Summary() { return LabelProgram.Summary; }
const PresortRunKind& Kind() { return PresortPrint.PresortKind; }
bool PackageOrTray() { return Kind().package_based || Kind().tray_based; }

void Line(std::string_view text = {}) { PrintLine(text); }

// The current line counts as free, so standing on the last body line still gives 1.
int LinesLeft() { return PrintEngine.LastBodyLine - PrintEngine.LinePosition + 1; }

// Appends a code line and a count line to the text in memory; CloseStatementFile puts them on
// disk. Nothing is added while StatementHeld is set, so prices worked out only for comparison stay
// out of the statement.
void AddStatementLines(std::string_view code, long pieces) {
  PostageState& s = Postage;
  if (!s.StatementOpen || s.StatementHeld) return;
  s.StatementText += std::string(code) + "\r\n" + std::to_string(pieces) + "\r\n";
}

// Takes a row number from 1 and clamps it, so a number outside the table reads the nearest row
// instead of memory beyond it.
const RateRow& Row(int row) { return Postage.Rates[static_cast<std::size_t>(std::clamp(row, 1, kRateRows) - 1)]; }

// Keeps the smallest rate seen since ComputePostage cleared LowestSet. The raw values can be
// compared directly because every PieceRate is over the same denominator.
void TrackLowest(PieceRate rate) {
  PostageState& s = Postage;
  if (s.StatementHeld) return;  // the comparisons are no lines of the mailing
  if (!s.LowestSet || rate.value < s.Lowest.value) {
    s.Lowest = rate;
    s.LowestSet = true;
  }
}

// The DDU pass of a list of delivery units alone.
bool DduSitePass() { return !PresortSelect.ddu_sites.empty() && PresortSelect.sites.empty(); }

// --- the set-up ------------------------------------------------------------------------------
// The category popups; -1 when F10 leaves the one whose F10 cancels.
int ChooseCategory() {
  const PresortRunKind& k = Kind();
  // In a batch run no popup is opened: these two parameter values stand for the second item of
  // whichever popup would be shown, and anything else stands for the first.
  const bool second_item = UpperCase(Batch.CategoryParam) == "POST" || UpperCase(Batch.CategoryParam) == "NON-PROF";
  // The help topic is shared by all windows, so it is swapped only while the popup is open and
  // then put back.
  auto popup = [&](std::string_view items, int width) {
    if (RunFlags.BatchRunActive) return second_item ? 2 : 1;
    const std::string topic = Windows.HelpTopicName;
    Windows.HelpTopicName = "MAIL CATEGORY";
    const int item = ChooseFromPopup(items, width, 1);
    Windows.HelpTopicName = topic;
    return item;
  };
  if (k.first_class) {
    if (k.flats) return kFirstClassFlatSize;
    // Item 1 gives category 0 and item 2 gives 1. F10 returns 0, which max() also turns into
    // category 0, so leaving this popup selects the first item.
    return std::max(0, popup("Mailing category    First Class Letter  First Class Postcard", 20) - 1);
  }
  int category = 0;
  if (PackageOrTray() || Summary().LetterOrNews != 0) {
    // Item 1 becomes 2, and item 2 becomes 3, which is then replaced by the non-profit category.
    // F10 gives 1, which the end of the method moves up to 2.
    category = popup("3rd Class Mailing Category Letter                     Non-Profit Letter          ", 27) + 1;
    if (category == 3) category = kNonProfitLetter;
  } else if (k.flats) {
    // Items 1 and 2 become 10 and 11. F10 gives 9, which is raised to 10 below.
    category = popup("3rd Class Automation Flats Flat                       Non-Profit Flat            ", 27) + 9;
  } else {
    const int item = popup("3rd Class Mailing Category Non-Letter (Flat)          Non-Profit Non-Letter      ", 27);
    // F10 here leaves the documentation: it never prices non-letters as letters.
    if (item == 0) return -1;
    category = item + 2;
    if (category == 4) category = kNonProfitFlat;
  }
  // The values 1 and 9 arise only from F10 in the two popups that do not cancel; each moves up to
  // the category of that popup's first item.
  if (category == 1 || category == 9) ++category;
  return category;
}

// The table is a run of fixed-size records indexed by category, so category 2 needs a file of at
// least three records. The size is checked before a pointer into the bytes is formed. The call
// replaces Postage.Rates as a whole.
[[nodiscard]] bool ReadCategoryRecord(const std::string& bytes, int category) {
  const std::size_t at = static_cast<std::size_t>(category) * kRateRecordSize;
  if (bytes.size() < at + kRateRecordSize) {
    RunErrorBecause(kFatalIoError, std::string(kRateTableFile) + " Has No Record " + std::to_string(category));
  }
  Postage.Rates = DecodeRateRecord(
      ConstBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, kRateRecordSize));
  return true;
}

// Only the first character counts, in either case; an empty answer is a no.
bool YesText(std::string_view text) { return !text.empty() && (text[0] == 'Y' || text[0] == 'y'); }

// The output line on the sixth row of the set-up screen.
void ShowDocumentOutput() {
  WriteInTextWindow(1, 6, CenterString(" Output ==>> " + PrinterTable.CurrentDeviceName + " ", 41, '\xCD'));
}

// Text beside an item of the open screen, in colours of its own.
void WriteBesideItem(const DefinitionHeader& screen, int item, int color, int background, std::string_view text) {
  // The window colours are shared state, so they are saved and restored around the write;
  // otherwise later text would take over this item's colours. An item the screen does not have is
  // passed over.
  const DefinitionField* f = ScreenFieldAt(screen, item);
  if (f == nullptr) return;
  const int color_was = Windows.ConsoleTextColor, background_was = Windows.ConsoleTextBackground;
  Windows.ConsoleTextColor = color;
  Windows.ConsoleTextBackground = background;
  WriteInTextWindow(f->Column, f->Row, text);
  Windows.ConsoleTextColor = color_was;
  Windows.ConsoleTextBackground = background_was;
}

// Screen 18: the options, the weight and the letter question; false on F10.
bool AskDocumentationOptions() {
  PostageState& s = Postage;
  const PresortRunKind& k = Kind();
  // The list's own device wins, and 0 there falls back to the directory-wide one. A slot picked
  // with F8 sets SlotChosen, which keeps this default from replacing it when the screen is shown
  // again.
  if (!s.SlotChosen) {
    s.Slot = ListDirectory.CurrentEntry.DocumentDevice != 0 ? ListDirectory.CurrentEntry.DocumentDevice : ListDirectory.DirHeader.OutputDevice;
    LoadOutputDevice(s.Slot);
  }
  DefinitionHeader screen;
  FreeScreenFields(screen, kDocumentationScreen);
  if (OpenScreenWindow(screen, kDocumentationScreen) != LoadScreenStatus::Loaded) {
    CloseWindow(screen);
    FreeScreenFields(screen, kDocumentationScreen);
    return false;
  }
  // The yes/no items for cost, breaks and form start at N each time the screen opens, while the
  // weight and the letter answer start from the values held so far.
  SetScreenFieldText(screen, 2, "N", 0, false);
  SetScreenFieldText(screen, 4, s.WeightText, 0, false);
  SetScreenFieldText(screen, 6, "N", 0, false);
  SetScreenFieldText(screen, 8, "N", 0, false);
  SetScreenFieldText(screen, 10, Summary().LetterOrNews != 0 ? "Y" : "N", 0, false);
  auto skip = [&](int n) {
    if (DefinitionField* f = ScreenFieldAt(screen, n)) f->SkipMark = 1;
  };
  // A postcard's weight is not asked for, because ComputePostage charges postcards at one ounce
  // whatever the text says.
  if (s.Category == kFirstClassPostcard && s.RecordLoaded) skip(4);
  for (int n : {2, 4, 6, 8, 10}) {
    if (const DefinitionField* f = ScreenFieldAt(screen, n)) DrawRecordField(*f);
  }
  // For second class, item 10 answers the NEWS question written over caption 9. The cost and form
  // items are skipped, so their N stands.
  if (k.second_class) {
    WriteBesideItem(screen, 9, 14, 1, " Is this NEWS ?   ");
    skip(2);
    skip(8);
  } else if (k.Automated() || k.first_class) {
    // The letter question does not apply to these runs: its field is skipped and its caption
    // redrawn in another colour. The test that stores the answer after the screen closes must
    // match this one, or a skipped field would overwrite LetterOrNews.
    skip(10);
    if (const DefinitionField* f = ScreenFieldAt(screen, 9)) WriteBesideItem(screen, 9, 8, screen.TextBackground, f->Text);
  }
  ShowDocumentOutput();
  ShowFunctionKeyBar(kDocumentationKeyBar);
  // This flag is shared with other editing, so its old value is kept and put back once the loop
  // ends.
  const bool extra = RecordEntry.EditExtraKeys;
  RecordEntry.EditExtraKeys = true;
  DefinitionField* first = NextScreenField(screen, screen.FieldRing, true, false);
  std::uint8_t key = 0;
  // Only F2 and F10 end the loop. F8 changes the output device and returns to editing, and any
  // other key that ends an edit just starts it again.
  for (;;) {
    key = EditScreenFields(screen, first);
    if (key == kKeyF8) {
      // A result of 0 or less leaves the present device as it was.
      if (const int slot = ChooseDocumentSlot(); slot > 0) {
        s.Slot = slot;
        s.SlotChosen = true;
        LoadOutputDevice(slot);
      }
      ShowDocumentOutput();
      continue;
    }
    if (key == kKeyF2 || key == kKeyF10) break;
  }
  RecordEntry.EditExtraKeys = extra;
  // The answers are copied out before the window is closed, because the fields holding them are
  // freed with the screen.
  const std::string cost = ScreenFieldText(screen, 2), weight = ScreenFieldText(screen, 4);
  const std::string breaks = ScreenFieldText(screen, 6), form = ScreenFieldText(screen, 8);
  const std::string letter = ScreenFieldText(screen, 10);
  CloseWindow(screen);
  FreeScreenFields(screen, kDocumentationScreen);
  // Leaving with F10 drops the typed answers, but a device chosen with F8 has already been stored
  // in Slot.
  if (key != kKeyF2) return false;
  s.CostOnly = YesText(cost);
  s.SackBreaks = YesText(breaks);
  s.PostageForm = YesText(form);
  std::string typed = weight;
  Trim(typed);
  // A blank weight keeps the previous text instead of becoming an empty one.
  if (!typed.empty()) s.WeightText = typed;
  if (k.second_class || !(k.Automated() || k.first_class)) {
    Summary().LetterOrNews = YesText(letter) ? 1 : 0;
  }
  // Later sites take the same answers.
  Batch.OutputParam = static_cast<char>('0' + std::clamp(s.Slot, 0, 9));
  // Y and N are the exact letters TakeStoredAnswers compares with when it reads these fields back,
  // so both places must change together.
  Batch.CostParam = s.CostOnly ? 'Y' : 'N';
  Batch.BreaksParam = s.SackBreaks ? 'Y' : 'N';
  Batch.PsFormParam = s.PostageForm ? 'Y' : 'N';
  Batch.WeightParam = s.WeightText.substr(0, 14);
  return true;
}

// The counterpart of the storing at the end of AskDocumentationOptions. An output character that
// is not a digit means the disk file slot, and an empty weight leaves the WeightText that
// LoadRateTable has just taken from the summary.
void TakeStoredAnswers() {
  PostageState& s = Postage;
  const char out = Batch.OutputParam;
  s.Slot = out >= '0' && out <= '9' ? out - '0' : kSlotDiskFile;
  s.CostOnly = Batch.CostParam == 'Y';
  s.SackBreaks = Batch.BreaksParam == 'Y';
  s.PostageForm = Batch.PsFormParam == 'Y';
  if (!Batch.WeightParam.empty()) s.WeightText = Batch.WeightParam;
}

// --- the lines -------------------------------------------------------------------------------
void PostageLine(std::string_view caption, bool entry, int row, long pieces, std::int64_t weight) {
  // A count of zero prints nothing and, as PriceLine is not reached, leaves the total, the lowest
  // rate and the statement alone.
  if (pieces == 0) return;
  std::string text(caption);
  // The suffix is added before padding, so the figures start in column 26 with or without it. It
  // reads DduLine, which must therefore be set before the call.
  if (entry) text += EntryDiscountSuffix(Postage.DduLine);
  Line(PadRight(text, 25, ' ') + PriceLine(entry, row, pieces, weight, true));
}

// A line without and then with entry discount.
void PostageLinePair(std::string_view caption, int row, long plain, long eligible, std::int64_t weight) {
  PostageLine(caption, false, row, plain, weight);
  PostageLine(caption, true, row, eligible, weight);
}

// Unlike PostageLine this prints zero counts too; PriceLine keeps those from affecting the lowest
// rate and the statement.
void FirstClassLine(std::string_view caption, int row, long pieces, std::int64_t weight) {
  Line(std::string(caption) + PriceLine(false, row, pieces, weight, false));
}

// Prints the priced lines and then the sum. Each line adds its own charge to s.Total through
// PriceLine, so the total may be printed only after the last of them, and the caller must have
// zeroed it first. Tiers 2, 3 and 4 are the 5-digit, 3-digit and residual pieces.
void FirstClassLines(const PostageInput& in, long all, std::int64_t weight, int extra) {
  const PostageState& s = Postage;
  const TierCounts& t = in.tiers;
  Line();
  Line(kBaseHeading);
  Line(kRule);
  if (in.carrier_route) {
    FirstClassLine(" CR Pieces           ", 1, t[1].total - t[1].entry_other - t[1].entry_zip4, weight);
  }
  // Flats have one barcoded rate for 5-digit and 3-digit together, row 8; other pieces are split
  // between rows 8 and 9.
  if (s.ZipPlus4Rule) {
    if (Kind().flats) {
      FirstClassLine(" 3/5 Digit Barcoded  ", 8, t[2].barcoded + t[3].barcoded, weight);
    } else {
      FirstClassLine(" 5 Dg ZIP+4 Barcoded ", 8, t[2].barcoded, weight);
      FirstClassLine(" 3 Dg ZIP+4 Barcoded ", 9, t[3].barcoded, weight);
    }
    FirstClassLine(" ZIP+4 Presort       ", 3, t[2].non_barcoded + t[3].non_barcoded, weight);
  }
  FirstClassLine(" Presort             ", 5, t[2].non_zip4 + t[3].non_zip4, weight);
  // Residual ZIP+4 pieces share one line whether barcoded or not; only the caption and the rate
  // row depend on the category.
  const long residual_zip4 = t[4].barcoded + t[4].non_barcoded;
  if (s.Category == kFirstClassPostcard && s.CountBarcoded) {
    FirstClassLine(" ZIP+4 Barcoded      ", 4, residual_zip4, weight);
  } else {
    FirstClassLine(" NonPre ZIP+4        ", 6, residual_zip4, weight);
  }
  FirstClassLine(" Single Piece        ", 7, t[4].non_zip4, weight);
  Line(kRule);
  Line(PadLeft(MillsText(s.Total, 9, 2), 64, ' '));
  Line(kRule);
  Line();
  const RateRow& single = Row(kSinglePieceRow);
  // The whole mailing at the single piece rate, in millionths of a dollar, rounded once to mills.
  // With RateA 300,000, RateB 200,000, one extra ounce and 100 pieces this is 50,000,000, or
  // 50,000 mills, printed as 50.00 before the actual cost is taken off.
  const Micros full = static_cast<Micros>(all) * single.RateA + static_cast<Micros>(extra) * all * single.RateB;
  Line("Presort Savings = " + MillsText(static_cast<Mills>(RoundedQuotient(full, 1000)) - s.Total, 9, 2));
}

// Prints the category, any notes, the priced lines with their sum, and two comparisons with dearer
// rates. The comparisons come last because they need the finished total.
void ThirdClassLines(const PostageInput& in, long all, std::int64_t weight, int extra) {
  PostageState& s = Postage;
  const TierCounts& t = in.tiers;
  switch (s.Category) {
    case kThirdClassLetter: Line(" Third Class Letter"); break;
    case kThirdClassFlat: Line(" Third Class Flat"); break;
    case kNonProfitLetter: Line(" NON-PROFIT Letter"); break;
    case kNonProfitFlat: Line(" NON-PROFIT Flat"); break;
    default: break;
  }
  if ((s.Category == kThirdClassFlat || s.Category == kNonProfitFlat) && s.ZipPlus4Rule) {
    Line("   *** Note ***");
    Line("   The sortation used does not provide additional discounts");
    Line("   for non-letter ZIP+4 or Barcoded pieces");
  }
  if (in.walk_sequence) {
    Line("   *** Note ***");
    Line("   Rates for Walk-Sequence mailings are at Carrier Route and");
    Line("   Basic Presort levels. Discounts for 3/5 presort, ZIP+4, or");
    Line("   ZIP+4 Barcoded do not apply.");
  }
  s.Total = 0;
  Line();
  // The heading follows the entry selection, except on a pass over delivery units alone, where
  // PriceLine takes no discount either.
  const bool discount = (PresortSelect.scf_entry || PresortSelect.bmc_entry) && !DduSitePass();
  Line(discount ? kDiscountHeading : kBaseHeading);
  Line(kRule);
  // PriceLine reads this flag to decide whether the pound rate may apply, so it must be set before
  // the first line is priced.
  s.AboveBreak = AboveBreak(s.Category, Kind().flats, weight);
  // In tier 1 entry_zip4 holds the DDU pieces and entry_other those with SCF or BMC entry. In the
  // other tiers entry_zip4 is the discounted share of the ZIP+4 or barcoded pieces.
  const long cr = t[1].total, cr_entry = t[1].entry_other, cr_ddu = t[1].entry_zip4;
  // DduLine is raised for this one call only. Left on, it would give the DDU caption, code and
  // discount to the entry lines that follow.
  auto ddu_line = [&](std::string_view caption, int row) {
    s.DduLine = true;
    PostageLine(caption, true, row, cr_ddu, weight);
    s.DduLine = false;
  };
  // The three groups add up to the tier: 1,000 pieces with 300 entry and 200 DDU print as 500, 300
  // and 200. Walk-sequence pieces take row 10 in place of row 1, so only one of the two branches
  // may run.
  if (in.walk_sequence) {
    PostageLinePair(" CR Walk Sequence", kWalkSequenceRow, cr - cr_entry - cr_ddu, cr_entry, weight);
    // The DDU pieces of a walk-sequence mailing are priced too, never dropped.
    ddu_line(" CR Walk Sequence", kWalkSequenceRow);
  } else if (in.carrier_route) {
    PostageLinePair(" CR Pieces", 1, cr - cr_entry - cr_ddu, cr_entry, weight);
    ddu_line(" CR Pieces", 1);
  }
  if (s.ZipPlus4Rule) {
    if (s.CountBarcoded) {
      if (Kind().flats) {
        PostageLinePair(" 3/5 Dg Barcoded", 8, t[2].barcoded + t[3].barcoded - t[2].entry_zip4 - t[3].entry_zip4,
                        t[2].entry_zip4 + t[3].entry_zip4, weight);
      } else {
        PostageLinePair(" 5 Digit Barcoded", 8, t[2].barcoded - t[2].entry_zip4, t[2].entry_zip4, weight);
        PostageLinePair(" 3 Digit Barcoded", 9, t[3].barcoded - t[3].entry_zip4, t[3].entry_zip4, weight);
      }
      PostageLinePair(" Basic Barcoded", 2, t[4].barcoded - t[4].entry_zip4, t[4].entry_zip4, weight);
    }
    if (t[2].non_barcoded + t[3].non_barcoded > 0) {
      PostageLinePair(" 3/5 Digit ZIP+4", 3, t[2].non_barcoded + t[3].non_barcoded - t[2].entry_zip4 - t[3].entry_zip4,
                      t[2].entry_zip4 + t[3].entry_zip4, weight);
    }
  }
  // Here entry_other is the discounted share of the pieces without ZIP+4, so it is taken from the
  // plain count and priced on its own line.
  PostageLinePair(" 3/5 Digit", 4, t[2].non_zip4 + t[3].non_zip4 - t[2].entry_other - t[3].entry_other,
                  t[2].entry_other + t[3].entry_other, weight);
  if (s.ZipPlus4Rule) PostageLine(" Basic ZIP+4", false, 5, t[4].non_barcoded, weight);
  PostageLinePair(" Total Basic Level", kBasicLevelRow, t[4].non_zip4 - t[4].entry_other, t[4].entry_other, weight);
  Line(kRule);
  // The piece count ends in column 37, under the counts of the lines above: a 25-column caption
  // and a 12-column number.
  Line(PadLeft(LongToStrGrouped(all, 12), 37, ' ') + PadLeft(MillsText(s.Total, 9, 2), 27, ' '));
  Line(kRule);
  // From here to the end prices are only compared. The flag keeps them out of the statement file
  // and away from the lowest rate.
  s.StatementHeld = true;
  // This row was saved from record 0 of the rate table, since Rates now holds the record of the
  // chosen category.
  const RateRow& single = s.SinglePiece;
  const Micros full = static_cast<Micros>(all) * single.RateA + static_cast<Micros>(extra) * all * single.RateB;
  Line("Presort Savings From Single Piece Rate     =" +
       MillsText(static_cast<Mills>(RoundedQuotient(full, 1000)) - s.Total, 9, 2));
  // PriceLine reports its charge only by adding to s.Total, so the real cost is set aside, the
  // total zeroed for the trial, and the cost put back. ComputePostage still needs it for the
  // balance line.
  const Mills cost = s.Total;
  s.Total = 0;
  (void)PriceLine(false, kSinglePieceRow, all, weight, true);
  const Mills basic = s.Total;
  s.Total = cost;
  Line("Presort Savings From Basic Level Rate      =" + MillsText(basic - cost, 9, 2));
  s.StatementHeld = false;
}

// Starts a statement by writing its head to disk at once. When none is wanted, the numbers have
// run out or the write fails, StatementOpen stays false and the later calls that add or close do
// nothing, so the documentation still prints.
bool OpenStatementFile(const PostageInput& in, std::int64_t weight) {
  PostageState& s = Postage;
  // Cleared before any early return, so text or a name from an earlier site cannot carry over.
  s.StatementOpen = false;
  s.StatementText.clear();
  s.StatementName.clear();
  if (!s.StatementWanted) return false;
  // Every statement file gets a number of its own: a later site or run
  // never overwrites an earlier one.
  const int number = Summary().PostageFileCount;
  if (number >= kMostPostageFiles) return false;
  s.StatementName = ListDirectory.ListBasePath + PostageFileExtension(number);
  s.StatementText = PostageStatementHead(TodayText(false), s.Category, WeightText(weight), in.sacks, in.container,
                                         s.CategoryLetter);
  // The number is used up only after this write succeeds; a failed attempt leaves PostageFileCount
  // unchanged.
  if (WriteWholeDosFile(s.StatementName, s.StatementText) != kDosOk) {
    s.StatementText.clear();
    return false;
  }
  s.StatementOpen = true;
  Summary().PostageFileCount = static_cast<std::uint8_t>(number + 1);
  return true;
}

// Writes the file a second time, now the head plus the lines gathered since. A failure here is a
// run error, unlike at opening, because a file with only its head would be left behind.
void CloseStatementFile() {
  PostageState& s = Postage;
  if (!s.StatementOpen) return;
  s.StatementOpen = false;
  if (WriteWholeDosFile(s.StatementName, s.StatementText) != kDosOk) {
    RunErrorBecause(kFatalIoError, s.StatementName + " Cannot Be Written");
  }
}

}  // namespace

// --- the pieces of arithmetic ------------------------------------------------------------------

RateRecord DecodeRateRecord(ConstBytes bytes) {
  // Each row holds three 6-byte reals at offsets 0, 6 and 12, turned into whole millionths so
  // later arithmetic is exact: 0.25 becomes 250,000. The buffer must hold a full record.
  RateRecord record{};
  auto micros = [&](std::size_t at) {
    const double value = GetReal6(bytes, at);
    // A value that is not finite becomes 0, and the clamp keeps the scaled number within 1e12,
    // well inside what llround can return.
    return std::isfinite(value) ? static_cast<Micros>(std::llround(std::clamp(value, -1e6, 1e6) * 1e6)) : 0;
  };
  for (std::size_t r = 0; r < record.size(); ++r) {
    const std::size_t at = r * kRateRowSize;
    record[r] = {micros(at), micros(at + 6), micros(at + 12)};
  }
  return record;
}

// The inverse of DecodeRateRecord with the same offsets; a change of layout must be made in both.
void EncodeRateRecord(const RateRecord& record, Bytes bytes) {
  for (std::size_t r = 0; r < record.size(); ++r) {
    const std::size_t at = r * kRateRowSize;
    PutReal6(bytes, at, static_cast<double>(record[r].RateA) / 1e6);
    PutReal6(bytes, at + 6, static_cast<double>(record[r].RateB) / 1e6);
    PutReal6(bytes, at + 12, static_cast<double>(record[r].RateC) / 1e6);
  }
}

// Reads a decimal weight without floating point: 3.25 gives whole 3 and fraction 25, padded to
// 2500, so 32,500. Blank, zero or unreadable text gives one ounce, so callers always receive a
// weight above zero.
std::int64_t WeightFromText(std::string_view text) {
  std::string t(text);
  Trim(t);
  std::int64_t whole = 0, fraction = 0;
  int places = 0;
  bool point = false, digits = false;
  for (char c : t) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      if (!point) {
        // Stops the whole part at nine digits, which keeps the scaling below from overflowing; a
        // tenth digit makes the text count as unreadable.
        if (whole > 99'999'999) return kOunce;
        whole = whole * 10 + (c - '0');
      } else if (places < 4) {
        // Digits past the fourth place are dropped, not rounded: 1.99999 is 19,999.
        fraction = fraction * 10 + (c - '0');
        ++places;
      }
    } else {
      return kOunce;
    }
  }
  // Pads to four places, so .5 becomes 5000 and not 5.
  while (places < 4) {
    fraction *= 10;
    ++places;
  }
  const std::int64_t weight = whole * kWeightScale + fraction;
  return digits && weight > 0 ? weight : kOunce;
}

std::string WeightText(std::int64_t weight) { return FixedText(weight, kWeightScale, 4, 4); }

// Counts started ounces after the first: 10,000 gives 0, 10,001 gives 1 and 25,000 gives 2. The
// weight must be at least 1, as WeightFromText ensures; 0 would give -1.
int ExtraOunces(std::int64_t weight) { return static_cast<int>((weight + 9999) / kWeightScale) - 1; }

// A weight exactly at the break is not above it. The flat-size test comes first, so a non-profit
// flat in a flats run uses 33,067 and not 33,363: at 33,200 it is above the break there, but not
// in other runs.
bool AboveBreak(int category, bool flat_size, std::int64_t weight) {
  if (flat_size) return weight > kBreakWeight;
  if (category == kNonProfitFlat || category == kNonProfitAutomationFlat) return weight > kNonProfitBreakWeight;
  if (category == kThirdClassFlat) return weight > kBreakWeight;
  return false;
}

// For letters, packages or trays decide before the break weight is looked at. Single letters are
// padded so each result has two characters.
std::string RateCategoryLetterFor(int category, bool package_or_tray, bool above_break) {
  switch (category) {
    case kFirstClassLetter:
    case kThirdClassLetter:
    case kNonProfitLetter: return package_or_tray ? "A " : above_break ? "D1" : "B ";
    case kFirstClassPostcard: return "D ";
    case kThirdClassFlat:
    case kNonProfitFlat: return above_break ? "D3" : "C2";
    default: return above_break ? "D2" : "C1";
  }
}

long DropOffMinimum(double weight) {
  // A weight of 0 (or a damaged summary) never divides.
  if (!(weight > 0.0) || !std::isfinite(weight)) weight = 1.0;
  // Takes the smaller of 200 and 800 / weight rounded down: 5.0 gives 160, while 2.0 gives 400 and
  // is held at 200. The limit is applied before the cast, as a tiny weight could give a quotient
  // too large for a long.
  const double pieces = std::floor(800.0 / weight);
  return MinLong(200, static_cast<long>(std::min(pieces, 200.0)));
}

// Dollars as a fraction become mills. Widening to 128 bits before multiplying by 1000 prevents
// overflow.
Mills RoundLowestRate(std::int64_t numerator, std::int64_t denominator) {
  return static_cast<Mills>(RoundedQuotient(static_cast<__int128>(numerator) * 1000, denominator));
}

// Puts a plain dollar rate over the shared denominator so it can be compared with and added to
// pound rates. No precision is lost as long as kRateDenominator is a multiple of a million.
PieceRate RateOfMicros(Micros micros) { return {static_cast<__int128>(micros) * (kRateDenominator / 1'000'000)}; }

// The pound part plus a fixed part per piece. At 4 ounces, weight 40,000, a RateA of 600,000 adds
// 40,000 x 600,000 over 1.6 x 10^11, or 0.15 dollars.
PieceRate PoundRate(Micros rate_a, Micros rate_b, std::int64_t weight) {
  // (W / 16) x RateA with W in 1e-4 oz and RateA in 1e-6 dollars is
  // weight x RateA / (16 x 10^4 x 10^6) dollars: exact in these units.
  return {RateOfMicros(rate_b).value + static_cast<__int128>(weight) * rate_a};
}

// Rounds once on the whole product, not per piece: 3 pieces at 0.1665 come to 499.5 mills and are
// charged 500.
Mills ChargeOf(long pieces, PieceRate rate) {
  return static_cast<Mills>(RoundedQuotient(static_cast<__int128>(pieces) * rate.value, kRateDenominator / 1000));
}

// Prints a fraction with fixed decimals from integers alone, rounding halves away from zero:
// 1,234,567 over 1,000,000 with three decimals is 1.235. The sign is taken after rounding, so a
// small negative that rounds to nothing prints without a minus.
std::string FixedText(__int128 numerator, __int128 denominator, int width, int decimals) {
  __int128 scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const __int128 scaled = RoundedQuotient(numerator * scale, denominator);
  const bool negative = scaled < 0;
  const __int128 magnitude = negative ? -scaled : scaled;
  std::string text = Int128Text(magnitude / scale);
  if (decimals > 0) {
    std::string fraction = Int128Text(magnitude % scale);
    // The remainder loses its leading zeros as a number, so they are put back: 5 hundredths must
    // print as .05 and not .5.
    text += "." + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
  }
  if (negative) text = "-" + text;
  // Like a number printed with a width: wider when the value needs it.
  const std::size_t wanted = static_cast<std::size_t>(std::max(width, 0));
  return text.size() < wanted ? std::string(wanted - text.size(), ' ') + text : text;
}

std::string MillsText(Mills mills, int width, int decimals) { return FixedText(mills, 1000, width, decimals); }

std::string GroupedMillsText(Mills mills, int width, int decimals) {
  // Formatted without a width first, since leading blanks would be counted as digits when the
  // commas go in.
  std::string text = MillsText(mills, 0, decimals);
  const std::size_t sign = text.starts_with("-") ? 1 : 0;
  std::size_t end = text.find('.');
  if (end == std::string::npos) end = text.size();
  // Works leftward from the decimal point. Starting the limit after the sign keeps a comma from
  // following the minus: -123.00 stays as it is, while -1234567.89 becomes -1,234,567.89.
  for (std::size_t at = end; at > sign + 3; at -= 3) text.insert(at - 3, ",");
  const std::size_t wanted = static_cast<std::size_t>(std::max(width, 0));
  return text.size() < wanted ? std::string(wanted - text.size(), ' ') + text : text;
}

// Later tests win, so DDU overrides BMC and BMC overrides SCF. PriceLine picks its discount in the
// same order, which keeps caption and rate in step.
std::string EntryDiscountSuffix(bool ddu) {
  std::string suffix = " ";
  if (PresortSelect.scf_entry) suffix = "-SCF ";
  if (PresortSelect.bmc_entry) suffix = "-BMC ";
  if (ddu) suffix = "-DDU ";
  return suffix;
}

std::string PostageFileExtension(int number) { return fmt::format(".P{:02d}", std::clamp(number, 0, 99)); }

std::string PostageStatementHead(std::string_view date, int category, std::string_view weight, long sacks,
                                 std::string_view container, std::string_view letter) {
  std::string today(date.substr(0, std::min<std::size_t>(8, date.size())));
  std::erase(today, '/');
  // The range test depends on the numeric order of the category constants, and the two categories
  // named first must be tested before it.
  const char* kind = category == kThirdClassFlat || category == kNonProfitFlat ? "2"
                     : category >= kFirstClassFlatSize && category <= kNonProfitAutomationFlat ? "3"
                                                                                                : "1";
  // The file has no field names, so a value is known only by its line. The runs of empty lines
  // hold places and must keep their number.
  std::string out = "ORVNDAPSVARS\r\n";
  for (int i = 0; i < 10; ++i) out += "\r\n";
  out += today + "\r\n";
  out += std::string(kind) + "\r\n";
  for (int i = 0; i < 5; ++i) out += "\r\n";
  out += PadLeft(FixedText(WeightFromText(weight), kWeightScale, 8, 4), 8, ' ') + "\r\n";
  out += std::to_string(sacks) + " " + std::string(container) + "s\r\n";
  out += "\r\n\r\n";
  out += std::string(letter) + "\r\n";
  return out;
}

// --- the unit ----------------------------------------------------------------------------------

void ResetPostage() { Postage = PostageState{}; }

// Returns the text of one line but also charges it: the cost goes into s.Total, and the lowest
// rate and the statement lines are updated. Calling it twice for the same pieces counts them
// twice, so trial pricing has to save the total and set StatementHeld.
std::string PriceLine(bool entry, int row, long pieces, std::int64_t weight, bool third_class) {
  PostageState& s = Postage;
  const RateRow& r = Row(row);
  if (!third_class) {
    const int extra = ExtraOunces(weight);
    // Up to one extra ounce the base is RateA; from two on it is RateC. Every extra ounce adds
    // RateB, so two of them cost RateC + 2 x RateB.
    const Micros rate = extra <= 1 ? r.RateA : r.RateC;
    const Micros added = static_cast<Micros>(extra) * r.RateB;
    const __int128 charge_micros = static_cast<__int128>(pieces) * (rate + added);
    const Mills charge = static_cast<Mills>(RoundedQuotient(charge_micros, 1000));
    if (charge > 0) TrackLowest(RateOfMicros(rate + added));
    if (charge != 0) AddStatementLines(PadLeft(std::to_string(row), 2, ' '), pieces);
    s.Total += charge;
    return LongToStrGrouped(pieces, 12) + FixedText(rate, 1'000'000, 6, 3) + "+" + FixedText(added, 1'000'000, 2, 2) +
           "=" + FixedText(rate + added, 1'000'000, 3, 3) + MillsText(charge, 10, 3);
  }
  // In third class the columns mean something else: RateC is the minimum per piece, RateA the
  // price per pound and RateB a fixed part per piece added to the pound price.
  Micros minimum = r.RateC;
  Micros pound = r.RateA;
  int code = row;
  if (entry && !DduSitePass()) {
    if (s.DduLine) {
      minimum -= kDduPieceDiscount;
      pound -= kDduPoundDiscount;
      // The statement code carries the entry type in its offset: row 1 is 1 without discount, -1
      // for BMC, -11 for SCF and -21 for DDU.
      code = -(row + 20);
    } else {
      if (PresortSelect.scf_entry) {
        minimum = r.RateC - kScfPieceDiscount;
        pound = r.RateA - kScfPoundDiscount;
        code = -(row + 10);
      }
      // Starts again from the table row, so with both entries selected the BMC discount replaces
      // the SCF one and the two never add up.
      if (PresortSelect.bmc_entry) {
        minimum = r.RateC - kBmcPieceDiscount;
        pound = r.RateA - kBmcPoundDiscount;
        code = -row;
      }
    }
  }
  const PieceRate per_piece = PoundRate(pound, r.RateB, weight);
  const PieceRate least = RateOfMicros(minimum);
  PieceRate shown = least;
  Mills charge = ChargeOf(pieces, least);
  // The pound rate is charged only above the break weight and only when it exceeds the minimum.
  // With a minimum of 0.20 and a pound rate working out at 0.22, 0.22 is charged; at 0.18 the
  // minimum stands.
  if (s.AboveBreak && per_piece.value > least.value) {
    charge = ChargeOf(pieces, per_piece);
    shown = per_piece;
  }
  TrackLowest(shown);
  if (charge != 0) AddStatementLines(PadLeft(std::to_string(code), 3, ' '), pieces);
  s.Total += charge;
  return LongToStrGrouped(pieces, 12) + FixedText(shown.value, kRateDenominator, 12, 4) + MillsText(charge, 12, 3);
}

// Prepares Postage before anything is priced: rates, category, weight and options, in that order.
// False means the user left a popup or the screen. A rate file that is absent or too short is not
// an error here; RecordLoaded then stays false and the options are still settled.
bool LoadRateTable(bool ask_again) {
  PostageState& s = Postage;
  const PresortRunKind& k = Kind();
  s.StatementWanted = !k.second_class;
  s.PostageForm = false;
  s.NonProfitNonLetter = false;
  s.RecordLoaded = false;
  std::string bytes;
  const bool opened = !k.second_class && ReadWholeDosFile(std::string(kRateTableFile), bytes) == kDosOk &&
                      bytes.size() >= kRateRecordSize;
  const bool asking = ask_again && !RunFlags.BatchRunActive;
  if (opened) {
    (void)ReadCategoryRecord(bytes, 0);
    // Must be saved now: reading the category's record below replaces Rates.
    s.SinglePiece = s.Rates[kSinglePieceRow - 1];
    // Without asking again, the category comes from the summary, where an earlier pass through
    // here stored it.
    const int category = ask_again ? ChooseCategory() : Summary().MailingCategory;
    // Checked before the value is used, since a negative category would index in front of the
    // table.
    if (category < 0) return false;
    s.NonProfitNonLetter = category == kNonProfitFlat || category == kNonProfitAutomationFlat;
    (void)ReadCategoryRecord(bytes, category);
    s.Category = category;
    Summary().MailingCategory = static_cast<std::uint8_t>(category);
    s.RecordLoaded = true;
  }
  // A damaged summary could hold any bit pattern, so the weight is made finite and brought into
  // range before it is turned into text.
  double piece_weight = Summary().PieceWeight;
  if (!std::isfinite(piece_weight)) piece_weight = 1.0;
  s.WeightText = fmt::format("{:4.4f}", std::clamp(piece_weight, 0.0, 99999.0));
  s.ZipPlus4Rule = k.Automated();
  s.CountBarcoded = s.ZipPlus4Rule && Summary().ZipPlus4NonBarcoded == 0;
  // The weight text above must be set first, as stored answers replace it only when they contain a
  // weight.
  if (!asking) {
    TakeStoredAnswers();
    if (DestinationEntryActive()) s.QuestionsAnswered = true;
    return true;
  }
  if (!AskDocumentationOptions()) return false;
  if (DestinationEntryActive()) s.QuestionsAnswered = true;
  return true;
}

// Needs the category and weight text from LoadRateTable, and must run before ComputePostage, which
// writes the letter into the statement head as soon as it opens the file.
void RateCategoryLetter() {
  PostageState& s = Postage;
  const std::int64_t weight = WeightFromText(s.WeightText);
  s.AboveBreak = Kind().third_class && AboveBreak(s.Category, Kind().flats, weight);
  s.CategoryLetter = RateCategoryLetterFor(s.Category, PackageOrTray(), s.AboveBreak);
}

// Prints the whole postage section. The statement is opened before any line is priced, because
// PriceLine appends to it, and closed after the last. Total, lowest rate and DDU flag are reset
// here so that each site starts afresh.
void ComputePostage(const PostageInput& in) {
  PostageState& s = Postage;
  std::int64_t weight = WeightFromText(s.WeightText);
  (void)OpenStatementFile(in, weight);
  if (LinesLeft() < 12) StartNewPage();
  int extra = ExtraOunces(weight);
  s.Total = 0;
  s.LowestSet = false;
  s.DduLine = false;
  const TierCounts& t = in.tiers;
  long all = t[1].total;
  for (int tier = 2; tier <= 4; ++tier) {
    const TierCount& c = t[static_cast<std::size_t>(tier)];
    // These three counts do not overlap. The entry counts are shares of them and are left out, or
    // discounted pieces would be counted twice.
    all += c.barcoded + c.non_barcoded + c.non_zip4;
  }
  if (in.carrier_route) {
    // Sixteen ounces at the weight scale make 160,000 units to the pound: 500 pieces of 2 ounces
    // are 10,000,000 units, or 62.5 pounds.
    Line(" Total Weight of Carrier Route pieces: " + FixedText(static_cast<__int128>(t[1].total) * weight, 16 * kWeightScale, 7, 1) +
         " pounds");
  }
  Summary().DocumentedPieces = static_cast<std::int32_t>(all);
  // Taken before the postcard branch below resets the weight, so the summary keeps the weight as
  // entered.
  Summary().MailingWeightPounds = static_cast<double>(all) * static_cast<double>(weight) / (16.0 * kWeightScale);
  if (s.Category == kFirstClassPostcard && !Kind().third_class) {
    Line(" Mailing cost based on the post card rate");
    // Postcards are charged from the weight they are reset to.
    weight = kOunce;
    // Must follow the new weight, or the pieces would still be charged for the ounces of the old
    // one.
    extra = ExtraOunces(weight);
  } else {
    Line(" Mailing cost based on a single piece weight of" + s.WeightText + " oz (" +
         FixedText(weight, 16 * kWeightScale, 3, 4) + " lbs)");
    Line(" Total mailing weight: " + FixedText(static_cast<__int128>(all) * weight, 16 * kWeightScale, 7, 1) +
         " pounds" + " in " + std::to_string(in.sacks) + in.container + "s");
  }
  if (Kind().third_class) ThirdClassLines(in, all, weight, extra);
  else FirstClassLines(in, all, weight, extra);
  // With no line priced there is no lowest rate, and the placeholder is scaled from dollars to
  // mills to match the other branch.
  const Mills lowest = s.LowestSet ? RoundLowestRate(static_cast<std::int64_t>(s.Lowest.value), kRateDenominator)
                                   : kNoLowestRate * 1000;
  // What is owed beyond paying the lowest rate for every piece: 1,000 pieces costing 250.00 with a
  // lowest rate of 0.198 leave 52.00.
  Line("Balance due if using lowest rate of " + MillsText(lowest, 4, 3) + " =" +
       MillsText(s.Total - static_cast<Mills>(all) * lowest, 9, 2));
  Line(kRule);
  CloseStatementFile();
  (void)WritePresortSummaryFile(ListDirectory.ListBasePath + std::string(kPresortSummaryFileExtension), Summary());
}

// Undoes OpenStatementFile for a statement still open: the file is deleted and its number given
// back for the next one. After CloseStatementFile has run this does nothing, so a finished
// statement stays.
void DiscardPostageStatement() {
  PostageState& s = Postage;
  if (!s.StatementOpen) return;
  s.StatementOpen = false;
  (void)DeleteDosFile(s.StatementName);
  if (Summary().PostageFileCount > 0) --Summary().PostageFileCount;
}

}  // namespace labrp
