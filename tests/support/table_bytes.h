// Byte builders for expected file contents, written from a format's record
// table and kept apart from the code under test: a length-prefixed string,
// a little-endian word, a big-endian Int3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

// string[N] at `at`: the length byte, then the characters.
inline void PutText(std::span<std::uint8_t> bytes, std::size_t at, std::string_view text) {
  bytes[at] = static_cast<std::uint8_t>(text.size());
  std::memcpy(bytes.data() + at + 1, text.data(), text.size());
}
// A 16-bit integer, low byte first.
inline void PutWord(std::span<std::uint8_t> bytes, std::size_t at, int value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}
// A 3-byte record or page number, high byte first.
inline void PutBigEndian3(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 16);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 2] = static_cast<std::uint8_t>(value);
}
