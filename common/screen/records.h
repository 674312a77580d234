// Byte-level helpers for the suite's on-disk records.
//
// Every record is moved to and from bytes by explicit Encode/Decode routines
// built on these helpers, never by casting a buffer: integers are
// little-endian, Int3 is a 3-byte big-endian number (FFFFFFh = none), text
// fields are length-prefixed (string[N] = 1 length byte + N bytes) and reals
// are the 6-byte Pascal real.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

constexpr std::uint32_t kInt3None = 0xFFFFFF;

inline std::uint8_t GetU8(ConstBytes b, std::size_t at) { return b[at]; }
inline std::uint16_t GetU16(ConstBytes b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::int16_t GetI16(ConstBytes b, std::size_t at) {
  return static_cast<std::int16_t>(GetU16(b, at));
}
inline std::uint32_t GetU32(ConstBytes b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::int32_t GetI32(ConstBytes b, std::size_t at) {
  return static_cast<std::int32_t>(GetU32(b, at));
}
// Int3: big-endian, as the list files keep record and page numbers.
inline std::uint32_t GetInt3(ConstBytes b, std::size_t at) {
  return (static_cast<std::uint32_t>(b[at]) << 16) | (static_cast<std::uint32_t>(b[at + 1]) << 8) | b[at + 2];
}

inline void PutU8(Bytes b, std::size_t at, std::uint8_t v) { b[at] = v; }
inline void PutU16(Bytes b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutI16(Bytes b, std::size_t at, std::int16_t v) { PutU16(b, at, static_cast<std::uint16_t>(v)); }
inline void PutU32(Bytes b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void PutI32(Bytes b, std::size_t at, std::int32_t v) { PutU32(b, at, static_cast<std::uint32_t>(v)); }
inline void PutInt3(Bytes b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 16);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  b[at + 2] = static_cast<std::uint8_t>(v);
}

// string[N]: the length byte is clamped to N on reading, so a damaged record
// never yields more than its field holds.
std::string GetPString(ConstBytes b, std::size_t at, std::size_t max_len);
// Writes the length byte and the text cut to max_len; the rest of the field is
// left as it is (callers start from a zeroed or read record).
void PutPString(Bytes b, std::size_t at, std::size_t max_len, std::string_view text);
// Writes the text and zero-fills the rest of the field's bytes.
void PutPStringZeroed(Bytes b, std::size_t at, std::size_t max_len, std::string_view text);

// Fixed-width character fields (no length byte): bytes as stored.
std::string GetChars(ConstBytes b, std::size_t at, std::size_t width);
// Copies text into the field, padding with `pad`; longer text is cut.
void PutChars(Bytes b, std::size_t at, std::size_t width, std::string_view text, char pad = ' ');

// The 6-byte Pascal real: byte 0 is the exponent biased by 129 (0 = zero),
// bytes 1..5 the mantissa little-endian with the sign in the top bit of
// byte 5 and an implied leading 1. 1.0 = 81 00 00 00 00 00.
using PascalReal = std::array<std::uint8_t, 6>;
double DecodePascalReal(ConstBytes six);
PascalReal EncodePascalReal(double value);
inline double GetReal6(ConstBytes b, std::size_t at) { return DecodePascalReal(b.subspan(at, 6)); }
void PutReal6(Bytes b, std::size_t at, double value);

// CRC-16 with polynomial 8005h, bits reflected, from 0: the check the LZH
// archiver keeps of each entry's bytes.
[[nodiscard]] std::uint16_t Crc16(std::string_view bytes);
