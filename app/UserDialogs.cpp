/*
 * Puts the window's questions to the user through Qt's modal dialogs. Each call blocks in exec or
 * getText until the user answers, while events go on being handled, and converts between
 * std::string and QString on the way in and out. Cancelling comes back as an empty optional or as
 * kCancel, never as an empty string.
 */
#include "app/UserDialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace ktv {

void QtUserDialogs::ShowMessage(QWidget* owner, const std::string& text, const std::string& caption,
                                MessageIcon icon) {
  QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                  QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                  owner);
  box.exec();
}

std::optional<std::string> QtUserDialogs::AskFilePath(QWidget* owner,
                                                      const FileDialogRequest& request) {
  QFileDialog dialog(owner);
  dialog.setNameFilter(QString::fromStdString(request.filter));
  dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
  // An empty folder is not passed on, which leaves the starting place to Qt.
  if (!request.folder.empty()) {
    dialog.setDirectory(QString::fromStdString(request.folder));
  }
  if (request.kind == FileDialogRequest::Kind::Save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a missing file reaches the reader, which reports it.
    dialog.setFileMode(QFileDialog::AnyFile);
  }
  // Both are checked because front() below needs at least one entry.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return dialog.selectedFiles().front().toStdString();
}

SaveAnswer QtUserDialogs::AskToSave(QWidget* owner, const std::string& text,
                                    const std::string& caption) {
  // Like every box of the program but the missing driver's: no icon.
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                  QString::fromStdString(text),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, owner);
  box.setDefaultButton(QMessageBox::Save);
  // Escape and the title bar's close button then act as Cancel, which reaches the default case
  // below, so dismissing the box never discards the recording.
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Save:
      return SaveAnswer::kSave;
    case QMessageBox::Discard:
      return SaveAnswer::kDiscard;
    default:
      return SaveAnswer::kCancel;
  }
}

// A dot counts only after the last slash, so one in a folder's name is no extension: "/data.d/run"
// with "zdw" has its slash at 7 and its dot at 5, and becomes "/data.d/run.zdw". "run.txt" is
// kept, and so is "/tmp/.run", whose leading dot counts as an extension.
std::string WithDefaultExtension(const std::string& path, const std::string& suffix) {
  const std::size_t nameStart = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  const bool hasExtension =
      dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart);
  if (hasExtension || suffix.empty()) {
    return path;
  }
  return path + "." + suffix;
}

std::optional<std::string> QtUserDialogs::AskText(QWidget* owner, const std::string& label,
                                                  const std::string& caption,
                                                  const std::string& suggested) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(owner, QString::fromStdString(caption), QString::fromStdString(label),
                            QLineEdit::Normal, QString::fromStdString(suggested), &ok);
  // Told by the flag, not by the text: an empty line confirmed with OK is returned as an empty
  // string.
  if (!ok) {
    return std::nullopt;
  }
  return text.toStdString();
}

}  // namespace ktv
