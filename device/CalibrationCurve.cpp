#include "device/CalibrationCurve.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ktv {
namespace {

// A line is sound when every code a frame can carry converts to a finite value.
bool IsSound(double gain, double offset) {
  return std::isfinite(gain) && std::isfinite(offset) &&
         std::isfinite(kLowestCode * gain + offset) && std::isfinite(kHighestCode * gain + offset);
}

}  // namespace

// Policy for blocks that are not rising: a segment whose two codes are equal
// or falling, or whose line is not finite over the whole code range, takes
// the line of its nearest sound neighbour (the lower one on a tie); with no
// sound segment at all, every segment takes the nominal line. So no block,
// however broken its EEPROM, can put inf or NaN volts into a recording.
// Sound segments keep exactly the arithmetic below, step by step.
CalibrationCurve BuildCalibrationCurve(const CalibrationBlock& block) {
  CalibrationCurve curve;
  std::array<bool, CalibrationCurve::kSegments> sound{};
  bool anySound = false;
  for (std::size_t k = 1; k <= CalibrationCurve::kSegments; ++k) {
    const int32_t lowCode = PointCode(block, k - 1);
    const int32_t highCode = PointCode(block, k);
    // 64-bit so that codes far apart cannot overflow; for codes a frame can
    // carry the difference is the same as in 32-bit arithmetic.
    const int64_t codeStep = int64_t{highCode} - int64_t{lowCode};
    const double difference = static_cast<double>(codeStep);
    const double slope = ((PointVolts(block, k) - PointVolts(block, k - 1)) * 10000.0) / difference;
    const double intercept = PointVolts(block, k) * 10000.0 - static_cast<double>(highCode) * slope;
    curve.gain[k - 1] = slope / 10000.0;
    curve.offset[k - 1] = intercept / 10000.0;
    sound[k - 1] = codeStep > 0 && IsSound(curve.gain[k - 1], curve.offset[k - 1]);
    anySound = anySound || sound[k - 1];
    if (k < CalibrationCurve::kSegments) {
      curve.breakpoints[k - 1] = highCode;
    }
  }
  const int segments = static_cast<int>(CalibrationCurve::kSegments);
  for (int k = 0; k < segments; ++k) {
    if (sound[k]) {
      continue;
    }
    if (!anySound) {
      curve.gain[k] = kNominalGain;
      curve.offset[k] = 0.0;
      continue;
    }
    for (int distance = 1; distance < segments; ++distance) {
      const int lower = k - distance;
      const int upper = k + distance;
      const int from = (lower >= 0 && sound[lower])         ? lower
                       : (upper < segments && sound[upper]) ? upper
                                                            : -1;
      if (from >= 0) {
        curve.gain[k] = curve.gain[from];
        curve.offset[k] = curve.offset[from];
        break;
      }
    }
  }
  return curve;
}

// Each segment is a line, so the extremes lie where a segment ends: at the ends of the code
// range and on either side of each breakpoint inside it.
ReachableVolts ReachableVoltsOf(const CalibrationCurve& curve) {
  std::vector<int32_t> codes = {kLowestCode, kHighestCode};
  for (const int32_t breakpoint : curve.breakpoints) {
    for (const int64_t code : {int64_t{breakpoint} - 1, int64_t{breakpoint}}) {
      if (code >= kLowestCode && code <= kHighestCode) {
        codes.push_back(static_cast<int32_t>(code));
      }
    }
  }
  ReachableVolts range{CodeToVolts(curve, kLowestCode), CodeToVolts(curve, kLowestCode)};
  for (const int32_t code : codes) {
    range.lowest = std::min(range.lowest, CodeToVolts(curve, code));
    range.highest = std::max(range.highest, CodeToVolts(curve, code));
  }
  return range;
}

}  // namespace ktv
