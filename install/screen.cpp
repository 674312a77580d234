// The installer's own screen routines: windows over saved screen areas, the
// message box, the line editor and the key reader, straight on the video
// segment.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "install/installer.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace inst {
namespace {

// Bounds are 1-based screen columns and rows, both ends included, in the order left, top, right,
// bottom. DrawFrame puts the border one cell outside them, so the first entry, 2 to 79 by 2 to 23,
// has its frame on columns 1 and 80 and rows 1 and 24.
constexpr WindowArea kWindows[] = {{2, 2, 79, 23}, {15, 15, 65, 17}, {2, 22, 79, 23}};

// One entry holds the whole visible page, not just the part a window covers, so closing needs no
// knowledge of the frame or its size.
struct SavedWindow {
  std::vector<std::uint8_t> Screen;
  WindowArea Area;
  int CursorRow = 0, CursorColumn = 0;
};

// Current is the area that WriteAt and WriteCentred measure from. Stack holds what was there
// before each open window, the newest last.
struct ScreenState {
  WindowArea Current;
  std::vector<SavedWindow> Stack;
};
ScreenState Screen;

// Cells outside 80 by 25 are dropped, so callers may draw past the edge. A cell is two bytes,
// character then attribute: column 3 of row 2 lies at (1 * 80 + 2) * 2 = 164.
void PutCell(int column, int row, std::uint8_t c, std::uint8_t attribute) {
  if (column < 1 || column > 80 || row < 1 || row > 25) return;
  std::uint8_t* cell = VideoSegment() + ((row - 1) * 80 + (column - 1)) * 2;
  cell[0] = c;
  cell[1] = attribute;
}

void FillArea(const WindowArea& area, std::uint8_t attribute) {
  for (int row = area.Top; row <= area.Bottom; ++row) {
    for (int column = area.Left; column <= area.Right; ++column) PutCell(column, row, ' ', attribute);
  }
}

void DrawFrame(const WindowArea& a, std::string_view title, std::uint8_t attribute) {
  const int left = a.Left - 1, right = a.Right + 1, top = a.Top - 1, bottom = a.Bottom + 1;
  for (int column = left + 1; column < right; ++column) {
    PutCell(column, top, 205, attribute);
    PutCell(column, bottom, 205, attribute);
  }
  for (int row = top + 1; row < bottom; ++row) {
    PutCell(left, row, 186, attribute);
    PutCell(right, row, 186, attribute);
  }
  PutCell(left, top, 201, attribute);
  PutCell(right, top, 187, attribute);
  PutCell(left, bottom, 200, attribute);
  PutCell(right, bottom, 188, attribute);
  if (title.empty()) return;
  // The title overwrites part of the top border, so it comes after the lines. In the message
  // window the frame runs from 14 to 66, 53 wide; a 16-character title becomes 22 with its arrows
  // and starts at 14 + 26 - 11 = 29.
  std::string framed = "\xAF\xAF " + std::string(title) + " \xAE\xAE";
  const int width = right - left + 1;
  int column = left + width / 2 - static_cast<int>(framed.size()) / 2;
  for (unsigned char c : framed) PutCell(column++, top, c, attribute);
}

// Whether the key stroke ended the program's keys (headless key file out).
void WaitForKey() {
  // A false return means no more keys will come. The console is stopped before the reason goes to
  // stderr, and the process ends here with status 1, so callers never see the failure.
  if (!WaitForConsoleInput(-1)) {
    StopConsole();
    std::fprintf(stderr, "INST-QV: %s\n", ConsoleEndReason().c_str());
    std::exit(1);
  }
}

// EditLine passes characters that UpperPc has already raised. Class 8 takes only the letters A to
// P; every other class takes anything from the blank upwards, accented letters included.
bool InClass(unsigned char c, int character_class) {
  if (character_class == 8) return (c >= 'A' && c <= 'P') || (c >= 'a' && c <= 'p');
  return c >= 32;
}

unsigned char UpperPc(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  switch (c) {  // the accented letters of the PC character set
    case 0x81: return 0x9A;
    case 0x82: return 0x90;
    case 0x84: return 0x8E;
    case 0x86: return 0x8F;
    case 0x87: return 0x80;
    case 0x91: return 0x92;
    case 0x94: return 0x99;
    case 0xA4: return 0xA5;
    default: return c;
  }
}

}  // namespace

WindowArea CurrentWindowArea() { return Screen.Current; }

// The number indexes kWindows unchecked, so it must be 0 to 2. Page, area and cursor are saved
// before anything is drawn, or closing would bring back the new window itself.
void OpenInstallWindow(int number, std::string_view title, std::uint8_t attribute) {
  SavedWindow saved;
  saved.Screen.assign(VideoSegment(), VideoSegment() + kVisiblePageBytes);
  saved.Area = Screen.Current;
  GetBiosCursor(saved.CursorRow, saved.CursorColumn);
  Screen.Stack.push_back(std::move(saved));
  Screen.Current = kWindows[number];
  DrawFrame(Screen.Current, title, attribute);
  FillArea(Screen.Current, attribute);
}

// Windows close in the reverse order of opening; with none open the call does nothing. The entry
// is used by reference, so it may only be popped after the last read.
void CloseInstallWindow() {
  if (Screen.Stack.empty()) return;
  SavedWindow& saved = Screen.Stack.back();
  std::copy(saved.Screen.begin(), saved.Screen.end(), VideoSegment());
  Screen.Current = saved.Area;
  SetBiosCursor(saved.CursorRow, saved.CursorColumn);
  Screen.Stack.pop_back();
}

void ClearInstallWindow() {
  // The fill colour is taken from the attribute of the window's top left cell, so the caller need
  // not know it. Whatever colour was last written there spreads over the window.
  const std::uint8_t* first = VideoSegment() + ((Screen.Current.Top - 1) * 80 + Screen.Current.Left - 1) * 2;
  FillArea(Screen.Current, first[1]);
}

void ClearScreen(std::uint8_t attribute) {
  Screen.Current = WindowArea{};
  FillArea(Screen.Current, attribute);
}

// Saved windows are dropped without being restored, because the whole screen is cleared next; a
// later CloseInstallWindow then finds nothing to put back.
void ResetInstallScreen() {
  Screen.Stack.clear();
  ClearScreen(0x07);
  SetBiosCursor(0, 0);
  ShowCursor();
  RenderScreen();
}

// Column and row count from 1 inside the current area. Text is cut at the area's right edge, but
// the row is checked only against the screen.
void WriteAt(int column, int row, std::string_view text, std::uint8_t attribute) {
  const WindowArea& a = Screen.Current;
  int at = a.Left + column - 1;
  for (unsigned char c : text) {
    if (at > a.Right) break;
    PutCell(at++, a.Top + row - 1, c, attribute);
  }
}

void WriteCentred(int row, std::string_view text, std::uint8_t attribute) {
  const int width = Screen.Current.Right - Screen.Current.Left + 1;
  std::string shown(text);
  // Text that would leave less than two free columns is cut and ends in a plus sign. In a width of
  // 51, 60 characters become 48 plus the sign, and the column works out as 25 - 24 = 1.
  if (static_cast<int>(shown.size()) > width - 2) shown = shown.substr(0, static_cast<std::size_t>(width - 3)) + "+";
  WriteAt(std::max(1, width / 2 - static_cast<int>(shown.size()) / 2), row, shown, attribute);
}

void Tone(int /*hertz*/, int /*milliseconds*/) { ConsoleBeep(); }
// Bit 5 of the start line switches the text cursor off in the BIOS; ShowCursor puts back the usual
// two-line underline.
void HideCursor() { SetBiosCursorShape(0x2000); }
void ShowCursor() { SetBiosCursorShape(0x0607); }

void ShowInstallBanner() {
  ClearScreen(0x1E);
  DrawFrame(kWindows[0], "", 0x1E);
  FillArea({14, 4, 66, 15}, 0x30);
  FillArea({16, 5, 64, 14}, 0x00);
  // The current area is set to the box just for the two centred lines, then returned to the
  // default so that later writing is not measured from the banner.
  Screen.Current = {14, 4, 66, 15};
  WriteCentred(1, "ORVENDA", 0x3E);
  WriteCentred(2, "Version  " + std::string(kProductVersion), 0x3B);
  Screen.Current = WindowArea{};
}

// An unknown number returns with no window, sound or wait. Otherwise the call blocks until Return
// is pressed and then puts the old screen back.
void ShowInstallMessage(int number, std::string_view text) {
  struct Lines {
    int Number;
    std::string_view One, Two, Three;
  };
  static constexpr Lines kMessages[] = {
      {1, "Install File Missing From Loader Disk", "You Cannot Continue", ""},
      {5, "Invalid Drive Letter", "Valid Drives include: ", ""},
      {6, "Cannot Create Directory:", "", ""},
      {7, "Cannot Create Configuration file:", "", ""},
      {11, "Disk In Drive A", "Is Not Loader Disk", ""},
      {96, "Cannot Open File ", "It Is Possibly A Bad Directory Entry", ""},
      {97, "Cannot Unpack Archive ", "", "Installation cancelled"},
      {103, "Installation Complete", "Remove Disk From Floppy Drive", "Press RETURN"},
      {104, "", "Insert Loader Disk #", ""},
      {105, "Installation Not Complete", "Files Could Not Be Installed", "Press RETURN"},
  };
  const Lines* found = nullptr;
  for (const Lines& m : kMessages) {
    if (m.Number == number) found = &m;
  }
  if (found == nullptr) return;
  std::array<std::string, 3> lines{std::string(found->One), std::string(found->Two), std::string(found->Three)};
  switch (number) {
    case 5: case 11: lines[1] += text; break;
    case 6: case 7: lines[1] = text; break;
    case 96: lines[0] += text; break;
    // The text may carry two parts divided by a line feed: the first goes behind the archive
    // caption, the rest becomes the second row. Without a line feed the second row stays empty.
    case 97: lines[0] += text.substr(0, text.find('\n'));
      lines[1] = text.find('\n') == std::string_view::npos ? "" : std::string(text.substr(text.find('\n') + 1));
      break;
    case 104: lines[1] += std::string(text) + " In Floppy Drive"; break;
    default: break;
  }
  // Numbers below 100 are errors, with a beep, the number in the title and their own colour; from
  // 100 up they are plain notices.
  const bool error = number < 100;
  const std::uint8_t attribute = error ? 0x4F : 0x20;
  if (error) Tone(600, 300);
  OpenInstallWindow(1, error ? "Message Number:" + std::to_string(number) : "", attribute);
  int last = 0;
  for (int row = 1; row <= 3; ++row) {
    if (lines[static_cast<std::size_t>(row - 1)].empty()) continue;
    WriteCentred(row, lines[static_cast<std::size_t>(row - 1)].substr(0, 50), attribute);
    last = row;
  }
  // The prompt goes on the third row only when the message left it free, as those ending in "Press
  // RETURN" already ask for the key.
  if (last != 3) WriteCentred(3, "Press \x11\xC4\xD9 To Continue", attribute);
  for (;;) {
    MappedKey key = WaitKeyMapped();
    if (key.Code == 13 && !key.Extended) break;
  }
  CloseInstallWindow();
}

MappedKey ReadKeyMapped() {
  KeyStroke stroke;
  if (!ReadKeyStroke(stroke)) return {};
  // A character of 0 or 0xE0 announces an extended key, whose identity is in the scan code;
  // Extended keeps such codes apart from characters of equal value.
  if (stroke.ascii == 0 || stroke.ascii == 0xE0) return {stroke.scan, true};
  struct Mapping {
    std::uint8_t Typed, Becomes;
  };
  static constexpr Mapping kMapped[] = {{1, 0x47},  {3, 0x51},  {4, 0x4D},  {5, 0x48},  {6, 0x4F},  {7, 0x53},
                                        {9, 0x50},  {18, 0x49}, {19, 0x4B}, {21, 0x44}, {22, 0x52}, {24, 0x50},
                                        {25, 255},  {27, 0x44}, {254, 0x44}};
  // Control characters are turned into extended codes so that EditLine handles one set: typed 19
  // becomes 0x4B, its step to the left. Return and backspace, 13 and 8, are not in the table and
  // pass as typed.
  for (const Mapping& m : kMapped) {
    if (m.Typed == stroke.ascii) return {m.Becomes, true};
  }
  return {stroke.ascii, false};
}

MappedKey WaitKeyMapped() {
  for (;;) {
    MappedKey key = ReadKeyMapped();
    // An empty result means no key was ready. The buffer is looked at before waiting, so a key
    // typed ahead is taken at once.
    if (key.Code != 0 || key.Extended) return key;
    WaitForKey();
  }
}

// The text is changed in place. The result is 13 for Return or kMappedF10, and the edits stay in
// the text either way, so a caller that wants to cancel must keep its own copy.
int EditLine(int column, int row, int maximum, int character_class, std::string& text) {
  if (column == 0) {
    int r = 0, c = 0;
    GetBiosCursor(r, c);
    // The BIOS cursor counts from 0 and the area from 1: with the cursor in column 19 and the
    // area's left edge at 15, the field starts at 19 + 2 - 15 = 6.
    column = c + 2 - Screen.Current.Left;
    row = r + 2 - Screen.Current.Top;
  }
  if (static_cast<int>(text.size()) > maximum) text.resize(static_cast<std::size_t>(maximum));
  int cursor = 0;
  bool insert = false;
  for (;;) {
    std::string shown = text;
    // Padding with blanks to the full width wipes characters that were deleted since the last
    // pass.
    shown.resize(static_cast<std::size_t>(maximum), ' ');
    WriteAt(column, row, shown, 0x30);
    // After the last position is filled the cursor index equals the maximum; it is shown on the
    // last cell instead of outside the field.
    SetBiosCursor(Screen.Current.Top + row - 2, Screen.Current.Left + column - 2 + std::min(cursor, maximum - 1));
    SetBiosCursorShape(insert ? 0x0607 : 0x0007);
    MappedKey key = WaitKeyMapped();
    const int length = static_cast<int>(text.size());
    if (key.Extended && key.Code == kMappedF10) {
      // For text of blanks only, find_last_not_of gives npos, and adding one wraps to 0, so the
      // whole string is erased.
      text.erase(text.find_last_not_of(' ') + 1);
      return kMappedF10;
    }
    if (key.Extended) {
      switch (key.Code) {
        case 0x4B: if (cursor > 0) --cursor; break;
        case 0x4D: if (cursor < length && cursor < maximum) ++cursor; break;
        case 0x47: case 0x73: cursor = 0; break;
        case 0x4F: case 0x74: cursor = std::min(length, maximum); break;
        case 0x52: insert = !insert; break;
        case 0x53: if (cursor < length) text.erase(static_cast<std::size_t>(cursor), 1); break;
        case 255: text.clear(); cursor = 0; break;
        default: Tone(600, 300);
      }
      continue;
    }
    if (key.Code == 13) break;
    if (key.Code == 8) {
      if (cursor > 0) text.erase(static_cast<std::size_t>(--cursor), 1);
      continue;
    }
    unsigned char c = UpperPc(key.Code);
    if (!InClass(c, character_class) || cursor >= maximum) {
      Tone(600, 300);
      continue;
    }
    // Inserting into a full field pushes its last character out. A field of one character is
    // overtyped even in insert mode.
    if (insert && maximum > 1 && cursor < length) {
      text.insert(static_cast<std::size_t>(cursor), 1, static_cast<char>(c));
      if (static_cast<int>(text.size()) > maximum) text.resize(static_cast<std::size_t>(maximum));
    } else if (cursor < length) {
      text[static_cast<std::size_t>(cursor)] = static_cast<char>(c);
    } else {
      text += static_cast<char>(c);
    }
    ++cursor;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return 13;
}

}  // namespace inst
