// The time of a position as the measurements read it: the sample clock's time, and a
// distance back (B before A) the same time negative.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "view/measure/MeasureText.h"

namespace ktv {
namespace {

TEST(MeasureTextTest, PositionTimesAreTheClocksTimesMirroredBeforeZero) {
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  const struct {
    SampleClock clock;
    int64_t position;
    int64_t ns;
  } cases[] = {
      {{1, 0}, 50, 1'000'000},
      {{1, 0}, -50, -1'000'000},
      {{50000, 0}, -3, -3'000'000'000},
      {{1, 0}, (int64_t{1} << 32) + 5, 85'899'346'020'000},
      {{0, 44100}, 1, 22676},  // 22675.7
      {{0, 44100}, -1, -22676},
      {{0, 2'000'000'000}, 1, 1},  // a half: away from 0 either way
      {{0, 2'000'000'000}, -1, -1},
      {{0, 2'000'000'000}, -3, -2},
      {{0, 3}, -2, -666'666'667},
      {{-1, 0}, 5, 0},  // an edge clock has no time
      {{-2, 0}, -5, 0},
      {{0, 0}, 7, 0},                     // nor has a clock without a rate
      {{0, 1}, int64_t{1} << 40, kMost},  // held, not wrapped
      {{0, 1}, -(int64_t{1} << 40), -kMost},
      {{50000, 0}, std::numeric_limits<int64_t>::min(), -kMost},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PositionTimeNs(c.clock, c.position), c.ns)
        << c.clock.clockDivider << "/" << c.clock.rateHz << " at " << c.position;
  }
}

}  // namespace
}  // namespace ktv
