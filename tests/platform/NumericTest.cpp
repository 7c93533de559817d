/*
 * Checks the `num::` helpers against tables of inputs and expected results. It covers truncating
 * and rounding doubles into 32- and 64-bit integers, half-to-even rounding, narrowing to float,
 * two truth tests on doubles, integer division that never traps, division through a precomputed
 * reciprocal, shifts whose counts are masked, and wrapping arithmetic. Each table test loops over
 * its cases under `SCOPED_TRACE`, so a failure reports the input that caused it. NaN, infinities
 * and values that do not fit the target type are all expected to give the most negative value of
 * that type.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/Numeric.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();
constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
// The largest double below 2^63, and the next one below -2^63.
constexpr double kBelow2p63 = 9223372036854774784.0;
// Doubles just below 2^63 are 1024 apart, and just below -2^63 they are 2048 apart. So these
// constants are 2^63 - 1024, which still fits in int64_t, and -2^63 - 2048, which does not.
constexpr double kBelowMinus2p63 = -9223372036854777856.0;

// In range, truncation goes toward zero. Out of range, even a positive overflow such as
// 2147483648.0 gives the type's minimum. -2147483648.99 truncates to -2^31 and fits 32 bits, but
// -2147483649.0 fits only 64 bits.
TEST(Numeric, TruncationGivesTheMostNegativeIntegerOutsideTheRange) {
  struct Case {
    double in;
    int32_t out32;
    int64_t out64;
  };
  const Case cases[] = {
      {kNaN, kI32Min, kI64Min},
      {kInf, kI32Min, kI64Min},
      {-kInf, kI32Min, kI64Min},
      {0.0, 0, 0},
      {-0.0, 0, 0},
      {kDenormMin, 0, 0},
      {-kDenormMin, 0, 0},
      {1.9, 1, 1},
      {-1.9, -1, -1},
      {0.5, 0, 0},
      {-2.5, -2, -2},
      {2147483647.0, kI32Max, 2147483647},
      {2147483647.99, kI32Max, 2147483647},
      {2147483648.0, kI32Min, 2147483648LL},
      {-2147483648.0, kI32Min, -2147483648LL},
      {-2147483648.99, kI32Min, -2147483648LL},
      {-2147483649.0, kI32Min, -2147483649LL},
      {kBelow2p63, kI32Min, 9223372036854774784LL},
      {9223372036854775808.0, kI32Min, kI64Min},
      {-9223372036854775808.0, kI32Min, kI64Min},
      {kBelowMinus2p63, kI32Min, kI64Min},
      {1e300, kI32Min, kI64Min},
  };
  for (const Case& c : cases) {
    // Prints the input with any failing expectation below, because the loop body alone would not
    // say which case failed.
    SCOPED_TRACE(c.in);
    EXPECT_EQ(num::TruncInt32(c.in), c.out32);
    EXPECT_EQ(num::TruncInt64(c.in), c.out64);
  }
}

// Ties go to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4. 0.49999999999999994 is 0.5 -
// 2^-54. Adding 0.5 to it gives exactly 1 - 2^-54, which rounds up to 1.0, so rounding by adding
// one half and flooring would give 1 instead of 0.
TEST(Numeric, RoundingIsHalfToEven) {
  struct Case {
    double in;
    double out;
  };
  const Case cases[] = {
      {0.5, 0.0},   {1.5, 2.0},   {2.5, 2.0},   {3.5, 4.0},
      {-0.5, -0.0}, {-1.5, -2.0}, {-2.5, -2.0}, {0.49999999999999994, 0.0},
      {-0.0, -0.0}, {kInf, kInf}, {-kInf, -kInf}, {kDenormMin, 0.0},
      {4503599627370497.0, 4503599627370497.0},  // 2^52 + 1: already whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const double r = num::RoundHalfEven(c.in);
    EXPECT_EQ(r, c.out);
    // `EXPECT_EQ` counts 0.0 and -0.0 as equal, so the sign is checked on its own; -0.5 must round
    // to -0.0.
    EXPECT_EQ(std::signbit(r), std::signbit(c.out));
  }
  // NaN never compares equal to itself, so it gets its own `isnan` check instead of a table row.
  EXPECT_TRUE(std::isnan(num::RoundHalfEven(kNaN)));
}

// The range test applies to the rounded value, not the input. 2147483647.5 rounds to 2^31 and
// overflows 32 bits, while -2147483647.5 ties to the even -2^31 and fits.
TEST(Numeric, RoundingIntoIntegers) {
  struct Case {
    double in;
    int32_t out32;
    int64_t out64;
  };
  const Case cases[] = {
      {kNaN, kI32Min, kI64Min},
      {kInf, kI32Min, kI64Min},
      {-kInf, kI32Min, kI64Min},
      {2.5, 2, 2},
      {-2.5, -2, -2},
      {-3.5, -4, -4},
      {0.5, 0, 0},
      {-0.5, 0, 0},
      {2147483647.4, kI32Max, 2147483647},
      {2147483647.5, kI32Min, 2147483648LL},     // rounds to 2^31: out of range
      {-2147483648.5, kI32Min, -2147483648LL},   // ties to the even -2^31: still in range
      {-2147483649.5, kI32Min, -2147483650LL},
      {-2147483648.4, kI32Min, -2147483648LL},   // rounds to -2^31: in range
      {-2147483647.5, -2147483648, -2147483648LL},
      {-2147483648.6, kI32Min, -2147483649LL},   // rounds below -2^31
      {kBelow2p63, kI32Min, 9223372036854774784LL},
      {9223372036854775808.0, kI32Min, kI64Min},
      {-9223372036854775808.0, kI32Min, kI64Min},  // -2^63 itself: in range
      {-9223372036854777856.0, kI32Min, kI64Min},  // the next double below
      {1e300, kI32Min, kI64Min},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(num::RoundInt32(c.in), c.out32);
    EXPECT_EQ(num::RoundInt64(c.in), c.out64);
  }
  // Around every half and whole number in a band, and around the ends of the 32-bit range: the
  // rounding agrees with rounding the real first and truncating after.
  for (double base : {0.0, 1000.0, -1000.0, 2147483500.0, -2147483500.0, 4503599627370400.0}) {
    // Quarter steps over ±400 around each base hit every half and whole number. Every third value
    // is nudged up by 1e-9 to test just past a tie. At the last base, doubles are 0.5 apart below
    // 2^52 and 1 apart above it, so the quarters and the nudge are lost when added.
    for (int k = -1600; k <= 1600; ++k) {
      const double v = base + k * 0.25 + (k % 3 == 0 ? 1e-9 : 0.0);
      SCOPED_TRACE(v);
      // Stating the result as "round the double, then truncate" also requires the out-of-range
      // results of the two paths to match.
      EXPECT_EQ(num::RoundInt32(v), num::TruncInt32(num::RoundHalfEven(v)));
      EXPECT_EQ(num::RoundInt64(v), num::TruncInt64(num::RoundHalfEven(v)));
    }
  }
}

// Narrowing rounds to the nearest float with ties to even, overflows to a signed infinity, keeps
// float subnormals, and keeps the sign of zero. A double below half the smallest float subnormal
// becomes zero with its sign preserved.
TEST(Numeric, NarrowingToFloatRoundsAndOverflowsToInfinity) {
  struct Case {
    double in;
    float out;
  };
  const Case cases[] = {
      {1e39, std::numeric_limits<float>::infinity()},
      {-1e39, -std::numeric_limits<float>::infinity()},
      {3.4028235e38, FLT_MAX},  // within half an ulp of the largest float
      {3.4028236e38, std::numeric_limits<float>::infinity()},
      {0.1, 0.1f},
      {1e-40, 1e-40f},  // a float denormal survives (no flush to zero)
      {1e-45, std::numeric_limits<float>::denorm_min()},
      {1e-46, 0.0f},
      {kDenormMin, 0.0f},
      {-kDenormMin, -0.0f},
      {-0.0, -0.0f},
      {16777217.0, 16777216.0f},  // 2^24 + 1: tie to even
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const float f = num::ToFloat(c.in);
    EXPECT_EQ(f, c.out);
    // 0.0f and -0.0f compare equal, so the sign bit is checked separately, as in the rounding
    // test.
    EXPECT_EQ(std::signbit(f), std::signbit(c.out));
  }
  // Checks that the result is nonzero, not only equal to the 1e-40f literal from the table.
  EXPECT_NE(num::ToFloat(1e-40), 0.0f);
  EXPECT_TRUE(std::isnan(num::ToFloat(kNaN)));
}

// The rows show the loose test as `x >= 0.5` and the strict test as `x > 0.5`. NaN is false for
// both, and +inf is true for both.
TEST(Numeric, FlagTests) {
  struct Case {
    double in;
    bool loose;
    bool strict;
  };
  const Case cases[] = {
      {0.5, true, false},   {0.49999999999999994, false, false}, {0.5000000000000001, true, true},
      {kNaN, false, false}, {kInf, true, true},                  {-kInf, false, false},
      {-1.0, false, false}, {0.0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(num::IsTrue(c.in), c.loose);
    EXPECT_EQ(num::IsTrueStrict(c.in), c.strict);
  }
}

// The quotient truncates toward zero, and the remainder takes the dividend's sign. A zero divisor
// gives 0 for both. The minimum divided by -1 wraps back to the minimum with remainder 0. For the
// 64-bit minimum divided by 3, -9223372036854775808 / 3 truncates to -3074457345618258602, leaving
// -9223372036854775808 + 9223372036854775806 = -2.
TEST(Numeric, IntegerDivisionTruncatesAndNeverTraps) {
  struct Case32 {
    int32_t a, b, div, mod;
  };
  const Case32 cases32[] = {
      {kI32Min, -1, kI32Min, 0}, {kI32Max, -1, -kI32Max, 0}, {kI32Min, 1, kI32Min, 0},
      {7, -2, -3, 1},            {-7, 2, -3, -1},            {-7, -2, 3, -1},
      {5, 0, 0, 0},              {kI32Min, 0, 0, 0},         {kI32Min, kI32Min, 1, 0},
  };
  for (const Case32& c : cases32) {
    SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
    EXPECT_EQ(num::DivInt32(c.a, c.b), c.div);
    EXPECT_EQ(num::ModInt32(c.a, c.b), c.mod);
  }
  struct Case64 {
    int64_t a, b, div, mod;
  };
  const Case64 cases64[] = {
      {kI64Min, -1, kI64Min, 0}, {kI64Max, -1, -kI64Max, 0}, {7, -2, -3, 1},
      {-7, 2, -3, -1},           {5, 0, 0, 0},               {kI64Min, 0, 0, 0},
      {kI64Min, 3, -3074457345618258602LL, -2},
  };
  for (const Case64& c : cases64) {
    SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
    EXPECT_EQ(num::DivInt64(c.a, c.b), c.div);
    EXPECT_EQ(num::ModInt64(c.a, c.b), c.mod);
  }
}

// One 64-bit reciprocal is computed per divisor and reused for every dividend. The divisors run
// from 1 up to 2^32 - 1. The remainder is checked for every divisor, but the quotient only from 2
// upward.
TEST(Numeric, RemainderAndQuotientThroughTheReciprocalAreExact) {
  const uint32_t divisors[] = {1, 2, 3, 7, 10, 641, 65535, 65536, 2147483647u, 2147483648u, 3000000019u, 4294967295u};
  // A fixed seed makes the xorshift sequence, and therefore the sampled dividends, the same on
  // every run.
  uint64_t seed = 88172645463325252ull;
  for (const uint32_t d : divisors) {
    const uint64_t reciprocal = num::ModReciprocal(d);
    // These are edge dividends around d, around 2d and at the top of the range. For large d, 2 * d
    // wraps modulo 2^32, which is still a valid uint32_t dividend.
    std::vector<uint32_t> values = {0, 1, d - 1, d, d + 1, 2 * d - 1, 2 * d, 4294967295u, 4294967294u, 2147483648u};
    for (int k = 0; k < 20000; ++k) {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      // Every third sample keeps only the top 24 bits of the state, so small dividends appear as
      // well as full 32-bit ones.
      values.push_back(static_cast<uint32_t>(seed >> (k % 3 == 0 ? 40 : 32)));
    }
    for (const uint32_t a : values) {
      // `ASSERT_EQ` ends the test at the first mismatch, so a bad divisor reports once rather than
      // thousands of times.
      ASSERT_EQ(num::ModByReciprocal(a, reciprocal, d), a % d) << a << " mod " << d;
      if (d >= 2) {
        ASSERT_EQ(num::DivByReciprocal(a, reciprocal), a / d) << a << " div " << d;
      }
    }
  }
}

// Only the low five bits of the count are used, including for negative and 64-bit counts; `kI64Min
// & 31` is 0. Left shifts drop the high bits, and right shifts copy the sign bit, so -8 >> 1 is
// -4.
TEST(Numeric, ThirtyTwoBitShiftsTakeTheCountModulo32) {
  struct Case {
    int32_t v;
    int64_t count;
    int32_t left, right;
  };
  const Case cases[] = {
      {1, 0, 1, 1},
      {1, 31, kI32Min, 0},
      {1, 32, 1, 1},
      {1, 33, 2, 0},
      {1, 63, kI32Min, 0},
      {1, 64, 1, 1},
      {1, 255, kI32Min, 0},
      {1, 256, 1, 1},
      {1, -1, kI32Min, 0},  // -1 & 31 = 31
      {kI32Min, 31, 0, -1},
      {kI32Min, 32, kI32Min, kI32Min},
      {-8, 1, -16, -4},
      {-1, 255, kI32Min, -1},
      {0x40000000, 30, 0, 1},
      {-1, kI64Min, -1, -1},  // count 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v << " by " << c.count);
    EXPECT_EQ(num::ShiftLeft32(c.v, c.count), c.left);
    EXPECT_EQ(num::ShiftRight32(c.v, c.count), c.right);
  }
}

// The count is masked to eight bits, not six. So counts from 64 to 255 clear a left shift, and
// they give 0 or -1 for a right shift depending on the sign.
TEST(Numeric, SixtyFourBitShiftsUseTheLowEightBitsOfTheCount) {
  struct Case {
    int64_t v;
    int64_t count;
    int64_t left, right;
  };
  const Case cases[] = {
      {1, 0, 1, 1},
      {1, 31, 0x80000000LL, 0},
      {1, 32, 0x100000000LL, 0},
      {1, 63, kI64Min, 0},
      {1, 64, 0, 0},
      {-1, 64, 0, -1},
      {kI64Min, 63, 0, -1},
      {kI64Min, 64, 0, -1},
      {kI64Max, 64, 0, 0},
      {1, 255, 0, 0},
      {-5, 255, 0, -1},
      {1, 256, 1, 1},  // low 8 bits: 0
      {-8, 256, -8, -8},
      {1, 257, 2, 0},
      {1, -1, 0, 0},  // low 8 bits: 255
      {-5, -1, 0, -1},
      {1, -193, kI64Min, 0},  // low 8 bits: 63
      {-8, 1, -16, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v << " by " << c.count);
    EXPECT_EQ(num::ShiftLeft64(c.v, c.count), c.left);
    EXPECT_EQ(num::ShiftRight64(c.v, c.count), c.right);
  }
}

// Overflow wraps in two's complement. 65536 * 65536 is 2^32, which wraps to 0, and negating or
// negative-multiplying the minimum gives the minimum back.
TEST(Numeric, WrappingArithmetic) {
  EXPECT_EQ(num::WrapAdd32(kI32Max, 1), kI32Min);
  EXPECT_EQ(num::WrapSub32(kI32Min, 1), kI32Max);
  EXPECT_EQ(num::WrapMul32(65536, 65536), 0);
  EXPECT_EQ(num::WrapMul32(kI32Min, -1), kI32Min);
  EXPECT_EQ(num::WrapMul32(-3, 7), -21);
  EXPECT_EQ(num::WrapNeg32(kI32Min), kI32Min);
  EXPECT_EQ(num::WrapNeg32(5), -5);
  EXPECT_EQ(num::WrapAdd64(kI64Max, 1), kI64Min);
  EXPECT_EQ(num::WrapSub64(kI64Min, 1), kI64Max);
  EXPECT_EQ(num::WrapMul64(int64_t{1} << 32, int64_t{1} << 32), 0);
  EXPECT_EQ(num::WrapMul64(kI64Min, -1), kI64Min);
  EXPECT_EQ(num::WrapNeg64(kI64Min), kI64Min);
  EXPECT_EQ(num::WrapNeg64(-9), 9);
}

}  // namespace
