// orv-lhapack ARCHIVE FILE...: an LZH archive of stored entries, the form
// the loader disks carry. Each entry has a level 0 header:
//   0 header size (bytes 2 to the end of the header)   1 header checksum
//   2 method "-lh0-"   7 packed size   11 original size   15 DOS time, date
//   19 attribute 20h   20 level 0   21 name length   22 name   then CRC-16
// followed by the file's bytes; a zero byte ends the archive.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "common/screen/records.h"

namespace {

void PutLittle(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// DOS date and time (local time) of a modification stamp.
std::uint32_t DosStamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  const int year = std::max(local.tm_year - 80, 0);
  const std::uint32_t time = static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  const std::uint32_t date = static_cast<std::uint32_t>((year << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  return time | (date << 16);
}

bool AddEntry(std::string& archive, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  const std::string bytes = text.str();
  std::string name = file.filename().string();
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (name.size() > 200 || bytes.size() > 0xFFFFFFFFu) return false;
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) return false;

  std::string header = "-lh0-";
  PutLittle(header, static_cast<std::uint32_t>(bytes.size()), 4);
  PutLittle(header, static_cast<std::uint32_t>(bytes.size()), 4);
  PutLittle(header, DosStamp(info.st_mtime), 4);
  header += static_cast<char>(0x20);
  header += static_cast<char>(0);
  header += static_cast<char>(name.size());
  header += name;
  PutLittle(header, Crc16(bytes), 2);
  unsigned checksum = 0;
  for (unsigned char c : header) checksum += c;
  archive += static_cast<char>(header.size());
  archive += static_cast<char>(checksum & 0xFF);
  archive += header;
  archive += bytes;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: orv-lhapack ARCHIVE FILE...\n";
    return 2;
  }
  std::string archive;
  for (int i = 2; i < argc; ++i) {
    if (!AddEntry(archive, argv[i])) {
      std::cerr << "orv-lhapack: cannot add " << argv[i] << "\n";
      return 1;
    }
  }
  archive += '\0';
  const std::string target = argv[1];
  const std::string temporary = target + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
    if (!out.flush()) {
      std::cerr << "orv-lhapack: cannot write " << temporary << "\n";
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    std::cerr << "orv-lhapack: cannot write " << target << ": " << ec.message() << "\n";
    return 1;
  }
  return 0;
}
