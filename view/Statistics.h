#pragma once

// Summary of a whole recording and the texts of the readouts beside the plot.

#include <cstdint>
#include <string>

namespace ktv {

// Recordings up to this many samples are summed by the two passes of ComputeStatistics,
// as the instrument's recordings always were; longer ones by their moments.
inline constexpr uint64_t kTwoPassSummarySamples = 1'000'000;

// Maximum, minimum, mean and sample standard deviation (n - 1) of count values.
// False for count 0, and then nothing is written.
bool ComputeStatistics(const double* values, uint32_t count, double& maximum, double& minimum,
                       double& mean, double& deviation);

// "%.5f V" texts of the summary group, in the order of its rows.
struct SummaryTexts {
  std::string dcAverage;
  std::string acRms;
  std::string maximum;
  std::string minimum;
  std::string peakToPeak;
};

// "%.5f V" of a voltage.
std::string FormatVolts(double volts);

// The texts of computed values.
void FormatSummaryTexts(double maximum, double minimum, double mean, double deviation,
                        SummaryTexts& texts);
// The texts of a summary of count samples; all empty for none.
SummaryTexts SummaryTextsOf(uint64_t count, double maximum, double minimum, double mean,
                            double deviation);

// Summary texts of count values; false (texts left empty) for count 0.
bool MakeSummaryTexts(const double* values, uint32_t count, SummaryTexts& texts);

}  // namespace ktv
