#pragma once

// A 64-bit checksum of bytes: xxHash64 (four lanes of multiply and rotate), checked against its
// published values; fast enough to check a cached index of many megabytes on every open, and
// sensitive to any change of a bit. Not for defending against anyone.

#include <cstddef>
#include <cstdint>

namespace ktv {

uint64_t Checksum64(const void* data, std::size_t size, uint64_t seed = 0);

}  // namespace ktv
