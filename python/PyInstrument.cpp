/*
 * Records from one instrument for Python: into a numpy array, into a stream of blocks or into a
 * file. Each way checks its arguments first and then claims the instrument, so a wrong argument
 * leaves the instrument untouched. For an array or a file, samples reach a sink while the calling
 * thread waits in WaitWithSignals, and what the sink holds afterwards decides the result or the
 * exception. Python objects are handled with the GIL held; opening, finishing and closing run
 * without it. The claim is held by a ClaimGuard for a single call, or stays with a PyStream that
 * outlives the call.
 */
#include "python/PyInstrument.h"

#include <cmath>
#include <ctime>

#include "device/DeviceFailure.h"
#include "device/RecordingLength.h"
#include "files/Recording.h"
#include "files/RecordingInfo.h"
#include "files/SampleWriter.h"
#include "files/SettingsText.h"
#include "numtext/NumberFormat.h"
#include "python/Arguments.h"
#include "python/PythonTypes.h"
#include "python/ScriptSinks.h"
#include "python/SignalWait.h"

namespace ktv::python {

namespace {

// The docstring of record_to promises the file on the disk at least every second, so a longer
// interval here would break that promise.
constexpr auto kSyncInterval = std::chrono::seconds(1);

// The first count samples, without a copy.
py::array_t<double> Head(const py::array_t<double>& samples, int64_t count) {
  // The slice is a view that keeps the whole buffer alive: a recording of 1000 samples stopped
  // after 10 returns 10 but still holds the memory of 1000.
  return py::array_t<double>(samples[py::slice(0, static_cast<py::ssize_t>(count), 1)]);
}

// Releases the instrument's claim however the recording ends.
class ClaimGuard {
 public:
  // Takes over a claim that PyInstrument::Claim has already made, so it must be built straight
  // after that call, with nothing between that could throw.
  explicit ClaimGuard(ScriptInstrument& instrument) : instrument_(instrument) {}
  ~ClaimGuard() { instrument_.Release(); }
  ClaimGuard(const ClaimGuard&) = delete;
  ClaimGuard& operator=(const ClaimGuard&) = delete;

 private:
  ScriptInstrument& instrument_;
};

// The clock is read first because ReadTrigger needs its divider to refuse an edge trigger under an
// edge clock. The count is left for the caller, since a stream has none.
AcquisitionPlan ReadPlan(const py::object& clock, const py::object& trigger,
                         const py::object& threshold) {
  AcquisitionPlan plan;
  plan.clockDivider = ReadClock(clock);
  plan.trigger = ReadTrigger(plan.clockDivider, trigger, threshold);
  return plan;
}

// The samples per second a clock can give: an edge clock at most one per two frames.
double MostSamplesPerSecond(int32_t clockDivider) {
  return clockDivider >= 1 ? 50'000.0 / clockDivider : 25'000.0;
}

}  // namespace

PyInstrument::PyInstrument(const py::object& serial, const py::object& simulate) {
  const std::optional<std::string> serialText = ReadSerial(serial);
  const std::optional<SimulationSetup> setup = ReadSimulate(simulate);
  std::string message;
  std::optional<DeviceStatus> status;
  {
    py::gil_scoped_release release;
    instrument_ = ScriptInstrument::Open(setup, serialText, message, status);
  }
  // A null pointer is the sign of failure; the exception is raised after the block because making
  // one needs the GIL back.
  if (instrument_ == nullptr) {
    RaiseDeviceError(message, status);
  }
}

py::tuple PyInstrument::calibration() const {
  py::tuple points(CalibrationBlock::kPoints);
  for (std::size_t k = 0; k < CalibrationBlock::kPoints; ++k) {
    points[k] = MakeCalibrationPoint(PointCode(instrument_->calibration(), k),
                                     PointVolts(instrument_->calibration(), k));
  }
  return points;
}

std::string PyInstrument::serial() const {
  return instrument_->serial();
}

// Success leaves the claim with the caller, who has to see to its release: by a ClaimGuard in
// Record and RecordTo, by hand in Stream when building the stream fails. The closed state is
// tested first, so a closed instrument gives a ValueError instead of the busy message.
ScriptInstrument& PyInstrument::Claim() {
  if (!instrument_->open()) {
    throw py::value_error("the instrument is closed");
  }
  if (!instrument_->Claim()) {
    throw std::runtime_error(
        "the instrument is busy: a stream or another thread's recording has it; close the "
        "stream or wait for the recording first");
  }
  return *instrument_;
}

py::array_t<double> PyInstrument::Record(const py::object& clock, const py::object& count,
                                         const py::object& trigger, const py::object& threshold) {
  AcquisitionPlan plan = ReadPlan(clock, trigger, threshold);
  plan.count = ReadCount(count, "count");
  ScriptInstrument& instrument = Claim();
  ClaimGuard claim(instrument);
  // The array is allocated after the claim and before Start, so a count too large for memory
  // throws with nothing running, and the guard gives the claim back.
  py::array_t<double> samples(static_cast<py::ssize_t>(plan.count));
  // The sink gets a pointer into the array's own memory, so no copy is made at the end and the
  // array must stay alive while samples can arrive.
  const auto sink = std::make_shared<ArraySink>(samples.mutable_data(), plan.count, instrument);
  instrument.Start(plan, sink);
  try {
    // The wait can return for two reasons, the last sample stored or the recording ended early;
    // the test on stored() below tells them apart.
    WaitWithSignals(instrument, [&] { return sink->stored() == plan.count; });
  } catch (py::error_already_set& raised) {
    if (!raised.matches(PyExc_KeyboardInterrupt)) {
      throw;
    }
    RaiseInterrupted("recording stopped by Ctrl-C after " + FormatInt(sink->stored()) + " of " +
                         FormatInt(plan.count) + " samples",
                     Head(samples, sink->stored()), py::none());
  }
  // Done with the last sample: the stop and purge that follow it need not be waited for.
  if (sink->stored() == plan.count) {
    return samples;
  }
  const DeviceStatus status = JoinReleased(instrument);
  const int64_t kept = sink->stored();
  if (status != kDeviceOk) {
    RaiseLinkError(RecordingFailureMessage(status, kept, plan.count, instrument.linkFault()),
                   status, Head(samples, kept));
  }
  // Only closing the instrument from another thread ends a recording early without a fault.
  throw py::value_error("the instrument was closed during the recording");
}

std::unique_ptr<PyStream> PyInstrument::Stream(const py::object& clock, const py::object& block,
                                               const py::object& trigger,
                                               const py::object& threshold,
                                               const py::object& buffer) {
  const AcquisitionPlan plan = ReadPlan(clock, trigger, threshold);
  const int64_t blockSamples = ReadCount(block, "block");
  const double seconds = ReadSeconds(buffer, "buffer");
  // Room for the buffer's seconds and never less than two blocks, so one can fill while the
  // loop works on the other.
  const double wanted = std::ceil(seconds * MostSamplesPerSecond(plan.clockDivider));
  const double least = 2.0 * static_cast<double>(blockSamples);
  // At 1 kHz and a buffer of 10 s, blocks of 1000 give a queue of 10000 samples, and blocks of
  // 8000 one of 16000.
  const double queueSamples = wanted > least ? wanted : least;
  // Tested as a double before the cast below, where a value too large for size_t would be
  // undefined.
  if (queueSamples > 1e12) {
    throw py::value_error("block and buffer ask for more than 10^12 samples of queue");
  }
  ScriptInstrument& instrument = Claim();
  // No ClaimGuard here, because the claim must outlast this call: the stream goes on using the
  // instrument. Only when building it throws is the claim given back at once.
  try {
    return std::make_unique<PyStream>(instrument_, plan, static_cast<std::size_t>(blockSamples),
                                      static_cast<std::size_t>(queueSamples));
  } catch (...) {
    instrument.Release();
    throw;
  }
}

py::object PyInstrument::RecordTo(const py::object& path, const py::object& clock,
                                  const py::object& count, const py::object& duration,
                                  const py::object& trigger, const py::object& threshold) {
  const std::string target = ReadPath(path);
  AcquisitionPlan plan = ReadPlan(clock, trigger, threshold);
  const SampleFileKind kind = ReadFileKind(target, ".csv .wav .zdw");
  const bool waveform = kind == SampleFileKind::kWaveform;
  const std::string limit = "a .zdw file holds 1 to 1000000 samples; use .wav or .csv for more";
  // True once plan.count is a number the failure messages may quote; otherwise they are given 0 as
  // the length.
  bool lengthKnown = false;
  if (!count.is_none() && !duration.is_none()) {
    throw py::value_error("give count or duration, not both");
  }
  if (!count.is_none()) {
    plan.count = ReadCount(count, "count");
    lengthKnown = true;
    if (waveform && plan.count > kMaxSamples) {
      throw py::value_error("count " + FormatInt(plan.count) + ": " + limit);
    }
  } else if (!duration.is_none()) {
    // A duration yields both a count and a frame limit. Under an edge clock samples come when the
    // flag changes, so their number is not known in advance and lengthKnown stays false.
    const RecordingLength length = LengthOfDuration(plan.clockDivider, ReadDuration(duration));
    plan.count = length.count;
    plan.frameLimit = length.frameLimit;
    lengthKnown = plan.clockDivider >= 1;
    if (waveform && plan.count > kMaxSamples && lengthKnown) {
      throw py::value_error("duration " + std::string(py::str(duration)) + " is " +
                            FormatInt(plan.count) + " samples: " + limit);
    }
  }
  // Two cases come here: neither count nor duration given, or a duration under an edge clock. Both
  // get the most a .zdw file holds, and a frame limit set above stays in the plan.
  if (waveform && !lengthKnown) {
    plan.count = kMaxSamples;
    lengthKnown = true;
  }
  // ReadFileKind can return this kind too, although its extension is not among those offered in
  // the message there.
  if (kind == SampleFileKind::kSigrok) {
    throw py::value_error("a sigrok session is made by export; record to .wav, .csv or .zdw");
  }
  // A rate of 0 stands for none that is whole: 2.5Hz, divider 20000, as well as both edge clocks.
  if (kind == SampleFileKind::kWav && WholeSampleRate(plan.clockDivider) == 0) {
    throw py::value_error(plan.clockDivider < 0
                              ? "a WAV file needs a sample rate, and an edge clock has none; "
                                "use .csv or .zdw"
                              : "a WAV file needs a whole number of samples per second, and " +
                                    ClockText(plan.clockDivider) + " is not; use .csv or .zdw");
  }

  // Claimed before the writer opens the target, so a busy or closed instrument is refused without
  // touching a file already there.
  ScriptInstrument& instrument = Claim();
  ClaimGuard claim(instrument);
  RecordingInfo info;
  info.clockDivider = plan.clockDivider;
  info.triggerMode = plan.trigger.triggerMode;
  info.triggerThreshold = plan.trigger.triggerThreshold;
  info.serial = instrument.serial();
  // Taken before Start, so with a trigger that is slow to come the first sample is later than this
  // time.
  info.startUtcSeconds = static_cast<int64_t>(std::time(nullptr));
  SampleFileOptions options;
  options.durable = true;
  std::unique_ptr<SampleWriter> writer = MakeSampleWriter(kind, info, options);
  // The file is checked and begun before the instrument starts, as the tool does.
  bool opened = false;
  {
    py::gil_scoped_release release;
    opened = writer->Open(target);
  }
  if (!opened) {
    RaiseFileError(FileErrorMessage(FileAccess::kWrite, target, writer->error()), writer->error(),
                   target);
  }
  const auto sink =
      std::make_shared<FileSink>(std::move(writer), kSyncInterval, instrument.instant());
  instrument.Start(plan, sink);
  // Ctrl-C finishes the file, as Stop does; a signal handler's other exceptions after it.
  std::optional<py::error_already_set> raised;
  try {
    // The condition never holds, so the wait ends only with the recording itself or with an
    // exception from a signal handler.
    WaitWithSignals(instrument, [] { return false; });
  } catch (py::error_already_set& error) {
    raised = std::move(error);
  }
  FileRecordingResult result;
  {
    py::gil_scoped_release release;
    const DeviceStatus status = instrument.Join();
    result = sink->Finish(status, instrument.linkFault());
  }
  const py::object summary = MakeSummary(sink->statistics());
  // A fault outranks an interrupt: when a write fails and Ctrl-C comes too, the FileError is
  // raised, so the file is not reported as holding the samples.
  if (result.fault == FileRecordingFault::kWrite || result.fault == FileRecordingFault::kOverrun) {
    RaiseFileError(FileRecordingMessage(result, target, lengthKnown ? plan.count : 0),
                   result.writeError, target);
  }
  if (result.fault == FileRecordingFault::kLink) {
    RaiseLinkError(FileRecordingMessage(result, target, lengthKnown ? plan.count : 0),
                   result.status, py::none());
  }
  if (raised) {
    if (!raised->matches(PyExc_KeyboardInterrupt)) {
      throw *raised;
    }
    RaiseInterrupted("recording stopped by Ctrl-C after " + FormatInt(result.samples) + " samples" +
                         (result.samples == 0 && waveform
                              ? "; a .zdw file cannot hold 0 samples, so nothing was written"
                              : "; the file holds them"),
                     py::none(), summary);
  }
  return summary;
}

void PyInstrument::Close() {
  // With the GIL given up, a thread whose recording is ended here can take it and return from its
  // own call.
  py::gil_scoped_release release;
  instrument_->Close();
}

void BindInstrument(py::module_& module) {
  using py::arg;
  // The with block hands back the same object, and __exit__ returns None after closing, so an
  // exception raised inside the block goes on to the caller. Arguments after kw_only must be
  // named; record has no default for count, so leaving it out is a TypeError.
  py::class_<PyInstrument>(module, "Instrument", R"doc(
One KTV-58 instrument, held open until close() or the end of its with block.

serial: its serial number (int or str); None opens the first KTV-58 listed.
simulate: None uses real USB; True a simulated instrument; a text the simulated
instruments of that setup, as ktv58 --simulate=SETUP takes it ("counter,pace=max").

One recording or stream at a time. Failures raise DeviceError (str: the program's message,
then the English cause; status: the driver's status).
)doc")
      .def(py::init<const py::object&, const py::object&>(), arg("serial") = py::none(),
           arg("simulate") = py::none())
      .def("__enter__", [](PyInstrument& self) -> PyInstrument& { return self; })
      .def("__exit__", [](PyInstrument& self, const py::args&) { self.Close(); })
      .def("close", &PyInstrument::Close,
           "Stops a stream that is running and closes the instrument. From another thread it "
           "ends a recording under way as a stop does: record raises ValueError, a stream "
           "ends, record_to finishes its file and returns its Summary.")
      .def_property_readonly("closed", &PyInstrument::closed, "Whether close() was called.")
      .def_property_readonly("serial", &PyInstrument::serial,
                             "The serial number opened, as the driver names it.")
      .def_property_readonly("calibration", &PyInstrument::calibration,
                             "The six calibration points of the instrument's EEPROM, "
                             "CalibrationPoint(code, volts), in their stored order.")
      .def("record", &PyInstrument::Record, arg("clock") = "50kHz", py::kw_only(), arg("count"),
           arg("trigger") = py::none(), arg("threshold") = py::none(), R"doc(
Records count samples, as the window's Start does, and gives them as a float64 numpy array
of volts.

clock: "50kHz" "25kHz" "10kHz" "5kHz" "2.5kHz" "1kHz" "500Hz" "250Hz" "100Hz" "50Hz"
  "25Hz" "10Hz" "5Hz" "2.5Hz" "1Hz", or "Edge-On" / "Edge-Off" (a sample at each rising or
  falling edge of the instrument's flag); these and the trigger's names in any letter case.
count: samples, from 1.
trigger: None (start at once), "Level-H", "Level-L", "Slope-Rising", "Slope-Falling" (these
  four need threshold, in volts, and only they take one), or "Edge-On" / "Edge-Off"
  (internal clocks only).

Returns once the last sample is stored. Waiting does not hold the GIL. A link that fails
raises LinkError with the samples taken before in its samples; Ctrl-C stops the recording
and raises Interrupted (a KeyboardInterrupt) with the samples so far.
)doc")
      .def("stream", &PyInstrument::Stream, arg("clock"), arg("block") = 1000, py::kw_only(),
           arg("trigger") = py::none(), arg("threshold") = py::none(), arg("buffer") = 10.0,
           R"doc(
Starts a recording without an end and gives a Stream of its samples in blocks of block.

clock, trigger and threshold as for record. buffer: seconds of samples the stream holds
while the loop works. Iterate over the stream for float64 numpy arrays of volts; close it
(or leave its with block) to stop. A loss is raised, never dropped: LinkError when the link
fails or the loop falls further behind than buffer, after the blocks taken before.
)doc")
      .def("record_to", &PyInstrument::RecordTo, arg("path"), arg("clock"), py::kw_only(),
           arg("count") = py::none(), arg("duration") = py::none(), arg("trigger") = py::none(),
           arg("threshold") = py::none(), R"doc(
Records into a file of any length, as ktv58 record does, and gives its Summary.

path: by its extension a .wav (mono float32 at the clock's rate; needs a whole rate), a
  .csv ("%.5f" CR LF a sample) or a .zdw waveform file (1 to 1,000,000 samples); any other
  name is a ValueError, as the tool refuses it.
clock, trigger and threshold as for record.
count: samples; or duration: "90s", "1h30m", "1.5h", "250ms", "2d", seconds as a number, or
  a datetime.timedelta, every sample taken within it from the trigger; with neither the
  recording runs until Ctrl-C (a .zdw file stops at 1,000,000 samples).

The samples go through a queue of about 10 s to a writer thread, and the file is on the
disk at least every second, so it keeps every sample up to the last second after a crash.
The Summary is of the samples as recorded, before a float32 WAV rounds them. Ctrl-C
finishes the file and raises Interrupted with the Summary; a failed link finishes it with
every sample kept and raises LinkError; a failed write raises FileError.
)doc");
}

}  // namespace ktv::python
