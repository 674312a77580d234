// Code page 437, the character set of the PC's text screen: the one glyph
// table of the suite. Control codes 01h-1Fh and 7Fh are glyphs on this
// screen (smileys, arrows, the house), not controls, so a general-purpose
// converter will not do.
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Glyph of each byte as UTF-8, 16 to a row. 00h shows as a blank, FFh is
// the no-break space.
constexpr std::array<std::string_view, 256> kGlyphs = {
    /* 0x */ " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    /* 1x */ "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    /* 2x */ " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    /* 3x */ "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    /* 4x */ "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    /* 5x */ "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    /* 6x */ "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    /* 7x */ "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    /* 8x */ "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    /* 9x */ "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    /* Ax */ "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    /* Bx */ "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    /* Cx */ "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    /* Dx */ "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    /* Ex */ "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    /* Fx */ "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",
};

// Code points that are not in the table but that people type for one of its
// glyphs (the Greek small beta for the sharp s, the micro sign's letter, the
// ohm sign).
constexpr std::pair<char32_t, std::uint8_t> kAliases[] = {
    {0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2126, 0xEA}, {0x2205, 0xED}, {0x2208, 0xEE}, {0x2211, 0xE4},
};

struct ReverseEntry {
  char32_t code_point;
  std::uint8_t byte;
};

std::array<ReverseEntry, 256> BuildReverseTable() {
  std::array<ReverseEntry, 256> table{};
  for (int b = 0; b < 256; ++b) {
    char32_t cp = 0;
    (void)DecodeUtf8(kGlyphs[static_cast<std::size_t>(b)], cp);
    table[static_cast<std::size_t>(b)] = {cp, static_cast<std::uint8_t>(b)};
  }
  // 00h and 20h both show as a blank; a typed blank is 20h.
  table[0].code_point = 0;
  std::sort(table.begin(), table.end(),
            [](const ReverseEntry& a, const ReverseEntry& b) { return a.code_point < b.code_point; });
  return table;
}

const std::array<ReverseEntry, 256>& ReverseTable() {
  static const std::array<ReverseEntry, 256> table = BuildReverseTable();
  return table;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string_view Cp437Glyph(std::uint8_t byte) { return kGlyphs[byte]; }

std::optional<std::uint8_t> Cp437FromCodePoint(char32_t code_point) {
  if (code_point == 0) return std::uint8_t{0};
  const auto& table = ReverseTable();
  auto it = std::lower_bound(table.begin(), table.end(), code_point,
                             [](const ReverseEntry& e, char32_t cp) { return e.code_point < cp; });
  if (it != table.end() && it->code_point == code_point) return it->byte;
  for (const auto& [cp, byte] : kAliases) {
    if (cp == code_point) return byte;
  }
  return std::nullopt;
}

int DecodeUtf8(std::string_view text, char32_t& code_point) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  int length = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    code_point = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= text.size()) return 0;
    const auto b = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return -1;
  code_point = cp;
  return length;
}

std::string Utf8FromCp437(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (char c : cp437) out += Cp437Glyph(static_cast<std::uint8_t>(c));
  return out;
}

std::string Cp437FromUtf8(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    char32_t cp = 0;
    int used = DecodeUtf8(utf8, cp);
    if (used <= 0) {
      // A byte that starts no character: taken as Latin-1, as older
      // terminals and files send it.
      cp = static_cast<unsigned char>(utf8[0]);
      used = 1;
    }
    auto byte = Cp437FromCodePoint(cp);
    out += static_cast<char>(byte ? *byte : '?');
    utf8.remove_prefix(static_cast<std::size_t>(used));
  }
  return out;
}

std::string Utf8FromCodePoint(char32_t code_point) {
  std::string out;
  AppendUtf8(out, code_point);
  return out;
}
