#pragma once

// When the samples of a recording were taken: every clockDivider-th frame of the
// instrument's 50,000 per second, an edge clock (no time axis), or, for a file written by
// another program, its own whole rate.

#include <cstdint>

namespace ktv {

struct SampleClock {
  int32_t clockDivider = 1;  // >= 1: divider of 50 kHz; -1 Edge-On; -2 Edge-Off; 0: rateHz
  uint32_t rateHz = 0;       // with clockDivider 0 only: samples per second, >= 1

  bool isEdge() const { return clockDivider < 0; }
};

// The time of position i in whole nanoseconds, in integers only. A divider: i periods of
// divider x 20 us, the period a 32-bit product as the instrument's recordings always had
// it. A rate R: i x 10^9 / R rounded to the nearest nanosecond, a half up; a rate of 0
// gives 0. Held at the ends of int64 (292 years) rather than wrapping.
int64_t SampleClockTimeNs(const SampleClock& clock, uint64_t i);

// The duration of count samples in whole nanoseconds, for the unit the times of a
// recording are shown in: a divider's period as a 64-bit product, a rate as above.
int64_t SampleClockDurationNs(const SampleClock& clock, uint64_t count);

// The same without holding, for texts that show any 64-bit count whole (a total time, a time
// column in seconds): a divider's period as a 64-bit product, a rate as above; 0 for an edge
// clock.
unsigned __int128 SampleClockExactNs(const SampleClock& clock, uint64_t count);

}  // namespace ktv
