// Reading and cutting source lines.
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/cp437.h"
#include "tools/datac/datac.h"

// Turns source files into trimmed, numbered lines and cuts the text of a line into tokens, numbers
// and color pairs. ReadSource empties the SourceFile and leaves the reading to AppendSource, which
// can then add more files to the same list; each line keeps its own path for that reason, and an
// error message prefers it to the source's. Tokenize passes quoted text through ToCp437. A false
// result ends the work at the first fault, and only the readers and Tokenize word a message for
// it.
std::string ErrorAt(const SourceFile& source, const SourceLine& line, std::string_view what) {
  const std::string& path = line.path.empty() ? source.path : line.path;
  return path + ":" + std::to_string(line.number) + ": " + std::string(what);
}

std::string_view TrimTrailing(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool ReadSource(const std::string& path, SourceFile& source, std::string& error) {
  source.path = path;
  source.lines.clear();
  return AppendSource(path, source, error);
}

// Lines of files already read stay, also when this one cannot be opened; numbers start again at 1
// for each file.
bool AppendSource(const std::string& path, SourceFile& source, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    const std::string_view trimmed = TrimTrailing(text);
    const std::size_t first = trimmed.find_first_not_of(" \t");
    // Skipped lines are counted too, so the numbers match the file. Only a # that comes first
    // makes a comment; a later one stays in the text.
    if (first == std::string_view::npos || trimmed[first] == '#') continue;
    source.lines.push_back({number, std::string(trimmed), path});
  }
  return true;
}

bool ToCp437(std::string_view utf8, std::string& cp437) {
  cp437.clear();
  while (!utf8.empty()) {
    char32_t code_point = 0;
    const int used = DecodeUtf8(utf8, code_point);
    if (used <= 0) return false;
    const auto byte = Cp437FromCodePoint(code_point);
    if (!byte) return false;
    cp437 += static_cast<char>(*byte);
    utf8.remove_prefix(static_cast<std::size_t>(used));
  }
  return true;
}

bool Tokenize(const SourceFile& source, const SourceLine& line, std::string_view text, std::vector<Token>& tokens,
              std::string& error) {
  tokens.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    Token token;
    if (text[i] == '"') {
      token.quoted = true;
      std::string raw;
      bool closed = false;
      // A doubled quotation mark stands for one: "a""b" gives a"b. The token ends at the closing
      // mark even without a blank after it, so "ab"cd makes two tokens.
      for (++i; i < text.size(); ++i) {
        if (text[i] != '"') {
          raw += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
          raw += '"';
          ++i;
        } else {
          closed = true;
          ++i;
          break;
        }
      }
      if (!closed) {
        error = ErrorAt(source, line, "quoted text without its closing quotation mark");
        return false;
      }
      if (!ToCp437(raw, token.text)) {
        error = ErrorAt(source, line, "a character of \"" + raw + "\" has no place in code page 437");
        return false;
      }
    } else {
      const std::size_t end = text.find_first_of(" \t", i);
      token.text = std::string(text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
      i = end == std::string_view::npos ? text.size() : end;
    }
    tokens.push_back(std::move(token));
  }
  return true;
}

bool ParseNumber(std::string_view text, int lo, int hi, int& value) {
  int parsed = 0;
  // from_chars stops at the first character it cannot use, so 12x is caught by the test of end;
  // value changes only on success.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec != std::errc() || end != text.data() + text.size() || parsed < lo || parsed > hi) return false;
  value = parsed;
  return true;
}

bool ParseColors(std::string_view text, int& foreground, int& background) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  return ParseNumber(text.substr(0, slash), 0, 15, foreground) && ParseNumber(text.substr(slash + 1), 0, 15, background);
}
