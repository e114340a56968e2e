#pragma once

// The golden model of the column build: the columns as their definition reads, every
// sample of the view converted and placed on its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "view/ColumnCache.h"
#include "view/PlotGeometry.h"

namespace ktv::test {

struct Columns {
  std::vector<int32_t> lastY, minY, maxY;
  std::vector<int32_t> ownMinY, ownMaxY;  // each column's own samples, before the join
};

// The row of a sample: clamped to +-11 V, a NaN on the top row.
inline int32_t LiteralY(const PlotGeometry& g, double v) {
  const int32_t h = g.height();
  const double scale = h * -0.5 / 11;
  const double offset = g.plotRect.top + h * 0.5 + 0.5;
  if (std::isnan(v)) {
    return g.plotRect.top;
  }
  return static_cast<int32_t>(std::clamp(v, -11.0, 11.0) * scale + offset);
}

// Columns 0 ... N with the empty marks.
inline Columns EmptyColumns(const PlotGeometry& g) {
  const int32_t n = g.columnCount();
  return Columns{std::vector<int32_t>(n + 1, 0),
                 std::vector<int32_t>(n + 1, g.plotRect.bottom + 1000),
                 std::vector<int32_t>(n + 1, g.plotRect.top - 1000),
                 {},
                 {}};
}

// An empty column repeats the one before; every column reaches back to its last value.
inline void JoinLiteralColumns(const PlotGeometry& g, Columns& c) {
  c.ownMinY = c.minY;
  c.ownMaxY = c.maxY;
  for (int32_t k = 1; k < g.columnCount(); ++k) {
    if (c.minY[k] == g.plotRect.bottom + 1000) {
      c.lastY[k] = c.minY[k] = c.maxY[k] = c.lastY[k - 1];
    }
    c.minY[k] = std::min(c.minY[k], c.lastY[k - 1]);
    c.maxY[k] = std::max(c.maxY[k], c.lastY[k - 1]);
  }
}

// sampleAt(i) gives sample i of the recording.
template <typename SampleAt>
Columns LiteralViewColumns(const PlotGeometry& g, uint64_t viewStart, uint64_t len,
                           SampleAt sampleAt) {
  Columns c = EmptyColumns(g);
  const double ratio = static_cast<double>(g.columnCount()) / static_cast<double>(len);
  for (uint64_t i = 0; i < len; ++i) {
    const auto k = static_cast<int64_t>(static_cast<double>(i) * ratio + 0.5);
    const int32_t y = LiteralY(g, sampleAt(viewStart + i));
    c.lastY[k] = y;
    c.minY[k] = std::min(c.minY[k], y);
    c.maxY[k] = std::max(c.maxY[k], y);
  }
  JoinLiteralColumns(g, c);
  return c;
}

inline Columns LiteralViewColumns(const PlotGeometry& g, uint64_t viewStart, uint64_t len,
                                  const double* samples) {
  return LiteralViewColumns(g, viewStart, len, [samples](uint64_t i) { return samples[i]; });
}

inline void ExpectSameColumns(const Columns& want, const ColumnCache& got, int32_t n) {
  for (int32_t k = 0; k <= n; ++k) {
    ASSERT_EQ(got.columnMinY[k], want.minY[k]) << "column " << k;
    ASSERT_EQ(got.columnMaxY[k], want.maxY[k]) << "column " << k;
    if (want.minY[k] <= want.maxY[k]) {
      ASSERT_EQ(got.columnLastY[k], want.lastY[k]) << "column " << k;
    }
  }
}

// The same for a build through an index, which reads a column's last sample only where it
// reaches the pixels: the join of the next drawn column to it. Every segment is compared,
// and the last value wherever the next column's own samples do not hide it.
inline void ExpectSameDrawnColumns(const Columns& want, const ColumnCache& got, int32_t n) {
  for (int32_t k = 0; k <= n; ++k) {
    ASSERT_EQ(got.columnMinY[k], want.minY[k]) << "column " << k;
    ASSERT_EQ(got.columnMaxY[k], want.maxY[k]) << "column " << k;
    const bool shows =
        k + 1 < n && (want.ownMinY[k + 1] > want.ownMaxY[k + 1] ||
                      want.lastY[k] < want.ownMinY[k + 1] || want.lastY[k] > want.ownMaxY[k + 1]);
    if (want.minY[k] <= want.maxY[k] && shows) {
      ASSERT_EQ(got.columnLastY[k], want.lastY[k]) << "column " << k;
    }
  }
}

}  // namespace ktv::test
