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

// Plain loop so the compiler can keep it in registers.
inline SampleExtremes FindExtremes(const double* values, std::size_t count) {
  double high = -std::numeric_limits<double>::infinity();
  double low = std::numeric_limits<double>::infinity();
  bool hasNaN = false;
  for (std::size_t j = 0; j < count; ++j) {
    const double v = values[j];
    high = v > high ? v : high;
    low = v < low ? v : low;
    hasNaN |= v != v;
  }
  return SampleExtremes{high, low, hasNaN};
}

inline void MergeExtremes(SampleExtremes& into, const SampleExtremes& more) {
  into.high = more.high > into.high ? more.high : into.high;
  into.low = more.low < into.low ? more.low : into.low;
  into.hasNaN |= more.hasNaN;
}

}  // namespace ktv
