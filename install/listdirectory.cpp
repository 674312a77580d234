// The list directory QV-DIR.3 of the target: kept (with the new version
// stamped in), converted from an older release or created; the last drive
// letters filled in; the two sample lists entered on a new installation.
#include <array>
#include <vector>

#include "common/listdata/sampleentries.h"
#include "install/installer.h"
#include "platform/dos.h"

namespace inst {
namespace {

// The list directory as held in memory between reading and writing. The mouse steps stand apart
// from the header as ints and are put back into it by WriteInstalledHeader.
struct TargetDirectoryState {
  DosFile File;
  DirectoryHeader Header{};
  ListEntry Entry{};
  int MouseStepX = kDefaultMouseStepX;
  int MouseStepY = kDefaultMouseStepY;
};
TargetDirectoryState Target;

// Header bytes 85 to 110, cleared when an older release's directory is
// taken over.
constexpr std::size_t kConvertedFrom = 85;
// The last byte cleared, not one past it: 85 to 110 is 26 bytes.
constexpr std::size_t kConvertedTo = 110;

std::string DirectoryPath() { return InDirectory(Install.TargetDirectory, kListDirectoryFile); }

// An I/O error on the list directory ends the installer with a message.
void Check(int err) {
  // AbortInstallation does not return, so code after a Check runs only when the call worked.
  if (err == kDosOk) return;
  ShowInstallMessage(97, std::string(kListDirectoryFile) + "\n" + std::string(DosErrorText(err)));
  AbortInstallation();
}

// Records have a fixed size, so record n starts at n times that size. Record 0 is the header and
// the lists follow from 1.
void WriteRecord(int n, const std::array<std::uint8_t, kDirectoryRecordSize>& record) {
  Check(WriteDosFile(Target.File, static_cast<std::uint64_t>(n) * kDirectoryRecordSize, record.data(), record.size()));
}

// Sets the defaults in memory only; the header reaches the file when WriteInstalledHeader is
// called.
void CreateListDirectory() {
  (void)CloseDosFile(Target.File);
  Check(OpenDosFile(DirectoryPath(), DosOpenMode::Create, Target.File));
  Target.Header = NewDirectoryHeader();
  Target.Entry = ListEntry{};
  Target.MouseStepX = kDefaultMouseStepX;
  Target.MouseStepY = kDefaultMouseStepY;
}

void OpenTargetDirectory() {
  // Makes repeated calls harmless: a file that is already open is used as it is.
  if (Target.File.IsOpen()) return;
  if (OpenDosFile(DirectoryPath(), DosOpenMode::ReadWrite, Target.File) != kDosOk) CreateListDirectory();
}

void ReadInstalledHeader() {
  OpenTargetDirectory();
  // Starts as zeros, so after a successful but short read the missing bytes decode as 0.
  std::array<std::uint8_t, kDirectoryRecordSize> record{};
  std::size_t got = 0;
  Check(ReadDosFile(Target.File, 0, record.data(), record.size(), got));
  DecodeDirectoryHeader(record, Target.Header);
  Target.Header.MonochromeMode = 0;
  // Stamps the new version in memory; it is stored by the next WriteInstalledHeader.
  Target.Header.InstalledVersion.Set(kInstalledVersion);
  Target.MouseStepX = Target.Header.MouseStepX == 0 ? kDefaultMouseStepX : Target.Header.MouseStepX;
  Target.MouseStepY = Target.Header.MouseStepX == 0 ? kDefaultMouseStepY : Target.Header.MouseStepY;
}

void WriteInstalledHeader() {
  OpenTargetDirectory();
  // Must come before encoding, or the record would carry the steps the header held earlier.
  Target.Header.MouseStepX = static_cast<std::uint8_t>(Target.MouseStepX);
  Target.Header.MouseStepY = static_cast<std::uint8_t>(Target.MouseStepY);
  std::array<std::uint8_t, kDirectoryRecordSize> record{};
  EncodeDirectoryHeader(Target.Header, record);
  WriteRecord(0, record);
}

void WriteDirectoryEntry(int n) {
  // Number 0 would overwrite the header record.
  if (n <= 0) return;
  OpenTargetDirectory();
  std::array<std::uint8_t, kDirectoryRecordSize> record{};
  EncodeListEntry(Target.Entry, record);
  WriteRecord(n, record);
}

void CloseTargetDirectory() { (void)CloseDosFile(Target.File); }

// Goes through the encoded record because the range is given in bytes, not fields; decoding again
// brings the cleared bytes back into the header.
void ClearConvertedBytes() {
  std::array<std::uint8_t, kDirectoryRecordSize> record{};
  EncodeDirectoryHeader(Target.Header, record);
  // The end of std::fill is exclusive, hence the + 1 to include byte 110.
  std::fill(record.begin() + kConvertedFrom, record.begin() + kConvertedTo + 1, 0);
  DecodeDirectoryHeader(record, Target.Header);
}

// An older release's directory takes the new name; false when there is none.
bool ConvertOlderDirectory() {
  std::vector<DosDirEntry> found;
  if (FindDosFiles(InDirectory(Install.TargetDirectory, "QV-DIR.2?"), 0, found) != kDosOk || found.empty()) {
    return false;
  }
  // The first of the two names that exists is taken. The search above may match some other last
  // character, and then the result is still false.
  for (const std::string& old : {std::string("QV-DIR.2"), std::string("QV-DIR.2\x7F")}) {
    const std::string path = InDirectory(Install.TargetDirectory, old);
    if (!DosFileExists(path)) continue;
    // Renamed before reading, because OpenTargetDirectory opens the file by its new name.
    Check(RenameDosFile(path, DirectoryPath()));
    ReadInstalledHeader();
    ClearConvertedBytes();
    return true;
  }
  return false;
}

}  // namespace

void SetUpListDirectory() {
  // Drops what an earlier use left behind, so the header comes from this target alone.
  Target = TargetDirectoryState{};
  if (DosFileExists(DirectoryPath())) {
    ReadInstalledHeader();
  } else if (!ConvertOlderDirectory()) {
    CreateListDirectory();
  }
  // Any value below 'C', zero included, counts as no hard drive. The cast keeps bytes above 127
  // from comparing as negative.
  if (static_cast<unsigned char>(Target.Header.LastHardDrive) < 'C') FindLastDrives(Target.Header);
  // Shared by the three ways above, so a kept, converted or new directory is stored with its
  // version and drive letters.
  WriteInstalledHeader();
  CloseTargetDirectory();
}

// Expects SetUpListDirectory to have run: its header is still in Target, and the first
// WriteDirectoryEntry opens the closed file again.
void WriteSampleLists() {
  const char drive = Install.TargetDirectory[0];
  Target.Entry = PresortListEntry(drive);
  WriteDirectoryEntry(1);
  Target.Entry = MaintenanceListEntry(drive);
  WriteDirectoryEntry(2);
  if (!Target.File.IsOpen()) ReadInstalledHeader();
  // Written after both entries, so the stored count does not name lists that are not yet in the
  // file.
  Target.Header.ListCount = 2;
  Target.Header.ActiveList = 1;
  WriteInstalledHeader();
  CloseTargetDirectory();
}

}  // namespace inst
