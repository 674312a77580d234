// The list both list benchmarks build: six fields of names and addresses
// behind the 10-byte record header, indexed by last name, ZIP and first
// name, described as a layout ring the way the list programs hold it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/listdata/directory.h"
#include "common/screen/definitions.h"

namespace bench {

// Record layout: the 10-byte record header, then the fields at their
// positions (from 1).
struct LayoutField {
  const char* name;
  int position;
  int length;
};
inline constexpr std::array<LayoutField, 6> kFields = {{{"first", 11, 15},
                                                        {"last", 26, 20},
                                                        {"street", 46, 30},
                                                        {"city", 76, 20},
                                                        {"state", 96, 2},
                                                        {"zip", 98, 5}}};
inline constexpr int kRecordLength = 102;
// Indexes: last name, ZIP, first name (layout field numbers from 1).
inline constexpr std::array<int, 3> kIndexFields = {2, 6, 1};

inline void DescribeList() {
  FreeScreenFields(Screens.RecordScreen, 0);
  for (const LayoutField& f : kFields) {
    DefinitionField label;
    label.Kind = kTextItem;
    label.Text = f.name;
    AppendScreenField(Screens.RecordScreen, label);
    DefinitionField input;
    input.Kind = kInputItem;
    input.FieldType = 1;
    input.Length = static_cast<std::uint8_t>(f.length);
    input.RecordOffset = static_cast<std::int16_t>(f.position);
    AppendScreenField(Screens.RecordScreen, input);
  }
  ListDirectory.CurrentEntry = ListEntry{};
  ListDirectory.CurrentEntry.RecordLength = kRecordLength;
  for (std::size_t k = 0; k < kIndexFields.size(); ++k) {
    const LayoutField& f = kFields[static_cast<std::size_t>(kIndexFields[k] - 1)];
    ListDirectory.CurrentEntry.IndexDefinitions[k][0] =
        IndexSegment{static_cast<std::int16_t>(kIndexFields[k]), static_cast<std::uint8_t>(f.length), 0};
  }
  ListDirectory.ListBasePath = "C:BENCHLST";
}

}  // namespace bench
