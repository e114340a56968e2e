#include "app/IconResources.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Outside any namespace, as the resource compiler names it so.
static void InitKtvResources() {
  Q_INIT_RESOURCE(ktv);
}

namespace ktv {

namespace {

void EnsureResources() {
  static const bool initialised = (InitKtvResources(), true);
  (void)initialised;
}

// Drawn here rather than through the SVG icon plugin, so the icons need no
// plugin at run time.
QPixmap RenderSvg(const QString& path, int side) {
  EnsureResources();
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(path);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

}  // namespace

QIcon ApplicationIcon() {
  QIcon icon;
  for (int side : {16, 32, 48, 64}) {
    icon.addPixmap(RenderSvg(QStringLiteral(":/icons/ktv58-viewer.svg"), side));
  }
  return icon;
}

QIcon ButtonIcon(const char* name, int side) {
  QIcon icon(RenderSvg(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)), side));
  return icon;
}

QImage MarkerImage() {
  EnsureResources();
  return QImage(QStringLiteral(":/icons/marker.png")).convertToFormat(QImage::Format_RGB32);
}

}  // namespace ktv
