/*
 * Checks the way from terminal bytes, key names and key scripts to BIOS key codes. FeedKeyDecoder
 * adds finished keys and mouse reports to a list and keeps an unfinished sequence in the decoder
 * for the next feed, while ExpireKeyDecoder settles what is still waiting, as the Esc timer would.
 * Names and scripts lead to the same KeyStroke values without a decoder, so scripted keys can
 * stand in for typed ones.
 */
#include "platform/keydecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An extended key has character 0 and is told apart by its scan code alone.
constexpr KeyStroke Ext(std::uint8_t scan) { return KeyStroke{0, scan}; }
// The scan code defaults to 0, which is what the decoder gives for plain typed characters such as
// 'a'.
constexpr KeyStroke Chr(std::uint8_t ascii, std::uint8_t scan = 0) { return KeyStroke{ascii, scan}; }

// Feeds the bytes, lets the Esc timer run out, and returns the keys.
std::vector<KeyStroke> DecodeKeys(std::string_view bytes, TerminalFlavor flavor = TerminalFlavor::Xterm) {
  KeyDecoder decoder;
  decoder.flavor = flavor;
  std::vector<DecodedInput> out;
  FeedKeyDecoder(decoder, bytes, out);
  // Without this step a lone Esc, or Esc followed by "[", would stay in the decoder as a possible
  // start of a longer sequence and give no key.
  ExpireKeyDecoder(decoder, out);
  std::vector<KeyStroke> keys;
  for (const DecodedInput& in : out) {
    if (!in.is_mouse) keys.push_back(in.key);
  }
  return keys;
}

// Prints the scan code before the character, like a BIOS key word in hex: Up is "4800" and Return
// is "1C0D".
std::string Show(const std::vector<KeyStroke>& keys) {
  std::string text;
  for (KeyStroke k : keys) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X%02X ", k.scan, k.ascii);
    text += buf;
  }
  return text;
}

struct Case {
  // Read up to its first NUL, so a row cannot contain a zero byte. Rows such as Esc with "a" or
  // "1" are written as two literals, because those characters are hex digits and would be taken
  // into the escape.
  const char* bytes;
  KeyStroke expected;
  const char* note;
};

// BIOS codes: scan code in the high byte, character in the low byte.
const Case kCases[] = {
    // Cursor keys, xterm normal and application mode, VT220 editing keys.
    {"\x1b[A", Ext(0x48), "Up"},
    {"\x1bOB", Ext(0x50), "Down, application mode"},
    {"\x1b[C", Ext(0x4D), "Right"},
    {"\x1bOD", Ext(0x4B), "Left, application mode"},
    {"\x1b[H", Ext(0x47), "Home, xterm"},
    {"\x1b[1~", Ext(0x47), "Home, VT220"},
    {"\x1b[7~", Ext(0x47), "Home, rxvt"},
    {"\x1bOF", Ext(0x4F), "End, application mode"},
    {"\x1b[4~", Ext(0x4F), "End, VT220"},
    {"\x1b[5~", Ext(0x49), "PgUp"},
    {"\x1b[6~", Ext(0x51), "PgDn"},
    {"\x1b[2~", Ext(0x52), "Ins"},
    {"\x1b[3~", Ext(0x53), "Del"},
    // Modifier forms.
    {"\x1b[1;5A", Ext(0x8D), "Ctrl-Up"},
    {"\x1b[1;5B", Ext(0x91), "Ctrl-Down"},
    {"\x1b[1;5D", Ext(0x73), "Ctrl-Left"},
    {"\x1b[1;5C", Ext(0x74), "Ctrl-Right"},
    {"\x1b[1;5H", Ext(0x77), "Ctrl-Home"},
    {"\x1b[1;5F", Ext(0x75), "Ctrl-End"},
    {"\x1b[5;5~", Ext(0x84), "Ctrl-PgUp"},
    {"\x1b[6;5~", Ext(0x76), "Ctrl-PgDn"},
    {"\x1b[2;5~", Ext(0x92), "Ctrl-Ins"},
    {"\x1b[3;5~", Ext(0x93), "Ctrl-Del"},
    {"\x1b[1;2A", Ext(0x48), "Shift-Up is Up"},
    {"\x1b[1;3D", Ext(0x9B), "Alt-Left"},
    {"\x1bOa", Ext(0x8D), "Ctrl-Up, rxvt"},
    {"\x1b[d", Ext(0x4B), "Shift-Left, rxvt"},
    // Function keys.
    {"\x1bOP", Ext(0x3B), "F1, xterm"},
    {"\x1b[11~", Ext(0x3B), "F1, VT100 / PuTTY"},
    {"\x1b[[A", Ext(0x3B), "F1, Linux console"},
    {"\x1bOQ", Ext(0x3C), "F2"},
    {"\x1b[12~", Ext(0x3C), "F2, VT100"},
    {"\x1b[[E", Ext(0x3F), "F5, Linux console"},
    {"\x1b[15~", Ext(0x3F), "F5"},
    {"\x1b[17~", Ext(0x40), "F6"},
    {"\x1b[21~", Ext(0x44), "F10"},
    {"\x1b[1;2P", Ext(0x54), "Shift-F1, xterm"},
    {"\x1bO2P", Ext(0x54), "Shift-F1, old xterm"},
    {"\x1b[1;5Q", Ext(0x5F), "Ctrl-F2"},
    {"\x1b[1;3R", Ext(0x6A), "Alt-F3"},
    {"\x1b[13;3~", Ext(0x6A), "Alt-F3, VT100 numbering"},
    {"\x1b[17;2~", Ext(0x59), "Shift-F6"},
    {"\x1b[29~", Ext(0x59), "Shift-F6 as F16, VT220"},
    {"\x1b[34~", Ext(0x5D), "Shift-F10 as F20, VT220"},
    {"\x1b[21;2~", Ext(0x5D), "Shift-F10"},
    {"\x1b[21;5~", Ext(0x67), "Ctrl-F10"},
    {"\x1b[20;3~", Ext(0x70), "Alt-F9"},
    {"\x1b[19;3~", Ext(0x6F), "Alt-F8"},
    {"\x1b[21;3~", Ext(0x71), "Alt-F10"},
    {"\x1b[1;3P", Ext(0x68), "Alt-F1"},
    {"\x1b[21;7~", Ext(0x71), "Ctrl-Alt-F10 counts as Alt"},
    {"\x1b[15$", Ext(0x58), "Shift-F5, rxvt"},
    {"\x1b[11^", Ext(0x5E), "Ctrl-F1, rxvt"},
    {"\x1b[23~", Ext(0x85), "F11, xterm"},
    // Tab, Return, Backspace, Esc.
    {"\t", Chr(0x09, 0x0F), "Tab"},
    {"\x1b[Z", Ext(0x0F), "Shift-Tab"},
    {"\r", Chr(0x0D, 0x1C), "Return"},
    {"\n", Chr(0x0A, 0x1C), "Ctrl-J stands for Ctrl-Return"},
    {"\x1b\r", Chr(0x0A, 0x1C), "Alt-Return is taken as Ctrl-Return"},
    {"\x1b[27;5;13~", Chr(0x0A, 0x1C), "Ctrl-Return, xterm modifyOtherKeys"},
    {"\x1b[13;5u", Chr(0x0A, 0x1C), "Ctrl-Return, kitty"},
    {"\x1b[9;2u", Ext(0x0F), "Shift-Tab, kitty"},
    {"\x7f", Chr(0x08, 0x0E), "Backspace sent as DEL"},
    {"\x08", Chr(0x08, 0x0E), "Backspace sent as BS"},
    {"\x1b", Chr(0x1B, 0x01), "a lone Esc after the timer"},
    {"\x1b\x1b", Ext(0x01), "Esc Esc is Alt-Esc"},
    // Alt letters and digits, as an Esc prefix.
    {"\x1bx", Ext(0x2D), "Alt-X"},
    {"\x1bX", Ext(0x2D), "Alt-X with Shift"},
    {"\x1b" "a", Ext(0x1E), "Alt-A"},
    {"\x1bm", Ext(0x32), "Alt-M"},
    {"\x1b" "1", Ext(0x78), "Alt-1"},
    {"\x1b" "0", Ext(0x81), "Alt-0"},
    {"\x1b[", Ext(0x1A), "Esc [ left alone is Alt-["},
    {"\x1b\x1b[A", Ext(0x98), "Alt-Up, Esc before the sequence"},
    {"\x1b[120;3u", Ext(0x2D), "Alt-X, kitty"},
    // Control keys reach the program as keys.
    {"\x03", Chr(0x03, 0x2E), "Ctrl-C"},
    {"\x13", Chr(0x13, 0x1F), "Ctrl-S"},
    {"\x11", Chr(0x11, 0x10), "Ctrl-Q"},
    {"\x1a", Chr(0x1A, 0x2C), "Ctrl-Z"},
    {"\x05", Chr(0x05, 0x12), "Ctrl-E (WordStar up)"},
    {"\x18", Chr(0x18, 0x2D), "Ctrl-X (WordStar down)"},
    // Typed characters.
    {"a", Chr('a'), "a letter"},
    {"\xc3\xbc", Chr(0x81), "u umlaut from UTF-8"},
    {"\xe2\x95\x90", Chr(0xCD), "a box character typed"},
    {"\x1bOk", Chr('+'), "keypad plus, application mode"},
};

// The modifier number in a sequence is 1 plus Shift 1, Alt 2 and Ctrl 4. So "1;5Q" is Ctrl-F2, and
// the 7 in "21;7~" is Ctrl with Alt, for which Alt wins. Function key codes run on from F1 within
// each group: Shift-F1 is 54, so Shift-F10 is 54 + 9 = 5D.
TEST(KeyDecoder, RawBytesGiveBiosCodes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.note);
    const auto keys = DecodeKeys(c.bytes);
    // Exactly one key may come out. This catches a sequence that is recognised but also leaks an
    // Esc or its remaining bytes as typed characters, and it guards the index below.
    ASSERT_EQ(keys.size(), 1u) << Show(keys);
    EXPECT_EQ(keys[0], c.expected) << Show(keys);
  }
}

// The same bytes mean different keys on different terminals: "23~" is F11 for xterm but Shift-F1
// on the Linux console, so the flavor has to be set before the bytes are fed.
TEST(KeyDecoder, ShiftF1AndF2OnTheLinuxConsoleAndRxvt) {
  EXPECT_EQ(DecodeKeys("\x1b[23~", TerminalFlavor::LinuxConsole), std::vector<KeyStroke>{Ext(0x54)});
  EXPECT_EQ(DecodeKeys("\x1b[24~", TerminalFlavor::Rxvt), std::vector<KeyStroke>{Ext(0x55)});
  EXPECT_EQ(DecodeKeys("\x1b[24~", TerminalFlavor::Xterm), std::vector<KeyStroke>{Ext(0x86)}) << "F12";
  EXPECT_EQ(TerminalFlavorOf("linux"), TerminalFlavor::LinuxConsole);
  // Longer terminal names must be recognised too, and a name of neither special kind falls back to
  // Xterm.
  EXPECT_EQ(TerminalFlavorOf("rxvt-unicode-256color"), TerminalFlavor::Rxvt);
  EXPECT_EQ(TerminalFlavorOf("tmux-256color"), TerminalFlavor::Xterm);
}

// Each sequence ends at its own final byte, so the "ab" right after F1 must come out as two
// letters and not as part of the sequence.
TEST(KeyDecoder, SeveralKeysInOneRead) {
  const auto keys = DecodeKeys("\x1b[A\x1bOPab\x1b[21~\r");
  EXPECT_EQ(keys, (std::vector<KeyStroke>{Ext(0x48), Ext(0x3B), Chr('a'), Chr('b'), Ext(0x44), Chr(0x0D, 0x1C)}))
      << Show(keys);
}

TEST(KeyDecoder, AnEscWaitsForTheTimerOnly) {
  // One decoder serves all the feeds, because the unfinished bytes live in it. Esc, then "[1;2",
  // then "P" add up to Shift-F1, although no single read holds the whole sequence.
  KeyDecoder decoder;
  std::vector<DecodedInput> out;
  FeedKeyDecoder(decoder, "\x1b", out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(KeyDecoderPending(decoder));
  // The rest of the sequence comes in the next read: no Esc is made of it.
  FeedKeyDecoder(decoder, "[1;2", out);
  EXPECT_TRUE(out.empty());
  FeedKeyDecoder(decoder, "P", out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].key, Ext(0x54));
  // Once the sequence is complete nothing is left over that a timer could turn into an Esc.
  EXPECT_FALSE(KeyDecoderPending(decoder));
  // A partial UTF-8 character waits too.
  out.clear();
  // C3 A9 is e acute in UTF-8 and 82 in code page 437. The first byte alone must give neither a
  // key nor a wrong character.
  FeedKeyDecoder(decoder, "\xc3", out);
  EXPECT_TRUE(out.empty());
  FeedKeyDecoder(decoder, "\xa9", out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].key, Chr(0x82));
}

// Esc before a letter becomes an Alt key and Esc before Return becomes Ctrl-Return, but Esc before
// Ctrl-C stays two separate keys, so the Ctrl-C is not swallowed.
TEST(KeyDecoder, EscFollowedByAControlKeyIsTwoKeys) {
  EXPECT_EQ(DecodeKeys("\x1b\x03"), (std::vector<KeyStroke>{Chr(0x1B, 0x01), Chr(0x03, 0x2E)}));
}

// The "z" after each stray sequence shows where decoding picks up again. If the decoder stopped
// too early, parts of the sequence would appear as typed text, and if it stopped too late, the "z"
// would be lost.
TEST(KeyDecoder, UnknownSequencesAreDroppedAndDecodingGoesOn) {
  struct Stray {
    const char* bytes;
    const char* note;
  } strays[] = {
      {"\x1b[99~z", "unknown number"},
      {"\x1b[?1;2cz", "a terminal's reply to a query"},
      {"\x1bO~z", "unknown SS3 final"},
      {"\xe2\x82\xacz", "a character without a CP437 glyph"},
  };
  for (const Stray& s : strays) {
    SCOPED_TRACE(s.note);
    EXPECT_EQ(DecodeKeys(s.bytes), std::vector<KeyStroke>{Chr('z')});
  }
  // A sequence that never ends is given up, not held forever.
  KeyDecoder decoder;
  std::vector<DecodedInput> out;
  // Forty digits without a final byte are more than the decoder will hold. It must let go of them,
  // or later keys would be taken as part of the same sequence.
  FeedKeyDecoder(decoder, "\x1b[" + std::string(40, '1'), out);
  EXPECT_FALSE(KeyDecoderPending(decoder));
}

TEST(KeyDecoder, MouseReports) {
  // In the SGR form the numbers are button, column and row, and the final letter is M for a press
  // and m for a release. The 16 added for Ctrl is removed from the button, while wheel codes such
  // as 65 stay whole. The old form has three bytes, each raised by 32: a space is button 0 and "!"
  // is position 1. Its release code is 3, "#", which does not tell which button was let go.
  struct MouseCase {
    const char* bytes;
    int button;
    bool press;
    int column, row;
    const char* note;
  } cases[] = {
      {"\x1b[<0;10;5M", 0, true, 10, 5, "SGR left press"},
      {"\x1b[<0;10;5m", 0, false, 10, 5, "SGR left release"},
      {"\x1b[<2;80;25M", 2, true, 80, 25, "SGR right press"},
      {"\x1b[<65;3;4M", 65, true, 3, 4, "SGR wheel down"},
      {"\x1b[<16;1;1M", 0, true, 1, 1, "Ctrl with the left button"},
      {"\x1b[M !!", 0, true, 1, 1, "old form, left press"},
      {"\x1b[M#!!", 3, false, 1, 1, "old form, release"},
  };
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(c.note);
    KeyDecoder decoder;
    std::vector<DecodedInput> out;
    FeedKeyDecoder(decoder, c.bytes, out);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(out[0].is_mouse);
    EXPECT_EQ(out[0].mouse.button, c.button);
    EXPECT_EQ(out[0].mouse.press, c.press);
    EXPECT_EQ(out[0].mouse.column, c.column);
    EXPECT_EQ(out[0].mouse.row, c.row);
  }
  // Button 35 is the motion flag 32 plus 3 for no button held.
  EXPECT_TRUE(DecodeKeys("\x1b[<35;3;4M").empty()) << "motion reports give nothing";
}

// Names match in either case, and several spellings may lead to one key, as Return and Enter do.
// "Ctrl-J" gets the scan code of the J key, 24, whereas the raw byte 0A from a terminal is read as
// Ctrl-Return with scan code 1C. A name of a single character stands for that character, converted
// to code page 437.
TEST(KeyNames, NamesGiveBiosCodes) {
  struct NameCase {
    const char* name;
    KeyStroke expected;
  } cases[] = {
      {"F2", Ext(0x3C)},          {"F10", Ext(0x44)},       {"Shift-F6", Ext(0x59)},
      {"shift-f6", Ext(0x59)},    {"Alt-F3", Ext(0x6A)},    {"Ctrl-F10", Ext(0x67)},
      {"Return", Chr(0x0D, 0x1C)}, {"Enter", Chr(0x0D, 0x1C)}, {"Esc", Chr(0x1B, 0x01)},
      {"Tab", Chr(0x09, 0x0F)},   {"Shift-Tab", Ext(0x0F)}, {"Up", Ext(0x48)},
      {"Down", Ext(0x50)},        {"Left", Ext(0x4B)},      {"Right", Ext(0x4D)},
      {"Home", Ext(0x47)},        {"End", Ext(0x4F)},       {"PgUp", Ext(0x49)},
      {"PgDn", Ext(0x51)},        {"Ins", Ext(0x52)},       {"Del", Ext(0x53)},
      {"Backspace", Chr(0x08, 0x0E)}, {"Alt-X", Ext(0x2D)}, {"alt-x", Ext(0x2D)},
      {"Ctrl-X", Chr(0x18, 0x2D)}, {"Ctrl-Return", Chr(0x0A, 0x1C)}, {"Ctrl-J", Chr(0x0A, 0x24)},
      {"Ctrl-Left", Ext(0x73)},   {"Space", Chr(' ')},      {"y", Chr('y')},
      {"\u00FC", Chr(0x81)},      {"PageDown", Ext(0x51)},  {"Alt-9", Ext(0x80)},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyStroke key;
    ASSERT_TRUE(KeyStrokeFromName(c.name, key));
    EXPECT_EQ(key, c.expected);
  }
  KeyStroke key;
  EXPECT_FALSE(KeyStrokeFromName("F13", key));
  EXPECT_FALSE(KeyStrokeFromName("Foo", key));
  // A modifier with no key after it is refused.
  EXPECT_FALSE(KeyStrokeFromName("Alt-", key));
}

// The way back from key to name needs one fixed spelling per key. The list therefore has "Return"
// and not "Enter", which gives the same key and could not come back as itself.
TEST(KeyNames, EveryNamedKeyNamesItself) {
  const char* names[] = {"F1", "Shift-F6", "Ctrl-F10", "Alt-F3", "Return", "Esc", "Tab", "Shift-Tab",
                         "Up", "PgDn", "Ctrl-Home", "Alt-Del", "Backspace", "Alt-X", "Alt-0", "Ctrl-C",
                         "Ctrl-Return", "Space"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    KeyStroke key;
    ASSERT_TRUE(KeyStrokeFromName(name, key));
    EXPECT_EQ(KeyStrokeName(key), name);
  }
  // A character without a key name is shown as itself, turned from code page 437 into UTF-8: C9 is
  // the double top-left corner.
  EXPECT_EQ(KeyStrokeName(Chr(0xC9)), "\u2554");
}

// Names may be separated by spaces, tabs or line ends, in any number. Quoted text gives one key
// per character, and a backslash puts a quote inside it. A line whose first visible character is #
// gives no keys.
TEST(KeyScript, NamesQuotedTextAndComments) {
  const std::string script =
      "# choose the list\n"
      "F2 Down  Down\tReturn\n"
      "\"Smith, J\\\"r\\\"\" Tab\n"
      "  # indented comment\n"
      "\"M\u00FCller\" Alt-X\n";
  std::vector<KeyStroke> keys;
  std::string error;
  ASSERT_TRUE(ParseKeyScript(script, keys, error)) << error;
  std::vector<KeyStroke> expected = {Ext(0x3C), Ext(0x50), Ext(0x50), Chr(0x0D, 0x1C)};
  for (char c : std::string("Smith, J\"r\"")) expected.push_back(Chr(static_cast<std::uint8_t>(c)));
  expected.push_back(Chr(0x09, 0x0F));
  // The two UTF-8 bytes of the umlaut in the script must become the single code 81. The cast keeps
  // that byte from turning negative where char is signed.
  for (char c : std::string("M\x81ller")) expected.push_back(Chr(static_cast<std::uint8_t>(c)));
  expected.push_back(Ext(0x2D));
  EXPECT_EQ(keys, expected) << Show(keys);
}

TEST(KeyScript, ErrorsNameTheLine) {
  struct Bad {
    const char* script;
    const char* message;
  } cases[] = {
      {"F2\nF2 Retrun\n", "line 2: unknown key name \"Retrun\""},
      {"F2\n\n\"open text\nF10", "line 3: quoted text without its closing quote"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.script);
    std::vector<KeyStroke> keys;
    std::string error;
    EXPECT_FALSE(ParseKeyScript(b.script, keys, error));
    EXPECT_EQ(error, b.message);
  }
}

}  // namespace
