// Labels in presort order: the sack loop, break labels, presort specials,
// gap marks and the documentation's counts.
#include "common/output/presortlabels.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "common/listdata/datafile.h"
#include "common/listdata/fields.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/postalfields.h"
#include "common/listdata/printertable.h"
#include "common/listdata/sequence.h"
#include "common/output/labeldef.h"
#include "common/output/labelrun.h"
#include "common/output/sackreader.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "platform/dos.h"

namespace {

// Prints labels in presort order and keeps the counts that go with them. PrintPresortSack reads
// the next selected sack, places its break label when the format asks for one, and passes the
// portions to PrintPortion, which reads each piece's record, has its labels printed and counts it.
// FillPresortSpecial gives the presort items their text and raises marks in PresortLabels, which
// WritePresortGapMarks later writes beside the label and clears. LabelRun.presort holds the
// current sack, pack and piece, and PresortRange the part of the job to print. OpenPresortCopy
// must run before the first sack of a copy and ClosePresortCopy after the last; failures and the
// operator's cancel travel through RunFlags.RunCancelled.
constexpr std::uint8_t kBlockCharacter = 219;
// More pieces than this must remain in a pack for a stack to end inside it.
constexpr long kStackBreakReserve = 4;

PresortPieceState& Piece() { return LabelRun.presort; }

// The setting may hold the number 3 or the letter 'Y'; both ask for the endorsement on every
// piece.
bool EndorsesEveryPiece(std::uint8_t endorse) { return endorse == 3 || endorse == 'Y'; }

// The piece that carries a mark of "first" (1) or "last" (otherwise) piece.
bool FirstOrLast(std::uint8_t choice, bool first, bool last) { return choice == 1 ? first : last; }

// The length of the item's own text is its printed width; an empty text still counts as one
// column.
int ItemWidth(const DefinitionField& item) { return std::max<int>(1, static_cast<int>(item.Text.size())); }

// The clamp keeps a level outside the table from indexing past it: a negative level gives the
// first code, one too high gives the last.
std::string PackCode() {
  const int level = std::clamp(Piece().pack_level, 0, kPackLevelCount - 1);
  return PresortLevels.PackLevelCodes[static_cast<std::size_t>(level)];
}
std::string SackCode() {
  const int level = std::clamp(Piece().sack_level, 0, kSackLevelCount - 1);
  return PresortLevels.SackLevelNames[static_cast<std::size_t>(level)].code;
}

// The sack code on a separator follows PieceMarkPiece, the same choice that marks the packs, and
// not SackCountPiece, which governs the kSackMark item.
bool SackCodePiece() {
  const PresortPieceState& p = Piece();
  return FirstOrLast(LabelRun.format.PieceMarkPiece, p.first_in_sack, p.last_in_sack);
}

// Settings 1 and 5 take the first piece of a pack; 2, 5 and 'N' take the last. With 5, a pack of
// ten carries the endorsement on pieces 1 and 10. Setting 4 takes all pieces of a carrier route
// pack, provided the sack is one of the three levels that hold such packs.
bool EndorsementOnPiece() {
  const PresortPieceState& p = Piece();
  const std::uint8_t e = LabelRun.format.EndorsePiece;
  if (EndorsesEveryPiece(e)) return true;
  const bool first = p.first_in_pack && (e == 1 || e == 5);
  const bool last = p.last_in_pack && (e == 2 || e == 5 || e == 'N');
  if (first || last) return true;
  const bool route_pack = p.pack_level == kPackCarrierRoute && (p.sack_level == kSackCarrierRoute ||
                                                                p.sack_level == kSackMixedRoute ||
                                                                p.sack_level == kSackThreeDigitCarrierRoute);
  return route_pack && e == 4;
}

// Returns the first input field of the type in ring order, or null. The walk ends on returning to
// its start, and the step limit ends it even if the ring never closes.
DefinitionField* FindLayoutField(FieldType type) {
  DefinitionField* first = Screens.RecordScreen.FieldRing;
  DefinitionField* field = first;
  for (int steps = 0; field != nullptr && steps < kMaxRingNodes; ++steps) {
    if (field->Kind == kInputItem && FieldTypeFromCode(field->FieldType) == type) return field;
    field = field->Next;
    if (field == first) break;
  }
  return nullptr;
}

// The 3-digit prefix of the current record's ZIP; 0 without one.
int RecordPrefix() {
  const std::string zip = ZipCodeText(3);
  // A short or non-numeric ZIP becomes 0, which IsUniquePrefix and CountDestinationPiece turn away
  // because their range begins at 1.
  if (zip.size() != 3 || !AllDigits(zip)) return 0;
  return static_cast<int>(StrToLong(zip));
}
// Returns 0 for a ZIP that is not five digits. IsOfficeZip can never match that 0, since it
// requires a nonzero OriginZip.
std::int32_t RecordZip5() {
  const std::string zip = ZipCodeText(5);
  if (zip.size() != 5 || !AllDigits(zip)) return 0;
  return static_cast<std::int32_t>(StrToLong(zip));
}

// Walks the format's items once.
template <typename Visit>
void ForEachItem(Visit visit) {
  // The next pointer is read after the visit, so a visitor must leave the item linked in the ring.
  DefinitionField* first = LabelUnit.ActiveLabelHeader.FieldRing;
  DefinitionField* item = first;
  for (int steps = 0; item != nullptr && steps < kMaxRingNodes; ++steps) {
    visit(*item);
    item = item->Next;
    if (item == first) break;
  }
}

// These marks belong to one label. has_edge_code is not among them because it describes the whole
// format and must last through the run.
void ClearLabelMarks() {
  PresortLabelState& st = PresortLabels;
  st.marker_mark = false;
  st.piece_pair = false;
  st.separator = false;
  st.stacker_mark = false;
  st.edge_mark = false;
}

// --- the pause between packs --------------------------------------------------------------
void PausePrinter() {
  // The factor is one more than the seconds to wait: 6 counts down from 5, while 1 gives no
  // countdown and waits for a key instead.
  const int seconds = LabelRun.format.PauseFactor - 1;
  if (seconds > 0) {
    const int top = MessageBoxTopRow(CursorRow());
    ShowMessage(kPrinterPausedMessage, "Printer Paused - will resume shortly");
    bool key = false;
    for (int left = seconds; left > 0 && !key; --left) {
      WriteOnPage(39, top + 1, 15, 4, IntToStrWidth(left, 3));
      // Twenty waits of 50 ms make one second, so a key press is noticed within about a twentieth
      // of a second.
      for (int tick = 0; tick < 20 && !key; ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        key = KeyWaiting();
      }
    }
    CloseMessageBox();
    // A key ends the countdown at once. Any answer but 'Y' resumes printing without waiting out
    // the remaining seconds. The waiting key is dropped first so that it cannot answer the
    // question itself.
    if (key) {
      DropWaitingKeys();
      if (ShowMessage(kCancelQuestionMessage, "Label Printing") == 'Y') RunFlags.RunCancelled = true;
    }
    return;
  }
  ShowMessage(kPrinterPausedMessage, "Press \x11\xC4\xD9 when Printer is Ready");
  WaitForKey();
  // An extended key's code can equal that of an ordinary character, so the flag is tested along
  // with the code.
  const bool f10 = Keyboard.KeyEvent.Extended && Keyboard.KeyEvent.code == kKeyF10;
  CloseMessageBox();
  if (f10) RunFlags.RunCancelled = true;
}

// --- one piece ------------------------------------------------------------------------------
// Reads the piece's list record; false (reported) for a record number the
// data file does not hold.
bool RangeEndPassed() { return LabelRun.record_counter > LabelRun.range_last; }

// Tells whether the current piece lies outside the chosen range. With first_sack 3 and start_pack
// 2, sacks 1 and 2 and the first pack of sack 3 are skipped, and printing begins at pack 2.
// PrintPortion then clears start_pack, so that pack 1 of sack 4 is not skipped too.
bool SkipPiece() {
  const LabelRunState& run = LabelRun;
  const PresortPieceState& p = run.presort;
  const PresortRangeState& range = PresortRange;
  if (p.sack_number < range.first_sack) return true;
  if (p.pack_number < range.start_pack) return true;
  // A restart at piece S prints piece S first.
  if (run.range_first > 1 && run.record_counter < run.range_first) return true;
  // The sack after last_sack is still printed up to stop_pack: with last_sack 4 and stop_pack 2,
  // packs 1 and 2 of sack 5 print and pack 3 is skipped. LONG_MAX means no end, and testing for it
  // first keeps the addition from overflowing.
  return range.last_sack < LONG_MAX && p.sack_number == range.last_sack + 1 && p.pack_number > range.stop_pack;
}

void CountPiece() {
  PresortLabelState& st = PresortLabels;
  const PresortPieceState& p = Piece();
  if (PresortPrint.PresortKind.second_class && st.zone_counting) CountSecondClassPiece();
  if (PresortPrint.PresortKind.third_class && st.destination_counting) CountDestinationPiece();
  // Five-digit packs of flats are counted under the five-digit level whatever the level of the
  // sack that holds them.
  const bool flats_five_digit = PresortPrint.PresortKind.flats && p.pack_level == kPackFiveDigit;
  const int level = flats_five_digit ? int{kSackFiveDigit} : p.sack_level;
  ++st.PiecesByLevel[static_cast<std::size_t>(std::clamp(level, 0, kSackLevelCount - 1))];
  ++LabelRun.pieces_printed;
}

// The pieces of one portion; false when the sack is to stop (damage, cancel
// or the range end).
bool PrintPortion(const SackPointerRecord& portion, bool last_portion) {
  LabelRunState& run = LabelRun;
  PresortPieceState& p = run.presort;
  PresortLabelState& st = PresortLabels;
  // A portion with no pieces takes no pack number and leaves the pack level as it was.
  if (portion.PortionPieces > 0) {
    p.pack_level = EffectivePackLevel(portion.PackLevel, p.sack_level);
    ++p.pack_number;
    // Level 0 does not open a new pack: first_in_pack is not raised and the stack counter runs on.
    // The previous pack's endorsement is dropped, unless the format puts one on every piece.
    if (p.pack_level != 0) {
      p.first_in_pack = true;
      run.stack_counter = 0;
    } else if (!EndorsesEveryPiece(run.format.EndorsePiece)) {
      p.endorsement.clear();
    }
  }
  std::vector<std::uint32_t> records;
  if (!ReadPortionPieces(portion, records)) {
    RunFlags.RunCancelled = true;
    return false;
  }
  st.portion_pieces = portion.PortionPieces;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // StackBreakAllowed works out from this index and portion_pieces how many pieces of the pack
    // are still to come.
    st.piece_index = static_cast<long>(i);
    const bool skip = SkipPiece();
    // The record is read for a skipped piece too, because CountPiece still needs its ZIP.
    if (!ReadPieceRecord(records[i])) {
      RunFlags.RunCancelled = true;
      return false;
    }
    const bool last_of_pack = i + 1 == records.size();
    if (!skip) {
      // The start pack applies to the first sack printed; left set, it would skip the opening
      // packs of the later sacks as well.
      PresortRange.start_pack = 0;
      p.last_in_pack = last_of_pack;
      // The last piece of a sack is the last piece of its last portion, so last_portion matters
      // only at the end of a pack.
      if (p.last_in_pack) p.last_in_sack = last_portion;
    }
    p.marked_piece = FirstOrLast(run.format.PieceMarkPiece, p.first_in_pack, p.last_in_pack);
    // Label printing is called for skipped pieces as well, with this flag set for the length of
    // the call.
    run.skip_current = skip;
    PrintRecordLabels();
    run.skip_current = false;
    p.marked_piece = false;
    // There is no pause after a skipped piece, in a calculation pass, once the run is cancelled,
    // or when the range has ended and nothing more will print.
    if (last_of_pack && run.format.PauseFactor != 0 && !skip && !RangeEndPassed() && !LabelUnit.CalculationPass &&
        !LabelRunIsCancelled()) {
      PausePrinter();
    }
    // Skipped pieces are counted as well, so the totals of a restarted run also cover the pieces
    // passed over.
    CountPiece();
    // The marks of a pack's or a sack's first piece stay for the first piece
    // printed: a restart in the middle of a pack starts the pack there.
    if (!skip) p.last_in_pack = p.last_in_sack = p.first_in_sack = p.first_in_pack = false;
    if (LabelRunIsCancelled() || RangeEndPassed()) return false;
  }
  return true;
}

}  // namespace

// --- level names ------------------------------------------------------------------------------

std::array<SackLevelName, kSackLevelCount> InitialSackLevelNames() {
  // The position in this table is the sack level, so the order must match the level constants.
  // SetPresortLevelNames replaces entries by the same positions.
  return {{{"???", "Residual PCS"},
           {"RRR", "Carrier Route"},
           {"CR5", "5DG CAR-RTE"},
           {"555", "5DG"},
           {"333", "3DG"},
           {"SSS", "State"},
           {"SCF", "MXD SCF"},
           {"MIX", "MXD ADC"},
           {"MIX", "Mixed States"},
           {"NON", "Non USPS"},
           {"CR3", "3DG CAR-RTE"},
           {"CTY", "CTY Packs"},
           {"UNQ", "MXD Unique"},
           {"RES", "Residual"},
           {"5CF", "5DG MXD SCF"},
           {"5CF", "5DG MXD SCF"}}};
}

// Indexed by pack level, a different numbering from the sack levels: 555 stands at 2 here but at 3
// in the sack table.
std::array<std::string, kPackLevelCount> InitialPackLevelCodes() {
  return {"MIX", "RRR", "555", "333", "SSS", "UNQ", "MIX"};
}

// Puts names, marks, counts and the print range back to their defaults; the run kind and tables in
// PresortPrint are not touched.
void InitPresortLabels() {
  PresortLevels.SackLevelNames = InitialSackLevelNames();
  PresortLevels.PackLevelCodes = InitialPackLevelCodes();
  PresortLabels = PresortLabelState{};
  PresortRange = PresortRangeState{};
}

// Fits titles, counting switches and level names to the kind of run. Both tables are refilled from
// their defaults before the changes, so names from an earlier run cannot linger.
void SetPresortLevelNames(int function_code, const PresortSummary& summary) {
  PresortPrint.PresortKind = PresortRunKindOf(function_code, summary);
  const PresortRunKind& k = PresortPrint.PresortKind;
  PresortLabelState& st = PresortLabels;
  st.class_title = k.first_class ? "First Class Presort" : k.second_class ? "Second Class Presort" : "Third Class Presort";
  st.zone_counting = k.second_class;
  st.destination_counting = k.third_class;
  PresortLevels.SackLevelNames = InitialSackLevelNames();
  PresortLevels.PackLevelCodes = InitialPackLevelCodes();
  auto name = [](int level, std::string_view text) {
    PresortLevels.SackLevelNames[static_cast<std::size_t>(level)].name = text;
  };
  auto code = [](int level, std::string_view text) {
    PresortLevels.SackLevelNames[static_cast<std::size_t>(level)].code = text;
  };
  // Package and tray runs share these names. A tray run keeps just these, while a package run goes
  // on to the next block, which overwrites many more levels.
  if (k.package_based || k.tray_based) {
    name(0, "MXD AADC");
    name(11, "AADC");
    code(0, "WKG");
    code(11, "AAD");
    PresortLevels.PackLevelCodes[4] = "AAD";
  }
  if (k.package_based) {
    name(4, "3DG UNQ");
    name(5, "3DG");
    name(6, "3DG SCF");
    name(7, "3DG AADC");
    name(8, "RESIDUAL WKG");
    name(12, "5DG MIX UNQ");
    name(13, "5DG MIX");
    name(15, "5DG AADC");
    code(5, "333");
    code(6, "3CF");
    code(7, "3DC");
    code(8, "WKG");
    code(12, "555");
    code(13, "555");
    code(15, "5DC");
    PresortLevels.PackLevelCodes[6] = "WKG";
  } else if (k.flats) {
    name(5, "3DG");
    name(7, "SCF");
    name(8, "RESIDUAL WKG");
    // Level 12 is one of the names that depend on the class: ADC for first class flats, SDC for
    // other flats.
    name(12, k.first_class ? "ADC" : "SDC");
    code(5, "333");
    code(7, "SCF");
    code(8, "RES");
    code(12, k.first_class ? "ADC" : "SDC");
    PresortLevels.PackLevelCodes[4] = "SCF";
  } else if (!k.tray_based) {
    if (k.first_class) {
      name(5, "SCF");
      // Just the name changes here; the code of level 7 stays MIX from the default table.
      name(7, "MIXED ADC");
      code(5, "SCF");
      code(8, "RES");
    } else {
      name(11, "UNQ");
      code(11, "UNQ");
    }
  }
}

// Overwrites every sack and pack code with three copies of the mark and leaves the names alone.
// SetPresortLevelNames restores the codes, so this must come after it.
void ReplaceLevelCodes(std::uint8_t mark) {
  char c = static_cast<char>(mark);
  // A printer without graphics characters cannot print the block, so an asterisk takes its place.
  if (mark == kBlockCharacter && PrinterTable.CurrentDevice.GraphicsCharacters == 0) c = '*';
  const std::string codes(3, c);
  for (SackLevelName& level : PresortLevels.SackLevelNames) level.code = codes;
  for (std::string& pack : PresortLevels.PackLevelCodes) pack = codes;
}

int EffectivePackLevel(int pack_level, int sack_level) {
  if (pack_level > kPackResidual) return kPackNonUsps;
  // A carrier route pack keeps its level only in a sack made for such packs. In a five-digit sack
  // it is treated as a five-digit pack, which changes both its code and its endorsement.
  if (pack_level == kPackCarrierRoute && sack_level != kSackCarrierRoute && sack_level != kSackMixedRoute &&
      sack_level != kSackThreeDigitCarrierRoute) {
    return kPackFiveDigit;
  }
  return pack_level;
}

// --- the run's seams --------------------------------------------------------------------------

void ClearPresortCounters() {
  PresortLabelState& st = PresortLabels;
  st.SacksByLevel.fill(0);
  st.PiecesByLevel.fill(0);
  st.SecondClassCounts = SecondClassCountSet{};
  st.marker = LabelRun.format.MarkCharacter != 0 ? static_cast<char>(LabelRun.format.MarkCharacter) : '*';
  st.has_edge_code = false;
  ForEachItem([&](const DefinitionField& item) {
    if (item.Kind == kSpecialItem && ItemSpecialCode(item) == kEdgeCode) st.has_edge_code = true;
  });
  // Lets ReportBadTableValue show one message again.
  st.table_damage_reported = false;
  ClearLabelMarks();
}

// Restarts the sack and pack numbers and the counts, so that a further copy is numbered and
// counted from the beginning.
void OpenPresortCopy() {
  LabelRunState& run = LabelRun;
  PresortPieceState& p = run.presort;
  PresortLabelState& st = PresortLabels;
  st.SacksByLevel.fill(0);
  st.PiecesByLevel.fill(0);
  st.SecondClassCounts = SecondClassCountSet{};
  p.sack_number = 0;
  p.pack_number = 0;
  p.endorsement.clear();
  p.first_in_pack = p.last_in_pack = p.first_in_sack = p.last_in_sack = false;
  (void)OpenSackPointerFiles();
  // Reading begins again at the first place in the sack order; without this, a second copy would
  // go on where the first one ended.
  SackReader.next_order = 0;
  SackReader.opens_bmc_group = false;
  // A run that does not start at the first piece starts a pack there.
  if (run.range_first > 1) p.first_in_pack = true;
  if (PresortPrint.PresortKind.second_class && st.zone_counting) OpenNoZoneReport();
}

void ClosePresortCopy() {
  CloseSackPointerFiles();
  // The zone report is written out here, having been gathered in memory while the pieces were
  // counted.
  if (PresortPrint.PresortKind.second_class) CloseNoZoneReport();
}

// Returns true for an item handled here and false for one the caller must deal with. When the
// piece does not carry the mark, text is left as it came in.
bool FillPresortSpecial(const DefinitionField& item, std::string& text, bool& fixed) {
  const LabelRunState& run = LabelRun;
  const PresortPieceState& p = run.presort;
  PresortLabelState& st = PresortLabels;
  const LabelFormat& f = run.format;
  switch (ItemSpecialCode(item)) {
    case kSackPackNumberRight:
    case kSackPackNumberLeft:
    case kSackPackNumberAlt: {
      const std::uint8_t when = f.SackPackNumberPiece;
      // Setting 1 numbers the first piece of a pack and 2 the last; any other value numbers all of
      // them.
      if ((when != 1 && when != 2) || (when == 1 && p.first_in_pack) || (when == 2 && p.last_in_pack)) {
        const std::string number = "S" + std::to_string(p.sack_number) + " P" + std::to_string(p.pack_number);
        // A number longer than the item widens the field instead of being cut: "S12 P345" takes 8
        // columns even in an item of 6.
        const int width = std::max(ItemWidth(item), static_cast<int>(number.size()));
        text = ItemSpecialCode(item) == kSackPackNumberLeft ? PadRight(number, width, ' ') : PadLeft(number, width, ' ');
      }
      st.last_sack_pack = text;
      fixed = true;
      return true;
    }
    case kPieceMarkPair:
      // Marks printed outside the label's text are only noted here. WritePresortGapMarks writes
      // them once the label's place in the row is known.
      st.piece_pair = p.marked_piece;
      return true;
    case kEndorsementLine:
      if (EndorsementOnPiece() && !p.endorsement.empty()) {
        const int width = ItemWidth(item);
        // The endorsement is cut to the item's width and filled with asterisks on the left:
        // "5-DIGIT 12345" in 16 columns becomes "***5-DIGIT 12345".
        text = PadLeft(p.endorsement.substr(0, static_cast<std::size_t>(width)), width, '*');
      }
      st.last_endorsement = text;
      return true;
    case kPiecesMark:
      if (FirstOrLast(f.PackCountPiece, p.first_in_pack, p.last_in_pack)) {
        // An item whose own text is PCS shows the number of pieces in the pack; with any other
        // text it shows the pack's level code.
        text = item.Text == "PCS" ? IntToStrWidth(static_cast<int>(st.portion_pieces), 3) : PackCode();
      }
      st.last_pieces = text;
      return true;
    case kSackMark:
      if (FirstOrLast(f.SackCountPiece, p.first_in_sack, p.last_in_sack)) text = SackCode();
      st.last_sack = text;
      return true;
    case kMarkerSpecial:
      st.marker_mark = true;
      return true;
    case kStackerMark:
      st.stacker_mark = p.marked_piece;
      return true;
    case kEdgeCode:
      st.edge_mark = p.marked_piece;
      return true;
    case kSeparatorMark:
      st.separator = true;
      // Fixed-length output takes the codes in the item's text, and a piece that opens both a pack
      // and a sack can get both, as in "555333". Otherwise WritePresortGapMarks puts them in the
      // gap between labels.
      if (run.fixed_length) {
        if (p.marked_piece) text = PackCode();
        if (SackCodePiece()) text += SackCode();
      }
      st.last_separator = text;
      return true;
    default:
      return false;
  }
}

// Writes the noted marks around the label that starts at column s. It relies on FillPresortSpecial
// or ScanLabelMarkers having raised them for this same label.
void WritePresortGapMarks(int s) {
  LabelRunState& run = LabelRun;
  const PresortPieceState& p = run.presort;
  PresortLabelState& st = PresortLabels;
  const int t = run.text_width;
  const std::string mark(1, st.marker);
  if (st.marker_mark) {
    PutLabelRowText(1, s + t + 2, mark);
    // The marked piece shows one marker and the others show two, one above the other, so the piece
    // that begins or ends a pack stands out.
    if (!p.marked_piece) PutLabelRowText(2, s + t + 2, mark);
  }
  if (st.piece_pair) PutLabelRowText(1, s + t - 1, mark + mark);
  if (st.separator && !run.fixed_length) {
    // A narrow gap shortens the codes, so they do not run into the next label: with a gap of 2,
    // "555" prints as "55".
    const std::size_t room = std::min<std::size_t>(3, run.format.LabelGap);
    const int line = p.level_code_line;
    if (p.marked_piece) PutLabelRowText(line, s + t + 1, PackCode().substr(0, room));
    if (SackCodePiece()) PutLabelRowText(line + 1, s + t + 1, SackCode().substr(0, room));
  }
  if (st.stacker_mark) PutLabelRowText(1, s + run.width, "\x0B");
  // Positions in the row count from 1 and the array from 0; the test keeps a position of 0 from
  // giving a negative index.
  if (st.edge_mark && run.position >= 1) run.edge_marks[static_cast<std::size_t>(run.position - 1)] = st.marker;
  if (p.marked_piece) run.presort.row_marked_piece = true;
  // Without this, the next label in the row would inherit the marks of this one.
  ClearLabelMarks();
}

// Lays the marks of label positions 1 to 5 out as a block of three rows and two columns. The top
// right corner always holds the marker, whatever the labels carry.
void WriteEdgeCodeBlock() {
  LabelRunState& run = LabelRun;
  if (!PresortLabels.has_edge_code) return;
  const int e = run.edge_code_column;
  auto mark = [&](int label) { return std::string(1, run.edge_marks[static_cast<std::size_t>(label - 1)]); };
  PutLabelRowText(1, e, mark(3) + std::string(1, PresortLabels.marker));
  PutLabelRowText(2, e, mark(4) + mark(1));
  PutLabelRowText(3, e, mark(5) + mark(2));
}

// Raises the marker flag from the format alone, without filling any item. It never lowers the
// flag; WritePresortGapMarks does that.
void ScanLabelMarkers() {
  PresortLabelState& st = PresortLabels;
  ForEachItem([&](const DefinitionField& item) {
    if (item.Kind != kSpecialItem) return;
    if (ItemSpecialCode(item) == kMarkerSpecial) st.marker_mark = true;
  });
}

// The text comes from the current record's ZIP and the current pack level, so both must already be
// set for the pack.
void ComputePackEndorsement() {
  Piece().endorsement = EndorsementText(Piece().pack_level).substr(0, kBreakLabelWidth);
}

bool StackBreakAllowed() {
  const PresortLabelState& st = PresortLabels;
  // In a pack of 20, index 14 leaves 5 pieces and allows a break; index 15 leaves 4 and does not.
  return st.portion_pieces - st.piece_index - 1 > kStackBreakReserve;
}

// --- endorsements -----------------------------------------------------------------------------

std::string EndorsementText(int pack_level) {
  const PresortRunKind& k = PresortPrint.PresortKind;
  std::string text;
  switch (pack_level) {
    case 1: {
      text = "CAR-RT-SORT" + CarrierRouteText();
      if (DefinitionField* walk = FindLayoutField(FieldType::WalkingSequenceField); walk != nullptr) {
        std::string sequence = GetFieldText(walk, false, false, false);
        Trim(sequence);
        // The WS prefix needs a walking sequence field with a value in this record and a sack of
        // at least 125 pieces.
        if (SackReader.sack_piece_total > 124 && !sequence.empty()) text = "WS " + text;
      }
      break;
    }
    case 2: text = "5-DIGIT " + ZipCodeText(5); break;
    case 3:
    case 5: text = "3-DIGIT " + ZipCodeText(3); break;
    case 4:
      if (k.flats) {
        const int code = PrefixTableEntry(PresortPrint.PresortTables.EndorsementScf, RecordPrefix());
        // A negative code gives plain "SCF" without a message, while one above 999 is reported as
        // table damage. A usable code is filled to three digits, so 45 gives "SCF 045".
        if (code < 0 || code > 999) {
          if (code > 999) ReportBadTableValue("ENDORSE.SCF Code " + std::to_string(code));
          text = "SCF";
        } else {
          text = "SCF " + PadLeft(std::to_string(code), 3, '0');
        }
      } else {
        text = k.package_based || k.tray_based ? "ALL FOR AADC" : "ALL FOR STATE";
      }
      break;
    case 0:
    case 6:
      // Automated runs take WORKING whatever their class. A first class run that is not automated
      // gets no text at these levels.
      if (k.Automated()) text = "WORKING";
      else if (!k.first_class) text = "MIXED STATES";
      break;
    default: break;
  }
  return text.substr(0, kEndorsementTextLength);
}

bool ReadPieceRecord(std::uint32_t record) {
  // Valid record numbers run from 1 to one less than the file's length; anything else is blamed on
  // the pack pointer file.
  if (record == 0 || record >= FileLength(ListDatabase.ListDataFile)) {
    ReportSackFileDamage(kPackPointerFileName);
    return false;
  }
  ReadRecord(ListDatabase.ListDataFile, record, ListDatabase.RecordBuffer);
  // Set after the read, so it names the record now in the buffer; the zone report prints this
  // number.
  ListDatabase.CurrentRecordNumber = record;
  return true;
}

// --- break labels -----------------------------------------------------------------------------

void PlaceSackBreakLabel(std::string_view level_name, long pieces) {
  const LabelRunState& run = LabelRun;
  const PresortPieceState& p = run.presort;
  // At least 3 columns leave room for a star on both sides and one character between them.
  const int t = std::clamp(run.text_width, 3, static_cast<int>(kBreakLabelWidth));
  const std::string stars(static_cast<std::size_t>(t), '*');
  const bool tray = PresortPrint.PresortKind.first_class || PresortPrint.PresortKind.package_based;
  std::array<std::string, 5> lines;
  lines[0] = PresortLabels.opens_bmc_group ? CenterString(" BMC ", t, '*') : stars;
  lines[1] = "*" + CenterString(level_name, t - 2, ' ') + "*";
  lines[2] = "*" + CenterString(std::string(tray ? "Tray " : "Sack ") + std::to_string(p.sack_number) + " Follows", t - 2, ' ') + "*";
  // For these sacks the count line stays in place but blank, so the label keeps its five lines.
  const bool no_count =
      p.sack_level == kSackResidualPieces || (p.sack_level == kSackMixedStates && DestinationEntryActive());
  lines[3] = no_count ? "*" + std::string(static_cast<std::size_t>(t - 2), ' ') + "*"
                      : "*" + CenterString(IntToStrWidth(static_cast<int>(pieces), 4) + " Pieces", t - 2, ' ') + "*";
  lines[4] = stars;
  PlaceLabelInRow(lines, true);
}

// --- the sack loop --------------------------------------------------------------------------------

bool PrintPresortSack() {
  LabelRunState& run = LabelRun;
  PresortPieceState& p = run.presort;
  PresortLabelState& st = PresortLabels;
  const PresortRangeState& range = PresortRange;
  // This ends the run once the sack after last_sack, read for its stop pack, has been dealt with.
  if (RangeEndPassed() || range.last_sack < p.sack_number) return false;
  // Nothing of the sack after the last one is printed without a stop pack.
  if (range.stop_pack == 0 && range.last_sack < LONG_MAX && p.sack_number >= range.last_sack) return false;
  SackPointerRecord sack;
  bool end = false;
  if (!ReadNextSelectedSack(sack, end) || end) return false;
  // The flag moves from the reader to the label state, where the break label finds it. Clearing
  // the reader's copy keeps it from carrying over to the next sack.
  st.opens_bmc_group = SackReader.opens_bmc_group;
  SackReader.opens_bmc_group = false;
  p.first_in_sack = true;
  p.sack_level = sack.SackLevelCode;
  // A sack without pieces takes no number and is not counted, so the numbers printed on labels
  // have no holes.
  if (sack.SackPieces > 0) {
    ++p.sack_number;
    p.pack_number = 0;
    ++st.SacksByLevel[static_cast<std::size_t>(p.sack_level)];
  }
  const bool bars_below = run.format.BarcodeType == 'Y' && PrinterTable.CurrentDevice.BarcodeMethod == 9;
  // Sacks before the range, and those reached before a restart's first piece, get no break label.
  // It is placed ahead of the sack's pieces, since it announces what follows.
  if (run.format.DummyLabels == 'Y' && !bars_below && sack.PortionPieces > 0 && p.sack_number >= range.first_sack &&
      run.range_first <= run.record_counter) {
    PlaceSackBreakLabel(PresortLevels.SackLevelNames[static_cast<std::size_t>(p.sack_level)].name,
                        SackReader.sack_piece_total);
  }
  for (int r = 0; r < sack.SackRecordCount; ++r) {
    SackPointerRecord portion = sack;
    // The first portion came with the sack record; the others are read from the records right
    // after it.
    if (r > 0 && !ReadSackPortion(SackReader.sack_record + static_cast<std::uint32_t>(r), portion)) {
      RunFlags.RunCancelled = true;
      return false;
    }
    if (!PrintPortion(portion, r + 1 == sack.SackRecordCount)) return false;
  }
  return !LabelRunIsCancelled() && !RangeEndPassed();
}

// --- counts ----------------------------------------------------------------------------------------

void ReportBadTableValue(std::string_view text) {
  PresortLabelState& st = PresortLabels;
  // One damaged table could fail on thousands of pieces, so one message stands for all of them
  // until ClearPresortCounters resets the flag.
  if (st.table_damage_reported) return;
  st.table_damage_reported = true;
  ShowMessage(kSackFileErrorMessage, text);
}

void OpenNoZoneReport() {
  PresortLabelState& st = PresortLabels;
  // An open report is left alone, since starting again would lose the lines gathered so far. This
  // also lets CountSecondClassPiece call it for every piece.
  if (st.no_zone_open) return;
  st.no_zone_file = ListDirectory.ListBasePath + std::string(kNoZoneReportExtension);
  st.no_zone_text = "  Rec #   ZIP Code\r\n" + std::string(19, '=') + "\r\n";
  st.no_zone_open = true;
}

void CloseNoZoneReport() {
  PresortLabelState& st = PresortLabels;
  if (!st.no_zone_open) return;
  // Cleared before the write, so a second close does not write the file again.
  st.no_zone_open = false;
  (void)WriteWholeDosFile(st.no_zone_file, st.no_zone_text);
}

bool IsUniquePrefix(int prefix) {
  if (prefix < 1 || prefix > 999) return false;
  return SackOrder.UniqueZipTable[static_cast<std::size_t>(prefix)] != 0;
}

bool IsOfficeZip(std::int32_t zip) {
  const int level = Piece().sack_level;
  // An OriginZip of 0 means none is set. The piece must also be in a sack of level 1 or 2, RRR or
  // CR5 in the default table.
  return PresortPrint.PresortTables.OriginZip != 0 && zip == PresortPrint.PresortTables.OriginZip &&
         (level == 1 || level == 2);
}

bool IsOriginScf(int prefix) {
  const int code = ScfCodeOfPrefix(Sequence.ZipTables, prefix);
  // Both codes must be present; otherwise two missing codes, both negative, could pass as a match.
  return code >= 0 && PresortPrint.PresortTables.OriginScf >= 0 && code == PresortPrint.PresortTables.OriginScf;
}

// Sorts the piece into a category by its pack: 3 for carrier route, 2 for five-digit, 1 for a
// three-digit pack with a unique prefix, 0 for the rest. In-county pieces are then counted apart
// from those outside, which are further divided by office, origin SCF or zone.
void CountSecondClassPiece() {
  PresortLabelState& st = PresortLabels;
  const PresortPieceState& p = Piece();
  const PresortRunKind& k = PresortPrint.PresortKind;
  OpenNoZoneReport();
  if (p.sack_level == kSackNonUsps) return;
  const int prefix = RecordPrefix();
  int category = 0;
  if (p.pack_level == kPackCarrierRoute) {
    category = 3;
  } else if (p.pack_level == kPackFiveDigit &&
             (k.package_based || k.flats || p.sack_level == kSackFiveDigit || p.sack_level == kSackAdc)) {
    category = 2;
  } else if (p.pack_level == kPackThreeDigit && IsUniquePrefix(prefix)) {
    category = 1;
  }
  const int split = IsFlagFieldYes() ? 1 : 0;
  std::string zip = ZipCodeText(10);
  TrimRight(zip);
  // Without its hyphen a full ZIP+4 has nine digits, as 12345-6789 becomes 123456789. It counts as
  // such only in an automated run.
  std::erase(zip, '-');
  const int column = zip.size() == 9 && k.Automated() ? kWithZipPlus4 : kWithoutZipPlus4;
  SecondClassCountSet& c = st.SecondClassCounts;
  const std::int32_t zip5 = RecordZip5();
  if (GetRecordCodeFlag() == 'Y') {
    auto& counts = c.in_county[static_cast<std::size_t>(split)][static_cast<std::size_t>(category)];
    // The piece goes into the overall column and one of the two ZIP+4 columns, so those two add up
    // to the first.
    ++counts[kAllPieces];
    ++counts[static_cast<std::size_t>(column)];
    if (IsOfficeZip(zip5)) ++c.office_in_county[static_cast<std::size_t>(split)];
    return;
  }
  // The order decides: a piece for the office is not counted again under the same SCF, and neither
  // of them takes a zone.
  if (IsOfficeZip(zip5)) {
    ++c.office_outside[static_cast<std::size_t>(split)];
  } else if (IsOriginScf(prefix)) {
    ++c.same_scf[static_cast<std::size_t>(split)];
  } else {
    int zone = 0;
    if (PresortPrint.PresortTables.ZonesPresent && prefix >= 0 && prefix <= 999) {
      zone = PresortPrint.PresortTables.ZoneByPrefix[static_cast<std::size_t>(prefix)];
      // A zone outside the table is reported and treated as 0, which also stands for no zone.
      // Pieces with zone 0 are listed in the report by record number and prefix.
      if (zone >= kZoneCount) {
        ReportBadTableValue("QV-ZONES.BLK Zone " + std::to_string(zone) + " Of " + PadLeft(std::to_string(prefix), 3, '0'));
        zone = 0;
      }
    }
    ++c.zone[static_cast<std::size_t>(split)][static_cast<std::size_t>(zone)];
    if (zone == 0 && st.no_zone_open) {
      st.no_zone_text += PadLeft(std::to_string(ListDatabase.CurrentRecordNumber), 8, ' ') +
                         PadLeft(std::to_string(prefix), 6, ' ') + "\r\n";
    }
  }
  ++c.outside[static_cast<std::size_t>(category)][kAllPieces];
  ++c.outside[static_cast<std::size_t>(category)][static_cast<std::size_t>(column)];
}

// Adds the piece to the totals of its SCF and its BMC, in the column of the tier its sack level
// belongs to.
void CountDestinationPiece() {
  const PresortPieceState& p = Piece();
  const PresortRunKind& k = PresortPrint.PresortKind;
  // Without the translation tables and their count areas there is nothing to count.
  if (!Sequence.ZipTables.Loaded || Sequence.ScfDestinationTotals.empty() || Sequence.BmcDestinationTotals.empty()) return;
  int prefix = RecordPrefix();
  const int level = p.sack_level;
  if ((k.package_based && (level == 7 || level == 15)) || ((k.package_based || k.tray_based) && level == 11)) {
    // At these levels the sack goes to a group's destination, so the piece is counted under that
    // prefix instead of its own. Without a group entry the prefix becomes 0 and the piece is not
    // counted.
    const int entry = PrefixTableEntry(PresortPrint.PresortTables.AdcGroup, prefix);
    prefix = entry > 0 ? static_cast<int>(LabelListDestinationZip(entry)) : 0;
  }
  if (prefix < 1 || prefix > 999) return;
  const int tier = PresortLabels.DestinationTier[static_cast<std::size_t>(std::clamp(level, 0, kSackLevelCount - 1))];
  // Tiers run from 1 to 4 and index the columns less one, so any other value is reported before it
  // can be used.
  if (tier < 1 || tier > 4) {
    ReportBadTableValue("Destination Tier " + std::to_string(tier));
    return;
  }
  const int scf = ScfCodeOfPrefix(Sequence.ZipTables, prefix);
  // The two totals are checked separately: a bad SCF code is reported, but the piece can still be
  // counted under its BMC.
  if (scf >= 0 && static_cast<std::size_t>(scf) < Sequence.ScfDestinationTotals.size()) {
    ++Sequence.ScfDestinationTotals[static_cast<std::size_t>(scf)][static_cast<std::size_t>(tier - 1)];
  } else {
    ReportBadTableValue("QVXLATE.SCF Code " + std::to_string(scf) + " Of " + PadLeft(std::to_string(prefix), 3, '0'));
  }
  // Prefix 999 is counted by SCF but has no part in the BMC totals.
  if (prefix > 998) return;
  const int bmc = BmcCodeOfPrefix(Sequence.ZipTables, prefix);
  if (bmc >= 0 && static_cast<std::size_t>(bmc) < Sequence.BmcDestinationTotals.size()) {
    ++Sequence.BmcDestinationTotals[static_cast<std::size_t>(bmc)][static_cast<std::size_t>(tier - 1)];
  } else {
    ReportBadTableValue("QVXLATE.BMC Code " + std::to_string(bmc) + " Of " + PadLeft(std::to_string(prefix), 3, '0'));
  }
}
