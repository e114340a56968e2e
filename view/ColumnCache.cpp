#include "view/ColumnCache.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "view/RangeReads.h"
#include "view/ReadWorkers.h"
#include "view/SampleExtremes.h"
#include "view/VoltScale.h"

namespace ktv {
namespace {

// The column of the i-th sample of a view. Every build uses this one expression,
// so column boundaries found by search agree with it bit for bit.
inline int32_t ColumnOf(uint64_t i, double ratio) {
  return static_cast<int32_t>(static_cast<double>(i) * ratio + 0.5);
}

// First i in [0, len) whose column is at least k, or len. Starts from the
// arithmetic estimate and walks the few steps rounding may have cost.
uint64_t FirstSampleOfColumn(int32_t k, double ratio, uint64_t len) {
  const double estimate = std::ceil((k - 0.5) / ratio);
  uint64_t i = estimate <= 0.0                        ? 0
               : estimate >= static_cast<double>(len) ? len
                                                      : static_cast<uint64_t>(estimate);
  while (i > 0 && ColumnOf(i - 1, ratio) >= k) {
    --i;
  }
  while (i < len && ColumnOf(i, ratio) < k) {
    ++i;
  }
  return i;
}

// Segment of one column from its extremes and its last sample: VoltsToY falls as
// the voltage rises, so the highest voltage gives the smallest y. A NaN maps to the
// top row.
void SegmentOf(const VoltScale& volts, int32_t topRow, const SampleExtremes& e, double last,
               int32_t& lastY, int32_t& minY, int32_t& maxY) {
  lastY = VoltsToY(volts, last);
  minY = e.hasNaN ? topRow : VoltsToY(volts, e.high);
  maxY = e.allNaN() ? topRow : VoltsToY(volts, e.low);
}

void ReduceColumn(const VoltScale& volts, int32_t topRow, const double* values, std::size_t count,
                  int32_t& lastY, int32_t& minY, int32_t& maxY) {
  SegmentOf(volts, topRow, FindExtremes(values, count), values[count - 1], lastY, minY, maxY);
}

// How finely a caller tells extremes apart: in volts, exactly (null rows), or by the rows of
// a plot, where two values on one row are one and a column's last sample counts only where
// it can move the next column's segment.
struct Resolution {
  const VoltScale* rows = nullptr;
  int32_t topRow = 0;
};

// The rows a segment of these extremes covers, as SegmentOf draws it: top to bottom.
struct Rows {
  int32_t top = 0;
  int32_t bottom = 0;
};

Rows RowsOf(const Resolution& r, const SampleExtremes& e) {
  return {e.hasNaN ? r.topRow : VoltsToY(*r.rows, e.high),
          e.allNaN() ? r.topRow : VoltsToY(*r.rows, e.low)};
}

// True when no sample of the block can change what extremes e give the caller: in volts,
// all within them and a NaN only where e has one already; on a plot, all on rows e covers.
// The rows of merged extremes are the hull of the parts' rows, so a part skipped this way
// never shows in any later merge either.
bool Within(const Resolution& r, const SampleExtremes& block, const SampleExtremes& e) {
  if (r.rows == nullptr) {
    return (block.allNaN() || (e.low <= block.low && block.high <= e.high)) &&
           (!block.hasNaN || e.hasNaN);
  }
  const Rows b = RowsOf(r, block);
  const Rows c = RowsOf(r, e);
  return c.top <= b.top && b.bottom <= c.bottom;
}

struct PlannedColumn {
  uint64_t first = 0;  // the column's samples, [first, end) of the recording
  uint64_t end = 0;
  SampleExtremes e;
  double last = 0.0;
  bool lastRead = false;
};

// Samples viewStart ... viewStart + len - 1 reduced to columns 0 ... n, reading only what can
// change a result. The index stands in for the whole blocks inside a column; of a block an
// edge cuts, the samples are read only when the block's extremes reach beyond the rest of the
// column. A column's last sample comes with the samples at its end where those are read;
// otherwise, on a plot, it is read only where the next drawn column's own segment does not
// already hold every row of the block it lies in (the join to it then changes nothing), and
// in volts always. What is wanted is read in few calls, in two rounds: the extremes, then
// the last samples they leave wanted.
bool PlanColumns(uint64_t viewStart, uint64_t len, int32_t n, const SampleSource& source,
                 const SampleIndex* index, const Resolution& resolution,
                 std::vector<PlannedColumn>& columns, FileError& error, ReadWorkers* workers) {
  columns.assign(static_cast<std::size_t>(n) + 1, PlannedColumn{});
  const double ratio = static_cast<double>(n) / static_cast<double>(len);
  // Each column's samples are one run of consecutive indexes, found by search instead of
  // converting every sample.
  uint64_t first = 0;
  for (int32_t k = 0; k <= n && first < len; ++k) {
    const uint64_t end = k == n ? len : FirstSampleOfColumn(k + 1, ratio, len);
    columns[k].first = viewStart + first;
    columns[k].end = viewStart + end;
    first = end;
  }
  std::vector<WantedRange> wanted;
  const auto want = [&wanted](uint64_t from, uint64_t to, int32_t k) {
    for (; from < to; from += std::min(to - from, kReadBatchSamples)) {
      wanted.push_back({from, std::min(to, from + kReadBatchSamples), k});
    }
  };
  SampleExtremes block;
  for (int32_t k = 0; k <= n; ++k) {
    PlannedColumn& c = columns[k];
    if (index == nullptr || c.end - c.first < 2 * SampleIndex::kBlock) {
      want(c.first, c.end, k);
      continue;
    }
    const SampleIndex::Covered covered = index->Extremes(c.first, c.end, c.e);
    if (covered.first == covered.end) {
      want(c.first, c.end, k);
      continue;
    }
    const SampleExtremes inner = c.e;
    const auto needed = [&](uint64_t at) {
      return !index->BlockExtremesAt(at, block) || !Within(resolution, block, inner);
    };
    if (covered.first > c.first && needed(c.first)) {
      // The last sample of the column before lies next to it: one call reads both.
      if (k > 0 && columns[k - 1].first < columns[k - 1].end &&
          (wanted.empty() || wanted.back().end != columns[k - 1].end)) {
        want(columns[k - 1].end - 1, columns[k - 1].end, k - 1);
      }
      want(c.first, covered.first, k);
    }
    if (covered.end < c.end && needed(covered.end)) {
      want(covered.end, c.end, k);
    }
  }
  const auto use = [&columns](const WantedRange& range, const double* samples) {
    PlannedColumn& c = columns[range.owner];
    const auto count = static_cast<std::size_t>(range.end - range.first);
    MergeExtremes(c.e, FindExtremes(samples, count));
    if (range.end == c.end) {
      c.last = samples[count - 1];
      c.lastRead = true;
    }
  };
  if (!ReadWantedRanges(source, wanted, use, error, workers)) {
    return false;
  }
  wanted.clear();
  for (int32_t k = 0; k <= n; ++k) {
    const PlannedColumn& c = columns[k];
    if (c.first == c.end || c.lastRead) {
      continue;
    }
    if (resolution.rows != nullptr) {
      // Only a drawn column joins to the one before it, and only its own rows can hide the
      // join.
      const PlannedColumn* next = k + 1 < n ? &columns[k + 1] : nullptr;
      if (next == nullptr ||
          (index != nullptr && next->first < next->end &&
           index->BlockExtremesAt(c.end - 1, block) && Within(resolution, block, next->e))) {
        continue;
      }
    }
    want(c.end - 1, c.end, k);
  }
  return ReadWantedRanges(source, wanted, use, error, workers);
}

void MarkEmpty(const PlotGeometry& geometry, ColumnCache& columns, int32_t k) {
  columns.columnMinY[k] = geometry.plotRect.bottom + 1000;
  columns.columnMaxY[k] = geometry.plotRect.top - 1000;
}

// A column without samples repeats the previous value; every column reaches
// back to the previous column's last value so the trace stays connected.
void JoinToPrevious(const PlotGeometry& geometry, ColumnCache& columns, int32_t k) {
  const int32_t previous = columns.columnLastY[k - 1];
  if (columns.columnMinY[k] == geometry.plotRect.bottom + 1000) {
    columns.columnLastY[k] = previous;
    columns.columnMinY[k] = previous;
    columns.columnMaxY[k] = previous;
  }
  columns.columnMinY[k] = std::min(columns.columnMinY[k], previous);
  columns.columnMaxY[k] = std::max(columns.columnMaxY[k], previous);
}

}  // namespace

bool ReduceViewColumns(uint64_t viewStart, uint64_t len, int32_t n, const SampleSource& source,
                       const SampleIndex* index,
                       const std::function<void(int32_t, const SampleExtremes&, double)>& column,
                       FileError& error) {
  if (len == 0 || n <= 0) {
    return true;
  }
  std::vector<PlannedColumn> columns;
  if (!PlanColumns(viewStart, len, n, source, index, Resolution{}, columns, error, nullptr)) {
    return false;
  }
  for (int32_t k = 0; k <= n; ++k) {
    if (columns[k].first < columns[k].end) {
      column(k, columns[k].e, columns[k].last);
    }
  }
  return true;
}

bool BuildViewColumns(const PlotGeometry& geometry, const ZoomState& zoom,
                      const SampleSource& source, const SampleIndex* index, ColumnCache& columns,
                      FileError& error) {
  const int32_t n = geometry.columnCount();
  const uint64_t len = VisibleLength(zoom);
  const VoltScale volts = MakeVoltScale(geometry);
  const Resolution rows{&volts, geometry.plotRect.top};
  if (source.InMemory() == nullptr && columns.reads == nullptr) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    columns.reads = std::make_shared<ReadWorkers>(std::min(kReadThreads, cores) - 1);
  }
  std::vector<PlannedColumn> planned;
  if (len > 0 && n > 0 &&
      !PlanColumns(zoom.viewStart, len, n, source, index, rows, planned, error,
                   columns.reads.get())) {
    return false;  // the columns on screen stay as they were
  }
  for (int32_t k = 0; k <= n; ++k) {
    MarkEmpty(geometry, columns, k);
  }
  if (planned.empty()) {
    return true;
  }
  for (int32_t k = 0; k <= n; ++k) {
    const PlannedColumn& c = planned[k];
    if (c.first < c.end) {
      SegmentOf(volts, geometry.plotRect.top, c.e, c.last, columns.columnLastY[k],
                columns.columnMinY[k], columns.columnMaxY[k]);
    }
  }
  // A last sample left unread could not move the next column's segment: it stands on that
  // segment's top row (the last drawn column's and the one past it on their own), where the
  // join adds nothing.
  for (int32_t k = 0; k <= n; ++k) {
    if (planned[k].first < planned[k].end && !planned[k].lastRead) {
      columns.columnLastY[k] = columns.columnMinY[k + 1 < n ? k + 1 : k];
    }
  }
  for (int32_t k = 1; k < n; ++k) {
    JoinToPrevious(geometry, columns, k);
  }
  return true;
}

void BuildViewColumns(const PlotGeometry& geometry, const ZoomState& zoom, const double* samples,
                      ColumnCache& columns) {
  const MemorySamples memory(samples, static_cast<int64_t>(zoom.viewStart + VisibleLength(zoom)));
  FileError error;  // memory cannot fail to be read
  BuildViewColumns(geometry, zoom, memory, nullptr, columns, error);
}

void BuildLiveColumnMap(const PlotGeometry& geometry, int32_t count, ColumnCache& columns) {
  const int32_t n = geometry.columnCount();
  std::fill(columns.columnLastSample.begin(), columns.columnLastSample.begin() + n + 1, -1);
  if (count <= 0) {
    return;
  }
  const double ratio = static_cast<double>(n) / static_cast<uint32_t>(count);
  for (int32_t r = 0; r < count; ++r) {
    columns.columnLastSample[ColumnOf(static_cast<uint32_t>(r), ratio)] = r;
  }
  for (int32_t k = 1; k < n; ++k) {
    if (columns.columnLastSample[k] == -1) {
      columns.columnLastSample[k] = columns.columnLastSample[k - 1];
    }
  }
}

bool BuildLiveColumn(const PlotGeometry& geometry, const double* samples, int32_t available,
                     int32_t k, ColumnCache& columns) {
  if (k < 0 || k >= geometry.columnCount()) {
    return false;
  }
  MarkEmpty(geometry, columns, k);
  // The column's own samples: those after the previous column's last one.
  const int32_t first = k == 0 ? 0 : columns.columnLastSample[k - 1] + 1;
  const int32_t last = columns.columnLastSample[k];
  const int32_t end = std::min(last + 1, std::max(available, 0));
  if (end > first) {
    ReduceColumn(MakeVoltScale(geometry), geometry.plotRect.top, samples + first,
                 static_cast<std::size_t>(end - first), columns.columnLastY[k],
                 columns.columnMinY[k], columns.columnMaxY[k]);
  }
  if (k >= 1) {
    JoinToPrevious(geometry, columns, k);
  }
  return last < available;
}

}  // namespace ktv
