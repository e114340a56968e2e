// Column reduction of a full 1,000,000-sample view beside the plainest min/max
// pass over the same samples: the reduction should cost at most twice as much.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "view/ColumnCache.h"
#include "view/PlotGeometry.h"
#include "view/ZoomState.h"

namespace {

// Adds a large slow sine, about 8,976 samples per cycle (2π / 0.0007), to a small fast one of
// about 4.8, so neighbouring samples differ and the extremes keep moving; the sum stays within
// ±10.8 and is the same on every call.
std::vector<double> Recording() {
  std::vector<double> samples(1000000);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double x = static_cast<double>(i);
    samples[i] = 10.5 * std::sin(x * 0.0007) + 0.3 * std::sin(x * 1.3);
  }
  return samples;
}

void BM_PlainMinMax(benchmark::State& state) {
  const std::vector<double> samples = Recording();
  for (auto _ : state) {
    // Starting from the opposite infinities lets the first sample set both bounds.
    double high = -INFINITY;
    double low = INFINITY;
    for (double v : samples) {
      high = v > high ? v : high;
      low = v < low ? v : low;
    }
    // Nothing else reads the two results, so without these calls the optimizer could drop the
    // whole pass.
    benchmark::DoNotOptimize(high);
    benchmark::DoNotOptimize(low);
  }
}
BENCHMARK(BM_PlainMinMax)->Unit(benchmark::kMicrosecond);

void BM_BuildViewColumns(benchmark::State& state) {
  const std::vector<double> samples = Recording();
  const ktv::PlotGeometry geometry = ktv::MainWindowPlotGeometry();
  ktv::ZoomState zoom;
  ktv::BuildZoomLadder(zoom, static_cast<uint32_t>(samples.size()), geometry.columnCount());
  // The benchmark argument picks the ladder step directly, so it is set only after the ladder has
  // been built for this sample count.
  zoom.zoomLevel = static_cast<uint32_t>(state.range(0));
  ktv::ColumnCache columns;
  for (auto _ : state) {
    ktv::BuildViewColumns(geometry, zoom, samples.data(), columns);
    benchmark::DoNotOptimize(columns.columnMinY.data());
  }
}
BENCHMARK(BM_BuildViewColumns)->Arg(0)->Arg(7)->Arg(14)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
