// Output destination files.
#include "common/listdata/destination.h"

#include <algorithm>

#include "common/listdata/batch.h"
#include "common/listdata/directory.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/screen/config.h"
#include "common/screen/dosservices.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/windows.h"

namespace {

constexpr std::string_view kPromptHelp = "OUTPUT FILE";
constexpr std::string_view kPromptText = "Enter destination filename ";
constexpr int kAnyCharacterClass = 1;

constexpr int kFileExistsWidth = 27;

// The suite's own files in its working directory and its data directory,
// by DOS wildcard: the list directory, the definition and screen files, the
// script, the configuration, the error history, and the message, menu,
// mask, help, printer, presort parameter and postal tables the programs
// read (qv1.804, QVP23.804, QV122.63C ...). They are matched against the
// name the host file has, so every spelling of one file is caught.
constexpr std::string_view kOwnFilePatterns[] = {
    "QV-*.*",       "QV86*.*",    "ORVND*.SCR", "ORVNDA.SCP", "ORVNDA.CFG",   "OV.MNU",
    "OV*.TBL",      "QV.*",       "QVXLATE.*",  "QVDISK.PRN", "OV-BLKTB.BMC", "QV*.804",
    "QV122.63C",    "ERROR.HST",  "OVSACKS.SET", "BARCHARS.TXT",
};
// The files of a list beside its data file: indexes, status file, sort
// order, and the presort's hand-over files (summary, packs, sacks, sack
// order, label selection).
constexpr std::string_view kListFileExtensions[] = {".ID1", ".ID2", ".ID3", ".INF", ".SRT",
                                                    ".PRE", ".PPF", ".SCK", ".ORD", ".PSL"};

void CancelRun() { RunFlags.RunCancelled = true; }

// Host path of a DOS name, upper-cased so that two spellings of one file
// compare equal; empty when the name does not translate.
std::string HostKey(std::string_view dos_name) {
  std::string host;
  if (TranslateDosPath(dos_name, host) != kDosOk) return {};
  return UpperCase(host);
}

std::string HostDirectoryOf(const std::string& host_key) {
  const std::size_t cut = host_key.find_last_of('/');
  return cut == std::string::npos ? std::string() : host_key.substr(0, cut);
}

bool IsListFile(const std::string& host_key) {
  if (!DosFileExists(kListDirectoryFile)) return false;
  const int count = std::clamp<int>(ListDirectory.DirHeader.ListCount, 0, 9999);
  for (int n = 1; n <= count; ++n) {
    DirectoryRecordBytes bytes{};
    if (!ReadDirectoryRecord(n, bytes).ok()) break;
    ListEntry entry{};
    DecodeListEntry(bytes, entry);
    const std::string base = BuildBasePath(BuildDataFileName(entry), Config.NetworkPrefix);
    if (HostKey(base + std::string(DataFileExtension(entry))) == host_key) return true;
    for (std::string_view extension : kListFileExtensions) {
      if (HostKey(base + std::string(extension)) == host_key) return true;
    }
  }
  return false;
}

// Closes the file; false when the close reports an error.
bool StopWriting() {
  const bool closed = CloseDosFile(Destination.DestinationFile) == kDosOk;
  Destination.DestinationOpen = false;
  PrintEngine.PrintToFile = false;
  PrintEngine.WriteDestinationText = nullptr;
  ClearSlotJobMark(kSlotDiskFile);
  return closed;
}

// A write that failed: the run stops and the output is never taken as done.
void WriteFailed(std::string_view name) {
  (void)StopWriting();
  Destination.DestinationWriteFailed = true;
  ShowMessage(kWriteFailedMessage, name);
  CancelRun();
}

void WriteDestinationTextHook(std::string_view text, bool line_end) { (void)WriteDestinationLine(text, line_end); }

[[nodiscard]] int OpenDestinationFile(const std::string& name, bool append) {
  DosFile file;
  int error = kDosOk;
  std::uint64_t size = 0;
  if (append && DosFileExists(name)) {
    error = OpenDosFile(name, DosOpenMode::ReadWrite, file);
    if (error == kDosOk) error = DosFileSize(file, size);
  } else {
    error = OpenDosFile(name, DosOpenMode::Create, file);
  }
  if (error != kDosOk) {
    (void)CloseDosFile(file);
    return error;
  }
  Destination.DestinationFile = file;
  Destination.DestinationOffset = size;
  Destination.DestinationOpen = true;
  Destination.DestinationDrive = DestinationDriveOf(name);
  if (DriveFreeBytes(Destination.DestinationDrive, Destination.DestinationFreeBytes) != kDosOk)
    Destination.DestinationFreeBytes = 0;
  if (Destination.ByteDestination) {
    Destination.OutputBlockFill = 0;
  } else {
    PrintEngine.PrintToFile = true;
    PrintEngine.WriteDestinationText = WriteDestinationTextHook;
  }
  PrintEngine.LinePosition = 1;
  return kDosOk;
}

// Message 134 for a name that cannot be created; true when the run is
// cancelled (F10, or a batch run, whose name would only fail again).
bool CannotCreate(std::string_view name) {
  ShowMessage(kCannotCreateMessage, name);
  if (Messages.MessageAnsweredF10 || RunFlags.BatchRunActive) {
    CancelRun();
    return true;
  }
  return false;
}

// The name of the next try: the batch script's, or the operator's answer.
// False when cancelled.
bool NextDestinationName(std::string& name, bool chapter) {
  if (RunFlags.BatchRunActive) {
    if (!NextBatchOutputFile()) return false;
    name = CleanDestinationName(Batch.OutputFile);
  } else {
    std::uint8_t key = 0;
    name = CleanDestinationName(PromptLine(kPromptHelp, kPromptText, Destination.DestinationName,
                                           kDestinationPromptWidth, kAnyCharacterClass, key));
    if (key == kKeyF10) return false;
  }
  if (chapter && name.empty()) name = ChapterFileName();
  return true;
}

// How an existing file is opened: false to ask for the name again (rename),
// RunCancelled set by F10.
bool ChooseExistingFileUse(bool& append) {
  if (RunFlags.BatchRunActive) {
    append = !Batch.OverwriteOutput;
    return true;
  }
  const std::string topic = Windows.HelpTopicName;
  const int choice = ChooseExistingFileAction();
  Windows.HelpTopicName = topic;
  if (choice == kExistingFileCancel) CancelRun();
  append = choice == kExistingFileAppend;
  return choice == kExistingFileOverwrite || choice == kExistingFileAppend;
}

}  // namespace

int ChooseExistingFileAction() {
  Windows.HelpTopicName = "FILE EXISTS";
  const std::string items = PopupText("File Already Exists", kFileExistsWidth,
                                      {"Rename Output File", "Overwrite File", "Append Data to End of File"});
  return ChooseFromPopup(items, kFileExistsWidth, kExistingFileRename);
}

void ResetDestination() {
  (void)CloseDosFile(Destination.DestinationFile);
  Destination = DestinationState{};
}

void InitOutputDestination() {
  RegisterExitProcedure(CloseOutputDestination);
  Destination.DestinationName = std::string(kDefaultDestinationName);
  Destination.ByteDestination = false;
  Destination.ChapterDestination = false;
  Destination.DestinationOpen = false;
  Destination.TapeDestination = false;
  Destination.DestinationWriteFailed = false;
  Destination.DestinationFreeBytes = 0;
  Destination.OutputRecordLength = 0;
  Destination.OutputBlockFill = 0;
}

std::string CleanDestinationName(std::string_view typed) {
  std::string name(typed);
  Trim(name);
  return UpperCase(name).substr(0, kDestinationNameLength);
}

char DestinationDriveOf(std::string_view name) { return DriveOfPath(name); }

std::string ChapterFileName() {
  std::string name(1, ListDirectory.CurrentEntry.DataDrive);
  name += ':';
  name += ListDirectory.CurrentEntry.GroupChar;
  name += ListDirectory.CurrentEntry.ListName.Text();
  RemoveBlanks(name);
  return name + ".VP";
}

bool IsSuiteOwnFile(std::string_view name) {
  // The host path the name resolves to: a trailing "\", "." parts or
  // another drive's spelling of the same folder lead to the same file.
  const std::string key = HostKey(name);
  if (key.empty()) return false;
  const std::string directory = HostDirectoryOf(key);
  const std::string file_name = key.substr(directory.size() + (directory.size() < key.size() ? 1 : 0));
  const std::string current = HostKey(std::string(1, CurrentDrive()) + ":" + CurrentDirectory(CurrentDrive()));
  if (directory == current || directory == HostKey(DataDirectoryPath())) {
    for (std::string_view pattern : kOwnFilePatterns) {
      if (MatchDosWildcard(pattern, file_name)) return true;
    }
  }
  // The configuration file found at start-up may lie outside every drive.
  if (!Config.ConfigFilePath.empty()) {
    const std::string config = HostKey(Config.ConfigFilePath);
    if (key == (config.empty() ? UpperCase(Config.ConfigFilePath) : config)) return true;
  }
  return IsListFile(key);
}

void AskOutputDestination() {
  RunFlags.RunCancelled = false;
  Destination.DestinationWriteFailed = false;
  if (Destination.DestinationOpen) CloseOutputDestination();
  Destination.TapeDestination = false;
  const bool chapter = Destination.ChapterDestination || ListDirectory.DirHeader.ChapterOutput != 0;
  if (!chapter) {
    Destination.DestinationName =
        ForceExtension(Destination.DestinationName, Destination.ByteDestination ? "JS2" : "TEX");
  } else if (Destination.DestinationName.empty()) {
    Destination.DestinationName = ChapterFileName();
  }
  for (;;) {
    std::string name;
    if (!NextDestinationName(name, chapter)) {
      CancelRun();
      return;
    }
    Destination.DestinationName = name;
    if (name == kTapeDestinationName) {
      Destination.TapeDestination = true;
      return;
    }
    if (HostKey(name).empty()) {
      // Outside the drive map, or a directory that is not there.
      if (CannotCreate(name)) return;
      continue;
    }
    if (IsSuiteOwnFile(name)) {
      ShowMessage(kOwnFileRefusedMessage, name);
      if (Messages.MessageAnsweredF10 || RunFlags.BatchRunActive) {
        CancelRun();
        return;
      }
      continue;
    }
    bool append = false;
    if (DosFileExists(name) && !ChooseExistingFileUse(append)) {
      if (RunFlags.RunCancelled) return;
      continue;
    }
    if (OpenDestinationFile(name, append) == kDosOk) return;
    if (CannotCreate(name)) return;
  }
}

bool WriteDestinationLine(std::string_view text, bool line_end) {
  const std::uint64_t needed = text.size() + 2;
  if (Destination.TapeDestination) {
    if (Destination.WriteTapeText == nullptr || !Destination.WriteTapeText(text, line_end)) {
      WriteFailed(kTapeDestinationName);
      return false;
    }
    if (line_end) ++PrintEngine.LinePosition;
    return true;
  }
  if (Destination.DestinationWriteFailed) return false;
  if (!Destination.DestinationOpen && OpenDestinationFile(Destination.DestinationName, true) != kDosOk) {
    WriteFailed(Destination.DestinationName);
    return false;
  }
  // A line gets its CR LF in a buffer of its own; a block of rows is
  // written as it stands.
  static std::string with_line_end;
  std::string_view bytes = text;
  if (line_end) {
    with_line_end.assign(text);
    with_line_end += "\r\n";
    bytes = with_line_end;
  }
  // A disk found full while writing gets the same turn as one counted full
  // before: the line goes whole onto the next disk.
  for (int turn = 0; turn < 2; ++turn) {
    if (Destination.DestinationFreeBytes < needed || turn > 0) {
      CloseOutputDestination();
      ChangeOutputDisk(needed);
      if (RunFlags.RunCancelled || !Destination.DestinationOpen) return false;
      if (Destination.TapeDestination) return WriteDestinationLine(text, line_end);
    }
    const int error = WriteDosFile(Destination.DestinationFile, Destination.DestinationOffset, bytes.data(), bytes.size());
    if (error == kDosOk) {
      Destination.DestinationOffset += bytes.size();
      Destination.DestinationFreeBytes -= std::min(Destination.DestinationFreeBytes, needed);
      if (line_end) ++PrintEngine.LinePosition;
      return true;
    }
    if (error != kDosDiskFull || !DriveIsRemovable(Destination.DestinationDrive) || turn > 0) break;
    // Take back what part of the line reached the full disk.
    if (TruncateDosFile(Destination.DestinationFile, Destination.DestinationOffset) != kDosOk) break;
  }
  WriteFailed(Destination.DestinationName);
  return false;
}

void ChangeOutputDisk(std::uint64_t needed_bytes) {
  for (;;) {
    const char drive = Destination.DestinationDrive;
    if (!DriveIsRemovable(drive)) {
      ShowMessage(kDiskFullMessage, "1");
      CancelRun();
      return;
    }
    ShowMessage(kNextDiskMessage, std::string(1, drive) + ":");
    if (Messages.MessageAnsweredF10) {
      CancelRun();
      return;
    }
    AskOutputDestination();
    if (RunFlags.RunCancelled || Destination.TapeDestination) return;
    if (Destination.DestinationOpen && Destination.DestinationFreeBytes >= needed_bytes) return;
    CloseOutputDestination();
  }
}

void CloseOutputDestination() {
  if (!Destination.DestinationOpen) return;
  ClearSlotJobMark(kSlotDiskFile);
  if (Destination.ByteDestination && Destination.OutputBlockFill > 0) FlushOutputBuffer();
  if (!Destination.DestinationOpen) return;  // the flush failed and closed it
  // The file is closed as DOS closes it, not committed: the next program
  // reads it at once. A close that reports an error is a failed write.
  if (!StopWriting()) WriteFailed(Destination.DestinationName);
}

void BufferOutputRecord() {
  const std::size_t length = std::min(Destination.OutputRecordLength, Destination.OutputRecord.size());
  if (Destination.OutputBlockFill + length > kOutputBlockSize) FlushOutputBuffer();
  if (Destination.DestinationWriteFailed) return;
  std::copy_n(Destination.OutputRecord.begin(), length,
              Destination.OutputBlock.begin() + static_cast<std::ptrdiff_t>(Destination.OutputBlockFill));
  Destination.OutputBlockFill += length;
}

void FlushOutputBuffer() {
  if (Destination.OutputBlockFill == 0) return;
  if (!Destination.DestinationOpen && !Destination.TapeDestination &&
      OpenDestinationFile(Destination.DestinationName, true) != kDosOk) {
    Destination.OutputBlockFill = 0;
    WriteFailed(Destination.DestinationName);
    return;
  }
  const int error =
      WriteDosFile(Destination.DestinationFile, Destination.DestinationOffset, Destination.OutputBlock.data(), Destination.OutputBlockFill);
  if (error != kDosOk) {
    Destination.OutputBlockFill = 0;
    WriteFailed(Destination.DestinationName);
    return;
  }
  Destination.DestinationOffset += Destination.OutputBlockFill;
  Destination.DestinationFreeBytes -=
      std::min<std::uint64_t>(Destination.DestinationFreeBytes, Destination.OutputBlockFill);
  Destination.OutputBlockFill = 0;
}
