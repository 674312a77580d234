// Field values in the record buffer: a layout field of the current record
// (RecordBuffer) as text and back, lookup codes through QV86LKU.nnn, the
// record header dates, names reversed at the name-split character, and the
// index keys of the record with their street address and Soundex segments.
//
// A field occupies Length bytes from its RecordOffset, counted from 1
// (positions 1 to 10 are the ListRecordHeader). Texts are stored blank-padded
// on the right; right-justified types (numeric, digits, walking sequence,
// lookup code, calculated) blank-padded on the left. Date fields are stored
// year, month, day and shown month, day, year.
//
// QV86LKU.nnn (nnn = the field's LookupTable, three digits) in the current
// directory: records of Length - 3 bytes; record c holds the text of code c
// as a length-prefixed string of up to Length - 4 characters; record 0 is
// not used. A LookUpField stores only its 4-character code; its Length
// covers the code and the text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/screen/definitions.h"

// Longest text a field gives.
inline constexpr std::size_t kFieldValueLength = 80;
// Width of the code a LookUpField stores.
inline constexpr std::size_t kLookupCodeWidth = 4;

// The field's value as text (at most 80 characters); empty for no field.
// keep_width: control characters become blanks and the width stays;
// otherwise trailing blanks and control characters go. raw_code: a lookup
// field gives its 4 code bytes instead of the looked-up text. swap_names:
// a text holding the name-split character is reversed (SwapNameParts).
[[nodiscard]] std::string GetFieldText(DefinitionField* field, bool keep_width, bool raw_code, bool swap_names);
// Stores the field record's Text into the record buffer (see the rules of
// each type above).
void PutFieldText(const DefinitionField& field);

// The packed date of the record header's added (251) or changed (252) date
// as MMDDYY; six blanks for no date.
[[nodiscard]] std::string HeaderDateText(std::uint8_t field_type);
// Inserts the literal characters of the field's input mask into the text.
[[nodiscard]] std::string ApplyDisplayMask(const DefinitionField& field, std::string text);
// The name of the field's lookup file, "QV86LKU.007".
[[nodiscard]] std::string LookupFileName(const DefinitionField& field);
// Sets the field's Text to its 4-character code followed by the code's text
// from the lookup file, or by Length - 4 blanks when there is none.
void LookupFieldText(DefinitionField& field);
// The text after the name-split character, a blank and the text before it,
// trailing blanks removed: DOE^JOHN gives JOHN DOE. Unchanged without the
// character.
[[nodiscard]] std::string SwapNameParts(std::string_view text);
// Key of a street address: street words (upper case, no "."), a leading
// direction word moved behind them, the house number right-justified in the
// last 5 characters: "123 N MAIN ST." in 20 gives "MAIN ST N      " "  123".
// A text whose first word has no digit is its own key.
[[nodiscard]] std::string StreetAddressKey(std::string_view text);

// One segment of an index key as the key builder needs it.
struct KeySegmentSource {
  int RecordPosition = 0;  // the field's RecordOffset (from 1); 0 = no field
  int KeyPosition = 1;     // where the segment starts in the key (from 1)
  int Length = 0;          // characters taken from the field
  std::uint8_t Kind = 0;   // 0 text, 255 street address key, other Soundex
};
// The key of a record built from its segments (the record's bytes from
// position 1). `zip_key` marks the list's ZIP key index: its last character
// becomes "1" for a complete ZIP+4 in segment 1, else "2".
[[nodiscard]] std::string BuildRecordKey(std::span<const std::uint8_t> record,
                                         std::span<const KeySegmentSource> segments, int key_length_sum,
                                         bool zip_key);
// The key of open index k (from 1) of the active list for the current
// record (RecordBuffer); empty for an index that is not open.
[[nodiscard]] std::string BuildIndexKey(int k);
