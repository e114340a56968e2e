#pragma once

// "%.5f" for the volts of CSV lines and readouts, fast and locale-free.

#include <cstddef>

namespace ktv {

// The longest "%.5f" text of a double: "-" + 309 integer digits + "." + 5 decimals.
inline constexpr std::size_t kFixed5MaxLength = 1 + 309 + 1 + 5;

// Writes exactly the bytes printf("%.5f", v) gives in the C locale (no NUL) and returns
// their count; `out` needs kFixed5MaxLength bytes.
std::size_t AppendFixed5(char* out, double v);

}  // namespace ktv
