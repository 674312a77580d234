// Reading the tables of data/samplelists.
#include <fstream>

#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "tools/samplelists/samplelists.h"

namespace {

// The number is the line's place in the file counted from 1, skipped lines included, so a message
// built by At points to the line an editor shows.
struct TableLine {
  int number;
  std::string text;
};

// The lines of a table without comments and blank lines, trailing blanks cut.
bool ReadTable(const std::string& path, std::vector<TableLine>& lines, std::string& problem) {
  // Read as binary, a line may still end in '\r'; the trimming loop below cuts it along with
  // blanks and tabs.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = path + ": cannot be read";
    return false;
  }
  lines.clear();
  int number = 0;
  for (std::string text; std::getline(in, text);) {
    ++number;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t')) text.pop_back();
    const std::size_t first = text.find_first_not_of(" \t");
    // A '#' starts a comment only as the first character that is not a blank or tab; further on in
    // a line it belongs to the entry.
    if (first == std::string::npos || text[first] == '#') continue;
    lines.push_back({number, text.substr(first)});
  }
  // A file of nothing but comments and blank lines fails too, so a caller that gets true has at
  // least one line.
  if (lines.empty()) {
    problem = path + ": holds no entries";
    return false;
  }
  return true;
}

std::string At(const std::string& path, const TableLine& line, std::string_view what) {
  return path + ":" + std::to_string(line.number) + ": " + std::string(what);
}

// A table of single entries (names), each at most `longest` characters.
bool ReadNames(const std::string& path, std::size_t longest, std::vector<std::string>& names, std::string& problem) {
  std::vector<TableLine> lines;
  if (!ReadTable(path, lines, problem)) return false;
  // Names are appended in file order and duplicates stay. The first name that is too long ends the
  // reading, with the earlier ones left in the vector.
  for (const TableLine& line : lines) {
    if (line.text.size() > longest) {
      problem = At(path, line, "longer than " + std::to_string(longest) + " characters");
      return false;
    }
    names.push_back(line.text);
  }
  return true;
}

// ZIP STATE CITY, or POSTCODE(two words) PROVINCE CITY for foreign places.
bool ReadPlaces(const std::string& path, int code_words, std::vector<Place>& places, std::string& problem) {
  std::vector<TableLine> lines;
  if (!ReadTable(path, lines, problem)) return false;
  for (const TableLine& line : lines) {
    // At least one word must be left for the city. With code_words 2 the line "K1A 0B1 ON Ottawa"
    // has just the 4 words needed: K1A 0B1 for Zip, ON for State and Ottawa for City.
    if (WordCount(line.text) < code_words + 2) {
      problem = At(path, line, "needs a code, a state and a city");
      return false;
    }
    Place place;
    place.Zip = WordsFrom(line.text, 1, code_words);
    place.State = WordN(line.text, code_words + 1);
    place.City = WordsFrom(line.text, code_words + 2, WordCount(line.text));
    if (place.State.size() != 2 || place.City.size() > 15 || place.Zip.size() > 10) {
      problem = At(path, line, "a state of 2 letters, a city of at most 15 characters");
      return false;
    }
    places.push_back(std::move(place));
  }
  return true;
}

bool IsZipText(std::string_view zip) {
  return zip.size() == 5 && AllDigits(zip);
}

bool ReadPlan(const std::string& path, SampleTables& tables, std::string& problem) {
  std::vector<TableLine> lines;
  if (!ReadTable(path, lines, problem)) return false;
  for (const TableLine& line : lines) {
    const std::string first = WordN(line.text, 1);
    const int count = WordCount(line.text);
    const int names = TextToInt(WordN(line.text, count));
    // Tested before the kind of line is looked at, so an accepted line of whatever kind stands for
    // at least one name.
    if (names <= 0) {
      problem = At(path, line, "the last word must be the number of names");
      return false;
    }
    if (first == "residual" && count == 2) {
      // Several residual lines add up, as do several foreign lines, while a ZIP line becomes an
      // entry of its own in Plan.
      tables.ResidualNames += names;
    } else if (first == "foreign" && count == 2) {
      tables.ForeignNames += names;
    } else if (IsZipText(first) && count == 3) {
      PlanLine plan{first, ExpandRouteRange(WordN(line.text, 2)), names};
      if (plan.Routes.empty()) {
        problem = At(path, line, "routes are a route (C001) or a range of routes (C001-C004)");
        return false;
      }
      tables.Plan.push_back(std::move(plan));
    } else {
      problem = At(path, line, "expected ZIP ROUTES NAMES, residual NAMES or foreign NAMES");
      return false;
    }
  }
  return true;
}

}  // namespace

// An empty result means the text is no route and no range. "C007" gives itself, "C001-C003" gives
// C001, C002 and C003.
std::vector<std::string> ExpandRouteRange(std::string_view text) {
  auto route_number = [](std::string_view route, char& kind, int& number) {
    // The out values count only when the result is true: kind and number are already set when the
    // letter is judged.
    if (route.size() != 4 || !AllDigits(route.substr(1))) return false;
    kind = route[0];
    number = TextToInt(route.substr(1));
    return kind == 'C' || kind == 'R' || kind == 'H' || kind == 'B';
  };
  const std::size_t dash = text.find('-');
  char kind = 0, last_kind = 0;
  int first = 0, last = 0;
  if (dash == std::string_view::npos) {
    if (!route_number(text, kind, first)) return {};
    return {std::string(text)};
  }
  // The text after the first dash must be a whole route, so a second dash fails on the length of
  // 4. "C004-C001" and "C001-R004" are refused, "C002-C002" gives one route.
  if (!route_number(text.substr(0, dash), kind, first) || !route_number(text.substr(dash + 1), last_kind, last) ||
      kind != last_kind || last < first) {
    return {};
  }
  std::vector<std::string> routes;
  for (int n = first; n <= last; ++n) routes.push_back(kind + PadLeft(std::to_string(n), 3, '0'));
  return routes;
}

bool ReadSampleTables(const std::string& folder, SampleTables& tables, std::string& problem) {
  // The readers below append and add up, so the tables must start out empty.
  tables = SampleTables{};
  const std::string base = folder + "/";
  // The chain stops at the first table that fails: problem then holds its message, and the tables
  // after it stay empty.
  if (!ReadNames(base + "first-names.txt", 12, tables.FirstNames, problem) ||
      !ReadNames(base + "last-names.txt", 14, tables.LastNames, problem) ||
      !ReadNames(base + "streets.txt", 12, tables.Streets, problem) ||
      !ReadNames(base + "street-types.txt", 4, tables.StreetTypes, problem) ||
      !ReadNames(base + "companies.txt", 25, tables.Companies, problem) ||
      !ReadNames(base + "job-titles.txt", 14, tables.JobTitles, problem) ||
      !ReadPlaces(base + "places.txt", 1, tables.Places, problem) ||
      !ReadPlaces(base + "foreign.txt", 2, tables.Foreign, problem) || !ReadPlan(base + "mailing-plan.txt", tables, problem)) {
    return false;
  }
  // This check needs both Places and Plan and so comes after all the reading. A plan ZIP is looked
  // up in Places only, not in Foreign.
  for (const PlanLine& plan : tables.Plan) {
    bool known = false;
    for (const Place& place : tables.Places) known = known || place.Zip == plan.Zip;
    if (!known) {
      problem = base + "mailing-plan.txt: ZIP " + plan.Zip + " is not in places.txt";
      return false;
    }
  }
  return true;
}
