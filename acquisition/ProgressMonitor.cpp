#include "acquisition/ProgressMonitor.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include "acquisition/AcquisitionRunCanvas.h"
#include "view/render/PlotDrawing.h"

namespace ktv {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(10);

// Waits until at least needed samples are stored; false once the procedure
// has returned instead.
bool WaitForSamples(AcquisitionRunState& state, uint32_t needed, int32_t& available) {
  for (;;) {
    if (state.acquisitionDone.load(std::memory_order_acquire)) {
      return false;
    }
    // Acquire: the samples below the count were stored before it was raised.
    available = state.acquiredCount.load(std::memory_order_acquire);
    if (static_cast<uint32_t>(available) >= needed) {
      return true;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace

int ProgressMonitorThread(AcquisitionRunState& state, AcquisitionRunHost& host, PlotScene scene) {
  int32_t available = 0;
  bool live = true;
  if (state.settings.triggerMode != 0) {
    live = WaitForSamples(state, 1, available);
    state.waitingForTrigger.store(false, std::memory_order_release);
    if (live) {
      DrawRunGroup(state, host, scene.groupFrameRects[5], [&](QPainter& painter) {
        DrawStatusBanner(painter, scene, BannerState::Acquiring);
      });
    }
  }
  // The plot's last column is left to the final drawing.
  const int32_t liveColumns = state.geometry.width();
  for (int32_t k = 0; live && k < liveColumns; ++k) {
    const uint32_t needed = static_cast<uint32_t>(state.columns.columnLastSample[k]) + 1u;
    live = WaitForSamples(state, needed, available);
    if (!live) {
      break;
    }
    BuildLiveColumn(state.geometry, state.samples.data(), available, k, state.columns);
    const int x = state.geometry.plotRect.left + k;
    const Rect column{x, state.geometry.plotRect.top, x, state.geometry.plotRect.bottom};
    DrawRunGroup(state, host, column,
                 [&](QPainter& painter) { DrawTraceColumns(painter, scene, x, x); });
  }
  while (!state.acquisitionDone.load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(kPoll);
  }
  // Release: the run thread rebuilds the column cache and the image after this.
  state.monitorDone.store(true, std::memory_order_release);
  return 0;
}

}  // namespace ktv
