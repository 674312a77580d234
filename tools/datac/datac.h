// The data compiler's shared pieces: reading a source file into its
// meaningful lines, cutting a line into words and quoted texts, turning
// UTF-8 into CP437, and reporting "file:line: what" for a malformed source.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SourceLine {
  int number = 0;     // 1-based line number in the file
  std::string text;   // as written (UTF-8), without the line end
  std::string path;   // the file the line comes from (a source may join several)
};

// A source with its comment lines (first non-blank character "#") and blank
// lines left out.
struct SourceFile {
  std::string path;
  std::vector<SourceLine> lines;
};

struct Token {
  std::string text;     // CP437 for quoted texts, as written otherwise
  bool quoted = false;
};

// The error text of a compile step: "path:line: what".
[[nodiscard]] std::string ErrorAt(const SourceFile& source, const SourceLine& line, std::string_view what);

[[nodiscard]] bool ReadSource(const std::string& path, SourceFile& source, std::string& error);
// Adds the lines of a further file to a source, so each program's own
// messages, bars and screens can stand in a file of their own. Numbers ascend
// within each file and may not repeat across files.
[[nodiscard]] bool AppendSource(const std::string& path, SourceFile& source, std::string& error);
// Words are separated by blanks or tabs; "..." is one quoted text (a doubled
// "" stands for one quotation mark) and is turned into CP437.
[[nodiscard]] bool Tokenize(const SourceFile& source, const SourceLine& line, std::string_view text,
                            std::vector<Token>& tokens, std::string& error);
// UTF-8 to CP437; false when a character has no place in CP437 or the bytes
// are not UTF-8.
[[nodiscard]] bool ToCp437(std::string_view utf8, std::string& cp437);
// A whole number from lo to hi.
[[nodiscard]] bool ParseNumber(std::string_view text, int lo, int hi, int& value);
// "F/B": two colours 0 to 15.
[[nodiscard]] bool ParseColors(std::string_view text, int& foreground, int& background);
// Trailing blanks and tabs removed.
[[nodiscard]] std::string_view TrimTrailing(std::string_view text);

// The compilers: each turns a source into the bytes of its file(s).
[[nodiscard]] bool CompileMessages(const SourceFile& source, std::vector<std::uint8_t>& out, std::string& error);
[[nodiscard]] bool CompileKeyBars(const SourceFile& source, std::vector<std::uint8_t>& out, std::string& error);
[[nodiscard]] bool CompileMasks(const SourceFile& source, std::vector<std::uint8_t>& out, std::string& error);
[[nodiscard]] bool CompileHelp(const SourceFile& source, std::vector<std::uint8_t>& out, std::string& error);
[[nodiscard]] bool CompileScreens(const SourceFile& source, std::vector<std::uint8_t>& headers,
                                  std::vector<std::uint8_t>& fields, std::string& error);
