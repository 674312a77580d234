/*
 * Answers ZIP questions by passing them to the platform's ZIP table and turning its failures into
 * blank or empty text. InitZipLookup sets the one shared flag, so it must run before the text
 * lookups and ZipKeyPopup, which do nothing until it is set. State lookups go from text to number
 * to state number to text; the city comes straight from the ZIP.
 */
#include "common/screen/zipkey.h"

#include "common/screen/numbers.h"
#include "platform/zipkey.h"

namespace {

constexpr int kUnknownState = 255;
constexpr int kCityFieldType = 19;

bool zip_key_present = false;

// Shorter text is taken whole; "12345-6789" gives 12345.
long ZipOfText(std::string_view zip_text) { return StrToLong(zip_text.substr(0, 5)); }

}  // namespace

void InitZipLookup() { zip_key_present = ZipTableLoaded(); }

bool ZipKeyPresent() { return zip_key_present; }

int ZipKeyStateNumber(long zip) { return ZipTableStateNumber(zip); }

std::string ZipKeyStateAbbrev(int state) {
  std::string abbrev;
  return ZipTableStateAbbrev(state, abbrev) ? abbrev : std::string("  ");
}

std::string ZipKeyStateName(int state) {
  std::string name;
  return ZipTableStateName(state, name) ? name : std::string();
}

std::string ZipKeyCityName(long zip) {
  std::string city;
  return ZipTableCityName(zip, city) ? city : std::string();
}

std::string StateForZip(std::string_view zip_text) {
  if (!ZipKeyPresent()) return {};
  const int state = ZipKeyStateNumber(ZipOfText(zip_text));
  // 255 is caught here because ZipKeyStateAbbrev would answer a failed lookup with two blanks, not
  // an empty text.
  return state == kUnknownState ? std::string() : ZipKeyStateAbbrev(state);
}

std::string CityForZip(std::string_view zip_text) {
  if (!ZipKeyPresent()) return {};
  return ZipKeyCityName(ZipOfText(zip_text));
}

std::string StateNameForZip(std::string_view zip_text) {
  if (!ZipKeyPresent()) return {};
  const int state = ZipKeyStateNumber(ZipOfText(zip_text));
  return state == kUnknownState ? std::string() : ZipKeyStateName(state);
}

void ZipKeyPopup(DefinitionHeader& screen) {
  if (!ZipKeyPresent()) return;
  // The ring is followed once round and never further than the longest one.
  constexpr int kMostFields = 10000;
  const DefinitionField* field = screen.FieldRing;
  for (int steps = 0; field != nullptr && steps < kMostFields; ++steps) {
    if (field->FieldType == kCityFieldType) {
      ZipTableCityWidth(field->Length);
      return;
    }
    // Compared after the step, so the head field itself is tested first.
    field = field->Next;
    if (field == screen.FieldRing) return;
  }
}
