// A recording read in place from its file (a WAV, a sigrok session, a file of any length or
// one still being written): its index built while the window stays usable, then shown as a
// loaded waveform file is; a followed file grows on screen until its recorder lets go.

#include <QLabel>
#include <algorithm>

#include "acquisition/AcquisitionRun.h"
#include "app/CtestDlg.h"
#include "files/CacheFolder.h"
#include "numtext/NumberFormat.h"
#include "ui_CtestDlg.h"
#include "view/FollowedView.h"
#include "view/render/PlotDrawing.h"

namespace ktv {

ShownRecording CtestDlg::StoreShown() {
  return {&RecordingSamples(runState), nullptr,
          static_cast<uint64_t>(std::max(runState.settings.sampleCount, 0)),
          SampleClock{runState.settings.clockDivider, 0}};
}

ShownRecording CtestDlg::Shown() {
  return openedFile ? openedFile->Shown() : StoreShown();
}

void CtestDlg::LoadFile(const std::string& path, std::unique_ptr<RecordingFile> file) {
  // Whatever was being built or followed goes with the recording it was for.
  measure->RecordingGoes();
  openedFile.reset();
  ShowFollowing(false);
  loadedFilePath = path;
  ui->serialList->setToolTip(QString());
  runState.settings.hasData = false;
  recordingInFile = true;
  ClearStatistics();
  ClearCursorReadouts();
  setWindowTitle(QString::fromStdString(windowTitle));
  DrawStartImage();
  OpenedFile::Handlers handlers;
  handlers.progress = [this](uint64_t done, uint64_t total) {
    ui->progressBar->setRange(0, 1000);
    ui->progressBar->setValue(static_cast<int>(total == 0 ? 0 : done * 1000 / total));
    ui->progressBar->show();
  };
  handlers.indexed = [this](IndexBuildResult result, const FileError& error) {
    FileIndexed(result, error);
  };
  handlers.grew = [this](bool finished) { FileGrew(finished); };
  handlers.changed = [this](const FileError& error) {
    ShowFollowing(false);
    // A file no longer read keeps its picture: the zoom goes before the message is up.
    if (openedFile->changed() && closeAllowed) {
      SetControlsEnabled(true);
    }
    // What is on screen stays; the user learns why it no longer grows or moves.
    ShowMessage(FileErrorMessage(FileAccess::kRead, loadedFilePath, error));
  };
  openedFile = std::make_unique<OpenedFile>(std::move(file), CacheFolder(), handlers);
  openedFile->Start();
}

void CtestDlg::FileIndexed(IndexBuildResult result, const FileError& error) {
  ui->progressBar->hide();
  if (result != IndexBuildResult::kDone) {
    // Nothing of it was shown yet: the window is as without a recording.
    const std::string path = loadedFilePath;
    // Later: this runs inside the file's own call.
    openedFile.release()->deleteLater();
    loadedFilePath.clear();
    ShowMessage(FileErrorMessage(FileAccess::kRead, path, error));
    return;
  }
  const RecordingInfo& info = openedFile->file().info();
  runState.settings.clockDivider = info.clockDivider;
  runState.settings.triggerMode = info.triggerMode;
  runState.settings.triggerThreshold = info.triggerThreshold;
  ShowFileSettings();
  ShowLoadedRecording(openedFile->count());
  ShowFollowing(openedFile->following());
  // A command under way (a dialog's own loop delivered this) sets the idle state itself.
  if (closeAllowed) {
    SetControlsEnabled(true);
  }
  if (const std::string& note = openedFile->file().note(); !note.empty()) {
    ShowMessage("'" + loadedFilePath + "' is opened as far as it holds samples\n" + note);
  }
}

void CtestDlg::FileGrew(bool finished) {
  FollowGrowth(runState.zoom, runState.cursor, runState.zoom.zoomLengths[0], openedFile->count(),
               runState.geometry.columnCount());
  ShowFileSettings();
  RedrawAll();
  ShowAcquisitionInfo();
  UpdateStatistics();
  if (finished) {
    ShowFollowing(false);
  }
  if (closeAllowed) {
    SetControlsEnabled(true);
  }
}

void CtestDlg::ShowFileSettings() {
  const RecordingInfo& info = openedFile->file().info();
  const uint64_t count = openedFile->count();
  // What Save writes of a recording the waveform file can hold.
  runState.settings.sampleCount = static_cast<int32_t>(std::min<uint64_t>(count, kMaxSamples));
  panel->SetClockSelection(info.clockDivider);
  panel->ShowRecordingLength(info.clock(), count);
  panel->SetTriggerControls(info.triggerMode);
  panel->ShowThreshold(info.triggerThreshold);
}

void CtestDlg::ShowFollowing(bool following) {
  if (followingLabel == nullptr) {
    if (!following) {
      return;
    }
    // Under the banner, whose three states keep their texts.
    const QRect banner = ui->bannerFrame->geometry();
    followingLabel = new QLabel(QStringLiteral("● Following"), this);
    followingLabel->setObjectName(QStringLiteral("followingLabel"));
    followingLabel->setGeometry(banner.left(), banner.bottom() + 2, banner.width(), 15);
    followingLabel->setAlignment(Qt::AlignCenter);
    followingLabel->setStyleSheet(QStringLiteral("color: rgb(255, 69, 0);"));
    followingLabel->setToolTip(
        QStringLiteral("The file is still being recorded: it is read again every 0.25 s and "
                       "the view grows with it"));
  }
  followingLabel->setVisible(following);
}

bool CtestDlg::ShownFileUnchanged() {
  return !openedFile || openedFile->Unchanged();
}

std::string CtestDlg::BannerTip() {
  std::string tip = TriggerWaitTip(runState);
  if (tip.empty() && openedFile && openedFile->following()) {
    tip = "Following " + loadedFilePath +
          " while its recorder writes it: the view grows at every checkpoint";
  }
  return tip;
}

}  // namespace ktv
