#include <optional>

#include "cli/CommandTable.h"
#include "cli/JsonWriter.h"
#include "cli/OptionParser.h"
#include "device/DeviceFailure.h"
#include "device/DriverBackend.h"
#include "device/SerialSearch.h"
#include "device/SimulationOption.h"

namespace ktv {

int CmdList(const std::vector<std::string>& args, CliIo& io) {
  std::vector<std::string> rest = args;
  std::optional<SimulationSetup> simulation;
  std::string error;
  ParsedArgs parsed;
  if (!TakeSimulateOption(rest, simulation, error) || !ParseArgs(rest, {}, parsed, error) ||
      !parsed.positional.empty()) {
    return UsageError("list", error, io);
  }
  const std::unique_ptr<Clock> clock = MakeBackendClock(simulation);
  const std::unique_ptr<Ftd2xx> backend = MakeDriverBackend(simulation, *clock, error);
  if (backend == nullptr) {
    return Fail({FailureClass::kNotFound, error}, io);
  }
  const Driver driver{*backend, *clock};
  std::vector<int32_t> serials;
  std::string message;
  const bool listed = ListSerialNumbers(driver, serials, message);
  // As in the window's list, the serials read before a bad one are kept.
  for (const int32_t serial : serials) {
    if (!io.json) {
      io.out << serial << "\n";
    }
  }
  if (!listed) {
    return Fail({FailureClass::kNotFound, message}, io);
  }
  // An instrument on the bus that cannot be opened is named, never skipped; when it is all
  // there is, that is the failure, worded as the window's Search words it.
  const std::vector<std::string> problems = UnopenableInstruments(driver);
  if (serials.empty() && !problems.empty()) {
    // A script asked for the one message line; the others stay for people.
    for (std::size_t i = 1; i < problems.size() && !io.plainErrors; ++i) {
      Warn(problems[i], io);
    }
    return Fail({FailureClass::kNotOpenable, UnopenableMessage(problems.front())}, io);
  }
  if (io.json) {
    std::vector<std::string> instruments;
    for (const int32_t serial : serials) {
      instruments.push_back(JsonObject().Text("serial", std::to_string(serial)).str());
    }
    std::vector<std::string> texts;
    for (const std::string& problem : problems) {
      texts.push_back(JsonString(problem));
    }
    io.out << JsonObject()
                  .Value("instruments", JsonArray(instruments))
                  .Value("problems", JsonArray(texts))
                  .str()
           << "\n";
    return kExitSuccess;
  }
  for (const std::string& problem : problems) {
    io.err << problem << "\n";
  }
  return kExitSuccess;
}

}  // namespace ktv
