#pragma once

// A run on real threads against a stand-in window: a run state of its own and
// a host that records every call in order, with the banner colour seen at each
// repaint and at the message box.

#include <gtest/gtest.h>

#include <QColor>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/AcquisitionRun.h"
#include "device/Clock.h"
#include "device/Ftd2xx.h"
#include "view/DialogLayout.h"

namespace ktv::test {

// What the panel gives the run.
struct PanelValues {
  int32_t clockDivider = 1;
  int32_t count = 2000;
  uint8_t triggerMode = 0;
  double threshold = 0.0;
  int32_t selectedSerial = -1;
};

enum class Banner { StandBy, Acquiring, Waiting, Other };
const char* BannerName(Banner banner);

Banner BannerOf(QRgb colour);

class RecordingHost final : public AcquisitionRunHost {
 public:
  RecordingHost(const PanelValues& panel, Guarded<QImage>& image, const std::atomic<bool>& running,
                std::function<PlotScene()> makeScene)
      : panel_(panel), image_(image), running_(running), makeScene_(std::move(makeScene)) {}

  int32_t ClockDividerFromPanel() override {
    return Note("ClockDividerFromPanel", panel_.clockDivider);
  }
  int32_t ReadCountFromPanel() override { return Note("ReadCountFromPanel", panel_.count); }
  uint8_t TriggerModeFromPanel() override {
    return Note("TriggerModeFromPanel", panel_.triggerMode);
  }
  double ReadThresholdFromPanel() override {
    return Note("ReadThresholdFromPanel", panel_.threshold);
  }
  int32_t SelectedSerialIndex() override {
    return Note("SelectedSerialIndex", panel_.selectedSerial);
  }
  void RecordingWith(const RecordedInstrument& instrument) override {
    Note("RecordingWith", 0);
    const std::lock_guard<std::mutex> lock(mutex_);
    instruments_.push_back(instrument);
  }

  PlotScene Scene() override {
    Note("Scene", 0);
    return makeScene_();
  }
  void Invalidate(const Rect&) override {
    const Banner banner = BannerOfImage();
    const std::lock_guard<std::mutex> lock(mutex_);
    timeline_.push_back("Invalidate");
    if (banners_.empty() || banners_.back() != banner) {
      banners_.push_back(banner);
    }
    changed_.notify_all();
  }

  void RestoreWindowTitle() override { Note("RestoreWindowTitle", 0); }
  void ClearStatistics() override { Note("ClearStatistics", 0); }
  void ClearCursorReadouts() override { Note("ClearCursorReadouts", 0); }
  void ShowAcquisitionInfo() override { Note("ShowAcquisitionInfo", 0); }
  void UpdateStatistics() override { Note("UpdateStatistics", 0); }
  void UpdateCursorReadouts() override { Note("UpdateCursorReadouts", 0); }

  void SetControlsEnabled(bool enable) override {
    if (!enable) {
      runningAtBusy_ = running_.load();
    }
    Note(enable ? "SetControlsEnabled(true)" : "SetControlsEnabled(false)", 0);
  }

  void ShowMessage(const std::string& text) override {
    const Banner banner = BannerOfImage();
    const std::lock_guard<std::mutex> lock(mutex_);
    bannerAtMessage_ = banner;
    messages_.push_back(text);
    timeline_.push_back("ShowMessage");
  }

  void ReturnToIdle() override {
    const std::lock_guard<std::mutex> lock(mutex_);
    runningAtIdle_ = running_.load();
    timeline_.push_back("ReturnToIdle");
    idle_ = true;
    changed_.notify_all();
  }

  template <typename Predicate>
  bool WaitFor(std::chrono::milliseconds limit, Predicate predicate) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return predicate(); });
  }

  Banner BannerOfImage() {
    const Rect box = GroupFrameRectsPixels()[5];
    const Guarded<QImage>::Lock drawLock(image_);
    return BannerOf(image_.With(drawLock).pixel(box.left + 2, box.top + 2));
  }

  // Forgets what was recorded, for the next run of the same test.
  void Reset() {
    const std::lock_guard<std::mutex> lock(mutex_);
    timeline_.clear();
    banners_.clear();
    messages_.clear();
    instruments_.clear();
    idle_ = false;
  }

  const PanelValues& panel_;
  Guarded<QImage>& image_;
  const std::atomic<bool>& running_;
  std::function<PlotScene()> makeScene_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> timeline_;
  std::vector<Banner> banners_;
  std::vector<std::string> messages_;
  std::vector<RecordedInstrument> instruments_;
  Banner bannerAtMessage_ = Banner::Other;
  bool runningAtIdle_ = true;
  bool runningAtBusy_ = false;
  bool idle_ = false;

 private:
  template <typename T>
  T Note(const char* name, T value) {
    const std::lock_guard<std::mutex> lock(mutex_);
    timeline_.push_back(name);
    return value;
  }
};

class RunFixture : public ::testing::Test {
 public:
  RunFixture();
  ~RunFixture() override;

  // The driver backend the runs talk to from now on; the clock must outlive it.
  void UseBackend(Ftd2xx& backend, Clock& clock);
  // Start, then wait (at most 60 s) until the run has returned to idle.
  void RunToIdle();
  void Start();
  void WaitForIdle();
  // Waits (at most 10 s) until the banner has shown state.
  bool WaitForBanner(Banner state);

  // Calls in order, without the repaints.
  std::vector<std::string> Calls() const;
  // Calls in order, repaints included as "Invalidate".
  std::vector<std::string> Timeline() const;
  // Banner colours at each repaint, repeats folded.
  std::vector<Banner> Banners() const;
  std::vector<std::string> Messages() const;
  // Banner at the moment the message box was shown.
  Banner BannerAtMessage() const;
  bool RunningAtIdle() const;
  bool RunningAtBusy() const;

  QRgb Pixel(int x, int y);
  Banner BannerNow();

  // A previous recording, to see whether the run keeps or replaces it.
  void PutPreviousRecording();

  PanelValues panel;
  std::unique_ptr<Driver> driver;
  AcquisitionRunState state;
  std::unique_ptr<RecordingHost> host;
  std::thread runThread;
};

}  // namespace ktv::test
