// Windows, the window stack and the console text window.
#include "common/screen/windows.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/screen/keys.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"

namespace {

// Styles below this number index kFrames directly; this value and anything above it means a window
// without a frame.
constexpr int kNoFrameStyle = 5;
// A window whose inner area reaches row 23 or lower has no bottom edge,
// which keeps rows 24 and 25 free for the edit indicators and the key bar.
constexpr int kLowestBottomEdgeRow = 22;

struct FrameChars {
  char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

constexpr FrameChars kFrames[] = {
    {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'},  // 0 single
    {'\xD6', '\xB7', '\xD3', '\xBD', '\xC4', '\xBA'},  // 1 double sides
    {'\xD5', '\xB8', '\xD4', '\xBE', '\xCD', '\xB3'},  // 2 double top and bottom
    {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'},  // 3 double
    {' ', ' ', ' ', ' ', ' ', ' '},                    // 4 blank
};
// Ties the table to the bound tested before indexing: a sixth style must move kNoFrameStyle too,
// or the build stops here.
static_assert(std::size(kFrames) == kNoFrameStyle);

// Inclusive corners become a start cell plus a size. Columns 78 to 84 give column 78 and width 3.
// A rectangle wholly off the page gets width and height 0 together, so callers need to test only
// the width.
WindowCells ClipToPage(int left, int top, int right, int bottom) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, kScreenColumns);
  bottom = std::min(bottom, kScreenRows);
  if (right < left || bottom < top) return {left, top, 0, 0};
  return {left, top, right - left + 1, bottom - top + 1};
}

// Clipping comes first because SetScreenAttr addresses cells linearly: a strip running past column
// 80 would otherwise recolour the start of the next row.
void ColorClipped(int left, int top, int right, int bottom, std::uint8_t attribute) {
  const WindowCells r = ClipToPage(left, top, right, bottom);
  if (r.width > 0) SetScreenAttr(r.column, r.row, r.width, r.height, attribute & 0x0F, attribute >> 4);
}

// Doubles as a distance in cells from the inner area to the outer edge. The blank style 4 still
// counts as a frame and occupies its cells.
int Border(const DefinitionHeaderFields& w) { return w.FrameStyle < kNoFrameStyle ? 1 : 0; }

// The cells a window covers: its inner area, the frame around it and the
// shadow to the right and below. Without a frame the shadow's outer column
// lies one further out than frame and shadow together would reach, so it is
// counted in explicitly: every cell the shadow colours comes back on close.
WindowCells CoveredCells(const DefinitionHeaderFields& w) {
  const int b = Border(w);
  int right = w.Right + b;
  int bottom = w.Bottom + b;
  if (w.Shadow != 0) {
    // Must reach at least as far as DrawShadow paints, which is column Right + 3 and row Bottom +
    // 2. With Right = 20 and no frame, frame plus shadow would give 22, so the second operand
    // raises it to 23; with a frame both operands give 23.
    right = std::max(right + 2, w.Right + 3);
    bottom = std::max(bottom + 2, w.Bottom + 2);
  }
  return ClipToPage(w.Left - b, w.Top - b, right, bottom);
}

// Recolours two strips that do not overlap: the row below the box up to column Right + 1, then the
// two columns beyond it, which include the corner. Any change of reach here must be matched in
// CoveredCells, or shaded cells stay behind after CloseWindow.
void DrawShadow(const DefinitionHeaderFields& w) {
  constexpr std::uint8_t kShadowAttribute = 0x01;  // blue on black, characters stay
  ColorClipped(w.Left, w.Bottom + 2, w.Right + 1, w.Bottom + 2, kShadowAttribute);
  ColorClipped(w.Right + 2, w.Top, w.Right + 3, w.Bottom + 2, kShadowAttribute);
}

// Alters the text colours only; the frame colours stay as defined. OpenWindow passes its own copy,
// so the caller's record keeps its colours.
void ApplyMonochrome(DefinitionHeaderFields& w) {
  if (!Keyboard.MonochromeMode) return;
  if (w.TextBackground == 7) {
    w.TextColor = 0;
  } else {
    w.TextColor = 7;
    w.TextBackground = 0;
  }
}

int InnerWidth(const DefinitionHeaderFields& w) { return w.Right - w.Left + 1; }

}  // namespace

// WriteStringAt lets a run continue on the next row, so both ends are cut here first. "ABC" at
// column 0 loses its first character and puts "BC" at column 1; at column 79 only "AB" is written.
void WriteOnPage(int column, int row, int foreground, int background, std::string_view text) {
  if (row < 1 || row > kScreenRows) return;
  if (column < 1) {
    const std::size_t skip = static_cast<std::size_t>(1 - column);
    if (skip >= text.size()) return;
    text.remove_prefix(skip);
    column = 1;
  }
  if (column > kScreenColumns) return;
  text = text.substr(0, static_cast<std::size_t>(kScreenColumns - column + 1));
  WriteStringAt(column, row, foreground, background, text);
}

SavedScreenRow SaveScreenRow(int row) {
  SavedScreenRow cells{};
  SaveScreenCells(1, row, kScreenColumns, cells);
  return cells;
}

void RestoreScreenRow(int row, const SavedScreenRow& cells) { RestoreScreenCells(1, row, kScreenColumns, cells); }

void ShowContextHelp() {
  if (Windows.ShowHelpHook != nullptr) Windows.ShowHelpHook();
}

int OpenWindowCount() { return static_cast<int>(Windows.Stack.size()); }

// The marks add four characters before the cut, so a title of 57 to 60 characters loses some or
// all of its closing blank and mark.
std::string FramedTitle(std::string_view title) {
  std::string framed;
  if (!title.empty() && title.front() == '\xAF') {
    framed = std::string(title);
  } else {
    framed = "\xAF ";
    framed += title;
    framed += " \xAE";
  }
  if (framed.size() > kTitleLength) framed.resize(kTitleLength);
  return framed;
}

void DefineWindow(DefinitionHeaderFields& record, std::string_view title, int left, int right, int top, int bottom,
                  int frame_style, int frame_color, int frame_background, int text_color, int text_background,
                  bool shadow, std::string_view help_name) {
  record = ZeroDefinitionHeader();
  record.Title = std::string(title.substr(0, kTitleLength));
  // Corners, style and colours are narrowed to one byte, so a value outside 0 to 255 wraps: -1 is
  // stored as 255.
  record.Left = static_cast<std::uint8_t>(left);
  record.Right = static_cast<std::uint8_t>(right);
  record.Top = static_cast<std::uint8_t>(top);
  record.Bottom = static_cast<std::uint8_t>(bottom);
  record.FrameStyle = static_cast<std::uint8_t>(frame_style);
  record.FrameColor = static_cast<std::uint8_t>(frame_color);
  record.FrameBackground = static_cast<std::uint8_t>(frame_background);
  record.TextColor = static_cast<std::uint8_t>(text_color);
  record.TextBackground = static_cast<std::uint8_t>(text_background);
  record.Shadow = shadow ? 1 : 0;
  record.HelpName = UpperCase(help_name.substr(0, kHelpNameUsed));
}

void DefineWindow(DefinitionHeader& record, std::string_view title, int left, int right, int top, int bottom,
                  int frame_style, int frame_color, int frame_background, int text_color, int text_background,
                  bool shadow, std::string_view help_name) {
  record.FieldRing.Clear();
  // The cast selects the overload for the plain fields; without it the call would resolve to this
  // same function and recurse without end.
  DefineWindow(static_cast<DefinitionHeaderFields&>(record), title, left, right, top, bottom, frame_style, frame_color,
               frame_background, text_color, text_background, shadow, help_name);
}

void OpenWindow(const DefinitionHeaderFields& record, bool clear) {
  // Works on a copy so that the monochrome change does not reach the caller, and so that the
  // record stays intact if it is Windows.CurrentWindow itself, which is overwritten below.
  DefinitionHeaderFields copy = record;
  if (copy.HelpName != kHelpWindowName) {
    Windows.SavedHelpTopicName = Windows.HelpTopicName;
    Windows.HelpTopicName = copy.HelpName.substr(0, kHelpNameUsed);
    // A window without a help name puts the topic just saved straight back, so the topic of the
    // window below stays in force.
    if (copy.HelpName.empty()) {
      Windows.HelpTopicName = Windows.SavedHelpTopicName;
      Windows.LastShownHelpTopic = 0;
    }
  }
  ApplyMonochrome(copy);

  OpenWindowEntry entry;
  // Everything CloseWindow puts back is gathered before the first cell is drawn: drawing
  // overwrites the covered cells, and clearing moves the cursor.
  entry.previous = Windows.CurrentWindow;
  entry.cursor_column = WhereX();
  entry.cursor_row = WhereY();
  entry.record = copy;
  entry.saved = CoveredCells(copy);
  entry.cells.resize(static_cast<std::size_t>(entry.saved.width * entry.saved.height * 2));
  if (entry.saved.width > 0) {
    SaveScreenRect(entry.saved.column, entry.saved.row, entry.saved.width, entry.saved.height, entry.cells);
  }
  Windows.Stack.push_back(std::move(entry));
  Windows.CurrentWindow = copy;

  DrawWindowFrame(copy, clear);
  if (copy.Shadow != 0) DrawShadow(copy);
  // Needed even after a clearing draw: DrawWindowFrame sets the text window only when `clear` is
  // set, and does not set the metrics.
  ActivateWindowArea(copy);
}

// The stack alone decides which window closes; `record` is consulted only for its help name.
// Closing out of order would therefore restore the wrong cells. With no window open it does
// nothing.
void CloseWindow(const DefinitionHeaderFields& record) {
  if (Windows.Stack.empty()) return;
  // The entry is moved out before the pop, which destroys the stack's element, because its cells
  // and previous window are still needed below.
  OpenWindowEntry entry = std::move(Windows.Stack.back());
  Windows.Stack.pop_back();
  if (record.HelpName != kHelpWindowName) Windows.HelpTopicName = Windows.SavedHelpTopicName;
  if (entry.saved.width > 0) {
    RestoreScreenRect(entry.saved.column, entry.saved.row, entry.saved.width, entry.saved.height, entry.cells);
  }
  Windows.CurrentWindow = entry.previous;
  ActivateWindowArea(Windows.CurrentWindow);
  GotoXY(entry.cursor_column, entry.cursor_row);
  // ActivateWindowArea leaves the console colours alone, so they are taken from the record
  // separately.
  Windows.ConsoleTextColor = Windows.CurrentWindow.TextColor;
  Windows.ConsoleTextBackground = Windows.CurrentWindow.TextBackground;
}

void DrawWindowFrame(const DefinitionHeaderFields& record, bool clear) {
  if (record.FrameStyle < kNoFrameStyle) {
    const FrameChars& f = kFrames[record.FrameStyle];
    const int width = std::max(InnerWidth(record), 0);
    std::string line(static_cast<std::size_t>(width), f.horizontal);
    const int fg = record.FrameColor;
    const int bg = record.FrameBackground;
    // Drawn while `line` still holds plain horizontals, before the title is laid into it. A window
    // with Bottom 22 gets its edge on row 23; with Bottom 23 it gets none.
    if (record.Bottom <= kLowestBottomEdgeRow) {
      WriteOnPage(record.Left - 1, record.Bottom + 1, fg, bg, f.bottom_left + line + f.bottom_right);
    }
    if (!record.Title.empty()) {
      const std::string title = FramedTitle(record.Title);
      const int length = static_cast<int>(title.size());
      // With an inner width of 20, the title "Menu" is framed to 8 characters and starts at 10 - 4
      // = 6, leaving 6 horizontals on each side. A title wider than the line starts at 0 and is
      // cut at the width, so the corners survive.
      const int at = std::max(width / 2 - length / 2, 0);  // 0-based start in the line
      for (int i = 0; i < length && at + i < width; ++i) line[static_cast<std::size_t>(at + i)] = title[static_cast<std::size_t>(i)];
    }
    WriteOnPage(record.Left - 1, record.Top - 1, fg, bg, f.top_left + line + f.top_right);
    for (int row = record.Top; row <= record.Bottom; ++row) {
      WriteOnPage(record.Left - 1, row, fg, bg, std::string(1, f.vertical));
      WriteOnPage(record.Right + 1, row, fg, bg, std::string(1, f.vertical));
    }
  }
  Windows.ConsoleTextColor = record.TextColor;
  Windows.ConsoleTextBackground = record.TextBackground;
  // Comes after the colours are set, because ClearTextWindow blanks with the console colours.
  if (clear) {
    SetTextWindow(record.Left, record.Top, record.Right, record.Bottom);
    ClearTextWindow();
  }
}

// The entry stays on the stack and its cells are not restored, so a later CloseWindow is still
// needed to remove the box. The cursor stays where it is.
void ReturnToWindowBelow() {
  if (Windows.Stack.empty()) return;
  Windows.CurrentWindow = Windows.Stack.back().previous;
  ActivateWindowArea(Windows.CurrentWindow);
  Windows.ConsoleTextColor = Windows.CurrentWindow.TextColor;
  Windows.ConsoleTextBackground = Windows.CurrentWindow.TextBackground;
}

// The text window is clipped to the page, but the metrics come from the record unclipped. For the
// default window they are width 78, height 22 and origin 1, 1.
void ActivateWindowArea(const DefinitionHeaderFields& record) {
  SetTextWindow(record.Left, record.Top, record.Right, record.Bottom);
  Windows.WindowWidth = InnerWidth(record);
  Windows.WindowHeight = record.Bottom - record.Top + 1;
  Windows.WindowOriginColumn = record.Left - 1;
  Windows.WindowOriginRow = record.Top - 1;
}

void WriteCenteredLine(int row, std::string_view text) {
  text = text.substr(0, kScreenColumns);
  WriteInTextWindow(1, row, CenterString(text, std::max(Windows.WindowWidth - 2, 0), ' '));
}

void SetTextWindow(int left, int top, int right, int bottom) {
  const WindowCells r = ClipToPage(left, top, right, bottom);
  Windows.TextWindow.left = r.column;
  Windows.TextWindow.top = r.row;
  // An empty rectangle still yields one cell, so right and bottom never fall below left and top.
  // GotoTextWindow relies on this, since std::clamp requires ordered bounds, and so does the width
  // in ClearTextWindow.
  Windows.TextWindow.right = r.column + std::max(r.width, 1) - 1;
  Windows.TextWindow.bottom = r.row + std::max(r.height, 1) - 1;
}

void ClearTextWindow() {
  const int width = Windows.TextWindow.right - Windows.TextWindow.left + 1;
  const std::string blanks(static_cast<std::size_t>(width), ' ');
  for (int row = Windows.TextWindow.top; row <= Windows.TextWindow.bottom; ++row) {
    WriteStringAt(Windows.TextWindow.left, row, Windows.ConsoleTextColor, Windows.ConsoleTextBackground, blanks);
  }
  GotoXY(Windows.TextWindow.left, Windows.TextWindow.top);
}

// In a window spanning columns 10 to 20, column 5 is screen column 14 and leaves room for 7
// characters. The cursor ends after the text but stops at the right edge, here 20 instead of 21. A
// position outside the window leaves the cursor unmoved; an empty text still moves it.
void WriteInTextWindow(int column, int row, std::string_view text) {
  const int screen_row = Windows.TextWindow.top + row - 1;
  if (row < 1 || screen_row > Windows.TextWindow.bottom || column < 1) return;
  const int screen_column = Windows.TextWindow.left + column - 1;
  if (screen_column > Windows.TextWindow.right) return;
  text = text.substr(0, static_cast<std::size_t>(Windows.TextWindow.right - screen_column + 1));
  WriteStringAt(screen_column, screen_row, Windows.ConsoleTextColor, Windows.ConsoleTextBackground, text);
  GotoXY(std::min(screen_column + static_cast<int>(text.size()), Windows.TextWindow.right), screen_row);
}

// Positions outside the window are pulled to the nearest edge, where WriteInTextWindow ignores
// them: in columns 10 to 20, column 0 lands on 10 and column 15 on 20.
void GotoTextWindow(int column, int row) {
  GotoXY(std::clamp(Windows.TextWindow.left + column - 1, Windows.TextWindow.left, Windows.TextWindow.right),
         std::clamp(Windows.TextWindow.top + row - 1, Windows.TextWindow.top, Windows.TextWindow.bottom));
}

void ResetWindows() {
  // Also drops ShowHelpHook and the help topics, so the hook must be installed again afterwards;
  // InitWindows alone keeps them.
  Windows = WindowsState{};
  InitWindows();
}

// Only sets up state: nothing is drawn and the console colours keep their values. The default
// window is not pushed on the stack, so it cannot be closed, and the first window opened records
// it as its previous one.
void InitWindows() {
  Windows.Stack.clear();
  DefineWindow(Windows.DefaultWindow, "", 2, 79, 2, 23, 3, 7, 1, 14, 0, false, "");
  Windows.CurrentWindow = Windows.DefaultWindow;
  ActivateWindowArea(Windows.CurrentWindow);
}
