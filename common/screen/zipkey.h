// The resident ZIP directory program: the state and city of a ZIP code
// while parsing and completing addresses. Every program notes at start-up
// whether it is loaded (platform/zipkey.h: the ZIP table of orvenda.ini);
// without it every lookup gives an empty text and nothing else changes.
#pragma once

#include <string>
#include <string_view>

#include "common/screen/definitions.h"

// Start-up: notes whether the program is loaded.
void InitZipLookup();
[[nodiscard]] bool ZipKeyPresent();

// The program's functions: the state number of a ZIP (255 for a ZIP it does
// not know), a state's two letters (two blanks when not known), a state's
// name and a ZIP's city (empty when not known).
[[nodiscard]] int ZipKeyStateNumber(long zip);
[[nodiscard]] std::string ZipKeyStateAbbrev(int state);
[[nodiscard]] std::string ZipKeyStateName(int state);
[[nodiscard]] std::string ZipKeyCityName(long zip);

// Lookups by ZIP text: its first five characters are the ZIP. Empty when
// the program is not loaded or the ZIP is not known.
[[nodiscard]] std::string StateForZip(std::string_view zip_text);
[[nodiscard]] std::string CityForZip(std::string_view zip_text);
[[nodiscard]] std::string StateNameForZip(std::string_view zip_text);

// Tells the program the width of the screen's city field (FieldType 19)
// when it is loaded and the screen has one.
void ZipKeyPopup(DefinitionHeader& screen);
