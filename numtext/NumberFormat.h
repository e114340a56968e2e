#pragma once

// Exact, locale-free number and time texts. Times are whole nanoseconds in
// 64-bit integers; no floating point touches them.

#include <cstdint>
#include <string>

#include "numtext/SampleClock.h"

namespace ktv {

bool IntegerToText(int64_t value, std::string& text);
// value / 1000^unit as decimal text without trailing zeros; false for unit > 3.
bool FormatScaledInteger(int64_t value, std::string& text, uint32_t unit);

// Duration of a recording: "200 mS"; empty for an external clock (divider < 0).
std::string FormatTotalTime(int32_t clockDivider, uint32_t count);
// The same for a count of any length on any clock, a file's own rate included (a long
// recording read by the tool): SampleClockExactNs, so past 2^63 ns too.
std::string FormatLongTotalTime(const SampleClock& clock, uint64_t count);
// A time in the unit of the whole recording's duration (divider x 20 us x sampleCount).
std::string FormatCursorTime(int32_t clockDivider, int32_t sampleCount, int64_t timeNs);
// A time in the unit a duration of totalNs is shown in: the cursor's rule for any length.
std::string FormatTimeInUnitOf(int64_t totalNs, int64_t timeNs);
// The same for a recording of any length on any clock (SampleClockDurationNs).
std::string FormatCursorTime(const SampleClock& clock, uint64_t sampleCount, int64_t timeNs);

// printf("%.*f") in the C locale, whatever the process locale is.
std::string FormatFixed(double value, int decimals);
// "%d" without the locale.
std::string FormatInt(int64_t value);
// The shortest text that reads back as the same double, without the locale: "0.1", "1e-07".
std::string FormatShortest(double value);

}  // namespace ktv
