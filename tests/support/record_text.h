// Readers for the records program tests find in a file read whole as text
// (ReadHostText): a little-endian word and a length-prefixed string at their
// offsets, and the record sizes of the definition files and QV-DIR.3.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t kHeaderSize = 125;  // a definition header record (QV86.x)
inline constexpr std::size_t kFieldSize = 106;   // a definition field record (QV86FLD.x)
inline constexpr std::size_t kDirRecord = 188;   // a QV-DIR.3 record

// A signed 16-bit integer, low byte first.
inline int Word(const std::string& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<unsigned char>(bytes.at(at)) |
                                   (static_cast<unsigned char>(bytes.at(at + 1)) << 8));
}
// string[most] at `at`: its length byte clamped to `most`.
inline std::string PString(const std::string& bytes, std::size_t at, std::size_t most) {
  const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(bytes.at(at)), most);
  return bytes.substr(at + 1, length);
}
