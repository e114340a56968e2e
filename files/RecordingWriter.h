#pragma once

// The writer of a long recording: one thread takes samples from the queue in large pieces
// and writes them, another makes the file durable at every sync interval, so neither the
// disk's writes nor its syncs hold up the instrument: a sync that stalls (a USB stick, a
// network share) leaves the samples flowing into the file meanwhile, and the next sync
// covers them. A failed write or sync stops both; the acquisition sees failed() and ends.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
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
  // finished. False if a write or a sync failed (the writer's error() says which).
  bool Join();

  // A write or a sync failed: nothing more will be written. Any thread may look.
  bool failed() const { return failed_.load(std::memory_order_acquire) || writer_.failed(); }

 private:
  void Drain();
  void Sync();

  SampleWriter& writer_;
  SampleQueue& queue_;
  std::chrono::nanoseconds syncInterval_;
  std::atomic<bool> failed_{false};
  // Guards pending_ and draining_: the hand-over of the newest flushed mark from the
  // draining thread to the syncing one.
  std::mutex handOver_;
  std::condition_variable wake_;
  std::optional<SampleFileMark> pending_;
  bool draining_ = true;
  std::thread syncer_;
  std::thread drainer_;
};

}  // namespace ktv
