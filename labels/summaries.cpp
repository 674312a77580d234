// The trays/sacks totals report, the tray or sack summary and the Third
// Class SCF and BMC distribution summary of a presorted mailing.
#include "labels/summaries.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "common/listdata/batch.h"
#include "common/listdata/datafile.h"
#include "common/listdata/destination.h"
#include "common/listdata/directory.h"
#include "common/listdata/fields.h"
#include "common/listdata/postalfields.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/listdata/sequence.h"
#include "common/output/labeldef.h"
#include "common/output/labelrun.h"
#include "common/output/presortlabels.h"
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
#include "platform/dos.h"

namespace labrp {

namespace {

// Prints short reports from the sack pointer files: pieces and sacks by level, a line per tray or
// sack with grand totals, and piece counts by SCF and BMC. RunPerDestinationSite starts a report,
// moves the presort selection from site to site and stops once RunFlags.RunCancelled is set. The
// report chooses and opens its output, fills the shared heading lines in PrintEngine, prints, and
// gives the device back through EndDocumentReport. Counts travel in shared state, PresortLabels
// for the levels and Sequence for the destinations, so they have to be calculated before the lines
// that print them.
constexpr int kFatalIoError = 101;
constexpr int kResidualPack = 6;
constexpr std::size_t kNameLength = 30;

const PresortRunKind& Kind() { return PresortPrint.PresortKind; }
const PresortSummary& Summary() { return LabelProgram.Summary; }
bool PackageOrTray() { return Kind().package_based || Kind().tray_based; }
// Package-based runs count as trays here as well, so their reports say "Tray" where the remaining
// runs say "Sack".
bool TrayWord() { return Kind().first_class || PackageOrTray(); }

void Line(std::string_view text = {}) { PrintLine(text); }

// Fills the heading from index 0 and sets the count to match, so lines left behind by a longer
// heading no longer count. The reports call it before PrintPageHeader.
void SetHeadings(std::initializer_list<std::string> lines) {
  int n = 0;
  for (const std::string& line : lines) PrintEngine.TitleLines[static_cast<std::size_t>(n++)] = line;
  PrintEngine.TitleLineCount = n;
}

// The site caption of the reports' headings.
std::string SiteCaption(bool marked) {
  const PresortSelectionState& s = PresortSelect;
  if (!DestinationEntryActive()) return {};
  // On the rest pass the site text is the whole caption, without an entry type or "and others".
  if (s.rest_pass) return s.site_text;
  std::string caption;
  if (s.scf_entry) caption = (marked ? "** SCF Entry " : " SCF Entry ") + s.site_text;
  // Assigns rather than appends, so a BMC entry replaces the SCF caption when both are set, while
  // the DDU text and " and others" are added to whatever stands there.
  if (s.bmc_entry) caption = (marked ? "** BMC Entry " : " BMC Entry ") + s.site_text;
  if (!s.ddu_sites.empty() && s.sites.empty()) caption += " DDU Entry " + s.site_text;
  if (s.rest_follows) caption += " and others";
  return caption;
}

void ShowSpinner(long& turn) {
  static constexpr char kSpin[] = {'|', '/', '-', '\\'};
  // The caller keeps the counter between calls; its remainder by 4 picks the character, so turn 5
  // shows the same one as turn 1.
  WriteStringAt(70, 25, 14, 1, std::string(1, kSpin[turn++ % 4]));
}

// Stops a listing: the pause key's F10, or a cancel from elsewhere.
bool Cancelled(std::string_view text) {
  (void)CheckPauseKey(text);
  return RunFlags.RunCancelled;
}

// Calls `each` for every sack in print order that passes the presort
// selection, from the start of the files, until the end or a cancel.
template <typename Each>
bool ForEachSelectedSack(Each each) {
  // Closing first makes the walk begin on newly opened files, whatever an earlier report left
  // open. When they do not open, the result is false and `each` is not called. After a walk they
  // stay open, and the callers close them.
  CloseSackPointerFiles();
  if (!OpenSackPointerFiles()) return false;
  RunFlags.RunCancelled = false;
  long turn = 0;
  for (;;) {
    if (Cancelled("Sack Totals")) break;
    ShowSpinner(turn);
    SackPointerRecord sack;
    bool end = false;
    // A read that fails ends the walk in the same way as the end of the files, and the caller gets
    // true for both.
    if (!ReadNextSelectedSack(sack, end) || end) break;
    each(sack);
  }
  return true;
}

void ReportFileError(std::string_view what) { RunErrorBecause(kFatalIoError, std::string(what)); }

std::string Trimmed(std::string text) {
  Trim(text);
  return text;
}

std::string ZipFieldText() { return Trimmed(ZipCodeText(10)); }

std::string StateText() {
  return PostalFields.StateField != nullptr ? Trimmed(GetFieldText(PostalFields.StateField, false, false, false))
                                            : std::string();
}

// --- the totals report -------------------------------------------------------------------------
struct LevelRow {
  const char* label;
  // Index into PiecesByLevel and SacksByLevel. What a code stands for depends on the kind of run:
  // 12 is "5DG MIX UNQ" in a package or tray run, "ADC/SDC" for flats and "5DG MXD City" in first
  // class, which is why the rows are kept in separate tables.
  int code;
};
constexpr LevelRow kFirstRows[] = {
    {"    CARRIER ROUTE ___", 1}, {"    5DG ROUTE _______", 2}, {"    3DG ROUTES ______", 10}, {"    5DG _____________", 3}};
constexpr LevelRow kPackageRows[] = {
    {"    5DG MIX UNQ______", 12}, {"    5DG MIX 3DG______", 13}, {"    5DG SCF _________", 14},
    {"    5DG AADC ________", 15}, {"    3DG _____________", 4},  {"    3DG SCF _________", 6},
    {"    3DG AADC ________", 7},  {"    AADC ____________", 11}, {"    MXD AADC_________", 0},
    {"    RESIDUAL_________", 8}};
constexpr LevelRow kFlatRows[] = {{"    3DG _____________", 5}, {"    3DG UNQ__________", 4}, {"    3DG SCF__________", 7},
                                  {"    ADC/SDC__________", 12}, {"    RESIDUAL_________", 8}};
constexpr LevelRow kFirstClassRows[] = {
    {"    5DG MXD City ____", 12}, {"    5DG MXD SCF _____", 14}, {"    5DG MXD ADC _____", 15}, {"    3DC _____________", 4},
    {"    SCF______________", 5},  {"    MXD ADC _________", 7},  {"    RESIDUAL_________", 13}};
constexpr LevelRow kNonUspsRow = {"    NON USPS ________", 9};

// Puts together the rows shared by all runs, one set for the kind of run and the non-USPS row. The
// kinds are tested in order, so flats in a package- or tray-based run get the package rows and not
// the flats rows.
std::vector<LevelRow> TotalsRows() {
  std::vector<LevelRow> rows(std::begin(kFirstRows), std::end(kFirstRows));
  const PresortRunKind& k = Kind();
  if (PackageOrTray()) {
    rows.insert(rows.end(), std::begin(kPackageRows), std::end(kPackageRows));
  } else if (k.flats) {
    rows.insert(rows.end(), std::begin(kFlatRows), std::end(kFlatRows));
  } else if (k.first_class) {
    rows.insert(rows.end(), std::begin(kFirstClassRows), std::end(kFirstClassRows));
  } else {
    rows.push_back({"    3DG UNQ _________", 11});
    rows.push_back({"    3DG _____________", 4});
    if (k.second_class) rows.push_back({"    3DG SCF _________", 6});
    rows.push_back({"    STATE ___________", 5});
    rows.push_back({"    MXD STATES ______", 8});
  }
  rows.push_back(kNonUspsRow);
  return rows;
}

struct LevelSum {
  long pieces = 0;
  long sacks = 0;
};
// Adds up the counts of the listed codes as they come. The codes must lie below kSackLevelCount,
// and one listed twice would be counted twice.
LevelSum SumOfLevels(std::initializer_list<int> codes) {
  LevelSum sum;
  for (int code : codes) {
    sum.pieces += PresortLabels.PiecesByLevel[static_cast<std::size_t>(code)];
    sum.sacks += PresortLabels.SacksByLevel[static_cast<std::size_t>(code)];
  }
  return sum;
}
// Takes in every code, also those TotalsRows has no row for, such as 5 in a package run. The
// Totals line can therefore be larger than the sum of the rows above it.
LevelSum AllLevels() {
  LevelSum sum;
  for (int code = 0; code < kSackLevelCount; ++code) {
    sum.pieces += PresortLabels.PiecesByLevel[static_cast<std::size_t>(code)];
    sum.sacks += PresortLabels.SacksByLevel[static_cast<std::size_t>(code)];
  }
  return sum;
}
std::string SumText(const LevelSum& sum) { return LongToStrGrouped(sum.pieces, 10) + LongToStrGrouped(sum.sacks, 10); }

void PrintLevelLines() {
  const PresortRunKind& k = Kind();
  // The same three codes make up the carrier route group in every kind of run; the 5-digit and
  // 3-digit groups below change with the kind because the codes do.
  const LevelSum route = SumOfLevels({1, 2, 10});
  LevelSum five;
  if (k.package_based) five = SumOfLevels({3, 12, 13, 14, 15});
  else if (k.first_class || k.second_class) five = SumOfLevels({3, 11});
  else five = SumOfLevels({3});
  LevelSum three;
  if (PackageOrTray()) three = SumOfLevels({4, 5, 6, 7});
  else if (k.flats) three = SumOfLevels({4});
  else if (k.first_class) three = SumOfLevels({4, 5, 7});
  else if (k.third_class) three = SumOfLevels({4, 11});
  else three = SumOfLevels({4});
  const LevelSum all = AllLevels();
  // The residual is what the three groups leave over, not a sum of its own codes. With 1,000
  // pieces in all and groups of 200, 500 and 250 it is 50. A code in none of the groups, such as 9
  // for non-USPS pieces, lands here, so the four lines add up to the Totals line.
  const LevelSum rest{all.pieces - route.pieces - five.pieces - three.pieces, all.sacks - route.sacks - five.sacks - three.sacks};
  Line("    CAR-RTE Level Pieces:" + SumText(route));
  Line("    5 Digit Level Pieces:" + SumText(five));
  Line("    3 Digit Level Pieces:" + SumText(three));
  Line("    Residual Pieces:     " + SumText(rest));
}

void SackTotalsReport() {
  if (!ChooseDocumentOutput()) return;
  LabelProgramState& p = LabelProgram;
  const std::string word = TrayWord() ? "TRAYS" : "SACKS";
  // CalculateSackTotals leaves CountsReady as it was, so while the flag is clear the pass of each
  // destination site counts its own selection afresh.
  if (!p.CountsReady) CalculateSackTotals();
  ShowStatusLine("Printing " + word + " Totals");
  RunFlags.RunCancelled = false;
  SetHeadings({word + " TOTALS REPORT  -  ORVNDA Version " + std::string(kProgramVersionText) + SiteCaption(false),
               DmmSectionTitle(), "List Description: " + ListDirectory.CurrentEntry.Description.Text(), "",
               "                         Pieces     " + word, std::string(60, '=')});
  PrintPageHeader();
  for (const LevelRow& row : TotalsRows()) Line(std::string(row.label) + LevelCountsText(row.code));
  Line();
  Line("         Totals______" + SumText(AllLevels()));
  Line();
  PrintLevelLines();
  // Goes with the rule in CountSackRecord, which counts flats pieces of pack level 2 under the
  // 5-digit code while their sack stays under its own level.
  if (Kind().flats) {
    Line();
    Line();
    Line("       *** Some 5-Digit Level pieces for automated flats will appear");
    Line("           in 3-Digit sacks. The piece rate for automated flats is  ");
    Line("           based on the pack and not the sack");
  }
  EndDocumentReport();
}

// --- the tray or sack summary -----------------------------------------------------------------
struct SummaryRun {
  bool zip4_column = false;
  bool cancelled = false;
  // Number of the sack about to be listed. It starts at 1 and goes up after a sack is printed, so
  // the number of sacks listed is one less.
  long sack_number = 1;
  // Running piece count over all sacks of the report; unlike the sack_ counters it is not set back
  // when a new sack begins.
  long cumulative = 0;
  long packs = 0, pieces = 0, zip4 = 0;  // grand totals
  // The sack being listed.
  long sack_packs = 0, sack_pieces = 0, sack_zip4 = 0;
  // Built by ListSack. With pack detail it is printed at once as a line above the packs; without,
  // it waits until PrintSackSummaryLine can put the totals behind it.
  std::string sack_line;
  std::string type_text;
  std::string rule;
};

// The ZIP+4 pieces of a portion: a residual pack counts its pieces again.
long PortionZipPlus4(const SackPointerRecord& portion) {
  // Other packs carry the count in their record. For a residual pack the pieces are read one by
  // one, which also overwrites the record buffer and the per-site counts in Summaries.
  if (portion.PackLevel != kResidualPack) return portion.PortionZipPlus4Pieces;
  bool stop = false;
  return CountZipPlus4InPack(portion, stop);
}

// Text of the destination column, taken from the pack's first piece, which has to be in the record
// buffer already.
std::string PackKey(const SackPointerRecord& portion, const SummaryRun& run, bool sack_first) {
  if (run.type_text.starts_with("RESID")) {
    // A ZIP text of 10 characters is a full ZIP+4 with its hyphen. The first pack of the sack also
    // needs a run without non-barcoded ZIP+4 pieces to be marked BCD; later packs are judged by
    // the ZIP text alone.
    const bool barcoded = ZipFieldText().size() == 10 && (!sack_first || Summary().ZipPlus4NonBarcoded == 0);
    return PadLeft(barcoded ? "BCD" : "   ", 10, ' ');
  }
  // Pack levels above 2 show a three-digit prefix and two blanks to keep the width of five: ZipKey
  // 60614 gives "606  ", and 1234 gives "012  " with its leading zero. Levels up to 2 show all
  // five digits. The clamps hold the numbers to that width.
  std::string key = portion.PackLevel > 2 ? fmt::format("{:03d}  ", std::clamp(portion.ZipKey / 100, 0, 999))
                                          : fmt::format("{:05d}", std::clamp(portion.ZipKey, 0, 99999));
  // Adds the state in front of a level 4 prefix, as in "IL  606  ", which the padding then brings
  // to the column's 10 characters.
  if (portion.PackLevel == 4 && !Kind().flats) key = StateText() + "  " + key;
  return PadLeft(key, 10, ' ');
}

void PrintPackLine(const SackPointerRecord& portion, const SummaryRun& run, bool sack_first, long pack_zip4) {
  // Loaded for each pack because PackKey, StateText and CarrierRouteText read the record buffer,
  // which may still hold a piece of another pack.
  if (!LoadFirstPiece(portion)) ReportFileError("Pack Pointer File");
  std::string text = PadLeft(SackLevelAbbreviation(portion.PackLevel), 15, ' ');
  text += PackKey(portion, run, sack_first);
  // A carrier route pack shows the last four characters of its route. Two blanks, four characters
  // and a number 9 wide take the same 15 columns as the plain number in the other branch, so the
  // columns after it stay in line.
  if (portion.PackLevel == 1) {
    std::string route = CarrierRouteText();
    route = route.size() > 4 ? route.substr(route.size() - 4) : route;
    text += "  " + route + PadLeft(std::to_string(run.sack_packs), 9, ' ') + "  ";
  } else {
    // ListSack raises sack_packs before it prints a pack, so the figure here is the pack's
    // position in its sack.
    text += PadLeft(std::to_string(run.sack_packs), 15, ' ') + "  ";
  }
  text += IntToStrWidth(portion.PortionPieces, 6) + "   ";
  if (run.zip4_column) text += IntToStrWidth(static_cast<int>(pack_zip4), 6) + "   ";
  PrintText(text);
  PrintLine(LongToStrGrouped(run.cumulative, 9));
}

void PrintSackSummaryLine(SummaryRun& run) {
  const bool detail = Summaries.ShowPackDetail;
  // ListSack starts a sack with one pack, so a sack without pieces would otherwise add a pack to
  // the totals.
  if (run.sack_pieces == 0) run.sack_packs = 0;
  if (detail) {
    Line(std::string(PrintEngine.TitleLines[1].size(), '-'));
    PrintText(CenterString("           Totals", 34, ' '));
  } else {
    PrintText(run.sack_line);
  }
  std::string text = IntToStrWidth(static_cast<int>(run.sack_packs), 6) + "  " + IntToStrWidth(static_cast<int>(run.sack_pieces), 6) + "   ";
  if (run.zip4_column) text += IntToStrWidth(static_cast<int>(run.sack_zip4), 6) + "   ";
  PrintLine(text + LongToStrGrouped(run.cumulative, 9));
  if (detail) Line();
  run.packs += run.sack_packs;
  run.pieces += run.sack_pieces;
  // Without the ZIP+4 column this sum stays at 0, and the grand totals then show 0 as well.
  if (run.zip4_column) run.zip4 += run.sack_zip4;
}

// The type text of a sack from its first record (its first piece loaded).
std::string SackTypeText(const SackPointerRecord& sack) {
  // Asterisks become blanks, since ListSack puts its own ** in front of sacks for an entry site.
  std::string text = DescribePackDestination(sack.SackLevelCode);
  std::replace(text.begin(), text.end(), '*', ' ');
  text = text.substr(0, 30);
  if (PackageOrTray() && text.starts_with("RESIDUAL")) {
    // Both texts keep the start "RESID", which PackKey looks for to print BCD instead of a ZIP,
    // and both are 20 characters long.
    text = ZipFieldText().size() == 10 && Summary().ZipPlus4NonBarcoded == 0 ? "RESID ZIP+4 BCD     " : "RESID NON-BCD       ";
  }
  return text;
}

// One sack: its line, and with the detail a line per pack.
void ListSack(const SackPointerRecord& sack, SummaryRun& run) {
  // The sack's first record is also its first pack, so the counters start from that record and the
  // loop below adds the others.
  run.sack_packs = 1;
  const long first_zip4 = PortionZipPlus4(sack);
  run.sack_zip4 = first_zip4;
  run.sack_pieces = sack.PortionPieces;
  run.cumulative += sack.PortionPieces;
  // Needed after the ZIP+4 count, which for a residual pack leaves the last piece it read in the
  // record buffer, while SackTypeText looks at the first.
  if (!LoadFirstPiece(sack)) ReportFileError("Pack Pointer File");
  run.type_text = SackTypeText(sack);
  const PresortSelectionState& sel = PresortSelect;
  // The ** is for sacks that go to the current entry site: the level must be eligible, the
  // selection must not be outside the sites, and this must not be the pass for the rest.
  const bool marked = DestinationEntryActive() && !sel.outside_sites && IsEntryEligibleLevel(sack.SackLevelCode) &&
                      !sel.rest_pass;
  run.sack_line = IntToStrWidth(static_cast<int>(run.sack_number), 6) + (marked ? "**    " : "      ") + run.type_text;
  if (Summaries.ShowPackDetail) {
    Line(run.sack_line);
    PrintPackLine(sack, run, true, first_zip4);
  }
  // The other packs follow the sack's first record directly. With that at record 40 and a
  // SackRecordCount of 3, the loop reads 41 and 42; with a count of 1 it reads nothing.
  for (int r = 1; r < sack.SackRecordCount; ++r) {
    SackPointerRecord portion;
    if (!ReadSackPortion(SackReader.sack_record + static_cast<std::uint32_t>(r), portion)) {
      ReportFileError("Sack Pointer File");
    }
    ++run.sack_packs;
    const long zip4 = PortionZipPlus4(portion);
    run.sack_zip4 += zip4;
    run.sack_pieces += portion.PortionPieces;
    run.cumulative += portion.PortionPieces;
    if (Summaries.ShowPackDetail) PrintPackLine(portion, run, false, zip4);
  }
  // Comes after the loop because the sack's line shows totals of all its packs, and before the
  // number goes up.
  PrintSackSummaryLine(run);
  ++run.sack_number;
}

void PrintGrandTotals(const SummaryRun& run) {
  Line();
  Line(CenterString("Grand Totals", 34, ' '));
  Line(PadLeft(TrayWord() ? "No. of Trays  :" : "No. of Sacks  :", 35, ' ') + "   " +
       IntToStrWidth(static_cast<int>(run.sack_number - 1), 6));
  Line(PadLeft("No. of Packs  :", 35, ' ') + LongToStrGrouped(run.packs, 9));
  Line(PadLeft("No. of Pieces :", 35, ' ') + LongToStrGrouped(run.pieces, 9));
  Line(PadLeft("No. of ZIP+4  :", 35, ' ') + LongToStrGrouped(run.zip4, 9));
  // A listing without pieces prints no percentage, which avoids a division by zero. With 250 ZIP+4
  // pieces among 1,000 the line shows 25.0.
  if (run.pieces > 0) {
    Line(PadLeft("Percent ZIP+4 :", 35, ' ') +
         FormatRealGrouped(static_cast<double>(run.zip4) * 100.0 / static_cast<double>(run.pieces), 7, 1));
  }
}

void TraySackSummary() {
  SummaryState& st = Summaries;
  SummaryRun run;
  // A batch run takes the answer from its script. Otherwise the operator is asked at the first
  // site, and DetailAsked carries the answer over to the sites that follow.
  if (RunFlags.BatchRunActive) {
    st.ShowPackDetail = Batch.ShowParam == 'Y';
  } else if (!st.DetailAsked) {
    std::uint8_t key = 0;
    const std::string answer = PromptLine("SHOW PACKS", "Show Pack Detail in Output? ", "Y", 1, 1, key);
    if (key == kKeyF10) {
      // Setting the flag also stops RunPerDestinationSite, so F10 at this question gives up the
      // remaining sites too.
      RunFlags.RunCancelled = true;
      return;
    }
    st.ShowPackDetail = UpperCase(answer) == "Y";
    st.DetailAsked = true;
  }
  // A ZIP field shorter than 6 characters has no room for anything beyond the five digits, so the
  // column is left out.
  run.zip4_column = PostalFields.ZipField != nullptr && PostalFields.ZipField->Length >= 6;
  if (ListDirectory.CurrentEntry.RecordCount.Value() == 0) {
    ShowMessage(kEmptyListMessage);
    return;
  }
  const bool trays = TrayWord();
  ShowStatusLine(trays ? "Printing Tray Totals         F10=Cancel" : "Printing Sack Totals         F10=Cancel");
  if (!ChooseDocumentOutput()) return;
  // Set after the last early return, so that each path that sets it also reaches the line that
  // clears it.
  st.SummaryLayout = true;
  std::string columns = trays ? "Tray #     Tray Type & Dest        Packs   # Pcs  "
                              : "Sack #     Sack Type & Dest        Packs   # Pcs  ";
  if (run.zip4_column) columns += "  ZIP+4  ";
  columns += "Cumulative  ";
  SetHeadings({(trays ? "Tray Summary: " : "Sack Summary: ") + ListDirectory.CurrentEntry.Description.Text() + " -  ORVNDA Version " +
                   std::string(kProgramVersionText),
               DmmSectionTitle(), SiteCaption(true), columns, std::string(columns.size(), '=')});
  PrintPageHeader();
  (void)ForEachSelectedSack([&run](const SackPointerRecord& sack) { ListSack(sack, run); });
  // After a cancel the totals cover the sacks listed up to that point.
  PrintGrandTotals(run);
  CloseSackPointerFiles();
  st.SummaryLayout = false;
  EndDocumentReport();
}

// --- the SCF and BMC distribution summary -----------------------------------------------------
// The SCF's name: the destination line (before "/") of the lowest prefix
// whose SCF code it is.
std::string ScfName(int code) {
  std::string names;
  if (ReadWholeDosFile(std::string(kScfNameFile), names) != kDosOk) ReportFileError(std::string(kScfNameFile) + " Cannot Be Read");
  for (int prefix = 1; prefix <= 999; ++prefix) {
    if (ScfCodeOfPrefix(Sequence.ZipTables, prefix) != code) continue;
    // The entries are 31 bytes each, a length byte and 30 characters, counted from prefix 0.
    // Prefix 606 starts at byte 18,786.
    const std::size_t at = static_cast<std::size_t>(prefix) * (kNameLength + 1);
    if (names.size() < at + kNameLength + 1) ReportFileError(std::string(kScfNameFile) + " Is Damaged");
    // The length byte is held to 30, so a larger value cannot run into the next entry.
    const std::size_t length = std::min<std::size_t>(static_cast<std::uint8_t>(names[at]), kNameLength);
    std::string text = names.substr(at + 1, length);
    return text.substr(0, text.find('/'));
  }
  // Reached when none of the prefixes 1 to 999 belongs to the code.
  return "(no name)";
}

// Four tiers of 8 characters and a total of 10, in the order of the heading: CR, 5-DG, 3-DG,
// Residual.
std::string CountsText(const DestinationCountRow& row, long total) {
  std::string text;
  for (std::int32_t n : row) text += LongToStrGrouped(n, 8);
  return text + LongToStrGrouped(total, 10);
}

void ScfDistributionSummary() {
  // Smallest number of pieces a destination needs to be listed, worked out from the piece weight
  // and used for both tables.
  const long minimum = DropOffMinimum(Summary().PieceWeight);
  if (!ChooseDocumentOutput()) return;
  const std::string weight = FormatRealGrouped(Summary().PieceWeight, 5, 2);
  SetHeadings({"Third Class SCF Distribution Summary",
               "Drop-off site minimum of " + IntToStrWidth(static_cast<int>(minimum), 3) +
                   " pieces based on piece weight of " + weight,
               "List Description: " + ListDirectory.CurrentEntry.Description.Text(),
               "                                                Pieces                 Potential",
               "SCF Destination                 CR     5-DG    3-DG   [Residual] Total  Discount", std::string(80, '=')});
  PrintPageHeader();
  const std::vector<DestinationCountRow>& scf = Sequence.ScfDestinationTotals;
  for (int s = 1; s <= kReportedScfCodes && !RunFlags.RunCancelled; ++s) {
    // Ends the loop when the table has fewer rows than the codes to report, as it does before the
    // totals have been calculated.
    if (static_cast<std::size_t>(s) >= scf.size()) break;
    const DestinationCountRow& row = scf[static_cast<std::size_t>(s)];
    const long total = static_cast<long>(row[0]) + row[1] + row[2] + row[3];
    // The residual counts towards the minimum but earns no SCF discount. A row of 100, 200, 50 and
    // 30 is compared as 380, while the discount is worked out on 350 pieces, 350 * 17 = 5,950.
    const long discounted = static_cast<long>(row[0]) + row[1] + row[2];
    if (total < minimum) continue;
    Line(PadRight(ScfName(s), 27, ' ').substr(0, 27) + CountsText(row, total) +
         GroupedMillsText(discounted * 17, 9, 2));
  }
  Line();
  Line("Residual (or AADC) pieces do not qualify for SCF discounts");
  // Finishes the SCF pages but leaves the destination open, so the BMC table follows in the same
  // output. Two heading lines are then replaced, and the minimum and the list description stay.
  FinishPrintout();
  PrintEngine.TitleLines[0] = "Third Class BMC Distribution Summary";
  PrintEngine.TitleLines[4] = "BMC Destination                 CR     5-DG    3-DG   Residual   Total  Discount";
  PrintPageHeader();
  std::string names;
  if (ReadWholeDosFile(std::string(kBmcNameTableFile), names) != kDosOk) {
    ReportFileError(std::string(kBmcNameTableFile) + " Cannot Be Read");
  }
  std::size_t at = 0;
  const std::vector<DestinationCountRow>& bmc = Sequence.BmcDestinationTotals;
  for (int b = 1; b <= kReportedBmcCodes && !RunFlags.RunCancelled; ++b) {
    // The names stand one to a line in the order of the BMC codes, so a line is taken for every
    // code, including those skipped below the minimum. Otherwise later names would slip to the
    // wrong BMC.
    std::size_t end = names.find('\n', at);
    if (end == std::string::npos) end = names.size();
    // Once the names run out, `at` lies beyond the end of the text; the std::min calls keep substr
    // in range, and the name is then empty.
    std::string name = names.substr(std::min(at, names.size()), end - std::min(at, names.size()));
    if (!name.empty() && name.back() == '\r') name.pop_back();
    at = end + 1;
    if (static_cast<std::size_t>(b) >= bmc.size()) break;
    const DestinationCountRow& row = bmc[static_cast<std::size_t>(b)];
    const long total = static_cast<long>(row[0]) + row[1] + row[2] + row[3];
    if (total < minimum) continue;
    // Unlike the SCF table, this one works out the discount on all four tiers: a total of 380
    // gives 380 * 12 = 4,560.
    Line(PadRight(name.substr(0, kNameLength), 27, ' ').substr(0, 27) + CountsText(row, total) + GroupedMillsText(total * 12, 9, 2));
  }
  if (!RunFlags.RunCancelled) EndDocumentReport();
  else CloseOutputDestination();
}

}  // namespace

// --- shared routines ---------------------------------------------------------------------------

void InitDmmDocumentationUnit() { Summaries = SummaryState{}; }

int ChooseDocumentSlot() {
  LabelRun.jsii_output = false;
  int slot = 0;
  if (RunFlags.BatchRunActive) {
    const char out = Batch.OutputParam;
    // Anything but a digit in the batch script counts as slot 0, which ChooseDocumentOutput treats
    // as a cancel.
    slot = out >= '0' && out <= '9' ? out - '0' : 0;
  } else {
    slot = AskPrinterSlot();
    if (slot > 0) EditDevicePageSetup(slot);
  }
  if (slot > 0) ListDirectory.CurrentEntry.DocumentDevice = static_cast<std::uint8_t>(slot);
  return slot;
}

bool OpenDocumentJob(int slot) {
  const int label_slot = ReadLabelFormat(LabelUnit.ActiveLabelHeader).PrinterNumber;
  // Remembered until EndDocumentReport, which has to set up the label device again if the report
  // used it.
  Summaries.DocumentOnLabelDevice = slot == label_slot;
  LoadOutputDevice(slot);
  // A disk file needs its destination before the job is opened, and a cancel there leaves no job
  // behind.
  if (slot == kSlotDiskFile) {
    AskOutputDestination();
    if (RunFlags.RunCancelled) return false;
  }
  OpenPrintJob(slot, true);
  return true;
}

bool ChooseDocumentOutput() {
  const int slot = ChooseDocumentSlot();
  if (slot <= 0) {
    RunFlags.RunCancelled = true;
    return false;
  }
  return OpenDocumentJob(slot);
}

void EndDocumentReport() {
  FinishPrintout();
  CloseOutputDestination();
  // The printout and the destination are finished before the label device is prepared again; the
  // title count of 0 keeps the report's heading off what follows.
  if (Summaries.DocumentOnLabelDevice) {
    PrintEngine.TitleLineCount = 0;
    PrepareLabelDevice();
  }
  Summaries.DocumentOnLabelDevice = false;
}

bool LoadFirstPiece(const SackPointerRecord& portion) {
  std::vector<std::uint32_t> records;
  // Works on a copy cut down to one piece, so that the whole pack is not fetched for its first
  // record and the caller's portion stays as it is.
  SackPointerRecord first = portion;
  first.PortionPieces = 1;
  return ReadPortionPieces(first, records) && !records.empty() && ReadPieceRecord(records[0]);
}

long CountZipPlus4InPack(const SackPointerRecord& portion, bool& stop) {
  // Cleared first, so a portion that cannot be read leaves zeros and not the counts of the pack
  // before it.
  Summaries.SitePackPieces = 0;
  Summaries.SitePackZipPlus4 = 0;
  std::vector<std::uint32_t> records;
  if (!ReadPortionPieces(portion, records)) {
    stop = true;
    return 0;
  }
  long count = 0;
  for (std::uint32_t record : records) {
    // `stop` is only ever set here, so the caller must pass it in as false. A piece that cannot be
    // read is left out of the count and the loop goes on with the next.
    if (RunFlags.RunCancelled || !ReadPieceRecord(record)) {
      stop = true;
      continue;
    }
    // Nine characters are a ZIP+4 without hyphen and ten one with it; a plain five-digit ZIP is
    // not counted.
    if (ZipFieldText().size() >= 9) ++count;
  }
  // The pack rides in its sack to the current site: all its pieces count there.
  Summaries.SitePackPieces = portion.PortionPieces;
  Summaries.SitePackZipPlus4 = count;
  return count;
}

void CountSackRecord(const SackPointerRecord& record, int sack_level, bool first_record) {
  PresortLabelState& st = PresortLabels;
  // The low four bits of the level are the code, which keeps the index between 0 and 15.
  const std::size_t code = static_cast<std::size_t>(sack_level & 0x0F);
  // Flats packs of level 2 count as 5-digit pieces wherever they ride. A pack of 120 in a sack of
  // code 4 adds 120 pieces to code 3, while the sack itself is counted under code 4.
  const std::size_t counted = Kind().flats && record.PackLevel == 2 ? 3 : code;
  st.PiecesByLevel[counted] += record.PortionPieces;
  // A sack has a record for each of its packs; counting it at the first one alone keeps it a
  // single sack.
  if (first_record) ++st.SacksByLevel[code];
}

void CalculateSackTotals() {
  ShowStatusLine(Kind().first_class ? "Calculating Tray Totals         F10=Cancel"
                                    : "Calculating Sack Totals         F10=Cancel");
  PresortLabelState& st = PresortLabels;
  st.PiecesByLevel.fill(0);
  st.SacksByLevel.fill(0);
  for (auto& split : st.SecondClassCounts.in_county) split = CategoryCounts{};
  RunFlags.RunCancelled = false;
  (void)ForEachSelectedSack([](const SackPointerRecord& sack) {
    CountSackRecord(sack, sack.SackLevelCode, true);
    // The portions are counted under the level of their sack, not a level of their own, and a
    // cancel or a failed read leaves out the rest of the sack.
    for (int r = 1; r < sack.SackRecordCount; ++r) {
      SackPointerRecord portion;
      if (RunFlags.RunCancelled || !ReadSackPortion(SackReader.sack_record + static_cast<std::uint32_t>(r), portion))
        break;
      CountSackRecord(portion, sack.SackLevelCode, false);
    }
  });
  CloseSackPointerFiles();
}

std::string LevelCountsText(int code) {
  const std::size_t c = static_cast<std::size_t>(std::clamp(code, 0, kSackLevelCount - 1));
  return LongToStrGrouped(PresortLabels.PiecesByLevel[c], 10) + LongToStrGrouped(PresortLabels.SacksByLevel[c], 10);
}

// Runs the report once without destination entry. Otherwise NextDestinationSite moves the
// selection on before each call, and a report that leaves RunCancelled set ends the series.
void RunPerDestinationSite(void (*report)()) {
  RunFlags.RunCancelled = false;
  if (!DestinationEntryActive()) {
    report();
    return;
  }
  RestartDestinationSites();
  while (!RunFlags.RunCancelled && NextDestinationSite()) report();
}

void PrintSackTotalsReport() { RunPerDestinationSite(SackTotalsReport); }

void PrintTraySackSummary() {
  // Cleared once per menu choice and not per site, so the question about pack detail comes up a
  // single time.
  Summaries.DetailAsked = false;
  RunPerDestinationSite(TraySackSummary);
}

void CalculateDestinationTotals() {
  ShowStatusLine("Calculating Destinations        F10=Cancel");
  CloseSackPointerFiles();
  if (!OpenSackPointerFiles()) {
    RunFlags.RunCancelled = true;
    return;
  }
  Sequence.ScfDestinationTotals.assign(kScfCountRows, DestinationCountRow{});
  Sequence.BmcDestinationTotals.assign(kBmcCountRows, DestinationCountRow{});
  RunFlags.RunCancelled = false;
  const PresortRunKind& k = Kind();
  long turn = 0;
  const std::size_t records = SackPointerRecordCount();
  // Goes through the records by number and not through ForEachSelectedSack, so the tables cover
  // the whole mailing and not one site's selection.
  for (std::size_t n = 0; n < records; ++n) {
    if (Cancelled("Sack Totals")) break;
    ShowSpinner(turn);
    SackPointerRecord sack;
    if (!ReadSackPortion(static_cast<std::uint32_t>(n), sack)) break;
    const int code = sack.SackLevelCode;
    // SackPieces is added from records that carry a record count; one with a count of 0 does not
    // open a sack and would add pieces again.
    if (sack.SackRecordCount == 0) continue;
    // The level codes left out of the destination tables; which ones they are depends on whether
    // the run is package-based.
    if (k.package_based ? (code == 0 || code == 8) : (code == 7 || code == 8 || code == 13)) continue;
    int prefix = sack.ZipKey / 100;
    if ((PackageOrTray() && code == 11) || (k.package_based && (code == 7 || code == 15))) {
      // For these levels the sack's own prefix is not its destination, so the prefix is looked up
      // in the ADC group table and replaced by that of the label list destination.
      prefix = LabelListDestinationZip(PrefixTableEntry(PresortPrint.PresortTables.AdcGroup, prefix));
    }
    if (prefix < 1 || prefix > 999) continue;
    // DestinationTier holds 1 to 4 and the columns start at 0, so tier 3 adds to the 3-DG column.
    // The clamp turns an unset 0 into the first column.
    const std::size_t tier = static_cast<std::size_t>(std::clamp<int>(PresortLabels.DestinationTier[static_cast<std::size_t>(code)], 1, 4) - 1);
    const int scf = ScfCodeOfPrefix(Sequence.ZipTables, prefix);
    if (scf >= 0 && static_cast<std::size_t>(scf) < kScfCountRows) Sequence.ScfDestinationTotals[static_cast<std::size_t>(scf)][tier] += sack.SackPieces;
    const int bmc = prefix < 999 ? BmcCodeOfPrefix(Sequence.ZipTables, prefix) : -1;
    if (bmc >= 0 && static_cast<std::size_t>(bmc) < kBmcCountRows) Sequence.BmcDestinationTotals[static_cast<std::size_t>(bmc)][tier] += sack.SackPieces;
  }
  CloseSackPointerFiles();
}

void PrintScfDistributionSummary() { RunPerDestinationSite(ScfDistributionSummary); }

void ScfDistributionTool() {
  LabelProgramState& p = LabelProgram;
  if (!p.ThirdClassRun || !Sequence.ZipTables.Loaded) return;
  // The tiers have to be in place before CalculateDestinationTotals, which uses them to choose the
  // column. Tier 4 is the Residual column, so code 11 and, in package runs, codes 7 and 15 get no
  // SCF discount.
  std::array<std::uint8_t, kSackLevelCount>& tier = PresortLabels.DestinationTier;
  if (PackageOrTray()) tier[11] = 4;
  if (Kind().package_based) {
    tier[5] = tier[6] = 3;
    tier[7] = tier[15] = 4;
    tier[13] = 2;
  }
  if (!p.CountsReady) {
    CalculateDestinationTotals();
    // A cancelled count leaves CountsReady clear, so the next choice builds the tables again
    // instead of printing half of them.
    if (RunFlags.RunCancelled) return;
    p.CountsReady = true;
  }
  PrintScfDistributionSummary();
}

}  // namespace labrp
