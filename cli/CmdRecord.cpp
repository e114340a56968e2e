/*
 * Records from the instrument into a sample file or a stream, then reports how the run ended.
 * ReadRequest turns the options into a RecordRequest before a device is touched; CmdRecord then
 * opens the instrument, begins the file, acquires, closes the instrument and finishes the file, in
 * that order. During the run the sample sink, the stop request, the waiting range and the trigger
 * flag are shared between the acquisition, the signal handling and the progress display. What
 * happened is gathered in a RecordOutcome, from which the exit status, the last line and the JSON
 * result are derived.
 */
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <optional>

#include "cli/CommandTable.h"
#include "cli/DeviceFailureClass.h"
#include "cli/FileOptions.h"
#include "cli/JsonWriter.h"
#include "cli/OptionParser.h"
#include "cli/OptionValues.h"
#include "cli/OutputTarget.h"
#include "cli/RecordProgress.h"
#include "cli/StopOnSignal.h"
#include "device/AcquisitionEngine.h"
#include "device/CalibrationCurve.h"
#include "device/DeviceFailure.h"
#include "device/DeviceLink.h"
#include "device/DriverBackend.h"
#include "device/FileRecording.h"
#include "device/Ktv58Protocol.h"
#include "device/RecordingLength.h"
#include "device/SignalRange.h"
#include "device/SimulationOption.h"
#include "files/FileMessages.h"
#include "files/Recording.h"
#include "files/SampleWriter.h"
#include "files/SettingsText.h"
#include "files/WavHeader.h"
#include "numtext/DurationText.h"
#include "numtext/NumberFormat.h"
#include "numtext/NumericText.h"

namespace ktv {

namespace {

// ReadRequest fills this from the options. CmdRecord later adds to info what only the opened
// instrument or the clock on the wall can tell: the listed serial, the full scale and the start
// time.
struct RecordRequest {
  RecordingInfo info;
  OutputChoice output;
  SampleFileOptions options;
  // INT64_MAX stands for "until stopped" and is never reported as a requested count.
  int64_t count = INT64_MAX;       // samples to take
  bool lengthAsked = false;        // --count or --duration: stopped before it, a signal fails
  // Asked and known are independent. A zdw file without a length option has a known length of
  // 1000000 that nobody asked for; an edge clock's --duration to csv is asked for, but its number
  // of samples is not known.
  bool lengthKnown = false;        // count is the length, given or implied
  int64_t durationNs = 0;          // an edge clock's --duration
  int64_t frameLimit = INT64_MAX;  // frames after an edge clock's trigger frame
  int64_t syncIntervalNs = 1'000'000'000;
  std::optional<std::string> serialText;
  std::string triggerTimeoutText;  // as given, for the message
  uint32_t triggerWaitFrames = 0;  // for the trigger, and an edge clock's first edge; 0: none
};

// Returns false so that a parser can store the message and leave in one statement, return
// Refuse(...).
bool Refuse(std::string& error, const std::string& why) {
  error = why;
  return false;
}

// Gives the first of several spellings that is present, so -o and --output can be read as one
// option. The count test comes first because operator[] would add an empty entry for a missing
// name.
std::optional<std::string> Value(std::map<std::string, std::string>& values,
                                 std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (values.count(name) != 0) {
      return values[name];
    }
  }
  return std::nullopt;
}

// Needs info.clockDivider to be set already, since edge clocks limit the triggers allowed and
// decide whether a time-out makes sense.
bool ReadTrigger(std::map<std::string, std::string>& values, RecordRequest& request,
                 std::string& error) {
  RecordingInfo& info = request.info;
  info.triggerMode = kTriggerNone;
  const bool hasTrigger = values.count("--trigger") != 0;
  if (hasTrigger && !ParseTriggerName(values["--trigger"], info.triggerMode)) {
    return Refuse(error, RefusedValue("--trigger", values["--trigger"],
                                      "one of " + TriggerNames() + " (any letter case)"));
  }
  // The messages use this text and not the user's, so the trigger is named in its standard
  // spelling whatever letter case was typed.
  const std::string trigger = TriggerText(info.triggerMode);
  if (info.clockDivider < 1 &&
      (info.triggerMode == kTriggerEdgeOn || info.triggerMode == kTriggerEdgeOff)) {
    return Refuse(error, "--trigger " + trigger + " with --clock " + ClockText(info.clockDivider) +
                             ": with an edge clock the flag is the clock, so an edge trigger "
                             "cannot watch it; use Level-H, Level-L, Slope-Rising or "
                             "Slope-Falling");
  }
  // No default threshold: a trigger that compares with one is told it, and a threshold
  // nothing compares with is a mistake, not something to ignore.
  info.triggerThreshold = 0.0;
  const bool hasThreshold = values.count("--threshold") != 0;
  if (hasThreshold && !ParseVoltsText(values["--threshold"], info.triggerThreshold)) {
    return Refuse(error, RefusedValue("--threshold", values["--threshold"],
                                      "volts such as 1.5, 1V, -250mV, 2.5e-1V"));
  }
  if (TriggerTakesThreshold(info.triggerMode) && !hasThreshold) {
    return Refuse(error, "--trigger " + trigger + " needs --threshold V (such as 1V, -250mV)");
  }
  // Must come before the next check: no trigger takes no threshold either, and that message would
  // then speak of a --trigger the user never gave.
  if (hasThreshold && !hasTrigger) {
    return Refuse(error,
                  "--threshold needs a level or slope --trigger (Level-H Level-L Slope-Rising "
                  "Slope-Falling)");
  }
  if (hasThreshold && !TriggerTakesThreshold(info.triggerMode)) {
    return Refuse(error, "--trigger " + trigger + " watches the flag and takes no --threshold");
  }
  if (values.count("--trigger-timeout") != 0) {
    const std::string& text = values["--trigger-timeout"];
    int64_t ns = 0;
    // Without a trigger the first frame starts the run, so only an edge clock waits.
    if (!hasTrigger && info.clockDivider >= 1) {
      return Refuse(error,
                    "--trigger-timeout needs a --trigger, or an edge clock (Edge-On Edge-Off) "
                    "whose first edge it waits for");
    }
    if (!ParseDurationText(text, ns)) {
      return Refuse(error, RefusedValue("--trigger-timeout", text,
                                        std::string("a duration such as ") + kDurationForms));
    }
    // The search counts the frames it examines, the instrument's own time.
    const int64_t frames = ns / kNsPerFrame + (ns % kNsPerFrame != 0 ? 1 : 0);
    // The frame count is stored in 32 bits; without this check a longer time would wrap round to a
    // short one.
    if (frames > int64_t{UINT32_MAX}) {
      return Refuse(error, RefusedValue("--trigger-timeout", text, "at most 23h51m39s"));
    }
    request.triggerWaitFrames = static_cast<uint32_t>(frames);
    request.triggerTimeoutText = text;
  }
  return true;
}

// The clock is read first because ReadTrigger depends on it. ReadRequest has already made sure
// that --clock is present.
bool ReadSettings(std::map<std::string, std::string>& values, RecordRequest& request,
                  std::string& error) {
  RecordingInfo& info = request.info;
  if (!ParseClockName(values["--clock"], info.clockDivider)) {
    return Refuse(error, RefusedValue("--clock", values["--clock"],
                                      "one of " + ClockNames() + " (any letter case)"));
  }
  if (!ReadTrigger(values, request, error)) {
    return false;
  }
  if (values.count("--serial") != 0) {
    std::string serialText;
    if (!ParseSerialOption(values["--serial"], serialText)) {
      return Refuse(
          error, RefusedValue("--serial", values["--serial"], "a serial number, 1 to 2147483647"));
    }
    // Stored twice for two uses: request.serialText selects the instrument to open and stays empty
    // when none was asked for, while info.serial is what the recording and the result name.
    request.serialText = serialText;
    info.serial = serialText;
  }
  return true;
}

// How long: --count, --duration, or until stopped; a waveform file holds at most the
// window's 1,000,000 samples.
bool ReadLength(std::map<std::string, std::string>& values, RecordRequest& request,
                std::string& error) {
  const bool waveform = request.output.kind == SampleFileKind::kWaveform;
  const std::string limit = "a zdw file holds 1 to 1000000 samples; use wav or csv for more";
  if (values.count("--count") != 0 && values.count("--duration") != 0) {
    return Refuse(error, "give --count or --duration, not both");
  }
  if (values.count("--count") != 0) {
    if (!ParseCountText(values["--count"], request.count)) {
      return Refuse(error, RefusedValue("--count", values["--count"],
                                        "a count of samples, 1 to 9223372036854775807"));
    }
    // The limit is inclusive: 1000000 samples pass and 1000001 are refused here, before the
    // instrument is opened.
    if (waveform && request.count > kMaxSamples) {
      return Refuse(error, "--count " + values["--count"] + ": " + limit);
    }
    request.lengthKnown = request.lengthAsked = true;
  } else if (values.count("--duration") != 0) {
    int64_t ns = 0;
    if (!ParseDurationText(values["--duration"], ns)) {
      return Refuse(error, RefusedValue("--duration", values["--duration"],
                                        std::string("a duration such as ") + kDurationForms));
    }
    request.lengthAsked = true;
    // With a fixed rate the duration becomes a number of samples. An edge clock samples only when
    // the signal's edges come, so there the run is bounded by frameLimit, a number of frames, and
    // the sample count cannot be foretold.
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
      // Kept only for edge clocks. A value above 0 later tells CmdRecord that the samples cannot
      // show whether the run reached its end.
      request.durationNs = ns;
    }
  }
  // Also reached by an edge clock's --duration into a zdw file: count becomes 1000000 while
  // frameLimit stays, so whichever limit is met first ends the run. lengthAsked is left alone,
  // because this limit comes from the format.
  if (waveform && !request.lengthKnown) {
    request.count = kMaxSamples;
    request.lengthKnown = true;
  }
  if (values.count("--sync-interval") != 0 &&
      !ParseDurationText(values["--sync-interval"], request.syncIntervalNs)) {
    return Refuse(error, RefusedValue("--sync-interval", values["--sync-interval"],
                                      "a duration such as 1s, 500ms, 1m"));
  }
  return true;
}

// Relies on the output kind and the clock divider, so it runs after ChooseOutput and ReadSettings.
bool ReadFormat(const ParsedArgs& parsed, std::map<std::string, std::string>& values,
                RecordRequest& request, std::string& error) {
  const SampleFileKind kind = request.output.kind;
  if (!ReadFileOptions(parsed, values, kind, request.options, error)) {
    return false;
  }
  request.options.durable = true;
  // WholeSampleRate gives 0 when the rate is not a whole number. With a base rate of 50000, a
  // divider of 4 gives 12500 and passes, while 3 gives 16666.67 and is refused. A negative divider
  // is an edge clock and gets its own wording.
  if (kind == SampleFileKind::kWav && WholeSampleRate(request.info.clockDivider) == 0) {
    return Refuse(error, request.info.clockDivider < 0
                             ? "a WAV file needs a sample rate, and an edge clock has none; "
                               "use csv or zdw"
                             : "a WAV file needs a whole number of samples per second, and " +
                                   ClockText(request.info.clockDivider) +
                                   " is not; use csv or zdw");
  }
  return true;
}

// Fills request from the options; false with what is wrong.
bool ReadRequest(ParsedArgs& parsed, bool json, RecordRequest& request, std::string& error) {
  auto& values = parsed.values;
  // The two counts are each 0 or 1, so their sum must be exactly 1: no output at all and both
  // spellings together are refused alike. This is also what lets the next line dereference the
  // result of Value without a test.
  if (values.count("-o") + values.count("--output") != 1 || values.count("--clock") == 0 ||
      !parsed.positional.empty()) {
    return Refuse(error, "--clock and -o are required");
  }
  const std::string output = *Value(values, {"-o", "--output"});
  if (output.empty()) {
    return Refuse(error, "-o needs a file name, or - for standard output");
  }
  // The samples and the JSON result would otherwise be mixed in one stream.
  if (json && NamesStandardOutput(output)) {
    return Refuse(error, "--json puts the result on standard output, so -o " + output + " cannot");
  }
  // The order carries data: ChooseOutput sets the kind and ReadSettings the clock divider, and
  // both ReadFormat and ReadLength read these. The chain stops at the first refusal, so error
  // holds the message of that one step.
  return ChooseOutput(output, Value(values, {"--format"}), false, request.output, error) &&
         ReadSettings(values, request, error) && ReadFormat(parsed, values, request, error) &&
         ReadLength(values, request, error);
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal);
  }
}

// A threshold the signal can never reach is allowed, as in the window, but said.
void WarnOfUnreachableThreshold(const RecordingInfo& info, const ReachableVolts& range, CliIo& io) {
  // The bounds themselves count as reachable: with a range of -10 to 10 V a threshold of 10 passes
  // silently and 12 is warned of. The range comes from the calibration, so this can run only after
  // the instrument is open.
  const double threshold = info.triggerThreshold;
  if (!TriggerTakesThreshold(info.triggerMode) ||
      (threshold >= range.lowest && threshold <= range.highest)) {
    return;
  }
  Warn("ktv58 record: warning: --threshold " + FormatFixed(threshold, 5) +
           " V is outside the instrument's calibrated range (" + FormatFixed(range.lowest, 5) +
           " to " + FormatFixed(range.highest, 5) + " V): the signal can never reach it",
       io);
}

// How a run ended, for the exit status, the last line and the JSON result.
struct RecordOutcome {
  int64_t samples = 0;
  int signal = 0;             // the signal that stopped it, 0: none
  // Narrower than signal != 0: a run without a length is meant to be ended by a signal, so there
  // the signal is set and this stays false.
  bool stoppedEarly = false;  // by that signal, before the length asked for
};

// Takes the exit status from the caller, so the JSON and the process report the same number. The
// warnings are read from io at this moment, so one given later would be missing.
std::string ResultJson(const RecordRequest& request, const RecordOutcome& outcome, int status,
                       const CliIo& io) {
  const RecordingInfo& info = request.info;
  JsonObject result;
  result.Text("file", request.output.path)
      .Text("format", SampleFileKindName(request.output.kind))
      .Integer("samples", outcome.samples)
      .Integer("requested", request.lengthAsked && request.count != INT64_MAX
                                ? std::optional<int64_t>(request.count)
                                : std::nullopt)
      .Bool("complete", !outcome.stoppedEarly)
      .Text("stopped_by", outcome.signal != 0
                              ? std::optional<std::string>(SignalName(outcome.signal))
                              : std::nullopt)
      .Integer("status", status)
      .Text("serial", info.serial.empty() ? std::nullopt : std::optional<std::string>(info.serial))
      .Text("start_time", info.startUtcSeconds
                              ? std::optional<std::string>(UtcText(*info.startUtcSeconds))
                              : std::nullopt)
      .Text("clock", ClockText(info.clockDivider))
      .Number("sample_rate_hz", info.clockDivider >= 1
                                    ? std::optional<double>(kBaseRateHz / double(info.clockDivider))
                                    : std::nullopt)
      .Text("trigger", TriggerText(info.triggerMode))
      .Number("threshold_v", TriggerTakesThreshold(info.triggerMode)
                                 ? std::optional<double>(info.triggerThreshold)
                                 : std::nullopt)
      .Number("full_scale_v",
              IsPcmBits(request.options.wavBits) && request.output.kind == SampleFileKind::kWav
                  ? std::optional<double>(info.fullScaleVolts)
                  : std::nullopt)
      .Value("warnings", WarningsJson(io));
  return result.str();
}

// The line of a time-out that ran out, or empty: the trigger that never came, or after it an
// edge clock's first edge. A duration that ends first is a recording done as asked.
std::string TimeOutMessage(const RecordRequest& request, const RecordOutcome& outcome, bool fired) {
  const RecordingInfo& info = request.info;
  // Without a time-out nothing can run out, and a run ended by a signal is reported as stopped,
  // not as timed out.
  if (request.triggerWaitFrames == 0 || outcome.signal != 0) {
    return "";
  }
  const std::string no = "ktv58 record: no ";
  if (!fired) {
    std::string waited = TriggerText(info.triggerMode);
    if (TriggerTakesThreshold(info.triggerMode)) {
      waited += " at " + FormatFixed(info.triggerThreshold, 5) + " V";
    }
    return no + "trigger within " + request.triggerTimeoutText + " (" + waited + ")";
  }
  // The trigger fired but no edge followed. The comparison tells which limit ended the wait: with
  // a time-out of 500 frames and a duration of 1000 the time-out did, and it is reported; with a
  // duration of 200 the duration ended first, and the empty recording counts as complete.
  if (info.clockDivider < 1 && outcome.samples == 0 &&
      int64_t{request.triggerWaitFrames} <= request.frameLimit) {
    return no + "edge within " + request.triggerTimeoutText + " (" + ClockText(info.clockDivider) +
           ")";
  }
  return "";
}

// Passes on the addresses of range, fired and stopRequest, so the caller must keep them alive
// until this returns. The trigger and an edge clock's first edge are two separate waits, each
// given the same limit.
DeviceStatus Acquire(const Driver& driver, FT_HANDLE handle, const RecordRequest& request,
                     const CalibrationBlock& calibration, SampleSink& sink,
                     std::atomic<int32_t>& stopRequest, SignalRange& range,
                     std::atomic<bool>& fired) {
  const RecordingInfo& info = request.info;
  TriggerSettings trigger{info.triggerMode, info.triggerThreshold, request.triggerWaitFrames};
  trigger.waitingRange = &range;
  trigger.fired = &fired;
  if (info.clockDivider < 1) {
    trigger.firstEdgeWaitLimit = request.triggerWaitFrames;
  }
  return AcquireByClockDivider(driver, handle, sink, info.clockDivider, request.count, calibration,
                               trigger, &stopRequest, request.frameLimit);
}

}  // namespace

// Once OpenInstrument has succeeded, each way out passes exactly one CloseDevice: the two failures
// to open the output close it themselves, and later returns come after the close that follows the
// acquisition. A new early return between them has to do the same.
int CmdRecord(const std::vector<std::string>& args, CliIo& io) {
  std::vector<std::string> rest = args;
  std::optional<SimulationSetup> simulation;
  std::string error;
  ParsedArgs parsed;
  RecordRequest request;
  const OptionSyntax syntax{
      {"--clock", "--count", "--duration", "--trigger", "--threshold", "--trigger-timeout",
       "--serial", "-o", "--output", "--format", "--sync-interval", "--bits", "--line-ending"},
      {"--time", "--header"}};
  // TakeSimulateOption works on the copy in rest and comes first, because the syntax above does
  // not list its option. No device is opened until the whole request has been accepted.
  if (!TakeSimulateOption(rest, simulation, error) || !ParseArgs(rest, syntax, parsed, error) ||
      !ReadRequest(parsed, io.json, request, error)) {
    return UsageError("record", error, io);
  }
  const std::unique_ptr<Clock> clock = MakeBackendClock(simulation);
  const std::unique_ptr<Ftd2xx> backend = MakeDriverBackend(simulation, *clock, error);
  if (backend == nullptr) {
    return Fail({FailureClass::kNotFound, error, 0}, io);
  }
  const Driver driver{*backend, *clock};

  // Without --serial the instrument opened is the first KTV-58 listed, and the file names it.
  if (!request.serialText) {
    request.info.serial = FirstListedInstrumentSerial(driver);
  }
  FT_HANDLE handle = nullptr;
  CalibrationBlock calibration;
  std::string message;
  DeviceStep failedStep = DeviceStep::kOpening;
  DeviceStatus status =
      OpenInstrument(driver, request.serialText ? request.serialText->c_str() : nullptr, handle,
                     calibration, message, &failedStep);
  // failedStep is filled in by OpenInstrument and, with the status, selects the failure class, so
  // a script can tell the kinds of failure apart without reading the message.
  if (status != kDeviceOk) {
    return Fail({ClassOfStep(failedStep, status), message, 0}, io);
  }
  const ReachableVolts range = ReachableVoltsOf(BuildCalibrationCurve(calibration));
  WarnOfUnreachableThreshold(request.info, range, io);
  // Scales the samples to the larger end of the calibrated range, so neither sign is cut off:
  // -10.2 to 9.8 V uses 10.2. This has to be settled before MakeSampleWriter, which is handed
  // info.
  if (IsPcmBits(request.options.wavBits)) {
    request.info.fullScaleVolts = PcmFullScale(
        std::max(std::fabs(range.lowest), std::fabs(range.highest)), request.options.wavBits);
  }

  // The file is checked and begun before the instrument starts: a name that cannot be
  // written fails now, not after the recording.
  request.info.startUtcSeconds = static_cast<int64_t>(std::time(nullptr));
  const std::unique_ptr<SampleWriter> writer =
      MakeSampleWriter(request.output.kind, request.info, request.options);
  const std::string outputName = request.output.name();
  DirectOutput direct;
  // Captures by reference, so kept() is asked when a failure is reported and not when the lambda
  // is made.
  const auto writeFailure = [&](const FileError& cause) {
    return Fail({FailureClass::kWriteError, FileErrorMessage(FileAccess::kWrite, outputName, cause),
                 writer->kept()},
                io);
  };
  bool opened = false;
  if (request.output.direct) {
    // Text still buffered in io.out would otherwise come out later, in the middle of samples
    // written straight to the descriptor.
    io.out.flush();
    opened = direct.Open(request.output, io.outFd) && writer->OpenDescriptor(direct.fd());
    if (direct.fd() < 0) {
      CloseDevice(driver, handle);
      return writeFailure({kFileOpenError, errno});
    }
  } else {
    opened = writer->Open(request.output.path);
  }
  if (!opened) {
    CloseDevice(driver, handle);
    return writeFailure(writer->error());
  }
  RecordOutcome outcome;
  std::atomic<bool> fired{false};
  FileRecordingResult result;
  {
    // Only a simulated instrument at pace=max can wait for the disk.
    const bool instant = dynamic_cast<InstantClock*>(clock.get()) != nullptr;
    FileRecording recording(*writer, std::chrono::nanoseconds(request.syncIntervalNs), instant);
    // Declared before stopOnSignal, which refers to it: locals are destroyed in reverse order, so
    // the signal handling ends while the flag still exists.
    std::atomic<int32_t> stopRequest{0};
    SignalRange waitingRange;
    waitingRange.Reset();
    // Until the file is finished, a second Ctrl-C cannot cut it short.
    StopOnSignal stopOnSignal(stopRequest);
    // Declared outside the inner block because Finish needs it after the progress display has
    // gone. That block exists to end the display before the device is closed and the file
    // finished.
    DeviceStatus acquired = kDeviceOk;
    {
      ProgressPlan plan;
      // 0 tells the display that the length is not known, as for a wav or csv recording that runs
      // until stopped.
      plan.requested = request.lengthKnown ? request.count : 0;
      // The instrument keeps its own time, unless it is simulated at pace=max.
      if (!instant) {
        // The time between samples is the frame time multiplied by the divider: 20000 ns and a
        // divider of 4 would give 80000 ns. An edge clock has no fixed period, hence 0 and the
        // duration below instead.
        plan.periodNs =
            request.info.clockDivider >= 1 ? int64_t{kNsPerFrame} * request.info.clockDivider : 0;
        plan.durationNs = request.durationNs;
      }
      const RecordingInfo& info = request.info;
      // The lambda reads recording, writer, waitingRange and fired by reference; they are declared
      // outside this block, so they outlast the display that calls it. Once fired is set, the
      // waiting text stays empty and the reading carries only the amounts recorded.
      ProgressDisplay progress(
          [&]() {
            ProgressReading reading;
            reading.samples = recording.samples();
            reading.fileBytes = writer->fileBytes();
            // Without a trigger the first frame starts it: nothing to wait for.
            if (info.triggerMode != kTriggerNone && !fired.load(std::memory_order_acquire)) {
              double lowest = 0.0;
              double highest = 0.0;
              const bool seen = waitingRange.Read(lowest, highest);
              reading.waiting =
                  TriggerWaitText(info.triggerMode, info.triggerThreshold, seen, lowest, highest);
            }
            return reading;
          },
          plan, ::isatty(STDERR_FILENO) == 1 && !io.json);
      acquired = Acquire(driver, handle, request, calibration, recording.sink(), stopRequest,
                         waitingRange, fired);
      // Read as soon as the acquisition returns, so a signal that arrives while the file is being
      // finished does not change the outcome.
      outcome.signal = stopOnSignal.received();
      // A signal alone is not an early stop. With --count 1000, SIGINT after 400 samples is one,
      // but SIGINT as the thousandth is stored is not, because nothing asked for is missing. An
      // edge clock's --duration has no count to compare, so there the stop request decides.
      outcome.stoppedEarly =
          outcome.signal != 0 && stopRequest.load() != 0 && request.lengthAsked &&
          (request.durationNs > 0 || recording.samples() < static_cast<uint64_t>(request.count));
    }
    // The fault is fetched through the handle, so this must come before CloseDevice.
    const LinkFault fault =
        acquired != kDeviceOk ? TakeLinkFault(driver, handle) : LinkFault::kNone;
    CloseDevice(driver, handle);
    // Finish gets both the status and the fault, so it can complete the file with what arrived and
    // still report the failed link.
    result = recording.Finish(acquired, fault);
  }
  outcome.samples = writer->count();
  // Closing can reveal a write that failed late, so it counts as a write fault and not as success.
  // It is tried here only when nothing failed earlier, so the first cause is the one reported.
  if (result.fault == FileRecordingFault::kNone && !direct.Close()) {
    result.fault = FileRecordingFault::kWrite;
    result.writeError = {kFileWriteError, errno};
  }
  // A link that fails mid-run keeps what was stored before it: those samples
  // are sound, so they are written, and the failure is still reported.
  if (result.fault != FileRecordingFault::kNone) {
    const bool link = result.fault == FileRecordingFault::kLink;
    return Fail({link ? FailureClass::kLinkLost : FailureClass::kWriteError,
                 FileRecordingMessage(result, outputName, request.lengthKnown ? request.count : 0),
                 link ? result.samples : writer->kept()},
                io);
  }
  // Tested before the check for an empty zdw file: a trigger that never came also leaves 0
  // samples, and the time-out is the more useful reason.
  const std::string timeOut =
      TimeOutMessage(request, outcome, fired.load(std::memory_order_acquire));
  if (!timeOut.empty()) {
    return Fail({FailureClass::kTriggerTimeout, timeOut, outcome.samples}, io);
  }
  if (outcome.samples == 0 && request.output.kind == SampleFileKind::kWaveform) {
    return Fail({FailureClass::kWriteError,
                 "ktv58 record: stopped before the first sample; a .zdw file cannot hold 0 "
                 "samples, so nothing was written",
                 0},
                io);
  }
  // Only the limit implied by the format is worth a warning. With --count 1000000 the same number
  // is simply what was asked for.
  if (request.output.kind == SampleFileKind::kWaveform && !request.lengthAsked &&
      outcome.samples == kMaxSamples) {
    Warn(
        "ktv58 record: stopped at 1000000 samples, all a zdw file holds; record to wav or csv "
        "for more",
        io);
  }
  // Ctrl-C on a run without a length ends it normally with kExitSuccess; only a run cut short of
  // its requested length gives the signal's status.
  const int code = outcome.stoppedEarly ? ExitStatusOfSignal(outcome.signal) : kExitSuccess;
  // Comes after the last Warn, so that ResultJson includes that warning too.
  if (io.json) {
    io.out << ResultJson(request, outcome, code, io) << "\n";
  } else {
    // On any stderr, not only a terminal's: a script that stopped the run learns what it kept.
    std::string line = "ktv58 record: ";
    if (outcome.signal != 0) {
      line += "stopped by " + SignalName(outcome.signal) + ": ";
    }
    line += std::to_string(outcome.samples);
    // The total is shown only when it was missed, for example "stopped by SIGINT: 400 of 1000
    // samples kept in out.wav". An edge clock's duration to csv has no known total, so just the
    // number kept appears.
    if (outcome.stoppedEarly && request.lengthKnown) {
      line += " of " + std::to_string(request.count);
    }
    io.err << line << (outcome.samples == 1 ? " sample" : " samples") << " kept in " << outputName
           << "\n";
  }
  return code;
}

}  // namespace ktv
