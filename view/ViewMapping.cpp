/*
 * Links sample positions with plot columns in both directions and picks the spacing of the time
 * grid. The functions keep no state: geometry and zoom come in with each call, and the view is the
 * stretch of VisibleLength samples from viewStart. The two conversions round to the nearest, so
 * with more samples than columns a round trip need not return the same sample.
 */
#include "view/ViewMapping.h"

#include "device/Ktv58Protocol.h"

namespace ktv {

uint32_t ColumnToSample(const PlotGeometry& geometry, const ZoomState& zoom, int32_t x) {
  const uint32_t len = VisibleLength(zoom);
  if (x > geometry.plotRect.right) {
    // The end position, one past the last visible sample; SampleAt accepts it even at the end of
    // the recording.
    return zoom.viewStart + len;
  }
  if (x < geometry.plotRect.left) {
    return zoom.viewStart;
  }
  const double ratio = static_cast<double>(len) / geometry.columnCount();
  // The added 0.5 turns truncation into rounding: at 0.2 samples per column, column 3 gives 0.6 +
  // 0.5 = 1.1, so sample 1.
  const double offset = (x - geometry.plotRect.left) * ratio + 0.5;
  return zoom.viewStart + static_cast<uint32_t>(static_cast<int64_t>(offset));
}

int32_t SampleToColumn(const PlotGeometry& geometry, const ZoomState& zoom, uint32_t i) {
  const uint32_t len = VisibleLength(zoom);
  if (i > zoom.viewStart + len) {
    return geometry.plotRect.right + 2;
  }
  // Unsigned, i - viewStart would wrap to a column far beyond any int.
  if (i < zoom.viewStart) {
    return geometry.plotRect.left - 2;
  }
  // Only i == viewStart gets this far with an empty view; returning here avoids dividing by zero.
  if (len == 0) {
    return geometry.plotRect.left;
  }
  const double ratio = static_cast<double>(geometry.columnCount()) / len;
  return geometry.plotRect.left + static_cast<int32_t>((i - zoom.viewStart) * ratio + 0.5);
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

bool IsColumnInView(const PlotGeometry& geometry, const ZoomState& zoom, uint32_t sampleCount,
                    int32_t x) {
  const bool fromStart = zoom.viewStart == 0;
  const bool toEnd = zoom.viewStart + VisibleLength(zoom) == sampleCount;
  const bool leftOk = fromStart ? x >= geometry.plotRect.left : x > geometry.plotRect.left;
  const bool rightOk = toEnd ? x <= geometry.plotRect.right + 1 : x <= geometry.plotRect.right;
  return leftOk && rightOk;
}

bool IsSampleInView(const PlotGeometry& geometry, const ZoomState& zoom, uint32_t sampleCount,
                    uint32_t i) {
  // The columns left - 2 and right + 2, given for positions out of view, fail both edge tests.
  return IsColumnInView(geometry, zoom, sampleCount, SampleToColumn(geometry, zoom, i));
}

double SampleAt(const double* samples, uint32_t sampleCount, uint32_t i) {
  if (sampleCount == 0) {
    return 0.0;
  }
  return samples[i < sampleCount ? i : sampleCount - 1];
}

int64_t SampleTimeNs(int32_t clockDivider, uint32_t i) {
  // The period is a 32-bit product; wrapping keeps a corrupt divider defined.
  const auto period = static_cast<int32_t>(static_cast<uint32_t>(clockDivider) * kNsPerFrame);
  // 64-bit product: a period of 100000 ns at position 50000 is already 5000000000 ns.
  return static_cast<int64_t>(period) * static_cast<int64_t>(i);
}

uint32_t TimeGridSpacing(uint32_t len) {
  // Aims at about ten lines: len 4500 gives q = 450, reduced to 4 with power 100, so m = 5 and the
  // spacing is 500.
  uint32_t q = len < 10 ? 1 : len / 10;
  uint32_t power = 1;
  while (q >= 10) {
    q /= 10;
    power *= 10;
  }
  uint32_t m = 10;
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
