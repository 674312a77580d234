// DOS services (interrupt 21h) on Linux: drive letters on host folders, DOS
// paths, files, directory search, attributes and free space.
#include "platform/dos.h"

#include <atomic>
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/settings.h"

namespace {

// --- error codes --------------------------------------------------------------

struct ErrnoMapping {
  int err;
  int dos;
};

// DosErrorFromErrno searches this table from the top and takes the first match, so several host
// errors fold into one DOS code: EACCES, EPERM, EISDIR and ENOTEMPTY become kDosAccessDenied. A
// host error with no row becomes kDosGeneralFailure. Callers that need a different answer in their
// own context, such as MakeDirectory for EEXIST, test errno before they come here.
constexpr ErrnoMapping kErrnoToDos[] = {
    {ENOENT, kDosFileNotFound},      {ENOTDIR, kDosPathNotFound},     {ENAMETOOLONG, kDosPathNotFound},
    {ELOOP, kDosPathNotFound},       {EMFILE, kDosTooManyOpenFiles},  {ENFILE, kDosTooManyOpenFiles},
    {EACCES, kDosAccessDenied},      {EPERM, kDosAccessDenied},       {EISDIR, kDosAccessDenied},
    {ENOTEMPTY, kDosAccessDenied},   {EBADF, kDosInvalidHandle},      {ENOMEM, kDosInsufficientMemory},
    {ENODEV, kDosNotReady},          {ENXIO, kDosNotReady},           {ENOMEDIUM, kDosNotReady},
    {EROFS, kDosWriteProtected},     {ESPIPE, kDosSeekError},         {EFBIG, kDosWriteFault},
    {EIO, kDosGeneralFailure},       {EBUSY, kDosSharingViolation},   {ETXTBSY, kDosSharingViolation},
    {EAGAIN, kDosSharingViolation},  {ENOSPC, kDosDiskFull},          {EDQUOT, kDosDiskFull},
    {EEXIST, kDosFileExists},        {EINVAL, kDosInvalidParameter},  {EXDEV, kDosNotSameDevice},
};

struct DosErrorName {
  int code;
  const char* text;
};

constexpr DosErrorName kDosErrorTexts[] = {
    {kDosOk, "No error"},
    {kDosInvalidFunction, "Invalid function"},
    {kDosFileNotFound, "File not found"},
    {kDosPathNotFound, "Path not found"},
    {kDosTooManyOpenFiles, "Too many open files"},
    {kDosAccessDenied, "Access denied"},
    {kDosInvalidHandle, "Invalid handle"},
    {kDosInsufficientMemory, "Insufficient memory"},
    {kDosInvalidDrive, "Invalid drive"},
    {kDosCurrentDirectory, "Attempt to remove the current directory"},
    {kDosNotSameDevice, "Not same device"},
    {kDosWriteProtected, "Disk write-protected"},
    {kDosNotReady, "Drive not ready"},
    {kDosSeekError, "Seek error"},
    {kDosWriteFault, "Write fault"},
    {kDosReadFault, "Read fault"},
    {kDosGeneralFailure, "General failure"},
    {kDosSharingViolation, "Sharing violation"},
    {kDosDiskFull, "Disk full"},
    {kDosFileExists, "File exists"},
    {kDosInvalidParameter, "Invalid parameter"},
    {kDosAmbiguousName, "Two files differ only in case"},
    {kDosPathOutsideDrive, "Path leaves its drive"},
};

// Reads errno as the last failed call left it, so it has to run before a close, an unlink or other
// library call can overwrite the value.
int LastDosError() { return DosErrorFromErrno(errno); }

// --- drives -------------------------------------------------------------------

struct Drive {
  std::string root;             // host folder, no trailing slash; empty = no drive
  bool removable = false;
  bool cdrom = false;
  std::uint64_t capacity_bytes = 0;  // 0 = the host's own space
  std::vector<std::string> cwd;      // current directory, upper-case DOS parts
};

// The whole drive map. It is filled by SetUpDrivesLocked on first use and thrown away as one value
// by ResetDosDrives, which also forgets the current drive and the current directories.
struct DriveState {
  bool ready = false;
  std::array<Drive, 26> drives;
  char current = 'C';
};

// Guards drive_state. It is recursive, so a thread that already holds it can lock it again without
// blocking itself.
std::recursive_mutex drive_mutex;
DriveState drive_state;
// When true, attributes skip the extended attribute of the file and go straight to the side file
// of its folder. UseDosAttributeSideFiles sets it.
bool attribute_side_files = false;
// The operator's clock offset in seconds, read with the drive map.
std::atomic<long long> clock_offset_seconds{0};

// Folds the ASCII letters and leaves other bytes as they are, whatever the locale, so name
// matching gives the same result on each host.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

// The lengths can be compared first because the folding never changes the length of a name.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Turns a drive setting into an absolute host folder. "~/dos" with HOME=/home/u gives
// "/home/u/dos", and "drive_c" is placed under OrvendaHomeDirectory(). An empty setting stays
// empty, which means there is no such drive. Trailing slashes are taken off because the other
// methods append "/" themselves and DriveOfHostPath expects a slash right after the root.
std::string ExpandHostFolder(const std::string& setting) {
  if (setting.empty()) return {};
  std::string path = setting;
  if (path == "~" || path.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    path = std::string(home ? home : "") + path.substr(1);
  } else if (path[0] != '/') {
    path = OrvendaHomeDirectory() + "/" + path;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Follows symbolic links, so a link to a folder counts as a folder. A path that cannot be examined
// counts as no folder.
bool IsDirectory(const std::string& host) {
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Drive parts of a host path inside `root`, or nothing when it lies outside.
std::optional<std::vector<std::string>> PartsUnderRoot(const std::string& root, const std::string& host) {
  // Both paths have their links resolved before they are compared, so a drive root reached through
  // a link still matches. The weak form also accepts a path whose tail does not exist yet.
  std::error_code ec;
  const auto canon_root = std::filesystem::weakly_canonical(root, ec);
  if (ec) return std::nullopt;
  const auto canon = std::filesystem::weakly_canonical(host, ec);
  if (ec) return std::nullopt;
  // With root /srv/c, the host path /srv/c/DATA/X gives "DATA/X" and so two parts, while /srv/d
  // gives "../d" and is turned down at its "..". The root itself gives ".", which is skipped, so
  // the result is an empty list and not nullopt.
  auto rel = canon.lexically_relative(canon_root);
  if (rel.empty()) return std::nullopt;
  std::vector<std::string> parts;
  for (const auto& part : rel) {
    const std::string text = part.string();
    if (text == "..") return std::nullopt;
    if (text == "." || text.empty()) continue;
    parts.push_back(text);
  }
  return parts;
}

// The caller holds drive_mutex. The method does its work once and returns at once until
// ResetDosDrives clears the ready flag. That flag is set before the settings are read, so a nested
// call on the same thread would not start the work again.
void SetUpDrivesLocked() {
  if (drive_state.ready) return;
  drive_state = DriveState{};
  drive_state.ready = true;
  LoadSettings();
  clock_offset_seconds.store(GetSettingNumber("clock", "OFFSET_SECONDS", 0));
  // The value is searched for single letters, so "AB" and "a: b:" both mark drives A and B.
  const std::string removable = UpperText(GetSetting("drives", "REMOVABLE"));
  const std::string cdrom = UpperText(GetSetting("drives", "CDROM"));
  for (int i = 0; i < 26; ++i) {
    const char letter = static_cast<char>('A' + i);
    const std::string key(1, letter);
    const std::string setting = GetSetting("drives", key);
    Drive& drive = drive_state.drives[i];
    drive.root = ExpandHostFolder(setting);
    if (drive.root.empty()) continue;
    drive.removable = removable.find(letter) != std::string::npos;
    drive.cdrom = cdrom.find(letter) != std::string::npos;
    const long kbytes = GetSettingNumber("drives", key + "_CAPACITY_KBYTES", 0);
    // A capacity applies to removable drives alone. A setting of 1440 gives 1440 * 1024 = 1474560
    // bytes; a missing, zero or negative number leaves 0, and the drive then has the host's own
    // space.
    if (drive.removable && kbytes > 0) drive.capacity_bytes = static_cast<std::uint64_t>(kbytes) * 1024;
    // Folders under the data home are ours to make; a folder named elsewhere
    // (a mount point) is left alone and reports "not ready" while missing.
    if (setting[0] != '/' && setting[0] != '~') {
      std::error_code ec;
      // A failure is dropped here. The drive stays configured, and the folder checks made at each
      // use report that it is missing.
      std::filesystem::create_directories(drive.root, ec);
    }
  }
  // Start where the host process stands when that is on a drive (the
  // launcher starts programs in C:\ORVENDA this way), else in C:\ORVENDA.
  char cwd_buffer[4096];
  // When the path does not fit the buffer or the folder is gone, getcwd returns null and the
  // default start below applies.
  if (::getcwd(cwd_buffer, sizeof cwd_buffer)) {
    for (int i = 0; i < 26; ++i) {
      const Drive& drive = drive_state.drives[i];
      if (drive.root.empty()) continue;
      if (auto parts = PartsUnderRoot(drive.root, cwd_buffer)) {
        // The first drive in letter order whose root holds the folder wins, even when a later
        // drive's root lies deeper. The other drives keep an empty list, so they start at their
        // root directories.
        drive_state.current = static_cast<char>('A' + i);
        for (auto& part : *parts) part = UpperText(part);
        // Stored in upper case, since CurrentDirectory hands these parts out as they are. Finding
        // the host folder again does not depend on case.
        drive_state.drives[i].cwd = *parts;
        return;
      }
    }
  }
  Drive& c_drive = drive_state.drives['C' - 'A'];
  if (!c_drive.root.empty() && IsDirectory(c_drive.root + "/ORVENDA")) c_drive.cwd = {"ORVENDA"};
}

// A copy of a drive's entry, set up on first use.
Drive DriveInfo(char letter) {
  // The lock ends with this method. The caller works on its copy without holding it, and a change
  // to a drive has to be made in drive_state itself.
  std::lock_guard lock(drive_mutex);
  SetUpDrivesLocked();
  // A character that is no letter gets an empty entry. Its root is empty, so callers treat it like
  // a letter without a drive, and the index below stays within 0 to 25.
  if (!IsDriveLetter(letter)) return {};
  return drive_state.drives[UpperAscii(letter) - 'A'];
}

// --- DOS path parsing ---------------------------------------------------------

struct ParsedDosPath {
  char drive = 0;
  std::vector<std::string> parts;  // as spelled, "." and ".." resolved
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Drive letter and normalised parts of a DOS path; DOS accepts "/" beside "\".
int ParseDosPath(std::string_view path, ParsedDosPath& parsed) {
  // Works on text and the drive's current directory alone; it does not look at the disk. That is
  // left to ResolveParts, so a path can be parsed before its file exists.
  parsed = {};
  char letter;
  // The drive prefix comes off first, so what remains tells whether the path is absolute. Without
  // a prefix the current drive is meant.
  if (path.size() >= 2 && path[1] == ':') {
    if (!IsDriveLetter(path[0])) return kDosInvalidDrive;
    letter = UpperAscii(path[0]);
    path.remove_prefix(2);
  } else {
    letter = CurrentDrive();
  }
  const Drive drive = DriveInfo(letter);
  if (drive.root.empty()) return kDosInvalidDrive;
  parsed.drive = letter;
  // Without a leading separator the path starts from the current directory of its own drive. With
  // D: standing in \DATA, "D:X" becomes the parts DATA and X, and a plain "D:" names \DATA itself.
  if (path.empty() || !IsSeparator(path[0])) parsed.parts = drive.cwd;
  std::size_t start = 0;
  // The bound includes path.size() so that an empty path or a trailing separator yields one last
  // empty part, which is skipped. For "A\B" the start moves 0, 2, 4 and the loop ends after two
  // parts.
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string part(path.substr(start, end - start));
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Climbing above the root is an error and does not stop at the root, so the parts can never
      // lead to a folder above the drive.
      if (parsed.parts.empty()) return kDosPathOutsideDrive;
      parsed.parts.pop_back();
      continue;
    }
    // DOS drops trailing blanks and dots: "NAME." is "NAME".
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    // A part made up of three or more dots, or of blanks, has nothing left and is refused. A NUL
    // byte is refused because the host calls would end the name there and open a different file.
    if (part.empty() || part.find('\0') != std::string::npos) return kDosPathNotFound;
    parsed.parts.push_back(std::move(part));
  }
  return kDosOk;
}

// The host entry of `dir` whose name equals `name` without regard to case.
// kDosOk with `found` set, kDosFileNotFound, kDosAmbiguousName, or the error of
// reading the directory.
int MatchHostEntry(const std::string& dir, const std::string& name, std::string& found) {
  // Host folders can hold "Data" and "DATA" side by side, so the search goes on after the first
  // match to learn whether there is a second. This is a linear read of the folder for each part of
  // a path.
  DIR* handle = ::opendir(dir.c_str());
  // A folder that does not exist is a path error here; kDosFileNotFound is kept for a folder that
  // was read and has no such name. ResolveParts relies on that difference.
  if (!handle) return errno == ENOENT ? kDosPathNotFound : LastDosError();
  int status = kDosFileNotFound;
  while (const dirent* entry = ::readdir(handle)) {
    const std::string_view host_name = entry->d_name;
    if (host_name == "." || host_name == "..") continue;
    if (!SameNameIgnoringCase(host_name, name)) continue;
    // A second match ends the search. Picking one of the two could open or delete the wrong file,
    // so the caller gets an error instead.
    if (status == kDosOk) {
      status = kDosAmbiguousName;
      break;
    }
    found = host_name;
    status = kDosOk;
  }
  ::closedir(handle);
  return status;
}

// Host path of parsed parts: every part matched case-insensitively, a
// missing last part kept as spelled.
int ResolveParts(const ParsedDosPath& parsed, std::string& host, bool* last_exists = nullptr) {
  const Drive drive = DriveInfo(parsed.drive);
  // A removable drive whose folder is missing behaves like a drive without a disk; a fixed one has
  // a bad path.
  if (!IsDirectory(drive.root)) return drive.removable ? kDosNotReady : kDosPathNotFound;
  host = drive.root;
  if (last_exists) *last_exists = true;
  for (std::size_t i = 0; i < parsed.parts.size(); ++i) {
    const bool last = i + 1 == parsed.parts.size();
    std::string found;
    const int status = MatchHostEntry(host, parsed.parts[i], found);
    // A missing last part is no error, so that callers can create it: with root /srv/c and a host
    // folder DATA, the parts "data" and "new.txt" give /srv/c/DATA/new.txt and kDosOk. Callers
    // that need an existing file have to ask through last_exists or stat the result. A missing
    // part in the middle is a path error.
    if (status == kDosFileNotFound) {
      if (!last) return kDosPathNotFound;
      host += "/" + parsed.parts[i];
      if (last_exists) *last_exists = false;
      return kDosOk;
    }
    if (status != kDosOk) return status;
    host += "/" + found;
    // A plain file in the middle of the path is caught here, before an attempt to read it as a
    // folder.
    if (!last && !IsDirectory(host)) return kDosPathNotFound;
  }
  return kDosOk;
}

// The root gives "C:\" with its backslash, while a longer path such as "C:\DATA\X" ends without
// one. FindInHostDirectory depends on this when it joins a name.
std::string DosPathText(const ParsedDosPath& parsed) {
  std::string out(1, parsed.drive);
  out += ":\\";
  for (std::size_t i = 0; i < parsed.parts.size(); ++i) {
    if (i) out += '\\';
    out += UpperText(parsed.parts[i]);
  }
  return out;
}

// Translates and reports whether the file exists; a missing file is
// kDosFileNotFound.
int TranslateExisting(std::string_view dos_path, std::string& host, struct stat& st) {
  // TranslateDosPath accepts a missing last part, so existence is settled by the stat below, where
  // ENOENT turns into kDosFileNotFound.
  const int status = TranslateDosPath(dos_path, host);
  if (status != kDosOk) return status;
  if (::stat(host.c_str(), &st) != 0) return LastDosError();
  return kDosOk;
}

// --- removable capacity ------------------------------------------------------

std::uint64_t BytesInUse(const std::string& root) {
  // Adds up the lengths of the regular files in the tree, host dot files included, and skips a
  // file whose size cannot be read. It walks the tree afresh on each call, so a limited drive pays
  // for this at each write that needs room.
  std::uint64_t used = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code size_ec;
    if (it->is_regular_file(size_ec)) {
      const auto size = it->file_size(size_ec);
      if (!size_ec) used += size;
    }
  }
  return used;
}

char DriveOfHostPath(const std::string& host) {
  std::lock_guard lock(drive_mutex);
  SetUpDrivesLocked();
  for (int i = 0; i < 26; ++i) {
    const std::string& root = drive_state.drives[i].root;
    if (root.empty()) continue;
    // The slash after the root is needed so that root /srv/a does not claim /srv/ab/X. The
    // comparison is by text, without resolving links, so the path must begin with the root as it
    // is configured. The root folder itself gives 0.
    if (host.size() > root.size() && host.compare(0, root.size(), root) == 0 && host[root.size()] == '/') {
      return static_cast<char>('A' + i);
    }
  }
  return 0;
}

// Gives a letter just for drives with a configured capacity. A result of 0 tells CheckRoom and the
// file methods that there is nothing to count, which spares them the walk through the tree.
char LimitedDriveOf(const std::string& host) {
  const char letter = DriveOfHostPath(host);
  if (!letter) return 0;
  return DriveInfo(letter).capacity_bytes ? letter : 0;
}

// kDosDiskFull when `growth` more bytes do not fit on a limited drive.
int CheckRoom(char limited_drive, std::uint64_t growth) {
  // A write that does not grow a file passes without a look at the drive, so a full disk can still
  // have its files rewritten in place.
  if (!limited_drive || growth == 0) return kDosOk;
  std::uint64_t free_bytes = 0;
  const int status = DriveFreeBytes(limited_drive, free_bytes);
  if (status != kDosOk) return status;
  return growth > free_bytes ? kDosDiskFull : kDosOk;
}

// A missing file counts as 0 bytes, so for WriteWholeDosFile the whole new content is growth.
std::uint64_t HostFileSize(const std::string& host) {
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// --- attributes ---------------------------------------------------------------

constexpr const char* kAttrXattr = "user.DOSATTRIB";
// The leading dot keeps this file out of FindDosFiles, which skips host dot files.
constexpr const char* kAttrSideFile = ".orvenda-attr";
// The read-only and directory bits are not stored: AttributesOf takes them from the host's mode,
// so they cannot disagree with it.
constexpr std::uint8_t kStoredAttrs = kAttrHidden | kAttrSystem | kAttrArchive;

// What is stored for a file: its attribute bits and, when the archive bit
// was cleared, the modification time it had then.
struct StoredAttributes {
  std::uint8_t bits = kAttrArchive;
  long long clean_sec = 0;
  long long clean_nsec = 0;
};

// Bits 2 with the time 100 s and 5 ns give "0x02;mtime=100.000000005". The nanoseconds are padded
// to nine digits so that the text also reads as a decimal fraction.
std::string EncodeStored(const StoredAttributes& stored) {
  char text[64];
  // Samba's text form "0xNN" first, so other DOS-on-Linux tools read the bits.
  std::snprintf(text, sizeof text, "0x%02x;mtime=%lld.%09lld", stored.bits, stored.clean_sec, stored.clean_nsec);
  return text;
}

StoredAttributes DecodeStored(std::string_view text) {
  StoredAttributes stored;
  // Copied because sscanf needs a terminated string and neither source promises one. 63 characters
  // hold anything that fits the buffer of EncodeStored.
  std::string copy(text.substr(0, 63));
  unsigned bits = 0;
  long long sec = 0, nsec = 0;
  const int got = std::sscanf(copy.c_str(), "0x%x;mtime=%lld.%lld", &bits, &sec, &nsec);
  // Text with nothing but "0xNN" is accepted and leaves both times at 0. Bits outside kStoredAttrs
  // are masked away, so a read-only bit in the text has no effect. Text in no known form keeps the
  // default, the archive bit alone.
  if (got >= 1) stored.bits = static_cast<std::uint8_t>(bits & kStoredAttrs);
  if (got == 3) {
    stored.clean_sec = sec;
    stored.clean_nsec = nsec;
  }
  return stored;
}

// Expects a path with a slash: "/srv/c/X" gives "/srv/c", without a trailing slash. LeafOf, by
// contrast, returns a name without a slash whole.
std::string ParentOf(const std::string& host) { return host.substr(0, host.rfind('/')); }
std::string LeafOf(const std::string& host) { return host.substr(host.rfind('/') + 1); }

// Side file lines: "<stored text>\t<host name>".
std::vector<std::pair<std::string, std::string>> ReadSideFile(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::string bytes;
  // A folder without a side file is the normal case and gives an empty list.
  if (ReadWholeHostFile(dir + "/" + kAttrSideFile, bytes) != kDosOk) return entries;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    start = end + 1;
    const auto tab = line.find('\t');
    // The pair is turned round against the line: name first, then stored text. The split is at the
    // first tab, and the stored text holds none, so a host name with a tab in it survives.
    if (tab != std::string::npos) entries.emplace_back(line.substr(tab + 1), line.substr(0, tab));
  }
  return entries;
}

std::optional<StoredAttributes> LoadSideAttributes(const std::string& host) {
  const std::string leaf = LeafOf(host);
  for (const auto& [name, text] : ReadSideFile(ParentOf(host))) {
    // The comparison is exact, because the caller passes the host's own spelling, found by
    // ResolveParts.
    if (name == leaf) return DecodeStored(text);
  }
  return std::nullopt;
}

// Reads the list, drops the old line of this file, adds the new one and writes the list back, so a
// name has at most one line afterwards. Passing nullopt just removes the line.
int SaveSideAttributes(const std::string& host, const std::optional<StoredAttributes>& stored) {
  const std::string dir = ParentOf(host);
  const std::string leaf = LeafOf(host);
  auto entries = ReadSideFile(dir);
  std::erase_if(entries, [&](const auto& entry) { return entry.first == leaf; });
  if (stored) entries.emplace_back(leaf, EncodeStored(*stored));
  // The side file disappears with its last line, so folders whose files have no stored attributes
  // stay as they were.
  if (entries.empty()) {
    ::unlink((dir + "/" + kAttrSideFile).c_str());
    return kDosOk;
  }
  std::string bytes;
  for (const auto& [name, text] : entries) bytes += text + "\t" + name + "\n";
  return WriteWholeHostFile(dir + "/" + kAttrSideFile, bytes);
}

// EPERM counts as unsupported as well, since the host gives it where user attributes are not
// allowed on a file. The side file then takes over.
bool XattrUnsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP || err == EPERM; }

// Asks the extended attribute first and turns to the side file when the host cannot keep such
// attributes. SaveStoredAttributes chooses in the same order, so both look in the same place; a
// change to one has to be made in the other.
std::optional<StoredAttributes> LoadStoredAttributes(const std::string& host) {
  if (!attribute_side_files) {
    char buffer[128];
    const ssize_t got = ::getxattr(host.c_str(), kAttrXattr, buffer, sizeof buffer - 1);
    if (got >= 0) return DecodeStored(std::string_view(buffer, static_cast<std::size_t>(got)));
    // An attribute that is merely absent ends here with nullopt, meaning nothing was ever stored,
    // and the side file is not searched.
    if (!XattrUnsupported(errno)) return std::nullopt;
  }
  return LoadSideAttributes(host);
}

int SaveStoredAttributes(const std::string& host, const StoredAttributes& stored) {
  if (!attribute_side_files) {
    const std::string text = EncodeStored(stored);
    if (::setxattr(host.c_str(), kAttrXattr, text.data(), text.size(), 0) == 0) return kDosOk;
    if (!XattrUnsupported(errno)) return LastDosError();
  }
  return SaveSideAttributes(host, stored);
}

// Forgets stored attributes of a file that goes away (side file only: an
// xattr leaves with its file).
void DropStoredAttributes(const std::string& host) {
  // A failure is ignored because the file itself is already gone or about to be replaced, and the
  // caller could do nothing about it.
  if (std::filesystem::exists(ParentOf(host) + "/" + kAttrSideFile)) (void)SaveSideAttributes(host, std::nullopt);
}

void MoveStoredAttributes(const std::string& from, const std::string& to) {
  // An extended attribute travels with its file through a rename, so there is work just when the
  // old folder has a side file. The line may end up in the side file of another folder, which is
  // then created if need be.
  if (!std::filesystem::exists(ParentOf(from) + "/" + kAttrSideFile)) return;
  if (auto stored = LoadSideAttributes(from)) {
    (void)SaveSideAttributes(from, std::nullopt);
    (void)SaveSideAttributes(to, stored);
  }
}

// A file opened for writing counts as changed (DOS sets the bit when such a
// file is closed); the time stamp alone may not move within a clock tick.
void MarkArchive(const std::string& host) {
  auto stored = LoadStoredAttributes(host);
  // Nothing is written when no record exists, since AttributesOf reports such a file with the
  // archive bit anyway. This keeps an ordinary open for writing from creating attributes.
  if (!stored || (stored->bits & kAttrArchive)) return;
  stored->bits |= kAttrArchive;
  (void)SaveStoredAttributes(host, *stored);
}

// Builds the DOS attributes from two sources: directory and read-only from the host's mode, the
// others from the stored record. The caller supplies a stat result of the same path.
std::uint8_t AttributesOf(const std::string& host, const struct stat& st) {
  std::uint8_t attributes = 0;
  if (S_ISDIR(st.st_mode)) {
    attributes |= kAttrDirectory;
  }
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  const auto stored = LoadStoredAttributes(host);
  // A file without a record has never had its archive bit cleared, so it counts as changed. A
  // directory has no archive bit by default.
  if (!stored) return S_ISDIR(st.st_mode) ? attributes : attributes | kAttrArchive;
  // Suppose the bit was cleared while the file's time was 100.5 s. As long as the time is still
  // 100.5 the bit stays off; after another host program writes the file, the times differ and the
  // bit is reported again, though the record itself is not rewritten.
  attributes |= stored->bits;
  // The archive bit comes back once the file changed after it was cleared.
  if (!(stored->bits & kAttrArchive) && !S_ISDIR(st.st_mode) &&
      (st.st_mtim.tv_sec != stored->clean_sec || st.st_mtim.tv_nsec != stored->clean_nsec)) {
    attributes |= kAttrArchive;
  }
  return attributes;
}

// --- files ----------------------------------------------------------------------

int OpenFlags(DosOpenMode mode) {
  // Create empties an existing file, while ReadWrite needs the file to exist. AppendDosFile
  // chooses between the two for that reason.
  switch (mode) {
    case DosOpenMode::Read: return O_RDONLY;
    case DosOpenMode::ReadWrite: return O_RDWR;
    case DosOpenMode::Create: return O_RDWR | O_CREAT | O_TRUNC;
  }
  return O_RDONLY;
}

// The host may take fewer bytes than offered, so the loop goes on from where it stopped: if 4 of
// 10 bytes are taken, the next call writes 6 bytes at offset + 4. On an error, the bytes written
// so far stay in the file.
int WriteAll(int fd, std::uint64_t offset, const char* data, std::size_t count) {
  while (count > 0) {
    const ssize_t put = ::pwrite(fd, data, count, static_cast<off_t>(offset));
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno == EIO ? kDosWriteFault : LastDosError();
    }
    // A write that accepts nothing would repeat forever, so it is reported as a full disk.
    if (put == 0) return kDosDiskFull;
    data += put;
    count -= static_cast<std::size_t>(put);
    offset += static_cast<std::uint64_t>(put);
  }
  return kDosOk;
}

// Work files of a whole-file rewrite: ".NAME.orvtmp-PID-XXXXXX" beside the
// file, so a later start can tell a killed run's leftovers (their process
// is gone) from a file another running program is writing.
constexpr std::string_view kWorkFileTag = ".orvtmp-";

// The folder's entry of a file renamed into it reaches the disk.
int SyncHostFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastDosError();
  // EINVAL comes from file systems that cannot flush a folder and is no failure here. The error is
  // translated before the close below, which could change errno.
  const int status = ::fsync(fd) == 0 || errno == EINVAL ? kDosOk : LastDosError();
  ::close(fd);
  return status;
}

// A new file beside `host`, written, flushed and renamed over it; then the
// folder is flushed, so after a crash the name holds the old file or the
// whole new one.
int ReplaceHostFile(const std::string& host, std::string_view bytes, int wanted_mode) {
  CountFileOperation();
  // The work file lies in the same folder so that the rename stays within one file system and
  // swaps the files in one step. For /srv/c/A.DAT and process 123 the name is
  // /srv/c/.A.DAT.orvtmp-123-XXXXXX, and mkstemp replaces the six X's inside the string.
  std::string temp = ParentOf(host) + "/." + LeafOf(host) + std::string(kWorkFileTag) + std::to_string(::getpid()) + "-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return LastDosError();
  struct stat old {};
  // The umask can be read just by setting it, so it is set to 0 and put back at once.
  const mode_t umask_bits = ::umask(0);
  ::umask(umask_bits);
  // mkstemp makes a private file, so the mode has to be worked out: the one asked for, else that
  // of the file being replaced, else the usual default. With a umask of 022 the default is 0666 &
  // ~022 = 0644.
  const mode_t mode = wanted_mode >= 0                     ? static_cast<mode_t>(wanted_mode)
                      : ::stat(host.c_str(), &old) == 0 ? (old.st_mode & 07777)
                                                         : (0666 & ~umask_bits);
  int status = WriteAll(fd, 0, bytes.data(), bytes.size());
  if (status == kDosOk && ::fchmod(fd, mode) != 0) status = LastDosError();
  // The bytes have to be on the disk before the rename. In the other order a crash could leave the
  // final name on a file whose content never arrived.
  if (status == kDosOk && ::fsync(fd) != 0) status = LastDosError();
  // The close happens in each case, because it stands first in the condition. Its error counts
  // just when nothing failed before it, so the first cause is the one reported.
  if (::close(fd) != 0 && status == kDosOk) status = LastDosError();
  // The rename is counted apart from the creation above, so a crash test can stop the program
  // between the two and leave a finished work file behind.
  if (status == kDosOk) CountFileOperation();
  if (status == kDosOk && ::rename(temp.c_str(), host.c_str()) != 0) status = LastDosError();
  if (status != kDosOk) ::unlink(temp.c_str());
  // At this point the new file already has its name. An error from here means the content was
  // replaced but the folder entry may not have reached the disk.
  if (status == kDosOk) status = SyncHostFolder(ParentOf(host));
  return status;
}

// The file's bytes reach the disk before it is renamed into place.
int SyncHostFile(const std::string& host) {
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LastDosError();
  const int status = ::fsync(fd) == 0 ? kDosOk : LastDosError();
  ::close(fd);
  return status;
}

// The process id a work file's name carries; 0 for the older names
// without one.
pid_t WorkFileOwner(std::string_view name) {
  // The last tag is taken, because the file's own name may contain the same text. In
  // ".A.orvtmp-123-abc" the rest is "123-abc", and the digits before the dash give 123.
  const std::size_t tag = name.rfind(kWorkFileTag);
  if (tag == std::string_view::npos) return 0;
  const std::string_view rest = name.substr(tag + kWorkFileTag.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0) return 0;
  pid_t pid = 0;
  for (char c : rest.substr(0, dash)) {
    // The size is tested before the multiplication: the largest value let through is 100000000,
    // which grows to at most 1000000009 and still fits the type. Anything but digits gives 0,
    // which no running process owns.
    if (c < '0' || c > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Signal 0 sends nothing and just tests for the process. EPERM means that it exists but belongs to
// someone else. Zero and negative numbers are kept out because kill would take them as process
// groups.
bool ProcessRuns(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// --- the file operation counter of the crash tests --------------------------------
// ORVENDA_TEST_KILL_AT_FILE_OP = "PROGRAM:N" makes the program of that
// name (the leaf of its executable) kill itself with SIGKILL just before
// its N-th changing file operation (a file created, written, truncated,
// renamed or deleted), as a power cut at that point would. Tests use it
// to check that every state a kill can leave is one the suite recovers
// from.
struct KillCounter {
  bool read = false;
  long kill_at = 0;  // 0: no kill
  long count = 0;
};
KillCounter kill_counter;
std::mutex kill_counter_mutex;

// Splits at the last colon, so the program's name may hold colons itself. "ORDER:3" gives 3 in the
// program whose leaf is ORDER and 0 in others. Text that is no number also gives 0, which means no
// kill.
long KillPointOfThisProgram() {
  const char* setting = std::getenv("ORVENDA_TEST_KILL_AT_FILE_OP");
  if (setting == nullptr) return 0;
  const std::string_view text(setting);
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return 0;
  if (text.substr(0, colon) != LeafOf(ProgramHostPath())) return 0;
  return std::strtol(std::string(text.substr(colon + 1)).c_str(), nullptr, 10);
}

// Directories are never read-only in this sense, so callers that must refuse them test for a
// directory separately.
bool IsReadOnlyFile(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0; }

}  // namespace

// ============================================================================

void CountFileOperation() {
  // Called before the operation it counts, so with N = 3 two operations are complete and the third
  // has not begun. The lock lets threads share one count, and the environment is read once, at the
  // first call.
  std::lock_guard lock(kill_counter_mutex);
  if (!kill_counter.read) {
    kill_counter.read = true;
    kill_counter.kill_at = KillPointOfThisProgram();
  }
  // SIGKILL cannot be caught, so no destructor or exit handler tidies up, just as in a power cut.
  // The count does not move while no kill is set.
  if (kill_counter.kill_at > 0 && ++kill_counter.count >= kill_counter.kill_at) ::raise(SIGKILL);
}

int RemoveStaleWorkFiles(const std::string& host_folder) {
  DIR* dir = ::opendir(host_folder.c_str());
  if (dir == nullptr) return 0;
  // Names are gathered first and deleted after the folder is closed, so the folder does not change
  // while it is being read.
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() < 2 || name[0] != '.' || name.find(kWorkFileTag) == std::string_view::npos) continue;
    const pid_t owner = WorkFileOwner(name);
    // A file carrying this process's own number counts as stale: it must come from an earlier
    // process with the same number. That holds as long as the method runs while this program has
    // no work file of its own open in the folder. Names without a number have owner 0 and are
    // stale too.
    if (owner != ::getpid() && ProcessRuns(owner)) continue;
    stale.emplace_back(name);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : stale) {
    const std::string host = host_folder + "/" + name;
    struct stat st {};
    // lstat does not follow a link, so a link that happens to have such a name is left alone, and
    // the count covers files that were really removed.
    if (::lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(host.c_str()) == 0) ++removed;
  }
  return removed;
}

int RemoveStaleWorkFilesOfDrives() {
  int removed = 0;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    std::string host;
    // A letter and colon without a backslash mean the drive's current directory, so that is the
    // folder cleaned, without its subfolders. Drives that are not ready are passed over.
    if (!DriveExists(drive) || TranslateDosPath(std::string(1, drive) + ":", host) != kDosOk) continue;
    removed += RemoveStaleWorkFiles(host);
  }
  return removed + RemoveStaleWorkFiles(ParentOf(OrvendaSettingsPath()));
}

int DosErrorFromErrno(int err) {
  for (const ErrnoMapping& mapping : kErrnoToDos) {
    if (mapping.err == err) return mapping.dos;
  }
  // Zero is no error; a number the table does not know still has to be reported as a failure.
  return err == 0 ? kDosOk : kDosGeneralFailure;
}

std::string_view DosErrorText(int code) {
  for (const DosErrorName& entry : kDosErrorTexts) {
    if (entry.code == code) return entry.text;
  }
  return "Unknown error";
}

// Optional, as the methods that need the drive map set it up themselves. Calling it fixes the
// moment at which settings and the starting directory are read.
void InitDosDrives() {
  std::lock_guard lock(drive_mutex);
  SetUpDrivesLocked();
}

// The next use of a drive reads the settings and the host's working directory again. Until then
// the old clock offset stays in force.
void ResetDosDrives() {
  std::lock_guard lock(drive_mutex);
  drive_state = DriveState{};
}

std::string DriveHostRoot(char drive) { return DriveInfo(drive).root; }
// True for a configured letter, even while its folder is missing; that case shows up as an error
// when the drive is used.
bool DriveExists(char drive) { return !DriveInfo(drive).root.empty(); }
bool DriveIsRemovable(char drive) { return DriveInfo(drive).removable; }
std::uint64_t DriveCapacityBytes(char drive) { return DriveInfo(drive).capacity_bytes; }
bool DriveIsCdrom(char drive) { return DriveInfo(drive).cdrom; }

// The letters are visited in rising order and each hit replaces the one before, so with A, B and C
// where A and B are removable the results are B and C. CD-ROM drives are left out of both, and 0
// means that there is none of the kind.
void LastDriveLetters(char& last_floppy, char& last_hard) {
  last_floppy = last_hard = 0;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    if (!DriveExists(drive) || DriveIsCdrom(drive)) continue;
    (DriveIsRemovable(drive) ? last_floppy : last_hard) = drive;
  }
}

char CurrentDrive() {
  std::lock_guard lock(drive_mutex);
  SetUpDrivesLocked();
  return drive_state.current;
}

int SetCurrentDrive(char drive) {
  // Tests just that the letter is configured, so a drive without its disk can become the current
  // one.
  if (!DriveExists(drive)) return kDosInvalidDrive;
  std::lock_guard lock(drive_mutex);
  drive_state.current = UpperAscii(drive);
  return kDosOk;
}

// The text has no drive letter: "\ORVENDA\DATA", or "\" for the root. A letter without a drive
// gives "\" as well.
std::string CurrentDirectory(char drive) {
  const Drive info = DriveInfo(drive);
  std::string out;
  for (const std::string& part : info.cwd) out += "\\" + part;
  return out.empty() ? "\\" : out;
}

// Moves the current directory of the drive named in the path and leaves the current drive as it
// is: "D:\X" given while C is current changes D alone. The host process's own working directory is
// not touched.
int ChangeDirectory(std::string_view dos_path) {
  ParsedDosPath parsed;
  int status = ParseDosPath(dos_path, parsed);
  if (status != kDosOk) return status;
  std::string host;
  status = ResolveParts(parsed, host);
  if (status != kDosOk) return status;
  // ResolveParts lets a missing last part through, so this test refuses both a missing folder and
  // a plain file.
  if (!IsDirectory(host)) return kDosPathNotFound;
  std::lock_guard lock(drive_mutex);
  for (auto& part : parsed.parts) part = UpperText(part);
  drive_state.drives[parsed.drive - 'A'].cwd = parsed.parts;
  return kDosOk;
}

int MakeDirectory(std::string_view dos_path) {
  ParsedDosPath parsed;
  int status = ParseDosPath(dos_path, parsed);
  if (status != kDosOk) return status;
  // No parts means the root directory, which is already there.
  if (parsed.parts.empty()) return kDosAccessDenied;
  std::string host;
  bool exists = false;
  status = ResolveParts(parsed, host, &exists);
  if (status != kDosOk) return status;
  if (exists) return kDosAccessDenied;  // DOS answers 5 for a name in use
  // EEXIST can still arise when another process creates the name after the check above, and it
  // gets the same answer as that check.
  if (::mkdir(host.c_str(), 0777) != 0) return errno == EEXIST ? kDosAccessDenied : LastDosError();
  return kDosOk;
}

int RemoveDirectory(std::string_view dos_path) {
  ParsedDosPath parsed;
  int status = ParseDosPath(dos_path, parsed);
  if (status != kDosOk) return status;
  if (parsed.parts.empty()) return kDosAccessDenied;
  const std::vector<std::string> cwd = DriveInfo(parsed.drive).cwd;
  // Refuses the current directory and those above it: with the drive standing in A\B, removing A
  // or A\B fails, while A\B\C is longer than the current path and goes on.
  if (cwd.size() >= parsed.parts.size() &&
      std::equal(parsed.parts.begin(), parsed.parts.end(), cwd.begin(), SameNameIgnoringCase)) {
    return kDosCurrentDirectory;
  }
  std::string host;
  bool exists = false;
  status = ResolveParts(parsed, host, &exists);
  if (status != kDosOk) return status;
  if (!exists || !IsDirectory(host)) return kDosPathNotFound;
  // Our own side file does not keep a directory from being removed.
  const std::string side = host + "/" + kAttrSideFile;
  std::string side_bytes;
  // The side file's content is kept in memory because the host refuses to remove a folder with
  // anything in it. If the removal fails, the content is written back and the files keep their
  // attributes.
  const bool had_side = ReadWholeHostFile(side, side_bytes) == kDosOk;
  if (had_side) ::unlink(side.c_str());
  if (::rmdir(host.c_str()) != 0) {
    // Saved at once, since putting the side file back makes host calls that change errno.
    const int err = errno;
    if (had_side) (void)WriteWholeHostFile(side, side_bytes);
    return err == ENOTEMPTY || err == EEXIST ? kDosAccessDenied : DosErrorFromErrno(err);
  }
  return kDosOk;
}

// Completes the path from the current drive and directory without asking whether it exists. An
// empty string means that the path is invalid.
std::string FullDosPath(std::string_view dos_path) {
  ParsedDosPath parsed;
  if (ParseDosPath(dos_path, parsed) != kDosOk) return {};
  return DosPathText(parsed);
}

int TranslateDosPath(std::string_view dos_path, std::string& host_path) {
  ParsedDosPath parsed;
  const int status = ParseDosPath(dos_path, parsed);
  if (status != kDosOk) return status;
  return ResolveParts(parsed, host_path);
}

// --- files ----------------------------------------------------------------------

int OpenHostFile(const std::string& host_path, DosOpenMode mode, DosFile& file) {
  // Cleared first, so on each error path the caller holds a closed file.
  file = DosFile{};
  const bool writing = mode != DosOpenMode::Read;
  struct stat st {};
  if (::stat(host_path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
    // The read-only attribute holds even for a superuser.
    if (writing && IsReadOnlyFile(st)) return kDosAccessDenied;
  }
  // The drive's limit is looked up once and kept in the file, so that later writes do not have to
  // search the drive map by path.
  const char limited = writing ? LimitedDriveOf(host_path) : 0;
  // Opening for read and write changes no data, so just Create, which makes or empties a file,
  // counts as an operation.
  if (mode == DosOpenMode::Create) CountFileOperation();
  // O_CLOEXEC keeps the descriptor from leaking into programs started from this one.
  const int fd = ::open(host_path.c_str(), OpenFlags(mode) | O_CLOEXEC, 0666);
  if (fd < 0) return LastDosError();
  // Done after the open succeeded, so a refused open leaves the attributes alone.
  if (writing) MarkArchive(host_path);
  file.fd = fd;
  file.limited_drive = limited;
  return kDosOk;
}

int OpenDosFile(std::string_view dos_path, DosOpenMode mode, DosFile& file) {
  file = DosFile{};
  std::string host;
  const int status = TranslateDosPath(dos_path, host);
  if (status != kDosOk) return status;
  return OpenHostFile(host, mode, file);
}

// Keeps reading until the buffer is full or the file ends. kDosOk with got below count therefore
// means the end of the file, which ReadWholeHostFile uses to stop.
int ReadDosFile(DosFile file, std::uint64_t offset, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  char* out = static_cast<char*>(buffer);
  while (got < count) {
    const ssize_t n = ::pread(file.fd, out + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EIO ? kDosReadFault : LastDosError();
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return kDosOk;
}

int WriteDosFile(DosFile file, std::uint64_t offset, const void* buffer, std::size_t count) {
  if (file.limited_drive) {
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return LastDosError();
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    // Just the part beyond the present end counts. In a file of 100 bytes, 20 bytes at offset 90
    // need 10 more; at offset 200 they need 120, the gap included. A write inside the file needs
    // none.
    const int status = CheckRoom(file.limited_drive, offset + count > size ? offset + count - size : 0);
    if (status != kDosOk) return status;
  }
  CountFileOperation();
  return WriteAll(file.fd, offset, static_cast<const char*>(buffer), count);
}

int DosFileSize(DosFile file, std::uint64_t& size) {
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return LastDosError();
  size = static_cast<std::uint64_t>(st.st_size);
  return kDosOk;
}

// Extends as well as shortens. An extension counts against a limited drive like a write, even
// though the host fills the new part with zeros; shortening needs no room.
int TruncateDosFile(DosFile file, std::uint64_t size) {
  if (file.limited_drive) {
    std::uint64_t old_size = 0;
    int status = DosFileSize(file, old_size);
    if (status == kDosOk) status = CheckRoom(file.limited_drive, size > old_size ? size - old_size : 0);
    if (status != kDosOk) return status;
  }
  CountFileOperation();
  return ::ftruncate(file.fd, static_cast<off_t>(size)) == 0 ? kDosOk : LastDosError();
}

int FlushDosFile(DosFile file) { return ::fsync(file.fd) == 0 ? kDosOk : LastDosError(); }

// Closing a file that is not open is no error. The handle is cleared even when the host reports a
// failure, so the number cannot be closed a second time after the host has reused it.
int CloseDosFile(DosFile& file) {
  if (!file.IsOpen()) return kDosOk;
  const int result = ::close(file.fd);
  file = DosFile{};
  return result == 0 ? kDosOk : LastDosError();
}

int ReadWholeHostFile(const std::string& host_path, std::string& bytes) {
  bytes.clear();
  DosFile file;
  int status = OpenHostFile(host_path, DosOpenMode::Read, file);
  if (status != kDosOk) return status;
  std::uint64_t size = 0;
  status = DosFileSize(file, size);
  if (status == kDosOk) {
    // Read to the end even when the size changes under us.
    std::string buffer(std::max<std::uint64_t>(size, 4096), '\0');
    std::uint64_t offset = 0;
    for (;;) {
      std::size_t got = 0;
      status = ReadDosFile(file, offset, buffer.data(), buffer.size(), got);
      if (status != kDosOk) break;
      bytes.append(buffer.data(), got);
      offset += got;
      // A short read marks the end. A file of 5000 bytes fills its 5000-byte buffer in the first
      // round, and the second round reads 0 bytes and stops.
      if (got < buffer.size()) break;
    }
  }
  (void)CloseDosFile(file);
  // On failure the caller gets no partial content that could pass for the whole file.
  if (status != kDosOk) bytes.clear();
  return status;
}

int WriteWholeHostFile(const std::string& host_path, std::string_view bytes, int mode) {
  struct stat st {};
  if (::stat(host_path.c_str(), &st) == 0) {
    // The replacement works by renaming, for which the host asks for rights on the folder and not
    // on the file. Without this test a read-only file would be overwritten.
    if (S_ISDIR(st.st_mode) || IsReadOnlyFile(st)) return kDosAccessDenied;
  }
  return ReplaceHostFile(host_path, bytes, mode);
}

bool DosFileExists(std::string_view dos_path) {
  std::string host;
  struct stat st {};
  return TranslateExisting(dos_path, host, st) == kDosOk && !S_ISDIR(st.st_mode);
}

int DeleteDosFile(std::string_view dos_path) {
  std::string host;
  struct stat st {};
  const int status = TranslateExisting(dos_path, host, st);
  if (status != kDosOk) return status;
  // The host would delete a read-only file as long as its folder is writable, so the DOS rule has
  // to be kept here.
  if (S_ISDIR(st.st_mode) || IsReadOnlyFile(st)) return kDosAccessDenied;
  CountFileOperation();
  if (::unlink(host.c_str()) != 0) return LastDosError();
  // Otherwise a later file of the same name would take over the attributes of the deleted one from
  // the side file.
  DropStoredAttributes(host);
  return kDosOk;
}

namespace {

// Both names of a rename on one drive, as host paths.
int ResolveRename(std::string_view from, std::string_view to, std::string& from_host, std::string& to_host,
                  bool& to_exists) {
  ParsedDosPath from_parsed, to_parsed;
  int status = ParseDosPath(from, from_parsed);
  if (status == kDosOk) status = ParseDosPath(to, to_parsed);
  if (status != kDosOk) return status;
  if (from_parsed.drive != to_parsed.drive) return kDosNotSameDevice;
  bool from_exists = false;
  status = ResolveParts(from_parsed, from_host, &from_exists);
  if (status != kDosOk) return status;
  if (!from_exists) return kDosFileNotFound;
  status = ResolveParts(to_parsed, to_host, &to_exists);
  if (status != kDosOk) return status;
  // A change of case only takes the new spelling; it is no other file.
  if (to_exists && from_host == to_host) {
    // Renaming data.txt to DATA.TXT finds the same host file for both names. The target then takes
    // the spelling that was typed, and to_exists is cleared so that the callers do not refuse it
    // as a name in use.
    to_host = ParentOf(to_host) + "/" + to_parsed.parts.back();
    to_exists = false;
  }
  return kDosOk;
}

// The file is flushed, renamed and its folder flushed: after a crash the
// new name holds the whole file.
int RenameHostFileSafely(const std::string& from_host, const std::string& to_host) {
  // The content is flushed before the rename so that the new name cannot appear on the disk ahead
  // of its bytes. A directory has no content of its own to flush here.
  if (!IsDirectory(from_host)) {
    if (const int status = SyncHostFile(from_host); status != kDosOk) return status;
  }
  CountFileOperation();
  if (::rename(from_host.c_str(), to_host.c_str()) != 0) return LastDosError();
  // Follows the rename, so that a failed rename leaves the attributes with the old name. Errors
  // from here on are not reported, because the file already has its new name.
  MoveStoredAttributes(from_host, to_host);
  (void)SyncHostFolder(ParentOf(to_host));
  // A move between folders changes two of them: one gains the entry and the other loses it.
  if (ParentOf(from_host) != ParentOf(to_host)) (void)SyncHostFolder(ParentOf(from_host));
  return kDosOk;
}

}  // namespace

int RenameDosFile(std::string_view from, std::string_view to) {
  std::string from_host, to_host;
  bool to_exists = false;
  if (const int status = ResolveRename(from, to, from_host, to_host, to_exists); status != kDosOk) return status;
  // DOS never renames over an existing name.
  if (to_exists) return kDosAccessDenied;
  return RenameHostFileSafely(from_host, to_host);
}

// Replaces an existing target in one step, which the host's rename does by itself. Directories and
// read-only targets are refused beforehand, since the host would not apply these rules in the same
// way.
int RenameDosFileOver(std::string_view from, std::string_view to) {
  std::string from_host, to_host;
  bool to_exists = false;
  if (const int status = ResolveRename(from, to, from_host, to_host, to_exists); status != kDosOk) return status;
  if (IsDirectory(from_host) || IsDirectory(to_host)) return kDosAccessDenied;
  struct stat st {};
  if (to_exists && ::stat(to_host.c_str(), &st) == 0 && IsReadOnlyFile(st)) return kDosAccessDenied;
  // The old target's line must go before the rename: if the source has no line of its own, nothing
  // would replace it and the new content would inherit the old attributes.
  if (to_exists) DropStoredAttributes(to_host);
  return RenameHostFileSafely(from_host, to_host);
}

// The source is read completely into memory before the target is touched, so a read error leaves
// the target unchanged. The content is copied, not the source's time or attributes.
int CopyDosFile(std::string_view from, std::string_view to) {
  std::string bytes;
  const int status = ReadWholeDosFile(from, bytes);
  if (status != kDosOk) return status;
  return WriteWholeDosFile(to, bytes);
}

int ReadWholeDosFile(std::string_view dos_path, std::string& bytes) {
  bytes.clear();
  std::string host;
  const int status = TranslateDosPath(dos_path, host);
  if (status != kDosOk) return status;
  return ReadWholeHostFile(host, bytes);
}

int WriteWholeDosFile(std::string_view dos_path, std::string_view bytes) {
  std::string host;
  int status = TranslateDosPath(dos_path, host);
  if (status != kDosOk) return status;
  // The new file stands beside the old one for a moment: count only growth,
  // as DOS rewriting the file in place would.
  const std::uint64_t old_size = HostFileSize(host);
  status = CheckRoom(LimitedDriveOf(host), bytes.size() > old_size ? bytes.size() - old_size : 0);
  if (status != kDosOk) return status;
  return WriteWholeHostFile(host, bytes);
}

int AppendDosFile(std::string_view dos_path, std::string_view bytes) {
  std::string host;
  int status = TranslateDosPath(dos_path, host);
  if (status != kDosOk) return status;
  DosFile file;
  // Tested because Create would empty a file that is already there.
  const bool exists = std::filesystem::exists(host);
  status = OpenHostFile(host, exists ? DosOpenMode::ReadWrite : DosOpenMode::Create, file);
  if (status != kDosOk) return status;
  std::uint64_t size = 0;
  status = DosFileSize(file, size);
  if (status == kDosOk) status = WriteDosFile(file, size, bytes.data(), bytes.size());
  const int close_status = CloseDosFile(file);
  // The file is closed in either case, and the earlier error takes precedence over one from
  // closing.
  return status != kDosOk ? status : close_status;
}

// --- directory search ------------------------------------------------------------

namespace {

// One part (name or extension) the FCB way: the pattern is padded with
// blanks, "*" matches the rest, "?" matches any character or the padding.
bool MatchWildcardPart(std::string_view pattern, std::string_view name) {
  // Runs over the longer of the two, so that leftover characters meet a blank. "A?" matches "A"
  // because "?" accepts the padding, while "A" does not match "AB". Nothing after a "*" is looked
  // at: "A*B" matches "AXY".
  const std::size_t length = std::max(pattern.size(), name.size());
  for (std::size_t i = 0; i < length; ++i) {
    const char p = i < pattern.size() ? pattern[i] : ' ';
    const char n = i < name.size() ? name[i] : ' ';
    if (p == '*') return true;
    if (p == '?') continue;
    if (UpperAscii(p) != UpperAscii(n)) return false;
  }
  return true;
}

std::pair<std::string_view, std::string_view> SplitExtension(std::string_view name) {
  // The last dot divides, so "A.B.C" has the name "A.B" and the extension "C". A name without a
  // dot has an empty extension.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// "." and ".." match a mask whose name part is only wildcards ("*.*", "*",
// "????????.???"), as their blank-padded names do in DOS.
bool MaskTakesDotEntries(std::string_view mask) {
  const auto [base, ext] = SplitExtension(mask);
  const auto only_wild = [](std::string_view part) {
    return part.find_first_not_of("*?") == std::string_view::npos;
  };
  return !base.empty() && only_wild(base) && only_wild(ext);
}

}  // namespace

bool MatchDosWildcard(std::string_view pattern, std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  const auto [pattern_base, pattern_ext] = SplitExtension(pattern);
  const auto [name_base, name_ext] = SplitExtension(name);
  // Name and extension must both match. The mask "*" has an empty extension, so it takes README
  // but not README.TXT, while "*.*" takes both.
  return MatchWildcardPart(pattern_base, name_base) && MatchWildcardPart(pattern_ext, name_ext);
}

int FindDosFiles(std::string_view dos_pattern, std::uint8_t attributes, std::vector<DosDirEntry>& found) {
  found.clear();
  // Split "C:\DIR\*.DAT" into the directory "C:\DIR" and the mask "*.DAT".
  std::size_t cut = dos_pattern.find_last_of("\\/");
  std::string dir_text;
  std::string_view mask;
  if (cut != std::string_view::npos) {
    // The separator stays with the directory. Without it "C:\*.DAT" would leave "C:", which means
    // the current directory and not the root.
    dir_text = std::string(dos_pattern.substr(0, cut + 1));
    mask = dos_pattern.substr(cut + 1);
  } else if (dos_pattern.size() >= 2 && dos_pattern[1] == ':') {
    dir_text = std::string(dos_pattern.substr(0, 2));
    mask = dos_pattern.substr(2);
  } else {
    // The directory text stays empty, which ParseDosPath reads as the current directory of the
    // current drive.
    mask = dos_pattern;
  }
  if (mask.empty()) mask = "*.*";
  std::string host_dir;
  int status = TranslateDosPath(dir_text, host_dir);
  if (status != kDosOk) return status;
  if (!IsDirectory(host_dir)) return kDosPathNotFound;
  // A subdirectory lists "." and ".." first, as DOS gives them, when
  // directories are asked for and the mask takes any name.
  ParsedDosPath parsed_dir;
  if ((attributes & kAttrDirectory) && ParseDosPath(dir_text, parsed_dir) == kDosOk && !parsed_dir.parts.empty() &&
      MaskTakesDotEntries(mask)) {
    for (const char* dots : {".", ".."}) {
      struct stat st {};
      if (::stat((host_dir + "/" + dots).c_str(), &st) != 0) continue;
      found.push_back({dots, kAttrDirectory, 0, static_cast<std::int64_t>(st.st_mtim.tv_sec)});
    }
  }
  DIR* handle = ::opendir(host_dir.c_str());
  if (!handle) return LastDosError();
  while (const dirent* entry = ::readdir(handle)) {
    const std::string name = entry->d_name;
    // Host dot files (our own side and temporary files among them) have no
    // DOS name.
    if (name.empty() || name[0] == '.') continue;
    if (!MatchDosWildcard(mask, name)) continue;
    const std::string host = host_dir + "/" + name;
    struct stat st {};
    // Skips an entry that vanished since the folder was read and a link that leads nowhere, so
    // that one such name does not fail the whole search.
    if (::stat(host.c_str(), &st) != 0) continue;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    const std::uint8_t entry_attrs = AttributesOf(host, st);
    if ((entry_attrs & kAttrDirectory) && !(attributes & kAttrDirectory)) continue;
    // Hidden and system entries appear when each of those bits they carry was asked for: an entry
    // that is both stays out if the caller named hidden alone. Read-only and archive bits never
    // keep an entry out.
    if ((entry_attrs & (kAttrHidden | kAttrSystem)) & ~attributes) continue;
    found.push_back({name, entry_attrs, S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec)});
  }
  ::closedir(handle);
  std::sort(found.begin(), found.end(), [](const DosDirEntry& a, const DosDirEntry& b) {
    // Upper-case order puts "." and ".." first.
    const std::string ua = UpperText(a.name), ub = UpperText(b.name);
    // Two host names that differ just in case are equal in upper case, so their exact spelling
    // decides and the order does not depend on how the host lists them.
    return ua != ub ? ua < ub : a.name < b.name;
  });
  return kDosOk;
}

int GetDosAttributes(std::string_view dos_path, std::uint8_t& attributes) {
  attributes = 0;
  std::string host;
  struct stat st {};
  const int status = TranslateExisting(dos_path, host, st);
  if (status != kDosOk) return status;
  attributes = AttributesOf(host, st);
  return kDosOk;
}

int SetDosAttributes(std::string_view dos_path, std::uint8_t attributes) {
  // These two bits say what an entry is and cannot be given to a file.
  if (attributes & (kAttrDirectory | kAttrVolume)) return kDosAccessDenied;
  std::string host;
  struct stat st {};
  int status = TranslateExisting(dos_path, host, st);
  if (status != kDosOk) return status;
  if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
  // Setting read-only takes the write right from everyone, while clearing it gives the right back
  // to the owner alone: 0664 becomes 0444 and then 0644.
  const mode_t mode = (attributes & kAttrReadOnly) ? (st.st_mode & ~mode_t{0222}) : (st.st_mode | S_IWUSR);
  if (mode != st.st_mode && ::chmod(host.c_str(), mode & 07777) != 0) return LastDosError();
  StoredAttributes stored;
  stored.bits = attributes & kStoredAttrs;
  if (::stat(host.c_str(), &st) != 0) return LastDosError();
  // The time is saved with each change, but AttributesOf compares it just when the archive bit is
  // off. It then tells whether the file has changed since.
  stored.clean_sec = st.st_mtim.tv_sec;
  stored.clean_nsec = st.st_mtim.tv_nsec;
  return SaveStoredAttributes(host, stored);
}

// Applies to later loads and saves. Attributes already stored in the other place are not carried
// over.
void UseDosAttributeSideFiles(bool on) { attribute_side_files = on; }

// --- free space --------------------------------------------------------------------

int DriveTotalBytes(char drive, std::uint64_t& total_bytes) {
  total_bytes = 0;
  const Drive info = DriveInfo(drive);
  if (info.root.empty()) return kDosInvalidDrive;
  if (!IsDirectory(info.root)) return kDosNotReady;
  if (info.capacity_bytes) {
    total_bytes = info.capacity_bytes;
    return kDosOk;
  }
  struct statvfs vfs {};
  if (::statvfs(info.root.c_str(), &vfs) != 0) return LastDosError();
  // f_blocks counts in units of f_frsize: 1000 blocks of 4096 bytes are 4096000 bytes. The
  // multiplication is done in 64 bits.
  total_bytes = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  return kDosOk;
}

std::uint64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  // sysconf answers -1 for a value it does not know, so 0 here means that the size is unknown.
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

int DriveFreeBytes(char drive, std::uint64_t& free_bytes) {
  free_bytes = 0;
  const Drive info = DriveInfo(drive);
  if (info.root.empty()) return kDosInvalidDrive;
  if (!IsDirectory(info.root)) return kDosNotReady;
  struct statvfs vfs {};
  if (::statvfs(info.root.c_str(), &vfs) != 0) return LastDosError();
  // Uses the blocks open to ordinary users, leaving out those the file system keeps for the
  // superuser.
  free_bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  if (info.capacity_bytes) {
    const std::uint64_t used = BytesInUse(info.root);
    // With a capacity of 1474560 and 1000000 bytes in use, 474560 are left, or less if the host
    // itself has less. A folder that holds more than its capacity gives 0, since the unsigned
    // subtraction would otherwise wrap to a huge number.
    const std::uint64_t room = used < info.capacity_bytes ? info.capacity_bytes - used : 0;
    free_bytes = std::min(free_bytes, room);
  }
  return kDosOk;
}

// --- date and time -------------------------------------------------------------------

DosDateTime DosNow() {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The offset is added before the conversion to local time, so date, weekday and time all move
  // together. It is loaded with the drive map and is 0 before that.
  now.tv_sec += static_cast<time_t>(clock_offset_seconds.load());
  std::tm local {};
  ::localtime_r(&now.tv_sec, &local);
  DosDateTime out;
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  out.weekday = local.tm_wday;
  out.hour = local.tm_hour;
  out.minute = local.tm_min;
  out.second = local.tm_sec;
  // Gives 0 to 99: 987654321 ns become 98.
  out.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return out;
}

bool SetDosDateTime(const DosDateTime& wanted) {
  std::tm local {};
  local.tm_year = wanted.year - 1900;
  local.tm_mon = wanted.month - 1;
  local.tm_mday = wanted.day;
  local.tm_hour = wanted.hour;
  local.tm_min = wanted.minute;
  local.tm_sec = wanted.second;
  // Lets mktime work out whether summer time applies on the wanted day.
  local.tm_isdst = -1;
  const time_t target = ::mktime(&local);
  if (target == static_cast<time_t>(-1)) return false;
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The host's clock is not set; the difference to it is what the suite keeps. A wanted time one
  // hour ahead gives 3600. The weekday and hundredths of the request are not used.
  const long long offset = static_cast<long long>(target) - static_cast<long long>(now.tv_sec);
  // Saved before it takes effect, so after a failed save the running program keeps the old offset,
  // in step with the settings.
  if (!PutSetting("clock", "OFFSET_SECONDS", std::to_string(offset))) return false;
  clock_offset_seconds.store(offset);
  return true;
}

// --- program environment ----------------------------------------------------------------

std::string ProgramHostDirectory() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}

std::string ShareHostDirectory() {
  std::error_code ec;
  // The folder is found from where the program lies: /opt/x/bin leads to /opt/x/share/orvenda. If
  // that is no folder, the result is empty and ShippedHostFile finds nothing.
  std::filesystem::path share = std::filesystem::path(ProgramHostDirectory()) / ".." / "share" / "orvenda";
  share = std::filesystem::weakly_canonical(share, ec);
  if (ec || !std::filesystem::is_directory(share, ec)) return {};
  return share.string();
}

std::string ShippedHostFile(std::string_view name) {
  const std::string share = ShareHostDirectory();
  if (share.empty() || name.empty()) return {};
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::path(share) / std::string(name);
  return std::filesystem::is_regular_file(file, ec) ? file.string() : std::string();
}

std::string ProgramHostPath() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::uint32_t ProgramCodeOffset(const void* code_address) {
  Dl_info info {};
  if (!code_address || ::dladdr(code_address, &info) == 0 || !info.dli_fbase) return 0;
  // Counted from the start of the module in memory, so the same place in the code gives the same
  // number in each run, even though the host loads the module at changing addresses. 0 stands for
  // an address that belongs to no known module.
  const auto offset = reinterpret_cast<std::uintptr_t>(code_address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  return static_cast<std::uint32_t>(offset);
}

std::vector<std::string> HostSearchPath() {
  std::vector<std::string> dirs;
  const char* path = std::getenv("PATH");
  if (!path) return dirs;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    // Empty entries in PATH are dropped and not taken as the current directory; FindOnPath has
    // looked there already.
    if (!entry.empty()) dirs.emplace_back(entry);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return dirs;
}

// The reverse of TranslateDosPath. Where several roots contain the path, the first letter wins,
// and the names come out in upper case. An empty result means that the path lies on no drive.
std::string HostToDosPath(const std::string& host_path) {
  for (int i = 0; i < 26; ++i) {
    const char letter = static_cast<char>('A' + i);
    const std::string root = DriveHostRoot(letter);
    if (root.empty()) continue;
    auto parts = PartsUnderRoot(root, host_path);
    if (!parts) continue;
    ParsedDosPath parsed{letter, *parts};
    return DosPathText(parsed);
  }
  return {};
}

namespace {

// Looks for `name` in one host directory; sets `found_path` on success.
bool FindInHostDirectory(const std::string& host_dir, std::string_view name, std::string& found_path) {
  const std::string dos_dir = HostToDosPath(host_dir);
  // A folder that lies on a drive is searched by DOS rules and the result is a DOS path. A folder
  // elsewhere has no DOS name, so the result is a host path, and callers have to be ready for both
  // forms.
  if (!dos_dir.empty()) {
    const std::string candidate = dos_dir + (dos_dir.back() == '\\' ? "" : "\\") + std::string(name);
    if (!DosFileExists(candidate)) return false;
    found_path = FullDosPath(candidate);
    return true;
  }
  std::string leaf;
  // Names are matched without regard to case here as well. Two host files that differ in case
  // alone count as not found.
  if (MatchHostEntry(host_dir, std::string(name), leaf) != kDosOk) return false;
  const std::string host = host_dir + (host_dir.back() == '/' ? "" : "/") + leaf;
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  found_path = host;
  return true;
}

}  // namespace

// Looks in the current directory first, then in the program's folder, then along PATH, and stops
// at the first hit. On failure found_path holds the name as it was given.
bool FindOnPath(std::string_view name, std::string& found_path) {
  found_path = std::string(name);
  if (name.empty()) return false;
  if (DosFileExists(name)) {
    found_path = FullDosPath(name);
    return true;
  }
  // Only a bare name is looked for along the program directory and PATH.
  if (name.find_first_of(":\\/") != std::string_view::npos) return false;
  std::vector<std::string> dirs;
  if (std::string program_dir = ProgramHostDirectory(); !program_dir.empty()) dirs.push_back(program_dir);
  for (std::string& dir : HostSearchPath()) dirs.push_back(std::move(dir));
  for (const std::string& dir : dirs) {
    if (FindInHostDirectory(dir, name, found_path)) return true;
  }
  found_path = std::string(name);
  return false;
}
