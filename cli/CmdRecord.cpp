#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "cli/CommandTable.h"
#include "cli/OptionParser.h"
#include "device/AcquisitionEngine.h"
#include "device/DeviceLink.h"
#include "device/SimulationOption.h"
#include "files/CsvFile.h"
#include "files/SettingsText.h"
#include "files/WaveformFile.h"
#include "numtext/NumericText.h"

namespace ktv {

namespace {

// A signal handler reaches nothing but statics: this points at the run's
// stop request while a recording runs, and is null otherwise.
std::atomic<std::atomic<int32_t>*> stopTarget{nullptr};

void RequestStop(int) {
  if (std::atomic<int32_t>* stop = stopTarget.load())
    stop->store(1);
}

// SIGINT and SIGTERM act as the Stop button for the life of the object.
class StopOnSignal {
 public:
  explicit StopOnSignal(std::atomic<int32_t>& stopRequest) {
    stopTarget.store(&stopRequest);
    struct sigaction action = {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~StopOnSignal() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    stopTarget.store(nullptr);
  }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

 private:
  struct sigaction oldInt_ = {};
  struct sigaction oldTerm_ = {};
};

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds) / 60,
                static_cast<int>(seconds) % 60);
  return text;
}

// Draws "[####    ] stored / requested  elapsed  left" on a terminal's stderr
// every 100 ms until the run is done.
class ProgressBar {
 public:
  ProgressBar(const std::atomic<int32_t>& acquired, int32_t requested)
      : acquired_(acquired), requested_(requested) {
    if (isatty(STDERR_FILENO) == 1)
      thread_ = std::thread([this] { Run(); });
  }
  ~ProgressBar() {
    done_.store(true);
    if (thread_.joinable())
      thread_.join();
  }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

 private:
  void Run() {
    const auto start = std::chrono::steady_clock::now();
    bool last = false;
    while (!last) {
      last = done_.load();
      const int32_t stored = acquired_.load();
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const int width = 30;
      const int filled = static_cast<int>(int64_t{stored} * width / requested_);
      const std::string left =
          stored > 0 ? Seconds(elapsed * (requested_ - stored) / stored) : std::string("?");
      std::fprintf(stderr, "\r[%s%s] %d / %d  %s elapsed  %s left ",
                   std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(),
                   stored, requested_, Seconds(elapsed).c_str(), left.c_str());
      if (!last)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "\n");
  }

  const std::atomic<int32_t>& acquired_;
  const int32_t requested_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

int FindItem(const std::string& text, const char* (*item)(int), int count) {
  for (int i = 0; i < count; ++i) {
    if (text == item(i))
      return i;
  }
  return -1;
}

struct RecordRequest {
  AcquisitionSettings settings;
  std::optional<std::string> serialText;
  std::string output;
};

// Fills request from the options; false with the option that is wrong.
bool ReadRequest(ParsedArgs& parsed, RecordRequest& request, std::string& error) {
  auto& values = parsed.values;
  if (values.count("-o") + values.count("--output") != 1 || values.count("--clock") == 0 ||
      values.count("--count") == 0 || !parsed.positional.empty()) {
    error = "--clock, --count and -o are required";
    return false;
  }
  request.output = values.count("-o") ? values["-o"] : values["--output"];
  AcquisitionSettings& s = request.settings;
  const int clock = FindItem(values["--clock"], ClockItemText, kClockItemCount);
  if (clock < 0) {
    error = "invalid --clock";
    return false;
  }
  s.clockDivider = ClockDividerFromIndex(clock);
  uint32_t count = 0;
  if (!ParseUnsignedText(values["--count"], count) || count < 1 || count > kMaxSamples) {
    error = "invalid --count";
    return false;
  }
  s.sampleCount = static_cast<int32_t>(count);
  s.triggerMode = 0;
  if (values.count("--trigger") != 0) {
    const int trigger = FindItem(values["--trigger"], TriggerItemText, kTriggerItemCount);
    if (trigger < 0) {
      error = "invalid --trigger";
      return false;
    }
    s.triggerMode = static_cast<uint8_t>(trigger + 1);
  }
  s.triggerThreshold = 0.0;
  if (values.count("--threshold") != 0 &&
      !ParseDecimalText(values["--threshold"], s.triggerThreshold)) {
    error = "invalid --threshold";
    return false;
  }
  if (values.count("--serial") != 0) {
    std::string serialText;
    if (!ParseSerialOption(values["--serial"], serialText)) {
      error = "invalid --serial";
      return false;
    }
    request.serialText = serialText;
  }
  return true;
}

bool EndsWithCsv(const std::string& path) {
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".csv") == 0;
}

}  // namespace

int CmdRecord(const std::vector<std::string>& args, CliIo& io) {
  std::vector<std::string> rest = args;
  std::optional<SimulationSetup> simulation;
  std::string error;
  ParsedArgs parsed;
  RecordRequest request;
  const OptionSyntax syntax{
      {"--clock", "--count", "--trigger", "--threshold", "--serial", "-o", "--output"}, {}};
  if (!TakeSimulateOption(rest, simulation, error) || !ParseArgs(rest, syntax, parsed, error) ||
      !ReadRequest(parsed, request, error)) {
    io.err << "ktv58 record: " << error << "\n";
    return UsageError("record", io);
  }
  SteadyClock clock;
  const std::unique_ptr<Ftd2xx> backend = MakeDriverBackend(simulation, clock, error);
  if (backend == nullptr)
    return Failure(error, io);
  const Driver driver{*backend, clock};

  FT_HANDLE handle = nullptr;
  CalibrationBlock calibration;
  DeviceStatus status = OpenCalibratedDevice(
      driver, request.serialText ? request.serialText->c_str() : nullptr, handle, calibration);
  if (status != kDeviceOk)
    return Failure(DeviceStatusMessage(status), io);

  AcquisitionSettings& settings = request.settings;
  SampleStore store;
  std::atomic<int32_t> acquired{0};
  std::atomic<int32_t> stopRequest{0};
  const TriggerSettings trigger{settings.triggerMode, settings.triggerThreshold, 0};
  {
    StopOnSignal stopOnSignal(stopRequest);
    ProgressBar progress(acquired, settings.sampleCount);
    if (settings.clockDivider >= 1) {
      status =
          AcquireInternalClock(driver, handle, store.data(), settings.clockDivider,
                               settings.sampleCount, &acquired, calibration, trigger, &stopRequest);
    } else {
      const EdgeClockSettings edge{static_cast<uint8_t>(settings.clockDivider == -1 ? 0 : 1),
                                   settings.sampleCount, 0};
      status = AcquireEdgeClocked(driver, handle, store.data(), edge, &acquired, calibration,
                                  trigger, &stopRequest);
    }
  }
  CloseDevice(driver, handle);

  settings.sampleCount = acquired.load();
  settings.hasData = settings.sampleCount > 0;
  // A link that fails mid-run keeps what was stored before it: those samples
  // are sound, so they are written, and the failure is still reported.
  if (settings.sampleCount > 0) {
    std::string message;
    CsvProgress silent;
    const bool written =
        EndsWithCsv(request.output)
            ? WriteCsvFile(request.output, store.data(),
                           static_cast<uint32_t>(settings.sampleCount), silent, message)
            : WriteWaveformFile(request.output, settings, store.data(), message);
    if (!written)
      return Failure(message, io);
  }
  if (status != kDeviceOk)
    return Failure(DeviceStatusMessage(status), io);
  return kExitSuccess;
}

}  // namespace ktv
