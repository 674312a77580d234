// Layout fields for the list data tests: an input field of a type at a
// record position, and a prompt label.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "common/listdata/fieldtypes.h"
#include "common/screen/definitions.h"

inline DefinitionField InputField(FieldType type, int position, int length) {
  DefinitionField field;
  field.Kind = kInputItem;
  field.FieldType = FieldTypeCode(type);
  field.RecordOffset = static_cast<std::int16_t>(position);
  field.Length = static_cast<std::uint8_t>(length);
  field.CharClass = InputClassForType(field.FieldType);
  return field;
}

inline DefinitionField Label(std::string text) {
  DefinitionField field;
  field.Text = std::move(text);
  return field;
}
