#pragma once

// Strict texts for how long a recording runs and how many samples it takes: checked
// character by character before conversion, exact to the nanosecond, locale-free.

#include <cstdint>
#include <string>

namespace ktv {

// "90s", "1.5h", "30min", "2d", "250ms"; a plain number is seconds ("90"). Digits with at
// most one "." that has a digit on each side, then one of ms, s, min, h, d. False for
// anything else, for 0, for a value that is not a whole number of nanoseconds, and above
// INT64_MAX nanoseconds (about 292 years).
bool ParseDurationText(const std::string& text, int64_t& nanoseconds);

// Digits only (leading zeros allowed), 1 to INT64_MAX.
bool ParseCountText(const std::string& text, int64_t& value);

}  // namespace ktv
