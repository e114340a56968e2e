/*
 * Paints a plot of voltage against samples with QPainter: background, volt and time grids, labels,
 * trace, status banner, markers and two cursors. RedrawAll builds the trace's column cache in the
 * scene and then paints the layers from back to front. Moving a cursor repaints less: the old
 * column is erased, a narrow strip of grid, frame and trace is restored from that cache, and the
 * marks and cursor go back on top. The strip functions therefore need columns built for the
 * current zoom and geometry. PlotPicture cuts the plot and its labels out of a finished image.
 */
#include "view/render/PlotDrawing.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "numtext/NumberFormat.h"
#include "view/LabelThinning.h"
#include "view/ViewMapping.h"
#include "view/render/PlotPrimitives.h"
#include "view/render/PlotStyle.h"

namespace ktv {
namespace {

QString IntText(int64_t value) {
  return QString::fromStdString(FormatInt(value));
}

// The text ends four pixels left of the plot, and y is the grid line's row; the cell's bottom lies
// six pixels below it, so the label stands beside its line.
void DrawVoltLabel(TextCells& cells, const PlotScene& scene, const QString& text, int y) {
  cells.Draw(text, scene.geometry.plotRect.left - 4, y + 6, TextAlign::Right, scene.buttonFace);
}

struct TimeLabelTexts {
  QString upper;  // the time, or the sample index for an external clock
  QString lower;  // the sample index
};

TimeLabelTexts MakeTimeLabelTexts(const PlotScene& scene, uint64_t position) {
  // Past 2^63 the index text would turn negative; no recording gets there.
  const QString index = IntText(static_cast<int64_t>(position));
  // An edge clock has no time to show, so both rows carry the index.
  if (scene.clock.isEdge()) {
    return {index, index};
  }
  return {QString::fromStdString(FormatCursorTime(scene.clock, scene.sampleCount,
                                                  SampleTimeNs(scene.clock, position))),
          index};
}

// The cell DrawTextCell fills for a text centred on x above the row's bottom.
QRect CentredCell(const QFontMetrics& metrics, const QString& text, int x, int bottom) {
  // Integer halves put an odd width evenly about x: 41 pixels at x 100 cover 80 to 120.
  const int width = metrics.horizontalAdvance(text);
  return {x - width / 2, bottom - metrics.height(), width, metrics.height()};
}

// The time-grid positions of the view in column order: 0 when the view starts
// there, then every multiple of the spacing before the view's end.
template <typename Visit>
void ForEachGridPosition(const PlotScene& scene, Visit visit) {
  const uint64_t len = VisibleLength(scene.zoom);
  const uint64_t start = scene.zoom.viewStart;
  const uint64_t spacing = TimeGridSpacing(len);
  if (start == 0) {
    visit(uint64_t{0});
  }
  // The first position is strictly after the start: with spacing 100, a view from 250 begins at
  // 300, and so does one from 200, whose own first sample gets no line. Only a start of 0 is
  // visited, by the case above. The spacing must not be zero, as the remainder divides by it.
  for (uint64_t p = start + (spacing - start % spacing); p < start + len; p += spacing) {
    visit(p);
  }
}

// The client filled but for the plot, which is filled next, so that its pixels are written
// once: the rows above and below it, and beside it.
void FillAround(QPainter& painter, const Rect& client, const Rect& plot, const QColor& colour) {
  // The rectangles include their right and bottom edges, hence the steps of one pixel around the
  // plot: the four parts meet without overlapping it or each other.
  FillRectInclusive(painter, {client.left, client.top, client.right, plot.top - 1}, colour);
  FillRectInclusive(painter, {client.left, plot.top, plot.left - 1, plot.bottom}, colour);
  FillRectInclusive(painter, {plot.right + 1, plot.top, client.right, plot.bottom}, colour);
  FillRectInclusive(painter, {client.left, plot.bottom + 1, client.right, client.bottom}, colour);
}

}  // namespace

// In the plot's fixed-pitch font a label's width follows its characters, so
// the level's last lines hold its widest label; neighbours keep a space of the
// font between them, or they read as one word.
uint32_t TimeLabelStride(const PlotScene& scene) {
  const QFontMetrics metrics(scene.labelFont);
  const uint64_t spacing = TimeGridSpacing(VisibleLength(scene.zoom));
  const uint64_t count = scene.sampleCount;
  int widest = 0;
  // Both rows are measured for each candidate, since they share one stride and the wider text
  // decides it.
  for (const uint64_t p : WidestLabelCandidates(count, spacing)) {
    const TimeLabelTexts texts = MakeTimeLabelTexts(scene, p);
    widest = std::max(
        {widest, metrics.horizontalAdvance(texts.upper), metrics.horizontalAdvance(texts.lower)});
  }
  return LevelLabelStride(scene.geometry, scene.zoom, count, widest,
                          metrics.horizontalAdvance(QLatin1Char(' ')));
}

// The client's right and bottom count as exclusive here. The size in device pixels is rounded, so
// 801 by 600 at a ratio of 1.5 gives 1202 by 900; with the ratio set on the image, painters on it
// still work in logical coordinates.
QImage MakeOffscreenImage(const Rect& clientRect, qreal devicePixelRatio) {
  const QSize logical(clientRect.right - clientRect.left, clientRect.bottom - clientRect.top);
  QImage image((QSizeF(logical) * devicePixelRatio).toSize(), QImage::Format_RGB32);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::black);
  return image;
}

void DrawBackground(QPainter& painter, const PlotScene& scene) {
  const PlotGeometry& g = scene.geometry;
  FillAround(painter, scene.clientRect, g.plotRect, scene.buttonFace);
  FillRectInclusive(painter, g.plotRect, QColor::fromRgb(kPlotBackground));
  const QColor grey = QColor::fromRgb(kFrameGrey);
  DrawFrameRect(painter, g.plotFrameRect, grey);
  // The sixth frame, index 5, is the banner's box, which DrawStatusBanner fills and outlines
  // itself.
  for (int i = 0; i < 5; ++i) {
    DrawFrameRect(painter, scene.groupFrameRects[i], grey);
  }
  DrawVoltGrid(painter, scene, g.plotRect.left, g.plotRect.right);
  TextCells cells(painter, scene.labelFont);
  DrawVoltLabel(cells, scene, QStringLiteral("0V"), g.gridYPositive[0]);
  for (int i = 1; i <= 10; ++i) {
    DrawVoltLabel(cells, scene, IntText(i) + QStringLiteral("V"), g.gridYPositive[i]);
    DrawVoltLabel(cells, scene, QStringLiteral("-") + IntText(i) + QStringLiteral("V"),
                  g.gridYNegative[i]);
  }
}

// Draws the zero line once, from the positive table, and ten lines on each side of it, between
// columns x1 and x2 only, so that a strip can be mended without touching the rest.
void DrawVoltGrid(QPainter& painter, const PlotScene& scene, int x1, int x2) {
  const PlotGeometry& g = scene.geometry;
  const QColor grid = QColor::fromRgb(kGridGrey);
  DrawHLine(painter, x1, x2, g.gridYPositive[0], grid);
  for (int i = 1; i <= 10; ++i) {
    DrawHLine(painter, x1, x2, g.gridYPositive[i], grid);
    DrawHLine(painter, x1, x2, g.gridYNegative[i], grid);
  }
}

void DrawTimeGrid(QPainter& painter, const PlotScene& scene, int x1, int x2) {
  // The labels left out depend on the whole view, not on the strip being drawn; measured
  // once a zoom level.
  ColumnCache::LabelStride& memo = scene.columns.labels;
  const uint64_t len = VisibleLength(scene.zoom);
  const std::size_t font = qHash(scene.labelFont.key());
  // A stride of 0 means nothing has been measured yet. Whatever else changes the label texts or
  // their widths must be compared here too, or a stale stride would let labels collide.
  if (memo.stride == 0 || memo.len != len || memo.sampleCount != scene.sampleCount ||
      memo.clock.clockDivider != scene.clock.clockDivider ||
      memo.clock.rateHz != scene.clock.rateHz || memo.font != font) {
    memo = {len, scene.sampleCount, scene.clock, font, TimeLabelStride(scene)};
  }
  const uint32_t stride = memo.stride;
  const uint64_t spacing = TimeGridSpacing(VisibleLength(scene.zoom));
  std::optional<TextCells> cells;  // a cursor's strip seldom holds a label
  ForEachGridPosition(scene, [&](uint64_t p) {
    const int x = SampleToColumn(scene.geometry, scene.zoom, p);
    // A label belongs to its grid line's column: a strip that cuts through a label's text but
    // misses its line leaves the label alone.
    if (x1 <= x && x <= x2) {
      if (LabelShown(p / spacing, stride)) {
        if (!cells) {
          cells.emplace(painter, scene.labelFont);
        }
        DrawTimeLabel(*cells, scene, p);
      }
      DrawTimeGridLine(painter, scene, p);
    }
  });
}

std::vector<QRect> TimeLabelRects(const PlotScene& scene) {
  return TimeLabelRects(scene, TimeLabelStride(scene));
}

// Gives the cells of the shown labels in column order, two for each position, upper row before
// lower. It walks the same positions and applies the same LabelShown test as DrawTimeGrid, so a
// change to one must be made to the other.
std::vector<QRect> TimeLabelRects(const PlotScene& scene, uint32_t stride) {
  const uint64_t spacing = TimeGridSpacing(VisibleLength(scene.zoom));
  const QFontMetrics metrics(scene.labelFont);
  const PlotGeometry& g = scene.geometry;
  std::vector<QRect> rects;
  ForEachGridPosition(scene, [&](uint64_t p) {
    if (!LabelShown(p / spacing, stride)) {
      return;
    }
    const int x = SampleToColumn(g, scene.zoom, p);
    const TimeLabelTexts texts = MakeTimeLabelTexts(scene, p);
    for (const auto& [text, bottom] : {std::pair{texts.upper, g.upperLabelBand.bottom},
                                       {texts.lower, g.lowerLabelBand.bottom}}) {
      rects.push_back(CentredCell(metrics, text, x, bottom));
    }
  });
  return rects;
}

void DrawTimeLabel(QPainter& painter, const PlotScene& scene, uint64_t position) {
  TextCells cells(painter, scene.labelFont);
  DrawTimeLabel(cells, scene, position);
}

void DrawTimeLabel(TextCells& cells, const PlotScene& scene, uint64_t position) {
  const int x = SampleToColumn(scene.geometry, scene.zoom, position);
  const TimeLabelTexts texts = MakeTimeLabelTexts(scene, position);
  cells.Draw(texts.upper, x, scene.geometry.upperLabelBand.bottom, TextAlign::Centre,
             scene.buttonFace);
  cells.Draw(texts.lower, x, scene.geometry.lowerLabelBand.bottom, TextAlign::Centre,
             scene.buttonFace);
}

void DrawTimeGridLine(QPainter& painter, const PlotScene& scene, uint64_t position) {
  const PlotGeometry& g = scene.geometry;
  DrawVLine(painter, SampleToColumn(g, scene.zoom, position), g.plotRect.top, g.plotRect.bottom,
            QColor::fromRgb(kGridGrey));
}

// Draws the cached minimum to maximum of each column as a vertical line. The strip is first
// clamped to the plot, as the cache starts at the plot's left column: with the plot from 60, a
// strip from 58 starts at entry 0 and one from 75 at entry 15. A strip wholly outside leaves first
// past last, and nothing is read.
void DrawTraceColumns(QPainter& painter, const PlotScene& scene, int x1, int x2) {
  const PlotGeometry& g = scene.geometry;
  const QColor trace = QColor::fromRgb(kTraceGreen);
  // Only the plot's own columns have cache entries.
  const int first = x1 < g.plotRect.left ? g.plotRect.left : x1;
  const int last = x2 > g.plotRect.right ? g.plotRect.right : x2;
  if (first <= last) {
    const int k = first - g.plotRect.left;
    DrawVLines(painter, first, &scene.columns.columnMinY[k], &scene.columns.columnMaxY[k],
               last - first + 1, trace);
  }
}

void DrawStatusBanner(QPainter& painter, const PlotScene& scene, BannerState state) {
  const Rect& box = scene.groupFrameRects[5];
  QColor fill = scene.buttonFace;
  QString text;
  switch (state) {
    case BannerState::StandBy:
      fill = QColor::fromRgb(kBannerStandBy);
      text = QStringLiteral("Stand by");
      break;
    case BannerState::Acquiring:
      fill = QColor::fromRgb(kBannerAcquiring);
      text = QStringLiteral("Acquisition");
      break;
    case BannerState::Waiting:
      fill = QColor::fromRgb(kBannerWaiting);
      text = QStringLiteral("Waiting");
      break;
  }
  FillRectInclusive(painter, box, fill);
  DrawFrameRect(painter, box, QColor::fromRgb(kFrameGrey));
  // The text's cell is given the banner's fill, so it does not show as a patch of another colour.
  DrawTextCell(painter, scene.bannerFont, text, box.left + (box.right - box.left) / 2,
               box.bottom - 8, TextAlign::Centre, fill);
}

// Moves rect to the new column as well as drawing there: left and right are rewritten, top is
// kept. Right is one past the image, so a 9 pixel marker at x 100 gives 96 and 105.
void DrawMarker(QPainter& painter, const QImage& marker, Rect& rect, int x) {
  rect.left = x - marker.width() / 2;
  rect.right = rect.left + marker.width();
  const QPainter::CompositionMode mode = painter.compositionMode();
  // Source mode replaces the pixels below instead of blending with them; the painter's own mode is
  // put back afterwards.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(rect.left, rect.top), marker);
  painter.setCompositionMode(mode);
}

// The scene is not const because DrawMarker updates its marker rectangle. The line begins at that
// rectangle's bottom, which does not change as the cursor moves sideways.
void DrawCursor(QPainter& painter, PlotScene& scene, int x) {
  PlotGeometry& g = scene.geometry;
  DrawVLine(painter, x, g.markerRect.bottom, g.plotRect.bottom, QColor::fromRgb(kCursorRed));
  DrawMarker(painter, scene.marker, g.markerRect, x);
}

// The strip x1 to x2 limits only cursor B's line in the plot. The triangles and B's mark lie in
// the band above, which callers clear whole, so they are drawn whatever the strip.
void DrawMeasureMarks(QPainter& painter, const PlotScene& scene, int x1, int x2) {
  if (scene.marks == nullptr) {
    return;
  }
  const PlotGeometry& g = scene.geometry;
  const int bandBottom = g.markerBandRect.bottom;
  // A named marker: a small triangle pointing down at its column, in the band's lower part.
  const QColor orange = QColor::fromRgb(kNamedMarkerOrange);
  for (const uint64_t position : scene.marks->markers) {
    if (!IsSampleInView(g, scene.zoom, scene.sampleCount, position)) {
      continue;
    }
    const int x = SampleToColumn(g, scene.zoom, position);
    // Each row is one pixel shorter at both ends: at x 100 the four rows run 97 to 103, 98 to 102,
    // 99 to 101 and 100 alone.
    for (int row = 0; row < 4; ++row) {
      DrawHLine(painter, x - 3 + row, x + 3 - row, bandBottom - 5 + row, orange);
    }
  }
  if (!scene.marks->cursorB ||
      !IsSampleInView(g, scene.zoom, scene.sampleCount, *scene.marks->cursorB)) {
    return;
  }
  const int x = SampleToColumn(g, scene.zoom, *scene.marks->cursorB);
  const QColor blue = QColor::fromRgb(kCursorBBlue);
  // Strips are clamped to the plot, so a column past its right edge would never fall within one;
  // the second test draws B's line there on each call.
  if ((x1 <= x && x <= x2) || x > g.plotRect.right) {
    DrawVLine(painter, x, g.plotRect.top, g.plotRect.bottom, blue);
  }
  // B's mark: a square of the cursor marker's size, hollow so A's shows through it.
  const Rect mark{x - kMarkerSize / 2, g.markerRect.top, x - kMarkerSize / 2 + kMarkerSize - 1,
                  g.markerRect.top + kMarkerSize - 1};
  DrawFrameRect(painter, mark, blue);
  DrawVLine(painter, x, mark.top, g.plotFrameRect.top - 1, blue);
}

// Leaves damage that the caller must mend: the band loses every mark, the top of the plot frame
// one pixel, and the column its grid lines and trace.
void EraseCursor(QPainter& painter, const PlotScene& scene, int x) {
  const PlotGeometry& g = scene.geometry;
  FillRectInclusive(painter, g.markerBandRect, scene.buttonFace);
  DrawVLine(painter, x, g.markerRect.bottom, g.plotFrameRect.top, scene.buttonFace);
  DrawVLine(painter, x, g.plotRect.top, g.plotRect.bottom, QColor::fromRgb(kPlotBackground));
}

// Mends the column and its neighbours, clamped at the plot's edges. The time grid goes first so
// that the volt lines and the trace lie over it, as they do after RedrawAll.
void RestoreAroundColumn(QPainter& painter, const PlotScene& scene, int x) {
  const int x1 = ClampToPlotX(scene.geometry, x - 1);
  const int x2 = ClampToPlotX(scene.geometry, x + 1);
  DrawTimeGrid(painter, scene, x1, x2);
  RedrawPlotStrip(painter, scene, x1, x2);
}

void RedrawPlotStrip(QPainter& painter, const PlotScene& scene, int x1, int x2) {
  // The whole frame, which also mends the frame pixel the erase took.
  DrawFrameRect(painter, scene.geometry.plotFrameRect, QColor::fromRgb(kFrameGrey));
  DrawVoltGrid(painter, scene, x1, x2);
  DrawTraceColumns(painter, scene, x1, x2);
}

// The new cursor must come last. Moving from 100 to 101, the restored strip is 99 to 101, and a
// cursor already drawn at 101 would be painted over.
void MoveCursor(QPainter& painter, PlotScene& scene, int oldX, int newX) {
  EraseCursor(painter, scene, oldX);
  RestoreAroundColumn(painter, scene, oldX);
  // The erase took the whole band and the columns around the old one.
  DrawMeasureMarks(painter, scene, ClampToPlotX(scene.geometry, oldX - 1),
                   ClampToPlotX(scene.geometry, oldX + 1));
  DrawCursor(painter, scene, newX);
}

// The scene's marks must already hold the new B; oldB only says which column to clean. Without an
// old B in view no column is erased, but the band is still redrawn.
void MoveCursorB(QPainter& painter, PlotScene& scene, std::optional<uint64_t> oldB) {
  const PlotGeometry& g = scene.geometry;
  // B's mark shares the band with the markers' and the cursor's: the band is drawn anew.
  FillRectInclusive(painter, g.markerBandRect, scene.buttonFace);
  if (oldB && IsSampleInView(g, scene.zoom, scene.sampleCount, *oldB)) {
    const int x = SampleToColumn(g, scene.zoom, *oldB);
    // The mark's stem between the band and the frame, then the line.
    DrawVLine(painter, x, g.markerBandRect.bottom + 1, g.plotFrameRect.top - 1, scene.buttonFace);
    DrawVLine(painter, x, g.plotRect.top, g.plotRect.bottom, QColor::fromRgb(kPlotBackground));
    RestoreAroundColumn(painter, scene, x);
  }
  // The whole plot width is passed because the new B may be anywhere in it, not just near the old
  // one.
  DrawMeasureMarks(painter, scene, g.plotRect.left, g.plotRect.right);
  // The restore drew the frame over the cursor's pixel on it.
  DrawCursor(painter, scene, SampleToColumn(g, scene.zoom, scene.cursor.cursorSample));
}

bool RedrawAll(QPainter& painter, PlotScene& scene, FileError& error) {
  const PlotGeometry& g = scene.geometry;
  static const MemorySamples kNoSamples(nullptr, 0);
  const SampleSource& source = scene.source != nullptr ? *scene.source : kNoSamples;
  // The columns are built before anything is painted, so a failed read returns with the painter's
  // picture untouched. Without a source, an empty one gives the same path no samples to draw.
  if (!BuildViewColumns(g, scene.zoom, source, scene.index, scene.columns, error)) {
    return false;
  }
  DrawBackground(painter, scene);
  DrawTimeGrid(painter, scene, g.plotRect.left, g.plotRect.right);
  DrawStatusBanner(painter, scene, BannerState::StandBy);
  DrawTraceColumns(painter, scene, g.plotRect.left, g.plotRect.right);
  DrawMeasureMarks(painter, scene, g.plotRect.left, g.plotRect.right);
  DrawCursor(painter, scene, SampleToColumn(g, scene.zoom, scene.cursor.cursorSample));
  return true;
}

// The result includes its right and bottom edges, hence the ones taken off the client's. Frames
// beside the plot trim it: one on the left with its right edge at 50 moves the picture's left to
// 51. A frame that overlaps the plot's columns, above or below, trims nothing.
Rect PlotPictureRect(const PlotScene& scene) {
  const PlotGeometry& g = scene.geometry;
  Rect area{scene.clientRect.left, scene.clientRect.top, scene.clientRect.right - 1,
            std::min(g.lowerLabelBand.bottom + 2, scene.clientRect.bottom - 1)};
  // Frames are drawn on their edges, so the picture stops a pixel short of them.
  for (const Rect& frame : scene.groupFrameRects) {
    if (frame.right <= g.plotFrameRect.left) {
      area.left = std::max(area.left, frame.right + 1);
    } else if (frame.left >= g.plotFrameRect.right) {
      area.right = std::min(area.right, frame.left - 1);
    }
  }
  return area;
}

QImage PlotPicture(const QImage& image, const PlotScene& scene) {
  const Rect area = PlotPictureRect(scene);
  const qreal ratio = image.devicePixelRatio();
  const QRectF logical(area.left, area.top, area.right - area.left + 1, area.bottom - area.top + 1);
  // QRectF's bottom right is one past the area while QRect's corner is inside it, so a pixel comes
  // off after scaling. Columns 51 to 650 at a ratio of 1.5 become device columns 77 to 976, 900 in
  // all.
  const QRect device(QPointF(logical.topLeft() * ratio).toPoint(),
                     QPointF(logical.bottomRight() * ratio).toPoint() - QPoint(1, 1));
  return image.copy(device);
}

}  // namespace ktv
