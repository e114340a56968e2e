#pragma once

// The summary group of a whole recording of any length: up to kTwoPassSummarySamples
// samples the two passes of ComputeStatistics over the samples, as the instrument's
// recordings always were summed; beyond that the double-double moments of every sample
// (those of the index's whole blocks, the rest read), exact at the printed digit. The
// same rule as RunningStatistics, so a file summed by `ktv58 info` as a stream reads the
// same in the window.

#include <cstdint>

#include "files/SampleSource.h"
#include "view/SampleIndex.h"
#include "view/Statistics.h"

namespace ktv {

struct RecordingStatistics {
  uint64_t count = 0;  // 0: no samples, and the values below mean nothing
  double maximum = 0.0;
  double minimum = 0.0;
  double mean = 0.0;
  double deviation = 0.0;  // sample standard deviation (n - 1), the AC rms
};

// Samples 0 ... count - 1 of the source, the index (where given) standing in for the
// moments of its whole blocks. False with the read's error.
bool SummarizeRecording(const SampleSource& source, uint64_t count, const SampleIndex* index,
                        RecordingStatistics& statistics, FileError& error);

// "%.5f V" texts of the summary group; all empty for no samples.
SummaryTexts RecordingSummaryTexts(const RecordingStatistics& statistics);

}  // namespace ktv
