/*
 * Turns two cursor positions into an inclusive range of samples by ordering them, then clamping
 * each.
 */
#include "view/measure/Selection.h"

#include <algorithm>

namespace ktv {

Selection SelectionBetween(int64_t a, int64_t b, int64_t sampleCount) {
  if (sampleCount <= 0) {
    return Selection{};
  }
  const int64_t lastSample = sampleCount - 1;
  // With 100 samples, positions 100 and 40 give 40 to 99.
  const int64_t from = std::clamp<int64_t>(std::min(a, b), 0, lastSample);
  const int64_t to = std::clamp<int64_t>(std::max(a, b), 0, lastSample);
  return Selection{from, to};
}

}  // namespace ktv
