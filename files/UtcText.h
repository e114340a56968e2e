#pragma once

// A recording's start as the files we write hold it: "2027-01-02T05:04:06Z", UTC, ISO 8601.

#include <cstdint>
#include <string>

namespace ktv {

// Seconds since 1970-01-01T00:00:00Z as that text.
std::string UtcText(int64_t seconds);

// The seconds back from exactly that form; false for any other text, which is not ours.
bool ParseUtcText(const std::string& text, int64_t& seconds);

}  // namespace ktv
