/*
 * Checks the byte layouts used in records, and the checksum, on values held in memory: numbers and
 * texts are encoded, compared byte by byte and read back.
 */
#include "common/screen/records.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PascalReal, KnownEncodings) {
  struct Case { double value; PascalReal bytes; const char* note; };
  // Byte 0 is the exponent, with 81h for 2^0. The last byte has the sign in its top bit, and the
  // leading 1 of the mantissa is not stored: ten is 1.25 x 2^3, hence 84h and 20h.
  const Case cases[] = {
      {1.0, {0x81, 0, 0, 0, 0, 0}, "one"},
      {0.0, {0, 0, 0, 0, 0, 0}, "zero"},
      {-1.0, {0x81, 0, 0, 0, 0, 0x80}, "minus one"},
      {2.0, {0x82, 0, 0, 0, 0, 0}, "two"},
      {0.5, {0x80, 0, 0, 0, 0, 0}, "half"},
      {3.0, {0x82, 0, 0, 0, 0, 0x40}, "three: mantissa 1.1b"},
      {10.0, {0x84, 0, 0, 0, 0, 0x20}, "ten: 1.01b x 2^3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(EncodePascalReal(c.value), c.bytes);
    EXPECT_DOUBLE_EQ(DecodePascalReal(c.bytes), c.value);
  }
}

TEST(PascalReal, RoundTripsMoneyAndInches) {
  for (double v : {12.5, 0.01, 123456.78, -0.001, 84.96, 1e20}) {
    SCOPED_TRACE(v);
    // Six bytes hold fewer mantissa bits than a double, so the tolerance scales with the value.
    EXPECT_NEAR(DecodePascalReal(EncodePascalReal(v)), v, std::abs(v) * 1e-11);
  }
}

TEST(Records, Int3IsBigEndianAndPStringClamps) {
  std::vector<std::uint8_t> b(16, 0);
  PutInt3(b, 0, 0x012345);
  EXPECT_EQ(b[0], 0x01);
  EXPECT_EQ(b[1], 0x23);
  EXPECT_EQ(b[2], 0x45);
  EXPECT_EQ(GetInt3(b, 0), 0x012345u);
  b[4] = 200;  // damaged length byte of a string[5]
  b[5] = 'A';
  EXPECT_EQ(GetPString(b, 4, 5).size(), 5u);
  PutPStringZeroed(b, 4, 5, "TOOLONGTEXT");
  EXPECT_EQ(b[4], 5);
  EXPECT_EQ(GetPString(b, 4, 5), "TOOLO");
}

// The archiver's check value of the nine digits is BB3Dh.
TEST(Records, Crc16IsTheArchiversCheck) {
  EXPECT_EQ(Crc16("123456789"), 0xBB3D);
  EXPECT_EQ(Crc16(""), 0);
}
