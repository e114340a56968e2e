/*
 * Queues a stream's samples on the worker thread; when the queue is full, Put either ends the
 * stream as overrun or sleeps until there is room or a stop request.
 */
#include "python/ScriptSinks.h"

#include <chrono>
#include <thread>

namespace ktv::python {

bool StreamSink::Put(double volts) {
  while (!queue_.Push(volts)) {
    if (!waitWhenFull_) {
      overrun_.store(true, std::memory_order_release);
      return false;
    }
    if (instrument_.stopRequest().load() != 0) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  wake_.Reached(queue_.pushed(), instrument_);
  return true;
}

}  // namespace ktv::python
