#pragma once

// Geometries and samples shared by the view tests.

#include <cstdint>
#include <vector>

#include "view/PlotGeometry.h"
#include "view/ZoomState.h"

namespace ktv::test {

// A plot of 100 columns, rows 0 (+11 V) to 220 (-11 V).
inline PlotGeometry HundredColumnGeometry() {
  PlotGeometry geometry;
  MakePlotGeometry(Rect{0, 0, 400, 300}, Rect{-1, -1, 100, 221}, 11, 11, geometry);
  return geometry;
}

// A view of len samples from start, on a ladder whose level 0 is that length.
inline ZoomState ViewOf(uint32_t start, uint32_t len) {
  ZoomState zoom;
  zoom.zoomLengths[0] = len;
  zoom.viewStart = start;
  return zoom;
}

}  // namespace ktv::test
