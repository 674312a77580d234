// The launcher's own messages, shown inside the suite's screen the way the
// programs show theirs: a red box over whatever the last program left.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/launcher.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace {

constexpr int kColumns = 80;
constexpr int kLeft = 10;  // 1-based columns and rows of the frame
constexpr int kRight = 70;
constexpr int kTop = 10;
constexpr int kBottom = 14;
constexpr std::uint8_t kFrameAttribute = 0x40;  // black on red
constexpr std::uint8_t kTextAttribute = 0x4F;   // bright white on red
constexpr std::string_view kTitle = " Orvenda ";
constexpr std::string_view kPressAnyKey = "Press Any Key To Continue";

// CP437 double-line frame characters.
constexpr char kTopLeft = '\xC9', kTopRight = '\xBB', kBottomLeft = '\xC8', kBottomRight = '\xBC';
constexpr char kHorizontal = '\xCD', kVertical = '\xBA';

void PutCell(int column, int row, char c, std::uint8_t attribute) {
  std::uint8_t* cell = VideoSegment() + ((row - 1) * kColumns + (column - 1)) * 2;
  cell[0] = static_cast<std::uint8_t>(c);
  cell[1] = attribute;
}

void PutText(int column, int row, std::string_view text, std::uint8_t attribute) {
  for (std::size_t i = 0; i < text.size() && column + static_cast<int>(i) <= kColumns; ++i) {
    PutCell(column + static_cast<int>(i), row, text[i], attribute);
  }
}

// One line centred inside the frame, cut to fit.
void PutCentred(int row, std::string_view text) {
  constexpr int kInner = kRight - kLeft - 1;
  text = text.substr(0, kInner - 2);
  PutText(kLeft + 1 + (kInner - static_cast<int>(text.size())) / 2, row, text, kTextAttribute);
}

void DrawBox(std::string_view line, bool waits) {
  for (int row = kTop; row <= kBottom; ++row) {
    const bool edge = row == kTop || row == kBottom;
    for (int column = kLeft; column <= kRight; ++column) {
      char c = ' ';
      std::uint8_t attribute = kTextAttribute;
      if (column == kLeft || column == kRight) {
        c = row == kTop ? (column == kLeft ? kTopLeft : kTopRight)
            : row == kBottom ? (column == kLeft ? kBottomLeft : kBottomRight)
                             : kVertical;
        attribute = kFrameAttribute;
      } else if (edge) {
        c = kHorizontal;
        attribute = kFrameAttribute;
      }
      PutCell(column, row, c, attribute);
    }
  }
  PutText(kLeft + (kRight - kLeft + 1 - static_cast<int>(kTitle.size())) / 2, kTop, kTitle, kFrameAttribute);
  PutCentred(kTop + 2, line);
  if (waits) PutCentred(kTop + 3, kPressAnyKey);
}

// Draws the segment on the terminal and waits for a key; the terminal is
// given back before the next program takes it.
void WaitForKeyOnTerminal() {
  StartConsole();
  SetBiosCursorShape(0x2000);  // hidden
  RenderScreen();
  KeyStroke key;
  while (WaitForConsoleInput(-1)) {
    if (ReadKeyStroke(key)) break;
  }
  FlushKeyboardBuffer();
  StopConsole();
}

}  // namespace

bool RunIsHeadless() {
  const char* headless = std::getenv("ORVENDA_HEADLESS");
  const char* keys = std::getenv("ORVENDA_KEYS");
  // With a key file the keys are the programs'; the launcher takes none.
  return (headless != nullptr && std::strcmp(headless, "1") == 0) || (keys != nullptr && *keys != '\0') ||
         !isatty(STDIN_FILENO) || !isatty(STDERR_FILENO);
}

void ShowLauncherMessage(std::string_view line) {
  const bool headless = RunIsHeadless();
  DrawBox(line, !headless);
  if (!isatty(STDERR_FILENO)) SayLine(line);
  if (!headless) WaitForKeyOnTerminal();
}
