#pragma once

// The ladder of view lengths and which stretch of the recording is in view.

#include <array>
#include <cstdint>

namespace ktv {

struct ZoomState {
  bool zoomAvailable = false;
  // Entry 0 the whole recording, each next one half (an hour at 50 kHz has 22 rungs).
  std::array<uint64_t, 64> zoomLengths{};
  uint32_t zoomLevel = 0;
  uint32_t maxZoomLevel = 0;
  uint64_t viewStart = 0;  // first sample in view
};

// len, the number of samples in view.
inline uint64_t VisibleLength(const ZoomState& zoom) {
  return zoom.zoomLengths[zoom.zoomLevel];
}

// Ladder for a recording of sampleCount on a plot of columnCount columns; level
// back to 0, viewStart untouched. The deepest view holds at most columnCount / 8.
void BuildZoomLadder(ZoomState& zoom, uint64_t sampleCount, int32_t columnCount);

bool CanZoomIn(const ZoomState& zoom);
bool CanZoomOut(const ZoomState& zoom);

// viewStart around the cursor for the current length, held inside the recording.
void RecentreView(ZoomState& zoom, uint64_t cursorSample, uint64_t sampleCount);

// The steps of the zoom buttons; true when the view changed and must be redrawn.
bool ZoomInStep(ZoomState& zoom, uint64_t cursorSample, uint64_t sampleCount);
bool ZoomOutStep(ZoomState& zoom, uint64_t cursorSample, uint64_t sampleCount);
void ZoomReset(ZoomState& zoom);

}  // namespace ktv
