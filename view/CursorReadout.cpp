/*
 * Turns a cursor position into readout text by finding its time or its sample value and handing
 * that to the number formatter; neither function keeps state.
 */
#include "view/CursorReadout.h"

#include "numtext/NumberFormat.h"
#include "view/Statistics.h"
#include "view/ViewMapping.h"

namespace ktv {

bool CursorTimeText(int32_t clockDivider, int32_t sampleCount, uint32_t cursorSample,
                    std::string& text) {
  if (clockDivider < 0) {
    return false;
  }
  text = FormatCursorTime(clockDivider, sampleCount, SampleTimeNs(clockDivider, cursorSample));
  return true;
}

std::string CursorVoltageText(const double* samples, uint32_t sampleCount, uint32_t cursorSample) {
  return FormatVolts(SampleAt(samples, sampleCount, cursorSample));
}

}  // namespace ktv
