// Text routines on CP437 byte strings of at most 255 characters.
#include "common/screen/strings.h"

#include <algorithm>
#include <vector>

namespace {

// Shared by the whole program through SetNameSplitCharacter. Changing it renumbers the words that
// later delimited-word calls find in the same text.
char name_split = '^';

// The name-split character is tested separately in IsWordDelimiter because it can change at run
// time.
constexpr std::string_view kDelimiterPunctuation = " ,&<(/[-\"%.";

// Plain char may be signed, so codes from 128 up could turn negative; comparisons and table
// lookups go through this to see 0 to 255.
std::uint8_t Byte(char c) { return static_cast<std::uint8_t>(c); }

// Widths and counts beyond a text's 255 characters mean 255.
std::size_t ClampWidth(int width) { return static_cast<std::size_t>(std::clamp(width, 0, static_cast<int>(kMaxText))); }

// Position from 1; 0 (or less) counts as 1. Returned as a 0-based index.
std::size_t IndexOf(int position) { return position < 1 ? 0 : static_cast<std::size_t>(position - 1); }

// Applied by the routines whose result can outgrow their input; the others can rely on a width or
// on the input's own length.
std::string CutToMax(std::string text) {
  if (text.size() > kMaxText) text.resize(kMaxText);
  return text;
}

// Offsets are 0-based and half-open, so end - begin is the word's length. They refer to the text
// that was split and mean nothing once that text changes.
struct WordSpan {
  std::size_t begin = 0;  // index of the first character
  std::size_t end = 0;    // index after the last character
};

// Maximal runs of characters for which `separates` is false.
template <typename Separates>
std::vector<WordSpan> SplitWords(std::string_view text, Separates separates) {
  std::vector<WordSpan> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && separates(text[i])) ++i;
    // Only separators were left, so no empty word is recorded. Splitting "  AB C" at blanks gives
    // the spans 2-4 and 5-6.
    if (i == text.size()) break;
    WordSpan w{i, i};
    while (w.end < text.size() && !separates(text[w.end])) ++w.end;
    words.push_back(w);
    i = w.end;
  }
  return words;
}

std::vector<WordSpan> BlankWords(std::string_view text) {
  return SplitWords(text, [](char c) { return c == ' '; });
}

std::vector<WordSpan> DelimitedWords(std::string_view text) {
  return SplitWords(text, IsWordDelimiter);
}

// Word n (from 1; 0 counts as 1) of a split, or nullptr.
const WordSpan* NthWord(const std::vector<WordSpan>& words, int n) {
  // The returned pointer points into the vector, so callers keep the split in a named local for as
  // long as they use the word.
  std::size_t i = IndexOf(n);
  return i < words.size() ? &words[i] : nullptr;
}

std::string WordText(std::string_view text, const WordSpan* w) {
  return w ? std::string(text.substr(w->begin, w->end - w->begin)) : std::string();
}

// Turns the 0-based offset into a position from 1, which leaves 0 free to mean that there is no
// such word.
int StartOf(const WordSpan* w) { return w ? static_cast<int>(w->begin) + 1 : 0; }

template <typename Pred>
void EraseIf(std::string& text, Pred pred) {
  // remove_if moves the kept characters forward in their order, and erase then drops the leftover
  // tail.
  text.erase(std::remove_if(text.begin(), text.end(), pred), text.end());
}

// The unsigned code matters here: a signed comparison would count the accented letters from 128 up
// as controls.
bool IsBlankOrControl(char c) { return Byte(c) <= 32; }
bool IsControl(char c) { return Byte(c) < 32; }

constexpr std::array<std::uint8_t, 256> BuildUpperCaseTable() {
  std::array<std::uint8_t, 256> t{};
  // Starting from the identity leaves every code without a rule below unchanged.
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<std::uint8_t>(c - 'a' + 'A');
  struct Pair { std::uint8_t from, to; };
  constexpr Pair kAccented[] = {
      {129, 154}, {130, 144}, {132, 142}, {134, 143}, {135, 128}, {145, 146}, {148, 153}, {164, 165},
      {131, 'A'}, {133, 'A'}, {160, 'A'}, {166, 'A'},
      {136, 'E'}, {137, 'E'}, {138, 'E'},
      {139, 'I'}, {140, 'I'}, {141, 'I'}, {161, 'I'},
      {147, 'O'}, {149, 'O'}, {162, 'O'}, {167, 'O'},
      {150, 'U'}, {151, 'U'}, {163, 'U'},
      {152, 'Y'},
  };
  for (const Pair& p : kAccented) t[p.from] = p.to;
  return t;
}

// The results are 0, 1 and 2 rather than negative, zero and positive, so callers must compare with
// the named constants and not test the sign.
int ThreeWay(int difference) {
  return difference < 0 ? kCompareLess : difference > 0 ? kCompareGreater : kCompareEqual;
}

}  // namespace

// The builder is constexpr, so the table is filled before any dynamic initialization runs and
// other units' static initializers can use it.
const std::array<std::uint8_t, 256> kCp437UpperCase = BuildUpperCaseTable();

// The blank is already a delimiter, so it could not serve as a distinct split mark.
void SetNameSplitCharacter(char split) { name_split = (split == ' ' || split == '\0') ? '^' : split; }

char NameSplitCharacter() { return name_split; }

bool IsWordDelimiter(char c) { return c == name_split || kDelimiterPunctuation.find(c) != std::string_view::npos; }

// --- new texts --------------------------------------------------------------

std::string CenterString(std::string_view text, int width, char fill) {
  std::size_t w = ClampWidth(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  // An odd remainder puts the extra fill on the right: "ABC" in width 6 gets one fill character
  // before it and two after.
  std::size_t left = (w - text.size()) / 2;
  std::string out(left, fill);
  out += text;
  out.append(w - out.size(), fill);
  return out;
}

std::string RepeatString(std::string_view text, int n) {
  if (n <= 0 || text.empty()) return {};
  // Only whole copies are made: a text of 100 characters asked for 5 times gives 2 copies, 200
  // characters, not a cut third one.
  std::size_t copies = std::min<std::size_t>(static_cast<std::size_t>(n), kMaxText / text.size());
  std::string out;
  for (std::size_t i = 0; i < copies; ++i) out += text;
  return out;
}

std::string DeleteChars(std::string_view text, int position, int count) {
  std::string out(text);
  std::size_t at = IndexOf(position);
  // erase stops at the end of the text by itself, so an oversized count simply removes the rest.
  if (count > 0 && at < out.size()) out.erase(at, static_cast<std::size_t>(count));
  return out;
}

std::string DeleteWords(std::string_view text, int first, int count) {
  auto words = BlankWords(text);
  const WordSpan* from = NthWord(words, first);
  if (!from || count <= 0) return std::string(text);
  // Index of the first word that is kept again. For "A B C D" with first 2 and count 2 it is 1 + 2
  // = 3, so "A " is joined to "D".
  std::size_t after = IndexOf(first) + static_cast<std::size_t>(count);
  std::string out(text.substr(0, from->begin));
  if (after < words.size()) out += text.substr(words[after].begin);
  return out;
}

std::string InsertPadded(std::string_view insert, std::string_view text, int position, char fill) {
  std::string out(text);
  std::size_t at = IndexOf(position);
  // The gap must be filled before inserting, since insert throws when the index lies beyond the
  // end. "X" put into "AB" at position 5 with a blank fill gives "AB  X".
  if (out.size() < at) out.append(at - out.size(), fill);
  out.insert(at, insert);
  return CutToMax(std::move(out));
}

std::string OverlayAt(std::string_view overlay, std::string_view text, int position, char fill) {
  std::string out(text);
  std::size_t at = IndexOf(position);
  if (out.size() < at) out.append(at - out.size(), fill);
  // Only characters that exist are replaced, and the overlay's remainder extends the text: "XYZ"
  // over "ABCD" at position 3 replaces 2 characters and gives "ABXYZ".
  out.replace(at, std::min(overlay.size(), out.size() - at), overlay);
  return CutToMax(std::move(out));
}

std::string PadRight(std::string_view text, int width, char fill) {
  std::size_t w = ClampWidth(width);
  std::string out(text.substr(0, w));
  out.append(w - out.size(), fill);
  return out;
}

std::string PadLeft(std::string_view text, int width, char fill) {
  std::size_t w = ClampWidth(width);
  // Too long a text loses its front here, whereas PadRight and CenterString drop the end.
  if (text.size() >= w) return std::string(text.substr(text.size() - w));
  return std::string(w - text.size(), fill) + std::string(text);
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  // Accented letters stay as they are; CompareTextNoCase folds them through the CP437 table
  // instead.
  for (char& c : out) c = UpperAscii(c);
  return out;
}

std::string NormalizeSpaces(std::string_view text, int n) {
  std::string gap(ClampWidth(n), ' ');
  std::string out;
  for (const WordSpan& w : BlankWords(text)) {
    // The gap goes only between words, so leading and trailing blanks disappear; n = 0 runs the
    // words together.
    if (!out.empty()) out += gap;
    out += text.substr(w.begin, w.end - w.begin);
  }
  return CutToMax(std::move(out));
}

std::string TrimChar(std::string_view text, char mode, char c) {
  // Each side is switched off only by the other side's letter, which is how any unknown mode trims
  // both.
  bool leading = mode != 'T' && mode != 't';
  bool trailing = mode != 'L' && mode != 'l';
  if (leading) {
    std::size_t first = text.find_first_not_of(c);
    // A text made up solely of c becomes empty here, and the trailing step then leaves it empty.
    text = first == std::string_view::npos ? std::string_view() : text.substr(first);
  }
  if (trailing) {
    std::size_t last = text.find_last_not_of(c);
    text = last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
  }
  return std::string(text);
}

std::string SubString(std::string_view text, int position, int count) {
  std::size_t at = IndexOf(position);
  if (at >= text.size() || count <= 0) return {};
  return std::string(text.substr(at, static_cast<std::size_t>(count)));
}

std::string WordN(std::string_view text, int n) {
  // This test has to come first, because NthWord would take 0 as word 1.
  if (n <= 0) return {};
  auto words = BlankWords(text);
  return WordText(text, NthWord(words, n));
}

std::string WordsFrom(std::string_view text, int k, int count) {
  auto words = BlankWords(text);
  const WordSpan* from = NthWord(words, k);
  if (!from || count <= 0) return {};
  // Index of the last wanted word: k = 2 and count = 2 give 1 + 2 - 1 = 2, the third word. When
  // that index is past the last word, the result runs to the end of the text and includes its
  // trailing blanks.
  std::size_t last = IndexOf(k) + static_cast<std::size_t>(count) - 1;
  std::size_t end = last < words.size() ? words[last].end : text.size();
  return std::string(text.substr(from->begin, end - from->begin));
}

std::string DelimitedWordN(std::string_view text, int n) {
  if (n <= 0) return {};
  auto words = DelimitedWords(text);
  return WordText(text, NthWord(words, n));
}

std::string TranslateChars(std::string_view text, std::string_view from_set, std::string_view to_set) {
  std::string out(text);
  // The order shows when one pair's result is another pair's source. With sets "AB" and "CA", B
  // first becomes A and then every A becomes C, so "AB" turns into "CC".
  for (std::size_t i = std::min(from_set.size(), to_set.size()); i-- > 0;)
    std::replace(out.begin(), out.end(), from_set[i], to_set[i]);
  return out;
}

std::string CharRange(char from, char to) {
  int step = Byte(to) >= Byte(from) ? 1 : -1;
  std::string out;
  // c is an int so that stepping past 255 or below 0 cannot wrap. The end test follows the append,
  // so equal bounds give one character.
  for (int c = Byte(from); out.size() < kMaxText; c += step) {
    out += static_cast<char>(c);
    if (c == Byte(to)) break;
  }
  return out;
}

// --- positions and counts ----------------------------------------------------

int PosFrom(std::string_view pattern, std::string_view text, int start) {
  std::size_t at = IndexOf(start);
  // An empty pattern is refused here because find would report it as a match at once.
  if (pattern.empty() || at >= text.size()) return 0;
  std::size_t found = text.find(pattern, at);
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

int LastPos(std::string_view pattern, std::string_view text, int limit) {
  std::size_t within = (limit <= 0 || static_cast<std::size_t>(limit) > text.size()) ? text.size()
                                                                                      : static_cast<std::size_t>(limit);
  if (pattern.empty() || pattern.size() > within) return 0;
  // Cutting the text first makes rfind ignore matches that cross the limit: "AB" in "ABAB" with
  // limit 3 is found at 1, not 3.
  std::size_t found = text.substr(0, within).rfind(pattern);
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

int WordIndexAt(std::string_view text, int position) {
  if (position < 1 || static_cast<std::size_t>(position) > text.size()) return 0;
  auto words = BlankWords(text);
  std::size_t at = static_cast<std::size_t>(position - 1);
  // The first word that ends after the position wins, which assigns the blanks in front to it. In
  // " AB  CD" position 4 is index 3, past the end of "AB", so the answer is word 2.
  for (std::size_t i = 0; i < words.size(); ++i)
    if (at < words[i].end) return static_cast<int>(i) + 1;
  return 0;
}

int ScanForSet(std::string_view text, std::string_view set, char mode, int start) {
  std::size_t at = IndexOf(start);
  // An empty set gives 0 in both modes, even though every character is outside it.
  if (set.empty() || at >= text.size()) return 0;
  bool want_member = mode == 'M' || mode == 'm';
  for (std::size_t i = at; i < text.size(); ++i)
    if ((set.find(text[i]) != std::string_view::npos) == want_member) return static_cast<int>(i) + 1;
  return 0;
}

int WordStart(std::string_view text, int n) {
  auto words = BlankWords(text);
  // Word number 0 finds word 1 here, while WordN returns an empty text for it.
  return StartOf(NthWord(words, n));
}

int WordCount(std::string_view text) { return static_cast<int>(BlankWords(text).size()); }

int DelimitedWordStart(std::string_view text, int n) {
  auto words = DelimitedWords(text);
  return StartOf(NthWord(words, n));
}

int DelimitedWordCount(std::string_view text) { return static_cast<int>(DelimitedWords(text).size()); }

// --- in place -----------------------------------------------------------------

void TrimRight(std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlankOrControl(text[end - 1])) --end;
  text.resize(end);
}

void TrimLeft(std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlankOrControl(text[i])) ++i;
  text.erase(0, i);
}

void Trim(std::string& text) {
  // Trimming the end first leaves fewer characters to move when the front is erased.
  TrimRight(text);
  TrimLeft(text);
}

void RemoveBlanks(std::string& text) { EraseIf(text, IsBlankOrControl); }

void RemoveControls(std::string& text) { EraseIf(text, IsControl); }

void ControlsToBlanks(std::string& text) {
  for (char& c : text)
    if (IsControl(c)) c = ' ';
}

void UpperCaseNoControls(std::string& text) {
  // Only a-z change here; accented letters keep their codes.
  text = UpperCase(text);
  ControlsToBlanks(text);
}

void StripHighBits(std::string& text) {
  // Codes from 128 up land on unrelated ones, for example 130 becomes 2, so the result can contain
  // new control codes.
  for (char& c : text) c = static_cast<char>(Byte(c) & 0x7F);
}

// --- widths and justification ------------------------------------------------

std::string Spaces(int n) { return std::string(static_cast<std::size_t>(std::clamp(n, 0, 80)), ' '); }

std::string JustifyString(std::string_view text, char fill, int width, int mode) {
  switch (mode) {
    case 1: return PadRight(text, width, fill);
    case 2: return PadLeft(text, width, fill);
    case 3: return CenterString(text, width, fill);
    default: return std::string(text);
  }
}

std::string PadLeftWith(std::string_view text, int width, char fill) {
  std::size_t w = ClampWidth(width);
  // Unlike PadLeft, this never cuts, so the result can be longer than width.
  if (text.size() >= w) return std::string(text);
  return std::string(w - text.size(), fill) + std::string(text);
}

std::string PadLeftBlanks(std::string_view text, int width) { return PadLeftWith(text, width, ' '); }

// --- comparison and search ---------------------------------------------------

int CompareTextNoCase(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Different bytes can compare equal: code 133 and "a" both map to "A". An equal result
    // therefore does not mean identical texts.
    int d = Byte(UpCaseChar(a[i])) - Byte(UpCaseChar(b[i]));
    if (d != 0) return ThreeWay(d);
  }
  return ThreeWay(static_cast<int>(a.size()) - static_cast<int>(b.size()));
}

int CompareBytes(std::string_view a, std::string_view b, std::size_t count) {
  // Both sides are cut to count first, so the length test at the end sees only the compared part;
  // a count of 0 makes any two texts equal.
  a = a.substr(0, std::min(count, a.size()));
  b = b.substr(0, std::min(count, b.size()));
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int d = Byte(a[i]) - Byte(b[i]);
    if (d != 0) return ThreeWay(d);
  }
  return ThreeWay(static_cast<int>(a.size()) - static_cast<int>(b.size()));
}

std::uint16_t SearchBuffer(std::string_view buffer, std::string_view pattern) {
  if (pattern.empty() || pattern.size() > buffer.size()) return kSearchNone;
  std::size_t found = buffer.find(pattern);
  // One test covers both cases, since npos is also above FFFFh; without it the cast would wrap a
  // far offset into a small, wrong one.
  return found >= kSearchNone ? kSearchNone : static_cast<std::uint16_t>(found);
}

// --- file names -----------------------------------------------------------------

bool HasExtension(std::string_view name, int& dot_position) {
  std::size_t dot = name.rfind('.');
  std::size_t slash = name.rfind('\\');
  // A dot inside a directory name does not count: in "C:\A.B\F" the last backslash follows the
  // dot. dot_position is left untouched when the result is false.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) return false;
  dot_position = static_cast<int>(dot) + 1;
  return true;
}

bool HasExtension(std::string_view name) {
  int dot = 0;
  return HasExtension(name, dot);
}

std::string ForceExtension(std::string_view name, std::string_view extension) {
  int dot = 0;
  // The position counts from 1, so it equals the length up to and including the dot: "F.TXT" gives
  // 2 and keeps "F.". An empty extension leaves the name ending in a dot.
  std::string out = HasExtension(name, dot) ? std::string(name.substr(0, static_cast<std::size_t>(dot)))
                                            : std::string(name) + ".";
  return CutToMax(out + std::string(extension));
}

std::string FileExtension(std::string_view name) {
  int dot = 0;
  if (!HasExtension(name, dot)) return {};
  // Counted from 0, the same number is the index just after the dot. For a name ending in a dot it
  // equals the length, which substr accepts and answers with an empty text.
  return std::string(name.substr(static_cast<std::size_t>(dot), 3));
}

std::string FileNamePart(std::string_view path) {
  // Searching for the colon too lets "C:F.TXT" yield "F.TXT".
  std::size_t sep = path.find_last_of(":\\");
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string DirectoryPart(std::string_view path) {
  std::size_t sep = path.find_last_of(":\\");
  if (sep == std::string_view::npos) return {};
  // Dropping the backslash after a drive's colon would turn the root directory into the drive's
  // current directory.
  bool keep = path[sep] == ':' || (sep > 0 && path[sep - 1] == ':');
  return std::string(path.substr(0, keep ? sep + 1 : sep));
}

std::string AddBackslash(std::string_view path) {
  // A bare "C:" means the drive's current directory, and a backslash added to it would name the
  // root instead.
  if (path.empty() || path.back() == ':' || path.back() == '\\') return std::string(path);
  return CutToMax(std::string(path) + "\\");
}
