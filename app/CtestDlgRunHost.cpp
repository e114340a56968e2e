// What the run asks of the window. The run calls from its own threads; each
// call is carried to the UI thread and waited for, so the order holds.

#include <QRect>
#include <optional>

#include "app/CtestDlg.h"
#include "device/SerialSearch.h"
#include "ui_CtestDlg.h"
#include "view/CursorReadout.h"
#include "view/ZoomState.h"

namespace ktv {

int32_t CtestDlg::ClockDividerFromPanel() {
  int32_t divider = 1;
  OnUiThread([&] { divider = panel->SelectedClockDivider(); });
  return divider;
}

int32_t CtestDlg::ReadCountFromPanel() {
  int32_t count = kDefaultSampleCount;
  OnUiThread([&] { count = panel->ReadCountFromPanel(); });
  return count;
}

uint8_t CtestDlg::TriggerModeFromPanel() {
  uint8_t mode = 0;
  OnUiThread([&] { mode = panel->TriggerModeFromPanel(); });
  return mode;
}

double CtestDlg::ReadThresholdFromPanel() {
  double volts = 0.0;
  OnUiThread([&] { volts = panel->ReadThresholdFromPanel(); });
  return volts;
}

int32_t CtestDlg::SelectedSerialIndex() {
  int32_t index = -1;
  OnUiThread([&] { index = ui->serialList->currentIndex(); });
  return index;
}

void CtestDlg::RecordingWith(const RecordedInstrument& instrument) {
  OnUiThread([&] {
    lastInstrument = instrument;
    runOpenedInstrument = true;
    ApplyThresholdReach();
  });
}

PlotScene CtestDlg::Scene() {
  // Fonts and images are made on the UI thread; the run then draws with its copy.
  // The run draws what it records, into the store, whatever the window showed before.
  std::optional<PlotScene> scene;
  OnUiThread([&] { scene.emplace(MakeScene(StoreShown())); });
  // A run's recording has no B nor markers yet, and the run must read nothing the UI writes.
  scene->marks = nullptr;
  return *scene;
}

void CtestDlg::Invalidate(const Rect& area) {
  // Order does not matter for a repaint, so the worker need not wait for it.
  const QRect dirty(QPoint(area.left, area.top), QPoint(area.right, area.bottom));
  QMetaObject::invokeMethod(
      this, [this, dirty] { update(dirty); }, Qt::QueuedConnection);
}

void CtestDlg::UpdateCursorReadouts() {
  OnUiThread([this] {
    const ShownRecording shown = Shown();
    std::string time;
    if (CursorTimeText(shown.clock, shown.count, runState.cursor.cursorSample, time)) {
      ui->timeReadout->setText(QString::fromStdString(time));
    }
    std::string volts;
    FileError error;
    // A sample that cannot be read leaves the readout as it was.
    if (CursorVoltageText(*shown.source, shown.count, runState.cursor.cursorSample, volts, error)) {
      ui->voltageReadout->setText(QString::fromStdString(volts));
    }
    measure->CursorAt(runState.cursor.cursorSample, runState.zoom.viewStart,
                      VisibleLength(runState.zoom));
  });
}

void CtestDlg::ReturnToIdle() {
  OnUiThread([this] {
    if (runOpenedInstrument) {
      ShowRecordingInstrument();
    }
    SetControlsEnabled(true);
    FocusButton(ui->startButton);
    if (openedFile) {
      openedFile->ResumeFollowing();  // the run ended before it replaced the file
    }
    if (runState.settings.hasData) {
      measure->RecordingShown(Shown(), loadedFilePath);
    }
    if (ratioChangePending) {
      MatchDeviceRatio();
    }
  });
}

void CtestDlg::ShowRecordingInstrument() {
  ui->serialList->setToolTip(QString());
  if (!runState.settings.hasData || lastInstrument->serial.empty()) {
    return;
  }
  // The list changes only by Search; a serial it does not hold is named instead.
  const int32_t index =
      ListedIndexOf(runState.serialNumbers.data(), ui->serialList->count(), lastInstrument->serial);
  if (index >= 0) {
    ui->serialList->setCurrentIndex(index);
  } else {
    ui->serialList->setToolTip(
        QString::fromStdString("Recorded with serial " + lastInstrument->serial));
  }
}

void CtestDlg::ApplyThresholdReach() {
  // Nothing selected opens the first KTV-58 listed, as the last run did.
  const int32_t selected = ui->serialList->currentIndex();
  const bool sameInstrument =
      lastInstrument &&
      (selected < 0 || ListedIndexOf(runState.serialNumbers.data(), ui->serialList->count(),
                                     lastInstrument->serial) == selected);
  panel->SetThresholdReach(sameInstrument ? lastInstrument : std::nullopt);
}

}  // namespace ktv
