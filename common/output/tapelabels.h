// Standard tape labels for the Diconix/Admark addressing system and the
// ASCII/EBCDIC code tables both sides of the tape driver use.
//
// A Diconix/Admark tape starts with four 80-byte set-up blocks (VOL1, HDR1,
// UHL1, UHL2) describing the label images that follow; the operator may ask
// for the tape in EBCDIC.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::size_t kTapeLabelBytes = 80;
using TapeLabelBlock = std::array<std::uint8_t, kTapeLabelBytes>;

// Code page 037 (US/Canada EBCDIC) with the differences the addressing
// systems expect ("[" CCh, "]" CEh, "^" 4Fh, "|" 6Ah, DC3 34h, DEL FFh).
// 128 entries: the high bit of a character is dropped before the look-up.
extern const std::array<std::uint8_t, 128> kAsciiToEbcdic;
// 256 entries; codes without a 7-bit ASCII character read as 7Fh.
extern const std::array<std::uint8_t, 256> kEbcdicToAscii;

// Translate in place.
void AsciiToEbcdic(std::span<std::uint8_t> buffer);
void EbcdicToAscii(std::span<std::uint8_t> buffer);

// A set-up value: the text with its first "." removed, right-justified in
// 3 characters with leading zeros ("1.0" -> "010", "10.0" -> "100").
[[nodiscard]] std::string TapeLabelSequence(std::string_view text);

// The set-up answers taken once per program run.
struct TapeSetupState {
  bool ask = true;             // the two questions not yet asked in this run
  bool ebcdic = false;         // "Generate EBCDIC Tape"
  bool setup_blocks = true;    // "Generate Automatic Setup Blocks"
  std::string print_head = "N";    // set-up field 2
  std::string value_1 = "1.0";     // set-up field 4
  std::string value_2 = "10.0";    // set-up field 6
};
inline TapeSetupState TapeSetup;

// The blocks, blank-filled. UHL1 takes the label's width and height and
// whether the run is a presort run.
[[nodiscard]] TapeLabelBlock BuildVol1Block();
[[nodiscard]] TapeLabelBlock BuildHdr1Block();
[[nodiscard]] TapeLabelBlock BuildUhl1Block(int label_width, int label_height, bool presort_run);
[[nodiscard]] TapeLabelBlock BuildUhl2Block();

// Start-up: ask flag and set-up answer on.
void InitTapeSetupLabels();
// When Diconix/Admark tape output starts: the questions (first time in the
// run), EBCDIC on when asked for, VOL1 and HDR1, then UHL1, UHL2 and a tape
// mark when set-up blocks were asked for.
void WriteTapeSetupLabels(int label_width, int label_height, bool presort_run);
