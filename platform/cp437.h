// Code page 437, the character set of the PC's text screen and of every text
// inside the suite. The terminal renderer shows each byte through this one
// table, and typed characters are turned back into CP437 through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The glyph of a CP437 byte as UTF-8 (00h is a blank; 01h-1Fh and 7Fh are
// the PC's symbols: smileys, card suits, arrows, the house).
std::string_view Cp437Glyph(std::uint8_t byte);
// The CP437 byte that shows a Unicode character, if any. Every glyph of the
// table maps back to its byte (a blank to 20h, not 00h).
std::optional<std::uint8_t> Cp437FromCodePoint(char32_t code_point);

// CP437 bytes to UTF-8 text.
std::string Utf8FromCp437(std::string_view cp437);
// UTF-8 text to CP437 bytes; a character without a glyph becomes "?", a byte
// that is not UTF-8 is taken as Latin-1.
std::string Cp437FromUtf8(std::string_view utf8);

// Reads one UTF-8 character at the start of `text`: its length in bytes, 0
// when the text ends inside the character (more bytes may follow), -1 when
// the first byte starts no valid character.
int DecodeUtf8(std::string_view text, char32_t& code_point);
std::string Utf8FromCodePoint(char32_t code_point);
