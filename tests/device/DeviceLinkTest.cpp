/*
 * Tests the layer between the program and the USB driver: moving bytes, opening and configuring an
 * instrument, reading its calibration, listing what is attached, and stopping a stream. Tests
 * script the driver to fail or cut short a chosen call, then check the returned status, the
 * caller's outputs and the recorded order of driver calls. Calls are numbered from one by kind, so
 * the numbers given to FailCall depend on how many such calls came before. Time is virtual, so
 * waits can be compared exactly.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ScriptedFixture.h"
#include "device/DeviceLink.h"

namespace ktv {
namespace {

using test::FrameStream;
using test::ScriptedFixture;
using Names = std::vector<std::string>;

// Starts each test with an open, streaming instrument that has six known bytes to deliver.
class TransactTest : public ScriptedFixture {
 protected:
  void SetUp() override {
    AddInstrument({1, 2, 3, 4, 5, 6});
    handle = OpenInstrument(0);
    // The start command goes straight to the driver, so the tests do not lean on the code they
    // check. It also counts as the first Write.
    fake.Write(handle, &kStartCommand, 1, &written);
    // Taken last, so that CallsSinceOpen leaves out the start command and lists only what Transact
    // did.
    callsBefore = fake.calls().size();
  }
  FT_HANDLE handle = nullptr;
  uint32_t written = 0;
  std::array<uint8_t, 6> buffer{};
  const uint8_t command[2] = {0x11, 0x22};
};

TEST_F(TransactTest, RefusesNothingToMoveBeforeAnyDriverCall) {
  // Counts of 1 with null buffers are refused, and so, on the next line, are good buffers with
  // both counts zero.
  EXPECT_EQ(Transact(driver, handle, nullptr, 1, nullptr, 1), kInvalidArgument);
  EXPECT_EQ(Transact(driver, handle, command, 0, buffer.data(), 0), kInvalidArgument);
  EXPECT_TRUE(CallsSinceOpen().empty());
}

// The write count decides, not the pointer: a command is passed here, yet no Write is made.
TEST_F(TransactTest, ZeroWriteCountOnlyReads) {
  EXPECT_EQ(Transact(driver, handle, command, 0, buffer.data(), 3), kDeviceOk);
  EXPECT_EQ(CallsSinceOpen(), Names{"Read"});
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[2], 3);
}

TEST_F(TransactTest, WritesThenReads) {
  EXPECT_EQ(Transact(driver, handle, command, 2, buffer.data(), 6), kDeviceOk);
  EXPECT_EQ(CallsSinceOpen(), (Names{"Write", "Read"}));
  EXPECT_EQ(buffer[5], 6);
}

// The driver reports a short read as FT_OK, so Transact must compare the count moved with the
// count asked for.
TEST_F(TransactTest, ShortReadIsACommunicationFailure) {
  EXPECT_EQ(Transact(driver, handle, nullptr, 0, buffer.data(), 6), kDeviceOk);
  // The stream is used up: the next read comes back empty with FT_OK.
  EXPECT_EQ(Transact(driver, handle, nullptr, 0, buffer.data(), 1), kCommunicationFailure);
}

TEST_F(TransactTest, ShortWriteIsACommunicationFailureAndReadsNothing) {
  // SetUp made the first Write, so the command is the second; one of its two bytes gets through.
  // The read must not follow, since the instrument has only half a command.
  fake.ShortTransfer(FtCall::Write, 2, 1);
  EXPECT_EQ(Transact(driver, handle, command, 2, buffer.data(), 3), kCommunicationFailure);
  EXPECT_EQ(CallsSinceOpen(), Names{"Write"});
}

TEST_F(TransactTest, DriverFailuresPassThroughAndEndTheTransaction) {
  // A driver error comes back unchanged instead of becoming kCommunicationFailure, and a failed
  // write means no read is tried.
  fake.FailCall(FtCall::Write, FT_IO_ERROR, 0);
  EXPECT_EQ(Transact(driver, handle, command, 2, buffer.data(), 3), FT_IO_ERROR);
  EXPECT_EQ(CallsSinceOpen(), Names{"Write"});
  fake.FailCall(FtCall::Read, FT_INVALID_HANDLE, 0);
  EXPECT_EQ(Transact(driver, handle, nullptr, 0, buffer.data(), 3), FT_INVALID_HANDLE);
}

class OpenDeviceTest : public ScriptedFixture {};

TEST_F(OpenDeviceTest, WithoutASerialOpensByDescriptionAndConfiguresInOrder) {
  // Takes index 0 with a different description, so opening simply the first device would give the
  // wrong handle.
  ScriptedDevice other;
  other.description = "USB Serial";
  fake.AddDevice(other);
  AddInstrument({}, "42");
  FT_HANDLE handle = nullptr;
  // Starts at the opposite of the expected value, so the final check proves that OpenDevice wrote
  // it.
  bool streamed = true;
  ASSERT_EQ(OpenDevice(driver, nullptr, handle, &streamed), kDeviceOk);
  EXPECT_EQ(handle, HandleOf(1));
  // At the instrument's baud rate, a look at the queue, the stop command,
  // the queue watched until it has stayed empty for 50 ms, then the purge.
  EXPECT_EQ(fake.CallNames(),
            (Names{"OpenEx", "ResetDevice", "SetBaudRate", "GetQueueStatus", "Write",
                   "GetQueueStatus", "GetQueueStatus", "GetQueueStatus", "GetQueueStatus",
                   "GetQueueStatus", "Purge", "SetTimeouts", "SetUSBParameters"}));
  const std::vector<RecordedCall>& calls = fake.calls();
  EXPECT_EQ(calls[0].text, "KTV-58");
  EXPECT_EQ(calls[0].args[0], FT_OPEN_BY_DESCRIPTION);
  // The rate must be set before the stop command goes out, or the instrument could not read that
  // byte.
  EXPECT_EQ(calls[2].args[1], 3000000);
  EXPECT_EQ(calls[4].args[1], 1);
  EXPECT_EQ(calls[4].args[2], kStopCommand);
  // 3 is FT_PURGE_RX | FT_PURGE_TX, so both directions are emptied.
  EXPECT_EQ(calls[10].args[1], 3);
  EXPECT_EQ(calls[11].args[1], 500);
  EXPECT_EQ(calls[11].args[2], 500);
  EXPECT_EQ(calls[12].args[1], 4096);
  EXPECT_EQ(calls[12].args[2], 0);
  EXPECT_FALSE(streamed);
  // One poll interval of 10 ms passes before the first look at the queue, then 50 ms of quiet: 60
  // ms in all.
  EXPECT_EQ(clock.NowNs(), uint64_t{kDrainPollMs + kPurgeSettleMs} * 1'000'000);
}

// However the instrument was left, the open stops it and purges only once
// nothing has arrived for the settle time; what it cannot stop fails it.
TEST(OpenDeviceDrainTest, StopsAStreamItFindsAndPurgesOnceItIsQuiet) {
  struct Failure {
    FtCall call;
    FT_STATUS status;
  };
  struct Case {
    const char* name;
    bool streaming;                 // left streaming
    bool endless;                   // never stops: always more queued
    std::vector<Failure> failures;  // the first call of each kind
    DeviceStatus status;
    // What OpenDevice reports through its last argument. A failed look at the queue sets it too,
    // even in a row where nothing was streaming.
    bool streamed;
    // A failed look or read adds a purge of its own before the usual last one, making two. An
    // instrument that never goes quiet is never purged.
    uint32_t purges;
    // The first 10 ms come before the look at the queue. After that comes 50 ms of quiet, or the
    // whole drain limit when bytes keep coming; a failed early purge ends the open at once.
    uint64_t ms;  // virtual time the open took
  };
  const Case cases[] = {
      {"idle", false, false, {}, kDeviceOk, false, 1, 10 + 50},
      {"left streaming", true, false, {}, kDeviceOk, true, 1, 10 + 50},
      {"never stops", false, true, {}, kCommunicationFailure, true, 0, 10 + kDrainLimitMs},
      {"a look at the queue fails",
       false,
       false,
       {{FtCall::GetQueueStatus, 21}},
       kDeviceOk,
       true,
       2,
       10 + 50},
      {"a read fails", true, false, {{FtCall::Read, FT_IO_ERROR}}, kDeviceOk, true, 2, 10 + 50},
      {"the purge after it fails",
       false,
       false,
       {{FtCall::GetQueueStatus, 21}, {FtCall::Purge, FT_IO_ERROR}},
       FT_IO_ERROR,
       true,
       1,
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualClock clock;
    ScriptedDriver fake(clock);
    ScriptedDevice device;
    device.stream = FrameStream({}, 2000);
    device.streamingAtOpen = c.streaming;
    device.bytesPerMs = c.streaming ? 150 : 0;
    device.loopStream = c.endless;
    fake.AddDevice(device);
    for (const Failure& failure : c.failures) {
      fake.FailCall(failure.call, failure.status, 1);
    }
    FT_HANDLE handle = nullptr;
    // Set to the wrong answer first, so an open that leaves it untouched fails the next check.
    bool streamed = !c.streamed;
    EXPECT_EQ(OpenDevice(Driver{fake, clock}, "1001", handle, &streamed), c.status);
    EXPECT_EQ(streamed, c.streamed);
    EXPECT_EQ(fake.CallCount(FtCall::Purge), c.purges);
    EXPECT_EQ(clock.NowNs(), c.ms * 1'000'000);
    // A failed open must close the device and null the handle, which leaves no handle for the
    // queue checks below.
    if (c.status != kDeviceOk) {
      EXPECT_EQ(handle, nullptr);
      EXPECT_FALSE(fake.IsOpen(0));
      continue;
    }
    // Nothing of the old stream is left for the next start.
    uint32_t queued = 1;
    EXPECT_EQ(fake.GetQueueStatus(handle, &queued), FT_OK);
    EXPECT_EQ(queued, 0u);
    // The look before the stop found 10 ms of stream.
    EXPECT_EQ(fake.BytesRead(0), c.streaming && c.failures.empty() ? 10u * 150 : 0u);
  }
}

TEST_F(OpenDeviceTest, BySerialText) {
  AddInstrument({}, "1234");
  AddInstrument({}, "7");
  FT_HANDLE handle = nullptr;
  ASSERT_EQ(OpenDevice(driver, "7", handle), kDeviceOk);
  EXPECT_EQ(handle, HandleOf(1));
  EXPECT_EQ(fake.calls()[0].args[0], FT_OPEN_BY_SERIAL_NUMBER);
  EXPECT_EQ(CloseDevice(driver, handle), FT_OK);
  EXPECT_FALSE(fake.IsOpen(1));
}

TEST_F(OpenDeviceTest, FailingOpenClosesNothing) {
  AddInstrument({});
  // A stale value that is not null, so the check below proves that a failed open clears the
  // handle.
  FT_HANDLE handle = HandleOf(7);
  EXPECT_EQ(OpenDevice(driver, "999", handle), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(handle, nullptr);
  // No Close follows, as there is nothing to close when OpenEx itself fails.
  EXPECT_EQ(fake.CallNames(), Names{"OpenEx"});
}

// The count includes OpenEx and the failing call itself, in the order of an open that finds the
// instrument idle.
struct FailingStep {
  FtCall call;
  std::size_t callsBeforeClose;
};

class OpenDeviceStepTest : public ScriptedFixture,
                           public ::testing::WithParamInterface<FailingStep> {};

TEST_P(OpenDeviceStepTest, FailingStepClosesAndReturnsItsStatus) {
  AddInstrument({});
  fake.FailCall(GetParam().call, FT_IO_ERROR, 1);
  FT_HANDLE handle = HandleOf(7);
  EXPECT_EQ(OpenDevice(driver, nullptr, handle), FT_IO_ERROR);
  EXPECT_EQ(handle, nullptr);
  const Names names = fake.CallNames();
  ASSERT_EQ(names.size(), GetParam().callsBeforeClose + 1);
  EXPECT_EQ(names.back(), "Close");
  // The failing call must be the last one before Close: no later step is tried.
  EXPECT_EQ(names[names.size() - 2], FtCallName(GetParam().call));
  EXPECT_FALSE(fake.IsOpen(0));
}

// Purge is the eleventh call: OpenEx, reset, baud rate, one look, the stop, five looks, then the
// purge. GetQueueStatus is absent because its failure does not end the open; the drain test covers
// it. A new step in OpenDevice shifts these counts.
INSTANTIATE_TEST_SUITE_P(Steps, OpenDeviceStepTest,
                         ::testing::Values(FailingStep{FtCall::ResetDevice, 2},
                                           FailingStep{FtCall::SetBaudRate, 3},
                                           FailingStep{FtCall::Write, 5},
                                           FailingStep{FtCall::Purge, 11},
                                           FailingStep{FtCall::SetTimeouts, 12},
                                           FailingStep{FtCall::SetUSBParameters, 13}));

class ReadCalibrationTest : public ScriptedFixture {};

TEST_F(ReadCalibrationTest, ReadsWords18To63LowByteFirst) {
  const std::size_t index = AddInstrument({});
  for (uint32_t word = 0; word < 64; ++word) {
    // Each word carries its own number in the high byte and that number plus 0x80 in the low byte,
    // so swapped bytes or a wrong address show. Word 18 is 0x1292.
    fake.device(index).eeprom[word] = static_cast<uint16_t>(word << 8 | (word + 0x80));
  }
  const FT_HANDLE handle = OpenInstrument(index);
  CalibrationBlock block;
  ASSERT_EQ(ReadCalibration(driver, handle, block), kDeviceOk);
  // Words 18 to 63 are 46 words, which fill 92 bytes. Word 63 lands at (63 - 18) * 2 = 90, low
  // byte first.
  EXPECT_EQ(fake.CallCount(FtCall::ReadEE), 46u);
  EXPECT_EQ(fake.calls()[callsBefore].args[1], 18);
  EXPECT_EQ(fake.calls().back().args[1], 63);
  EXPECT_EQ(block.bytes[0], 18 + 0x80);
  EXPECT_EQ(block.bytes[1], 18);
  EXPECT_EQ(block.bytes[90], 63 + 0x80);
  EXPECT_EQ(block.bytes[91], 63);
}

TEST_F(ReadCalibrationTest, RoundTripsThePoints) {
  // The voltages are exact in binary, so they can be compared without a tolerance; the code -1
  // shows that the sign survives.
  const CalibrationBlock written = MakeCalibrationBlock(
      {-10.25, -5.0, -1.5, 1.5, 5.0, 10.125}, {-6000000, -3000000, -1, 1, 3000000, 6000000});
  const std::size_t index = AddInstrument({});
  ScriptedDriver::PutCalibration(fake.device(index), written);
  CalibrationBlock block;
  ASSERT_EQ(ReadCalibration(driver, OpenInstrument(index), block), kDeviceOk);
  EXPECT_EQ(block.bytes, written.bytes);
  EXPECT_EQ(PointVolts(block, 0), -10.25);
  EXPECT_EQ(PointVolts(block, 5), 10.125);
  EXPECT_EQ(PointCode(block, 2), -1);
  EXPECT_EQ(PointCode(block, 5), 6000000);
}

TEST_F(ReadCalibrationTest, FailureLeavesTheCallersBlockAlone) {
  const FT_HANDLE handle = OpenInstrument(AddInstrument({}));
  // The last of the 46 reads fails, when 45 words are already in. The caller's block must still
  // hold its old bytes, so nothing may be written to it before the read is complete.
  fake.FailCall(FtCall::ReadEE, FT_EEPROM_READ_FAILED, 46);
  CalibrationBlock block;
  block.bytes.fill(0xAB);
  EXPECT_EQ(ReadCalibration(driver, handle, block), FT_EEPROM_READ_FAILED);
  for (uint8_t byte : block.bytes) {
    ASSERT_EQ(byte, 0xAB);
  }
}

TEST_F(ReadCalibrationTest, OpenCalibratedDeviceClosesAgainWhenTheReadFails) {
  AddInstrument({});
  // The third word fails, well after the open has succeeded, so the close has to come from
  // OpenCalibratedDevice.
  fake.FailCall(FtCall::ReadEE, FT_EEPROM_READ_FAILED, 3);
  FT_HANDLE handle = nullptr;
  CalibrationBlock block;
  EXPECT_EQ(OpenCalibratedDevice(driver, nullptr, handle, block), FT_EEPROM_READ_FAILED);
  EXPECT_EQ(fake.CallNames().back(), "Close");
  EXPECT_FALSE(fake.IsOpen(0));
}

TEST_F(ReadCalibrationTest, OpenCalibratedDeviceLeavesTheInstrumentOpenOnSuccess) {
  AddInstrument({});
  FT_HANDLE handle = nullptr;
  CalibrationBlock block;
  ASSERT_EQ(OpenCalibratedDevice(driver, nullptr, handle, block), kDeviceOk);
  EXPECT_EQ(fake.CallCount(FtCall::ReadEE), 46u);
  // On success the open handle passes to the caller, who has to close it.
  EXPECT_EQ(fake.CallCount(FtCall::Close), 0u);
  EXPECT_TRUE(fake.IsOpen(0));
}

class ListInstrumentsTest : public ScriptedFixture {
 protected:
  // Offers the given number of serial buffers and returns the texts that were filled in. The count
  // starts at -1, so a call that never sets it yields an empty list.
  std::vector<std::string> Listed(std::size_t buffers, DeviceStatus expected = kDeviceOk) {
    std::vector<SerialText> serials(buffers);
    int32_t count = -1;
    EXPECT_EQ(ListInstruments(driver, serials, count), expected);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < count; ++i) {
      texts.emplace_back(serials[i].data());
    }
    return texts;
  }
};

TEST_F(ListInstrumentsTest, NothingAttached) {
  EXPECT_TRUE(Listed(4).empty());
  EXPECT_EQ(fake.CallNames(), Names{"ListDevices"});
}

TEST_F(ListInstrumentsTest, CountFailurePassesThrough) {
  fake.FailCall(FtCall::ListDevices, FT_IO_ERROR, 1);
  EXPECT_TRUE(Listed(4, FT_IO_ERROR).empty());
}

TEST_F(ListInstrumentsTest, SkipsOtherDescriptionsAndUnreadableDevices) {
  AddListed("KTV-58", "1234");
  // Starts with the right description but is longer, so it shows that the whole text is compared.
  AddListed("KTV-580", "1");
  AddListed("FT232R USB UART", "2");
  AddListed("KTV-58", "5678");
  AddListed("KTV-58", "9");
  // Index 4's serial cannot be read: the calls per device are description, serial.
  fake.FailCall(FtCall::ListDevices, FT_OTHER_ERROR, 1 + 2 + 1 + 1 + 2 + 2);
  // The unreadable instrument is left out and the listing still returns kDeviceOk; one bad device
  // does not hide the others.
  EXPECT_EQ(Listed(4), (std::vector<std::string>{"1234", "5678"}));
}

TEST_F(ListInstrumentsTest, StopsWhenTheBuffersAreFull) {
  AddListed("KTV-58", "1");
  AddListed("KTV-58", "2");
  AddListed("KTV-58", "3");
  EXPECT_EQ(Listed(2), (std::vector<std::string>{"1", "2"}));
  // One call for the count and two for each listed instrument; the third is not even asked for its
  // description.
  EXPECT_EQ(fake.CallCount(FtCall::ListDevices), 1u + 2 + 2);
}

TEST_F(ListInstrumentsTest, OverLongSerialIsSkippedNotCut) {
  AddListed("KTV-58", "1234567890");  // ten characters: fits the driver, not our buffers
  AddListed("KTV-58", "12345678901234567890");
  AddListed("KTV-58", "123456789");
  // Nine characters are the most a buffer takes. Longer serials use up no buffer, and a cut one
  // would name an instrument that does not exist.
  EXPECT_EQ(Listed(3), (std::vector<std::string>{"123456789"}));
}

// The first KTV-58 listed, at any length; nothing where the listing cannot tell which.
TEST_F(ListInstrumentsTest, FirstListedInstrumentSerial) {
  EXPECT_EQ(FirstListedInstrumentSerial(driver), "");
  AddListed("KTV-580", "1");
  AddListed("KTV-58", "12345678901234");
  AddListed("KTV-58", "2");
  // Fourteen characters come back whole, where ListInstruments would skip this instrument.
  EXPECT_EQ(FirstListedInstrumentSerial(driver), "12345678901234");
  // The calls are the count, then per device its description (and a KTV-58's serial).
  for (uint32_t failing : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(failing);
    // Calls are counted over the driver's whole life, so the calls already made are added to reach
    // the one wanted in this round.
    fake.FailCall(FtCall::ListDevices, FT_OTHER_ERROR,
                  fake.CallCount(FtCall::ListDevices) + failing);
    EXPECT_EQ(FirstListedInstrumentSerial(driver), "");
  }
}

TEST(StopAndPurgeTest, StopsWaitsFiftyMillisecondsAndPurgesBoth) {
  VirtualClock clock;
  ScriptedDriver fake(clock);
  ScriptedDevice device;
  device.stream = FrameStream({}, 100);
  fake.AddDevice(device);
  FT_HANDLE handle = nullptr;
  ASSERT_EQ(fake.OpenEx("1001", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
  const Driver driver{fake, clock};
  ASSERT_EQ(SendStartCommand(driver, handle), kDeviceOk);
  // Set after the start command, which is also a Write and has to succeed.
  fake.FailCall(FtCall::Write, FT_IO_ERROR);  // the stop command's result is ignored
  EXPECT_EQ(StopAndPurge(driver, handle), kDeviceOk);
  EXPECT_GE(clock.NowNs(), 50'000'000u);
  // Purge being the last call shows that the wait comes first, so bytes still on their way are
  // thrown out too.
  const RecordedCall& purge = fake.calls().back();
  EXPECT_EQ(purge.call, FtCall::Purge);
  EXPECT_EQ(purge.args[1], FT_PURGE_RX | FT_PURGE_TX);
  uint32_t queued = 1;
  EXPECT_EQ(fake.GetQueueStatus(handle, &queued), FT_OK);
  EXPECT_EQ(queued, 0u);
  // Unlike the stop command's result, that of the purge is returned to the caller.
  fake.FailCall(FtCall::Purge, FT_IO_ERROR);
  EXPECT_EQ(StopAndPurge(driver, handle), FT_IO_ERROR);
}

}  // namespace
}  // namespace ktv
