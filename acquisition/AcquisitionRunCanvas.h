#pragma once

// One group of drawing into the off-screen image by a run thread: painted
// under the image's lock, the window invalidated only after the lock is released.

#include <QPainter>
#include <utility>

#include "acquisition/AcquisitionRunHost.h"
#include "acquisition/AcquisitionRunState.h"
#include "view/Rect.h"

namespace ktv {

// area is what the group paints; a live column repaints one pixel column, so a
// long recording does not copy the whole image to the screen 70 times a second.
template <typename Paint>
void DrawRunGroup(AcquisitionRunState& state, AcquisitionRunHost& host, const Rect& area,
                  Paint&& paint) {
  {
    const Guarded<QImage>::Lock drawLock(state.offscreenImage);
    QPainter painter(&state.offscreenImage.With(drawLock));
    paint(painter);
  }
  host.Invalidate(area);
}

template <typename Paint>
void DrawRunGroup(AcquisitionRunState& state, AcquisitionRunHost& host, Paint&& paint) {
  Rect whole;
  {
    const Guarded<QImage>::Lock drawLock(state.offscreenImage);
    // Logical pixels, as the window counts them whatever its device pixel ratio.
    const QSize size = state.offscreenImage.With(drawLock).deviceIndependentSize().toSize();
    whole = Rect{0, 0, size.width() - 1, size.height() - 1};
  }
  DrawRunGroup(state, host, whole, std::forward<Paint>(paint));
}

}  // namespace ktv
