/*
 * Ties cursor A, cursor B and the markers of the recording on screen to the three measuring
 * windows. The owner reports recordings through RecordingShown() and RecordingGoes() and cursor
 * moves through CursorAt(); the positions kept here then feed Measure(), which passes them to the
 * visible windows. Marker edits come back from the marker panel through MarkersChanged(), which
 * copies the positions into marks_ for the plot. shown_.source is the test for a recording, and
 * with none the cursor B, marker and measuring calls do nothing.
 */
#include "app/MeasureTools.h"

#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace ktv {

namespace {

// A window of its own beside the main one, holding one widget.
std::unique_ptr<QWidget> ToolWindow(QWidget* owner, const char* title, QWidget* content) {
  auto window = std::make_unique<QWidget>(owner, Qt::Window);
  window->setWindowTitle(QString::fromUtf8(title));
  auto* layout = new QVBoxLayout(window.get());
  content->setParent(window.get());
  layout->addWidget(content);
  return window;
}

void Raise(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace

MeasureTools::MeasureTools(QWidget* owner, Handlers handlers)
    : handlers_(std::move(handlers)),
      readouts_(new MeasurementPanel),
      spectrum_(std::make_unique<SpectrumPane>(owner)),
      markerList_(new MarkerListPanel(MarkerListPanel::Handlers{
          [this](const std::string& suggested) { return handlers_.askMarkerName(suggested); },
          [this](const std::string& message) { handlers_.showMessage(message); },
          [this](int64_t position) { handlers_.jumpTo(static_cast<uint64_t>(position)); },
          [this] { MarkersChanged(); }})) {
  // Both panels were created without a parent. ToolWindow() makes each a child of its window, so
  // the unique_ptr windows own them and the raw pointers stay valid only while those windows live.
  readoutsWindow_ = ToolWindow(owner, "Measurements", readouts_);
  markersWindow_ = ToolWindow(owner, "Markers", markerList_);
}

MeasureTools::~MeasureTools() {
  RecordingGoes();
}

void MeasureTools::RecordingShown(const ShownRecording& shown, const std::string& path) {
  // The old recording is let go first, which also hides B and puts A back to 0; nothing is
  // measured again until the cursor is reported, B changes or a window is raised.
  RecordingGoes();
  shown_ = shown;
  path_ = path;
  const auto count = static_cast<int64_t>(shown.count);
  readouts_->SetRecording(shown.source, shown.index, shown.clock, count);
  // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name;
  // "runs/a.zdw" gives "a.zdw".
  const std::string name =
      path.empty() ? std::string("recording") : path.substr(path.rfind('/') + 1);
  spectrum_->SetRecording(shown.source, shown.clock, name);
  if (!markerList_->SetRecording(path, count, shown.clock)) {
    handlers_.showMessage(markerList_->list()->toolTip().toStdString());
  }
  MarkersChanged();
}

void MeasureTools::RecordingGoes() {
  // The panels are detached before shown_ is reset, since their threads may still be reading its
  // source.
  readouts_->SetRecording(nullptr, nullptr, SampleClock{}, 0);
  spectrum_->SetRecording(nullptr, SampleClock{}, "");
  shown_ = ShownRecording{};
  marks_ = MeasureMarks{};
  a_ = 0;
}

void MeasureTools::RecordingSaved(const std::string& path) {
  // Only a recording that had no file gets one here. A list locked because its markers file was
  // refused has a non-empty path_ and stays locked.
  if (shown_.source != nullptr && markerList_->locked() && path_.empty()) {
    path_ = path;
    markerList_->SetRecording(path, static_cast<int64_t>(shown_.count), shown_.clock);
    MarkersChanged();
  }
}

void MeasureTools::CursorAt(uint64_t a, uint64_t viewStart, uint64_t viewLength) {
  a_ = a;
  viewStart_ = viewStart;
  viewLength_ = viewLength;
  Measure();
}

void MeasureTools::ToggleB() {
  if (shown_.source == nullptr) {
    return;
  }
  // The old position goes to redrawB so that it can be wiped: with A at 500, the first call sets B
  // to 500 and passes none, the second hides B and passes 500.
  const std::optional<uint64_t> from = marks_.cursorB;
  marks_.cursorB = from ? std::nullopt : std::optional<uint64_t>(a_);
  handlers_.redrawB(from);
  Measure();
}

void MeasureTools::PlaceB(uint64_t position, bool viewScrolled) {
  if (shown_.source == nullptr) {
    return;
  }
  const std::optional<uint64_t> from = marks_.cursorB;
  // B may stand at the end position itself: in 1000 samples, 1200 becomes 1000, not 999.
  marks_.cursorB = std::min(position, shown_.count);
  if (viewScrolled) {
    handlers_.redraw();
  } else {
    handlers_.redrawB(from);
  }
  Measure();
}

Selection MeasureTools::SpectrumSelection() const {
  const auto count = static_cast<int64_t>(shown_.count);
  if (marks_.cursorB) {
    return SelectionBetween(static_cast<int64_t>(a_), static_cast<int64_t>(*marks_.cursorB), count);
  }
  // The view may reach past the last sample: 200 samples from 900 in a recording of 1000 end at
  // 1000.
  const uint64_t end = std::min(shown_.count, viewStart_ + viewLength_);
  return SelectionBetween(static_cast<int64_t>(viewStart_), static_cast<int64_t>(end), count);
}

// Only what is on screen is measured: a hidden window costs nothing while the cursor moves.
void MeasureTools::Measure() {
  if (shown_.source == nullptr) {
    return;
  }
  if (readoutsWindow_->isVisible()) {
    readouts_->Measure(static_cast<int64_t>(a_),
                       marks_.cursorB
                           ? std::optional<int64_t>(static_cast<int64_t>(*marks_.cursorB))
                           : std::nullopt);
  }
  if (spectrum_->isVisible()) {
    spectrum_->ShowSelection(SpectrumSelection());
  }
}

void MeasureTools::AddMarker() {
  if (shown_.source != nullptr) {
    markerList_->Add(static_cast<int64_t>(a_));
  }
}

void MeasureTools::MarkersChanged() {
  marks_.markers.clear();
  for (const Marker& marker : markerList_->markers()) {
    marks_.markers.push_back(static_cast<uint64_t>(marker.position));
  }
  handlers_.redraw();
}

void MeasureTools::ShowReadouts() {
  // Raised before measuring, because Measure() skips a window that is not visible.
  Raise(*readoutsWindow_);
  Measure();
}

void MeasureTools::ShowSpectrum() {
  Raise(*spectrum_);
  Measure();
}

void MeasureTools::ShowMarkers() {
  Raise(*markersWindow_);
}

}  // namespace ktv
