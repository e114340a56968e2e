#pragma once

// The six-point calibration a simulated instrument carries in its EEPROM, and
// its inverse: the code the instrument sends for a voltage, so that the
// program's calibration curve gives the voltage back.

#include <array>
#include <cstdint>

#include "device/Ktv58Protocol.h"

namespace ktv {

struct SimulatedCalibration {
  std::array<double, 6> pointVolts;
  std::array<int32_t, 6> pointCodes;  // rising
};

// Rising codes over about +-10.5 V (the code range reaches about +-11 V)
// with slightly different gains per
// segment, so a reader that treats the curve as one straight line is off.
SimulatedCalibration DefaultSimulatedCalibration();

// Inverse of the five-segment curve, extended beyond the outer points;
// rounded and clamped to the 24-bit code range.
int32_t VoltsToCode(const SimulatedCalibration& calibration, double volts);

// The whole EEPROM of the interface chip: an FTDI-style header in the words
// before the calibration block, the block after it.
std::array<uint16_t, kEepromWords> SimulatedEeprom(const SimulatedCalibration& calibration);

}  // namespace ktv
