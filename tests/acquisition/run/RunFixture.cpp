/*
 * Prepares the run state, starts runs on their own thread and gives tests copies of what the host
 * recorded. A test connects a driver with UseBackend, fills in the panel, then calls Start and
 * WaitForIdle, or RunToIdle for both. The host's records are shared with the run's threads, so the
 * accessors copy them under its mutex, and the image is read under its own lock.
 */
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

Banner BannerOf(QRgb colour) {
  // Compares colour without alpha, so it works on raw pixels and on masked ones alike.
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

RunFixture::RunFixture() {
  state.geometry = MainWindowPlotGeometry();
  {
    const Guarded<QImage>::Lock drawLock(state.offscreenImage);
    state.offscreenImage.With(drawLock) = MakeOffscreenImage(ClientRectPixels());
  }
  // The scene is built anew from the current state at each call, so it follows changes made during
  // a run.
  host = std::make_unique<RecordingHost>(panel, state.offscreenImage, state.running, [this] {
    return MakeMainWindowScene(state.geometry, state.columns, state.zoom, state.cursor,
                               &*state.recording, 0, SampleClock{1, 0});
  });
}

// Covers tests that leave early through a failed assertion; destroying a joinable std::thread
// would end the program.
RunFixture::~RunFixture() {
  if (runThread.joinable()) {
    runThread.join();
  }
}

void RunFixture::UseBackend(Ftd2xx& backend, Clock& clock) {
  driver = std::make_unique<Driver>(Driver{backend, clock});
}

void RunFixture::Start() {
  ASSERT_TRUE(driver) << "UseBackend first";
  ASSERT_TRUE(StartRun(state, *driver, *host, runThread));
}

void RunFixture::WaitForIdle() {
  // ASSERT_TRUE leaves only this function, so after a timeout the join falls to the destructor.
  ASSERT_TRUE(host->WaitFor(60s, [this] { return host->idle_; })) << "the run did not end";
  runThread.join();
}

void RunFixture::RunToIdle() {
  Start();
  WaitForIdle();
}

bool RunFixture::WaitForBanner(Banner banner) {
  return host->WaitFor(10s, [&] {
    // Searches the whole history, so a banner that has already been replaced still counts.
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
    // Drops the drawing entries so that tests can compare the remaining calls as an exact list.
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
  const Guarded<QImage>::Lock drawLock(state.offscreenImage);
  return state.offscreenImage.With(drawLock).pixel(x, y) & 0xffffffu;
}

Banner RunFixture::BannerNow() {
  return host->BannerOfImage();
}

void RunFixture::PutPreviousRecording() {
  // Unlike the values a default run commits, so a test can tell kept settings from replaced ones.
  state.settings = AcquisitionSettings{true, 50, 3, 2, -1.25};
  state.samples[0] = 7.0;
  state.samples[1] = 8.0;
  state.samples[2] = 9.0;
}

}  // namespace ktv::test
