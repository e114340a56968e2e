#pragma once

// The second cursor, B, against the first, A: B's own readouts and the differences of the
// pair. Positions run from 0 to the count (the end position reads as the last sample).

#include <cstdint>
#include <optional>
#include <string>

#include "files/SampleSource.h"
#include "numtext/SampleClock.h"

namespace ktv {

struct CursorPair {
  int64_t a = 0;
  int64_t b = 0;
  double voltageA = 0.0;
  double voltageB = 0.0;
  int64_t samples = 0;  // from A to B inclusive: |B - A| + 1

  double deltaVoltage() const { return voltageB - voltageA; }
};

struct CursorPairTexts {
  std::string bTime;         // empty with an edge clock, as the cursor's own time
  std::string bVoltage;      // "%.5f V"
  std::string deltaTime;     // t(B) - t(A) as the cursor time reads; "N samples" for an edge clock
  std::string deltaVoltage;  // "%.5f V"
  std::string inverseDeltaTime;  // "1000.00 Hz"; the dash where there is no time between them
  std::string inverseReason;     // why there is none, for the readout's tooltip
  std::string samples;           // "%d"
};

// The voltages at A and B, read from the source. False with the read error; a recording
// without samples reads 0 V, as the cursor does.
bool MeasureCursorPair(const SampleSource& source, int64_t a, int64_t b, CursorPair& pair,
                       FileError& error);

CursorPairTexts MakeCursorPairTexts(const CursorPair& pair, const SampleClock& clock,
                                    int64_t sampleCount);

// Δt in seconds; none for an edge clock.
std::optional<double> DeltaSeconds(const CursorPair& pair, const SampleClock& clock);

}  // namespace ktv
