// Full redraws into the off-screen image and cursor moves (the drag's common case): of a
// 1,000,000-sample recording in memory, and of an hour at 50 kHz (180,000,000 samples) read
// as a float32 file is, through its index, at every rung of the zoom ladder. Goals for the
// hour: a redraw at most 1 ms at any rung, a cursor move with its voltage readout at most
// 50 us. And the index build of the hour on every core and on one, in samples a second, and
// a followed recording's refresh.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <QImage>
#include <QPainter>

#include "files/SampleSource.h"
#include "view/ColumnCache.h"
#include "view/CursorReadout.h"
#include "view/CursorState.h"
#include "view/SampleIndexBuilder.h"
#include "view/ViewMapping.h"
#include "view/render/PlotDrawing.h"

namespace {

double Signal(uint64_t i) {
  const double x = static_cast<double>(i);
  return 10.5 * std::sin(x * 0.0007) + 0.3 * std::sin(x * 1.3);
}

// Samples kept as a float32 file keeps them, read as doubles: what a mapped WAV gives.
class FloatSamples final : public ktv::SampleSource {
 public:
  explicit FloatSamples(uint64_t count) : samples_(count) {
    for (uint64_t i = 0; i < count; ++i) {
      samples_[i] = static_cast<float>(Signal(i));
    }
  }
  int64_t count() const override { return static_cast<int64_t>(samples_.size()); }
  bool Read(int64_t first, std::size_t n, double* out, ktv::FileError&) const override {
    for (std::size_t k = 0; k < n; ++k) {
      out[k] = samples_[static_cast<std::size_t>(first) + k];
    }
    return true;
  }

 private:
  std::vector<float> samples_;
};

struct Scene {
  ktv::PlotGeometry geometry = ktv::MainWindowPlotGeometry();
  ktv::ColumnCache columns;
  ktv::ZoomState zoom;
  ktv::CursorState cursor;
  ktv::PlotScene scene;
  QImage image;

  Scene(const ktv::SampleSource& source, const ktv::SampleIndex* index)
      : scene(ktv::MakeMainWindowScene(geometry, columns, zoom, cursor, &source,
                                       static_cast<uint64_t>(source.count()),
                                       ktv::SampleClock{1, 0})),
        image(ktv::MakeOffscreenImage(scene.clientRect)) {
    scene.index = index;
    ktv::BuildZoomLadder(zoom, static_cast<uint64_t>(source.count()), geometry.columnCount());
    cursor.cursorSample = static_cast<uint64_t>(source.count()) * 2 / 5;
  }

  void Redraw(benchmark::State& state) {
    QPainter painter(&image);
    ktv::FileError error;
    if (!ktv::RedrawAll(painter, scene, error)) {
      state.SkipWithError("the redraw failed");
    }
  }

  // Back and forth across the plot, a column a move, with the voltage readout as the window
  // writes it after every move.
  void MoveCursorToAndFro(benchmark::State& state) {
    Redraw(state);
    int x = ktv::SampleToColumn(geometry, zoom, cursor.cursorSample);
    int step = 1;
    std::string volts;
    ktv::FileError error;
    for (auto _ : state) {
      QPainter painter(&image);
      const int next = x + step;
      ktv::MoveCursor(painter, scene, x, next);
      cursor.cursorSample = ktv::ColumnToSample(geometry, zoom, next);
      ktv::CursorVoltageText(*scene.source, scene.sampleCount, cursor.cursorSample, volts, error);
      benchmark::DoNotOptimize(volts.data());
      x = next;
      if (x <= geometry.plotRect.left || x >= geometry.plotRect.right) {
        step = -step;
      }
    }
  }
};

std::vector<double> Million() {
  std::vector<double> samples(1000000);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = Signal(i);
  }
  return samples;
}

void BM_RedrawAll(benchmark::State& state) {
  const std::vector<double> samples = Million();
  const ktv::MemorySamples source(samples.data(), static_cast<int64_t>(samples.size()));
  Scene f(source, nullptr);
  for (auto _ : state) {
    f.Redraw(state);
  }
}
BENCHMARK(BM_RedrawAll)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();

void BM_MoveCursor(benchmark::State& state) {
  const std::vector<double> samples = Million();
  const ktv::MemorySamples source(samples.data(), static_cast<int64_t>(samples.size()));
  Scene f(source, nullptr);
  f.MoveCursorToAndFro(state);
}
BENCHMARK(BM_MoveCursor)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly();

constexpr uint64_t kHour = 180'000'000;

const FloatSamples& Hour() {
  static const FloatSamples hour(kHour);
  return hour;
}

const ktv::SampleIndex& HourIndex() {
  static const ktv::SampleIndex index = [] {
    ktv::SampleIndex built;
    ktv::FileError error;
    ktv::ExtendSampleIndex(Hour(), built, ktv::IndexBuildOptions{}, error);
    return built;
  }();
  return index;
}

// The hour at one rung, the view around the cursor as zooming there leaves it.
void BM_HourRedrawAll(benchmark::State& state) {
  Scene f(Hour(), &HourIndex());
  f.zoom.zoomLevel = static_cast<uint32_t>(state.range(0));
  ktv::RecentreView(f.zoom, f.cursor.cursorSample, kHour);
  for (auto _ : state) {
    f.Redraw(state);
  }
}
BENCHMARK(BM_HourRedrawAll)->DenseRange(0, 21)->Unit(benchmark::kMillisecond);

void BM_HourMoveCursor(benchmark::State& state) {
  Scene f(Hour(), &HourIndex());
  f.zoom.zoomLevel = static_cast<uint32_t>(state.range(0));
  ktv::RecentreView(f.zoom, f.cursor.cursorSample, kHour);
  f.MoveCursorToAndFro(state);
}
BENCHMARK(BM_HourMoveCursor)->Arg(0)->Arg(21)->Unit(benchmark::kMicrosecond);

// The index of the hour from nothing: on every core (0) and on one.
void BM_HourBuildIndex(benchmark::State& state) {
  const FloatSamples& hour = Hour();
  ktv::IndexBuildOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    ktv::SampleIndex index;
    ktv::FileError error;
    if (ktv::ExtendSampleIndex(hour, index, options, error) != ktv::IndexBuildResult::kDone) {
      state.SkipWithError("the build failed");
    }
    state.counters["index_MiB"] = static_cast<double>(index.heldBytes()) / (1 << 20);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kHour));
}
BENCHMARK(BM_HourBuildIndex)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// A followed recording's refresh: half a second more of the hour (25,000 samples) joined to
// the index of what came before, as the window does at least every 0.5 s.
class GrowingSamples final : public ktv::SampleSource {
 public:
  explicit GrowingSamples(const ktv::SampleSource& whole) : whole_(whole) {}
  void Grow(int64_t to) { valid_ = to; }
  int64_t count() const override { return valid_; }
  bool Read(int64_t first, std::size_t n, double* out, ktv::FileError& error) const override {
    return whole_.Read(first, n, out, error);
  }

 private:
  const ktv::SampleSource& whole_;
  int64_t valid_ = 0;
};

void BM_HourFollowRefresh(benchmark::State& state) {
  GrowingSamples growing(Hour());
  int64_t valid = 100'000'000;
  growing.Grow(valid);
  ktv::SampleIndex index;
  ktv::FileError error;
  ktv::ExtendSampleIndex(growing, index, ktv::IndexBuildOptions{}, error);
  for (auto _ : state) {
    valid += 25'000;
    growing.Grow(valid);
    if (ktv::ExtendSampleIndex(growing, index, ktv::IndexBuildOptions{}, error) !=
        ktv::IndexBuildResult::kDone) {
      state.SkipWithError("the refresh failed");
    }
  }
}
BENCHMARK(BM_HourFollowRefresh)->Unit(benchmark::kMicrosecond)->Iterations(400);

}  // namespace
