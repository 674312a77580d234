// The presort parameter sets (OVSACKS.SET) and the checks of the parameter
// screen.
//
// OVSACKS.SET, in the working directory, holds three 126-byte records: the
// saved parameter sets of First (record 0), Second (1) and Third Class (2).
// A set is 21 fields, each a length-prefixed text of at most 5 characters,
// in the order of the [PRESORT] keywords WEIGHT .. ORIGIN.
// docs/formats/ovsacks-set.md gives the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/screen/records.h"
#include "presort/presort.h"

namespace presort {

inline constexpr std::string_view kParameterSetFile = "OVSACKS.SET";
inline constexpr std::size_t kParameterSetRecordSize = 126;
inline constexpr std::size_t kSetFieldLength = 5;
inline constexpr int kSetFields = 21;

// The fields of a set, in file order (and the order of the batch
// variables 1..21).
enum ParameterSetField : int {
  kSetWeight = 0,
  kSetLetter,
  kSetThickness,
  kSetLowHi,
  kSetSackType,
  kSetDocr,
  kSetMakeSmall,
  kSetMinPack,
  kSetMaxPack,
  kSetMinCr,
  kSetMaxCr,
  kSetMinCr3,
  kSetMaxCr3,
  kSetMin5,
  kSetMax5,
  kSetMin3,
  kSetMax3,
  kSetMinS,
  kSetMaxS,
  kSetOrder,
  kSetOrigin,
};
using ParameterSet = std::array<std::string, kSetFields>;

#pragma pack(push, 1)
struct ParameterSetPicture {
  std::uint8_t Fields[kSetFields][kSetFieldLength + 1];  // 0 21 x string[5]
};
#pragma pack(pop)
static_assert(sizeof(ParameterSetPicture) == kParameterSetRecordSize);

// The built-in set of a class code (5, 6, 7; anything else First Class).
[[nodiscard]] ParameterSet BuiltInParameterSet(int class_code);
void EncodeParameterSet(const ParameterSet& set, Bytes out);
// Length bytes are clamped to 5.
[[nodiscard]] ParameterSet DecodeParameterSet(ConstBytes in);

// The parameter screen's item texts, index = item number (1..38).
struct ParameterScreenValues {
  std::array<std::string, 39> Text{};
};
// The result of the checks: message 0 when they passed; otherwise the
// message (179 or 67), its text and the screen item to go back to.
struct ParameterCheck {
  int Message = 0;
  std::string Text;
  int Item = 0;
};
// Checks the screen and, when it passes, turns it into `params`
// (validated); `params` is untouched by a failure.
[[nodiscard]] ParameterCheck ValidatePresortParameters(const ParameterScreenValues& screen, PresortParameters& params);
// The caption of sack level 1..5 in messages.
[[nodiscard]] std::string_view SackLevelCaption(int level);
// The list with its n-th blank-separated word (from 1) replaced.
[[nodiscard]] std::string ReplaceWordInList(std::string_view list, int n, std::string_view word);

}  // namespace presort
