// The fields the mailing functions need, found once per layout: ZIP code,
// carrier route, state, city, delivery address (and the first of two
// address lines), in-county and split flags, delivery point code; and their
// values in the forms labels and the presort use.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/screen/definitions.h"

// The county ZIP list of the label program (QV-CNTY.TBL): entries of a
// 3-digit prefix, a 4-digit ZIP start or a 5-digit ZIP, within the lowest
// and highest ZIP of the county.
inline constexpr std::size_t kCountyZipEntries = 464;
struct CountyZipList {
  std::int32_t Count = 0;
  std::array<std::int32_t, kCountyZipEntries> Entries{};
  std::int32_t Lowest = 99999;
  std::int32_t Highest = 0;
};

// The unit's state: the postal field references of the program (empty at
// start-up; they point into the ring LocatePostalFields walked) and the
// county ZIP list the label program loads.
struct PostalFieldsState {
  DefinitionField* ZipField = nullptr;
  DefinitionField* CarrierRouteField = nullptr;
  DefinitionField* StateField = nullptr;
  DefinitionField* InCountyField = nullptr;
  DefinitionField* SplitFlagField = nullptr;
  DefinitionField* CityField = nullptr;
  DefinitionField* DeliveryAddressField = nullptr;
  DefinitionField* FirstAddressLine = nullptr;  // the first of two address lines
  bool AddressLinesSameLength = false;
  DefinitionField* DeliveryPointField = nullptr;
  CountyZipList CountyZips;
};
inline PostalFieldsState PostalFields;

// Unit start: no field references, an empty county list.
void ResetPostalFields();

// Walks the layout's fields once and keeps the first field of each kind;
// a second delivery address field makes the first one the first address
// line (its type becomes FirstAddressLineField in memory). Kinds still
// missing are searched with FindFieldByKind, the delivery point code always.
// The county list is kept.
void LocatePostalFields(DefinitionHeader& layout);
// Walks the ring from `start`, turning every ZipPlus4Field it passes into a
// ZipCodeField in memory, and returns the first field of the kind; when
// that fails, the active layout's ring is searched the same way, and for
// kind 18 found there the next field of kind 18 is taken. Null when none.
[[nodiscard]] DefinitionField* FindFieldByKind(DefinitionField* start, std::uint8_t kind);

// The ZIP field's text with its display mask, first n characters.
[[nodiscard]] std::string ZipCodeText(int n);
// The carrier route as labels show it: "** CR001" for 001, "** C001" for
// C001, empty for no route.
[[nodiscard]] std::string CarrierRouteText();
// The text form of a route (at most 14 characters), without the record.
[[nodiscard]] std::string FormatCarrierRoute(std::string route);

// True when the 5-digit ZIP lies within the list's range and matches an
// entry (below 1000 by its first three digits, below 10000 by its first
// four, else whole).
[[nodiscard]] bool ZipInCountyList(const CountyZipList& list, long zip);

// "Y" or "N" (or the in-county field's first letter, upper case): whether
// the current record is in-county.
[[nodiscard]] char GetRecordCodeFlag();
// True when the layout has no split flag field, or the record's flag is "Y".
[[nodiscard]] bool IsFlagFieldYes();
