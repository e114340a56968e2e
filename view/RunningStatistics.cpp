/*
 * Keeps count, mean, squared deviations and extremes of a sample stream without storing the
 * samples. Add reduces a piece to those figures in two passes and merges them into the members;
 * Result and Texts only read them, so they may be called between pieces.
 */
#include "view/RunningStatistics.h"

#include <cmath>
#include <limits>

namespace ktv {

void RunningStatistics::Add(const double* values, uint32_t count) {
  if (count == 0) {
    return;
  }
  // The two passes of ComputeStatistics over the piece.
  double sum = 0.0;
  // Starting from the infinities lets the first finite value replace both.
  double high = -std::numeric_limits<double>::infinity();
  double low = std::numeric_limits<double>::infinity();
  for (uint32_t i = 0; i < count; ++i) {
    const double value = values[i];
    sum += value;
    if (value > high) {
      high = value;
    }
    if (value < low) {
      low = value;
    }
  }
  const double mean = sum / count;
  double squares = 0.0;
  for (uint32_t i = 0; i < count; ++i) {
    const double difference = values[i] - mean;
    squares += difference * difference;
  }
  if (count_ == 0) {
    first_ = values[0];
    count_ = count;
    mean_ = mean;
    squares_ = squares;
    maximum_ = high;
    minimum_ = low;
    return;
  }
  const auto before = static_cast<double>(count_);
  const auto added = static_cast<double>(count);
  const double total = before + added;
  // Taken before mean_ changes, because the squares need the distance between the two old means.
  // Merging {1, 3} with {5, 7}: delta is 4, the mean becomes 2 + 4 * 2/4 = 4, and the squares 2 +
  // 2 + 16 * 4/4 = 20, as for all four values at once.
  const double delta = mean - mean_;
  mean_ += delta * (added / total);
  squares_ += squares + delta * delta * (before * added / total);
  maximum_ = high > maximum_ ? high : maximum_;
  minimum_ = low < minimum_ ? low : minimum_;
  count_ += count;
}

bool RunningStatistics::Result(double& maximum, double& minimum, double& mean,
                               double& deviation) const {
  if (count_ == 0) {
    return false;
  }
  // One sample is its own maximum, minimum and mean, whatever it holds: the comparisons
  // above would leave a NaN out and -0 + 0 is +0.
  if (count_ == 1) {
    maximum = minimum = mean = first_;
    deviation = 0.0;
    return true;
  }
  maximum = maximum_;
  minimum = minimum_;
  mean = mean_;
  // Divides by count - 1, the sample deviation, which is why a count of one is answered earlier.
  deviation = std::sqrt(squares_ / static_cast<double>(count_ - 1));
  return true;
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
