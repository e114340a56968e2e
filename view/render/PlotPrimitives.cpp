#include "view/render/PlotPrimitives.h"

#include <QFontMetrics>
#include <QImage>
#include <QTransform>
#include <algorithm>

#include "view/render/PlotStyle.h"

namespace ktv {

// QPainter's one-pixel lines paint both end points; filled rectangles do not
// depend on pen or antialiasing, so every primitive is a fill.

void DrawHLine(QPainter& painter, int x1, int x2, int y, const QColor& colour) {
  if (x2 >= x1) {
    painter.fillRect(x1, y, x2 - x1 + 1, 1, colour);
  }
}

void DrawVLine(QPainter& painter, int x, int y1, int y2, const QColor& colour) {
  if (y2 >= y1) {
    painter.fillRect(x, y1, 1, y2 - y1 + 1, colour);
  }
}

namespace {

// The image under the painter, where writing its pixels gives exactly what a fill would:
// 32-bit pixels, a whole device pixel ratio and no other transform, no clip, an opaque
// colour. Null otherwise.
QImage* DirectImage(QPainter& painter, const QColor& colour, int& ratio) {
  QPaintDevice* device = painter.device();
  if (device == nullptr || device->devType() != QInternal::Image) {
    return nullptr;
  }
  auto* image = static_cast<QImage*>(device);
  const QImage::Format format = image->format();
  const qreal dpr = image->devicePixelRatio();
  ratio = static_cast<int>(dpr);
  const bool direct = (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                       format == QImage::Format_ARGB32_Premultiplied) &&
                      ratio >= 1 && ratio == dpr &&
                      painter.deviceTransform() == QTransform::fromScale(ratio, ratio) &&
                      !painter.hasClipping() && painter.opacity() == 1.0 && colour.alpha() == 255 &&
                      (painter.compositionMode() == QPainter::CompositionMode_SourceOver ||
                       painter.compositionMode() == QPainter::CompositionMode_Source);
  return direct ? image : nullptr;
}

}  // namespace

void DrawVLines(QPainter& painter, int firstX, const int32_t* y1, const int32_t* y2, int count,
                const QColor& colour) {
  int ratio = 1;
  QImage* image = DirectImage(painter, colour, ratio);
  if (image == nullptr) {
    for (int i = 0; i < count; ++i) {
      DrawVLine(painter, firstX + i, y1[i], y2[i], colour);
    }
    return;
  }
  // A fill goes through the engine row by row, a call each; a column of 500 rows is faster
  // written here, and the columns after it find the same cache lines.
  const QRgb pixel = colour.rgba();
  const int width = image->width();
  const int height = image->height();
  const qsizetype stride = image->bytesPerLine();
  uchar* bits = image->bits();
  for (int i = 0; i < count; ++i) {
    const int top = std::max(y1[i] * ratio, 0);
    const int bottom = std::min((y2[i] + 1) * ratio, height);
    for (int dx = 0; dx < ratio; ++dx) {
      const int x = (firstX + i) * ratio + dx;
      if (x < 0 || x >= width) {
        continue;
      }
      uchar* at = bits + static_cast<qsizetype>(top) * stride + static_cast<qsizetype>(x) * 4;
      for (int y = top; y < bottom; ++y, at += stride) {
        *reinterpret_cast<QRgb*>(at) = pixel;
      }
    }
  }
}

void FillRectInclusive(QPainter& painter, const Rect& rect, const QColor& colour) {
  if (rect.right >= rect.left && rect.bottom >= rect.top) {
    painter.fillRect(rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1,
                     colour);
  }
}

void DrawFrameRect(QPainter& painter, const Rect& rect, const QColor& colour) {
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
  const int left = align == TextAlign::Right ? x - width : x - width / 2;
  const int top = y - height;
  painter.fillRect(left, top, width, height, background);
  painter.save();
  painter.setFont(font);
  painter.setPen(QColor::fromRgb(kTextBlack));
  painter.drawText(QPoint(left, top + metrics.ascent()), text);
  painter.restore();
}

}  // namespace ktv
