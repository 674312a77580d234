/*
 * Loads, edits and saves the coding product's eleven run parameters, which live both in the shared
 * Coding object and in a small text file. InitCodingParameters puts the defaults into Coding;
 * EditCodingParameters reads the file over them, takes changes from the form or from a script's
 * arguments, and writes the result back. Reading and writing agree only by line position, so
 * CodingParameterLines and the switch in ReadCodingParameters must change together. The form and
 * the script use another order than the file, with flag E ahead of flag D.
 */
#include "main/codingproduct.h"

#include <vector>

#include "common/listdata/batch.h"
#include "common/listdata/recordentry.h"
#include "common/screen/definitions.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/windows.h"
#include "platform/dos.h"

namespace ovmain {

namespace {

constexpr int kCodingScreen = 39;
constexpr int kCodingKeyBar = 52;
constexpr int kMessageFileError = 144;
constexpr int kAnyCharacter = 1;
constexpr int kLineCount = 11;
// Shorter than kCodingTextLength: a script's text is cut at 20 characters, one typed on the form
// or read from the file at 30.
constexpr std::size_t kCodingScriptTextLength = 20;

// The items of screen 39 that hold each parameter.
constexpr int kOptionItem = 2;
constexpr int kFlagAItem = 4;
constexpr int kFlagBItem = 6;
constexpr int kFlagCItem = 8;
constexpr int kFlagEItem = 10;
constexpr int kFlagDItem = 12;
constexpr int kFlagFItem = 14;
constexpr std::array<int, 4> kTextItems = {17, 19, 21, 23};

// Splits at line feeds and drops one carriage return before each. Empty lines are kept, since a
// parameter is known by its line number; a final line end adds no extra line. "N\r\n\r\nY" gives
// "N", "" and "Y".
std::vector<std::string> FileLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string line(bytes.substr(at, end - at));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

char FirstOf(const std::string& line, char fallback) { return line.empty() ? fallback : line[0]; }

// Flags D to F: "N" or "Y", anything else is the flag's default.
char YesNoOr(const std::string& line, char fallback) {
  // An empty line also ends as the fallback, and so does a lower-case "y", because the comparison
  // is exact.
  const char c = FirstOf(line, fallback);
  return c == 'N' || c == 'Y' ? c : fallback;
}

// The result is exactly one character, a space for an empty field, so callers may take [0] without
// a check.
std::string FieldChar(const DefinitionHeader& screen, int item) {
  const std::string text = ScreenFieldText(screen, item);
  return text.empty() ? std::string(" ") : std::string(1, UpperAscii(text[0]));
}

// A script's arguments 1 to 11, where given, replace their parameter: the
// first character of the option and the flags, up to 20 characters of a
// text.
void TakeScriptArguments(CodingParameters& p) {
  const std::pair<int, char*> flags[] = {{1, &p.Option}, {2, &p.FlagA}, {3, &p.FlagB}, {4, &p.FlagC},
                                         {5, &p.FlagE},  {6, &p.FlagD}, {7, &p.FlagF}};
  for (const auto& [argument, value] : flags) {
    const std::string text = BatchVariableText(argument);
    if (!text.empty()) *value = text[0];
  }
  for (std::size_t i = 0; i < p.Texts.size(); ++i) {
    const std::string text = BatchVariableText(8 + static_cast<int>(i));
    if (!text.empty()) p.Texts[i] = text.substr(0, kCodingScriptTextLength);
  }
}

}  // namespace

void InitCodingParameters() { Coding = CodingParameters{}; }

// An empty text still gives a line of its own; without it flags D to F would move up and be read
// back as texts.
std::string CodingParameterLines(const CodingParameters& p) {
  std::string text;
  for (char c : {p.Option, p.FlagA, p.FlagB, p.FlagC}) text += std::string(1, c) + "\r\n";
  for (const std::string& t : p.Texts) text += t.substr(0, kCodingTextLength) + "\r\n";
  for (char c : {p.FlagD, p.FlagE, p.FlagF}) text += std::string(1, c) + "\r\n";
  return text;
}

bool WriteCodingParameters(const CodingParameters& parameters) {
  return WriteWholeDosFile(kCodingParametersFile, CodingParameterLines(parameters)) == kDosOk;
}

bool ReadCodingParameters(CodingParameters& p) {
  std::string bytes;
  // A failed read is answered by writing the file from p as it stands, so p stays unchanged and
  // the result tells whether that write worked.
  if (ReadWholeDosFile(kCodingParametersFile, bytes) != kDosOk) return WriteCodingParameters(p);
  const std::vector<std::string> lines = FileLines(bytes);
  // Flags D to F fall back to these built-in defaults, while an empty line for the option or flags
  // A to C keeps the value p already had.
  const CodingParameters defaults;
  // A short file leaves the remaining parameters as they were. The limit of eleven also keeps the
  // default case below within the four texts: n runs from 4 to 7 there, giving Texts[0] to
  // Texts[3].
  for (std::size_t n = 0; n < lines.size() && n < kLineCount; ++n) {
    const std::string& line = lines[n];
    switch (n) {
      case 0: p.Option = FirstOf(line, p.Option); break;
      case 1: p.FlagA = FirstOf(line, p.FlagA); break;
      case 2: p.FlagB = FirstOf(line, p.FlagB); break;
      case 3: p.FlagC = FirstOf(line, p.FlagC); break;
      case 8: p.FlagD = YesNoOr(line, defaults.FlagD); break;
      case 9: p.FlagE = YesNoOr(line, defaults.FlagE); break;
      case 10: p.FlagF = YesNoOr(line, defaults.FlagF); break;
      default: p.Texts[n - 4] = line.substr(0, kCodingTextLength); break;
    }
  }
  return true;
}

void EditCodingParameters() {
  if (!ReadCodingParameters(Coding)) {
    ShowMessage(kMessageFileError, "Cannot Write " + std::string(kCodingParametersFile));
    return;
  }
  if (RunFlags.BatchRunActive) {
    TakeScriptArguments(Coding);
  } else {
    DefinitionHeader screen;
    (void)OpenScreenWindow(screen, -kCodingScreen);
    ShowFunctionKeyBar(kCodingKeyBar);
    // The same pairs of item and parameter are read back one by one after the edit; a change here
    // needs the same change there.
    const std::pair<int, char> flags[] = {{kOptionItem, Coding.Option}, {kFlagAItem, Coding.FlagA},
                                          {kFlagBItem, Coding.FlagB},   {kFlagCItem, Coding.FlagC},
                                          {kFlagEItem, Coding.FlagE},   {kFlagDItem, Coding.FlagD},
                                          {kFlagFItem, Coding.FlagF}};
    for (const auto& [item, value] : flags) SetScreenFieldText(screen, item, std::string(1, value), kAnyCharacter, false);
    for (std::size_t i = 0; i < kTextItems.size(); ++i) {
      SetScreenFieldText(screen, kTextItems[i], Coding.Texts[i], kAnyCharacter, false);
    }
    DrawScreenFields(screen);
    const std::uint8_t key = EditScreenFields(screen, ScreenFieldAt(screen, kOptionItem));
    // With F10 nothing is taken from the form, so Coding keeps what was read from the file.
    if (key != kKeyF10) {
      Coding.Option = FieldChar(screen, kOptionItem)[0];
      Coding.FlagA = FieldChar(screen, kFlagAItem)[0];
      Coding.FlagB = FieldChar(screen, kFlagBItem)[0];
      Coding.FlagC = FieldChar(screen, kFlagCItem)[0];
      Coding.FlagE = FieldChar(screen, kFlagEItem)[0];
      Coding.FlagD = FieldChar(screen, kFlagDItem)[0];
      Coding.FlagF = FieldChar(screen, kFlagFItem)[0];
      for (std::size_t i = 0; i < kTextItems.size(); ++i) {
        std::string text = ScreenFieldText(screen, kTextItems[i]).substr(0, kCodingTextLength);
        Trim(text);
        Coding.Texts[i] = text;
      }
    }
    // Window and fields are released before the F10 test below, so that a cancelled edit gives
    // them back too.
    CloseWindow(screen);
    FreeScreenFields(screen, 0);
    if (key == kKeyF10) return;
  }
  // Reached after an accepted form and after a script run alike, so a script's arguments are
  // stored in the file as well.
  if (!WriteCodingParameters(Coding)) ShowMessage(kMessageFileError, "Cannot Write " + std::string(kCodingParametersFile));
}

}  // namespace ovmain
