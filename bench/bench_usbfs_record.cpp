// A 5-second recording at 50 kHz through the real libftdi1 and the real
// libusb, with the FT232R emulated at the usbfs level by umockdev and the
// instrument paced at 150,000 bytes/s of steady time into the chip's
// 256-byte FIFO. Reports the bytes the chip lost (target 0) and whether the
// recording completed. umockdev forwards each ioctl through a socket
// (60-170 us here), so this measures the backend under a slow host.

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include "UsbfsFt232r.h"
#include "device/AcquisitionEngine.h"
#include "device/DeviceLink.h"
#include "device/backends/libftdi/LibFtdiDriver.h"
#include "device/backends/simulated/SimulatedCalibration.h"

namespace {

void BM_UsbfsRecording5s(benchmark::State& state) {
  constexpr int32_t kSamples = 250'000;  // 5 s at 50 kHz
  double lost = 0;
  double completed = 0;
  for (auto _ : state) {
    ktv::test::UsbfsFt232r device("KTV-58", "1001", true);
    device.SetEeprom(ktv::SimulatedEeprom(ktv::DefaultSimulatedCalibration()));
    std::string error;
    const std::unique_ptr<ktv::Ftd2xx> driver = ktv::MakeLibFtdiDriver(error);
    if (driver == nullptr) {
      state.SkipWithError(error.c_str());
      return;
    }
    ktv::SteadyClock clock;
    const ktv::Driver link{*driver, clock};
    ktv::FT_HANDLE handle = nullptr;
    ktv::CalibrationBlock block;
    if (ktv::OpenCalibratedDevice(link, "1001", handle, block) != ktv::kDeviceOk) {
      state.SkipWithError("cannot open the emulated instrument");
      return;
    }
    std::vector<double> store(kSamples);
    std::atomic<int32_t> acquired{0};
    std::atomic<int32_t> stop{0};
    const ktv::DeviceStatus status = ktv::AcquireInternalClock(
        link, handle, store.data(), 1, kSamples, &acquired, block, ktv::TriggerSettings{}, &stop);
    ktv::CloseDevice(link, handle);
    lost = static_cast<double>(device.Chip().lostBytes);
    completed = status == ktv::kDeviceOk && acquired.load() == kSamples ? 1 : 0;
  }
  state.counters["lost_bytes"] = lost;
  state.counters["completed"] = completed;
}
BENCHMARK(BM_UsbfsRecording5s)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
