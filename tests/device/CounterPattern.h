#pragma once

// What a recording of the simulated counter pattern must hold, sample by sample: without a
// trigger, sample i of an internal clock with divider D is frame 1 + i D of the stream (frame
// 0 is the priming frame), whose code is the frame number modulo 2^22.

#include <cstdint>

#include "device/CalibrationBlock.h"
#include "device/CalibrationCurve.h"
#include "device/backends/simulated/SimulatedCalibration.h"

namespace ktv::test {

inline int32_t CounterCode(uint64_t frame) {
  return static_cast<int32_t>(frame & ((1u << 22) - 1));
}

class CounterPattern {
 public:
  // The curve the program builds from the simulated instrument's EEPROM.
  explicit CounterPattern(int32_t divider) : divider_(divider) {
    const SimulatedCalibration calibration = DefaultSimulatedCalibration();
    curve_ =
        BuildCalibrationCurve(MakeCalibrationBlock(calibration.pointVolts, calibration.pointCodes));
  }

  double Volts(uint64_t sample) const {
    return CodeToVolts(curve_, CounterCode(1 + sample * static_cast<uint64_t>(divider_)));
  }

 private:
  int32_t divider_;
  CalibrationCurve curve_;
};

}  // namespace ktv::test
