// Output destination files: where text goes when output is to the "Disk
// File" slot or to a device that writes files (printertable.h), and the
// fixed-length byte records of the tape and inkjet formats.
//
// AskOutputDestination asks for the file name (default A:QVTEXT.TEX, then
// the last name used) or takes it from the batch script, handles an
// existing file (rename, overwrite, append) and opens it. Text lines are
// written with a running free-space check: when the disk is full a
// removable drive asks for the next disk, any other drive stops the run.
// The name "TAPE:" sends the output to the 9-track tape instead (the tape
// unit installs its writer in WriteTapeText).
//
// The names are checked before anything is opened: a name outside the drive
// map cannot be created (message 134), and a name that resolves to one of
// the suite's own files (QV-DIR.3, a list's data, index, status and sort
// files, the definition files QV86*.*, ORVND*.SCR, the script ORVNDA.SCP,
// ORVNDA.CFG, the message, menu, mask, help, printer, rate and postal
// tables) is refused. A write that fails stops the run with a message and leaves
// DestinationWriteFailed set: such output is never taken as done.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/screen/records.h"
#include "platform/dos.h"

inline constexpr std::string_view kDefaultDestinationName = "A:QVTEXT.TEX";
inline constexpr std::string_view kTapeDestinationName = "TAPE:";
inline constexpr std::size_t kDestinationNameLength = 80;
inline constexpr int kDestinationPromptWidth = 30;
inline constexpr std::size_t kOutputRecordSize = 2049;
inline constexpr std::size_t kOutputBlockSize = 16384;

// Messages of the unit.
inline constexpr int kDiskFullMessage = 60;           // "The Disk Is Full"
inline constexpr int kCannotCreateMessage = 134;      // "The File ^ Cannot Be Created"
inline constexpr int kNextDiskMessage = 147;          // "The Disk In Drive ^ Is Full"
inline constexpr int kOwnFileRefusedMessage = 210;    // "^ Is One Of Orvenda's Own Files"
inline constexpr int kWriteFailedMessage = 211;       // "The Output File ^ Could Not Be Written"

// --- state ------------------------------------------------------------------------
// The unit's state between calls.
struct DestinationState {
  // The name of the last destination (string[80]); the default of the next prompt.
  std::string DestinationName{kDefaultDestinationName};
  // Set by the label run for the inkjet and tape file formats: a file of
  // bytes with the default extension JS2 (otherwise text, extension TEX).
  bool ByteDestination = false;
  // Set by the report and form programs in chapter mode (or the header's
  // ChapterOutput): an empty name becomes the list's own .VP file.
  bool ChapterDestination = false;
  bool DestinationOpen = false;
  bool TapeDestination = false;
  // The drive of the name's letter; the current drive when it has none.
  char DestinationDrive = 'C';
  // Free space counted down as lines are written.
  std::uint64_t DestinationFreeBytes = 0;
  // A write to the destination failed: the run was stopped.
  bool DestinationWriteFailed = false;

  // The byte records of a byte destination: the record being built and the
  // block of records waiting to be written.
  std::array<std::uint8_t, kOutputRecordSize> OutputRecord{};
  std::size_t OutputRecordLength = 0;
  std::array<std::uint8_t, kOutputBlockSize + 1> OutputBlock{};
  std::size_t OutputBlockFill = 0;

  // The tape unit's writer of text to the tape ("TAPE:"); false when the
  // tape refused it. While none is set, output to the tape fails.
  bool (*WriteTapeText)(std::string_view text, bool line_end) = nullptr;

  // The open destination file and where the next byte goes.
  DosFile DestinationFile;
  std::uint64_t DestinationOffset = 0;
};
inline DestinationState Destination;
// The state above back to its start-up values, the tape writer unset, the
// destination file closed (tests).
void ResetDestination();

// --- the unit ---------------------------------------------------------------------
// Program start: the default name, flags clear, nothing open;
// CloseOutputDestination is chained on the exit procedures.
void InitOutputDestination();
// The "File Already Exists" popup (Rename Output File, Overwrite File,
// Append Data to End of File, Rename lit first) under the help topic
// FILE EXISTS, which stays set; the choice, kExistingFileCancel for F10.
enum ExistingFileChoice : int {
  kExistingFileCancel = 0,
  kExistingFileRename = 1,
  kExistingFileOverwrite = 2,
  kExistingFileAppend = 3,
};
[[nodiscard]] int ChooseExistingFileAction();
// Asks for the destination (or takes the batch script's OutputFile) and
// opens it. RunCancelled reports cancel (F10 at a prompt, the popup or a
// message; a batch name that cannot be used).
void AskOutputDestination();
// Writes the text (and CR LF when `line_end`) to the open destination,
// opening DestinationName for appending when none is open. Fewer free bytes
// than the text needs: the destination is closed and ChangeOutputDisk runs
// first. False when nothing was written (the run cancelled, a write error).
[[nodiscard]] bool WriteDestinationLine(std::string_view text, bool line_end);
// The disk of the destination is full: a removable drive asks for the next
// disk (message 147, F10 cancels) and the destination is asked again until
// one with room for `needed_bytes` is open; any other drive gives message
// 60 and cancels the run.
void ChangeOutputDisk(std::uint64_t needed_bytes);
// Writes what a byte destination still holds, closes the file, clears the
// disk-file slot's job mark and PrintToFile. Nothing when closed.
void CloseOutputDestination();
// Appends OutputRecord (OutputRecordLength bytes) to the block, writing the
// block first when the record would not fit.
void BufferOutputRecord();
// Writes the block and empties it.
void FlushOutputBuffer();

// --- name checks -------------------------------------------------------------------
// The name as the prompt hands it on: blanks at the ends removed, upper case.
[[nodiscard]] std::string CleanDestinationName(std::string_view typed);
// The drive a name writes to: the letter before ":", else the current drive.
[[nodiscard]] char DestinationDriveOf(std::string_view name);
// True when the name resolves to one of the suite's own files.
[[nodiscard]] bool IsSuiteOwnFile(std::string_view name);
// The name of a chapter file: the active list's drive, ":", its file name
// and ".VP".
[[nodiscard]] std::string ChapterFileName();
