/*
 * Computes the bytes of any frame from the setup and the frame index alone, with no state carried
 * between frames. SignalVolts sums the wave components, FrameCode turns the sum into a code and
 * puts the flag in bit 0, and EncodeFrameBytes lays the code out as bytes. This lets a reader skip
 * frames or ask for one twice.
 */
#include "device/backends/simulated/SimulatedSignal.h"

#include <cmath>
#include <numbers>

namespace ktv {

namespace {

uint64_t SplitMix64(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// In (0, 1], so the logarithm below stays finite.
double Uniform(uint64_t bits) {
  // Keeps the top 53 bits, as many as a double holds exactly, so the result runs from 2^-53 to 1.
  return (static_cast<double>(bits >> 11) + 1.0) * 0x1p-53;
}

// Gaussian with unit deviation, fixed by (seed, frame, component).
double Gaussian(uint64_t seed, uint64_t frame, uint64_t component) {
  const uint64_t key = SplitMix64(SplitMix64(seed) ^ SplitMix64(frame) ^ (component << 56));
  const double u1 = Uniform(SplitMix64(key));
  const double u2 = Uniform(SplitMix64(key + 1));
  // The Box-Muller transform, using one of its two outputs.
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

// Position within the period, in [0, 1).
double Phase(double frequency, uint64_t frame) {
  // Worked out from the index rather than summed up, so no error builds up: 50 Hz at frame 1250 is
  // 1.25 cycles, phase 0.25.
  const double cycles = frequency * static_cast<double>(frame) / kFramesPerSecond;
  return cycles - std::floor(cycles);
}

}  // namespace

double SignalVolts(const SimulatedInstrumentSetup& setup, uint64_t frame) {
  double volts = 0.0;
  uint64_t index = 0;
  for (const SignalComponent& c : setup.signal) {
    switch (c.kind) {
      case SignalComponent::Kind::Sine:
        volts +=
            c.offset + c.amplitude * std::sin(2.0 * std::numbers::pi * Phase(c.frequency, frame));
        break;
      case SignalComponent::Kind::Square:
        volts += c.offset + (Phase(c.frequency, frame) < 0.5 ? c.amplitude : -c.amplitude);
        break;
      case SignalComponent::Kind::Triangle: {
        const double p = Phase(c.frequency, frame);
        // Rises from -1 at phase 0 to 1 at 0.5, then falls back.
        volts += c.offset + c.amplitude * (p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
        break;
      }
      case SignalComponent::Kind::Dc:
        volts += c.amplitude;
        break;
      case SignalComponent::Kind::Noise:
        volts += c.amplitude * Gaussian(setup.seed, frame, index);
        break;
    }
    // Counts components of every kind, so two noise components get different values.
    ++index;
  }
  return volts;
}

uint32_t FlagBit(const SimulatedInstrumentSetup& setup, uint64_t frame) {
  if (setup.counter)
    return static_cast<uint32_t>(frame & 1);
  switch (setup.flag.kind) {
    case FlagSignal::Kind::Low:
      return 0;
    case FlagSignal::Kind::High:
      return 1;
    case FlagSignal::Kind::Square:
      break;
  }
  return Phase(setup.flag.frequency, frame) < 0.5 ? 0 : 1;
}

int32_t FrameCode(const SimulatedInstrumentSetup& setup, const SimulatedCalibration& calibration,
                  uint64_t frame) {
  // The count wraps to 0 at frame 2^22, which keeps it positive in 24 bits; its bit 0 already
  // equals FlagBit.
  if (setup.counter)
    return static_cast<int32_t>(frame & ((1u << 22) - 1));
  const int32_t code = VoltsToCode(calibration, SignalVolts(setup, frame));
  // Done on unsigned bits so negative codes work too: -5 becomes -6 with flag 0 and stays -5 with
  // flag 1.
  return static_cast<int32_t>((static_cast<uint32_t>(code) & ~1u) | FlagBit(setup, frame));
}

void EncodeFrameBytes(int32_t code, uint8_t out[kFrameBytes]) {
  const uint32_t bits = static_cast<uint32_t>(code);
  out[0] = static_cast<uint8_t>(bits);
  out[1] = static_cast<uint8_t>(bits >> 8);
  out[2] = static_cast<uint8_t>(bits >> 16);
}

}  // namespace ktv
