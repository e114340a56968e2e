#include "files/SampleEncoding.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ktv {

namespace {

// Through a small buffer on the stack: the loop over it has no overlap to fear and is
// vectorised, and the buffer is taken before any of its samples' room is written.
constexpr std::size_t kChunkSamples = 512;

void DecodeChunk(const SampleFormat& format, const unsigned char* __restrict in, std::size_t count,
                 double* __restrict out) {
  switch (format.encoding) {
    case SampleEncoding::kFloat32:
      for (std::size_t i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, in + 4 * i, 4);
        if constexpr (std::endian::native == std::endian::big) {
          bits = __builtin_bswap32(bits);
        }
        out[i] = static_cast<double>(std::bit_cast<float>(bits));
      }
      break;
    case SampleEncoding::kInt16:
      for (std::size_t i = 0; i < count; ++i) {
        const auto code = static_cast<int16_t>(in[2 * i] | (in[2 * i + 1] << 8));
        out[i] = static_cast<double>(code) * format.voltsPerCode;
      }
      break;
    case SampleEncoding::kInt24:
      for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* p = in + 3 * i;
        // The top byte's sign reaches the upper bits through the signed shift.
        const int32_t code = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 |
                                                  static_cast<uint32_t>(p[1]) << 16 |
                                                  static_cast<uint32_t>(p[2]) << 24) >>
                             8;
        out[i] = static_cast<double>(code) * format.voltsPerCode;
      }
      break;
    case SampleEncoding::kFloat64:
      break;
  }
}

}  // namespace

void DecodeInPlace(const SampleFormat& format, double* out, std::size_t count) {
  if (format.encoding == SampleEncoding::kFloat64) {
    if constexpr (std::endian::native == std::endian::big) {
      for (std::size_t i = 0; i < count; ++i) {
        out[i] = std::bit_cast<double>(__builtin_bswap64(std::bit_cast<uint64_t>(out[i])));
      }
    }
    return;
  }
  const std::size_t bytes = StoredSampleBytes(format.encoding);
  const auto* stored =
      reinterpret_cast<const unsigned char*>(out) + StoredBytesOffset(format.encoding, count);
  unsigned char chunk[kChunkSamples * 4];
  // Sample i's double ends at byte 8(i + 1), never past the stored bytes of sample i + 1.
  // Far from the end a chunk's doubles end before its stored bytes begin and are widened
  // straight from them; near it, from a copy.
  const auto* room = reinterpret_cast<const unsigned char*>(out);
  for (std::size_t at = 0; at < count; at += kChunkSamples) {
    const std::size_t n = std::min(kChunkSamples, count - at);
    const unsigned char* in = stored + at * bytes;
    if (room + (at + n) * sizeof(double) > in) {
      std::memcpy(chunk, in, n * bytes);
      in = chunk;
    }
    DecodeChunk(format, in, n, out + at);
  }
}

}  // namespace ktv
