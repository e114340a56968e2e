/*
 * Hashes a byte range to 64 bits: 32-byte stripes feed four independent lanes, the lanes fold into
 * one value, and the bytes left over are mixed in by steps of 8, 4 and 1 before a final scramble.
 * The constants, rotations and order of steps all shape the result, so changing one gives other
 * sums for the same bytes.
 */
#include "files/Checksum.h"

#include <bit>
#include <cstring>

#include "files/LittleEndian.h"

namespace ktv {

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

uint64_t Round(uint64_t lane, uint64_t input) {
  return std::rotl(lane + input * kPrime2, 31) * kPrime1;
}

uint64_t Merge(uint64_t hash, uint64_t lane) {
  return (hash ^ Round(0, lane)) * kPrime1 + kPrime4;
}

}  // namespace

uint64_t Checksum64(const void* data, std::size_t size, uint64_t seed) {
  const auto* p = static_cast<const unsigned char*>(data);
  const unsigned char* const end = p + size;
  uint64_t hash;
  if (size >= 32) {
    // Unsigned arithmetic wraps, so seed - kPrime1 is well defined for seed 0 too.
    uint64_t lanes[4] = {seed + kPrime1 + kPrime2, seed + kPrime2, seed, seed - kPrime1};
    for (; end - p >= 32; p += 32) {
      for (int i = 0; i < 4; ++i) {
        lanes[i] = Round(lanes[i], LittleU64(p + 8 * i));
      }
    }
    hash = std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) + std::rotl(lanes[2], 12) +
           std::rotl(lanes[3], 18);
    for (const uint64_t lane : lanes) {
      hash = Merge(hash, lane);
    }
  } else {
    hash = seed + kPrime5;
  }
  hash += size;
  // At most 31 bytes are left here. For a size of 45, one stripe leaves 13: one step of 8, one of
  // 4 and one single byte.
  for (; end - p >= 8; p += 8) {
    hash = std::rotl(hash ^ Round(0, LittleU64(p)), 27) * kPrime1 + kPrime4;
  }
  if (end - p >= 4) {
    hash = std::rotl(hash ^ (LittleU32(p) * kPrime1), 23) * kPrime2 + kPrime3;
    p += 4;
  }
  for (; p < end; ++p) {
    hash = std::rotl(hash ^ (static_cast<uint64_t>(*p) * kPrime5), 11) * kPrime1;
  }
  // The right shifts carry high bits down and the multiplications carry low bits up, so late input
  // reaches the whole result.
  hash ^= hash >> 33;
  hash *= kPrime2;
  hash ^= hash >> 29;
  hash *= kPrime3;
  hash ^= hash >> 32;
  return hash;
}

}  // namespace ktv
