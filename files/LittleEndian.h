/*
 * Builds and splits integers byte by byte with shifts, so neither the host's byte order nor the
 * pointer's alignment matters; the caller provides as many bytes as the field is wide.
 */
#pragma once

// The little-endian fields of the file formats, whatever the host's byte order.

#include <cstdint>

namespace ktv {

inline uint16_t LittleU16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t LittleU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t LittleU64(const unsigned char* p) {
  // The low half comes first: p[4] to p[7] give bits 32 to 63.
  return LittleU32(p) | (static_cast<uint64_t>(LittleU32(p + 4)) << 32);
}

inline void PutLittleU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<unsigned char>(v >> (8 * i));
  }
}

inline void PutLittleU64(unsigned char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) {
    p[i] = static_cast<unsigned char>(v >> (8 * i));
  }
}

}  // namespace ktv
