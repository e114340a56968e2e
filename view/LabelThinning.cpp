#include "view/LabelThinning.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "view/ViewMapping.h"

namespace ktv {

namespace {

// Views to walk one by one; with more, every offset of a line within the view
// occurs.
constexpr uint64_t kViewsWalked = 64;
// Offsets of a line pair measured one by one; the few levels with more are
// far from the deepest, where the lines stand wide apart.
constexpr uint64_t kOffsetsMeasured = 4096;

// Columns between the lines at offsets j and j + step from the view's start.
int64_t Distance(const PlotGeometry& geometry, ZoomState zoom, uint64_t j, uint64_t step) {
  zoom.viewStart = 0;
  return SampleToColumn(geometry, zoom, j + step) - SampleToColumn(geometry, zoom, j);
}

int64_t LeastDistanceWalked(const PlotGeometry& geometry, ZoomState zoom, uint64_t lastStart,
                            uint64_t step) {
  const uint64_t len = VisibleLength(zoom);
  const uint64_t spacing = TimeGridSpacing(len);
  int64_t least = std::numeric_limits<int64_t>::max();
  for (uint64_t start = 0; start <= lastStart; ++start) {
    zoom.viewStart = start;
    // The lines the drawing visits: 0 only when the view starts there.
    uint64_t p = start == 0 ? 0 : start + (spacing - start % spacing);
    for (; p + step < start + len; p += spacing) {
      const int64_t distance =
          SampleToColumn(geometry, zoom, p + step) - SampleToColumn(geometry, zoom, p);
      least = std::min(least, distance);
    }
  }
  return least;
}

}  // namespace

std::vector<uint64_t> WidestLabelCandidates(uint64_t sampleCount, uint64_t spacing) {
  std::vector<uint64_t> positions;
  if (sampleCount == 0 || spacing == 0) {
    return positions;
  }
  // Twenty: when the last decade of digits holds fewer than ten lines, the ten
  // before it may carry a decimal more.
  uint64_t p = (sampleCount - 1) / spacing * spacing;
  for (int i = 0; i < 20; ++i) {
    positions.push_back(p);
    if (p < spacing) {
      break;
    }
    p -= spacing;
  }
  return positions;
}

int64_t LeastLineDistance(const PlotGeometry& geometry, const ZoomState& zoom, uint64_t sampleCount,
                          uint64_t step) {
  const uint64_t len = VisibleLength(zoom);
  if (len == 0 || step >= len) {
    return std::numeric_limits<int64_t>::max();
  }
  const uint64_t lastStart = sampleCount > len ? sampleCount - len : 0;
  if (lastStart < std::max(kViewsWalked, TimeGridSpacing(len))) {
    return LeastDistanceWalked(geometry, zoom, lastStart, step);
  }
  // Views start at every residue of the spacing, so a pair of lines falls at
  // every offset j in [0, len - step) from the view's start, and its distance
  // depends on j alone. A short range is measured through the mapping itself.
  const uint64_t offsets = len - step;
  if (offsets <= kOffsetsMeasured) {
    int64_t least = std::numeric_limits<int64_t>::max();
    for (uint64_t j = 0; j < offsets; ++j) {
      least = std::min(least, Distance(geometry, zoom, j, step));
    }
    return least;
  }
  // A long range: the pair lands floor(step * N / len) columns apart at some
  // offset. Where that is whole it is the distance at every offset but those
  // where a line sits on half a column: there, with N / len having no exact
  // binary form, the rounding may go either way, so those are measured.
  const uint64_t columns = static_cast<uint64_t>(geometry.columnCount());
  // 128 bits: step x columns overflows 64 for a view past 2^54 samples.
  const unsigned __int128 product = static_cast<unsigned __int128>(step) * columns;
  int64_t least = static_cast<int64_t>(product / len);
  const uint64_t period = len / std::gcd(columns, len);
  const bool exactRatio = (period & (period - 1)) == 0;
  if (product % len != 0 || period % 2 != 0 || exactRatio) {
    return least;
  }
  if ((offsets - period / 2) / period >= kOffsetsMeasured) {
    return least - 1;
  }
  for (uint64_t j = period / 2; j < offsets; j += period) {
    least = std::min(least, Distance(geometry, zoom, j, step));
  }
  return least;
}

uint32_t LevelLabelStride(const PlotGeometry& geometry, const ZoomState& zoom, uint64_t sampleCount,
                          int32_t widest, int32_t gap) {
  const uint64_t len = VisibleLength(zoom);
  const uint64_t spacing = TimeGridSpacing(len);
  const int64_t blank = std::max(gap, 1);
  uint32_t stride = 1;
  // Once the stride passes the view's length a view holds one label at most.
  while (stride < (uint32_t{1} << 31) && stride * spacing < len &&
         LeastLineDistance(geometry, zoom, sampleCount, stride * spacing) - widest < blank) {
    stride *= 2;
  }
  return stride;
}

}  // namespace ktv
