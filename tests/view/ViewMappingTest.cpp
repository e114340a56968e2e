#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "tests/view/ViewFixtures.h"
#include "view/PlotGeometry.h"
#include "view/ViewMapping.h"
#include "view/VoltScale.h"

namespace ktv {
namespace {

using test::HundredColumnGeometry;
using test::ViewOf;

TEST(ViewMappingTest, HundredColumnsThousandSamples) {
  const PlotGeometry g = HundredColumnGeometry();
  const ZoomState zoom = ViewOf(0, 1000);
  const int32_t left = g.plotRect.left;
  const int32_t right = g.plotRect.right;
  EXPECT_EQ(ColumnToSample(g, zoom, left), 0u);
  EXPECT_EQ(ColumnToSample(g, zoom, left + 50), 500u);
  // The last column is 99 columns from the left at 10 samples each, hence 990. One column further
  // stands for the view's end, 1000, which is one past its last sample; columns beyond that stay
  // at 1000.
  EXPECT_EQ(ColumnToSample(g, zoom, right), 990u);
  EXPECT_EQ(ColumnToSample(g, zoom, right + 1), 1000u);
  EXPECT_EQ(ColumnToSample(g, zoom, 5000), 1000u);
  EXPECT_EQ(ColumnToSample(g, zoom, left - 1), 0u);
  EXPECT_EQ(ColumnToSample(g, zoom, -5000), 0u);
  EXPECT_EQ(SampleToColumn(g, zoom, 0), left);
  EXPECT_EQ(SampleToColumn(g, zoom, 4), left);      // 0.4 + 0.5 cut
  EXPECT_EQ(SampleToColumn(g, zoom, 5), left + 1);  // 0.5 + 0.5
  EXPECT_EQ(SampleToColumn(g, zoom, 500), left + 50);
  EXPECT_EQ(SampleToColumn(g, zoom, 1000), right + 1);
  // Scaling alone would give 100.1 + 0.5, cut to 100, the same column as the end itself. A sample
  // past the view goes one column further so the two can be told apart.
  EXPECT_EQ(SampleToColumn(g, zoom, 1001), right + 2);
}

TEST(ViewMappingTest, OffsetViewAndPositionsBeforeIt) {
  const PlotGeometry g = HundredColumnGeometry();
  const ZoomState zoom = ViewOf(300, 50);  // two columns per sample
  EXPECT_EQ(ColumnToSample(g, zoom, g.plotRect.left), 300u);
  EXPECT_EQ(ColumnToSample(g, zoom, g.plotRect.left + 3), 302u);  // 1.5 + 0.5
  EXPECT_EQ(SampleToColumn(g, zoom, 301), g.plotRect.left + 2);
  EXPECT_EQ(SampleToColumn(g, zoom, 350), g.plotRect.right + 1);
  // Before the view: a column left of the frame, not a wrapped huge column.
  EXPECT_EQ(SampleToColumn(g, zoom, 299), g.plotRect.left - 2);
  // Sample 0 lies 300 samples before the view, which would scale to 600 columns; it gets the same
  // column, two left of the plot, as sample 299.
  EXPECT_EQ(SampleToColumn(g, zoom, 0), g.plotRect.left - 2);
  EXPECT_FALSE(IsSampleInView(g, zoom, 1000, 0));
  EXPECT_EQ(ClampToPlotX(g, -7), g.plotRect.left);
  EXPECT_EQ(ClampToPlotX(g, 40), 40);
  EXPECT_EQ(ClampToPlotX(g, 400), g.plotRect.right);
}

TEST(ViewMappingTest, ColumnInViewDependsOnTheViewEnds) {
  const PlotGeometry g = HundredColumnGeometry();
  const int32_t l = g.plotRect.left;
  const int32_t r = g.plotRect.right;
  struct Case {
    uint32_t start, len;
    bool left, right, frame;  // x = l, x = r, x = r + 1
  };
  // The left column counts only when the view starts at sample 0, and the column after the right
  // one only when start + len reaches the 1000 samples. For 500 + 500 the end is reached; for 250
  // + 500 = 750 it is not.
  const Case cases[] = {
      {0, 1000, true, true, true},     // whole recording
      {0, 500, true, true, false},     // starts at 0, ends early
      {500, 500, false, true, true},   // ends at the end
      {250, 500, false, true, false},  // neither
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    const ZoomState zoom = ViewOf(c.start, c.len);
    EXPECT_EQ(IsColumnInView(g, zoom, 1000, l), c.left);
    EXPECT_EQ(IsColumnInView(g, zoom, 1000, r), c.right);
    EXPECT_EQ(IsColumnInView(g, zoom, 1000, r + 1), c.frame);
    EXPECT_TRUE(IsColumnInView(g, zoom, 1000, l + 1));
    EXPECT_FALSE(IsColumnInView(g, zoom, 1000, l - 1));
    EXPECT_FALSE(IsColumnInView(g, zoom, 1000, r + 2));
  }
}

TEST(ViewMappingTest, VoltsToRows) {
  const PlotGeometry g = HundredColumnGeometry();  // top 0, H 220
  const double inf = std::numeric_limits<double>::infinity();
  // Ten rows per volt, rounded by adding 0.5 and cutting: 0.05 V lies at 109.5 and gives 110,
  // -0.05 V at 110.5 gives 111. Voltages beyond 11 V, infinities included, stop at the edge rows.
  const struct {
    double volts;
    int32_t y;
  } cases[] = {
      {0.0, 110},   {10.0, 10}, {-10.0, 210},  {11.0, 0},         {-11.0, 220}, {11.5, 0},
      {-11.5, 220}, {1e300, 0}, {-1e300, 220}, {inf, 0},          {-inf, 220},  {0.05, 110},
      {-0.05, 111}, {10.96, 0}, {-10.96, 220}, {std::nan(""), 0},  // NaN is drawn on the top row
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VoltsToY(g, c.volts), c.y) << c.volts;
  }
}

TEST(ViewMappingTest, SampleAtHoldsTheLastSampleAtTheEnd) {
  const double samples[] = {1.5, -2.5, 3.25};
  EXPECT_EQ(SampleAt(samples, 3, 0), 1.5);
  EXPECT_EQ(SampleAt(samples, 3, 2), 3.25);
  EXPECT_EQ(SampleAt(samples, 3, 3), 3.25);
  // Indexes past the end hold the last sample however large they are; with a count of 0 there is
  // none to hold, so the result is 0.0.
  EXPECT_EQ(SampleAt(samples, 3, 4000000000u), 3.25);
  EXPECT_EQ(SampleAt(samples, 1, 1), 1.5);
  EXPECT_EQ(SampleAt(samples, 0, 0), 0.0);
}

TEST(ViewMappingTest, SampleTimes) {
  // Time is index * divider * 20000 ns. The products need 64 bits: the largest case below reaches
  // 10^15.
  EXPECT_EQ(SampleTimeNs(1, 0), 0);
  EXPECT_EQ(SampleTimeNs(1, 1), 20000);
  EXPECT_EQ(SampleTimeNs(1, 10000), 200000000);
  // Largest divider and count: 1 s per sample for a million samples.
  EXPECT_EQ(SampleTimeNs(50000, 1000000), 1000000000000000);
  EXPECT_EQ(SampleTimeNs(-1, 3), -60000);
}

// Positions past 2^32 map as the same view near the start does: a view that crosses
// 2^32, and one at the end of a recording longer than 2^32, shifted to a small start.
TEST(ViewMappingTest, ViewsPast32BitsMapAsTheSameViewNearTheStart) {
  const uint64_t count = (uint64_t{1} << 32) + 5;
  for (const PlotGeometry& g : {HundredColumnGeometry(), MainWindowPlotGeometry()}) {
    for (const uint64_t len : {uint64_t{61}, uint64_t{1000}, uint64_t{123457}, count / 2}) {
      for (const uint64_t start : {(uint64_t{1} << 32) - len / 2, count - len}) {
        SCOPED_TRACE(testing::Message() << g.columnCount() << " columns, " << start << "+" << len);
        ZoomState far;
        far.zoomLengths[0] = len;
        far.viewStart = start;
        ZoomState near = far;
        near.viewStart = 1000;  // neither end of its recording, as far is not at the start
        const uint64_t nearCount = 1000 + len + (start + len == count ? 0 : 7);
        for (int32_t x = g.plotRect.left - 2; x <= g.plotRect.right + 2; ++x) {
          ASSERT_EQ(ColumnToSample(g, far, x) - start, ColumnToSample(g, near, x) - 1000) << x;
          ASSERT_EQ(IsColumnInView(g, far, count, x), IsColumnInView(g, near, nearCount, x));
        }
        // Every position near both ends, a few thousand between them.
        const uint64_t stride = len / 5000 + 1;
        for (uint64_t j = 0; j <= len + 1; j += j < 5000 || len - j < 5000 ? 1 : stride) {
          ASSERT_EQ(SampleToColumn(g, far, start + j), SampleToColumn(g, near, 1000 + j)) << j;
        }
        EXPECT_EQ(SampleToColumn(g, far, start - 1), g.plotRect.left - 2);
        EXPECT_EQ(SampleToColumn(g, far, start + len), g.plotRect.right + 1);
        EXPECT_EQ(ColumnToSample(g, far, g.plotRect.right + 1), start + len);
      }
    }
  }
}

// A file's own rate: whole nanoseconds, the nearest one, a half rounded up; a divider's
// times stay exact past 2^32 samples; past 292 years the time is held, not wrapped.
TEST(ViewMappingTest, SampleTimesOnEveryClock) {
  const struct {
    SampleClock clock;
    uint64_t i;
    int64_t ns;
  } cases[] = {
      {{1, 0}, 10000, 200000000},
      {{1, 0}, (uint64_t{1} << 32) + 5, 85899346020000},
      {{50000, 0}, 4'320'000'000, 4'320'000'000'000'000'000},
      {{-2, 0}, 3, -120000},
      {{0, 44100}, 1, 22676},  // 22675.73
      {{0, 44100}, 44100 * 3600, 3'600'000'000'000},
      {{0, 3}, 1, 333333333},      // .33 down
      {{0, 3}, 2, 666666667},      // .67 up
      {{0, 2'000'000'000}, 1, 1},  // a half, up
      {{0, 2'000'000'000}, 3, 2},  // 1.5
      {{0, 48000}, 0, 0},
      {{0, 0}, 7, 0},  // no rate, no time
      {{0, 1}, uint64_t{1} << 40, INT64_MAX},
      {{50000, 0}, uint64_t{1} << 40, INT64_MAX},
      {{-1, 0}, uint64_t{1} << 62, INT64_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SampleTimeNs(c.clock, c.i), c.ns)
        << c.clock.clockDivider << "/" << c.clock.rateHz << " at " << c.i;
  }
  // The divider's own overload is the same clock.
  EXPECT_EQ(SampleTimeNs(5, (uint64_t{1} << 33) + 1),
            SampleTimeNs(SampleClock{5, 0}, (uint64_t{1} << 33) + 1));
}

TEST(ViewMappingTest, TimeGridSpacing) {
  // Spacings are 1, 2 or 5 times a power of ten, chosen from a tenth of the length: 39 gives 3.9
  // and takes 2, 40 gives 4 and takes 5, 80 gives 8 and takes 10. Short lengths, 0 included, get 1
  // and never 0.
  const struct {
    uint32_t len, spacing;
  } cases[] = {
      {1000000, 100000}, {7812, 500},       {61, 5},   {5, 1},  {0, 1},  {9, 1},   {10, 1},
      {19, 1},           {20, 2},           {39, 2},   {40, 5}, {79, 5}, {80, 10}, {99, 10},
      {100, 10},         {3456 * 10, 2000}, {976, 100}};
  for (const auto& c : cases) {
    EXPECT_EQ(TimeGridSpacing(c.len), c.spacing) << c.len;
  }
}

}  // namespace
}  // namespace ktv
