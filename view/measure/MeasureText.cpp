/*
 * Formats measured values to a number of significant digits and converts clock positions to rates
 * and times. The hertz, seconds and percent texts scale their value, pass it to FormatSignificant
 * with six digits and append the unit. The clock functions give 0 for an edge clock, so callers
 * that divide by a rate must test for it first.
 */
#include "view/measure/MeasureText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "device/Ktv58Protocol.h"
#include "numtext/NumberFormat.h"

namespace ktv {

std::string FormatSignificant(double value, int digits) {
  if (value == 0.0 || !std::isfinite(value)) {
    return value == 0.0 ? "0" : FormatFixed(value, 0);
  }
  // The decimal exponent after rounding to the digits, so 999.9996 counts as 1000.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::scientific, digits - 1);
  const std::string scientific(buffer, result.ptr);
  const int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
  // 999.9996 at six digits becomes 1.00000e+03: exponent 3, two decimals, "1000.00". For 0.001 the
  // exponent is -3, giving eight decimals. 1234567 gives -1, held at 0, so its whole part is
  // printed in full.
  const int decimals = digits - 1 - exponent;
  return FormatFixed(value, decimals < 0 ? 0 : decimals);
}

std::string FormatHertz(double hertz) {
  return FormatSignificant(hertz, 6) + " Hz";
}

std::string FormatSeconds(double seconds) {
  static constexpr const char* kUnits[] = {"nS", "uS", "mS", "S"};
  const double magnitude = std::fabs(seconds);
  int unit = 3;
  // Steps down while the value is below one of the current unit: 0.00002 passes S and mS and stops
  // at uS as 20.0000. Zero ends at nS; a NaN fails the comparison and stays at S. The unit is
  // chosen before rounding, so 0.9999999 reads "1000.00 mS".
  while (unit > 0 && magnitude < std::pow(10.0, 3 * (unit - 3))) {
    --unit;
  }
  return FormatSignificant(seconds * std::pow(10.0, 3 * (3 - unit)), 6) + " " + kUnits[unit];
}

std::string FormatPercent(double fraction) {
  return FormatSignificant(fraction * 100.0, 6) + " %";
}

double SampleRateHz(const SampleClock& clock) {
  if (clock.isEdge()) {
    return 0.0;
  }
  return clock.clockDivider >= 1 ? static_cast<double>(kFramesPerSecond) / clock.clockDivider
                                 : static_cast<double>(clock.rateHz);
}

int64_t PositionTimeNs(const SampleClock& clock, int64_t position) {
  if (clock.isEdge()) {
    return 0;
  }
  // The clock's time of the distance, mirrored before 0, so a half rounds away from 0.
  const uint64_t distance =
      position < 0 ? 0 - static_cast<uint64_t>(position) : static_cast<uint64_t>(position);
  // The distance was negated as unsigned, so even the lowest int64 has a magnitude without
  // overflow.
  const int64_t ns = SampleClockTimeNs(clock, distance);
  return position < 0 ? -ns : ns;
}

}  // namespace ktv
