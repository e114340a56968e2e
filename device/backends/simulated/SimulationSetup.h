#pragma once

// What the simulated KTV-58 instruments are: their identity, the signal they
// stream and the faults they show. One small text grammar describes it, used
// by --simulate[=SETUP] in the command-line tool and the window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/Ktv58Protocol.h"

namespace ktv {

struct SignalComponent {
  enum class Kind { Sine, Square, Triangle, Dc, Noise };
  Kind kind = Kind::Dc;
  double amplitude = 0.0;  // volts; the level of Dc, the standard deviation of Noise
  double frequency = 0.0;  // hertz; periodic kinds only
  double offset = 0.0;     // volts added to the periodic kinds
};

struct FlagSignal {
  enum class Kind { Low, High, Square };
  Kind kind = Kind::Square;
  double frequency = 1000.0;
};

struct SimulatedInstrumentSetup {
  std::string serial;
  std::string description = kInstrumentDescription;
  // Frame n after the start byte carries the code n modulo 2^22 (so its flag
  // is n & 1); signal and flag are then unused.
  bool counter = false;
  std::vector<SignalComponent> signal;  // summed
  FlagSignal flag;
  uint64_t seed = 1;
  // pace=max: the simulated time moves only when the program waits, so the stream runs as
  // fast as it is read, with the same frames; hours of recording take minutes. Given for
  // any instrument, it holds for the whole setup (the instruments share one clock).
  bool paceMax = false;
  // Faults, counted in frames produced since the start byte.
  std::optional<uint64_t> unplugAfterFrames;
  std::optional<uint64_t> stallAfterFrames;
  std::optional<uint64_t> shortReadAfterFrames;
  std::optional<uint32_t> eepromFailFromWord;
  bool openFails = false;
  // On the bus, but opening it is refused (no permission): not listed,
  // named as unopenable instead.
  bool openDenied = false;
};

struct SimulationSetup {
  std::vector<SimulatedInstrumentSetup> instruments;
};

// One instrument, serial 1001, a 50 Hz 5 V sine plus a little noise, the
// flag a 1 kHz square wave: what plain --simulate gives.
SimulationSetup DefaultSimulationSetup();

// Parses the text after "--simulate=" (empty text gives the default). On bad
// input returns false with a one-line reason in error; setup is then unchanged.
bool ParseSimulationSetup(std::string_view text, SimulationSetup& setup, std::string& error);

// The grammar, for --help.
std::string_view SimulationSetupHelp();

}  // namespace ktv
