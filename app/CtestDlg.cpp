#include "app/CtestDlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QShortcut>
#include <QThread>
#include <QWindow>
#include <condition_variable>

#include "acquisition/AcquisitionRun.h"
#include "acquisition/CountStepper.h"
#include "app/AreaToolTip.h"
#include "app/ButtonShortcuts.h"
#include "app/CAboutDlg.h"
#include "app/CaptionFit.h"
#include "app/FocusTarget.h"
#include "app/IconResources.h"
#include "app/UnsavedQuestion.h"
#include "app/UserDialogs.h"
#include "app/WaveformDrop.h"
#include "files/SettingsText.h"
#include "numtext/NumberFormat.h"
#include "ui_CtestDlg.h"
#include "view/RecordingSummary.h"
#include "view/Statistics.h"
#include "view/render/PlotDrawing.h"

namespace ktv {

namespace {

Rect WidgetRect(const QWidget* widget) {
  const QRect r = widget->geometry();
  return Rect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

}  // namespace

CtestDlg::CtestDlg(const WindowServices& windowServices, QWidget* parent)
    : QDialog(parent), services(windowServices), ui(std::make_unique<Ui::CtestDlg>()) {
  mainIcon = ApplicationIcon();
}

CtestDlg::~CtestDlg() {
  cursorTimer.stop();
  // A worker's last step is a call that only this thread can carry out, and
  // closing waits for that step, so the joins below cannot block on us.
  for (std::thread* worker : {&exportThread, &runThread}) {
    if (worker->joinable()) {
      worker->join();
    }
  }
}

bool CtestDlg::OnInitDialog() {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(size());

  // No window menu to extend here: the About entry lives in the context menu and on F1.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { ShowAbout(); });

  setWindowIcon(mainIcon);
  clientRect = Rect{0, 0, width(), height()};

  markerBitmap = MarkerImage();
  MakePlotGeometry(clientRect, WidgetRect(ui->plotFrame), markerBitmap.width(),
                   markerBitmap.height(), runState.geometry);

  const QWidget* frames[] = {ui->deviceFrame, ui->settingsFrame, ui->summaryFrame,
                             ui->fileFrame,   ui->cursorFrame,   ui->bannerFrame};
  for (std::size_t i = 0; i < groupFrameRects.size(); ++i) {
    groupFrameRects[i] = WidgetRect(frames[i]);
  }
  FitCaptions();
  new AreaToolTip(this, ui->bannerFrame->geometry(),
                  [this] { return QString::fromStdString(BannerTip()); });

  ClearStatistics();
  ClearCursorReadouts();

  windowTitle = QDialog::windowTitle().toStdString();

  runState.deviceHandle = nullptr;
  runState.settings = AcquisitionSettings{};
  runState.running = false;
  loadedFilePath.clear();
  runState.cursor = CursorState{};
  runState.zoom = ZoomState{};

  // The box's text is wider in this font than the layout allows; let it show whole.
  ui->triggerBox->resize(std::max(ui->triggerBox->width(), ui->triggerBox->sizeHint().width()),
                         ui->triggerBox->height());
  ui->countStepper->AttachTo(ui->countEdit);
  ui->countStepper->SetRange(kMinSampleCount, kSampleCapacity);
  ui->countEdit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
  panel = std::make_unique<SettingsPanel>(
      PanelControls{ui->clockList, ui->countEdit, ui->countStepper, ui->totalTimeEdit,
                    ui->triggerBox, ui->triggerList, ui->thresholdEdit},
      runState.settings, startupMarker);
  panel->ConnectHandlers();
  ui->serialList->setCurrentIndex(-1);
  connect(ui->serialList, &QComboBox::currentIndexChanged, this, [this] { ApplyThresholdReach(); });
  panel->SetClockSelection(runState.settings.clockDivider);
  panel->ShowCount(runState.settings.sampleCount);
  panel->ShowTotalTime(runState.settings.clockDivider, runState.settings.sampleCount);
  panel->SetTriggerControls(runState.settings.triggerMode);
  panel->ShowThreshold(runState.settings.triggerThreshold);

  ui->progressBar->hide();

  if (services.driverMissing.empty()) {
    SetControlsEnabled(true);
  } else {
    services.dialogs.ShowMessage(this, services.driverMissing, appTitle, MessageIcon::Error);
    SetControlsEnabled(false);
    closeAllowed = true;
  }

  DrawStartImage();

  startupMarker = kStartupMarker;
  SetButtonIcons();

  // Enter must never press a button or close the window.
  installEventFilter(this);
  for (QWidget* child : findChildren<QWidget*>()) {
    child->installEventFilter(this);
  }
  ConnectHandlers();
  AddShortcuts();
  AddMeasuring();
  // A file dropped anywhere opens, over an edit too, rather than landing in it as text.
  setAcceptDrops(true);
  for (QWidget* child : findChildren<QWidget*>()) {
    child->setAcceptDrops(false);
  }
  // A move with the button released ends a drag, so moves must arrive without one too.
  setMouseTracking(true);
  cursorTimer.setInterval(10);
  connect(&cursorTimer, &QTimer::timeout, this, [this] { OnCursorTimer(); });
  ui->searchButton->setFocus();
  return true;
}

void CtestDlg::ConnectHandlers() {
  connect(ui->searchButton, &QPushButton::clicked, this, [this] { OnSearch(); });
  connect(ui->startButton, &QPushButton::clicked, this, [this] { OnStart(); });
  connect(ui->stopButton, &QPushButton::clicked, this, [this] { OnStop(); });
  connect(ui->zoomNormalButton, &QPushButton::clicked, this, [this] { OnZoomNormal(); });
  connect(ui->zoomInButton, &QPushButton::clicked, this, [this] { OnZoomIn(); });
  connect(ui->zoomOutButton, &QPushButton::clicked, this, [this] { OnZoomOut(); });
  connect(ui->openButton, &QPushButton::clicked, this, [this] { OnOpen(); });
  connect(ui->saveButton, &QPushButton::clicked, this, [this] { OnSave(); });
  connect(ui->csvSaveButton, &QPushButton::clicked, this, [this] { OnCsvSave(); });
}

void CtestDlg::AddShortcuts() {
  const ButtonShortcut table[] = {
      {ui->openButton, {QKeySequence(Qt::CTRL | Qt::Key_O)}},
      {ui->saveButton, {QKeySequence(Qt::CTRL | Qt::Key_S)}},
      {ui->csvSaveButton, {QKeySequence(Qt::CTRL | Qt::Key_E)}},
      {ui->startButton, {QKeySequence(Qt::Key_F5)}},
      {ui->stopButton, {QKeySequence(Qt::SHIFT | Qt::Key_F5)}},
      // Ctrl and the unshifted key of "+" too, as on most keyboards.
      {ui->zoomInButton,
       {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}},
      {ui->zoomOutButton, {QKeySequence(Qt::CTRL | Qt::Key_Minus)}},
      {ui->zoomNormalButton, {QKeySequence(Qt::CTRL | Qt::Key_0)}},
      {ui->searchButton, {QKeySequence(Qt::CTRL | Qt::Key_F)}},
  };
  shortcutActions = AddButtonShortcuts(*this, table);

  // An edit with the focus keeps Ctrl+C for its own text.
  auto* copy = new QAction(this);
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WindowShortcut);
  connect(copy, &QAction::triggered, this, [this] { CopyPlotImage(); });
  addAction(copy);
}

void CtestDlg::CopyPlotImage() {
  QGuiApplication::clipboard()->setImage(PlotPicture(SnapshotImage(), MakeScene()));
}

void CtestDlg::FitCaptions() {
  QLabel* const captions[] = {ui->label0,  ui->label1,  ui->label2,  ui->label3,  ui->label4,
                              ui->label5,  ui->label6,  ui->label7,  ui->label8,  ui->label9,
                              ui->label10, ui->label11, ui->label12, ui->label13, ui->label14,
                              ui->label15, ui->label16, ui->label17};
  // The same two pixels between text and frame line as on the left of the group captions.
  constexpr int kGap = 2;
  for (QLabel* caption : captions) {
    const int left = caption->x();
    for (std::size_t i = 0; i < 5; ++i) {
      const Rect& frame = groupFrameRects[i];
      if (frame.left <= left && left < frame.right) {
        caption->setFont(
            FontFittingWidth(caption->font(), caption->text(), frame.right - kGap - left));
        break;
      }
    }
  }
  FitListFont(*ui->clockList);
  FitListFont(*ui->triggerList);
}

void CtestDlg::SetButtonIcons() {
  const std::pair<QPushButton*, const char*> icons[] = {
      {ui->searchButton, "search"},   {ui->startButton, "start"},
      {ui->stopButton, "stop"},       {ui->zoomNormalButton, "zoom-normal"},
      {ui->zoomInButton, "zoom-in"},  {ui->zoomOutButton, "zoom-out"},
      {ui->openButton, "open"},       {ui->saveButton, "save"},
      {ui->csvSaveButton, "csv-save"}};
  for (const auto& [button, name] : icons) {
    const int side = std::min(button->width(), button->height()) - 6;
    button->setIcon(ButtonIcon(name, side));
    button->setIconSize(QSize(side, side));
    // The icon stands for the text; the text stays as the accessible name.
    button->setAccessibleName(button->text());
    button->setText(QString());
  }
}

namespace {

// Wakes the waiting worker when the posted call is gone, whether it ran or was
// dropped undelivered. The hand-over goes through a standard mutex, which the
// thread checker sees, rather than Qt's own blocking connection.
struct Completion {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
};

class CompletionSignal {
 public:
  explicit CompletionSignal(std::shared_ptr<Completion> completion)
      : completion_(std::move(completion)) {}
  CompletionSignal(CompletionSignal&&) = default;
  CompletionSignal& operator=(CompletionSignal&&) = delete;
  ~CompletionSignal() {
    if (completion_) {
      const std::lock_guard<std::mutex> lock(completion_->mutex);
      completion_->done = true;
      completion_->finished.notify_all();
    }
  }

 private:
  std::shared_ptr<Completion> completion_;
};

}  // namespace

void CtestDlg::OnUiThread(const std::function<void()>& f) {
  if (QThread::currentThread() == thread()) {
    f();
    return;
  }
  auto completion = std::make_shared<Completion>();
  QMetaObject::invokeMethod(
      this, [&f, signal = CompletionSignal(completion)] { f(); }, Qt::QueuedConnection);
  std::unique_lock<std::mutex> lock(completion->mutex);
  completion->finished.wait(lock, [&] { return completion->done; });
}

void CtestDlg::SetControlsEnabled(bool enable) {
  OnUiThread([this, enable] {
    closeAllowed = enable;
    if (!closeHintPending) {
      closeHintPending = true;
      QTimer::singleShot(0, this, [this] { ApplyCloseHint(); });
    }
    // Everything is about to be disabled: the dialog holds the focus, rather
    // than each control handing it on until Total Time, the one left, has it.
    if (!enable && focusWidget() != nullptr) {
      setFocus(Qt::OtherFocusReason);
    }
    ui->serialList->setEnabled(enable);
    ui->searchButton->setEnabled(enable);
    ui->clockList->setEnabled(enable);
    ui->countEdit->setEnabled(enable);
    ui->countStepper->setEnabled(enable);
    ui->startButton->setEnabled(enable);
    ui->stopButton->setEnabled(runState.running.load());
    ui->triggerBox->setEnabled(enable);
    ui->triggerList->setEnabled(enable && panel->TriggerListUsable());
    ui->thresholdEdit->setEnabled(enable && panel->ThresholdUsable());
    ui->openButton->setEnabled(enable);
    // Save writes a waveform file, which cannot hold every recording the window opens.
    const std::string saveUnfit =
        openedFile ? WaveformSaveUnfit(openedFile->count(), openedFile->file().info().clock())
                   : std::string();
    ui->saveButton->setEnabled(enable && runState.settings.hasData && saveUnfit.empty());
    ui->saveButton->setToolTip(saveUnfit.empty() ? QStringLiteral("File Save")
                                                 : QString::fromStdString(saveUnfit));
    ui->csvSaveButton->setEnabled(enable && runState.settings.hasData);
    // A file changed under the window keeps its picture as it is.
    const bool viewable =
        enable && runState.settings.hasData && !(openedFile && openedFile->changed());
    ui->zoomNormalButton->setEnabled(viewable);
    ui->zoomInButton->setEnabled(viewable && CanZoomIn());
    ui->zoomOutButton->setEnabled(viewable && CanZoomOut());
    repaint();
  });
}

void CtestDlg::ApplyCloseHint() {
  closeHintPending = false;
  Qt::WindowFlags flags = windowFlags();
  if (flags.testFlag(Qt::WindowCloseButtonHint) == closeAllowed) {
    return;
  }
  flags.setFlag(Qt::WindowCloseButtonHint, closeAllowed);
  // Straight to the native window: the widget's own setter would hide and re-show it.
  overrideWindowFlags(flags);
  if (QWindow* native = windowHandle()) {
    native->setFlags(flags);
  }
}

bool CtestDlg::CanZoomIn() const {
  return ktv::CanZoomIn(runState.zoom);
}
bool CtestDlg::CanZoomOut() const {
  return ktv::CanZoomOut(runState.zoom);
}

void CtestDlg::FocusButton(QPushButton* button) {
  // The button may have disabled itself ("+" at the deepest zoom).
  OnUiThread([button] {
    if (QWidget* target = FocusTarget(button)) {
      target->setFocus(Qt::OtherFocusReason);
    }
  });
}

bool CtestDlg::focusNextPrevChild(bool next) {
  // A control that disables itself while it has the focus hands it on through
  // here; Tab and the read-only Total Time are for the user, not for that.
  QWidget* const current = focusWidget();
  if (next && current != nullptr && current != this && !current->isEnabled()) {
    // With nothing else enabled (Stop ending a run) the dialog keeps it.
    QWidget* const target = FocusTarget(current);
    if (target != nullptr) {
      target->setFocus(Qt::TabFocusReason);
    } else {
      setFocus(Qt::OtherFocusReason);
    }
    return true;
  }
  return QDialog::focusNextPrevChild(next);
}

void CtestDlg::ShowMessage(const std::string& text) {
  OnUiThread(
      [this, &text] { services.dialogs.ShowMessage(this, text, appTitle, MessageIcon::None); });
}

void CtestDlg::ShowAbout() {
  CAboutDlg about(mainIcon, this);
  about.exec();
}

void CtestDlg::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRectF area = event->rect();
  const Guarded<QImage>::Lock drawLock(runState.offscreenImage);
  const QImage& image = runState.offscreenImage.With(drawLock);
  const qreal ratio = image.devicePixelRatio();
  // Device pixels one to one; until the image follows a new ratio it is scaled.
  painter.drawImage(area, image, QRectF(area.topLeft() * ratio, area.size() * ratio));
  // A move to another screen or a new scale repaints the window.
  if (ratio != devicePixelRatioF() && !ratioChangePending) {
    ratioChangePending = true;
    QMetaObject::invokeMethod(
        this, [this] { MatchDeviceRatio(); }, Qt::QueuedConnection);
  }
}

void CtestDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (OpenUsable() && !DroppedWaveformPath(*event->mimeData()).empty()) {
    event->acceptProposedAction();
  }
}

void CtestDlg::dropEvent(QDropEvent* event) {
  const std::string path = DroppedWaveformPath(*event->mimeData());
  if (path.empty() || !OpenUsable()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Loaded once the drop has returned: the drag source waits for its answer,
  // and a message box must not keep it waiting.
  QMetaObject::invokeMethod(
      this, [this, path] { OpenFile(path); }, Qt::QueuedConnection);
}

QImage CtestDlg::SnapshotImage() {
  const Guarded<QImage>::Lock drawLock(runState.offscreenImage);
  return runState.offscreenImage.With(drawLock).copy();
}

void CtestDlg::closeEvent(QCloseEvent* event) {
  if (!closeAllowed) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void CtestDlg::done(int result) {
  // Escape, Alt+F4 and the title-bar button all end here.
  if (!closeAllowed || !RecordingMayGo(RecordingLoss::kClose)) {
    return;
  }
  QDialog::done(result);
}

bool CtestDlg::RecordingMayGo(RecordingLoss loss) {
  if (!runState.settings.hasData || recordingInFile) {
    return true;
  }
  switch (services.dialogs.AskToSave(this, UnsavedQuestion(loss), appTitle)) {
    case SaveAnswer::kSave:
      // A cancelled or failed save keeps the recording, and what was to replace it waits.
      return SaveRecording();
    case SaveAnswer::kDiscard:
      return true;
    case SaveAnswer::kCancel:
      break;
  }
  return false;
}

bool CtestDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto& keyEvent = *static_cast<QKeyEvent*>(event);
    const int key = keyEvent.key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      return true;
    }
    // Buttons and the check box would move the focus with the arrows; here they
    // move the cursor. Edits and lists keep their keys, and what they leave
    // comes on to the window.
    if ((watched == this || qobject_cast<QAbstractButton*>(watched) != nullptr) &&
        (CursorKeyPressed(keyEvent) || MeasureKeyPressed(keyEvent))) {
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CtestDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  AddMeasureMenu(menu);
  menu.addAction(QStringLiteral("バージョン情報(&A)..."), this, [this] { ShowAbout(); });
  menu.exec(event->globalPos());
}

void CtestDlg::RestoreWindowTitle() {
  // The run calls this as it commits its settings: the recording is a new one, in no file.
  OnUiThread([this] {
    setWindowTitle(QString::fromStdString(windowTitle));
    loadedFilePath.clear();
    recordingInFile = false;
    measure->RecordingGoes();
    openedFile.reset();
    ShowFollowing(false);
  });
}

void CtestDlg::ShowAcquisitionInfo() {
  OnUiThread([this] {
    std::string trigger = "None";
    if (runState.settings.triggerMode != 0) {
      trigger = ui->triggerList->currentText().toStdString() + ", " +
                FormatFixed(runState.settings.triggerThreshold, 5) + "V";
    }
    std::string title = windowTitle;
    if (!loadedFilePath.empty()) {
      title += " - " + loadedFilePath;
    }
    // A file's own rate is none of the list's clocks: it is named as it is.
    const ShownRecording shown = Shown();
    const std::string clock = shown.clock.clockDivider == 0
                                  ? ClockText(shown.clock)
                                  : ui->clockList->currentText().toStdString();
    title += " [ Sampling: " + clock + ", " + FormatInt(static_cast<int64_t>(shown.count)) +
             "  Trigger: " + trigger + " ]";
    setWindowTitle(QString::fromStdString(title));
  });
}

void CtestDlg::UpdateStatistics() {
  OnUiThread([this] {
    RecordingStatistics statistics;
    FileError error;
    const ShownRecording shown = Shown();
    if (!SummarizeRecording(*shown.source, shown.count, shown.index, statistics, error)) {
      return;  // the summary keeps what it showed
    }
    const SummaryTexts texts = RecordingSummaryTexts(statistics);
    ui->dcReadout->setText(QString::fromStdString(texts.dcAverage));
    ui->acReadout->setText(QString::fromStdString(texts.acRms));
    ui->maxReadout->setText(QString::fromStdString(texts.maximum));
    ui->minReadout->setText(QString::fromStdString(texts.minimum));
    ui->peakReadout->setText(QString::fromStdString(texts.peakToPeak));
  });
}

void CtestDlg::ClearStatistics() {
  OnUiThread([this] {
    for (QLabel* readout :
         {ui->dcReadout, ui->acReadout, ui->maxReadout, ui->minReadout, ui->peakReadout}) {
      readout->clear();
    }
  });
}

void CtestDlg::ClearCursorReadouts() {
  OnUiThread([this] {
    ui->timeReadout->clear();
    ui->voltageReadout->clear();
  });
}

}  // namespace ktv
