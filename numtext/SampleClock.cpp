/*
 * Turns a sample position or count into nanoseconds by integer arithmetic in 128 bits, where the
 * product with a 64-bit count cannot overflow, through the rate helpers when clockDivider is 0 and
 * from the divider otherwise.
 */
#include "numtext/SampleClock.h"

#include <limits>

namespace ktv {

namespace {

using Wide = __int128;

int64_t Held(Wide value) {
  constexpr Wide high = std::numeric_limits<int64_t>::max();
  constexpr Wide low = std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value > high ? high : value < low ? low : value);
}

unsigned __int128 RateExactNs(uint32_t rateHz, uint64_t i) {
  if (rateHz == 0) {
    return 0;
  }
  const unsigned __int128 ns = static_cast<unsigned __int128>(i) * 1'000'000'000u;
  // Adding half the rate makes the cutting division round to nearest: position 2 at 3 Hz is
  // (2000000000 + 1) / 3 = 666666667.
  return (ns + rateHz / 2) / rateHz;
}

int64_t RateTimeNs(uint32_t rateHz, uint64_t i) {
  return Held(static_cast<Wide>(RateExactNs(rateHz, i)));
}

}  // namespace

int64_t SampleClockTimeNs(const SampleClock& clock, uint64_t i) {
  if (clock.clockDivider == 0) {
    return RateTimeNs(clock.rateHz, i);
  }
  // Wrapping keeps a corrupt divider defined, as it always did.
  const auto period = static_cast<int32_t>(static_cast<uint32_t>(clock.clockDivider) * 20000u);
  return Held(static_cast<Wide>(period) * static_cast<Wide>(i));
}

int64_t SampleClockDurationNs(const SampleClock& clock, uint64_t count) {
  if (clock.clockDivider == 0) {
    return RateTimeNs(clock.rateHz, count);
  }
  // The divider is widened before the product, so its period is not cut to 32 bits: 200000 gives
  // 4000000000 ns a sample.
  return Held(static_cast<Wide>(clock.clockDivider) * 20000 * static_cast<Wide>(count));
}

unsigned __int128 SampleClockExactNs(const SampleClock& clock, uint64_t count) {
  if (clock.clockDivider == 0) {
    return RateExactNs(clock.rateHz, count);
  }
  if (clock.isEdge()) {
    return 0;
  }
  return static_cast<unsigned __int128>(static_cast<uint64_t>(clock.clockDivider) * 20000u) * count;
}

}  // namespace ktv
