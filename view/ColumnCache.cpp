#include "view/ColumnCache.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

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

// The samples of one build: straight from memory where the source keeps them there,
// else read in pieces into one buffer.
class RangeReader {
 public:
  RangeReader(const SampleSource& source, FileError& error)
      : source_(source), memory_(source.InMemory()), error_(error) {}

  // The extremes of [first, end) merged into e, and sample end - 1 into last; nothing
  // for an empty range. False with the read error.
  bool Reduce(uint64_t first, uint64_t end, SampleExtremes& e, double& last) {
    if (memory_ != nullptr && first < end) {
      MergeExtremes(e, FindExtremes(memory_ + first, end - first));
      last = memory_[end - 1];
      return true;
    }
    while (first < end) {
      const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(end - first, kPiece));
      if (buffer_.size() < n) {
        buffer_.resize(n);
      }
      if (!source_.Read(static_cast<int64_t>(first), n, buffer_.data(), error_)) {
        return false;
      }
      MergeExtremes(e, FindExtremes(buffer_.data(), n));
      last = buffer_[n - 1];
      first += n;
    }
    return true;
  }

 private:
  static constexpr uint64_t kPiece = uint64_t{1} << 16;
  const SampleSource& source_;
  const double* memory_;
  std::vector<double> buffer_;
  FileError& error_;
};

// True when no sample of the block can change extremes e: all within them, and a NaN
// only where e has one already.
bool Within(const SampleExtremes& block, const SampleExtremes& e) {
  return (block.allNaN() || (e.low <= block.low && block.high <= e.high)) &&
         (!block.hasNaN || e.hasNaN);
}

// Samples [first, end) of the recording reduced to one column. The index stands in for
// the whole blocks of the range; of a block an edge cuts, the samples are read only when
// the block's own extremes reach beyond the rest of the column; and the last sample.
bool ReduceRange(RangeReader& reader, const SampleIndex* index, uint64_t first, uint64_t end,
                 SampleExtremes& e, double& last) {
  if (index == nullptr || end - first < 2 * SampleIndex::kBlock) {
    return reader.Reduce(first, end, e, last);
  }
  const SampleIndex::Covered covered = index->Extremes(first, end, e);
  if (covered.first == covered.end) {
    return reader.Reduce(first, end, e, last);
  }
  const SampleExtremes inner = e;
  SampleExtremes block;
  const auto needed = [&](uint64_t at) {
    return !index->BlockExtremesAt(at, block) || !Within(block, inner);
  };
  if (covered.first > first && needed(first) && !reader.Reduce(first, covered.first, e, last)) {
    return false;
  }
  const uint64_t tail = covered.end < end && needed(covered.end) ? covered.end : end - 1;
  return reader.Reduce(tail, end, e, last);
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
  const double ratio = static_cast<double>(n) / static_cast<double>(len);
  RangeReader reader(source, error);
  // Each column's samples are one run of consecutive indexes; reduce the run as a whole
  // instead of converting every sample.
  uint64_t first = 0;
  for (int32_t k = 0; k <= n && first < len; ++k) {
    const uint64_t end = k == n ? len : FirstSampleOfColumn(k + 1, ratio, len);
    if (end > first) {
      SampleExtremes e;
      double last = 0.0;
      if (!ReduceRange(reader, index, viewStart + first, viewStart + end, e, last)) {
        return false;
      }
      column(k, e, last);
    }
    first = end;
  }
  return true;
}

bool BuildViewColumns(const PlotGeometry& geometry, const ZoomState& zoom,
                      const SampleSource& source, const SampleIndex* index, ColumnCache& columns,
                      FileError& error) {
  // Built apart, so that a failed read leaves the columns on screen as they were.
  ColumnCache built = columns;
  const int32_t n = geometry.columnCount();
  for (int32_t k = 0; k <= n; ++k) {
    MarkEmpty(geometry, built, k);
  }
  const VoltScale volts = MakeVoltScale(geometry);
  const auto segment = [&](int32_t k, const SampleExtremes& e, double last) {
    SegmentOf(volts, geometry.plotRect.top, e, last, built.columnLastY[k], built.columnMinY[k],
              built.columnMaxY[k]);
  };
  if (!ReduceViewColumns(zoom.viewStart, VisibleLength(zoom), n, source, index, segment, error)) {
    return false;
  }
  if (VisibleLength(zoom) > 0) {
    for (int32_t k = 1; k < n; ++k) {
      JoinToPrevious(geometry, built, k);
    }
  }
  columns = built;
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
