// Field movers: one field list per record serves both directions, so its
// Encode and Decode can never disagree.
//
// A record's field list is a generic lambda on the mover
// (`MapPackRecord(io, r)`): FieldReader moves the bytes at the picture's
// offsets into the record, FieldWriter moves the record into the bytes.
// Each scalar mover takes the field's value and returns what the record is
// to hold, so one line `r.Zip5 = io.I32(offsetof(P, Zip5), r.Zip5);` reads
// or writes the field. EncodeFields and DecodeFields run a field list.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/screen/records.h"

struct FieldReader {
  ConstBytes b;
  std::int16_t I16(std::size_t at, std::int16_t) const { return GetI16(b, at); }
  std::uint16_t U16(std::size_t at, std::uint16_t) const { return GetU16(b, at); }
  std::int32_t I32(std::size_t at, std::int32_t) const { return GetI32(b, at); }
  std::uint32_t U32(std::size_t at, std::uint32_t) const { return GetU32(b, at); }
  std::uint8_t U8(std::size_t at, std::uint8_t) const { return GetU8(b, at); }
  std::uint32_t Int3(std::size_t at, std::uint32_t) const { return GetInt3(b, at); }
  char Char(std::size_t at, char) const { return static_cast<char>(b[at]); }
  double Real6(std::size_t at, double) const { return GetReal6(b, at); }
  // A string[max_len] field as a text; the length byte is clamped.
  std::string Text(std::size_t at, std::size_t max_len, const std::string&) const {
    return GetPString(b, at, max_len);
  }
  template <std::size_t N>
  void Raw(std::size_t at, std::array<std::uint8_t, N>& field) const {
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), N, field.begin());
  }
  // A string[N] field (a length byte and N characters); the length byte is
  // clamped to the field.
  template <template <std::size_t> class StringOf, std::size_t N>
  void String(std::size_t at, StringOf<N>& field) const {
    field.length = static_cast<std::uint8_t>(std::min<std::size_t>(b[at], N));
    for (std::size_t i = 0; i < N; ++i) field.chars[i] = static_cast<char>(b[at + 1 + i]);
  }
};

struct FieldWriter {
  Bytes b;
  std::int16_t I16(std::size_t at, std::int16_t v) const { PutI16(b, at, v); return v; }
  std::uint16_t U16(std::size_t at, std::uint16_t v) const { PutU16(b, at, v); return v; }
  std::int32_t I32(std::size_t at, std::int32_t v) const { PutI32(b, at, v); return v; }
  std::uint32_t U32(std::size_t at, std::uint32_t v) const { PutU32(b, at, v); return v; }
  std::uint8_t U8(std::size_t at, std::uint8_t v) const { PutU8(b, at, v); return v; }
  std::uint32_t Int3(std::size_t at, std::uint32_t v) const { PutInt3(b, at, v); return v; }
  char Char(std::size_t at, char c) const { b[at] = static_cast<std::uint8_t>(c); return c; }
  double Real6(std::size_t at, double v) const { PutReal6(b, at, v); return v; }
  // The length byte and the text cut to max_len; the bytes after it stay
  // as they are (an Encode routine starts from zeroed bytes).
  std::string Text(std::size_t at, std::size_t max_len, const std::string& v) const {
    PutPString(b, at, max_len, v);
    return v;
  }
  template <std::size_t N>
  void Raw(std::size_t at, std::array<std::uint8_t, N>& field) const {
    std::copy(field.begin(), field.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  }
  template <template <std::size_t> class StringOf, std::size_t N>
  void String(std::size_t at, StringOf<N>& field) const {
    b[at] = static_cast<std::uint8_t>(std::min<std::size_t>(field.length, N));
    for (std::size_t i = 0; i < N; ++i) b[at + 1 + i] = static_cast<std::uint8_t>(field.chars[i]);
  }
};

// The record's bytes through its field list (the bytes a list leaves out
// stay as they are).
template <class Record, class Map>
void EncodeFields(const Record& record, Bytes out, const Map& map) {
  Record copy = record;
  map(FieldWriter{out}, copy);
}

// The record its field list reads from the bytes.
template <class Record, class Map>
[[nodiscard]] Record DecodeFields(ConstBytes in, const Map& map) {
  Record record;
  map(FieldReader{in}, record);
  return record;
}
