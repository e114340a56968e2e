#pragma once

// The summary of a recording read in pieces, with constant memory. Each piece is summed the
// way ComputeStatistics sums a whole recording, and the pieces are merged with the exact
// formula for means and squared deviations, so a recording that fits in one piece (every
// *.zdw file) gets the very values the window shows.

#include <cstdint>

#include "view/Statistics.h"

namespace ktv {

class RunningStatistics {
 public:
  // One piece of consecutive samples.
  void Add(const double* values, uint32_t count);

  uint64_t count() const { return count_; }
  // As ComputeStatistics; false for no samples.
  bool Result(double& maximum, double& minimum, double& mean, double& deviation) const;
  // As MakeSummaryTexts; false (texts empty) for no samples.
  bool Texts(SummaryTexts& texts) const;

 private:
  uint64_t count_ = 0;
  double mean_ = 0.0;
  double squares_ = 0.0;  // sum of squared deviations from mean_
  double maximum_ = 0.0;
  double minimum_ = 0.0;
  double first_ = 0.0;  // the first sample: a recording of one is summed as itself
};

}  // namespace ktv
