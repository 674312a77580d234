// The Second Class zone file <list>.2C0: the counts the label run gathered,
// as lines of numbers the outside zone statement program reads.
#include <fmt/format.h>

#include <string>

#include "common/listdata/chain.h"
#include "common/listdata/directory.h"
#include "common/output/labelrun.h"
#include "common/output/presortlabels.h"
#include "common/screen/dates.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "labels/labrp.h"
#include "platform/dos.h"

namespace labrp {

namespace {

// Turns the gathered Second Class counts into text, writes it beside the list's base path and
// hands control to the statement program. PrintZoneStatement drives this: it runs a counting pass
// unless the counts are ready, then has the file written from the shared PresortLabels and
// LabelProgram state. The text builder takes its data as arguments and touches no files. The
// counts must be complete before the file is written.
constexpr std::string_view kZoneFileExtension = ".2C0";
constexpr int kNoZoneMessage = kMessage194;

std::string Pair(long a, long b) { return fmt::format("{} {}\r\n", a, b); }
// Fills both columns of a line with one count, where there is no split to show.
std::string Twice(long a) { return Pair(a, a); }

}  // namespace

std::string SecondClassZoneFileText(const SecondClassCountSet& c, const PresortSummary& s, std::string_view date) {
  const bool automation = s.PackageBased != 0 || s.FlatSize != 0 || s.TrayBased != 0;
  // FlatSize wins over the other two flags: with FlatSize and TrayBased both set the kind is 3,
  // not 2.
  const int kind = s.FlatSize != 0 ? 3 : automation ? 2 : 1;
  std::string out = "ORVNDAPSVARS\r\n";
  for (int i = 0; i < 14; ++i) out += "\r\n";
  out += s.FlatSize != 0 ? "3\r\n" : "1\r\n";
  std::string today(date.substr(0, 8));
  // "03/15/24" becomes "031524".
  std::erase(today, '/');
  out += today + "\r\n\r\n";
  std::string weight = FormatRealGrouped(s.PieceWeight / 16.0, 7, 4);
  Trim(weight);
  out += weight + "\r\n";
  for (int i = 0; i < 5; ++i) out += "\r\n";
  // The flags are tested independently, so this block is one to three lines long and the lines
  // after it shift accordingly.
  if (!automation) out += "1\r\n";
  if (s.FlatSize != 0) out += "2\r\n";
  if (s.PackageBased != 0) out += "3\r\n";
  if (s.TrayBased != 0) out += "4\r\n";
  out += Pair(c.office_outside[0], c.office_outside[1]);
  out += Pair(c.same_scf[0], c.same_scf[1]);
  // Zones 1 and 2 share one line; zones 3 to 8 get one each.
  out += Pair(c.zone[0][1] + c.zone[0][2], c.zone[1][1] + c.zone[1][2]);
  for (int z = 3; z <= 8; ++z) out += Pair(c.zone[0][static_cast<std::size_t>(z)], c.zone[1][static_cast<std::size_t>(z)]);
  // Gives three lines with the count on the line of the current kind: kind 2 and 40 pieces give an
  // empty line, "40 40", an empty line.
  auto kind_lines = [&](long zip4) {
    std::string lines;
    for (int k = 1; k <= 3; ++k) lines += k == kind ? Twice(zip4) : std::string("\r\n");
    return lines;
  };
  for (std::size_t category = 0; category < 3; ++category) {
    out += Twice(c.outside[category][kWithoutZipPlus4]);
    out += kind_lines(c.outside[category][kWithZipPlus4]);
  }
  out += Twice(c.outside[3][kAllPieces]);
  out += "\r\n\r\n";
  out += Pair(c.office_outside[0] + c.office_outside[1], c.same_scf[0] + c.same_scf[1]);
  out += Pair(c.office_in_county[0], c.office_in_county[1]);
  // Sums the four categories of one split, less the office pieces, which have their own line
  // above.
  auto in_county_all = [&](std::size_t split) {
    long total = 0;
    for (std::size_t category = 0; category < 4; ++category) total += c.in_county[split][category][kAllPieces];
    return total - c.office_in_county[split];
  };
  out += Pair(in_county_all(1), in_county_all(0));
  // The cast comes before the addition so that the sum is formed as a long.
  auto both = [&](std::size_t category, SecondClassColumn column) {
    return static_cast<long>(c.in_county[0][category][column]) + c.in_county[1][category][column];
  };
  for (std::size_t category = 0; category < 3; ++category) {
    out += Twice(both(category, kWithoutZipPlus4));
    out += kind_lines(both(category, kWithZipPlus4));
  }
  out += Twice(both(3, kAllPieces));
  for (int i = 0; i < 4; ++i) out += "\r\n";
  return out;
}

bool WriteSecondClassZoneFile() {
  const SecondClassCountSet& c = PresortLabels.SecondClassCounts;
  // Index 0 of the zone counts appears on no line of the file, so a nonzero count is reported; the
  // file is still written.
  if (c.zone[0][0] + c.zone[1][0] != 0) ShowMessage(kNoZoneMessage, ListDirectory.ListBasePath);
  const std::string text = SecondClassZoneFileText(c, LabelProgram.Summary, TodayText(false));
  return WriteWholeDosFile(ListDirectory.ListBasePath + std::string(kZoneFileExtension), text) == kDosOk;
}

void PrintZoneStatement() {
  LabelProgramState& p = LabelProgram;
  if (!p.CountsReady) {
    LabelUnit.OutputSuppressed = true;
    LabelUnit.CalculationPass = true;
    RunLabelPrinting("Calculating Zone Info", p.StartLabel, p.EndLabel, 1);
    // Cleared before the cancel test, so a cancelled run does not leave the flags set. CountsReady
    // then stays false and the next call counts again.
    LabelUnit.OutputSuppressed = false;
    LabelUnit.CalculationPass = false;
    ShowListLineAfterRun();
    if (LabelRunIsCancelled()) return;
    p.CountsReady = true;
  }
  // A zone file that could not be written is reported, and nothing goes
  // to the statement program.
  if (!WriteSecondClassZoneFile()) {
    ShowMessage(kMessage144, ListDirectory.ListBasePath + std::string(kZoneFileExtension));
    return;
  }
  ListDirectory.DirHeader.NextProgram.Set(kFromLabelProgram);
  WriteListEntry(ListDirectory.CurrentListNumber);
  HandOverTo(kZoneStatementProgram);
}

}  // namespace labrp
