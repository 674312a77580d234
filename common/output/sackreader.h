// The reader of the presort's sack files for the label and documentation
// runs: <list>.ORD gives the sacks in print order, each a record number of
// <list>.SCK (negative values open a BMC group); a sack's records give its
// portions, each a run of pieces in <list>.PPF. Only the sacks that pass the
// presort selection (presortselect.h) are handed on.
//
// Every number taken from a file is checked against the file it points
// into: an order value beyond the sack file, a sack that runs past its
// file's end, a portion beyond the pack pointer file. Such a value is
// reported (message 144 naming the file) and never used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/output/presortfiles.h"
#include "common/output/sackorder.h"
#include "platform/dos.h"

inline constexpr int kSackFileErrorMessage = 144;
inline constexpr std::string_view kSackPointerFileName = "Sack Pointer File";
inline constexpr std::string_view kPackPointerFileName = "Pack Pointer File";
inline constexpr std::string_view kSackOrderFileName = "Sack Order File";

struct SackReaderState {
  // The three files (DOS paths), named by the calling program.
  std::string sack_file;
  std::string pack_file;
  std::string order_file;
  bool open = false;
  std::string sacks;   // <list>.SCK whole
  std::string order;   // <list>.ORD whole
  DosFile packs;       // <list>.PPF, read a portion at a time
  std::uint64_t pack_records = 0;
  std::size_t next_order = 0;  // the next record of the order file
  // The BMC group of the last header read, and whether the sack just read
  // opened it (for the break label).
  int bmc_group = 0;
  bool opens_bmc_group = false;
  // The current sack: its first record's number and the pieces its
  // portions hold.
  std::uint32_t sack_record = 0;
  long sack_piece_total = 0;
  bool damage_reported = false;
};
inline SackReaderState SackReader;

// Start-up: the files count as closed.
void InitSackOrder();
// The three names from the list's base path (".SCK", ".PPF", ".ORD").
void AssignSackPointerFiles(std::string_view list_base_path);
// Opens the three files; nothing when they are open. A file that cannot be
// opened shows message 144 with its name, and all three stay closed.
[[nodiscard]] bool OpenSackPointerFiles();
void CloseSackPointerFiles();
// Records of the sack file and of the order file.
[[nodiscard]] std::size_t SackPointerRecordCount();
[[nodiscard]] std::size_t SackOrderRecordCount();
// The next sack in print order that passes the selection; `end` at the end
// of the order file. False on damage (reported) or closed files.
[[nodiscard]] bool ReadNextSelectedSack(SackPointerRecord& sack, bool& end);
// Record n of the sack file; false (reported) beyond its end.
[[nodiscard]] bool ReadSackPortion(std::uint32_t n, SackPointerRecord& portion);
// The list record numbers of a portion's pieces; false (reported) when the
// portion lies beyond the pack pointer file.
[[nodiscard]] bool ReadPortionPieces(const SackPointerRecord& portion, std::vector<std::uint32_t>& records);
// Reports damage once per opening: message 144 with the file's name.
void ReportSackFileDamage(std::string_view file_name);
