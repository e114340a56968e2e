#pragma once

// What `measure` and `spectrum` read: a recording opened as a SampleSource with its clock,
// and the selection --from and --to name in it.

#include <cstdint>
#include <memory>
#include <string>

#include "files/RecordingInfo.h"
#include "files/SampleSource.h"
#include "numtext/SampleClock.h"
#include "view/measure/Selection.h"

namespace ktv {

struct MeasuredRecording {
  std::unique_ptr<SampleSource> samples;
  RecordingInfo info;
  SampleClock clock;
  std::string note;  // what the opener says of a file cut short, for stderr
};

// The recording at path; false with the reader's message (both lines).
bool OpenMeasuredRecording(const std::string& path, MeasuredRecording& recording,
                           std::string& message);

// A cursor position from --from or --to: a bare whole number is a sample position, anything
// else a time with its unit ("1.5s", "250ms", "0s"), the first position at or after it for
// the start (roundUp), the last at or before it for the end. Positions run from 0 to the
// count, as the cursors' do. False with the reason.
bool ParsePositionText(const std::string& text, const SampleClock& clock, int64_t sampleCount,
                       bool roundUp, int64_t& position, std::string& reason);

// A cursor position's time in the unit of the recording's duration, as the cursor shows
// it; the dash for an edge clock, which has no time axis.
std::string PositionText(const SampleClock& clock, int64_t sampleCount, int64_t position);

}  // namespace ktv
