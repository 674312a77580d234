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

// The length of the text without its trailing codes up to 32 (what
// TrimRight leaves); runs of blanks are passed eight at a time. Inline: the
// label run asks it of every field of every label.
[[nodiscard]] inline std::size_t TrimmedLength(std::string_view text) {
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020ULL;
  std::size_t end = text.size();
  while (end >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + end - 8, 8);
    const std::uint64_t differing = word ^ kEightBlanks;
    if (differing == 0) {
      end -= 8;
      continue;
    }
    if constexpr (std::endian::native == std::endian::little) {
      // The last byte that is not a blank is the word's highest such byte.
      end -= static_cast<std::size_t>(std::countl_zero(differing)) / 8;
    }
    break;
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
