// Setting up a run: the installation, the video segment file and the batch
// script argument.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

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

bool IsRegularHostFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

std::string FindShareDirectory() {
  std::error_code ec;
  fs::path share = fs::path(ProgramHostDirectory()) / ".." / "share" / "orvenda";
  share = fs::weakly_canonical(share, ec);
  if (ec || !fs::is_directory(share, ec)) return {};
  return share.string();
}

bool SetUpFirstInstallation(std::string& share_dir, std::string& problem) {
  share_dir = FindShareDirectory();
  if (int err = MakeDirectory(kWorkDirectory); err != kDosOk && err != kDosFileExists) {
    problem = "Cannot create " + std::string(kWorkDirectory) + ": " + std::string(DosErrorText(err));
    return false;
  }
  return true;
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
