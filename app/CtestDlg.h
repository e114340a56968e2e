#pragma once

// The main window. It owns every piece of state of the program: the controls,
// and in one AcquisitionRunState the settings and samples of the recording, the
// run flags, the instrument identity, the off-screen image and the view.
// Handlers wire user actions to the functions of the layers below.

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QTimer>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "acquisition/AcquisitionRunHost.h"
#include "acquisition/AcquisitionRunState.h"
#include "acquisition/SettingsPanel.h"
#include "app/MeasureTools.h"
#include "app/OpenedFile.h"
#include "app/UnsavedQuestion.h"
#include "device/Driver.h"
#include "files/FileOperations.h"
#include "files/Recording.h"
#include "files/WaveformHeader.h"
#include "view/CursorState.h"
#include "view/Rect.h"
#include "view/render/PlotScene.h"

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QPushButton;

namespace Ui {
class CtestDlg;
}

namespace ktv {

class FolderMemory;
class UserDialogs;

// What the window is given instead of reaching for it: the driver backend
// (real or simulated), the dialogs and the folder they start in, and the
// start-up check of the driver library.
struct WindowServices {
  Driver driver;
  UserDialogs& dialogs;
  FolderMemory& folders;
  // Empty when the USB driver library is loaded; otherwise what the user is
  // told at start-up (DriverMissingMessage).
  std::string driverMissing;
  // The system calls by which Save and CSV export write their files.
  FileOperations& files = SystemFileOperations();
};

class CtestDlg : public QDialog, public AcquisitionRunHost {
  Q_OBJECT

 public:
  explicit CtestDlg(const WindowServices& services, QWidget* parent = nullptr);
  ~CtestDlg() override;

  // The start-up steps, before the window is first shown.
  bool OnInitDialog();

  // Busy (false) or idle (true) state of every control. Any thread.
  void SetControlsEnabled(bool enable) override;

  // Runs f on the UI thread: directly when already there, otherwise queued
  // and waited for, so a worker's requests keep their order.
  void OnUiThread(const std::function<void()>& f);

  // Handlers of the buttons.
  void OnSearch();
  void OnStart();
  void OnStop();
  void OnZoomNormal();
  void OnZoomIn();
  void OnZoomOut();
  void OnOpen();
  void OnSave();
  void OnCsvSave();
  // Ctrl+Shift+E: the plot with its caption strip as PNG, SVG or PDF.
  void OnExportPicture();

  // The Open command after its dialog, for a path from the command line or a
  // drop. Refused (false) while Open is, that is while the window is busy.
  bool OpenFile(const std::string& path);
  // The plot as the user sees it (PlotPicture), at device resolution, onto the clipboard.
  void CopyPlotImage();

  bool FillSerialList(std::string& message);

  // What the run asks of the window; any thread, carried to the UI thread.
  int32_t ClockDividerFromPanel() override;
  int32_t ReadCountFromPanel() override;
  uint8_t TriggerModeFromPanel() override;
  double ReadThresholdFromPanel() override;
  int32_t SelectedSerialIndex() override;
  void RecordingWith(const RecordedInstrument& instrument) override;
  void Invalidate(const Rect& area) override;
  void ShowAcquisitionInfo() override;
  void RestoreWindowTitle() override;
  void UpdateStatistics() override;
  void ClearStatistics() override;
  void ClearCursorReadouts() override;
  void UpdateCursorReadouts() override;
  void ShowMessage(const std::string& text) override;
  void ReturnToIdle() override;

  // Full redraw of the recording on screen, the cursor and its readouts included.
  void RedrawAll();
  // The scene the drawing reads: this window's geometry, cache, view and samples.
  PlotScene Scene() override;
  // Copy of the off-screen image, taken under its lock.
  QImage SnapshotImage();

  bool CanZoomIn() const;
  bool CanZoomOut() const;
  bool CloseAllowed() const { return closeAllowed; }
  bool ExportRunning() const { return exportRunning.load(); }

  Ui::CtestDlg& Controls() { return *ui; }
  // The keyboard shortcuts of the buttons, in the order of their table.
  const QList<QAction*>& ShortcutActions() const { return shortcutActions; }

  // State of the program. What a run works on is runState's; the rest is the window's own.
  WindowServices services;
  std::unique_ptr<Ui::CtestDlg> ui;
  std::unique_ptr<SettingsPanel> panel;
  QIcon mainIcon;

  // The recording, its view, the off-screen image (drawn on the UI thread only while no
  // run is active) and the run flags.
  AcquisitionRunState runState;
  Rect clientRect;

  std::string startupMarker;
  std::string windowTitle;
  const std::string appTitle = "KTV58 Viewer";

  std::array<Rect, 6> groupFrameRects{};
  std::string loadedFilePath;
  QImage markerBitmap;
  QTimer cursorTimer;
  // The recording when it is read from its file instead of the store (a WAV, a session, a
  // file of any length or one still being written); null otherwise.
  std::unique_ptr<OpenedFile> openedFile;
  // Cursor B, the markers and the measuring windows; declared after what they read, so
  // they go first.
  std::unique_ptr<MeasureTools> measure;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ConnectHandlers();
  void AddShortcuts();
  void SetButtonIcons();
  void FitCaptions();
  void ApplyCloseHint();
  void MatchDeviceRatio();
  bool OpenUsable() const;
  void ReadAndLoad(const std::string& path);
  void ShowAbout();
  void FocusButton(QPushButton* button);
  void OnCursorTimer();
  // Idle with a recording whose file, if it is read from one, did not change under the window.
  bool CursorUsable() const;
  // Left, Right, Page Up, Page Down, Home and End move the cursor; true when taken.
  bool CursorKeyPressed(const QKeyEvent& event);
  // Measuring's wiring (CtestDlgMeasure.cpp): Shift with a cursor key moves B, Shift with a
  // press or a drag in the plot places it; true when taken.
  void AddMeasuring();
  void AddMeasureMenu(QMenu& menu);
  bool MeasureKeyPressed(const QKeyEvent& event);
  bool PlaceBWithMouse(const QMouseEvent& event, bool press);
  void JumpCursorTo(uint64_t position);
  void DrawCursorChange(const CursorTick& tick);
  void MoveCursorWithReadouts(int32_t oldColumn, int32_t newColumn);
  // B moved from `from` in the view on screen; its readouts are measuring's.
  void MoveCursorBDrawn(std::optional<uint64_t> from);
  PlotScene MakeScene();
  PlotScene MakeScene(const ShownRecording& shown);
  // The recording on screen: the opened file's, else the store's.
  ShownRecording Shown();
  ShownRecording StoreShown();
  // A file read in place takes the place of the recording on screen (CtestDlgFiles.cpp).
  void LoadFile(const std::string& path, std::unique_ptr<RecordingFile> file);
  void FileIndexed(IndexBuildResult result, const FileError& error);
  void FileGrew(bool finished);
  void ShowFollowing(bool following);
  // False once the file on screen changed under the window (said once): nothing more is read.
  bool ShownFileUnchanged();
  void ShowFileSettings();
  std::string BannerTip();
  void DrawStartImage();
  void CsvExportThread(uint64_t count);
  void LoadRecording(const std::string& path, const WaveformHeader& header);
  // The load's last steps: the whole recording in view, the cursor at 0, title, summary.
  void ShowLoadedRecording(uint64_t count);
  // The Save command; true when the recording was written.
  bool SaveRecording();
  // Asked before the recording on screen goes (loss says why): true when nothing would be
  // lost, or the user saved it or chose to discard it.
  bool RecordingMayGo(RecordingLoss loss);
  void ZoomCommand(QPushButton* button, const std::function<void()>& step);
  // After a run: the serial list selects the instrument that made the recording, or, not
  // holding it, its tooltip names it.
  void ShowRecordingInstrument();
  // Whether the next run's instrument is the one whose calibration is known, for the threshold.
  void ApplyThresholdReach();

  // The recording on screen came from a file or was saved to one since: closing
  // loses nothing. A run's new recording is in no file.
  bool recordingInFile = false;
  // Mirrors the window menu's Close item: false while the controls are busy,
  // so a worker never outlives the window it writes to.
  bool closeAllowed = false;
  // The title bar's close button follows closeAllowed once the event loop runs,
  // so a zoom step's short busy period never makes it flicker.
  bool closeHintPending = false;
  // The instrument the last run opened, and whether the run now ending opened one.
  std::optional<RecordedInstrument> lastInstrument;
  bool runOpenedInstrument = false;
  // The image waits for the run to end before it follows a new device pixel ratio.
  bool ratioChangePending = false;
  QList<QAction*> shortcutActions;
  struct MeasureActions {
    QAction* toggleB = nullptr;
    QAction* addMarker = nullptr;
    QAction* readouts = nullptr;
    QAction* spectrum = nullptr;
    QAction* markers = nullptr;
    QAction* exportPicture = nullptr;
  } measureActions;
  // Shift held when the press placed B: the drag moves B, not the cursor.
  bool draggingB = false;
  QLabel* followingLabel = nullptr;
  // Wheel turns not yet a whole notch, in eighths of a degree.
  int wheelAngle = 0;
  std::atomic<bool> exportRunning{false};
  std::thread exportThread;
  std::thread runThread;
};

}  // namespace ktv
