// The field delimiter prompt of the import and the export.
#include "common/listdata/delimiter.h"

#include "common/listdata/recordentry.h"
#include "common/screen/keys.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"

namespace {

constexpr int kAnyCharacterClass = 1;

}  // namespace

std::uint8_t AskDelimiter(std::uint8_t current) {
  std::uint8_t end_key = 0;
  std::string answer = PromptLine("DELIMITER", "Enter delimiter character (Press ESC to enter ASCII code): ",
                                  std::string(1, static_cast<char>(current)), 1, kAnyCharacterClass, end_key);
  if (end_key == kKeyF10) {
    std::string code_text = PromptLine("DELIMITER", "Enter ASCII delimiter code: ", "", 3, kAnyCharacterClass, end_key);
    Trim(code_text);
    const int code = TextToInt(code_text);
    if (end_key != kKeyF10 && code > 0 && code < 256) return static_cast<std::uint8_t>(code);
    return current;
  }
  // An emptied line keeps the delimiter there was; a blank is given by its
  // code 32.
  Trim(answer);
  if (answer.empty()) return current;
  return static_cast<std::uint8_t>(answer[0]);
}

std::string DelimiterText(std::uint8_t delimiter) {
  if (delimiter < 32) return "Field Delimiter: [" + std::to_string(delimiter) + "] ASCII Code";
  return "Field Delimiter: " + std::string(1, static_cast<char>(delimiter));
}

void ShowDelimiterChoice(std::uint8_t delimiter) {
  // Blanks cover the longer text of a code shown before.
  WriteStringAt(40, 2, 15, 0, PadRight(DelimiterText(delimiter), 31, ' '));
}
