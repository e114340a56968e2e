/*
 * Picks the path out of a drop by its count, place and suffix; the file itself is not opened, so
 * its content is still unchecked.
 */
#include "app/WaveformDrop.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <iterator>

namespace ktv {

namespace {

// The kinds the Open dialog offers.
constexpr const char* kRecordingSuffixes[] = {"zdw", "wav", "sr"};

}  // namespace

std::string DroppedWaveformPath(const QMimeData& data) {
  if (!data.hasUrls()) {
    return {};
  }
  const QList<QUrl> urls = data.urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) {
    return {};
  }
  const QString path = urls.front().toLocalFile();
  // Only what follows the last dot: "run.old.ZDW" gives "ZDW", which matches "zdw".
  const QString suffix = QFileInfo(path).suffix();
  const bool recording = std::any_of(
      std::begin(kRecordingSuffixes), std::end(kRecordingSuffixes),
      [&](const char* known) { return suffix.compare(known, Qt::CaseInsensitive) == 0; });
  if (!recording) {
    return {};
  }
  return path.toStdString();
}

}  // namespace ktv
