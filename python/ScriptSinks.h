#pragma once

// Where a script's acquisition puts its samples, on the worker thread: straight into the
// numpy array that record gives back, into the queue a stream's blocks come from, or into a
// recording's file with its summary beside it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "device/FileRecording.h"
#include "device/SampleSink.h"
#include "files/Recording.h"
#include "files/SampleQueue.h"
#include "files/SampleWriter.h"
#include "python/ScriptInstrument.h"
#include "view/RunningStatistics.h"

namespace ktv::python {

// Wakes the waiting thread once the samples handed over reach a mark it set. A wake-up lost
// to the race between a new mark and a sample costs no sample, only the wait's next look,
// at most 10 ms later.
class WakeMark {
 public:
  void Set(uint64_t samples) { mark_.store(samples); }
  void Reached(uint64_t samples, ScriptInstrument& instrument) {
    uint64_t mark = mark_.load();
    if (samples >= mark && mark_.compare_exchange_strong(mark, UINT64_MAX)) {
      instrument.Wake();
    }
  }

 private:
  std::atomic<uint64_t> mark_{UINT64_MAX};
};

// The samples of record, in place in the array given back; never more than its size.
class ArraySink final : public SampleSink {
 public:
  ArraySink(double* samples, int64_t count, ScriptInstrument& instrument)
      : samples_(samples), count_(count), instrument_(instrument) {}

  bool Put(double volts) override {
    const int64_t at = stored_.load(std::memory_order_relaxed);
    if (at >= count_) {
      return false;
    }
    samples_[at] = volts;
    stored_.store(at + 1, std::memory_order_release);
    if (at + 1 == count_) {
      instrument_.Wake();
    }
    return true;
  }
  int64_t stored() const { return stored_.load(std::memory_order_acquire); }

 private:
  double* samples_;
  int64_t count_;
  ScriptInstrument& instrument_;
  std::atomic<int64_t> stored_{0};
};

// A stream's samples, in a queue of a few seconds that the script's loop empties a block at
// a time. A real instrument cannot wait: a loop that falls further behind than the queue
// holds ends the stream, which then reports the loss. A simulation at pace=max waits.
class StreamSink final : public SampleSink {
 public:
  StreamSink(std::size_t queueSamples, ScriptInstrument& instrument)
      : queue_(queueSamples), instrument_(instrument), waitWhenFull_(instrument.instant()) {}

  bool Put(double volts) override;

  SampleQueue& queue() { return queue_; }
  WakeMark& wake() { return wake_; }
  // The stream ended because the loop fell behind.
  bool overrun() const { return overrun_.load(std::memory_order_acquire); }

 private:
  SampleQueue queue_;
  ScriptInstrument& instrument_;
  WakeMark wake_;
  bool waitWhenFull_;
  std::atomic<bool> overrun_{false};
};

// A recording into a file, as the tool's record makes it, and the summary of its samples by
// the rule ktv58 info sums a file with, handed over in pieces of the window's store.
class FileSink final : public SampleSink {
 public:
  FileSink(std::unique_ptr<SampleWriter> writer, std::chrono::nanoseconds syncInterval,
           bool waitWhenFull)
      : writer_(std::move(writer)),
        recording_(*writer_, syncInterval, waitWhenFull),
        piece_(new double[kMaxSamples]) {}

  bool Put(double volts) override {
    if (!recording_.sink().Put(volts)) {
      return false;
    }
    piece_[used_++] = volts;
    if (used_ == kMaxSamples) {
      statistics_.Add(piece_.get(), used_);
      used_ = 0;
    }
    return true;
  }
  // Once the acquisition ended with status, the backend telling linkFault.
  FileRecordingResult Finish(DeviceStatus status, LinkFault linkFault) {
    statistics_.Add(piece_.get(), used_);
    used_ = 0;
    return recording_.Finish(status, linkFault);
  }
  const RunningStatistics& statistics() const { return statistics_; }
  const SampleWriter& writer() const { return *writer_; }

 private:
  std::unique_ptr<SampleWriter> writer_;
  FileRecording recording_;
  std::unique_ptr<double[]> piece_;
  std::size_t used_ = 0;
  RunningStatistics statistics_;
};

}  // namespace ktv::python
