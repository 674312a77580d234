// The presort documentation ("ZIP totals"): the sacks and packs of a
// presorted mailing in sack order, grouped by rate tier (carrier route,
// 5-digit, 3-digit or 3/5, residual) with the pieces that decide each tier's
// postage, then the presort parameters, the ZIP+4 table and the ZIP+4 rule.
#include <fmt/format.h>

#include <array>
#include <string>
#include <vector>

#include "common/listdata/batch.h"
#include "common/listdata/chain.h"
#include "common/listdata/datafile.h"
#include "common/listdata/destination.h"
#include "common/listdata/directory.h"
#include "common/listdata/fields.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/postalfields.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/output/labelrun.h"
#include "common/output/presortselect.h"
#include "common/output/sackreader.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "labels/labrp.h"
#include "labels/postage.h"
#include "labels/summaries.h"

namespace labrp {

namespace {

constexpr int kAnyCharacterClass = 1;
// Tiers are numbered 1 carrier route, 2 five-digit, 3 three-digit or 3/5 and 4 residual. The
// arrays sized with one more entry are indexed by the tier or column number itself, so entry 0
// stays unused.
constexpr int kTiers = 4;
constexpr int kColumns = 7;
constexpr int kNonUspsLevel = 9;
// The ZIP+4 share an automation rate needs: 85%, 80% for flat-size mail.
constexpr double kZipPlus4Minimum = 85.0;
constexpr double kFlatsZipPlus4Minimum = 80.0;

// The state of one documentation pass. DocumentOnce sets the whole of it back and then copies the
// user's choices from Postage, so counts do not carry over from one destination site to the next.
// PrintPresortDocumentation still reads postage_form after the last pass.
struct DocumentationState {
  bool cost_only = false;
  bool sack_breaks = true;
  bool postage_form = false;
  bool zip4_rule = false;
  bool count_barcoded = false;
  int slot = kSlotDiskFile;
  std::array<TierCount, kTiers + 1> tiers{};
  std::array<long, kColumns + 1> columns{};
  // The number of columns in the totals line. The last one is the cumulative column, which the row
  // code fills directly and not through FormatCount.
  int column_count = 4;
  long cumulative = 0;
  long highest_sack = 0;
  long non_usps = 0;
  long unique_zip4 = 0;
  long unique_other = 0;
  std::string container;
  std::string rule_line;  // the second column heading line
  // The pending pack row.
  bool row_open = false;
  // A row is gathered here over several portions and printed by FlushDocumentationRow. Its tray
  // number and code are already on the print line while row_open is true, so other output has to
  // flush the row first.
  long row_pieces = 0;
  long row_zip4 = 0;
  std::string row_key;
  int row_tier = 0;
  bool row_five_digit = false;
  bool row_unique = false;
  // Set when a pack was listed group by group. The row is closed by then, and the next portion
  // must start a new one even if its key is the same.
  bool after_breakdown = false;
};
DocumentationState Doc;

const PresortRunKind& Kind() { return PresortPrint.PresortKind; }
const PresortSummary& Summary() { return LabelProgram.Summary; }
bool PackageOrTray() { return Kind().package_based || Kind().tray_based; }

// The current line counts as free: with a last body line of 60 and the position at 58 the result
// is 3.
int LinesLeft() { return PrintEngine.LastBodyLine - PrintEngine.LinePosition + 1; }

void Line(std::string_view text = {}) { PrintLine(text); }

void NewPageIfFewer(int lines) {
  if (LinesLeft() < lines) StartNewPage();
}

std::string ZipDigits(int n) {
  std::string zip = ZipCodeText(n);
  return zip;
}

// Works from the piece in the record buffer: its 3-digit prefix is looked up in the ADC group
// table, and the entry found gives the destination, printed as three digits. A negative entry is
// taken as entry 0.
std::string AdcDestination() {
  const int prefix = TextToInt(ZipCodeText(3));
  const int entry = PrefixTableEntry(PresortPrint.PresortTables.AdcGroup, prefix);
  return fmt::format("{:03d}", std::clamp<int>(LabelListDestinationZip(std::max(0, entry)), 0, 999));
}

}  // namespace

// The same level number means different things in different mailings, so the tests go from the
// most specific kind to the general case and their order matters. Level 12 is in the 5-digit tier
// for package, tray and First Class mail, in the 3/5 tier for flats, and in none for Second Class
// mail that is neither. DocumentTier skips a sack whose level is in no tier it runs.
bool IsSackLevelInTier(int tier, int level) {
  if (tier == 1) return level == 1 || level == 2 || level == 10;
  auto in = [level](std::initializer_list<int> codes) { return std::find(codes.begin(), codes.end(), level) != codes.end(); };
  const PresortRunKind& k = Kind();
  if (k.package_based || k.tray_based) {
    return tier == 2 ? in({3, 12, 13, 14, 15}) : tier == 3 ? in({4, 5, 6, 7}) : in({0, 8, 9, 11});
  }
  if (k.flats) return tier == 2 ? in({3}) : tier == 3 ? in({4, 5, 6, 7, 12}) : in({8, 9});
  if (k.first_class) return tier == 2 ? in({3, 11, 12, 14, 15}) : tier == 3 ? in({4, 5, 7}) : in({8, 9, 13});
  if (k.second_class) return tier == 2 ? in({3}) : tier == 3 ? in({4, 6, 11}) : in({5, 8, 9});
  return tier == 2 ? in({3}) : tier == 3 ? in({4, 11}) : in({5, 6, 8, 9});
}

// The names are padded to 16 characters, the width of the totals caption in PrintSummary, so the
// count columns line up below each other.
std::string TierName(int tier) {
  switch (tier) {
    case 1: return "CR Tier         ";
    case 2: return "5 Digit Tier    ";
    case 3: return Kind().flats ? "3/5 Tier        " : "3 Digit Tier    ";
    default: return "Residual        ";
  }
}

// Formatting also adds the value to the column's total, so a count must be formatted exactly once
// per printed row. Column 0 or one above 7 prints without adding. Zero is shown as a dash.
std::string FormatCount(long value, int width, int column) {
  if (column > 0 && column <= kColumns) Doc.columns[static_cast<std::size_t>(column)] += value;
  if (value == 0) return PadLeft("-", width, ' ');
  return LongToStrGrouped(value, width);
}

// The tests run from package to tray to flat-size, and a later one replaces the title of an
// earlier one. A mailing with none of the three flags gets an empty title.
std::string DmmSectionTitle() {
  const PresortSummary& s = Summary();
  std::string title;
  if (s.PackageBased != 0) {
    if (s.TwoTier != 0 && s.ZipPlus4NonBarcoded != 0) title = "DMM M813 Package-Based Presorted ZIP+4 ";
    else if (s.TwoTier != 0) title = "DMM M815 Presort 2-Tier Package-Based ZIP+4 Barcode";
    else title = "DMM M816 Presort 3-Tier Package-Based ZIP+4 Barcode";
  }
  if (s.TrayBased != 0) title = "DMM M814 Presort for Tray-Based ZIP+4 Barcode";
  if (s.FlatSize != 0) title = "DMM M823 Presort for Flat-Size Mail";
  return title;
}

// Takes the level of a pack, which is numbered differently from the sack levels in
// DescribePackDestination. The names are 8 characters wide and the rows cut them to 4 or 5; an
// unknown level gives an empty text.
std::string SackLevelAbbreviation(int pack_level) {
  const PresortRunKind& k = Kind();
  switch (pack_level) {
    case 0: return "NON-USPS";
    case 1: return " CR     ";
    case 2: return "5DG     ";
    case 3: return "3DG     ";
    case 4: return k.flats ? "SCF     " : PackageOrTray() ? "AADC    " : "STA     ";
    case 5: return "3DG UNQ ";
    case 6: return k.Automated() ? "WKG     " : "MXD     ";
    default: return "";
  }
}

// The destination of a sack by its level code, from its first piece (in the
// record buffer).
std::string DescribePackDestination(int code) {
  const PresortRunKind& k = Kind();
  const std::string z3 = ZipDigits(3);
  const std::string z5 = ZipDigits(5);
  const bool pt = PackageOrTray();
  // RESIDUAL stands unless a case replaces it. Several cases do so for some kinds of mailing only,
  // such as level 8, which becomes MXD STATES when the mailing is not package, tray, flats or
  // First Class.
  std::string text = "RESIDUAL";
  switch (code) {
    case 1: text = "RTE " + z5 + " " + CarrierRouteText(); break;
    case 2: text = "MXD ROUTE " + z5; break;
    case 3: text = "5DG " + z5; break;
    case 9: text = "NON-USPS"; break;
    case 10: text = "MXD ROUTES " + z3; break;
    case 0:
      if (pt) text = "MXD AADC";
      break;
    case 4: text = (k.flats && !pt ? "3DG UNQ " : "3DG ") + z3; break;
    case 5:
      if (pt || k.flats) text = "3DG " + z3;
      else if (k.first_class) text = "SCF " + z3;
      else text = "STATE " + (PostalFields.StateField != nullptr ? GetFieldText(PostalFields.StateField, false, false, false) : std::string());
      break;
    case 6:
      if (pt) text = "3DG SCF " + z3;
      else if (!k.flats) text = "SCF " + z3;
      break;
    case 7:
      if (pt) text = "3DG AADC " + AdcDestination();
      else if (k.flats) text = "3DG SCF " + z3;
      else text = k.first_class ? "MXD ADC" : "MXD STATES";
      break;
    case 8:
      if (!pt && !k.flats && !k.first_class) text = "MXD STATES";
      break;
    case 11:
      if (pt) text = "AADC " + AdcDestination();
      else if (!k.flats) text = (k.first_class ? "5DG CITY " : "UNQ CITY ") + z3;
      break;
    case 12:
      if (pt) text = "5DG MXD UNQ " + z3;
      else if (k.flats) text = (k.first_class ? "ADC " : "SDC ") + z3;
      else text = "MXD 5DG " + z3;
      break;
    case 13:
      if (pt) text = "5DG MXD " + z3;
      break;
    case 14:
      if (pt) text = "5DG MXD SCF " + z3;
      break;
    case 15:
      if (pt) text = "5DG AADC " + AdcDestination();
      break;
    default: break;
  }
  // The summary's layout sets the last word to the right of the 20.
  const std::size_t last = text.find_last_of(' ');
  // "5DG 12345" splits at position 3, and the last word is padded to 17, which gives 20 characters
  // with the ZIP code at the right edge. A text without a blank, or one of 20 characters or more,
  // takes the plain padding and cutting below.
  if (Summaries.SummaryLayout && last != std::string::npos && text.size() < 20) {
    return text.substr(0, last) + PadLeft(text.substr(last + 1), static_cast<int>(20 - last), ' ');
  }
  return PadRight(text, 20, ' ').substr(0, 20);
}

namespace {

// Added to the page title so that the documents of a mailing split by entry site can be told
// apart. It is empty without destination entry, and the pass for the remaining pieces shows the
// site text alone.
std::string DestinationCaption() {
  if (!DestinationEntryActive()) return {};
  if (PresortSelect.rest_pass) return PresortSelect.site_text;
  std::string caption;
  if (PresortSelect.scf_entry) caption = " SCF Entry " + PresortSelect.site_text;
  else if (PresortSelect.bmc_entry) caption = " BMC Entry " + PresortSelect.site_text;
  if (PresortSelect.rest_follows) caption += " & others";
  return caption;
}

// The three column heading lines of a tier. With keep_line1 set, SetTierHeadings ignores line1 and
// leaves the one from the tier before in place.
struct Headings {
  std::string line1, line2, line3;
  bool keep_line1 = false;
};

Headings TierHeadings(int tier) {
  const PresortRunKind& k = Kind();
  if (tier == 1) {
    return {"                            Carrier  ", " Tray/                       Route   Cumulative",
            " Sack  Type  ZIP / Route     Total     Total"};
  }
  // Flats and package or tray mail of the Second Class are excluded here because they use the
  // column sets below. The same condition picks the column count, the row layout and the widths of
  // the totals line, so a change has to be made in all of them.
  if (k.second_class && !k.flats && !PackageOrTray()) {
    return {"", "                           H5/B5/J5       H3/B3/J3        A/G/J1      Cumulative",
            " Sack  Type  Code          Z+4   5DG      Z+4   5DG      Z+4   5DG      Total"};
  }
  if (k.flats) {
    return {"                            3/5        3/5      Basic      Basic ",
            " Tray/ Pack  ZIP           Flats     Presort    Flats     Presort   Cumulative",
            " Sack  Type  Code         Z+4 BCD    5DG BCD   Z+4 BCD    5DG BCD    Total"};
  }
  const std::string barcode_line = " Sack  Type  Code          Barcode   NonBarcode    Rate      Total";
  if (PackageOrTray()) {
    const std::string line3 = Summary().ZipPlus4NonBarcoded != 0
                                  ? " Sack  Type  Code           Rate       Rate      Not Z+4    Total"
                                  : " Sack  Type  Code         BCD Rate   BCD Rate    Not Z+4    Total";
    if (tier == 4) {
      return {"                                   Nonpresort  Single-Piece",
              " Tray/ Pack  ZIP                        Z+4       Rate    Cumulative", line3};
    }
    return {"", " Tray/ Pack  ZIP          5-Dg Z+4   3-Dg Z+4    Presort  Cumulative", line3, true};
  }
  if (k.first_class) {
    if (tier == 4) {
      return {"                                                 NonPresort",
              " Tray/ Pack  ZIP                        ZIP+4   Single Piece Cumulative", barcode_line};
    }
    return {"                                                 Presorted",
            " Tray/ Pack                             ZIP+4   First Class  Cumulative", barcode_line};
  }
  if (tier == 2) {
    return {"                                       5-Digit",
            " Tray/ Pack                             ZIP+4     5-Digit     Cumulative", barcode_line};
  }
  return {"                                        Basic ",
          " Tray/ Pack                             ZIP+4      Basic     Cumulative", barcode_line};
}

void SetTierHeadings(int tier, std::string& kept_line1) {
  const Headings h = TierHeadings(tier);
  if (!h.keep_line1) kept_line1 = h.line1;
  const std::string version = std::string(kProgramVersionText);
  PrintEngine.TitleLines[0] = "{B" + TierName(tier) + "{B - " + LabelProgram.ClassTitle + " Ver: " + version + DestinationCaption();
  PrintEngine.TitleLines[1] = kept_line1;
  PrintEngine.TitleLines[2] = h.line2;
  PrintEngine.TitleLines[3] = h.line3;
  PrintEngine.TitleLines[4] = std::string(h.line2.size(), '=');
  PrintEngine.TitleLineCount = 5;
  // Kept apart from the page titles because its length sets the width of the sack break lines and
  // of the closing rule, also after the titles have changed.
  Doc.rule_line = h.line2;
}

// Completes the pending row: the tray number and code are already on the print line, and the
// counts are added behind them. It does nothing when no row is open, so callers may flush at will.
// Pieces enter the cumulative total here and not when they are read, so the figure printed
// includes this row and nothing after it.
void FlushDocumentationRow() {
  DocumentationState& d = Doc;
  if (!d.row_open) return;
  d.row_open = false;
  d.cumulative += d.row_pieces;
  d.columns[static_cast<std::size_t>(d.column_count)] += d.row_pieces;
  const long z = d.row_zip4;
  const long n = d.row_pieces - d.row_zip4;
  std::string text;
  const PresortRunKind& k = Kind();
  if (d.row_tier == 1) {
    // The tier total already holds this row's pieces but not those of the portion that caused the
    // flush, since ProcessPortion flushes before it counts.
    text = LongToStrGrouped(d.row_pieces, 10) + LongToStrGrouped(d.tiers[1].total, 10);
    PrintText(text);
    PrintLine("");
    d.row_pieces = d.row_zip4 = 0;
    return;
  }
  if (k.second_class && !k.flats && !PackageOrTray()) {
    // The pair of columns shows the rate group: five-digit rows fill columns 1 and 2, rows of a
    // unique 3-digit ZIP code 3 and 4, the rest 5 and 6. The other pairs get dashes.
    if (d.row_five_digit) text = FormatCount(z, 8, 1) + FormatCount(n, 7, 2) + "       -      -       -      -";
    else if (d.row_unique) text = "       -      -" + FormatCount(z, 8, 3) + FormatCount(n, 7, 4) + "       -      -";
    else text = "       -      -       -      -" + FormatCount(z, 8, 5) + FormatCount(n, 7, 6);
  } else if (k.flats) {
    if (d.row_five_digit) text = FormatCount(z, 10, 1) + FormatCount(n, 11, 2) + "          -          -";
    else if (d.row_tier == 3) text = "         -" + FormatCount(z, 11, 2) + "          -          -";
    else text = "         -         -" + FormatCount(z, 11, 3) + FormatCount(n, 11, 4);
  } else {
    // A row of 40 pieces with 30 ZIP+4 puts 30 in column 1 for a five-digit pack or in column 2
    // otherwise, 10 in column 3, and 40 in the cumulative column's total.
    text = d.row_five_digit ? FormatCount(z, 10, 1) + "          -" : "         -" + FormatCount(z, 11, 2);
    text += FormatCount(n, 11, 3);
  }
  PrintText(text + LongToStrGrouped(d.cumulative, 11));
  PrintLine("");
  d.row_pieces = d.row_zip4 = 0;
}

// Counts the pieces of the current portion whose ZIP field holds more than
// `longer_than` characters, grouped by `group_of` (consecutive pieces of one
// group make one line).
template <typename GroupOf>
void ListPiecesByGroup(const SackPointerRecord& portion, GroupOf group_of, std::size_t longer_than, int zip4_column,
                       int other_column) {
  std::vector<std::uint32_t> records;
  if (!ReadPortionPieces(portion, records)) {
    RunFlags.RunCancelled = true;
    return;
  }
  const bool second = Kind().second_class;
  std::string group;
  long zip4 = 0, other = 0;
  auto finish = [&](bool last) {
    // The first piece finds no group to print, so the change of group at the start of the list
    // prints no empty line.
    if (group.empty()) return;
    std::string text = "            " + group + "      ";
    text += second ? "       -       -       -      -" + FormatCount(zip4, 8, 5) + FormatCount(other, 7, 6)
                   : "         -" + FormatCount(zip4, 11, zip4_column) + FormatCount(other, 11, other_column);
    // The cumulative total already contains the whole pack, so it is shown on the last group's
    // line and would be too high on the earlier ones.
    if (last) text += LongToStrGrouped(Doc.cumulative, 11);
    PrintText(text);
    PrintLine("");
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!ReadPieceRecord(records[i])) {
      RunFlags.RunCancelled = true;
      return;
    }
    const std::string g = group_of();
    if (g != group) {
      finish(false);
      group = g;
      zip4 = other = 0;
    }
    std::string zip = ZipCodeText(10);
    TrimRight(zip);
    // The text is trimmed before its length is compared. With a limit of 8, a ten-character code
    // such as 12345-6789 counts as ZIP+4 and a plain 12345 does not.
    if (zip.size() > longer_than) ++zip4;
    else ++other;
  }
  finish(true);
}

// Counts one portion of a sack and prints or extends its row. The order matters: finish the old
// row, load the first piece, print the sack break, choose the key, open a row if needed, and then
// count. Descriptions and keys are taken from the record buffer, so they must come after
// LoadFirstPiece. A read that fails sets RunCancelled, which DocumentTier tests.
void ProcessPortion(int tier, const SackPointerRecord& portion, bool sack_start, long sack_number) {
  DocumentationState& d = Doc;
  const PresortRunKind& k = Kind();
  const int code = portion.SackLevelCode;
  if (sack_start && code != kNonUspsLevel) {
    d.highest_sack = std::max(d.highest_sack, sack_number);
    FlushDocumentationRow();
    // Keeps room for the three lines of the sack break, so that it is not split over two pages.
    NewPageIfFewer(3);
  }
  if (!LoadFirstPiece(portion)) {
    RunFlags.RunCancelled = true;
    return;
  }
  if (sack_start && code != kNonUspsLevel && d.sack_breaks) {
    std::string describe = DescribePackDestination(code);
    TrimRight(describe);
    const bool eligible = DestinationEntryActive() && IsEntryEligibleLevel(code);
    const std::string text = d.container + " # " + std::to_string(sack_number) + ": " +
                             LongToStrGrouped(portion.SackPieces, 5) + " Pcs " + describe +
                             (eligible ? " " + EntryDiscountSuffix(false) : std::string(" "));
    Line();
    Line(CenterString(text, static_cast<int>(d.rule_line.size()), '-'));
    Line();
  }
  int pack_level = portion.PackLevel;
  // Carrier-route packs outside the carrier-route tier are treated as five-digit packs, in their
  // label as well as in their counts.
  if (pack_level == 1 && tier != 1) pack_level = 2;
  std::string key;
  if (pack_level <= 2) {
    key = ZipDigits(5);
  } else if (PackageOrTray() && (pack_level == 4 || pack_level == 6)) {
    key = AdcDestination();
  } else {
    key = ZipDigits(3);
  }
  // Portions share a row while the key stays the same within one sack. Carrier-route portions each
  // get their own row, because the row also names the route, which is not part of the key.
  const bool continues = d.row_open && key == d.row_key && tier != 1 && !sack_start && !d.after_breakdown;
  if (!continues) {
    FlushDocumentationRow();
    d.after_breakdown = false;
    if (code != kNonUspsLevel) {
      std::string text = sack_start ? LongToStrGrouped(sack_number, 5).substr(0, 5) : std::string(5, ' ');
      if (sack_start) text = PadLeft(std::to_string(sack_number), 5, ' ');
      text += "  " + PadRight(SackLevelAbbreviation(pack_level), 5, ' ').substr(0, 5) + PadRight(key, 5, ' ');
      bool unique = false;
      if (tier == 1) {
        text += " " + CarrierRouteText() + " ";
      } else if (k.second_class && pack_level == 3 && UniqueZipPrefixFlag(TextToInt(ZipDigits(3)) * 100) != 0) {
        text += " UNQ";
        unique = true;
      } else {
        text += "    ";
      }
      PrintText(text);
      d.row_open = true;
      d.row_key = key;
      d.row_unique = unique;
      d.row_tier = tier;
    }
  }
  // Non-USPS pieces have no row and stay out of the tier counts and the cumulative total.
  if (code == kNonUspsLevel) {
    d.non_usps += portion.PortionPieces;
    return;
  }
  if (d.row_unique) {
    d.unique_zip4 += portion.PortionZipPlus4Pieces;
    d.unique_other += portion.PortionPieces - portion.PortionZipPlus4Pieces;
  }
  d.row_pieces += portion.PortionPieces;
  if (tier == 1) {
    d.tiers[1].total += portion.PortionPieces;
    if (DestinationEntryActive()) {
      if (IsDduZip(portion.ZipKey)) d.tiers[1].entry_zip4 += portion.PortionPieces;
      else d.tiers[1].entry_other += portion.PortionPieces;
    }
    return;
  }
  int counted = tier;
  // For flats the level of the pack decides the tier that is charged, and not the sack it lies in:
  // five-digit and 3-digit packs count as 3/5, and level 4 packs as residual.
  if (k.flats) {
    if (pack_level == 2 || pack_level == 3) counted = 3;
    else if (pack_level == 4) counted = 4;
  }
  if (Summary().TwoTier != 0 && pack_level == 2 && counted > 2) counted = 2;
  d.row_five_digit = pack_level == 2 || (k.flats && !k.second_class && counted == 3);
  // When the ZIP+4 rule is off this stays zero, and the pieces of the portion count as non-ZIP+4.
  long zip4 = 0;
  if (d.zip4_rule) zip4 = portion.PortionZipPlus4Pieces;
  // True when the pass is for an SCF or BMC site alone, with no remaining pieces in this pass or
  // announced to follow.
  const bool site_list = (PresortSelect.scf_entry || PresortSelect.bmc_entry) && !PresortSelect.rest_pass &&
                         !PresortSelect.rest_follows;
  if (pack_level == 6 && !PackageOrTray() && (d.zip4_rule || site_list)) {
    // A residual pack's ZIP+4 pieces are counted piece by piece; under an
    // SCF or BMC site list the pack's pieces count for the site its sack
    // goes to.
    bool stop = false;
    const long counted = CountZipPlus4InPack(portion, stop);
    if (d.zip4_rule) zip4 = site_list ? Summaries.SitePackZipPlus4 : counted;
    if (stop) RunFlags.RunCancelled = RunFlags.RunCancelled || false;
  }
  d.row_zip4 += zip4;
  // The ZIP+4 pieces go to one of two counters, chosen once for the run. A portion of 50 pieces
  // with 35 ZIP+4 adds 35 there, 15 to non_zip4 and 50 to total, so the three parts add up to the
  // total that ComputePostage receives.
  TierCount& t = d.tiers[static_cast<std::size_t>(counted)];
  (d.count_barcoded ? t.barcoded : t.non_barcoded) += zip4;
  t.non_zip4 += portion.PortionPieces - zip4;
  t.total += portion.PortionPieces;
  if (DestinationEntryActive() && IsEntryEligibleLevel(code)) {
    t.entry_zip4 += zip4;
    t.entry_other += portion.PortionPieces - zip4;
  }
  if (k.flats && pack_level == 4) {
    // The row is closed by hand because the pack is listed by 3-digit prefix instead of as one
    // line. Its pieces must be added to the cumulative total before the list is printed, as the
    // last line of the list shows that total. The row counts are cleared afterwards so the pack is
    // not counted again.
    d.row_open = false;
    d.cumulative += d.row_pieces;
    d.columns[static_cast<std::size_t>(d.column_count)] += d.row_pieces;
    PrintLine("");
    ListPiecesByGroup(portion, [] { return ZipCodeText(3); }, 8, 3, 4);
    d.row_pieces = d.row_zip4 = 0;
    d.after_breakdown = true;
  } else if (pack_level == 6 && PackageOrTray()) {
    d.row_open = false;
    d.cumulative += d.row_pieces;
    d.columns[static_cast<std::size_t>(d.column_count)] += d.row_pieces;
    PrintLine("");
    ListPiecesByGroup(portion, [] { return AdcDestination(); }, 8, 2, 3);
    d.row_pieces = d.row_zip4 = 0;
    // A key that cannot match one made of digits, so the next portion cannot join this closed row.
    d.row_key = "&";
    d.after_breakdown = true;
  }
}

// Prints the sums that FormatCount and the row code gathered. The widths must match those of the
// rows: 11 in general, and 9 and 7 in turn for the Second Class layout with seven columns.
void PrintTotalsLine(int tier) {
  const DocumentationState& d = Doc;
  std::string text = "             Totals ";
  if (tier == 1) {
    text += LongToStrGrouped(d.tiers[1].total, 10);
  } else {
    const bool second = Kind().second_class && !Kind().flats && !PackageOrTray();
    for (int c = 1; c <= d.column_count; ++c) {
      const int width = second ? (c % 2 == 1 ? 9 : 7) : 11;
      const long v = d.columns[static_cast<std::size_t>(c)];
      text += v == 0 ? PadLeft("-", width, ' ') : LongToStrGrouped(v, width);
    }
  }
  Line(text);
}

// One tier: every sack of the tier in sack order; false when cancelled.
bool DocumentTier(int tier, std::string& kept_line1) {
  DocumentationState& d = Doc;
  // The column totals start again with each tier, except in the seven-column Second Class layout,
  // where they run on from tier to tier. The cumulative total is not set back here in either case.
  if (!Kind().second_class || Kind().flats || PackageOrTray()) d.columns.fill(0);
  ShowStatusLine("Calculating " + TierName(tier) + " Pieces    F10=Cancel      ");
  Line();
  // Each tier reads the whole sack order again, so the files are closed and opened to start from
  // the beginning.
  CloseSackPointerFiles();
  if (!OpenSackPointerFiles()) return false;
  SetTierHeadings(tier, kept_line1);
  if (LinesLeft() < 10) {
    StartNewPage();
  } else {
    for (int n = 0; n < PrintEngine.TitleLineCount; ++n) Line(PrintEngine.TitleLines[static_cast<std::size_t>(n)]);
  }
  PrintEngine.TitleLines[0] += " (Continued)";
  long sack_number = 0;
  const std::size_t order_total = std::max<std::size_t>(1, SackOrderRecordCount());
  for (;;) {
    (void)CheckPauseKey("Documentation");
    // A cancel raised while a sack is processed is noticed here before the next read, so it counts
    // even when that sack was the last one.
    if (RunFlags.RunCancelled) return false;
    SackPointerRecord sack;
    bool end = false;
    if (!ReadNextSelectedSack(sack, end)) return false;
    if (end) break;
    // Numbered before the tier test, so a sack has the same number whichever tier is printed. A
    // record without sack pieces does not start a new sack and keeps the number before it.
    if (sack.SackPieces > 0) ++sack_number;
    WriteStringAt(65, 25, 14, 1, fmt::format("{:3d}% Done", SackReader.next_order * 100 / order_total));
    if (!IsSackLevelInTier(tier, sack.SackLevelCode)) continue;
    ProcessPortion(tier, sack, sack.SackPieces > 0, sack_number);
    for (int r = 1; r < sack.SackRecordCount && !RunFlags.RunCancelled; ++r) {
      SackPointerRecord portion;
      if (!ReadSackPortion(SackReader.sack_record + static_cast<std::uint32_t>(r), portion)) return false;
      ProcessPortion(tier, portion, false, sack_number);
    }
  }
  FlushDocumentationRow();
  Line();
  Line(std::string(d.rule_line.size(), '-'));
  PrintTotalsLine(tier);
  // Less than half of the body left starts the next section on a new page. With a last body line
  // of 60 and a top margin of 6 the limit is 27 lines.
  if (LinesLeft() < (PrintEngine.LastBodyLine - PrintEngine.TopMargin) / 2) {
    // The next section prints its own headings.
    PrintEngine.TitleLineCount = 0;
    StartNewPage();
  } else {
    Line();
    Line();
  }
  return true;
}

void PrintSummary() {
  const PresortSummary& s = Summary();
  DocumentationState& d = Doc;
  if (PrintEngine.LinePosition > 15) StartNewPage();
  Line("Names in list:" + LongToStrGrouped(s.PresortedPieces, 8) + "  Non USPS : " + LongToStrGrouped(s.NonUspsPieces, 8));
  Line(DmmSectionTitle());
  Line("                    Min   Max");
  auto limits = [](std::string_view caption, long minimum, long maximum, std::string_view tail = {}) {
    Line(std::string(caption) + IntToStrWidth(static_cast<int>(minimum), 4) + IntToStrWidth(static_cast<int>(maximum), 7) +
         std::string(tail));
  };
  limits("  Pack Size        ", s.MinPack, s.MaxPack);
  limits("  Carrier Route    ", s.SackMinimum[0], s.SackMaximum[0]);
  limits("  Mixed Route      ", s.SackMinimum[1], s.SackMaximum[1], "    Output: " + std::to_string(s.OutputOrder));
  limits("  5 Digit          ", s.SackMinimum[2], s.SackMaximum[2]);
  limits("  3 Digit          ", s.SackMinimum[3], s.SackMaximum[3]);
  limits("  State            ", s.SackMinimum[4], s.SackMaximum[4]);
  if (d.tiers[1].total > 0) Line("Carrier Route Pieces: " + LongToStrGrouped(d.tiers[1].total, 12));
  Line("                        ZIP+4       ZIP+4      Non ZIP+4    Total");
  Line(" ZIP Level            Barcoded    NonBarcoded   Pieces      Pieces");
  Line(std::string(70, '-'));
  TierCount sum;
  // Flats start at tier 3, because ProcessPortion counts their five-digit packs there.
  for (int tier = Kind().flats ? 3 : 2; tier <= kTiers; ++tier) {
    const TierCount& t = d.tiers[static_cast<std::size_t>(tier)];
    Line(TierName(tier) + LongToStrGrouped(t.barcoded, 12) + LongToStrGrouped(t.non_barcoded, 12) +
         LongToStrGrouped(t.non_zip4, 12) + LongToStrGrouped(t.barcoded + t.non_barcoded + t.non_zip4, 12));
    sum.barcoded += t.barcoded;
    sum.non_barcoded += t.non_barcoded;
    sum.non_zip4 += t.non_zip4;
    sum.total += t.total;
  }
  Line(std::string(70, '-'));
  Line("     Totals     " + LongToStrGrouped(sum.barcoded, 12) + LongToStrGrouped(sum.non_barcoded, 12) +
       LongToStrGrouped(sum.non_zip4, 12) + LongToStrGrouped(sum.total, 12));
  Line(std::string(70, '-'));
  if (d.zip4_rule) {
    const long zip4 = sum.barcoded + sum.non_barcoded;
    // The share is taken over the tiers listed above, without the carrier-route pieces. The test
    // for zero also prevents a division of zero by zero when there are no pieces.
    const double share = zip4 == 0 ? 0.0 : static_cast<double>(zip4) * 100.0 / static_cast<double>(zip4 + sum.non_zip4);
    Line(" Percentage of ZIP+4 Pieces: " + fmt::format("{:10.2f}", share));
    const double minimum = Kind().flats ? kFlatsZipPlus4Minimum : kZipPlus4Minimum;
    // Exactly the minimum is enough: 850 of 1,000 pieces is 85% and passes, 849 does not.
    if (share < minimum) {
      Line();
      Line(fmt::format("      ****** Mailing does not meet {:.0f}% ZIP+4 minimum ******", minimum));
      Line("                Cost will be based on regular rate         ");
      Line();
      // The ZIP+4 pieces are moved to the non-ZIP+4 count after the table was printed, so the
      // table shows what was counted while ComputePostage later charges the regular rate. A second
      // call would no longer see the original split.
      for (int tier = 2; tier <= kTiers; ++tier) {
        TierCount& t = d.tiers[static_cast<std::size_t>(tier)];
        t.non_zip4 += t.barcoded + t.non_barcoded;
        t.barcoded = t.non_barcoded = 0;
      }
      d.zip4_rule = false;
    }
  }
  if (Postage.RecordLoaded) return;
  if (Kind().second_class) {
    Line();
    Line("  Summary Totals for Second Class Unique 3-Dg ZIP Codes");
    Line();
    Line("          Level           ZIP+4    NON ZIP+4");
    Line(std::string(45, '-'));
    Line("         B3/H3/J3 " + LongToStrGrouped(d.unique_zip4, 11) + LongToStrGrouped(d.unique_other, 11));
    Line();
    Line("    SECOND CLASS RATES AVAILABLE FROM LABEL TOOLS ");
  } else {
    Line(" RATE TABLE NOT PRESENT -- CURRENT RATES WILL NOT BE PRINTED");
  }
}

// The walk-sequence case: carrier-route sortation of a Third Class list
// with a walking sequence field.
bool WalkSequenceDocumentation() {
  return Kind().third_class && Summary().CarrierRouteSortation != 0 &&
         FindFieldByKind(Screens.RecordScreen.FieldRing, FieldTypeCode(FieldType::WalkingSequenceField)) != nullptr;
}

// Makes the complete document for the whole mailing or for one destination site. It returns false
// when the rate table or the print job is not available or when the run is cancelled, and that
// ends the loop over the sites as well.
bool DocumentOnce() {
  DocumentationState& d = Doc;
  LabelProgramState& p = LabelProgram;
  // The questions are asked when they have not been answered yet, so the answers given for the
  // first site serve the later ones.
  if (!LoadRateTable(!Postage.QuestionsAnswered)) return false;
  RateCategoryLetter();
  const PresortSummary& s = Summary();
  d = DocumentationState{};
  d.cost_only = Postage.CostOnly;
  d.sack_breaks = Postage.SackBreaks;
  d.postage_form = Postage.PostageForm;
  d.slot = Postage.Slot;
  d.zip4_rule = Postage.ZipPlus4Rule;
  d.count_barcoded = Postage.CountBarcoded;
  d.column_count = Kind().second_class && !Kind().flats && !PackageOrTray() ? 7 : Kind().flats ? 5 : 4;
  const bool walk_sequence = WalkSequenceDocumentation();
  if (walk_sequence) {
    // Walk-sequence mailings pay carrier-route and basic rates only.
    d.zip4_rule = false;
    // Rows 0 to 8 all take the rates of row 5. Row 5 is copied onto itself, so the source stays
    // intact through the loop.
    for (int row = 0; row < 9; ++row) Postage.Rates[static_cast<std::size_t>(row)] = Postage.Rates[5];
  }
  d.container = Kind().first_class || PackageOrTray() ? " Tray" : " Sack";
  if (!OpenDocumentJob(d.slot)) return false;
  const std::string version(kProgramVersionText);
  PrintEngine.TitleLines[0] = "Orvenda  Version: " + version + DestinationCaption();
  PrintEngine.TitleLines[1] = p.ClassTitle + " Documentation";
  PrintEngine.TitleLines[2] = DmmSectionTitle();
  PrintEngine.TitleLines[3] = "List Description: " + ListDirectory.CurrentEntry.Description.Text();
  PrintEngine.TitleLineCount = 4;
  PrintPageHeader();
  // Switched off after the title page has been printed. The tiers still run in full, because the
  // summary and the postage need their counts; only their lines are suppressed.
  if (d.cost_only) PrintEngine.PrinterOutputOff = true;
  Line();
  std::string kept_line1;
  bool cancelled = false;
  for (int tier = s.CarrierRouteSortation != 0 ? 1 : 2; tier <= kTiers && !cancelled; ++tier) {
    cancelled = !DocumentTier(tier, kept_line1);
  }
  CloseSackPointerFiles();
  // Restored before the test for a cancel, so that neither way out leaves the printer output
  // switched off.
  PrintEngine.PrinterOutputOff = false;
  if (cancelled) {
    // A cancelled pass has incomplete counts, so the statement is dropped and neither the summary
    // file nor the postage is written.
    DiscardPostageStatement();
    EndDocumentReport();
    return false;
  }
  p.Summary.DocumentedSacks = static_cast<std::int32_t>(d.highest_sack);
  (void)WritePresortSummaryFile(ListDirectory.ListBasePath + std::string(kPresortSummaryFileExtension), p.Summary);
  PrintEngine.TitleLineCount = 0;
  // Must run before the postage is computed, since it may move ZIP+4 pieces to the regular rate
  // and clear the ZIP+4 rule that is handed back to Postage below.
  PrintSummary();
  if (Postage.RecordLoaded) {
    Postage.ZipPlus4Rule = d.zip4_rule;
    PostageInput input;
    input.tiers = d.tiers;
    input.carrier_route = s.CarrierRouteSortation != 0;
    input.walk_sequence = walk_sequence;
    input.sacks = d.highest_sack;
    input.container = d.container;
    ComputePostage(input);
  }
  EndDocumentReport();
  return true;
}

}  // namespace

// Runs the documentation once, or once per site under destination entry until a pass fails. The
// flags are cleared first so that the questions and the output slot are settled anew for this run.
void PrintPresortDocumentation() {
  RunFlags.RunCancelled = false;
  Postage.QuestionsAnswered = false;
  Postage.SlotChosen = false;
  bool done = true;
  if (DestinationEntryActive()) {
    RestartDestinationSites();
    while (done && NextDestinationSite()) done = DocumentOnce();
  } else {
    done = DocumentOnce();
  }
  if (done && Doc.postage_form) {
    // The way back is stored in the list entry before control goes to the postage form program.
    // This happens only when the last pass succeeded and the form was asked for.
    ListDirectory.DirHeader.NextProgram.Set(kFromLabelProgram);
    WriteListEntry(ListDirectory.CurrentListNumber);
    HandOverTo(kPostageFormProgram);
  }
}

}  // namespace labrp
