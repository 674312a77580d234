// OV-BDZNE, the zone table builder: the postal zone of each range of
// 3-digit ZIP prefixes, typed into a grid of 168 ranges or read from a
// saved table or a text file, saved as the named zone table and as
// QV-ZONES.BLK (one zone per prefix, which the label program reads for
// zone-rated postage), and the origin post office's ZIP code in
// QV-2CORG.TBL of the data directory.
//
// The zone table file: one record of 168 entries of 10 bytes: LowPrefix
// string[3], HighPrefix string[3], Zone string[1]. An entry with an empty
// low prefix is empty. QV-ZONES.BLK: 1000 bytes, byte n the zone number of
// prefix n, 0 where no range covers it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace postal {

inline constexpr int kZoneEntries = 168;
inline constexpr std::size_t kZoneEntrySize = 10;
inline constexpr std::size_t kZoneTableSize = kZoneEntries * kZoneEntrySize;
inline constexpr std::size_t kZoneByPrefixSize = 1000;
inline constexpr std::string_view kDefaultZoneTableName = "QV-ZNTBL";
inline constexpr std::string_view kZoneByPrefixFile = "QV-ZONES.BLK";
inline constexpr std::string_view kOriginZipFile = "QV-2CORG.TBL";
inline constexpr int kZoneGridRows = 21;
inline constexpr int kZoneGridColumns = 8;

struct ZoneEntry {
  std::string LowPrefix;   // string[3]
  std::string HighPrefix;  // string[3]
  std::string Zone;        // string[1]
};
using ZoneTable = std::array<ZoneEntry, kZoneEntries>;
using ZoneByPrefix = std::array<std::uint8_t, kZoneByPrefixSize>;

struct ZoneBuilderState {
  ZoneTable Table{};
  bool Present = false;  // a table was read or edited
  std::string TableName{kDefaultZoneTableName};
};
inline ZoneBuilderState ZoneBuilder;

// The parts of an entry on the grid.
enum ZonePart : int { kLowPart = 0, kHighPart = 1, kZonePart = 2 };

[[nodiscard]] std::string EncodeZoneTable(const ZoneTable& table);
// Length bytes are clamped to their fields; a short file leaves the rest
// empty.
[[nodiscard]] ZoneTable DecodeZoneTable(std::string_view bytes);
// Every entry with a low and a high prefix, low <= high as text, gives each
// prefix from low to high (as numbers) the zone's number; a later entry
// wins.
[[nodiscard]] ZoneByPrefix BuildZoneByPrefix(const ZoneTable& table);
// Removes the blanks directly before and after every `character`.
[[nodiscard]] std::string SqueezeRepeats(std::string_view line, char character, char blank = ' ');
// The entries of one text line ("001-005...1 006=2"), stored from the next
// free place of the table; false once the table is full.
bool ImportZoneLine(std::string_view line, ZoneTable& table);

[[noreturn]] void ZoneTableMain();
void ReadZoneMenu();
// F10 leaves it (false); a wildcard or a directory picks a file.
bool AskFileName(std::string_view prompt, std::string& name);
bool LoadZoneTable(std::string_view name);
bool ImportZoneTextFile(std::string_view name);
void EditZoneTable();
void ShowZoneGrid();
// Screen column and row of a part of an entry.
void ZoneCellPosition(int entry, int part, int& column, int& row);
// True when every file was written.
bool SaveZoneTable();
void AskOriginZip();

}  // namespace postal
