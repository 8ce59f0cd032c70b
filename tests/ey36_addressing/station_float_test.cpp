/*
 * Fixes the station's 32-bit number format: how a double becomes four bytes, which values come
 * back as zero, where it saturates and how much precision survives. Tables of known bytes pin the
 * encoding, and random values check the round trip over the whole exponent range. The word helpers
 * and the dead band for writes are tested at the end.
 */
#include "ey36/station_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace ey36_test {
namespace {

using ey36::DataWordBytes;

// Bytes written b0 b1 b2 b3, as they travel.
struct FloatCase {
  double value;
  DataWordBytes bytes;
  // False where the encoder has to drop bits; such a case checks the encoding alone.
  bool exact = true;  // the bytes decode to the value itself
};

// The format keeps 25 fraction bits. 2^31 - 1 needs 30, so it is cut to 2^31 - 32 and cannot
// decode to itself.
TEST(StationFloat, EncodesByteForByte) {
  const FloatCase cases[] = {
      {0.0, {0x00, 0x00, 0x00, 0x80}},
      {-0.0, {0x00, 0x00, 0x00, 0x80}},
      {1.0, {0x00, 0x00, 0x00, 0xC0}},
      {-1.5, {0x00, 0x00, 0x00, 0x41}},
      {0.5, {0x00, 0x00, 0x00, 0xBE}},
      {2.0, {0x00, 0x00, 0x00, 0xC2}},
      {1.25, {0x00, 0x00, 0x80, 0xC0}},
      {3.0, {0x00, 0x00, 0x00, 0xC3}},
      {100.0, {0x00, 0x00, 0x20, 0xCD}},
      {1.0 + std::ldexp(1.0, -25), {0x01, 0x00, 0x00, 0xC0}},
      {1.0 + std::ldexp(1.0, -26), {0x00, 0x00, 0x00, 0xC0}, false},  // truncated, not rounded
      {-(2.0 - std::ldexp(1.0, -25)), {0xFF, 0xFF, 0xFF, 0x41}},
      {std::ldexp(1.0, -31), {0x00, 0x00, 0x00, 0x82}},            // smallest: E = 1
      {std::ldexp(1.0, 31) - 1, {0xFF, 0xFF, 0xFF, 0xFD}, false},  // largest exponent E = 62
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ey36::EncodeStationFloat(c.value), c.bytes) << c.value;
    // -0.0 passes although its bytes are those of plus zero, because the two compare equal.
    if (c.exact) {
      EXPECT_EQ(ey36::DecodeStationFloat(c.bytes), c.value) << c.value;
    }
  }
}

TEST(StationFloat, DecodesZeroForExponentZeroAndSixtyThree) {
  const FloatCase cases[] = {
      {0.0, {0x00, 0x00, 0x00, 0x80}}, {0.0, {0x00, 0x00, 0x00, 0x00}},
      {0.0, {0xFF, 0xFF, 0xFF, 0x81}}, {0.0, {0xFF, 0xFF, 0xFF, 0x7F}},
      {0.0, {0x12, 0x34, 0x56, 0xFE}}, {0.0, {0x00, 0x00, 0x00, 0x7E}},
  };
  // The comparison leaves the sign of these zeros open. The check below demands a plus sign just
  // for the pattern that the encoder writes for zero.
  for (const auto& c : cases) EXPECT_EQ(std::fabs(ey36::DecodeStationFloat(c.bytes)), 0.0);
  EXPECT_FALSE(std::signbit(ey36::DecodeStationFloat(DataWordBytes{0, 0, 0, 0x80})));
}

// A magnitude below 2^-31 becomes zero, as does NaN. From 2^31 on, the result is the largest
// magnitude with the sign kept, so an overflow never wraps to a small number.
TEST(StationFloat, ValuesOutsideTheFormatAreZeroOrSaturate) {
  const DataWordBytes zero{0x00, 0x00, 0x00, 0x80};
  const DataWordBytes largest{0xFF, 0xFF, 0xFF, 0xFD};
  const DataWordBytes mostNegative{0xFF, 0xFF, 0xFF, 0x7D};
  EXPECT_EQ(ey36::EncodeStationFloat(std::ldexp(1.0, -32)), zero);
  EXPECT_EQ(ey36::EncodeStationFloat(-1e-300), zero);
  EXPECT_EQ(ey36::EncodeStationFloat(std::nan("")), zero);
  EXPECT_EQ(ey36::EncodeStationFloat(std::ldexp(1.0, 31)), largest);
  EXPECT_EQ(ey36::EncodeStationFloat(1e300), largest);
  EXPECT_EQ(ey36::EncodeStationFloat(INFINITY), largest);
  EXPECT_EQ(ey36::EncodeStationFloat(-INFINITY), mostNegative);
}

TEST(StationFloat, RoundTripKeeps25FractionBits) {
  // The fixed seed makes a failing value come up again in the next run.
  std::mt19937_64 rng(20261218);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  // With a mantissa from 1 to 2, the exponents -31 to 30 cover the range in which a value neither
  // drops to zero nor saturates.
  std::uniform_int_distribution<int> exponent(-31, 30);
  for (int i = 0; i < 20000; ++i) {
    const double v = (i % 2 ? -1 : 1) * std::ldexp(mantissa(rng), exponent(rng));
    const double back = ey36::DecodeStationFloat(ey36::EncodeStationFloat(v));
    // Truncation: the magnitude never grows and loses less than one unit of the 25th bit.
    ASSERT_LE(std::fabs(back), std::fabs(v)) << v;
    // The bound is relative. For v = 1.5 * 2^e one unit of the last bit is 2^(e-25) and the bound
    // 1.5 * 2^(e-25), so a loss below one unit always passes.
    ASSERT_LT(std::fabs(v) - std::fabs(back), std::ldexp(std::fabs(v), -25)) << v;
    ASSERT_EQ(std::signbit(back), std::signbit(v)) << v;
    // An exactly representable value comes back unchanged.
    ASSERT_EQ(ey36::DecodeStationFloat(ey36::EncodeStationFloat(back)), back) << v;
  }
}

// b0 is the lowest byte of the word and b3 the highest, independent of the machine's own byte
// order.
TEST(StationFloat, WordAndBytesAgree) {
  const DataWordBytes b{0x01, 0x02, 0x03, 0xC0};
  EXPECT_EQ(ey36::DataWordValue(b), 0xC0030201u);
  EXPECT_EQ(ey36::DataWordBytesOf(0xC0030201u), b);
}

// The limit itself is not inside the band: 0.009 passes unchanged while 0.0089 becomes 0. The
// triple band is narrower, so 0.005 survives there although the value band would swallow it.
TEST(WriteDeadBand, StrictlyInsideTheBandCountsAsZero) {
  using ey36::ApplyWriteDeadBand;
  EXPECT_EQ(ApplyWriteDeadBand(0.0089, ey36::kValueWriteDeadBand), 0.0);
  EXPECT_EQ(ApplyWriteDeadBand(-0.0089, ey36::kValueWriteDeadBand), 0.0);
  EXPECT_EQ(ApplyWriteDeadBand(0.009, ey36::kValueWriteDeadBand), 0.009);
  EXPECT_EQ(ApplyWriteDeadBand(-0.009, ey36::kValueWriteDeadBand), -0.009);
  EXPECT_EQ(ApplyWriteDeadBand(0.005, ey36::kTripleWriteDeadBand), 0.005);
  EXPECT_EQ(ApplyWriteDeadBand(0.0009, ey36::kTripleWriteDeadBand), 0.0);
  EXPECT_EQ(ApplyWriteDeadBand(-0.001, ey36::kTripleWriteDeadBand), -0.001);
}

}  // namespace
}  // namespace ey36_test
