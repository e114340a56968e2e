#pragma once

// The one switch between real USB and the simulated instruments, shared by
// the command-line tool and the window: --simulate[=SPEC].

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/Clock.h"
#include "device/Ftd2xx.h"
#include "device/SimulationSpec.h"

namespace ktv {

// Removes every "--simulate" and "--simulate=SPEC" from args; spec is set
// when one was there. False with the reason in error for a bad SPEC or a
// second --simulate.
bool TakeSimulateOption(std::vector<std::string>& args, std::optional<SimulationSpec>& spec,
                        std::string& error);

// The simulated instruments of spec paced by clock (which must outlive the
// backend), or with no spec libftdi1; null with the user's message in error
// when the library cannot be loaded.
std::unique_ptr<Ftd2xx> MakeDriverBackend(const std::optional<SimulationSpec>& spec, Clock& clock,
                                          std::string& error);

}  // namespace ktv
