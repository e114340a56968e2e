/*
 * Checks the text of ProgressLine for fixed inputs: the elapsed time, sample count, rate and file
 * size, and the time left when a sample count or an end time makes it known.
 */
#include "cli/RecordProgress.h"

#include <gtest/gtest.h>

namespace ktv {
namespace {

// One second in nanoseconds, the unit of elapsed and end.
constexpr int64_t kS = 1'000'000'000;

TEST(ProgressLine, ElapsedSamplesRateSizeAndTimeLeftWhenKnown) {
  const struct {
    int64_t elapsed;
    uint64_t samples, bytes;
    // A goal as a sample count or as an end time; 0 means not given. With 3,250,000 of 5,000,000
    // samples after 65 s the rate is 50,000/s, and the 1,750,000 still to come take 35 s. With no
    // samples yet there is no rate to go by, so no time left is shown even though a count was
    // requested.
    int64_t requested, end;
    const char* line;
  } cases[] = {
      {65 * kS, 3'250'000, 13'000'234, 0, 0, "0:01:05  3250000 samples  50000/s  12.4 MiB"},
      {65 * kS, 3'250'000, 13'000'234, 5'000'000, 0,
       "0:01:05  3250000 samples  50000/s  12.4 MiB  0:00:35 left"},
      {2 * 3600 * kS, 7200, 800, 0, 3 * 3600 * kS,
       "2:00:00  7200 samples  1/s  800 B  1:00:00 left"},
      {0, 0, 256, 100, 0, "0:00:00  0 samples  0/s  256 B"},
      {kS / 2, 0, 2048, 100, 0, "0:00:00  0 samples  0/s  2.0 KiB"},
      // Up to 100,000 hours the time left is shown; past that, or for no end in sight
      // (a count near 2^63), it is left out.
      {kS, 50'000, 0, 50'000 + 360'000'000LL * 50'000, 0,
       "0:00:01  50000 samples  50000/s  0 B  100000:00:00 left"},
      {kS, 50'000, 0, 50'001 + 360'000'000LL * 50'000, 0, "0:00:01  50000 samples  50000/s  0 B"},
      {65 * kS, 3'250'000, 0, INT64_MAX, 0, "0:01:05  3250000 samples  50000/s  0 B"},
      {1, 1, 0, INT64_MAX, 0, "0:00:00  1 samples  1000000000/s  0 B"},
      {kS / 5, 1, 0, 100'000LL * 86'400 * 50'000, 0, "0:00:00  1 samples  5/s  0 B"},
      {kS, 1, 0, 0, INT64_MAX, "0:00:01  1 samples  1/s  0 B"},
      {kS, 1, 0, 0, 360'000'000 * kS + kS, "0:00:01  1 samples  1/s  0 B  100000:00:00 left"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressLine(c.elapsed, c.samples, c.bytes, c.requested, c.end), c.line)
        << c.requested << " " << c.end;
  }
}

}  // namespace
}  // namespace ktv
