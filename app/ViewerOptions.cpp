/*
 * Turns the argument list into ViewerOptions in two passes: the first looks only for help and
 * version, the second takes the simulation option out and sorts the rest into the file and errors.
 * The fields filled before an error stay filled.
 */
#include "app/ViewerOptions.h"

#include "device/SimulationOption.h"

namespace ktv {

namespace {

bool TakeFile(const std::string& arg, ViewerOptions& options, std::string& error) {
  // An empty options.file means none was given yet, which is why an empty name has to be refused
  // below.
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
  for (const std::string& arg : args) {
    if (arg == "--") {
      break;
    }
    // Both are set anew for each argument, so at most one is true on return.
    options.help = arg == "--help" || arg == "-h";
    options.version = arg == "--version";
    if (options.help || options.version) {
      return true;
    }
  }
  // A copy, since the arguments are const and the call may change the list.
  std::vector<std::string> rest = args;
  if (!TakeSimulateOption(rest, options.simulation, error)) {
    return false;
  }
  bool optionsEnded = false;
  for (const std::string& arg : rest) {
    // The empty check comes before arg[0] is looked at. A lone "-" is taken as a file name, and
    // after "--" so is "-run.zdw".
    if (optionsEnded || arg.empty() || arg == "-" || arg[0] != '-') {
      if (!TakeFile(arg, options, error)) {
        return false;
      }
    } else if (arg == "--") {
      optionsEnded = true;
    } else {
      error = "unknown argument: " + arg;
      return false;
    }
  }
  return true;
}

std::string ViewerUsage() {
  std::string usage =
      "Usage: ktv58-viewer [--simulate[=SETUP]] [--help] [--version] [--] [FILE]\n"
      "\n"
      "  FILE               a recording (.zdw, .wav, .sr) to open once the window is up;\n"
      "                     one still being recorded is followed as it grows\n"
      "  --help             show this text\n"
      "  --version          show the version\n";
  usage += SimulationSetupHelp();
  if (!usage.ends_with('\n')) {
    usage += '\n';
  }
  return usage;
}

}  // namespace ktv
