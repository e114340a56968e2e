#pragma once

// The samples a pair of cursor positions spans: from the earlier to the later, both
// included. A position runs from 0 to the count, the count being the end of the last
// sample, which reads as the last sample (as the cursor's voltage does).

#include <cstdint>

namespace ktv {

struct Selection {
  int64_t first = 0;
  int64_t last = -1;  // inclusive; last < first: nothing

  int64_t count() const { return last < first ? 0 : last - first + 1; }
};

// The samples from position a to position b inclusive, in either order; nothing for a
// recording without samples.
Selection SelectionBetween(int64_t a, int64_t b, int64_t sampleCount);

// Every sample of the recording.
inline Selection WholeRecording(int64_t sampleCount) {
  return Selection{0, sampleCount - 1};
}

}  // namespace ktv
