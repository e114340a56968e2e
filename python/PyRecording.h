#pragma once

// ktv58.open: a recording of any kind and length the window opens (*.zdw, WAV, sigrok
// session), read through the same opener, its samples mapped where the file stores them as
// numpy can take them, and copied out or converted with the tool's readers and writers.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <string>

#include "files/RecordingFile.h"
#include "view/SampleIndex.h"

namespace ktv::python {

namespace py = pybind11;

class PyRecording {
 public:
  explicit PyRecording(const py::object& path);

  py::object rate() const;
  int64_t count() const { return file().count(); }
  py::object clock() const;
  py::object trigger() const;
  double threshold() const { return file().info().triggerThreshold; }
  std::string kind() const;
  const std::string& description() const { return file().description(); }
  py::object note() const;
  py::object serial() const;
  py::object start() const;
  // The samples, mapped or read once and kept.
  py::object samples();
  py::array_t<double> Read(const py::object& start, const py::object& stop);
  py::object Summary();
  py::tuple Envelope(const py::object& start, const py::object& stop, const py::object& columns);
  void ToCsv(const py::object& path, bool time, bool header) const;
  void Save(const py::object& path) const;
  void Close();
  bool closed() const { return file_ == nullptr; }

 private:
  const RecordingFile& file() const;
  // The copy the tool's export makes, from a reader of this file.
  void Export(const std::string& target, bool csv, bool time, bool header) const;

  // The index of every sample, when first needed: a long recording's from the window's
  // cache, else built on every core (and kept there); with the lock held (Python's let go).
  bool IndexedLocked(FileError& error);

  std::string path_;
  std::unique_ptr<RecordingFile> file_;
  py::object samples_;
  // Guards the index and the file's going; taken only with Python's lock let go. file_
  // changes only with both held.
  std::mutex mutex_;
  SampleIndex index_;
};

void BindRecording(py::module_& module);

}  // namespace ktv::python
