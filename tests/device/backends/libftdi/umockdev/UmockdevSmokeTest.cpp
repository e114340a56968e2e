// The USB backend through the real libftdi1 and the real libusb, with an
// FT232R emulated at the usbfs level by umockdev. A smoke test: umockdev
// forwards every ioctl through a socket, so timing here is slow and depends
// on the load; pacing and loss are tested on the fake libusb instead.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "UsbfsFt232r.h"
#include "device/AcquisitionEngine.h"
#include "device/CalibrationCurve.h"
#include "device/DeviceLink.h"
#include "device/backends/libftdi/LibFtdiDriver.h"
#include "device/backends/simulated/SimulatedCalibration.h"

namespace ktv {
namespace {

using test::UsbfsFt232r;

// Gives byte k of the raw stream expected from the chip: sample k / 3 of a counter that starts at
// 0 and wraps at 22 bits, sent as three bytes, lowest first. Byte 769 is the middle byte of sample
// 256, so it is 1, while bytes 768 and 770 are 0.
uint8_t CounterByte(uint64_t k) {
  return static_cast<uint8_t>(((k / 3) & ((1u << 22) - 1)) >> (8 * (k % 3)));
}

// Each test gets its own emulated device, with its EEPROM filled before the driver is made,
// because opening reads the calibration from there. The device is unpaced, so no test here can
// rest on real-time sample rates.
class Usbfs : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_unique<UsbfsFt232r>("KTV-58", "1001", false);
    device->SetEeprom(SimulatedEeprom(DefaultSimulatedCalibration()));
    std::string error;
    driver = MakeLibFtdiDriver(error);
    ASSERT_NE(driver, nullptr) << error;
  }
  // The driver goes before the device it talks to. The members' reverse order of destruction keeps
  // the same order.
  void TearDown() override { driver.reset(); }

  SteadyClock clock;
  std::unique_ptr<UsbfsFt232r> device;
  std::unique_ptr<Ftd2xx> driver;
};

TEST_F(Usbfs, ListsOpensConfiguresAndGivesTheChipBack) {
  const Driver link{*driver, clock};
  std::vector<SerialText> serials(4);
  int32_t count = 0;
  ASSERT_EQ(ListInstruments(link, serials, count), kDeviceOk);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(serials[0].data(), "1001");

  FT_HANDLE handle = nullptr;
  CalibrationBlock block;
  ASSERT_EQ(OpenCalibratedDevice(link, "1001", handle, block), kDeviceOk);
  EXPECT_FALSE(device->DriverBound()) << "ftdi_sio detached";
  EXPECT_TRUE(device->Claimed());
  // Chip() gives a copy, so these values are the ones right after opening, and the close further
  // down doesn't change them.
  const fakeusb::EmulatedFt232r chip = device->Chip();
  EXPECT_EQ(chip.baud, 3'000'000u);
  EXPECT_EQ(chip.latencyMs, 2);
  EXPECT_GE(chip.resets, 1);
  EXPECT_EQ(chip.inputPurges, 1);
  const SimulatedCalibration calibration = DefaultSimulatedCalibration();
  for (size_t k = 0; k < CalibrationBlock::kPoints; ++k) {
    EXPECT_EQ(PointVolts(block, k), calibration.pointVolts[k]) << k;
    EXPECT_EQ(PointCode(block, k), calibration.pointCodes[k]) << k;
  }
  ASSERT_EQ(CloseDevice(link, handle), FT_OK);
  EXPECT_TRUE(device->DriverBound()) << "ftdi_sio given back";
  EXPECT_FALSE(device->Claimed());
  // Repeats in a row are logged once, so the test asks only whether a request occurred, not how
  // often.
  const std::vector<std::string> seen = device->Ioctls();
  for (const char* name : {"GET_CAPABILITIES", "GETDRIVER", "IOCTL", "CLAIMINTERFACE", "SUBMITURB",
                           "REAPURBNDELAY", "DISCARDURB", "RELEASEINTERFACE"}) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name;
  }
}

TEST_F(Usbfs, AShortRecordingCarriesTheCounterSampleBySample) {
  const Driver link{*driver, clock};
  FT_HANDLE handle = nullptr;
  CalibrationBlock block;
  ASSERT_EQ(OpenCalibratedDevice(link, "1001", handle, block), kDeviceOk);
  constexpr int32_t kCount = 20'000;
  std::vector<double> store(kCount);
  std::atomic<int32_t> acquired{0};
  std::atomic<int32_t> stop{0};
  ASSERT_EQ(AcquireInternalClock(link, handle, store.data(), 1, kCount, &acquired, block,
                                 TriggerSettings{}, &stop),
            kDeviceOk);
  ASSERT_EQ(acquired.load(), kCount);
  const CalibrationCurve curve = BuildCalibrationCurve(block);
  for (int32_t i = 0; i < kCount; ++i) {
    // The recording starts at counter value 1, one sample after the raw stream's 0: store[0] must
    // hold the volts of code 1 and store[19999] those of code 20000.
    const int32_t code = static_cast<int32_t>((1 + i) & ((1 << 22) - 1));
    ASSERT_EQ(store[i], CodeToVolts(curve, code)) << "sample " << i;
  }
  const fakeusb::EmulatedFt232r chip = device->Chip();
  EXPECT_EQ(chip.lastWritten, kStopCommand) << "stopped";
  EXPECT_EQ(chip.lostBytes, 0u);
  EXPECT_EQ(CloseDevice(link, handle), FT_OK);
}

TEST_F(Usbfs, UnplugDeliversWhatArrivedThenFailsWithoutAHang) {
  const Driver link{*driver, clock};
  FT_HANDLE handle = nullptr;
  ASSERT_EQ(OpenDevice(link, "1001", handle), kDeviceOk);
  ASSERT_EQ(SendStartCommand(link, handle), kDeviceOk);
  std::vector<uint8_t> stream;
  std::vector<uint8_t> chunk(4096);
  // The loop should end when GetQueueStatus fails. The deadline turns an endless FT_OK into a
  // failed check of status below.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool unplugged = false;
  FT_STATUS status = FT_OK;
  while (std::chrono::steady_clock::now() < deadline) {
    uint32_t queued = 0;
    status = driver->GetQueueStatus(handle, &queued);
    if (status != FT_OK)
      break;
    uint32_t got = 0;
    if (queued > 0)
      driver->Read(handle, chunk.data(), std::min<uint32_t>(queued, 4096), &got);
    stream.insert(stream.end(), chunk.begin(), chunk.begin() + got);
    // Waiting for 30,000 bytes, or 10,000 samples, makes sure that data was flowing. The loop then
    // goes on reading, because bytes that had already arrived must still come out before the
    // error.
    if (!unplugged && stream.size() >= 30'000) {
      device->Unplug();
      unplugged = true;
    }
    if (got == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(status, FT_IO_ERROR);
  ASSERT_TRUE(unplugged);
  EXPECT_EQ(stream.size(), device->Chip().deliveredBytes) << "every byte that reached the host";
  for (size_t k = 0; k < stream.size(); ++k)
    ASSERT_EQ(stream[k], CounterByte(k)) << "stream byte " << k;
  uint32_t written = 0;
  // A vanished device refuses writes, but its handle must still close normally.
  EXPECT_EQ(driver->Write(handle, &kStopCommand, 1, &written), FT_IO_ERROR);
  EXPECT_EQ(driver->Close(handle), FT_OK);
  // Starts at a value that cannot be right, so the 0 checked below must have been written by
  // ListDevices.
  uint32_t count = 9;
  EXPECT_EQ(driver->ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
  EXPECT_EQ(count, 0u) << "udev heard the removal";
}

}  // namespace
}  // namespace ktv
