// orv-registry HEADER --messages SOURCES... --keybars SOURCES...: writes the
// header of the numbers the code may name, from the same sources orv-datac
// compiles. A message or key-bar choice the code names that no source holds
// is then an unknown name, and the build stops there.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/datac/datac.h"

namespace {

struct Message {
  int number = 0;
  int answer_set = 0;
  bool takes_text = false;  // a line holds the "^" the caller's text replaces
  std::string first_line;   // as written (UTF-8), for the comment
};

struct KeyBar {
  int number = 0;
  std::string help;                          // as written, for the comment
  std::map<int, std::string> choices;        // choice 1-16 -> caption (CP437)
};

constexpr const char* kCursorKeyNames[] = {"Home", "Down", "Up", "End", "PgUp", "PgDn"};

// A C++ comment never ends in a backslash (that would join the next line).
std::string CommentText(std::string text) {
  while (!text.empty() && (text.back() == '\\' || text.back() == ' ')) text.pop_back();
  return text;
}

int AnswerSetOf(const std::string& word) {
  if (word == "none") return 0;
  if (word == "return") return 1;
  if (word == "yesno") return 2;
  int set = 0;
  return ParseNumber(word, 0, 99, set) ? set : 0;
}

bool ReadMessages(const SourceFile& source, std::vector<Message>& messages, std::string& error) {
  std::vector<Token> tokens;
  for (const SourceLine& line : source.lines) {
    std::string_view text = line.text;
    text.remove_prefix(text.find_first_not_of(" \t"));
    if (text.front() == '|') {
      if (messages.empty()) continue;  // orv-datac refuses it with its place
      text.remove_prefix(1);
      if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      Message& m = messages.back();
      if (m.first_line.empty()) m.first_line = std::string(text);
      if (text.find('^') != std::string_view::npos) m.takes_text = true;
      continue;
    }
    if (!Tokenize(source, line, text, tokens, error)) return false;
    Message m;
    if (tokens[0].quoted || !ParseNumber(tokens[0].text, 1, 999, m.number)) {
      error = ErrorAt(source, line, "expected a message number from 1 to 999, or a text line starting with |");
      return false;
    }
    if (tokens.size() >= 2) m.answer_set = AnswerSetOf(tokens[1].text);
    messages.push_back(m);
  }
  return true;
}

// A choice's name: the letters and digits of its caption, each word starting
// upper case ("Re-Sort" gives ReSort); the cursor keys 11-16 by their key
// names; F1-F10 by the key where the caption gives no name or one already
// taken in the bar.
std::string ChoiceName(int choice, const std::string& caption, std::set<std::string>& taken) {
  if (choice > 10) return kCursorKeyNames[choice - 11];
  std::string name;
  bool word_start = true;
  for (const char c : caption) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalnum(u) != 0) {
      name += word_start ? static_cast<char>(std::toupper(u)) : c;
      word_start = false;
    } else if (c == ' ') {
      word_start = true;
    }
  }
  if (name.empty() || !taken.insert(name).second) name = "F" + std::to_string(choice);
  return name;
}

bool ReadKeyBars(const SourceFile& source, std::vector<KeyBar>& bars, std::string& error) {
  std::vector<Token> tokens;
  for (const SourceLine& line : source.lines) {
    if (!Tokenize(source, line, line.text, tokens, error)) return false;
    if (!tokens[0].quoted && tokens[0].text == "bar") {
      KeyBar bar;
      if (tokens.size() < 2 || !ParseNumber(tokens[1].text, 0, 254, bar.number)) {
        error = ErrorAt(source, line, "expected a bar number from 0 to 254 after \"bar\"");
        return false;
      }
      if (tokens.size() >= 3) {
        const std::size_t open = line.text.find('"');
        bar.help = line.text.substr(open + 1, line.text.rfind('"') - open - 1);
      }
      bars.push_back(bar);
      continue;
    }
    int choice = 0;
    if (bars.empty() || tokens.size() != 2 || !ParseNumber(tokens[0].text, 1, 16, choice)) {
      error = ErrorAt(source, line, "expected a choice 1 to 16 and its quoted caption");
      return false;
    }
    bars.back().choices[choice] = tokens[1].text;
  }
  return true;
}

std::string Header(std::vector<Message> messages, std::vector<KeyBar> bars) {
  std::sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) { return a.number < b.number; });
  std::sort(bars.begin(), bars.end(), [](const KeyBar& a, const KeyBar& b) { return a.number < b.number; });
  std::ostringstream out;
  out << "// Written by orv-registry from data/messages*.txt and data/keybars*.txt at build\n"
         "// time; edit those files, not this one. Each message of QV-ERROR.MSG is\n"
         "// kMessageN; each key bar of OV.MNU is kBarN and its choices kBarN<Caption>\n"
         "// (cursor keys by their names, a caption without a name by its key F1-F10).\n"
         "#pragma once\n\n"
         "#include <array>\n\n"
         "// --- messages ---\n";
  for (const Message& m : messages) {
    out << "inline constexpr int kMessage" << m.number << " = " << m.number << ";  // " << CommentText(m.first_line)
        << "\n";
  }
  out << "\n// Every message the files hold: its number, answer set (0 none, 1 Return,\n"
         "// 2 yes/no) and whether a line takes the caller's text at \"^\".\n"
         "struct RegisteredMessage {\n  int Number;\n  int AnswerSet;\n  bool TakesText;\n};\n"
         "inline constexpr std::array<RegisteredMessage, "
      << messages.size() << "> kRegisteredMessages = {{\n";
  for (const Message& m : messages) {
    out << "    {" << m.number << ", " << m.answer_set << ", " << (m.takes_text ? "true" : "false") << "},\n";
  }
  out << "}};\n\n// --- key bars ---\n";
  for (const KeyBar& bar : bars) {
    out << "inline constexpr int kBar" << bar.number << " = " << bar.number << ";";
    if (!bar.help.empty()) out << "  // " << CommentText(bar.help);
    out << "\n";
    std::set<std::string> taken;
    for (const auto& [choice, caption] : bar.choices) {
      out << "inline constexpr int kBar" << bar.number << ChoiceName(choice, caption, taken) << " = " << choice << ";\n";
    }
  }
  return out.str();
}

// Rewrites the header only when its text changes, so a data edit that keeps
// every number recompiles nothing.
bool WriteIfChanged(const std::string& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream old;
    old << in.rdbuf();
    if (in && old.str() == text) return true;
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot be written\n", temporary.c_str());
      return false;
    }
  }
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot be renamed to %s: %s\n", temporary.c_str(), path.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fprintf(stderr, "usage: orv-registry HEADER --messages SOURCES... --keybars SOURCES...\n");
    return 2;
  }
  std::vector<Message> messages;
  std::vector<KeyBar> bars;
  std::string kind, error;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--messages" || args[i] == "--keybars") {
      kind = args[i];
      continue;
    }
    SourceFile source;
    const bool ok = ReadSource(args[i], source, error) &&
                    (kind == "--messages" ? ReadMessages(source, messages, error) : ReadKeyBars(source, bars, error));
    if (!ok || kind.empty()) {
      std::fprintf(stderr, "%s\n", kind.empty() ? "name --messages or --keybars before the sources" : error.c_str());
      return 1;
    }
  }
  return WriteIfChanged(args[0], Header(std::move(messages), std::move(bars))) ? 0 : 1;
}
