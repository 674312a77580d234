// Compiling the start screen image from start-screen.txt.
#include <fstream>

#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "tools/datac/datac.h"
#include "tools/samplelists/samplelists.h"

namespace {

// Compiles the text source into a screen image of character and attribute byte pairs.
// CompileStartScreen reads it line by line: rows starting with a bar fill the characters, "colors"
// sets the attribute of the whole screen and "paint" that of a run of cells. ParseColorPair reads
// the F/B part of both commands, each number from 0 to 15. Commands apply in source order, so a
// "colors" line after a "paint" line overwrites it.
bool ParseColorPair(std::string_view text, int& foreground, int& background) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  foreground = TextToInt(text.substr(0, slash));
  background = TextToInt(text.substr(slash + 1));
  const bool digits = text.find_first_not_of("0123456789/") == std::string_view::npos;
  return digits && foreground >= 0 && foreground <= 15 && background >= 0 && background <= 15;
}

}  // namespace

// On failure the image may be partly filled, so it is valid only when the result is true.
bool CompileStartScreen(const std::string& source, std::vector<std::uint8_t>& image, std::string& problem) {
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    problem = source + ": cannot be read";
    return false;
  }
  image.assign(kStartScreenSize, 0);
  // Even offsets hold characters and odd ones attributes: 80 x 25 cells of two bytes make 4000.
  for (std::size_t at = 0; at < kStartScreenSize; at += 2) image[at] = ' ';
  int row = 0;
  int number = 0;
  auto fail = [&](std::string_view what) {
    problem = source + ":" + std::to_string(number) + ": " + std::string(what);
    return false;
  };
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Tested on the untrimmed line, so the bar must come first; a # after it is screen text.
    if (line.starts_with("|")) {
      std::string cells;
      if (!ToCp437(std::string_view(line).substr(1), cells)) return fail("a character with no place in code page 437");
      // The row is counted before the check, so a 26th is refused before it is stored. Shorter
      // rows keep their blanks.
      if (++row > kScreenRows || cells.size() > static_cast<std::size_t>(kScreenColumns)) {
        return fail("at most 25 rows of 80 characters");
      }
      for (std::size_t c = 0; c < cells.size(); ++c) {
        image[static_cast<std::size_t>(CellOffset(static_cast<int>(c) + 1, row))] = static_cast<std::uint8_t>(cells[c]);
      }
      continue;
    }
    const std::string trimmed = TrimChar(line, 'B', ' ');
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const std::string word = WordN(trimmed, 1);
    int foreground = 0, background = 0;
    if (word == "colors" && WordCount(trimmed) == 2 && ParseColorPair(WordN(trimmed, 2), foreground, background)) {
      for (std::size_t at = 1; at < kStartScreenSize; at += 2) {
        image[at] = MakeAttribute(foreground, background);
      }
    } else if (word == "paint" && WordCount(trimmed) == 5 && ParseColorPair(WordN(trimmed, 5), foreground, background)) {
      const int paint_row = TextToInt(WordN(trimmed, 2));
      const int column = TextToInt(WordN(trimmed, 3));
      const int length = TextToInt(WordN(trimmed, 4));
      // The last painted column is column + length - 1: column 71 with length 10 ends at 80 and
      // passes, length 11 is refused.
      if (paint_row < 1 || paint_row > kScreenRows || column < 1 || length < 1 || column + length - 1 > kScreenColumns) {
        return fail("paint ROW COLUMN LENGTH F/B must stay on the screen");
      }
      for (int c = column; c < column + length; ++c) {
        image[static_cast<std::size_t>(CellOffset(c, paint_row) + 1)] = MakeAttribute(foreground, background);
      }
    } else {
      return fail("expected colors F/B, paint ROW COLUMN LENGTH F/B or a |row");
    }
  }
  // Too many rows were refused in the loop, so this catches a source with too few.
  if (row != kScreenRows) {
    problem = source + ": needs 25 rows, has " + std::to_string(row);
    return false;
  }
  return true;
}
