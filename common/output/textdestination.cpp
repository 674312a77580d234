// Text to the tape or to the destination file.
#include "common/output/textdestination.h"

#include <algorithm>
#include <string>

#include "common/listdata/destination.h"
#include "common/screen/errorhandler.h"
#include "common/screen/runstate.h"

namespace {

// The complete rows held and, behind them from `row_start`, the row being
// built: a row's lines are written once, straight into the block that goes
// to the destination.
std::string held_text;
std::size_t row_start = 0;
std::uint64_t held_rows = 0;

constexpr std::uint64_t kRowSlack = 2;  // the destination counts each write's bytes + 2

void WriteHeldRowsAtExit() { (void)WriteHeldRows(); }

// Writes one block of whole rows. The destination counts a write's bytes
// and 2 against its free space; a block of n rows is counted as the n rows
// would have been, one write each, so a disk fills after the same row.
bool WriteBlock(std::string_view text, std::uint64_t rows) {
  if (!WriteDestinationLine(text, false)) return false;
  const std::uint64_t extra = rows > 1 ? kRowSlack * (rows - 1) : 0;
  Destination.DestinationFreeBytes -= std::min(Destination.DestinationFreeBytes, extra);
  return true;
}

}  // namespace

bool WriteTapeOrFileText(std::string_view text, bool line_end) {
  if (RunFlags.RunCancelled) return false;
  if (!WriteHeldRows()) return false;
  // The destination unit sends "TAPE:" output to the tape writer itself.
  return WriteDestinationLine(text, line_end);
}

void AddRowText(std::string_view text, bool line_end) {
  if (Destination.TapeDestination) {
    // The tape writer takes its records line by line.
    (void)WriteTapeOrFileText(text, line_end);
    return;
  }
  if (held_text.capacity() < kHeldRowBlockBytes) held_text.reserve(2 * kHeldRowBlockBytes);
  held_text.append(text);
  if (line_end) held_text.append("\r\n");
}

void DropRowText() { held_text.resize(row_start); }

bool EndRowText() {
  const std::size_t row_bytes = held_text.size() - row_start;
  if (row_bytes == 0) return true;
  const std::uint64_t counted = row_bytes + kRowSlack;
  const bool room = Destination.DestinationOpen && !Destination.TapeDestination &&
                    Destination.DestinationFreeBytes >= HeldRowBytes() + counted;
  if (!room) {
    // The rows before it go first; the row alone then opens the destination
    // or meets the full disk whole.
    const bool ok = WriteHeldRows() && WriteBlock(held_text, 1);
    held_text.clear();
    row_start = 0;
    return ok;
  }
  if (held_rows == 0) RegisterExitProcedure(WriteHeldRowsAtExit);
  row_start = held_text.size();
  ++held_rows;
  return row_start < kHeldRowBlockBytes || WriteHeldRows();
}

bool WriteHeldRows() {
  if (row_start == 0) return true;
  const bool ok = WriteBlock(std::string_view(held_text).substr(0, row_start), held_rows);
  // A row being built stays.
  held_text.erase(0, row_start);
  row_start = 0;
  held_rows = 0;
  return ok;
}

std::uint64_t HeldRowBytes() { return row_start + kRowSlack * held_rows; }
