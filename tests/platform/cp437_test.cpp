/*
 * Checks the conversions between code page 437 bytes, Unicode code points and UTF-8 text. One test
 * pins chosen glyphs by value; the next walks the byte range, decodes each glyph and maps its code
 * point back, so the two directions cannot drift apart. Whole strings then go through
 * Cp437FromUtf8 and Utf8FromCp437, and DecodeUtf8 is tried by itself on cut-off and malformed
 * input.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Cp437, GlyphsOfTheScreen) {
  struct Case {
    std::uint8_t byte;
    const char* utf8;
    const char* note;
  } cases[] = {
      {0x00, " ", "NUL shows as a blank"},
      {0x01, "\u263A", "white smiley"},
      {0x03, "\u2665", "heart"},
      {0x10, "\u25BA", "right-pointing triangle (speed marker)"},
      {0x18, "\u2191", "up arrow"},
      {0x19, "\u2193", "down arrow"},
      {0x1A, "\u2192", "right arrow"},
      {0x1B, "\u2190", "left arrow"},
      {0x1F, "\u25BC", "down-pointing triangle"},
      {0x41, "A", "ASCII stays"},
      {0x7F, "\u2302", "house"},
      {0x81, "\u00FC", "u umlaut"},
      {0xB3, "\u2502", "single vertical line"},
      {0xBA, "\u2551", "double vertical line"},
      {0xC4, "\u2500", "single horizontal line"},
      {0xC9, "\u2554", "double top-left corner"},
      {0xCD, "\u2550", "double horizontal line"},
      {0xDA, "\u250C", "single top-left corner"},
      {0xE1, "\u00DF", "sharp s"},
      {0xF0, "\u2261", "identical to"},
      {0xFE, "\u25A0", "black square"},
      {0xFF, "\u00A0", "no-break space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(Cp437Glyph(c.byte), c.utf8);
  }
}

TEST(Cp437, EveryGlyphIsOneCharacterAndMapsBack) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string_view glyph = Cp437Glyph(static_cast<std::uint8_t>(b));
    char32_t cp = 0;
    ASSERT_EQ(DecodeUtf8(glyph, cp), static_cast<int>(glyph.size())) << "exactly one character";
    // Both 00h and 20h show U+0020, which can map back to only one of them. Without the skip, 20h
    // would fail the uniqueness check and byte 0 the way back.
    if (b == 0) continue;  // shares the blank with 20h
    EXPECT_TRUE(seen.insert(cp).second) << "no two bytes share a glyph";
    auto back = Cp437FromCodePoint(cp);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, b);
  }
  EXPECT_EQ(Cp437FromCodePoint(U' '), 0x20) << "a typed blank is 20h";
}

TEST(Cp437, TypedTextToCp437) {
  struct Case {
    const char* utf8;
    // "\x80" and "a" stand apart in the table because a hex escape swallows the hex digits that
    // follow it, here the letter a.
    std::string cp437;
    const char* note;
  } cases[] = {
      {"M\u00FCller", "M\x81ller", "umlaut"},
      {"\u00C7a \u00E9t\u00E9", "\x80" "a \x82t\x82", "c cedilla, e acute"},
      {"\u03B2", "\xE1", "a Greek beta types the sharp s"},
      {"\u20AC", "?", "no euro sign on this screen"},
      {"\xE9t\xE9", "\x82t\x82", "Latin-1 bytes are taken as Latin-1"},
      {"\u2554\u2550\u2557", "\xC9\xCD\xBB", "box characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(Cp437FromUtf8(c.utf8), c.cp437);
  }
}

TEST(Cp437, ScreenTextToUtf8AndBack) {
  std::string all;
  // Byte 0 is left out because its glyph is the same blank as that of 20h, so the glyph alone
  // cannot lead back to it.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Cp437FromUtf8(Utf8FromCp437(all)), all);
}

TEST(Cp437, DecodeUtf8RefusesBrokenForms) {
  struct Case {
    std::string bytes;
    int expected;
    const char* note;
  } cases[] = {
      {"\xC3", 0, "the text ends inside the character"},
      {"\xE2\x94", 0, "two of three bytes"},
      {"\xC0\x80", -1, "overlong NUL"},
      {"\xED\xA0\x80", -1, "surrogate"},
      {"\x80", -1, "continuation byte first"},
      {"\xC3\x28", -1, "second byte not a continuation"},
      {"\xF0\x9F\x98\x80", 4, "four-byte character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    char32_t cp = 0;
    // A positive result is the length in bytes, 0 means that more bytes could still complete the
    // character, and -1 that none could.
    EXPECT_EQ(DecodeUtf8(c.bytes, cp), c.expected);
  }
}

}  // namespace
