#pragma once

// The option that switches a program from real USB to simulated instruments:
// --simulate[=SETUP]. The tool's commands and the window both take it out of
// their arguments here, so the two accept and refuse the same lines.

#include <optional>
#include <string>
#include <vector>

#include "device/backends/simulated/SimulationSetup.h"

namespace ktv {

// Removes every "--simulate" and "--simulate=SETUP" before a "--" from args
// (what follows "--" is never an option); setup is set when one was there.
// False with the reason in error for a bad SETUP or a second --simulate.
bool TakeSimulateOption(std::vector<std::string>& args, std::optional<SimulationSetup>& setup,
                        std::string& error);

}  // namespace ktv
