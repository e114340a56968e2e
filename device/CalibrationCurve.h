#pragma once

// Codes to volts: five straight segments through the six calibration points,
// the outer two extended beyond C0 and C5.

#include <array>
#include <cstdint>

#include "device/CalibrationBlock.h"

namespace ktv {

struct CalibrationCurve {
  static constexpr std::size_t kSegments = 5;
  std::array<double, kSegments> gain{};              // volts per code
  std::array<double, kSegments> offset{};            // volts
  std::array<int32_t, kSegments - 1> breakpoints{};  // C1 to C4
};

// The line of a nominal instrument, used when no segment of a block is sound:
// full-scale code 8,388,608 reads as 10 V.
inline constexpr double kNominalGain = 10.0 / 8388608.0;

CalibrationCurve BuildCalibrationCurve(const CalibrationBlock& block);

// A code equal to a breakpoint belongs to the segment above it.
inline double CodeToVolts(const CalibrationCurve& curve, int32_t code) {
  std::size_t k = 4;
  if (code < curve.breakpoints[0]) {
    k = 0;
  } else if (code < curve.breakpoints[1]) {
    k = 1;
  } else if (code < curve.breakpoints[2]) {
    k = 2;
  } else if (code < curve.breakpoints[3]) {
    k = 3;
  }
  return code * curve.gain[k] + curve.offset[k];
}

// The lowest and highest volts any code a frame can carry converts to: a threshold outside
// them is one the signal can never reach, and a file's full scale that covers them can hold
// every sample.
struct ReachableVolts {
  double lowest = 0.0;
  double highest = 0.0;
};
ReachableVolts ReachableVoltsOf(const CalibrationCurve& curve);

}  // namespace ktv
