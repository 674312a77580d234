// Child programs run with their console output confined to a rectangle of
// the text screen: the child gets a pseudo-terminal, and every character it
// writes there is drawn into the rectangle in one attribute, scrolling only
// the rectangle. The child is started from an argument vector (argv[0] is
// its path), never through a command interpreter.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Result codes of a run.
constexpr int kExecStarted = 0;         // the child was started and has ended
constexpr int kExecBadRectangle = 99;   // the rectangle is invalid; nothing ran
// Any other positive value: the DOS error code of the start (2: program not found).

// The rectangle (0-based, inclusive), its attribute and the output position.
struct OutputWindow {
  int WindowLeft = 0, WindowTop = 0, WindowRight = 79, WindowBottom = 24;
  std::uint8_t WindowAttribute = 0x07;
  int CursorColumn = 0, CursorRow = 0;
};

// Draws one character of the child's output into `cells` (80 x 25 cells of
// character and attribute): bell ignored, backspace, tab to the next multiple
// of 8, line feed and carriage return, wrap and scroll within the rectangle.
void WindowedWriteChar(OutputWindow& window, std::span<std::uint8_t> cells, unsigned char c);

// Runs `argv` with its output drawn into the screen rectangle left, top to
// right, bottom (columns and rows from 1) in `attribute`, then returns the
// result code. `exit_status` receives the child's own exit status (128 +
// signal when it was killed; -1 when it did not start). Standard input of
// the child is the pseudo-terminal: it reads no keys of the caller.
int ExecInWindow(const std::vector<std::string>& argv, int left, int top, int right, int bottom,
                 std::uint8_t attribute, int* exit_status = nullptr);
