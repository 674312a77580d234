// Input masks (QV-MASK.TBL) and the character sets of message answers and
// input classes.
//
// QV-MASK.TBL is one record of 330 bytes: 15 masks of 22 bytes, each a
// string[21], numbered 0 to 14 (a field's Mask selects one, 0 = none). In a
// mask a blank is an input position and any other character a literal that
// the field shows and typing skips: "   -  -    " shows nine input positions
// with two hyphens. Mask 7 is always "$" and one blank, whatever the file
// holds. A missing or short file leaves the masks it does not hold empty.
// docs/formats/qv-mask-tbl.md describes the file.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/screen/records.h"

inline constexpr std::string_view kMaskTableFile = "QV-MASK.TBL";
inline constexpr int kMaskCount = 15;
inline constexpr std::size_t kMaskLength = 21;
inline constexpr std::size_t kMaskRecordSize = 22;
inline constexpr std::size_t kMaskTableSize = kMaskCount * kMaskRecordSize;  // 330
inline constexpr int kDollarMask = 7;

#pragma pack(push, 1)
struct InputMaskTablePicture {
  std::uint8_t Masks[kMaskCount][kMaskRecordSize];  // 0 15 x string[21]
};
#pragma pack(pop)
static_assert(sizeof(InputMaskTablePicture) == 330);

using InputMaskTable = std::array<std::string, kMaskCount>;

void EncodeInputMaskTable(const InputMaskTable& table, Bytes out);
// Each length byte is clamped to 21.
[[nodiscard]] InputMaskTable DecodeInputMaskTable(ConstBytes in);

// The unit's state between calls.
struct MasksState {
  // The masks in use (loaded by the screen unit's start-up).
  InputMaskTable InputMasks;
};
inline MasksState Masks;

// Loads the table from a file of the current directory (QV-MASK.TBL); a
// missing file leaves every mask empty. Mask 7 is set to "$ " afterwards.
// Returns the DOS error of the open (0 = loaded).
int LoadInputMasks(std::string_view file_name = kMaskTableFile);

// The mask text of a mask number; empty for 0 and numbers out of range.
[[nodiscard]] std::string_view MaskText(int mask);
// Literal characters of the mask among its first `length` input positions:
// the mask is walked from its start, blanks counting as input positions,
// other characters as literals, until `length` positions were passed or the
// mask ends: the literals a field of that length shows ("   -  -    " gives
// 0 for length 3, 1 for 4, 2 for 9).
[[nodiscard]] int MaskLiteralCount(int mask, int length);
// A field's text as its mask shows it: the characters fill the input
// positions in order, literals stand in between; a text longer than the
// mask's positions goes on after the mask. No mask: the text unchanged.
[[nodiscard]] std::string ApplyInputMask(int mask, std::string_view text, int length);
// The characters typed into a masked field, without the literals (the
// inverse of ApplyInputMask for the positions of the mask).
[[nodiscard]] std::string StripInputMask(int mask, std::string_view shown);

// --- character sets ---------------------------------------------------------
// 14 sets of 256 characters: entries 0 to 2 answer messages (0 none, 1
// Return and "D", 2 "D", "N", "Y"); entry c + 2 is the allowed set of input
// class c (0 to 11).
inline constexpr int kCharSetCount = 14;
using CharSet = std::bitset<256>;
[[nodiscard]] const std::array<CharSet, kCharSetCount>& CharSetTable();
// True when the character belongs to set `entry` (false for entries out of
// range).
[[nodiscard]] bool InCharSet(int entry, unsigned char c);
// Set entry of an input class (class + 2).
[[nodiscard]] constexpr int CharSetOfClass(int char_class) { return char_class + 2; }
