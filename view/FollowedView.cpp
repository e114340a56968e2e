/*
 * Carries a view and its cursor over to a longer recording: what the old view showed is noted, the
 * ladder rebuilt, a level and start chosen, and the cursor fitted in last.
 */
#include "view/FollowedView.h"

#include <algorithm>

namespace ktv {

void FollowGrowth(ZoomState& zoom, CursorState& cursor, uint64_t oldCount, uint64_t newCount,
                  int32_t columnCount) {
  // These four are read before BuildZoomLadder, since they describe the view against the old
  // count.
  const uint32_t oldLevel = zoom.zoomLevel;
  const uint64_t oldLength = VisibleLength(zoom);
  const bool atEnd = zoom.viewStart + oldLength >= oldCount;
  const bool cursorAtEnd = cursor.cursorSample >= oldCount;
  BuildZoomLadder(zoom, newCount, columnCount);
  if (oldLevel != 0) {
    uint32_t best = 0;
    for (uint32_t level = 1; level <= zoom.maxZoomLevel; ++level) {
      const auto distance = [&](uint32_t l) {
        const uint64_t length = zoom.zoomLengths[l];
        return length > oldLength ? length - oldLength : oldLength - length;
      };
      // Strictly less keeps the lower level on a tie: an old length of 1500 between 2000 and 1000
      // stays with 2000.
      if (distance(level) < distance(best)) {
        best = level;
      }
    }
    zoom.zoomLevel = best;
  }
  const uint64_t length = VisibleLength(zoom);
  const uint64_t lastStart = newCount - length;
  zoom.viewStart = zoom.zoomLevel == 0 ? 0
                   : atEnd             ? lastStart
                                       : std::min(zoom.viewStart, lastStart);
  if (cursorAtEnd) {
    cursor.cursorSample = newCount;
  }
  // The upper bound is one past the view's last sample, so a cursor at newCount survives when the
  // view reaches the end.
  cursor.cursorSample = std::clamp(cursor.cursorSample, zoom.viewStart, zoom.viewStart + length);
  cursor.previousCursorSample = cursor.cursorSample;
}

}  // namespace ktv
