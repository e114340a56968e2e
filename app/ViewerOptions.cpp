#include "app/ViewerOptions.h"

#include <string_view>

namespace ktv {

bool ParseViewerOptions(const std::vector<std::string>& args, ViewerOptions& options,
                        std::string& error) {
  constexpr std::string_view kSimulate = "--simulate";
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == kSimulate) {
      options.simulate = true;
      options.simulation = DefaultSimulationSetup();
    } else if (arg.starts_with("--simulate=")) {
      options.simulate = true;
      if (!ParseSimulationSetup(std::string_view(arg).substr(kSimulate.size() + 1),
                                options.simulation, error)) {
        return false;
      }
    } else {
      error = "unknown argument: " + arg;
      return false;
    }
  }
  return true;
}

std::string ViewerUsage() {
  std::string usage =
      "Usage: ktv58-viewer [--simulate[=SETUP]] [--help] [--version]\n"
      "\n"
      "  --help             show this text\n"
      "  --version          show the version\n";
  usage += SimulationSetupHelp();
  if (!usage.ends_with('\n')) {
    usage += '\n';
  }
  return usage;
}

}  // namespace ktv
