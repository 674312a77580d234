// qv.hlp from data/help.txt (and data/help-*.txt): see data/README.md.
#include <algorithm>
#include <map>
#include <optional>

#include "common/screen/help.h"
#include "common/screen/records.h"
#include "common/screen/strings.h"
#include "tools/datac/datac.h"

namespace {

// Compiles help source lines into a help file in two stages. The first reads topics into a map
// ordered by number, with ParseTopicLine taking the headings and AddTextLine the text, and leaves
// the target of each cross-reference open. Once every topic is known, CompileHelp fills in the
// targets, picks the common characters from the finished texts and lays out header, names, table,
// index and packed texts. A malformed source ends the work with false and a message in error.
constexpr int kNameLength = 17;          // length byte + 16 characters
constexpr int kHelpTextWidth = 59;       // the help window's text area
// Key bars 1 to 254 become topics 11 to 264, and messages 1 to 999 become 301 to 1299, just below
// the first named topic. Plain numbers share these ranges, so a clash shows up as a topic given
// twice.
constexpr int kKeyBarTopicBase = 10;     // F1 over key bar n opens topic n + 10
constexpr int kMessageTopicBase = 300;   // F1 in message box n opens topic n + 300
constexpr int kFirstNamedTopic = 1300;   // topics with a name only are numbered from here
constexpr int kHighestTopic = 4000;

// The place is kept as an offset because the text grows while it is read, which would leave a
// pointer into it dangling. The line pointer refers into the source, which must outlive the
// topics.
struct PendingReference {
  std::size_t at = 0;        // of the 16-bit target in the text
  std::string target;        // a topic name or number
  const SourceLine* where = nullptr;
};

struct Topic {
  int number = 0;
  std::string name;
  bool in_index = false;
  std::vector<std::uint8_t> text;
  std::vector<PendingReference> references;
  const SourceLine* where = nullptr;
};

// "topic [bar N | message N | N] ["NAME"] [index]".
bool ParseTopicLine(const SourceFile& source, const SourceLine& line, const std::vector<Token>& tokens,
                    int& next_named, Topic& topic, std::string& error) {
  // The caller has already checked that word 0 is "topic".
  std::size_t i = 1;
  auto fail = [&](std::string_view what) {
    error = ErrorAt(source, line, what);
    return false;
  };
  // Only an unquoted word counts as a keyword, so a topic may still be named "BAR" in quotes.
  if (i < tokens.size() && !tokens[i].quoted && (tokens[i].text == "bar" || tokens[i].text == "message")) {
    const bool bar = tokens[i].text == "bar";
    int n = 0;
    if (i + 1 >= tokens.size() || !ParseNumber(tokens[i + 1].text, bar ? 1 : 1, bar ? 254 : 999, n)) {
      return fail(bar ? "expected a key bar number 1 to 254" : "expected a message number 1 to 999");
    }
    topic.number = n + (bar ? kKeyBarTopicBase : kMessageTopicBase);
    i += 2;
  } else if (i < tokens.size() && !tokens[i].quoted) {
    // Any other unquoted word in this place must be a number. The limit of 1299 keeps written
    // numbers clear of those handed out to named topics.
    if (!ParseNumber(tokens[i].text, 1, kFirstNamedTopic - 1, topic.number)) {
      return fail("expected a topic number 1 to 1299, \"bar N\", \"message N\" or a quoted name");
    }
    ++i;
  }
  if (i < tokens.size() && tokens[i].quoted) {
    // Names are kept in upper case so that references match in either case, and two names that
    // differ only in case count as the same.
    topic.name = UpperCase(tokens[i].text);
    if (topic.name.empty() || topic.name.size() > static_cast<std::size_t>(kNameLength - 1)) {
      return fail("a topic name holds 1 to 16 characters");
    }
    ++i;
  }
  if (i < tokens.size() && !tokens[i].quoted && tokens[i].text == "index") {
    topic.in_index = true;
    ++i;
  }
  if (i != tokens.size()) return fail("unexpected words after the topic");
  // Zero means that no number was written, as each numbered form starts at 1. Numbers are handed
  // out in source order: the first such topic gets 1300, the next 1301, so a new one placed
  // earlier shifts those after it.
  if (topic.number == 0) {
    if (topic.name.empty()) return fail("a topic needs a number or a name");
    topic.number = next_named++;
  }
  if (topic.in_index && topic.name.empty()) return fail("a topic in the index needs a name");
  return true;
}

// One text line with its marks: ~1 ~2 ~3 switch an emphasis, ~~ and ~{
// stand for "~" and "{", {TARGET|text} is a cross-reference.
bool AddTextLine(const SourceFile& source, const SourceLine& line, std::string_view cp437, Topic& topic,
                 std::string& error) {
  auto fail = [&](std::string_view what) {
    error = ErrorAt(source, line, what);
    return false;
  };
  // Counts only the characters that show; emphasis marks, targets and reference codes take no room
  // in the window.
  int width = 0;
  bool in_reference = false;
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    const char c = cp437[i];
    if (c == '~') {
      if (i + 1 >= cp437.size()) return fail("\"~\" at the end of a line: write ~~ for a tilde");
      const char next = cp437[++i];
      if (next >= '1' && next <= '3') {
        // The digit becomes the byte 1, 2 or 3 in the stored text.
        topic.text.push_back(static_cast<std::uint8_t>(next - '0'));
      } else if (next == '~' || next == '{' || next == '}' || next == '|') {
        topic.text.push_back(static_cast<std::uint8_t>(next));
        ++width;
      } else {
        return fail("after \"~\" comes 1, 2, 3, ~, {, } or |");
      }
    } else if (c == '{') {
      if (in_reference) return fail("a cross-reference inside a cross-reference");
      const std::size_t bar = cp437.find('|', i);
      // This only makes sure that a bar and then some closing brace follow. In {A|x~}y} the brace
      // found here is the escaped one, and the loop finds the real end later.
      const std::size_t close = cp437.find('}', i);
      if (bar == std::string_view::npos || close == std::string_view::npos || bar > close) {
        return fail("a cross-reference is written {TOPIC|text}");
      }
      topic.text.push_back(kHelpCrossTarget);
      // The offset is taken after the target code is added, so it points at the first of the two
      // zero bytes that hold the place of the topic number.
      topic.references.push_back({topic.text.size(), std::string(cp437.substr(i + 1, bar - i - 1)), &line});
      topic.text.push_back(0);
      topic.text.push_back(0);
      topic.text.push_back(kHelpCrossText);
      in_reference = true;
      // Goes on behind the bar, so the target is neither stored as text nor counted in the width.
      i = bar;
    } else if (c == '}' && in_reference) {
      topic.text.push_back(kHelpCrossText);
      in_reference = false;
    } else if (static_cast<std::uint8_t>(c) < 32) {
      // Low bytes would be taken for codes in the stored text, such as 1 to 3 for emphasis.
      return fail("a control character in a help line");
    } else {
      topic.text.push_back(static_cast<std::uint8_t>(c));
      ++width;
    }
  }
  // Also catches a reference whose only closing brace was escaped.
  if (in_reference) return fail("a cross-reference is not closed on its line");
  if (width > kHelpTextWidth) {
    return fail("the line shows " + std::to_string(width) + " characters; the help window holds " +
                std::to_string(kHelpTextWidth));
  }
  topic.text.push_back(kHelpLineEnd);
  return true;
}

std::optional<int> ResolveTarget(const std::map<int, Topic>& topics, std::string_view target) {
  int number = 0;
  // A number is tried first, so a target of digits in this range never reaches a topic with that
  // name.
  if (ParseNumber(target, 1, kHighestTopic, number)) {
    if (topics.contains(number)) return number;
    return std::nullopt;
  }
  const std::string upper = UpperCase(target);
  for (const auto& [n, topic] : topics) {
    if (topic.name == upper) return n;
  }
  return std::nullopt;
}

// The 15 bytes the texts use most (ties: the lower byte) get codes of their own.
std::array<std::uint8_t, kHelpCommonChars> CommonCharacters(const std::map<int, Topic>& topics) {
  // Every stored byte counts, codes and reference targets included, so this has to run after the
  // targets are filled in and the end marks added.
  std::array<long, 256> counts{};
  for (const auto& [n, topic] : topics) {
    for (std::uint8_t c : topic.text) ++counts[c];
  }
  std::vector<int> order(256);
  for (int i = 0; i < 256; ++i) order[static_cast<std::size_t>(i)] = i;
  // The list starts in byte order and the sort is stable, which settles ties: of two bytes used
  // equally often, the lower one stays in front.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return counts[static_cast<std::size_t>(a)] > counts[static_cast<std::size_t>(b)];
  });
  std::array<std::uint8_t, kHelpCommonChars> common{};
  for (int i = 0; i < kHelpCommonChars; ++i) common[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(order[static_cast<std::size_t>(i)]);
  return common;
}

}  // namespace

bool CompileHelp(const SourceFile& source, std::vector<std::uint8_t>& out, std::string& error) {
  std::map<int, Topic> topics;
  std::map<std::string, int> names;
  Topic* current = nullptr;
  int next_named = kFirstNamedTopic;
  std::vector<Token> tokens;
  for (const SourceLine& line : source.lines) {
    std::string_view text = line.text;
    // Relies on blank lines having been left out by the reader: with no other character to find,
    // there would be no valid prefix to remove.
    text.remove_prefix(text.find_first_not_of(" \t"));
    if (text.front() == '|' || TrimTrailing(text) == "page") {
      if (current == nullptr) {
        error = ErrorAt(source, line, "help text before the first topic");
        return false;
      }
      if (text.front() != '|') {
        current->text.push_back(kHelpPageBreak);
        continue;
      }
      text.remove_prefix(1);
      // One blank after the bar is only a separator; further blanks are kept as indentation.
      if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      std::string cp437;
      // The conversion comes before the width is counted, so that one byte is one column.
      if (!ToCp437(TrimTrailing(text), cp437)) {
        error = ErrorAt(source, line, "a character of this line has no place in code page 437");
        return false;
      }
      if (!AddTextLine(source, line, cp437, *current, error)) return false;
      continue;
    }
    if (!Tokenize(source, line, text, tokens, error)) return false;
    if (tokens.empty() || tokens[0].quoted || tokens[0].text != "topic") {
      error = ErrorAt(source, line, "expected \"topic\", \"page\" or a text line starting with |");
      return false;
    }
    Topic topic;
    topic.where = &line;
    if (!ParseTopicLine(source, line, tokens, next_named, topic, error)) return false;
    if (topics.contains(topic.number)) {
      error = ErrorAt(source, line, "topic " + std::to_string(topic.number) + " is given twice");
      return false;
    }
    if (!topic.name.empty() && !names.emplace(topic.name, topic.number).second) {
      error = ErrorAt(source, line, "the topic name \"" + topic.name + "\" is given twice");
      return false;
    }
    // A map does not move its entries when others are added, so this pointer stays valid while
    // text lines follow.
    current = &topics.emplace(topic.number, std::move(topic)).first->second;
  }
  if (!topics.contains(kGeneralHelpTopic)) {
    error = source.path + ": topic 3, the general help, is missing";
    return false;
  }
  int largest = 0;
  for (auto& [n, topic] : topics) {
    for (const PendingReference& r : topic.references) {
      // Looked up only now, so a text may refer to a topic that comes later in the source.
      const std::optional<int> target = ResolveTarget(topics, r.target);
      if (!target) {
        error = ErrorAt(source, *r.where, "no topic \"" + r.target + "\" to refer to");
        return false;
      }
      // Low byte first: topic 1300 is 0x0514 and is stored as 14 05.
      topic.text[r.at] = static_cast<std::uint8_t>(*target & 0xFF);
      topic.text[r.at + 1] = static_cast<std::uint8_t>(*target >> 8);
    }
    topic.text.push_back(kHelpEnd);
    largest = std::max(largest, static_cast<int>(topic.text.size()));
  }
  if (largest > 0xFFFF) {
    error = source.path + ": a topic is longer than 65535 bytes";
    return false;
  }

  HelpFileHeader header;
  header.Magic = std::string(kHelpMagic);
  // This is the highest number, not how many topics there are: with topics 3 and 1300 alone, the
  // file still has 1300 name and table entries. The map cannot be empty here, as topic 3 was
  // required above.
  header.TopicCount = topics.rbegin()->first;
  header.LargestTopic = largest;
  header.NameLength = kNameLength;
  header.IndexWidth = kHelpTextWidth;
  header.CommonChars = CommonCharacters(topics);
  std::vector<int> index;
  for (const auto& [n, topic] : topics) {
    if (topic.in_index) index.push_back(n);
  }
  std::sort(index.begin(), index.end(), [&](int a, int b) { return topics.at(a).name < topics.at(b).name; });
  header.HelpIndexCount = static_cast<int>(index.size());

  const std::size_t count = static_cast<std::size_t>(header.TopicCount);
  const std::size_t names_at = kHelpHeaderSize;
  const std::size_t table_at = names_at + count * kNameLength;
  const std::size_t index_at = table_at + count * kHelpTableEntrySize;
  const std::size_t texts_at = index_at + index.size() * 2;
  // Everything before the texts is laid out at full size and zeroed; the texts are then appended,
  // so the current size is the offset of the next one.
  out.assign(texts_at, 0);
  EncodeHelpFileHeader(header, out);
  for (std::size_t n = 1; n <= count; ++n) {
    const auto found = topics.find(static_cast<int>(n));
    const Bytes entry(out.data() + table_at + (n - 1) * kHelpTableEntrySize, kHelpTableEntrySize);
    if (found == topics.end()) {
      // A number without a topic still has its table entry, marked as having no text.
      PutU32(entry, 0, kHelpNoText);
      continue;
    }
    PutPString(Bytes(out.data() + names_at + (n - 1) * kNameLength, kNameLength), 0, kNameLength - 1,
               found->second.name);
    const std::vector<std::uint8_t> packed = EncodeHelpText(header.CommonChars, found->second.text);
    if (packed.size() > 0xFFFF || out.size() > 0xFFFFFFFEu) {
      error = source.path + ": topic " + std::to_string(n) + " does not fit its table entry";
      return false;
    }
    // The entry writes into the output buffer, so it must be filled before the text is appended,
    // which may move that buffer.
    PutU32(entry, 0, static_cast<std::uint32_t>(out.size()));
    PutU16(entry, 4, static_cast<std::uint16_t>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
  }
  for (std::size_t i = 0; i < index.size(); ++i) {
    // The index holds topic numbers in the order of their names.
    PutU16(out, index_at + i * 2, static_cast<std::uint16_t>(index[i]));
  }
  return true;
}
