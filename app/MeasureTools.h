#pragma once

// What measuring adds to the main window: cursor B, the named markers, and the windows that
// show what is measured (the readouts, the spectrum, the marker list). The window owns one,
// tells it what is on screen and where the cursor is, and draws its marks (marks()).
// Before the recording on screen goes (another file, a run) the window says so first:
// the measuring threads are stopped and waited for while the samples are still there.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/MarkerListPanel.h"
#include "app/MeasurementPanel.h"
#include "app/OpenedFile.h"
#include "app/SpectrumPane.h"
#include "view/measure/Selection.h"
#include "view/render/PlotScene.h"

namespace ktv {

class MeasureTools {
 public:
  struct Handlers {
    std::function<void(const std::string& message)> showMessage;
    std::function<std::optional<std::string>(const std::string& suggested)> askMarkerName;
    // The cursor sent to a marker: the window moves it there and shows it.
    std::function<void(uint64_t position)> jumpTo;
    // The markers changed, or B with the view: the plot is drawn again.
    std::function<void()> redraw;
    // B moved from `from` (none: hidden) in the view it was drawn in: only B is drawn again.
    std::function<void(std::optional<uint64_t> from)> redrawB;
  };

  MeasureTools(QWidget* owner, Handlers handlers);
  ~MeasureTools();
  MeasureTools(const MeasureTools&) = delete;
  MeasureTools& operator=(const MeasureTools&) = delete;

  // The recording now on screen and its file (empty: none, as a run's); B hidden.
  void RecordingShown(const ShownRecording& shown, const std::string& path);
  // The recording on screen goes: nothing of it is read any more.
  void RecordingGoes();
  // A run's recording was saved to path: its markers can be kept beside it now.
  void RecordingSaved(const std::string& path);

  // The cursor is at a, the view shows [viewStart, viewStart + viewLength).
  void CursorAt(uint64_t a, uint64_t viewStart, uint64_t viewLength);

  // B at the cursor, or hidden again.
  void ToggleB();
  // viewScrolled: the view moved since B was drawn, so the whole plot is drawn again.
  void PlaceB(uint64_t position, bool viewScrolled = false);
  std::optional<uint64_t> b() const { return marks_.cursorB; }
  const MeasureMarks& marks() const { return marks_; }
  bool hasRecording() const { return shown_.source != nullptr; }

  // A marker at the cursor, named by the user.
  void AddMarker();
  // The windows, shown and brought up with what they measure now.
  void ShowReadouts();
  void ShowSpectrum();
  void ShowMarkers();

  // What the spectrum is taken of: A to B while B is shown, else the view.
  Selection SpectrumSelection() const;

  MeasurementPanel& readouts() { return *readouts_; }
  SpectrumPane& spectrum() { return *spectrum_; }
  MarkerListPanel& markerList() { return *markerList_; }
  QWidget& readoutsWindow() { return *readoutsWindow_; }
  QWidget& markersWindow() { return *markersWindow_; }

 private:
  void Measure();
  void MarkersChanged();

  Handlers handlers_;
  ShownRecording shown_;
  std::string path_;
  uint64_t a_ = 0;
  uint64_t viewStart_ = 0;
  uint64_t viewLength_ = 0;
  MeasureMarks marks_;
  // Deleted here, before the window's own children go: their threads read the recording.
  std::unique_ptr<QWidget> readoutsWindow_;
  MeasurementPanel* readouts_;
  std::unique_ptr<SpectrumPane> spectrum_;
  std::unique_ptr<QWidget> markersWindow_;
  MarkerListPanel* markerList_;
};

}  // namespace ktv
