#pragma once

// A recording for the golden-model tests of the view.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace ktv::test {

// Mostly a wandering signal, with NaN, infinities, values far out of range and values on
// the clamp edges mixed in: one pick in oneIn is one of those eight.
inline std::vector<double> RandomRecording(std::mt19937& rng, uint64_t count, int oneIn = 200) {
  std::uniform_real_distribution<double> step(-0.3, 0.3);
  std::uniform_int_distribution<int> pick(0, oneIn - 1);
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             1e300,
                             -1e300,
                             11.0,
                             -11.0,
                             0.0};
  std::vector<double> samples(count);
  double v = 0.0;
  for (uint64_t i = 0; i < count; ++i) {
    v = std::clamp(v + step(rng), -12.0, 12.0);
    const int p = pick(rng);
    samples[i] = p < 8 ? specials[p] : v;
  }
  return samples;
}

}  // namespace ktv::test
