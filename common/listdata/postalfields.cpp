/*
 * Finds the fields of a layout that hold postal data, keeps pointers to them in the shared
 * PostalFields state, and turns them into ZIP text, route text and in-county and split answers.
 * LocatePostalFields must run before the text and flag functions, which only read the stored
 * pointers and do not search. The pointers refer to nodes of the layout rings, so they are usable
 * only while those nodes exist. Locating also rewrites some field types in the rings it walks.
 */
#include "common/listdata/postalfields.h"

#include <algorithm>

#include "common/listdata/fields.h"
#include "common/listdata/fieldtext.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"

namespace {

constexpr std::uint8_t Code(FieldType type) { return FieldTypeCode(type); }

// The search of FindFieldByKind over one ring.
DefinitionField* FindInRing(DefinitionField* start, std::uint8_t kind) {
  return WalkFieldRing(start, [kind](DefinitionField* node) {
    // Retyping comes before the comparison, so a search for the ZIP code kind also stops at a
    // ZIP+4 field.
    if (node->FieldType == Code(FieldType::ZipPlus4Field)) node->FieldType = Code(FieldType::ZipCodeField);
    return node->Kind == kInputItem && node->FieldType == kind;
  });
}

}  // namespace

DefinitionField* FindFieldByKind(DefinitionField* start, std::uint8_t kind) {
  if (DefinitionField* found = FindInRing(start, kind)) return found;
  DefinitionField* found = FindInRing(ActiveLayout().FieldRing, kind);
  if (found != nullptr && kind == Code(FieldType::DeliveryAddressField) && found->Next != nullptr) {
    // The active layout's first address field may be the first of two lines.
    if (DefinitionField* next = FindInRing(found->Next, kind)) found = next;
  }
  return found;
}

// Unlike LocatePostalFields, this drops the county list too.
void ResetPostalFields() { PostalFields = PostalFieldsState{}; }

void LocatePostalFields(DefinitionHeader& layout) {
  PostalFieldsState& set = PostalFields;
  // The new state is built in full, with the county list copied in, before it replaces the old
  // one.
  set = PostalFieldsState{.CountyZips = set.CountyZips};
  WalkFieldRing(layout.FieldRing, [&set](DefinitionField* node) {
    if (node->Kind != kInputItem) return false;
    switch (FieldTypeFromCode(node->FieldType)) {
      case FieldType::StateField:
        if (set.StateField == nullptr) set.StateField = node;
        break;
      case FieldType::ZipCodeField:
      case FieldType::ZipPlus4Field:
        if (set.ZipField == nullptr) set.ZipField = node;
        break;
      case FieldType::CarrierRouteField:
        if (set.CarrierRouteField == nullptr) set.CarrierRouteField = node;
        break;
      case FieldType::InCountyField:
        if (set.InCountyField == nullptr) set.InCountyField = node;
        break;
      case FieldType::SplitFlagField:
        if (set.SplitFlagField == nullptr) set.SplitFlagField = node;
        break;
      case FieldType::CityField:
        if (set.CityField == nullptr) set.CityField = node;
        break;
      case FieldType::DeliveryAddressField:
        // With address fields A, B and C, A is stored first; B then moves A to FirstAddressLine
        // and takes its place; C changes nothing.
        if (set.DeliveryAddressField == nullptr) {
          set.DeliveryAddressField = node;
        } else if (set.FirstAddressLine == nullptr) {
          set.FirstAddressLine = set.DeliveryAddressField;
          set.FirstAddressLine->FieldType = Code(FieldType::FirstAddressLineField);
          set.AddressLinesSameLength = set.FirstAddressLine->Length == node->Length;
          set.DeliveryAddressField = node;
        }
        break;
      default:
        break;
    }
    // Returning false for each node keeps the walk going, so a second address line is still seen.
    return false;
  });
  DefinitionField* start = layout.FieldRing;
  // These searches can fall back to the active layout, so a stored pointer may belong to another
  // ring than the one passed in. CityField and FirstAddressLine come from the walk alone.
  if (set.CarrierRouteField == nullptr) set.CarrierRouteField = FindFieldByKind(start, Code(FieldType::CarrierRouteField));
  if (set.ZipField == nullptr) set.ZipField = FindFieldByKind(start, Code(FieldType::ZipCodeField));
  if (set.StateField == nullptr) set.StateField = FindFieldByKind(start, Code(FieldType::StateField));
  if (set.InCountyField == nullptr) set.InCountyField = FindFieldByKind(start, Code(FieldType::InCountyField));
  if (set.SplitFlagField == nullptr) set.SplitFlagField = FindFieldByKind(start, Code(FieldType::SplitFlagField));
  if (set.DeliveryAddressField == nullptr) {
    set.DeliveryAddressField = FindFieldByKind(start, Code(FieldType::DeliveryAddressField));
  }
  set.DeliveryPointField = FindFieldByKind(start, Code(FieldType::DeliveryPointCodeField));
}

void ZipCodeTextInto(int n, std::string& text) {
  text.clear();
  DefinitionField* zip = PostalFields.ZipField;
  if (zip == nullptr) return;
  GetFieldTextInto(zip, false, false, false, text);
  InsertDisplayMask(*zip, text);
  // The cut follows the mask, so mask characters count towards n; a negative n leaves the text
  // whole.
  if (n >= 0 && text.size() > static_cast<std::size_t>(n)) text.resize(static_cast<std::size_t>(n));
}

std::string ZipCodeText(int n) {
  std::string text;
  ZipCodeTextInto(n, text);
  return text;
}

std::string FormatCarrierRoute(std::string route) {
  constexpr std::size_t kRouteLength = 14;
  // The limit applies before the prefixes, so the result can reach 19 characters: 14, plus "CR",
  // plus "** ".
  if (route.size() > kRouteLength) route.resize(kRouteLength);
  if (route.empty()) return route;
  if (route[0] >= '0' && route[0] <= '9') route = "CR" + route;
  return "** " + route;
}

std::string CarrierRouteText() {
  return FormatCarrierRoute(GetFieldText(PostalFields.CarrierRouteField, false, false, false));
}

bool ZipInCountyList(const CountyZipList& list, long zip) {
  // A list still at its defaults (99999 to 0) rejects every ZIP here.
  if (zip < list.Lowest || zip > list.Highest) return false;
  const int count = std::clamp<int>(list.Count, 0, static_cast<int>(kCountyZipEntries));
  for (int i = 0; i < count; ++i) {
    const long entry = list.Entries[static_cast<std::size_t>(i)];
    // The entry's size decides how much of the ZIP is compared: 60614 matches entry 606 through
    // 60614 / 100, and 6061 through 60614 / 10.
    const long part = entry < 1000 ? zip / 100 : entry < 10000 ? zip / 10 : zip;
    if (part == entry) return true;
  }
  return false;
}

char GetRecordCodeFlag() {
  // An in-county field outranks the county list even when its text is empty, which gives a blank.
  if (PostalFields.InCountyField != nullptr) {
    const std::string text = GetFieldText(PostalFields.InCountyField, false, false, false);
    return text.empty() ? ' ' : UpCaseChar(text[0]);
  }
  return ZipInCountyList(PostalFields.CountyZips, StrToLong(ZipCodeText(5))) ? 'Y' : 'N';
}

bool IsFlagFieldYes() {
  if (PostalFields.SplitFlagField == nullptr) return true;
  const std::string text = GetFieldText(PostalFields.SplitFlagField, true, false, false);
  return !text.empty() && UpCaseChar(text[0]) == 'Y';
}
