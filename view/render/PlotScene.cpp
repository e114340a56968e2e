/*
 * Gathers the caller's plot state and the fixed look of the main window into one scene. Geometry,
 * columns, zoom and cursor are held by reference and samples by pointer, so they must outlive the
 * scene.
 */
#include "view/render/PlotScene.h"

#include "view/DialogLayout.h"
#include "view/render/PlotStyle.h"

namespace ktv {

PlotScene MakeMainWindowScene(PlotGeometry& geometry, ColumnCache& columns, const ZoomState& zoom,
                              const CursorState& cursor, const double* samples, int32_t sampleCount,
                              int32_t clockDivider) {
  const QFont font = MakePlotFont();
  // The values are matched by position and must keep the order of PlotScene's fields.
  return PlotScene{geometry,
                   columns,
                   zoom,
                   cursor,
                   samples,
                   sampleCount,
                   clockDivider,
                   ClientRectPixels(),
                   GroupFrameRectsPixels(),
                   DefaultButtonFace(),
                   font,
                   font,
                   MakeDefaultMarker()};
}

}  // namespace ktv
