/*
 * Chooses between simulated instruments and real USB by whether a setup is present, and picks the
 * clock to match.
 */
#include "device/DriverBackend.h"

#include "device/backends/simulated/SimulatedDriver.h"

namespace ktv {

std::string DriverMissingMessage(const std::string& reason) {
  return std::string(kDriverMissingMessage) +
         "\nthe USB driver library cannot be loaded: " + reason;
}

// A single instrument with paceMax is enough to put the whole setup on the instant clock, since
// all of them share one clock.
std::unique_ptr<Clock> MakeBackendClock(const std::optional<SimulationSetup>& setup) {
  if (setup) {
    for (const SimulatedInstrumentSetup& instrument : setup->instruments) {
      if (instrument.paceMax)
        return std::make_unique<InstantClock>();
    }
  }
  return std::make_unique<SteadyClock>();
}

// The simulated branch leaves error untouched; only a null result means that error was set.
std::unique_ptr<Ftd2xx> MakeDriverBackend(const std::optional<SimulationSetup>& setup, Clock& clock,
                                          std::string& error, const std::string& library) {
  if (setup)
    return std::make_unique<SimulatedDriver>(*setup, clock);
  std::string reason;
  std::unique_ptr<Ftd2xx> backend = MakeLibFtdiDriver(reason, library);
  if (backend == nullptr)
    error = DriverMissingMessage(reason);
  return backend;
}

}  // namespace ktv
