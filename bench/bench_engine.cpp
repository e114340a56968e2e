// Engine throughput on an in-memory stream: decode, calibration, trigger and
// decimation, with the driver's sleeps free and its reads a plain copy.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "device/AcquisitionEngine.h"
#include "device/Clock.h"
#include "device/backends/scripted/ScriptedDriver.h"

namespace ktv {
namespace {

// 30 blocks of a ramp over the whole code range, flag toggling every 7 frames,
// so every calibration segment and both flag levels are met.
std::vector<uint8_t> RampStream() {
  std::vector<uint8_t> bytes;
  constexpr int32_t kFrames = 30000;
  for (int32_t n = 0; n < kFrames; ++n) {
    const int32_t code = (-8388608 + n * (16777215 / kFrames)) & ~1;
    const uint32_t raw = static_cast<uint32_t>(code | ((n / 7) & 1));
    bytes.push_back(static_cast<uint8_t>(raw));
    bytes.push_back(static_cast<uint8_t>(raw >> 8));
    bytes.push_back(static_cast<uint8_t>(raw >> 16));
  }
  return bytes;
}

const CalibrationBlock kBlock = MakeCalibrationBlock(
    {-10.5, -5.2, -1.4, 1.6, 5.1, 10.4}, {-8000000, -4000000, -1000000, 1000000, 4000000, 8000000});

struct Bench {
  Bench() {
    ScriptedDevice device;
    device.stream = RampStream();
    device.loopStream = true;
    ScriptedDriver::PutCalibration(device, kBlock);
    fake.AddDevice(std::move(device));
    fake.SetRecording(false);
  }
  FT_HANDLE Open() {
    FT_HANDLE handle = nullptr;
    fake.OpenEx("1001", FT_OPEN_BY_SERIAL_NUMBER, &handle);
    return handle;
  }
  VirtualClock clock;
  ScriptedDriver fake{clock};
  Driver driver{fake, clock};
  std::vector<double> store = std::vector<double>(kSampleCapacity);
  std::atomic<int32_t> acquired{0};
  std::atomic<int32_t> stop{0};
};

// Runs `acquire` (true when it took what it should) once per iteration and reports the
// frames it read from the stream per second.
template <typename Acquire>
void MeasureFrames(benchmark::State& state, Bench& bench, Acquire acquire) {
  uint64_t frames = 0;
  for (auto _ : state) {
    bench.acquired = 0;
    const uint64_t before = bench.fake.BytesRead(0);
    if (!acquire()) {
      state.SkipWithError("acquisition failed");
      break;
    }
    frames += (bench.fake.BytesRead(0) - before) / kFrameBytes;
    benchmark::DoNotOptimize(bench.store.data());
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// Frames taken per run: the priming frame, then the trigger frame and
// (count - 1) x divider more.
void BM_InternalClock(benchmark::State& state) {
  const int32_t divider = static_cast<int32_t>(state.range(0));
  const int32_t count = static_cast<int32_t>(state.range(1));
  const TriggerSettings trigger{kTriggerSlopeRising, 0.0, 0};
  Bench bench;
  const FT_HANDLE handle = bench.Open();
  MeasureFrames(state, bench, [&] {
    return AcquireInternalClock(bench.driver, handle, bench.store.data(), divider, count,
                                &bench.acquired, kBlock, trigger, &bench.stop) == kDeviceOk &&
           bench.acquired.load() == count;
  });
}
BENCHMARK(BM_InternalClock)->Args({1, 1000000})->Args({50000, 20})->Unit(benchmark::kMillisecond);

void BM_EdgeClock(benchmark::State& state) {
  Bench bench;
  const FT_HANDLE handle = bench.Open();
  MeasureFrames(state, bench, [&] {
    return AcquireEdgeClocked(bench.driver, handle, bench.store.data(), {0, 70000, 0},
                              &bench.acquired, kBlock, {}, &bench.stop) == kDeviceOk;
  });
}
BENCHMARK(BM_EdgeClock)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ktv

BENCHMARK_MAIN();
