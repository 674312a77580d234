// The console: the BIOS keyboard (interrupt 16h), the mouse driver
// (interrupt 33h) and the screen the video segment is shown on.
//
// One backend is chosen at first use, through a table of functions:
// - terminal: the controlling terminal (/dev/tty) in raw mode. The segment
//   is drawn there (only the cells that changed, CP437 through the glyph
//   table, 16 colours, blink as a bright background, the BIOS cursor), once
//   before each wait for a key and now and then while a long run checks for
//   keys. Ctrl-C, Ctrl-S, Ctrl-Q and Ctrl-Z reach the program as keys. The
//   terminal is restored at every end, signals included.
// - headless: when there is no terminal, or ORVENDA_HEADLESS=1, or
//   ORVENDA_KEYS names a key file. Nothing is drawn. The keys of the file
//   (see ParseKeyScript) are typed one at a time, each when the program
//   waits for a key, so a key is never eaten by a pause check of a long run;
//   when they run out the wait reports it and the program ends. With
//   ORVENDA_KEY_POSITION (set by the launcher) the keys go on where the
//   last program of the run stopped.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/keydecode.h"

// Chooses and starts the backend (done on first use of any routine here).
void StartConsole();
[[nodiscard]] bool ConsoleIsHeadless();
// Restores the terminal; the next use chooses a backend anew.
void StopConsole();
// For the launcher, which never draws: remembers the terminal's modes, and
// puts them and the screen modes back after a program that could not
// restore them itself (one killed by SIGKILL). No terminal: nothing to do.
void KeepTerminalModes();
void RestoreKeptTerminalModes();

// --- keyboard (interrupt 16h) ---------------------------------------------
// Function 01h: the next key stroke without removing it; false when none.
[[nodiscard]] bool PeekKeyStroke(KeyStroke& key);
// Function 00h without its wait: removes the next key stroke; false when none.
[[nodiscard]] bool ReadKeyStroke(KeyStroke& key);
// Draws the screen, then waits up to `timeout_ms` (negative: no limit) for a
// key stroke, or for mouse activity that arrives during the wait. False
// when no key can ever come: the headless key file ran out or could not be
// read, or the terminal went away (ConsoleEndReason says why).
[[nodiscard]] bool WaitForConsoleInput(int timeout_ms);
std::string ConsoleEndReason();
// Puts a key stroke into the keyboard buffer, as the keyboard interrupt
// does (the buffer holds at most 64; further keys are dropped with a beep).
void TypeKeyStroke(KeyStroke key);
void FlushKeyboardBuffer();

// --- mouse (interrupt 33h) ------------------------------------------------
// Function 00h: resets the driver; true when a mouse is present (the
// terminal backend reports xterm mouse clicks and wheel turns). Until the
// first reset the driver counts nothing.
[[nodiscard]] bool ResetMouseDriver();
// Function 05h: presses of a button (0 left, 1 right) since the last call.
[[nodiscard]] int MouseButtonPresses(int button);
// Function 0Bh: motion in mouse counts since the last call. A wheel notch
// counts a little more than a text row (17 counts) or column (9 counts), so
// at the default speed each notch gives one cursor key.
void ReadMouseMotion(int& dx, int& dy);
// True when presses or motion wait to be read.
[[nodiscard]] bool MouseActivityPending();
// What the terminal's mouse reports feed the driver with (tests use them too).
void AddMousePress(int button);
void AddMouseMotion(int dx, int dy);
void SetMouseDriverPresent(bool present);

// --- screen and sound -----------------------------------------------------
// Sends the changed cells and the cursor now.
void RenderScreen();
// The PC speaker: the terminal's bell (nothing headless).
void ConsoleBeep();

// A line of standard input (a set-up reading a secret): when standard input
// is a terminal its echo is off while the line is typed. False at the end of
// the input. The line ending is not kept.
[[nodiscard]] bool ReadLineWithoutEcho(std::string& line);

// --- the renderer's pieces, exposed for tests -----------------------------
// The SGR sequence for a DOS attribute: colour bits 0 and 2 swap to make the
// ANSI colour; with 16 colours bright foregrounds are 90-97 and the blink
// bit gives a bright background (100-107); with 8 colours bold stands for
// bright text and the background loses its bright half. In mode 7 the
// attribute means normal, bright, underline, reverse or blank, as on the MDA.
std::string AttributeSgr(std::uint8_t attribute, bool sixteen_colours, bool monochrome);
// ANSI colour number 0-7 of a DOS colour (its low three bits).
[[nodiscard]] constexpr int AnsiColourOf(int dos_colour) {
  return ((dos_colour & 1) << 2) | (dos_colour & 2) | ((dos_colour & 4) >> 2);
}

struct ScreenShadow {
  std::uint8_t cells[4000] = {};
  bool valid = false;  // false: the next update draws every cell
  int cursor_row0 = -1, cursor_column0 = -1;
  std::uint16_t cursor_shape = 0xFFFF;
};
// The bytes that bring the terminal from `shadow` to `cells` (80 x 25 cells
// of the segment) and the cursor; updates the shadow.
std::string BuildScreenUpdate(std::span<const std::uint8_t> cells, ScreenShadow& shadow, bool sixteen_colours,
                              bool monochrome, int cursor_row0, int cursor_column0, std::uint16_t cursor_shape);
