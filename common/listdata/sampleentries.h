// The list directory a new installation starts from: its header and the
// entries of the two sample lists. The build's sample files and the
// installer both write them.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/listdata/directory.h"

inline constexpr std::string_view kInstalledVersion = "7.35d";
inline constexpr std::uint16_t kSampleCreatedDay = 33445;  // 27 July 1991 (82A5h)
// The presort list uses layout 6 of QV86.LAY and label format 4, the
// maintenance list layout 1.
inline constexpr int kPresortLayout = 6;
inline constexpr int kMaintenanceLayout = 1;
inline constexpr int kPresortLabel = 4;

// The header of a new list directory: version, mouse steps 8 and 16.
[[nodiscard]] DirectoryHeader NewDirectoryHeader();
// The two entries of the sample lists (record 1 presort, 2 maintenance),
// their files on `drive`.
[[nodiscard]] ListEntry PresortListEntry(char drive);
[[nodiscard]] ListEntry MaintenanceListEntry(char drive);
