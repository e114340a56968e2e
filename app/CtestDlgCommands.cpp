// The commands of the main window's buttons: Search, Stop, zoom, Open, Save and CSV export;
// and the picture's export.

#include <QApplication>
#include <QPushButton>
#include <chrono>
#include <optional>
#include <vector>

#include "acquisition/AcquisitionRun.h"
#include "acquisition/CheckedEdit.h"
#include "app/CaptionFit.h"
#include "app/CtestDlg.h"
#include "app/FolderMemory.h"
#include "app/UserDialogs.h"
#include "device/DeviceFailure.h"
#include "device/SerialSearch.h"
#include "files/AtomicFile.h"
#include "files/CsvFile.h"
#include "files/WaveformFile.h"
#include "numtext/NumberFormat.h"
#include "ui_CtestDlg.h"
#include "view/measure/PictureCaption.h"
#include "view/render/PlotDrawing.h"
#include "view/render/PlotExport.h"

namespace ktv {

namespace {

// The wait cursor for the work itself; dialogs and message boxes keep the normal one.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { Restore(); }
  void Restore() {
    if (active_) {
      QApplication::restoreOverrideCursor();
      active_ = false;
    }
  }

 private:
  bool active_ = true;
};

const FileDialogRequest kWaveformSave{FileDialogRequest::Kind::Save, "ZDWファイル (*.zdw)", "zdw",
                                      ""};
// The waveform file's filter first, as ever; then every recording, then each kind (the
// dialog reads filters apart at ";;").
const FileDialogRequest kWaveformOpen{FileDialogRequest::Kind::Open,
                                      "ZDWファイル (*.zdw);;記録ファイル (*.zdw *.wav "
                                      "*.sr);;WAVファイル (*.wav);;sigrokセッション (*.sr)",
                                      "zdw", ""};
const FileDialogRequest kCsvSave{FileDialogRequest::Kind::Save, "CSVファイル (*.csv)", "csv", ""};
const FileDialogRequest kPictureSave{FileDialogRequest::Kind::Save,
                                     "PNG (*.png);;SVG (*.svg);;PDF (*.pdf)", "png", ""};

// Every file dialog starts where the user last chose a file.
std::optional<std::string> AskPath(const WindowServices& services, QWidget* owner,
                                   FileDialogRequest request) {
  request.folder = services.folders.LastFolder();
  std::optional<std::string> path = services.dialogs.AskFilePath(owner, request);
  if (path) {
    *path = WithDefaultExtension(*path, request.defaultSuffix);
    services.folders.Remember(*path);
  }
  return path;
}

// Carries the CSV writer's progress to the bar on the UI thread.
class ProgressBarReport final : public CsvProgress {
 public:
  explicit ProgressBarReport(CtestDlg& window) : window_(window) {}

  void SetRange(int first, int last) override {
    window_.OnUiThread([this, first, last] {
      Bar()->setRange(first, last);
      Bar()->setValue(first);
      Bar()->show();
    });
  }
  void SetPosition(int position) override {
    window_.OnUiThread([this, position] { Bar()->setValue(position); });
  }
  // A failed export hides the bar too, so it never stands half full afterwards.
  void Finish(bool succeeded) override {
    if (succeeded) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    window_.OnUiThread([this] { Bar()->hide(); });
  }

 private:
  QProgressBar* Bar() { return window_.Controls().progressBar; }
  CtestDlg& window_;
};

}  // namespace

void CtestDlg::OnSearch() {
  WaitCursor wait;
  SetControlsEnabled(false);
  std::string message;
  if (!FillSerialList(message)) {
    wait.Restore();
    ShowMessage(message);
  } else if (const std::vector<std::string> problems = UnopenableInstruments(services.driver);
             !problems.empty()) {
    // An instrument the user can see plugged in but we may not open: say why.
    wait.Restore();
    ShowMessage(UnopenableMessage(problems.front()));
  }
  SetControlsEnabled(true);
  FocusButton(ui->searchButton);
}

bool CtestDlg::FillSerialList(std::string& message) {
  ui->serialList->clear();
  ui->serialList->setToolTip(QString());
  std::vector<int32_t> serials;
  const bool listed = ListSerialNumbers(services.driver, serials, message);
  for (std::size_t j = 0; j < serials.size() && j < runState.serialNumbers.size(); ++j) {
    runState.serialNumbers[j] = serials[j];
    ui->serialList->addItem(QString::fromStdString(FormatInt(serials[j])));
  }
  FitListFont(*ui->serialList);
  // Adding to an empty list selects its first item; only a full success selects.
  ui->serialList->setCurrentIndex(listed ? ui->serialList->count() - 1 : -1);
  return listed;
}

void CtestDlg::OnStart() {
  // A run never starts with another value than the one the user sees typed.
  if (CheckedEdit* refused = panel->RefusedInput()) {
    refused->ShowRefusal();
    return;
  }
  if (!RecordingMayGo(RecordingLoss::kNewRun)) {
    return;
  }
  runOpenedInstrument = false;
  // The run writes the store and the cursor from its start.
  measure->RecordingGoes();
  if (openedFile) {
    // A run owns the recording from its start: a build under way ends; a file followed
    // waits, and goes on if the run ends before it records.
    if (!runState.settings.hasData) {
      openedFile.reset();
      loadedFilePath.clear();
      ui->progressBar->hide();
    } else {
      openedFile->PauseFollowing();
    }
  }
  StartRun(runState, services.driver, *this, runThread);
}

void CtestDlg::OnStop() {
  RequestStop(runState);
}

void CtestDlg::ZoomCommand(QPushButton* button, const std::function<void()>& step) {
  if (!ShownFileUnchanged()) {
    return;
  }
  SetControlsEnabled(false);
  step();
  SetControlsEnabled(true);
  FocusButton(button);
}

void CtestDlg::OnZoomNormal() {
  ZoomCommand(ui->zoomNormalButton, [this] {
    ZoomReset(runState.zoom);
    RedrawAll();
  });
}

void CtestDlg::OnZoomIn() {
  ZoomCommand(ui->zoomInButton, [this] {
    if (ZoomInStep(runState.zoom, runState.cursor.cursorSample, Shown().count)) {
      RedrawAll();
    }
  });
}

void CtestDlg::OnZoomOut() {
  ZoomCommand(ui->zoomOutButton, [this] {
    if (ZoomOutStep(runState.zoom, runState.cursor.cursorSample, Shown().count)) {
      RedrawAll();
    }
  });
}

void CtestDlg::OnSave() {
  SaveRecording();
}

bool CtestDlg::SaveRecording() {
  SetControlsEnabled(false);
  bool saved = false;
  if (const std::optional<std::string> path = AskPath(services, this, kWaveformSave)) {
    WaitCursor wait;
    std::string message;
    saved = openedFile
                ? SaveAsWaveform(*openedFile, runState.settings, *path, message, services.files)
                : WriteWaveformFile(*path, runState.settings, runState.samples.data(), message,
                                    SyncMode::kSynced, services.files);
    if (saved) {
      recordingInFile = true;
      measure->RecordingSaved(*path);
    } else {
      wait.Restore();
      ShowMessage(message);
    }
  }
  SetControlsEnabled(true);
  FocusButton(ui->saveButton);
  return saved;
}

void CtestDlg::OnOpen() {
  SetControlsEnabled(false);
  if (const std::optional<std::string> path = AskPath(services, this, kWaveformOpen)) {
    ReadAndLoad(*path);
  }
  SetControlsEnabled(true);
  FocusButton(ui->openButton);
}

bool CtestDlg::OpenUsable() const {
  return ui->openButton->isEnabled();
}

bool CtestDlg::OpenFile(const std::string& path) {
  if (!OpenUsable()) {
    return false;
  }
  SetControlsEnabled(false);
  ReadAndLoad(path);
  SetControlsEnabled(true);
  FocusButton(ui->openButton);
  return true;
}

void CtestDlg::ReadAndLoad(const std::string& path) {
  WaitCursor wait;
  FileError error;
  std::unique_ptr<RecordingFile> file = OpenRecordingFile(path, error);
  if (!file) {
    wait.Restore();
    ShowMessage(FileErrorMessage(FileAccess::kRead, path, error));
    return;
  }
  // A waveform file, read whole, goes into a store of its own as ever.
  std::optional<SampleStore> read;
  if (file->kind() == RecordingKind::kWaveform && file->InMemory() != nullptr) {
    read.emplace();
    std::copy_n(file->InMemory(), file->count(), read->data());
  }
  wait.Restore();
  // Asked only once the file is read: a file that cannot be shown never costs the
  // recording on screen, and the user decides with the new one in hand.
  if (!RecordingMayGo(RecordingLoss::kOtherFile)) {
    return;
  }
  if (!read) {
    LoadFile(path, std::move(file));
    return;
  }
  measure->RecordingGoes();
  openedFile.reset();
  ShowFollowing(false);
  const RecordingInfo& info = file->info();
  runState.samples.swap(*read);
  LoadRecording(path, {info.clockDivider, static_cast<int32_t>(file->count()), info.triggerMode,
                       info.triggerThreshold});
}

void CtestDlg::LoadRecording(const std::string& path, const WaveformHeader& header) {
  loadedFilePath = path;
  ui->serialList->setToolTip(QString());
  runState.settings.clockDivider = header.clockDivider;
  runState.settings.sampleCount = header.sampleCount;
  runState.settings.triggerMode = header.triggerMode;
  runState.settings.triggerThreshold = header.triggerThreshold;
  panel->SetClockSelection(runState.settings.clockDivider);
  panel->ShowCount(runState.settings.sampleCount);
  panel->ShowTotalTime(runState.settings.clockDivider, runState.settings.sampleCount);
  panel->SetTriggerControls(runState.settings.triggerMode);
  panel->ShowThreshold(runState.settings.triggerThreshold);
  ShowLoadedRecording(static_cast<uint64_t>(runState.settings.sampleCount));
  recordingInFile = true;
}

void CtestDlg::ShowLoadedRecording(uint64_t count) {
  BuildZoomLadder(runState.zoom, count, runState.geometry.columnCount());
  runState.zoom.viewStart = 0;
  runState.cursor.cursorSample = 0;
  runState.cursor.previousCursorSample = 0;
  measure->RecordingShown(Shown(), loadedFilePath);
  // hasData is set last, but the redraw already needs the new count.
  RedrawAll();
  ShowAcquisitionInfo();
  UpdateStatistics();
  runState.settings.hasData = true;
}

void CtestDlg::OnCsvSave() {
  SetControlsEnabled(false);
  if (exportThread.joinable()) {
    exportThread.join();
  }
  exportRunning = true;
  exportThread = std::thread([this, count = Shown().count] { CsvExportThread(count); });
}

void CtestDlg::CsvExportThread(uint64_t count) {
  std::optional<std::string> path;
  OnUiThread([this, &path] { path = AskPath(services, this, kCsvSave); });
  if (path) {
    ProgressBarReport progress(*this);
    std::string message;
    // A file is read in pieces while it is written out; the busy window keeps it open.
    if (!(openedFile ? WriteCsvFile(*path, openedFile->file(), count, loadedFilePath, progress,
                                    message, SyncMode::kSynced, services.files)
                     : WriteCsvFile(*path, runState.samples.data(), static_cast<uint32_t>(count),
                                    progress, message, SyncMode::kSynced, services.files))) {
      ShowMessage(message);
    }
  }
  // One call for the idle state and the focus: once closing is allowed again
  // this thread asks nothing more of the window.
  OnUiThread([this] {
    SetControlsEnabled(true);
    FocusButton(ui->saveButton);
    exportRunning = false;
  });
}

// The plot as the window shows it, with the caption strip of what is measured: the window's
// own pixels as PNG, or the same plot drawn as vectors.
void CtestDlg::OnExportPicture() {
  if (!CursorUsable()) {
    return;
  }
  const std::optional<std::string> path = AskPath(services, this, kPictureSave);
  if (!path) {
    return;
  }
  const std::optional<PictureFormat> format = PictureFormatOf(*path);
  FileError error;
  if (!format) {
    ShowMessage(FileErrorMessage(
        FileAccess::kWrite, *path,
        FileError{kFileWriteError, 0, "a picture is written as .png, .svg or .pdf"}));
    return;
  }
  WaitCursor wait;
  const ShownRecording shown = Shown();
  const std::string name = loadedFilePath.empty()
                               ? std::string("recording")
                               : loadedFilePath.substr(loadedFilePath.rfind('/') + 1);
  const std::optional<uint64_t> b = measure->b();
  std::vector<std::string> caption;
  PlotScene scene = MakeScene();
  std::string bytes;
  if (!MakeCaptionLines(
          name, *shown.source, shown.index, shown.clock, static_cast<int64_t>(shown.count),
          static_cast<int64_t>(runState.cursor.cursorSample),
          b ? std::optional<int64_t>(static_cast<int64_t>(*b)) : std::nullopt, caption, error) ||
      (*format != PictureFormat::kPng &&
       !VectorPictureBytes(*format, scene, PlotPictureArea(scene), caption, name, bytes, error))) {
    wait.Restore();
    ShowMessage(FileErrorMessage(FileAccess::kRead, loadedFilePath, error));
    return;
  }
  if (*format == PictureFormat::kPng) {
    bytes = PngBytes(WithCaption(PlotPicture(SnapshotImage(), scene), caption, scene.labelFont));
  }
  AtomicFile file(services.files);
  const bool opened = file.Open(*path) == AtomicFile::OpenResult::kOk;
  if (!opened || !file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
    wait.Restore();
    ShowMessage(FileErrorMessage(
        FileAccess::kWrite, *path,
        FileError{opened ? kFileWriteError : kFileOpenError, file.systemError(), nullptr}));
  }
}

}  // namespace ktv
