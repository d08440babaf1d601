/*
 * Checks the conversion between double and the four-byte MBF single in both directions: exact byte
 * patterns, every whole number that fits in 24 bits, truncation and the ends of the range. The
 * last byte is the exponent, and the top bit of the byte before it is the sign.
 */
#include "support/mbf.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvarn {
namespace {

TEST(Mbf, WorkedExamples) {
  struct Case {
    double number;
    MbfSingle bytes;
  };
  // For 57, exponent 0x86 lies 5 above the 0x81 of 1, giving 32; 0x64 is 100, and 32 * (1 +
  // 100/128) = 57.
  const Case cases[] = {
      {0, {0x00, 0x00, 0x00, 0x00}},        {1, {0x00, 0x00, 0x00, 0x81}},
      {2, {0x00, 0x00, 0x00, 0x82}},        {3, {0x00, 0x00, 0x40, 0x82}},
      {-1, {0x00, 0x00, 0x80, 0x81}},       {0.5, {0x00, 0x00, 0x00, 0x80}},
      {57, {0x00, 0x00, 0x64, 0x86}},       {16777215, {0xFF, 0xFF, 0x7F, 0x98}},
      {16777216, {0x00, 0x00, 0x00, 0x99}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(number_to_mbf(c.number), c.bytes) << c.number;
    EXPECT_EQ(mbf_to_number(c.bytes), c.number) << c.number;
  }
}

TEST(Mbf, ZeroExponentReadsZeroWhateverTheOtherBytes) {
  EXPECT_EQ(mbf_to_number({0xFF, 0xFF, 0xFF, 0x00}), 0.0);
  EXPECT_EQ(mbf_to_number({0x12, 0x34, 0x80, 0x00}), 0.0);
}

TEST(Mbf, EveryWholeNumberOfABaseRoundTrips) {
  for (std::uint32_t n = 0; n < (1u << 24); ++n) {
    const MbfSingle mbf = number_to_mbf(n);
    // FAIL leaves the test at the first mismatch instead of reporting up to 16 million of them.
    if (mbf_to_number(mbf) != n) FAIL() << "round trip of " << n;
  }
}

TEST(Mbf, FractionIsTruncatedTowardZeroNeverRounded) {
  // 1 + 2^-23 * 0.999...: the 24th fraction bit and those after it are cut.
  const double just_below = 1.0 + std::ldexp(1.0, -23) - std::ldexp(1.0, -40);
  EXPECT_EQ(number_to_mbf(just_below), (MbfSingle{0x00, 0x00, 0x00, 0x81}));
  EXPECT_EQ(number_to_mbf(-just_below), (MbfSingle{0x00, 0x00, 0x80, 0x81}));
  // 2^24 + 1 needs a 25th bit; it is stored as 2^24.
  EXPECT_EQ(mbf_to_number(number_to_mbf(16777217.0)), 16777216.0);
  // 2^25 / 3 is 11184810.67, which rounding would have turned into 11184811.
  EXPECT_EQ(mbf_to_number(number_to_mbf(1.0 / 3.0)), std::ldexp(11184810.0, -25));
}

TEST(Mbf, OutOfRangeSaturatesOrVanishes) {
  // Too large a number keeps its sign and takes the largest magnitude; too small a one, and NaN,
  // become zero.
  EXPECT_EQ(number_to_mbf(1e300), (MbfSingle{0xFF, 0xFF, 0x7F, 0xFF}));
  EXPECT_EQ(number_to_mbf(-1e300), (MbfSingle{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(number_to_mbf(1e-300), (MbfSingle{0, 0, 0, 0}));
  EXPECT_EQ(number_to_mbf(std::nan("")), (MbfSingle{0, 0, 0, 0}));
}

}  // namespace
}  // namespace kelvarn
