#pragma once

// One 3-byte frame of the instrument's stream: a signed 24-bit code, low
// byte first, whose lowest bit doubles as the digital flag.

#include <cstdint>

#include "device/Ktv58Protocol.h"

namespace ktv {

struct SampleFrame {
  int32_t code = 0;
  uint8_t flag = 0;
};

inline SampleFrame DecodeFrame(const uint8_t* bytes) {
  const uint32_t raw = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16;
  // Shift the sign bit of the 24-bit code into bit 31 and back to extend it.
  const int32_t code = static_cast<int32_t>(raw << 8) >> 8;
  return {code, static_cast<uint8_t>(bytes[0] & 1u)};
}

}  // namespace ktv
