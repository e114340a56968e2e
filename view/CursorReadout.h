#pragma once

// Texts of the cursor group: the time and the voltage at the cursor position.

#include <cstdint>
#include <string>

namespace ktv {

// Time of the position in the unit of the whole recording; false (no text, the
// readout is left as it is) for an external clock, which has no time axis.
bool CursorTimeText(int32_t clockDivider, int32_t sampleCount, uint32_t cursorSample,
                    std::string& text);

// "%.5f V" of the sample at the position; the end position shows the last sample.
std::string CursorVoltageText(const double* samples, uint32_t sampleCount, uint32_t cursorSample);

}  // namespace ktv
