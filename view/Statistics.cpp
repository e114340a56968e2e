/*
 * Summarises samples held in memory and turns the figures into volt texts with five decimals.
 * ComputeStatistics makes two passes, since deviations can be summed only once the mean is known.
 * MakeSummaryTexts runs it and formats what it gives, while SummaryTextsOf takes figures computed
 * elsewhere; both end in FormatSummaryTexts, so the texts match by either route.
 */
#include "view/Statistics.h"

#include <cmath>
#include <limits>

#include "numtext/NumberFormat.h"

namespace ktv {

bool ComputeStatistics(const double* values, uint32_t count, double& maximum, double& minimum,
                       double& mean, double& deviation) {
  if (count == 0) {
    return false;
  }
  // One sample is its own maximum, minimum and mean, whatever it holds: the comparisons
  // below would leave a NaN out and -0 + 0 is +0.
  if (count == 1) {
    maximum = minimum = mean = values[0];
    deviation = 0.0;
    return true;
  }
  double sum = 0.0;
  // The first ordinary value replaces both infinities. A NaN fails both comparisons and leaves
  // them alone, yet still turns the mean into NaN.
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
  mean = sum / count;
  double squares = 0.0;
  for (uint32_t i = 0; i < count; ++i) {
    const double difference = values[i] - mean;
    squares += difference * difference;
  }
  maximum = high;
  minimum = low;
  // count is at least 2 here, so the divisor is not 0. For 1, 2, 3, 4 the mean is 2.5, squares is
  // 5 and the deviation sqrt(5 / 3), about 1.29.
  deviation = std::sqrt(squares / (count - 1));
  return true;
}

std::string FormatVolts(double volts) {
  return FormatFixed(volts, 5) + " V";
}

bool MakeSummaryTexts(const double* values, uint32_t count, SummaryTexts& texts) {
  double maximum = 0.0;
  double minimum = 0.0;
  double mean = 0.0;
  double deviation = 0.0;
  if (!ComputeStatistics(values, count, maximum, minimum, mean, deviation)) {
    return false;
  }
  FormatSummaryTexts(maximum, minimum, mean, deviation, texts);
  return true;
}

SummaryTexts SummaryTextsOf(uint64_t count, double maximum, double minimum, double mean,
                            double deviation) {
  SummaryTexts texts;
  if (count > 0) {
    FormatSummaryTexts(maximum, minimum, mean, deviation, texts);
  }
  return texts;
}

void FormatSummaryTexts(double maximum, double minimum, double mean, double deviation,
                        SummaryTexts& texts) {
  texts.dcAverage = FormatVolts(mean);
  texts.acRms = FormatVolts(deviation);
  texts.maximum = FormatVolts(maximum);
  texts.minimum = FormatVolts(minimum);
  // From the unrounded extremes, so its last digit can differ from the difference of the two
  // texts.
  texts.peakToPeak = FormatVolts(maximum - minimum);
}

}  // namespace ktv
