// Setting up a run: the installation, the video segment file and the batch
// script argument.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "launcher/launcher.h"
#include "platform/dos.h"
#include "platform/settings.h"
#include "platform/video.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWorkDirectory = "C:\\ORVENDA";

std::string own_segment_file;  // a segment file of this run's own, removed at the end

// Holds the default segment file for this run; false when another run of
// the launcher holds it. The lock goes with the process.
bool LockSegmentFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;  // mapping it will report the problem
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;  // fd stays open for the run
  close(fd);
  return false;
}

bool ReadHostFile(const std::string& host_path, std::string& bytes) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return !in.bad();
}

// The DOS path of a host file that lies on a mapped drive (the most
// specific drive when folders nest), checked by translating it back; empty
// when no drive holds it.
std::string HostToDosPath(const fs::path& host_file) {
  std::error_code ec;
  fs::path file = fs::weakly_canonical(host_file, ec);
  if (ec) return {};
  std::string best;
  std::size_t best_root_length = 0;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    std::string root_text = DriveHostRoot(drive);
    if (root_text.empty()) continue;
    fs::path root = fs::weakly_canonical(root_text, ec);
    if (ec) continue;
    fs::path relative = file.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") continue;
    if (!best.empty() && root.native().size() <= best_root_length) continue;
    std::string dos = std::string(1, drive) + ":";
    for (const fs::path& part : relative) dos += "\\" + part.string();
    best = dos;
    best_root_length = root.native().size();
  }
  std::string back;
  if (best.empty() || TranslateDosPath(best, back) != kDosOk || !fs::equivalent(back, file, ec)) return {};
  return best;
}

// A script outside every drive goes into C:\ORVENDA under its own name, so
// OV-MAIN can read it; a different file of that name there is never replaced.
bool CopyScriptIntoWorkDirectory(const fs::path& host_file, std::string& dos_path, std::string& problem) {
  std::string bytes;
  if (!ReadHostFile(host_file, bytes)) {
    problem = "Cannot read the batch script " + host_file.string();
    return false;
  }
  std::string target = std::string(kWorkDirectory) + "\\" + host_file.filename().string();
  std::string existing;
  if (DosFileExists(target)) {
    if (ReadWholeDosFile(target, existing) == kDosOk && existing == bytes) {
      dos_path = target;
      return true;
    }
    problem = target + " already exists and differs from " + host_file.string() + "; not replaced";
    return false;
  }
  if (int err = WriteWholeDosFile(target, bytes); err != kDosOk) {
    problem = "Cannot copy the batch script to " + target + ": " + std::string(DosErrorText(err));
    return false;
  }
  dos_path = target;
  return true;
}

// --- a first installation -------------------------------------------------------
// Every file of the share directory (the compiled data files, the sample
// lists, their layouts and label formats, ORVNDA.CFG and the start screen)
// goes into C:\ORVENDA. Where the operator's own definitions already stand
// there (files "qv*.la?": layouts and label formats), they are kept, and so
// is every other file of the operator's that the suite does not own; the
// sample lists are then left out, and the new list directory holds no
// lists, so no entry ever names a layout it was not made with.

constexpr std::string_view kListDirectoryName = "QV-DIR.3";
constexpr std::string_view kOwnDefinitionPattern = "qv*.la?";
constexpr std::size_t kDirectoryRecordBytes = 188;
// Bytes of the directory header (record 0) the set-up fills in.
constexpr std::size_t kListCountAt = 0;       // int16
constexpr std::size_t kActiveListAt = 2;      // int16
constexpr std::size_t kLastFloppyDriveAt = 109;
constexpr std::size_t kLastHardDriveAt = 110;

// The suite's own compiled data files: a newer build's copy replaces an
// older one.
constexpr std::string_view kSuiteDataFiles[] = {"QV-ERROR.MSG", "OV.MNU", "ORVND.SCR", "ORVNDFLD.SCR",
                                               "QV-MASK.TBL", "QV-CMPTR.SCR"};
// The sample lists' files, copied only into an installation without
// definitions of its own.
constexpr std::string_view kSampleListPrefixes[] = {"0PRESORT.", "0MAINT."};

std::string WorkFile(std::string_view name) { return std::string(kWorkDirectory) + "\\" + std::string(name); }

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool IsSuiteDataFile(std::string_view name) {
  const std::string upper = UpperAscii(name);
  return std::find(std::begin(kSuiteDataFiles), std::end(kSuiteDataFiles), upper) != std::end(kSuiteDataFiles);
}

bool IsSampleDefinitionOrList(std::string_view name) {
  const std::string upper = UpperAscii(name);
  if (upper.find("QV86") != std::string::npos) return true;
  return std::any_of(std::begin(kSampleListPrefixes), std::end(kSampleListPrefixes),
                     [&upper](std::string_view prefix) { return upper.starts_with(prefix); });
}

bool HasOwnDefinitions() {
  std::vector<DosDirEntry> found;
  return FindDosFiles(WorkFile(kOwnDefinitionPattern), 0, found) == kDosOk && !found.empty();
}

// The highest removable and the highest fixed drive letters (0 when none).
void FindLastDrives(char& last_floppy, char& last_hard) {
  last_floppy = last_hard = 0;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    if (!DriveExists(drive) || DriveIsCdrom(drive)) continue;
    (DriveIsRemovable(drive) ? last_floppy : last_hard) = drive;
  }
}

// The list directory of the new installation: the shipped one with its two
// sample lists, or its header alone with no lists; the drive letters of
// this machine filled in.
bool WriteListDirectory(std::string bytes, bool with_samples, std::string& problem) {
  if (bytes.size() < kDirectoryRecordBytes) {
    problem = "The shipped " + std::string(kListDirectoryName) + " is damaged: shorter than one record";
    return false;
  }
  if (!with_samples) {
    bytes.resize(kDirectoryRecordBytes);
    for (std::size_t at : {kListCountAt, kListCountAt + 1, kActiveListAt, kActiveListAt + 1}) bytes[at] = 0;
  }
  if (static_cast<unsigned char>(bytes[kLastHardDriveAt]) < 'C') {
    char last_floppy = 0, last_hard = 0;
    FindLastDrives(last_floppy, last_hard);
    if (last_floppy != 0) bytes[kLastFloppyDriveAt] = last_floppy;
    if (last_hard != 0) bytes[kLastHardDriveAt] = last_hard;
  }
  if (int err = WriteWholeDosFile(WorkFile(kListDirectoryName), bytes); err != kDosOk) {
    problem = "Cannot write " + WorkFile(kListDirectoryName) + ": " + std::string(DosErrorText(err));
    return false;
  }
  return true;
}

bool InstallShippedFiles(const std::string& share_dir, std::string& problem) {
  const bool own_definitions = HasOwnDefinitions();
  std::error_code ec;
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(share_dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(".") && entry.is_regular_file(ec)) files.push_back(entry.path());
  }
  if (ec) {
    problem = "Cannot read " + share_dir + ": " + ec.message();
    return false;
  }
  std::sort(files.begin(), files.end());
  std::string directory_bytes;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    std::string bytes;
    if (!ReadHostFile(file.string(), bytes)) {
      problem = "Cannot read " + file.string();
      return false;
    }
    if (UpperAscii(name) == kListDirectoryName) {
      directory_bytes = std::move(bytes);
      continue;
    }
    if (own_definitions && IsSampleDefinitionOrList(name)) continue;
    if (DosFileExists(WorkFile(name)) && !IsSuiteDataFile(name)) continue;
    if (int err = WriteWholeDosFile(WorkFile(name), bytes); err != kDosOk) {
      problem = "Cannot copy " + name + " into " + std::string(kWorkDirectory) + ": " + std::string(DosErrorText(err));
      return false;
    }
  }
  if (directory_bytes.empty()) return true;
  return WriteListDirectory(std::move(directory_bytes), !own_definitions, problem);
}

// Replaces each of the suite's compiled data files whose shipped copy
// differs from the one in the work directory.
bool RefreshSuiteDataFiles(const std::string& share_dir, std::string& problem) {
  for (std::string_view name : kSuiteDataFiles) {
    std::string shipped, installed;
    if (!ReadHostFile((fs::path(share_dir) / std::string(name)).string(), shipped)) continue;
    if (ReadWholeDosFile(WorkFile(name), installed) == kDosOk && installed == shipped) continue;
    if (int err = WriteWholeDosFile(WorkFile(name), shipped); err != kDosOk) {
      problem = "Cannot update " + std::string(name) + " in " + std::string(kWorkDirectory) + ": " +
                std::string(DosErrorText(err));
      return false;
    }
  }
  return true;
}

bool IsRegularHostFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

bool SetUpFirstInstallation(std::string& share_dir, std::string& problem) {
  share_dir = ShareHostDirectory();
  std::string work_host;
  if (TranslateDosPath(kWorkDirectory, work_host) != kDosOk || !fs::is_directory(work_host)) {
    if (int err = MakeDirectory(kWorkDirectory); err != kDosOk) {
      problem = "Cannot create " + std::string(kWorkDirectory) + ": " + std::string(DosErrorText(err));
      return false;
    }
  }
  if (share_dir.empty()) return true;
  // An installation is there once it has its list directory: its lists,
  // definitions and settings stay as the operator left them; only the
  // suite's own compiled texts (messages, key bars, screens, masks) follow
  // the build, so an updated suite never shows stale messages.
  if (DosFileExists(WorkFile(kListDirectoryName))) return RefreshSuiteDataFiles(share_dir, problem);
  return InstallShippedFiles(share_dir, problem);
}

std::string DefaultVideoSegmentPath() { return OrvendaHomeDirectory() + "/run/video.seg"; }

bool SetUpVideoSegment(std::string& problem) {
  std::error_code ec;
  std::string path;
  const char* named = std::getenv("ORVENDA_VIDEO");
  if (named != nullptr && *named != '\0') {
    path = fs::absolute(named, ec).string();  // the programs run elsewhere
    if (ec) path = named;
  } else {
    path = DefaultVideoSegmentPath();
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (!LockSegmentFile(path)) {
      // Another run uses the default file: its programs and ours must not
      // share one hand-over block.
      path = (fs::path(path).parent_path() / ("video-" + std::to_string(getpid()) + ".seg")).string();
      own_segment_file = path;
    }
  }
  if (!MapVideoSegmentFile(path)) {
    problem = "Cannot set up the video segment file " + path + ": " + std::strerror(errno);
    return false;
  }
  setenv("ORVENDA_VIDEO", path.c_str(), 1);
  return true;
}

void ReleaseVideoSegment() {
  if (own_segment_file.empty()) return;
  std::error_code ec;
  fs::remove(own_segment_file, ec);
}

bool ResolveBatchScript(const std::string& argument, const std::string& start_dir, std::string& dos_path,
                        std::string& problem) {
  fs::path given(argument);
  fs::path beside_start = given.is_absolute() || start_dir.empty() ? given : fs::path(start_dir) / given;
  if (IsRegularHostFile(beside_start)) {
    dos_path = HostToDosPath(beside_start);
    if (!dos_path.empty()) return true;
    return CopyScriptIntoWorkDirectory(beside_start, dos_path, problem);
  }
  if (!given.is_absolute()) {
    std::string in_work = std::string(kWorkDirectory) + "\\" + argument;
    for (char& c : in_work) {
      if (c == '/') c = '\\';
    }
    std::string host;
    if (TranslateDosPath(in_work, host) == kDosOk && IsRegularHostFile(host)) {
      dos_path = in_work;
      return true;
    }
  }
  problem = "Batch script " + argument + " not found";
  if (!given.is_absolute()) problem += " (looked in " + (start_dir.empty() ? "" : start_dir + " and ") + std::string(kWorkDirectory) + ")";
  return false;
}
