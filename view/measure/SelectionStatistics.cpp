#include "view/measure/SelectionStatistics.h"

#include "view/measure/SampleChunks.h"

namespace ktv {

bool SelectionMoments(const SampleSource& source, const Selection& selection,
                      SampleMoments& moments, FileError& error) {
  moments = SampleMoments{};
  return ForEachChunk(
      source, selection.first, selection.count(),
      [&](const double* samples, std::size_t n) { moments.Add(samples, n); }, error);
}

bool MeasureSelection(const SampleSource& source, const Selection& selection,
                      SelectionStatistics& statistics, FileError& error) {
  statistics = SelectionStatistics{};
  SampleMoments moments;
  if (!SelectionMoments(source, selection, moments, error)) {
    return false;
  }
  statistics.count = moments.count;
  MomentsResult(moments, statistics.maximum, statistics.minimum, statistics.mean,
                statistics.deviation);
  return true;
}

SummaryTexts SelectionTexts(const SelectionStatistics& statistics) {
  SummaryTexts texts;
  if (statistics.count > 0) {
    FormatSummaryTexts(statistics.maximum, statistics.minimum, statistics.mean,
                       statistics.deviation, texts);
  }
  return texts;
}

}  // namespace ktv
