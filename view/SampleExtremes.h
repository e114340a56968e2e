#pragma once

// The largest and the smallest of a run of samples with NaN kept apart, as the column
// reduction needs them: a NaN compares as neither, so it is only remembered.

#include <cstddef>
#include <cstring>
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

// Four runs side by side in two pairs (GCC's and Clang's vector extension, the width of
// SSE2), so that no comparison waits for the one before it and each pair is one instruction.
// The extremes are the same whatever the order, but for which of +0 and -0 is kept, which no
// row shows.
inline SampleExtremes FindExtremes(const double* values, std::size_t count) {
  using Pair = double __attribute__((vector_size(2 * sizeof(double))));
  using PairMask = long long __attribute__((vector_size(2 * sizeof(long long))));
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  Pair high[2] = {Pair{} - kInfinity, Pair{} - kInfinity};
  Pair low[2] = {Pair{} + kInfinity, Pair{} + kInfinity};
  PairMask nan[2] = {PairMask{}, PairMask{}};
  const std::size_t whole = count - count % 4;
  for (std::size_t i = 0; i < whole; i += 4) {
    for (int k = 0; k < 2; ++k) {
      Pair v;
      std::memcpy(&v, values + i + 2 * k, sizeof v);
      high[k] = v > high[k] ? v : high[k];
      low[k] = v < low[k] ? v : low[k];
      nan[k] |= v != v;
    }
  }
  SampleExtremes extremes;
  for (int k = 0; k < 2; ++k) {
    for (int j = 0; j < 2; ++j) {
      extremes.high = high[k][j] > extremes.high ? high[k][j] : extremes.high;
      extremes.low = low[k][j] < extremes.low ? low[k][j] : extremes.low;
      extremes.hasNaN |= nan[k][j] != 0;
    }
  }
  for (std::size_t i = whole; i < count; ++i) {
    const double v = values[i];
    extremes.high = v > extremes.high ? v : extremes.high;
    extremes.low = v < extremes.low ? v : extremes.low;
    extremes.hasNaN |= v != v;
  }
  return extremes;
}

}  // namespace ktv
