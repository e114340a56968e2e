#include <algorithm>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/view/ViewFixtures.h"
#include "view/LabelThinning.h"
#include "view/PlotGeometry.h"
#include "view/ViewMapping.h"

namespace ktv {
namespace {

// The fewest columns between lines `step` apart, found by drawing every view of
// the level: the golden model of LeastLineDistance.
int64_t LeastDistanceOfEveryView(const PlotGeometry& geometry, ZoomState zoom, uint32_t sampleCount,
                                 uint64_t step) {
  const uint64_t len = VisibleLength(zoom);
  const uint64_t spacing = TimeGridSpacing(len);
  int64_t least = std::numeric_limits<int64_t>::max();
  for (uint32_t start = 0; start + len <= sampleCount; ++start) {
    zoom.viewStart = start;
    // The lines the drawing visits; both of a pair are in view while the
    // second is, the step being a multiple of the spacing. 0 only when the
    // view starts there.
    const uint64_t first = start == 0 ? 0 : start + (spacing - start % spacing);
    for (uint64_t p = first; p + step < uint64_t{start} + len; p += spacing) {
      // Below the view's end, both are sample indexes.
      const auto line = static_cast<uint32_t>(p);
      const auto next = static_cast<uint32_t>(p + step);
      least = std::min<int64_t>(
          least, SampleToColumn(geometry, zoom, next) - SampleToColumn(geometry, zoom, line));
    }
  }
  return least;
}

// Every level of a few recordings on the window's plot and on a narrow one,
// strides 1 to 8: the shortcut for many views agrees with walking them all.
TEST(LabelThinningTest, LeastLineDistanceIsWhatEveryViewOfTheLevelShows) {
  for (const PlotGeometry& geometry : {MainWindowPlotGeometry(), test::HundredColumnGeometry()}) {
    for (const uint32_t count : {50u, 130u, 1000u, 4321u, 10000u}) {
      ZoomState zoom;
      BuildZoomLadder(zoom, count, geometry.columnCount());
      for (zoom.zoomLevel = 0; zoom.zoomLevel <= zoom.maxZoomLevel; ++zoom.zoomLevel) {
        const uint64_t spacing = TimeGridSpacing(VisibleLength(zoom));
        for (const uint64_t stride : {1u, 2u, 4u, 8u}) {
          const int64_t walked = LeastDistanceOfEveryView(geometry, zoom, count, stride * spacing);
          if (walked != std::numeric_limits<int64_t>::max()) {
            EXPECT_EQ(LeastLineDistance(geometry, zoom, count, stride * spacing), walked)
                << geometry.columnCount() << " columns, " << count << " samples, level "
                << zoom.zoomLevel << ", stride " << stride;
          }
        }
      }
    }
  }
}

// On 100 columns a view of 200 samples has lines every 20 samples, 10 columns apart: labels
// stay while they leave the gap asked for between them (a blank column at the least),
// and a label one column wider must go.
TEST(LabelThinningTest, LabelsCloserThanTheGapAreLeftOutAndNoMoreThanThat) {
  const PlotGeometry geometry = test::HundredColumnGeometry();
  ZoomState zoom = test::ViewOf(0, 200);
  ASSERT_EQ(TimeGridSpacing(200), 20u);
  const struct {
    int32_t widest;
    int32_t gap;
    uint32_t stride;
  } cases[] = {
      {0, 1, 1},  {9, 1, 1},  {10, 1, 2},  {19, 1, 2},   {20, 1, 4}, {39, 1, 4},
      {40, 1, 8}, {79, 1, 8}, {80, 1, 16}, {500, 1, 16}, {9, 0, 1},  {10, 0, 2},
      {4, 6, 1},  {5, 6, 2},  {14, 6, 2},  {15, 6, 4},   {33, 7, 4}, {34, 7, 8},
      {0, 10, 1}, {0, 11, 2}, {73, 7, 8},  {74, 7, 16},
  };
  for (const auto& c : cases) {
    // 200 samples alone: one view. 5000: the view scrolls to every offset.
    for (const uint32_t count : {200u, 5000u}) {
      EXPECT_EQ(LevelLabelStride(geometry, zoom, count, c.widest, c.gap), c.stride)
          << c.widest << " columns wide, a gap of " << c.gap << ", " << count << " samples";
    }
  }
  zoom.viewStart = 1234;  // the stride belongs to the level, not to the view
  EXPECT_EQ(LevelLabelStride(geometry, zoom, 5000, 10, 1), 2u);
}

TEST(LabelThinningTest, WidestCandidatesAreTheLastLinesBeforeTheEnd) {
  const struct {
    uint64_t count;
    uint64_t spacing;
    std::vector<uint64_t> positions;
  } cases[] = {
      {0, 10, {}},
      {1, 10, {0}},
      {31, 10, {30, 20, 10, 0}},
      {30, 10, {20, 10, 0}},
      {1000000, 10, {999990, 999980, 999970, 999960, 999950, 999940, 999930,
                     999920, 999910, 999900, 999890, 999880, 999870, 999860,
                     999850, 999840, 999830, 999820, 999810, 999800}},
      {(uint64_t{1} << 32) + 5,
       500'000'000,
       {4'000'000'000, 3'500'000'000, 3'000'000'000, 2'500'000'000, 2'000'000'000, 1'500'000'000,
        1'000'000'000, 500'000'000, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WidestLabelCandidates(c.count, c.spacing), c.positions) << c.count;
  }
}

TEST(LabelThinningTest, ShownLabelsAreCountedFromSampleZero) {
  std::vector<uint64_t> shown;
  for (uint64_t index = 7; index < 16; ++index) {
    if (LabelShown(index, 2)) {
      shown.push_back(index);
    }
  }
  EXPECT_EQ(shown, (std::vector<uint64_t>{8, 10, 12, 14}));
  EXPECT_TRUE(LabelShown(0, 1u << 20));
}

}  // namespace
}  // namespace ktv
