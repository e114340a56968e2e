#pragma once

// The summary of a recording read in pieces, by the same rule as RecordingSummary: up to
// kTwoPassSummarySamples samples the two passes of ComputeStatistics over them all (the
// pieces are held until then, 8 MB at most), beyond that the double-double moments of
// every sample, exact at the printed digit. So `ktv58 info` of a stream and the window of
// the same recording agree.

#include <cstdint>
#include <vector>

#include "view/SampleMoments.h"
#include "view/Statistics.h"

namespace ktv {

class RunningStatistics {
 public:
  // One piece of consecutive samples.
  void Add(const double* values, uint64_t count);

  uint64_t count() const { return static_cast<uint64_t>(moments_.count); }
  // As ComputeStatistics; false for no samples.
  bool Result(double& maximum, double& minimum, double& mean, double& deviation) const;
  // As MakeSummaryTexts; false (texts empty) for no samples.
  bool Texts(SummaryTexts& texts) const;

 private:
  std::vector<double> held_;  // every sample while there are no more than the two passes take
  SampleMoments moments_;
};

}  // namespace ktv
