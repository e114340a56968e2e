#pragma once

// The six-point calibration a simulated instrument carries in its EEPROM, and
// its inverse: the code the instrument sends for a voltage, so that the
// program's calibration curve gives the voltage back.

#include <array>
#include <cstdint>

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

// EEPROM words 18 to 63: the 92-byte block, each word low byte first; bytes
// 2..49 hold pointVolts, 50..73 pointCodes, little-endian.
std::array<uint16_t, 46> EncodeCalibrationWords(const SimulatedCalibration& calibration);

// The whole 64-word EEPROM of the interface chip: an FTDI-style header in
// words 0..17, the calibration block after it.
std::array<uint16_t, 64> SimulatedEeprom(const SimulatedCalibration& calibration);

}  // namespace ktv
