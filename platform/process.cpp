// Child programs in a screen window: forkpty, execv, and the child's output
// drawn into the video segment as it arrives.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace {

// Runs a child on a pseudo-terminal and copies what it prints into a rectangle of the screen cells
// until its output ends. ExecInWindow owns the run: it checks the rectangle, forks, reads output
// in blocks and hands each byte to WindowedWriteChar, which moves the cursor kept in OutputWindow
// and scrolls inside the rectangle. The child is reaped only after its output has been drained,
// and a failed exec comes back through a separate pipe, so a start error is told apart from an
// exit status.
constexpr int kColumns = 80;

void PutCell(std::span<std::uint8_t> cells, int column, int row, unsigned char c, std::uint8_t attribute) {
  const std::size_t at = static_cast<std::size_t>(row * kColumns + column) * 2;
  if (at + 1 >= cells.size()) return;
  cells[at] = c;
  cells[at + 1] = attribute;
}

// Rows are copied from the top down, so each is read before it is overwritten: with rows 2 to 4,
// row 3 goes to 2, row 4 to 3, then row 4 is blanked.
void ScrollUp(const OutputWindow& w, std::span<std::uint8_t> cells) {
  for (int row = w.WindowTop; row < w.WindowBottom; ++row) {
    for (int column = w.WindowLeft; column <= w.WindowRight; ++column) {
      const std::size_t below = static_cast<std::size_t>((row + 1) * kColumns + column) * 2;
      PutCell(cells, column, row, cells[below], cells[below + 1]);
    }
  }
  for (int column = w.WindowLeft; column <= w.WindowRight; ++column) {
    PutCell(cells, column, w.WindowBottom, ' ', w.WindowAttribute);
  }
}

void LineFeed(OutputWindow& w, std::span<std::uint8_t> cells) {
  if (w.CursorRow >= w.WindowBottom) {
    ScrollUp(w, cells);
  } else {
    ++w.CursorRow;
  }
}

// Filling the last column wraps at once, so a character in the bottom right cell scrolls the
// rectangle immediately.
void PutOrdinary(OutputWindow& w, std::span<std::uint8_t> cells, unsigned char c) {
  PutCell(cells, w.CursorColumn, w.CursorRow, c, w.WindowAttribute);
  if (w.CursorColumn < w.WindowRight) {
    ++w.CursorColumn;
    return;
  }
  w.CursorColumn = w.WindowLeft;
  LineFeed(w, cells);
}

// The child's start failed: its errno, sent through a close-on-exec pipe.
int StartError(int error_pipe) {
  int err = 0;
  ssize_t got = 0;
  do {
    got = read(error_pipe, &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  // End of file without data gives 0: a successful exec closed the pipe's write end, so the
  // program did start.
  return got == static_cast<ssize_t>(sizeof err) ? err : 0;
}

}  // namespace

void WindowedWriteChar(OutputWindow& w, std::span<std::uint8_t> cells, unsigned char c) {
  switch (c) {
    case 7:
      return;
    case 8:
      if (w.CursorColumn > w.WindowLeft) {
        --w.CursorColumn;
        PutCell(cells, w.CursorColumn, w.CursorRow, ' ', w.WindowAttribute);
      }
      return;
    case 9:
      // At least one blank is drawn: in a wide enough window, offset 3 from the left edge advances
      // to 8, and offset 8 to 16. A wrap ends the tab at the left edge.
      do {
        PutOrdinary(w, cells, ' ');
      } while ((w.CursorColumn - w.WindowLeft) % 8 != 0 && w.CursorColumn != w.WindowLeft);
      return;
    case 10:
      LineFeed(w, cells);
      return;
    case 13:
      w.CursorColumn = w.WindowLeft;
      return;
    default:
      PutOrdinary(w, cells, c);
  }
}

int ExecInWindow(const std::vector<std::string>& argv, int left, int top, int right, int bottom,
                 std::uint8_t attribute, int* exit_status) {
  if (exit_status != nullptr) *exit_status = -1;
  if (left > right || top > bottom || left < 1 || top < 1 || right > kColumns || bottom > 25) return kExecBadRectangle;
  if (argv.empty()) return kDosFileNotFound;
  OutputWindow w;
  w.WindowLeft = left - 1;
  w.WindowTop = top - 1;
  w.WindowRight = right - 1;
  w.WindowBottom = bottom - 1;
  w.WindowAttribute = attribute;
  int row = 0, column = 0;
  GetBiosCursor(row, column);
  w.CursorRow = std::clamp(row, w.WindowTop, w.WindowBottom);
  w.CursorColumn = std::clamp(column, w.WindowLeft, w.WindowRight);

  int error_pipe[2];
  if (pipe2(error_pipe, O_CLOEXEC) != 0) return kDosInsufficientMemory;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(w.WindowBottom - w.WindowTop + 1);
  size.ws_col = static_cast<unsigned short>(w.WindowRight - w.WindowLeft + 1);
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    close(error_pipe[0]);
    close(error_pipe[1]);
    return kDosInsufficientMemory;
  }
  if (child == 0) {
    close(error_pipe[0]);
    execv(args[0], args.data());
    const int err = errno;
    (void)!write(error_pipe[1], &err, sizeof err);
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  // If the parent kept its own write end open, StartError would never see end of file after a
  // successful exec.
  close(error_pipe[1]);
  const std::span<std::uint8_t> cells(VideoSegment(), kVisiblePageBytes);
  unsigned char buffer[512];
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EIO once the child has closed its side
    for (ssize_t i = 0; i < got; ++i) WindowedWriteChar(w, cells, buffer[i]);
    SetBiosCursor(w.CursorRow, w.CursorColumn);
    RenderScreen();
  }
  close(master);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const int start_error = StartError(error_pipe[0]);
  close(error_pipe[0]);
  // exit_status keeps its -1 here, and the child's 127 is dropped in favour of the errno.
  if (start_error != 0) return DosErrorFromErrno(start_error);
  if (exit_status != nullptr) *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  SetBiosCursor(w.CursorRow, w.CursorColumn);
  return kExecStarted;
}
