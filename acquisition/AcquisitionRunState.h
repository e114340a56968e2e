#pragma once

// The window's state that a run works on, by reference. The window outlives
// every run; the run flags carry the hand-over between its threads.

#include <QImage>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "device/Driver.h"
#include "files/Recording.h"
#include "view/ColumnCache.h"
#include "view/CursorState.h"
#include "view/PlotGeometry.h"
#include "view/ZoomState.h"

namespace ktv {

struct AcquisitionRunState {
  const Driver& driver;
  FT_HANDLE& deviceHandle;  // valid only between the run's open and close
  const std::array<int32_t, 127>& serialNumbers;

  AcquisitionSettings& settings;
  SampleStore& samples;
  ColumnCache& columns;
  ZoomState& zoom;
  CursorState& cursor;
  const PlotGeometry& geometry;

  std::mutex& drawLock;  // guards offscreenImage only
  QImage& offscreenImage;

  std::atomic<bool>& running;           // UI sets on Start; the run clears it last
  std::atomic<int32_t>& stopRequest;    // UI -> engine
  std::atomic<int32_t>& acquiredCount;  // engine -> monitor and run; sample stored first
  std::atomic<bool>& acquisitionDone;   // run -> monitor
  std::atomic<bool>& monitorDone;       // monitor -> run
};

}  // namespace ktv
