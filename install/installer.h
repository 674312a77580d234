// INST-QV: puts the suite into its directory from the loader disks (folders
// mapped as drives A: and B:), with its own small screen routines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/listdata/directory.h"

namespace inst {

// --- the run's settings and state ----------------------------------------------
struct SourceFile {
  std::string PaddedName;  // name part padded to 8, so the dot stands in position 9
  std::string Name;        // as it stands on the disk
  std::uint64_t Size = 0;
};

struct InstallState {
  std::string TargetDirectory;   // "C:\ORVENDA"
  std::string SourceDirectory;   // "A:\"
  bool NewInstallation = true;
  bool KeepQvzFiles = false;
  bool ConfigFound = false;      // ORVNDA.CFG was found at start-up
  bool AllStepsWorked = true;    // every file was copied and every archive unpacked
  std::vector<SourceFile> SourceFiles;
  std::string FixedDrives;       // letters A-Z of the fixed drives
  std::string RemovableDrives;
};
inline InstallState Install;

inline constexpr std::size_t kMaxSourceFiles = 100;
inline constexpr std::string_view kProductVersion = "7.35d";

// --- the flow (installer.cpp) ------------------------------------------------
int RunInstallation();
void PrepareInstallation();
void AskInstallDirectory();
[[nodiscard]] bool ValidateInstallDirectory(std::string& text);
void AnalyseDrives();
void FindLastDrives(DirectoryHeader& header);
void ReadSourceFileTable();
void InstallLoaderDisk();
void CopyInstallFile(const SourceFile& file);
[[nodiscard]] bool SkipProtectedFile(const SourceFile& file);
[[nodiscard]] bool IsInstallerOrEmpty(const SourceFile& file);
void DeleteFiles(std::string_view mask);
void PatchMenuTextFile();
[[noreturn]] void AbortInstallation();
[[nodiscard]] std::string PaddedName(std::string_view name);
// "C:\ORVENDA" + "\" + name ("C:\" + name at a drive's root).
[[nodiscard]] std::string InDirectory(std::string_view directory, std::string_view name);

// --- the list directory (listdirectory.cpp) ----------------------------------------
void SetUpListDirectory();
void WriteSampleLists();

// --- the archives (archive.cpp) ---------------------------------------------
struct ArchiveEntry {
  std::string Name;
  std::uint64_t Size = 0;
  std::uint16_t Crc = 0;
};
// The entries of an LZH archive (level 0 and 1 headers); false with
// `problem` when the archive cannot be read through.
[[nodiscard]] bool ListArchive(const std::string& bytes, std::vector<ArchiveEntry>& entries, std::string& problem);
// Unpacks the archive `source` (a DOS path) into the target directory: lha
// into a fresh folder in a screen window, each file checked against the
// archive's own list, then moved into place. False with `problem`.
[[nodiscard]] bool UnpackArchive(const std::string& source, std::string& problem);

// --- the screen (screen.cpp) ------------------------------------------------
inline constexpr std::uint8_t kMappedF10 = 0x44;
struct MappedKey {
  std::uint8_t Code = 0;
  bool Extended = false;
};
void OpenInstallWindow(int number, std::string_view title, std::uint8_t attribute);
void CloseInstallWindow();
void ClearInstallWindow();
void WriteAt(int column, int row, std::string_view text, std::uint8_t attribute);  // window-relative, from 1
void WriteCentred(int row, std::string_view text, std::uint8_t attribute);
void ClearScreen(std::uint8_t attribute);
void ShowInstallBanner();
void ShowInstallMessage(int number, std::string_view text);
[[nodiscard]] MappedKey ReadKeyMapped();
[[nodiscard]] MappedKey WaitKeyMapped();
// Returns the ending key: 13 or kMappedF10.
int EditLine(int column, int row, int maximum, int character_class, std::string& text);
void Tone(int hertz, int milliseconds);
void HideCursor();
void ShowCursor();
void ResetInstallScreen();
// The current window's area (screen columns and rows from 1).
struct WindowArea {
  int Left = 1, Top = 1, Right = 80, Bottom = 25;
};
[[nodiscard]] WindowArea CurrentWindowArea();

}  // namespace inst
