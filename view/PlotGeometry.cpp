/*
 * Derives the drawing rectangles and grid rows from the plot's frame. MakePlotGeometry sets
 * plotRect first, since the size check, the bands, the marker and the grid rows are all computed
 * from it. MainWindowPlotGeometry feeds it the layout table's pixel rectangles.
 */
#include "view/PlotGeometry.h"

#include "view/DialogLayout.h"
#include "view/VoltScale.h"

namespace ktv {

bool MakePlotGeometry(const Rect& clientRect, const Rect& plotFrameRect, int32_t markerWidth,
                      int32_t markerHeight, PlotGeometry& geometry) {
  // Built in a local copy, so a rejected frame leaves the caller's geometry unchanged.
  PlotGeometry g;
  g.plotFrameRect = plotFrameRect;
  g.plotRect = Rect{plotFrameRect.left + 1, plotFrameRect.top + 1, plotFrameRect.right - 1,
                    plotFrameRect.bottom - 1};
  const int32_t columns = g.columnCount();
  if (columns < 2 || columns > kColumnCapacity - 1 || g.height() < 1) {
    return false;
  }
  const int32_t upperTop = g.plotRect.top - 28;
  g.upperLabelBand = Rect{clientRect.left, upperTop, clientRect.right, upperTop + 13};
  const int32_t lowerTop = g.plotRect.bottom + 2;
  g.lowerLabelBand = Rect{clientRect.left, lowerTop, clientRect.right, lowerTop + 13};
  g.markerWidth = markerWidth;
  g.markerHeight = markerHeight;
  const int32_t bandTop = plotFrameRect.top - (markerHeight + 2);
  g.markerBandRect = Rect{g.plotRect.left - markerWidth / 2 - 1, bandTop,
                          g.plotRect.right + markerWidth / 2 + 1, bandTop + markerHeight};
  // Centres the marker on the plot's left column: with left 145 and width 11 it spans 140 up to
  // but not including 151, its middle pixel at 145.
  const int32_t markerLeft = g.plotRect.left - markerWidth / 2;
  g.markerRect = Rect{markerLeft, bandTop, markerLeft + markerWidth, bandTop + markerHeight};
  ComputeGridPositions(g);
  geometry = g;
  return true;
}

PlotGeometry MainWindowPlotGeometry() {
  PlotGeometry geometry;
  // The layout table is fixed, so its plot always fits the column arrays.
  MakePlotGeometry(ClientRectPixels(), ControlRectPixels(*FindDialogControl(kPlotFrameId)),
                   kMarkerSize, kMarkerSize, geometry);
  return geometry;
}

void ComputeGridPositions(PlotGeometry& geometry) {
  const VoltScale volts = MakeVoltScale(geometry);
  for (int32_t i = 0; i <= 10; ++i) {
    // The cast drops the fraction, so a row at 296.9 becomes 296. At i = 0 both arrays get the
    // same row, the one for 0 V.
    geometry.gridYPositive[i] = static_cast<int32_t>(i * volts.scale + volts.offset);
    geometry.gridYNegative[i] = static_cast<int32_t>(i * -1 * volts.scale + volts.offset);
  }
}

}  // namespace ktv
