// The USB backend's stream through the real libftdi1 over our libusb with an
// emulated FT232R (the same chip model as the device tests):
// - the longest hold-up of the event thread the queued transfers ride out
//   without a lost byte, each transfer ended by the latency timer's short
//   packet as on a real FT232R (virtual time, 1 ms steps). Target: 200 ms;
//   measured 257 ms with 128 transfers (65 ms with the 32 there were);
// - the largest gap between deliveries into the ring at 150,000 bytes/s
//   (virtual time, 0.25 ms resolution);
// - the backend's CPU per second of streaming, paced in real time: the
//   whole process less the emulator's own pacing thread, with a reader that
//   drains the ring every 16 ms as the engine does. Target: at most 1 % of
//   one core.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeUsbBus.h"
#include "bench/CpuTime.h"
#include "device/DeviceLink.h"
#include "device/backends/libftdi/LibFtdiDriver.h"

namespace {

using ktv::Driver;
using ktv::FT_HANDLE;
using ktv::Ftd2xx;
using ktv::test::FakeUsbBus;

constexpr long long kMsNs = 1'000'000;

struct Streaming {
  explicit Streaming(const FakeUsbBus& bus) : clock(bus) {
    index = bus.Add("KTV-58", "1001");
    std::string error;
    driver = ktv::MakeLibFtdiDriver(error);
    if (driver == nullptr ||
        ktv::OpenDevice(Driver{*driver, clock}, "1001", handle) != ktv::kDeviceOk ||
        ktv::SendStartCommand(Driver{*driver, clock}, handle) != ktv::kDeviceOk) {
      handle = nullptr;
    }
  }
  ~Streaming() {
    if (handle != nullptr)
      driver->Close(handle);
  }
  ktv::test::FakeUsbClock clock;
  std::unique_ptr<Ftd2xx> driver;
  FT_HANDLE handle = nullptr;
  int index = 0;
};

FakeUsbBus& Bus() {
  static FakeUsbBus bus(KTV_FAKE_LIBUSB);
  return bus;
}

bool SurvivesStall(long long stallMs) {
  FakeUsbBus& bus = Bus();
  bus.Ctl("reset");
  Streaming stream(bus);
  if (stream.handle == nullptr)
    return false;
  bus.AdvanceMs(50);
  bus.Ctl("stall", 0, stallMs * kMsNs);
  bus.AdvanceMs(static_cast<uint64_t>(stallMs) + 50);
  return bus.Ctl("lost", stream.index) == 0;
}

void BM_LongestStallWithoutLoss(benchmark::State& state) {
  long long longest = 0;
  for (auto _ : state) {
    long long low = 0;  // survives
    long long high = 2000;
    while (high - low > 1) {
      const long long mid = (low + high) / 2;
      (SurvivesStall(mid) ? low : high) = mid;
    }
    longest = low;
  }
  state.counters["stall_ms"] = static_cast<double>(longest);
}
BENCHMARK(BM_LongestStallWithoutLoss)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LargestDeliveryGap(benchmark::State& state) {
  double largestMs = 0;
  for (auto _ : state) {
    FakeUsbBus& bus = Bus();
    bus.Ctl("reset");
    Streaming stream(bus);
    if (stream.handle == nullptr) {
      state.SkipWithError("cannot open the emulated instrument");
      return;
    }
    bus.AdvanceMs(20);  // past the start
    uint32_t last = 0;
    long long lastChange = 0;
    long long largest = 0;
    std::vector<uint8_t> sink(1 << 20);
    for (long long step = 1; step <= 8000; ++step) {  // two seconds in quarter milliseconds
      bus.Ctl("advance", 0, kMsNs / 4);
      uint32_t queued = 0;
      stream.driver->GetQueueStatus(stream.handle, &queued);
      if (queued != last) {
        largest = std::max(largest, step - lastChange);
        lastChange = step;
        uint32_t got = 0;
        stream.driver->Read(stream.handle, sink.data(), queued, &got);
        last = 0;
      }
    }
    largestMs = static_cast<double>(largest) / 4.0;
  }
  state.counters["gap_ms"] = largestMs;
}
BENCHMARK(BM_LargestDeliveryGap)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BackendCpuPerSecondOfStreaming(benchmark::State& state) {
  double share = 0;
  double bytesPerSecond = 0;
  for (auto _ : state) {
    FakeUsbBus& bus = Bus();
    bus.Ctl("reset");
    bus.Ctl("realtime", 0, 1);
    {
      Streaming stream(bus);
      if (stream.handle == nullptr) {
        state.SkipWithError("cannot open the emulated instrument");
        return;
      }
      const double cpuBefore = ktv::bench::ProcessCpuSeconds();
      const long long pacerBefore = bus.Ctl("pacer_cpu_ns");
      const auto start = std::chrono::steady_clock::now();
      std::vector<uint8_t> block(1 << 20);
      uint64_t total = 0;
      while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        uint32_t queued = 0;
        stream.driver->GetQueueStatus(stream.handle, &queued);
        uint32_t got = 0;
        stream.driver->Read(stream.handle, block.data(), queued, &got);
        total += got;
      }
      const double wall =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double pacer = static_cast<double>(bus.Ctl("pacer_cpu_ns") - pacerBefore) * 1e-9;
      share = (ktv::bench::ProcessCpuSeconds() - cpuBefore - pacer) / wall;
      bytesPerSecond = static_cast<double>(total) / wall;
      state.SetIterationTime(wall);
    }
    bus.Ctl("realtime", 0, 0);
  }
  state.counters["cpu_share"] = share;
  state.counters["bytes_per_s"] = bytesPerSecond;
}
BENCHMARK(BM_BackendCpuPerSecondOfStreaming)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
