#pragma once

// The instrument's calibration as it lies in EEPROM words 18 to 63: six
// points of a volt value and a raw code. The bytes are kept as read; the
// fields are decoded explicitly, little-endian, whatever the host is.

#include <array>
#include <cstddef>
#include <cstdint>

namespace ktv {

struct CalibrationBlock {
  static constexpr uint32_t kFirstWord = 18;
  static constexpr uint32_t kLastWord = 63;
  static constexpr std::size_t kSize = 2 * (kLastWord - kFirstWord + 1);  // 92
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

}  // namespace ktv
