#include "common/screen/config.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/screen/strings.h"
#include "platform/dos.h"

namespace {

constexpr char kCtrlZ = 0x1A;  // end of a DOS text file

// The lines of a DOS text file: ended by CR LF, LF or CR; Ctrl-Z ends the file.
std::vector<std::string> TextLines(std::string_view bytes) {
  bytes = bytes.substr(0, std::min(bytes.find(kCtrlZ), bytes.size()));
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    lines.emplace_back(bytes.substr(at, end - at));
    at = end;
    if (at < bytes.size() && bytes[at] == '\r') ++at;
    if (at < bytes.size() && bytes[at] == '\n') ++at;
  }
  return lines;
}

// Line n (from 0) as the setting holds it: cut to its capacity, the rest of
// the line skipped; a line missing at the end of the file reads as empty.
std::string LineText(const std::vector<std::string>& lines, std::size_t n, std::size_t capacity) {
  if (n >= lines.size()) return {};
  return lines[n].substr(0, capacity);
}

// FindOnPath gives a DOS path for a file on a mapped drive, else a host path.
bool IsHostPath(std::string_view path) { return !path.empty() && path.front() == '/'; }

int ReadConfigFile(const std::string& path, std::string& bytes) {
  return IsHostPath(path) ? ReadWholeHostFile(path, bytes) : ReadWholeDosFile(path, bytes);
}

int WriteConfigFile(const std::string& path, std::string_view bytes) {
  return IsHostPath(path) ? WriteWholeHostFile(path, bytes) : WriteWholeDosFile(path, bytes);
}

void SetDefaults() {
  Config.DataDrive = kDefaultDataDrive;
  Config.DataDirectory = kDefaultDataDirectory;
  Config.DataDrives.clear();
  Config.NetworkPrefix.clear();
}

// Reads the settings from the bytes of the file. A first line that is not
// exactly 2 characters stops the reading with every setting at its default.
void ApplyConfiguration(std::string_view bytes) {
  const std::vector<std::string> lines = TextLines(bytes);
  if (lines.empty() || lines[0].size() != kDataDriveLength) return;
  Config.DataDrive = {UpperAscii(lines[0][0]), ':'};
  Config.DataDirectory = LineText(lines, 1, kDataDirectoryLength);
  Config.DataDrives = UpperCase(LineText(lines, 2, kDataDrivesLength));
  Config.NetworkPrefix = LineText(lines, 3, kNetworkPrefixLength);
}

}  // namespace

void ResetConfiguration() { Config = ConfigState{}; }

void LoadConfiguration() {
  Config.ScreenFiles = kScreenFiles;
  Config.LayoutFiles = kLayoutFiles;
  Config.PrinterTableFile = kPrinterTableFile;
  SetDefaults();

  std::string found;
  if (!FindOnPath(ConfigFile, found)) {
    Config.ConfigFilePath = ConfigFile;
    return;
  }
  Config.ConfigFilePath = found;
  std::string bytes;
  if (ReadConfigFile(found, bytes) != kDosOk) return;
  ApplyConfiguration(bytes);
}

void AssignDefinitionFiles() {
  Config.LabelFiles = kLabelFiles;
  Config.ReportFiles = kReportFiles;
  Config.FormFiles = kFormFiles;
  Config.SequenceDescription = "Record Number Sequence";
  Config.DefinitionLoaded = false;
  Config.SequenceChosen = false;
}

std::string DataDirectoryPath() { return Config.DataDrive + Config.DataDirectory; }

std::string DataDirectoryFile(std::string_view name) {
  std::string path = DataDirectoryPath();
  path += '\\';
  path += name;
  return path;
}

std::string FormatConfiguration(std::string_view data_drive, std::string_view data_directory,
                                std::string_view data_drives, const std::string* network_prefix) {
  std::string text;
  for (std::string_view line : {data_drive, data_directory, data_drives}) {
    text += line;
    text += "\r\n";
  }
  if (network_prefix) {
    text += *network_prefix;
    text += "\r\n";
  }
  return text;
}

int RewriteConfiguration(std::string_view data_drives) {
  const std::string new_drives = UpperCase(data_drives.substr(0, kDataDrivesLength));
  // The fourth line is carried over as the file holds it, not as read.
  std::optional<std::string> fourth_line;
  std::string old_bytes;
  if (ReadConfigFile(Config.ConfigFilePath, old_bytes) == kDosOk) {
    const std::vector<std::string> lines = TextLines(old_bytes);
    if (lines.size() > 3) fourth_line = lines[3];
  }
  const std::string text =
      FormatConfiguration(Config.DataDrive, Config.DataDirectory, new_drives, fourth_line ? &*fourth_line : nullptr);
  if (int err = WriteConfigFile(Config.ConfigFilePath, text); err != kDosOk) return err;
  Config.DataDrives = new_drives;
  return kDosOk;
}
