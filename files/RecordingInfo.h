#pragma once

// What a sample file says about its recording besides the samples: the settings the window
// keeps, and for a recording made by the tool the instrument and the start.

#include <cstdint>
#include <optional>
#include <string>

namespace ktv {

inline constexpr int32_t kBaseRateHz = 50'000;

struct RecordingInfo {
  int32_t clockDivider = 1;  // >= 1: divider of 50 kHz; -1 Edge-On; -2 Edge-Off
  uint8_t triggerMode = 0;
  double triggerThreshold = 0.0;
  std::string serial;                      // empty when not known
  std::optional<int64_t> startUtcSeconds;  // since 1970-01-01T00:00:00Z
};

// The whole number of samples per second of an internal clock, or 0 when there is none (an
// edge clock, or a divider that does not divide 50 kHz, such as 2.5 Hz).
inline uint32_t WholeSampleRate(int32_t clockDivider) {
  return clockDivider >= 1 && kBaseRateHz % clockDivider == 0
             ? static_cast<uint32_t>(kBaseRateHz / clockDivider)
             : 0;
}

}  // namespace ktv
