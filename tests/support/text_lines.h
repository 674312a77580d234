// Small text helpers for tests: a host file's bytes, text split into lines.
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
