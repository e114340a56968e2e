/*
 * Checks AppendFixed5 against snprintf with "%.5f", comparing the text character by character.
 * Fixed5 and Printf5 wrap the two formatters so that each test only has to supply doubles. The
 * inputs go from hand-picked edge values through a dense sweep around small binary fractions to a
 * million seeded random values. Failures print the value in hexfloat, which identifies the exact
 * double where a decimal rendering might not.
 */
#include "numtext/FixedFormat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace ktv {
namespace {

// The string is built from the buffer start and AppendFixed5's return value, so nothing here
// relies on a terminating NUL.
std::string Fixed5(double v) {
  char buffer[kFixed5MaxLength + 8];
  return std::string(buffer, AppendFixed5(buffer, v));
}

std::string Printf5(double v) {
  char buffer[kFixed5MaxLength + 8];
  // snprintf returns the length without the NUL but still writes one, which is why the buffer
  // needs spare bytes. The longest finite text is -DBL_MAX: a sign, 309 digits, the point and 5
  // decimals, 316 characters in all.
  const int n = std::snprintf(buffer, sizeof buffer, "%.5f", v);
  return std::string(buffer, static_cast<std::size_t>(n));
}

TEST(AppendFixed5, MatchesPrintfOnEdgeValues) {
  // Decimal 0.000005 has no exact double, so the right rounding depends on which side of the
  // halfway point the stored value lies. The two nextafter neighbours in the table check that the
  // decision is made on the exact bits.
  const double tie = 0.5e-5;
  const double values[] = {0.0,
                           -0.0,
                           0.015625,
                           0.000005,
                           -0.000004,
                           0.000015,
                           0.0000025,
                           0.00000762939453125,  // 2^-17: an exact tie below the last place
                           0.00002288818359375,  // 3 * 2^-17
                           tie,
                           std::nextafter(tie, 0.0),
                           std::nextafter(tie, 1.0),
                           -tie,
                           0.999995,
                           std::nextafter(0.999995, 2.0),
                           9.999995,
                           -9.999995,
                           19.999999,
                           0.5,
                           1.0,
                           1e15,
                           1e15 + 0.5,
                           1e22,
                           -1e22,
                           4503599627370495.5,
                           9007199254740993.0,
                           9.2233720368547e18,
                           9223372036854775808.0,  // 2^63: the first value of the fallback
                           std::nextafter(9223372036854775808.0, 0.0),
                           DBL_MAX,
                           -DBL_MAX,
                           DBL_MIN,
                           -DBL_MIN,
                           std::numeric_limits<double>::denorm_min(),
                           DBL_MIN / 3,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN()};
  for (double v : values) {
    // Comparing text rather than numbers also covers the sign of zero: -0.0 and -0.000004 both
    // print as -0.00000.
    EXPECT_EQ(Fixed5(v), Printf5(v)) << std::hexfloat << v;
  }
}

// Exact ties k/2^17 and their neighbours cover every rounding decision in the last place.
TEST(AppendFixed5, MatchesPrintfOnExactTiesAndTheirNeighbours) {
  for (int k = -4000; k <= 4000; ++k) {
    // The added multiple of 3 varies the integer part between -18 and 18, since k % 7 takes the
    // sign of k. For k = 2048 the sum is 2^-6 + 12 = 12.015625, exactly halfway between 12.01562
    // and 12.01563.
    const double v = std::ldexp(static_cast<double>(k), -17) + 3.0 * (k % 7);
    for (double w : {v, std::nextafter(v, -INFINITY), std::nextafter(v, INFINITY)}) {
      ASSERT_EQ(Fixed5(w), Printf5(w)) << std::hexfloat << w;
    }
  }
}

TEST(AppendFixed5, MatchesPrintfOnAMillionSeededRandomValues) {
  // The fixed seed makes a failure repeatable with the same standard library. All distributions
  // draw from this one engine, so adding or removing a draw changes every later value.
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> volts(-20.0, 20.0);
  std::uniform_int_distribution<uint64_t> anyBits;
  std::uniform_int_distribution<int64_t> integers(-2000000, 2000000);
  std::uniform_int_distribution<int> offsets(-3, 3);
  std::uniform_real_distribution<double> exponents(-30.0, 30.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 1000000; ++i) {
    double v = 0;
    switch (i % 4) {
      case 0:
        v = volts(random);
        break;
      case 1:
        v = std::bit_cast<double>(anyBits(random));  // every exponent, subnormal, inf and nan
        break;
      case 2:
        // Puts values on or within 3e-12 of a five-decimal number, such as 1.23456, where the
        // digits must neither slip down nor gain a unit.
        v = static_cast<double>(integers(random)) / 100000.0 + offsets(random) * 1e-12;
        break;
      default:
        // Spreads magnitudes up to 1e30, well past 2^63 (about 9.2e18).
        v = unit(random) * std::pow(10.0, exponents(random));
        break;
    }
    ASSERT_EQ(Fixed5(v), Printf5(v)) << std::hexfloat << v << " at " << i;
  }
}

}  // namespace
}  // namespace ktv
