// Match codes and counters: the two field types of a layout that are never
// typed. A match code is built from pieces of the record by the recipe its
// field keeps in its text; a counter is a running number of the run.
#include <algorithm>
#include <cstdio>

#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/listdata/fields.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {

// The limit counts 16-bit items, with the field numbers that follow an operation counted as items
// of their own.
constexpr std::size_t kMostRecipeItems = 40;
constexpr std::size_t kMostKeyLength = 80;

// Input field number f of the layout (from 1, in ring order).
DefinitionField* InputFieldNumber(DefinitionHeader& layout, int f) {
  int n = 0;
  // The walk ends at the node for which the callback gives true. Only input fields raise n, and an
  // f below 1 or past the last input field finds nothing, which gives nullptr.
  return WalkFieldRing(layout.FieldRing, [&n, f](DefinitionField* node) { return IsInputField(*node) && ++n == f; });
}

std::string FieldValue(DefinitionHeader& layout, int f) {
  DefinitionField* field = InputFieldNumber(layout, f);
  if (field == nullptr) return {};
  std::string text = GetFieldText(field, false, false, false);
  TrimRight(text);
  return text;
}

// Words count from 1 and a run of blanks separates only once: word 3 of "JOHN  Q PUBLIC" is
// PUBLIC. With too few words the result is empty.
std::string Word(const std::string& text, int n) {
  std::size_t at = 0;
  for (int k = 1;; ++k) {
    at = text.find_first_not_of(' ', at);
    if (at == std::string::npos) return {};
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (k == n) return text.substr(at, end - at);
    at = end;
  }
}

}  // namespace

std::vector<std::int16_t> RecipeItems(std::string_view recipe) {
  std::vector<std::int16_t> items;
  for (std::size_t at = 0; at + 1 < recipe.size() && items.size() < kMostRecipeItems; at += 2) {
    // The low byte comes first, so the bytes FE FF make -2. The casts to uint8_t keep a byte above
    // 127 from spreading its sign over the high byte.
    const auto item = static_cast<std::int16_t>(static_cast<std::uint8_t>(recipe[at]) |
                                                static_cast<std::uint8_t>(recipe[at + 1]) << 8);
    // A zero item ends the recipe, so BuildComputedKey gets only positive and negative items. A
    // single byte left over at the end is ignored.
    if (item == 0) break;
    items.push_back(item);
  }
  return items;
}

std::string BuildComputedKey(DefinitionHeader& layout, const DefinitionField& recipe_field) {
  const std::vector<std::int16_t> items = RecipeItems(recipe_field.Text);
  std::string key;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const std::int16_t item = items[k];
    // A positive item is a record position counted from 1; a negative one is an operation whose
    // input field number is the next item. The items 5, -2, 3 give byte 5 of the record and then
    // the second word of input field 3.
    if (item > 0) {
      if (static_cast<std::size_t>(item) > kRecordBufferSize) continue;
      char c = static_cast<char>(ListDatabase.RecordBuffer[static_cast<std::size_t>(item - 1)]);
      if (c == ' ' && ListDirectory.DirHeader.MatchSpaceChar != 0) c = ListDirectory.DirHeader.MatchSpaceChar;
      key += c;
      continue;
    }
    // An unknown operation, or one without a field number after it, ends the recipe; the key built
    // so far is kept.
    if (item < -8 || k + 1 >= items.size()) break;
    const std::string text = FieldValue(layout, items[++k]);
    if (item >= -5) {
      key += Word(text, -item);
    } else if (item == -6) {
      for (const char c : text) {
        if (c != ' ' && std::string_view("AEIOUaeiou").find(c) == std::string_view::npos) key += c;
      }
    } else if (item == -7) {
      for (const char c : text) {
        if (c >= '0' && c <= '9') key += c;
      }
    } else {
      key = Soundex(text);
    }
  }
  if (key.size() > kMostKeyLength) key.resize(kMostKeyLength);
  return key;
}

void FillComputedFields(DefinitionHeader& layout) {
  WalkFieldRing(layout.FieldRing, [&layout](DefinitionField* node) {
    if (IsInputField(*node) && node->FieldType == FieldTypeCode(FieldType::MatchCodeField)) {
      const std::string key = BuildComputedKey(layout, *node);
      // The offset counts from 1, and the field is written only when it lies wholly inside the
      // record buffer. A recipe later in the ring that reads these positions gets the new key.
      const int at = node->RecordOffset;
      if (at >= 1 && static_cast<std::size_t>(at - 1 + node->Length) <= kRecordBufferSize) {
        auto to = ListDatabase.RecordBuffer.begin() + (at - 1);
        // Blanks go in first, so a key shorter than the field leaves no bytes of an earlier record
        // behind it.
        std::fill_n(to, node->Length, static_cast<std::uint8_t>(' '));
        std::copy_n(key.begin(), std::min<std::size_t>(key.size(), node->Length), to);
      }
    }
    return false;
  });
}

bool LayoutHasFieldType(DefinitionHeader& layout, std::uint8_t type) {
  return WalkFieldRing(layout.FieldRing, [type](DefinitionField* node) {
           return IsInputField(*node) && node->FieldType == type;
         }) != nullptr;
}

DefinitionField* FindCounterField(DefinitionHeader& layout) {
  return WalkFieldRing(layout.FieldRing, [](DefinitionField* node) {
    return IsInputField(*node) && node->FieldType == FieldTypeCode(FieldType::CounterField);
  });
}

void FillCounterField(const DefinitionField& field, std::int32_t value) {
  std::string digits = std::to_string(value);
  const std::size_t width = field.Length;
  // Only the last digits are kept when the number is too wide: 12345 in a field of 3 shows 345,
  // and 7 shows as two blanks and a 7. The cut must precede the padding, where width minus size
  // would otherwise wrap around.
  if (digits.size() > width) digits = digits.substr(digits.size() - width);
  digits.insert(0, width - digits.size(), ' ');
  const int at = field.RecordOffset;
  if (at >= 1 && static_cast<std::size_t>(at - 1) + width <= kRecordBufferSize) {
    std::copy(digits.begin(), digits.end(), ListDatabase.RecordBuffer.begin() + (at - 1));
  }
}

}  // namespace transfer
