// The start screen and the coding product's presence.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "common/screen/errorhandler.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "main/mainmenu.h"
#include "platform/settings.h"
#include "platform/dos.h"

namespace ovmain {

namespace {

// One 80 x 25 screen image, cells as video memory holds them.
constexpr std::string_view kStartScreenFile = "QV-CMPTR.SCR";
constexpr std::size_t kScreenImageSize = 4000;
// The part of the image shown: columns 2 to 78 of rows 2 to 22.
constexpr int kImageLeft = 2;
constexpr int kImageRight = 78;
constexpr int kImageTop = 2;
constexpr int kImageBottom = 22;
constexpr int kStatusNamesRow = 23;  // below the image: the sequence and selection names
constexpr int kTitleRow = 1;         // above the image: the title of a program's window

// The coding product's two programs: when both are there but its resident
// interface is not, the start screen says it could not be installed.
constexpr std::string_view kCodingPrograms[] = {"QP.EXE", "QPCSYSDT.EXE"};

void ShowScreenImage(const std::array<std::uint8_t, kScreenImageSize>& image) {
  constexpr int width = kImageRight - kImageLeft + 1;
  for (int row = kImageTop; row <= kImageBottom; ++row) {
    const std::size_t at = static_cast<std::size_t>(CellOffset(kImageLeft, row));
    RestoreScreenCells(kImageLeft, row, width, std::span(image).subspan(at, width * 2));
  }
}

bool CodingProgramsPresent() {
  for (std::string_view name : kCodingPrograms) {
    std::string found;
    if (!FindOnPath(name, found)) return false;
  }
  return true;
}

void ShowCodingProductState() {
  if (DetectCodingProduct()) {
    WriteStringAt(10, 19, 8, 7, CenterString("Rutex Installed", 20, ' '));
    WriteStringAt(20, 3, 14, 0, "Orvenda With The Rutex ZIP+4 Coding System");
  } else if (CodingProgramsPresent()) {
    WriteStringAt(10, 19, 15, 4, CenterString("Unable To Install", 20, ' '));
    WriteStringAt(10, 20, 15, 4, CenterString("Rutex", 20, ' '));
  }
}

}  // namespace

bool DetectCodingProduct() {
  // Interrupts 60h to 67h hold no handler here; the product's resident
  // interface stands in only where the settings say it is loaded, and then
  // answers function 0 with 1234h.
  return GetSettingNumber("coding", "RESIDENT", 0) == 1;
}

void ShowStartScreen() {
  std::string bytes;
  if (const int error = ReadWholeDosFile(kStartScreenFile, bytes); error != kDosOk) {
    RunErrorBecause(kRunErrorDiskRead, std::string(kStartScreenFile) + " Cannot Be Read: " + std::string(DosErrorText(error)));
  }
  if (bytes.size() < kScreenImageSize) {
    RunErrorBecause(kRunErrorDiskRead, std::string(kStartScreenFile) + (bytes.empty() ? " Is Empty" : " Is Too Short") +
                                           ": The Start Screen Needs " + std::to_string(kScreenImageSize) +
                                           " Bytes, It Holds " + std::to_string(bytes.size()));
  }
  std::array<std::uint8_t, kScreenImageSize> image{};
  std::copy_n(bytes.begin(), kScreenImageSize, image.begin());
  ShowScreenImage(image);
  // Rows 1 and 23 lie outside the image: what a program before this one
  // left there (its window title, the presort's selection file names) goes.
  WriteStringAt(1, kTitleRow, 7, 0, std::string(kScreenColumns, ' '));
  WriteStringAt(1, kStatusNamesRow, 7, 0, std::string(kScreenColumns, ' '));
  WriteStringAt(49, 3, 14, 0, "Version " + std::string(kProgramVersionText));
  ShowCodingProductState();
}

}  // namespace ovmain
