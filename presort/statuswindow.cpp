// The "Packing & Sacking Status Display" window of a packing run.
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "presort/presort.h"

namespace presort {

namespace {

constexpr int kLeft = 6;
constexpr int kRight = 74;
constexpr int kTop = 3;
constexpr int kBottom = 21;
constexpr int kTextColor = 14;
constexpr int kTextBackground = 1;
constexpr int kHighlightColor = 0;
constexpr int kHighlightBackground = 7;
// Counted from 1 inside the window, while the four edges above are screen positions. StatusSpinner
// adds the two, giving screen column 6 + 63 - 1 = 68 and row 3 + 2 - 1 = 4.
constexpr int kSpinnerColumn = 63;
constexpr int kSpinnerRow = 2;

// The window's state between calls (ResetStatusWindow).
struct StatusWindowState {
  DefinitionHeader Window;
  bool Open = false;
};
StatusWindowState StatusWindow;

}  // namespace

void OpenStatusWindow() {
  // Keeps a repeated call from defining the window again while it is on the screen.
  if (StatusWindow.Open) return;
  DefineWindow(StatusWindow.Window, "Packing & Sacking Status Display", kLeft, kRight, kTop, kBottom, 3, 14, 5, kTextColor,
               kTextBackground, true, "BULKSORT");
  OpenWindow(StatusWindow.Window, true);
  StatusWindow.Open = true;
  ShowStatusLine("Press F10 to Cancel");
}

void CloseStatusWindow() {
  if (!StatusWindow.Open) return;
  CloseWindow(StatusWindow.Window);
  StatusWindow.Open = false;
}

bool StatusWindowOpen() { return StatusWindow.Open; }

void StatusText(int column, int row, std::string_view text) {
  if (StatusWindow.Open) WriteInTextWindow(column, row, text);
}

void StatusLine(int row, std::string_view text) {
  if (!StatusWindow.Open) return;
  const int width = kRight - kLeft + 1;
  // Centres the text: 15 characters start at (69 - 15) / 2 + 1 = 28. A text much wider than the
  // window would give a column below 1 and starts at 1 instead.
  const int column = std::max(1, (width - static_cast<int>(text.size())) / 2 + 1);
  WriteInTextWindow(column, row, text);
}

void HighlightStatusRow(int column, int row, int width, bool on) {
  if (!StatusWindow.Open) return;
  SetScreenAttr(kLeft + column - 1, kTop + row - 1, width, 1, on ? kHighlightColor : kTextColor,
                on ? kHighlightBackground : kTextBackground);
}

void StatusSpinner() {
  if (StatusWindow.Open) ShowSpinner(kLeft + kSpinnerColumn - 1, kTop + kSpinnerRow - 1);
}

void ShowPackRows() {
  StatusText(2, 4, " Carrier Route ");
  StatusText(2, 5, " Five Digit    ");
  StatusText(2, 6, " Three Digit   ");
  std::string_view fourth;
  if (Bulka.Presort.FlatSize) {
    fourth = " SCF           ";
  } else if (Automation()) {
    fourth = " AADC          ";
  } else if (!FirstClass()) {
    fourth = " State         ";
  }
  // When none of the three cases applies, 15 blanks, as wide as the labels, wipe out what an
  // earlier call may have left in the row.
  StatusText(2, 7, fourth.empty() ? std::string_view("               ") : fourth);
}

void ResetStatusWindow() {
  // Must come before the assignment, which discards the definition that CloseWindow needs and the
  // flag that says the window is open.
  CloseStatusWindow();
  StatusWindow = StatusWindowState{};
}

}  // namespace presort
