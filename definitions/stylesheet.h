// The style-sheet tag picker: the paragraph tags of a desktop-publishing
// style sheet, read once per program run, offered in a pick list so that
// the operator puts a tag at the start of a chapter line ("@" + tag + " =
// ") instead of typing it (F7 in the definition editor).
//
// A style sheet is a file of bytes whose first byte is 100; its tag
// records of 222 bytes start at byte 438, each with the tag name as a
// null-terminated text at its start (14 bytes, 13 characters taken). The
// generated tags ("Z_...") and "Body Text" are not offered.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace definitions {

inline constexpr std::string_view kDefaultStyleSheet = "C:\\TYPESET\\*.STY";
inline constexpr int kStyleSheetFormat = 100;
inline constexpr std::size_t kFirstTagRecord = 438;
inline constexpr std::size_t kTagRecordSize = 222;
inline constexpr std::size_t kTagNameBytes = 14;
inline constexpr std::size_t kTagNameLength = 13;
inline constexpr int kMostStyleTags = 512;

// The unit's state between calls.
struct StyleSheetState {
  std::vector<std::string> Tags;  // sorted, at most 512
  std::string Path;               // the style sheet's path, the pick list's title
  std::string Typed{kDefaultStyleSheet};  // the prompt's default
  bool Loaded = false;
};
inline StyleSheetState StyleSheets;

// Unit start: no style sheet loaded.
void InitStyleSheets();
// Asks for the style sheet, lets the operator pick the file and reads it.
void ChooseStyleSheet();
// The tags of the file (messages 145 for a file that cannot be opened or
// is not a style sheet); true when at least one tag was read.
[[nodiscard]] bool ReadStyleSheetTags(std::string_view path);
// The tags from the bytes of a style sheet (the first byte already checked).
[[nodiscard]] std::vector<std::string> StyleSheetTagNames(std::string_view bytes);
// The chosen tag, empty when the pick was cancelled.
[[nodiscard]] std::string PickStyleTag();

}  // namespace definitions
