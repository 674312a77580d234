// Text helpers the dumps share.
#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "tools/orvdump/orvdump.h"

// The quote and the backslash are escaped too, so a \x in the output is never text from the file:
// a"b becomes "a\x22b".
std::string QuotedText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= ' ' && byte < 0x7F && c != '"' && c != '\\') out += c;
    else out += fmt::format("\\x{:02X}", byte);
  }
  return out + "\"";
}

std::string HexBytes(ConstBytes bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += fmt::format("{:02X}", b);
  }
  return out;
}

// Only '/' separates directories. Letters are raised by ASCII range, independent of the locale,
// and other bytes stay as they are.
std::string UpperBaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
  return name;
}
