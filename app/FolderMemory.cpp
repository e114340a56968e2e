#include "app/FolderMemory.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace ktv {

namespace {

const QString kLastFolderKey = QStringLiteral("dialogs/lastFolder");

}  // namespace

std::string FolderMemory::LastFolder() const {
  const QString folder = settings_.value(kLastFolderKey).toString();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    return {};
  }
  return folder.toStdString();
}

void FolderMemory::Remember(const std::string& chosenPath) {
  const QString folder = QFileInfo(QString::fromStdString(chosenPath)).absolutePath();
  settings_.setValue(kLastFolderKey, folder);
  // Written now, so a crash later in the session does not lose it.
  settings_.sync();
}

}  // namespace ktv
