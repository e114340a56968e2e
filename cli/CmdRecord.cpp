#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <optional>

#include "cli/CommandTable.h"
#include "cli/OptionParser.h"
#include "cli/RecordProgress.h"
#include "cli/StopOnSignal.h"
#include "device/AcquisitionEngine.h"
#include "device/DeviceFailure.h"
#include "device/DeviceLink.h"
#include "device/DriverBackend.h"
#include "device/FileRecording.h"
#include "device/Ktv58Protocol.h"
#include "device/RecordingLength.h"
#include "device/SimulationOption.h"
#include "files/FileMessages.h"
#include "files/Recording.h"
#include "files/SampleWriter.h"
#include "files/SettingsText.h"
#include "numtext/DurationText.h"
#include "numtext/NumericText.h"

namespace ktv {

namespace {

struct RecordRequest {
  RecordingInfo info;
  SampleFileKind kind = SampleFileKind::kWaveform;
  SampleFileOptions options;
  int64_t count = INT64_MAX;       // samples to take
  bool lengthKnown = false;        // count is the length, given or implied
  int64_t durationNs = 0;          // an edge clock's --duration
  int64_t frameLimit = INT64_MAX;  // frames after an edge clock's trigger frame
  int64_t syncIntervalNs = 1'000'000'000;
  std::optional<std::string> serialText;
  std::string output;
};

bool Refuse(std::string& error, const std::string& why) {
  error = why;
  return false;
}

bool ReadSettings(std::map<std::string, std::string>& values, RecordRequest& request,
                  std::string& error) {
  const int clock = FindClockItem(values["--clock"]);
  if (clock < 0) {
    return Refuse(error, "invalid --clock");
  }
  RecordingInfo& info = request.info;
  info.clockDivider = ClockDividerFromIndex(clock);
  info.triggerMode = 0;
  if (values.count("--trigger") != 0) {
    const int trigger = FindTriggerItem(values["--trigger"]);
    if (trigger < 0) {
      return Refuse(error, "invalid --trigger");
    }
    info.triggerMode = static_cast<uint8_t>(trigger + 1);
  }
  if (info.clockDivider < 1 &&
      (info.triggerMode == kTriggerEdgeOn || info.triggerMode == kTriggerEdgeOff)) {
    return Refuse(error, "--trigger " + values["--trigger"] + " with --clock " + values["--clock"] +
                             ": with an edge clock the flag is the clock, so an edge trigger "
                             "cannot watch it; use Level-H, Level-L, Slope-Rising or "
                             "Slope-Falling");
  }
  info.triggerThreshold = 0.0;
  if (values.count("--threshold") != 0 &&
      !ParseDecimalText(values["--threshold"], info.triggerThreshold)) {
    return Refuse(error, "invalid --threshold");
  }
  if (values.count("--serial") != 0) {
    std::string serialText;
    if (!ParseSerialOption(values["--serial"], serialText)) {
      return Refuse(error, "invalid --serial");
    }
    request.serialText = serialText;
    info.serial = serialText;
  }
  return true;
}

// How long: --count, --duration, or until stopped; a waveform file holds at most the
// window's 1,000,000 samples.
bool ReadLength(std::map<std::string, std::string>& values, RecordRequest& request,
                std::string& error) {
  const bool waveform = request.kind == SampleFileKind::kWaveform;
  const std::string limit = "a .zdw file holds 1 to 1000000 samples; use .wav or .csv for more";
  if (values.count("--count") != 0 && values.count("--duration") != 0) {
    return Refuse(error, "give --count or --duration, not both");
  }
  if (values.count("--count") != 0) {
    if (!ParseCountText(values["--count"], request.count)) {
      return Refuse(error, "invalid --count");
    }
    if (waveform && request.count > kMaxSamples) {
      return Refuse(error, "--count " + values["--count"] + ": " + limit);
    }
    request.lengthKnown = true;
  } else if (values.count("--duration") != 0) {
    int64_t ns = 0;
    if (!ParseDurationText(values["--duration"], ns)) {
      return Refuse(error, "invalid --duration (e.g. 90s, 30min, 8h, 2d)");
    }
    const RecordingLength length = LengthOfDuration(request.info.clockDivider, ns);
    request.count = length.count;
    request.frameLimit = length.frameLimit;
    if (request.info.clockDivider >= 1) {
      request.lengthKnown = true;
      if (waveform && request.count > kMaxSamples) {
        return Refuse(error, "--duration " + values["--duration"] + " is " +
                                 std::to_string(request.count) + " samples: " + limit);
      }
    } else {
      request.durationNs = ns;
    }
  }
  if (waveform && !request.lengthKnown) {
    request.count = kMaxSamples;
    request.lengthKnown = true;
  }
  if (values.count("--sync-interval") != 0 &&
      !ParseDurationText(values["--sync-interval"], request.syncIntervalNs)) {
    return Refuse(error, "invalid --sync-interval (e.g. 1s, 500ms)");
  }
  return true;
}

bool ReadFormat(const ParsedArgs& parsed, std::map<std::string, std::string>& values,
                RecordRequest& request, std::string& error) {
  SampleFileOptions& options = request.options;
  options.durable = true;
  options.csvTime = parsed.flags.count("--time") != 0;
  options.csvHeader = parsed.flags.count("--header") != 0;
  if ((options.csvTime || options.csvHeader) && request.kind != SampleFileKind::kCsv) {
    return Refuse(error, "--time and --header are for .csv output");
  }
  if (values.count("--bits") != 0) {
    if (request.kind != SampleFileKind::kWav) {
      return Refuse(error, "--bits is for .wav output");
    }
    if (values["--bits"] != "32" && values["--bits"] != "64") {
      return Refuse(error, "--bits is 32 or 64");
    }
    options.wavBits = values["--bits"] == "64" ? 64 : 32;
  }
  if (request.kind == SampleFileKind::kSigrok) {
    return Refuse(error, "a sigrok session is made by export; record to .wav, .csv or .zdw");
  }
  if (request.kind == SampleFileKind::kWav && WholeSampleRate(request.info.clockDivider) == 0) {
    return Refuse(error, request.info.clockDivider < 0
                             ? "a WAV file needs a sample rate, and an edge clock has none; "
                               "use .csv or .zdw"
                             : "a WAV file needs a whole number of samples per second, and " +
                                   ClockText(request.info.clockDivider) +
                                   " is not; use .csv or .zdw");
  }
  return true;
}

// Fills request from the options; false with what is wrong.
bool ReadRequest(ParsedArgs& parsed, RecordRequest& request, std::string& error) {
  auto& values = parsed.values;
  if (values.count("-o") + values.count("--output") != 1 || values.count("--clock") == 0 ||
      !parsed.positional.empty()) {
    return Refuse(error, "--clock and -o are required");
  }
  request.output = values.count("-o") ? values["-o"] : values["--output"];
  if (request.output.empty()) {
    return Refuse(error, "-o needs a file name");
  }
  // "-" is CSV on standard output, as in export.
  request.kind = request.output == "-" ? SampleFileKind::kCsv : SampleFileKindOf(request.output);
  return ReadSettings(values, request, error) && ReadFormat(parsed, values, request, error) &&
         ReadLength(values, request, error);
}

DeviceStatus Acquire(const Driver& driver, FT_HANDLE handle, const RecordRequest& request,
                     const CalibrationBlock& calibration, SampleSink& sink,
                     std::atomic<int32_t>& stopRequest) {
  const RecordingInfo& info = request.info;
  const TriggerSettings trigger{info.triggerMode, info.triggerThreshold, 0};
  return AcquireByClockDivider(driver, handle, sink, info.clockDivider, request.count, calibration,
                               trigger, &stopRequest, request.frameLimit);
}

}  // namespace

int CmdRecord(const std::vector<std::string>& args, CliIo& io) {
  std::vector<std::string> rest = args;
  std::optional<SimulationSetup> simulation;
  std::string error;
  ParsedArgs parsed;
  RecordRequest request;
  const OptionSyntax syntax{{"--clock", "--count", "--duration", "--trigger", "--threshold",
                             "--serial", "-o", "--output", "--sync-interval", "--bits"},
                            {"--time", "--header"}};
  if (!TakeSimulateOption(rest, simulation, error) || !ParseArgs(rest, syntax, parsed, error) ||
      !ReadRequest(parsed, request, error)) {
    io.err << "ktv58 record: " << error << "\n";
    return UsageError("record", io);
  }
  const std::unique_ptr<Clock> clock = MakeBackendClock(simulation);
  const std::unique_ptr<Ftd2xx> backend = MakeDriverBackend(simulation, *clock, error);
  if (backend == nullptr)
    return Failure(error, io);
  const Driver driver{*backend, *clock};

  // Without --serial the instrument opened is the first KTV-58 listed, and the file names it.
  if (!request.serialText) {
    request.info.serial = FirstListedInstrumentSerial(driver);
  }
  FT_HANDLE handle = nullptr;
  CalibrationBlock calibration;
  std::string message;
  DeviceStatus status =
      OpenInstrument(driver, request.serialText ? request.serialText->c_str() : nullptr, handle,
                     calibration, message);
  if (status != kDeviceOk)
    return Failure(message, io);

  // The file is checked and begun before the instrument starts: a name that cannot be
  // written fails now, not after the recording.
  request.info.startUtcSeconds = static_cast<int64_t>(std::time(nullptr));
  const std::unique_ptr<SampleWriter> writer =
      MakeSampleWriter(request.kind, request.info, request.options);
  const bool toStandardOutput = request.output == "-";
  const std::string outputName = toStandardOutput ? "standard output" : request.output;
  const bool opened = toStandardOutput ? (io.out.flush(), writer->OpenDescriptor(io.outFd))
                                       : writer->Open(request.output);
  if (!opened) {
    CloseDevice(driver, handle);
    return Failure(FileErrorMessage(FileAccess::kWrite, outputName, writer->error()), io);
  }
  DeviceStatus acquired = kDeviceOk;
  FileRecordingResult result;
  {
    // Only a simulated instrument at pace=max can wait for the disk.
    const bool instant = dynamic_cast<InstantClock*>(clock.get()) != nullptr;
    FileRecording recording(*writer, std::chrono::nanoseconds(request.syncIntervalNs), instant);
    std::atomic<int32_t> stopRequest{0};
    // Until the file is finished, a second Ctrl-C cannot cut it short.
    StopOnSignal stopOnSignal(stopRequest);
    {
      // The instrument's time runs with the wall clock's, unless it is simulated at pace=max.
      ProgressDisplay progress(
          [&recording, &writer](uint64_t& samples, uint64_t& bytes) {
            samples = recording.samples();
            bytes = writer->fileBytes();
          },
          request.lengthKnown ? request.count : 0, instant ? 0 : request.durationNs);
      acquired = Acquire(driver, handle, request, calibration, recording.sink(), stopRequest);
    }
    CloseDevice(driver, handle);
    result = recording.Finish(acquired);
  }
  // A link that fails mid-run keeps what was stored before it: those samples
  // are sound, so they are written, and the failure is still reported.
  if (result.fault != FileRecordingFault::kNone)
    return Failure(
        FileRecordingMessage(result, outputName, request.lengthKnown ? request.count : 0), io);
  if (writer->count() == 0 && request.kind == SampleFileKind::kWaveform) {
    return Failure(
        "ktv58 record: stopped before the first sample; a .zdw file cannot hold 0 samples, so "
        "nothing was written",
        io);
  }
  return kExitSuccess;
}

}  // namespace ktv
