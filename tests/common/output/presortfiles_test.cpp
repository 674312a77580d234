// The presort's hand-over records against bytes laid out from their
// published tables: the 512-byte summary <list>.PRE, the 15-byte sack
// record of <list>.SCK and the 3-byte pointer of <list>.PPF.
#include "common/output/presortfiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "tests/support/table_bytes.h"
#include "tests/support/temp_home.h"

namespace {

// Stores v low byte first. The cast to unsigned keeps the shift well defined for negative values.
// Nothing is bounds-checked, so b must already reach at + 3. 1000 (0x3E8) at 10 gives E8 03 00 00
// in bytes 10 to 13.
void PutLong(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// A summary as the presort leaves it: Third Class, 1,000 pieces and 3
// non-USPS, packs 10 to 250, the five level pairs, ZIP code order, 1.0
// ounce (81 00 00 00 00 00), number 3 sacks, carrier-route sortation, the
// four tiers, a share of 0.5, tray-based automation; the label program's
// 2.5 pounds (82 00 00 00 00 20) and its counts.
std::vector<std::uint8_t> SummaryBytes() {
  std::vector<std::uint8_t> b(512, 0);
  b[0] = 3;
  // Byte 1 is the length, 8, and the characters fill bytes 2 to 9, so the next field starts at 10.
  PutText(b, 1, "12/27/99");
  PutLong(b, 10, 1000);
  PutLong(b, 14, 3);
  PutWord(b, 18, 10);
  PutWord(b, 20, 250);
  // Minimums fill bytes 22 to 31 and maximums 32 to 41, two bytes per level. Each value carries
  // its level, so a wrong index or stride shows up: level 2 has its minimum 102 at 26, level 4 its
  // maximum 704 at 40.
  for (int level = 0; level < 5; ++level) {
    PutWord(b, 22 + 2 * static_cast<std::size_t>(level), 100 + level);
    PutWord(b, 32 + 2 * static_cast<std::size_t>(level), 700 + level);
  }
  b[42] = 2;
  const std::uint8_t one_ounce[6] = {0x81, 0, 0, 0, 0, 0};
  std::memcpy(b.data() + 43, one_ounce, 6);
  b[49] = 3;
  b[50] = 1;
  b[51] = 0;
  const std::int32_t tiers[8] = {2, 300, 3, 400, 1, 200, 2, 103};
  // Sacks and pieces alternate per tier, in the order carrier route, 5-digit, 3-digit, residual,
  // filling bytes 52 to 83. The pieces add up to 300 + 400 + 200 + 103 = 1003, the 1000 and 3 set
  // above.
  for (std::size_t i = 0; i < 8; ++i) PutLong(b, 52 + 4 * i, tiers[i]);
  const float share = 0.5f;
  // Copied in the host's own byte order, unlike the integers, which are laid out by shifts.
  std::memcpy(b.data() + 172, &share, 4);
  PutLong(b, 176, 77);
  b[180] = 1;
  b[196] = 1;
  PutLong(b, 185, 6);
  // The first byte is the exponent, biased by 129, and the last holds the top mantissa bits under
  // an implied leading 1: 2^(130-129) * (1 + 32/128) = 2.5.
  const std::uint8_t two_and_a_half[6] = {0x82, 0, 0, 0, 0, 0x20};
  std::memcpy(b.data() + 189, two_and_a_half, 6);
  b[195] = 4;
  PutLong(b, 201, 999);
  b[205] = 1;
  b[206] = 2;
  return b;
}

TEST(PresortSummaryTest, EveryFieldLiesAtItsOffset) {
  const std::vector<std::uint8_t> bytes = SummaryBytes();
  PresortSummary s;
  DecodePresortSummary(bytes, s);
  EXPECT_EQ(s.MailClass, 3);
  EXPECT_EQ(s.PresortDate, "12/27/99");
  EXPECT_EQ(s.PresortedPieces, 1000);
  EXPECT_EQ(s.NonUspsPieces, 3);
  EXPECT_EQ(s.MinPack, 10);
  EXPECT_EQ(s.MaxPack, 250);
  EXPECT_EQ(s.SackMinimum[2], 102);
  EXPECT_EQ(s.SackMaximum[4], 704);
  EXPECT_EQ(s.OutputOrder, 2);
  EXPECT_DOUBLE_EQ(s.PieceWeight, 1.0);
  EXPECT_EQ(s.SackType, 3);
  EXPECT_EQ(s.CarrierRouteSortation, 1);
  EXPECT_EQ(s.CrTier.Sacks, 2);
  EXPECT_EQ(s.CrTier.Pieces, 300);
  EXPECT_EQ(s.FiveDigitTier.Pieces, 400);
  EXPECT_EQ(s.ThreeDigitTier.Sacks, 1);
  EXPECT_EQ(s.ResidualTier.Pieces, 103);
  EXPECT_FLOAT_EQ(s.ZipPlus4Share, 0.5f);
  EXPECT_EQ(s.LastCancelledLabel, 77);
  EXPECT_EQ(s.ZipPlus4Counted, 1);
  EXPECT_EQ(s.DocumentedSacks, 6);
  EXPECT_DOUBLE_EQ(s.MailingWeightPounds, 2.5);
  EXPECT_EQ(s.MailingCategory, 4);
  EXPECT_EQ(s.TrayBased, 1);
  EXPECT_EQ(s.DocumentedPieces, 999);
  EXPECT_EQ(s.LetterOrNews, 1);
  EXPECT_EQ(s.PostageFileCount, 2);

  std::array<std::uint8_t, 512> encoded{};
  EncodePresortSummary(s, encoded);
  // The round trip also covers values not checked one by one above, such as the other sack
  // minimums.
  EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), bytes.begin()));
}

TEST(PresortSummaryTest, ReservedBytesAreWrittenZeroAndADamagedDateIsClamped) {
  std::vector<std::uint8_t> bytes = SummaryBytes();
  bytes[1] = 200;  // a date length byte beyond its 8 characters
  // These offsets lie outside the fields SummaryBytes fills: 84 and 171 bound the gap between the
  // tiers and the share, 184 comes just before the long at 185, and 511 is the last byte.
  for (std::size_t at : {std::size_t{84}, std::size_t{171}, std::size_t{184}, std::size_t{300}, std::size_t{511}}) bytes[at] = 0xEE;
  PresortSummary s;
  DecodePresortSummary(bytes, s);
  EXPECT_EQ(s.PresortDate, "12/27/99");
  std::array<std::uint8_t, 512> encoded{};
  EncodePresortSummary(s, encoded);
  for (std::size_t at : {std::size_t{84}, std::size_t{171}, std::size_t{184}, std::size_t{300}, std::size_t{511}}) {
    EXPECT_EQ(encoded[at], 0) << at;
  }
  // The length is written afresh from the clamped date, so the 200 does not survive a decode and
  // encode.
  EXPECT_EQ(encoded[1], 8);
}

TEST(PresortSummaryTest, AShortOrMissingFileIsNoSummary) {
  TempHome home;
  PresortSummary s;
  // A marker that differs from the 3 in SummaryBytes, so a failed read that still changed s would
  // be noticed.
  s.MailClass = 9;
  EXPECT_FALSE(ReadPresortSummaryFile("C:ALIST", s));
  std::vector<std::uint8_t> bytes = SummaryBytes();
  // Writing takes the full file name, while reading takes the list name without .PRE.
  ASSERT_EQ(WritePresortSummaryFile("C:ALIST.PRE", s), 0);
  {
    std::ofstream out(home.Work("ALIST.PRE"), std::ios::binary | std::ios::trunc);
    // One byte short of a full summary. The enclosing block closes the stream, so the data is on
    // disk before the read.
    out.write(reinterpret_cast<const char*>(bytes.data()), 511);
  }
  EXPECT_FALSE(ReadPresortSummaryFile("C:ALIST", s));
  EXPECT_EQ(s.MailClass, 9) << "untouched";
  {
    std::ofstream out(home.Work("ALIST.PRE"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), 512);
  }
  ASSERT_TRUE(ReadPresortSummaryFile("C:ALIST", s));
  EXPECT_EQ(s.PresortedPieces, 1000);
}

TEST(SackPointerRecordTest, TheFifteenBytesOfAPortion) {
  // A 3-digit pack (3) in a 3-digit sack (4): two records, 625 pieces; this
  // portion 250 pieces, 7 of them ZIP+4, from piece 70,000 of .PPF; ZIP key
  // 10000.
  const std::vector<std::uint8_t> bytes = {0x34, 0x02, 0x71, 0x02, 0xFA, 0x00, 0x07, 0x00,
                                           0x01, 0x11, 0x70, 0x10, 0x27, 0x00, 0x00};
  // Byte orders are mixed: the counts and the ZIP key are low byte first (71 02 is 0x0271 = 625,
  // 10 27 00 00 is 0x2710 = 10000), but the first piece is high byte first (01 11 70 is 0x011170 =
  // 70000).
  const SackPointerRecord r = DecodeSackPointer(bytes);
  EXPECT_EQ(r.PackLevel, 3);
  EXPECT_EQ(r.SackLevelCode, 4);
  EXPECT_EQ(r.SackRecordCount, 2);
  EXPECT_EQ(r.SackPieces, 625);
  EXPECT_EQ(r.PortionPieces, 250);
  EXPECT_EQ(r.PortionZipPlus4Pieces, 7);
  EXPECT_EQ(r.FirstPiece, 70000u);
  EXPECT_EQ(r.ZipKey, 10000);
  std::array<std::uint8_t, 15> encoded{};
  EncodeSackPointer(r, encoded);
  EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), bytes.begin()));
}

TEST(PackPointerRecordTest, ARecordNumberHighByteFirst) {
  std::array<std::uint8_t, 3> bytes{};
  // Three different byte values, so any swap in the order would fail the comparison.
  EncodePackPointer(0x012345, bytes);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 3>{0x01, 0x23, 0x45}));
  EXPECT_EQ(DecodePackPointer(bytes), 0x012345u);
}

}  // namespace
