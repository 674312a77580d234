// Joining, splitting and address parsing of the transfer. A destination
// field may be built from several source pieces (a join), one source piece
// may be cut into words over several destination fields (a split), a line
// of city, state and ZIP code is parsed into its three parts, the lines of
// a label image into name, address and city lines, and a ZIP code at the
// end of a city or address line moves into the postal fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer.h"

namespace transfer {

// A node of a join or split list, also the 14-byte record of the piece
// list files: Flag (join head: destination field number; split head: 1 =
// words from the end; join piece: 1 = after a blank; split destination:
// destination field number), Start (1-based, in the InputBuffer for a
// split head and a join piece, in the record for a join head and a split
// destination), Length (the destination width for a join head or a split
// destination).
struct PieceNode {
  std::int16_t Flag = 0;
  std::int16_t Start = 0;
  std::int16_t Length = 0;
};
inline constexpr std::size_t kPieceNodeSize = 14;
struct PieceList {
  PieceNode Head;
  std::vector<PieceNode> Nodes;  // join pieces or split destinations, in order
};
inline constexpr int kMostPieceLists = 5;

struct ParsingState {
  std::vector<PieceList> Joins;
  std::vector<PieceList> Splits;
  std::vector<std::string> Suffixes;  // ovsuffx.tbl: upper case, at most 6 characters
};
inline ParsingState Parsing;

// The name suffixes of ovsuffx.tbl in the data directory: every
// blank-separated word of every line, upper-cased and cut to 6, in file
// order. A missing file leaves the list empty.
void LoadSuffixTable();
void LoadSuffixTableFrom(std::string_view text);
[[nodiscard]] bool IsNameSuffix(std::string_view word);
[[nodiscard]] bool IsNamePrefix(std::string_view word);

// Word operations on blank-separated text.
[[nodiscard]] std::string TakeFirstWord(std::string& text);
[[nodiscard]] std::string TakeLastWord(std::string& text);
[[nodiscard]] std::string CommasToSpaces(std::string_view text);
// Digits and hyphens only, 5, 9 or 10 characters.
[[nodiscard]] bool IsZipWord(std::string_view word);

// What a city line gives.
struct CityStateZip {
  std::string City, State, Zip;
};
// The City-State-ZIP rule of a split into city, state and ZIP fields:
// false (the whole text, blanks folded, in City) when the last word is no
// ZIP code. The ZIP loses its first hyphen.
bool SplitCityStateZip(std::string_view text, CityStateZip& out);
// The city line of a label image, with the label lines above it for a
// ZIP or a city standing alone; `used` tells how many lines above the city
// line it took.
bool ParseCityStateZip(const std::vector<std::string>& lines, std::size_t city_line, CityStateZip& out,
                       std::size_t& used);
// The label lines (L of them) into the InputBuffer's L + 2 lines: names and
// address from line 1, the address line at L - 1, the city at L, the state
// at L + 1, the ZIP at L + 2.
void ParseLabelImage(std::vector<std::string> lines, int lines_per_label, InputBufferBytes& buffer);

// The words of a split source over its destination texts (in the order of
// the destinations): from the end or from the front, with the name suffix
// and prefix rules.
[[nodiscard]] std::vector<std::string> SplitWords(std::string_view text, std::size_t destinations, bool from_end);
// All join lists, then... applied to the record buffer from the InputBuffer
// (the run applies the splits first, then the joins).
void JoinFieldsApply(const InputBufferBytes& buffer);
void SplitFieldsApply(const InputBufferBytes& buffer);

// The postal tidy-up's ZIP at the end of a line: true when the text ends
// with a ZIP code and the ZIP, state and city fields were filled.
bool MoveZipFromCityLine(std::string text);

}  // namespace transfer
