// DOS services (interrupt 21h) as the suite's programs expect them, on Linux.
//
// Drive letters map to host directories (settings.h); every DOS path the
// suite spells ("C:\ORVENDA\QV-DIR.3", "A:QVTEXT.TEX", "QV-DIR.3") goes
// through TranslateDosPath, which applies the drive's current directory and
// matches each path part case-insensitively. Errors come back as DOS error
// codes (0 = none), the numbers messages and ERROR.HST show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// DOS error codes the suite shows.
enum DosErrorCode : int {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInsufficientMemory = 8,
  kDosInvalidDrive = 15,
  kDosCurrentDirectory = 16,  // attempt to remove the current directory
  kDosNotSameDevice = 17,
  kDosWriteProtected = 19,
  kDosNotReady = 21,
  kDosSeekError = 25,
  kDosWriteFault = 29,
  kDosReadFault = 30,
  kDosGeneralFailure = 31,
  kDosSharingViolation = 32,
  kDosDiskFull = 39,          // Turbo Pascal's "disk write error" is 101; the suite shows 39 / 101 where it says so
  kDosFileExists = 80,
  kDosInvalidParameter = 87,
  kDosAmbiguousName = 200,    // two host files differ only in case: refused, never a silent pick
  kDosPathOutsideDrive = 201, // a path part would climb out of its drive
};

// errno to DOS error code, one table for the whole suite.
int DosErrorFromErrno(int err);
// Short English text of a DOS error code ("File not found").
std::string_view DosErrorText(int code);

// --- drives ---------------------------------------------------------------
// Sets up the drive map from the settings (idempotent; called by every
// program's start-up and by the launcher). Creates missing drive folders.
void InitDosDrives();
// Forgets the drive map and the current directories; the next call into this
// unit sets them up again from the settings (ReloadSettings calls it).
void ResetDosDrives();
// 'A'..'Z' -> host directory, empty when the drive does not exist.
std::string DriveHostRoot(char drive);
bool DriveExists(char drive);
bool DriveIsRemovable(char drive);
// Capacity setting of a removable drive in bytes, 0 when it has none.
std::uint64_t DriveCapacityBytes(char drive);
// [drives] CDROM names the letters that count as CD-ROM drives.
bool DriveIsCdrom(char drive);
// The highest removable and the highest fixed drive letters (0 when none);
// CD-ROM drives count as neither.
void LastDriveLetters(char& last_floppy, char& last_hard);
char CurrentDrive();                       // upper-case letter
[[nodiscard]] int SetCurrentDrive(char drive);
// Current directory of a drive in DOS form, "\ORVENDA" (no drive, leading \).
std::string CurrentDirectory(char drive);
[[nodiscard]] int ChangeDirectory(std::string_view dos_path);  // "C:\ORVENDA", "\X", "SUB"
[[nodiscard]] int MakeDirectory(std::string_view dos_path);
[[nodiscard]] int RemoveDirectory(std::string_view dos_path);
// Full DOS form of a path: "A:QVTEXT.TEX" -> "A:\QVTEXT.TEX".
std::string FullDosPath(std::string_view dos_path);

// Translates a DOS path to a host path. Existing parts are matched
// case-insensitively; a missing last part keeps its spelling (so new files
// are created as the program spells them). Returns a DOS error code:
// kDosPathNotFound when a directory part is missing, kDosAmbiguousName when
// two host names differ only in case, kDosPathOutsideDrive when ".." would
// leave the drive, kDosInvalidDrive for an unmapped letter.
[[nodiscard]] int TranslateDosPath(std::string_view dos_path, std::string& host_path);

// --- files ----------------------------------------------------------------
enum class DosOpenMode { Read, ReadWrite, Create /* new or truncated, read-write */ };

struct DosFile {
  int fd = -1;
  // Removable drive whose capacity bounds this file's growth, 0 for none.
  char limited_drive = 0;
  bool IsOpen() const { return fd >= 0; }
};

[[nodiscard]] int OpenDosFile(std::string_view dos_path, DosOpenMode mode, DosFile& file);
// Positioned read; `got` < `count` at end of file (not an error).
[[nodiscard]] int ReadDosFile(DosFile file, std::uint64_t offset, void* buffer, std::size_t count,
                              std::size_t& got);
// Positioned write of all `count` bytes (a short write is kDosDiskFull).
[[nodiscard]] int WriteDosFile(DosFile file, std::uint64_t offset, const void* buffer, std::size_t count);
[[nodiscard]] int DosFileSize(DosFile file, std::uint64_t& size);
[[nodiscard]] int TruncateDosFile(DosFile file, std::uint64_t size);
[[nodiscard]] int FlushDosFile(DosFile file);
[[nodiscard]] int CloseDosFile(DosFile& file);  // safe on a closed file

// The owner of an open file: it closes the file when it goes out of scope,
// dropping the close's status, so a file only read needs no close on each
// way out. A file written is closed with Close(), which answers the status.
struct ScopedDosFile {
  DosFile Handle;

  ScopedDosFile() = default;
  ~ScopedDosFile() { (void)CloseDosFile(Handle); }
  ScopedDosFile(const ScopedDosFile&) = delete;
  ScopedDosFile& operator=(const ScopedDosFile&) = delete;
  ScopedDosFile(ScopedDosFile&& other) noexcept : Handle(std::exchange(other.Handle, DosFile{})) {}
  ScopedDosFile& operator=(ScopedDosFile&& other) noexcept {
    if (this != &other) {
      (void)CloseDosFile(Handle);
      Handle = std::exchange(other.Handle, DosFile{});
    }
    return *this;
  }
  [[nodiscard]] int Close() { return CloseDosFile(Handle); }
};

// The same on a host path (files FindOnPath found outside the drives, the
// settings file, logs).
[[nodiscard]] int OpenHostFile(const std::string& host_path, DosOpenMode mode, DosFile& file);
[[nodiscard]] int ReadWholeHostFile(const std::string& host_path, std::string& bytes);
// `mode` -1 keeps the old file's mode (a new file: 0666 less the umask);
// else the new file has that mode from its first byte on.
[[nodiscard]] int WriteWholeHostFile(const std::string& host_path, std::string_view bytes, int mode = -1);

bool DosFileExists(std::string_view dos_path);
[[nodiscard]] int DeleteDosFile(std::string_view dos_path);
// Renames as DOS does (never over an existing name); the file is flushed
// first and its folder after, so a crash leaves it whole under one name.
[[nodiscard]] int RenameDosFile(std::string_view from, std::string_view to);
// The same, but an existing `to` is replaced in one step (a reader finds
// the old file or the new one, never none): for work files that take the
// place of the file they were written for.
[[nodiscard]] int RenameDosFileOver(std::string_view from, std::string_view to);
[[nodiscard]] int CopyDosFile(std::string_view from, std::string_view to);
// Whole-file helpers. WriteWholeDosFile writes a new file beside the old one,
// flushes it and renames it over the old one.
[[nodiscard]] int ReadWholeDosFile(std::string_view dos_path, std::string& bytes);
[[nodiscard]] int WriteWholeDosFile(std::string_view dos_path, std::string_view bytes);
[[nodiscard]] int AppendDosFile(std::string_view dos_path, std::string_view bytes);

// Removes the work files (".NAME.orvtmp-PID-XXXXXX") a killed run of a
// program left in a host folder: those whose process no longer runs.
// Returns how many went. Every program's start-up calls it for its folders.
int RemoveStaleWorkFiles(const std::string& host_folder);
// The same in the current folder of every drive and the settings folder.
int RemoveStaleWorkFilesOfDrives();

// The crash tests' counter of changing file operations (a file created,
// written, truncated, renamed or deleted); with ORVENDA_TEST_KILL_AT_FILE_OP
// = "PROGRAM:N" that program kills itself (SIGKILL) just before its N-th.
// Every changing operation of this unit calls it.
void CountFileOperation();

// --- directory search (find first / find next) ------------------------------
enum DosAttribute : std::uint8_t {
  kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04,
  kAttrVolume = 0x08, kAttrDirectory = 0x10, kAttrArchive = 0x20,
};
struct DosDirEntry {
  std::string name;        // host spelling
  std::uint8_t attributes = 0;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // seconds since the epoch
};
// DOS wildcard match of one name ("*.DAT", "QV86?.LAY"), case-insensitive,
// with DOS's rules: the name and extension are matched separately, "*" ends
// its part, "?" matches one character or none at the end of a part.
bool MatchDosWildcard(std::string_view pattern, std::string_view name);
// Lists the entries of a directory that match "C:\DIR\*.DAT", sorted by name.
// Directories are included only when `attributes` has kAttrDirectory, hidden
// and system files only when it has their bits (as DOS does). No match is
// kDosOk with an empty list; a missing directory is kDosPathNotFound.
[[nodiscard]] int FindDosFiles(std::string_view dos_pattern, std::uint8_t attributes,
                               std::vector<DosDirEntry>& found);
[[nodiscard]] int GetDosAttributes(std::string_view dos_path, std::uint8_t& attributes);
// Read-only comes from the host mode bits; archive, hidden and system live
// in the user.DOSATTRIB extended attribute, or in a side file ".orvenda-attr"
// in the directory where the file system keeps no user attributes. A file
// changed after its archive bit was cleared shows the bit set again.
[[nodiscard]] int SetDosAttributes(std::string_view dos_path, std::uint8_t attributes);
// Tests: keep attributes in side files as on a file system without xattrs.
void UseDosAttributeSideFiles(bool on);

// --- free space -------------------------------------------------------------
// Bytes free on a drive; removable drives honour their capacity setting
// (capacity minus bytes in use), so "insert the next disk" can be reproduced.
[[nodiscard]] int DriveFreeBytes(char drive, std::uint64_t& free_bytes);
[[nodiscard]] int DriveTotalBytes(char drive, std::uint64_t& total_bytes);
// The machine's physical memory in bytes (0 when it cannot be told): what
// memory-sized settings are reckoned from.
[[nodiscard]] std::uint64_t PhysicalMemoryBytes();

// --- date and time (interrupt 21h functions 2Ah, 2Ch) ----------------------
struct DosDateTime {
  int year = 0, month = 0, day = 0, weekday = 0;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};
// The suite's clock: the host's local time moved by the operator's own
// offset (the date and time of the system settings, orvenda.ini [clock]
// OFFSET_SECONDS). The host clock itself is never set.
DosDateTime DosNow();
// Moves the suite's clock so that it reads `wanted` now (year, month, day,
// hour, minute, second; the rest is ignored) and stores the offset. False
// for a time the host cannot represent or a settings file that cannot be
// written (the clock is then left as it was).
[[nodiscard]] bool SetDosDateTime(const DosDateTime& wanted);

// --- program environment ----------------------------------------------------
// Directory the running program was loaded from, as a host path.
std::string ProgramHostDirectory();
// The running program's own file, as a host path.
std::string ProgramHostPath();
// The suite's shipped data directory, share/orvenda beside the programs'
// bin/ (the shape of the build and of an install), as a host path; empty
// when there is none.
std::string ShareHostDirectory();
// A file of that directory as a host path; empty when it holds no such file.
std::string ShippedHostFile(std::string_view name);
// DOS form of a host path that lies on a mapped drive ("C:\ORVENDA\X"),
// empty when it lies on none.
std::string HostToDosPath(const std::string& host_path);
// Offset of a code address from the start of the program image (what
// `addr2line -e PROGRAM` takes), 0 when unknown. Error reports show it as
// segment:offset, its upper and lower 16 bits.
std::uint32_t ProgramCodeOffset(const void* code_address);
// The PATH environment entries, host paths.
std::vector<std::string> HostSearchPath();
// Looks for a file the DOS way: the bare name in the current directory, then
// the program's directory, then each PATH directory from left to right. The
// first existing file wins. `found_path` is a DOS path when it lies on a
// mapped drive, else a host path (opened through OpenHostFile).
bool FindOnPath(std::string_view name, std::string& found_path);
