// The address label of the label run tests and the label benchmark: layout
// fields of a list on its record screen, record texts, and the address
// lines of a label placed on the grid as the editor places them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/output/labeldef.h"
#include "common/screen/definitions.h"
#include "tests/common/listdata/layout_fixtures.h"

// Field widths of the address lines.
inline constexpr int kCompanyFieldLength = 25;
inline constexpr int kStreetFieldLength = 30;
inline constexpr int kCityFieldLength = 18;
inline constexpr int kStateFieldLength = 2;
inline constexpr int kZipFieldLength = 10;

// The text at record position `at` (from 1), blank-padded to `length`.
template <typename Record>
void PutRecordField(Record& record, int at, int length, std::string_view text) {
  for (int k = 0; k < length; ++k) {
    record[static_cast<std::size_t>(at - 1 + k)] =
        static_cast<std::uint8_t>(k < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(k)] : ' ');
  }
}

// A caption and an input field at the end of the record screen; the input
// field's ring position (the label grid's code for it) is returned.
inline int AddLayoutField(const std::string& caption, FieldType type, int at, int length) {
  AppendScreenField(Screens.RecordScreen, Label(caption));
  AppendScreenField(Screens.RecordScreen, InputField(type, at, length));
  return ScreenFieldCount(Screens.RecordScreen);
}

// The list C:APEOPLE as the active list, its data file not yet open and
// its record screen empty.
inline void UsePeopleList(int record_length) {
  ListDirectory.CurrentEntry = ListEntry{};
  ListDirectory.CurrentEntry.DataDrive = 'C';
  ListDirectory.CurrentEntry.GroupChar = 'A';
  ListDirectory.CurrentEntry.ListName.Set("PEOPLE");
  ListDirectory.CurrentEntry.Description.Set("Sample People");
  ListDirectory.CurrentEntry.RecordLength = static_cast<std::int16_t>(record_length);
  ListDirectory.ListDataFileName = "C:APEOPLE";
  ListDirectory.ListDataExtension = ".DAT";
  ListDirectory.ListBasePath = "C:APEOPLE";
  ListDatabase.ListDataFile = DataFile{};
  Screens.RecordScreen = DefinitionHeader{};
}

// Ring positions of the address fields.
struct AddressFields {
  int company = 0;
  int street = 0;
  int city = 0;
  int state = 0;
  int zip = 0;
};

// Lines 2 to 4 of the label: company, street, and "city, ST zip".
inline void PlaceAddressLines(LabelEditState& edit, const AddressFields& f) {
  LockFieldIntoGrid(edit, f.company, kCompanyFieldLength, {1, 2});
  LockFieldIntoGrid(edit, f.street, kStreetFieldLength, {1, 3});
  LockFieldIntoGrid(edit, f.city, kCityFieldLength, {1, 4});
  (void)TypeConstantCharacter(edit, {kCityFieldLength + 1, 4}, ',');
  LockFieldIntoGrid(edit, f.state, kStateFieldLength, {kCityFieldLength + 3, 4});
  LockFieldIntoGrid(edit, f.zip, kZipFieldLength, {kCityFieldLength + 6, 4});
}

// Saves the grid as a new format of QV86.LAB and loads it as the label of
// the run (ActiveLabelHeader, labelrun.h); false when either failed.
inline bool SaveAndLoadLabel(LabelEditState& edit, DefinitionHeader& active) {
  DefinitionHeader header;
  int record = -1;
  if (StoreLabelFormat(edit, header, Screens.RecordScreen, record, true) != 0) return false;
  return LoadLabelFormat(active, record);
}
