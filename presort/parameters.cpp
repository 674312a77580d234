// The presort parameters: the parameter screen, the per-class sets of
// OVSACKS.SET, the [PRESORT] values of a script, the weight- and
// thickness-based hints, and the checks that turn the screen into the run's
// parameters.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "common/listdata/batch.h"
#include "common/listdata/directory.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/recordentry.h"
#include "common/screen/fieldmap.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "presort/parameters.h"
#include "presort/presort.h"

namespace presort {

namespace {

// --- the parameter set ---------------------------------------------------------
using Set = ParameterSet;

// Screen items of the set's fields: the nine single values at 2, 4 .. 18,
// the level pairs at 3s + 18 and 3s + 19, ORDER at 36.
constexpr int kScreenItems = 38;
constexpr int kOriginItem = 38;
constexpr int kOrderItem = 36;
constexpr int kHeadingItem = 19;

// Indexed by set field, giving the screen item. The 0 at the end belongs to ORIGIN, which has no
// item in this mapping, so loops over the table must stop before it.
constexpr std::array<int, kSetFields> kItemOfSetField = {2,  4,  6,  8,  10, 12, 14, 16, 18, 21, 22,
                                                         24, 25, 27, 28, 30, 31, 33, 34, 36, 0};

// Level 1 has items 21 and 22, level 5 has 33 and 34. These must agree with the pairs in
// kItemOfSetField.
[[nodiscard]] int MinimumItem(int level) { return 3 * level + 18; }
[[nodiscard]] int MaximumItem(int level) { return 3 * level + 19; }
// The set keeps minimum and maximum of a level side by side: level 3 is at kSetMinCr + 4 and
// kSetMinCr + 5.
[[nodiscard]] int MinimumField(int level) { return kSetMinCr + 2 * (level - 1); }
[[nodiscard]] int MaximumField(int level) { return kSetMinCr + 2 * (level - 1) + 1; }

// --- state of the screen ----------------------------------------------------------
struct ScreenState {
  // The values the checks read. A protected item keeps its value here although the screen shows
  // dashes.
  std::array<std::string, kScreenItems + 1> Text{};    // index = item number
  // A protected item is passed over by StepItem and is not overwritten by ShowSetFields. SetItem
  // still changes its text.
  std::array<bool, kScreenItems + 1> Protected{};
  Set Working{};
  // Indexed by set field, not by item. ShowPackSizeHint leaves the maximum pack size and the level
  // limits marked here alone.
  std::array<bool, kSetFields> FromScript{};
  // Once a script's values have been refused, the edit loop reads keys as in a run without a
  // script.
  bool ScriptCheckFailed = false;
  // ShowPackSizeHint remembers what it worked out last.
  bool HintShown = false;
  int LastPackHint = 0;
  int LastDefaultMinimum = 0;
  int LastDefaultMaximum = 0;
  std::string PackHintText;
};
// The parameter screen's state between calls (ResetParameterScreen).
struct ParameterScreenState {
  ScreenState S;
  DefinitionHeader Screen;
  bool ScreenLoaded = false;
};
ParameterScreenState ParameterScreen;

std::string Cut(std::string_view text, std::size_t length) { return std::string(text.substr(0, length)); }

// The buffer holds 31 characters and the end mark; snprintf cuts anything longer.
std::string FormatReal(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

[[nodiscard]] std::string Trimmed(std::string_view text) {
  std::string t(text);
  Trim(t);
  return t;
}

// Values are padded to a width, as in " 375", so the blanks go before the conversion.
[[nodiscard]] long NumberOf(std::string_view text) { return StrToLong(Trimmed(text)); }

// An empty text gives a blank, which matches neither 'Y' nor 'H', so an empty field counts as No
// or as Low to High.
[[nodiscard]] char FirstChar(std::string_view text) {
  const std::string t = Trimmed(text);
  return t.empty() ? ' ' : UpCaseChar(t[0]);
}

// --- the screen ----------------------------------------------------------------------
void DrawItem(int item) {
  if (!ParameterScreen.ScreenLoaded || item < 1 || item > kScreenItems) return;
  DefinitionField* field = ScreenFieldAt(ParameterScreen.Screen, item);
  if (field == nullptr || !IsInputField(*field)) return;
  // Only the drawn field gets the dashes. S.Text is not touched, so the value reappears when the
  // protection is lifted.
  field->Text = ParameterScreen.S.Protected[static_cast<std::size_t>(item)] ? std::string(field->Length, '-')
                                                            : ParameterScreen.S.Text[static_cast<std::size_t>(item)];
  DrawRecordField(*field);
}

// The text is stored even when no screen is loaded, since the checks work from S.Text and not from
// the drawn fields.
void SetItem(int item, std::string_view text) {
  if (item < 1 || item > kScreenItems) return;
  ParameterScreen.S.Text[static_cast<std::size_t>(item)] = std::string(text);
  DrawItem(item);
}

void SetCaption(int item, std::string_view text) {
  if (!ParameterScreen.ScreenLoaded) return;
  DefinitionField* field = ScreenFieldAt(ParameterScreen.Screen, item);
  if (field == nullptr || IsInputField(*field)) return;
  // Blanks cover what a longer caption left.
  const std::size_t width = std::max(field->Text.size(), text.size());
  // The width has to be worked out before this assignment, because the old caption's length tells
  // how much of the row must be covered.
  field->Text = std::string(text);
  WriteInTextWindow(field->Column, field->Row, PadRight(field->Text, static_cast<int>(width), ' '));
}

// Unlike SetItem this does not check the range: the item must lie between 0 and kScreenItems.
void Protect(int item, bool on) {
  ParameterScreen.S.Protected[static_cast<std::size_t>(item)] = on;
  DrawItem(item);
}

// A value drawn beside its field: the pack order, sack type and output
// order captions, and the pack hint.
void DrawBeside(int item, int offset, std::string_view text, std::size_t width) {
  if (!ParameterScreen.ScreenLoaded) return;
  DefinitionField* field = ScreenFieldAt(ParameterScreen.Screen, item);
  if (field == nullptr) return;
  // Padded or cut to a fixed width, so that "Trays" fully covers an earlier "No 2 (70 lbs)".
  std::string shown(text);
  shown.resize(width, ' ');
  WriteInTextWindow(field->Column + field->Length + offset, field->Row, shown);
}

std::string_view PackOrderCaption(bool high_to_low) { return high_to_low ? "High to Low" : "Low to High"; }

std::string_view SackTypeCaption(int type) {
  switch (type) {
    case 2: return "No 2 (70 lbs)";
    case 3: return "No 3 (45 lbs)";
    default: return "Trays";
  }
}

std::string_view OutputOrderCaption(int order) {
  switch (order) {
    case 2: return "ZIP Code Order";
    case 3: return "BMC Order";
    case 4: return "Reverse Sack Level Order";
    default: return "Sack Level Order";
  }
}

// The captions are worked out from S.Text at the time of the call, so it has to follow a change to
// item 8, item 10 or the order item.
void ShowChoiceCaptions() {
  DrawBeside(8, 1, PackOrderCaption(FirstChar(ParameterScreen.S.Text[8]) == 'H'), 11);
  DrawBeside(10, 1, SackTypeCaption(static_cast<int>(NumberOf(ParameterScreen.S.Text[10]))), 13);
  DrawBeside(kOrderItem, 1, OutputOrderCaption(static_cast<int>(NumberOf(ParameterScreen.S.Text[kOrderItem]))), 24);
}

// --- the sets ----------------------------------------------------------------------------
[[nodiscard]] int SetClass() {
  // The result less 5 is the record number in the set file, so class 6 uses record 1. A class
  // outside 5 to 9 shares the set of class 5.
  if (Bulka.Presort.ClassCode > 9 || Bulka.Presort.ClassCode < 5) return 5;
  // First Class flats take the set of class 7 instead of the one for their own class.
  if (FirstClass() && Bulka.Presort.FlatSize) return 7;
  return Bulka.Presort.ClassCode;
}

void ShowSetFields(bool level_pairs) {
  for (int field = 0; field <= kSetMaxPack; ++field) {
    const int item = kItemOfSetField[static_cast<std::size_t>(field)];
    if (!ParameterScreen.S.Protected[static_cast<std::size_t>(item)]) SetItem(item, ParameterScreen.S.Working[static_cast<std::size_t>(field)]);
  }
  // The level pairs are shown only on request; otherwise the limits already on the screen stay.
  if (level_pairs) {
    for (int field = kSetMinCr; field <= kSetMaxS; ++field) {
      const int item = kItemOfSetField[static_cast<std::size_t>(field)];
      if (!ParameterScreen.S.Protected[static_cast<std::size_t>(item)]) SetItem(item, ParameterScreen.S.Working[static_cast<std::size_t>(field)]);
    }
  }
  SetItem(kOrderItem, ParameterScreen.S.Working[kSetOrder]);
  ShowChoiceCaptions();
}

// The screen's values back into the working set (ORIGIN stays as it stood).
void TakeScreenIntoSet() {
  // Protected items are taken too, as their texts are kept. The loop ends before ORIGIN, whose
  // item number is 0.
  for (int field = 0; field < kSetOrigin; ++field) {
    const int item = kItemOfSetField[static_cast<std::size_t>(field)];
    // Cut to the field length of the record, so that a longer screen text fits when the set is
    // saved.
    ParameterScreen.S.Working[static_cast<std::size_t>(field)] = Cut(ParameterScreen.S.Text[static_cast<std::size_t>(item)], kSetFieldLength);
  }
}

[[nodiscard]] bool ReadSetFromFile(int record, Set& set) {
  FixedRecordFile file;
  bool existed = false;
  // The open below would create a missing file, and merely asking for a set must not leave an
  // empty one behind.
  if (!DosFileExists(kParameterSetFile)) return false;
  if (OpenFixedRecordFile(kParameterSetFile, kParameterSetRecordSize, FixedRecordAccess::ReadWriteCreate, file,
                          &existed) != kDosOk) {
    return false;
  }
  std::array<std::uint8_t, kParameterSetRecordSize> bytes{};
  const bool read = ReadFixedRecord(file, record, bytes);
  CloseFixedRecordFile(file);
  if (!read) {
    // A damaged set file goes; the built-in set serves.
    (void)DeleteDosFile(kParameterSetFile);
    return false;
  }
  set = DecodeParameterSet(bytes);
  return true;
}

// Writes one set and makes sure that the file holds at least three records. Saving record 1 into
// an empty file writes the built-in set of class 5, then the given set, then the built-in set of
// class 7.
void SaveSetToFile(int record, const Set& set) {
  FixedRecordFile file;
  bool existed = false;
  if (OpenFixedRecordFile(kParameterSetFile, kParameterSetRecordSize, FixedRecordAccess::ReadWriteCreate, file,
                          &existed) != kDosOk) {
    ShowMessage(kFileErrorMessage, std::string(kParameterSetFile) + " Cannot Be Written");
    return;
  }
  std::array<std::uint8_t, kParameterSetRecordSize> bytes{};
  int err = kDosOk;
  // Records the file does not hold yet get the built-in sets first.
  for (int n = file.count; n < record && err == kDosOk; ++n) {
    EncodeParameterSet(BuiltInParameterSet(n + 5), bytes);
    err = WriteFixedRecord(file, n, bytes);
  }
  if (err == kDosOk) {
    EncodeParameterSet(set, bytes);
    err = WriteFixedRecord(file, record, bytes);
  }
  // Fills the places after the saved record that the file does not have yet. Records already there
  // are left as they are.
  for (int n = std::max(file.count, record + 1); n < 3 && err == kDosOk; ++n) {
    EncodeParameterSet(BuiltInParameterSet(n + 5), bytes);
    err = WriteFixedRecord(file, n, bytes);
  }
  CloseFixedRecordFile(file);
  // An error in any of the three write steps skips the later ones and is reported once, after the
  // file is closed.
  if (err != kDosOk) ShowMessage(kFileErrorMessage, std::string(kParameterSetFile) + " Cannot Be Written");
}

// --- hints ---------------------------------------------------------------------------------
[[nodiscard]] int RoundedCount(double value) { return static_cast<int>(std::lround(value)); }

// Works out limits from weight, thickness and sack type and puts them into the level fields. It is
// called after each change to one of these, so it remembers its last results and writes only when
// they differ; otherwise it would overwrite limits the user has typed.
void ShowPackSizeHint() {
  const double weight = StrToReal(Trimmed(ParameterScreen.S.Text[2]));
  const double thickness = StrToReal(Trimmed(ParameterScreen.S.Text[6]));
  // Nothing to work out from a weight or thickness of 0: the checks refuse it.
  if (weight <= 0.0 || thickness <= 0.0) return;
  const int sack_type = static_cast<int>(NumberOf(ParameterScreen.S.Text[10]));
  const double stored_tray = DecodePascalReal(ListDirectory.DirHeader.MaxTraySize);
  // A stored tray length that is 0 or less is replaced by 21 inches.
  const double tray_length = stored_tray > 0.0 ? stored_tray : 21.0;
  const double sack_minimum_pounds = 15.0;
  const double sack_maximum_pounds = sack_type == 2 ? 70.0 : 45.0;
  int default_minimum = 0;
  int default_maximum = 0;
  if (sack_type <= 1) {
    // Trays are filled by length: at a thickness of 0.03 a 21-inch tray holds 700 pieces, and the
    // minimum of 15.75 inches is 525.
    default_maximum = RoundedCount(tray_length / thickness);
    default_minimum = RoundedCount(15.75 / thickness);
  }
  const int min_pack = static_cast<int>(NumberOf(ParameterScreen.S.Text[16]));
  int pack_hint = static_cast<int>(4.0 / thickness);
  // The checks demand a maximum pack above the minimum, so the hint is raised when four inches
  // hold too few. At 0.03 four inches give 133; with a minimum pack of 150 the hint would be 151.
  if (pack_hint <= min_pack) pack_hint = min_pack + 1;
  const int six_inches = static_cast<int>(6.0 / thickness);
  if (pack_hint != ParameterScreen.S.LastPackHint) {
    ParameterScreen.S.LastPackHint = pack_hint;
    // The maximum pack is only lowered to the hint, never raised, and a script's value stays.
    if (!ParameterScreen.S.FromScript[kSetMaxPack] && NumberOf(ParameterScreen.S.Text[18]) > pack_hint) SetItem(18, IntToStrWidth(pack_hint, 3));
    ParameterScreen.S.PackHintText = IntToStrWidth(six_inches, 4) + " pc - 6\" max";
  }
  DrawBeside(18, 2, ParameterScreen.S.PackHintText, 16);
  if (sack_type >= 2) {
    // Sacks are filled by weight, with 16 ounces to the pound: at 1 ounce a 70-pound sack holds
    // 1120 pieces and a 45-pound sack 720. Very light pieces stop at 5000.
    default_maximum = static_cast<int>(std::min(5000.0, sack_maximum_pounds * 16.0 / weight));
    if (SecondClass() && !Bulka.Presort.PackageBased) {
      default_minimum = 24;
    } else {
      default_minimum = static_cast<int>(sack_minimum_pounds * 16.0 / weight);
      // Fifteen pounds of 1-ounce pieces are 240, which this lowers to 125. From 1.92 ounces up
      // the weight sets the minimum, as 240 / 1.92 is 125.
      if (ThirdClass() && !Bulka.Presort.PackageBased) default_minimum = std::min(default_minimum, 125);
    }
  }
  // Unchanged defaults leave the level fields alone, so limits typed by hand survive a mere pass
  // through the weight field. HintShown makes the first call on a newly opened screen fill them
  // in.
  if (ParameterScreen.S.HintShown && default_minimum == ParameterScreen.S.LastDefaultMinimum && default_maximum == ParameterScreen.S.LastDefaultMaximum) return;
  ParameterScreen.S.HintShown = true;
  ParameterScreen.S.LastDefaultMinimum = default_minimum;
  ParameterScreen.S.LastDefaultMaximum = default_maximum;
  for (int level = 1; level <= 5; ++level) {
    int minimum = default_minimum;
    int maximum = default_maximum;
    // In trays, the two carrier-route levels outside First Class get limits by count and weight
    // instead of tray length: at 1 ounce and 0.03 inch that is 125 and 720 rather than 525 and
    // 700.
    if (level <= 2 && sack_type <= 1 && !FirstClass()) {
      minimum = std::min(default_minimum, 125);
      maximum = static_cast<int>(45.0 * 16.0 / weight);
    }
    // Protected fields keep their values too (drawn as dashes), so they
    // hold sound limits when carrier-route sortation is switched on.
    if (!ParameterScreen.S.FromScript[static_cast<std::size_t>(MinimumField(level))]) SetItem(MinimumItem(level), IntToStrWidth(minimum, 5));
    if (!ParameterScreen.S.FromScript[static_cast<std::size_t>(MaximumField(level))]) SetItem(MaximumItem(level), IntToStrWidth(maximum, 5));
  }
}

// --- filling the screen -------------------------------------------------------------------------
void ProtectCarrierRouteLimits(bool on) {
  // Levels 1 and 2 are the carrier-route and mixed-route sacks; the other levels have nothing to
  // do with carrier-route sortation.
  for (int level = 1; level <= 2; ++level) {
    Protect(MinimumItem(level), on);
    Protect(MaximumItem(level), on);
  }
}

// Brings a whole set onto the screen, either from the set file (F8) or from the script. A script
// changes only the fields it names, while the file replaces the working set entirely.
void LoadParameterSet(bool from_file) {
  const int set_class = SetClass();
  if (!Bulka.Params.Validated) ParameterScreen.S.Working = BuiltInParameterSet(set_class);
  if (!from_file && Bulka.Run.ScriptRun) {
    // The screen's defaults go into the set first, so that fields the script leaves out keep the
    // values already shown.
    TakeScreenIntoSet();
    for (int field = 0; field < kSetFields; ++field) {
      // Script variables are numbered from 1 in the order of the set fields, so field 0 is
      // variable 1.
      const std::string value = BatchVariableText(field + 1);
      if (value.empty()) continue;
      ParameterScreen.S.Working[static_cast<std::size_t>(field)] = Cut(value, kSetFieldLength);
      ParameterScreen.S.FromScript[static_cast<std::size_t>(field)] = true;
    }
  }
  if (from_file) {
    Set loaded;
    // A missing or unreadable file still gives a full set, the built-in one of the class.
    ParameterScreen.S.Working = ReadSetFromFile(set_class - 5, loaded) ? loaded : BuiltInParameterSet(set_class);
  }
  ShowSetFields(from_file || Bulka.Run.ScriptRun);
  if (!from_file && !Bulka.Run.ScriptRun) ShowPackSizeHint();
}

// Fills the single-value items from the kind of presort and from the parameters of an earlier
// accepted screen. It must follow OpenParameterScreen, which empties the texts and protections,
// and precede the hints, which read weight, thickness and sack type from the screen.
void SetParameterDefaults() {
  Bulka.Params.SkipFiveDigit = false;
  SetItem(2, FormatReal(Bulka.Params.PieceWeight, 3));
  if (!Automation()) {
    // Item 4 has several meanings, and this caption tells the user which one holds.
    // ValidatePresortParameters reads the same item as the letter flag or as the wish to skip
    // 5-digit packs.
    SetCaption(3, SecondClass() ? "        Is this NEWS?" : "    Is this a Letter?");
  } else if (Bulka.Presort.PackageBased) {
    SetCaption(3, "  Skip 5-Digit Packs?");
  }
  Bulka.Params.ZipPlus4Counted = Automation();
  Bulka.Params.HighToLow = false;
  SetItem(8, "L");
  if (PackageOrTrayBased() || FirstClass()) {
    Bulka.Params.SackType = 1;
  } else if (Bulka.Presort.FlatSize) {
    Bulka.Params.SackType = 2;
  } else {
    Bulka.Params.SackType = SecondClass() ? 2 : 3;
  }
  SetItem(10, std::to_string(Bulka.Params.SackType));
  SetItem(6, FormatReal(Bulka.Params.Thickness, 3));
  // After a screen has been accepted its carrier-route choice stands; before that, the choice
  // depends on whether the list has a route field.
  if (!Bulka.Params.Validated) {
    Bulka.Params.CarrierRouteSortation = Bulka.Fields.Route != nullptr;
    if (SecondClass() && Bulka.Presort.PackageBased) Bulka.Params.CarrierRouteSortation = false;
    if (Bulka.Run.ScriptRun) {
      // The script's choice is read here, ahead of its other values, because it decides whether
      // the carrier-route limits are protected, and ShowSetFields does not fill protected items.
      const std::string docr = BatchVariableText(kSetDocr + 1);
      if (!docr.empty()) Bulka.Params.CarrierRouteSortation = FirstChar(docr) == 'Y';
    }
  }
  const std::string crs = Bulka.Params.CarrierRouteSortation ? "Y" : "N";
  if (PackageOrTrayBased()) {
    SetItem(12, crs);
    SetItem(14, Bulka.Params.CarrierRouteSortation && !SecondClass() ? "Y" : "N");
    // For package- and tray-based presorts item 14 follows from the carrier-route choice and the
    // class, so it cannot be edited.
    Protect(14, true);
    SetItem(4, "N");
  } else {
    SetItem(4, "N");
    Protect(4, Automation());
    SetItem(12, crs);
    SetItem(14, ThirdClass() ? "Y" : "N");
  }
  Protect(16, Bulka.Presort.TrayBased || Bulka.Presort.PackageBased || Bulka.Presort.FlatSize);
  Protect(18, Bulka.Presort.TrayBased);
  // The pack sizes come from the built-in set, are replaced for package-based and flat presorts,
  // and give way to the accepted values of an earlier screen.
  const Set built_in = BuiltInParameterSet(SetClass());
  std::string min_pack = built_in[kSetMinPack];
  std::string max_pack = built_in[kSetMaxPack];
  if (Bulka.Presort.PackageBased) {
    min_pack = "10";
    max_pack = "200";
  } else if (Bulka.Presort.FlatSize) {
    min_pack = SecondClass() ? "6" : "10";
    max_pack = "100";
  }
  if (Bulka.Params.Validated) {
    min_pack = std::to_string(Bulka.Params.MinPack);
    max_pack = std::to_string(Bulka.Params.MaxPack);
  }
  ParameterScreen.S.Text[16] = min_pack;
  ParameterScreen.S.Text[18] = max_pack;
  DrawItem(16);
  DrawItem(18);
  SetItem(kOrderItem, "1");
  SetItem(kOriginItem, IntToStrWidth(ListDirectory.DirHeader.OriginZip3, 3));
  ShowChoiceCaptions();
}

// --- the edit loop ---------------------------------------------------------------------------------
[[nodiscard]] bool ItemEditable(int item) {
  // The range test comes first, so item 0, the starting point of a search or a check without an
  // item, is refused before the array is read.
  return item >= 1 && item <= kScreenItems && !ParameterScreen.S.Protected[static_cast<std::size_t>(item)];
}

void ChoosePackOrder() {
  // The popup takes one string of cells, each 26 wide: the heading, then the choices. The padding
  // must equal the width handed to ChooseFromPopup.
  const std::string items = PadRight("Specify Order Within Pack", 26, ' ') + PadRight("Low Zip To High Zip", 26, ' ') +
                            PadRight("High Zip To Low Zip", 26, ' ');
  Windows.HelpTopicName = "PACK ORDER";
  // Choices count from 1 after the heading, so 2 preselects High Zip To Low Zip. A result other
  // than 1 or 2 keeps the value.
  const int choice = ChooseFromPopup(items, 26, FirstChar(ParameterScreen.S.Text[8]) == 'H' ? 2 : 1);
  if (choice == 1) SetItem(8, "L");
  if (choice == 2) SetItem(8, "H");
  ShowChoiceCaptions();
}

void ChooseSackType() {
  const std::string items =
      PadRight("Bag Type", 15, ' ') + PadRight("Trays", 15, ' ') + PadRight("No 2 (70 lbs)", 15, ' ') + PadRight("No 3 (45 lbs)", 15, ' ');
  Windows.HelpTopicName = "SACK TYPE";
  const int current = static_cast<int>(NumberOf(ParameterScreen.S.Text[10]));
  // The choice numbers double as the stored sack types 1 to 3. The clamp keeps the preselected
  // line inside the list whatever the field holds.
  const int choice = ChooseFromPopup(items, 15, std::clamp(current, 1, 3));
  if (choice != 0) SetItem(10, std::to_string(choice));
  ShowChoiceCaptions();
  // Trays are limited by thickness and sacks by weight, so another type calls for new limits.
  ShowPackSizeHint();
}

void ChooseOutputOrder() {
  std::string items = PadRight("Output Order", 26, ' ');
  // The cells must follow the order numbers 1 to 4, since the chosen line's number is stored as
  // the output order.
  for (int order = 1; order <= 4; ++order) items += PadRight(OutputOrderCaption(order), 26, ' ');
  Windows.HelpTopicName = "OUTPUT ORDER";
  const int current = static_cast<int>(NumberOf(ParameterScreen.S.Text[kOrderItem]));
  const int choice = ChooseFromPopup(items, 26, std::clamp(current, 1, 4));
  if (choice != 0) SetItem(kOrderItem, std::to_string(choice));
  ShowChoiceCaptions();
}

// After leaving an item: numbers reformatted, hints worked out again, the
// carrier-route limit fields freed or protected.
void LeaveItem(int item) {
  if (item == 2 || item == 6) {
    const double value = StrToReal(Trimmed(ParameterScreen.S.Text[static_cast<std::size_t>(item)]));
    // Rewritten with three decimals, so an entry of .5 is shown as 0.500 and the hints work from
    // the value the user sees.
    SetItem(item, FormatReal(value, 3));
    ShowPackSizeHint();
  } else if (item == 12) {
    // Set while editing, before the screen is accepted, since the protection of the carrier-route
    // limits has to change at once.
    Bulka.Params.CarrierRouteSortation = FirstChar(ParameterScreen.S.Text[12]) == 'Y';
    ProtectCarrierRouteLimits(!Bulka.Params.CarrierRouteSortation);
  } else if (item == 10) {
    ShowChoiceCaptions();
    ShowPackSizeHint();
  } else if (item == 8 || item == kOrderItem) {
    ShowChoiceCaptions();
  }
}

// The next editable item from `item` in the direction of the key.
[[nodiscard]] int StepItem(int item, std::uint8_t key) {
  int step = (key == kKeyUp || key == kKeyShiftTab || key == kKeyLeft) ? -1 : 1;
  int next = item;
  // Home searches forward from before the first item and End backward from behind the last, so
  // both pass over protected items at the ends.
  if (key == kKeyHome) {
    next = 0;
    step = 1;
  } else if (key == kKeyEnd) {
    next = kScreenItems + 1;
    step = -1;
  }
  // The number of tries is bounded, so the search ends even when no item can be edited. It wraps
  // at both ends: going down from item 38 leads to item 1.
  for (int tries = 0; tries <= kScreenItems + 1; ++tries) {
    next += step;
    if (next < 1) next = kScreenItems;
    if (next > kScreenItems) next = 1;
    DefinitionField* field = ParameterScreen.ScreenLoaded ? ScreenFieldAt(ParameterScreen.Screen, next) : nullptr;
    if (field != nullptr && IsInputField(*field) && ItemEditable(next)) return next;
  }
  // With nothing to edit the item stays the same. FirstEditableItem then gives 0, which the edit
  // loop handles as having no field.
  return item;
}

[[nodiscard]] int FirstEditableItem() { return StepItem(0, kKeyHome); }

void ShowEntryError(const ParameterCheck& check) {
  ShowMessage(check.Message, check.Text);
}

// --- the screen as a whole ---------------------------------------------------------------------------
void OpenParameterScreen() {
  // The fields of an earlier opening are released before the same header is filled again.
  FreeScreenFields(ParameterScreen.Screen, kParameterScreen);
  ParameterScreen.ScreenLoaded = OpenScreenWindow(ParameterScreen.Screen, kParameterScreen) == LoadScreenStatus::Loaded;
  ShowFunctionKeyBar(kParameterKeyBar);
  ParameterScreen.S.Text.fill({});
  ParameterScreen.S.Protected.fill(false);
  ParameterScreen.S.FromScript.fill(false);
  // Forgetting the last hints makes the next ShowPackSizeHint fill in the level limits, whose
  // texts have just been emptied.
  ParameterScreen.S.HintShown = false;
  ParameterScreen.S.LastPackHint = 0;
}

void CloseParameterScreen() {
  if (ParameterScreen.ScreenLoaded) CloseWindow(ParameterScreen.Screen);
  // Done even when the screen did not load, as the window is then the only thing there is not to
  // close.
  FreeScreenFields(ParameterScreen.Screen, kParameterScreen);
  ParameterScreen.ScreenLoaded = false;
}

// The checks get a plain copy of the texts and so do not depend on the screen being loaded.
[[nodiscard]] ParameterScreenValues ScreenValues() {
  ParameterScreenValues values;
  for (int item = 1; item <= kScreenItems; ++item) values.Text[static_cast<std::size_t>(item)] = ParameterScreen.S.Text[static_cast<std::size_t>(item)];
  return values;
}

// F2: the checks; true when the values became the run's parameters.
[[nodiscard]] bool AcceptScreen(int& item) {
  // Bulka.Params changes only if every check passes; after a refusal the run still has its
  // previous values.
  const ParameterCheck check = ValidatePresortParameters(ScreenValues(), Bulka.Params);
  if (check.Message != 0) {
    ShowEntryError(check);
    // The cursor moves to the refused item, unless that item is protected; then it stays where it
    // was.
    if (ItemEditable(check.Item)) item = check.Item;
    return false;
  }
  if (FirstClass() && !Bulka.Presort.FlatSize) {
    SetCaption(29, "City   ");
    SetCaption(32, "SCF ");
  }
  return true;
}

}  // namespace

// --- the parameter set records ----------------------------------------------------------------------

Set BuiltInParameterSet(int class_code) {
  // Classes other than 6 and 7 share the default case. All five levels get the same pair of
  // limits; for class 7 that is 125 and 400.
  Set set{};
  set[kSetWeight] = "1.000";
  set[kSetLetter] = "N";
  set[kSetThickness] = "0.03";
  set[kSetLowHi] = "L";
  set[kSetDocr] = "N";
  set[kSetMakeSmall] = "N";
  set[kSetOrder] = "1";
  set[kSetOrigin] = "N";
  std::string minimum, maximum;
  switch (class_code) {
    case 6:
      set[kSetSackType] = "1";
      set[kSetMinPack] = " 6";
      set[kSetMaxPack] = " 24";
      minimum = "  24";
      maximum = " 300";
      break;
    case 7:
      set[kSetSackType] = "2";
      set[kSetMinPack] = "10";
      set[kSetMaxPack] = "250";
      minimum = " 125";
      maximum = " 400";
      break;
    default:
      set[kSetSackType] = "T";
      set[kSetMinPack] = "10";
      set[kSetMaxPack] = "200";
      minimum = " 375";
      maximum = " 500";
      break;
  }
  for (int level = 1; level <= 5; ++level) {
    set[static_cast<std::size_t>(MinimumField(level))] = minimum;
    set[static_cast<std::size_t>(MaximumField(level))] = maximum;
  }
  return set;
}

// One field list of a parameter set for both directions.
constexpr auto MapParameterSet = [](const auto& io, Set& set) {
  for (std::size_t field = 0; field < kSetFields; ++field) {
    // Each field takes one byte more than its text length, hence the + 1 in the step. Changing the
    // order of the fields here would misread set files already saved.
    set[field] = io.Text(offsetof(ParameterSetPicture, Fields) + field * (kSetFieldLength + 1), kSetFieldLength,
                         set[field]);
  }
};

void EncodeParameterSet(const Set& set, Bytes out) {
  // Clears the whole record first, so that bytes no field covers are written as 0. The output must
  // have room for kParameterSetRecordSize bytes.
  std::fill_n(out.begin(), kParameterSetRecordSize, std::uint8_t{0});
  EncodeFields(set, out, MapParameterSet);
}

Set DecodeParameterSet(ConstBytes in) { return DecodeFields<Set>(in, MapParameterSet); }

std::string_view SackLevelCaption(int level) {
  const bool first_class_letters = FirstClass() && !Bulka.Presort.FlatSize;
  switch (level) {
    case 1: return "Carrier Rt";
    case 2: return "Mixed Rt";
    case 3: return "5 Digit";
    case 4: return first_class_letters ? "City   " : "3 Digit";
    default: return first_class_letters ? "SCF " : "State";
  }
}

// Checks run in a fixed order and the first refusal is returned with the item to correct. A result
// with message 0 means success. The classes and presort flags must be set beforehand, as the
// limits for weight and thickness depend on them.
ParameterCheck ValidatePresortParameters(const ParameterScreenValues& screen, PresortParameters& params) {
  auto text = [&](int item) { return Trimmed(screen.Text[static_cast<std::size_t>(item)]); };
  auto refuse = [](int message, std::string message_text, int item) {
    return ParameterCheck{message, std::move(message_text), item};
  };
  const double weight = StrToReal(text(2));
  if (weight <= 0.0) return refuse(kEntryErrorMessage, "Piece Weight Must Be Greater Than 0", 2);
  if (Bulka.Presort.ZipPlus4NonBarcoded && weight > 2.5) return refuse(kLimitMessage, "2.5 Oz for ZIP+4 Letters", 2);
  if (!Bulka.Presort.ZipPlus4NonBarcoded && Bulka.Presort.PackageBased && weight > 3.0) {
    return refuse(kLimitMessage, "3.0 Oz for Package-Based Sorts", 2);
  }
  if (!Bulka.Presort.PackageBased && FirstClass() && weight > 11.0)
    return refuse(kLimitMessage, "11.0 Oz for 1st Class Sorts", 2);
  if (!Bulka.Presort.PackageBased && ThirdClass() && weight > 16.0)
    return refuse(kLimitMessage, "16.0 Oz for 3rd Class Sorts", 2);
  const double thickness = StrToReal(text(6));
  if (thickness <= 0.0) return refuse(kEntryErrorMessage, "Piece Thickness Must Be Greater Than 0", 6);
  if (Bulka.Presort.PackageBased) {
    if (thickness > 0.25) return refuse(kLimitMessage, "0.25\" for Package-Based Sorts", 6);
    if (thickness < 0.007) return refuse(kLimitMessage, "Barcoded Flats must be > 0.007\"", 6);
  } else if (Bulka.Presort.FlatSize) {
    if (thickness > 0.75) return refuse(kLimitMessage, "0.75\" for Barcoded Flat Sorts", 6);
    if (thickness < 0.009) return refuse(kLimitMessage, "Barcoded Flats must be > 0.009\"", 6);
  }

  // Everything is gathered in a copy, which starts from the old parameters so that values without
  // a screen item carry over.
  PresortParameters p = params;
  p.PieceWeight = weight;
  p.Thickness = thickness;
  const bool field4 = FirstChar(text(4)) == 'Y';
  // The one answer in item 4 serves two parameters: skipping 5-digit packs in a package-based
  // presort, and the letter size when there is no automation.
  p.SkipFiveDigit = Bulka.Presort.PackageBased && field4;
  if (!Automation()) p.LetterSize = field4;
  p.HighToLow = FirstChar(text(8)) == 'H';
  p.SackType = static_cast<int>(NumberOf(text(10)));
  p.CarrierRouteSortation = FirstChar(text(12)) == 'Y';
  p.MakeSmall = FirstChar(text(14)) == 'Y' && !SecondClass();
  const long min_pack = NumberOf(text(16));
  const long max_pack = NumberOf(text(18));
  std::array<long, kSackLimitLevels + 1> minimum{}, maximum{};
  for (int level = 1; level <= 5; ++level) {
    minimum[static_cast<std::size_t>(level)] = NumberOf(text(MinimumItem(level)));
    maximum[static_cast<std::size_t>(level)] = NumberOf(text(MaximumItem(level)));
  }
  const long order = NumberOf(text(kOrderItem));
  if (order < 1 || order > 4) return refuse(kEntryErrorMessage, "Valid entries are 1,2,3 or 4", kOrderItem);
  if (min_pack < 1 || min_pack > 126) {
    return refuse(kEntryErrorMessage, "Minimum Pack Size Must Be Between 1-127", 16);
  }
  // The pack count of a sack portion is 16 bits, and a pack needs room for
  // more than its minimum.
  if (max_pack <= min_pack) {
    return refuse(kEntryErrorMessage, "Max Pack Size Must Be Greater Than " + std::to_string(min_pack), 18);
  }
  if (max_pack > kHighestLimit) {
    return refuse(kEntryErrorMessage, "Max Pack Size Must Be Less Than " + std::to_string(kHighestLimit + 1), 18);
  }
  for (int level = 1; level <= 5; ++level) {
    // Without carrier-route sortation the limits of levels 1 and 2 are protected, and the user
    // could not correct them, so they are not checked.
    if (level <= 2 && !p.CarrierRouteSortation) continue;
    const long low = minimum[static_cast<std::size_t>(level)];
    // A minimum of 0 for the 5-digit level is allowed and means that MakeAllPacks leaves out the
    // 5-digit pass.
    if (level == 3 && low == 0) {
      p.SkipFiveDigit = true;
    } else if (low < 1) {
      return refuse(kEntryErrorMessage, std::string(SackLevelCaption(level)) + " Min Must Be Greater Than 1",
                    MinimumItem(level));
    }
  }
  for (int level = 1; level <= 5; ++level) {
    if (level <= 2 && !p.CarrierRouteSortation) continue;
    const long low = minimum[static_cast<std::size_t>(level)];
    const long high = maximum[static_cast<std::size_t>(level)];
    const std::string caption(SackLevelCaption(level));
    // A sack needs room for one more smallest pack above its minimum: with a minimum of 125 and
    // packs of at least 10, the maximum must be 135 or more.
    if (high < low + min_pack) {
      return refuse(kEntryErrorMessage, caption + " Max Must Be Greater Than " + std::to_string(low + min_pack),
                    MaximumItem(level));
    }
    // Keeps the maximum within 255 of the smallest packs. With a minimum pack of 3 the highest
    // limit accepted is 765.
    if (min_pack < 4 && high > min_pack * 255) {
      return refuse(kEntryErrorMessage, caption + " Max Must Be Less Than " + std::to_string(min_pack * 255 + 1),
                    MaximumItem(level));
    }
    // A sack's piece count is 16 bits.
    if (high > kHighestLimit) {
      return refuse(kEntryErrorMessage, caption + " Max Must Be Less Than " + std::to_string(kHighestLimit + 1),
                    MaximumItem(level));
    }
  }
  p.MinPack = static_cast<int>(min_pack);
  p.MaxPack = static_cast<int>(max_pack);
  for (int level = 1; level <= 5; ++level) {
    p.SackMinimum[static_cast<std::size_t>(level)] = static_cast<int>(minimum[static_cast<std::size_t>(level)]);
    p.SackMaximum[static_cast<std::size_t>(level)] = static_cast<int>(maximum[static_cast<std::size_t>(level)]);
  }
  // Level 6 has no fields on the screen: its minimum is fixed at 10 and its maximum is that of the
  // 5-digit level. MakeAllPacks sets it the same way after dropping automation.
  p.SackMinimum[6] = 10;
  p.SackMaximum[6] = p.SackMaximum[3];
  p.OutputOrder = static_cast<int>(order);
  // Held to three digits, since the origin is a ZIP prefix and the SCF lookup that follows uses
  // it.
  p.OriginPrefix = static_cast<int>(std::clamp(NumberOf(text(kOriginItem)), 0L, 999L));
  p.OriginScf = PrefixEntry(Bulka.Tables.Scf, p.OriginPrefix);
  // From now on SetParameterDefaults offers these pack sizes and this carrier-route choice again
  // instead of the built-in ones.
  p.Validated = true;
  params = p;
  return {};
}

void ResetPresortParameters() {
  Bulka.Params = PresortParameters{};
  Bulka.Params.PieceWeight = 1.0;
  Bulka.Params.Thickness = 0.03;
  Bulka.Params.MinPack = 0;
  Bulka.Params.Validated = false;
  // Also clears ScriptCheckFailed, so the next script run again tries its values without waiting
  // for keys. The loaded screen definition is left alone.
  ParameterScreen.S = ScreenState{};
}

// Turns the run into one without automation. It is called before the screen is filled when the
// layout has no ZIP+4, and by MakeAllPacks when too few pieces or too small a ZIP+4 share remain.
void DropAutomation() {
  // Must be worked out before FlatSize is cleared on the next line, or flats would be taken for
  // letters.
  Bulka.Params.LetterSize = !SecondClass() && !Bulka.Presort.FlatSize;
  Bulka.Presort.FlatSize = false;
  Bulka.Presort.TrayBased = false;
  Bulka.Presort.PackageBased = false;
  Bulka.Presort.TwoTier = false;
  Bulka.Presort.ZipPlus4NonBarcoded = false;
  Bulka.Params.SkipFiveDigit = false;
}

// Words count from 1, and runs of blanks shrink to one: replacing word 2 of "A  B C" by "X" gives
// "A X C". If n is beyond the last word, no word is replaced.
std::string ReplaceWordInList(std::string_view list, int n, std::string_view word) {
  std::string result;
  int index = 0;
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t start = list.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    // After the last word find gives npos, the largest value, so the minimum picks the end of the
    // list.
    const std::size_t end = std::min(list.find(' ', start), list.size());
    ++index;
    if (!result.empty()) result += ' ';
    result += index == n ? std::string(word) : std::string(list.substr(start, end - start));
    at = end;
  }
  return result;
}

// Word n of both lists belongs to set field n - 1, which is how LoadParameterSet reads the
// variables back. Names may be replaced but not removed, or the later variables would move to
// other fields.
void SetPresortBatchVariables() {
  std::string names(kPresortVariableNames);
  std::string defaults(kPresortVariableDefaults);
  if (Automation()) {
    names = ReplaceWordInList(names, 2, "SKIP5");
    for (int n : {5, 7, 8}) names = ReplaceWordInList(names, n, "NULL");
    char origin[8];
    // Always three digits, so origin 7 becomes "007"; the clamp also keeps the text within the
    // buffer.
    std::snprintf(origin, sizeof origin, "%03d", std::clamp<int>(ListDirectory.DirHeader.OriginZip3, 0, 999));
    defaults = ReplaceWordInList(defaults, 21, origin);
    defaults = ReplaceWordInList(defaults, 5, "1");
  }
  BatchProgramSetup setup;
  setup.VariableNames = names;
  setup.VariableDefaults = defaults;
  InitBatchUnit(setup);
}

// Runs the parameter screen from opening to closing. It ends either with accepted values in
// Bulka.Params or with Bulka.Run.Cancelled set.
void EditPresortParameters() {
  Bulka.Params.SackMinimum.fill(0);
  Bulka.Params.SackMaximum.fill(0);
  OpenParameterScreen();
  // Has to come before the defaults, because captions, protections and sack type depend on whether
  // automation is on.
  if (!Bulka.Run.LayoutHasZipPlus4 && Automation()) {
    DropAutomation();
  }
  SetParameterDefaults();
  if (!Bulka.Params.CarrierRouteSortation) ProtectCarrierRouteLimits(true);
  ShowPackSizeHint();
  if (Bulka.Run.ScriptRun) {
    LoadParameterSet(false);
    // The limits are worked out again from the script's weight and thickness; those the script
    // gave itself are marked in FromScript and stay.
    ShowPackSizeHint();
  }
  ShowChoiceCaptions();

  // The flag is shared with other record entry, so its earlier value is put back when the loop
  // ends.
  const bool saved_extra_keys = RecordEntry.EditExtraKeys;
  RecordEntry.EditExtraKeys = true;
  int item = FirstEditableItem();
  for (;;) {
    // Starting from F2 lets a script run go straight to the checks without reading a key.
    std::uint8_t key = kKeyF2;
    if (!Bulka.Run.ScriptRun || ParameterScreen.S.ScriptCheckFailed) {
      DefinitionField* field = ParameterScreen.ScreenLoaded ? ScreenFieldAt(ParameterScreen.Screen, item) : nullptr;
      if (field == nullptr || !IsInputField(*field)) {
        // No screen to edit on: the keys alone decide.
        WaitForKey();
        // Ordinary keys become 0, which counts as Down at the end of the loop; only extended codes
        // can reach the function-key branches.
        key = Keyboard.KeyEvent.Extended ? Keyboard.KeyEvent.code : 0;
      } else {
        field->Text = ParameterScreen.S.Text[static_cast<std::size_t>(item)];
        key = EditField(*field, false);
        ParameterScreen.S.Text[static_cast<std::size_t>(item)] = field->Text;
        DrawItem(item);
      }
    }
    if (key == kKeyF1) {
      ShowContextHelp();
      continue;
    }
    if (key == kKeyF2) {
      // The item being edited is left first, so that its number is reformatted and the hints and
      // protections are up to date when the checks read the screen.
      LeaveItem(item);
      if (AcceptScreen(item)) break;
      // In a script run this hands the screen to the user, who can correct the refused value.
      // Without it the loop would repeat the same failing check forever.
      ParameterScreen.S.ScriptCheckFailed = true;
      continue;
    }
    if (key == kKeyF8) {
      LoadParameterSet(true);
      continue;
    }
    if (key == kKeyF9) {
      TakeScreenIntoSet();
      SaveSetToFile(SetClass() - 5, ParameterScreen.S.Working);
      continue;
    }
    if (key == kKeyF10) {
      if (ShowMessage(kLeaveMessage, "The Presort") == 'Y') {
        Bulka.Run.Cancelled = true;
        break;
      }
      continue;
    }
    // Return opens the choice list on the three items that have one and then moves on like any
    // other key, whatever was chosen.
    if (key == kKeyReturn && (item == 8 || item == 10 || item == kOrderItem)) {
      if (item == 8) ChoosePackOrder();
      if (item == 10) ChooseSackType();
      if (item == kOrderItem) ChooseOutputOrder();
    }
    LeaveItem(item);
    item = StepItem(item, key == 0 ? std::uint8_t{kKeyDown} : key);
  }
  RecordEntry.EditExtraKeys = saved_extra_keys;
  CloseParameterScreen();
}

void ResetParameterScreen() {
  // The fields are released before the header that refers to them is replaced.
  FreeScreenFields(ParameterScreen.Screen, kParameterScreen);
  ParameterScreen = ParameterScreenState{};
}

}  // namespace presort
