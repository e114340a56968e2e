/*
 * Converts between samples per second and the divider of 50 kHz that gives them.
 */
#include "files/RecordingInfo.h"

#include "files/SettingsText.h"

namespace ktv {

namespace {

int32_t DividerOfRate(uint32_t rateHz) {
  return rateHz != 0 && kBaseRateHz % rateHz == 0 ? static_cast<int32_t>(kBaseRateHz / rateHz) : 0;
}

}  // namespace

void SetClockFromRate(uint32_t rateHz, RecordingInfo& info) {
  const int32_t divider = DividerOfRate(rateHz);
  // 20000 Hz leaves a remainder, so the divider is 0 and the rate itself is kept.
  const bool listed = divider >= 1 && ClockIndexFromDivider(divider) >= 0;
  info.clockDivider = listed ? divider : 0;
  info.rateHz = listed ? 0 : rateHz;
}

int32_t WaveformDivider(const RecordingInfo& info) {
  return info.clockDivider != 0 ? info.clockDivider : DividerOfRate(info.rateHz);
}

}  // namespace ktv
