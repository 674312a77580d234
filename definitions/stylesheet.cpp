// The style-sheet tag picker.
#include "definitions/stylesheet.h"

#include <cctype>

#include "common/listdata/recordentry.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/picklist.h"
#include "common/screen/registry.h"
#include "common/screen/strings.h"
#include "platform/dos.h"

namespace definitions {

namespace {

constexpr int kPathMessage = kMessage144;
constexpr int kStyleSheetMessage = kMessage145;
constexpr int kStyleSheetPromptWidth = 50;
constexpr int kAnyCharacterClass = 1;

// The name at the start of a record: up to its null, at most 13 characters.
std::string TagNameAt(std::string_view bytes, std::size_t at) {
  // substr throws when `at` lies past the end, so the caller must pass the start of a record
  // within the bytes.
  const std::string_view field = bytes.substr(at, kTagNameBytes);
  // Without a null, find gives npos and the minimum cuts the name at 13 characters. A field of
  // "Head", null and leftovers gives "Head".
  std::string name(field.substr(0, std::min(field.find('\0'), kTagNameLength)));
  return name;
}

// The prefix is matched as written, but the second name is compared in capitals, so "Body text" is
// held back too.
bool IsOfferedTag(const std::string& name) {
  return !name.starts_with("Z_") && UpperCase(name) != "BODY TEXT";
}

}  // namespace

void InitStyleSheets() { StyleSheets = StyleSheetState{}; }

// One record needs 438 + 222 = 660 bytes of file. The filter runs before the count, so tags that
// are not offered use up none of the 512 places.
std::vector<std::string> StyleSheetTagNames(std::string_view bytes) {
  std::vector<std::string> tags;
  // A record cut short by the end of the file counts as empty: the list ends.
  for (std::size_t at = kFirstTagRecord; at + kTagRecordSize <= bytes.size(); at += kTagRecordSize) {
    std::string name = TagNameAt(bytes, at);
    if (name.empty()) break;
    if (!IsOfferedTag(name)) continue;
    // Further tags of a larger style sheet than the list holds are left out.
    if (static_cast<int>(tags.size()) == kMostStyleTags) break;
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    tags.push_back(name);
  }
  // Sorted after the first letters were raised, so the order fits the names as they are offered.
  SortNameArray(tags, static_cast<int>(tags.size()));
  return tags;
}

bool ReadStyleSheetTags(std::string_view path) {
  // Cleared before the read, so a failure leaves no tags of an earlier style sheet.
  StyleSheets.Tags.clear();
  std::string bytes;
  if (ReadWholeDosFile(path, bytes) != kDosOk) {
    ShowMessage(kStyleSheetMessage, "File Not Found");
    return false;
  }
  if (bytes.empty() || static_cast<unsigned char>(bytes[0]) != kStyleSheetFormat) {
    ShowMessage(kStyleSheetMessage, "Unrecognized Format");
    return false;
  }
  StyleSheets.Tags = StyleSheetTagNames(bytes);
  return !StyleSheets.Tags.empty();
}

void ChooseStyleSheet() {
  // A bad path or a mask without files asks again; F10, any other pick result or an attempt to
  // read ends the loop.
  for (;;) {
    std::uint8_t key = 0;
    std::string typed = PromptLine("DOS DIRECTORY", "Enter Style Sheet Name:", StyleSheets.Typed,
                                   kStyleSheetPromptWidth, kAnyCharacterClass, key);
    if (key == kKeyF10) return;
    Trim(typed);
    // Stored before the pick, so that a retry starts from the text just typed.
    StyleSheets.Typed = typed;
    ShowStatusLine("Reading & Sorting Directory - Please Wait");
    std::string path = typed;
    const int picked = PickFile(path, false);
    if (picked == kPickInvalidPath) {
      ShowMessage(kPathMessage, "INVALID PATH NAME");
      continue;
    }
    if (picked == kPickNoFiles) {
      ShowMessage(kPathMessage, "NO FILES FOUND");
      continue;
    }
    if (picked != kPickDone) return;
    if (ReadStyleSheetTags(path)) {
      StyleSheets.Loaded = true;
      StyleSheets.Path = path.substr(0, kPickPathLength);
    }
    return;
  }
}

std::string PickStyleTag() {
  // The names reach PickFromList through the shared Pick, so they must be set before the call.
  Pick.PickNames = StyleSheets.Tags;
  std::string chosen;
  if (PickFromList(chosen, StyleSheets.Path, static_cast<int>(StyleSheets.Tags.size()), false) == 0) return {};
  Trim(chosen);
  return chosen;
}

}  // namespace definitions
