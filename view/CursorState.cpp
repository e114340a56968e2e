/*
 * Runs the cursor drag between mouse events and timer ticks. The mouse functions only record the
 * point and whether the drag is on; TickCursor maps the point to a sample and either moves the
 * cursor or scrolls the view. edgeTicks links successive ticks: it grows while one edge is held
 * and drives the acceleration.
 */
#include "view/CursorState.h"

#include <algorithm>

#include "view/ViewMapping.h"

namespace ktv {

bool GrabCursor(CursorState& cursor, const PlotGeometry& geometry, const ZoomState& zoom, Point p) {
  const Rect& marker = geometry.markerRect;
  const bool onMarker =
      marker.left <= p.x && p.x < marker.right && marker.top <= p.y && p.y < marker.bottom;
  const int32_t column = SampleToColumn(geometry, zoom, cursor.cursorSample);
  const bool nearLine = column - 2 <= p.x && p.x <= column + 2;
  const Rect& plot = geometry.plotRect;
  const bool inPlot =
      plot.left <= p.x && p.x <= plot.right && plot.top <= p.y && p.y <= plot.bottom;
  if (!onMarker && !nearLine && !inPlot) {
    return false;
  }
  // cursorSample stays as it is here; the next tick moves it.
  cursor.dragPoint = p;
  cursor.cursorDragging = true;
  cursor.edgeTicks = 0;
  return true;
}

void FollowMouse(CursorState& cursor, Point p, bool leftButtonDown) {
  if (leftButtonDown) {
    cursor.dragPoint = p;
  } else {
    cursor.cursorDragging = false;
  }
}

void ReleaseCursor(CursorState& cursor) {
  cursor.cursorDragging = false;
  cursor.edgeTicks = 0;
}

uint64_t ScrollStep(uint64_t len, int32_t width) {
  if (width <= 0) {
    return len > 0 ? len : 1;
  }
  // For len 10000 and width 500 this is 500 samples; for len 10 it is 0.5, cut to 0 and raised to
  // 1 below. A width under 25 would exceed len, hence the cap.
  const double samples = static_cast<double>(len) / width * 25;
  uint64_t step = samples >= static_cast<double>(len) ? len : static_cast<uint64_t>(samples);
  if (step < 1) {
    step = 1;
  }
  return step;
}

uint64_t AcceleratedScrollStep(uint64_t step, uint64_t len, uint32_t ticksHeld) {
  // Ticks 1 to 50 give no doubling, 51 to 100 one, 101 to 150 two: a step of 2 becomes 4, then 8.
  const uint32_t doublings = ticksHeld > 0 ? (ticksHeld - 1) / kSteadyScrollTicks : 0;
  uint64_t accelerated = step;
  for (uint32_t i = 0; i < doublings && accelerated < len; ++i) {
    accelerated *= 2;
  }
  // The last doubling can overshoot: step 3 with len 10 goes 3, 6, 12 and is cut to 10.
  return std::min(accelerated, std::max(len, step));
}

CursorTick TickCursor(CursorState& cursor, ZoomState& zoom, const PlotGeometry& geometry,
                      uint64_t sampleCount) {
  CursorTick tick;
  if (!cursor.cursorDragging) {
    return tick;
  }
  const int32_t x = cursor.dragPoint.x;
  const uint64_t s = ColumnToSample(geometry, zoom, x);
  if (IsSampleInView(geometry, zoom, sampleCount, s)) {
    cursor.edgeTicks = 0;
    if (s != cursor.cursorSample) {
      cursor.previousCursorSample = cursor.cursorSample;
      cursor.cursorSample = s;
      tick.change = CursorChange::Moved;
      tick.oldColumn = SampleToColumn(geometry, zoom, cursor.previousCursorSample);
      tick.newColumn = SampleToColumn(geometry, zoom, cursor.cursorSample);
    }
    return tick;
  }
  const uint64_t len = VisibleLength(zoom);
  const bool right = x > geometry.plotRect.left;
  // Changing to the other edge starts the count again at 1.
  cursor.edgeTicks = cursor.edgeTicks > 0 && cursor.edgeRight == right ? cursor.edgeTicks + 1 : 1;
  cursor.edgeRight = right;
  uint64_t step = ScrollStep(len, geometry.width());
  if (zoom.zoomAvailable && zoom.zoomLevel == zoom.maxZoomLevel) {
    step = AcceleratedScrollStep(step, len, cursor.edgeTicks);
  }
  if (x <= geometry.plotRect.left) {
    // Compared before subtracting, as the unsigned difference would wrap when the step is larger
    // than viewStart.
    zoom.viewStart = step < zoom.viewStart ? zoom.viewStart - step : 0;
  } else if (x >= geometry.plotRect.right + 1) {
    const uint64_t lastStart = sampleCount >= len ? sampleCount - len : 0;
    const uint64_t next = zoom.viewStart + step;
    zoom.viewStart = next < lastStart ? next : lastStart;
  }
  cursor.previousCursorSample = cursor.cursorSample;
  // The point is mapped again because the same column stands for another sample once viewStart has
  // moved.
  cursor.cursorSample = ColumnToSample(geometry, zoom, x);
  tick.change = CursorChange::Scrolled;
  return tick;
}

}  // namespace ktv
