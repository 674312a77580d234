// The loader disks' LZH archives: Debian's lha unpacks each into a fresh
// folder in the copy window; what it wrote is checked against the archive's
// own list (names, sizes, CRC-16 of the bytes), since lha ends with status
// 0 on a damaged archive, and only then moved into the target directory.
#include <unistd.h>

#include <filesystem>
#include <map>

#include "common/screen/records.h"
#include "install/installer.h"
#include "platform/dos.h"
#include "platform/process.h"

namespace inst {
namespace {

namespace fs = std::filesystem;

// Reads an unsigned number stored low byte first, by starting at its highest byte: 34 12 (hex)
// gives 0x1234. The caller must make sure that all the bytes lie inside b.
std::uint32_t Little(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return value;
}

// Changes the letters A to Z alone. Listed and extracted names both pass through it, so they match
// whatever case lha wrote.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

// The first executable lha in search path order wins; an empty result means that none was found.
std::string FindArchiver() {
  for (const std::string& folder : HostSearchPath()) {
    const std::string candidate = (fs::path(folder) / "lha").string();
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The extracted files by lower-case name; false when a folder or link is
// among them.
bool ExtractedFiles(const fs::path& folder, std::map<std::string, fs::path>& files) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    // is_regular_file follows links, so a link to a plain file needs the second test to be
    // refused.
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) return false;
    files[Lower(entry.path().filename().string())] = entry.path();
  }
  return !ec;
}

bool CheckExtracted(const std::vector<ArchiveEntry>& entries, const fs::path& folder, std::string& problem) {
  std::map<std::string, fs::path> files;
  if (!ExtractedFiles(folder, files)) {
    problem = "The Archive Holds More Than Files";
    return false;
  }
  // Equal counts plus a match for each listed name leave no room for an extra file. Names that
  // differ in case alone fall together in the map, so the counts then differ and the archive is
  // refused.
  if (files.size() != entries.size()) {
    problem = "Files Missing After Unpacking";
    return false;
  }
  for (const ArchiveEntry& entry : entries) {
    auto found = files.find(Lower(entry.Name));
    std::string bytes;
    if (found == files.end() || ReadWholeHostFile(found->second.string(), bytes) != kDosOk ||
        bytes.size() != entry.Size || Crc16(bytes) != entry.Crc) {
      problem = "Damaged: " + entry.Name;
      return false;
    }
  }
  return true;
}

// Relies on CheckExtracted having passed for the same folder: files[...] would add an empty path
// for a name that is not there.
bool MoveIntoTarget(const std::vector<ArchiveEntry>& entries, const fs::path& folder, std::string& problem) {
  std::map<std::string, fs::path> files;
  (void)ExtractedFiles(folder, files);
  for (const ArchiveEntry& entry : entries) {
    std::string target;
    if (TranslateDosPath(InDirectory(Install.TargetDirectory, entry.Name), target) != kDosOk) {
      problem = "Cannot Write " + entry.Name;
      return false;
    }
    std::error_code ec;
    fs::rename(files[Lower(entry.Name)], target, ec);
    if (ec) {
      problem = "Cannot Write " + entry.Name;
      return false;
    }
  }
  return true;
}

}  // namespace

// Walks from header to header without unpacking anything. From the header's start, the packed size
// is at 7, the file size at 11, the level at 20, the name length at 21 and the name at 22, with
// the CRC right after the name.
bool ListArchive(const std::string& b, std::vector<ArchiveEntry>& entries, std::string& problem) {
  entries.clear();
  std::size_t at = 0;
  // A zero byte where the next header size would stand ends the archive.
  while (at < b.size() && b[at] != '\0') {
    const std::size_t header_size = static_cast<unsigned char>(b[at]);
    // 22 is the smallest header that still holds an empty name and its CRC: 2 + 22 = 22 + 0 + 2.
    // Passing this test also puts the fixed fields read below inside b.
    if (at + 2 + header_size > b.size() || header_size < 22) {
      problem = "The Archive Is Cut Short";
      return false;
    }
    const int level = static_cast<unsigned char>(b[at + 20]);
    if (level > 1 || b.compare(at + 2, 3, "-lh") != 0) {
      problem = "Unknown Archive Format";
      return false;
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i < header_size; ++i) sum += static_cast<unsigned char>(b[at + 2 + i]);
    // The stored checksum is one byte, so just the low byte of the sum counts: a sum of 0x0A34
    // must find 0x34.
    if ((sum & 0xFF) != static_cast<unsigned char>(b[at + 1])) {
      problem = "Damaged Archive Header";
      return false;
    }
    const std::size_t name_length = static_cast<unsigned char>(b[at + 21]);
    // The name and the two CRC bytes must fit in the header. With a header size of 30 a name may
    // have 8 characters: 22 + 8 + 2 = 32.
    if (22 + name_length + 2 > header_size + 2) {
      problem = "Damaged Archive Header";
      return false;
    }
    ArchiveEntry entry;
    entry.Name = b.substr(at + 22, name_length);
    entry.Size = Little(b, at + 11, 4);
    entry.Crc = static_cast<std::uint16_t>(Little(b, at + 22 + name_length, 2));
    // LZH archives may separate folders with the byte FF as well as with the usual slashes.
    const std::size_t slash = entry.Name.find_last_of("\\/\xFF");
    if (slash != std::string::npos || entry.Name.empty() || entry.Name == "." || entry.Name == "..") {
      problem = "Archive Names A Folder: " + entry.Name;
      return false;
    }
    entries.push_back(entry);
    // In a level 1 header the size at 7 also counts the extended headers, so one step serves both
    // levels. Header size 30 and packed size 100 move on by 132.
    at += 2 + header_size + Little(b, at + 7, 4);
  }
  // The end was reached without the closing zero byte, or the last packed size points past it; an
  // empty file lands here too.
  if (at >= b.size()) {
    problem = "The Archive Is Cut Short";
    return false;
  }
  return true;
}

bool UnpackArchive(const std::string& source, std::string& problem) {
  std::string bytes;
  if (ReadWholeDosFile(source, bytes) != kDosOk) {
    problem = "Cannot Read The Archive";
    return false;
  }
  std::vector<ArchiveEntry> entries;
  // The list is read before the work folder is made, so a bad archive returns with nothing to
  // clean up.
  if (!ListArchive(bytes, entries, problem)) return false;
  std::string source_host, target_host;
  if (TranslateDosPath(source, source_host) != kDosOk || TranslateDosPath(Install.TargetDirectory, target_host) != kDosOk) {
    problem = "Cannot Find The Directories";
    return false;
  }
  const std::string archiver = FindArchiver();
  if (archiver.empty()) {
    problem = "The Archiver lha Is Not Installed";
    return false;
  }
  // A fresh folder inside the target, so the move is a rename.
  std::string pattern = (fs::path(target_host) / ".unpack-XXXXXX").string();
  // mkdtemp writes the real folder name over the X characters in pattern, so folder is taken from
  // it afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    problem = "Cannot Create A Work Folder";
    return false;
  }
  const fs::path folder = pattern;
  const WindowArea area = CurrentWindowArea();
  int status = -1;
  const int result = ExecInWindow({archiver, "-xqw=" + folder.string(), source_host}, area.Left, area.Top, area.Right,
                                  area.Bottom, 0x30, &status);
  bool worked = false;
  if (result != kExecStarted) {
    problem = "Cannot Start The Archiver: " + std::string(DosErrorText(result));
  } else if (status != 0) {
    problem = "The Archiver Failed";
  } else {
    // The && keeps the order: nothing is moved until all the files have been checked.
    worked = CheckExtracted(entries, folder, problem) && MoveIntoTarget(entries, folder, problem);
  }
  std::error_code ec;
  // Reached after success and failure alike once the folder exists. With ec it reports no error by
  // exception, and the result stays as it was.
  fs::remove_all(folder, ec);
  return worked;
}

}  // namespace inst
