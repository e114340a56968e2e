#pragma once

// Instrument.stream: an iterator of numpy blocks of a running acquisition, until the
// script closes it; a loss (the link, or a loop too slow for the queue) is raised, never
// dropped, after the blocks taken before it.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "python/ScriptInstrument.h"
#include "python/ScriptSinks.h"

namespace ktv::python {

namespace py = pybind11;

class PyStream {
 public:
  // The instrument is claimed already; the stream releases it once it ends.
  PyStream(std::shared_ptr<ScriptInstrument> instrument, const AcquisitionPlan& plan,
           std::size_t block, std::size_t queueSamples);
  PyStream(const PyStream&) = delete;
  PyStream& operator=(const PyStream&) = delete;
  ~PyStream();

  py::array_t<double> Next();
  // Stops the acquisition; the samples not handed out yet are dropped, as asked.
  void Close();
  bool closed() const { return finished_; }
  std::size_t block() const { return block_; }
  // Samples handed out so far.
  uint64_t delivered() const { return popped_; }

 private:
  py::array_t<double> Take(std::size_t count);
  // Ends the acquisition, the claim with it.
  void End();

  std::shared_ptr<ScriptInstrument> instrument_;
  std::shared_ptr<StreamSink> sink_;
  std::size_t block_;
  uint64_t popped_ = 0;
  bool finished_ = false;
};

void BindStream(py::module_& module);

}  // namespace ktv::python
