/*
 * Reduces lines, frames and text backgrounds to filled rectangles with inclusive ends. Frames are
 * built from the two line routines, which skip reversed ranges, so callers may pass empty strips.
 */
#include "view/render/PlotPrimitives.h"

#include <QFontMetrics>

#include "view/render/PlotStyle.h"

namespace ktv {

// QPainter's one-pixel lines paint both end points; filled rectangles do not
// depend on pen or antialiasing, so every primitive is a fill.

void DrawHLine(QPainter& painter, int x1, int x2, int y, const QColor& colour) {
  if (x2 >= x1) {
    // The + 1 makes both ends inclusive: 3 to 5 fills three columns.
    painter.fillRect(x1, y, x2 - x1 + 1, 1, colour);
  }
}

void DrawVLine(QPainter& painter, int x, int y1, int y2, const QColor& colour) {
  if (y2 >= y1) {
    painter.fillRect(x, y1, 1, y2 - y1 + 1, colour);
  }
}

void FillRectInclusive(QPainter& painter, const Rect& rect, const QColor& colour) {
  if (rect.right >= rect.left && rect.bottom >= rect.top) {
    painter.fillRect(rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1,
                     colour);
  }
}

void DrawFrameRect(QPainter& painter, const Rect& rect, const QColor& colour) {
  // Corner pixels are filled twice, which would show only with a translucent colour.
  DrawVLine(painter, rect.left, rect.top, rect.bottom, colour);
  DrawVLine(painter, rect.right, rect.top, rect.bottom, colour);
  DrawHLine(painter, rect.left, rect.right, rect.top, colour);
  DrawHLine(painter, rect.left, rect.right, rect.bottom, colour);
}

void DrawTextCell(QPainter& painter, const QFont& font, const QString& text, int x, int y,
                  TextAlign align, const QColor& background) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(text);
  const int height = metrics.height();
  // A 31 pixel text centred on x = 100 starts at 85, as the half width is rounded down.
  const int left = align == TextAlign::Right ? x - width : x - width / 2;
  const int top = y - height;
  painter.fillRect(left, top, width, height, background);
  // Keeps the caller's font and pen unchanged.
  painter.save();
  painter.setFont(font);
  painter.setPen(QColor::fromRgb(kTextBlack));
  // drawText takes the baseline, hence the ascent below the cell's top.
  painter.drawText(QPoint(left, top + metrics.ascent()), text);
  painter.restore();
}

}  // namespace ktv
