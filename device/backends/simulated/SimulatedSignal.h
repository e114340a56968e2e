#pragma once

// The simulated instrument's stream as a pure function of the frame index:
// the same setup and seed give the same frames, whatever the pacing.

#include <cstdint>

#include "device/Ktv58Protocol.h"
#include "device/backends/simulated/SimulatedCalibration.h"
#include "device/backends/simulated/SimulationSetup.h"

namespace ktv {

// Volts of the analog signal at frame n (n = 0 is the first frame after the
// start byte).
double SignalVolts(const SimulatedInstrumentSetup& setup, uint64_t frame);

// The flag bit at frame n.
uint32_t FlagBit(const SimulatedInstrumentSetup& setup, uint64_t frame);

// The 24-bit code frame n carries: the inverse calibration of its volts with
// bit 0 replaced by the flag, or the counter pattern.
int32_t FrameCode(const SimulatedInstrumentSetup& setup, const SimulatedCalibration& calibration,
                  uint64_t frame);

// Stream order: low byte first, 24-bit two's complement.
void EncodeFrameBytes(int32_t code, uint8_t out[kFrameBytes]);

}  // namespace ktv
