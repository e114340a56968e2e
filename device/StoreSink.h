#pragma once

// The window's sink: sample i goes to store[i], then the count that covers it is published.

#include <atomic>
#include <cstdint>

#include "device/SampleSink.h"

namespace ktv {

class StoreSink final : public SampleSink {
 public:
  StoreSink(double* store, std::atomic<int32_t>* acquiredCount)
      : store_(store),
        acquiredCount_(acquiredCount),
        // One writer: the count is ours until the procedure returns.
        published_(acquiredCount->load(std::memory_order_relaxed)) {}

  bool Put(double volts) override {
    // The monitor reads samples below acquiredCount, so store first, then publish.
    store_[index_++] = volts;
    acquiredCount_->store(++published_, std::memory_order_release);
    return true;
  }

 private:
  double* store_;
  std::atomic<int32_t>* acquiredCount_;
  int32_t published_;
  int32_t index_ = 0;
};

}  // namespace ktv
