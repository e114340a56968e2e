/*
 * Puts a failure of the instrument into words: the status text on the first line, then the failed
 * step and its cause. The message functions fill a DeviceFailure and pass it to
 * DeviceFailureMessage, whose second line comes from DeviceFailureCause, which words it by step
 * unless the driver gave its own account. OpenInstrument does the opening and the calibration read
 * itself, noting the step as it goes so that a failure is told against the right one.
 */
#include "device/DeviceFailure.h"

#include <vector>

#include "device/DeviceLink.h"

namespace ktv {

namespace {

std::string DriverStatus(DeviceStatus status) {
  return "(driver status " + std::to_string(status) + ")";
}

// An empty serialText means no particular instrument was asked for, so the not-found text then
// names no serial number.
std::string Opening(const DeviceFailure& failure) {
  const std::string step = "opening the instrument: ";
  switch (failure.status) {
    case FT_DEVICE_NOT_FOUND:
      return step + (failure.serialText.empty()
                         ? std::string("no KTV-58 is attached")
                         : "no KTV-58 with serial number " + failure.serialText + " is attached");
    case FT_DEVICE_NOT_OPENED:
      return step + "the driver could not open it " + DriverStatus(failure.status) +
             "; another program may be using it";
    case FT_IO_ERROR:
      return step + "it was unplugged or stopped answering on USB";
    // OpenDevice gives this status both when bytes keep arriving past the drain limit and when the
    // stop command is not fully written, hence the two causes.
    case kCommunicationFailure:
      return step + "it did not stop streaming when told to, or stopped answering";
    default:
      return step + "the driver failed " + DriverStatus(failure.status);
  }
}

// The backend's account of a failed link; empty when it gave none.
std::string LinkFaultText(LinkFault fault) {
  // kNone leaves the switch and gives the empty text, which WhyTheRecordingFailed takes as no
  // account given.
  switch (fault) {
    case LinkFault::kNone:
      break;
    case LinkFault::kUnplugged:
      return "the instrument was unplugged";
    case LinkFault::kNotAnswering:
      return "the instrument stopped answering on USB";
    case LinkFault::kChipOverrun:
      return "bytes were lost: the interface chip's buffer overran (USB fell behind the stream)";
    case LinkFault::kLineError:
      return "bytes were lost: the interface chip received bytes wrongly (framing error, break "
             "or receive-FIFO error)";
    case LinkFault::kTransferFailed:
      return "bytes were lost: a USB transfer failed";
    case LinkFault::kReaderBehind:
      return "bytes were lost: the program fell behind the stream by more than its buffer";
  }
  return "";
}

std::string WhyTheRecordingFailed(const DeviceFailure& failure) {
  const std::string told = LinkFaultText(failure.linkFault);
  // The link's account goes before the status because it is more exact: FT_IO_ERROR alone reads as
  // unplugged, but with kTransferFailed the user is told of a failed USB transfer instead.
  if (!told.empty()) {
    return told;
  }
  switch (failure.status) {
    case FT_IO_ERROR:
      return LinkFaultText(LinkFault::kUnplugged);
    case kCommunicationFailure:
      return "the stream stopped (no data in time, or bytes were lost)";
    case kInvalidArgument:
      return "the settings were refused (clock, count or trigger)";
    default:
      return "the driver failed " + DriverStatus(failure.status);
  }
}

// With 5 kept of 100 the text ends in "; 5 of 100 samples were kept". With 1 kept and no count set
// it ends in "; 1 sample was kept", while 1 of 10 stays plural. With none kept, the requested
// count is left out.
std::string Recording(const DeviceFailure& failure) {
  std::string cause = "recording: " + WhyTheRecordingFailed(failure);
  if (failure.keptSamples == 0) {
    return cause + "; no samples were kept";
  }
  cause += "; " + std::to_string(failure.keptSamples);
  if (failure.requestedSamples > 0) {
    cause += " of " + std::to_string(failure.requestedSamples);
  }
  return cause + (failure.keptSamples == 1 && failure.requestedSamples == 0 ? " sample was kept"
                                                                            : " samples were kept");
}

}  // namespace

std::string DeviceFailureCause(const DeviceFailure& failure) {
  // The driver's own account names the device, the cause and the fix.
  if (!failure.unopenable.empty()) {
    return failure.unopenable;
  }
  // Reached only without a driver's account, which replaces the whole line, the name of the step
  // included.
  switch (failure.step) {
    case DeviceStep::kListing:
      // Tested before the status is worded, since here the driver did not fail: the listing worked
      // and only the serial number's text was unusable.
      if (failure.serialUnreadable) {
        return "listing the instruments: the serial number '" + failure.serialText +
               "' of a KTV-58 cannot be read as a number";
      }
      return "listing the instruments: the driver failed " + DriverStatus(failure.status);
    case DeviceStep::kOpening:
      return Opening(failure);
    case DeviceStep::kReadingCalibration:
      return failure.status == FT_IO_ERROR
                 ? "reading the calibration: the instrument was unplugged"
                 : "reading the calibration: the instrument's EEPROM could not be read " +
                       DriverStatus(failure.status);
    case DeviceStep::kRecording:
      return Recording(failure);
  }
  // Each case above returns, so only a step value outside the enumeration gets here.
  return DriverStatus(failure.status);
}

std::string DeviceFailureMessage(const DeviceFailure& failure) {
  return std::string(DeviceStatusMessage(failure.status)) + "\n" + DeviceFailureCause(failure);
}

std::string ListingFailureMessage(DeviceStatus status) {
  return DeviceFailureMessage(DeviceFailure(DeviceStep::kListing, status));
}

std::string UnreadableSerialMessage(const std::string& serialText) {
  // The status is chosen here, not received from the driver; it decides the first line of the
  // message.
  DeviceFailure failure(DeviceStep::kListing, FT_DEVICE_NOT_FOUND);
  failure.serialText = serialText;
  failure.serialUnreadable = true;
  return DeviceFailureMessage(failure);
}

std::string UnopenableMessage(const std::string& problem) {
  // The step shows only if problem is empty; the text then falls back to a failed listing with
  // this status.
  DeviceFailure failure(DeviceStep::kListing, FT_DEVICE_NOT_OPENED);
  failure.unopenable = problem;
  return DeviceFailureMessage(failure);
}

std::string RecordingFailureMessage(DeviceStatus status, int64_t keptSamples,
                                    int64_t requestedSamples, LinkFault linkFault) {
  DeviceFailure failure(DeviceStep::kRecording, status);
  failure.keptSamples = keptSamples;
  failure.requestedSamples = requestedSamples;
  failure.linkFault = linkFault;
  return DeviceFailureMessage(failure);
}

// On success message and failedStep are left as they were, so a caller must look at the returned
// status before using either.
DeviceStatus OpenInstrument(const Driver& driver, const char* serialText, FT_HANDLE& handle,
                            CalibrationBlock& block, std::string& message, DeviceStep* failedStep) {
  // The default step is kOpening, so a failure of OpenDevice needs no step set.
  DeviceFailure failure;
  failure.serialText = serialText != nullptr ? serialText : "";
  // On failure OpenDevice has already closed whatever it opened; only the calibration read below
  // needs a close of its own.
  failure.status = OpenDevice(driver, serialText, handle);
  if (failure.status == FT_DEVICE_NOT_FOUND || failure.status == FT_DEVICE_NOT_OPENED) {
    // A fresh count tells which instruments are on the bus but cannot be opened, and why.
    uint32_t devices = 0;
    // The number in devices is not used; the call has to succeed before the list of unopenable
    // devices is consulted.
    if (driver.ft.ListDevices(&devices, nullptr, FT_LIST_NUMBER_ONLY) == FT_OK) {
      for (const UnopenableDevice& device : driver.ft.UnopenableDevices()) {
        // Without a serial number the first unopenable KTV-58 is reported; with one, only the
        // device whose serial matches it exactly, so another instrument's problem is not blamed.
        if (device.description == kInstrumentDescription &&
            (serialText == nullptr || device.serial == serialText)) {
          failure.unopenable = device.problem;
          break;
        }
      }
    }
  }
  if (failure.status == kDeviceOk) {
    // Set before the read, so that a failure there is worded as a calibration failure and not as
    // an opening one.
    failure.step = DeviceStep::kReadingCalibration;
    failure.status = ReadCalibration(driver, handle, block);
    if (failure.status != kDeviceOk) {
      // The result of the close is dropped, so failure.status still holds why the read failed.
      CloseDevice(driver, handle);
    }
  }
  if (failure.status != kDeviceOk) {
    message = DeviceFailureMessage(failure);
    if (failedStep != nullptr) {
      *failedStep = failure.step;
    }
  }
  return failure.status;
}

}  // namespace ktv
