/*
 * Keeps a recording's named markers in memory, in a file and in a QListWidget, and lets the user
 * add, remove and jump to them. SetRecording() loads them and either unlocks the list or locks it
 * with a reason. Add() and RemoveChosen() edit a copy of markers_ and hand it to Write(), which
 * saves it, then replaces markers_ and rebuilds the rows through Fill(). An empty path_ means that
 * markers cannot be kept, and both edits check it first. Row numbers serve as indexes into
 * markers_, so the two must stay in the same order.
 */
#include "app/MarkerListPanel.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "numtext/NumberFormat.h"
#include "view/measure/MarkerList.h"
#include "view/measure/MeasureText.h"

namespace ktv {

namespace {

constexpr const char* kNoFile =
    "markers are kept in a file beside the recording's: save the recording first";

}  // namespace

MarkerListPanel::MarkerListPanel(Handlers handlers, QWidget* parent)
    : QWidget(parent), handlers_(std::move(handlers)), list_(new QListWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  list_->installEventFilter(this);
  connect(list_, &QListWidget::itemActivated, this, [this] { JumpToChosen(); });
  Lock(kNoFile);
}

bool MarkerListPanel::SetRecording(const std::string& recordingPath, int64_t sampleCount,
                                   const SampleClock& clock) {
  // Everything of the previous recording goes before the file is read, so a refused file leaves
  // path_ empty and a later Add() answers with the reason kept in the tooltip.
  markers_.clear();
  count_ = sampleCount;
  clock_ = clock;
  path_.clear();
  if (recordingPath.empty()) {
    Lock(kNoFile);
    return true;
  }
  const std::string path = MarkersPathOf(recordingPath);
  std::string message;
  if (!ReadMarkers(path, sampleCount, markers_, message)) {
    markers_.clear();
    Lock(message);
    return false;
  }
  path_ = path;
  list_->setEnabled(true);
  list_->setToolTip({});
  Fill(-1);
  return true;
}

bool MarkerListPanel::Add(int64_t position) {
  if (path_.empty()) {
    handlers_.showError(list_->toolTip().toStdString());
    return false;
  }
  const std::optional<std::string> name = handlers_.askName(DefaultMarkerName(markers_));
  if (!name) {
    return false;
  }
  if (!IsMarkerName(*name)) {
    handlers_.showError("a marker's name is one line of text, not empty");
    return false;
  }
  // The end position reads as the last sample, as the cursor's voltage does.
  const int64_t sample = std::clamp<int64_t>(position, 0, std::max<int64_t>(0, count_ - 1));
  // With 1000 samples, position 1000 has become 999 here; with none, the upper bound was raised to
  // 0 so that the clamp's range stays valid.
  std::vector<Marker> markers = markers_;
  const std::size_t at = InsertMarker(markers, Marker{sample, *name});
  return Write(std::move(markers), static_cast<int>(at));
}

bool MarkerListPanel::RemoveChosen() {
  const int row = list_->currentRow();
  if (path_.empty() || row < 0 || static_cast<std::size_t>(row) >= markers_.size()) {
    return false;
  }
  std::vector<Marker> markers = markers_;
  markers.erase(markers.begin() + row);
  // markers_ still holds the old list, so its size minus 2 is the last row of the new one:
  // removing row 2 of 3 chooses row 1, and removing the only marker gives -1, which chooses none.
  return Write(std::move(markers), std::min(row, static_cast<int>(markers_.size()) - 2));
}

void MarkerListPanel::JumpToChosen() {
  const int row = list_->currentRow();
  if (row >= 0 && static_cast<std::size_t>(row) < markers_.size()) {
    handlers_.jump(markers_[static_cast<std::size_t>(row)].position);
  }
}

// The file first: the list changes only once the file holds the change.
bool MarkerListPanel::Write(std::vector<Marker> markers, int chosen) {
  std::string message;
  if (!WriteMarkers(path_, markers, message)) {
    handlers_.showError(message);
    return false;
  }
  markers_ = std::move(markers);
  Fill(chosen);
  if (handlers_.changed) {
    handlers_.changed();
  }
  return true;
}

void MarkerListPanel::Fill(int chosen) {
  list_->clear();
  for (const Marker& marker : markers_) {
    const std::string at = clock_.isEdge()
                               ? "sample " + FormatInt(marker.position)
                               : FormatTimeInUnitOf(PositionTimeNs(clock_, count_),
                                                    PositionTimeNs(clock_, marker.position));
    auto* item = new QListWidgetItem(QString::fromStdString(marker.name + "  " + at), list_);
    item->setToolTip(QString::fromStdString("sample " + FormatInt(marker.position)));
  }
  // Clearing the list dropped the current row, so it is set again; SetRecording() passes -1 to
  // leave nothing chosen.
  if (chosen >= 0 && chosen < list_->count()) {
    list_->setCurrentRow(chosen);
  }
}

void MarkerListPanel::Lock(const std::string& reason) {
  list_->clear();
  list_->setEnabled(false);
  list_->setToolTip(QString::fromStdString(reason));
}

bool MarkerListPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    // The key is swallowed even when nothing was removed, so the list widget itself does not
    // handle Delete.
    RemoveChosen();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ktv
