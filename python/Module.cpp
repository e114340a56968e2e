// import ktv58: the KTV-58 instruments and their recordings for Python scripts, over the
// same libraries the window and the ktv58 tool use.

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "device/DeviceFailure.h"
#include "device/Ftd2xx.h"
#include "device/SerialSearch.h"
#include "python/Arguments.h"
#include "python/PyInstrument.h"
#include "python/PyRecording.h"
#include "python/PyStream.h"
#include "python/PythonTypes.h"
#include "python/ScriptInstrument.h"

namespace ktv::python {

namespace {

// As ktv58 list: the serial numbers, a KTV-58 on the bus that cannot be opened named
// (a warning beside the others, the failure when it is all there is).
py::list Instruments(const py::object& simulate) {
  const std::optional<SimulationSetup> setup = ReadSimulate(simulate);
  std::string message;
  std::vector<int32_t> serials;
  std::vector<std::string> problems;
  DeviceStatus status = kDeviceOk;
  bool listed = false;
  std::unique_ptr<Backend> backend;
  {
    py::gil_scoped_release release;
    backend = Backend::Make(setup, message);
    if (backend != nullptr) {
      listed = ListSerialNumbers(backend->driver(), serials, message, &status);
      problems = UnopenableInstruments(backend->driver());
    }
  }
  if (backend == nullptr) {
    RaiseDeviceError(message, std::nullopt);
  }
  if (!listed) {
    RaiseDeviceError(message, status);
  }
  if (serials.empty() && !problems.empty()) {
    std::string text = UnopenableMessage(problems.front());
    for (std::size_t i = 1; i < problems.size(); ++i) {
      text += "\n" + problems[i];
    }
    RaiseDeviceError(text, FT_DEVICE_NOT_OPENED);
  }
  for (const std::string& problem : problems) {
    PyErr_WarnEx(PyExc_RuntimeWarning, problem.c_str(), 1);
  }
  py::list found;
  for (const int32_t serial : serials) {
    found.append(py::str(std::to_string(serial)));
  }
  return found;
}

}  // namespace

}  // namespace ktv::python

PYBIND11_MODULE(ktv58, module) {
  namespace py = pybind11;
  using ktv::python::Instruments;
  module.doc() = R"doc(
The KTV-58 instrument and its recordings as numpy arrays.

    import ktv58
    with ktv58.Instrument(simulate="counter") as instrument:
        volts = instrument.record("1kHz", count=1000)

instruments() lists the attached instruments; Instrument records with one, as the window's
Start and the ktv58 tool do. Every failure raises an Error whose text is the program's own
message and, on a second line, its cause in English; Ctrl-C stops a recording as the
window's Stop does and raises Interrupted, a KeyboardInterrupt.
)doc";
  module.attr("__version__") = "2.0";
  // Now rather than at the first array, which may be made while a recording waits: a Ctrl-C
  // then would land in numpy's import instead of stopping the recording.
  py::module_::import("numpy");
  ktv::python::DefineErrors(module);
  module.def("instruments", &Instruments, py::arg("simulate") = py::none(), R"doc(
The serial numbers of the attached KTV-58 instruments, as ktv58 list gives them.

simulate: None lists real USB; True or a setup text the simulated instruments, as ktv58
--simulate=SETUP takes it. A KTV-58 on the bus that cannot be opened is a RuntimeWarning
beside the others, and the DeviceError when it is the only one.
)doc");
  module.def(
      "clock_rate",
      [](const py::object& clock) -> py::object {
        const int32_t divider = ktv::python::ReadClock(clock);
        return divider < 1 ? py::object(py::none()) : py::float_(50'000.0 / divider);
      },
      py::arg("clock"), R"doc(
The samples per second of a clock ("2.5kHz" gives 2500.0); None for an edge clock, whose
samples come when the flag changes.
)doc");
  ktv::python::BindInstrument(module);
  ktv::python::BindStream(module);
  ktv::python::BindRecording(module);
}
