/*
 * Checks the two-line message shown when a device step fails: the first line comes from the driver
 * status, the second names the step and the cause. One table feeds hand-made failures straight to
 * the text functions. The other tests go through OpenInstrument, against a scripted driver whose
 * calls can be made to fail and against the simulated instrument, and compare the message that
 * comes back. An open that works must leave the caller's message alone.
 */
#include "device/DeviceFailure.h"

#include <gtest/gtest.h>

#include <string>

#include "device/backends/simulated/SimulatedDriver.h"
#include "device/backends/simulated/SimulationSetup.h"
#include "tests/MessageLines.h"
#include "tests/device/ParsedSetup.h"
#include "tests/device/ScriptedFixture.h"

namespace ktv {
namespace {

// Fields beyond step and status keep their defaults, so a table row built from this alone shows
// the text without a serial, sample counts or link fault.
DeviceFailure Failure(DeviceStep step, DeviceStatus status) {
  return DeviceFailure(step, status);
}

TEST(DeviceFailureCauseTest, NamesTheStepAndWhatWentWrong) {
  // The failure arrives by value, so the edit touches a copy, which is returned. That lets a row
  // set extra fields inside the initializer list.
  const auto with = [](DeviceFailure failure, auto change) {
    change(failure);
    return failure;
  };
  // Order of precedence shown by the rows: the driver's own account replaces the whole cause, a
  // link fault replaces the general text of a communication failure, and otherwise step and status
  // choose the words. The same status can read differently by step: FT_DEVICE_NOT_FOUND means
  // nothing attached while opening, but a plain driver failure while listing.
  const struct {
    DeviceFailure failure;
    const char* cause;
  } cases[] = {
      {Failure(DeviceStep::kOpening, FT_DEVICE_NOT_FOUND),
       "opening the instrument: no KTV-58 is attached"},
      {with(Failure(DeviceStep::kOpening, FT_DEVICE_NOT_FOUND),
            [](auto& f) { f.serialText = "7"; }),
       "opening the instrument: no KTV-58 with serial number 7 is attached"},
      {Failure(DeviceStep::kOpening, FT_DEVICE_NOT_OPENED),
       "opening the instrument: the driver could not open it (driver status 3); another program "
       "may be using it"},
      {Failure(DeviceStep::kOpening, FT_IO_ERROR),
       "opening the instrument: it was unplugged or stopped answering on USB"},
      {Failure(DeviceStep::kOpening, kCommunicationFailure),
       "opening the instrument: it did not stop streaming when told to, or stopped answering"},
      {Failure(DeviceStep::kOpening, FT_INVALID_BAUD_RATE),
       "opening the instrument: the driver failed (driver status 7)"},
      {Failure(DeviceStep::kReadingCalibration, FT_EEPROM_READ_FAILED),
       "reading the calibration: the instrument's EEPROM could not be read (driver status 11)"},
      {Failure(DeviceStep::kReadingCalibration, FT_IO_ERROR),
       "reading the calibration: the instrument was unplugged"},
      {with(Failure(DeviceStep::kRecording, FT_IO_ERROR),
            [](auto& f) {
              // Both counts set gives "20000 of 50000 samples". With no requested count the "of"
              // part goes, and zero kept reads "no samples" even when 1000 were requested.
              f.keptSamples = 20000;
              f.requestedSamples = 50000;
            }),
       "recording: the instrument was unplugged; 20000 of 50000 samples were kept"},
      {with(Failure(DeviceStep::kRecording, kCommunicationFailure),
            [](auto& f) { f.keptSamples = 1; }),
       "recording: the stream stopped (no data in time, or bytes were lost); 1 sample was kept"},
      {with(Failure(DeviceStep::kRecording, kCommunicationFailure),
            [](auto& f) { f.requestedSamples = 1000; }),
       "recording: the stream stopped (no data in time, or bytes were lost); no samples were "
       "kept"},
      {with(Failure(DeviceStep::kRecording, kInvalidArgument),
            [](auto& f) { f.requestedSamples = 1000; }),
       "recording: the settings were refused (clock, count or trigger); no samples were kept"},
      {with(Failure(DeviceStep::kRecording, FT_OTHER_ERROR),
            [](auto& f) {
              f.keptSamples = 5;
              f.requestedSamples = 6;
            }),
       "recording: the driver failed (driver status 18); 5 of 6 samples were kept"},
      // What the backend told of the link names the cause; without it the status does.
      {with(Failure(DeviceStep::kRecording, kCommunicationFailure),
            [](auto& f) {
              // Same status as the rows above that say "no data in time, or bytes were lost"; only
              // the link fault narrows it to one cause.
              f.keptSamples = 10;
              f.linkFault = LinkFault::kReaderBehind;
            }),
       "recording: bytes were lost: the program fell behind the stream by more than its "
       "buffer; 10 samples were kept"},
      {with(Failure(DeviceStep::kRecording, kCommunicationFailure),
            [](auto& f) { f.linkFault = LinkFault::kTransferFailed; }),
       "recording: bytes were lost: a USB transfer failed; no samples were kept"},
      {Failure(DeviceStep::kListing, FT_INSUFFICIENT_RESOURCES),
       "listing the instruments: the driver failed (driver status 5)"},
      {Failure(DeviceStep::kListing, FT_DEVICE_NOT_FOUND),
       "listing the instruments: the driver failed (driver status 2)"},
      {with(Failure(DeviceStep::kListing, FT_DEVICE_NOT_FOUND),
            [](auto& f) {
              // Without the unreadable mark this status would give the "driver status 2" text of
              // the row above.
              f.serialText = "XY";
              f.serialUnreadable = true;
            }),
       "listing the instruments: the serial number 'XY' of a KTV-58 cannot be read as a number"},
      // The driver's own account wins whatever the step.
      {with(Failure(DeviceStep::kOpening, FT_DEVICE_NOT_FOUND),
            [](auto& f) { f.unopenable = "KTV-58 77 cannot be opened; fix: re-plug"; }),
       "KTV-58 77 cannot be opened; fix: re-plug"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeviceFailureCause(c.failure), c.cause);
    // The message is the status text, one newline and the cause, compared whole, so a change to
    // either part shows here.
    EXPECT_EQ(DeviceFailureMessage(c.failure),
              std::string(DeviceStatusMessage(c.failure.status)) + "\n" + c.cause);
  }
}

// An unplug and a failed EEPROM read share their first line; the second tells them apart.
TEST(DeviceFailureCauseTest, OneFirstLineForTwoFaultsTwoCauses) {
  const std::string unplug = RecordingFailureMessage(FT_IO_ERROR, 100, 1000);
  const std::string eeprom =
      DeviceFailureMessage(Failure(DeviceStep::kReadingCalibration, FT_EEPROM_READ_FAILED));
  EXPECT_EQ(test::FirstLine(unplug), "その他のエラーが発生しました");
  EXPECT_EQ(test::FirstLine(eeprom), "その他のエラーが発生しました");
  EXPECT_NE(test::CauseLine(unplug), test::CauseLine(eeprom));
}

// Opens through the scripted driver and keeps what OpenInstrument hands back, so a test can look
// at handle, block and message after each attempt.
class OpenInstrumentTest : public test::ScriptedFixture {
 protected:
  // Handle and message are reset on each attempt; a message still reading "unchanged" afterwards
  // proves that the call did not write it.
  DeviceStatus Open(const char* serial) {
    handle = nullptr;
    message = "unchanged";
    // The ktv:: is needed: the fixture has a member of the same name, which an unqualified call
    // would find first.
    return ktv::OpenInstrument(driver, serial, handle, block, message);
  }
  FT_HANDLE handle = nullptr;
  CalibrationBlock block;
  std::string message;
};

TEST_F(OpenInstrumentTest, SaysWhichStepFailedAndLeavesNothingOpen) {
  EXPECT_EQ(Open(nullptr), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(message, "デバイスが見つかりません\nopening the instrument: no KTV-58 is attached");
  AddInstrument({}, "1001");
  EXPECT_EQ(Open("7"), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(test::CauseLine(message),
            "opening the instrument: no KTV-58 with serial number 7 is attached");

  // Only the fifth EEPROM read fails, after four words have come through. The earlier attempts
  // ended before reading any, so the count starts here, and the retry below carries on past the
  // failing call.
  fake.FailCall(FtCall::ReadEE, FT_EEPROM_READ_FAILED, 5);
  EXPECT_EQ(Open("1001"), FT_EEPROM_READ_FAILED);
  EXPECT_EQ(message,
            "その他のエラーが発生しました\nreading the calibration: the instrument's EEPROM could "
            "not be read (driver status 11)");
  // The instrument was already open when the read failed, so OpenInstrument has to close it again
  // before returning.
  EXPECT_FALSE(fake.IsOpen(0));

  EXPECT_EQ(Open("1001"), kDeviceOk);
  EXPECT_EQ(message, "unchanged");
  EXPECT_TRUE(fake.IsOpen(0));
  EXPECT_EQ(block.bytes, test::MicroVoltBlock().bytes);
}

// The simulated instrument's "open=denied" is on the bus but not listed, as a
// device node without permission is: found, it cannot be opened, and the
// message names it with the fix.
TEST(OpenInstrumentSimulated, AnInstrumentThatMayNotBeOpenedIsNamedWithTheFix) {
  // A null serial accepts any instrument, so the denied one is named then too. Asking for 5 while
  // 77 is denied gives the plain not-found text, because 77 is not the one wanted.
  const struct {
    const char* setup;
    const char* serial;
    const char* message;
  } cases[] = {
      {"serial=77,open=denied", "77",
       "デバイスをオープンできません\nKTV-58 77 (simulated) cannot be opened: no permission for "
       "its device node; fix: install the udev rule (sudo make install), then re-plug the "
       "instrument"},
      {"serial=77,open=denied", nullptr,
       "デバイスをオープンできません\nKTV-58 77 (simulated) cannot be opened: no permission for "
       "its device node; fix: install the udev rule (sudo make install), then re-plug the "
       "instrument"},
      {"serial=1;serial=77,open=denied", "5",
       "デバイスが見つかりません\nopening the instrument: no KTV-58 with serial number 5 is "
       "attached"},
      {"serial=77,open=fail", "77",
       "デバイスをオープンできません\nopening the instrument: the driver could not open it (driver "
       "status 3); another program may be using it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    VirtualClock clock;
    SimulatedDriver simulated(test::ParsedSetup(c.setup), clock);
    FT_HANDLE handle = nullptr;
    CalibrationBlock block;
    std::string message;
    // The status is only required to be a failure; the first line of the message, compared below,
    // tells which kind.
    EXPECT_NE(OpenInstrument(Driver{simulated, clock}, c.serial, handle, block, message),
              kDeviceOk);
    EXPECT_EQ(message, c.message);
  }
}

}  // namespace
}  // namespace ktv
