#pragma once

// Texts of the cursor group: the time and the voltage at the cursor position.

#include <cstdint>
#include <string>

#include "files/SampleSource.h"
#include "numtext/SampleClock.h"

namespace ktv {

// Time of the position in the unit of the whole recording; false (no text, the
// readout is left as it is) for an external clock, which has no time axis.
bool CursorTimeText(const SampleClock& clock, uint64_t sampleCount, uint64_t cursorSample,
                    std::string& text);
// The same for a recording of the instrument's clock.
bool CursorTimeText(int32_t clockDivider, int32_t sampleCount, uint64_t cursorSample,
                    std::string& text);

// "%.5f V" of the sample at the position, read from the recording; the end position
// shows the last sample. False with the read's error, text untouched.
bool CursorVoltageText(const SampleSource& source, uint64_t sampleCount, uint64_t cursorSample,
                       std::string& text, FileError& error);
// The same for samples in memory, which cannot fail.
std::string CursorVoltageText(const double* samples, uint64_t sampleCount, uint64_t cursorSample);

}  // namespace ktv
