// Number and money formatting, picture masks, Soundex and proper case.
#include "common/screen/numbers.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "common/screen/config.h"
#include "common/screen/keys.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "platform/dos.h"

namespace {

// Converts numbers to text and back, fills picture masks, and handles Soundex codes,
// capitalisation of names and the screen title. Formatting rests on FormatFixed, to which
// grouping, alignment or a mask is added; FormatByMask cuts out the picture run and FillRun lays
// the digits into it from the right. Reading goes through NumberText, and for reals and longs
// through ParseReal, with 0 as the result for text that is no number. ProperCase loads a word
// table on first use, kept in file-level state until FreeCapsTable drops it.
constexpr std::string_view kPictureChars = "#@*$-+,.";
// The picture characters that each take one digit; the remaining ones are signs and separators.
constexpr std::string_view kDigitPositions = "#@*$";
constexpr std::size_t kNumberTextLimit = 80;  // texts read as numbers: the first 80 characters

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsDigitPosition(char c) { return kDigitPositions.find(c) != std::string_view::npos; }

// Fixed-point text of a non-negative value, rounded half away from zero as
// the money amounts expect (0.125 gives 0.13).
std::string FormatFixed(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 18);
  double scaled = value * std::pow(10.0, decimals);
  // Near 9e15 a double runs out of room for fractions, so scaling and rounding to an integer gains
  // nothing and the value is formatted directly.
  if (scaled >= 9.0e15) return fmt::format("{:.{}f}", value, decimals);
  std::string digits = fmt::format("{}", static_cast<long long>(std::llround(scaled)));
  if (decimals == 0) return digits;
  // Leaves at least one digit before the point: 0.05 with 2 decimals scales to "5", is padded to
  // "005" and becomes "0.05".
  if (digits.size() <= static_cast<std::size_t>(decimals))
    digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
  digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
  return digits;
}

// Right-aligned in `width` with blanks, never cut.
std::string AlignRight(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// Pascal's Str(value:width:decimals).
std::string RealInWidth(double value, int width, int decimals) {
  std::string text = FormatFixed(std::fabs(value), decimals);
  // The sign is added only if a digit other than 0 is shown: -0.004 with 2 decimals gives "0.00",
  // not "-0.00".
  if (value < 0 && text.find_first_not_of("0.") != std::string::npos) text.insert(0, 1, '-');
  return AlignRight(text, static_cast<std::size_t>(std::max(width, 0)));
}

// "," between groups of three digits of the first run of digits (the
// integer part); only ever between two digits.
std::string GroupThousands(std::string text) {
  std::size_t begin = text.find_first_of("0123456789");
  if (begin == std::string::npos) return text;
  std::size_t end = begin;
  while (end < text.size() && IsDigit(text[end])) ++end;
  // Works from the right, so each insertion leaves the positions still to come unchanged.
  // "1234567" becomes "1234,567" and then "1,234,567"; the bound begin + 4 asks for a digit left
  // of each comma.
  for (std::size_t at = end; at >= begin + 4; at -= 3) text.insert(at - 3, 1, ',');
  return text;
}

// Optional sign, digits, a fraction (".50" alone too: cents typed without
// the 0), an optional exponent: the forms a real number may take. Anything
// else is not a number.
std::optional<double> ParseReal(std::string_view text) {
  std::size_t i = 0;
  // Moves i past a run of digits and tells whether there was at least one.
  auto digits = [&] {
    std::size_t from = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i > from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool whole = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    // A point must be followed by a digit, so "5." is refused here; StrToReal adds a "0" before it
    // calls.
    if (!digits()) return std::nullopt;
  } else if (!whole) {
    return std::nullopt;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // from_chars does not accept a leading plus. Text is not empty at this point, since the checks
  // above demanded a digit.
  if (text[0] == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A well-formed number can still be too large for a double, such as 1e999, and then counts as no
  // number.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The first 80 characters with the characters of `to_blank` turned into
// blanks and then every blank and control character removed.
std::string NumberText(std::string_view text, std::string_view to_blank) {
  // Because the blanks are removed and not kept as gaps, the parts around them join: "1 234" reads
  // as "1234".
  std::string out(text.substr(0, kNumberTextLimit));
  for (char& c : out)
    if (to_blank.find(c) != std::string_view::npos) c = ' ';
  RemoveBlanks(out);
  return out;
}

// --- picture masks ----------------------------------------------------------

struct Picture {
  char fill = ' ';
  bool floating_dollar = false;
  bool places_sign = false;                   // "+" or "-" in the run
  std::size_t point = std::string::npos;      // index of the decimal point in the run
  int digits = 0;                             // digit positions
  int decimals = 0;                           // digit positions after the point
};

// Takes two passes, because which digits are decimals is known only once the last separator has
// been found.
Picture ScanPicture(std::string_view run) {
  Picture pic;
  for (std::size_t i = 0; i < run.size(); ++i) {
    switch (run[i]) {
      case '*': pic.fill = '*'; break;
      // Cancels a "$" seen earlier in the run; a "$" further right sets it again.
      case '@': pic.fill = '0'; pic.floating_dollar = false; break;
      case '$': pic.floating_dollar = true; break;
      case '+': case '-': pic.places_sign = true; break;
      // The last comma or point wins: in "#.###,##" the comma is the decimal point and the point
      // separates thousands. A run with a single separator takes it as the decimal point.
      case ',': case '.': pic.point = i; break;
      default: break;
    }
  }
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (!IsDigitPosition(run[i])) continue;
    ++pic.digits;
    if (pic.point != std::string::npos && i > pic.point) ++pic.decimals;
  }
  return pic;
}

char SignChar(char c, bool negative) {
  // "+" shows either sign, while "-" shows a minus or a blank.
  if (c == '+') return negative ? '-' : '+';
  return negative ? '-' : ' ';
}

// The run of a number that does not fit: stars for digits, signs by sign.
std::string OverflowRun(std::string run, bool negative) {
  // Separators stay in place, so "-###.##" for a large negative value becomes "-***.**".
  for (char& c : run) {
    if (IsDigitPosition(c)) c = '*';
    else if (c == '+' || c == '-') c = SignChar(c, negative);
  }
  return run;
}

std::string FillRun(std::string_view run, double value) {
  bool negative = value < 0;
  double r = std::fabs(value);
  Picture pic = ScanPicture(run);
  // Width of the digits and the decimal point alone; thousands separators and sign positions
  // belong to the mask and take nothing from the formatted text.
  std::size_t width = static_cast<std::size_t>(pic.digits + (pic.decimals > 0 ? 1 : 0));
  // A minus floats in front of the number only with blank fill and no sign position of its own.
  bool floating_minus = negative && !pic.places_sign && pic.fill == ' ';
  std::size_t room = (pic.floating_dollar ? 1 : 0) + (floating_minus ? 1 : 0);

  std::string formatted = std::isfinite(r) ? AlignRight(FormatFixed(r, pic.decimals), width) : std::string();
  std::size_t lead = std::min(formatted.find_first_not_of(' '), formatted.size());
  // The number must leave room for the floating signs too: -1234.5 in "####.##" fills all 7
  // places, has lead 0 where room is 1, and shows as "****.**".
  if (!std::isfinite(r) || formatted.size() > width || lead < room) return OverflowRun(std::string(run), negative);

  // Fill first, then the signs over it. For -5 in "$###.##" the text is "   5.00" with lead 3 and
  // room 2: "$" goes to index 2 and "-" to index 1, giving " -$5.00". The check above keeps both
  // indexes from going below 0.
  std::fill(formatted.begin(), formatted.begin() + static_cast<std::ptrdiff_t>(lead), pic.fill);
  if (pic.floating_dollar) formatted[lead - 1] = '$';
  if (floating_minus) formatted[lead - room] = '-';

  // Right to left; `p` walks the formatted text, below `lead` it stands in
  // the fill, sign and currency part.
  std::string out(run);
  std::ptrdiff_t p = static_cast<std::ptrdiff_t>(formatted.size()) - 1;
  for (std::size_t i = run.size(); i-- > 0;) {
    char c = run[i];
    // A separator left of the number takes the next leading character instead of showing: 12.5 in
    // "##,###.##" gives "    12.50" without a comma. Among the digits it stays as the mask has it.
    bool thousands = (c == ',' || c == '.') && i != pic.point;
    bool in_leading_part = p < static_cast<std::ptrdiff_t>(lead);
    if (IsDigitPosition(c) || (thousands && in_leading_part)) {
      // The mask supplies its own decimal point, so the one in the formatted text is skipped.
      if (p >= 0 && formatted[static_cast<std::size_t>(p)] == '.') --p;
      // Separators that used up a leading character can exhaust the text before the run ends; the
      // positions left over take the fill.
      out[i] = p >= 0 ? formatted[static_cast<std::size_t>(p--)] : pic.fill;
    } else if (c == '+' || c == '-') {
      out[i] = SignChar(c, negative);
    }
  }
  return out;
}

// --- Soundex and the capitalisation table ------------------------------------

char SoundexCode(char c) {
  // Vowels, H, W, Y and characters that are no letters give 0, which Soundex passes over.
  switch (UpCaseChar(c)) {
    case 'B': case 'F': case 'P': case 'V': return '1';
    case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z': return '2';
    case 'D': case 'T': return '3';
    case 'L': return '4';
    case 'M': case 'N': return '5';
    case 'R': return '6';
    default: return 0;
  }
}

std::string caps_table;
// Means that a load was tried, not that it succeeded.
bool caps_loaded = false;
void (*caps_missing_signal)() = ShortBeep;

constexpr std::string_view kCapsFileName = "ovcaps.tbl";
// Each ending is followed by a blank because the key it is compared with ends in one.
constexpr std::string_view kOrdinalEndings = "st nd rd th ";

// A word with a digit that ends in one letter other than an ordinal ending
// (10a, 3b) is written in capitals; 21st, 2nd, 4th and 3d stay.
bool IsNumberWithLetter(std::string_view key) {
  while (key.size() > 2 && (key[0] == ' ' || IsDigit(key[0]))) key.remove_prefix(1);
  // " 10a " is stripped to "a ", which is no ending, so the word counts. " 3d " leaves "d ", found
  // inside "nd ", and does not. " 21st " leaves three characters and fails on size. A plain number
  // passes too, but capitals do not change digits.
  return key.size() == 2 && kOrdinalEndings.find(key) == std::string_view::npos;
}

constexpr unsigned char kDoubleRule = 205;
constexpr unsigned char kSolidBlock = 219;
constexpr int kYellow = 14, kMagenta = 5, kGrey = 7, kBlack = 0;

}  // namespace

// --- numbers to texts -----------------------------------------------------------

std::string IntToStrWidth(int value, int width) {
  return AlignRight(fmt::format("{}", value), static_cast<std::size_t>(std::clamp(width, 0, 255)));
}

std::string FormatLong(long value) { return fmt::format("{}", value); }

std::string LongToStr(long value) { return fmt::format("{}", value); }

std::string LongToStrGrouped(long value, int width) {
  std::string plain = LongToStr(value);
  std::string grouped = GroupThousands(plain);
  std::size_t w = static_cast<std::size_t>(std::clamp(width, 0, 255));
  // Commas are given up before the width is: 1234567 in width 8 would need 9 characters with
  // commas, so it is shown plain. A number too long even so is not cut.
  if (grouped.size() <= w) return AlignRight(grouped, w);
  return AlignRight(plain, w);
}

std::string LongToStrGroupedTrim(long value, int width) {
  std::string text = LongToStrGrouped(value, width);
  RemoveBlanks(text);
  return text;
}

std::string FormatRealGrouped(double value, int width, int decimals) {
  std::string text = GroupThousands(RealInWidth(value, width, decimals));
  // Two extra columns make room for the commas: 1234.5 with width 7 and 2 decimals becomes
  // "1,234.50" and is aligned in 9. The result is therefore wider than the width asked for.
  return AlignRight(text, static_cast<std::size_t>(std::clamp(width, 0, 253) + 2));
}

std::string FormatByMask(std::string_view mask, double value) {
  std::size_t begin = mask.find_first_of(kPictureChars);
  // Without a picture character the mask is returned as it is and the value does not appear.
  if (begin == std::string_view::npos) return std::string(mask);
  // Only the first unbroken run is filled. Text in front of it must not hold a picture character,
  // since a point or dash there would start the run.
  std::size_t end = std::min(mask.find_first_not_of(kPictureChars, begin), mask.size());
  return std::string(mask.substr(0, begin)) + FillRun(mask.substr(begin, end - begin), value) +
         std::string(mask.substr(end));
}

void FormatMoney(std::string& field) {
  RemoveBlanks(field);
  if (field.empty()) return;
  double value = StrToReal(field);
  // Zero and text that is no number both empty the field. "12.5" becomes "  12.50", and 12345 does
  // not fit the four places and shows stars.
  field = value == 0 ? std::string() : FormatByMask("####.##", value);
}

void PadNumericField(int width, std::string& field) {
  RemoveBlanks(field);
  std::size_t w = static_cast<std::size_t>(std::clamp(width, 0, 255));
  if (field.size() < w) {
    std::size_t digits_from = field.size();
    while (digits_from > 0 && IsDigit(field[digits_from - 1])) --digits_from;
    // Blanks go between any leading text and the digits at the end: "A12" in width 6 becomes "A
    // 12".
    field.insert(digits_from, w - field.size(), ' ');
  }
  std::size_t n = field.size();
  // A single digit at the end gets a leading zero in place of the blank: "5" in width 3 becomes "
  // 05".
  if (n >= 2 && IsDigit(field[n - 1]) && field[n - 2] == ' ') field[n - 2] = '0';
}

std::string ByteCountText(std::uint64_t bytes) {
  // The switch to Mb is at 1000000, while the divisor is 1048576: 1000000 bytes show as 977 Kb,
  // one byte more as 1.0 Mb.
  if (bytes > 1000000) return FormatRealGrouped(static_cast<double>(bytes) / 1048576.0, 4, 1) + " Mb";
  if (bytes > 0) return FormatRealGrouped(static_cast<double>(bytes) / 1024.0, 4, 0) + " Kb";
  return "0";
}

std::string DiskSpaceText(char drive, bool free) {
  std::uint64_t bytes = 0;
  int status = free ? DriveFreeBytes(drive, bytes) : DriveTotalBytes(drive, bytes);
  // A drive that cannot be queried shows "0", the same as one with no space.
  return ByteCountText(status == kDosOk ? bytes : 0);
}

long MinLong(long a, long b) { return std::min(a, b); }

long MaxLong(long a, long b) { return std::max(a, b); }

// --- texts to numbers ------------------------------------------------------------

long StrToLong(std::string_view text) {
  // The point is dropped along with "$" and commas, so "12.50" reads as 1250; StrToReal keeps it.
  std::string digits = NumberText(text, "$,.");
  if (digits.empty()) return 0;
  std::optional<double> value = ParseReal(digits);
  // 9.2e18 lies just below the limit of a 64-bit integer, which keeps the conversion below in
  // range.
  if (!value || std::fabs(*value) >= 9.2e18) return 0;
  return static_cast<long>(std::trunc(*value));
}

double StrToReal(std::string_view text) {
  std::string digits = NumberText(text, "$,");
  if (digits.empty()) return 0;
  if (digits.back() == '.') digits += '0';
  return ParseReal(digits).value_or(0.0);
}

int TextToInt(std::string_view text) {
  std::string digits = NumberText(text, "$,.");
  if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
  int value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  // Values outside 16 bits become 0 and are not wrapped: "40000" gives 0.
  return value >= -32768 && value <= 32767 ? value : 0;
}

bool AllDigits(std::string_view text) {
  // Empty text passes, so a caller that needs a number must test for that separately.
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// --- 24-bit numbers ----------------------------------------------------------------

void PutInt24(std::uint32_t value, Bytes three) { PutInt3(three, 0, value); }

std::uint32_t GetInt24(ConstBytes three) { return GetInt3(three, 0); }

// --- names --------------------------------------------------------------------------

std::string Soundex(std::string_view name) {
  std::string code = "0000";
  if (name.empty()) return code;
  code[0] = UpCaseChar(name[0]);
  std::size_t filled = 1;
  char previous = 0;  // the first character never suppresses a code
  for (std::size_t i = 1; i < name.size() && filled < code.size(); ++i) {
    char c = SoundexCode(name[i]);
    // A skipped letter does not reset previous, so equal codes count once even with vowels between
    // them: "Cocacola" gives C, 2, 4 and the remaining zero, "C240".
    if (c == 0 || c == previous) continue;
    code[filled++] = c;
    previous = c;
  }
  return code;
}

void SetCapsTableMissingSignal(void (*signal)()) { caps_missing_signal = signal; }

std::string BuildCapsTable(std::string_view file_text) {
  file_text = file_text.substr(0, file_text.find('\x1A'));  // Ctrl-Z ends a DOS text file
  std::string table;
  while (!file_text.empty() && table.size() < kCapsTableSize) {
    std::size_t eol = std::min(file_text.find_first_of("\r\n"), file_text.size());
    // The blank on each side lets ProperCase find whole words: the lines "usa" and "llc" become "
    // usa  llc ", where " us " is not found.
    std::string piece = " " + std::string(file_text.substr(0, eol)) + " ";
    table += piece.substr(0, kCapsTableSize - table.size());
    // Return and line feed count as one line end; otherwise the line feed would add an empty entry
    // of two blanks and use up table space.
    if (eol < file_text.size() && file_text[eol] == '\r' && eol + 1 < file_text.size() && file_text[eol + 1] == '\n')
      ++eol;
    file_text.remove_prefix(std::min(eol + 1, file_text.size()));
  }
  return table;
}

void LoadCapsTable() {
  if (caps_loaded) return;
  // Set before the read, so a missing file is signalled once and not looked for again until
  // FreeCapsTable clears the flag.
  caps_loaded = true;
  std::string bytes;
  if (ReadWholeDosFile(DataDirectoryFile(kCapsFileName), bytes) != kDosOk) {
    caps_table.clear();
    // The signal is optional: a null pointer set through SetCapsTableMissingSignal keeps a missing
    // table silent.
    if (caps_missing_signal) caps_missing_signal();
    return;
  }
  caps_table = BuildCapsTable(bytes);
}

void FreeCapsTable() {
  caps_table.clear();
  caps_table.shrink_to_fit();
  caps_loaded = false;
}

void ProperCase(std::string& text, bool all_capitals) {
  if (all_capitals) {
    text = UpperCase(text);
    return;
  }
  LoadCapsTable();
  // The text is lowered first, so the comparisons below see lower case. The edits after it change
  // only case, so the word count and positions hold through the loop.
  text = LowerCase(text);
  int words = DelimitedWordCount(text);
  for (int n = 1; n <= words; ++n) {
    std::string word = DelimitedWordN(text, n);
    // Word positions count from 1, string indexes from 0.
    std::size_t p = static_cast<std::size_t>(DelimitedWordStart(text, n) - 1);
    std::string key = " " + word + " ";
    // A word in the table goes wholly into capitals; any other gets a capital first letter. The
    // copies in word and key stay in lower case for the tests that follow.
    if (SearchBuffer(caps_table, key) == kSearchNone) text[p] = UpCaseChar(text[p]);
    else text.replace(p, word.size(), UpperCase(word));
    // A word with a digit skips the rule for "mc" and apostrophes.
    if (std::any_of(key.begin(), key.end(), IsDigit)) {
      if (IsNumberWithLetter(key)) text.replace(p, word.size(), UpperCase(word));
    } else if (word.starts_with("mc") || (word.size() >= 2 && word[1] == '\'')) {
      // Raises the third letter: "mckay" gives "McKay" and "o'clock" gives "O'Clock". The size
      // test keeps the index inside the word.
      if (word.size() >= 3) text[p + 2] = UpCaseChar(text[p + 2]);
    }
  }
}

void ShowScreenTitle(std::string_view title) {
  constexpr int kRow = 2, kCentre = 40;
  if (title.empty()) {
    std::string bar(30, static_cast<char>(kSolidBlock));
    // An empty title wipes the old one with 30 blocks in columns 25 to 54, grey on grey.
    WriteStringAt(kCentre - 15, kRow, kGrey, kGrey, bar);
    return;
  }
  if (title != "MAIN MENU") {
    std::string blank(77, ' ');
    // Titles other than the main menu's also clear rows 9 to 23, columns 2 to 78.
    for (int row = 9; row <= 23; ++row) WriteStringAt(2, row, kBlack, kBlack, blank);
  }
  std::string rules(3, static_cast<char>(kDoubleRule));
  std::string line = rules + " " + std::string(title) + " " + rules;
  // "REPORTS" makes a line of 15 characters, which starts in column 40 - 7 = 33. A very long title
  // starts in column 1.
  int column = std::max(1, kCentre - static_cast<int>(line.size()) / 2);
  WriteStringAt(column, kRow, kYellow, kMagenta, line);
}
