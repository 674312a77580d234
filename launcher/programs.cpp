// The names the hand-over block may carry and what each one asks for.
#include <algorithm>
#include <array>
#include <cstdio>

#include "launcher/launcher.h"

namespace {

// The suite's programs; each is built as the lower-case file of its name.
constexpr std::array<std::string_view, 13> kSuitePrograms = {
    "OV-MAIN",  "OV-BULKA", "OV-LBDEF", "OV-LABRP", "OV-TRNSF", "OV-MERGE", "OV-RPDEF",
    "OV-FMDEF", "OV-REPT",  "OV-FORMS", "OV-DISTR", "OV-BDZNE", "INST-QV",
};

// Programs of the same family that the suite starts by name but does not
// contain: list maintenance, the layout builders, send and receive, ZIP+4
// encoding and the postal facsimile forms.
constexpr std::array<std::string_view, 7> kOutsidePrograms = {
    "OV-MAINT", "OV-DBILD", "OV-SEND", "OV-SORT", "OV-PSFRM", "OV-3541", "OV-BILD",
};

constexpr std::string_view kExtension = ".EXE";

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : static_cast<char>(c); });
  return upper;
}

template <std::size_t N>
bool Listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

HandOverTarget ClassifyHandOverName(std::string_view name) {
  std::string upper = UpperCase(name);
  if (upper.empty() || upper == "EXIT") return {HandOverKind::EndOfRun, {}};
  if (upper.ends_with(kExtension)) upper.resize(upper.size() - kExtension.size());
  if (Listed(kSuitePrograms, upper)) return {HandOverKind::Suite, upper};
  if (Listed(kOutsidePrograms, upper)) return {HandOverKind::Outside, upper};
  return {HandOverKind::Unknown, {}};
}

std::string ExecutableName(std::string_view program) {
  std::string lower(program);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c); });
  return lower;
}

std::string PrintableName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  }
  return shown;
}

void SayLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
