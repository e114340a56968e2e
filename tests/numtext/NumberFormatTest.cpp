/*
 * Checks the text made from integers, times and doubles. The time formatters share one scheme: a
 * duration in nanoseconds picks nS, uS, mS or S, and the number is printed in that unit without
 * trailing zeros. A total prints the duration itself, while a cursor time prints another value in
 * the unit its recording's duration picks.
 */
#include "numtext/NumberFormat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace ktv {
namespace {

// One call and its expected text. unit is the power of 1000 to divide by, so 1500 with unit 1
// gives 1.5.
struct ScaledCase {
  int64_t value;
  uint32_t unit;
  const char* expected;  // nullptr: fails
};

// The smallest int64_t has no positive counterpart, so its digits cannot come from simply negating
// the value. Units 4 and 4294967295 lie past the last accepted one, 3.
TEST(FormatScaledInteger, PlacesThePointAndDropsTrailingZeros) {
  const ScaledCase cases[] = {
      {200000000, 2, "200"},
      {20000, 1, "20"},
      {5, 1, "0.005"},
      {1500, 1, "1.5"},
      {123456789, 3, "0.123456789"},
      {1000000, 2, "1"},
      {100, 0, "100"},
      {0, 1, "0"},
      {0, 0, "0"},
      {-2500, 1, "-2.5"},
      {-5, 3, "-0.000000005"},
      {1000000000, 3, "1"},
      {1000000000000000, 3, "1000000"},
      {std::numeric_limits<int64_t>::min(), 3, "-9223372036.854775808"},
      {10, 4, nullptr},
      {10, 4294967295u, nullptr},
  };
  for (const auto& c : cases) {
    std::string text = "old";
    const bool ok = FormatScaledInteger(c.value, text, c.unit);
    EXPECT_EQ(ok, c.expected != nullptr) << c.value << " unit " << c.unit;
    if (c.expected) {
      EXPECT_EQ(text, c.expected) << c.value << " unit " << c.unit;
    }
  }
}

// One sample lasts 20,000 ns times the divider. 49999 samples at divider 1 make 999,980,000 ns and
// stay in mS; one more reaches 1,000,000,000 ns and switches to S. A negative divider gives an
// empty string.
TEST(FormatTotalTime, ChoosesTheUnitFromTheDuration) {
  struct Case {
    int32_t divider;
    uint32_t count;
    const char* expected;
  };
  const Case cases[] = {
      {1, 10000, "200 mS"},
      {1, 1, "20 uS"},
      {1, 123, "2.46 mS"},
      {1, 49999, "999.98 mS"},
      {1, 50000, "1 S"},
      {5, 3, "300 uS"},
      {50000, 1000000, "1000000 S"},
      {1, 0, "0 nS"},
      {-1, 10000, ""},
      {-2, 1, ""},
      {50000, 4294967295u, "4294967295 S"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatTotalTime(c.divider, c.count), c.expected) << c.divider << " x " << c.count;
  }
}

// A recording's whole duration on any clock, a file's own rate rounded to the nanosecond as
// its times are, and counts whose nanoseconds pass 2^63.
TEST(FormatLongTotalTime, GivesEveryClocksDurationInWholeNanoseconds) {
  // A clock is {clockDivider, rateHz}, and each row leaves one of them 0. With a rate, the
  // duration is count * 10^9 / rateHz, rounded half up. 2^63 samples at divider 1 come to about
  // 1.8 * 10^23 ns, more than 64 bits hold.
  const struct {
    SampleClock clock;
    uint64_t count;
    const char* expected;
  } cases[] = {
      {{1, 0}, 10000, "200 mS"},
      {{5, 0}, 3, "300 uS"},
      {{1, 0}, 1'000'001, "20.00002 S"},
      {{1, 0}, 0, "0 nS"},
      {{50000, 0}, uint64_t{1} << 40, "1099511627776 S"},
      {{1, 0}, uint64_t{1} << 63, "184467440737095.51616 S"},
      {{0, 44100}, 441, "10 mS"},
      {{0, 44100}, 1000, "22.675737 mS"},  // 22675736.96 ns
      {{0, 44100}, 44100 * 3600, "3600 S"},
      {{0, 44100}, 1, "22.676 uS"},
      {{0, 3}, 1, "333.333333 mS"},
      {{0, 3}, 2, "666.666667 mS"},  // a half and more rounds up
      {{0, 400}, 3, "7.5 mS"},
      {{0, 2'000'000'000}, 1, "1 nS"},  // half a nanosecond, a half up
      {{0, 44100}, 0, "0 nS"},
      {{0, 1}, uint64_t{1} << 62, "4611686018427387904 S"},
      {{-1, 0}, 10000, ""},
      {{-2, 0}, 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatLongTotalTime(c.clock, c.count), c.expected)
        << c.clock.clockDivider << "/" << c.clock.rateHz << " x " << c.count;
  }
}

// Arguments are divider, count and the time in ns. 10000 samples at divider 1 last 200 ms, so
// 20,000 ns reads 0.02 mS; with 49 samples, 980 us in total, the same time reads 20 uS.
TEST(FormatCursorTime, UsesTheUnitOfTheWholeRecording) {
  EXPECT_EQ(FormatCursorTime(1, 10000, 20000), "0.02 mS");
  EXPECT_EQ(FormatCursorTime(1, 10000, 0), "0 mS");
  EXPECT_EQ(FormatCursorTime(1, 10000, 199980000), "199.98 mS");
  EXPECT_EQ(FormatCursorTime(1, 49, 20000), "20 uS");
  EXPECT_EQ(FormatCursorTime(100, 1000, 1000000000), "1 S");
  EXPECT_EQ(FormatCursorTime(100, 1000, 20000), "0.00002 S");
}

// The duration comes first, the time to print second. The unit changes at exactly 1000 ns, so 5
// reads 5 nS beside 999 and 0.005 uS beside 1000.
TEST(FormatTimeInUnitOf, TakesTheUnitOfADurationOfAnyLength) {
  // An hour at 50 kHz: 180,000,000 samples, beyond what the window's count once held.
  EXPECT_EQ(FormatTimeInUnitOf(3'600'000'000'000, 20000), "0.00002 S");
  EXPECT_EQ(FormatTimeInUnitOf(3'600'000'000'000, -1'500'000'000), "-1.5 S");
  EXPECT_EQ(FormatTimeInUnitOf(200'000'000, -20000), "-0.02 mS");
  EXPECT_EQ(FormatTimeInUnitOf(999, 5), "5 nS");
  EXPECT_EQ(FormatTimeInUnitOf(1000, 5), "0.005 uS");
}

// On a file's own rate the unit follows the duration that rate gives the recording, and
// a divider's recording of any length reads as it always has.
TEST(FormatCursorTime, FollowsTheClockOfARecordingOfAnyLength) {
  // Cutting the count 2^32 + 5 down to 32 bits would leave 5 samples, or 100 us, and the text
  // would be 20 uS. A clock with neither divider nor rate must not lead to a division by zero; it
  // reads in nS.
  const struct {
    SampleClock clock;
    uint64_t count;
    int64_t timeNs;
    const char* expected;
  } cases[] = {
      {{1, 0}, 10000, 20000, "0.02 mS"},
      {{1, 0}, (uint64_t{1} << 32) + 5, 20000, "0.00002 S"},
      {{50000, 0}, 4'320'000'000, 4'319'999'999'000'000'000, "4319999999 S"},
      {{0, 44100}, 44100, 22676, "0.000022676 S"},  // a second
      {{0, 44100}, 44099, 22676, "0.022676 mS"},    // 999.98 ms
      {{0, 3}, 2, 333333333, "333.333333 mS"},
      {{0, 3}, 3, 666666667, "0.666666667 S"},
      {{0, 1'000'000'000}, 999, 5, "5 nS"},
      {{0, 0}, 1000, 0, "0 nS"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatCursorTime(c.clock, c.count, c.timeNs), c.expected)
        << c.clock.clockDivider << "/" << c.clock.rateHz << " x " << c.count;
  }
  EXPECT_EQ(SampleClockDurationNs(SampleClock{0, 44100}, 44100 * 3600), 3'600'000'000'000);
  // 2^40 samples of one second each pass the int64_t range in nanoseconds, so the duration stops
  // at INT64_MAX instead of wrapping.
  EXPECT_EQ(SampleClockDurationNs(SampleClock{50000, 0}, uint64_t{1} << 40), INT64_MAX);
}

TEST(FormatInt, WritesPlainDecimal) {
  EXPECT_EQ(FormatInt(0), "0");
  EXPECT_EQ(FormatInt(-42), "-42");
  EXPECT_EQ(FormatInt(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(FormatInt(std::numeric_limits<int64_t>::max()), "9223372036854775807");
}

// snprintf on the running platform is the reference, so ties such as 0.125 to two places and the
// spelling of infinity and NaN follow it. The sign survives rounding to zero: -0.000004 with 5
// decimals is -0.00000.
TEST(FormatFixed, MatchesPrintfForEveryKindOfDouble) {
  const double values[] = {0.0,
                           -0.0,
                           1.5,
                           -1.5,
                           0.015625,
                           0.000005,
                           -0.000004,
                           0.125,
                           2.5,
                           1e15,
                           1e22,
                           DBL_MAX,
                           -DBL_MAX,
                           DBL_MIN,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN()};
  for (int decimals : {0, 1, 2, 5, 9, 20}) {
    for (double v : values) {
      char expected[512];
      std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
      EXPECT_EQ(FormatFixed(v, decimals), expected) << v << " with " << decimals;
    }
  }
  char expected[512];
  // A negative precision given through * counts as omitted, so printf falls back to 6 decimals and
  // the text is 3.250000.
  std::snprintf(expected, sizeof expected, "%.*f", -1, 3.25);
  EXPECT_EQ(FormatFixed(3.25, -1), expected);
}

}  // namespace
}  // namespace ktv
