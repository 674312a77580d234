/*
 * Decides whether a layout field may take a type, from one table with a row for each code 1 to 30.
 * FieldWidthRefusal makes the decision and gives the reason as text. FieldWidthFits turns that
 * text into yes or no, an empty one meaning yes, so it must rule out codes outside the table
 * itself. InputClassForType reads the same rows.
 */
#include "common/listdata/fieldtypes.h"

namespace {

// The largest value a width byte can hold, so as MaxWidth it shuts out no length.
constexpr std::uint8_t kAny = 255;

// The empty message is never needed: every length from 0 to 255 lies in the range.
constexpr FieldTypeRule Any(FieldType type, std::uint8_t input_class) {
  return {type, 0, kAny, 0, false, input_class, {}};
}
// `other` is one more width outside the range, 0 for none: ZIP+4 takes 9 or 10, State only 2.
constexpr FieldTypeRule Exactly(FieldType type, std::uint8_t width, std::uint8_t other, std::uint8_t input_class,
                                std::string_view message) {
  return {type, width, width, other, false, input_class, message};
}
// The message must not be empty, because FieldWidthFits would read that as acceptance. The open
// range plays no part, since BuiltOnly is looked at first.
constexpr FieldTypeRule Built(FieldType type, std::string_view message) { return {type, 0, kAny, 0, true, 0, message}; }

}  // namespace

// The row of a type is found at code - 1, so the order must follow the FieldType codes without
// gaps.
const std::array<FieldTypeRule, kLastLayoutFieldType> kFieldTypeRules = {{
    Any(FieldType::TextField, 1),
    Any(FieldType::AlphaField, 5),
    Any(FieldType::NumericField, 3),
    Exactly(FieldType::StateField, 2, 0, 5, "State fields must be 2 characters wide"),
    Exactly(FieldType::ZipCodeField, 5, 0, 2, "ZIP Code fields must be 5 characters wide"),
    Exactly(FieldType::ZipPlus4Field, 9, 10, 2, "ZIP+4 fields must be 9 or 10 characters"),
    Exactly(FieldType::DateField, 6, 0, 2, "Date fields must be 6 characters wide"),
    Any(FieldType::NumericTextField, 3),
    Any(FieldType::DigitsField, 2),
    Exactly(FieldType::BooleanField, 1, 0, 7, "Boolean fields must be 1 character wide"),
    Exactly(FieldType::CarrierRouteField, 4, 5, 1, "CR fields must be 4 or 5 characters wide"),
    Any(FieldType::WalkingSequenceField, 3),
    Any(FieldType::InCountyField, 7),
    Any(FieldType::SplitFlagField, 7),
    Any(FieldType::OtherTextField, 1),
    Built(FieldType::LookUpField, "Look Up fields must be built"),
    Built(FieldType::CalculatedField, "Math fields must be built"),
    Any(FieldType::DeliveryAddressField, 1),
    Any(FieldType::CityField, 1),
    Any(FieldType::SuiteField, 1),
    Any(FieldType::SlushReturnCodeField, 1),
    Any(FieldType::FootnoteField, 1),
    Any(FieldType::AddressRecordTypeField, 1),
    Any(FieldType::DeliveryPointCodeField, 1),
    Any(FieldType::BarcodeChecksumField, 1),
    Any(FieldType::FipsCountyCodeField, 1),
    Any(FieldType::CongressionalDistrictField, 1),
    Any(FieldType::UrbanNameField, 1),
    // The computed key is blank-padded or cut to the field, so 40 itself fits.
    {FieldType::MatchCodeField, 0, 40, 0, false, 1, "Match Fields must be less than 40 characters"},
    Any(FieldType::CounterField, 3),
}};

// In the order of codes 18 to 28: FieldTypeName subtracts 18, so 18 takes the first name and 28
// the last.
const std::array<std::string_view, 11> kCoderTypeNames = {
    "Delivery Address    ", "City                ", "Suite               ", "Slush/Return Code   ",
    "Footnote            ", "Address Record Type ", "Delivery Point Code ", "Barcode Checksum    ",
    "FIPS County Code    ", "Congressional Dist  ", "PR Urban Name       ",
};

std::uint8_t InputClassForType(std::uint8_t type) {
  if (type < 1 || type > kLastLayoutFieldType) return 0;
  return kFieldTypeRules[type - 1].InputClass;
}

std::string_view FieldWidthRefusal(std::uint8_t length, std::uint8_t type, bool has_other_counter) {
  if (type < 1 || type > kLastLayoutFieldType) return {};
  const FieldTypeRule& rule = kFieldTypeRules[type - 1];
  // Comes before the width test, which the 0 to 255 range of these rows would always pass.
  if (rule.BuiltOnly) return rule.WidthMessage;
  // The counter's row accepts every width, so this is the one ground on which a counter is
  // refused.
  if (rule.Type == FieldType::CounterField && has_other_counter) return "Only 1 Counter field is allowed";
  // A carrier route of 5 misses the range 4 to 4 but equals OtherWidth; 6 fails both. The test for
  // 0 keeps a field of length 0 from matching "no other width".
  const bool fits = (length >= rule.MinWidth && length <= rule.MaxWidth) ||
                    (rule.OtherWidth != 0 && length == rule.OtherWidth);
  return fits ? std::string_view{} : rule.WidthMessage;
}

bool FieldWidthFits(std::uint8_t length, std::uint8_t type, bool has_other_counter) {
  // FieldWidthRefusal gives an empty text for these codes too, which would otherwise count as a
  // fit.
  if (type < 1 || type > kLastLayoutFieldType) return false;
  return FieldWidthRefusal(length, type, has_other_counter).empty();
}
