// The keyboard's BIOS key strokes (interrupt 16h) and the decoder that turns
// terminal bytes into them: xterm, VT220, rxvt and Linux console escape
// sequences with their modifier forms, Alt as an Esc prefix, UTF-8 typed
// characters, a lone Esc after a short timer, and xterm mouse reports.
//
// Inside the suite a key is what the BIOS gave: the character code and the
// scan code. Extended keys (function keys, cursor keys, Alt letters) have
// character code 0 and say which key by their scan code.
//
// Ctrl-Return: the PC gives 0Ah for it, the same code as Ctrl-J. Most
// terminals send Return for Ctrl-Return, so Ctrl-J is the key to press; the
// xterm and kitty forms of Ctrl-Return and Alt-Return are taken as it too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct KeyStroke {
  std::uint8_t ascii = 0;  // character code, 0 for an extended key
  std::uint8_t scan = 0;   // scan code (0 for typed characters without one)
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

[[nodiscard]] constexpr KeyStroke ExtendedKey(std::uint8_t scan) { return KeyStroke{0, scan}; }
[[nodiscard]] constexpr KeyStroke CharacterKey(std::uint8_t ascii, std::uint8_t scan = 0) {
  return KeyStroke{ascii, scan};
}

// BIOS scan codes of the keys the suite reads.
enum BiosScan : std::uint8_t {
  kScanEsc = 0x01, kScanBackspace = 0x0E, kScanTab = 0x0F, kScanReturn = 0x1C,
  kScanF1 = 0x3B, kScanF2 = 0x3C, kScanF3 = 0x3D, kScanF10 = 0x44,
  kScanHome = 0x47, kScanUp = 0x48, kScanPgUp = 0x49, kScanLeft = 0x4B, kScanRight = 0x4D,
  kScanEnd = 0x4F, kScanDown = 0x50, kScanPgDn = 0x51, kScanIns = 0x52, kScanDel = 0x53,
  kScanShiftF1 = 0x54, kScanCtrlF1 = 0x5E, kScanAltF1 = 0x68,
  kScanCtrlF10 = 0x67, kScanAltF3 = 0x6A, kScanAltF8 = 0x6F, kScanAltF10 = 0x71,
};

// A mouse report of the terminal (xterm button numbers: 0 left, 1 middle,
// 2 right, 3 release in the old form; 64-67 wheel up, down, left, right).
struct MouseReport {
  int button = 0;
  bool press = true;
  int column = 1;  // 1-based terminal cell
  int row = 1;
};

struct DecodedInput {
  bool is_mouse = false;
  KeyStroke key;
  MouseReport mouse;
};

// Terminals that differ in a few sequences: the Linux console and rxvt send
// CSI 23~ and 24~ for Shift-F1 and Shift-F2, where xterm means F11 and F12.
enum class TerminalFlavor { Xterm, LinuxConsole, Rxvt };
TerminalFlavor TerminalFlavorOf(std::string_view term_name);

struct KeyDecoder {
  TerminalFlavor flavor = TerminalFlavor::Xterm;
  std::string pending;  // bytes of a sequence not yet complete
};

// How long an Esc may wait for the rest of a sequence before it counts as
// the Esc key.
constexpr int kLoneEscapeDelayMs = 25;

// Decodes `bytes` (after what is pending) and appends the keys and mouse
// reports found; an incomplete sequence stays pending.
void FeedKeyDecoder(KeyDecoder& decoder, std::string_view bytes, std::vector<DecodedInput>& out);
// True while bytes wait for the Esc timer.
[[nodiscard]] bool KeyDecoderPending(const KeyDecoder& decoder);
// The Esc timer ran out: what is pending is taken as typed (a lone Esc is
// the Esc key; a broken sequence gives its keys one by one).
void ExpireKeyDecoder(KeyDecoder& decoder, std::vector<DecodedInput>& out);

// Key names, as key files and test output spell them: "F2", "Shift-F6",
// "Alt-X", "Ctrl-X", "Return", "Esc", "Shift-Tab", "PgDn", "Ctrl-Return",
// "a" (a single character types itself). Names are matched ignoring case.
[[nodiscard]] bool KeyStrokeFromName(std::string_view name, KeyStroke& key);
// The name of a key stroke; typed characters give their UTF-8 glyph, keys
// without a name "Key 00xx".
std::string KeyStrokeName(KeyStroke key);

// Parses a key file: key names separated by blanks or line ends, and
// "quoted text" typed character by character (\" and \\ inside quotes); a
// line whose first non-blank is "#" is a comment. Text is UTF-8 and typed
// as CP437. False with a message naming the line for an unknown name or an
// unclosed quote.
[[nodiscard]] bool ParseKeyScript(std::string_view text, std::vector<KeyStroke>& keys, std::string& error);
