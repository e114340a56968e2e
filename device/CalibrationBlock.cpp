/*
 * Converts between the raw calibration bytes and their points or EEPROM words, using shifts so
 * that the host's byte order has no effect. Volts fill bytes 2 to 49 and codes bytes 50 to 73; the
 * rest are carried but not decoded.
 */
#include "device/CalibrationBlock.h"

#include <bit>

namespace ktv {
namespace {

uint64_t LoadLittle(const CalibrationBlock& block, std::size_t at, std::size_t size) {
  uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // Widened before the shift, because the last byte of a double moves up by 56 bits, more than
    // an int holds.
    value |= uint64_t{block.bytes[at + i]} << (8 * i);
  }
  return value;
}

void StoreLittle(CalibrationBlock& block, std::size_t at, std::size_t size, uint64_t value) {
  for (std::size_t i = 0; i < size; ++i) {
    block.bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

}  // namespace

double PointVolts(const CalibrationBlock& block, std::size_t k) {
  return std::bit_cast<double>(LoadLittle(block, CalibrationBlock::kVoltsOffset + 8 * k, 8));
}

int32_t PointCode(const CalibrationBlock& block, std::size_t k) {
  // Narrowing to 32 bits first brings back the sign: four bytes of 0xFF give -1, not 4294967295.
  return static_cast<int32_t>(
      static_cast<uint32_t>(LoadLittle(block, CalibrationBlock::kCodesOffset + 4 * k, 4)));
}

CalibrationBlock MakeCalibrationBlock(const std::array<double, CalibrationBlock::kPoints>& volts,
                                      const std::array<int32_t, CalibrationBlock::kPoints>& codes) {
  CalibrationBlock block;
  for (std::size_t k = 0; k < CalibrationBlock::kPoints; ++k) {
    StoreLittle(block, CalibrationBlock::kVoltsOffset + 8 * k, 8,
                std::bit_cast<uint64_t>(volts[k]));
    StoreLittle(block, CalibrationBlock::kCodesOffset + 4 * k, 4, static_cast<uint32_t>(codes[k]));
  }
  return block;
}

std::array<uint16_t, kCalibrationWords> CalibrationWords(const CalibrationBlock& block) {
  std::array<uint16_t, kCalibrationWords> words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<uint16_t>(block.bytes[2 * i] | block.bytes[2 * i + 1] << 8);
  }
  return words;
}

}  // namespace ktv
