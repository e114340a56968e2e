#pragma once

// Timing of a selection as a scope measures it: frequency and period as the mean over the
// whole periods between crossings of the mid level (with a hysteresis of 10 % of the
// range, so noise on an edge is not a crossing), the pulse widths, the duty cycle, and the
// rise and fall times from 10 % to 90 % of the range as the mean over the edges found.
// Positions are interpolated between samples. A measurement that cannot be made has no
// value and says why; a signal that does not swing from below 10 % to above 90 % of its
// range between its crossings (noise, a spike, a burst) has no edges, not edges from noise.

#include <atomic>
#include <cstdint>
#include <optional>

#include "files/SampleSource.h"
#include "numtext/SampleClock.h"
#include "view/measure/MeasureText.h"
#include "view/measure/Selection.h"
#include "view/measure/SelectionStatistics.h"

namespace ktv {

struct TimingMeasurements {
  Measured level;          // V: the mid level the crossings are counted at
  Measured periods;        // whole periods between crossings in one direction
  Measured frequency;      // Hz
  Measured period;         // s
  Measured positiveWidth;  // s, mean from a rising crossing to the next falling one
  Measured negativeWidth;  // s
  Measured dutyCycle;      // fraction: the mean positive width over the period
  Measured riseTime;       // s, 10 % to 90 %
  Measured rises;          // rising edges the rise time is the mean of
  Measured fallTime;       // s, 90 % to 10 %
  Measured falls;
};

// The timing of the selection, whose statistics (its maximum and minimum give the levels)
// the caller has. With an edge clock, which has no time axis, only the level and the counts.
// False with the read error, or kMeasureCancelled once cancel is set (a thread of the
// window's stops so).
bool MeasureTiming(const SampleSource& source, const SampleClock& clock, const Selection& selection,
                   const SelectionStatistics& statistics, TimingMeasurements& timing,
                   FileError& error, const std::atomic<bool>* cancel = nullptr);

// The readouts' texts: the value, or the dash with the reason for its tooltip.
struct TimingTexts {
  std::string level;
  std::string periods;
  std::string frequency;
  std::string period;
  std::string positiveWidth;
  std::string negativeWidth;
  std::string dutyCycle;
  std::string riseTime;
  std::string rises;
  std::string fallTime;
  std::string falls;
};
TimingTexts MakeTimingTexts(const TimingMeasurements& timing);

}  // namespace ktv
