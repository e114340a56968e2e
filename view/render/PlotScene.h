#pragma once

// Everything the plot drawing reads: the window and the command-line tool each
// fill one scene from their own state and draw through it.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>

#include "files/SampleSource.h"
#include "numtext/SampleClock.h"
#include "view/ColumnCache.h"
#include "view/CursorState.h"
#include "view/PlotGeometry.h"
#include "view/Rect.h"
#include "view/SampleIndex.h"
#include "view/ZoomState.h"

namespace ktv {

// What measuring adds to the plot: the second cursor B where it is shown, and the named
// markers' positions, each drawn in its own colour with its mark in the marker band.
struct MeasureMarks {
  std::optional<uint64_t> cursorB;  // 0 ... sampleCount, as the cursor's
  std::vector<uint64_t> markers;
};

struct PlotScene {
  PlotGeometry& geometry;  // markerRect follows the cursor as it is drawn
  ColumnCache& columns;    // rebuilt by RedrawAll
  const ZoomState& zoom;
  const CursorState& cursor;
  const SampleSource* source = nullptr;  // the recording's samples, in memory or in a file
  uint64_t sampleCount = 0;              // what the zoom ladder was built for
  SampleClock clock;                     // the time labels' clock
  Rect clientRect;
  // Frames 1021, 1022, 1023, 1030, 1032, then the banner box 1031.
  std::array<Rect, 6> groupFrameRects{};
  QColor buttonFace;
  QFont labelFont;
  QFont bannerFont;
  QImage marker;
  // The source's index where it has one: the columns are then read from it.
  const SampleIndex* index = nullptr;
  // Null: none, and the plot is drawn as it always was.
  const MeasureMarks* marks = nullptr;
};

// A scene with the main window's layout, the application's button face, the
// plot font and the default marker.
PlotScene MakeMainWindowScene(PlotGeometry& geometry, ColumnCache& columns, const ZoomState& zoom,
                              const CursorState& cursor, const SampleSource* source,
                              uint64_t sampleCount, SampleClock clock);

}  // namespace ktv
