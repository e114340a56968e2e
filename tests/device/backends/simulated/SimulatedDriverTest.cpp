/*
 * Drives the simulated backend through its FT_-style calls and checks what a host program would
 * see: bytes queued and read, status codes, listings, EEPROM words and the time a call takes. Most
 * tests share a fixture that parses a setup text, builds the driver on a virtual clock and opens
 * the first instrument; data flows only after the start byte, so tests send that first and then
 * advance the clock. One frame is 3 bytes and lasts 20,000 ns, which gives nearly every expected
 * count here. A second group calls the signal and calibration functions directly and compares them
 * with closed formulas. The tests outside the fixture build their own driver and clock, for the
 * unwaited pace and for opening without a serial.
 */
#include "device/backends/simulated/SimulatedDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "device/CalibrationBlock.h"
#include "device/CalibrationCurve.h"
#include "device/DeviceLink.h"
#include "device/DriverBackend.h"
#include "device/backends/simulated/SimulatedSignal.h"
#include "tests/device/ParsedSetup.h"

namespace ktv {
namespace {

// Nanoseconds in a millisecond, which is 50 frames or 150 bytes of the stream.
constexpr uint64_t kMs = 1'000'000;

// Joins three bytes, lowest first, and extends the sign by hand, since the 24-bit value sits in a
// 32-bit integer: FF FF FF gives 16777215, which is at least 2^23, so 2^24 is taken off and -1
// remains.
int32_t DecodeCode(const uint8_t* b) {
  const int32_t raw = b[0] | (b[1] << 8) | (b[2] << 16);
  return raw >= (1 << 23) ? raw - (1 << 24) : raw;
}

// One or more simulated instruments on a virtual clock, the first one open.
class Simulator : public ::testing::Test {
 protected:
  // Must run first in each test: until then driver is null and handle is not open. A failed ASSERT
  // in here leaves only this helper, not the test that called it.
  void Start(std::string_view text) {
    std::string error;
    ASSERT_TRUE(ParseSimulationSetup(text, setup, error)) << error;
    driver = std::make_unique<SimulatedDriver>(setup, clock);
    ASSERT_EQ(
        driver->OpenEx(setup.instruments[0].serial.c_str(), FT_OPEN_BY_SERIAL_NUMBER, &handle),
        FT_OK);
  }
  // Goes to whatever handle holds at the moment, so a test can redirect it, as well as Queued and
  // ReadBytes, by assigning another open handle.
  void Send(uint8_t command) {
    uint32_t written = 0;
    ASSERT_EQ(driver->Write(handle, &command, 1, &written), FT_OK);
    ASSERT_EQ(written, 1u);
  }
  uint32_t Queued() {
    uint32_t queued = 0;
    EXPECT_EQ(driver->GetQueueStatus(handle, &queued), FT_OK);
    return queued;
  }
  // Cuts the result to the count the driver reports, so size() is what really arrived and a short
  // read shows up as a smaller vector. The status is checked apart from the length, because a read
  // that times out is short and still FT_OK.
  std::vector<uint8_t> ReadBytes(uint32_t size, FT_STATUS expected = FT_OK) {
    std::vector<uint8_t> bytes(size);
    uint32_t got = 0;
    EXPECT_EQ(driver->Read(handle, bytes.data(), size, &got), expected);
    bytes.resize(got);
    return bytes;
  }

  // The driver works on this very clock, so advancing it here is what makes frames appear. Being
  // declared before driver, it is also destroyed after it.
  VirtualClock clock;
  SimulationSetup setup;
  std::unique_ptr<SimulatedDriver> driver;
  FT_HANDLE handle = nullptr;
};

TEST_F(Simulator, SendsExactlyFiftyThousandFramesPerSecondAfterTheStartByte) {
  Start("counter");
  clock.AdvanceNs(7 * kMs);
  EXPECT_EQ(Queued(), 0u) << "nothing before the start byte";
  Send(kStartCommand);
  struct Step {
    uint64_t advanceNs;
    uint32_t queued;
  };
  // The advances add up. 19,999 ns is one short of a frame and queues nothing, the next nanosecond
  // completes 3 bytes, and the later steps land on 1 ms (50 frames), 10 ms (500) and 1 s (50,000).
  // Partial frames are never counted.
  const Step steps[] = {{0, 0},          {19'999, 0},         {1, 3}, {kMs - 20'000, 150},
                        {9 * kMs, 1500}, {990 * kMs, 150'000}};
  for (const Step& step : steps) {
    clock.AdvanceNs(step.advanceNs);
    EXPECT_EQ(Queued(), step.queued) << "at " << clock.NowNs() << " ns";
  }
}

TEST_F(Simulator, CounterPatternStartsWithThePrimingFrameAndWraps) {
  Start("counter");
  Send(kStartCommand);
  clock.AdvanceNs(100 * kMs);
  // A read that starts in the middle of a frame keeps the byte order.
  std::vector<uint8_t> bytes = ReadBytes(2);
  // The first read took 2 bytes of frame 0, so this one starts with that frame's third byte;
  // together they are the 5000 frames of the first 100 ms.
  const std::vector<uint8_t> rest = ReadBytes(3 * 5000 - 2);
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  ASSERT_EQ(bytes.size(), 15000u);
  for (uint32_t n = 0; n < 5000; ++n) {
    ASSERT_EQ(DecodeCode(&bytes[3 * n]), static_cast<int32_t>(n)) << n;
    ASSERT_EQ(bytes[3 * n] & 1, n & 1) << n;
  }
  // Near 2^22 frames the code wraps to 0.
  clock.AdvanceNs(((1u << 22) - 1) * 20'000ull - 100 * kMs);
  // The clock now stands at the end of frame 2^22 - 2. Without emptying the queue the next read
  // would start at frame 5000, the first one not yet read, instead of at the wrap.
  ASSERT_EQ(driver->Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
  clock.AdvanceNs(3 * 20'000);
  bytes = ReadBytes(9);
  ASSERT_EQ(bytes.size(), 9u);
  EXPECT_EQ(DecodeCode(&bytes[0]), (1 << 22) - 1);
  EXPECT_EQ(DecodeCode(&bytes[3]), 0);
  EXPECT_EQ(DecodeCode(&bytes[6]), 1);
}

// pace=max: the backend's clock moves only by the waits, which cost no time, so reads get
// the frames of the real pace at once; faults still count frames.
TEST(SimulatorPaceMax, GivesTheSameFramesWithoutWaiting) {
  // The stall in the third text is 2500 frames, so its data runs out in the middle of the reads
  // below.
  for (const char* text : {"pace=max", "counter,pace=max", "counter;counter,pace=max,stall=2500"}) {
    SCOPED_TRACE(text);
    SimulationSetup setup;
    std::string error;
    ASSERT_TRUE(ParseSimulationSetup(text, setup, error)) << error;
    // In the third text only the second instrument asks for pace=max, and the clock for the whole
    // setup is still expected to be the instant one.
    const std::unique_ptr<Clock> clock = MakeBackendClock(setup);
    ASSERT_NE(dynamic_cast<InstantClock*>(clock.get()), nullptr);
    SimulatedDriver driver(setup, *clock);
    // The last instrument is the only one in the first two texts and the stalling one in the
    // third.
    const SimulatedInstrumentSetup& instrument = setup.instruments.back();
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(driver.OpenEx(instrument.serial.c_str(), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    const uint8_t start = kStartCommand;
    uint32_t moved = 0;
    ASSERT_EQ(driver.Write(handle, &start, 1, &moved), FT_OK);
    const auto wallStart = std::chrono::steady_clock::now();
    std::vector<uint8_t> bytes;
    // Reads of whole blocks and of sizes that cut frames.
    for (uint32_t size : {3000u, 3000u, 7u, 2993u, 1u}) {
      std::vector<uint8_t> part(size);
      ASSERT_EQ(driver.Read(handle, part.data(), size, &moved), FT_OK);
      bytes.insert(bytes.end(), part.begin(), part.begin() + moved);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - wallStart, std::chrono::milliseconds(400))
        << "the 500 ms read time-out of the stall was not waited for";
    // The five reads ask for 3000 + 3000 + 7 + 2993 + 1 = 9001 bytes; with the stall only 2500 * 3
    // = 7500 exist.
    ASSERT_EQ(bytes.size(), instrument.stallAfterFrames ? 7500u : 9001u);
    // The division drops the odd last byte of 9001, so 3000 whole frames are compared, each with
    // the bytes computed for its number. A byte lost or doubled at a cut would shift all that
    // follow.
    for (uint64_t n = 0; n < bytes.size() / 3; ++n) {
      uint8_t frame[3];
      EncodeFrameBytes(FrameCode(instrument, DefaultSimulatedCalibration(), n), frame);
      ASSERT_EQ(std::memcmp(frame, &bytes[3 * n], 3), 0) << "frame " << n;
    }
  }
  SimulationSetup real;
  std::string error;
  ASSERT_TRUE(ParseSimulationSetup("counter,pace=real", real, error));
  // The temporary pointer lives to the end of the whole expression, so the clock still exists
  // while the cast looks at its type. No setup at all, on the next line, also gives the steady
  // clock.
  EXPECT_NE(dynamic_cast<SteadyClock*>(MakeBackendClock(real).get()), nullptr);
  EXPECT_NE(dynamic_cast<SteadyClock*>(MakeBackendClock(std::nullopt).get()), nullptr);
}

TEST_F(Simulator, ReadWaitsOnTheClockForTheMissingFrames) {
  Start("counter");
  Send(kStartCommand);
  // The queue is empty here and the test does not advance the clock itself, so the time measured
  // below is moved by the read alone.
  const uint64_t before = clock.NowNs();
  EXPECT_EQ(ReadBytes(3000).size(), 3000u);
  EXPECT_EQ(clock.NowNs() - before, 20 * kMs) << "1000 frames take 20 ms";
}

TEST_F(Simulator, StopByteFreezesTheStreamAndAReadTimesOutShortWithOk) {
  Start("counter");
  Send(kStartCommand);
  clock.AdvanceNs(10 * kMs);
  Send(kStopCommand);
  clock.AdvanceNs(100 * kMs);
  // 10 ms before the stop byte made 500 frames; the 100 ms after it add nothing.
  EXPECT_EQ(Queued(), 1500u);
  const uint64_t before = clock.NowNs();
  const std::vector<uint8_t> bytes = ReadBytes(3000);
  EXPECT_EQ(bytes.size(), 1500u);
  // The read takes the 1500 bytes there are and then waits out the full 500 ms time-out that holds
  // when none has been set.
  EXPECT_EQ(clock.NowNs() - before, 500 * kMs);
  // Offset 1497 is 3 * 499, the start of the last frame made before the stop.
  EXPECT_EQ(DecodeCode(&bytes[1497]), 499);

  // With the queue now empty, the wait below is the new time-out alone, which shows that the
  // setting replaced the 500 ms.
  ASSERT_EQ(driver->SetTimeouts(handle, 50, 50), FT_OK);
  const uint64_t again = clock.NowNs();
  EXPECT_EQ(ReadBytes(3).size(), 0u);
  EXPECT_EQ(clock.NowNs() - again, 50 * kMs);
}

TEST_F(Simulator, PurgeEmptiesTheQueueWhileTheStreamGoesOn) {
  Start("counter");
  Send(kStartCommand);
  clock.AdvanceNs(10 * kMs);
  ASSERT_EQ(driver->Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
  EXPECT_EQ(Queued(), 0u);
  clock.AdvanceNs(1 * kMs);
  const std::vector<uint8_t> bytes = ReadBytes(3);
  ASSERT_EQ(bytes.size(), 3u);
  // The purge at 10 ms discards frames 0 to 499, but the frame number keeps counting, so the next
  // code is 500 and not 0.
  EXPECT_EQ(DecodeCode(bytes.data()), 500) << "the first frame after the purge";
}

TEST_F(Simulator, EepromCarriesASixPointCalibrationTheProgramReadsBack) {
  Start("");
  CalibrationBlock block;
  for (uint32_t word = kCalibrationFirstWord; word <= kCalibrationLastWord; ++word) {
    uint16_t value = 0;
    ASSERT_EQ(driver->ReadEE(handle, word, &value), FT_OK);
    // A word holds two block bytes, the lower one first: word 19 fills bytes 2 and 3.
    block.bytes[2 * (word - 18)] = static_cast<uint8_t>(value);
    block.bytes[2 * (word - 18) + 1] = static_cast<uint8_t>(value >> 8);
  }
  uint16_t unused;
  // Word 64 lies just past the end; word 63 is still a valid address in the fault test below.
  EXPECT_EQ(driver->ReadEE(handle, 64, &unused), FT_INVALID_PARAMETER);

  const SimulatedCalibration cal = DefaultSimulatedCalibration();
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(PointVolts(block, k), cal.pointVolts[k]);
    EXPECT_EQ(PointCode(block, k), cal.pointCodes[k]);
    // The codes must rise strictly from point to point, or a segment between two of them would
    // have no width to take a gain from.
    if (k > 0) {
      EXPECT_GT(PointCode(block, k), PointCode(block, k - 1));
    }
  }
  EXPECT_LT(PointVolts(block, 0), -10.0);
  EXPECT_GT(PointVolts(block, 5), 10.0);

  const CalibrationCurve curve = BuildCalibrationCurve(block);
  // Not one straight line: the segments' gains differ.
  EXPECT_GT(std::abs(curve.gain[1] - curve.gain[3]) / curve.gain[1], 1e-4);
  // Volts -> code -> the program's curve gives the volts back, within one
  // code step plus the flag bit, beyond the outer points too.
  for (double volts = -10.95; volts <= 10.95; volts += 0.173) {
    const int32_t code = VoltsToCode(cal, volts);
    EXPECT_NEAR(CodeToVolts(curve, code), volts, 3e-6) << volts;
    EXPECT_NEAR(CodeToVolts(curve, code | 1), volts, 3e-6) << volts;
  }
  // Voltages out of range are held at the ends of the signed 24-bit range, 8388607 and -8388608,
  // instead of wrapping round to the other sign. Not-a-number takes the lower end.
  EXPECT_EQ(VoltsToCode(cal, 1e6), (1 << 23) - 1);
  EXPECT_EQ(VoltsToCode(cal, -1e6), -(1 << 23));
  EXPECT_EQ(VoltsToCode(cal, std::nan("")), -(1 << 23));
}

TEST_F(Simulator, SignalIsAPureFunctionOfFrameAndSeed) {
  Start("signal=sine:5V:50Hz:1V+noise:20mV,flag=square:1kHz,seed=9");
  const SimulatedInstrumentSetup& s = setup.instruments[0];
  // 50 Hz is 1000 frames a period; 1 kHz flag toggles every 25 frames.
  EXPECT_NEAR(SignalVolts(s, 250), 6.0, 0.1);
  // Frame 250 is a quarter period, 1 + 5 = 6 V, and frame 750 is three quarters, 1 - 5 = -4 V. The
  // 0.1 V allowed is five times the 20 mV of noise.
  EXPECT_NEAR(SignalVolts(s, 750), -4.0, 0.1);
  EXPECT_EQ(FlagBit(s, 0), 0u);
  EXPECT_EQ(FlagBit(s, 24), 0u);
  EXPECT_EQ(FlagBit(s, 25), 1u);
  EXPECT_EQ(FlagBit(s, 49), 1u);
  EXPECT_EQ(FlagBit(s, 50), 0u);

  // A copy that differs in the seed alone, so any difference below comes from the noise.
  SimulatedInstrumentSetup other = s;
  other.seed = 10;
  int differing = 0;
  double sum = 0, squares = 0;
  for (uint64_t n = 0; n < 20000; ++n) {
    // Asking twice must give the same value, so the noise cannot come from a generator that moves
    // on with each call; frames can then be computed in any order.
    EXPECT_EQ(SignalVolts(s, n), SignalVolts(s, n));
    if (SignalVolts(s, n) != SignalVolts(other, n))
      ++differing;
    // Taking away the ideal sine and its 1 V offset leaves the noise, whose mean and spread are
    // checked after the loop.
    const double noise =
        SignalVolts(s, n) - (1.0 + 5.0 * std::sin(2 * M_PI * static_cast<double>(n) / 1000.0));
    sum += noise;
    squares += noise * noise;
    const int32_t code = FrameCode(s, DefaultSimulatedCalibration(), n);
    // The flag replaces the lowest bit of the code, whatever the voltage gave there.
    ASSERT_EQ(static_cast<uint32_t>(code & 1), FlagBit(s, n)) << n;
  }
  EXPECT_GT(differing, 19000) << "another seed gives other noise";
  EXPECT_NEAR(sum / 20000, 0.0, 0.001);
  EXPECT_NEAR(std::sqrt(squares / 20000), 0.02, 0.001);

  SimulatedInstrumentSetup waves;
  waves.signal = {{SignalComponent::Kind::Square, 2.0, 10.0, 0.5},
                  {SignalComponent::Kind::Triangle, 1.0, 10.0, 0.0},
                  {SignalComponent::Kind::Dc, -0.25, 0.0, 0.0}};
  // 10 Hz is 5000 frames a period; the triangle rises from -1 V at phase 0.
  EXPECT_DOUBLE_EQ(SignalVolts(waves, 0), 2.5 - 1.0 - 0.25);
  // At a quarter period the square is still in its high half, 2 + 0.5, and the triangle crosses 0.
  // At half a period, on the next line, the square has dropped to -2 + 0.5 and the triangle peaks
  // at 1.
  EXPECT_DOUBLE_EQ(SignalVolts(waves, 1250), 2.5 + 0.0 - 0.25);
  EXPECT_DOUBLE_EQ(SignalVolts(waves, 2500), -1.5 + 1.0 - 0.25);
}

TEST_F(Simulator, UnplugMakesEveryLaterCallFailButCloseWorks) {
  // The fault counts frames: 1000 of them end at 20 ms. At 19 ms there are 950, or 2850 bytes, so
  // a read of 3000 has to wait into the unplugging.
  Start("counter,unplug=1000;serial=2002");
  Send(kStartCommand);
  clock.AdvanceNs(19 * kMs);
  EXPECT_EQ(Queued(), 2850u);
  // The 2850 bytes already queued are lost as well: the read fails with a count of 0 rather than
  // returning short.
  EXPECT_EQ(ReadBytes(3000, FT_IO_ERROR).size(), 0u) << "unplugged while waiting";
  uint32_t value32 = 0;
  uint16_t value16 = 0;
  uint8_t byte = kStopCommand;
  EXPECT_EQ(driver->GetQueueStatus(handle, &value32), FT_IO_ERROR);
  EXPECT_EQ(driver->Write(handle, &byte, 1, &value32), FT_IO_ERROR);
  EXPECT_EQ(value32, 0u);
  EXPECT_EQ(driver->Purge(handle, FT_PURGE_RX), FT_IO_ERROR);
  EXPECT_EQ(driver->ReadEE(handle, 18, &value16), FT_IO_ERROR);
  EXPECT_EQ(driver->ListDevices(&value32, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
  EXPECT_EQ(value32, 1u) << "only the other instrument is still attached";
  EXPECT_EQ(driver->Close(handle), FT_OK);
  // The first close gave the handle up, so even closing it again is refused.
  EXPECT_EQ(driver->Close(handle), FT_INVALID_HANDLE);
  FT_HANDLE again = nullptr;
  EXPECT_EQ(driver->OpenEx("1001", FT_OPEN_BY_SERIAL_NUMBER, &again), FT_DEVICE_NOT_FOUND);
}

TEST_F(Simulator, StallStopsTheDataAndShortReadsReturnHalf) {
  Start("counter,stall=1000;serial=2,counter,short=100");
  Send(kStartCommand);
  // A second would make 50,000 frames; the stall holds it at 1000.
  clock.AdvanceNs(1000 * kMs);
  EXPECT_EQ(Queued(), 3000u);
  EXPECT_EQ(ReadBytes(6000).size(), 3000u);

  FT_HANDLE second = nullptr;
  ASSERT_EQ(driver->OpenEx("2", FT_OPEN_BY_SERIAL_NUMBER, &second), FT_OK);
  // Turns the fixture's helpers to the second instrument, whose stream starts with its own start
  // byte.
  handle = second;
  Send(kStartCommand);
  clock.AdvanceNs(100 * kMs);
  EXPECT_EQ(ReadBytes(300).size(), 300u) << "frames 0..99 are whole";
  // 100 ms gave 15,000 bytes, so plenty is queued and the half count comes from the fault, not
  // from a lack of data.
  EXPECT_EQ(ReadBytes(3000).size(), 1500u);
  EXPECT_EQ(ReadBytes(3000).size(), 1500u);
}

TEST_F(Simulator, EepromAndOpenFaults) {
  Start("eeprom=fail:40;serial=2,open=fail");
  uint16_t value = 0;
  EXPECT_EQ(driver->ReadEE(handle, 39, &value), FT_OK);
  EXPECT_EQ(driver->ReadEE(handle, 40, &value), FT_EEPROM_READ_FAILED);
  EXPECT_EQ(driver->ReadEE(handle, 63, &value), FT_EEPROM_READ_FAILED);
  FT_HANDLE other = nullptr;
  // Three refusals to tell apart: an instrument set to fail and one already open both give
  // FT_DEVICE_NOT_OPENED, while a serial nobody has gives FT_DEVICE_NOT_FOUND.
  EXPECT_EQ(driver->OpenEx("2", FT_OPEN_BY_SERIAL_NUMBER, &other), FT_DEVICE_NOT_OPENED);
  EXPECT_EQ(driver->OpenEx("1001", FT_OPEN_BY_SERIAL_NUMBER, &other), FT_DEVICE_NOT_OPENED)
      << "already open";
  EXPECT_EQ(driver->OpenEx("3", FT_OPEN_BY_SERIAL_NUMBER, &other), FT_DEVICE_NOT_FOUND);
}

TEST_F(Simulator, ListingAndOpeningByDescriptionNeverOverrunTheBuffers) {
  Start(
      "description=FT232R USB UART,serial=A1;serial=1234567890;"
      "serial=12345678901234567890");
  uint32_t count = 0;
  ASSERT_EQ(driver->ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
  ASSERT_EQ(count, 3u);
  struct Expect {
    uintptr_t index;
    uint32_t flags;
    FT_STATUS status;
    const char* text;
  };
  const uint32_t bySerial = FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER;
  const uint32_t byDescription = FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION;
  const Expect cases[] = {
      {0, byDescription, FT_OK, "FT232R USB UART"},
      {0, bySerial, FT_OK, "A1"},
      {1, byDescription, FT_OK, "KTV-58"},
      {1, bySerial, FT_OK, "1234567890"},
      {2, bySerial, FT_OTHER_ERROR, ""},  // does not fit the 16-byte buffer
      {3, bySerial, FT_DEVICE_NOT_FOUND, nullptr},
  };
  for (const Expect& c : cases) {
    char buffer[80];
    // The filler makes any write past the permitted size visible: the buffer is larger than either
    // capacity, and every byte beyond the capacity must still be '#'.
    std::memset(buffer, '#', sizeof buffer);
    const uint32_t capacity = c.flags == bySerial ? kListSerialBytes : kListDescriptionBytes;
    // When listing by index, the first argument carries the number itself in place of an address.
    EXPECT_EQ(driver->ListDevices(reinterpret_cast<void*>(c.index), buffer, c.flags), c.status)
        << c.index;
    if (c.text != nullptr) {
      EXPECT_STREQ(buffer, c.text) << c.index;
    }
    for (size_t i = capacity; i < sizeof buffer; ++i)
      ASSERT_EQ(buffer[i], '#') << c.index;
  }
  // By description the first KTV-58 opens (the device open already is no KTV-58), and the one
  // whose serial does not fit a listing buffer opens by its serial.
  FT_HANDLE byDesc = nullptr;
  ASSERT_EQ(driver->OpenEx("KTV-58", FT_OPEN_BY_DESCRIPTION, &byDesc), FT_OK);
  EXPECT_NE(byDesc, handle);
  FT_HANDLE third = nullptr;
  // This refusal shows which instrument the description opened: the second one, now in use.
  EXPECT_EQ(driver->OpenEx("1234567890", FT_OPEN_BY_SERIAL_NUMBER, &third), FT_DEVICE_NOT_OPENED);
  ASSERT_EQ(driver->OpenEx("12345678901234567890", FT_OPEN_BY_SERIAL_NUMBER, &third), FT_OK);
  EXPECT_NE(third, byDesc);
}

// Opening without a serial opens the first KTV-58 listed, or fails: the tool names the
// instrument it records with by that listing.
TEST(SimulatedOpening, ByDescriptionOpensTheFirstKtv58Listed) {
  // In turn: a foreign description is passed over; an instrument that fails to open is still
  // listed, and the next is not tried instead; a denied one is left out of the listing; a serial
  // too long to list gives an empty name, yet that instrument is the one opened.
  const struct {
    const char* setup;
    const char* listed;
    DeviceStatus status;
    const char* stillFree;  // another instrument, which must not be the one opened
  } cases[] = {
      {"description=Other;serial=7;serial=8", "7", kDeviceOk, "8"},
      {"serial=5,open=fail;serial=6", "5", FT_DEVICE_NOT_OPENED, "6"},
      {"serial=77,open=denied;serial=78;serial=79", "78", kDeviceOk, "79"},
      {"serial=12345678901234567890;serial=6", "", kDeviceOk, "6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    VirtualClock clock;
    SimulatedDriver simulated(test::ParsedSetup(c.setup), clock);
    const Driver driver{simulated, clock};
    EXPECT_EQ(FirstListedInstrumentSerial(driver), c.listed);
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(OpenDevice(driver, nullptr, handle), c.status);
    FT_HANDLE other = nullptr;
    // Succeeds only if OpenDevice did not take this instrument by mistake.
    EXPECT_EQ(simulated.OpenEx(c.stillFree, FT_OPEN_BY_SERIAL_NUMBER, &other), FT_OK);
    // An empty name cannot be looked up by serial, so that case rests on the check above.
    if (*c.listed != '\0') {
      EXPECT_EQ(simulated.OpenEx(c.listed, FT_OPEN_BY_SERIAL_NUMBER, &other), FT_DEVICE_NOT_OPENED);
    }
  }
}

TEST_F(Simulator, ConfigurationChecksItsArguments) {
  Start("");
  EXPECT_EQ(driver->ResetDevice(handle), FT_OK);
  EXPECT_EQ(driver->SetBaudRate(handle, 3000000), FT_OK);
  EXPECT_EQ(driver->SetBaudRate(handle, 0), FT_INVALID_BAUD_RATE);
  EXPECT_EQ(driver->SetUSBParameters(handle, 4096, 0), FT_OK);
  EXPECT_EQ(driver->SetUSBParameters(handle, 100, 0), FT_INVALID_PARAMETER);
  EXPECT_EQ(driver->SetTimeouts(handle, 500, 500), FT_OK);
  // Its address is a valid pointer that the driver never handed out as a handle.
  int notAHandle = 0;
  EXPECT_EQ(driver->SetBaudRate(&notAHandle, 3000000), FT_INVALID_HANDLE);
}

}  // namespace
}  // namespace ktv
