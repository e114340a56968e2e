/*
 * Sums a recording piece by piece, keeping the samples themselves only while they are few enough
 * for the two passes; Result picks the way by the total count.
 */
#include "view/RunningStatistics.h"

namespace ktv {

void RunningStatistics::Add(const double* values, uint64_t count) {
  if (count == 0) {
    return;
  }
  moments_.Add(values, count);
  // moments_ already counts this piece, so the totals match only if held_ has every earlier
  // sample; once dropped, a later short piece cannot start it again.
  if (count <= kTwoPassSummarySamples - held_.size() && this->count() == held_.size() + count) {
    held_.insert(held_.end(), values, values + count);
  } else {
    // Swapping frees the memory, which clear would keep.
    std::vector<double>().swap(held_);
  }
}

bool RunningStatistics::Result(double& maximum, double& minimum, double& mean,
                               double& deviation) const {
  if (count() <= kTwoPassSummarySamples) {
    return ComputeStatistics(held_.data(), static_cast<uint32_t>(held_.size()), maximum, minimum,
                             mean, deviation);
  }
  return MomentsResult(moments_, maximum, minimum, mean, deviation);
}

bool RunningStatistics::Texts(SummaryTexts& texts) const {
  double maximum = 0.0;
  double minimum = 0.0;
  double mean = 0.0;
  double deviation = 0.0;
  if (!Result(maximum, minimum, mean, deviation)) {
    return false;
  }
  FormatSummaryTexts(maximum, minimum, mean, deviation, texts);
  return true;
}

}  // namespace ktv
