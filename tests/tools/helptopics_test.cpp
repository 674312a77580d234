// Every help name the suite can make current has its own topic in the
// shipped qv.hlp, and every cross-reference of qv.hlp leads to a topic
// with text. The names are gathered here from the compiled screens, key
// bars and messages and from the program sources, so a new prompt or
// window without a topic fails this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/screen/help.h"
#include "tests/support/text_lines.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kShare = ORVENDA_SHARE_DIR;
// A window keeps 16 characters of its help name in upper case; the help
// window looks a name up so.
constexpr std::size_t kHelpNameUsed = 16;

Bytes ReadBytes(const std::string& path) {
  const std::string text = ReadHostText(path);
  return Bytes(text.begin(), text.end());
}

std::string PStringAt(const Bytes& b, std::size_t at, std::size_t field) {
  if (at >= b.size()) return {};
  const std::size_t length = std::min<std::size_t>({b[at], field, b.size() - at - 1});
  return std::string(reinterpret_cast<const char*>(b.data() + at + 1), length);
}

std::string AsHelpName(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name.substr(0, kHelpNameUsed);
}

// Where each help name was found, for the failure message.
using HelpNames = std::map<std::string, std::set<std::string>>;

void AddName(HelpNames& names, const std::string& name, const std::string& where) {
  if (!name.empty()) names[AsHelpName(name)].insert(where);
}

// --- the compiled data files -----------------------------------------------------

// Every record of a file of fixed records holds a help name at `at`.
void AddRecordHelpNames(HelpNames& names, const std::string& file, std::size_t record, std::size_t at,
                        std::size_t field) {
  const Bytes b = ReadBytes(kShare + "/" + file);
  for (std::size_t r = 0; r + record <= b.size(); r += record) {
    AddName(names, PStringAt(b, r + at, field), file + " record " + std::to_string(r / record));
  }
}

HelpNames DataHelpNames() {
  HelpNames names;
  AddRecordHelpNames(names, "ORVND.SCR", 125, 94, 19);    // screen headers
  AddRecordHelpNames(names, "OV.MNU", 221, 208, 12);      // key bars
  AddRecordHelpNames(names, "QV-ERROR.MSG", 174, 0, 19);  // messages
  return names;
}

// --- the program sources ---------------------------------------------------------

struct Token {
  enum Kind { Word, Text, Mark } kind = Mark;
  std::string text;
};

// C++ source as words, string literals (their contents) and single marks;
// comments and character literals are left out.
std::vector<Token> Tokenize(const std::string& s) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (s.compare(i, 2, "//") == 0) {
      i = s.find('\n', i);
    } else if (s.compare(i, 2, "/*") == 0) {
      i = s.find("*/", i + 2);
      if (i != std::string::npos) i += 2;
    } else if (c == '"' || c == '\'') {
      std::string text;
      for (++i; i < s.size() && s[i] != c; ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        text += s[i];
      }
      ++i;
      if (c == '"') tokens.push_back({Token::Text, text});
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      // A number may hold digit separators (10'000).
      const bool number = std::isdigit(static_cast<unsigned char>(c)) != 0;
      std::size_t end = i;
      while (end < s.size() &&
             (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_' || (number && s[end] == '\''))) {
        ++end;
      }
      tokens.push_back({Token::Word, s.substr(i, end - i)});
      i = end;
    } else {
      tokens.push_back({Token::Mark, std::string(1, c)});
      ++i;
    }
  }
  return tokens;
}

bool NamesHelp(const std::string& word) {
  std::string lower = word;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("help") != std::string::npos || lower.find("topic") != std::string::npos;
}

bool IsMark(const Token& t, const char* mark) { return t.kind == Token::Mark && t.text == mark; }

// The arguments (or parameters) of the call that opens at tokens[open] "(",
// split at the commas of its own level; `end` is set to its ")".
std::vector<std::vector<Token>> Arguments(const std::vector<Token>& tokens, std::size_t open, std::size_t& end) {
  std::vector<std::vector<Token>> args(1);
  int depth = 0;
  for (end = open; end < tokens.size(); ++end) {
    const Token& t = tokens[end];
    if (IsMark(t, "(") || IsMark(t, "{") || IsMark(t, "[")) {
      if (depth++ == 0) continue;
    } else if (IsMark(t, ")") || IsMark(t, "}") || IsMark(t, "]")) {
      if (--depth == 0) break;
    } else if (depth == 1 && IsMark(t, ",")) {
      args.emplace_back();
      continue;
    }
    args.back().push_back(t);
  }
  return args;
}

bool IsHelpParameter(const std::vector<Token>& param) {
  if (param.size() < 2 || param.back().kind != Token::Word || !NamesHelp(param.back().text)) return false;
  return std::any_of(param.begin(), param.end(), [](const Token& t) {
    return t.kind == Token::Word && (t.text == "string_view" || t.text == "string");
  });
}

// A help name passed as text has no lower-case letters (a question or a
// title passed to a routine of the same name would have them).
bool LooksLikeHelpName(const std::string& text) {
  return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); });
}

// A constant that holds help names: kSomethingHelp, ...HelpName,
// ...HelpTopics, ...Topic.
bool IsHelpConstant(const std::string& word) {
  if (word.size() < 2 || word[0] != 'k' || !std::isupper(static_cast<unsigned char>(word[1]))) return false;
  for (const char* ending : {"Help", "HelpName", "HelpTopic", "HelpTopics", "Topic", "Topics"}) {
    const std::string e = ending;
    if (word.size() > e.size() && word.compare(word.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

struct SourceHelp {
  HelpNames names;
  std::map<int, std::set<std::string>> numbers;  // numbered topics set straight
};

bool IsNumber(const Token& t) {
  return t.kind == Token::Word && std::all_of(t.text.begin(), t.text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

SourceHelp GatherSourceHelp() {
  std::map<std::string, std::vector<Token>> files;
  for (const char* folder : {"common", "main", "presort", "labeldef", "labels", "transfer", "definitions", "reports",
                             "postal", "install"}) {
    const fs::path dir = fs::path(ORVENDA_SOURCE_DIR) / folder;
    if (!fs::exists(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      files[fs::relative(entry.path(), ORVENDA_SOURCE_DIR).string()] = Tokenize(ReadHostText(entry.path().string()));
    }
  }
  // Routines with a parameter named for a help topic, and its position;
  // whole-number constants (a numbered topic may be set through one).
  std::set<std::pair<std::string, std::size_t>> help_parameters;
  std::map<std::string, int> numbers;
  for (const auto& [file, tokens] : files) {
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
      if (i + 3 < tokens.size() && tokens[i].kind == Token::Word && IsMark(tokens[i + 1], "=") &&
          IsNumber(tokens[i + 2]) && IsMark(tokens[i + 3], ";")) {
        numbers[tokens[i].text] = std::stoi(tokens[i + 2].text);
      }
      if (tokens[i].kind != Token::Word || !IsMark(tokens[i + 1], "(")) continue;
      std::size_t end = 0;
      const auto params = Arguments(tokens, i + 1, end);
      for (std::size_t p = 0; p < params.size(); ++p) {
        if (IsHelpParameter(params[p])) help_parameters.insert({tokens[i].text, p});
      }
    }
  }
  SourceHelp found;
  HelpNames& names = found.names;
  for (const auto& [file, tokens] : files) {
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
      const Token& t = tokens[i];
      if (t.kind != Token::Word) continue;
      if (t.text == "NumericHelpTopic" && IsMark(tokens[i + 1], "=") && tokens[i + 2].kind == Token::Word) {
        const Token& value = tokens[i + 2];
        const int n = IsNumber(value) ? std::stoi(value.text) : numbers.contains(value.text) ? numbers[value.text] : 0;
        if (n > 0) found.numbers[n].insert(file);
      } else if (t.text == "HelpTopicName" && IsMark(tokens[i + 1], "=") && tokens[i + 2].kind == Token::Text) {
        AddName(names, tokens[i + 2].text, file);
      } else if (IsHelpConstant(t.text) &&
                 (IsMark(tokens[i + 1], "=") || IsMark(tokens[i + 1], "[") || IsMark(tokens[i + 1], "{"))) {
        // Every text up to the end of the definition.
        for (std::size_t j = i + 1; j < tokens.size() && !IsMark(tokens[j], ";"); ++j) {
          if (tokens[j].kind == Token::Text) AddName(names, tokens[j].text, file);
        }
      } else if (IsMark(tokens[i + 1], "(")) {
        std::size_t end = 0;
        const auto args = Arguments(tokens, i + 1, end);
        if (t.text == "DefineWindow") {
          // The window's help name is its last argument (upper-cased by it).
          for (const Token& a : args.back()) {
            if (a.kind == Token::Text) AddName(names, a.text, file);
          }
          continue;
        }
        for (std::size_t p = 0; p < args.size(); ++p) {
          if (args[p].size() == 1 && args[p][0].kind == Token::Text && LooksLikeHelpName(args[p][0].text) &&
              help_parameters.contains({t.text, p})) {
            AddName(names, args[p][0].text, file);
          }
        }
      }
    }
  }
  return found;
}

// --- the help file -----------------------------------------------------------------

struct ShippedHelp {
  HelpFileHeader header;
  std::vector<std::string> names;  // topic n is names[n - 1]
  std::vector<Bytes> texts;        // empty: no text
};

ShippedHelp ReadShippedHelp() {
  ShippedHelp help;
  const Bytes b = ReadBytes(kShare + "/qv.hlp");
  if (b.size() < kHelpHeaderSize) return help;
  help.header = DecodeHelpFileHeader(std::span<const std::uint8_t>(b.data(), kHelpHeaderSize));
  const std::size_t count = static_cast<std::size_t>(help.header.TopicCount);
  const std::size_t name_length = static_cast<std::size_t>(help.header.NameLength);
  const std::size_t table = kHelpHeaderSize + count * name_length;
  if (table + count * kHelpTableEntrySize > b.size()) return help;
  for (std::size_t n = 0; n < count; ++n) {
    help.names.push_back(PStringAt(b, kHelpHeaderSize + n * name_length, name_length - 1));
    const std::size_t e = table + n * kHelpTableEntrySize;
    const std::uint32_t offset = static_cast<std::uint32_t>(b[e] | b[e + 1] << 8 | b[e + 2] << 16) |
                                 static_cast<std::uint32_t>(b[e + 3]) << 24;
    const std::size_t length = static_cast<std::size_t>(b[e + 4] | b[e + 5] << 8);
    Bytes text;
    if (offset != kHelpNoText && length > 0 && offset + length <= b.size()) {
      text.resize(static_cast<std::size_t>(help.header.LargestTopic));
      text.resize(DecodeHelpText(help.header.CommonChars, std::span<const std::uint8_t>(b.data() + offset, length),
                                 text));
    }
    help.texts.push_back(std::move(text));
  }
  return help;
}

// The topic a help name opens: the first of that name, ignoring case.
int TopicOfName(const ShippedHelp& help, const std::string& name) {
  for (std::size_t n = 0; n < help.names.size(); ++n) {
    if (AsHelpName(help.names[n]) == name) return static_cast<int>(n) + 1;
  }
  return 0;
}

std::string Places(const std::set<std::string>& where) {
  std::string text;
  for (const std::string& w : where) text += (text.empty() ? "" : ", ") + w;
  return text;
}

void ExpectEveryNameHasATopic(const HelpNames& names) {
  const ShippedHelp help = ReadShippedHelp();
  ASSERT_GT(help.names.size(), 3u) << "qv.hlp could not be read";
  for (const auto& [name, where] : names) {
    const int topic = TopicOfName(help, name);
    EXPECT_NE(topic, 0) << "no help topic \"" << name << "\" (used in " << Places(where) << ")";
    if (topic != 0) {
      EXPECT_FALSE(help.texts[static_cast<std::size_t>(topic - 1)].empty()) << name << " has no text";
    }
  }
}

TEST(HelpTopics, EveryHelpNameOfTheScreensKeyBarsAndMessagesHasATopic) {
  const HelpNames names = DataHelpNames();
  ASSERT_FALSE(names.empty());
  ExpectEveryNameHasATopic(names);
}

TEST(HelpTopics, EveryHelpNameTheProgramsSetHasATopic) {
  const HelpNames names = GatherSourceHelp().names;
  // The gathering itself works: names set in each of the ways the code does.
  for (const char* known : {"FILE EXISTS", "REPEATS", "LABEL NAME", "PRINT LABELS FUN", "MARK LABELS", "PROGRESS",
                            "ENTER INDEX"}) {
    EXPECT_TRUE(names.contains(known)) << known;
  }
  ExpectEveryNameHasATopic(names);
}

TEST(HelpTopics, EveryNumberedTopicTheProgramsOpenHasText) {
  const ShippedHelp help = ReadShippedHelp();
  const SourceHelp source = GatherSourceHelp();
  EXPECT_TRUE(source.numbers.contains(231)) << "the zone table editor's topic is found";
  for (const auto& [n, where] : source.numbers) {
    const bool has_text = n <= static_cast<int>(help.texts.size()) && !help.texts[static_cast<std::size_t>(n - 1)].empty();
    EXPECT_TRUE(has_text) << "no help topic " << n << " (used in " << Places(where) << ")";
  }
}

TEST(HelpTopics, EveryCrossReferenceLeadsToATopicWithText) {
  const ShippedHelp help = ReadShippedHelp();
  ASSERT_GT(help.texts.size(), 3u);
  ASSERT_FALSE(help.texts[2].empty()) << "topic 3, the general help";
  for (std::size_t n = 0; n < help.texts.size(); ++n) {
    const Bytes& text = help.texts[n];
    for (std::size_t i = 0; i < text.size() && text[i] != kHelpEnd; ++i) {
      if (text[i] != kHelpCrossTarget) continue;
      ASSERT_LT(i + 2, text.size());
      const int target = text[i + 1] | text[i + 2] << 8;
      i += 2;
      SCOPED_TRACE("topic " + std::to_string(n + 1) + " " + help.names[n]);
      ASSERT_GE(target, 1);
      ASSERT_LE(target, static_cast<int>(help.texts.size()));
      EXPECT_FALSE(help.texts[static_cast<std::size_t>(target - 1)].empty()) << "refers to topic " << target;
    }
  }
}

}  // namespace
