// Labels and text to tape.
#include "common/output/tapeoutput.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "common/listdata/destination.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/listdata/statusfile.h"
#include "common/output/devicenames.h"
#include "common/output/inkjet.h"
#include "common/output/labelrun.h"
#include "common/output/tapedriver.h"
#include "common/output/tapelabels.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/runstate.h"

namespace {

// Gathers text into a record and moves finished records into a block, which is written when the
// next record would overflow it or when output finishes. Label lines complete a record after a
// given count, text lines at each line end, and both then share PackRecord and NextTapeVolume. The
// state lives in TapeOutput, where active tells whether the tape is open; the first writer to need
// the tape opens it. RunCancelled stops the writers, and FinishTapeOutput must run last to put out
// the part-filled block and the tape marks.
constexpr std::string_view kLineEnd = "\r\n";

// The batch default of the block size, by the running program.
int DefaultBlockSize() {
  // Interactive runs get 8192, which AskTapeBlockSize uses both as the suggested answer and as the
  // upper bound.
  if (!RunFlags.BatchRunActive) return kDefaultTapeBlockSize;
  // The program's own name: the folders it was started from do not count.
  const std::string name = StatusProgramName();
  if (name.find("LABRP") != std::string::npos || name.find("FORM") != std::string::npos) return 6144;
  if (name.find("MAINT") != std::string::npos) return 2048;
  return kDefaultTapeBlockSize;
}

void MoveRecordIntoBlock() {
  TapeOutput.block.insert(TapeOutput.block.end(), TapeOutput.record.begin(), TapeOutput.record.end());
  TapeOutput.record.clear();
}

// Moves the record into the block, writing the block first when the record
// would not fit; a record longer than a block goes out in block-size pieces.
void PackRecord() {
  // A record that fills the block exactly still goes in: 4000 bytes held and 96 more make 4096,
  // which is not over a limit of 4096, so the block waits for the next record.
  if (TapeOutput.block.size() + TapeOutput.record.size() > TapeOutput.block_limit) NextTapeVolume();
  // With a limit of 4096, a record of 10000 bytes writes two pieces of 4096, and the remaining
  // 1808 stay in the block for later records to join. The cancel test ends the splitting once a
  // write has stopped the run.
  while (TapeOutput.record.size() > TapeOutput.block_limit && !RunFlags.RunCancelled) {
    const std::string rest = TapeOutput.record.substr(TapeOutput.block_limit);
    TapeOutput.record.resize(TapeOutput.block_limit);
    MoveRecordIntoBlock();
    NextTapeVolume();
    TapeOutput.record = rest;
  }
  MoveRecordIntoBlock();
}

bool WriteTapeTextHook(std::string_view text, bool line_end) { return WriteTapeTextLine(text, line_end); }

void FinishTapeOutputAtExit() { FinishTapeOutput(); }

}  // namespace

void StartTapeOutput(std::uint16_t block_length) {
  TapeOutput.volume = 1;
  TapeOutput.block.clear();
  TapeOutput.block.reserve(kTapeBlockBufferBytes);
  TapeOutput.record.clear();
  TapeOutput.record_counter = 1;
  TapeOutput.line_index = 0;
  TapeOutput.block_limit = std::min<std::size_t>(block_length, kTapeBlockBufferBytes);
  if (!OpenTape(block_length, kTapeBlockBufferBytes)) {
    RunFlags.RunCancelled = true;
    return;
  }
  if (TapeOutput.rewind_at_end) RewindTape();
  // Set only after a successful open, so after a failed one FinishTapeOutput returns at once.
  TapeOutput.active = true;
  // The Videojet message file goes once a program run, before the labels.
  if (DeviceNameIs(PrinterTable.CurrentDeviceName, kVideojetDevice) && !InkjetOutput.message_file_sent &&
      !InkjetOutput.message_file.empty()) {
    InkjetOutput.message_file_sent = true;
    SendMessageFile();
  }
  // The set-up blocks, and the EBCDIC choice, hold for every run of the
  // program: the questions themselves are asked once.
  if (DeviceNameIs(PrinterTable.CurrentDeviceName, kDiconixDevice)) {
    // The edges are inclusive, hence the 1 added: columns 1 to 40 give a width of 40.
    const DefinitionHeader& label = LabelUnit.ActiveLabelHeader;
    WriteTapeSetupLabels(label.Right - label.Left + 1, label.Bottom - label.Top + 1, LabelRun.presort.presort_run);
  }
}

void WriteTapeLabelLine(int lines, std::string_view line) {
  if (!TapeOutput.active) StartTapeOutput(kLabelTapeBlockBytes);
  if (RunFlags.RunCancelled) return;
  TapeOutput.record.append(line);
  if (DeviceNameIs(PrinterTable.CurrentDeviceName, kTapeDevice)) TapeOutput.record.append(kLineEnd);
  ++TapeOutput.line_index;
  // With lines at 3, the first two calls only extend the record and the third packs it. A count of
  // zero or less is treated as a one-line label.
  if (TapeOutput.line_index < std::max(lines, 1)) return;
  TapeOutput.line_index = 0;
  // Text output shares this limit and may have set it to the size the operator chose, so labels
  // put their own back before packing.
  TapeOutput.block_limit = kLabelTapeBlockBytes;
  PackRecord();
  ++TapeOutput.record_counter;
}

bool WriteTapeTextLine(std::string_view text, bool line_end) {
  if (RunFlags.RunCancelled) return false;
  TapeOutput.record.append(text);
  if (!line_end) return true;
  TapeOutput.record.append(kLineEnd);
  if (TapeOutput.text_record_length == 0) {
    // Starting the tape clears the buffers: the first record waits aside.
    const std::string first = std::move(TapeOutput.record);
    // The length includes CR LF, so even an empty first line gives 2 and the zero that means "not
    // asked yet" cannot recur until FinishTapeOutput resets it.
    TapeOutput.text_record_length = first.size();
    AskTapeBlockSize(TapeOutput.text_record_length);
    if (RunFlags.RunCancelled) return false;
    TapeOutput.record = first;
  }
  PackRecord();
  return !RunFlags.RunCancelled;
}

void AskTapeBlockSize(std::size_t minimum) {
  const int largest = DefaultBlockSize();
  int size = largest;
  bool ebcdic = false;
  if (!RunFlags.BatchRunActive) {
    for (;;) {
      std::uint8_t end_key = 0;
      const std::string answer =
          PromptLine("TAPE", "Tape Block Size", std::to_string(largest), 5, 0, end_key);
      if (end_key == kKeyF10) {
        RunFlags.RunCancelled = true;
        return;
      }
      const auto [end, error] = std::from_chars(answer.data(), answer.data() + answer.size(), size);
      // The whole answer must be a number, so "80x" is refused. A first line of 78 characters
      // makes a record of 80 with its CR LF, and sizes from 80 to 8192 are then accepted.
      if (error == std::errc{} && end == answer.data() + answer.size() && size >= static_cast<int>(minimum) &&
          size <= largest) {
        break;
      }
      ShowMessage(kTapeBlockSizeMessage, std::to_string(minimum) + "-" + std::to_string(largest));
    }
    std::uint8_t end_key = 0;
    const std::string answer = PromptLine("TAPE", "EBCDIC (Y or N)", "N", 1, 0, end_key);
    if (end_key == kKeyF10) {
      RunFlags.RunCancelled = true;
      return;
    }
    ebcdic = !answer.empty() && std::toupper(static_cast<unsigned char>(answer[0])) == 'Y';
  }
  if (!TapeOutput.active) StartTapeOutput(static_cast<std::uint16_t>(size));
  if (RunFlags.RunCancelled) return;
  SetTapeBlockLength(static_cast<std::uint16_t>(size));
  TapeOutput.block_limit = static_cast<std::size_t>(size);
  if (ebcdic) EnableEbcdic();
}

void NextTapeVolume() {
  if (!TapeOutput.active) StartTapeOutput(static_cast<std::uint16_t>(TapeOutput.block_limit));
  if (RunFlags.RunCancelled) return;
  // The driver is given the bytes actually held, not the limit: if 3900 bytes are waiting and a
  // record of 250 does not fit in 4096, a block of 3900 is written.
  SetTapeBlockLength(static_cast<std::uint16_t>(TapeOutput.block.size()));
  WriteTapeBlock(TapeOutput.block);
  TapeOutput.block.clear();
}

void FinishTapeOutput() {
  if (!TapeOutput.active) return;
  // An unfinished label or a text line without its end is still in the record here. It must be
  // packed before the block is tested, since packing can write one block and leave bytes in the
  // next.
  if (!TapeOutput.record.empty() && !RunFlags.RunCancelled) PackRecord();
  if (!TapeOutput.block.empty() && !RunFlags.RunCancelled) NextTapeVolume();
  // The tape marks go on the tape before the driver is closed.
  ++TapeOutput.files_written;
  // Two marks in a row are the customary end of data on a tape; a single mark only separates this
  // file from the one to follow.
  if (TapeOutput.rewind_at_end) {
    WriteTapeMark();
    WriteTapeMark();
    RewindTape();
  } else {
    WriteTapeMark();
  }
  if (TapeOutput.files_written >= kTapeFilesPerReel) TapeOutput.files_written = 0;
  CloseTape();
  TapeOutput.block = {};
  TapeOutput.record.clear();
  TapeOutput.text_record_length = 0;
  // Makes a second call harmless, so the exit step does nothing after a run that finished
  // normally.
  TapeOutput.active = false;
}

void InitTapeOutput() {
  TapeOutput = TapeOutputState{};
  InitTapeUnit();
  InitTapeSetupLabels();
  InitInkjetOutput();
  LabelUnit.LabelRunHooks.WriteTapeLabelLine = WriteTapeLabelLine;
  LabelUnit.LabelRunHooks.FinishTapeOutput = FinishTapeOutput;
  Destination.WriteTapeText = WriteTapeTextHook;
  // Withdrawing the step before registering it keeps a repeated start-up from leaving it
  // registered twice.
  UnregisterExitProcedure(FinishTapeOutputAtExit);
  RegisterExitProcedure(FinishTapeOutputAtExit);
}
