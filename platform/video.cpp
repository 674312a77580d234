// Text video memory (interrupt 10h and the B800h / B000h segment) on Linux.
//
// The segment is one page of 4096 bytes: private anonymous memory until a
// file is mapped, then the file mapped shared and moved over the same
// address, so the pointer VideoSegment() hands out does not change and
// every process that maps the file sees the same cells and hand-over block.
#include "platform/video.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"

namespace {

constexpr int kModeColour = 3;
constexpr int kModeMono = 7;
// Cursor shapes the BIOS sets with the mode: scan lines 6-7 of the CGA's
// 8-line cell, 11-12 of the MDA's 14-line cell.
constexpr std::uint16_t kColourCursorShape = 0x0607;
constexpr std::uint16_t kMonoCursorShape = 0x0B0C;

std::uint8_t* segment = nullptr;
bool segment_is_page = false;  // an mmap page that a file may be mapped over
int video_mode = -1;  // -1 until first asked
int cursor_row0 = 0;
int cursor_column0 = 0;
int cursor_shape = -1;  // -1 until first asked: the mode's default

// Reserves the page as private zeroed memory; a static array stands in
// should even that fail, so the segment is never null.
std::uint8_t* ReservePrivateSegment() {
  void* page = mmap(nullptr, kVideoSegmentSize, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page != MAP_FAILED) {
    segment_is_page = true;
    return static_cast<std::uint8_t*>(page);
  }
  static std::uint8_t fallback[kVideoSegmentSize];
  return fallback;
}

// Maps `host_path` shared, creating the file and growing it to the
// segment's size when shorter. Returns the address, or null with errno set.
std::uint8_t* MapFile(const std::string& host_path) {
  int fd = open(host_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::uint8_t* mapped = nullptr;
  constexpr off_t kSize = static_cast<off_t>(kVideoSegmentSize);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
  } else if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
  } else if (st.st_size < kSize && ftruncate(fd, kSize) != 0) {
  } else {
    void* page = mmap(nullptr, kVideoSegmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (page != MAP_FAILED) mapped = static_cast<std::uint8_t*>(page);
  }
  int saved = errno;
  close(fd);
  errno = saved;
  return mapped;
}

// First use: the file the launcher names, else private memory.
void EnsureSegment() {
  if (segment != nullptr) return;
  const char* path = std::getenv("ORVENDA_VIDEO");
  if (path != nullptr && *path != '\0') {
    segment = MapFile(path);
    if (segment != nullptr) {
      segment_is_page = true;
      return;
    }
    std::fprintf(stderr, "Cannot map the video segment file %s (%s); using private memory\n",
                 path, std::strerror(errno));
  }
  segment = ReservePrivateSegment();
}

}  // namespace

std::uint8_t* VideoSegment() {
  EnsureSegment();
  return segment;
}

bool MapVideoSegmentFile(const std::string& host_path) {
  EnsureSegment();
  std::uint8_t* mapped = MapFile(host_path);
  if (mapped == nullptr) return false;
  // Moved over the old page, which goes in the same step, so pointers
  // handed out before stay valid. Should that fail (or the old segment be
  // the static fallback) the segment simply moves.
  if (segment_is_page) {
    void* moved = mremap(mapped, kVideoSegmentSize, kVideoSegmentSize, MREMAP_MAYMOVE | MREMAP_FIXED, segment);
    if (moved != MAP_FAILED) return true;
  }
  segment = mapped;
  segment_is_page = true;
  return true;
}

int VideoMode() {
  if (video_mode < 0) {
    const char* mono = std::getenv("ORVENDA_MONO");
    video_mode = (mono != nullptr && std::strcmp(mono, "1") == 0) ? kModeMono : kModeColour;
  }
  return video_mode;
}

// Records the mode only: unlike interrupt 10h function 00h it does not clear
// the segment, so the hand-over block behind the page survives.
void SetVideoMode(int mode) { video_mode = mode; }

void WriteHandOverName(std::string_view name) {
  std::uint8_t* block = VideoSegment() + kHandOverOffset;
  std::size_t length = std::min(name.size(), kHandOverNameMax);
  std::memset(block, 0, kHandOverSize);
  block[0] = static_cast<std::uint8_t>(length);
  std::memcpy(block + 1, name.data(), length);
}

std::string ReadHandOverName() {
  const std::uint8_t* block = VideoSegment() + kHandOverOffset;
  std::size_t length = std::min<std::size_t>(block[0], kHandOverNameMax);
  return std::string(reinterpret_cast<const char*>(block + 1), length);
}

void ClearHandOverBlock() { std::memset(VideoSegment() + kHandOverOffset, 0, kHandOverSize); }

void SetBiosCursor(int row0, int column0) {
  cursor_row0 = row0;
  cursor_column0 = column0;
}

void GetBiosCursor(int& row0, int& column0) {
  row0 = cursor_row0;
  column0 = cursor_column0;
}

void SetBiosCursorShape(std::uint16_t shape) { cursor_shape = shape; }

std::uint16_t GetBiosCursorShape() {
  if (cursor_shape < 0) cursor_shape = VideoMode() == kModeMono ? kMonoCursorShape : kColourCursorShape;
  return static_cast<std::uint16_t>(cursor_shape);
}

std::string DumpVideoText(const std::uint8_t* cells, bool with_attributes) {
  constexpr int kRows = 25;
  constexpr int kColumns = 80;
  std::string text;
  text.reserve(kRows * (kColumns + 1) * (with_attributes ? 3 : 1));
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) text += Cp437Glyph(cells[(row * kColumns + column) * 2]);
    text += '\n';
  }
  if (!with_attributes) return text;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      std::uint8_t attribute = cells[(row * kColumns + column) * 2 + 1];
      text += kHex[attribute >> 4];
      text += kHex[attribute & 0x0F];
    }
    text += '\n';
  }
  return text;
}
