#pragma once

// The plot's rectangle and the places derived from it, fixed at start-up.

#include <array>
#include <cstdint>

#include "view/Rect.h"

namespace ktv {

// Entries per column array. Builds also write entry N (one past the last drawn
// column), so a plot may have at most kColumnCapacity - 1 columns.
inline constexpr int32_t kColumnCapacity = 1000;

// Width and height of the cursor marker image.
inline constexpr int32_t kMarkerSize = 11;

struct PlotGeometry {
  Rect plotFrameRect;                       // frame lines lie on its edges
  Rect plotRect;                            // right and bottom are the last drawn column and row
  Rect upperLabelBand;                      // only bottom is used: time labels stand on it
  Rect lowerLabelBand;                      // only bottom is used: sample-index labels stand on it
  std::array<int32_t, 11> gridYPositive{};  // rows of 0 V ... +10 V
  std::array<int32_t, 11> gridYNegative{};  // rows of 0 V ... -10 V
  Rect markerBandRect;                      // strip above the frame in which the marker moves
  Rect markerRect;                          // where the marker was last drawn; left <= x < right
  int32_t markerWidth = 0;
  int32_t markerHeight = 0;

  // N, the number of plot columns.
  int32_t columnCount() const { return plotRect.right - plotRect.left + 1; }
  // N - 1, the span the scroll step is measured against.
  int32_t width() const { return plotRect.right - plotRect.left; }
  // H, the span from the top row (+11 V) to the bottom row (-11 V).
  int32_t height() const { return plotRect.bottom - plotRect.top; }
};

// Derives every member from the frame control's rectangle. False when the plot
// has fewer than 2 or more than kColumnCapacity - 1 columns, or no height.
bool MakePlotGeometry(const Rect& clientRect, const Rect& plotFrameRect, int32_t markerWidth,
                      int32_t markerHeight, PlotGeometry& geometry);

// The geometry of the main window's layout with the 11 x 11 marker.
PlotGeometry MainWindowPlotGeometry();

// Fills gridYPositive and gridYNegative from plotRect.
void ComputeGridPositions(PlotGeometry& geometry);

}  // namespace ktv
