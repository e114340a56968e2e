/*
 * Supplies the default look of the plot: palette colour, font and marker.
 */
#include "view/render/PlotStyle.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStringList>

#include "view/PlotGeometry.h"

namespace ktv {

QColor DefaultButtonFace() {
  return QGuiApplication::palette().color(QPalette::Button);
}

QFont MakePlotFont() {
  QFont font;
  // Tried in order; the second entry is the first face under its Japanese name.
  font.setFamilies(QStringList{QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック"),
                               QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("VL Gothic"),
                               QStringLiteral("monospace")});
  font.setStyleHint(QFont::Monospace);
  // A size in pixels, unlike points, does not change with the screen's resolution, so the fixed
  // label offsets keep fitting.
  font.setPixelSize(12);
  font.setWeight(QFont::Normal);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

QImage MakeDefaultMarker() {
  QImage marker(kMarkerSize, kMarkerSize, QImage::Format_RGB32);
  marker.fill(QColor::fromRgb(kCursorRed));
  return marker;
}

}  // namespace ktv
