/*
 * Drives the Ftd2xx driver from MakeLibFtdiDriver against a fake libftdi1 and checks both the
 * statuses it returns and what reached the fake chip. The fixture loads the fake by the same path
 * as the driver, so its control function and the driver act on one shared bus. A test usually adds
 * devices through Ctl, creates the driver, opens a handle and then compares the driver's answers
 * with the fake's counters. The streaming tests send the start byte and check order, queue counts,
 * overflow and unplugging on the counter pattern that comes back.
 */
#include "device/LibFtdiDriver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libftdi1/ftdi.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace ktv {
namespace {

using Control = long long (*)(const char*, int, long long, const char*);

constexpr uint8_t kStart = 0x53;

// The fake libftdi1 loaded by path, reset to an empty bus for every test.
class LibFtdi : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loading a path that is already loaded gives the same library instance, which is what lets
    // control_ steer the bus the driver sees. RTLD_LOCAL keeps the fake's ftdi_ symbols from
    // resolving references elsewhere in the process.
    library_ = dlopen(KTV_FAKE_FTDI, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    control_ = reinterpret_cast<Control>(dlsym(library_, "fake_ftdi_control"));
    ASSERT_NE(control_, nullptr);
    // The bus lives as long as the library stays loaded, so devices from an earlier test could
    // otherwise remain.
    Ctl("reset");
  }
  void TearDown() override {
    // The driver goes first, while this fixture's handle still keeps the library loaded. TearDown
    // also runs after a failed SetUp, hence the null check.
    driver.reset();
    if (library_ != nullptr)
      dlclose(library_);
  }
  long long Ctl(const char* op, int device = 0, long long value = 0, const char* text = "") {
    return control_(op, device, value, text);
  }
  void MakeDriver() {
    std::string error;
    driver = MakeLibFtdiDriver(error, KTV_FAKE_FTDI);
    // A fatal assertion leaves only this helper, not the test that called it.
    ASSERT_NE(driver, nullptr) << error;
  }
  FT_HANDLE Open(const char* serial) {
    FT_HANDLE handle = nullptr;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_EQ(driver->OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    return handle;
  }
  // One KTV-58 (serial 1001) that sends frames of the counter pattern
  // after the start byte, opened and started.
  void StartStream(long long frames, FT_HANDLE& handle) {
    // The handle is an out parameter so that this function can return void and use ASSERT; callers
    // wrap it in ASSERT_NO_FATAL_FAILURE to stop when it fails.
    Ctl("add", 0, 0, "KTV-58|1001");
    Ctl("frames", 0, frames);
    MakeDriver();
    handle = Open("1001");
    uint32_t written = 0;
    ASSERT_EQ(driver->Write(handle, &kStart, 1, &written), FT_OK);
  }
  // Waits (bounded, so a fault fails instead of hanging) until the queue
  // status is want or fails.
  FT_STATUS WaitForQueue(FT_HANDLE handle, uint32_t want) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    uint32_t queued = 0;
    FT_STATUS status = FT_OK;
    while (std::chrono::steady_clock::now() < limit) {
      status = driver->GetQueueStatus(handle, &queued);
      if (status != FT_OK || queued >= want)
        return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Running out of time returns the last status, normally FT_OK, so a caller that needs the
    // bytes must check the count itself.
    return status;
  }

  std::unique_ptr<Ftd2xx> driver;

 private:
  void* library_ = nullptr;
  Control control_ = nullptr;
};

TEST_F(LibFtdi, LoadingReportsAMissingLibraryOrSymbolAsAValue) {
  std::string error;
  EXPECT_TRUE(DriverLibraryAvailable(error, KTV_FAKE_FTDI)) << error;
  EXPECT_FALSE(DriverLibraryAvailable(error, "/nonexistent/libftdi1.so.2"));
  EXPECT_NE(error.find("libftdi1.so.2"), std::string::npos) << error;
  // Cleared so that the text found below can only come from the next call.
  error.clear();
  // libc loads without trouble but has no ftdi_new, so this reaches the symbol lookup rather than
  // the load failure.
  EXPECT_EQ(MakeLibFtdiDriver(error, "libc.so.6"), nullptr);
  EXPECT_NE(error.find("missing ftdi_new"), std::string::npos) << error;
}

TEST_F(LibFtdi, ListsReadableDevicesWithTheDefaultIdsAndNeverOverrunsBuffers) {
  Ctl("add", 0, 0, "KTV-58|1001");
  Ctl("add", 0, 0, "FT232R USB UART|A50285BI");
  // The inner call adds the device and returns its index, which the outer call then marks
  // unreadable.
  Ctl("unreadable", Ctl("add", 0, 0, "KTV-58|9999"));
  Ctl("add", 0, 0x1234, "KTV-58|4444");  // not an FTDI default product
  Ctl("add", 0, 0x6014, "KTV-58|12345678901234567");
  Ctl("add", 0, 0x6015, "KTV-58|1002");
  MakeDriver();
  uint32_t count = 0;
  ASSERT_EQ(driver->ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
  // Six were added; the unreadable one and product 0x1234 drop out. The remaining indices close
  // up, so 1002, added last, is index 3 and index 4 is past the end.
  ASSERT_EQ(count, 4u);
  const uint32_t bySerial = FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER;
  const uint32_t byDescription = FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION;
  struct Expect {
    uintptr_t index;
    uint32_t flags;
    FT_STATUS status;
    // Null means that the buffer's content is not checked for that case.
    const char* text;
  };
  const Expect cases[] = {
      {0, byDescription, FT_OK, "KTV-58"},
      {0, bySerial, FT_OK, "1001"},
      {1, byDescription, FT_OK, "FT232R USB UART"},
      {1, bySerial, FT_OK, "A50285BI"},
      {2, bySerial, FT_OTHER_ERROR, ""},  // 17 characters do not fit 16 bytes
      {3, bySerial, FT_OK, "1002"},
      {4, bySerial, FT_DEVICE_NOT_FOUND, nullptr},
  };
  for (const Expect& c : cases) {
    char buffer[80];
    // The call carries no buffer size, so the driver must keep to its fixed capacities; a '#'
    // changed beyond the capacity reveals an overrun.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(driver->ListDevices(reinterpret_cast<void*>(c.index), buffer, c.flags), c.status)
        << c.index;
    if (c.text != nullptr) {
      EXPECT_STREQ(buffer, c.text) << c.index;
    }
    const size_t capacity = c.flags == bySerial ? kListSerialBytes : kListDescriptionBytes;
    for (size_t i = capacity; i < sizeof buffer; ++i)
      ASSERT_EQ(buffer[i], '#') << c.index;
  }
  EXPECT_EQ(driver->ListDevices(&count, nullptr, 0), FT_INVALID_PARAMETER);
}

TEST_F(LibFtdi, OpensBySerialOrDescriptionAndConfigurationReachesTheChip) {
  // Both devices share serial 1001, so only the description can select the second one.
  Ctl("add", 0, 0, "FT232R USB UART|1001");
  const int ktv = static_cast<int>(Ctl("add", 0, 0, "KTV-58|1001"));
  Ctl("eeprom", ktv, (20 << 16) | 0xbeef);
  MakeDriver();
  FT_HANDLE handle = nullptr;
  ASSERT_EQ(driver->OpenEx("KTV-58", FT_OPEN_BY_DESCRIPTION, &handle), FT_OK);
  EXPECT_EQ(Ctl("open", ktv), 1) << "the KTV-58, not the first device with that serial";
  EXPECT_EQ(Ctl("open", 0), 0);
  EXPECT_EQ(Ctl("detach_mode", ktv), AUTO_DETACH_REATACH_SIO_MODULE);
  // Read before any configuration call, so the latency must have been set by OpenEx itself.
  EXPECT_GE(Ctl("latency", ktv), 2);
  EXPECT_LE(Ctl("latency", ktv), 4);

  EXPECT_EQ(driver->ResetDevice(handle), FT_OK);
  EXPECT_EQ(driver->SetBaudRate(handle, 3000000), FT_OK);
  EXPECT_EQ(driver->Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
  EXPECT_EQ(driver->SetTimeouts(handle, 500, 400), FT_OK);
  EXPECT_EQ(driver->SetUSBParameters(handle, 4096, 0), FT_OK);
  EXPECT_EQ(Ctl("resets", ktv), 1);
  EXPECT_EQ(Ctl("baud", ktv), 3000000);
  // The fake reports version 1.5 by default, for which one tcioflush covers both directions and
  // the older purge call stays unused.
  EXPECT_EQ(Ctl("tcioflush", ktv), 1);
  EXPECT_EQ(Ctl("purge_buffers", ktv), 0);
  EXPECT_EQ(Ctl("read_timeout", ktv), 500);
  EXPECT_EQ(Ctl("write_timeout", ktv), 400);
  EXPECT_EQ(Ctl("chunksize", ktv), 4096);
  uint16_t word = 0;
  EXPECT_EQ(driver->ReadEE(handle, 20, &word), FT_OK);
  EXPECT_EQ(word, 0xbeef);
  // The device is still plugged in, so the failure must appear as an EEPROM error, not as the
  // FT_IO_ERROR of a lost device.
  Ctl("eeprom_fails", ktv, 1);
  EXPECT_EQ(driver->ReadEE(handle, 20, &word), FT_EEPROM_READ_FAILED);
  uint32_t written = 0;
  EXPECT_EQ(driver->Write(handle, &kStart, 1, &written), FT_OK);
  EXPECT_EQ(written, 1u);
  EXPECT_EQ(Ctl("last_written", ktv), 0x53);

  FT_HANDLE second = nullptr;
  EXPECT_EQ(driver->OpenEx("1001", FT_OPEN_BY_SERIAL_NUMBER, &second), FT_OK);
  EXPECT_EQ(Ctl("open", 0), 1) << "by serial: the first device with it";
  EXPECT_EQ(driver->OpenEx("7", FT_OPEN_BY_SERIAL_NUMBER, &second), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(driver->OpenEx("KTV-58", FT_OPEN_BY_DESCRIPTION, &second), FT_DEVICE_NOT_OPENED)
      << "already open";
  EXPECT_EQ(driver->Close(handle), FT_OK);
  EXPECT_EQ(Ctl("open", ktv), 0);
  // Closing ends the handle's validity, so a second close is refused rather than passed on to the
  // library.
  EXPECT_EQ(driver->Close(handle), FT_INVALID_HANDLE);
}

TEST_F(LibFtdi, OlderLibrariesPurgeTheOldWayAndKeepTheDetachMode) {
  // 104 means version 1.4; it is set before the driver is created so that the driver cannot see
  // 1.5 first.
  Ctl("version", 0, 104);
  Ctl("add", 0, 0, "KTV-58|1001");
  MakeDriver();
  FT_HANDLE handle = Open("1001");
  EXPECT_EQ(Ctl("detach_mode", 0), AUTO_DETACH_SIO_MODULE);
  EXPECT_EQ(driver->Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
  EXPECT_EQ(Ctl("purge_buffers", 0), 1);
  EXPECT_EQ(Ctl("tcioflush", 0), 0);
}

TEST_F(LibFtdi, StreamArrivesThroughTheRingInOrder) {
  FT_HANDLE handle = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartStream(20000, handle));
  std::vector<uint8_t> stream(60000);
  // Twenty reads of 3000 bytes take the whole stream. 3000 is not a multiple of the 62-byte
  // payload, so reads must join and split packets.
  for (uint32_t at = 0; at < stream.size(); at += 3000) {
    uint32_t got = 0;
    ASSERT_EQ(driver->Read(handle, stream.data() + at, 3000, &got), FT_OK);
    ASSERT_EQ(got, 3000u) << "at " << at;
  }
  for (uint32_t n = 0; n < 20000; ++n) {
    // Rebuilds the frame number from its three bytes. One byte lost or doubled shifts all that
    // follow, and 20000 stays below the 2^22 wrap, so code and n can be compared directly.
    const uint32_t code = stream[3 * n] | (stream[3 * n + 1] << 8) | (stream[3 * n + 2] << 16);
    ASSERT_EQ(code, n) << n;
  }
  // The instrument has nothing more: a read ends at its time-out, short,
  // with FT_OK, as the D2XX read does.
  ASSERT_EQ(driver->SetTimeouts(handle, 30, 30), FT_OK);
  uint8_t more[3];
  // Starts at 99 so that the check proves the driver wrote the zero.
  uint32_t got = 99;
  EXPECT_EQ(driver->Read(handle, more, 3, &got), FT_OK);
  EXPECT_EQ(got, 0u);
}

TEST_F(LibFtdi, QueueStatusCountsTheRingAndPurgeEmptiesIt) {
  FT_HANDLE handle = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartStream(1000, handle));
  ASSERT_EQ(WaitForQueue(handle, 3000), FT_OK);
  uint32_t queued = 0;
  ASSERT_EQ(driver->GetQueueStatus(handle, &queued), FT_OK);
  // WaitForQueue also returns FT_OK at its time limit, so the count is checked here: 1000 frames
  // of 3 bytes.
  EXPECT_EQ(queued, 3000u);
  uint8_t buffer[100];
  uint32_t got = 0;
  ASSERT_EQ(driver->Read(handle, buffer, 100, &got), FT_OK);
  ASSERT_EQ(driver->GetQueueStatus(handle, &queued), FT_OK);
  EXPECT_EQ(queued, 2900u);
  // The fake has already sent all its frames, so nothing can refill the ring between the purge and
  // the count.
  ASSERT_EQ(driver->Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
  ASSERT_EQ(driver->GetQueueStatus(handle, &queued), FT_OK);
  EXPECT_EQ(queued, 0u);
}

TEST_F(LibFtdi, RingOverflowIsReportedNotSwallowedUntilAPurge) {
  FT_HANDLE handle = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartStream(400000, handle));  // 1.2 MB, more than the ring holds
  // No queue can reach this count, so the wait ends only by an error status or at its limit.
  EXPECT_EQ(WaitForQueue(handle, UINT32_MAX), FT_INSUFFICIENT_RESOURCES);
  uint8_t buffer[3];
  uint32_t got = 0;
  EXPECT_EQ(driver->Read(handle, buffer, 3, &got), FT_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(driver->Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
  uint32_t queued = 0;
  // Only the status is checked: the fake's flush does not stop the stream, so new bytes may
  // already be queued.
  EXPECT_EQ(driver->GetQueueStatus(handle, &queued), FT_OK);
}

TEST_F(LibFtdi, UnplugGivesAStatusOnTheNextCallNotAHang) {
  FT_HANDLE handle = nullptr;
  ASSERT_NO_FATAL_FAILURE(
      StartStream(100'000, handle));  // fits the ring: only the unplug can end the read
  ASSERT_EQ(WaitForQueue(handle, 300), FT_OK);
  // A reader blocked in Read is woken by the unplug.
  FT_STATUS readStatus = FT_OK;
  std::thread blocked([&] {
    // The stream holds 300,000 bytes in all, so a request for 2,000,000 can never be filled.
    std::vector<uint8_t> big(2'000'000);
    uint32_t got = 0;
    readStatus = driver->Read(handle, big.data(), static_cast<uint32_t>(big.size()), &got);
  });
  Ctl("unplug", 0);
  // Joining first makes readStatus readable without a race. Whether the unplug came before or
  // during the read, the same status is expected.
  blocked.join();
  EXPECT_EQ(readStatus, FT_IO_ERROR);
  uint32_t queued = 0;
  uint16_t word = 0;
  EXPECT_EQ(driver->GetQueueStatus(handle, &queued), FT_IO_ERROR);
  uint32_t written = 0;
  EXPECT_EQ(driver->Write(handle, &kStart, 1, &written), FT_IO_ERROR);
  EXPECT_EQ(driver->ReadEE(handle, 18, &word), FT_IO_ERROR);
  EXPECT_EQ(driver->Purge(handle, FT_PURGE_RX), FT_IO_ERROR);
  EXPECT_EQ(driver->SetBaudRate(handle, 3000000), FT_IO_ERROR);
  // The fake's ftdi_usb_close returns -1 for an unplugged device, yet the driver's Close must
  // succeed so that the handle can be given up.
  EXPECT_EQ(driver->Close(handle), FT_OK);
  uint32_t count = 9;
  EXPECT_EQ(driver->ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace ktv
