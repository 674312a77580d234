// Windows: every box on the screen (menus, messages, field screens, pick
// lists, help, progress, prompts) is a window: a rectangle with an optional
// frame of one of five styles, a centred title, an optional shadow and its
// own text colours, opened over whatever is on the screen and closed again
// so that the screen below reappears exactly. Windows nest without a fixed
// depth and close strictly in stack order; each remembers the cells it
// covers, the window that was current before it and the cursor.
//
// The window record is a definition header's values (DefinitionHeaderFields,
// definitions.h), copied as the window opens. Its inner area
// (Left..Right, Top..Bottom) is the text area; the frame lies one cell
// outside it, the shadow two columns to the right and one row below.
// Everything a window draws stays on the 80 x 25 page: cells that would fall
// outside it are left out, never wrapped onto the next row.
//
// The console: like the PC's text console, output and cursor addressing of
// the text routines work inside the current text window (the inner area of
// the current window) in the current text colours.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/definitions.h"

// F1: the help window through Windows.ShowHelpHook, nothing while none is set.
void ShowContextHelp();
// A window with this help name is the help window itself: opening and
// closing it leaves the help topic name alone.
inline constexpr std::string_view kHelpWindowName = "HELPWIN";

// Number of windows open now.
[[nodiscard]] int OpenWindowCount();

// Clears the whole record to zeros, then stores the title (cut to 60), the
// corners, style and colours, the shadow flag and the help name (cut to 16,
// upper case).
void DefineWindow(DefinitionHeaderFields& record, std::string_view title, int left, int right, int top, int bottom,
                  int frame_style, int frame_color, int frame_background, int text_color, int text_background,
                  bool shadow, std::string_view help_name);
// The same for a definition header, whose ring is released with the rest.
void DefineWindow(DefinitionHeader& record, std::string_view title, int left, int right, int top, int bottom,
                  int frame_style, int frame_color, int frame_background, int text_color, int text_background,
                  bool shadow, std::string_view help_name);
// Opens the window the record describes over the screen; `clear` blanks the
// inner area in the text colours. In monochrome colour mode the text colours
// become 0 on 7 (background 7) or 7 on 0.
void OpenWindow(const DefinitionHeaderFields& record, bool clear);
// Closes the most recently opened window (the record given to the matching
// OpenWindow): the cells it covered come back, and the window below becomes
// current again with its cursor and colours.
void CloseWindow(const DefinitionHeaderFields& record);
// Draws frame, title and sides (style 0-4), sets the text colours and, with
// `clear`, makes the inner area the text window and clears it.
void DrawWindowFrame(const DefinitionHeaderFields& record, bool clear);
// Makes the window below the newest one current again for output (its text
// window, colours and metrics) while the newest stays on the screen; a
// message that does not wait leaves its box so.
void ReturnToWindowBelow();
// Makes the inner area the text window and sets the window metrics.
void ActivateWindowArea(const DefinitionHeaderFields& record);
// Writes the text (cut to 80) centred in the current window's width minus 2,
// from column 1 of that row of the window, through the console.
void WriteCenteredLine(int row, std::string_view text);
// The title as the top frame shows it: 175, blank, title, blank, 174 (a
// title that begins with 175 unchanged), at most 60 characters.
[[nodiscard]] std::string FramedTitle(std::string_view title);

// Writes a text on one row in the given colours, leaving out every cell
// that would fall off the 80 x 25 page (nothing wraps onto the next row).
void WriteOnPage(int column, int row, int foreground, int background, std::string_view text);

// One screen row saved whole (menus, popups and messages save row 25 so
// that the key bar below them comes back).
using SavedScreenRow = std::array<std::uint8_t, 160>;
[[nodiscard]] SavedScreenRow SaveScreenRow(int row);
void RestoreScreenRow(int row, const SavedScreenRow& cells);

// --- the console ------------------------------------------------------------------
// Text window in screen coordinates and the text colours of console output.
struct TextWindowArea {
  int left = 1;
  int top = 1;
  int right = 80;
  int bottom = 25;
};

// A rectangle in screen cells, already clipped to the page.
struct WindowCells {
  int column = 1, row = 1, width = 0, height = 0;
};
// One open window: what it covers and what to put back when it closes.
struct OpenWindowEntry {
  DefinitionHeaderFields previous;  // the window current before this one opened
  int cursor_column = 1;
  int cursor_row = 1;
  DefinitionHeaderFields record;    // the copy the window was opened with
  WindowCells saved;          // the cells it covers
  std::vector<std::uint8_t> cells;
};

// The unit's state between calls.
struct WindowsState {
  // --- context help state -------------------------------------------------------
  // While a window is open its help name is the current help topic name; one
  // saved name lets a window restore the topic of the window below it.
  std::string HelpTopicName;
  std::string SavedHelpTopicName;
  // The topic the help window showed last; forgotten (0) when a window without
  // a help name opens.
  int LastShownHelpTopic = 0;
  // 0, or the numbered topic F1 opens while a key bar (n + 10) or a message
  // (n + 300) is shown.
  int NumericHelpTopic = 0;
  // The help window (installed by the help unit); F1 in menus and messages
  // calls it through ShowContextHelp, which does nothing while none is set.
  void (*ShowHelpHook)() = nullptr;

  // --- window state ---------------------------------------------------------------
  // The current window record; before any window opens, the full-screen
  // default window that the screen unit sets up.
  DefinitionHeaderFields CurrentWindow;
  DefinitionHeaderFields DefaultWindow;
  // Metrics of the current window: width and height of the inner area and its
  // origin (Left - 1, Top - 1). The menus use the height as the number of
  // choices.
  int WindowWidth = 80;
  int WindowHeight = 25;
  int WindowOriginColumn = 0;
  int WindowOriginRow = 0;

  TextWindowArea TextWindow;
  int ConsoleTextColor = 7;
  int ConsoleTextBackground = 0;

  // The open windows, the last opened last.
  std::vector<OpenWindowEntry> Stack;
};
inline WindowsState Windows;
// The state above back to its start-up values, then InitWindows (tests).
void ResetWindows();

void SetTextWindow(int left, int top, int right, int bottom);
// Blanks the text window in the text colours; the cursor goes to its corner.
void ClearTextWindow();
// Writes at (column, row) of the text window (1-based) in the text colours;
// the text is cut at the window's right edge, rows outside it write nothing.
void WriteInTextWindow(int column, int row, std::string_view text);
// Places the cursor at (column, row) of the text window.
void GotoTextWindow(int column, int row);

// Screen unit start-up: an empty window stack and the full-screen default
// window (inner area columns 2 to 79 and rows 2 to 23, frame style 3, frame
// 7 on 1, text 14 on 0) as the current window.
void InitWindows();
