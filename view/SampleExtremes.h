#pragma once

// The largest and the smallest of a run of samples with NaN kept apart, as the column
// reduction needs them: a NaN compares as neither, so it is only remembered.

#include <cstddef>
#include <limits>

namespace ktv {

struct SampleExtremes {
  double high = -std::numeric_limits<double>::infinity();  // NaN aside
  double low = std::numeric_limits<double>::infinity();    // NaN aside
  bool hasNaN = false;

  // No sample but NaN (or none at all): high and low still hold their start values.
  bool allNaN() const { return high < low; }
};

inline void MergeExtremes(SampleExtremes& into, const SampleExtremes& more) {
  into.high = more.high > into.high ? more.high : into.high;
  into.low = more.low < into.low ? more.low : into.low;
  into.hasNaN |= more.hasNaN;
}

// Four runs side by side, so that no comparison waits for the one before it. The extremes
// are the same whatever the order, but for which of +0 and -0 is kept, which no row shows.
inline SampleExtremes FindExtremes(const double* values, std::size_t count) {
  SampleExtremes lane[4];
  const auto add = [](SampleExtremes& e, double v) {
    e.high = v > e.high ? v : e.high;
    e.low = v < e.low ? v : e.low;
    e.hasNaN |= v != v;
  };
  const double* at = values;
  for (std::size_t quads = count / 4; quads > 0; --quads, at += 4) {
    for (int k = 0; k < 4; ++k) {
      add(lane[k], at[k]);
    }
  }
  for (std::size_t rest = count % 4; rest > 0; --rest, ++at) {
    add(lane[0], *at);
  }
  for (int k = 1; k < 4; ++k) {
    MergeExtremes(lane[0], lane[k]);
  }
  return lane[0];
}

}  // namespace ktv
