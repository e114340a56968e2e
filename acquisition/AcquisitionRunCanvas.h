#pragma once

// One group of drawing into the off-screen image by a run thread: painted
// under drawLock, the window invalidated only after the lock is released.

#include <QPainter>
#include <mutex>

#include "acquisition/AcquisitionRunHost.h"
#include "acquisition/AcquisitionRunState.h"

namespace ktv {

template <typename Paint>
void DrawRunGroup(AcquisitionRunState& state, AcquisitionRunHost& host, Paint&& paint) {
  {
    const std::lock_guard<std::mutex> lock(state.drawLock);
    QPainter painter(&state.offscreenImage);
    paint(painter);
  }
  host.Invalidate();
}

}  // namespace ktv
