// orv-postalc KIND [SIZE] SOURCE OUTPUT: compiles one postal table source.
//
// A table source has one rule a line: "FIRST[-LAST] VALUE" gives the 3-digit
// ZIP prefixes FIRST to LAST the value (an integer, or "=" for the prefix
// itself); a later rule replaces what an earlier one gave; prefixes no rule
// names get 0. A record source has "OFFSET VALUE" lines, one byte each. A
// name source has "FIRST[-LAST] TEXT" lines: "names" gives 1000 records of
// a length-prefixed text of 30 characters (record n for prefix n), "lines"
// a text file whose line n (from 1) is the text of number n, 30 wide.
// A rate source ("rates") has "CATEGORY ROW RATE-A RATE-B RATE-C" lines
// (dollars, at most 6 decimals) and gives ov-rate.tbl: 12 records of 180
// bytes, 10 rows of three 6-byte reals each. A
// pair source has "N FIRST | SECOND" lines: "pairs" gives records 2N - 2 and
// 2N - 1 (from 0) of the same 31 bytes, up to the highest N named.
// "#" starts a comment; blank lines are ignored.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/records.h"
#include "platform/dos.h"

namespace {

enum class TableKind { Prefix, ByPrefix, FromZero, Flags, Record, Names, Lines, Rates, Pairs };

constexpr std::size_t kNameLength = 30;
constexpr std::size_t kRateRecords = 12;
constexpr std::size_t kRateRowsPerRecord = 10;
constexpr std::size_t kRateRowBytes = 18;

// A rate in dollars with at most 6 decimals ("0.233"), as a count of
// millionths, read exactly from its digits.
std::optional<long> Millionths(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (fraction.size() > 6 || (whole.empty() && fraction.empty())) return std::nullopt;
  long value = 0;
  for (char c : whole) {
    if (c < '0' || c > '9' || value > 1'000'000) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  long micros = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    const char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return std::nullopt;
    micros = micros * 10 + (c - '0');
  }
  return value * 1'000'000 + micros;
}

struct TableShape {
  int first_prefix = 0;       // lowest prefix a rule may name
  std::size_t entries = 0;    // entries of the table
  int entry_bytes = 2;
  long lowest = -32768;
  long highest = 32767;
  std::size_t written = 0;    // entries written, from the first (0: all)
};

TableShape ShapeOf(TableKind kind, std::size_t record_size) {
  switch (kind) {
    case TableKind::Prefix: return {1, 999, 2, -32768, 32767};
    case TableKind::ByPrefix: return {0, 1000, 2, -32768, 32767};
    // Prefixes 0 to 998 only (QVXLATE.BMC): a rule may name 999 as the
    // byprefix source does, but prefix 999 has no entry.
    case TableKind::FromZero: return {0, 1000, 2, -32768, 32767, 999};
    case TableKind::Flags: return {0, 1000, 1, 0, 255};
    case TableKind::Record: return {0, record_size, 1, 0, 255};
    case TableKind::Names: return {0, 1000, 0, 0, 0};
    case TableKind::Lines: return {1, 999, 0, 0, 0};
    case TableKind::Rates: return {0, kRateRecords * kRateRowsPerRecord * 3, 0, 0, 0};
    case TableKind::Pairs: return {1, 999, 0, 0, 0};
  }
  return {};
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::optional<long> Number(std::string_view text) {
  long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

struct Compiler {
  std::string path;
  TableKind kind = TableKind::Prefix;
  TableShape shape;
  std::vector<long> values;
  std::vector<std::string> texts;  // the name kinds
  std::vector<std::string> seconds;  // the second line of each pair
  std::string error;

  bool Fail(int line, std::string_view what) {
    error = path + ":" + std::to_string(line) + ": " + std::string(what);
    return false;
  }

  bool RateRule(int line, std::string_view text) {
    std::vector<std::string_view> words;
    while (!text.empty()) {
      const std::size_t blank = text.find_first_of(" \t");
      words.push_back(text.substr(0, blank));
      text = blank == std::string_view::npos ? std::string_view() : Trim(text.substr(blank));
    }
    if (words.size() != 5) return Fail(line, "a category, a row and three rates are needed");
    const std::optional<long> category = Number(words[0]);
    const std::optional<long> row = Number(words[1]);
    if (!category || *category < 0 || *category >= static_cast<long>(kRateRecords)) {
      return Fail(line, "the category lies outside 0-11");
    }
    if (!row || *row < 1 || *row > static_cast<long>(kRateRowsPerRecord)) return Fail(line, "the row lies outside 1-10");
    for (std::size_t i = 0; i < 3; ++i) {
      const std::optional<long> rate = Millionths(words[2 + i]);
      if (!rate) return Fail(line, "\"" + std::string(words[2 + i]) + "\" is not a rate in dollars");
      values[(static_cast<std::size_t>(*category) * kRateRowsPerRecord + static_cast<std::size_t>(*row - 1)) * 3 + i] = *rate;
    }
    return true;
  }

  bool Rule(int line, std::string_view text) {
    if (kind == TableKind::Rates) return RateRule(line, text);
    const std::size_t blank = text.find_first_of(" \t");
    if (blank == std::string_view::npos) return Fail(line, "a range and a value are needed");
    const std::string_view range = text.substr(0, blank);
    const std::string_view value_text = Trim(text.substr(blank));
    const std::size_t dash = kind == TableKind::Record ? std::string_view::npos : range.find('-');
    const std::optional<long> first = Number(range.substr(0, dash));
    const std::optional<long> last = dash == std::string_view::npos ? first : Number(range.substr(dash + 1));
    const long top = static_cast<long>(shape.entries) - 1 + shape.first_prefix;
    if (!first || !last) return Fail(line, "\"" + std::string(range) + "\" is not a number or a range");
    if (*first < shape.first_prefix || *last > top || *first > *last) {
      return Fail(line, "\"" + std::string(range) + "\" lies outside " + std::to_string(shape.first_prefix) + "-" +
                            std::to_string(top));
    }
    if (kind == TableKind::Names || kind == TableKind::Lines || kind == TableKind::Pairs) {
      std::string_view first_text = value_text;
      std::string_view second_text;
      if (kind == TableKind::Pairs) {
        const std::size_t bar = value_text.find('|');
        if (bar == std::string_view::npos) return Fail(line, "a pair needs two lines between \"|\"");
        first_text = Trim(value_text.substr(0, bar));
        second_text = Trim(value_text.substr(bar + 1));
      }
      if (first_text.size() > kNameLength || second_text.size() > kNameLength) {
        return Fail(line, "the name is longer than 30 characters");
      }
      for (long n = *first; n <= *last; ++n) {
        texts[static_cast<std::size_t>(n - shape.first_prefix)] = first_text;
        seconds[static_cast<std::size_t>(n - shape.first_prefix)] = second_text;
      }
      return true;
    }
    const bool self = value_text == "=";
    const std::optional<long> value = self ? std::optional<long>(0) : Number(value_text);
    if (!value) return Fail(line, "\"" + std::string(value_text) + "\" is not a number");
    if (self && kind == TableKind::Record) return Fail(line, "\"=\" is for tables only");
    for (long n = *first; n <= *last; ++n) {
      const long v = self ? n : *value;
      if (v < shape.lowest || v > shape.highest) {
        return Fail(line, "the value " + std::to_string(v) + " does not fit (" + std::to_string(shape.lowest) + " to " +
                              std::to_string(shape.highest) + ")");
      }
      values[static_cast<std::size_t>(n - shape.first_prefix)] = v;
    }
    return true;
  }

  bool Compile() {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = path + ": cannot be read";
      return false;
    }
    values.assign(shape.entries, 0);
    texts.assign(shape.entries, {});
    seconds.assign(shape.entries, {});
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
      std::string_view rule = text;
      if (const std::size_t hash = rule.find('#'); hash != std::string_view::npos) rule = rule.substr(0, hash);
      rule = Trim(rule);
      if (rule.empty()) continue;
      if (!Rule(line, rule)) return false;
    }
    return true;
  }

  std::vector<std::uint8_t> Bytes() const {
    if (kind == TableKind::Names) return NameRecords();
    if (kind == TableKind::Lines) return NameLines();
    if (kind == TableKind::Rates) return RateRecords();
    if (kind == TableKind::Pairs) return PairRecords();
    const std::size_t count = shape.written != 0 ? shape.written : values.size();
    std::vector<std::uint8_t> bytes(count * static_cast<std::size_t>(shape.entry_bytes), 0);
    for (std::size_t i = 0; i < count; ++i) {
      if (shape.entry_bytes == 2) {
        PutI16(bytes, 2 * i, static_cast<std::int16_t>(values[i]));
      } else {
        bytes[i] = static_cast<std::uint8_t>(values[i]);
      }
    }
    return bytes;
  }

  std::vector<std::uint8_t> NameRecords() const {
    std::vector<std::uint8_t> bytes(texts.size() * (kNameLength + 1), 0);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      bytes[i * (kNameLength + 1)] = static_cast<std::uint8_t>(texts[i].size());
      std::copy(texts[i].begin(), texts[i].end(), bytes.begin() + static_cast<long>(i * (kNameLength + 1) + 1));
    }
    return bytes;
  }

  std::vector<std::uint8_t> RateRecords() const {
    std::vector<std::uint8_t> bytes(kRateRecords * kRateRowsPerRecord * kRateRowBytes, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
      PutReal6(bytes, i * 6, static_cast<double>(values[i]) / 1e6);
    }
    return bytes;
  }

  std::vector<std::uint8_t> PairRecords() const {
    std::size_t count = texts.size();
    while (count > 0 && texts[count - 1].empty() && seconds[count - 1].empty()) --count;
    std::vector<std::uint8_t> bytes(count * 2 * (kNameLength + 1), 0);
    for (std::size_t i = 0; i < count; ++i) {
      for (std::size_t k = 0; k < 2; ++k) {
        const std::string& text = k == 0 ? texts[i] : seconds[i];
        const std::size_t at = (2 * i + k) * (kNameLength + 1);
        bytes[at] = static_cast<std::uint8_t>(text.size());
        std::copy(text.begin(), text.end(), bytes.begin() + static_cast<long>(at + 1));
      }
    }
    return bytes;
  }

  // Lines up to the highest number named, each padded to 30, CR LF.
  std::vector<std::uint8_t> NameLines() const {
    std::size_t count = texts.size();
    while (count > 0 && texts[count - 1].empty()) --count;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < count; ++i) {
      std::string line = texts[i];
      line.resize(kNameLength, ' ');
      line += "\r\n";
      bytes.insert(bytes.end(), line.begin(), line.end());
    }
    return bytes;
  }
};
// Written beside the target and renamed over it (the platform's whole-file
// write), so a stopped build never leaves a cut table.
bool WriteOutput(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int err = WriteWholeHostFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (err == kDosOk) return true;
  std::fprintf(stderr, "%s: cannot be written: %s\n", path.c_str(), std::string(DosErrorText(err)).c_str());
  return false;
}

int Usage() {
  std::fprintf(stderr,
               "usage: orv-postalc prefix   SOURCE OUTPUT\n"
               "       orv-postalc byprefix SOURCE OUTPUT\n"
               "       orv-postalc fromzero SOURCE OUTPUT\n"
               "       orv-postalc flags    SOURCE OUTPUT\n"
               "       orv-postalc record SIZE SOURCE OUTPUT\n"
               "       orv-postalc names    SOURCE OUTPUT\n"
               "       orv-postalc lines    SOURCE OUTPUT\n"
               "       orv-postalc rates    SOURCE OUTPUT\n"
               "       orv-postalc pairs    SOURCE OUTPUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  Compiler compiler;
  std::size_t record_size = 0;
  std::size_t next = 1;
  if (args[0] == "prefix") {
    compiler.kind = TableKind::Prefix;
  } else if (args[0] == "byprefix") {
    compiler.kind = TableKind::ByPrefix;
  } else if (args[0] == "fromzero") {
    compiler.kind = TableKind::FromZero;
  } else if (args[0] == "flags") {
    compiler.kind = TableKind::Flags;
  } else if (args[0] == "names") {
    compiler.kind = TableKind::Names;
  } else if (args[0] == "lines") {
    compiler.kind = TableKind::Lines;
  } else if (args[0] == "rates") {
    compiler.kind = TableKind::Rates;
  } else if (args[0] == "pairs") {
    compiler.kind = TableKind::Pairs;
  } else if (args[0] == "record" && args.size() == 4) {
    compiler.kind = TableKind::Record;
    const std::optional<long> size = Number(args[1]);
    if (!size || *size < 1 || *size > 65536) return Usage();
    record_size = static_cast<std::size_t>(*size);
    next = 2;
  } else {
    return Usage();
  }
  if (args.size() != next + 2) return Usage();
  compiler.path = args[next];
  compiler.shape = ShapeOf(compiler.kind, record_size);
  if (!compiler.Compile()) {
    std::fprintf(stderr, "%s\n", compiler.error.c_str());
    return 1;
  }
  return WriteOutput(args[next + 1], compiler.Bytes()) ? 0 : 1;
}
