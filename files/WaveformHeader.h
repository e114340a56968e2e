#pragma once

#include <cstdint>

namespace ktv {

// The four settings a waveform file carries, as read from its header.
struct WaveformHeader {
  int32_t clockDivider = 1;
  int32_t sampleCount = 0;  // 1 to 1,000,000 once read
  uint8_t triggerMode = 0;
  double triggerThreshold = 0.0;
};

}  // namespace ktv
