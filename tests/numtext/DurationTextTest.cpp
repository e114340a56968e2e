/*
 * Drives two text parsers through tables of strings: one turns durations into nanoseconds, the
 * other reads positive decimal counts. Both return a bool and write the result through a
 * reference. The variable is seeded before each call, so a written result can be told from an
 * untouched one and a refusal is held to leaving the caller's value alone.
 */
#include "numtext/DurationText.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ktv {
namespace {

// One second in nanoseconds. It divides exactly by the 2, 4 and 1000 used below, so the expected
// values carry no rounding.
constexpr int64_t kS = 1'000'000'000;

// Parts are summed: 1d2h3m4s5ms is 26 hours, then 1563 minutes, then 93784 seconds, then 93784005
// ms. A bare number counts as seconds. 106751d is the largest whole number of days that fits
// int64_t, and the INT64_MAX row needs more digits than a double holds.
TEST(ParseDurationText, AcceptsNumbersWithUnitsInFallingOrderExactly) {
  const struct {
    const char* text;
    int64_t ns;
  } cases[] = {
      {"90s", 90 * kS},
      {"90", 90 * kS},
      {"30min", 1800 * kS},
      {"8h", 8 * 3600 * kS},
      {"2d", 2 * 86400 * kS},
      {"250ms", kS / 4},
      {"1.5h", 5400 * kS},
      {"0.5s", kS / 2},
      {"007s", 7 * kS},
      {"0.000000001s", 1},
      {"0.000001ms", 1},
      {"1.000000000000000000000000000s", kS},
      {"106751d", int64_t{106751} * 86400 * kS},
      {"9223372036.854775807s", INT64_MAX},
      // "m" is minutes, as sleep and timeout read it.
      {"2m", 120 * kS},
      {"1h30m", 5400 * kS},
      {"1h30min", 5400 * kS},
      {"1d2h3m4s5ms", (((26 * 60 + 3) * 60 + 4) * 1000 + 5) * (kS / 1000)},
      {"1m0.5s", 60 * kS + kS / 2},
      {"1.5h30m", 2 * 3600 * kS},
      {"0h1s", kS},
      // A number may start or end with its point, as sleep reads ".5s" and "5.s".
      {".5s", kS / 2},
      {"5.s", 5 * kS},
      {"5.", 5 * kS},
      {"1h30.m", 5400 * kS},
      {".5", kS / 2},
      {".25h", 900 * kS},
      {".000000001s", 1},
      {"1m.5s", 60 * kS + kS / 2},
      {"1h.5m", 3630 * kS},
  };
  for (const auto& c : cases) {
    int64_t ns = -1;
    EXPECT_TRUE(ParseDurationText(c.text, ns)) << c.text;
    EXPECT_EQ(ns, c.ns) << c.text;
  }
}

// A zero total is refused although a zero part passes above, as in 0h1s. Units must fall strictly,
// so 1m1min fails for repeating minutes, and a number without a unit cannot follow another part.
// Nonzero digits below a nanosecond are refused, not rounded.
TEST(ParseDurationText, RefusesAnythingElseAndLeavesTheValue) {
  for (const char* text : {"",
                           "s",
                           "0",
                           "0s",
                           "0.0h",
                           "-1s",
                           "+1s",
                           " 1s",
                           "1s ",
                           "1 s",
                           "1S",
                           "1sec",
                           "1mn",
                           "1hh",
                           "30m1h",
                           "1m1min",
                           "1s1s",
                           "1h30",
                           "h1",
                           "1h 30m",
                           "0h0m",
                           ".",
                           ".s",
                           "..5s",
                           ".5.s",
                           "-.5s",
                           ". 5s",
                           ".0s",
                           ".0000000001s",
                           "1h.m",
                           "0.",
                           "0.s",
                           "5..s",
                           "1..5s",
                           "1.2.3s",
                           "1e3s",
                           "0.0000000001s",
                           "0.0000001ms",
                           "9223372036.854775808s",
                           "106752d",
                           "99999999999999999999999s",
                           "1,5s",
                           "１s",
                           "inf"}) {
    int64_t ns = 42;
    EXPECT_FALSE(ParseDurationText(text, ns)) << text;
    EXPECT_EQ(ns, 42) << text;
  }
}

// 18446744073709551616 is 2^64, which would wrap to 0 in 64 bits. Leading zeros are accepted and
// do not change the value.
TEST(ParseCountText, DigitsFromOneToTheLargestSignedCount) {
  const struct {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"1", true, 1},
      {"0001000000", true, 1'000'000},
      {"9223372036854775807", true, INT64_MAX},
      {"9223372036854775808", false, 0},
      {"18446744073709551616", false, 0},
      {"0", false, 0},
      {"", false, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {"1e6", false, 0},
      {"1.0", false, 0},
      {" 1", false, 0},
  };
  for (const auto& c : cases) {
    int64_t value = 42;
    EXPECT_EQ(ParseCountText(c.text, value), c.ok) << c.text;
    // Refused rows compare against the seed 42, so their value of 0 is a filler.
    EXPECT_EQ(value, c.ok ? c.value : 42) << c.text;
  }
}

}  // namespace
}  // namespace ktv
