// The resident tape driver (interrupt 44h) on an AWS tape image or an st drive.
#include "platform/tape.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mtio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>

#include "platform/settings.h"

namespace {

constexpr int kNoError = 0;
constexpr int kBadUserCall = 1;
constexpr int kWriteError = 3;
constexpr int kReadError = 4;
constexpr int kControllerNotFound = 5;

constexpr std::size_t kAwsHeaderBytes = 6;
constexpr std::uint8_t kAwsStartOfBlock = 0x80;
constexpr std::uint8_t kAwsTapeMark = 0x40;
constexpr std::uint8_t kAwsEndOfBlock = 0x20;

// An fd of -1 means closed. A real drive keeps its own place on the reel, so position and previous
// count only for an image.
struct TapeDriverState {
  int fd = -1;
  bool drive = false;            // st device, not an image
  std::uint64_t position = 0;    // image: offset of the next header
  std::uint16_t previous = 0;    // image: length of the block before the position
};
TapeDriverState Tape;

// A non-empty DEVICE selects the st drive everywhere below; an empty one selects the image.
std::string DriveDevice() { return GetSetting("tape", "DEVICE"); }

// Loops because pread may return fewer bytes than asked. The end of the file and a read error both
// give false, so callers can't tell them apart.
bool ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(Tape.fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Same loop for writing. A failure part way leaves the bytes already written in the file; only
// WriteAwsRecord's later steps move the position.
bool WriteAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = pwrite(Tape.fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

struct AwsHeader {
  std::uint16_t length = 0;    // this segment
  std::uint16_t previous = 0;  // the segment before
  std::uint8_t flags = 0;
};

std::array<std::uint8_t, kAwsHeaderBytes> EncodeAwsHeader(std::uint16_t length, std::uint16_t previous,
                                                          std::uint8_t flags) {
  // Low byte first: a length of 300 (012Ch) is stored as 2Ch 01h.
  return {static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(previous & 0xFF), static_cast<std::uint8_t>(previous >> 8), flags, 0};
}

// False at the end of the recorded tape.
bool ReadAwsHeader(std::uint64_t offset, AwsHeader& header) {
  std::array<std::uint8_t, kAwsHeaderBytes> bytes{};
  if (!ReadAt(offset, bytes.data(), bytes.size())) return false;
  header.length = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  header.previous = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
  header.flags = bytes[4];
  return true;
}

// Writes a header (and data) at the position and ends the tape after it.
int WriteAwsRecord(std::uint8_t flags, std::span<const std::uint8_t> data) {
  // The cast loses nothing because TapeDriverWriteBlock refuses blocks over FFFFh bytes and a tape
  // mark has no data.
  const auto length = static_cast<std::uint16_t>(data.size());
  const auto header = EncodeAwsHeader(length, Tape.previous, flags);
  if (!WriteAt(Tape.position, header.data(), header.size())) return kWriteError;
  if (!data.empty() && !WriteAt(Tape.position + kAwsHeaderBytes, data.data(), data.size())) return kWriteError;
  // An 80-byte block written at position 0 leaves position 86 and previous 80, and the next header
  // then records that 80. A tape mark moves 6 bytes and leaves previous 0.
  Tape.position += kAwsHeaderBytes + data.size();
  Tape.previous = length;
  // Cuts off whatever an earlier, longer recording left behind, so a later read finds the end of
  // the tape here and not stale headers.
  if (ftruncate(Tape.fd, static_cast<off_t>(Tape.position)) != 0) return kWriteError;
  return kNoError;
}

// Whatever the reason for the ioctl's failure, callers see error 1; errno isn't translated.
int DriveOperation(short op, int count = 1) {
  mtop request{};
  request.mt_op = op;
  request.mt_count = count;
  return ioctl(Tape.fd, MTIOCTOP, &request) == 0 ? kNoError : kBadUserCall;
}

bool DriveStatus(mtget& status) { return Tape.fd >= 0 && ioctl(Tape.fd, MTIOCGET, &status) == 0; }

}  // namespace

std::string TapeImagePath() {
  if (!DriveDevice().empty()) return {};
  std::filesystem::path image = GetSetting("tape", "IMAGE");
  if (image.empty()) image = "TAPE.AWS";
  // A relative IMAGE is taken from the data home, not from the working directory.
  if (image.is_relative()) image = std::filesystem::path(OrvendaHomeDirectory()) / image;
  return image.string();
}

bool TapeDriverLoaded() {
  const std::string device = DriveDevice();
  // Read access is enough for a drive, since TapeDriverOpen falls back to read-only.
  if (!device.empty()) return access(device.c_str(), R_OK) == 0;
  const std::filesystem::path image = TapeImagePath();
  std::error_code error;
  // The image itself may be missing, because opening creates it; only its folder must exist. With
  // the error_code a failed lookup gives false instead of an exception.
  return std::filesystem::is_directory(image.parent_path(), error);
}

int TapeDriverOpen(std::uint16_t /*block_length*/) {
  // A second open keeps the current position; only an open after a close starts at the beginning
  // of the image.
  if (Tape.fd >= 0) return kNoError;
  const std::string device = DriveDevice();
  Tape.drive = !device.empty();
  const std::string path = Tape.drive ? device : TapeImagePath();
  // O_CREAT is for the image only, so a wrong DEVICE name fails instead of leaving an ordinary
  // file under that name.
  Tape.fd = open(path.c_str(), Tape.drive ? O_RDWR : (O_RDWR | O_CREAT), 0644);
  if (Tape.fd < 0 && Tape.drive) Tape.fd = open(path.c_str(), O_RDONLY);
  if (Tape.fd < 0) return kControllerNotFound;
  Tape.position = 0;
  Tape.previous = 0;
  return kNoError;
}

int TapeDriverClose() {
  if (Tape.fd >= 0) {
    // Forces the image to disk before the close. The result is dropped, so closing reports no
    // error, and closing twice does no harm.
    if (!Tape.drive) (void)fsync(Tape.fd);
    close(Tape.fd);
  }
  Tape.fd = -1;
  return kNoError;
}

int TapeDriverWriteBlock(std::span<const std::uint8_t> block, bool& end_of_reel) {
  end_of_reel = false;
  // The AWS header has 16 bits for the length, which limits a block to 65535 bytes. The limit and
  // the ban on empty blocks hold for the drive too.
  if (Tape.fd < 0 || block.empty() || block.size() > 0xFFFF) return kBadUserCall;
  if (Tape.drive) {
    const ssize_t n = write(Tape.fd, block.data(), block.size());
    // A full reel comes back as kNoError with end_of_reel set, so callers must look at both.
    if (n < 0 && errno == ENOSPC) {
      end_of_reel = true;
      return kNoError;
    }
    return n == static_cast<ssize_t>(block.size()) ? kNoError : kWriteError;
  }
  const int error = WriteAwsRecord(kAwsStartOfBlock | kAwsEndOfBlock, block);
  const long capacity_kb = GetSettingNumber("tape", "CAPACITY_KBYTES", 0);
  // Tested after the write, so the block that reaches the limit is still whole on the image. With
  // a capacity of 1 (1024 bytes) and 506-byte blocks, the second block brings the position to 1024
  // and sets the flag.
  end_of_reel = error == kNoError && capacity_kb > 0 && Tape.position >= static_cast<std::uint64_t>(capacity_kb) * 1024;
  return error;
}

int TapeDriverWriteMark() {
  if (Tape.fd < 0) return kBadUserCall;
  if (Tape.drive) return DriveOperation(MTWEOF);
  return WriteAwsRecord(kAwsTapeMark, {});
}

int TapeDriverReadBlock(std::span<std::uint8_t> buffer, std::size_t& length, bool& too_long) {
  length = 0;
  too_long = false;
  if (Tape.fd < 0) return kBadUserCall;
  if (Tape.drive) {
    // One read takes one block in variable-block mode. A result of 0 is a tape mark and leaves
    // length 0, the same answer the image gives.
    const ssize_t n = read(Tape.fd, buffer.data(), buffer.size());
    // The st driver answers ENOMEM when the block is larger than the buffer.
    if (n < 0 && errno == ENOMEM) {
      too_long = true;
      return kNoError;
    }
    if (n < 0) return kReadError;
    length = static_cast<std::size_t>(n);
    return kNoError;
  }
  // A block may stand in several segments (80h first, 20h last).
  std::uint64_t offset = Tape.position;
  AwsHeader header;
  if (!ReadAwsHeader(offset, header)) return kNoError;  // end of the recorded tape reads as a tape mark
  if ((header.flags & kAwsTapeMark) != 0) {
    Tape.position = offset + kAwsHeaderBytes;
    Tape.previous = 0;
    return kNoError;
  }
  // Errors return before the position is changed, so the tape still stands at the block that could
  // not be read.
  if ((header.flags & kAwsStartOfBlock) == 0) return kReadError;
  std::size_t total = 0;
  for (;;) {
    const std::uint64_t data = offset + kAwsHeaderBytes;
    // total grows even for a segment that didn't fit, so no later segment can be copied behind a
    // gap. The loop still walks to the last segment to find where the next block starts.
    if (total + header.length <= buffer.size()) {
      if (header.length > 0 && !ReadAt(data, buffer.data() + total, header.length)) return kReadError;
    } else {
      too_long = true;
    }
    total += header.length;
    offset = data + header.length;
    if ((header.flags & kAwsEndOfBlock) != 0) break;
    if (!ReadAwsHeader(offset, header) || (header.flags & (kAwsStartOfBlock | kAwsTapeMark)) != 0) return kReadError;
  }
  // Segments of 100 and 50 bytes from position 0 give total 150, position 162 (6+100+6+50) and
  // previous 50.
  Tape.position = offset;
  Tape.previous = static_cast<std::uint16_t>(header.length);
  if (!too_long) length = total;
  return kNoError;
}

int TapeDriverSkipBlock() {
  // Sized for the largest length one header can hold. The contents and too_long are ignored, since
  // the tape moves past the block either way; a tape mark is skipped like a block.
  std::array<std::uint8_t, 0xFFFF> scratch;
  std::size_t length = 0;
  bool too_long = false;
  if (Tape.drive) return DriveOperation(MTFSR);
  return TapeDriverReadBlock(scratch, length, too_long);
}

int TapeDriverBackBlock() {
  if (Tape.fd < 0) return kBadUserCall;
  if (Tape.drive) return DriveOperation(MTBSR);
  if (Tape.position == 0) return kNoError;
  // After one 80-byte block, 6 + 80 takes position 86 back to 0. After a tape mark previous is 0,
  // so only the 6-byte header is stepped over.
  const std::uint64_t back = kAwsHeaderBytes + Tape.previous;
  if (back > Tape.position) return kReadError;
  Tape.position -= back;
  AwsHeader header;
  if (!ReadAwsHeader(Tape.position, header)) return kReadError;
  // The header now under the position tells how far the next step back must go.
  Tape.previous = header.previous;
  return kNoError;
}

int TapeDriverSkipFile() {
  if (Tape.fd < 0) return kBadUserCall;
  if (Tape.drive) return DriveOperation(MTFSF);
  // Stops just behind the next tape mark. Running out of tape first is no error, so the return
  // code doesn't say which happened.
  for (;;) {
    AwsHeader header;
    if (!ReadAwsHeader(Tape.position, header)) return kNoError;  // end of the recorded tape
    const bool mark = (header.flags & kAwsTapeMark) != 0;
    Tape.position += kAwsHeaderBytes + (mark ? 0 : header.length);
    Tape.previous = mark ? 0 : header.length;
    if (mark) return kNoError;
  }
}

int TapeDriverRewind() {
  if (Tape.fd < 0) return kBadUserCall;
  if (Tape.drive) return DriveOperation(MTREW);
  Tape.position = 0;
  Tape.previous = 0;
  return kNoError;
}

int TapeDriverUnload() {
  if (Tape.fd < 0) return kBadUserCall;
  if (Tape.drive) return DriveOperation(MTOFFL);
  // An image can't be ejected, so it is rewound and stays open.
  return TapeDriverRewind();
}

bool TapeDriverOnLine() {
  // An image, or a driver not yet open, counts as on line. For an open drive a failed status query
  // counts as off line.
  if (!Tape.drive || Tape.fd < 0) return true;
  mtget status{};
  return DriveStatus(status) && GMT_ONLINE(status.mt_gstat);
}

bool TapeDriverWriteProtected() {
  if (Tape.fd < 0) return false;
  if (!Tape.drive) {
    const std::string image = TapeImagePath();
    // Protected means present but not writable; a missing image isn't protected. The answer comes
    // from the file's permissions, not from the open descriptor.
    return access(image.c_str(), W_OK) != 0 && access(image.c_str(), F_OK) == 0;
  }
  mtget status{};
  return DriveStatus(status) && GMT_WR_PROT(status.mt_gstat);
}

// No unload in progress is tracked here, so the answer is constant.
bool TapeDriverUnloading() { return false; }
