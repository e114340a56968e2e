#pragma once

// The viewer's command line: --simulate[=SETUP], --help, --version. Nothing
// else is read from outside.

#include <string>
#include <vector>

#include "device/SimulationSetup.h"

namespace ktv {

struct ViewerOptions {
  bool help = false;
  bool version = false;
  bool simulate = false;
  SimulationSetup simulation;
};

// args without the program name. False with a one-line reason on bad input.
bool ParseViewerOptions(const std::vector<std::string>& args, ViewerOptions& options,
                        std::string& error);

std::string ViewerUsage();

}  // namespace ktv
