// Full redraw of a 1,000,000-sample recording into the off-screen image, and one
// cursor move (the drag's common case).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <QImage>
#include <QPainter>

#include "view/ColumnCache.h"
#include "view/CursorState.h"
#include "view/ViewMapping.h"
#include "view/render/PlotDrawing.h"

namespace {

struct Fixture {
  std::vector<double> samples = std::vector<double>(1000000);
  ktv::PlotGeometry geometry = ktv::MainWindowPlotGeometry();
  ktv::ColumnCache columns;
  ktv::ZoomState zoom;
  ktv::CursorState cursor;
  ktv::PlotScene scene =
      ktv::MakeMainWindowScene(geometry, columns, zoom, cursor, nullptr, 0, ktv::SampleClock{1, 0});
  QImage image = ktv::MakeOffscreenImage(scene.clientRect);

  Fixture() {
    for (size_t i = 0; i < samples.size(); ++i) {
      const double x = static_cast<double>(i);
      samples[i] = 10.5 * std::sin(x * 0.0007) + 0.3 * std::sin(x * 1.3);
    }
    scene.samples = samples.data();
    scene.sampleCount = static_cast<int32_t>(samples.size());
    ktv::BuildZoomLadder(zoom, 1000000, geometry.columnCount());
    cursor.cursorSample = 400000;
  }
};

void BM_RedrawAll(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    QPainter painter(&f.image);
    ktv::RedrawAll(painter, f.scene);
  }
}
BENCHMARK(BM_RedrawAll)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();

void BM_MoveCursor(benchmark::State& state) {
  Fixture f;
  {
    QPainter painter(&f.image);
    ktv::RedrawAll(painter, f.scene);
  }
  int x = ktv::SampleToColumn(f.geometry, f.zoom, f.cursor.cursorSample);
  int step = 1;
  for (auto _ : state) {
    QPainter painter(&f.image);
    const int next = x + step;
    ktv::MoveCursor(painter, f.scene, x, next);
    x = next;
    if (x <= f.geometry.plotRect.left || x >= f.geometry.plotRect.right) {
      step = -step;
    }
  }
}
BENCHMARK(BM_MoveCursor)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly();

}  // namespace
