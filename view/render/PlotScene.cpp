/*
 * Gathers the drawing's inputs into one PlotScene: the caller's geometry, columns, zoom and
 * cursor, held by reference and so needed as long as the scene, plus the default layout, colour,
 * font and marker.
 */
#include "view/render/PlotScene.h"

#include "view/DialogLayout.h"
#include "view/render/PlotStyle.h"

namespace ktv {

PlotScene MakeMainWindowScene(PlotGeometry& geometry, ColumnCache& columns, const ZoomState& zoom,
                              const CursorState& cursor, const SampleSource* source,
                              uint64_t sampleCount, SampleClock clock) {
  const QFont font = MakePlotFont();
  // Values follow PlotScene's field order; index and marks are not given and stay null.
  return PlotScene{geometry,
                   columns,
                   zoom,
                   cursor,
                   source,
                   sampleCount,
                   clock,
                   ClientRectPixels(),
                   GroupFrameRectsPixels(),
                   DefaultButtonFace(),
                   font,
                   font,
                   MakeDefaultMarker()};
}

}  // namespace ktv
