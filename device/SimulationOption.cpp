#include "device/SimulationOption.h"

#include "device/LibFtdiDriver.h"
#include "device/SimulatedDriver.h"

namespace ktv {

bool TakeSimulateOption(std::vector<std::string>& args, std::optional<SimulationSpec>& spec,
                        std::string& error) {
  constexpr std::string_view kOption = "--simulate";
  std::vector<std::string> rest;
  for (const std::string& arg : args) {
    const std::string_view view(arg);
    if (view.substr(0, kOption.size()) != kOption ||
        (view.size() > kOption.size() && view[kOption.size()] != '=')) {
      rest.push_back(arg);
      continue;
    }
    if (spec) {
      error = "--simulate given twice";
      return false;
    }
    SimulationSpec parsed;
    const std::string_view text =
        view.size() > kOption.size() ? view.substr(kOption.size() + 1) : std::string_view();
    if (!ParseSimulationSpec(text, parsed, error)) {
      error = "--simulate: " + error;
      return false;
    }
    spec = std::move(parsed);
  }
  args = std::move(rest);
  return true;
}

std::unique_ptr<Ftd2xx> MakeDriverBackend(const std::optional<SimulationSpec>& spec, Clock& clock,
                                          std::string& error) {
  if (spec)
    return std::make_unique<SimulatedDriver>(*spec, clock);
  std::string reason;
  std::unique_ptr<Ftd2xx> backend = MakeLibFtdiDriver(reason);
  if (backend == nullptr)
    error = kDriverMissingMessage;
  return backend;
}

}  // namespace ktv
