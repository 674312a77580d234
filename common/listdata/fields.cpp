/*
 * Turns the bytes of the current record into field text and back, and builds index keys from them.
 * The shared state is ListDatabase.RecordBuffer, which has to hold the wanted record before a
 * field is read, written or indexed. Reads cut the field's bytes out of that buffer, then trim,
 * turn names round and reorder dates as the field type asks; lookup fields store a code there and
 * take their text from a numbered file. Writes run the other way and change only the buffer, not
 * the data file. Keys are assembled from segments that are copied plainly, turned into street keys
 * or reduced to Soundex codes.
 */
#include "common/listdata/fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/listdata/btree.h"
#include "common/listdata/datafile.h"
#include "common/listdata/fieldtext.h"
#include "common/listdata/directory.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/screen/dates.h"
#include "common/screen/masks.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"

namespace {

// The bytes of the record buffer a field covers: from position `position`
// (from 1), `width` bytes, cut to the buffer. This and the two below are
// always inlined: the label run asks for every field of every label.
[[gnu::always_inline]] inline std::span<std::uint8_t> FieldBytes(int position, std::size_t width) {
  // A position outside the buffer gives an empty span, so a read yields no text and a write stores
  // nothing. With a buffer of 100 bytes, position 96 and width 10 give the last 5 bytes.
  if (position < 1 || static_cast<std::size_t>(position) > ListDatabase.RecordBuffer.size()) return {};
  const std::size_t start = static_cast<std::size_t>(position) - 1;
  return std::span<std::uint8_t>(ListDatabase.RecordBuffer)
      .subspan(start, std::min(width, ListDatabase.RecordBuffer.size() - start));
}

// The view owns nothing: it shows later changes to the bytes and must not outlive them.
std::string_view BytesView(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The part of the text after the split character at p, a blank and the part
// before it, trailing blanks removed. The text has no trailing blanks.
void AssignSwappedName(std::string_view text, std::size_t p, std::string& out) {
  // With '*' as the split character, "SMITH*JOHN" has p = 5 and becomes "JOHN SMITH".
  const std::string_view after = text.substr(p + 1);
  std::string_view before = text.substr(0, p);
  // The blanks at the end of the part before the split are dropped, and so
  // is the blank between the parts when nothing follows it.
  while (!before.empty() && before.back() == ' ') before.remove_suffix(1);
  // The text must not lie in out itself: this assignment overwrites out while the part before the
  // split is still to be read.
  out.assign(after);
  if (!before.empty()) {
    out += ' ';
    out.append(before);
  } else {
    std::size_t end = out.size();
    while (end > 0 && out[end - 1] == ' ') --end;
    out.resize(end);
  }
}

// The bytes a field stores, at most 80.
[[gnu::always_inline]] inline std::string_view StoredBytes(const DefinitionField& field) {
  const std::string_view bytes = BytesView(FieldBytes(field.RecordOffset, field.Length));
  return bytes.substr(0, std::min(bytes.size(), kFieldValueLength));
}

// A field's stored text without its trailing blanks and control characters:
// a view of the record buffer, or with swap_names and a name-split
// character in it the name turned round in `buffer` (`swapped` set).
[[gnu::always_inline]] inline std::string_view StoredFieldText(const DefinitionField& field, bool swap_names,
                                                               std::string& buffer, bool& swapped) {
  std::string_view text = StoredBytes(field);
  // Trimming comes before the search because AssignSwappedName expects a text without trailing
  // blanks.
  text = text.substr(0, TrimmedLength(text));
  const std::size_t p = swap_names ? text.find(NameSplitCharacter()) : std::string_view::npos;
  if (p == std::string_view::npos) return text;
  AssignSwappedName(text, p, buffer);
  // Only ever set, never cleared here, so callers start it at false. It tells them the result
  // already lies in their own buffer and must not be copied onto itself.
  swapped = true;
  return buffer;
}

std::string BytesText(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// PutFieldText pads these types with blanks on the left, so their values end at the field's right
// edge.
bool IsRightJustified(FieldType type) {
  switch (type) {
    case FieldType::NumericField:
    case FieldType::DigitsField:
    case FieldType::WalkingSequenceField:
    case FieldType::LookUpField:
    case FieldType::CalculatedField:
      return true;
    default:
      return false;
  }
}

// YYMMDD <-> MMDDYY: the two-digit groups rotated.
std::string YearLastDate(std::string_view yymmdd) {
  // "240131" becomes "013124". Callers check for six characters first; substr throws when the text
  // is shorter than its start position.
  return std::string(yymmdd.substr(2, 4)) + std::string(yymmdd.substr(0, 2));
}
std::string YearFirstDate(std::string_view mmddyy) {
  // The inverse: "013124" becomes "240131".
  return std::string(mmddyy.substr(4, 2)) + std::string(mmddyy.substr(0, 4));
}

std::string_view kDirectionWords[] = {"N",  "S",  "E",  "W",     "NW",    "SW",
                                      "NE", "SE", "NORTH", "SOUTH", "EAST", "WEST"};

// The comparison is exact and the list is in capitals, so the word has to be upper-cased
// beforehand.
bool IsDirectionWord(std::string_view word) {
  return std::find(std::begin(kDirectionWords), std::end(kDirectionWords), word) != std::end(kDirectionWords);
}

constexpr std::size_t kHouseNumberWidth = 5;

}  // namespace

// --- reading and writing field values -------------------------------------------

std::string HeaderDateText(std::uint8_t field_type) {
  // Any code other than the changed date's selects the added date. Both lie in the record header,
  // at offsets counted from 0, unlike the field positions.
  const std::size_t at = field_type == FieldTypeCode(FieldType::ChangedDateField)
                             ? offsetof(ListRecordHeaderPicture, ChangedDate)
                             : offsetof(ListRecordHeaderPicture, AddedDate);
  std::string text = DosDateText(GetU16(ListDatabase.RecordBuffer, at));
  std::erase(text, '/');
  return text;
}

// The text is emptied even for a null field, so a reused buffer never keeps the previous field's
// value.
void GetFieldTextInto(DefinitionField* field, bool keep_width, bool raw_code, bool swap_names, std::string& text) {
  text.clear();
  if (field == nullptr) return;
  const FieldType type = TypeOfField(*field);
  bool trimmed = false;  // a stored text comes without its trailing blanks
  switch (type) {
    case FieldType::RecordNumberField:
      // The number comes from the database state, not from the record's bytes. Its padding is on
      // the left and so survives the right trim below.
      text = PadLeftBlanks(std::to_string(ListDatabase.CurrentRecordNumber), field->Length);
      break;
    case FieldType::AddedDateField:
    case FieldType::ChangedDateField:
      text = HeaderDateText(field->FieldType);
      break;
    case FieldType::LookUpField:
      // The raw code is read straight from the record and needs no lookup file. The other branch
      // has a side effect: LookupFieldText overwrites field->Text, from which the part behind the
      // code is then taken.
      if (raw_code) {
        text = BytesText(FieldBytes(field->RecordOffset, kLookupCodeWidth));
      } else {
        LookupFieldText(*field);
        text = SubString(field->Text, kLookupCodeWidth + 1, std::max(0, field->Length - int{kLookupCodeWidth}));
      }
      break;
    default:
      if (keep_width) {
        text.assign(StoredBytes(*field));
      } else {
        // Straight from the record's bytes into the caller's buffer, a name
        // turned round on the way.
        bool swapped = false;
        const std::string_view stored = StoredFieldText(*field, swap_names, text, swapped);
        if (!swapped) text.assign(stored);
        // The name has been turned already. A second turn would act on any further split
        // character: with '*', "A*B*C" gives "B*C A", and turning that again would give "C A B".
        swap_names = false;
        trimmed = true;
      }
      break;
  }
  if (text.size() > kFieldValueLength) text.resize(kFieldValueLength);
  // Keeping the width means no trimming, so control characters are blanked in place instead.
  if (keep_width) {
    ControlsToBlanks(text);
  } else if (!trimmed) {
    TrimRight(text);
  }
  if (swap_names) SwapNamePartsInPlace(text);
  // Stored dates are year first and shown year last. The length test leaves an empty or partly
  // filled date as it is.
  if (type == FieldType::DateField && text.size() == 6) text = YearLastDate(text);
}

// The result points either into the record buffer or into `buffer`, so it is good only until one
// of them changes. Types whose text is computed or rearranged go through GetFieldTextInto; the
// rest need no copy unless a name is turned round.
std::string_view FieldTextView(DefinitionField* field, bool swap_names, std::string& buffer) {
  if (field == nullptr) return {};
  switch (TypeOfField(*field)) {
    case FieldType::RecordNumberField:
    case FieldType::AddedDateField:
    case FieldType::ChangedDateField:
    case FieldType::LookUpField:
    case FieldType::DateField:
      GetFieldTextInto(field, false, false, swap_names, buffer);
      return buffer;
    default: {
      bool swapped = false;
      return StoredFieldText(*field, swap_names, buffer, swapped);
    }
  }
}

std::string GetFieldText(DefinitionField* field, bool keep_width, bool raw_code, bool swap_names) {
  std::string text;
  GetFieldTextInto(field, keep_width, raw_code, swap_names, text);
  return text;
}

void PutFieldText(const DefinitionField& field) {
  const FieldType type = TypeOfField(field);
  std::string text = field.Text;
  std::size_t width = 0;
  std::span<std::uint8_t> bytes;
  // Only the code of a lookup field is stored; its description stays in the lookup file. The code
  // area is cleared with zero bytes, other fields with blanks, so nothing of a longer old value
  // remains.
  if (type == FieldType::LookUpField) {
    bytes = FieldBytes(field.RecordOffset, kLookupCodeWidth);
    std::fill(bytes.begin(), bytes.end(), 0);
    width = kLookupCodeWidth;
  } else {
    // Back to year first, the order in which GetFieldTextInto expects to find the date.
    if (type == FieldType::DateField && text.size() == 6) text = YearFirstDate(text);
    bytes = FieldBytes(field.RecordOffset, field.Length);
    std::fill(bytes.begin(), bytes.end(), ' ');
    width = text.size();
  }
  // An empty value leaves the cleared field behind, which is how a field is erased.
  if (text.empty()) return;
  if (IsRightJustified(type)) {
    width = type == FieldType::LookUpField ? kLookupCodeWidth : field.Length;
    // In a numeric field of length 6, "42" is stored as four blanks and "42".
    text = PadLeft(text, static_cast<int>(width), ' ');
  }
  // The smallest of the three sizes keeps the copy inside both the text and the field, also where
  // the field was cut at the end of the buffer.
  const std::size_t stored = std::min({text.size(), bytes.size(), std::size_t{field.Length}});
  if (stored > 0) std::memcpy(bytes.data(), text.data(), stored);
}

void InsertDisplayMask(const DefinitionField& field, std::string& text) {
  // Mask number 0 means no mask.
  if (field.Mask == 0) return;
  const std::string_view mask = MaskText(field.Mask);
  const std::size_t length_before = text.size();
  std::size_t inserted = 0;
  for (std::size_t p = 1; p <= mask.size(); ++p) {
    // A blank in the mask stands for a character of the value; anything else is a literal to
    // insert. The mask "   -  -    " turns "123456789" into "123-45-6789".
    if (mask[p - 1] == ' ') continue;
    // The text grows with each literal, so p counts positions in the masked result. Once it passes
    // the end, the remaining literals are dropped: "123" under that mask stays "123".
    if (p > text.size()) break;
    const char literal = length_before + inserted < p ? ' ' : mask[p - 1];
    text.insert(p - 1, 1, literal);
    ++inserted;
  }
}

std::string ApplyDisplayMask(const DefinitionField& field, std::string text) {
  InsertDisplayMask(field, text);
  return text;
}

// --- lookup codes ---------------------------------------------------------------

std::string LookupFileName(const DefinitionField& field) {
  std::string digits = std::to_string(FieldLookupTable(field));
  // Table 7 gives the extension "007". The min keeps the unsigned subtraction from wrapping for
  // numbers of more than three digits, which get no zeros.
  return "QV86LKU." + std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits;
}

void LookupFieldText(DefinitionField& field) {
  const std::string code = BytesText(FieldBytes(field.RecordOffset, kLookupCodeWidth));
  const int text_width = std::max(0, field.Length - int{kLookupCodeWidth});
  // A lookup record is a length byte followed by the text. A field length of 34 gives records of
  // 31 bytes, with room for 30 characters.
  const std::size_t record_size = static_cast<std::size_t>(std::max(1, field.Length - 3));
  // Set before anything can fail, so every early return below leaves the code followed by blanks.
  field.Text = code + std::string(static_cast<std::size_t>(text_width), ' ');
  // Record 0 is the unused one, so a code that is not a positive number has no text.
  const long number = StrToLong(code);
  if (number <= 0) return;
  const std::string name = LookupFileName(field);
  ScopedDosFile file;
  if (!DosFileExists(name)) {
    // A missing lookup file is made with its one unused record.
    std::string zero(record_size, '\0');
    (void)WriteWholeDosFile(name, zero);
    return;
  }
  if (OpenDosFile(name, DosOpenMode::Read, file.Handle) != 0) return;
  std::string record(record_size, '\0');
  std::size_t got = 0;
  // The code is the record number: code 3 with records of 31 bytes reads at offset 93. A code past
  // the end of the file gives a short read and is treated as having no text.
  const int result =
      ReadDosFile(file.Handle, static_cast<std::uint64_t>(number) * record_size, record.data(), record_size, got);
  if (result != 0 || got < record_size) return;
  const std::size_t length = static_cast<std::uint8_t>(record[0]);
  if (length >= record_size) return;  // a text that does not fit its record is damage
  field.Text = code + PadRight(record.substr(1, length), text_width, ' ');
}

// --- names and street keys -----------------------------------------------------

void SwapNamePartsInPlace(std::string& text) {
  // The cut also guarantees that the text fits the fixed array below.
  if (text.size() > kFieldValueLength) text.resize(kFieldValueLength);
  const std::size_t p = text.find(NameSplitCharacter());
  if (p == std::string::npos) return;
  std::size_t length = text.size();
  while (length > 0 && text[length - 1] == ' ') --length;
  // AssignSwappedName writes to text while reading its source, so the source has to be a copy.
  std::array<char, kFieldValueLength> copy;
  std::memcpy(copy.data(), text.data(), length);
  AssignSwappedName(std::string_view(copy.data(), length), p, text);
}

std::string SwapNameParts(std::string_view text) {
  std::string value(text.substr(0, std::min(text.size(), kFieldValueLength)));
  SwapNamePartsInPlace(value);
  return value;
}

std::string StreetAddressKey(std::string_view text) {
  // A first word without a digit is no house number, and the text is then used unchanged, without
  // upper-casing or reordering.
  const std::string house = WordN(text, 1);
  if (std::none_of(house.begin(), house.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::string(text);
  }
  std::string rest = UpperCase(WordsFrom(text, 2, WordCount(text)));
  // Periods go before the direction test, so that "N." counts as N.
  std::erase(rest, '.');
  rest = NormalizeSpaces(rest, 1);
  // A leading direction word goes behind the street name. Only a whole word
  // counts: the ST of "ST JAMES PL" is no part of EAST.
  const std::string first = WordN(rest, 1);
  if (IsDirectionWord(first)) rest = NormalizeSpaces(DeleteWords(rest, 1, 1) + " " + first, 1);
  // The key is as long as the text passed in and so fills its segment. "12 N. Main St" in a field
  // of 20 gives "MAIN ST N", six blanks and "   12".
  const int n = static_cast<int>(text.size());
  std::string key = PadRight(rest, n, ' ');
  // Right alignment makes numbers on one street sort by value: "   12" comes before "  100".
  const std::string number = PadLeft(house, static_cast<int>(kHouseNumberWidth), ' ');
  if (key.size() >= kHouseNumberWidth) {
    // The number takes the last five bytes even when the street name reaches into them; that end
    // of the name is lost.
    key.replace(key.size() - kHouseNumberWidth, kHouseNumberWidth, number);
  } else {
    // A text shorter than five characters leaves room for the end of the number only: "12 A" gives
    // "  12".
    key = number.substr(kHouseNumberWidth - key.size());
  }
  return key;
}

// --- index keys -----------------------------------------------------------------

std::string BuildRecordKey(std::span<const std::uint8_t> record, std::span<const KeySegmentSource> segments,
                           int key_length_sum, bool zip_key) {
  constexpr std::size_t kKeyRoom = 80;
  // Bytes that no segment fills stay zero.
  std::string key(kKeyRoom, '\0');
  // Bytes saved by the Soundex segments so far. Later segments move left by this amount and the
  // whole key shrinks by it, so the segments must be handled in order.
  int saving = 0;
  bool complete_zip = false;
  const auto field_text = [&](const KeySegmentSource& segment) {
    if (segment.RecordPosition < 1 || static_cast<std::size_t>(segment.RecordPosition) > record.size()) {
      return std::string();
    }
    const std::size_t start = static_cast<std::size_t>(segment.RecordPosition) - 1;
    const std::size_t width = std::min<std::size_t>(std::max(segment.Length, 0), record.size() - start);
    return BytesText(record.subspan(start, width));
  };
  const auto place = [&](int position, std::string_view part) {
    if (position < 1) return;
    const std::size_t at = static_cast<std::size_t>(position) - 1;
    // Parts that start outside the key are dropped and longer ones are cut, so the key keeps its
    // size while it is being filled.
    if (at >= key.size()) return;
    key.replace(at, std::min(part.size(), key.size() - at), part.substr(0, std::min(part.size(), key.size() - at)));
  };
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const KeySegmentSource& segment = segments[i];
    const std::string text = field_text(segment);
    const int position = segment.KeyPosition - saving;
    // 255 makes a street key, 0 copies the bytes, and any other kind makes a Soundex code.
    if (segment.Kind == 255) {
      place(position, StreetAddressKey(text));
    } else if (segment.Kind == 0) {
      place(position, text);
      if (zip_key && i == 0) {
        // Only a first segment of the plain kind can mark the ZIP as complete: nine characters
        // must remain after trimming, so "12345" does not count.
        std::string zip = text.substr(0, std::min<std::size_t>(9, text.size()));
        while (!zip.empty() && zip.back() == ' ') zip.pop_back();
        complete_zip = zip.size() == 9;
      }
    } else {
      std::string code = Soundex(text);
      code.resize(std::max<std::size_t>(code.size(), static_cast<std::size_t>(std::max(segment.Length, 0))), '\0');
      place(position, code.substr(0, static_cast<std::size_t>(std::max(segment.Length, 0))));
      // A segment of length 20 saves 16 bytes, so the next one, defined at position 21, is placed
      // at 5 and overwrites the zero padding.
      saving += std::max(4, segment.Length - 4);
    }
  }
  const int length = std::clamp(key_length_sum - saving, 0, static_cast<int>(kKeyRoom));
  key.resize(static_cast<std::size_t>(length));
  UpperCaseNoControls(key);
  // The mark replaces the last byte of the key. Among keys that are otherwise equal, complete ZIPs
  // sort first.
  if (zip_key && !key.empty()) key.back() = complete_zip ? '1' : '2';
  return key;
}

std::string BuildIndexKey(int k) {
  // Indexes count from 1; a number out of range gives an empty key.
  if (k < 1 || k > BTree.ListKeySegments.IndexCount || k > kIndexSlots) return {};
  const ListIndexKeys& index = BTree.ListKeySegments.Indexes[static_cast<std::size_t>(k - 1)];
  // Clamped so that a wrong stored count cannot make the span reach past the segment array.
  const int count = std::clamp(index.SegmentCount, 0, kSegmentsPerIndex);
  return BuildRecordKey(ListDatabase.RecordBuffer, std::span(index.Segments.data(), static_cast<std::size_t>(count)),
                        index.LengthSum, ListDirectory.CurrentEntry.ZipKeyIndex == k);
}
