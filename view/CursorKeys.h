#pragma once

// The measurement cursor moved from the keyboard: a sample, a screen, or to
// either end of the recording, with the view scrolled just as far as it takes
// to keep the cursor in it.

#include <cstdint>

#include "view/CursorState.h"
#include "view/PlotGeometry.h"
#include "view/ZoomState.h"

namespace ktv {

enum class CursorKey : uint8_t {
  kLeft,      // one sample back
  kRight,     // one sample on, up to the end position
  kPageUp,    // one screen (the view's length) back
  kPageDown,  // one screen on
  kHome,      // the first sample
  kEnd,       // the last sample
};

// The smallest change of viewStart that puts position (0 ... sampleCount) on a
// column of the view as IsSampleInView counts it; true when viewStart changed.
bool ScrollToShow(ZoomState& zoom, const PlotGeometry& geometry, uint64_t sampleCount,
                  uint64_t position);

// The cursor after a key, held in 0 ... sampleCount. What to draw comes back
// as from a tick of the drag: Moved, Scrolled (the view moved), or None.
CursorTick MoveCursorByKey(CursorState& cursor, ZoomState& zoom, const PlotGeometry& geometry,
                           uint64_t sampleCount, CursorKey key);

}  // namespace ktv
