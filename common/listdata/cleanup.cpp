/*
 * Holds the clean-up settings in the shared Cleanup object and applies them to the text of record
 * fields. Settings come from the defaults, the dialog or batch variables, and each of these routes
 * ends in SettleCleanupOptions, which makes them consistent. CleanRecordFields then passes each
 * input field through CleanFieldText and stores the result. Neither of the two looks at
 * Cleanup.Wanted, so testing it is up to the caller.
 */
#include "common/listdata/cleanup.h"

#include <algorithm>

#include "common/listdata/batch.h"
#include "common/listdata/fields.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/recordentry.h"
#include "common/screen/keys.h"
#include "common/screen/runstate.h"
#include "common/screen/windows.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"

namespace {

// Types whose text keeps its case: codes, not words.
bool KeepsCase(FieldType type) {
  // Proper case would turn a state code such as "NY" into "Ny". A type not listed here is treated
  // as words.
  switch (type) {
    case FieldType::StateField:
    case FieldType::ZipCodeField:
    case FieldType::ZipPlus4Field:
    case FieldType::CarrierRouteField:
    case FieldType::FootnoteField:
    case FieldType::AddressRecordTypeField:
      return true;
    default:
      return false;
  }
}

// Types whose leading zeros are part of the value.
bool KeepsLeadingZeros(FieldType type) {
  // Without this a ZIP code "02134" would come out as "2134".
  switch (type) {
    case FieldType::ZipCodeField:
    case FieldType::ZipPlus4Field:
    case FieldType::DateField:
    case FieldType::DigitsField:
    case FieldType::CarrierRouteField:
    case FieldType::DeliveryPointCodeField:
      return true;
    default:
      return false;
  }
}

}  // namespace

void ResetCleanupOptions() {
  // STRIP_CTRL and STRIP_HI are on by default, so the summary switch is on after a reset, unlike
  // at program start.
  Cleanup = CleanupOptions{};
  SettleCleanupOptions();
}

void SettleCleanupOptions() {
  if (Cleanup.UpperCase) Cleanup.MixedCase = false;
  if (Cleanup.Filter.size() > kCleanupFilterLength) Cleanup.Filter.resize(kCleanupFilterLength);
  Cleanup.Wanted = Cleanup.StripSpace || Cleanup.StripLead || Cleanup.UpperCase || Cleanup.MixedCase ||
                   Cleanup.StripCtrl || Cleanup.StripHi || Cleanup.StripLead0 || !Cleanup.Filter.empty();
}

std::string CleanFieldText(std::string text, std::uint8_t field_type) {
  const FieldType type = FieldTypeFromCode(field_type);
  // Clearing bit 7 can produce a control character (0x8D becomes 0x0D), so it has to come before
  // the controls are removed.
  if (Cleanup.StripHi) StripHighBits(text);
  if (Cleanup.StripCtrl) RemoveControls(text);
  if (!Cleanup.Filter.empty()) {
    const std::string_view filter = Cleanup.Filter;
    const auto filtered = [filter](char c) { return filter.find(c) != std::string_view::npos; };
    // With "-" in the filter, "A-B" becomes "A B" here and "AB" otherwise. Blanks made here are
    // still seen by the two blank filters below.
    if (Cleanup.WithSpace) {
      std::replace_if(text.begin(), text.end(), filtered, ' ');
    } else {
      std::erase_if(text, filtered);
    }
  }
  if (Cleanup.StripLead) TrimLeft(text);
  if (Cleanup.StripSpace) text = NormalizeSpaces(text, 1);
  if (Cleanup.UpperCase) text = UpperCase(text);
  // The exemption by type covers proper case only; UPPERCASE changes every type.
  if (Cleanup.MixedCase && !KeepsCase(type)) ProperCase(text, false);
  if (Cleanup.StripLead0 && !KeepsLeadingZeros(type)) text = TrimChar(text, 'L', '0');
  return text;
}

namespace {

// The switches in their screen 37 fields; the filter is field 10.
struct CleanupSwitch {
  int Field;
  bool CleanupOptions::*Option;
};
// Both directions of the screen exchange loop over this table, so a switch added here is shown and
// read back alike.
constexpr CleanupSwitch kCleanupSwitches[] = {
    {2, &CleanupOptions::StripSpace}, {4, &CleanupOptions::StripLead},  {6, &CleanupOptions::UpperCase},
    {8, &CleanupOptions::MixedCase},  {12, &CleanupOptions::WithSpace}, {14, &CleanupOptions::StripCtrl},
    {16, &CleanupOptions::StripHi},   {18, &CleanupOptions::StripLead0},
};
constexpr int kFilterField = 10;
constexpr int kCleanupScreen = 37;

}  // namespace

void CleanupOptionsToScreen(DefinitionHeader& screen) {
  for (const CleanupSwitch& option : kCleanupSwitches) {
    SetScreenFieldText(screen, option.Field, Cleanup.*option.Option ? "Y" : "N", 0, false);
  }
  SetScreenFieldText(screen, kFilterField, Cleanup.Filter, 0, false);
}

void CleanupOptionsFromScreen(const DefinitionHeader& screen) {
  for (const CleanupSwitch& option : kCleanupSwitches) {
    const std::string text = ScreenFieldText(screen, option.Field);
    // Only the first character counts, in either case; an empty field means off.
    Cleanup.*option.Option = !text.empty() && UpCaseChar(text[0]) == 'Y';
  }
  Cleanup.Filter = ScreenFieldText(screen, kFilterField);
  // Blanks at the end are dropped, so a filter of blanks alone counts as no filter.
  TrimRight(Cleanup.Filter);
  SettleCleanupOptions();
}

void EditCleanupOptions() {
  if (RunFlags.BatchRunActive) {
    SettleCleanupOptions();
    return;
  }
  DefinitionHeader screen;
  (void)OpenScreenWindow(screen, -kCleanupScreen);
  CleanupOptionsToScreen(screen);
  WalkFieldRing(screen.FieldRing, [](DefinitionField* node) {
    if (IsInputField(*node)) DrawRecordField(*node);
    return false;
  });
  // Any key other than F2 leaves the typed text in the screen's fields, and Cleanup keeps its
  // options.
  if (EditScreenFields(screen, ScreenFieldAt(screen, 2)) == kKeyF2) CleanupOptionsFromScreen(screen);
  // Needed for the way out without F2: with the default options still standing, this alone turns
  // Wanted on.
  SettleCleanupOptions();
  CloseWindow(screen);
  FreeScreenFields(screen, 0);
}

void CleanRecordFields(DefinitionHeader& layout) {
  WalkFieldRing(layout.FieldRing, [](DefinitionField* node) {
    if (node->Kind == kInputItem) {
      const bool lookup = node->FieldType == FieldTypeCode(FieldType::LookUpField);
      // PutFieldText is handed only the node, so the cleaned text must be in node->Text before the
      // call.
      node->Text = CleanFieldText(GetFieldText(node, false, lookup, false), node->FieldType);
      PutFieldText(*node);
    }
    return false;
  });
}

void TakeBatchCleanupOptions(int first_variable) {
  // With first_variable 20, FILTER is read from variable 24 and STRIP_LEAD0 from 28. All nine
  // options are overwritten, so no default survives.
  const int n = first_variable;
  Cleanup.StripSpace = BatchVariableIsYes(n);
  Cleanup.StripLead = BatchVariableIsYes(n + 1);
  Cleanup.UpperCase = BatchVariableIsYes(n + 2);
  Cleanup.MixedCase = BatchVariableIsYes(n + 3);
  Cleanup.Filter = BatchVariableText(n + 4);
  Cleanup.WithSpace = BatchVariableIsYes(n + 5);
  Cleanup.StripCtrl = BatchVariableIsYes(n + 6);
  Cleanup.StripHi = BatchVariableIsYes(n + 7);
  Cleanup.StripLead0 = BatchVariableIsYes(n + 8);
  SettleCleanupOptions();
}
