#pragma once

// The module's exceptions and record types. Each exception carries the program's own text, whose
// first line is the message the window and the tool show and whose second the English cause, and
// what a script needs beside it: the driver status, the samples a failed recording kept.

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "device/DeviceStatus.h"
#include "files/FileMessages.h"
#include "view/RecordingSummary.h"
#include "view/RunningStatistics.h"

namespace ktv::python {

namespace py = pybind11;

// Defines Error, DeviceError, LinkError, FileError, Interrupted, and the record types
// CalibrationPoint and Summary, in the module.
void DefineErrors(py::module_& module);

// Each raises its exception (throws error_already_set).
[[noreturn]] void RaiseDeviceError(const std::string& text, std::optional<DeviceStatus> status);
[[noreturn]] void RaiseLinkError(const std::string& text, DeviceStatus status,
                                 const py::object& samples);
[[noreturn]] void RaiseFileError(const std::string& text, const FileError& error,
                                 const std::string& path);
// The text says how the stop came; samples or summary: what was kept (None where not).
[[noreturn]] void RaiseInterrupted(const std::string& text, const py::object& samples,
                                   const py::object& summary);

// A CalibrationPoint.
py::object MakeCalibrationPoint(int32_t code, double volts);
// A Summary of what statistics summed: None for each value when it summed nothing.
py::object MakeSummary(const RunningStatistics& statistics);
py::object MakeSummary(const RecordingStatistics& statistics);

}  // namespace ktv::python
