// Start-up configuration and the fixed names of the shared data files.
//
// ORVNDA.CFG is a DOS text file of up to four lines (CR LF):
//   1  DataDrive      "X:"  accepted only when the line is exactly 2 long
//   2  DataDirectory  "\ORVENDA" by default, taken unchanged
//   3  DataDrives     letters of the hard disks that may hold lists ("CDE")
//   4  NetworkPrefix  replaces drive and colon of every list file path
// It is looked for in the current directory, then in the program's
// directory, then along PATH; the first one found is remembered, because
// OV-MAIN's "user hard disks" setting rewrites that same file.
//
// A missing, unreadable or malformed file silently leaves the defaults; a
// first line of the wrong length leaves all four settings at their defaults.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::string_view ConfigFile = "ORVNDA.CFG";

// Longest text each setting holds; longer lines are cut there and the rest
// of the line is skipped.
inline constexpr std::size_t kDataDriveLength = 2;
inline constexpr std::size_t kDataDirectoryLength = 61;
inline constexpr std::size_t kDataDrivesLength = 20;
inline constexpr std::size_t kNetworkPrefixLength = 60;

inline constexpr std::string_view kDefaultDataDrive = "C:";
inline constexpr std::string_view kDefaultDataDirectory = "\\ORVENDA";

// A header file and its field file (definition record pairs).
struct FilePairNames {
  std::string_view header;
  std::string_view fields;
};

// Fixed file names, opened by relative name in the directory the suite runs in.
inline constexpr FilePairNames kScreenFiles{"ORVND.SCR", "ORVNDFLD.SCR"};
inline constexpr FilePairNames kLayoutFiles{"QV86.LAY", "QV86FLD.LAY"};
inline constexpr std::string_view kPrinterTableFile = "ov-print.tbl";
inline constexpr FilePairNames kLabelFiles{"QV86.LAB", "QV86FLD.LAB"};
inline constexpr FilePairNames kReportFiles{"QV86.RPT", "QV86FLD.RPT"};
inline constexpr FilePairNames kFormFiles{"QV86.FRM", "QV86FLD.FRM"};

// The unit's state between calls.
struct ConfigState {
  // The four settings: read-only shared state for the rest of the run, except
  // that OV-MAIN's system settings may rewrite DataDrives (RewriteConfiguration).
  std::string DataDrive{kDefaultDataDrive};
  std::string DataDirectory{kDefaultDataDirectory};
  std::string DataDrives;
  std::string NetworkPrefix;
  // Path of the ORVNDA.CFG that was read (DOS path on a mapped drive, else a
  // host path); the bare name when none was found.
  std::string ConfigFilePath{ConfigFile};

  // The bindings a program has made: empty until the step that binds them ran.
  // LoadConfiguration binds the screen, layout and printer table files;
  // AssignDefinitionFiles the label, report and form files.
  FilePairNames ScreenFiles;
  FilePairNames LayoutFiles;
  std::string_view PrinterTableFile;
  FilePairNames LabelFiles;
  FilePairNames ReportFiles;
  FilePairNames FormFiles;

  // Definition program state that AssignDefinitionFiles starts from: the
  // description of the current processing sequence (ShowSequenceName sets it
  // when a sequence is chosen; the list status line shows it), and whether a
  // definition is loaded or a sequence was chosen.
  std::string SequenceDescription;
  bool DefinitionLoaded = false;
  bool SequenceChosen = false;
};
inline ConfigState Config;

// Every setting and binding back to its value before start-up (tests).
void ResetConfiguration();

// First step of every program's start-up: binds the fixed file names, finds
// and reads ORVNDA.CFG. Starts from the defaults each time it is called.
void LoadConfiguration();
// Start-up step of the programs that read or write label, report or form
// definitions (all but OV-MAIN, OV-BDZNE and the installer).
void AssignDefinitionFiles();

// The data directory, DataDrive + DataDirectory ("C:\ORVENDA"), and a table
// file in it ("C:\ORVENDA\ovcaps.tbl").
std::string DataDirectoryPath();
std::string DataDirectoryFile(std::string_view name);

// The settings as they are written: three lines, and the fourth only when
// `network_prefix` is given (written as it stands, even when empty).
std::string FormatConfiguration(std::string_view data_drive, std::string_view data_directory,
                                std::string_view data_drives, const std::string* network_prefix);

// OV-MAIN's rewrite after a new drive list was accepted: DataDrives becomes
// the list (upper case, at most 20 characters) and the file found at
// start-up is rewritten with the current DataDrive, DataDirectory and the new
// list. A fourth line already in that file is carried over, so a network
// prefix survives. Returns a DOS error code (0 = written); on an error the
// file and DataDrives are left as they were.
[[nodiscard]] int RewriteConfiguration(std::string_view data_drives);
