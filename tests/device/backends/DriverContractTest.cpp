// The contract of the driver boundary, held against all three backends: the
// scripted fake, the simulated instrument, and libftdi1 over the fake libusb
// with emulated FT232R chips. Each backend streams the counter pattern (frame
// n carries code n mod 2^22) at the instrument's rate once started.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "FakeUsbBus.h"
#include "ListingCases.h"
#include "device/DriverArguments.h"
#include "device/Ktv58Protocol.h"
#include "device/backends/libftdi/LibFtdiDriver.h"
#include "device/backends/scripted/ScriptedDriver.h"
#include "device/backends/simulated/SimulatedDriver.h"

namespace ktv {
namespace {

// Holds plain pointers, so the texts must outlive the Attach call that reads them; the tests pass
// string literals.
struct Attached {
  const char* description;
  const char* serial;
};

// The byte at offset k of the endless counter stream, low byte of each frame first. With
// three-byte frames, offset 769 is the middle byte of frame 256, so it gives 256 >> 8 = 1. The
// mask makes the code start again at 0 after 4194303.
uint8_t CounterByte(uint64_t k) {
  const uint64_t code = (k / kFrameBytes) & ((uint64_t{1} << 22) - 1);
  return static_cast<uint8_t>(code >> (8 * (k % kFrameBytes)));
}

// Each backend: Attach() puts the devices on its bus and makes the driver;
// Stream(ms) lets that much time pass for the instruments; NowNs() is the
// time the driver's own waits run on.
class ScriptedBackend {
 public:
  // The scripted device plays back stored bytes, so one second of the pattern is built in advance.
  // That is far more than the few 20 ms steps the tests stream, so the data does not run out under
  // them.
  void Attach(const std::vector<Attached>& devices) {
    for (const Attached& attached : devices) {
      ScriptedDevice device;
      device.description = attached.description;
      device.serial = attached.serial;
      for (uint64_t k = 0; k < kStreamBytesPerSecond; ++k)
        device.stream.push_back(CounterByte(k));
      // Paces the stored bytes at the instrument's rate, so that the queue grows with the time
      // given to Stream.
      device.bytesPerMs = kStreamBytesPerSecond / 1000;
      fake_.AddDevice(std::move(device));
    }
  }
  Ftd2xx& ft() { return fake_; }
  void Stream(uint32_t ms) { clock_.SleepMs(ms); }
  uint64_t NowNs() { return clock_.NowNs(); }

 private:
  // Declared before the driver because members are constructed in this order and the driver is
  // built on the clock.
  VirtualClock clock_;
  ScriptedDriver fake_{clock_};
};

class SimulatedBackend {
 public:
  // The driver is made from the finished setup, so every device has to be in it before that point,
  // and ft() may be used only after Attach.
  void Attach(const std::vector<Attached>& devices) {
    SimulationSetup setup;
    for (const Attached& attached : devices) {
      SimulatedInstrumentSetup instrument;
      instrument.description = attached.description;
      instrument.serial = attached.serial;
      // Selects the counter pattern that CounterByte predicts.
      instrument.counter = true;
      setup.instruments.push_back(instrument);
    }
    driver_ = std::make_unique<SimulatedDriver>(setup, clock_);
  }
  Ftd2xx& ft() { return *driver_; }
  void Stream(uint32_t ms) { clock_.SleepMs(ms); }
  uint64_t NowNs() { return clock_.NowNs(); }

 private:
  VirtualClock clock_;
  std::unique_ptr<SimulatedDriver> driver_;
};

// The chips run on the bus's virtual time; the stream's reader waits in real time.
class LibFtdiBackend {
 public:
  // The devices go on the bus before the driver is made. The function returns void because
  // ASSERT_NE leaves it with a plain return.
  void Attach(const std::vector<Attached>& devices) {
    for (const Attached& attached : devices)
      bus_.Add(attached.description, attached.serial);
    std::string error;
    driver_ = MakeLibFtdiDriver(error);
    ASSERT_NE(driver_, nullptr) << error;
  }
  Ftd2xx& ft() { return *driver_; }
  void Stream(uint32_t ms) { bus_.AdvanceMs(ms); }
  // Reads the real steady clock, not the bus's time, because a timed read here really blocks; the
  // virtual time would not show how long it waited.
  uint64_t NowNs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }

 private:
  test::FakeUsbBus bus_{KTV_FAKE_LIBUSB};
  std::unique_ptr<Ftd2xx> driver_;  // closed before the bus empties
};

// The fixture is built anew for each test and each backend, so a handle that a test leaves open
// does not reach the next one. The base class depends on the template parameter, which is why the
// test bodies reach its members through this->.
template <typename Backend>
class DriverContract : public ::testing::Test {
 protected:
  Ftd2xx& ft() { return backend.ft(); }
  // Uses EXPECT rather than ASSERT because an ASSERT cannot leave a function that returns a value.
  // The default flag suits the tests that name an instrument by its serial.
  FT_HANDLE Open(const char* text, uint32_t flags = FT_OPEN_BY_SERIAL_NUMBER) {
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(ft().OpenEx(text, flags, &handle), FT_OK) << text;
    return handle;
  }
  // Checks the count as well as the status, since a write could report success without having
  // taken the byte.
  void Send(FT_HANDLE handle, uint8_t command) {
    uint32_t written = 0;
    ASSERT_EQ(ft().Write(handle, &command, 1, &written), FT_OK);
    ASSERT_EQ(written, 1u);
  }
  // At the instrument's baud rate, as OpenDevice sets it (a chip at another
  // rate garbles the command).
  void StartStream(FT_HANDLE handle) {
    ASSERT_EQ(ft().SetBaudRate(handle, kBaudRate), FT_OK);
    Send(handle, kStartCommand);
  }
  uint32_t Queued(FT_HANDLE handle) {
    uint32_t queued = 0;
    EXPECT_EQ(ft().GetQueueStatus(handle, &queued), FT_OK);
    return queued;
  }
  // The one KTV-58, opened with this read time-out, having streamed for a
  // while and stopped: what it sent is all in the receive queue and nothing
  // more will come.
  FT_HANDLE StreamedAndStopped(uint32_t readTimeoutMs) {
    // The order matters: the time-out is set before any data flows, and the second Stream call
    // comes after the stop command so that packets still under way arrive. Without it the queue
    // could still grow after a test has counted it.
    backend.Attach({{"KTV-58", "1001"}});
    const FT_HANDLE handle = Open("1001");
    EXPECT_EQ(ft().SetTimeouts(handle, readTimeoutMs, readTimeoutMs), FT_OK);
    StartStream(handle);
    backend.Stream(20);
    Send(handle, kStopCommand);
    backend.Stream(20);  // the last packets on their way
    return handle;
  }
  // The time the read took, on the clock the backend waits by.
  uint64_t TimedRead(FT_HANDLE handle, uint8_t* data, uint32_t size, uint32_t& got) {
    // The clock is the backend's own, virtual for two of them and real for the third, so the same
    // bounds on the result hold for all three.
    const uint64_t before = backend.NowNs();
    EXPECT_EQ(ft().Read(handle, data, size, &got), FT_OK);
    return backend.NowNs() - before;
  }

  Backend backend;
};

class BackendNames {
 public:
  // The test framework calls this with each type's index, which is not needed because the name
  // follows from the type. Whatever is not one of the first two is named LibFtdi, so another
  // backend would need its own branch.
  template <typename T>
  static std::string GetName(int) {
    if (std::is_same_v<T, ScriptedBackend>)
      return "Scripted";
    if (std::is_same_v<T, SimulatedBackend>)
      return "Simulated";
    return "LibFtdi";
  }
};

using Backends = ::testing::Types<ScriptedBackend, SimulatedBackend, LibFtdiBackend>;
TYPED_TEST_SUITE(DriverContract, Backends, BackendNames);

TYPED_TEST(DriverContract, ListsByIndexAndRefusesWhatItCannotAnswer) {
  // The mix covers a device of another kind between the instruments and, last, a serial too long
  // for the listing buffer.
  this->backend.Attach({{"KTV-58", "1001"},
                        {"FT232R USB UART", "A50285BI"},
                        {"KTV-58", "1002"},
                        {"KTV-58", "12345678901234567"}});
  Ftd2xx& ft = this->ft();
  uint32_t count = 0;
  ASSERT_EQ(ft.ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
  EXPECT_EQ(count, 4u);
  // A text is asked for by combining the index flag with exactly one kind of text. The last three
  // cases break this in turn: no kind, no index flag, and the count flag mixed in.
  const uint32_t bySerial = FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER;
  const uint32_t byDescription = FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION;
  // Index 3 is counted among the four devices although its serial is refused, whereas index 4 is
  // the first past the end and is not found. The two errors must stay distinct.
  const test::ListCase cases[] = {
      {0, byDescription, FT_OK, "KTV-58"},
      {0, bySerial, FT_OK, "1001"},
      {1, byDescription, FT_OK, "FT232R USB UART"},
      {1, bySerial, FT_OK, "A50285BI"},
      {2, bySerial, FT_OK, "1002"},
      {3, bySerial, FT_OTHER_ERROR, ""},  // 17 characters do not fit 16 bytes
      {4, bySerial, FT_DEVICE_NOT_FOUND, nullptr},
      {0, FT_LIST_BY_INDEX, FT_INVALID_PARAMETER, nullptr},
      {0, FT_OPEN_BY_SERIAL_NUMBER, FT_INVALID_PARAMETER, nullptr},
      {0, FT_LIST_NUMBER_ONLY | bySerial, FT_INVALID_PARAMETER, nullptr},
  };
  test::ExpectListing(ft, cases);
  EXPECT_EQ(ft.ListDevices(nullptr, nullptr, FT_LIST_NUMBER_ONLY), FT_INVALID_PARAMETER);
  EXPECT_EQ(ft.ListDevices(nullptr, nullptr, bySerial), FT_INVALID_PARAMETER);
}

TYPED_TEST(DriverContract, OpensADeviceOnceBySerialOrDescription) {
  this->backend.Attach({{"KTV-58", "1001"}, {"FT232R USB UART", "2002"}});
  Ftd2xx& ft = this->ft();
  // Both devices are open at the same time, one by each kind of text, so their handles must
  // differ.
  const FT_HANDLE ktv = this->Open("KTV-58", FT_OPEN_BY_DESCRIPTION);
  const FT_HANDLE uart = this->Open("2002");
  EXPECT_NE(ktv, uart);
  FT_HANDLE handle = nullptr;
  struct Case {
    const char* text;
    uint32_t flags;
    FT_HANDLE* handle;
    FT_STATUS status;
  };
  // A device that is attached but already open answers "not opened", while one that is absent
  // answers "not found". 1001 was opened by its description, yet its serial is refused too: the
  // open state belongs to the device, not to the text used.
  const Case cases[] = {
      {"1001", FT_OPEN_BY_SERIAL_NUMBER, &handle, FT_DEVICE_NOT_OPENED},  // already open
      {"KTV-58", FT_OPEN_BY_DESCRIPTION, &handle, FT_DEVICE_NOT_OPENED},
      {"7", FT_OPEN_BY_SERIAL_NUMBER, &handle, FT_DEVICE_NOT_FOUND},
      {"KTV-59", FT_OPEN_BY_DESCRIPTION, &handle, FT_DEVICE_NOT_FOUND},
      {nullptr, FT_OPEN_BY_SERIAL_NUMBER, &handle, FT_INVALID_PARAMETER},
      {"1001", FT_OPEN_BY_SERIAL_NUMBER, nullptr, FT_INVALID_PARAMETER},
      {"1001", 0, &handle, FT_INVALID_PARAMETER},
      {"1001", FT_OPEN_BY_SERIAL_NUMBER | FT_OPEN_BY_DESCRIPTION, &handle, FT_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.text ? c.text : "(null)") << ", flags " << c.flags);
    EXPECT_EQ(ft.OpenEx(c.text, c.flags, c.handle), c.status);
  }
  EXPECT_EQ(ft.Close(ktv), FT_OK);
  // A handle is good for one close; the second must be refused rather than succeed quietly.
  EXPECT_EQ(ft.Close(ktv), FT_INVALID_HANDLE);
  ASSERT_EQ(ft.OpenEx("1001", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK) << "free again";
  EXPECT_EQ(ft.Close(handle), FT_OK);
  EXPECT_EQ(ft.Close(uart), FT_OK);
}

// The first device listed with the text is the one opened, and when it is open already
// the answer is "not opened", never the next one: the tool names the instrument a
// recording without a serial number was made with by the first KTV-58 listed.
TYPED_TEST(DriverContract, OpensTheFirstListedWithTheTextOrNone) {
  // The other device comes first, so a backend that simply opened index 0 would fail here.
  this->backend.Attach({{"FT232R USB UART", "5"}, {"KTV-58", "1001"}, {"KTV-58", "1002"}});
  Ftd2xx& ft = this->ft();
  const FT_HANDLE first = this->Open("KTV-58", FT_OPEN_BY_DESCRIPTION);
  FT_HANDLE handle = nullptr;
  EXPECT_EQ(ft.OpenEx("1001", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_DEVICE_NOT_OPENED)
      << "the description opened the first KTV-58";
  EXPECT_EQ(ft.OpenEx("KTV-58", FT_OPEN_BY_DESCRIPTION, &handle), FT_DEVICE_NOT_OPENED);
  // Opening 1002 by its serial works, which shows that the refused open by description did not
  // take it silently.
  const FT_HANDLE second = this->Open("1002");
  EXPECT_EQ(ft.Close(second), FT_OK);
  EXPECT_EQ(ft.Close(first), FT_OK);
}

TYPED_TEST(DriverContract, RefusesAHandleItDidNotOpenOnEveryCall) {
  this->backend.Attach({{"KTV-58", "1001"}});
  Ftd2xx& ft = this->ft();
  // Opened and closed again to get a handle that was valid once. The loop adds the address of a
  // local variable and a null handle, so stale, foreign and empty handles are all tried.
  const FT_HANDLE closed = this->Open("1001");
  ASSERT_EQ(ft.Close(closed), FT_OK);
  int somewhere = 0;
  for (const FT_HANDLE handle : {closed, static_cast<FT_HANDLE>(&somewhere), FT_HANDLE{}}) {
    SCOPED_TRACE(handle == closed ? "closed" : handle == nullptr ? "null" : "never opened");
    // The arguments below are all within the rules, which leaves the handle as the only reason to
    // refuse a call.
    uint8_t byte = kStartCommand;
    uint32_t count = 0;
    uint16_t word = 0;
    EXPECT_EQ(ft.ResetDevice(handle), FT_INVALID_HANDLE);
    EXPECT_EQ(ft.SetBaudRate(handle, 9600), FT_INVALID_HANDLE);
    EXPECT_EQ(ft.Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_INVALID_HANDLE);
    EXPECT_EQ(ft.SetTimeouts(handle, 500, 500), FT_INVALID_HANDLE);
    EXPECT_EQ(ft.SetUSBParameters(handle, 4096, 0), FT_INVALID_HANDLE);
    EXPECT_EQ(ft.ReadEE(handle, kCalibrationFirstWord, &word), FT_INVALID_HANDLE);
    EXPECT_EQ(ft.Write(handle, &byte, 1, &count), FT_INVALID_HANDLE);
    EXPECT_EQ(ft.Read(handle, &byte, 1, &count), FT_INVALID_HANDLE);
    EXPECT_EQ(ft.GetQueueStatus(handle, &count), FT_INVALID_HANDLE);
    EXPECT_EQ(ft.Close(handle), FT_INVALID_HANDLE);
  }
}

// The rules of DriverArguments.h, at and across each of their edges.
TYPED_TEST(DriverContract, RefusesArgumentsOutsideTheRulesBeforeTheHandle) {
  this->backend.Attach({{"KTV-58", "1001"}});
  Ftd2xx& ft = this->ft();
  const FT_HANDLE open = this->Open("1001");
  int somewhere = 0;
  const FT_HANDLE stranger = &somewhere;
  // The same bad arguments go in with an open handle and with one that was never opened. Both must
  // give the argument error, which proves that arguments are checked before the handle.
  for (const FT_HANDLE handle : {open, stranger}) {
    SCOPED_TRACE(handle == open ? "open" : "never opened");
    EXPECT_EQ(ft.SetBaudRate(handle, 0), FT_INVALID_BAUD_RATE);
    EXPECT_EQ(ft.SetBaudRate(handle, kMaxBaudRate + 1), FT_INVALID_BAUD_RATE);
    // 63 is just below the smallest size and 100 is no multiple of 64. 65600 is a multiple, 1025
    // times 64, but lies past the largest size of 65536.
    for (const uint32_t size : {0u, 63u, 100u, 65600u})
      EXPECT_EQ(ft.SetUSBParameters(handle, size, 0), FT_INVALID_PARAMETER) << size;
    uint16_t word = 0;
    EXPECT_EQ(ft.ReadEE(handle, kCalibrationFirstWord, nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(ft.ReadEE(handle, kMaxEepromWordOffset + 1, &word), FT_INVALID_PARAMETER);
    uint8_t byte = 0;
    // A value no call here would produce, so a count of 0 afterwards must have been written by the
    // call.
    uint32_t count = 77;
    EXPECT_EQ(ft.Write(handle, nullptr, 1, &count), FT_INVALID_PARAMETER);
    EXPECT_EQ(count, 0u) << "the count is cleared whatever the answer";
    count = 77;
    EXPECT_EQ(ft.Read(handle, nullptr, 1, &count), FT_INVALID_PARAMETER);
    EXPECT_EQ(count, 0u);
    // The buffer holds a single byte, so this request has to be refused before anything is copied.
    EXPECT_EQ(ft.Read(handle, &byte, kMaxTransferBytes + 1, &count), FT_INVALID_PARAMETER);
    EXPECT_EQ(ft.Write(handle, &byte, 1, nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(ft.Read(handle, &byte, 1, nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(ft.GetQueueStatus(handle, nullptr), FT_INVALID_PARAMETER);
  }
  // The accepted side of the same edges, tried on the open handle only, since a stranger's would
  // now fail for the handle.
  for (const uint32_t baud : {9600u, kMaxBaudRate})
    EXPECT_EQ(ft.SetBaudRate(open, baud), FT_OK) << baud;
  for (const uint32_t size : {64u, 4096u, 65536u})
    EXPECT_EQ(ft.SetUSBParameters(open, size, 0), FT_OK) << size;
  uint16_t word = 0;
  EXPECT_EQ(ft.ReadEE(open, kCalibrationLastWord, &word), FT_OK);
}

// What the queue status counts is what a read then gives, in stream order;
// and a read that has all it asked for returns without waiting for more.
TYPED_TEST(DriverContract, AReadTakesWhatTheQueueHoldsInOrderWithoutWaiting) {
  constexpr uint32_t kLongTimeoutMs = 5000;
  const FT_HANDLE handle = this->StreamedAndStopped(kLongTimeoutMs);
  const uint32_t queued = this->Queued(handle);
  // Guards against a nearly empty queue that would make the checks below pass without testing
  // much. Later checks use the measured count, as the exact number may differ between backends.
  ASSERT_GE(queued, 2000u) << "about 20 ms of stream";
  std::vector<uint8_t> bytes(queued);
  uint32_t got = 0;
  // Rounds down for an odd count, so the second read asks for the remainder: 2001 bytes would
  // split into 1000 and 1001.
  const uint32_t half = queued / 2;
  uint64_t waitedNs = this->TimedRead(handle, bytes.data(), half, got);
  ASSERT_EQ(got, half);
  waitedNs += this->TimedRead(handle, bytes.data() + half, queued - half, got);
  ASSERT_EQ(got, queued - half);
  // The two waits together must stay below one time-out. The 64-bit factor is needed because 5000
  // ms is 5,000,000,000 ns, more than 32 bits can hold.
  EXPECT_LT(waitedNs, kLongTimeoutMs * uint64_t{1'000'000})
      << "waited for bytes it did not ask for";
  // Runs across the join of the two reads, so a byte lost, repeated or swapped there would show as
  // a mismatch.
  for (size_t k = 0; k < bytes.size(); ++k)
    ASSERT_EQ(bytes[k], CounterByte(k)) << "stream byte " << k;
  EXPECT_EQ(this->Queued(handle), 0u);
}

TYPED_TEST(DriverContract, AReadOfMoreThanWillComeEndsAtTheReadTimeOut) {
  constexpr uint32_t kTimeoutMs = 40;
  const FT_HANDLE handle = this->StreamedAndStopped(kTimeoutMs);
  const uint32_t queued = this->Queued(handle);
  // Sized for the whole request, although only the queued part is expected to be filled.
  std::vector<uint8_t> bytes(queued + 100);
  uint32_t got = 0;
  // Only a lower limit is checked, 40,000,000 ns, since a real wait may run longer than asked.
  EXPECT_GE(this->TimedRead(handle, bytes.data(), queued + 100, got),
            kTimeoutMs * uint64_t{1'000'000});
  EXPECT_EQ(got, queued) << "what there was, and no failure";
}

TYPED_TEST(DriverContract, APurgeOfTheReceiveSideOnlyEmptiesTheQueue) {
  this->backend.Attach({{"KTV-58", "1001"}});
  Ftd2xx& ft = this->ft();
  const FT_HANDLE handle = this->Open("1001");
  this->StartStream(handle);
  this->backend.Stream(20);
  const uint32_t queued = this->Queued(handle);
  ASSERT_GT(queued, 0u);
  // No Stream call comes between the two counts, so they can be compared exactly although the
  // instrument is still started. The transmit side goes first because the receive purge would
  // leave nothing to compare.
  EXPECT_EQ(ft.Purge(handle, FT_PURGE_TX), FT_OK);
  EXPECT_EQ(this->Queued(handle), queued) << "purging what was to be sent dropped what came in";
  EXPECT_EQ(ft.Purge(handle, FT_PURGE_RX), FT_OK);
  EXPECT_EQ(this->Queued(handle), 0u);
  // The instrument was never told to stop, so new bytes must arrive without another start command.
  this->backend.Stream(20);
  EXPECT_GT(this->Queued(handle), 0u) << "the stream goes on after a purge";
}

}  // namespace
}  // namespace ktv
