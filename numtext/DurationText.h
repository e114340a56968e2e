#pragma once

// Strict texts for how long a recording runs and how many samples it takes: checked
// character by character before conversion, exact to the nanosecond, locale-free.

#include <cstdint>
#include <string>

namespace ktv {

// "90s", "2m", "1h30m", "1.5h", ".5s", "30min", "2d", "250ms"; a plain number is seconds
// ("90"). One or more parts of a number (digits with at most one ".", which may start or end
// it as sleep allows: ".5s", "5.s") and a unit, the units in falling order, each at most
// once: d, h, m or min (minutes, as sleep and timeout read "m"), s, ms. False for anything
// else, for 0, for a part that is not a whole number of nanoseconds, and above INT64_MAX
// nanoseconds (about 292 years).
bool ParseDurationText(const std::string& text, int64_t& nanoseconds);

// The same texts and 0 ("0s", "0.0ms"): a point in time rather than a length.
bool ParseTimeText(const std::string& text, int64_t& nanoseconds);

// The forms ParseDurationText takes, for help texts and the messages that refuse one.
inline constexpr const char* kDurationForms = "90s, 2m, 1h30m, 1.5h, 250ms, 2d";

// Digits only (leading zeros allowed), 1 to INT64_MAX.
bool ParseCountText(const std::string& text, int64_t& value);

}  // namespace ktv
