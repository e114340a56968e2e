#pragma once

// The summary of a selection: DC average, AC rms, maximum, minimum and peak to peak of the
// samples from A to B inclusive, exact at the printed digit for a selection of any length.

#include <cstdint>

#include "files/SampleSource.h"
#include "view/SampleIndex.h"
#include "view/SampleMoments.h"
#include "view/Statistics.h"
#include "view/measure/Selection.h"

namespace ktv {

struct SelectionStatistics {
  int64_t count = 0;  // 0: nothing selected, the values below mean nothing
  double mean = 0.0;
  double deviation = 0.0;  // sample standard deviation (n - 1), the AC rms
  double maximum = 0.0;
  double minimum = 0.0;

  double peakToPeak() const { return maximum - minimum; }
};

// The moments of the selection: the whole blocks inside it from the index's per-block
// moments where an index of the source is given (null: none), the samples at its edges read
// from the source. False with the read error.
bool SelectionMoments(const SampleSource& source, const SampleIndex* index,
                      const Selection& selection, SampleMoments& moments, FileError& error);

// The statistics of the selection; an empty selection gives count 0. False with the read
// error.
bool MeasureSelection(const SampleSource& source, const SampleIndex* index,
                      const Selection& selection, SelectionStatistics& statistics,
                      FileError& error);
inline bool MeasureSelection(const SampleSource& source, const Selection& selection,
                             SelectionStatistics& statistics, FileError& error) {
  return MeasureSelection(source, nullptr, selection, statistics, error);
}

// The "%.5f V" texts of the summary column; all empty for an empty selection.
SummaryTexts SelectionTexts(const SelectionStatistics& statistics);

}  // namespace ktv
