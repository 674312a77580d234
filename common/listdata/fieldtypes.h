// Field types of list layouts: their codes, width rules and input classes.
//
// A layout field's FieldType byte says how the field is stored, typed and
// used by the postal functions; the width rule is checked when the type of a
// field is changed, and the input class (the field's CharClass) chooses the
// characters the record editor accepts: class c is character set c + 2 of
// the CharSetTable.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

enum class FieldType : std::uint8_t {
  None = 0,
  TextField = 1,
  AlphaField = 2,
  NumericField = 3,
  StateField = 4,
  ZipCodeField = 5,
  ZipPlus4Field = 6,
  DateField = 7,
  NumericTextField = 8,
  DigitsField = 9,
  BooleanField = 10,
  CarrierRouteField = 11,
  WalkingSequenceField = 12,
  InCountyField = 13,
  SplitFlagField = 14,
  OtherTextField = 15,
  LookUpField = 16,
  CalculatedField = 17,
  // Outputs of the address coder.
  DeliveryAddressField = 18,
  CityField = 19,
  SuiteField = 20,
  SlushReturnCodeField = 21,
  FootnoteField = 22,
  AddressRecordTypeField = 23,
  DeliveryPointCodeField = 24,
  BarcodeChecksumField = 25,
  FipsCountyCodeField = 26,
  CongressionalDistrictField = 27,
  UrbanNameField = 28,
  MatchCodeField = 29,
  CounterField = 30,
  // In memory only: the first of two delivery address lines, so that later
  // searches for the delivery address pass it by.
  FirstAddressLineField = 32,
  // Pseudo fields of the record header.
  ChangeCodeField = 249,
  RecordNumberField = 250,
  AddedDateField = 251,
  ChangedDateField = 252,
};

[[nodiscard]] constexpr std::uint8_t FieldTypeCode(FieldType type) { return static_cast<std::uint8_t>(type); }
[[nodiscard]] constexpr FieldType FieldTypeFromCode(std::uint8_t code) { return static_cast<FieldType>(code); }

// Highest type code a layout field may be given.
inline constexpr std::uint8_t kLastLayoutFieldType = 30;
// The date field's input mask (MM/DD/YY).
inline constexpr std::uint8_t kDateFieldMask = 2;

// Width rule and input class of one type.
struct FieldTypeRule {
  FieldType Type;
  std::uint8_t MinWidth;      // smallest Length accepted
  std::uint8_t MaxWidth;      // largest Length accepted
  std::uint8_t OtherWidth;    // a second width accepted besides the range, 0 none
  bool BuiltOnly;             // made only by the layout builder
  std::uint8_t InputClass;    // CharClass of the type's fields
  std::string_view WidthMessage;  // the text of message 159 when the width does not fit
};

// Rules of the types 1 to 30, indexed by code - 1.
extern const std::array<FieldTypeRule, kLastLayoutFieldType> kFieldTypeRules;

// The input class of a type: the table's class; 0 for 16, 17 and codes
// outside 1 to 30.
[[nodiscard]] std::uint8_t InputClassForType(std::uint8_t type);

// Why a field of `length` may not take `type` (the text shown with message
// 159), empty when it may. `has_other_counter` tells that the layout already
// holds a counter field other than this one. Type 0 is refused without a
// text: see FieldWidthFits.
[[nodiscard]] std::string_view FieldWidthRefusal(std::uint8_t length, std::uint8_t type, bool has_other_counter);
// True when a field of `length` may take `type`.
[[nodiscard]] bool FieldWidthFits(std::uint8_t length, std::uint8_t type, bool has_other_counter);

// Names of the coder output types 18 to 28 as lists show them (20
// characters each) and the heading of that list.
inline constexpr std::string_view kCoderTypesHeading = "ZIP+4 Types         ";
extern const std::array<std::string_view, 11> kCoderTypeNames;
// Fixed names of the types that do not come from the screen file.
inline constexpr std::string_view kWalkingSequenceName = "Walking Sequence";
inline constexpr std::string_view kMatchCodeName = "Match Code";
inline constexpr std::string_view kCounterFieldName = "Counter Field";
