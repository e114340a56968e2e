#pragma once

// How long a recording given as a duration runs: every sample taken within it from the
// trigger. An internal clock's sample i comes i periods after the trigger frame, so the
// duration is a count; an edge clock has no period, so the duration bounds the frames after
// the trigger frame in the instrument's own time, whatever pace the frames come at.

#include <cstdint>

#include "device/Ktv58Protocol.h"

namespace ktv {

struct RecordingLength {
  int64_t count = INT64_MAX;       // samples to take
  int64_t frameLimit = INT64_MAX;  // frames after an edge clock's trigger frame
};

// durationNs >= 1.
inline RecordingLength LengthOfDuration(int32_t clockDivider, int64_t durationNs) {
  RecordingLength length;
  if (clockDivider >= 1) {
    const int64_t period = int64_t{kNsPerFrame} * clockDivider;
    length.count = durationNs / period + (durationNs % period != 0 ? 1 : 0);
  } else {
    length.frameLimit = durationNs / kNsPerFrame + (durationNs % kNsPerFrame != 0 ? 1 : 0) - 1;
  }
  return length;
}

}  // namespace ktv
