#pragma once

// The marker list of the recording on screen: its named markers in position order, each
// with its time; a new one at a position with the name the user gives (M1, M2, ...
// offered), Enter or a double click jumps to the one chosen, Delete removes it. The markers
// live in the file beside the recording (files/MarkerFile.h), written after every change,
// so the list always equals the file. A file that is refused stays as it is and the list
// stays locked, its tooltip saying why; so does a recording without a file of its own (a
// run not saved), whose markers would have nowhere to live.

#include <QListWidget>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/MarkerFile.h"
#include "numtext/SampleClock.h"

namespace ktv {

class MarkerListPanel final : public QWidget {
 public:
  // What the owner answers and does: the name for a new marker (none: cancelled), a
  // failure's message shown, the cursor moved to a marker.
  struct Handlers {
    std::function<std::optional<std::string>(const std::string& suggested)> askName;
    std::function<void(const std::string& message)> showError;
    std::function<void(int64_t position)> jump;
    // The markers changed (the file holds them already); may be empty.
    std::function<void()> changed;
  };

  explicit MarkerListPanel(Handlers handlers, QWidget* parent = nullptr);

  // The recording's file (empty: none) and its count. False with the message when its
  // markers file is refused; the file is left as it is.
  bool SetRecording(const std::string& recordingPath, int64_t sampleCount,
                    const SampleClock& clock);

  // A marker at the position, named by the user; false when cancelled or not written.
  bool Add(int64_t position);
  // The chosen marker removed from the list and the file.
  bool RemoveChosen();
  // The cursor sent to the chosen marker.
  void JumpToChosen();

  const std::vector<Marker>& markers() const { return markers_; }
  bool locked() const { return !list_->isEnabled(); }
  QListWidget* list() const { return list_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Write(std::vector<Marker> markers, int chosen);
  void Fill(int chosen);
  void Lock(const std::string& reason);

  Handlers handlers_;
  QListWidget* list_;
  std::string path_;  // of the markers file; empty: markers cannot be kept
  int64_t count_ = 0;
  SampleClock clock_;
  std::vector<Marker> markers_;
};

}  // namespace ktv
