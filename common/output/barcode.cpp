// POSTNET barcodes for every printer method of the printer table.
#include "common/output/barcode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/listdata/directory.h"
#include "common/listdata/fieldtext.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/output/devicenames.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "platform/dos.h"

// USPS POSTNET: each digit is five bars, two of them tall (weights 7 4 2 1 0).
const std::array<PostnetDigitBars, 10> kPostnetDigitBars = {{
    {true, true, false, false, false},   // 0
    {false, false, false, true, true},   // 1
    {false, false, true, false, true},   // 2
    {false, false, true, true, false},   // 3
    {false, true, false, false, true},   // 4
    {false, true, false, true, false},   // 5
    {false, true, true, false, false},   // 6
    {true, false, false, false, true},   // 7
    {true, false, false, true, false},   // 8
    {true, false, true, false, false},   // 9
}};

namespace {

// The check digit makes the sum of all the digits a multiple of 10.
char CheckCharacterForSum(int sum) { return static_cast<char>('0' + (10 - sum % 10) % 10); }

}  // namespace

// Characters other than digits are passed over. "12345" adds up to 15, which needs 5 more, so the
// result is '5'. A sum of 20 would need 10, and the second remainder in CheckCharacterForSum turns
// that into '0'.
char PostnetCheckCharacter(std::string_view digits) {
  int sum = 0;
  for (char c : digits) {
    if (c >= '0' && c <= '9') sum += c - '0';
  }
  return CheckCharacterForSum(sum);
}

// Returns the whole digit string with the check digit behind it, not the check digit alone:
// "12345-6789" adds up to 45 and becomes "1234567895". Only hyphens are removed here.
std::string PostnetCheckDigit(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c != '-') digits += c;
  }
  digits += PostnetCheckCharacter(digits);
  return digits;
}

PostnetBarSequence PostnetBars(std::string_view digits) {
  PostnetBarSequence bars;
  // A tall frame bar opens the code and another closes it, so ten digits give 1 + 50 + 1 = 52
  // bars.
  bars.tall[bars.count++] = true;
  for (char c : digits) {
    if (c < '0' || c > '9') continue;
    // Keeps room for the five bars of this digit and the closing frame bar. Digits that no longer
    // fit are dropped, but the code is still closed.
    if (bars.count + 5 + 1 > kMaxPostnetBars) break;
    for (bool tall : kPostnetDigitBars[static_cast<std::size_t>(c - '0')]) bars.tall[bars.count++] = tall;
  }
  bars.tall[bars.count++] = true;
  return bars;
}

namespace {

constexpr std::string_view kEsc = "\x1B";
// Twelve characters behind the marker hold eleven digits and one hyphen.
constexpr std::size_t kMaxCollected = 12;
constexpr std::size_t kMaxSpaceBytes = 14;
constexpr std::size_t kPendingLineMax = 255;

// --- the sink ---------------------------------------------------------------------------

void Text(std::string_view text) {
  // This and the next three helpers send their output to the barcode sink where it has a function
  // for it, and to the print engine otherwise. The drawing code below writes through these helpers
  // alone, so a sink with every function set receives the complete output.
  if (Barcode.BarcodeSink.Text != nullptr) Barcode.BarcodeSink.Text(text);
  else PrintText(text);
}
void Line(std::string_view text) {
  if (Barcode.BarcodeSink.Line != nullptr) Barcode.BarcodeSink.Line(text);
  else PrintLine(text);
}
void PadTo(int column) {
  if (Barcode.BarcodeSink.PadTo != nullptr) Barcode.BarcodeSink.PadTo(column);
  else PadToColumn(column);
}
void Raw(bool on) {
  if (Barcode.BarcodeSink.SetRaw != nullptr) Barcode.BarcodeSink.SetRaw(on);
  else PrintEngine.PassThrough = on;
}
// Leaves raw mode on; the caller turns it off once its bytes are out.
void RawText(std::string_view text) {
  Raw(true);
  Text(text);
}
// Without a function in the sink, the text ends in a carriage return and no line feed, so the bars
// land on the same line as the text.
void TextBeforeBars(std::string_view text) {
  if (Barcode.BarcodeSink.TextBeforeBars != nullptr) Barcode.BarcodeSink.TextBeforeBars(text);
  else Text(std::string(text) + "\r");
}

// --- patterns -----------------------------------------------------------------------------

struct BarPatterns {
  std::string tall;
  // For method 11 this is the lower band, which tall and short bars share; the two differ only in
  // the upper band.
  std::string shorter;
  std::string third;  // method 11: upper band of a short bar
};

// Appends byte by byte, so a zero byte is kept and does not end the string.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// The patterns are the bytes of a single bar; methods not listed draw without them and get empty
// strings. For method 11 the repeat counts become string lengths and so must not be negative.
BarPatterns PatternsForMethod(int method, int bar_repeats, int space_repeats) {
  switch (method) {
    case 2: return {Bytes({0xFF}), Bytes({0x07}), {}};
    case 3: return {Bytes({0xFF, 0x80}), Bytes({0xE0, 0x80}), {}};
    case 4: return {Bytes({0xFF, 0xFF, 0xFF}), Bytes({0x00, 0xF0, 0xFF}), {}};
    case 5: case 6: return {Bytes({0xFF, 0xF0}), Bytes({0x01, 0xF0}), {}};
    case 11: {
      // All three strings have the same length, so the two bands of a bar stay in line. Counts of
      // 2 and 1 give two bar bytes and one blank byte.
      const std::string space(static_cast<std::size_t>(space_repeats), '\x40');
      return {std::string(static_cast<std::size_t>(bar_repeats), '\x3F') + space,
              std::string(static_cast<std::size_t>(bar_repeats), '\x47') + space,
              std::string(static_cast<std::size_t>(bar_repeats), '\x60') + space};
    }
    default: return {};
  }
}

struct DrawContext {
  int method = 12;
  // Only a view: the device name behind it must stay unchanged while a line is drawn.
  std::string_view name;
  int bar_repeats = 0;
  int space_repeats = 0;
  BarPatterns patterns;
  int pitch = 10;
};

// Strips what ExtractBarcodesInto puts around the digits for some printers, such as a count byte,
// "@" or ".". What is left can index the digit table directly.
std::string OnlyDigits(std::string_view text) {
  std::string d;
  for (char c : text) {
    if (c >= '0' && c <= '9') d += c;
  }
  return d;
}

int RoundToInt(double v) { return static_cast<int>(std::lround(v)); }

// --- bit images (methods 2, 3, 4, 7) -----------------------------------------------------------

std::string BitImageBars(const DrawContext& ctx, std::string_view digits) {
  const std::size_t length = ctx.patterns.tall.size();
  // The blank is as many zero bytes as space_repeats patterns take, at most 14. Three-byte
  // patterns and 2 repeats give 6.
  const std::string space(std::min(kMaxSpaceBytes, static_cast<std::size_t>(ctx.space_repeats) * length), '\0');
  std::string out;
  for (bool tall : PostnetBars(digits)) {
    const std::string& pattern = tall ? ctx.patterns.tall : ctx.patterns.shorter;
    for (int r = 0; r < ctx.bar_repeats; ++r) out += pattern;
    out += space;
  }
  return out;
}

void DrawBitImage(const DrawContext& ctx, const std::vector<BarcodeEntry>& entries) {
  for (const BarcodeEntry& e : entries) {
    // Columns count from the start of the line, so the head goes back there before it is moved to
    // each barcode.
    Text("\r");
    if (e.column > 1) PadTo(e.column);
    if (DeviceNameIs(ctx.name, kPrintronixIbm)) {
      RawText(std::string(kEsc) + "|p*" + OnlyDigits(e.digits) + "*");
    } else {
      // The graphics command: the "on" strings of the letters z and g, sent
      // as they stand for every barcode (a toggle would send the "off"
      // strings for the second barcode of a line).
      RawText(ControlString(PrinterTable.CurrentDevice, 'z', true) +
              ControlString(PrinterTable.CurrentDevice, 'g', true));
      // The count is the bytes that follow, so the printer takes exactly
      // the bars.
      const std::string bars = BitImageBars(ctx, OnlyDigits(e.digits));
      const std::size_t n = bars.size();
      // The count goes out low byte first: 300 bytes are sent as 44 and 1, since 300 = 256 + 44.
      RawText(Bytes({static_cast<int>(n & 0xFF), static_cast<int>((n >> 8) & 0xFF)}) + bars);
    }
    // Raw mode ends with each barcode, so the return and the padding of the next one are not sent
    // raw.
    Raw(false);
  }
  Line("");
}

// --- HP raster (methods 5 and 6) --------------------------------------------------------------

std::string RasterRow(const PostnetBarSequence& bars, bool tall_only, int bar_repeats, int space_repeats) {
  const int slot = bar_repeats + space_repeats;
  const std::size_t dots = bars.size() * static_cast<std::size_t>(std::max(0, slot));
  // Dots are rounded up to whole bytes, but a row has at least one byte for each bar. With 52 bars
  // of 5 dots, 260 dots need 33 bytes and the row still gets 52; the rest stays blank.
  const std::size_t bytes = std::max(bars.size(), (dots + 7) / 8);
  std::string row(bytes, '\0');
  for (std::size_t j = 0; j < bars.size(); ++j) {
    // A short bar is left out but keeps its slot, so the rows with tall bars only line up with the
    // full rows below them.
    if (tall_only && !bars[j]) continue;
    for (int k = 0; k < bar_repeats; ++k) {
      const std::size_t dot = j * static_cast<std::size_t>(slot) + static_cast<std::size_t>(k);
      // The highest bit is the leftmost dot: dot 10 falls in byte 1 under the mask 0x80 >> 2 =
      // 0x20.
      row[dot / 8] = static_cast<char>(static_cast<unsigned char>(row[dot / 8]) | (0x80 >> (dot % 8)));
    }
  }
  return row;
}

// The row is binary and can hold zero bytes, so the printer is told its exact length first.
std::string RasterRowCommand(std::string_view row) {
  return std::string(kEsc) + "*b" + std::to_string(row.size()) + "W" + std::string(row);
}

void DrawHpHorizontal(const DrawContext& ctx, const std::vector<BarcodeEntry>& entries) {
  for (const BarcodeEntry& e : entries) {
    Text("\r");
    PadTo(e.column);
    // Saves the cursor position, goes up one row and starts raster graphics at 100 dots per inch.
    // The position is taken back after the bars, so each barcode leaves the cursor where it found
    // it.
    std::string out = std::string(kEsc) + "&f0S" + std::string(kEsc) + "&a-1R" + std::string(kEsc) + "*t100R" +
                      std::string(kEsc) + "*r1A";
    const PostnetBarSequence bars = PostnetBars(OnlyDigits(e.digits));
    const std::string tall_row = RasterRowCommand(RasterRow(bars, true, ctx.bar_repeats, ctx.space_repeats));
    const std::string full_row = RasterRowCommand(RasterRow(bars, false, ctx.bar_repeats, ctx.space_repeats));
    // Seven rows carry the tall bars alone and five carry all the bars. Tall bars are thus 12 dots
    // high and short ones 5, standing on the same base line.
    for (int r = 0; r < 7; ++r) out += tall_row;
    for (int r = 0; r < 5; ++r) out += full_row;
    out += std::string(kEsc) + "*rB" + std::string(kEsc) + "&f1S";
    RawText(out);
  }
  Raw(false);
  Line("");
  Text(std::string(kEsc) + "&a+2V");
}

// Draws the barcode turned, so that each raster row is one dot of a bar's width and the two
// pattern bytes give its height. The bars follow one another down the page, from the last digit to
// the first.
void DrawHpRotated(const DrawContext& ctx, const std::vector<BarcodeEntry>& entries) {
  // A blank row has the same two bytes as a bar row, so that every row of the image is equally
  // wide.
  const std::string space_row = std::string(kEsc) + "*b2W" + std::string(2, '\0');
  for (const BarcodeEntry& e : entries) {
    Text("\r");
    PadTo(e.column);
    const std::string digits = OnlyDigits(e.digits);
    // The start moves right with the length of the code: ten digits give 43 columns at 12
    // characters per inch and 26 at other pitches.
    const double per_digit = ctx.pitch == 12 ? 4.33 : 2.6;
    std::string out = std::string(kEsc) + "&f0S" + std::string(kEsc) + "&a-1R" + std::string(kEsc) + "&a+" +
                      std::to_string(RoundToInt(static_cast<double>(digits.size()) * per_digit)) + "C" +
                      std::string(kEsc) + "*t100R" + std::string(kEsc) + "*r1A";
    auto bar = [&](bool tall) {
      const std::string& pattern = tall ? ctx.patterns.tall : ctx.patterns.shorter;
      for (int r = 0; r < ctx.bar_repeats; ++r) out += std::string(kEsc) + "*b2W" + pattern;
      for (int r = 0; r < ctx.space_repeats; ++r) out += space_row;
    };
    bar(true);
    for (auto d = digits.rbegin(); d != digits.rend(); ++d) {
      const PostnetDigitBars& bars = kPostnetDigitBars[static_cast<std::size_t>(*d - '0')];
      // The bars of a digit are reversed along with the order of the digits. Digit 1, short short
      // short tall tall, goes out with its two tall bars first.
      for (auto b = bars.rbegin(); b != bars.rend(); ++b) bar(*b);
    }
    bar(true);
    out += std::string(kEsc) + "*rB" + std::string(kEsc) + "&f1S";
    RawText(out);
  }
  Raw(false);
  Line("");
}

// --- bar-pair characters (methods 8 and 9) ------------------------------------------------------

char BarPairCharacter(bool first_tall, bool second_tall) {
  const StringField<4>& chars = PrinterTable.CurrentDevice.BarCharacters;
  // A tall bar followed by a short one is character 2, two tall bars are character 3. If the
  // device defines fewer characters, the missing ones print as blanks.
  const std::size_t index = (first_tall ? 2 : 0) + (second_tall ? 1 : 0);
  return index < std::min<std::size_t>(chars.length, 4) ? chars.chars[index] : ' ';
}

// The bars of PostnetBars two to a character, straight from the digits:
// the frame bar pairs with the first bar of the first digit, so each digit
// gives two characters and its odd bar goes to the next. The last frame
// bar left alone prints nothing.
//
// The characters of each digit for the four bar-pair characters of the
// device, made once for those characters: behind a bar left over (short or
// tall) a digit gives three characters; otherwise two and leaves its last
// bar over.
struct DigitPairTable {
  // The characters the table was made for; DigitPairsFor compares them to tell whether it still
  // fits.
  std::array<char, 4> pair_chars{};
  bool made = false;
  std::array<std::array<char, 3>, 10> after_short{};
  std::array<std::array<char, 3>, 10> after_tall{};
  std::array<std::array<char, 2>, 10> alone{};
  std::array<bool, 10> left_tall{};
};
// One table serves all lines. Other pair characters rebuild it in place, so a reference from
// DigitPairsFor must not be kept across a later call.
DigitPairTable digit_pairs;

const DigitPairTable& DigitPairsFor(const std::array<char, 4>& pair_chars) {
  DigitPairTable& t = digit_pairs;
  if (t.made && t.pair_chars == pair_chars) return t;
  const auto pair = [&](bool first, bool second) { return pair_chars[(first ? 2 : 0) + (second ? 1 : 0)]; };
  for (std::size_t d = 0; d < 10; ++d) {
    const PostnetDigitBars& bars = kPostnetDigitBars[d];
    // Digit 7 is tall, three short, tall. Behind a short bar it gives pairs 1, 0 and 1; on its own
    // it gives pairs 2 and 0 and leaves a tall bar over.
    t.after_short[d] = {pair(false, bars[0]), pair(bars[1], bars[2]), pair(bars[3], bars[4])};
    t.after_tall[d] = {pair(true, bars[0]), pair(bars[1], bars[2]), pair(bars[3], bars[4])};
    t.alone[d] = {pair(bars[0], bars[1]), pair(bars[2], bars[3])};
    t.left_tall[d] = bars[4];
  }
  t.pair_chars = pair_chars;
  t.made = true;
  return t;
}

// Writes the characters to out, which the caller must make large enough, and returns their number.
// Digits take three and two characters in turn, as every second one has to use up a bar left over.
// Ten digits give 25 characters and the closing pair makes 26, half of their 52 bars.
std::size_t BarPairsOfDigits(std::string_view digits, const std::array<char, 4>& pair_chars, char* out) {
  const DigitPairTable& t = DigitPairsFor(pair_chars);
  std::size_t n = 0;
  std::size_t drawn = 0;
  bool carry = true;  // the frame bar waits for its partner
  bool carried_tall = true;
  for (char c : digits) {
    if (c < '0' || c > '9') continue;
    // Bounds what is written to out, however long the digit string is.
    if (drawn == kBarcodeDigitsMax) break;
    ++drawn;
    const auto d = static_cast<std::size_t>(c - '0');
    if (carry) {
      const std::array<char, 3>& three = carried_tall ? t.after_tall[d] : t.after_short[d];
      std::memcpy(out + n, three.data(), 3);
      n += 3;
      carry = false;
    } else {
      std::memcpy(out + n, t.alone[d].data(), 2);
      n += 2;
      carried_tall = t.left_tall[d];
      carry = true;
    }
  }
  // The closing frame bar is tall and comes second in the pair, hence the 1. After an odd number
  // of digits no bar is waiting, and the frame bar is dropped.
  if (carry) out[n++] = pair_chars[(carried_tall ? 2 : 0) + 1];
  return n;
}

void BuildPendingBarLine(const DrawContext& ctx, const std::vector<BarcodeEntry>& entries) {
  std::string& line = Barcode.PendingBarLine;
  line.clear();
  const bool hp = DeviceNameIs(ctx.name, kHp256xx);
  // The four bar-pair characters, indexed first bar tall 2 + second bar tall 1.
  const std::array<char, 4> pair_chars = {BarPairCharacter(false, false), BarPairCharacter(false, true),
                                          BarPairCharacter(true, false), BarPairCharacter(true, true)};
  std::array<char, kMaxPostnetBars / 2 + 1> pairs;
  for (const BarcodeEntry& e : entries) {
    int column = e.column;
    if (hp && column > 1) {
      const double pitch = ctx.pitch == 16 ? 16.7 : static_cast<double>(ctx.pitch);
      // Converts the text column to the width of the bar font, 11.25 characters per inch. Column
      // 41 at pitch 10 becomes 41 * 1125 / 1000 = 46.125, so 46.
      column = RoundToInt(column * 1125.0 / (pitch * 100.0));
    }
    // Pads up to the barcode's column. If an earlier barcode already reaches past it, this one
    // follows directly behind.
    if (static_cast<int>(line.size()) < column - 1) line.resize(static_cast<std::size_t>(column - 1), ' ');
    line.append(pairs.data(), BarPairsOfDigits(e.digits, pair_chars, pairs.data()));
  }
  if (line.size() > kPendingLineMax) line.resize(kPendingLineMax);
}

void PrintBarPairLine(const DrawContext& ctx) {
  const bool hp = DeviceNameIs(ctx.name, kHp256xx);
  if (hp) {
    Raw(true);
    // The bar font is described to the printer once; the flag stays set in the shared state, so
    // later lines only switch over to it.
    if (!Barcode.BarFontDesignated) {
      Text(std::string(kEsc) + ")1K" + std::string(kEsc) + ")s11.3H");
      Barcode.BarFontDesignated = true;
    }
    // Shift out selects the second font for the bars, and the shift in after the line returns to
    // the text font.
    Text("\x0E");
  }
  Line(Barcode.PendingBarLine);
  if (hp) {
    const std::string_view margin = ctx.pitch == 16 ? "&a220M" : ctx.pitch == 12 ? "&a158M" : "&a132M";
    Text("\x0F" + std::string(kEsc) + std::string(margin));
    Raw(false);
  }
  // Emptied once it is out, so the same bars are not printed again.
  Barcode.PendingBarLine.clear();
}

// --- firmware command ESC "y" (method 10) -----------------------------------------------------

void DrawEscY(const DrawContext& ctx, const std::vector<BarcodeEntry>& entries) {
  Raw(true);
  const bool dlp = ctx.name.find("DLP") != std::string_view::npos && ctx.pitch == 12;
  const std::string a = dlp ? "3" : "1";
  const std::string b = dlp ? "3" : "2";
  std::string out;
  // Needs at least one barcode; PrintBarcodeLine returns early when it finds none.
  const int first = entries.front().column;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (k == 0) {
      // The first barcode is placed by its column counted from 0, the others by their distance
      // from the first. Columns 5 and 45 are sent as 4 and 40.
      out += std::string(kEsc) + "y" + std::to_string(first - 1) + ";110;1" + a + ";1;;" + b + ";;0;0";
    } else {
      out += ";" + std::to_string(entries[k].column - first);
    }
    out += ";(" + entries[k].digits + ")";
  }
  Text(out);
  Line("b");
  Raw(false);
}

// --- tab stops of the ANSI printers ------------------------------------------------------------

void SetBarcodeTabStops(const DrawContext& ctx, const std::vector<BarcodeEntry>& entries) {
  const bool taneum = DeviceNameIs(ctx.name, kTaneum660) || DeviceNameIs(ctx.name, kTaneum661);
  const bool firmware = ListDirectory.DirHeader.PostnetFirmware != 0;
  // The size of one text column in the units of the tab command. The Taneum printers take plain
  // column numbers, so theirs stays 1.
  int unit = 1;
  if (!taneum) {
    const bool wide = firmware || ListDirectory.DirHeader.Series3000Printer != 0;
    switch (ctx.pitch) {
      case 10: unit = 72; break;
      case 12: unit = wide ? 60 : 50; break;
      case 16: unit = wide ? 43 : 36; break;
      default: unit = 10; break;
    }
  }
  Raw(true);
  if (!taneum && firmware) Text(std::string(kEsc) + "[;60 G" + std::string(kEsc) + "[0;9480s");
  std::string out;
  for (const BarcodeEntry& e : entries) {
    // A barcode in column 1 needs no tab stop. The drawing code leaves out the tab under the same
    // condition, so tabs and stops stay paired.
    if (e.column <= 1) continue;
    const int position = (taneum || firmware) ? e.column : e.column - 1;
    // The old stops are cleared once, before the first new one; later stops are joined with
    // semicolons. At pitch 10, without POSTNET firmware, column 31 gives 72 * 30 = 2160.
    out += out.empty() ? std::string(kEsc) + "[3g" + std::string(kEsc) + "[" : ";";
    out += std::to_string(unit * position);
  }
  if (!out.empty()) Text(out + "u");
  Raw(false);
}

// --- firmware through "{G" (method 1; 11 with POSTNET firmware) -------------------------------

void DrawFirmware(const DrawContext& ctx, const std::vector<BarcodeEntry>& entries) {
  const bool mt660 = DeviceNameIs(ctx.name, kTaneum660);
  const bool mt661 = DeviceNameIs(ctx.name, kTaneum661);
  const bool genicom = DeviceNameIs(ctx.name, kGenicomAnsi);
  if (mt660 || mt661 || genicom) {
    SetBarcodeTabStops(ctx, entries);
    if (genicom) RawText(std::string(kEsc) + "[50}" + std::string(kEsc) + "[3t");
    Raw(false);
    // This printer is switched to barcodes once around the whole line, while the 660 is switched
    // on and off around each barcode.
    if (mt661) Text("{G");
    Raw(true);
    for (const BarcodeEntry& e : entries) {
      // Jumps to the stop that SetBarcodeTabStops made for this barcode, so the order of the
      // entries must stay the same.
      if (e.column > 1) Text("\t");
      if (mt660) {
        Raw(false);
        Text("{G");
        Raw(true);
      }
      Text(e.digits);
      if (mt660) {
        Raw(false);
        Text("{G");
        Raw(true);
      }
    }
    if (genicom) Text(std::string(kEsc) + "[0t");
    Raw(false);
    if (mt661) Text("{G");
  } else {
    Raw(false);
    Text(ctx.pitch == 10 ? "\x17" : "\x01");  // control W or A: the pitch again
    const double factor = ctx.pitch == 10 ? 1.0 : 1.167;
    // Without a bar size, each barcode is placed from the start of the line and switched on and
    // off by itself. With one, a single pair of codes encloses the whole line.
    if (Barcode.BarSizeFactor == 0.0) {
      for (const BarcodeEntry& e : entries) {
        Text("\r");
        if (e.column > 1) PadTo(e.column);
        Text("{G");
        RawText(e.digits);
        Raw(false);
        Text("{G");
      }
    } else {
      Text("{G");
      for (const BarcodeEntry& e : entries) {
        // Scales the column to the width of the bars: at pitch 10 with a factor of 0.8, column 41
        // becomes 32.8, rounded to 33.
        if (e.column > 1) PadTo(RoundToInt(e.column * Barcode.BarSizeFactor / factor));
        Text(e.digits);
      }
      Text("{G");
    }
  }
  Line("");
  if (genicom) {
    const std::string_view spacing = ctx.pitch == 16 ? "[;43 G" : ctx.pitch == 12 ? "[;60 G" : "[;72 G";
    RawText(std::string(kEsc) + std::string(spacing) + std::string(kEsc) + "[s");
    Raw(false);
  }
}

// --- six-dot column graphics (method 11) ---------------------------------------------------------

void DrawSixDotBands(const DrawContext& ctx, const std::vector<BarcodeEntry>& entries) {
  Text("\r");
  Raw(true);
  if (PrintEngine.PrinterLinesPerInch == 8) {
    Text(std::string(kEsc) + "[30e");
  } else if (PrintEngine.LinePosition != 1) {
    Line("");
  }
  SetBarcodeTabStops(ctx, entries);
  // ESC P opens the graphics string, and the ESC backslash after the loop closes it. The tab stops
  // have to be set before it, as both bands rely on them.
  RawText(std::string(kEsc) + "[0q" + std::string(kEsc) + "P");
  for (int band = 0; band < 2; ++band) {
    // Each band begins at the left edge and uses the same tab stops, so the lower half of a bar
    // comes out right under its upper half.
    std::string out = "\r";
    for (const BarcodeEntry& e : entries) {
      if (e.column > 1) out += '\t';
      for (bool tall : PostnetBars(OnlyDigits(e.digits))) {
        if (band == 0) out += tall ? ctx.patterns.tall : ctx.patterns.third;
        else out += ctx.patterns.shorter;
      }
    }
    Text(out);
    Line("");
  }
  Text(std::string(kEsc) + "\\\r");
  if (PrintEngine.PrinterLinesPerInch == 8) Text(std::string(kEsc) + "[30e");
}

}  // namespace

namespace {

// The line and the barcode table of PrintBarcodeLine (one of each serves
// every line).
std::string work_line;
// Holds the barcodes of the current line only; the next call of PrintBarcodeLine overwrites them.
std::vector<BarcodeEntry> work_entries;

// Finds each barcode marker, takes the digits behind it and blanks both in the line, which keeps
// its length and so its columns. A marker at index 40 followed by "12345-6789" becomes column 41
// and, on a printer with plain digits and a check digit, "1234567895"; eleven characters turn
// blank.
void ExtractBarcodesInto(std::string& line, const BarcodeDevice& device, std::vector<BarcodeEntry>& entries) {
  const bool dataproducts = DeviceNameIs(device.name, kDataproductsLm);
  // These printers are sent the digits without a check digit.
  const bool no_check = (device.method == 1 && !dataproducts) || DeviceNameIs(device.name, kPrintronixIbm);
  const bool okidata = DeviceNameIs(device.name, kOkidataPacemark);
  // The entries of the last line are reused: their digits keep their room.
  std::size_t used = 0;
  for (std::size_t at = line.find(kBarcodeMarker); at != std::string::npos; at = line.find(kBarcodeMarker, at)) {
    // The printer's form: a count byte or "@", the digits, the check digit, ".".
    std::array<char, kBarcodeDigitsMax + 2> form;
    std::size_t length = 0;
    if (okidata) ++length;  // the count byte, set below
    if (dataproducts) form[length++] = '@';
    const std::size_t first_digit = length;
    std::size_t end = at + 1;
    const std::size_t last = std::min(line.size(), at + 1 + kMaxCollected);
    int sum = 0;
    // The marker's window is read whole, without a branch on what it holds
    // (the lengths of ZIP codes vary from label to label): digits are kept
    // and hyphens passed up to the first other character, and what is
    // taken is blanked.
    line[at] = ' ';
    bool taking = true;
    for (std::size_t k = at + 1; k < last; ++k) {
      const char c = line[k];
      const bool digit = c >= '0' && c <= '9';
      // Once a character is neither digit nor hyphen this stays false, so digits further on in the
      // window are left in the text.
      taking = taking & (digit | (c == '-'));
      const bool kept = taking & digit;
      // Every character is stored, but the length grows only for a digit, so the next one
      // overwrites whatever was not kept.
      form[length] = c;
      length += kept;
      sum += kept ? c - '0' : 0;
      end += taking;
      line[k] = taking ? ' ' : c;
    }
    const std::size_t count = length - first_digit;
    // Only the lengths 5, 9 and 11 make a barcode. With any other count nothing is added, though
    // the marker and the characters taken are already blank.
    if (count == 5 || count == 9 || count == 11) {
      // The count includes the check digit added next: nine digits give 10.
      if (okidata) form[0] = static_cast<char>(count + 1);
      if (!no_check) form[length++] = CheckCharacterForSum(sum);
      if (dataproducts) form[length++] = '.';
      if (used == entries.size()) entries.emplace_back();
      BarcodeEntry& entry = entries[used++];
      entry.column = static_cast<int>(at) + 1;
      entry.digits.assign(form.data(), length);
    }
    // Goes on behind the characters taken, so a marker that ended this window is found as the next
    // barcode.
    at = end;
  }
  // Drops entries left from an earlier line that had more barcodes.
  entries.resize(used);
}

}  // namespace

std::vector<BarcodeEntry> ExtractBarcodes(std::string& line, const BarcodeDevice& device) {
  std::vector<BarcodeEntry> entries;
  ExtractBarcodesInto(line, device, entries);
  return entries;
}

void BlankBarcodeMarkers(std::string& line, int method) {
  if (line.find(kBarcodeMarker) == std::string::npos) return;
  // For these methods the digits are blanked along with the marker. For any other only the marker
  // goes, and the digits stay in the text.
  if (method >= 1 && method <= 11) {
    (void)ExtractBarcodes(line, {method, {}});
    return;
  }
  std::replace(line.begin(), line.end(), kBarcodeMarker, ' ');
}

void LoadBarSize() {
  Barcode.PendingBarLine.clear();
  Barcode.BarSizeFactor = 0.0;
  std::string text;
  // Without a readable file the factor stays 0, which DrawFirmware takes as no bar size.
  if (ReadWholeDosFile(kBarSizeFile, text) != kDosOk) return;
  const std::size_t end = text.find_first_of("\r\n");
  std::string first = text.substr(0, end);
  Trim(first);
  const double value = StrToReal(first);
  // Only a finite value above 0 is accepted, as the factor multiplies print columns.
  Barcode.BarSizeFactor = std::isfinite(value) && value > 0.0 ? value : 0.0;
}

// Prints the text of a line and its barcodes by the current device's method. It works on a copy,
// so the caller's line keeps its markers and digits. The result is false when there is nothing to
// draw, and also for method 9, whose bars are only stored.
bool PrintBarcodeLine(std::string_view line_in) {
  if (line_in.find(kBarcodeMarker) == std::string_view::npos) return false;
  if (DeviceNameIs(PrinterTable.CurrentDeviceName, kMcsInkjet)) return false;
  DrawContext ctx;
  ctx.method = PrinterTable.CurrentDevice.BarcodeMethod;
  ctx.name = PrinterTable.CurrentDeviceName;
  ctx.bar_repeats = PrinterTable.CurrentDevice.Method11Count1;
  ctx.space_repeats = PrinterTable.CurrentDevice.Method11Count2;
  ctx.pitch = PrintEngine.PrinterCharsPerInch;
  if (ctx.method < 1 || ctx.method > 11) return false;
  ctx.patterns = PatternsForMethod(ctx.method, ctx.bar_repeats, ctx.space_repeats);

  std::string& line = work_line;
  line.assign(line_in);
  std::vector<BarcodeEntry>& entries = work_entries;
  ExtractBarcodesInto(line, {ctx.method, ctx.name}, entries);
  // The markers held no usable digits. Nothing has been sent yet, so the caller can still handle
  // the line.
  if (entries.empty()) return false;
  Barcode.DrawingBarcodes = true;
  // Trailing blanks and control characters go (as TrimRight), in one cut.
  line.resize(TrimmedLength(line));
  // The text goes out before the bars; a line that held only barcodes skips this step.
  if (!line.empty()) TextBeforeBars(line);

  bool printed = true;
  switch (ctx.method) {
    case 1: DrawFirmware(ctx, entries); break;
    // Method 7 has no patterns; the Printronix gets its firmware command.
    case 2: case 3: case 4: case 7: DrawBitImage(ctx, entries); break;
    case 5: DrawHpHorizontal(ctx, entries); break;
    case 6: DrawHpRotated(ctx, entries); break;
    case 8:
      BuildPendingBarLine(ctx, entries);
      PrintBarPairLine(ctx);
      break;
    case 9:
      BuildPendingBarLine(ctx, entries);
      // The bars wait in PendingBarLine and are not printed here, so the line is reported as
      // unfinished.
      printed = false;
      break;
    case 10: DrawEscY(ctx, entries); break;
    case 11:
      if (ListDirectory.DirHeader.PostnetFirmware != 0) DrawFirmware(ctx, entries);
      else DrawSixDotBands(ctx, entries);
      break;
    default: break;
  }
  // Some methods return with raw mode still on; ending it here keeps later text from being sent
  // raw.
  Raw(false);
  Barcode.DrawingBarcodes = false;
  // Either cancel flag stops the whole run: both the label run and the program's run are marked as
  // cancelled.
  if (PrintEngine.PrintCancelled || PrintEngine.LabelRunCancelled) {
    PrintEngine.LabelRunCancelled = true;
    RunFlags.RunCancelled = true;
  }
  return printed;
}
