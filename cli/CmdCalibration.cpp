/*
 * Opens one instrument, takes a copy of its calibration block and prints one line per point:
 * index, code and volts. The simulation option is removed from the arguments before the rest is
 * parsed, and it decides which clock and backend are made. The instrument is closed before
 * printing starts, because the lines come from the copy alone.
 */
#include <array>
#include <charconv>
#include <optional>

#include "cli/CommandTable.h"
#include "cli/OptionParser.h"
#include "device/DeviceFailure.h"
#include "device/DeviceLink.h"
#include "device/DriverBackend.h"
#include "device/SimulationOption.h"
#include "numtext/NumericText.h"

namespace ktv {

int CmdCalibration(const std::vector<std::string>& args, CliIo& io) {
  std::vector<std::string> rest = args;
  std::optional<SimulationSetup> simulation;
  std::string error;
  ParsedArgs parsed;
  if (!TakeSimulateOption(rest, simulation, error) ||
      !ParseArgs(rest, {{"--serial"}, {}}, parsed, error) || !parsed.positional.empty()) {
    // A stray positional argument is no parse error and leaves this text empty; then just the
    // usage error is given.
    if (!error.empty())
      io.err << "ktv58 calibration: " << error << "\n";
    return UsageError("calibration", io);
  }
  std::optional<std::string> serialText;
  if (parsed.values.count("--serial") != 0) {
    std::string text;
    if (!ParseSerialOption(parsed.values["--serial"], text)) {
      io.err << "ktv58 calibration: invalid --serial\n";
      return UsageError("calibration", io);
    }
    serialText = text;
  }
  const std::unique_ptr<Clock> clock = MakeBackendClock(simulation);
  const std::unique_ptr<Ftd2xx> backend = MakeDriverBackend(simulation, *clock, error);
  if (backend == nullptr)
    return Failure(error, io);
  const Driver driver{*backend, *clock};
  FT_HANDLE handle = nullptr;
  CalibrationBlock block;
  std::string message;
  if (OpenInstrument(driver, serialText ? serialText->c_str() : nullptr, handle, block, message) !=
      kDeviceOk)
    return Failure(message, io);
  CloseDevice(driver, handle);
  for (std::size_t k = 0; k < CalibrationBlock::kPoints; ++k) {
    // Seventeen significant digits identify a double exactly and take at most 24 characters, such
    // as -1.2345678901234567e-308. to_chars writes no terminating null, so the text ends at
    // end.ptr.
    std::array<char, 32> volts{};
    // %.17g without the locale: to_chars in general form.
    const auto end = std::to_chars(volts.data(), volts.data() + volts.size(), PointVolts(block, k),
                                   std::chars_format::general, 17);
    io.out << k << " " << PointCode(block, k) << " " << std::string(volts.data(), end.ptr) << "\n";
  }
  return kExitSuccess;
}

}  // namespace ktv
