/*
 * Defines the module's exception classes and named tuples in Python source, and gives the C++ code
 * functions that build and raise or return them. DefineErrors has to run before any of the others,
 * because they look their type up by name in the imported ktv58 module. The Raise functions never
 * return: each sets a Python error and throws it as a C++ exception for pybind11 to pass on. They
 * all need Python's lock held.
 */
#include "python/PythonTypes.h"

#include <pybind11/eval.h>

namespace ktv::python {

namespace {

// Written in Python, so that a script can build and subclass them as any exception, and
// help() shows them as it shows its own.
constexpr const char* kDefinitions = R"py(
import collections as _collections

class Error(Exception):
    """A failure of the instrument or of a file.

    str(error) is the program's own text: the message the window and the tool show, then
    on a second line the cause in English. message and cause hold the two apart; status is
    the driver's status (the DeviceStatus), or None where there is none.
    """

    def __init__(self, text, status=None):
        super().__init__(text)
        self.message, _, self.cause = text.partition("\n")
        self.status = status


class DeviceError(Error):
    """The instrument could not be listed, opened or read."""


class LinkError(DeviceError):
    """The link to the instrument failed during a recording or a stream.

    samples holds what was taken before the failure, float64 volts (None for record_to,
    whose file keeps them); the cause line says how many.
    """

    def __init__(self, text, status=None, samples=None):
        super().__init__(text, status)
        self.samples = samples


class FileError(Error):
    """A file could not be opened, read or written.

    errno is the system's reason (0 where a check of the content failed); path the file.
    """

    def __init__(self, text, errno=0, path=None):
        super().__init__(text)
        self.errno = errno
        self.path = path


class Interrupted(KeyboardInterrupt):
    """Ctrl-C stopped a recording or a stream, as the window's Stop does.

    A KeyboardInterrupt, so a script that does not catch it still stops. samples holds the
    samples taken but not yet handed out, float64 volts (None for record_to); summary the
    summary of what record_to stored (None otherwise).
    """

    def __init__(self, text, samples=None, summary=None):
        super().__init__(text)
        self.samples = samples
        self.summary = summary


CalibrationPoint = _collections.namedtuple("CalibrationPoint", ["code", "volts"])
CalibrationPoint.__doc__ = """One of the six calibration points: a raw code and its volts."""

Summary = _collections.namedtuple(
    "Summary", ["count", "dc_average", "ac_rms", "maximum", "minimum", "peak_to_peak"])
Summary.__doc__ = """The summary of a recording, in volts, as the window and ktv58 info give it.

count is the number of samples; the others are None when there is none. ac_rms is the
standard deviation about the DC average (n - 1).
"""
del _collections
)py";

// A path in a message need not be UTF-8; the message is still shown.
py::str Text(const std::string& text) {
  // Bytes that are not UTF-8 become the replacement character instead of raising a second error
  // that would hide the first.
  return py::reinterpret_steal<py::str>(
      PyUnicode_DecodeUTF8(text.data(), static_cast<py::ssize_t>(text.size()), "replace"));
}

// error_already_set picks up the pending Python error in its constructor, so PyErr_SetObject has
// to come first.
[[noreturn]] void Raise(const py::object& type, const py::object& error) {
  PyErr_SetObject(type.ptr(), error.ptr());
  throw py::error_already_set();
}

// Looked up when needed: the module is in sys.modules once its import finished.
py::object Type(const char* name) {
  // The name must match a definition in the text above; a misspelt one shows only at run time, as
  // an AttributeError in place of the intended error.
  return py::module_::import("ktv58").attr(name);
}

}  // namespace

void DefineErrors(py::module_& module) {
  // Running the text in the module's own dictionary makes each class an attribute of the module.
  py::exec(kDefinitions, module.attr("__dict__"));
}

void RaiseDeviceError(const std::string& text, std::optional<DeviceStatus> status) {
  const py::object type = Type("DeviceError");
  Raise(type, type(Text(text), status ? py::object(py::int_(*status)) : py::object(py::none())));
}

void RaiseLinkError(const std::string& text, DeviceStatus status, const py::object& samples) {
  const py::object type = Type("LinkError");
  Raise(type, type(Text(text), status, samples));
}

void RaiseFileError(const std::string& text, const FileError& error, const std::string& path) {
  const py::object type = Type("FileError");
  // Looked up once and deliberately never released: a static py::object would drop its reference
  // at process exit, when the interpreter may already be gone.
  static const py::handle fsdecode =
      py::object(py::module_::import("os").attr("fsdecode")).release();
  // The path attribute must still open the file, so it is decoded by os.fsdecode, which keeps odd
  // bytes reversible. On a UTF-8 system a byte 0xFF becomes U+DCFF in path, but U+FFFD in the
  // message.
  Raise(type, type(Text(text), error.systemError, fsdecode(py::bytes(path))));
}

void RaiseInterrupted(const std::string& text, const py::object& samples,
                      const py::object& summary) {
  const py::object type = Type("Interrupted");
  Raise(type, type(Text(text), samples, summary));
}

py::object MakeCalibrationPoint(int32_t code, double volts) {
  return Type("CalibrationPoint")(code, volts);
}

py::object MakeSummary(const RecordingStatistics& statistics) {
  const py::object summary = Type("Summary");
  // Without samples there is no mean or extreme to give, so the fields are None rather than a
  // number that looks measured.
  if (statistics.count == 0) {
    return summary(0, py::none(), py::none(), py::none(), py::none(), py::none());
  }
  // Peak to peak as the readout computes it, so the texts agree digit for digit.
  return summary(statistics.count, statistics.mean, statistics.deviation, statistics.maximum,
                 statistics.minimum, statistics.maximum - statistics.minimum);
}

py::object MakeSummary(const RunningStatistics& running) {
  RecordingStatistics statistics;
  // The count is filled in only when Result has figures to give; otherwise it keeps its default
  // and the other overload decides what to show.
  if (running.Result(statistics.maximum, statistics.minimum, statistics.mean,
                     statistics.deviation)) {
    statistics.count = running.count();
  }
  return MakeSummary(statistics);
}

}  // namespace ktv::python
