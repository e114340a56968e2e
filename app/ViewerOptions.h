#pragma once

// The viewer's command line: --simulate[=SETUP], --help, --version and at most
// one waveform file to open after start-up. Nothing else is read from outside.

#include <string>
#include <vector>

#include "device/backends/simulated/SimulationSetup.h"

namespace ktv {

struct ViewerOptions {
  bool help = false;
  bool version = false;
  bool simulate = false;
  SimulationSetup simulation;
  std::string file;  // empty: none
};

// args without the program name (and without Qt's own options). "--" ends the
// options, so a file whose name starts with "-" can still be given. False with a
// one-line reason on bad input.
bool ParseViewerOptions(const std::vector<std::string>& args, ViewerOptions& options,
                        std::string& error);

std::string ViewerUsage();

}  // namespace ktv
