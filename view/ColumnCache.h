#pragma once

// Per-column reduction of the samples the trace is drawn from: one vertical
// segment per plot column, joined to the last value of the column on its left.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "files/SampleSource.h"
#include "numtext/SampleClock.h"
#include "view/PlotGeometry.h"
#include "view/SampleExtremes.h"
#include "view/SampleIndex.h"
#include "view/ZoomState.h"

namespace ktv {

class ReadWorkers;

struct ColumnCache {
  // Indexed by column k = x - plotRect.left; entry N is written, never drawn.
  std::array<int32_t, kColumnCapacity> columnLastSample{};  // only during a run
  // Built through an index, a column's last y is exact only where a pixel shows it: where
  // the next drawn column joins to it and its own samples do not hold that row. Elsewhere it
  // is a row of the next column's own segment (of its own, past the last drawn), which the
  // join leaves as it is.
  std::array<int32_t, kColumnCapacity> columnLastY{};
  std::array<int32_t, kColumnCapacity> columnMinY{};  // highest point (top of the segment)
  std::array<int32_t, kColumnCapacity> columnMaxY{};  // lowest point
  // Which time labels a zoom level shows (LabelShown), kept by the drawing with what it was
  // measured for, so that a redraw or a cursor move measures no text.
  struct LabelStride {
    uint64_t len = 0;
    uint64_t sampleCount = 0;
    SampleClock clock;
    std::size_t font = 0;  // a hash of the font's description
    uint32_t stride = 0;   // 0: none measured
  } labels;
  // The threads a build from a file reads on beside the caller's, made by the first such
  // build and kept for the next (a copy shares them).
  std::shared_ptr<ReadWorkers> reads;
};

// The extremes and the last sample of each column 0 ... n (n itself: the samples past the
// last drawn column) of samples viewStart ... viewStart + len - 1, by the window's
// sample-to-column mapping, handed to column(k, extremes, last) in order; a column without
// samples is skipped. The index, where there is one, stands in for the whole blocks inside a
// column; what is read is read in few calls (RangeReads.h). False with the read error.
bool ReduceViewColumns(uint64_t viewStart, uint64_t len, int32_t n, const SampleSource& source,
                       const SampleIndex* index,
                       const std::function<void(int32_t, const SampleExtremes&, double)>& column,
                       FileError& error);

// Columns of the view: samples viewStart ... viewStart + len - 1 of the recording,
// exactly as the per-sample rule gives them. The index, where there is one, stands
// in for the whole blocks inside each column, so only the samples where a column
// edge cuts a block are read, and of those only where a row could change; a
// column's last sample only where the join of the next drawn column shows it; many reads are
// shared out over the cache's read workers. With
// an empty view every column is left empty (min below max), drawing nothing. False
// with the read error; the columns are then left as they were.
bool BuildViewColumns(const PlotGeometry& geometry, const ZoomState& zoom,
                      const SampleSource& source, const SampleIndex* index, ColumnCache& columns,
                      FileError& error);
// The same for samples in memory, which cannot fail.
void BuildViewColumns(const PlotGeometry& geometry, const ZoomState& zoom, const double* samples,
                      ColumnCache& columns);

// For a run that will record count samples: the last sample index of each column.
void BuildLiveColumnMap(const PlotGeometry& geometry, int32_t count, ColumnCache& columns);

// Column k (0 <= k < N - 1) of a run from the samples below available; the
// engine appends meanwhile, so nothing at or above available is read. True when
// every sample of the column was available; the column then equals what
// BuildViewColumns gives for the whole recording.
bool BuildLiveColumn(const PlotGeometry& geometry, const double* samples, int32_t available,
                     int32_t k, ColumnCache& columns);

}  // namespace ktv
