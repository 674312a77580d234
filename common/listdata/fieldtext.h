// Field texts without copies, for the label run, which asks for every
// field of every label: the routines of fields.h and postalfields.h that
// give a text into a buffer the caller keeps (so it keeps its room from
// call to call) or as a view of the record buffer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/screen/definitions.h"

// The high bit of each of the eight bytes at `p` that is above 32 (neither
// a blank nor a control code): below 128 a byte reaches it when 95 is added
// only from 33 up, never carrying into the next byte; from 128 up it has it.
[[nodiscard]] inline std::uint64_t AboveBlankBytes(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, 8);
  constexpr std::uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t kAdd95 = 0x5F5F5F5F5F5F5F5FULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  return (((word & kLowSeven) + kAdd95) | word) & kHighBits;
}

// The length of the text without its trailing codes up to 32 (what
// TrimRight leaves), read eight bytes at a time from the end. Inline: the
// label run asks it of every field of every label.
[[nodiscard]] inline std::size_t TrimmedLength(std::string_view text) {
  std::size_t end = text.size();
  if constexpr (std::endian::native == std::endian::little) {
    for (; end >= 8; end -= 8) {
      // The last byte above 32 is the word's highest marked byte.
      const std::uint64_t above = AboveBlankBytes(text.data() + end - 8);
      if (above != 0) return end - static_cast<std::size_t>(std::countl_zero(above)) / 8;
    }
  }
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return end;
}

// GetFieldText into `text`.
void GetFieldTextInto(DefinitionField* field, bool keep_width, bool raw_code, bool swap_names, std::string& text);
// The field's text as GetFieldText gives it without keep_width and
// raw_code: a view of the record buffer where the text stands there as it
// is, else the text made in `buffer`. Valid while the record and the buffer
// stay as they are.
[[nodiscard]] std::string_view FieldTextView(DefinitionField* field, bool swap_names, std::string& buffer);
// ApplyDisplayMask on the text in place.
void InsertDisplayMask(const DefinitionField& field, std::string& text);
// SwapNameParts on a text of at most 80 characters, in place.
void SwapNamePartsInPlace(std::string& text);
// ZipCodeText into `text`.
void ZipCodeTextInto(int n, std::string& text);
