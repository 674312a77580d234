// Setting up a run: the installation, the video segment file and the batch
// script argument.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
std::string key_position_file;  // the run's key position file, removed at the end
int lock_fd = -1;               // the installation's lock, held for the run
std::string lock_file;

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

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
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

// --- what may be given as a batch script --------------------------------------
// Files of the suite's own in C:\ORVENDA (DOS wildcards): a script must never
// take the place of one, nor one be run as a script. The files the build
// ships are checked besides (by name, in the share directory).
constexpr std::string_view kSuiteFilePatterns[] = {
    "QV-DIR.3", "ERROR.HST", "ORVNDA.CFG", "AUTO.SCP", "OVCAPS.TBL", "OV-PRINT.TBL",
    "QV86*.*",  "QV*.804",   "*.PPF",      "*.SCK",      "*.ORD",    "*.PRE",
};
// OV-MAIN takes an argument as a script only when its name holds ".SCP".
constexpr std::string_view kScriptMark = ".SCP";
// 255 lines of 255 characters and their line ends: the most a script holds.
constexpr std::uintmax_t kLargestScript = 255 * 257;

bool IsSuiteFileName(const std::string& name) {
  if (std::any_of(std::begin(kSuiteFilePatterns), std::end(kSuiteFilePatterns),
                  [&name](std::string_view pattern) { return MatchDosWildcard(pattern, name); })) {
    return true;
  }
  const std::string share = ShareHostDirectory();
  std::error_code ec;
  if (share.empty()) return false;
  for (const fs::directory_entry& entry : fs::directory_iterator(share, ec)) {
    if (MatchDosWildcard(entry.path().filename().string(), name)) return true;
  }
  return false;
}

// Text as a script is: no NUL and no control character but tab, line
// ends, form feed and the Ctrl-Z that ends the file.
bool IsTextScript(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1A'));
  return std::none_of(bytes.begin(), bytes.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f';
  });
}

// Why the host file cannot be a batch script; empty when it can.
std::string ScriptRefusal(const fs::path& host_file) {
  const std::string name = host_file.filename().string();
  const std::string upper = UpperAscii(name);
  if (upper.find(kScriptMark) == std::string::npos) return "Batch script " + name + ": the name must end in .SCP";
  if (IsSuiteFileName(upper)) return "Batch script " + name + ": the name of one of the suite's own files";
  std::error_code ec;
  if (fs::file_size(host_file, ec) > kLargestScript && !ec) {
    return "Batch script " + name + " is not a batch script: larger than 255 lines of 255 characters";
  }
  std::string bytes;
  if (!ReadHostFile(host_file.string(), bytes)) return "Cannot read the batch script " + host_file.string();
  if (!IsTextScript(bytes)) return "Batch script " + name + " is not a text file";
  return {};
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
                                               "QV-MASK.TBL", "QV-CMPTR.SCR", "QV.HLP"};
// The sample lists' files, copied only into an installation without
// definitions of its own.
constexpr std::string_view kSampleListPrefixes[] = {"0PRESORT.", "0MAINT."};

std::string WorkFile(std::string_view name) { return std::string(kWorkDirectory) + "\\" + std::string(name); }

bool IsSuiteDataFile(std::string_view name) {
  const std::string upper = UpperAscii(name);
  return std::find(std::begin(kSuiteDataFiles), std::end(kSuiteDataFiles), upper) != std::end(kSuiteDataFiles);
}

bool IsSampleListFile(std::string_view name) {
  const std::string upper = UpperAscii(name);
  return std::any_of(std::begin(kSampleListPrefixes), std::end(kSampleListPrefixes),
                     [&upper](std::string_view prefix) { return upper.starts_with(prefix); });
}

bool IsSampleDefinitionOrList(std::string_view name) {
  return UpperAscii(name).find("QV86") != std::string::npos || IsSampleListFile(name);
}

bool HasOwnDefinitions() {
  std::vector<DosDirEntry> found;
  return FindDosFiles(WorkFile(kOwnDefinitionPattern), 0, found) == kDosOk && !found.empty();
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
    LastDriveLetters(last_floppy, last_hard);
    if (last_floppy != 0) bytes[kLastFloppyDriveAt] = last_floppy;
    if (last_hard != 0) bytes[kLastHardDriveAt] = last_hard;
  }
  if (int err = WriteWholeDosFile(WorkFile(kListDirectoryName), bytes); err != kDosOk) {
    problem = "Cannot write " + WorkFile(kListDirectoryName) + ": " + std::string(DosErrorText(err));
    return false;
  }
  return true;
}

// The shipped files of the share folder, in name order.
bool ListShippedFiles(const std::string& share_dir, std::vector<fs::path>& files, std::string& problem) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(share_dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(".") && entry.is_regular_file(ec)) files.push_back(entry.path());
  }
  if (ec) {
    problem = "Cannot read " + share_dir + ": " + ec.message();
    return false;
  }
  std::sort(files.begin(), files.end());
  return true;
}

bool InstallShippedFiles(const std::string& share_dir, std::string& problem) {
  const bool own_definitions = HasOwnDefinitions();
  std::vector<fs::path> files;
  if (!ListShippedFiles(share_dir, files, problem)) return false;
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

// Brings an installation up to date with the build: each of the suite's
// compiled data files whose shipped copy differs is replaced, and the
// shipped tables a newer build brings that the installation lacks (a rate
// table, the sample definitions of a newer program) are added. A file that
// is there is the operator's and stays; the sample lists are never added
// to an installation that has its own list directory.
bool RefreshSuiteDataFiles(const std::string& share_dir, std::string& problem) {
  std::vector<fs::path> files;
  if (!ListShippedFiles(share_dir, files, problem)) return false;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    if (UpperAscii(name) == kListDirectoryName || IsSampleListFile(name)) continue;
    const bool compiled_text = IsSuiteDataFile(name);
    if (!compiled_text && DosFileExists(WorkFile(name))) continue;
    std::string shipped, installed;
    if (!ReadHostFile(file.string(), shipped)) {
      problem = "Cannot read " + file.string();
      return false;
    }
    if (compiled_text && ReadWholeDosFile(WorkFile(name), installed) == kDosOk && installed == shipped) continue;
    if (int err = WriteWholeDosFile(WorkFile(name), shipped); err != kDosOk) {
      problem = "Cannot update " + name + " in " + std::string(kWorkDirectory) + ": " + std::string(DosErrorText(err));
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
  // definitions and settings stay as the operator left them; the suite's
  // own compiled texts (messages, key bars, screens, masks) follow the
  // build, so an updated suite never shows stale messages, and tables a
  // newer build ships are added where they are missing.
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

void ClearVideoPage() { std::memset(VideoSegment(), 0, kVideoSegmentSize); }

void SetUpKeyPosition() {
  const char* keys = std::getenv("ORVENDA_KEYS");
  if (keys == nullptr || *keys == '\0') return;
  std::error_code ec;
  fs::path run_dir = fs::path(OrvendaHomeDirectory()) / "run";
  fs::create_directories(run_dir, ec);
  key_position_file = (run_dir / ("keys-" + std::to_string(getpid()) + ".pos")).string();
  fs::remove(key_position_file, ec);  // left by a killed run of an earlier process of this id
  setenv("ORVENDA_KEY_POSITION", key_position_file.c_str(), 1);
}

void ReleaseKeyPosition() {
  if (key_position_file.empty()) return;
  std::error_code ec;
  fs::remove(key_position_file, ec);
}

namespace {

constexpr std::string_view kLockFileName = ".orvenda.lock";

// The process id a lock file names, as written there ("unknown" when none).
std::string LockHolder(int fd) {
  char text[24] = {};
  ssize_t got = pread(fd, text, sizeof text - 1, 0);
  std::string holder(text, got > 0 ? static_cast<std::size_t>(got) : 0);
  holder.erase(std::find_if(holder.begin(), holder.end(), [](char c) { return c < '0' || c > '9'; }), holder.end());
  return holder.empty() ? std::string("unknown") : holder;
}

bool SameFile(int fd, const std::string& path) {
  struct stat held {}, named {};
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

bool LockInstallation(std::string& problem) {
  std::string work_host;
  if (TranslateDosPath(kWorkDirectory, work_host) != kDosOk || !fs::is_directory(work_host)) {
    if (int err = MakeDirectory(kWorkDirectory); err != kDosOk) {
      problem = "Cannot create " + std::string(kWorkDirectory) + ": " + std::string(DosErrorText(err));
      return false;
    }
    if (TranslateDosPath(kWorkDirectory, work_host) != kDosOk) {
      problem = "Cannot find " + std::string(kWorkDirectory);
      return false;
    }
  }
  const std::string path = work_host + "/" + std::string(kLockFileName);
  // A run that ends removes its lock file; one that opened it just before
  // then holds a file no longer there and tries again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Not closed on exec: the programs hold the lock too.
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
      problem = "Cannot create the lock file " + path + ": " + std::strerror(errno);
      return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const std::string holder = LockHolder(fd);
      close(fd);
      problem = "Orvenda is already running on " + std::string(kWorkDirectory) + " (process " + holder +
                "); one run at a time. Lock file: " + path;
      return false;
    }
    if (!SameFile(fd, path)) {
      close(fd);
      continue;
    }
    // Whatever the file named before (a run that was killed) is stale now.
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
      problem = "Cannot write the lock file " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    lock_fd = fd;
    lock_file = path;
    return true;
  }
  problem = "Cannot take the lock file " + path;
  return false;
}

void ReleaseInstallation() {
  if (lock_fd < 0) return;
  unlink(lock_file.c_str());
  close(lock_fd);
  lock_fd = -1;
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
    problem = ScriptRefusal(beside_start);
    if (!problem.empty()) return false;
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
      problem = ScriptRefusal(host);
      if (!problem.empty()) return false;
      dos_path = in_work;
      return true;
    }
  }
  problem = "Batch script " + argument + " not found";
  if (!given.is_absolute()) problem += " (looked in " + (start_dir.empty() ? "" : start_dir + " and ") + std::string(kWorkDirectory) + ")";
  return false;
}
