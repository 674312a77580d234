/*
 * Converts text fields, 6-byte reals and checksums between memory and raw record bytes. The field
 * routines take a buffer and an offset, and none checks that the field fits, so callers must pass
 * buffers that cover it. Reals are packed and unpacked arithmetically, which keeps the result
 * independent of the host's own floating-point layout.
 */
#include "common/screen/records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::string GetPString(ConstBytes b, std::size_t at, std::size_t max_len) {
  std::size_t len = std::min<std::size_t>(b[at], max_len);
  return std::string(reinterpret_cast<const char*>(b.data() + at + 1), len);
}

void PutPString(Bytes b, std::size_t at, std::size_t max_len, std::string_view text) {
  std::size_t len = std::min(text.size(), max_len);
  // The length is stored in one byte, so max_len must not exceed 255.
  b[at] = static_cast<std::uint8_t>(len);
  std::memcpy(b.data() + at + 1, text.data(), len);
}

void PutPStringZeroed(Bytes b, std::size_t at, std::size_t max_len, std::string_view text) {
  std::memset(b.data() + at, 0, max_len + 1);
  PutPString(b, at, max_len, text);
}

std::string GetChars(ConstBytes b, std::size_t at, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(b.data() + at), width);
}

void PutChars(Bytes b, std::size_t at, std::size_t width, std::string_view text, char pad) {
  std::size_t len = std::min(text.size(), width);
  std::memcpy(b.data() + at, text.data(), len);
  std::memset(b.data() + at + len, static_cast<unsigned char>(pad), width - len);
}

double DecodePascalReal(ConstBytes six) {
  if (six[0] == 0) return 0.0;
  // 39-bit mantissa below the implied leading 1.
  std::uint64_t mantissa = 0;
  for (int i = 5; i >= 1; --i) mantissa = (mantissa << 8) | six[i];
  bool negative = (mantissa >> 39) & 1;
  mantissa &= (std::uint64_t{1} << 39) - 1;
  double fraction = 1.0 + static_cast<double>(mantissa) / static_cast<double>(std::uint64_t{1} << 39);
  // With byte 0 = 84h the power is 132 - 129 = 3, so a fraction of 1.25 gives 10.0.
  double value = std::ldexp(fraction, static_cast<int>(six[0]) - 129);
  return negative ? -value : value;
}

PascalReal EncodePascalReal(double value) {
  PascalReal out{};
  // Infinities and NaN have no form here and are stored as zero.
  if (value == 0.0 || !std::isfinite(value)) return out;
  bool negative = value < 0;
  int exponent = 0;
  double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
  // Pascal form: 1.m x 2^(e-129); frexp gives 0.1m x 2^exponent.
  int biased = exponent - 1 + 129;
  if (biased <= 0) return out;  // underflow: zero
  // For 10.0 frexp gives 0.625 and 4, so biased is 132 and scaled is 0.25 x 2^39, stored as 84 00
  // 00 00 00 20.
  double scaled = (fraction * 2.0 - 1.0) * static_cast<double>(std::uint64_t{1} << 39);
  std::uint64_t mantissa = static_cast<std::uint64_t>(std::llround(scaled));
  if (mantissa >> 39) {  // rounding carried into the implied bit
    mantissa = 0;
    ++biased;
  }
  // Tested after the rounding carry, because that carry can itself raise 255 to 256.
  if (biased > 255) {  // overflow: largest magnitude
    biased = 255;
    mantissa = (std::uint64_t{1} << 39) - 1;
  }
  if (negative) mantissa |= std::uint64_t{1} << 39;
  out[0] = static_cast<std::uint8_t>(biased);
  for (int i = 1; i <= 5; ++i) out[i] = static_cast<std::uint8_t>(mantissa >> (8 * (i - 1)));
  return out;
}

void PutReal6(Bytes b, std::size_t at, double value) {
  PascalReal r = EncodePascalReal(value);
  std::copy(r.begin(), r.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

std::uint16_t Crc16(std::string_view bytes) {
  std::uint16_t crc = 0;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // The low bit goes first, which is why the shift is to the right.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}
