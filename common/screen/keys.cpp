// Key and mouse input through the console of platform/terminal.h.
#include "common/screen/keys.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/screen/dates.h"
#include "common/screen/errorhandler.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "platform/dos.h"
#include "platform/terminal.h"

namespace {

// Control characters as the editors read them: the WordStar cursor diamond
// and editing keys become the keys they stand for, a few get codes of their
// own, Esc is F10. Indexed by the character read (0-31).
constexpr std::array<std::uint8_t, 32> kControlKeyCodes = {
    0,    1,    2,    kKeyPgDn,  kKeyRight, kKeyUp,   6,         kKeyDel,    // 0-7
    8,    9,    10,   kKeyCtrlK, kKeyCtrlL, 13,       14,        15,         // 8-15
    kKeyCtrlP, 17, kKeyPgUp, kKeyLeft, kKeyCtrlT, kKeyCtrlU, kKeyIns, kKeyCtrlW,  // 16-23
    kKeyDown, kKeyCtrlY, kKeyCtrlZ, kKeyF10, 28, 29, 30, 31,               // 24-31
};

constexpr auto kFlushSettleTime = std::chrono::milliseconds(15);
constexpr int kMouseStepMin = 1;
constexpr int kMouseStepMax = 50;

// A run without an operator whose keys are gone cannot go on: it ends with
// the reason on standard error and a non-zero status through the exit
// procedures, never waiting.
constexpr int kNoMoreKeysExitCode = 3;

[[noreturn]] void EndRunWithoutKeys() {
  std::string reason = ConsoleEndReason();
  if (reason.empty()) reason = "Headless run: no more keys";
  std::fprintf(stderr, "%s\n", reason.c_str());
  std::fflush(stderr);
  EndProgram(kNoMoreKeysExitCode);
}

// The sum is formed as int and then limited, so it stops at the end of the range instead of
// wrapping: 32760 + 20 gives 32767.
std::int16_t AddClamped(std::int16_t sum, int delta) {
  return static_cast<std::int16_t>(std::clamp(sum + delta, -32768, 32767));
}

// Saves row 25, runs `show`, restores the row: the hot keys' frame.
template <typename Show>
void WithRow25Saved(Show show) {
  // Kept on the stack because `show` may wait through PollKey and so start another hot key; each
  // level then restores its own row.
  std::array<std::uint8_t, kRowBytes> row{};
  SaveScreenCells(1, 25, kScreenColumns, row);
  show();
  RestoreScreenCells(1, 25, kScreenColumns, row);
}

void FreeMemoryHotKey() {
  WithRow25Saved([] {
    const long kbytes = Keyboard.FreeMemoryKBytesHook != nullptr ? Keyboard.FreeMemoryKBytesHook() : 0;
    ShowHotKeyText("Memory Free: " + std::to_string(kbytes) + "K  -  Press Any Key To Continue");
    // The key taken here stays in KeyEvent only until PollKey stores the empty event that
    // HandleExtendedKey returns, so it does not reach the caller.
    WaitForKey();
  });
}

void MonochromeHotKey() {
  WithRow25Saved([] {
    ShortBeep();
    WriteStringAt(1, 25, 14, 5, PadRight("Set Monochrome Mode (Y or N)", kScreenColumns, ' '));
    for (;;) {
      // Reads past PollKey, so the answer comes untranslated and no other hot key can start
      // meanwhile.
      KeyEventRecord key = ReadKeyboardKey();
      if (key.Extended) continue;
      const char c = static_cast<char>(key.code >= 'a' && key.code <= 'z' ? key.code - 32 : key.code);
      if (c == 'Y' || c == 'N') {
        Keyboard.MonochromeMode = c == 'Y';
        break;
      }
    }
  });
}

// Extended keys the poll handles itself; returns the key to deliver.
KeyEventRecord HandleExtendedKey(std::uint8_t scan) {
  switch (scan) {
    case 0x0F: return {kKeyShiftTab, true};
    case kKeyCtrlF10:
      Keyboard.FlushArmed = true;
      return {scan, true};
    case kKeyAltF10:
      // Within the mouse speed screen, or without a mouse, Alt-F10 counts as F10; the flag keeps
      // the screen from opening on top of itself.
      if (Keyboard.MousePresent && !Keyboard.MouseSpeedScreenOpen) {
        MouseSpeedScreen();
        return {};
      }
      return {kKeyF10, true};
    case kKeyAltF8:
      MonochromeHotKey();
      return {};
    case kKeyAltF1:
      FreeMemoryHotKey();
      return {};
    case kKeyAltF3:
      RunFlags.BatchRunActive = true;  // the menu that sees the key asks for the script
      return {scan, true};
    default: return {scan, true};
  }
}

void DropTypeAhead() {
  std::this_thread::sleep_for(kFlushSettleTime);
  KeyStroke dropped;
  while (ReadKeyStroke(dropped)) std::this_thread::sleep_for(kFlushSettleTime);
}

// --- the mouse speed screen -------------------------------------------------
constexpr int kSpeedAreaColumn = 2, kSpeedAreaRow = 2, kSpeedAreaWidth = 78, kSpeedAreaHeight = 22;

// Arrows 1Bh/1Ah and 19h/18h, the double bar BAh between the two halves.
constexpr std::string_view kSpeedScreenStatus =
    "Horizontal     Slow \x1B \x1A Fast  \xBA Vertical     Slow  \x19 \x18 Fast  \xBA F10=Done";

std::string HorizontalRuler() {
  // 50 characters: corners at the ends, a tee after every four lines.
  std::string ruler(1, '\xDA');
  for (int i = 1; i <= 48; ++i) ruler += (i % 5 == 0) ? '\xC2' : '\xC4';
  ruler += '\xBF';
  return ruler;
}

void DrawSpeedScreen() {
  const std::string blank(kSpeedAreaWidth, ' ');
  for (int r = 0; r < kSpeedAreaHeight; ++r) WriteStringAt(kSpeedAreaColumn, kSpeedAreaRow + r, 1, 1, blank);
  ShowStatusText(kSpeedScreenStatus);
  WriteStringAt(66, 3, 14, 1, "\xDA" "Fast");
  WriteStringAt(66, 4, 14, 1, "\xB3");
  for (int row = 5; row <= 18; ++row) WriteStringAt(66, row, 14, 1, (row - 4) % 3 == 0 ? "\xC3" : "\xB3");
  WriteStringAt(66, 19, 14, 1, "\xC0" "Slow");
  WriteStringAt(12, 21, 14, 1, HorizontalRuler());
  WriteStringAt(10, 22, 14, 1, "Slow" + std::string(45, ' ') + "Fast");
}

void ShowSpeedMarkers(bool shown) {
  // Step 1 gives column 61 and step 50 column 12, the two ends of the ruler. On the vertical scale
  // steps 1 to 50 map to rows 3 to 19, about three steps to a row.
  WriteStringAt(62 - Keyboard.MouseStepX, 20, 14, 1, shown ? "\x1F" : " ");
  WriteStringAt(65, Keyboard.MouseStepY / 3 + 3, 14, 1, shown ? "\x10" : " ");
}

void ShowSpeedFigures() {
  char figures[16];
  // The operator sees speed, not step size: step 8 shows as 43, and the fastest step, 1, as 50.
  std::snprintf(figures, sizeof figures, "%3d", 51 - Keyboard.MouseStepX);
  WriteStringAt(16, 25, 15, 1, figures);
  std::snprintf(figures, sizeof figures, "%3d", 51 - Keyboard.MouseStepY);
  WriteStringAt(46, 25, 15, 1, figures);
}

}  // namespace

// Puts at most one key in KeyEvent, code 0 for none. A hot key is carried out inside the call,
// which then lasts until its screen or question is closed.
void PollKey() {
  UpdateClock();
  Keyboard.KeyEvent = {};
  if (Keyboard.MousePresent) {
    PollMouse();
    if (Keyboard.KeyEvent.code != 0) return;
  }
  if (!KeyWaiting()) return;
  // Ctrl-F10 arms the flush: the next key found waiting is dropped with everything behind it,
  // unless KeepTypeAhead is set. Either way both flags are used up by that key.
  if (Keyboard.FlushArmed && !Keyboard.KeepTypeAhead) {
    DropTypeAhead();
    Keyboard.FlushArmed = Keyboard.KeepTypeAhead = false;
    return;
  }
  Keyboard.FlushArmed = Keyboard.KeepTypeAhead = false;
  KeyStroke key;
  if (!ReadKeyStroke(key)) return;
  if (key.ascii == 0) {
    Keyboard.KeyEvent = HandleExtendedKey(key.scan);
  } else if (key.ascii >= 32) {
    Keyboard.KeyEvent = {key.ascii, false};
  } else {
    // Ctrl-E (5) arrives as kKeyUp and Esc (27) as kKeyF10, both marked extended, so callers can
    // tell them from typed characters.
    Keyboard.KeyEvent = {kControlKeyCodes[key.ascii], true};
  }
}

void WaitForKey() {
  for (;;) {
    PollKey();
    if (Keyboard.KeyEvent.code != 0) return;
    WaitForInput();
  }
}

void WaitForInput() {
  if (Keyboard.MousePresent && MouseActivityPending()) return;
  int timeout_ms = -1;
  if (Keyboard.ClockOn) {
    const DosDateTime now = DosNow();
    // Wakes 5 ms after the minute changes so that the next poll redraws the clock and counts an
    // idle minute: at 58.50 seconds the wait is 2000 - 500 + 5 = 1505 ms. With the clock off the
    // wait has no time limit.
    timeout_ms = (60 - now.second) * 1000 - now.hundredths * 10 + 5;
    timeout_ms = std::clamp(timeout_ms, 5, 60005);
  }
  if (!WaitForConsoleInput(timeout_ms)) EndRunWithoutKeys();
}

bool KeyWaiting() {
  KeyStroke key;
  return PeekKeyStroke(key);
}

// Gives the raw key without hot keys, control-key table, mouse or clock, so Esc comes as 27, not
// as F10.
KeyEventRecord ReadKeyboardKey() {
  for (;;) {
    KeyStroke key;
    if (ReadKeyStroke(key)) {
      return key.ascii == 0 ? KeyEventRecord{key.scan, true} : KeyEventRecord{key.ascii, false};
    }
    if (!WaitForConsoleInput(-1)) EndRunWithoutKeys();
  }
}

void DropWaitingKeys() {
  KeyStroke dropped;
  while (ReadKeyStroke(dropped)) {
  }
}

void InitMouse() {
  if (Keyboard.MousePresent) return;
  Keyboard.MouseSumX = Keyboard.MouseSumY = 0;
  Keyboard.MousePresent = ResetMouseDriver();
}

// One poll gives at most one key. Later tests overwrite earlier ones, so vertical movement wins
// over horizontal, and both win over the buttons.
void PollMouse() {
  std::uint8_t code = 0;
  if (MouseButtonPresses(0) > 0) code = kKeyReturn;
  if (MouseButtonPresses(1) > 0) code = kKeyF10;
  int dx = 0, dy = 0;
  ReadMouseMotion(dx, dy);
  Keyboard.MouseSumX = AddClamped(Keyboard.MouseSumX, dx);
  Keyboard.MouseSumY = AddClamped(Keyboard.MouseSumY, dy);
  if (Keyboard.MouseSumX > Keyboard.MouseStepX) {
    // Only one step is taken off, so a fast movement yields several keys over the following polls:
    // with step 8, a sum of 20 leaves 12, then 4, for two Right keys.
    Keyboard.MouseSumX = AddClamped(Keyboard.MouseSumX, -Keyboard.MouseStepX);
    code = kKeyRight;
  }
  if (Keyboard.MouseSumX < -Keyboard.MouseStepX) {
    Keyboard.MouseSumX = AddClamped(Keyboard.MouseSumX, Keyboard.MouseStepX);
    code = kKeyLeft;
  }
  if (Keyboard.MouseSumY > Keyboard.MouseStepY) {
    Keyboard.MouseSumY = AddClamped(Keyboard.MouseSumY, -Keyboard.MouseStepY);
    code = kKeyDown;
  }
  if (Keyboard.MouseSumY < -Keyboard.MouseStepY) {
    Keyboard.MouseSumY = AddClamped(Keyboard.MouseSumY, Keyboard.MouseStepY);
    code = kKeyUp;
  }
  if (code != 0) Keyboard.KeyEvent = {code, true};
}

void MouseSpeedScreen() {
  Keyboard.MouseSpeedScreenOpen = true;
  // Static storage holds one saved picture, so this must not be entered while it is already
  // running; HandleExtendedKey tests MouseSpeedScreenOpen for that.
  static std::array<std::uint8_t, kSpeedAreaWidth * kSpeedAreaHeight * 2> area;
  std::array<std::uint8_t, kRowBytes> row25{};
  SaveScreenRect(kSpeedAreaColumn, kSpeedAreaRow, kSpeedAreaWidth, kSpeedAreaHeight, area);
  SaveScreenCells(1, 25, kScreenColumns, row25);
  DrawSpeedScreen();
  for (;;) {
    ShowSpeedFigures();
    ShowSpeedMarkers(true);
    WaitForKey();
    // Movement gathered under the old step could otherwise produce further keys after the step
    // changes.
    Keyboard.MouseSumX = Keyboard.MouseSumY = 0;
    // The markers are placed from the current steps, so they have to be erased before a step
    // changes.
    ShowSpeedMarkers(false);
    if (!Keyboard.KeyEvent.Extended) continue;
    const std::uint8_t code = Keyboard.KeyEvent.code;
    if (code == kKeyF10) break;
    switch (code) {
      // Towards Slow means a larger step: more movement is needed for each key. The limits keep
      // the step within 1 to 50, which also keeps the marker on its scale.
      case kKeyLeft: Keyboard.MouseStepX = std::min(kMouseStepMax, Keyboard.MouseStepX + 1); break;
      case kKeyRight: Keyboard.MouseStepX = std::max(kMouseStepMin, Keyboard.MouseStepX - 1); break;
      case kKeyUp: Keyboard.MouseStepY = std::max(kMouseStepMin, Keyboard.MouseStepY - 1); break;
      case kKeyDown: Keyboard.MouseStepY = std::min(kMouseStepMax, Keyboard.MouseStepY + 1); break;
      case kKeyHome:
        Keyboard.MouseStepX = 8;
        Keyboard.MouseStepY = 16;
        break;
      default: ShortBeep(); break;
    }
    if (code == kKeyLeft || code == kKeyRight || code == kKeyUp || code == kKeyDown) Click();
  }
  // The F10 that closes the screen is not passed on.
  Keyboard.KeyEvent = {};
  Keyboard.MouseSpeedScreenOpen = false;
  RestoreScreenRect(kSpeedAreaColumn, kSpeedAreaRow, kSpeedAreaWidth, kSpeedAreaHeight, area);
  RestoreScreenCells(1, 25, kScreenColumns, row25);
}

void UpdateClock() {
  if (!Keyboard.ClockOn) return;
  const DosDateTime now = Keyboard.ClockTimeHook != nullptr ? Keyboard.ClockTimeHook() : DosNow();
  // The minute of the day, not hour + minute: 10:05 and 11:04 are different
  // times even though their sums agree.
  const int shown = now.hour * 60 + now.minute + 1;
  // The 1 added above keeps midnight from equalling 0, the value InitConsoleUnit sets to have the
  // clock drawn at the first poll.
  if (shown == Keyboard.ClockShownMinute) return;
  WriteStringAt(46, 24, 0, 7, TimeString(now.hour, now.minute));
  // Only a minute change seen here counts, so idle time stands still while the clock is off.
  ++Keyboard.IdleMinutes;
  Keyboard.ClockShownMinute = shown;
}

void ShowStatusText(std::string_view text) {
  WriteStringAt(1, 25, 14, 1, CenterString(text.substr(0, kScreenColumns), kScreenColumns, ' '));
}

void ShowHotKeyText(std::string_view text) { ShowStatusText(text); }

void Click() {}

void ErrorBuzz() { ConsoleBeep(); }

void ShortBeep() { ConsoleBeep(); }

void TwoToneBeep() { ConsoleBeep(); }

void ShowSpinner(int column, int row) {
  static constexpr char kSpinner[] = "\\|/-";
  // Runs 1, 2, 3, 4 and back to 1, so the index below stays within the four characters.
  Keyboard.SpinnerStep = Keyboard.SpinnerStep % 4 + 1;
  // Both forms draw at the same place, one column left of the one named.
  WriteStringAt(column - 1, row, 14, 1, std::string_view(&kSpinner[Keyboard.SpinnerStep - 1], 1));
}

// Replaces what was queued instead of adding to it; keys beyond kBatchKeysMax are left out.
void QueueBatchKeys(std::string_view keys) { Keyboard.BatchKeys = std::string(keys.substr(0, kBatchKeysMax)); }

void ClearBatchKeys() { Keyboard.BatchKeys.clear(); }

bool BatchKeysQueued() { return !Keyboard.BatchKeys.empty(); }

std::string_view QueuedBatchKeys() { return Keyboard.BatchKeys; }

std::uint8_t NextBatchKey() {
  if (Keyboard.BatchKeys.empty()) return 0;
  const auto key = static_cast<std::uint8_t>(Keyboard.BatchKeys.front());
  Keyboard.BatchKeys.erase(0, 1);
  return key;
}

int NextBatchChoice(int item_count) {
  // The key leaves the queue even when it is out of range: with 5 items a 7 is used up and gives
  // 0.
  const int key = NextBatchKey();
  return key >= 1 && key <= item_count ? key : 0;
}

void ResetKeyboard() { Keyboard = KeyboardState{}; }

void InitConsoleUnit() {
  InitMouse();
  Keyboard.MouseSpeedScreenOpen = false;
  Keyboard.FlushArmed = false;
  Keyboard.KeepTypeAhead = false;
  Keyboard.ClockOn = true;
  Keyboard.ClockShownMinute = 0;
}
