#pragma once

// The measurement cursor: grabbing it, following the mouse while the button is
// held, and scrolling the view when the mouse is held at an edge of the plot.

#include <cstdint>

#include "view/PlotGeometry.h"
#include "view/Rect.h"
#include "view/ZoomState.h"

namespace ktv {

struct CursorState {
  uint64_t cursorSample = 0;  // 0 ... sampleCount; sampleCount is the end position
  uint64_t previousCursorSample = 0;
  bool cursorDragging = false;
  Point dragPoint;  // last point seen with the left button down
  // Ticks in a row that scrolled the view at one edge (edgeRight: the right one).
  uint32_t edgeTicks = 0;
  bool edgeRight = false;
};

// True when p grabs the cursor: inside markerRect (right and bottom excluded),
// within 2 columns of the cursor line at any height, or anywhere in the plot
// (plotRect), where the first tick then moves the cursor to p's column as a
// drag there would. A grab starts the drag; a miss changes nothing. The caller
// starts the 10 ms tick timer on a grab.
bool GrabCursor(CursorState& cursor, const PlotGeometry& geometry, const ZoomState& zoom, Point p);

// Mouse move: with the button down the point is followed, without it the drag ends.
void FollowMouse(CursorState& cursor, Point p, bool leftButtonDown);

// Button release; the caller also stops the timer.
void ReleaseCursor(CursorState& cursor);

enum class CursorChange {
  None,      // nothing to draw
  Moved,     // MoveCursor(oldColumn, newColumn)
  Scrolled,  // the view changed: full redraw
};

struct CursorTick {
  CursorChange change = CursorChange::None;
  int32_t oldColumn = 0;
  int32_t newColumn = 0;
};

// Samples scrolled per tick: about 25 columns' worth, at least 1, at most len.
uint64_t ScrollStep(uint64_t len, int32_t width);

// At the deepest zoom, where a step is a sample or two, the scroll speeds up
// the longer the edge is held: step for the first kSteadyScrollTicks ticks,
// then twice that for as many ticks, four times, and so on, at most len.
inline constexpr uint32_t kSteadyScrollTicks = 50;
uint64_t AcceleratedScrollStep(uint64_t step, uint64_t len, uint32_t ticksHeld);

// One timer tick: the cursor follows dragPoint inside the view, or the view
// scrolls by ScrollStep (AcceleratedScrollStep at the deepest zoom) when the
// point lies beyond it.
CursorTick TickCursor(CursorState& cursor, ZoomState& zoom, const PlotGeometry& geometry,
                      uint64_t sampleCount);

}  // namespace ktv
