// orv-printc SOURCE OUTPUT: compiles the readable printer table source
// (data/printers.txt) into ov-print.tbl. See the source file's head for the
// format.
#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/listdata/printertable.h"

namespace {

// Turns a line-based text source into a table of binary records, one per printer. main opens the
// source and hands it to Compiler::Compile, which splits each line with Tokenize, starts a record
// at a printer line and lets Directive fill the latest record from the setting lines under it. The
// first error stops the run, so the output is touched only after the whole source has compiled. A
// name's place in this array is its byte value, which DecodeString relies on: "ESC" is entry 27.
constexpr std::array<std::string_view, 32> kControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
};

struct Token {
  std::string text;
  // Tokenize strips the quotes, so this flag is what still tells a quoted "12" from a bare 12:
  // StringInto demands it set, Number demands it clear.
  bool quoted = false;
};

struct Compiler {
  std::string path;
  int line_number = 0;
  std::string error;

  // Returns false so that a caller can record the error and leave in one statement. The first
  // message wins; a later call does not replace it.
  bool Fail(const std::string& what) {
    if (error.empty()) error = path + ":" + std::to_string(line_number) + ": " + what;
    return false;
  }

  // "<ESC>@", "<27>", plain characters; a "<" that names nothing is an error.
  bool DecodeString(std::string_view text, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '<') {
        bytes += text[i];
        continue;
      }
      const std::size_t close = text.find('>', i);
      if (close == std::string_view::npos) return Fail("a \"<\" without its \">\"");
      const std::string_view name = text.substr(i + 1, close - i - 1);
      // -1 means no match yet; 0 cannot serve, because <NUL> is a real value.
      int value = -1;
      if (name == "SP") value = ' ';
      if (name == "DEL") value = 0x7F;
      for (std::size_t c = 0; c < kControlNames.size(); ++c) {
        if (name == kControlNames[c]) value = static_cast<int>(c);
      }
      // No name matched, so try a decimal byte: <27> gives the same byte as <ESC>. The end test
      // refuses trailing characters, as in <27x>, and the range test refuses <256>. An empty <>
      // falls through to the error below.
      if (value < 0 && !name.empty()) {
        int number = 0;
        const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
        if (ec == std::errc() && end == name.data() + name.size() && number >= 0 && number <= 255) value = number;
      }
      if (value < 0) return Fail("unknown character name <" + std::string(name) + ">");
      bytes += static_cast<char>(value);
      i = close;
    }
    return true;
  }

  // Splits a line into bare words and quoted strings and drops the blanks between them. A string
  // ends at the next quote, with no escape for one inside, so a quote character has to be written
  // <34>. The line printer 0 "Plain" gives three tokens, the last with quoted set.
  bool Tokenize(std::string_view text, std::vector<Token>& tokens) {
    tokens.clear();
    std::size_t i = 0;
    while (i < text.size()) {
      if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r') {
        ++i;
        continue;
      }
      Token token;
      if (text[i] == '"') {
        const std::size_t close = text.find('"', i + 1);
        if (close == std::string_view::npos) return Fail("a string without its closing quote");
        token.quoted = true;
        token.text = std::string(text.substr(i + 1, close - i - 1));
        i = close + 1;
      } else {
        const std::size_t end = text.find_first_of(" \t\r", i);
        token.text = std::string(text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
        i = end == std::string_view::npos ? text.size() : end;
      }
      tokens.push_back(std::move(token));
    }
    return true;
  }

  bool Number(const Token& token, int low, int high, int& value) {
    const auto [end, ec] = std::from_chars(token.text.data(), token.text.data() + token.text.size(), value);
    if (token.quoted || ec != std::errc() || end != token.text.data() + token.text.size() || value < low ||
        value > high) {
      return Fail("\"" + token.text + "\" is not a number from " + std::to_string(low) + " to " + std::to_string(high));
    }
    return true;
  }

  template <std::size_t N>
  bool StringInto(const Token& token, StringField<N>& field, std::string_view what) {
    if (!token.quoted) return Fail(std::string(what) + " must be a quoted string");
    std::string bytes;
    if (!DecodeString(token.text, bytes)) return false;
    // The limit applies to the decoded bytes, not to the source text: "<ESC>@" is six characters
    // but takes two bytes of N.
    if (bytes.size() > N) {
      return Fail(std::string(what) + " is " + std::to_string(bytes.size()) + " bytes; the field holds " +
                  std::to_string(N));
    }
    field.Set(bytes);
    return true;
  }

  // count leaves out the keyword, hence the + 1 below. fields needs at least count pointers, in
  // the order of the numbers on the line.
  bool Numbers(const std::vector<Token>& tokens, std::size_t count, std::vector<std::uint8_t*> fields) {
    if (tokens.size() != count + 1) return Fail(tokens[0].text + " takes " + std::to_string(count) + " numbers");
    for (std::size_t i = 0; i < count; ++i) {
      int value = 0;
      if (!Number(tokens[i + 1], 0, 255, value)) return false;
      *fields[i] = static_cast<std::uint8_t>(value);
    }
    return true;
  }

  bool Flag(const std::vector<Token>& tokens, std::uint8_t& field) {
    if (tokens.size() != 1) return Fail(tokens[0].text + " takes nothing more");
    field = 1;
    return true;
  }

  bool Directive(const std::vector<Token>& tokens, PrinterDefinition& r) {
    const std::string& word = tokens[0].text;
    if (word.size() == 1 && word[0] >= 'a' && word[0] <= 'z') {
      if (tokens.size() < 2 || tokens.size() > 3) return Fail("a control letter takes an \"on\" and an \"off\" string");
      // The "on" string goes to the letter's own entry and the "off" string kControlLetters
      // further on: for c these are entries 2 and 2 + kControlLetters. Without an "off" string
      // that second entry stays as the new record had it.
      const std::size_t letter = static_cast<std::size_t>(word[0] - 'a');
      if (!StringInto(tokens[1], r.ControlCodeTable[letter], "the \"on\" string")) return false;
      return tokens.size() < 3 || StringInto(tokens[2], r.ControlCodeTable[letter + kControlLetters], "the \"off\" string");
    }
    if (word == "graphics") return Flag(tokens, r.GraphicsCharacters);
    if (word == "form-feed-after-row") return Flag(tokens, r.FormFeedAfterRow);
    if (word == "expanded-four-line") return Flag(tokens, r.ExpandedFourLineLabels);
    if (word == "line-length") return Numbers(tokens, 1, {&r.MaxLineLength});
    if (word == "page") return Numbers(tokens, 4, {&r.PageLength, &r.PageWidth, &r.TopMargin, &r.BottomMargin});
    if (word == "barcode") {
      if (tokens.size() == 2) return Numbers(tokens, 1, {&r.BarcodeMethod});
      return Numbers(tokens, 3, {&r.BarcodeMethod, &r.Method11Count1, &r.Method11Count2});
    }
    if (word == "bars") {
      if (tokens.size() < 2 || tokens.size() > 4) return Fail("bars takes one to three strings");
      StringField<4>* fields[] = {&r.BarCharacters, &r.BarCharactersBand1, &r.BarCharactersBand2};
      for (std::size_t i = 1; i < tokens.size(); ++i) {
        if (!StringInto(tokens[i], *fields[i - 1], "a bar character string")) return false;
      }
      return true;
    }
    return Fail("unknown line \"" + word + "\"");
  }

  bool Compile(std::istream& in, std::vector<PrinterDefinition>& records) {
    std::string text;
    std::vector<Token> tokens;
    while (std::getline(in, text)) {
      ++line_number;
      const std::size_t first = text.find_first_not_of(" \t\r");
      // Skipping blank lines here guarantees that Tokenize yields at least one token, so tokens[0]
      // is valid below and in Directive.
      if (first == std::string::npos || text[first] == '#') continue;
      if (!Tokenize(text, tokens)) return false;
      if (tokens[0].text == "printer") {
        int number = 0;
        if (tokens.size() != 3 || !tokens[2].quoted) return Fail("printer NUMBER \"NAME\"");
        if (!Number(tokens[1], 0, 255, number)) return false;
        // A record's number is not stored in the record here; its position stands for it. The
        // third printer line therefore has to say 2, and a gap or a repeat is refused.
        if (number != static_cast<int>(records.size())) {
          return Fail("printer " + std::to_string(number) + " where " + std::to_string(records.size()) +
                      " comes next: record numbers are the models' numbers and leave none out");
        }
        // Add the record before reading its name, since the name and the setting lines up to the
        // next printer line go into records.back().
        records.push_back(ZeroPrinterDefinition());
        if (!StringInto(tokens[2], records.back().Name, "the name")) return false;
        continue;
      }
      if (records.empty()) return Fail("a setting before the first printer line");
      if (!Directive(tokens, records.back())) return false;
    }
    if (records.empty()) return Fail("no printers");
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: orv-printc SOURCE ov-print.tbl\n", stderr);
    return 2;
  }
  Compiler compiler;
  compiler.path = argv[1];
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  std::vector<PrinterDefinition> records;
  if (!compiler.Compile(in, records)) {
    std::fprintf(stderr, "%s\n", compiler.error.c_str());
    return 1;
  }
  std::string bytes;
  // Records follow one another with nothing between them, so record n starts at n times the image
  // size.
  for (const PrinterDefinition& record : records) {
    PrinterDefinitionBytes image{};
    EncodePrinterDefinition(record, image);
    bytes.append(reinterpret_cast<const char*>(image.data()), image.size());
  }
  const std::string temporary = std::string(argv[2]) + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot be written\n", temporary.c_str());
      return 1;
    }
  }
  // The closing brace above has already closed the stream. Only a file whose write and flush
  // succeeded takes the target name.
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
