#include "RunFixture.h"

#include <chrono>

#include "view/DialogLayout.h"
#include "view/render/PlotDrawing.h"
#include "view/render/PlotStyle.h"

namespace ktv::test {

using namespace std::chrono_literals;

const char* BannerName(Banner banner) {
  switch (banner) {
    case Banner::StandBy:
      return "StandBy";
    case Banner::Acquiring:
      return "Acquiring";
    case Banner::Waiting:
      return "Waiting";
    case Banner::Other:
      break;
  }
  return "Other";
}

namespace {

Banner BannerOf(QRgb colour) {
  switch (colour & 0xffffffu) {
    case kBannerStandBy & 0xffffffu:
      return Banner::StandBy;
    case kBannerAcquiring & 0xffffffu:
      return Banner::Acquiring;
    case kBannerWaiting & 0xffffffu:
      return Banner::Waiting;
    default:
      return Banner::Other;
  }
}

}  // namespace

class RecordingHost final : public AcquisitionRunHost {
 public:
  explicit RecordingHost(RunFixture& f, const PanelValues& panel, std::mutex& drawLock,
                         QImage& image)
      : f_(f), panel_(panel), drawLock_(drawLock), image_(image) {}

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

  PlotScene Scene() override {
    Note("Scene", 0);
    return PlotScene{f_.geometry,
                     f_.columns,
                     f_.zoom,
                     f_.cursor,
                     f_.samples.data(),
                     0,
                     1,
                     ClientRectPixels(),
                     GroupFrameRectsPixels(),
                     DefaultButtonFace(),
                     MakePlotFont(),
                     MakePlotFont(),
                     MakeDefaultMarker()};
  }

  void Invalidate() override {
    Banner banner;
    {
      const std::lock_guard<std::mutex> lock(drawLock_);
      banner = BannerOfImage();
    }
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
      runningAtBusy_ = f_.running.load();
    }
    Note(enable ? "SetControlsEnabled(true)" : "SetControlsEnabled(false)", 0);
  }

  void ShowMessage(const std::string& text) override {
    Banner banner;
    {
      const std::lock_guard<std::mutex> lock(drawLock_);
      banner = BannerOfImage();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    bannerAtMessage_ = banner;
    messages_.push_back(text);
    timeline_.push_back("ShowMessage");
  }

  void ReturnToIdle() override {
    const std::lock_guard<std::mutex> lock(mutex_);
    runningAtIdle_ = f_.running.load();
    timeline_.push_back("ReturnToIdle");
    idle_ = true;
    changed_.notify_all();
  }

  template <typename Predicate>
  bool WaitFor(std::chrono::milliseconds limit, Predicate predicate) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return predicate(); });
  }

  Banner BannerOfImage() const {
    const Rect box = GroupFrameRectsPixels()[5];
    return BannerOf(image_.pixel(box.left + 2, box.top + 2));
  }

  RunFixture& f_;
  const PanelValues& panel_;
  std::mutex& drawLock_;
  QImage& image_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> timeline_;
  std::vector<Banner> banners_;
  std::vector<std::string> messages_;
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

RunFixture::RunFixture()
    : geometry(MainWindowPlotGeometry()), offscreenImage(MakeOffscreenImage(ClientRectPixels())) {
  host = std::make_unique<RecordingHost>(*this, panel, drawLock, offscreenImage);
}

RunFixture::~RunFixture() {
  if (runThread.joinable()) {
    runThread.join();
  }
}

void RunFixture::UseBackend(Ftd2xx& backend, Clock& clock) {
  driver = std::make_unique<Driver>(Driver{backend, clock});
  state = std::make_unique<AcquisitionRunState>(AcquisitionRunState{
      *driver, deviceHandle, serialNumbers, settings, samples, columns, zoom, cursor, geometry,
      drawLock, offscreenImage, running, stopRequest, acquiredCount, acquisitionDone, monitorDone});
}

void RunFixture::Start() {
  ASSERT_TRUE(state) << "UseBackend first";
  ASSERT_TRUE(StartRun(*state, *host, runThread));
}

void RunFixture::WaitForIdle() {
  ASSERT_TRUE(host->WaitFor(60s, [this] { return host->idle_; })) << "the run did not end";
  runThread.join();
}

void RunFixture::RunToIdle() {
  Start();
  WaitForIdle();
}

bool RunFixture::WaitForBanner(Banner banner) {
  return host->WaitFor(10s, [&] {
    for (Banner seen : host->banners_) {
      if (seen == banner) {
        return true;
      }
    }
    return false;
  });
}

std::vector<std::string> RunFixture::Timeline() const {
  const std::lock_guard<std::mutex> lock(host->mutex_);
  return host->timeline_;
}

std::vector<std::string> RunFixture::Calls() const {
  std::vector<std::string> calls;
  for (const std::string& call : Timeline()) {
    if (call != "Invalidate" && call != "Scene") {
      calls.push_back(call);
    }
  }
  return calls;
}

std::vector<Banner> RunFixture::Banners() const {
  const std::lock_guard<std::mutex> lock(host->mutex_);
  return host->banners_;
}

std::vector<std::string> RunFixture::Messages() const {
  const std::lock_guard<std::mutex> lock(host->mutex_);
  return host->messages_;
}

Banner RunFixture::BannerAtMessage() const {
  const std::lock_guard<std::mutex> lock(host->mutex_);
  return host->bannerAtMessage_;
}

bool RunFixture::RunningAtIdle() const {
  const std::lock_guard<std::mutex> lock(host->mutex_);
  return host->runningAtIdle_;
}

bool RunFixture::RunningAtBusy() const {
  const std::lock_guard<std::mutex> lock(host->mutex_);
  return host->runningAtBusy_;
}

QRgb RunFixture::Pixel(int x, int y) {
  const std::lock_guard<std::mutex> lock(drawLock);
  return offscreenImage.pixel(x, y) & 0xffffffu;
}

Banner RunFixture::BannerNow() {
  const std::lock_guard<std::mutex> lock(drawLock);
  return host->BannerOfImage();
}

void RunFixture::PutPreviousRecording() {
  settings = AcquisitionSettings{true, 50, 3, 2, -1.25};
  samples[0] = 7.0;
  samples[1] = 8.0;
  samples[2] = 9.0;
}

}  // namespace ktv::test
