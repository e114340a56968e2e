/*
 * Measures two cursor positions against each other and words the result. MeasureCursorPair reads
 * the voltages and stores the positions; MakeCursorPairTexts then works from that pair and the
 * clock alone, without reading the source again. Differences are B minus A, so they turn negative
 * when B lies before A, while the sample count does not depend on the order.
 */
#include "view/measure/CursorPair.h"

#include <algorithm>

#include "device/Ktv58Protocol.h"
#include "numtext/NumberFormat.h"
#include "view/Statistics.h"
#include "view/measure/MeasureText.h"

namespace ktv {

namespace {

// The clamp lets a cursor at the end position, one past the last sample, read the last sample.
bool VoltageAt(const SampleSource& source, int64_t position, double& volts, FileError& error) {
  const int64_t count = source.count();
  if (count <= 0) {
    volts = 0.0;
    return true;
  }
  return source.Read(std::clamp<int64_t>(position, 0, count - 1), 1, &volts, error);
}

// One division from exact integers: the nanoseconds of a divider, or a file's own rate.
double InverseDeltaHz(const CursorPair& pair, const SampleClock& clock) {
  // Must not be 0: MakeCursorPairTexts handles equal positions before calling. A divider of 1 or
  // more takes precedence over rateHz. At a rate of 48000, a delta of 48 gives 1000 Hz and -48
  // gives -1000 Hz.
  const int64_t delta = pair.b - pair.a;
  if (clock.clockDivider >= 1) {
    return 1e9 / static_cast<double>(delta * clock.clockDivider * kNsPerFrame);
  }
  return static_cast<double>(clock.rateHz) / static_cast<double>(delta);
}

}  // namespace

bool MeasureCursorPair(const SampleSource& source, int64_t a, int64_t b, CursorPair& pair,
                       FileError& error) {
  pair = CursorPair{};
  pair.a = a;
  pair.b = b;
  // Both ends count: 10 to 12 is 3 samples, and equal positions give 1.
  pair.samples = (a > b ? a - b : b - a) + 1;
  // If the read at A fails, B is not read and voltageB stays 0; the positions and samples are
  // already set.
  return VoltageAt(source, a, pair.voltageA, error) && VoltageAt(source, b, pair.voltageB, error);
}

std::optional<double> DeltaSeconds(const CursorPair& pair, const SampleClock& clock) {
  if (clock.isEdge()) {
    return std::nullopt;
  }
  return static_cast<double>(pair.b - pair.a) / SampleRateHz(clock);
}

CursorPairTexts MakeCursorPairTexts(const CursorPair& pair, const SampleClock& clock,
                                    int64_t sampleCount) {
  CursorPairTexts texts;
  texts.bVoltage = FormatVolts(pair.voltageB);
  texts.deltaVoltage = FormatVolts(pair.deltaVoltage());
  texts.samples = FormatInt(pair.samples);
  // Leaves before any time is computed, so bTime stays empty and the distance is given in samples.
  if (clock.isEdge()) {
    texts.deltaTime = FormatInt(pair.b - pair.a) + " samples";
    texts.inverseDeltaTime = kNotMeasured;
    texts.inverseReason = "an edge clock has no time axis";
    return texts;
  }
  // The whole recording's duration is the reference for both times, so B's time and the difference
  // are shown in the same unit.
  const int64_t totalNs = PositionTimeNs(clock, sampleCount);
  texts.bTime = FormatTimeInUnitOf(totalNs, PositionTimeNs(clock, pair.b));
  // The time of the distance itself, so a rounded rate rounds it once.
  texts.deltaTime = FormatTimeInUnitOf(totalNs, PositionTimeNs(clock, pair.b - pair.a));
  if (pair.a == pair.b) {
    texts.inverseDeltaTime = kNotMeasured;
    texts.inverseReason = "A and B are at the same position";
  } else {
    texts.inverseDeltaTime = FormatHertz(InverseDeltaHz(pair, clock));
  }
  return texts;
}

}  // namespace ktv
