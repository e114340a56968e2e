/*
 * Turns the plot into picture bytes, as pixels or as vectors, with an optional caption strip
 * beneath. For vectors, VectorPictureBytes works out the page size, VectorBytes opens a painter on
 * an SVG or PDF device, and DrawScenePicture redraws the scene through it. For pixels, WithCaption
 * copies a finished image onto a taller one. Both routes measure and paint the strip with the same
 * two functions, so the room kept matches what is drawn.
 */
#include "view/render/PlotExport.h"

#include <QBuffer>
#include <QByteArray>
#include <QFontMetrics>
#include <QPageSize>
#include <QPdfWriter>
#include <QString>
#include <QSvgGenerator>
#include <algorithm>
#include <cctype>

#include "view/render/PlotDrawing.h"
#include "view/render/PlotStyle.h"
#include "view/render/PngEncoder.h"

namespace ktv {

namespace {

constexpr int kStripPad = 4;

// The size is passed along because picture data can contain zero bytes, which would cut short a
// plain C string.
std::string Bytes(const QByteArray& data) {
  return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

}  // namespace

std::optional<PictureFormat> PictureFormatOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // A slash after the last dot means the dot belongs to a directory: "runs.old/plot" has no
  // extension and gives none.
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) {
    return std::nullopt;
  }
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (extension == "png") {
    return PictureFormat::kPng;
  }
  if (extension == "svg") {
    return PictureFormat::kSvg;
  }
  if (extension == "pdf") {
    return PictureFormat::kPdf;
  }
  return std::nullopt;
}

QRect PlotPictureArea(const PlotScene& scene) {
  const Rect area = PlotPictureRect(scene);
  // Rect includes its right and bottom pixels: left 10 and right 19 make 10 columns.
  return QRect(area.left, area.top, area.right - area.left + 1, area.bottom - area.top + 1);
}

int CaptionStripHeight(const std::vector<std::string>& lines, const QFont& font) {
  if (lines.empty()) {
    return 0;
  }
  return 2 * kStripPad + 1 + static_cast<int>(lines.size()) * QFontMetrics(font).height();
}

void DrawCaptionStrip(QPainter& painter, int y, int width, const std::vector<std::string>& lines,
                      const QFont& font) {
  if (lines.empty()) {
    return;
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(0, y, width, CaptionStripHeight(lines, font), Qt::white);
  painter.fillRect(0, y, width, 1, QColor::fromRgb(kFrameGrey));
  painter.setFont(font);
  painter.setPen(QColor::fromRgb(kTextBlack));
  const int line = QFontMetrics(font).height();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    painter.drawText(QRect(kStripPad, y + 1 + kStripPad + static_cast<int>(i) * line,
                           width - 2 * kStripPad, line),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(lines[i]));
  }
  painter.restore();
}

QImage WithCaption(const QImage& picture, const std::vector<std::string>& caption,
                   const QFont& font) {
  if (caption.empty()) {
    return picture;
  }
  const qreal ratio = picture.devicePixelRatio();
  // The strip is measured in logical pixels, so the heights are added there and scaled back: 1600
  // x 1000 at ratio 2 with a strip of 54 becomes 1600 x 1108.
  const QSize logical = (QSizeF(picture.size()) / ratio).toSize();
  const int strip = CaptionStripHeight(caption, font);
  QImage out((QSizeF(logical.width(), logical.height() + strip) * ratio).toSize(),
             QImage::Format_RGB32);
  out.setDevicePixelRatio(ratio);
  out.fill(Qt::white);
  QPainter painter(&out);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(0, 0), picture);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  DrawCaptionStrip(painter, logical.height(), logical.width(), caption, font);
  return out;
}

bool DrawScenePicture(QPainter& painter, PlotScene& scene, const QRect& area,
                      const std::vector<std::string>& caption, FileError& error) {
  painter.save();
  // Set before the shift, so the clip is in the target's coordinates; it hides what RedrawAll
  // paints outside area. The shift then brings area's corner to (0, 0).
  painter.setClipRect(QRect(QPoint(0, 0), area.size()));
  painter.translate(-area.topLeft());
  const bool drawn = RedrawAll(painter, scene, error);
  // Lifts the clip, which would otherwise cut off the strip below area.
  painter.restore();
  if (drawn) {
    DrawCaptionStrip(painter, area.height(), area.width(), caption, scene.labelFont);
  }
  return drawn;
}

bool VectorBytes(PictureFormat format, const QSize& size, const std::string& title,
                 const std::function<bool(QPainter&)>& draw, std::string& bytes) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  bool drawn = false;
  if (format == PictureFormat::kSvg) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    // At CSS's 96 dots an inch a reader's pixel is one of ours.
    svg.setResolution(96);
    svg.setTitle(QString::fromStdString(title));
    // Declared after the device, so it is destroyed first and ends the painting while svg and
    // buffer still exist.
    QPainter painter;
    drawn = painter.begin(&svg) && draw(painter);
  } else {
    QPdfWriter pdf(&buffer);
    pdf.setTitle(QString::fromStdString(title));
    // A point a pixel: the page is the picture, without margins.
    pdf.setResolution(72);
    pdf.setPageSize(QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    drawn = painter.begin(&pdf) && draw(painter);
  }
  if (!drawn) {
    return false;
  }
  buffer.close();
  // Reached only on success, once painter and device are gone and data is complete; on failure the
  // caller's bytes stay as they were.
  bytes = Bytes(data);
  return true;
}

bool VectorPictureBytes(PictureFormat format, PlotScene& scene, const QRect& area,
                        const std::vector<std::string>& caption, const std::string& title,
                        std::string& bytes, FileError& error) {
  const QSize size(area.width(), area.height() + CaptionStripHeight(caption, scene.labelFont));
  return VectorBytes(
      format, size, title,
      [&](QPainter& painter) { return DrawScenePicture(painter, scene, area, caption, error); },
      bytes);
}

std::string PngBytes(const QImage& image) {
  return EncodePng(image);
}

}  // namespace ktv
