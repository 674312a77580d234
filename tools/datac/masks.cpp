// QV-MASK.TBL from data/masks.txt.
#include "common/screen/masks.h"
#include "tools/datac/datac.h"

// Fills a table from lines of a mask number and its quoted text, then encodes the table into a
// buffer of fixed size. The lines may come in any order, and a number given twice, even in two
// sources, is found because its entry is no longer empty; this is why an empty mask is refused.
// The output changes only after all lines have passed.
bool CompileMasks(const SourceFile& source, std::vector<std::uint8_t>& out, std::string& error) {
  InputMaskTable table;
  std::vector<Token> tokens;
  for (const SourceLine& line : source.lines) {
    if (!Tokenize(source, line, line.text, tokens, error)) return false;
    int number = 0;
    if (tokens.size() != 2 || tokens[0].quoted || !ParseNumber(tokens[0].text, 1, kMaskCount - 1, number) ||
        !tokens[1].quoted) {
      error = ErrorAt(source, line, "expected a mask number 1 to 14 and the quoted mask");
      return false;
    }
    if (tokens[1].text.empty() || tokens[1].text.size() > kMaskLength) {
      error = ErrorAt(source, line, "a mask holds 1 to 21 characters");
      return false;
    }
    std::string& mask = table[static_cast<std::size_t>(number)];
    if (!mask.empty()) {
      error = ErrorAt(source, line, "mask " + std::to_string(number) + " is given twice");
      return false;
    }
    // This binds only a line that names the mask; a source may leave it out.
    if (number == kDollarMask && tokens[1].text != "$ ") {
      error = ErrorAt(source, line, "mask 7 is always \"$ \" (the programs set it so)");
      return false;
    }
    mask = tokens[1].text;
  }
  out.assign(kMaskTableSize, 0);
  EncodeInputMaskTable(table, out);
  return true;
}
