#pragma once

// Waiting for the instrument with Python's lock released, so other threads run, while
// Python's signal handlers still run every 10 ms: Ctrl-C stops a recording as the window's
// Stop does instead of waiting for it to end.

#include <pybind11/pybind11.h>

#include <chrono>

#include "python/ScriptInstrument.h"

namespace ktv::python {

namespace py = pybind11;

// Until ready() holds or the acquisition ended. A handler that raises (Ctrl-C's
// KeyboardInterrupt) stops the acquisition, and once it has ended its exception is thrown.
template <typename Ready>
void WaitWithSignals(ScriptInstrument& instrument, Ready ready) {
  constexpr std::chrono::milliseconds kSignalLook{10};
  for (;;) {
    bool done = false;
    {
      py::gil_scoped_release release;
      done = instrument.WaitFor(kSignalLook, ready);
    }
    // A signal that came while waiting is this wait's, even when the wait is over: left for
    // the script's own code, Ctrl-C would raise there, without the samples.
    if (PyErr_CheckSignals() != 0) {
      py::error_already_set raised;
      instrument.RequestStop();
      {
        py::gil_scoped_release release;
        instrument.Join();
      }
      throw raised;
    }
    if (done) {
      return;
    }
  }
}

// Waits for the acquisition's end with Python's lock released; its status.
inline DeviceStatus JoinReleased(ScriptInstrument& instrument) {
  py::gil_scoped_release release;
  return instrument.Join();
}

}  // namespace ktv::python
