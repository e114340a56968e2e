// The columns of a view built through a SampleSource and its SampleIndex against the
// per-sample rule: the index only saves reading, never changes a pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "files/SampleSource.h"
#include "tests/view/LiteralColumns.h"
#include "tests/view/RandomRecording.h"
#include "tests/view/measure/MeasureFixtures.h"
#include "view/ColumnCache.h"
#include "view/RangeReads.h"
#include "view/SampleIndex.h"
#include "view/ZoomState.h"

namespace ktv {
namespace {

using test::Columns;
using test::ExpectSameDrawnColumns;
using test::FailingSamples;
using test::LiteralViewColumns;
using test::RandomRecording;
using test::ReadOnlySamples;

SampleIndex IndexOf(const std::vector<double>& samples, std::size_t count) {
  SampleIndex index;
  index.Append(samples.data(), count);
  return index;
}

// Float samples a little above 0.5 V, repeating every `period`: a flat trace of a row or two.
std::vector<double> FlatRecording(std::size_t count, std::size_t period) {
  std::vector<double> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<float>(0.5 + 0.01 * static_cast<double>(i % period));
  }
  return samples;
}

// The view built from the samples in memory and as a file reads them, both with the index,
// each equal to the literal build.
void ExpectExactView(const PlotGeometry& g, const ZoomState& zoom,
                     const std::vector<double>& samples, const SampleIndex& index) {
  const uint64_t len = VisibleLength(zoom);
  SCOPED_TRACE(testing::Message() << "view " << zoom.viewStart << "+" << len << " of "
                                  << samples.size() << ", index of " << index.count());
  const Columns want = LiteralViewColumns(g, zoom.viewStart, len, samples.data());
  const MemorySamples memory(samples.data(), static_cast<int64_t>(samples.size()));
  const ReadOnlySamples file(samples);
  for (const SampleSource* source :
       {static_cast<const SampleSource*>(&memory), static_cast<const SampleSource*>(&file)}) {
    ColumnCache columns;
    FileError error;
    ASSERT_TRUE(BuildViewColumns(g, zoom, *source, &index, columns, error));
    ExpectSameDrawnColumns(want, columns, g.columnCount());
  }
}

// A one-sample spike on or beside a block boundary of every size, and the first and the
// last sample, on every rung of the ladder with the view centred on it (as zooming around
// the cursor there does), and the whole recording; in float samples (a float index) and in
// doubles.
TEST(IndexedColumnsTest, SpikesAtBlockBoundariesOnEveryRung) {
  const PlotGeometry g = MainWindowPlotGeometry();
  const std::size_t count = 1'000'003;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::size_t at;
    double value;
  } spikes[] = {
      {65536 * 7, 10.5},        // a moments block and a block of every level start there
      {4096 * 200 - 1, -10.5},  // the last sample before a second-level block
      {256 * 3001, nan},       {256 * 2000 + 1, inf}, {0, -9.0}, {count - 1, 9.5},
  };
  for (const bool floats : {true, false}) {
    std::vector<double> base(count);
    for (std::size_t i = 0; i < count; ++i) {
      const double v =
          2.0 * std::sin(static_cast<double>(i) * 1e-5) + 0.001 * static_cast<double>(i % 7);
      base[i] = floats ? static_cast<float>(v) : v;
    }
    for (const auto& spike : spikes) {
      SCOPED_TRACE(testing::Message() << (floats ? "floats" : "doubles") << ", spike at "
                                      << spike.at << " of " << spike.value);
      std::vector<double> samples = base;
      samples[spike.at] = spike.value;
      const SampleIndex index = IndexOf(samples, count);
      ASSERT_EQ(index.wide(), !floats);
      ZoomState zoom;
      BuildZoomLadder(zoom, count, g.columnCount());
      for (zoom.zoomLevel = 0; zoom.zoomLevel <= zoom.maxZoomLevel; ++zoom.zoomLevel) {
        RecentreView(zoom, spike.at, count);
        ExpectExactView(g, zoom, samples, index);
      }
    }
  }
}

// Random recordings of random lengths and random views of them, with NaN, infinities and
// values beyond the plot mixed in; the index built in pieces of random size, and at times
// behind the recording, as a followed file's index is between two refreshes.
TEST(IndexedColumnsTest, RandomViewsOfRandomRecordings) {
  std::mt19937 rng(2024);
  PlotGeometry narrow;
  ASSERT_TRUE(MakePlotGeometry(Rect{0, 0, 400, 300}, Rect{-1, -1, 100, 221}, 11, 11, narrow));
  const PlotGeometry geometries[] = {MainWindowPlotGeometry(), narrow};
  std::uniform_real_distribution<double> logLength(0.0, std::log(2'500'000.0));
  for (int round = 0; round < 60; ++round) {
    const auto count = static_cast<std::size_t>(std::exp(logLength(rng))) + 1;
    std::vector<double> samples = RandomRecording(rng, count, 1 + round * 40);
    if (round % 3 == 0) {
      for (double& v : samples) {
        v = static_cast<float>(v);
      }
    }
    std::size_t indexed = count;
    if (round % 4 == 1) {
      indexed = std::uniform_int_distribution<std::size_t>(0, count)(rng);
    }
    SampleIndex index;
    for (std::size_t at = 0; at < indexed;) {
      const std::size_t n =
          std::min(std::uniform_int_distribution<std::size_t>(1, 200000)(rng), indexed - at);
      index.Append(samples.data() + at, n);
      at += n;
    }
    const PlotGeometry& g = geometries[round % 2];
    ZoomState zoom;
    BuildZoomLadder(zoom, count, g.columnCount());
    for (int view = 0; view < 3; ++view) {
      zoom.zoomLevel = std::uniform_int_distribution<uint32_t>(0, zoom.maxZoomLevel)(rng);
      const uint64_t len = VisibleLength(zoom);
      zoom.viewStart = std::uniform_int_distribution<uint64_t>(0, count - len)(rng);
      ExpectExactView(g, zoom, samples, index);
    }
  }
}

// A column's last sample is read wherever the next drawn column's own samples do not hold its
// row: the next column joins to it. A spike, a NaN or an infinity as the last sample of a
// column, over a flat recording, where the column ends on a block boundary (its last block
// whole, standing in for it in the index) and where the edge cuts a block; the first column,
// one in the middle, the last two drawn and the one past them.
TEST(IndexedColumnsTest, ALastSampleTheNextColumnJoinsToIsRead) {
  const PlotGeometry g = MainWindowPlotGeometry();
  const int32_t n = g.columnCount();
  const std::size_t count = 400'003;
  std::vector<double> samples = FlatRecording(count, 5);
  ZoomState whole;
  BuildZoomLadder(whole, count, n);
  ZoomState aligned;  // 512 samples a column, each ending on a block boundary
  aligned.zoomLengths[0] = static_cast<uint64_t>(n) * 512;
  aligned.viewStart = 256 * 40;
  ZoomState cut = aligned;  // the same, each edge 100 samples into a block
  cut.viewStart += 100;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const ZoomState& zoom : {whole, aligned, cut}) {
    const uint64_t len = VisibleLength(zoom);
    const double ratio = static_cast<double>(n) / static_cast<double>(len);
    std::vector<uint64_t> lastOf(static_cast<std::size_t>(n) + 1);
    for (uint64_t i = 0; i < len; ++i) {
      lastOf[static_cast<std::size_t>(static_cast<double>(i) * ratio + 0.5)] = zoom.viewStart + i;
    }
    for (const int32_t k : {0, 1, n / 2, n - 2, n - 1}) {
      for (const double odd : {10.5, -10.5, nan, inf, -inf}) {
        SCOPED_TRACE(testing::Message() << "last sample of column " << k << ": " << odd);
        const double kept = samples[lastOf[k]];
        samples[lastOf[k]] = odd;
        ExpectExactView(g, zoom, samples, IndexOf(samples, count));
        samples[lastOf[k]] = kept;
      }
    }
  }
}

// Of a block a column edge cuts, the samples are left unread only where the block's extremes
// cannot change what the column draws. Views whose every edge cuts a block (about 700 samples a
// column, the view starting 100 samples into a block), over a flat recording, each with what
// one edge block holds beyond the column's interior: a spike or a dip in a column's own part of
// the block, the previous column's last sample beyond it (the join), a NaN, a column whose
// samples lie beyond the plot (clamped) with one on it, and the first and the last drawn
// column's outer edges. Each is read and drawn as the per-sample rule draws it.
TEST(IndexedColumnsTest, AnEdgeBlockBeyondTheColumnIsRead) {
  const PlotGeometry g = MainWindowPlotGeometry();
  const int32_t n = g.columnCount();
  const std::size_t count = 700'000;
  const std::vector<double> flat = FlatRecording(count, 3);
  ZoomState zoom;
  zoom.zoomLengths[0] = static_cast<uint64_t>(n) * 700 + 3;
  zoom.viewStart = 256 * 40 + 100;
  const uint64_t len = VisibleLength(zoom);
  const double ratio = static_cast<double>(n) / static_cast<double>(len);
  std::vector<uint64_t> firstOf(static_cast<std::size_t>(n) + 2, 0);
  for (uint64_t i = len; i-- > 0;) {
    firstOf[static_cast<std::size_t>(static_cast<double>(i) * ratio + 0.5)] = zoom.viewStart + i;
  }
  firstOf[static_cast<std::size_t>(n) + 1] = zoom.viewStart + len;
  // A middle column whose edges both cut a block at least 20 samples from its ends.
  int32_t k = n / 2;
  const auto cutsWell = [&](int32_t c) {
    const uint64_t a = firstOf[c] % 256;
    const uint64_t b = firstOf[c + 1] % 256;
    return a >= 20 && a <= 236 && b >= 20 && b <= 236;
  };
  while (!cutsWell(k)) {
    ++k;
  }
  const uint64_t first = firstOf[k];
  const uint64_t end = firstOf[k + 1];
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct Case {
    const char* name;
    std::vector<std::pair<uint64_t, double>> samples;  // placed over the flat recording
    uint64_t clampedFrom = 0;                          // samples first ... end - 1 set to 12 V
  } cases[] = {
      {"a spike in the column's part of its first block", {{first + 7, 9.0}}},
      {"a dip in the column's part of its last block", {{end - 9, -9.0}}},
      {"a spike in the previous column's part of the block", {{first - 12, 9.0}}},
      {"the previous column's last sample beyond the column", {{first - 1, -7.5}}},
      {"a NaN in the column's first block", {{first + 3, nan}}},
      {"a NaN as the previous column's last sample", {{first - 1, nan}}},
      {"a column beyond the plot, one sample on it", {{end - 4, 0.5}}, first},
      {"a column beyond the plot, the join from below it", {{first - 1, -3.0}}, first},
      {"the first column's first block", {{zoom.viewStart + 5, 8.0}}},
      {"the last drawn column's last block", {{firstOf[n] - 3, -8.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> samples = flat;
    if (c.clampedFrom != 0) {
      std::fill(samples.begin() + static_cast<std::ptrdiff_t>(c.clampedFrom),
                samples.begin() + static_cast<std::ptrdiff_t>(end), 12.0);
    }
    for (const auto& [at, value] : c.samples) {
      samples[at] = value;
    }
    ExpectExactView(g, zoom, samples, IndexOf(samples, count));
  }
}

// A followed recording between two refreshes: its index ends inside a block, and what
// it lacks (a spike, a NaN) is read, on every rung at the end.
TEST(IndexedColumnsTest, AnIndexBehindTheRecordingReadsWhatItLacks) {
  const PlotGeometry g = MainWindowPlotGeometry();
  const std::size_t count = 600'000;
  std::vector<double> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<float>(std::sin(static_cast<double>(i) * 1e-4));
  }
  for (const std::size_t indexed : {count - 1000, count - 700, count - 1}) {
    for (const double odd : {9.0, -9.0, std::numeric_limits<double>::quiet_NaN()}) {
      std::vector<double> grown = samples;
      grown[indexed + (count - indexed) / 2] = odd;
      const SampleIndex index = IndexOf(grown, indexed);
      ZoomState zoom;
      BuildZoomLadder(zoom, count, g.columnCount());
      for (zoom.zoomLevel = 0; zoom.zoomLevel <= zoom.maxZoomLevel; ++zoom.zoomLevel) {
        RecentreView(zoom, count, count);
        ExpectExactView(g, zoom, grown, index);
      }
    }
  }
}

// A recording of 2^32 + 5 samples computed from the sample's number: a period of 65,536
// samples, a ramp with peaks, a spike on a block boundary, a NaN and an infinity, so that the index
// of the whole is one period's index joined 65,536 times, and five samples more.
class LongRecording final : public SampleSource {
 public:
  static constexpr uint64_t kPeriod = 65536;
  static constexpr uint64_t kCount = (uint64_t{1} << 32) + 5;

  static double At(uint64_t i) {
    const uint64_t j = i % kPeriod;
    if (j == 256 * 37) {
      return 10.5;
    }
    if (j == 4096 * 3 - 1) {
      return std::numeric_limits<double>::quiet_NaN();
    }
    if (j == 40000) {
      return -std::numeric_limits<double>::infinity();
    }
    // A ramp, and in each block a peak of its own height: a column that loses a sample at
    // either edge shows it, not hidden by the join to the column before.
    if (j % 256 == 100) {
      return static_cast<float>(-9.0 + 18.0 * static_cast<double>(j / 256 * 37 % 256) / 255);
    }
    return static_cast<float>(-10.0 + 20.0 * static_cast<double>(j) / kPeriod);
  }

  int64_t count() const override { return static_cast<int64_t>(kCount); }
  bool Read(int64_t first, std::size_t n, double* out, FileError& error) const override {
    if (first < 0 || static_cast<uint64_t>(first) + n > kCount) {
      error = {kFileReadError, 0, "beyond the recording"};
      return false;
    }
    samplesRead += n;
    for (std::size_t k = 0; k < n; ++k) {
      out[k] = At(static_cast<uint64_t>(first) + k);
    }
    return true;
  }
  // Counted from every thread a build reads on.
  mutable std::atomic<uint64_t> samplesRead{0};
};

// The extremes of [a, b) of the long recording: a whole period's once the range holds one,
// else sample by sample.
SampleExtremes LongExtremes(uint64_t a, uint64_t b) {
  static const SampleExtremes period = [] {
    std::vector<double> one(LongRecording::kPeriod);
    for (uint64_t j = 0; j < one.size(); ++j) {
      one[j] = LongRecording::At(j);
    }
    return FindExtremes(one.data(), one.size());
  }();
  if (b - a >= LongRecording::kPeriod) {
    return period;
  }
  SampleExtremes e;
  for (uint64_t i = a; i < b; ++i) {
    const double v = LongRecording::At(i);
    e.hasNaN |= std::isnan(v);
    e.high = v > e.high ? v : e.high;
    e.low = v < e.low ? v : e.low;
  }
  return e;
}

// The literal build again, but by columns: each column's samples found by a binary search
// of the per-sample mapping, reduced by LongExtremes.
Columns LongLiteralColumns(const PlotGeometry& g, uint64_t viewStart, uint64_t len) {
  const int32_t n = g.columnCount();
  const double ratio = static_cast<double>(n) / static_cast<double>(len);
  const auto columnOf = [&](uint64_t j) {
    return static_cast<int64_t>(static_cast<double>(j) * ratio + 0.5);
  };
  const auto firstOf = [&](int64_t k) {
    uint64_t lo = 0;
    uint64_t hi = len;
    while (lo < hi) {
      const uint64_t mid = lo + (hi - lo) / 2;
      if (columnOf(mid) >= k) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  };
  Columns c = test::EmptyColumns(g);
  for (int32_t k = 0; k <= n; ++k) {
    const uint64_t a = firstOf(k);
    const uint64_t b = k == n ? len : firstOf(k + 1);
    if (a < b) {
      const SampleExtremes e = LongExtremes(viewStart + a, viewStart + b);
      c.minY[k] = e.hasNaN ? g.plotRect.top : test::LiteralY(g, e.high);
      c.maxY[k] = e.allNaN() ? g.plotRect.top : test::LiteralY(g, e.low);
      c.lastY[k] = test::LiteralY(g, LongRecording::At(viewStart + b - 1));
    }
  }
  test::JoinLiteralColumns(g, c);
  return c;
}

// The counts are 64-bit all the way: views of 2^32 + 5 samples (the whole, around 2^32,
// at the end, on a spike) on rungs from the top to the deepest, the columns read from the
// source and the index of 16.8 million blocks, and only the samples at the blocks a column
// edge cuts read.
TEST(IndexedColumnsTest, ARecordingPast32Bits) {
  const PlotGeometry g = MainWindowPlotGeometry();
  const LongRecording source;
  SampleIndex period;
  {
    std::vector<double> one(LongRecording::kPeriod + 5);
    for (uint64_t j = 0; j < one.size(); ++j) {
      one[j] = LongRecording::At(j);
    }
    period.Append(one.data(), LongRecording::kPeriod);
    SampleIndex index;
    index.Reserve(LongRecording::kCount);
    for (uint64_t at = 0; at + LongRecording::kPeriod <= LongRecording::kCount;
         at += LongRecording::kPeriod) {
      ASSERT_TRUE(index.Join(period));
    }
    index.Append(one.data(), 5);  // sample 2^32 + j is sample j
    period = std::move(index);
  }
  const SampleIndex& index = period;
  ASSERT_EQ(index.count(), LongRecording::kCount);

  // The golden model by columns agrees with the per-sample one where both can run.
  for (const uint64_t start :
       {uint64_t{0}, (uint64_t{1} << 32) - 150'000, LongRecording::kCount - 300'000}) {
    const Columns byColumns = LongLiteralColumns(g, start, 300'000);
    const Columns bySamples = LiteralViewColumns(g, start, 300'000, &LongRecording::At);
    EXPECT_EQ(byColumns.minY, bySamples.minY) << start;
    EXPECT_EQ(byColumns.maxY, bySamples.maxY) << start;
    EXPECT_EQ(byColumns.lastY, bySamples.lastY) << start;
  }

  // Rungs of the ladder around the start, 2^32 (which is the end, five samples on), and a
  // spike; and views off the ladder that end just past 2^32, short of the end.
  ZoomState ladder;
  BuildZoomLadder(ladder, LongRecording::kCount, g.columnCount());
  ASSERT_EQ(ladder.maxZoomLevel, 26u);
  // Where every column holds whole periods (every row the recording reaches), as on the top
  // rungs, nothing is read at all.
  struct View {
    ZoomState zoom;
    bool readsNothing = false;
  };
  std::vector<View> views;
  const uint64_t spike = 5 * LongRecording::kPeriod * 9999 + 256 * 37;
  for (const uint32_t level : {0u, 1u, 3u, 6u, 12u, 18u, 22u, 26u}) {
    for (const uint64_t around : {uint64_t{0}, uint64_t{1} << 32, spike}) {
      ladder.zoomLevel = level;
      RecentreView(ladder, around, LongRecording::kCount);
      views.push_back({ladder, level <= 3});
    }
  }
  for (const uint64_t len : {uint64_t{1} << 31, uint64_t{10'000'019}, uint64_t{1'000'003}}) {
    ZoomState view;
    view.zoomLengths[0] = len;
    view.viewStart = (uint64_t{1} << 32) + 3 - len;
    views.push_back({view});
  }
  for (const auto& [zoom, readsNothing] : views) {
    SCOPED_TRACE(testing::Message() << "view " << zoom.viewStart << "+" << VisibleLength(zoom));
    source.samplesRead = 0;
    ColumnCache columns;
    FileError error;
    ASSERT_TRUE(BuildViewColumns(g, zoom, source, &index, columns, error));
    ExpectSameDrawnColumns(LongLiteralColumns(g, zoom.viewStart, VisibleLength(zoom)), columns,
                           g.columnCount());
    // Per column at most the partial blocks at its two edges and its last sample, and the
    // gaps read with them in one call.
    EXPECT_LE(source.samplesRead, static_cast<uint64_t>(g.columnCount() + 1) *
                                      (2 * SampleIndex::kBlock + 1 + 2 * kReadGapSamples));
    if (readsNothing) {
      EXPECT_EQ(source.samplesRead, 0u);
    }
  }
}

// A file cut short while open fails the build with the read's error, and the columns on
// screen stay as they were.
TEST(IndexedColumnsTest, AFailedReadLeavesTheColumnsAsTheyWere) {
  const PlotGeometry g = MainWindowPlotGeometry();
  std::mt19937 rng(8);
  const std::vector<double> samples = RandomRecording(rng, 200000);
  const SampleIndex index = IndexOf(samples, samples.size());
  ZoomState zoom;
  BuildZoomLadder(zoom, samples.size(), g.columnCount());
  ColumnCache before;
  BuildViewColumns(g, zoom, samples.data(), before);
  for (const int64_t failFrom : {int64_t{0}, int64_t{150000}, int64_t{199999}}) {
    for (const SampleIndex* withIndex : {&index, static_cast<const SampleIndex*>(nullptr)}) {
      const FailingSamples cut(samples, failFrom);
      ColumnCache columns = before;
      FileError error;
      EXPECT_FALSE(BuildViewColumns(g, zoom, cut, withIndex, columns, error)) << failFrom;
      EXPECT_TRUE(IsFileError(error, kFileReadError));
      EXPECT_EQ(columns.columnMinY, before.columnMinY);
      EXPECT_EQ(columns.columnMaxY, before.columnMaxY);
      EXPECT_EQ(columns.columnLastY, before.columnLastY);
    }
  }
}

}  // namespace
}  // namespace ktv
