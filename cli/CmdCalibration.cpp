/*
 * Opens an instrument, real or simulated, and prints the points of its calibration, each a code
 * and a voltage. The options come first, then the clock, the back end and the driver in that
 * order, as each is built on the ones before. The block is read while the instrument is opened,
 * and all output is made from that copy. JSON output adds the serial and the lowest and highest
 * voltages the curve through the points can reach.
 */
#include <array>
#include <charconv>
#include <optional>

#include "cli/CommandTable.h"
#include "cli/DeviceFailureClass.h"
#include "cli/JsonWriter.h"
#include "cli/OptionParser.h"
#include "cli/OptionValues.h"
#include "device/CalibrationCurve.h"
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
    return UsageError("calibration", error, io);
  }
  std::optional<std::string> serialText;
  if (parsed.values.count("--serial") != 0) {
    std::string text;
    if (!ParseSerialOption(parsed.values["--serial"], text)) {
      return UsageError(
          "calibration",
          RefusedValue("--serial", parsed.values["--serial"], "a serial number, 1 to 2147483647"),
          io);
    }
    serialText = text;
  }
  const std::unique_ptr<Clock> clock = MakeBackendClock(simulation);
  const std::unique_ptr<Ftd2xx> backend = MakeDriverBackend(simulation, *clock, error);
  if (backend == nullptr) {
    return Fail({FailureClass::kNotFound, error}, io);
  }
  const Driver driver{*backend, *clock};
  // Without --serial the name for the report comes from the driver's list, as OpenInstrument gets
  // a null and hands no serial back. It can be empty, and the JSON then takes it as absent.
  const std::string serial = serialText ? *serialText : FirstListedInstrumentSerial(driver);
  FT_HANDLE handle = nullptr;
  CalibrationBlock block;
  std::string message;
  DeviceStep failedStep = DeviceStep::kOpening;
  if (const DeviceStatus status = OpenInstrument(driver, serialText ? serialText->c_str() : nullptr,
                                                 handle, block, message, &failedStep);
      status != kDeviceOk) {
    // The step matters as well as the status: ClassOfStep picks the failure class from both.
    return Fail({ClassOfStep(failedStep, status), message}, io);
  }
  // The block is held here by value, so the instrument is free again before anything is printed.
  CloseDevice(driver, handle);
  std::vector<std::string> points;
  for (std::size_t k = 0; k < CalibrationBlock::kPoints; ++k) {
    if (io.json) {
      points.push_back(JsonObject()
                           .Integer("code", PointCode(block, k))
                           .Number("volts", PointVolts(block, k))
                           .str());
      continue;
    }
    // Seventeen digits bring a double back exactly: 0.1 prints as 0.10000000000000001. The longest
    // such text has 24 characters (sign, 17 digits, point, e-308), so 32 always hold it and the
    // result's error code is not looked at.
    std::array<char, 32> volts{};
    // %.17g without the locale: to_chars in general form.
    const auto end = std::to_chars(volts.data(), volts.data() + volts.size(), PointVolts(block, k),
                                   std::chars_format::general, 17);
    io.out << k << " " << PointCode(block, k) << " " << std::string(volts.data(), end.ptr) << "\n";
  }
  if (io.json) {
    const ReachableVolts range = ReachableVoltsOf(BuildCalibrationCurve(block));
    io.out << JsonObject()
                  .Text("serial",
                        serial.empty() ? std::nullopt : std::optional<std::string>(serial))
                  .Value("points", JsonArray(points))
                  .Number("lowest_v", range.lowest)
                  .Number("highest_v", range.highest)
                  .str()
           << "\n";
  }
  return kExitSuccess;
}

}  // namespace ktv
