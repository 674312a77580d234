// Small text helpers for tests: a host file's bytes, text split into lines,
// one line of a text.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string ReadHostText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of a text, without their '\n'.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The CR LF lines of a DOS text file, without their line ends (text after
// the last CR LF is left out).
inline std::vector<std::string> DosTextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", at)) {
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Line n (1-based) of a text, without its '\n'; empty past the end.
inline std::string LineOfText(const std::string& text, int n) {
  std::size_t at = 0;
  for (int line = 1; line < n && at != std::string::npos; ++line) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos || at > text.size()) return {};
  return text.substr(at, text.find('\n', at) - at);
}
