/*
 * Exercises the reduction of samples to one vertical span per plot column, with rows counted
 * downwards. The whole-view build is compared with a literal one on random data, then pinned by
 * small recordings with known rows. The live path needs its map built first: the map tells how
 * many samples must be stored before a column is complete, and the finished columns must equal the
 * whole-view result.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/view/LiteralColumns.h"
#include "tests/view/RandomRecording.h"
#include "tests/view/ViewFixtures.h"
#include "view/ColumnCache.h"
#include "view/DialogLayout.h"
#include "view/PlotGeometry.h"

namespace ktv {
namespace {

using test::ExpectSameColumns;
using test::HundredColumnGeometry;
using test::LiteralViewColumns;
using test::RandomRecording;
using test::ViewOf;

TEST(ColumnCacheTest, FastBuildMatchesTheLiteralBuild) {
  std::mt19937 rng(58);
  PlotGeometry wide;
  ASSERT_TRUE(MakePlotGeometry(Rect{0, 0, 1100, 300}, Rect{0, 0, 1000, 200}, 11, 11, wide));
  const PlotGeometry geometries[] = {HundredColumnGeometry(), MainWindowPlotGeometry(), wide};
  // The short lengths sit around column counts and their multiples: 99 to 101 and 199 to 201
  // surround one and two samples per column of the hundred-column plot, where an off-by-one in the
  // mapping would show.
  const uint32_t lengths[] = {1,    2,    3,    7,    50,   92,    99,     100,    101,
                              199,  200,  201,  736,  737,  738,   1473,   1474,   1475,
                              1998, 1999, 2000, 4321, 9999, 65537, 333333, 1000000};
  ColumnCache columns;
  for (const PlotGeometry& g : geometries) {
    for (uint32_t count : lengths) {
      const std::vector<double> samples = RandomRecording(rng, count);
      for (int view = 0; view < 4; ++view) {
        // The views are the whole recording, then an eighth, a 64th and a 512th of it. The max
        // keeps one sample when the shift gives 0.
        const uint32_t len = view == 0 ? count : std::max<uint32_t>(1, count >> (view * 3));
        const uint32_t start = std::uniform_int_distribution<uint32_t>(0, count - len)(rng);
        SCOPED_TRACE(testing::Message() << "N " << g.columnCount() << " count " << count << " view "
                                        << start << "+" << len);
        BuildViewColumns(g, ViewOf(start, len), samples.data(), columns);
        ExpectSameColumns(LiteralViewColumns(g, start, len, samples.data()), columns,
                          g.columnCount());
      }
    }
  }
}

TEST(ColumnCacheTest, OneSampleIsAFlatLine) {
  const PlotGeometry g = HundredColumnGeometry();
  const double sample = 1.0;
  ColumnCache columns;
  BuildViewColumns(g, ViewOf(0, 1), &sample, columns);
  for (int32_t k = 0; k < 100; ++k) {
    // The unclamped rows expected with this geometry fit 110 - 10 * value, so 1.0 lands on row
    // 100.
    EXPECT_EQ(columns.columnMinY[k], 100) << k;
    EXPECT_EQ(columns.columnMaxY[k], 100) << k;
  }
}

// Four samples over 100 columns start 25 columns apart. A column where the value changes spans the
// old and new rows, so column 50 runs from 10 to 210; without that join the curve would break into
// loose pieces.
TEST(ColumnCacheTest, FewerSamplesThanColumnsMakeAStaircase) {
  const PlotGeometry g = HundredColumnGeometry();
  const double samples[] = {0.0, 10.0, -10.0, 0.0};  // columns 0, 25, 50, 75
  ColumnCache columns;
  BuildViewColumns(g, ViewOf(0, 4), samples, columns);
  EXPECT_EQ(columns.columnMinY[0], 110);
  EXPECT_EQ(columns.columnMaxY[0], 110);
  EXPECT_EQ(columns.columnMinY[24], 110);  // held until the next sample's column
  EXPECT_EQ(columns.columnMaxY[24], 110);
  EXPECT_EQ(columns.columnMinY[25], 10);  // the step up, joined to the old value
  EXPECT_EQ(columns.columnMaxY[25], 110);
  EXPECT_EQ(columns.columnMinY[26], 10);
  EXPECT_EQ(columns.columnMaxY[26], 10);
  EXPECT_EQ(columns.columnMinY[50], 10);  // the step down
  EXPECT_EQ(columns.columnMaxY[50], 210);
  EXPECT_EQ(columns.columnMinY[99], 110);
  EXPECT_EQ(columns.columnMaxY[99], 110);
}

// Sample i goes to the column nearest i / 10, halves up: 495 gives 49.5 and so column 50, 994
// gives column 99, and 995 to 999 fall on entry 100.
TEST(ColumnCacheTest, MoreSamplesThanColumnsMakeAnEnvelope) {
  const PlotGeometry g = HundredColumnGeometry();
  std::vector<double> samples(1000, 0.0);
  samples[502] = 10.0;  // column 50: samples 495..504
  samples[503] = -10.0;
  samples[999] = 11.0;  // entry 100, never drawn
  samples[994] = 15.0;  // column 99, clamped to the top row
  samples[993] = -15.0;
  ColumnCache columns;
  BuildViewColumns(g, ViewOf(0, 1000), samples.data(), columns);
  EXPECT_EQ(columns.columnMinY[49], 110);
  EXPECT_EQ(columns.columnMaxY[49], 110);
  EXPECT_EQ(columns.columnMinY[50], 10);
  EXPECT_EQ(columns.columnMaxY[50], 210);
  EXPECT_EQ(columns.columnLastY[50], 110);
  EXPECT_EQ(columns.columnMinY[99], 0);
  EXPECT_EQ(columns.columnMaxY[99], 220);
  // Sample 994 is the column's last, and its 15.0 is clamped from row -40 to 0. Entry 100 ends on
  // sample 999, whose 11.0 lands on row 0 without clamping.
  EXPECT_EQ(columns.columnLastY[99], 0);
  EXPECT_EQ(columns.columnLastY[100], 0);
}

// A minimum above the maximum marks a column with nothing to draw. The null pointer holds the
// build to reading no sample.
TEST(ColumnCacheTest, EmptyViewDrawsNothing) {
  const PlotGeometry g = HundredColumnGeometry();
  ColumnCache columns;
  BuildViewColumns(g, ViewOf(0, 0), nullptr, columns);
  for (int32_t k = 0; k < 100; ++k) {
    EXPECT_GT(columns.columnMinY[k], columns.columnMaxY[k]) << k;
  }
}

// For 1000 samples, entry k is 10k + 4, capped at the last index, 999. For 4 samples, a column in
// which no new sample starts repeats the index before it, so 24 still holds sample 0.
TEST(ColumnCacheTest, LiveMapHoldsEachColumnsLastSample) {
  const PlotGeometry g = HundredColumnGeometry();
  ColumnCache columns;
  BuildLiveColumnMap(g, 1000, columns);
  EXPECT_EQ(columns.columnLastSample[0], 4);
  EXPECT_EQ(columns.columnLastSample[50], 504);
  EXPECT_EQ(columns.columnLastSample[99], 994);
  EXPECT_EQ(columns.columnLastSample[100], 999);
  BuildLiveColumnMap(g, 4, columns);
  EXPECT_EQ(columns.columnLastSample[0], 0);
  EXPECT_EQ(columns.columnLastSample[24], 0);
  EXPECT_EQ(columns.columnLastSample[25], 1);
  EXPECT_EQ(columns.columnLastSample[99], 3);
}

// The live columns of a finished run equal the whole-view build, and a column
// asked for too early reads nothing at or beyond what has been stored: the
// samples sit in a buffer of exactly that size, so a sanitizer build catches
// a read past it.
TEST(ColumnCacheTest, LiveColumnsReadOnlyStoredSamples) {
  std::mt19937 rng(4);
  const PlotGeometry g = MainWindowPlotGeometry();
  const int32_t n = g.columnCount();
  for (int32_t count : {1, 5, 92, 736, 737, 738, 5000, 20000}) {
    SCOPED_TRACE(count);
    const std::vector<double> samples = RandomRecording(rng, count);
    ColumnCache whole;
    BuildViewColumns(g, ViewOf(0, count), samples.data(), whole);
    ColumnCache live;
    BuildLiveColumnMap(g, count, live);
    int32_t stored = 0;
    for (int32_t k = 0; k < n - 1; ++k) {
      // Half the time the monitor is early and sees only part of the column.
      const int32_t need = live.columnLastSample[k] + 1;
      // early can be 0 at the first column and can equal need, so the early call may or may not
      // complete the column and its result is not checked. The bounds are valid as long as the
      // map's entries never decrease, which keeps stored from passing need.
      const int32_t early = std::uniform_int_distribution<int32_t>(stored, need)(rng);
      std::vector<double> partial(samples.begin(), samples.begin() + early);
      BuildLiveColumn(g, partial.data(), early, k, live);
      stored = need;
      // Building the column again must replace what the early call left, and exactly need samples
      // must be enough to report it complete.
      std::vector<double> prefix(samples.begin(), samples.begin() + stored);
      ASSERT_TRUE(BuildLiveColumn(g, prefix.data(), stored, k, live));
      ASSERT_EQ(live.columnMinY[k], whole.columnMinY[k]) << k;
      ASSERT_EQ(live.columnMaxY[k], whole.columnMaxY[k]) << k;
      ASSERT_EQ(live.columnLastY[k], whole.columnLastY[k]) << k;
    }
  }
}

// Three of column 0's five samples already give a provisional span, at row 10 for the value 10.0,
// while the result stays false.
TEST(ColumnCacheTest, LiveColumnReportsAnIncompleteColumn) {
  const PlotGeometry g = HundredColumnGeometry();
  ColumnCache live;
  BuildLiveColumnMap(g, 1000, live);
  const std::vector<double> samples(3, 10.0);
  EXPECT_FALSE(BuildLiveColumn(g, samples.data(), 3, 0, live));  // column 0 needs 0..4
  EXPECT_EQ(live.columnMinY[0], 10);
  EXPECT_EQ(live.columnLastY[0], 10);
  EXPECT_FALSE(BuildLiveColumn(g, samples.data(), 3, 100, live));  // no such column
}

}  // namespace
}  // namespace ktv
