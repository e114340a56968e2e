/*
 * Gives the one-call form of the summary by running a whole array through RunningStatistics as a
 * single piece, then formats the figures as volts. FormatSummaryTexts is shared with
 * RunningStatistics::Texts, so both routes word their results alike.
 */
#include "view/Statistics.h"

#include "numtext/NumberFormat.h"
#include "view/RunningStatistics.h"

namespace ktv {

bool ComputeStatistics(const double* values, uint32_t count, double& maximum, double& minimum,
                       double& mean, double& deviation) {
  // A whole recording is one piece: the running sums are the plain two passes over it.
  RunningStatistics statistics;
  statistics.Add(values, count);
  return statistics.Result(maximum, minimum, mean, deviation);
}

std::string FormatVolts(double volts) {
  return FormatFixed(volts, 5) + " V";
}

bool MakeSummaryTexts(const double* values, uint32_t count, SummaryTexts& texts) {
  double maximum = 0.0;
  double minimum = 0.0;
  double mean = 0.0;
  double deviation = 0.0;
  // Returns before texts is written, so with no samples the caller's strings stay as they were.
  if (!ComputeStatistics(values, count, maximum, minimum, mean, deviation)) {
    return false;
  }
  FormatSummaryTexts(maximum, minimum, mean, deviation, texts);
  return true;
}

void FormatSummaryTexts(double maximum, double minimum, double mean, double deviation,
                        SummaryTexts& texts) {
  texts.dcAverage = FormatVolts(mean);
  texts.acRms = FormatVolts(deviation);
  texts.maximum = FormatVolts(maximum);
  texts.minimum = FormatVolts(minimum);
  // Subtracted before rounding, so it can differ from the shown values: 1.000014 and 1.000006 both
  // read 1.00001, yet this reads 0.00001.
  texts.peakToPeak = FormatVolts(maximum - minimum);
}

}  // namespace ktv
