// A list's layout seen from the list chooser: the layout description
// printout (choice 5) and the editing of its fields' types and input masks
// ("Change Datatype(s) or Masktype").
#pragma once

#include <string>
#include <vector>

#include "common/listdata/directory.h"
#include "common/screen/definitions.h"

namespace ovmain {

// The layout description's two title lines and its body, for a page
// `width` characters wide: the input fields with their places, lengths and
// types (variable letters and formulas for a layout with calculated
// fields), the record length, the index segments of `list` and the lists
// that use the layout.
[[nodiscard]] std::vector<std::string> LayoutDescriptionTitles(const DefinitionHeader& layout, const ListEntry& list);
[[nodiscard]] std::vector<std::string> LayoutDescriptionLines(const DefinitionHeader& layout, const ListEntry& list,
                                                              const std::vector<ListEntry>& users, int width);
// Prints the description on the default output slot.
void PrintLayoutDescription(const DefinitionHeader& layout, const ListEntry& list, const std::vector<ListEntry>& users);

// The layout as an empty record screen in the window "Field Values": the
// operator walks its input fields, changes a field's type (screen 1, the
// generated fields and the ZIP+4 types) or its mask, and saves the layout
// back to record `record` of QV86.LAY / QV86FLD.LAY with F2.
void ChangeFieldTypes(DefinitionHeader& layout, int record);
// The "Mask Types" window of masks 1 to 14: the mask number picked, 0 for
// an empty entry, -1 for F10.
[[nodiscard]] int PickMask();
// The type, length, mask and place of the field in a window of 40 columns
// at column 5, row 15 (row 5 for a field below row 12), opened in `info`
// for the caller to close.
void ShowFieldInfo(const DefinitionHeader& layout, const DefinitionField& field, DefinitionHeader& info);
// The type a choice of screen 1 stands for (its entries 1 to 16 are the
// types 1 to 11 and 13 to 17); 0 for the entries that open a list.
[[nodiscard]] int TypeOfScreenOneEntry(int entry);

}  // namespace ovmain
