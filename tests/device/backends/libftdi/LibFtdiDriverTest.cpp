// The USB backend through the real Debian libftdi1, over our libusb with an
// emulated FT232R and KTV-58 behind it, on virtual time.

#include "device/backends/libftdi/LibFtdiDriver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "FakeUsbBus.h"
#include "ListingCases.h"
#include "TempFolder.h"
#include "device/AcquisitionEngine.h"
#include "device/CalibrationCurve.h"
#include "device/DeviceFailure.h"
#include "device/DeviceLink.h"
#include "device/SampleFrame.h"
#include "device/SampleStream.h"
#include "device/SerialSearch.h"
#include "device/backends/libftdi/LibFtdiStream.h"

namespace ktv {
namespace {

using test::FakeUsbBus;
using test::FakeUsbClock;

uint32_t CounterCode(uint64_t frame) {
  return static_cast<uint32_t>(frame & ((1u << 22) - 1));
}

class RealLibFtdi : public ::testing::Test {
 protected:
  void MakeDriver(const UsbSystemPaths& paths = {}) {
    std::string error;
    driver = MakeLibFtdiDriver(error, kLibFtdiName, paths);
    ASSERT_NE(driver, nullptr) << error;
  }
  FT_HANDLE Open(const char* serial) {
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(driver->OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    return handle;
  }
  // One KTV-58 (serial 1001), opened, configured and streaming.
  FT_HANDLE StartStream(int* index = nullptr) {
    const int ktv = bus.Add("KTV-58", "1001");
    if (index != nullptr)
      *index = ktv;
    MakeDriver();
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(OpenDevice(Driver{*driver, clock}, "1001", handle), kDeviceOk);
    EXPECT_EQ(SendStartCommand(Driver{*driver, clock}, handle), kDeviceOk);
    return handle;
  }
  // One KTV-58 (serial 1001), as a recording opens it.
  void OpenCalibrated(FT_HANDLE& handle, CalibrationBlock& block, int& index) {
    index = bus.Add("KTV-58", "1001");
    MakeDriver();
    ASSERT_EQ(OpenCalibratedDevice(Driver{*driver, clock}, "1001", handle, block), kDeviceOk);
  }
  struct Opened {
    FT_HANDLE handle = nullptr;
    CalibrationBlock block;
    int ktv = 0;
  };
  // On an empty bus, one KTV-58 (serial 1001) as a recording opens it; handle null if not.
  Opened OpenAfresh() {
    bus.Ctl("reset");
    Opened opened;
    OpenCalibrated(opened.handle, opened.block, opened.ktv);
    return opened;
  }
  // A recording of count samples at full rate on the open instrument; every sample kept
  // must be the counter's. Gives the status.
  DeviceStatus Record(FT_HANDLE handle, const CalibrationBlock& block, int32_t count,
                      int32_t& kept) {
    std::vector<double> store(static_cast<size_t>(count));
    std::atomic<int32_t> acquired{0};
    std::atomic<int32_t> stop{0};
    const DeviceStatus status = AcquireInternalClock(Driver{*driver, clock}, handle, store.data(),
                                                     1, count, &acquired, block, {}, &stop);
    kept = acquired.load();
    const CalibrationCurve curve = BuildCalibrationCurve(block);
    int32_t right = 0;
    while (right < kept &&
           store[right] == CodeToVolts(curve, static_cast<int32_t>(CounterCode(1 + right))))
      ++right;
    EXPECT_EQ(right, kept) << "the first sample that is not the counter's";
    return status;
  }
  // One KTV-58 (index 0) recording 200,000 samples at full rate after fault(index) set up
  // what ends it early; every sample kept must be the counter's. Gives the status.
  DeviceStatus RecordUntilAFault(int32_t& kept, const std::function<void(int)>& fault) {
    FT_HANDLE handle = nullptr;
    CalibrationBlock block;
    int ktv = 0;
    OpenCalibrated(handle, block, ktv);
    fault(ktv);
    const DeviceStatus status = Record(handle, block, 200'000, kept);
    EXPECT_EQ(CloseDevice(Driver{*driver, clock}, handle), FT_OK);
    return status;
  }
  // Virtual time ms from now, as the fake's knobs take it.
  std::string InMs(uint64_t ms) const { return std::to_string(bus.NowNs() + ms * 1'000'000); }
  uint32_t Queued(FT_HANDLE handle, FT_STATUS expect = FT_OK) {
    uint32_t queued = 0;
    EXPECT_EQ(driver->GetQueueStatus(handle, &queued), expect);
    return queued;
  }
  std::vector<uint8_t> ReadAll(FT_HANDLE handle) {
    std::vector<uint8_t> bytes(Queued(handle));
    uint32_t got = 0;
    EXPECT_EQ(driver->Read(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &got), FT_OK);
    bytes.resize(got);
    return bytes;
  }
  // The stream from its first byte is the counter pattern.
  static void ExpectCounter(const std::vector<uint8_t>& bytes, uint64_t firstByte = 0) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const uint64_t k = firstByte + i;
      const uint8_t want = static_cast<uint8_t>(CounterCode(k / 3) >> (8 * (k % 3)));
      ASSERT_EQ(bytes[i], want) << "stream byte " << k;
    }
  }

  FakeUsbBus bus{KTV_FAKE_LIBUSB};
  FakeUsbClock clock{bus};
  std::unique_ptr<Ftd2xx> driver;
};

TEST_F(RealLibFtdi, TheLibraryUnderTestIsDebiansLibftdiOverOurLibusb) {
  MakeDriver();
  void* ftdi = dlopen(kLibFtdiName, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(ftdi, nullptr);
  Dl_info info{};
  ASSERT_NE(dladdr(dlsym(ftdi, "ftdi_new"), &info), 0);
  EXPECT_STREQ(std::filesystem::path(info.dli_fname).filename().c_str(), "libftdi1.so.2");
  EXPECT_EQ(std::string(info.dli_fname).find("fake"), std::string::npos) << info.dli_fname;
  ASSERT_NE(dladdr(dlsym(ftdi, "libusb_open"), &info), 0);
  EXPECT_NE(std::string(info.dli_fname).find("fakeusb"), std::string::npos) << info.dli_fname;
  dlclose(ftdi);

  std::string error;
  EXPECT_EQ(MakeLibFtdiDriver(error, "/nonexistent/libftdi1.so.2"), nullptr);
  EXPECT_NE(error.find("libftdi1.so.2"), std::string::npos) << error;
  EXPECT_EQ(MakeLibFtdiDriver(error, "libc.so.6"), nullptr);
  EXPECT_NE(error.find("missing ftdi_new"), std::string::npos) << error;
  EXPECT_EQ(MakeLibFtdiDriver(error, KTV_OLD_LIBFTDI), nullptr);
  EXPECT_NE(error.find("libftdi1 1.5 or newer needed, this is 1.4"), std::string::npos) << error;
}

TEST_F(RealLibFtdi, ListsEveryFtdiProductIdAndNamesADeviceItMayNotOpen) {
  bus.Add("KTV-58", "1001");
  bus.Add("FT232R USB UART", "A50285BI");
  bus.Add("KTV-58", "1002", 0x6015);
  bus.Add("KTV-58", "1003", 0x7a50);  // a product ID of the maker's own
  bus.Add("KTV-58", "12345678901234567");
  const int denied = bus.Add("KTV-58", "9999");
  bus.Ctl("deny", denied, 1);
  const int address = static_cast<int>(bus.Ctl("address", denied));
  test::TempFolder folder;
  test::WriteSysfsDevice(folder.Path("sys"), "1-4", address, 0x6001, "KTV-58", "9999", "ftdi_sio");
  MakeDriver({folder.Path("sys"), "/dev/bus/usb"});

  uint32_t count = 0;
  ASSERT_EQ(driver->ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
  ASSERT_EQ(count, 5u);
  const uint32_t bySerial = FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER;
  const uint32_t byDescription = FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION;
  // What every backend answers is the contract's (DriverContractTest); here,
  // that other product IDs are listed and the one we may not open is not.
  const test::ListCase cases[] = {
      {1, byDescription, FT_OK, "FT232R USB UART"}, {2, bySerial, FT_OK, "1002"},
      {2, byDescription, FT_OK, "KTV-58"},          {3, bySerial, FT_OK, "1003"},
      {5, bySerial, FT_DEVICE_NOT_FOUND, nullptr},
  };
  test::ExpectListing(*driver, cases);

  const std::vector<UnopenableDevice> unopenable = driver->UnopenableDevices();
  ASSERT_EQ(unopenable.size(), 1u);
  EXPECT_EQ(unopenable[0].description, "KTV-58");
  EXPECT_EQ(unopenable[0].serial, "9999");
  const std::string& problem = unopenable[0].problem;
  EXPECT_NE(problem.find("KTV-58 9999 on USB 1-4"), std::string::npos) << problem;
  EXPECT_NE(problem.find("no permission"), std::string::npos) << problem;
  EXPECT_NE(problem.find("/dev/bus/usb/001/"), std::string::npos) << problem;
  EXPECT_NE(problem.find("udev rule"), std::string::npos) << problem;
  FT_HANDLE handle = nullptr;
  EXPECT_EQ(driver->OpenEx("9999", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_DEVICE_NOT_OPENED);
}

// The Search through the real library: a serial that cannot be read ends the listing, and the
// device it saw but may not open is still named; a bus that cannot be listed is a failure
// (not an empty bus) and leaves no device of the listing before it behind.
TEST_F(RealLibFtdi, AFailedListingSaysSoAndNamesOnlyWhatItSaw) {
  bus.Add("KTV-58", "1001");
  bus.Add("KTV-58", "0");
  const int denied = bus.Add("KTV-58", "9999");
  bus.Ctl("deny", denied, 1);
  test::TempFolder folder;
  test::WriteSysfsDevice(folder.Path("sys"), "1-4", static_cast<int>(bus.Ctl("address", denied)),
                         0x6001, "KTV-58", "9999", "ftdi_sio");
  MakeDriver({folder.Path("sys"), "/dev/bus/usb"});
  const Driver link{*driver, clock};
  std::vector<int32_t> serials;
  std::string message;
  EXPECT_FALSE(ListSerialNumbers(link, serials, message));
  EXPECT_EQ(serials, std::vector<int32_t>{1001});
  const std::string unreadable =
      "デバイスが見つかりません\nlisting the instruments: the serial number '0' of a KTV-58 "
      "cannot be read as a number\nKTV-58 9999 on USB 1-4 cannot be opened: no permission for ";
  EXPECT_EQ(message.substr(0, unreadable.size()), unreadable) << message;

  const struct {
    const char* knob;
    FT_STATUS status;
  } cases[] = {{"list_fails", FT_IO_ERROR}, {"init_fails", FT_INSUFFICIENT_RESOURCES}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.knob);
    uint32_t count = 0;
    ASSERT_EQ(driver->ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    ASSERT_EQ(driver->UnopenableDevices().size(), 1u);
    bus.Ctl(c.knob, 0, 1);
    EXPECT_EQ(driver->ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), c.status);
    char serial[kListSerialBytes];
    EXPECT_EQ(driver->ListDevices(nullptr, serial, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER),
              c.status)
        << "no answer from the listing before";
    EXPECT_TRUE(driver->UnopenableDevices().empty());
    EXPECT_FALSE(ListSerialNumbers(link, serials, message));
    EXPECT_EQ(message, ListingFailureMessage(c.status));
    bus.Ctl(c.knob, 0, 0);
  }
}

TEST_F(RealLibFtdi, OpensBySerialOrDescriptionAndTheConfigurationReachesTheChip) {
  const int uart = bus.Add("FT232R USB UART", "1001");
  const int ktv = bus.Add("KTV-58", "1001");
  MakeDriver();
  FT_HANDLE handle = nullptr;
  ASSERT_EQ(OpenDevice(Driver{*driver, clock}, nullptr, handle), kDeviceOk);
  EXPECT_EQ(bus.Ctl("claimed", ktv), 1) << "the KTV-58, not the first device with that serial";
  EXPECT_EQ(bus.Ctl("claimed", uart), 0);
  EXPECT_EQ(bus.Ctl("driver_bound", ktv), 0) << "ftdi_sio detached while we hold it";
  EXPECT_EQ(bus.Ctl("baud", ktv), 3'000'000);
  EXPECT_EQ(bus.Ctl("latency", ktv), 2);
  EXPECT_GE(bus.Ctl("resets", ktv), 2);  // libftdi's own at open, and ours
  EXPECT_EQ(bus.Ctl("input_purges", ktv), 1);
  EXPECT_EQ(bus.Ctl("output_purges", ktv), 1);
  EXPECT_EQ(bus.Ctl("in_flight"), LibFtdiStream::kTransfers) << "transfers queued from the start";

  CalibrationBlock block;
  ASSERT_EQ(ReadCalibration(Driver{*driver, clock}, handle, block), kDeviceOk);
  const SimulatedCalibration calibration = DefaultSimulatedCalibration();
  for (size_t k = 0; k < CalibrationBlock::kPoints; ++k) {
    EXPECT_EQ(PointVolts(block, k), calibration.pointVolts[k]) << k;
    EXPECT_EQ(PointCode(block, k), calibration.pointCodes[k]) << k;
  }
  bus.Ctl("eeprom_fails", ktv, 1);
  uint16_t word = 0;
  EXPECT_EQ(driver->ReadEE(handle, 20, &word), FT_EEPROM_READ_FAILED);
  bus.Ctl("eeprom_fails", ktv, 0);
  EXPECT_EQ(driver->ReadEE(handle, 20, &word), FT_OK) << "a failed read is not a lost device";

  FT_HANDLE second = nullptr;
  EXPECT_EQ(driver->OpenEx("KTV-58", FT_OPEN_BY_DESCRIPTION, &second), FT_DEVICE_NOT_OPENED)
      << "already open";
  EXPECT_EQ(driver->OpenEx("7", FT_OPEN_BY_SERIAL_NUMBER, &second), FT_DEVICE_NOT_FOUND);
  ASSERT_EQ(driver->OpenEx("1001", FT_OPEN_BY_SERIAL_NUMBER, &second), FT_OK);
  EXPECT_EQ(bus.Ctl("claimed", uart), 1) << "by serial: the first device with it";
  EXPECT_EQ(driver->Close(second), FT_OK);

  EXPECT_EQ(driver->Close(handle), FT_OK);
  EXPECT_EQ(bus.Ctl("claimed", ktv), 0);
  EXPECT_EQ(bus.Ctl("open", ktv), 0);
  EXPECT_EQ(bus.Ctl("driver_bound", ktv), 1) << "ftdi_sio given back";
  EXPECT_EQ(bus.Ctl("in_flight"), 0);
  EXPECT_EQ(driver->Close(handle), FT_INVALID_HANDLE);
}

// Opening without a serial opens the first KTV-58 in the listing's order: the tool names the
// instrument by that listing.
TEST_F(RealLibFtdi, ByDescriptionOpensTheFirstKtv58Listed) {
  bus.Add("FT232R USB UART", "1");
  const int first = bus.Add("KTV-58", "B");
  const int second = bus.Add("KTV-58", "C");
  MakeDriver();
  const Driver link{*driver, clock};
  EXPECT_EQ(FirstListedInstrumentSerial(link), "B");
  FT_HANDLE handle = nullptr;
  ASSERT_EQ(OpenDevice(link, nullptr, handle), kDeviceOk);
  EXPECT_EQ(bus.Ctl("claimed", first), 1);
  EXPECT_EQ(bus.Ctl("claimed", second), 0);
  EXPECT_EQ(CloseDevice(link, handle), kDeviceOk);

  // A KTV-58 first on the bus that may not be opened is not listed, so opening passes it over
  // too, whether sysfs names it or not; asked for by its serial, it is found but not opened.
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named);
    bus.Ctl("reset");
    const int denied = bus.Add("KTV-58", "A");
    bus.Ctl("deny", denied, 1);
    const int free = bus.Add("KTV-58", "B");
    test::TempFolder folder;
    if (named) {
      test::WriteSysfsDevice(folder.Path("sys"), "1-4",
                             static_cast<int>(bus.Ctl("address", denied)), 0x6001, "KTV-58", "A",
                             "ftdi_sio");
    }
    MakeDriver({folder.Path("sys"), "/dev/bus/usb"});
    EXPECT_EQ(FirstListedInstrumentSerial(Driver{*driver, clock}), "B");
    ASSERT_EQ(OpenDevice(Driver{*driver, clock}, nullptr, handle), kDeviceOk);
    EXPECT_EQ(bus.Ctl("claimed", free), 1);
    EXPECT_EQ(bus.Ctl("claimed", denied), 0);
    FT_HANDLE other = nullptr;
    EXPECT_EQ(driver->OpenEx("A", FT_OPEN_BY_SERIAL_NUMBER, &other),
              named ? FT_DEVICE_NOT_OPENED : FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(CloseDevice(Driver{*driver, clock}, handle), kDeviceOk);
  }
}

// Recordings through the engine: every stored sample is the counter's code
// of the frame it must be, through the device's own calibration.
TEST_F(RealLibFtdi, RecordingsCarryTheCounterSampleBySample) {
  struct Case {
    int32_t divider;
    int32_t count;
    uint64_t stallAfterMs;  // 0: none
    uint64_t stallMs;
  };
  const Case cases[] = {
      {1, 30'000, 0, 0},
      {7, 3'000, 0, 0},
      // The event thread held up for 100 ms mid-way, with every transfer
      // ending on the latency timer's short packet; much longer runs out the
      // engine's own refill budget (ten 16 ms polls).
      {1, 40'000, 300, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "divider " << c.divider << " stall " << c.stallMs);
    bus.Ctl("reset");
    FT_HANDLE handle = nullptr;
    CalibrationBlock block;
    int ktv = 0;
    ASSERT_NO_FATAL_FAILURE(OpenCalibrated(handle, block, ktv));
    const Driver link{*driver, clock};
    std::vector<double> store(static_cast<size_t>(c.count));
    std::atomic<int32_t> acquired{0};
    std::atomic<int32_t> stop{0};
    if (c.stallMs != 0) {
      bus.Ctl("stall", 0, static_cast<long long>(c.stallMs * 1'000'000),
              std::to_string(bus.NowNs() + c.stallAfterMs * 1'000'000).c_str());
    }
    const DeviceStatus status = AcquireInternalClock(link, handle, store.data(), c.divider, c.count,
                                                     &acquired, block, TriggerSettings{}, &stop);
    ASSERT_EQ(status, kDeviceOk);
    if (c.stallMs != 0) {
      // One transfer a latency period came back while the thread was held up.
      const long long periods = static_cast<long long>(c.stallMs) / LibFtdiStream::kLatencyMs;
      EXPECT_GE(bus.Ctl("most_held"), periods - 1) << "the stall held completed transfers back";
      EXPECT_LE(bus.Ctl("most_held"), periods + 1);
    }
    ASSERT_EQ(acquired.load(), c.count);
    const CalibrationCurve curve = BuildCalibrationCurve(block);
    for (int32_t i = 0; i < c.count; ++i) {
      // Frame 0 primes; the trigger frame 1 is sample 0.
      const uint64_t frame = 1 + static_cast<uint64_t>(i) * c.divider;
      ASSERT_EQ(store[i], CodeToVolts(curve, static_cast<int32_t>(CounterCode(frame))))
          << "sample " << i;
    }
    EXPECT_EQ(bus.Ctl("lost", ktv), 0);
    EXPECT_EQ(bus.Ctl("overruns", ktv), 0);
    EXPECT_EQ(CloseDevice(link, handle), FT_OK);
  }
}

// The chip's latency timer ends a transfer on a short packet every period,
// full packets or not, as the FT232R does.
TEST_F(RealLibFtdi, DataReachesTheRingEveryLatencyPeriodOnShortPackets) {
  int ktv = 0;
  const FT_HANDLE handle = StartStream(&ktv);
  const long long shortBefore = bus.Ctl("short_packets", ktv);
  uint32_t last = 0;
  uint64_t lastChangeMs = 0;
  uint64_t longestGapMs = 0;
  for (uint64_t ms = 1; ms <= 1000; ++ms) {
    bus.AdvanceMs(1);
    const uint32_t queued = Queued(handle);
    if (queued != last) {
      longestGapMs = std::max(longestGapMs, ms - lastChangeMs);
      lastChangeMs = ms;
      last = queued;
    }
  }
  EXPECT_LE(longestGapMs, static_cast<uint64_t>(LibFtdiStream::kLatencyMs));
  const long long periods = 1000 / LibFtdiStream::kLatencyMs;
  EXPECT_GE(bus.Ctl("short_packets", ktv) - shortBefore, periods - 1);
  EXPECT_LE(bus.Ctl("short_packets", ktv) - shortBefore, periods + 1);
  EXPECT_GE(last, kStreamBytesPerSecond - 1000) << "a second of stream, less what is in flight";
  ExpectCounter(ReadAll(handle));
}

TEST_F(RealLibFtdi, AStallLongerThanTheQueuedTransfersIsALossNeverAShift) {
  int ktv = 0;
  const FT_HANDLE handle = StartStream(&ktv);
  bus.AdvanceMs(100);
  bus.Ctl("stall", 0, 400'000'000);
  bus.AdvanceMs(600);
  EXPECT_GT(bus.Ctl("lost", ktv), 0);
  // What arrived before the loss is all there, in order; then the failure.
  const std::vector<uint8_t> before = ReadAll(handle);
  EXPECT_GE(before.size(), 15'000u);
  ExpectCounter(before);
  Queued(handle, kCommunicationFailure);
  uint8_t byte = 0;
  uint32_t got = 0;
  EXPECT_EQ(driver->Read(handle, &byte, 1, &got), kCommunicationFailure);
  EXPECT_EQ(got, 0u);
  // A purge clears the loss for the next recording, which starts at frame 0.
  ASSERT_EQ(StopAndPurge(Driver{*driver, clock}, handle), FT_OK);
  EXPECT_EQ(Queued(handle), 0u);
  ASSERT_EQ(SendStartCommand(Driver{*driver, clock}, handle), kDeviceOk);
  bus.AdvanceMs(50);
  ExpectCounter(ReadAll(handle));
}

TEST_F(RealLibFtdi, AnOverrunEndsTheRecordingAsACommunicationFailureKeepingTheSamplesBefore) {
  int32_t kept = 0;
  // Half a second in, the chip drops bytes as a full FIFO does.
  const DeviceStatus status = RecordUntilAFault(kept, [&](int ktv) {
    bus.Ctl("drop_from", ktv, static_cast<long long>(bus.NowNs() + 500'000'000));
    bus.Ctl("drop", ktv, 5);
  });
  EXPECT_EQ(status, kCommunicationFailure);
  EXPECT_EQ(std::string(DeviceStatusMessage(status)), "通信エラーが発生しました");
  EXPECT_GT(bus.Ctl("lost", 0), 0);
  // The half second before the drop, less what was still on its way.
  EXPECT_GE(kept, 23'000);
  EXPECT_LE(kept, 25'000);
}

// A recorder killed mid-run leaves the instrument streaming. The next open,
// whenever it comes, stops it before it purges, so the next recording starts
// at frame 0 with every frame whole; one that cannot be stopped is not used.
TEST_F(RealLibFtdi, AnInstrumentLeftStreamingIsStoppedBeforeTheNextRecording) {
  // The open comes at stream byte 5588, 5589 or 5590: one at each byte of a frame.
  for (const uint64_t openAtNs : {37'259'000u, 37'265'700u, 37'272'400u}) {
    SCOPED_TRACE(openAtNs);
    bus.Ctl("reset");
    int ktv = 0;
    const FT_HANDLE killed = StartStream(&ktv);
    const uint64_t startNs = bus.NowNs();
    bus.AdvanceMs(20);
    ReadAll(killed);
    driver.reset();  // the process ends without a stop command
    ASSERT_EQ(bus.Ctl("streaming", ktv), 1);
    bus.Ctl("advance", 0, static_cast<long long>(startNs + openAtNs - bus.NowNs()));
    MakeDriver();
    const Driver link{*driver, clock};
    FT_HANDLE handle = nullptr;
    bool streamed = false;
    ASSERT_EQ(OpenDevice(link, "1001", handle, &streamed), kDeviceOk);
    EXPECT_TRUE(streamed);
    EXPECT_EQ(bus.Ctl("streaming", ktv), 0);
    CalibrationBlock block;
    ASSERT_EQ(ReadCalibration(link, handle, block), kDeviceOk);
    int32_t kept = 0;
    EXPECT_EQ(Record(handle, block, 20'000, kept), kDeviceOk);
    EXPECT_EQ(kept, 20'000);
    EXPECT_EQ(CloseDevice(link, handle), FT_OK);
  }

  bus.Ctl("reset");
  const int wedged = bus.Add("KTV-58", "1001");
  MakeDriver();
  FT_HANDLE handle = nullptr;
  ASSERT_EQ(OpenDevice(Driver{*driver, clock}, "1001", handle), kDeviceOk);
  ASSERT_EQ(SendStartCommand(Driver{*driver, clock}, handle), kDeviceOk);
  ASSERT_EQ(CloseDevice(Driver{*driver, clock}, handle), FT_OK);
  bus.Ctl("deaf", wedged, 1);
  EXPECT_EQ(OpenDevice(Driver{*driver, clock}, "1001", handle), kCommunicationFailure);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(bus.Ctl("claimed", wedged), 0) << "nothing left open";
}

// The event thread held up just before the unplug leaves a few blocks in the
// host: the recording keeps every whole block, then ends as an unplug.
TEST_F(RealLibFtdi, AnUnplugMidRecordingKeepsWhatReachedTheHost) {
  int32_t kept = 0;
  const DeviceStatus status = RecordUntilAFault(kept, [&](int ktv) {
    const uint64_t stallFrom = bus.NowNs() + 300'000'000;
    bus.Ctl("stall", 0, 100'000'000, std::to_string(stallFrom).c_str());
    bus.Ctl("unplug_at", ktv, static_cast<long long>(stallFrom + 90'000'000));
  });
  EXPECT_EQ(status, FT_IO_ERROR);
  // Frame 0 primes; the engine takes whole blocks.
  const int64_t framesAfterPriming = bus.Ctl("delivered", 0) / kFrameBytes - 1;
  EXPECT_GT(kept, framesAfterPriming - static_cast<int64_t>(SampleStream::kFramesPerBlock));
  EXPECT_LE(kept, framesAfterPriming);
}

TEST_F(RealLibFtdi, ARingTheReaderLetsOverflowIsALossToo) {
  const FT_HANDLE handle = StartStream();
  // More than the ring holds, never read.
  const uint64_t ms = 1000 * (LibFtdiStream::kRingBytes + 100'000) / kStreamBytesPerSecond;
  bus.AdvanceMs(ms);
  const std::vector<uint8_t> kept = ReadAll(handle);
  EXPECT_GE(kept.size(), LibFtdiStream::kRingBytes - 1000);
  ExpectCounter(kept);
  Queued(handle, kCommunicationFailure);
  EXPECT_EQ(driver->TakeLinkFault(handle), LinkFault::kReaderBehind);
}

TEST_F(RealLibFtdi, UnplugDeliversWhatReachedTheHostThenFailsForGood) {
  int ktv = 0;
  const FT_HANDLE handle = StartStream(&ktv);
  bus.AdvanceMs(40);
  bus.Ctl("stall", 0, 100'000'000);  // completed transfers wait in the host
  bus.AdvanceMs(50);
  const long long delivered = bus.Ctl("delivered", ktv);
  bus.Ctl("unplug", ktv);
  bus.AdvanceMs(60);
  // The engine asks the queue first: it must count what arrived, not fail.
  EXPECT_EQ(Queued(handle), static_cast<uint32_t>(delivered));
  // A reader waiting for more than will ever come is woken, not left hanging.
  std::vector<uint8_t> bytes(static_cast<size_t>(delivered) + 100'000);
  uint32_t got = 0;
  ASSERT_EQ(driver->Read(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &got), FT_OK);
  EXPECT_EQ(got, static_cast<uint32_t>(delivered)) << "every byte that reached the host";
  bytes.resize(got);
  ExpectCounter(bytes);
  Queued(handle, FT_IO_ERROR);
  uint32_t written = 0;
  uint16_t word = 0;
  EXPECT_EQ(driver->Write(handle, &kStopCommand, 1, &written), FT_IO_ERROR);
  EXPECT_EQ(driver->ReadEE(handle, 18, &word), FT_IO_ERROR);
  EXPECT_EQ(driver->Purge(handle, FT_PURGE_RX), FT_IO_ERROR);
  EXPECT_EQ(driver->SetBaudRate(handle, 3'000'000), FT_IO_ERROR);
  EXPECT_EQ(driver->Read(handle, bytes.data(), 1, &got), FT_IO_ERROR);
  EXPECT_EQ(driver->Close(handle), FT_OK);
  uint32_t count = 9;
  EXPECT_EQ(driver->ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
  EXPECT_EQ(count, 0u);
}

// A transfer that ends other than complete, cancelled or with the device gone
// has lost bytes (or its own may be wrong): the recording ends there with the
// samples before it, and the next one on the same handle is whole, a stalled
// endpoint's halt cleared before it starts.
TEST_F(RealLibFtdi, ATransferThatFailsEndsTheRecordingAndTheNextOneIsWhole) {
  const struct {
    libusb_transfer_status status;
    const char* name;
  } cases[] = {{LIBUSB_TRANSFER_ERROR, "error"},
               {LIBUSB_TRANSFER_STALL, "stall"},
               {LIBUSB_TRANSFER_OVERFLOW, "overflow"},
               {LIBUSB_TRANSFER_TIMED_OUT, "time-out"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [handle, block, ktv] = OpenAfresh();
    ASSERT_NE(handle, nullptr);
    bus.Ctl("transfer_fault", ktv, c.status, InMs(500).c_str());
    int32_t kept = 0;
    EXPECT_EQ(Record(handle, block, 200'000, kept), kCommunicationFailure);
    // The half second before the fault, less what was still on its way.
    EXPECT_GE(kept, 23'000);
    EXPECT_LE(kept, 25'000);
    EXPECT_EQ(bus.Ctl("halted", ktv), 0);
    EXPECT_EQ(bus.Ctl("cleared_halts", ktv), c.status == LIBUSB_TRANSFER_STALL ? 1 : 0);
    EXPECT_EQ(Record(handle, block, 20'000, kept), kDeviceOk);
    EXPECT_EQ(kept, 20'000);
    EXPECT_EQ(CloseDevice(Driver{*driver, clock}, handle), FT_OK);
  }
}

// A halt that cannot be cleared fails the purge, so no recording starts on a
// stalled endpoint; once it can be, the stream is back.
TEST_F(RealLibFtdi, AHaltThatCannotBeClearedFailsThePurge) {
  int ktv = 0;
  const FT_HANDLE handle = StartStream(&ktv);
  bus.AdvanceMs(20);
  bus.Ctl("transfer_fault", ktv, LIBUSB_TRANSFER_STALL);
  bus.AdvanceMs(20);
  ReadAll(handle);
  Queued(handle, kCommunicationFailure);
  bus.Ctl("clear_halt_fails", ktv, 1);
  EXPECT_EQ(StopAndPurge(Driver{*driver, clock}, handle), kCommunicationFailure);
  EXPECT_EQ(bus.Ctl("halted", ktv), 1);
  bus.Ctl("clear_halt_fails", ktv, 0);
  ASSERT_EQ(StopAndPurge(Driver{*driver, clock}, handle), FT_OK);
  EXPECT_EQ(bus.Ctl("halted", ktv), 0);
  ASSERT_EQ(SendStartCommand(Driver{*driver, clock}, handle), kDeviceOk);
  bus.AdvanceMs(50);
  const std::vector<uint8_t> bytes = ReadAll(handle);
  EXPECT_GT(bytes.size(), 6000u);
  ExpectCounter(bytes);
}

// Each line-status bit that says a byte was dropped or received wrongly ends
// the recording before the frames it would shift.
TEST_F(RealLibFtdi, EachLineStatusErrorBitEndsTheRecordingKeepingTheSamplesBefore) {
  const struct {
    uint8_t bit;
    const char* name;
  } cases[] = {{0x02, "overrun"}, {0x08, "framing error"}, {0x10, "break"}, {0x80, "FIFO error"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bus.Ctl("reset");
    int32_t kept = 0;
    const DeviceStatus status = RecordUntilAFault(
        kept, [&](int ktv) { bus.Ctl("line_error", ktv, c.bit, InMs(500).c_str()); });
    EXPECT_EQ(status, kCommunicationFailure);
    EXPECT_GE(kept, 23'000);
    EXPECT_LE(kept, 25'000);
  }
}

// The message says what the backend saw: a chip that stopped answering is a
// communication failure, never an unplug, and each loss is named.
TEST_F(RealLibFtdi, EachLinkFailureIsToldAsItHappened) {
  const std::string communication = "通信エラーが発生しました\nrecording: ";
  const std::string other = "その他のエラーが発生しました\nrecording: ";
  const std::string lost = communication + "bytes were lost: ";
  const struct {
    const char* name;
    const char* knob;
    long long value;
    uint64_t afterMs;  // from the open; 0: before the start command
    DeviceStatus status;
    std::string message;  // without the samples kept
  } cases[] = {
      {"chip silent", "mute", 1, 500, kCommunicationFailure,
       communication + "the instrument stopped answering on USB"},
      {"chip silent before the start", "mute", 1, 0, kCommunicationFailure,
       communication + "the instrument stopped answering on USB"},
      {"unplugged", "unplug_at", 0, 500, FT_IO_ERROR, other + "the instrument was unplugged"},
      {"overrun", "line_error", 0x02, 500, kCommunicationFailure,
       lost + "the interface chip's buffer overran (USB fell behind the stream)"},
      {"framing error", "line_error", 0x08, 500, kCommunicationFailure,
       lost + "the interface chip received bytes wrongly (framing error, break or receive-FIFO "
              "error)"},
      {"transfer error", "transfer_fault", LIBUSB_TRANSFER_ERROR, 500, kCommunicationFailure,
       lost + "a USB transfer failed"},
      {"transfer time-out", "transfer_fault", LIBUSB_TRANSFER_TIMED_OUT, 500, kCommunicationFailure,
       communication + "the instrument stopped answering on USB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [handle, block, ktv] = OpenAfresh();
    ASSERT_NE(handle, nullptr);
    const std::string at = InMs(c.afterMs);
    if (std::string(c.knob) == "unplug_at")
      bus.Ctl(c.knob, ktv, std::stoll(at));
    else
      bus.Ctl(c.knob, ktv, c.value, at.c_str());
    int32_t kept = 0;
    const DeviceStatus status = Record(handle, block, 200'000, kept);
    EXPECT_EQ(status, c.status);
    const LinkFault fault = TakeLinkFault(Driver{*driver, clock}, handle);
    EXPECT_EQ(RecordingFailureMessage(status, kept, 200'000, fault),
              c.message + "; " +
                  (kept == 0 ? "no samples were kept"
                             : std::to_string(kept) + " of 200000 samples were kept"));
    if (c.afterMs == 0)
      EXPECT_EQ(kept, 0);
    else
      EXPECT_GE(kept, 23'000);
    EXPECT_EQ(CloseDevice(Driver{*driver, clock}, handle), FT_OK);
  }

  // Nor is a chip that falls silent while it is opened an unplug.
  bus.Ctl("reset");
  const int silent = bus.Add("KTV-58", "1001");
  MakeDriver();
  bus.Ctl("mute", silent, 1, InMs(5).c_str());
  FT_HANDLE handle = nullptr;
  CalibrationBlock block;
  std::string message;
  EXPECT_EQ(OpenInstrument(Driver{*driver, clock}, "1001", handle, block, message),
            kCommunicationFailure);
  EXPECT_EQ(message,
            "通信エラーが発生しました\nopening the instrument: it did not stop streaming when told "
            "to, or stopped answering");
  EXPECT_EQ(bus.Ctl("claimed", silent), 0);
}

// A transfer may end, and the stream decide not to take it again, before the
// call that submitted it returns; it must be free for the next purge all the same.
TEST_F(RealLibFtdi, ATransferThatEndsWhileBeingSubmittedIsQueuedAgainLater) {
  int ktv = 0;
  const FT_HANDLE handle = StartStream(&ktv);
  bus.AdvanceMs(20);
  bus.Ctl("submit_settles", 0, 1);
  bus.Ctl("fail_transfers", ktv, 1);
  ASSERT_EQ(driver->Purge(handle, FT_PURGE_RX), FT_OK);
  Queued(handle, kCommunicationFailure);
  bus.Ctl("submit_settles", 0, 0);
  ASSERT_EQ(driver->Purge(handle, FT_PURGE_RX), FT_OK);
  EXPECT_EQ(bus.Ctl("in_flight"), LibFtdiStream::kTransfers);
}

// On a slow machine every transfer the open queued may have ended, in a loss,
// before the last is queued (an instrument left streaming, met at libftdi's
// default rate): the stream started all the same, and the open's purge mends it.
TEST_F(RealLibFtdi, AnOpenWhoseTransfersAllEndedBeforeItReturnsStillOpens) {
  const int ktv = bus.Add("KTV-58", "1001");
  MakeDriver();
  bus.Ctl("submit_settles", 0, 1);
  bus.Ctl("fail_transfers", ktv, 1);
  FT_HANDLE handle = nullptr;
  CalibrationBlock block;
  ASSERT_EQ(OpenCalibratedDevice(Driver{*driver, clock}, "1001", handle, block), kDeviceOk);
  bus.Ctl("submit_settles", 0, 0);
  EXPECT_EQ(bus.Ctl("in_flight"), LibFtdiStream::kTransfers);
  int32_t kept = 0;
  EXPECT_EQ(Record(handle, block, 20'000, kept), kDeviceOk);
  EXPECT_EQ(kept, 20'000);
  EXPECT_EQ(CloseDevice(Driver{*driver, clock}, handle), FT_OK);
}

// libusb should hand back every cancelled transfer; if it does not, a purge and
// a close still end, and what it holds is never freed under it. The device is
// lost to us though still on the bus: not unplugged, and a read does not wait
// for what can never come.
TEST_F(RealLibFtdi, TransfersNeverHandedBackEndThePurgeAndTheDeviceNotTheProgram) {
  const FT_HANDLE handle = StartStream();
  ASSERT_EQ(driver->SetTimeouts(handle, 5'000, 500), FT_OK);
  bus.AdvanceMs(20);
  bus.Ctl("cancels_lost", 0, 1);
  EXPECT_EQ(driver->Purge(handle, FT_PURGE_RX), kCommunicationFailure);
  EXPECT_EQ(driver->TakeLinkFault(handle), LinkFault::kNotAnswering);
  uint8_t byte = 0;
  uint32_t got = 7;
  EXPECT_EQ(driver->Read(handle, &byte, 1, &got), kCommunicationFailure) << "ended, not waiting";
  EXPECT_EQ(got, 0u);
  Queued(handle, kCommunicationFailure);
  uint32_t written = 0;
  EXPECT_EQ(driver->Write(handle, &kStopCommand, 1, &written), kCommunicationFailure)
      << "lost for good";
  EXPECT_EQ(driver->Close(handle), FT_OK);
  EXPECT_EQ(bus.Ctl("freed_in_flight"), 0);
}

// The chip is told to empty only the sides the mask names, each by its own request.
TEST_F(RealLibFtdi, APurgeEmptiesOnTheChipTheSidesItNames) {
  int ktv = 0;
  const FT_HANDLE handle = StartStream(&ktv);
  struct Case {
    uint32_t mask;
    int input;   // chip -> host
    int output;  // host -> chip
  };
  const Case cases[] = {
      {FT_PURGE_RX, 1, 0}, {FT_PURGE_TX, 0, 1}, {FT_PURGE_RX | FT_PURGE_TX, 1, 1}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    const long long inputs = bus.Ctl("input_purges", ktv);
    const long long outputs = bus.Ctl("output_purges", ktv);
    ASSERT_EQ(driver->Purge(handle, c.mask), FT_OK);
    EXPECT_EQ(bus.Ctl("input_purges", ktv) - inputs, c.input);
    EXPECT_EQ(bus.Ctl("output_purges", ktv) - outputs, c.output);
  }
}

TEST_F(RealLibFtdi, APurgeLeavesNoStaleByteForTheNextStream) {
  const FT_HANDLE handle = StartStream();
  bus.AdvanceMs(30);
  uint32_t written = 0;
  // Stop and purge at once: bytes still on their way must not survive it.
  ASSERT_EQ(driver->Write(handle, &kStopCommand, 1, &written), FT_OK);
  ASSERT_EQ(driver->Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
  EXPECT_EQ(Queued(handle), 0u);
  bus.AdvanceMs(10);
  EXPECT_EQ(Queued(handle), 0u);
  ASSERT_EQ(driver->Write(handle, &kStartCommand, 1, &written), FT_OK);
  bus.AdvanceMs(30);
  const std::vector<uint8_t> bytes = ReadAll(handle);
  EXPECT_GT(bytes.size(), 3000u);
  ExpectCounter(bytes);
}

}  // namespace
}  // namespace ktv
