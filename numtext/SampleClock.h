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

}  // namespace ktv
