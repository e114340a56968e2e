#include "acquisition/AcquisitionRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "acquisition/AcquisitionRunCanvas.h"
#include "acquisition/ProgressMonitor.h"
#include "device/AcquisitionEngine.h"
#include "device/CalibrationCurve.h"
#include "device/DeviceFailure.h"
#include "device/DeviceLink.h"
#include "device/DeviceStatus.h"
#include "device/Ktv58Protocol.h"
#include "device/StoreSink.h"
#include "files/SettingsText.h"
#include "view/ViewMapping.h"
#include "view/render/PlotDrawing.h"

namespace ktv {

namespace {

constexpr auto kMonitorPoll = std::chrono::milliseconds(100);
// The engine fills the window's store; both hold the same longest recording.
static_assert(kMaxSamples == kSampleCapacity);

// The decimal text of the selected slot, or null to open by description.
const char* SelectedSerialText(const AcquisitionRunState& state, AcquisitionRunHost& host,
                               SerialText& text) {
  const int32_t index = host.SelectedSerialIndex();
  if (index < 0 || index >= static_cast<int32_t>(state.serialNumbers.size())) {
    return nullptr;
  }
  std::snprintf(text.data(), text.size(), "%d", state.serialNumbers[index]);
  return text.data();
}

DeviceStatus Acquire(AcquisitionRunState& state, const Driver& driver,
                     const CalibrationBlock& calibration) {
  const AcquisitionSettings& settings = state.settings;
  const TriggerSettings trigger{settings.triggerMode, settings.triggerThreshold, 0,
                                &state.waitingRange};
  // The count was held to the store's capacity before the commit.
  StoreSink sink(state.samples.data(), &state.acquiredCount);
  return AcquireByClockDivider(driver, state.deviceHandle, sink, settings.clockDivider,
                               settings.sampleCount, calibration, trigger, &state.stopRequest);
}

void DrawEmptyPlot(AcquisitionRunState& state, AcquisitionRunHost& host, const PlotScene& scene) {
  DrawRunGroup(state, host, [&](QPainter& painter) {
    DrawBackground(painter, scene);
    DrawStatusBanner(painter, scene, BannerState::StandBy);
  });
}

// The whole recording, as after a file load: trace, information line,
// summary, and the cursor at position 0 with its readouts.
void DrawRecording(AcquisitionRunState& state, AcquisitionRunHost& host, PlotScene& scene) {
  const Rect& plot = state.geometry.plotRect;
  BuildViewColumns(state.geometry, state.zoom, state.samples.data(), state.columns);
  DrawRunGroup(state, host, [&](QPainter& painter) {
    DrawBackground(painter, scene);
    DrawTimeGrid(painter, scene, plot.left, plot.right);
    DrawStatusBanner(painter, scene, BannerState::StandBy);
    DrawTraceColumns(painter, scene, plot.left, plot.right);
  });
  host.ShowAcquisitionInfo();
  host.UpdateStatistics();
  const int32_t cursorColumn = SampleToColumn(state.geometry, state.zoom, 0);
  DrawRunGroup(state, host, [&](QPainter& painter) { DrawCursor(painter, scene, cursorColumn); });
  host.UpdateCursorReadouts();
}

}  // namespace

bool StartRun(AcquisitionRunState& state, const Driver& driver, AcquisitionRunHost& host,
              std::thread& runThread) {
  if (state.running.load()) {
    return false;
  }
  // running is false only once the last run is past its final step.
  if (runThread.joinable()) {
    runThread.join();
  }
  state.running = true;
  state.stopRequest = 0;
  host.SetControlsEnabled(false);
  runThread = std::thread([&state, &driver, &host] { RunThread(state, driver, host); });
  return true;
}

void RequestStop(AcquisitionRunState& state) {
  state.stopRequest = 1;
}

int RunThread(AcquisitionRunState& state, const Driver& driver, AcquisitionRunHost& host) {
  std::string error;
  if (!RunAcquisition(state, driver, host, error)) {
    host.ShowMessage(error);
  }
  state.running = false;
  host.ReturnToIdle();
  return 0;
}

bool RunAcquisition(AcquisitionRunState& state, const Driver& driver, AcquisitionRunHost& host,
                    std::string& error) {
  const int32_t clockDivider = host.ClockDividerFromPanel();
  // The panel never gives 0, but the column map and the engine must not see
  // a count outside the store whatever it gives.
  const int32_t count = std::clamp(host.ReadCountFromPanel(), 1, kMaxSamples);
  BuildLiveColumnMap(state.geometry, count, state.columns);
  const uint8_t triggerMode = host.TriggerModeFromPanel();
  const double threshold = host.ReadThresholdFromPanel();

  SerialText serial{};
  const char* serialText = SelectedSerialText(state, host, serial);
  // Asked before the open: opening by description takes the first KTV-58 listed.
  const std::string serialName =
      serialText != nullptr ? std::string(serialText) : FirstListedInstrumentSerial(driver);
  CalibrationBlock calibration;
  DeviceStatus status = OpenInstrument(driver, serialText, state.deviceHandle, calibration, error);
  if (status != kDeviceOk) {
    return false;
  }
  host.RecordingWith({serialName, ReachableVoltsOf(BuildCalibrationCurve(calibration))});

  // From here on the previous recording is gone.
  AcquisitionSettings& settings = state.settings;
  settings.clockDivider = clockDivider;
  settings.sampleCount = count;
  settings.triggerMode = triggerMode;
  settings.triggerThreshold = threshold;
  const int32_t columnCount = state.geometry.columnCount();
  BuildZoomLadder(state.zoom, static_cast<uint64_t>(count), columnCount);
  state.zoom.viewStart = 0;
  state.cursor.cursorSample = 0;
  state.cursor.previousCursorSample = 0;

  PlotScene scene = host.Scene();
  scene.sampleCount = static_cast<uint64_t>(settings.sampleCount);
  scene.clock = SampleClock{settings.clockDivider, 0};
  const Rect& plot = state.geometry.plotRect;
  DrawRunGroup(state, host, [&](QPainter& painter) {
    DrawBackground(painter, scene);
    DrawTimeGrid(painter, scene, plot.left, plot.right);
    DrawStatusBanner(painter, scene, BannerState::StandBy);
  });

  state.acquiredCount = 0;
  settings.hasData = false;
  state.acquisitionDone = false;
  state.monitorDone = false;

  host.RestoreWindowTitle();
  host.ClearStatistics();
  host.ClearCursorReadouts();

  const BannerState banner = triggerMode != 0 ? BannerState::Waiting : BannerState::Acquiring;
  state.waitingRange.Reset();
  state.waitingForTrigger.store(triggerMode != 0, std::memory_order_release);
  DrawRunGroup(state, host, scene.groupFrameRects[5],
               [&](QPainter& painter) { DrawStatusBanner(painter, scene, banner); });

  std::thread monitor(ProgressMonitorThread, std::ref(state), std::ref(host), scene);

  status = Acquire(state, driver, calibration);
  const LinkFault fault =
      status != kDeviceOk ? TakeLinkFault(driver, state.deviceHandle) : LinkFault::kNone;
  CloseDevice(driver, state.deviceHandle);
  const bool failed = status != kDeviceOk;
  // Release: the monitor stops looking at the count and the store after this.
  state.acquisitionDone.store(true, std::memory_order_release);
  while (!state.monitorDone.load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(kMonitorPoll);
  }
  // monitorDone was its last step, so this returns at once.
  monitor.join();

  settings.sampleCount = state.acquiredCount.load(std::memory_order_acquire);
  if (failed) {
    // The samples stored before the link failed were stored whole: they stay
    // the recording, and the message tells how many of them there are.
    error = RecordingFailureMessage(status, settings.sampleCount, count, fault);
  }
  BuildZoomLadder(state.zoom, static_cast<uint64_t>(settings.sampleCount), columnCount);
  scene.sampleCount = static_cast<uint64_t>(settings.sampleCount);

  if (settings.sampleCount == 0) {
    DrawEmptyPlot(state, host, scene);
    return !failed;
  }
  DrawRecording(state, host, scene);
  settings.hasData = true;
  return !failed;
}

std::string TriggerWaitTip(const AcquisitionRunState& state) {
  // Acquire: the settings the run committed before it raised the flag; it writes them
  // again only in a later run, which cannot start while it is raised.
  if (!state.waitingForTrigger.load(std::memory_order_acquire)) {
    return {};
  }
  double lowest = 0.0;
  double highest = 0.0;
  const bool seen = state.waitingRange.Read(lowest, highest);
  return TriggerWaitText(state.settings.triggerMode, state.settings.triggerThreshold, seen, lowest,
                         highest);
}

}  // namespace ktv
