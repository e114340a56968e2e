#pragma once

// The acquisition's samples into the file writer's queue. A full queue means the disk fell
// behind by more than the queue holds: the recording ends (the instrument cannot wait). A
// simulated instrument at pace=max does wait, so there the sink waits for room instead.

#include <atomic>
#include <chrono>
#include <thread>

#include "device/SampleSink.h"
#include "files/RecordingWriter.h"
#include "files/SampleQueue.h"

namespace ktv {

class QueueSink final : public SampleSink {
 public:
  QueueSink(SampleQueue& queue, const RecordingWriter& writer, bool waitWhenFull)
      : queue_(queue), writer_(writer), waitWhenFull_(waitWhenFull) {}

  bool Put(double volts) override {
    while (!writer_.failed()) {
      if (queue_.Push(volts)) {
        return true;
      }
      if (!waitWhenFull_) {
        overrun_ = true;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // The recording ended because the queue was full.
  bool overrun() const { return overrun_; }

 private:
  SampleQueue& queue_;
  const RecordingWriter& writer_;
  bool waitWhenFull_;
  bool overrun_ = false;
};

}  // namespace ktv
