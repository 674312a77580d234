/*
 * Turns typed keys into a command number by searching a table the caller supplies. ReadCommandKey
 * collects key bytes in a buffer and has MatchCommandKeys search the table from its start after
 * each key. While the bytes only begin an entry it reads on; a full match gives the command, and
 * no match ends the sequence.
 */
#include "common/screen/keycommands.h"

#include <algorithm>

int MatchCommandKeys(CommandKeyTable table, const std::uint8_t* keys, int count, int& command, int& entry_at) {
  std::size_t at = 0;
  while (at < table.size() && table[at] != 0) {
    const int length = table[at] - 1;
    // A damaged table whose entry runs past its end ends the search.
    if (at + 1 + static_cast<std::size_t>(length) >= table.size()) break;
    const int compared = std::min(count, length);
    const std::uint8_t* entry_keys = &table[at + 1];
    // More typed bytes than the entry holds cannot match, because `compared` is then smaller than
    // `count`.
    if (compared == count && std::equal(keys, keys + compared, entry_keys)) {
      entry_at = static_cast<int>(at);
      if (length == count) {
        command = table[at + 1 + static_cast<std::size_t>(length)];
        return kCommandKeysEqual;
      }
      return kCommandKeysBegin;
    }
    // An entry {3, key, key, command} has length 2 and is passed in 4 bytes.
    at += 2 + static_cast<std::size_t>(length);
  }
  return kNoCommandMatch;
}

std::uint8_t CommandKeyLetter(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 32);
  // 'r' (114) becomes 'R' (82) and then 18, the code of Ctrl-R.
  if (c >= 'A' && c <= '_') c = static_cast<std::uint8_t>(c - 64);
  return c;
}

int ReadCommandKey(CommandKeyTable table, CommandKeyReader read_key, std::uint16_t& last_key) {
  std::uint8_t keys[kCommandKeysMax];
  int count = 0;
  for (;;) {
    last_key = read_key();
    const std::uint8_t low = static_cast<std::uint8_t>(last_key & 0xFF);
    if (low != 0) {
      const std::uint8_t key = count == 0 ? low : CommandKeyLetter(low);
      keys[count++] = key;
    } else {
      keys[count++] = 0;
      keys[count++] = static_cast<std::uint8_t>(last_key >> 8);
    }
    int command = 0, entry_at = 0;
    switch (MatchCommandKeys(table, keys, count, command, entry_at)) {
      case kCommandKeysEqual:
        return command;
      case kCommandKeysBegin:
        // Reads on only with room for the two bytes of an extended key.
        if (count + 2 <= kCommandKeysMax) continue;
        return 0;
      default:
        if (count == 1 && keys[0] >= 32 && keys[0] != 127) return 1;
        return 0;
    }
  }
}
