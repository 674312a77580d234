// The suite's one access to the tape driver: presence, on-line and
// write-protect checks, opening with a block length, blocks, tape marks,
// rewind, unload and close on the writing side; reading blocks into a
// buffer that grows until the tape's block size fits, and skipping files
// and blocks, on the reading side. Both sides translate EBCDIC when asked.
//
// Any driver error is shown once ("Tape Error #  n text Press Return") and
// cancels the tape work: every later call does nothing until the next
// OpenTape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

inline constexpr std::size_t kTapeBufferLimit = 32768;

struct TapeUnitState {
  bool open = false;
  bool cancelled = false;
  bool ebcdic = false;
  std::vector<std::uint8_t> buffer;   // allocated size: buffer.size()
  // Reading side.
  std::size_t block_length = 0;       // bytes in the current block
  std::size_t read_position = 0;
  bool block_loaded = false;
  std::size_t capacity = 0;           // the current read capacity
  std::size_t last_capacity = 0;      // the capacity last set with the driver
  bool at_largest = false;
  bool end_of_file = false;           // a tape mark was read
};
inline TapeUnitState TapeUnit;

// The driver's error text for a code ("" for codes without one).
[[nodiscard]] std::string_view TapeErrorText(int code);

// Presence check, wait for on line, allocate, open. False when cancelled.
bool OpenTape(std::uint16_t block_length, std::size_t buffer_size);
void SetTapeBlockLength(std::uint16_t length);
// Waits until the drive is on line and writable, translates to EBCDIC when
// on, writes; at the end of the reel runs the reel change dialog.
void WriteTapeBlock(std::span<const std::uint8_t> block);
void WriteTapeMark();
void RewindTape();
void UnloadTape();
void CloseTape();
void EnableEbcdic();

// Copies up to `count` bytes of the current block (reading the next one
// when it is used up) into `destination`; `count` becomes the bytes copied,
// 0 at a tape mark (TapeUnit.end_of_file is then set).
void ReadTapeBytes(std::uint8_t* destination, std::size_t& count);
void ReopenTape(std::uint16_t block_length);
void SkipTapeFiles(int n);
void SkipTapeBlocks(int n);

// Start-up: registers the exit step that closes the driver.
void InitTapeUnit();
void CloseTapeAtExit();
