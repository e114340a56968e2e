/*
 * Gathers the moments of a selection from up to three stretches, a middle taken from the index and
 * the edges read from the source, then merges them and turns the result into statistics and texts.
 * The selection's inclusive last sample becomes an exclusive end on the way in. Where the index
 * covers nothing, the whole stretch is read.
 */
#include "view/measure/SelectionStatistics.h"

#include "view/measure/SampleChunks.h"

namespace ktv {

namespace {

// Adds samples [first, end) of the source to the moments.
bool AddSamples(const SampleSource& source, int64_t first, int64_t end, SampleMoments& moments,
                FileError& error) {
  return ForEachChunk(
      source, first, end - first,
      [&](const double* samples, std::size_t n) { moments.Add(samples, n); }, error);
}

}  // namespace

bool SelectionMoments(const SampleSource& source, const SampleIndex* index,
                      const Selection& selection, SampleMoments& moments, FileError& error) {
  moments = SampleMoments{};
  const int64_t first = selection.first;
  const int64_t end = selection.last + 1;
  if (selection.count() == 0) {
    return true;
  }
  SampleMoments middle;
  // An index with fewer samples than the selection reaches is passed over entirely, not used for
  // the part it has.
  const SampleIndex::Covered covered =
      index != nullptr && end >= 0 && static_cast<uint64_t>(end) <= index->count()
          ? index->Moments(static_cast<uint64_t>(first), static_cast<uint64_t>(end), middle)
          : SampleIndex::Covered{};
  if (covered.first == covered.end) {
    return AddSamples(source, first, end, moments, error);
  }
  // In order, so the first sample stays the first (a selection of one is itself).
  SampleMoments tail;
  // With samples 10 to 99 selected and [32, 64) covered, this reads 10 to 31 and 64 to 99; an edge
  // without samples adds nothing.
  if (!AddSamples(source, first, static_cast<int64_t>(covered.first), moments, error) ||
      !AddSamples(source, static_cast<int64_t>(covered.end), end, tail, error)) {
    return false;
  }
  moments.Merge(middle);
  moments.Merge(tail);
  return true;
}

bool MeasureSelection(const SampleSource& source, const SampleIndex* index,
                      const Selection& selection, SelectionStatistics& statistics,
                      FileError& error) {
  // Cleared first, so a failed read leaves count 0 and not an earlier result.
  statistics = SelectionStatistics{};
  SampleMoments moments;
  if (!SelectionMoments(source, index, selection, moments, error)) {
    return false;
  }
  statistics.count = moments.count;
  MomentsResult(moments, statistics.maximum, statistics.minimum, statistics.mean,
                statistics.deviation);
  return true;
}

SummaryTexts SelectionTexts(const SelectionStatistics& s) {
  return SummaryTextsOf(static_cast<uint64_t>(s.count), s.maximum, s.minimum, s.mean, s.deviation);
}

}  // namespace ktv
