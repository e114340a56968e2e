/*
 * Narrows a drag's payload from URL list to single local file to suffix, and returns an empty
 * string at the first check that fails.
 */
#include "app/WaveformDrop.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace ktv {

std::string DroppedWaveformPath(const QMimeData& data) {
  if (!data.hasUrls()) {
    return {};
  }
  const QList<QUrl> urls = data.urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) {
    return {};
  }
  const QString path = urls.front().toLocalFile();
  // suffix() is the part after the last dot, so "a.b.ZDW" passes.
  if (QFileInfo(path).suffix().compare(QStringLiteral("zdw"), Qt::CaseInsensitive) != 0) {
    return {};
  }
  return path.toStdString();
}

}  // namespace ktv
