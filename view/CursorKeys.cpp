/*
 * Turns a key into a target position, holds it within the recording and moves the view by the
 * least that shows it. MoveCursorByKey works out the target from the cursor and the view's length,
 * then hands it to ScrollToShow, which may change the view's start. ScrollToShow estimates that
 * start from the columns one sample takes, then corrects it sample by sample, with IsSampleInView
 * as the judge.
 */
#include "view/CursorKeys.h"

#include <algorithm>
#include <cmath>

#include "view/ViewMapping.h"

namespace ktv {

bool ScrollToShow(ZoomState& zoom, const PlotGeometry& geometry, uint64_t sampleCount,
                  uint64_t position) {
  const uint64_t len = VisibleLength(zoom);
  const auto shownFrom = [&](uint64_t start) {
    ZoomState view = zoom;
    view.viewStart = start;
    return IsSampleInView(geometry, view, sampleCount, position);
  };
  const uint64_t current = zoom.viewStart;
  if (len == 0 || shownFrom(current)) {
    return false;
  }
  const uint64_t lastStart = sampleCount >= len ? sampleCount - len : 0;
  const double columnsPerSample =
      static_cast<double>(geometry.columnCount()) / static_cast<double>(len);
  uint64_t start = current;
  if (SampleToColumn(geometry, zoom, position) <= geometry.plotRect.left) {
    // As far right as the view can stay: the position on the first column
    // right of the left one (which belongs to the view only at sample 0).
    const auto offset = static_cast<uint64_t>(std::ceil(0.5 / columnsPerSample));
    // With 500 columns for 2000 samples a sample takes 0.25 columns, so offset is ceil(0.5 / 0.25)
    // = 2 and the view starts two samples before position.
    start = position > offset ? position - offset : 0;
    // The estimate can be off by rounding: first back until position shows, then forward while it
    // still does, never past the old start.
    while (start > 0 && !shownFrom(start)) {
      --start;
    }
    while (start < current && shownFrom(start + 1)) {
      ++start;
    }
  } else {
    // As far left as the view can stay: the position on the plot's last column,
    // or on the frame line once the view reaches the recording's end.
    const double last = std::ceil((geometry.columnCount() - 0.5) / columnsPerSample) - 1;
    const auto offset = static_cast<uint64_t>(std::max(0.0, last));
    // For the same 500 columns and 2000 samples offset is ceil(499.5 / 0.25) - 1 = 1997. The clamp
    // needs current to be no greater than lastStart.
    start = std::clamp(position > offset ? position - offset : 0, current, lastStart);
    while (start < lastStart && !shownFrom(start)) {
      ++start;
    }
    while (start > current && shownFrom(start - 1)) {
      --start;
    }
  }
  zoom.viewStart = start;
  return start != current;
}

CursorTick MoveCursorByKey(CursorState& cursor, ZoomState& zoom, const PlotGeometry& geometry,
                           uint64_t sampleCount, CursorKey key) {
  const uint64_t at = cursor.cursorSample;
  const uint64_t len = VisibleLength(zoom);
  uint64_t target = at;
  switch (key) {
    case CursorKey::kLeft:
      target = at > 0 ? at - 1 : 0;
      break;
    case CursorKey::kRight:
      target = at + 1;
      break;
    case CursorKey::kPageUp:
      target = at > len ? at - len : 0;
      break;
    case CursorKey::kPageDown:
      target = at + len;
      break;
    case CursorKey::kHome:
      target = 0;
      break;
    case CursorKey::kEnd:
      target = sampleCount > 0 ? sampleCount - 1 : 0;
      break;
  }
  // Of 1000 samples, kEnd gives 999, while kRight from there reaches the end position 1000; a page
  // past the end stops there too.
  const uint64_t position = std::min(target, sampleCount);
  CursorTick tick;
  // Taken before ScrollToShow can change the view, so it is the column where the line was last
  // drawn.
  tick.oldColumn = SampleToColumn(geometry, zoom, cursor.cursorSample);
  const bool scrolled = ScrollToShow(zoom, geometry, sampleCount, position);
  // A fresh tick is returned because this one already carries oldColumn. An unchanged position
  // still counts when the view had to scroll back to it.
  if (!scrolled && position == cursor.cursorSample) {
    return CursorTick{};
  }
  cursor.previousCursorSample = cursor.cursorSample;
  cursor.cursorSample = position;
  tick.change = scrolled ? CursorChange::Scrolled : CursorChange::Moved;
  tick.newColumn = SampleToColumn(geometry, zoom, position);
  return tick;
}

}  // namespace ktv
