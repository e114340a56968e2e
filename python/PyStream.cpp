/*
 * Hands a running acquisition to Python block by block. The constructor starts it with a sink
 * whose queue the samples are pushed into, and Next waits until a whole block is there and pops
 * it. popped_ is the running total taken out, compared with the queue's own total of pushed
 * samples. However the stream finishes, End stops the acquisition, waits for it and gives the
 * instrument back.
 */
#include "python/PyStream.h"

#include "device/DeviceFailure.h"
#include "numtext/NumberFormat.h"
#include "python/PythonTypes.h"
#include "python/SignalWait.h"

namespace ktv::python {

// The sink is built from *instrument_, so instrument_ must stay declared before sink_ in the
// class.
PyStream::PyStream(std::shared_ptr<ScriptInstrument> instrument, const AcquisitionPlan& plan,
                   std::size_t block, std::size_t queueSamples)
    : instrument_(std::move(instrument)),
      sink_(std::make_shared<StreamSink>(queueSamples, *instrument_)),
      block_(block) {
  instrument_->Start(plan, sink_);
}

PyStream::~PyStream() {
  Close();
}

// Close, the destructor and Next may all come here, so the flag makes later calls do nothing.
// Release comes last: the instrument must not be claimed again before the acquisition has been
// joined.
void PyStream::End() {
  if (finished_) {
    return;
  }
  finished_ = true;
  instrument_->RequestStop();
  JoinReleased(*instrument_);
  instrument_->Release();
}

void PyStream::Close() {
  End();
}

// Asking for 100 when 60 are there gives an array of 60 and raises popped_ by 60.
py::array_t<double> PyStream::Take(std::size_t count) {
  py::array_t<double> samples(static_cast<py::ssize_t>(count));
  const std::size_t got = sink_->queue().Pop(samples.mutable_data(), count);
  popped_ += got;
  return got == count ? samples : py::array_t<double>(samples[py::slice(0, got, 1)]);
}

py::array_t<double> PyStream::Next() {
  if (finished_) {
    throw py::stop_iteration();
  }
  SampleQueue& queue = sink_->queue();
  // The mark is a total since the start, not a queue level: with 300 samples popped and blocks of
  // 100, it is 400. It must be set before the wait.
  sink_->wake().Set(popped_ + block_);
  try {
    WaitWithSignals(*instrument_, [&] { return queue.pushed() - popped_ >= block_; });
  } catch (py::error_already_set& raised) {
    // Stopping first makes pushed() final, so the rest taken below is complete.
    End();
    if (!raised.matches(PyExc_KeyboardInterrupt)) {
      throw;
    }
    const uint64_t before = popped_;
    py::array_t<double> rest = Take(static_cast<std::size_t>(queue.pushed() - popped_));
    RaiseInterrupted("stream stopped by Ctrl-C after " + FormatInt(static_cast<int64_t>(before)) +
                         " samples; samples holds the " + FormatInt(rest.size()) + " taken since",
                     rest, py::none());
  }
  // Whole blocks go out even after the acquisition has ended. With 250 samples left and blocks of
  // 100, two calls return blocks and the third reports the end with 50.
  if (queue.pushed() - popped_ >= block_) {
    return Take(block_);
  }
  // The acquisition ended: the samples it took since the last block, then why.
  const DeviceStatus status = JoinReleased(*instrument_);
  py::array_t<double> rest = Take(static_cast<std::size_t>(queue.pushed() - popped_));
  End();
  const auto kept = static_cast<int64_t>(popped_);
  if (status != kDeviceOk) {
    RaiseLinkError(RecordingFailureMessage(status, kept, 0, instrument_->linkFault()), status,
                   rest);
  }
  if (sink_->overrun()) {
    RaiseLinkError(std::string(DeviceStatusMessage(kCommunicationFailure)) +
                       "\nstreaming: the blocks were taken more slowly than they came, and the "
                       "stream's queue of " +
                       FormatInt(static_cast<int64_t>(queue.capacity())) + " samples filled; " +
                       FormatInt(kept) + " samples were kept",
                   kCommunicationFailure, rest);
  }
  throw py::stop_iteration();
}

void BindStream(py::module_& module) {
  py::class_<PyStream>(module, "Stream", R"doc(
A running acquisition handed out in blocks, made by Instrument.stream.

Iterate over it for float64 numpy arrays of block samples each, in volts, in the order
they were taken and without a gap, until you close it (close(), or leave its with block).
The samples wait in a queue (buffer seconds of them) while your loop works; a loop that
falls further behind than that, or a link that fails, ends the stream: the blocks taken
before are handed out first, then LinkError is raised with the rest in its samples. Ctrl-C
while the stream waits raises Interrupted with the samples taken since the last block.
)doc")
      .def("__iter__", [](PyStream& stream) -> PyStream& { return stream; })
      .def("__next__", &PyStream::Next)
      .def("close", &PyStream::Close, "Stops the acquisition; the instrument is free again.")
      .def("__enter__", [](PyStream& stream) -> PyStream& { return stream; })
      .def("__exit__", [](PyStream& stream, const py::args&) { stream.Close(); })
      .def_property_readonly("closed", &PyStream::closed, "Whether the stream has ended.")
      .def_property_readonly("block", &PyStream::block, "Samples in each block.")
      .def_property_readonly("delivered", &PyStream::delivered, "Samples handed out so far.");
}

}  // namespace ktv::python
