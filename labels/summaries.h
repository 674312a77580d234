// The short reports of a presorted mailing beside its documentation: the
// trays/sacks totals by level, the tray or sack summary (a line per
// container, optionally a line per pack) and the Third Class SCF and BMC
// distribution summary against the drop-off minimum; and the small
// routines the documentation and the sack labels share with them (the
// choice of the documentation output, the ZIP+4 count of a pack, the first
// piece of a pack, the end of a report).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/output/presortfiles.h"

namespace labrp {

inline constexpr std::string_view kBmcNameTableFile = "M122_63S.TBL";
inline constexpr std::string_view kScfNameFile = "OV-BLKTB.D";
inline constexpr int kEmptyListMessage = 26;
inline constexpr int kReportedScfCodes = 472;
inline constexpr int kReportedBmcCodes = 29;

struct SummaryState {
  bool ShowPackDetail = false;
  bool DetailAsked = false;     // the question of the first site of a tools choice
  bool SummaryLayout = false;   // set while the tray or sack summary runs
  bool DocumentOnLabelDevice = false;
  // The pieces and ZIP+4 pieces of the last residual pack counted for the
  // current destination site.
  long SitePackPieces = 0;
  long SitePackZipPlus4 = 0;
};
inline SummaryState Summaries;
// Start-up: no summary running, no per-site counts.
void InitDmmDocumentationUnit();

// The output slot of a documentation report: the batch script's OUTPUT
// digit, else the operator's choice with the slot's page set-up; 0 when
// cancelled. The slot becomes the list's documentation device.
[[nodiscard]] int ChooseDocumentSlot();
// Opens the print job of a documentation report on the slot (a disk file
// asks its destination, or takes the batch script's OUTFILE); false when
// cancelled.
[[nodiscard]] bool OpenDocumentJob(int slot);
// Both: false (and the cancel flag) when cancelled.
[[nodiscard]] bool ChooseDocumentOutput();
// The end of every report: the printout finished, the label device set up
// again when the report went to it, the destination closed.
void EndDocumentReport();

// The list record of a portion's first piece into the record buffer.
[[nodiscard]] bool LoadFirstPiece(const SackPointerRecord& portion);
// The pieces of the portion whose ZIP field holds 9 or more characters;
// `stop` when a piece could not be read or the run was cancelled. The pack's
// pieces and that count become the current site's per-pack counts.
[[nodiscard]] long CountZipPlus4InPack(const SackPointerRecord& portion, bool& stop);

// The per-level counts from the sack file (the presort selection applies).
void CalculateSackTotals();
void CountSackRecord(const SackPointerRecord& record, int sack_level, bool first_record);
// Pieces and sacks of a level code, 10 wide each.
[[nodiscard]] std::string LevelCountsText(int code);

void PrintSackTotalsReport();
void PrintTraySackSummary();
// Third Class: the destination tables from the sack file (all sacks).
void CalculateDestinationTotals();
void PrintScfDistributionSummary();
// Tools choice 10: the tiers of package- and tray-based presorts, the
// destination totals when no complete run left them, then the summary.
void ScfDistributionTool();
// Runs a report once per destination entry site, or once.
void RunPerDestinationSite(void (*report)());

}  // namespace labrp
