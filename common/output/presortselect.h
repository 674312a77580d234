// The presort selection of a label or documentation run: which sack levels
// print (carrier route, five-digit, three-digit, residual, non-USPS) and,
// for Third Class, the destination entry sites (SCF or BMC) printed site by
// site, or the delivery units (DDU) whose carrier-route sacks are picked out.
//
// The selection string travels across the hand-over to the label format
// program and back in <list>.PSL (one text line). The site lists are text
// files in the current directory: OVDEST.DDU holds 5-digit ZIP codes,
// OVDEST.SCF and OVDEST.BMC 3-digit ZIP prefixes, separated by blanks and
// line ends; a number of 0 or less is "the rest" (the pieces of every other
// site). docs/formats/presort-selection.md gives the files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/output/presortfiles.h"

inline constexpr std::string_view kPresortSelectionExtension = ".PSL";
inline constexpr std::string_view kDduSiteFile = "OVDEST.DDU";
inline constexpr std::string_view kScfSiteFile = "OVDEST.SCF";
inline constexpr std::string_view kBmcSiteFile = "OVDEST.BMC";
inline constexpr std::size_t kPresortSelectionLength = 14;
inline constexpr std::size_t kSelectionCaptionLength = 30;
inline constexpr std::string_view kSelectionLetters = "C53RSBDN";
inline constexpr std::string_view kSiteWindowTitle = "Destination ZIP Code Sites";
inline constexpr int kCreateSiteListMessage = 175;
inline constexpr int kAcceptSitesMessage = 176;
inline constexpr int kBadSiteEntryMessage = 300;
// Records of a destination line file (string[30]: a text, "/" and a code).
inline constexpr std::size_t kDestinationLineRecordSize = 31;

// --- the kind of presort being printed --------------------------------------------------------
// From the run's function code (5, 6, 7) and the presort summary's flags.
struct PresortRunKind {
  bool first_class = false;
  bool second_class = false;
  bool third_class = false;
  bool package_based = false;
  bool flats = false;
  bool tray_based = false;
  [[nodiscard]] bool Automated() const { return package_based || flats || tray_based; }
};
[[nodiscard]] PresortRunKind PresortRunKindOf(int function_code, const PresortSummary& summary);

// --- the tables a presorted run reads --------------------------------------------------------
// Loaded by the label program for a presorted run; every entry taken from
// them is checked against the table's size before it is used.
using PrefixCodeTable = std::array<std::int16_t, 999>;  // entry n - 1 for prefix n
struct PresortPrintTables {
  // The ADC group (labelling list) index of a prefix, and the destination
  // line file of the labelling list: record 2n - 2 is entry n's first line.
  PrefixCodeTable AdcGroup{};
  std::string DestinationLineFile;
  // ENDORSE.SCF: the SCF endorsement code of a prefix (flats).
  PrefixCodeTable EndorsementScf{};
  // QV-ZONES.BLK: the postal zone of prefix n (0 = no zone); present only
  // when the file read whole.
  std::array<std::uint8_t, 1000> ZoneByPrefix{};
  bool ZonesPresent = false;
  // The origin post office (QV-2CORG.TBL) and its SCF code.
  std::int32_t OriginZip = 0;
  int OriginScf = -1;
};
// The entry of prefix n (1..999) of a prefix table; -1 outside.
[[nodiscard]] int PrefixTableEntry(const PrefixCodeTable& table, int prefix);

// --- the selection ---------------------------------------------------------------------------
struct PresortSelectionState {
  std::string selection;  // letters of kSelectionLetters, at most 14
  std::string caption;    // "Select:" and the chosen parts
  bool preset = false;    // from <list>.PSL or a script
  std::vector<std::int32_t> ddu_sites;
  // SCF or BMC sites in file order; a value of 0 is the rest entry (at most one).
  std::vector<std::int32_t> sites;
  bool scf_entry = false;
  bool bmc_entry = false;
  // Passes.
  std::size_t next_site = 0;  // the entry the next pass starts at
  bool rest_pass = false;     // the current pass is the rest
  bool rest_follows = false;  // the site just started is the last before the rest entry
  bool ddu_pass_pending = true;
  char destination_letter = 'A' - 1;
  int current_code = -1;      // SCF or BMC code of the current site
  std::string site_text;      // the current site for the documentation headings
  bool outside_sites = false; // the current piece rides in a site pass as one of the rest
  int sack_level = 0;         // the level of the sack last tested
};
inline PresortSelectionState PresortSelect;
// The unit's state between calls.
struct PresortPrintState {
  PresortPrintTables PresortTables;

  // The kind of presort the selection works for (set with the level names).
  PresortRunKind PresortKind;
};
inline PresortPrintState PresortPrint;

// Start-up: empty selection, no lists, DDU pass pending.
void InitPresortSelection();
// Sets the selection; with an empty preset the operator is asked for it.
void SetPresortSelection(std::string_view preset);
// <list>.PSL under the list's base path: read as a preset and erased; written
// when the selection is not empty.
void LoadPresortSelection(std::string_view list_base_path);
void SavePresortSelection(std::string_view list_base_path);
// Destination entry is in force: SCF or BMC sites, or a DDU list.
[[nodiscard]] bool DestinationEntryActive();
// The passes of a run: the site list at its first entry, the letter before "A".
void RestartDestinationSites();
// True while another pass is to be printed.
[[nodiscard]] bool NextDestinationSite();
// Tests of a sack and of a piece's ZIP (a number) for the current pass.
[[nodiscard]] bool SackPassesPresortSelection(const SackPointerRecord& sack);
[[nodiscard]] bool IsZipInCurrentSite(std::int32_t zip);
[[nodiscard]] bool IsEntryEligibleLevel(int level);
[[nodiscard]] bool IsDduZip(std::int32_t zip);
// The destination ZIP of entry n of the labelling list file: the last word
// before "/" of record 2n - 2 read as a number; 0 when n is 0 or the file
// does not hold that record.
[[nodiscard]] std::int32_t LabelListDestinationZip(int n);

// The numbers of a site list's text in order: positive numbers are sites,
// the first number of 0 or less the rest entry (kept as 0). A word that is
// not a number is left out and named in `bad_word` (the first one).
[[nodiscard]] std::vector<std::int32_t> ParseSiteList(std::string_view text, std::string& bad_word);
