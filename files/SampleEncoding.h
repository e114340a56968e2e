#pragma once

// How a file stores one sample, and turning stored samples into volts in the caller's own
// buffer: the bytes are read into the end of the room for the doubles and widened in place,
// so a read of any size needs one system call and no buffer of its own.

#include <cstddef>
#include <cstdint>

namespace ktv {

enum class SampleEncoding : uint8_t {
  kFloat32,  // IEEE 754 little-endian, volts
  kFloat64,
  kInt16,  // signed little-endian codes, volts = code * voltsPerCode
  kInt24,
};

struct SampleFormat {
  SampleEncoding encoding = SampleEncoding::kFloat64;
  double voltsPerCode = 1.0;  // integer encodings only
};

inline std::size_t StoredSampleBytes(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::kFloat32:
      return 4;
    case SampleEncoding::kInt16:
      return 2;
    case SampleEncoding::kInt24:
      return 3;
    case SampleEncoding::kFloat64:
      break;
  }
  return 8;
}

// Where in the room of `count` doubles the stored bytes of `count` samples go, in bytes from
// its start, so that DecodeInPlace never overwrites a byte it has yet to read.
inline std::size_t StoredBytesOffset(SampleEncoding encoding, std::size_t count) {
  return (sizeof(double) - StoredSampleBytes(encoding)) * count;
}

// The `count` stored samples at byte StoredBytesOffset of `out` become volts in out[0, count).
void DecodeInPlace(const SampleFormat& format, double* out, std::size_t count);

}  // namespace ktv
