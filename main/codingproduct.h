// The coding product's run parameters, QPPARMS.TXT in the current
// directory: eleven text lines that the product reads when it codes a
// list (system menu choice 11 edits them while the product is there).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace ovmain {

inline constexpr std::string_view kCodingParametersFile = "QPPARMS.TXT";
inline constexpr std::size_t kCodingTextLength = 30;

// Line by line: 1 the option, 2 to 4 flags A to C, 5 to 8 four texts,
// 9 flag D, 10 flag E, 11 flag F. What each means is the product's.
struct CodingParameters {
  char Option = 'N';
  char FlagA = 'Y';
  char FlagB = 'N';
  char FlagC = 'Y';
  std::array<std::string, 4> Texts;
  char FlagD = 'Y';
  char FlagE = 'Y';
  char FlagF = 'N';
};
// The parameters as last read or set (OV-MAIN's own copy).
inline CodingParameters Coding;

// Start-up of OV-MAIN: the defaults.
void InitCodingParameters();
// Reads the file into the parameters, stopping at the first line that
// cannot be read; flags D, E and F that are neither "N" nor "Y" take their
// defaults. A missing file is written from the parameters as they are.
// False when the file could be neither read nor written.
bool ReadCodingParameters(CodingParameters& parameters);
// Rewrites the eleven lines; false when the file cannot be written.
[[nodiscard]] bool WriteCodingParameters(const CodingParameters& parameters);
// The eleven lines as the file holds them.
[[nodiscard]] std::string CodingParameterLines(const CodingParameters& parameters);
// Reads the file, lets the operator change the parameters on form screen
// 39 (key bar 52) and writes the file. In a script run the script's
// arguments 1 to 11 replace the parameters they give instead.
void EditCodingParameters();

}  // namespace ovmain
