/*
 * Works out the count, extremes, mean and deviation of a recording by one of two ways, chosen by
 * its length. Short ones go whole through TwoPasses; longer ones start from the index's block
 * moments, and AddRead adds the samples past them before MomentsResult turns the sums into
 * figures. RecordingSummaryTexts formats the outcome.
 */
#include "view/RecordingSummary.h"

#include <algorithm>
#include <vector>

namespace ktv {

namespace {

constexpr uint64_t kPiece = uint64_t{1} << 16;

// Samples [first, end) added to the moments, read in pieces.
bool AddRead(const SampleSource& source, uint64_t first, uint64_t end, SampleMoments& moments,
             FileError& error) {
  std::vector<double> piece(static_cast<std::size_t>(std::min(end - first, kPiece)));
  while (first < end) {
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(end - first, piece.size()));
    if (!source.Read(static_cast<int64_t>(first), n, piece.data(), error)) {
      return false;
    }
    moments.Add(piece.data(), n);
    first += n;
  }
  return true;
}

// Needs every sample in one array, so a source not in memory is read whole first; count is at most
// kTwoPassSummarySamples here.
bool TwoPasses(const SampleSource& source, uint64_t count, RecordingStatistics& statistics,
               FileError& error) {
  const double* samples = source.InMemory();
  std::vector<double> read;
  if (samples == nullptr) {
    read.resize(static_cast<std::size_t>(count));
    if (!source.Read(0, read.size(), read.data(), error)) {
      return false;
    }
    samples = read.data();
  }
  ComputeStatistics(samples, static_cast<uint32_t>(count), statistics.maximum, statistics.minimum,
                    statistics.mean, statistics.deviation);
  return true;
}

}  // namespace

bool SummarizeRecording(const SampleSource& source, uint64_t count, const SampleIndex* index,
                        RecordingStatistics& statistics, FileError& error) {
  statistics = RecordingStatistics{};
  if (count == 0) {
    return true;
  }
  if (count <= kTwoPassSummarySamples) {
    if (!TwoPasses(source, count, statistics, error)) {
      return false;
    }
  } else {
    SampleMoments moments;
    // Asked from sample 0, the index covers an unbroken stretch from the start, so reading from
    // covered.end to count adds what is left and counts no sample twice.
    const SampleIndex::Covered covered =
        index != nullptr ? index->Moments(0, count, moments) : SampleIndex::Covered{};
    if (!AddRead(source, covered.end, count, moments, error)) {
      return false;
    }
    MomentsResult(moments, statistics.maximum, statistics.minimum, statistics.mean,
                  statistics.deviation);
  }
  // Set last: after a failed read the count stays 0, which marks the values as meaningless.
  statistics.count = count;
  return true;
}

SummaryTexts RecordingSummaryTexts(const RecordingStatistics& s) {
  return SummaryTextsOf(s.count, s.maximum, s.minimum, s.mean, s.deviation);
}

}  // namespace ktv
