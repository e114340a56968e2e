#pragma once

// A run on real threads against a stand-in window: the window's state as
// plain members and a host that records every call in order, with the banner
// colour seen at each repaint and at the message box.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <array>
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
#include "files/Recording.h"
#include "view/ColumnCache.h"
#include "view/CursorState.h"
#include "view/PlotGeometry.h"
#include "view/ZoomState.h"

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

class RecordingHost;

class RunFixture : public ::testing::Test {
 protected:
  RunFixture();
  ~RunFixture() override;

  // The driver backend the run talks to; the clock must outlive it.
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
  FT_HANDLE deviceHandle = nullptr;
  std::array<int32_t, 127> serialNumbers{};
  SampleStore samples;
  AcquisitionSettings settings;
  ColumnCache columns;
  ZoomState zoom;
  CursorState cursor;
  PlotGeometry geometry;
  std::mutex drawLock;
  QImage offscreenImage;
  std::atomic<bool> running{false};
  std::atomic<int32_t> stopRequest{0};
  std::atomic<int32_t> acquiredCount{0};
  std::atomic<bool> acquisitionDone{false};
  std::atomic<bool> monitorDone{false};

  std::unique_ptr<AcquisitionRunState> state;
  std::unique_ptr<RecordingHost> host;
  std::thread runThread;
};

}  // namespace ktv::test
