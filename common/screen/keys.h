// Key and mouse input: the one poll that every program reads the operator
// through, with the clock on row 24, the idle count for the screen saver,
// the mouse folded into cursor keys, WordStar control keys mapped onto the
// cursor and editing keys, and the global hot keys:
//   Alt-F1  free memory          Alt-F8   monochrome colours yes/no
//   Alt-F3  batch mode request   Alt-F10  mouse speed screen
//   Ctrl-F10 flushes the keys typed ahead.
// Also the row-25 status text, the sounds, the activity spinner, and the
// batch key queue that a running batch script fills and menus consume.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"

// --- the key event --------------------------------------------------------
// Code 0: no key. Printable characters 32-255 arrive with Extended off;
// everything else with Extended on: BIOS scan codes of extended keys,
// control characters after the WordStar mapping, and mouse keys.
struct KeyEventRecord {
  std::uint8_t code = 0;
  bool Extended = false;
};

// Extended codes the programs test for.
enum KeyCode : std::uint8_t {
  kKeyBackspace = 8, kKeyTab = 9, kKeyCtrlJ = 10, kKeyReturn = 13, kKeyCtrlN = 14,
  kKeyF1 = 0x3B, kKeyF2 = 0x3C, kKeyF3 = 0x3D, kKeyF4 = 0x3E, kKeyF5 = 0x3F, kKeyF6 = 0x40,
  kKeyF7 = 0x41, kKeyF8 = 0x42, kKeyF9 = 0x43, kKeyF10 = 0x44,
  kKeyHome = 0x47, kKeyUp = 0x48, kKeyPgUp = 0x49, kKeyLeft = 0x4B, kKeyRight = 0x4D,
  kKeyEnd = 0x4F, kKeyDown = 0x50, kKeyPgDn = 0x51, kKeyIns = 0x52, kKeyDel = 0x53,
  kKeyShiftF1 = 0x54, kKeyCtrlF1 = 0x5E, kKeyAltF1 = 0x68, kKeyCtrlF10 = 0x67,
  kKeyAltF3 = 0x6A, kKeyAltF8 = 0x6F, kKeyAltF9 = 0x70, kKeyAltF10 = 0x71,
  // WordStar keys that get codes of their own (the editors decide their use).
  kKeyCtrlZ = 246, kKeyCtrlW = 247, kKeyCtrlL = 248, kKeyCtrlT = 249,
  kKeyCtrlK = 251, kKeyCtrlP = 252, kKeyCtrlU = 253, kKeyCtrlY = 255,
  kKeyShiftTab = 245,
};

// One poll, never waiting: clock, mouse, type-ahead flush, one key with the
// mapping and the hot keys. Leaves the result in KeyEvent (code 0: nothing).
void PollKey();
// Polls until a key comes, sleeping between polls until input arrives or the
// clock's minute turns. In a headless run whose keys have run out the
// program ends with a message and a non-zero status.
void WaitForKey();
// Sleeps until input arrives or the next clock minute, whichever is first:
// the wait between polls for loops that poll themselves (a key bar counting
// idle minutes). Headless with no keys left: ends the program like WaitForKey.
void WaitForInput();
// True when the keyboard buffer holds a key; reads nothing.
[[nodiscard]] bool KeyWaiting();
// The next key straight from the keyboard, waiting for it: no mapping, no
// mouse, no hot keys (the screen saver and the monochrome question read so).
[[nodiscard]] KeyEventRecord ReadKeyboardKey();
// Drops every key waiting in the keyboard buffer.
void DropWaitingKeys();

// When no mouse is known yet: clears the sums, resets the driver and takes
// its answer. Also called at each directory header read.
void InitMouse();
// The mouse part of the poll (only when MousePresent).
void PollMouse();
void MouseSpeedScreen();

void UpdateClock();

// The unit's state between calls.
struct KeyboardState {
  KeyEventRecord KeyEvent;

  // --- mouse ------------------------------------------------------------------
  bool MousePresent = false;
  // Mouse counts per cursor key (1-50); kept in the directory header.
  int MouseStepX = 8;
  int MouseStepY = 16;
  std::int16_t MouseSumX = 0;
  std::int16_t MouseSumY = 0;
  bool MouseSpeedScreenOpen = false;

  // --- type-ahead, clock, idle time, colours ------------------------------------
  // Set by Ctrl-F10: the next poll drops the keys typed after it, unless the
  // caller set KeepTypeAhead (it handled Ctrl-F10 itself and wants them).
  bool FlushArmed = false;
  bool KeepTypeAhead = false;
  bool ClockOn = true;
  // The time shown last as minute of the day + 1; 0 makes the next poll
  // redraw the clock (the status row drawing sets it so).
  int ClockShownMinute = 0;
  // Minutes the clock turned since the key bar started waiting.
  std::uint16_t IdleMinutes = 0;
  // Monochrome colour mode (from the directory header; windows read it).
  bool MonochromeMode = false;

  // --- hooks set by later units ------------------------------------------------
  // Free heap in kilobytes for Alt-F1 (the memory unit sets it); while unset
  // the hot key shows 0.
  long (*FreeMemoryKBytesHook)() = nullptr;
  // The time of day the clock shows; DosNow while unset (tests set it).
  DosDateTime (*ClockTimeHook)() = nullptr;

  // --- kept between calls by the key routines ---------------------------------
  std::string BatchKeys;  // the keys a batch statement queued, next first
  int SpinnerStep = 0;    // the working spinner's last character, 1 to 4
};
inline KeyboardState Keyboard;
// The state above back to its start-up values, hooks unset, no batch keys
// queued (tests).
void ResetKeyboard();


// --- row 25, sounds, spinner ------------------------------------------------------
// The text (cut to 80) centred in an 80-column line on row 25, yellow on blue.
void ShowStatusText(std::string_view text);
void ShowHotKeyText(std::string_view text);
void Click();         // 800 Hz, 10 ms: too short for a terminal bell, silent
void ErrorBuzz();     // 45 Hz, 400 ms
void ShortBeep();     // 600 Hz, 100 ms
void TwoToneBeep();   // 1200 Hz then 600 Hz
// Advances the spinner and shows its next character of "\|/-" at
// (column - 1, row), yellow on blue.
void ShowSpinner(int column, int row);

// --- batch key queue --------------------------------------------------------------
// The menu keys of the last batch step (at most 20 bytes). While
// BatchRunActive (runstate.h) menus take their answers from here instead of
// the operator. The bytes are key codes: 01h-14h item numbers of menus and
// popups, "<" (3Ch) F2, "=" (3Dh) F3, "D" (44h) F10, letters and "Y"/"N".
constexpr std::size_t kBatchKeysMax = 20;
inline constexpr std::uint8_t kBatchKeyF2 = '<';
inline constexpr std::uint8_t kBatchKeyF3 = '=';
inline constexpr std::uint8_t kBatchKeyF10 = 'D';
// Replaces the queue with `keys` (cut to 20 bytes).
void QueueBatchKeys(std::string_view keys);
void ClearBatchKeys();
[[nodiscard]] bool BatchKeysQueued();
// What is queued now, first key first.
[[nodiscard]] std::string_view QueuedBatchKeys();
// Takes the first key off the queue; 0 when the queue is empty.
[[nodiscard]] std::uint8_t NextBatchKey();
// A popup's batch answer: the next key when it is an item number 1 to
// `item_count`, else 0 (the key is taken either way).
[[nodiscard]] int NextBatchChoice(int item_count);

// Start-up of the key unit: the mouse, the speed-screen flag, the flush
// flags and the clock.
void InitConsoleUnit();
