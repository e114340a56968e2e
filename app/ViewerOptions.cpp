#include "app/ViewerOptions.h"

#include <string_view>

namespace ktv {

namespace {

bool TakeFile(const std::string& arg, ViewerOptions& options, std::string& error) {
  if (!options.file.empty()) {
    error = "only one file can be opened: " + arg;
    return false;
  }
  if (arg.empty()) {
    error = "empty file name";
    return false;
  }
  options.file = arg;
  return true;
}

}  // namespace

bool ParseViewerOptions(const std::vector<std::string>& args, ViewerOptions& options,
                        std::string& error) {
  constexpr std::string_view kSimulate = "--simulate";
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (optionsEnded || arg.empty() || arg == "-" || arg[0] != '-') {
      if (!TakeFile(arg, options, error)) {
        return false;
      }
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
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
      "Usage: ktv58-viewer [--simulate[=SETUP]] [--help] [--version] [--] [FILE.zdw]\n"
      "\n"
      "  FILE.zdw           a waveform file to open once the window is up\n"
      "  --help             show this text\n"
      "  --version          show the version\n";
  usage += SimulationSetupHelp();
  if (!usage.ends_with('\n')) {
    usage += '\n';
  }
  return usage;
}

}  // namespace ktv
