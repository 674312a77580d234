// The resident tape driver (interrupt 44h): the calls the suite makes on a
// 9-track drive, served from an AWS tape image file (the default) or from a
// real drive through the Linux st driver when the settings name one
// ([tape] DEVICE = /dev/nst0; [tape] IMAGE names the image, default
// TAPE.AWS in the current host directory).
//
// AWS image: each block stands behind a 6-byte header: its length and the
// previous block's length (little-endian 16-bit each) and two flag bytes,
// A0h 00h for a whole block, 40h 00h for a tape mark. Writing at a position
// ends the tape there, as on a real reel.
//
// Each call returns the driver's error code (0 none; 1 bad call, 3 write
// error, 4 read error, 5 controller not found).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Function 0: true when a driver (image or drive) is configured and usable.
[[nodiscard]] bool TapeDriverLoaded();
// Function 1: opens the image or drive for blocks up to `block_length`.
[[nodiscard]] int TapeDriverOpen(std::uint16_t block_length);
// Function 2.
int TapeDriverClose();
// Function 3: one block; `end_of_reel` is set when the reel is full (the
// image's [tape] CAPACITY_KBYTES, 0 = unlimited; ENOSPC on a drive).
[[nodiscard]] int TapeDriverWriteBlock(std::span<const std::uint8_t> block, bool& end_of_reel);
// Function 4.
[[nodiscard]] int TapeDriverWriteMark();
// Function 6: `length` the bytes read, 0 for a tape mark (and at the end of
// the recorded tape); `too_long` when the block exceeds the buffer (the tape
// has then moved past it).
[[nodiscard]] int TapeDriverReadBlock(std::span<std::uint8_t> buffer, std::size_t& length, bool& too_long);
// Function 8, 9, 10, 12, 13.
[[nodiscard]] int TapeDriverSkipBlock();
[[nodiscard]] int TapeDriverBackBlock();
[[nodiscard]] int TapeDriverSkipFile();
[[nodiscard]] int TapeDriverRewind();
[[nodiscard]] int TapeDriverUnload();
// Status queries 1, 2 and 4.
[[nodiscard]] bool TapeDriverOnLine();
[[nodiscard]] bool TapeDriverWriteProtected();
[[nodiscard]] bool TapeDriverUnloading();

// Host path of the tape image ("" when a drive is configured).
[[nodiscard]] std::string TapeImagePath();
