/*
 * Supplies the calibration points and uses them both ways: as the block stored in the EEPROM image
 * and, inverted, to turn volts into codes, so both must come from the same points.
 */
#include "device/backends/simulated/SimulatedCalibration.h"

#include <algorithm>
#include <cmath>

#include "device/CalibrationBlock.h"

namespace ktv {

SimulatedCalibration DefaultSimulatedCalibration() {
  return {{-10.5, -5.0, -1.0, 1.0, 5.0, 10.5},
          {-8000000, -3800000, -760000, 765000, 3812000, 8005000}};
}

int32_t VoltsToCode(const SimulatedCalibration& calibration, double volts) {
  const auto& v = calibration.pointVolts;
  const auto& c = calibration.pointCodes;
  // Finds the segment by its upper point; volts beyond the outer points stay in segment 1 or 5 and
  // extend its line. For 3 V the loop stops at segment 4, giving 765000 + 2 * 3047000 / 4 =
  // 2288500.
  size_t segment = 1;
  while (segment < 5 && volts >= v[segment])
    ++segment;
  const double code = c[segment - 1] + (volts - v[segment - 1]) *
                                           (static_cast<double>(c[segment]) - c[segment - 1]) /
                                           (v[segment] - v[segment - 1]);
  // The negated test is what catches NaN, which would pass a plain less-than test and reach
  // lround.
  if (!(code > kLowestCode))
    return kLowestCode;  // NaN lands here too
  if (code >= kHighestCode)
    return kHighestCode;
  return static_cast<int32_t>(std::lround(code));
}

std::array<uint16_t, kEepromWords> SimulatedEeprom(const SimulatedCalibration& calibration) {
  std::array<uint16_t, kEepromWords> eeprom{};
  eeprom[0] = 0x4000;  // self powered off, no remote wake-up
  eeprom[1] = kFtdiVendorId;
  eeprom[2] = 0x6001;  // product
  eeprom[3] = 0x0600;  // device release
  eeprom[4] = 0x2d80;  // bus powered, 90 mA
  CalibrationBlock block = MakeCalibrationBlock(calibration.pointVolts, calibration.pointCodes);
  block.bytes[0] = 0x01;  // a layout tag no reader looks at
  const std::array<uint16_t, kCalibrationWords> words = CalibrationWords(block);
  std::copy(words.begin(), words.end(), eeprom.begin() + kCalibrationFirstWord);
  return eeprom;
}

}  // namespace ktv
