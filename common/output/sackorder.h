// The sack order file <list>.ORD: the order in which the sacks of a presort
// are printed, and its writer, which the presort runs once the sack file
// <list>.SCK is complete.
//
// <list>.ORD is a file of 32-bit little-endian signed integers without a
// header (SackOrderRecord). A value of 0 or more is the 0-based record
// number in <list>.SCK of a sack's first record; -1 .. -30 open BMC group
// 1 .. 30 and -31 group 0 (BMC order only). Every sack of the sack file is
// listed once; in BMC order a sack whose BMC table value is not a group
// 0 .. 30 is left out and listed in the report <list>.bmc instead.
// docs/formats/ord-file.md gives the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

inline constexpr std::string_view kSackOrderFileExtension = ".ORD";
inline constexpr std::string_view kBmcReportExtension = ".bmc";
inline constexpr std::size_t kSackOrderRecordSize = 4;
inline constexpr std::int32_t kBmcGroupZeroHeader = -31;
inline constexpr int kHighestBmcGroup = 30;

// The output orders (the presort parameter ORDER).
enum SackOutputOrder : int {
  kSackLevelOrder = 1,
  kZipCodeOrder = 2,
  kBmcGroupOrder = 3,
  kReverseSackLevelOrder = 4,
};

// --- the postal tables the writer reads ---------------------------------------
// ov-blktb.bmc, in the current directory: 1,000 signed 16-bit values, entry
// n for the 3-digit ZIP prefix n (entry 0 for prefix 0): its BMC group.
inline constexpr std::string_view kBmcOrderTableFile = "ov-blktb.bmc";
inline constexpr std::size_t kBmcOrderTableEntries = 1000;
// QV.UNQ: 1,000 bytes, byte n non-zero when the prefix n is a unique 3-digit
// ZIP prefix (one city). The presort loads it at its start.
inline constexpr std::string_view kUniqueZipTableFile = "QV.UNQ";
inline constexpr std::size_t kUniqueZipTableBytes = 1000;
// The unit's state between calls.
struct SackOrderState {
  std::array<std::uint8_t, kUniqueZipTableBytes> UniqueZipTable{};
};
inline SackOrderState SackOrder;

// The flag of ZIP / 100 when that prefix is 1 .. 999, else 0.
[[nodiscard]] int UniqueZipPrefixFlag(std::int32_t zip);

// --- rate groups ------------------------------------------------------------------
// Which presort made the sacks: the sack level codes fall into rate groups
// 1 to 4 by it (0: a level its row does not list).
enum class SackOrderMode : std::uint8_t {
  PackageOrTrayBased,
  Flats,
  FirstClass,
  SecondOrThirdClass,
};
[[nodiscard]] int SackRateGroup(SackOrderMode mode, int level_code);

// --- the sorted list -----------------------------------------------------------------
// Sack record numbers in ascending key order; a node with a key equal to
// others goes after them.
using SackOrderList = std::multimap<std::int32_t, std::int32_t>;
void InsertSorted(std::int32_t sack_record, std::int32_t key, SackOrderList& list);

// --- the writer ------------------------------------------------------------------------
struct SackOrderJob {
  std::string SackFile;       // <list>.SCK (a DOS path)
  std::string OrderFile;      // <list>.ORD, written whole
  std::string BmcReportFile;  // <list>.bmc, made only when a bad BMC value is met
  std::string BmcTableFile{kBmcOrderTableFile};
  int OutputOrder = kSackLevelOrder;
  SackOrderMode Mode = SackOrderMode::SecondOrThirdClass;
  // Where the spinner turns while the sack file is read (0: nowhere).
  int SpinnerColumn = 0;
  int SpinnerRow = 0;
};

enum class SackOrderResult {
  Written,
  NoSackFile,       // message 144 "Sack Pointer File" shown; nothing written
  Cancelled,        // F10 while the sack file was read (RunCancelled); nothing written
  NoBmcTable,       // order 3: ov-blktb.bmc missing or short; nothing written
  DamagedSackFile,  // not a whole number of records; nothing written
  WriteFailed,      // <list>.ORD or the report could not be written
};
struct SackOrderOutcome {
  SackOrderResult Result = SackOrderResult::Written;
  std::string Text;          // what went wrong, naming the file
  int Sacks = 0;             // sacks listed
  int BadBmcSacks = 0;       // sacks left out for a bad BMC value
};

// Reads the sack file and writes the order file by OutputOrder (1 .. 4;
// another value counts as 1). Order 1 with a level outside every rate
// group shows message 172 with "(" + the level in 2 columns + ")" and takes
// the sack as group 4.
[[nodiscard]] SackOrderOutcome WriteSackOrderFile(const SackOrderJob& job);
