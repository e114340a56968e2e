#pragma once

// The instrument a run has opened: the serial it is known by (empty when the listing could
// not tell which one opening by description took) and the volts its calibration lets a
// frame reach.

#include <string>

#include "device/CalibrationCurve.h"

namespace ktv {

struct RecordedInstrument {
  std::string serial;
  ReachableVolts reach;
};

}  // namespace ktv
