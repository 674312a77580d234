// A presorted list for the presort label tests: ten people, their layout on
// the record screen, and the presort's hand-over files laid out byte by
// byte from the format tables (docs/formats sck-file.md, ppf-file.md,
// ord-file.md): three sacks of ten pieces.
//
//   sack 1  record 0     5-digit sack (code 3), one 5-digit pack of 4 (ZIP 10001)
//   sack 2  records 1-2  3-digit sack (code 4): a 5-digit pack of 2 (10105)
//                        and a 3-digit pack of 2 (10100)
//   sack 3  record 3     mixed states (code 8), 2 residual pieces (30301, 60601)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/output/label_fixture.h"

namespace presort_fixture {

// Record layout (positions from 1, after the 10-byte record header).
constexpr int kNameAt = 11, kNameLength = 20;
constexpr int kStreetAt = 31, kStreetLength = 25;
constexpr int kCityAt = 56, kCityLength = 15;
constexpr int kStateAt = 71, kStateLength = 2;
constexpr int kZipAt = 73, kZipLength = 10;
constexpr int kRouteAt = 83, kRouteLength = 4;
constexpr int kCountyAt = 87, kCountyLength = 1;
constexpr int kRecordLength = 90;

struct Person {
  const char* name;
  const char* street;
  const char* city;
  const char* state;
  const char* zip;
  const char* route;
  const char* county;
};
inline const Person kPeople[10] = {
    {"ADA KING", "1 PARK AVE", "NEW YORK", "NY", "10001-0001", "C001", "Y"},
    {"BEN HOLT", "2 PARK AVE", "NEW YORK", "NY", "10001-0002", "C001", "N"},
    {"CAL REED", "3 PARK AVE", "NEW YORK", "NY", "10001", "C001", "N"},
    {"DOT MOSS", "4 PARK AVE", "NEW YORK", "NY", "10001-0004", "C002", "N"},
    {"EVA ROSS", "5 HILL RD", "NEW YORK", "NY", "10105", "", "N"},
    {"FAY LUND", "6 HILL RD", "NEW YORK", "NY", "10105-0606", "", "N"},
    {"GUS WARD", "7 LAKE ST", "NEW YORK", "NY", "10110", "", "N"},
    {"HAL PAGE", "8 LAKE ST", "NEW YORK", "NY", "10120", "", "N"},
    {"IDA COLE", "9 PINE ST", "ATLANTA", "GA", "30301", "", "N"},
    {"JON VEGA", "10 ELM ST", "CHICAGO", "IL", "60601", "", "N"},
};
// The mailing order: piece k (from 0) is list record kPieceRecords[k].
inline const std::uint32_t kPieceRecords[10] = {2, 1, 4, 3, 6, 5, 7, 8, 9, 10};

inline std::vector<std::uint8_t> PersonRecord(const Person& p) {
  std::vector<std::uint8_t> r(kRecordLength, ' ');
  for (int k = 0; k < 10; ++k) r[static_cast<std::size_t>(k)] = 0;
  PutRecordField(r, kNameAt, kNameLength, p.name);
  PutRecordField(r, kStreetAt, kStreetLength, p.street);
  PutRecordField(r, kCityAt, kCityLength, p.city);
  PutRecordField(r, kStateAt, kStateLength, p.state);
  PutRecordField(r, kZipAt, kZipLength, p.zip);
  PutRecordField(r, kRouteAt, kRouteLength, p.route);
  PutRecordField(r, kCountyAt, kCountyLength, p.county);
  return r;
}

// One .SCK record of 15 bytes: level byte (pack level high nibble, sack
// level code low), records of the sack, its pieces, the portion's pieces,
// its ZIP+4 pieces, its first piece (Int3, high byte first), the ZIP key.
inline std::vector<std::uint8_t> SackRecord(int pack_level, int sack_code, int records, int sack_pieces,
                                            int portion_pieces, std::uint32_t first_piece, std::int32_t zip_key) {
  std::vector<std::uint8_t> r(15, 0);
  r[0] = static_cast<std::uint8_t>((pack_level << 4) | sack_code);
  r[1] = static_cast<std::uint8_t>(records);
  r[2] = static_cast<std::uint8_t>(sack_pieces & 0xFF);
  r[3] = static_cast<std::uint8_t>((sack_pieces >> 8) & 0xFF);
  r[4] = static_cast<std::uint8_t>(portion_pieces & 0xFF);
  r[5] = static_cast<std::uint8_t>((portion_pieces >> 8) & 0xFF);
  r[8] = static_cast<std::uint8_t>(first_piece >> 16);
  r[9] = static_cast<std::uint8_t>(first_piece >> 8);
  r[10] = static_cast<std::uint8_t>(first_piece);
  for (int i = 0; i < 4; ++i) r[11 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(zip_key >> (8 * i));
  return r;
}

inline std::vector<std::uint8_t> ThreeSacks() {
  std::vector<std::uint8_t> file;
  for (const auto& r : {SackRecord(2, 3, 1, 4, 4, 0, 10001), SackRecord(2, 4, 2, 4, 2, 4, 10105),
                        SackRecord(3, 4, 0, 0, 2, 6, 10100), SackRecord(6, 8, 1, 2, 2, 8, 30301)}) {
    file.insert(file.end(), r.begin(), r.end());
  }
  return file;
}

inline std::vector<std::uint8_t> PackPointers(const std::vector<std::uint32_t>& records) {
  std::vector<std::uint8_t> file;
  for (std::uint32_t n : records) {
    file.push_back(static_cast<std::uint8_t>(n >> 16));
    file.push_back(static_cast<std::uint8_t>(n >> 8));
    file.push_back(static_cast<std::uint8_t>(n));
  }
  return file;
}

inline std::vector<std::uint8_t> OrderValues(const std::vector<std::int32_t>& values) {
  std::vector<std::uint8_t> file;
  for (std::int32_t v : values) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  }
  return file;
}

}  // namespace presort_fixture
