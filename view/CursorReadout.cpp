/*
 * Formats the cursor's time and voltage for display. The overloads for a clock divider and for
 * samples in memory end in the same formatters as the general ones, so the texts agree in form.
 */
#include "view/CursorReadout.h"

#include "numtext/NumberFormat.h"
#include "view/Statistics.h"
#include "view/ViewMapping.h"

namespace ktv {

bool CursorTimeText(const SampleClock& clock, uint64_t sampleCount, uint64_t cursorSample,
                    std::string& text) {
  if (clock.isEdge()) {
    return false;
  }
  text = FormatCursorTime(clock, sampleCount, SampleTimeNs(clock, cursorSample));
  return true;
}

bool CursorTimeText(int32_t clockDivider, int32_t sampleCount, uint64_t cursorSample,
                    std::string& text) {
  // Goes through the overload above, so the test for a clock without a time axis applies here too.
  return CursorTimeText(SampleClock{clockDivider, 0}, static_cast<uint32_t>(sampleCount),
                        cursorSample, text);
}

bool CursorVoltageText(const SampleSource& source, uint64_t sampleCount, uint64_t cursorSample,
                       std::string& text, FileError& error) {
  // Read into a local, so that text is assigned only after the read has succeeded.
  double volts = 0.0;
  if (!SampleAt(source, sampleCount, cursorSample, volts, error)) {
    return false;
  }
  text = FormatVolts(volts);
  return true;
}

std::string CursorVoltageText(const double* samples, uint64_t sampleCount, uint64_t cursorSample) {
  return FormatVolts(SampleAt(samples, sampleCount, cursorSample));
}

}  // namespace ktv
