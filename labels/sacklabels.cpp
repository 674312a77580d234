// Sack and tray labels and facing slips: the set-up screen kept in
// SackOrd.dat, the destination line tables, and the five lines of each
// sack's label placed n across through the label engine's row.
#include "labels/sacklabels.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "common/listdata/datafile.h"
#include "common/listdata/destination.h"
#include "common/listdata/directory.h"
#include "common/listdata/fields.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/postalfields.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/output/labeldef.h"
#include "common/output/labelrun.h"
#include "common/output/presortlabels.h"
#include "common/output/presortselect.h"
#include "common/output/sackreader.h"
#include "common/output/textdestination.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "common/screen/zipkey.h"
#include "labels/labrp.h"
#include "labels/summaries.h"
#include "platform/dos.h"

namespace labrp {

namespace {

constexpr std::size_t kLineRecord = kDestinationLineRecordSize;
constexpr int kLabelTextWidth = 60;
constexpr int kEngineDefaultWidth = 35;
constexpr int kCancelMessage = kMessage17;
constexpr int kValueMessage = kMessage19;
constexpr int kLimitMessage = kMessage22;
constexpr int kMissingEntryMessage = kMessage89;
constexpr int kTapeSlot = 8;
constexpr int kLastSetupItem = 24;
constexpr int kDosFileNotFound = 2;
constexpr int kNonUspsLevel = 9;

SackLabelState& S() { return SackLabels; }
const PresortRunKind& Kind() { return PresortPrint.PresortKind; }
const PresortSummary& Summary() { return LabelProgram.Summary; }
bool PackageOrTray() { return Kind().package_based || Kind().tray_based; }

// --- SackOrd.dat ------------------------------------------------------------------------------

ConstBytes View(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// --- words ----------------------------------------------------------------------------------------

std::string Trimmed(std::string_view text) {
  std::string t(text);
  Trim(t);
  return t;
}

std::string LastWord(std::string_view text) {
  const std::string t = Trimmed(text);
  const std::size_t blank = t.find_last_of(' ');
  return blank == std::string::npos ? t : t.substr(blank + 1);
}

// The text without its last word; the blank before that word stays.
std::string WithoutLastWord(std::string_view text) {
  std::string t(text);
  TrimRight(t);
  const std::size_t blank = t.find_last_of(' ');
  return blank == std::string::npos ? std::string() : t.substr(0, blank + 1);
}

std::string FirstWord(std::string_view text) {
  const std::string t = Trimmed(text);
  return t.substr(0, t.find(' '));
}

// --- the destination line tables ---------------------------------------------------------------

// Record n of a table of 31-byte records: the text before "/" and the code after it.
bool SplitLineRecord(std::string_view table, std::size_t n, std::string& line, std::string& code) {
  if ((n + 1) * kLineRecord > table.size()) return false;
  const std::string text = GetPString(View(table), n * kLineRecord, kLineRecord - 1);
  const std::size_t slash = text.find('/');
  line = text.substr(0, slash);
  code = slash == std::string::npos ? std::string() : Trimmed(text.substr(slash + 1));
  return true;
}

std::string ReadTable(std::string_view name) {
  std::string bytes;
  const int error = ReadWholeDosFile(name, bytes);
  if (error != kDosOk) RunErrorBecause(error, std::string(name) + " Cannot Be Read");
  return bytes;
}

// A table that may be missing: empty then.
std::string ReadOptionalTable(std::string_view name) {
  std::string bytes;
  if (ReadWholeDosFile(name, bytes) != kDosOk) bytes.clear();
  return bytes;
}

int IndexEntry(std::string_view index, int prefix) {
  if (prefix < 1 || prefix > 999 || static_cast<std::size_t>(2 * prefix) > index.size()) return 0;
  return GetI16(View(index), static_cast<std::size_t>(2 * (prefix - 1)));
}

void Remember(const DestinationLine& d) {
  if (d.read) S().destination = d;
}

std::string CityLine(int prefix) {
  const DestinationLine d = DirectDestinationLine(S().city_lines, prefix);
  Remember(d);
  return d.line;
}
std::string ScfLine(int prefix) {
  const DestinationLine d = DirectDestinationLine(S().scf_lines, prefix);
  Remember(d);
  return d.line;
}
std::string StateLine(int prefix) {
  const DestinationLine d = PairedDestinationLine(S().state_lines, IndexEntry(S().state_index, prefix));
  Remember(d);
  return d.line;
}
// The ADC group line of a prefix, from the labelling list of the run.
std::string AdcLine(int prefix) {
  const std::string table = ReadOptionalTable(PresortPrint.PresortTables.DestinationLineFile);
  const DestinationLine d =
      PairedDestinationLine(table, std::max(0, PrefixTableEntry(PresortPrint.PresortTables.AdcGroup, prefix)));
  Remember(d);
  return d.line;
}

}  // namespace

// --- SackOrd.dat ---------------------------------------------------------------------------------

std::string EncodeSackLabelSetup(const SackLabelSetup& setup) {
  std::string bytes(kSackSetupRecordSize, '\0');
  const Bytes out(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  for (std::size_t b = 0; b < setup.Blocks.size(); ++b) {
    const std::size_t at = b * kSackSetupBlockSize;
    const SackClassBlock& block = setup.Blocks[b];
    PutPStringZeroed(out, at, kSackSetupTextLength, block.Content);
    PutPStringZeroed(out, at + kSackSetupTextLength + 1, kSackSetupTextLength, block.PostOffice);
    PutPStringZeroed(out, at + 2 * (kSackSetupTextLength + 1), kSackSetupTextLength, block.Mailer);
  }
  EncodeDefinitionHeader(setup.Format, out.subspan(kSackSetupFormatAt, kDefinitionHeaderSize));
  out[kSackSetupCountsAt] = setup.PrintSackCounts ? 1 : 0;
  return bytes;
}

SackLabelSetup DecodeSackLabelSetup(std::string_view bytes) {
  std::string record(bytes.substr(0, kSackSetupRecordSize));
  record.resize(kSackSetupRecordSize, '\0');
  const ConstBytes in = View(record);
  SackLabelSetup setup;
  for (std::size_t b = 0; b < setup.Blocks.size(); ++b) {
    const std::size_t at = b * kSackSetupBlockSize;
    SackClassBlock& block = setup.Blocks[b];
    block.Content = GetPString(in, at, kSackSetupTextLength);
    block.PostOffice = GetPString(in, at + kSackSetupTextLength + 1, kSackSetupTextLength);
    block.Mailer = GetPString(in, at + 2 * (kSackSetupTextLength + 1), kSackSetupTextLength);
  }
  setup.Format = DecodeDefinitionHeader(in.subspan(kSackSetupFormatAt, kDefinitionHeaderSize));
  setup.PrintSackCounts = in[kSackSetupCountsAt] == 1;
  return setup;
}

// --- checks ---------------------------------------------------------------------------------------

int RecalcSackLabelLimits(const SackLabelGeometry& g) {
  if (g.expanded_four_line) return g.lines == 4 ? 21 : 42;
  return std::min(79, (g.indentation + g.device_width - g.gap) / std::max(1, g.across));
}

SetupCheck CheckSetupValue(int value, int lowest, int highest, bool show_limit, int device_width,
                           std::initializer_list<int> allowed) {
  const bool ok = allowed.size() > 0 ? std::find(allowed.begin(), allowed.end(), value) != allowed.end()
                                     : value >= lowest && value <= highest;
  if (ok) return {};
  if (show_limit) return {false, kLimitMessage, PadLeft(std::to_string(device_width), 3, ' ')};
  return {false, kValueMessage, {}};
}

SetupCheck CheckSetupField(int n, int value, SackLabelGeometry& g) {
  const int w = g.device_width;
  switch (n) {
    case 6:
      if (value == kTapeSlot) {
        ShortBeep();
        g.slot = 0;
        return {};
      }
      return CheckSetupValue(value, 0, 11, false, w);
    case 8: {
      SetupCheck check = CheckSetupValue(value, 0, 0, false, w, {0, 4, 5, 6, 8});
      if (check.ok && value == 4) {
        g.lines = 7;
        g.margin = 0;
      }
      return check;
    }
    case 10: return CheckSetupValue(value, 0, 0, false, w, {0, 10, 12});
    case 12: return CheckSetupValue(value, 1, 5, false, w);
    case 14: {
      const int highest = std::max(0, g.device_width + g.indentation - g.width * g.across);
      if (value > highest) {
        g.gap = highest;
        return {};
      }
      return CheckSetupValue(value, 0, highest, true, w);
    }
    case 16: return CheckSetupValue(value, 21, RecalcSackLabelLimits(g), true, w);
    case 18: return CheckSetupValue(value, std::min(9, std::max(0, g.width * g.across - g.device_width)), 9, true, w);
    case 20:
      if (g.expanded_four_line) return CheckSetupValue(value, 0, 0, false, w, {4, 8});
      return CheckSetupValue(value, 1, 10, false, w);
    default: return {};
  }
}

bool IsValidPostOfficeZip(std::string_view post_office) {
  const std::string zip = LastWord(post_office);
  if (zip.size() < 3) return false;
  return std::all_of(zip.begin(), zip.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

// --- lines ------------------------------------------------------------------------------------------

std::string SackLabelContentLine() {
  const PresortRunKind& k = Kind();
  const bool letters_or_news = Summary().LetterOrNews != 0;
  if (k.first_class) return k.Automated() ? "FCM" : "FCM PRESORTED";
  if (k.second_class) return letters_or_news ? "NEWS" : "2C";
  if (k.Automated()) return "3C";
  return letters_or_news ? "3C LTRS" : "3C FLTS";
}

std::string AlignLastWord(std::string_view line, int width) {
  std::string text(line);
  TrimRight(text);
  const std::string word = LastWord(text);
  if (word.empty()) return PadRight("", width, ' ');
  std::string rest = text.substr(0, text.size() - word.size());
  TrimRight(rest);
  const int end = std::min(39 + static_cast<int>(word.size()), width);
  const int start = std::max(0, end - static_cast<int>(word.size()));
  // A line too long for the label gives up the end of its first words, never the last word.
  if (static_cast<int>(rest.size()) >= start) rest.resize(static_cast<std::size_t>(std::max(0, start - 1)));
  const std::string out = PadRight(rest, start, ' ') + word;
  return PadRight(out, width, ' ');
}

std::string CityStateZipLine() {
  const std::string zip = ZipCodeText(5);
  if (ZipKeyPresent()) return CityForZip(zip) + " " + StateForZip(zip) + " " + zip;
  std::string city = S().city_field != nullptr ? GetFieldText(S().city_field, false, false, false) : std::string();
  std::string state = PostalFields.StateField != nullptr ? GetFieldText(PostalFields.StateField, false, false, false)
                                                         : std::string();
  Trim(city);
  Trim(state);
  return city + " " + state + " " + zip;
}

DestinationLine DirectDestinationLine(std::string_view table, int n) {
  DestinationLine d;
  std::string code;
  if (n < 0 || !SplitLineRecord(table, static_cast<std::size_t>(n), d.line, code)) return d;
  d.read = true;
  if (!code.empty()) d.code = (code[0] >= '0' && code[0] <= '9' ? "00" : " ") + code;
  return d;
}

DestinationLine PairedDestinationLine(std::string_view table, int n) {
  DestinationLine d;
  std::string code;
  std::string second_code;
  if (n < 1 || !SplitLineRecord(table, static_cast<std::size_t>(2 * n - 2), d.line, code)) return d;
  (void)SplitLineRecord(table, static_cast<std::size_t>(2 * n - 1), d.second, second_code);
  d.read = true;
  if (!code.empty()) d.code = (code.size() == 1 ? "00" : " ") + code;
  return d;
}

void OpenBmcTables() {
  SackLabelState& s = S();
  s.city_lines = ReadTable("OV-BLKTB.B");
  s.scf_lines = ReadTable("OV-BLKTB.D");
  s.state_lines.clear();
  s.state_index.clear();
  if (Kind().second_class || Kind().third_class) {
    s.state_lines = ReadTable(Kind().second_class ? "L.202" : "L.703");
    s.state_index = ReadTable(Kind().second_class ? "QV.202" : "QV.703");
    if (s.state_index.size() < 1998) RunErrorBecause(100, std::string(Kind().second_class ? "QV.202" : "QV.703") + " Is Short");
  }
  s.tables_open = true;
}

void CloseBmcTables() {
  SackLabelState& s = S();
  s.city_lines.clear();
  s.scf_lines.clear();
  s.state_lines.clear();
  s.state_index.clear();
  s.tables_open = false;
}

void ResetSackLabels() { SackLabels = SackLabelState{}; }

const std::array<std::string, 5>& LastSackLabel() { return S().last_label; }

// --- one label ------------------------------------------------------------------------------------

namespace {

const SackClassBlock& ClassBlock() {
  const int code = std::clamp(ListDirectory.CurrentEntry.FunctionCode - 5, 0, 2);
  return S().setup.Blocks[static_cast<std::size_t>(code)];
}

std::string Upper(std::string_view text) {
  return UpperCase(std::string(text).substr(0, static_cast<std::size_t>(kLabelTextWidth)));
}

}  // namespace

void BuildSackLabel(std::string_view destination, std::string_view content) {
  SackLabelState& s = S();
  const int width = std::max(1, LabelRun.width);
  std::string c(content);
  const int code = s.level_code;
  if (Kind().tray_based && code != 1 && code != 2 && code != 8 && code != 9 && code != 10 && code != 11) {
    c = "LTRS BARCODED";
  }
  std::array<std::string, 5> lines;
  std::string d(destination);
  lines[1] = d;
  std::string third = c == "FCM" ? c : s.class_word + " " + c + " " + s.destination.second;
  if (!s.destination.code.empty()) {
    std::string trimmed = d;
    TrimRight(trimmed);
    const std::size_t end = trimmed.size();
    const std::size_t code_size = s.destination.code.size();
    if (end >= code_size) {
      if (third.size() < end) third.resize(end, ' ');
      third.replace(end - code_size, code_size, s.destination.code);
    }
  }
  lines[2] = third;
  const SackClassBlock& block = ClassBlock();
  lines[3] = Kind().first_class || Kind().Automated() ? block.Mailer : WithoutLastWord(block.PostOffice);
  if (s.setup.PrintSackCounts) {
    std::string counts = "S# " + std::to_string(s.sack_counter) + "  " + std::to_string(s.sack_pieces) + " Pcs ";
    if (!PackageOrTray() || d.find("RESIDUAL") != std::string::npos) counts += std::to_string(s.sack_packs) + " Pcks";
    lines[4] = counts;
  }
  for (std::string& line : lines) {
    std::string text = Upper(line);
    TrimRight(text);
    line = PadRight(text, width, ' ');
  }
  s.last_label = lines;
  if (s.sack_counter >= LabelProgram.FirstSack && s.sack_counter <= LabelProgram.LastSack) {
    PlaceLabelInRow(lines, false);
  }
  ++s.sack_counter;
}

// --- the destination and content of a sack -----------------------------------------------------------

namespace {

int RecordPrefix() { return TextToInt(ZipCodeText(3)); }

int OfficePrefix() {
  const std::string zip = LastWord(ClassBlock().PostOffice);
  return TextToInt(zip.substr(0, 3));
}

std::string MixedStatesLine() {
  SackLabelState& s = S();
  if (!s.mixed_states_read) {
    s.mixed_states_read = true;
    const bool second = Kind().second_class;
    const std::string index = ReadOptionalTable(second ? "QV.203" : "QV.706");
    const std::string lines = ReadOptionalTable(second ? "L.203" : "L.706");
    s.mixed_states = PairedDestinationLine(lines, IndexEntry(index, OfficePrefix())).line;
  }
  return s.mixed_states;
}

std::string WithBar(std::string word) {
  if (Summary().TwoTier != 0) return "LTRS BARCODED";
  return word + " BARCODED";
}

struct Lines {
  std::string d;
  std::string c;
};

std::string PrefixText(int prefix) { return fmt::format("{:03d}", std::clamp(prefix, 0, 999)); }

// "SPRINGFIELD MA" + " " + prefix from a line whose last word goes.
std::string ShortenedWithPrefix(const std::string& line, int prefix) {
  std::string rest = WithoutLastWord(line);
  TrimRight(rest);
  return rest + " " + PrefixText(prefix);
}

Lines CarrierRouteLines(int code) {
  Lines l;
  l.d = CityStateZipLine();
  const std::string routes = Kind().second_class ? "CARRIER ROUTES" : "CR RTS";
  l.c = S().walk_prefix + (code == 1 ? CarrierRouteText() : routes);
  if (PackageOrTray()) l.c = "LTRS " + l.c;
  else if (Kind().flats) l.c = "FLTS " + l.c;
  return l;
}

// Mixed carrier routes of a 3-digit area: the city of a unique prefix, else
// the SCF line; a facing slip names the route's own city.
std::string MixedRoutesDestination(int prefix) {
  if (S().facing_slips) return CityStateZipLine();
  if (UniqueZipPrefixFlag(prefix * 100) != 0) return CityLine(prefix) + " " + PrefixText(prefix);
  return ShortenedWithPrefix(ScfLine(prefix), prefix);
}

bool ZipPlus4Piece() {
  std::string zip = ZipCodeText(10);
  TrimRight(zip);
  return zip.size() == 10;
}

Lines AutomationLines(int code, int prefix) {
  const bool flats = Kind().flats;
  const bool non_barcoded = Summary().ZipPlus4NonBarcoded != 0;
  const bool two_tier = Summary().TwoTier != 0;
  Lines l;
  switch (code) {
    case 0:
      l.d = "MXD " + ScfLine(OfficePrefix());
      l.c = non_barcoded ? "ZIP+4 PRESORT PKGS" : "LTRS BARCODED PKGS";
      break;
    case 3:
      l.d = CityStateZipLine();
      l.c = WithBar(flats ? "FLATS" : "LTRS 5DG");
      break;
    case 4:
      l.d = CityLine(prefix) + " " + PrefixText(prefix);
      l.c = WithBar(flats ? "FLATS" : "LTRS 3DG");
      break;
    case 5:
      l.d = ShortenedWithPrefix(ScfLine(prefix), prefix);
      l.c = WithBar(flats ? "FLATS" : "LTRS 3DG");
      break;
    case 6:
      l.d = "SCF " + ScfLine(prefix);
      l.c = "LTRS BARCODED";
      break;
    case 7:
      if (Kind().package_based) {
        l.d = AdcLine(prefix);
        l.c = std::string(two_tier ? "LTR AADC" : "LTR AADC 3D") + " BARCODED";
      } else {
        l.d = "SCF " + ScfLine(prefix);
        l.c = "FLATS BARCODED";
      }
      break;
    case 8:
      l.d = "MXD " + ScfLine(OfficePrefix());
      if (flats) l.c = "FLATS BARCODED WKG";
      else if (ZipPlus4Piece()) l.c = non_barcoded ? "ZIP+4 WORKING" : "LTRS BARCODED WKG";
      else l.c = "WORKING";
      break;
    case 10:
      l.d = MixedRoutesDestination(prefix);
      l.c = flats ? "FLTS MXD CR RTS" : "LTRS MXD CR RTS";
      break;
    case 11:
      l.d = AdcLine(prefix);
      l.c = non_barcoded ? "AADC ZIP+4 PRESORT" : two_tier ? "LTRS AADC BARCODED" : "LTR AADC 3D BARCODE";
      break;
    case 12:
      l.d = flats ? AdcLine(prefix) : CityLine(prefix) + " " + PrefixText(prefix);
      l.c = flats ? "FLATS BARCODED" : "LTRS 5DG BARCODED";
      break;
    case 13:
      l.d = ShortenedWithPrefix(ScfLine(prefix), prefix);
      l.c = "LTRS 5DG BARCODED";
      break;
    case 14:
      l.d = "SCF " + ScfLine(prefix);
      l.c = "LTRS 5DG BARCODED";
      break;
    case 15:
      l.d = AdcLine(prefix);
      l.c = "LTR AADC 5D BARCODED";
      break;
    default: break;
  }
  if (non_barcoded && code != 1 && code != 2) {
    if (code == 7) l.c = "AADC ZIP+4 PRESORT";
    else if (code == 8) l.c = ZipPlus4Piece() ? "ZIP+4 WORKING" : "WORKING";
    else if (code == 10) l.c = "MIXED CR ROUTES";
    else l.c = "ZIP+4 PRESORT";
  }
  return l;
}

Lines OtherPresortLines(int code, int prefix) {
  const bool first = Kind().first_class;
  Lines l;
  switch (code) {
    case 0:
      if (!first) {
        l.d = MixedStatesLine();
        l.c = "MXD STATES";
      }
      break;
    case 3: l.d = CityStateZipLine(); break;
    case 4:
      l.d = UniqueZipPrefixFlag(prefix * 100) != 0 ? CityLine(prefix) + " " + PrefixText(prefix)
                                                    : ShortenedWithPrefix(ScfLine(prefix), prefix);
      break;
    case 11: l.d = CityLine(prefix) + " " + PrefixText(prefix); break;
    case 5: l.d = first ? "SCF " + ScfLine(prefix) : StateLine(prefix); break;
    case 6: l.d = "SCF " + ScfLine(prefix); break;
    case 7:
    case 8:
    case 13:
      if (first) {
        l.d = AdcLine(OfficePrefix());
        if (code == 13) l.d += " RESIDUAL";
        l.c = code == 13 ? "FCM" : "RESID PKS";
      } else {
        l.d = MixedStatesLine();
        l.c = "MXD STATES";
      }
      break;
    case 10:
      l.d = MixedRoutesDestination(prefix);
      l.c = S().walk_prefix + "MXD CR RTS";
      break;
    case 12:
      l.d = CityLine(prefix) + " " + PrefixText(prefix);
      l.c = "MXD 5-DG";
      break;
    case 14:
      l.d = "SCF " + ScfLine(prefix);
      l.c = "MXD 5-DG";
      break;
    case 15: l.c = "MXD ADC FCM BRCDED MXD 5-D"; break;
    default: break;
  }
  return l;
}

// The label's city field: its first city item, else the item in front of
// its state item (a constant "," between them passed over).
DefinitionField* LabelCityField() {
  DefinitionField* city = FindFieldByKind(LabelUnit.ActiveLabelHeader.FieldRing, FieldTypeCode(FieldType::CityField));
  if (city != nullptr && city->Kind == kInputItem) return city;
  DefinitionField* first = LabelUnit.ActiveLabelHeader.FieldRing;
  DefinitionField* item = first;
  for (int steps = 0; item != nullptr && steps < kMaxRingNodes; ++steps) {
    if (item->Kind == kInputItem && item->FieldType == FieldTypeCode(FieldType::StateField)) {
      DefinitionField* before = item->Prev;
      if (before != nullptr && before->Kind != kInputItem && Trimmed(before->Text) == ",") before = before->Prev;
      if (before != nullptr && before->Kind == kInputItem) return before;
    }
    item = item->Next;
    if (item == first) break;
  }
  return PostalFields.CityField;
}

// One label (or facing slip) for the record's pack: its first piece loaded.
bool LabelSackRecord(const SackPointerRecord& record, int code, const SackPointerRecord& sack) {
  SackLabelState& s = S();
  if (!LoadFirstPiece(record)) return false;
  s.destination = DestinationLine{};
  s.level_code = code;
  s.sack_pieces = s.facing_slips ? record.PortionPieces : sack.SackPieces;
  s.sack_packs = sack.SackRecordCount;
  const int prefix = RecordPrefix();
  Lines l;
  if (code == 1 || code == 2) l = CarrierRouteLines(code);
  else if (code == kNonUspsLevel) l = {"NON USPS PCS", "Non USPS"};
  else if (Kind().Automated()) l = AutomationLines(code, prefix);
  else l = OtherPresortLines(code, prefix);
  const std::string d = AlignLastWord(l.d, LabelRun.width);
  if (s.facing_slips) s.class_word = CarrierRouteText();
  BuildSackLabel(d, l.c);
  return true;
}

}  // namespace

void PrintSackLabels() {
  SackLabelState& s = S();
  CloseOutputDestination();
  ShowStatusLine(Kind().first_class ? "Printing Tray Labels         F10=Cancel" : "Printing Sack Labels         F10=Cancel");
  if (ListDatabase.ListDataFile.Open && LiveRecordCount(ListDatabase.ListDataFile) == 0) {
    ShowMessage(kNoLiveRecordsMessage);
    return;
  }
  if (!AskLabelDestination()) return;
  s.walk_prefix =
      FindFieldByKind(Screens.RecordScreen.FieldRing, FieldTypeCode(FieldType::WalkingSequenceField)) != nullptr ? "WS "
                                                                                                                 : "";
  s.sack_counter = 1;
  RunFlags.RunCancelled = false;
  PrintEngine.LabelRunCancelled = false;
  StartLabelPrinter();
  ClearLabelRow();
  CloseSackPointerFiles();
  const bool opened = OpenSackPointerFiles();
  s.city_field = LabelCityField();
  if (PackageOrTray()) s.class_word = FirstWord(s.class_word);
  const std::string class_word = s.class_word;
  while (opened) {
    (void)CheckPauseKey("Sack Labels");
    if (LabelRunIsCancelled()) break;
    SackPointerRecord sack;
    bool end = false;
    if (!ReadNextSelectedSack(sack, end) || end) break;
    if (!s.facing_slips) {
      if (!LabelSackRecord(sack, sack.SackLevelCode, sack)) break;
      continue;
    }
    bool good = true;
    for (int r = 0; r < std::max<int>(1, sack.SackRecordCount) && good && !LabelRunIsCancelled(); ++r) {
      SackPointerRecord portion = sack;
      if (r > 0 && !ReadSackPortion(SackReader.sack_record + static_cast<std::uint32_t>(r), portion)) {
        good = false;
        break;
      }
      if (portion.PackLevel != kPackCarrierRoute) continue;
      good = LabelSackRecord(portion, 1, sack);
      s.class_word = class_word;
    }
    if (!good) break;
  }
  if (LabelRun.position > 0) FlushLabelRow();
  EndLabelPrinter();
  CloseSackPointerFiles();
  (void)WriteHeldRows();
  CloseOutputDestination();
}

// --- the set-up screen ------------------------------------------------------------------------------

namespace {

struct SetupScreen {
  DefinitionHeader screen;
  bool loaded = false;
  std::array<std::string, kLastSetupItem + 1> text{};
};

int FieldValue(const SetupScreen& w, int n) { return TextToInt(Trimmed(w.text[static_cast<std::size_t>(n)])); }

void ShowSetupField(SetupScreen& w, int n) {
  if (!w.loaded) return;
  DefinitionField* field = ScreenFieldAt(w.screen, n);
  if (field == nullptr || !IsInputField(*field)) return;
  field->Text = w.text[static_cast<std::size_t>(n)];
  DrawRecordField(*field);
}

void SetSetupText(SetupScreen& w, int n, std::string text) {
  w.text[static_cast<std::size_t>(n)] = std::move(text);
  ShowSetupField(w, n);
}

// The device of the slot: its name beside the slot field, its width and
// whether it prints expanded four-line labels.
void LoadSetupDevice(SetupScreen& w, SackLabelGeometry& g) {
  LoadOutputDevice(g.slot);
  g.device_width = PrinterTable.CurrentDevice.MaxLineLength > 0 ? PrinterTable.CurrentDevice.MaxLineLength : 80;
  g.expanded_four_line = PrinterTable.CurrentDevice.ExpandedFourLineLabels != 0;
  if (w.loaded) {
    WriteStringAt(w.screen.Left + 34, w.screen.Top + 2, 14, w.screen.TextBackground,
                  PadRight(PrinterTable.CurrentDeviceName, 25, ' ').substr(0, 25));
  }
}

void ShowGeometry(SetupScreen& w, const SackLabelGeometry& g) {
  SetSetupText(w, 6, std::to_string(g.slot));
  SetSetupText(w, 8, std::to_string(g.lines_per_inch));
  SetSetupText(w, 10, std::to_string(g.chars_per_inch));
  SetSetupText(w, 12, std::to_string(g.across));
  SetSetupText(w, 14, std::to_string(g.gap));
  SetSetupText(w, 16, std::to_string(g.width));
  SetSetupText(w, 18, std::to_string(g.indentation));
  SetSetupText(w, 20, std::to_string(g.lines));
  SetSetupText(w, 22, std::to_string(g.margin));
}

void StoreFieldValue(int n, int value, SackLabelGeometry& g) {
  switch (n) {
    case 6: g.slot = value == kTapeSlot ? 0 : value; break;
    case 8: g.lines_per_inch = value; break;
    case 10: g.chars_per_inch = value; break;
    case 12: g.across = value; break;
    case 14: g.gap = value; break;
    case 16: g.width = value; break;
    case 18: g.indentation = value; break;
    case 20: g.lines = value; break;
    case 22: g.margin = value; break;
    default: break;
  }
}

// Leaving field n: its check; false (the message shown) keeps the cursor there.
bool LeaveSetupField(SetupScreen& w, int n) {
  SackLabelGeometry& g = S().geometry;
  std::string& text = w.text[static_cast<std::size_t>(n)];
  Trim(text);
  if (n == 2 && !S().facing_slips) {
    if (text.empty() || !IsValidPostOfficeZip(text)) {
      ShowMessage(kMissingEntryMessage, text.empty() ? "Post Office" : "ZIP CODE");
      return false;
    }
    return true;
  }
  if (n == 4) {
    if (text.empty()) {
      ShowMessage(kMissingEntryMessage, "Mailer, Mailer Location");
      return false;
    }
    return true;
  }
  if (n == 24) {
    text = UpperCase(text) == "Y" && !S().facing_slips ? "Y" : "N";
    ShowSetupField(w, n);
    return true;
  }
  if (n < 6 || n > 22) return true;
  const int value = FieldValue(w, n);
  if (n == 22) {
    g.margin = std::clamp(value, 0, 99);
    return true;
  }
  SetupCheck check = CheckSetupField(n, value, g);
  if (!check.ok) {
    ShowMessage(check.message, check.text);
    return false;
  }
  if (!(n == 14 && g.gap != value)) StoreFieldValue(n, value, g);
  if (n == 6 || n == 12 || n == 20 || n == 8) LoadSetupDevice(w, g);
  ShowGeometry(w, g);
  return true;
}

bool SkippedField(int n) { return S().facing_slips && (n == 2 || n == 24); }

int StepSetupField(int n, std::uint8_t key) {
  int step = key == kKeyUp || key == kKeyShiftTab || key == kKeyLeft ? -2 : 2;
  if (key == kKeyHome) {
    n = 0;
    step = 2;
  } else if (key == kKeyEnd) {
    n = kLastSetupItem + 2;
    step = -2;
  }
  for (int tries = 0; tries < kLastSetupItem; ++tries) {
    n += step;
    if (n < 2) n = kLastSetupItem;
    if (n > kLastSetupItem) n = 2;
    if (!SkippedField(n)) return n;
  }
  return n;
}

// Every field checked in turn; the first one refused is where editing goes on.
int FirstRefusedField(SetupScreen& w) {
  for (int n = 2; n <= kLastSetupItem; n += 2) {
    if (!SkippedField(n) && !LeaveSetupField(w, n)) return n;
  }
  return 0;
}

std::string RangeCaption() {
  const LabelProgramState& p = LabelProgram;
  if (p.FirstSack <= 1 && p.LastSack >= p.SackCount) return " Print All Sack Labels ";
  return " Printing Sack Labels " + std::to_string(p.FirstSack) + "-" + std::to_string(p.LastSack) + " ";
}

void DrawSetupFrame(SetupScreen& w) {
  const DefinitionHeader& h = w.screen;
  const int inner = h.Right - h.Left + 1;
  if (S().facing_slips) {
    const std::string title = "\xAF Facing Slip Info \xAE";
    const std::string line = CenterString(title, inner, '\xCD');
    WriteStringAt(h.Left, h.Top - 1, h.FrameColor, h.FrameBackground, line);
    SetSetupText(w, 1, "");
  }
  const std::string caption = RangeCaption();
  WriteStringAt(h.Left + std::max(0, (inner - static_cast<int>(caption.size())) / 2), h.Bottom + 1, 15,
                h.FrameBackground, caption);
}

// Captions the screen shows for facing slips.
void SetFacingSlipCaptions(SetupScreen& w) {
  if (!w.loaded || !S().facing_slips) return;
  if (DefinitionField* caption = ScreenFieldAt(w.screen, 1)) caption->Text = "Facing Slips Need No Post Office";
  if (DefinitionField* caption = ScreenFieldAt(w.screen, 3)) caption->Text = "Office of Mailing";
  DrawScreenFields(w.screen);
}

SackLabelGeometry GeometryOf(const LabelFormat& f) {
  SackLabelGeometry g;
  g.slot = f.PrinterNumber;
  g.lines_per_inch = f.LinesPerInch;
  g.chars_per_inch = f.CharsPerInch;
  g.across = LabelsAcrossCount(f);
  g.gap = f.LabelGap;
  g.width = LabelWidth(f);
  g.indentation = f.Indentation;
  g.lines = LabelLines(f);
  g.margin = f.LabelMargin;
  return g;
}

void ReadSetupFile() {
  SackLabelState& s = S();
  s.setup = SackLabelSetup{};
  s.setup.Format = LabelUnit.ActiveLabelHeader;
  std::string bytes;
  const int error = ReadWholeDosFile(kSackSetupFile, bytes);
  if (error == kDosOk && !bytes.empty()) {
    s.setup = DecodeSackLabelSetup(bytes);
    s.geometry = GeometryOf(ReadLabelFormat(s.setup.Format));
    return;
  }
  if (error == kDosOk) (void)DeleteDosFile(kSackSetupFile);
  else if (error != kDosFileNotFound && error != 3) RunErrorBecause(error, std::string(kSackSetupFile) + " Cannot Be Read");
  s.geometry = GeometryOf(ReadLabelFormat(s.setup.Format));
  s.geometry.width = kEngineDefaultWidth;
}

void TakeAcceptedSetup(SetupScreen& w) {
  SackLabelState& s = S();
  const SackLabelGeometry& g = s.geometry;
  SackClassBlock& block = s.setup.Blocks[static_cast<std::size_t>(std::clamp(ListDirectory.CurrentEntry.FunctionCode - 5, 0, 2))];
  if (!s.facing_slips) block.PostOffice = w.text[2];
  block.Mailer = w.text[4];
  s.setup.PrintSackCounts = !s.facing_slips && w.text[24] == "Y";
  LabelFormat f = ReadLabelFormat(s.setup.Format);
  SetLabelGeometry(f, g.width, g.lines);
  f.PrinterNumber = static_cast<std::uint8_t>(g.slot);
  f.LabelsAcross = static_cast<std::int16_t>(g.across);
  f.Indentation = static_cast<std::uint8_t>(g.indentation);
  f.LabelGap = static_cast<std::uint8_t>(g.gap);
  f.CharsPerInch = static_cast<std::uint8_t>(g.chars_per_inch);
  f.LinesPerInch = static_cast<std::uint8_t>(g.lines_per_inch);
  f.LabelMargin = static_cast<std::uint8_t>(g.margin);
  WriteLabelFormat(f, s.setup.Format);
  // The format's values change; its items stay.
  static_cast<DefinitionHeaderFields&>(LabelUnit.ActiveLabelHeader) = s.setup.Format;
  PrepareLabelDevice();
  if (Kind().package_based || Kind().flats) s.setup.Blocks[0].Mailer = block.Mailer;
  if (!s.facing_slips) {
    const int error = WriteWholeDosFile(kSackSetupFile, EncodeSackLabelSetup(s.setup));
    if (error != kDosOk) RunErrorBecause(error, std::string(kSackSetupFile) + " Cannot Be Written");
  }
  // Post offices below 270 send their mixed ADC mail through group 1.
  if ((Kind().second_class || Kind().third_class) && !PackageOrTray() && OfficePrefix() < 270) {
    PresortPrint.PresortTables.AdcGroup[7] = 1;
  }
}

}  // namespace

bool SetUpSackLabels(bool facing_slips) {
  SackLabelState& s = S();
  s.facing_slips = facing_slips;
  ReadSetupFile();
  SackClassBlock& block = s.setup.Blocks[static_cast<std::size_t>(std::clamp(ListDirectory.CurrentEntry.FunctionCode - 5, 0, 2))];
  block.Content = SackLabelContentLine();
  s.class_word = block.Content.substr(0, 30);
  SetupScreen w;
  const std::string topic = Windows.HelpTopicName;
  w.loaded = OpenScreenWindow(w.screen, kSackSetupScreen) == LoadScreenStatus::Loaded;
  SetFacingSlipCaptions(w);
  DrawSetupFrame(w);
  // Its own keys, not the print menu's.
  ShowStatusLine("F1 Help   F2 Accept   F10 Cancel   " " Move Between The Fields");
  w.text[2] = block.PostOffice;
  w.text[4] = facing_slips && block.Mailer.empty() ? block.PostOffice : block.Mailer;
  w.text[24] = s.setup.PrintSackCounts && !facing_slips ? "Y" : "N";
  for (int n : {2, 4, 24}) ShowSetupField(w, n);
  LoadSetupDevice(w, s.geometry);
  ShowGeometry(w, s.geometry);
  bool accepted = false;
  int n = facing_slips ? 4 : 2;
  for (;;) {
    std::uint8_t key = kKeyF2;
    if (!RunFlags.BatchRunActive && w.loaded) {
      DefinitionField* field = ScreenFieldAt(w.screen, n);
      if (field != nullptr && IsInputField(*field)) {
        field->Text = w.text[static_cast<std::size_t>(n)];
        key = EditField(*field, false);
        w.text[static_cast<std::size_t>(n)] = field->Text;
      }
    }
    if (key == kKeyF1) {
      ShowContextHelp();
      continue;
    }
    if (key == kKeyF10) {
      if (ShowMessage(kCancelMessage, "Sack Labels") == 'Y') break;
      continue;
    }
    if (key == kKeyF2) {
      const int refused = FirstRefusedField(w);
      if (refused == 0) {
        accepted = true;
        break;
      }
      // A script cannot correct the stored set-up: the labels are not printed.
      if (RunFlags.BatchRunActive || !w.loaded) break;
      n = refused;
      continue;
    }
    if (!LeaveSetupField(w, n)) continue;
    n = StepSetupField(n, key == 0 ? std::uint8_t{kKeyDown} : key);
  }
  if (w.loaded) CloseWindow(w.screen);
  FreeScreenFields(w.screen, 0);
  Windows.HelpTopicName = topic;
  if (!accepted) {
    RunFlags.RunCancelled = true;
    return false;
  }
  TakeAcceptedSetup(w);
  return true;
}

void PrintSackLabelsTool(bool facing_slips) {
  const DefinitionHeaderFields saved = LabelUnit.ActiveLabelHeader;
  RunFlags.RunCancelled = false;
  const bool sites = DestinationEntryActive();
  OpenBmcTables();
  if (sites) {
    RestartDestinationSites();
    while (NextDestinationSite() && !RunFlags.RunCancelled) {
      if (SetUpSackLabels(facing_slips)) PrintSackLabels();
    }
  } else if (SetUpSackLabels(facing_slips)) {
    PrintSackLabels();
  }
  CloseBmcTables();
  static_cast<DefinitionHeaderFields&>(LabelUnit.ActiveLabelHeader) = saved;
  PrepareLabelDevice();
}

}  // namespace labrp
