#include "view/render/PlotPrimitives.h"

#include <QFontMetrics>
#include <QImage>
#include <QTransform>
#include <algorithm>
#include <cstddef>
#include <vector>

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

// Row y of n device columns: no branch, so the loop runs several columns abreast.
void WriteRow(QRgb* __restrict row, const int32_t* __restrict tops,
              const int32_t* __restrict bottoms, int n, int y, QRgb pixel) {
  for (int i = 0; i < n; ++i) {
    const bool on = (tops[i] <= y) & (y < bottoms[i]);
    row[i] = on ? pixel : row[i];
  }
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
  // A fill goes through the engine row by row, a call each. Written here, row by row across
  // the lines: down a single line every pixel lies in a cache line of its own, and the lines
  // after it would find those evicted.
  const QRgb pixel = colour.rgba();
  const int height = image->height();
  const qsizetype stride = image->bytesPerLine();
  uchar* bits = image->bits();
  // The device columns inside the image, with the rows [top, bottom) of their line.
  const int x0 = std::max(firstX * ratio, 0);
  const int x1 = std::min((firstX + count) * ratio, image->width());
  if (x1 <= x0) {
    return;
  }
  std::vector<int32_t> tops(static_cast<std::size_t>(x1 - x0));
  std::vector<int32_t> bottoms(tops.size());
  int top = height;
  int bottom = 0;
  int64_t pixels = 0;
  for (int x = x0; x < x1; ++x) {
    const int i = x / ratio - firstX;
    const int32_t t = std::max(y1[i] * ratio, 0);
    const int32_t b = std::max(std::min((y2[i] + 1) * ratio, height), t);
    tops[x - x0] = t;
    bottoms[x - x0] = b;
    if (b > t) {
      top = std::min(top, t);
      bottom = std::max(bottom, b);
      pixels += b - t;
    }
  }
  // Short lines scattered over many rows are cheaper written down their columns than a pass
  // over every pixel of the rows they span.
  if (pixels * 4 < static_cast<int64_t>(bottom - top) * (x1 - x0)) {
    for (int x = x0; x < x1; ++x) {
      uchar* at =
          bits + static_cast<qsizetype>(tops[x - x0]) * stride + static_cast<qsizetype>(x) * 4;
      for (int y = tops[x - x0]; y < bottoms[x - x0]; ++y, at += stride) {
        *reinterpret_cast<QRgb*>(at) = pixel;
      }
    }
    return;
  }
  for (int y = top; y < bottom; ++y) {
    WriteRow(reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(y) * stride) + x0, tops.data(),
             bottoms.data(), x1 - x0, y, pixel);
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
  TextCells(painter, font).Draw(text, x, y, align, background);
}

TextCells::TextCells(QPainter& painter, const QFont& font) : painter_(painter), metrics_(font) {
  painter_.save();
  painter_.setFont(font);
  painter_.setPen(QColor::fromRgb(kTextBlack));
}

TextCells::~TextCells() {
  painter_.restore();
}

void TextCells::Draw(const QString& text, int x, int y, TextAlign align, const QColor& background) {
  const int width = metrics_.horizontalAdvance(text);
  const int height = metrics_.height();
  const int left = align == TextAlign::Right ? x - width : x - width / 2;
  const int top = y - height;
  painter_.fillRect(left, top, width, height, background);
  painter_.drawText(QPoint(left, top + metrics_.ascent()), text);
}

}  // namespace ktv
