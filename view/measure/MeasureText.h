#pragma once

// Texts of measured values: six significant digits, the time units of the cursor ("nS",
// "uS", "mS", "S"), and the dash that stands where nothing could be measured.

#include <cstdint>
#include <optional>
#include <string>

#include "numtext/SampleClock.h"

namespace ktv {

// What stands in a readout that cannot be made; its tooltip says why.
inline constexpr const char* kNotMeasured = "\u2014";

// A value or, where it cannot be made, why not.
struct Measured {
  std::optional<double> value;
  std::string reason;  // empty when there is a value
};

inline Measured Unmeasured(std::string reason) {
  return Measured{std::nullopt, std::move(reason)};
}

// Fixed notation with exactly `digits` significant digits ("1000.00", "0.00100000");
// "0" for zero, "nan"/"inf" as printf writes them.
std::string FormatSignificant(double value, int digits);

// "1000.00 Hz".
std::string FormatHertz(double hertz);
// Seconds in the time unit that holds their first digit: "1.00000 mS", "20.0000 uS".
std::string FormatSeconds(double seconds);
// A fraction as a percentage: 0.25 gives "25.0000 %".
std::string FormatPercent(double fraction);

// The text of a measurement: formatted, or the dash.
template <typename Format>
std::string MeasuredText(const Measured& measured, Format&& format) {
  return measured.value ? format(*measured.value) : std::string(kNotMeasured);
}

// Samples per second of a clock, 0 for an edge clock (no time axis).
double SampleRateHz(const SampleClock& clock);

// Time of a position in whole nanoseconds, as SampleClockTimeNs gives it, and for a position
// before 0 (a distance back) the same time negative: exact for the instrument's dividers,
// rounded to the nearest nanosecond (a half away from 0) for a file's own rate, held at the
// ends of int64. 0 for an edge clock and for a clock without a rate.
int64_t PositionTimeNs(const SampleClock& clock, int64_t position);

}  // namespace ktv
