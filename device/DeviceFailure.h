#pragma once

// What the user is told when the instrument fails: the status text of
// DeviceStatusMessage as the first line, then a second line in English with
// the step that failed and why ("reading the calibration from the
// instrument's EEPROM failed (driver status 11)"), and after a recording
// that ended early, how many of the samples asked for were kept.

#include <cstdint>
#include <string>

#include "device/CalibrationBlock.h"
#include "device/DeviceStatus.h"
#include "device/Driver.h"

namespace ktv {

enum class DeviceStep : uint8_t { kListing, kOpening, kReadingCalibration, kRecording };

struct DeviceFailure {
  DeviceFailure() = default;
  DeviceFailure(DeviceStep failedStep, DeviceStatus failedStatus)
      : step(failedStep), status(failedStatus) {}

  DeviceStep step = DeviceStep::kOpening;
  DeviceStatus status = kDeviceOk;
  // The serial number asked for (opening) or read (listing); empty: none.
  std::string serialText;
  // Listing: serialText was listed but reads as 0 or past the 32-bit limits.
  bool serialUnreadable = false;
  // The driver's line for a KTV-58 on the bus that cannot be opened: device, cause, fix.
  std::string unopenable;
  // A recording that failed: the samples kept, and those asked for (0: no count was set).
  int64_t keptSamples = 0;
  int64_t requestedSamples = 0;
  // What the backend told of the link's failure; it names the cause when it tells one.
  LinkFault linkFault = LinkFault::kNone;
};

// The second line alone.
std::string DeviceFailureCause(const DeviceFailure& failure);
// DeviceStatusMessage of the status, a line break, the cause.
std::string DeviceFailureMessage(const DeviceFailure& failure);

// The messages of the steps outside opening: a failed listing, a listed serial
// number that cannot be read as one (status 2), ...
std::string ListingFailureMessage(DeviceStatus status);
std::string UnreadableSerialMessage(const std::string& serialText);
// "デバイスをオープンできません", then the driver's line for a KTV-58 that is on the
// bus but cannot be opened.
std::string UnopenableMessage(const std::string& problem);
// A recording that ended with status after keptSamples of requestedSamples (0:
// no count was set) were stored, the link having failed with linkFault.
std::string RecordingFailureMessage(DeviceStatus status, int64_t keptSamples,
                                    int64_t requestedSamples,
                                    LinkFault linkFault = LinkFault::kNone);

// OpenCalibratedDevice, and on failure `message` as DeviceFailureMessage gives
// it: the step that failed, and for an instrument that is on the bus but cannot
// be opened, the driver's account of it. `failedStep` (if given) says which step that was.
DeviceStatus OpenInstrument(const Driver& driver, const char* serialText, FT_HANDLE& handle,
                            CalibrationBlock& block, std::string& message,
                            DeviceStep* failedStep = nullptr);

}  // namespace ktv
