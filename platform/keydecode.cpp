// Terminal bytes to BIOS key strokes, driven by tables of the sequences the
// common terminals send.
#include "platform/keydecode.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <optional>

#include "platform/cp437.h"

namespace {

// Keys that terminals send as sequences, and that the BIOS gives a code of
// their own for each modifier.
enum class Key : std::uint8_t {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del,
  Tab, Return, Esc, Backspace,
  kCount
};

// The BIOS codes of a key plain, with Shift, with Ctrl and with Alt (Alt
// wins over Ctrl, Ctrl over Shift, as the keyboard interrupt decides).
struct ModifiedCodes {
  const char* name;
  KeyStroke plain, shift, ctrl, alt;
};

constexpr KeyStroke X(std::uint8_t scan) { return ExtendedKey(scan); }

constexpr ModifiedCodes kKeyCodes[] = {
    {"F1", X(0x3B), X(0x54), X(0x5E), X(0x68)},
    {"F2", X(0x3C), X(0x55), X(0x5F), X(0x69)},
    {"F3", X(0x3D), X(0x56), X(0x60), X(0x6A)},
    {"F4", X(0x3E), X(0x57), X(0x61), X(0x6B)},
    {"F5", X(0x3F), X(0x58), X(0x62), X(0x6C)},
    {"F6", X(0x40), X(0x59), X(0x63), X(0x6D)},
    {"F7", X(0x41), X(0x5A), X(0x64), X(0x6E)},
    {"F8", X(0x42), X(0x5B), X(0x65), X(0x6F)},
    {"F9", X(0x43), X(0x5C), X(0x66), X(0x70)},
    {"F10", X(0x44), X(0x5D), X(0x67), X(0x71)},
    {"F11", X(0x85), X(0x87), X(0x89), X(0x8B)},
    {"F12", X(0x86), X(0x88), X(0x8A), X(0x8C)},
    {"Up", X(0x48), X(0x48), X(0x8D), X(0x98)},
    {"Down", X(0x50), X(0x50), X(0x91), X(0xA0)},
    {"Left", X(0x4B), X(0x4B), X(0x73), X(0x9B)},
    {"Right", X(0x4D), X(0x4D), X(0x74), X(0x9D)},
    {"Home", X(0x47), X(0x47), X(0x77), X(0x97)},
    {"End", X(0x4F), X(0x4F), X(0x75), X(0x9F)},
    {"PgUp", X(0x49), X(0x49), X(0x84), X(0x99)},
    {"PgDn", X(0x51), X(0x51), X(0x76), X(0xA1)},
    {"Ins", X(0x52), X(0x52), X(0x92), X(0xA2)},
    {"Del", X(0x53), X(0x53), X(0x93), X(0xA3)},
    {"Tab", {0x09, 0x0F}, X(0x0F), X(0x94), X(0xA5)},
    // Alt-Return is taken as Ctrl-Return (0Ah), which terminals rarely send.
    {"Return", {0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, {0x0A, 0x1C}},
    {"Esc", {0x1B, 0x01}, {0x1B, 0x01}, {0x1B, 0x01}, X(0x01)},
    {"Backspace", {0x08, 0x0E}, {0x08, 0x0E}, {0x7F, 0x0E}, X(0x0E)},
};
static_assert(std::size(kKeyCodes) == static_cast<std::size_t>(Key::kCount));

enum Modifier : int { kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8 };

KeyStroke CodeOf(Key key, int modifiers) {
  const ModifiedCodes& c = kKeyCodes[static_cast<std::size_t>(key)];
  if (modifiers & (kAlt | kMeta)) return c.alt;
  if (modifiers & kCtrl) return c.ctrl;
  if (modifiers & kShift) return c.shift;
  return c.plain;
}

// CSI sequences: ESC [ number ; modifier final. `number` 0 matches a
// sequence without a number (or the number 1, which xterm puts before its
// modifier: CSI 1;2P). `shifted` keys are the VT220 F13-F20, which the
// keyboards give for Shift with F3 to F10.
struct CsiEntry {
  char final;
  int number;
  Key key;
  bool shifted;
};

constexpr CsiEntry kCsiKeys[] = {
    {'A', 0, Key::Up, false},     {'B', 0, Key::Down, false},   {'C', 0, Key::Right, false},
    {'D', 0, Key::Left, false},   {'H', 0, Key::Home, false},   {'F', 0, Key::End, false},
    {'P', 0, Key::F1, false},     {'Q', 0, Key::F2, false},     {'R', 0, Key::F3, false},
    {'S', 0, Key::F4, false},     {'Z', 0, Key::Tab, true},
    // rxvt: lower-case finals are Shift with the arrows.
    {'a', 0, Key::Up, true},      {'b', 0, Key::Down, true},    {'c', 0, Key::Right, true},
    {'d', 0, Key::Left, true},
    {'~', 1, Key::Home, false},   {'~', 2, Key::Ins, false},    {'~', 3, Key::Del, false},
    {'~', 4, Key::End, false},    {'~', 5, Key::PgUp, false},   {'~', 6, Key::PgDn, false},
    {'~', 7, Key::Home, false},   {'~', 8, Key::End, false},    {'~', 11, Key::F1, false},
    {'~', 12, Key::F2, false},    {'~', 13, Key::F3, false},    {'~', 14, Key::F4, false},
    {'~', 15, Key::F5, false},    {'~', 17, Key::F6, false},    {'~', 18, Key::F7, false},
    {'~', 19, Key::F8, false},    {'~', 20, Key::F9, false},    {'~', 21, Key::F10, false},
    {'~', 23, Key::F11, false},   {'~', 24, Key::F12, false},   {'~', 25, Key::F3, true},
    {'~', 26, Key::F4, true},     {'~', 28, Key::F5, true},     {'~', 29, Key::F6, true},
    {'~', 31, Key::F7, true},     {'~', 32, Key::F8, true},     {'~', 33, Key::F9, true},
    {'~', 34, Key::F10, true},
};

// The Linux console and rxvt give Shift-F1 and Shift-F2 as F11 and F12.
constexpr CsiEntry kShiftF1F2Keys[] = {
    {'~', 23, Key::F1, true},
    {'~', 24, Key::F2, true},
};

// Linux console: ESC [ [ A to E are F1 to F5.
constexpr Key kLinuxConsoleF[] = {Key::F1, Key::F2, Key::F3, Key::F4, Key::F5};

// SS3 sequences: ESC O [modifier] final (application cursor keys, the VT100
// PF keys, rxvt's Ctrl arrows).
struct Ss3Entry {
  char final;
  Key key;
  int modifiers;
};

constexpr Ss3Entry kSs3Keys[] = {
    {'P', Key::F1, 0},   {'Q', Key::F2, 0},    {'R', Key::F3, 0},    {'S', Key::F4, 0},
    {'A', Key::Up, 0},   {'B', Key::Down, 0},  {'C', Key::Right, 0}, {'D', Key::Left, 0},
    {'H', Key::Home, 0}, {'F', Key::End, 0},   {'M', Key::Return, 0},
    {'a', Key::Up, kCtrl}, {'b', Key::Down, kCtrl}, {'c', Key::Right, kCtrl}, {'d', Key::Left, kCtrl},
};

// The numeric keypad in application mode sends SS3 with these finals.
constexpr std::string_view kKeypadFinals = "jklmnopqrstuvwxyX";
constexpr std::string_view kKeypadChars = "*+,-./0123456789=";

// Scan codes of the letter keys a to z (the Alt letters are these).
constexpr std::uint8_t kLetterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// Alt with the other keys of the main block that the BIOS gives a code.
struct AltCharEntry {
  char c;
  std::uint8_t scan;
};
constexpr AltCharEntry kAltChars[] = {
    {'1', 0x78}, {'2', 0x79}, {'3', 0x7A}, {'4', 0x7B}, {'5', 0x7C}, {'6', 0x7D}, {'7', 0x7E},
    {'8', 0x7F}, {'9', 0x80}, {'0', 0x81}, {'-', 0x82}, {'=', 0x83}, {'[', 0x1A}, {']', 0x1B},
    {';', 0x27}, {'\'', 0x28}, {'`', 0x29}, {'\\', 0x2B}, {',', 0x33}, {'.', 0x34}, {'/', 0x35},
};

std::optional<KeyStroke> AltOfChar(unsigned char c) {
  if (std::isalpha(c)) return ExtendedKey(kLetterScan[std::tolower(c) - 'a']);
  for (const auto& e : kAltChars) {
    if (e.c == static_cast<char>(c)) return ExtendedKey(e.scan);
  }
  if (c == 0x0D) return CodeOf(Key::Return, kAlt);
  if (c == 0x09) return CodeOf(Key::Tab, kAlt);
  if (c == 0x7F || c == 0x08) return CodeOf(Key::Backspace, kAlt);
  return std::nullopt;
}

// A single byte typed without a sequence.
std::optional<KeyStroke> KeyOfByte(unsigned char c) {
  switch (c) {
    case 0x00: return ExtendedKey(0x03);  // Ctrl-@ / Ctrl-Space
    case 0x08:
    case 0x7F: return CodeOf(Key::Backspace, 0);
    case 0x09: return CodeOf(Key::Tab, 0);
    case 0x0A: return CodeOf(Key::Return, kCtrl);  // Ctrl-J, the Ctrl-Return of terminals
    case 0x0D: return CodeOf(Key::Return, 0);
    case 0x1B: return CodeOf(Key::Esc, 0);
    default: break;
  }
  if (c >= 1 && c <= 26) return CharacterKey(c, kLetterScan[c - 1]);
  if (c < 0x80) return CharacterKey(c);
  return std::nullopt;
}

// A character with xterm/kitty modifiers (CSI 27;m;c~ and CSI c;m u).
std::optional<KeyStroke> KeyOfCodePoint(char32_t cp, int modifiers) {
  switch (cp) {
    case 13: return CodeOf(Key::Return, modifiers);
    case 9: return CodeOf(Key::Tab, modifiers);
    case 27: return CodeOf(Key::Esc, modifiers);
    case 8:
    case 127: return CodeOf(Key::Backspace, modifiers);
    default: break;
  }
  if (cp < 0x80) {
    auto c = static_cast<unsigned char>(cp);
    if (modifiers & (kAlt | kMeta)) return AltOfChar(c);
    if ((modifiers & kCtrl) && std::isalpha(c)) return KeyOfByte(static_cast<unsigned char>(c & 0x1F));
    if ((modifiers & kShift) && std::islower(c)) c = static_cast<unsigned char>(std::toupper(c));
    return KeyOfByte(c);
  }
  auto byte = Cp437FromCodePoint(cp);
  if (byte && *byte >= 0x80) return CharacterKey(*byte);
  return std::nullopt;
}

// One step of decoding: what the first bytes of the input gave.
struct Step {
  std::size_t used = 0;  // 0: the input ends inside a sequence
  std::optional<KeyStroke> key;
  std::optional<MouseReport> mouse;
};

Step Used(std::size_t used, std::optional<KeyStroke> key = std::nullopt) {
  Step s;
  s.used = used;
  s.key = key;
  return s;
}

constexpr std::size_t kMaxSequence = 32;

struct CsiParts {
  std::vector<int> numbers;  // missing numbers are 0
  char final = 0;
  std::size_t length = 0;    // bytes from the ESC to the final
  bool private_marker = false;
};

// Reads ESC [ params final starting at s[0] = ESC. False when incomplete.
bool ReadCsi(std::string_view s, CsiParts& parts) {
  std::size_t i = 2;
  if (i < s.size() && (s[i] == '?' || s[i] == '>' || s[i] == '=' || s[i] == '<')) {
    parts.private_marker = true;
    ++i;
  }
  int number = 0;
  bool any = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      number = number * 10 + (c - '0');
      if (number > 99999) number = 99999;
      any = true;
    } else if (c == ';' || c == ':') {
      parts.numbers.push_back(number);
      number = 0;
      any = true;
    } else if ((c >= 0x40 && c <= 0x7E) || c == '$') {
      if (any) parts.numbers.push_back(number);
      parts.final = c;
      parts.length = i + 1;
      return true;
    } else if (c >= 0x20 && c <= 0x2F) {
      continue;  // intermediate bytes: none of the keys uses them
    } else {
      // Not a sequence after all: end it before this byte.
      parts.final = 0;
      parts.length = i;
      return true;
    }
  }
  return false;
}

int NumberAt(const CsiParts& p, std::size_t i, int fallback) {
  return i < p.numbers.size() && p.numbers[i] != 0 ? p.numbers[i] : fallback;
}

std::optional<KeyStroke> KeyOfCsi(const CsiParts& p, TerminalFlavor flavor) {
  if (p.private_marker) return std::nullopt;  // replies to queries, not keys
  int modifiers = NumberAt(p, 1, 1) - 1;
  char final = p.final;
  // rxvt marks Shift, Ctrl and both with the final of the ~ keys.
  if (final == '$' || final == '^' || final == '@') {
    modifiers = final == '$' ? kShift : final == '^' ? kCtrl : kCtrl | kShift;
    final = '~';
  }
  const int number = NumberAt(p, 0, 0);
  if (final == '~' && number == 27) {
    return KeyOfCodePoint(static_cast<char32_t>(NumberAt(p, 2, 0)), modifiers);
  }
  if (final == 'u') return KeyOfCodePoint(static_cast<char32_t>(number), modifiers);
  auto match = [&](const CsiEntry& e) {
    return e.final == final && (e.final == '~' ? e.number == number : number <= 1);
  };
  if (flavor != TerminalFlavor::Xterm) {
    for (const auto& e : kShiftF1F2Keys) {
      if (match(e)) return CodeOf(e.key, modifiers | kShift);
    }
  }
  for (const auto& e : kCsiKeys) {
    if (match(e)) return CodeOf(e.key, modifiers | (e.shifted ? kShift : 0));
  }
  return std::nullopt;
}

Step DecodeMouse(std::string_view s, bool at_end);
Step DecodeStep(std::string_view s, TerminalFlavor flavor, bool at_end);

Step DecodeCsi(std::string_view s, TerminalFlavor flavor, bool at_end) {
  if (s.size() >= 3 && (s[2] == '<' || s[2] == 'M')) return DecodeMouse(s, at_end);
  if (s.size() >= 3 && s[2] == '[') {
    if (s.size() < 4) return at_end ? Used(3) : Used(0);
    const int index = s[3] - 'A';
    if (index >= 0 && index < static_cast<int>(std::size(kLinuxConsoleF))) {
      return Used(4, CodeOf(kLinuxConsoleF[index], 0));
    }
    return Used(4);
  }
  CsiParts parts;
  if (!ReadCsi(s, parts)) {
    if (at_end || s.size() > kMaxSequence) return Used(s.size());  // a broken sequence is dropped
    return Used(0);
  }
  return Used(parts.length, KeyOfCsi(parts, flavor));
}

// xterm mouse reports: SGR form ESC [ < b ; x ; y M (press) or m (release),
// and the old form ESC [ M b x y with each byte offset by 32.
Step DecodeMouse(std::string_view s, bool at_end) {
  Step step;
  if (s[2] == 'M') {
    if (s.size() < 6) return at_end ? Used(s.size()) : Used(0);
    MouseReport m;
    const int b = static_cast<unsigned char>(s[3]) - 32;
    m.button = b & 0x43;
    m.press = (b & 3) != 3 || (b & 0x40);
    m.column = static_cast<unsigned char>(s[4]) - 32;
    m.row = static_cast<unsigned char>(s[5]) - 32;
    step.used = 6;
    if (!(b & 0x20)) step.mouse = m;  // motion reports are not asked for
    return step;
  }
  CsiParts parts;
  if (!ReadCsi(s, parts)) {
    if (at_end || s.size() > kMaxSequence) return Used(s.size());
    return Used(0);
  }
  step.used = parts.length;
  if ((parts.final == 'M' || parts.final == 'm') && parts.numbers.size() >= 3) {
    MouseReport m;
    const int b = parts.numbers[0];
    m.button = b & 0x43;
    m.press = parts.final == 'M';
    m.column = parts.numbers[1];
    m.row = parts.numbers[2];
    if (!(b & 0x20)) step.mouse = m;
  }
  return step;
}

Step DecodeSs3(std::string_view s, bool at_end) {
  std::size_t i = 2;
  int modifiers = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    modifiers = modifiers * 10 + (s[i] - '0');
    ++i;
  }
  if (i >= s.size()) return at_end ? Used(s.size()) : Used(0);
  modifiers = modifiers > 0 ? modifiers - 1 : 0;
  const char final = s[i];
  for (const auto& e : kSs3Keys) {
    if (e.final == final) return Used(i + 1, CodeOf(e.key, modifiers | e.modifiers));
  }
  if (auto at = kKeypadFinals.find(final); at != std::string_view::npos) {
    return Used(i + 1, CharacterKey(static_cast<std::uint8_t>(kKeypadChars[at])));
  }
  return Used(i + 1);
}

Step DecodeEscape(std::string_view s, TerminalFlavor flavor, bool at_end) {
  if (s.size() == 1) return at_end ? Used(1, CodeOf(Key::Esc, 0)) : Used(0);
  const auto next = static_cast<unsigned char>(s[1]);
  if (next == '[' || next == 'O') {
    // At the timer a bare ESC [ or ESC O was Alt with that key.
    if (s.size() == 2 && at_end) return Used(2, AltOfChar(next));
    return next == '[' ? DecodeCsi(s, flavor, at_end) : DecodeSs3(s, at_end);
  }
  if (next == 0x1B) {
    // ESC before a sequence (or before Esc) is Alt with that key.
    Step inner = DecodeStep(s.substr(1), flavor, at_end);
    if (inner.used == 0) return inner;
    inner.used += 1;
    if (inner.key) {
      KeyStroke k = *inner.key;
      if (k == CodeOf(Key::Esc, 0)) {
        inner.key = CodeOf(Key::Esc, kAlt);
      } else {
        for (std::size_t i = 0; i < std::size(kKeyCodes); ++i) {
          const auto& c = kKeyCodes[i];
          if (k == c.plain || k == c.shift || k == c.ctrl) {
            inner.key = c.alt;
            break;
          }
        }
      }
    }
    return inner;
  }
  if (auto alt = AltOfChar(next)) return Used(2, alt);
  // Esc followed by something Alt cannot change: the Esc key, then the rest.
  return Used(1, CodeOf(Key::Esc, 0));
}

Step DecodeStep(std::string_view s, TerminalFlavor flavor, bool at_end) {
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == 0x1B) return DecodeEscape(s, flavor, at_end);
  if (c < 0x80) return Used(1, KeyOfByte(c));
  char32_t cp = 0;
  int length = DecodeUtf8(s, cp);
  if (length == 0 && !at_end) return Used(0);
  if (length <= 0) {
    cp = c;  // not UTF-8: a Latin-1 byte
    length = 1;
  }
  Step step = Used(static_cast<std::size_t>(length));
  if (auto byte = Cp437FromCodePoint(cp); byte && *byte >= 0x80) step.key = CharacterKey(*byte);
  return step;
}

void Decode(KeyDecoder& decoder, bool at_end, std::vector<DecodedInput>& out) {
  std::string_view s = decoder.pending;
  while (!s.empty()) {
    Step step = DecodeStep(s, decoder.flavor, at_end);
    if (step.used == 0) break;
    if (step.key) out.push_back(DecodedInput{false, *step.key, {}});
    if (step.mouse) out.push_back(DecodedInput{true, {}, *step.mouse});
    s.remove_prefix(step.used);
  }
  decoder.pending = std::string(s);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Other spellings of key names.
struct NameAlias {
  const char* alias;
  const char* name;
};
constexpr NameAlias kNameAliases[] = {
    {"Enter", "Return"},    {"Escape", "Esc"},   {"PageUp", "PgUp"}, {"PageDown", "PgDn"},
    {"Insert", "Ins"},      {"Delete", "Del"},   {"BS", "Backspace"},
};

constexpr std::string_view kModifierPrefixes[] = {"", "Shift-", "Ctrl-", "Alt-"};

KeyStroke CodeOfPrefix(const ModifiedCodes& c, std::size_t prefix) {
  switch (prefix) {
    case 1: return c.shift;
    case 2: return c.ctrl;
    case 3: return c.alt;
    default: return c.plain;
  }
}

std::optional<KeyStroke> NamedKey(std::string_view name) {
  // Ctrl-J has the Ctrl-Return code with the J key's scan code.
  if (EqualNoCase(name, "Ctrl-J")) return CharacterKey(0x0A, 0x24);
  for (const auto& a : kNameAliases) {
    for (std::size_t p = 0; p < std::size(kModifierPrefixes); ++p) {
      const std::string_view prefix = kModifierPrefixes[p];
      if (name.size() > prefix.size() && EqualNoCase(name.substr(0, prefix.size()), prefix) &&
          EqualNoCase(name.substr(prefix.size()), a.alias)) {
        return NamedKey(std::string(prefix) + a.name);
      }
    }
  }
  for (std::size_t p = 0; p < std::size(kModifierPrefixes); ++p) {
    const std::string_view prefix = kModifierPrefixes[p];
    if (name.size() <= prefix.size() || !EqualNoCase(name.substr(0, prefix.size()), prefix)) continue;
    const std::string_view rest = name.substr(prefix.size());
    for (const auto& c : kKeyCodes) {
      if (EqualNoCase(rest, c.name)) return CodeOfPrefix(c, p);
    }
    if (rest.size() == 1 && p == 3) return AltOfChar(static_cast<unsigned char>(rest[0]));
    if (rest.size() == 1 && p == 2 && std::isalpha(static_cast<unsigned char>(rest[0]))) {
      return KeyOfByte(static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(rest[0])) & 0x1F));
    }
  }
  if (EqualNoCase(name, "Space")) return CharacterKey(' ');
  char32_t cp = 0;
  if (DecodeUtf8(name, cp) == static_cast<int>(name.size()) && cp >= 0x20) {
    if (cp < 0x7F) return CharacterKey(static_cast<std::uint8_t>(cp));
    auto byte = Cp437FromCodePoint(cp);
    if (byte && *byte >= 0x80) return CharacterKey(*byte);
  }
  return std::nullopt;
}

void AddTypedText(std::string_view utf8, std::vector<KeyStroke>& keys) {
  for (char c : Cp437FromUtf8(utf8)) {
    auto b = static_cast<unsigned char>(c);
    keys.push_back(b < 0x20 ? KeyOfByte(b).value_or(CharacterKey(b)) : CharacterKey(b));
  }
}

}  // namespace

TerminalFlavor TerminalFlavorOf(std::string_view term_name) {
  if (term_name == "linux" || term_name.starts_with("linux-")) return TerminalFlavor::LinuxConsole;
  if (term_name.starts_with("rxvt")) return TerminalFlavor::Rxvt;
  return TerminalFlavor::Xterm;
}

void FeedKeyDecoder(KeyDecoder& decoder, std::string_view bytes, std::vector<DecodedInput>& out) {
  decoder.pending.append(bytes);
  Decode(decoder, false, out);
}

bool KeyDecoderPending(const KeyDecoder& decoder) { return !decoder.pending.empty(); }

void ExpireKeyDecoder(KeyDecoder& decoder, std::vector<DecodedInput>& out) { Decode(decoder, true, out); }

bool KeyStrokeFromName(std::string_view name, KeyStroke& key) {
  auto found = NamedKey(name);
  if (!found) return false;
  key = *found;
  return true;
}

std::string KeyStrokeName(KeyStroke key) {
  for (std::size_t p = 0; p < std::size(kModifierPrefixes); ++p) {
    for (const auto& c : kKeyCodes) {
      if (CodeOfPrefix(c, p) == key) return std::string(kModifierPrefixes[p]) + c.name;
    }
  }
  if (key.ascii == 0) {
    for (int letter = 0; letter < 26; ++letter) {
      if (kLetterScan[letter] == key.scan) return std::string("Alt-") + static_cast<char>('A' + letter);
    }
    for (const auto& e : kAltChars) {
      if (e.scan == key.scan) return std::string("Alt-") + e.c;
    }
  }
  if (key.ascii >= 1 && key.ascii <= 26) return std::string("Ctrl-") + static_cast<char>('A' + key.ascii - 1);
  if (key.ascii == ' ') return "Space";
  if (key.ascii > ' ') return std::string(Cp437Glyph(key.ascii));
  char text[16];
  std::snprintf(text, sizeof text, "Key %02X%02X", key.scan, key.ascii);
  return text;
}

bool ParseKeyScript(std::string_view text, std::vector<KeyStroke>& keys, std::string& error) {
  int line = 1;
  std::size_t i = 0;
  bool line_start = true;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
      line_start = true;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '#' && line_start) {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    line_start = false;
    if (c == '"') {
      std::string typed;
      ++i;
      bool closed = false;
      while (i < text.size() && text[i] != '\n') {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
          typed += text[i + 1];
          i += 2;
          continue;
        }
        if (text[i] == '"') {
          closed = true;
          ++i;
          break;
        }
        typed += text[i++];
      }
      if (!closed) {
        error = "line " + std::to_string(line) + ": quoted text without its closing quote";
        return false;
      }
      AddTypedText(typed, keys);
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    const std::string_view name = text.substr(i, end - i);
    KeyStroke key;
    if (!KeyStrokeFromName(name, key)) {
      error = "line " + std::to_string(line) + ": unknown key name \"" + std::string(name) + "\"";
      return false;
    }
    keys.push_back(key);
    i = end;
  }
  return true;
}
