// OV.MNU from data/keybars.txt.
#include <map>

#include "common/screen/keybar.h"
#include "tools/datac/datac.h"

// Compiles key-bar lines into records stored by number, so bar n starts at byte n *
// kKeyBarRecordSize. A "bar" line opens a record in an ordered map, and the caption lines after it
// fill that record through the current pointer until the next "bar" line. Encoding starts only
// once all lines have passed; a failed line returns false with its place and reason in error, and
// out is left as it came.
bool CompileKeyBars(const SourceFile& source, std::vector<std::uint8_t>& out, std::string& error) {
  std::map<int, KeyBarRecord> bars;
  // Points into the map, whose nodes stay put while later bars are inserted.
  KeyBarRecord* current = nullptr;
  int last = -1;
  std::string last_path;
  std::vector<Token> tokens;
  for (const SourceLine& line : source.lines) {
    if (!Tokenize(source, line, line.text, tokens, error)) return false;
    if (!tokens[0].quoted && tokens[0].text == "bar") {
      int number = 0;
      if (tokens.size() < 2 || !ParseNumber(tokens[1].text, 0, kNoKeyBar - 1, number)) {
        error = ErrorAt(source, line, "expected a bar number from 0 to 254 after \"bar\"");
        return false;
      }
      // Without this reset a second file could not start below the last bar of the first;
      // bars.count still catches a number used in both.
      if (line.path != last_path) last = -1, last_path = line.path;  // numbers ascend within each file
      if (bars.count(number) != 0) {
        error = ErrorAt(source, line, "bar " + std::to_string(number) + " is defined twice");
        return false;
      }
      if (number <= last) {
        error = ErrorAt(source, line, "bar " + std::to_string(number) + " follows bar " + std::to_string(last) +
                                          ": the numbers must ascend");
        return false;
      }
      KeyBarRecord bar;
      if (tokens.size() >= 3) {
        if (!tokens[2].quoted || tokens[2].text.size() > kKeyBarHelpLength || tokens.size() > 3) {
          error = ErrorAt(source, line, "after the bar number only a quoted help name of at most 12 characters");
          return false;
        }
        bar.HelpName = tokens[2].text;
      }
      last = number;
      current = &(bars[number] = bar);
      continue;
    }
    if (current == nullptr) {
      error = ErrorAt(source, line, "a caption before the first \"bar\" line");
      return false;
    }
    int choice = 0;
    if (tokens.size() != 2 || tokens[0].quoted || !ParseNumber(tokens[0].text, 1, kKeyBarChoices, choice) ||
        !tokens[1].quoted) {
      error = ErrorAt(source, line, "expected a choice 1 to 16 and its quoted caption");
      return false;
    }
    if (tokens[1].text.empty() || tokens[1].text.size() > kCaptionLength) {
      error = ErrorAt(source, line, "a caption holds 1 to 12 characters");
      return false;
    }
    std::string& caption = current->Captions[static_cast<std::size_t>(choice - 1)];
    // Empty can stand for "not given yet" because empty captions were refused above.
    if (!caption.empty()) {
      error = ErrorAt(source, line, "choice " + std::to_string(choice) + " has a caption already");
      return false;
    }
    caption = tokens[1].text;
  }

  // Bars no source line names are empty records: a bar without choices.
  last = bars.empty() ? -1 : bars.rbegin()->first;
  // If the highest bar is 4, five records are made, 0 to 4; with no bars, last is -1 and the
  // output is empty.
  out.assign(static_cast<std::size_t>(last + 1) * kKeyBarRecordSize, 0);
  for (const auto& [number, bar] : bars) {
    EncodeKeyBarRecord(bar, Bytes(out).subspan(static_cast<std::size_t>(number) * kKeyBarRecordSize, kKeyBarRecordSize));
  }
  return true;
}
