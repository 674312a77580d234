// QV-ERROR.MSG from data/messages.txt.
#include <map>

#include "common/screen/definitions.h"
#include "common/screen/masks.h"
#include "common/screen/messages.h"
#include "tools/datac/datac.h"

namespace {

// Turns message sources into fixed-size records, message n starting at byte (n - 1) *
// kMessageRecordSize. A numbered line opens a message with its answer and optional help name, and
// the | lines after it add text to that message. Pending carries what is needed only while
// parsing, beside the record itself. When all lines are read, messages without text are refused,
// and then each number from 1 to the highest is encoded, with UnusedMessage filling the gaps.
constexpr int kHighestMessage = 999;

bool ParseAnswerSet(std::string_view word, int& set) {
  if (word == "none") {
    set = kNoAnswer;
  } else if (word == "return") {
    set = kReturnAnswer;
  } else if (word == "yesno") {
    set = kYesNoAnswer;
  } else {
    return ParseNumber(word, 0, kCharSetCount - 1, set);
  }
  return true;
}

// A number that no message uses still has its record: it says so and
// waits for Return, so a program asking for it is not left hanging.
MessageRecord UnusedMessage() {
  MessageRecord m;
  // The text goes on the middle one of the three lines.
  m.Lines[1] = "This Message Number Is Not In Use";
  m.AnswerSet = kReturnAnswer;
  return m;
}

struct Pending {
  MessageRecord record;
  int lines = 0;
  // Points into source.lines, so that a message found to lack text after the loop can still be
  // reported at its own line.
  const SourceLine* where = nullptr;
};

}  // namespace

bool CompileMessages(const SourceFile& source, std::vector<std::uint8_t>& out, std::string& error) {
  std::map<int, Pending> messages;
  Pending* current = nullptr;
  int last = 0;
  std::string last_path;
  std::vector<Token> tokens;
  for (const SourceLine& line : source.lines) {
    std::string_view text = line.text;
    // Relies on each source line holding something other than blanks, as does the front() below.
    text.remove_prefix(text.find_first_not_of(" \t"));
    // Text lines are taken before Tokenize sees them, so quotes and spacing in a message stay as
    // written.
    if (text.front() == '|') {
      if (current == nullptr) {
        error = ErrorAt(source, line, "message text before the first message number");
        return false;
      }
      text.remove_prefix(1);
      // Only one space after the bar is dropped: "|   Yes" keeps two leading spaces, which lets a
      // source indent its text.
      if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      std::string cp437;
      // Converted before the length check, because the limit counts code page 437 characters: an
      // accented letter is two bytes in UTF-8 but one here.
      if (!ToCp437(text, cp437)) {
        error = ErrorAt(source, line, "a character of this line has no place in code page 437");
        return false;
      }
      if (current->lines == 3) {
        error = ErrorAt(source, line, "a message has at most three lines");
        return false;
      }
      if (cp437.size() > kMessageLineLength) {
        error = ErrorAt(source, line,
                        "the line is " + std::to_string(cp437.size()) + " characters long; a message line holds 50");
        return false;
      }
      current->record.Lines[static_cast<std::size_t>(current->lines++)] = cp437;
      continue;
    }
    if (!Tokenize(source, line, text, tokens, error)) return false;
    int number = 0;
    if (tokens[0].quoted || !ParseNumber(tokens[0].text, 1, kHighestMessage, number)) {
      error = ErrorAt(source, line, "expected a message number from 1 to 999, or a text line starting with |");
      return false;
    }
    if (line.path != last_path) last = 0, last_path = line.path;  // numbers ascend within each file
    if (messages.count(number) != 0) {
      error = ErrorAt(source, line, "message " + std::to_string(number) + " is defined twice");
      return false;
    }
    if (number <= last) {
      error = ErrorAt(source, line, "message " + std::to_string(number) + " follows message " + std::to_string(last) +
                                        ": the numbers must ascend");
      return false;
    }
    int answer = 0;
    if (tokens.size() < 2 || tokens[1].quoted || !ParseAnswerSet(tokens[1].text, answer)) {
      error = ErrorAt(source, line, "expected the answer after the number: none, return, yesno or a set 0 to 13");
      return false;
    }
    Pending pending;
    pending.record.AnswerSet = static_cast<std::uint8_t>(answer);
    pending.where = &line;
    if (tokens.size() >= 3) {
      if (!tokens[2].quoted || tokens[2].text.size() > kHelpNameUsed) {
        error = ErrorAt(source, line, "the help name is a quoted text of at most 16 characters");
        return false;
      }
      pending.record.HelpName = tokens[2].text;
    }
    if (tokens.size() > 3) {
      error = ErrorAt(source, line, "unexpected \"" + tokens[3].text + "\" after the help name");
      return false;
    }
    last = number;
    current = &(messages[number] = pending);
  }
  for (const auto& [number, pending] : messages) {
    // Counts lines, not characters, so a bare | is enough to give a message a blank text.
    if (pending.lines == 0) {
      error = ErrorAt(source, *pending.where, "message " + std::to_string(number) + " has no text line");
      return false;
    }
  }

  last = messages.empty() ? 0 : messages.rbegin()->first;
  // With messages 1 and 4 only, four records are made, and 2 and 3 come from UnusedMessage.
  out.assign(static_cast<std::size_t>(last) * kMessageRecordSize, 0);
  for (int n = 1; n <= last; ++n) {
    const auto found = messages.find(n);
    const MessageRecord record = found != messages.end() ? found->second.record : UnusedMessage();
    EncodeMessageRecord(record, Bytes(out).subspan(static_cast<std::size_t>(n - 1) * kMessageRecordSize,
                                                   kMessageRecordSize));
  }
  return true;
}
