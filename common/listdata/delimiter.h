// The field delimiter of delimited text, asked the same way by the import
// and the export: one character, or after Esc (F10) its character code.
#pragma once

#include <cstdint>
#include <string>

// "Enter delimiter character (Press ESC to enter ASCII code): " with
// `current` filled in; Esc asks "Enter ASCII delimiter code: " (1 to 255).
// The delimiter chosen: `current` when nothing usable was given.
[[nodiscard]] std::uint8_t AskDelimiter(std::uint8_t current);
// "Field Delimiter: " and the character, or "Field Delimiter: [", the code
// and "] ASCII Code" for a control character.
[[nodiscard]] std::string DelimiterText(std::uint8_t delimiter);
// The choice on row 2 from column 40, beside what the program shows at the
// left of that row and clear of the list line on row 24.
void ShowDelimiterChoice(std::uint8_t delimiter);
