// The text sources of the shipped definitions (data/labels, data/reports):
// "[TITLE]" starts a definition, "KEY = VALUE" lines set it, "#" lines and
// blank lines are comments. Shared by orv-labeldefs and orv-reportdefs.
#pragma once

#include <fstream>
#include <functional>
#include <string>

#include "common/screen/strings.h"

namespace definition_source {

inline bool Fail(std::string& problem, std::string text) {
  problem = std::move(text);
  return false;
}

inline std::string Trimmed(std::string text) {
  Trim(text);
  return text;
}

// A whole number of at most `most_digits` digits.
inline bool ParseInt(const std::string& text, int& value, std::size_t most_digits) {
  const std::string t = Trimmed(text);
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > most_digits) return false;
  value = std::stoi(t);
  return true;
}

// What a setting line gives its reader: ok, or an unknown key (reported by
// name), or a value that cannot be read.
enum class SettingResult { Ok, UnknownKey, BadValue };

// Reads the source: `title` for each "[TITLE]" (at most `title_limit`
// characters), `setting` for each KEY = VALUE line after one, with its line
// number. False, with `problem` naming the file and line, at the first fault.
inline bool ReadDefinitionSource(const std::string& path, std::size_t title_limit,
                                 const std::function<void(const std::string&)>& title,
                                 const std::function<SettingResult(const std::string& key, const std::string& value,
                                                                   int line)>& setting,
                                 std::string& problem) {
  std::ifstream in(path);
  if (!in) return Fail(problem, path + ": cannot be read");
  std::string line;
  int number = 0;
  bool titled = false;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = path + ":" + std::to_string(number) + ": ";
    const std::string trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    if (trimmed.front() == '[') {
      if (trimmed.back() != ']' || trimmed.size() < 3) return Fail(problem, where + "a title is written [TITLE]");
      const std::string text = trimmed.substr(1, trimmed.size() - 2);
      if (text.size() > title_limit) {
        return Fail(problem, where + "a title has at most " + std::to_string(title_limit) + " characters");
      }
      title(text);
      titled = true;
      continue;
    }
    if (!titled) return Fail(problem, where + "a setting before the first [TITLE]");
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return Fail(problem, where + "KEY = VALUE expected");
    const std::string key = Trimmed(line.substr(0, eq));
    const std::string value = line.substr(eq + 1);
    switch (setting(key, value, number)) {
      case SettingResult::Ok: break;
      case SettingResult::UnknownKey: return Fail(problem, where + "unknown setting " + key);
      case SettingResult::BadValue: return Fail(problem, where + "cannot read " + key + " =" + value);
    }
  }
  return true;
}

}  // namespace definition_source
