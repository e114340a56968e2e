#pragma once

// The instrument's calibration as it lies in EEPROM words 18 to 63: six
// points of a volt value and a raw code. The bytes are kept as read; the
// fields are decoded explicitly, little-endian, whatever the host is.

#include <array>
#include <cstddef>
#include <cstdint>

#include "device/Ktv58Protocol.h"

namespace ktv {

struct CalibrationBlock {
  static constexpr std::size_t kSize = 2 * kCalibrationWords;  // 92
  static constexpr std::size_t kPoints = 6;
  static constexpr std::size_t kVoltsOffset = 2;
  static constexpr std::size_t kCodesOffset = 50;

  std::array<uint8_t, kSize> bytes{};
};

// Point k (0 to 5).
double PointVolts(const CalibrationBlock& block, std::size_t k);
int32_t PointCode(const CalibrationBlock& block, std::size_t k);

// The inverse: a block holding these points, the unread bytes zero.
CalibrationBlock MakeCalibrationBlock(const std::array<double, CalibrationBlock::kPoints>& volts,
                                      const std::array<int32_t, CalibrationBlock::kPoints>& codes);

// The block as the EEPROM holds it from word kCalibrationFirstWord on, each word low byte first.
std::array<uint16_t, kCalibrationWords> CalibrationWords(const CalibrationBlock& block);

}  // namespace ktv
