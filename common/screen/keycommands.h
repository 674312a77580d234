// Key-sequence commands: a small table-driven reader that turns keystrokes,
// two-key WordStar sequences such as Ctrl-Q Ctrl-R among them, into command
// numbers. The table and the key reader are the caller's, so the reader
// knows nothing of what the keys mean (the help window reads its keys so).
//
// A command key table is a run of entries ended by a 0 byte. Each entry is
// a count (the number of key bytes + 1), the key bytes (a character key is
// its code, an extended key the two bytes 0 and its scan code) and the
// command number.
#pragma once

#include <cstdint>
#include <span>

using CommandKeyTable = std::span<const std::uint8_t>;
// Waits for one key: its character code in the low byte, or 0 in the low
// byte and the scan code in the high byte for an extended key.
using CommandKeyReader = std::uint16_t (*)();

// The longest key sequence the reader collects (two extended keys).
inline constexpr int kCommandKeysMax = 8;

enum CommandKeyMatch : int {
  kNoCommandMatch = 0,    // no entry begins with the keys typed
  kCommandKeysBegin = 1,  // an entry begins with them but is longer
  kCommandKeysEqual = 2,  // an entry equals them; its command is given
};

// Looks for the first entry (in table order) whose first keys equal the
// `count` keys typed; `entry_at` is its position in the table.
[[nodiscard]] int MatchCommandKeys(CommandKeyTable table, const std::uint8_t* keys, int count, int& command,
                                   int& entry_at);
// A character typed after the first key of a sequence: upper case, and "A"
// to "_" become the control codes 1 to 31 (so Ctrl-Q R, r and Ctrl-R agree).
[[nodiscard]] std::uint8_t CommandKeyLetter(std::uint8_t c);
// Reads one key sequence: the command of the entry it equals; 1 for a
// single printable character that starts no entry; 0 for any other
// sequence no entry matches. `last_key` is the last key read.
[[nodiscard]] int ReadCommandKey(CommandKeyTable table, CommandKeyReader read_key, std::uint16_t& last_key);
