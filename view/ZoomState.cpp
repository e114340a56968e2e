/*
 * Keeps a table of view lengths, each half the one before, and moves through it by level.
 * BuildZoomLadder must run first, because the steps and VisibleLength only look up what it stored.
 * A step changes the level and then places the view around the cursor.
 */
#include "view/ZoomState.h"

namespace ktv {

void BuildZoomLadder(ZoomState& zoom, uint64_t sampleCount, int32_t columnCount) {
  // 1000 samples on 800 columns: the limit is 100, the rungs are 1000, 500, 250, 125, 62 and
  // maxZoomLevel is 4. Entries beyond that level may be left from an earlier ladder and must not
  // be used.
  const uint64_t limit = columnCount > 0 ? static_cast<uint64_t>(columnCount / 8) : 0;
  zoom.zoomLengths[0] = sampleCount;
  uint32_t i = 0;
  // Any 64-bit count halves to 1 within 64 rungs, so the ladder always fits.
  while (zoom.zoomLengths[i] > limit && i + 1 < zoom.zoomLengths.size()) {
    ++i;
    zoom.zoomLengths[i] = zoom.zoomLengths[i - 1] / 2;
  }
  zoom.maxZoomLevel = i;
  zoom.zoomAvailable = i > 0;
  zoom.zoomLevel = 0;
}

bool CanZoomIn(const ZoomState& zoom) {
  return zoom.zoomAvailable && zoom.zoomLevel < zoom.maxZoomLevel;
}

bool CanZoomOut(const ZoomState& zoom) {
  return zoom.zoomAvailable && zoom.zoomLevel > 0;
}

void RecentreView(ZoomState& zoom, uint64_t cursorSample, uint64_t sampleCount) {
  const uint64_t len = VisibleLength(zoom);
  const uint64_t half = len / 2;
  uint64_t start = cursorSample < half ? 0 : cursorSample - half;
  // The last start that still fills the view: with 1000 samples, a length of 250 and the cursor at
  // 990, start 865 is pulled back to 750.
  const uint64_t lastStart = sampleCount >= len ? sampleCount - len : 0;
  if (lastStart < start) {
    start = lastStart;
  }
  zoom.viewStart = start;
}

bool ZoomInStep(ZoomState& zoom, uint64_t cursorSample, uint64_t sampleCount) {
  if (zoom.zoomLevel >= zoom.maxZoomLevel) {
    return false;
  }
  // The level goes first, as RecentreView takes its length from it.
  ++zoom.zoomLevel;
  RecentreView(zoom, cursorSample, sampleCount);
  return true;
}

bool ZoomOutStep(ZoomState& zoom, uint64_t cursorSample, uint64_t sampleCount) {
  if (zoom.zoomLevel == 0) {
    return false;
  }
  --zoom.zoomLevel;
  RecentreView(zoom, cursorSample, sampleCount);
  return true;
}

void ZoomReset(ZoomState& zoom) {
  zoom.zoomLevel = 0;
  zoom.viewStart = 0;
}

}  // namespace ktv
