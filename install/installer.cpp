// The installation flow: the target directory, ORVNDA.CFG, the loader disks
// and their files, the list directory and the menu text.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "common/screen/config.h"
#include "install/installer.h"
#include "platform/dos.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace inst {
namespace {

// A match in the target marks an existing installation, both for skipping the directory question
// and for setting NewInstallation.
constexpr std::string_view kInstalledPattern = "qv*.la?";
constexpr std::string_view kInstallFile = "INSTALL";
// Files of older releases, deleted from the target in this order.
constexpr std::string_view kOldReleaseFiles[] = {"QV??????.COM", "QV-MAINT.00?", "QV-TRNSF.00?", "QV-??DEF.00?",
                                                 "QV-LABRP.00?", "QV-BLKTB.*",   "OV-BLKTB.PAS"};
// Installed copies of these are the operator's own and stay.
constexpr std::string_view kProtectedNames[] = {"QV86", "QV-ALT", "QV-MASK", "QV-MENU", "QVCHI", "DEMOLIST",
                                                "SAMPLES"};  // the sample lists: a new installation only
// Tables copied only when the target lacks them.
struct OptionalTable {
  // Part is looked for in the padded name on the loader disk, Installed is the file looked for in
  // the target.
  std::string_view Part, Installed;
};
constexpr OptionalTable kOptionalTables[] = {{"OVSUFFX", "ovsuffx.tbl"}, {"OVCAPS", "ovcaps.tbl"},
                                             {"OV-PRINT", "ov-print.tbl"}, {"OV-ABBV", "ov-abbv.rpl"},
                                             {"OV-PSFRM", "ov-psfrm.tbl"}};

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return upper;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A failed search counts as nothing found.
bool TargetHas(std::string_view pattern) {
  std::vector<DosDirEntry> found;
  return FindDosFiles(InDirectory(Install.TargetDirectory, pattern), 0, found) == kDosOk && !found.empty();
}

// Puts the screen back and stops the console before the program ends. The exit status is 0 after
// an error as well, so the message shown beforehand is the sign of a failure.
[[noreturn]] void EndInstaller() {
  ResetInstallScreen();
  StopConsole();
  std::exit(0);
}

// Changes to a directory, creating it when it is not there; false when it
// can be neither.
bool EnterDirectory(const std::string& directory) {
  // Besides testing the directory, this makes it the current one, and callers rely on that.
  if (ChangeDirectory(directory) == kDosOk) return true;
  return MakeDirectory(directory) == kDosOk && ChangeDirectory(directory) == kDosOk;
}

// Four hexadecimal digits: disk 2 is "0002", disk 10 is "000A" and disk 255, the highest that
// RunInstallation allows, is "00FF".
std::string DiskName(int n) {
  char name[8];
  std::snprintf(name, sizeof name, "%04X", static_cast<unsigned>(n));
  return name;
}

// The program's own path cut after its first "\": the root of the loader
// disk it was started from. Started from elsewhere, the first loader disk
// is the floppy drive A:.
std::string FindSourceDirectory() {
  const std::string own = Upper(HostToDosPath(ProgramHostPath()));
  const std::size_t slash = own.find('\\');
  if (slash != std::string::npos) return own.substr(0, slash + 1);
  return "A:\\";
}

// A further loader disk is in the drive when its name file is in the source
// directory. The second loader disk folder, drive B:, stands for the disk
// swapped in.
bool FindLoaderDisk(int n) {
  // The braced list holds copies, so storing the new source directory does not change the string
  // being looped over. The present source is tried before B:.
  for (const std::string& directory : {Install.SourceDirectory, std::string("B:\\")}) {
    if (DosFileExists(InDirectory(directory, DiskName(n)))) {
      Install.SourceDirectory = directory;
      return true;
    }
  }
  return false;
}

// A write error ends the program here, so the caller need not test for one.
void WriteConfigurationFile() {
  const std::string path = InDirectory(Config.DataDrive + Config.DataDirectory, "ORVNDA.CFG");
  const std::string text = FormatConfiguration(Config.DataDrive, Config.DataDirectory, Config.DataDrives, nullptr);
  if (WriteWholeDosFile(path, text) != kDosOk) {
    ShowInstallMessage(7, path);
    EndInstaller();
  }
}

// Needs FixedDrives from AnalyseDrives, both as the proposed text and as the set of letters
// allowed.
void AskDataDrives() {
  for (;;) {
    ClearInstallWindow();
    WriteAt(5, 10, "Enter all hard disks you wish to use for Orvenda data files", 0x1E);
    std::string letters = Install.FixedDrives;
    if (EditLine(10, 12, 26, 8, letters) == kMappedF10) AbortInstallation();
    // When the text is all blanks, find_first_not_of gives npos and this clears it; the next line
    // then erases from position 0 of an empty string.
    letters.erase(0, letters.find_first_not_of(' '));
    letters.erase(letters.find_last_not_of(' ') + 1);
    // Blanks between letters are refused: with fixed drives "CD", "DC" passes and "C D" asks
    // again. An empty answer passes, as all_of is true for no characters.
    if (std::all_of(letters.begin(), letters.end(),
                    [](char c) { return Install.FixedDrives.find(c) != std::string::npos; })) {
      Config.DataDrives = letters;
      return;
    }
    ShowInstallMessage(5, Install.FixedDrives);
  }
}

}  // namespace

// No backslash is put after a colon, so "C:" + name stays relative to that drive's current
// directory. An empty directory gives the bare name.
std::string InDirectory(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
  return path + std::string(name);
}

// "QV.EXE" becomes "QV", six blanks and ".EXE". A name without a dot is returned unpadded, and a
// part longer than 8 before the dot is not cut.
std::string PaddedName(std::string_view name) {
  const std::size_t dot = name.find('.');
  std::string base(name.substr(0, dot));
  if (dot == std::string_view::npos) return base;
  base.resize(std::max<std::size_t>(base.size(), 8), ' ');
  return base + std::string(name.substr(dot));
}

void AnalyseDrives() {
  Install.FixedDrives.clear();
  Install.RemovableDrives.clear();
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    // CD-ROM drives go into neither list, so they can be chosen neither for the program nor for
    // the data files.
    if (!DriveExists(drive) || DriveIsCdrom(drive)) continue;
    (DriveIsRemovable(drive) ? Install.RemovableDrives : Install.FixedDrives) += drive;
  }
}

void FindLastDrives(DirectoryHeader& header) {
  char last_floppy = 0, last_hard = 0;
  LastDriveLetters(last_floppy, last_hard);
  // A zero letter means that no such drive was found; the header then keeps the letter it had.
  if (last_floppy != 0) header.LastFloppyDrive = last_floppy;
  if (last_hard != 0) header.LastHardDrive = last_hard;
}

// Changes text in place: all blanks go, and an empty entry becomes the proposed directory. A true
// result also means that the directory exists and is the current one.
bool ValidateInstallDirectory(std::string& text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  if (text.empty()) text = Install.TargetDirectory;
  // The size test comes first because text[0] and text[1] are read after it. "C" is refused for
  // its length, "CX" for the missing colon.
  if (text.size() < 2 || Install.FixedDrives.find(text[0]) == std::string::npos || text[1] != ':') {
    ShowInstallMessage(5, Install.FixedDrives);
    return false;
  }
  if (!EnterDirectory(text)) {
    ShowInstallMessage(6, text);
    return false;
  }
  return true;
}

void AskInstallDirectory() {
  // Nothing is asked when the configured directory already holds an installation, or, on the next
  // line, when a configuration file was found. Drives are then not analysed either.
  if (ChangeDirectory(Install.TargetDirectory) == kDosOk && TargetHas(kInstalledPattern)) return;
  if (Install.ConfigFound) return;
  OpenInstallWindow(0, "Orvenda Installation", 0x1E);
  WriteAt(10, 10, " Analyzing Hardware    ..... please Wait ....", 0x1E);
  // Must come before the loop: ValidateInstallDirectory and AskDataDrives test letters against
  // FixedDrives.
  AnalyseDrives();
  // Set outside the loop, so a refused entry stays on the line to be corrected.
  std::string entered = Install.TargetDirectory;
  for (;;) {
    ClearInstallWindow();
    WriteAt(5, 3, "This installation program will install all program files on", 0x1E);
    WriteAt(5, 4, "the following drive and subdirectory:", 0x1E);
    WriteAt(5, 8, "Press RETURN to accept this", 0x1E);
    WriteAt(5, 9, "      ....or....", 0x1E);
    WriteAt(5, 10, "If you want to install it on a different drive and subdirectory", 0x1E);
    WriteAt(5, 11, "enter your selection as desired and press RETURN.", 0x1E);
    WriteAt(5, 13, "Press ESC to Quit without installing Orvenda.", 0x1E);
    WriteAt(5, 19, " IF THIS IS NOT A FIRST TIME INSTALLATION, YOU MAY AVOID THIS    ", 0x4E);
    WriteAt(5, 20, " MESSAGE IN THE FUTURE BY PLACING THE ORVENDA SUB-DIRECTORY ", 0x4E);
    WriteAt(5, 21, " OR THE FILE ORVNDA.CFG ON YOUR DOS PATH                         ", 0x4E);
    if (EditLine(10, 5, 30, 1, entered) == kMappedF10) {
      Tone(45, 750);
      AbortInstallation();
    }
    if (ValidateInstallDirectory(entered)) break;
  }
  // Accepting the proposed directory writes no configuration file; a different one must be
  // recorded.
  if (entered != Install.TargetDirectory) {
    // "D:\BOOKS" is split into "D:" and "\BOOKS". The target is then rebuilt from the two parts,
    // so it agrees with what the configuration file will say.
    Config.DataDrive = entered.substr(0, 2);
    Config.DataDirectory = entered.substr(2, 61);
    Install.TargetDirectory = Config.DataDrive + Config.DataDirectory;
    // Asked before the file is written, because the chosen letters are part of its text.
    AskDataDrives();
    WriteConfigurationFile();
  }
  CloseInstallWindow();
}

void ReadSourceFileTable() {
  // Cleared first, so a failed search leaves an empty table and RunInstallation passes over the
  // disk.
  Install.SourceFiles.clear();
  std::vector<DosDirEntry> found;
  // The attributes bring in hidden, system and read-only files as well.
  if (FindDosFiles(InDirectory(Install.SourceDirectory, "*.*"), kAttrReadOnly | kAttrHidden | kAttrSystem, found) !=
      kDosOk) {
    return;
  }
  for (const DosDirEntry& entry : found) {
    // Files beyond the first 100 found are not installed.
    if (Install.SourceFiles.size() >= kMaxSourceFiles) break;
    // The padded name in capitals is for matching and display; the name as found is kept for
    // opening the file.
    Install.SourceFiles.push_back({PaddedName(Upper(entry.name)), entry.name, entry.size});
  }
}

void PrepareInstallation() {
  // Mode 7 is the monochrome text mode. It is tested before StartConsole, so the two lines go out
  // as plain output.
  if (VideoMode() == 7) {
    std::puts("Orvenda requires a Color Video Adaptor");
    std::puts("Installation cancelled");
    std::exit(0);
  }
  StartConsole();
  Install.SourceDirectory = FindSourceDirectory();
  AskInstallDirectory();
  ShowInstallBanner();
  RenderScreen();
  // The target comes last, so it is the current directory when the loop ends. Either one failing
  // ends the installer.
  for (const std::string& directory : {Install.SourceDirectory, Install.TargetDirectory}) {
    if (!EnterDirectory(directory)) {
      ShowInstallMessage(6, directory);
      EndInstaller();
    }
  }
  ReadSourceFileTable();
  (void)SetCurrentDrive(Install.TargetDirectory[0]);
}

// The rules run in order and a later match replaces the earlier answer. "OVCAPS  .TBL" is kept
// back just when the target already has ovcaps.tbl, and a name with "QVZ" follows KeepQvzFiles
// whatever came before.
bool SkipProtectedFile(const SourceFile& file) {
  const std::string& name = file.PaddedName;
  bool keep = std::any_of(std::begin(kProtectedNames), std::end(kProtectedNames),
                          [&name](std::string_view part) { return Contains(name, part); });
  for (const OptionalTable& table : kOptionalTables) {
    if (Contains(name, table.Part)) keep = DosFileExists(InDirectory(Install.TargetDirectory, table.Installed));
  }
  if (Contains(name, "QVZ")) keep = Install.KeepQvzFiles;
  return keep;
}

// Holds for a new installation too, unlike SkipProtectedFile, whose answer then does not count.
bool IsInstallerOrEmpty(const SourceFile& file) {
  return Contains(file.PaddedName, "INST-QV") || Contains(file.PaddedName, "INSTALL") || file.Size == 0;
}

// A file that cannot be read leaves the installed copy as it was.
void CopyInstallFile(const SourceFile& file) {
  ClearInstallWindow();
  WriteCentred(1, "Copying File " + file.PaddedName, 0x30);
  WriteCentred(2, "To " + Install.TargetDirectory, 0x30);
  RenderScreen();
  const std::string source = InDirectory(Install.SourceDirectory, file.Name);
  std::string bytes;
  if (ReadWholeDosFile(source, bytes) != kDosOk) {
    // A failed copy does not stop the run; the flag makes RunInstallation close with message 105
    // instead of 103.
    Install.AllStepsWorked = false;
    ShowInstallMessage(96, source);
    return;
  }
  const std::string target = InDirectory(Install.TargetDirectory, file.Name);
  if (int err = WriteWholeDosFile(target, bytes); err != kDosOk) {
    Install.AllStepsWorked = false;
    ShowInstallMessage(97, file.Name + "\n" + std::string(DosErrorText(err)));
  }
}

void InstallLoaderDisk() {
  OpenInstallWindow(2, "Installing Orvenda", 0x30);
  for (const SourceFile& file : Install.SourceFiles) {
    // On a new installation the protected names are copied as well, since the target has no copies
    // of the operator's to keep.
    if (!(Install.NewInstallation || !SkipProtectedFile(file)) || IsInstallerOrEmpty(file)) continue;
    if (Contains(file.PaddedName, "LZH")) {
      std::string problem;
      // Unlike a plain file that cannot be copied, an archive that fails ends the whole
      // installation.
      if (!UnpackArchive(InDirectory(Install.SourceDirectory, file.Name), problem)) {
        ShowInstallMessage(97, file.Name + "\n" + problem);
        AbortInstallation();
      }
    } else {
      CopyInstallFile(file);
    }
  }
  ClearInstallWindow();
  CloseInstallWindow();
}

// The search is finished before the first file is deleted, so deleting cannot disturb it. A file
// that cannot be deleted is passed over without a message.
void DeleteFiles(std::string_view mask) {
  std::vector<DosDirEntry> found;
  if (FindDosFiles(InDirectory(Install.TargetDirectory, mask), 0, found) != kDosOk) return;
  for (const DosDirEntry& entry : found) (void)DeleteDosFile(InDirectory(Install.TargetDirectory, entry.name));
}

// The menu text names the installer as INST-QV.EXE; the whole file is read
// and written back, so a long one keeps its tail.
void PatchMenuTextFile() {
  const std::string path = InDirectory(Install.TargetDirectory, "qv-menu.txt");
  std::string text;
  if (ReadWholeDosFile(path, text) != kDosOk) return;
  // Upper keeps the length, so a position in the capitals is the same position in text. Both names
  // have 11 characters, so the file keeps its size; after the change a later run finds nothing to
  // replace.
  const std::size_t at = Upper(text).find("INST-QV.COM");
  if (at == std::string::npos) return;
  text.replace(at, 11, "INST-QV.EXE");
  (void)WriteWholeDosFile(path, text);
}

// EndInstaller is visible in this unit alone; this is the way out for the archive and list
// directory code.
void AbortInstallation() { EndInstaller(); }

int RunInstallation() {
  LoadConfiguration();
  // Cleared after the configuration is loaded and before the target is taken from it; everything
  // later in the run reads this state.
  Install = InstallState{};
  Install.TargetDirectory = Config.DataDrive + Config.DataDirectory;
  Install.ConfigFound = Config.ConfigFilePath != ConfigFile;
  PrepareInstallation();

  std::string version_file;
  if (FindOnPath("3553VER.DAT", version_file)) {
    std::string text;
    // FindOnPath may return a DOS or a host path. A colon as the second character marks a DOS path
    // and selects the reader.
    const bool dos = version_file.size() > 1 && version_file[1] == ':';
    if ((dos ? ReadWholeDosFile(version_file, text) : ReadWholeHostFile(version_file, text)) == kDosOk) {
      // Takes the first line, at most 30 characters; without a line end the minimum still gives
      // 30.
      std::string line = text.substr(0, std::min(text.find_first_of("\r\n"), std::size_t{30}));
      line.erase(line.find_last_not_of(' ') + 1);
      // Compares the last word. Without a blank, npos + 1 is 0 and the whole line is compared.
      Install.KeepQvzFiles = line.substr(line.find_last_of(' ') + 1) == "09/92";
    }
  }

  std::string install_text;
  // Tested before old files are deleted or new ones copied, so a wrong source disk leaves the
  // installed files alone.
  if (ReadWholeDosFile(InDirectory(Install.SourceDirectory, kInstallFile), install_text) != kDosOk) {
    ShowInstallMessage(1, "");
    (void)ChangeDirectory(Install.SourceDirectory);
    AbortInstallation();
  }
  int disks = 1;
  {
    const std::size_t second = install_text.find('\n');
    // The second line holds the number of disks. "3" gives 3 and "300" gives 255; text that is no
    // number gives 0 and so 1, the same as having no second line.
    if (second != std::string::npos) disks = std::clamp(std::atoi(install_text.c_str() + second + 1), 1, 255);
  }

  // Must be settled before the disks are copied, because a copied file could match the pattern and
  // make a new installation look like an old one.
  Install.NewInstallation = !TargetHas(kInstalledPattern);
  // Done before copying, so a new file whose name fits one of the masks is not deleted again.
  for (std::string_view mask : kOldReleaseFiles) DeleteFiles(mask);
  SetUpListDirectory();

  HideCursor();
  for (int n = 1; n <= disks; ++n) {
    // PrepareInstallation has already read the table of disk 1, so asking starts with disk 2.
    if (n >= 2) {
      for (;;) {
        ShowInstallMessage(104, DiskName(n));
        // FindLoaderDisk may change the source directory, so the file table must be read again
        // before installing.
        if (FindLoaderDisk(n)) {
          ReadSourceFileTable();
          break;
        }
        ShowInstallMessage(11, DiskName(n));
      }
    }
    if (!Install.SourceFiles.empty()) InstallLoaderDisk();
  }
  // After the last disk, so a copy that a loader disk brought goes too.
  DeleteFiles("LHA.EXE");
  // Needs the list directory that SetUpListDirectory has prepared above.
  if (Install.NewInstallation) WriteSampleLists();
  PatchMenuTextFile();
  if (ChangeDirectory(Install.TargetDirectory) == kDosOk && SetCurrentDrive(Install.TargetDirectory[0]) == kDosOk) {
    ShowInstallMessage(Install.AllStepsWorked ? 103 : 105, "");
  }
  // Does not return, which is why this int function has no return statement.
  EndInstaller();
}

}  // namespace inst
