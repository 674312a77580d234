/*
 * Answers lookups by ZIP code from a tab-separated text file whose path comes from a setting. The
 * first lookup reads the file through Table(), and the outcome, failure included, stays in
 * zip_state until ForgetZipTable. A ZIP leads to a city and a state number, and that number is the
 * index into the list of abbreviations and names. Without a table the state number is 255 and the
 * other lookups return false.
 */
#include "platform/zipkey.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/settings.h"

namespace {

struct ZipPlace {
  int state = 0;
  std::string city;
};

struct ZipTable {
  std::map<long, ZipPlace> places;
  std::vector<std::pair<std::string, std::string>> states;  // abbreviation, name
};

struct ZipTableState {
  bool read = false;
  std::optional<ZipTable> table;
  int city_width = 0;
};
ZipTableState zip_state;

// A tab at the very end adds no empty field, so a line with nothing after its third tab gives
// three fields and ReadZipTable skips it.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

bool IsZipText(std::string_view text) {
  if (text.size() != 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<ZipTable> ReadZipTable(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  ZipTable table;
  std::map<std::string, int> state_numbers;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() != 4 || !IsZipText(fields[0]) || fields[1].size() != 2) continue;
    // The number is taken before the state is appended, so it equals the index the state will get:
    // the first abbreviation gets 0, the next new one 1.
    auto [it, added] = state_numbers.try_emplace(fields[1], static_cast<int>(table.states.size()));
    // State 255 answers "not known": the table holds at most 255 states.
    if (added && table.states.size() >= 255) {
      // The entry just added has no state behind it; left in, a later line with this abbreviation
      // would store a number past the list.
      state_numbers.erase(it);
      continue;
    }
    if (added) table.states.emplace_back(fields[1], fields[2]);
    // Leading zeros vanish in the key, so 00501 is found as 501. A repeated ZIP keeps its last
    // line.
    table.places[std::stol(fields[0])] = ZipPlace{it->second, fields[3]};
  }
  return table;
}

// An absolute path or ~/ as it stands, a relative one under the data home.
std::string TablePath(const std::string& setting) {
  if (setting.empty() || setting[0] == '/') return setting;
  if (setting.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    // Dropping only the tilde keeps the slash: ~/zip.txt becomes HOME followed by /zip.txt.
    return std::string(home ? home : "") + setting.substr(1);
  }
  return OrvendaHomeDirectory() + "/" + setting;
}

const ZipTable* Table() {
  if (!zip_state.read) {
    // Set before the attempt, so a missing file is not tried again at each lookup.
    zip_state.read = true;
    const std::string path = TablePath(GetSetting("zip", "TABLE"));
    if (!path.empty()) zip_state.table = ReadZipTable(path);
  }
  return zip_state.table ? &*zip_state.table : nullptr;
}

}  // namespace

bool ZipTableLoaded() { return Table() != nullptr; }

// Resets the city width to 0 as well, and pointers from Table() no longer hold.
void ForgetZipTable() { zip_state = ZipTableState{}; }

int ZipTableStateNumber(long zip) {
  const ZipTable* table = Table();
  if (table == nullptr) return 255;
  const auto it = table->places.find(zip);
  return it == table->places.end() ? 255 : it->second.state;
}

bool ZipTableStateAbbrev(int state, std::string& abbrev) {
  const ZipTable* table = Table();
  // The 255 of an unknown ZIP fails here too, since the highest index is 254.
  if (table == nullptr || state < 0 || state >= static_cast<int>(table->states.size())) return false;
  abbrev = table->states[static_cast<std::size_t>(state)].first;
  return true;
}

bool ZipTableStateName(int state, std::string& name) {
  const ZipTable* table = Table();
  if (table == nullptr || state < 0 || state >= static_cast<int>(table->states.size())) return false;
  name = table->states[static_cast<std::size_t>(state)].second;
  return true;
}

bool ZipTableCityName(long zip, std::string& city) {
  const ZipTable* table = Table();
  if (table == nullptr) return false;
  const auto it = table->places.find(zip);
  if (it == table->places.end()) return false;
  city = it->second.city;
  return true;
}

void ZipTableCityWidth(int width) { zip_state.city_width = width; }

int ZipTableCityFieldWidth() { return zip_state.city_width; }
