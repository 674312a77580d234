// The suite's one access to the tape driver.
#include "common/output/tapedriver.h"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "common/output/tapelabels.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keys.h"
#include "common/screen/runstate.h"
#include "common/screen/video.h"
#include "platform/tape.h"

namespace {

// Moves blocks between the program and the tape drive and lets the operator put things right, or
// cancel, on the bottom screen line. Nearly every driver call is checked by CheckTapeCall, which
// shows errors and watches for F10; once TapeUnit.cancelled is set, the reading, writing and
// positioning calls return without touching the drive. OpenTape must come first, because it resets
// TapeUnit, which holds the buffer, the position in it and the block sizes. Reading hands bytes
// out of a buffered block, while writing sends each block straight on and changes reels when the
// driver reports the end.
constexpr int kBottomRow = 25;
constexpr int kScreenColumns = 80;

constexpr std::array<std::string_view, 9> kTapeErrorTexts = {
    "",
    "Bad User Call",
    "No Space In Tdriver Buffer",
    "Tape Write Error After Retry",
    "Tape Read Error After Retry",
    "Tape Controller Not Found",
    "No Space Available in Queu",
    "DMA Addressing Error",
    "DMA Channel Conflict",
};

// Keeps the bottom screen line around a text shown there.
struct BottomLineKeeper {
  std::array<std::uint8_t, kScreenColumns * 2> cells{};
  explicit BottomLineKeeper(std::string_view text) {
    SaveScreenCells(1, kBottomRow, kScreenColumns, cells);
    std::string line(text);
    line.resize(kScreenColumns, ' ');
    WriteStringAt(1, kBottomRow, 15, 4, line);
  }
  // Restoring on destruction covers each return path, and nested keepers put back the texts in
  // reverse order.
  ~BottomLineKeeper() { RestoreScreenCells(1, kBottomRow, kScreenColumns, cells); }
  BottomLineKeeper(const BottomLineKeeper&) = delete;
  BottomLineKeeper& operator=(const BottomLineKeeper&) = delete;
};

// The unit's flag stops further tape calls, the other one tells the run; a later OpenTape resets
// only the first.
void CancelTape() {
  TapeUnit.cancelled = true;
  RunFlags.RunCancelled = true;
}

// Beeps, shows the text on the bottom line, waits for a key; F10 cancels.
void TapePrompt(std::string_view text) {
  BottomLineKeeper keep(text);
  ShortBeep();
  WaitForKey();
  if (Keyboard.KeyEvent.Extended && Keyboard.KeyEvent.code == kKeyF10) CancelTape();
}

void AskCancelTape() {
  ShortBeep();
  BottomLineKeeper keep("Cancel Tape Operation - (Y or N)");
  for (;;) {
    WaitForKey();
    const auto key = static_cast<char>(Keyboard.KeyEvent.code);
    if (key == 'Y' || key == 'y') {
      CancelTape();
      return;
    }
    if (key == 'N' || key == 'n') return;
  }
}

// The error check after every driver call; false once cancelled.
bool CheckTapeCall(int error) {
  if (error != 0) {
    TapePrompt(fmt::format("Tape Error #{:>3} {} Press Return", error, TapeErrorText(error)));
    // An error ends the tape work whichever key is pressed; there is no retry at this level.
    CancelTape();
    return false;
  }
  PollKey();
  if (Keyboard.KeyEvent.Extended && Keyboard.KeyEvent.code == kKeyF10) AskCancelTape();
  return !TapeUnit.cancelled;
}

// Tests the drive afresh after each prompt, so it leaves only when the drive is ready or the
// operator cancels with F10.
bool WaitUntilReady(bool writing) {
  while (!TapeUnit.cancelled) {
    if (!TapeDriverOnLine()) {
      TapePrompt("Tape Drive Is Not On Line-Correct then Press Return or F10 to Cancel");
    } else if (writing && TapeDriverWriteProtected()) {
      TapePrompt("Tape Is Write Protected");
    } else {
      return true;
    }
  }
  return false;
}

// The end of the reel: two tape marks, close, the operator unloads and
// loads the next reel.
void ChangeReel() {
  if (CheckTapeCall(TapeDriverWriteMark())) (void)CheckTapeCall(TapeDriverWriteMark());
  (void)TapeDriverClose();
  // Set before the operator is asked, so that after a cancel or a failed reopening CloseTape does
  // not close the driver twice.
  TapeUnit.open = false;
  {
    // This scope ends before the next prompt, so the prompt saves the original line and not this
    // text.
    BottomLineKeeper keep("At End Of Tape! Press Unload On Tape Drive.");
    (void)TapeDriverUnload();
  }
  TapePrompt("Load Next Tape  - Press Any Key When Ready");
  if (TapeUnit.cancelled) return;
  if (!CheckTapeCall(TapeDriverOpen(static_cast<std::uint16_t>(TapeUnit.buffer.size())))) return;
  TapeUnit.open = true;
  (void)WaitUntilReady(true);
}

// Reads the next block into the buffer, growing it while blocks are too long.
void LoadTapeBlock() {
  TapeUnit.read_position = 0;
  TapeUnit.block_length = 0;
  TapeUnit.block_loaded = false;
  for (;;) {
    std::size_t length = 0;
    bool too_long = false;
    const std::size_t capacity = std::min(TapeUnit.capacity, TapeUnit.buffer.size());
    if (!CheckTapeCall(TapeDriverReadBlock(std::span(TapeUnit.buffer).first(capacity), length, too_long))) return;
    if (!too_long) {
      TapeUnit.at_largest = false;
      TapeUnit.end_of_file = length == 0;
      // The first large block settles the read size: with capacity 32768, last_capacity 2048 and
      // length 8000 it becomes 8256. ReopenTape then raises last_capacity too, so further blocks
      // of that length leave it alone.
      if (length < TapeUnit.capacity && length > TapeUnit.last_capacity) {
        TapeUnit.capacity = std::min(std::max<std::size_t>(4096, length + 256), TapeUnit.buffer.size());
        ReopenTape(static_cast<std::uint16_t>(TapeUnit.capacity));
      }
      if (TapeUnit.ebcdic) EbcdicToAscii(std::span(TapeUnit.buffer).first(length));
      TapeUnit.block_length = length;
      TapeUnit.block_loaded = true;
      return;
    }
    if (TapeUnit.at_largest) {
      TapePrompt("Tape Block Size is Too Large");
      CancelTape();
      return;
    }
    // Steps back so that the same block is read again with the larger capacity, 8256 growing to
    // 16512 if the buffer allows.
    if (!CheckTapeCall(TapeDriverBackBlock())) return;
    TapeUnit.capacity = std::max<std::size_t>(4096, std::min(TapeUnit.capacity * 2, TapeUnit.buffer.size()));
    TapeUnit.at_largest = TapeUnit.capacity == TapeUnit.buffer.size();
    ReopenTape(static_cast<std::uint16_t>(TapeUnit.capacity));
    if (TapeUnit.cancelled) return;
  }
}

}  // namespace

std::string_view TapeErrorText(int code) {
  if (code < 1 || code >= static_cast<int>(kTapeErrorTexts.size())) return "Unknown Tape Driver Error";
  return kTapeErrorTexts[code];
}

bool OpenTape(std::uint16_t block_length, std::size_t buffer_size) {
  // Clears an earlier cancel and the EBCDIC setting, so EnableEbcdic has to be called after this.
  TapeUnit = TapeUnitState{};
  if (!TapeDriverLoaded()) {
    TapePrompt("No Tape Driver Loaded");
    CancelTape();
    return false;
  }
  if (!WaitUntilReady(false)) return false;
  buffer_size = std::clamp<std::size_t>(buffer_size, 1, kTapeBufferLimit);
  const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(buffer_size, block_length));
  if (!CheckTapeCall(TapeDriverOpen(length))) return false;
  TapeUnit.buffer.assign(buffer_size, 0);
  TapeUnit.capacity = buffer_size;
  TapeUnit.last_capacity = length;
  TapeUnit.open = true;
  return true;
}

void SetTapeBlockLength(std::uint16_t length) {
  if (TapeUnit.cancelled || !TapeUnit.open) return;
  TapeUnit.last_capacity = length;
}

void WriteTapeBlock(std::span<const std::uint8_t> block) {
  if (TapeUnit.cancelled || !TapeUnit.open || block.empty()) return;
  if (!WaitUntilReady(true)) return;
  std::vector<std::uint8_t> bytes(block.begin(), block.end());
  if (TapeUnit.ebcdic) AsciiToEbcdic(bytes);
  bool end_of_reel = false;
  if (!CheckTapeCall(TapeDriverWriteBlock(bytes, end_of_reel))) return;
  if (end_of_reel) ChangeReel();
}

void WriteTapeMark() {
  if (TapeUnit.cancelled || !TapeUnit.open) return;
  (void)CheckTapeCall(TapeDriverWriteMark());
}

void RewindTape() {
  if (TapeUnit.cancelled || !TapeUnit.open) return;
  (void)CheckTapeCall(TapeDriverRewind());
}

void UnloadTape() {
  if (TapeUnit.cancelled || !TapeUnit.open) return;
  (void)CheckTapeCall(TapeDriverUnload());
}

void CloseTape() {
  // No test for cancelled here: a cancelled tape still has to be closed. A second call finds open
  // false and skips the driver.
  if (TapeUnit.open) (void)TapeDriverClose();
  TapeUnit.open = false;
  TapeUnit.buffer.clear();
  TapeUnit.buffer.shrink_to_fit();
}

void EnableEbcdic() { TapeUnit.ebcdic = true; }

void ReadTapeBytes(std::uint8_t* destination, std::size_t& count) {
  const std::size_t asked = count;
  count = 0;
  if (TapeUnit.cancelled || !TapeUnit.open) return;
  if (!TapeUnit.block_loaded || TapeUnit.read_position >= TapeUnit.block_length) {
    LoadTapeBlock();
    if (TapeUnit.cancelled) return;
  }
  // One call never crosses a block boundary: 100 bytes asked with 30 left gives 30, and the next
  // call loads a new block. A count of 0 also comes back for a zero-length block, a cancel or a
  // closed tape.
  count = std::min(asked, TapeUnit.block_length - TapeUnit.read_position);
  std::copy_n(TapeUnit.buffer.begin() + static_cast<std::ptrdiff_t>(TapeUnit.read_position), count, destination);
  TapeUnit.read_position += count;
}

// Only records the length, with which LoadTapeBlock compares the next block; the driver is not
// called.
void ReopenTape(std::uint16_t block_length) {
  if (TapeUnit.cancelled) return;
  // The image keeps its position across the reopen, as the drive keeps the reel's.
  TapeUnit.last_capacity = block_length;
}

void SkipTapeFiles(int n) {
  if (TapeUnit.cancelled || !TapeUnit.open || n < 1) return;
  BottomLineKeeper keep("** Skipping Block(s) **");
  // The check in the loop condition polls for F10 after each file, so a long skip can be stopped.
  for (int i = 0; i < n && CheckTapeCall(TapeDriverSkipFile()); ++i) {
  }
}

void SkipTapeBlocks(int n) {
  if (TapeUnit.cancelled || !TapeUnit.open || n < 1) return;
  BottomLineKeeper keep("** Skipping Block(s) **");
  for (int i = 0; i < n && CheckTapeCall(TapeDriverSkipBlock()); ++i) {
  }
}

void CloseTapeAtExit() { CloseTape(); }

void InitTapeUnit() {
  TapeUnit = TapeUnitState{};
  // Removing it first keeps a repeated start-up from registering the procedure twice.
  UnregisterExitProcedure(CloseTapeAtExit);
  RegisterExitProcedure(CloseTapeAtExit);
}
