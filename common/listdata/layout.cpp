#include "common/listdata/layout.h"

#include <string>

#include "common/screen/config.h"
#include "common/screen/messages.h"

namespace {

// "The field width does not fit the type": its parameter says how.
constexpr int kFieldWidthMessage = kMessage159;

// Byte positions of the layout kind fields inside the header's kind areas.
constexpr std::size_t kRecordLengthAt = 0;   // KindWord115: +115
constexpr std::size_t kHistoryOnAt = 0;      // KindFields119: +119
constexpr std::size_t kLookupTableAt = 1;    // field KindFields: +96

FilePairNames LayoutFilePair() { return Config.LayoutFiles.header.empty() ? kLayoutFiles : Config.LayoutFiles; }

// Screen 1 of the screen file lists the type names in this order: types 1
// to 11, then 13 to 17.
int TypeNameEntry(std::uint8_t type) {
  if (type >= 1 && type <= 11) return type;
  if (type >= 13 && type <= 17) return type - 1;
  return 0;
}

}  // namespace

std::int16_t LayoutRecordLength(const DefinitionHeader& layout) {
  return GetI16(layout.KindWord115, kRecordLengthAt);
}

void SetLayoutRecordLength(DefinitionHeader& layout, std::int16_t record_length) {
  PutI16(layout.KindWord115, kRecordLengthAt, record_length);
}

bool LayoutHistoryOn(const DefinitionHeader& layout) { return layout.KindFields119[kHistoryOnAt] != 0; }

void SetLayoutHistoryOn(DefinitionHeader& layout, bool on) { layout.KindFields119[kHistoryOnAt] = on ? 1 : 0; }

std::uint8_t FieldLookupTable(const DefinitionField& field) { return field.KindFields[kLookupTableAt]; }

void SetFieldLookupTable(DefinitionField& field, std::uint8_t table) { field.KindFields[kLookupTableAt] = table; }

bool LoadListLayout(DefinitionHeader& layout, int layout_number) {
  FreeScreenFields(layout, 0);
  if (layout_number < 0) return false;
  const FilePairNames files = LayoutFilePair();
  // A negative number reads from disk whatever the loaded-screen flags say:
  // those belong to the screens of the screen file.
  const LoadScreenStatus status = LoadScreen(layout, -layout_number, files.header, files.fields);
  return status == LoadScreenStatus::Loaded;
}

DefinitionHeader& ActiveLayout() { return Screens.RecordScreen; }

std::string FieldTypeName(std::uint8_t type) {
  switch (FieldTypeFromCode(type)) {
    case FieldType::WalkingSequenceField:
      return std::string(kWalkingSequenceName);
    case FieldType::MatchCodeField:
      return std::string(kMatchCodeName);
    case FieldType::CounterField:
      return std::string(kCounterFieldName);
    default:
      break;
  }
  if (type >= FieldTypeCode(FieldType::DeliveryAddressField) && type <= FieldTypeCode(FieldType::UrbanNameField)) {
    return std::string(kCoderTypeNames[type - FieldTypeCode(FieldType::DeliveryAddressField)]);
  }
  const int entry = TypeNameEntry(type);
  if (entry == 0) return {};
  // Screen 1 is read once, into a header of its own: a negative number
  // reads it whatever another unit's use of screen 1 left in the flags.
  static DefinitionHeader type_screen;
  static bool loaded = false;
  if (!loaded) {
    const FilePairNames files = Config.ScreenFiles.header.empty() ? kScreenFiles : Config.ScreenFiles;
    (void)LoadScreen(type_screen, -1, files.header, files.fields);
    loaded = true;
  }
  return ScreenFieldText(type_screen, entry);
}

bool CheckFieldWidthForType(DefinitionHeader& layout, DefinitionField& field, std::uint8_t type) {
  const bool other_counter =
      WalkFieldRing(layout.FieldRing, [&field](DefinitionField* node) {
        return node != &field && node->Kind == kInputItem &&
               node->FieldType == FieldTypeCode(FieldType::CounterField);
      }) != nullptr;
  if (!FieldWidthFits(field.Length, type, other_counter)) {
    const std::string_view reason = FieldWidthRefusal(field.Length, type, other_counter);
    if (!reason.empty()) ShowMessage(kFieldWidthMessage, reason);
    return false;
  }
  if (type == FieldTypeCode(FieldType::DateField)) field.Mask = kDateFieldMask;
  return true;
}

bool ChangeFieldType(DefinitionHeader& layout, DefinitionField& field, std::uint8_t type) {
  if (!CheckFieldWidthForType(layout, field, type)) return false;
  field.FieldType = type;
  field.CharClass = InputClassForType(type);
  return true;
}
