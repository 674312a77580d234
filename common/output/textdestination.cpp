// Text to the tape or to the destination file.
#include "common/output/textdestination.h"

#include <algorithm>
#include <string>

#include "common/listdata/destination.h"
#include "common/screen/errorhandler.h"
#include "common/screen/runstate.h"

namespace {

std::string row_text;    // the row being built
std::string held_text;   // complete rows not yet written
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
  row_text.append(text);
  if (line_end) row_text += "\r\n";
}

void DropRowText() { row_text.clear(); }

bool EndRowText() {
  if (row_text.empty()) return true;
  const std::uint64_t counted = row_text.size() + kRowSlack;
  const bool room = Destination.DestinationOpen && !Destination.TapeDestination &&
                    Destination.DestinationFreeBytes >= HeldRowBytes() + counted;
  if (!room) {
    // The rows before it go first; the row alone then opens the destination
    // or meets the full disk whole.
    bool ok = WriteHeldRows() && WriteBlock(row_text, 1);
    row_text.clear();
    return ok;
  }
  if (held_text.empty()) {
    held_text.reserve(kHeldRowBlockBytes + row_text.size());
    RegisterExitProcedure(WriteHeldRowsAtExit);
  }
  held_text += row_text;
  ++held_rows;
  row_text.clear();
  return held_text.size() < kHeldRowBlockBytes || WriteHeldRows();
}

bool WriteHeldRows() {
  if (held_text.empty()) return true;
  const bool ok = WriteBlock(held_text, held_rows);
  held_text.clear();
  held_rows = 0;
  return ok;
}

std::uint64_t HeldRowBytes() { return held_text.size() + kRowSlack * held_rows; }
