// Labels and text to tape: label lines and text lines packed into records,
// records into tape blocks; the end of a reel and the end of a run.
//
// Record formats: "9 Track Tape" the label's lines, each followed by CR LF
// (a label's record never spans blocks); "Diconix/Admark" the lines without
// line ends, after the set-up blocks (tapelabels.h); "TAPE:" text lines
// followed by CR LF, packed without filler, in blocks of the size asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kTapeBlockBufferBytes = 16385;
inline constexpr std::size_t kLabelTapeBlockBytes = 4096;
inline constexpr int kTapeFilesPerReel = 8;
inline constexpr int kDefaultTapeBlockSize = 8192;
inline constexpr int kTapeBlockSizeMessage = 165;  // "Tape Block Size Out Of Range"

struct TapeOutputState {
  std::vector<std::uint8_t> block;  // the block being filled
  std::string record;               // the record being built
  int line_index = 0;               // line within the current label
  std::size_t block_limit = kLabelTapeBlockBytes;
  std::size_t text_record_length = 0;  // "TAPE:" text: 0 until the first line ends
  std::uint32_t record_counter = 1;
  int volume = 1;
  int files_written = 0;            // tape files of this program run
  bool active = false;
  bool rewind_at_end = true;        // off while more destination-site runs follow
};
inline TapeOutputState TapeOutput;

// Starts tape output: buffers cleared, the tape opened with the block
// length; the Diconix/Admark set-up blocks. A failed open cancels the run.
void StartTapeOutput(std::uint16_t block_length);
// One line of a label (9-track and Diconix/Admark).
void WriteTapeLabelLine(int lines, std::string_view line);
// Text to "TAPE:": the first line's record sets the smallest block size.
// False once the run is cancelled.
bool WriteTapeTextLine(std::string_view text, bool line_end);
// The block size of "TAPE:" output, at least `minimum`; the EBCDIC choice.
void AskTapeBlockSize(std::size_t minimum);
// Writes the current block (the driver handles a full reel).
void NextTapeVolume();
// The end of a run: the last block, the tape marks, the driver closed.
void FinishTapeOutput();
// Start-up: the tape units reset, the label run's and the destination's
// tape writers installed, and an exit step that finishes tape output.
void InitTapeOutput();
