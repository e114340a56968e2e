#pragma once

// The one place a program chooses the driver backend it runs on, from its
// --simulate[=SETUP] option (see SimulationOption.h): the simulated
// instruments, or real USB through libftdi1. The tool's commands and the
// window build theirs here.

#include <memory>
#include <optional>
#include <string>

#include "device/Clock.h"
#include "device/Ftd2xx.h"
#include "device/backends/libftdi/LibFtdiDriver.h"
#include "device/backends/simulated/SimulationSetup.h"

namespace ktv {

// What the user sees when the driver library cannot be loaded.
inline constexpr char kDriverMissingMessage[] = "KTV-58がインストールできていません";
// That message, then why on a second line: the loader's reason.
std::string DriverMissingMessage(const std::string& reason);

// The clock a backend for setup is paced by: the steady clock, or for a simulation with
// pace=max one whose time moves only by the program's own waits.
std::unique_ptr<Clock> MakeBackendClock(const std::optional<SimulationSetup>& setup);

// The simulated instruments of setup paced by clock (which must outlive the
// backend), or with no setup libftdi1, loaded here once for as long as the
// backend lives. Null with DriverMissingMessage in error when the library
// cannot be loaded.
std::unique_ptr<Ftd2xx> MakeDriverBackend(const std::optional<SimulationSetup>& setup, Clock& clock,
                                          std::string& error,
                                          const std::string& library = kLibFtdiName);

}  // namespace ktv
