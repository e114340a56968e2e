// A live run as the window makes it: the simulated instrument at 50 kHz on the
// steady clock, the run and monitor threads drawing into the off-screen image,
// and a paint thread copying the image at 60 Hz under its lock. Reports the
// whole process's CPU time and the delay from a stored sample to its column
// being drawn.

#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "acquisition/AcquisitionRun.h"
#include "bench/CpuTime.h"
#include "device/backends/simulated/SimulatedDriver.h"
#include "device/backends/simulated/SimulationSetup.h"
#include "view/DialogLayout.h"
#include "view/render/PlotDrawing.h"

namespace ktv {
namespace {

using BenchClock = std::chrono::steady_clock;

// Passes every call on, noting when each Read returned and how many stream
// bytes had arrived by then: a sample is stored right after the read that
// brought its frame.
class TimedReads final : public Ftd2xx {
 public:
  explicit TimedReads(Ftd2xx& inner) : inner_(inner) { reads_.reserve(100000); }

  FT_STATUS ListDevices(void* a, void* b, uint32_t f) override {
    return inner_.ListDevices(a, b, f);
  }
  FT_STATUS OpenEx(const char* a, uint32_t f, FT_HANDLE* h) override {
    return inner_.OpenEx(a, f, h);
  }
  FT_STATUS ResetDevice(FT_HANDLE h) override { return inner_.ResetDevice(h); }
  FT_STATUS SetBaudRate(FT_HANDLE h, uint32_t b) override { return inner_.SetBaudRate(h, b); }
  FT_STATUS Purge(FT_HANDLE h, uint32_t m) override { return inner_.Purge(h, m); }
  FT_STATUS SetTimeouts(FT_HANDLE h, uint32_t r, uint32_t w) override {
    return inner_.SetTimeouts(h, r, w);
  }
  FT_STATUS SetUSBParameters(FT_HANDLE h, uint32_t i, uint32_t o) override {
    return inner_.SetUSBParameters(h, i, o);
  }
  FT_STATUS ReadEE(FT_HANDLE h, uint32_t w, uint16_t* v) override { return inner_.ReadEE(h, w, v); }
  FT_STATUS Write(FT_HANDLE h, const void* d, uint32_t s, uint32_t* w) override {
    return inner_.Write(h, d, s, w);
  }
  FT_STATUS Read(FT_HANDLE h, void* d, uint32_t s, uint32_t* r) override {
    const FT_STATUS status = inner_.Read(h, d, s, r);
    bytes_ += *r;
    reads_.push_back({BenchClock::now(), bytes_});
    return status;
  }
  FT_STATUS GetQueueStatus(FT_HANDLE h, uint32_t* q) override {
    return inner_.GetQueueStatus(h, q);
  }
  FT_STATUS Close(FT_HANDLE h) override { return inner_.Close(h); }

  struct ReadMark {
    BenchClock::time_point at;
    uint64_t bytes;
  };
  // Read on the run thread only; look after the run.
  const std::vector<ReadMark>& reads() const { return reads_; }

 private:
  Ftd2xx& inner_;
  uint64_t bytes_ = 0;
  std::vector<ReadMark> reads_;
};

// What the window does for the run, without widgets: the panel's values, a
// repaint request that the paint thread serves, the readouts as no-ops.
class BenchHost final : public AcquisitionRunHost {
 public:
  BenchHost(AcquisitionRunState& state, int32_t count) : state_(state), count_(count) {
    invalidations_.reserve(4096);
  }

  int32_t ClockDividerFromPanel() override { return 1; }
  int32_t ReadCountFromPanel() override { return count_; }
  uint8_t TriggerModeFromPanel() override { return 0; }
  double ReadThresholdFromPanel() override { return 0.0; }
  int32_t SelectedSerialIndex() override { return -1; }
  void RecordingWith(const RecordedInstrument&) override {}
  PlotScene Scene() override;
  void Invalidate(const Rect&) override {
    invalidations_.push_back(BenchClock::now());
    dirty_.store(true, std::memory_order_relaxed);
  }
  void RestoreWindowTitle() override {}
  void ClearStatistics() override {}
  void ClearCursorReadouts() override {}
  void ShowAcquisitionInfo() override {}
  void UpdateStatistics() override {}
  void UpdateCursorReadouts() override {}
  void SetControlsEnabled(bool) override {}
  void ShowMessage(const std::string& text) override { message_ = text; }
  void ReturnToIdle() override {
    const std::lock_guard<std::mutex> lock(mutex_);
    idle_ = true;
    changed_.notify_all();
  }

  void WaitForIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return idle_; });
  }

  AcquisitionRunState& state_;
  int32_t count_;
  // The run thread invalidates first, then only the monitor until monitorDone,
  // then the run thread again: never two at once.
  std::vector<BenchClock::time_point> invalidations_;
  std::atomic<bool> dirty_{false};
  std::string message_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool idle_ = false;
};

PlotScene BenchHost::Scene() {
  return MakeMainWindowScene(state_.geometry, state_.columns, state_.zoom, state_.cursor,
                             &*state_.recording, 0, SampleClock{1, 0});
}

void BM_LiveRun(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    SteadyClock clock;
    SimulatedDriver simulated(DefaultSimulationSetup(), clock);
    TimedReads timed(simulated);
    const Driver driver{timed, clock};
    AcquisitionRunState run;
    run.geometry = MainWindowPlotGeometry();
    {
      const Guarded<QImage>::Lock drawLock(run.offscreenImage);
      run.offscreenImage.With(drawLock) = MakeOffscreenImage(ClientRectPixels());
    }
    BenchHost host(run, count);

    // The paint handler: a copy of the image under the lock when asked, at 60 Hz.
    std::atomic<bool> painting{true};
    std::thread painter([&] {
      QImage screen;
      while (painting.load()) {
        if (host.dirty_.exchange(false)) {
          const Guarded<QImage>::Lock drawLock(run.offscreenImage);
          screen = run.offscreenImage.With(drawLock).copy();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
      }
    });

    const auto wallStart = BenchClock::now();
    const double cpuStart = bench::ProcessCpuSeconds();
    std::thread runThread;
    StartRun(run, driver, host, runThread);
    host.WaitForIdle();
    runThread.join();
    const double cpu = bench::ProcessCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(BenchClock::now() - wallStart).count();
    painting = false;
    painter.join();

    if (run.settings.sampleCount != count || !host.message_.empty()) {
      state.SkipWithError("the run did not store every sample");
      return;
    }

    // Column k is drawn by invalidation 2 + k (after the run's two banner
    // groups); its last sample i is frame i + 1, stored once byte 3 (i + 2)
    // had been read.
    const std::vector<TimedReads::ReadMark>& reads = timed.reads();
    std::vector<double> delaysMs;
    const int32_t liveColumns = run.geometry.width();
    for (int32_t k = 0; k < liveColumns; ++k) {
      // BuildLiveColumnMap is gone from the cache by now: the final build
      // overwrote the other arrays only, so columnLastSample still holds it.
      const uint64_t needBytes = 3 * (uint64_t(run.columns.columnLastSample[k]) + 2);
      const auto read =
          std::find_if(reads.begin(), reads.end(),
                       [&](const TimedReads::ReadMark& m) { return m.bytes >= needBytes; });
      const auto drawn = host.invalidations_[2 + static_cast<std::size_t>(k)];
      delaysMs.push_back(std::chrono::duration<double, std::milli>(drawn - read->at).count());
    }
    std::sort(delaysMs.begin(), delaysMs.end());
    double sum = 0;
    for (double d : delaysMs) {
      sum += d;
    }
    state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
    state.counters["stored"] = run.settings.sampleCount;
    state.counters["delay_mean_ms"] = sum / static_cast<double>(delaysMs.size());
    state.counters["delay_p99_ms"] = delaysMs[delaysMs.size() * 99 / 100];
    state.counters["delay_max_ms"] = delaysMs.back();
  }
}

// 10 s at 50 kHz, then the full store (20 s).
BENCHMARK(BM_LiveRun)
    ->Arg(500000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace ktv
