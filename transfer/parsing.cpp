// Joins, splits, the City-State-ZIP rules, the label image parse and the
// ZIP at the end of a line.
#include "transfer/parsing.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "common/listdata/datafile.h"
#include "common/listdata/fields.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/postalfields.h"
#include "common/screen/config.h"
#include "common/screen/strings.h"
#include "common/screen/zipkey.h"
#include "platform/dos.h"

namespace transfer {

namespace {

constexpr std::array<std::string_view, 5> kNamePrefixes = {"ST", "VAN", "VON", "MC", "MAC"};
// The trimmed last label line must equal one of these exactly, case included, before
// ParseLabelImage drops it as a country line.
constexpr std::array<std::string_view, 4> kCountryLines = {"US", "USA", "U.S.", "U.S.A."};
// Table words and looked-up words are both cut to this length, so a longer suffix compares on its
// first six characters. Changing the cut in one place alone would break the match.
constexpr std::size_t kSuffixLength = 6;

bool IsDigitOrHyphen(char c) { return (c >= '0' && c <= '9') || c == '-'; }

std::string Folded(std::string_view text) { return NormalizeSpaces(text, 1); }

// Trailing blanks, commas, colons and semicolons go; the first character
// of a word always stays.
std::string StripTrailing(std::string word) {
  while (word.size() > 1 && std::string_view(" ,:;").find(word.back()) != std::string_view::npos) word.pop_back();
  return word;
}

// Counts on a copy because TakeFirstWord removes each word it returns. Blank text counts 0.
int WordCount(std::string_view text) {
  std::string copy(text);
  int n = 0;
  while (!TakeFirstWord(copy).empty()) ++n;
  return n;
}

bool HasLowerCase(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The state the ZIP program gives; the words of its name besides.
std::string ProgramState(std::string_view zip, int& name_words) {
  const std::string state = StateForZip(zip);
  std::string trimmed = state;
  Trim(trimmed);
  // A state whose name comes back empty still counts as one word. A count of 0 is kept for a ZIP
  // without a state, so callers can take at least one word as used whenever the returned state is
  // not empty.
  name_words = trimmed.empty() ? 0 : std::max(1, WordCount(StateNameForZip(zip)));
  return trimmed;
}

// Start is 1-based. A range that does not fit wholly in the record buffer writes nothing.
// Otherwise the width is blanked first, so a short text leaves no old characters behind it, and a
// long text is cut to the width.
void WriteRecordText(int start, int width, std::string_view text) {
  if (start < 1 || width <= 0 || static_cast<std::size_t>(start - 1 + width) > kRecordBufferSize) return;
  auto at = ListDatabase.RecordBuffer.begin() + (start - 1);
  std::fill_n(at, width, static_cast<std::uint8_t>(' '));
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), static_cast<std::size_t>(width)), at);
}

// Unlike WriteRecordText, a range that runs past the end is shortened to what the buffer holds.
// The bytes come back raw, zero bytes included, so callers turn control characters into blanks or
// strip them.
std::string BufferText(const InputBufferBytes& buffer, int start, int length) {
  if (start < 1 || length <= 0 || static_cast<std::size_t>(start - 1) >= buffer.size()) return {};
  const std::size_t from = static_cast<std::size_t>(start - 1);
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length), buffer.size() - from);
  return std::string(reinterpret_cast<const char*>(buffer.data() + from), count);
}

void PutLine(InputBufferBytes& buffer, int line, std::string_view text) {
  if (line < 1 || line > kInputLines) return;
  const std::size_t at = static_cast<std::size_t>(line - 1) * kInputLineWidth;
  std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(at), kInputLineWidth, std::uint8_t{0});
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), kInputLineWidth),
              buffer.begin() + static_cast<std::ptrdiff_t>(at));
}

// Finds the input field that begins exactly at this record position. A position inside a field
// does not match and gives 0.
std::uint8_t FieldTypeAt(int position) {
  std::uint8_t type = 0;
  WalkFieldRing(Screens.RecordScreen.FieldRing, [&](DefinitionField* node) {
    if (IsInputField(*node) && node->RecordOffset == position) {
      type = node->FieldType;
      return true;
    }
    return false;
  });
  return type;
}

bool IsZipType(std::uint8_t type) {
  return type == FieldTypeCode(FieldType::ZipCodeField) || type == FieldTypeCode(FieldType::ZipPlus4Field);
}

// The state and city words before a ZIP, by the two-letter code or the
// ZIP program's name of the state.
void StateAndCity(std::string rest, std::string_view zip, CityStateZip& out, bool& known) {
  known = true;
  std::string before = rest;
  const std::string word = TakeLastWord(before);
  // Only two capitals count as a state code here; ParseCityStateZip upper-cases the word first and
  // so accepts any case.
  if (word.size() == 2 && std::isupper(static_cast<unsigned char>(word[0])) &&
      std::isupper(static_cast<unsigned char>(word[1]))) {
    out.State = word;
    out.City = Folded(before);
    return;
  }
  int name_words = 0;
  const std::string state = ProgramState(zip, name_words);
  if (state.empty()) {
    known = false;
    return;
  }
  out.State = state;
  // One word was already taken while looking for a code, so the count starts at 1. With "Albany
  // New York" and a two-word state name, "York" is gone, this loop takes "New", and "Albany"
  // remains as the city.
  for (int k = 1; k < name_words; ++k) (void)TakeLastWord(before);
  out.City = Folded(before);
}

}  // namespace

// --- the suffix table -------------------------------------------------------------------------

void LoadSuffixTableFrom(std::string_view text) {
  Parsing.Suffixes.clear();
  std::string words(text);
  // TakeFirstWord splits at blanks only, so line ends and tabs must become blanks first or words
  // of neighbouring lines would run together.
  std::replace_if(words.begin(), words.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
  for (std::string word = TakeFirstWord(words); !word.empty(); word = TakeFirstWord(words)) {
    word = UpperCase(word);
    if (word.size() > kSuffixLength) word.resize(kSuffixLength);
    Parsing.Suffixes.push_back(word);
  }
}

void LoadSuffixTable() {
  Parsing.Suffixes.clear();
  DosFile file;
  if (OpenDosFile(DataDirectoryFile("ovsuffx.tbl"), DosOpenMode::Read, file) != kDosOk) return;
  std::uint64_t size = 0;
  std::string text;
  // A file of 1 MiB or more is not read and leaves the table empty. A failed read does the same,
  // while a short read keeps just the bytes that arrived.
  if (DosFileSize(file, size) == kDosOk && size < (1u << 20)) {
    text.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    if (ReadDosFile(file, 0, text.data(), text.size(), got) != kDosOk) got = 0;
    text.resize(got);
  }
  (void)CloseDosFile(file);
  LoadSuffixTableFrom(text);
}

// Needs the table loaded first, because with an empty table no word is a suffix. An empty word
// does not match either, since the loader stores no empty words.
bool IsNameSuffix(std::string_view word) {
  std::string upper = UpperCase(word);
  if (upper.size() > kSuffixLength) upper.resize(kSuffixLength);
  return std::find(Parsing.Suffixes.begin(), Parsing.Suffixes.end(), upper) != Parsing.Suffixes.end();
}

bool IsNamePrefix(std::string_view word) {
  const std::string upper = UpperCase(word);
  return std::find(kNamePrefixes.begin(), kNamePrefixes.end(), upper) != kNamePrefixes.end();
}

// --- words ------------------------------------------------------------------------------------

std::string TakeFirstWord(std::string& text) {
  // The word is removed from the caller's text along with the blanks around it: "  MAC  DONALD"
  // returns "MAC" and leaves "DONALD". An empty result means that no words are left, which the
  // loops use as their end.
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) {
    text.clear();
    return {};
  }
  const std::size_t end = text.find(' ', start);
  std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  text = end == std::string::npos ? std::string() : text.substr(end + 1);
  TrimLeft(text);
  return word;
}

std::string TakeLastWord(std::string& text) {
  // Trailing blanks go first, otherwise the text after the last blank would be an empty word.
  // "SALEM OR 97301" returns "97301" and leaves "SALEM OR".
  TrimRight(text);
  if (text.empty()) return {};
  const std::size_t blank = text.rfind(' ');
  std::string word = blank == std::string::npos ? text : text.substr(blank + 1);
  text = blank == std::string::npos ? std::string() : text.substr(0, blank);
  TrimRight(text);
  return word;
}

std::string CommasToSpaces(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), ',', ' ');
  return Folded(out);
}

bool IsZipWord(std::string_view word) {
  return (word.size() == 5 || word.size() == 9 || word.size() == 10) &&
         std::all_of(word.begin(), word.end(), IsDigitOrHyphen);
}

// --- City, State and ZIP ----------------------------------------------------------------------

bool SplitCityStateZip(std::string_view source, CityStateZip& out) {
  out = CityStateZip{};
  const std::string text = CommasToSpaces(source);
  // Words are taken from this copy, so the full text is still there when the ZIP or the state
  // cannot be settled.
  std::string rest = text;
  const std::string zip = TakeLastWord(rest);
  if (!IsZipWord(zip)) {
    out.City = Folded(text);
    return false;
  }
  out.Zip = zip;
  if (const std::size_t hyphen = out.Zip.find('-'); hyphen != std::string::npos) out.Zip.erase(hyphen, 1);
  bool known = false;
  StateAndCity(rest, out.Zip, out, known);
  if (!known) out.City = Folded(text);
  if (out.City.empty()) {
    out.City = CityForZip(out.Zip);
    // The city found by ZIP follows the case of the source: "OR 97301" has no lower-case letter in
    // its first three characters, so the city is upper-cased.
    if (!HasLowerCase(std::string_view(text).substr(0, 3))) out.City = UpperCase(out.City);
  }
  return true;
}

bool ParseCityStateZip(const std::vector<std::string>& lines, std::size_t city_line, CityStateZip& out,
                       std::size_t& used) {
  out = CityStateZip{};
  used = 0;
  if (city_line >= lines.size()) return false;
  const std::string as_received = lines[city_line];
  std::string line = CommasToSpaces(as_received);
  std::string zip = TakeLastWord(line);
  while (!zip.empty() && zip.back() == '-') zip.pop_back();
  if (zip.size() > 10) zip.resize(10);
  if (!IsZipWord(zip)) return false;
  // The hyphen stays in the ZIP here, while SplitCityStateZip removes it.
  out.Zip = zip;
  // The line above stands in for a line that held the ZIP code alone.
  const auto line_above = [&]() -> std::string {
    // Each call reads one line further up and counts it in used, even if that line is blank. Past
    // the top line it returns empty text without counting.
    if (city_line < used + 1) return {};
    ++used;
    return CommasToSpaces(lines[city_line - used]);
  };
  std::string text = line;
  bool from_above = false;
  if (text.empty()) {
    text = line_above();
    if (text.empty()) return false;
    from_above = true;
  }
  std::string rest = text;
  std::string state = UpperCase(TakeLastWord(rest));
  if (state.size() > 3) state.resize(3);
  const bool two_letters = state.size() == 2 && std::isalpha(static_cast<unsigned char>(state[0])) &&
                           std::isalpha(static_cast<unsigned char>(state[1]));
  if (two_letters || state == "STA") {
    out.State = state;
    out.City = rest;
    // With the ZIP, the state and the city each on a line of their own, the state came from the
    // first line above and the city comes from the second, so used ends at 2.
    if (out.City.empty()) out.City = line_above();
    return !out.City.empty();
  }
  int name_words = 0;
  const std::string program_state = ProgramState(zip, name_words);
  if (!program_state.empty()) {
    out.State = program_state;
    for (int k = 1; k < name_words; ++k) (void)TakeLastWord(rest);
    out.City = Folded(rest);
  } else if (from_above) {
    out.City = text;
  } else {
    // Without a state from the ZIP, the city is whatever precedes the ZIP in the untouched line,
    // so its commas are kept.
    const std::size_t at = as_received.rfind(zip.substr(0, 5));
    out.City = Folded(as_received.substr(0, at == std::string::npos ? 0 : at));
  }
  if (out.City.empty()) out.City = UpperCase(CityForZip(zip));
  return !out.City.empty();
}

void ParseLabelImage(std::vector<std::string> lines, int lines_per_label, InputBufferBytes& buffer) {
  buffer.fill(0);
  const int l = std::clamp(lines_per_label, 1, kInputLines - 2);
  for (std::string& line : lines) Trim(line);
  const auto drop_empty_end = [&lines]() {
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
  };
  drop_empty_end();
  if (!lines.empty() && std::find(kCountryLines.begin(), kCountryLines.end(), lines.back()) != kCountryLines.end()) {
    lines.pop_back();
    drop_empty_end();
  }
  if (lines.empty()) return;
  CityStateZip parsed;
  std::size_t used = 0;
  if (ParseCityStateZip(lines, lines.size() - 1, parsed, used)) {
    PutLine(buffer, l, parsed.City);
    PutLine(buffer, l + 1, parsed.State);
    PutLine(buffer, l + 2, parsed.Zip);
  } else {
    // A failed parse may already have counted lines above. Resetting the count keeps those lines
    // as names and address.
    used = 0;
    PutLine(buffer, l, Folded(lines.back()));
  }
  // Removes the city line and the lines the parse took above it: five lines with used = 1 leave
  // three. The parse cannot take more lines than stand above the city line, so the size does not
  // go below 0.
  lines.resize(lines.size() - 1 - used);
  drop_empty_end();
  if (lines.empty()) return;
  PutLine(buffer, lines.size() == 1 ? 1 : l - 1, lines.back());
  lines.pop_back();
  for (std::size_t k = 0; k < lines.size() && static_cast<int>(k) < l - 2; ++k) {
    PutLine(buffer, static_cast<int>(k) + 1, lines[k]);
  }
}

// --- splits and joins -------------------------------------------------------------------------

std::vector<std::string> SplitWords(std::string_view source, std::size_t destinations, bool from_end) {
  std::vector<std::string> words(destinations);
  if (destinations == 0) return words;
  std::string text(source);
  for (char& c : text) {
    if (static_cast<std::uint8_t>(c) < 32) c = ' ';
  }
  text = CommasToSpaces(text);
  if (from_end) {
    for (std::size_t k = destinations - 1; k >= 1; --k) {
      std::string word = StripTrailing(TakeLastWord(text));
      // A suffix stays with the word before it: with JR in the table, "JOHN Q SMITH JR" over two
      // destinations gives "JOHN Q" and "SMITH JR". Only the last destination gets this treatment.
      if (k == destinations - 1 && IsNameSuffix(word) && !text.empty()) {
        word = StripTrailing(TakeLastWord(text)) + " " + word;
      }
      if (word.size() == 10 && word[5] == '-' && std::all_of(word.begin(), word.end(), IsDigitOrHyphen)) {
        word.erase(5, 1);
      }
      words[k] = word;
    }
    words[0] = StripTrailing(text);
  } else {
    for (std::size_t k = 0; k + 1 < destinations; ++k) {
      std::string word = StripTrailing(TakeFirstWord(text));
      // A prefix takes the next word with it, so "VAN DYKE JOHN" over two destinations gives "VAN
      // DYKE" and "JOHN".
      if (k == 0 && IsNamePrefix(word) && !text.empty()) word += " " + TakeFirstWord(text);
      words[k] = word;
    }
    words[destinations - 1] = StripTrailing(text);
  }
  if (words.size() == 1) words[0] = StripTrailing(words[0]);
  // StripTrailing keeps the first character of a word, so a mark standing alone survives until it
  // is cleared here.
  for (std::string& w : words) {
    if (w == " " || w == "," || w == ":" || w == ";") w.clear();
  }
  return words;
}

void SplitFieldsApply(const InputBufferBytes& buffer) {
  for (const PieceList& split : Parsing.Splits) {
    const std::vector<PieceNode>& to = split.Nodes;
    if (to.empty()) continue;
    std::string text = BufferText(buffer, split.Head.Start, split.Head.Length);
    for (char& c : text) {
      if (static_cast<std::uint8_t>(c) < 32) c = ' ';
    }
    text = CommasToSpaces(text);
    const bool from_end = split.Head.Flag == 1;
    const std::size_t n = to.size();
    // The count is tested first because the indexes below reach back three destinations.
    if (from_end && n >= 3 && IsZipType(FieldTypeAt(to[n - 1].Start)) &&
        FieldTypeAt(to[n - 2].Start) == FieldTypeCode(FieldType::StateField) &&
        FieldTypeAt(to[n - 3].Start) == FieldTypeCode(FieldType::CityField)) {
      CityStateZip parsed;
      const bool found = SplitCityStateZip(text, parsed);
      WriteRecordText(to[n - 3].Start, to[n - 3].Length, parsed.City);
      // Without a ZIP the state and ZIP destinations are left as the record buffer has them. In a
      // merge those are zero bytes, which let the matched record keep its own values.
      if (found) {
        WriteRecordText(to[n - 2].Start, to[n - 2].Length, parsed.State);
        WriteRecordText(to[n - 1].Start, to[n - 1].Length, parsed.Zip);
      }
      continue;
    }
    const std::vector<std::string> words = SplitWords(text, n, from_end);
    // An empty word still blanks its destination. In a merge those blanks are not zero bytes, so
    // they replace the matched record's text unless a transfer value later overwrites them.
    for (std::size_t k = 0; k < n; ++k) WriteRecordText(to[k].Start, to[k].Length, words[k]);
  }
}

void JoinFieldsApply(const InputBufferBytes& buffer) {
  for (const PieceList& join : Parsing.Joins) {
    std::string text;
    for (const PieceNode& piece : join.Nodes) {
      std::string part = BufferText(buffer, piece.Start, piece.Length);
      while (!part.empty() && (part.back() == ' ' || static_cast<std::uint8_t>(part.back()) < 32)) part.pop_back();
      // "JOHN" and "SMITH" join as "JOHN SMITH" with the flag and as "JOHNSMITH" without it.
      // Trailing padding was stripped from each piece above, so field widths do not show in the
      // result.
      if (piece.Flag == 1) {
        text = Folded(text + " " + part);
      } else {
        text += part;
      }
    }
    WriteRecordText(join.Head.Start, join.Head.Length, text);
  }
}

// --- the ZIP at the end of a line -------------------------------------------------------------

bool MoveZipFromCityLine(std::string text) {
  // At least three words are required, so "SALEM 97301" is left alone. No field is changed until
  // the last word has proved to be a ZIP.
  if (WordCount(text) <= 2 || PostalFields.ZipField == nullptr) return false;
  std::string rest = text;
  const std::string zip = TakeLastWord(rest);
  if (!IsZipWord(zip)) return false;
  DefinitionField* zip_field = PostalFields.ZipField;
  zip_field->Text = zip;
  PutFieldText(*zip_field);
  std::string before = rest;
  std::string state = TakeLastWord(before);
  // A two-character word is taken as the state and leaves the city text. Otherwise the state comes
  // from the ZIP and all the words stay in the city: "WEST SALEM 97301" keeps "WEST SALEM".
  if (state.size() == 2) {
    rest = before;
  } else {
    state = StateForZip(zip.substr(0, 5));
    Trim(state);
  }
  DefinitionField* state_field = PostalFields.StateField;
  // Without a known state field, the field just before the ZIP serves if it is two characters
  // wide.
  if (state_field == nullptr && zip_field->Prev != nullptr && zip_field->Prev->Length == 2) {
    state_field = zip_field->Prev;
  }
  if (state_field != nullptr) {
    state_field->Text = state;
    PutFieldText(*state_field);
  }
  DefinitionField* city_field = PostalFields.CityField;
  if (city_field == nullptr && zip_field->Prev != nullptr && zip_field->Prev->Prev != nullptr) {
    DefinitionField* candidate = zip_field->Prev->Prev;
    // The field two before the ZIP stands in for the city only if it is a text or city field, so
    // other field types are not overwritten.
    if (candidate->FieldType == FieldTypeCode(FieldType::TextField) ||
        candidate->FieldType == FieldTypeCode(FieldType::CityField)) {
      city_field = candidate;
    }
  }
  if (city_field != nullptr) {
    city_field->Text = Folded(rest);
    PutFieldText(*city_field);
  }
  // The result says that the ZIP was moved, even if no state or city field was found.
  // TidyPostalFields relies on it to move the line before a used address line into its place.
  return true;
}

}  // namespace transfer
