// The text sources of the shipped definitions (data/labels, data/reports):
// "[TITLE]" starts a definition, "KEY = VALUE" lines set it, "#" lines and
// blank lines are comments. Shared by orv-labeldefs and orv-reportdefs,
// with the item lines and number settings both read, and the staging
// folder both write their definition files in.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/listdata/layout.h"
#include "common/screen/definitions.h"
#include "common/screen/errorhandler.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "platform/dos.h"
#include "platform/settings.h"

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
  if (t.empty() || !AllDigits(t) || t.size() > most_digits) return false;
  value = std::stoi(t);
  return true;
}

// What a setting line gives its reader: ok, or an unknown key (reported by
// name), or a value that cannot be read.
enum class SettingResult { Ok, UnknownKey, BadValue };

// An item of a definition, from a "field", "total", "text" or "special"
// line.
struct SourceItem {
  enum class Kind { Field, Total, Text, Special } kind = Kind::Field;
  int column = 1;
  int row = 1;
  int width = 0;
  int format = 0;     // a total's number format, 1..7
  std::string value;  // caption, text or special kind
  int line = 0;       // of the source, for problems
};

// The item kind a setting key names, or none.
inline std::optional<SourceItem::Kind> ItemKindOf(std::string_view key) {
  if (key == "field") return SourceItem::Kind::Field;
  if (key == "total") return SourceItem::Kind::Total;
  if (key == "text") return SourceItem::Kind::Text;
  if (key == "special") return SourceItem::Kind::Special;
  return std::nullopt;
}

// "COLUMN ROW REST" of an item of `item.kind`: WIDTH before REST for a
// field or a total, then FORMAT for a total; numbers of at most
// `most_digits` digits. A constant keeps its text as typed after one
// blank; names are trimmed. False for a missing or bad number or no REST.
inline bool ParseItem(const std::string& value, SourceItem& item, std::size_t most_digits) {
  std::istringstream in(value);
  std::string column, row, width, format;
  if (!(in >> column >> row)) return false;
  const bool total = item.kind == SourceItem::Kind::Total;
  const bool with_width = item.kind == SourceItem::Kind::Field || total;
  if (with_width && !(in >> width)) return false;
  if (total && !(in >> format)) return false;
  if (!ParseInt(column, item.column, most_digits) || !ParseInt(row, item.row, most_digits)) return false;
  if (with_width && !ParseInt(width, item.width, most_digits)) return false;
  if (total && (!ParseInt(format, item.format, most_digits) || item.format < 1 || item.format > 7)) return false;
  std::string rest;
  std::getline(in, rest);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  item.value = item.kind == SourceItem::Kind::Text ? rest : Trimmed(rest);
  return !item.value.empty();
}

// A setting that takes one number, into a member of the definition.
template <typename Definition>
struct NumberSetting {
  std::string_view key;
  int Definition::*member;
};

// The number setting `key` of the table into `definition`: UnknownKey when
// the table has no such key.
template <typename Definition, std::size_t N>
SettingResult SetNumber(const NumberSetting<Definition> (&table)[N], std::string_view key, const std::string& value,
                        std::size_t most_digits, Definition& definition) {
  for (const NumberSetting<Definition>& s : table) {
    if (s.key != key) continue;
    return ParseInt(value, definition.*(s.member), most_digits) ? SettingResult::Ok : SettingResult::BadValue;
  }
  return SettingResult::UnknownKey;
}

// The ring position (the grid's code) of the input field of the layout
// with the caption (CompareTextNoCase gives 1 for equal texts); 0 for none.
inline int FieldNumberOf(const DefinitionHeader& layout, const std::string& caption) {
  const int count = ScreenFieldCount(layout);
  for (int n = 1; n <= count; ++n) {
    const DefinitionField* node = ScreenFieldAt(layout, n);
    if (node != nullptr && IsInputField(*node) && CompareTextNoCase(ScreenFieldLabel(layout, n), caption) == 1) {
      return n;
    }
  }
  return 0;
}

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

// What a source gives a tool, read by ReadDefinitions.
struct SourceRules {
  std::size_t title_limit = 0;  // characters of a title
  std::size_t most_digits = 0;  // of an item's numbers
  bool totals = false;          // whether "total" lines are items
};

// Reads the source into `definitions`, each a record with a `title` and
// its `items`: a "[TITLE]" starts one, item lines become its items, and
// every other KEY = VALUE line goes to `setting` with the definition it
// belongs to. False, with `problem` naming the file and line, at the first
// fault.
template <typename Definition, typename Setting>
bool ReadDefinitions(const std::string& path, const SourceRules& rules, Setting setting,
                     std::vector<Definition>& definitions, std::string& problem) {
  const auto title = [&](const std::string& text) {
    Definition definition;
    definition.title = text;
    definitions.push_back(std::move(definition));
  };
  const auto line = [&](const std::string& key, const std::string& value, int number) {
    Definition& definition = definitions.back();
    const std::optional<SourceItem::Kind> kind = ItemKindOf(key);
    if (!kind || (*kind == SourceItem::Kind::Total && !rules.totals)) return setting(definition, key, value);
    SourceItem item;
    item.kind = *kind;
    item.line = number;
    if (!ParseItem(value, item, rules.most_digits)) return SettingResult::BadValue;
    definition.items.push_back(std::move(item));
    return SettingResult::Ok;
  };
  return ReadDefinitionSource(path, rules.title_limit, title, line, problem);
}

// Loads list layout `number` for the definition `title`; false, with
// "TITLE: layout N cannot be read", when it cannot be.
inline bool LoadSourceLayout(DefinitionHeader& layout, int number, const std::string& title, std::string& problem) {
  if (LoadListLayout(layout, number)) return true;
  FreeScreenFields(layout, 0);
  return Fail(problem, title + ": layout " + std::to_string(number) + " cannot be read");
}

// The staging folder of a definition tool: FOLDER/.TOOL-new holds copies
// of the files the tool reads and writes, drive C: is that folder (its root
// the current directory) and FOLDER/.TOOL-home a data home of its own, so
// the output folder's files change only when every definition is in.
struct StagingFolder {
  std::filesystem::path Out;
  std::filesystem::path Staging;
  std::filesystem::path Home;
};

// Copies `from` to `to` when it exists.
inline bool CopyIfThere(const std::filesystem::path& from, const std::filesystem::path& to, std::string& problem) {
  std::error_code ec;
  if (!std::filesystem::exists(from)) return true;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec || Fail(problem, from.string() + ": " + ec.message());
}

// Makes the staging folder afresh with copies of those of `files` the
// output folder holds, and maps drive C: to it; false with `problem` when
// a folder cannot be made or a file copied.
inline bool OpenStagingFolder(std::string_view tool, const std::string& folder,
                              std::initializer_list<const char*> files, StagingFolder& staging,
                              std::string& problem) {
  namespace fs = std::filesystem;
  std::error_code ec;
  staging.Out = fs::absolute(folder, ec);
  staging.Staging = staging.Out / ("." + std::string(tool) + "-new");
  staging.Home = staging.Out / ("." + std::string(tool) + "-home");
  fs::remove_all(staging.Staging, ec);
  fs::remove_all(staging.Home, ec);
  fs::create_directories(staging.Staging, ec);
  fs::create_directories(staging.Home, ec);
  if (ec) return Fail(problem, staging.Staging.string() + ": " + ec.message());
  for (const char* name : files) {
    if (!CopyIfThere(staging.Out / name, staging.Staging / name, problem)) return false;
  }
  setenv("ORVENDA_HOME", staging.Home.c_str(), 1);
  setenv("ORVENDA_DRIVES_C", staging.Staging.c_str(), 1);
  setenv("ORVENDA_HEADLESS", "1", 1);
  ReloadSettings();
  InitDosDrives();
  (void)SetCurrentDrive('C');
  (void)ChangeDirectory("C:\\");
  return true;
}

// When `ok`, each of `files` (complete in the staging folder) goes over
// its old copy in the output folder by a rename, a file the staging folder
// does not hold is passed over; then the staging folder and its data home
// are removed. The result: `ok` and every rename done.
inline bool CloseStagingFolder(const StagingFolder& staging, std::initializer_list<const char*> files, bool ok,
                               std::string& problem) {
  std::error_code ec;
  for (const char* name : files) {
    if (!ok) break;
    if (!std::filesystem::exists(staging.Staging / name)) continue;
    std::filesystem::rename(staging.Staging / name, staging.Out / name, ec);
    if (ec) ok = Fail(problem, (staging.Staging / name).string() + ": " + ec.message());
  }
  std::filesystem::remove_all(staging.Staging, ec);
  std::filesystem::remove_all(staging.Home, ec);
  return ok;
}

// An end through the exit procedures while a tool runs: the definition
// routines end the program on a file error (with exit code 0, as a program
// does); a build tool must then fail instead.
inline void FailTool() { std::_Exit(1); }

// The main of a definition tool: "usage: orv-TOOL SOURCE.TXT FOLDER" for
// other arguments (2), else `run` on the source and the folder; its problem
// goes to stderr (1).
template <typename Run>
int RunDefinitionTool(int argc, char** argv, std::string_view tool, Run run) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orv-%.*s SOURCE.TXT FOLDER\n", static_cast<int>(tool.size()), tool.data());
    return 2;
  }
  RegisterExitProcedure(FailTool);
  std::string problem;
  const bool ok = run(argv[1], argv[2], problem);
  UnregisterExitProcedure(FailTool);
  if (!ok) {
    std::fprintf(stderr, "orv-%.*s: %s\n", static_cast<int>(tool.size()), tool.data(), problem.c_str());
    return 1;
  }
  return 0;
}

}  // namespace definition_source
