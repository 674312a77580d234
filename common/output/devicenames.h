// Names of devices and printer models that label output treats specially:
// the built-in devices of the output slots and the printer models whose
// barcode forms or line handling differ. A loaded device is told by its
// CurrentDeviceName (printertable.h).
#pragma once

#include <string>
#include <string_view>

// Built-in devices of output slots 5 to 11.
inline constexpr std::string_view kDiskFileDevice = "Disk File";
inline constexpr std::string_view kTapeDevice = "9 Track Tape";
inline constexpr std::string_view kJetstreamDevice = "Jetstream JETII";
inline constexpr std::string_view kVideojetDevice = "Videojet VIP";
inline constexpr std::string_view kDiconixDevice = "Diconix/Admark";
inline constexpr std::string_view kJsiiDevice = "JSII Format Disk";
inline constexpr std::string_view kFixedLengthDevice = "Fixed Length File";

// Printer models.
inline constexpr std::string_view kDataproductsLm = "Dataproducts LM";
inline constexpr std::string_view kPrintronixIbm = "Printronix IBM Emulation";
inline constexpr std::string_view kOkidataPacemark = "Okidata Pacemark";
inline constexpr std::string_view kTaneum660 = "Taneum/MT 660";
inline constexpr std::string_view kTaneum661 = "Taneum/MT 661";
inline constexpr std::string_view kGenicomAnsi = "Genicom ANSI 3.64 Mode";
inline constexpr std::string_view kHp256xx = "HP 256XX/C235XA";
inline constexpr std::string_view kMcsInkjet = "MCS Inkjet";

// The device's name (trailing blanks aside) is the model's.
[[nodiscard]] inline bool DeviceNameIs(std::string_view name, std::string_view model) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name == model;
}
