#pragma once

// What a sample file says about its recording besides the samples: the settings the window
// keeps, and for a recording made by the tool the instrument and the start.

#include <cstdint>
#include <optional>
#include <string>

#include "numtext/SampleClock.h"

namespace ktv {

inline constexpr int32_t kBaseRateHz = 50'000;

struct RecordingInfo {
  // >= 1: divider of 50 kHz; -1 Edge-On; -2 Edge-Off; 0: a file's own rate, rateHz.
  int32_t clockDivider = 1;
  uint32_t rateHz = 0;  // with clockDivider 0 only: samples per second, >= 1
  uint8_t triggerMode = 0;
  double triggerThreshold = 0.0;
  std::string serial;                      // empty when not known
  std::optional<int64_t> startUtcSeconds;  // since 1970-01-01T00:00:00Z
  // An integer PCM WAV: the volts of code 2^(bits-1); 0 when the file stores none.
  double fullScaleVolts = 0.0;

  SampleClock clock() const { return {clockDivider, clockDivider == 0 ? rateHz : 0}; }
};

// The whole number of samples per second of an internal clock, or 0 when there is none (an
// edge clock, or a divider that does not divide 50 kHz, such as 2.5 Hz).
inline uint32_t WholeSampleRate(int32_t clockDivider) {
  return clockDivider >= 1 && kBaseRateHz % clockDivider == 0
             ? static_cast<uint32_t>(kBaseRateHz / clockDivider)
             : 0;
}

// The whole samples per second of a recording, its own rate included; 0 when there is none.
inline uint32_t WholeSampleRate(const RecordingInfo& info) {
  return info.clockDivider == 0 ? info.rateHz : WholeSampleRate(info.clockDivider);
}

// A file's whole rate as the recording's clock: the instrument's divider where the rate is
// one of its fifteen clocks (as the window's clock list knows them), else the rate itself.
void SetClockFromRate(uint32_t rateHz, RecordingInfo& info);

// The divider a waveform file stores for the recording: its own, or for a file's own rate the
// divider of 50 kHz it is (any 1 to 50000 is one); 0 for a rate that divides none.
int32_t WaveformDivider(const RecordingInfo& info);

}  // namespace ktv
