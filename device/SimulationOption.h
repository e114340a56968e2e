#pragma once

// The one switch between real USB and the simulated instruments, shared by
// the command-line tool and the window: --simulate[=SETUP].

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/Clock.h"
#include "device/Ftd2xx.h"
#include "device/SimulationSetup.h"

namespace ktv {

// Removes every "--simulate" and "--simulate=SETUP" from args; setup is set
// when one was there. False with the reason in error for a bad SETUP or a
// second --simulate.
bool TakeSimulateOption(std::vector<std::string>& args, std::optional<SimulationSetup>& setup,
                        std::string& error);

// The clock a backend for setup is paced by: the steady clock, or for a simulation with
// pace=max one whose time moves only by the program's own waits.
std::unique_ptr<Clock> MakeBackendClock(const std::optional<SimulationSetup>& setup);

// The simulated instruments of setup paced by clock (which must outlive the
// backend), or with no setup libftdi1; null with the user's message in error
// when the library cannot be loaded.
std::unique_ptr<Ftd2xx> MakeDriverBackend(const std::optional<SimulationSetup>& setup, Clock& clock,
                                          std::string& error);

}  // namespace ktv
