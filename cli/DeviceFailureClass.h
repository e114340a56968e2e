#pragma once

// The class of a failure of the instrument, from the step that failed.

#include "cli/ToolFailure.h"
#include "device/DeviceFailure.h"
#include "device/Ftd2xx.h"

namespace ktv {

inline FailureClass ClassOfStep(DeviceStep step, DeviceStatus status) {
  switch (step) {
    case DeviceStep::kListing:
    case DeviceStep::kOpening:
      return status == FT_DEVICE_NOT_FOUND ? FailureClass::kNotFound : FailureClass::kNotOpenable;
    case DeviceStep::kReadingCalibration:
    case DeviceStep::kRecording:
      break;
  }
  return FailureClass::kLinkLost;
}

}  // namespace ktv
