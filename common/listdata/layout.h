// List layouts: definitions in QV86.LAY / QV86FLD.LAY, a DefinitionHeader
// and a ring of DefinitionField records, each input field (Kind 2) preceded
// by its prompt label. The layout builder outside the suite makes them; the
// suite reads them, and OV-MAIN's layout functions change field types.
//
// Layout kind fields of the header:
//   +92  FunctionKeyExit  byte   the layout has calculated fields (F8/F9 end editing)
//   +115 RecordLength     int16  the list record length
//   +117 LayoutNumber     int16  the layout's own record number
//   +119 HistoryOn        byte   records carry change code and dates
// Layout fields: Length, Mask, FieldType, RecordOffset (from 1), CharClass,
// LookupTable (+96, a LookUpField's QV86LKU.nnn number), Text (a
// CalculatedField's formula).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/listdata/fieldtypes.h"
#include "common/screen/definitions.h"

// --- kind fields of the header --------------------------------------------------
[[nodiscard]] std::int16_t LayoutRecordLength(const DefinitionHeader& layout);
void SetLayoutRecordLength(DefinitionHeader& layout, std::int16_t record_length);
[[nodiscard]] bool LayoutHistoryOn(const DefinitionHeader& layout);
void SetLayoutHistoryOn(DefinitionHeader& layout, bool on);

// --- kind fields of a field -------------------------------------------------------
[[nodiscard]] std::uint8_t FieldLookupTable(const DefinitionField& field);
void SetFieldLookupTable(DefinitionField& field, std::uint8_t table);
[[nodiscard]] inline FieldType TypeOfField(const DefinitionField& field) {
  return FieldTypeFromCode(field.FieldType);
}
[[nodiscard]] inline bool IsInputField(const DefinitionField& field) { return field.Kind == kInputItem; }

// --- reading a layout ---------------------------------------------------------------
// Reads layout `layout_number` of QV86.LAY / QV86FLD.LAY into `layout`
// (releasing the ring it held), always from disk. False when the number is
// negative or the layout could not be read whole ("Corrupted Screen File",
// "Fatal Error" items).
[[nodiscard]] bool LoadListLayout(DefinitionHeader& layout, int layout_number);
// The layout the program works on: the list's record screen (RecordScreen).
[[nodiscard]] DefinitionHeader& ActiveLayout();

// --- field types -----------------------------------------------------------------------
// True when the field's Length fits the type; a DateField then also gets
// mask 2. Otherwise message 159 with the reason (none for type 0). `layout`
// is the ring the field belongs to, searched for another counter field.
[[nodiscard]] bool CheckFieldWidthForType(DefinitionHeader& layout, DefinitionField& field, std::uint8_t type);
// A type that passes CheckFieldWidthForType is set with its input class;
// false, the field unchanged, otherwise.
[[nodiscard]] bool ChangeFieldType(DefinitionHeader& layout, DefinitionField& field, std::uint8_t type);
// The shown name of a type: types 1 to 11 and 13 to 17 from screen 1 of
// the screen file (item type of screen 1's input fields, in order), the
// others from the fixed names.
[[nodiscard]] std::string FieldTypeName(std::uint8_t type);
