// Chaining: how a program hands over to the next one.
//
// Programs never start each other. A program that has done its part writes
// the header of the list directory back, leaves the next program's file name
// in the 20-byte hand-over block at offset 4000 of the video segment (row 26,
// directly behind the visible page), and ends with exit code 0; the launcher
// reads the block and starts the named program in the same directory. The
// rest of the context travels in QV-DIR.3 (directory.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::size_t kHandOverBlockSize = 20;
inline constexpr std::size_t kHandOverNameLength = 14;
// Row 26, column 1: byte offset 4000 of the video segment.
inline constexpr int kHandOverColumn = 1;
inline constexpr int kHandOverRow = 26;

using HandOverBlock = std::array<std::uint8_t, kHandOverBlockSize>;

// Length byte (0 to 14), at most 14 characters of the name in the caller's
// letter case, zero bytes to the end.
[[nodiscard]] HandOverBlock BuildHandOverBlock(std::string_view name);

// Closes the message file and the list's data file, writes the directory
// header and closes the directory, shows "System Processing Information -
// Please Wait", writes the hand-over block and ends the program with exit
// code 0 (the exit procedures run as at any end). The current ListEntry is
// not written: a program that changed it calls WriteListEntry first. The
// empty name ends the run of the suite; so does "EXIT" after a batch script.
[[noreturn]] void ChainToProgram(std::string_view name);
// Before a program chains: its windows are closed, so the screen under them
// comes back as the program found it, and its status rows 1 and 24 are
// blanked, so the next program finds none of its texts there.
void ClearScreenForNextProgram();
