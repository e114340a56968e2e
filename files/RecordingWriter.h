#pragma once

// The writer thread of a long recording: takes samples from the queue in large pieces,
// writes them and makes the file durable at every sync interval, so the disk never holds up
// the instrument. A failed write stops it; the acquisition sees failed() and ends.

#include <atomic>
#include <chrono>
#include <thread>

#include "files/SampleQueue.h"
#include "files/SampleWriter.h"

namespace ktv {

class RecordingWriter {
 public:
  // Both must outlive the writer; the file must be open.
  RecordingWriter(SampleWriter& writer, SampleQueue& queue, std::chrono::nanoseconds syncInterval);
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;
  ~RecordingWriter();

  // Once the queue is closed: waits until every sample in it is written and the file is
  // finished. False if a write failed (the writer's error() says which).
  bool Join();

  // A write failed: nothing more will be written. Set by the writer thread.
  bool failed() const { return failed_.load(std::memory_order_acquire); }

 private:
  void Run();

  SampleWriter& writer_;
  SampleQueue& queue_;
  std::chrono::nanoseconds syncInterval_;
  std::atomic<bool> failed_{false};
  std::thread thread_;
};

}  // namespace ktv
