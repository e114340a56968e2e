#include "numtext/FixedFormat.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace ktv {

namespace {

constexpr uint64_t kScale = 100000;

std::size_t FallbackFixed5(char* out, double v) {
  const auto result = std::to_chars(out, out + kFixed5MaxLength, v, std::chars_format::fixed, 5);
  return static_cast<std::size_t>(result.ptr - out);
}

}  // namespace

std::size_t AppendFixed5(char* out, double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  // Above 2^63 the integer part no longer fits 64 bits; inf and nan land here too.
  if (biased >= 1023 + 63) {
    return FallbackFixed5(out, v);
  }
  const uint64_t mantissa = biased == 0 ? fraction : (fraction | (uint64_t{1} << 52));
  const int exponent = (biased == 0 ? 1 : biased) - 1075;  // |v| = mantissa * 2^exponent

  uint64_t integer = 0;
  uint64_t decimals = 0;
  if (exponent >= 0) {
    integer = mantissa << exponent;
  } else {
    const int shift = -exponent;
    uint64_t fractionBits = mantissa;
    if (shift < 64) {
      integer = mantissa >> shift;
      fractionBits = mantissa & ((uint64_t{1} << shift) - 1);
    }
    // fractionBits * 10^5 < 2^70, so beyond a shift of 71 the decimals are below one half
    // of the last place and round to zero.
    if (shift <= 71) {
      const unsigned __int128 scaled = static_cast<unsigned __int128>(fractionBits) * kScale;
      decimals = static_cast<uint64_t>(scaled >> shift);
      const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
      const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
      // printf rounds the exact binary value, half to even on an exact tie.
      if (rest > half || (rest == half && (decimals & 1) != 0)) {
        ++decimals;
      }
      if (decimals == kScale) {
        decimals = 0;
        ++integer;
      }
    }
  }

  char* p = out;
  if (negative) {
    *p++ = '-';
  }
  p = std::to_chars(p, p + 20, integer).ptr;
  *p = '.';
  for (int i = 5; i >= 1; --i) {
    p[i] = static_cast<char>('0' + decimals % 10);
    decimals /= 10;
  }
  return static_cast<std::size_t>(p + 6 - out);
}

}  // namespace ktv
