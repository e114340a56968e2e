/*
 * Filters the simulation option out of an argument list in one pass, handing its text to
 * ParseSimulationSetup and keeping the other arguments in order.
 */
#include "device/SimulationOption.h"

namespace ktv {

bool TakeSimulateOption(std::vector<std::string>& args, std::optional<SimulationSetup>& setup,
                        std::string& error) {
  constexpr std::string_view kOption = "--simulate";
  std::vector<std::string> rest;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    const std::string_view view(arg);
    optionsEnded = optionsEnded || view == "--";
    // The name must end there or be followed by '=': "--simulate=x" matches, while "--simulated"
    // stays an ordinary argument.
    if (optionsEnded || view.substr(0, kOption.size()) != kOption ||
        (view.size() > kOption.size() && view[kOption.size()] != '=')) {
      rest.push_back(arg);
      continue;
    }
    if (setup) {
      error = "--simulate given twice";
      return false;
    }
    SimulationSetup parsed;
    const std::string_view text =
        view.size() > kOption.size() ? view.substr(kOption.size() + 1) : std::string_view();
    if (!ParseSimulationSetup(text, parsed, error)) {
      error = "--simulate: " + error;
      return false;
    }
    setup = std::move(parsed);
  }
  // Reached only on success, so a refused line leaves args unchanged.
  args = std::move(rest);
  return true;
}

}  // namespace ktv
