/*
 * Converts between plot columns and sample positions by scaling the offset from the view's start
 * with the ratio of visible samples to columns. Both directions take the length from the current
 * zoom level, so a result holds only until the zoom or the geometry changes. The visibility tests
 * work on columns: a sample is mapped first and its column is then judged. Sample lookup, position
 * times and the time grid's spacing complete the set.
 */
#include "view/ViewMapping.h"

namespace ktv {

uint64_t ColumnToSample(const PlotGeometry& geometry, const ZoomState& zoom, int32_t x) {
  const uint64_t len = VisibleLength(zoom);
  if (x > geometry.plotRect.right) {
    return zoom.viewStart + len;
  }
  if (x < geometry.plotRect.left) {
    return zoom.viewStart;
  }
  const double ratio = static_cast<double>(len) / geometry.columnCount();
  // Rounds to the nearest sample: with 100 samples on 800 columns the ratio is 0.125, so column 3
  // gives 0.875 and sample 0, column 4 gives 1.0 and sample 1.
  const double offset = (x - geometry.plotRect.left) * ratio + 0.5;
  return zoom.viewStart + static_cast<uint64_t>(static_cast<int64_t>(offset));
}

int32_t SampleToColumn(const PlotGeometry& geometry, const ZoomState& zoom, uint64_t i) {
  const uint64_t len = VisibleLength(zoom);
  // Strictly greater: the end position itself must pass on to the scaling below, which puts it on
  // the frame column.
  if (i > zoom.viewStart + len) {
    return geometry.plotRect.right + 2;
  }
  // Unsigned, i - viewStart would wrap to a column far beyond any int.
  if (i < zoom.viewStart) {
    return geometry.plotRect.left - 2;
  }
  // Only i == viewStart gets this far with an empty view; the ratio would be infinite, and 0 times
  // it a NaN that cannot be cast to int.
  if (len == 0) {
    return geometry.plotRect.left;
  }
  const double ratio = static_cast<double>(geometry.columnCount()) / static_cast<double>(len);
  return geometry.plotRect.left +
         static_cast<int32_t>(static_cast<double>(i - zoom.viewStart) * ratio + 0.5);
}

int32_t ClampToPlotX(const PlotGeometry& geometry, int32_t x) {
  if (x < geometry.plotRect.left) {
    x = geometry.plotRect.left;
  }
  if (x > geometry.plotRect.right) {
    x = geometry.plotRect.right;
  }
  return x;
}

bool IsColumnInView(const PlotGeometry& geometry, const ZoomState& zoom, uint64_t sampleCount,
                    int32_t x) {
  const bool fromStart = zoom.viewStart == 0;
  const bool toEnd = zoom.viewStart + VisibleLength(zoom) == sampleCount;
  const bool leftOk = fromStart ? x >= geometry.plotRect.left : x > geometry.plotRect.left;
  const bool rightOk = toEnd ? x <= geometry.plotRect.right + 1 : x <= geometry.plotRect.right;
  return leftOk && rightOk;
}

bool IsSampleInView(const PlotGeometry& geometry, const ZoomState& zoom, uint64_t sampleCount,
                    uint64_t i) {
  // The columns SampleToColumn gives for positions outside the view, left - 2 and right + 2, fail
  // even the wider limits, so no separate range test is needed.
  return IsColumnInView(geometry, zoom, sampleCount, SampleToColumn(geometry, zoom, i));
}

double SampleAt(const double* samples, uint64_t sampleCount, uint64_t i) {
  if (sampleCount == 0) {
    return 0.0;
  }
  return samples[i < sampleCount ? i : sampleCount - 1];
}

bool SampleAt(const SampleSource& source, uint64_t sampleCount, uint64_t i, double& value,
              FileError& error) {
  if (sampleCount == 0) {
    value = 0.0;
    return true;
  }
  const uint64_t at = i < sampleCount ? i : sampleCount - 1;
  return source.Read(static_cast<int64_t>(at), 1, &value, error);
}

int64_t SampleTimeNs(int32_t clockDivider, uint64_t i) {
  return SampleTimeNs(SampleClock{clockDivider, 0}, i);
}

int64_t SampleTimeNs(const SampleClock& clock, uint64_t i) {
  return SampleClockTimeNs(clock, i);
}

uint64_t TimeGridSpacing(uint64_t len) {
  // Aims at about ten intervals, then reduces q to its leading digit. A len of 3600 gives q 360,
  // reduced to 3 with power 100, so m is 2 and the spacing 200. Leading digits 8 and 9 keep m at
  // 10, the next decade.
  uint64_t q = len < 10 ? 1 : len / 10;
  uint64_t power = 1;
  while (q >= 10) {
    q /= 10;
    power *= 10;
  }
  uint64_t m = 10;
  if (q == 1) {
    m = 1;
  } else if (q <= 3) {
    m = 2;
  } else if (q <= 7) {
    m = 5;
  }
  return m * power;
}

}  // namespace ktv
