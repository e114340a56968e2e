/*
 * Builds the EEPROM image of a simulated instrument and computes the codes it sends. Both work
 * from the same six points, so a reader that interpolates between the stored points gets back the
 * voltage given to VoltsToCode, within rounding and the code range.
 */
#include "device/SimulatedCalibration.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace ktv {

namespace {

constexpr int32_t kCodeMin = -(1 << 23);
constexpr int32_t kCodeMax = (1 << 23) - 1;

void PutLittleEndian(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

}  // namespace

SimulatedCalibration DefaultSimulatedCalibration() {
  return {{-10.5, -5.0, -1.0, 1.0, 5.0, 10.5},
          {-8000000, -3800000, -760000, 765000, 3812000, 8005000}};
}

int32_t VoltsToCode(const SimulatedCalibration& calibration, double volts) {
  const auto& v = calibration.pointVolts;
  const auto& c = calibration.pointCodes;
  size_t segment = 1;
  // Stopping at 5 lets the last segment carry on past its end, as the first does below its start.
  // With the default points, 0 V picks segment 3 and gives -760000 + 1 * 1525000 / 2 = 2500.
  while (segment < 5 && volts >= v[segment])
    ++segment;
  // Neighbouring pointVolts must differ, since their distance is the divisor.
  const double code = c[segment - 1] + (volts - v[segment - 1]) *
                                           (static_cast<double>(c[segment]) - c[segment - 1]) /
                                           (v[segment] - v[segment - 1]);
  // Written as a negation because every comparison with NaN is false.
  if (!(code > kCodeMin))
    return kCodeMin;  // NaN lands here too
  if (code >= kCodeMax)
    return kCodeMax;
  return static_cast<int32_t>(std::lround(code));
}

std::array<uint16_t, 46> EncodeCalibrationWords(const SimulatedCalibration& calibration) {
  uint8_t block[92] = {};
  block[0] = 0x01;  // word 18: a layout tag no reader looks at
  for (int k = 0; k < 6; ++k) {
    // The volts end at byte 49 and the codes at byte 73; the rest of the block stays zero.
    PutLittleEndian(block + 2 + 8 * k, std::bit_cast<uint64_t>(calibration.pointVolts[k]), 8);
    PutLittleEndian(block + 50 + 4 * k, static_cast<uint32_t>(calibration.pointCodes[k]), 4);
  }
  std::array<uint16_t, 46> words{};
  for (size_t i = 0; i < words.size(); ++i) {
    // Shifts make the word values independent of the host's byte order.
    words[i] = static_cast<uint16_t>(block[2 * i] | (block[2 * i + 1] << 8));
  }
  return words;
}

std::array<uint16_t, 64> SimulatedEeprom(const SimulatedCalibration& calibration) {
  std::array<uint16_t, 64> eeprom{};
  eeprom[0] = 0x4000;  // self powered off, no remote wake-up
  eeprom[1] = 0x0403;  // vendor
  eeprom[2] = 0x6001;  // product
  eeprom[3] = 0x0600;  // device release
  eeprom[4] = 0x2d80;  // bus powered, 90 mA
  const std::array<uint16_t, 46> block = EncodeCalibrationWords(calibration);
  // 18 header words plus 46 fill the 64 exactly.
  std::memcpy(eeprom.data() + 18, block.data(), sizeof block);
  return eeprom;
}

}  // namespace ktv
