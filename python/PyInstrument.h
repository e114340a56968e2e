#pragma once

// ktv58.Instrument: one KTV-58 (or a simulated one) held open for a script, its
// calibration, and the three ways to record with it: into a numpy array, as a stream of
// blocks, and into a file of any length as the tool records.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>

#include "python/PyStream.h"
#include "python/ScriptInstrument.h"

namespace ktv::python {

namespace py = pybind11;

class PyInstrument {
 public:
  PyInstrument(const py::object& serial, const py::object& simulate);

  py::tuple calibration() const;
  std::string serial() const;
  bool closed() const { return !instrument_->open(); }
  py::array_t<double> Record(const py::object& clock, const py::object& count,
                             const py::object& trigger, const py::object& threshold);
  std::unique_ptr<PyStream> Stream(const py::object& clock, const py::object& block,
                                   const py::object& trigger, const py::object& threshold,
                                   const py::object& buffer);
  py::object RecordTo(const py::object& path, const py::object& clock, const py::object& count,
                      const py::object& duration, const py::object& trigger,
                      const py::object& threshold);
  void Close();

 private:
  // The instrument, claimed for one recording; ValueError once closed, RuntimeError while a
  // stream or another thread's recording has it.
  ScriptInstrument& Claim();

  std::shared_ptr<ScriptInstrument> instrument_;
};

void BindInstrument(py::module_& module);

}  // namespace ktv::python
