// Text routines every program shares: filling to a width, centring, cutting
// and inserting, blank-separated and delimited words, character sets and
// translation, trimming and cleaning of record field texts, the CP437 upper
// case, case-free comparison, byte search and the parts of a file name.
//
// Texts are CP437 bytes held in std::string and stand for the suite's
// length-prefixed texts: at most 255 characters (kMaxText); a result that
// would grow past that is cut at 255. Positions count from 1; a position or
// word number of 0 counts as 1 except where a routine says otherwise. None of
// these routines fails: out-of-range positions and counts give an empty or
// unchanged result.
//
// Words: blank-separated words are maximal runs of characters other than the
// blank (only the blank separates). Delimited words are maximal runs of
// characters that are none of: blank , & < ( / [ - " % . and the name-split
// character. The closing brackets ) ] > are not delimiters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t kMaxText = 255;

// --- name-split character -------------------------------------------------
// The character that reverses names ("SMITH^JOHN") and delimits words. The
// directory unit sets it from the header each time it reads it; a blank or 0
// stands for "^", the default.
void SetNameSplitCharacter(char split);
[[nodiscard]] char NameSplitCharacter();
// True for the blank, the delimiter punctuation and the name-split character.
[[nodiscard]] bool IsWordDelimiter(char c);

// --- routines that return a new text --------------------------------------
[[nodiscard]] std::string CenterString(std::string_view text, int width, char fill);
[[nodiscard]] std::string RepeatString(std::string_view text, int n);
[[nodiscard]] std::string DeleteChars(std::string_view text, int position, int count);
// Removes `count` blank-separated words from word `first` on, together with
// the blanks that follow the last removed word; when the removal reaches the
// end, the blanks before word `first` stay at the end.
[[nodiscard]] std::string DeleteWords(std::string_view text, int first, int count);
// The insert placed before `position`; a position beyond the end is first
// reached by fill characters.
[[nodiscard]] std::string InsertPadded(std::string_view insert, std::string_view text, int position, char fill);
// The text overwritten by the overlay from `position` on (growing when the
// overlay runs past its end); a position beyond the end is reached by fill.
[[nodiscard]] std::string OverlayAt(std::string_view overlay, std::string_view text, int position, char fill);
// Exactly `width` characters: cut on the right or filled on the right.
[[nodiscard]] std::string PadRight(std::string_view text, int width, char fill);
// Exactly `width` characters: the rightmost `width` when too long, else
// filled on the left.
[[nodiscard]] std::string PadLeft(std::string_view text, int width, char fill);
[[nodiscard]] std::string LowerCase(std::string_view text);  // A-Z only
[[nodiscard]] std::string UpperCase(std::string_view text);  // a-z only
// One character as UpperCase turns it (a-z only): key letters, drive letters.
[[nodiscard]] constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// The blank-separated words joined by exactly `n` blanks.
[[nodiscard]] std::string NormalizeSpaces(std::string_view text, int n);
// Mode 'L' drops leading occurrences of `c`, 'T' trailing ones, any other
// mode both (either letter case).
[[nodiscard]] std::string TrimChar(std::string_view text, char mode, char c);
[[nodiscard]] std::string SubString(std::string_view text, int position, int count);
// Blank-separated word n; empty for n = 0 or no such word.
[[nodiscard]] std::string WordN(std::string_view text, int n);
// From the first character of word k to the last of word k + count - 1 with
// the blanks between as they stand; to the end of the text when fewer words
// follow; empty when word k does not exist or count is 0.
[[nodiscard]] std::string WordsFrom(std::string_view text, int k, int count);
// Delimited word n; empty for n = 0 or no such word.
[[nodiscard]] std::string DelimitedWordN(std::string_view text, int n);
// Pair by pair from the last pair of the sets back to the first, each pair
// applied to the whole current text. Pairs without a partner in `to_set`
// are left out.
[[nodiscard]] std::string TranslateChars(std::string_view text, std::string_view from_set, std::string_view to_set);
// The characters from `from` to `to`, descending when `to` < `from`; the
// full range of 256 codes is cut to its first 255.
[[nodiscard]] std::string CharRange(char from, char to);

// --- routines that return a position, count or word number (0 = none) ----
[[nodiscard]] int PosFrom(std::string_view pattern, std::string_view text, int start);
// Last occurrence lying wholly within the first `limit` characters (limit 0
// or beyond the text: the whole text).
[[nodiscard]] int LastPos(std::string_view pattern, std::string_view text, int limit);
// Word number at `position`; blanks before a word count with that word; 0 for
// position 0, past the end, or in the blanks after the last word.
[[nodiscard]] int WordIndexAt(std::string_view text, int position);
// From `start` on, the first character in the set (mode 'M', either case) or
// not in it (any other mode).
[[nodiscard]] int ScanForSet(std::string_view text, std::string_view set, char mode, int start);
[[nodiscard]] int WordStart(std::string_view text, int n);
[[nodiscard]] int WordCount(std::string_view text);
[[nodiscard]] int DelimitedWordStart(std::string_view text, int n);
[[nodiscard]] int DelimitedWordCount(std::string_view text);

// --- routines that change a text in place ---------------------------------
void TrimRight(std::string& text);        // trailing codes up to 32
void TrimLeft(std::string& text);         // leading codes up to 32
void Trim(std::string& text);
void RemoveBlanks(std::string& text);     // every code up to 32
void RemoveControls(std::string& text);   // every code below 32
void ControlsToBlanks(std::string& text); // codes below 32 become blanks
void UpperCaseNoControls(std::string& text);
void StripHighBits(std::string& text);

// --- widths and justification ---------------------------------------------
[[nodiscard]] std::string Spaces(int n);  // at most 80
// Mode 1 PadRight, 2 PadLeft, 3 CenterString; any other mode: unchanged.
[[nodiscard]] std::string JustifyString(std::string_view text, char fill, int width, int mode);
// Fill characters in front until `width` long; a longer text is unchanged.
[[nodiscard]] std::string PadLeftWith(std::string_view text, int width, char fill);
[[nodiscard]] std::string PadLeftBlanks(std::string_view text, int width);

// --- CP437 upper case and comparison --------------------------------------
// International upper case: a-z, and the accented CP437 letters 129-167
// either to their capital (129 to 154, 130 to 144, 132 to 142, 134 to 143,
// 135 to 128, 145 to 146, 148 to 153, 164 to 165) or to the plain letter
// (131 133 160 166 A; 136-138 E; 139-141 161 I; 147 149 162 167 O;
// 150 151 163 U; 152 Y). Everything else is unchanged. Keys use it too.
extern const std::array<std::uint8_t, 256> kCp437UpperCase;
[[nodiscard]] inline char UpCaseChar(char c) {
  return static_cast<char>(kCp437UpperCase[static_cast<std::uint8_t>(c)]);
}

// Results of the three-way comparisons.
enum CompareResult : int { kCompareLess = 0, kCompareEqual = 1, kCompareGreater = 2 };
// Character by character after UpCaseChar; a prefix is less than the longer text.
[[nodiscard]] int CompareTextNoCase(std::string_view a, std::string_view b);
// The first `count` bytes, unsigned; a side shorter than `count` is compared
// as far as it goes and, as a prefix, is less.
[[nodiscard]] int CompareBytes(std::string_view a, std::string_view b, std::size_t count);
// Offset of the first occurrence of the pattern's bytes, or kSearchNone when
// there is none, the pattern is empty or longer than the buffer. Offsets are
// 16-bit, as the table buffers this serves: an occurrence that starts at
// FFFFh or later counts as none.
inline constexpr std::uint16_t kSearchNone = 0xFFFF;
[[nodiscard]] std::uint16_t SearchBuffer(std::string_view buffer, std::string_view pattern);

// --- parts of DOS file names ----------------------------------------------
// True, with the position (from 1) of the last ".", when the name has a "."
// that no "\" follows.
[[nodiscard]] bool HasExtension(std::string_view name, int& dot_position);
[[nodiscard]] bool HasExtension(std::string_view name);
// The name up to and including its extension's "." followed by `extension`;
// a name without one gets "." and the extension.
[[nodiscard]] std::string ForceExtension(std::string_view name, std::string_view extension);
[[nodiscard]] std::string FileExtension(std::string_view name);  // up to 3 characters
[[nodiscard]] std::string FileNamePart(std::string_view path);   // after the last : or backslash
// What precedes the last ":" or "\", keeping a ":" and a "\" that directly
// follows ":" (C:\ stays C:\, C:\DIR\F.TXT gives C:\DIR); empty when neither.
[[nodiscard]] std::string DirectoryPart(std::string_view path);
// Appends "\" unless the path ends in ":" or "\" or is empty (the current
// directory).
[[nodiscard]] std::string AddBackslash(std::string_view path);
