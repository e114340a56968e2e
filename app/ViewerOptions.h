#pragma once

// The viewer's command line: --simulate[=SETUP], --help, --version and at most
// one waveform file to open after start-up. Nothing else is read from outside.

#include <optional>
#include <string>
#include <vector>

#include "device/backends/simulated/SimulationSetup.h"

namespace ktv {

struct ViewerOptions {
  bool help = false;     // the usage text instead of the window
  bool version = false;  // the version line instead of the window
  // --simulate[=SETUP]: the simulated instruments instead of real USB.
  std::optional<SimulationSetup> simulation;
  std::string file;  // empty: none
};

// args without the program name. "--" ends the options, so a file whose name
// starts with "-" can still be given. --help and --version are answered
// whatever else the line holds (before "--"), as the first of them asks; only
// then false with a one-line reason on bad input. Qt's own options count as
// bad input until Qt has taken them out.
bool ParseViewerOptions(const std::vector<std::string>& args, ViewerOptions& options,
                        std::string& error);

std::string ViewerUsage();

// The line --version prints.
inline constexpr char kViewerVersionLine[] = "KTV58 Viewer Version 2.0";

}  // namespace ktv
