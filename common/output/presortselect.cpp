// The presort selection: levels, destination entry sites and their passes.
#include "common/output/presortselect.h"

#include <algorithm>
#include <charconv>

#include "common/listdata/recordentry.h"
#include "common/listdata/sequence.h"
#include "common/screen/definitions.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/windows.h"
#include "platform/dos.h"

namespace {

// The three kinds share one flow in AskForSites but differ in file name, digit width and duplicate
// handling. A DDU list holds whole ZIP codes, while the other two hold prefixes that are compared
// through their SCF or BMC code.
enum class SiteKind { Ddu, Scf, Bmc };

constexpr int kSiteTextColumn = 25;  // line 1 shows the current site from here
constexpr int kSiteTextWidth = 30;
constexpr int kSitesPerLine = 3;
constexpr int kSiteColumnWidth = 15;
constexpr int kMostSiteLinesShown = 12;

std::string_view SiteFileOf(SiteKind kind) {
  switch (kind) {
    case SiteKind::Ddu: return kDduSiteFile;
    case SiteKind::Scf: return kScfSiteFile;
    case SiteKind::Bmc: return kBmcSiteFile;
  }
  return kDduSiteFile;
}
std::string_view SiteNameOf(SiteKind kind) {
  switch (kind) {
    case SiteKind::Ddu: return "DDU";
    case SiteKind::Scf: return "SCF";
    case SiteKind::Bmc: return "BMC";
  }
  return "DDU";
}
// The width limits what the prompt accepts and sets the zero padding in the site window, so prefix
// 7 shows as 007.
int SiteDigits(SiteKind kind) { return kind == SiteKind::Ddu ? 5 : 3; }

bool Has(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }
void Drop(std::string& text, char c) { std::erase(text, c); }

// The SCF or BMC code of a prefix under the entry in force; -1 for none.
int SiteCodeOfPrefix(int prefix) {
  // The SCF table wins when both flags are set. The code follows the flags in PresortSelect, so
  // codes taken before and after a change of entry cannot be compared.
  const PresortSelectionState& s = PresortSelect;
  if (s.scf_entry) return ScfCodeOfPrefix(Sequence.ZipTables, prefix);
  if (s.bmc_entry) return BmcCodeOfPrefix(Sequence.ZipTables, prefix);
  return -1;
}

bool IsListedSiteCode(int code) {
  // A prefix without a code belongs to no site, which leaves its pieces to the rest.
  if (code < 0) return false;
  for (std::int32_t site : PresortSelect.sites) {
    // The rest entry is stored as 0 and has no prefix to look up, so it is passed over here.
    if (site > 0 && SiteCodeOfPrefix(site) == code) return true;
  }
  return false;
}

// One site entered on the prompt: digits only, at most the site's width.
bool IsSiteEntry(std::string_view text) {
  return !text.empty() && AllDigits(text);
}

// Prompts for sites and writes them to the new file; false (the file erased)
// on F10.
bool EnterSiteList(SiteKind kind) {
  const std::string file(SiteFileOf(kind));
  const std::string prompt = kind == SiteKind::Ddu
                                 ? std::string("Enter DDU ZIP Codes (F2-Done):")
                                 : "Enter " + std::string(SiteNameOf(kind)) + " 3-Digit ZIP Codes (F2-Done): ";
  // Answers are gathered in memory and written in one go at the end, so leaving with F10 loses
  // everything typed so far.
  std::string lines;
  while (true) {
    std::uint8_t end_key = 0;
    std::string answer = PromptLine("DESTINATION", prompt, "", SiteDigits(kind), 1, end_key);
    if (end_key == kKeyF10) {
      (void)DeleteDosFile(file);
      return false;
    }
    Trim(answer);
    if (!answer.empty()) {
      if (IsSiteEntry(answer)) {
        // An answer of 0 is accepted too, and ParseSiteList later reads it as the rest entry.
        lines += answer + "\r\n";
      } else {
        ShowMessage(kBadSiteEntryMessage, answer);
      }
    }
    // F2 is tested after the answer is stored, so a code typed on the same line as F2 still
    // counts. F2 on an empty first line writes an empty file, which AskForSites then turns down as
    // a list without sites.
    if (end_key == kKeyF2) break;
  }
  return WriteWholeDosFile(file, lines) == kDosOk;
}

// The window listing the sites, three to a line.
void ShowSiteWindow(SiteKind kind, const std::vector<std::int32_t>& sites, DefinitionHeader& window) {
  const int count = static_cast<int>(sites.size());
  // Rounds up to whole lines and keeps one line for an empty list: 7 sites give (7 + 2) / 3 = 3
  // lines, 0 sites give 0 + 1. With 40 sites the 14 lines are cut to 12, and the loop below stops
  // after 36 sites.
  const int lines = std::min(kMostSiteLinesShown, (count + kSitesPerLine - 1) / kSitesPerLine + (count == 0 ? 1 : 0));
  DefineWindow(window, kSiteWindowTitle, 15, 64, 3, 3 + lines + 1, 1, 11, 1, 15, 1, true, "DESTINATION");
  OpenWindow(window, true);
  for (int n = 0; n < count && n / kSitesPerLine < lines; ++n) {
    const std::int32_t site = sites[static_cast<std::size_t>(n)];
    const std::string text = site > 0 ? PadLeft(PadLeft(std::to_string(site), SiteDigits(kind), '0'), kSiteColumnWidth, ' ')
                                      : std::string("   ..The Rest..");
    WriteInTextWindow(1 + (n % kSitesPerLine) * kSiteColumnWidth, 1 + n / kSitesPerLine, text);
  }
}

// Asks for the sites of one kind until a list is accepted; false when no
// list came of it.
bool AskForSites(SiteKind kind, std::vector<std::int32_t>& sites) {
  PresortSelectionState& s = PresortSelect;
  const std::string file(SiteFileOf(kind));
  // Each turn reads the file afresh. Refusing the list erases the file, so the next turn finds
  // none and offers to create one; accepting, F10, an empty list or a failed read ends the loop.
  while (true) {
    // A refused list from the turn before must not mix with the new one.
    sites.clear();
    if (!DosFileExists(file)) {
      // A batch run has nobody to answer the question, so a missing file simply means no list.
      if (RunFlags.BatchRunActive) return false;
      if (ShowMessage(kCreateSiteListMessage, kind == SiteKind::Ddu ? "DDU" : "SCF/BMC") != 'Y' || !EnterSiteList(kind))
        return false;
    }
    std::string text;
    if (ReadWholeDosFile(file, text) != kDosOk) return false;
    std::string bad_word;
    std::vector<std::int32_t> read = ParseSiteList(text, bad_word);
    if (!bad_word.empty()) ShowMessage(kBadSiteEntryMessage, bad_word);
    for (std::int32_t site : read) {
      // One site per SCF (BMC): a later prefix of the same code adds nothing.
      if (kind != SiteKind::Ddu && site > 0) {
        const int code = kind == SiteKind::Scf ? ScfCodeOfPrefix(Sequence.ZipTables, site) : BmcCodeOfPrefix(Sequence.ZipTables, site);
        const bool seen = std::any_of(sites.begin(), sites.end(), [&](std::int32_t earlier) {
          // A prefix without a code is never treated as a duplicate, otherwise two unrelated
          // prefixes that both give -1 would be merged.
          if (earlier <= 0 || code < 0) return false;
          const int c = kind == SiteKind::Scf ? ScfCodeOfPrefix(Sequence.ZipTables, earlier)
                                              : BmcCodeOfPrefix(Sequence.ZipTables, earlier);
          return c == code;
        });
        if (seen) continue;
      }
      // A DDU list has no rest entry.
      if (kind == SiteKind::Ddu && site <= 0) continue;
      sites.push_back(site);
    }
    if (sites.empty()) return false;
    // The list goes unconfirmed in a batch run or when the selection came as a preset.
    // SetPresortSelection must therefore set the preset flag before it calls this function.
    if (RunFlags.BatchRunActive || s.preset) return true;
    DefinitionHeader window;
    ShowSiteWindow(kind, sites, window);
    const char answer = ShowMessage(kAcceptSitesMessage, SiteNameOf(kind));
    CloseWindow(window);
    if (Messages.MessageAnsweredF10) {
      // DestinationEntryActive and NextDestinationSite go by whether a list is empty, so a false
      // return here must not leave sites behind. The file itself stays on disk.
      sites.clear();
      return false;
    }
    if (answer == 'Y') return true;
    (void)DeleteDosFile(file);
  }
}

void ShowSiteOnLine1(std::string_view text) {
  WriteOnPage(kSiteTextColumn, 1, 15, 4, PadRight(text, kSiteTextWidth, ' '));
}
// Character CD is the double horizontal line of the DOS code page. Column and width must match
// ShowSiteOnLine1, or part of the old site text would remain on the frame.
void RedrawLine1Frame() { WriteOnPage(kSiteTextColumn, 1, 11, 1, std::string(kSiteTextWidth, '\xCD')); }

// The selection letter whose levels hold the sack's level, or 0 for a level
// that every selection passes.
char LevelLetter(int level) {
  // The same level number means different things by kind of presort, so the kinds are tested in a
  // fixed order: package or tray based first, then flats, then First Class, then the rest. Level
  // 11, for example, gives R for a tray-based run, 0 for flats, 5 for First Class and 3 otherwise.
  const PresortRunKind& k = PresortPrint.PresortKind;
  auto in = [level](std::initializer_list<int> levels) {
    return std::find(levels.begin(), levels.end(), level) != levels.end();
  };
  if (in({1, 2, 10})) return 'C';
  if (k.package_based || k.tray_based) {
    if (in({3, 12, 13, 14, 15})) return '5';
    if (in({4, 5, 6, 7})) return '3';
    if (in({0, 8, 11})) return 'R';
    if (level == 9) return 'N';
    return 0;
  }
  if (k.flats) {
    if (level == 3) return '5';
    if (in({4, 5, 7, 12})) return '3';
    if (level == 8) return 'R';
    if (level == 9) return 'N';
    return 0;
  }
  if (k.first_class) {
    if (in({3, 11, 12, 14, 15})) return '5';
    if (in({4, 5, 7})) return '3';
    if (in({8, 13})) return 'R';
    if (level == 9) return 'N';
    return 0;
  }
  if (level == 3) return '5';
  if (in({4, 6, 7, 11})) return '3';
  if (in({5, 8})) return 'R';
  if (level == 9) return 'N';
  return 0;
}

// Whether the sack's level rides in the rest pass (and in the pass before
// the rest entry), and whether a site pass leaves it out.
bool LevelInRestPass(int level, bool in) {
  const PresortRunKind& k = PresortPrint.PresortKind;
  const PresortSelectionState& s = PresortSelect;
  // Levels 8 and 9 ride here whatever their ZIP, and LevelInSitePass refuses them. With a rest
  // entry in the list they print in one pass, since ParseSiteList keeps a single rest entry;
  // without one, no SCF or BMC pass prints them.
  if (level == 8 || level == 9) return true;
  if ((level == 0 || level == 11) && (k.package_based || k.tray_based)) return true;
  if (level == 5 && !k.Automated()) return !k.first_class;
  if (level == 7 && s.scf_entry && (k.package_based || k.tray_based)) return true;
  if (level == 12 && s.scf_entry && k.flats) return true;
  if (level == 15 && s.scf_entry) return true;
  return in;
}
bool LevelInSitePass(int level, bool in) {
  const PresortRunKind& k = PresortPrint.PresortKind;
  const PresortSelectionState& s = PresortSelect;
  if (level == 8 || level == 9) return false;
  if (level == 5 && !k.Automated() && !k.first_class) return false;
  // These SCF exclusions mirror the levels that LevelInRestPass lets through under SCF entry.
  // Change both functions together, or a sack would print twice or not at all.
  if (s.scf_entry) {
    if (level == 12 && k.flats) return false;
    if (level == 15) return false;
    if ((k.package_based || k.tray_based) && (level == 0 || level == 7 || level == 11)) return false;
  }
  return in;
}

}  // namespace

PresortRunKind PresortRunKindOf(int function_code, const PresortSummary& summary) {
  PresortRunKind kind;
  // At most one class flag is set; a function code other than 5, 6 or 7 leaves all three false.
  kind.first_class = function_code == 5;
  kind.second_class = function_code == 6;
  kind.third_class = function_code == 7;
  kind.package_based = summary.PackageBased != 0;
  kind.flats = summary.FlatSize != 0;
  kind.tray_based = summary.TrayBased != 0;
  return kind;
}

int PrefixTableEntry(const PrefixCodeTable& table, int prefix) {
  // Prefixes count from 1 and the array from 0, so prefix 999 reads element 998. The check keeps a
  // ZIP such as 00000 (prefix 0) from reading before the table.
  if (prefix < 1 || prefix > static_cast<int>(table.size())) return -1;
  return table[static_cast<std::size_t>(prefix - 1)];
}

std::vector<std::int32_t> ParseSiteList(std::string_view text, std::string& bad_word) {
  std::vector<std::int32_t> sites;
  bool rest_seen = false;
  std::size_t at = 0;
  // Any character up to the blank separates words, so tabs and line ends work like blanks. The
  // text "303 0 x1 0" gives the sites 303 and 0, with x1 as the bad word.
  while (at < text.size()) {
    while (at < text.size() && static_cast<unsigned char>(text[at]) <= ' ') ++at;
    std::size_t end = at;
    while (end < text.size() && static_cast<unsigned char>(text[end]) > ' ') ++end;
    if (end == at) break;
    const std::string_view word = text.substr(at, end - at);
    at = end;
    long value = 0;
    const char* first = word.data();
    const char* last = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // The number must use up the whole word: 30301x is refused, as is 100000 for its size. A
    // negative number passes and counts as the rest entry.
    if (ec != std::errc{} || ptr != last || value > 99999) {
      // A word that is not a ZIP code is refused, never taken as the rest.
      if (bad_word.empty()) bad_word = std::string(word.substr(0, 20));
      continue;
    }
    if (value > 0) {
      sites.push_back(static_cast<std::int32_t>(value));
    } else if (!rest_seen) {
      rest_seen = true;
      sites.push_back(0);
    }
  }
  return sites;
}

void InitPresortSelection() {
  // Clears the selection and the kind of presort but leaves the loaded PresortTables as they are.
  PresortSelect = PresortSelectionState{};
  PresortPrint.PresortKind = PresortRunKind{};
}

bool DestinationEntryActive() {
  const PresortSelectionState& s = PresortSelect;
  // SCF and BMC entry show in their flags, while a DDU list has no flag and counts by holding at
  // least one site.
  return s.scf_entry || s.bmc_entry || !s.ddu_sites.empty();
}

void SetPresortSelection(std::string_view preset) {
  std::string typed(preset);
  if (preset.empty()) {
    const std::string prompt = std::string("Presort Selection (C,5,3,R,N") +
                               (PresortPrint.PresortKind.third_class ? "  S,B or D)" : ")") + " ";
    std::uint8_t end_key = 0;
    typed = PromptLine("PRESORT SELECT", prompt, PresortSelect.selection, 5, 1, end_key);
    // F10 returns before anything is reset, so the previous selection and its site lists stay in
    // place while the run is marked cancelled.
    if (end_key == kKeyF10) {
      RunFlags.RunCancelled = true;
      return;
    }
  }
  PresortSelectionState& s = PresortSelect;
  s.ddu_sites.clear();
  s.sites.clear();
  s.scf_entry = false;
  s.bmc_entry = false;
  // Set before the site lists are asked for, because AskForSites reads it to skip the
  // confirmation.
  s.preset = !preset.empty();
  std::string letters;
  for (char c : UpperCase(typed)) {
    // Unknown letters are dropped and the typed order is kept: "c5x" becomes "C5".
    if (Has(kSelectionLetters, c) && letters.size() < kPresortSelectionLength) letters += c;
  }
  std::string caption = "Select:";
  if (Has(letters, 'D')) {
    // A letter whose list does not come about is taken out again, so the saved selection does not
    // ask for it next time.
    if (AskForSites(SiteKind::Ddu, s.ddu_sites)) caption += " DDU";
    else Drop(letters, 'D');
  }
  if (PresortPrint.PresortKind.third_class && (Has(letters, 'S') || Has(letters, 'B'))) {
    // SCF entry when both are asked for.
    const bool scf = Has(letters, 'S');
    bool& entry = scf ? s.scf_entry : s.bmc_entry;
    entry = true;
    if (AskForSites(scf ? SiteKind::Scf : SiteKind::Bmc, s.sites)) {
      caption += scf ? " SCF" : " BMC";
    } else {
      entry = false;
      Drop(letters, scf ? 'S' : 'B');
    }
  }
  // The caption follows this order, not the typed one: "5C" reads "Select: CR 5DG".
  constexpr std::pair<char, std::string_view> kParts[] = {
      {'C', " CR"}, {'5', " 5DG"}, {'3', " 3DG"}, {'R', " RES"}, {'N', " NON"}};
  for (const auto& [letter, part] : kParts) {
    if (Has(letters, letter)) caption += part;
  }
  s.selection = letters;
  // DDU, SCF and all five levels would take 34 characters; the cut at 30 drops the last part, "
  // NON".
  s.caption = caption.substr(0, kSelectionCaptionLength);
  // The pass position is an index into the list just replaced, so it has to start over.
  RestartDestinationSites();
}

void LoadPresortSelection(std::string_view list_base_path) {
  const std::string file = std::string(list_base_path) + std::string(kPresortSelectionExtension);
  std::string text;
  if (!DosFileExists(file) || ReadWholeDosFile(file, text) != kDosOk) return;
  // Just the first line counts. Without a line end the search gives npos and the whole text is
  // taken.
  const std::size_t end = text.find_first_of("\r\n");
  std::string line = text.substr(0, end);
  Trim(line);
  (void)DeleteDosFile(file);
  // An empty line must stop here, since SetPresortSelection takes an empty preset as a request to
  // prompt the operator.
  if (!line.empty()) SetPresortSelection(line.substr(0, kPresortSelectionLength));
}

void SavePresortSelection(std::string_view list_base_path) {
  if (PresortSelect.selection.empty()) return;
  const std::string file = std::string(list_base_path) + std::string(kPresortSelectionExtension);
  (void)WriteWholeDosFile(file, PresortSelect.selection + "\r\n");
}

void RestartDestinationSites() {
  // Resets the position but keeps the lists, so the same passes can be run again. Until
  // NextDestinationSite is called there is no current site, and under SCF or BMC entry a ZIP with
  // a valid prefix matches none.
  PresortSelectionState& s = PresortSelect;
  s.next_site = 0;
  s.rest_pass = false;
  s.rest_follows = false;
  s.ddu_pass_pending = true;
  s.destination_letter = 'A' - 1;
  s.current_code = -1;
  s.site_text.clear();
  s.outside_sites = false;
}

bool NextDestinationSite() {
  // Call this before each pass, the first included. The list "303 0 100" gives two passes: 303
  // together with the rest, then 100. The list "0 303" gives the rest a pass of its own, then 303.
  PresortSelectionState& s = PresortSelect;
  // The rest pass ends with the pass of its entry, wherever it stands.
  s.rest_pass = false;
  if (s.rest_follows) {
    // The rest already rode with the site before it, so its entry is stepped over instead of
    // starting another pass.
    if (s.next_site < s.sites.size() && s.sites[s.next_site] <= 0) ++s.next_site;
    s.rest_follows = false;
  }
  bool more = false;
  if (s.next_site < s.sites.size()) {
    more = true;
    const std::int32_t site = s.sites[s.next_site++];
    if (site <= 0) {
      s.rest_pass = true;
      s.current_code = -1;
      s.site_text = " Excluding Drop-off pieces";
      ShowSiteOnLine1(" Other ZIP Code Sites       ");
    } else {
      // Pads to at least three digits, so 7 becomes 007, and leaves longer numbers whole.
      s.site_text = PadLeft(std::to_string(site), std::max<int>(3, static_cast<int>(std::to_string(site).size())), '0');
      s.current_code = SiteCodeOfPrefix(site);
      ShowSiteOnLine1(" Destinaton ZIP Code: " + s.site_text);
      // Looks one entry ahead, as next_site already points past the current site.
      if (s.next_site < s.sites.size() && s.sites[s.next_site] <= 0) s.rest_follows = true;
    }
  } else if (!s.ddu_sites.empty() && s.sites.empty() && s.ddu_pass_pending) {
    more = true;
    // A DDU list does not split the run by site, so it gets a single pass, and clearing this flag
    // makes the next call return false.
    s.ddu_pass_pending = false;
  } else {
    RedrawLine1Frame();
  }
  // The letter starts one before A, so the first pass gets A. It also moves on in the call that
  // returns false.
  ++s.destination_letter;
  return more;
}

bool IsZipInCurrentSite(std::int32_t zip) {
  PresortSelectionState& s = PresortSelect;
  // Cleared on each call, so the flag describes the last ZIP tested; IsEntryEligibleLevel relies
  // on that.
  s.outside_sites = false;
  // ZIP 30301 gives prefix 303. A prefix outside 1..999 has no table entry, and such a ZIP passes
  // whatever the site, as does each ZIP without SCF or BMC entry.
  const int prefix = zip / 100;
  if (prefix < 1 || prefix > 999 || !(s.scf_entry || s.bmc_entry)) return true;
  const int code = SiteCodeOfPrefix(prefix);
  if (s.rest_pass) return !IsListedSiteCode(code);
  // The test for 0 or more matters because current_code is -1 when the site has no code, and two
  // missing codes must not match.
  if (code >= 0 && code == s.current_code) return true;
  // In the pass before the rest entry, pieces of no listed site ride along and are marked, while
  // pieces of another listed site wait for their own pass.
  if (s.rest_follows && !IsListedSiteCode(code)) {
    s.outside_sites = true;
    return true;
  }
  return false;
}

bool SackPassesPresortSelection(const SackPointerRecord& sack) {
  PresortSelectionState& s = PresortSelect;
  const int level = sack.SackLevelCode;
  // Kept even when the sack is refused. IsDduZip reads it, so this function has to see the sack
  // before its pieces are tested.
  s.sack_level = level;
  std::int32_t zip = sack.ZipKey;
  if (PresortPrint.PresortKind.package_based && (level == 7 || level == 15)) {
    const int entry = PrefixTableEntry(PresortPrint.PresortTables.AdcGroup, zip / 100);
    // The site test divides a ZIP by 100, so the three-digit destination 303 is passed as 30300.
    // Without a table entry the ZIP is 0, which the site test lets through.
    zip = entry > 0 ? LabelListDestinationZip(entry) * 100 : 0;
  }
  bool in = IsZipInCurrentSite(zip);
  // The ZIP result goes in as the default and the level may overrule it. The pass before the rest
  // entry uses the rest rules, since it carries the rest too.
  if (s.rest_pass || s.rest_follows) {
    in = LevelInRestPass(level, in);
  } else if (s.scf_entry || s.bmc_entry) {
    in = LevelInSitePass(level, in);
  }
  if (!in) return false;
  // S, B and D choose destinations, not levels, so a selection of just those letters lets all
  // levels through.
  const bool any_level = std::any_of(s.selection.begin(), s.selection.end(),
                                     [](char c) { return Has("C53RN", c); });
  if (!any_level) return true;
  const char letter = LevelLetter(level);
  return letter == 0 || Has(s.selection, letter);
}

bool IsEntryEligibleLevel(int level) {
  const PresortSelectionState& s = PresortSelect;
  const PresortRunKind& k = PresortPrint.PresortKind;
  // Refers to the piece last given to IsZipInCurrentSite, so call that first for the same piece. A
  // piece riding along as one of the rest does not count as entered at the site.
  if (s.outside_sites) return false;
  if (s.scf_entry || s.bmc_entry) {
    if (level == 0 || level == 8 || level == 9) return false;
    if (level == 5 && k.tray_based && !(k.package_based || k.flats || k.first_class)) return false;
  }
  if (s.scf_entry) {
    if (level == 12 && k.flats) return false;
    if (level == 15) return false;
    if (level == 7 && (k.package_based || k.tray_based)) return false;
  }
  return true;
}

bool IsDduZip(std::int32_t zip) {
  const PresortSelectionState& s = PresortSelect;
  if (s.sack_level != kSackCarrierRoute && s.sack_level != kSackMixedRoute) return false;
  // Compares the whole ZIP code, not its prefix, and an empty list matches nothing.
  return std::find(s.ddu_sites.begin(), s.ddu_sites.end(), zip) != s.ddu_sites.end();
}

std::int32_t LabelListDestinationZip(int n) {
  if (n < 1 || PresortPrint.PresortTables.DestinationLineFile.empty()) return 0;
  ScopedDosFile file;
  if (OpenDosFile(PresortPrint.PresortTables.DestinationLineFile, DosOpenMode::Read, file.Handle) != kDosOk) return 0;
  std::uint64_t size = 0;
  std::array<std::uint8_t, kDestinationLineRecordSize> record{};
  // Each entry takes two records and its first line is the even one: entry 3 is record 4, at byte
  // 4 * 31 = 124.
  const std::uint64_t at = static_cast<std::uint64_t>(2 * n - 2) * kDestinationLineRecordSize;
  std::size_t got = 0;
  // Record 2n - 2 is read only when the file holds it whole.
  const bool held = DosFileSize(file.Handle, size) == kDosOk && size >= at + kDestinationLineRecordSize &&
                    ReadDosFile(file.Handle, at, record.data(), record.size(), got) == kDosOk && got == record.size();
  if (!held) return 0;
  // The first byte is the string's length. It is capped at 30 so that a damaged record cannot make
  // the text run past the buffer.
  const std::size_t length = std::min<std::size_t>(record[0], kDestinationLineRecordSize - 1);
  std::string text(reinterpret_cast<const char*>(record.data() + 1), length);
  // Without a slash the search gives npos and the whole text is kept.
  text = text.substr(0, text.find('/'));
  const int words = WordCount(text);
  if (words == 0) return 0;
  const std::string word = WordN(text, words);
  long value = 0;
  const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The last word must be a number throughout and fit five digits. Otherwise the result is 0, the
  // same answer as for a missing record.
  if (ec != std::errc{} || ptr != word.data() + word.size() || value < 0 || value > 99999) return 0;
  return static_cast<std::int32_t>(value);
}
