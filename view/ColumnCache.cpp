#include "view/ColumnCache.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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

// Segment of one column from its samples: VoltsToY falls as the voltage rises,
// so the highest voltage gives the smallest y. A NaN maps to the top row.
void ReduceColumn(const VoltScale& volts, int32_t topRow, const double* values, std::size_t count,
                  int32_t& lastY, int32_t& minY, int32_t& maxY) {
  const SampleExtremes e = FindExtremes(values, count);
  lastY = VoltsToY(volts, values[count - 1]);
  minY = e.hasNaN ? topRow : VoltsToY(volts, e.high);
  maxY = e.allNaN() ? topRow : VoltsToY(volts, e.low);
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

void BuildViewColumns(const PlotGeometry& geometry, const ZoomState& zoom, const double* samples,
                      ColumnCache& columns) {
  const int32_t n = geometry.columnCount();
  for (int32_t k = 0; k <= n; ++k) {
    MarkEmpty(geometry, columns, k);
  }
  const uint64_t len = VisibleLength(zoom);
  if (len == 0) {
    return;
  }
  const double ratio = static_cast<double>(n) / static_cast<double>(len);
  const VoltScale volts = MakeVoltScale(geometry);
  const double* view = samples + zoom.viewStart;
  // Each column's samples are one run of consecutive indexes; reduce the run
  // as a whole instead of converting every sample.
  uint64_t first = 0;
  for (int32_t k = 0; k <= n && first < len; ++k) {
    const uint64_t end = k == n ? len : FirstSampleOfColumn(k + 1, ratio, len);
    if (end > first) {
      ReduceColumn(volts, geometry.plotRect.top, view + first, end - first, columns.columnLastY[k],
                   columns.columnMinY[k], columns.columnMaxY[k]);
    }
    first = end;
  }
  for (int32_t k = 1; k < n; ++k) {
    JoinToPrevious(geometry, columns, k);
  }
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
