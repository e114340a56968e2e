#include "cli/RecordProgress.h"

#include <gtest/gtest.h>

namespace ktv {
namespace {

// One second in nanoseconds, the unit of elapsed and end.
constexpr int64_t kS = 1'000'000'000;

TEST(ProgressLine, ElapsedSamplesRateSizeAndTimeLeftWhenKnown) {
  const struct {
    int64_t elapsed, recording;
    uint64_t samples, bytes;
    int64_t requested, period, duration;
    const char* line;
  } cases[] = {
      {65 * kS, 65 * kS, 3'250'000, 13'000'234, 0, 0, 0,
       "0:01:05  3250000 samples  50000/s  12.4 MiB"},
      // Measured from the rate where the instrument's own is not known (pace=max).
      {65 * kS, 65 * kS, 3'250'000, 13'000'234, 5'000'000, 0, 0,
       "0:01:05  3250000 samples  50000/s  12.4 MiB  0:00:35 left"},
      // The instrument's period: an hour at 50 kHz after 2 s, however slow the first seconds
      // were (the rate says 8 h are left).
      {2 * kS, 2 * kS, 12'500, 0, 180'000'000, 20'000, 0,
       "0:00:02  12500 samples  6250/s  0 B  0:59:59 left"},
      // The rate and an edge clock's duration count from the trigger, not from the start.
      {10 * kS, 5 * kS, 250'000, 0, 0, 0, 0, "0:00:10  250000 samples  50000/s  0 B"},
      {2 * 3600 * kS + 5 * kS, 2 * 3600 * kS, 7200, 800, 0, 0, 3 * 3600 * kS,
       "2:00:05  7200 samples  1/s  800 B  1:00:00 left"},
      {0, 0, 0, 256, 100, 0, 0, "0:00:00  0 samples  0/s  256 B"},
      {kS / 2, kS / 2, 0, 2048, 100, 0, 0, "0:00:00  0 samples  0/s  2.0 KiB"},
      {kS, kS, 100, 0, 100, 20'000, 0, "0:00:01  100 samples  100/s  0 B  0:00:00 left"},
      // Up to 100,000 hours the time left is shown; past that, or for no end in sight
      // (a count near 2^63), it is left out.
      {kS, kS, 50'000, 0, 50'000 + 360'000'000LL * 50'000, 0, 0,
       "0:00:01  50000 samples  50000/s  0 B  100000:00:00 left"},
      {kS, kS, 50'000, 0, 50'001 + 360'000'000LL * 50'000, 0, 0,
       "0:00:01  50000 samples  50000/s  0 B"},
      {kS, kS, 50'000, 0, 50'000 + 360'000'000LL * 50'000, 20'000, 0,
       "0:00:01  50000 samples  50000/s  0 B  100000:00:00 left"},
      {65 * kS, 65 * kS, 3'250'000, 0, INT64_MAX, 0, 0, "0:01:05  3250000 samples  50000/s  0 B"},
      {65 * kS, 65 * kS, 3'250'000, 0, INT64_MAX, 1'000'000'000, 0,
       "0:01:05  3250000 samples  50000/s  0 B"},
      {1, 1, 1, 0, INT64_MAX, 0, 0, "0:00:00  1 samples  1000000000/s  0 B"},
      {kS / 5, kS / 5, 1, 0, 100'000LL * 86'400 * 50'000, 0, 0, "0:00:00  1 samples  5/s  0 B"},
      {kS, kS, 1, 0, 0, 0, INT64_MAX, "0:00:01  1 samples  1/s  0 B"},
      {kS, kS, 1, 0, 0, 0, 360'000'000 * kS + kS,
       "0:00:01  1 samples  1/s  0 B  100000:00:00 left"},
  };
  for (const auto& c : cases) {
    const ProgressReading reading{c.samples, c.bytes, ""};
    EXPECT_EQ(ProgressLine(c.elapsed, c.recording, reading, {c.requested, c.period, c.duration}),
              c.line)
        << c.requested << " " << c.period << " " << c.duration;
  }
}

// While the trigger has not come the line says what the run waits for, nothing else.
TEST(ProgressLine, WhileWaitingSaysWhatFor) {
  const ProgressReading reading{0, 4096, "waiting for Level-H at 15.00000 V"};
  EXPECT_EQ(ProgressLine(5 * kS, 0, reading, {1000, 20'000, 0}),
            "0:00:05  waiting for Level-H at 15.00000 V");
}

}  // namespace
}  // namespace ktv
